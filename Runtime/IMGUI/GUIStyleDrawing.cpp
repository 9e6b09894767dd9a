/*
 * Draws a GUIStyle with its text and image, and runs labels, buttons and toggles on top of that
 * drawing. On a repaint a button or toggle goes through DrawGUIStyleControl, which derives hover,
 * active and focus from the GUIState, then DrawGUIStyle, which snaps the rectangle, picks a style
 * state and draws its background before the content. Labels skip the flag step. For other events
 * buttons and toggles share one click handler, which keeps the pressed control's id in the global
 * state, so a press and its release are tied together across separate calls.
 */
#include "IMGUI/GUIStyleDrawing.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "IMGUI/GUIClip.h"
#include "IMGUI/GUIMaterials.h"
#include "IMGUI/GUIState.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Renderers/DrawUtil.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/GUITextureDrawing.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Text/Font.h"
#include "Text/TextMeshGenerator.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
using guidraw::Intersect;
using guidraw::Multiply;
using guidraw::ToBytes;

// Null until SetGUIStyleDefaultFont is called, and then GetGUIStyleFont goes on to the built-in
// font.
PPtr<Font> gDefaultFont;



// Null both for id 0 and for an id that no longer leads to a texture, so callers test the result
// and not the id.
Texture* BackgroundOf(const GUIStyleState& s)
{
    return s.m_Background.GetInstanceID() != 0 ? static_cast<Texture*>(PPtr<Texture>::FromInstanceID(s.m_Background.GetInstanceID())) : nullptr;
}

bool HasBackground(const GUIStyleState& s) { return BackgroundOf(s) != nullptr; }

Texture* ImageOf(const GUIContent& content) { return content.image != 0 ? static_cast<Texture*>(PPtr<Texture>::FromInstanceID(content.image)) : nullptr; }

Rectf ContentRect(const GUIStyle& style, const Rectf& r) { return GetGUIStyleContentRect(style, r); }

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, so rounding does not change
// direction at zero.
float Round(float v) { return std::floor(v + 0.5f); }


void DrawText(const GUIStyle& style, const Rectf& textRect, TextMeshGenerator& generator)
{
    Mesh* mesh = generator.GetMesh();
    GfxDevice* device = GetGfxDevice();
    Material* material = GetGUITextMaterial();
    Font* font = GetGUIStyleFont(style);
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || device == nullptr || material == nullptr || font == nullptr)
        return;
    static const Tinctor::FastPropertyName kColor("_Color");
    static const Tinctor::FastPropertyName kMainTex("_MainTex");
    // White leaves the text colour to the generator, which was given it when the layout was
    // requested.
    material->SetColor(kColor, ColorRGBAf(1, 1, 1, 1));
    material->SetTexture(kMainTex, static_cast<Texture*>(font->GetTexture()));
    DeviceMatrixScope scope(*device);
    const Vector2f offset = generator.GetTextOffset(textRect);
    Matrix4x4f view;
    // The mesh stays as generated; its place on screen comes from this translation alone, with the
    // world matrix at identity.
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetViewMatrix(view);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    // A pass that yields no channels is skipped and the remaining ones are still drawn.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, GetTextVertexFormat());
}

}  // namespace

// Nothing is clamped: padding of 4 left and 6 right turns x 10, width 100 into x 14, width 90, but
// a width of 8 would become -2.
Rectf GetGUIStyleContentRect(const GUIStyle& style, const Rectf& r)
{
    const RectOffset& p = style.m_Padding;
    return Rectf(r.x + float(p.m_Left), r.y + float(p.m_Top), r.width - float(p.m_Left + p.m_Right), r.height - float(p.m_Top + p.m_Bottom));
}

void DrawGUIStyleBackground(const GUIStyle& style, const GUIState& state, const Rectf& r, const GUIStyleState& s)
{
    SetGUIClipRect(state.m_Clip.GetVisibleRect());
    if (!HasBackground(s))
        return;
    ColorRGBAf color = Multiply(state.m_OnGUI.color, state.m_OnGUI.backgroundColor);
    if (!state.IsEnabled())
        color.a *= 0.5f;
    // Overflow enlarges only the drawn background. The content is placed from the rectangle
    // without it, so overflow never moves text or image.
    const RectOffset& o = style.m_Overflow;
    const Rectf rect(r.x - float(o.m_Left), r.y - float(o.m_Top), r.width + float(o.m_Left + o.m_Right), r.height + float(o.m_Top + o.m_Bottom));
    const RectOffset& b = style.m_Border;
    DrawGUITexture(rect, BackgroundOf(s), b.m_Left, b.m_Right, b.m_Top, b.m_Bottom, ToBytes(color), GetGUIBlendMaterial());
}

void DrawGUIStyleContent(const GUIStyle& style, GUIState& state, const Rectf& r, const GUIContent& content, const GUIStyleState& s)
{
    ColorRGBAf imageColor = Multiply(state.m_OnGUI.color, state.m_OnGUI.contentColor);
    ColorRGBAf textColor = Multiply(imageColor, s.m_TextColor);
    // Disabled controls are drawn at half alpha, as the background is; the text's alpha already
    // includes the GUI colour, the content colour and the state's own text colour.
    if (!state.IsEnabled())
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextMeshGenerator* generator = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    // Position 2 shows the image alone, and position 3, tested below, the text alone. The text is
    // laid out before anything is placed because its size decides how much room the image gets.
    if (style.m_ImagePosition != 2 && !content.text.empty())
    {
        generator = GetGUIStyleTextGenerator(style, state, r, content, textColor);
        if (generator != nullptr)
            textSize = Vector2f(generator->GetRect().width, generator->GetRect().height);
    }
    Texture* image = style.m_ImagePosition != 3 ? ImageOf(content) : nullptr;
    Vector2f imageSize(0.0f, 0.0f);
    if (image != nullptr)
        imageSize = Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
    const Rectf c = ContentRect(style, r);
    // This call also shrinks imageSize in place; the drawing below uses the returned rectangles.
    const GUIContentRects rects = CalcGUIContentRects(c, imageSize, textSize, style.m_ImagePosition, style.m_Alignment, style.m_ContentOffset);
    Rectf clip = state.m_Clip.GetVisibleRect();
    // The narrower clip applies only when the content, after image scaling, is still larger than
    // the padded rectangle. Content that fits but is pushed out by its offset keeps the ordinary
    // visible rectangle.
    if (style.m_TextClipping != 0 && (rects.contentSize.x > c.width || rects.contentSize.y > c.height))
    {
        // The clip window follows the content offset, which also moves the content, and then the
        // style's own clip offset.
        const Vector2f shift = style.m_ClipOffset + style.m_ContentOffset;
        clip = Intersect(Rectf(c.x + shift.x, c.y + shift.y, c.width, c.height), state.m_Clip.GetVisibleRect());
        if (clip.width <= 0.0f || clip.height <= 0.0f)
            return;
    }
    SetGUIClipRect(clip);
    // A zero width marks a part that was not placed or was scaled away to nothing.
    if (rects.text.width != 0.0f && generator != nullptr)
        DrawText(style, rects.text, *generator);
    if (rects.image.width != 0.0f && image != nullptr)
        DrawGUITexture(rects.image, image, 0, 0, 0, 0, ToBytes(imageColor), GetGUIBlendMaterial());
    // Puts the visible rectangle back so that a narrowed text clip does not carry over into the
    // next draw.
    SetGUIClipRect(state.m_Clip.GetVisibleRect());
}

Font* GetGUIStyleFont(const GUIStyle& style)
{
    if (style.m_Font.GetInstanceID() != 0)
    {
        // An id that no longer resolves falls through to the default font instead of returning
        // null.
        if (Font* font = PPtr<Font>::FromInstanceID(style.m_Font.GetInstanceID()))
            return font;
    }
    if (Font* font = gDefaultFont)
        return font;
    return GetBuiltinGUIFont();
}

void SetGUIStyleDefaultFont(Font* font) { gDefaultFont = font; }

float GetGUIStyleLineHeight(const GUIStyle& style)
{
    Font* font = GetGUIStyleFont(style);
    if (font == nullptr)
        return 0.0f;
    // Scales the spacing by requested over native size: size 26 with a font of size 13 and spacing
    // 15 gives 30. Requests above 500 count as 500, and a font reporting size 0 skips the division
    // and keeps its own spacing.
    if (style.m_FontSize != 0 && font->GetFontSize() != 0)
        return float(std::min(style.m_FontSize, 500)) * font->GetLineSpacing() / float(font->GetFontSize());
    return font->GetLineSpacing();
}

// Later tests override earlier ones: hover, then keyboard focus, then active, then disabled. Only
// a state with a background can win, apart from the final fallback to m_Normal, so a text colour
// set on a state without a background has no effect. The result refers into the style and must not
// outlive it.
const GUIStyleState& GetGUIStyleState(const GUIStyle& style, const GUIState& state, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    const GUIStyleState* chosen = nullptr;
    const bool disabled = !state.IsEnabled();
    const GUIStyleState& hover = on ? style.m_OnHover : style.m_Hover;
    const GUIStyleState& focused = on ? style.m_OnFocused : style.m_Focused;
    const GUIStyleState& active = on ? style.m_OnActive : style.m_Active;
    const GUIStyleState& normal = on ? style.m_OnNormal : style.m_Normal;
    if (isHover && HasBackground(hover))
        chosen = &hover;
    if (hasKeyboardFocus)
    {
        // A focused control without a focused background borrows the hover look, even with the
        // mouse elsewhere.
        if (HasBackground(focused))
            chosen = &focused;
        else if (HasBackground(hover))
            chosen = &hover;
    }
    if (isActive && isHover && HasBackground(active))
        chosen = &active;
    if (disabled)
        chosen = &style.m_Normal;
    // An on control falls back to the on-normal state first. For example, on and hovered with no
    // on-hover background leaves chosen null, so on-normal is tried, and m_Normal comes last. A
    // disabled on control also ends here.
    if (on && (chosen == nullptr || !HasBackground(*chosen) || disabled))
        chosen = &normal;
    if (chosen != nullptr && HasBackground(*chosen))
        return *chosen;
    return style.m_Normal;
}

TextMeshGenerator* GetGUIStyleTextGenerator(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content,
                                            const ColorRGBAf& color)
{
    ITextRendering* text = GetITextRendering();
    if (text == nullptr || style.m_ImagePosition == 2)
        return nullptr;
    const Rectf c = ContentRect(style, rect);
    // Stays 0 when the style does not wrap.
    float wrapWidth = 0.0f;
    if (style.m_WordWrap)
    {
        wrapWidth = c.width;
        Texture* image = ImageOf(content);
        if (style.m_ImagePosition == 0 && image != nullptr && image->GetDataWidth() > 0 && image->GetDataHeight() > 0)
        {
            const float w = float(image->GetDataWidth()), h = float(image->GetDataHeight());
            // Reserves the width the image will take beside the text, before the text size is
            // known. In a 100 by 20 content rectangle a 40 by 40 image scales by 0.5 to 20 wide,
            // leaving 80 for wrapping.
            const float s = std::clamp(std::min(c.height / h, c.width / w), 0.0f, 1.0f);
            wrapWidth -= Round(s * w);
        }
    }
    return text->GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()), GetGUIStyleFont(style),
                                      style.m_Alignment, 3, wrapWidth, 16.0f, 1.0f, style.m_RichText, true, ToBytes(color),
                                      state.m_PixelsPerPoint, style.m_FontSize, style.m_FontStyle);
}

// Works in three steps: shrink the image to the room left, align the combined size inside c, then
// split that block into the two rectangles. Images are never enlarged.
GUIContentRects CalcGUIContentRects(const Rectf& c, Vector2f& image, const Vector2f& text, int imagePosition, int alignment,
                                    const Vector2f& offset)
{
    GUIContentRects out;
    const bool hasImage = image.x > 0.0f;
    auto scaleImage = [&](float s) {
        image.x = Round(image.x * s);
        image.y = Round(image.y * s);
    };
    switch (imagePosition)
    {
    case 0:
        // Image left of the text, which keeps its full width. With c 100 by 20, text 70 by 16 and
        // a 40 by 40 image, the scale is min(30/40, 20/40) = 0.5, so the image is 20 by 20 and the
        // content 90 by 20. Text wider than c clamps the scale to 0 and the image disappears.
        if (hasImage)
            scaleImage(std::clamp(std::min((c.width - text.x) / image.x, c.height / image.y), 0.0f, 1.0f));
        out.contentSize = Vector2f(image.x + text.x, std::max(image.y, text.y));
        break;
    case 1:
        // Image above the text: here the text's height is taken off first, and the image gets what
        // remains.
        if (hasImage)
            scaleImage(std::clamp(std::min(c.width / image.x, (c.height - text.y) / image.y), 0.0f, 1.0f));
        out.contentSize = Vector2f(std::max(image.x, text.x), image.y + text.y);
        break;
    case 2:
        if (hasImage)
            scaleImage(std::min(std::min(c.width / image.x, c.height / image.y), 1.0f));
        out.contentSize = image;
        break;
    case 3:
        out.contentSize = text;
        break;
    default:
        out.contentSize = Vector2f(0.0f, 0.0f);
        break;
    }
    float ax = 0.0f, ay = 0.0f;
    // Values 0 to 8 form a three by three grid, column from the remainder and row from the
    // quotient: 5 gives ax 1 and ay 0.5, right and middle. Anything else aligns to the top left.
    if (alignment >= 0 && alignment <= 8)
    {
        ax = float(alignment % 3) * 0.5f;
        ay = float(alignment / 3) * 0.5f;
    }
    // Oversized content makes the difference negative, so centred content sticks out equally on
    // both sides: 120 in a width of 100 starts 10 to the left, before the offset is added.
    const Vector2f p(std::floor((c.width - out.contentSize.x) * ax + c.x + offset.x + 0.5f),
                     std::floor((c.height - out.contentSize.y) * ay + c.y + offset.y + 0.5f));
    switch (imagePosition)
    {
    case 0:
        if (image.x > 0.0f)
            out.image = Rectf(p.x, p.y + (out.contentSize.y - image.y) * 0.5f, image.x, image.y);
        // The text starts one unit after the image; contentSize does not count that gap.
        if (text.x > 0.0f)
            out.text = Rectf(image.x > 0.0f ? p.x + image.x + 1.0f : p.x, p.y + (out.contentSize.y - text.y) * 0.5f, text.x, text.y);
        break;
    case 1:
        // Both rectangles are filled without a test, since the drawing skips those of zero width.
        out.image = Rectf(std::floor(p.x + (out.contentSize.x - image.x) * 0.5f + 0.5f), p.y, image.x, image.y);
        out.text = Rectf(std::floor(p.x + (out.contentSize.x - text.x) * 0.5f + 0.5f), p.y + image.y, text.x, text.y);
        break;
    case 2:
        out.image = Rectf(std::floor(p.x + (out.contentSize.x - image.x) * 0.5f + 0.5f), p.y, image.x, image.y);
        break;
    case 3:
        out.text = Rectf(p.x, p.y, text.x, text.y);
        break;
    default:
        break;
    }
    return out;
}

void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive,
                  bool on, bool hasKeyboardFocus)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    // Rounds the edges rather than the size, so neighbours that share an edge still meet: x 10.4
    // with width 20.2 covers 10 to 31, and a rectangle starting at 30.6 also starts at 31.
    const float x0 = Round(rect.x), y0 = Round(rect.y), x1 = Round(rect.x + width), y1 = Round(rect.y + height);
    const Rectf r(x0, y0, x1 - x0, y1 - y0);
    const Rectf& visible = state.m_Clip.GetVisibleRect();
    // Only rows entirely above or below the visible rectangle are skipped here; horizontal
    // overhang is left to the clip.
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    // Switching hover off also suppresses the active look, because GetGUIStyleState requires hover
    // for it.
    isHover = isHover && state.m_Shared->hoverEnabled != 0;
    const GUIStyleState& s = GetGUIStyleState(style, state, isHover, isActive, on, hasKeyboardFocus);
    DrawGUIStyleBackground(style, state, r, s);
    DrawGUIStyleContent(style, state, r, content, s);
}

void DrawGUIStyleControl(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int32_t id, bool on)
{
    const int32_t hot = state.m_Shared->hotControl;
    const bool inside = GUIRectContains(rect, state.GetEvent().mousePosition);
    bool isHover = false;
    if (inside && state.m_Clip.GetEnabled())
    {
        state.m_MouseUsed = 1;
        // While another control is hot this one shows no hover, so dragging out of a pressed
        // button does not light up the ones passed over.
        isHover = hot == id || hot == 0;
    }
    // A pressed control loses its active look while the mouse is outside and regains it on return,
    // matching the rule that only a release inside counts as a click.
    const bool isActive = hot == id && state.IsEnabled() && inside;
    const bool hasKeyboardFocus = state.m_KeyboardControl == id && state.IsEnabled() && state.m_OnGUI.onFocusedWindow != 0;
    DrawGUIStyle(style, state, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (!content.tooltip.empty())
    {
        // The hot control keeps showing its tooltip even after the mouse has left it.
        if ((inside && state.m_Clip.GetEnabled()) || isActive || hot == id)
            state.SetHoverTooltip(content.tooltip);
        if (hasKeyboardFocus)
            state.SetKeyboardTooltip(content.tooltip);
    }
}

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // The raw event type is enough because a label asks for no control id, so adding one does not
    // shift the ids of the controls after it.
    if (state.GetEvent().type != kGUIEventRepaint)
        return;
    DrawGUIStyle(style, state, rect, content, false, false, false, false);
    const Vector2f& mouse = state.GetEvent().mousePosition;
    // The second test keeps a part of the label that is clipped away from showing its tooltip.
    if (!content.tooltip.empty() && GUIRectContains(rect, mouse) && GUIRectContains(state.m_Clip.GetVisibleRect(), mouse))
        state.SetHoverTooltip(content.tooltip);
}

namespace
{
// The shared rules of buttons and toggles; true on a click (release inside) or the space key.
bool HandleClickable(GUIState& state, const Rectf& rect, int32_t id)
{
    InputEvent& event = state.GetEvent();
    const bool inside = GUIRectContains(rect, event.mousePosition);
    switch (state.GetEventTypeForControl(event, id))
    {
    case InputEvent::kMouseDown:
        if (inside)
        {
            // Becoming hot on the press lets the later drag and release be recognised by id,
            // wherever the mouse is by then.
            state.m_Shared->hotControl = id;
            event.type = InputEvent::kUsed;
        }
        return false;
    case InputEvent::kMouseUp:
        if (state.m_Shared->hotControl == id)
        {
            // Cleared before the inside test, so a release outside cancels the click and still
            // frees the hot control.
            state.m_Shared->hotControl = 0;
            event.type = InputEvent::kUsed;
            if (inside)
            {
                state.m_OnGUI.changed = 1;
                return true;
            }
        }
        return false;
    case InputEvent::kMouseDrag:
        if (state.m_Shared->hotControl == id)
            event.type = InputEvent::kUsed;
        return false;
    case InputEvent::kKeyDown:
        // Character 32 is the space. This path needs keyboard control only and leaves the hot
        // control alone.
        if (event.character == 32 && state.m_KeyboardControl == id)
        {
            event.type = InputEvent::kUsed;
            state.m_OnGUI.changed = 1;
            return true;
        }
        return false;
    default:
        return false;
    }
}
}  // namespace

bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // The id is taken on every event, before the type is looked at: ids follow call order, and
    // skipping a call in one event would change the ids of later controls.
    const int32_t id = state.GetControlID(kGUIButtonHint, 0, rect);
    if (state.GetEventTypeForControl(state.GetEvent(), id) == kGUIEventRepaint)
    {
        DrawGUIStyleControl(style, state, rect, content, id, false);
        return false;
    }
    return HandleClickable(state, rect, id);
}

// Returns the value to keep, not whether a click happened, so the caller must store the result. On
// repaint the value passes through unchanged and selects the style's on or off states.
bool DoToggle(GUIState& state, const Rectf& rect, int32_t id, bool value, const GUIContent& content, const GUIStyle& style)
{
    if (state.GetEventTypeForControl(state.GetEvent(), id) == kGUIEventRepaint)
    {
        DrawGUIStyleControl(style, state, rect, content, id, value);
        return value;
    }
    return HandleClickable(state, rect, id) ? !value : value;
}
