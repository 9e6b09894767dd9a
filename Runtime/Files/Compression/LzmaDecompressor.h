#pragma once
#include "Files/Compression/Compressor.h"

// LZMA decoding through the LZMA SDK's one-call decoder and its incremental buffer decoder.
// Input starts with the 5 property bytes, followed directly by the coded data (no stored size).
class LzmaDecompressor : public Decompressor
{
public:
    // Dictionaries above this size are refused: the incremental decoder allocates the whole
    // dictionary that the property bytes ask for, and those bytes come from files.
    static constexpr uint32_t kMaxDictionarySize = 256u * 1024u * 1024u;

    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const override;
    bool BeginStream(void** state) const override;
    void EndStream(void* state) const override;
    bool DecompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, bool finish) const override;
};
