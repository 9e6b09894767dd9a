/*
 * Lays out UTF-16 text as four vertices per character, with index lists by material, cursor
 * positions, widths and lines; y grows downwards. Prepare must run before Layout, as it parses the
 * markup, requests the glyphs and sizes the arrays. Layout then walks the characters and places
 * them on the baseline of the line before, because a line's height is known only when it ends. At
 * that point EndLine or WrapLine aligns the line and FinishLine moves it down. A false from
 * FinishLine travels up and stops the walk, while m_Fits records an overflow even where the walk
 * goes on.
 */
#include "Text/TextLayout.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Text/Font.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kFloatMax = 3.4028235e38f;
}

TextLayout::TextLayout(const TextLayoutSettings& settings)
    : m_Settings(settings),
      m_Text(kMemTempAlloc),
      m_Changes(kMemTempAlloc),
      m_Cursor(kMemTempAlloc),
      m_Width(kMemTempAlloc),
      m_Size(kMemTempAlloc),
      m_Lines(kMemTempAlloc),
      m_MaterialCount(1),
      m_CharacterCount(0),
      m_TabWidth(0),
      m_VertexWrite(0),
      m_NextChange(0),
      m_Pen(0.0f, 0.0f, 0.0f),
      m_Previous(-1),
      m_LineStart(0),
      m_WordStart(0),
      m_WordEnd(0),
      m_Pending(0),
      m_WordStartX(0.0f),
      m_WordWidth(0.0f),
      m_LineWidth(0.0f),
      m_Widest(0.0f),
      m_Top(kFloatMax),
      m_Bottom(0.0f),
      m_PreviousDescent(0.0f),
      m_Fits(true),
      m_FirstLine(true),
      m_HasTexture(false),
      m_TextureWidth(0.0f),
      m_TextureHeight(0.0f)
{
    for (dynamic_array<uint16_t>& list : m_Indices)
        list.set_memory_label(kMemTempAlloc);
    if (settings.text != nullptr && settings.textLength > 0)
        m_Text.assign(settings.text, settings.text + settings.textLength);
    const int requested = settings.fontSize != 0 ? settings.fontSize : settings.font->GetFontSize();
    // A size of 20 with a ratio of 1.5 is laid out at 30. The added half rounds to the nearest
    // size, so a small float error in the ratio does not cost a whole size.
    m_FontSize = int(std::floor(float(requested) * settings.sizeRatio + 0.5f));
    m_Stack.Init(uint32_t(settings.fontStyle), settings.color, m_FontSize, 0);
}

namespace
{
// floor without the library call: exact for every float (those of magnitude 2^23 and more, and
// NaN, are their own floor).
inline float FastFloor(float v)
{
    if (!(std::fabs(v) < 8388608.0f))
        return v;
    // The cast truncates towards zero, which is one too high for negative fractions: -2.5 becomes
    // -2 and is then lowered to -3.
    const float t = float(int32_t(v));
    return t > v ? t - 1.0f : t;
}
}  // namespace

// Rounds to the nearest device pixel, halves upwards, with pixelScale device pixels to a unit: at
// a scale of 2, 3.3 becomes floor(7.1) / 2 = 3.5.
float TextLayout::Snap(float v) const
{
    return m_Settings.pixelCorrect ? FastFloor(v * m_Settings.pixelScale + 0.5f) / m_Settings.pixelScale : v;
}

// Takes a metric given at the font's own size to the wanted size, which counts as 500 at most. An
// ascent of 18 in a font of size 20 is 27 at size 30. If either size is zero the metric is
// returned unscaled, which also avoids the division by zero.
float TextLayout::Scaled(float v, float size) const
{
    const int fontSize = m_Settings.font->GetFontSize();
    return size != 0.0f && fontSize != 0 ? v * std::min(size, 500.0f) / float(fontSize) : v;
}

bool TextLayout::Prepare()
{
    Font& font = *m_Settings.font;
    const int length = int(m_Text.size());
    if (m_Settings.richText)
        ParseMarkup(m_Text.data(), length, m_Changes);
    // The records must be adjusted before they go to RequestCharactersInTexture, so that glyphs
    // are requested at the sizes PlaceGlyph looks up later. A size tag of 10 at scale 2 and ratio
    // 1.5 becomes 30.
    for (FormatChange& change : m_Changes)
    {
        if (change.flags & kFormatSize)
            change.size = change.size != 0 ? int(float(change.size) * m_Settings.scaleFactor * m_Settings.sizeRatio)
                                           : int(float(m_FontSize) * m_Settings.scaleFactor);
        if (change.flags & (kFormatMaterial | kFormatImage))
        {
            // AddTriangles indexes m_Indices with this number, so one out of range falls back to
            // material 0.
            if (change.material < 0 || change.material >= kMaxMaterials)
            {
                WarningString(Format("Only %d materials are allowed per TextMesh.", int(kMaxMaterials)));
                change.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }
    // The earlier value is put back afterwards instead of false, so a caller that had already set
    // the flag keeps it.
    const bool wasDisabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    // The space is requested even if the text has none, because the tab width below is built from
    // its advance.
    const uint16_t space = ' ';
    font.RequestCharactersInTexture(&space, 1, m_FontSize, m_Settings.pixelScale, uint32_t(m_Settings.fontStyle), nullptr);
    font.RequestCharactersInTexture(m_Text.data(), length, m_FontSize, m_Settings.pixelScale, uint32_t(m_Settings.fontStyle),
                                    &m_Changes);
    SetDisableImmediateDestruction(wasDisabled);

    // The glyph texture stays as the requests left it for the whole layout.
    const Texture* texture = font.GetTexture().Dereference();
    m_HasTexture = texture != nullptr;
    m_TextureWidth = texture != nullptr ? float(texture->GetDataWidth()) : 0.0f;
    m_TextureHeight = texture != nullptr ? float(texture->GetDataHeight()) : 0.0f;
    float spaceAdvance = font.GetCharacterAdvance(' ', m_FontSize, uint32_t(m_Settings.fontStyle), m_Settings.pixelScale);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    const float tab = float(m_Settings.tabSize) * spaceAdvance;
    // The test keeps the cast in range. A width of 0 tells PlaceTab that there are no tab stops.
    m_TabWidth = std::isfinite(tab) && std::fabs(tab) < 1.0e9f ? int(tab) : 0;

    m_Bottom = m_PreviousDescent = 0.0f;
    m_Top = kFloatMax;
    m_Pen = Vector3f(0.0f, 0.0f, 0.0f);
    // Four vertices are held back for the closing newline that Layout adds: a buffer of 84
    // vertices takes 20 characters of a text of 30.
    m_CharacterCount = std::max(0, std::min(length, (m_Settings.vertexCount - 4) / 4));
    if (m_CharacterCount > kMaxCharacters)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharacterCount = kMaxCharacters;
    }
    // The extra entry belongs to the closing newline at index m_CharacterCount.
    m_Cursor.resize_initialized(size_t(m_CharacterCount) + 1, Vector2f(0.0f, 0.0f));
    m_Width.resize_initialized(size_t(m_CharacterCount) + 1, 0.0f);
    m_Size.resize_initialized(size_t(m_CharacterCount) + 1, 0.0f);
    m_Indices[0].reserve(size_t(m_CharacterCount) * 6);
    m_VertexWrite = 0;
    m_Fits = true;
    return true;
}

ColorRGBA32 TextLayout::VertexColor() const
{
    ColorRGBA32 color = m_Stack.Top().color;
    if (m_Settings.deviceColorOrder && GetGraphicsCapabilities().needsToSwizzleVertexColors)
        std::swap(color.r, color.b);
    return color;
}

// The corners run upper left, upper right, lower right, lower left, and the uv assignments and
// AddTriangles rely on that order. Only positions are written. The caller's buffer must reach
// vertex 4 * i + 3.
void TextLayout::SetQuad(int i, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    UIVertex* v = m_Settings.vertices + 4 * i;
    v[0].position = a;
    v[1].position = b;
    v[2].position = c;
    v[3].position = d;
    m_VertexWrite = std::max(m_VertexWrite, 4 * i + 4);
}

void TextLayout::AddTriangles(int i, int material)
{
    dynamic_array<uint16_t>& list = m_Indices[material];
    // Sixteen bits hold this base for characters up to 16383, which is why the length has to be
    // capped before the walk.
    const uint16_t base = uint16_t(4 * i);
    const size_t at = list.size();
    if (at + 6 > list.capacity())
        list.reserve(std::max<size_t>(2 * list.capacity(), at + 6));
    list.resize_uninitialized(at + 6);
    uint16_t* out = list.data() + at;
    // Two triangles share the diagonal from corner 0 to corner 2: character 2 has base 8 and gives
    // 9, 10, 8 and 10, 11, 8.
    out[0] = uint16_t(base + 1);
    out[1] = uint16_t(base + 2);
    out[2] = base;
    out[3] = uint16_t(base + 2);
    out[4] = uint16_t(base + 3);
    out[5] = base;
}

bool TextLayout::Layout()
{
    // The cursor's ascent changes only with the size.
    float ascentSize = -1.0f, ascent = 0.0f;
    // The walk includes index m_CharacterCount, which is treated as a newline so that the last
    // line is aligned and finished like the others. Empty text therefore still yields one line.
    for (int i = 0; i <= m_CharacterCount; ++i)
    {
        if (!ApplyFormatChanges(i))
            return false;
        if (i > m_CharacterCount)
            break;
        const uint16_t c = i < m_CharacterCount ? m_Text[size_t(i)] : uint16_t('\n');
        const float size = float(m_Stack.Top().size);
        if (size != ascentSize)
        {
            ascentSize = size;
            ascent = Snap(Scaled(m_Settings.font->GetAscent(), size));
        }
        // The pen lies on a baseline and the cursor at the top of the character. The y is still
        // that of the line before; FinishLine moves the cursor down together with the quad.
        m_Cursor[size_t(i)] = Vector2f(m_Pen.x, m_Pen.y - ascent);
        bool ok = true;
        switch (c)
        {
            case 9: ok = PlaceTab(i); break;
            case 10: ok = EndLine(i); break;
            case 32: PlaceSpace(i); break;
            default: ok = PlaceGlyph(i, c); break;
        }
        if (!ok)
            return false;
    }
    return m_Fits;
}

// Applies the records due at i and moves i past their tags. Tag characters keep their slots as
// empty quads, so vertex and cursor indices still match the text. The loop also takes adjoining
// tags: a record at 0 that skips 3 characters brings i to 3, where a record starting at 3 is due
// at once. An image uses the slot of its tag's first character, and the rest of the tag stays
// empty.
bool TextLayout::ApplyFormatChanges(int& i)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].startPosition <= i)
    {
        const FormatChange& change = m_Changes[m_NextChange++];
        m_Stack.Apply(change);
        if (i > m_CharacterCount)
            continue;
        if ((change.flags & kFormatImage) && !(change.flags & kFormatPop) && i < m_CharacterCount)
        {
            Font& font = *m_Settings.font;
            float s = Snap(float(m_Stack.Top().size));
            if (s == 0.0f)
                s = font.GetFontSize() != 0 ? Snap(float(font.GetFontSize())) : Snap(font.GetAscent());
            // A quad of zero or non-finite height has no width.
            const float ratio = change.imageRect.width / change.imageRect.height;
            // The image is as high as the current size and keeps its proportions: a rectangle of 2
            // by 1 at size 20 is 40 wide.
            const float w = std::isfinite(ratio) && change.imageRect.height != 0.0f ? Snap(ratio * s) : 0.0f;
            const Vector3f p = m_Pen;
            SetQuad(i, Vector3f(p.x, p.y - s, p.z), Vector3f(p.x + w, p.y - s, p.z), Vector3f(p.x + w, p.y, p.z), p);
            const Rectf& r = change.imageRect;
            UIVertex* v = m_Settings.vertices + 4 * i;
            v[0].uv0 = Vector2f(r.x, r.y + r.height);
            v[1].uv0 = Vector2f(r.x + r.width, r.y + r.height);
            v[2].uv0 = Vector2f(r.x + r.width, r.y);
            v[3].uv0 = Vector2f(r.x, r.y);
            const ColorRGBA32 color = VertexColor();
            for (int k = 0; k < 4; ++k)
                v[k].color = color;
            AddTriangles(i, m_Stack.Top().material);
            m_Cursor[size_t(i)] = Vector2f(p.x, p.y);
            m_Width[size_t(i)] = w;
            m_Size[size_t(i)] = s;
            if (m_Pending != 0)
            {
                m_Pending = 0;
                m_WordStart = i;
                m_WordStartX = m_Pen.x;
            }
            if (m_Settings.maxWidth > 0.0f && m_Pen.x + w > m_Settings.maxWidth && !WrapLine(i))
                return false;
            ++i;
            // Keeps the glyph before the image from being kerned with the one after it.
            m_Previous = 0;
            m_Pen.x += w;
            m_LineWidth += w;
            m_WordWidth += w;
        }
        const int end = std::min(change.startPosition + change.skipCharacters, m_CharacterCount);
        for (; i < end; ++i)
        {
            SetQuad(i, m_Pen, m_Pen, m_Pen, m_Pen);
            m_Cursor[size_t(i)] = Vector2f(m_Pen.x, m_Pen.y);
            m_Width[size_t(i)] = 0.0f;
            m_Size[size_t(i)] = 0.0f;
        }
    }
    // FinishLine takes the largest of these sizes for the line height. A newline records one too,
    // so an empty line gets the height of the current format.
    if (i <= m_CharacterCount)
        m_Size[size_t(i)] = float(m_Stack.Top().size);
    return true;
}

// m_Pending counts the blanks since the last word. The first of them fixes m_WordEnd, so a wrapped
// line is aligned without its trailing spaces. There is no width test here: spaces may run past
// maxWidth, and the break waits for the next glyph or image.
void TextLayout::PlaceSpace(int i)
{
    const TextFormat& format = m_Stack.Top();
    const float a = Snap(m_Settings.font->GetCharacterAdvance(' ', format.size, format.style, m_Settings.pixelScale));
    const Vector3f p = m_Pen;
    SetQuad(i, p, Vector3f(p.x + a, p.y, p.z), Vector3f(p.x + a, p.y, p.z), p);
    m_Width[size_t(i)] = a;
    if (m_Pending == 0)
        m_WordEnd = i - 1;
    ++m_Pending;
    m_Pen.x += a;
    m_LineWidth += a;
    m_WordWidth = 0.0f;
}

// Kerning values are scaled from the font's own size to the current one: a pair of -1 in a font of
// size 20 becomes -2 at size 40.
float TextLayout::KerningScale() const
{
    if (m_FontSize == 0)
        return 1.0f;
    const int size = m_Stack.Top().size, fontSize = m_Settings.font->GetFontSize();
    return size != 0 && fontSize != 0 ? float(size) / float(fontSize) : 1.0f;
}

bool TextLayout::PlaceGlyph(int i, uint16_t c)
{
    Font& font = *m_Settings.font;
    const TextFormat& format = m_Stack.Top();
    Rectf vert, uv;
    bool flipped = false;
    float advance = 0.0f;
    if (const CharacterInfo* info = font.GetCharacterRecord(c, format.size, format.style, m_Settings.pixelScale))
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        advance = info->advance * font.GetTracking();
    }
    const float a = Snap(advance);
    m_Width[size_t(i)] = a;
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    // The record's y grows upwards and the layout's downwards, hence the signs: with vert.y 15 and
    // a height of -18, the top is 15 above the baseline and the bottom 3 below it.
    float top = Snap(-vert.y), bottom = Snap(-(vert.y + vert.height)), left = Snap(vert.x), right = Snap(vert.x + vert.width);

    const Font::KerningValues& kerning = font.GetKerningValues();
    if (!kerning.empty() && m_Previous != -1)
    {
        auto found = kerning.find(Font::KerningPair(uint16_t(m_Previous), c));
        if (found != kerning.end())
        {
            const float k = Snap(found->second * KerningScale());
            // The pen moves before the quad is placed, and both widths follow it, so that a later
            // wrap carries the kerning along.
            m_Pen.x += k;
            m_WordWidth += k;
            m_LineWidth += k;
        }
    }

    float u = uv.x, v = uv.y, uw = uv.width, vh = uv.height;
    if (font.GetCharacterPadding() == 0)
    {
        // Without padding the quad grows by half a device pixel on each side and the uv rectangle
        // by half a texel. In a texture 256 wide, u moves by 1/512 and the width grows by 1/256.
        // The step takes the sign of the extent, so a negative extent grows outwards as well.
        if (m_HasTexture)
        {
            const float o = 0.5f / m_Settings.pixelScale;
            left -= o;
            right += o;
            top -= o;
            bottom += o;
            const float tw = m_TextureWidth, th = m_TextureHeight;
            if (tw > 0.0f && th > 0.0f)
            {
                const float du = (uw < 0.0f ? -1.0f : 1.0f) / tw, dv = (vh < 0.0f ? -1.0f : 1.0f) / th;
                u -= du / 2.0f;
                uw += du;
                v -= dv / 2.0f;
                vh += dv;
            }
        }
    }
    const Vector3f p = m_Pen;
    SetQuad(i, Vector3f(p.x + left, p.y + top, p.z), Vector3f(p.x + right, p.y + top, p.z), Vector3f(p.x + right, p.y + bottom, p.z),
            Vector3f(p.x + left, p.y + bottom, p.z));
    UIVertex* out = m_Settings.vertices + 4 * i;
    out[0].uv0 = Vector2f(u, v + vh);
    out[1].uv0 = Vector2f(u + uw, v + vh);
    out[2].uv0 = Vector2f(u + uw, v);
    out[3].uv0 = Vector2f(u, v);
    // Exchanging two opposite corners mirrors the uv rectangle across the other diagonal, which
    // turns a glyph stored with its axes swapped upright.
    if (flipped)
        std::swap(out[0].uv0, out[2].uv0);
    const ColorRGBA32 color = VertexColor();
    for (int k = 0; k < 4; ++k)
        out[k].color = color;
    AddTriangles(i, format.material);
    // The first glyph after blanks starts a new word. This has to be set before the width test,
    // because WrapLine breaks at m_WordStart and would otherwise take the previous word along.
    if (m_Pending != 0)
    {
        m_Pending = 0;
        m_WordStart = i;
        m_WordStartX = m_Pen.x;
    }
    // The quad already stands at the old pen position. WrapLine moves it with the rest of its word
    // and sets the pen back, so the advance below is added on the new line.
    if (m_Settings.maxWidth > 0.0f && m_Pen.x + a > m_Settings.maxWidth && !WrapLine(i))
        return false;
    m_Previous = c;
    m_Pen.x += a;
    m_WordWidth += a;
    m_LineWidth += a;
    return true;
}

// Moves the pen to the next multiple of m_TabWidth: with a width of 20, a pen at 33 goes to 40 and
// a pen at 40 goes to 60. Unlike a space, the tab itself counts as the end of the word for
// alignment.
bool TextLayout::PlaceTab(int i)
{
    if (m_Pending == 0)
        m_WordEnd = i;
    ++m_Pending;
    m_WordWidth = 0.0f;
    if (m_TabWidth <= 0)
    {
        // No tab stops: the tab advances nothing.
        SetQuad(i, m_Pen, m_Pen, m_Pen, m_Pen);
        m_Width[size_t(i)] = 0.0f;
        return true;
    }
    const float n = std::floor(m_Pen.x / float(m_TabWidth)) + 1.0f;
    const float x = Snap(float(m_TabWidth) * n);
    m_Width[size_t(i)] = x - m_Pen.x;
    m_Pen.x = m_LineWidth = x;
    SetQuad(i, m_Pen, m_Pen, m_Pen, m_Pen);
    if (m_Settings.maxWidth > 0.0f && m_Settings.maxWidth < n * float(m_TabWidth))
        return WrapLine(i);
    return true;
}

// Alignment comes first because FinishLine may drop the line's cursor entries. It covers all
// characters before the newline, trailing spaces included, and the newline moves along with them.
// m_WordStartX and m_WordWidth can keep old values: WrapLine resets both when the word starts the
// line, and otherwise the blanks and the next word have set them.
bool TextLayout::EndLine(int i)
{
    SetQuad(i, m_Pen, m_Pen, m_Pen, m_Pen);
    m_Width[size_t(i)] = 0.0f;
    AlignLine(m_LineStart, i - 1, i);
    m_Widest = std::max(m_Widest, m_LineWidth);
    float advance = 0.0f;
    if (!FinishLine(m_LineStart, i + 1, advance))
        return false;
    m_Pen.x = 0.0f;
    m_LineWidth = 0.0f;
    m_Pending = 0;
    m_LineStart = m_WordStart = m_WordEnd = i + 1;
    return true;
}

// Ends the line before the current word and carries the characters from m_WordStart to i over to
// the next one. If that word began at x = 80 and the pen is at 110, the word moves to 0 and the
// pen to 30. A word that already starts the line has to be split at i; this clears m_Fits, so best
// fit rejects sizes that break words.
bool TextLayout::WrapLine(int i)
{
    if (m_LineStart == m_WordStart)
    {
        m_WordWidth = 0.0f;
        m_WordStartX = m_Pen.x;
        m_WordStart = i;
        m_WordEnd = i - 1;
        m_Fits = false;
    }
    AlignLine(m_LineStart, m_WordEnd, m_WordStart - 1);
    m_Widest = std::max(m_Widest, m_WordStartX);
    float advance = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, advance))
        return false;
    // The carried characters were placed on the same old baseline as the finished line, so they
    // need its advance too; their own line adds another when it ends.
    OffsetCharacters(m_WordStart, i, -m_WordStartX, advance);
    m_LineWidth = m_WordWidth;
    m_Pen.x -= m_WordStartX;
    m_LineStart = m_WordEnd = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

void TextLayout::OffsetCharacters(int first, int last, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    for (int k = std::max(first, 0); k <= last && k <= m_CharacterCount; ++k)
    {
        UIVertex* v = m_Settings.vertices + 4 * k;
        for (int j = 0; j < 4; ++j)
        {
            v[j].position.x += dx;
            v[j].position.y += dy;
        }
        m_Cursor[size_t(k)].x += dx;
        m_Cursor[size_t(k)].y += dy;
    }
}

// Shifts the line so that its left edge, centre or right edge lies at x = 0, which GetTextRect
// assumes: a centred line from 0 to 120 moves by -60. The edges are measured on first to last,
// while the shift reaches moveLast to take the blanks along. A newline at the start of a line
// gives last < first and needs no shift.
void TextLayout::AlignLine(int first, int last, int moveLast)
{
    if (last < first || first < 0)
        return;
    const UIVertex* v = m_Settings.vertices;
    const float left = m_Settings.alignByGeometry ? v[4 * first].position.x : m_Cursor[size_t(first)].x;
    const float right = m_Settings.alignByGeometry ? v[4 * last + 1].position.x : m_Cursor[size_t(last)].x + m_Width[size_t(last)];
    float reference = 0.0f;
    switch (m_Settings.alignment)
    {
        case 0: reference = left; break;
        case 1: reference = (left + right) / 2.0f; break;
        case 2: reference = right; break;
        default: return;
    }
    OffsetCharacters(first, moveLast, -Snap(reference), 0.0f);
}

bool TextLayout::FinishLine(int first, int end, float& advance)
{
    Font& font = *m_Settings.font;
    float largest = 0.0f;
    for (int k = first; k < end && k <= m_CharacterCount; ++k)
        largest = std::max(largest, m_Size[size_t(k)]);
    // The largest size sets the metrics of the whole line, so one big character moves all of its
    // neighbours down.
    const float s = float(int(largest));
    const float ascent = Snap(Scaled(font.GetAscent(), s));
    const float descent = Snap(Scaled(font.GetDescent(), s));
    const float lineHeight = Snap(Scaled(font.GetLineSpacing(), s));
    // The first baseline lies one ascent down, which puts the top of the text at 0, and
    // lineSpacing does not affect it. Later lines add up descent, ascent and gap: with ascent 16,
    // descent -4 and line height 24 the advance is 16 + 4 + (24 - 20) = 24.
    if (m_FirstLine)
        advance = Snap(ascent);
    else
        advance = Snap((ascent - m_PreviousDescent + (lineHeight - (ascent - descent))) * m_Settings.lineSpacing);
    m_FirstLine = false;
    OffsetCharacters(first, end - 1, 0.0f, advance);
    m_Pen.y += advance;
    // The descent is negative below the baseline, so this compares the line's lower edge with the
    // limit. A line that is dropped never reaches m_Lines, m_Top or m_Bottom, and the text then
    // ends at first.
    if (m_Pen.y - descent > m_Settings.maxHeight)
    {
        m_Fits = false;
        if (!m_Settings.generateOutOfBounds)
        {
            m_VertexWrite = 4 * first;
            // The dropped characters' triangles go too, so that no caller draws them.
            for (dynamic_array<uint16_t>& list : m_Indices)
            {
                size_t kept = 0;
                for (size_t k = 0; k < list.size(); ++k)
                    if (list[k] < uint32_t(4 * first))
                        list[kept++] = list[k];
                list.resize_uninitialized(kept);
            }
            m_Cursor.resize_initialized(size_t(first));
            m_Width.resize_initialized(size_t(first));
            m_Size.resize_initialized(size_t(first));
            m_CharacterCount = first;
            return false;
        }
    }
    // The extent comes either from the font's line box or from the quads themselves. The quads
    // have their final y by now, because OffsetCharacters ran above.
    if (!m_Settings.alignByGeometry)
    {
        m_Top = std::min(m_Top, m_Pen.y - ascent);
        m_Bottom = std::max(m_Bottom, m_Pen.y - descent);
    }
    else
        for (int k = first; k < end && k <= m_CharacterCount; ++k)
            for (int j = 0; j < 4; ++j)
            {
                const float y = m_Settings.vertices[4 * k + j].position.y;
                m_Top = std::min(m_Top, y);
                m_Bottom = std::max(m_Bottom, y);
            }
    m_PreviousDescent = descent;
    UILineInfo line;
    line.startCharIdx = first;
    const float height = Scaled(font.GetLineSpacing(), s);
    line.height = std::isfinite(height) && std::fabs(height) < 2.0e9f ? int(height) : 0;
    line.topY = m_Pen.y - ascent;
    m_Lines.push_back(line);
    return true;
}

// The x follows from AlignLine: lines start at 0, are centred on it or end at it. Without a
// finished line m_Top would still be kFloatMax, hence the empty rectangle.
Rectf TextLayout::GetTextRect() const
{
    if (m_Lines.empty())
        return Rectf();
    const float y = Snap(m_Top);
    const float height = Snap(m_Bottom) - y;
    const float widest = Snap(m_Widest);
    switch (m_Settings.alignment)
    {
        case 0: return Rectf(0.0f, y, widest, height);
        case 1: return Rectf(-Snap(m_Widest / 2.0f), y, widest, height);
        case 2: return Rectf(-widest, y, widest, height);
        default: return Rectf(0.0f, y, 0.0f, 0.0f);
    }
}
