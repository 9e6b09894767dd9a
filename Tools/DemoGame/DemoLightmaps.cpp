/*
 * Builds the lightmap test game's own parts: a lightmapped variant for the lit shader, one script
 * asset, the scene list and two level files. The flag set by SetLightmapGame decides whether the
 * shader text is changed, so it has to be set before the managers' assets are written. AddScript
 * then creates the script that AddManagers and the first level both refer to through gScript,
 * which fixes the call order: AddScript, then AddManagers or WriteLightmapLevels. Each level is
 * built as objects in memory by WriteLevel, given local ids by position, and streamed in that same
 * order.
 */
#include "DemoLightmaps.h"
#include "DemoVertexLights.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"
#include "DemoGLSLStages.h"
#include "DemoLightmapSettings.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace demolightmaps
{
namespace
{
// Read through IsLightmapGame by the managers' part table and directly by WithLightmapVariant. A
// change between the two would leave a script without its shader variant, or the reverse.
bool gLightmapGame = false;

// The forward base pass of a lightmapped renderer: the albedo times the light decoded from the RGBM
// lightmap ("qorva_Lightmap_HDR".x times alpha to the power "qorva_Lightmap_HDR".y times rgb),
// sampled at the second UV set through "qorva_LightmapST", fogged as the other variants are.
constexpr auto kLightmapSubProgram = demoglsl::Join(R"(      SubProgram "glcore " {
        Keywords { "LIGHTMAP_ON" }
        "#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
uniform vec4 qorva_LightmapST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD1;
out vec2 uv;
out vec2 lightmapUV;
out float fogDepth;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    lightmapUV = in_TEXCOORD1 * qorva_LightmapST.xy + qorva_LightmapST.zw;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    fogDepth = gl_Position.w;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D qorva_Lightmap;
uniform vec4 qorva_Lightmap_HDR;
uniform vec4 _Color;
uniform vec4 qorva_FogParams;
uniform vec4 qorva_FogColor;
in vec2 uv;
in vec2 lightmapUV;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec4 encoded = texture(qorva_Lightmap, lightmapUV);
    vec3 baked = qorva_Lightmap_HDR.x * pow(encoded.a, qorva_Lightmap_HDR.y) * encoded.rgb;
)", demoglsl::kFogOfDepth, R"(    fragColor = vec4(mix(qorva_FogColor.rgb, albedo.rgb * baked, fog), albedo.a);
}
#endif
"
      }
)");

// The file and local id under which the script asset is stored. AddScript, AddManagers and
// WriteLevel use the same pair, so that references from other files reach the same object.
const char* const kScriptManagerAssets = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 940;
// Null until AddScript runs; AddManagers and the first level dereference it without a check.
MonoScript* gScript = nullptr;

using demokit::MakeObject;

// The plane facing the camera (normal -z), its first UV set for the albedo and its second, the
// lightmap's, over the whole unit square.
Mesh* MakePlane(float centreX)
{
    // With the view 3 units high over 240 pixels, a unit is 80 pixels. The first scene's plane is
    // centred at -1, so it spans x from -1.75 to -0.25, which is pixel columns 20 to 140 of the
    // 320.
    return demokit::NewQuadMesh("LightmappedPlane", centreX - kPlaneHalfWidth, -kPlaneHalfHeight, centreX + kPlaneHalfWidth, kPlaneHalfHeight,
                                0.0f, 2);
}

// The scene's RGBM lightmap: no mips, bilinear, clamped.
Texture2D* MakeLightmap(int pattern)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName(pattern == 0 ? "Lightmap-0_comp_light" : "Lightmap-1_comp_light");
    if (!texture->InitTexture(kLightmapSize, kLightmapSize, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    uint8_t* pixels = texture->GetImageData();
    // Rows are packed without padding, four bytes a texel, bottom row first. Texel (3, 2) starts
    // at byte (2 * 16 + 3) * 4 = 140, and pattern 0 puts 64, 56, 100, 44 there. Both patterns stay
    // within a byte for coordinates 0 to 15; a larger kLightmapSize could make them wrap.
    for (int y = 0; y < kLightmapSize; ++y)
        for (int x = 0; x < kLightmapSize; ++x)
            LightmapTexel(pattern, x, y, pixels + (size_t(y) * kLightmapSize + x) * 4);
    texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(2));
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

// A 4 x 4 white albedo texture.
Texture2D* MakeWhite()
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName("LightmappedPlaneAlbedo");
    if (!texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    // Every byte 255 is opaque white, so sampling it leaves the material's _Color as the whole
    // albedo.
    std::memset(texture->GetImageData(), 255, size_t(texture->GetRawImageDataSize()));
    return texture;
}

// The six-sided skybox: pass i draws face i of the skybox cube in the colour kSixSidedSkyColors[i].
std::string SixSidedSkyText()
{
    std::string text = "Shader \"Skybox/DemoSixSided\" {\nSubShader {\n"
                       "  Tags { \"Queue\" = \"Background\" \"RenderType\" = \"Background\" \"PreviewType\" = \"Skybox\" }\n";
    // Iterates over the rows of the array, so c points at three floats and the pass order is the
    // array's order.
    for (const float* c : kSixSidedSkyColors)
    {
        char colour[96];
        // A colour of this range prints as 39 characters, such as "vec4(0.800000, 0.200000,
        // 0.200000, 1.0)", well inside the buffer.
        std::snprintf(colour, sizeof(colour), "vec4(%.6f, %.6f, %.6f, 1.0)", c[0], c[1], c[2]);
        // Both stages sit in one program text, separated by the VERTEX and FRAGMENT blocks, which
        // is why the "fp" program below is left empty.
        text += "  Pass {\n    ZWrite Off Cull Off\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n        \"#version 330\n"
                "#ifdef VERTEX\nuniform mat4 qorva_MatrixVP;\nuniform mat4 qorva_ObjectToWorld;\nin vec4 in_POSITION0;\n"
                "void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }\n#endif\n"
                "#ifdef FRAGMENT\nout vec4 fragColor;\nvoid main() { fragColor = " +
                std::string(colour) +
                "; }\n#endif\n\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
    }
    return text + "}\nFallback Off\n}\n";
}

// The first scene's script fields: the six-sided skybox material it switches to.
struct SceneScriptFields
{
    // The same class name as the one given to AddManagerScript and AddScriptType; the three have
    // to change together.
    static const char* GetTypeString() { return "DemoLightmapScenes"; }
    PPtr<Material> sixSidedSky;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sixSidedSky, "sixSidedSky");
    }
};

// What both levels need to refer to the shaders in the managers' assets: each shader object, for
// its instance id, and the file and local id it is stored under. It holds references only, so the
// shaders must outlive it.
struct Shaders
{
    Shader& standard;
    int64_t standardLocalID;
    Shader& skybox;
    int64_t skyboxLocalID;
    const char* managerAssets;
};

// Writes one level file. `scene` indexes kSceneLightmaps, so it must be 0 or 1, and scene 0 also
// gets the driver object and the six-sided sky. Returns false when a texture can't be initialised,
// the script type can't be added or the file can't be written.
bool WriteLevel(const std::string& path, int scene, const Shaders& shaders)
{
    Shader& standardShader = shaders.standard;
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, kCameraZ));
    Camera* camera = demokit::AddOrthographicCamera(*view, ColorRGBAf(0, 0, 0, 1), kOrthographicSize);

    const SceneLightmap& lightmapped = kSceneLightmaps[scene];
    Mesh* mesh = MakePlane(lightmapped.planeX);
    Texture2D* lightmap = MakeLightmap(lightmapped.pattern);
    if (lightmap == nullptr)
        return false;
    Material* material = NewObject<Material>();
    material->SetName("LightmappedPlaneMaterial");
    material->SetShader(&standardShader);
    // The tool builds no shaders: the values are given as the material stores them. The albedo
    // texture is white (the shader's "white" default is not resolved by name in this player).
    Texture2D* white = MakeWhite();
    if (white == nullptr)
        return false;
    QorvaTexEnv albedo;
    albedo.m_Texture = PPtr<Texture>(white);
    material->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = albedo;
    material->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(kAlbedo[0], kAlbedo[1], kAlbedo[2], 1.0f);

    Transform* planeTransform = nullptr;
    GameObject* plane = MakeObject("Lightmapped Plane", planeTransform);
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*plane, filter);
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*plane, renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    // Index 0 picks the first entry of this level's LightmapSettings, the only one set below.
    renderer->SetLightmapIndexInt(0, kStaticLightmap);
    const float* st = lightmapped.tilingOffset;
    // The first two values scale the second UV set and the last two shift it. In the first scene
    // 0..1 becomes 0.25..0.75 on both axes, texels 4 to 12 of 16; in the second, u covers
    // 0.125..0.875 and v 0.375..0.875.
    renderer->SetLightmapST(Vector4f(st[0], st[1], st[2], st[3]), kStaticLightmap);

    Material* sky = NewObject<Material>();
    sky->SetName("LightmapSceneSky");
    sky->SetShader(&shaders.skybox);
    QorvaPropertySheet& skyValues = sky->GetSavedProperties();
    skyValues.m_Colors[Tinctor::FastPropertyName("_SkyColor")] = ColorRGBAf(kSkyColor[0], kSkyColor[1], kSkyColor[2], 1.0f);
    skyValues.m_Colors[Tinctor::FastPropertyName("_HorizonColor")] = ColorRGBAf(kHorizonColor[0], kHorizonColor[1], kHorizonColor[2], 1.0f);
    skyValues.m_Colors[Tinctor::FastPropertyName("_GroundColor")] = ColorRGBAf(kGroundColor[0], kGroundColor[1], kGroundColor[2], 1.0f);
    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    renderSettings->SetSkyboxMaterial(sky);
    // Ambient light is taken from the gradient sky. The lightmapped variant's output is albedo
    // times baked light, then fog, so the ambient does not enter the plane's colour there.
    renderSettings->SetAmbientMode(RenderSettings::kAmbientSkybox);
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();
    LightmapData entry;
    entry.m_Lightmap = PPtr<Texture2D>(lightmap);
    lightmapSettings->SetLightmaps(&entry, 1);
    lightmapSettings->SetLightmapsMode(0);

    // The position in this list is the local id, counted from 1: the lightmap is ninth and is
    // added below as 9. A new object has to go into the list and the Add calls at the same place,
    // or references will name the wrong object.
    std::vector<Object*> objects = {view, viewTransform, camera, plane, planeTransform, filter, renderer, mesh, lightmap, material,
                                    renderSettings, lightmapSettings, white, sky};
    // The first scene's driver, on an object of its own.
    GameObject* driver = nullptr;
    // These stay null in the second scene, so each later use is under a scene == 0 test.
    Transform* driverTransform = nullptr;
    MonoBehaviour* behaviour = nullptr;
    Shader* sixSidedShader = nullptr;
    Material* sixSidedSky = nullptr;
    if (scene == 0)
    {
        driver = MakeObject("Lightmap Scenes", driverTransform);
        behaviour = demokit::AddBehaviour(*driver, *gScript);
        sixSidedShader = NewObject<Shader>();
        sixSidedShader->SetName("DemoSixSided");
        sixSidedShader->SetScriptDirect(SixSidedSkyText().c_str());
        sixSidedSky = NewObject<Material>();
        sixSidedSky->SetName("LightmapSceneSixSidedSky");
        sixSidedSky->SetShader(sixSidedShader);
        // The behaviour before the material it holds: its field names an object later in the file.
        objects.insert(objects.end(), {driver, driverTransform, behaviour, sixSidedShader, sixSidedSky});
    }

    DemoFileWriter file;
    // The two shaders are stored in the managers' assets, not in the level, so the materials'
    // references to them are declared as a file and local id before anything is streamed.
    file.DeclareExternalObject(standardShader.GetInstanceID(), shaders.managerAssets, shaders.standardLocalID);
    file.DeclareExternalObject(shaders.skybox.GetInstanceID(), shaders.managerAssets, shaders.skyboxLocalID);
    if (scene == 0)
        file.DeclareExternalObject(gScript->GetInstanceID(), kScriptManagerAssets, kScriptLocalID);
    demokit::DeclareObjects(file, objects, 1);
    if (scene == 0 && !file.AddScriptType(gScript->GetInstanceID(), "DemoLightmapScenes"))
        return false;
    // Each object streamed as its own class, in the order of its local id.
    file.Add(*view, 1);
    file.Add(*viewTransform, 2);
    file.Add(*camera, 3);
    file.Add(*plane, 4);
    file.Add(*planeTransform, 5);
    file.Add(*filter, 6);
    file.Add(*renderer, 7);
    file.Add(*mesh, 8);
    file.Add(*lightmap, 9);
    file.Add(*material, 10);
    file.Add(*renderSettings, 11);
    file.Add(*lightmapSettings, 12);
    file.Add(*white, 13);
    file.Add(*sky, 14);
    // Ids 15 to 19 follow the order of the insert above. The six-sided shader is stored in the
    // level itself and so needs no external declaration.
    if (scene == 0)
    {
        file.Add(*driver, 15);
        file.Add(*driverTransform, 16);
        SceneScriptFields fields;
        fields.sixSidedSky = PPtr<Material>(sixSidedSky);
        file.AddScriptComponent(*behaviour, 17, 0, &fields);
        file.Add(*sixSidedShader, 18);
        file.Add(*sixSidedSky, 19);
    }
    return file.WriteFile(path);
}
}  // namespace

void SetLightmapGame(bool lightmaps) { gLightmapGame = lightmaps; }
// Its address stands in the managers' table of game parts, which expects a function taking nothing
// and returning bool.
bool IsLightmapGame() { return gLightmapGame; }

// Takes the text that already carries the vertex-light variants, and its result goes on to the
// legacy GL step, so the output must be a complete shader text in either case.
bool WithLightmapVariant(const std::string& standardText, std::string& withVariant)
{
    if (!gLightmapGame)
    {
        // Outside the lightmap game the text still has to be copied, since the caller goes on with
        // withVariant alone.
        withVariant = standardText;
        return true;
    }
    if (demovertexlights::SpliceIntoFirstVertexProgram(standardText, std::string(kLightmapSubProgram), withVariant))
        return true;
    std::fprintf(stderr, "DemoGame: the lit shader's text has no end of its first vertex program to add the lightmapped variant at\n");
    return false;
}

// Run while the managers' assets are being written; it fills gScript for the later steps.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoLightmapScenes", kScriptLocalID, preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kScriptManagerAssets, kScriptLocalID);
    // Replaces the demo's single-scene list rather than adding to it. The order matches the level
    // files: the first is level0, the second level1.
    build.scenes = {"Assets/Scenes/LightmapsFirst.scene", "Assets/Scenes/LightmapsSecond.scene"};
}

bool WriteLightmapLevels(const std::string& folder, Shader& standardShader, int64_t standardLocalID, Shader& skyboxShader,
                         int64_t skyboxLocalID, const char* managerAssets)
{
    // Filled by position, so the values must follow the member order of Shaders.
    const Shaders shaders = {standardShader, standardLocalID, skyboxShader, skyboxLocalID, managerAssets};
    // The second level is not attempted when the first fails; a level0 already written stays on
    // disk if level1 fails.
    return WriteLevel(folder + "/level0", 0, shaders) && WriteLevel(folder + "/level1", 1, shaders);
}
}  // namespace demolightmaps
