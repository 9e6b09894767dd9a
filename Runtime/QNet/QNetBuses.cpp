#include "QNet/QNetBuses.h"

#include <algorithm>
#include <new>

namespace
{
int BubbleBytes(uint32_t blockBytes, uint32_t capacity)
{
    const uint64_t bytes = (uint64_t(blockBytes) * std::max<uint32_t>(capacity, 1024)) / 4096 + 1;
    return int(std::min<uint64_t>(bytes * 4096, 1u << 30));
}

// Counts the pool's bubbles as allocations when a take made it grow.
template<class F> auto CountingPoolAllocation(MemoryPool& pool, F allocate)
{
    const size_t before = pool.GetBubbleCount();
    auto result = allocate();
    if (pool.GetBubbleCount() != before)
        CountQNetAllocation();
    return result;
}
}  // namespace

void PacketBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_Bus->Return(this);
}

PacketBus::PacketBus(const char* name, uint32_t bufferBytes, uint32_t capacity)
    : m_Pool(false, name, int(sizeof(PacketBuffer) + bufferBytes),
             BubbleBytes(uint32_t(sizeof(PacketBuffer) + bufferBytes), capacity), kMemQnet),
      m_BufferBytes(bufferBytes), m_Capacity(capacity)
{
}

PacketBus::~PacketBus()
{
    m_Pool.DeallocateAll();
}

PacketBuffer* PacketBus::Take()
{
    if (m_Outstanding.load(std::memory_order_relaxed) >= int(m_Capacity))
        return nullptr;
    return TakeUnbounded();
}

PacketBuffer* PacketBus::TakeUnbounded()
{
    if (m_Free == nullptr)
        m_Free = m_Returned.TakeAll();
    PacketBuffer* buffer = m_Free;
    if (buffer != nullptr)
        m_Free = buffer->m_ReturnNext;
    else
    {
        void* block = CountingPoolAllocation(m_Pool, [&] { return m_Pool.Allocate(); });
        if (block == nullptr)
            return nullptr;
        buffer = new (block) PacketBuffer;
        buffer->m_Bus = this;
        buffer->m_Capacity = m_BufferBytes;
    }
    buffer->m_ReturnNext = nullptr;
    buffer->m_RefCount.store(1, std::memory_order_relaxed);
    buffer->m_Length = 0;
    buffer->m_AddressLength = 0;
    m_Outstanding.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void PacketBus::Return(PacketBuffer* buffer)
{
    m_Outstanding.fetch_sub(1, std::memory_order_relaxed);
    m_Returned.Push(buffer);
}

EventBus::EventBus(const char* name, uint32_t capacity)
    : m_Pool(false, name, int(sizeof(MessageEvent)), BubbleBytes(sizeof(MessageEvent), capacity), kMemQnet),
      m_Capacity(capacity)
{
}

EventBus::~EventBus()
{
    m_Pool.DeallocateAll();
}

MessageEvent* EventBus::Take()
{
    if (m_Outstanding.load(std::memory_order_relaxed) >= int(m_Capacity))
        return nullptr;
    return TakeUnbounded();
}

MessageEvent* EventBus::TakeUnbounded()
{
    if (m_Free == nullptr)
        m_Free = m_Returned.TakeAll();
    MessageEvent* record = m_Free;
    if (record != nullptr)
        m_Free = record->m_ReturnNext;
    else
    {
        void* block = CountingPoolAllocation(m_Pool, [&] { return m_Pool.Allocate(); });
        if (block == nullptr)
            return nullptr;
        record = static_cast<MessageEvent*>(block);
    }
    new (record) MessageEvent{};
    m_Outstanding.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void EventBus::Return(MessageEvent* record)
{
    m_Outstanding.fetch_sub(1, std::memory_order_relaxed);
    m_Returned.Push(record);
}
