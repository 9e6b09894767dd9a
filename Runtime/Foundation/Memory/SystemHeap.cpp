#include "Foundation/Memory/SystemHeap.h"

#include "Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <new>

namespace
{
std::atomic<SystemHeapRefusalHook> gRefusalHook{nullptr};

const size_t kKeptBlockMinimum = size_t(1) << 20;
const int kKeptBlockSlots = kSystemHeapKeptBlockSlots;
const size_t kKeptBytesLimit = size_t(256) << 20;

// Released large blocks waiting for a request of a similar size. The count is read without the lock
// first, so that requests find an empty cache without taking it.
struct KeptBlocks
{
    std::mutex mutex;
    void* blocks[kKeptBlockSlots] = {};
    size_t sizes[kKeptBlockSlots] = {};
    size_t bytes = 0;
    std::atomic<int> count{0};
};

KeptBlocks& GetKeptBlocks()
{
    // Never destroyed: blocks are released until the very end of the process.
    alignas(KeptBlocks) static unsigned char storage[sizeof(KeptBlocks)];
    static KeptBlocks* kept = new (storage) KeptBlocks();
    return *kept;
}

#if !QORVA_MEMORY_ON_SYSTEM_HEAP
// Only builds with the engine's own allocators keep blocks; on the system heap (the sanitizer
// builds) every block goes straight back to it.
void* TakeKeptBlock(size_t size, size_t align)
{
    KeptBlocks& kept = GetKeptBlocks();
    if (kept.count.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(kept.mutex);
    int best = -1;
    const int count = kept.count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++)
    {
        const size_t available = kept.sizes[i];
        if (available < size || available / 2 > size || reinterpret_cast<uintptr_t>(kept.blocks[i]) % align != 0)
            continue;
        if (best < 0 || available < kept.sizes[best])
            best = i;
    }
    if (best < 0)
        return nullptr;
    void* block = kept.blocks[best];
    kept.bytes -= kept.sizes[best];
    kept.blocks[best] = kept.blocks[count - 1];
    kept.sizes[best] = kept.sizes[count - 1];
    kept.count.store(count - 1, std::memory_order_relaxed);
    return block;
}

bool KeepBlock(void* p)
{
    const size_t size = malloc_usable_size(p);
    if (size < kKeptBlockMinimum || size > kKeptBytesLimit)
        return false;
    KeptBlocks& kept = GetKeptBlocks();
    void* released = nullptr;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        int count = kept.count.load(std::memory_order_relaxed);
        // The oldest blocks make room: the newest release is the likeliest to be asked for again.
        while (count > 0 && (count == kKeptBlockSlots || kept.bytes + size > kKeptBytesLimit))
        {
            std::free(released);
            released = kept.blocks[0];
            kept.bytes -= kept.sizes[0];
            for (int i = 1; i < count; i++)
            {
                kept.blocks[i - 1] = kept.blocks[i];
                kept.sizes[i - 1] = kept.sizes[i];
            }
            count--;
        }
        kept.blocks[count] = p;
        kept.sizes[count] = size;
        kept.bytes += size;
        kept.count.store(count + 1, std::memory_order_relaxed);
    }
    std::free(released);
    return true;
}
#endif

// Blocks of 1 MB and more are mapped for themselves and unmapped when freed. With the system
// allocator's sliding threshold they would come from its arenas after the first large free, and
// memory a game freed (textures it streamed out) could stay resident for the rest of the run.
// Fixing the threshold also stops the trim threshold from sliding: it is set to what the sliding
// rule gives for this threshold several times over, so that a heap whose top is freed and filled
// again each frame (a batch of medium blocks) is not given back to the system every time.
constexpr int kTrimThreshold = 32 * 1024 * 1024;
void MapLargeBlocksSeparately()
{
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, (int)kKeptBlockMinimum) != 0 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 0;
    (void)fixed;
}
}  // namespace

void* SystemHeapAllocateAligned(size_t size, size_t align)
{
    MapLargeBlocksSeparately();
    SystemHeapRefusalHook hook = gRefusalHook.load(std::memory_order_acquire);
    if (hook != nullptr && hook(size))
        return nullptr;
    if (align < sizeof(void*))
        align = sizeof(void*);
#if !QORVA_MEMORY_ON_SYSTEM_HEAP
    if (size >= kKeptBlockMinimum / 2)
        if (void* block = TakeKeptBlock(size, align))
            return block;
#endif
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void SystemHeapFreeAligned(void* p)
{
    if (p == nullptr)
        return;
#if !QORVA_MEMORY_ON_SYSTEM_HEAP
    if (KeepBlock(p))
        return;
#endif
    std::free(p);
}

void SystemHeapReleaseKeptBlocks()
{
    KeptBlocks& kept = GetKeptBlocks();
    if (kept.count.load(std::memory_order_relaxed) == 0)
        return;
    void* released[kKeptBlockSlots];
    int count;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        count = kept.count.load(std::memory_order_relaxed);
        for (int i = 0; i < count; i++)
            released[i] = kept.blocks[i];
        kept.bytes = 0;
        kept.count.store(0, std::memory_order_relaxed);
    }
    for (int i = 0; i < count; i++)
        std::free(released[i]);
}

size_t SystemHeapGetKeptBytes()
{
    KeptBlocks& kept = GetKeptBlocks();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.bytes;
}

void SetSystemHeapRefusalHook(SystemHeapRefusalHook hook)
{
    gRefusalHook.store(hook, std::memory_order_release);
}
