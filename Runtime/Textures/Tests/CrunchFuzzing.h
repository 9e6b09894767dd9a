#pragma once
// The probe that the crunch fuzz target and the corpus test share: one input through
// DecrunchTextureData with the sizes its own header claims.
#include <cstddef>
#include <cstdint>

// True when the input transcoded, false when it failed with one of the transcoder's errors.
bool ProbeCrunchBytes(const uint8_t* data, size_t size);
