#pragma once
// What crosses between the application thread and the reactor: reference-counted packet buffers
// and pooled message records, each kept by a bus (one taking thread, any releasing thread), and
// single-producer single-consumer queues of pointers. Nothing here takes a lock.

#include "Foundation/Containers/MemoryPool.h"
#include "QNet/QNetMemory.h"

#include <atomic>
#include <cstdint>

class PacketBus;
class QNetConnection;

// A stack that any thread pushes onto and one thread empties at once (no ABA: it never pops one).
template<class T> class ReturnStack
{
public:
    void Push(T* item)
    {
        T* head = m_Head.load(std::memory_order_relaxed);
        do
            item->m_ReturnNext = head;
        while (!m_Head.compare_exchange_weak(head, item, std::memory_order_release, std::memory_order_relaxed));
    }
    T* TakeAll() { return m_Head.exchange(nullptr, std::memory_order_acquire); }

private:
    std::atomic<T*> m_Head{nullptr};
};

// A pool block taken for a bus, the pool's growth counted as a transport allocation; null when
// the pool cannot grow.
void* TakeCountedBlock(MemoryPool& pool);
// The size of each bubble of a bus's pool of blocks of that size.
int BusBubbleBytes(uint32_t blockBytes, uint32_t capacity);

// What both buses share: pooled records of one type, at most `capacity` out at once unless taken
// unbounded, given back from any thread. `Bus` readies each record it hands out with
// `Prepare(record, fresh)` (fresh: a new pool block, nothing constructed in it yet).
template<class T, class Bus> class RecordBus
{
public:
    RecordBus(const char* name, uint32_t recordBytes, uint32_t capacity)
        : m_Pool(false, name, int(recordBytes), BusBubbleBytes(recordBytes, capacity), kMemQnet), m_Capacity(capacity)
    {
    }
    ~RecordBus() { m_Pool.DeallocateAll(); }
    RecordBus(const RecordBus&) = delete;
    RecordBus& operator=(const RecordBus&) = delete;

    // On the taking thread only: a readied record, or null when `capacity` are out.
    T* Take()
    {
        if (m_Outstanding.load(std::memory_order_relaxed) >= int(m_Capacity))
            return nullptr;
        return TakeUnbounded();
    }
    // The same without the capacity check.
    T* TakeUnbounded()
    {
        if (m_Free == nullptr)
            m_Free = m_Returned.TakeAll();
        T* record = m_Free;
        const bool fresh = record == nullptr;
        if (fresh)
        {
            record = static_cast<T*>(TakeCountedBlock(m_Pool));
            if (record == nullptr)
                return nullptr;
        }
        else
            m_Free = record->m_ReturnNext;
        static_cast<Bus*>(this)->Prepare(record, fresh);
        m_Outstanding.fetch_add(1, std::memory_order_relaxed);
        return record;
    }
    // From any thread.
    void Return(T* record)
    {
        m_Outstanding.fetch_sub(1, std::memory_order_relaxed);
        m_Returned.Push(record);
    }
    int Outstanding() const { return m_Outstanding.load(std::memory_order_relaxed); }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    MemoryPool m_Pool;
    uint32_t m_Capacity;
    T* m_Free = nullptr;
    ReturnStack<T> m_Returned;
    std::atomic<int> m_Outstanding{0};
};

struct PacketBuffer
{
    PacketBuffer* m_ReturnNext;
    PacketBus* m_Bus;
    std::atomic<int> m_RefCount;
    uint32_t m_Capacity;
    uint32_t m_Length;
    int m_AddressLength;
    alignas(8) uint8_t m_Address[128];

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// Fixed-size packet buffers of one size, at most `capacity` out at once. Take answers a buffer
// with reference count 1; TakeUnbounded is the reactor's spare buffer; a buffer's last release
// returns it, from any thread.
class PacketBus : public RecordBus<PacketBuffer, PacketBus>
{
public:
    PacketBus(const char* name, uint32_t bufferBytes, uint32_t capacity);

    uint32_t GetBufferBytes() const { return m_BufferBytes; }

private:
    friend class RecordBus<PacketBuffer, PacketBus>;
    void Prepare(PacketBuffer* buffer, bool fresh);

    uint32_t m_BufferBytes;
};

// A link of one intrusive timer-wheel list (resend, ping or connect).
struct TimerLink
{
    TimerLink* prev = nullptr;
    TimerLink* next = nullptr;
    bool Linked() const { return next != nullptr; }
};

// One outgoing message, incoming message or connection event.
struct MessageEvent
{
    MessageEvent* m_ReturnNext;
    TimerLink m_Timer;
    PacketBuffer* m_Buffer;
    uint8_t* m_Data;
    uint32_t m_HostInstance;
    uint16_t m_Length;
    uint8_t m_FragmentGroup;
    uint8_t m_FragmentCount;
    uint8_t m_FragmentIndex;
    bool m_Combined;
    // A multicast message's event: its buffer is shared with other connections' events, so the
    // reactor writes this connection's header here instead of into the buffer.
    bool m_Shared;
    uint8_t m_SharedHeader[8];
    int32_t m_HostId;
    uint16_t m_ConnectionId;
    uint8_t m_Channel;
    uint32_t m_LongLength;         // the web-socket host's messages (longer than 16 bits allow)
    QNetConnection* m_Connection;  // outgoing reliable messages: their connection (for resends)

    void ReleaseData()
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        m_Buffer = nullptr;
        m_Data = nullptr;
    }
};

// Pooled message records, at most `capacity` out at once unless taken unbounded.
class EventBus : public RecordBus<MessageEvent, EventBus>
{
public:
    EventBus(const char* name, uint32_t capacity);

    int FreeRecords() const { return int(GetCapacity()) - Outstanding(); }

private:
    friend class RecordBus<MessageEvent, EventBus>;
    void Prepare(MessageEvent* record, bool fresh);
};

// A linked queue of pointers for one producer and one consumer; consumed nodes go back to the
// producer, which allocates (and counts) a node only when none is left.
template<class T> class SpscQueue
{
public:
    explicit SpscQueue(int preallocated)
    {
        Node* dummy = NewNode();
        m_Head = m_Tail = m_HeadCopy = dummy;
        m_First = dummy;
        for (int i = 0; i < preallocated; ++i)
        {
            Node* node = NewNode();
            node->next.store(m_First, std::memory_order_relaxed);
            m_First = node;
        }
        m_HeadPublished.store(dummy, std::memory_order_relaxed);
        m_Preallocated = preallocated;
    }
    ~SpscQueue()
    {
        Node* node = m_First;
        while (node != nullptr)
        {
            Node* next = node->next.load(std::memory_order_relaxed);
            QNetDeallocate(node);
            node = next;
        }
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    void Push(T* value)
    {
        Node* node = TakeNode();
        node->value = value;
        node->next.store(nullptr, std::memory_order_relaxed);
        m_Tail->next.store(node, std::memory_order_release);
        m_Tail = node;
        m_Count.fetch_add(1, std::memory_order_release);
    }
    T* Pop()
    {
        Node* next = m_Head->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        T* value = next->value;
        m_Head = next;
        m_HeadPublished.store(next, std::memory_order_release);
        m_Count.fetch_sub(1, std::memory_order_release);
        return value;
    }
    int Count() const { return m_Count.load(std::memory_order_acquire); }
    int PreallocatedNodes() const { return m_Preallocated; }

private:
    struct Node
    {
        std::atomic<Node*> next;
        T* value;
    };
    static Node* NewNode()
    {
        Node* node = static_cast<Node*>(QNetAllocate(sizeof(Node)));
        node->next.store(nullptr, std::memory_order_relaxed);
        node->value = nullptr;
        return node;
    }
    Node* TakeNode()
    {
        if (m_First == m_HeadCopy)
            m_HeadCopy = m_HeadPublished.load(std::memory_order_acquire);
        if (m_First != m_HeadCopy)
        {
            Node* node = m_First;
            m_First = node->next.load(std::memory_order_relaxed);
            return node;
        }
        Node* node = NewNode();
        return node;
    }

    Node* m_Head;      // consumer: the last consumed node
    Node* m_Tail;      // producer
    Node* m_First;     // producer: the oldest node it may reuse
    Node* m_HeadCopy;  // producer: the consumer's head as last seen
    std::atomic<Node*> m_HeadPublished{nullptr};
    std::atomic<int> m_Count{0};
    int m_Preallocated = 0;
};
