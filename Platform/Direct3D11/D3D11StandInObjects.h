#pragma once
// The in-memory Direct3D 11's own types, shared by the files that make it up: the device's
// children (resources, views, state objects, queries, input layouts, shaders) and the helpers for
// shader code and formats.

#include "Platform/Direct3D11/D3D11StandIn.h"

#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/StandInObject.h"
#include "Platform/Direct3D11/D3D11StandInVertexProgram.h"
#include "Platform/Direct3D11/DXBCContainer.h"
#include "Platform/Windows/WinKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <mutex>
#include <thread>

namespace d3d11standin
{
using namespace dxgistandin;

extern std::mutex gLogMutex;
extern D3D11StandInLog gLog;
extern std::atomic<int> gLiveObjects;
const size_t kMaxRecordedDraws = 200000;

void CountCall(const char* name);
void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Counts the stand-in's objects so that tests can see every reference was given back.
struct LiveObject
{
    LiveObject() { ++gLiveObjects; }
    LiveObject(const LiveObject&) = delete;
    ~LiveObject() { --gLiveObjects; }
};

class StandInDevice;

// State the device shares with its children, which may outlive it.
struct DeviceShared
{
    std::mutex mutex;
    std::map<std::vector<uint8_t>, void*> states;  // the object as its interface  // state object by kind and description bytes
    StandInDevice* device = nullptr;
    uint32_t featureLevel = D3D_FEATURE_LEVEL_11_0;
    DXGIAdapterProfile profile;
};

template <class Interface>
class Child : public WithPrivateData<Interface>, public LiveObject
{
public:
    explicit Child(std::shared_ptr<DeviceShared> shared) : m_Shared(std::move(shared)) {}
    void GetDevice(ID3D11Device** device) override;
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ID3D11DeviceChild) || Answers(iid))
            return this->Give(object);
        return E_NOINTERFACE;
    }
    std::string Name() const { return this->DebugName(); }

protected:
    virtual bool Answers(const IID&) const { return false; }
    std::shared_ptr<DeviceShared> m_Shared;
};

// ---------------------------------------------------------------------------------------------
// Resources

struct SubresourceLayout
{
    size_t offset = 0;
    UINT rowPitch = 0;
    UINT depthPitch = 0;
    UINT width = 0, height = 0, depth = 0;
    size_t size = 0;
};

class ResourceMemory
{
public:
    virtual ~ResourceMemory()
    {
        if (tilePool)
            tilePool->Release();
    }

    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT width = 0, height = 1, depth = 1, mips = 1, arraySize = 1, samples = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bind = 0, cpu = 0, misc = 0;
    UINT stride = 0;  // a structured buffer's element size
    bool swapChainBuffer = false;  // made for a swap chain (the draws into it are rasterised)
    std::vector<uint8_t> bytes;
    std::vector<SubresourceLayout> subresources;
    std::vector<uint8_t> mapped;

    // A tiled texture keeps no bytes for its standard mips: their tiles live in the tile pool they are
    // mapped to (tileMap: pool tile per tile of the resource, -1 unmapped). Its packed mips are kept
    // here, and a write reaches them only while their first tile is mapped.
    bool tiled = false;
    UINT tileWidth = 0, tileHeight = 0;
    UINT standardMips = 0;
    UINT packedTiles = 0;  // per slice
    std::vector<UINT> firstTile;  // per subresource (standard mips), then per slice the first packed tile
    std::vector<int64_t> tileMap;
    ID3D11Buffer* tilePool = nullptr;  // the pool the tiles are mapped into, referenced

    // The resource's tile index of a coordinate, -1 when outside the resource.
    int64_t TileIndex(UINT x, UINT y, UINT z, UINT subresource) const
    {
        if (!tiled || subresource >= Count() || z != 0)
            return -1;
        const UINT slice = subresource / mips, mip = subresource % mips;
        if (mip >= standardMips)
            return y == 0 && x < packedTiles ? static_cast<int64_t>(firstTile[Count() + slice]) + x : -1;
        const UINT across = (std::max(1u, width >> mip) + tileWidth - 1) / tileWidth;
        const UINT down = (std::max(1u, height >> mip) + tileHeight - 1) / tileHeight;
        if (x >= across || y >= down)
            return -1;
        return static_cast<int64_t>(firstTile[subresource]) + static_cast<int64_t>(y) * across + x;
    }
    bool IsPackedSubresource(UINT subresource) const { return tiled && subresource % mips >= standardMips; }
    bool HasBytes(UINT subresource) const
    {
        return !tiled || (IsPackedSubresource(subresource) && tileMap[firstTile[Count() + subresource / mips]] >= 0);
    }

    // Lays the subresources out one after the other (slice-major, mips from the largest).
    void Layout()
    {
        subresources.clear();
        size_t offset = 0;
        if (dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            SubresourceLayout s;
            s.rowPitch = s.depthPitch = width;
            s.width = width;
            s.height = s.depth = 1;
            s.size = width;
            subresources.push_back(s);
            offset = width;
        }
        else
        {
            for (UINT slice = 0; slice < arraySize; ++slice)
                for (UINT mip = 0; mip < mips; ++mip)
                {
                    SubresourceLayout s;
                    s.width = std::max(1u, width >> mip);
                    s.height = std::max(1u, height >> mip);
                    s.depth = std::max(1u, depth >> mip);
                    s.rowPitch = DXGIFormatRowPitch(format, s.width) * samples;
                    s.depthPitch = s.rowPitch * DXGIFormatRowCount(format, s.height);
                    s.size = tiled && mip < standardMips ? 0 : static_cast<size_t>(s.depthPitch) * s.depth;
                    s.offset = offset;
                    offset += s.size;
                    subresources.push_back(s);
                }
        }
        bytes.assign(offset, 0);
        mapped.assign(subresources.size(), 0);
        if (tiled)
            LayoutTiles();
    }
    // Numbers the tiles: per slice the standard mips' tiles row by row, then the slice's packed tiles.
    void LayoutTiles()
    {
        firstTile.assign(Count() + arraySize, 0);
        UINT next = 0;
        for (UINT slice = 0; slice < arraySize; ++slice)
        {
            size_t packedBytes = 0;
            for (UINT mip = 0; mip < mips; ++mip)
            {
                const UINT sub = slice * mips + mip;
                const UINT w = std::max(1u, width >> mip), h = std::max(1u, height >> mip);
                if (mip < standardMips)
                {
                    firstTile[sub] = next;
                    next += ((w + tileWidth - 1) / tileWidth) * ((h + tileHeight - 1) / tileHeight);
                }
                else
                    packedBytes += static_cast<size_t>(DXGIFormatRowPitch(format, w)) * DXGIFormatRowCount(format, h);
            }
            packedTiles = static_cast<UINT>((packedBytes + 65535) / 65536);
            firstTile[Count() + slice] = next;
            next += packedTiles;
        }
        tileMap.assign(next, -1);
    }
    uint8_t* Data(UINT subresource) { return bytes.data() + subresources[subresource].offset; }
    UINT Count() const { return static_cast<UINT>(subresources.size()); }

    // Copies the initial data in, each subresource from its own pointer and pitches.
    bool Fill(const D3D11_SUBRESOURCE_DATA* data)
    {
        for (UINT i = 0; i < Count(); ++i)
        {
            if (data[i].pSysMem == nullptr)
                return false;
            const SubresourceLayout& s = subresources[i];
            const UINT rowBytes = s.rowPitch;
            const UINT rows = dimension == D3D11_RESOURCE_DIMENSION_BUFFER ? 1 : DXGIFormatRowCount(format, s.height);
            const uint8_t* source = static_cast<const uint8_t*>(data[i].pSysMem);
            if (dimension != D3D11_RESOURCE_DIMENSION_BUFFER && data[i].SysMemPitch < rowBytes && rows > 1)
                return false;
            for (UINT z = 0; z < s.depth; ++z)
                for (UINT row = 0; row < rows; ++row)
                    std::memcpy(Data(i) + static_cast<size_t>(z) * s.depthPitch + static_cast<size_t>(row) * s.rowPitch,
                                source + static_cast<size_t>(z) * data[i].SysMemSlicePitch + static_cast<size_t>(row) * data[i].SysMemPitch,
                                rowBytes);
        }
        return true;
    }
};

template <class Interface>
class Resource : public Child<Interface>, public ResourceMemory
{
public:
    using Child<Interface>::Child;
    void GetType(D3D11_RESOURCE_DIMENSION* out) override
    {
        if (out)
            *out = dimension;
    }

protected:
    bool Answers(const IID& iid) const override { return IsEqualIID(iid, IID_ID3D11Resource); }
};

class StandInBuffer final : public Resource<ID3D11Buffer>
{
public:
    using Resource::Resource;
    D3D11_BUFFER_DESC desc{};
    void GetDesc(D3D11_BUFFER_DESC* out) override
    {
        if (out)
            *out = desc;
    }

protected:
    bool Answers(const IID& iid) const override { return Resource::Answers(iid) || IsEqualIID(iid, IID_ID3D11Buffer); }
};

// Where textures go when they are destroyed: the folder QORVA_D3D11_TEXTURE_DUMP names, where a named
// 2D texture that is not a target leaves its bytes (every subresource in order) as "<name>.bin", so
// that a test of a whole player run can read what its uploads wrote. Nothing without the variable.
void DumpTextureBytes(const std::string& name, const ResourceMemory& memory);

class StandInTexture2D final : public Resource<ID3D11Texture2D>
{
public:
    using Resource::Resource;
    ~StandInTexture2D() override { DumpTextureBytes(Name(), *this); }
    D3D11_TEXTURE2D_DESC desc{};
    void GetDesc(D3D11_TEXTURE2D_DESC* out) override
    {
        if (out)
            *out = desc;
    }

protected:
    bool Answers(const IID& iid) const override { return Resource::Answers(iid) || IsEqualIID(iid, IID_ID3D11Texture2D); }
};

class StandInTexture3D final : public Resource<ID3D11Texture3D>
{
public:
    using Resource::Resource;
    D3D11_TEXTURE3D_DESC desc{};
    void GetDesc(D3D11_TEXTURE3D_DESC* out) override
    {
        if (out)
            *out = desc;
    }

protected:
    bool Answers(const IID& iid) const override { return Resource::Answers(iid) || IsEqualIID(iid, IID_ID3D11Texture3D); }
};

ResourceMemory* MemoryOf(ID3D11Resource* resource);

// ---------------------------------------------------------------------------------------------
// Views

template <class Interface, class Desc>
class View final : public Child<Interface>
{
public:
    View(std::shared_ptr<DeviceShared> shared, ID3D11Resource* resource, const Desc& desc, const IID& iid)
        : Child<Interface>(std::move(shared)), m_Resource(resource), m_Desc(desc), m_Iid(iid)
    {
        m_Resource->AddRef();
    }
    ~View() override { m_Resource->Release(); }
    void GetResource(ID3D11Resource** resource) override
    {
        if (resource)
        {
            *resource = m_Resource;
            m_Resource->AddRef();
        }
    }
    void GetDesc(Desc* out) override
    {
        if (out)
            *out = m_Desc;
    }
    ID3D11Resource* Target() const { return m_Resource; }
    const Desc& Description() const { return m_Desc; }
    // The hidden counter of an append or counter buffer view.
    UINT counter = 0;

protected:
    bool Answers(const IID& iid) const override { return IsEqualIID(iid, IID_ID3D11View) || IsEqualIID(iid, m_Iid); }

private:
    ID3D11Resource* m_Resource;
    Desc m_Desc;
    IID m_Iid;
};

typedef View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC> StandInSRV;
typedef View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC> StandInRTV;
typedef View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC> StandInDSV;
typedef View<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC> StandInUAV;

// ---------------------------------------------------------------------------------------------
// State objects: identical descriptions give the same object (with a new reference).

template <class Interface, class Desc>
class State : public Child<Interface>
{
public:
    State(std::shared_ptr<DeviceShared> shared, const Desc& desc, std::vector<uint8_t> key)
        : Child<Interface>(std::move(shared)), m_Desc(desc), m_Key(std::move(key))
    {
    }
    ~State() override
    {
        std::lock_guard<std::mutex> lock(this->m_Shared->mutex);
        this->m_Shared->states.erase(m_Key);
    }
    // The release that would delete the object takes it out of the shared table first, under its lock,
    // so that a creation finding it never revives a dying object.
    ULONG Release() override
    {
        std::unique_lock<std::mutex> lock(this->m_Shared->mutex);
        const ULONG left = --m_Count;
        if (left != 0)
            return left;
        this->m_Shared->states.erase(m_Key);
        m_Key.clear();
        lock.unlock();
        delete this;
        return 0;
    }
    ULONG AddRef() override
    {
        std::lock_guard<std::mutex> lock(this->m_Shared->mutex);
        return ++m_Count;
    }
    // Under the shared lock.
    void AddRefLocked() { ++m_Count; }
    const Desc& Description() const { return m_Desc; }

protected:
    Desc m_Desc;
    std::vector<uint8_t> m_Key;
    ULONG m_Count = 1;
};

class StandInBlendState final : public State<ID3D11BlendState1, D3D11_BLEND_DESC1>
{
public:
    using State::State;
    void GetDesc(D3D11_BLEND_DESC* out) override
    {
        if (out == nullptr)
            return;
        out->AlphaToCoverageEnable = m_Desc.AlphaToCoverageEnable;
        out->IndependentBlendEnable = m_Desc.IndependentBlendEnable;
        for (int i = 0; i < 8; ++i)
        {
            const D3D11_RENDER_TARGET_BLEND_DESC1& s = m_Desc.RenderTarget[i];
            out->RenderTarget[i] = {s.BlendEnable, s.SrcBlend, s.DestBlend, s.BlendOp, s.SrcBlendAlpha, s.DestBlendAlpha,
                                    s.BlendOpAlpha, s.RenderTargetWriteMask};
        }
    }
    void GetDesc1(D3D11_BLEND_DESC1* out) override
    {
        if (out)
            *out = m_Desc;
    }
};

template <class Interface, class Desc>
class PlainState final : public State<Interface, Desc>
{
public:
    using State<Interface, Desc>::State;
    void GetDesc(Desc* out) override
    {
        if (out)
            *out = this->m_Desc;
    }
};
typedef PlainState<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC> StandInDepthStencilState;
typedef PlainState<ID3D11RasterizerState, D3D11_RASTERIZER_DESC> StandInRasterizerState;
typedef PlainState<ID3D11SamplerState, D3D11_SAMPLER_DESC> StandInSamplerState;

class StandInQuery final : public Child<ID3D11Query>
{
public:
    StandInQuery(std::shared_ptr<DeviceShared> shared, const D3D11_QUERY_DESC& desc) : Child(std::move(shared)), m_Desc(desc) {}
    void GetDesc(D3D11_QUERY_DESC* out) override
    {
        if (out)
            *out = m_Desc;
    }
    D3D11_QUERY_DESC m_Desc;
    bool ended = false;
    int pollsLeft = 0;
    uint64_t stamp = 0;
};

// An input layout element with its semantic kept and its offset resolved.
struct StandInInputElement
{
    std::string semantic;
    UINT semanticIndex = 0;
    uint32_t format = 0;
    UINT slot = 0;
    UINT offset = 0;
    bool perInstance = false;
};

class StandInOpaque final : public Child<ID3D11InputLayout>
{
public:
    StandInOpaque(std::shared_ptr<DeviceShared> shared, const void* bytes, size_t size) : Child(std::move(shared))
    {
        if (bytes && size)
            m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    }
    std::vector<uint8_t> m_Bytes;
    std::vector<StandInInputElement> m_Elements;
};

// What every shader keeps: its code and the program type its container holds (0 pixel, 1 vertex,
// 2 geometry, 3 hull, 4 domain, 5 compute), which binding it to a stage is checked against.
struct StandInShaderCode
{
    virtual ~StandInShaderCode() = default;
    std::vector<uint8_t> bytes;
    uint32_t programType = 0;
    std::vector<D3D11_SO_DECLARATION_ENTRY> streamOutput;
    std::vector<std::string> streamOutputNames;
    std::vector<UINT> streamOutputStrides;
    // The vertex program runner, loaded at the first stream-output draw that needs it.
    std::unique_ptr<DXBCVertexProgram> runner;
    std::string runnerRefusal;
    // The runner with constant buffers, for the position of a draw's first vertex (loaded once;
    // null when the program holds what it does not run).
    std::unique_ptr<DXBCVertexProgram> positionRunner;
    bool positionRunnerTried = false;
};

// A shader: its code behind the stage's interface.
template <class Interface>
class StandInShader final : public Child<Interface>, public StandInShaderCode
{
public:
    StandInShader(std::shared_ptr<DeviceShared> shared, const void* code, size_t size, uint32_t type) : Child<Interface>(std::move(shared))
    {
        bytes.assign(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size);
        programType = type;
    }
};

// Shader code checks, pixel encoding and formats (D3D11StandInFormats.cpp).
uint32_t ProgramTypeOfStage(UINT stage);
const char* ProgramTypeName(uint32_t type);
HRESULT CheckShaderCode(const char* call, uint32_t featureLevel, const void* code, size_t size, uint32_t type, bool orVertex = false);
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
uint8_t UnormByte(float value);
float LinearToSRGB(float value);
bool EncodeColor(uint32_t format, const float color[4], uint8_t* out, size_t* size);
bool AverageSamples(uint32_t format, const uint8_t* samples, UINT count, uint8_t* out);
bool StandardTileShape(uint32_t format, UINT* width, UINT* height);
UINT StandardMipCount(UINT width, UINT height, UINT mips, UINT tileWidth, UINT tileHeight, int tier);
UINT FullMipCount(UINT width, UINT height, UINT depth);
UINT MaxTextureSizeForLevel(uint32_t level);
bool FormatKnown(uint32_t format);
bool FormatSupported(const DeviceShared& shared, uint32_t format);
bool IsTypeless(uint32_t format);
uint32_t DepthFamily(uint32_t format);
bool FormatsCompatible(uint32_t a, uint32_t b);

}  // namespace d3d11standin
