/*
 * Measures a style's content by taking the text size from the text generator and the image size
 * from the texture, then combining them by image position: 0 is side by side, 1 stacked, 2 image
 * alone, 3 text alone. Padding is added at the end, and a non-zero fixed size replaces the
 * measured one. The helpers return zero for a part that is not shown, so the code that combines
 * the two can add or compare them without asking.
 */
#include "IMGUI/GUIStyleSizing.h"

#include "IMGUI/GUIState.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Text/TextMeshGenerator.h"
#include "Textures/Texture.h"

#include <algorithm>

ColorRGBAf GetGUIStyleMeasuringColor(const GUIStyle& style, const GUIState& state)
{
    const ColorRGBAf& a = state.m_OnGUI.color;
    const ColorRGBAf& b = state.m_OnGUI.contentColor;
    const ColorRGBAf& c = style.m_Normal.m_TextColor;
    // All four channels multiply, so white in two of the colours leaves the third unchanged.
    // Alphas of 1, 0.8 and 0.5 give 0.4, or 0.2 while the GUI is disabled.
    ColorRGBAf out(a.r * b.r * c.r, a.g * b.g * c.g, a.b * b.b * c.b, a.a * b.a * c.a);
    if (!state.IsEnabled())
        out.a *= 0.5f;
    return out;
}

namespace
{
ColorRGBAf MeasuringColor(const GUIStyle& style, const GUIState& state) { return GetGUIStyleMeasuringColor(style, state); }

Vector2f TextSize(const GUIStyle& style, const GUIState& state, const GUIContent& content, const Rectf& rect, const ColorRGBAf& color)
{
    if (content.text.empty() || style.m_ImagePosition == 2)
        return Vector2f(0.0f, 0.0f);
    TextMeshGenerator* generator = GetGUIStyleTextGenerator(style, state, rect, content, color);
    return generator != nullptr ? Vector2f(generator->GetRect().width, generator->GetRect().height) : Vector2f(0.0f, 0.0f);
}

Vector2f ImageSize(const GUIStyle& style, const GUIContent& content)
{
    if (content.image == 0 || style.m_ImagePosition == 3)
        return Vector2f(0.0f, 0.0f);
    // The content holds an instance ID, not a pointer. An ID that yields no texture counts as no
    // image.
    Texture* image = PPtr<Texture>::FromInstanceID(content.image);
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0.0f, 0.0f);
}

float HorizontalPadding(const GUIStyle& style) { return float(style.m_Padding.m_Left + style.m_Padding.m_Right); }
float VerticalPadding(const GUIStyle& style) { return float(style.m_Padding.m_Top + style.m_Padding.m_Bottom); }
}  // namespace

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIState& state, const GUIContent& content)
{
    return CalcGUIStyleSizeWithConstraints(style, state, content, Vector2f(0.0f, 0.0f));
}

Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIState& state, const GUIContent& content, const Vector2f& limits)
{
    // With both sides fixed nothing depends on the content, so the text layout is skipped.
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    const Vector2f text = TextSize(style, state, content, Rectf(0, 0, 0, 0), MeasuringColor(style, state));
    Vector2f image = ImageSize(style, content);
    const float maxW = limits.x, maxH = limits.y;
    // Scales the image to a new width or height, keeping its aspect ratio (never below 0: a text
    // wider or higher than the limit leaves no room for the image).
    auto byWidth = [&](float w) {
        w = std::max(w, 0.0f);
        // The height must be worked out before image.x is overwritten, as it needs the old width:
        // 200x100 brought to width 50 gives 100 * 50 / 200 = 25.
        image.y = image.x > 0.0f ? image.y * w / image.x : image.y;
        image.x = w;
    };
    auto byHeight = [&](float h) {
        h = std::max(h, 0.0f);
        image.x = image.y > 0.0f ? image.x * h / image.y : image.x;
        image.y = h;
    };
    Vector2f size(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
    case 0:
        if (image.x > 0.0f)
        {
            // A limit of 0 switches its test off. With text 40x20, image 100x50 and limits 100x40
            // both tests hold; the width's scale 0.6 is below the height's 0.8, so the image
            // becomes 60x30 and the content 100x30.
            const bool tooHigh = maxH > 0.0f && image.y > maxH;
            const bool tooWide = maxW > 0.0f && text.x + image.x > maxW;
            // Over both limits the side that needs the smaller scale decides: the width's scale is the
            // room beside the text (comparing the whole width would let the result pass the limit).
            if (tooHigh && tooWide)
            {
                if ((maxW - text.x) / image.x < maxH / image.y)
                    byWidth(maxW - text.x);
                else
                    byHeight(maxH);
            }
            else if (tooHigh)
                byHeight(maxH);
            else if (tooWide)
                byWidth(maxW - text.x);
        }
        size = Vector2f(text.x + image.x, std::max(image.y, text.y));
        break;
    case 1:
        if (image.y > 0.0f)
        {
            // Stacked, the height is the shared side, so the image gets what the text leaves. With
            // text 60x20, image 100x100 and limits 80x70 the scales are 0.8 and 0.5; the image
            // becomes 50x50 and the content 60x70.
            const bool tooHigh = maxH > 0.0f && text.y + image.y > maxH;
            const bool tooWide = maxW > 0.0f && image.x > maxW;
            if (tooHigh && tooWide)
            {
                if (maxW / image.x < (maxH - text.y) / image.y)
                    byWidth(maxW);
                else
                    byHeight(maxH - text.y);
            }
            else if (tooHigh)
                byHeight(maxH - text.y);
            else if (tooWide)
                byWidth(maxW);
        }
        size = Vector2f(std::max(image.x, text.x), text.y + image.y);
        break;
    // An image or a text on its own keeps its measured size; the limits are not consulted.
    case 2:
        size = image;
        break;
    case 3:
        size = text;
        break;
    default:
        break;
    }
    // An image-only style is left out, so without an image it shrinks to its padding instead of
    // taking a line's height.
    if (content.text.empty() && content.image == 0 && style.m_ImagePosition != 2)
        size.y = GetGUIStyleLineHeight(style);
    // A fixed side already includes the padding: content 40 with padding 4 and 4 gives 48, while a
    // fixed width of 100 stays 100.
    size.x = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : size.x + HorizontalPadding(style);
    size.y = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : size.y + VerticalPadding(style);
    return size;
}

float CalcGUIStyleHeight(const GUIStyle& style, const GUIState& state, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    // The caller's width goes into the layout here, unlike the size query's empty rectangle,
    // because the height of wrapped text depends on it.
    const Vector2f text = TextSize(style, state, content, Rectf(0, 0, width, 1000.0f), MeasuringColor(style, state));
    const Vector2f image = ImageSize(style, content);
    float h = 0.0f;
    switch (style.m_ImagePosition)
    {
    case 0: h = std::max(image.y, text.y); break;
    case 1: h = image.y + text.y; break;
    case 2: h = image.y; break;
    case 3: h = text.y; break;
    default: break;
    }
    // Empty text without an image is one line high, as in CalcGUIStyleSizeWithConstraints: an empty
    // text field keeps its height when its first character is typed.
    if (content.text.empty() && content.image == 0 && style.m_ImagePosition != 2)
        h = GetGUIStyleLineHeight(style);
    return h + VerticalPadding(style);
}

void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    minWidth = maxWidth = 0.0f;
    // Without the text module nothing is measured.
    if (GetITextRendering() == nullptr)
        return;
    // Wrapping is turned off on a copy, so the caller's style keeps its setting while the full
    // unwrapped width is measured.
    GUIStyle unwrapped = style;
    unwrapped.m_WordWrap = false;
    const float w = TextSize(unwrapped, state, content, Rectf(0, 0, 0, 0), ColorRGBAf(1, 1, 1, 1)).x;
    maxWidth = w;
    // Wrapping text may be squeezed to 32 but is never asked to be wider than it is: a width of
    // 200 gives 32 to 200, a width of 20 gives 20 to 20.
    minWidth = style.m_WordWrap ? std::min(w, 32.0f) : w;
    const Vector2f image = ImageSize(style, content);
    if (image.x > 0.0f)
    {
        // Beside the text the image widens both bounds, above it the wider of the two counts, and
        // alone it replaces the text's width. Position 3 does not get here, since its image size
        // is zero.
        switch (style.m_ImagePosition)
        {
        case 0: minWidth += image.x; maxWidth += image.x; break;
        case 1: minWidth = std::max(minWidth, image.x); maxWidth = std::max(maxWidth, image.x); break;
        case 2: minWidth = maxWidth = image.x; break;
        default: break;
        }
    }
    minWidth += HorizontalPadding(style);
    maxWidth += HorizontalPadding(style);
}
