#pragma once
// TextGenerator: the native record behind the managed TextGenerator (the UI's text). Populate lays
// text out once or, with best fit, searches for the largest font size that fits the extents, places
// the result by anchor and pivot and keeps vertices, characters and lines with y growing upwards.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Text/UIVertex.h"

#include <cstddef>
#include <cstdint>

class Font;

// The settings of one Populate, in the order the managed call passes them.
struct TextGenerationSettings
{
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int minFontSize = 0;
    int maxFontSize = 0;
    int verticalOverflow = 0;    // 0 truncate, 1 overflow
    int horizontalOverflow = 0;  // 0 wrap, 1 overflow
    bool updateBounds = false;
    int anchor = 0;  // 0..8, row by row from the upper left
    Vector2f extents = Vector2f(0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
    bool deviceColorOrder = false;
};

class TextGenerator
{
public:
    TextGenerator();

    // Fills the record from UTF-8 text; answers the generated flag (false without a font, and then
    // nothing else changes). With trials set, each best-fit trial size is appended to it.
    bool Populate(const char* text, size_t length, const TextGenerationSettings& settings, dynamic_array<int>* trials = nullptr);

    // The offset that places a text rectangle (top, height) in extents by anchor and pivot.
    static Vector2f GetTextAnchorOffset(const Vector2f& extents, float textTop, float textHeight, int anchor, const Vector2f& pivot);

    bool IsGenerated() const { return m_Generated; }
    int GetVertexCount() const { return m_Generated ? m_VertexCount : 0; }
    int GetCharacterCount() const { return m_Generated ? int(m_Characters.size()) : 0; }
    int GetLineCount() const { return m_Generated ? int(m_Lines.size()) : 0; }
    int GetFontSizeUsedForBestFit() const { return m_FontSizeUsedForBestFit; }
    const Vector2f& GetRectExtents() const { return m_RectExtents; }
    // The arrays as they stand (also before a Populate, or after one without a font).
    const dynamic_array<UIVertex>& GetVertices() const { return m_Vertices; }
    const dynamic_array<UICharInfo>& GetCharacters() const { return m_Characters; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }

private:
    dynamic_array<UIVertex> m_Vertices;
    dynamic_array<UICharInfo> m_Characters;
    dynamic_array<UILineInfo> m_Lines;
    dynamic_array<uint16_t> m_Text;
    bool m_Generated;
    Vector2f m_RectExtents;
    int m_VertexCount;
    int m_FontSizeUsedForBestFit;
};
