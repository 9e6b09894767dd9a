#pragma once

#include <cstdint>

// MD5 (RFC 1321) computed in pieces: Begin, any number of Append, Finish.
struct MD5Hasher
{
    uint32_t countLow;   // bytes added so far, low 32 bits
    uint32_t countHigh;  // bytes added so far, high 32 bits
    uint32_t state[4];   // chaining words
    uint8_t buffer[64];  // the block being filled

    void Begin();
    // A count of 0 or less adds nothing.
    void Append(const void* data, int32_t size);
    // Writes the 16-byte digest.
    void Finish(uint8_t digest[16]);
};

void ComputeMD5(const void* data, int32_t size, uint8_t digest[16]);
