#pragma once
#include "Files/Compression/Compressor.h"

// LZ4 block compression with limited output; the level is not used.
class Lz4Compressor : public Compressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    size_t GetMaxCompressedSize(size_t srcSize) const override;
    bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize, int level) const override;
    bool BeginCompressStream(void**, int) const override { return false; }
    void EndCompressStream(void*) const override {}
    bool CompressStream(void*, const void*, size_t*, void*, size_t*, bool) const override { return false; }
};

// LZ4 safe block decoding; serves LZ4 and LZ4HC blocks alike.
class Lz4Decompressor : public Decompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const override;
    bool BeginStream(void**) const override { return false; }
    void EndStream(void*) const override {}
    bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) const override { return false; }
};
