#include "Files/Compression/LzmaDecompressor.h"
#include <lzma/LzmaDec.h>
#include <new>

namespace
{
void* LzmaAlloc(void*, size_t size)
{
    return QORVA_MALLOC_ALIGNED(kMemFile, size, 16);
}

void LzmaFree(void*, void* address)
{
    if (address)
        QORVA_FREE(kMemFile, address);
}

ISzAlloc gLzmaAllocator = { LzmaAlloc, LzmaFree };

const unsigned kPropertySize = LZMA_PROPS_SIZE;

// The decoder's buffers (probability tables and dictionary) outlive each stream: the next stream of
// the same state reuses them when its properties ask for the same sizes, so reading the blocks of one
// archive allocates the dictionary once rather than once per block.
struct LzmaStreamState
{
    CLzmaDec decoder;
    bool initialised; // this stream's properties are read and the decoder is set up for them
};

bool PropertiesAcceptable(const uint8_t* props)
{
    CLzmaProps decoded;
    if (LzmaProps_Decode(&decoded, props, kPropertySize) != SZ_OK)
        return false;
    return decoded.dicSize <= LzmaDecompressor::kMaxDictionarySize;
}
}

bool LzmaDecompressor::Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const
{
    if (*srcSize < kPropertySize)
        return false;
    const Byte* bytes = static_cast<const Byte*>(src);
    SizeT inLen = *srcSize - kPropertySize;
    SizeT outLen = *dstSize;
    ELzmaStatus status;
    SRes result = LzmaDecode(static_cast<Byte*>(dst), &outLen, bytes + kPropertySize, &inLen,
                             bytes, kPropertySize, LZMA_FINISH_ANY, &status, &gLzmaAllocator);
    if (result != SZ_OK)
        return false;
    *srcSize = inLen + kPropertySize;
    *dstSize = outLen;
    return true;
}

bool LzmaDecompressor::BeginStream(void** statePtr) const
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(*statePtr);
    if (state == NULL)
    {
        void* memory = QORVA_MALLOC_ALIGNED(kMemFile, sizeof(LzmaStreamState), 16);
        state = new (memory) LzmaStreamState();
        LzmaDec_Construct(&state->decoder);
        *statePtr = state;
    }
    state->initialised = false;
    return true;
}

void LzmaDecompressor::EndStream(void* statePtr) const
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(statePtr);
    if (state == NULL)
        return;
    LzmaDec_Free(&state->decoder, &gLzmaAllocator);
    state->~LzmaStreamState();
    QORVA_FREE(kMemFile, state);
}

bool LzmaDecompressor::DecompressStream(void* statePtr, const void* src, size_t* srcSize, void* dst, size_t* dstSize, bool finish) const
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(statePtr);
    if (state == NULL)
        return false;

    const Byte* input = static_cast<const Byte*>(src);
    size_t consumed = 0;
    if (!state->initialised)
    {
        if (*srcSize < kPropertySize || !PropertiesAcceptable(input))
            return false;
        if (LzmaDec_Allocate(&state->decoder, input, kPropertySize, &gLzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&state->decoder);
        state->initialised = true;
        consumed = kPropertySize;
    }

    Byte* output = static_cast<Byte*>(dst);
    size_t produced = 0;
    // The decoder advances its input pointer even by zero bytes, which C does not allow on null.
    static const Byte kNoInput = 0;
    while (produced < *dstSize && output != NULL)
    {
        SizeT outLen = *dstSize - produced;
        SizeT inLen = input ? *srcSize - consumed : 0;
        ELzmaStatus status;
        SRes result = LzmaDec_DecodeToBuf(&state->decoder, output + produced, &outLen,
                                          input ? input + consumed : &kNoInput, &inLen,
                                          finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        consumed += inLen;
        produced += outLen;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        if (inLen == 0 && outLen == 0) // no progress possible with what was given
            break;
    }
    *srcSize = consumed;
    *dstSize = produced;
    return true;
}
