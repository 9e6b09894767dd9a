#pragma once

// 32-bit handles for resources kept in arrays: a 24-bit slot index and an 8-bit generation that
// changes each time the slot is reused, so a stale handle is told from a live one. Slot 0 is never
// issued. Handles are reissued last freed, first out.

#include <iterator> // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstdint>

class HandleAllocator
{
public:
    enum : uint32_t { kIndexMask = 0xFFFFFFu, kGenerationShift = 24 };

    explicit HandleAllocator(MemLabelIdentifier label = kMemUtility);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // Takes a handle this allocator issued (or its index): nothing outside the slots is guarded.
    bool IsValid(uint32_t handle) const { return m_Slots[handle & kIndexMask] == handle; }
    void Free(uint32_t handleOrIndex);
    // Frees every live slot, in ascending order.
    void FreeAll();

    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_Slots.size()); }

private:
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FirstFree;
};
