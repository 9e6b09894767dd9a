#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

// Every allocation names one of these labels. 0..3 are temporary labels; 126 and up are custom
// labels served by allocators registered with MemoryManager::AddCustomAllocator.
enum MemLabelIdentifier : int32_t
{
#define QORVA_MEM_LABEL(name, value) kMem##name = value,
#include "Foundation/Memory/MemLabels.inc"
#undef QORVA_MEM_LABEL
    kMemLabelCount = 126,
    kMemFirstCustomLabel = 126
};

// Allocation options: bit 0 marks an allocation that may fail (null without the out-of-memory report).
enum AllocateOptions
{
    kAllocateOptionsNone = 0,
    kAllocateOptionsCanFail = 1
};

inline bool IsTempLabel(MemLabelIdentifier label) { return label < 4; }
// The label's name as memory reports print it ("Custom" for custom labels).
const char* GetMemLabelName(MemLabelIdentifier label);

class TLSAllocator;
class SystemHeapAllocator;
class BucketAllocator;
class ThreadSplitAllocator;

// AddressSanitizer builds keep every regular allocation on the system heap, block by block, so that
// the sanitizer sees each one; the pooled allocators would hide overruns inside their pools.
// g++ defines __SANITIZE_ADDRESS__; clang tells through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORVA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QORVA_ADDRESS_SANITIZER)
#define QORVA_ADDRESS_SANITIZER 1
#endif
#if defined(QORVA_ADDRESS_SANITIZER)
#define QORVA_MEMORY_ON_SYSTEM_HEAP 1
#else
#define QORVA_MEMORY_ON_SYSTEM_HEAP 0
#endif

class MemoryManager
{
public:
    enum
    {
        kMaxAllocators = 16,
        kMaxCustomAllocators = 512,
        kArenaSize = 64 * 1024
    };

    MemoryManager();
    ~MemoryManager();  // never run for the process-wide manager

    void* Allocate(size_t size, size_t align, MemLabelIdentifier label, int options = 0, const char* file = "", int line = 0);
    void* Reallocate(void* p, size_t size, size_t align, MemLabelIdentifier label, int options = 0, const char* file = "", int line = 0);
    void Deallocate(void* p, MemLabelIdentifier label);
    // Releases p through the allocator that owns it.
    void Deallocate(void* p);
    // The common request and release straight to the buckets or the label's main-thread heap
    // (what Allocate and Deallocate try first): null or false when the full path must serve it.
    void* AllocateQuick(size_t size, size_t align, MemLabelIdentifier label);
    bool DeallocateQuick(void* p, MemLabelIdentifier label);

    AllocatorBase* FindOwningAllocator(const void* p);
    AllocatorBase* GetAllocatorForLabel(MemLabelIdentifier label);
    AllocatorBase* GetFallbackAllocator() { return m_FallbackAllocator; }

    // The first call on the main thread activates the manager; every call gives the calling
    // thread a temporary allocator of tempSize bytes.
    void ThreadInitialize(size_t tempSize);
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
    void ThreadTempFrameMaintenance();

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();

    bool IsActive() const { return m_IsActive; }
    // True in builds whose allocators are the system heap (see QORVA_MEMORY_ON_SYSTEM_HEAP).
    static constexpr bool UsesSystemHeap() { return QORVA_MEMORY_ON_SYSTEM_HEAP != 0; }
    // The shared small-block allocator in front of the thread-split allocators (null before
    // activation, in the debug configuration and in system-heap builds).
    BucketAllocator* GetBucketAllocator() { return m_BucketAllocator; }
    bool IsDebugAllocatorInUse() const { return m_IsDebugAllocator; }
    // Guard mode the debug allocator was asked for (0, 1 or 2), -1 without it.
    int GetDebugAllocatorMode() const { return m_DebugAllocatorMode; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    AllocatorBase* GetAllocator(int index) { return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr; }

    // Custom labels: the allocator (not owned) serves the returned label, kMemFirstCustomLabel + its
    // slot; -1 when every slot is taken.
    int AddCustomAllocator(AllocatorBase* allocator);
    void RemoveCustomAllocator(int label);

    // Writes the out-of-memory report to the console and logs it as an error.
    void ReportOutOfMemory(size_t size, size_t align, MemLabelIdentifier label, int line, const char* file);
    // The report's text without writing it (also used by the report itself).
    void BuildOutOfMemoryReport(size_t size, size_t align, MemLabelIdentifier label, int line, const char* file, char* buffer, size_t bufferSize);

private:
    template<class T, class... Args> T* CreateInArena(Args&&... args);
    void InitializeMainThread();
    void SetupNormalAllocators();
    void SetupDebugAllocators();
    void MapNormalLabels(AllocatorBase* defaultAllocator, AllocatorBase* tempJob, AllocatorBase* gfx, AllocatorBase* cacheObjects,
                         AllocatorBase* typeTree, AllocatorBase* profiler, AllocatorBase* defaultThread, AllocatorBase* gfxThread);
    void AppendAllocator(AllocatorBase* allocator, AllocatorBase* mainHeap, AllocatorBase* threadHeap);
    void Shutdown();
    void* AllocateOverflowTemp(size_t size, size_t align, int options, const char* file, int line);
    // Allocate after the quick step declined.
    void* AllocateFull(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
    // Whether AllocateQuick may serve the request (a built-in label with a thread-split allocator).
    bool HasQuickStep(size_t size, size_t align, MemLabelIdentifier label) const
    {
        return (uint32_t)label < (uint32_t)kMemLabelCount && size != 0 && align <= 16 && m_LabelSplits[label] != nullptr;
    }
    // Allocate of the process-wide manager in two halves with malloc_internal's own arguments, so that
    // malloc_internal only decides and jumps: the label's quick step (then the full path), or the full path.
    static void* AllocateInProcessManagerQuickFirst(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
    static void* AllocateInProcessManagerFull(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
    // Deallocate after the quick step declined; the process-wide manager's, for free_alloc_internal.
    void DeallocateFull(void* p, MemLabelIdentifier label);
    static void DeallocateInProcessManagerFull(void* p, MemLabelIdentifier label);
    friend void* malloc_internal(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
    friend void free_alloc_internal(void* p, MemLabelIdentifier label);

    int m_NumAllocators;
    bool m_IsMainThreadInitialized;
    volatile bool m_IsActive;
    bool m_IsDebugAllocator;
    int m_DebugAllocatorMode;
    TLSAllocator* m_TLSAllocator;
    BucketAllocator* m_BucketAllocator;
    AllocatorBase* m_FallbackAllocator;
    SystemHeapAllocator* m_ThreadTempHeap;  // shared heap behind the per-thread temporary allocators
    AllocatorBase* m_Allocators[kMaxAllocators];
    AllocatorBase* m_MainAllocators[kMaxAllocators];
    AllocatorBase* m_ThreadAllocators[kMaxAllocators];
    Mutex m_CustomLock;
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];  // allocator, or the next free slot (<= 512)
    int m_FirstFreeCustomSlot;
    AllocatorBase* m_LabelAllocators[kMemLabelCount];
    // The label's allocator when it is a thread-split allocator, else null.
    ThreadSplitAllocator* m_LabelSplits[kMemLabelCount];
    size_t m_ArenaPosition;
    alignas(64) unsigned char m_Arena[kArenaSize];
};

// The process-wide manager, constructed on first use.
MemoryManager& GetMemoryManager();
// Activates the process-wide manager on the main thread (1 MiB temporary allocator).
void InitializeMemoryManager();
// Shuts it down: every allocator but the fallback is destroyed.
void ShutdownMemoryManager();

void* malloc_internal(size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
void* calloc_internal(size_t count, size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
void* realloc_internal(void* p, size_t size, size_t align, MemLabelIdentifier label, int options, const char* file, int line);
void free_alloc_internal(void* p, MemLabelIdentifier label);

// The program's global new and delete (label NewDelete) route here.
void* GlobalOperatorNew(size_t size);
void* GlobalOperatorNewArray(size_t size);
void GlobalOperatorDelete(void* p);

void* operator new(size_t size, MemLabelIdentifier label, size_t align, const char* file, int line);
void* operator new(size_t size, MemLabelIdentifier label, size_t align, const char* areaName, const char* objectName, const char* file, int line);
void operator delete(void* p, MemLabelIdentifier label, size_t align, const char* file, int line);
void operator delete(void* p, MemLabelIdentifier label, size_t align, const char* areaName, const char* objectName, const char* file, int line);

// Destroys the object and releases its memory under label (a null pointer is ignored).
template<class T>
inline void delete_internal(T* p, MemLabelIdentifier label)
{
    if (p == nullptr)
        return;
    void* memory;
    if constexpr (std::is_polymorphic<T>::value)
        memory = dynamic_cast<void*>(p);
    else
        memory = (void*)p;
    p->~T();
    free_alloc_internal(memory, label);
}

#define QORVA_DEFAULT_ALIGN 16
#define QORVA_ALIGN_OF(Type) (alignof(Type) > QORVA_DEFAULT_ALIGN ? alignof(Type) : QORVA_DEFAULT_ALIGN)

#define QORVA_MALLOC(label, size) malloc_internal((size), QORVA_DEFAULT_ALIGN, (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define QORVA_MALLOC_NULL(label, size) malloc_internal((size), QORVA_DEFAULT_ALIGN, (label), kAllocateOptionsCanFail, __FILE__, __LINE__)
#define QORVA_MALLOC_ALIGNED(label, size, align) malloc_internal((size), (align), (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define QORVA_CALLOC(label, count, size) calloc_internal((count), (size), QORVA_DEFAULT_ALIGN, (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define QORVA_REALLOC(label, ptr, size) realloc_internal((ptr), (size), QORVA_DEFAULT_ALIGN, (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define QORVA_REALLOC_ALIGNED(label, ptr, size, align) realloc_internal((ptr), (size), (align), (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define QORVA_FREE(label, ptr) free_alloc_internal((ptr), (label))
// QORVA_NEW(Type, label)(constructor arguments)
#define QORVA_NEW(Type, label) new ((label), QORVA_ALIGN_OF(Type), __FILE__, __LINE__) Type
#define QORVA_NEW_ALIGNED(Type, label, align) new ((label), (align), __FILE__, __LINE__) Type
#define QORVA_DELETE(ptr, label) delete_internal((ptr), (label))
