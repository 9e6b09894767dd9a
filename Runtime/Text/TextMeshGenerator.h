#pragma once
// The text mesh cache: one TextMeshGenerator per distinct text and layout settings, holding the
// Mesh of one layout run, the text rectangle and the cursor positions. Entries not asked for during
// more than 5 rendered frames are freed by the text module's frame hook.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class Font;
class Mesh;
struct VertexFormatRequest;

class TextMeshGenerator
{
public:
    struct Key
    {
        int fontInstanceID = 0;
        int anchor = 0;
        int alignment = 0;
        float wrapWidth = 0.0f;
        float tabSize = 4.0f;
        float lineSpacing = 1.0f;
        bool richText = true;
        bool pixelCorrect = false;
        int fontSize = 0;
        float pixelScale = 1.0f;
        int fontStyle = 0;
        ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    };

    TextMeshGenerator(const uint16_t* text, int length, const Key& key);
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    // Lays the text out with the font and builds the mesh (a missing font leaves it empty).
    void Generate(Font* font);
    bool Matches(const uint16_t* text, int length, const Key& key) const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    const Key& GetKey() const { return m_Key; }
    int GetTextLength() const { return int(m_Text.size()); }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    void SetLastUsedFrame(int frame) { m_LastUsedFrame = frame; }

    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

private:
    Key m_Key;
    dynamic_array<uint16_t> m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    Rectf m_Rect;
    Mesh* m_Mesh;
    int m_LastUsedFrame;
};

// The cache entry for a text and its settings (never null). A null font takes the built-in
// "Arial.ttf"; without that the entry's mesh is empty.
TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment, float wrapWidth,
                                        float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                        float pixelScale, int fontSize, int fontStyle);
void FlushTextMeshGenerators();
void GarbageCollectTextMeshGenerators();
size_t GetTextMeshGeneratorCount();
// The vertex format of text meshes: position, colour and uv0 (mask 13).
const VertexFormatRequest& GetTextVertexFormat();
// The built-in "Arial.ttf" font, looked up once (null when the resources do not have it).
Font* GetBuiltinFont();
void ForgetBuiltinFont();
