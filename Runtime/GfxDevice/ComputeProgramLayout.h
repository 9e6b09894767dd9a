#pragma once

// The layout of a compute kernel as the device resolves it: its named resource slots (constant
// buffers, textures, samplers, buffers), the constant buffers of its variant with their members,
// and the parameters that some back ends keep outside constant buffers. The compute shader asset
// stores these records; the device's program resolution fills and rebuilds them.

#include "GfxDevice/StoredPropertyName.h"

#include <cstdint>
#include <vector>

// Where the device binds the hidden counter of an append or counter buffer put in a slot.
struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

// A named slot of a kernel. In a "textures" entry the low 16 bits of the bind point are the texture
// slot and the high 16 bits the slot of its sampler (0xFFFF for none).
struct ComputeShaderResource
{
    Tinctor::FastPropertyName name;
    Tinctor::FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct ComputeShaderKernel
{
    Tinctor::FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;
    uint32_t threadGroupSize[3] = {0, 0, 0};
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    Tinctor::FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
    // Bytes the value takes in its constant buffer: a matrix 16 per column (times the array
    // size), an array 16 per element, a scalar or vector 4 per component.
    int32_t ByteSize() const;
};

struct ComputeShaderCB
{
    Tinctor::FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

// The constant buffers of a variant, as the device's program resolution sees them (the GL back
// ends rebuild them from the program).
struct ComputeShaderConstantBuffers
{
    std::vector<ComputeShaderCB> buffers;
};

// A parameter that lives outside constant buffers on some back ends: the name, then what the back
// end keeps for it.
struct ComputeShaderParameter
{
    Tinctor::FastPropertyName name;
    int32_t location = -1;
    int32_t type = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
};
struct ComputeShaderParameters
{
    std::vector<ComputeShaderParameter> entries;
};

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code");  // the alignment below marks it
    transfer.Align();
    // Always three values when written; a reader keeps at most the first three it finds.
    std::vector<uint32_t> sizes(threadGroupSize, threadGroupSize + 3);
    transfer.TransferWithTypeString(sizes, "threadGroupSize", "staticvector");
    if (transfer.IsReading())
        for (size_t i = 0; i < sizes.size() && i < 3; ++i)
            threadGroupSize[i] = sizes[i];
}
