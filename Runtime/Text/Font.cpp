/*
 * Maps characters to rectangles of a font texture and, for dynamic fonts, fills that texture on
 * demand. Lookups search a sorted array of records with a small memo in front of it. A dynamic
 * font's characters have to be requested before they are looked up: the request renders missing
 * glyphs, packs them into one square cell of the texture after another, and records their quads
 * and texture rectangles. When a glyph finds no room, the texture is cleared, grown if needed, and
 * refilled with the requested glyphs and those used this frame. Texts must then be refreshed,
 * because rectangles they took earlier no longer match the texture.
 */
#include "Text/Font.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Text/TextFormat.h"
#include "Text/TextRenderingModule.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Font, "Font", false, false)

namespace
{
// Larger sizes are looked up and requested as 500, so sizes 500 and 600 share one record.
const int kMaxFontSize = 500;
int gRebuildNesting = 0;

// Copies the highest set bit of v - 1 into all lower bits and adds one: 100 becomes 99, then 127,
// then 128. Subtracting first keeps a power of two as it is: 64 becomes 63, then 64.
uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}


// True when glyphs are written into the texture's CPU image and sent to the device together; false
// when each glyph goes to the device on its own.
bool UpdatesThroughImage() { return GetGraphicsCapabilities().updatesDynamicTexturesThroughImage; }

// Never above 4096, even where the device allows more; a limit of 0 or less counts as unknown and
// also gives 4096.
uint32_t MaxDynamicTextureSize()
{
    const int caps = GetGraphicsCapabilities().maxTextureSize;
    return caps > 0 ? uint32_t(std::min(4096, caps)) : 4096u;
}

// The key of a lookup in the character cache.
CharacterInfo MakeKey(uint32_t index, int size, uint32_t style, float scale)
{
    // Only the four fields that CharacterInfoKeyLess compares are filled in, which is enough for a
    // search.
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    key.scale = scale;
    return key;
}
}  // namespace

int GetTextRenderedFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}

int32_t FloatToFontSize(float value)
{
    // Converting an out-of-range float to an integer is undefined in C++, so both ends saturate.
    // The negated comparison lets NaN in here too, where it becomes 0.
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(value);
}

// The sort order of the character cache and of a request's key list. Both are binary searched, so
// inserting and searching must use this same order, including the descending style. Scales compare
// exactly: 1.0 and 1.0001 are different records.
bool CharacterInfoKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return a.style > b.style;
    return a.scale < b.scale;
}

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_LineSpacing(0.1f),
      m_FontSize(0),
      m_Tracking(1.0f),
      m_CharacterSpacing(0),
      m_CharacterPadding(1),
      m_AsciiStartOffset(0),
      m_ConvertCase(0),
      m_PixelScale(0.1f),
      m_CharacterRects(kMemFont),
      m_CharacterCache(kMemFont),
      m_FontData(label),
      m_PlacedRects(kMemFont),
      m_PackGridEmpty(kMemFont),
      m_PackGridCell(0),
      m_CurrentCorner{0, 0},
      m_TexWidth(256),
      m_TexHeight(256),
      m_CellSize(1),
      m_CellIndex(0),
      m_DefaultStyle(0),
      m_Ascent(0.0f),
      m_Descent(0.0f),
      m_FontRenderingMode(0),
      m_NeedsTextureRecreate(false)
{
    m_FreeCorners.insert(PackCorner{0, 0});
    m_FaceCache = QORVA_NEW(FontFaceCache, kMemFont)();
    // Zeroed memo entries carry version 0 while the cache version starts at 1, so none of them can
    // match before it is filled.
    std::memset(static_cast<void*>(m_LookupMemo), 0, sizeof(m_LookupMemo));
    m_CacheVersion = 1;
}

Font::~Font()
{
    QORVA_DELETE(m_FaceCache, kMemFont);
    m_FreeCorners.clear();
}

void Font::Reset()
{
    Super::Reset();
    m_Tracking = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// Opens no face for the new bytes; AwakeFromLoad does that through LoadMemoryFaces.
void Font::SetFontData(const uint8_t* data, size_t size)
{
    // FreeType reads a memory face from these bytes for as long as the face is open.
    m_FaceCache->Clear();
    m_FontData.assign(data, data + size);
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A negative pixel scale marks data still to be converted, holding the negated scale times the
    // texture width: -25.6 with a 256 wide texture becomes 0.1. The result is positive, so a later
    // awake does not convert the same values twice.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = GetTexture().Dereference();
        const int width = texture != nullptr ? texture->GetDataWidth() : 0;
        // A texture without data counts as none.
        m_PixelScale = width > 0 ? -(m_PixelScale / float(width)) : 1.0f;
        for (CharacterInfo& info : m_CharacterRects)
        {
            // With a scale of 0.1 the quad is 10 wide and -10 high; heights run downwards and are
            // therefore negative.
            info.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            info.advance = info.advance / m_PixelScale;
        }
        m_LineSpacing = m_LineSpacing / m_PixelScale;
    }
    // Has to follow the conversion above, since the cache holds copies of the records.
    BuildCharacterInfoCache();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        m_FaceCache->LoadMemoryFaces(*this);
        // This also drops the records cached just above: a dynamic font starts with an empty
        // texture and gets its glyphs from requests.
        ResetDynamicTexture();
        if (mode == kDefaultAwakeFromLoad || (mode & kDidLoadFromDisk))
            InvokeFontTextureRebuilt(*this);
    }
    if (!(mode & kDidLoadFromDisk))
        RefreshTextAfterFontRebuild();
}

// ---- Lookups ----

void Font::InsertIntoCache(const CharacterInfo& info)
{
    // The search gives the first record that is not less than the new one. If the new one is not
    // less than it either, the keys are equal and the record already present stays.
    CharacterInfo* at = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), info, CharacterInfoKeyLess);
    if (at != m_CharacterCache.end() && !CharacterInfoKeyLess(info, *at))
        return;
    m_CharacterCache.insert(at, 1, info);
    CacheChanged();
}

void Font::BuildCharacterInfoCache()
{
    m_CharacterCache.clear();
    CacheChanged();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // This index stands for the record's position in the list: with a start offset of 32,
        // record 1 gets index 1 and answers for code 33.
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        // Lookups replace size 0 by the font's own size, so the stored keys must do the same to be
        // found.
        if (info.size == 0)
            info.size = m_FontSize;
        InsertIntoCache(info);
    }
}

// The pointer answered points into the cache array and holds only until the cache changes next.
const CharacterInfo* Font::FindCharacterInCache(uint32_t code, int size, uint32_t style, float scale) const
{
    int32_t c = int32_t(code);
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        c = int8_t(uint8_t(code & 0xFF));
        if (m_ConvertCase == 1 && c >= 'a' && c <= 'z')
            c -= 32;
        if (m_ConvertCase == 2 && c >= 'A' && c <= 'Z')
            c += 32;
    }
    // Records are keyed by the code less the start offset: code 65 with offset 32 is index 33.
    const uint32_t index = uint32_t(int64_t(c) - m_AsciiStartOffset);
    if (size == 0)
        size = m_FontSize;
    if (size > kMaxFontSize)
        size = kMaxFontSize;
    if (!IsDynamic() && (size != m_FontSize || style != 0))
    {
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
    // The mask picks a slot only if the table size is a power of two. Style and scale are not part
    // of the hash, so such variants compete for one slot and the full comparison below tells them
    // apart.
    LookupMemo& memo = m_LookupMemo[(index ^ uint32_t(size) * 31u) & (kLookupMemoSize - 1)];
    if (memo.version == m_CacheVersion && memo.index == index && memo.size == size && memo.style == style && memo.scale == scale)
        return &m_CharacterCache[memo.position];
    const CharacterInfo key = MakeKey(index, size, style, scale);
    const CharacterInfo* at = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), key, CharacterInfoKeyLess);
    if (at == m_CharacterCache.end() || at->index != index || at->size != size || at->style != style || at->scale != scale)
        return nullptr;
    // The memo keeps a position and the cache version rather than a pointer, so an entry from
    // before an insertion or a clear is ignored. Failed lookups are not remembered.
    memo = LookupMemo{index, size, style, scale, m_CacheVersion, uint32_t(at - m_CharacterCache.begin())};
    return at;
}

bool Font::GetCharacterInfo(uint32_t code, int size, uint32_t style, float scale, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const CharacterInfo* info = FindCharacter(code, size, style, scale);
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return false;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    return true;
}

bool Font::HasCharacterInfo(uint32_t code, int size, uint32_t style, float scale)
{
    const CharacterInfo* info = FindCharacter(code, size, style, scale);
    if (info == nullptr)
        return false;
    // The frame stamp is what lets a glyph survive a rebuild: RequestCharactersInTexture carries
    // over the records stamped with the current frame.
    const_cast<CharacterInfo*>(info)->lastUsedFrame = GetTextRenderedFrame();
    return true;
}

bool Font::HasCharacter(uint32_t code, int size, uint32_t style)
{
    // A dynamic font claims every code from 32 up without asking its faces for a glyph.
    if (IsDynamic())
        return code >= 32;
    return HasCharacterInfo(code, size, style, 1.0f);
}

float Font::GetCharacterAdvance(uint32_t code, int size, uint32_t style, float scale) const
{
    const CharacterInfo* info = FindCharacter(code, size, style, scale);
    return info != nullptr ? info->advance * m_Tracking : 0.0f;
}

// Returns the index of the character that crosses the width: advances of 10, 10 and 10 against
// width 25 give 2. If the whole text fits, the answer is the count.
int Font::GetCharacterIndexAtWidth(const uint16_t* text, int count, float width, int size, int style)
{
    RequestCharactersInTexture(text, count, 0, 1.0f, 0, nullptr);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float a = GetCharacterAdvance(text[i], size, uint32_t(style), 1.0f);
        // A character without a record reports advance 0, so the walk gives up with -1 here; a
        // recorded glyph of zero advance ends it in the same way.
        if (a == 0.0f)
            return -1;
        sum += a;
        if (sum > width)
            return i;
    }
    return count;
}

// The font's own texture wins; otherwise the default material's main texture is used, and without
// either the pointer is empty.
PPtr<Texture> Font::GetTexture() const
{
    if (m_Texture.Dereference() != nullptr)
        return m_Texture;
    if (Material* material = m_DefaultMaterial.Dereference())
    {
        static const Tinctor::FastPropertyName kMainTex("_MainTex");
        if (material->HasProperty(kMainTex))
            return PPtr<Texture>(material->GetTexture(kMainTex));
    }
    return PPtr<Texture>();
}

// ---- The dynamic texture ----

Texture2D* Font::GetDynamicTexture() const
{
    Object* object = m_Texture.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(kClassIDTexture2D))
        return nullptr;
    return static_cast<Texture2D*>(object);
}

// Starts an empty cell whose only free corner is its origin. Pixels and character records are left
// alone, so this also serves for moving on to the next cell of a partly filled texture.
void Font::ResetGlyphPacker()
{
    m_FreeCorners.clear();
    m_FreeCorners.insert(PackCorner{0, 0});
    m_PlacedRects.clear();
    m_PackGridCell = 0;  // the grid is built again for the next rectangle
    m_CurrentCorner = PackCorner{0, 0};
}

void Font::GrowDynamicTexture(int glyphSize)
{
    // Growth ends once a side is past the size limit: the next reset reports it and clamps.
    const uint32_t limit = MaxDynamicTextureSize();
    if (m_TexWidth > limit || m_TexHeight > limit)
        return;
    // Sides double in turn, height first: 256 x 256, 256 x 512, 512 x 512. Only the wanted sizes
    // change here; ResetDynamicTexture applies them to the texture.
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    // The cell is at least four glyph sizes wide, rounded up to a power of two, but no wider than
    // the texture: size 100 asks for 400 and gets 512 if the width allows.
    m_CellSize = int32_t(std::min<uint32_t>(m_TexWidth, std::max<uint32_t>(uint32_t(m_CellSize), NextPowerOfTwo(uint32_t(4 * std::max(glyphSize, 0))))));
}

bool Font::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    const uint32_t maxSize = MaxDynamicTextureSize();
    if (m_TexWidth > maxSize || m_TexHeight > maxSize)
    {
        ErrorString(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture "
                           "(max size %i). Try using less text or a smaller font size.",
                           GetName(), int(maxSize)));
        m_TexWidth = m_TexHeight = maxSize;
        // Texture, packer and records no longer agree: the next request sets the texture up again.
        m_NeedsTextureRecreate = true;
        return false;
    }
    // Everything rendered so far is forgotten, so callers must request again whatever they still
    // need.
    m_CharacterRects.clear();
    m_CharacterCache.clear();
    CacheChanged();
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr)
        return false;
    const bool throughImage = UpdatesThroughImage();
    if (throughImage)
        texture->SetIsReadable(true);
    else
        texture->SetIsUnreloadable(true);
    const GfxDevice* device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device != nullptr ? device->GetRenderer() : -1;
    const bool setUpAnew = uint32_t(texture->GetDataWidth()) != m_TexWidth || uint32_t(texture->GetDataHeight()) != m_TexHeight ||
                           !texture->GetIsUploaded();
    // The listed renderers set the texture up anew on every reset; elsewhere that happens only
    // when its size differs or it was not uploaded yet.
    if (renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17 || setUpAnew)
    {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, Texture2D::kNoMipmap, 1, -1, 0))
            return false;
        texture->UpdateImageData();
    }
    // The clear is needed for more than old glyphs: AddCharacterToTexture never writes the padding
    // around a glyph and relies on it being zero.
    const size_t bytes = size_t(m_TexWidth) * size_t(m_TexHeight);
    uint8_t* zeros = static_cast<uint8_t*>(QORVA_MALLOC(kMemTempAlloc, bytes));
    std::memset(zeros, 0, bytes);
    UploadGlyph(zeros, 0, 0, int(m_TexWidth), int(m_TexHeight));
    QORVA_FREE(kMemTempAlloc, zeros);
    if (throughImage)
        texture->UpdateImageData();
    ResetGlyphPacker();
    m_CellIndex = 0;
    // The cell starts at eight times the font size, rounded up to a power of two and capped by the
    // width: size 16 gives 128, and size 40 asks for 512 but gets 256 in a 256 wide texture.
    m_CellSize = int32_t(std::min<uint32_t>(
        m_TexWidth, std::max<uint32_t>(uint32_t(m_CellSize), NextPowerOfTwo(uint32_t(std::max(m_FontSize, 0) * 8)))));
    m_NeedsTextureRecreate = false;
    return true;
}

// Expects rows of exactly w bytes with no gap between them, which is why AddCharacterToTexture
// repacks glyphs that have a wider pitch.
void Font::UploadGlyph(const uint8_t* image, int x, int y, int w, int h)
{
    Texture2D* texture = GetDynamicTexture();
    if (texture == nullptr || w <= 0 || h <= 0)
        return;
    if (UpdatesThroughImage())
    {
        // Into the texture's CPU image; the whole image goes to the device once the request is done.
        ImageReference whole;
        if (!texture->GetWriteImageReference(&whole, 0, 0))
            return;
        ImageReference target = whole.ClipImage(x, y, w, h);
        BlitImageAt(target, 0, 0, ImageReference(w, h, w, kTexFormatAlpha8, const_cast<uint8_t*>(image)));
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const TextureColorSpace space =
        GetActiveColorSpace() == kLinearColorSpace ? texture->GetStoredColorSpace() : TextureColorSpace(0);
    device->UploadTextureSubData2D(texture->GetTextureID(), image, w * h, 0, x, y, w, h, kTexFormatAlpha8, space);
}

// Splits the cell into kPackGrid x kPackGrid squares, each listing the placed rectangles that
// touch it, so FitsAt tests only rectangles near the candidate. The lists hold indices because
// m_PlacedRects may move its storage as it grows.
void Font::RebuildPackGrid()
{
    m_PackGrid.resize(size_t(kPackGrid) * kPackGrid);
    for (dynamic_array<int32_t>& square : m_PackGrid)
    {
        square.set_memory_label(kMemFont);
        square.clear();
    }
    m_PackGridEmpty.clear();
    // Records the cell size the squares were computed for; FitsAt falls back to a full scan while
    // it differs from the current one.
    m_PackGridCell = m_CellSize;
    for (size_t i = 0; i < m_PlacedRects.size(); ++i)
        AddToPackGrid(int32_t(i));
}

void Font::AddToPackGrid(int32_t rectIndex)
{
    const PackedRect& r = m_PlacedRects[size_t(rectIndex)];
    // A rectangle without area covers no square, yet the overlap test can still hit it strictly
    // inside another, so FitsAt goes through this list separately.
    if (r.width <= 0 || r.height <= 0)
    {
        m_PackGridEmpty.push_back(rectIndex);
        return;
    }
    // The side is rounded up so that the squares cover the whole cell. The last pixel counts, not
    // the edge after it: with side 16, a rectangle at 0 that is 16 wide touches square 0 alone,
    // and one 17 wide touches 0 and 1.
    const int64_t side = std::max<int64_t>(1, (int64_t(m_PackGridCell) + kPackGrid - 1) / kPackGrid);
    const int64_t x0 = std::clamp<int64_t>(r.x / side, 0, kPackGrid - 1), x1 = std::clamp<int64_t>((int64_t(r.x) + r.width - 1) / side, 0, kPackGrid - 1);
    const int64_t y0 = std::clamp<int64_t>(r.y / side, 0, kPackGrid - 1), y1 = std::clamp<int64_t>((int64_t(r.y) + r.height - 1) / side, 0, kPackGrid - 1);
    for (int64_t gy = y0; gy <= y1; ++gy)
        for (int64_t gx = x0; gx <= x1; ++gx)
            m_PackGrid[size_t(gy * kPackGrid + gx)].push_back(rectIndex);
}

bool Font::FitsAt(int x, int y, int w, int h) const
{
    // Refusing negative positions is also what stops the sliding loops in AddCharacterToTexture at
    // the cell's edge.
    if (x < 0 || y < 0 || int64_t(x) + w > m_CellSize || int64_t(y) + h > m_CellSize)
        return false;
    // Edges that only touch do not overlap: a rectangle at 0 of width 10 leaves x 10 free.
    auto overlaps = [&](const PackedRect& r) { return x < r.x + r.width && r.x < x + w && y < r.y + r.height && r.y < y + h; };
    // Empty rectangles (and a grid not built for this cell) take the plain scan.
    if (w <= 0 || h <= 0 || m_PackGridCell != m_CellSize || m_PackGrid.empty())
    {
        for (const PackedRect& r : m_PlacedRects)
            if (overlaps(r))
                return false;
        return true;
    }
    const int64_t side = std::max<int64_t>(1, (int64_t(m_PackGridCell) + kPackGrid - 1) / kPackGrid);
    const int64_t x0 = std::min<int64_t>(x / side, kPackGrid - 1), x1 = std::min<int64_t>((int64_t(x) + w - 1) / side, kPackGrid - 1);
    const int64_t y0 = std::min<int64_t>(y / side, kPackGrid - 1), y1 = std::min<int64_t>((int64_t(y) + h - 1) / side, kPackGrid - 1);
    for (int64_t gy = y0; gy <= y1; ++gy)
        for (int64_t gx = x0; gx <= x1; ++gx)
            for (int32_t index : m_PackGrid[size_t(gy * kPackGrid + gx)])
                if (overlaps(m_PlacedRects[size_t(index)]))
                    return false;
    for (int32_t index : m_PackGridEmpty)
        if (overlaps(m_PlacedRects[size_t(index)]))
            return false;
    return true;
}

// Renders one glyph, places it and records it. False means it is too large or no cell has room;
// the caller then rebuilds the texture. A glyph without pixels still gets a record, so that it is
// not rendered again on the next request.
bool Font::AddCharacterToTexture(uint32_t code, int size, float scale, uint32_t style)
{
    uint32_t w = 0, h = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // The default style affects the rendering only. The record below keeps the style asked for,
    // since lookups search with that one.
    const uint8_t* image = RenderGlyph(w, h, pitch, vert, advance, code, size, scale, style | m_DefaultStyle);
    if (image == nullptr && w * h != 0)
    {
        w = h = 0;
        advance = 0.0f;
    }
    if (image != nullptr && pitch < int32_t(w))
    {
        // Bottom-up or short rows are not a layout the copies below read: an empty glyph.
        image = nullptr;
        w = h = 0;
    }

    bool flipped = false;
    dynamic_array<uint8_t> tight(kMemTempAlloc);
    // A glyph wider than tall is stored on its side. The pixel in column i, row j goes to column
    // h-1-j, row w-1-i: in a 3 x 2 image the first pixel lands in column 1 of row 2. The quad
    // keeps its unturned shape, and the flipped flag tells users of the record.
    if (image != nullptr && h < w)
    {
        tight.resize_uninitialized(size_t(w) * h);
        for (uint32_t i = 0; i < w; ++i)
            for (uint32_t j = 0; j < h; ++j)
                tight[size_t(w - 1 - i) * h + (h - 1 - j)] = image[size_t(j) * size_t(pitch) + i];
        std::swap(w, h);
        image = tight.data();
        flipped = true;
    }
    else if (image != nullptr && int32_t(w) < pitch)
    {
        // Drops the unused bytes at the end of each row, because UploadGlyph takes tight rows.
        tight.resize_uninitialized(size_t(w) * h);
        for (uint32_t j = 0; j < h; ++j)
            std::memcpy(&tight[size_t(j) * w], image + size_t(j) * size_t(pitch), w);
        image = tight.data();
    }

    // Padding and spacing come from the font's stored data: a glyph whose padded box could not fit
    // even the largest texture (or has no size at all) is refused rather than overflowing the sums.
    const int64_t needW64 = int64_t(w) + 2 * int64_t(m_CharacterPadding) + m_CharacterSpacing;
    const int64_t needH64 = int64_t(h) + 2 * int64_t(m_CharacterPadding) + m_CharacterSpacing;
    const int64_t maxSide = int64_t(MaxDynamicTextureSize());
    if (needW64 <= 0 || needH64 <= 0 || needW64 > maxSide || needH64 > maxSide)
        return false;
    const int p = m_CharacterPadding;
    // The quad grows by the padding on all sides to match the texture rectangle, which includes
    // it: with padding 1, width 10 becomes 12 and height -10 becomes -12.
    vert.x -= float(p);
    vert.y += float(p);
    vert.width += 2.0f * float(p);
    vert.height -= 2.0f * float(p);
    const int needW = int(needW64);
    const int needH = int(needH64);

    // Corner search from the current corner; then from the first; then the next cell.
    PackCorner found{0, 0};
    for (;;)
    {
        bool hit = false;
        // True when no free corner lies before the current one, so that the pass below tries all
        // of them and a second pass would find nothing new.
        const bool fromFirst = m_FreeCorners.empty() || !(*m_FreeCorners.begin() < m_CurrentCorner);
        for (auto it = m_FreeCorners.lower_bound(m_CurrentCorner); it != m_FreeCorners.end(); ++it)
            if (FitsAt(it->x, it->y, needW, needH))
            {
                found = *it;
                hit = true;
                break;
            }
        if (hit)
            break;
        if (!fromFirst)
        {
            // The second pass starts at the first corner, which makes fromFirst true, so a cell is
            // searched at most twice.
            m_CurrentCorner = *m_FreeCorners.begin();
            continue;
        }
        // A 512 x 512 texture with cells of 256 has 4 cells, and the search gives up after index
        // 3. A glyph larger than the cell runs through all remaining cells and fails as well;
        // growing the texture then raises the cell size.
        const int64_t cells = int64_t(m_TexHeight / uint32_t(m_CellSize)) * int64_t(m_TexWidth / uint32_t(m_CellSize));
        if (int64_t(m_CellIndex) + 1 >= cells)
            return false;
        ++m_CellIndex;
        ResetGlyphPacker();
    }
    // Slides the rectangle left and then up to close gaps. The result may lie away from the corner
    // found, which is still the one to remove from the free set.
    int x = found.x, y = found.y;
    while (FitsAt(x - 1, y, needW, needH))
        --x;
    while (FitsAt(x, y - 1, needW, needH))
        --y;
    if (m_PackGridCell != m_CellSize || m_PackGrid.empty())
        RebuildPackGrid();
    m_PlacedRects.push_back(PackedRect{x, y, needW, needH});
    AddToPackGrid(int32_t(m_PlacedRects.size() - 1));
    auto at = m_FreeCorners.find(found);
    // The successor has to be taken before the erase invalidates the iterator. Without one, the
    // current corner becomes a value past all real corners, so the next search falls through to
    // its pass from the first corner.
    auto next = std::next(at);
    m_CurrentCorner = next != m_FreeCorners.end() ? *next : PackCorner{INT32_MAX, INT32_MAX};
    m_FreeCorners.erase(at);
    // The new rectangle opens a corner to its right and one below it; a corner on the cell's edge
    // could hold nothing and is left out.
    if (x + needW < m_CellSize)
        m_FreeCorners.insert(PackCorner{x + needW, y});
    if (y + needH < m_CellSize)
        m_FreeCorners.insert(PackCorner{x, y + needH});

    // Cells run row by row: with width 512, cell 256 and index 3, the origin is 768, which puts
    // the cell at x 256, y 256.
    const uint32_t origin = uint32_t(m_CellIndex) * uint32_t(m_CellSize);
    const int tx = x + int(origin % m_TexWidth);
    const int ty = y + m_CellSize * int(origin / m_TexWidth);
    if (image != nullptr)
        UploadGlyph(image, tx + p, ty + p, int(w), int(h));

    CharacterInfo info;
    info.index = uint32_t(int64_t(code) - m_AsciiStartOffset);
    const float W = float(m_TexWidth), H = float(m_TexHeight);
    // The rectangle starts at the far row and has a negative height: in a 256 high texture, a 14
    // high glyph with padding 1 at row 0 gets y 0.0625 and height -0.0625. Character spacing is
    // reserved in the packer but not included here.
    info.uv = Rectf(float(tx) / W, float(ty + int(h) + 2 * p) / H, float(int(w) + 2 * p) / W, -float(int(h) + 2 * p) / H);
    info.vert = vert;
    info.advance = advance;
    info.size = size != 0 ? size : m_FontSize;
    info.style = style;
    info.scale = scale;
    info.lastUsedFrame = GetTextRenderedFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    InsertIntoCache(info);
    return true;
}

// The quick path of a request: it builds no key list and stops at the first missing glyph. It has
// to walk the format changes and form its keys as the full request does. Glyphs found are stamped
// with the frame, which protects them if a rebuild follows.
bool Font::AllCharactersCached(const uint16_t* chars, int count, int size, float scale, uint32_t style,
                               const dynamic_array<FormatChange>* formatChanges)
{
    const int frame = GetTextRenderedFrame();
    TextFormatStack stack;
    stack.Init(style, ColorRGBA32(0xFFFFFFFFu), size, 0);
    size_t nextChange = 0;
    for (int d = 0; d < count;)
    {
        // Several changes can apply at one position, and each may skip text: a change at 0 that
        // skips 3 makes index 3 the first character. A skip can pass the end of the text, hence
        // the second check of the count.
        while (formatChanges != nullptr && nextChange < formatChanges->size() && (*formatChanges)[nextChange].startPosition <= d)
        {
            const FormatChange& change = (*formatChanges)[nextChange++];
            stack.Apply(change);
            d += change.skipCharacters;
        }
        if (d >= count)
            break;
        // As the full request keys them: the code less the offset, back to 16 bits.
        const uint32_t code = uint16_t(uint32_t(int64_t(chars[d]) - m_AsciiStartOffset) + uint32_t(m_AsciiStartOffset));
        ++d;
        if (code < 32)
            continue;
        int keySize = stack.Top().size;
        if (keySize == 0)
            keySize = m_FontSize;
        keySize = std::min(keySize, kMaxFontSize);
        const CharacterInfo* info = FindCharacter(code, keySize, stack.Top().style, scale);
        if (info == nullptr)
            return false;
        const_cast<CharacterInfo*>(info)->lastUsedFrame = frame;
    }
    return true;
}

// True means that each requested character from 32 up has a record, or that the font is not
// dynamic. On false, glyphs may be missing from the texture.
bool Font::RequestCharactersInTexture(const uint16_t* chars, int count, int size, float scale, uint32_t style,
                                      const dynamic_array<FormatChange>* formatChanges)
{
    if (!IsDynamic())
        return true;
    if (m_Texture.Dereference() == nullptr || m_NeedsTextureRecreate)
        if (!ResetDynamicTexture())
            return false;
    // Glyphs are only ever written into a Texture2D.
    if (GetDynamicTexture() == nullptr)
        return false;
    if (AllCharactersCached(chars, count, size, scale, style, formatChanges))
        return true;

    CharacterInfos keys(kMemTempAlloc);
    int64_t requestedArea = 0;
    int largest = 0;
    // Keeps the keys sorted and unique, so that repeats do not inflate the area: "aab" at size 10
    // counts as 200, not 300.
    auto addKey = [&](const CharacterInfo& key) {
        CharacterInfo* at = std::lower_bound(keys.begin(), keys.end(), key, CharacterInfoKeyLess);
        if (at != keys.end() && !CharacterInfoKeyLess(key, *at))
            return;
        keys.insert(at, 1, key);
        requestedArea += int64_t(key.size) * key.size;
        largest = std::max(largest, key.size);
    };
    TextFormatStack stack;
    stack.Init(style, ColorRGBA32(0xFFFFFFFFu), size, 0);
    size_t nextChange = 0;
    for (int d = 0; d < count;)
    {
        while (formatChanges != nullptr && nextChange < formatChanges->size() && (*formatChanges)[nextChange].startPosition <= d)
        {
            const FormatChange& change = (*formatChanges)[nextChange++];
            stack.Apply(change);
            d += change.skipCharacters;
        }
        if (d >= count)
            break;
        int keySize = stack.Top().size;
        if (keySize == 0)
            keySize = m_FontSize;
        keySize = std::min(keySize, kMaxFontSize);
        addKey(MakeKey(uint32_t(int64_t(chars[d]) - m_AsciiStartOffset), keySize, stack.Top().style, scale));
        ++d;
    }

    bool rebuilt = false;
    for (;;)
    {
        bool failed = false;
        bool changed = false;
        for (const CharacterInfo& key : keys)
        {
            const uint32_t code = uint16_t(key.index + uint32_t(m_AsciiStartOffset));
            if (code < 32)
                continue;
            if (HasCharacterInfo(code, key.size, key.style, key.scale))
                continue;
            // Glyphs placed before a failure need no undoing, since the reset below clears the
            // texture and all records before the keys are tried again.
            if (!AddCharacterToTexture(code, key.size, key.scale, key.style))
            {
                failed = true;
                break;
            }
            changed = true;
        }
        if (!failed)
        {
            // In the CPU image case the glyphs reach the device only here, in one upload for the
            // whole request.
            if (changed && UpdatesThroughImage())
                if (Texture2D* texture = GetDynamicTexture())
                    texture->UpdateImageData();
            if (rebuilt)
            {
                // Refreshing texts may request characters again and come back here. Such a nested
                // request sees the count above zero after its own decrement and does not raise the
                // event itself.
                ++gRebuildNesting;
                RefreshTextAfterFontRebuild();
                --gRebuildNesting;
                if (gRebuildNesting == 0)
                    InvokeFontTextureRebuilt(*this);
            }
            return true;
        }
        if (rebuilt)
        {
            // The rebuilt texture still had no room: one more step of growth. Growth ends past the
            // size limit, where the reset below fails, so this loop ends.
            GrowDynamicTexture(int(std::floor(float(largest) * scale + 0.5f)));
        }
        else
        {
            // The area in use has to be summed before the reset empties the cache, as the estimate
            // measures the current packing density with it.
            int64_t inUse = 0;
            for (const CharacterInfo& info : m_CharacterCache)
                inUse += int64_t(info.size) * info.size;
            const int frame = GetTextRenderedFrame();
            // Glyphs used this frame are requested again because other texts still need them;
            // older ones are dropped, which can free enough room without any growth.
            for (const CharacterInfo& info : m_CharacterCache)
                if (info.lastUsedFrame == frame)
                    addKey(MakeKey(info.index, info.size, info.style, info.scale));
            const double needed = EstimateNeededArea(requestedArea, inUse, m_CharacterCache.empty(), m_TexWidth, m_TexHeight);
            // Grows until the estimate fits. Past the size limit GrowDynamicTexture leaves both
            // sides unchanged, and that ends the loop.
            for (;;)
            {
                const uint64_t area = uint64_t(m_TexWidth) * uint64_t(m_TexHeight);
                if (double(area) >= needed)
                    break;
                const uint32_t w = m_TexWidth, h = m_TexHeight;
                GrowDynamicTexture(int(std::floor(float(largest) * scale + 0.5f)));
                if (w == m_TexWidth && h == m_TexHeight)
                    break;
            }
        }
        if (!ResetDynamicTexture())
            return false;
        rebuilt = true;
    }
}

double Font::EstimateNeededArea(int64_t requestedArea, int64_t areaInUse, bool cacheEmpty, uint32_t width, uint32_t height)
{
    // Density is the sum of squared glyph sizes per texture pixel. With 32768 in use in a 256 x
    // 256 texture it is 0.5, so a request of 10000 needs 20000, and 22000 with the 10 percent
    // reserve. An empty cache assumes 2, as if a glyph filled half its squared size, which gives
    // 5500.
    const double density = cacheEmpty || areaInUse < 1 ? 2.0 : double(areaInUse) / (double(width) * double(height));
    return std::trunc(double(requestedArea) / density * 1.1 + 0.5);
}

// ---- Names ----

void Font::SetFontNames(const FontNameList& names)
{
    if (!IsDynamic())
    {
        ErrorString("Font.names can only be set for dynamic fonts.");
        return;
    }
    // Setting the same list again keeps the texture and its glyphs.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    // The glyphs present were rendered under the former names, so all are dropped and come back
    // with the next requests.
    ResetDynamicTexture();
}

// ---- Registration ----

namespace
{
void RegisterFontEntry()
{
    Font::RegisterClassA();
    RegisterTransferRedirects<Font>();
}
}  // namespace

void RegisterFontClass() { RegisterInitializeClassCallback(kClassIDFont, RegisterFontEntry, InitializeFontEngine, nullptr, CleanupFontEngine); }
