#pragma once

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

// The compiled shader container: "DXBC", a 16-byte checksum of everything from byte 20, version 1,
// the total size, the chunk count, the chunk offsets, then the chunks (four-character code, data
// size, data). Little-endian throughout.

constexpr uint32_t DXBCFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kDXBCMagic = DXBCFourCC('D', 'X', 'B', 'C');
constexpr uint32_t kDXBCHeaderSize = 32;       // magic, checksum, version, total size, chunk count
constexpr uint32_t kDXBCChecksumOffset = 4;
constexpr uint32_t kDXBCChecksummedFrom = 20;  // the checksum covers the bytes from here to the end

struct DXBCChunk
{
    uint32_t fourCC;
    const void* data;
    uint32_t size;  // bytes of data, without the chunk's own 8-byte header
};

// The chunk of the given code, searched in offset-table order; null unless the bytes are a
// container whose header, offset table and that chunk lie inside the given size.
const DXBCChunk* DXBCFindChunk(const void* container, size_t size, uint32_t fourCC, DXBCChunk& chunk);

// The container checksum of the bytes (the container from offset 20): MD5's state and block
// transform with a last block of its own (bit count first, (2 * length) | 1 last).
void DXBCComputeChecksum(const void* bytes, uint32_t length, uint8_t checksum[16]);

// Writes a version-1 container holding copies of the chunks, with its checksum, into output; the
// total size is returned. Each chunk's data is padded to 4 bytes.
uint32_t DXBCBuildContainer(const DXBCChunk* chunks, int count, dynamic_array<uint8_t>& output);

enum DXBCCheckResult
{
    kDXBCValid = 0,
    kDXBCBadMagic,      // not a container
    kDXBCBadSize,       // the header's total size differs from the bytes given, or the header does not fit
    kDXBCBadChunks,     // an offset or a chunk's size points outside the container
    kDXBCBadChecksum,   // the stored checksum is not the checksum of the bytes
};

// Checks magic, sizes, every chunk's bounds and the checksum.
DXBCCheckResult DXBCCheckContainer(const void* container, size_t size);
