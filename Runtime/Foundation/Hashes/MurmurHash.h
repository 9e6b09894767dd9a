#pragma once

#include <cstdint>

// The published MurmurHash functions (little-endian block reads).

// Seeds the engine's callers use; they are part of stored and compared values.
const uint64_t kCollisionCacheMurmurSeed = 0xdeadbeef186726feULL;
const uint32_t kShaderPropertySheetMurmurSeed = 0x9747b28cu;
const uint32_t kMethodNameMurmurSeed = 0xd00dd00du;
const uint32_t kMethodCacheKeyMurmurSeed = 0x1a21cac4u;
const uint32_t kD3D12CacheMurmurSeed = 0xdeadbeefu;

uint64_t MurmurHash64A(const void* key, int length, uint64_t seed);
uint32_t MurmurHash2A(const void* key, uint32_t length, uint32_t seed);
void MurmurHash3_x64_128(const void* key, int length, uint32_t seed, uint64_t out[2]);
