/*
 * Keeps a Direct3D 9 texture and its sampler settings for each texture id and fills those textures
 * from raw pixel data. Records come from a block pool and are found through one file-level map, so
 * every store object works on the same set. An upload picks a surface format, finds or creates the
 * record and its texture, then locks each level and hands the bytes to one shared copy and
 * conversion routine. Sampler settings are only stored on an existing record, so an upload has to
 * come before them. The pool can be torn down only once the map is empty.
 */
#include "GfxDevice/d3d9/D3D9Textures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/TextureUploadFormats.h"
#include "GfxDevice/d3d9/D3D9Capabilities.h"
#include "GfxDevice/d3d9/D3D9Context.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The record pool

struct D3D9TextureRecordPool::Block
{
    // 255 records keep every index and count within a uint8_t: the indices run from 0 to 254, and
    // the value 255 is left to mark the end of the free list.
    D3D9TextureRecord records[255];
    Block* next;
    // Index of the first free record. While a record is free, its first byte holds the index of
    // the next free one, so the list needs no storage of its own.
    uint8_t firstFree;
    uint8_t freeCount;
};

// Frees the blocks as raw memory and does not release the textures that records point to; that has
// to happen before the records are returned.
D3D9TextureRecordPool::~D3D9TextureRecordPool()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // The link lives inside the block, so it must be read before the block is freed.
        Block* next = block->next;
        QORVA_FREE(kMemGfxDevice, block);
        block = next;
    }
}

// Tries the block used last, then the first block in the chain with room, and adds a new block
// only when all are full. Blocks stay in place until the pool is destroyed, so a record's address
// is stable while it is in use.
D3D9TextureRecord* D3D9TextureRecordPool::Allocate()
{
    Block* block = m_LastUsed != nullptr && m_LastUsed->freeCount > 0 ? m_LastUsed : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (b->freeCount > 0)
            block = b;
    if (block == nullptr)
    {
        block = static_cast<Block*>(QORVA_MALLOC(kMemGfxDevice, sizeof(Block)));
        // Chains the records of a new block: record 0 points to 1, 1 to 2, and record 254 to 255,
        // the end mark. The end mark is never used as an index because freeCount reaches 0 at the
        // same moment.
        for (int i = 0; i < 255; ++i)
            reinterpret_cast<uint8_t*>(&block->records[i])[0] = static_cast<uint8_t>(i + 1);
        block->next = nullptr;
        block->firstFree = 0;
        block->freeCount = 255;
        // Walking a pointer to the link rather than to the block lets the same code append to an
        // empty pool and to a long chain.
        Block** tail = &m_First;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = block;
    }
    m_LastUsed = block;
    D3D9TextureRecord* record = &block->records[block->firstFree];
    // The next index has to be taken out of the record before the fields below overwrite it. On a
    // fresh block this hands out record 0 and leaves firstFree at 1.
    block->firstFree = reinterpret_cast<uint8_t*>(record)[0];
    --block->freeCount;
    // The memory comes from a plain allocation or from an earlier user, and its first byte held a
    // list index, so every field is set here instead of relying on a constructor.
    record->texture = nullptr;
    record->address = D3DTADDRESS_CLAMP;
    record->minFilter = D3DTEXF_POINT;
    record->magFilter = D3DTEXF_POINT;
    record->mipFilter = D3DTEXF_NONE;
    record->anisotropy = 1;
    record->mipBias = 0.0f;
    record->sRGB = 0;
    std::memset(record->padding, 0, sizeof(record->padding));
    return record;
}

// Finds the owner by address range, trying the block of the previous Free first because records
// are often returned in runs. Gives null for a pointer outside all blocks.
D3D9TextureRecordPool::Block* D3D9TextureRecordPool::FindBlock(const D3D9TextureRecord* record) const
{
    auto contains = [record](const Block* block) { return record >= block->records && record < block->records + 255; };
    if (m_LastFreed != nullptr && contains(m_LastFreed))
        return m_LastFreed;
    for (Block* block = m_First; block != nullptr; block = block->next)
        if (contains(block))
            return block;
    return nullptr;
}

// Puts the record at the head of its block's free list, so it is the next one that block hands
// out. Pointers from elsewhere are ignored. A record may be returned only once per Allocate, or
// the list would contain it twice.
void D3D9TextureRecordPool::Free(D3D9TextureRecord* record)
{
    Block* block = FindBlock(record);
    if (block == nullptr)
        return;
    m_LastFreed = block;
    // The old head is saved in the record before the head moves to it. With firstFree at 7,
    // freeing record 3 stores 7 in record 3 and sets firstFree to 3.
    reinterpret_cast<uint8_t*>(record)[0] = block->firstFree;
    block->firstFree = static_cast<uint8_t>(record - block->records);
    ++block->freeCount;
}

int D3D9TextureRecordPool::BlockCount() const
{
    int count = 0;
    for (Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

namespace
{
D3D9TextureRecordPool* gD3D9RecordPool = nullptr;
// Holds the records in use, by texture id. The pool owns the memory; the map only points into it.
std::map<TextureID, D3D9TextureRecord*> gD3D9Records;

// Drops the record's COM reference and clears the pointer, so a second call does nothing.
void ReleaseD3D9RecordTexture(D3D9TextureRecord* record)
{
    if (record->texture != nullptr)
        record->texture->Release();
    record->texture = nullptr;
}

size_t D3D9LevelBytes(int width, int height, TextureFormat format)
{
    return CalculateImageSize(width, height, format);
}
}  // namespace

D3D9TextureRecordPool& GetD3D9TextureRecordPool()
{
    if (gD3D9RecordPool == nullptr)
        gD3D9RecordPool = QORVA_NEW(D3D9TextureRecordPool, kMemGfxDevice)();
    return *gD3D9RecordPool;
}

// Does nothing while the map still has entries, because their record pointers lead into the pool's
// blocks. Clear the store first; a later GetD3D9TextureRecordPool call builds a new pool.
void FreeD3D9TextureRecordPool()
{
    if (gD3D9RecordPool != nullptr && gD3D9Records.empty())
    {
        QORVA_DELETE(gD3D9RecordPool, kMemGfxDevice);
        gD3D9RecordPool = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Upload formats

D3D9UploadFormat GetD3D9UploadFormat(TextureFormat format, bool forceARGB)
{
    // The second value is read only where UploadD3D9Level converts through BlitImage; its row
    // copies and its 16-bit path go by d3dFormat alone.
    auto entry = [](TextureFormat f) -> D3D9UploadFormat {
        switch (f)
        {
            case 1: return {D3DFMT_A8, 1};
            case 2: return {D3DFMT_A4R4G4B4, 2};
            case 3: return {D3DFMT_X8R8G8B8, 14};
            case 4: case 5: return {D3DFMT_A8R8G8B8, 14};
            case 6: return {D3DFMT_A32B32G32R32F, 0};
            case 7: return {D3DFMT_R5G6B5, 7};
            case 8: return {D3DFMT_X8R8G8B8, 14};
            case 9: return {D3DFMT_L16, 0};
            case 10: return {D3DFMT_DXT1, 0};
            case 11: return {D3DFMT_DXT3, 0};
            case 12: return {D3DFMT_DXT5, 0};
            case 13: return {D3DFMT_A4R4G4B4, 2};
            case 15: return {D3DFMT_R16F, 0};
            case 16: return {D3DFMT_G16R16F, 0};
            case 17: return {D3DFMT_A16B16G16R16F, 0};
            case 18: return {D3DFMT_R32F, 0};
            case 19: return {D3DFMT_G32R32F, 0};
            case 20: return {D3DFMT_A32B32G32R32F, 0};
            case 21: return {D3DFMT_G8R8_G8B8, 0};
            default: return {0, 0};
        }
    };
    const D3D9UploadFormat argb = entry(5);
    if (forceARGB)
        return argb;
    const D3D9Capabilities& d3d9 = GetD3D9Capabilities();
    if (format == 1 && !d3d9.hasA8)
        return d3d9.hasA8L8 ? D3D9UploadFormat{D3DFMT_A8L8, 9} : argb;
    // Tested before the table lookup, so block formats without hardware support get the ARGB
    // entry, which expects pixels that have already been decompressed.
    if (format >= 10 && format <= 12 && !GetGraphicsCapabilities().hasS3TCCompression)
        return argb;
    if (format == 34)
        return {D3DFMT_X8R8G8B8, 14};
    // Both results have the same byte layout and differ only in whether the surface has an alpha
    // channel; X8R8G8B8 samples as opaque.
    if (format == 35 || format == 36)
        return HasAlphaTextureFormat(format) ? D3D9UploadFormat{D3DFMT_A8R8G8B8, 14} : D3D9UploadFormat{D3DFMT_X8R8G8B8, 14};
    // The range test also guards the index into supportsTextureFormat.
    if (format >= 0 && format <= 21)
        return d3d9.supportsTextureFormat[format] ? entry(format) : argb;
    return argb;
}

// ---------------------------------------------------------------------------------------------
// Level uploads

bool UploadD3D9Level(const uint8_t* source, size_t sourceSize, TextureFormat sourceFormat, int width, int height, const D3D9UploadFormat& entry,
                     bool decompress, TextureUsageMode usage, uint8_t* destination, int pitch)
{
    // Checked before anything is written, since the branches below read the full level without
    // further bounds checks. A short source returns false and leaves the destination untouched.
    if (sourceSize < D3D9LevelBytes(width, height, sourceFormat))
        return false;
    if (decompress)
    {
        // Decompression goes to a temporary RGBA32 image first, and the blit then converts that to
        // the surface's layout and pitch.
        std::vector<uint8_t> scratch(GetDecompressedImageSize(width, height));
        int rowPitch = 0;
        DecompressTextureImageForUpload(width, height, sourceFormat, source, scratch.data(), &rowPitch, usage);
        ImageReference from(width, height, rowPitch, kTexFormatRGBA32, scratch.data());
        ImageReference to(width, height, pitch, entry.writtenAs, destination);
        BlitImage(to, from, 0);
        return true;
    }
    if (sourceFormat == kTexFormatR16)
    {
        for (int y = 0; y < height; ++y)
        {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(source + static_cast<size_t>(y) * width * 2);
            uint8_t* out = destination + static_cast<size_t>(y) * pitch;
            // L16 takes the samples as they are. The other two targets keep only the high byte, so
            // 0x1234 becomes 0x12.
            if (entry.d3dFormat == D3DFMT_L16)
                std::memcpy(out, in, static_cast<size_t>(width) * 2);
            else if (entry.d3dFormat == D3DFMT_L8)
                for (int x = 0; x < width; ++x)
                    out[x] = static_cast<uint8_t>(in[x] >> 8);
            else
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t h = static_cast<uint8_t>(in[x] >> 8);
                    // Writes the height to all three colour bytes and makes the pixel opaque, so
                    // the result is grey whatever order the colour channels have.
                    out[x * 4 + 0] = h;
                    out[x * 4 + 1] = h;
                    out[x * 4 + 2] = h;
                    out[x * 4 + 3] = 255;
                }
        }
        return true;
    }
    if (IsHalfTextureFormat(sourceFormat) || IsFloatTextureFormat(sourceFormat))
    {
        const size_t row = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, sourceFormat));
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + static_cast<size_t>(y) * pitch, source + y * row, row);
        return true;
    }
    if (entry.d3dFormat == D3DFMT_DXT1 || entry.d3dFormat == D3DFMT_DXT3 || entry.d3dFormat == D3DFMT_DXT5)
    {
        const size_t blockBytes = entry.d3dFormat == D3DFMT_DXT1 ? 8 : 16;
        // Counts 4x4 blocks, rounding up, and the pitch of a locked DXT surface spans one row of
        // blocks. A 5x5 DXT1 level has (5+3)/4 = 2 blocks across, 16 bytes a row, and 2 block
        // rows.
        const size_t row = static_cast<size_t>((width + 3) / 4) * blockBytes;
        for (int y = 0; y < (height + 3) / 4; ++y)
            std::memcpy(destination + static_cast<size_t>(y) * pitch, source + y * row, row);
        return true;
    }
    if (usage != 0)
    {
        // Through a 32-bit image; RGBM pixels are decoded to plain colour.
        std::vector<uint8_t> scratch(static_cast<size_t>(width) * height * 4);
        ImageReference rgba(width, height, width * 4, kTexFormatRGBA32, scratch.data());
        ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(source));
        BlitImage(rgba, from, 0);
        // Decoding works in place on the RGBA32 copy, so it has to come after the first blit and
        // before the conversion to the surface layout.
        if (usage == 2)
            DecodeRGBMPixels(width, height, scratch.data(), width * 4, kTexFormatRGBA32, 5);
        ImageReference to(width, height, pitch, entry.writtenAs, destination);
        BlitImage(to, rgba, 0);
        return true;
    }
    ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(source));
    ImageReference to(width, height, pitch, entry.writtenAs, destination);
    BlitImage(to, from, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The store

D3D9TextureStore::~D3D9TextureStore()
{
    Clear();
}

// Releases the textures, returns the records and removes the ids from TextureIdMap where that is
// running. The map is emptied after the loop because erasing inside it would invalidate the
// iterator.
void D3D9TextureStore::Clear()
{
    for (auto& entry : gD3D9Records)
    {
        ReleaseD3D9RecordTexture(entry.second);
        GetD3D9TextureRecordPool().Free(entry.second);
        if (TextureIdMap::IsInitialized())
            TextureIdMap::RemoveTexture(entry.first);
    }
    gD3D9Records.clear();
}

// Returns null for an unknown id and, unlike the map's operator[], adds no entry.
D3D9TextureRecord* D3D9TextureStore::Find(TextureID texture) const
{
    auto it = gD3D9Records.find(texture);
    return it == gD3D9Records.end() ? nullptr : it->second;
}

// A new record starts with no texture, which is how the upload methods know that they must create
// one. The record's address is also published in TextureIdMap, which relies on pool records not
// moving.
D3D9TextureRecord* D3D9TextureStore::FindOrCreate(TextureID texture)
{
    if (D3D9TextureRecord* record = Find(texture))
        return record;
    D3D9TextureRecord* record = GetD3D9TextureRecordPool().Allocate();
    gD3D9Records[texture] = record;
    if (TextureIdMap::IsInitialized())
        TextureIdMap::UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    return record;
}

// With releaseTexture false, the reference held by the record is not released and the record's
// pointer to it is given up. An unknown id is ignored.
void D3D9TextureStore::Delete(TextureID texture, bool releaseTexture)
{
    auto it = gD3D9Records.find(texture);
    if (it == gD3D9Records.end())
        return;
    if (releaseTexture)
        ReleaseD3D9RecordTexture(it->second);
    // The record is returned while the iterator is still valid; erasing first would lose the
    // pointer.
    GetD3D9TextureRecordPool().Free(it->second);
    gD3D9Records.erase(it);
    if (TextureIdMap::IsInitialized())
        TextureIdMap::RemoveTexture(texture);
}

size_t D3D9TextureStore::Count() const
{
    return gD3D9Records.size();
}

namespace
{
// A level of an existing texture takes data only when its size and format are the ones the upload
// would make; others are refused (a lock never writes past the level).
bool D3D9LevelMatches(TextureID texture, int level, const D3DSURFACE_DESC& desc, int width, int height, D3DFORMAT format)
{
    if (static_cast<int>(desc.Width) == width && static_cast<int>(desc.Height) == height && desc.Format == format)
        return true;
    ErrorString(Format("d3d: refusing to upload level %i of texture %i: %ix%i format %i into %ux%u format %u", level, texture, width, height,
                       static_cast<int>(format), desc.Width, desc.Height, desc.Format));
    return false;
}
}  // namespace

// Creates the texture on first use and afterwards reuses it, so a later call with another size or
// format does not resize it; its levels are refused by D3D9LevelMatches. The data holds the mip
// levels back to back, largest first.
void D3D9TextureStore::Upload2D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, TextureFormat format,
                                int mipCount, TextureUsageMode usage)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr || width <= 0 || height <= 0)
        return;
    int encoding = 0;
    bool keepBlocks = false, decompress = false;
    CheckTextureFormatDecompression(format, &encoding, usage, &keepBlocks, &decompress);
    // Decompressed data is matched as RGBA32, the layout it will have after decoding. A non-zero
    // usage forces ARGB because those pixels pass through a 32-bit image.
    D3D9UploadFormat entry = GetD3D9UploadFormat(decompress ? kTexFormatRGBA32 : format, usage != 0);
    const D3D9Capabilities& d3d9 = GetD3D9Capabilities();
    // Without L16 the samples are reduced to L8 or grey ARGB, the two other targets that the
    // 16-bit branch of UploadD3D9Level can write.
    if (format == kTexFormatR16 && !decompress && usage == 0 && !d3d9.hasL16)
        entry = d3d9.hasL8 ? D3D9UploadFormat{D3DFMT_L8, 0} : D3D9UploadFormat{D3DFMT_A8R8G8B8, 14};
    const int levels = (d3d9.caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ? std::max(1, mipCount) : 1;
    const bool existed = Find(texture) != nullptr;
    D3D9TextureRecord* record = FindOrCreate(texture);
    if (!existed || record->texture == nullptr)
    {
        IDirect3DTexture9* created = nullptr;
        // The managed pool lets the levels be locked directly and lets the runtime restore the
        // texture after a device reset.
        const HRESULT hr = dev->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), static_cast<UINT>(levels), 0, entry.d3dFormat,
                                              D3DPOOL_MANAGED, &created, nullptr);
        if (hr != D3D_OK)
            printf_console("d3d: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%s]\n", texture, width, height, levels,
                           static_cast<int>(entry.d3dFormat), GetD3D9ErrorString(hr));
        // A failed creation leaves the record with a null texture, so the next upload for this id
        // tries again.
        record->texture = hr == D3D_OK ? created : nullptr;
    }
    IDirect3DTexture9* target = nullptr;
    // The record may hold a cube or volume texture, and the query fails for those instead of
    // miscasting them. On success it adds a reference, which the Release at the end gives back.
    if (record->texture == nullptr || record->texture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&target)) != S_OK)
        return;
    const DWORD existing = target->GetLevelCount();
    const uint8_t* source = data;
    size_t left = dataSize;
    for (int level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC desc{};
        if (static_cast<DWORD>(level) >= existing || target->GetLevelDesc(static_cast<UINT>(level), &desc) != D3D_OK)
        {
            ErrorString(Format("d3d: refusing to upload level %i of texture %i: the texture has %u levels", level, texture, existing));
            break;
        }
        // Measured in the source format, since this is the step through the data; the surface may
        // use a different number of bytes.
        const size_t bytes = D3D9LevelBytes(width, height, format);
        const bool matches = D3D9LevelMatches(texture, level, desc, width, height, entry.d3dFormat);
        if (matches && bytes > left)
        {
            ErrorString(Format("d3d: texture %i data ends before level %i", texture, level));
            break;
        }
        // A level that does not match is skipped rather than ending the loop, and the source still
        // moves past it, so smaller levels read from their proper offsets.
        if (matches)
        {
            D3DLOCKED_RECT locked{};
            const HRESULT hr = target->LockRect(static_cast<UINT>(level), &locked, nullptr, 0);
            if (hr != D3D_OK)
            {
                printf_console("d3d: failed to lock level %i of texture %i [%s]\n", level, texture, GetD3D9ErrorString(hr));
                break;
            }
            UploadD3D9Level(source, left, format, width, height, entry, decompress, usage, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
            target->UnlockRect(static_cast<UINT>(level));
        }
        // Reached with too little data only for a skipped level; stopping here keeps the unsigned
        // subtraction below from wrapping.
        if (bytes > left)
            break;
        source += bytes;
        left -= bytes;
        // Each side halves and stops at 1, so 8x2 goes to 4x1, 2x1 and 1x1.
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    target->Release();
}

// Updates a rectangle of a texture that must already exist; nothing is created here. The rows of
// data are packed for the rectangle's width, not for the whole level.
void D3D9TextureStore::UploadSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mip, int x, int y, int width, int height,
                                       TextureFormat format)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    D3D9TextureRecord* record = Find(texture);
    if (dev == nullptr || record == nullptr || record->texture == nullptr || width <= 0 || height <= 0)
        return;
    if (mip > 0 && !(GetD3D9Capabilities().caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP))
        return;
    IDirect3DTexture9* target = nullptr;
    if (record->texture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&target)) != S_OK)
        return;
    const size_t row = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, format));
    if (dataSize < row * static_cast<size_t>(height))
    {
        ErrorString(Format("d3d: sub-rectangle data of texture %i is short", texture));
        target->Release();
        return;
    }
    // Right and bottom are exclusive: x = 16 with width 8 covers columns 16 to 23.
    const RECT rect{x, y, x + width, y + height};
    D3DLOCKED_RECT locked{};
    const HRESULT hr = target->LockRect(static_cast<UINT>(mip), &locked, &rect, 0);
    if (hr != D3D_OK)
        printf_console("d3d: failed to lock sub level %i of texture %i [%s]\n", mip, texture, GetD3D9ErrorString(hr));
    else
    {
        const D3D9UploadFormat entry = GetD3D9UploadFormat(format, false);
        ImageReference from(width, height, static_cast<int>(row), format, const_cast<uint8_t*>(data));
        // Locking with a rectangle makes pBits point at its top left corner, so x and y are not
        // added again; the pitch is still that of the whole level.
        ImageReference to(width, height, locked.Pitch, entry.writtenAs, locked.pBits);
        BlitImage(to, from, 0);
        target->UnlockRect(static_cast<UINT>(mip));
    }
    target->Release();
}

// Fills six faces, each with its own mip chain, that start faceDataSize bytes apart. As with 2D
// textures, an existing texture is kept and only matching levels are written.
void D3D9TextureStore::UploadCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size, TextureFormat format,
                                  int mipCount, TextureUsageMode usage)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr || size <= 0)
        return;
    const bool block = format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    const bool mobileBlock = (format >= 30 && format <= 36) || (format >= 45 && format <= 59);
    // Blocks are decoded when the hardware cannot sample them, and also for usage 2, because the
    // RGBM decoding works on plain pixels.
    const bool decompress = (block && !GetGraphicsCapabilities().hasS3TCCompression) || mobileBlock || (IsCompressedTextureFormat(format) && usage == 2);
    const D3D9UploadFormat entry = GetD3D9UploadFormat(decompress ? kTexFormatRGBA32 : format, false);
    const D3D9Capabilities& d3d9 = GetD3D9Capabilities();
    const int levels = (d3d9.caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) ? std::max(1, mipCount) : 1;
    D3D9TextureRecord* record = FindOrCreate(texture);
    if (record->texture == nullptr)
    {
        IDirect3DCubeTexture9* created = nullptr;
        const HRESULT hr = dev->CreateCubeTexture(static_cast<UINT>(size), static_cast<UINT>(levels), 0, entry.d3dFormat, D3DPOOL_MANAGED, &created,
                                                  nullptr);
        if (hr != D3D_OK)
            printf_console("d3d: failed to create cubemap id=%i size=%i mips=%i d3dfmt=%i [%s]\n", texture, size, levels,
                           static_cast<int>(entry.d3dFormat), GetD3D9ErrorString(hr));
        record->texture = hr == D3D_OK ? created : nullptr;
    }
    IDirect3DCubeTexture9* cube = nullptr;
    if (record->texture == nullptr || record->texture->QueryInterface(IID_IDirect3DCubeTexture9, reinterpret_cast<void**>(&cube)) != S_OK)
        return;
    const DWORD existing = cube->GetLevelCount();
    for (int face = 0; face < 6; ++face)
    {
        const size_t faceStart = static_cast<size_t>(face) * faceDataSize;
        if (faceStart > dataSize)
            break;
        const uint8_t* source = data + faceStart;
        // Limits the face to its own share and to what is left. With faceDataSize 100 and dataSize
        // 250, face 2 starts at 200 with 50 bytes, and face 3 would start at 300, so the loop
        // ends.
        size_t left = std::min(faceDataSize, dataSize - faceStart);
        int levelSize = size;
        for (int level = 0; level < levels; ++level)
        {
            D3DSURFACE_DESC desc{};
            // A missing or mismatched level ends this face only; the next one starts again from
            // its own offset.
            if (static_cast<DWORD>(level) >= existing || cube->GetLevelDesc(static_cast<UINT>(level), &desc) != D3D_OK ||
                !D3D9LevelMatches(texture, level, desc, levelSize, levelSize, entry.d3dFormat))
                break;
            const size_t bytes = D3D9LevelBytes(levelSize, levelSize, format);
            if (bytes > left)
                break;
            D3DLOCKED_RECT locked{};
            const HRESULT hr = cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level), &locked, nullptr, 0);
            if (hr != D3D_OK)
            {
                printf_console("d3d: failed to lock level %i of face %i of cubemap %i [%s]\n", level, face, texture, GetD3D9ErrorString(hr));
                // This return leaves both loops, so the reference from QueryInterface has to be
                // released here as well.
                cube->Release();
                return;
            }
            UploadD3D9Level(source, left, format, levelSize, levelSize, entry, decompress, usage, static_cast<uint8_t*>(locked.pBits),
                            locked.Pitch);
            cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<UINT>(level));
            source += bytes;
            left -= bytes;
            levelSize = std::max(1, levelSize / 2);
        }
    }
    cube->Release();
}

// The data holds all depth slices of a level before the next level begins. Unlike the 2D and cube
// paths it never asks for decompression.
void D3D9TextureStore::Upload3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth, TextureFormat format,
                                int mipCount)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr || !GetGraphicsCapabilities().has3DTextures || width <= 0 || height <= 0 || depth <= 0)
        return;
    const D3D9Capabilities& d3d9 = GetD3D9Capabilities();
    D3D9UploadFormat entry = GetD3D9UploadFormat(format, false);
    if (format == kTexFormatR16)
        entry = d3d9.hasL16 || !d3d9.hasL8 ? D3D9UploadFormat{D3DFMT_A8R8G8B8, 14} : D3D9UploadFormat{D3DFMT_L8, 0};
    const int levels = (d3d9.caps.TextureCaps & D3DPTEXTURECAPS_MIPVOLUMEMAP) ? std::max(1, mipCount) : 1;
    D3D9TextureRecord* record = FindOrCreate(texture);
    if (record->texture == nullptr)
    {
        IDirect3DVolumeTexture9* created = nullptr;
        const HRESULT hr = dev->CreateVolumeTexture(static_cast<UINT>(width), static_cast<UINT>(height), static_cast<UINT>(depth),
                                                    static_cast<UINT>(levels), 0, entry.d3dFormat, D3DPOOL_MANAGED, &created, nullptr);
        if (hr != D3D_OK)
            printf_console("d3d: failed to create 3D texture id=%i w=%i h=%i d=%i mips=%i d3dfmt=%i [%s]\n", texture, width, height, depth, levels,
                           static_cast<int>(entry.d3dFormat), GetD3D9ErrorString(hr));
        record->texture = hr == D3D_OK ? created : nullptr;
    }
    IDirect3DVolumeTexture9* volume = nullptr;
    if (record->texture == nullptr || record->texture->QueryInterface(IID_IDirect3DVolumeTexture9, reinterpret_cast<void**>(&volume)) != S_OK)
        return;
    const uint8_t* source = data;
    size_t left = dataSize;
    const DWORD existing = volume->GetLevelCount();
    for (int level = 0; level < levels && static_cast<DWORD>(level) < existing; ++level)
    {
        // Zeroed first, so if the query fails the sizes stay 0, cannot equal the positive
        // dimensions below, and the level is refused.
        D3DVOLUME_DESC desc{};
        volume->GetLevelDesc(static_cast<UINT>(level), &desc);
        const size_t slice = D3D9LevelBytes(width, height, format);
        // Compares the whole level, slice size times depth, with the remaining data, so the slice
        // loop needs no check of its own.
        if (static_cast<int>(desc.Width) != width || static_cast<int>(desc.Height) != height || static_cast<int>(desc.Depth) != depth ||
            desc.Format != entry.d3dFormat || slice * static_cast<size_t>(depth) > left)
        {
            ErrorString(Format("d3d: refusing to upload level %i of 3D texture %i", level, texture));
            break;
        }
        D3DLOCKED_BOX locked{};
        const HRESULT hr = volume->LockBox(static_cast<UINT>(level), &locked, nullptr, 0);
        if (hr != D3D_OK)
        {
            printf_console("d3d: failed to lock level %i of 3D texture %i [%s]\n", level, texture, GetD3D9ErrorString(hr));
            break;
        }
        // Each slice is written as a separate 2D image, SlicePitch bytes after the previous one in
        // the locked box.
        for (int z = 0; z < depth; ++z)
        {
            UploadD3D9Level(source, left, format, width, height, entry, false, 0, static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(z) * locked.SlicePitch,
                            locked.RowPitch);
            source += slice;
            left -= slice;
        }
        volume->UnlockBox(static_cast<UINT>(level));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        // Depth halves along with the other sides: 8x8x4 is followed by 4x4x2, 2x2x1 and 1x1x1.
        depth = std::max(1, depth / 2);
    }
    volume->Release();
}

// Translates the settings into Direct3D sampler values and stores them in the record, without
// calling the device. An id with no record is ignored, so settings given before the first upload
// are lost.
void D3D9TextureStore::SetParams(TextureID texture, TextureDimension dim, int filter, int wrap, int anisotropy, float mipBias, bool hasMips,
                                 TextureColorSpace colorSpace)
{
    D3D9TextureRecord* record = Find(texture);
    if (record == nullptr)
        return;
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Volume textures and devices without anisotropic filtering get 1. Otherwise the request is
    // capped at the device maximum and raised to at least 1, so 32 on a device with maximum 16
    // gives 16, and 0 gives 1.
    int aniso = caps.hasAnisoFilter && dim != kTexDim3D ? std::min(caps.maxAnisoLevel, anisotropy) : 1;
    aniso = std::max(1, aniso);
    record->address = wrap == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    // Filter 2 blends between mip levels; without mips it drops to 1, which keeps linear filtering
    // within the level and sets the mip filter to point.
    if (filter == 2 && !hasMips)
        filter = 1;
    record->minFilter = record->magFilter = filter == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    record->mipFilter = filter == 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    if (aniso > 1)
    {
        // Replaces the choice made above, even point filtering. Magnification has its own
        // capability bit and keeps its earlier filter when the bit is missing.
        record->minFilter = D3DTEXF_ANISOTROPIC;
        if (GetD3D9Capabilities().caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC)
            record->magFilter = D3DTEXF_ANISOTROPIC;
    }
    record->anisotropy = static_cast<DWORD>(aniso);
    record->mipBias = mipBias;
    record->sRGB = colorSpace == 1 || colorSpace == 2 ? 1 : 0;
}
