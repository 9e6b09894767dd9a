#pragma once
// One pass of everything the engine does with camera bytes it did not write. The first byte picks
// the form: 0 the little-endian streamed fields, 1 the big-endian ones, 2 a stored type tree
// (32-bit little-endian length, then the tree in the form of file version 9) followed by the data
// that the field-by-name reader walks. The camera read is checked for consistency and written back.
// Used by the corpus test and by the libFuzzer target.

#include <cstddef>
#include <cstdint>

// Registers the classes the probe needs, once (tests that have done so already may skip it).
void InitializeCameraFuzzing();
// True when the form was known and the bytes were read to the end without a failure.
bool ProbeCameraBytes(const uint8_t* data, size_t size);
