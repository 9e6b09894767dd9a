#include "Foundation/Hashes/FNV1aStringHash.h"

uint32_t FNV1aStringHash(const char* text)
{
    uint32_t h = 0x811c9dc5u;
    for (const char* p = text; *p != 0; ++p)
    {
        // The byte is sign-extended: bytes of 0x80 and above set the upper 24 bits as well.
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        h *= 0x01000193u;
    }
    h *= 0x2001u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 0x21u;
    return h;
}
