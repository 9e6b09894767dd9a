/*
 * Builds, searches and validates DXBC containers held in memory. Building lays out the header, the
 * offset table and the padded chunks in one zeroed buffer, then stamps the checksum over the
 * finished bytes. Lookup and validation share one bounds-checked chunk reader, so a corrupt offset
 * or size ends in a failure result instead of a read past the end. Lookup skips the checksum;
 * validation recomputes it with the same routine the builder uses.
 */
#include "GfxDevice/d3d11/DXBCContainer.h"

#include <cstring>

#include "Foundation/Hashes/MD5.h"

namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    // Assembled byte by byte, so the value is little-endian at any alignment; the casts keep the
    // top byte from shifting into a sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The chunk at the offset-table entry, or false when it does not lie inside the container.
bool ReadChunkAt(const uint8_t* bytes, size_t size, uint32_t entry, DXBCChunk& chunk)
{
    const uint64_t tableEnd = uint64_t(kDXBCHeaderSize) + 4ull * (entry + 1);
    if (tableEnd > size)
        return false;
    const uint32_t offset = ReadU32(bytes + kDXBCHeaderSize + 4 * entry);
    // The sums are done in 64 bits: an offset near 4 GiB plus 8 would wrap in 32 bits and pass the
    // check.
    if (uint64_t(offset) + 8 > size)
        return false;
    const uint32_t dataSize = ReadU32(bytes + offset + 4);
    if (uint64_t(offset) + 8 + dataSize > size)
        return false;
    chunk.fourCC = ReadU32(bytes + offset);
    chunk.data = bytes + offset + 8;
    chunk.size = dataSize;
    return true;
}
}  // namespace

// The result points at the caller's chunk, which also receives the chunks passed over, so its
// contents mean nothing after a null return.
const DXBCChunk* DXBCFindChunk(const void* container, size_t size, uint32_t fourCC, DXBCChunk& chunk)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (bytes == nullptr || size < kDXBCHeaderSize || ReadU32(bytes) != kDXBCMagic)
        return nullptr;
    const uint32_t count = ReadU32(bytes + 28);
    if (uint64_t(kDXBCHeaderSize) + 4ull * count > size)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!ReadChunkAt(bytes, size, i, chunk))
            return nullptr;
        if (chunk.fourCC == fourCC)
            return &chunk;
    }
    return nullptr;
}

void DXBCComputeChecksum(const void* bytes, uint32_t length, uint8_t checksum[16])
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    MD5Hasher hasher;
    hasher.Begin();
    // MD5 with its own ending: for 100 bytes, 64 are hashed whole and 36 remain, with 800 as the
    // bit count and 201 as the tail word.
    const uint32_t whole = length & ~63u;
    // Whole blocks go through the transform as they are; the hasher's own padding is never used.
    for (uint32_t at = 0; at < whole; at += 64)
        hasher.Append(p + at, 64);

    const uint32_t rest = length - whole;
    const uint32_t bits = length * 8u;
    const uint32_t tail = (length * 2u) | 1u;
    uint8_t block[64];
    memset(block, 0, sizeof(block));
    // Up to 55 bytes fit between the leading bit count and the tail word: 4 + 55 puts the 0x80
    // marker at byte 59, just before the tail at 60.
    if (rest < 56)
    {
        WriteU32(block, bits);
        memcpy(block + 4, p + whole, rest);
        block[4 + rest] = 0x80;
        WriteU32(block + 60, tail);
        hasher.Append(block, 64);
    }
    else
    {
        memcpy(block, p + whole, rest);
        block[rest] = 0x80;
        hasher.Append(block, 64);
        memset(block, 0, sizeof(block));
        WriteU32(block, bits);
        WriteU32(block + 60, tail);
        hasher.Append(block, 64);
    }
    for (int i = 0; i < 4; ++i)
        WriteU32(checksum + 4 * i, hasher.state[i]);
}

uint32_t DXBCBuildContainer(const DXBCChunk* chunks, int count, dynamic_array<uint8_t>& output)
{
    uint32_t total = kDXBCHeaderSize + 4u * uint32_t(count);
    for (int i = 0; i < count; ++i)
        total += 8 + ((chunks[i].size + 3u) & ~3u);
    output.resize_initialized(total, 0);
    uint8_t* out = output.data();
    WriteU32(out, kDXBCMagic);
    WriteU32(out + 20, 1);
    WriteU32(out + 24, total);
    WriteU32(out + 28, uint32_t(count));
    uint32_t at = kDXBCHeaderSize + 4u * uint32_t(count);
    for (int i = 0; i < count; ++i)
    {
        const uint32_t padded = (chunks[i].size + 3u) & ~3u;
        WriteU32(out + kDXBCHeaderSize + 4 * i, at);
        WriteU32(out + at, chunks[i].fourCC);
        // The padded size is stored, so a 5-byte chunk reads back as 8 bytes with three zeros at
        // its end.
        WriteU32(out + at + 4, padded);
        if (chunks[i].size != 0)
            memcpy(out + at + 8, chunks[i].data, chunks[i].size);
        at += 8 + padded;
    }
    // Comes last because the checksum covers the header fields, table and chunks written above.
    DXBCComputeChecksum(out + kDXBCChecksummedFrom, total - kDXBCChecksummedFrom, out + kDXBCChecksumOffset);
    return total;
}

DXBCCheckResult DXBCCheckContainer(const void* container, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (bytes == nullptr || size < 4 || ReadU32(bytes) != kDXBCMagic)
        return kDXBCBadMagic;
    // An exact match with a 32-bit field also makes the later narrowing of size lossless.
    if (size < kDXBCHeaderSize || ReadU32(bytes + 24) != size)
        return kDXBCBadSize;
    const uint32_t count = ReadU32(bytes + 28);
    DXBCChunk chunk;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadChunkAt(bytes, size, i, chunk))
            return kDXBCBadChunks;
    uint8_t checksum[16];
    DXBCComputeChecksum(bytes + kDXBCChecksummedFrom, uint32_t(size - kDXBCChecksummedFrom), checksum);
    if (memcmp(checksum, bytes + kDXBCChecksumOffset, 16) != 0)
        return kDXBCBadChecksum;
    return kDXBCValid;
}
