/*
 * Turns UTF-8 text and its settings into vertices, character records and lines placed around a
 * pivot. Populate converts the text and runs a fresh TextLayout for each trial size, which writes
 * straight into m_Vertices; without best fit there is a single trial. The last layout's rectangle
 * gives GetTextAnchorOffset the shift to apply, and the results are copied out with y negated,
 * because the layout's y grows downwards. The copying has to come before the layout is reset.
 * m_Generated turns true only at the very end, so a call without a font leaves the counts at zero.
 */
#include "Text/TextGenerator.h"

#include "Foundation/Unicode/UnicodeConversion.h"
#include "Text/Font.h"
#include "Text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
const float kGeneratorUnbounded = 3.4028235e38f;
const int kGeneratorMaxFontSize = 500;

// The negated comparison also sends NaN to the upper limit, and the lower limit keeps the cast to
// int in range. A size of 14 at scale 1.5 gives 21; 400 at scale 2 gives 500.
int ScaledFontSize(int size, float scaleFactor)
{
    const float scaled = std::floor(float(size) * scaleFactor);
    if (!(scaled < float(kGeneratorMaxFontSize)))
        return kGeneratorMaxFontSize;
    return scaled > -2.0e9f ? int(scaled) : -2000000000;
}

// The layout writes only position, uv0 and color, so normal, uv1 and tangent reach the caller as
// they are set here.
UIVertex DefaultVertex()
{
    UIVertex v;
    v.position = Vector3f(0.0f, 0.0f, 0.0f);
    v.normal = Vector3f(0.0f, 0.0f, -1.0f);
    v.color = ColorRGBA32(255, 255, 255, 255);
    v.uv0 = Vector2f(0.0f, 0.0f);
    v.uv1 = Vector2f(0.0f, 0.0f);
    v.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    return v;
}
}  // namespace

TextGenerator::TextGenerator()
    : m_Vertices(kMemDynamicArray),
      m_Characters(kMemDynamicArray),
      m_Lines(kMemDynamicArray),
      m_Text(kMemDynamicArray),
      m_Generated(false),
      m_RectExtents(0.0f, 0.0f),
      m_VertexCount(0),
      m_FontSizeUsedForBestFit(0)
{
}

// Works with y growing downwards. The layout has already aligned the lines about x = 0, so x needs
// only the column's point and no text width. With extents 200 by 100, pivot 0.5 by 0.5, anchor 4,
// top 3 and height 20, x is 100 - 100 = 0 and y is 40 - 3 - 50 = -13.
Vector2f TextGenerator::GetTextAnchorOffset(const Vector2f& extents, float textTop, float textHeight, int anchor, const Vector2f& pivot)
{
    static const float kColumn[3] = {0.0f, 0.5f, 1.0f};
    const int column = anchor >= 0 ? anchor % 3 : 0;
    const int row = anchor >= 0 ? anchor / 3 : 0;
    float x = extents.x * kColumn[column] - extents.x * pivot.x;
    float y;
    if (row == 0)
        y = -textTop;
    else if (row == 1)
        y = (extents.y - textHeight) / 2.0f - textTop;
    else
        y = extents.y - (textHeight + textTop);
    y -= (1.0f - pivot.y) * extents.y;
    return Vector2f(std::floor(x + 0.5f), std::floor(y + 0.5f));
}

bool TextGenerator::Populate(const char* text, size_t length, const TextGenerationSettings& s, dynamic_array<int>* trials)
{
    m_Generated = false;
    Font* font = s.font;
    if (font == nullptr)
        return false;

    const int anchor = s.anchor >= 0 && s.anchor <= 8 ? s.anchor : 0;
    const int alignment = anchor % 3;
    // The small addition keeps zero extents above zero, since the layout takes a maxWidth of 0 as
    // no wrapping.
    Vector2f pixelExtents(s.extents.x * s.scaleFactor + 0.0001f, s.extents.y * s.scaleFactor + 0.0001f);
    if (s.verticalOverflow == 1)
        pixelExtents.y = kGeneratorUnbounded;
    if (s.horizontalOverflow == 1)
        pixelExtents.x = kGeneratorUnbounded;
    bool bestFit = s.bestFit && !(s.verticalOverflow == 1 && s.horizontalOverflow == 1);

    int fontSize = s.fontSize;
    if (fontSize == 0 && font->IsDynamic())
        fontSize = font->GetFontSize();
    int minimum = ScaledFontSize(s.minFontSize, s.scaleFactor);
    int maximum = ScaledFontSize(std::max(s.maxFontSize, s.minFontSize), s.scaleFactor);
    int startSize = ScaledFontSize(fontSize, s.scaleFactor);
    if (bestFit)
        startSize = std::min(std::max(startSize, minimum), maximum);

    m_Text.clear();
    if (text != nullptr && length > 0 && !ConvertUTF8ToUTF16Array(text, length, m_Text))
        m_Text.clear();
    // Four vertices per byte of the text bound the four per character the layout writes.
    const size_t vertexCount = 4 * length + 4;

    TextLayoutSettings layoutSettings;
    layoutSettings.text = m_Text.data();
    layoutSettings.textLength = int(m_Text.size());
    layoutSettings.font = font;
    layoutSettings.color = s.color;
    layoutSettings.fontSize = startSize;
    layoutSettings.scaleFactor = s.scaleFactor;
    layoutSettings.maxWidth = pixelExtents.x;
    layoutSettings.maxHeight = pixelExtents.y;
    layoutSettings.richText = s.richText;
    layoutSettings.fontStyle = s.fontStyle;
    layoutSettings.lineSpacing = s.lineSpacing;
    layoutSettings.alignment = alignment;
    layoutSettings.tabSize = 4;
    layoutSettings.pixelCorrect = true;
    layoutSettings.pixelScale = 1.0f;
    layoutSettings.deviceColorOrder = s.deviceColorOrder;
    layoutSettings.generateOutOfBounds = s.generateOutOfBounds;
    layoutSettings.alignByGeometry = s.alignByGeometry;

    int trial = startSize;
    std::optional<TextLayout> layout;
    // Binary search between minimum and maximum. With 10 to 40 and a start of 20 that fits, the
    // next trial is 30; if that fails, the maximum becomes 29 and the next is 25. The mean rounds
    // up, since rounding down would retry the lower of two neighbouring sizes for ever. The exit
    // test comes after a layout, so the one kept always belongs to the final trial, which is the
    // minimum when no size fits.
    for (;;)
    {
        if (m_Vertices.size() != vertexCount)
            m_Vertices.resize_initialized(vertexCount, DefaultVertex());
        layoutSettings.vertices = m_Vertices.data();
        layoutSettings.vertexCount = int(vertexCount);
        // TextLayout multiplies startSize by this ratio to get the trial size back, and scales the
        // size tags by it as well.
        layoutSettings.sizeRatio = startSize != 0 ? float(trial) / float(startSize) : 1.0f;
        layout.emplace(layoutSettings);
        const bool fits = layout->Prepare() && layout->Layout();
        if (trials != nullptr)
            trials->push_back(trial);
        if (!bestFit || maximum <= minimum)
            break;
        if (fits)
            minimum = trial;
        else
            maximum = trial - 1;
        trial = (minimum + maximum + 1) / 2;
        layout.reset();
    }
    m_FontSizeUsedForBestFit = trial;

    const Rectf textRect = layout->GetTextRect();
    // Anchoring needs the real extents, not the unbounded values that only lift the layout's
    // limits.
    m_RectExtents = Vector2f(s.extents.x * s.scaleFactor + 0.0001f, s.extents.y * s.scaleFactor + 0.0001f);
    if (s.updateBounds)
    {
        if (s.verticalOverflow == 1)
            m_RectExtents.y = textRect.height;
        if (s.horizontalOverflow == 1)
            m_RectExtents.x = textRect.width;
    }
    const Vector2f offset = GetTextAnchorOffset(m_RectExtents, textRect.y, textRect.height, anchor, s.pivot);

    m_VertexCount = std::min(layout->GetVerticesWritten(), int(m_Vertices.size()));
    m_Vertices.resize_uninitialized(size_t(m_VertexCount));
    for (UIVertex& v : m_Vertices)
    {
        v.position.x += offset.x;
        v.position.y = -(v.position.y + offset.y);
    }
    const dynamic_array<Vector2f>& cursor = layout->GetCursorPositions();
    const dynamic_array<float>& widths = layout->GetAdvanceWidths();
    m_Characters.resize_uninitialized(cursor.size());
    for (size_t i = 0; i < cursor.size(); ++i)
    {
        m_Characters[i].cursorPos = Vector2f(cursor[i].x + offset.x, -(cursor[i].y + offset.y));
        m_Characters[i].charWidth = i < widths.size() ? widths[i] : 0.0f;
    }
    const dynamic_array<UILineInfo>& lines = layout->GetLines();
    m_Lines.resize_uninitialized(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        m_Lines[i] = lines[i];
        m_Lines[i].topY = -(lines[i].topY + offset.y);
    }
    layout.reset();
    m_Generated = true;
    return true;
}
