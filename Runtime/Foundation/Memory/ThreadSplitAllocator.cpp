#include "Foundation/Memory/ThreadSplitAllocator.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <cstring>
#include <new>

namespace
{
// Guards the creation of the deferred-release lists of every thread-split allocator.
Mutex& ListCreationMutex()
{
    static Mutex mutex;
    return mutex;
}
}

ThreadSplitAllocator::ThreadSplitAllocator(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainHeap,
                                           DynamicHeapAllocator* threadHeap)
    : AllocatorBase(name)
    , m_BucketAllocator(bucketAllocator)
    , m_MainHeap(mainHeap)
    , m_ThreadHeap(threadHeap)
    , m_DeferredList(nullptr)
{
}

ThreadSplitAllocator::~ThreadSplitAllocator() = default;

bool ThreadSplitAllocator::IsMainThread() const
{
    return Thread::CurrentThreadIsMainThread();
}

DynamicHeapAllocator* ThreadSplitAllocator::CurrentHeap() const
{
    return IsMainThread() ? m_MainHeap : m_ThreadHeap;
}

ThreadSplitAllocator::DeferredReleaseList* ThreadSplitAllocator::GetOrCreateList()
{
    DeferredReleaseList* list = m_DeferredList.load(std::memory_order_acquire);
    if (list != nullptr)
        return list;
    Mutex::AutoLock lock(ListCreationMutex());
    list = m_DeferredList.load(std::memory_order_acquire);
    if (list == nullptr)
    {
        void* memory = malloc_internal(sizeof(DeferredReleaseList), 16, kMemManager, kAllocateOptionsCanFail, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        list = new (memory) DeferredReleaseList();
        list->pointers = nullptr;
        list->count = 0;
        list->capacity = 0;
        list->pending.store(0);
        list->mainHeap = m_MainHeap;
        list->threadHeap = m_ThreadHeap;
        m_DeferredList.store(list, std::memory_order_release);
    }
    return list;
}

void ThreadSplitAllocator::ReleaseDeferred()
{
    DeferredReleaseList* list = m_DeferredList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    Mutex::AutoLock lock(list->mutex);
    list->pending.store(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < list->count; i++)
        list->mainHeap->Deallocate(list->pointers[i]);
    list->count = 0;
}

bool ThreadSplitAllocator::QueueRelease(void* p)
{
    DeferredReleaseList* list = GetOrCreateList();
    if (list == nullptr)
        return false;
    Mutex::AutoLock lock(list->mutex);
    if (list->count == list->capacity)
    {
        const uint32_t capacity = list->capacity * 2 > 128 ? list->capacity * 2 : 128;
        void* grown = list->threadHeap->Reallocate(list->pointers, capacity * sizeof(void*), 16);
        if (grown == nullptr)
            return false;
        list->pointers = static_cast<void**>(grown);
        list->capacity = capacity;
    }
    list->pointers[list->count++] = p;
    list->pending.store(1, std::memory_order_release);
    return true;
}

void* ThreadSplitAllocator::Allocate(size_t size, size_t align)
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->CanServe(size, align))
        if (void* p = m_BucketAllocator->Allocate(size, align))
            return p;
    if (!IsMainThread())
        return m_ThreadHeap->Allocate(size, align);
    DeferredReleaseList* list = m_DeferredList.load(std::memory_order_acquire);
    if (list != nullptr && list->pending.load(std::memory_order_acquire) != 0)
        ReleaseDeferred();
    return m_MainHeap->Allocate(size, align);
}

void ThreadSplitAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool ThreadSplitAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        m_BucketAllocator->Deallocate(p);
        return true;
    }
    if (IsMainThread())
        return m_MainHeap->TryDeallocate(p) || m_ThreadHeap->TryDeallocate(p);
    if (m_ThreadHeap->TryDeallocate(p))
        return true;
    // Only blocks of the main thread's heap are queued for it; anything else is declined, so that
    // the owner lookup releases it instead of the queue dropping it.
    if (!m_MainHeap->Contains(p))
        return false;
    if (!QueueRelease(p))
    {
        DebugStringToFile("A block released on a worker thread could not be queued for the main thread; it is kept.", 0, "",
                          __LINE__, kLogModeError);
    }
    return true;
}

bool ThreadSplitAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return true;
    DynamicHeapAllocator* own = CurrentHeap();
    DynamicHeapAllocator* other = own == m_MainHeap ? m_ThreadHeap : m_MainHeap;
    return own->Contains(p) || other->Contains(p);
}

size_t ThreadSplitAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->GetPtrSize(p);
    if (m_MainHeap->Contains(p))
        return m_MainHeap->GetPtrSize(p);
    return m_ThreadHeap->GetPtrSize(p);
}

void* ThreadSplitAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        if (m_BucketAllocator->CanServe(size, align))
            if (void* q = m_BucketAllocator->Reallocate(p, size, align))
                return q;
        void* q = Allocate(size, align);
        if (q == nullptr)
            return nullptr;
        const size_t oldSize = m_BucketAllocator->GetPtrSize(p);
        std::memcpy(q, p, oldSize < size ? oldSize : size);
        m_BucketAllocator->Deallocate(p);
        return q;
    }
    DynamicHeapAllocator* own = CurrentHeap();
    if (own->Contains(p))
        return own->Reallocate(p, size, align);
    DynamicHeapAllocator* other = own == m_MainHeap ? m_ThreadHeap : m_MainHeap;
    const size_t oldSize = other->GetPtrSize(p);
    void* q = own->Allocate(size, align);
    if (q == nullptr)
        return nullptr;  // the old block stays as it was
    std::memcpy(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool ThreadSplitAllocator::CheckIntegrity()
{
    bool sound = m_ThreadHeap->CheckIntegrity();
    if (IsMainThread())
        sound = m_MainHeap->CheckIntegrity() && sound;
    return sound;
}

size_t ThreadSplitAllocator::GetAllocatedSize() const
{
    return m_MainHeap->GetAllocatedSize() + m_ThreadHeap->GetAllocatedSize();
}

size_t ThreadSplitAllocator::GetReservedSize() const
{
    return m_MainHeap->GetReservedSize() + m_ThreadHeap->GetReservedSize();
}

size_t ThreadSplitAllocator::GetOverheadSize() const
{
    return m_MainHeap->GetOverheadSize() + m_ThreadHeap->GetOverheadSize();
}

int ThreadSplitAllocator::GetAllocationCount() const
{
    return m_MainHeap->GetAllocationCount() + m_ThreadHeap->GetAllocationCount();
}

size_t ThreadSplitAllocator::GetPeakAllocatedSize() const
{
    return m_MainHeap->GetPeakAllocatedSize() + m_ThreadHeap->GetPeakAllocatedSize();
}

int ThreadSplitAllocator::GetPendingReleaseCount() const
{
    DeferredReleaseList* list = m_DeferredList.load(std::memory_order_acquire);
    if (list == nullptr)
        return 0;
    Mutex::AutoLock lock(list->mutex);
    return (int)list->count;
}

void ThreadSplitAllocator::FrameMaintenance(bool cleanup)
{
    DeferredReleaseList* list = m_DeferredList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    ReleaseDeferred();
    if (cleanup)
    {
        {
            Mutex::AutoLock lock(list->mutex);
            list->threadHeap->Deallocate(list->pointers);
            list->pointers = nullptr;
            list->count = 0;
            list->capacity = 0;
        }
        ThreadCleanup();
    }
}

void ThreadSplitAllocator::ThreadCleanup()
{
    if (!IsMainThread())
    {
        // An ending worker gives its cached small blocks back to the shared buckets.
        if (m_BucketAllocator != nullptr)
            m_BucketAllocator->FlushCurrentThreadCache();
        return;
    }
    DeferredReleaseList* list = m_DeferredList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    ReleaseDeferred();
    m_DeferredList.store(nullptr, std::memory_order_release);
    if (list->pointers != nullptr)
        list->threadHeap->Deallocate(list->pointers);
    list->~DeferredReleaseList();
    free_alloc_internal(list, kMemManager);
}
