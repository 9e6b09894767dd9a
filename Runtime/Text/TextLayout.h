#pragma once
// TextLayout: a string, a Font and layout settings to positioned glyph quads (four vertices per
// character position), 16-bit triangle lists per material, cursor positions, advance widths and
// one record per line. Markup, word wrap, tab stops, line spacing, alignment, pixel snapping and
// kerning. Built, prepared, laid out once, read, destroyed. y grows downwards from the first line.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Text/TextFormat.h"
#include "Text/UIVertex.h"

#include <cstdint>

class Font;

struct TextLayoutSettings
{
    const uint16_t* text = nullptr;
    int textLength = 0;
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float maxWidth = 0.0f;
    float maxHeight = 3.4028235e38f;
    bool richText = false;
    int fontStyle = 0;
    float lineSpacing = 1.0f;
    int alignment = 0;
    int tabSize = 4;
    bool pixelCorrect = false;
    float pixelScale = 1.0f;
    float sizeRatio = 1.0f;
    bool deviceColorOrder = false;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
    UIVertex* vertices = nullptr;
    int vertexCount = 0;
};

class TextLayout
{
public:
    enum { kMaxMaterials = 8, kMaxCharacters = 16382 };

    explicit TextLayout(const TextLayoutSettings& settings);

    bool Prepare();
    bool Layout();
    Rectf GetTextRect() const;

    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    int GetCharacterCount() const { return m_CharacterCount; }
    int GetVerticesWritten() const { return m_VertexWrite; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_Cursor; }
    const dynamic_array<float>& GetAdvanceWidths() const { return m_Width; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    int GetFontSize() const { return m_FontSize; }
    float GetTabWidth() const { return float(m_TabWidth); }

private:
    float Snap(float v) const;
    float Scaled(float v, float size) const;
    bool ApplyFormatChanges(int& i);
    void PlaceSpace(int i);
    bool PlaceGlyph(int i, uint16_t c);
    bool PlaceTab(int i);
    bool EndLine(int i);
    bool WrapLine(int i);
    void AlignLine(int first, int last, int moveLast);
    bool FinishLine(int first, int end, float& advance);
    void OffsetCharacters(int first, int last, float dx, float dy);
    void SetQuad(int i, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d);
    void AddTriangles(int i, int material);
    float KerningScale() const;
    ColorRGBA32 VertexColor() const;

    TextLayoutSettings m_Settings;
    dynamic_array<uint16_t> m_Text;
    dynamic_array<FormatChange> m_Changes;
    TextFormatStack m_Stack;
    dynamic_array<uint16_t> m_Indices[kMaxMaterials];
    dynamic_array<Vector2f> m_Cursor;
    dynamic_array<float> m_Width;
    dynamic_array<float> m_Size;
    dynamic_array<UILineInfo> m_Lines;
    int m_FontSize;
    int m_MaterialCount;
    int m_CharacterCount;
    int m_TabWidth;
    int m_VertexWrite;
    size_t m_NextChange;
    Vector3f m_Pen;
    int m_Previous;
    int m_LineStart, m_WordStart, m_WordEnd;
    int m_Pending;
    float m_WordStartX, m_WordWidth, m_LineWidth, m_Widest;
    float m_Top, m_Bottom, m_PreviousDescent;
    bool m_Fits;
    bool m_FirstLine;
    bool m_HasTexture;
    float m_TextureWidth, m_TextureHeight;
};
