#pragma once

#include <cstddef>
#include <cstdint>

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/MD5.h"

// The compiled shader container: "DXBC", a 16-byte checksum of everything from byte 20, version 1,
// the total size, the chunk count, the chunk offsets, then the chunks (four-character code, data
// size, data). Little-endian throughout. The functions are inline: the device and the in-memory
// runtime (which checks the containers it is given, as the runtime does) both read and write them.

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

// The program chunk's version token ("SHDR" or "SHEX"): program type (0 pixel, 1 vertex,
// 2 geometry, 3 hull, 4 domain, 5 compute) and shader model; false without a readable program chunk.
struct DXBCProgramVersion
{
    uint32_t type;
    uint32_t major;
    uint32_t minor;
};
bool DXBCReadProgramVersion(const void* container, size_t size, DXBCProgramVersion& version);

// One element of an input or output signature chunk ("ISGN", "OSGN", "ISG1"): the semantic name
// points into the chunk.
struct DXBCSignatureElement
{
    const char* semantic;
    uint32_t semanticIndex;
    uint32_t systemValue;    // 0 none
    uint32_t componentType;  // 1 uint, 2 int, 3 float
    uint32_t reg;
    uint8_t mask;
    uint8_t usedMask;
};
// Reads the elements of a signature chunk; false when an element or its name lies outside the chunk.
bool DXBCReadSignature(const DXBCChunk& chunk, dynamic_array<DXBCSignatureElement>& elements);

// Definitions

namespace dxbcdetail
{
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The chunk at the offset-table entry, or false when it does not lie inside the container.
inline bool ReadChunkAt(const uint8_t* bytes, size_t size, uint32_t entry, DXBCChunk& chunk)
{
    const uint64_t tableEnd = uint64_t(kDXBCHeaderSize) + 4ull * (entry + 1);
    if (tableEnd > size)
        return false;
    const uint32_t offset = ReadU32(bytes + kDXBCHeaderSize + 4 * entry);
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
}  // namespace dxbcdetail

inline const DXBCChunk* DXBCFindChunk(const void* container, size_t size, uint32_t fourCC, DXBCChunk& chunk)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (bytes == nullptr || size < kDXBCHeaderSize || dxbcdetail::ReadU32(bytes) != kDXBCMagic)
        return nullptr;
    const uint32_t count = dxbcdetail::ReadU32(bytes + 28);
    if (uint64_t(kDXBCHeaderSize) + 4ull * count > size)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!dxbcdetail::ReadChunkAt(bytes, size, i, chunk))
            return nullptr;
        if (chunk.fourCC == fourCC)
            return &chunk;
    }
    return nullptr;
}

inline void DXBCComputeChecksum(const void* bytes, uint32_t length, uint8_t checksum[16])
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    MD5Hasher hasher;
    hasher.Begin();
    const uint32_t whole = length & ~63u;
    // Whole blocks go through the transform as they are; the hasher's own padding is never used.
    for (uint32_t at = 0; at < whole; at += 64)
        hasher.Append(p + at, 64);

    const uint32_t rest = length - whole;
    const uint32_t bits = length * 8u;
    const uint32_t tail = (length * 2u) | 1u;
    uint8_t block[64];
    memset(block, 0, sizeof(block));
    if (rest < 56)
    {
        dxbcdetail::WriteU32(block, bits);
        memcpy(block + 4, p + whole, rest);
        block[4 + rest] = 0x80;
        dxbcdetail::WriteU32(block + 60, tail);
        hasher.Append(block, 64);
    }
    else
    {
        memcpy(block, p + whole, rest);
        block[rest] = 0x80;
        hasher.Append(block, 64);
        memset(block, 0, sizeof(block));
        dxbcdetail::WriteU32(block, bits);
        dxbcdetail::WriteU32(block + 60, tail);
        hasher.Append(block, 64);
    }
    for (int i = 0; i < 4; ++i)
        dxbcdetail::WriteU32(checksum + 4 * i, hasher.state[i]);
}

inline uint32_t DXBCBuildContainer(const DXBCChunk* chunks, int count, dynamic_array<uint8_t>& output)
{
    uint32_t total = kDXBCHeaderSize + 4u * uint32_t(count);
    for (int i = 0; i < count; ++i)
        total += 8 + ((chunks[i].size + 3u) & ~3u);
    output.resize_initialized(total, 0);
    uint8_t* out = output.data();
    dxbcdetail::WriteU32(out, kDXBCMagic);
    dxbcdetail::WriteU32(out + 20, 1);
    dxbcdetail::WriteU32(out + 24, total);
    dxbcdetail::WriteU32(out + 28, uint32_t(count));
    uint32_t at = kDXBCHeaderSize + 4u * uint32_t(count);
    for (int i = 0; i < count; ++i)
    {
        const uint32_t padded = (chunks[i].size + 3u) & ~3u;
        dxbcdetail::WriteU32(out + kDXBCHeaderSize + 4 * i, at);
        dxbcdetail::WriteU32(out + at, chunks[i].fourCC);
        dxbcdetail::WriteU32(out + at + 4, padded);
        if (chunks[i].size != 0)
            memcpy(out + at + 8, chunks[i].data, chunks[i].size);
        at += 8 + padded;
    }
    DXBCComputeChecksum(out + kDXBCChecksummedFrom, total - kDXBCChecksummedFrom, out + kDXBCChecksumOffset);
    return total;
}

inline DXBCCheckResult DXBCCheckContainer(const void* container, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (bytes == nullptr || size < 4 || dxbcdetail::ReadU32(bytes) != kDXBCMagic)
        return kDXBCBadMagic;
    if (size < kDXBCHeaderSize || dxbcdetail::ReadU32(bytes + 24) != size)
        return kDXBCBadSize;
    const uint32_t count = dxbcdetail::ReadU32(bytes + 28);
    DXBCChunk chunk;
    for (uint32_t i = 0; i < count; ++i)
        if (!dxbcdetail::ReadChunkAt(bytes, size, i, chunk))
            return kDXBCBadChunks;
    uint8_t checksum[16];
    DXBCComputeChecksum(bytes + kDXBCChecksummedFrom, uint32_t(size - kDXBCChecksummedFrom), checksum);
    if (memcmp(checksum, bytes + kDXBCChecksumOffset, 16) != 0)
        return kDXBCBadChecksum;
    return kDXBCValid;
}

inline bool DXBCReadProgramVersion(const void* container, size_t size, DXBCProgramVersion& version)
{
    DXBCChunk chunk;
    const DXBCChunk* program = DXBCFindChunk(container, size, DXBCFourCC('S', 'H', 'E', 'X'), chunk);
    if (program == nullptr)
        program = DXBCFindChunk(container, size, DXBCFourCC('S', 'H', 'D', 'R'), chunk);
    if (program == nullptr || program->size < 8)
        return false;
    const uint32_t token = dxbcdetail::ReadU32(static_cast<const uint8_t*>(program->data));
    version.type = token >> 16;
    version.major = (token >> 4) & 0xF;
    version.minor = token & 0xF;
    return true;
}

inline bool DXBCReadSignature(const DXBCChunk& chunk, dynamic_array<DXBCSignatureElement>& elements)
{
    elements.clear();
    const uint8_t* bytes = static_cast<const uint8_t*>(chunk.data);
    if (chunk.size < 8)
        return false;
    const uint32_t count = dxbcdetail::ReadU32(bytes);
    const uint32_t first = dxbcdetail::ReadU32(bytes + 4);
    // Elements of 24 bytes: name offset, semantic index, system value, component type, register,
    // then the mask, the used mask and two padding bytes. Names are counted from the chunk's data.
    if (uint64_t(first) + 24ull * count > chunk.size)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = bytes + first + 24 * i;
        const uint32_t nameAt = dxbcdetail::ReadU32(e);
        if (nameAt >= chunk.size || memchr(bytes + nameAt, 0, chunk.size - nameAt) == nullptr)
            return false;
        DXBCSignatureElement element;
        element.semantic = reinterpret_cast<const char*>(bytes + nameAt);
        element.semanticIndex = dxbcdetail::ReadU32(e + 4);
        element.systemValue = dxbcdetail::ReadU32(e + 8);
        element.componentType = dxbcdetail::ReadU32(e + 12);
        element.reg = dxbcdetail::ReadU32(e + 16);
        element.mask = e[20];
        element.usedMask = e[21];
        elements.push_back(element);
    }
    return true;
}
