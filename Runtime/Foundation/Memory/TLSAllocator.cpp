/*
 * Routes each call to the allocator that the calling thread installed with ThreadInitialize, found
 * through a small thread-local table keyed by the TLSAllocator instance. Allocation and release
 * therefore need no lock here. A second, shared table, m_Registry, exists for the statistics,
 * which walk it with atomic loads; its entries are changed under RegistryMutex once threads are
 * running. ThreadInitialize and ThreadCleanup act on the calling thread alone, so a thread must
 * call them itself.
 */
#include "Foundation/Memory/TLSAllocator.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Mutex.h"

namespace
{
// The calling thread's allocator, one slot per live TLSAllocator: a thread may belong to a few
// managers at once (the process-wide one and managers that tests build).
struct ThreadSlot
{
    const TLSAllocator* owner;
    AllocatorBase* allocator;
};
const int kThreadSlotCount = 4;
// Thread-locals start zeroed, so a null owner marks a free slot and FindSlot(nullptr) finds one.
__attribute__((tls_model("initial-exec"))) thread_local ThreadSlot tThreadSlots[kThreadSlotCount];

ThreadSlot* FindSlot(const TLSAllocator* owner)
{
    for (int i = 0; i < kThreadSlotCount; i++)
        if (tThreadSlots[i].owner == owner)
            return &tThreadSlots[i];
    return nullptr;
}

std::atomic<int> gLiveInstances{0};

// Never destroyed: a detached thread may still release its allocator while the process exits.
Mutex& RegistryMutex()
{
    static Mutex* mutex = new Mutex();
    return *mutex;
}
}

TLSAllocator::TLSAllocator(const char* name, MemoryManager& owner)
    : AllocatorBase(name)
    , m_Owner(owner)
{
    for (int i = 0; i < kMaxThreads; i++)
        m_Registry[i].store(nullptr, std::memory_order_relaxed);
    // The count serves this message only; construction carries on, and slots are told apart by
    // their owner.
    if (gLiveInstances.fetch_add(1) > 0)
        DebugStringToFile("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "", __LINE__, kLogModeError);
}

TLSAllocator::~TLSAllocator()
{
    gLiveInstances.fetch_sub(1);
}

AllocatorBase* TLSAllocator::GetCurrentThreadAllocator() const
{
    ThreadSlot* slot = FindSlot(this);
    return slot != nullptr ? slot->allocator : nullptr;
}

void* TLSAllocator::Allocate(size_t size, size_t align)
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->Allocate(size, align) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, size_t align)
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->Reallocate(p, size, align) : nullptr;
}

void TLSAllocator::Deallocate(void* p)
{
    // The lookup uses the releasing thread, not the one that allocated. A pointer its allocator
    // declines is ignored here, whereas TryDeallocate reports it.
    AllocatorBase* a = GetCurrentThreadAllocator();
    if (a != nullptr)
        a->TryDeallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p)
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr && a->TryDeallocate(p);
}

bool TLSAllocator::Contains(const void* p) const
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr && a->Contains(p);
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->GetPtrSize(p) : 0;
}

size_t TLSAllocator::GetAllocatedSize() const
{
    size_t total = 0;
    // The acquire load pairs with the release store in ThreadInitialize, so a non-null entry is
    // seen with its allocator fully constructed.
    for (int i = 0; i < kMaxThreads; i++)
        if (AllocatorBase* a = m_Registry[i].load(std::memory_order_acquire))
            total += a->GetAllocatedSize();
    return total;
}

size_t TLSAllocator::GetReservedSize() const
{
    size_t total = 0;
    for (int i = 0; i < kMaxThreads; i++)
        if (AllocatorBase* a = m_Registry[i].load(std::memory_order_acquire))
            total += a->GetReservedSize();
    return total;
}

size_t TLSAllocator::GetPeakAllocatedSize() const
{
    // Threads may have peaked at different moments, so this sum can exceed any total really
    // reached: peaks of 3 MiB and 5 MiB report 8 MiB.
    size_t total = 0;
    for (int i = 0; i < kMaxThreads; i++)
        if (AllocatorBase* a = m_Registry[i].load(std::memory_order_acquire))
            total += a->GetPeakAllocatedSize();
    return total;
}

size_t TLSAllocator::GetOverheadSize() const
{
    size_t total = 0;
    for (int i = 0; i < kMaxThreads; i++)
        if (AllocatorBase* a = m_Registry[i].load(std::memory_order_acquire))
            total += a->GetOverheadSize();
    return total;
}

int TLSAllocator::GetAllocationCount() const
{
    int total = 0;
    for (int i = 0; i < kMaxThreads; i++)
        if (AllocatorBase* a = m_Registry[i].load(std::memory_order_acquire))
            total += a->GetAllocationCount();
    return total;
}

void TLSAllocator::DestroyThreadAllocator(AllocatorBase* allocator)
{
    {
        // The entry is cleared before the destructor runs, so that later walks of the registry no
        // longer find the allocator. Relaxed loads are enough here because the mutex orders the
        // writers.
        Mutex::AutoLock lock(RegistryMutex());
        for (int i = 0; i < kMaxThreads; i++)
            if (m_Registry[i].load(std::memory_order_relaxed) == allocator)
                m_Registry[i].store(nullptr, std::memory_order_release);
    }
    // The object was constructed in memory of the Manager label, so it is destroyed in place and
    // its memory returned under that same label, not with delete.
    allocator->~AllocatorBase();
    m_Owner.Deallocate(allocator, kMemManager);
}

void TLSAllocator::ThreadInitialize(AllocatorBase* allocator)
{
    ThreadSlot* slot = FindSlot(this);
    // A slot this instance already has on the thread is reused first; only then is a free one
    // taken.
    if (slot == nullptr)
        slot = FindSlot(nullptr);
    if (slot == nullptr)
    {
        // No room: the thread works without a temporary allocator.
        DestroyThreadAllocator(allocator);
        return;
    }
    // Ownership passes in with the call, so a different allocator installed earlier is destroyed
    // here. Passing the same one again must not destroy it.
    if (slot->allocator != nullptr && slot->allocator != allocator)
        DestroyThreadAllocator(slot->allocator);
    slot->owner = this;
    slot->allocator = allocator;
    // A thread beyond the registry's 128 entries is served without being counted.
    Mutex::AutoLock lock(RegistryMutex());
    for (int i = 0; i < kMaxThreads; i++)
    {
        if (m_Registry[i].load(std::memory_order_relaxed) == nullptr)
        {
            m_Registry[i].store(allocator, std::memory_order_release);
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    ThreadSlot* slot = FindSlot(this);
    if (slot == nullptr)
        return;
    AllocatorBase* a = slot->allocator;
    // The slot is emptied before the allocator is destroyed, so calls that come back here during
    // the destruction find none. A second cleanup finds no slot and does nothing.
    slot->owner = nullptr;
    slot->allocator = nullptr;
    if (a != nullptr)
        DestroyThreadAllocator(a);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    if (a != nullptr)
        a->FrameMaintenance(cleanup);
}
