/*
 * Creates Direct3D 12 textures from CPU pixels, updates them, and keeps one pooled record per
 * texture id with its resource, shader view and sampler. An upload looks the id up, creates
 * resource, view and record if there is none, then writes the mips into upload memory and records
 * copies through a D3D12BufferUpload bracket. The shared state is gTable, which must be
 * initialized before uploads and outlives the views and records it hands out. Between uploads,
 * textures without tracked state rest in kD3D12TextureShaderState, and the transitions here rely
 * on that.
 */
#include "GfxDevice/d3d12/D3D12Textures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/d3d11/D3D11PixelRows.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace
{
constexpr uint32_t kStateCopyDest = 0x400;
// Direct3D 12 requires the row pitch of a buffer footprint to be a multiple of 256 bytes and its
// offset a multiple of 512, so tightly packed source rows often have to be spread out in upload
// memory.
constexpr uint32_t kPitchAlignment = 256;
constexpr uint32_t kPlacementAlignment = 512;

// Pool, descriptor allocator and the three null views live and die together: the null handles come
// from views, and deleting the table frees the pool's blocks whether or not their slots were
// handed back.
struct TextureTable
{
    D3D12TextureRecordPool pool;
    D3D12CPUDescriptorAllocator views{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV};
    D3D12DescriptorHandle nullTexture;
    D3D12DescriptorHandle nullBuffer;
    D3D12DescriptorHandle nullUnordered;
    std::unordered_set<TextureID> ids;  // ids with a record, for the clean-up
};
// Null before InitializeD3D12Textures and after CleanupD3D12Textures. The getters then return null
// or an unset handle, and the full-texture uploads return before touching it.
TextureTable* gTable = nullptr;

bool IsBlockFormat(TextureFormat f)
{
    return f == kTexFormatDXT1 || f == kTexFormatDXT3 || f == kTexFormatDXT5;
}

// Formats whose source bytes already match the upload layout, so rows are copied with memcpy.
// Other formats go through BlitImage, even where no channel changes place, as with Alpha8.
bool IsRawCopyFormat(TextureFormat f)
{
    return IsBlockFormat(f) || f == kTexFormatR16 || IsHalfTextureFormat(f) || IsFloatTextureFormat(f);
}

// Works only for a power-of-two alignment, because the mask clears the low bits. For example 1000
// aligned to 256 gives 1255 & ~255 = 1024, and a value that is already a multiple stays as it is.
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Cube and array textures decide decompression inline: DXT without device support or in colour space
// 2, and the mobile formats always.
bool DecompressInline(TextureFormat format, int colorSpace)
{
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return !GetGraphicsCapabilities().hasDXTSupport || colorSpace == 2;
    return (format >= 30 && format <= 36) || (format >= 45 && format <= 59);
}

// Colour spaces 1 and 2 take the sRGB column and other values the linear one. Formats without an
// sRGB variant list the same DXGI format in both columns, so they are unaffected.
d3d12::DXGI_FORMAT ColumnOf(const D3D12UploadFormat& upload, int colorSpace)
{
    return colorSpace == 1 || colorSpace == 2 ? upload.sRGB : upload.linear;
}

// depthOrSlices is the depth for a volume and the array size otherwise, which is why a cube passes
// 6. It and the mip count are narrowed to 16 bits here. Fields not set stay zero.
d3d12::D3D12_RESOURCE_DESC TextureDesc(bool volume, int width, int height, int depthOrSlices, int mips, d3d12::DXGI_FORMAT format)
{
    d3d12::D3D12_RESOURCE_DESC desc{};
    desc.Dimension = volume ? d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE3D : d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = static_cast<uint64_t>(width);
    desc.Height = static_cast<UINT>(height);
    desc.DepthOrArraySize = static_cast<uint16_t>(depthOrSlices);
    desc.MipLevels = static_cast<uint16_t>(mips);
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_UNKNOWN;
    return desc;
}

// The resource starts in the copy-destination state, so the first upload needs no transition
// before its copies. On failure it returns null and leaves the HRESULT in result for the caller's
// log line.
d3d12::ID3D12Resource* CreateTextureResource(const d3d12::D3D12_RESOURCE_DESC& desc, HRESULT& result)
{
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
    d3d12::ID3D12Resource* resource = nullptr;
    result = GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc,
                                                       static_cast<d3d12::D3D12_RESOURCE_STATES>(kStateCopyDest), nullptr,
                                                       d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&resource));
    if (result < 0)
        resource = nullptr;
    return resource;
}

// The shader view of a new texture, its record, and the id stored.
D3D12TextureRecord* FinishTexture(TextureID texture, d3d12::ID3D12Resource* resource, const d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC& view,
                                  const char* name)
{
    if (resource)
        SetD3D12DebugName(resource, name);
    D3D12DescriptorHandle handle = gTable->views.Allocate();
    GetD3D12Device()->CreateShaderResourceView(resource, &view, handle.cpu);
    return RegisterTextureRecordD3D12(texture, resource, handle, D3D12DescriptorHandle(), 0);
}

// Only the union member that belongs to the dimension is filled. slices matters for 2D arrays
// alone; a cube view takes its six faces from the dimension itself, and the remaining fields stay
// zero, so views start at mip 0.
d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC ViewDesc(d3d12::DXGI_FORMAT format, d3d12::D3D12_SRV_DIMENSION dimension, int mips, int slices)
{
    d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = format;
    view.ViewDimension = dimension;
    view.Shader4ComponentMapping = 0x1688;
    switch (dimension)
    {
        case d3d12::D3D12_SRV_DIMENSION_TEXTURECUBE: view.TextureCube.MipLevels = static_cast<UINT>(mips); break;
        case d3d12::D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
            view.Texture2DArray.MipLevels = static_cast<UINT>(mips);
            view.Texture2DArray.ArraySize = static_cast<UINT>(slices);
            break;
        case d3d12::D3D12_SRV_DIMENSION_TEXTURE3D: view.Texture3D.MipLevels = static_cast<UINT>(mips); break;
        default: view.Texture2D.MipLevels = static_cast<UINT>(mips); break;
    }
    return view;
}

// Also fills desc for the caller, which reads the real size and format of the resource from it.
// The result is at least 1, so it can be used as a divisor when a subresource index is split.
uint32_t MipCountOf(d3d12::ID3D12Resource* resource, d3d12::D3D12_RESOURCE_DESC& desc)
{
    resource->GetDesc(&desc);
    return desc.MipLevels ? desc.MipLevels : 1u;
}

struct CopyLocations
{
    d3d12::D3D12_TEXTURE_COPY_LOCATION destination{};
    d3d12::D3D12_TEXTURE_COPY_LOCATION source{};
};
// A copy from upload memory laid out as the footprint (its offset the allocation's) into a subresource.
CopyLocations FootprintCopy(d3d12::ID3D12Resource* resource, uint32_t subresource, const D3D12UploadAllocation& memory,
                            const d3d12::D3D12_SUBRESOURCE_FOOTPRINT& footprint)
{
    CopyLocations copy;
    copy.destination.pResource = resource;
    copy.destination.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    copy.destination.SubresourceIndex = subresource;
    copy.source.pResource = memory.resource;
    copy.source.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    copy.source.PlacedFootprint.Offset = memory.offset;
    copy.source.PlacedFootprint.Footprint = footprint;
    return copy;
}

// Writes one subresource from CPU pixels through the bracket; false (with an error) when the pixels do
// not fit the subresource or are fewer than the image needs.
bool UploadTextureSubresource(const uint8_t* source, size_t available, TextureFormat format, int width, int height, bool decompress,
                              d3d12::ID3D12Resource* resource, int usage, bool swap, uint32_t subresource, D3D12BufferUpload& bracket,
                              TextureID texture)
{
    // Checked before any pixel is read or upload memory is taken, so a short buffer costs nothing
    // but the error. For example a 4x4 RGBA32 image needs 64 bytes, and 60 available bytes refuse
    // it.
    const size_t needed = CalculateImageSize(width, height, format);
    if (needed > available)
    {
        ErrorString(Format("d3d12: texture id=%i needs %zu bytes for a %dx%d image and has %zu; the upload is refused", texture, needed, width,
                           height, available));
        return false;
    }
    // The linear column is enough here because it only decides the byte layout, and sRGB variants
    // share that layout. The swap to BGRA must mirror the one UploadTexture2DD3D12 applies when it
    // picks the resource format.
    d3d12::DXGI_FORMAT upload = GetD3D12UploadFormat(decompress ? kTexFormatRGBA32 : format).linear;
    if (swap && upload == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM)
        upload = d3d12::DXGI_FORMAT_B8G8R8A8_UNORM;
    const bool block = IsBlockFormat(format) && !decompress;

    d3d12::D3D12_RESOURCE_DESC desc{};
    const uint32_t mips = MipCountOf(resource, desc);
    // Subresources are numbered slice by slice, so the remainder is the mip level. With 4 mips,
    // subresource 9 is mip 1 of slice 2, and a 256 wide texture has a mip width of 128 there.
    const uint32_t mip = subresource % mips;
    const uint64_t mipWidth = std::max<uint64_t>(1, desc.Width >> mip);
    const uint32_t mipHeight = std::max<uint32_t>(1, desc.Height >> mip);
    d3d12::D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT rows = 0;
    uint64_t rowSize = 0, total = 0;
    // The driver's layout for this subresource supplies the pitch and row count. The base offset
    // of 0 is a placeholder that FootprintCopy replaces, and a total of all one bits is how the
    // call reports an invalid request.
    GetD3D12Device()->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &rowSize, &total);
    const uint32_t pitch = footprint.Footprint.RowPitch;
    // What this upload writes: rows of the pixel layout it produces.
    const uint32_t writtenRows = block ? static_cast<uint32_t>((std::max(height, 4) + 3) / 4) : static_cast<uint32_t>(height);
    // Decompressed and converted pixels take 4 bytes each whatever the source used. Otherwise the
    // source row size holds: a 64x64 DXT1 image needs 2048 bytes in 16 block rows, so 128 bytes
    // per row.
    const size_t writtenRowBytes = decompress || (!IsRawCopyFormat(format) && (upload == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM ||
                                                                                 upload == d3d12::DXGI_FORMAT_B8G8R8A8_UNORM))
                                       ? size_t(width) * 4
                                       : needed / std::max<uint32_t>(writtenRows, 1);
    // Guards the writes below, which trust height and row size. An existing texture may be smaller
    // than the image passed for the same id, and rows beyond the footprint would run past the
    // upload allocation.
    if (uint64_t(width) > mipWidth || uint32_t(height) > mipHeight || writtenRows > rows || writtenRowBytes > pitch || total == ~uint64_t(0))
    {
        ErrorString(Format("d3d12: a %dx%d image does not fit subresource %u (%llux%u) of texture id=%i; the upload is refused", width, height,
                           subresource, static_cast<unsigned long long>(mipWidth), mipHeight, texture));
        return false;
    }
    // The total leaves out the padding after the last row, and rounding up restores it. For 100x50
    // RGBA the row is 400 bytes and the pitch 512, so the total is 49 * 512 + 400 = 25488 and the
    // size 25600, exactly 50 full pitches.
    const uint32_t size = AlignUp(static_cast<uint32_t>(total), kPitchAlignment);
    D3D12UploadAllocation memory = bracket.Allocate(size, kPlacementAlignment);
    if (memory.cpuAddress == nullptr)
        return false;
    uint8_t* out = memory.cpuAddress;

    if (decompress)
    {
        // The decompressor writes RGBA with its own pitch, so the pixels go through a temporary
        // image first. The blit then moves them to the footprint's pitch and reorders the channels
        // if the texture is BGRA.
        std::vector<uint8_t> rgba(GetDecompressedImageSize(width, height));
        int rgbaPitch = 0;
        DecompressTextureImageForUpload(width, height, format, source, rgba.data(), &rgbaPitch, usage);
        ImageReference from(width, height, rgbaPitch, kTexFormatRGBA32, rgba.data());
        ImageReference to(width, height, static_cast<int>(pitch), upload == d3d12::DXGI_FORMAT_B8G8R8A8_UNORM ? kTexFormatBGRA32 : kTexFormatRGBA32,
                          out);
        BlitImage(to, from, ImageReference::kBlitCopy);
    }
    else if (!IsRawCopyFormat(format))
    {
        // The blit converts while copying, so a 3-byte RGB24 pixel arrives as 4 bytes. A format
        // whose upload layout is not 32-bit RGBA or BGRA keeps its own layout and only changes
        // pitch.
        const TextureFormat target = upload == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM   ? kTexFormatRGBA32
                                     : upload == d3d12::DXGI_FORMAT_B8G8R8A8_UNORM ? kTexFormatBGRA32
                                                                                   : format;
        ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(source));
        ImageReference to(width, height, static_cast<int>(pitch), target, out);
        if (usage == 2 && format != kTexFormatRGBA32 && format != kTexFormatARGB32)
        {
            // RGBM data of other formats is decoded in a 32-bit RGBA image between two blits.
            std::vector<uint8_t> temporary(size_t(width) * height * 4);
            ImageReference rgba(width, height, width * 4, kTexFormatRGBA32, temporary.data());
            BlitImage(rgba, from, ImageReference::kBlitCopy);
            DecodeRGBMPixels(width, height, temporary.data(), width * 4, kTexFormatRGBA32, 5);
            BlitImage(to, rgba, ImageReference::kBlitCopy);
        }
        else
        {
            // The copy must come first, because the decode works in place on the upload memory,
            // using the target's channel order and the footprint's pitch.
            BlitImage(to, from, ImageReference::kBlitCopy);
            if (usage == 2)
                DecodeRGBMPixels(width, height, out, static_cast<int>(pitch), target, 5);
        }
    }
    else if (needed == size_t(writtenRows) * pitch)
        std::memcpy(out, source, needed);
    else
    {
        // Reached when the tight rows are narrower than the pitch. A 20x10 R16 image has 400
        // bytes, so 40 per row, and each row lands 256 bytes after the previous one. With equal
        // sizes the single memcpy above does the job.
        const size_t rowBytes = needed / writtenRows;
        for (uint32_t row = 0; row < writtenRows; ++row)
            std::memcpy(out + size_t(row) * pitch, source + row * rowBytes, rowBytes);
    }

    const CopyLocations copy = FootprintCopy(resource, subresource, memory, footprint.Footprint);
    // This only records the copy; the pixels reach the texture when the graphics processor runs
    // it. The upload memory therefore has to stay untouched after this function returns.
    bracket.CopyTextureRegion(copy.destination, 0, 0, 0, copy.source, nullptr);
    return true;
}

// Faces or slices, each a mip chain, into subresources slice x mips + mip.
void UploadSlices(D3D12DeviceFrames& frames, D3D12TextureRecord& record, bool fresh, const uint8_t* data, size_t dataSize, size_t sliceStride,
                  int slices, int width, int height, TextureFormat format, int mips, bool decompress, TextureID texture)
{
    // The before state has to match reality: a new resource was created as a copy destination,
    // while an existing one was left in the shader state by its last upload. One bracket covers
    // the slices and mips together.
    D3D12BufferUpload bracket(frames, record.resource, fresh, fresh ? kStateCopyDest : kD3D12TextureShaderState, kD3D12TextureShaderState);
    bool ok = true;
    for (int slice = 0; slice < slices && ok; ++slice)
    {
        // Each slice restarts at its own stride instead of continuing after the last mip. The
        // stride may thus cover more mips than are uploaded, as when a cube is cut down to one
        // mip, and the next face is still found.
        size_t offset = size_t(slice) * sliceStride;
        int w = width, h = height;
        for (int mip = 0; mip < mips && ok; ++mip)
        {
            // Once offset passes the end, available becomes 0 and the pointer is held at the end
            // of the data, so the size check in UploadTextureSubresource refuses the mip without
            // an out-of-range pointer being formed.
            const size_t available = offset < dataSize ? dataSize - offset : 0;
            ok = UploadTextureSubresource(data + std::min(offset, dataSize), available, format, w, h, decompress, record.resource, 0, false,
                                          static_cast<uint32_t>(slice * mips + mip), bracket, texture);
            offset += CalculateImageSize(w, h, format);
            // Sizes halve with rounding down and stop at 1, the rule Direct3D uses for mip chains.
            // A 5x2 image goes 5x2, 2x1, 1x1. The offset is advanced first because it needs the
            // size of the mip just written.
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    bracket.Finish();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats

D3D12UploadFormat GetD3D12UploadFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return {format, d3d12::DXGI_FORMAT_A8_UNORM, d3d12::DXGI_FORMAT_A8_UNORM};
        case kTexFormatARGB4444:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatBGR24:
        case kTexFormatRGBA4444: return {format, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
        case kTexFormatARGBFloat: return {format, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT};
        case kTexFormatR16: return {format, d3d12::DXGI_FORMAT_R16_UNORM, d3d12::DXGI_FORMAT_R16_UNORM};
        case kTexFormatDXT1: return {format, d3d12::DXGI_FORMAT_BC1_UNORM, d3d12::DXGI_FORMAT_BC1_UNORM_SRGB};
        case kTexFormatDXT3: return {format, d3d12::DXGI_FORMAT_BC2_UNORM, d3d12::DXGI_FORMAT_BC2_UNORM_SRGB};
        case kTexFormatDXT5: return {format, d3d12::DXGI_FORMAT_BC3_UNORM, d3d12::DXGI_FORMAT_BC3_UNORM_SRGB};
        case kTexFormatBGRA32: return {format, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, d3d12::DXGI_FORMAT_B8G8R8A8_UNORM};
        case kTexFormatRHalf: return {format, d3d12::DXGI_FORMAT_R16_FLOAT, d3d12::DXGI_FORMAT_R16_FLOAT};
        case kTexFormatRGHalf: return {format, d3d12::DXGI_FORMAT_R16G16_FLOAT, d3d12::DXGI_FORMAT_R16G16_FLOAT};
        case kTexFormatRGBAHalf: return {format, d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT};
        case kTexFormatRFloat: return {format, d3d12::DXGI_FORMAT_R32_FLOAT, d3d12::DXGI_FORMAT_R32_FLOAT};
        case kTexFormatRGFloat: return {format, d3d12::DXGI_FORMAT_R32G32_FLOAT, d3d12::DXGI_FORMAT_R32G32_FLOAT};
        case kTexFormatRGBAFloat: return {format, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT};
        case kTexFormatYUY2: return {format, d3d12::DXGI_FORMAT_YUY2, d3d12::DXGI_FORMAT_YUY2};
        default:
            printf_console("Invalid argument passed to GetUploadFormat. Returning unknown.\n");
            // Unknown formats are reported but still returned, with DXGI_FORMAT_UNKNOWN in both
            // columns. Callers do not test for it, so it flows on into the resource description.
            return {format, d3d12::DXGI_FORMAT_UNKNOWN, d3d12::DXGI_FORMAT_UNKNOWN};
    }
}

// ---------------------------------------------------------------------------------------------
// The record pool

struct D3D12TextureRecordPool::Block
{
    alignas(alignof(D3D12TextureRecord)) unsigned char slots[kSlotsPerBlock][sizeof(D3D12TextureRecord)];
    Block* next;
    uint8_t firstFree;
    uint8_t freeCount;
};

// Frees the blocks without running record destructors, so live records must have been destroyed by
// then, as CleanupD3D12Textures does. The next pointer is read before its block is freed.
D3D12TextureRecordPool::~D3D12TextureRecordPool()
{
    for (Block* block = m_First; block;)
    {
        Block* next = block->next;
        QORVA_FREE(kMemGfxDevice, block);
        block = next;
    }
}

D3D12TextureRecordPool::Block* D3D12TextureRecordPool::NewBlock()
{
    Block* block = static_cast<Block*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Block), 16));
    // Links slot 0 to 1, 1 to 2 and so on. The last slot gets kSlotsPerBlock, which is no valid
    // index, but it is not followed because freeCount has reached 0 by then.
    for (int k = 0; k < kSlotsPerBlock; ++k)
        block->slots[k][0] = static_cast<uint8_t>(k + 1);
    block->next = nullptr;
    block->firstFree = 0;
    block->freeCount = kSlotsPerBlock;
    // Walks the links themselves rather than the blocks, so an empty list needs no special case:
    // end then still points at m_First. New blocks go to the tail, which keeps the positions
    // reported by IndexOf stable.
    Block** end = &m_First;
    while (*end)
        end = &(*end)->next;
    *end = block;
    return block;
}

// Returns raw memory for placement new. m_AllocationBlock remembers the last block that had room,
// so the list is searched only when that block is full, and a new block is added only when none
// has a free slot.
void* D3D12TextureRecordPool::Allocate()
{
    if (m_AllocationBlock == nullptr || m_AllocationBlock->freeCount == 0)
    {
        m_AllocationBlock = nullptr;
        for (Block* block = m_First; block && !m_AllocationBlock; block = block->next)
            if (block->freeCount > 0)
                m_AllocationBlock = block;
        if (m_AllocationBlock == nullptr)
            m_AllocationBlock = NewBlock();
    }
    Block& block = *m_AllocationBlock;
    unsigned char* slot = block.slots[block.firstFree];
    // The link has to be read before the caller builds a record over it. In a new block the first
    // call returns slot 0 and sets firstFree to 1, and the second returns slot 1 and sets it to 2.
    block.firstFree = slot[0];
    --block.freeCount;
    return slot;
}

// Finds the owning block by address range, trying the block of the previous free first. A pointer
// outside the pool, null included, is ignored. Blocks are kept when they become empty and are
// returned only by the destructor.
void D3D12TextureRecordPool::Free(void* pointer)
{
    unsigned char* slot = static_cast<unsigned char*>(pointer);
    auto contains = [slot](const Block* block) {
        return block && slot >= block->slots[0] && slot < block->slots[0] + sizeof(block->slots);
    };
    if (!contains(m_FreeingBlock))
    {
        m_FreeingBlock = nullptr;
        for (Block* block = m_First; block && !m_FreeingBlock; block = block->next)
            if (contains(block))
                m_FreeingBlock = block;
        if (m_FreeingBlock == nullptr)
            return;
    }
    Block& block = *m_FreeingBlock;
    // Overwrites the first byte of the slot, so the record must already be destroyed. The freed
    // slot becomes the head of the list: freeing slot 5 while firstFree is 9 stores 9 in it and
    // makes 5 the next one handed out.
    slot[0] = block.firstFree;
    ++block.freeCount;
    block.firstFree = static_cast<uint8_t>((slot - block.slots[0]) / sizeof(D3D12TextureRecord));
}

int D3D12TextureRecordPool::GetBlockCount() const
{
    int count = 0;
    for (const Block* block = m_First; block; block = block->next)
        ++count;
    return count;
}

// Position of a block in list order, or -1 when it is not in the list, which includes null.
int D3D12TextureRecordPool::IndexOf(const Block* wanted) const
{
    int index = 0;
    for (const Block* block = m_First; block; block = block->next, ++index)
        if (block == wanted)
            return index;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The table

void InitializeD3D12Textures()
{
    // A second call does nothing, so existing records and null views survive it. The device must
    // exist already, because the views are created right here.
    if (gTable)
        return;
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    gTable = QORVA_NEW(TextureTable, kMemGfxDevice)();
    d3d12::ID3D12Device* device = GetD3D12Device();
    gTable->nullTexture = gTable->views.Allocate();
    const d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC texture =
        ViewDesc(d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, d3d12::D3D12_SRV_DIMENSION_TEXTURE2D, 1, 1);
    // With a null resource the description is mandatory, since there is nothing to derive format
    // and dimension from. Shaders that read through such a view get zeros instead of undefined
    // data.
    device->CreateShaderResourceView(nullptr, &texture, gTable->nullTexture.cpu);
    gTable->nullBuffer = gTable->views.Allocate();
    d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC buffer{};
    buffer.Format = d3d12::DXGI_FORMAT_R32_TYPELESS;
    buffer.ViewDimension = d3d12::D3D12_SRV_DIMENSION_BUFFER;
    buffer.Shader4ComponentMapping = 0x1688;
    buffer.Buffer.NumElements = 1;
    buffer.Buffer.Flags = d3d12::D3D12_BUFFER_SRV_FLAG_RAW;
    device->CreateShaderResourceView(nullptr, &buffer, gTable->nullBuffer.cpu);
    gTable->nullUnordered = gTable->views.Allocate();
    d3d12::D3D12_UNORDERED_ACCESS_VIEW_DESC unordered{};
    unordered.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    unordered.ViewDimension = d3d12::D3D12_UAV_DIMENSION_BUFFER;
    device->CreateUnorderedAccessView(nullptr, nullptr, &unordered, gTable->nullUnordered.cpu);
}

void CleanupD3D12Textures()
{
    if (gTable == nullptr)
        return;
    // Textures still alive (the graphics processor is done with them): uploaded ones are released
    // here; render textures' resources belong to their surfaces.
    for (TextureID texture : gTable->ids)
        if (D3D12TextureRecord* record = QueryTextureRecordD3D12(texture))
        {
            if (record->resource && (record->flags & kD3D12TextureTrackedState) == 0)
                record->resource->Release();
            // ReleaseTextureRecordD3D12 cannot be used in this loop, because it erases from ids
            // and would invalidate the iterator. Slots and descriptors are not handed back one by
            // one either; they go with the table below.
            record->~D3D12TextureRecord();
            TextureIdMap::RemoveTexture(texture);
        }
    QORVA_DELETE(gTable, kMemGfxDevice);
    gTable = nullptr;
}

D3D12CPUDescriptorAllocator* GetD3D12ViewDescriptorAllocator()
{
    return gTable ? &gTable->views : nullptr;
}

D3D12TextureRecordPool* GetD3D12TextureRecordPool()
{
    return gTable ? &gTable->pool : nullptr;
}

D3D12DescriptorHandle GetD3D12NullTextureView()
{
    return gTable ? gTable->nullTexture : D3D12DescriptorHandle();
}

D3D12DescriptorHandle GetD3D12NullBufferView()
{
    return gTable ? gTable->nullBuffer : D3D12DescriptorHandle();
}

D3D12DescriptorHandle GetD3D12NullUnorderedView()
{
    return gTable ? gTable->nullUnordered : D3D12DescriptorHandle();
}

// The id map stores the record's address as an integer, so what is registered under an id must be
// a D3D12TextureRecord for this cast to hold. Before the map is initialized it returns null.
D3D12TextureRecord* QueryTextureRecordD3D12(TextureID texture)
{
    if (!TextureIdMap::IsInitialized())
        return nullptr;
    return reinterpret_cast<D3D12TextureRecord*>(TextureIdMap::QueryTexture(texture));
}

D3D12TextureRecord* RegisterTextureRecordD3D12(TextureID texture, d3d12::ID3D12Resource* resource, const D3D12DescriptorHandle& view,
                                               const D3D12DescriptorHandle& unorderedView, uint32_t flags)
{
    if (gTable == nullptr)
        return nullptr;
    // The record lives in pool memory, so it has to be ended by an explicit destructor call
    // followed by pool.Free, never by delete. It holds the resource pointer without adding a
    // reference.
    D3D12TextureRecord* record = new (gTable->pool.Allocate()) D3D12TextureRecord{resource, view, unorderedView, {}, nullptr, flags};
    if (flags & kD3D12TextureComparison)
    {
        D3D12SamplerKey key = record->sampler.GetKey();
        key.flags = static_cast<uint8_t>(key.flags | 2);
        record->sampler.SetKey(key);
    }
    // Published only after the sampler key is final. The id also goes into ids, so that
    // CleanupD3D12Textures can find records that nobody deleted.
    TextureIdMap::UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    gTable->ids.insert(texture);
    return record;
}

// Drops only the record and the id. The resource and the descriptors are left alone, so their
// owner must deal with them first, as DeleteTextureD3D12 does. An id without a record is still
// removed from the map.
void ReleaseTextureRecordD3D12(TextureID texture)
{
    if (D3D12TextureRecord* record = QueryTextureRecordD3D12(texture))
    {
        // Destructor before Free: the pool writes its free-list link into the first byte of this
        // memory, which would damage a record that is still alive.
        record->~D3D12TextureRecord();
        if (gTable)
        {
            gTable->pool.Free(record);
            gTable->ids.erase(texture);
        }
    }
    if (TextureIdMap::IsInitialized())
        TextureIdMap::RemoveTexture(texture);
}

// ---------------------------------------------------------------------------------------------
// Uploads

void UploadTexture2DD3D12(D3D12DeviceFrames& frames, TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize, int width,
                          int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace)
{
    if (dim != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0 || gTable == nullptr)
        return;
    mipCount = std::max(mipCount, 1);
    // Passed by address to the check below and read back afterwards, so the value used for the
    // upload is the one that call leaves, not necessarily the one set here.
    int encoding = usageMode == 2 ? 2 : 0;
    bool keepDXT = false, decompress = false;
    CheckTextureFormatDecompression(format, &encoding, static_cast<TextureUsageMode>(colorSpace), &keepDXT, &decompress);
    const int usage = encoding;
    const D3D12UploadFormat upload = GetD3D12UploadFormat(decompress ? kTexFormatRGBA32 : format);
    const bool swap = (uploadFlags & 4) != 0;
    d3d12::DXGI_FORMAT dxgi = ColumnOf(upload, colorSpace);
    // The swap affects the two RGBA8 formats only. It applies to the resource and its view, while
    // UploadTextureSubresource gets the same flag and writes the bytes in BGRA order to match.
    if (swap && dxgi == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM)
        dxgi = d3d12::DXGI_FORMAT_B8G8R8A8_UNORM;
    else if (swap && dxgi == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        dxgi = d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;

    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    const bool fresh = record == nullptr;
    if (fresh)
    {
        HRESULT hr = 0;
        d3d12::ID3D12Resource* resource = CreateTextureResource(TextureDesc(false, width, height, 1, mipCount, dxgi), hr);
        if (resource == nullptr)
            printf_console("d3d12: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", texture, width, height, mipCount,
                           static_cast<int>(dxgi), static_cast<unsigned>(hr));
        char name[96];
        std::snprintf(name, sizeof(name), "Texture2D-%d-%dx%d", texture, width, height);
        // The resource stays YUY2 while shaders see it as RGBA8 integers, because a view of this
        // packed format has to name a different, compatible format. Other formats are viewed as
        // they are stored.
        const d3d12::DXGI_FORMAT viewFormat = dxgi == d3d12::DXGI_FORMAT_YUY2 ? d3d12::DXGI_FORMAT_R8G8B8A8_UINT : dxgi;
        record = FinishTexture(texture, resource, ViewDesc(viewFormat, d3d12::D3D12_SRV_DIMENSION_TEXTURE2D, mipCount, 1), name);
    }
    if (record == nullptr || record->resource == nullptr)
        return;
    // Opened only once a resource is certain. For an existing record the bracket starts from the
    // shader state, the one earlier uploads finished in.
    D3D12BufferUpload bracket(frames, record->resource, fresh, fresh ? kStateCopyDest : kD3D12TextureShaderState, kD3D12TextureShaderState);
    size_t offset = 0;
    int w = width, h = height;
    for (int mip = 0; mip < mipCount; ++mip)
    {
        const size_t available = offset < dataSize ? dataSize - offset : 0;
        // A refused mip ends the loop, not the function: the copies of larger mips already
        // recorded stay valid, and Finish must still run to close the bracket.
        if (!UploadTextureSubresource(data + std::min(offset, dataSize), available, format, w, h, decompress, record->resource, usage, swap,
                                      static_cast<uint32_t>(mip), bracket, texture))
            break;
        offset += CalculateImageSize(w, h, format);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    bracket.Finish();
}

void UploadTextureCubeD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, size_t bytesPerFace, int faceSize,
                            TextureFormat format, int mipCount, int colorSpace)
{
    if (faceSize <= 0 || gTable == nullptr)
        return;
    // Capping the mips here changes the resource, the view and the subresource numbering together.
    // bytesPerFace is left alone, so it can still describe faces that carry a full mip chain in
    // the source data.
    mipCount = GetGraphicsCapabilities().hasOneMipCubemapsOnly ? 1 : std::max(mipCount, 1);
    const bool decompress = DecompressInline(format, colorSpace);
    const d3d12::DXGI_FORMAT dxgi = ColumnOf(GetD3D12UploadFormat(decompress ? kTexFormatRGBA32 : format), colorSpace);
    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    const bool fresh = record == nullptr;
    if (fresh)
    {
        HRESULT hr = 0;
        // A cube is a 2D array of 6 slices as far as the resource goes; only the view makes it a
        // cube. Its subresources are therefore face * mipCount + mip.
        d3d12::ID3D12Resource* resource = CreateTextureResource(TextureDesc(false, faceSize, faceSize, 6, mipCount, dxgi), hr);
        if (resource == nullptr)
            printf_console("d3d12: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", texture, faceSize, mipCount,
                           static_cast<int>(dxgi), static_cast<unsigned>(hr));
        char name[96];
        std::snprintf(name, sizeof(name), "TextureCube-%d-%dx%d", texture, faceSize, faceSize);
        record = FinishTexture(texture, resource, ViewDesc(dxgi, d3d12::D3D12_SRV_DIMENSION_TEXTURECUBE, mipCount, 6), name);
    }
    if (record && record->resource)
        UploadSlices(frames, *record, fresh, data, dataSize, bytesPerFace, 6, faceSize, faceSize, format, mipCount, decompress, texture);
}

void UploadTexture2DArrayD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, size_t bytesPerSlice, int width,
                               int height, int slices, TextureFormat format, int mipCount, int colorSpace)
{
    if (width <= 0 || height <= 0 || slices <= 0 || gTable == nullptr)
        return;
    // A count of zero or less becomes 1. Otherwise the description would ask Direct3D for a full
    // chain while the upload loop wrote nothing.
    mipCount = std::max(mipCount, 1);
    const bool decompress = DecompressInline(format, colorSpace);
    const d3d12::DXGI_FORMAT dxgi = ColumnOf(GetD3D12UploadFormat(decompress ? kTexFormatRGBA32 : format), colorSpace);
    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    const bool fresh = record == nullptr;
    if (fresh)
    {
        HRESULT hr = 0;
        d3d12::ID3D12Resource* resource = CreateTextureResource(TextureDesc(false, width, height, slices, mipCount, dxgi), hr);
        if (resource == nullptr)
            printf_console("d3d12: failed to create 2DArray texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", texture, width, height, slices,
                           mipCount, static_cast<int>(dxgi), static_cast<unsigned>(hr));
        char name[96];
        std::snprintf(name, sizeof(name), "Texture2DArray-%d-%dx%dx%d", texture, width, height, slices);
        record = FinishTexture(texture, resource, ViewDesc(dxgi, d3d12::D3D12_SRV_DIMENSION_TEXTURE2DARRAY, mipCount, slices), name);
    }
    if (record && record->resource)
        UploadSlices(frames, *record, fresh, data, dataSize, bytesPerSlice, slices, width, height, format, mipCount, decompress, texture);
}

void UploadTexture3DD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                          TextureFormat format, int mipCount)
{
    if (width <= 0 || height <= 0 || depth <= 0 || gTable == nullptr)
        return;
    mipCount = GetGraphicsCapabilities().hasOneMipVolumesOnly ? 1 : std::max(mipCount, 1);
    // Volumes use the linear column and take no colour space argument, unlike the other uploads.
    // There is no decompression step here either.
    const d3d12::DXGI_FORMAT dxgi = GetD3D12UploadFormat(format).linear;
    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    const bool fresh = record == nullptr;
    if (fresh)
    {
        HRESULT hr = 0;
        d3d12::ID3D12Resource* resource = CreateTextureResource(TextureDesc(true, width, height, depth, mipCount, dxgi), hr);
        if (resource == nullptr)
            printf_console("d3d12: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", texture, width, height, depth, mipCount,
                           static_cast<int>(dxgi), static_cast<unsigned>(hr));
        char name[96];
        std::snprintf(name, sizeof(name), "Texture3D-%d-%dx%dx%d", texture, width, height, depth);
        record = FinishTexture(texture, resource, ViewDesc(dxgi, d3d12::D3D12_SRV_DIMENSION_TEXTURE3D, mipCount, 1), name);
    }
    if (record == nullptr || record->resource == nullptr)
        return;
    d3d12::D3D12_RESOURCE_DESC desc{};
    const uint32_t mips = MipCountOf(record->resource, desc);
    const bool converted = dxgi == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    D3D12BufferUpload bracket(frames, record->resource, fresh, fresh ? kStateCopyDest : kD3D12TextureShaderState, kD3D12TextureShaderState);
    std::vector<uint8_t> scratch;
    size_t offset = 0;
    int w = width, h = height, d = depth;
    for (int mip = 0; mip < mipCount; ++mip)
    {
        const size_t rowBytes = size_t(w) * bytesPerPixel;
        // The pitch is computed here rather than asked from the driver. A 100 pixel wide row
        // converted to RGBA takes 400 bytes and gets a pitch of 512, while a 32 pixel row of
        // 8-byte pixels is exactly 256 and needs no padding.
        const uint32_t pitch = AlignUp(static_cast<uint32_t>(converted ? size_t(w) * 4 : rowBytes), kPitchAlignment);
        const size_t sliceBytes = CalculateImageSize(w, h, format);
        const uint64_t mipWidth = std::max<uint64_t>(1, desc.Width >> mip);
        const uint32_t mipHeight = std::max<uint32_t>(1, desc.Height >> mip);
        const uint32_t mipDepth = std::max<uint32_t>(1, uint32_t(desc.DepthOrArraySize) >> mip);
        // The real resource is the limit, since an existing texture may be smaller or have fewer
        // mips than this call describes. Depth shrinks with the mip level too, as it does for
        // volumes but not for arrays.
        if (uint32_t(mip) >= mips || uint64_t(w) > mipWidth || uint32_t(h) > mipHeight || uint32_t(d) > mipDepth)
        {
            ErrorString(Format("d3d12: a %dx%dx%d image does not fit mip %d of texture id=%i; the upload is refused", w, h, d, mip, texture));
            break;
        }
        // Tests the whole mip, all d slices, before anything is read. Earlier mips that fitted
        // keep their copies, because the loop is left through the break and Finish still runs.
        if (offset + sliceBytes * d > dataSize)
        {
            ErrorString(Format("d3d12: texture id=%i needs %zu bytes for mip %d and has %zu; the upload is refused", texture, sliceBytes * d, mip,
                               offset < dataSize ? dataSize - offset : 0));
            break;
        }
        const uint8_t* source = data + offset;
        const size_t uploadBytes = size_t(pitch) * h * d;
        D3D12UploadAllocation memory = bracket.Allocate(static_cast<uint32_t>(uploadBytes), kPlacementAlignment);
        if (memory.cpuAddress == nullptr)
            break;
        if (converted)
        {
            // Slices follow one another in upload memory at pitch * h bytes, the spacing the
            // footprint implies, while the source advances by its own tight slice size.
            for (int z = 0; z < d; ++z)
                ConvertPixelsToRGBA32(source + sliceBytes * z, memory.cpuAddress + size_t(pitch) * h * z, w, h, static_cast<int>(pitch), format);
        }
        else if (rowBytes < pitch)
        {
            // Sized once from the full texture, which is enough for later mips as they are never
            // larger. A 20x20x4 volume with 2-byte pixels has 40-byte rows padded to 256, so 80
            // rows take 20480 bytes.
            if (scratch.empty())
                scratch.resize(AlignUp(static_cast<uint32_t>(size_t(width) * bytesPerPixel), kPitchAlignment) * size_t(height) * depth);
            // Treats the volume as h * d consecutive rows, which works because source slices are
            // packed without gaps and the target has no extra space between slices.
            for (int row = 0; row < h * d; ++row)
                std::memcpy(scratch.data() + size_t(row) * pitch, source + size_t(row) * rowBytes, rowBytes);
            std::memcpy(memory.cpuAddress, scratch.data(), uploadBytes);
        }
        else
            std::memcpy(memory.cpuAddress, source, uploadBytes);
        const CopyLocations copy = FootprintCopy(record->resource, static_cast<uint32_t>(mip), memory,
                                                 {dxgi, static_cast<UINT>(w), static_cast<UINT>(h), static_cast<UINT>(d), pitch});
        bracket.CopyTextureRegion(copy.destination, 0, 0, 0, copy.source, nullptr);
        offset += sliceBytes * d;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        d = std::max(1, d / 2);
    }
    bracket.Finish();
}

void UploadTextureSubData2DD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                 int width, int height, TextureFormat format)
{
    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    if (record == nullptr || record->resource == nullptr || width <= 0 || height <= 0)
        return;
    d3d12::D3D12_RESOURCE_DESC desc{};
    const uint32_t mips = MipCountOf(record->resource, desc);
    // A mip level outside the resource gets size 0, so the rectangle test below rejects it without
    // a separate check. Mip 3 of a 256 wide texture allows 32 pixels.
    const uint64_t mipWidth = mipLevel >= 0 && uint32_t(mipLevel) < mips ? std::max<uint64_t>(1, desc.Width >> mipLevel) : 0;
    const uint32_t mipHeight = mipLevel >= 0 && uint32_t(mipLevel) < mips ? std::max<uint32_t>(1, desc.Height >> mipLevel) : 0;
    // The sums are made in 64 bits, so a large x plus width cannot wrap around and pass as a small
    // number. The negative values are excluded first, before the conversion to unsigned.
    if (x < 0 || y < 0 || uint64_t(x) + width > mipWidth || uint64_t(y) + height > mipHeight)
    {
        ErrorString(Format("d3d12: the rectangle (%d, %d, %dx%d) is outside mip %d of texture id=%i; the update is refused", x, y, width, height,
                           mipLevel, texture));
        return;
    }
    const d3d12::DXGI_FORMAT upload = GetD3D12UploadFormat(format).linear;
    const bool converted = upload == d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    const size_t rowBytes = size_t(width) * GetBytesFromTextureFormat(format);
    const uint32_t pitch = AlignUp(static_cast<uint32_t>(converted ? size_t(width) * 4 : rowBytes), kPitchAlignment);
    if (rowBytes * height > dataSize)
    {
        ErrorString(Format("d3d12: texture id=%i needs %zu bytes for a %dx%d rectangle and has %zu; the update is refused", texture,
                           rowBytes * height, width, height, dataSize));
        return;
    }
    // Taken directly from the frame rather than through a bracket, as only part of a mip changes.
    // It comes before any state change, so a failed allocation returns with the texture still
    // usable.
    D3D12UploadAllocation memory = frames.AllocateUpload(pitch * static_cast<uint32_t>(height), kPlacementAlignment);
    if (memory.cpuAddress == nullptr)
        return;
    if (converted)
    {
        // Converts straight into upload memory at the padded pitch. For a BGRA texture the loop
        // below then exchanges bytes 0 and 2 of each pixel, so 10 20 30 40 becomes 30 20 10 40.
        ConvertPixelsToRGBA32(data, memory.cpuAddress, width, height, static_cast<int>(pitch), format);
        // A texture stored as BGRA (the upload flag's swap) takes its rows in that order.
        if (desc.Format == d3d12::DXGI_FORMAT_B8G8R8A8_UNORM || desc.Format == d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
            for (int row = 0; row < height; ++row)
                for (uint8_t *p = memory.cpuAddress + size_t(row) * pitch, *end = p + size_t(width) * 4; p < end; p += 4)
                    std::swap(p[0], p[2]);
    }
    else if (rowBytes < pitch)
        for (int row = 0; row < height; ++row)
            std::memcpy(memory.cpuAddress + size_t(row) * pitch, data + size_t(row) * rowBytes, rowBytes);
    else
        std::memcpy(memory.cpuAddress, data, rowBytes * height);
    D3D12CommandList& list = *frames.GetCurrentContext();
    // For tracked resources the command list knows the current state, so it is only told which one
    // is needed. Others are assumed to be in the shader state and must be put back there after the
    // copy, since the next upload starts from it.
    const bool tracked = (record->flags & kD3D12TextureTrackedState) != 0;
    if (tracked)
        list.RequireState(record->resource, kStateCopyDest);
    else
        list.Transition(record->resource, kD3D12TextureShaderState, kStateCopyDest, 0xFFFFFFFFu);
    // Converted rows are laid out as the resource's format (RGBA or BGRA, linear or sRGB).
    const CopyLocations copy = FootprintCopy(record->resource, static_cast<uint32_t>(mipLevel), memory,
                                             {converted ? desc.Format : upload, static_cast<UINT>(width), static_cast<UINT>(height), 1, pitch});
    // The destination x and y place the rectangle inside the mip. The null source box means the
    // whole footprint is copied, which is exactly width x height.
    list.GetList()->CopyTextureRegion(&copy.destination, static_cast<UINT>(x), static_cast<UINT>(y), 0, &copy.source, nullptr);
    if (!tracked)
        list.Transition(record->resource, kStateCopyDest, kD3D12TextureShaderState, 0xFFFFFFFFu);
}

void SetTextureSamplerParamsD3D12(TextureID texture, int filter, int wrap, int anisotropy, float mipBias, bool hasMipMaps, int shadowMode)
{
    // Settings are stored in the record, so an id that has none yet is silently skipped. Set them
    // after the first upload; uploading again to the same id reuses the record and keeps them.
    if (D3D12TextureRecord* record = QueryTextureRecordD3D12(texture))
        record->sampler.SetParams(filter, wrap, anisotropy, mipBias, hasMipMaps, shadowMode);
}

void DeleteTextureD3D12(D3D12DeviceFrames& frames, TextureID texture)
{
    D3D12TextureRecord* record = QueryTextureRecordD3D12(texture);
    if (record == nullptr)
        return;
    // The release is deferred through the current frame, because commands already recorded or
    // still running may read the texture. Releasing it at once could destroy it under the graphics
    // processor.
    if (record->resource)
        frames.GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, record->resource);
    record->resource = nullptr;
    if (gTable)
    {
        // The descriptors have to go back before the record is released, since the handles are
        // stored in it. Unset handles are skipped: textures made by the uploads here have no
        // unordered view.
        if (record->view.IsSet())
            gTable->views.Free(record->view);
        if (record->unorderedView.IsSet())
            gTable->views.Free(record->unorderedView);
    }
    ReleaseTextureRecordD3D12(texture);
}
