#pragma once

#include <cstddef>
#include <cstdint>

// SpookyHash version 2, the engine's 128-bit non-cryptographic hash. Results equal the published
// algorithm's for every input and seed pair (little-endian 64-bit words).
class SpookyHash
{
public:
    // hash1 and hash2 are the two seeds on entry and the two halves of the result on return, so
    // that hashing several pieces with the same two words chains them.
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    // The path for messages shorter than 192 bytes.
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    static const size_t kNumVars = 12;
    static const size_t kBlockSize = kNumVars * 8;
    static const size_t kBufferSize = 2 * kBlockSize;
    static const uint64_t kConst = 0xdeadbeefdeadbeefULL;
};
