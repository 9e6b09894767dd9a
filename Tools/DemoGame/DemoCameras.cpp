/*
 * Builds the camera test game: its script and shader assets and the one scene that uses them.
 * AddScripts runs first, because it fills the gScripts and gShaders arrays that AddManagers and
 * WriteCameraLevel then dereference without a null check. Shader text is assembled here from the
 * GLSL of the settings header. The scene is put together in memory, its objects collected in a
 * list, and then serialized into "level0" with scripts and shaders referenced as external objects
 * of the managers' assets file. Positions, colours and sizes come from the settings header, so
 * that the plain GL program draws the same frames.
 */
#include "DemoCameras.h"
#include "DemoKit.h"

#include "DemoCameraSettings.h"
#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/GUILayer.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/BillboardAsset.h"
#include "Renderers/BillboardRenderer.h"
#include "Renderers/LineRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <string>

namespace democameras
{
namespace
{
bool gCameraGame = false;
bool gLinearGame = false;
const char* const kScriptManagerAssets = "globalgamemanagers.assets";
// Scripts take the local ids 1400 and 1401, shaders 1410 to 1415. The level file refers to them by
// these numbers, so the two ranges must not meet when either array grows.
const int64_t kFirstScriptLocalID = 1400;
const int kScriptCount = 2;
const char* const kScriptNames[kScriptCount] = {"DemoCameraDriver", "DemoCameraEvents"};
MonoScript* gScripts[kScriptCount] = {};
// Colour, thermal replacement, screen, billboard, spot-lit and line shaders, in the managers' assets
// (the driver's field names the replacement).
const int kShaderCount = 6;
const int64_t kFirstShaderLocalID = 1410;
// The index is the contract: AddScripts fills the slots in the order colour, thermal, screen,
// billboard, spot-lit, line, and WriteCameraLevel picks shaders by literal index.
Shader* gShaders[kShaderCount] = {};

// One GLSL text holds both stages, parted by VERTEX and FRAGMENT. An empty keyword string means
// the variant without a keyword; null is not allowed, since the first character is read.
std::string SubProgram(const char* keywords, const char* glsl)
{
    // The define goes after "#version 330", which GLSL wants ahead of everything but comments and
    // white space. For "SPOT" the result has Keywords { "SPOT" } outside the quoted text and
    // "#define SPOT" as its second line. The GLSL is pasted in unescaped, so it must not contain a
    // double quote.
    return std::string("      SubProgram \"glcore \" {\n") + (keywords[0] != 0 ? std::string("        Keywords { \"") + keywords + "\" }\n" : "") +
           "        \"#version 330\n" + (keywords[0] != 0 ? std::string("#define ") + keywords + "\n" : "") + glsl + "\"\n      }\n";
}

// A shader of one pass; with a keyword the vertex program has a second variant that defines it.
std::string ShaderText(const char* name, const char* properties, const char* tags, const char* glsl, const char* keyword = "")
{
    std::string vertex = SubProgram("", glsl);
    // The fragment entries have no body, because the vertex entry's text already carries the
    // fragment stage. There is still one entry per keyword set, so both programs list the same
    // variants.
    std::string fragment = "      SubProgram \"glcore \" { }\n";
    if (keyword[0] != 0)
    {
        vertex += SubProgram(keyword, glsl);
        fragment += std::string("      SubProgram \"glcore \" { Keywords { \"") + keyword + "\" } }\n";
    }
    return std::string("Shader \"") + name + "\" {\nProperties { " + properties + " }\nSubShader {\n  Tags { " + tags +
           " }\n  Pass {\n    Cull Off\n    Program \"vp\" {\n" + vertex + "    }\n    Program \"fp\" {\n" + fragment + "    }\n  }\n}\nFallback Off\n}\n";
}

// The spot-lit shader: a forward base pass, the additive pass of one light each (variants for
// point and spot lights; it takes shadowed lights, so the spot light's shadow map and its command
// buffers run) and the shadow caster pass.
std::string SpotLitShaderText()
{
    // Builds one pass with a variant per keyword. The default list holds a single empty string,
    // which gives one plain variant; an empty list would give a pass without programs.
    const auto pass = [](const char* state, const char* glsl, std::initializer_list<const char*> keywords = {""}) {
        std::string vertex, fragment;
        for (const char* keyword : keywords)
        {
            vertex += SubProgram(keyword, glsl);
            fragment += keyword[0] != 0 ? std::string("      SubProgram \"glcore \" { Keywords { \"") + keyword + "\" } }\n"
                                        : std::string("      SubProgram \"glcore \" { }\n");
        }
        return std::string("  Pass {\n") + state + "    Program \"vp\" {\n" + vertex + "    }\n    Program \"fp\" {\n" + fragment + "    }\n  }\n";
    };
    // The additive pass has no variant without a keyword: its GLSL tests POINT and treats all else
    // as a spot light. "Blend One One" adds each light to what the base pass drew, and "ZWrite
    // Off" leaves the base pass's depth as it is.
    return std::string("Shader \"Demo/CameraSpotLit\" {\nProperties { _Color (\"Color\", Color) = (1,1,1,1) }\nSubShader {\n") +
           "  Tags { \"Queue\" = \"Geometry\" }\n" +
           pass("    Name \"FORWARD\"\n    Tags { \"LightMode\" = \"ForwardBase\" }\n", kCameraSpotBaseGLSL) +
           pass("    Name \"FORWARD_DELTA\"\n    Tags { \"LightMode\" = \"ForwardAdd\" \"ShadowSupport\" = \"True\" }\n    Blend One One\n    ZWrite Off\n", kCameraSpotAddGLSL,
                {"POINT", "SPOT"}) +
           pass("    Name \"ShadowCaster\"\n    Tags { \"LightMode\" = \"ShadowCaster\" }\n", demoglsl::kDepthOnlyGLSL) + "}\nFallback Off\n}\n";
}

using demokit::MakeObject;

// The quad's normals face the camera (-z).
Mesh* MakeQuad(const CameraQuad& quad)
{
    return demokit::NewQuadMesh("CameraGameQuad", quad.rect[0], quad.rect[1], quad.rect[2], quad.rect[3], quad.z, 1);
}

// The colour goes straight into the saved properties, whether or not the shader declares "_Color".
// The screen, billboard and line shaders do not, and their callers pass white.
Material* MakeMaterial(const char* name, Shader& shader, const float color[4])
{
    Material* material = NewObject<Material>();
    material->SetName(name);
    material->SetShader(&shader);
    material->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(color[0], color[1], color[2], color[3]);
    return material;
}

// The driver's fields: the thermal camera's replacement shader.
struct DriverFields
{
    // The type string and the name given to Transfer stand for the script class and its field, so
    // they have to change together with the script.
    static const char* GetTypeString() { return "DemoCameraDriver"; }
    PPtr<Shader> replacement;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(replacement, "replacement");
    }
};

// Sets what both cameras share; the caller sets the background colour and position. A half height
// of 1.5 shows 3 units, so 240 pixels give 80 a unit and 320 pixels show x from -2 to 2. The 160 x
// 120 thermal texture has the same shape at 40 pixels a unit. The camera with the lower depth
// renders first.
Camera* MakeCamera(GameObject& go, float depth)
{
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(kOrthographicSize);
    camera->SetNear(kNear);
    camera->SetFar(kFar);
    camera->SetDepth(depth);
    GameObject::AddComponentInternal(go, camera);
    return camera;
}
}  // namespace

void SetCameraGame(bool on) { gCameraGame = on; }
bool IsCameraGame() { return gCameraGame; }
void SetLinearCameraGame(bool on) { gLinearGame = on; }
// The linear flag counts only together with the camera game; set alone it has no effect.
bool IsLinearCameraGame() { return gCameraGame && gLinearGame; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    for (int i = 0; i < kScriptCount; ++i)
        gScripts[i] = demokit::AddManagerScript(kScriptNames[i], kFirstScriptLocalID + i, preload, managerAssets);
    const char* const colorProperty = "_Color (\"Color\", Color) = (1,1,1,1)";
    // The "RenderType" values decide what the thermal camera sees. Its replacement shader has one
    // sub-shader, tagged "Opaque", so the colour shader matches, while the billboard's
    // "TreeBillboard" and the shaders without the tag do not.
    const std::string texts[kShaderCount] = {
        ShaderText("Demo/CameraColor", colorProperty, "\"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\"", demoglsl::kFlatColorGLSL),
        ShaderText("Demo/CameraThermal", colorProperty, "\"RenderType\" = \"Opaque\"", kCameraThermalGLSL),
        ShaderText("Demo/CameraScreen", "_MainTex (\"Picture\", 2D) = \"white\" {}", "\"Queue\" = \"Geometry\"", kCameraScreenGLSL),
        ShaderText("Demo/CameraBillboard", "", "\"Queue\" = \"Geometry\" \"RenderType\" = \"TreeBillboard\"", kCameraBillboardGLSL,
                   "BILLBOARD_FACE_CAMERA_POS"),
        SpotLitShaderText(), ShaderText("Demo/CameraLine", "", "\"Queue\" = \"Geometry\"", demoglsl::kVertexColorGLSL)};
    const char* const names[kShaderCount] = {"DemoCameraColor", "DemoCameraThermal", "DemoCameraScreen", "DemoCameraBillboard", "DemoCameraSpotLit",
                                             "DemoCameraLine"};
    for (int i = 0; i < kShaderCount; ++i)
        gShaders[i] = demokit::AddManagerShader(names[i], texts[i].c_str(), kFirstShaderLocalID + i, preload, managerAssets);
}

// Needs the scripts made by AddScripts. The ids are counted from the same first id as there, so
// both loops must keep the same order.
void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (int i = 0; i < kScriptCount; ++i)
        demokit::ListRuntimeScript(mono, managers, *gScripts[i], kScriptManagerAssets, kFirstScriptLocalID + i);
}

// Returns false if the GUI texture, the billboard geometry or the script types cannot be set up;
// those exits come before the level file is written.
bool WriteCameraLevel(const std::string& folder)
{
    demokit::LevelObjects objects;

    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, kCameraZ));
    Camera* camera = MakeCamera(*view, 0.0f);
    camera->SetBackgroundColor(ColorRGBAf(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f));
    // Kept in the order they are added, since the write callback at the end finds a behaviour by
    // its index.
    MonoBehaviour* behaviours[kScriptCount];
    objects.Add(view, viewTransform, camera);
    for (int i = 0; i < kScriptCount; ++i)
    {
        behaviours[i] = demokit::AddBehaviour(*view, *gScripts[i]);
        objects.AddBehaviour(behaviours[i]);
    }

    Transform* thermalTransform = nullptr;
    GameObject* thermalObject = MakeObject("Thermal Camera", thermalTransform);
    thermalTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, kCameraZ));
    Camera* thermal = MakeCamera(*thermalObject, -1.0f);
    thermal->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    objects.Add(thermalObject, thermalTransform, thermal);
    if (IsLinearCameraGame())
    {
        // The thermal camera's GUI layer draws the GUI texture into its render texture.
        thermal->SetBackgroundColor(ColorRGBAf(kLinearThermalClear[0], kLinearThermalClear[1], kLinearThermalClear[2], 1.0f));
        GUILayer* guiLayer = NewObject<GUILayer>();
        guiLayer->Reset();
        GameObject::AddComponentInternal(*thermalObject, guiLayer);
        objects.Add(guiLayer);
        Texture2D* texel = NewObject<Texture2D>();
        texel->Reset();
        texel->SetName("CameraGameGUITexel");
        if (!texel->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0))
            return false;
        // Turns the bytes into the 0 to 1 range without decoding them: 128 becomes about 0.502,
        // which sampling as sRGB later decodes to about 0.216. All 16 pixels are equal, so
        // filtering cannot change the value.
        const ColorRGBAf color(kLinearGUITexel[0] / 255.0f, kLinearGUITexel[1] / 255.0f, kLinearGUITexel[2] / 255.0f, kLinearGUITexel[3] / 255.0f);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texel->SetPixel(0, x, y, color);
        texel->SetStoredColorSpaceNoDirtyNoApply(1);  // sRGB: sampled decoded in the linear colour space
        Transform* guiTransform = nullptr;
        GameObject* guiObject = MakeObject("Linear GUI Texture", guiTransform);
        // With no scale in x and y the texture's size comes from the pixel inset alone. The inset
        // covers x 20 to 60 and y 30 to 60 of the render texture, which puts the probe at (40, 45)
        // in its middle.
        guiTransform->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
        GUITexture* gui = NewObject<GUITexture>();
        gui->Reset();
        GameObject::AddComponentInternal(*guiObject, gui);
        gui->SetTexture(texel);
        gui->SetPixelInset(Rectf(float(kLinearGUIInset[0]), float(kLinearGUIInset[1]), float(kLinearGUIInset[2]), float(kLinearGUIInset[3])));
        objects.Add(guiObject, guiTransform, gui, texel);
    }

    // The four arrays run in parallel, one index per quad. The two opaque quads share a shader but
    // get separate materials, because the colour is stored in the material.
    const CameraQuad* quads[4] = {&kOpaqueQuads[0], &kOpaqueQuads[1], &kScreenQuad, &kSpotLitQuad};
    const char* const quadNames[4] = {"Opaque Quad", "Opaque Quad", "Screen Quad", "Spot-Lit Quad"};
    const char* const materialNames[4] = {"CameraGameOpaque", "CameraGameOpaque", "CameraGameScreen", "CameraGameSpotLit"};
    Shader* const quadShaders[4] = {gShaders[0], gShaders[0], gShaders[2], gShaders[4]};
    for (int i = 0; i < 4; ++i)
    {
        Transform* transform = nullptr;
        GameObject* go = MakeObject(quadNames[i], transform);
        Mesh* mesh = MakeQuad(*quads[i]);
        objects.AddMeshObject(go, transform, mesh, MakeMaterial(materialNames[i], *quadShaders[i], quads[i]->color));
    }

    // The spot light, drawn per pixel (the quality level has no pixel lights of its own), with hard
    // shadows, so that its command buffers run.
    Transform* spotTransform = nullptr;
    GameObject* spotObject = MakeObject("Spot Light", spotTransform);
    // No rotation is set, so the light keeps shining along +z. The quad at z 1.0 is 0.8 away,
    // where the 30 degree half angle gives a lit circle of radius about 0.46.
    spotTransform->SetLocalPosition(Vector3f(kSpotPosition[0], kSpotPosition[1], kSpotPosition[2]));
    Light* spot = NewObject<Light>();
    spot->Reset();
    GameObject::AddComponentInternal(*spotObject, spot);
    spot->SetType(kLightSpot);
    spot->SetRange(kSpotRange);
    spot->SetSpotAngle(kSpotAngle);
    spot->SetColor(ColorRGBAf(kSpotColor[0], kSpotColor[1], kSpotColor[2], 1.0f));
    spot->SetIntensity(kSpotIntensity);
    spot->SetRenderMode(kLightRenderModeForcePixel);
    spot->SetShadowType(kShadowsHard);
    objects.Add(spotObject, spotTransform, spot);
    // The point light just in front of the spot-lit quad, drawn per pixel.
    Transform* pointTransform = nullptr;
    GameObject* pointObject = MakeObject("Point Light", pointTransform);
    // At z 0.9 the light is 0.1 in front of the quad, well within its range of 0.8.
    pointTransform->SetLocalPosition(Vector3f(kPointPosition[0], kPointPosition[1], kPointPosition[2]));
    Light* point = NewObject<Light>();
    point->Reset();
    GameObject::AddComponentInternal(*pointObject, point);
    point->SetType(kLightPoint);
    point->SetRange(kPointRange);
    point->SetColor(ColorRGBAf(kPointColor[0], kPointColor[1], kPointColor[2], 1.0f));
    point->SetIntensity(kPointIntensity);
    point->SetRenderMode(kLightRenderModeForcePixel);
    objects.Add(pointObject, pointTransform, point);

    // The scene's render settings (defaults): loading them sets the neutral light textures.
    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    objects.Add(renderSettings);

    // The line, in world space.
    Transform* lineTransform = nullptr;
    GameObject* lineObject = MakeObject("Line", lineTransform);
    LineRenderer* line = NewObject<LineRenderer>();
    line->Reset();
    GameObject::AddComponentInternal(*lineObject, line);
    const Vector3f linePoints[2] = {Vector3f(kLinePoints[0][0], kLinePoints[0][1], kLinePoints[0][2]),
                                    Vector3f(kLinePoints[1][0], kLinePoints[1][1], kLinePoints[1][2])};
    // The points lie at y -1.46. At the start the width of 0.08 reaches from -1.5, the lower edge
    // of the view, to -1.42, about 6.4 pixels.
    line->SetPositions(linePoints, 2);
    line->SetWidth(kLineWidths[0], kLineWidths[1]);
    line->SetColors(ColorRGBAf(kLineColors[0][0], kLineColors[0][1], kLineColors[0][2], 1.0f),
                    ColorRGBAf(kLineColors[1][0], kLineColors[1][1], kLineColors[1][2], 1.0f));
    const float white4[4] = {1, 1, 1, 1};
    Material* lineMaterial = MakeMaterial("CameraGameLine", *gShaders[5], white4);
    // The material slot has to exist before index 0 is assigned.
    line->SetMaterialCount(1);
    line->SetMaterial(PPtr<Material>(lineMaterial), 0);
    objects.Add(lineObject, lineTransform, line, lineMaterial);

    // The billboard: one quad polygon.
    Transform* billboardTransform = nullptr;
    GameObject* billboardObject = MakeObject("Billboard", billboardTransform);
    billboardTransform->SetLocalPosition(Vector3f(kBillboardPosition[0], kBillboardPosition[1], kBillboardPosition[2]));
    const float white[4] = {1, 1, 1, 1};
    Material* billboardMaterial = MakeMaterial("CameraGameBillboard", *gShaders[3], white);
    BillboardAsset* asset = NewObject<BillboardAsset>();
    asset->Reset();
    asset->SetName("CameraGameBillboard");
    asset->SetWidth(kBillboardWidth);
    asset->SetHeight(kBillboardHeight);
    asset->SetBottom(kBillboardBottom);
    // Corners are in the unit square and the shader scales them by the asset's size. With width
    // 1.2, height 0.9 and bottom 0, corner (0, 0) lands 0.6 to one side of the pivot at its
    // height, and (1, 1) 0.6 to the other side and 0.9 up. The two triangles share the diagonal
    // from corner 0 to corner 2.
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const Vector4f image(0, 0, 1, 1);
    if (!asset->SetGeometry(corners, 4, indices, 6, &image, 1))
        return false;
    asset->SetMaterial(PPtr<Material>(billboardMaterial));
    BillboardRenderer* billboard = NewObject<BillboardRenderer>();
    GameObject::AddComponentInternal(*billboardObject, billboard);
    billboard->SetBillboard(PPtr<BillboardAsset>(asset));
    objects.Add(billboardObject, billboardTransform, billboard, asset, billboardMaterial);

    DemoFileWriter file;
    // Scripts and shaders live in the managers' assets file. They are declared before the objects
    // are written, so that references to them can be stored as external ids counted from the first
    // id in array order.
    demokit::DeclareExternalObjects(file, gScripts, kScriptCount, kScriptManagerAssets, kFirstScriptLocalID);
    demokit::DeclareExternalObjects(file, gShaders, kShaderCount, kScriptManagerAssets, kFirstShaderLocalID);
    int16_t scriptTypes[kScriptCount];
    if (!demokit::AddScriptTypes(file, gScripts, kScriptNames, kScriptCount, scriptTypes))
        return false;
    // Behaviour 0 is the driver, the one script with a serialized field: the thermal shader in
    // slot 1. The events script is written without fields.
    objects.Write(file, [&](int behaviour, int64_t id) {
        if (behaviour == 0)
        {
            DriverFields fields;
            fields.replacement = PPtr<Shader>(gShaders[1]);
            file.AddScriptComponent(*behaviours[0], id, scriptTypes[0], &fields);
        }
        else
            file.AddScriptComponent(*behaviours[behaviour], id, scriptTypes[behaviour]);
        return true;
    });
    return file.WriteFile(folder + "/level0");
}
}  // namespace democameras
