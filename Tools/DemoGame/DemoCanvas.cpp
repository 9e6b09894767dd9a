/*
 * Supplies the two UI shaders and the script registration of the canvas game, and writes its
 * scene. AddFillerScript creates the script asset and keeps it in gFillerScript;
 * AddFillerRuntimeScript and WriteCanvasLevel0 dereference that pointer, so they have to run after
 * it. The scene is built as live objects first, then given fixed local ids and serialized into
 * "level0" under the given folder. The canvas renderers are written without any mesh or texture
 * set here; the filler script on the overlay canvas provides the pictures at run time.
 */
#include "DemoCanvas.h"
#include "DemoGLSLStages.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/RectTransform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Tinctor/Shader.h"
#include "UI/Canvas.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasRenderer.h"

#include <vector>

namespace democanvas
{
namespace
{
bool gCanvasGame = false;
// Null until AddFillerScript has run; the functions that use it don't check.
MonoScript* gFillerScript = nullptr;
Shader* gUIShader = nullptr;
// File name and local id together address the filler script. The same pair is used to create the
// asset, to list it and to refer to it from the scene, so the three stay in agreement.
const char* const kFillerManagerAssets = "globalgamemanagers.assets";
const int64_t kFillerScriptLocalID = 950;

// "UI/Default": the main texture plus "_TextureSampleAdd" times the vertex colour, cut to
// "_ClipRect" (canvas space) when "_UseClipRect" is set, blended over what is drawn; the depth test
// follows the global "qorva_GUIZTestMode" (always for overlays, less-or-equal through cameras).
const std::string kUIShaderText = demokit::ShaderText("UI/Default", R"(Properties { _MainTex ("Sprite Texture", 2D) = "white" {} })",
    R"(Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" })",
    demokit::GLCorePass(R"(Cull Off Lighting Off ZWrite Off
ZTest [qorva_GUIZTestMode]
Blend SrcAlpha OneMinusSrcAlpha)",
        demokit::GLCoreSubProgram(demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
out vec2 canvasPosition;
void main()
{
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
    canvasPosition = in_POSITION0.xy;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _TextureSampleAdd;
uniform float _UseClipRect;
uniform vec4 _ClipRect;
in vec2 uv;
in vec4 tint;
in vec2 canvasPosition;
out vec4 fragColor;
void main()
{
    vec4 color = (texture(_MainTex, uv) + _TextureSampleAdd) * tint;
    if (_UseClipRect != 0.0)
    {
        vec2 inside = step(_ClipRect.xy, canvasPosition) * step(canvasPosition, _ClipRect.zw);
        color.a *= inside.x * inside.y;
    }
    fragColor = color;
}
#endif
)").c_str())));

using demokit::SpinnerFields;

using demokit::MakeNode;
using demokit::Node;
}  // namespace

// The first call builds the shader and later calls return the same object, so its users share one
// instance. The object name has a dash, while the name inside the shader text has a slash.
Shader* UIShader()
{
    if (gUIShader == nullptr)
    {
        gUIShader = NewObject<Shader>();
        gUIShader->SetName("UI-Default");
        gUIShader->SetScriptDirect(kUIShaderText.c_str());
    }
    return gUIShader;
}

Shader* UIShaderETC1()
{
    static Shader* shader = nullptr;
    if (shader == nullptr)
    {
        // The same program: this player's textures carry their alpha themselves.
        std::string text = kUIShaderText;
        const std::string name = "Shader \"UI/Default\"";
        // Only the name in the header changes. The searched text must match what
        // demokit::ShaderText writes, since std::string::replace throws when find returns npos.
        text.replace(text.find(name), name.size(), "Shader \"UI/DefaultETC1\"");
        shader = NewObject<Shader>();
        shader->SetName("UI-DefaultETC1");
        shader->SetScriptDirect(text.c_str());
    }
    return shader;
}

Camera* MakeBlackPictureCamera(Node& view, int width, int height)
{
    // Half the width and height put the picture's lower-left corner at the world origin: 640 x 480
    // gives a centre of (320, 240). The orthographic size is half the visible height, here 240,
    // which makes one unit one pixel.
    view = MakeNode<Transform>("Main Camera", Vector3f(width / 2.0f, height / 2.0f, -10.0f));
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(0, 0, 0, 1), height / 2.0f, 0.3f, 100.0f);
    return camera;
}

void SetCanvasGame(bool canvasGame) { gCanvasGame = canvasGame; }
bool IsCanvasGame() { return gCanvasGame; }

void AddFillerScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gFillerScript = demokit::AddManagerScript("DemoCanvasFiller", kFillerScriptLocalID, preload, managerAssets);
}

void AddFillerRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gFillerScript, kFillerManagerAssets, kFillerScriptLocalID);
}

bool WriteCanvasLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                       int captureFramerate)
{
    // A black orthographic picture; the overlay canvas draws over it.
    Node view{};
    Camera* camera = MakeBlackPictureCamera(view, kPictureWidth, kPictureHeight);

    // The overlay canvas, pixel perfect at scale 1, with the filler script.
    Node root = MakeNode<RectTransform>("Canvas", Vector3f(0, 0, 0));
    UI::Canvas* canvas = NewObject<UI::Canvas>();
    // Reset puts the defaults in place, so it comes before the setters, whose values it would
    // otherwise replace.
    canvas->Reset();
    canvas->SetRenderMode(UI::kRenderModeOverlay);
    canvas->SetPixelPerfect(true);
    canvas->SetScaleFactor(1.0f);
    GameObject::AddComponentInternal(*root.gameObject, canvas);
    MonoBehaviour* filler = demokit::AddBehaviour(*root.gameObject, *gFillerScript);

    // The two images, at the canvas's centre (their quads carry the offsets); the second under a group.
    Node image = MakeNode<RectTransform>("Canvas Image", Vector3f(0, 0, 0));
    // The local position stays zero under the new parent, which leaves the image at the canvas's
    // centre.
    image.transform->SetParent(root.transform, Transform::kLocalPositionStays);
    CanvasRenderer* imageRenderer = NewObject<CanvasRenderer>();
    imageRenderer->Reset();
    GameObject::AddComponentInternal(*image.gameObject, imageRenderer);
    Node faded = MakeNode<RectTransform>("Canvas Faded", Vector3f(0, 0, 0));
    faded.transform->SetParent(root.transform, Transform::kLocalPositionStays);
    CanvasRenderer* fadedRenderer = NewObject<CanvasRenderer>();
    fadedRenderer->Reset();
    GameObject::AddComponentInternal(*faded.gameObject, fadedRenderer);
    CanvasGroup* group = NewObject<CanvasGroup>();
    group->Reset();
    // The group sits on the faded image's own object. The other image and the label are siblings,
    // not children, so the alpha doesn't reach them.
    group->SetAlpha(kFadedGroupAlpha);
    GameObject::AddComponentInternal(*faded.gameObject, group);

    Node label = MakeNode<RectTransform>("Canvas Label", Vector3f(0, 0, 0));
    label.transform->SetParent(root.transform, Transform::kLocalPositionStays);
    CanvasRenderer* labelRenderer = NewObject<CanvasRenderer>();
    labelRenderer->Reset();
    GameObject::AddComponentInternal(*label.gameObject, labelRenderer);

    // The world-space canvas with one image.
    // Its rect transform stands at the origin of a plain transform placed in the world.
    Node anchor = MakeNode<Transform>("World Anchor", Vector3f(float(kWorldX), float(kWorldY), 0));
    Node world = MakeNode<RectTransform>("World Canvas", Vector3f(0, 0, 0));
    // The canvas gets its world place from the anchor alone: its own local position is zero, so it
    // stands at (480, 120, 0), right of the picture's centre at x 320.
    world.transform->SetParent(anchor.transform, Transform::kLocalPositionStays);
    UI::Canvas* worldCanvas = NewObject<UI::Canvas>();
    worldCanvas->Reset();
    worldCanvas->SetRenderMode(UI::kRenderModeWorld);
    GameObject::AddComponentInternal(*world.gameObject, worldCanvas);
    Node worldImage = MakeNode<RectTransform>("World Image", Vector3f(0, 0, 0));
    worldImage.transform->SetParent(world.transform, Transform::kLocalPositionStays);
    CanvasRenderer* worldRenderer = NewObject<CanvasRenderer>();
    worldRenderer->Reset();
    GameObject::AddComponentInternal(*worldImage.gameObject, worldRenderer);

    Node shooter = MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // Both scripts live in the managers' assets, not in this scene. They are declared before the
    // objects are written, so that the behaviours' script references point to that file and id.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gFillerScript->GetInstanceID(), kFillerManagerAssets, kFillerScriptLocalID);
    // The order matters: the component ids below follow each node's index here, ten ids a node.
    // The root is node 1 and has 13 and 14, the label is node 8 and has 83. A new node belongs at
    // the end, or the ids after it no longer fit the pattern.
    const Node nodes[] = {view, root, image, faded, shooter, world, worldImage, anchor, label};
    demokit::LevelObjects objects;
    objects.AddNodes(nodes);
    // The two settings objects take 101 and 102, beyond the range of the nine nodes.
    objects.Add({{camera, 3}, {canvas, 13}, {imageRenderer, 23}, {fadedRenderer, 33}, {group, 34}, {worldCanvas, 53}, {worldRenderer, 63},
                 {labelRenderer, 83}, {renderSettings, 101}, {lightmapSettings, 102}});
    // The callback below tells the behaviours apart by the order of these two calls: 0 is the
    // spinner, and the other is the filler.
    objects.AddBehaviour(spinner, 43);
    objects.AddBehaviour(filler, 14);
    if (!objects.Write(file, [&](int behaviour, int64_t id) {
            return behaviour == 0 ? demokit::AddSpinner(file, *spinner, id, spinnerScript, captureFramerate)
                                  : demokit::AddScriptBehaviour(file, *filler, id, *gFillerScript, "DemoCanvasFiller");
        }))
        return false;
    // Reached only when all objects were added; after a failure above no level file is written by
    // this function.
    return file.WriteFile(folder + "/level0");
}
}  // namespace democanvas
