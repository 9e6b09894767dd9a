#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Memory/MemoryManager.h"

#include <new>

namespace
{
    inline bool CompareAndSwapPair(void* pair, void* expectedPtr, uint64_t expectedTag, void* newPtr, uint64_t newTag)
    {
        return AtomicCompareAndSwapPair(pair, expectedPtr, expectedTag, newPtr, newTag);
    }

    template<class T>
    inline void LoadPair(T* const& ptrField, const uint64_t& tagField, T*& ptr, uint64_t& tag)
    {
        AtomicLoadPair(&ptrField, &tagField, ptr, tag);
    }
}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicNode* head;
    uint64_t tag;
    do
    {
        LoadPair(m_Head, m_Tag, head, tag);
        last->Link(head);
    }
    while (!CompareAndSwapPair(this, head, tag, first, tag + 1));
}

AtomicNode* AtomicStack::Pop()
{
    AtomicNode* head;
    uint64_t tag;
    do
    {
        LoadPair(m_Head, m_Tag, head, tag);
        if (head == nullptr)
            return nullptr;
    }
    while (!CompareAndSwapPair(this, head, tag, head->Next(), tag + 1));
    return head;
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicNode* head;
    uint64_t tag;
    do
    {
        LoadPair(m_Head, m_Tag, head, tag);
        if (head == nullptr)
            return nullptr;
    }
    while (!CompareAndSwapPair(this, head, tag, nullptr, tag + 1));
    return head;
}

AtomicQueue::AtomicQueue(AtomicNode* dummy) : m_Head(dummy), m_Tag(0), m_Tail(dummy)
{
    dummy->Link(nullptr);
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->Link(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store, dequeuers see the queue end at the previous tail.
    previous->Link(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    AtomicNode* head;
    uint64_t tag;
    void* payload[3];
    for (;;)
    {
        LoadPair(m_Head, m_Tag, head, tag);
        AtomicNode* next = head->Next();
        if (next == nullptr)
            return nullptr;
        payload[0] = next->GetData(0);
        payload[1] = next->GetData(1);
        payload[2] = next->GetData(2);
        if (CompareAndSwapPair(this, head, tag, next, tag + 1))
            break;
    }
    head->SetData(0, payload[0]);
    head->SetData(1, payload[1]);
    head->SetData(2, payload[2]);
    return head;
}

bool AtomicQueue::IsEmpty() const
{
    return __atomic_load_n(&m_Head, __ATOMIC_ACQUIRE)->Next() == nullptr;
}

AtomicStack* CreateAtomicStack()
{
    void* mem = QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 16);
    return new (mem) AtomicStack();
}

AtomicNode* CreateAtomicNode()
{
    void* mem = QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16);
    return new (mem) AtomicNode();
}

AtomicQueue* CreateAtomicQueue()
{
    void* mem = QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), 16);
    return new (mem) AtomicQueue(CreateAtomicNode());
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    FreeWithThreadLabel(queue->GetTail());
    queue->~AtomicQueue();
    FreeWithThreadLabel(queue);
}

void FreeWithThreadLabel(void* p)
{
    QORVA_FREE(kMemThread, p);
}
