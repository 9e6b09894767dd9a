// The kit's engine: a handle on linked data keeps the input values, computes the pushed outputs
// synchronously (nodes evaluated in floating point at the graph's output size, then packed into
// bytes, mip levels and blocks) and hands the pixels out by identifier.
#include "ProceduralPackageFormat.h"
#include "ProceduralTextureKit.h"

#include <cstring>
#include <string.h>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

using namespace proceduralkit;

// Handles keep a plain pointer to their context and look callbacks up in it on every use, so a
// context must outlive its handles. A null slot means that the callback is not set.
struct SubstanceContext
{
    void* userData = nullptr;
    void* callbacks[kSubstanceCallbackSlotCount] = {};
};

namespace
{
// One input's current state. The value starts as the default and stays as last pushed, across
// computations. The image is a borrowed pointer to the caller's record, null until one is pushed.
struct InputState
{
    Input description;
    float value[4] = {0, 0, 0, 0};
    const SubstanceTextureInput* image = nullptr;
};

// The context stores callbacks as void*, so nothing checks their types. A function put in a slot
// must have exactly the signature that its slot is cast to here.
typedef void* (*MallocCallback)(size_t size, size_t alignment);
typedef void (*FreeCallback)(void* pointer);
typedef void (*OutputCallback)(SubstanceHandle* handle, uint32_t outputIndex);
typedef void (*MemoryCallback)(SubstanceHandle* handle, uint64_t bytes);
typedef void (*ImageCallback)(SubstanceHandle* handle, uint32_t inputIndex, SubstanceImageRequest* request);

struct Pixel
{
    float v[4];
};
}  // namespace

struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    LinkedData linked;
    std::vector<InputState> inputs;
    std::vector<uint32_t> pushedOutputs;
    // Finished outputs by identifier. The map owns the buffers until substanceHandleGetOutputs
    // hands one over or FreeResults releases them.
    std::map<uint32_t, SubstanceOutputData> results;
    // True while substanceHandleCompute runs. It turns away a second computation and a release of
    // the handle, including those tried from a callback.
    std::atomic<bool> computing{false};
    uint64_t memoryBudget = 0;
    uint8_t processorUsage[32] = {};

    // Buffers come from the malloc callback, asked for 16-byte alignment, or from std::malloc.
    // Free looks up its own slot separately, so the two callbacks must be set as a pair, and not
    // changed while buffers are alive.
    void* Allocate(size_t size) const
    {
        if (auto allocate = reinterpret_cast<MallocCallback>(context->callbacks[kSubstanceCallbackMalloc]))
            return allocate(size, 16);
        return std::malloc(size);
    }
    void Free(void* pointer) const
    {
        if (pointer == nullptr)
            return;
        if (auto release = reinterpret_cast<FreeCallback>(context->callbacks[kSubstanceCallbackFree]))
            release(pointer);
        else
            std::free(pointer);
    }
    void FreeResults()
    {
        for (auto& result : results)
            Free(result.second.buffer);
        results.clear();
    }
    int FindInput(uint32_t identifier) const
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            if (inputs[i].description.identifier == identifier)
                return int(i);
        return -1;
    }
    // An input's value by identifier: a constant of the link, the pushed value or the default.
    void InputValue(uint32_t identifier, float out[4]) const
    {
        // Link constants are searched first, so they win over an input with the same identifier.
        // An identifier found in neither place gives four zeros.
        for (const Constant& constant : linked.constants)
            if (constant.identifier == identifier)
            {
                for (int c = 0; c < 4; ++c)
                    out[c] = float(constant.value[c]);
                return;
            }
        const int index = FindInput(identifier);
        for (int c = 0; c < 4; ++c)
            out[c] = index >= 0 ? inputs[size_t(index)].value[c] : 0.0f;
    }
};

namespace
{
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Adding a half rounds to the nearest byte instead of down: 0.5 becomes 127.5, then 128.
uint8_t ToByte(float v) { return uint8_t(int(Clamp01(v) * 255.0f + 0.5f)); }

// Inputs carry sizes as log2 values: 10 gives 1024, a negative value gives 1, and large ones stop
// at kMaxSizeLog2. A value that is not finite counts as 8, which is 256.
int SizeFromLog2(float value)
{
    int log2 = std::isfinite(value) ? int(value) : 8;
    log2 = std::clamp(log2, 0, int(kMaxSizeLog2));
    return 1 << log2;
}

// Evaluates the nodes of one graph at one size.
class GraphEvaluator
{
public:
    // The image list gets its full length here, one empty entry per node, and is not resized
    // later. References to entries therefore stay valid while Evaluate recurses.
    GraphEvaluator(SubstanceHandle& handle, const LinkedGraph& graph, int width, int height, int seed)
        : m_Handle(handle), m_Graph(graph), m_Width(width), m_Height(height), m_Seed(seed), m_Images(graph.nodes.size())
    {
    }

    const std::vector<Pixel>& Evaluate(uint32_t index)
    {
        // An empty image means not evaluated yet, so a node shared by several operands or outputs
        // runs once per evaluator.
        std::vector<Pixel>& image = m_Images[index];
        if (!image.empty())
            return image;
        // Operands name earlier nodes only (checked when the data were read).
        const Node& node = m_Graph.nodes[index];
        // Operand images must be complete before Run, because Read and the normal node index them
        // directly. The recursion ends because each step goes to an earlier node.
        for (uint32_t i = 0; i < node.operandCount; ++i)
            if (node.operands[i].kind == kSubstanceOperandNode)
                Evaluate(node.operands[i].reference);
        // New pixels start at zero, so an operation that Run does not know leaves a black, fully
        // transparent image.
        image.resize(size_t(m_Width) * size_t(m_Height));
        Run(node, image);
        return image;
    }

private:
    // An operand at one pixel.
    void Read(const Node& node, uint32_t i, size_t pixel, float out[4]) const
    {
        // A missing operand reads as zeros, which lets nodes with fewer operands than their
        // operation uses go through the same code.
        if (i >= node.operandCount)
        {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            return;
        }
        const Operand& operand = node.operands[i];
        if (operand.kind == kSubstanceOperandConstant)
            std::copy(operand.value, operand.value + 4, out);
        else if (operand.kind == kSubstanceOperandInput)
            m_Handle.InputValue(operand.reference, out);
        else
            std::copy(m_Images[operand.reference][pixel].v, m_Images[operand.reference][pixel].v + 4, out);
    }

    void Run(const Node& node, std::vector<Pixel>& image)
    {
        const int w = m_Width;
        const int h = m_Height;
        switch (node.operation)
        {
            case kSubstanceNodeColor:
            case kSubstanceNodeGradient:
            case kSubstanceNodeBlend:
            case kSubstanceNodeLevels:
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        Pointwise(node, x, y, image[size_t(y) * size_t(w) + size_t(x)].v);
                break;
            case kSubstanceNodeNoise:
            {
                float scale[4];
                // The scale is read once, at pixel 0. If the operand is a node, only its first
                // pixel counts.
                Read(node, 0, 0, scale);
                // The scale is held between 1 and 256 whole cells: 0.4 truncates to 0 and is
                // raised to 1, and a value that is not finite also gives 1.
                const int s = std::max(1, std::isfinite(scale[0]) ? int(std::min(scale[0], 256.0f)) : 1);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        // Pixel centres are mapped to s noise cells across the image. With s = 4
                        // and w = 256, x = 0 samples at 0.5 × 4 / 256, about 0.008. The third
                        // coordinate stays 0, so this is one slice of 3D noise.
                        const float n = stb_perlin_noise3_seed((float(x) + 0.5f) * float(s) / float(w),
                                                               (float(y) + 0.5f) * float(s) / float(h), 0.0f, s, s, 0, m_Seed);
                        // The noise is signed around 0, so it is halved and shifted to centre on
                        // 0.5. The clamp catches values beyond the range.
                        const float g = Clamp01(0.5f + 0.5f * n);
                        Pixel& p = image[size_t(y) * size_t(w) + size_t(x)];
                        p.v[0] = p.v[1] = p.v[2] = g;
                        p.v[3] = 1.0f;
                    }
                break;
            }
            case kSubstanceNodeNormal:
            {
                float k[4];
                Read(node, 1, 0, k);
                // Heights come only from a node operand. With a constant, an input or no operand
                // the pointer stays null, each height reads as 0 and the result is the flat normal
                // (0.5, 0.5, 1).
                const std::vector<Pixel>* height = nullptr;
                if (node.operandCount > 0 && node.operands[0].kind == kSubstanceOperandNode)
                    height = &m_Images[node.operands[0].reference];
                auto at = [&](int x, int y) {
                    if (height == nullptr)
                        return 0.0f;
                    // Neighbours wrap around the edges, so the slopes match when the image is
                    // tiled. Adding w first keeps the remainder from going negative: x = -1 with w
                    // = 256 gives 255.
                    x = (x + w) % w;
                    y = (y + h) % h;
                    return (*height)[size_t(y) * size_t(w) + size_t(x)].v[0];
                };
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        // The slope is half the difference of the two neighbours times the
                        // strength, negated so that the normal leans away from rising height. With
                        // 0 on the left, 1 on the right and strength 1, nx is -0.5. The length is
                        // then about 1.118, and the stored red is about 0.276.
                        float nx = -(at(x + 1, y) - at(x - 1, y)) * k[0] * 0.5f;
                        float ny = -(at(x, y + 1) - at(x, y - 1)) * k[0] * 0.5f;
                        float nz = 1.0f;
                        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
                        Pixel& p = image[size_t(y) * size_t(w) + size_t(x)];
                        p.v[0] = (nx / length + 1.0f) * 0.5f;
                        p.v[1] = (ny / length + 1.0f) * 0.5f;
                        p.v[2] = (nz / length + 1.0f) * 0.5f;
                        p.v[3] = 1.0f;
                    }
                break;
            }
            case kSubstanceNodeImage: ReadImage(node, image); break;
            default: break;
        }
    }

    void Pointwise(const Node& node, int x, int y, float out[4]) const
    {
        const size_t pixel = size_t(y) * size_t(m_Width) + size_t(x);
        float a[4], b[4], c[4];
        switch (node.operation)
        {
            case kSubstanceNodeColor: Read(node, 0, pixel, out); break;
            case kSubstanceNodeGradient:
            {
                Read(node, 0, pixel, a);
                Read(node, 1, pixel, b);
                Read(node, 2, pixel, c);
                // The third operand picks the direction: below 0.5 runs along x, otherwise along
                // y. Pixel centres are used, so a width of 4 gives 0.125, 0.375, 0.625 and 0.875
                // and the pure end colours are not reached.
                const float t = c[0] < 0.5f ? (float(x) + 0.5f) / float(m_Width) : (float(y) + 0.5f) / float(m_Height);
                for (int i = 0; i < 4; ++i)
                    out[i] = a[i] + (b[i] - a[i]) * t;
                break;
            }
            case kSubstanceNodeBlend:
                Read(node, 0, pixel, a);
                Read(node, 1, pixel, b);
                Read(node, 2, pixel, c);
                // One weight, the first component of the third operand, drives all four channels,
                // alpha included. It is not clamped, so a weight outside 0 to 1 extrapolates until
                // ToByte clamps the final value.
                for (int i = 0; i < 4; ++i)
                    out[i] = a[i] + (b[i] - a[i]) * c[0];
                break;
            case kSubstanceNodeLevels:
            {
                Read(node, 0, pixel, a);
                Read(node, 1, pixel, b);
                Read(node, 2, pixel, c);
                // The second operand is the low point and the third the high point, both taken
                // from their first component. Low 0.2 and high 0.6 turn 0.4 into 0.5. A high point
                // below the low one inverts the image.
                const float range = c[0] - b[0];
                // Equal points would divide by zero, so they act as a threshold: values at or
                // above the point become 1, the others 0.
                for (int i = 0; i < 3; ++i)
                    out[i] = range != 0.0f ? Clamp01((a[i] - b[0]) / range) : (a[i] >= b[0] ? 1.0f : 0.0f);
                out[3] = a[3];
                break;
            }
            default: out[0] = out[1] = out[2] = out[3] = 0.0f;
        }
    }

    // The image of an image input: asked of the engine through the image callback, then sampled.
    void ReadImage(const Node& node, std::vector<Pixel>& image)
    {
        // Transparent black is the result for each early return below: a wrong operand, an unknown
        // input, no image or a format without a pixel size.
        std::fill(image.begin(), image.end(), Pixel{{0, 0, 0, 0}});
        if (node.operandCount == 0 || node.operands[0].kind != kSubstanceOperandInput)
            return;
        const int index = m_Handle.FindInput(node.operands[0].reference);
        if (index < 0 || m_Handle.inputs[size_t(index)].description.type != kSubstanceInputImage)
            return;
        InputState& input = m_Handle.inputs[size_t(index)];
        SubstanceImageRequest request;
        std::memset(&request, 0, sizeof(request));
        // The request shows the callback the image that is set now, or zeros when there is none.
        if (input.image != nullptr)
            request.current = *input.image;
        request.width = uint32_t(m_Width);
        request.height = uint32_t(m_Height);
        request.pixelFormat = uint8_t(input.description.imageFormat);
        request.mipmapCount = 1;
        if (auto callback = reinterpret_cast<ImageCallback>(m_Handle.context->callbacks[kSubstanceCallbackInputImage]))
            callback(&m_Handle, uint32_t(index), &request);
        // The pointer is read after the callback on purpose. The callback may push an image with
        // substanceHandlePushSetInput, which changes this same input state, and that image is then
        // the one sampled.
        const SubstanceTextureInput* record = input.image;
        if (record == nullptr || record->buffer == nullptr || record->width == 0 || record->height == 0)
            return;
        const uint32_t bytes = substanceGetPixelBytes(record->pixelFormat);
        if (bytes == 0)
            return;
        const bool wide = (record->pixelFormat & 0x10) != 0;
        // A set 0x10 bit means two bytes per channel, so an 8-byte wide pixel has four channels
        // and a 3-byte narrow one has three.
        const uint32_t channels = bytes / (wide ? 2 : 1);
        const uint8_t* pixels = static_cast<const uint8_t*>(record->buffer);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                // Nearest sampling by integer scaling: a 512-wide record on a 256-wide image reads
                // column 6 for x = 3. Rows are taken as tightly packed, with no padding.
                const size_t sx = size_t(x) * record->width / size_t(m_Width);
                const size_t sy = size_t(y) * record->height / size_t(m_Height);
                const uint8_t* p = pixels + (sy * record->width + sx) * bytes;
                // Alpha starts at 1, so records without an alpha channel come out opaque.
                float v[4] = {0, 0, 0, 1};
                for (uint32_t c = 0; c < channels; ++c)
                {
                    if (wide)
                    {
                        uint16_t value;
                        std::memcpy(&value, p + 2 * c, 2);
                        v[c] = float(value) / 65535.0f;
                    }
                    else
                        v[c] = float(p[c]) / 255.0f;
                }
                // A single-channel image is spread to red, green and blue, which makes it grey.
                if (channels == 1)
                    v[1] = v[2] = v[0];
                std::copy(v, v + 4, image[size_t(y) * size_t(m_Width) + size_t(x)].v);
            }
    }

    SubstanceHandle& m_Handle;
    const LinkedGraph& m_Graph;
    int m_Width;
    int m_Height;
    int m_Seed;
    std::vector<std::vector<Pixel>> m_Images;
};

// A full chain halves the longer side down to 1: 256 × 64 has 9 levels. A request of 0 means the
// full chain, and a larger request is cut to it.
uint32_t MipCountFor(uint32_t width, uint32_t height, uint32_t requested)
{
    uint32_t full = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++full;
    return requested == 0 ? full : std::min(requested, full);
}

// The next mip level of RGBA bytes: 2 × 2 averages, a side of 1 repeating its texel.
void Downsample(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination)
{
    const uint32_t w = std::max(width / 2, 1u);
    const uint32_t h = std::max(height / 2, 1u);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // The clamps repeat the last texel when a side is already 1. For a 2 × 1 source both
            // rows are row 0, so the two texels are each counted twice.
            const uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
            for (int c = 0; c < 4; ++c)
            {
                const uint32_t sum = source[(y0 * width + x0) * 4 + c] + source[(y0 * width + x1) * 4 + c] +
                                     source[(y1 * width + x0) * 4 + c] + source[(y1 * width + x1) * 4 + c];
                // Adding 2 before dividing by 4 rounds to nearest: texels 0, 0, 1 and 1 sum to 2
                // and give 1.
                destination[(y * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
}

// Writes blocks row by row, 16 bytes each with alpha and 8 without. The destination must hold one
// level as substanceGetChainSize counts it.
void CompressBlocks(const uint8_t* rgba, uint32_t width, uint32_t height, bool alpha, uint8_t* destination)
{
    const uint32_t blockBytes = alpha ? 16 : 8;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
        {
            uint8_t block[64];
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                {
                    // Texels past the edge repeat the last column or row, so a 2 × 2 or 1 × 1 mip
                    // level still fills a whole block.
                    const uint32_t sx = std::min(bx * 4 + x, width - 1);
                    const uint32_t sy = std::min(by * 4 + y, height - 1);
                    std::memcpy(block + (y * 4 + x) * 4, rgba + (sy * width + sx) * 4, 4);
                }
            stb_compress_dxt_block(destination, block, alpha ? 1 : 0, STB_DXT_NORMAL);
            destination += blockBytes;
        }
}
}  // namespace

// Gives 0 for formats that are not stored pixel by pixel, such as the DXT ones, and for unknown
// values. ReadImage relies on that to skip them.
uint32_t substanceGetPixelBytes(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case kSubstancePixelRGBA: return 4;
        case kSubstancePixelRGBA16: return 8;
        case kSubstancePixelRGB: return 3;
        case kSubstancePixelRGB16: return 6;
        case kSubstancePixelGrey: return 1;
        case kSubstancePixelGrey16: return 2;
        default: return 0;
    }
}

// Block formats round each side up to whole blocks, so small levels still cost a full one: a full
// 4 × 4 DXT5 chain has three levels of 16 bytes, 48 in all. The same chain as RGBA takes 64 + 16 +
// 4 = 84.
size_t substanceGetChainSize(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t mipmapCount)
{
    size_t total = 0;
    const uint32_t levels = MipCountFor(width, height, mipmapCount);
    for (uint32_t level = 0; level < levels; ++level)
    {
        const size_t w = std::max(width >> level, 1u);
        const size_t h = std::max(height >> level, 1u);
        if (pixelFormat == kSubstancePixelDXT1 || pixelFormat == kSubstancePixelDXT5)
            total += ((w + 3) / 4) * ((h + 3) / 4) * (pixelFormat == kSubstancePixelDXT1 ? 8 : 16);
        else
            total += w * h * substanceGetPixelBytes(pixelFormat);
    }
    return total;
}

int substanceContextInit(SubstanceContext** context, void* userData, uint32_t, int)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    *context = new SubstanceContext();
    (*context)->userData = userData;
    return kSubstanceOk;
}

int substanceContextSetCallback(SubstanceContext* context, int slot, void* function)
{
    if (context == nullptr || slot < 0 || slot >= kSubstanceCallbackSlotCount)
        return kSubstanceInvalidArgument;
    // A null function clears the slot, which brings back the default behaviour, such as
    // std::malloc for the malloc slot.
    context->callbacks[slot] = function;
    return kSubstanceOk;
}

int substanceContextRelease(SubstanceContext* context)
{
    delete context;
    return kSubstanceOk;
}

void* substanceContextGetUserData(const SubstanceContext* context) { return context ? context->userData : nullptr; }

int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size, int)
{
    if (handle == nullptr || context == nullptr || linkedData == nullptr)
        return kSubstanceInvalidArgument;
    // A size of 0 means that the caller doesn't know it, and it is then read from the data itself.
    if (size == 0)
        size = ReadLinkedDataSize(linkedData);
    SubstanceHandle* made = new SubstanceHandle();
    made->context = context;
    // On failure the caller's handle pointer is left untouched, as it is written only once the
    // handle is complete.
    if (!ReadLinkedData(linkedData, size, made->linked))
    {
        delete made;
        return kSubstanceInvalidData;
    }
    // Inputs start at their defaults. The list does not change length after this, so references to
    // its entries hold across callbacks.
    for (const Input& input : made->linked.inputs)
    {
        InputState state;
        state.description = input;
        std::copy(input.defaultValue, input.defaultValue + 4, state.value);
        made->inputs.push_back(state);
    }
    std::memset(made->processorUsage, 9, sizeof(made->processorUsage));
    *handle = made;
    return kSubstanceOk;
}

int substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // A release from inside a callback is refused, because the running computation still uses the
    // handle.
    if (handle->computing.load())
        return kSubstanceBusy;
    handle->FreeResults();
    delete handle;
    return kSubstanceOk;
}

int substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc)
{
    // An index past the end gives not found, so a caller can walk the inputs without knowing their
    // count.
    if (handle == nullptr || desc == nullptr || index >= handle->inputs.size())
        return kSubstanceNotFound;
    const Input& input = handle->inputs[index].description;
    desc->identifier = input.identifier;
    desc->type = input.type;
    desc->imageFormat = input.imageFormat;
    // The name points into the handle's own string and is valid only while the handle lives.
    desc->name = input.name.c_str();
    std::copy(input.defaultValue, input.defaultValue + 4, desc->defaultValue);
    return kSubstanceOk;
}

int substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t index, SubstanceOutputDesc* desc)
{
    if (handle == nullptr || desc == nullptr || index >= handle->linked.outputs.size())
        return kSubstanceNotFound;
    const LinkedOutput& output = handle->linked.outputs[index];
    desc->identifier = output.identifier;
    desc->pixelFormat = output.pixelFormat;
    desc->mipmapCount = output.mipmapCount;
    return kSubstanceOk;
}

uint32_t substanceHandleGetOutputCount(const SubstanceHandle* handle)
{
    return handle ? uint32_t(handle->linked.outputs.size()) : 0;
}

int substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value, void*)
{
    if (handle == nullptr || index >= handle->inputs.size())
        return kSubstanceInvalidArgument;
    // Hints are accepted and ignored, before the type and value are checked.
    if ((flags & kSubstancePushHint) != 0)
        return kSubstanceOk;
    InputState& input = handle->inputs[index];
    if (type != input.description.type || (value == nullptr && type != kSubstanceInputImage))
        return kSubstanceInvalidArgument;
    // Only the pointer to an image record is kept, so the record and its pixels must stay alive
    // until the image is replaced or no more computations use it. A null value removes the image.
    if (type == kSubstanceInputImage)
        input.image = static_cast<const SubstanceTextureInput*>(value);
    else if (type <= kSubstanceInputFloat4)
        std::memcpy(input.value, value, sizeof(input.value));
    else
    {
        int32_t integers[4];
        std::memcpy(integers, value, sizeof(integers));
        for (int c = 0; c < 4; ++c)
            input.value[c] = float(integers[c]);
    }
    return kSubstanceOk;
}

int substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count, void*)
{
    if (handle == nullptr || (count != 0 && identifiers == nullptr))
        return kSubstanceInvalidArgument;
    if ((flags & kSubstancePushHint) != 0)
        return kSubstanceOk;
    // Every identifier is checked before one is added, so a call with an unknown output leaves the
    // pushed list as it was. substanceHandleCompute relies on this when it looks outputs up.
    for (uint32_t i = 0; i < count; ++i)
    {
        bool known = false;
        for (const LinkedOutput& output : handle->linked.outputs)
            known = known || output.identifier == identifiers[i];
        if (!known)
            return kSubstanceNotFound;
    }
    // Repeats are dropped and the order is kept: pushing 5, 5, 7 computes 5 and then 7.
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), identifiers[i]) == handle->pushedOutputs.end())
            handle->pushedOutputs.push_back(identifiers[i]);
    return kSubstanceOk;
}

int substanceHandleCompute(SubstanceHandle* handle, int)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // The exchange tests and sets the flag in one step, so of two calls at once only one goes on.
    if (handle->computing.exchange(true))
        return kSubstanceBusy;
    std::vector<uint32_t> outputs;
    // Taking the list away first lets callbacks push outputs during the loop. They wait for the
    // next computation.
    outputs.swap(handle->pushedOutputs);

    // The working memory of the whole computation, told once when it exceeds the budget.
    uint64_t wanted = 0;
    for (uint32_t identifier : outputs)
        for (const LinkedOutput& output : handle->linked.outputs)
            if (output.identifier == identifier)
            {
                float size[4];
                handle->InputValue(handle->linked.graphs[output.graph].sizeInput, size);
                const LinkedGraph& graph = handle->linked.graphs[output.graph];
                const int w = graph.sizeInput ? SizeFromLog2(size[0]) : 256;
                const int h = graph.sizeInput ? SizeFromLog2(size[1]) : 256;
                // Adds one full image per node of the output's graph. At 256 × 256 with 16-byte
                // pixels and 10 nodes this is 10,485,760 bytes.
                wanted += uint64_t(w) * uint64_t(h) * sizeof(Pixel) * graph.nodes.size();
            }
    // A budget of 0 means no limit. The callback is only told of the amount, and the computation
    // goes on afterwards.
    if (handle->memoryBudget != 0 && wanted > handle->memoryBudget)
        if (auto budget = reinterpret_cast<MemoryCallback>(handle->context->callbacks[kSubstanceCallbackMemoryBudget]))
            budget(handle, wanted);

    int result = kSubstanceOk;
    // One evaluator per graph lets outputs of the same graph share node images. They last for this
    // call only, so the next computation sees newly pushed inputs.
    std::map<uint32_t, std::unique_ptr<GraphEvaluator>> evaluators;
    for (uint32_t identifier : outputs)
    {
        uint32_t outputIndex = 0;
        // The search needs no end test because substanceHandlePushOutputs accepts only identifiers
        // that are in this list.
        while (handle->linked.outputs[outputIndex].identifier != identifier)
            ++outputIndex;
        const LinkedOutput& output = handle->linked.outputs[outputIndex];
        const LinkedGraph& graph = handle->linked.graphs[output.graph];
        // Without a size input, log2 values of 8 give 256 × 256, the size the estimate above also
        // uses.
        float size[4] = {8, 8, 0, 0}, seed[4] = {0, 0, 0, 0};
        if (graph.sizeInput != 0)
            handle->InputValue(graph.sizeInput, size);
        if (graph.seedInput != 0)
            handle->InputValue(graph.seedInput, seed);
        const int width = SizeFromLog2(size[0]);
        const int height = SizeFromLog2(size[1]);
        std::unique_ptr<GraphEvaluator>& evaluator = evaluators[output.graph];
        if (evaluator == nullptr)
            evaluator = std::make_unique<GraphEvaluator>(*handle, graph, width, height, std::isfinite(seed[0]) ? int(seed[0]) : 0);

        // Level 0 as bytes, then the chain, then blocks when asked for.
        const uint32_t levels = MipCountFor(uint32_t(width), uint32_t(height), output.mipmapCount);
        std::vector<uint8_t> rgba(substanceGetChainSize(uint32_t(width), uint32_t(height), kSubstancePixelRGBA, levels));
        for (uint32_t c = 0; c < 4; ++c)
        {
            const LinkedChannel& channel = output.channels[c];
            const std::vector<Pixel>& image = evaluator->Evaluate(channel.node);
            // Each output byte has its own source node and channel, mapped linearly from low to
            // high. Low 1 and high 0 invert the channel.
            for (size_t p = 0; p < size_t(width) * size_t(height); ++p)
                rgba[p * 4 + c] = ToByte(channel.low + (channel.high - channel.low) * image[p].v[channel.channel]);
        }
        // Byte offsets of the levels within the RGBA chain. For 256 × 256 they begin 0, 262144,
        // 327680, and each level is made from the one before it.
        std::vector<size_t> offsets(levels, 0);
        for (uint32_t level = 1; level < levels; ++level)
        {
            const uint32_t w = std::max(uint32_t(width) >> (level - 1), 1u), h = std::max(uint32_t(height) >> (level - 1), 1u);
            offsets[level] = offsets[level - 1] + size_t(w) * h * 4;
            Downsample(rgba.data() + offsets[level - 1], w, h, rgba.data() + offsets[level]);
        }
        const size_t bytes = substanceGetChainSize(uint32_t(width), uint32_t(height), output.pixelFormat, levels);
        uint8_t* buffer = static_cast<uint8_t*>(handle->Allocate(bytes));
        if (buffer == nullptr)
        {
            // The other outputs are still computed. The failed one gets no callback, and an
            // earlier result for it stays in place.
            result = kSubstanceOutOfMemory;
            continue;
        }
        if (output.pixelFormat == kSubstancePixelRGBA)
            std::memcpy(buffer, rgba.data(), bytes);
        else
        {
            uint8_t* destination = buffer;
            for (uint32_t level = 0; level < levels; ++level)
            {
                const uint32_t w = std::max(uint32_t(width) >> level, 1u), h = std::max(uint32_t(height) >> level, 1u);
                CompressBlocks(rgba.data() + offsets[level], w, h, output.pixelFormat == kSubstancePixelDXT5, destination);
                // A level count of 1 gives the size of this level alone, which is how far the
                // blocks just written reach.
                destination += substanceGetChainSize(w, h, output.pixelFormat, 1);
            }
        }
        // A result that was not collected is freed before its entry is overwritten, as the entry
        // holds the only pointer to the buffer.
        auto previous = handle->results.find(identifier);
        if (previous != handle->results.end())
            handle->Free(previous->second.buffer);
        SubstanceOutputData& data = handle->results[identifier];
        data.buffer = buffer;
        data.width = uint16_t(width);
        data.height = uint16_t(height);
        data.pixelFormat = uint8_t(output.pixelFormat);
        data.reserved0 = 0;
        // The count asked for: 0 stays 0, meaning the full chain.
        data.mipmapCount = uint8_t(output.mipmapCount == 0 ? 0 : levels);
        data.reserved1 = 0;
        // The result is stored before the call, so the callback can collect it at once. That
        // erases the map entry, so the reference to it must not be used after this point.
        if (auto computed = reinterpret_cast<OutputCallback>(handle->context->callbacks[kSubstanceCallbackOutputComputed]))
            computed(handle, outputIndex);
    }
    handle->computing.store(false);
    return result;
}

int substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // Only the waiting outputs are dropped. Input values and finished results stay.
    handle->pushedOutputs.clear();
    return kSubstanceOk;
}

int substanceHandleSetResources(SubstanceHandle* handle, int, const SubstanceResources* resources, void*, int)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceInvalidArgument;
    std::memcpy(handle->processorUsage, resources->bytes + 4, 32);
    uint64_t budget;
    // The budget is copied out of the byte array because nothing guarantees the alignment a direct
    // 64-bit read would need.
    std::memcpy(&budget, resources->bytes + 72, 8);
    handle->memoryBudget = budget;
    return kSubstanceOk;
}

int substanceHandleGetOutputs(SubstanceHandle* handle, int mode, uint32_t identifier, uint32_t count, SubstanceOutputData* out)
{
    if (handle == nullptr || out == nullptr || mode != 2 || count != 1)
        return kSubstanceInvalidArgument;
    auto found = handle->results.find(identifier);
    if (found == handle->results.end())
        return kSubstanceNotFound;
    *out = found->second;
    // Erasing without freeing passes the buffer to the caller, who must release it with the
    // counterpart of the allocator in use. Asking again gives not found until the output is
    // computed again.
    handle->results.erase(found);
    return kSubstanceOk;
}

SubstanceContext* substanceHandleGetContext(const SubstanceHandle* handle) { return handle ? handle->context : nullptr; }

bool substanceHandleIsComputing(const SubstanceHandle* handle) { return handle && handle->computing.load(); }

uint64_t substanceHandleGetMemoryBudget(const SubstanceHandle* handle) { return handle ? handle->memoryBudget : 0; }
