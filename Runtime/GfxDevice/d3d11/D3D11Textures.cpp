/*
 * Creates, fills, samples and releases the Direct3D 11 textures that callers address by TextureID.
 * An upload maps the source format to a DXGI format, finds or creates the record of the id, then
 * either hands the bytes to the creation call or writes mip by mip through a staging texture or
 * UpdateSubresource. Records come from pooled blocks and enter the table through StoreRecord;
 * their owned flag decides whether dropping the id also releases the COM objects. Sampler settings
 * live in the record, so a texture must be stored before SetTextureParams or BindTextureToStage
 * can use it. Sampler states are cached by key, and the last sampler set per stage and slot is
 * remembered to skip repeated binds.
 */
#include "GfxDevice/d3d11/D3D11Textures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Formats.h"

#include <cfloat>
#include <cstring>
#include <vector>

namespace
{
// Records are allocated this many at a time; a block is freed only in the destructor.
const int kRecordBlock = 255;

// Formats stored as 4x4 blocks. The crunched variants are not included, so UsableAsIs names them
// separately.
bool IsBlockFormat(TextureFormat f)
{
    return f == kTexFormatDXT1 || f == kTexFormatDXT3 || f == kTexFormatDXT5;
}

// The range test relies on the enum keeping the half and float formats contiguous from
// kTexFormatRHalf to kTexFormatRGBAFloat; kTexFormatARGBFloat lies apart and is tested by itself.
bool IsHalfOrFloat(TextureFormat f)
{
    return f == kTexFormatARGBFloat || (f >= kTexFormatRHalf && f <= kTexFormatRGBAFloat);
}

ID3D11DeviceContext* Context()
{
    return GetD3D11DeviceContext();
}

// The result is compared with 0, 2 and 3 below, so the code relies on small ordered numbers where
// a higher one means a more capable device.
int TextureFeatureClass()
{
    return GetGraphicsCapabilities().d3d11FeatureLevel;
}

}  // namespace

// Expands tightly packed source rows into RGBA32 rows that are pitch bytes apart, so the
// destination may be mapped memory with padded rows. R16 is expanded here by hand; other formats
// go through BlitImage.
void ConvertPixelsToRGBA32(const uint8_t* source, uint8_t* destination, int width, int height, int pitch, TextureFormat format)
{
    if (format == kTexFormatR16)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint16_t value;
                // Copied bytewise because the source pointer need not be aligned for 16-bit reads.
                std::memcpy(&value, source + (static_cast<size_t>(y) * width + x) * 2, 2);
                // Only the high byte survives: 0x8040 gives 0x80, written as the opaque grey 128,
                // 128, 128, 255.
                const uint8_t h = static_cast<uint8_t>(value >> 8);
                uint8_t* out = destination + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
                out[0] = out[1] = out[2] = h;
                out[3] = 255;
            }
        return;
    }
    // The cast only satisfies the ImageReference constructor; this image is the source of the
    // blit.
    ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(source));
    ImageReference to(width, height, pitch, kTexFormatRGBA32, destination);
    BlitImage(to, from, ImageReference::kBlitCopy);
}

namespace
{
// Data handed to the creation call as it is stored (no conversion needed).
bool UsableAsIs(TextureFormat source, const D3D11UploadFormat& upload)
{
    // They differ when the caller decompresses to RGBA32 while the source is something else, or
    // when GetUploadFormat did not know the format.
    if (upload.format != source)
        return false;
    // Alpha8 and RGBA32 qualify only if the DXGI format has the same byte layout. On a low feature
    // level Alpha8 maps to a four-byte format, so its pixels have to be expanded first.
    return IsBlockFormat(source) || source == kTexFormatDXT1Crunched || source == kTexFormatDXT5Crunched ||
           (IsFloatTextureFormat(source) && source != kTexFormatARGBFloat) || IsHalfTextureFormat(source) ||
           (source == kTexFormatAlpha8 && upload.linear == DXGI_FORMAT_A8_UNORM) ||
           (source == kTexFormatRGBA32 && upload.linear == DXGI_FORMAT_R8G8B8A8_UNORM);
}

// Subresource entries for slices x mips of tightly packed data (null when the data is too short).
bool BuildInitialTextureData(const uint8_t* data, size_t dataSize, int width, int height, TextureFormat format, int mips, int slices,
                             size_t sliceStride, std::vector<D3D11_SUBRESOURCE_DATA>& out)
{
    // Entries are pushed with all mips of slice 0 first, then those of slice 1, which is the
    // subresource order CreateTexture2D reads. They point into data, so the buffer must stay alive
    // until the creation call returns.
    out.clear();
    for (int slice = 0; slice < slices; ++slice)
    {
        // Each slice starts at a multiple of the stride instead of where the previous one ended,
        // so padding between slices is allowed.
        size_t offset = static_cast<size_t>(slice) * sliceStride;
        int w = width, h = height;
        for (int mip = 0; mip < mips; ++mip)
        {
            const size_t size = CalculateImageSize(w, h, format);
            // On failure out may already hold some entries; callers must use it only when the
            // result is true.
            if (offset + size > dataSize)
                return false;
            // The row pitch is the size of an image one pixel high, which for a block format has
            // to count as one full row of blocks: DXT1 at width 16 is 4 blocks of 8 bytes, 32 in
            // all. The slice pitch stays 0 because Direct3D reads it only for 3D textures.
            out.push_back({data + offset, static_cast<UINT>(CalculateImageSize(w, 1, format)), 0});
            offset += size;
            // Sizes halve rounding down and stop at 1, as Direct3D mips do: 5, 2, 1, 1.
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    return true;
}

// Bytes of one slice with all its mips, packed without gaps. For RGBA32 at 4x4 with 3 mips this is
// 64 + 16 + 4 = 84. The upload methods use it to check the input length before they read.
size_t MipChainSize(int width, int height, TextureFormat format, int mips)
{
    size_t total = 0;
    for (int mip = 0; mip < mips; ++mip)
    {
        total += CalculateImageSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return total;
}

// The defaults describe no texture: with zero mips, MipFits rejects every level, so a failed query
// leads to no writes.
struct TextureSize
{
    UINT width = 0, height = 0, depth = 1, mips = 0, slices = 1;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};

// Reads the dimensions from the resource itself, trying the 2D interface and then the 3D one. A
// null or other kind of resource yields the defaults.
TextureSize SizeOf(ID3D11Resource* resource)
{
    TextureSize size;
    ID3D11Texture2D* as2D = nullptr;
    if (resource && resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&as2D)) >= 0 && as2D)
    {
        D3D11_TEXTURE2D_DESC desc{};
        as2D->GetDesc(&desc);
        size = {desc.Width, desc.Height, 1, desc.MipLevels, desc.ArraySize, desc.Format};
        // QueryInterface added a reference, which has to be given back before returning or the
        // texture would leak.
        as2D->Release();
        return size;
    }
    ID3D11Texture3D* as3D = nullptr;
    if (resource && resource->QueryInterface(IID_ID3D11Texture3D, reinterpret_cast<void**>(&as3D)) >= 0 && as3D)
    {
        D3D11_TEXTURE3D_DESC desc{};
        as3D->GetDesc(&desc);
        size = {desc.Width, desc.Height, desc.Depth, desc.MipLevels, 1, desc.Format};
        as3D->Release();
    }
    return size;
}

// A re-upload writes only mips whose size and format are the existing texture's.
bool MipFits(const TextureSize& size, int mip, int width, int height, DXGI_FORMAT format)
{
    if (static_cast<UINT>(mip) >= size.mips)
        return false;
    // The shift reaches zero on the short side of a non-square texture, hence the floor of 1: an
    // 8x2 texture at mip 2 is 2x1, not 2x0.
    const UINT w = std::max(1u, size.width >> mip), h = std::max(1u, size.height >> mip);
    // Comparing typeless families makes the sRGB and linear variants of a format equal, since a
    // copy between them is permitted.
    auto base = [](DXGI_FORMAT f) { return DXGIFormatTypelessFamily(f); };
    // BGRA is treated as RGBA here because GDI-compatible textures are created as BGRA while
    // UploadTexture2D still passes the RGBA format it derived from the source.
    auto strip = [](DXGI_FORMAT f) {
        return f == DXGI_FORMAT_B8G8R8A8_UNORM || f == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ? DXGI_FORMAT_R8G8B8A8_UNORM : f;
    };
    return w == static_cast<UINT>(width) && h == static_cast<UINT>(height) &&
           (base(size.format) == base(format) || base(strip(size.format)) == base(strip(format)));
}
}  // namespace

// Returns the source format with its linear and sRGB DXGI formats; where no separate sRGB variant
// is used, the linear one is repeated. When the DXGI format has a different pixel layout from the
// source, the upload methods must convert the pixels before copying them.
D3D11UploadFormat GetUploadFormat(TextureFormat format)
{
    const int featureClass = TextureFeatureClass();
    switch (format)
    {
        case kTexFormatAlpha8:
        {
            // Below class 3 alpha takes a full RGBA8 texture, so uploads have to expand one byte
            // per pixel to four.
            const DXGI_FORMAT f = featureClass < 3 ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_A8_UNORM;
            return {format, f, f};
        }
        // The 16-bit and 24-bit layouts are all widened to 32 bits on upload, so a texture of
        // these formats takes four bytes per pixel on the GPU.
        case kTexFormatARGB4444:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatBGR24:
        case kTexFormatRGBA4444: return {format, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
        case kTexFormatARGBFloat: return {format, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
        case kTexFormatR16:
        {
            // Class 0 gets an 8-bit texture, filled by ConvertPixelsToRGBA32 with the high byte of
            // each value.
            const DXGI_FORMAT f = featureClass == 0 ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_R16_UNORM;
            return {format, f, f};
        }
        case kTexFormatDXT1: return {format, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB};
        case kTexFormatDXT3: return {format, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB};
        case kTexFormatDXT5: return {format, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB};
        case kTexFormatBGRA32: return {format, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM};
        case kTexFormatRHalf: return {format, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT};
        case kTexFormatRGHalf: return {format, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT};
        case kTexFormatRGBAHalf: return {format, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT};
        case kTexFormatRFloat: return {format, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT};
        case kTexFormatRGFloat: return {format, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT};
        case kTexFormatRGBAFloat: return {format, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
        case kTexFormatYUY2: return {format, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM};
        default:
            printf_console("Invalid argument passed to GetUploadFormat. Returning unknown\n");
            // The returned format differs from the requested one, which also keeps UsableAsIs from
            // passing the raw data on.
            return {kTexFormatUnnamed22, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};
    }
}

// Tests the linear variant and 2D use only; it says nothing about sRGB, cube or volume support. A
// format without a mapping also prints the console message of GetUploadFormat.
bool IsD3D11TextureFormatSupported(TextureFormat format)
{
    ID3D11Device* device = GetD3D11Device();
    UINT support = 0;
    if (device == nullptr || device->CheckFormatSupport(GetUploadFormat(format).linear, &support) < 0)
        return false;
    return (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) != 0;
}

D3D11ResourceStore::D3D11ResourceStore()
{
    // Null means that no sampler is known to be bound, so the first bind of a real sampler reaches
    // the context.
    std::memset(m_BoundSamplers, 0, sizeof(m_BoundSamplers));
}

// Tears down in dependency order: tile pools first, then the COM objects of the records, and the
// record blocks last because the table points into them.
D3D11ResourceStore::~D3D11ResourceStore()
{
    m_SparsePools.ReleaseAll();
    for (auto& entry : m_Textures)
    {
        D3D11TextureRecord* record = entry.second;
        // Views and resources of records that are not owned belong to a surface or an external
        // owner and must not be released here.
        if (record->owned)
        {
            SafeRelease(record->unorderedView);
            SafeRelease(record->view);
            SafeRelease(record->resource);
        }
    }
    m_Textures.clear();
    // DestroyComputeBuffer erases its entry, so the loop takes the first one each time instead of
    // holding an iterator.
    while (!m_ComputeBuffers.empty())
        DestroyComputeBuffer(m_ComputeBuffers.begin()->first);
    for (auto& entry : m_Samplers)
        SafeRelease(entry.second);
    m_Samplers.clear();
    for (D3D11TextureRecord* block : m_RecordBlocks)
        delete[] block;
}

// Takes a record from the free list and adds a block when the list is empty. Blocks are not moved
// or freed before the destructor, so the address of a record stays valid while it is in the table,
// which TextureIdMap depends on since it stores that address.
D3D11TextureRecord* D3D11ResourceStore::AllocateRecord()
{
    if (m_FreeRecords.empty())
    {
        D3D11TextureRecord* block = new D3D11TextureRecord[kRecordBlock];
        m_RecordBlocks.push_back(block);
        // Pushed backwards so that pop_back hands out block[0] first and then goes up through
        // memory.
        for (int i = kRecordBlock - 1; i >= 0; --i)
            m_FreeRecords.push_back(&block[i]);
    }
    D3D11TextureRecord* record = m_FreeRecords.back();
    m_FreeRecords.pop_back();
    // A recycled record still holds its old pointers. Zeroing gives null views, owned 0 and an
    // all-zero sampler key, which callers rely on for the fields they leave unset.
    std::memset(record, 0, sizeof(*record));
    return record;
}

// Only returns the memory to the pool. COM objects have to be released beforehand if the record
// owns them, because the next AllocateRecord wipes the pointers.
void D3D11ResourceStore::FreeRecord(D3D11TextureRecord* record)
{
    m_FreeRecords.push_back(record);
}

// Puts the record in the table under the id and takes over its management. A different record
// already there is released if owned and recycled, so pointers to it must not be used afterwards.
void D3D11ResourceStore::StoreRecord(TextureID texture, D3D11TextureRecord* record)
{
    auto it = m_Textures.find(texture);
    // Storing the same record again must not free it, hence the comparison.
    if (it != m_Textures.end() && it->second != record)
    {
        D3D11TextureRecord* old = it->second;
        if (old->owned)
        {
            SafeRelease(old->unorderedView);
            SafeRelease(old->view);
            SafeRelease(old->resource);
        }
        FreeRecord(old);
    }
    m_Textures[texture] = record;
    // The map holds the record's address as an integer; it has to be updated on each replacement
    // or it would keep pointing at a recycled record.
    if (TextureIdMap::IsInitialized())
        TextureIdMap::UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
}

D3D11TextureRecord* D3D11ResourceStore::FindTexture(TextureID texture) const
{
    auto it = m_Textures.find(texture);
    return it == m_Textures.end() ? nullptr : it->second;
}

// Writes one mip: creates a temporary CPU-writable texture, fills it by decompressing, converting
// or copying the pixels, then copies it on the GPU into the destination subresource. The pixels
// must be tightly packed in sourceFormat and complete, as no length is passed. A failure is logged
// and leaves that mip unwritten.
void D3D11ResourceStore::UploadMipViaStaging(const uint8_t* pixels, TextureFormat sourceFormat, int width, int height, bool decompress,
                                             ID3D11Resource* destination, DXGI_FORMAT format, TextureUsageMode usage,
                                             TextureColorSpace colorSpace, bool bgra, UINT subresource)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = Context();
    if (device == nullptr || context == nullptr || destination == nullptr)
        return;
    // The destination was created as BGRA in this case, and a copy needs both textures in the same
    // format family, so the staging texture has to follow.
    if (bgra && format == DXGI_FORMAT_R8G8B8A8_UNORM)
        format = DXGI_FORMAT_B8G8R8A8_UNORM;
    else if (bgra && format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    int stagingWidth = width, stagingHeight = height;
    UINT levels = 1;
    const bool blocks = IsBlockFormat(sourceFormat) && !decompress;
    if (decompress)
    {
        // Decompression yields whole 4x4 blocks, so a 2x1 mip needs a 4x4 staging texture; the box
        // below crops the surplus.
        stagingWidth = std::max(4, width);
        stagingHeight = std::max(4, height);
    }
    else if (blocks)
        while (stagingWidth < 4 || stagingHeight < 4)
        {
            // The top level of a block-compressed texture must be made of whole blocks, so a small
            // mip is placed as the last level of a larger chain. A 2x1 mip grows to 4x2 and then
            // 8x4 with 3 levels, and level 2 of that is 2x1 again.
            stagingWidth *= 2;
            stagingHeight *= 2;
            ++levels;
        }
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(stagingWidth);
    desc.Height = static_cast<UINT>(stagingHeight);
    desc.MipLevels = levels;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Texture2D* staging = nullptr;
    HRESULT hr = device->CreateTexture2D(&desc, nullptr, &staging);
    if (hr < 0)
    {
        printf_console("d3d11: failed to create staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", stagingWidth, stagingHeight,
                       static_cast<int>(format), static_cast<unsigned>(hr));
        return;
    }
    // The enlarged chain keeps the wanted size in its last level; without enlargement this is
    // level 0.
    const UINT last = levels - 1;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    hr = context->Map(staging, last, D3D11_MAP_WRITE, 0, &mapped);
    if (hr < 0)
    {
        printf_console("d3d11: failed to map staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", stagingWidth, stagingHeight,
                       static_cast<int>(format), static_cast<unsigned>(hr));
        staging->Release();
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(mapped.pData);
    const int levelWidth = std::max(1, stagingWidth >> last);
    const int levelHeight = std::max(1, stagingHeight >> last);
    if (decompress)
    {
        std::vector<uint8_t> rgba(GetDecompressedImageSize(width, height));
        // The decompression call fills in the pitch of its output, which need not match the pitch
        // of the mapped memory.
        int pitch = 0;
        DecompressTextureImageForUpload(width, height, sourceFormat, pixels, rgba.data(), &pitch, usage);
        // Small mips still produce four rows. Both the row count and the bytes per row are limited
        // so that neither buffer is overrun.
        const int rows = std::max(4, height);
        for (int y = 0; y < rows && y < levelHeight; ++y)
            std::memcpy(out + static_cast<size_t>(y) * mapped.RowPitch, rgba.data() + static_cast<size_t>(y) * pitch,
                        std::min<size_t>(mapped.RowPitch, static_cast<size_t>(pitch)));
    }
    else if (format == DXGI_FORMAT_R8G8B8A8_UNORM && sourceFormat == kTexFormatR16)
        ConvertPixelsToRGBA32(pixels, out, width, height, static_cast<int>(mapped.RowPitch), sourceFormat);
    else if (blocks || sourceFormat == kTexFormatYUY2 || sourceFormat == kTexFormatR16 || IsHalfOrFloat(sourceFormat))
    {
        // These formats are copied without conversion. If the driver's row pitch equals the packed
        // one a single copy is enough; otherwise each row is placed at its own pitch.
        const size_t image = CalculateImageSize(width, height, sourceFormat);
        // Block formats are copied by rows of blocks, rounding up: a height of 6 has (6 + 3) / 4 =
        // 2 rows, and a height of 1 still has one.
        const int rows = blocks ? std::max(1, (levelHeight + 3) / 4) : height;
        if (image == static_cast<size_t>(mapped.RowPitch) * rows)
            std::memcpy(out, pixels, image);
        else
        {
            // For DXT1 at 16x16 the image is 128 bytes in 4 block rows, so 32 bytes are copied per
            // row.
            const size_t rowBytes = image / static_cast<size_t>(rows);
            for (int row = 0; row < rows; ++row)
                std::memcpy(out + static_cast<size_t>(row) * mapped.RowPitch, pixels + row * rowBytes,
                            std::min<size_t>(rowBytes, mapped.RowPitch));
        }
    }
    else
    {
        // A DXGI format that is neither RGBA8 nor BGRA8 keeps the source format as target, which
        // turns the blit into a plain copy with a new pitch.
        const TextureFormat target = format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ? kTexFormatRGBA32
                                     : format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ? kTexFormatBGRA32
                                                                                                                          : sourceFormat;
        ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(pixels));
        ImageReference to(width, height, static_cast<int>(mapped.RowPitch), target, out);
        if ((usage != 0 || colorSpace == 2) && sourceFormat != kTexFormatRGBA32 && sourceFormat != kTexFormatARGB32)
        {
            // The pixels pass through an RGBA32 image in ordinary memory, so decoding works on one
            // known layout before the result is written in the target layout.
            std::vector<uint8_t> temp(static_cast<size_t>(width) * height * 4);
            ImageReference rgba(width, height, width * 4, kTexFormatRGBA32, temp.data());
            BlitImage(rgba, from, ImageReference::kBlitCopy);
            if (usage == 2)
                DecodeRGBMPixels(width, height, temp.data(), width * 4, kTexFormatRGBA32, 5);
            BlitImage(to, rgba, ImageReference::kBlitCopy);
        }
        else
        {
            BlitImage(to, from, ImageReference::kBlitCopy);
            // Here the decoding runs in place in the mapped memory, so it must use the mapped
            // pitch and the target's channel order.
            if (usage == 2)
                DecodeRGBMPixels(width, height, out, static_cast<int>(mapped.RowPitch), target, 5);
        }
    }
    // The copy may not read a texture that is still mapped, so unmapping has to come first.
    context->Unmap(staging, last);
    // Crops the padding of a decompressed small mip: for 2x2 only that corner of the 4x4 staging
    // texture is copied. Other paths pass no box and copy the whole level, which also avoids a box
    // that is not aligned to blocks.
    D3D11_BOX box{0, 0, 0, static_cast<UINT>(width), static_cast<UINT>(height), 1};
    context->CopySubresourceRegion(destination, subresource, 0, 0, 0, staging, last, decompress ? &box : nullptr);
    CountBytesAndFlush(static_cast<uint32_t>(CalculateImageSize(levelWidth, levelHeight, decompress ? kTexFormatRGBA32 : sourceFormat)));
    // Can be released at once; Direct3D keeps the texture alive until the queued copy has run.
    staging->Release();
}

// The first upload of an id creates the texture, its view and its record; later ones rewrite the
// mips of the existing texture that match in size and format. Data holds all mips, largest first,
// without gaps. Usage 2 selects RGBM decoding, and colour spaces 1 and 2 select the sRGB format.
void D3D11ResourceStore::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize, int width,
                                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                                         TextureColorSpace colorSpace)
{
    if (dim != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0 || data == nullptr || mipCount <= 0)
        return;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return;
    int encoding = usage == 2 ? 2 : 0;
    bool keepDXT = false, decompress = false;
    // May change encoding and sets the two flags through the pointers.
    CheckTextureFormatDecompression(format, &encoding, usage, &keepDXT, &decompress);
    // In this colour space block data is expanded to RGBA32 instead of being uploaded compressed.
    if (colorSpace == 2 && IsBlockFormat(format))
        decompress = true;
    // Encoding began at 2 for this usage, so zero means that the check changed it; clearing usage
    // stops the decompression and staging steps from treating the pixels as RGBM.
    if (encoding == 0 && usage == 2 && decompress)
        usage = 0;
    const D3D11UploadFormat upload = GetUploadFormat(decompress ? kTexFormatRGBA32 : format);
    DXGI_FORMAT dxgi = colorSpace == 1 || colorSpace == 2 ? upload.sRGB : upload.linear;
    const bool gdi = (uploadFlags & 4) != 0;
    // Measured in the source format, before anything is created. The loop below relies on this and
    // reads each mip without a further check.
    if (MipChainSize(width, height, format, mipCount) > dataSize)
    {
        ErrorString(Format("d3d11: texture id=%i data of %zu bytes is shorter than its %i mips", static_cast<int>(texture), dataSize, mipCount));
        return;
    }
    D3D11TextureRecord* record = FindTexture(texture);
    if (record == nullptr)
    {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = static_cast<UINT>(mipCount);
        desc.ArraySize = 1;
        desc.Format = dxgi;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        if (gdi)
        {
            // Direct3D accepts the GDI flag only for BGRA textures that can also be render
            // targets, so the binding and the format are both adjusted.
            desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
            desc.MiscFlags |= D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
            if (desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM)
                desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
            else if (desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
                desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        }
        std::vector<D3D11_SUBRESOURCE_DATA> initial;
        // With suitable data all mips go into the creation call and no staging copy is needed. GDI
        // textures are excluded because their channel order was just swapped.
        const bool direct = !decompress && !gdi && UsableAsIs(format, upload) &&
                            BuildInitialTextureData(data, dataSize, width, height, format, mipCount, 1, 0, initial);
        ID3D11Texture2D* made = nullptr;
        HRESULT hr = device->CreateTexture2D(&desc, direct ? initial.data() : nullptr, &made);
        if (hr < 0)
            ErrorString(Format("d3d11: failed to create 2D texture id=%i width=%i height=%i mips=%i dxgifmt=%i [D3D error was %x]\n",
                               static_cast<int>(texture), width, height, mipCount, static_cast<int>(desc.Format), static_cast<unsigned>(hr)));
        SetD3D11DebugName(made, "Texture2D-%d-%dx%d", static_cast<int>(texture), width, height);
        ID3D11ShaderResourceView* view = nullptr;
        if (made)
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = desc.Format;
            srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            // All bits set means all mips from the most detailed one down.
            srv.Range.MipLevels = 0xFFFFFFFFu;
            hr = device->CreateShaderResourceView(made, &srv, &view);
            if (hr < 0)
                ErrorString(Format("d3d11: failed to create 2D texture shader resource view id=%i [D3D error was %x]\n",
                                   static_cast<int>(texture), static_cast<unsigned>(hr)));
            SetD3D11DebugName(view, "Texture2D-SRV-%d-%dx%d", static_cast<int>(texture), width, height);
        }
        // A record is stored even if creation failed. Its null resource makes later uploads of the
        // id stop early without another attempt, until the texture is deleted.
        record = AllocateRecord();
        record->resource = made;
        record->view = view;
        record->format = desc.Format;
        record->owned = 1;
        StoreRecord(texture, record);
        if (direct && made)
        {
            // The byte counter takes 32 bits, so larger sizes are capped instead of wrapping.
            CountBytesAndFlush(static_cast<uint32_t>(std::min<size_t>(dataSize, 0xFFFFFFFFu)));
            return;
        }
    }
    if (record->resource == nullptr)
        return;
    // The sizes come from the real resource, since the record may stem from an earlier upload with
    // other dimensions or from a registration.
    const TextureSize existing = SizeOf(record->resource);
    const uint8_t* source = data;
    int w = width, h = height;
    for (int mip = 0; mip < mipCount; ++mip)
    {
        const size_t size = CalculateImageSize(w, h, format);
        // A mip that does not fit is reported and skipped, while source still advances so the
        // following mips read the right bytes. With a single slice the subresource index equals
        // the mip.
        if (MipFits(existing, mip, w, h, dxgi))
            UploadMipViaStaging(source, format, w, h, decompress, record->resource, upload.linear, usage, colorSpace, gdi,
                                static_cast<UINT>(mip));
        else
            ErrorString(Format("d3d11: texture id=%i mip %i (%ix%i) does not fit the existing texture; not written",
                               static_cast<int>(texture), mip, w, h));
        source += size;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

// Overwrites a rectangle of one mip in an existing texture and does nothing if the id has no
// resource. The rectangle must lie inside the mip, and for block formats Direct3D also needs it
// aligned to 4 pixels. The pixels are packed without row padding.
void D3D11ResourceStore::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mip, int x, int y, int width,
                                                int height, TextureFormat format)
{
    ID3D11DeviceContext* context = Context();
    D3D11TextureRecord* record = FindTexture(texture);
    if (context == nullptr || record == nullptr || record->resource == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 ||
        y < 0 || mip < 0)
        return;
    if (CalculateImageSize(width, height, format) > dataSize)
        return;
    // Right and bottom are exclusive: x 16 with width 32 gives the columns 16 to 47 and a right
    // edge of 48.
    D3D11_BOX box{static_cast<UINT>(x), static_cast<UINT>(y), 0, static_cast<UINT>(x + width), static_cast<UINT>(y + height), 1};
    const D3D11UploadFormat upload = GetUploadFormat(format);
    if (upload.linear == DXGI_FORMAT_R8G8B8A8_UNORM && format != kTexFormatRGBA32)
    {
        // The temporary may be freed on return because UpdateSubresource has copied the pixels by
        // then.
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        ConvertPixelsToRGBA32(data, rgba.data(), width, height, width * 4, format);
        context->UpdateSubresource(record->resource, static_cast<UINT>(mip), &box, rgba.data(), static_cast<UINT>(width * 4), 0);
        return;
    }
    context->UpdateSubresource(record->resource, static_cast<UINT>(mip), &box, data,
                               static_cast<UINT>(GetRowBytesFromWidthAndFormat(width, format)), 0);
}

// Uploads six faces that start faceStride bytes apart, each with its mips packed largest first.
// Works like UploadTexture2D, but drops leading mips that exceed the device's cube size and does
// no RGBM decoding.
void D3D11ResourceStore::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceStride, int size,
                                           TextureFormat format, int mipCount, TextureColorSpace colorSpace)
{
    ID3D11Device* device = GetD3D11Device();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (device == nullptr || data == nullptr || size <= 0 || mipCount <= 0)
        return;
    const bool block = IsBlockFormat(format);
    // Block data is expanded if the device lacks DXT support or the colour space demands it; the
    // two numeric ranges are formats that are expanded on every device.
    const bool decompress = (block && !caps.hasDXTSupport) || (format >= 30 && format <= 36) || (format >= 45 && format <= 59) ||
                            (block && colorSpace == 2);
    const D3D11UploadFormat upload = GetUploadFormat(decompress ? kTexFormatRGBA32 : format);
    int mips = caps.hasOneMipCubemapsOnly ? 1 : mipCount;
    const uint8_t* start = data;
    const int requestedMips = mips;
    // Skips the largest mips until one fits. With a limit of 2048, a 4096 cube with 13 mips
    // becomes a 2048 cube with 12, and start moves past the 4096 level. If only one mip is present
    // nothing is left and the upload fails below.
    while (size > caps.maxCubeMapSize && mips > 0)
    {
        start += CalculateImageSize(size, size, format);
        size /= 2;
        --mips;
    }
    if (mips <= 0)
    {
        ErrorString(Format("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported by hardware: %d\n\t"
                           "Cubemap size: %d\nPossible solutions include enabling mip mapping on the cubemap or reducing cubemap resolution.",
                           caps.maxCubeMapSize, size));
        return;
    }
    (void)requestedMips;
    const size_t skipped = static_cast<size_t>(start - data);
    // The last face ends furthest into the data: five strides, the skipped mips, then the
    // remaining chain. Each face skips the same amount because its address is computed from start.
    if (faceStride * 5 + skipped + MipChainSize(size, size, format, mips) > dataSize)
        return;
    const DXGI_FORMAT dxgi = colorSpace == 1 || colorSpace == 2 ? upload.sRGB : upload.linear;
    D3D11TextureRecord* record = FindTexture(texture);
    if (record == nullptr)
    {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = desc.Height = static_cast<UINT>(size);
        desc.MipLevels = static_cast<UINT>(mips);
        // Direct3D stores a cube as an array of six slices, so the faces must arrive in its face
        // order.
        desc.ArraySize = 6;
        desc.Format = dxgi;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
        std::vector<D3D11_SUBRESOURCE_DATA> initial;
        // The length is reduced by the skipped bytes because it is checked relative to start.
        const bool direct = !decompress && UsableAsIs(format, upload) &&
                            BuildInitialTextureData(start, dataSize - skipped, size, size, format, mips, 6, faceStride, initial);
        ID3D11Texture2D* made = nullptr;
        HRESULT hr = device->CreateTexture2D(&desc, direct ? initial.data() : nullptr, &made);
        if (hr < 0)
            printf_console("d3d11: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture), size, mips,
                           static_cast<int>(dxgi), static_cast<unsigned>(hr));
        SetD3D11DebugName(made, "TextureCube-%d-%dx%d", static_cast<int>(texture), size, size);
        ID3D11ShaderResourceView* view = nullptr;
        if (made)
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = dxgi;
            srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            srv.Range.MipLevels = 0xFFFFFFFFu;
            hr = device->CreateShaderResourceView(made, &srv, &view);
            if (hr < 0)
                printf_console("d3d11: failed to create Cube texture view id=%i [%x]\n", static_cast<int>(texture), static_cast<unsigned>(hr));
            SetD3D11DebugName(view, "TextureCube-SRV-%d-%d", static_cast<int>(texture), size);
        }
        record = AllocateRecord();
        record->resource = made;
        record->view = view;
        record->format = dxgi;
        record->owned = 1;
        StoreRecord(texture, record);
        if (direct && made)
            return;
    }
    if (record->resource == nullptr)
        return;
    const TextureSize existing = SizeOf(record->resource);
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* source = start + static_cast<size_t>(face) * faceStride;
        int s = size;
        for (int mip = 0; mip < mips; ++mip)
        {
            // Subresources run face by face: with 3 mips, mip 1 of face 2 has index 2 * 3 + 1 = 7.
            // A level that does not fit is passed over silently.
            if (MipFits(existing, mip, s, s, dxgi))
                UploadMipViaStaging(source, format, s, s, decompress, record->resource, upload.linear, 0, colorSpace, false,
                                    static_cast<UINT>(face * mips + mip));
            source += CalculateImageSize(s, s, format);
            s = std::max(1, s / 2);
        }
    }
}

// Uploads a volume whose slices follow each other within each mip. It uses the linear format,
// writes straight with UpdateSubresource instead of a staging texture, and does not decompress.
void D3D11ResourceStore::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                                         TextureFormat format, int mipCount)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = Context();
    if (device == nullptr || context == nullptr || data == nullptr || width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0)
        return;
    // Only the top level is created and read in this case; the remaining data is ignored.
    if (GetGraphicsCapabilities().hasOneMipVolumesOnly)
        mipCount = 1;
    const D3D11UploadFormat upload = GetUploadFormat(format);
    D3D11TextureRecord* record = FindTexture(texture);
    if (record == nullptr)
    {
        D3D11_TEXTURE3D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.Depth = static_cast<UINT>(depth);
        desc.MipLevels = static_cast<UINT>(mipCount);
        desc.Format = upload.linear;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture3D* made = nullptr;
        HRESULT hr = device->CreateTexture3D(&desc, nullptr, &made);
        if (hr < 0)
            printf_console("d3d11: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture), width,
                           height, depth, mipCount, static_cast<int>(upload.linear), static_cast<unsigned>(hr));
        SetD3D11DebugName(made, "Texture3D-%d-%dx%dx%d", static_cast<int>(texture), width, height, depth);
        ID3D11ShaderResourceView* view = nullptr;
        if (made)
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = upload.linear;
            srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            srv.Range.MipLevels = 0xFFFFFFFFu;
            hr = device->CreateShaderResourceView(made, &srv, &view);
            if (hr < 0)
                printf_console("d3d11: failed to create 3D texture view id=%i [%x]\n", static_cast<int>(texture), static_cast<unsigned>(hr));
            SetD3D11DebugName(view, "Texture3D-SRV-%d-%dx%dx%d", static_cast<int>(texture), width, height, depth);
        }
        record = AllocateRecord();
        record->resource = made;
        record->view = view;
        record->format = upload.linear;
        record->owned = 1;
        StoreRecord(texture, record);
    }
    if (record->resource == nullptr)
        return;
    const TextureSize existing = SizeOf(record->resource);
    const bool convert = upload.linear == DXGI_FORMAT_R8G8B8A8_UNORM && format != kTexFormatRGBA32;
    // Sized for the largest mip and reused for the smaller ones.
    std::vector<uint8_t> rgba(convert ? static_cast<size_t>(width) * height * depth * 4 : 0);
    size_t offset = 0;
    int w = width, h = height, d = depth;
    for (int mip = 0; mip < mipCount; ++mip)
    {
        const size_t sliceSize = CalculateImageSize(w, h, format);
        // The length is checked per mip here, so short data leaves the earlier mips written and
        // the later ones untouched.
        if (offset + sliceSize * d > dataSize)
            return;
        // MipFits does not look at depth, so all three dimensions are compared here.
        const bool fits = static_cast<UINT>(mip) < existing.mips && std::max(1u, existing.width >> mip) == static_cast<UINT>(w) &&
                          std::max(1u, existing.height >> mip) == static_cast<UINT>(h) && std::max(1u, existing.depth >> mip) == static_cast<UINT>(d);
        if (fits)
        {
            if (convert)
            {
                // The slices are converted one after another without padding, which matches the
                // row pitch of w * 4 and the slice pitch of w * 4 * h passed below.
                for (int z = 0; z < d; ++z)
                    ConvertPixelsToRGBA32(data + offset + z * sliceSize, rgba.data() + static_cast<size_t>(z) * w * h * 4, w, h, w * 4, format);
                context->UpdateSubresource(record->resource, static_cast<UINT>(mip), nullptr, rgba.data(), static_cast<UINT>(w * 4),
                                           static_cast<UINT>(w * 4 * h));
            }
            else
            {
                const UINT row = static_cast<UINT>(GetRowBytesFromWidthAndFormat(w, format));
                context->UpdateSubresource(record->resource, static_cast<UINT>(mip), nullptr, data + offset, row, row * static_cast<UINT>(h));
            }
        }
        offset += sliceSize * d;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        // Unlike array slices, depth shrinks with each mip: 8x8x4 is followed by 4x4x2.
        d = std::max(1, d / 2);
    }
}

// Uploads slices that start sliceStride bytes apart, each with a packed mip chain. No initial data
// is given at creation, so both new and existing textures are filled by the same staging loop.
void D3D11ResourceStore::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t dataSize, size_t sliceStride, int width,
                                              int height, int slices, TextureFormat format, int mipCount, TextureColorSpace colorSpace)
{
    ID3D11Device* device = GetD3D11Device();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (device == nullptr || data == nullptr || width <= 0 || height <= 0 || slices <= 0 || mipCount <= 0)
        return;
    // The last slice needs only its mip chain, not a full stride.
    if (sliceStride * (slices - 1) + MipChainSize(width, height, format, mipCount) > dataSize)
        return;
    const bool block = IsBlockFormat(format);
    const bool decompress = (block && !caps.hasDXTSupport) || (format >= 30 && format <= 36) || (format >= 45 && format <= 59) ||
                            (block && colorSpace == 2);
    const D3D11UploadFormat upload = GetUploadFormat(decompress ? kTexFormatRGBA32 : format);
    const DXGI_FORMAT dxgi = colorSpace == 1 || colorSpace == 2 ? upload.sRGB : upload.linear;
    D3D11TextureRecord* record = FindTexture(texture);
    if (record == nullptr)
    {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = static_cast<UINT>(mipCount);
        desc.ArraySize = static_cast<UINT>(slices);
        desc.Format = dxgi;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* made = nullptr;
        HRESULT hr = device->CreateTexture2D(&desc, nullptr, &made);
        if (hr < 0)
            printf_console("d3d11: failed to create 2DArray texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture),
                           width, height, slices, mipCount, static_cast<int>(dxgi), static_cast<unsigned>(hr));
        SetD3D11DebugName(made, "Texture2DArray-%d-%dx%dx%d", static_cast<int>(texture), width, height, slices);
        ID3D11ShaderResourceView* view = nullptr;
        if (made)
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
            srv.Format = dxgi;
            srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
            // The four values are the first mip, all mips, the first slice and the number of
            // slices.
            srv.Range = {0, 0xFFFFFFFFu, 0, static_cast<UINT>(slices)};
            hr = device->CreateShaderResourceView(made, &srv, &view);
            if (hr < 0)
                printf_console("d3d11: failed to create 2DArray texture view id=%i [%x]\n", static_cast<int>(texture), static_cast<unsigned>(hr));
            SetD3D11DebugName(view, "Texture2DArray-SRV-%d-%dx%dx%d", static_cast<int>(texture), width, height, slices);
        }
        record = AllocateRecord();
        record->resource = made;
        record->view = view;
        record->format = dxgi;
        record->owned = 1;
        StoreRecord(texture, record);
    }
    if (record->resource == nullptr)
        return;
    const TextureSize existing = SizeOf(record->resource);
    // Slices beyond those of the existing texture are ignored.
    for (int slice = 0; slice < slices && static_cast<UINT>(slice) < existing.slices; ++slice)
    {
        const uint8_t* source = data + static_cast<size_t>(slice) * sliceStride;
        int w = width, h = height;
        for (int mip = 0; mip < mipCount; ++mip)
        {
            // The mip count of the real texture is used because it determines how Direct3D numbers
            // subresources: with 4 mips, mip 1 of slice 2 has index 2 * 4 + 1 = 9.
            if (MipFits(existing, mip, w, h, dxgi))
                UploadMipViaStaging(source, format, w, h, decompress, record->resource, upload.linear, 0, colorSpace, false,
                                    static_cast<UINT>(slice) * existing.mips + static_cast<UINT>(mip));
            source += CalculateImageSize(w, h, format);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
}

// Stores the sampling settings in the record; the sampler state itself is made at bind time.
// Clamping gives equivalent requests the same key, so they share a cached sampler. Returns null
// for an unknown id.
D3D11TextureRecord* D3D11ResourceStore::SetTextureParams(TextureID texture, int filter, int wrap, int anisotropy, float mipBias, bool hasMips,
                                                         TextureUsageMode usage)
{
    D3D11TextureRecord* record = FindTexture(texture);
    if (record == nullptr)
        return nullptr;
    record->sampler.mipBias = mipBias;
    record->sampler.filter = static_cast<uint8_t>(filter < 0 ? 0 : filter > 2 ? 2 : filter);
    record->sampler.wrap = static_cast<uint8_t>(wrap != 0 ? 1 : 0);
    record->sampler.anisotropy = static_cast<uint8_t>(anisotropy < 0 ? 0 : anisotropy > 16 ? 16 : anisotropy);
    // Bit 2 comes from RegisterTextureRecord and has to survive, while bits 1 and 4 are rebuilt. A
    // comparison texture with mips and usage 1 ends up with 2 + 1 + 4 = 7.
    record->sampler.flags = static_cast<uint8_t>((record->sampler.flags & 2) | (hasMips ? 1 : 0) | (usage == 1 ? 4 : 0));
    return record;
}

void D3D11ResourceStore::DeleteTexture(TextureID texture)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    D3D11TextureRecord* record = it->second;
    // Must run before the release below, because the pool is given the resource pointer.
    m_SparsePools.ReleaseTilePool(texture, record->resource);
    if (record->owned)
    {
        SafeRelease(record->unorderedView);
        SafeRelease(record->view);
        SafeRelease(record->resource);
    }
    FreeRecord(record);
    m_Textures.erase(it);
    // Without this the map would keep the address of a record that may soon serve another texture.
    if (TextureIdMap::IsInitialized())
        TextureIdMap::RemoveTexture(texture);
}

// Drops the id without releasing any COM object, even for an owned record, so the caller must hold
// or release them. DeleteTexture is the variant that releases.
void D3D11ResourceStore::ForgetTexture(TextureID texture)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    FreeRecord(it->second);
    m_Textures.erase(it);
    if (TextureIdMap::IsInitialized())
        TextureIdMap::RemoveTexture(texture);
}

// Wraps a view made elsewhere. No reference is kept on the view or its resource, so both must
// outlive the record. An earlier record under the id is replaced by StoreRecord.
D3D11TextureRecord* D3D11ResourceStore::RegisterNativeTexture(TextureID texture, ID3D11ShaderResourceView* view)
{
    if (view == nullptr)
        return nullptr;
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    if (resource)
        resource->Release();  // the external owner keeps it alive
    D3D11TextureRecord* record = AllocateRecord();
    record->resource = resource;
    record->view = view;
    record->format = SizeOf(resource).format;
    record->owned = 0;
    StoreRecord(texture, record);
    return record;
}

// Makes a surface's texture available under an id without taking references. The surface has to
// remove the id before its objects go away, or binding would use dead pointers.
void D3D11ResourceStore::RegisterTextureRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* view,
                                               ID3D11UnorderedAccessView* unorderedView, DXGI_FORMAT format, bool comparison)
{
    D3D11TextureRecord* record = AllocateRecord();
    record->resource = resource;
    record->view = view;
    record->unorderedView = unorderedView;
    record->format = format;
    // Bit 2 asks GetSamplerState for a comparison sampler.
    record->sampler.flags = comparison ? 2 : 0;
    record->owned = 0;  // the surface owns its objects
    StoreRecord(texture, record);
}

// Returns the cached state for the key or creates it. The lookup compares the raw eight bytes, so
// all bytes of a key must be initialized. The mips bit takes part in the comparison although the
// description does not use it, so keys that differ only there get separate entries. The store
// keeps the reference; callers must not release the result.
ID3D11SamplerState* D3D11ResourceStore::GetSamplerState(const D3D11SamplerKey& key)
{
    std::array<uint8_t, 8> bytes;
    std::memcpy(bytes.data(), &key, 8);
    auto it = m_Samplers.find(bytes);
    if (it != m_Samplers.end())
        return it->second;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return nullptr;
    const int featureClass = TextureFeatureClass();
    D3D11_SAMPLER_DESC desc{};
    // Bit 4, set for usage 1, overrides the comparison bit so the texture is read with an ordinary
    // filter.
    const bool comparison = (key.flags & 2) && !(key.flags & 4);
    static const D3D11_FILTER kOrdinary[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
                                              D3D11_FILTER_MIN_MAG_MIP_LINEAR};
    // The last entry repeats the second, so comparison sampling does not blend between mips even
    // with filter 2.
    static const D3D11_FILTER kComparison[3] = {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
                                                D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT};
    const int filter = key.filter > 2 ? 2 : key.filter;
    // Comparison takes precedence over anisotropy, and anisotropy over the plain filter. An
    // anisotropy of 0 or 1 leaves the plain filter in place.
    if (comparison)
        desc.Filter = kComparison[filter];
    else if (key.anisotropy > 1 && featureClass >= 2)
        desc.Filter = D3D11_FILTER_ANISOTROPIC;
    else
        desc.Filter = kOrdinary[filter];
    const D3D11_TEXTURE_ADDRESS_MODE address = key.wrap ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = key.mipBias;
    desc.MaxAnisotropy = key.anisotropy;
    desc.ComparisonFunc = featureClass < 3 ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_LESS;
    // The range is left open, so the available mips of the view are the only limit.
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    ID3D11SamplerState* state = nullptr;
    device->CreateSamplerState(&desc, &state);
    SetD3D11DebugName(state, "SamplerState-%d-%d", key.filter, key.wrap);
    // A failed creation is stored as null as well, so it is not repeated on every bind.
    m_Samplers[bytes] = state;
    return state;
}

// Indices 0 to 3 combine point or linear filtering with clamp or wrap. Any other index keeps the
// zeroed key and thus gives the same sampler as 2: point and wrap.
ID3D11SamplerState* D3D11ResourceStore::GetBuiltinSamplerState(int index)
{
    D3D11SamplerKey key{};
    switch (index)
    {
        case 0: key.filter = 0, key.wrap = 1; break;
        case 1: key.filter = 1, key.wrap = 1; break;
        case 2: key.filter = 0, key.wrap = 0; break;
        case 3: key.filter = 1, key.wrap = 0; break;
        default: break;
    }
    return GetSamplerState(key);
}

// Binds a texture and its sampler to a shader stage. Stages count from 1 to 5 here and from 0 in
// the context wrapper. Returns false if nothing was bound, in which case a valid slot is cleared
// so that no earlier texture stays visible to the shader.
bool D3D11ResourceStore::BindTextureToStage(int stage, int textureSlot, int samplerSlot, TextureID texture, ID3D11Resource* renderTarget0)
{
    ID3D11DeviceContext* context = Context();
    if (context == nullptr || stage < 1 || stage > 5 || textureSlot < 0 || textureSlot >= 32)
        return false;
    const UINT d3dStage = static_cast<UINT>(stage - 1);
    D3D11TextureRecord* record = FindTexture(texture);
    // A texture cannot be read while it is the current render target, so it is unbound instead;
    // textures with an unordered view are exempt from this test.
    if (record == nullptr || (record->resource != nullptr && record->resource == renderTarget0 && record->unorderedView == nullptr))
    {
        ID3D11ShaderResourceView* none = nullptr;
        context->SetShaderResources(d3dStage, static_cast<UINT>(textureSlot), 1, &none);
        return false;
    }
    ID3D11SamplerState* sampler = GetSamplerState(record->sampler);
    context->SetShaderResources(d3dStage, static_cast<UINT>(textureSlot), 1, &record->view);
    // A sampler slot outside 0 to 31 skips the sampler but still binds the texture. The remembered
    // pointer saves a context call when the sampler is unchanged.
    if (samplerSlot >= 0 && samplerSlot < 32 && m_BoundSamplers[stage][samplerSlot] != sampler)
    {
        context->SetSamplers(d3dStage, static_cast<UINT>(samplerSlot), 1, &sampler);
        m_BoundSamplers[stage][samplerSlot] = sampler;
    }
    return true;
}

// Clears only the texture. The sampler stays bound, so its remembered entry remains correct.
void D3D11ResourceStore::UnbindStageTexture(int stage, int textureSlot)
{
    ID3D11DeviceContext* context = Context();
    if (context == nullptr || stage < 1 || stage > 5)
        return;
    ID3D11ShaderResourceView* none = nullptr;
    context->SetShaderResources(static_cast<UINT>(stage - 1), static_cast<UINT>(textureSlot), 1, &none);
}

// Needed whenever the context's samplers were changed by other means, such as a state clear;
// otherwise BindTextureToStage would skip a sampler that is no longer set.
void D3D11ResourceStore::ForgetSamplerBindings()
{
    std::memset(m_BoundSamplers, 0, sizeof(m_BoundSamplers));
}

D3D11ComputeBufferRecord* D3D11ResourceStore::FindComputeBuffer(ComputeBufferID id)
{
    auto it = m_ComputeBuffers.find(id);
    return it == m_ComputeBuffers.end() ? nullptr : &it->second;
}

// Does not replace an existing entry: for an id already in use it returns false and the caller
// keeps responsibility for the objects in the record.
bool D3D11ResourceStore::InsertComputeBuffer(ComputeBufferID id, const D3D11ComputeBufferRecord& record)
{
    return m_ComputeBuffers.emplace(id, record).second;
}

// Releases the views before the buffer they refer to. An unknown id is ignored.
void D3D11ResourceStore::DestroyComputeBuffer(ComputeBufferID id)
{
    auto it = m_ComputeBuffers.find(id);
    if (it == m_ComputeBuffers.end())
        return;
    SafeRelease(it->second.unorderedView);
    SafeRelease(it->second.view);
    SafeRelease(it->second.buffer);
    m_ComputeBuffers.erase(it);
}

// Creates a texture without memory behind its tiles; the tile pool supplies that, and
// UploadSparseTextureTile fills it piece by piece. If creation fails, a record with null objects
// is still stored, and the pool call receives the null texture.
SparseTextureInfo D3D11ResourceStore::CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                                          TextureColorSpace colorSpace)
{
    ID3D11Device* device = GetD3D11Device();
    const D3D11UploadFormat upload = GetUploadFormat(format);
    const DXGI_FORMAT dxgi = colorSpace == 1 || colorSpace == 2 ? upload.sRGB : upload.linear;
    ID3D11Texture2D* made = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    if (device != nullptr)
    {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = static_cast<UINT>(mipCount);
        desc.ArraySize = 1;
        desc.Format = dxgi;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // A tiled resource reserves address space only, which is why no initial data is passed.
        desc.MiscFlags = D3D11_RESOURCE_MISC_TILED;
        HRESULT hr = device->CreateTexture2D(&desc, nullptr, &made);
        if (hr < 0)
        {
            printf_console("d3d11: failed to create sparse texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture), width,
                           height, mipCount, static_cast<int>(dxgi), static_cast<unsigned>(hr));
            made = nullptr;
        }
        SetD3D11DebugName(made, "SparseTexture-%d-%dx%d", static_cast<int>(texture), width, height);
        if (made)
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
            viewDesc.Format = dxgi;
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            viewDesc.Range.MostDetailedMip = 0;
            viewDesc.Range.MipLevels = static_cast<UINT>(mipCount);
            hr = device->CreateShaderResourceView(made, &viewDesc, &view);
            if (hr < 0)
            {
                printf_console("d3d11: failed to create sparse texture view id=%i [%x]\n", static_cast<int>(texture), static_cast<unsigned>(hr));
                view = nullptr;
            }
            SetD3D11DebugName(view, "SparseTexture-SRV-%d-%dx%d", static_cast<int>(texture), width, height);
        }
    }
    // A texture made again under the same id gives its old pool back first.
    if (D3D11TextureRecord* old = FindTexture(texture))
        m_SparsePools.ReleaseTilePool(texture, old->resource);
    D3D11TextureRecord* record = AllocateRecord();
    record->resource = made;
    record->view = view;
    record->format = dxgi;
    record->owned = 1;
    // Replacing the old record releases its resource, so the old tile pool had to be given back
    // before this point.
    StoreRecord(texture, record);
    // The pool works with the linear format even when the texture itself was created as sRGB.
    return m_SparsePools.CreateTilePool(texture, made, format, upload.linear);
}

// Forwards one tile to the pool of the texture. A record whose creation failed has a null resource
// and is reported like a missing one.
void D3D11ResourceStore::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* pixels, int byteCount,
                                                 int rowPitch)
{
    D3D11TextureRecord* record = FindTexture(texture);
    if (record == nullptr || record->resource == nullptr)
    {
        ErrorString("Could not find texture for D3D11 sparse texture upload");
        return;
    }
    m_SparsePools.UploadTile(texture, record->resource, tileX, tileY, mip, pixels, byteCount, rowPitch);
}
