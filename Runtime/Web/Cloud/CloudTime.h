#pragma once
// The wall clock of the connected services: milliseconds since 1970. Tests may replace it.

#include <cstdint>

uint64_t GetUnixTimeMs();
inline uint32_t GetUnixTimeSeconds() { return uint32_t(GetUnixTimeMs() / 1000); }
// Null restores the real clock.
void SetUnixTimeSource(uint64_t (*source)());
