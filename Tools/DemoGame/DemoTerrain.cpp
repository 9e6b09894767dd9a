/*
 * Builds the terrain demo's objects in memory and streams them into a scene file, with optional
 * extras for wind, grass, billboards, level-of-detail trees, physics and navigation. The setters
 * store switches in file-level variables that the later steps read, so they come first. Scripts
 * and shaders are made once, kept in globals, written to the managers' assets under fixed local
 * ids, and named from the scene by those same ids. The scene writer therefore relies on the script
 * step having run, while the shaders are built by whichever step needs them first.
 */
#include "DemoTerrain.h"
#include "DemoKit.h"

#include "DemoTerrainSettings.h"

#include "Math/Rotations.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Renderers/BillboardAsset.h"
#include "Renderers/BillboardRenderer.h"
#include "Terrain/SpeedTreeWind.h"
#include "Terrain/Tree.h"
#include "Terrain/WindZone.h"
#include "Renderers/LODGroup.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Meshes/Mesh.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "DemoNavigation.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavMeshData.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainPhysics/TerrainCollider.h"
#include "Textures/Texture2D.h"

#include <initializer_list>
#include <vector>

namespace demoterrain
{
namespace
{
// Switches for the variants. gTerrainGame gates the three public shader functions; the others
// choose scripts or parts of the scene. They are independent and can be on together, so the
// variants that add objects need id ranges of their own.
bool gTerrainGame = false;
bool gBaseMapGame = false;
bool gWindGame = false;
bool gGrassGame = false;
bool gBillboardGame = false;
bool gSpeedTreeGame = false;
bool gPhysicsGame = false;
bool gNavigationGame = false;
MonoScript* gNavigationScript = nullptr;         // the navigation game's agent script (DemoTerrainNavigation.cs)
const int64_t kNavigationScriptLocalID = 156;    // in the managers' assets
// Local ids must not collide when variants are combined. In level0 the basic scene takes 1 to 21,
// wind 22 to 30, the grass and hill scripts 58 and 59, the grass texture 60, the SpeedTree parts
// 70 to 98, physics 100 to 104 and navigation starts at 120.
const int64_t kNavigationFirstLocalID = 120;     // in level0: the settings, the mesh, the agent's objects
MonoScript* gHillScript = nullptr;         // the physics game's script on the terrain (DemoTerrainHill.cs)
const int64_t kHillScriptLocalID = 152;    // in the managers' assets
const int64_t kHillProbeLocalID = 59;      // in level0, after the grass game's script
const int64_t kPhysicsFirstLocalID = 100;  // in level0: the terrain collider, then the ball's objects
MonoScript* gWindScript = nullptr;
const int64_t kWindScriptLocalID = 144;  // in the managers' assets
MonoScript* gDetailsScript = nullptr;      // the grass game's script on the terrain (DemoTerrainDetails.cs)
const int64_t kDetailsScriptLocalID = 148;  // in the managers' assets
const int64_t kDetailsProbeLocalID = 58;    // in level0, before the grass texture
const char* const kManagerAssetsName = "globalgamemanagers.assets";
// Null until MakeTerrainShaders fills the whole set in one go. The pointers are then kept, because
// the instance ids of these objects tie the assets file, the name registry and the scene together.
Shader* gFirstPass = nullptr;
Shader* gAddPass = nullptr;
Shader* gBaseMap = nullptr;
Shader* gTree = nullptr;
Shader* gDetails[3] = {nullptr, nullptr, nullptr};
Shader* gTreeImposter = nullptr;
Shader* gBillboard = nullptr;
Shader* gSpeedTree = nullptr;
Shader* gSpeedTreeBillboard = nullptr;

// In the managers' assets file, which loads after the shader registry; the first-pass shader
// after the two it depends on.
const int64_t kAddPassLocalID = 140;
const int64_t kBaseMapLocalID = 141;
const int64_t kFirstPassLocalID = 142;
const int64_t kTreeShaderLocalID = 143;
const int64_t kDetailShaderLocalIDs[3] = {145, 146, 147};
const int64_t kTreeImposterLocalID = 139;  // before the tree shader that depends on it
const int64_t kBillboardLocalID = 149;
const int64_t kSpeedTreeShaderLocalID = 150;
const int64_t kSpeedTreeBillboardShaderLocalID = 151;
// The SpeedTree list holds 29 parts, so it fills 70 to 98 and leaves one free id before the
// physics objects at 100. Count the parts again before adding to it.
const int64_t kSpeedTreeFirstLocalID = 70;  // in level0, after the grass
const int64_t kGrassLocalID = 60;  // in level0, after the wind game's objects

// Each name serves three times: inside the shader's text, as the object's name and as its key in
// the ScriptMapper. Taking it from one constant keeps the three equal.
const char* const kFirstPassName = "Nature/Terrain/Diffuse";
const char* const kAddPassName = "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass";
const char* const kBaseMapName = "Hidden/TerrainEngine/Splatmap/Diffuse-Base";
const char* const kTreeShaderName = "Demo/Terrain/Tree";
const char* const kTreeImposterName = "Demo/Terrain/TreeImposter";
const char* const kBillboardName = "Hidden/TerrainEngine/BillboardTree";
const char* const kSpeedTreeName = "Demo/Terrain/SpeedTree";
const char* const kSpeedTreeBillboardName = "Demo/Terrain/SpeedTreeBillboard";
// The detail renderer's three shaders (billboards, vertex-lit meshes, waving grass); the game
// draws only waving grass, all three run the same cut-out pass.
const char* const kDetailShaderNames[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                           "Hidden/TerrainEngine/Details/Vertexlit",
                                           "Hidden/TerrainEngine/Details/WavingDoublePass"};

// A one-pass shader over a GLSL pair: depth-tested and written, not culled, in the tags' queue,
// with the lines after its sub-shader.
std::string TerrainShaderText(const char* name, const std::string& properties, const char* tags, const std::string& vertex,
                              const std::string& fragment, const std::string& after = "", const char* state = "Cull Off ZWrite On ZTest LEqual")
{
    // Wraps from the inside out: the two stages become one GLSL program, the program and the
    // render state become a pass, and the pass with its properties and tags becomes the shader.
    return demokit::ShaderText(name, properties, tags, demokit::GLCorePass(state, demokit::GLCoreSubProgram(demokit::StagesGLSL(vertex, fragment))),
                               after);
}

const char* const kOpaqueTags = R"(Tags { "Queue"="Geometry" "RenderType"="Opaque" })";

// A one-pass shader over a GLSL pair with the given properties and extra lines.
std::string PassShaderText(const char* name, const char* properties, const char* vertex, const char* fragment, const char* extra)
{
    // Supplies the opening and closing of the Properties block, so callers pass bare property
    // lines, each ended by a newline.
    return TerrainShaderText(name, std::string("Properties {\n") + properties + "}", kOpaqueTags, vertex, fragment, extra);
}

std::string DetailShaderText(const char* name)
{
    // Geometry+200 queues the grass after the ground and the mesh trees, which use plain Geometry.
    // The three detail shaders share this text and differ in name alone.
    return TerrainShaderText(name, R"(Properties {
  _MainTex ("Atlas", 2D) = "white" {}
  _Cutoff ("Cutoff", Float) = 0.5
})",
                             R"(Tags { "Queue"="Geometry+200" "RenderType"="Grass" })", kDetailVertexGLSL, kDetailFragmentGLSL);
}

// The mesh trees' shader: the instance scale, bend and tint the tree renderer writes.
std::string TreeShaderText()
{
    // The imposter's name is spelled out inside this string, so a change to kTreeImposterName has
    // to be repeated here.
    return TerrainShaderText(kTreeShaderName, R"(Properties { _Color ("Color", Color) = (1,1,1,1) })", kOpaqueTags, kTreeVertexGLSL,
                             kTreeFragmentGLSL, "Dependency \"BillboardShader\" = \"Demo/Terrain/TreeImposter\"\n");
}

std::string SplatShaderText(const char* name, bool addPass)
{
    // The first pass names the two shaders it works with; the add pass gets an empty string and so
    // has no dependency lines.
    const std::string after = addPass ? std::string()
                                      : std::string("Dependency \"AddPassShader\" = \"") + kAddPassName + "\"\nDependency \"BaseMapShader\" = \"" +
                                            kBaseMapName + "\"\n";
    // Both passes have the same stages and the same four layer slots. The add pass differs in its
    // blending: One One sums its colour onto what is already drawn, and LEqual lets it through at
    // the depth the first pass wrote. The demo's two layers fit the four slots of the first pass.
    return TerrainShaderText(name, R"(Properties {
  _Control ("Control", 2D) = "red" {}
  _Splat3 ("Layer 3", 2D) = "white" {}
  _Splat2 ("Layer 2", 2D) = "white" {}
  _Splat1 ("Layer 1", 2D) = "white" {}
  _Splat0 ("Layer 0", 2D) = "white" {}
  _MainTex ("BaseMap", 2D) = "white" {}
})",
                             kOpaqueTags, kSplatVertexGLSL, kSplatFragmentGLSL, after,
                             addPass ? "Cull Off ZWrite On ZTest LEqual\nBlend One One" : "Cull Off ZWrite On ZTest LEqual");
}

// Far patches: the pre-blended base map, unlit.
std::string BaseMapShaderText()
{
    return TerrainShaderText(kBaseMapName, R"(Properties { _MainTex ("Base", 2D) = "white" {} })", kOpaqueTags, kBaseMapVertexGLSL,
                             kBaseMapFragmentGLSL);
}

Shader* MakeShader(const char* name, const std::string& text)
{
    Shader* shader = NewObject<Shader>();
    shader->SetName(name);
    shader->SetScriptDirect(text.c_str());
    return shader;
}

// Makes a square RGBA texture without mipmaps and fills it texel by texel. A negative layer
// selects the texel callback, which must then not be null; a layer of 0 or more selects LayerTexel
// and ignores the callback, so the layer textures pass null for it. Returns null when the texture
// cannot be initialised, and callers have to test for that.
Texture2D* MakeTexture(const char* name, int side, bool repeat, void (*texel)(int, int, uint8_t*), int layer)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName(name);
    if (!texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kNoMipmap, 1, -1, 0))
        return nullptr;
    uint8_t* pixels = texture->GetImageData();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Rows are tightly packed at four bytes a texel: with a side of 16, texel (3, 2)
            // starts at byte (2 * 16 + 3) * 4 = 140. The cast makes the product a size_t before it
            // could overflow an int.
            uint8_t* p = pixels + (size_t(y) * side + x) * 4;
            if (layer < 0)
                texel(x, y, p);
            else
                LayerTexel(layer, x, y, p);
        }
    // Filter mode 0 suits the weight map and the layers; the grass game changes its own texture to
    // 1 afterwards. Wrap mode 0 repeats, which the tiled layers need, while the weight map and the
    // grass get 1.
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = repeat ? 0 : 1;
    return texture;
}

// Wrappers with the exact signature MakeTexture takes as its callback. The layer textures have
// none, since their texels depend on the layer number as well.
void WeightTexelAdapter(int x, int y, uint8_t* out) { WeightTexel(x, y, out); }
void GrassTexelAdapter(int x, int y, uint8_t* out) { GrassTexel(x, y, out); }

using demokit::MakeNode;
using demokit::Node;
using demokit::SpinnerFields;

// One object of the SpeedTree game and how it streams (each as its own class).
struct SpeedTreePart
{
    // Kept as a plain Object so that parts of different classes fit in one vector; the add
    // function beside it remembers the class.
    Object* object;
    void (*add)(DemoFileWriter&, Object*, int64_t);
    // T comes from the declared type of the pointer at the call, and that type decides how the
    // object is streamed. Pass a pointer of the object's own class: an Object pointer would make
    // it stream as an Object.
    template<class T>
    static SpeedTreePart Of(T* object)
    {
        // The lambda captures nothing, so it converts to the plain function pointer. Its cast back
        // to T is valid because the same call stored a T in the object field.
        return SpeedTreePart{object, [](DemoFileWriter& file, Object* o, int64_t id) { file.Add(*static_cast<T*>(o), id); }};
    }
};
}  // namespace

// The setters just store a switch. They have to run before AddWindScript, the shader functions and
// WriteTerrainLevel0, which read the switches when they are called.
void SetTerrainGame(bool terrainGame) { gTerrainGame = terrainGame; }
bool IsTerrainGame() { return gTerrainGame; }
void SetBaseMapGame(bool baseMapGame) { gBaseMapGame = baseMapGame; }
void SetWindGame(bool windGame) { gWindGame = windGame; }
void SetGrassGame(bool grassGame) { gGrassGame = grassGame; }
void SetBillboardGame(bool billboardGame) { gBillboardGame = billboardGame; }
void SetSpeedTreeGame(bool speedTreeGame) { gSpeedTreeGame = speedTreeGame; }
void SetPhysicsGame(bool physicsGame) { gPhysicsGame = physicsGame; }
void SetNavigationGame(bool navigationGame) { gNavigationGame = navigationGame; }

// Adds the script of each variant that is switched on and keeps its pointer. A pointer left null
// means that the variant has no script, which is what AddWindRuntimeScript and the grass, physics
// and navigation parts of the scene test for.
void AddWindScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (gNavigationGame)
    {
        gNavigationScript = demokit::AddManagerScript("DemoTerrainNavigation", kNavigationScriptLocalID, preload, managerAssets);
    }
    if (gPhysicsGame)
    {
        gHillScript = demokit::AddManagerScript("DemoTerrainHill", kHillScriptLocalID, preload, managerAssets);
    }
    if (gGrassGame)
    {
        gDetailsScript = demokit::AddManagerScript("DemoTerrainDetails", kDetailsScriptLocalID, preload, managerAssets);
    }
    // Wind comes last because of this early return: a script for another variant added below it
    // would be skipped whenever wind is off.
    if (!gWindGame)
        return;
    gWindScript = demokit::AddManagerScript("DemoWindProbe", kWindScriptLocalID, preload, managerAssets);
}

// Lists the scripts AddWindScript made, in the same order. It tests the pointers and not the
// switches, so it lists nothing if AddWindScript has not run first.
void AddWindRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    if (gNavigationScript != nullptr)
    {
        demokit::ListRuntimeScript(mono, managers, *gNavigationScript, kManagerAssetsName, kNavigationScriptLocalID);
    }
    if (gHillScript != nullptr)
    {
        demokit::ListRuntimeScript(mono, managers, *gHillScript, kManagerAssetsName, kHillScriptLocalID);
    }
    if (gDetailsScript != nullptr)
    {
        demokit::ListRuntimeScript(mono, managers, *gDetailsScript, kManagerAssetsName, kDetailsScriptLocalID);
    }
    if (gWindScript == nullptr)
        return;
    demokit::ListRuntimeScript(mono, managers, *gWindScript, kManagerAssetsName, kWindScriptLocalID);
}

namespace
{
void MakeTerrainShaders()
{
    // gFirstPass doubles as the mark that the whole set exists. Without this test a second call
    // would make new objects with new instance ids, and references already handed out under the
    // old ids would no longer match the globals.
    if (gFirstPass != nullptr)
        return;
    gFirstPass = MakeShader(kFirstPassName, SplatShaderText(kFirstPassName, false));
    gAddPass = MakeShader(kAddPassName, SplatShaderText(kAddPassName, true));
    gBaseMap = MakeShader(kBaseMapName, BaseMapShaderText());
    gTree = MakeShader(kTreeShaderName, TreeShaderText());
    for (int i = 0; i < 3; ++i)
        gDetails[i] = MakeShader(kDetailShaderNames[i], DetailShaderText(kDetailShaderNames[i]));
    // The imposter's fragment stage is used again by both SpeedTree shaders below, so a change to
    // it affects all three.
    gTreeImposter = MakeShader(kTreeImposterName, PassShaderText(kTreeImposterName, "  _Color (\"Color\", Color) = (1,1,1,1)\n",
                                                                 kTreeImposterVertexGLSL, kTreeImposterFragmentGLSL, ""));
    gBillboard = MakeShader(kBillboardName, PassShaderText(kBillboardName, "  _MainTex (\"Atlas\", 2D) = \"white\" {}\n",
                                                           kBillboardVertexGLSL, kBillboardFragmentGLSL, ""));
    // _WindQuality defaults to 0 in the text; the SpeedTree game's materials raise it to 1 when
    // they are made.
    gSpeedTree = MakeShader(kSpeedTreeName, PassShaderText(kSpeedTreeName,
                                                           "  _Color (\"Color\", Color) = (1,1,1,1)\n  _WindQuality (\"Wind\", Float) = 0\n",
                                                           kSpeedTreeVertexGLSL, kTreeImposterFragmentGLSL, ""));
    gSpeedTreeBillboard = MakeShader(kSpeedTreeBillboardName,
                                     PassShaderText(kSpeedTreeBillboardName,
                                                    "  _Color (\"Color\", Color) = (1,1,1,1)\n  _WindQuality (\"Wind\", Float) = 0\n",
                                                    kSpeedTreeBillboardVertexGLSL, kTreeImposterFragmentGLSL, ""));
    // The tree draws into the imposter atlas with its billboard form.
    gTree->GetDependencies().push_back(PPtr<Shader>(gTreeImposter));
    // A built game's shaders find their dependencies in their own list.
    gFirstPass->GetDependencies().push_back(PPtr<Shader>(gAddPass));
    // The same order as the Dependency lines in the first pass's text: the add pass, then the base
    // map.
    gFirstPass->GetDependencies().push_back(PPtr<Shader>(gBaseMap));
}
}  // namespace

// Registers each shader's instance id under its name, so that a shader can be found by name.
// Outside the terrain game it does nothing and the shaders are not even built.
void AddTerrainShaders(ScriptMapper& mapper)
{
    if (!gTerrainGame)
        return;
    // Whichever of the shader functions or the scene writer runs first does the building; the
    // later calls find the set ready.
    MakeTerrainShaders();
    mapper.AddBuiltinShader(kFirstPassName, gFirstPass->GetInstanceID());
    mapper.AddBuiltinShader(kAddPassName, gAddPass->GetInstanceID());
    mapper.AddBuiltinShader(kBaseMapName, gBaseMap->GetInstanceID());
    mapper.AddBuiltinShader(kTreeShaderName, gTree->GetInstanceID());
    for (int i = 0; i < 3; ++i)
        mapper.AddBuiltinShader(kDetailShaderNames[i], gDetails[i]->GetInstanceID());
    mapper.AddBuiltinShader(kTreeImposterName, gTreeImposter->GetInstanceID());
    mapper.AddBuiltinShader(kBillboardName, gBillboard->GetInstanceID());
    mapper.AddBuiltinShader(kSpeedTreeName, gSpeedTree->GetInstanceID());
    mapper.AddBuiltinShader(kSpeedTreeBillboardName, gSpeedTreeBillboard->GetInstanceID());
}

// Streams the shaders into the managers' assets. The id each one gets here has to be the one
// DeclareTerrainShaders states. A new shader needs an entry in MakeTerrainShaders, in
// AddTerrainShaders, here and in DeclareTerrainShaders.
void WriteTerrainShaders(DemoFileWriter& file)
{
    if (!gTerrainGame)
        return;
    MakeTerrainShaders();
    file.Add(*gAddPass, kAddPassLocalID);
    file.Add(*gBaseMap, kBaseMapLocalID);
    file.Add(*gFirstPass, kFirstPassLocalID);
    file.Add(*gTreeImposter, kTreeImposterLocalID);
    file.Add(*gTree, kTreeShaderLocalID);
    for (int i = 0; i < 3; ++i)
        file.Add(*gDetails[i], kDetailShaderLocalIDs[i]);
    file.Add(*gBillboard, kBillboardLocalID);
    file.Add(*gSpeedTree, kSpeedTreeShaderLocalID);
    file.Add(*gSpeedTreeBillboard, kSpeedTreeBillboardShaderLocalID);
}

// For a file that refers to the shaders without holding them: ties each instance id to the assets
// file and the local id the shader has there, so that a reference can be written as a file and an
// id.
void DeclareTerrainShaders(DemoFileWriter& file, const char* managerAssets)
{
    if (!gTerrainGame)
        return;
    MakeTerrainShaders();
    file.DeclareExternalObject(gAddPass->GetInstanceID(), managerAssets, kAddPassLocalID);
    file.DeclareExternalObject(gBaseMap->GetInstanceID(), managerAssets, kBaseMapLocalID);
    file.DeclareExternalObject(gFirstPass->GetInstanceID(), managerAssets, kFirstPassLocalID);
    file.DeclareExternalObject(gTree->GetInstanceID(), managerAssets, kTreeShaderLocalID);
    for (int i = 0; i < 3; ++i)
        file.DeclareExternalObject(gDetails[i]->GetInstanceID(), managerAssets, kDetailShaderLocalIDs[i]);
    file.DeclareExternalObject(gTreeImposter->GetInstanceID(), managerAssets, kTreeImposterLocalID);
    file.DeclareExternalObject(gBillboard->GetInstanceID(), managerAssets, kBillboardLocalID);
    file.DeclareExternalObject(gSpeedTree->GetInstanceID(), managerAssets, kSpeedTreeShaderLocalID);
    file.DeclareExternalObject(gSpeedTreeBillboard->GetInstanceID(), managerAssets, kSpeedTreeBillboardShaderLocalID);
}

namespace
{
// The SpeedTree game's objects: the wind asset, the two level materials, the inactive LOD-group
// prefab (root with the LOD group, one child per level with the tree mesh and a Tree), the zone and
// the tree standing in the scene. Answers the prefab.
GameObject* MakeSpeedTreeObjects(Mesh* mesh, std::vector<SpeedTreePart>& parts)
{
    // The order of the parts decides their local ids, counted from 70: the wind asset 70, the
    // level materials 71 and 72, the root 73 to 75, the two mesh levels 76 to 85, the billboard
    // level 86 to 90, the zone 91 to 93 and the standing tree 94 to 98.
    SpeedTreeWindAsset* asset = NewObject<SpeedTreeWindAsset>();
    asset->SetName("DemoSpeedTreeWind");
    asset->GetWind().m_sParams.m_fStrengthResponse = 0.0f;
    asset->GetWind().m_sParams.m_fDirectionResponse = 0.0f;
    parts.push_back(SpeedTreePart::Of(asset));
    Material* levels[2];
    // The first level has the plain trees' colour and the second a constant of its own; as long as
    // the two differ, the picture shows which level is drawn.
    const float* colours[2] = {kTreeColor, kSpeedTreeLOD1Color};
    for (int i = 0; i < 2; ++i)
    {
        levels[i] = NewObject<Material>();
        levels[i]->SetName(i == 0 ? "DemoSpeedTreeLOD0" : "DemoSpeedTreeLOD1");
        levels[i]->SetShader(gSpeedTree);
        levels[i]->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] =
            ColorRGBAf(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
        levels[i]->GetSavedProperties().m_Floats[Tinctor::FastPropertyName("_WindQuality")] = 1.0f;
        parts.push_back(SpeedTreePart::Of(levels[i]));
    }
    // A game object with the tree mesh drawn with a material, and a Tree naming the asset.
    auto treeObject = [&](const char* name, const Vector3f& position, Material* material) {
        // Each call appends five parts in a fixed order: game object, transform, filter, renderer,
        // tree. The node goes back to the caller for parenting and the renderer for the level's
        // list. The three calls share one mesh and one wind asset.
        Node node = MakeNode(name, position);
        MeshFilter* filter = NewObject<MeshFilter>();
        GameObject::AddComponentInternal(*node.gameObject, filter);
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        GameObject::AddComponentInternal(*node.gameObject, renderer);
        // The slot has to exist before a material can be put into slot 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        Tree* tree = NewObject<Tree>();
        GameObject::AddComponentInternal(*node.gameObject, tree);
        tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        parts.insert(parts.end(), {SpeedTreePart::Of(node.gameObject), SpeedTreePart::Of(node.transform), SpeedTreePart::Of(filter),
                                   SpeedTreePart::Of(renderer), SpeedTreePart::Of(tree)});
        return std::make_pair(node, renderer);
    };
    Node root = MakeNode("DemoSpeedTree", Vector3f(0, 0, 0));
    // Switching off the root is enough: the level objects are active themselves but hang below it,
    // so the prefab does not appear in the scene on its own.
    root.gameObject->SetActiveBitInternal(false);
    LODGroup* group = NewObject<LODGroup>();
    GameObject::AddComponentInternal(*root.gameObject, group);
    parts.insert(parts.end(), {SpeedTreePart::Of(root.gameObject), SpeedTreePart::Of(root.transform), SpeedTreePart::Of(group)});
    // Sized up front because the entries are filled by index: 0 and 1 in the loop, 2 by the
    // billboard level. The level count must therefore be at least 3.
    std::vector<LOD> lods(kSpeedTreeLevelCount);
    for (int i = 0; i < 2; ++i)
    {
        auto level = treeObject(i == 0 ? "DemoSpeedTreeLOD0" : "DemoSpeedTreeLOD1", Vector3f(0, 0, 0), levels[i]);
        // The level's local position is zero and is kept, so the level sits exactly at the root
        // wherever the root is placed.
        level.first.transform->SetParent(root.transform, Transform::kLocalPositionStays);
        lods[size_t(i)].renderers.push_back(LODRenderer{PPtr<Renderer>(level.second)});
    }
    // The last level: a billboard renderer showing a quad billboard asset with its own material.
    Material* billboardMaterial = NewObject<Material>();
    billboardMaterial->SetName("DemoSpeedTreeBillboard");
    billboardMaterial->SetShader(gSpeedTreeBillboard);
    billboardMaterial->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] =
        ColorRGBAf(kSpeedTreeBillboardColor[0], kSpeedTreeBillboardColor[1], kSpeedTreeBillboardColor[2], kSpeedTreeBillboardColor[3]);
    billboardMaterial->GetSavedProperties().m_Floats[Tinctor::FastPropertyName("_WindQuality")] = 1.0f;
    BillboardAsset* billboard = NewObject<BillboardAsset>();
    billboard->Reset();
    billboard->SetName("DemoSpeedTreeBillboard");
    // The size constant holds the width, the height and the bottom, in that order.
    billboard->SetWidth(kSpeedTreeBillboardSize[0]);
    billboard->SetHeight(kSpeedTreeBillboardSize[1]);
    billboard->SetBottom(kSpeedTreeBillboardSize[2]);
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Two triangles over the unit square, split along the diagonal from corner 0 to corner 2:
    // (0,0) (1,0) (1,1), then (0,0) (1,1) (0,1). Both run counter-clockwise, so the quad has one
    // consistent face.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    const Vector4f image(0, 0, 1, 1);
    billboard->SetGeometry(corners, 4, quad, 6, &image, 1);
    billboard->SetMaterial(PPtr<Material>(billboardMaterial));
    Node far = MakeNode("DemoSpeedTreeLOD2", Vector3f(0, 0, 0));
    // This level has neither a MeshFilter nor a Tree; its shape comes from the billboard asset and
    // its material from there too.
    BillboardRenderer* farRenderer = NewObject<BillboardRenderer>();
    GameObject::AddComponentInternal(*far.gameObject, farRenderer);
    farRenderer->SetBillboard(PPtr<BillboardAsset>(billboard));
    far.transform->SetParent(root.transform, Transform::kLocalPositionStays);
    lods[2].renderers.push_back(LODRenderer{PPtr<Renderer>(farRenderer)});
    parts.insert(parts.end(), {SpeedTreePart::Of(billboardMaterial), SpeedTreePart::Of(billboard), SpeedTreePart::Of(far.gameObject),
                               SpeedTreePart::Of(far.transform), SpeedTreePart::Of(farRenderer)});
    // Renderers and heights are both filled in before the group is given the list.
    for (int i = 0; i < kSpeedTreeLevelCount; ++i)
        lods[size_t(i)].screenRelativeHeight = kSpeedTreeLODHeights[i];
    group->SetLODs(lods);
    group->SetSize(kSpeedTreeLODSize);

    Node zone = MakeNode("DemoSpeedTreeZone", Vector3f(32, 5, 32));
    // The angle goes in as radians, so the degrees are converted first: 90 degrees would become
    // about 1.5708.
    zone.transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, kSpeedTreeWindYawDegrees * 3.14159265f / 180.0f, 0.0f)));
    WindZone* wind = NewObject<WindZone>();
    wind->Reset();
    wind->SetMode(0);
    wind->SetWindMain(kSpeedTreeWindMain);
    GameObject::AddComponentInternal(*zone.gameObject, wind);
    parts.insert(parts.end(), {SpeedTreePart::Of(zone.gameObject), SpeedTreePart::Of(zone.transform), SpeedTreePart::Of(wind)});

    // Turns a height sample's column and row into world units. A row of n samples spans n - 1
    // steps: with 65 samples over 64 units, column 16 lies at 16 / 64 * 64 = 16. The terrain
    // stands at the origin, so no offset is added.
    const Vector3f standing(float(kStandingTree[0]) / float(kResolution - 1) * kSize[0], TreeFootFraction(kStandingTree[0], kStandingTree[1]) * kSize[1],
                            float(kStandingTree[1]) / float(kResolution - 1) * kSize[2]);
    // This tree is a scene object of its own, neither a terrain instance nor a child of the
    // prefab, so it stays active. The returned pair is not needed, as the call has already added
    // the tree's parts.
    treeObject("DemoStandingTree", standing, levels[0]);
    return root.gameObject;
}
}  // namespace

// Builds the scene in memory, declares an id for each object, streams the objects under those ids
// and writes the file last, so a failure on the way returns false before WriteFile is reached. The
// navigation part goes through the same steps for its own objects at the end. Missing shaders are
// made on demand, but the scripts must have been added before.
bool WriteTerrainLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                        int captureFramerate)
{
    Node view = MakeNode("Main Camera", Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    // kCameraPitch goes in without the degree conversion that the SpeedTree zone's yaw gets, so it
    // has to be in radians.
    view.transform->SetLocalRotation(EulerToQuaternion(Vector3f(kCameraPitch, 0.0f, 0.0f)));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFov(kCameraFieldOfView);
    camera->SetNear(kCameraNear);
    camera->SetFar(kCameraFar);
    GameObject::AddComponentInternal(*view.gameObject, camera);

    // The asset: heights from the formula, two layers and one weight map.
    TerrainData* data = NewObject<TerrainData>();
    data->SetName("DemoTerrain");
    Heightmap& heights = data->GetHeightmap();
    heights.SetResolution(kResolution);
    // One value per sample, row after row: column x of row z is at z * kResolution + x.
    std::vector<float> values(size_t(kResolution) * kResolution);
    for (int z = 0; z < kResolution; ++z)
        for (int x = 0; x < kResolution; ++x)
            values[size_t(z) * kResolution + x] = HeightFraction(x, z);
    heights.SetHeights(0, 0, kResolution, kResolution, values.data(), false);
    // The heights were given as fractions, and the middle component of the size scales them: a
    // fraction of 0.25 with a height of 20 stands 5 units high.
    heights.SetSize(Vector3f(kSize[0], kSize[1], kSize[2]));
    Texture2D* weights = MakeTexture("DemoTerrainWeights", kWeightSide, false, WeightTexelAdapter, -1);
    Texture2D* layer0 = MakeTexture("DemoTerrainGrass", kLayerSide, true, nullptr, 0);
    Texture2D* layer1 = MakeTexture("DemoTerrainSoil", kLayerSide, true, nullptr, 1);
    if (weights == nullptr || layer0 == nullptr || layer1 == nullptr)
        return false;
    SplatDatabase& splats = data->GetSplatDatabase();
    // Before the weight map and layers are added: the resolutions alone (the player builds the maps).
    splats.SetAlphamapResolution(kWeightSide);
    splats.SetBaseMapResolution(kBaseMapSide);
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(weights));
    // The order of this list is the order of the layers, so it has to agree with the channels
    // WeightTexel fills in the weight map.
    for (Texture2D* texture : {layer0, layer1})
    {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(texture);
        layer.tileSize = Vector2f(kTileSize, kTileSize);
        splats.GetSplatPrototypes().push_back(layer);
    }

    // The trees: one mesh prototype (an inactive prefab, drawn only through the terrain), its
    // instances standing on height samples.
    MakeTerrainShaders();
    // The one mesh serves the plain prefab and, in the SpeedTree game, the two mesh levels and the
    // standing tree as well.
    Mesh* treeMesh = NewObject<Mesh>();
    treeMesh->SetName("DemoTreeMesh");
    std::vector<Vector3f> treeVertices;
    for (const float* v : kTreeVertices)
        treeVertices.emplace_back(v[0], v[1], v[2]);
    treeMesh->SetVertices(treeVertices.data(), treeVertices.size());
    treeMesh->SetIndices(kTreeIndices, kTreeIndexCount, 0, kPrimitiveTriangles);
    // The bounds are worked out from the mesh's geometry, so this follows the vertices and
    // indices.
    treeMesh->RecalculateBounds();
    Material* treeMaterial = NewObject<Material>();
    treeMaterial->SetName("DemoTreeMaterial");
    treeMaterial->SetShader(gTree);
    treeMaterial->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] =
        ColorRGBAf(kTreeColor[0], kTreeColor[1], kTreeColor[2], kTreeColor[3]);
    Node prefab = MakeNode("DemoTree", Vector3f(0, 0, 0));
    prefab.gameObject->SetActiveBitInternal(false);
    MeshFilter* treeFilter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*prefab.gameObject, treeFilter);
    treeFilter->SetSharedMesh(PPtr<Mesh>(treeMesh));
    MeshRenderer* treeRenderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*prefab.gameObject, treeRenderer);
    treeRenderer->SetMaterialCount(1);
    treeRenderer->SetMaterial(PPtr<Material>(treeMaterial), 0);
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab.gameObject);
    std::vector<SpeedTreePart> speedTree;
    // The SpeedTree prefab takes the plain one's place in the prototype. The plain prefab is still
    // written, so ids 16 to 21 hold the same objects in each variant.
    if (gSpeedTreeGame)
        prototype.prefab = PPtr<GameObject>(MakeSpeedTreeObjects(treeMesh, speedTree));
    trees.GetTreePrototypes().push_back(prototype);
    for (const TreePlacement& placement : kTrees)
    {
        TreeInstance tree;
        // Terrain trees are placed by fractions of the terrain's size, not in world units: column
        // 32 of 129 samples gives 32 / 128 = 0.25.
        tree.position = Vector3f(float(placement.column) / float(kResolution - 1), TreeFootFraction(placement.column, placement.row),
                                 float(placement.row) / float(kResolution - 1));
        tree.widthScale = placement.widthScale;
        tree.heightScale = placement.heightScale;
        // Points into the prototype list, which holds the one entry pushed above.
        tree.index = 0;
        trees.GetInstances().push_back(tree);
    }

    // The grass game: one textured detail layer drawn as waving grass, its atlas packed while the
    // asset loads (from the texture list stored with it).
    Texture2D* grass = nullptr;
    // Outside the grass game the grass pointer stays null, and the declaring and streaming steps
    // further down skip the texture on that account.
    if (gGrassGame)
    {
        grass = MakeTexture("DemoGrass", kGrassSide, false, GrassTexelAdapter, -1);
        if (grass == nullptr)
            return false;
        grass->GetSettings().m_FilterMode = 1;
        DetailDatabase& details = data->GetDetailDatabase();
        // The grid is sized before its layer is filled. The layer written below has
        // kDetailResolution cells a side, so that constant has to agree with the patches and
        // samples given here.
        details.SetDetailResolution(kDetailPatches, kDetailSamples);
        DetailPrototype blade;
        // The prototype names its texture by instance id, so the texture needs a local id in this
        // file; it is declared as kGrassLocalID below.
        blade.prototypeTexture = grass->GetInstanceID();
        blade.renderMode = kDetailMeshGrass;
        blade.minWidth = kGrassWidth[0];
        blade.maxWidth = kGrassWidth[1];
        blade.minHeight = kGrassHeight[0];
        blade.maxHeight = kGrassHeight[1];
        blade.noiseSpread = kGrassNoiseSpread;
        blade.healthyColor = ColorRGBAf(kGrassHealthy[0], kGrassHealthy[1], kGrassHealthy[2], kGrassHealthy[3]);
        blade.dryColor = ColorRGBAf(kGrassDry[0], kGrassDry[1], kGrassDry[2], kGrassDry[3]);
        // The first prototype in the list belongs to detail layer 0, the layer the counts are
        // written to.
        details.GetWritableDetailPrototypes().push_back(blade);
        // Blade counts per cell, row after row like the heights.
        std::vector<int> counts(size_t(kDetailResolution) * kDetailResolution);
        for (int z = 0; z < kDetailResolution; ++z)
            for (int x = 0; x < kDetailResolution; ++x)
                counts[size_t(z) * kDetailResolution + x] = GrassCount(x, z);
        details.SetLayer(0, 0, kDetailResolution, kDetailResolution, 0, counts.data());
        details.GetPreloadTextureAtlasData().push_back(grass->GetInstanceID());
    }

    // The terrain: level 0 everywhere (a pixel error far below any patch's), the splat passes
    // everywhere (a base-map distance beyond the far plane), the diffuse material type.
    Node ground = MakeNode("Terrain", Vector3f(0, 0, 0));
    Terrain* terrain = NewObject<Terrain>();
    terrain->Reset();
    terrain->SetHeightmapPixelError(0.0001f);
    // In the base-map game the distance is 0, so the patches lie beyond it and are drawn with the
    // pre-blended map instead of the splat passes.
    terrain->SetBasemapDistance(gBaseMapGame ? 0.0f : 10000.0f);
    terrain->SetMaterialType(1);
    terrain->SetTreeBillboardDistance(gBillboardGame ? kBillboardGameDistance : kTreeBillboardDistance);
    terrain->SetDetailObjectDistance(kDetailDistance);
    // The terrain holds its data by instance id. The data object itself is streamed into the same
    // file as id 7.
    terrain->SetTerrainData(data->GetInstanceID());
    GameObject::AddComponentInternal(*ground.gameObject, terrain);
    // The grass game: the script that reads and writes the terrain through its scripting members.
    MonoBehaviour* detailsProbe = nullptr;
    // The script can be missing although the switch is on, when AddWindScript did not run with it.
    // The grass is then still written, without the script.
    if (gGrassGame && gDetailsScript != nullptr)
    {
        detailsProbe = demokit::AddBehaviour(*ground.gameObject, *gDetailsScript);
    }

    // The physics game: the script that raises the hill and reads it back, the terrain's collider,
    // and a ball with a body above the hill's flat top.
    MonoBehaviour* hillProbe = nullptr;
    std::vector<Object*> physicsObjects;  // collider; the ball's game object, transform, sphere, body
    if (gPhysicsGame && gHillScript != nullptr)
    {
        hillProbe = demokit::AddBehaviour(*ground.gameObject, *gHillScript);
        TerrainCollider* collider = NewObject<TerrainCollider>();
        collider->Reset();
        GameObject::AddComponentInternal(*ground.gameObject, collider);
        // The collider names the same data as the terrain, so the ball meets the surface that is
        // drawn.
        collider->SetTerrainData(data->GetInstanceID());
        Node ball = MakeNode("Ball", Vector3f(kBallStart[0], kBallStart[1], kBallStart[2]));
        SphereCollider* sphere = NewObject<SphereCollider>();
        sphere->Reset();
        sphere->SetRadius(kBallRadius);
        GameObject::AddComponentInternal(*ball.gameObject, sphere);
        Rigidbody* body = NewObject<Rigidbody>();
        body->Reset();
        GameObject::AddComponentInternal(*ball.gameObject, body);
        // This order is relied on twice below: it gives the ids 100 to 104, and the streaming step
        // casts each entry back to its class by position.
        physicsObjects = {collider, ball.gameObject, ball.transform, sphere, body};
    }

    // Carries the spinner script, which is part of the scene in each variant.
    Node shooter = MakeNode("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    // The wind game: two zones with fields of their own (not the defaults) and the probe that
    // logs them.
    std::vector<Object*> windObjects;  // game object, transform, zone per zone; the probe's object and transform
    std::vector<WindZone*> windZones;
    MonoBehaviour* windProbe = nullptr;
    if (gWindGame)
    {
        struct ZoneFields
        {
            const char* name;
            int mode;
            float radius, main, turbulence, pulseMagnitude, pulseFrequency;
        };
        // The fields are sums of powers of two, down to 0.03125 = 1 / 32, so a float holds them
        // exactly and the logged values can be compared without rounding. The two zones differ in
        // each field, so a mixed-up zone shows at once.
        const ZoneFields zones[] = {{"WindA", 0, 20.0f, 1.25f, 0.5f, 0.25f, 0.125f}, {"WindB", 1, 12.5f, 0.75f, 1.5f, 0.5f, 0.03125f}};
        for (const ZoneFields& fields : zones)
        {
            Node node = MakeNode(fields.name, Vector3f(32, 5, 32));
            WindZone* zone = NewObject<WindZone>();
            zone->Reset();
            zone->SetMode(fields.mode);
            zone->SetRadius(fields.radius);
            zone->SetWindMain(fields.main);
            zone->SetWindTurbulence(fields.turbulence);
            zone->SetWindPulseMagnitude(fields.pulseMagnitude);
            zone->SetWindPulseFrequency(fields.pulseFrequency);
            GameObject::AddComponentInternal(*node.gameObject, zone);
            windObjects.insert(windObjects.end(), {node.gameObject, node.transform, zone});
            windZones.push_back(zone);
        }
        Node probeNode = MakeNode("WindProbe", Vector3f(0, 0, 0));
        // Uses the script pointer directly, so AddWindScript must have run with the wind game on.
        // The behaviour is left out of windObjects because it is streamed as a script component
        // and not as a plain object.
        windProbe = demokit::AddBehaviour(*probeNode.gameObject, *gWindScript);
        windObjects.insert(windObjects.end(), {probeNode.gameObject, probeNode.transform});
    }

    // Ids are declared before the objects that use them are streamed, since references run both
    // ways: a game object lists its components and each component names its game object.
    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    // The tree material points at this shader, which lives in the managers' assets.
    file.DeclareExternalObject(gTree->GetInstanceID(), managerAssets, kTreeShaderLocalID);
    // The position in this array is the id: the first entry gets 1, the last, treeRenderer, gets
    // 21. The Add calls below repeat the numbers by hand, so a new entry in the middle would shift
    // them all; add at the end and move the wind ids, which start at 22.
    Object* const objects[] = {view.gameObject, view.transform, camera,  ground.gameObject, ground.transform, terrain, data,
                               weights,         layer0,         layer1,  shooter.gameObject, shooter.transform, spinner,
                               renderSettings,  lightmapSettings, treeMesh, treeMaterial, prefab.gameObject, prefab.transform,
                               treeFilter, treeRenderer};
    demokit::DeclareObjects(file, objects, 1);
    if (grass != nullptr)
        file.DeclareLocalObject(grass->GetInstanceID(), kGrassLocalID);
    if (detailsProbe != nullptr)
    {
        file.DeclareExternalObject(gDetailsScript->GetInstanceID(), managerAssets, kDetailsScriptLocalID);
        file.DeclareLocalObject(detailsProbe->GetInstanceID(), kDetailsProbeLocalID);
    }
    if (hillProbe != nullptr)
    {
        file.DeclareExternalObject(gHillScript->GetInstanceID(), managerAssets, kHillScriptLocalID);
        file.DeclareLocalObject(hillProbe->GetInstanceID(), kHillProbeLocalID);
    }
    for (size_t i = 0; i < physicsObjects.size(); ++i)
        file.DeclareLocalObject(physicsObjects[i]->GetInstanceID(), kPhysicsFirstLocalID + int64_t(i));
    for (size_t i = 0; i < speedTree.size(); ++i)
        file.DeclareLocalObject(speedTree[i].object->GetInstanceID(), kSpeedTreeFirstLocalID + int64_t(i));
    // Just the SpeedTree game's materials use these two shaders, so they are declared when the
    // list has parts in it.
    if (!speedTree.empty())
    {
        file.DeclareExternalObject(gSpeedTree->GetInstanceID(), managerAssets, kSpeedTreeShaderLocalID);
        file.DeclareExternalObject(gSpeedTreeBillboard->GetInstanceID(), managerAssets, kSpeedTreeBillboardShaderLocalID);
    }
    if (windProbe != nullptr)
    {
        file.DeclareExternalObject(gWindScript->GetInstanceID(), managerAssets, kWindScriptLocalID);
        // Two zones of three objects take 22 to 27, and the probe's object and transform take 28
        // and 29. The streaming loop below counts again from 22 and has to go through the list in
        // the same order.
        int64_t next = 22;  // after the terrain game's own objects
        for (Object* object : windObjects)
            file.DeclareLocalObject(object->GetInstanceID(), next++);
        // The behaviour gets the id after the list, 30 with the two zones.
        file.DeclareLocalObject(windProbe->GetInstanceID(), next);
    }
    // Each object streams as its own class.
    file.Add(*view.gameObject, 1);
    file.Add(*view.transform, 2);
    file.Add(*camera, 3);
    file.Add(*ground.gameObject, 4);
    file.Add(*ground.transform, 5);
    file.Add(*terrain, 6);
    file.Add(*data, 7);
    file.Add(*weights, 8);
    file.Add(*layer0, 9);
    file.Add(*layer1, 10);
    file.Add(*shooter.gameObject, 11);
    file.Add(*shooter.transform, 12);
    // The spinner is written with its script's fields, the capture frame rate among them, which is
    // why it does not go through a plain Add.
    if (!demokit::AddSpinner(file, *spinner, 13, spinnerScript, captureFramerate))
        return false;
    file.Add(*renderSettings, 14);
    file.Add(*lightmapSettings, 15);
    file.Add(*treeMesh, 16);
    file.Add(*treeMaterial, 17);
    file.Add(*prefab.gameObject, 18);
    file.Add(*prefab.transform, 19);
    file.Add(*treeFilter, 20);
    file.Add(*treeRenderer, 21);
    if (grass != nullptr)
        file.Add(*grass, kGrassLocalID);
    if (detailsProbe != nullptr)
    {
        // Script behaviours go through their own call, which is given the script and its class
        // name; the id is the one declared above.
        if (!demokit::AddScriptBehaviour(file, *detailsProbe, kDetailsProbeLocalID, *gDetailsScript, "DemoTerrainDetails"))
            return false;
    }
    if (hillProbe != nullptr)
    {
        if (!demokit::AddScriptBehaviour(file, *hillProbe, kHillProbeLocalID, *gHillScript, "DemoTerrainHill"))
            return false;
    }
    if (!physicsObjects.empty())
    {
        // Each object streams as its own class.
        file.Add(*static_cast<TerrainCollider*>(physicsObjects[0]), kPhysicsFirstLocalID);
        // The vector holds plain Object pointers, so each is cast back to the class it was stored
        // with. The casts are unchecked and depend on the order in which physicsObjects was
        // filled.
        file.Add(*static_cast<GameObject*>(physicsObjects[1]), kPhysicsFirstLocalID + 1);
        file.Add(*static_cast<Transform*>(physicsObjects[2]), kPhysicsFirstLocalID + 2);
        file.Add(*static_cast<SphereCollider*>(physicsObjects[3]), kPhysicsFirstLocalID + 3);
        file.Add(*static_cast<Rigidbody*>(physicsObjects[4]), kPhysicsFirstLocalID + 4);
    }
    for (size_t i = 0; i < speedTree.size(); ++i)
        speedTree[i].add(file, speedTree[i].object, kSpeedTreeFirstLocalID + int64_t(i));
    if (windProbe != nullptr)
    {
        // Each object streams as its own class.
        int64_t next = 22;  // after the terrain game's own objects
        // Here the class is found at run time, because the list repeats a pattern and ends with
        // the probe's two objects. Whatever is neither a GameObject nor a Transform is taken to be
        // a WindZone, so another class in windObjects needs a branch of its own before the last
        // one.
        for (Object* object : windObjects)
        {
            if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                file.Add(*gameObject, next++);
            else if (Transform* transform = dynamic_cast<Transform*>(object))
                file.Add(*transform, next++);
            else
                file.Add(*static_cast<WindZone*>(object), next++);
        }
        // The script's type is registered in the file before the component that is an instance of
        // it is added.
        if (!file.AddScriptType(gWindScript->GetInstanceID(), "DemoWindProbe"))
            return false;
        file.AddScriptComponent(*windProbe, next, 1);
    }
    if (gNavigationGame && gNavigationScript != nullptr)
    {
        // The navigation mesh is made from the terrain data's instance id, so it refers to the
        // data streamed above, here with the terrain at the origin.
        NavMeshData* mesh = demonavigation::NewTerrainFieldNavMeshData(data->GetInstanceID(), Vector3f(0, 0, 0), kNavQuad[0], kNavQuad[1],
                                                                      kNavQuad[2], kNavQuad[3], kNavQuadHeight);
        demonavigation::AddNavMeshSettings(file, *mesh, kNavigationFirstLocalID);
        Node walker = MakeNode("TerrainWalker", Vector3f(kNavStart[0], kNavStart[1], kNavStart[2]));
        NavMeshAgent* agent = NewObject<NavMeshAgent>();
        GameObject::AddComponentInternal(*walker.gameObject, agent);
        MonoBehaviour* walkerScript = demokit::AddBehaviour(*walker.gameObject, *gNavigationScript);
        file.DeclareExternalObject(gNavigationScript->GetInstanceID(), managerAssets, kNavigationScriptLocalID);
        // The settings and the mesh have the first two ids, 120 and 121, so the walker's four
        // objects take 122 to 125. They can be declared this late because nothing streamed earlier
        // refers to them.
        int64_t next = kNavigationFirstLocalID + 2;
        // The list's type is written out because the four pointers have different classes, from
        // which no common element type could be deduced.
        for (Object* object : std::initializer_list<Object*>{walker.gameObject, walker.transform, agent, walkerScript})
            file.DeclareLocalObject(object->GetInstanceID(), next++);
        // The ids follow the order of the declaring loop: game object, transform, agent, script.
        file.Add(*walker.gameObject, kNavigationFirstLocalID + 2);
        file.Add(*walker.transform, kNavigationFirstLocalID + 3);
        file.Add(*agent, kNavigationFirstLocalID + 4);
        if (!demokit::AddScriptBehaviour(file, *walkerScript, kNavigationFirstLocalID + 5, *gNavigationScript, "DemoTerrainNavigation"))
            return false;
    }
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoterrain
