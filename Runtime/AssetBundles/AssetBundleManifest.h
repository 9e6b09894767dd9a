#pragma once
// AssetBundleManifest (class id 290): the names of a set of bundles, which of them have variants,
// and per bundle its hash and the bundles it depends on. It only answers queries; it loads nothing.
// Bundles are known by an index; names from scripts are matched after ASCII capitals become small
// letters and "\" becomes "/", stored names as stored.

#include "Foundation/Hashes/Hash128.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"

#include <algorithm>
#include <set>
#include <vector>

// A list of bundle indices stored as a set (in stored order).
struct AssetBundleIndexList : std::vector<int32_t>
{
};

template<>
struct SerializeTraits<AssetBundleIndexList> : SerializeTraitsForSequence<AssetBundleIndexList>
{
    static const char* GetTypeString(const void* = NULL) { return "set"; }
};

// Index-keyed entries stored as a map, kept ascending by index.
template<class V>
struct AssetBundleIndexMap : std::vector<std::pair<int32_t, V> >
{
};

template<class V>
struct SerializeTraits<AssetBundleIndexMap<V> > : SerializeTraitsForSequence<AssetBundleIndexMap<V> >
{
    static const char* GetTypeString(const void* = NULL) { return "map"; }
};

struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    AssetBundleIndexList AssetBundleDependencies;

    DECLARE_SERIALIZE(AssetBundleInfo)
};

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
}

class AssetBundleManifest : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject)
public:
    typedef std::vector<QorvaStr> Names;
    static constexpr uint32_t kManifestHideFlags = 61;

    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundleManifest() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void GetAllAssetBundles(Names& names) const;
    // Inserts empty names for listed indices that have none.
    void GetAllAssetBundlesWithVariant(Names& names);
    // The all-zero hash, with a warning, for an unknown name.
    Hash128 GetAssetBundleHash(const QorvaStr& name);
    void GetDirectDependencies(const QorvaStr& name, Names& names);
    void GetAllDependencies(const QorvaStr& name, Names& names);

    int32_t GetAssetBundleIndex(const QorvaStr& name) const;
    // The entry of the index, inserted (empty) at its sorted place when missing.
    QorvaStr& GetAssetBundleName(int32_t index);
    AssetBundleInfo& GetAssetBundleInfo(int32_t index);
    void CollectDependencies(int32_t index, std::set<int32_t>& found) const;

    AssetBundleIndexMap<AssetBundleInfo> m_AssetBundleInfos;
    AssetBundleIndexMap<QorvaStr> m_AssetBundleNames;
    AssetBundleIndexList m_AssetBundlesWithVariant;
};

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AssetBundleNames, "AssetBundleNames");
    transfer.Transfer(m_AssetBundlesWithVariant, "AssetBundlesWithVariant");
    transfer.Transfer(m_AssetBundleInfos, "AssetBundleInfos");
    if (transfer.IsReading())
    {
        // The lookups bisect: both index lists ascending (stable; a repeated index keeps its first).
        auto order = [](auto& entries) {
            std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            entries.erase(std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                          entries.end());
        };
        order(m_AssetBundleNames);
        order(m_AssetBundleInfos);
    }
}

void RegisterAssetBundleManifestClass();
