/*
 * Answers name, hash and dependency queries over index-keyed tables kept ascending by index. A
 * query turns a script's name into an index, follows indices through the infos, and turns them
 * back into names sorted for the caller. Lookups through GetAssetBundleName and GetAssetBundleInfo
 * insert missing entries, so even queries can change the tables and move their elements.
 */
#include "AssetBundles/AssetBundleManifest.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(AssetBundleManifest, "AssetBundleManifest", false, false)

namespace
{
// Names from scripts: ASCII capitals as small letters, "\" as "/".
QorvaStr NormalisedName(const QorvaStr& name)
{
    // For example, "UI\Main" becomes "ui/main"; bytes outside A-Z and the backslash pass
    // unchanged.
    QorvaStr copy = name;
    for (char& c : copy)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return copy;
}

void SortNames(AssetBundleManifest::Names& names) { std::sort(names.begin(), names.end()); }

// Needs the entries ascending by index and keeps them so: asking for 3 among 1 and 4 inserts an
// empty entry between them. The returned reference lasts only until the next insertion into the
// same table.
template<class V>
V& FindOrInsert(AssetBundleIndexMap<V>& entries, int32_t index)
{
    auto at = std::lower_bound(entries.begin(), entries.end(), index, [](const auto& entry, int32_t key) { return entry.first < key; });
    if (at == entries.end() || at->first != index)
        at = entries.insert(at, std::make_pair(index, V()));
    return at->second;
}

void RegisterManifestEntry()
{
    AssetBundleManifest::RegisterClassA();
    RegisterTransferRedirects<AssetBundleManifest>();
}
}  // namespace

AssetBundleManifest::AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlagsObjectOnly(kManifestHideFlags);
}

AssetBundleManifest::~AssetBundleManifest() {}

// Scans linearly because the table is ordered by index, not by name. The lowest index wins when a
// stored name repeats, and -1 means no match.
int32_t AssetBundleManifest::GetAssetBundleIndex(const QorvaStr& name) const
{
    const QorvaStr wanted = NormalisedName(name);
    for (const auto& entry : m_AssetBundleNames)
    {
        if (entry.second == wanted)
            return entry.first;
    }
    return -1;
}

QorvaStr& AssetBundleManifest::GetAssetBundleName(int32_t index) { return FindOrInsert(m_AssetBundleNames, index); }

AssetBundleInfo& AssetBundleManifest::GetAssetBundleInfo(int32_t index) { return FindOrInsert(m_AssetBundleInfos, index); }

void AssetBundleManifest::GetAllAssetBundles(Names& names) const
{
    names.clear();
    for (const auto& entry : m_AssetBundleNames)
        names.push_back(entry.second);
    SortNames(names);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(Names& names)
{
    names.clear();
    // A copy: the lookup may insert into the names, not into this list, but stay safe either way.
    const AssetBundleIndexList indices = m_AssetBundlesWithVariant;
    for (int32_t index : indices)
        names.push_back(GetAssetBundleName(index));
    SortNames(names);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const QorvaStr& name)
{
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        WarningString(Format("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str()));
        return Hash128();
    }
    // A known name without an info entry gets an empty one inserted, and its default hash is
    // returned without a warning.
    return GetAssetBundleInfo(index).AssetBundleHash;
}

void AssetBundleManifest::GetDirectDependencies(const QorvaStr& name, Names& names)
{
    names.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    // A copy: inserting names or infos moves the vectors' elements.
    const AssetBundleIndexList dependencies = GetAssetBundleInfo(index).AssetBundleDependencies;
    for (int32_t dependency : dependencies)
        names.push_back(GetAssetBundleName(dependency));
    SortNames(names);
}

// Searches without inserting, so the dependency list being walked stays put during the recursion.
// An index is followed only when newly added to the set, which ends cycles.
void AssetBundleManifest::CollectDependencies(int32_t index, std::set<int32_t>& found) const
{
    auto at = std::lower_bound(m_AssetBundleInfos.begin(), m_AssetBundleInfos.end(), index,
                               [](const auto& entry, int32_t key) { return entry.first < key; });
    if (at == m_AssetBundleInfos.end() || at->first != index)
        return;
    for (int32_t dependency : at->second.AssetBundleDependencies)
    {
        if (found.insert(dependency).second)
            CollectDependencies(dependency, found);
    }
}

void AssetBundleManifest::GetAllDependencies(const QorvaStr& name, Names& names)
{
    names.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    std::set<int32_t> found;
    CollectDependencies(index, found);
    // A cycle can bring the starting bundle back. If 1 depends on 2, and 2 on 1 and 3, the walk
    // finds 1, 2 and 3, and this leaves 2 and 3.
    found.erase(index);
    for (int32_t dependency : found)
        names.push_back(GetAssetBundleName(dependency));
    SortNames(names);
}

// Hands over RegisterManifestEntry as the class's initialise callback; the class and its transfer
// redirects are registered when that callback runs.
void RegisterAssetBundleManifestClass()
{
    RegisterInitializeClassCallback(kClassIDAssetBundleManifest, RegisterManifestEntry, nullptr, nullptr, nullptr);
}
