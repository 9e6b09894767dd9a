#include "Foundation/Memory/SystemHeap.h"

#include <atomic>
#include <cstdlib>

namespace
{
std::atomic<SystemHeapRefusalHook> gRefusalHook{nullptr};
}

void* SystemHeapAllocateAligned(size_t size, size_t align)
{
    SystemHeapRefusalHook hook = gRefusalHook.load(std::memory_order_acquire);
    if (hook != nullptr && hook(size))
        return nullptr;
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void SystemHeapFreeAligned(void* p)
{
    std::free(p);
}

void SetSystemHeapRefusalHook(SystemHeapRefusalHook hook)
{
    gRefusalHook.store(hook, std::memory_order_release);
}
