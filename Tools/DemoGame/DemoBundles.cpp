/*
 * Writes the data of the bundle game: two levels in the data folder and, in a Bundles folder
 * beside it, a packed scene and three asset bundles that refer to one another. AddScripts has to
 * run first, as it makes the four script objects that AddManagers lists and WriteBundleLevels puts
 * on its objects. The bundle contents are first written as loose serialized files, then read back
 * and packed into archives. Files refer to one another by file name and local id, so the constants
 * at the top tie them together.
 */
#include "DemoBundles.h"
#include "DemoKit.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManifest.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace demobundles
{
namespace
{
// The file name under which levels and bundles refer to the scripts and the shader; the ids below
// are local ids in that file.
const char* const kManagerAssets = "globalgamemanagers.assets";
const int64_t kLoaderScriptLocalID = 940;
const int64_t kGreeterScriptLocalID = 941;
const int64_t kHeroScriptLocalID = 942;
const int64_t kNextScriptLocalID = 943;
const int64_t kStandardShaderLocalID = 6;  // the demo's "Standard" shader in the manager assets
// The hero's dependency bundle: one file, mounted under "CAB-heroshared/", holding the bundle
// object (1), the material (2) and its texture (3).
const char* const kHeroSharedFile = "archive:/CAB-heroshared/CAB-heroshared";
// Used twice, when WriteHeroSharedFile stores the two objects and when WriteHeroFile points to
// them from outside. Were they to differ, the hero would find another object or none.
const int64_t kHeroMaterialLocalID = 2;
const int64_t kHeroTextureLocalID = 3;
// The scene's files inside the bundle: the shared assets (which hold the bundle object) first, so
// that the bundle mounts under "BuildPlayer-bundlelevel/".
const char* const kSharedAssetsName = "BuildPlayer-bundlelevel.sharedAssets";
const char* const kSceneName = "BuildPlayer-bundlelevel";

bool gBundleGame = false;
// Null until AddScripts has run; AddManagers and WriteBundleLevels dereference the scripts without
// a check.
MonoScript* gLoaderScript = nullptr;
MonoScript* gGreeterScript = nullptr;
MonoScript* gHeroScript = nullptr;
MonoScript* gNextScript = nullptr;

// The hero's script fields, as the managed DemoBundleHero declares them.
struct HeroFields
{
    QorvaStr title;
    static const char* GetTypeString() { return "DemoBundleHero"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(title, "title");
    }
};

// One game object with a transform and a behaviour of the script, written at local ids 1 to 3.
bool WriteScriptObjectScene(const std::string& path, const char* objectName, MonoScript& script, int64_t scriptLocalID, bool levelManagers)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject(objectName, transform);
    MonoBehaviour* behaviour = demokit::AddBehaviour(*go, script);

    DemoFileWriter file;
    // All ids are declared before the first Add, because the objects refer to each other in a
    // ring: the game object lists its components and they name the game object. The script stays
    // in the manager assets and is referred to from there.
    file.DeclareExternalObject(script.GetInstanceID(), kManagerAssets, scriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), 1);
    file.DeclareLocalObject(transform->GetInstanceID(), 2);
    file.DeclareLocalObject(behaviour->GetInstanceID(), 3);
    file.Add(*go, 1);
    file.Add(*transform, 2);
    if (!demokit::AddScriptBehaviour(file, *behaviour, 3, script, script.GetName()))
        return false;
    // The two levels bring render and lightmap settings of their own at ids 4 and 5. The bundled
    // scene is written without them.
    if (levelManagers)
    {
        const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();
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
    // The key is the scene's path. The entry is empty, since a scene is a file of its own in the
    // archive and not an object to point to.
    bundle->m_Container.emplace("assets/scenes/bundlelevel.qorvascene", AssetInfo());
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->m_RuntimeCompatibility = 1;
    // Comes after the name and the container are filled, so that the lookups are built from the
    // final contents. The other bundles in this file keep the same order.
    bundle->RebuildLookups();
    DemoFileWriter file;
    // The preload list takes id 1 and the bundle object id 2, whereas in the asset bundles below
    // the bundle object itself is at 1.
    file.Add(*preload, 1);
    file.Add(*bundle, 2);
    return file.WriteFile(path);
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // yields an empty string and no error, so callers read just what was written successfully
    // before.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Packs the two files with the engine's archive writer; the CRC is that of the uncompressed data.
bool PackBundle(const std::string& path, const std::string& sharedAssets, const std::string& scene, int kind, uint32_t& crc)
{
    ArchiveStorageCreator creator;
    // The chain stops at the first step that fails. Node offsets count in the joined uncompressed
    // data, in the order it was added: with 4000 bytes of shared assets and a scene of 1500, the
    // nodes are at 0 with size 4000 and at 4000 with size 1500.
    return creator.Begin(path.c_str(), true) && creator.BeginChunkedBlocks(kind, 1, 131072) &&
           creator.AddData(sharedAssets.data(), sharedAssets.size()) && creator.AddData(scene.data(), scene.size()) &&
           creator.AddNode(kSharedAssetsName, kNodeSerializedFile, 0, sharedAssets.size()) &&
           creator.AddNode(kSceneName, kNodeSerializedFile, sharedAssets.size(), scene.size()) && creator.Finish(&crc);
}
// Packs serialized files (name, bytes) with the engine's archive writer.
bool PackFiles(const std::string& path, const std::vector<std::pair<std::string, std::string> >& files, int kind, uint32_t& crc)
{
    ArchiveStorageCreator creator;
    if (!creator.Begin(path.c_str(), true) || !creator.BeginChunkedBlocks(kind, 1, 131072))
        return false;
    // Running start of the next file in the joined data. It grows after the node is added, so the
    // first node starts at 0 and the second at the first file's size.
    uint64_t offset = 0;
    for (const auto& file : files)
    {
        if (!creator.AddData(file.second.data(), file.second.size()) ||
            !creator.AddNode(file.first.c_str(), kNodeSerializedFile, offset, file.second.size()))
            return false;
        offset += file.second.size();
    }
    return creator.Finish(&crc);
}

// A cube one unit on a side: eight corners, twelve triangles.
Mesh* MakeHeroCube()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("HeroCube");
    Vector3f corners[8];
    // Bits 0, 1 and 2 of the index choose the side on x, y and z. Corner 5 is binary 101 and so
    // lies at (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    // Six indices a face, in the order -z, +z, -y, +y, -x, +x. The winding is the same all round:
    // the cross product of a triangle's first two edges points outward, as 0, 2, 1 gives (0, 0,
    // -1). Swapping two indices would turn that triangle inside out.
    const uint16_t indices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->SetVertices(corners, 8);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// The asset bundle "herobundle": its object at local id 1 names the prefab "assets/hero.prefab"
// (also its main asset), a game object "Hero" with a transform at (1.5, 2, -3), the DemoBundleHero
// behaviour whose title is "bundled hero", and a cube drawn with the material "HeroMaterial" (and its
// texture "HeroChecker") of the bundle "heroshared", which the bundle names as its dependency. The
// prefab's preload range holds its own objects and the two it uses from "heroshared".
bool WriteHeroFile(const std::string& path, Object& material, Object& texture)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Hero");
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    transform->SetLocalPositionWithoutNotification(Vector3f(1.5f, 2.0f, -3.0f));
    GameObject::AddComponentInternal(*go, transform);
    MonoBehaviour* behaviour = demokit::AddBehaviour(*go, *gHeroScript);
    Mesh* cube = MakeHeroCube();
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*go, filter);
    filter->SetSharedMesh(PPtr<Mesh>(cube));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*go, renderer);
    renderer->SetMaterialCount(1);
    // The material belongs to the other bundle's file, so it is referred to by instance id, which
    // the external declaration below turns into a file and a local id.
    renderer->SetMaterial(PPtr<Material>::FromInstanceID(material.GetInstanceID()), 0);
    AssetBundle* bundle = NewObject<AssetBundle>();
    bundle->SetName("herobundle");
    bundle->m_AssetBundleName.Assign("herobundle", kMemString);
    // The name has to be the one WriteHeroSharedFile gives its bundle, as the dependency is stated
    // by name.
    bundle->m_Dependencies.emplace_back();
    bundle->m_Dependencies.back().Assign("heroshared", kMemString);
    bundle->m_RuntimeCompatibility = 1;
    // The order matters: container entries pick their objects by position in this table. The
    // behaviour is at index 2, which the second entry below relies on, so new objects belong after
    // it.
    const Object* range[] = {go, transform, behaviour, filter, renderer, cube, &material, &texture};
    for (const Object* object : range)
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
    AssetInfo prefab;
    // Covers the whole table, indices 0 to 7, so the material and texture from the other bundle
    // are among the objects to load with the prefab.
    prefab.preloadIndex = 0;
    prefab.preloadSize = static_cast<int>(std::size(range));
    prefab.asset = PPtr<Object>::FromInstanceID(go->GetInstanceID());
    bundle->m_Container.emplace("assets/hero.prefab", prefab);
    bundle->m_MainAsset = prefab;
    // The hero's behaviour on its own under a second name: a request of another script type loads
    // it (class 114 matches) and leaves it out of its results.
    AssetInfo title;
    // A range of one object inside the prefab's range, the behaviour at index 2; the two entries
    // share that place in the table.
    title.preloadIndex = 2;
    title.preloadSize = 1;
    title.asset = PPtr<Object>::FromInstanceID(behaviour->GetInstanceID());
    bundle->m_Container.emplace("assets/herotitle.asset", title);
    bundle->RebuildLookups();

    DemoFileWriter file;
    // Three references lead out of the file, to the script and to the shared material and texture.
    // These objects are declared but not added, as their data lies in the other files.
    file.DeclareExternalObject(gHeroScript->GetInstanceID(), kManagerAssets, kHeroScriptLocalID);
    file.DeclareExternalObject(material.GetInstanceID(), kHeroSharedFile, kHeroMaterialLocalID);
    file.DeclareExternalObject(texture.GetInstanceID(), kHeroSharedFile, kHeroTextureLocalID);
    file.DeclareLocalObject(bundle->GetInstanceID(), 1);
    file.DeclareLocalObject(go->GetInstanceID(), 2);
    file.DeclareLocalObject(transform->GetInstanceID(), 3);
    file.DeclareLocalObject(behaviour->GetInstanceID(), 4);
    file.DeclareLocalObject(filter->GetInstanceID(), 5);
    file.DeclareLocalObject(renderer->GetInstanceID(), 6);
    file.DeclareLocalObject(cube->GetInstanceID(), 7);
    HeroFields fields;
    fields.title = "bundled hero";
    file.Add(*bundle, 1);
    file.Add(*go, 2);
    file.Add(*transform, 3);
    // Writes the behaviour together with its script fields, here the title. On failure the
    // function returns before the file is written.
    if (!demokit::AddScriptBehaviour(file, *behaviour, 4, *gHeroScript, gHeroScript->GetName(), &fields))
        return false;
    file.Add(*filter, 5);
    file.Add(*renderer, 6);
    file.Add(*cube, 7);
    return file.WriteFile(path);
}

// The asset bundle "heroshared": the material "HeroMaterial" (the demo's "Standard" shader, its main
// texture "HeroChecker", a readable 4x4 checker) under "assets/heromaterial.mat", the two its range.
bool WriteHeroSharedFile(const std::string& path, Material& material, Texture2D& texture)
{
    texture.Reset();
    texture.SetName("HeroChecker");
    if (!texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0))
        return false;
    // Texels whose x + y is even are orange, the others blue: (0, 0) is orange, (1, 0) and (0, 1)
    // are blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texture.SetPixel(0, x, y, (x + y) % 2 == 0 ? ColorRGBAf(0.9f, 0.6f, 0.1f, 1.0f) : ColorRGBAf(0.1f, 0.2f, 0.7f, 1.0f));
    Shader* standard = NewObject<Shader>();  // stands for the manager assets' shader in the reference only
    material.SetName("HeroMaterial");
    material.SetShader(standard);
    QorvaTexEnv albedo;
    albedo.m_Texture = PPtr<Texture>(&texture);
    // The texture is stored under the property name "_MainTex", where the material's shader looks
    // for its main texture.
    material.GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = albedo;
    AssetBundle* bundle = NewObject<AssetBundle>();
    bundle->SetName("heroshared");
    bundle->m_AssetBundleName.Assign("heroshared", kMemString);
    bundle->m_RuntimeCompatibility = 1;
    // The casts give both pointers one type, which the braced list needs. The material lands at
    // index 0 and the texture at 1, the range of two that the container entry names.
    for (const Object* object : {static_cast<const Object*>(&material), static_cast<const Object*>(&texture)})
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
    AssetInfo info;
    info.preloadIndex = 0;
    info.preloadSize = 2;
    info.asset = PPtr<Object>::FromInstanceID(material.GetInstanceID());
    bundle->m_Container.emplace("assets/heromaterial.mat", info);
    bundle->RebuildLookups();
    DemoFileWriter file;
    // The empty shader object is not added to the file; its instance id serves to write the
    // material's shader as a reference to local id 6 of the manager assets.
    file.DeclareExternalObject(standard->GetInstanceID(), kManagerAssets, kStandardShaderLocalID);
    file.DeclareLocalObject(bundle->GetInstanceID(), 1);
    file.DeclareLocalObject(material.GetInstanceID(), kHeroMaterialLocalID);
    file.DeclareLocalObject(texture.GetInstanceID(), kHeroTextureLocalID);
    file.Add(*bundle, 1);
    file.Add(material, kHeroMaterialLocalID);
    file.Add(texture, kHeroTextureLocalID);
    return file.WriteFile(path);
}

// The manifest bundle "heromanifest": its AssetBundleManifest ("assetbundlemanifest") lists
// "herobundle" (hash 00..0f), which depends on "heroshared", which depends on "herobundle".
bool WriteManifestFile(const std::string& path)
{
    AssetBundleManifest* manifest = NewObject<AssetBundleManifest>();
    manifest->SetName("AssetBundleManifest");
    // The number beside the name is the bundle's index. The infos below use the same numbers as
    // keys, and the dependency lists hold them too, so the three have to agree.
    manifest->m_AssetBundleNames.push_back({0, "herobundle"});
    manifest->m_AssetBundleNames.push_back({1, "heroshared"});
    AssetBundleInfo hero;
    // Stored with the low byte first, the first half gives the bytes 00 to 07 and the second 08 to
    // 0f.
    hero.AssetBundleHash = Hash128(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    hero.AssetBundleDependencies.push_back(1);
    AssetBundleInfo shared;
    // Closes a ring, 0 to 1 and back to 0, so whoever follows the dependencies has to remember
    // what was visited. The ring stands in the manifest alone: the heroshared bundle object lists
    // no dependency.
    shared.AssetBundleDependencies.push_back(0);
    manifest->m_AssetBundleInfos.push_back({0, hero});
    manifest->m_AssetBundleInfos.push_back({1, shared});
    AssetBundle* bundle = NewObject<AssetBundle>();
    bundle->SetName("heromanifest");
    bundle->m_AssetBundleName.Assign("heromanifest", kMemString);
    bundle->m_RuntimeCompatibility = 1;
    bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(manifest->GetInstanceID()));
    AssetInfo info;
    info.preloadIndex = 0;
    info.preloadSize = 1;
    info.asset = PPtr<Object>::FromInstanceID(manifest->GetInstanceID());
    bundle->m_Container.emplace("assetbundlemanifest", info);
    bundle->RebuildLookups();
    DemoFileWriter file;
    file.DeclareLocalObject(bundle->GetInstanceID(), 1);
    file.DeclareLocalObject(manifest->GetInstanceID(), 2);
    file.Add(*bundle, 1);
    file.Add(*manifest, 2);
    return file.WriteFile(path);
}

bool WriteHeroBundles(const std::filesystem::path& bundles)
{
    const std::string heroPath = (bundles / "CAB-herobundle").string();
    const std::string sharedPath = (bundles / "CAB-heroshared").string();
    const std::string manifestPath = (bundles / "CAB-heromanifest").string();
    // One material and one texture object go to both writers, so the instance ids the hero file
    // refers to are those of the objects stored in the shared file.
    Material* material = NewObject<Material>();
    Texture2D* texture = NewObject<Texture2D>();
    if (!WriteHeroSharedFile(sharedPath, *material, *texture) || !WriteHeroFile(heroPath, *material, *texture) || !WriteManifestFile(manifestPath))
        return false;
    // PackFiles needs somewhere to put the CRC, but the value is not kept for these bundles;
    // crc.txt lists the scene bundle's two.
    uint32_t crc = 0;
    for (auto [name, kind] : {std::pair{"stored", int(kCompressionNone)}, std::pair{"lz4", int(kCompressionLz4)}})
    {
        // The name inside the archive stays the same in both forms, as only the compression
        // differs; the form shows in the name of the bundle file.
        if (!PackFiles((bundles / ("herobundle_" + std::string(name) + ".bundle")).string(), {{"CAB-herobundle", ReadFile(heroPath)}}, kind, crc))
            return false;
    }
    // The inner name "CAB-heroshared" has to match the path in kHeroSharedFile, by which the
    // hero's material and texture are looked up.
    return PackFiles((bundles / "heroshared.bundle").string(), {{"CAB-heroshared", ReadFile(sharedPath)}}, kCompressionLz4, crc) &&
           PackFiles((bundles / "heromanifest.bundle").string(), {{"CAB-heromanifest", ReadFile(manifestPath)}}, kCompressionLz4, crc);
}
}  // namespace

void RegisterClasses() { RegisterAssetBundleClasses(); }
void SetBundleGame(bool bundles) { gBundleGame = bundles; }
bool IsBundleGame() { return gBundleGame; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gLoaderScript = demokit::NewScript("DemoBundleLoader");
    gGreeterScript = demokit::NewScript("DemoBundleGreeter");
    gHeroScript = demokit::NewScript("DemoBundleHero");
    gNextScript = demokit::NewScript("DemoBundleNext");
    // The same pairs of script and id stand in AddManagers. A script added to one list belongs in
    // the other under the same id, or the managers would refer to a different object.
    for (auto [script, localID] : {std::pair{gLoaderScript, kLoaderScriptLocalID}, std::pair{gGreeterScript, kGreeterScriptLocalID},
                                   std::pair{gHeroScript, kHeroScriptLocalID}, std::pair{gNextScript, kNextScriptLocalID}})
    {
        // Puts the script in the preload list by instance id; the declaration and the Add below
        // store the script itself under its fixed local id.
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(script->GetInstanceID()));
        managerAssets.DeclareLocalObject(script->GetInstanceID(), localID);
        managerAssets.Add(*script, localID);
    }
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build)
{
    for (auto [script, localID] : {std::pair{gLoaderScript, kLoaderScriptLocalID}, std::pair{gGreeterScript, kGreeterScriptLocalID},
                                   std::pair{gHeroScript, kHeroScriptLocalID}, std::pair{gNextScript, kNextScriptLocalID}})
    {
        demokit::ListRuntimeScript(mono, managers, *script, kManagerAssets, localID);
    }
    // Two entries for level0 and level1, in that order. The bundled scene is not listed, as it
    // comes from its archive.
    build.scenes = {"Assets/Scenes/Demo.scene", "Assets/Scenes/BundleNext.scene"};
}

bool WriteBundleLevels(const std::string& folder)
{
    // Failures are reported where they happen and end the run of steps, so files written before
    // stay on disk.
    if (!WriteScriptObjectScene(folder + "/level0", "Bundle Loader", *gLoaderScript, kLoaderScriptLocalID, true))
    {
        std::fprintf(stderr, "DemoGame: could not write the bundle game's level0\n");
        return false;
    }
    if (!WriteScriptObjectScene(folder + "/level1", "Bundle Next Level", *gNextScript, kNextScriptLocalID, true))
    {
        std::fprintf(stderr, "DemoGame: could not write the bundle game's level1\n");
        return false;
    }
    // Goes beside the data folder: "out/Game_Data" gives "out/Bundles". With a slash at the end,
    // parent_path would just drop the slash and the bundles would land inside the data folder.
    const std::filesystem::path bundles = std::filesystem::path(folder).parent_path() / "Bundles";
    std::filesystem::create_directories(bundles);
    // The loose files stay for packers of other forms (the engine's writer makes no LZMA).
    const std::string sharedPath = (bundles / kSharedAssetsName).string();
    const std::string scenePath = (bundles / kSceneName).string();
    // Passes false for the level managers, so the scene in the bundle holds its object, transform
    // and behaviour and nothing else.
    if (!WriteSharedAssets(sharedPath) || !WriteScriptObjectScene(scenePath, "Bundle Greeter", *gGreeterScript, kGreeterScriptLocalID, false))
    {
        std::fprintf(stderr, "DemoGame: could not write the bundled scene's files\n");
        return false;
    }
    const std::string shared = ReadFile(sharedPath);
    const std::string scene = ReadFile(scenePath);
    std::ofstream crcs(bundles / "crc.txt");
    // Packs the same bytes once uncompressed and once with LZ4. The int casts give both pairs one
    // type, which the braced list needs.
    for (auto [name, kind] : {std::pair{"stored", int(kCompressionNone)}, std::pair{"lz4", int(kCompressionLz4)}})
    {
        uint32_t crc = 0;
        if (!PackBundle((bundles / ("bundlelevel_" + std::string(name) + ".bundle")).string(), shared, scene, kind, crc))
        {
            std::fprintf(stderr, "DemoGame: could not pack the %s bundle\n", name);
            return false;
        }
        // One line per form, the name and the CRC as a decimal number.
        crcs << name << " " << crc << "\n";
    }
    if (!WriteHeroBundles(bundles))
    {
        std::fprintf(stderr, "DemoGame: could not write the hero bundles\n");
        return false;
    }
    // False when crc.txt could not be opened or a write to it failed, even though the bundles
    // themselves have been made by then.
    return bool(crcs);
}
}  // namespace demobundles
