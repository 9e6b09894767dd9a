#include "DemoBundles.h"

#include "AssetBundles/AssetBundle.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace demobundles
{
namespace
{
const char* const kManagerAssets = "globalgamemanagers.assets";
const int64_t kLoaderScriptLocalID = 940;
const int64_t kGreeterScriptLocalID = 941;
// The scene's files inside the bundle: the shared assets (which hold the bundle object) first, so
// that the bundle mounts under "BuildPlayer-bundlelevel/".
const char* const kSharedAssetsName = "BuildPlayer-bundlelevel.sharedAssets";
const char* const kSceneName = "BuildPlayer-bundlelevel";

bool gBundleGame = false;
MonoScript* gLoaderScript = nullptr;
MonoScript* gGreeterScript = nullptr;

MonoScript* MakeScript(const char* name)
{
    MonoScript* script = NewObject<MonoScript>();
    script->SetName(name);
    script->Init(name, "", "Assembly-CSharp.dll");
    return script;
}

// One game object with a transform and a behaviour of the script, written at local ids 1 to 3.
bool WriteScriptObjectScene(const std::string& path, const char* objectName, MonoScript& script, int64_t scriptLocalID, bool levelManagers)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(objectName);
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(script.GetInstanceID()));
    GameObject::AddComponentInternal(*go, behaviour);

    DemoFileWriter file;
    file.DeclareExternalObject(script.GetInstanceID(), kManagerAssets, scriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), 1);
    file.DeclareLocalObject(transform->GetInstanceID(), 2);
    file.DeclareLocalObject(behaviour->GetInstanceID(), 3);
    const int16_t type = file.NextScriptTypeIndex();
    if (!file.AddScriptType(script.GetInstanceID(), script.GetName()))
        return false;
    file.Add(*go, 1);
    file.Add(*transform, 2);
    file.AddScriptComponent(*behaviour, 3, type);
    if (levelManagers)
    {
        RenderSettings* renderSettings = NewObject<RenderSettings>();
        renderSettings->Reset();
        LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
        lightmapSettings->Reset();
        file.Add(*renderSettings, 4);
        file.Add(*lightmapSettings, 5);
    }
    return file.WriteFile(path);
}

// The shared assets of the bundled scene: an empty preload list and the bundle object, which
// names the scene in its container.
bool WriteSharedAssets(const std::string& path)
{
    PreloadData* preload = NewObject<PreloadData>();
    AssetBundle* bundle = NewObject<AssetBundle>();
    bundle->SetName("bundlelevel");
    bundle->m_AssetBundleName.Assign("bundlelevel", kMemString);
    bundle->m_Container.emplace("assets/scenes/bundlelevel.qorvascene", AssetInfo());
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->m_RuntimeCompatibility = 1;
    bundle->RebuildLookups();
    DemoFileWriter file;
    file.Add(*preload, 1);
    file.Add(*bundle, 2);
    return file.WriteFile(path);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Packs the two files with the engine's archive writer; the CRC is that of the uncompressed data.
bool PackBundle(const std::string& path, const std::string& sharedAssets, const std::string& scene, int kind, uint32_t& crc)
{
    ArchiveStorageCreator creator;
    return creator.Begin(path.c_str(), true) && creator.BeginChunkedBlocks(kind, 1, 131072) &&
           creator.AddData(sharedAssets.data(), sharedAssets.size()) && creator.AddData(scene.data(), scene.size()) &&
           creator.AddNode(kSharedAssetsName, kNodeSerializedFile, 0, sharedAssets.size()) &&
           creator.AddNode(kSceneName, kNodeSerializedFile, sharedAssets.size(), scene.size()) && creator.Finish(&crc);
}
}  // namespace

void RegisterClasses() { RegisterAssetBundleClasses(); }
void SetBundleGame(bool bundles) { gBundleGame = bundles; }
bool IsBundleGame() { return gBundleGame; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gLoaderScript = MakeScript("DemoBundleLoader");
    gGreeterScript = MakeScript("DemoBundleGreeter");
    for (auto [script, localID] : {std::pair{gLoaderScript, kLoaderScriptLocalID}, std::pair{gGreeterScript, kGreeterScriptLocalID}})
    {
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(script->GetInstanceID()));
        managerAssets.DeclareLocalObject(script->GetInstanceID(), localID);
        managerAssets.Add(*script, localID);
    }
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (auto [script, localID] : {std::pair{gLoaderScript, kLoaderScriptLocalID}, std::pair{gGreeterScript, kGreeterScriptLocalID}})
    {
        mono.GetMonoScriptManager().GetRuntimeScripts().insert(script->GetInstanceID());
        managers.DeclareExternalObject(script->GetInstanceID(), kManagerAssets, localID);
    }
}

bool WriteBundleLevels(const std::string& folder)
{
    if (!WriteScriptObjectScene(folder + "/level0", "Bundle Loader", *gLoaderScript, kLoaderScriptLocalID, true))
    {
        std::fprintf(stderr, "DemoGame: could not write the bundle game's level0\n");
        return false;
    }
    const std::filesystem::path bundles = std::filesystem::path(folder).parent_path() / "Bundles";
    std::filesystem::create_directories(bundles);
    // The loose files stay for packers of other forms (the engine's writer makes no LZMA).
    const std::string sharedPath = (bundles / kSharedAssetsName).string();
    const std::string scenePath = (bundles / kSceneName).string();
    if (!WriteSharedAssets(sharedPath) || !WriteScriptObjectScene(scenePath, "Bundle Greeter", *gGreeterScript, kGreeterScriptLocalID, false))
    {
        std::fprintf(stderr, "DemoGame: could not write the bundled scene's files\n");
        return false;
    }
    const std::string shared = ReadFile(sharedPath);
    const std::string scene = ReadFile(scenePath);
    std::ofstream crcs(bundles / "crc.txt");
    for (auto [name, kind] : {std::pair{"stored", int(kCompressionNone)}, std::pair{"lz4", int(kCompressionLz4)}})
    {
        uint32_t crc = 0;
        if (!PackBundle((bundles / ("bundlelevel_" + std::string(name) + ".bundle")).string(), shared, scene, kind, crc))
        {
            std::fprintf(stderr, "DemoGame: could not pack the %s bundle\n", name);
            return false;
        }
        crcs << name << " " << crc << "\n";
    }
    return bool(crcs);
}
}  // namespace demobundles
