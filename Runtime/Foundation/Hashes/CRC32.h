#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320). A complete checksum is
// FinishCRC32(UpdateCRC32(0xFFFFFFFF, data, size)); pieces chain through UpdateCRC32.
uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t size);

inline uint32_t FinishCRC32(uint32_t crc)
{
    return ~crc;
}

inline uint32_t ComputeCRC32(const void* data, size_t size)
{
    return FinishCRC32(UpdateCRC32(0xFFFFFFFFu, data, size));
}

// The CRC-32 of a zero-terminated text's bytes, without the terminator.
inline uint32_t ComputeStringCRC32(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}
