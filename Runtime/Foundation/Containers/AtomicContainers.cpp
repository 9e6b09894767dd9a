#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Memory/MemoryManager.h"

#include <new>

namespace
{
    inline bool CompareAndSwapPair(void* pair, void* expectedPtr, uint64_t expectedTag, void* newPtr, uint64_t newTag)
    {
        return AtomicCompareAndSwapPair(pair, expectedPtr, expectedTag, newPtr, newTag);
    }

    inline AtomicPair128 CompareAndSwapPairValue(void* pair, void* expectedPtr, uint64_t expectedTag, void* newPtr, uint64_t newTag)
    {
        return __sync_val_compare_and_swap(static_cast<AtomicPair128*>(pair), MakeAtomicPair(expectedPtr, expectedTag),
                                           MakeAtomicPair(newPtr, newTag));
    }

    inline void SplitPair(AtomicPair128 pair, AtomicNode*& ptr, uint64_t& tag)
    {
        ptr = reinterpret_cast<AtomicNode*>(static_cast<uintptr_t>(pair));
        tag = static_cast<uint64_t>(pair >> 64);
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
    AtomicBackoff backoff;
    AtomicNode* head;
    uint64_t tag;
    LoadPair(m_Head, m_Tag, head, tag);
    for (;;)
    {
        last->Link(head);
        const AtomicPair128 seen = CompareAndSwapPairValue(this, head, tag, first, tag + 1);
        if (seen == MakeAtomicPair(head, tag))
            return;
        backoff.Wait();
        LoadPair(m_Head, m_Tag, head, tag);
    }
}

AtomicNode* AtomicStack::Pop()
{
    AtomicBackoff backoff;
    AtomicNode* head;
    uint64_t tag;
    LoadPair(m_Head, m_Tag, head, tag);
    for (;;)
    {
        if (head == nullptr)
            return nullptr;
        const AtomicPair128 seen = CompareAndSwapPairValue(this, head, tag, head->Next(), tag + 1);
        if (seen == MakeAtomicPair(head, tag))
            return head;
        backoff.Wait();
        LoadPair(m_Head, m_Tag, head, tag);
    }
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicNode* head;
    uint64_t tag;
    LoadPair(m_Head, m_Tag, head, tag);
    for (;;)
    {
        if (head == nullptr)
            return nullptr;
        // A failed swap hands back the current pair: no second read needed.
        const AtomicPair128 seen = CompareAndSwapPairValue(this, head, tag, nullptr, tag + 1);
        if (seen == MakeAtomicPair(head, tag))
            return head;
        SplitPair(seen, head, tag);
    }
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
    AtomicBackoff backoff;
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
        backoff.Wait();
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
    void* mem = QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), alignof(AtomicStack));
    return new (mem) AtomicStack();
}

AtomicNode* CreateAtomicNode()
{
    void* mem = QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16);
    return new (mem) AtomicNode();
}

AtomicQueue* CreateAtomicQueue()
{
    void* mem = QORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), alignof(AtomicQueue));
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
