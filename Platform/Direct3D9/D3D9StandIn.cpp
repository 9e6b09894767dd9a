#include "Platform/Direct3D9/D3D9StandIn.h"

#include "Platform/Direct3D9/D3D9ShaderTokens.h"

#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/StandInObject.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using dxgistandin::RefCounted;

// ---------------------------------------------------------------------------------------------
// Profiles, scripts and the log

namespace
{
std::mutex gMutex;
std::unique_ptr<D3D9StandInProfiles> gProfiles;
D3D9LossScript gLossScript;
bool gLossScriptFromEnvironment = false;
int gQueryDelay = 0;
D3D9StandInLog gLog;
D3D9PresentedPicture gPicture;
std::atomic<int> gLiveObjects{0};
std::map<const void*, std::string> gNames;
// The default-pool buffers alive, which a Reset's refusal names.
std::set<const void*> gDefaultPoolBuffers;
int gNextName = 1;

const size_t kMaxLoggedCalls = 1u << 16;

struct LiveCounter
{
    LiveCounter() { ++gLiveObjects; }
    ~LiveCounter() { --gLiveObjects; }
};

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    if (!gLog.recording)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // A long-running player keeps the recent calls only.
    if (gLog.calls.size() >= kMaxLoggedCalls)
        gLog.calls.erase(gLog.calls.begin(), gLog.calls.begin() + kMaxLoggedCalls / 2);
    gLog.calls.emplace_back(line);
}

HRESULT Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
HRESULT Refuse(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gLog.errors.emplace_back(line);
    DXGIStandInTrace("error: %s", line);
    return D3DERR_INVALIDCALL;
}

const char* Name(const void* object)
{
    if (object == nullptr)
        return "null";
    auto it = gNames.find(object);
    if (it == gNames.end())
        it = gNames.emplace(object, "object#" + std::to_string(gNextName++)).first;
    return it->second.c_str();
}

void SetName(const void* object, const char* kind)
{
    gNames[object] = std::string(kind) + "#" + std::to_string(gNextName++);
}

void ForgetName(const void* object)
{
    gNames.erase(object);
}

const D3D9LossScript& LossScript()
{
    if (!gLossScriptFromEnvironment)
    {
        gLossScriptFromEnvironment = true;
        if (const char* text = std::getenv("QORVA_D3D9_LOSE_AT_PRESENT"))
        {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            if (end != text && *end == 0 && value > 0 && value < 1000000)
                gLossScript.lostAtPresent = static_cast<int>(value);
        }
    }
    return gLossScript;
}

// ---------------------------------------------------------------------------------------------
// Formats

struct Layout
{
    int bytes;      // bytes per pixel, or per 4x4 block
    int blockSize;  // 1, or 4 for block formats; 0 for a format the runtime does not know
};

Layout LayoutOf(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_DXT1: return {8, 4};
        case D3DFMT_DXT3: case D3DFMT_DXT5: return {16, 4};
        case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_R3G3B2: return {1, 1};
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8: case D3DFMT_L16: case D3DFMT_R16F: case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1:
        case D3DFMT_DF16: case D3DFMT_A8R3G3B2: case D3DFMT_G8R8_G8B8:
            return {2, 1};
        case D3DFMT_R8G8B8: return {3, 1};
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A2B10G10R10: case D3DFMT_A8B8G8R8: case D3DFMT_G16R16:
        case D3DFMT_A2R10G10B10: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_G16R16F:
        case D3DFMT_R32F: case D3DFMT_INTZ: case D3DFMT_RESZ:
            return {4, 1};
        case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return {8, 1};
        case D3DFMT_A32B32G32R32F: return {16, 1};
        case D3DFMT_NULL: case D3DFMT_ATOC: return {0, 1};
        default: return {0, 0};
    }
}

bool IsDepthFormat(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8: case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: case D3DFMT_INTZ: case D3DFMT_DF16:
            return true;
        default: return false;
    }
}

bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 || format == D3DFMT_INTZ;
}

bool IsDriverFormat(D3DFORMAT format)
{
    return format == D3DFMT_INTZ || format == D3DFMT_DF16 || format == D3DFMT_NULL || format == D3DFMT_RESZ || format == D3DFMT_ATOC;
}

bool IsRenderTargetFormat(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
        case D3DFMT_A2R10G10B10: case D3DFMT_A2B10G10R10: case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_R16F:
        case D3DFMT_G16R16F: case D3DFMT_R32F: case D3DFMT_G32R32F: case D3DFMT_A32B32G32R32F: case D3DFMT_L8: case D3DFMT_A8:
        case D3DFMT_G16R16: case D3DFMT_NULL: case D3DFMT_RESZ:
            return true;
        default: return false;
    }
}

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}

bool FormatSupported(const D3D9AdapterProfile& profile, D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type)
{
    if (LayoutOf(format).blockSize == 0 || Contains(profile.unsupportedFormats, format))
        return false;
    if (IsDriverFormat(format) && !Contains(profile.driverFormats, format))
        return false;
    const bool depthUsage = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    const bool targetUsage = (usage & D3DUSAGE_RENDERTARGET) != 0;
    if (format == D3DFMT_INTZ || format == D3DFMT_DF16)
        return depthUsage && (type == D3DRTYPE_TEXTURE || type == D3DRTYPE_SURFACE);
    if (format == D3DFMT_NULL || format == D3DFMT_RESZ)
        return targetUsage && type == D3DRTYPE_SURFACE;
    if (format == D3DFMT_ATOC)
        return usage == 0 && type == D3DRTYPE_SURFACE;
    if (IsDepthFormat(format) != depthUsage)
        return false;
    if (depthUsage)
        return type == D3DRTYPE_SURFACE ||
               (type == D3DRTYPE_TEXTURE && (format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8));
    if (targetUsage && !IsRenderTargetFormat(format))
        return false;
    if (usage & D3DUSAGE_QUERY_SRGBREAD)
    {
        const bool srgb = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_DXT1 || format == D3DFMT_DXT3 ||
                          format == D3DFMT_DXT5 || format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4;
        if (!srgb)
            return false;
    }
    if ((usage & D3DUSAGE_QUERY_SRGBWRITE) && format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
        return false;
    if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) && format != D3DFMT_R32F && format != D3DFMT_R16F && format != D3DFMT_A32B32G32R32F &&
        format != D3DFMT_A16B16G16R16F)
        return false;
    if (type == D3DRTYPE_VOLUMETEXTURE && targetUsage)
        return false;
    return true;
}

// The pitch the runtime hands out: the row bytes rounded up to 64 and one more 64-byte run, so that a
// caller that assumes tight rows writes in the wrong place.
UINT PitchFor(D3DFORMAT format, UINT width)
{
    const Layout layout = LayoutOf(format);
    if (layout.bytes == 0)
        return 0;
    const UINT blocks = (width + layout.blockSize - 1) / layout.blockSize;
    const UINT row = blocks * static_cast<UINT>(layout.bytes);
    return (row + 63) / 64 * 64 + 64;
}

UINT RowCount(D3DFORMAT format, UINT height)
{
    const Layout layout = LayoutOf(format);
    return layout.blockSize == 4 ? (height + 3) / 4 : height;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    mantissa += 0x1000;  // round to nearest
    if (mantissa & 0x800000)
        return static_cast<uint16_t>(sign | ((exponent + 1) << 10));
    return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

// Pixels the stand-in can convert between (StretchRect, Present): 8-bit RGBA in and out.
bool IsConvertible(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
           format == D3DFMT_A1R5G5B5;
}

void DecodePixel(D3DFORMAT format, const uint8_t* p, uint8_t rgba[4])
{
    auto expand = [](uint32_t value, int bits) { return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8))); };
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
            rgba[0] = p[2];
            rgba[1] = p[1];
            rgba[2] = p[0];
            rgba[3] = format == D3DFMT_A8R8G8B8 ? p[3] : 255;
            return;
        case D3DFMT_R5G6B5:
        {
            const uint32_t v = p[0] | (p[1] << 8);
            rgba[0] = expand((v >> 11) & 31, 5);
            rgba[1] = expand((v >> 5) & 63, 6);
            rgba[2] = expand(v & 31, 5);
            rgba[3] = 255;
            return;
        }
        case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
        {
            const uint32_t v = p[0] | (p[1] << 8);
            rgba[0] = expand((v >> 10) & 31, 5);
            rgba[1] = expand((v >> 5) & 31, 5);
            rgba[2] = expand(v & 31, 5);
            rgba[3] = format == D3DFMT_X1R5G5B5 ? 255 : ((v & 0x8000) ? 255 : 0);
            return;
        }
        default: rgba[0] = rgba[1] = rgba[2] = 0; rgba[3] = 255;
    }
}

void EncodePixel(D3DFORMAT format, const uint8_t rgba[4], uint8_t* p)
{
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8:
            p[0] = rgba[2];
            p[1] = rgba[1];
            p[2] = rgba[0];
            p[3] = format == D3DFMT_A8R8G8B8 ? rgba[3] : 255;
            return;
        case D3DFMT_R5G6B5:
        {
            const uint32_t v = ((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            return;
        }
        case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
        {
            const uint32_t v = (rgba[3] >= 128 || format == D3DFMT_X1R5G5B5 ? 0x8000 : 0) | ((rgba[0] >> 3) << 10) | ((rgba[1] >> 3) << 5) |
                               (rgba[2] >> 3);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            return;
        }
        default: return;
    }
}

// A clear colour in a target format (one pixel, LayoutOf(format).bytes long).
void EncodeClearColour(D3DFORMAT format, D3DCOLOR colour, uint8_t* p)
{
    const uint8_t a = static_cast<uint8_t>(colour >> 24), r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                  b = static_cast<uint8_t>(colour);
    const float channels[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    const uint8_t rgba[4] = {r, g, b, a};
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5:
            EncodePixel(format, rgba, p);
            return;
        case D3DFMT_A4R4G4B4:
        {
            const uint32_t v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            return;
        }
        case D3DFMT_A8: p[0] = a; return;
        case D3DFMT_L8: p[0] = r; return;
        case D3DFMT_A2R10G10B10:
        {
            const uint32_t v = (static_cast<uint32_t>(a >> 6) << 30) | (static_cast<uint32_t>(r * 1023 / 255) << 20) |
                               (static_cast<uint32_t>(g * 1023 / 255) << 10) | static_cast<uint32_t>(b * 1023 / 255);
            std::memcpy(p, &v, 4);
            return;
        }
        case D3DFMT_A16B16G16R16:
            for (int c = 0; c < 4; ++c)
            {
                const uint16_t v = static_cast<uint16_t>(rgba[c] * 257);
                std::memcpy(p + c * 2, &v, 2);
            }
            return;
        case D3DFMT_R16F: case D3DFMT_G16R16F: case D3DFMT_A16B16G16R16F:
        {
            const int count = format == D3DFMT_R16F ? 1 : format == D3DFMT_G16R16F ? 2 : 4;
            for (int c = 0; c < count; ++c)
            {
                const uint16_t v = FloatToHalf(channels[c]);
                std::memcpy(p + c * 2, &v, 2);
            }
            return;
        }
        case D3DFMT_R32F: case D3DFMT_G32R32F: case D3DFMT_A32B32G32R32F:
        {
            const int count = format == D3DFMT_R32F ? 1 : format == D3DFMT_G32R32F ? 2 : 4;
            std::memcpy(p, channels, static_cast<size_t>(count) * 4);
            return;
        }
        default: std::memset(p, 0, static_cast<size_t>(LayoutOf(format).bytes));
    }
}

// ---------------------------------------------------------------------------------------------
// Objects

class StandInDevice;

// A back buffer of size 0 takes the window's client size (at least 1 x 1).
void FillZeroBackBufferSize(D3DPRESENT_PARAMETERS& pp, HWND window)
{
    if (pp.BackBufferWidth != 0 && pp.BackBufferHeight != 0)
        return;
    RECT rect{};
    GetClientRect(window, &rect);
    if (pp.BackBufferWidth == 0)
        pp.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, rect.right - rect.left));
    if (pp.BackBufferHeight == 0)
        pp.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, rect.bottom - rect.top));
}

struct Image
{
    UINT width = 0;
    UINT height = 0;
    UINT depth = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT pitch = 0;
    UINT slicePitch = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;

    void Allocate(UINT w, UINT h, UINT d, D3DFORMAT f)
    {
        width = std::max(1u, w);
        height = std::max(1u, h);
        depth = std::max(1u, d);
        format = f;
        pitch = PitchFor(f, width);
        slicePitch = pitch * RowCount(f, height);
        bytes.assign(static_cast<size_t>(slicePitch) * depth, 0);
    }
    uint8_t* Pixel(UINT x, UINT y) { return bytes.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * LayoutOf(format).bytes; }
};

// The link of a resource to its device: a reference on the device (resources keep it alive, as the
// runtime's do), the count of default-pool resources a Reset refuses to run with, and the unbinding of
// the resource when it goes.
struct DeviceLink
{
    StandInDevice* device = nullptr;
    bool countsForReset = false;
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    void Attach(StandInDevice* owner, bool defaultPool);
    void Detach(const void* object);
};

class StandInSurface;
void ReleaseDevice(StandInDevice* device);

// Shared by textures: levels (faces x mips), their surface objects made on demand.
class LevelStore
{
public:
    std::vector<Image> images;  // face-major
    std::vector<std::unique_ptr<StandInSurface>> surfaces;
};

class StandInSurface final : public RefCounted<IDirect3DSurface9>
{
public:
    // A standalone surface (image owned) or a level of a container (references go to the container).
    StandInSurface(StandInDevice* device, const D3DSURFACE_DESC& desc, bool lockable, bool countsForReset, IUnknown* container,
                   Image* level, bool holdsDevice);
    ~StandInSurface() override;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DResource9) || IsEqualIID(iid, IID_IDirect3DSurface9))
        {
            *object = static_cast<IDirect3DSurface9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_Container ? m_Container->AddRef() : RefCounted::AddRef(); }
    ULONG Release() override { return m_Container ? m_Container->Release() : RefCounted::Release(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    D3DPOOL GetPool() override { return m_Desc.Pool; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        *desc = m_Desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override
    {
        if (!m_Image->locked)
            return Refuse("UnlockRect: the surface is not locked");
        m_Image->locked = false;
        return D3D_OK;
    }

    const D3DSURFACE_DESC& Desc() const { return m_Desc; }
    Image& GetImage() { return *m_Image; }
    bool IsDepth() const { return (m_Desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool IsTarget() const { return (m_Desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsTextureLevel() const { return m_Container != nullptr && m_IsTextureLevel; }
    void MarkTextureLevel() { m_IsTextureLevel = true; }
    // Whether the caller holds a reference besides the device's own (the implicit back buffer).
    bool HeldOutside() const { return References() > 1; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    D3DSURFACE_DESC m_Desc;
    bool m_Lockable;
    IUnknown* m_Container;
    bool m_IsTextureLevel = false;
    Image m_Own;
    Image* m_Image;
};

HRESULT LockImage(Image& image, D3DLOCKED_RECT* locked, const RECT* rect, const char* what)
{
    if (locked == nullptr)
        return Refuse("%s: no output", what);
    if (image.locked)
        return Refuse("%s: already locked", what);
    UINT left = 0, top = 0;
    if (rect != nullptr)
    {
        const Layout layout = LayoutOf(image.format);
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > image.width || static_cast<UINT>(rect->bottom) > image.height)
            return Refuse("%s: rectangle (%d,%d,%d,%d) outside %ux%u", what, rect->left, rect->top, rect->right, rect->bottom, image.width,
                          image.height);
        if (layout.blockSize == 4 && ((rect->left % 4) != 0 || (rect->top % 4) != 0))
            return Refuse("%s: rectangle not on 4x4 blocks", what);
        left = static_cast<UINT>(rect->left) / layout.blockSize;
        top = static_cast<UINT>(rect->top) / layout.blockSize;
    }
    if (image.bytes.empty())
        return Refuse("%s: the format has no memory", what);
    image.locked = true;
    locked->Pitch = static_cast<INT>(image.pitch);
    locked->pBits = image.bytes.data() + static_cast<size_t>(top) * image.pitch + static_cast<size_t>(left) * LayoutOf(image.format).bytes;
    return D3D_OK;
}

template <class Interface>
class StandInTextureBase : public RefCounted<Interface>
{
public:
    StandInTextureBase(StandInDevice* device, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, UINT levels)
        : m_Type(type), m_Usage(usage), m_Pool(pool), m_Levels(levels)
    {
        m_Link.Attach(device, pool == D3DPOOL_DEFAULT);
        SetName(this, type == D3DRTYPE_TEXTURE ? "texture" : type == D3DRTYPE_CUBETEXTURE ? "cube" : "volume");
    }
    ~StandInTextureBase() override
    {
        for (auto& surface : m_Store.surfaces)
            if (surface)
                m_Link.Detach(surface.get());
        m_Link.Detach(static_cast<IDirect3DBaseTexture9*>(this));
        ForgetName(this);
        for (auto& surface : m_Store.surfaces)
            if (surface)
                ForgetName(surface.get());
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        const IID& own = m_Type == D3DRTYPE_TEXTURE       ? IID_IDirect3DTexture9
                         : m_Type == D3DRTYPE_CUBETEXTURE ? IID_IDirect3DCubeTexture9
                                                          : IID_IDirect3DVolumeTexture9;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DResource9) || IsEqualIID(iid, IID_IDirect3DBaseTexture9) ||
            IsEqualIID(iid, own))
        {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    D3DRESOURCETYPE GetType() override { return m_Type; }
    D3DPOOL GetPool() override { return m_Pool; }
    DWORD GetLevelCount() override { return m_Levels; }
    DWORD Usage() const { return m_Usage; }

protected:
    // The description of a level of the first face (textures and cubes share their levels' sizes).
    HRESULT DescribeSurfaceLevel(UINT level, D3DSURFACE_DESC* desc)
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || desc == nullptr)
            return D3DERR_INVALIDCALL;
        FillDesc(*image, desc);
        return D3D_OK;
    }
    bool CanLock(const char* what)
    {
        if (m_Pool == D3DPOOL_DEFAULT && !(m_Usage & D3DUSAGE_DYNAMIC))
        {
            Refuse("%s: a default-pool texture without D3DUSAGE_DYNAMIC cannot be locked", what);
            return false;
        }
        return true;
    }
    Image* LevelImage(UINT face, UINT level)
    {
        const size_t index = static_cast<size_t>(face) * m_Levels + level;
        return level < m_Levels && index < m_Store.images.size() ? &m_Store.images[index] : nullptr;
    }
    HRESULT SurfaceOf(UINT face, UINT level, IDirect3DSurface9** out, StandInDevice* device);
    void FillDesc(const Image& image, D3DSURFACE_DESC* desc) const
    {
        desc->Format = image.format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = m_Usage;
        desc->Pool = m_Pool;
        desc->MultiSampleType = 0;
        desc->MultiSampleQuality = 0;
        desc->Width = image.width;
        desc->Height = image.height;
    }

    LiveCounter m_Live;
    DeviceLink m_Link;
    D3DRESOURCETYPE m_Type;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    UINT m_Levels;
    LevelStore m_Store;
};

class StandInTexture final : public StandInTextureBase<IDirect3DTexture9>
{
public:
    StandInTexture(StandInDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : StandInTextureBase(device, D3DRTYPE_TEXTURE, usage, pool, levels)
    {
        m_Device = device;
        m_Store.images.resize(levels);
        m_Store.surfaces.resize(levels);
        for (UINT i = 0; i < levels; ++i)
            m_Store.images[i].Allocate(std::max(1u, width >> i), std::max(1u, height >> i), 1, format);
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return DescribeSurfaceLevel(level, desc); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return SurfaceOf(0, level, surface, m_Device); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr)
            return Refuse("LockRect: level %u of a texture with %u levels", level, m_Levels);
        if (!CanLock("LockRect"))
            return D3DERR_INVALIDCALL;
        return LockImage(*image, locked, rect, "LockRect");
    }
    HRESULT UnlockRect(UINT level) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || !image->locked)
            return Refuse("UnlockRect: level %u is not locked", level);
        image->locked = false;
        return D3D_OK;
    }

private:
    StandInDevice* m_Device;
};

class StandInCubeTexture final : public StandInTextureBase<IDirect3DCubeTexture9>
{
public:
    StandInCubeTexture(StandInDevice* device, UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : StandInTextureBase(device, D3DRTYPE_CUBETEXTURE, usage, pool, levels)
    {
        m_Device = device;
        m_Store.images.resize(static_cast<size_t>(levels) * 6);
        m_Store.surfaces.resize(static_cast<size_t>(levels) * 6);
        for (UINT face = 0; face < 6; ++face)
            for (UINT i = 0; i < levels; ++i)
                m_Store.images[face * levels + i].Allocate(std::max(1u, size >> i), std::max(1u, size >> i), 1, format);
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return DescribeSurfaceLevel(level, desc); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        if (face > 5)
            return Refuse("GetCubeMapSurface: face %u", static_cast<unsigned>(face));
        return SurfaceOf(face, level, surface, m_Device);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        Image* image = face <= 5 ? LevelImage(face, level) : nullptr;
        if (image == nullptr)
            return Refuse("LockRect: face %u level %u of a cube with %u levels", static_cast<unsigned>(face), level, m_Levels);
        if (!CanLock("LockRect"))
            return D3DERR_INVALIDCALL;
        return LockImage(*image, locked, rect, "LockRect");
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override
    {
        Image* image = face <= 5 ? LevelImage(face, level) : nullptr;
        if (image == nullptr || !image->locked)
            return Refuse("UnlockRect: face %u level %u is not locked", static_cast<unsigned>(face), level);
        image->locked = false;
        return D3D_OK;
    }

private:
    StandInDevice* m_Device;
};

class StandInVolumeTexture final : public StandInTextureBase<IDirect3DVolumeTexture9>
{
public:
    StandInVolumeTexture(StandInDevice* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
        : StandInTextureBase(device, D3DRTYPE_VOLUMETEXTURE, usage, pool, levels)
    {
        m_Store.images.resize(levels);
        for (UINT i = 0; i < levels; ++i)
            m_Store.images[i].Allocate(std::max(1u, width >> i), std::max(1u, height >> i), std::max(1u, depth >> i), format);
    }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || desc == nullptr)
            return D3DERR_INVALIDCALL;
        *desc = {image->format, D3DRTYPE_VOLUME, m_Usage, m_Pool, image->width, image->height, image->depth};
        return D3D_OK;
    }
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || locked == nullptr)
            return Refuse("LockBox: level %u of a volume with %u levels", level, m_Levels);
        if (!CanLock("LockBox"))
            return D3DERR_INVALIDCALL;
        if (box != nullptr)
            return Refuse("LockBox: sub-boxes are not used");
        if (image->locked)
            return Refuse("LockBox: already locked");
        image->locked = true;
        locked->RowPitch = static_cast<INT>(image->pitch);
        locked->SlicePitch = static_cast<INT>(image->slicePitch);
        locked->pBits = image->bytes.data();
        return D3D_OK;
    }
    HRESULT UnlockBox(UINT level) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || !image->locked)
            return Refuse("UnlockBox: level %u is not locked", level);
        image->locked = false;
        return D3D_OK;
    }
};

class StandInQuery final : public RefCounted<IDirect3DQuery9>
{
public:
    explicit StandInQuery(D3DQUERYTYPE type) : m_Type(type) { SetName(this, "query"); }
    ~StandInQuery() override { ForgetName(this); }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DQuery9))
        {
            *object = static_cast<IDirect3DQuery9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Issue(DWORD flags) override
    {
        if (flags != D3DISSUE_END)
            return Refuse("Issue: an event query takes D3DISSUE_END");
        m_Issued = true;
        m_PendingAnswers = gQueryDelay;
        Record("Issue %s", Name(this));
        return D3D_OK;
    }
    HRESULT GetData(void* data, DWORD size, DWORD) override
    {
        ++gLog.queryGetDataCalls;
        if (!m_Issued)
            return Refuse("GetData: the query was not issued");
        if (data != nullptr && size < 4)
            return Refuse("GetData: %u bytes are too few", size);
        if (m_PendingAnswers != 0)
        {
            if (m_PendingAnswers > 0)
                --m_PendingAnswers;
            return S_FALSE;
        }
        if (data != nullptr)
        {
            const BOOL done = 1;
            std::memcpy(data, &done, 4);
        }
        return S_OK;
    }

private:
    LiveCounter m_Live;
    D3DQUERYTYPE m_Type;
    bool m_Issued = false;
    int m_PendingAnswers = 0;
};

// Vertex and index buffers: bytes behind Lock and Unlock with the runtime's rules on ranges and
// flags. A discarded buffer comes back filled with 0xCD, as a renamed one holds no earlier data.
template <class Interface, class Desc>
class StandInBuffer final : public RefCounted<Interface>
{
public:
    StandInBuffer(StandInDevice* device, const Desc& desc, const char* kind) : m_Desc(desc), m_Kind(kind)
    {
        m_Link.Attach(device, desc.Pool == D3DPOOL_DEFAULT);
        m_Bytes.assign(desc.Size, 0);
        SetName(this, kind);
        if (desc.Pool == D3DPOOL_DEFAULT)
            gDefaultPoolBuffers.insert(this);
    }
    ~StandInBuffer() override
    {
        gDefaultPoolBuffers.erase(this);
        m_Link.Detach(static_cast<Interface*>(this));
        ForgetName(this);
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        const IID& own = m_Desc.Type == D3DRTYPE_VERTEXBUFFER ? IID_IDirect3DVertexBuffer9 : IID_IDirect3DIndexBuffer9;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DResource9) || IsEqualIID(iid, own))
        {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    D3DRESOURCETYPE GetType() override { return m_Desc.Type; }
    D3DPOOL GetPool() override { return m_Desc.Pool; }
    HRESULT GetDesc(Desc* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        *desc = m_Desc;
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        if (data == nullptr)
            return Refuse("Lock %s: no output", Name(this));
        *data = nullptr;
        if (m_Locked)
            return Refuse("Lock %s: already locked", Name(this));
        if (size == 0)
            size = offset <= m_Desc.Size ? m_Desc.Size - offset : 0;
        if (uint64_t(offset) + size > m_Desc.Size || size == 0)
            return Refuse("Lock %s: %u bytes at %u of %u", Name(this), size, offset, m_Desc.Size);
        if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_Desc.Usage & D3DUSAGE_DYNAMIC))
            return Refuse("Lock %s: discard and no-overwrite take a dynamic buffer", Name(this));
        if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_NOOVERWRITE))
            return Refuse("Lock %s: discard and no-overwrite together", Name(this));
        if ((flags & D3DLOCK_READONLY) && (m_Desc.Usage & D3DUSAGE_WRITEONLY))
            return Refuse("Lock %s: a write-only buffer cannot be read", Name(this));
        if (flags & D3DLOCK_DISCARD)
            std::fill(m_Bytes.begin(), m_Bytes.end(), uint8_t(0xCD));
        m_Locked = true;
        ++gLog.bufferLocks;
        Record("Lock %s %u %u 0x%x", Name(this), offset, size, flags);
        *data = m_Bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!m_Locked)
            return Refuse("Unlock %s: not locked", Name(this));
        m_Locked = false;
        return D3D_OK;
    }
    const Desc& Description() const { return m_Desc; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    bool IsLocked() const { return m_Locked; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    Desc m_Desc;
    const char* m_Kind;
    std::vector<uint8_t> m_Bytes;
    bool m_Locked = false;
};
typedef StandInBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> StandInVertexBuffer;
typedef StandInBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> StandInIndexBuffer;

class StandInDeclaration final : public RefCounted<IDirect3DVertexDeclaration9>
{
public:
    StandInDeclaration(StandInDevice* device, std::vector<D3DVERTEXELEMENT9> elements) : m_Elements(std::move(elements))
    {
        m_Link.Attach(device, false);
        SetName(this, "decl");
    }
    ~StandInDeclaration() override
    {
        m_Link.Detach(static_cast<IDirect3DVertexDeclaration9*>(this));
        ForgetName(this);
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DVertexDeclaration9))
        {
            *object = static_cast<IDirect3DVertexDeclaration9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override
    {
        if (count == nullptr)
            return D3DERR_INVALIDCALL;
        const UINT needed = static_cast<UINT>(m_Elements.size()) + 1;
        if (elements != nullptr)
        {
            if (*count < needed)
                return D3DERR_INVALIDCALL;
            std::copy(m_Elements.begin(), m_Elements.end(), elements);
            elements[m_Elements.size()] = D3DVERTEXELEMENT9 D3DDECL_END();
        }
        *count = needed;
        return D3D_OK;
    }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_Elements; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    std::vector<D3DVERTEXELEMENT9> m_Elements;
};

template <class Interface>
class StandInShader final : public RefCounted<Interface>
{
public:
    StandInShader(StandInDevice* device, const uint32_t* tokens, const D3D9ShaderCheck& check, bool pixel)
        : m_Tokens(tokens, tokens + check.tokenCount), m_Check(check), m_Pixel(pixel)
    {
        m_Link.Attach(device, false);
        SetName(this, pixel ? "pshader" : "vshader");
    }
    ~StandInShader() override
    {
        m_Link.Detach(static_cast<Interface*>(this));
        ForgetName(this);
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_Pixel ? IID_IDirect3DPixelShader9 : IID_IDirect3DVertexShader9))
        {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetFunction(void* data, UINT* size) override
    {
        if (size == nullptr)
            return D3DERR_INVALIDCALL;
        const UINT bytes = static_cast<UINT>(m_Tokens.size() * 4);
        if (data != nullptr)
        {
            if (*size < bytes)
                return D3DERR_INVALIDCALL;
            std::memcpy(data, m_Tokens.data(), bytes);
        }
        *size = bytes;
        return D3D_OK;
    }
    const D3D9ShaderCheck& Check() const { return m_Check; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    std::vector<uint32_t> m_Tokens;
    D3D9ShaderCheck m_Check;
    bool m_Pixel;
};
typedef StandInShader<IDirect3DVertexShader9> StandInVertexShader;
typedef StandInShader<IDirect3DPixelShader9> StandInPixelShader;

class StandInSwapChain;

class StandInDevice final : public RefCounted<IDirect3DDevice9>
{
public:
    StandInDevice(IDirect3D9* runtime, const D3D9AdapterProfile& profile, D3DDEVTYPE type, HWND window, const D3DPRESENT_PARAMETERS& pp);
    ~StandInDevice() override;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DDevice9))
        {
            *object = static_cast<IDirect3DDevice9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT TestCooperativeLevel() override
    {
        if (m_State == kLost)
        {
            if (m_StillLostAnswers > 0)
                --m_StillLostAnswers;
            if (m_StillLostAnswers == 0)
                m_State = kNotReset;
            Record("TestCooperativeLevel lost");
            return D3DERR_DEVICELOST;
        }
        if (m_State == kNotReset)
        {
            Record("TestCooperativeLevel not reset");
            return D3DERR_DEVICENOTRESET;
        }
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (caps == nullptr)
            return D3DERR_INVALIDCALL;
        *caps = m_Profile.caps;
        caps->DeviceType = m_Type;
        return D3D_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, UINT type, IDirect3DSurface9** surface) override
    {
        if (surface == nullptr || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || m_BackBuffer == nullptr)
            return Refuse("GetBackBuffer: swap chain %u buffer %u", swapChain, index);
        m_BackBuffer->AddRef();
        *surface = m_BackBuffer;
        return D3D_OK;
    }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                          HANDLE*) override
    {
        if (texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        const HRESULT hr = CheckTexture("CreateTexture", width, height, 1, levels, usage, format, pool, D3DRTYPE_TEXTURE);
        if (hr != D3D_OK)
            return hr;
        *texture = new StandInTexture(this, width, height, ChainLevels(levels, usage, width, height, 1), usage, format, pool);
        Record("CreateTexture %ux%u levels=%u usage=0x%x format=%u pool=%u -> %s", width, height, (*texture)->GetLevelCount(), usage, format,
               static_cast<unsigned>(pool), Name(*texture));
        return D3D_OK;
    }
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** texture, HANDLE*) override
    {
        if (texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        if (!(m_Profile.caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP))
            return Refuse("CreateVolumeTexture: the device has no volume textures");
        const HRESULT hr = CheckTexture("CreateVolumeTexture", width, height, depth, levels, usage, format, pool, D3DRTYPE_VOLUMETEXTURE);
        if (hr != D3D_OK)
            return hr;
        *texture = new StandInVolumeTexture(this, width, height, depth, ChainLevels(levels, usage, width, height, depth), usage, format, pool);
        Record("CreateVolumeTexture %ux%ux%u levels=%u format=%u -> %s", width, height, depth, (*texture)->GetLevelCount(), format, Name(*texture));
        return D3D_OK;
    }
    HRESULT CreateCubeTexture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,
                              HANDLE*) override
    {
        if (texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        const HRESULT hr = CheckTexture("CreateCubeTexture", size, size, 1, levels, usage, format, pool, D3DRTYPE_CUBETEXTURE);
        if (hr != D3D_OK)
            return hr;
        *texture = new StandInCubeTexture(this, size, ChainLevels(levels, usage, size, size, 1), usage, format, pool);
        Record("CreateCubeTexture %u levels=%u usage=0x%x format=%u pool=%u -> %s", size, (*texture)->GetLevelCount(), usage, format,
               static_cast<unsigned>(pool), Name(*texture));
        return D3D_OK;
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface, HANDLE*) override
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (width == 0 || height == 0 || !FormatSupported(m_Profile, format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
            return Refuse("CreateRenderTarget: %ux%u format %u", width, height, format);
        if (!SampleCountSupported(samples) || quality != 0 || (lockable && samples > 1))
            return Refuse("CreateRenderTarget: %u samples (quality %u, lockable %d)", samples, quality, lockable);
        const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, samples, 0, width, height};
        *surface = new StandInSurface(this, desc, lockable != 0, true, nullptr, nullptr, true);
        Record("CreateRenderTarget %ux%u format=%u samples=%u -> %s", width, height, format, samples, Name(*surface));
        return D3D_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL,
                                      IDirect3DSurface9** surface, HANDLE*) override
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (width == 0 || height == 0 || !FormatSupported(m_Profile, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
            return Refuse("CreateDepthStencilSurface: %ux%u format %u", width, height, format);
        if (!SampleCountSupported(samples) || quality != 0)
            return Refuse("CreateDepthStencilSurface: %u samples", samples);
        const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, samples, 0, width, height};
        *surface = new StandInSurface(this, desc, false, true, nullptr, nullptr, true);
        Record("CreateDepthStencilSurface %ux%u format=%u samples=%u -> %s", width, height, format, samples, Name(*surface));
        return D3D_OK;
    }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface,
                                        HANDLE*) override
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || !FormatSupported(m_Profile, format, 0, D3DRTYPE_SURFACE) ||
            IsDepthFormat(format))
            return Refuse("CreateOffscreenPlainSurface: %ux%u format %u pool %u", width, height, format, static_cast<unsigned>(pool));
        const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, 0, 0, width, height};
        *surface = new StandInSurface(this, desc, true, pool == D3DPOOL_DEFAULT, nullptr, nullptr, true);
        Record("CreateOffscreenPlainSurface %ux%u format=%u pool=%u -> %s", width, height, format, static_cast<unsigned>(pool), Name(*surface));
        return D3D_OK;
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        if (index >= 4 || index >= std::max<DWORD>(1, m_Profile.caps.NumSimultaneousRTs))
            return Refuse("SetRenderTarget: index %u", index);
        if (index == 0 && surface == nullptr)
            return Refuse("SetRenderTarget: target 0 cannot be null");
        StandInSurface* target = static_cast<StandInSurface*>(surface);
        if (target != nullptr && !target->IsTarget())
            return Refuse("SetRenderTarget: %s is not a render target", Name(surface));
        m_Targets[index] = target;
        Record("SetRenderTarget %u %s", index, Name(surface));
        if (index == 0 && target != nullptr)
        {
            // The runtime resets the viewport to the new target.
            m_Viewport = {0, 0, target->Desc().Width, target->Desc().Height, 0.0f, 1.0f};
        }
        return D3D_OK;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        if (surface == nullptr || index >= 4)
            return D3DERR_INVALIDCALL;
        *surface = m_Targets[index];
        if (*surface == nullptr)
            return D3DERR_NOTFOUND;
        (*surface)->AddRef();
        return D3D_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        StandInSurface* depth = static_cast<StandInSurface*>(surface);
        if (depth != nullptr && !depth->IsDepth())
            return Refuse("SetDepthStencilSurface: %s is not a depth-stencil surface", Name(surface));
        m_Depth = depth;
        Record("SetDepthStencilSurface %s", Name(surface));
        return D3D_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = m_Depth;
        if (m_Depth == nullptr)
            return D3DERR_NOTFOUND;
        m_Depth->AddRef();
        return D3D_OK;
    }
    HRESULT BeginScene() override
    {
        if (m_InScene)
            return Refuse("BeginScene: a scene is already open");
        m_InScene = true;
        Record("BeginScene");
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!m_InScene)
            return Refuse("EndScene: no scene is open");
        m_InScene = false;
        Record("EndScene");
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        if (viewport == nullptr || m_Targets[0] == nullptr)
            return D3DERR_INVALIDCALL;
        const D3DSURFACE_DESC& desc = m_Targets[0]->Desc();
        if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > desc.Width ||
            viewport->Y + viewport->Height > desc.Height)
            return Refuse("SetViewport: (%u,%u %ux%u) outside the %ux%u target", viewport->X, viewport->Y, viewport->Width, viewport->Height,
                          desc.Width, desc.Height);
        m_Viewport = *viewport;
        Record("SetViewport %u %u %u %u", viewport->X, viewport->Y, viewport->Width, viewport->Height);
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        if (viewport == nullptr)
            return D3DERR_INVALIDCALL;
        *viewport = m_Viewport;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        ++gLog.renderStateCalls;
        if (state >= D3DRS_MAX)
            return Refuse("SetRenderState: state %u", static_cast<unsigned>(state));
        m_RenderStates[state] = value;
        Record("SetRenderState %u %u", static_cast<unsigned>(state), value);
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        if (state >= D3DRS_MAX || value == nullptr)
            return D3DERR_INVALIDCALL;
        *value = m_RenderStates[state];
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override
    {
        ++gLog.textureCalls;
        if (!IsSampler(sampler))
            return Refuse("SetTexture: sampler %u", sampler);
        if (texture == nullptr)
            m_Textures.erase(sampler);
        else
            m_Textures[sampler] = texture;
        Record("SetTexture %u %s", sampler, Name(texture));
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        ++gLog.samplerStateCalls;
        if (!IsSampler(sampler) || type >= D3DSAMP_MAX)
            return Refuse("SetSamplerState: sampler %u state %u", sampler, static_cast<unsigned>(type));
        m_SamplerStates[sampler][type] = value;
        Record("SetSamplerState %u %u %u", sampler, static_cast<unsigned>(type), value);
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        if (!IsSampler(sampler) || type >= D3DSAMP_MAX || value == nullptr)
            return D3DERR_INVALIDCALL;
        auto it = m_SamplerStates.find(sampler);
        *value = it == m_SamplerStates.end() ? 0 : it->second[type];
        return D3D_OK;
    }
    HRESULT SetScissorRect(const RECT* rect) override
    {
        if (rect == nullptr)
            return D3DERR_INVALIDCALL;
        m_Scissor = *rect;
        Record("SetScissorRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
        return D3D_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        const HRESULT hr = CheckStreams("DrawPrimitive", 0, startVertex, VerticesOf(type, primitiveCount));
        if (hr != D3D_OK)
            return hr;
        return RecordDraw("DrawPrimitive", type, primitiveCount, 0, startVertex);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override
    {
        if (m_Indices == nullptr)
            return Refuse("DrawIndexedPrimitive: no index buffer");
        const D3DINDEXBUFFER_DESC& desc = m_Indices->Description();
        const uint64_t indexBytes = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
        if ((uint64_t(startIndex) + VerticesOf(type, primitiveCount)) * indexBytes > desc.Size)
            return Refuse("DrawIndexedPrimitive: indices %u..%u are beyond the %u-byte index buffer", startIndex,
                          startIndex + VerticesOf(type, primitiveCount), desc.Size);
        if (m_Indices->IsLocked())
            return Refuse("DrawIndexedPrimitive: the index buffer is locked");
        if (baseVertex < 0 && uint64_t(-int64_t(baseVertex)) > minIndex)
            return Refuse("DrawIndexedPrimitive: base vertex %d below vertex 0", baseVertex);
        const HRESULT hr = CheckStreams("DrawIndexedPrimitive", baseVertex, minIndex, vertexCount);
        if (hr != D3D_OK)
            return hr;
        return RecordDraw("DrawIndexedPrimitive", type, primitiveCount, baseVertex, startIndex);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override
    {
        if (vertices == nullptr || stride == 0)
            return Refuse("DrawPrimitiveUP: no vertices");
        return RecordDraw("DrawPrimitiveUP", type, primitiveCount, 0, 0);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        m_Declaration = static_cast<StandInDeclaration*>(declaration);
        Record("SetVertexDeclaration %s", Name(declaration));
        return D3D_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        ++gLog.shaderCalls;
        m_VertexShader = static_cast<StandInVertexShader*>(shader);
        Record("SetVertexShader %s", Name(shader));
        return D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        ++gLog.shaderCalls;
        m_PixelShader = static_cast<StandInPixelShader*>(shader);
        Record("SetPixelShader %s", Name(shader));
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream >= 16)
            return Refuse("SetStreamSource: stream %u", stream);
        if (stream < 4)
            m_Streams[stream] = {static_cast<StandInVertexBuffer*>(buffer), offset, stride};
        Record("SetStreamSource %u %s %u %u", stream, Name(buffer), offset, stride);
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        m_Indices = static_cast<StandInIndexBuffer*>(buffer);
        Record("SetIndices %s", Name(buffer));
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE*) override
    {
        if (buffer == nullptr)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        const HRESULT hr = CheckBuffer("CreateVertexBuffer", length, usage, pool);
        if (hr != D3D_OK)
            return hr;
        const D3DVERTEXBUFFER_DESC desc{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
        *buffer = new StandInVertexBuffer(this, desc, "vb");
        Record("CreateVertexBuffer %u usage=0x%x pool=%u -> %s", length, usage, static_cast<unsigned>(pool), Name(*buffer));
        if (pool == D3DPOOL_DEFAULT)
            DXGIStandInTrace("d3d9 CreateVertexBuffer %u usage=0x%x pool=0 -> %s", length, usage, Name(*buffer));
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE*) override
    {
        if (buffer == nullptr)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
            return Refuse("CreateIndexBuffer: format %u", format);
        const HRESULT hr = CheckBuffer("CreateIndexBuffer", length, usage, pool);
        if (hr != D3D_OK)
            return hr;
        const D3DINDEXBUFFER_DESC desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
        *buffer = new StandInIndexBuffer(this, desc, "ib");
        Record("CreateIndexBuffer %u usage=0x%x format=%u pool=%u -> %s", length, usage, format, static_cast<unsigned>(pool), Name(*buffer));
        if (pool == D3DPOOL_DEFAULT)
            DXGIStandInTrace("d3d9 CreateIndexBuffer %u usage=0x%x pool=0 -> %s", length, usage, Name(*buffer));
        return D3D_OK;
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override
    {
        if (shader == nullptr || function == nullptr)
            return D3DERR_INVALIDCALL;
        *shader = nullptr;
        D3D9ShaderCheck check;
        std::string error;
        if (!CheckD3D9ShaderTokens(function, kMaxShaderTokens, false, m_Profile.caps.VertexShaderVersion, VertexConstantCount(), check, error))
            return Refuse("CreateVertexShader: %s", error.c_str());
        *shader = new StandInVertexShader(this, function, check, false);
        Record("CreateVertexShader 0x%08x %zu tokens -> %s", check.version, check.tokenCount, Name(*shader));
        return D3D_OK;
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        if (shader == nullptr || function == nullptr)
            return D3DERR_INVALIDCALL;
        *shader = nullptr;
        D3D9ShaderCheck check;
        std::string error;
        if (!CheckD3D9ShaderTokens(function, kMaxShaderTokens, true, m_Profile.caps.PixelShaderVersion, VertexConstantCount(), check, error))
            return Refuse("CreatePixelShader: %s", error.c_str());
        *shader = new StandInPixelShader(this, function, check, true);
        Record("CreatePixelShader 0x%08x %zu tokens -> %s", check.version, check.tokenCount, Name(*shader));
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetConstants(1, 'F', start, data, count, VertexConstantCount(), &m_VertexFloats[0][0], 4);
    }
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return SetConstants(1, 'I', start, data, count, 16, &m_VertexInts[0][0], 4);
    }
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return SetConstants(1, 'B', start, data, count, 16, m_VertexBools, 1);
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetConstants(2, 'F', start, data, count, PixelConstantCount(), &m_PixelFloats[0][0], 4);
    }
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return SetConstants(2, 'I', start, data, count, 16, &m_PixelInts[0][0], 4);
    }
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return SetConstants(2, 'B', start, data, count, 16, m_PixelBools, 1);
    }
    const float* FloatConstants(int stage) const { return stage == 1 ? &m_VertexFloats[0][0] : &m_PixelFloats[0][0]; }
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override
    {
        if (type == D3DQUERYTYPE_TIMESTAMP || type == D3DQUERYTYPE_TIMESTAMPFREQ)
        {
            if (!m_Profile.timestampQueries)
                return D3DERR_NOTAVAILABLE;
        }
        else if (type != D3DQUERYTYPE_EVENT)
            return D3DERR_NOTAVAILABLE;
        if (query == nullptr)
            return D3D_OK;  // a support check
        *query = new StandInQuery(type);
        Record("CreateQuery %u -> %s", static_cast<unsigned>(type), Name(*query));
        return D3D_OK;
    }

    // Resource bookkeeping.
    void AddDefaultPoolResource() { ++m_DefaultPoolResources; }
    void RemoveDefaultPoolResource() { --m_DefaultPoolResources; }
    void Forget(const void* object)
    {
        for (StandInSurface*& target : m_Targets)
            if (target == object)
                target = nullptr;
        if (m_Depth == object)
            m_Depth = nullptr;
        for (auto it = m_Textures.begin(); it != m_Textures.end();)
            it = static_cast<const void*>(it->second) == object ? m_Textures.erase(it) : std::next(it);
        for (Stream& stream : m_Streams)
            if (static_cast<const void*>(static_cast<IDirect3DVertexBuffer9*>(stream.buffer)) == object)
                stream = Stream();
        if (static_cast<const void*>(static_cast<IDirect3DIndexBuffer9*>(m_Indices)) == object)
            m_Indices = nullptr;
        if (static_cast<const void*>(static_cast<IDirect3DVertexDeclaration9*>(m_Declaration)) == object)
            m_Declaration = nullptr;
        if (static_cast<const void*>(static_cast<IDirect3DVertexShader9*>(m_VertexShader)) == object)
            m_VertexShader = nullptr;
        if (static_cast<const void*>(static_cast<IDirect3DPixelShader9*>(m_PixelShader)) == object)
            m_PixelShader = nullptr;
    }
    const D3D9AdapterProfile& Profile() const { return m_Profile; }
    bool IsLost() const { return m_State != kOk; }
    // The Present count and loss script of the device (shared with its additional swap chains).
    HRESULT CountPresent()
    {
        if (m_State != kOk)
            return D3DERR_DEVICELOST;
        ++m_PresentCount;
        ++gLog.presents;
        const D3D9LossScript& script = LossScript();
        if (script.lostAtPresent > 0 && m_PresentCount == script.lostAtPresent)
        {
            m_State = kLost;
            m_StillLostAnswers = std::max(0, script.stillLostAnswers);
            if (m_StillLostAnswers == 0)
                m_State = kNotReset;
            DXGIStandInTrace("d3d9 device lost at present %d", m_PresentCount);
            return D3DERR_DEVICELOST;
        }
        return D3D_OK;
    }
    bool InScene() const { return m_InScene; }
    bool SampleCountSupported(D3DMULTISAMPLE_TYPE samples) const
    {
        return samples == 0 || samples == 1 ||
               std::find(m_Profile.sampleCounts.begin(), m_Profile.sampleCounts.end(), samples) != m_Profile.sampleCounts.end();
    }

private:
    enum State
    {
        kOk,
        kLost,
        kNotReset
    };

    static bool IsSampler(DWORD sampler) { return sampler < 16 || (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4); }
    UINT ChainLevels(UINT levels, DWORD usage, UINT width, UINT height, UINT depth) const
    {
        if (usage & D3DUSAGE_AUTOGENMIPMAP)
            return 1;
        UINT full = 1;
        for (UINT size = std::max({width, height, depth}); size > 1; size >>= 1)
            ++full;
        return levels == 0 ? full : levels;
    }
    HRESULT CheckTexture(const char* what, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         D3DRESOURCETYPE type)
    {
        if (width == 0 || height == 0 || depth == 0)
            return Refuse("%s: an empty size", what);
        if (width > m_Profile.caps.MaxTextureWidth || height > m_Profile.caps.MaxTextureHeight)
            return Refuse("%s: %ux%u is above the %ux%u limit", what, width, height, m_Profile.caps.MaxTextureWidth,
                          m_Profile.caps.MaxTextureHeight);
        if (!FormatSupported(m_Profile, format, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), type))
            return Refuse("%s: format %u (usage 0x%x) is not supported", what, format, usage);
        if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
            return Refuse("%s: targets live in the default pool", what);
        if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
            return Refuse("%s: dynamic textures cannot be managed", what);
        if ((usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1)
            return Refuse("%s: automatic mips take 0 or 1 levels", what);
        UINT full = 1;
        for (UINT size = std::max({width, height, depth}); size > 1; size >>= 1)
            ++full;
        if (levels > full)
            return Refuse("%s: %u levels for a %ux%ux%u texture", what, levels, width, height, depth);
        if (pool == D3DPOOL_SCRATCH && usage != 0)
            return Refuse("%s: scratch textures take no usage", what);
        return D3D_OK;
    }
    static UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives)
    {
        switch (type)
        {
            case D3DPT_POINTLIST: return primitives;
            case D3DPT_LINELIST: return primitives * 2;
            case D3DPT_LINESTRIP: return primitives + 1;
            case D3DPT_TRIANGLESTRIP: return primitives + 2;
            default: return primitives * 3;
        }
    }
    UINT VertexConstantCount() const { return std::min<UINT>(std::max<UINT>(m_Profile.caps.MaxVertexShaderConst, 1), 256); }
    UINT PixelConstantCount() const { return (m_Profile.caps.PixelShaderVersion & 0xFFFF) >= 0x0300 ? 224 : 32; }
    HRESULT CheckBuffer(const char* what, UINT length, DWORD usage, D3DPOOL pool)
    {
        if (length == 0)
            return Refuse("%s: an empty size", what);
        if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
            return Refuse("%s: dynamic buffers cannot be managed", what);
        if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
            return Refuse("%s: pool %u", what, static_cast<unsigned>(pool));
        return D3D_OK;
    }
    // Every stream the declaration names is set and holds the vertices the draw reads.
    HRESULT CheckStreams(const char* what, INT baseVertex, UINT firstVertex, UINT vertexCount)
    {
        if (m_Declaration == nullptr)
            return Refuse("%s: no vertex declaration", what);
        for (const D3DVERTEXELEMENT9& element : m_Declaration->Elements())
        {
            if (element.Stream >= 4 || m_Streams[element.Stream].buffer == nullptr)
                return Refuse("%s: stream %u of the declaration is not set", what, element.Stream);
            const Stream& stream = m_Streams[element.Stream];
            if (stream.buffer->IsLocked())
                return Refuse("%s: the buffer of stream %u is locked", what, element.Stream);
            static const uint32_t kTypeBytes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
            const int64_t last = int64_t(baseVertex) + firstVertex + vertexCount;
            const int64_t end = int64_t(stream.offset) + (last - 1) * stream.stride + element.Offset + kTypeBytes[std::min<int>(element.Type, 16)];
            if (vertexCount > 0 && end > int64_t(stream.buffer->Description().Size))
                return Refuse("%s: vertices up to %lld of stream %u (stride %u, offset %u) are beyond its %u bytes", what,
                              static_cast<long long>(last), element.Stream, stream.stride, stream.offset, stream.buffer->Description().Size);
        }
        return D3D_OK;
    }
    template <class T>
    HRESULT SetConstants(int stage, char kind, UINT start, const T* data, UINT count, UINT limit, T* store, UINT width)
    {
        ++gLog.constantCalls;
        const char* name = stage == 1 ? "SetVertexShaderConstant" : "SetPixelShaderConstant";
        if (data == nullptr || uint64_t(start) + count > limit)
            return Refuse("%s%c: registers %u..%u beyond %u", name, kind, start, start + count, limit);
        std::memcpy(store + size_t(start) * width, data, sizeof(T) * width * count);
        gLog.constantRegisters += static_cast<int>(count);
        if (gLog.recording)
        {
            if (gLog.constantUploads.size() >= kMaxLoggedCalls)
                gLog.constantUploads.erase(gLog.constantUploads.begin(), gLog.constantUploads.begin() + kMaxLoggedCalls / 2);
            gLog.constantUploads.push_back(D3D9StandInConstantUpload{stage, kind, start, count});
        }
        Record("%s%c %u %u", name, kind, start, count);
        return D3D_OK;
    }
    HRESULT RecordDraw(const char* kind, D3DPRIMITIVETYPE type, UINT primitiveCount, INT baseVertex, UINT first)
    {
        if (!m_InScene)
            return Refuse("%s: outside BeginScene/EndScene", kind);
        if (primitiveCount == 0 || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLESTRIP)
            return Refuse("%s: type %u with %u primitives", kind, static_cast<unsigned>(type), primitiveCount);
        D3D9StandInDraw draw;
        draw.kind = kind;
        draw.type = type;
        draw.primitiveCount = primitiveCount;
        draw.renderTarget0 = m_Targets[0];
        draw.vertexShader = static_cast<IDirect3DVertexShader9*>(m_VertexShader);
        draw.pixelShader = static_cast<IDirect3DPixelShader9*>(m_PixelShader);
        draw.declaration = static_cast<IDirect3DVertexDeclaration9*>(m_Declaration);
        for (int i = 0; i < 4; ++i)
        {
            draw.streams[i] = static_cast<IDirect3DVertexBuffer9*>(m_Streams[i].buffer);
            draw.streamOffsets[i] = m_Streams[i].offset;
            draw.streamStrides[i] = m_Streams[i].stride;
        }
        draw.indices = static_cast<IDirect3DIndexBuffer9*>(m_Indices);
        draw.baseVertex = baseVertex;
        draw.firstVertex = first;
        std::string constants;
        if (m_VertexShader != nullptr)
            for (uint32_t reg : m_VertexShader->Check().constantsRead)
            {
                D3D9StandInDraw::Constant c{reg, {m_VertexFloats[reg][0], m_VertexFloats[reg][1], m_VertexFloats[reg][2], m_VertexFloats[reg][3]}};
                draw.vertexConstants.push_back(c);
                char text[96];
                std::snprintf(text, sizeof(text), " c%u=%.9g,%.9g,%.9g,%.9g", reg, c.value[0], c.value[1], c.value[2], c.value[3]);
                constants += text;
            }
        DXGIStandInTrace("d3d9 Draw %s %u %u vs=%s ps=%s decl=%s%s", kind, static_cast<unsigned>(type), primitiveCount,
                         Name(draw.vertexShader), Name(draw.pixelShader), Name(draw.declaration), constants.c_str());
        if (gLog.recording)
        {
            if (gLog.draws.size() >= kMaxLoggedCalls)
                gLog.draws.erase(gLog.draws.begin(), gLog.draws.begin() + kMaxLoggedCalls / 2);
            gLog.draws.push_back(std::move(draw));
        }
        Record("%s %u %u", kind, static_cast<unsigned>(type), primitiveCount);
        return D3D_OK;
    }
    HRESULT CreateImplicitSurfaces(const D3DPRESENT_PARAMETERS& pp);
    void ReleaseImplicitSurfaces();
    void ResetStates();

    LiveCounter m_Live;
    IDirect3D9* m_Runtime;
    D3D9AdapterProfile m_Profile;
    D3DDEVTYPE m_Type;
    HWND m_FocusWindow;
    D3DPRESENT_PARAMETERS m_Parameters;
    StandInSurface* m_BackBuffer = nullptr;
    StandInSurface* m_AutoDepth = nullptr;
    StandInSurface* m_Targets[4] = {};
    StandInSurface* m_Depth = nullptr;
    struct Stream
    {
        StandInVertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };
    static constexpr size_t kMaxShaderTokens = 1u << 20;
    Stream m_Streams[4];
    StandInIndexBuffer* m_Indices = nullptr;
    StandInDeclaration* m_Declaration = nullptr;
    StandInVertexShader* m_VertexShader = nullptr;
    StandInPixelShader* m_PixelShader = nullptr;
    float m_VertexFloats[256][4] = {};
    int m_VertexInts[16][4] = {};
    BOOL m_VertexBools[16] = {};
    float m_PixelFloats[224][4] = {};
    int m_PixelInts[16][4] = {};
    BOOL m_PixelBools[16] = {};
    std::map<DWORD, IDirect3DBaseTexture9*> m_Textures;
    std::map<DWORD, std::array<DWORD, D3DSAMP_MAX>> m_SamplerStates;
    DWORD m_RenderStates[D3DRS_MAX] = {};
    D3DVIEWPORT9 m_Viewport{};
    RECT m_Scissor{};
    bool m_InScene = false;
    State m_State = kOk;
    int m_StillLostAnswers = 0;
    int m_PresentCount = 0;
    int m_DefaultPoolResources = 0;
};

void ReleaseDevice(StandInDevice* device)
{
    device->Release();
}

void DeviceLink::Attach(StandInDevice* owner, bool defaultPool)
{
    device = owner;
    countsForReset = defaultPool;
    device->AddRef();
    if (countsForReset)
        device->AddDefaultPoolResource();
}

void DeviceLink::Detach(const void* object)
{
    if (device == nullptr)
        return;
    device->Forget(object);
    if (countsForReset)
    {
        device->RemoveDefaultPoolResource();
        countsForReset = false;
    }
}

StandInSurface::StandInSurface(StandInDevice* device, const D3DSURFACE_DESC& desc, bool lockable, bool countsForReset, IUnknown* container,
                               Image* level, bool holdsDevice)
    : m_Desc(desc), m_Lockable(lockable), m_Container(container)
{
    if (holdsDevice)
        m_Link.Attach(device, countsForReset);
    else
        m_Link.device = nullptr;
    if (level != nullptr)
        m_Image = level;
    else
    {
        m_Own.Allocate(desc.Width, desc.Height, 1, desc.Format);
        m_Image = &m_Own;
    }
    if (container == nullptr)
        SetName(this, "surface");
}

StandInSurface::~StandInSurface()
{
    if (m_Container == nullptr)
    {
        m_Link.Detach(static_cast<IDirect3DSurface9*>(this));
        ForgetName(this);
    }
    if (m_Link.device != nullptr)
        m_Link.device->Release();
}

HRESULT StandInSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD)
{
    if (m_Container != nullptr && m_IsTextureLevel)
    {
        IDirect3DBaseTexture9* texture = nullptr;
        if (m_Container->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&texture)) == S_OK)
        {
            const D3DPOOL pool = texture->GetPool();
            texture->Release();
            if (pool == D3DPOOL_DEFAULT && !(m_Desc.Usage & D3DUSAGE_DYNAMIC))
                return Refuse("LockRect: a level of a default-pool texture cannot be locked");
        }
    }
    else if (IsDepth() || (IsTarget() && !m_Lockable))
        return Refuse("LockRect: %s was not made lockable", Name(this));
    return LockImage(*m_Image, locked, rect, "LockRect");
}

template <class Interface>
HRESULT StandInTextureBase<Interface>::SurfaceOf(UINT face, UINT level, IDirect3DSurface9** out, StandInDevice* device)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    Image* image = LevelImage(face, level);
    if (image == nullptr)
        return Refuse("GetSurfaceLevel: level %u of %u", level, m_Levels);
    const size_t index = static_cast<size_t>(face) * m_Levels + level;
    if (!m_Store.surfaces[index])
    {
        D3DSURFACE_DESC desc;
        FillDesc(*image, &desc);
        m_Store.surfaces[index] = std::make_unique<StandInSurface>(device, desc, false, false, static_cast<Interface*>(this), image, false);
        m_Store.surfaces[index]->MarkTextureLevel();
        SetName(m_Store.surfaces[index].get(), "level");
    }
    StandInSurface* surface = m_Store.surfaces[index].get();
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

class StandInSwapChain final : public RefCounted<IDirect3DSwapChain9>
{
public:
    StandInSwapChain(StandInDevice* device, const D3DPRESENT_PARAMETERS& pp) : m_Parameters(pp)
    {
        m_Link.Attach(device, true);
        const D3DSURFACE_DESC desc{pp.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, pp.MultiSampleType, 0,
                                   pp.BackBufferWidth, pp.BackBufferHeight};
        m_Image.Allocate(pp.BackBufferWidth, pp.BackBufferHeight, 1, pp.BackBufferFormat);
        m_BackBuffer = std::make_unique<StandInSurface>(device, desc, false, false, this, &m_Image, false);
        SetName(this, "swapchain");
        SetName(m_BackBuffer.get(), "swapbuffer");
    }
    ~StandInSwapChain() override
    {
        m_Link.Detach(m_BackBuffer.get());
        m_Link.Detach(this);
        m_Link.device->Release();
        ForgetName(m_BackBuffer.get());
        ForgetName(this);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DSwapChain9))
        {
            *object = static_cast<IDirect3DSwapChain9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Present(const RECT*, const RECT*, HWND window, const void*, DWORD) override;
    HRESULT GetBackBuffer(UINT index, UINT type, IDirect3DSurface9** surface) override
    {
        if (surface == nullptr || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
            return D3DERR_INVALIDCALL;
        m_BackBuffer->AddRef();
        *surface = m_BackBuffer.get();
        return D3D_OK;
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *parameters = m_Parameters;
        return D3D_OK;
    }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    D3DPRESENT_PARAMETERS m_Parameters;
    Image m_Image;
    std::unique_ptr<StandInSurface> m_BackBuffer;
};

void ShowPicture(HWND window, Image& image)
{
    D3D9PresentedPicture& picture = gPicture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    const int bytes = LayoutOf(image.format).bytes;
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
        {
            uint8_t* out = picture.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
            if (bytes > 0)
                DecodePixel(image.format, image.bytes.data() + static_cast<size_t>(y) * image.pitch + static_cast<size_t>(x) * bytes, out);
        }
    if (window != nullptr)
        PutDXGIPictureIntoWindow(window, picture.width, picture.height, picture.rgba.data());
}

HRESULT StandInSwapChain::Present(const RECT*, const RECT*, HWND window, const void*, DWORD)
{
    StandInDevice* device = m_Link.device;
    if (device->InScene())
        return Refuse("Present: inside BeginScene/EndScene");
    const HRESULT hr = device->CountPresent();
    Record("SwapChainPresent %s", Name(this));
    DXGIStandInTrace("d3d9 SwapChainPresent %ux%u result=0x%x", m_Parameters.BackBufferWidth, m_Parameters.BackBufferHeight,
                     static_cast<unsigned>(hr));
    if (hr == D3D_OK)
        ShowPicture(window ? window : m_Parameters.hDeviceWindow, m_Image);
    return hr;
}

StandInDevice::StandInDevice(IDirect3D9* runtime, const D3D9AdapterProfile& profile, D3DDEVTYPE type, HWND window,
                             const D3DPRESENT_PARAMETERS& pp)
    : m_Runtime(runtime), m_Profile(profile), m_Type(type), m_FocusWindow(window), m_Parameters(pp)
{
    m_Runtime->AddRef();
    SetName(this, "device");
    CreateImplicitSurfaces(pp);
    ResetStates();
}

StandInDevice::~StandInDevice()
{
    ReleaseImplicitSurfaces();
    ForgetName(this);
    m_Runtime->Release();
}

HRESULT StandInDevice::CreateImplicitSurfaces(const D3DPRESENT_PARAMETERS& pp)
{
    const D3DSURFACE_DESC desc{pp.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, pp.MultiSampleType, 0,
                               pp.BackBufferWidth, pp.BackBufferHeight};
    // The device's own surfaces hold no reference on it (they go with it).
    m_BackBuffer = new StandInSurface(this, desc, false, false, nullptr, nullptr, false);
    SetName(m_BackBuffer, "backbuffer");
    if (pp.EnableAutoDepthStencil)
    {
        const D3DSURFACE_DESC depth{pp.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, pp.MultiSampleType, 0,
                                    pp.BackBufferWidth, pp.BackBufferHeight};
        m_AutoDepth = new StandInSurface(this, depth, false, false, nullptr, nullptr, false);
        SetName(m_AutoDepth, "autodepth");
    }
    m_Targets[0] = m_BackBuffer;
    for (int i = 1; i < 4; ++i)
        m_Targets[i] = nullptr;
    m_Depth = m_AutoDepth;
    m_Viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    return D3D_OK;
}

void StandInDevice::ReleaseImplicitSurfaces()
{
    // Whatever the caller still holds stays valid until it lets go (as the runtime's objects do).
    for (StandInSurface** surface : {&m_BackBuffer, &m_AutoDepth})
        if (*surface != nullptr)
        {
            StandInSurface* object = *surface;
            *surface = nullptr;
            Forget(object);
            object->Release();
        }
}

void StandInDevice::ResetStates()
{
    std::fill(std::begin(m_RenderStates), std::end(m_RenderStates), 0u);
    m_RenderStates[D3DRS_ZENABLE] = m_Parameters.EnableAutoDepthStencil ? 1 : 0;
    m_RenderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_RenderStates[D3DRS_ZWRITEENABLE] = 1;
    m_RenderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_RenderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_RenderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_RenderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_RenderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    m_RenderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_RenderStates[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    m_RenderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_Textures.clear();
    m_SamplerStates.clear();
    m_Indices = nullptr;
    for (Stream& stream : m_Streams)
        stream = Stream();
    m_Declaration = nullptr;
    m_VertexShader = nullptr;
    m_PixelShader = nullptr;
}

HRESULT StandInDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (elements == nullptr || declaration == nullptr)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (UINT i = 0;; ++i)
    {
        if (i >= MAXD3DDECLLENGTH)
            return Refuse("CreateVertexDeclaration: no end marker within %u elements", MAXD3DDECLLENGTH);
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF)
        {
            if (e.Type != D3DDECLTYPE_UNUSED)
                return Refuse("CreateVertexDeclaration: a damaged end marker");
            break;
        }
        if (e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Method != D3DDECLMETHOD_DEFAULT || e.Usage > 13 || e.UsageIndex > 15 ||
            (e.Offset % 4) != 0)
            return Refuse("CreateVertexDeclaration: element %u (stream %u offset %u type %u usage %u/%u)", i, e.Stream, e.Offset, e.Type, e.Usage,
                          e.UsageIndex);
        if ((e.Type == D3DDECLTYPE_FLOAT16_2 && !(m_Profile.caps.DeclTypes & D3DDTCAPS_FLOAT16_2)) ||
            (e.Type == D3DDECLTYPE_FLOAT16_4 && !(m_Profile.caps.DeclTypes & D3DDTCAPS_FLOAT16_4)))
            return Refuse("CreateVertexDeclaration: element %u has a type the device lacks", i);
        for (const D3DVERTEXELEMENT9& other : list)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex)
                return Refuse("CreateVertexDeclaration: usage %u/%u twice", e.Usage, e.UsageIndex);
        list.push_back(e);
    }
    std::string text;
    for (const D3DVERTEXELEMENT9& e : list)
        text += " " + std::to_string(e.Stream) + ":" + std::to_string(e.Offset) + ":" + std::to_string(e.Type) + ":" + std::to_string(e.Usage) +
                "/" + std::to_string(e.UsageIndex);
    *declaration = new StandInDeclaration(this, std::move(list));
    Record("CreateVertexDeclaration%s -> %s", text.c_str(), Name(*declaration));
    return D3D_OK;
}

HRESULT StandInDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    ++gLog.resets;
    if (parameters == nullptr)
        return D3DERR_INVALIDCALL;
    if (m_State == kLost)
    {
        DXGIStandInTrace("d3d9 Reset while lost");
        return D3DERR_DEVICELOST;
    }
    const bool backBufferHeld = (m_BackBuffer != nullptr && m_BackBuffer->HeldOutside()) || (m_AutoDepth != nullptr && m_AutoDepth->HeldOutside());
    if (m_DefaultPoolResources > 0 || backBufferHeld)
    {
        // A failed reset leaves the device waiting for one that works.
        m_State = kNotReset;
        std::string buffers;
        for (const void* buffer : gDefaultPoolBuffers)
            buffers += std::string(buffers.empty() ? " (" : ", ") + Name(buffer);
        if (!buffers.empty())
            buffers += ")";
        return Refuse("Reset: %d default-pool resources%s%s are still alive", m_DefaultPoolResources, buffers.c_str(),
                      backBufferHeld ? " and the back buffer" : "");
    }
    D3DPRESENT_PARAMETERS pp = *parameters;
    FillZeroBackBufferSize(pp, pp.hDeviceWindow ? pp.hDeviceWindow : m_FocusWindow);
    if (LayoutOf(pp.BackBufferFormat).bytes == 0 || !SampleCountSupported(pp.MultiSampleType))
        return Refuse("Reset: back buffer format %u with %u samples", pp.BackBufferFormat, pp.MultiSampleType);
    *parameters = pp;
    m_InScene = false;
    ReleaseImplicitSurfaces();
    m_Parameters = pp;
    CreateImplicitSurfaces(pp);
    ResetStates();
    m_State = kOk;
    Record("Reset %ux%u format=%u samples=%u windowed=%d", pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, pp.MultiSampleType,
           pp.Windowed);
    DXGIStandInTrace("d3d9 Reset %ux%u format=%u samples=%u windowed=%d", pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat,
                     pp.MultiSampleType, pp.Windowed);
    return D3D_OK;
}

HRESULT StandInDevice::Present(const RECT*, const RECT*, HWND window, const void*)
{
    if (m_InScene)
        return Refuse("Present: inside BeginScene/EndScene");
    const HRESULT hr = CountPresent();
    Record("Present");
    DXGIStandInTrace("d3d9 Present frame=%d size=%ux%u result=0x%x", m_PresentCount, m_Parameters.BackBufferWidth, m_Parameters.BackBufferHeight,
                     static_cast<unsigned>(hr));
    if (hr == D3D_OK && m_BackBuffer != nullptr)
        ShowPicture(window ? window : (m_Parameters.hDeviceWindow ? m_Parameters.hDeviceWindow : m_FocusWindow), m_BackBuffer->GetImage());
    return hr;
}

HRESULT StandInDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain)
{
    if (parameters == nullptr || swapChain == nullptr)
        return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    D3DPRESENT_PARAMETERS pp = *parameters;
    if (!pp.Windowed)
        return Refuse("CreateAdditionalSwapChain: additional swap chains are windowed");
    FillZeroBackBufferSize(pp, pp.hDeviceWindow);
    if (!FormatSupported(m_Profile, pp.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE) || !SampleCountSupported(pp.MultiSampleType))
        return Refuse("CreateAdditionalSwapChain: format %u with %u samples", pp.BackBufferFormat, pp.MultiSampleType);
    *parameters = pp;
    *swapChain = new StandInSwapChain(this, pp);
    Record("CreateAdditionalSwapChain %ux%u -> %s", pp.BackBufferWidth, pp.BackBufferHeight, Name(*swapChain));
    DXGIStandInTrace("d3d9 CreateAdditionalSwapChain %ux%u", pp.BackBufferWidth, pp.BackBufferHeight);
    return D3D_OK;
}

HRESULT StandInDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if ((count != 0) != (rects != nullptr))
        return Refuse("Clear: %u rectangles", count);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && m_Depth == nullptr)
        return Refuse("Clear: depth or stencil without a depth-stencil surface");
    if ((flags & D3DCLEAR_STENCIL) && !HasStencil(m_Depth->Desc().Format))
        return Refuse("Clear: stencil on a depth format without stencil");
    Record("Clear 0x%x 0x%08x %g %u", flags, color, static_cast<double>(z), stencil);
    DXGIStandInTrace("d3d9 Clear 0x%x 0x%08x target=%s viewport=%u,%u,%ux%u", flags, color, Name(m_Targets[0]), m_Viewport.X, m_Viewport.Y,
                     m_Viewport.Width, m_Viewport.Height);
    auto fill = [&](Image& image, const std::function<void(uint8_t*)>& write) {
        const int bytes = LayoutOf(image.format).bytes;
        if (bytes == 0 || LayoutOf(image.format).blockSize != 1)
            return;
        UINT x0 = m_Viewport.X, y0 = m_Viewport.Y;
        UINT x1 = std::min(image.width, m_Viewport.X + m_Viewport.Width), y1 = std::min(image.height, m_Viewport.Y + m_Viewport.Height);
        auto fillRect = [&](UINT l, UINT t, UINT r, UINT b) {
            for (UINT y = t; y < b; ++y)
                for (UINT x = l; x < r; ++x)
                    write(image.Pixel(x, y));
        };
        if (count == 0)
            fillRect(x0, y0, x1, y1);
        for (DWORD i = 0; i < count; ++i)
        {
            const UINT l = std::max<LONG>(rects[i].x1, static_cast<LONG>(x0)), t = std::max<LONG>(rects[i].y1, static_cast<LONG>(y0));
            const UINT r = std::min<LONG>(rects[i].x2, static_cast<LONG>(x1)), b = std::min<LONG>(rects[i].y2, static_cast<LONG>(y1));
            if (l < r && t < b)
                fillRect(l, t, r, b);
        }
    };
    if (flags & D3DCLEAR_TARGET)
        for (StandInSurface* target : m_Targets)
            if (target != nullptr)
            {
                uint8_t pixel[16];
                EncodeClearColour(target->Desc().Format, color, pixel);
                const size_t bytes = static_cast<size_t>(LayoutOf(target->Desc().Format).bytes);
                fill(target->GetImage(), [&](uint8_t* p) { std::memcpy(p, pixel, bytes); });
            }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
    {
        const D3DFORMAT format = m_Depth->Desc().Format;
        const float depth = std::clamp(z, 0.0f, 1.0f);
        fill(m_Depth->GetImage(), [&](uint8_t* p) {
            if (LayoutOf(format).bytes == 2)
            {
                if (flags & D3DCLEAR_ZBUFFER)
                {
                    const uint16_t v = static_cast<uint16_t>(std::lround(depth * 65535.0f));
                    std::memcpy(p, &v, 2);
                }
                return;
            }
            uint32_t v;
            std::memcpy(&v, p, 4);
            if (format == D3DFMT_D32)
            {
                if (flags & D3DCLEAR_ZBUFFER)
                    v = static_cast<uint32_t>(std::llround(static_cast<double>(depth) * 4294967295.0));
            }
            else
            {
                if (flags & D3DCLEAR_ZBUFFER)
                    v = (v & 0xFF) | (static_cast<uint32_t>(std::lround(depth * 16777215.0f)) << 8);
                if (flags & D3DCLEAR_STENCIL)
                    v = (v & ~0xFFu) | (stencil & 0xFF);
            }
            std::memcpy(p, &v, 4);
        });
    }
    return D3D_OK;
}

HRESULT StandInDevice::StretchRect(IDirect3DSurface9* sourceInterface, const RECT* sourceRect, IDirect3DSurface9* destinationInterface,
                                   const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    StandInSurface* source = static_cast<StandInSurface*>(sourceInterface);
    StandInSurface* destination = static_cast<StandInSurface*>(destinationInterface);
    if (source == nullptr || destination == nullptr)
        return Refuse("StretchRect: a null surface");
    const D3DSURFACE_DESC& s = source->Desc();
    const D3DSURFACE_DESC& d = destination->Desc();
    if (s.Pool != D3DPOOL_DEFAULT || d.Pool != D3DPOOL_DEFAULT)
        return Refuse("StretchRect: both surfaces must be in the default pool (source pool %u, destination pool %u)",
                      static_cast<unsigned>(s.Pool), static_cast<unsigned>(d.Pool));
    if (source->IsDepth() || destination->IsDepth())
        return Refuse("StretchRect: depth-stencil surfaces");
    if (!destination->IsTarget())
        return Refuse("StretchRect: the destination is not a render target");
    if (d.MultiSampleType > 1)
        return Refuse("StretchRect: the destination is multisampled");
    if (filter > D3DTEXF_LINEAR)
        return Refuse("StretchRect: filter %u", filter);
    const RECT sr = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(s.Width), static_cast<LONG>(s.Height)};
    const RECT dr = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
    auto inside = [](const RECT& r, const D3DSURFACE_DESC& desc) {
        return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && static_cast<UINT>(r.right) <= desc.Width &&
               static_cast<UINT>(r.bottom) <= desc.Height;
    };
    if (!inside(sr, s) || !inside(dr, d))
        return Refuse("StretchRect: a rectangle outside its surface");
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    if (s.MultiSampleType > 1 && (sw != dw || sh != dh))
        return Refuse("StretchRect: a multisampled source is resolved without stretching");
    if (source == destination)
        return Refuse("StretchRect: source and destination are the same surface");
    const bool convert = s.Format != d.Format || filter == D3DTEXF_LINEAR;
    if (s.Format != d.Format && !(IsConvertible(s.Format) && IsConvertible(d.Format)))
        return Refuse("StretchRect: no conversion from format %u to %u", s.Format, d.Format);
    Record("StretchRect %s (%d,%d,%d,%d) -> %s (%d,%d,%d,%d) filter=%u", Name(source), sr.left, sr.top, sr.right, sr.bottom, Name(destination),
           dr.left, dr.top, dr.right, dr.bottom, filter);
    Image& from = source->GetImage();
    Image& to = destination->GetImage();
    const int sourceBytes = LayoutOf(s.Format).bytes, destinationBytes = LayoutOf(d.Format).bytes;
    if (sourceBytes == 0 || destinationBytes == 0 || LayoutOf(s.Format).blockSize != 1)
        return D3D_OK;
    for (LONG y = 0; y < dh; ++y)
        for (LONG x = 0; x < dw; ++x)
        {
            uint8_t* out = to.Pixel(static_cast<UINT>(dr.left + x), static_cast<UINT>(dr.top + y));
            if (filter == D3DTEXF_LINEAR && IsConvertible(s.Format) && (sw != dw || sh != dh))
            {
                const double u = (x + 0.5) * sw / dw - 0.5, v = (y + 0.5) * sh / dh - 0.5;
                const LONG x0 = std::clamp<LONG>(static_cast<LONG>(std::floor(u)), 0, sw - 1), y0 = std::clamp<LONG>(static_cast<LONG>(std::floor(v)), 0, sh - 1);
                const LONG x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                const double fx = std::clamp(u - x0, 0.0, 1.0), fy = std::clamp(v - y0, 0.0, 1.0);
                uint8_t c[4][4];
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x0), static_cast<UINT>(sr.top + y0)), c[0]);
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x1), static_cast<UINT>(sr.top + y0)), c[1]);
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x0), static_cast<UINT>(sr.top + y1)), c[2]);
                DecodePixel(s.Format, from.Pixel(static_cast<UINT>(sr.left + x1), static_cast<UINT>(sr.top + y1)), c[3]);
                uint8_t rgba[4];
                for (int k = 0; k < 4; ++k)
                {
                    const double top = c[0][k] + (c[1][k] - c[0][k]) * fx, bottom = c[2][k] + (c[3][k] - c[2][k]) * fx;
                    rgba[k] = static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
                }
                EncodePixel(d.Format, rgba, out);
                continue;
            }
            const UINT sx = static_cast<UINT>(sr.left + (x * sw) / dw), sy = static_cast<UINT>(sr.top + (y * sh) / dh);
            const uint8_t* in = from.Pixel(sx, sy);
            if (!convert || s.Format == d.Format)
                std::memcpy(out, in, static_cast<size_t>(destinationBytes));
            else
            {
                uint8_t rgba[4];
                DecodePixel(s.Format, in, rgba);
                EncodePixel(d.Format, rgba, out);
            }
        }
    return D3D_OK;
}

HRESULT StandInDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destinationInterface)
{
    StandInSurface* source = static_cast<StandInSurface*>(renderTarget);
    StandInSurface* destination = static_cast<StandInSurface*>(destinationInterface);
    if (source == nullptr || destination == nullptr)
        return Refuse("GetRenderTargetData: a null surface");
    const D3DSURFACE_DESC& s = source->Desc();
    const D3DSURFACE_DESC& d = destination->Desc();
    if (!source->IsTarget() || s.Pool != D3DPOOL_DEFAULT)
        return Refuse("GetRenderTargetData: the source is not a render target");
    if (s.MultiSampleType > 1)
        return Refuse("GetRenderTargetData: the source is multisampled");
    if (d.Pool != D3DPOOL_SYSTEMMEM)
        return Refuse("GetRenderTargetData: the destination is not in system memory");
    if (s.Width != d.Width || s.Height != d.Height || s.Format != d.Format)
        return Refuse("GetRenderTargetData: %ux%u format %u into %ux%u format %u", s.Width, s.Height, s.Format, d.Width, d.Height, d.Format);
    Record("GetRenderTargetData %s -> %s", Name(source), Name(destination));
    DXGIStandInTrace("d3d9 GetRenderTargetData %s %ux%u format=%u", Name(source), s.Width, s.Height, s.Format);
    Image& from = source->GetImage();
    Image& to = destination->GetImage();
    const size_t row = std::min(from.pitch, to.pitch);
    for (UINT y = 0; y < RowCount(s.Format, s.Height); ++y)
        std::memcpy(to.bytes.data() + static_cast<size_t>(y) * to.pitch, from.bytes.data() + static_cast<size_t>(y) * from.pitch, row);
    return D3D_OK;
}

class StandInRuntime final : public RefCounted<IDirect3D9>
{
public:
    StandInRuntime() : m_Profiles(GetD3D9StandInProfiles()) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3D9))
        {
            *object = static_cast<IDirect3D9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    UINT GetAdapterCount() override { return static_cast<UINT>(m_Profiles.adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || identifier == nullptr)
            return D3DERR_INVALIDCALL;
        std::memset(identifier, 0, sizeof(*identifier));
        std::snprintf(identifier->Driver, sizeof(identifier->Driver), "%s", profile->driver.c_str());
        std::snprintf(identifier->Description, sizeof(identifier->Description), "%s", profile->description.c_str());
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY%u", adapter + 1);
        identifier->DriverVersionHighPart = profile->driverVersionHigh;
        identifier->DriverVersionLowPart = profile->driverVersionLow;
        identifier->VendorId = profile->vendorId;
        identifier->DeviceId = profile->deviceId;
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !Contains(profile->displayFormats, format))
            return 0;
        return static_cast<UINT>(Modes(*profile).size());
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || out == nullptr || !Contains(profile->displayFormats, format))
            return D3DERR_INVALIDCALL;
        const std::vector<D3DDISPLAYMODE> modes = Modes(*profile);
        if (mode >= modes.size())
            return D3DERR_INVALIDCALL;
        *out = modes[mode];
        out->Format = format;
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || mode == nullptr || profile->displayFormats.empty())
            return D3DERR_INVALIDCALL;
        int width = 1024, height = 768;
        if (profile->modes.empty())
            X11ScreenSize(&width, &height);
        else
        {
            width = static_cast<int>(profile->modes.back().Width);
            height = static_cast<int>(profile->modes.back().Height);
        }
        *mode = {static_cast<UINT>(width), static_cast<UINT>(height), 60, profile->displayFormats[0]};
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type))
            return D3DERR_NOTAVAILABLE;
        if (!Contains(profile->displayFormats, adapterFormat) || (windowed && adapterFormat != profile->displayFormats[0]))
            return D3DERR_NOTAVAILABLE;
        bool match = false;
        switch (adapterFormat)
        {
            case D3DFMT_X8R8G8B8: match = backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8; break;
            case D3DFMT_R5G6B5: match = backBufferFormat == D3DFMT_R5G6B5; break;
            case D3DFMT_X1R5G5B5: match = backBufferFormat == D3DFMT_X1R5G5B5 || backBufferFormat == D3DFMT_A1R5G5B5; break;
            case D3DFMT_A2R10G10B10: match = !windowed && backBufferFormat == D3DFMT_A2R10G10B10; break;
            default: break;
        }
        return match && !Contains(profile->unsupportedFormats, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT format) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type) || !Contains(profile->displayFormats, adapterFormat))
            return D3DERR_INVALIDCALL;
        return FormatSupported(*profile, format, usage, resourceType) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE samples,
                                       DWORD* qualityLevels) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type) || samples > 16)
            return D3DERR_INVALIDCALL;
        if (qualityLevels != nullptr)
            *qualityLevels = 1;
        if (samples <= 1)
            return D3D_OK;
        const bool listed = std::find(profile->sampleCounts.begin(), profile->sampleCounts.end(), samples) != profile->sampleCounts.end();
        const bool renderable = IsRenderTargetFormat(format) || IsDepthFormat(format);
        return listed && renderable && !Contains(profile->unsupportedFormats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT, D3DFORMAT depthStencilFormat) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type) || !Contains(profile->displayFormats, adapterFormat))
            return D3DERR_INVALIDCALL;
        return FormatSupported(*profile, depthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || caps == nullptr)
            return D3DERR_INVALIDCALL;
        if (!TypeExists(type))
            return D3DERR_NOTAVAILABLE;
        *caps = profile->caps;
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override
    {
        ++gLog.createDeviceCalls;
        gLog.lastAdapter = adapter;
        gLog.lastDeviceType = type;
        gLog.lastBehaviorFlags = behaviorFlags;
        if (device == nullptr || parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        gLog.lastParameters = *parameters;
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr)
            return Refuse("CreateDevice: adapter %u", adapter);
        if (!TypeExists(type) || (type == D3DDEVTYPE_REF && !m_Profiles.referenceDevice))
        {
            DXGIStandInTrace("d3d9 CreateDevice type=%u not available", static_cast<unsigned>(type));
            return D3DERR_NOTAVAILABLE;
        }
        const int processing = ((behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? 1 : 0) +
                               ((behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0);
        if (processing != 1)
            return Refuse("CreateDevice: one vertex-processing flag is needed (flags 0x%x)", behaviorFlags);
        D3DPRESENT_PARAMETERS pp = *parameters;
        if (pp.BackBufferCount > 3 || pp.SwapEffect != D3DSWAPEFFECT_DISCARD)
            return Refuse("CreateDevice: %u back buffers, swap effect %u", pp.BackBufferCount, pp.SwapEffect);
        pp.BackBufferCount = std::max(1u, pp.BackBufferCount);
        D3DDISPLAYMODE desktop{};
        GetAdapterDisplayMode(adapter, &desktop);
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN && pp.Windowed)
            pp.BackBufferFormat = desktop.Format;
        const D3DFORMAT adapterFormat = pp.Windowed ? desktop.Format
                                        : pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8
                                        : pp.BackBufferFormat == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5
                                                                                 : pp.BackBufferFormat;
        if (CheckDeviceType(adapter, type, adapterFormat, pp.BackBufferFormat, pp.Windowed) != D3D_OK)
            return Refuse("CreateDevice: back buffer format %u on adapter format %u (windowed %d)", pp.BackBufferFormat, adapterFormat, pp.Windowed);
        if (pp.MultiSampleType > 1 && CheckDeviceMultiSampleType(adapter, type, pp.BackBufferFormat, pp.Windowed, pp.MultiSampleType, nullptr) != D3D_OK)
            return Refuse("CreateDevice: %u samples", pp.MultiSampleType);
        if (pp.EnableAutoDepthStencil && !FormatSupported(*profile, pp.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
            return Refuse("CreateDevice: depth format %u", pp.AutoDepthStencilFormat);
        if (pp.Windowed && pp.FullScreen_RefreshRateInHz != 0)
            return Refuse("CreateDevice: a windowed device takes refresh rate 0");
        HWND window = pp.hDeviceWindow ? pp.hDeviceWindow : focusWindow;
        FillZeroBackBufferSize(pp, window);
        *parameters = pp;
        *device = new StandInDevice(this, *profile, type, focusWindow, pp);
        Record("CreateDevice %u type=%u flags=0x%x %ux%u format=%u samples=%u interval=0x%x", adapter, static_cast<unsigned>(type), behaviorFlags,
               pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, pp.MultiSampleType, pp.PresentationInterval);
        DXGIStandInTrace("d3d9 CreateDevice %u type=%u flags=0x%x %ux%u format=%u samples=%u", adapter, static_cast<unsigned>(type), behaviorFlags,
                         pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, pp.MultiSampleType);
        return D3D_OK;
    }

private:
    const D3D9AdapterProfile* Adapter(UINT adapter) const
    {
        return adapter < m_Profiles.adapters.size() ? &m_Profiles.adapters[adapter] : nullptr;
    }
    // The runtime knows both types; whether the reference rasterizer is installed shows at CreateDevice.
    static bool TypeExists(D3DDEVTYPE type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }
    static std::vector<D3DDISPLAYMODE> Modes(const D3D9AdapterProfile& profile)
    {
        if (!profile.modes.empty())
            return profile.modes;
        std::vector<D3DDISPLAYMODE> modes;
        X11ModeInfo found[64];
        const int count = X11NativeDisplay() != nullptr ? X11QueryMonitorModes(0, found, 64) : 0;
        for (int i = 0; i < count; ++i)
            modes.push_back({static_cast<UINT>(found[i].width), static_cast<UINT>(found[i].height),
                             static_cast<UINT>(found[i].refreshHz ? found[i].refreshHz : 60), D3DFMT_UNKNOWN});
        if (modes.empty())
            modes = {{640, 480, 60, 0}, {800, 600, 60, 0}, {1024, 768, 60, 0}, {1280, 720, 60, 0}};
        return modes;
    }

    LiveCounter m_Live;
    D3D9StandInProfiles m_Profiles;
};

}  // namespace

D3DCAPS9 MakeDefaultD3D9Caps()
{
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS | D3DPMISCCAPS_SEPARATEALPHABLEND |
                             D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST |
                      D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    caps.SrcBlendCaps = 0x3FFF;
    caps.DestBlendCaps = 0x3FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 16;
    caps.StencilCaps = D3DSTENCILCAPS_TWOSIDED;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 4;
    caps.DeclTypes = D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    caps.MaxVertexShaderConst = 256;
    return caps;
}

namespace
{
D3D9StandInProfiles& ProfilesLocked()
{
    if (!gProfiles)
    {
        gProfiles = std::make_unique<D3D9StandInProfiles>();
        D3D9AdapterProfile adapter;
        adapter.caps = MakeDefaultD3D9Caps();
        gProfiles->adapters.push_back(adapter);
    }
    return *gProfiles;
}
}  // namespace

const D3D9StandInProfiles& GetD3D9StandInProfiles()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return ProfilesLocked();
}

void SetD3D9StandInProfiles(const D3D9StandInProfiles& profiles)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gProfiles = std::make_unique<D3D9StandInProfiles>(profiles);
}

void SetD3D9LossScript(const D3D9LossScript& script)
{
    gLossScriptFromEnvironment = true;
    gLossScript = script;
}

void SetD3D9QueryDelay(int answers)
{
    gQueryDelay = answers;
}

D3D9StandInLog& GetD3D9StandInLog()
{
    return gLog;
}

void ResetD3D9StandInLog()
{
    const bool recording = gLog.recording;
    gLog = D3D9StandInLog();
    gLog.recording = recording;
}

int CountD3D9StandInCalls(const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : gLog.calls)
        count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

int GetD3D9StandInLiveObjects()
{
    return gLiveObjects.load();
}

std::string D3D9StandInName(const void* object)
{
    return Name(object);
}

const uint8_t* GetD3D9StandInSurfaceBytes(IDirect3DSurface9* surface, UINT* pitch)
{
    if (surface == nullptr)
        return nullptr;
    Image& image = static_cast<StandInSurface*>(surface)->GetImage();
    if (pitch != nullptr)
        *pitch = image.pitch;
    return image.bytes.empty() ? nullptr : image.bytes.data();
}

namespace
{
bool NamedAs(const void* object, const char* kind)
{
    auto it = gNames.find(object);
    return it != gNames.end() && it->second.compare(0, std::strlen(kind), kind) == 0;
}
}  // namespace

const uint8_t* GetD3D9StandInBufferBytes(const void* buffer, UINT* size)
{
    const std::vector<uint8_t>* bytes = nullptr;
    if (NamedAs(buffer, "vb#"))
        bytes = &static_cast<const StandInVertexBuffer*>(static_cast<const IDirect3DVertexBuffer9*>(buffer))->Bytes();
    else if (NamedAs(buffer, "ib#"))
        bytes = &static_cast<const StandInIndexBuffer*>(static_cast<const IDirect3DIndexBuffer9*>(buffer))->Bytes();
    if (bytes == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = static_cast<UINT>(bytes->size());
    return bytes->data();
}

std::vector<D3DVERTEXELEMENT9> GetD3D9StandInDeclaration(const void* declaration)
{
    if (!NamedAs(declaration, "decl#"))
        return {};
    return static_cast<const StandInDeclaration*>(static_cast<const IDirect3DVertexDeclaration9*>(declaration))->Elements();
}

std::vector<float> GetD3D9StandInConstants(IDirect3DDevice9* device, int stage, UINT start, UINT count)
{
    const UINT limit = stage == 1 ? 256 : 224;
    if (device == nullptr || start + count > limit)
        return {};
    const float* values = static_cast<StandInDevice*>(device)->FloatConstants(stage) + size_t(start) * 4;
    return std::vector<float>(values, values + size_t(count) * 4);
}

const D3D9PresentedPicture& GetD3D9LastPresentedPicture()
{
    return gPicture;
}

IDirect3D9* D3D9StandInCreate(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new StandInRuntime();
}

void ResetD3D9StandIn()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gProfiles.reset();
    }
    gLossScript = D3D9LossScript();
    gLossScriptFromEnvironment = false;
    gQueryDelay = 0;
    ResetD3D9StandInLog();
    gPicture = D3D9PresentedPicture();
}

namespace
{
IDirect3D9* CreateExport(UINT sdkVersion)
{
    return D3D9StandInCreate(sdkVersion);
}
}  // namespace

void RegisterD3D9StandIn()
{
    static const BuiltinExport kExports[] = {{"Direct3DCreate9", AsBuiltinExport(&CreateExport)}};
    RegisterBuiltinModule("d3d9.dll", kExports, 1);
}
