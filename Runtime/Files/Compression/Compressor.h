#pragma once
// Compression types shared by archives, their block tables and the other users of the codecs,
// and the two codec interfaces created from a type number.

#include "Foundation/Memory/MemoryManager.h"
#include <cstddef>
#include <cstdint>

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionCount = 5 // decompressor slots kept by an archive reader
};

class Compressor
{
public:
    virtual ~Compressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    virtual size_t GetMaxCompressedSize(size_t srcSize) const = 0;
    virtual bool Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize, int level) const = 0;
    virtual bool BeginCompressStream(void** state, int level) const = 0;
    virtual void EndCompressStream(void* state) const = 0;
    virtual bool CompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, bool final) const = 0;
};

class Decompressor
{
public:
    virtual ~Decompressor() {}
    virtual CompressionType GetCompressionType() const = 0;
    virtual bool Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const = 0;
    virtual bool BeginStream(void** state) const = 0;
    virtual void EndStream(void* state) const = 0;
    virtual bool DecompressStream(void* state, const void* src, size_t* srcSize, void* dst, size_t* dstSize, bool finish) const = 0;
};

// Null for a type without an adapter: compressors exist for LZ4 only, decompressors for LZMA,
// LZ4 and LZ4HC (the same block format).
Compressor* CreateCompressor(int type, MemLabelIdentifier label);
Decompressor* CreateDecompressor(int type, MemLabelIdentifier label);
void DestroyCompressor(Compressor* compressor, MemLabelIdentifier label);
void DestroyDecompressor(Decompressor* decompressor, MemLabelIdentifier label);
