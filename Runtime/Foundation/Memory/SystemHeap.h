#pragma once
#include <cstddef>

// The system heap under the engine's allocators: aligned blocks from the C library that never pass
// through the memory manager. Pools, blocks and records of the allocators come from here.
void* SystemHeapAllocateAligned(size_t size, size_t align);
void SystemHeapFreeAligned(void* p);

// For tests: a function that may refuse a request (return true to refuse) before the C library is
// asked, so that the allocators' answers to a refusing system can be checked. Null removes it.
typedef bool (*SystemHeapRefusalHook)(size_t size);
void SetSystemHeapRefusalHook(SystemHeapRefusalHook hook);
