#include "GameManagers/BuildSettings.h"

#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cctype>

IMPLEMENT_OBJECT_CLASS(BuildSettings, "BuildSettings", false, false)

namespace
{
PreloadPluginFunction gPreloadPlugin = NULL;

bool EqualsIgnoreCase(const QorvaStr& a, const QorvaStr& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

// Removes the extension: the part from the last "." that follows the last "/".
QorvaStr WithoutExtension(const QorvaStr& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == QorvaStr::npos || (slash != QorvaStr::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}
}

void SetPreloadPluginFunction(PreloadPluginFunction function) { gPreloadPlugin = function; }

bool IsPreloadPluginFunctionInstalled() { return gPreloadPlugin != NULL; }

void LoadPreloadedPlugins()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == NULL || gPreloadPlugin == NULL)
        return;
    for (const QorvaStr& name : settings->preloadedPlugins)
        gPreloadPlugin(name.c_str());
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(kBuildSettings));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      isEmbedded(false),
      hasShadows(true),
      hasSoftShadows(true),
      hasLocalLightShadows(true),
      enableDynamicBatching(true),
      isDebugBuild(true),
      usesOnMouseEvents(true),
      hasClusterRendering(false),
      m_Version("0.0.0q0"),
      runtimeClassHashes(label),
      scriptHashes(label),
      m_GraphicsAPIs(kMemDynamicArray)
{
}

BuildSettings::~BuildSettings() {}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The lookups search by halving; a stream whose pairs are out of key order would make them
    // miss stored hashes, so the arrays are put in key order here (already-sorted data stays as is).
    std::stable_sort(runtimeClassHashes.begin(), runtimeClassHashes.end(),
                     [](const ClassHashPair& a, const ClassHashPair& b) { return a.first < b.first; });
    std::stable_sort(scriptHashes.begin(), scriptHashes.end(),
                     [](const ScriptHashPair& a, const ScriptHashPair& b) { return a.first < b.first; });
    levelNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        levelNames[i] = Format("level%d", (int)i);
}

QorvaStr BuildSettings::GetLevelPathName(int index) const
{
    if (index < 0 || index >= (int)levelNames.size())
        return QorvaStr();
    return levelNames[index];
}

int BuildSettings::FindSceneIndex(const QorvaStr& name) const
{
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const QorvaStr path = WithoutExtension(scenes[i]);
        const size_t slash = path.rfind('/');
        const QorvaStr fileName = slash == QorvaStr::npos ? path : path.substr(slash + 1);
        if (EqualsIgnoreCase(name, fileName) || EqualsIgnoreCase(name, path))
            return (int)i;
    }
    return -1;
}

Hash128 BuildSettings::GetRuntimeClassHash(int classID) const
{
    const ClassHashPair* found = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), classID,
                                                  [](const ClassHashPair& p, int key) { return p.first < key; });
    if (found != runtimeClassHashes.end() && found->first == classID)
        return found->second;
    return Hash128();
}

// Hash128 keys order by their first eight bytes as a little-endian word, then by the last eight.
Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    const ScriptHashPair* found = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), key,
                                                   [](const ScriptHashPair& p, const Hash128& k) { return p.first < k; });
    if (found != scriptHashes.end() && found->first == key)
        return found->second;
    return Hash128();
}
