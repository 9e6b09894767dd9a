#pragma once
// The master's per-frame state block: the scripting random generator's four words, the input
// manager's run-time state, the time manager's (173 bytes) and the cluster inputs' (33 bytes
// each), native byte order, no header and no padding between the sections.

#include "Foundation/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

void WriteClusterFrameState(dynamic_array<uint8_t>& block);
// Takes the first `size` bytes of a received block; false when its size does not match its sections (nothing is read past
// the data, and the time, the cluster inputs and the generator are left alone).
bool ReadClusterFrameState(const dynamic_array<uint8_t>& block, size_t size);
