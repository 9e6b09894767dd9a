/*
 * Builds what the GUI game needs: three shaders made on demand, a level with a camera, a GUI
 * script and a spinner, and a skin made of generated textures and styles. The script pointer is
 * shared state: AddGUIScript sets it, and both AddGUIRuntimeScript and WriteGUILevel0 dereference
 * it, so AddGUIScript has to run first. AddBuiltinSkin stands apart from that order; it makes its
 * own textures, lets the styles refer to them by instance ID, and hands textures and styles to the
 * writer it is given.
 */
#include "DemoGUI.h"
#include "DemoKit.h"
#include "DemoCanvas.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "ScriptSerialization/GUIStyle.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <vector>

namespace demogui
{
namespace
{
bool gGUIGame = false;
MonoScript* gGUIScript = nullptr;
// Filled one slot at a time by GUIShader; a null slot means that shader has not been asked for
// yet.
Shader* gShaders[3] = {};
const char* const kGUIManagerAssets = "globalgamemanagers.assets";
// Used when the script is added, when it is listed among the runtime scripts and when the level
// declares it as external. The three have to agree, or the level's reference would point at
// another object.
const int64_t kGUIScriptLocalID = 960;

// The vertex stage the three share: GUI points through the clip's projection, and the point in the
// clip texture the view-space position (local GUI coordinates) falls on.
const char* const kVertex = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_MatrixV;
uniform mat4 qorva_ObjectToWorld;
uniform mat4 qorva_GUIClipTextureMatrix;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec2 clipUV;
out vec4 tint;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
    clipUV = (qorva_GUIClipTextureMatrix * (qorva_MatrixV * world)).xy;
    gl_Position = qorva_MatrixVP * world;
}
#endif
)";

// Puts the shared vertex stage in front of the given fragment stage; the #ifdef guards let both
// live in one text. With depth test and depth writes out of play, later draws simply cover earlier
// ones. The blend weighs the source by its alpha, so a fragment whose alpha the clip texture
// brings to 0 leaves the picture as it was, and one at 0.5 mixes half and half.
std::string ShaderSource(const char* name, const char* fragment)
{
    return demokit::ShaderText(name, R"(Properties { _MainTex ("Texture", 2D) = "white" {} })", "",
                               demokit::GLCorePass("Cull Off Lighting Off ZWrite Off ZTest Always\nBlend SrcAlpha OneMinusSrcAlpha",
                                                   demokit::GLCoreSubProgram(std::string(kVertex) + fragment)));
}
// Backgrounds and images: the texture times the vertex colour, cut by the clip texture.
const char* const kClipFragment = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 color = texture(_MainTex, uv) * tint;
    color.a *= texture(_GUIClipTexture, clipUV).a;
    fragColor = color;
}
#endif
)";

// Text: the vertex colour with the glyph texture's coverage as alpha, cut by the clip texture.
const char* const kClipTextFragment = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
uniform vec4 _Color;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 color = tint * _Color;
    color.a *= texture(_MainTex, uv).a * texture(_GUIClipTexture, clipUV).a;
    fragColor = color;
}
#endif
)";

// Blits: the texture times the vertex colour.
const char* const kBlitFragment = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * tint; }
#endif
)";

using demokit::MakeNode;
using demokit::Node;
using demokit::SpinnerFields;
}  // namespace

// Returns the same object on each later call with that index. The index is used unchecked for the
// cache and the tables, so it has to be 0, 1 or 2.
Shader* GUIShader(int index)
{
    if (gShaders[index] == nullptr)
    {
        // These two tables and kGUIShaderNames run in parallel: index 1, for example, pairs the
        // text fragment with "Internal-GUITextureClipText". A reordering in one has to be made in
        // all three.
        static const char* const fragments[3] = {kClipFragment, kClipTextFragment, kBlitFragment};
        static const char* const names[3] = {"Internal-GUITextureClip", "Internal-GUITextureClipText", "Internal-GUITextureBlit"};
        gShaders[index] = NewObject<Shader>();
        gShaders[index]->SetName(names[index]);
        // The object's own name comes from the table above, while the name inside the shader text
        // comes from kGUIShaderNames.
        gShaders[index]->SetScriptDirect(ShaderSource(kGUIShaderNames[index], fragments[index]).c_str());
    }
    return gShaders[index];
}

void SetGUIGame(bool guiGame) { gGUIGame = guiGame; }
bool IsGUIGame() { return gGUIGame; }

// Sets the shared script pointer that the runtime listing and the level writer read later.
void AddGUIScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gGUIScript = demokit::AddManagerScript("DemoGUIScript", kGUIScriptLocalID, preload, managerAssets);
}

void AddGUIRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gGUIScript, kGUIManagerAssets, kGUIScriptLocalID);
}

// Returns false as soon as a step fails, before WriteFile is called, so level0 is written only
// from a complete scene.
bool WriteGUILevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate)
{
    // A black orthographic picture; the GUI draws over it.
    Node view{};
    // The node starts empty and is filled in here, so this has to come before it is passed on in
    // the scene's node list.
    Camera* camera = democanvas::MakeBlackPictureCamera(view, kPictureWidth, kPictureHeight);

    Node gui = MakeNode<Transform>("GUI", Vector3f(0, 0, 0));
    MonoBehaviour* script = demokit::AddBehaviour(*gui.gameObject, *gGUIScript);

    Node shooter = MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    DemoFileWriter file;
    // The scripts are kept in other files; each is declared with its file and local ID so that the
    // behaviours below can refer to it.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gGUIScript->GetInstanceID(), kGUIManagerAssets, kGUIScriptLocalID);
    if (!demokit::AddCameraScene(file, {view, gui, shooter}, *camera, *script, 13, *spinner, 23, spinnerScript, captureFramerate))
        return false;
    // The 13 is the same local ID that AddCameraScene was given for this script; the two have to
    // stay equal.
    if (!demokit::AddScriptBehaviour(file, *script, 13, *gGUIScript, "DemoGUIScript"))
        return false;
    return file.WriteFile(folder + "/level0");
}
namespace
{
// The built-in skin's texture names, in the order of their ids (11001 .. 11026).
const char* const kSkinTextureNames[kSkinTextureCount] = {
    "box", "button active", "button hover", "button on hover", "button on", "button", "horizontal scrollbar thumb",
    "horizontal scrollbar", "horizontalslider", "slider thumb active", "slider thumb", "slidert humb hover", "toggle active",
    "toggle hover", "toggle on hover", "toggle on", "toggle on active", "toggle", "vertical scrollbar thumb", "vertical scrollbar",
    "verticalslider", "window on", "window", "textfield", "textfield on", "textfield hover"};

// The skin's serialized styles, in the managed GUISkin's field order.
struct SkinFields
{
    static const char* GetTypeString() { return "GUISkin"; }
    // All of these are held by value, so assigning one style to another makes an independent copy.
    // AddBuiltinSkin relies on this when it derives one style from another.
    GUIStyle box, button, toggle, label, window, textField, textArea, horizontalSlider, horizontalSliderThumb, verticalSlider,
        verticalSliderThumb, horizontalScrollbar, horizontalScrollbarThumb, horizontalScrollbarLeftButton, horizontalScrollbarRightButton,
        verticalScrollbar, verticalScrollbarThumb, verticalScrollbarUpButton, verticalScrollbarDownButton, scrollView;
    std::vector<GUIStyle> customStyles;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names are the serialized keys, not the C++ member names, and their case is not
        // uniform: the last two have a capital after the prefix. Both the spelling and the order
        // are part of the format.
        transfer.Transfer(box, "m_box");
        transfer.Transfer(button, "m_button");
        transfer.Transfer(toggle, "m_toggle");
        transfer.Transfer(label, "m_label");
        transfer.Transfer(window, "m_window");
        transfer.Transfer(textField, "m_textField");
        transfer.Transfer(textArea, "m_textArea");
        transfer.Transfer(horizontalSlider, "m_horizontalSlider");
        transfer.Transfer(horizontalSliderThumb, "m_horizontalSliderThumb");
        transfer.Transfer(verticalSlider, "m_verticalSlider");
        transfer.Transfer(verticalSliderThumb, "m_verticalSliderThumb");
        transfer.Transfer(horizontalScrollbar, "m_horizontalScrollbar");
        transfer.Transfer(horizontalScrollbarThumb, "m_horizontalScrollbarThumb");
        transfer.Transfer(horizontalScrollbarLeftButton, "m_horizontalScrollbarLeftButton");
        transfer.Transfer(horizontalScrollbarRightButton, "m_horizontalScrollbarRightButton");
        transfer.Transfer(verticalScrollbar, "m_verticalScrollbar");
        transfer.Transfer(verticalScrollbarThumb, "m_verticalScrollbarThumb");
        transfer.Transfer(verticalScrollbarUpButton, "m_verticalScrollbarUpButton");
        transfer.Transfer(verticalScrollbarDownButton, "m_verticalScrollbarDownButton");
        transfer.Transfer(scrollView, "m_ScrollView");
        transfer.Transfer(customStyles, "m_CustomStyles");
    }
};

// Gives a style with only its name set and everything else as GUIStyle's constructor leaves it. It
// is the starting point for styles that should not inherit the label's text settings.
GUIStyle NamedStyle(const char* name)
{
    GUIStyle style;
    style.m_Name = name;
    return style;
}

// A 16 x 16 texture: a 4-texel frame of frame around inside; the colours differ per texture.
Texture2D* SkinTexture(const char* name, int index)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName(name);
    if (!texture->InitTexture(kSkinTextureSize, kSkinTextureSize, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    uint8_t* texels = texture->GetImageData();
    const SkinColour frame = SkinTextureFrame(index), inside = SkinTextureInside(index);
    for (int y = 0; y < kSkinTextureSize; ++y)
        for (int x = 0; x < kSkinTextureSize; ++x)
        {
            // With size 16 and border 4, columns and rows 0 to 3 and 12 to 15 are frame, which
            // leaves an 8 x 8 inside at 4 to 11. The styles use the same kBorder for their own
            // borders, so the frame drawn here and the border they declare stay the same width.
            const bool edge = x < kBorder || y < kBorder || x >= kSkinTextureSize - kBorder || y >= kSkinTextureSize - kBorder;
            const SkinColour& c = edge ? frame : inside;
            // Rows follow each other without padding, four bytes a texel: x = 2, y = 1 starts at
            // byte (1 * 16 + 2) * 4 = 72.
            uint8_t* p = texels + (y * kSkinTextureSize + x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

// Stores only the instance ID, not the pointer. The texture must not be null, and its ID is the
// one AddBuiltinSkin declares to the writer.
void SetBackground(GUIStyleState& state, Texture2D* texture) { state.m_Background.SetInstanceID(texture->GetInstanceID()); }
}  // namespace

// Works in three steps: make and declare the objects, add the textures, then fill in the styles
// and add the skin. A texture that cannot be made ends it with false before anything has been
// added to the file, though earlier textures have already been declared.
bool AddBuiltinSkin(DemoFileWriter& file, MonoScript& skinScript)
{
    Texture2D* textures[kSkinTextureCount];
    for (int i = 0; i < kSkinTextureCount; ++i)
    {
        textures[i] = SkinTexture(kSkinTextureNames[i], i);
        if (textures[i] == nullptr)
            return false;
        // The local ID is the base plus the table index, so the order of kSkinTextureNames fixes
        // each texture's ID. Moving a name would also change what the literal indices below pick.
        file.DeclareLocalObject(textures[i]->GetInstanceID(), kSkinTextureLocalID + i);
    }
    MonoBehaviour* skin = NewObject<MonoBehaviour>();
    skin->SetName("GameSkin");
    skin->SetScript(PPtr<MonoScript>::FromInstanceID(skinScript.GetInstanceID()));
    file.DeclareLocalObject(skin->GetInstanceID(), kSkinLocalID);
    for (int i = 0; i < kSkinTextureCount; ++i)
        file.Add(*textures[i], kSkinTextureLocalID + i);

    // The order of the assignments below matters: a style copied from another takes what that one
    // holds at that moment, so a later change to the source does not reach the copy.
    SkinFields fields;
    // Labels: white text, padding 3, wrapping (what the GUI's label always looked like).
    fields.label.m_Name = "label";
    fields.label.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
    fields.label.m_Padding = RectOffset{3, 3, 3, 3};
    fields.label.m_WordWrap = true;
    // Keeps the label's white normal text and its padding of 3, then turns wrapping off and adds a
    // border and background.
    fields.box = fields.label;
    fields.box.m_Name = "box";
    fields.box.m_Alignment = 1;
    fields.box.m_WordWrap = false;
    fields.box.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    SetBackground(fields.box.m_Normal, textures[kSkinBox]);
    // Inherits the box's border and unwrapped text. The box background also comes along and is
    // replaced for the normal state just below.
    fields.button = fields.box;
    fields.button.m_Name = "button";
    fields.button.m_Alignment = 4;
    fields.button.m_Padding = RectOffset{6, 6, 3, 3};
    // Literal indices count into kSkinTextureNames from 0: 5 is "button", 2 "button hover", 1
    // "button active", 4 "button on" and 3 "button on hover".
    SetBackground(fields.button.m_Normal, textures[5]);
    SetBackground(fields.button.m_Hover, textures[2]);
    SetBackground(fields.button.m_Active, textures[1]);
    SetBackground(fields.button.m_OnNormal, textures[4]);
    SetBackground(fields.button.m_OnHover, textures[3]);
    // Copied from the label rather than the box, so it has no box border or background and still
    // wraps. Only the plain and the on texture (17 and 15) are assigned; the table's other toggle
    // textures are written to the file but no style here refers to them.
    fields.toggle = fields.label;
    fields.toggle.m_Name = "toggle";
    SetBackground(fields.toggle.m_Normal, textures[17]);
    SetBackground(fields.toggle.m_OnNormal, textures[15]);
    fields.window = fields.box;
    fields.window.m_Name = "window";
    fields.window.m_Padding = RectOffset{8, 8, 20, 8};
    SetBackground(fields.window.m_Normal, textures[22]);
    SetBackground(fields.window.m_OnNormal, textures[21]);
    // Text fields: white text in every state, clipped, not wrapped, padding as the border.
    fields.textField = fields.box;
    fields.textField.m_Name = "textfield";
    fields.textField.m_Alignment = 0;
    fields.textField.m_TextClipping = 1;
    fields.textField.m_Padding = RectOffset{kBorder, kBorder, kBorder, kBorder};
    // The copied box has white set explicitly for its normal state only, so the loop covers the
    // remaining states too.
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        fields.textField.GetState(i).m_TextColor = ColorRGBAf(1, 1, 1, 1);
    SetBackground(fields.textField.m_Normal, textures[kSkinTextField]);
    SetBackground(fields.textField.m_Hover, textures[kSkinTextFieldHover]);
    // A focused field and one that is on share the same texture.
    SetBackground(fields.textField.m_Focused, textures[kSkinTextFieldOn]);
    SetBackground(fields.textField.m_OnNormal, textures[kSkinTextFieldOn]);
    // Differs from the text field only in its name and in wrapping, which the box had turned off.
    fields.textArea = fields.textField;
    fields.textArea.m_Name = "textarea";
    fields.textArea.m_WordWrap = true;
    // Sliders and scroll bars: their tracks and thumbs, fixed across the track.
    fields.horizontalSlider = NamedStyle("horizontalslider");
    fields.horizontalSlider.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    fields.horizontalSlider.m_FixedHeight = 12;
    SetBackground(fields.horizontalSlider.m_Normal, textures[8]);
    fields.horizontalSliderThumb = NamedStyle("horizontalsliderthumb");
    fields.horizontalSliderThumb.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    fields.horizontalSliderThumb.m_FixedWidth = 12;
    fields.horizontalSliderThumb.m_FixedHeight = 12;
    SetBackground(fields.horizontalSliderThumb.m_Normal, textures[10]);
    SetBackground(fields.horizontalSliderThumb.m_Active, textures[9]);
    SetBackground(fields.horizontalSliderThumb.m_Hover, textures[11]);
    fields.verticalSlider = fields.horizontalSlider;
    fields.verticalSlider.m_Name = "verticalslider";
    // The copy brought a fixed height of 12 along. It has to be cleared as the width is fixed
    // instead, or the track would be held to 12 in both directions.
    fields.verticalSlider.m_FixedHeight = 0;
    fields.verticalSlider.m_FixedWidth = 12;
    SetBackground(fields.verticalSlider.m_Normal, textures[20]);
    // The thumb is 12 by 12, so the copy serves the vertical slider unchanged, with the same three
    // textures.
    fields.verticalSliderThumb = fields.horizontalSliderThumb;
    fields.verticalSliderThumb.m_Name = "verticalsliderthumb";
    fields.horizontalScrollbar = NamedStyle("horizontalscrollbar");
    fields.horizontalScrollbar.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    fields.horizontalScrollbar.m_FixedHeight = 15;
    SetBackground(fields.horizontalScrollbar.m_Normal, textures[7]);
    fields.horizontalScrollbarThumb = NamedStyle("horizontalscrollbarthumb");
    fields.horizontalScrollbarThumb.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    // Two less than the 15 of its track; the vertical pair below uses the same numbers for its
    // widths.
    fields.horizontalScrollbarThumb.m_FixedHeight = 13;
    SetBackground(fields.horizontalScrollbarThumb.m_Normal, textures[6]);
    // The four scroll bar end buttons and the scroll view get a name and nothing more, so no
    // background is assigned to them.
    fields.horizontalScrollbarLeftButton = NamedStyle("horizontalscrollbarleftbutton");
    fields.horizontalScrollbarRightButton = NamedStyle("horizontalscrollbarrightbutton");
    fields.verticalScrollbar = NamedStyle("verticalscrollbar");
    fields.verticalScrollbar.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    fields.verticalScrollbar.m_FixedWidth = 15;
    SetBackground(fields.verticalScrollbar.m_Normal, textures[19]);
    fields.verticalScrollbarThumb = NamedStyle("verticalscrollbarthumb");
    fields.verticalScrollbarThumb.m_Border = RectOffset{kBorder, kBorder, kBorder, kBorder};
    fields.verticalScrollbarThumb.m_FixedWidth = 13;
    SetBackground(fields.verticalScrollbarThumb.m_Normal, textures[18]);
    fields.verticalScrollbarUpButton = NamedStyle("verticalscrollbarupbutton");
    fields.verticalScrollbarDownButton = NamedStyle("verticalscrollbardownbutton");
    fields.scrollView = NamedStyle("scrollview");
    // One custom style, found by name.
    fields.customStyles.push_back(fields.label);
    fields.customStyles.back().m_Name = "demo custom";
    fields.customStyles.back().m_FontSize = 20;

    // The skin object carries only its name and script; the styles travel separately through
    // fields, which therefore has to be complete by now. The local ID is the one declared for the
    // skin above.
    return demokit::AddScriptBehaviour(file, *skin, kSkinLocalID, skinScript, "GUISkin", &fields);
}

}  // namespace demogui
