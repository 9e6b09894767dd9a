#pragma once
// BuildSettings: what the build contains (manager slot 10, class id 141): the scene list whose
// positions are the build indices, the plug-ins loaded at start-up, the feature switches the build
// fixed and the layout hashes asset bundles are compared against.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "GameManagers/SerializeValueTypes.h"
#include "Objects/BaseClasses/GameManager.h"

#include <utility>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
public:
    typedef std::pair<int, Hash128> ClassHashPair;
    typedef std::pair<Hash128, Hash128> ScriptHashPair;

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuildSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetSceneCount() const { return (int)scenes.size(); }
    QorvaStr GetLevelPathName(int index) const;
    int FindSceneIndex(const QorvaStr& name) const;
    Hash128 GetRuntimeClassHash(int classID) const;
    Hash128 GetScriptHash(const Hash128& key) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::vector<QorvaStr> scenes;
    std::vector<QorvaStr> preloadedPlugins;
    std::vector<QorvaStr> enabledVRDevices;
    bool isEmbedded;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    QorvaStr m_Version;
    QorvaStr m_AuthToken;
    // Sorted by key when written; a read keeps the stream order.
    dynamic_array<ClassHashPair> runtimeClassHashes;
    dynamic_array<ScriptHashPair> scriptHashes;
    dynamic_array<int> m_GraphicsAPIs;

    // "level0", "level1", ... for every scene; rebuilt on load.
    std::vector<QorvaStr> levelNames;
};

// The object in manager slot 10, or null before the global managers are loaded.
BuildSettings* GetBuildSettingsPtr();
BuildSettings& GetBuildSettings();

// Loads a native plug-in by name; installed by the plug-in loader (null: nothing is loaded).
typedef bool (*PreloadPluginFunction)(const char* name);
void SetPreloadPluginFunction(PreloadPluginFunction function);
// Whether a layer above has installed them (the player connects them at start-up).
bool IsPreloadPluginFunctionInstalled();
// What the start-up stage runs once the global managers are loaded: every preloaded plug-in in order.
void LoadPreloadedPlugins();

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(scenes);
    TRANSFER(preloadedPlugins);
    TRANSFER(enabledVRDevices);
    // Reserved bytes: read and skipped, written as zero.
    uint8_t reserved[6] = {0, 0, 0, 0, 0, 0};
    transfer.Transfer(reserved[0], "m_Reserved0");
    transfer.Transfer(reserved[1], "m_Reserved1");
    transfer.Transfer(reserved[2], "m_Reserved2");
    transfer.Transfer(reserved[3], "m_Reserved3");
    TRANSFER(isEmbedded);
    transfer.Transfer(reserved[4], "m_Reserved4");
    TRANSFER(hasShadows);
    TRANSFER(hasSoftShadows);
    TRANSFER(hasLocalLightShadows);
    transfer.Transfer(reserved[5], "m_Reserved5");
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    TRANSFER(usesOnMouseEvents);
    TRANSFER(hasClusterRendering);
    transfer.Align();
    TRANSFER(m_Version);
    TRANSFER(m_AuthToken);
    // Pair arrays stream exactly as maps: a count, then each pair's "first" and "second".
    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
    transfer.TransferWithTypeString(scriptHashes, "scriptHashes", "map");
    TRANSFER(m_GraphicsAPIs);
}
