/*
 * Declares the Direct3D 11 types that a caller and an implementation share. A device creates
 * resources, views, shaders and state objects from description structures; the context binds them,
 * draws, dispatches, copies and reads queries back. Apart from the device, the objects derive from
 * ID3D11DeviceChild and so lead back to their device. Several shapes are this header's own, such
 * as the stage-numbered setters, the flat view ranges and the shortened feature structures, so
 * both sides must be compiled against it. Apart from the small stage forwarders and the
 * subresource calculation there is no executable code.
 */
#pragma once
// Our declarations of the Direct3D 11 interfaces, descriptions and constants that the back end calls:
// the device (with its newer interfaces), the immediate context, resources, views, state objects and
// queries. The in-memory implementation (D3D11StandIn.cpp) registers itself as "d3d11.dll".

#include "Platform/DXGI/DXGI.h"

// The numbers must stay distinct, since QueryInterface tells interfaces apart by them. State
// objects, shaders, input layouts and queries have no id here and are reached through the pointers
// their create calls return.
QORVA_DECLARE_IID(IID_ID3D11Device, 0x0D3D1000u);
QORVA_DECLARE_IID(IID_ID3D11Device1, 0x0D3D1001u);
QORVA_DECLARE_IID(IID_ID3D11Device2, 0x0D3D1002u);
QORVA_DECLARE_IID(IID_ID3D11DeviceContext, 0x0D3D1003u);
QORVA_DECLARE_IID(IID_ID3D11DeviceContext2, 0x0D3D1004u);
QORVA_DECLARE_IID(IID_ID3D11DeviceChild, 0x0D3D1005u);
QORVA_DECLARE_IID(IID_ID3D11Resource, 0x0D3D1006u);
QORVA_DECLARE_IID(IID_ID3D11Buffer, 0x0D3D1007u);
QORVA_DECLARE_IID(IID_ID3D11Texture2D, 0x0D3D1008u);
QORVA_DECLARE_IID(IID_ID3D11Texture3D, 0x0D3D1009u);
QORVA_DECLARE_IID(IID_ID3D11View, 0x0D3D100Au);
QORVA_DECLARE_IID(IID_ID3D11ShaderResourceView, 0x0D3D100Bu);
QORVA_DECLARE_IID(IID_ID3D11RenderTargetView, 0x0D3D100Cu);
QORVA_DECLARE_IID(IID_ID3D11DepthStencilView, 0x0D3D100Du);
QORVA_DECLARE_IID(IID_ID3D11UnorderedAccessView, 0x0D3D100Eu);

// The top hex digit is the major version and the next the minor one: 0xB100 is 11.1. A more
// capable level is a larger number, so levels can be compared with < and >=.
enum D3D_FEATURE_LEVEL : uint32_t
{
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
    D3D_FEATURE_LEVEL_11_1 = 0xB100,
};

// Kinds of driver, not bits. Direct3D expects D3D_DRIVER_TYPE_UNKNOWN when an explicit adapter is
// passed at device creation.
enum D3D_DRIVER_TYPE : uint32_t
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

// Unnamed enums with UINT as their base let the flags be combined with | and passed as UINT
// without a cast.
enum : UINT
{
    D3D11_SDK_VERSION = 7,
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
};

// Four exclusive choices. Direct3D requires initial data for an immutable resource, as it cannot
// be written later, and allows no bind flags on a staging one.
enum D3D11_USAGE : UINT
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Several separate flag sets share this enum, and their values overlap: 0x1 is a vertex buffer
// binding, mip generation, a raw view or a depth clear, depending on the field it is put in. The
// compiler does not catch a flag in the wrong field.
enum : UINT
{
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,

    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,

    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
    // A cube is a 2D texture array whose slices are its faces, so ArraySize is 6 for one cube and
    // 12 for two.
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
    D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10,
    D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20,
    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
    D3D11_RESOURCE_MISC_GDI_COMPATIBLE = 0x200,
    // The tile-pool flag belongs on a buffer that supplies memory, the tiled flag below on a
    // texture that is mapped onto it.
    D3D11_RESOURCE_MISC_TILE_POOL = 0x20000,
    D3D11_RESOURCE_MISC_TILED = 0x40000,

    // Buffer view flags: unordered views (raw, append, counter) and extended shader views (raw).
    D3D11_BUFFER_UAV_FLAG_RAW = 0x1,
    D3D11_BUFFER_UAV_FLAG_APPEND = 0x2,
    D3D11_BUFFER_UAV_FLAG_COUNTER = 0x4,
    D3D11_BUFFEREX_SRV_FLAG_RAW = 0x1,

    // The two combine: 0x3 clears depth and stencil in a single ClearDepthStencilView call.
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2,

    // Bits of the mask that CheckFormatSupport returns; test the bit for the intended use, as a
    // format may be sampled and yet not be rendered to.
    D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20,
    D3D11_FORMAT_SUPPORT_TEXTURE3D = 0x40,
    D3D11_FORMAT_SUPPORT_TEXTURECUBE = 0x80,
    D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000,
    D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000,
    D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET = 0x200000,
};

// Exclusive modes, although 1 | 2 happens to equal the read-write value 3; 4 and 5 must not be
// taken apart as bits. Discard gives up the old contents, while no-overwrite is the caller's
// promise to leave data alone that the GPU may still read.
enum D3D11_MAP : UINT
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// The gap at 2 is Direct3D's one-dimensional texture, which has no interface in this header.
enum D3D11_RESOURCE_DIMENSION : UINT
{
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// Each kind of view has its own numbering, so a constant must carry the prefix of the view it is
// used for.
enum : UINT
{
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D11_SRV_DIMENSION_BUFFEREX = 11,

    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,

    // Depth views are numbered one lower than the others: a plain 2D texture is 3 here but 4 for
    // shader, render-target and unordered views.
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,

    D3D11_UAV_DIMENSION_BUFFER = 1,
    D3D11_UAV_DIMENSION_TEXTURE2D = 4,
    D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_UAV_DIMENSION_TEXTURE3D = 8,
};

// Factors start at 1, so a zero-filled blend description holds no valid factor and has to be
// filled in even where blending is off.
enum D3D11_BLEND : UINT
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
};

// Minimum and maximum compare the plain source and destination values; the blend factors have no
// effect on them.
enum D3D11_BLEND_OP : UINT
{
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

// D3D11_LOGIC_OP_CLEAR 0 to D3D11_LOGIC_OP_OR_INVERTED 15, in the engine's order of operations 5 to 20.
typedef UINT D3D11_LOGIC_OP;

// One bit per channel, 1 + 2 + 4 + 8 = 15 for all, which fits the uint8_t write mask of a render
// target.
enum : UINT
{
    D3D11_COLOR_WRITE_ENABLE_RED = 1,
    D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
    D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
    D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
    D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// The value minus 1 is a mask of less (1), equal (2) and greater (4): LESS_EQUAL is 4, and 3 = 1 |
// 2; NOT_EQUAL is 6, and 5 = 1 | 4. Zero is no valid function.
enum D3D11_COMPARISON_FUNC : UINT
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

// D3D11_STENCIL_OP_KEEP 1 to D3D11_STENCIL_OP_DECR 8.
typedef UINT D3D11_STENCIL_OP;

// A switch rather than a bit mask: ZERO stops depth writes while the depth test itself goes on.
enum D3D11_DEPTH_WRITE_MASK : UINT
{
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

enum D3D11_FILL_MODE : UINT
{
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};

// Which winding counts as the front is decided by FrontCounterClockwise in the rasterizer
// description, so both must be changed together to keep the same faces.
enum D3D11_CULL_MODE : UINT
{
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};

// Built from bits: linear mip 0x1, linear magnification 0x4, linear minification 0x10, anisotropic
// 0x40 and comparison 0x80. So linear min and mag with point mip is 0x10 + 0x4 = 0x14, and its
// comparison form is 0x94.
enum D3D11_FILTER : UINT
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
};

enum D3D11_TEXTURE_ADDRESS_MODE : UINT
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
};

// Occlusion and disjoint queries span a Begin and an End; event and timestamp queries are issued
// with End alone. Timestamps mean something only inside a disjoint query that reports a steady
// clock.
enum D3D11_QUERY : UINT
{
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
};

enum D3D11_PRIMITIVE_TOPOLOGY : UINT
{
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    // A patch list is 32 plus its number of control points, so 3 points give 35.
    D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST = 33,
    D3D11_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST = 34,
    D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST = 35,
    D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST = 36,
};

// The value chosen decides which structure below the data pointer must refer to, and the size
// passed must be that structure's own.
enum D3D11_FEATURE : UINT
{
    D3D11_FEATURE_D3D11_OPTIONS = 7,
    D3D11_FEATURE_D3D11_OPTIONS1 = 10,
    D3D11_FEATURE_D3D11_OPTIONS3 = 15,
};

// This structure and the next two hold a single field, so take the size with sizeof from this
// header rather than assuming the platform's larger layouts.
struct D3D11_FEATURE_DATA_D3D11_OPTIONS
{
    BOOL OutputMergerLogicOp;
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS1
{
    // 0 means that tiled resources are not supported; higher tiers offer more.
    UINT TiledResourcesTier;
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS3
{
    BOOL VPAndRTArrayIndexFromAnyShaderFeedingRasterizer;
};

struct D3D11_BUFFER_DESC
{
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    // The element size of a structured buffer: 1024 bytes with a stride of 16 hold 64 elements. It
    // matters together with the structured misc flag.
    UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    // In Direct3D, 0 asks for the full chain down to 1x1, which is 9 levels for 256x256. Read the
    // real number back with GetDesc before using it in D3D11CalcSubresource.
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Has neither array slices nor samples, so a subresource index is simply the mip level; depth
// halves with each mip as width and height do.
struct D3D11_TEXTURE3D_DESC
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Create calls take a pointer to an array of these, one per subresource in D3D11CalcSubresource
// order: 2 slices with 3 mips need 6 entries, the three mips of slice 0 first.
struct D3D11_SUBRESOURCE_DATA
{
    const void* pSysMem;
    // Bytes from one row to the next, which may exceed the row's own size. For block-compressed
    // formats a row is a row of blocks. The slice pitch matters for 3D textures.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE
{
    void* pData;
    // May be larger than the bytes of one row, so copy row by row using this pitch instead of one
    // block of width times height.
    UINT RowPitch;
    UINT DepthPitch;
};

// Half open: right, bottom and back lie just outside. Left 4 and right 8 cover the four texels 4
// to 7, and equal edges make an empty box. For a buffer, left and right count bytes.
struct D3D11_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

// The view descriptions keep one record for every dimension: the fields a dimension does not use
// stay zero (mip range, slice range).
struct D3D11_VIEW_RANGE
{
    UINT MostDetailedMip;  // MipSlice for render-target, depth and unordered-access views
    // Used by shader views, which can span several mips; the other view kinds select a single one.
    // Direct3D reads -1 here as all mips from the first one on.
    UINT MipLevels;
    UINT FirstArraySlice;  // FirstWSlice for 3D render targets
    UINT ArraySize;
};

// The element range of a buffer view (first element, count) and its flags.
struct D3D11_BUFFER_VIEW_RANGE
{
    // Counted in elements, not bytes: element 4 of a buffer with a stride of 16 starts at byte 64.
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};

// Range and Buffer lie side by side instead of in a union, and ViewDimension says which one
// counts. Setting one therefore leaves the other intact.
struct D3D11_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format;
    UINT ViewDimension;
    D3D11_VIEW_RANGE Range;
    D3D11_BUFFER_VIEW_RANGE Buffer;  // buffer and extended-buffer views
};

struct D3D11_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format;
    UINT ViewDimension;
    D3D11_VIEW_RANGE Range;
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC
{
    DXGI_FORMAT Format;
    UINT ViewDimension;
    UINT Flags;
    D3D11_VIEW_RANGE Range;
};

struct D3D11_UNORDERED_ACCESS_VIEW_DESC
{
    DXGI_FORMAT Format;
    UINT ViewDimension;
    D3D11_VIEW_RANGE Range;
    D3D11_BUFFER_VIEW_RANGE Buffer;  // buffer views
};

struct D3D11_RENDER_TARGET_BLEND_DESC
{
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    uint8_t RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC
{
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    // Unless IndependentBlendEnable is set, entry 0 applies to all eight targets and the rest are
    // ignored.
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// The older target description plus a logic operation. Direct3D does not allow blending and a
// logic operation on a target at the same time.
struct D3D11_RENDER_TARGET_BLEND_DESC1
{
    BOOL BlendEnable;
    BOOL LogicOpEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    D3D11_LOGIC_OP LogicOp;
    uint8_t RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC1
{
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC1 RenderTarget[8];
};

// The three operations cover the possible outcomes: the stencil test fails, it passes but depth
// fails, or both pass.
struct D3D11_DEPTH_STENCILOP_DESC
{
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC
{
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // Applied to both the reference and the stored value before they are compared. The reference
    // itself is given to OMSetDepthStencilState, so it can change without a new state object.
    uint8_t StencilReadMask;
    uint8_t StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_RASTERIZER_DESC
{
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    // Counts steps of the depth format's resolution, not depth units, so the same number shifts by
    // different amounts on different formats.
    int32_t DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    // The rectangles of RSSetScissorRects take effect only while a state with this set is bound.
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

struct D3D11_SAMPLER_DESC
{
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    float MipLODBias;
    // Matters for the anisotropic filter, as ComparisonFunc does for the comparison filters; other
    // filters ignore them.
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    float BorderColor[4];
    float MinLOD;
    float MaxLOD;
};

struct D3D11_QUERY_DESC
{
    D3D11_QUERY Query;
    UINT MiscFlags;
};

// The depth range rescales depth after projection: with MinDepth 0.2 and MaxDepth 0.6, a depth of
// 0.5 becomes 0.2 + 0.5 * 0.4 = 0.4.
struct D3D11_VIEWPORT
{
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};

enum : UINT
{
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1
};

struct D3D11_INPUT_ELEMENT_DESC
{
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    UINT InputSlotClass;
    // Instances drawn per element: with 2, instances 0 and 1 read element 0 and instances 2 and 3
    // read element 1. Per-vertex data needs 0.
    UINT InstanceDataStepRate;
};

// Declared ahead because the children name the device in GetDevice, while the device's own
// declaration needs the child types first.
struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown
{
    virtual void GetDevice(ID3D11Device** device) = 0;
    // The size is both input and output: capacity on entry, stored size on return. WithPrivateData
    // in StandInObject.h supplies this pair of calls and answers a null data pointer with the size
    // alone.
    virtual HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) = 0;
    virtual HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) = 0;

protected:
    // Protected and not virtual, here and in the interfaces below, so that deleting through an
    // interface pointer does not compile; objects end through Release.
    ~ID3D11DeviceChild() = default;
};

struct ID3D11Resource : ID3D11DeviceChild
{
    // Tells which derived interface the resource is; there is no common description call, so code
    // holding a plain resource needs this before it can ask for the right GetDesc.
    virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;

protected:
    ~ID3D11Resource() = default;
};

struct ID3D11Buffer : ID3D11Resource
{
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;

protected:
    ~ID3D11Buffer() = default;
};

struct ID3D11Texture2D : ID3D11Resource
{
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

protected:
    ~ID3D11Texture2D() = default;
};

struct ID3D11Texture3D : ID3D11Resource
{
    virtual void GetDesc(D3D11_TEXTURE3D_DESC* desc) = 0;

protected:
    ~ID3D11Texture3D() = default;
};

struct ID3D11View : ID3D11DeviceChild
{
    virtual void GetResource(ID3D11Resource** resource) = 0;

protected:
    ~ID3D11View() = default;
};

struct ID3D11ShaderResourceView : ID3D11View
{
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11ShaderResourceView() = default;
};

struct ID3D11RenderTargetView : ID3D11View
{
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11RenderTargetView() = default;
};

struct ID3D11DepthStencilView : ID3D11View
{
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11DepthStencilView() = default;
};

struct ID3D11UnorderedAccessView : ID3D11View
{
    virtual void GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11UnorderedAccessView() = default;
};

struct ID3D11BlendState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;

protected:
    ~ID3D11BlendState() = default;
};

// Derives from the older state, so an object made by CreateBlendState1 is bound through the same
// OMSetBlendState.
struct ID3D11BlendState1 : ID3D11BlendState
{
    virtual void GetDesc1(D3D11_BLEND_DESC1* desc) = 0;

protected:
    ~ID3D11BlendState1() = default;
};

struct ID3D11DepthStencilState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;

protected:
    ~ID3D11DepthStencilState() = default;
};

struct ID3D11RasterizerState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;

protected:
    ~ID3D11RasterizerState() = default;
};

struct ID3D11SamplerState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;

protected:
    ~ID3D11SamplerState() = default;
};

// Holds no result of its own to read: the value comes from GetData on the context.
struct ID3D11Query : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_QUERY_DESC* desc) = 0;

protected:
    ~ID3D11Query() = default;
};

// Shaders and input layouts are opaque here: the stand-in keeps their bytes and records them with draws.
struct ID3D11InputLayout : ID3D11DeviceChild
{
protected:
    ~ID3D11InputLayout() = default;
};
// The shader types have no methods of their own, yet stay distinct so that the create calls cannot
// mix them up. SetShader takes the common base, where that check is lost.
struct ID3D11VertexShader : ID3D11DeviceChild
{
protected:
    ~ID3D11VertexShader() = default;
};
struct ID3D11PixelShader : ID3D11DeviceChild
{
protected:
    ~ID3D11PixelShader() = default;
};
struct ID3D11GeometryShader : ID3D11DeviceChild
{
protected:
    ~ID3D11GeometryShader() = default;
};
struct ID3D11HullShader : ID3D11DeviceChild
{
protected:
    ~ID3D11HullShader() = default;
};
struct ID3D11DomainShader : ID3D11DeviceChild
{
protected:
    ~ID3D11DomainShader() = default;
};
struct ID3D11ComputeShader : ID3D11DeviceChild
{
protected:
    ~ID3D11ComputeShader() = default;
};

// No stream is rasterised (stream output only).
const UINT D3D11_SO_NO_RASTERIZED_STREAM = 0xFFFFFFFFu;

// One output of a geometry shader written to a stream-output buffer.
struct D3D11_SO_DECLARATION_ENTRY
{
    UINT Stream;
    const char* SemanticName;
    UINT SemanticIndex;
    // A range within the four components of the semantic: start 1 with count 2 writes y and z.
    uint8_t StartComponent;
    uint8_t ComponentCount;
    uint8_t OutputSlot;
};

// Bound state stays in force from call to call until it is replaced or ClearState drops it, so a
// draw depends on everything set before it.
struct ID3D11DeviceContext : ID3D11DeviceChild
{
    // Shader stages: 0 vertex, 1 pixel, 2 geometry, 3 hull, 4 domain, 5 compute.
    virtual void SetShaderResources(UINT stage, UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void SetSamplers(UINT stage, UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void SetConstantBuffers(UINT stage, UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    // The stage number must fit the shader's type; the base-class parameter lets a mismatch
    // compile.
    virtual void SetShader(UINT stage, ID3D11DeviceChild* shader) = 0;
    // These forwarders are not virtual and add no table entry, so an implementation writes just
    // the stage-numbered method. HSSetSamplers(2, 1, v) becomes SetSamplers(3, 2, 1, v). Compute
    // has no forwarder and passes stage 5 itself.
    void VSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) { SetShaderResources(0, s, n, v); }
    void PSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) { SetShaderResources(1, s, n, v); }
    void GSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) { SetShaderResources(2, s, n, v); }
    void HSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) { SetShaderResources(3, s, n, v); }
    void DSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) { SetShaderResources(4, s, n, v); }
    void VSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) { SetSamplers(0, s, n, v); }
    void PSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) { SetSamplers(1, s, n, v); }
    void GSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) { SetSamplers(2, s, n, v); }
    void HSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) { SetSamplers(3, s, n, v); }
    void DSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) { SetSamplers(4, s, n, v); }

    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    // The three arrays run in parallel with count entries each; strides and offsets are in bytes.
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides, const UINT* offsets) = 0;
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
    // The base is added to each index after it is read, so index 5 with base 100 fetches vertex
    // 105. It is signed, so it may also shift downwards.
    virtual void DrawIndexed(UINT indexCount, UINT startIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) = 0;
    virtual void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, int32_t baseVertex,
                                      UINT startInstance) = 0;

    // Check the result before using the mapped pointer; a successful Map must be matched by an
    // Unmap of the same subresource before the GPU uses it.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    // A null box means the whole subresource. The data pointer refers to the first texel of the
    // box, not of the texture.
    virtual void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,
                                   UINT depthPitch) = 0;
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    // x, y and z are the destination corner, and the box selects the source; no scaling takes
    // place, so the box also fixes the size written.
    virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                       ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) = 0;
    virtual void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                    UINT sourceSubresource, DXGI_FORMAT format) = 0;
    // Direct3D needs the texture to be made with the mip-generation flag and with both
    // render-target and shader-resource binding.
    virtual void GenerateMips(ID3D11ShaderResourceView* view) = 0;

    // Replaces the whole set: target slots from count upwards are unbound, and a null depth view
    // removes the depth buffer.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) = 0;
    // Render targets and unordered views share one row of output slots, so uavStart must not be
    // lower than the number of targets.
    virtual void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                           ID3D11DepthStencilView* depth, UINT uavStart, UINT uavCount,
                                                           ID3D11UnorderedAccessView* const* uavs, const UINT* initialCounts) = 0;
    // One bit per sample; a mask of 0 discards all output, so pass 0xFFFFFFFF to write every
    // sample.
    virtual void OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;
    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const RECT* rects) = 0;

    // Compute: unordered views of the compute stage (initial counts: -1 keeps a counter), dispatches,
    // and the hidden counter of an append/counter view written into a buffer.
    virtual void CSSetUnorderedAccessViews(UINT startSlot, UINT count, ID3D11UnorderedAccessView* const* views,
                                           const UINT* initialCounts) = 0;
    virtual void Dispatch(UINT x, UINT y, UINT z) = 0;
    // Reads three UINT group counts at the byte offset; the buffer must carry the
    // indirect-arguments misc flag.
    virtual void DispatchIndirect(ID3D11Buffer* arguments, UINT offset) = 0;
    virtual void CopyStructureCount(ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source) = 0;
    // Stream output: the buffers the geometry stage writes to.
    virtual void SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets) = 0;
    // Getters of bound state (each returned object carries a reference the caller releases).
    virtual void GetShader(UINT stage, ID3D11DeviceChild** shader) = 0;
    virtual void GetShaderResources(UINT stage, UINT startSlot, UINT count, ID3D11ShaderResourceView** views) = 0;
    virtual void IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) = 0;
    virtual void OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) = 0;

    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) = 0;

    virtual void Begin(ID3D11Query* query) = 0;
    virtual void End(ID3D11Query* query) = 0;
    // S_FALSE means the result is not ready yet and also counts as success, so compare with S_OK
    // instead of using a success test.
    virtual HRESULT GetData(ID3D11Query* query, void* data, UINT size, UINT flags) = 0;
    virtual void Flush() = 0;
    virtual void ClearState() = 0;

protected:
    ~ID3D11DeviceContext() = default;
};

// Tiled resources: a tiled texture has no memory of its own; each 64 KiB tile of it is mapped to a tile
// of a tile pool (a buffer made with the tile-pool flag) or left unmapped. Mips smaller than the
// standard tile shape share "packed" tiles (addressed by a packed subresource and a tile index in X).
enum : UINT
{
    // Range flags come first, followed by one mapping flag and one copy flag that reuse 0x1; they
    // go into different arguments.
    D3D11_TILE_RANGE_NULL = 0x1,
    D3D11_TILE_RANGE_SKIP = 0x2,
    D3D11_TILE_RANGE_REUSE_SINGLE_TILE = 0x4,
    D3D11_TILE_MAPPING_NO_OVERWRITE = 0x1,
    D3D11_TILE_COPY_NO_OVERWRITE = 0x1,
    D3D11_PACKED_TILE = 0xFFFFFFFFu,
    D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES = 65536,
};

// Counted in tiles, not texels: with tiles 128 texels wide, texel column 300 lies in tile X 2.
struct D3D11_TILED_RESOURCE_COORDINATE
{
    UINT X;
    UINT Y;
    UINT Z;
    UINT Subresource;
};

// Without the box, NumTiles are taken in order from the start coordinate. With it, width, height
// and depth give a block whose product must equal NumTiles, as in 4 * 2 * 1 = 8.
struct D3D11_TILE_REGION_SIZE
{
    UINT NumTiles;
    BOOL bUseBox;
    UINT Width;
    uint16_t Height;
    uint16_t Depth;
};

// The texels that fill one 64 KiB tile, which depends on the format: four bytes per texel in 2D
// give 128 x 128, since 128 * 128 * 4 = 65536.
struct D3D11_TILE_SHAPE
{
    UINT WidthInTexels;
    UINT HeightInTexels;
    UINT DepthInTexels;
};

// For a 1024x1024 texture with 128x128 tiles, mips 0 to 3 can be standard ones of 64, 16, 4 and 1
// tiles; the packed mips then start at tile 85 of that slice.
struct D3D11_PACKED_MIP_DESC
{
    uint8_t NumStandardMips;
    uint8_t NumPackedMips;
    UINT NumTilesForPackedMips;
    UINT StartTileIndexInOverallResource;
};

struct D3D11_SUBRESOURCE_TILING
{
    UINT WidthInTiles;
    uint16_t HeightInTiles;
    uint16_t DepthInTiles;
    UINT StartTileIndexInOverallResource;  // D3D11_PACKED_TILE for a packed mip
};

struct ID3D11DeviceContext2 : ID3D11DeviceContext
{
    // Regions and pool ranges are two lists consumed side by side, and their tile totals must
    // agree: one region of 6 tiles can take a range of 4 and then a range of 2 from elsewhere in
    // the pool.
    virtual HRESULT UpdateTileMappings(ID3D11Resource* tiledResource, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* regionStarts,
                                       const D3D11_TILE_REGION_SIZE* regionSizes, ID3D11Buffer* tilePool, UINT rangeCount,
                                       const UINT* rangeFlags, const UINT* poolStartOffsets, const UINT* rangeTileCounts, UINT flags) = 0;
    // The source is whole tiles one after another, so updating 3 tiles reads 3 * 65536 = 196608
    // bytes.
    virtual void UpdateTiles(ID3D11Resource* tiledResource, const D3D11_TILED_RESOURCE_COORDINATE* regionStart,
                             const D3D11_TILE_REGION_SIZE* regionSize, const void* sourceTiles, UINT flags) = 0;
    virtual HRESULT ResizeTilePool(ID3D11Buffer* tilePool, uint64_t newSizeInBytes) = 0;

protected:
    ~ID3D11DeviceContext2() = default;
};

// Objects returned by the create calls carry a reference that the caller releases. Creation is the
// device's part; binding and drawing go through the context.
struct ID3D11Device : IUnknown
{
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) = 0;
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) = 0;
    virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture) = 0;
    // A null description asks for a view of the whole resource in its own format, which a typeless
    // format does not allow.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    virtual HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                              ID3D11UnorderedAccessView** view) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    // The signature is the compiled vertex shader whose inputs the semantic names must match, so a
    // layout depends on that shader's input signature.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature, size_t size,
                                      ID3D11InputLayout** layout) = 0;
    virtual HRESULT CreateVertexShader(const void* code, size_t size, void* linkage, ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* code, size_t size, void* linkage, ID3D11PixelShader** shader) = 0;
    virtual HRESULT CreateGeometryShader(const void* code, size_t size, void* linkage, ID3D11GeometryShader** shader) = 0;
    // The entries list what is written and the strides give bytes per vertex for each buffer. Pass
    // D3D11_SO_NO_RASTERIZED_STREAM when nothing is to be drawn.
    virtual HRESULT CreateGeometryShaderWithStreamOutput(const void* code, size_t size, const D3D11_SO_DECLARATION_ENTRY* entries,
                                                         UINT entryCount, const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                         void* linkage, ID3D11GeometryShader** shader) = 0;
    virtual HRESULT CreateHullShader(const void* code, size_t size, void* linkage, ID3D11HullShader** shader) = 0;
    virtual HRESULT CreateDomainShader(const void* code, size_t size, void* linkage, ID3D11DomainShader** shader) = 0;
    virtual HRESULT CreateComputeShader(const void* code, size_t size, void* linkage, ID3D11ComputeShader** shader) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) = 0;
    virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) = 0;
    virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) = 0;
    // A level count of 0 means the sample count is not supported; otherwise valid quality values
    // run from 0 to levels - 1.
    virtual HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels) = 0;
    virtual HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) = 0;
    virtual HRESULT GetPrivateData(const GUID& name, UINT* size, void* data) = 0;
    virtual HRESULT SetPrivateData(const GUID& name, UINT size, const void* data) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    virtual UINT GetCreationFlags() = 0;
    // Returns the device's one immediate context with an added reference, so repeated calls need
    // matching releases.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;

protected:
    ~ID3D11Device() = default;
};

// Asked for through QueryInterface on the device, which may refuse; callers then have to do
// without logic operations.
struct ID3D11Device1 : ID3D11Device
{
    virtual HRESULT CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state) = 0;

protected:
    ~ID3D11Device1() = default;
};

struct ID3D11Device2 : ID3D11Device1
{
    // The count is the capacity of the output array on entry and the number of entries written on
    // return. Entries start at firstSubresourceTiling.
    virtual void GetResourceTiling(ID3D11Resource* tiledResource, UINT* tilesForResource, D3D11_PACKED_MIP_DESC* packedMips,
                                   D3D11_TILE_SHAPE* standardTileShape, UINT* subresourceTilingCount, UINT firstSubresourceTiling,
                                   D3D11_SUBRESOURCE_TILING* subresourceTilings) = 0;

protected:
    ~ID3D11Device2() = default;
};

// Mips run fastest: with 10 levels, mip 2 of slice 3 is 2 + 3 * 10 = 32. The level count must be
// the texture's real one, as 0 would give every slice the same index.
inline UINT D3D11CalcSubresource(UINT mip, UINT slice, UINT mipLevels)
{
    return mip + slice * mipLevels;
}

// The type of the creation entry point fetched from the module. Levels are tried in array order,
// so list the preferred one first; the level actually obtained comes back through the level
// pointer.
typedef HRESULT (*PFN_D3D11_CREATE_DEVICE)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                           const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                           ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
