#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 of IEEE 802.3 in its reflected form, without the initial and final inversion: start
// from 0xFFFFFFFF and finish with the complement.
uint32_t ArchiveCrc32Update(uint32_t crc, const void* data, size_t count);
inline uint32_t ArchiveCrc32Finish(uint32_t crc) { return ~crc; }
