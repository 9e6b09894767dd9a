/*
 * Writes the text content of the demo: the built-in font's four linked objects, and a scene with
 * two fixed texts and two that a script changes. The scene and the runtime script list both use
 * the counter script that AddCounterScript stores in a file-level pointer, so that call has to
 * come before AddCounterRuntimeScript and WriteTextLevel0. AddBuiltinFontResources shares no state
 * with them and can run on its own.
 */
#include "DemoText.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshRenderer.h"
#include "Rendering/Camera.h"
#include "Rendering/GUILayer.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Text/Font.h"
#include "Text/GUIText.h"
#include "Text/TextMesh.h"
#include "Text/TextMeshGenerator.h"
#include "Textures/Texture2D.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace demotext
{
namespace
{
bool gTextGame = false;
// Null until AddCounterScript sets it; the functions that use it dereference it without a test.
MonoScript* gCounterScript = nullptr;
// File and id together locate the counter script's asset. The runtime script list and the scene's
// external reference have to name the same pair that AddCounterScript registered.
const char* const kCounterManagerAssets = "globalgamemanagers.assets";
const int64_t kCounterScriptLocalID = 910;

// "Font.shader": the vertex colour times the glyph texture's alpha, blended over what is drawn, on
// top of everything (no depth test or write, no culling).
const std::string kFontShaderText = demokit::TintedQuadShaderText("GUI/Text Shader", R"(Properties { _MainTex ("Font Texture", 2D) = "white" {} })",
                                                                  "ZTest Always ZWrite Off Cull Off\nBlend SrcAlpha OneMinusSrcAlpha", R"(uniform sampler2D _MainTex;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = vec4(tint.rgb, tint.a * texture(_MainTex, uv).a); }
)");
using demokit::SpinnerFields;

using demokit::MakeNode;
using demokit::Node;
}  // namespace

void SetTextGame(bool textGame) { gTextGame = textGame; }
bool IsTextGame() { return gTextGame; }

void AddCounterScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gCounterScript = demokit::AddManagerScript("DemoTextCounter", kCounterScriptLocalID, preload, managerAssets);
}

void AddCounterRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gCounterScript, kCounterManagerAssets, kCounterScriptLocalID);
}

// Also returns false when the texture cannot be set up. Both exits come before the first Add, so a
// failure leaves no part of the font in the file.
bool AddBuiltinFontResources(DemoFileWriter& file)
{
    // Binary mode keeps the font's bytes from being translated as text. A file that cannot be
    // opened yields no bytes, so the empty test below covers it along with an empty file.
    std::ifstream in(QORVA_BUILTIN_FONT_FILE, std::ios::binary);
    // The extra parentheses round the first iterator keep the line from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    Shader* shader = NewObject<Shader>();
    shader->SetName("Font");
    shader->SetScriptDirect(kFontShaderText.c_str());
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName("Font Texture");
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8, Texture2D::kNoMipmap, 1, -1, 0))
        return false;
    // New image data is not relied on to be blank. The font shader multiplies the tint's alpha by
    // the texel's, so a texel left at 0 draws nothing.
    std::memset(texture->GetImageData(), 0, size_t(texture->GetRawImageDataSize()));
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    Material* material = NewObject<Material>();
    material->SetName("Font Material");
    material->SetShader(shader);
    // The key has to be "_MainTex", the name the shader's property and sampler have; under another
    // name the glyph texture would not reach the shader.
    QorvaTexEnv mainTex;
    mainTex.m_Texture = PPtr<Texture>(texture);
    material->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = mainTex;
    // The font carries the file's bytes itself and points at the same texture its material
    // samples, so that glyphs put into the one show through the other.
    Font* font = NewObject<Font>();
    font->Reset();
    font->SetName("Arial");
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    font->GetFontNamesForWrite().push_back("Arial");
    font->SetFontData(bytes.data(), bytes.size());
    font->SetTexture(PPtr<Texture>(texture));
    font->SetMaterial(PPtr<Material>(material));
    // The objects refer to each other: the material to shader and texture, the font to texture and
    // material. Their ids are therefore declared before the first Add writes any of them. Nothing
    // here refers to the font, so it needs no declaration.
    file.DeclareLocalObject(material->GetInstanceID(), kFontMaterialLocalID);
    file.DeclareLocalObject(shader->GetInstanceID(), kFontShaderLocalID);
    file.DeclareLocalObject(texture->GetInstanceID(), kFontTextureLocalID);
    file.Add(*shader, kFontShaderLocalID);
    file.Add(*texture, kFontTextureLocalID);
    file.Add(*material, kFontMaterialLocalID);
    file.Add(*font, kFontLocalID);
    return true;
}

// Objects are made and linked in memory first, then numbered and written at the end. A failure
// while writing the objects returns before level0 is written.
bool WriteTextLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                     int captureFramerate)
{
    // One pixel per unit: the camera sees x 0..640 and y 0..480 of the world.
    Node view = MakeNode("Main Camera", Vector3f(kPictureWidth / 2.0f, kPictureHeight / 2.0f, -10.0f));
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(0, 0, 0, 1), kPictureHeight / 2.0f, 0.3f, 100.0f);
    GUILayer* layer = NewObject<GUILayer>();
    layer->Reset();
    GameObject::AddComponentInternal(*view.gameObject, layer);

    // The GUIText: pixel correct, upper-left corner at its viewport position, the built-in font.
    Node caption = MakeNode("Caption", Vector3f(kGUITextX, kGUITextY, 0.0f));
    // On the 640 x 480 picture the position (0.1, 0.85) is 64 pixels from the left and 408 from
    // the bottom. Reset comes before the setters, so that it cannot undo them.
    GUIText* guiText = NewObject<GUIText>();
    guiText->Reset();
    guiText->SetText(kGUITextString);
    GameObject::AddComponentInternal(*caption.gameObject, guiText);

    // The TextMesh: upper-left corner at its position; character size 10 over the font's pixel
    // scale 0.1 makes one unit per font unit; its renderer gets the font's material.
    Node sign = MakeNode("Sign", Vector3f(kTextMeshX, kTextMeshY, 0.0f));
    TextMesh* textMesh = NewObject<TextMesh>();
    textMesh->Reset();
    textMesh->SetCharacterSize(10.0f);
    textMesh->SetText(kTextMeshString);
    // One material slot is made and left unassigned here. The renderer joins the object before the
    // text mesh, the order their ids 23 and 24 follow.
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    renderer->Reset();
    renderer->SetMaterialCount(1);
    GameObject::AddComponentInternal(*sign.gameObject, renderer);
    GameObject::AddComponentInternal(*sign.gameObject, textMesh);

    // The counter texts: a second GUIText and a TextMesh (its font comes from the script) that the
    // counter script finds by name, on an object of their own each.
    Node counterCaption = MakeNode(kCounterCaptionName, Vector3f(kCounterGUITextX, kCounterGUITextY, 0.0f));
    // "Count" is only the starting text, until the script writes its number. This caption's corner
    // is at 64 pixels from the left and 240 from the bottom, halfway up.
    GUIText* counterGUIText = NewObject<GUIText>();
    counterGUIText->Reset();
    counterGUIText->SetText("Count");
    GameObject::AddComponentInternal(*counterCaption.gameObject, counterGUIText);
    Node counterSign = MakeNode(kCounterSignName, Vector3f(kCounterTextMeshX, kCounterTextMeshY, 0.0f));
    TextMesh* counterTextMesh = NewObject<TextMesh>();
    counterTextMesh->Reset();
    counterTextMesh->SetCharacterSize(10.0f);
    counterTextMesh->SetText("Count");
    MeshRenderer* counterRenderer = NewObject<MeshRenderer>();
    counterRenderer->Reset();
    counterRenderer->SetMaterialCount(1);
    GameObject::AddComponentInternal(*counterSign.gameObject, counterRenderer);
    GameObject::AddComponentInternal(*counterSign.gameObject, counterTextMesh);
    // The counter sits on the sign's own object, after its renderer and text mesh, hence its id 75
    // behind 73 and 74. It reaches the caption by name, so the two object names must stay as the
    // script expects them.
    MonoBehaviour* counter = demokit::AddBehaviour(*counterSign.gameObject, *gCounterScript);

    // An object of its own for the spinner, with nothing on it to draw.
    Node shooter = MakeNode("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // Both scripts live outside the level, so their instances are tied to the file and id that
    // hold them.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gCounterScript->GetInstanceID(), kCounterManagerAssets, kCounterScriptLocalID);
    // The counter's nodes from 61 on: 41 and 42 hold the settings.
    const Node nodes[] = {view, caption, sign, shooter}, counterNodes[] = {counterCaption, counterSign};
    demokit::LevelObjects objects;
    objects.AddNodes(nodes);
    objects.AddNodes(counterNodes, 61);
    // Component ids go in tens by node: 3 and 4 on the camera, 13 on the caption, 23 and 24 on the
    // sign, 33 on the shooter. The counter's nodes start at 61, so their components have 63 and
    // then 73 to 75, clear of the settings at 41 and 42.
    objects.Add({{camera, 3}, {layer, 4}, {guiText, 13}, {renderer, 23}, {textMesh, 24}, {renderSettings, 41}, {lightmapSettings, 42},
                 {counterGUIText, 63}, {counterRenderer, 73}, {counterTextMesh, 74}});
    // The order of these two calls decides the index the write callback gets: the spinner is
    // behaviour 0 and the counter 1. Swapped, each would be written as the other.
    objects.AddBehaviour(spinner, 33);
    objects.AddBehaviour(counter, 75);
    if (!objects.Write(file, [&](int behaviour, int64_t id) {
            return behaviour == 0 ? demokit::AddSpinner(file, *spinner, id, spinnerScript, captureFramerate)
                                  : demokit::AddScriptBehaviour(file, *counter, id, *gCounterScript, "DemoTextCounter");
        }))
        return false;
    // The result is kept rather than returned at once, so that the flush below runs whether or not
    // the file could be written.
    const bool written = file.WriteFile(folder + "/level0");
    // Setting the text up made cached text meshes, which only a player frame collects; the tool
    // runs no frames, so it lets them go itself.
    FlushTextMeshGenerators();
    return written;
}
}  // namespace demotext
