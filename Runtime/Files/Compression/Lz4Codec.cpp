/*
 * Compresses and decompresses whole LZ4 blocks in memory. On entry *dstSize is the room in the
 * destination; once LZ4 has run it is the number of bytes written, or zero on failure.
 */
#include "Files/Compression/Lz4Codec.h"
#include <lz4.h>

namespace
{
const size_t kLz4MaxInputSize = 0x7E000000;     // LZ4_MAX_INPUT_SIZE
const size_t kInt32Limit = 0x7FFFFFFF;          // sizes go to LZ4 as int
}

size_t Lz4Compressor::GetMaxCompressedSize(size_t srcSize) const
{
    if (srcSize > kLz4MaxInputSize)
        return 0;
    // LZ4's worst case, for data that does not compress: 1000 bytes give 1000 + 3 + 16 = 1019.
    return srcSize + srcSize / 255 + 16;
}

bool Lz4Compressor::Compress(const void* src, size_t srcSize, void* dst, size_t* dstSize, int) const
{
    if (srcSize >= kInt32Limit || *dstSize >= kInt32Limit)
        return false;
    // LZ4_compress_default keeps its hash table on the stack and switches to 16-bit positions
    // for small inputs by itself.
    int written = LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst),
                                       static_cast<int>(srcSize), static_cast<int>(*dstSize));
    *dstSize = written > 0 ? static_cast<size_t>(written) : 0;
    return written > 0;
}

bool Lz4Decompressor::Decompress(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const
{
    if (*srcSize >= kInt32Limit || *dstSize >= kInt32Limit)
        return false;
    // Takes the whole block at once, so *srcSize is only read, and a block that decodes to nothing
    // returns false.
    int decoded = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst),
                                      static_cast<int>(*srcSize), static_cast<int>(*dstSize));
    *dstSize = decoded > 0 ? static_cast<size_t>(decoded) : 0;
    return decoded > 0;
}
