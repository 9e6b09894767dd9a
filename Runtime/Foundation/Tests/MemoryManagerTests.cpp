/*
 * Checks how the memory manager maps labels to allocators, finds the owner of a block, and reports
 * failures. Most tests build a private manager, activate it, allocate under one label and often
 * release under another, then compare the owner's name, counters and block size with values
 * computed by the Expected helpers. They end with ThreadCleanup on the activating thread, before
 * the manager is destroyed. The same expectations serve two kinds of build, with and without the
 * system heap, chosen by kSystemHeap. Log checks share gLogged, which each LogRecorder clears on
 * construction. The last tests use the process-wide manager through calloc_internal, global new
 * and delete, and the string types.
 */
#include <gtest/gtest.h>

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/SystemHeapAllocator.h"
#include "Foundation/Memory/ThreadSplitAllocator.h"
#include "Foundation/Threads/Thread.h"
#include "OutputCapture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(QORVA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// A memory manager of the test's own, so that activation, shutdown and the counters can be
// checked without disturbing the process-wide one.
class ManagerInstance
{
public:
    ManagerInstance()
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to 64: 100 would become 163 & ~63 = 128. Taking the storage here also keeps the
        // object itself out of the process-wide manager, which global new would go through.
        m_Storage = std::aligned_alloc(64, (sizeof(MemoryManager) + 63) & ~size_t(63));
        m_Manager = new (m_Storage) MemoryManager();
    }
    ~ManagerInstance()
    {
        // Placement new needs the destructor called by hand, and it must run before the storage
        // under it is freed.
        m_Manager->~MemoryManager();
        std::free(m_Storage);
    }
    MemoryManager* operator->() { return m_Manager; }
    MemoryManager& operator*() { return *m_Manager; }
    // Makes the calling thread the manager's first one, with 1 MiB for its temporary block; the
    // report test sees that figure as 1048576 reserved bytes.
    void Activate() { m_Manager->ThreadInitialize(1024 * 1024); }

private:
    void* m_Storage;
    MemoryManager* m_Manager;
};

// Sets the process arguments for one scope. The member vector keeps the pointer array alive until
// the destructor puts back an empty argument list, so managers made later see no switches from
// here.
class ArgvScope
{
public:
    explicit ArgvScope(std::vector<const char*> args) : m_Args(std::move(args)) { SetupARGV((int)m_Args.size(), m_Args.data()); }
    ~ArgvScope() { SetupARGV(0, nullptr); }
private:
    std::vector<const char*> m_Args;
};

// Turns a missing owner into the text "none", so that a comparison prints a readable name instead
// of dereferencing null.
std::string OwnerName(MemoryManager& manager, const void* p)
{
    AllocatorBase* owner = manager.FindOwningAllocator(p);
    return owner != nullptr ? owner->GetName() : "none";
}

// Names the allocator that serves a label, which is not always the one the owner lookup reports:
// kMemThread is served by ALLOC_DEFAULT_THREAD, yet its blocks are found under ALLOC_DEFAULT.
// Labels without a case of their own, kMemTempOverflow among them, belong to ALLOC_DEFAULT.
const char* ExpectedAllocatorName(int label)
{
    switch (label)
    {
        case kMemTempAlloc: return "ALLOC_TEMP_THREAD";
        case kMemTempJobAlloc: return "ALLOC_TEMP_JOB";
        case kMemThread: return "ALLOC_DEFAULT_THREAD";
        case kMemGfxThread: return "ALLOC_GFX_THREAD";
        case kMemDynamicGeometry: case kMemVertexData: case kMemImmediateGeometry:
        case kMemGeometry: case kMemBatchedGeometry: case kMemTexture: return "ALLOC_GFX";
        case kMemTextureCache: case kMemSerialization: case kMemFile: return "ALLOC_CACHEOBJECTS";
        case kMemTypeTree: return "ALLOC_TYPETREE";
        case kMemProfiler: case kMemMemoryProfiler: case kMemMemoryProfilerString: return "ALLOC_PROFILER";
        default: return "ALLOC_DEFAULT";
    }
}

// A compile-time property of the build. It decides which sizes, owner names and report texts the
// tests expect.
constexpr bool kSystemHeap = MemoryManager::UsesSystemHeap();

// The four labels excluded here have allocators of their own per thread or for jobs, so their
// small blocks do not go to the shared bucket allocator.
bool ServedByThreadSplit(MemLabelIdentifier label)
{
    return label != kMemTempAlloc && label != kMemTempJobAlloc && label != kMemThread && label != kMemGfxThread;
}

// What GetPtrSize answers for a block of size bytes under label in this build: the size itself on
// the system heap and in the temporary allocators, a bucket's element size for small blocks of the
// thread-split labels, else the heap's rounded size (to the alignment, then to 2^(log2 - 5), at
// least TLSF's 24-byte minimum block).
size_t ExpectedPtrSize(MemLabelIdentifier label, size_t size, size_t align = 16)
{
    // A request for nothing counts as one byte, which gives 1 on the system heap and a 16-byte
    // bucket element in the pooled build.
    if (size == 0)
        size = 1;
    if (kSystemHeap || label == kMemTempAlloc || label == kMemTempJobAlloc)
        return size;
    // Buckets step by 16 bytes up to 128: 100 becomes 112, while 129 bytes or an alignment above
    // 16 falls through to the heap rule below.
    if (size <= 128 && align <= 16 && ServedByThreadSplit(label))
        return (size + 15) & ~(size_t)15;
    // Rounds up with a mask, which is right only for power-of-two alignments; 0 would break it, so
    // callers raise small alignments to 16 first.
    size_t rounded = (size + align - 1) & ~(align - 1);
    if (rounded > 32)
    {
        // 63 minus the leading zeros is the floor of log2, so each power-of-two range is split
        // into 32 steps. For 5000 at alignment 16: rounded is 5008, log2 is 12, the granule is 2^7
        // = 128 and the result is 5120. The test for more than 32 keeps the shift count from going
        // negative.
        const size_t granule = (size_t)1 << (63 - __builtin_clzll(rounded) - 5);
        rounded = (rounded + granule - 1) & ~(granule - 1);
    }
    // The minimum shows for small blocks of the thread labels: 10 bytes under kMemThread round to
    // 16 and are reported as 24.
    return rounded < 24 ? 24 : rounded;
}

// The allocator that the owner lookup names for such a block: the first thread-split allocator of
// the list answers for the shared bucket allocator, and a thread-split allocator for its heaps.
std::string ExpectedOwnerName(MemLabelIdentifier label, size_t size, size_t align = 16)
{
    if (kSystemHeap || label == kMemTempAlloc || label == kMemTempJobAlloc)
        return ExpectedAllocatorName(label);
    // Bucket blocks report ALLOC_DEFAULT whatever their label, so a 64-byte kMemTexture block is
    // not found under ALLOC_GFX, but a 300-byte one is.
    if (size <= 128 && align <= 16 && ServedByThreadSplit(label))
        return "ALLOC_DEFAULT";
    // The per-thread allocators draw on heaps of the thread-split allocators, and the lookup
    // answers with the latter, hence a name other than ExpectedAllocatorName gives.
    if (label == kMemThread)
        return "ALLOC_DEFAULT";
    if (label == kMemGfxThread)
        return "ALLOC_GFX";
    return ExpectedAllocatorName(label);
}

TEST(MemoryLabels, NamesAndTemporaryLabels)
{
    struct Case { MemLabelIdentifier label; const char* name; bool temp; };
    const Case cases[] = {
        {kMemTempLabels, "TempLabels", true}, {kMemTempAlloc, "TempAlloc", true},
        {kMemTempJobAlloc, "TempJobAlloc", true}, {kMemTempOverflow, "TempOverflow", true},
        {kMemRegularLabels, "RegularLabels", false}, {kMemDefault, "Default", false},
        {kMemManager, "Manager", false}, {kMemGfxDevice, "GfxDevice", false},
        {kMemSerialization, "Serialization", false}, {kMemString, "String", false},
        {kMemDynamicArray, "DynamicArray", false}, {kMemUtility, "Utility", false},
        {kMemSpatialMapping, "SpatialMapping", false}, {(MemLabelIdentifier)126, "Custom", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.name, GetMemLabelName(c.label)) << c.label;
        EXPECT_EQ(c.temp, IsTempLabel(c.label)) << c.label;
    }
    // Pins the numeric values themselves, so an enum change that shifts a label fails here even
    // when its name still matches.
    EXPECT_EQ(5, kMemDefault);
    EXPECT_EQ(12, kMemManager);
    EXPECT_EQ(23, kMemGfxDevice);
    EXPECT_EQ(37, kMemSerialization);
    EXPECT_EQ(66, kMemString);
    EXPECT_EQ(68, kMemDynamicArray);
    EXPECT_EQ(70, kMemUtility);
    EXPECT_EQ(125, kMemSpatialMapping);
}

TEST(MemoryManager, EveryLabelIsServedCountedAndReleasedThroughTheOwner)
{
    ManagerInstance manager;
    manager.Activate();
    ASSERT_TRUE(manager->IsActive());
    // Walks the whole built-in label range, so a new label without an allocator, or with one that
    // ExpectedAllocatorName does not know, fails here.
    for (int label = 0; label < kMemLabelCount; label++)
    {
        AllocatorBase* serving = manager->GetAllocatorForLabel((MemLabelIdentifier)label);
        ASSERT_NE(nullptr, serving);
        EXPECT_STREQ(ExpectedAllocatorName(label), serving->GetName()) << GetMemLabelName((MemLabelIdentifier)label);

        // 300 bytes lie above the 128-byte bucket limit, so in the pooled build the block comes
        // from the label's own heap and the owner differs per label.
        void* p = manager->Allocate(300, 16, (MemLabelIdentifier)label, 0, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        AllocatorBase* owner = manager->FindOwningAllocator(p);
        ASSERT_NE(nullptr, owner);
        EXPECT_EQ(ExpectedOwnerName((MemLabelIdentifier)label, 300), owner->GetName()) << label;
        // Taken after the allocation, so both figures include the block; the release below must
        // bring the count down by exactly one.
        const int countBefore = owner->GetAllocationCount();
        const size_t bytesBefore = owner->GetAllocatedSize();
        EXPECT_GE(countBefore, 1);
        EXPECT_GE(bytesBefore, 300u);
        EXPECT_EQ(ExpectedPtrSize((MemLabelIdentifier)label, 300), owner->GetPtrSize(p));

        // Released under another label: the label's allocator declines and the owner lookup frees it.
        MemLabelIdentifier other = label == kMemTexture ? kMemDefault : kMemTexture;
        manager->Deallocate(p, other);
        EXPECT_EQ(countBefore - 1, owner->GetAllocationCount()) << label;
        // Written as an addition so the unsigned sizes cannot wrap, and as "at most" because the
        // block may be larger than asked: 300 bytes occupy 304 in the pooled heaps.
        EXPECT_LE(owner->GetAllocatedSize() + 300, bytesBefore) << label;
        // The job allocator keeps its block, which still holds the released address.
        if (label != kMemTempJobAlloc || kSystemHeap)
        {
            EXPECT_EQ(nullptr, manager->FindOwningAllocator(p)) << label;
        }
    }
    manager->ThreadCleanup();
}

// The main thread's blocks above the bucket sizes come straight from the label's main heap: the
// heap's counters and peak move by the block's size, a release on a worker is queued, and the
// main thread's next request carries the queue out before it is served.
TEST(MemoryManager, MainThreadBlocksCountInTheMainHeapAndWorkerReleasesWaitForTheNextRequest)
{
    if (kSystemHeap)
        GTEST_SKIP() << "system-heap builds have no thread-split heaps";
    ManagerInstance manager;
    manager.Activate();
    // The cast is unchecked. It holds because the skip above leaves only builds in which
    // kMemDefault is served by a thread-split allocator.
    auto* split = static_cast<ThreadSplitAllocator*>(manager->GetAllocatorForLabel(kMemDefault));
    DynamicHeapAllocator* mainHeap = split->GetMainHeap();
    // Activation may already have placed blocks in this heap, so the test compares against this
    // baseline instead of zero.
    const int countBefore = mainHeap->GetAllocationCount();
    const size_t bytesBefore = mainHeap->GetAllocatedSize();

    struct Case { size_t size; size_t align; };
    // Each size is above the bucket limit, with 129 the smallest that is. Alignments 8 and 0 must
    // still yield 16. The expected block sizes are 144, 1008, 5120, 40960 and 5120.
    const Case cases[] = {{129, 16}, {1000, 8}, {5000, 16}, {40000, 0}, {5000, 64}};
    std::vector<void*> blocks;
    size_t expectedBytes = bytesBefore;
    for (const Case& c : cases)
    {
        void* p = manager->Allocate(c.size, c.align, kMemDefault, 0, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p % (c.align > 16 ? c.align : 16)) << c.size;
        EXPECT_TRUE(mainHeap->Contains(p)) << c.size;
        EXPECT_EQ(ExpectedPtrSize(kMemDefault, c.size, c.align > 16 ? c.align : 16), mainHeap->GetPtrSize(p)) << c.size;
        expectedBytes += mainHeap->GetPtrSize(p);
        blocks.push_back(p);
    }
    EXPECT_EQ(countBefore + 5, mainHeap->GetAllocationCount());
    EXPECT_EQ(expectedBytes, mainHeap->GetAllocatedSize());
    // No other thread holds blocks of this allocator, so its total must equal that of the main
    // heap.
    EXPECT_EQ(expectedBytes, split->GetAllocatedSize());
    EXPECT_GE(mainHeap->GetPeakAllocatedSize(), expectedBytes);

    // Read while the block is still live; once the worker has released it, its size may no longer
    // be asked for.
    const size_t releasedSize = mainHeap->GetPtrSize(blocks[2]);
    std::thread worker([&] { manager->Deallocate(blocks[2], kMemDefault); });
    // Joining first makes the pending count settled when it is read, and keeps the worker from
    // touching the manager later in the test.
    worker.join();
    EXPECT_EQ(1, split->GetPendingReleaseCount());
    // The queued block still counts as allocated: the worker does not change the heap's counters.
    EXPECT_EQ(countBefore + 5, mainHeap->GetAllocationCount());

    void* next = manager->Allocate(3000, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(0, split->GetPendingReleaseCount());
    // The count stays at five more than the baseline because the request frees one block and takes
    // another. The bytes tell the two steps apart: 5120 go and 3008 come for the 3000 bytes
    // requested.
    EXPECT_EQ(countBefore + 5, mainHeap->GetAllocationCount());
    EXPECT_EQ(expectedBytes - releasedSize + mainHeap->GetPtrSize(next), mainHeap->GetAllocatedSize());

    manager->Deallocate(next, kMemDefault);
    // Block 2 already went back through the queue, so the loop must skip it or it would be freed
    // twice. Block 3 is released under kMemTexture, which sends it through the owner lookup.
    for (size_t i = 0; i < blocks.size(); i++)
        if (i != 2)
            manager->Deallocate(blocks[i], i == 3 ? kMemTexture : kMemDefault);  // one under another label
    EXPECT_EQ(countBefore, mainHeap->GetAllocationCount());
    EXPECT_EQ(bytesBefore, mainHeap->GetAllocatedSize());
    EXPECT_TRUE(mainHeap->CheckIntegrity());
    manager->ThreadCleanup();
}

TEST(MemoryManager, SizeZeroAndAlignments)
{
    ManagerInstance manager;
    manager.Activate();
    void* a = manager->Allocate(0, 16, kMemDefault);
    void* b = manager->Allocate(0, 16, kMemDefault);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // Two live blocks of size zero must have different addresses, as each is backed by at least
    // one byte.
    EXPECT_NE(a, b);
    EXPECT_EQ(ExpectedPtrSize(kMemDefault, 1), manager->FindOwningAllocator(a)->GetPtrSize(a));
    manager->Deallocate(a, kMemDefault);
    manager->Deallocate(b, kMemDefault);

    struct Case { size_t requested; size_t guaranteed; };
    // Requests below 16, zero included, are raised to 16; from 16 upwards the requested alignment
    // itself must hold.
    const Case cases[] = {{0, 16}, {1, 16}, {2, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}, {256, 256}, {4096, 4096}};
    for (const Case& c : cases)
    {
        for (MemLabelIdentifier label : {kMemDefault, kMemTempAlloc, kMemTexture, kMemThread})
        {
            // 24 bytes at alignment 16 fit a bucket, and growing to 5000 leaves it, so under the
            // default and texture labels the pooled build also checks that alignment survives a
            // move between allocators.
            void* p = manager->Allocate(24, c.requested, label);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uintptr_t)p % c.guaranteed) << "align " << c.requested << " label " << label;
            void* q = manager->Reallocate(p, 5000, c.requested, label);
            ASSERT_NE(nullptr, q);
            EXPECT_EQ(0u, (uintptr_t)q % c.guaranteed) << "realloc align " << c.requested;
            manager->Deallocate(q, label);
        }
    }
    manager->Deallocate(nullptr, kMemDefault);  // ignored
    manager->Deallocate(nullptr, kMemTempAlloc);
    manager->ThreadCleanup();
}

TEST(MemoryManager, ReallocateAcrossAllocatorsCopiesTheSmallerSize)
{
    ManagerInstance manager;
    manager.Activate();
    struct Case { size_t oldSize; size_t newSize; MemLabelIdentifier from; MemLabelIdentifier to; };
    // Each old block lies where the new label's allocator does not reach (small blocks of every
    // thread-split label share one bucket allocator, which any of them reallocates in place).
    const Case cases[] = {
        {100, 40, kMemTempJobAlloc, kMemDefault},
        {100, 400, kMemTempJobAlloc, kMemTexture},
        {300, 300, kMemSerialization, kMemProfiler},
        {64, 4096, kMemTempAlloc, kMemDefault},
        {5000, 17, kMemThread, kMemTempJobAlloc},
        {2000, 3000, kMemDefault, kMemTexture},
    };
    for (const Case& c : cases)
    {
        unsigned char* p = static_cast<unsigned char*>(manager->Allocate(c.oldSize, 16, c.from));
        ASSERT_NE(nullptr, p);
        // Since 7 is odd, the byte pattern repeats only after 256 bytes, so a copy that is shifted
        // by less than that is caught.
        for (size_t i = 0; i < c.oldSize; i++)
            p[i] = (unsigned char)(i * 7 + 1);
        // The owner has to be looked up before the move, because p is no longer a valid block
        // afterwards.
        AllocatorBase* oldOwner = manager->FindOwningAllocator(p);
        const int oldCount = oldOwner->GetAllocationCount();
        unsigned char* q = static_cast<unsigned char*>(manager->Reallocate(p, c.newSize, 16, c.to));
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(ExpectedOwnerName(c.to, c.newSize), manager->FindOwningAllocator(q)->GetName());
        EXPECT_EQ(ExpectedPtrSize(c.to, c.newSize), manager->FindOwningAllocator(q)->GetPtrSize(q));
        // Only the smaller size is defined after the move: 100 to 40 checks 40 bytes, 64 to 4096
        // checks 64 and leaves the rest unread.
        const size_t copied = c.oldSize < c.newSize ? c.oldSize : c.newSize;
        for (size_t i = 0; i < copied; i++)
            ASSERT_EQ((unsigned char)(i * 7 + 1), q[i]) << "byte " << i << " of " << c.oldSize << "->" << c.newSize;
        // Works because the old and new owners differ in each case; a reallocation within one
        // allocator would leave its count unchanged.
        EXPECT_EQ(oldCount - 1, oldOwner->GetAllocationCount());
        manager->Deallocate(q, c.to);
    }

    // Null reallocates as a new block; size 0 releases and returns null.
    void* fresh = manager->Reallocate(nullptr, 320, 16, kMemDefault);
    ASSERT_NE(nullptr, fresh);
    AllocatorBase* owner = manager->FindOwningAllocator(fresh);
    const int count = owner->GetAllocationCount();
    // Null is the result of a completed release here, not a failure, so fresh must not be freed
    // again.
    EXPECT_EQ(nullptr, manager->Reallocate(fresh, 0, 16, kMemDefault));
    EXPECT_EQ(count - 1, owner->GetAllocationCount());
    manager->ThreadCleanup();
}

TEST(MemoryManager, FallbackBeforeActivationAndAfterShutdown)
{
    ManagerInstance manager;
    ASSERT_FALSE(manager->IsActive());
    // Before activation there is no list of allocators to choose from, so any label is served by
    // the fallback.
    void* early = manager->Allocate(200, 16, kMemTexture);
    ASSERT_NE(nullptr, early);
    EXPECT_EQ("ALLOC_FALLBACK", OwnerName(*manager, early));

    manager.Activate();
    ASSERT_EQ(7, manager->GetAllocatorCount());
    // The order matters to the owner lookup: ALLOC_DEFAULT comes first and therefore answers for
    // blocks of the shared bucket allocator.
    const char* const listOrder[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_GFX", "ALLOC_CACHEOBJECTS",
                                     "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    for (int i = 0; i < 7; i++)
        EXPECT_STREQ(listOrder[i], manager->GetAllocator(i)->GetName());
    // Blocks served by the fallback stay valid and are released under any regular label.
    const int fallbackCount = manager->GetFallbackAllocator()->GetAllocationCount();
    manager->Deallocate(early, kMemSerialization);
    EXPECT_EQ(fallbackCount - 1, manager->GetFallbackAllocator()->GetAllocationCount());

    void* live = manager->Allocate(1000, 16, kMemDefault);
    EXPECT_GE(manager->GetTotalAllocatedMemory(), 1000u);
    EXPECT_GE(manager->GetTotalReservedMemory(), manager->GetTotalAllocatedMemory());
    // Must happen before ThreadCleanup, which takes down the allocator that holds the block.
    manager->Deallocate(live, kMemDefault);

    manager->ThreadCleanup();
    EXPECT_FALSE(manager->IsActive());
    EXPECT_EQ(0, manager->GetAllocatorCount());
    EXPECT_EQ(0u, manager->GetTotalAllocatedMemory());
    // The fallback takes over again after shutdown, so code that runs late can still allocate and
    // free.
    void* late = manager->Allocate(64, 16, kMemDefault);
    ASSERT_NE(nullptr, late);
    EXPECT_EQ("ALLOC_FALLBACK", OwnerName(*manager, late));
    manager->Deallocate(late, kMemDefault);
}

// One captured log call, reduced to the two parts the tests compare.
struct LoggedEntry
{
    std::string message;
    int type;
};
std::vector<LoggedEntry> gLogged;
// Copies the text into a std::string, so the entry stays valid after the logging call has
// returned.
void RecordEntry(const QorvaStr& message, const QorvaStr&, int type, bool)
{
    gLogged.push_back({message.c_str(), type});
}

// Records what the manager logs while the scope lives (console output is captured and dropped).
class LogRecorder
{
public:
    LogRecorder() { gLogged.clear(); SetLogMessageListener(RecordEntry); }
    // Members are destroyed after the destructor body, so the listener is removed while the
    // capture still exists.
    ~LogRecorder() { SetLogMessageListener(nullptr); }
    // Stops the capture to get its text, so call it once, after the code under test has run.
    std::string Output() { return m_Capture.Stop(); }
private:
    OutputCapture m_Capture;
};

TEST(MemoryManager, OverflowingSizesAreRefused)
{
    ManagerInstance manager;
    manager.Activate();
    struct Case { size_t size; size_t align; int options; bool isReallocate; int expectedLogType; };
    // The second and third cases lie one byte above SIZE_MAX - align - 0x10000, for alignments 16
    // and 64, so refusal must begin there at the latest. kAllocateOptionsCanFail does not silence
    // this message; it lowers it from an error to a warning.
    const Case cases[] = {
        {SIZE_MAX, 16, 0, false, kLogTypeError},
        {SIZE_MAX - 16 - 0x10000 + 1, 16, 0, false, kLogTypeError},
        {SIZE_MAX - 64 - 0x10000 + 1, 64, kAllocateOptionsCanFail, false, kLogTypeWarning},
        {SIZE_MAX - 100, 16, 0, true, kLogTypeError},
        {SIZE_MAX - 100, 16, kAllocateOptionsCanFail, true, kLogTypeWarning},
    };
    for (const Case& c : cases)
    {
        // Allocated before the recorder exists, so that gLogged holds nothing but the refusal.
        void* block = c.isReallocate ? manager->Allocate(8, 16, kMemDefault) : nullptr;
        LogRecorder recorder;
        void* p = c.isReallocate ? manager->Reallocate(block, c.size, c.align, kMemDefault, c.options)
                                 : manager->Allocate(c.size, c.align, kMemDefault, c.options);
        EXPECT_EQ(nullptr, p);
        // An assertion rather than an expectation, since the next lines index the first entry.
        ASSERT_EQ(1u, gLogged.size());
        EXPECT_EQ("Overflow in memory allocator.", gLogged[0].message);
        EXPECT_EQ(c.expectedLogType, gLogged[0].type);
        if (block != nullptr)
            manager->Deallocate(block, kMemDefault);  // still valid after the refused reallocation
    }
    manager->ThreadCleanup();
}

TEST(MemoryManager, OutOfMemoryReportText)
{
    ManagerInstance manager;
    manager.Activate();
    char text[4096];
    manager->BuildOutOfMemoryReport(1234, 32, kMemTexture, 77, "Runtime/Texture.cpp", text, sizeof(text));
    // System heap: the main thread's temporary allocator record is the one live block under
    // ALLOC_DEFAULT. Pooled: that record lies in the bucket allocator (counted apart), the job
    // allocator holds its first block and the main thread's stack allocator its block.
    const size_t defaultUsed = manager->GetAllocator(0)->GetAllocatedSize();
    const std::string defaultLine = "[ ALLOC_DEFAULT ] used: " + std::to_string(defaultUsed) + "B | peak: " +
                                    std::to_string(defaultUsed) + "B | reserved: " + std::to_string(defaultUsed) + "B \n";
    // The pooled figure is the 1 MiB given to ThreadInitialize for the thread's block, and the job
    // allocator's first block has the same size.
    const std::string firstBlock = kSystemHeap ? "0" : "1048576";
    // The text is compared character for character, down to the space before each line break, so a
    // change of the report format has to be made here too.
    const std::string expected =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 1234B with 32 alignment. MemoryLabel: Texture\n"
        "Allocation happend at: Line:77 in Runtime/Texture.cpp\n"
        "Memory overview\n\n" + defaultLine +
        "[ ALLOC_TEMP_JOB ] used: 0B | peak: 0B | reserved: " + firstBlock + "B \n"
        "[ ALLOC_GFX ] used: 0B | peak: 0B | reserved: 0B \n"
        "[ ALLOC_CACHEOBJECTS ] used: 0B | peak: 0B | reserved: 0B \n"
        "[ ALLOC_TYPETREE ] used: 0B | peak: 0B | reserved: 0B \n"
        "[ ALLOC_PROFILER ] used: 0B | peak: 0B | reserved: 0B \n"
        "[ ALLOC_TEMP_THREAD ] used: 0B | peak: 0B | reserved: " + firstBlock + "B \n";
    EXPECT_EQ(expected, std::string(text));

    void* held = manager->Allocate(500, 16, kMemTexture);
    // Freed at once, so the used size falls back while the peak keeps both blocks: 500 + 800 =
    // 1300 on the system heap, 512 + 800 = 1312 pooled.
    manager->Deallocate(manager->Allocate(800, 16, kMemTexture), kMemTexture);
    // 300 is no built-in label, and the report has to name it as Custom instead of failing on it.
    manager->BuildOutOfMemoryReport(8, 16, (MemLabelIdentifier)300, 1, "f", text, sizeof(text));
    EXPECT_NE(std::string::npos, std::string(text).find("MemoryLabel: Custom\n"));
    // Pooled: 500 bytes take a 512-byte block of a 4 MiB pool, and the peak held both blocks.
    const std::string gfxLine = kSystemHeap ? "[ ALLOC_GFX ] used: 500B | peak: 1300B | reserved: 500B \n"
                                            : "[ ALLOC_GFX ] used: 512B | peak: 1312B | reserved: 4194304B \n";
    EXPECT_NE(std::string::npos, std::string(text).find(gfxLine)) << text;
    manager->Deallocate(held, kMemTexture);
    manager->ThreadCleanup();
}

TEST(MemoryManager, FailedAllocationReportsUnlessItMayFail)
{
    ManagerInstance manager;
    manager.Activate();
    // 2^52 is 4503599627370496, the number in the texts below. It is small enough to pass the
    // overflow check, so the request really reaches the allocators.
    const size_t huge = (size_t)1 << 52;  // far beyond any machine: the system heap refuses it
    // The heaps try a large block five times, saying so on the console, before they give up.
    const std::string probes = kSystemHeap ? "" :
        "DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 4503599627370496.\n"
        "DynamicHeapAllocator allocation probe 2 failed - Could not get memory for large allocation 4503599627370496.\n"
        "DynamicHeapAllocator allocation probe 3 failed - Could not get memory for large allocation 4503599627370496.\n"
        "DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 4503599627370496.\n"
        "DynamicHeapAllocator out of memory - Could not get memory for large allocation 4503599627370496!\n";
    {
        LogRecorder recorder;
        EXPECT_EQ(nullptr, manager->Allocate(huge, 16, kMemGfxDevice, 0, "Gfx.cpp", 12));
        std::string out = recorder.Output();
        const std::string head = "Could not allocate memory: System out of memory!\n"
                                 "Trying to allocate: 4503599627370496B with 16 alignment. MemoryLabel: GfxDevice\n"
                                 "Allocation happend at: Line:12 in Gfx.cpp\n";
        // Finding the report exactly at the length of the probe lines proves that it follows them
        // directly, with nothing in between.
        EXPECT_EQ(probes.size(), out.find(head)) << out;  // written to the console first
        EXPECT_EQ(0u, out.find(probes));
        ASSERT_EQ(1u, gLogged.size());
        EXPECT_EQ(0u, gLogged[0].message.find(head));
        EXPECT_EQ(kLogTypeError, gLogged[0].type);
    }
    {
        LogRecorder recorder;
        // With this option a failed allocation returns null without a report or log entry; the
        // console lines of the heap's own attempts still appear.
        EXPECT_EQ(nullptr, manager->Allocate(huge, 16, kMemGfxDevice, kAllocateOptionsCanFail));
        EXPECT_EQ(probes, recorder.Output());  // no report
        EXPECT_TRUE(gLogged.empty());
    }
    {
        // A move between allocators that cannot get its new block keeps the old one.
        char* p = static_cast<char*>(manager->Allocate(16, 16, kMemDefault));
        std::strcpy(p, "kept");
        LogRecorder recorder;
        // kMemTexture does not own the old block, so a new one is needed first. The old block may
        // be released only after that succeeds, which the text and owner checks confirm.
        EXPECT_EQ(nullptr, manager->Reallocate(p, huge, 16, kMemTexture, kAllocateOptionsCanFail));
        EXPECT_STREQ("kept", p);
        EXPECT_EQ("ALLOC_DEFAULT", OwnerName(*manager, p));
        manager->Deallocate(p, kMemDefault);
    }
    manager->ThreadCleanup();
}

TEST(MemoryManager, UnownedPointerIsReportedAndLeftAlone)
{
    ManagerInstance manager;
    manager.Activate();
    // Static storage lies in none of the manager's blocks, and the alignment makes the address
    // look like an ordinary block, so the refusal has to come from the owner lookup.
    alignas(16) static char notFromAnyAllocator[64];
    // Covers labels with different release paths: thread-split, thread stack and job. The recorder
    // is made anew for each, so exactly one entry is expected per label.
    for (MemLabelIdentifier label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemTexture})
    {
        LogRecorder recorder;
        manager->Deallocate(notFromAnyAllocator, label);
        ASSERT_EQ(1u, gLogged.size()) << label;
        EXPECT_NE(std::string::npos, gLogged[0].message.find("no allocator owns")) << label;
        EXPECT_EQ(kLogTypeError, gLogged[0].type);
    }
    manager->ThreadCleanup();
}

TEST(MemoryManager, CustomLabelsUseTheirSlots)
{
    ManagerInstance manager;
    manager.Activate();
    // Lives on the test's stack and is destroyed before the manager, so it has to be taken out of
    // its slot before the test ends.
    SystemHeapAllocator custom("CUSTOM_TEST");
    const int label = manager->AddCustomAllocator(&custom);
    ASSERT_EQ(kMemFirstCustomLabel, label);
    void* p = manager->Allocate(40, 16, (MemLabelIdentifier)label);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, custom.GetAllocationCount());
    EXPECT_EQ(&custom, manager->FindOwningAllocator(p));
    // Released under a regular label on purpose: the owner lookup has to reach custom allocators
    // as well.
    manager->Deallocate(p, kMemDefault);
    EXPECT_EQ(0, custom.GetAllocationCount());
    manager->RemoveCustomAllocator(label);
    EXPECT_EQ(nullptr, manager->GetAllocatorForLabel((MemLabelIdentifier)label));
    // An emptied slot makes the allocation fail instead of falling back to another allocator.
    EXPECT_EQ(nullptr, manager->Allocate(40, 16, (MemLabelIdentifier)label, kAllocateOptionsCanFail));
    EXPECT_EQ(nullptr, manager->GetAllocatorForLabel((MemLabelIdentifier)(kMemFirstCustomLabel + 600)));
    manager->ThreadCleanup();
}

// The sanitized build keeps every block on the system heap, whose table of live blocks must not
// itself make a forgotten block reachable: the leak checker has to report a block nothing else
// holds. (The first check prints its report of that block; the block is freed before exit.)
TEST(MemoryManager, LeakCheckerSeesABlockNothingHolds)
{
#if !defined(QORVA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "needs the leak checker of the address-sanitized build";
#else
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr && std::strstr(options, "detect_leaks=0") != nullptr)
        GTEST_SKIP() << "leak detection is turned off";
    // Only the inverted address is kept, and the block is made on a thread that is gone by the
    // check, so that no stack or register of a live thread holds it.
    static uintptr_t hidden = 0;
    // The address is inverted before it is stored, so a scan of static memory finds no pointer to
    // the block. Joining at once ends the thread whose stack held the plain value.
    std::thread([] { hidden = ~reinterpret_cast<uintptr_t>(QORVA_MALLOC(kMemDefault, 4096)); }).join();
    ASSERT_NE(0u, hidden);
    // The recoverable check returns non-zero for a leak and lets the process continue, so the test
    // can still free the block.
    EXPECT_NE(0, __lsan_do_recoverable_leak_check());
    // Inverting again restores the address. The second check must then find nothing, which shows
    // that this block was the one reported.
    QORVA_FREE(kMemDefault, reinterpret_cast<void*>(~hidden));
    hidden = 0;
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

TEST(MemoryManager, DebugAllocatorModeFromTheCommandLine)
{
    struct Case { std::vector<const char*> argv; int mode; };
    // A switch without a leading digit means mode 2, as with a missing value, "x" or another
    // switch. The value 12 gives mode 1, so only its first digit counts. Upper and lower case of
    // the switch are equal.
    const Case cases[] = {
        {{"", "p", "-debugallocator"}, 2},
        {{"", "p", "-debugallocator", "0"}, 0},
        {{"", "p", "-DebugAllocator", "1"}, 1},
        {{"", "p", "-debugallocator", "12"}, 1},
        {{"", "p", "-debugallocator", "x"}, 2},
        {{"", "p", "-debugallocator", "-batchmode"}, 2},
    };
    for (const Case& c : cases)
    {
        // Declared before the manager, so the arguments are in place when the manager is set up
        // and are reset only after it is gone.
        ArgvScope scope(c.argv);
        ManagerInstance manager;
        manager.Activate();
        EXPECT_TRUE(manager->IsDebugAllocatorInUse());
        EXPECT_EQ(c.mode, manager->GetDebugAllocatorMode());
        // In this mode a single debug allocator stands in for the default, job, graphics and other
        // shared ones, leaving two entries instead of seven.
        ASSERT_EQ(2, manager->GetAllocatorCount());
        EXPECT_STREQ("ALLOC_DEBUG", manager->GetAllocator(0)->GetName());
        EXPECT_STREQ("ALLOC_TEMP_THREAD", manager->GetAllocator(1)->GetName());
        EXPECT_STREQ("ALLOC_DEBUG", manager->GetAllocatorForLabel(kMemTexture)->GetName());
        // No temporary allocator for threads: label TempAlloc overflows to the debug allocator.
        void* p = manager->Allocate(10, 16, kMemTempAlloc);
        EXPECT_EQ("ALLOC_DEBUG", OwnerName(*manager, p));
        manager->Deallocate(p, kMemTempAlloc);
        EXPECT_EQ(0, manager->GetAllocator(0)->GetAllocationCount());
        manager->ThreadCleanup();
    }
    // The last ArgvScope has reset the arguments, so this manager sees no switch and reports mode
    // -1, which is distinct from the valid mode 0.
    ManagerInstance normal;
    normal.Activate();
    EXPECT_FALSE(normal->IsDebugAllocatorInUse());
    EXPECT_EQ(-1, normal->GetDebugAllocatorMode());
    normal->ThreadCleanup();
}

// Carries the manager in and the results out. The thread fills it without a lock, so the test must
// not read it before WaitForExit.
struct TempThreadData
{
    MemoryManager* manager;
    void* block;
    std::string ownerOnThread;
    bool ownBlockReleased;
};

// The thread takes a temporary block that fits its stack block and releases it itself, then one
// that does not fit (it overflows to label TempOverflow) and leaves it behind.
void* AllocateTempOnThread(void* argument)
{
    TempThreadData* data = static_cast<TempThreadData*>(argument);
    // The stack block is 64 KiB: the 100-byte request fits in it and the 100 KiB one cannot.
    data->manager->ThreadInitialize(64 * 1024);
    void* own = data->manager->Allocate(100, 16, kMemTempAlloc);
    AllocatorBase* owner = data->manager->FindOwningAllocator(own);
    data->manager->Deallocate(own, kMemTempAlloc);
    // The count covers this thread's allocator alone in the expected case, so zero means that its
    // one block went back.
    data->ownBlockReleased = owner != nullptr && owner->GetAllocationCount() == 0;
    data->block = data->manager->Allocate(100 * 1024, 16, kMemTempAlloc);
    // Looked up before ThreadCleanup, because the thread's own allocator ends there and the answer
    // could differ afterwards.
    data->ownerOnThread = OwnerName(*data->manager, data->block);
    data->manager->ThreadCleanup();
    return nullptr;
}

// A stack allocator's own blocks end with its thread; the blocks it handed to its overflow label
// outlive it and are released on any thread.
TEST(MemoryManager, TemporaryBlocksOfOneThreadAreReleasedOnAnother)
{
    ManagerInstance manager;
    manager.Activate();
    TempThreadData data = {&*manager, nullptr, "", false};
    Thread thread;
    thread.Run(AllocateTempOnThread, &data);
    thread.WaitForExit();
    ASSERT_NE(nullptr, data.block);
    EXPECT_TRUE(data.ownBlockReleased);
    EXPECT_EQ(kSystemHeap ? "ALLOC_TEMP_THREAD" : "ALLOC_DEFAULT", data.ownerOnThread);
    // Asks only that some allocator still owns the block after the thread has ended; which one is
    // not fixed here.
    EXPECT_NE("none", OwnerName(*manager, data.block));
    LogRecorder recorder;
    // Uses the label the block was requested with, although this thread's stack allocator did not
    // hand it out. The release must still find the owner, without logging anything.
    manager->Deallocate(data.block, kMemTempAlloc);
    EXPECT_TRUE(gLogged.empty());
    EXPECT_EQ("none", OwnerName(*manager, data.block));
    manager->ThreadCleanup();
}

TEST(MemoryManager, CallocZeroesAndRefusesOverflowingProducts)
{
    unsigned char* p = static_cast<unsigned char*>(calloc_internal(10, 30, 16, kMemUtility, 0, __FILE__, __LINE__));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(0, p[i]);
    free_alloc_internal(p, kMemUtility);
    LogRecorder recorder;
    // The true product is close to 2^65 and does not fit size_t; it has to be refused, not wrapped
    // and then served.
    EXPECT_EQ(nullptr, calloc_internal(SIZE_MAX / 2, 4, 16, kMemUtility, kAllocateOptionsCanFail, __FILE__, __LINE__));
}

TEST(GlobalNewDelete, SizesAndRouting)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsActive());
    struct Case { const char* description; void* (*allocate)(); size_t expectedSize; size_t align; };
    // Throwing new turns 0 bytes into 4 and the no-throw form into 1. The pooled build reports 16
    // for both, so the difference shows only on the system heap. The aligned case exceeds the
    // bucket alignment and becomes a 64-byte heap block.
    const Case cases[] = {
        {"new of 0 bytes", [] { return ::operator new(0); }, 4, 16},
        {"new[] of 0 bytes", [] { return ::operator new[](0); }, 4, 16},
        {"no-throw new of 0 bytes", [] { return ::operator new(0, std::nothrow); }, 1, 16},
        {"new of 24 bytes", [] { return ::operator new(24); }, 24, 16},
        {"new of 3000 bytes", [] { return ::operator new(3000); }, 3000, 16},
        {"aligned new", [] { return ::operator new(24, std::align_val_t(64)); }, 24, 64},
    };
    for (const Case& c : cases)
    {
        void* p = c.allocate();
        ASSERT_NE(nullptr, p) << c.description;
        AllocatorBase* owner = manager.FindOwningAllocator(p);
        ASSERT_NE(nullptr, owner) << c.description;
        EXPECT_STREQ("ALLOC_DEFAULT", owner->GetName()) << c.description;  // label NewDelete
        EXPECT_EQ(ExpectedPtrSize(kMemNewDelete, c.expectedSize, c.align), owner->GetPtrSize(p)) << c.description;
        EXPECT_EQ(0u, (uintptr_t)p % c.align);
        // Decided before the release, while p is still a live block. The checks below leave bucket
        // blocks out, as the owner's count does not cover them.
        const bool inBucket = manager.GetBucketAllocator() != nullptr && manager.GetBucketAllocator()->Contains(p);
        const int countBefore = owner->GetAllocationCount();
        ::operator delete(p);
        // Pooled blocks stay inside their pool (or bucket block) after release: the heap's count
        // tells that the block went back.
        if (kSystemHeap)
        {
            EXPECT_EQ(nullptr, manager.FindOwningAllocator(p)) << c.description;
        }
        else if (!inBucket)
        {
            EXPECT_EQ(countBefore - 1, owner->GetAllocationCount()) << c.description;
        }
    }
    const size_t huge = (size_t)1 << 52;
    {
        // Keeps the output of the two failures, one for lack of memory and one for an overflowing
        // size, out of the test log.
        LogRecorder recorder;
        EXPECT_EQ(nullptr, ::operator new(huge, std::nothrow));
        EXPECT_EQ(nullptr, ::operator new(SIZE_MAX, std::nothrow));
    }
}

void UseBlock(void* p)
{
    // Reached only if a throwing new returned: make that visible instead of dying quietly.
    printf("returned %p\n", p);
}

TEST(GlobalNewDeleteDeathTest, ThrowingNewNeverReturnsNull)
{
    // The threadsafe style runs the death statement in a freshly started test process instead of a
    // bare fork, which matters because earlier tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Volatile keeps the compiler from knowing the sizes, so it cannot judge or remove the
    // allocations at build time. 2^52 passes the overflow check and fails for lack of memory,
    // while SIZE_MAX - 16 is stopped by the check; each path has its own message.
    volatile size_t huge = (size_t)1 << 52;
    volatile size_t overflowing = SIZE_MAX - 16;
    EXPECT_DEATH(UseBlock(::operator new(huge)), "Out of memory: Overloaded New of 4503599627370496 bytes");
    // The expected text is a regular expression, so the brackets of New[] have to be escaped.
    EXPECT_DEATH(UseBlock(::operator new[](huge)), "Out of memory: Overloaded New\\[\\] of 4503599627370496 bytes");
    EXPECT_DEATH(UseBlock(::operator new(overflowing)), "Overflow in memory allocator: Overloaded New of");
}

TEST(QorvaString, StringsAndContainersCarryTheirLabels)
{
    MemoryManager& manager = GetMemoryManager();
    // Relies on 200 characters not fitting inside the string object: a pointer into the object
    // itself would have no owning allocator, and the lookup result is dereferenced unchecked.
    QorvaStr text(200, 'q');
    EXPECT_STREQ("ALLOC_DEFAULT", manager.FindOwningAllocator(text.data())->GetName());
    // The temporary type has to take its buffer from the stack allocator of the thread that runs
    // the test, so this thread must already be set up in the process-wide manager.
    QorvaTempStr temp(200, 't');
    EXPECT_STREQ("ALLOC_TEMP_THREAD", manager.FindOwningAllocator(temp.data())->GetName());
}
}
