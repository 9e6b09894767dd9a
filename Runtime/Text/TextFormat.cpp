/*
 * Turns rich-text tags in UTF-16 text into a flat list of format changes and keeps the stack of
 * formats those changes act on. ParseMarkup scans for '<', has ReadMarkupTag decode each tag into
 * a record, and keeps the list only if every opening record is closed in nested order. A caller
 * seeds a TextFormatStack with Init and then passes the records to Apply in text order: an opening
 * record pushes a format, a closing one returns to the format before it.
 */
#include "Text/TextFormat.h"

#include "Foundation/Strings/NumberConversion.h"
#include "Math/ColorUtility.h"

#include <cstdio>
#include <string>

namespace
{
// The order here must match TagName and the kKinds table in ReadMarkupTag, since one index is used
// for all three.
const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
enum TagName
{
    kTagB,
    kTagI,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagCount
};

// Folds ASCII capitals only, so <COLOR=...> matches the lower-case names in kTagNames.
char Fold(uint16_t unit)
{
    char c = char(uint8_t(unit & 0xFF));
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// True when the tag name lies at text[at...].
bool NameAt(const uint16_t* text, int length, int at, const char* name, int& end)
{
    int i = at;
    for (const char* n = name; *n != 0; ++n, ++i)
        if (i >= length || Fold(text[i]) != *n)
            return false;
    // Written only on a full match. The caller must still check what follows the name, as this
    // accepts a mere prefix.
    end = i;
    return true;
}

// The value after '=' at text[at]: up to the next '>' (or a space inside a quad) or the end. The
// surrounding quotes of a value longer than two characters go. Each unit is taken as one byte.
std::string ReadMarkupValue(const uint16_t* text, int length, int at, bool inQuad, int& end)
{
    int i = at;
    while (i < length && text[i] != '>' && !(inQuad && text[i] == ' '))
        ++i;
    end = i;
    std::string value;
    for (int k = at; k < i; ++k)
        value.push_back(char(uint8_t(text[k] & 0xFF)));
    // Both ends must be the same quote: 'red' in quotes becomes red, while an empty pair of quotes
    // stays as it is.
    if (value.size() > 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// A value that can't be parsed gives opaque white, and the tag still counts as a tag.
ColorRGBA32 ParseColorValue(const std::string& value)
{
    ColorRGBA32 color;
    if (!ParseHtmlColorString(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

// Text that is no number gives 0. sscanf also accepts inf and nan, so the layout has to cope with
// non-finite quad sizes.
float ParseFloatValue(const std::string& value)
{
    float f = 0.0f;
    if (std::sscanf(value.c_str(), "%f", &f) != 1)
        f = 0.0f;
    return f;
}

// The attributes of a quad tag from position at up to '>' or the end; the position of the end.
int ReadQuadAttributes(const uint16_t* text, int length, int at, FormatChange& change)
{
    int i = at;
    while (i < length && text[i] != '>')
    {
        bool taken = false;
        for (int n = 0; n < kTagCount && !taken; ++n)
        {
            int nameEnd = 0;
            if (!NameAt(text, length, i, kTagNames[n], nameEnd) || nameEnd >= length || text[nameEnd] != '=')
                continue;
            // These names take no value inside a quad, so the scan steps over them like unknown
            // text.
            if (n == kTagB || n == kTagI || n == kTagQuad)
                continue;
            int valueEnd = 0;
            const std::string value = ReadMarkupValue(text, length, nameEnd + 1, true, valueEnd);
            switch (n)
            {
                case kTagColor: change.flags |= kFormatColor; change.color = ParseColorValue(value); break;
                case kTagSize: change.flags |= kFormatSize; change.size = StringToInt(value); break;
                case kTagMaterial: change.flags |= kFormatMaterial; change.material = StringToInt(value); break;
                case kTagX: change.imageRect.x = ParseFloatValue(value); break;
                case kTagY: change.imageRect.y = ParseFloatValue(value); break;
                case kTagWidth: change.imageRect.width = ParseFloatValue(value); break;
                case kTagHeight: change.imageRect.height = ParseFloatValue(value); break;
                default: break;
            }
            // Lands on the space or '>' after the value, always beyond the name, so the loop moves
            // forward.
            i = valueEnd;
            taken = true;
        }
        if (!taken)
            ++i;
    }
    return i;
}

// One tag from the '<' at text[at]; its last position in end.
bool ReadMarkupTag(const uint16_t* text, int length, int at, FormatChange& change, int& end)
{
    if (at + 1 >= length)
        return false;
    int i = at + 1;
    const bool closing = text[i] == '/';
    if (closing)
        ++i;
    int tag = -1, nameEnd = 0;
    for (int n = 0; n < kTagCount; ++n)
    {
        int e = 0;
        // A name that runs up to the end of the text has no delimiter after it and is no tag.
        if (!NameAt(text, length, i, kTagNames[n], e) || e >= length)
            continue;
        const uint16_t next = text[e];
        // The delimiter settles prefix matches. A closing tag can't carry a value, and only a quad
        // may have a space after its name.
        if (next == '>' || (next == '=' && !closing) || (next == ' ' && n == kTagQuad))
        {
            tag = n;
            nameEnd = e;
            break;
        }
    }
    if (tag < 0)
        return false;
    change = FormatChange();
    change.startPosition = at;
    static const int kKinds[kTagCount] = {kFormatBold, kFormatItalic, kFormatColor, kFormatSize, kFormatMaterial, kFormatImage, 0, 0, 0, 0};
    if (closing)
    {
        change.flags = kKinds[tag] | kFormatPop;
        end = nameEnd;
        return true;
    }
    // x, y, width and height have kind 0 and become a bare pop. No opening record has kind 0, so
    // such a tag always fails the balance check and discards all markup.
    change.flags = kKinds[tag] == 0 ? kFormatPop : kKinds[tag];
    int position = nameEnd;
    if (tag == kTagQuad)
    {
        position = ReadQuadAttributes(text, length, nameEnd, change);
        change.flags |= kFormatImage;
    }
    else if (text[nameEnd] == '=')
    {
        const std::string value = ReadMarkupValue(text, length, nameEnd + 1, false, position);
        if (tag == kTagColor)
            change.color = ParseColorValue(value);
        else if (tag == kTagSize)
            change.size = StringToInt(value);
        else if (tag == kTagMaterial)
            change.material = StringToInt(value);
    }
    // An unterminated value or quad runs to the end of the text; clamping keeps the skipped range
    // inside it.
    end = position < length ? position : length - 1;
    return true;
}

// Compares whole flag sets against a stack of open ones: <b><i></b></i> fails at </b>, because
// italic is on top.
bool MarkupIsBalanced(const dynamic_array<FormatChange>& changes)
{
    dynamic_array<int> kinds(kMemTempAlloc);
    for (const FormatChange& change : changes)
    {
        if (change.flags & kFormatPop)
        {
            if (kinds.empty() || kinds.back() != (change.flags & ~kFormatPop))
                return false;
            kinds.pop_back();
        }
        else
            kinds.push_back(change.flags);
    }
    return kinds.empty();
}
}  // namespace

// The seed entry is the base format. Apply reads the top of the stack, so this must run first.
void TextFormatStack::Init(uint32_t style, ColorRGBA32 color, int size, int material)
{
    m_Entries.clear();
    TextFormat& seed = m_Entries.push_back();
    seed.style = style;
    seed.color = color;
    seed.size = size;
    seed.material = material;
}

void TextFormatStack::Apply(const FormatChange& change)
{
    if (change.flags & kFormatPop)
    {
        // The seed is never popped, so a surplus pop leaves the base format in force.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    // Starts from a copy of the current format, so nested tags add up: <i> inside <b> gives both
    // styles, and popping restores bold alone.
    TextFormat next = m_Entries.back();
    next.style |= uint32_t(change.flags & (kFormatBold | kFormatItalic));
    if (change.flags & kFormatColor)
        next.color = change.color;
    if (change.flags & kFormatSize)
        next.size = change.size;
    if (change.flags & kFormatMaterial)
        next.material = change.material;
    m_Entries.push_back(next);
}

// For <b>a</b> this yields two records: position 0 skipping 3 characters, and position 4 skipping
// 4. Earlier contents of the list are dropped.
void ParseMarkup(const uint16_t* text, int length, dynamic_array<FormatChange>& out)
{
    out.clear();
    for (int a = 0; a < length;)
    {
        FormatChange change;
        int b = 0;
        if (text[a] == '<' && ReadMarkupTag(text, length, a, change, b))
        {
            change.skipCharacters = b - a + 1;
            out.push_back(change);
            if (change.flags & kFormatImage)
            {
                // A quad has no closing tag, so it gets a twin at the same position. The equal
                // flags satisfy the balance check, and skipping 0 avoids counting the tag's
                // characters twice.
                FormatChange twin = change;
                twin.skipCharacters = 0;
                twin.flags |= kFormatPop;
                out.push_back(twin);
            }
            a = b + 1;
        }
        else
            ++a;
    }
    // All or nothing: one unbalanced tag empties the list, and every tag then stays in the text as
    // plain letters.
    if (!MarkupIsBalanced(out))
        out.clear();
}
