#pragma once
// Font (class id 128): maps characters to glyph quads in a texture. A static font carries a
// finished glyph table; a dynamic font (convert case -2) rasterises glyphs on demand through the
// font engine and packs them into a single-channel texture of its own.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Rect.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"
#include "Text/FontEngine.h"
#include "Text/TextFormat.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

// Truncation toward zero; values beyond the int range (and NaN) saturate, so a read never overflows.
int32_t FloatToFontSize(float value);

class Material;
class Texture;
class Texture2D;

struct CharacterInfo
{
    DECLARE_SERIALIZE(CharacterInfo)

    uint32_t index = 0xFFFFFFFFu;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;
};

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(index);
    TRANSFER(uv);
    TRANSFER(vert);
    if (transfer.IsOldVersion(1))
        advance = vert.width;
    else
        TRANSFER(advance);
    TRANSFER(flipped);
    transfer.Align();
}

// Key order of the character cache: index, size ascending, style descending, scale ascending.
bool CharacterInfoKeyLess(const CharacterInfo& a, const CharacterInfo& b);

struct PackedRect
{
    int32_t x, y, width, height;
};
struct PackCorner
{
    int32_t x, y;
    // By x + y, then by x.
    bool operator<(const PackCorner& o) const
    {
        const int64_t a = int64_t(x) + y, b = int64_t(o.x) + o.y;
        return a != b ? a < b : x < o.x;
    }
};

class Font : public NamedObject
{
    DECLARE_OBJECT_CLASS(Font, NamedObject)
public:
    typedef std::pair<uint16_t, uint16_t> KerningPair;
    typedef std::map<KerningPair, float> KerningValues;
    typedef dynamic_array<CharacterInfo> CharacterInfos;

    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int64_t GetRuntimeMemorySize() const override { return 0; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- Lookups ----
    void BuildCharacterInfoCache();
    bool GetCharacterInfo(uint32_t code, int size, uint32_t style, float scale, Rectf& vert, Rectf& uv, bool& flipped) const;
    bool HasCharacterInfo(uint32_t code, int size, uint32_t style, float scale);
    bool HasCharacter(uint32_t code, int size, uint32_t style);
    float GetCharacterAdvance(uint32_t code, int size, uint32_t style, float scale) const;
    // The cache record of a character (null when it is not in the cache); its advance is still to
    // be multiplied by the tracking. For callers that read several of its fields.
    const CharacterInfo* GetCharacterRecord(uint32_t code, int size, uint32_t style, float scale) const
    {
        return FindCharacter(code, size, style, scale);
    }
    int GetCharacterIndexAtWidth(const uint16_t* text, int count, float width, int size, int style);
    PPtr<Texture> GetTexture() const;

    // ---- The dynamic texture ----
    bool RequestCharactersInTexture(const uint16_t* chars, int count, int size, float scale, uint32_t style,
                                    const dynamic_array<FormatChange>* formatChanges);
    bool AddCharacterToTexture(uint32_t code, int size, float scale, uint32_t style);
    bool ResetDynamicTexture();
    void GrowDynamicTexture(int glyphSize);
    void ResetGlyphPacker();
    // The texture area a full request needs: the requested area over the density of the glyphs in
    // use (2 when there are none), with a tenth to spare.
    static double EstimateNeededArea(int64_t requestedArea, int64_t areaInUse, bool cacheEmpty, uint32_t width, uint32_t height);

    // ---- Rasterising ----
    // An 8-bit grey image valid until the next call, or null; the outputs are written on success
    // (an empty glyph such as a space answers null but still gives its advance).
    const uint8_t* RenderGlyph(uint32_t& width, uint32_t& height, int32_t& pitch, Rectf& vert, float& advance, uint32_t code,
                               int size, float scale, uint32_t style);

    // ---- Dynamic fonts from names ----
    void SetFontNames(const FontNameList& names);
    // A dynamic font of installed families with its own texture and a material on the built-in
    // "Font.shader"; the size is capped at 500.
    static Font* CreateDynamicFont(const FontNameList& names, int size);

    // ---- Fields ----
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float a) { m_Ascent = a; }
    float GetDescent() const { return m_Descent; }
    void SetDescent(float d) { m_Descent = d; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float s) { m_LineSpacing = s; }
    float GetTracking() const { return m_Tracking; }
    void SetTracking(float t) { m_Tracking = t; }
    int GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int s) { m_CharacterSpacing = s; }
    int GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int p) { m_CharacterPadding = p; }
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int o) { m_AsciiStartOffset = o; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int c) { m_ConvertCase = c; }
    float GetPixelScale() const { return m_PixelScale; }
    void SetPixelScale(float s) { m_PixelScale = s; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int m) { m_FontRenderingMode = m; }
    uint32_t GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(uint32_t s) { m_DefaultStyle = s; }
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> m) { m_DefaultMaterial = m; }
    PPtr<Texture> GetTextureReference() const { return m_Texture; }
    void SetTexture(PPtr<Texture> t) { m_Texture = t; }
    const KerningValues& GetKerningValues() const { return m_KerningValues; }
    KerningValues& GetKerningValues() { return m_KerningValues; }
    CharacterInfos& GetCharacterRects() { return m_CharacterRects; }
    const CharacterInfos& GetCharacterCache() const { return m_CharacterCache; }
    const dynamic_array<uint8_t>& GetFontData() const { return m_FontData; }
    // Replaces the file bytes; the faces opened on the old bytes are closed first.
    void SetFontData(const uint8_t* data, size_t size);
    const FontNameList& GetFontNames() const { return m_FontNames; }
    FontNameList& GetFontNamesForWrite() { return m_FontNames; }
    const FontReferenceList& GetFallbackFonts() const { return m_FallbackFonts; }
    FontReferenceList& GetFallbackFontsForWrite() { return m_FallbackFonts; }
    FontFaceCache& GetFaceCache() { return *m_FaceCache; }

    // Packing state.
    uint32_t GetTexWidth() const { return m_TexWidth; }
    uint32_t GetTexHeight() const { return m_TexHeight; }
    int GetCellSize() const { return m_CellSize; }
    int GetCellIndex() const { return m_CellIndex; }
    const dynamic_array<PackedRect>& GetPlacedRects() const { return m_PlacedRects; }
    const std::set<PackCorner, std::less<PackCorner>, stl_allocator<PackCorner, kMemFont> >& GetFreeCorners() const
    {
        return m_FreeCorners;
    }
    // Tests and tools set the texture size directly.
    void SetTexSize(uint32_t width, uint32_t height)
    {
        m_TexWidth = width;
        m_TexHeight = height;
    }

    enum { kDynamicFont = -2 };
    // Glyph requests are capped at this size.
    enum { kMaxGlyphSize = 500 };

private:
    // Normalises a lookup key and finds its cache entry (null on a miss). A dynamic font's repeated
    // lookups are answered from the memo inline; everything else takes the full path.
    const CharacterInfo* FindCharacter(uint32_t code, int size, uint32_t style, float scale) const
    {
        if (m_ConvertCase == kDynamicFont)
        {
            const uint32_t index = uint32_t(int64_t(int32_t(code)) - m_AsciiStartOffset);
            int32_t key = size == 0 ? m_FontSize : size;
            if (key > kMaxGlyphSize)
                key = kMaxGlyphSize;
            const LookupMemo& memo = m_LookupMemo[(index ^ uint32_t(key) * 31u) & (kLookupMemoSize - 1)];
            if (memo.version == m_CacheVersion && memo.index == index && memo.size == key && memo.style == style &&
                memo.scale == scale)
                return &m_CharacterCache[memo.position];
        }
        return FindCharacterInCache(code, size, style, scale);
    }
    const CharacterInfo* FindCharacterInCache(uint32_t code, int size, uint32_t style, float scale) const;
    // Whether every character of a request is in the cache (their last-used frames are updated).
    bool AllCharactersCached(const uint16_t* chars, int count, int size, float scale, uint32_t style,
                             const dynamic_array<FormatChange>* formatChanges);
    void CacheChanged() { ++m_CacheVersion; }
    void InsertIntoCache(const CharacterInfo& info);
    bool FitsAt(int x, int y, int w, int h) const;
    void UploadGlyph(const uint8_t* image, int x, int y, int w, int h);
    Texture2D* GetDynamicTexture() const;
    template<class TransferFunction> void TransferOldGridFont(TransferFunction& transfer);

    float m_LineSpacing;
    int32_t m_FontSize;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    float m_Tracking;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    int32_t m_ConvertCase;
    float m_PixelScale;
    CharacterInfos m_CharacterRects;
    CharacterInfos m_CharacterCache;
    // Recent lookups by character: a cache position, valid while the cache's version is unchanged
    // (layouts look each glyph up several times, and text repeats its characters).
    struct LookupMemo
    {
        uint32_t index;
        int32_t size;
        uint32_t style;
        float scale;
        uint32_t version;
        uint32_t position;
    };
    enum { kLookupMemoSize = 128 };
    mutable LookupMemo m_LookupMemo[kLookupMemoSize];
    uint32_t m_CacheVersion;
    dynamic_array<uint8_t> m_FontData;
    FontNameList m_FontNames;
    FontReferenceList m_FallbackFonts;
    dynamic_array<PackedRect> m_PlacedRects;
    // The placed rectangles by the cell's grid squares (kPackGrid x kPackGrid, each the indices of
    // the rectangles that touch it), so that a fit test looks only at its neighbours. Built for the
    // cell size in m_PackGridCell; a change of size rebuilds it.
    enum { kPackGrid = 16 };
    std::vector<dynamic_array<int32_t> > m_PackGrid;
    dynamic_array<int32_t> m_PackGridEmpty;  // rectangles of no area, in no square
    int32_t m_PackGridCell;
    void AddToPackGrid(int32_t rectIndex);
    void RebuildPackGrid();
    std::set<PackCorner, std::less<PackCorner>, stl_allocator<PackCorner, kMemFont> > m_FreeCorners;
    PackCorner m_CurrentCorner;
    uint32_t m_TexWidth;
    uint32_t m_TexHeight;
    int32_t m_CellSize;
    int32_t m_CellIndex;
    uint32_t m_DefaultStyle;
    float m_Ascent;
    float m_Descent;
    int32_t m_FontRenderingMode;
    bool m_NeedsTextureRecreate;
    FontFaceCache* m_FaceCache;
};

// Reads the grid of a font stored with version 3 or less: countX x countY records.
template<class TransferFunction>
void Font::TransferOldGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0, countY = 0;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    m_PixelScale = -float(countX);
    std::vector<std::pair<int32_t, float> > perCharacterKerning;
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    const int64_t count = int64_t(countX) * int64_t(countY);
    if (countX <= 0 || countY <= 0)
        return;
    if (count > 65536)
    {
        ErrorString(Format("Font grid of %d x %d cells is too large", countX, countY));
        return;
    }
    for (int64_t i = 0; i < count; ++i)
    {
        CharacterInfo info;
        const int c = int(i % countX), r = int(i / countX);
        info.index = uint32_t(i);
        info.uv = Rectf(float(c) / float(countX), 1.0f - float(r) / float(countY) - 1.0f / float(countY), 1.0f / float(countX),
                        1.0f / float(countY));
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = 1.0f;
        for (const auto& pair : perCharacterKerning)
            if (int64_t(pair.first) - m_AsciiStartOffset == i)
                info.advance = pair.second;
        m_CharacterRects.push_back(info);
    }
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    TRANSFER(m_AsciiStartOffset);
    TRANSFER(m_Tracking);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_CharacterSpacing);
    TRANSFER(m_CharacterPadding);
    TRANSFER(m_ConvertCase);
    TRANSFER(m_DefaultMaterial);
    if (m_ConvertCase == kDynamicFont)
    {
        // A dynamic font keeps no glyph table in its data: it writes an empty array and reads the
        // stored one into a copy that is dropped.
        CharacterInfos stored(kMemTempAlloc);
        transfer.Transfer(stored, "m_CharacterRects");
        if (transfer.IsReading())
            m_CharacterRects.clear();
    }
    else
        TRANSFER(m_CharacterRects);
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
    if (transfer.IsOldVersion(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_PixelScale, "m_PixelScale", 1);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(3))
        TransferOldGridFont(transfer);
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    m_FontSize = FloatToFontSize(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    if (transfer.IsVersionSmallerOrEqual(4))
        m_Descent = m_Ascent - m_LineSpacing;
    else
        transfer.Transfer(m_Descent, "m_Descent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", 1);
    transfer.Align();
    TRANSFER(m_FontRenderingMode);
}

void RegisterFontClass();
// The time manager's rendered-frame count (0 without a time manager).
int GetTextRenderedFrame();
