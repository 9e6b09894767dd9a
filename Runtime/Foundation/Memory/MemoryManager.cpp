/*
 * Serves the program's heap requests by label from a set of allocators and sends each release back
 * to the allocator that holds the block. The manager starts with the fallback allocator alone,
 * builds the full set when the main thread first calls ThreadInitialize, and returns to the
 * fallback in Shutdown. An allocation tries a quick step through m_LabelSplits, then the full path
 * through m_LabelAllocators. A release tries the same two tables and then asks the allocators in
 * turn who owns the pointer, so its label is only a hint where to look first. The allocator
 * objects sit in the manager's own arena and the process-wide manager in static storage, so
 * creating them needs no heap.
 */
#include "Foundation/Memory/MemoryManager.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/BucketAllocatorQuickPaths.h"
#include "Foundation/Memory/DebugAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocatorQuickPaths.h"
#include "Foundation/Memory/SystemHeap.h"
#include "Foundation/Memory/SystemHeapAllocator.h"
#include "Foundation/Memory/TLSAllocator.h"
#include "Foundation/Memory/TempStackAllocator.h"
#include "Foundation/Memory/ThreadSplitAllocator.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Foundation/Threads/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The macro drops the value of an entry, so names land in the order of MemLabels.inc. An entry's
// position there has to equal its label value, or GetMemLabelName returns another label's name.
const char* const kMemLabelNames[kMemLabelCount] = {
#define QORVA_MEM_LABEL(name, value) #name,
#include "Foundation/Memory/MemLabels.inc"
#undef QORVA_MEM_LABEL
};

// Room kept between size + align and the top of the address range, so that allocators can add
// headers and rounding without wrapping. With align 16 the largest size AllocateFull accepts is
// 2^64 - 0x10011.
const size_t kOverflowMargin = 0x10000;
// The first size global new refuses. The largest accepted one, 2^64 - 0x10011, is the same that
// AllocateFull accepts at alignment 16, so the two limits must change together.
const size_t kGlobalNewLimit = ~(size_t)0 - 0x10010 + 1;  // 2^64 - 0x10010
const size_t kMainThreadTempSize = 1024 * 1024;
const size_t kOutOfMemoryReportSize = 30720;
const size_t kMiB = 1024 * 1024;

#if QORVA_MEMORY_ON_SYSTEM_HEAP
// A thread's temporary allocator in system-heap builds: it hands every request to one shared,
// locked system heap, so that the sanitizer sees every block.
class ThreadTempAllocator : public AllocatorBase
{
public:
    // The heap is held by reference and has to outlive this object; blockSize is only recorded and
    // limits nothing.
    ThreadTempAllocator(const char* name, AllocatorBase& heap, size_t blockSize)
        : AllocatorBase(name), m_Heap(heap), m_BlockSize(blockSize) {}

    void* Allocate(size_t size, size_t align) override { return m_Heap.Allocate(size, align); }
    void* Reallocate(void* p, size_t size, size_t align) override { return m_Heap.Reallocate(p, size, align); }
    void Deallocate(void* p) override
    {
        // A block that the shared heap does not hold came from another allocator, so the manager
        // searches for its owner.
        if (!m_Heap.TryDeallocate(p))
            GetMemoryManager().Deallocate(p);
    }
    // Answers for the heap that all threads share, so a temporary block of another thread counts
    // as contained too. The size and count figures below likewise cover all threads, not the
    // calling one.
    bool Contains(const void* p) const override { return m_Heap.Contains(p); }
    size_t GetPtrSize(const void* p) const override { return m_Heap.GetPtrSize(p); }
    size_t GetAllocatedSize() const override { return m_Heap.GetAllocatedSize(); }
    size_t GetReservedSize() const override { return m_Heap.GetReservedSize(); }
    size_t GetPeakAllocatedSize() const override { return m_Heap.GetPeakAllocatedSize(); }
    int GetAllocationCount() const override { return m_Heap.GetAllocationCount(); }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    AllocatorBase& m_Heap;
    size_t m_BlockSize;
};
#endif

// Rounds up to a multiple of 16, with 0 meaning 16. Align 8 gives (7 | 15) + 1 = 16, 24 gives (23
// | 15) + 1 = 32, and 64 stays 64. A power of two stays one, and applying it twice changes
// nothing, which AllocateFull relies on when it loops.
size_t RaiseAlignment(size_t align)
{
    return align == 0 ? 16 : ((align - 1) | 15) + 1;
}

// A caller that declared it can cope with null gets a warning in the log, any other an error. The
// request itself is refused by the caller of this function in both cases.
void LogOverflow(bool canFail)
{
    DebugStringToFile("Overflow in memory allocator.", 0, "", __LINE__, canFail ? kLogModeWarning : kLogModeError);
}

void ReportUnownedPointer(const void* p)
{
    char text[128];
    snprintf(text, sizeof(text), "Releasing a pointer that no allocator owns (%p); the block is left alone.", p);
    DebugStringToFile(text, 0, "", __LINE__, kLogModeError);
}
}

// Any value outside the built-in range, negative ones included, reads as "Custom", so a report can
// print a label without checking it.
const char* GetMemLabelName(MemLabelIdentifier label)
{
    if (label >= 0 && label < kMemLabelCount)
        return kMemLabelNames[label];
    return "Custom";
}

// Leaves the manager able to serve requests at once: every label points at the fallback allocator
// and m_IsActive is false. The full set waits for InitializeMainThread, because this may run
// inside a static initialiser.
MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_IsMainThreadInitialized(false)
    , m_IsActive(false)
    , m_IsDebugAllocator(false)
    , m_DebugAllocatorMode(-1)
    , m_TLSAllocator(nullptr)
    , m_BucketAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_ThreadTempHeap(nullptr)
    , m_FirstFreeCustomSlot(0)
    , m_ArenaPosition(0)
{
    for (int i = 0; i < kMaxAllocators; i++)
        m_Allocators[i] = m_MainAllocators[i] = m_ThreadAllocators[i] = nullptr;
    // A free slot stores the index of the next free slot, so the free list needs no memory of its
    // own. The last slot stores kMaxCustomAllocators, which ends the list. Values up to
    // kMaxCustomAllocators therefore mean free and larger ones are allocator pointers; the other
    // methods tell them apart by this test.
    for (int i = 0; i < kMaxCustomAllocators; i++)
        m_CustomAllocators[i] = (uintptr_t)(i + 1);
#if QORVA_MEMORY_ON_SYSTEM_HEAP
    m_FallbackAllocator = CreateInArena<SystemHeapAllocator>("ALLOC_FALLBACK");
#else
    // The fallback is not appended to the allocator list, so Shutdown does not destroy it and it
    // can serve requests afterwards. Only the destructor ends it.
    m_FallbackAllocator = CreateInArena<DynamicHeapAllocator>(kMiB, 0, true, nullptr, "ALLOC_FALLBACK");
#endif
    for (int i = 0; i < kMemLabelCount; i++)
    {
        m_LabelAllocators[i] = m_FallbackAllocator;
        m_LabelSplits[i] = nullptr;
    }
}

// Runs the destructors by hand, as the objects were placed in the arena and must not be passed to
// delete. The fallback goes last because Shutdown points all labels back at it.
MemoryManager::~MemoryManager()
{
    if (m_IsActive)
        Shutdown();
    m_FallbackAllocator->~AllocatorBase();
}

// Constructs a T in the arena by advancing m_ArenaPosition. Space is never handed back: whoever
// retires the object calls its destructor and the bytes stay used.
template<class T, class... Args>
T* MemoryManager::CreateInArena(Args&&... args)
{
    static_assert(alignof(T) <= 64, "arena objects are aligned to at most 64 bytes");
    // Rounds the offset up to T's alignment: offset 100 with alignment 64 becomes 163 & ~63 = 128.
    // Only the offset is rounded, so the arena itself must start on a boundary at least as strict.
    size_t position = (m_ArenaPosition + alignof(T) - 1) & ~(alignof(T) - 1);
    if (position + sizeof(T) > kArenaSize)
    {
        // Goes straight to stderr, since the logging functions could need the allocators that are
        // just being built.
        fprintf(stderr, "Memory manager arena exhausted\n");
        abort();
    }
    m_ArenaPosition = position + sizeof(T);
    return new (m_Arena + position) T(std::forward<Args>(args)...);
}

// The three arrays run in parallel: one index describes an allocator and the heaps behind it, null
// where there is none. The order of the calls is the order in which FindOwningAllocator asks, and
// Shutdown destroys in reverse.
void MemoryManager::AppendAllocator(AllocatorBase* allocator, AllocatorBase* mainHeap, AllocatorBase* threadHeap)
{
    m_Allocators[m_NumAllocators] = allocator;
    m_MainAllocators[m_NumAllocators] = mainHeap;
    m_ThreadAllocators[m_NumAllocators] = threadHeap;
    m_NumAllocators++;
}

#if QORVA_MEMORY_ON_SYSTEM_HEAP
// Every allocator of the list is a system heap; the worker heaps of DEFAULT and GFX stay separate
// allocators so that labels Thread and GfxThread keep their own accounting.
void MemoryManager::SetupNormalAllocators()
{
    AllocatorBase* defaultThread = CreateInArena<SystemHeapAllocator>("ALLOC_DEFAULT_THREAD");
    AllocatorBase* defaultAllocator = CreateInArena<SystemHeapAllocator>("ALLOC_DEFAULT");
    // The worker heap is entered beside its allocator, so the owner search, the totals and
    // Shutdown reach it although the allocator in front knows nothing of it.
    AppendAllocator(defaultAllocator, nullptr, defaultThread);
    AllocatorBase* tempJob = CreateInArena<SystemHeapAllocator>("ALLOC_TEMP_JOB");
    AppendAllocator(tempJob, nullptr, nullptr);
    AllocatorBase* gfxThread = CreateInArena<SystemHeapAllocator>("ALLOC_GFX_THREAD");
    AllocatorBase* gfx = CreateInArena<SystemHeapAllocator>("ALLOC_GFX");
    AppendAllocator(gfx, nullptr, gfxThread);
    AllocatorBase* cacheObjects = CreateInArena<SystemHeapAllocator>("ALLOC_CACHEOBJECTS");
    AppendAllocator(cacheObjects, nullptr, nullptr);
    AllocatorBase* typeTree = CreateInArena<SystemHeapAllocator>("ALLOC_TYPETREE");
    AppendAllocator(typeTree, nullptr, nullptr);
    AllocatorBase* profiler = CreateInArena<SystemHeapAllocator>("ALLOC_PROFILER");
    AppendAllocator(profiler, nullptr, nullptr);
    MapNormalLabels(defaultAllocator, tempJob, gfx, cacheObjects, typeTree, profiler, defaultThread, gfxThread);
}
#else
// The shared bucket allocator; for DEFAULT, GFX, CACHEOBJECTS, TYPETREE and PROFILER a main-thread
// heap, a worker-thread heap and the thread-split allocator over both; the linear job allocator
// after DEFAULT.
void MemoryManager::SetupNormalAllocators()
{
    // Shared by the five thread-split allocators below and kept out of the list. That is why the
    // totals add it separately and Shutdown destroys it after all of them.
    m_BucketAllocator = CreateInArena<BucketAllocator>("ALLOC_BUCKET", 16, 8, 4 * kMiB, 1);
    struct SplitLayout
    {
        const char* name;
        const char* mainName;
        size_t mainPool;
        const char* threadName;
        size_t threadPool;
        size_t threshold;
    };
    // The order is significant: the MapNormalLabels call below picks splits and worker heaps by
    // index, so a row that moves also moves its labels.
    const SplitLayout layouts[] = {
        {"ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", 4 * kMiB, "ALLOC_DEFAULT_THREAD", 1 * kMiB, 1024},
        {"ALLOC_GFX", "ALLOC_GFX_MAIN", 4 * kMiB, "ALLOC_GFX_THREAD", 1 * kMiB, 0},
        {"ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", 8 * kMiB, "ALLOC_CACHEOBJECTS_THREAD", 2 * kMiB, 0},
        {"ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", 4 * kMiB, "ALLOC_TYPETREE_THREAD", 1 * kMiB, 0},
        {"ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", 4 * kMiB, "ALLOC_PROFILER_THREAD", 4 * kMiB, 0},
    };
    AllocatorBase* splits[5];
    AllocatorBase* threadHeaps[5];
    AllocatorBase* tempJob = nullptr;
    for (int i = 0; i < 5; i++)
    {
        const SplitLayout& layout = layouts[i];
        DynamicHeapAllocator* mainHeap = CreateInArena<DynamicHeapAllocator>(layout.mainPool, layout.threshold, false, nullptr, layout.mainName);
        DynamicHeapAllocator* threadHeap = CreateInArena<DynamicHeapAllocator>(layout.threadPool, layout.threshold, true, nullptr, layout.threadName);
        splits[i] = CreateInArena<ThreadSplitAllocator>(layout.name, m_BucketAllocator, mainHeap, threadHeap);
        threadHeaps[i] = threadHeap;
        AppendAllocator(splits[i], mainHeap, threadHeap);
        // Puts the job allocator second in the list, the same place it has in the system-heap
        // set-up.
        if (i == 0)
        {
            tempJob = CreateInArena<ThreadsafeLinearAllocator>(kMiB, 64, "ALLOC_TEMP_JOB");
            AppendAllocator(tempJob, nullptr, nullptr);
        }
    }
    // The last two arguments are bare worker heaps, so the labels Thread and GfxThread bypass the
    // thread-split layer and are served from the worker heap on whichever thread they are used.
    MapNormalLabels(splits[0], tempJob, splits[1], splits[2], splits[3], splits[4], threadHeaps[0], threadHeaps[1]);
    // Records for each label the split allocator that serves it. Labels mapped to a worker heap or
    // the job allocator match none of the five and keep null, which keeps them off the quick
    // paths.
    for (int label = 0; label < kMemLabelCount; label++)
        for (int i = 0; i < 5; i++)
            if (m_LabelAllocators[label] == splits[i])
                m_LabelSplits[label] = static_cast<ThreadSplitAllocator*>(splits[i]);
}
#endif

// Gives every label the default allocator first and then overwrites the exceptions, so a newly
// added label works without an entry here. The loop has to stay ahead of the single assignments or
// it would undo them.
void MemoryManager::MapNormalLabels(AllocatorBase* defaultAllocator, AllocatorBase* tempJob, AllocatorBase* gfx, AllocatorBase* cacheObjects,
                                    AllocatorBase* typeTree, AllocatorBase* profiler, AllocatorBase* defaultThread, AllocatorBase* gfxThread)
{
    for (int i = 0; i < kMemLabelCount; i++)
        m_LabelAllocators[i] = defaultAllocator;
    m_LabelAllocators[kMemTempJobAlloc] = tempJob;
    const MemLabelIdentifier gfxLabels[] = {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture};
    for (MemLabelIdentifier label : gfxLabels)
        m_LabelAllocators[label] = gfx;
    m_LabelAllocators[kMemTypeTree] = typeTree;
    m_LabelAllocators[kMemThread] = defaultThread;
    m_LabelAllocators[kMemGfxThread] = gfxThread;
    m_LabelAllocators[kMemTextureCache] = cacheObjects;
    m_LabelAllocators[kMemSerialization] = cacheObjects;
    m_LabelAllocators[kMemFile] = cacheObjects;
    m_LabelAllocators[kMemProfiler] = profiler;
    m_LabelAllocators[kMemMemoryProfiler] = profiler;
    m_LabelAllocators[kMemMemoryProfilerString] = profiler;
}

// Sends all labels to one checking allocator. No split is recorded, so the quick paths decline and
// each request reaches it.
void MemoryManager::SetupDebugAllocators()
{
    QorvaStr value = GetFirstValueForARGV("debugallocator");
    // Only the first character counts: a value starting with 0 selects mode 0, one starting with 1
    // selects mode 1 (so "10" does too), and anything else, or no value, selects 2.
    m_DebugAllocatorMode = !value.empty() && value[0] == '0' ? 0 : (!value.empty() && value[0] == '1' ? 1 : 2);
    DebugAllocator* debugAllocator = CreateInArena<DebugAllocator>("ALLOC_DEBUG");
    debugAllocator->SetGuardMode(m_DebugAllocatorMode);
    AppendAllocator(debugAllocator, nullptr, nullptr);
    for (int i = 0; i < kMemLabelCount; i++)
        m_LabelAllocators[i] = debugAllocator;
}

// Builds the full set of allocators and then switches the manager over to it. Anything allocated
// on the way, such as strings from the command line lookup, still comes from the fallback, because
// m_IsActive is set last.
void MemoryManager::InitializeMainThread()
{
    if (HasARGV("debugallocator"))
    {
        m_IsDebugAllocator = true;
        SetupDebugAllocators();
    }
    else
    {
        SetupNormalAllocators();
    }
    m_TLSAllocator = CreateInArena<TLSAllocator>("ALLOC_TEMP_THREAD", *this);
    // The set-up above left this label on the default allocator, and with thread-split allocators
    // its split was recorded as well. The loop below clears that record; otherwise the quick path
    // would serve temporary requests from the default allocator's buckets.
    m_LabelAllocators[kMemTempAlloc] = m_TLSAllocator;
#if QORVA_MEMORY_ON_SYSTEM_HEAP
    m_ThreadTempHeap = CreateInArena<SystemHeapAllocator>("ALLOC_TEMP_THREAD");
    // The shared temporary heap is entered as the heap behind the thread-local allocator, so it is
    // searched, counted and destroyed along with it.
    AppendAllocator(m_TLSAllocator, m_ThreadTempHeap, nullptr);
#else
    AppendAllocator(m_TLSAllocator, nullptr, nullptr);
#endif
    // The quick paths serve only labels whose allocator is still the thread-split one.
    for (int label = 0; label < kMemLabelCount; label++)
        if (m_LabelSplits[label] != nullptr && static_cast<AllocatorBase*>(m_LabelSplits[label]) != m_LabelAllocators[label])
            m_LabelSplits[label] = nullptr;
    // Shutdown does not reset this flag, so the set is built once in a manager's life; a later
    // ThreadInitialize leaves requests on the fallback.
    m_IsMainThreadInitialized = true;
    // Must follow all the assignments above: once it is true, AllocateFull uses m_TLSAllocator
    // without a null check.
    m_IsActive = true;
}

// Gives the calling thread its temporary allocator. The main thread's first call also builds the
// whole set, so it has to come before the workers' calls: a worker that arrives while the manager
// is inactive returns without one.
void MemoryManager::ThreadInitialize(size_t tempSize)
{
    if (!m_IsMainThreadInitialized && Thread::CurrentThreadIsMainThread())
        InitializeMainThread();
    if (m_IsDebugAllocator || !m_IsActive)
        return;
#if QORVA_MEMORY_ON_SYSTEM_HEAP
    void* memory = Allocate(sizeof(ThreadTempAllocator), 16, kMemManager, kAllocateOptionsNone, __FILE__, 914);
    if (memory == nullptr)
        return;  // reported; the thread works without a temporary allocator
    AllocatorBase* allocator = new (memory) ThreadTempAllocator("ALLOC_TEMP_THREAD", *m_ThreadTempHeap, tempSize);
#else
    void* memory = Allocate(sizeof(TempStackAllocator), 16, kMemManager, kAllocateOptionsNone, __FILE__, 914);
    if (memory == nullptr)
        return;  // reported; the thread works without a temporary allocator
    // The main thread's overflow goes to the job allocator, every other thread's to TempOverflow.
    const MemLabelIdentifier overflowLabel = Thread::CurrentThreadIsMainThread() ? kMemTempJobAlloc : kMemTempOverflow;
    // The overflow label names where requests go that the stack cannot take, which is why it must
    // not be kMemTempAlloc itself.
    AllocatorBase* allocator = new (memory) TempStackAllocator(tempSize, overflowLabel, "ALLOC_TEMP_THREAD", this);
#endif
    m_TLSAllocator->ThreadInitialize(allocator);
}

// Lets each listed allocator drop what it holds for the calling thread. On the main thread it also
// shuts the manager down, so the main thread must come last, after the workers have stopped using
// the allocators.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; i++)
        m_Allocators[i]->ThreadCleanup();
    if (Thread::CurrentThreadIsMainThread() && m_IsActive)
        Shutdown();
}

// Closes the ways in before it destroys anything: first the quick table, then the thread-local
// allocator and the active flag. From then on new requests go to the fallback. The arena position
// is not set back.
void MemoryManager::Shutdown()
{
    for (int i = 0; i < kMemLabelCount; i++)
        m_LabelSplits[i] = nullptr;
    m_TLSAllocator = nullptr;
    m_IsActive = false;
    // Destroys in reverse order of creation, and each allocator before the heaps behind it,
    // because a thread-split allocator refers to both of them.
    for (int i = m_NumAllocators - 1; i >= 0; i--)
    {
        m_Allocators[i]->~AllocatorBase();
        if (m_MainAllocators[i] != nullptr)
            m_MainAllocators[i]->~AllocatorBase();
        if (m_ThreadAllocators[i] != nullptr)
            m_ThreadAllocators[i]->~AllocatorBase();
        m_Allocators[i] = m_MainAllocators[i] = m_ThreadAllocators[i] = nullptr;
    }
    m_NumAllocators = 0;
    // Has to wait until here, as every thread-split allocator destroyed above was built on it.
    if (m_BucketAllocator != nullptr)
        m_BucketAllocator->~BucketAllocator();
    m_BucketAllocator = nullptr;
    m_ThreadTempHeap = nullptr;
    SystemHeapReleaseKeptBlocks();
    // Restores the state the constructor left, so a label lookup after shutdown still yields a
    // live allocator.
    for (int i = 0; i < kMemLabelCount; i++)
        m_LabelAllocators[i] = m_FallbackAllocator;
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; i++)
        m_Allocators[i]->FrameMaintenance(cleanup);
    // Large blocks the system heap kept for reuse within the frame go back to the system.
    SystemHeapReleaseKeptBlocks();
}

// Touches only the calling thread's temporary allocator, unlike FrameMaintenance, which walks the
// whole list. Does nothing on a thread without one or after Shutdown.
void MemoryManager::ThreadTempFrameMaintenance()
{
    if (m_TLSAllocator != nullptr)
        if (AllocatorBase* temp = m_TLSAllocator->GetCurrentThreadAllocator())
            temp->FrameMaintenance(false);
}

// Built-in labels are read without a lock, since their table changes only during set-up and
// shutdown. A custom label is kMemFirstCustomLabel plus its slot; an unknown label or a free slot
// gives null, which callers must handle.
AllocatorBase* MemoryManager::GetAllocatorForLabel(MemLabelIdentifier label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelAllocators[label];
    int slot = (int)label - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMaxCustomAllocators)
        return nullptr;
    // The lock covers the reading of the slot, not the use of the pointer afterwards. A custom
    // allocator therefore has to stay alive until no request under its label is running.
    Mutex::AutoLock lock(m_CustomLock);
    uintptr_t value = m_CustomAllocators[slot];
    return value <= (uintptr_t)kMaxCustomAllocators ? nullptr : reinterpret_cast<AllocatorBase*>(value);
}

// Takes the head of the free list and returns the label, or -1 for a null allocator or when no
// slot is free. In a fresh manager two calls take slots 0 and 1 and leave the head at 2. Removing
// slot 0 stores 2 in it and makes it the head, so the next call gets slot 0 again. The caller
// keeps ownership of the allocator.
int MemoryManager::AddCustomAllocator(AllocatorBase* allocator)
{
    Mutex::AutoLock lock(m_CustomLock);
    if (allocator == nullptr || m_FirstFreeCustomSlot >= kMaxCustomAllocators)
        return -1;
    int slot = m_FirstFreeCustomSlot;
    // The link has to be read before the pointer below overwrites it, or the rest of the free list
    // is lost.
    m_FirstFreeCustomSlot = (int)m_CustomAllocators[slot];
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return kMemFirstCustomLabel + slot;
}

void MemoryManager::RemoveCustomAllocator(int label)
{
    int slot = label - kMemFirstCustomLabel;
    Mutex::AutoLock lock(m_CustomLock);
    // Ignores labels out of range and slots already free. Without the second test, removing a
    // label twice would link the slot to itself and hand it out twice.
    if (slot < 0 || slot >= kMaxCustomAllocators || m_CustomAllocators[slot] <= (uintptr_t)kMaxCustomAllocators)
        return;
    m_CustomAllocators[slot] = (uintptr_t)m_FirstFreeCustomSlot;
    // The freed slot is the next one given out, so an old label kept by a caller may soon stand
    // for a different allocator.
    m_FirstFreeCustomSlot = slot;
}

// Asks every allocator in turn whether it holds p, which makes it the slow last resort of releases
// and moves. Returns null when none does.
AllocatorBase* MemoryManager::FindOwningAllocator(const void* p)
{
    for (int i = 0; i < m_NumAllocators; i++)
    {
        AllocatorBase* a = m_Allocators[i];
        // The allocator in front is asked before its heaps, so a block goes back through the layer
        // that keeps its accounts. If it is not assigned it is skipped, but its heaps are still
        // asked.
        if (a->IsAssigned() && a->Contains(p))
            return a;
        if (m_MainAllocators[i] != nullptr && m_MainAllocators[i]->Contains(p))
            return m_MainAllocators[i];
        if (m_ThreadAllocators[i] != nullptr && m_ThreadAllocators[i]->Contains(p))
            return m_ThreadAllocators[i];
    }
    // Asked even while the full set is active, because blocks handed out before the set-up live on
    // and may be released at any time.
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        // Held over the whole scan, so no slot can be freed or refilled while its allocator is
        // being asked.
        Mutex::AutoLock lock(m_CustomLock);
        for (int i = 0; i < kMaxCustomAllocators; i++)
        {
            if (m_CustomAllocators[i] <= (uintptr_t)kMaxCustomAllocators)
                continue;
            AllocatorBase* a = reinterpret_cast<AllocatorBase*>(m_CustomAllocators[i]);
            if (a->Contains(p))
                return a;
        }
    }
    if (m_TLSAllocator != nullptr && m_TLSAllocator->Contains(p))
        return m_TLSAllocator;
    return nullptr;
}

// A built-in label served by a thread-split allocator: its bucket allocator, or on the main thread
// its main heap's front pool, without the layers between (the same block, counters and labels as
// the full path gives; a null from either is left to the full path).
inline void* MemoryManager::AllocateQuick(size_t size, size_t align, MemLabelIdentifier label)
{
    // The cast turns a negative label into a huge number, so one comparison rejects both ends of
    // the range. Size 0 and alignments above 16 need treatment that only the full path gives.
    if ((uint32_t)label >= (uint32_t)kMemLabelCount || size == 0 || align > 16)
        return nullptr;
    // The entry is null before set-up, after Shutdown, with the debug allocator and for labels
    // without a split, so this one test replaces a check of m_IsActive.
    ThreadSplitAllocator* split = m_LabelSplits[label];
    // Passing 16 matches the full path, where RaiseAlignment turns any alignment from 0 to 16 into
    // 16.
    return split != nullptr ? split->AllocateQuick(size, 16) : nullptr;
}

// A bucket block, or on the main thread a block of the label's main-heap pools. Bucket blocks and
// pools never overlap, so a block found in a pool is that heap's.
__attribute__((always_inline)) inline bool MemoryManager::DeallocateQuick(void* p, MemLabelIdentifier label)
{
    if ((uint32_t)label >= (uint32_t)kMemLabelCount || p == nullptr)
        return false;
    ThreadSplitAllocator* split = m_LabelSplits[label];
    return split != nullptr && split->TryDeallocateQuick(p);
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line)
{
    // Null here means the quick step declined, not that memory ran out; limits, fallback and
    // reporting are left to the full path.
    if (void* p = AllocateQuick(size, align, label))
        return p;
    return AllocateFull(size, align, label, options, file, line);
}

// Inlined into its callers: the temporary labels' requests run it on every call.
__attribute__((always_inline)) inline void* MemoryManager::AllocateFull(size_t size, size_t align, MemLabelIdentifier label, int options,
                                                                        const char* file, int line)
{
    // Runs at most twice. Only a temporary request that the thread's allocator could not serve
    // comes round again, now under kMemTempOverflow, and that label always leaves through a
    // return.
    while (true)
    {
        if (size == 0)
            size = 1;
        align = RaiseAlignment(align);
        // The sum is arranged as a subtraction so that the test itself cannot wrap. The refusal is
        // logged even for callers that can cope with null, and no out-of-memory report follows.
        if (size > ~(size_t)0 - align - kOverflowMargin)
        {
            LogOverflow((options & kAllocateOptionsCanFail) != 0);
            return nullptr;
        }
        // Before set-up and after Shutdown the label is ignored. A null from the fallback is
        // returned without a report.
        if (!m_IsActive)
            return m_FallbackAllocator->Allocate(size, align);
        if (label != kMemTempAlloc)
        {
            // Built-in labels are one table index; custom ones take the slot lookup.
            AllocatorBase* allocator = (uint32_t)label < (uint32_t)kMemLabelCount ? m_LabelAllocators[label] : GetAllocatorForLabel(label);
            void* p = allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
            // The report does not stop the program: null is returned either way, and callers
            // without kAllocateOptionsCanFail have to expect it too.
            if (p == nullptr && (options & kAllocateOptionsCanFail) == 0)
                ReportOutOfMemory(size, align, label, line, file);
            return p;
        }
        void* p = m_TLSAllocator->Allocate(size, align);
        if (p != nullptr)
            return p;
        // Reached when the thread's temporary allocator gave null; the request is retried as an
        // ordinary heap block.
        label = kMemTempOverflow;
    }
}

// Resizes within the allocator of the label when that holds the block, and otherwise moves the
// block there. A null p acts as Allocate, and size 0 releases p and returns null, so null with
// size 0 is no failure.
void* MemoryManager::Reallocate(void* p, size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    align = RaiseAlignment(align);
    if (size > ~(size_t)0 - align - kOverflowMargin)
    {
        LogOverflow((options & kAllocateOptionsCanFail) != 0);
        return nullptr;
    }
    if (!m_IsActive)
    {
        // A block from another allocator falls through to the move below, which copies it into the
        // fallback.
        if (m_FallbackAllocator->Contains(p))
            return m_FallbackAllocator->Reallocate(p, size, align);
    }
    else if (label == kMemTempAlloc)
    {
        // If the thread has a temporary allocator but p is not in it, the label stays as it is, so
        // the move below brings an overflowed block back into temporary memory when there is room.
        if (m_TLSAllocator->GetCurrentThreadAllocator() != nullptr && m_TLSAllocator->Contains(p))
            return m_TLSAllocator->Reallocate(p, size, align);
        // Without a temporary allocator on this thread the new block is requested from the
        // overflow label directly.
        if (m_TLSAllocator->GetCurrentThreadAllocator() == nullptr)
            label = kMemTempOverflow;
    }
    else
    {
        AllocatorBase* allocator = GetAllocatorForLabel(label);
        if (allocator != nullptr && allocator->Contains(p))
        {
            void* result = allocator->Reallocate(p, size, align);
            if (result == nullptr && (options & kAllocateOptionsCanFail) == 0)
                ReportOutOfMemory(size, align, label, line, file);
            return result;
        }
    }

    // The block belongs to another allocator: move it.
    AllocatorBase* owner = FindOwningAllocator(p);
    // Checked before a new block is requested: without an owner the old size is unknown, so
    // nothing could be copied.
    if (owner == nullptr)
    {
        ReportUnownedPointer(p);
        return nullptr;
    }
    void* block = Allocate(size, align, label, options, file, line);
    if (block == nullptr)
        return nullptr;  // the old block stays valid
    size_t oldSize = owner->GetPtrSize(p);
    // Copies the smaller of the two sizes: growing 24 bytes to 64 copies 24, shrinking 64 to 24
    // copies 24. Anything beyond the old content is left uninitialised.
    std::memcpy(block, p, oldSize < size ? oldSize : size);
    // Released through the owner found above and not through the label, because the label now
    // names the allocator of the new block. It has to come after the copy.
    owner->Deallocate(p);
    return block;
}

void MemoryManager::Deallocate(void* p, MemLabelIdentifier label)
{
    if (DeallocateQuick(p, label))
        return;
    DeallocateFull(p, label);
}

// The release after the quick step declined, in a frame of its own: the quick release saves no
// registers and ends in a jump to the block's release.
__attribute__((noinline)) void MemoryManager::DeallocateFull(void* p, MemLabelIdentifier label)
{
    if (p == nullptr)
        return;
    // While inactive every label maps to the fallback, which may not hold this block, so the owner
    // is searched instead.
    if (!m_IsActive)
    {
        Deallocate(p);
        return;
    }
    if (label == kMemTempAlloc)
    {
        if (m_TLSAllocator->TryDeallocate(p))
            return;
        // Mirrors AllocateFull, where a temporary request that did not fit was served under this
        // label.
        label = kMemTempOverflow;
    }
    AllocatorBase* allocator = (uint32_t)label < (uint32_t)kMemLabelCount ? m_LabelAllocators[label] : GetAllocatorForLabel(label);
    // TryDeallocate declines a block that is not the allocator's own. A wrong label thus costs
    // only the search below and does not damage another heap.
    if (allocator != nullptr && allocator->TryDeallocate(p))
        return;
    Deallocate(p);
}

void MemoryManager::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    AllocatorBase* owner = FindOwningAllocator(p);
    if (owner != nullptr)
    {
        owner->Deallocate(p);
        return;
    }
    // Nobody owns it: handing it to the system heap could corrupt it, so it is reported and leaked.
    ReportUnownedPointer(p);
}

// Fills the caller's buffer and allocates nothing itself. The result is always terminated and
// simply cut off when it does not fit; a size of 0 leaves the buffer untouched.
void MemoryManager::BuildOutOfMemoryReport(size_t size, size_t align, MemLabelIdentifier label, int line, const char* file,
                                           char* buffer, size_t bufferSize)
{
    size_t used = 0;
    auto append = [&](const char* format, auto... args) {
        if (used >= bufferSize)
            return;
        int written = snprintf(buffer + used, bufferSize - used, format, args...);
        // snprintf returns the length it wanted, not what it stored. With 100 bytes and 90 used, a
        // line of 40 characters stores 9 and a terminator, used becomes 130, and the check above
        // then stops all later lines.
        if (written > 0)
            used += (size_t)written;
    };
    if (bufferSize == 0)
        return;
    buffer[0] = '\0';
    append("%s", "Could not allocate memory: System out of memory!\n");
    append("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, (int)align, GetMemLabelName(label));
    append("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
    append("%s", "Memory overview\n\n");
    for (int i = 0; i < m_NumAllocators; i++)
    {
        AllocatorBase* a = m_Allocators[i];
        // Shutdown clears entries one by one before it resets the count, so a report made in
        // between can meet a null.
        if (a == nullptr)
            continue;
        append("[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", a->GetName(), a->GetAllocatedSize(),
               a->GetPeakAllocatedSize(), a->GetReservedSize());
    }
}

// Logs the request and the state of the listed allocators and then returns. The calling thread
// needs some 30 KB of free stack for the text.
void MemoryManager::ReportOutOfMemory(size_t size, size_t align, MemLabelIdentifier label, int line, const char* file)
{
    // Built on the stack: the heap is what just failed.
    char text[kOutOfMemoryReportSize];
    BuildOutOfMemoryReport(size, align, label, line, file, text, sizeof(text));
    // Passed as an argument and not as the format, so that a percent sign in a file name is not
    // taken for a conversion.
    printf_console("%s", text);
    DebugStringToFile(text, 0, "", __LINE__, 0x8011);
}

// Sums the bucket allocator, the listed allocators and the registered custom ones. What the
// fallback holds is not included, so blocks from before the set-up do not show here.
size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetAllocatedSize() : 0;
    for (int i = 0; i < m_NumAllocators; i++)
    {
        total += m_Allocators[i]->GetAllocatedSize();
        // A thread-split allocator counts its heaps itself; the system-heap set-up keeps them apart.
        if (UsesSystemHeap() && m_MainAllocators[i] != nullptr)
            total += m_MainAllocators[i]->GetAllocatedSize();
        if (UsesSystemHeap() && m_ThreadAllocators[i] != nullptr)
            total += m_ThreadAllocators[i]->GetAllocatedSize();
    }
    Mutex::AutoLock lock(m_CustomLock);
    for (int i = 0; i < kMaxCustomAllocators; i++)
        if (m_CustomAllocators[i] > (uintptr_t)kMaxCustomAllocators)
            total += reinterpret_cast<AllocatorBase*>(m_CustomAllocators[i])->GetAllocatedSize();
    return total;
}

// Covers the same allocators as GetTotalAllocatedMemory; the two must stay in step, because their
// difference is reported as unused memory.
size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetReservedSize() : 0;
    for (int i = 0; i < m_NumAllocators; i++)
    {
        total += m_Allocators[i]->GetReservedSize();
        // A thread-split allocator counts its heaps itself; the system-heap set-up keeps them apart.
        if (UsesSystemHeap() && m_MainAllocators[i] != nullptr)
            total += m_MainAllocators[i]->GetReservedSize();
        if (UsesSystemHeap() && m_ThreadAllocators[i] != nullptr)
            total += m_ThreadAllocators[i]->GetReservedSize();
    }
    Mutex::AutoLock lock(m_CustomLock);
    for (int i = 0; i < kMaxCustomAllocators; i++)
        if (m_CustomAllocators[i] > (uintptr_t)kMaxCustomAllocators)
            total += reinterpret_cast<AllocatorBase*>(m_CustomAllocators[i])->GetReservedSize();
    return total;
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    // The totals are taken one after the other without a common lock, so while other threads
    // allocate the result is only approximate.
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

// The process-wide manager lives in static storage so that the first allocation of the process,
// often made by a static initialiser, can construct it before any heap exists.
namespace
{
// Aligned to 64 to suit the strictest object that CreateInArena admits.
alignas(64) unsigned char gMemoryManagerStorage[sizeof(MemoryManager)];
// Set at load time, before any static initialiser runs, so the null test in GetMemoryManager is
// valid from the very first allocation.
MemoryManager* gMemoryManager = nullptr;
}

// Constructs the manager on first use. The pointer is assigned only after the constructor returns,
// so nothing in the constructor may allocate through the manager, and the first call must come
// while the process has a single thread. Nothing here destroys the object, which lets static
// destructors still release blocks after Shutdown.
MemoryManager& GetMemoryManager()
{
    if (gMemoryManager == nullptr)
        gMemoryManager = new (gMemoryManagerStorage) MemoryManager();
    return *gMemoryManager;
}

void InitializeMemoryManager()
{
    // The caller is the main thread; record it when the core services have not yet.
    if (Thread::mainThreadId == 0)
        Thread::mainThreadId = Thread::GetCurrentThreadID();
    // ThreadInitialize builds the allocators only on the thread recorded as the main one, which is
    // why the id is filled in first.
    GetMemoryManager().ThreadInitialize(kMainThreadTempSize);
}

// Must be called on the main thread; on another thread ThreadCleanup would drop only that thread's
// state and leave the manager running.
void ShutdownMemoryManager()
{
    GetMemoryManager().ThreadCleanup();
}

// Decides without a frame of its own: a small request the calling thread's bucket cache holds an
// element for is served here; anything else jumps to the half that serves it.
void* malloc_internal(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line)
{
    // Read directly and not through GetMemoryManager, so the quick route contains no construction.
    // A null goes to the full half, which creates the manager.
    const MemoryManager* manager = gMemoryManager;
    if (manager != nullptr && manager->HasQuickStep(size, align, label))
    {
        // The split is used without a null check here: HasQuickStep has to have confirmed that
        // this label has one.
        BucketAllocator* buckets = manager->m_LabelSplits[label]->GetBucketAllocator();
        if (buckets != nullptr && buckets->CanServe(size, align))
            if (void* p = buckets->AllocateFromThreadCache(size))
                return p;
        // An empty thread cache or a size the buckets do not take is no failure; this half tries
        // the split allocator's other quick routes before the full path.
        return MemoryManager::AllocateInProcessManagerQuickFirst(size, align, label, options, file, line);
    }
    return MemoryManager::AllocateInProcessManagerFull(size, align, label, options, file, line);
}

__attribute__((noinline)) void* MemoryManager::AllocateInProcessManagerQuickFirst(size_t size, size_t align, MemLabelIdentifier label,
                                                                                 int options, const char* file, int line)
{
    MemoryManager* manager = gMemoryManager;
    // malloc_internal calls this only after HasQuickStep passed, so the label and size checks of
    // MemoryManager::AllocateQuick are not repeated.
    if (void* p = manager->m_LabelSplits[label]->AllocateQuick(size, 16))
        return p;
    return manager->AllocateFull(size, align, label, options, file, line);
}

__attribute__((noinline)) void* MemoryManager::AllocateInProcessManagerFull(size_t size, size_t align, MemLabelIdentifier label, int options,
                                                                           const char* file, int line)
{
    return GetMemoryManager().AllocateFull(size, align, label, options, file, line);
}

void* calloc_internal(size_t count, size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line)
{
    size_t total;
    // Catches a product that does not fit: 2^32 elements of 2^32 bytes would wrap to 0 and yield a
    // tiny block for a huge array.
    if (__builtin_mul_overflow(count, size, &total))
    {
        LogOverflow((options & kAllocateOptionsCanFail) != 0);
        return nullptr;
    }
    // A total of 0 still gives a block of its own, as AllocateFull raises the size to 1; the
    // memset then clears nothing.
    void* p = GetMemoryManager().Allocate(total, align, label, options, file, line);
    if (p != nullptr)
        std::memset(p, 0, total);
    return p;
}

void* realloc_internal(void* p, size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(p, size, align, label, options, file, line);
}

// The quick release without a frame; anything else jumps to the full one.
void free_alloc_internal(void* p, MemLabelIdentifier label)
{
    // With no manager yet the quick step is skipped, and the full half constructs one before it
    // looks at the pointer.
    MemoryManager* manager = gMemoryManager;
    if (manager != nullptr && manager->DeallocateQuick(p, label))
        return;
    MemoryManager::DeallocateInProcessManagerFull(p, label);
}

__attribute__((noinline)) void MemoryManager::DeallocateInProcessManagerFull(void* p, MemLabelIdentifier label)
{
    GetMemoryManager().DeallocateFull(p, label);
}

void* operator new(size_t size, MemLabelIdentifier label, size_t align, const char* file, int line)
{
    return malloc_internal(size, align, label, kAllocateOptionsNone, file, line);
}

// The two extra strings only tell this overload apart from the one above; both serve the request
// alike.
void* operator new(size_t size, MemLabelIdentifier label, size_t align, const char*, const char*, const char* file, int line)
{
    return malloc_internal(size, align, label, kAllocateOptionsNone, file, line);
}

// The counterpart of the labelled new above, called by the language when a constructor throws
// inside such a new expression. Its parameters after the pointer have to match those of that
// operator new, or the block would leak.
void operator delete(void* p, MemLabelIdentifier label, size_t, const char*, int)
{
    free_alloc_internal(p, label);
}

void operator delete(void* p, MemLabelIdentifier label, size_t, const char*, const char*, const char*, int)
{
    free_alloc_internal(p, label);
}

// The program's global new and delete go through the manager (label NewDelete). A throwing new
// never returns null: after the report the process stops. Only the no-throw forms return null.
namespace
{
// The file argument is a tag such as "Overloaded New" and not a path, so the line reads "Out of
// memory: Overloaded New of 64 bytes cannot be served; stopping."
[[noreturn]] void AbortGlobalNew(const char* reason, size_t size, const char* file)
{
    fprintf(stderr, "%s: %s of %zu bytes cannot be served; stopping.\n", reason, file, size);
    fflush(stderr);
    abort();
}

// Common body of the global new forms. Callers replace size 0 beforehand, because this route asks
// the allocators directly and skips the step in AllocateFull that raises 0 to 1.
void* GlobalOperatorNewImpl(size_t size, size_t align, const char* file, bool mayReturnNull)
{
    if (size >= kGlobalNewLimit)
    {
        LogOverflow(false);
        if (mayReturnNull)
            return nullptr;
        AbortGlobalNew("Overflow in memory allocator", size, file);
    }
    align = RaiseAlignment(align);
    MemoryManager& manager = GetMemoryManager();
    void* p;
    if (manager.IsActive())
    {
        // Declines alignments above 16, so over-aligned forms of new take the allocator's full
        // route below.
        if (void* quick = manager.AllocateQuick(size, align, kMemNewDelete))
            return quick;
        // No null check on the lookup: kMemNewDelete is a built-in label, and those map to an
        // allocator at all times.
        p = manager.GetAllocatorForLabel(kMemNewDelete)->Allocate(size, align);
        // The report is written for the no-throw forms as well; they differ only in returning null
        // instead of stopping.
        if (p == nullptr)
            manager.ReportOutOfMemory(size, align, kMemNewDelete, 0, file);
    }
    else
    {
        p = manager.GetFallbackAllocator()->Allocate(size, align);
        if (p == nullptr)
            manager.ReportOutOfMemory(size, align, kMemNewDelete, 0, file);
    }
    if (p == nullptr && !mayReturnNull)
        AbortGlobalNew("Out of memory", size, file);
    return p;
}
}

// Tries the quick step, then the label's allocator, then the search for an owner. The last step
// covers blocks allocated before set-up or under another label.
void GlobalOperatorDelete(void* p)
{
    if (p == nullptr)
        return;
    MemoryManager& manager = GetMemoryManager();
    if (manager.DeallocateQuick(p, kMemNewDelete))
        return;
    if (manager.IsActive() && manager.GetAllocatorForLabel(kMemNewDelete)->TryDeallocate(p))
        return;
    manager.Deallocate(p);
}

// The language requires a distinct non-null pointer even for zero bytes, so an empty request is
// served as 4 bytes.
void* GlobalOperatorNew(size_t size)
{
    return GlobalOperatorNewImpl(size == 0 ? 4 : size, 16, "Overloaded New", false);
}

void* GlobalOperatorNewArray(size_t size)
{
    return GlobalOperatorNewImpl(size == 0 ? 4 : size, 16, "Overloaded New[]", false);
}

void* operator new(size_t size) { return GlobalOperatorNew(size); }
void* operator new[](size_t size) { return GlobalOperatorNewArray(size); }
// Can be noexcept because the body reports a failure by returning null and throws nothing.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return GlobalOperatorNewImpl(size == 0 ? 1 : size, 16, "Overloaded New", true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return GlobalOperatorNewImpl(size == 0 ? 1 : size, 16, "Overloaded New[]", true); }
void* operator new(size_t size, std::align_val_t align) { return GlobalOperatorNewImpl(size == 0 ? 4 : size, (size_t)align, "Overloaded New", false); }
void* operator new[](size_t size, std::align_val_t align) { return GlobalOperatorNewImpl(size == 0 ? 4 : size, (size_t)align, "Overloaded New[]", false); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept { return GlobalOperatorNewImpl(size == 0 ? 1 : size, (size_t)align, "Overloaded New", true); }
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept { return GlobalOperatorNewImpl(size == 0 ? 1 : size, (size_t)align, "Overloaded New[]", true); }

// All the delete forms end in the same function and drop the size and alignment they are given,
// since the owning allocator finds a block by its address. An aligned new therefore needs no
// release path of its own.
void operator delete(void* p) noexcept { GlobalOperatorDelete(p); }
void operator delete[](void* p) noexcept { GlobalOperatorDelete(p); }
void operator delete(void* p, size_t) noexcept { GlobalOperatorDelete(p); }
void operator delete[](void* p, size_t) noexcept { GlobalOperatorDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { GlobalOperatorDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GlobalOperatorDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { GlobalOperatorDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { GlobalOperatorDelete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { GlobalOperatorDelete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { GlobalOperatorDelete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { GlobalOperatorDelete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { GlobalOperatorDelete(p); }
