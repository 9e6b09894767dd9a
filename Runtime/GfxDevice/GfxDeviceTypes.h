#pragma once

// Plain types that travel through the GfxDevice interface: handles, ids, render-surface records,
// render-target setups, state descriptions and the small enumerations of the device layer.

#include "GfxDevice/ShaderDeviceTypes.h"

#include <cstddef>
#include <cstdint>

typedef int32_t TextureFormat;
typedef int32_t RenderTextureFormat;
typedef int32_t DepthBufferFormat;  // 0 none, 1 16-bit, 2 24-bit with stencil
typedef int32_t TextureColorSpace;
typedef int32_t TextureUsageMode;
typedef int32_t CubemapFace;        // -1 = not a cube face
typedef int32_t SinglePassStereo;
typedef int32_t MonoOrStereoscopicEye;  // 0 left, 1 right, 2 mono
typedef int32_t StereoscopicEye;        // 0 left, 1 right

// Primitive types of draws and immediate-mode batches.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5
};

// Whether a topology from outside (a script's MeshTopology) names one of the primitive types:
// converting any other value to the enumeration is undefined.
inline bool IsValidPrimitiveType(int topology) { return topology >= kPrimitiveTriangles && topology <= kPrimitivePoints; }

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7
};

// The common part of every device's render-surface record; devices append their own fields.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t volumeDepth;
    int32_t samples;
    uint32_t flags;
    TextureDimension dim;
    uint8_t loadAction;
    uint8_t storeAction;
    bool colorSurface;
    bool backBuffer;
};
static_assert(sizeof(RenderSurfaceBase) == 32, "surface records start with 32 common bytes");

enum
{
    kSurfaceCreateFailed = 0x40  // set by the base creation when the API objects could not be made
};

struct RenderSurfaceHandle
{
    RenderSurfaceHandle() : object(nullptr) {}
    explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
    RenderSurfaceBase* object;
};

enum { kMaxSupportedRenderTargets = 8 };

struct GfxRenderTargetSetup
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    CubemapFace cubemapFace;
    int32_t depthSlice;
    uint32_t flags;
    uint8_t colorLoadActions[kMaxSupportedRenderTargets];
    uint8_t colorStoreActions[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};

// Vertex channels: position 0, normal 1, colour 2, texture coordinates 3 to 6, tangent 7.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8
};

// The bit of each vertex channel in a channel mask.
enum ShaderChannelMaskBits : uint32_t
{
    kShaderChannelMaskVertex = 1u << kShaderChannelVertex,
    kShaderChannelMaskNormal = 1u << kShaderChannelNormal,
    kShaderChannelMaskColor = 1u << kShaderChannelColor,
    kShaderChannelMaskTexCoord0 = 1u << kShaderChannelTexCoord0,
    kShaderChannelMaskTexCoord1 = 1u << kShaderChannelTexCoord1,
    kShaderChannelMaskTexCoord2 = 1u << kShaderChannelTexCoord2,
    kShaderChannelMaskTexCoord3 = 1u << kShaderChannelTexCoord3,
    kShaderChannelMaskTangent = 1u << kShaderChannelTangent
};

// Binding of vertex channels to shader inputs.
struct ChannelAssigns
{
    enum { kSlotCount = 28 };
    ChannelAssigns() { Reset(); }
    void Reset()
    {
        targetMask = 0;
        sourceMask = 0;
        for (int i = 0; i < kSlotCount; ++i)
            slots[i] = -1;
    }
    void Bind(int source, int target)
    {
        if (target != -1)
        {
            slots[target] = static_cast<int8_t>(source);
            targetMask |= 1u << target;
        }
        sourceMask |= 1u << source;
    }
    uint32_t targetMask;
    uint32_t sourceMask;
    int8_t slots[kSlotCount];
};

// State descriptions; equal descriptions map to the same cached device state object.
struct GfxBlendState
{
    uint8_t renderTargetWriteMask = 0xf;
    uint8_t srcBlend = 1;
    uint8_t dstBlend = 0;
    uint8_t srcBlendAlpha = 1;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0;
    bool alphaToMask = false;
};
struct GfxDepthState
{
    bool depthWrite = true;
    int8_t depthFunc = 4;
};
struct GfxStencilState
{
    bool stencilEnable = false;
    uint8_t readMask = 0xff;
    uint8_t writeMask = 0xff;
    uint8_t stencilFuncFront = 8, stencilPassOpFront = 0, stencilFailOpFront = 0, stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = 8, stencilPassOpBack = 0, stencilFailOpBack = 0, stencilZFailOpBack = 0;
};
struct GfxRasterState
{
    int32_t cullMode = 2;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};
struct DeviceBlendState { GfxBlendState sourceState; };
struct DeviceDepthState { GfxDepthState sourceState; };
struct DeviceStencilState { GfxStencilState sourceState; };
struct DeviceRasterState { GfxRasterState sourceState; };

// One vertex stream of a draw.
struct GfxBuffer;
struct VertexStreamSource
{
    GfxBuffer* buffer;
    uint32_t stride;
};

struct DrawBuffersRange
{
    GfxPrimitiveType topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
};

// Vertex channel layout: eight descriptors {stream, offset, format, dimension}; the key of the
// vertex-declaration cache, compared byte-wise.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};
struct VertexChannelsLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsLayout) == 32, "the layout key is 32 bytes");

// Texture binding of a shader stage: unit, sampler slot (-1 none) and texture id (12 bytes).
struct GfxTextureParam
{
    int32_t textureIndex;
    int32_t samplerIndex;
    TextureID textureID;
};
static_assert(sizeof(GfxTextureParam) == 12, "texture bindings are 12 bytes");

struct SparseTextureInfo
{
    int32_t tileWidth;
    int32_t tileHeight;
};

// Handle of a chunk of the dynamic vertex buffer (24 bytes).
struct DynamicVBOChunkHandle
{
    void* vertexPointer = nullptr;
    void* indexPointer = nullptr;
    uint32_t chunkNumber = 0xffffffffu;
    uint32_t frameNumber = 0;
};

// Opaque handles of compute programs and constant buffers; the client wraps them.
struct ComputeProgramHandle { void* object = nullptr; };
struct ConstantBufferHandle { void* object = nullptr; };

// One queued asynchronous texture upload: its instruction and the sequence number the instruction
// had when queued. The upload is done once the number has moved on; a null instruction is done.
struct AsyncFence
{
    void* instruction = nullptr;
    int32_t sequence = 0;
    int32_t reserved = 0;
};
static_assert(sizeof(AsyncFence) == 16, "a fence is the 16-byte upload ticket");

typedef void (*GfxPluginEventCallback)(int eventId);
