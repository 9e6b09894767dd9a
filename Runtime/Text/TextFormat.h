#pragma once
// Rich-text markup: the tags of a UTF-16 string as FormatChange records, and the format stack that
// applies them while the string is walked.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Rect.h"

#include <cstdint>

enum FormatChangeKind
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 16,
    kFormatImage = 32,
    kFormatPop = 0x8000
};

struct FormatChange
{
    int startPosition = 0;
    int skipCharacters = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int size = 0;
    int material = 0;
    Rectf imageRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    int flags = 0;
};

struct TextFormat
{
    uint32_t style = 0;
    ColorRGBA32 color;
    int size = 0;
    int material = 0;
};

class TextFormatStack
{
public:
    TextFormatStack() : m_Entries(kMemTempAlloc) {}
    void Init(uint32_t style, ColorRGBA32 color, int size, int material);
    // A closing record pops (the seed entry stays); any other pushes a copy of the top changed by it.
    void Apply(const FormatChange& change);
    const TextFormat& Top() const { return m_Entries.back(); }

private:
    dynamic_array<TextFormat> m_Entries;
};

// The tags of the text in text order; empty when the text holds no valid (balanced) markup.
void ParseMarkup(const uint16_t* text, int length, dynamic_array<FormatChange>& out);
