#pragma once
// The procedural texture kit: a small engine of our own that links packages of node graphs and
// computes their outputs into pixels. The engine side (Runtime/Procedural) calls it through the
// functions below; every call returns 0 on success and a non-zero kit error code otherwise.
//
// Package format ("assembly"), little-endian, every count and length bounded by the bytes present:
//   u32 magic 'QPTK' (0x4B545051), u32 version (1), u32 graph count, then per graph:
//     str prototype name                                   (str = u32 length, then the bytes)
//     u32 input count, per input: u32 identifier, u32 kit type (0-3 float1-4, 4 int, 5 image,
//         8-10 int2-4), u32 image pixel format (kit format an image input asks for, else 0),
//         str name, f32[4] default value
//     u32 node count, per node: u32 operation, u32 operand count (at most 4), per operand: u32 kind,
//         then kind 0 (constant): f32[4]; kind 1 (input value): u32 input identifier; kind 2 (an
//         earlier node of the graph): u32 node index
//     u32 output count, per output: u32 identifier, u32 node index, str label
// Identifiers are unique within a package. A graph's "$outputsize" input (int2) gives the log2 of
// the output width and height (0..12, default 8 without the input); "$randomseed" (int) seeds noise.
//
// Node operations, each producing a floating-point RGBA image at the graph's output size; an
// operand of kind 0 or 1 is the same at every pixel, a node operand is read at the same pixel:
//   0 colour     (c): c
//   1 gradient   (a, b, axis): a + (b - a) t, t = (i + 0.5) / n along x (axis.x < 0.5) or y; y runs
//                down the image (row 0 first)
//   2 noise      (scale): g = clamp(0.5 + 0.5 stb_perlin_noise3_seed(x s / w, y s / h, 0, s, s, 0,
//                seed), 0, 1) with s = max(1, (int)scale.x), x and y the pixel centre; (g, g, g, 1)
//   3 blend      (a, b, t): a + (b - a) t.x per channel
//   4 levels     (source, low, high): rgb clamp((v - low.x) / (high.x - low.x), 0, 1), alpha kept
//   5 normal     (height, intensity): from the red channel h, with wrapping neighbours,
//                n = normalize(-(h[x+1] - h[x-1]) k / 2, -(h[y+1] - h[y-1]) k / 2, 1), k = intensity.x;
//                (n + 1) / 2 with alpha 1
//   6 image      (input): the image input's pixels, nearest sample, (grey → g, g, g, 1)
// Pixels leave the kit as bytes: (int)(clamp(v, 0, 1) * 255 + 0.5) per channel.
//
// Linked data ("QLNK") is the linker's own format: the pushed graphs with their renumbered
// identifiers, the constant inputs and the selected outputs with their channel layouts.
//
// Output pixel formats: 0 RGBA (4 bytes per pixel, r g b a), 1 DXT1 and 17 DXT5 (stb_dxt blocks,
// 4 × 4 texels, edges padded by repeating the last texel). A mip count of 0 asks for the full
// chain; each smaller level averages 2 × 2 bytes of the level above ((a + b + c + d + 2) / 4), a
// side of 1 repeating its texel. The mip levels follow one another in one buffer.

#include <cstddef>
#include <cstdint>

struct SubstanceContext;
struct SubstanceHandle;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

enum SubstanceKitError
{
    kSubstanceOk = 0,
    kSubstanceInvalidArgument = 1,
    kSubstanceInvalidData = 2,
    kSubstanceOutOfMemory = 3,
    kSubstanceBusy = 4,
    kSubstanceNotFound = 5,
    kSubstanceUnsupported = 6
};

enum SubstanceKitPixelFormat
{
    kSubstancePixelRGBA = 0,
    kSubstancePixelDXT1 = 1,
    kSubstancePixelRGB = 8,
    kSubstancePixelGrey = 12,
    kSubstancePixelRGBA16 = 16,
    kSubstancePixelDXT5 = 17,
    kSubstancePixelRGB16 = 24,
    kSubstancePixelGrey16 = 28
};

enum SubstanceKitInputType
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10
};

enum SubstanceKitNode
{
    kSubstanceNodeColor = 0,
    kSubstanceNodeGradient = 1,
    kSubstanceNodeNoise = 2,
    kSubstanceNodeBlend = 3,
    kSubstanceNodeLevels = 4,
    kSubstanceNodeNormal = 5,
    kSubstanceNodeImage = 6,
    kSubstanceNodeCount = 7
};

enum SubstanceKitOperandKind
{
    kSubstanceOperandConstant = 0,
    kSubstanceOperandInput = 1,
    kSubstanceOperandNode = 2
};

// Callback slots of a kit context.
enum SubstanceKitCallback
{
    kSubstanceCallbackOutputComputed = 2,  // void (SubstanceHandle*, uint32_t outputIndex)
    kSubstanceCallbackMemoryBudget = 3,    // void (SubstanceHandle*, uint64_t bytesWanted)
    kSubstanceCallbackMalloc = 5,          // void* (size_t size, size_t alignment)
    kSubstanceCallbackFree = 6,            // void (void*)
    kSubstanceCallbackInputImage = 9,      // void (SubstanceHandle*, uint32_t inputIndex, SubstanceImageRequest*)
    kSubstanceCallbackIdle = 10,           // void ()
    kSubstanceCallbackSlotCount = 11
};

// Push flags.
enum
{
    kSubstancePushHint = 0x800,
    kSubstancePushOutputs = 2
};

// One computed output, or the pixels of an image input (16 bytes).
struct SubstanceOutputData
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t reserved0;
    uint8_t mipmapCount;
    uint8_t reserved1;
};
static_assert(sizeof(SubstanceOutputData) == 16, "16 bytes");
typedef SubstanceOutputData SubstanceTextureInput;

// What the kit asks of an image input (32 bytes): the input's current record, then the size and
// format it wants.
struct SubstanceImageRequest
{
    SubstanceTextureInput current;
    uint32_t width;
    uint32_t height;
    uint8_t pixelFormat;
    uint8_t mipmapCount;
    uint8_t reserved[6];
};
static_assert(sizeof(SubstanceImageRequest) == 32, "32 bytes");

struct SubstanceInputDesc
{
    uint32_t identifier;
    uint32_t type;
    uint32_t imageFormat;
    const char* name;  // valid while the handle lives
    float defaultValue[4];
};

struct SubstanceOutputDesc
{
    uint32_t identifier;
    uint32_t pixelFormat;
    uint32_t mipmapCount;
};

// The channel layout of an output copy made by the linker (68 bytes).
struct SubstanceOutputShuffle
{
    struct Channel
    {
        uint32_t sourceOutput;   // identifier of the output read
        uint32_t sourceChannel;  // 0 red, 1 green, 2 blue, 3 alpha
        float levelLow;
        float levelHigh;
    } channels[4];
    uint32_t useLevels;  // 1: v' = low + (high - low) v
};
static_assert(sizeof(SubstanceOutputShuffle) == 68, "68 bytes");

// Processor usage bytes 4..35 (9 may use, 1 may not) and the memory budget at 72..79 (0: no limit).
struct SubstanceResources
{
    uint8_t bytes[112];
};
static_assert(sizeof(SubstanceResources) == 112, "112 bytes");

// ---- kit context and handles ----
int substanceContextInit(SubstanceContext** context, void* userData, uint32_t version, int flags);
int substanceContextSetCallback(SubstanceContext* context, int slot, void* function);
int substanceContextRelease(SubstanceContext* context);
void* substanceContextGetUserData(const SubstanceContext* context);

// size 0: the size stored in the linked data's header.
int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size, int flags);
// Refused (kSubstanceBusy) while the handle computes.
int substanceHandleRelease(SubstanceHandle* handle);
int substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc);
int substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t index, SubstanceOutputDesc* desc);
uint32_t substanceHandleGetOutputCount(const SubstanceHandle* handle);
// flags 0: the value (four floats for types 0-3, four int32 for 4 and 8-10, a SubstanceTextureInput*
// kept by the kit for 5); a hint flag pushes nothing.
int substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value,
                                void* reserved);
// kSubstancePushOutputs: the outputs of the next computation; with the hint flag: nothing.
int substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count,
                               void* reserved);
// Computes the pushed outputs synchronously, calling the output callback for each.
int substanceHandleCompute(SubstanceHandle* handle, int flags);
int substanceHandleFlush(SubstanceHandle* handle);
int substanceHandleSetResources(SubstanceHandle* handle, int flags, const SubstanceResources* resources, void* reserved,
                                int reserved2);
// mode 2 selects by identifier; the buffer passes to the caller, who frees it as the free callback
// would. A second retrieval of one output fails.
int substanceHandleGetOutputs(SubstanceHandle* handle, int mode, uint32_t identifier, uint32_t count, SubstanceOutputData* out);
SubstanceContext* substanceHandleGetContext(const SubstanceHandle* handle);
bool substanceHandleIsComputing(const SubstanceHandle* handle);
uint64_t substanceHandleGetMemoryBudget(const SubstanceHandle* handle);

// ---- linker ----
typedef void (*SubstanceLinkerCollisionCallback)(void* userData, uint32_t kind, uint32_t previous, uint32_t identifier);
enum
{
    kSubstanceLinkerCallbackCollision = 4,
    kSubstanceLinkerCollisionOutput = 0,
    kSubstanceLinkerCollisionInput = 1,
    kSubstanceSelectClear = 2,
    kSubstanceSelectSelect = 1
};
int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t target);
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, void* function);
int substanceLinkerContextRelease(SubstanceLinkerContext* context);
int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
int substanceLinkerHandleCreateOutputCopy(SubstanceLinkerHandle* handle, uint32_t* identifier, uint32_t pixelFormat,
                                          uint32_t mipmapCount, uint32_t flags, const SubstanceOutputShuffle* shuffle);
int substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier, const int32_t value[4]);
// A selected output brings the copies made from it into the link.
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int kind, uint32_t identifier);
// The data belong to the linker handle.
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);
// How many assemblies were pushed (tests and diagnostics).
uint32_t substanceLinkerHandleGetPushCount(const SubstanceLinkerHandle* handle);

// Bytes per pixel of a kit image format (0 for block formats and unknown ones); the byte size of an
// output chain.
uint32_t substanceGetPixelBytes(uint32_t pixelFormat);
size_t substanceGetChainSize(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t mipmapCount);
