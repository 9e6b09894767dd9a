/*
 * Gives the caller and the implementer of DXGI one shared set of result codes, interface ids,
 * descriptions and abstract interfaces. A caller gets a factory through the function type at the
 * end, asks it for adapters and their outputs, and passes it a device to get a swap chain.
 * QueryInterface leads from one interface of an object to another, and AddRef and Release decide
 * how long the object lives. The inline format helpers keep no state and work on bare format
 * numbers, so their ranges depend on the values in DXGI_FORMAT.
 */
#pragma once
// Our declarations of the DXGI interfaces the Direct3D 11 back end calls: reference-counted objects
// with QueryInterface, the factory, adapters, outputs and swap chains, and the formats and
// descriptions they take. The in-memory implementation (DXGIStandIn.cpp) registers itself as
// "dxgi.dll"; the back end reaches it only through LoadLibraryW and GetProcAddress.

#include "Platform/Windows/SystemInformation.h"
#include "Platform/Windows/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef GUID IID;
typedef uint32_t ULONG;

// Comparing bytes is enough because a GUID's fields fill its 16 bytes without padding.
inline bool IsEqualIID(const IID& a, const IID& b)
{
    return std::memcmp(&a, &b, sizeof(IID)) == 0;
}

// Failure codes have the top bit set, and the cast to the signed HRESULT makes them negative. The
// fixed underlying type lets a method return them directly.
enum : HRESULT
{
    S_OK = 0,
    S_FALSE = 1,
    E_NOTIMPL = static_cast<HRESULT>(0x80004001),
    E_NOINTERFACE = static_cast<HRESULT>(0x80004002),
    E_POINTER = static_cast<HRESULT>(0x80004003),
    E_FAIL = static_cast<HRESULT>(0x80004005),
    E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E),
    E_INVALIDARG = static_cast<HRESULT>(0x80070057),
    DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001),
    DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002),
    DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004),
    DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000A),
};

// S_FALSE is 1 and therefore counts as success; a comparison with S_OK would treat it as a
// failure.
inline bool HResultSucceeded(HRESULT hr) { return hr >= 0; }

// The interface ids: values of this engine's own (both sides are ours).
#define QORVA_DECLARE_IID(name, d1) inline constexpr IID name = {d1, 0x5a11, 0x4e0f, {0x9d, 0x3c, 0x51, 0x0a, 0x7e, 0x2b, 0x00, static_cast<uint8_t>(d1 & 0xFF)}}
// The ids differ only in the first number, whose low byte is repeated as the last byte, so
// 0x0D3D000A ends in 0x0A. Each new id needs a number not yet used, or QueryInterface could not
// tell two interfaces apart.
QORVA_DECLARE_IID(IID_IUnknown, 0x0D3D0000u);
QORVA_DECLARE_IID(IID_IDXGIObject, 0x0D3D0001u);
QORVA_DECLARE_IID(IID_IDXGIFactory, 0x0D3D0002u);
QORVA_DECLARE_IID(IID_IDXGIFactory1, 0x0D3D0003u);
QORVA_DECLARE_IID(IID_IDXGIFactory2, 0x0D3D0004u);
QORVA_DECLARE_IID(IID_IDXGIAdapter, 0x0D3D0005u);
QORVA_DECLARE_IID(IID_IDXGIAdapter1, 0x0D3D0006u);
QORVA_DECLARE_IID(IID_IDXGIOutput, 0x0D3D0007u);
QORVA_DECLARE_IID(IID_IDXGISwapChain, 0x0D3D0008u);
QORVA_DECLARE_IID(IID_IDXGISwapChain1, 0x0D3D0009u);
QORVA_DECLARE_IID(IID_IDXGIDevice, 0x0D3D000Au);
QORVA_DECLARE_IID(IID_IDXGIBufferSource, 0x0D3D000Bu);
// The private-data key under which objects keep their debug name.
QORVA_DECLARE_IID(WKPDID_D3DDebugObjectName, 0x0D3D00FFu);

// Root of all the interfaces here. The order of the virtual methods is part of the contract
// between caller and implementer, so both sides must be built against the same declarations.
struct IUnknown
{
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected and not virtual, as in the interfaces below: nobody can delete an object through
    // an interface pointer, which leaves Release as the way to let go of it.
    ~IUnknown() = default;
};

struct LUID
{
    uint32_t LowPart;
    int32_t HighPart;
};

// The numbers are DXGI's own and have gaps where a format is not named here. The helpers below
// test ranges of them, so a value must not be renumbered.
enum DXGI_FORMAT : uint32_t
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_TYPELESS = 5,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R32G32_TYPELESS = 15,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R32G8X24_TYPELESS = 19,
    DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 20,
    DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS = 21,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R16G16_TYPELESS = 33,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_R8G8_TYPELESS = 48,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R8_TYPELESS = 60,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_R1_UNORM = 66,
    DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
    DXGI_FORMAT_BC1_TYPELESS = 70,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_TYPELESS = 73,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_TYPELESS = 76,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_BC4_TYPELESS = 79,
    DXGI_FORMAT_BC5_TYPELESS = 82,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_BC6H_TYPELESS = 94,
    DXGI_FORMAT_BC7_TYPELESS = 97,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
    // Lies beyond every range in the helpers: it has 0 bits, a row pitch of 0, and itself as its
    // family.
    DXGI_FORMAT_NONE = 0xFFFFFFFFu,  // "no format" in the back end's tables (-1)
};

// Bits per pixel (per texel of a block-compressed format) of DXGI formats 1 to 99 (0 for
// DXGI_FORMAT_UNKNOWN and every number from 100 on), the typeless format of a format's family (formats
// without one come back unchanged), block compression (BC1 to BC7, 4 x 4 blocks), and the bytes of one
// row (one block row) and the rows of a mip.
inline int DXGIFormatBitsPerElement(uint32_t f)
{
    // This has to come first, because the last return would otherwise give 8 bits to any number
    // past the table.
    if (f == 0 || f >= 100)
        return 0;
    // Each test relies on the ones before it, so the order must stay ascending. Format 45 fails
    // the tests up to 22 and stops at 47 with 32 bits; format 71 stops at 72 with 4.
    if (f <= 4) return 128;
    if (f <= 8) return 96;
    if (f <= 22) return 64;
    if (f <= 47) return 32;
    if (f <= 59) return 16;
    if (f <= 65) return 8;
    if (f == 66) return 1;
    if (f <= 69) return 32;
    if (f <= 72) return 4;
    if (f <= 78) return 8;
    if (f <= 81) return 4;
    if (f <= 84) return 8;
    if (f <= 86) return 16;
    if (f <= 93) return 32;
    // What is left is 94 to 99, BC6H and BC7, whose blocks of 16 bytes hold 16 texels.
    return 8;
}

inline uint32_t DXGIFormatTypelessFamily(uint32_t f)
{
    static const struct
    {
        // Both ends of a range are included. The family is stored separately because it need not
        // be the first number of its range: 87 belongs to 90.
        uint32_t first, last, family;
    } kRanges[] = {{1, 4, 1},    {5, 8, 5},    {9, 14, 9},   {15, 18, 15}, {20, 22, 21}, {23, 25, 23}, {27, 32, 27},
                   {33, 38, 33}, {39, 43, 39}, {44, 47, 44}, {48, 52, 48}, {53, 59, 53}, {60, 65, 60}, {70, 72, 70},
                   {73, 75, 73}, {76, 78, 76}, {79, 81, 79}, {82, 84, 82}, {87, 88, 90}, {90, 93, 90}, {94, 96, 94},
                   {97, 99, 97}};
    for (const auto& range : kRanges)
        if (f >= range.first && f <= range.last)
            return range.family;
    // Formats outside the ranges, such as 26, 66 and 85, are their own family.
    return f;
}

inline bool DXGIFormatIsBlockCompressed(uint32_t f)
{
    // Two ranges are needed because the ordinary formats 85 to 93 lie between BC5 and BC6H.
    return (f >= 70 && f <= 84) || (f >= 94 && f <= 99);
}

inline bool DXGIFormatIsSRGB(uint32_t f)
{
    // 93 is written as a number because the enum above has no name for it.
    return f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || f == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB || f == 93 || f == 72 || f == 75 ||
           f == 78 || f == 99;
}

inline bool DXGIFormatIsDepth(uint32_t f)
{
    // Only the formats a depth view can have count. A typeless format such as 39 or 44 gives false
    // even when a depth buffer is made with it.
    return f == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || f == DXGI_FORMAT_D32_FLOAT || f == DXGI_FORMAT_D24_UNORM_S8_UINT ||
           f == DXGI_FORMAT_D16_UNORM;
}

inline uint32_t DXGIFormatRowPitch(uint32_t format, uint32_t width)
{
    // For an unknown format this is 0, and so is the pitch. The width times these bits has to fit
    // in 32 bits.
    const uint32_t bits = static_cast<uint32_t>(DXGIFormatBitsPerElement(format));
    // A partly covered block is stored whole. A BC1 row 5 texels wide takes 2 blocks, and 4 bits x
    // 2 makes 8 bytes each, so the pitch is 16.
    if (DXGIFormatIsBlockCompressed(format))
        return ((width + 3) / 4) * bits * 2;  // 16 texels per block
    // Rounds up to whole bytes, which matters only for the 1-bit format: 10 pixels take 2 bytes.
    return (width * bits + 7) / 8;
}

inline uint32_t DXGIFormatRowCount(uint32_t format, uint32_t height)
{
    // Goes with the row pitch: the two multiplied give the bytes of a mip. Small mips of a
    // compressed format still take one block row, as (1 + 3) / 4 = 1.
    return DXGIFormatIsBlockCompressed(format) ? (height + 3) / 4 : height;
}


// A fraction holds rates such as 60000/1001 exactly, which a whole number of hertz could not.
struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_SAMPLE_DESC
{
    UINT Count;
    UINT Quality;
};

// Several separate sets share this enum and repeat values. The usage and flag constants are bits
// to be combined, 0x10 | 0x20 = 0x30, while the swap effects are plain choices. The description
// fields are bare UINTs, so the compiler does not notice a constant put in the wrong field.
enum : UINT
{
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_USAGE_SHADER_INPUT = 0x10,
    DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20,
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
    DXGI_MWA_NO_WINDOW_CHANGES = 1,
    DXGI_MWA_NO_ALT_ENTER = 2,
    DXGI_SCALING_STRETCH = 0,
    DXGI_ALPHA_MODE_UNSPECIFIED = 0,
};

struct DXGI_MODE_DESC
{
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};

// Describes everything in one piece, window and display mode included, for
// IDXGIFactory::CreateSwapChain.
struct DXGI_SWAP_CHAIN_DESC
{
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    UINT SwapEffect;
    UINT Flags;
};

// Describes the buffers alone. The window is a separate argument of CreateSwapChainForHwnd, and
// the refresh rate and windowed state come in DXGI_SWAP_CHAIN_FULLSCREEN_DESC.
struct DXGI_SWAP_CHAIN_DESC1
{
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    UINT Scaling;
    UINT SwapEffect;
    UINT AlphaMode;
    UINT Flags;
};

struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC
{
    DXGI_RATIONAL RefreshRate;
    UINT ScanlineOrdering;
    UINT Scaling;
    BOOL Windowed;
};

struct DXGI_ADAPTER_DESC
{
    // A fixed array inside the struct, so the name is copied with the description and nothing has
    // to be freed.
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory;
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    LUID AdapterLuid;
};

struct DXGI_OUTPUT_DESC
{
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
};

struct IDXGIObject : IUnknown
{
    virtual HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) = 0;
    virtual HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) = 0;
    // Leads upwards, for example from an adapter to the factory that listed it, so a caller
    // holding only a device can reach the factory.
    virtual HRESULT GetParent(const IID& iid, void** parent) = 0;

protected:
    ~IDXGIObject() = default;
};

struct IDXGIOutput : IDXGIObject
{
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;

protected:
    ~IDXGIOutput() = default;
};

struct IDXGIAdapter : IDXGIObject
{
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;

protected:
    ~IDXGIAdapter() = default;
};

struct IDXGIDevice : IDXGIObject
{
    virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;
    // The priority of the device's GPU work against other processes', -7 to 7 (0 normal).
    virtual HRESULT SetGPUThreadPriority(int priority) = 0;
    virtual HRESULT GetGPUThreadPriority(int* priority) = 0;

protected:
    ~IDXGIDevice() = default;
};

struct IDXGISwapChain : IDXGIObject
{
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    virtual HRESULT GetBuffer(UINT index, const IID& iid, void** surface) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
    // By DXGI's rules, every reference to the old buffers has to be released before this call.
    virtual HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
    virtual HRESULT ResizeTarget(const DXGI_MODE_DESC* mode) = 0;

protected:
    ~IDXGISwapChain() = default;
};

// Adds its method after the inherited ones, so a pointer to it can be used wherever an
// IDXGISwapChain is expected.
struct IDXGISwapChain1 : IDXGISwapChain
{
    virtual HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) = 0;

protected:
    ~IDXGISwapChain1() = default;
};

struct IDXGIFactory : IDXGIObject
{
    // Callers count the index up from 0 until DXGI_ERROR_NOT_FOUND comes back; there is no
    // separate call for the number of adapters.
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
    // The device is passed as a bare IUnknown, which keeps Direct3D types out of this header.
    virtual HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) = 0;

protected:
    ~IDXGIFactory() = default;
};

struct IDXGIFactory2 : IDXGIFactory
{
    virtual BOOL IsWindowedStereoEnabled() = 0;
    virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* restrictToOutput,
                                           IDXGISwapChain1** swapChain) = 0;

protected:
    ~IDXGIFactory2() = default;
};

// What the in-memory Direct3D device gives the in-memory swap chain: its buffers as device textures,
// and their pixels for presentation. The device answers QueryInterface for it.
struct IDXGIBufferSource : IUnknown
{
    // A texture of the swap chain's size, format and samples, arraySize slices, usable as render
    // target (and shader input when asked); returned with one reference.
    virtual HRESULT CreateSwapChainBuffer(UINT width, UINT height, DXGI_FORMAT format, UINT samples, UINT arraySize,
                                          UINT usage, IUnknown** texture) = 0;
    // The slice's pixels as 8-bit RGBA rows, top row first (width x height x 4 bytes); multisampled
    // buffers are averaged.
    virtual HRESULT ReadSwapChainBuffer(IUnknown* texture, UINT slice, uint8_t* rgba) = 0;

protected:
    ~IDXGIBufferSource() = default;
};

// The type a caller casts the looked-up address to. The iid picks the factory interface, and the
// void pointer must then be used as that same interface.
typedef HRESULT (*PFN_CREATE_DXGI_FACTORY)(const IID& iid, void** factory);
