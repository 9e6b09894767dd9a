/*
 * Sets out a COM-style contract of constants, plain structures and pure virtual interfaces; the
 * only code that computes is three constexpr functions that pack codes and versions. A caller asks
 * IDirect3D9 about adapters and formats, has it create a device, and gets textures, buffers,
 * shaders, queries and further swap chains from that device. Objects live by IUnknown's reference
 * count. Caller and implementation must be built from the same declarations, because they agree on
 * method order, structure layout and interface ids.
 */
#pragma once
// Our declarations of the Direct3D 9 interfaces the Direct3D 9 back end calls: the runtime object
// (adapters, modes, format checks, device creation), the device, swap chains, textures, surfaces and
// queries, and the formats, states and descriptions they take. The in-memory implementation
// (D3D9StandIn.cpp) registers itself as "d3d9.dll"; the back end reaches it only through LoadLibraryA
// and GetProcAddress ("Direct3DCreate9").

#include "Platform/DXGI/DXGI.h"

#include <cstdint>

typedef int INT;
// A plain integer rather than an enumeration, so character codes and listed formats pass through
// the same parameters.
typedef uint32_t D3DFORMAT;
// Packed as 0xAARRGGBB: 0x80FF0000 is red at about half alpha.
typedef uint32_t D3DCOLOR;

// Puts the first character in the lowest byte, so the code reads in order in little-endian memory:
// 'D', 'X', 'T', '1' gives 0x31545844. The inner cast to uint8_t keeps a negative char from
// spreading its sign into the higher bytes.
constexpr uint32_t MakeD3D9FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Names list the channels from the highest bit down. A8R8G8B8 therefore lies in little-endian
// memory as blue, green, red, alpha, and A8B8G8R8 as red, green, blue, alpha.
enum : D3DFORMAT
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    // The index formats describe index buffers, not pixels.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // Block formats: 4 by 4 pixels take 8 bytes in DXT1 and 16 in DXT3 and DXT5, so size and pitch
    // count blocks instead of pixels.
    D3DFMT_DXT1 = MakeD3D9FourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = MakeD3D9FourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = MakeD3D9FourCC('D', 'X', 'T', '5'),
    D3DFMT_G8R8_G8B8 = MakeD3D9FourCC('G', 'R', 'G', 'B'),
    // Driver formats announced through format checks.
    D3DFMT_INTZ = MakeD3D9FourCC('I', 'N', 'T', 'Z'),
    D3DFMT_DF16 = MakeD3D9FourCC('D', 'F', '1', '6'),
    // A render target format without storage, for passes that write depth only.
    D3DFMT_NULL = MakeD3D9FourCC('N', 'U', 'L', 'L'),
    // Support is found by a format check, but the depth resolve itself is set off by writing a
    // special value to D3DRS_POINTSIZE.
    D3DFMT_RESZ = MakeD3D9FourCC('R', 'E', 'S', 'Z'),
    // Alpha to coverage, switched by writing this code to D3DRS_ADAPTIVETESS_Y.
    D3DFMT_ATOC = MakeD3D9FourCC('A', 'T', 'O', 'C'),
    // A2M1 turns alpha to coverage on and A2M0 turns it off, on drivers that take the code through
    // D3DRS_POINTSIZE.
    D3DFMT_A2M1 = MakeD3D9FourCC('A', '2', 'M', '1'),
    D3DFMT_A2M0 = MakeD3D9FourCC('A', '2', 'M', '0'),
};

// Failures have the top bit set and are negative as HRESULT, so callers test hr < 0. The casts are
// needed because such values do not fit a signed 32-bit type as written.
enum : HRESULT
{
    D3D_OK = 0,
    // A success code with the top bit clear: the texture was made, but its mipmaps will not be
    // generated. Comparing with D3D_OK alone would take it for a failure.
    D3DOK_NOAUTOGEN = 0x0876086F,
    D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818),
    D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827),
    D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866),
    // The device cannot be used or reset yet; D3DERR_DEVICENOTRESET is the later stage, when Reset
    // may be tried.
    D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868),
    D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869),
    D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A),
    D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017C),
    D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x8876086B),
    D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C),
    D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021C),
};

enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
};

enum D3DPOOL : uint32_t
{
    // Resources in the default pool have to be released before Reset; those in the managed pool
    // and in system memory survive it.
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum : uint32_t
{
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_DYNAMIC = 0x200,
    D3DUSAGE_AUTOGENMIPMAP = 0x400,
    // The QUERY flags are meant for CheckDeviceFormat, to ask about an ability, and not for
    // creating a resource.
    D3DUSAGE_QUERY_SRGBREAD = 0x10000,
    D3DUSAGE_QUERY_SRGBWRITE = 0x40000,
    D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000,
};

typedef uint32_t D3DMULTISAMPLE_TYPE;  // 0 none, 1 non-maskable, 2..16 samples
enum : uint32_t
{
    D3DMULTISAMPLE_NONE = 0,
    // Here the sample layout is chosen by the quality level instead of by a sample count.
    D3DMULTISAMPLE_NONMASKABLE = 1,
};

// Collects constants of unrelated parameters, so equal numbers are no conflict:
// D3DSWAPEFFECT_DISCARD, D3DPRESENT_INTERVAL_ONE, D3DCLEAR_TARGET, D3DISSUE_END and
// D3DGETDATA_FLUSH are all 1. The unsigned base type is needed for 0x80000000.
enum : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_ONE = 1,
    D3DPRESENT_INTERVAL_TWO = 2,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
    // Without this flag, device creation may lower the calling thread's floating-point precision
    // to single.
    D3DCREATE_FPU_PRESERVE = 0x2,
    D3DCREATE_MULTITHREADED = 0x4,
    // Software and hardware vertex processing exclude each other in the behavior flags.
    D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D3DADAPTER_DEFAULT = 0,
    D3D_SDK_VERSION = 32,
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DLOCK_READONLY = 0x10,
    // Promises not to touch data the GPU may still read, while D3DLOCK_DISCARD gives up the old
    // contents; both avoid a stall on dynamic resources.
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
    D3DCLEAR_TARGET = 0x1,
    D3DCLEAR_ZBUFFER = 0x2,
    D3DCLEAR_STENCIL = 0x4,
    D3DISSUE_END = 0x1,
    D3DGETDATA_FLUSH = 0x1,
};

// Capability bits the back end reads.
enum : uint32_t
{
    // A bit has meaning only in the caps field its prefix belongs to. The value 0x100 occurs four
    // times here, for destination-colour blending, conditional non-power-of-two textures,
    // two-sided stencil and two-component half floats.
    D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000u,
    D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
    D3DPMISCCAPS_BLENDOP = 0x800,
    D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x4000,
    D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000,
    D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS = 0x40000,
    D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING = 0x80000,
    D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000,
    D3DPRASTERCAPS_ANISOTROPY = 0x20000,
    D3DPRASTERCAPS_SCISSORTEST = 0x1000000,
    D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000,
    D3DPRASTERCAPS_DEPTHBIAS = 0x4000000,
    D3DPBLENDCAPS_SRCCOLOR = 0x4,
    D3DPBLENDCAPS_DESTCOLOR = 0x100,
    D3DPTEXTURECAPS_POW2 = 0x2,
    // Qualifies D3DPTEXTURECAPS_POW2: with both set, other sizes work under restrictions; with
    // POW2 alone they do not.
    D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
    D3DPTEXTURECAPS_VOLUMEMAP = 0x2000,
    D3DPTEXTURECAPS_MIPMAP = 0x4000,
    D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x8000,
    D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000,
    D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000,
    D3DSTENCILCAPS_TWOSIDED = 0x100,
    D3DDTCAPS_FLOAT16_2 = 0x100,
    D3DDTCAPS_FLOAT16_4 = 0x200,
};

// Packs a version as the caps report it: (3, 0) gives 0xFFFE0300 here and 0xFFFF0300 for pixel
// shaders. Within one kind, versions compare as integers; across kinds the high half decides, so
// such a comparison says nothing.
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }

// Render states (the numbers the runtime uses).
enum D3DRENDERSTATETYPE : uint32_t
{
    // The numbers have gaps, so a table indexed by state contains unused slots.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_POINTSIZE = 154,
    // Write mask of render target 0. Targets 1 to 3 continue at 190 and not at 169, so the state
    // cannot be computed as 168 plus the target.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    // The value is a float passed by its bits in a DWORD, as is D3DRS_DEPTHBIAS: 1.0f is sent as
    // 0x3F800000, not as 1.
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    // The CCW states count only while D3DRS_TWOSIDEDSTENCILMODE is on.
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // While this is off, alpha blends with the colour factors and states 207 to 209 have no
    // effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
    // One past the highest state listed, so it can size an array indexed by state.
    D3DRS_MAX = 210,
};

enum D3DSAMPLERSTATETYPE : uint32_t
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // Also a float passed by its bits.
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    // Larger than the last listed state plus one, because the runtime has states 12 and 13 as
    // well.
    D3DSAMP_MAX = 14,
};

enum : uint32_t
{
    // Vertex shader samplers start here, far above the pixel samplers that start at 0. Code that
    // keeps an array per sampler has to remap the number first.
    D3DVERTEXTEXTURESAMPLER0 = 257,
    D3DZB_TRUE = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
    D3DCULL_NONE = 1,
    // Names the winding that is thrown away, not the one that is drawn.
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_CLAMP = 3,
};

typedef uint32_t D3DTEXTUREFILTERTYPE;
enum : uint32_t
{
    // As the mip filter this turns mipmapping off.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// Four families share this list and each starts again at 1, so a value is meaningful only with the
// state it is written to.
enum : uint32_t
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLENDOP_ADD = 1,
    // Source minus destination; D3DBLENDOP_REVSUBTRACT is destination minus source.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
    // The value less one is a bit set of less (1), equal (2) and greater (4): LESSEQUAL is 4, and
    // 4 - 1 = 3 = 1 + 2.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    // Stops at the largest value, while D3DSTENCILOP_INCR wraps: in 8 bits, 255 stays 255 here and
    // becomes 0 there.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

enum D3DPRIMITIVETYPE : uint32_t
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
};

enum D3DQUERYTYPE : uint32_t
{
    // Completes once the GPU has passed the point where it was issued, so it serves as a fence.
    D3DQUERYTYPE_EVENT = 8,
    D3DQUERYTYPE_TIMESTAMP = 10,
    // Ticks per second; dividing a difference of two timestamps by it gives seconds.
    D3DQUERYTYPE_TIMESTAMPFREQ = 12,
};

enum D3DCUBEMAP_FACES : uint32_t
{
    // The other five faces follow as 1 to 5 and are reached by a cast, which the fixed base type
    // makes valid.
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
};

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Passed by non-const pointer to CreateDevice and Reset, which may write back the values in use,
// for example the window's size where a windowed caller gave 0.
struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    uint32_t SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    // Must be 0 for a windowed device.
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    // The low half of a 64-bit version. Widen the high half before shifting it by 32 to join them.
    uint32_t DriverVersionLowPart;
    uint32_t DriverVersionHighPart;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
};

// The members of the device caps that the back end reads.
struct D3DCAPS9
{
    // The structure is shorter than the system's own, so it suits only an implementation built
    // with this header.
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps2;
    DWORD PresentationIntervals;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxAnisotropy;
    DWORD StencilCaps;
    DWORD MaxSimultaneousTextures;
    // Compared with D3DVS_VERSION, and PixelShaderVersion with D3DPS_VERSION.
    DWORD VertexShaderVersion;
    DWORD PixelShaderVersion;
    DWORD NumSimultaneousRTs;
    DWORD DeclTypes;
    DWORD MaxVertexShaderConst;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DVOLUME_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
    UINT Depth;
};

struct D3DLOCKED_RECT
{
    // Bytes from one row to the next, which can exceed width times pixel size. For block formats
    // it covers a row of blocks: DXT1 at 256 pixels wide has 64 blocks of 8 bytes, at least 512.
    INT Pitch;
    void* pBits;
};

struct D3DLOCKED_BOX
{
    INT RowPitch;
    INT SlicePitch;
    void* pBits;
};

struct D3DBOX
{
    // Right, Bottom and Back are exclusive. Front and Back come last, which matters when a box is
    // filled by position.
    UINT Left, Top, Right, Bottom, Front, Back;
};

struct D3DVIEWPORT9
{
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

struct D3DRECT
{
    LONG x1, y1, x2, y2;
};

// Ids must differ, or QueryInterface could not tell interfaces apart. The sequence goes on further
// down to 0x0D39000F, so a new interface starts after that.
QORVA_DECLARE_IID(IID_IDirect3D9, 0x0D390001u);
QORVA_DECLARE_IID(IID_IDirect3DDevice9, 0x0D390002u);
QORVA_DECLARE_IID(IID_IDirect3DResource9, 0x0D390003u);
QORVA_DECLARE_IID(IID_IDirect3DBaseTexture9, 0x0D390004u);
QORVA_DECLARE_IID(IID_IDirect3DTexture9, 0x0D390005u);
QORVA_DECLARE_IID(IID_IDirect3DCubeTexture9, 0x0D390006u);
QORVA_DECLARE_IID(IID_IDirect3DVolumeTexture9, 0x0D390007u);
QORVA_DECLARE_IID(IID_IDirect3DSurface9, 0x0D390008u);
QORVA_DECLARE_IID(IID_IDirect3DSwapChain9, 0x0D390009u);
QORVA_DECLARE_IID(IID_IDirect3DQuery9, 0x0D39000Au);

struct IDirect3DDevice9;

// Common base of textures, surfaces and buffers. The order of virtual methods in these interfaces
// is part of the binary contract, so adding or moving one requires rebuilding both sides.
struct IDirect3DResource9 : IUnknown
{
    virtual D3DRESOURCETYPE GetType() = 0;
    virtual D3DPOOL GetPool() = 0;

protected:
    // Protected and not virtual, here and in the other interfaces: delete through an interface
    // pointer does not compile, which leaves Release as the way to end an object's life.
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9
{
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface; otherwise pBits points at the rectangle's top left
    // corner. A successful lock must be paired with UnlockRect.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9
{
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9
{
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface comes with a reference that the caller has to release.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9
{
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;

protected:
    ~IDirect3DCubeTexture9() = default;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9
{
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;

protected:
    ~IDirect3DVolumeTexture9() = default;
};

// Vertex declarations: one element per vertex input, ended by D3DDECL_END.
enum D3DDECLTYPE : uint8_t
{
    // Numbers 9 to 14 belong to types not listed here, so the list is not continuous.
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    // Four bytes in D3DCOLOR order that reach the shader as red, green, blue, alpha from 0 to 1.
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    // Divides by 255, so byte 255 arrives as 1.0; D3DDECLTYPE_UBYTE4 delivers 255.0.
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : uint8_t
{
    D3DDECLMETHOD_DEFAULT = 0,
};
enum D3DDECLUSAGE : uint8_t
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
};
// Offset counts bytes from the start of the vertex in its stream. A FLOAT3 position at 0, a FLOAT3
// normal at 12 and a FLOAT2 texture coordinate at 24 make a stride of 32. UsageIndex separates
// inputs of the same usage.
struct D3DVERTEXELEMENT9
{
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};
// Expands to a braced initializer, so it fits only as an array element or initial value. Stream
// 0xFF marks the end.
#define D3DDECL_END() {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}
// Does not count the end marker, so an array for a full declaration needs 65 elements.
constexpr UINT MAXD3DDECLLENGTH = 64;

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};
struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

QORVA_DECLARE_IID(IID_IDirect3DVertexBuffer9, 0x0D39000Bu);
QORVA_DECLARE_IID(IID_IDirect3DIndexBuffer9, 0x0D39000Cu);
QORVA_DECLARE_IID(IID_IDirect3DVertexDeclaration9, 0x0D39000Du);
QORVA_DECLARE_IID(IID_IDirect3DVertexShader9, 0x0D39000Eu);
QORVA_DECLARE_IID(IID_IDirect3DPixelShader9, 0x0D39000Fu);

struct IDirect3DVertexBuffer9 : IDirect3DResource9
{
    // size 0 locks from offset to the end.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};
struct IDirect3DIndexBuffer9 : IDirect3DResource9
{
    // Offset and size are in bytes: index 10 of a 16-bit buffer lies at offset 20.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};
struct IDirect3DVertexDeclaration9 : IUnknown
{
    // The elements with the end marker; count receives their number (end marker included).
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};
// Shaders are made from their token streams (version token ... end token 0x0000FFFF).
struct IDirect3DVertexShader9 : IUnknown
{
    // The tokens; with data null, size receives their byte count.
    virtual HRESULT GetFunction(void* data, UINT* size) = 0;

protected:
    ~IDirect3DVertexShader9() = default;
};
struct IDirect3DPixelShader9 : IUnknown
{
    virtual HRESULT GetFunction(void* data, UINT* size) = 0;

protected:
    ~IDirect3DPixelShader9() = default;
};

struct IDirect3DQuery9 : IUnknown
{
    virtual HRESULT Issue(DWORD flags) = 0;
    // Returns S_FALSE while the result is not ready. Polling needs D3DGETDATA_FLUSH, or the
    // commands it waits for may still sit in the command buffer.
    virtual HRESULT GetData(void* data, DWORD size, DWORD flags) = 0;

protected:
    ~IDirect3DQuery9() = default;
};

struct IDirect3DSwapChain9 : IUnknown
{
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion, DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(UINT index, UINT type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;

protected:
    ~IDirect3DSwapChain9() = default;
};

struct IDirect3DDevice9 : IUnknown
{
    // Polled after a loss: D3DERR_DEVICELOST means keep waiting, D3DERR_DEVICENOTRESET means call
    // Reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, UINT type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) = 0;
    // With levels 0 the full mip chain is made: 256 by 256 gives 9 levels, from 256 down to 1.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateCubeTexture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                      HANDLE* shared) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                                       IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality,
                                              BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface,
                                                HANDLE* shared) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    // The destination must be a system memory surface of the same size and format, and locking it
    // waits for the GPU.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    // Setting target 0 also resets the viewport to the whole target, so SetViewport has to come
    // afterwards.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Count 0 with null rects clears the whole viewport.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    // Counts primitives, not vertices: 10 triangles read 30 vertices from a list and 12 from a
    // strip.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // baseVertex is added to each index read, so index 5 with base 100 fetches vertex 105.
    // minIndex and vertexCount bound the indices before that addition.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex,
                                         UINT primitiveCount) = 0;
    // Reads vertices from the caller's memory and leaves stream 0 unset, so SetStreamSource is
    // needed before the next buffered draw.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                       HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                      HANDLE* shared) = 0;
    // No count is passed; the array must finish with D3DDECL_END.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) = 0;
    // No length is passed either, so a stream without its end token would be read past its end.
    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    // Counts registers of four floats: count 4 reads 16 floats, enough for one matrix. The integer
    // version also takes four values a register, the boolean version one.
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

struct IDirect3D9 : IUnknown
{
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Modes are counted per format, and the mode index of EnumAdapterModes must stay below this
    // count for the same format.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT format) = 0;
    // Receives the number of quality levels, so the highest usable quality is one less.
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE samples,
                                               DWORD* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9() = default;
};

// Called with D3D_SDK_VERSION; a null result means that no runtime object could be made.
typedef IDirect3D9* (*Direct3DCreate9Function)(UINT sdkVersion);
