#pragma once
// The Direct3D 11 texture store: device textures behind engine texture ids (2D, cube, volume and 2D
// array), their sampler parameters and the sampler objects made from them, and the per-stage sampler
// bindings.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "GfxDevice/d3d11/D3D11SparseTextures.h"
#include "Platform/Direct3D11/D3D11.h"

#include <array>
#include <map>
#include <vector>

// Sampler parameters of a texture (8 bytes, compared as bytes).
struct D3D11SamplerKey
{
    float mipBias;
    uint8_t filter;      // 0 point, 1 bilinear, 2 trilinear
    uint8_t wrap;        // 0 repeat, 1 clamp
    uint8_t anisotropy;
    uint8_t flags;       // bit 0 has mips, bit 1 comparison, bit 2 usage mode 1
};
static_assert(sizeof(D3D11SamplerKey) == 8, "sampler keys are 8 bytes");

struct D3D11TextureRecord
{
    ID3D11Resource* resource;
    ID3D11ShaderResourceView* view;
    ID3D11UnorderedAccessView* unorderedView;
    D3D11SamplerKey sampler;
    DXGI_FORMAT format;
    uint8_t owned;  // the record releases its objects (not for native or surface textures)
};

// A compute buffer: its buffer with the shader-resource and unordered views (views from feature level
// 11.0 on) and the buffer type flags as the caller gave them (bit 0 raw, 1 append, 2 counter, 8
// indirect arguments).
struct D3D11ComputeBufferRecord
{
    ID3D11Buffer* buffer;
    ID3D11ShaderResourceView* view;
    ID3D11UnorderedAccessView* unorderedView;
    uint32_t flags;
};

// The upload record of an engine texture format: the engine format it stands for (22 for an unknown
// one) and its linear and sRGB DXGI formats.
struct D3D11UploadFormat
{
    TextureFormat format;
    DXGI_FORMAT linear;
    DXGI_FORMAT sRGB;
};
D3D11UploadFormat GetUploadFormat(TextureFormat format);
// Pixels of a format the device cannot take as stored, as 32-bit RGBA rows of the given pitch (16-bit
// grey as grey with alpha 255).
void ConvertPixelsToRGBA32(const uint8_t* source, uint8_t* destination, int width, int height, int pitch, TextureFormat format);
// Whether the device can make 2D textures of the format's linear DXGI format.
bool IsD3D11TextureFormatSupported(TextureFormat format);

class D3D11ResourceStore
{
public:
    D3D11ResourceStore();
    ~D3D11ResourceStore();

    D3D11TextureRecord* FindTexture(TextureID texture) const;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage, TextureColorSpace colorSpace);
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mip, int x, int y, int width, int height,
                                TextureFormat format);
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceStride, int size, TextureFormat format,
                           int mipCount, TextureColorSpace colorSpace);
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth, TextureFormat format,
                         int mipCount);
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t dataSize, size_t sliceStride, int width, int height,
                              int slices, TextureFormat format, int mipCount, TextureColorSpace colorSpace);
    D3D11TextureRecord* SetTextureParams(TextureID texture, int filter, int wrap, int anisotropy, float mipBias, bool hasMips,
                                         TextureUsageMode usage);
    void DeleteTexture(TextureID texture);
    void ForgetTexture(TextureID texture);
    // A record over an outside view (and its resource), stored under the id; never released here.
    D3D11TextureRecord* RegisterNativeTexture(TextureID texture, ID3D11ShaderResourceView* view);
    void RegisterTextureRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* view,
                               ID3D11UnorderedAccessView* unorderedView, DXGI_FORMAT format, bool comparison);

    ID3D11SamplerState* GetSamplerState(const D3D11SamplerKey& key);
    // 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat; others the all-zero key.
    ID3D11SamplerState* GetBuiltinSamplerState(int index);
    // Binds the texture's view and sampler at a stage (1 vertex to 5 domain); false binds a null view.
    bool BindTextureToStage(int stage, int textureSlot, int samplerSlot, TextureID texture, ID3D11Resource* renderTarget0);
    void UnbindStageTexture(int stage, int textureSlot);
    void ForgetSamplerBindings();
    size_t GetSamplerCount() const { return m_Samplers.size(); }

    // Compute buffers by id: an id already present keeps its record (false); destroying releases the
    // objects and forgets the id.
    D3D11ComputeBufferRecord* FindComputeBuffer(ComputeBufferID id);
    bool InsertComputeBuffer(ComputeBufferID id, const D3D11ComputeBufferRecord& record);
    void DestroyComputeBuffer(ComputeBufferID id);
    size_t GetComputeBufferCount() const { return m_ComputeBuffers.size(); }
    size_t GetTextureCount() const { return m_Textures.size(); }

    // Sparse textures: a tiled texture with its view under the id and its tile pool; the tile size in
    // texels comes back. Uploads of a null pixel pointer empty the tile.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace);
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* pixels, int byteCount, int rowPitch);
    SparseTilePoolTable& GetSparseTilePools() { return m_SparsePools; }

private:
    D3D11TextureRecord* AllocateRecord();
    void FreeRecord(D3D11TextureRecord* record);
    void StoreRecord(TextureID texture, D3D11TextureRecord* record);
    // Writes one mip into a subresource through a staging texture (with conversion when needed).
    void UploadMipViaStaging(const uint8_t* pixels, TextureFormat sourceFormat, int width, int height, bool decompress,
                             ID3D11Resource* destination, DXGI_FORMAT format, TextureUsageMode usage, TextureColorSpace colorSpace,
                             bool bgra, UINT subresource);

    std::map<std::array<uint8_t, 8>, ID3D11SamplerState*> m_Samplers;
    ID3D11SamplerState* m_BoundSamplers[6][32];
    std::map<TextureID, D3D11TextureRecord*> m_Textures;
    std::map<ComputeBufferID, D3D11ComputeBufferRecord> m_ComputeBuffers;
    SparseTilePoolTable m_SparsePools;
    std::vector<D3D11TextureRecord*> m_FreeRecords;
    std::vector<D3D11TextureRecord*> m_RecordBlocks;
};
