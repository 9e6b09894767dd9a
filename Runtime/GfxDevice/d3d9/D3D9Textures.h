#pragma once
// The Direct3D 9 textures: records behind engine texture ids (kept in a pool of 255-record blocks),
// the upload formats, 2D, cube and volume uploads level by level (converted or decompressed where
// the device cannot take the engine format) and the per-texture sampler settings.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Platform/Direct3D9/D3D9.h"

#include <cstddef>

struct D3D9TextureRecord
{
    IDirect3DBaseTexture9* texture;
    DWORD address;
    DWORD minFilter;
    DWORD magFilter;
    DWORD mipFilter;
    DWORD anisotropy;
    float mipBias;
    DWORD sRGB;
    uint8_t padding[4];
};
static_assert(sizeof(D3D9TextureRecord) == 40, "texture records are 40 bytes");

// Blocks of 255 records: the records, the next block, the first free record's index and the count
// of free ones; a free record's first byte holds the index of the next free one.
class D3D9TextureRecordPool
{
public:
    D3D9TextureRecordPool() = default;
    ~D3D9TextureRecordPool();
    D3D9TextureRecordPool(const D3D9TextureRecordPool&) = delete;
    D3D9TextureRecordPool& operator=(const D3D9TextureRecordPool&) = delete;

    D3D9TextureRecord* Allocate();
    void Free(D3D9TextureRecord* record);
    int BlockCount() const;

private:
    struct Block;
    Block* FindBlock(const D3D9TextureRecord* record) const;
    Block* m_First = nullptr;
    Block* m_LastUsed = nullptr;
    Block* m_LastFreed = nullptr;
};
// The process's pool (made and freed with the start-up table's initialise and clean-up).
D3D9TextureRecordPool& GetD3D9TextureRecordPool();
// Frees the pool and its blocks (the device's destruction, once no record is left).
void FreeD3D9TextureRecordPool();

// The upload entry of an engine format: the Direct3D format and the engine format pixels are
// written in (-1 when not written by conversion).
struct D3D9UploadFormat
{
    D3DFORMAT d3dFormat;
    TextureFormat writtenAs;
};
D3D9UploadFormat GetD3D9UploadFormat(TextureFormat format, bool forceARGB);

class D3D9TextureStore
{
public:
    ~D3D9TextureStore();
    // Releases every texture and returns its record to the pool.
    void Clear();
    D3D9TextureRecord* Find(TextureID texture) const;
    D3D9TextureRecord* FindOrCreate(TextureID texture);
    void Delete(TextureID texture, bool releaseTexture);

    void Upload2D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, TextureFormat format, int mipCount,
                  TextureUsageMode usage);
    void UploadSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mip, int x, int y, int width, int height,
                         TextureFormat format);
    void UploadCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size, TextureFormat format,
                    int mipCount, TextureUsageMode usage);
    void Upload3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth, TextureFormat format,
                  int mipCount);
    void SetParams(TextureID texture, TextureDimension dim, int filter, int wrap, int anisotropy, float mipBias, bool hasMips,
                   TextureColorSpace colorSpace);
    size_t Count() const;
};

// Writes one level of source pixels into a locked rectangle (shared by the 2D and cube uploads);
// false when the source holds fewer bytes than the level needs.
bool UploadD3D9Level(const uint8_t* source, size_t sourceSize, TextureFormat sourceFormat, int width, int height,
                     const D3D9UploadFormat& entry, bool decompress, TextureUsageMode usage, uint8_t* destination, int pitch);
