/*
 * Computes a CRC-32 over a byte run through a 256-entry table that is filled during static
 * initialisation.
 */
#include "Files/Archive/ArchiveChecksum.h"

namespace
{
struct Crc32Table
{
    uint32_t entries[256];
    Crc32Table()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
const Crc32Table kCrc32Table;
}

// Data may be fed in pieces if each call gets the previous result; a count of 0 returns crc
// unchanged.
uint32_t ArchiveCrc32Update(uint32_t crc, const void* data, size_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        crc = kCrc32Table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
