// The package reader and the linker over any bytes: a package that reads is pushed twice (its
// identifiers renumbered), every output is copied with its channels reversed, all are selected,
// linked, and a small computation of every output runs on the linked data.
#include "Platform/ProceduralTextureKit/ProceduralPackageFormat.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

#include <cstdlib>
#include <vector>

namespace
{
void Collision(void*, uint32_t, uint32_t, uint32_t) {}
// Runs inside substanceHandleCompute as each output finishes. The output index is turned into an
// identifier, the result is taken from the handle, and its buffer then belongs to this function.
// std::free matches because the context sets no malloc callback, so the engine allocated with
// std::malloc.
void Computed(SubstanceHandle* handle, uint32_t index)
{
    SubstanceOutputDesc desc;
    SubstanceOutputData data;
    if (substanceHandleGetOutputDesc(handle, index, &desc) == 0 && substanceHandleGetOutputs(handle, 2, desc.identifier, 1, &data) == 0)
        std::free(data.buffer);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    proceduralkit::Package package;
    // Only bytes that read as a package go further, since the loops below walk its graphs and
    // outputs.
    if (!proceduralkit::ReadPackage(data, size, package))
        return 0;
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, 0x10001, 19);
    substanceLinkerContextSetCallback(context, 4, reinterpret_cast<void*>(Collision));
    substanceLinkerHandleInit(&linker, context);
    substanceLinkerHandlePushAssemblyMemory(linker, data, size);
    substanceLinkerHandlePushAssemblyMemory(linker, data, size);
    std::vector<uint32_t> outputs;
    for (const proceduralkit::Graph& graph : package.graphs)
        for (const proceduralkit::Output& output : graph.outputs)
        {
            SubstanceOutputShuffle shuffle{};
            // Channel c takes channel 3 - c of the same output, so 0, 1, 2, 3 become 3, 2, 1, 0.
            for (uint32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = {output.identifier, 3 - c, 1.0f, 0.0f};
            shuffle.useLevels = 1;
            uint32_t copy = 0;
            // A copy that can't be made is left out, because its identifier would not be set.
            if (substanceLinkerHandleCreateOutputCopy(linker, &copy, kSubstancePixelDXT5, 0, 2, &shuffle) == 0)
                outputs.push_back(copy);
            outputs.push_back(output.identifier);
        }
    for (uint32_t id : outputs)
        substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectSelect, id);
    const void* linked = nullptr;
    size_t linkedSize = 0;
    SubstanceContext* kit = nullptr;
    substanceContextInit(&kit, nullptr, 0x10004, 0);
    substanceContextSetCallback(kit, kSubstanceCallbackOutputComputed, reinterpret_cast<void*>(Computed));
    SubstanceHandle* handle = nullptr;
    if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0 && substanceHandleInit(&handle, kit, linked, linkedSize, 0) == 0)
    {
        // Small sizes only: the sizes are inputs, pushed here as 2 × 2.
        SubstanceInputDesc desc;
        // The loop has no count to go by: the description call returns a nonzero code past the
        // last input, which ends it.
        for (uint32_t i = 0; substanceHandleGetInputDesc(handle, i, &desc) == 0; ++i)
            if (desc.type == kSubstanceInputInteger2)
            {
                // The values are log2 sizes, so 1 and 1 give 2 × 2. Four integers are given
                // although the type has two, because the engine copies four components for any
                // numeric input.
                const int32_t small[4] = {1, 1, 0, 0};
                substanceHandlePushSetInput(handle, 0, i, desc.type, small, nullptr);
            }
        substanceHandlePushOutputs(handle, 2, outputs.data(), uint32_t(outputs.size()), nullptr);
        substanceHandleCompute(handle, 0);
        // The handle goes before its context, which it still uses to find the free callback for
        // leftover results.
        substanceHandleRelease(handle);
    }
    substanceContextRelease(kit);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return 0;
}
