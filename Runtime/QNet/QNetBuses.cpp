/*
 * Supplies the pooled records of the packet and event buses: it sizes the pools' bubbles, counts
 * their growth and resets each record on being taken. A packet starts with one reference, and the
 * last Release returns it to its bus.
 */
#include "QNet/QNetBuses.h"

#include <algorithm>
#include <new>

int BusBubbleBytes(uint32_t blockBytes, uint32_t capacity)
{
    // Rounds up to whole pages of 4096 in 64 bits: 100 blocks of 1500 count as 1024, giving 376
    // pages.
    const uint64_t bytes = (uint64_t(blockBytes) * std::max<uint32_t>(capacity, 1024)) / 4096 + 1;
    return int(std::min<uint64_t>(bytes * 4096, 1u << 30));
}

// Counts the pool's bubbles as allocations when a take made it grow.
void* TakeCountedBlock(MemoryPool& pool)
{
    const size_t before = pool.GetBubbleCount();
    void* block = pool.Allocate();
    if (pool.GetBubbleCount() != before)
        CountQNetAllocation();
    return block;
}

void PacketBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_Bus->Return(this);
}

PacketBus::PacketBus(const char* name, uint32_t bufferBytes, uint32_t capacity)
    : RecordBus(name, uint32_t(sizeof(PacketBuffer) + bufferBytes), capacity), m_BufferBytes(bufferBytes)
{
}

void PacketBus::Prepare(PacketBuffer* buffer, bool fresh)
{
    // Bus and capacity are set once and survive reuse.
    if (fresh)
    {
        new (buffer) PacketBuffer;
        buffer->m_Bus = this;
        buffer->m_Capacity = m_BufferBytes;
    }
    buffer->m_ReturnNext = nullptr;
    buffer->m_RefCount.store(1, std::memory_order_relaxed);
    buffer->m_Length = 0;
    buffer->m_AddressLength = 0;
}

EventBus::EventBus(const char* name, uint32_t capacity) : RecordBus(name, uint32_t(sizeof(MessageEvent)), capacity) {}

void EventBus::Prepare(MessageEvent* record, bool)
{
    new (record) MessageEvent{};
}
