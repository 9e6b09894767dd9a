#pragma once
#include <cstddef>

// The system heap under the engine's allocators: aligned blocks from the C library that never pass
// through the memory manager. Pools, blocks and records of the allocators come from here.
//
// Large blocks (1 MiB or more) that are released are kept for a while rather than given straight
// back to the C library, which would unmap them: a later request of a similar size (at least half
// the kept block, and at most all of it) takes one back without the cost of mapping and first
// touching fresh pages. At most kSystemHeapKeptBlockSlots blocks and 256 MiB are kept: enough for
// the pools of a heap emptied and filled again within a frame (a scene of a million objects spans
// a few dozen pools and id-map tables). SystemHeapReleaseKeptBlocks gives them all back (the memory
// manager calls it once a frame and at shut-down). AddressSanitizer builds keep nothing, so that
// the sanitizer sees every release.
constexpr int kSystemHeapKeptBlockSlots = 32;
void* SystemHeapAllocateAligned(size_t size, size_t align);
void SystemHeapFreeAligned(void* p);
void SystemHeapReleaseKeptBlocks();
// Bytes currently kept (for tests and the memory report).
size_t SystemHeapGetKeptBytes();

// For tests: a function that may refuse a request (return true to refuse) before the C library is
// asked, so that the allocators' answers to a refusing system can be checked. Null removes it.
typedef bool (*SystemHeapRefusalHook)(size_t size);
void SetSystemHeapRefusalHook(SystemHeapRefusalHook hook);
