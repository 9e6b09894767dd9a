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

using namespace dxgistandin;

namespace
{
std::mutex gLogMutex;
D3D11StandInLog gLog;
std::atomic<int> gLiveObjects{0};
const size_t kMaxRecordedDraws = 200000;

void CountCall(const char* name)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    ++gLog.calls[name];
}

void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLog.errors.push_back(text);
    }
    DXGIStandInTrace("error: %s", text);
}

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
void DumpTextureBytes(const std::string& name, const ResourceMemory& memory)
{
    const char* folder = std::getenv("QORVA_D3D11_TEXTURE_DUMP");
    if (folder == nullptr || *folder == 0 || name.empty() || memory.tiled || memory.bytes.size() > (4u << 20) ||
        (memory.bind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)) || name.find_first_of("/\\") != std::string::npos)
        return;
    const std::string path = std::string(folder) + "/" + name + ".bin";
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), file);
        std::fclose(file);
    }
}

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

ResourceMemory* MemoryOf(ID3D11Resource* resource)
{
    return resource ? dynamic_cast<ResourceMemory*>(resource) : nullptr;
}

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

// The program type a stage runs (stages: 0 vertex, 1 pixel, 2 geometry, 3 hull, 4 domain, 5 compute).
uint32_t ProgramTypeOfStage(UINT stage)
{
    static const uint32_t kTypes[6] = {1, 0, 2, 3, 4, 5};
    return kTypes[stage];
}

const char* ProgramTypeName(uint32_t type)
{
    static const char* const kNames[6] = {"pixel", "vertex", "geometry", "hull", "domain", "compute"};
    return type < 6 ? kNames[type] : "unknown";
}

// The runtime's checks of the compiled code handed to a shader creation: a whole container with a
// valid checksum, a program of the stage's type and a shader model the feature level runs.
HRESULT CheckShaderCode(const char* call, uint32_t featureLevel, const void* code, size_t size, uint32_t type, bool orVertex = false)
{
    if (code == nullptr || size == 0)
    {
        Refuse("%s: no code", call);
        return E_INVALIDARG;
    }
    switch (DXBCCheckContainer(code, size))
    {
    case kDXBCValid: break;
    case kDXBCBadMagic: Refuse("%s: the code is not a compiled shader container", call); return E_INVALIDARG;
    case kDXBCBadSize: Refuse("%s: the container's size is not the %zu bytes given", call, size); return E_INVALIDARG;
    case kDXBCBadChunks: Refuse("%s: a chunk lies outside the container", call); return E_INVALIDARG;
    case kDXBCBadChecksum: Refuse("%s: the container's checksum is wrong", call); return E_INVALIDARG;
    }
    DXBCProgramVersion version;
    if (!DXBCReadProgramVersion(code, size, version))
    {
        Refuse("%s: the container holds no program", call);
        return E_INVALIDARG;
    }
    if (version.type != type && !(orVertex && version.type == 1))
    {
        Refuse("%s: the container holds a %s program", call, ProgramTypeName(version.type));
        return E_INVALIDARG;
    }
    const uint32_t needed = version.major >= 5 ? D3D_FEATURE_LEVEL_11_0 : (version.minor >= 1 ? D3D_FEATURE_LEVEL_10_1 : D3D_FEATURE_LEVEL_10_0);
    if (featureLevel < needed)
    {
        Refuse("%s: shader model %u.%u needs feature level %u.%u", call, version.major, version.minor, needed >> 12, (needed >> 8) & 0xF);
        return E_INVALIDARG;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Pixel encoding for clears, resolves and presentation

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    if (exponent <= 0)
    {
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        mantissa |= 0x800000;
        const uint32_t shifted = mantissa >> (1 - exponent + 13);
        return static_cast<uint16_t>(sign | shifted);
    }
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits |= sign;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint8_t UnormByte(float value)
{
    value = std::min(1.0f, std::max(0.0f, value));
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

float LinearToSRGB(float value)
{
    value = std::min(1.0f, std::max(0.0f, value));
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

// One pixel of the format from a colour; false for formats clears do not cover.
bool EncodeColor(uint32_t format, const float color[4], uint8_t* out, size_t* size)
{
    switch (format)
    {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        {
            const bool srgb = DXGIFormatIsSRGB(format);
            uint8_t rgba[4];
            for (int i = 0; i < 4; ++i)
                rgba[i] = UnormByte(srgb && i < 3 ? LinearToSRGB(color[i]) : color[i]);
            const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
            out[0] = bgra ? rgba[2] : rgba[0];
            out[1] = rgba[1];
            out[2] = bgra ? rgba[0] : rgba[2];
            out[3] = rgba[3];
            *size = 4;
            return true;
        }
        case DXGI_FORMAT_R8_UNORM:
            out[0] = UnormByte(color[0]);
            *size = 1;
            return true;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R16G16_FLOAT:
        case DXGI_FORMAT_R16_FLOAT:
        {
            const int channels = format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 4 : format == DXGI_FORMAT_R16G16_FLOAT ? 2 : 1;
            for (int i = 0; i < channels; ++i)
            {
                const uint16_t h = FloatToHalf(color[i]);
                std::memcpy(out + i * 2, &h, 2);
            }
            *size = static_cast<size_t>(channels) * 2;
            return true;
        }
        case DXGI_FORMAT_R16G16B16A16_UNORM:
            for (int i = 0; i < 4; ++i)
            {
                const uint16_t v = static_cast<uint16_t>(std::lround(std::min(1.0f, std::max(0.0f, color[i])) * 65535.0f));
                std::memcpy(out + i * 2, &v, 2);
            }
            *size = 8;
            return true;
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
        case DXGI_FORMAT_R32G32_FLOAT:
        case DXGI_FORMAT_R32_FLOAT:
        {
            const int channels = format == DXGI_FORMAT_R32G32B32A32_FLOAT ? 4 : format == DXGI_FORMAT_R32G32_FLOAT ? 2 : 1;
            std::memcpy(out, color, static_cast<size_t>(channels) * 4);
            *size = static_cast<size_t>(channels) * 4;
            return true;
        }
        case DXGI_FORMAT_R32G32B32A32_SINT:
        case DXGI_FORMAT_R32G32_SINT:
        case DXGI_FORMAT_R32_SINT:
        {
            const int channels = format == DXGI_FORMAT_R32G32B32A32_SINT ? 4 : format == DXGI_FORMAT_R32G32_SINT ? 2 : 1;
            for (int i = 0; i < channels; ++i)
            {
                const int32_t v = static_cast<int32_t>(color[i]);
                std::memcpy(out + i * 4, &v, 4);
            }
            *size = static_cast<size_t>(channels) * 4;
            return true;
        }
        case DXGI_FORMAT_R10G10B10A2_UNORM:
        {
            uint32_t v = 0;
            for (int i = 0; i < 3; ++i)
                v |= static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, color[i])) * 1023.0f)) << (10 * i);
            v |= static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, color[3])) * 3.0f)) << 30;
            std::memcpy(out, &v, 4);
            *size = 4;
            return true;
        }
        default:
            return false;
    }
}

// Averages the samples of one pixel into the first sample's place, channel by channel.
bool AverageSamples(uint32_t format, const uint8_t* samples, UINT count, uint8_t* out)
{
    const int bits = DXGIFormatBitsPerElement(format);
    const size_t pixel = static_cast<size_t>(bits / 8);
    switch (DXGIFormatTypelessFamily(format))
    {
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_R8_TYPELESS:
        case DXGI_FORMAT_R8G8_TYPELESS:
            for (size_t c = 0; c < pixel; ++c)
            {
                unsigned sum = 0;
                for (UINT s = 0; s < count; ++s)
                    sum += samples[s * pixel + c];
                out[c] = static_cast<uint8_t>((sum + count / 2) / count);
            }
            return true;
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        case DXGI_FORMAT_R32G32_TYPELESS:
        case DXGI_FORMAT_R32_TYPELESS:
            for (size_t c = 0; c < pixel / 4; ++c)
            {
                float sum = 0;
                for (UINT s = 0; s < count; ++s)
                {
                    float v;
                    std::memcpy(&v, samples + s * pixel + c * 4, 4);
                    sum += v;
                }
                sum /= static_cast<float>(count);
                std::memcpy(out + c * 4, &sum, 4);
            }
            return true;
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R16G16_TYPELESS:
        case DXGI_FORMAT_R16_TYPELESS:
            for (size_t c = 0; c < pixel / 2; ++c)
            {
                float sum = 0;
                for (UINT s = 0; s < count; ++s)
                {
                    uint16_t h;
                    std::memcpy(&h, samples + s * pixel + c * 2, 2);
                    sum += HalfToFloat(h);
                }
                const uint16_t h = FloatToHalf(sum / static_cast<float>(count));
                std::memcpy(out + c * 2, &h, 2);
            }
            return true;
        default:
            return false;
    }
}

// The texels of one 64 KiB tile of a 2D texture by the format's element size; false for formats that
// cannot be tiled (96-bit, 1-bit and video formats).
bool StandardTileShape(uint32_t format, UINT* width, UINT* height)
{
    const int bits = DXGIFormatBitsPerElement(format);
    if (DXGIFormatIsBlockCompressed(format))
    {
        *width = bits == 4 ? 512 : 256;
        *height = 256;
        return true;
    }
    switch (bits)
    {
        case 8: *width = 256; *height = 256; return true;
        case 16: *width = 256; *height = 128; return true;
        case 32: *width = 128; *height = 128; return true;
        case 64: *width = 128; *height = 64; return true;
        case 128: *width = 64; *height = 64; return true;
        default: return false;
    }
}

// The number of mips of a tiled texture that have tiles of their own: at tier 1 the mips up to the
// first whose size is not a whole number of tiles, from tier 2 the mips at least one tile in size.
UINT StandardMipCount(UINT width, UINT height, UINT mips, UINT tileWidth, UINT tileHeight, int tier)
{
    for (UINT mip = 0; mip < mips; ++mip)
    {
        const UINT w = std::max(1u, width >> mip), h = std::max(1u, height >> mip);
        if (tier <= 1 ? (w % tileWidth != 0 || h % tileHeight != 0) : (w < tileWidth || h < tileHeight))
            return mip;
    }
    return mips;
}

UINT FullMipCount(UINT width, UINT height, UINT depth)
{
    UINT size = std::max(width, std::max(height, depth));
    UINT count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

UINT MaxTextureSizeForLevel(uint32_t level)
{
    if (level >= D3D_FEATURE_LEVEL_11_0)
        return 16384;
    if (level >= D3D_FEATURE_LEVEL_10_0)
        return 8192;
    if (level >= D3D_FEATURE_LEVEL_9_3)
        return 4096;
    return 2048;
}

// Formats an adapter at a feature level cannot use for textures at all.
bool FormatKnown(uint32_t format)
{
    return format != 0 && format < 100 && DXGIFormatBitsPerElement(format) != 0;
}

bool FormatSupported(const DeviceShared& shared, uint32_t format)
{
    if (!FormatKnown(format))
        return false;
    const auto& refused = shared.profile.unsupportedFormats;
    if (std::find(refused.begin(), refused.end(), format) != refused.end())
        return false;
    const uint32_t level = shared.featureLevel;
    if (level < D3D_FEATURE_LEVEL_10_0)
    {
        // Below 10.0: no one- and two-channel float formats, no A8, no 10-10-10-2 or 11-11-10, no BC4 to BC7.
        static const uint32_t kNot9x[] = {16, 34, 41, 54, 65, 24, 26, 80, 81, 83, 84, 95, 96, 98, 99};
        if (std::find(std::begin(kNot9x), std::end(kNot9x), format) != std::end(kNot9x))
            return false;
        if (level < D3D_FEATURE_LEVEL_9_2 && (format == DXGI_FORMAT_R16_UNORM || format == DXGI_FORMAT_R32G32B32A32_FLOAT ||
                                              format == DXGI_FORMAT_R16G16B16A16_FLOAT))
            return false;
    }
    return true;
}

bool IsTypeless(uint32_t format)
{
    static const uint32_t kTypeless[] = {1, 5, 9, 15, 19, 23, 27, 33, 39, 44, 48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97};
    return std::find(std::begin(kTypeless), std::end(kTypeless), format) != std::end(kTypeless);
}

// The depth formats and the typeless and view formats of their families.
uint32_t DepthFamily(uint32_t format)
{
    switch (format)
    {
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
        case 47:
            return DXGI_FORMAT_R24G8_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT:
            return DXGI_FORMAT_R32_TYPELESS;
        case DXGI_FORMAT_D16_UNORM:
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R16_UNORM:
            return DXGI_FORMAT_R16_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
        case 22:
            return DXGI_FORMAT_R32G8X24_TYPELESS;
        default:
            return 0;
    }
}

bool FormatsCompatible(uint32_t a, uint32_t b)
{
    if (a == b)
        return true;
    const uint32_t da = DepthFamily(a), db = DepthFamily(b);
    if (da != 0 || db != 0)
        return da == db;
    return DXGIFormatTypelessFamily(a) == DXGIFormatTypelessFamily(b);
}

// ---------------------------------------------------------------------------------------------
// The immediate context

class StandInContext;

class StandInDevice final : public RefCounted<ID3D11Device2>, public LiveObject
{
public:
    StandInDevice(const DXGIAdapterProfile& profile, IDXGIAdapter* adapter, uint32_t level, UINT flags);
    ~StandInDevice() override;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                      ID3D11UnorderedAccessView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature, size_t size,
                              ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* code, size_t size, void*, ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* code, size_t size, void*, ID3D11PixelShader** shader) override;
    HRESULT CreateGeometryShader(const void* code, size_t size, void*, ID3D11GeometryShader** shader) override;
    HRESULT CreateGeometryShaderWithStreamOutput(const void* code, size_t size, const D3D11_SO_DECLARATION_ENTRY* entries, UINT entryCount,
                                                 const UINT* strides, UINT strideCount, UINT rasterizedStream, void*,
                                                 ID3D11GeometryShader** shader) override;
    HRESULT CreateHullShader(const void* code, size_t size, void*, ID3D11HullShader** shader) override;
    HRESULT CreateDomainShader(const void* code, size_t size, void*, ID3D11DomainShader** shader) override;
    HRESULT CreateComputeShader(const void* code, size_t size, void*, ID3D11ComputeShader** shader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels) override;
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) override;
    HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_PrivateData.Get(name, size, data); }
    HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_PrivateData.Set(name, size, data); }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return static_cast<D3D_FEATURE_LEVEL>(m_Shared->featureLevel); }
    UINT GetCreationFlags() override { return m_Flags; }
    void GetImmediateContext(ID3D11DeviceContext** context) override;
    void GetResourceTiling(ID3D11Resource* resource, UINT* tilesForResource, D3D11_PACKED_MIP_DESC* packedMips,
                           D3D11_TILE_SHAPE* tileShape, UINT* tilingCount, UINT firstTiling, D3D11_SUBRESOURCE_TILING* tilings) override;

    const std::shared_ptr<DeviceShared>& Shared() const { return m_Shared; }
    IDXGIAdapter* Adapter() const { return m_Adapter; }
    bool SingleThreaded() const { return (m_Flags & D3D11_CREATE_DEVICE_SINGLETHREADED) != 0; }
    bool SampleCountSupported(UINT samples) const
    {
        if (samples == 1)
            return true;
        const auto& counts = m_Shared->profile.sampleCounts;
        return std::find(counts.begin(), counts.end(), samples) != counts.end();
    }
    HRESULT CreateTextureChecked(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* data, StandInTexture2D** out);

private:
    template <class Interface>
    HRESULT MakeShader(const char* call, uint32_t type, const void* code, size_t size, Interface** shader);

    // The DXGI side of the device: IDXGIDevice for the adapter, IDXGIBufferSource for swap chains.
    class DXGIFace final : public IDXGIDevice
    {
    public:
        explicit DXGIFace(StandInDevice& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(const IID& iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        ULONG AddRef() override { return m_Owner.AddRef(); }
        ULONG Release() override { return m_Owner.Release(); }
        HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_Owner.SetPrivateData(name, size, data); }
        HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_Owner.GetPrivateData(name, size, data); }
        HRESULT GetParent(const IID& iid, void** parent) override { return GetAdapterAs(iid, parent); }
        HRESULT GetAdapter(IDXGIAdapter** adapter) override { return GetAdapterAs(IID_IDXGIAdapter, reinterpret_cast<void**>(adapter)); }
        HRESULT SetGPUThreadPriority(int priority) override
        {
            if (priority < -7 || priority > 7)
                return E_INVALIDARG;
            m_Priority = priority;
            DXGIStandInTrace("SetGPUThreadPriority %d", priority);
            return S_OK;
        }
        HRESULT GetGPUThreadPriority(int* priority) override
        {
            if (priority == nullptr)
                return E_POINTER;
            *priority = m_Priority;
            return S_OK;
        }

    private:
        HRESULT GetAdapterAs(const IID& iid, void** out)
        {
            if (out == nullptr)
                return E_POINTER;
            *out = nullptr;
            return m_Owner.m_Adapter ? m_Owner.m_Adapter->QueryInterface(iid, out) : DXGI_ERROR_NOT_FOUND;
        }
        StandInDevice& m_Owner;
        int m_Priority = 0;
    };
    class BufferFace final : public IDXGIBufferSource
    {
    public:
        explicit BufferFace(StandInDevice& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(const IID& iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        ULONG AddRef() override { return m_Owner.AddRef(); }
        ULONG Release() override { return m_Owner.Release(); }
        HRESULT CreateSwapChainBuffer(UINT width, UINT height, DXGI_FORMAT format, UINT samples, UINT arraySize, UINT usage,
                                      IUnknown** texture) override;
        HRESULT ReadSwapChainBuffer(IUnknown* texture, UINT slice, uint8_t* rgba) override;

    private:
        StandInDevice& m_Owner;
    };

    template <class Object, class Interface, class Desc>
    HRESULT FindOrMakeState(uint8_t kind, const Desc& desc, Interface** out);

    std::shared_ptr<DeviceShared> m_Shared;
    IDXGIAdapter* m_Adapter;
    UINT m_Flags;
    PrivateDataStore m_PrivateData;
    DXGIFace m_DXGIFace{*this};
    BufferFace m_BufferFace{*this};
    StandInContext* m_Context = nullptr;
};

template <class Interface>
void Child<Interface>::GetDevice(ID3D11Device** device)
{
    if (device == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    *device = m_Shared->device;
    if (*device)
        (*device)->AddRef();
}

class StandInContext final : public ID3D11DeviceContext2
{
public:
    explicit StandInContext(StandInDevice& device) : m_Device(device) {}
    ~StandInContext() { ClearBindings(); }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ID3D11DeviceChild) || IsEqualIID(iid, IID_ID3D11DeviceContext) ||
            (IsEqualIID(iid, IID_ID3D11DeviceContext2) && !m_Device.Shared()->profile.noDevice1))
        {
            *object = static_cast<ID3D11DeviceContext2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The immediate context lives as long as its device: its references are the device's.
    ULONG AddRef() override { return m_Device.AddRef(); }
    ULONG Release() override { return m_Device.Release(); }
    void GetDevice(ID3D11Device** device) override
    {
        if (device)
        {
            *device = &m_Device;
            m_Device.AddRef();
        }
    }
    HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) override { return m_PrivateData.Get(name, size, data); }
    HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) override { return m_PrivateData.Set(name, size, data); }

    void SetShaderResources(UINT stage, UINT start, UINT count, ID3D11ShaderResourceView* const* views) override
    {
        Guard guard(*this, "SetShaderResources");
        if (stage > 5 || start + count > 128)
            return Refuse("SetShaderResources: stage %u slots %u+%u out of range", stage, start, count);
        for (UINT i = 0; i < count; ++i)
            Hold(m_Resources[stage][start + i], views ? views[i] : nullptr);
        DXGIStandInTrace("SetShaderResources %u %u %u", stage, start, count);
    }
    void SetSamplers(UINT stage, UINT start, UINT count, ID3D11SamplerState* const* samplers) override
    {
        Guard guard(*this, "SetSamplers");
        if (stage > 5 || start + count > 16)
            return Refuse("SetSamplers: stage %u slots %u+%u out of range", stage, start, count);
        for (UINT i = 0; i < count; ++i)
            Hold(m_Samplers[stage][start + i], samplers ? samplers[i] : nullptr);
        DXGIStandInTrace("SetSamplers %u %u %u", stage, start, count);
    }
    void SetConstantBuffers(UINT stage, UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        Guard guard(*this, "SetConstantBuffers");
        if (stage > 5 || start + count > 14)
            return Refuse("SetConstantBuffers: stage %u slots %u+%u out of range", stage, start, count);
        for (UINT i = 0; i < count; ++i)
            Hold(m_ConstantBuffers[stage][start + i], buffers ? buffers[i] : nullptr);
        DXGIStandInTrace("SetConstantBuffers %u %u %u", stage, start, count);
    }
    void SetShader(UINT stage, ID3D11DeviceChild* shader) override
    {
        Guard guard(*this, "SetShader");
        if (stage > 5)
            return Refuse("SetShader: stage %u out of range", stage);
        if (const StandInShaderCode* code = dynamic_cast<const StandInShaderCode*>(shader))
            if (code->programType != ProgramTypeOfStage(stage) && !(stage == 2 && !code->streamOutput.empty()))
                return Refuse("SetShader: a %s shader on the %s stage", ProgramTypeName(code->programType),
                              ProgramTypeName(ProgramTypeOfStage(stage)));
        Hold(m_Shaders[stage], shader);
        DXGIStandInTrace("SetShader %u", stage);
    }
    void IASetInputLayout(ID3D11InputLayout* layout) override
    {
        Guard guard(*this, "IASetInputLayout");
        Hold(m_InputLayout, layout);
        DXGIStandInTrace("IASetInputLayout");
    }
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides, const UINT* offsets) override
    {
        Guard guard(*this, "IASetVertexBuffers");
        if (start + count > 32)
            return Refuse("IASetVertexBuffers: slots %u+%u out of range", start, count);
        for (UINT i = 0; i < count; ++i)
        {
            Hold(m_VertexBuffers[start + i], buffers ? buffers[i] : nullptr);
            m_VertexStrides[start + i] = strides ? strides[i] : 0;
            m_VertexOffsets[start + i] = offsets ? offsets[i] : 0;
        }
        DXGIStandInTrace("IASetVertexBuffers %u %u", start, count);
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT) override
    {
        Guard guard(*this, "IASetIndexBuffer");
        if (buffer && static_cast<uint32_t>(format) != kIndexFormat16 && static_cast<uint32_t>(format) != kIndexFormat32)
            return Refuse("IASetIndexBuffer: index format %u", static_cast<unsigned>(format));
        Hold(m_IndexBuffer, buffer);
        DXGIStandInTrace("IASetIndexBuffer");
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override
    {
        Guard guard(*this, "IASetPrimitiveTopology");
        m_Topology = topology;
        DXGIStandInTrace("IASetPrimitiveTopology %u", static_cast<unsigned>(topology));
    }
    void Draw(UINT count, UINT start) override { Record("Draw", count, 1, start, 0); }
    void DrawIndexed(UINT count, UINT start, int32_t base) override { Record("DrawIndexed", count, 1, start, base); }
    void DrawInstanced(UINT count, UINT instances, UINT start, UINT) override { Record("DrawInstanced", count, instances, start, 0); }
    void DrawIndexedInstanced(UINT count, UINT instances, UINT start, int32_t base, UINT) override
    {
        Record("DrawIndexedInstanced", count, instances, start, base);
    }

    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) override
    {
        Guard guard(*this, "Map");
        ResourceMemory* memory = MemoryOf(resource);
        if (mapped)
            std::memset(mapped, 0, sizeof(*mapped));
        if (memory == nullptr || mapped == nullptr || subresource >= memory->Count())
        {
            Refuse("Map: no resource, no output or subresource %u out of range", subresource);
            return E_INVALIDARG;
        }
        const bool read = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool write = type != D3D11_MAP_READ;
        bool allowed = false;
        switch (memory->usage)
        {
            case D3D11_USAGE_STAGING:
                allowed = (type == D3D11_MAP_READ || type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE) &&
                          (!read || (memory->cpu & D3D11_CPU_ACCESS_READ)) && (!write || (memory->cpu & D3D11_CPU_ACCESS_WRITE));
                break;
            case D3D11_USAGE_DYNAMIC:
                allowed = type == D3D11_MAP_WRITE_DISCARD ||
                          (type == D3D11_MAP_WRITE_NO_OVERWRITE && memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER);
                break;
            default:
                allowed = false;
        }
        if (!allowed)
        {
            Refuse("Map: map type %u refused for usage %u", static_cast<unsigned>(type), static_cast<unsigned>(memory->usage));
            return E_INVALIDARG;
        }
        if (memory->mapped[subresource])
        {
            Refuse("Map: subresource %u is mapped already", subresource);
            return DXGI_ERROR_INVALID_CALL;
        }
        memory->mapped[subresource] = 1;
        {
            std::lock_guard<std::mutex> lock(gLogMutex);
            gLog.lastMapType = type;
        }
        const SubresourceLayout& s = memory->subresources[subresource];
        mapped->pData = memory->Data(subresource);
        mapped->RowPitch = s.rowPitch;
        mapped->DepthPitch = s.depthPitch;
        DXGIStandInTrace("Map %u type=%u", subresource, static_cast<unsigned>(type));
        return S_OK;
    }
    void Unmap(ID3D11Resource* resource, UINT subresource) override
    {
        Guard guard(*this, "Unmap");
        ResourceMemory* memory = MemoryOf(resource);
        if (memory == nullptr || subresource >= memory->Count() || !memory->mapped[subresource])
            return Refuse("Unmap: subresource %u is not mapped", subresource);
        memory->mapped[subresource] = 0;
        DXGIStandInTrace("Unmap %u", subresource);
    }
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override
    {
        Guard guard(*this, "UpdateSubresource");
        ResourceMemory* memory = MemoryOf(destination);
        if (memory == nullptr || data == nullptr || subresource >= memory->Count())
            return Refuse("UpdateSubresource: no resource, no data or subresource %u out of range", subresource);
        if (memory->usage != D3D11_USAGE_DEFAULT || memory->samples > 1 || (memory->bind & D3D11_BIND_DEPTH_STENCIL))
            return Refuse("UpdateSubresource: refused for usage %u, %u samples, bind 0x%x", static_cast<unsigned>(memory->usage),
                          memory->samples, memory->bind);
        if (memory->tiled && !memory->IsPackedSubresource(subresource))
            return Refuse("UpdateSubresource: the standard mips of a tiled texture are written with UpdateTiles here");
        if (!memory->HasBytes(subresource))
        {
            // Writes to unmapped tiles are dropped.
            DXGIStandInTrace("UpdateSubresource %u dropped: its tiles are not mapped", subresource);
            return;
        }
        const SubresourceLayout& s = memory->subresources[subresource];
        D3D11_BOX full = {0, 0, 0, s.width, s.height, s.depth};
        if (memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
            full = {0, 0, 0, memory->width, 1, 1};
        const D3D11_BOX b = box ? *box : full;
        if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > full.right || b.bottom > full.bottom ||
            b.back > full.back)
            return Refuse("UpdateSubresource: box (%u,%u,%u)-(%u,%u,%u) outside the subresource", b.left, b.top, b.front, b.right,
                          b.bottom, b.back);
        if (memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            std::memcpy(memory->Data(0) + b.left, data, b.right - b.left);
            DXGIStandInTrace("UpdateSubresource buffer %u bytes", b.right - b.left);
            return;
        }
        const bool blocks = DXGIFormatIsBlockCompressed(memory->format);
        if (blocks && ((b.left % 4) || (b.top % 4) || ((b.right % 4) && b.right != s.width) || ((b.bottom % 4) && b.bottom != s.height)))
            return Refuse("UpdateSubresource: box not on block boundaries");
        const UINT firstRow = blocks ? b.top / 4 : b.top;
        const UINT rows = DXGIFormatRowCount(memory->format, b.bottom - b.top);
        const size_t offset = DXGIFormatRowPitch(memory->format, b.left);
        const size_t rowBytes = DXGIFormatRowPitch(memory->format, b.right - b.left);
        const uint8_t* source = static_cast<const uint8_t*>(data);
        for (UINT z = b.front; z < b.back; ++z)
            for (UINT row = 0; row < rows; ++row)
                std::memcpy(memory->Data(subresource) + static_cast<size_t>(z) * s.depthPitch +
                                static_cast<size_t>(firstRow + row) * s.rowPitch + offset,
                            source + static_cast<size_t>(z - b.front) * depthPitch + static_cast<size_t>(row) * rowPitch, rowBytes);
        DXGIStandInTrace("UpdateSubresource %u box=(%u,%u)-(%u,%u)", subresource, b.left, b.top, b.right, b.bottom);
    }
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override
    {
        Guard guard(*this, "CopyResource");
        ResourceMemory* to = MemoryOf(destination);
        ResourceMemory* from = MemoryOf(source);
        if (to == nullptr || from == nullptr || to == from)
            return Refuse("CopyResource: needs two different resources");
        if (to->tiled || from->tiled)
            return Refuse("CopyResource: the in-memory runtime does not copy tiled textures");
        if (to->usage == D3D11_USAGE_IMMUTABLE || to->dimension != from->dimension || to->width != from->width ||
            to->height != from->height || to->depth != from->depth || to->mips != from->mips || to->arraySize != from->arraySize ||
            to->samples != from->samples || !FormatsCompatible(to->format, from->format) || to->bytes.size() != from->bytes.size())
            return Refuse("CopyResource: resources differ in size, layout or format family");
        to->bytes = from->bytes;
        DXGIStandInTrace("CopyResource %zu bytes", to->bytes.size());
    }
    void CopySubresourceRegion(ID3D11Resource* destination, UINT dstSub, UINT x, UINT y, UINT z, ID3D11Resource* source, UINT srcSub,
                               const D3D11_BOX* box) override
    {
        Guard guard(*this, "CopySubresourceRegion");
        ResourceMemory* to = MemoryOf(destination);
        ResourceMemory* from = MemoryOf(source);
        if (to == nullptr || from == nullptr || dstSub >= to->Count() || srcSub >= from->Count())
            return Refuse("CopySubresourceRegion: no resource or subresource out of range");
        if (to->tiled || from->tiled)
            return Refuse("CopySubresourceRegion: the in-memory runtime does not copy tiled textures");
        if (to->usage == D3D11_USAGE_IMMUTABLE || to->samples != from->samples || !FormatsCompatible(to->format, from->format) ||
            DXGIFormatBitsPerElement(to->format) != DXGIFormatBitsPerElement(from->format))
            return Refuse("CopySubresourceRegion: formats, samples or usage do not allow the copy");
        if (to == from && dstSub == srcSub)
            return Refuse("CopySubresourceRegion: source and destination are the same subresource");
        const SubresourceLayout& s = from->subresources[srcSub];
        const SubresourceLayout& d = to->subresources[dstSub];
        D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, s.width, s.height, s.depth};
        if (from->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            if (!box)
                b = {0, 0, 0, from->width, 1, 1};
            if (b.right > from->width || b.left >= b.right || x + (b.right - b.left) > to->width)
                return Refuse("CopySubresourceRegion: buffer range outside a buffer");
            std::memmove(to->Data(0) + x, from->Data(0) + b.left, b.right - b.left);
            DXGIStandInTrace("CopySubresourceRegion buffer %u bytes", b.right - b.left);
            return;
        }
        if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > s.width || b.bottom > s.height || b.back > s.depth ||
            x + (b.right - b.left) > d.width || y + (b.bottom - b.top) > d.height || z + (b.back - b.front) > d.depth)
            return Refuse("CopySubresourceRegion: box (%u,%u)-(%u,%u) to (%u,%u) outside a subresource", b.left, b.top, b.right, b.bottom, x,
                          y);
        const bool blocks = DXGIFormatIsBlockCompressed(from->format);
        if (blocks && ((b.left | b.top | x | y) % 4) != 0)
            return Refuse("CopySubresourceRegion: box not on block boundaries");
        const UINT rows = DXGIFormatRowCount(from->format, b.bottom - b.top);
        const size_t rowBytes = DXGIFormatRowPitch(from->format, b.right - b.left) * from->samples;
        const size_t srcOffset = DXGIFormatRowPitch(from->format, b.left) * from->samples;
        const size_t dstOffset = DXGIFormatRowPitch(to->format, x) * to->samples;
        const UINT srcRow = blocks ? b.top / 4 : b.top;
        const UINT dstRow = blocks ? y / 4 : y;
        for (UINT slice = 0; slice < b.back - b.front; ++slice)
            for (UINT row = 0; row < rows; ++row)
                std::memmove(to->Data(dstSub) + static_cast<size_t>(z + slice) * d.depthPitch + static_cast<size_t>(dstRow + row) * d.rowPitch +
                                 dstOffset,
                             from->Data(srcSub) + static_cast<size_t>(b.front + slice) * s.depthPitch +
                                 static_cast<size_t>(srcRow + row) * s.rowPitch + srcOffset,
                             rowBytes);
        DXGIStandInTrace("CopySubresourceRegion %u <- %u (%u,%u)-(%u,%u) at (%u,%u)", dstSub, srcSub, b.left, b.top, b.right, b.bottom, x, y);
    }
    void ResolveSubresource(ID3D11Resource* destination, UINT dstSub, ID3D11Resource* source, UINT srcSub, DXGI_FORMAT format) override
    {
        Guard guard(*this, "ResolveSubresource");
        ResourceMemory* to = MemoryOf(destination);
        ResourceMemory* from = MemoryOf(source);
        if (to == nullptr || from == nullptr || dstSub >= to->Count() || srcSub >= from->Count() || to->tiled)
            return Refuse("ResolveSubresource: no resource or subresource out of range");
        const SubresourceLayout& s = from->subresources[srcSub];
        const SubresourceLayout& d = to->subresources[dstSub];
        if (from->samples < 2 || to->samples != 1 || s.width != d.width || s.height != d.height ||
            !FormatsCompatible(format, from->format) || !FormatsCompatible(format, to->format))
            return Refuse("ResolveSubresource: needs a multisampled source and a single-sample destination of its size and format");
        const size_t pixel = static_cast<size_t>(DXGIFormatBitsPerElement(format) / 8);
        for (UINT row = 0; row < s.height; ++row)
            for (UINT col = 0; col < s.width; ++col)
            {
                const uint8_t* samples = from->Data(srcSub) + static_cast<size_t>(row) * s.rowPitch + col * pixel * from->samples;
                uint8_t* out = to->Data(dstSub) + static_cast<size_t>(row) * d.rowPitch + col * pixel;
                if (!AverageSamples(format, samples, from->samples, out))
                    return Refuse("ResolveSubresource: format %u cannot be resolved", static_cast<unsigned>(format));
            }
        DXGIStandInTrace("ResolveSubresource %u <- %u format=%u", dstSub, srcSub, static_cast<unsigned>(format));
    }
    void GenerateMips(ID3D11ShaderResourceView* view) override
    {
        Guard guard(*this, "GenerateMips");
        DXGIStandInTrace("GenerateMips %s", view ? "view" : "null");
    }

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override
    {
        Guard guard(*this, "OMSetRenderTargets");
        SetTargets(count, views, depth);
    }
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth,
                                                   UINT uavStart, UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                   const UINT*) override
    {
        Guard guard(*this, "OMSetRenderTargetsAndUnorderedAccessViews");
        SetTargets(count, views, depth);
        if (uavStart + uavCount > 8)
            return Refuse("OMSetRenderTargetsAndUnorderedAccessViews: slots %u+%u out of range", uavStart, uavCount);
        for (UINT i = 0; i < uavCount; ++i)
            Hold(m_UnorderedViews[uavStart + i], uavs ? uavs[i] : nullptr);
    }
    void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views, const UINT* initialCounts) override
    {
        Guard guard(*this, "CSSetUnorderedAccessViews");
        // Feature level 11.0 has 8 unordered-view slots, 11.1 has 64.
        const UINT slots = m_Device.Shared()->featureLevel >= D3D_FEATURE_LEVEL_11_1 ? 64 : 8;
        if (m_Device.Shared()->featureLevel < D3D_FEATURE_LEVEL_11_0)
            return Refuse("CSSetUnorderedAccessViews: needs feature level 11.0");
        if (start + count > slots)
            return Refuse("CSSetUnorderedAccessViews: slots %u+%u out of range (%u slots)", start, count, slots);
        for (UINT i = 0; i < count; ++i)
        {
            ID3D11UnorderedAccessView* view = views ? views[i] : nullptr;
            Hold(m_ComputeUnorderedViews[start + i], view);
            if (view && initialCounts && initialCounts[i] != 0xFFFFFFFFu)
            {
                StandInUAV* uav = static_cast<StandInUAV*>(view);
                if (uav->Description().Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER))
                    uav->counter = initialCounts[i];
            }
        }
        DXGIStandInTrace("CSSetUnorderedAccessViews %u %u", start, count);
    }
    void Dispatch(UINT x, UINT y, UINT z) override
    {
        Guard guard(*this, "Dispatch");
        if (x > 65535 || y > 65535 || z > 65535)
            return Refuse("Dispatch: %u x %u x %u groups (at most 65535 each)", x, y, z);
        RecordDispatch(x, y, z, false);
    }
    void DispatchIndirect(ID3D11Buffer* arguments, UINT offset) override
    {
        Guard guard(*this, "DispatchIndirect");
        ResourceMemory* memory = MemoryOf(arguments);
        if (memory == nullptr || !(memory->misc & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS))
            return Refuse("DispatchIndirect: the arguments buffer was not made for indirect arguments");
        if ((offset % 4) != 0 || static_cast<uint64_t>(offset) + 12 > memory->width)
            return Refuse("DispatchIndirect: 12 bytes at %u outside the %u-byte arguments buffer", offset, memory->width);
        UINT groups[3];
        std::memcpy(groups, memory->Data(0) + offset, 12);
        RecordDispatch(groups[0], groups[1], groups[2], true);
    }
    void CopyStructureCount(ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source) override
    {
        Guard guard(*this, "CopyStructureCount");
        ResourceMemory* memory = MemoryOf(destination);
        StandInUAV* uav = source ? dynamic_cast<StandInUAV*>(source) : nullptr;
        if (memory == nullptr || uav == nullptr || !(uav->Description().Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)))
            return Refuse("CopyStructureCount: needs a buffer and an append or counter view");
        if ((offset % 4) != 0 || static_cast<uint64_t>(offset) + 4 > memory->width)
            return Refuse("CopyStructureCount: 4 bytes at %u outside the %u-byte buffer", offset, memory->width);
        std::memcpy(memory->Data(0) + offset, &uav->counter, 4);
        DXGIStandInTrace("CopyStructureCount %u at %u", uav->counter, offset);
    }
    void SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets) override
    {
        Guard guard(*this, "SOSetTargets");
        if (count > 4)
            return Refuse("SOSetTargets: %u targets (at most 4)", count);
        for (UINT i = 0; i < count; ++i)
            if (buffers && buffers[i])
            {
                ResourceMemory* memory = MemoryOf(buffers[i]);
                if (memory == nullptr || !(memory->bind & D3D11_BIND_STREAM_OUTPUT))
                    return Refuse("SOSetTargets: buffer %u is not bound for stream output", i);
            }
        for (UINT i = 0; i < 4; ++i)
        {
            Hold(m_StreamOutTargets[i], i < count && buffers ? buffers[i] : nullptr);
            m_StreamOutOffsets[i] = i < count && offsets ? offsets[i] : 0;
        }
        DXGIStandInTrace("SOSetTargets %u%s", count, count && buffers && buffers[0] ? "" : " null");
    }
    HRESULT UpdateTileMappings(ID3D11Resource* resource, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* starts,
                               const D3D11_TILE_REGION_SIZE* sizes, ID3D11Buffer* pool, UINT rangeCount, const UINT* rangeFlags,
                               const UINT* poolOffsets, const UINT* rangeCounts, UINT flags) override
    {
        Guard guard(*this, "UpdateTileMappings");
        ResourceMemory* memory = MemoryOf(resource);
        if (m_Device.Shared()->profile.tiledResourcesTier == 0)
        {
            Refuse("UpdateTileMappings: tiled resources are not supported by this adapter");
            return E_INVALIDARG;
        }
        if (memory == nullptr || !memory->tiled || (flags & ~static_cast<UINT>(D3D11_TILE_MAPPING_NO_OVERWRITE)) != 0)
        {
            Refuse("UpdateTileMappings: not a tiled resource, or flags 0x%x", flags);
            return E_INVALIDARG;
        }
        std::vector<int64_t> tiles;
        if (!RegionTiles(*memory, regionCount, starts, sizes, tiles, "UpdateTileMappings"))
            return E_INVALIDARG;
        ResourceMemory* poolMemory = MemoryOf(pool);
        if (pool && (poolMemory == nullptr || !(poolMemory->misc & D3D11_RESOURCE_MISC_TILE_POOL)))
        {
            Refuse("UpdateTileMappings: the pool is not a tile pool");
            return E_INVALIDARG;
        }
        const int64_t poolTiles = poolMemory ? static_cast<int64_t>(poolMemory->width / D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES) : 0;
        // The new pool tile of each tile (-2 leaves it as it is), checked whole before any is changed.
        std::vector<int64_t> values;
        for (UINT r = 0; r < rangeCount; ++r)
        {
            const UINT rangeFlag = rangeFlags ? rangeFlags[r] : 0;
            const UINT count = rangeCounts ? rangeCounts[r] : rangeCount == 1 ? static_cast<UINT>(tiles.size()) : 0;
            if (rangeFlag != 0 && rangeFlag != D3D11_TILE_RANGE_NULL && rangeFlag != D3D11_TILE_RANGE_SKIP &&
                rangeFlag != D3D11_TILE_RANGE_REUSE_SINGLE_TILE)
            {
                Refuse("UpdateTileMappings: range flags 0x%x", rangeFlag);
                return E_INVALIDARG;
            }
            const bool usesPool = rangeFlag == 0 || rangeFlag == D3D11_TILE_RANGE_REUSE_SINGLE_TILE;
            const int64_t start = usesPool && poolOffsets ? poolOffsets[r] : 0;
            if (usesPool && (pool == nullptr || poolOffsets == nullptr ||
                             start + (rangeFlag == 0 ? static_cast<int64_t>(count) : 1) > poolTiles))
            {
                Refuse("UpdateTileMappings: range %u of %u tiles at pool tile %lld is outside the %lld-tile pool", r, count,
                       static_cast<long long>(start), static_cast<long long>(poolTiles));
                return E_INVALIDARG;
            }
            for (UINT i = 0; i < count; ++i)
                values.push_back(rangeFlag == D3D11_TILE_RANGE_NULL   ? -1
                                 : rangeFlag == D3D11_TILE_RANGE_SKIP ? -2
                                 : rangeFlag == 0                     ? start + i
                                                                      : start);
        }
        if (values.size() != tiles.size())
        {
            Refuse("UpdateTileMappings: the ranges hold %zu tiles, the regions %zu", values.size(), tiles.size());
            return E_INVALIDARG;
        }
        // A resource's tiles are mapped into one pool at a time.
        bool mappedElsewhere = false;
        for (int64_t tile : memory->tileMap)
            mappedElsewhere |= tile >= 0;
        if (pool && memory->tilePool != pool && mappedElsewhere && memory->tilePool)
        {
            Refuse("UpdateTileMappings: the resource's tiles are mapped into another pool");
            return E_INVALIDARG;
        }
        if (pool && memory->tilePool != pool)
        {
            pool->AddRef();
            if (memory->tilePool)
                memory->tilePool->Release();
            memory->tilePool = pool;
        }
        for (size_t i = 0; i < tiles.size(); ++i)
            if (values[i] != -2)
                memory->tileMap[static_cast<size_t>(tiles[i])] = values[i];
        DXGIStandInTrace("UpdateTileMappings regions=%u tiles=%zu ranges=%u flags=%u", regionCount, tiles.size(), rangeCount, flags);
        return S_OK;
    }
    void UpdateTiles(ID3D11Resource* resource, const D3D11_TILED_RESOURCE_COORDINATE* start, const D3D11_TILE_REGION_SIZE* size,
                     const void* source, UINT flags) override
    {
        Guard guard(*this, "UpdateTiles");
        ResourceMemory* memory = MemoryOf(resource);
        if (m_Device.Shared()->profile.tiledResourcesTier == 0)
            return Refuse("UpdateTiles: tiled resources are not supported by this adapter");
        if (memory == nullptr || !memory->tiled || start == nullptr || size == nullptr || source == nullptr ||
            (flags & ~static_cast<UINT>(D3D11_TILE_COPY_NO_OVERWRITE)) != 0)
            return Refuse("UpdateTiles: not a tiled resource, no region or data, or flags 0x%x", flags);
        if (memory->IsPackedSubresource(start->Subresource))
            return Refuse("UpdateTiles: packed mips have no tile layout; they are written with UpdateSubresource");
        std::vector<int64_t> tiles;
        if (!RegionTiles(*memory, 1, start, size, tiles, "UpdateTiles"))
            return;
        ResourceMemory* pool = MemoryOf(memory->tilePool);
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        const size_t tileBytes = D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES;
        int written = 0;
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            // Writes to unmapped tiles are dropped.
            const int64_t poolTile = memory->tileMap[static_cast<size_t>(tiles[i])];
            if (pool == nullptr || poolTile < 0 || static_cast<size_t>(poolTile + 1) * tileBytes > pool->bytes.size())
                continue;
            std::memcpy(pool->bytes.data() + static_cast<size_t>(poolTile) * tileBytes, bytes + i * tileBytes, tileBytes);
            ++written;
        }
        DXGIStandInTrace("UpdateTiles %u (%u,%u) tiles=%zu written=%d", start->Subresource, start->X, start->Y, tiles.size(), written);
    }
    HRESULT ResizeTilePool(ID3D11Buffer* pool, uint64_t newSize) override
    {
        Guard guard(*this, "ResizeTilePool");
        ResourceMemory* memory = MemoryOf(pool);
        if (memory == nullptr || !(memory->misc & D3D11_RESOURCE_MISC_TILE_POOL) || newSize == 0 ||
            newSize % D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES != 0 || newSize > (128u << 20))
        {
            Refuse("ResizeTilePool: not a tile pool, or %llu bytes", static_cast<unsigned long long>(newSize));
            return E_INVALIDARG;
        }
        StandInBuffer* buffer = static_cast<StandInBuffer*>(pool);
        buffer->desc.ByteWidth = static_cast<UINT>(newSize);
        memory->width = static_cast<UINT>(newSize);
        memory->bytes.resize(static_cast<size_t>(newSize), 0);
        memory->subresources[0].rowPitch = memory->subresources[0].depthPitch = memory->width;
        memory->subresources[0].width = memory->width;
        memory->subresources[0].size = memory->width;
        DXGIStandInTrace("ResizeTilePool %llu", static_cast<unsigned long long>(newSize));
        return S_OK;
    }

    void GetShader(UINT stage, ID3D11DeviceChild** shader) override
    {
        Guard guard(*this, "GetShader");
        if (shader == nullptr)
            return;
        *shader = stage < 6 ? m_Shaders[stage] : nullptr;
        if (*shader)
            (*shader)->AddRef();
    }
    void GetShaderResources(UINT stage, UINT start, UINT count, ID3D11ShaderResourceView** views) override
    {
        Guard guard(*this, "GetShaderResources");
        if (stage > 5 || start + count > 128 || views == nullptr)
            return Refuse("GetShaderResources: stage %u slots %u+%u out of range", stage, start, count);
        for (UINT i = 0; i < count; ++i)
            if ((views[i] = m_Resources[stage][start + i]) != nullptr)
                views[i]->AddRef();
    }
    void IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) override
    {
        Guard guard(*this, "IAGetPrimitiveTopology");
        if (topology)
            *topology = static_cast<D3D11_PRIMITIVE_TOPOLOGY>(m_Topology);
    }
    void OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) override
    {
        Guard guard(*this, "OMGetDepthStencilState");
        if (state && (*state = m_DepthStencilState) != nullptr)
            m_DepthStencilState->AddRef();
        if (stencilRef)
            *stencilRef = m_StencilRef;
    }
    void OMSetBlendState(ID3D11BlendState* state, const float*, UINT sampleMask) override
    {
        Guard guard(*this, "OMSetBlendState");
        Hold(m_BlendState, state);
        DXGIStandInTrace("OMSetBlendState %s mask=0x%x", state ? "state" : "null", sampleMask);
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override
    {
        Guard guard(*this, "OMSetDepthStencilState");
        Hold(m_DepthStencilState, state);
        m_StencilRef = stencilRef;
        DXGIStandInTrace("OMSetDepthStencilState %s ref=%u", state ? "state" : "null", stencilRef);
    }
    void RSSetState(ID3D11RasterizerState* state) override
    {
        Guard guard(*this, "RSSetState");
        Hold(m_RasterizerState, state);
        DXGIStandInTrace("RSSetState %s", state ? "state" : "null");
    }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override
    {
        Guard guard(*this, "RSSetViewports");
        if (count > 16 || (count && viewports == nullptr))
            return Refuse("RSSetViewports: %u viewports", count);
        m_Viewport = count ? viewports[0] : D3D11_VIEWPORT{};
        DXGIStandInTrace("RSSetViewports %u (%g,%g %gx%g)", count, m_Viewport.TopLeftX, m_Viewport.TopLeftY, m_Viewport.Width,
                         m_Viewport.Height);
    }
    void RSSetScissorRects(UINT count, const RECT* rects) override
    {
        Guard guard(*this, "RSSetScissorRects");
        if (count > 16 || (count && rects == nullptr))
            return Refuse("RSSetScissorRects: %u rectangles", count);
        m_Scissor = count ? rects[0] : RECT{};
        DXGIStandInTrace("RSSetScissorRects %u", count);
    }

    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) override
    {
        Guard guard(*this, "ClearRenderTargetView");
        StandInRTV* rtv = view ? dynamic_cast<StandInRTV*>(view) : nullptr;
        if (rtv == nullptr || color == nullptr)
            return Refuse("ClearRenderTargetView: no view or colour");
        ResourceMemory* memory = MemoryOf(rtv->Target());
        const D3D11_RENDER_TARGET_VIEW_DESC& desc = rtv->Description();
        uint8_t pixel[16];
        size_t size = 0;
        if (!EncodeColor(desc.Format, color, pixel, &size))
            return Refuse("ClearRenderTargetView: format %u has no clear", static_cast<unsigned>(desc.Format));
        FillView(*memory, desc.Range.MostDetailedMip, desc.Range.FirstArraySlice, std::max(1u, desc.Range.ArraySize), pixel, size, 0, 0);
        DXGIStandInTrace("ClearRenderTargetView (%g,%g,%g,%g)", color[0], color[1], color[2], color[3]);
    }
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override
    {
        Guard guard(*this, "ClearDepthStencilView");
        StandInDSV* dsv = view ? dynamic_cast<StandInDSV*>(view) : nullptr;
        if (dsv == nullptr)
            return Refuse("ClearDepthStencilView: no view");
        if ((flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)) == 0)
            return Refuse("ClearDepthStencilView: no clear flags");
        ResourceMemory* memory = MemoryOf(dsv->Target());
        const D3D11_DEPTH_STENCIL_VIEW_DESC& desc = dsv->Description();
        uint8_t pixel[8] = {};
        size_t size = 0;
        uint64_t keepMask = 0;  // bits of the pixel the clear leaves alone
        const float d = std::min(1.0f, std::max(0.0f, depth));
        switch (desc.Format)
        {
            case DXGI_FORMAT_D24_UNORM_S8_UINT:
            {
                const uint32_t v = static_cast<uint32_t>(std::lround(d * 16777215.0f)) | (static_cast<uint32_t>(stencil) << 24);
                std::memcpy(pixel, &v, 4);
                size = 4;
                keepMask = (flags & D3D11_CLEAR_DEPTH ? 0 : 0x00FFFFFFull) | (flags & D3D11_CLEAR_STENCIL ? 0 : 0xFF000000ull);
                break;
            }
            case DXGI_FORMAT_D32_FLOAT:
                std::memcpy(pixel, &d, 4);
                size = 4;
                keepMask = flags & D3D11_CLEAR_DEPTH ? 0 : 0xFFFFFFFFull;
                break;
            case DXGI_FORMAT_D16_UNORM:
            {
                const uint16_t v = static_cast<uint16_t>(std::lround(d * 65535.0f));
                std::memcpy(pixel, &v, 2);
                size = 2;
                keepMask = flags & D3D11_CLEAR_DEPTH ? 0 : 0xFFFFull;
                break;
            }
            case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
                std::memcpy(pixel, &d, 4);
                pixel[4] = stencil;
                size = 8;
                keepMask = (flags & D3D11_CLEAR_DEPTH ? 0 : 0xFFFFFFFFull) | (flags & D3D11_CLEAR_STENCIL ? 0 : 0xFF00000000ull);
                break;
            default:
                return Refuse("ClearDepthStencilView: format %u", static_cast<unsigned>(desc.Format));
        }
        FillView(*memory, desc.Range.MostDetailedMip, desc.Range.FirstArraySlice, std::max(1u, desc.Range.ArraySize), pixel, size,
                 keepMask, 1);
        DXGIStandInTrace("ClearDepthStencilView flags=%u depth=%g stencil=%u", flags, depth, stencil);
    }

    void Begin(ID3D11Query* query) override
    {
        Guard guard(*this, "Begin");
        if (query == nullptr)
            return Refuse("Begin: no query");
        DXGIStandInTrace("Begin query");
    }
    void End(ID3D11Query* query) override
    {
        Guard guard(*this, "End");
        StandInQuery* q = query ? dynamic_cast<StandInQuery*>(query) : nullptr;
        if (q == nullptr)
            return Refuse("End: no query");
        q->ended = true;
        q->pollsLeft = m_QueryLatency;
        q->stamp = ++m_Clock;
        DXGIStandInTrace("End query %u", static_cast<unsigned>(q->m_Desc.Query));
    }
    HRESULT GetData(ID3D11Query* query, void* data, UINT size, UINT) override
    {
        Guard guard(*this, "GetData");
        StandInQuery* q = query ? dynamic_cast<StandInQuery*>(query) : nullptr;
        if (q == nullptr || !q->ended)
        {
            Refuse("GetData: query not issued");
            return DXGI_ERROR_INVALID_CALL;
        }
        DXGIStandInTrace("GetData query %u", static_cast<unsigned>(q->m_Desc.Query));
        if (q->pollsLeft > 0)
        {
            --q->pollsLeft;
            return S_FALSE;
        }
        const UINT needed = q->m_Desc.Query == D3D11_QUERY_EVENT ? 4 : q->m_Desc.Query == D3D11_QUERY_TIMESTAMP_DISJOINT ? 16 : 8;
        if (data != nullptr)
        {
            if (size != needed)
            {
                Refuse("GetData: %u bytes for a query that answers %u", size, needed);
                return E_INVALIDARG;
            }
            std::memset(data, 0, size);
            if (q->m_Desc.Query == D3D11_QUERY_EVENT)
                *static_cast<BOOL*>(data) = TRUE;
            else if (q->m_Desc.Query == D3D11_QUERY_TIMESTAMP_DISJOINT)
                *static_cast<uint64_t*>(data) = 1000000;
            else
                *static_cast<uint64_t*>(data) = q->stamp;
        }
        return S_OK;
    }
    void Flush() override
    {
        Guard guard(*this, "Flush");
        {
            std::lock_guard<std::mutex> lock(gLogMutex);
            ++gLog.flushes;
        }
        DXGIStandInTrace("Flush");
    }
    void ClearState() override
    {
        Guard guard(*this, "ClearState");
        ClearBindings();
        DXGIStandInTrace("ClearState");
    }

    // Frames of latency an event query shows before it completes (from the profile; 0 by default).
    void SetQueryLatency(int polls) { m_QueryLatency = polls; }

private:
    // Counts the call and checks that a single-threaded device is not entered by two threads at once.
    struct Guard
    {
        Guard(StandInContext& context, const char* name) : m_Context(context)
        {
            CountCall(name);
            const std::thread::id self = std::this_thread::get_id();
            std::thread::id none;
            if (m_Context.m_Device.SingleThreaded() && !m_Context.m_Inside.compare_exchange_strong(none, self) && none != self)
                Refuse("%s: a single-threaded device entered from a second thread", name);
            else
                m_Owned = none == std::thread::id();
        }
        ~Guard()
        {
            if (m_Owned)
                m_Context.m_Inside.store(std::thread::id());
        }
        StandInContext& m_Context;
        bool m_Owned = false;
    };

    // The resource's tile indices of tile regions in order: no start coordinates (one region) is the
    // whole resource; a region without a box is that many tiles on from its start in the resource's
    // tile order; a box is its tiles row by row (standard mips only). No sizes: one tile a region.
    static bool RegionTiles(const ResourceMemory& memory, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* starts,
                            const D3D11_TILE_REGION_SIZE* sizes, std::vector<int64_t>& tiles, const char* call)
    {
        if (starts == nullptr)
        {
            if (regionCount != 1 || sizes != nullptr)
            {
                Refuse("%s: regions without start coordinates", call);
                return false;
            }
            for (size_t i = 0; i < memory.tileMap.size(); ++i)
                tiles.push_back(static_cast<int64_t>(i));
            return true;
        }
        for (UINT r = 0; r < regionCount; ++r)
        {
            const D3D11_TILED_RESOURCE_COORDINATE& c = starts[r];
            const D3D11_TILE_REGION_SIZE size = sizes ? sizes[r] : D3D11_TILE_REGION_SIZE{1, FALSE, 0, 0, 0};
            const int64_t first = memory.TileIndex(c.X, c.Y, c.Z, c.Subresource);
            bool ok = first >= 0 && size.NumTiles > 0;
            if (ok && !size.bUseBox)
            {
                ok = first + size.NumTiles <= static_cast<int64_t>(memory.tileMap.size());
                for (UINT i = 0; ok && i < size.NumTiles; ++i)
                    tiles.push_back(first + i);
            }
            else if (ok)
            {
                ok = !memory.IsPackedSubresource(c.Subresource) && size.Depth == 1 &&
                     static_cast<uint64_t>(size.Width) * size.Height * size.Depth == size.NumTiles;
                for (UINT y = 0; ok && y < size.Height; ++y)
                    for (UINT x = 0; ok && x < size.Width; ++x)
                    {
                        const int64_t tile = memory.TileIndex(c.X + x, c.Y + y, c.Z, c.Subresource);
                        ok = tile >= 0;
                        tiles.push_back(tile);
                    }
            }
            if (!ok)
            {
                Refuse("%s: region %u at (%u,%u,%u) of subresource %u (%u tiles) is outside the resource", call, r, c.X, c.Y, c.Z,
                       c.Subresource, size.NumTiles);
                return false;
            }
        }
        return true;
    }

    template <class T>
    static void Hold(T*& slot, T* object)
    {
        if (object)
            object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    }

    void SetTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth)
    {
        if (count > 8 || (count && views == nullptr))
            return Refuse("OMSetRenderTargets: %u targets", count);
        // All targets and the depth view must have one size.
        int width = -1, height = -1;
        auto checkSize = [&](ID3D11View* view, UINT mip) {
            if (view == nullptr)
                return true;
            ID3D11Resource* resource = nullptr;
            view->GetResource(&resource);
            ResourceMemory* memory = MemoryOf(resource);
            bool ok = true;
            if (memory && memory->dimension != D3D11_RESOURCE_DIMENSION_BUFFER && mip < memory->mips)
            {
                const int w = static_cast<int>(std::max(1u, memory->width >> mip));
                const int h = static_cast<int>(std::max(1u, memory->height >> mip));
                if (width < 0)
                {
                    width = w;
                    height = h;
                }
                ok = w == width && h == height;
            }
            if (resource)
                resource->Release();
            return ok;
        };
        for (UINT i = 0; i < count; ++i)
        {
            StandInRTV* rtv = views[i] ? dynamic_cast<StandInRTV*>(views[i]) : nullptr;
            if (!checkSize(views[i], rtv ? rtv->Description().Range.MostDetailedMip : 0))
                return Refuse("OMSetRenderTargets: targets of different sizes");
        }
        StandInDSV* dsv = depth ? dynamic_cast<StandInDSV*>(depth) : nullptr;
        if (!checkSize(depth, dsv ? dsv->Description().Range.MostDetailedMip : 0))
            return Refuse("OMSetRenderTargets: depth view of another size than the targets");
        for (UINT i = 0; i < 8; ++i)
            Hold(m_Targets[i], i < count ? views[i] : nullptr);
        Hold(m_DepthTarget, depth);
        m_TargetCount = count;
        // A resource bound for output is taken off every shader-resource slot (the runtime's hazard rule).
        for (auto& stage : m_Resources)
            for (ID3D11ShaderResourceView*& slot : stage)
            {
                if (slot == nullptr)
                    continue;
                ID3D11Resource* resource = static_cast<StandInSRV*>(slot)->Target();
                bool bound = false;
                for (UINT i = 0; i < count; ++i)
                    bound |= m_Targets[i] && static_cast<StandInRTV*>(m_Targets[i])->Target() == resource;
                bound |= m_DepthTarget && static_cast<StandInDSV*>(m_DepthTarget)->Target() == resource;
                if (bound)
                {
                    slot->Release();
                    slot = nullptr;
                }
            }
        DXGIStandInTrace("OMSetRenderTargets %u%s", count, depth ? " +depth" : "");
    }

    // Writes a pixel value into every pixel and sample of the mip of the slices given; the bits set in
    // keepMask keep their old value (depth-only or stencil-only clears).
    void FillView(ResourceMemory& memory, UINT mip, UINT firstSlice, UINT slices, const uint8_t* pixel, size_t size, uint64_t keepMask,
                  int)
    {
        if (memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        {
            firstSlice = 0;
            slices = 1;
        }
        for (UINT slice = firstSlice; slice < firstSlice + slices && slice < memory.arraySize; ++slice)
        {
            const UINT sub = D3D11CalcSubresource(mip, slice, memory.mips);
            if (sub >= memory.Count())
                continue;
            uint8_t* data = memory.Data(sub);
            const size_t count = memory.subresources[sub].size / size;
            for (size_t i = 0; i < count; ++i)
            {
                uint8_t* out = data + i * size;
                if (keepMask == 0)
                    std::memcpy(out, pixel, size);
                else
                    for (size_t b = 0; b < size; ++b)
                    {
                        const uint8_t keep = static_cast<uint8_t>(keepMask >> (8 * b));
                        out[b] = static_cast<uint8_t>((out[b] & keep) | (pixel[b] & ~keep));
                    }
            }
        }
    }

    void RecordDispatch(UINT x, UINT y, UINT z, bool indirect)
    {
        if (m_Shaders[5] == nullptr)
            return Refuse("%s: no compute shader is set", indirect ? "DispatchIndirect" : "Dispatch");
        D3D11StandInDispatch dispatch;
        dispatch.x = x;
        dispatch.y = y;
        dispatch.z = z;
        dispatch.indirect = indirect;
        dispatch.shader = m_Shaders[5];
        UINT views = 0;
        for (int i = 0; i < 8; ++i)
        {
            dispatch.unorderedViews[i] = m_ComputeUnorderedViews[i];
            views += m_ComputeUnorderedViews[i] != nullptr;
        }
        for (int i = 0; i < 16; ++i)
            dispatch.resources[i] = m_Resources[5][i];
        for (int i = 0; i < 14; ++i)
            dispatch.constantBuffers[i] = m_ConstantBuffers[5][i];
        {
            std::lock_guard<std::mutex> lock(gLogMutex);
            if (gLog.dispatches.size() < kMaxRecordedDraws)
                gLog.dispatches.push_back(dispatch);
        }
        DXGIStandInTrace("%s %u %u %u uavs=%u", indirect ? "DispatchIndirect" : "Dispatch", x, y, z, views);
    }

    // One vertex's inputs as the layout's elements give them (missing components 0, 0, 0, 1).
    bool FetchVertex(const StandInOpaque& layout, const dynamic_array<DXBCSignatureElement>& inputs, UINT vertex,
                     std::vector<DXBCVertexProgram::Register>& registers)
    {
        for (const DXBCSignatureElement& input : inputs)
        {
            if (input.reg >= registers.size())
                registers.resize(input.reg + 1);
            uint32_t* out = registers[input.reg].data();
            const bool integer = input.componentType != 3;
            out[0] = out[1] = out[2] = 0;
            out[3] = integer ? 1u : 0x3F800000u;
            const StandInInputElement* element = nullptr;
            for (const StandInInputElement& e : layout.m_Elements)
                if (strcasecmp(e.semantic.c_str(), input.semantic) == 0 && e.semanticIndex == input.semanticIndex)
                    element = &e;
            if (element == nullptr)
                continue;
            const ResourceMemory* buffer = MemoryOf(m_VertexBuffers[element->slot]);
            const uint32_t format = element->format;
            const int bits = DXGIFormatBitsPerElement(format);
            const size_t at = static_cast<size_t>(m_VertexOffsets[element->slot]) +
                              static_cast<size_t>(element->perInstance ? 0 : vertex) * m_VertexStrides[element->slot] + element->offset;
            if (buffer == nullptr || bits <= 0 || at + static_cast<size_t>(bits / 8) > buffer->bytes.size())
                return false;
            const uint8_t* data = buffer->bytes.data() + at;
            // 32-bit float and integer components (formats 2-4, 6-8, 16-18, 41-43), and 8-bit
            // integers (30 R8G8B8A8_UINT); others are not read here.
            int components = 0;
            if (format >= 2 && format <= 4) components = 4;
            else if (format >= 6 && format <= 8) components = 3;
            else if (format >= 16 && format <= 18) components = 2;
            else if (format >= 41 && format <= 43) components = 1;
            if (components)
                std::memcpy(out, data, static_cast<size_t>(components) * 4);
            else if (format == 30)
                for (int c = 0; c < 4; ++c)
                    out[c] = data[c];
            else
                return false;
        }
        return true;
    }

    // Stream output of a point-list draw: the vertex program runs on the processor for each vertex
    // and the geometry stage's declaration writes its outputs into the targets, one stride a
    // vertex from each target's offset (writes stop at a target's end). Programs the runner cannot
    // run leave the targets as they are (said once in the trace).
    void RunStreamOutput(UINT count, UINT start)
    {
        StandInShaderCode* vertex = dynamic_cast<StandInShaderCode*>(m_Shaders[0]);
        StandInShaderCode* geometry = dynamic_cast<StandInShaderCode*>(m_Shaders[2]);
        const StandInOpaque* layout = dynamic_cast<const StandInOpaque*>(m_InputLayout);
        if (vertex == nullptr || geometry == nullptr || geometry->streamOutput.empty() || layout == nullptr || m_Topology != D3D11_PRIMITIVE_TOPOLOGY_POINTLIST)
            return;
        if (RunnerOf(m_Shaders[0], "stream output") == nullptr)
            return;
        DXBCChunk chunk;
        dynamic_array<DXBCSignatureElement> inputs(kMemTempAlloc), outputs(kMemTempAlloc);
        if (DXBCFindChunk(vertex->bytes.data(), vertex->bytes.size(), DXBCFourCC('I', 'S', 'G', 'N'), chunk) == nullptr ||
            !DXBCReadSignature(chunk, inputs) ||
            DXBCFindChunk(geometry->bytes.data(), geometry->bytes.size(), DXBCFourCC('O', 'S', 'G', 'N'), chunk) == nullptr ||
            !DXBCReadSignature(chunk, outputs))
            return;
        // The vertex stage's typed buffer views: 16-byte elements of 32-bit components.
        auto fetch = [&](uint32_t slot, int32_t element, uint32_t* out) {
            StandInSRV* view = slot < 128 ? static_cast<StandInSRV*>(m_Resources[0][slot]) : nullptr;
            const ResourceMemory* memory = view ? MemoryOf(view->Target()) : nullptr;
            if (memory == nullptr || memory->dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
                return false;
            const D3D11_SHADER_RESOURCE_VIEW_DESC& desc = view->Description();
            if (element < 0 || static_cast<UINT>(element) >= desc.Buffer.NumElements || DXGIFormatBitsPerElement(desc.Format) != 128)
                return false;
            const size_t at = (static_cast<size_t>(desc.Buffer.FirstElement) + static_cast<UINT>(element)) * 16;
            if (at + 16 > memory->bytes.size())
                return false;
            std::memcpy(out, memory->bytes.data() + at, 16);
            return true;
        };
        std::vector<DXBCVertexProgram::Register> registers(16);
        DXBCVertexProgram::Register results[32];
        size_t written[4] = {};
        for (UINT slot = 0; slot < 4; ++slot)
            written[slot] = m_StreamOutOffsets[slot];
        UINT vertices = 0;
        for (UINT v = start; v < start + count; ++v)
        {
            for (DXBCVertexProgram::Register& r : results)
                r.fill(0);
            if (!FetchVertex(*layout, inputs, v, registers) ||
                !vertex->runner->Run(registers.data(), registers.size(), fetch, results, 32))
                break;
            bool fits = true;
            for (UINT slot = 0; slot < 4 && slot < geometry->streamOutputStrides.size(); ++slot)
            {
                const ResourceMemory* target = MemoryOf(m_StreamOutTargets[slot]);
                fits &= target == nullptr || geometry->streamOutputStrides[slot] == 0 ||
                        written[slot] + geometry->streamOutputStrides[slot] <= target->bytes.size();
            }
            if (!fits)
                break;
            size_t at[4] = {written[0], written[1], written[2], written[3]};
            for (size_t e = 0; e < geometry->streamOutput.size(); ++e)
            {
                const D3D11_SO_DECLARATION_ENTRY& entry = geometry->streamOutput[e];
                ResourceMemory* target = entry.OutputSlot < 4 ? MemoryOf(m_StreamOutTargets[entry.OutputSlot]) : nullptr;
                if (entry.Stream != 0 || target == nullptr)
                    continue;
                const std::string& name = geometry->streamOutputNames[e];
                const DXBCSignatureElement* output = nullptr;
                for (const DXBCSignatureElement& o : outputs)
                    if (!name.empty() && strcasecmp(o.semantic, name.c_str()) == 0 && o.semanticIndex == entry.SemanticIndex)
                        output = &o;
                if (output && output->reg < 32)
                    std::memcpy(target->bytes.data() + at[entry.OutputSlot], results[output->reg].data() + entry.StartComponent,
                                static_cast<size_t>(entry.ComponentCount) * 4);
                at[entry.OutputSlot] += static_cast<size_t>(entry.ComponentCount) * 4;
            }
            for (UINT slot = 0; slot < 4 && slot < geometry->streamOutputStrides.size(); ++slot)
                written[slot] += geometry->streamOutputStrides[slot];
            ++vertices;
        }
        // What the first target received, as floats (at most 1,024), for tests of whole player runs.
        if (const ResourceMemory* target = MemoryOf(m_StreamOutTargets[0]))
        {
            const size_t first = m_StreamOutOffsets[0], count = std::min<size_t>((written[0] - first) / 4, 1024);
            std::string values;
            char number[32];
            for (size_t i = 0; i < count; ++i)
            {
                float value;
                std::memcpy(&value, target->bytes.data() + first + 4 * i, 4);
                std::snprintf(number, sizeof(number), i ? ",%.9g" : "%.9g", value);
                values += number;
            }
            DXGIStandInTrace("stream output values %s", values.c_str());
        }
        for (UINT slot = 0; slot < 4; ++slot)
            m_StreamOutOffsets[slot] = static_cast<UINT>(written[slot]);
        DXGIStandInTrace("stream output %u vertices", vertices);
    }

    // A program's runner, loaded once; null (the refusal traced once) when it runs instructions the
    // runner does not.
    static const DXBCVertexProgram* RunnerOf(ID3D11DeviceChild* shader, const char* what)
    {
        StandInShaderCode* code = shader ? dynamic_cast<StandInShaderCode*>(shader) : nullptr;
        if (code == nullptr)
            return nullptr;
        if (!code->runner && code->runnerRefusal.empty())
        {
            auto runner = std::make_unique<DXBCVertexProgram>();
            if (runner->Load(code->bytes.data(), code->bytes.size(), code->runnerRefusal))
                code->runner = std::move(runner);
            else
                DXGIStandInTrace("%s not run: %s", what, code->runnerRefusal.c_str());
        }
        return code->runner.get();
    }

    // The texel of an 8-bit RGBA (or BGRA) texture as linear values (decoded from sRGB for an sRGB
    // view).
    static void ReadTexel(const ResourceMemory& memory, UINT subresource, uint32_t viewFormat, int x, int y, float out[4])
    {
        const SubresourceLayout& layout = memory.subresources[subresource];
        const uint8_t* p = memory.bytes.data() + layout.offset + static_cast<size_t>(y) * layout.rowPitch + static_cast<size_t>(x) * 4;
        const bool bgra = DXGIFormatTypelessFamily(memory.format) == DXGI_FORMAT_B8G8R8A8_TYPELESS;
        const bool srgb = DXGIFormatIsSRGB(viewFormat);
        for (int c = 0; c < 4; ++c)
        {
            const float v = p[bgra && c != 1 && c != 3 ? 2 - c : c] / 255.0f;
            out[c] = srgb && c < 3 ? (v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f)) : v;
        }
    }

    static bool IsRGBA8Family(uint32_t format)
    {
        const uint32_t family = DXGIFormatTypelessFamily(format);
        return family == DXGI_FORMAT_R8G8B8A8_TYPELESS || family == DXGI_FORMAT_B8G8R8A8_TYPELESS;
    }

    // The pixel stage's 2D texture read: an 8-bit RGBA texture of one sample through its view, with
    // the sampler's magnification filter (point or bilinear) and its wrap or clamp addressing (a
    // missing sampler is the runtime's default: linear, clamped).
    bool SampleTexture(uint32_t slot, uint32_t samplerSlot, float u, float v, float out[4])
    {
        StandInSRV* view = slot < 128 ? dynamic_cast<StandInSRV*>(m_Resources[1][slot]) : nullptr;
        const ResourceMemory* memory = view ? MemoryOf(view->Target()) : nullptr;
        if (memory == nullptr || memory->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || memory->samples != 1 || !IsRGBA8Family(memory->format))
            return false;
        const D3D11_SHADER_RESOURCE_VIEW_DESC& desc = view->Description();
        const UINT mip = std::min(desc.Range.MostDetailedMip, memory->mips - 1);
        const UINT slice = desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY ? std::min(desc.Range.FirstArraySlice, memory->arraySize - 1) : 0;
        const UINT subresource = D3D11CalcSubresource(mip, slice, memory->mips);
        const int width = static_cast<int>(memory->subresources[subresource].width);
        const int height = static_cast<int>(memory->subresources[subresource].height);
        D3D11_SAMPLER_DESC sampler{};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
        if (samplerSlot < 16)
            if (StandInSamplerState* state = dynamic_cast<StandInSamplerState*>(m_Samplers[1][samplerSlot]))
                sampler = state->Description();
        auto address = [](int i, int size, UINT mode) {
            if (mode == D3D11_TEXTURE_ADDRESS_WRAP)
                return ((i % size) + size) % size;
            return std::min(size - 1, std::max(0, i));
        };
        const float x = u * static_cast<float>(width), y = v * static_cast<float>(height);
        if ((static_cast<UINT>(sampler.Filter) & 0x4) == 0)
        {
            ReadTexel(*memory, subresource, desc.Format, address(static_cast<int>(std::floor(x)), width, sampler.AddressU),
                      address(static_cast<int>(std::floor(y)), height, sampler.AddressV), out);
            return true;
        }
        const float fx = x - 0.5f, fy = y - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
        float corners[4][4];
        ReadTexel(*memory, subresource, desc.Format, address(x0, width, sampler.AddressU), address(y0, height, sampler.AddressV), corners[0]);
        ReadTexel(*memory, subresource, desc.Format, address(x0 + 1, width, sampler.AddressU), address(y0, height, sampler.AddressV), corners[1]);
        ReadTexel(*memory, subresource, desc.Format, address(x0, width, sampler.AddressU), address(y0 + 1, height, sampler.AddressV), corners[2]);
        ReadTexel(*memory, subresource, desc.Format, address(x0 + 1, width, sampler.AddressU), address(y0 + 1, height, sampler.AddressV),
                  corners[3]);
        for (int c = 0; c < 4; ++c)
            out[c] = (corners[0][c] * (1 - ax) + corners[1][c] * ax) * (1 - ay) + (corners[2][c] * (1 - ax) + corners[3][c] * ax) * ay;
        return true;
    }

    // A triangle draw into a swap chain's buffer is rasterised, so that what a device draws into the
    // window (its presentation blit) reaches the window's picture: both programs run on the
    // processor, the target is an 8-bit RGBA single-sample buffer, blending is off and depth is
    // neither tested nor written. Every other draw is only recorded.
    void RasteriseIntoSwapChain(UINT count, UINT start)
    {
        StandInRTV* rtv = m_TargetCount ? dynamic_cast<StandInRTV*>(m_Targets[0]) : nullptr;
        ResourceMemory* target = rtv ? MemoryOf(rtv->Target()) : nullptr;
        if (target == nullptr || !target->swapChainBuffer || target->samples != 1 || !IsRGBA8Family(target->format))
            return;
        if (m_Topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST && m_Topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP)
            return;
        if (StandInBlendState* blend = dynamic_cast<StandInBlendState*>(m_BlendState))
            if (blend->Description().RenderTarget[0].BlendEnable)
                return;
        if (m_DepthTarget)
            if (StandInDepthStencilState* depth = dynamic_cast<StandInDepthStencilState*>(m_DepthStencilState))
                if (depth->Description().DepthEnable &&
                    (depth->Description().DepthFunc != D3D11_COMPARISON_ALWAYS || depth->Description().DepthWriteMask != 0))
                    return;
        const StandInOpaque* layout = dynamic_cast<const StandInOpaque*>(m_InputLayout);
        const DXBCVertexProgram* vertexProgram = RunnerOf(m_Shaders[0], "vertex program");
        const DXBCVertexProgram* pixelProgram = RunnerOf(m_Shaders[1], "pixel program");
        if (layout == nullptr || vertexProgram == nullptr || pixelProgram == nullptr || pixelProgram->ProgramType() != 0)
            return;
        const StandInShaderCode& vertexCode = *dynamic_cast<StandInShaderCode*>(m_Shaders[0]);
        const StandInShaderCode& pixelCode = *dynamic_cast<StandInShaderCode*>(m_Shaders[1]);
        DXBCChunk chunk;
        dynamic_array<DXBCSignatureElement> vsInputs(kMemTempAlloc), vsOutputs(kMemTempAlloc), psInputs(kMemTempAlloc), psOutputs(kMemTempAlloc);
        const auto signature = [&](const StandInShaderCode& code, char last, dynamic_array<DXBCSignatureElement>& out) {
            return DXBCFindChunk(code.bytes.data(), code.bytes.size(), DXBCFourCC(last, 'S', 'G', 'N'), chunk) != nullptr &&
                   DXBCReadSignature(chunk, out);
        };
        if (!signature(vertexCode, 'I', vsInputs) || !signature(vertexCode, 'O', vsOutputs) || !signature(pixelCode, 'I', psInputs) ||
            !signature(pixelCode, 'O', psOutputs))
            return;
        int positionReg = -1, colorReg = -1;
        for (const DXBCSignatureElement& e : vsOutputs)
            if (e.systemValue == 1 && e.reg < 32)
                positionReg = static_cast<int>(e.reg);
        for (const DXBCSignatureElement& e : psOutputs)
            if (strcasecmp(e.semantic, "SV_Target") == 0 && e.semanticIndex == 0 && e.reg < 32)
                colorReg = static_cast<int>(e.reg);
        if (positionReg < 0 || colorReg < 0)
            return;
        // Each pixel input comes from the vertex output of its semantic (-1: the pixel's position).
        std::vector<std::pair<uint32_t, int>> links;
        for (const DXBCSignatureElement& in : psInputs)
        {
            int from = -2;
            if (in.systemValue == 1)
                from = -1;
            for (const DXBCSignatureElement& out : vsOutputs)
                if (strcasecmp(out.semantic, in.semantic) == 0 && out.semanticIndex == in.semanticIndex && out.reg < 32)
                    from = static_cast<int>(out.reg);
            if (from != -2 && in.reg < 32)
                links.emplace_back(in.reg, from);
        }

        // The vertices, through the vertex program.
        std::vector<std::array<DXBCVertexProgram::Register, 32>> vertices(count);
        std::vector<DXBCVertexProgram::Register> registers(16);
        const DXBCVertexProgram::BufferFetch noBuffers;
        for (UINT i = 0; i < count; ++i)
        {
            for (DXBCVertexProgram::Register& r : vertices[i])
                r.fill(0);
            if (!FetchVertex(*layout, vsInputs, start + i, registers) ||
                !vertexProgram->Run(registers.data(), registers.size(), noBuffers, vertices[i].data(), 32))
                return;
        }
        const D3D11_RENDER_TARGET_VIEW_DESC& view = rtv->Description();
        const uint32_t viewFormat = view.Format == DXGI_FORMAT_UNKNOWN ? target->format : view.Format;
        const UINT slice = view.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ? view.Range.FirstArraySlice : 0;
        const UINT subresource = D3D11CalcSubresource(view.Range.MostDetailedMip, slice, target->mips);
        if (subresource >= target->Count())
            return;
        const SubresourceLayout& out = target->subresources[subresource];
        // The pixels drawn: the viewport's, inside the target, and inside the scissor rectangle when on.
        float left = std::max(0.0f, m_Viewport.TopLeftX), top = std::max(0.0f, m_Viewport.TopLeftY);
        float right = std::min(static_cast<float>(out.width), m_Viewport.TopLeftX + m_Viewport.Width);
        float bottom = std::min(static_cast<float>(out.height), m_Viewport.TopLeftY + m_Viewport.Height);
        if (StandInRasterizerState* raster = dynamic_cast<StandInRasterizerState*>(m_RasterizerState))
            if (raster->Description().ScissorEnable)
            {
                left = std::max(left, static_cast<float>(m_Scissor.left));
                top = std::max(top, static_cast<float>(m_Scissor.top));
                right = std::min(right, static_cast<float>(m_Scissor.right));
                bottom = std::min(bottom, static_cast<float>(m_Scissor.bottom));
            }
        const DXBCVertexProgram::TextureSample sample = [this](uint32_t slot, uint32_t sampler, float u, float v, float texel[4]) {
            return SampleTexture(slot, sampler, u, v, texel);
        };
        const auto asFloat = [](uint32_t bits) {
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        };
        const auto asBits = [](float f) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            return bits;
        };
        UINT pixels = 0;
        const UINT triangles = m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? count / 3 : (count >= 3 ? count - 2 : 0);
        for (UINT t = 0; t < triangles; ++t)
        {
            const UINT corner[3] = {m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? 3 * t : t,
                                    m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? 3 * t + 1 : t + 1,
                                    m_Topology == D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ? 3 * t + 2 : t + 2};
            float sx[3], sy[3], invW[3];
            bool behind = false;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t* p = vertices[corner[k]][positionReg].data();
                const float w = asFloat(p[3]);
                behind |= !(w > 0.0f);
                invW[k] = 1.0f / w;
                sx[k] = m_Viewport.TopLeftX + (asFloat(p[0]) * invW[k] + 1.0f) * 0.5f * m_Viewport.Width;
                sy[k] = m_Viewport.TopLeftY + (1.0f - asFloat(p[1]) * invW[k]) * 0.5f * m_Viewport.Height;
            }
            const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
            if (behind || area == 0.0f)
                continue;
            const int x0 = static_cast<int>(std::max(left, std::floor(std::min({sx[0], sx[1], sx[2]}))));
            const int x1 = static_cast<int>(std::min(right, std::ceil(std::max({sx[0], sx[1], sx[2]}))));
            const int y0 = static_cast<int>(std::max(top, std::floor(std::min({sy[0], sy[1], sy[2]}))));
            const int y1 = static_cast<int>(std::min(bottom, std::ceil(std::max({sy[0], sy[1], sy[2]}))));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                    float b[3];
                    for (int k = 0; k < 3; ++k)
                    {
                        const int i = (k + 1) % 3, j = (k + 2) % 3;
                        b[k] = ((sx[j] - sx[i]) * (py - sy[i]) - (px - sx[i]) * (sy[j] - sy[i])) / area;
                    }
                    if (b[0] < 0.0f || b[1] < 0.0f || b[2] < 0.0f)
                        continue;
                    // Perspective-correct values of the vertex outputs at the pixel's centre.
                    const float weight = b[0] * invW[0] + b[1] * invW[1] + b[2] * invW[2];
                    std::vector<DXBCVertexProgram::Register> inputs(32);
                    for (const auto& link : links)
                        for (int c = 0; c < 4; ++c)
                        {
                            float value;
                            if (link.second < 0)
                                value = c == 0 ? px : c == 1 ? py : c == 3 ? weight : 0.0f;
                            else
                            {
                                value = 0.0f;
                                for (int k = 0; k < 3; ++k)
                                    value += b[k] * invW[k] * asFloat(vertices[corner[k]][link.second][c]);
                                value /= weight;
                            }
                            inputs[link.first][c] = asBits(value);
                        }
                    DXBCVertexProgram::Register results[32];
                    for (DXBCVertexProgram::Register& r : results)
                        r.fill(0);
                    if (!pixelProgram->Run(inputs.data(), inputs.size(), noBuffers, results, 32, &sample))
                        return;
                    float color[4];
                    for (int c = 0; c < 4; ++c)
                        color[c] = asFloat(results[colorReg][c]);
                    uint8_t encoded[16];
                    size_t size = 0;
                    if (!EncodeColor(viewFormat, color, encoded, &size) || size != 4)
                        return;
                    std::memcpy(target->bytes.data() + out.offset + static_cast<size_t>(y) * out.rowPitch + static_cast<size_t>(x) * 4, encoded, 4);
                    ++pixels;
                }
        }
        DXGIStandInTrace("rasterised %u pixels", pixels);
    }

    void Record(const char* kind, UINT count, UINT instances, UINT start, int32_t base)
    {
        Guard guard(*this, kind);
        D3D11StandInDraw draw;
        draw.kind = kind;
        draw.count = count;
        draw.instanceCount = instances;
        draw.start = start;
        draw.baseVertex = base;
        draw.topology = m_Topology;
        draw.inputLayout = m_InputLayout;
        for (int i = 0; i < 6; ++i)
            draw.shaders[i] = m_Shaders[i];
        draw.blendState = m_BlendState;
        draw.depthStencilState = m_DepthStencilState;
        draw.stencilRef = m_StencilRef;
        draw.rasterizerState = m_RasterizerState;
        draw.viewport = m_Viewport;
        draw.scissor = m_Scissor;
        for (int stage = 0; stage < 6; ++stage)
            for (int slot = 0; slot < 14; ++slot)
                draw.constantBuffers[stage][slot] = m_ConstantBuffers[stage][slot];
        draw.renderTargetCount = m_TargetCount;
        for (int i = 0; i < 8; ++i)
        {
            draw.renderTargets[i] = m_Targets[i];
            draw.pixelResources[i] = m_Resources[1][i];
            draw.pixelSamplers[i] = m_Samplers[1][i];
        }
        draw.depthTarget = m_DepthTarget;
        draw.vertexBuffer = m_VertexBuffers[0];
        draw.streamOutTarget = m_StreamOutTargets[0];
        if (m_StreamOutTargets[0] && (std::strcmp(kind, "Draw") == 0 || std::strcmp(kind, "DrawInstanced") == 0))
            RunStreamOutput(count, start);
        else if (m_StreamOutTargets[0] == nullptr && std::strcmp(kind, "Draw") == 0)
            RasteriseIntoSwapChain(count, start);
        {
            std::lock_guard<std::mutex> lock(gLogMutex);
            if (gLog.draws.size() < kMaxRecordedDraws)
                gLog.draws.push_back(draw);
        }
        // The first target's size and the first 16 constants of the vertex stage's buffer at slot 0
        // (where the engine's programs keep their per-draw matrices) go with the draw's line.
        char target[32] = "";
        if (m_Targets[0])
            if (const ResourceMemory* memory = MemoryOf(static_cast<StandInRTV*>(m_Targets[0])->Target()))
                std::snprintf(target, sizeof(target), " rt=%ux%u", memory->width, memory->height);
        char constants[16 * 18 + 8] = "";
        if (const ResourceMemory* buffer = MemoryOf(m_ConstantBuffers[0][0]))
            if (buffer->bytes.size() >= 64)
            {
                float values[16];
                std::memcpy(values, buffer->bytes.data(), 64);
                int at = std::snprintf(constants, sizeof(constants), " vscb0=");
                for (int i = 0; i < 16 && at < int(sizeof(constants)); ++i)
                    at += std::snprintf(constants + at, sizeof(constants) - at, i ? ",%.9g" : "%.9g", values[i]);
            }
        // A draw into a stream-output buffer names its stride (the geometry stage's first).
        char streamOut[32] = "";
        if (m_StreamOutTargets[0])
            if (const StandInShaderCode* code = dynamic_cast<const StandInShaderCode*>(m_Shaders[2]))
                if (!code->streamOutputStrides.empty())
                    std::snprintf(streamOut, sizeof(streamOut), " so=%u", code->streamOutputStrides[0]);
        DXGIStandInTrace("%s %u x%u start=%u topology=%u targets=%u%s%s%s", kind, count, instances, start, m_Topology, m_TargetCount, target,
                         constants, streamOut);
    }

    void ClearBindings()
    {
        for (auto& stage : m_Resources)
            for (auto*& slot : stage)
                Hold<ID3D11ShaderResourceView>(slot, nullptr);
        for (auto& stage : m_Samplers)
            for (auto*& slot : stage)
                Hold<ID3D11SamplerState>(slot, nullptr);
        for (auto& stage : m_ConstantBuffers)
            for (auto*& slot : stage)
                Hold<ID3D11Buffer>(slot, nullptr);
        for (auto*& shader : m_Shaders)
            Hold<ID3D11DeviceChild>(shader, nullptr);
        for (auto*& buffer : m_VertexBuffers)
            Hold<ID3D11Buffer>(buffer, nullptr);
        for (auto*& target : m_Targets)
            Hold<ID3D11RenderTargetView>(target, nullptr);
        for (auto*& view : m_UnorderedViews)
            Hold<ID3D11UnorderedAccessView>(view, nullptr);
        for (auto*& view : m_ComputeUnorderedViews)
            Hold<ID3D11UnorderedAccessView>(view, nullptr);
        for (auto*& buffer : m_StreamOutTargets)
            Hold<ID3D11Buffer>(buffer, nullptr);
        Hold<ID3D11Buffer>(m_IndexBuffer, nullptr);
        Hold<ID3D11InputLayout>(m_InputLayout, nullptr);
        Hold<ID3D11DepthStencilView>(m_DepthTarget, nullptr);
        Hold<ID3D11BlendState>(m_BlendState, nullptr);
        Hold<ID3D11DepthStencilState>(m_DepthStencilState, nullptr);
        Hold<ID3D11RasterizerState>(m_RasterizerState, nullptr);
        m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
        m_TargetCount = 0;
        m_StencilRef = 0;
        m_Viewport = D3D11_VIEWPORT{};
    }

    static constexpr uint32_t kIndexFormat16 = 57;  // R16_UINT
    static constexpr uint32_t kIndexFormat32 = 42;  // R32_UINT

    StandInDevice& m_Device;
    PrivateDataStore m_PrivateData;
    std::atomic<std::thread::id> m_Inside{};
    ID3D11ShaderResourceView* m_Resources[6][128] = {};
    ID3D11SamplerState* m_Samplers[6][16] = {};
    ID3D11Buffer* m_ConstantBuffers[6][14] = {};
    ID3D11DeviceChild* m_Shaders[6] = {};
    ID3D11Buffer* m_VertexBuffers[32] = {};
    ID3D11Buffer* m_IndexBuffer = nullptr;
    ID3D11InputLayout* m_InputLayout = nullptr;
    ID3D11RenderTargetView* m_Targets[8] = {};
    ID3D11UnorderedAccessView* m_UnorderedViews[8] = {};
    ID3D11UnorderedAccessView* m_ComputeUnorderedViews[64] = {};
    ID3D11Buffer* m_StreamOutTargets[4] = {};
    UINT m_VertexStrides[32] = {};
    UINT m_VertexOffsets[32] = {};
    UINT m_StreamOutOffsets[4] = {};
    ID3D11DepthStencilView* m_DepthTarget = nullptr;
    UINT m_TargetCount = 0;
    ID3D11BlendState* m_BlendState = nullptr;
    ID3D11DepthStencilState* m_DepthStencilState = nullptr;
    UINT m_StencilRef = 0;
    ID3D11RasterizerState* m_RasterizerState = nullptr;
    D3D11_VIEWPORT m_Viewport{};
    RECT m_Scissor{};
    UINT m_Topology = 0;
    int m_QueryLatency = 0;
    uint64_t m_Clock = 0;
};

// ---------------------------------------------------------------------------------------------
// The device

StandInDevice::StandInDevice(const DXGIAdapterProfile& profile, IDXGIAdapter* adapter, uint32_t level, UINT flags)
    : m_Shared(std::make_shared<DeviceShared>()), m_Adapter(adapter), m_Flags(flags)
{
    m_Shared->device = this;
    m_Shared->featureLevel = level;
    m_Shared->profile = profile;
    if (m_Adapter)
        m_Adapter->AddRef();
    m_Context = new StandInContext(*this);
}

StandInDevice::~StandInDevice()
{
    delete m_Context;
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        m_Shared->device = nullptr;
    }
    if (m_Adapter)
        m_Adapter->Release();
}

HRESULT StandInDevice::QueryInterface(const IID& iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ID3D11Device) ||
        ((IsEqualIID(iid, IID_ID3D11Device1) || IsEqualIID(iid, IID_ID3D11Device2)) && !m_Shared->profile.noDevice1))
        return Give(object);
    if (IsEqualIID(iid, IID_IDXGIDevice) || IsEqualIID(iid, IID_IDXGIObject))
    {
        *object = static_cast<IDXGIDevice*>(&m_DXGIFace);
        AddRef();
        return S_OK;
    }
    if (IsEqualIID(iid, IID_IDXGIBufferSource))
    {
        *object = static_cast<IDXGIBufferSource*>(&m_BufferFace);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

void StandInDevice::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (context == nullptr)
        return;
    *context = m_Context;
    m_Context->AddRef();
}

void StandInDevice::GetResourceTiling(ID3D11Resource* resource, UINT* tilesForResource, D3D11_PACKED_MIP_DESC* packedMips,
                                      D3D11_TILE_SHAPE* tileShape, UINT* tilingCount, UINT firstTiling, D3D11_SUBRESOURCE_TILING* tilings)
{
    CountCall("GetResourceTiling");
    ResourceMemory* memory = MemoryOf(resource);
    const bool tiled = memory && memory->tiled;
    if (tilesForResource)
        *tilesForResource = tiled ? static_cast<UINT>(memory->tileMap.size()) : 0;
    if (packedMips)
    {
        *packedMips = D3D11_PACKED_MIP_DESC{};
        if (tiled)
        {
            packedMips->NumStandardMips = static_cast<uint8_t>(memory->standardMips);
            packedMips->NumPackedMips = static_cast<uint8_t>(memory->mips - memory->standardMips);
            packedMips->NumTilesForPackedMips = memory->packedTiles;
            packedMips->StartTileIndexInOverallResource = memory->firstTile[memory->Count()];
        }
    }
    if (tileShape)
        *tileShape = tiled ? D3D11_TILE_SHAPE{memory->tileWidth, memory->tileHeight, 1} : D3D11_TILE_SHAPE{};
    if (tilingCount == nullptr)
        return;
    const UINT available = tiled && firstTiling < memory->Count() ? memory->Count() - firstTiling : 0;
    const UINT count = std::min(*tilingCount, available);
    for (UINT i = 0; i < count && tilings; ++i)
    {
        const UINT sub = firstTiling + i, mip = sub % memory->mips;
        if (memory->IsPackedSubresource(sub))
            tilings[i] = D3D11_SUBRESOURCE_TILING{0, 0, 0, D3D11_PACKED_TILE};
        else
            tilings[i] = D3D11_SUBRESOURCE_TILING{(std::max(1u, memory->width >> mip) + memory->tileWidth - 1) / memory->tileWidth,
                                                  static_cast<uint16_t>((std::max(1u, memory->height >> mip) + memory->tileHeight - 1) /
                                                                        memory->tileHeight),
                                                  1, memory->firstTile[sub]};
    }
    *tilingCount = count;
    DXGIStandInTrace("GetResourceTiling %s", tiled ? "tiled" : "not tiled");
}

HRESULT StandInDevice::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer)
{
    CountCall("CreateBuffer");
    if (buffer)
        *buffer = nullptr;
    if (desc == nullptr || desc->ByteWidth == 0 || desc->ByteWidth > (128u << 20))
    {
        Refuse("CreateBuffer: size %u", desc ? desc->ByteWidth : 0);
        return E_INVALIDARG;
    }
    const bool cpuWrite = (desc->CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) != 0;
    const bool cpuRead = (desc->CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
    bool ok = true;
    switch (desc->Usage)
    {
        case D3D11_USAGE_DEFAULT: ok = desc->CPUAccessFlags == 0; break;
        case D3D11_USAGE_IMMUTABLE: ok = desc->CPUAccessFlags == 0 && data != nullptr; break;
        case D3D11_USAGE_DYNAMIC: ok = cpuWrite && !cpuRead && !(desc->BindFlags & (D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_STREAM_OUTPUT)); break;
        case D3D11_USAGE_STAGING: ok = desc->BindFlags == 0 && (cpuRead || cpuWrite); break;
        default: ok = false;
    }
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && ((desc->ByteWidth % 16) != 0 || desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER))
        ok = false;
    // Structured, raw and indirect-argument buffers, and unordered access (feature level 11.0 on).
    const UINT structured = desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    const UINT raw = desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    if (structured &&
        (raw || (desc->MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) || desc->StructureByteStride == 0 ||
         desc->StructureByteStride > 2048 || (desc->StructureByteStride % 4) != 0 || (desc->ByteWidth % desc->StructureByteStride) != 0))
    {
        Refuse("CreateBuffer: structured buffer of %u bytes with stride %u and misc 0x%x", desc->ByteWidth, desc->StructureByteStride,
               desc->MiscFlags);
        return E_INVALIDARG;
    }
    if (raw && !(desc->BindFlags & (D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS)))
        ok = false;
    if (desc->MiscFlags & D3D11_RESOURCE_MISC_TILE_POOL)
    {
        if (m_Shared->profile.tiledResourcesTier == 0 || m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0)
        {
            Refuse("CreateBuffer: tile pools are not supported by this adapter");
            return E_INVALIDARG;
        }
        if (desc->MiscFlags != D3D11_RESOURCE_MISC_TILE_POOL || desc->Usage != D3D11_USAGE_DEFAULT || desc->BindFlags != 0 ||
            desc->CPUAccessFlags != 0 || data != nullptr || desc->ByteWidth % D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES != 0)
        {
            Refuse("CreateBuffer: a tile pool of %u bytes needs default usage, no binding, no data and whole 64 KiB tiles", desc->ByteWidth);
            return E_INVALIDARG;
        }
    }
    if ((desc->BindFlags & D3D11_BIND_UNORDERED_ACCESS) && m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0)
    {
        Refuse("CreateBuffer: unordered access needs feature level 11.0");
        return E_INVALIDARG;
    }
    if (!ok)
    {
        Refuse("CreateBuffer: usage %u with CPU access 0x%x and bind 0x%x", static_cast<unsigned>(desc->Usage), desc->CPUAccessFlags,
               desc->BindFlags);
        return E_INVALIDARG;
    }
    if (buffer == nullptr)
        return S_FALSE;
    StandInBuffer* made = new StandInBuffer(m_Shared);
    made->desc = *desc;
    made->dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    made->width = desc->ByteWidth;
    made->usage = desc->Usage;
    made->bind = desc->BindFlags;
    made->cpu = desc->CPUAccessFlags;
    made->misc = desc->MiscFlags;
    made->stride = structured ? desc->StructureByteStride : 0;
    made->Layout();
    if (data != nullptr)
    {
        if (data->pSysMem == nullptr)
        {
            made->Release();
            Refuse("CreateBuffer: initial data without bytes");
            return E_INVALIDARG;
        }
        std::memcpy(made->Data(0), data->pSysMem, desc->ByteWidth);
    }
    DXGIStandInTrace("CreateBuffer %u bytes usage=%u bind=0x%x", desc->ByteWidth, static_cast<unsigned>(desc->Usage), desc->BindFlags);
    *buffer = made;
    return S_OK;
}

HRESULT StandInDevice::CreateTextureChecked(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* data, StandInTexture2D** out)
{
    *out = nullptr;
    const UINT maxSize = MaxTextureSizeForLevel(m_Shared->featureLevel);
    const bool cube = (desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    const UINT maxCube = m_Shared->featureLevel >= D3D_FEATURE_LEVEL_10_0 ? maxSize : m_Shared->featureLevel >= D3D_FEATURE_LEVEL_9_3 ? 4096 : 512;
    const char* refusal = nullptr;
    UINT tileWidth = 0, tileHeight = 0;
    const UINT fullMips = FullMipCount(desc.Width, desc.Height, 1);
    const bool cpuWrite = (desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) != 0;
    const bool cpuRead = (desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > maxSize || desc.Height > maxSize)
        refusal = "size outside the feature level's limits";
    else if (cube && (desc.Width > maxCube || desc.Width != desc.Height || desc.ArraySize % 6 != 0))
        refusal = "cube map size or face count";
    else if (desc.ArraySize == 0 || desc.ArraySize > 2048 || (m_Shared->featureLevel < D3D_FEATURE_LEVEL_10_0 && desc.ArraySize > 1 && !cube))
        refusal = "array size";
    else if (!FormatSupported(*m_Shared, desc.Format))
        refusal = "format not supported";
    else if (desc.MipLevels > fullMips)
        refusal = "more mips than the size allows";
    else if (desc.SampleDesc.Count == 0 || !SampleCountSupported(desc.SampleDesc.Count) || desc.SampleDesc.Quality != 0)
        refusal = "sample count not supported";
    else if (desc.SampleDesc.Count > 1 && (desc.MipLevels != 1 || DXGIFormatIsBlockCompressed(desc.Format) || desc.Usage != D3D11_USAGE_DEFAULT))
        refusal = "multisampled textures have one mip, an uncompressed format and default usage";
    else if ((desc.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS)) &&
             DXGIFormatIsBlockCompressed(desc.Format))
        refusal = "block-compressed formats are not render or depth targets";
    else if ((desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) && DepthFamily(desc.Format) == 0)
        refusal = "depth binding needs a depth format";
    else if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) && (desc.BindFlags & D3D11_BIND_DEPTH_STENCIL))
        refusal = "render target and depth binding together";
    else if (DXGIFormatIsDepth(desc.Format) && (desc.BindFlags & D3D11_BIND_SHADER_RESOURCE))
        refusal = "a depth format cannot be read by shaders (use its typeless format)";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) &&
             (m_Shared->profile.tiledResourcesTier == 0 || m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0))
        refusal = "tiled resources are not supported by this adapter";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) &&
             (desc.Usage != D3D11_USAGE_DEFAULT || desc.CPUAccessFlags != 0 || data != nullptr || desc.SampleDesc.Count != 1 ||
              desc.MiscFlags != D3D11_RESOURCE_MISC_TILED || !StandardTileShape(desc.Format, &tileWidth, &tileHeight)))
        refusal = "tiled textures have default usage, no initial data, one sample and a tileable format";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) && desc.BindFlags != D3D11_BIND_SHADER_RESOURCE)
        refusal = "the in-memory runtime's tiled textures are bound for shader reading only";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) &&
             (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM && desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB && desc.Format != 88 && desc.Format != 90))
        refusal = "GDI compatible textures are BGRA";
    else
        switch (desc.Usage)
        {
            case D3D11_USAGE_DEFAULT:
                if (desc.CPUAccessFlags != 0)
                    refusal = "default usage with CPU access";
                break;
            case D3D11_USAGE_IMMUTABLE:
                if (desc.CPUAccessFlags != 0 || data == nullptr)
                    refusal = "immutable usage needs initial data and no CPU access";
                break;
            case D3D11_USAGE_DYNAMIC:
                if (!cpuWrite || cpuRead || desc.MipLevels != 1 || desc.ArraySize != 1 ||
                    (desc.BindFlags & ~static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE)) != 0)
                    refusal = "dynamic usage needs CPU write only, one mip, one slice, shader binding only";
                break;
            case D3D11_USAGE_STAGING:
                if (desc.BindFlags != 0 || (!cpuRead && !cpuWrite))
                    refusal = "staging usage needs CPU access and no binding";
                break;
            default: refusal = "unknown usage";
        }
    if (refusal != nullptr)
    {
        Refuse("CreateTexture2D %ux%u mips=%u slices=%u format=%u samples=%u usage=%u: %s", desc.Width, desc.Height, desc.MipLevels,
               desc.ArraySize, static_cast<unsigned>(desc.Format), desc.SampleDesc.Count, static_cast<unsigned>(desc.Usage), refusal);
        return E_INVALIDARG;
    }
    StandInTexture2D* made = new StandInTexture2D(m_Shared);
    made->desc = desc;
    made->desc.MipLevels = desc.MipLevels == 0 ? fullMips : desc.MipLevels;
    made->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    made->format = desc.Format;
    made->width = desc.Width;
    made->height = desc.Height;
    made->mips = made->desc.MipLevels;
    made->arraySize = desc.ArraySize;
    made->samples = desc.SampleDesc.Count;
    made->usage = desc.Usage;
    made->bind = desc.BindFlags;
    made->cpu = desc.CPUAccessFlags;
    made->misc = desc.MiscFlags;
    if (desc.MiscFlags & D3D11_RESOURCE_MISC_TILED)
    {
        made->tiled = true;
        made->tileWidth = tileWidth;
        made->tileHeight = tileHeight;
        made->standardMips = StandardMipCount(desc.Width, desc.Height, made->mips, tileWidth, tileHeight, m_Shared->profile.tiledResourcesTier);
    }
    made->Layout();
    if (data != nullptr && (made->samples > 1 || !made->Fill(data)))
    {
        made->Release();
        Refuse("CreateTexture2D: initial data missing bytes or pitches too small");
        return E_INVALIDARG;
    }
    DXGIStandInTrace("CreateTexture2D %ux%u mips=%u slices=%u format=%u samples=%u usage=%u bind=0x%x", desc.Width, desc.Height,
                     made->mips, desc.ArraySize, static_cast<unsigned>(desc.Format), desc.SampleDesc.Count,
                     static_cast<unsigned>(desc.Usage), desc.BindFlags);
    *out = made;
    return S_OK;
}

HRESULT StandInDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture)
{
    CountCall("CreateTexture2D");
    if (texture)
        *texture = nullptr;
    if (desc == nullptr)
    {
        Refuse("CreateTexture2D: no description");
        return E_INVALIDARG;
    }
    StandInTexture2D* made = nullptr;
    const HRESULT hr = CreateTextureChecked(*desc, data, &made);
    if (hr < 0)
        return hr;
    if (texture == nullptr)
    {
        made->Release();
        return S_FALSE;
    }
    *texture = made;
    return S_OK;
}

HRESULT StandInDevice::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture)
{
    CountCall("CreateTexture3D");
    if (texture)
        *texture = nullptr;
    const UINT maxSize = m_Shared->featureLevel >= D3D_FEATURE_LEVEL_10_0 ? 2048 : 256;
    if (desc == nullptr || desc->Width == 0 || desc->Height == 0 || desc->Depth == 0 || desc->Width > maxSize || desc->Height > maxSize ||
        desc->Depth > maxSize || !FormatSupported(*m_Shared, desc->Format) || desc->MipLevels > FullMipCount(desc->Width, desc->Height, desc->Depth) ||
        (desc->Usage == D3D11_USAGE_IMMUTABLE && data == nullptr) || (desc->Usage == D3D11_USAGE_DEFAULT && desc->CPUAccessFlags != 0) ||
        (desc->Usage == D3D11_USAGE_STAGING && desc->BindFlags != 0) || (desc->BindFlags & D3D11_BIND_DEPTH_STENCIL))
    {
        Refuse("CreateTexture3D: description refused");
        return E_INVALIDARG;
    }
    StandInTexture3D* made = new StandInTexture3D(m_Shared);
    made->desc = *desc;
    made->desc.MipLevels = desc->MipLevels == 0 ? FullMipCount(desc->Width, desc->Height, desc->Depth) : desc->MipLevels;
    made->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    made->format = desc->Format;
    made->width = desc->Width;
    made->height = desc->Height;
    made->depth = desc->Depth;
    made->mips = made->desc.MipLevels;
    made->usage = desc->Usage;
    made->bind = desc->BindFlags;
    made->cpu = desc->CPUAccessFlags;
    made->misc = desc->MiscFlags;
    made->Layout();
    if (data != nullptr && !made->Fill(data))
    {
        made->Release();
        Refuse("CreateTexture3D: initial data missing bytes");
        return E_INVALIDARG;
    }
    DXGIStandInTrace("CreateTexture3D %ux%ux%u mips=%u format=%u", desc->Width, desc->Height, desc->Depth, made->mips,
                     static_cast<unsigned>(desc->Format));
    if (texture == nullptr)
    {
        made->Release();
        return S_FALSE;
    }
    *texture = made;
    return S_OK;
}

namespace
{
// Checks a view's mip and slice range against its resource; fills a default range for a missing description.
bool CheckViewRange(const ResourceMemory& memory, D3D11_VIEW_RANGE& range, bool mipRange)
{
    if (mipRange)
    {
        if (range.MipLevels == 0xFFFFFFFFu || range.MipLevels == 0)
            range.MipLevels = memory.mips - std::min(memory.mips, range.MostDetailedMip);
        if (range.MostDetailedMip >= memory.mips || range.MostDetailedMip + range.MipLevels > memory.mips)
            return false;
    }
    else if (range.MostDetailedMip >= memory.mips)
        return false;
    const UINT slices = memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? std::max(1u, memory.depth >> range.MostDetailedMip)
                                                                             : memory.arraySize;
    if (range.ArraySize == 0 || range.ArraySize == 0xFFFFFFFFu)
        range.ArraySize = slices - std::min(slices, range.FirstArraySlice);
    return range.FirstArraySlice < slices && range.FirstArraySlice + range.ArraySize <= slices;
}

bool ViewDimensionFits(const ResourceMemory& memory, UINT dimension, char kind)
{
    const bool ms = memory.samples > 1;
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return dimension == 1;
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        return kind == 'D' ? false : dimension == 8;
    if (kind == 'D')
        return ms ? (dimension == D3D11_DSV_DIMENSION_TEXTURE2DMS || dimension == D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY)
                  : (dimension == D3D11_DSV_DIMENSION_TEXTURE2D || dimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY);
    if (dimension == D3D11_SRV_DIMENSION_TEXTURECUBE || dimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
        return kind == 'S' && !ms && (memory.misc & D3D11_RESOURCE_MISC_TEXTURECUBE);
    return ms ? (dimension == 6 || dimension == 7) : (dimension == 4 || dimension == 5);
}

UINT DefaultTextureDimension(const ResourceMemory& memory, char kind)
{
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return 1;
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        return 8;
    const bool array = memory.arraySize > 1;
    if (kind == 'D')
        return memory.samples > 1 ? (array ? 6 : 5) : (array ? 4 : 3);
    if (kind == 'S' && (memory.misc & D3D11_RESOURCE_MISC_TEXTURECUBE))
        return memory.arraySize > 6 ? 10 : 9;
    return memory.samples > 1 ? (array ? 7 : 6) : (array ? 5 : 4);
}

// A buffer view: structured buffers take format UNKNOWN and their stride, raw views R32_TYPELESS over a
// buffer that allows them, typed views a format of their own; the element range lies in the buffer,
// and only unordered views of structured buffers have append or counter flags.
template <class Desc>
bool CheckBufferView(const ResourceMemory& memory, bool described, Desc& desc, char kind, const char* call)
{
    if (!described)
    {
        Refuse("%s: a buffer view needs a description", call);
        return false;
    }
    const bool extended = kind == 'S' && desc.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX;
    if (desc.ViewDimension != 1 && !extended)
    {
        Refuse("%s: view dimension %u on a buffer", call, desc.ViewDimension);
        return false;
    }
    const UINT flags = desc.Buffer.Flags;
    const bool raw = (kind == 'U' && (flags & D3D11_BUFFER_UAV_FLAG_RAW)) || (extended && (flags & D3D11_BUFFEREX_SRV_FLAG_RAW));
    const bool structured = (memory.misc & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
    UINT elementSize = 0;
    if (raw)
    {
        if (desc.Format != DXGI_FORMAT_R32_TYPELESS || !(memory.misc & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS))
        {
            Refuse("%s: a raw view needs R32_TYPELESS over a buffer that allows raw views", call);
            return false;
        }
        elementSize = 4;
    }
    else if (structured)
    {
        if (desc.Format != DXGI_FORMAT_UNKNOWN)
        {
            Refuse("%s: a structured buffer's view has format %u (UNKNOWN expected)", call, static_cast<unsigned>(desc.Format));
            return false;
        }
        elementSize = memory.stride;
    }
    else
    {
        if (desc.Format == DXGI_FORMAT_UNKNOWN || IsTypeless(desc.Format) || DXGIFormatBitsPerElement(desc.Format) < 8)
        {
            Refuse("%s: a typed buffer view needs a typed format (got %u)", call, static_cast<unsigned>(desc.Format));
            return false;
        }
        elementSize = static_cast<UINT>(DXGIFormatBitsPerElement(desc.Format) / 8);
    }
    if (kind == 'U' && (flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) && !structured)
    {
        Refuse("%s: append and counter views need a structured buffer", call);
        return false;
    }
    const uint64_t end = (static_cast<uint64_t>(desc.Buffer.FirstElement) + desc.Buffer.NumElements) * elementSize;
    if (desc.Buffer.NumElements == 0 || end > memory.width)
    {
        Refuse("%s: elements %u+%u of %u bytes outside the %u-byte buffer", call, desc.Buffer.FirstElement, desc.Buffer.NumElements,
               elementSize, memory.width);
        return false;
    }
    return true;
}

template <class Desc>
bool PrepareView(ResourceMemory* memory, const Desc* given, Desc& desc, char kind, UINT bindNeeded, const char* call)
{
    if (memory == nullptr)
    {
        Refuse("%s: no resource", call);
        return false;
    }
    if ((memory->bind & bindNeeded) == 0)
    {
        Refuse("%s: the resource is not bound for this view (bind 0x%x)", call, memory->bind);
        return false;
    }
    if (given)
        desc = *given;
    else
    {
        std::memset(&desc, 0, sizeof(desc));
        desc.Format = memory->format;
        desc.ViewDimension = DefaultTextureDimension(*memory, kind);
        if (IsTypeless(memory->format) && memory->dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            Refuse("%s: a typeless resource needs a view description", call);
            return false;
        }
    }
    if (memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        if constexpr (requires { desc.Buffer; })
            return CheckBufferView(*memory, given != nullptr, desc, kind, call);
        desc.ViewDimension = 1;
        return true;
    }
    if (!FormatsCompatible(desc.Format, memory->format) || IsTypeless(desc.Format))
    {
        Refuse("%s: view format %u does not fit the resource's %u", call, static_cast<unsigned>(desc.Format),
               static_cast<unsigned>(memory->format));
        return false;
    }
    if (!ViewDimensionFits(*memory, desc.ViewDimension, kind))
    {
        Refuse("%s: view dimension %u does not fit the resource", call, desc.ViewDimension);
        return false;
    }
    D3D11_VIEW_RANGE& range = desc.Range;
    const bool single = desc.ViewDimension == 3 || desc.ViewDimension == 4 || desc.ViewDimension == 6 || desc.ViewDimension == 5;
    if (kind == 'S' && (desc.ViewDimension == 4 || desc.ViewDimension == 6 || desc.ViewDimension == 8))
    {
        range.FirstArraySlice = 0;
        range.ArraySize = desc.ViewDimension == 8 ? 1 : 1;
    }
    if (kind == 'S' && desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBE)
    {
        range.FirstArraySlice = 0;
        range.ArraySize = 6;
    }
    if (kind != 'S' && single && !(kind == 'D' && desc.ViewDimension == 4) && desc.ViewDimension != 5)
    {
        range.FirstArraySlice = 0;
        range.ArraySize = 1;
    }
    if (memory->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D && kind == 'S')
    {
        range.FirstArraySlice = 0;
        range.ArraySize = 1;
    }
    if (!CheckViewRange(*memory, range, kind == 'S'))
    {
        Refuse("%s: mip %u (+%u) or slices %u+%u outside the resource", call, range.MostDetailedMip, range.MipLevels, range.FirstArraySlice,
               range.ArraySize);
        return false;
    }
    return true;
}
}  // namespace

HRESULT StandInDevice::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* given,
                                                ID3D11ShaderResourceView** view)
{
    CountCall("CreateShaderResourceView");
    if (view)
        *view = nullptr;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'S', D3D11_BIND_SHADER_RESOURCE, "CreateShaderResourceView"))
        return E_INVALIDARG;
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInSRV(m_Shared, resource, desc, IID_ID3D11ShaderResourceView);
    DXGIStandInTrace("CreateShaderResourceView format=%u dimension=%u", static_cast<unsigned>(desc.Format), desc.ViewDimension);
    return S_OK;
}

HRESULT StandInDevice::CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* given,
                                                 ID3D11UnorderedAccessView** view)
{
    CountCall("CreateUnorderedAccessView");
    if (view)
        *view = nullptr;
    if (m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0)
    {
        Refuse("CreateUnorderedAccessView: needs feature level 11.0");
        return E_INVALIDARG;
    }
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'U', D3D11_BIND_UNORDERED_ACCESS, "CreateUnorderedAccessView"))
        return E_INVALIDARG;
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInUAV(m_Shared, resource, desc, IID_ID3D11UnorderedAccessView);
    DXGIStandInTrace("CreateUnorderedAccessView");
    return S_OK;
}

HRESULT StandInDevice::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* given,
                                              ID3D11RenderTargetView** view)
{
    CountCall("CreateRenderTargetView");
    if (view)
        *view = nullptr;
    D3D11_RENDER_TARGET_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'R', D3D11_BIND_RENDER_TARGET, "CreateRenderTargetView"))
        return E_INVALIDARG;
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInRTV(m_Shared, resource, desc, IID_ID3D11RenderTargetView);
    DXGIStandInTrace("CreateRenderTargetView format=%u dimension=%u mip=%u slice=%u", static_cast<unsigned>(desc.Format), desc.ViewDimension,
                     desc.Range.MostDetailedMip, desc.Range.FirstArraySlice);
    return S_OK;
}

HRESULT StandInDevice::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* given,
                                              ID3D11DepthStencilView** view)
{
    CountCall("CreateDepthStencilView");
    if (view)
        *view = nullptr;
    D3D11_DEPTH_STENCIL_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'D', D3D11_BIND_DEPTH_STENCIL, "CreateDepthStencilView"))
        return E_INVALIDARG;
    if (!DXGIFormatIsDepth(desc.Format))
    {
        Refuse("CreateDepthStencilView: format %u is not a depth format", static_cast<unsigned>(desc.Format));
        return E_INVALIDARG;
    }
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInDSV(m_Shared, resource, desc, IID_ID3D11DepthStencilView);
    DXGIStandInTrace("CreateDepthStencilView format=%u", static_cast<unsigned>(desc.Format));
    return S_OK;
}

HRESULT StandInDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature, size_t size,
                                         ID3D11InputLayout** layout)
{
    CountCall("CreateInputLayout");
    if (layout)
        *layout = nullptr;
    if ((count && elements == nullptr) || count > 32 || signature == nullptr || size == 0)
    {
        Refuse("CreateInputLayout: %u elements without a signature", count);
        return E_INVALIDARG;
    }
    // The signature is checked as a container; each input it reads (system values aside) needs an
    // element of the same semantic and index.
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> inputs(kMemTempAlloc);
    if (DXBCCheckContainer(signature, size) != kDXBCValid ||
        (DXBCFindChunk(signature, size, DXBCFourCC('I', 'S', 'G', 'N'), chunk) == nullptr &&
         DXBCFindChunk(signature, size, DXBCFourCC('I', 'S', 'G', '1'), chunk) == nullptr) ||
        !DXBCReadSignature(chunk, inputs))
    {
        Refuse("CreateInputLayout: the signature is not a valid container with an input signature");
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < count; ++i)
        if (elements[i].SemanticName == nullptr || elements[i].InputSlot >= 32)
        {
            Refuse("CreateInputLayout: element %u has no semantic or input slot %u", i, elements[i].InputSlot);
            return E_INVALIDARG;
        }
    for (const DXBCSignatureElement& input : inputs)
    {
        if (input.systemValue != 0)
            continue;
        bool found = false;
        for (UINT i = 0; i < count && !found; ++i)
            found = strcasecmp(elements[i].SemanticName, input.semantic) == 0 && elements[i].SemanticIndex == input.semanticIndex;
        if (!found)
        {
            Refuse("CreateInputLayout: the signature's %s%u has no element among %u", input.semantic, input.semanticIndex, count);
            return E_INVALIDARG;
        }
    }
    if (layout == nullptr)
        return S_FALSE;
    StandInOpaque* made = new StandInOpaque(m_Shared, signature, size);
    UINT nextOffset[32] = {};
    for (UINT i = 0; i < count; ++i)
    {
        StandInInputElement element;
        element.semantic = elements[i].SemanticName;
        element.semanticIndex = elements[i].SemanticIndex;
        element.format = elements[i].Format;
        element.slot = elements[i].InputSlot;
        element.offset = elements[i].AlignedByteOffset == 0xFFFFFFFFu ? nextOffset[element.slot] : elements[i].AlignedByteOffset;
        element.perInstance = elements[i].InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
        nextOffset[element.slot] = element.offset + static_cast<UINT>(DXGIFormatBitsPerElement(element.format) / 8);
        made->m_Elements.push_back(element);
    }
    *layout = made;
    DXGIStandInTrace("CreateInputLayout %u elements", count);
    return S_OK;
}

template <class Interface>
HRESULT StandInDevice::MakeShader(const char* call, uint32_t type, const void* code, size_t size, Interface** shader)
{
    CountCall(call);
    if (shader)
        *shader = nullptr;
    const HRESULT checked = CheckShaderCode(call, m_Shared->featureLevel, code, size, type);
    if (checked < 0)
        return checked;
    if (shader == nullptr)
        return S_FALSE;
    *shader = new StandInShader<Interface>(m_Shared, code, size, type);
    DXGIStandInTrace("%s %zu bytes", call, size);
    return S_OK;
}

HRESULT StandInDevice::CreateVertexShader(const void* code, size_t size, void*, ID3D11VertexShader** shader)
{
    return MakeShader("CreateVertexShader", 1, code, size, shader);
}

HRESULT StandInDevice::CreatePixelShader(const void* code, size_t size, void*, ID3D11PixelShader** shader)
{
    return MakeShader("CreatePixelShader", 0, code, size, shader);
}

HRESULT StandInDevice::CreateGeometryShader(const void* code, size_t size, void*, ID3D11GeometryShader** shader)
{
    return MakeShader("CreateGeometryShader", 2, code, size, shader);
}

HRESULT StandInDevice::CreateHullShader(const void* code, size_t size, void*, ID3D11HullShader** shader)
{
    return MakeShader("CreateHullShader", 3, code, size, shader);
}

HRESULT StandInDevice::CreateDomainShader(const void* code, size_t size, void*, ID3D11DomainShader** shader)
{
    return MakeShader("CreateDomainShader", 4, code, size, shader);
}

HRESULT StandInDevice::CreateComputeShader(const void* code, size_t size, void*, ID3D11ComputeShader** shader)
{
    return MakeShader("CreateComputeShader", 5, code, size, shader);
}

// Stream output from a geometry or vertex program: every declared output names an element of the
// program's output signature (or is a gap without a name), fits its four components, goes to one of
// four buffer slots and fits that slot's stride; strides are multiples of 4 up to 2048 bytes.
HRESULT StandInDevice::CreateGeometryShaderWithStreamOutput(const void* code, size_t size, const D3D11_SO_DECLARATION_ENTRY* entries,
                                                            UINT entryCount, const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                            void*, ID3D11GeometryShader** shader)
{
    const char* call = "CreateGeometryShaderWithStreamOutput";
    CountCall(call);
    if (shader)
        *shader = nullptr;
    const HRESULT checked = CheckShaderCode(call, m_Shared->featureLevel, code, size, 2, true);
    if (checked < 0)
        return checked;
    if (entryCount == 0 || entries == nullptr || entryCount > 64)
    {
        Refuse("%s: %u declaration entries", call, entryCount);
        return E_INVALIDARG;
    }
    if (strideCount > 4 || (strideCount != 0 && strides == nullptr))
    {
        Refuse("%s: %u buffer strides", call, strideCount);
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < strideCount; ++i)
        if (strides[i] % 4 != 0 || strides[i] > 2048)
        {
            Refuse("%s: stride %u of slot %u is not a multiple of 4 up to 2048", call, strides[i], i);
            return E_INVALIDARG;
        }
    if (rasterizedStream != 0xFFFFFFFFu && rasterizedStream > 3)
    {
        Refuse("%s: rasterized stream %u", call, rasterizedStream);
        return E_INVALIDARG;
    }
    DXBCChunk chunk;
    dynamic_array<DXBCSignatureElement> outputs(kMemTempAlloc);
    if (DXBCFindChunk(code, size, DXBCFourCC('O', 'S', 'G', 'N'), chunk) == nullptr || !DXBCReadSignature(chunk, outputs))
    {
        Refuse("%s: the program has no readable output signature", call);
        return E_INVALIDARG;
    }
    UINT slotBytes[4] = {};
    for (UINT i = 0; i < entryCount; ++i)
    {
        const D3D11_SO_DECLARATION_ENTRY& e = entries[i];
        if (e.OutputSlot > 3 || e.ComponentCount == 0 || e.StartComponent + e.ComponentCount > 4)
        {
            Refuse("%s: entry %u writes components %u+%u to slot %u", call, i, e.StartComponent, e.ComponentCount, e.OutputSlot);
            return E_INVALIDARG;
        }
        if (e.SemanticName != nullptr)
        {
            bool found = false;
            for (const DXBCSignatureElement& out : outputs)
                found = found || (strcasecmp(out.semantic, e.SemanticName) == 0 && out.semanticIndex == e.SemanticIndex &&
                                  ((out.mask >> e.StartComponent) & ((1u << e.ComponentCount) - 1)) == ((1u << e.ComponentCount) - 1));
            if (!found)
            {
                Refuse("%s: entry %u names %s%u, which the program does not write", call, i, e.SemanticName, e.SemanticIndex);
                return E_INVALIDARG;
            }
        }
        slotBytes[e.OutputSlot] += 4u * e.ComponentCount;
    }
    for (UINT slot = 0; slot < 4; ++slot)
        if (slotBytes[slot] != 0 && (slot >= strideCount || slotBytes[slot] > strides[slot]))
        {
            Refuse("%s: slot %u takes %u bytes per vertex, more than its stride", call, slot, slotBytes[slot]);
            return E_INVALIDARG;
        }
    if (shader == nullptr)
        return S_FALSE;
    auto* made = new StandInShader<ID3D11GeometryShader>(m_Shared, code, size, 2);
    for (UINT i = 0; i < entryCount; ++i)
    {
        made->streamOutput.push_back(entries[i]);
        made->streamOutputNames.push_back(entries[i].SemanticName ? entries[i].SemanticName : "");
    }
    for (D3D11_SO_DECLARATION_ENTRY& e : made->streamOutput)
        e.SemanticName = nullptr;  // the names are kept beside the entries
    made->streamOutputStrides.assign(strides, strides + strideCount);
    *shader = made;
    DXGIStandInTrace("%s %zu bytes entries=%u strides=%u", call, size, entryCount, strideCount);
    return S_OK;
}

template <class Object, class Interface, class Desc>
HRESULT StandInDevice::FindOrMakeState(uint8_t kind, const Desc& desc, Interface** out)
{
    std::vector<uint8_t> key(1 + sizeof(Desc));
    key[0] = kind;
    std::memcpy(key.data() + 1, &desc, sizeof(Desc));
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    auto it = m_Shared->states.find(key);
    if (it != m_Shared->states.end())
    {
        Object* found = static_cast<Object*>(static_cast<Interface*>(it->second));
        found->AddRefLocked();
        *out = found;
        return S_FALSE;
    }
    size_t sameKind = 0;
    for (const auto& entry : m_Shared->states)
        sameKind += entry.first[0] == kind;
    if (sameKind >= 4096)
    {
        Refuse("state objects: 4096 of one kind exist already");
        return E_OUTOFMEMORY;
    }
    Object* made = new Object(m_Shared, desc, key);
    m_Shared->states[key] = static_cast<Interface*>(made);
    *out = made;
    return S_OK;
}

namespace
{
bool BlendTargetValid(BOOL enable, UINT src, UINT dst, UINT op, UINT srcA, UINT dstA, UINT opA)
{
    if (!enable)
        return true;
    auto factor = [](UINT f) { return f >= 1 && f <= 19; };
    auto operation = [](UINT o) { return o >= 1 && o <= 5; };
    return factor(src) && factor(dst) && factor(srcA) && factor(dstA) && operation(op) && operation(opA);
}
}  // namespace

HRESULT StandInDevice::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    CountCall("CreateBlendState");
    if (state)
        *state = nullptr;
    if (desc == nullptr)
    {
        Refuse("CreateBlendState: no description");
        return E_INVALIDARG;
    }
    D3D11_BLEND_DESC1 desc1{};
    desc1.AlphaToCoverageEnable = desc->AlphaToCoverageEnable ? TRUE : FALSE;
    desc1.IndependentBlendEnable = desc->IndependentBlendEnable ? TRUE : FALSE;
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC& s = desc->RenderTarget[desc->IndependentBlendEnable ? i : 0];
        if (!BlendTargetValid(s.BlendEnable, s.SrcBlend, s.DestBlend, s.BlendOp, s.SrcBlendAlpha, s.DestBlendAlpha, s.BlendOpAlpha))
        {
            Refuse("CreateBlendState: target %d has a bad factor or operation", i);
            return E_INVALIDARG;
        }
        D3D11_RENDER_TARGET_BLEND_DESC1& d = desc1.RenderTarget[i];
        d.BlendEnable = s.BlendEnable ? TRUE : FALSE;
        if (d.BlendEnable)
        {
            d.SrcBlend = s.SrcBlend;
            d.DestBlend = s.DestBlend;
            d.BlendOp = s.BlendOp;
            d.SrcBlendAlpha = s.SrcBlendAlpha;
            d.DestBlendAlpha = s.DestBlendAlpha;
            d.BlendOpAlpha = s.BlendOpAlpha;
        }
        d.RenderTargetWriteMask = s.RenderTargetWriteMask;
    }
    if (state == nullptr)
        return S_FALSE;
    ID3D11BlendState1* made = nullptr;
    const HRESULT hr = FindOrMakeState<StandInBlendState, ID3D11BlendState1>(1, desc1, &made);
    if (hr < 0)
        return hr;
    *state = made;
    DXGIStandInTrace("CreateBlendState%s", hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state)
{
    CountCall("CreateBlendState1");
    if (state)
        *state = nullptr;
    if (desc == nullptr)
    {
        Refuse("CreateBlendState1: no description");
        return E_INVALIDARG;
    }
    D3D11_BLEND_DESC1 copy{};
    copy.AlphaToCoverageEnable = desc->AlphaToCoverageEnable ? TRUE : FALSE;
    copy.IndependentBlendEnable = desc->IndependentBlendEnable ? TRUE : FALSE;
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC1& s = desc->RenderTarget[desc->IndependentBlendEnable ? i : 0];
        if ((s.BlendEnable && s.LogicOpEnable) || (s.LogicOpEnable && (s.LogicOp > 15 || !m_Shared->profile.logicOps)) ||
            !BlendTargetValid(s.BlendEnable, s.SrcBlend, s.DestBlend, s.BlendOp, s.SrcBlendAlpha, s.DestBlendAlpha, s.BlendOpAlpha))
        {
            Refuse("CreateBlendState1: target %d mixes blending and logic operations or uses an unsupported one", i);
            return E_INVALIDARG;
        }
        copy.RenderTarget[i] = s;
        copy.RenderTarget[i].BlendEnable = s.BlendEnable ? TRUE : FALSE;
        copy.RenderTarget[i].LogicOpEnable = s.LogicOpEnable ? TRUE : FALSE;
    }
    if (state == nullptr)
        return S_FALSE;
    ID3D11BlendState1* made = nullptr;
    const HRESULT hr = FindOrMakeState<StandInBlendState, ID3D11BlendState1>(1, copy, &made);
    if (hr < 0)
        return hr;
    *state = made;
    DXGIStandInTrace("CreateBlendState1%s", hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state)
{
    CountCall("CreateDepthStencilState");
    if (state)
        *state = nullptr;
    auto func = [](UINT f) { return f >= 1 && f <= 8; };
    auto op = [](UINT o) { return o >= 1 && o <= 8; };
    auto face = [&](const D3D11_DEPTH_STENCILOP_DESC& f) {
        return func(f.StencilFunc) && op(f.StencilFailOp) && op(f.StencilDepthFailOp) && op(f.StencilPassOp);
    };
    if (desc == nullptr || (desc->DepthEnable && (!func(desc->DepthFunc) || desc->DepthWriteMask > 1)) ||
        (desc->StencilEnable && (!face(desc->FrontFace) || !face(desc->BackFace))))
    {
        Refuse("CreateDepthStencilState: description refused");
        return E_INVALIDARG;
    }
    D3D11_DEPTH_STENCIL_DESC copy;
    std::memset(&copy, 0, sizeof(copy));
    copy = *desc;
    if (state == nullptr)
        return S_FALSE;
    const HRESULT hr = FindOrMakeState<StandInDepthStencilState, ID3D11DepthStencilState>(2, copy, state);
    if (hr < 0)
        return hr;
    DXGIStandInTrace("CreateDepthStencilState%s", hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    CountCall("CreateRasterizerState");
    if (state)
        *state = nullptr;
    if (desc == nullptr || (desc->FillMode != D3D11_FILL_SOLID && desc->FillMode != D3D11_FILL_WIREFRAME) || desc->CullMode < 1 ||
        desc->CullMode > 3 || !std::isfinite(desc->SlopeScaledDepthBias))
    {
        Refuse("CreateRasterizerState: description refused");
        return E_INVALIDARG;
    }
    if (state == nullptr)
        return S_FALSE;
    const HRESULT hr = FindOrMakeState<StandInRasterizerState, ID3D11RasterizerState>(3, *desc, state);
    if (hr < 0)
        return hr;
    DXGIStandInTrace("CreateRasterizerState cull=%u fill=%u%s", static_cast<unsigned>(desc->CullMode), static_cast<unsigned>(desc->FillMode),
                     hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state)
{
    CountCall("CreateSamplerState");
    if (state)
        *state = nullptr;
    if (desc == nullptr || desc->MaxAnisotropy > 16 || (desc->Filter == D3D11_FILTER_ANISOTROPIC && desc->MaxAnisotropy == 0) ||
        desc->AddressU == 0 || desc->AddressV == 0 || desc->AddressW == 0 || desc->AddressU > 5 || desc->AddressV > 5 || desc->AddressW > 5 ||
        std::isnan(desc->MinLOD) || std::isnan(desc->MaxLOD) || desc->MinLOD > desc->MaxLOD)
    {
        Refuse("CreateSamplerState: description refused");
        return E_INVALIDARG;
    }
    if (state == nullptr)
        return S_FALSE;
    const HRESULT hr = FindOrMakeState<StandInSamplerState, ID3D11SamplerState>(4, *desc, state);
    if (hr < 0)
        return hr;
    DXGIStandInTrace("CreateSamplerState filter=0x%x%s", static_cast<unsigned>(desc->Filter), hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query)
{
    CountCall("CreateQuery");
    if (query)
        *query = nullptr;
    if (desc == nullptr || desc->Query > D3D11_QUERY_TIMESTAMP_DISJOINT ||
        ((desc->Query == D3D11_QUERY_TIMESTAMP || desc->Query == D3D11_QUERY_TIMESTAMP_DISJOINT) && !m_Shared->profile.timestampQueries))
    {
        Refuse("CreateQuery: query kind %u not available", desc ? static_cast<unsigned>(desc->Query) : 0u);
        return E_INVALIDARG;
    }
    if (query == nullptr)
        return S_FALSE;
    *query = new StandInQuery(m_Shared, *desc);
    DXGIStandInTrace("CreateQuery %u", static_cast<unsigned>(desc->Query));
    return S_OK;
}

HRESULT StandInDevice::CheckFormatSupport(DXGI_FORMAT format, UINT* support)
{
    CountCall("CheckFormatSupport");
    if (support == nullptr)
        return E_INVALIDARG;
    *support = 0;
    if (!FormatSupported(*m_Shared, format))
        return E_FAIL;
    UINT bits = 0;
    if (DXGIFormatIsDepth(format))
        bits |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    else
    {
        bits |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURE3D | D3D11_FORMAT_SUPPORT_TEXTURECUBE;
        if (!DXGIFormatIsBlockCompressed(format) && !IsTypeless(format))
            bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET;
    }
    if ((bits & (D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL)) && !m_Shared->profile.sampleCounts.empty())
        bits |= D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
    *support = bits;
    return S_OK;
}

HRESULT StandInDevice::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels)
{
    CountCall("CheckMultisampleQualityLevels");
    if (levels == nullptr)
        return E_INVALIDARG;
    *levels = 0;
    if (!FormatKnown(format) || samples == 0 || samples > 32)
        return E_INVALIDARG;
    const bool renderable = FormatSupported(*m_Shared, format) && !DXGIFormatIsBlockCompressed(format);
    if (renderable && SampleCountSupported(samples))
        *levels = 1;
    return S_OK;
}

HRESULT StandInDevice::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    CountCall("CheckFeatureSupport");
    if (data == nullptr)
        return E_INVALIDARG;
    switch (feature)
    {
        case D3D11_FEATURE_D3D11_OPTIONS:
            if (size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS))
                return E_INVALIDARG;
            static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS*>(data)->OutputMergerLogicOp = m_Shared->profile.logicOps ? TRUE : FALSE;
            return S_OK;
        case D3D11_FEATURE_D3D11_OPTIONS1:
            if (size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS1))
                return E_INVALIDARG;
            static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS1*>(data)->TiledResourcesTier = static_cast<UINT>(m_Shared->profile.tiledResourcesTier);
            return S_OK;
        case D3D11_FEATURE_D3D11_OPTIONS3:
            if (size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS3))
                return E_INVALIDARG;
            static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS3*>(data)->VPAndRTArrayIndexFromAnyShaderFeedingRasterizer =
                m_Shared->profile.renderTargetArrayIndexFromAnyStage ? TRUE : FALSE;
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

HRESULT StandInDevice::BufferFace::CreateSwapChainBuffer(UINT width, UINT height, DXGI_FORMAT format, UINT samples, UINT arraySize,
                                                         UINT usage, IUnknown** texture)
{
    if (texture == nullptr)
        return E_POINTER;
    *texture = nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = arraySize;
    desc.Format = format;
    desc.SampleDesc = {samples, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | ((usage & DXGI_USAGE_SHADER_INPUT) ? static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE) : 0u);
    StandInTexture2D* made = nullptr;
    const HRESULT hr = m_Owner.CreateTextureChecked(desc, nullptr, &made);
    if (hr < 0)
        return DXGI_ERROR_INVALID_CALL;
    made->swapChainBuffer = true;
    *texture = static_cast<ID3D11Texture2D*>(made);
    return S_OK;
}

HRESULT StandInDevice::BufferFace::ReadSwapChainBuffer(IUnknown* texture, UINT slice, uint8_t* rgba)
{
    ID3D11Texture2D* as2D = nullptr;
    if (texture == nullptr || rgba == nullptr || texture->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&as2D)) < 0)
        return E_INVALIDARG;
    StandInTexture2D* tex = static_cast<StandInTexture2D*>(as2D);
    HRESULT hr = S_OK;
    if (slice >= tex->arraySize)
        hr = E_INVALIDARG;
    else
    {
        const uint32_t format = tex->format;
        const bool bgra = DXGIFormatTypelessFamily(format) == DXGI_FORMAT_B8G8R8A8_TYPELESS;
        const bool rgba8 = DXGIFormatTypelessFamily(format) == DXGI_FORMAT_R8G8B8A8_TYPELESS;
        const uint8_t* data = tex->Data(D3D11CalcSubresource(0, slice, tex->mips));
        const UINT pitch = tex->subresources[0].rowPitch;
        for (UINT y = 0; y < tex->height; ++y)
            for (UINT x = 0; x < tex->width; ++x)
            {
                uint8_t pixel[4] = {0, 0, 0, 255};
                if (rgba8 || bgra)
                {
                    if (!AverageSamples(format, data + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4 * tex->samples, tex->samples,
                                        pixel))
                        hr = E_INVALIDARG;
                    if (bgra)
                        std::swap(pixel[0], pixel[2]);
                }
                std::memcpy(rgba + (static_cast<size_t>(y) * tex->width + x) * 4, pixel, 4);
            }
    }
    as2D->Release();
    return hr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points and inspection

D3D11StandInLog& GetD3D11StandInLog()
{
    return gLog;
}

void ResetD3D11StandInLog()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog = D3D11StandInLog();
}

int CountD3D11StandInCalls(const char* name)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    auto it = gLog.calls.find(name);
    return it == gLog.calls.end() ? 0 : it->second;
}

int GetD3D11StandInLiveObjects()
{
    return gLiveObjects.load();
}

const uint8_t* GetD3D11StandInSubresource(ID3D11Resource* resource, UINT subresource, UINT* rowPitch, UINT* depthPitch, size_t* size)
{
    ResourceMemory* memory = MemoryOf(resource);
    if (memory == nullptr || subresource >= memory->Count() || !memory->HasBytes(subresource))
        return nullptr;
    const SubresourceLayout& s = memory->subresources[subresource];
    if (rowPitch)
        *rowPitch = s.rowPitch;
    if (depthPitch)
        *depthPitch = s.depthPitch;
    if (size)
        *size = s.size;
    return memory->Data(subresource);
}

const uint8_t* GetD3D11StandInTile(ID3D11Resource* resource, UINT subresource, UINT x, UINT y, int64_t* poolTile)
{
    if (poolTile)
        *poolTile = -1;
    ResourceMemory* memory = MemoryOf(resource);
    const int64_t tile = memory ? memory->TileIndex(x, y, 0, subresource) : -1;
    if (tile < 0)
        return nullptr;
    const int64_t mapped = memory->tileMap[static_cast<size_t>(tile)];
    if (poolTile)
        *poolTile = mapped;
    ResourceMemory* pool = MemoryOf(memory->tilePool);
    const size_t tileBytes = D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES;
    if (mapped < 0 || pool == nullptr || static_cast<size_t>(mapped + 1) * tileBytes > pool->bytes.size())
        return nullptr;
    return pool->bytes.data() + static_cast<size_t>(mapped) * tileBytes;
}

std::string GetD3D11StandInDebugName(ID3D11DeviceChild* object)
{
    if (object == nullptr)
        return std::string();
    char text[256];
    UINT size = sizeof(text);
    if (object->GetPrivateData(WKPDID_D3DDebugObjectName, &size, text) < 0)
        return std::string();
    return std::string(text, size);
}

HRESULT D3D11StandInCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT flags, const D3D_FEATURE_LEVEL* levels,
                                 UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                 ID3D11DeviceContext** context)
{
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    std::vector<uint32_t> list;
    static const uint32_t kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                              D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1};
    if (levels != nullptr && levelCount != 0)
        list.assign(levels, levels + levelCount);
    else
        list.assign(std::begin(kDefaultLevels), std::end(kDefaultLevels));
    IDXGIAdapter* used = nullptr;
    HRESULT hr = S_OK;
    const DXGIAdapterProfile* profile = nullptr;
    if (sdkVersion != D3D11_SDK_VERSION || (adapter != nullptr && driverType != D3D_DRIVER_TYPE_UNKNOWN) ||
        (adapter == nullptr && driverType == D3D_DRIVER_TYPE_UNKNOWN) || levelCount > 16)
        hr = E_INVALIDARG;
    else if (adapter != nullptr)
    {
        profile = GetDXGIAdapterProfile(adapter);
        if (profile == nullptr)
            hr = E_INVALIDARG;
        else
        {
            used = adapter;
            used->AddRef();
        }
    }
    else if (driverType == D3D_DRIVER_TYPE_HARDWARE || driverType == D3D_DRIVER_TYPE_WARP)
    {
        used = CreateDXGIStandInAdapter(0, driverType == D3D_DRIVER_TYPE_WARP);
        profile = used ? GetDXGIAdapterProfile(used) : nullptr;
        if (profile == nullptr)
            hr = DXGI_ERROR_UNSUPPORTED;
    }
    else
        hr = DXGI_ERROR_UNSUPPORTED;
    if (hr >= 0 && profile->failHardwareDevice && driverType != D3D_DRIVER_TYPE_WARP)
        hr = DXGI_ERROR_UNSUPPORTED;
    uint32_t chosen = 0;
    if (hr >= 0)
    {
        for (uint32_t candidate : list)
            if (candidate <= profile->maxFeatureLevel && candidate >= D3D_FEATURE_LEVEL_9_1 && candidate != D3D_FEATURE_LEVEL_11_1)
            {
                chosen = candidate;
                break;
            }
        if (chosen == 0)
            hr = E_INVALIDARG;
    }
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        ++gLog.createDeviceCalls;
        gLog.lastFlags = flags;
        gLog.lastLevels = list;
        gLog.lastDriverType = driverType;
        gLog.lastHadAdapter = adapter != nullptr;
        gLog.lastAdapterName = profile ? profile->description : std::string();
        gLog.lastResult = hr;
        ++gLog.calls["D3D11CreateDevice"];
    }
    DXGIStandInTrace("D3D11CreateDevice driver=%u flags=0x%x adapter=%s -> 0x%08x level=0x%x", static_cast<unsigned>(driverType), flags,
                     profile ? profile->description.c_str() : "none", static_cast<unsigned>(hr), chosen);
    if (hr < 0)
    {
        if (used)
            used->Release();
        return hr;
    }
    if (level)
        *level = static_cast<D3D_FEATURE_LEVEL>(chosen);
    StandInDevice* made = new StandInDevice(*profile, used, chosen, flags);
    used->Release();
    if (context)
        made->GetImmediateContext(context);
    if (device)
        *device = made;
    else
        made->Release();
    return S_OK;
}

namespace
{
HRESULT CreateDeviceExport(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags, const D3D_FEATURE_LEVEL* levels,
                           UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
{
    return D3D11StandInCreateDevice(adapter, driverType, software, flags, levels, levelCount, sdkVersion, device, level, context);
}
}  // namespace

void RegisterD3D11StandIn()
{
    RegisterDXGIStandIn();
    static const BuiltinExport kExports[] = {{"D3D11CreateDevice", AsBuiltinExport(&CreateDeviceExport)}};
    RegisterBuiltinModule("d3d11.dll", kExports, 1);
}
