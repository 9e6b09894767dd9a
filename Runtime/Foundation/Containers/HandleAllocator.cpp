/*
 * Issues and recycles handles through one array of words: a live slot holds its own handle, a free
 * one the index of the next free slot beside its last generation.
 */
#include "Foundation/Containers/HandleAllocator.h"

HandleAllocator::HandleAllocator(MemLabelIdentifier label) : m_Slots(label), m_FirstFree(1)
{
    // Slot 0 marks the end of the free chain.
    m_Slots.push_back(kIndexMask);
}

HandleAllocator::~HandleAllocator()
{
    m_Slots.clear();
    m_Slots.shrink_to_fit();
    m_FirstFree = 0xFFFFFFFFu;
}

uint32_t HandleAllocator::Allocate()
{
    if (m_FirstFree == m_Slots.size())
        m_Slots.push_back(m_FirstFree + 1);
    const uint32_t slot = m_FirstFree;
    const uint32_t word = m_Slots[slot];
    m_FirstFree = word & kIndexMask;
    // Slot 1 is first issued as 0x01000001; freed at once, it holds 0x01000002, and reissued it
    // becomes 0x02000001. The generation wraps from 255 to 0.
    const uint32_t generation = ((word >> kGenerationShift) + 1u) & 0xFFu;
    const uint32_t handle = slot | (generation << kGenerationShift);
    m_Slots[slot] = handle;
    return handle;
}

void HandleAllocator::Free(uint32_t handleOrIndex)
{
    const uint32_t slot = handleOrIndex & kIndexMask;
    m_Slots[slot] = (m_Slots[slot] & ~kIndexMask) | m_FirstFree;
    m_FirstFree = slot;
}

void HandleAllocator::FreeAll()
{
    for (uint32_t i = 1; i < m_Slots.size(); ++i)
        if ((m_Slots[i] & kIndexMask) == i)
            Free(i);
}
