/*
 * Turns character indices into positions and back through the text module, and draws a text
 * field's caret, selection and composition underline. Positions come from the same generator
 * lookup as the size queries, and the two rectangle functions split a span into lines by plain
 * arithmetic, without touching GUI state. Drawing runs in a fixed order of background, marks, then
 * content, so the text lies over the selection. The drawing helpers narrow the global clip
 * rectangle and must set it back to the visible one before they return.
 */
#include "IMGUI/GUIStyleTextField.h"

#include "IMGUI/GUIClip.h"
#include "IMGUI/GUIMaterials.h"
#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleSizing.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/GUITextureDrawing.h"
#include "Text/Font.h"
#include "Text/TextMeshGenerator.h"
#include "Textures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
using guidraw::Intersect;
using guidraw::Multiply;
using guidraw::ToBytes;




void Fill(const Rectf& r, const ColorRGBAf& color)
{
    // Skipping empty rectangles lets callers pass spans that came out with no width or a negative
    // one.
    if (r.width <= 0.0f || r.height <= 0.0f)
        return;
    DrawGUITexture(r, GetBuiltinWhiteTexture(), 0, 0, 0, 0, ToBytes(color), GetGUIBlendMaterial());
}

// The content rectangle the cursor and selection are cut to: with text clipping it follows the
// content and clip offsets (as the text does) within the visible rectangle.
Rectf SelectionClip(const GUIStyle& style, const GUIState& state, const Rectf& rect)
{
    Rectf r = GetGUIStyleContentRect(style, rect);
    // The clip rectangle stays changed on return; each caller resets it after its last fill.
    // Without text clipping it is the whole visible rectangle, and the returned content rectangle
    // is neither shifted nor cut.
    SetGUIClipRect(state.m_Clip.GetVisibleRect());
    if (style.m_TextClipping != 0)
    {
        const Vector2f shift = style.m_ContentOffset + style.m_ClipOffset;
        r = Intersect(Rectf(r.x + shift.x, r.y + shift.y, r.width, r.height), state.m_Clip.GetVisibleRect());
        SetGUIClipRect(r);
    }
    return r;
}

void DrawCursorOrSelection(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    if (!state.IsEnabled())
        return;
    const Rectf r = SelectionClip(style, state, rect);
    const float h = GetGUIStyleLineHeight(style);
    const Vector2f clip = style.m_ClipOffset;
    if (first == last)
    {
        // The position includes the content and the clip offset. The clip offset is taken out
        // again for drawing, so the caret is moved by the content offset alone.
        Vector2f p = GetGUIStyleCursorPixelPosition(style, state, rect, content, first) - clip;
        // A caret after the last character at the right edge moves one point left to stay inside:
        // in a rectangle from 10 to 110 a caret at 110 is drawn from 109 to 110.
        if (first == int(content.text.size()) && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        Fill(Rectf(p.x, p.y, 1.0f, h), Multiply(cursorColor, state.m_OnGUI.color));
    }
    else
    {
        // A selection may be made backwards, with last before first. The rectangle function needs
        // its ends in text order, hence the min and max.
        const Vector2f a = GetGUIStyleCursorPixelPosition(style, state, rect, content, std::min(first, last)) - clip;
        const Vector2f b = GetGUIStyleCursorPixelPosition(style, state, rect, content, std::max(first, last)) - clip;
        const ColorRGBAf color = Multiply(selectionColor, state.m_OnGUI.color);
        for (const Rectf& fill : CalcGUISelectionRects(r, a, b, h))
            Fill(fill, color);
    }
    SetGUIClipRect(state.m_Clip.GetVisibleRect());
}

void DrawCompositionUnderline(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyleState& s,
                              int first, int last)
{
    if (!state.IsEnabled())
        return;
    const Rectf r = SelectionClip(style, state, rect);
    const float h = GetGUIStyleLineHeight(style);
    const Vector2f clip = style.m_ClipOffset;
    const Vector2f a = GetGUIStyleCursorPixelPosition(style, state, rect, content, std::min(first, last)) - clip;
    const Vector2f b = GetGUIStyleCursorPixelPosition(style, state, rect, content, std::max(first, last)) - clip;
    // The underline takes the colour of the text it belongs to, using the style state chosen for
    // this draw, and not the cursor or selection colour.
    const ColorRGBAf color = Multiply(Multiply(state.m_OnGUI.color, state.m_OnGUI.contentColor), s.m_TextColor);
    for (const Rectf& line : CalcGUICompositionUnderline(r, a, b, h))
        Fill(line, color);
    SetGUIClipRect(state.m_Clip.GetVisibleRect());
}

TextMeshGenerator* MeasuringGenerator(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content)
{
    // Shares the measuring colour with the size queries, so both ask the generator for text in the
    // same colour.
    return GetGUIStyleTextGenerator(style, state, rect, content, GetGUIStyleMeasuringColor(style, state));
}
}  // namespace

std::vector<Rectf> CalcGUISelectionRects(const Rectf& r, const Vector2f& a, const Vector2f& b, float h)
{
    std::vector<Rectf> out;
    float startX = a.x;
    // Ends with equal y share a line and give one rectangle. Otherwise, with r from 0 to 100, h
    // 20, a at (30, 0) and b at (20, 40), the result is (30, 0, 70, 20), (0, 20, 100, 20) and (0,
    // 40, 21, 20).
    if (a.y != b.y)
    {
        out.push_back(Rectf(a.x, a.y, r.x + r.width - a.x, h));
        // One rectangle covers all the lines between. When b is on the very next line the
        // remaining height is 0 and none is added.
        if (b.y - a.y - h > 0.0f)
            out.push_back(Rectf(r.x, a.y + h, r.width, b.y - a.y - h));
        // The selection ends before the first character of this line, so a sliver one point wide
        // is avoided.
        if (b.x == r.x)
            return out;
        startX = r.x;
    }
    out.push_back(Rectf(startX, b.y, b.x - startX + 1.0f, h));
    return out;
}

std::vector<Rectf> CalcGUICompositionUnderline(const Rectf& r, const Vector2f& a, const Vector2f& b, float h)
{
    std::vector<Rectf> out;
    // The thickness is 3% of the line height but at least one point: a height of 20 gives 1, a
    // height of 50 gives 1.5.
    const float t = std::max(0.03f * h, 1.0f);
    float x = a.x, y = a.y;
    // Bounded by the lines between the two ends, so a huge or broken height cannot loop for long.
    const float step = std::ceil(h);
    // The 0.01 keeps a rounding difference in y from adding a line. With r from 0 to 100, h 20, a
    // at (30, 0) and b at (20, 40), the loop adds underlines at y 18 and 38, and the last one
    // follows at 58.
    while (step > 0.0f && y < b.y - 0.01f && out.size() < 4096)
    {
        out.push_back(Rectf(x, y + 0.95f * h - t, r.x + r.width - x + 1.0f, t));
        y += step;
        // After the first line the underline starts at the content's left edge.
        x = r.x;
    }
    out.push_back(Rectf(x, y + 0.95f * h - t, b.x + 1.0f - x, t));
    return out;
}

Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content, int index)
{
    ITextRendering* text = GetITextRendering();
    TextMeshGenerator* generator = text != nullptr ? MeasuringGenerator(style, state, rect, content) : nullptr;
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    // The module answers relative to the unshifted content rectangle, so both offsets are added
    // here. GetGUIStyleCursorStringIndex subtracts the same two from its point; change them
    // together or clicks and carets drift apart.
    return text->GetCursorPosition(*generator, GetGUIStyleContentRect(style, rect), index) + style.m_ContentOffset + style.m_ClipOffset;
}

int GetGUIStyleCursorStringIndex(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content,
                                 const Vector2f& point)
{
    ITextRendering* text = GetITextRendering();
    TextMeshGenerator* generator = text != nullptr ? MeasuringGenerator(style, state, rect, content) : nullptr;
    if (generator == nullptr)
        return 0;
    return text->GetCursorIndexAtPosition(*generator, GetGUIStyleContentRect(style, rect), point - style.m_ContentOffset - style.m_ClipOffset);
}

int GetGUIStyleNumCharactersThatFitWithinWidth(const GUIStyle& style, const std::u16string& text, float width)
{
    ITextRendering* module = GetITextRendering();
    Font* font = GetGUIStyleFont(style);
    if (module == nullptr || font == nullptr)
        return 0;
    // Works from the font directly, without a laid-out content, so no rectangle is needed. The
    // text's length is in UTF-16 units, and a width of 100 with padding 4 and 4 leaves 92 for
    // characters.
    return module->GetCharacterIndexAtWidth(*font, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                                            width - float(style.m_Padding.m_Left) - float(style.m_Padding.m_Right), style.m_FontSize,
                                            style.m_FontStyle);
}

void DrawGUIStyleCursor(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int index,
                        const ColorRGBAf& cursorColor)
{
    if (!state.IsEnabled())
        return;
    // Sets no clip rectangle of its own, unlike the selection drawing, so the caret is drawn under
    // the one already in force.
    const Vector2f p = GetGUIStyleCursorPixelPosition(style, state, rect, content, index) - style.m_ClipOffset;
    Fill(Rectf(p.x, p.y, 1.0f, GetGUIStyleLineHeight(style)), Multiply(cursorColor, state.m_OnGUI.color));
}

void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover,
                                   bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition, int firstSelected,
                                   int lastSelected, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    // Rounds halves upwards, also below zero: 10.5 becomes 11 and -2.5 becomes -2. Position and
    // size are rounded separately, and everything below uses the rounded rectangle, which keeps
    // background, marks and text aligned.
    auto round = [](float v) { return std::floor(v + 0.5f); };
    const Rectf r(round(rect.x), round(rect.y), round(width), round(height));
    const GUIStyleState& s = GetGUIStyleState(style, state, isHover, isActive, on, hasKeyboardFocus);
    DrawGUIStyleBackground(style, state, r, s);
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawCompositionUnderline(style, state, r, content, s, firstSelected, lastSelected);
            // Collapsing the range makes the next call draw a caret at the composition's end
            // instead of a selection over it.
            firstSelected = lastSelected;
        }
        DrawCursorOrSelection(style, state, r, content, firstSelected, lastSelected, cursorColor, selectionColor);
    }
    DrawGUIStyleContent(style, state, r, content, s);
}
