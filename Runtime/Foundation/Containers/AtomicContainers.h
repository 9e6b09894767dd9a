#pragma once

// Lock-free last-in-first-out stack and first-in-first-out queue of nodes. Each change of the
// shared head is one 16-byte compare-and-swap of a pointer and a tag that grows with every change,
// so a node that was removed and put back is never mistaken for the state a slower thread read.
// Nodes are recycled, never freed, while a container is in use.

#include <cstdint>

// One spin-wait hint for busy-wait loops.
inline void ProcessorPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();  // the PAUSE instruction; <immintrin.h> costs every includer a second to parse
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Element of both containers: a next pointer and three payload words. The stack uses only the
// leading next pointer, so any record that begins with one can be pushed. All fields are read and
// written atomically: a slower thread may still read a node that another thread recycles.
struct AtomicNode
{
    AtomicNode* _next;
    void* _data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    // Returns the next it had.
    AtomicNode* Link(AtomicNode* next)
    {
        AtomicNode* old = __atomic_load_n(&_next, __ATOMIC_RELAXED);
        __atomic_store_n(&_next, next, __ATOMIC_RELEASE);
        return old;
    }
    void* GetData(int i) const { return __atomic_load_n(&_data[i], __ATOMIC_RELAXED); }
    void SetData(int i, void* value) { __atomic_store_n(&_data[i], value, __ATOMIC_RELAXED); }
};

// Under contention a failed compare-and-swap waits a little before it reads the shared line again,
// twice as long after each failure, so that the threads do not keep stealing the line from the
// one that is about to succeed. The wait grows to a few hundred pauses (microseconds): with four
// threads on two lists, shorter waits leave every operation a cache-line transfer, while a longer
// one lets the thread that holds the line finish several operations in a row, as a lock would.
class AtomicBackoff
{
public:
    void Wait()
    {
        for (uint32_t i = 0; i < m_Pauses; i++)
            ProcessorPause();
        if (m_Pauses < kMaxPauses)
            m_Pauses *= 2;
    }

private:
    enum : uint32_t { kMaxPauses = 256 };
    uint32_t m_Pauses = 1;
};

// Containers take a cache line of their own (64-byte alignment), so that two of them, or a
// container and what lies next to it, never share one.
class alignas(64) AtomicStack
{
public:
    AtomicStack() : m_Head(nullptr), m_Tag(0) {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node);
    // Pushes a chain first -> ... -> last, already linked, in one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    AtomicNode* PopAll();
    bool IsEmpty() const { return __atomic_load_n(&m_Head, __ATOMIC_ACQUIRE) == nullptr; }

private:
    AtomicNode* m_Head;
    uint64_t m_Tag;
};

// The head points at a dummy node; the elements are the nodes after it. Dequeue hands back the old
// dummy carrying the element's payload, and the element's own node becomes the new dummy.
// The head pair (taken by consumers) and the tail (exchanged by producers) sit on separate lines.
class alignas(64) AtomicQueue
{
public:
    // Takes ownership of the first dummy node.
    explicit AtomicQueue(AtomicNode* dummy);
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node);
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;
    AtomicNode* GetTail() const { return __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE); }

private:
    AtomicNode* m_Head;
    uint64_t m_Tag;
    alignas(64) AtomicNode* m_Tail;
};

// A pointer and a 64-bit tag at a 16-byte aligned address, changed together.
typedef unsigned __int128 AtomicPair128;

inline AtomicPair128 MakeAtomicPair(const void* ptr, uint64_t tag)
{
    return (static_cast<AtomicPair128>(tag) << 64) | static_cast<AtomicPair128>(reinterpret_cast<uintptr_t>(ptr));
}

// One 16-byte compare-and-swap (needs -mcx16 on x86-64); a full barrier.
inline bool AtomicCompareAndSwapPair(void* pair, const void* expectedPtr, uint64_t expectedTag, const void* newPtr, uint64_t newTag)
{
    return __sync_bool_compare_and_swap(static_cast<AtomicPair128*>(pair), MakeAtomicPair(expectedPtr, expectedTag),
                                        MakeAtomicPair(newPtr, newTag));
}

// Reads tag, then pointer; a torn pair only makes a following compare-and-swap fail.
template<class T>
inline void AtomicLoadPair(T* const* ptrField, const uint64_t* tagField, T*& ptr, uint64_t& tag)
{
    tag = __atomic_load_n(tagField, __ATOMIC_ACQUIRE);
    ptr = __atomic_load_n(ptrField, __ATOMIC_ACQUIRE);
}

// Heap-made containers under the "Thread" label.
AtomicStack* CreateAtomicStack();
AtomicQueue* CreateAtomicQueue();
// Frees the queue's current dummy node and the queue; null is accepted.
void DestroyAtomicQueue(AtomicQueue* queue);
AtomicNode* CreateAtomicNode();
void FreeWithThreadLabel(void* p);
