/*
 * Stores the weights of terrain layers in textures, four layers to a texture, and bakes the layers
 * into a base map and a smaller specular-metallic map. New layers or resolutions rebuild both maps
 * at once, while new weights or material flags only set m_BaseMapDirty for
 * RecalculateBasemapIfDirty. The bake can also run on the loading thread: its textures then have
 * no instance ID until AwakeFromLoad registers them on the main thread, and the getters return
 * null for them until that is done.
 */
#include "Terrain/SplatDatabase.h"
#include "Terrain/TerrainTextures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "Math/ColorUtility.h"
#include "Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int kBaseMapHideFlags = 61;
const int kBaseMapClampWrap = 1;
// Resolutions beyond the largest texture side are refused before anything is allocated.
const int kMaximumResolution = 16384;

template<class T>
using SplatTempArray = std::vector<T, stl_allocator<T, kMemTempAlloc> >;

// A texture named by a layer or weight map, when it is a live Texture2D. On the loading thread
// only objects already in memory are found (nothing is loaded there).
Texture2D* LiveTexture(const PPtr<Texture2D>& texture, bool noLoading)
{
    if (texture.GetInstanceID() == 0)
        return nullptr;
    if (!noLoading)
        return texture.Dereference();
    return dynamic_cast<Texture2D*>(Object::IDToPointerThreadSafe(texture.GetInstanceID()));
}

// The part of the block (x, y, width, height) that lies on the texture; false when none does.
// Weight blocks are clipped to the maps as height and detail blocks are to theirs: a brush that
// reaches past an edge reads and writes its inner part.
struct TexelRect
{
    int x, y, width, height;
};
bool ClipToTexture(int x, int y, int width, int height, const Texture2D& texture, TexelRect& inner)
{
    // The 64-bit sums keep x + width from overflowing. With x = -2, width = 5 and a texture 512
    // wide, x0 is 0 and x1 is 3, so three columns remain. When nothing overlaps, inner is left
    // untouched.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, texture.GetDataWidth());
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, texture.GetDataHeight());
    if (x0 >= x1 || y0 >= y1)
        return false;
    inner = TexelRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return true;
}

uint8_t ColorChannelToByte(float value)
{
    // NaN fails the first comparison and becomes 0. Adding 0.5 rounds to the nearest byte: 0.5
    // gives 127.5 + 0.5 = 128.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}


// Writes one colour into every pixel of mip 0 (ARGB byte order) and uploads the texture.
void FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color)
{
    ImageReference image;
    if (!texture.GetWriteImageReference(&image, 0, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    const uint8_t bytes[4] = {ColorChannelToByte(color.a), ColorChannelToByte(color.r), ColorChannelToByte(color.g), ColorChannelToByte(color.b)};
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * 4, bytes, 4);
    }
    texture.UpdateImageData();
}

// The fixed-point walk over one layer texture (16.16, 64-bit so that wide textures cannot overflow).
struct LayerSampler
{
    // In x and z the bits from 16 up are the texel and the low 16 its fraction. ANDing with a mask
    // of side * 65536 - 1 keeps the texel below the side, for negative offsets too. The defaults
    // describe a single texel that is never left, which RecalculateBasemap relies on for a layer
    // without a texture.
    SplatTempArray<uint32_t> pixels;
    int64_t width = 1;  // mw
    int64_t xStep = 0, zStep = 0, xMask = 0xFFFF, zMask = 0xFFFF, xOffset = 0;
    int64_t x = 0, z = 0, row = 0;
};

// float -> int64 truncation with the value first brought into the representable range.
int64_t TruncateToInt64(float value)
{
    // Converting NaN or an out-of-range float to an integer is undefined, so NaN becomes 0 and the
    // rest is held within 4e18, below the int64 limit of about 9.2e18.
    if (!(value == value))
        return 0;
    const float limit = 4.0e18f;
    return static_cast<int64_t>(value > limit ? limit : (value < -limit ? -limit : value));
}

int TruncateToSide(float value)
{
    // The negated test also sends NaN to 1. Results lie between 1 and 1e9, so the product of two
    // is never zero and fits in 64 bits, as the division that picks the mip level needs.
    if (!(value >= 1.0f))
        return 1;
    return value > 1.0e9f ? 1000000000 : static_cast<int>(value);
}
}  // namespace

// A texture made by the build itself, registered only once it reaches the main thread.
Texture2D* MakeUnregisteredTexture()
{
    // No instance ID is assigned, and the rest of the code takes ID 0 as the sign of such a
    // texture. DestroyOwnTexture mirrors this allocation with a destructor call and a free under
    // the same memory label.
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Texture2D), 16);
    Texture2D* texture = new (memory) Texture2D(kMemBaseObject, kCreateObjectFromNonMainThread);
    Object::CalculateCachedClassID(texture);
    texture->Reset();
    return texture;
}

void DestroyOwnTexture(Texture2D*& texture)
{
    if (texture == nullptr)
        return;
    if (texture->GetInstanceID() != 0)
        DestroySingleObject(texture);
    else
    {
        texture->~Texture2D();
        QORVA_FREE(kMemBaseObject, texture);
    }
    texture = nullptr;
}

SplatDatabase::SplatDatabase(Object* owner, const Heightmap* heightmap) : m_Owner(owner), m_Heightmap(heightmap) {}

SplatDatabase::~SplatDatabase() { Cleanup(); }

void SplatDatabase::Cleanup()
{
    DestroyOwnTexture(m_BaseMap);
    DestroyOwnTexture(m_SpecularMetallicBaseMap);
}

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    if (value != m_MaterialRequiresMetallic)
        m_BaseMapDirty = true;
    m_MaterialRequiresMetallic = value;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (value != m_MaterialRequiresSmoothness)
        m_BaseMapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

Texture2D* SplatDatabase::CreateAlphaTexture(const ColorRGBAf& color, size_t number)
{
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The range is tested first, so an oversized setting allocates nothing. On failure the new
    // object is destroyed and the callers store ID 0 for the entry.
    if (m_AlphamapResolution < 1 || m_AlphamapResolution > kMaximumResolution ||
        !texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, Texture2D::kMipmapMask))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->GetSettings().m_WrapMode = kBaseMapClampWrap;
    texture->ApplySettings();
    FillTextureWithColor(*texture, color);
    texture->SetName(Format("SplatAlpha %u", static_cast<unsigned>(number)).c_str());
    return texture;
}

void SplatDatabase::EnsureAlphaTextures()
{
    // Rounded up at four layers per map: 4 layers need one map, 5 need two.
    const size_t needed = (m_Splats.size() + 3) / 4;
    // Loaded data may hold fewer entries than its layers need: the missing ones are made.
    if (m_AlphaTextures.size() < needed)
        m_AlphaTextures.resize(needed);
    for (size_t i = 0; i < needed; ++i)
    {
        if (LiveTexture(m_AlphaTextures[i], false) != nullptr)
            continue;
        // Map 0 starts with its red channel full, so layer 0 covers the whole terrain; further
        // maps start at zero weight and so do not alter the blend.
        Texture2D* texture = CreateAlphaTexture(i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0), i);
        m_AlphaTextures[i] = PPtr<Texture2D>::FromInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
        m_BaseMapDirty = true;
    }
}

void SplatDatabase::SetSplatPrototypes(const SplatPrototype* layers, size_t count)
{
    const size_t needed = (count + 3) / 4;
    // Surplus maps go from the back, so the layers that remain keep their map, their channel and
    // their weights.
    while (m_AlphaTextures.size() > needed)
    {
        if (Texture2D* texture = LiveTexture(m_AlphaTextures.back(), false))
            DestroySingleObject(texture);
        m_AlphaTextures.pop_back();
    }
    while (m_AlphaTextures.size() < needed)
    {
        Texture2D* texture =
            CreateAlphaTexture(m_AlphaTextures.empty() ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0), m_AlphaTextures.size());
        m_AlphaTextures.push_back(PPtr<Texture2D>::FromInstanceID(texture != nullptr ? texture->GetInstanceID() : 0));
    }
    m_Splats.assign(layers, layers + count);
    RecalculateBasemap(false);
}

void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = resolution;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = LiveTexture(m_AlphaTextures[i], false);
        if (texture == nullptr)
            continue;
        // The old weights are not resampled: a resized map starts again with layer 0 at full
        // weight. A resolution out of range leaves the textures as they are, and the rebuild below
        // reports the error.
        if (resolution >= 1 && resolution <= kMaximumResolution &&
            texture->ResizeWithFormat(resolution, resolution, kTexFormatARGB32, Texture2D::kMipmapMask))
            FillTextureWithColor(*texture, i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
    }
    RecalculateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = resolution;
    RecalculateBasemap(false);
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const { return LiveTexture(m_AlphaTextures[size_t(index)], false); }

// Texels follow each other row by row with their layers side by side, so weights must hold width *
// height * layers floats. With 5 layers, layer 4 of texel 2 is at 2 * 5 + 4 = 14 and comes from
// the red channel of map 1. A missing or unreadable map gives zeros for its layers.
void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* weights) const
{
    const int layers = static_cast<int>(m_Splats.size());
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    const size_t texels = size_t(width) * size_t(height);
    SplatTempArray<ColorRGBAf> block(texels), inside;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const int base = static_cast<int>(i) * 4;
        const int channels = std::min(4, layers - base);
        if (channels <= 0)
            break;
        Texture2D* texture = LiveTexture(m_AlphaTextures[i], false);
        std::fill(block.begin(), block.end(), ColorRGBAf(0, 0, 0, 0));
        TexelRect inner;
        if (texture == nullptr)
            ErrorStringObject(Format("splatdatabase alphamap %d is null", static_cast<int>(i)), m_Owner);
        else if (ClipToTexture(x, y, width, height, *texture, inner))
        {
            // Texels outside the map read as zero weights.
            inside.assign(size_t(inner.width) * size_t(inner.height), ColorRGBAf(0, 0, 0, 0));
            // The clipped rows go back to their place in the request: with x = -2 the map begins
            // at column inner.x - x = 2, and columns 0 and 1 stay zero.
            if (texture->GetPixels(inner.x, inner.y, inner.width, inner.height, 0, inside.data()))
                for (int row = 0; row < inner.height; ++row)
                    std::copy(inside.begin() + ptrdiff_t(row) * inner.width, inside.begin() + ptrdiff_t(row + 1) * inner.width,
                              block.begin() + (ptrdiff_t(inner.y - y + row) * width + (inner.x - x)));
        }
        for (size_t t = 0; t < texels; ++t)
        {
            const float channel[4] = {block[t].r, block[t].g, block[t].b, block[t].a};
            for (int c = 0; c < channels; ++c)
                weights[t * size_t(layers) + size_t(base + c)] = channel[c];
        }
    }
}

void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* weights)
{
    const int layers = static_cast<int>(m_Splats.size());
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const int base = static_cast<int>(i) * 4;
        const int channels = std::min(4, layers - base);
        if (channels <= 0)
            break;
        Texture2D* texture = LiveTexture(m_AlphaTextures[i], false);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", static_cast<int>(i)), m_Owner);
            continue;
        }
        TexelRect inner;
        if (!ClipToTexture(x, y, width, height, *texture, inner))
            continue;
        const size_t texels = size_t(inner.width) * size_t(inner.height);
        SplatTempArray<ColorRGBAf> block(texels);
        for (int row = 0; row < inner.height; ++row)
            for (int column = 0; column < inner.width; ++column)
            {
                const size_t source = size_t(inner.y - y + row) * size_t(width) + size_t(inner.x - x + column);
                // Channels without a layer are written as 0. With 5 layers, map 1 uses only red
                // and its other three channels are cleared within the block.
                float channel[4] = {0, 0, 0, 0};
                for (int c = 0; c < channels; ++c)
                    channel[c] = weights[source * size_t(layers) + size_t(base + c)];
                block[size_t(row) * size_t(inner.width) + size_t(column)] = ColorRGBAf(channel[0], channel[1], channel[2], channel[3]);
            }
        texture->SetPixels(inner.x, inner.y, inner.width, inner.height, static_cast<int>(texels), block.data(), 0);
        texture->UpdateImageData();
    }
    // A rebuild goes over the whole base map however small the block is, so it is left to
    // RecalculateBasemapIfDirty.
    m_BaseMapDirty = true;
}

void SplatDatabase::GetAlphamapWeights(std::vector<uint8_t>& weights) { GetAlphamapWeights(weights, false); }

// Reads the weight maps as bytes, in the same layer order as GetAlphamaps. The first pass settles
// the resolution, because the buffer is sized from it; the second copies the channels. With
// noLoading, only textures already in memory are used.
void SplatDatabase::GetAlphamapWeights(std::vector<uint8_t>& weights, bool noLoading)
{
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = LiveTexture(m_AlphaTextures[i], noLoading);
        if (texture == nullptr)
            ErrorStringObject(Format("splatdatabase alphamap %d is null", static_cast<int>(i)), m_Owner);
        else if (texture->GetDataWidth() != m_AlphamapResolution)
        {
            // Map 0 decides: if its size differs, it is adopted as the resolution. A later map
            // that differs is only reported, and the second pass leaves its layers at zero.
            if (i > 0)
                ErrorStringObject(
                    Format("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", static_cast<int>(i)),
                    m_Owner);
            else
            {
                WarningStringObject(Format("splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: "
                                           "please resave the terrain asset.",
                                           0),
                                    m_Owner);
                m_AlphamapResolution = texture->GetDataWidth();
            }
        }
    }
    const size_t resolution = static_cast<size_t>(std::max(m_AlphamapResolution, 0));
    const size_t layers = m_Splats.size();
    weights.assign(resolution * resolution * layers, 0);
    SplatTempArray<ColorRGBA32> pixels;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        const size_t base = i * 4;
        if (base >= layers)
            break;
        const size_t channels = std::min<size_t>(4, layers - base);
        Texture2D* texture = LiveTexture(m_AlphaTextures[i], noLoading);
        bool read = false;
        if (texture != nullptr && size_t(texture->GetDataWidth()) == resolution && size_t(texture->GetDataHeight()) == resolution)
        {
            pixels.resize(resolution * resolution);
            read = texture->GetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
        }
        if (!read)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is invalid", static_cast<int>(i)), m_Owner);
            continue;
        }
        for (size_t t = 0; t < resolution * resolution; ++t)
        {
            const uint8_t channel[4] = {pixels[t].r, pixels[t].g, pixels[t].b, pixels[t].a};
            for (size_t c = 0; c < channels; ++c)
                weights[t * layers + base + c] = channel[c];
        }
    }
}

bool SplatDatabase::AreTexturesLoaded() const
{
    // An unassigned texture counts as not loaded too. The threaded bake is then skipped and
    // AwakeFromLoad does it on the main thread, where textures may be loaded.
    for (const SplatPrototype& layer : m_Splats)
        if (LiveTexture(layer.texture, true) == nullptr)
            return false;
    for (const PPtr<Texture2D>& texture : m_AlphaTextures)
        if (LiveTexture(texture, true) == nullptr)
            return false;
    return true;
}

// A texture that fits is reused as it is, one of another shape is resized in place, and only a
// missing one is made, still without an instance ID. If making it fails, map is null again.
bool SplatDatabase::PrepareBaseMap(Texture2D*& map, int side)
{
    if (side < 1 || side > kMaximumResolution)
        return false;
    if (map != nullptr)
    {
        if (map->GetDataWidth() == side && map->GetDataHeight() == side && map->GetTextureFormat() == kTexFormatRGBA32 &&
            map->IsMipChainEnabled() && map->GetImageData() != nullptr)
            return true;
        return map->ResizeWithFormat(side, side, kTexFormatRGBA32, Texture2D::kMipmapMask);
    }
    map = MakeUnregisteredTexture();
    if (map->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kMipmapMask))
        return true;
    DestroyOwnTexture(map);
    return false;
}

void SplatDatabase::FinishBaseMap(Texture2D& map)
{
    // ID 0 means the texture has not been registered yet. That and its settings are done once;
    // after later rebuilds only AwakeFromLoad runs.
    if (map.GetInstanceID() == 0)
    {
        Object::AllocateAndAssignInstanceID(&map);
        map.SetHideFlags(kBaseMapHideFlags);
        map.GetSettings().m_WrapMode = kBaseMapClampWrap;
    }
    map.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Prepares both textures, picks a mip level and steps for each layer, fetches the weights, blends
// the two maps, rebuilds their mips and, on the main thread, registers them. If the textures
// cannot be prepared, it reports an error and returns with the dirty flag unchanged.
void SplatDatabase::RecalculateBasemap(bool loadingThread)
{
    if (loadingThread && !AreTexturesLoaded())
        return;
    const int L = m_BaseMapResolution;
    // At most a quarter of the base map's side: 1024 with weight maps of 512 gives 256. A base map
    // below 4 gives 0, which PrepareBaseMap refuses, so neither L nor N is zero where they divide
    // below.
    const int N = std::min(m_AlphamapResolution, L / 4);
    if (m_AlphamapResolution < 1 || m_AlphamapResolution > kMaximumResolution || !PrepareBaseMap(m_BaseMap, L) ||
        !PrepareBaseMap(m_SpecularMetallicBaseMap, N))
    {
        ErrorStringObject("Unable to create base map", m_Owner);
        return;
    }

    const size_t layerCount = m_Splats.size();
    const Vector3f size = m_Heightmap != nullptr ? m_Heightmap->GetSize() : Vector3f(1, 1, 1);
    std::vector<LayerSampler> samplers(layerCount);
    bool srgbLayers = false;
    for (size_t i = 0; i < layerCount; ++i)
    {
        const SplatPrototype& layer = m_Splats[i];
        LayerSampler& sampler = samplers[i];
        Texture2D* texture = LiveTexture(layer.texture, loadingThread);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("TerrainData is missing splat texture %d.", static_cast<int>(i)), m_Owner);
            sampler.pixels.assign(1, 0xFFFFFFFFu);
            continue;
        }
        if (texture->GetStoredColorSpace() == 1)
            srgbLayers = true;
        // A size of 0 or a non-finite quotient samples one tile without offset.
        float tilesX = size.x / layer.tileSize.x, tilesZ = size.z / layer.tileSize.y;
        if (!std::isfinite(tilesX) || tilesX == 0.0f)
            tilesX = 1.0f;
        if (!std::isfinite(tilesZ) || tilesZ == 0.0f)
            tilesZ = 1.0f;
        float offX = layer.tileOffset.x / size.x, offZ = layer.tileOffset.y / size.z;
        if (!std::isfinite(offX))
            offX = 0.0f;
        if (!std::isfinite(offZ))
            offZ = 0.0f;
        // px and pz are the base-map pixels one tile covers, and q is the number of texels per
        // such pixel. A terrain 500 wide and deep with tiles of 10 and L = 1024 has 50 tiles of 20
        // pixels each way; a 512 x 512 texture gives q = 262144 / 400 = 655, and half its base-2
        // logarithm, 4.68, picks mip 4.
        const int px = TruncateToSide(float(L) / tilesX), pz = TruncateToSide(float(L) / tilesZ);
        const int64_t w = texture->GetDataWidth(), h = texture->GetDataHeight();
        const int64_t q = (w * h) / (int64_t(px) * int64_t(pz));
        int mip = 0;
        if (q >= 1)
            mip = static_cast<int>(0.5f * std::log(static_cast<float>(q)) / std::log(2.0f));
        mip = std::max(0, std::min(mip, texture->CountDataMipmaps() - 1));
        const int multiple = GetTextureFormatSizeMultiple(texture->GetTextureFormat());
        const int64_t mw = std::max<int64_t>(w >> mip, multiple), mh = std::max<int64_t>(h >> mip, multiple);
        sampler.pixels.assign(size_t(mw * mh), 0);
        if (!texture->GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(sampler.pixels.data()), static_cast<int>(mw * mh)))
        {
            std::fill(sampler.pixels.begin(), sampler.pixels.end(), 0u);
            ErrorStringObject("Failed to get pixels of splat texture", m_Owner);
        }
        else if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(texture->GetTextureFormat()))
        {
            // Smoothness travels in the alpha channel. A format without alpha gets the layer's
            // constant in the top byte instead: 0.5 becomes 127.
            const float smoothness = std::max(0.0f, std::min(layer.smoothness, 1.0f));
            const uint32_t alpha = static_cast<uint32_t>(smoothness * 255.0f) << 24;
            for (uint32_t& pixel : sampler.pixels)
                pixel = (pixel & 0x00FFFFFFu) | alpha;
        }
        sampler.width = mw;
        // Texels per base-map pixel in 16.16. With the numbers above, mip 4 is 32 texels wide and
        // 32 * 50 / 1024 = 1.5625, so the step is 102400.
        sampler.xStep = TruncateToInt64(float(mw) * tilesX / float(L) * 65536.0f);
        sampler.zStep = TruncateToInt64(float(mh) * tilesZ / float(L) * 65536.0f);
        sampler.xMask = mw * 65536 - 1;
        sampler.zMask = mh * 65536 - 1;
        sampler.xOffset = TruncateToInt64(offX * tilesX * float(mw) * 65536.0f);
        // Half a step puts the first sample in the middle of a base-map pixel. z is set once and
        // runs on from row to row, whereas x starts anew in each row.
        sampler.z = (sampler.zStep / 2 + TruncateToInt64(offZ * tilesZ * float(mh) * 65536.0f)) & sampler.zMask;
    }

    // Colours are blended in squared form only if some layer is sRGB and linear colour space is
    // active; otherwise the stored bytes are mixed directly.
    const bool linear = srgbLayers && GetActiveColorSpace() == kLinearColorSpace;
    m_BaseMap->SetStoredColorSpaceNoDirtyNoApply(srgbLayers ? 1 : 0);

    std::vector<uint8_t> weights;
    // This can change m_AlphamapResolution to the size of map 0, so R has to be read after it.
    GetAlphamapWeights(weights, loadingThread);
    const int64_t R = std::max(m_AlphamapResolution, 1);
    weights.resize(size_t(R * R) * layerCount, 0);
    m_BaseMap->UnshareTextureData();
    uint32_t* texels = reinterpret_cast<uint32_t*>(m_BaseMap->GetWritableImageData());
    if (layerCount == 0)
        std::memset(texels, 0xFF, size_t(L) * size_t(L) * 4);
    else
    {
        // Step from base-map pixels to weight texels in 16.16, rounded down so that the last pixel
        // stays inside: R = 512 and L = 1024 give 32768, and pixel 1023 reads weight 511.
        const int64_t a = (R * 65536) / L;
        SplatTempArray<float> floatWeights;
        if (linear)
        {
            floatWeights.resize(weights.size());
            for (size_t i = 0; i < weights.size(); ++i)
                floatWeights[i] = float(weights[i]) / 255.0f;
        }
        for (int64_t v = 0; v < L; ++v)
        {
            for (LayerSampler& sampler : samplers)
            {
                sampler.x = (sampler.xStep / 2 + sampler.xOffset) & sampler.xMask;
                sampler.row = (sampler.z >> 16) * sampler.width;
            }
            const int64_t weightRow = ((v * a) >> 16) * R;
            for (int64_t u = 0; u < L; ++u)
            {
                const size_t weightAt = size_t(weightRow + ((u * a) >> 16)) * layerCount;
                if (!linear)
                {
                    uint32_t sum = 0;
                    for (size_t l = 0; l < layerCount; ++l)
                    {
                        LayerSampler& sampler = samplers[l];
                        const uint32_t pixel = sampler.pixels[size_t(sampler.row + (sampler.x >> 16))];
                        // The position moves on whatever the weight is; a layer skipped for weight
                        // 0 would be out of step at the next pixel.
                        sampler.x = (sampler.x + sampler.xStep) & sampler.xMask;
                        const uint32_t w = weights[weightAt + l];
                        // Blends two channels per multiplication: a byte times a weight fits in 16
                        // bits, so the pair does not mix. Dividing by 256 makes 255 at full weight
                        // 65025 >> 8 = 254. The sums stay within their bytes while a texel's
                        // weights total at most 256.
                        sum += (((pixel & 0x00FF00FFu) * w) >> 8 & 0x00FF00FFu) + ((((pixel >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u);
                    }
                    texels[size_t(v * L + u)] = sum;
                }
                else
                {
                    float sum[4] = {0, 0, 0, 0};
                    for (size_t l = 0; l < layerCount; ++l)
                    {
                        LayerSampler& sampler = samplers[l];
                        const uint32_t pixel = sampler.pixels[size_t(sampler.row + (sampler.x >> 16))];
                        sampler.x = (sampler.x + sampler.xStep) & sampler.xMask;
                        const float w = floatWeights[weightAt + l];
                        for (int c = 0; c < 4; ++c)
                        {
                            const float channel = float((pixel >> (8 * c)) & 0xFF) / 255.0f;
                            // Squaring approximates the step from sRGB to linear, and the square
                            // root below goes back. Channels 255 and 0 with weights 128 and 127
                            // give 180, where the byte form gives 127.
                            sum[c] += channel * channel * w;
                        }
                    }
                    uint32_t texel = 0;
                    for (int c = 0; c < 4; ++c)
                    {
                        // Weights that add up beyond 1 saturate instead of wrapping.
                        const float value = std::sqrt(sum[c]) * 255.0f;
                        texel |= uint32_t(value >= 255.0f ? 255 : static_cast<int>(value)) << (8 * c);
                    }
                    texels[size_t(v * L + u)] = texel;
                }
            }
            for (LayerSampler& sampler : samplers)
                sampler.z = (sampler.z + sampler.zStep) & sampler.zMask;
        }
    }

    // The specular-metallic map: each layer's constant colour, weighted as in the byte form.
    SplatTempArray<uint32_t> colors(layerCount);
    for (size_t l = 0; l < layerCount; ++l)
    {
        const Vector4f& sm = m_Splats[l].specularMetallic;
        // With the metallic flag, w fills all three colour channels; otherwise x, y and z are
        // used. The alpha byte is set to 255 in both cases.
        const ColorRGBAf color = m_MaterialRequiresMetallic ? ColorRGBAf(sm.w, sm.w, sm.w, 1.0f) : ColorRGBAf(sm.x, sm.y, sm.z, sm.w);
        colors[l] = uint32_t(ColorChannelToByte(color.r)) | (uint32_t(ColorChannelToByte(color.g)) << 8) | (uint32_t(ColorChannelToByte(color.b)) << 16) | 0xFF000000u;
    }
    m_SpecularMetallicBaseMap->UnshareTextureData();
    uint32_t* specular = reinterpret_cast<uint32_t*>(m_SpecularMetallicBaseMap->GetWritableImageData());
    const int64_t a2 = (R * 65536) / N;
    for (int64_t v = 0; v < N; ++v)
        for (int64_t u = 0; u < N; ++u)
        {
            uint32_t sum = 0;
            if (!weights.empty())
            {
                const size_t weightAt = size_t(((v * a2) >> 16) * R + ((u * a2) >> 16)) * layerCount;
                for (size_t l = 0; l < layerCount; ++l)
                {
                    const uint32_t pixel = colors[l], w = weights[weightAt + l];
                    sum += (((pixel & 0x00FF00FFu) * w) >> 8 & 0x00FF00FFu) + ((((pixel >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u);
                }
            }
            specular[size_t(v * N + u)] = sum;
        }

    m_BaseMap->RebuildMipMap();
    m_SpecularMetallicBaseMap->RebuildMipMap();
    // On the loading thread the textures stay unregistered, and AwakeFromLoad finishes them.
    if (!loadingThread)
    {
        FinishBaseMap(*m_BaseMap);
        FinishBaseMap(*m_SpecularMetallicBaseMap);
    }
    // Kept so that GetBasemap can tell when the blend no longer matches the active colour space.
    m_ColorSpace = GetActiveColorSpace();
    m_BaseMapDirty = false;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BaseMapDirty)
        RecalculateBasemap(false);
}

Texture2D* SplatDatabase::GetBasemap()
{
    // Only a changed colour space causes a rebuild here; the dirty flag is left to
    // RecalculateBasemapIfDirty.
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

Texture2D* SplatDatabase::GetSpecularMetallicBasemap() const
{
    // Rebuilds nothing itself. Both maps are baked together, so calling GetBasemap first brings
    // this one up to date with the colour space as well.
    return m_SpecularMetallicBaseMap != nullptr && m_SpecularMetallicBaseMap->GetInstanceID() != 0 ? m_SpecularMetallicBaseMap
                                                                                                   : nullptr;
}

void SplatDatabase::AwakeFromLoadThreaded() { RecalculateBasemap(true); }

void SplatDatabase::AwakeFromLoad()
{
    // Has to come before the rebuild below, which reads the weight maps. Unlike the threaded step,
    // this one may create missing maps.
    EnsureAlphaTextures();
    // ID 0 shows that the maps were baked on the loading thread and only need registering.
    if (m_BaseMap != nullptr && m_BaseMap->GetInstanceID() == 0 && m_SpecularMetallicBaseMap != nullptr)
    {
        FinishBaseMap(*m_BaseMap);
        FinishBaseMap(*m_SpecularMetallicBaseMap);
    }
    else
        RecalculateBasemap(false);
}
