#pragma once
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

// "ALLOC_DEBUG": every allocation gets its own range of virtual memory and ends against its last
// page; a released range is decommitted and made inaccessible without giving its addresses back,
// so that overruns and uses after release fault at once. Guard modes: 0 no guard, 1 the last page
// read-only, 2 the last page never committed; any other value makes every allocation fail.
// Address space is never returned, so the kernel's limit on memory mappings (vm.max_map_count)
// bounds the live allocations: past it requests are refused and the refusal is logged.
class DebugAllocator : public AllocatorBase
{
public:
    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    void SetGuardMode(int mode) { m_GuardMode = mode; }
    int GetGuardMode() const { return m_GuardMode; }
    size_t GetPageSize() const { return m_PageSize; }
    // The most live allocations the mapping limit leaves room for.
    int GetMaxLiveAllocations() const { return m_MaxLiveAllocations; }

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

private:
    size_t m_PageSize;
    int m_GuardMode;
    Mutex m_Mutex;
    int m_MaxLiveAllocations;
    bool m_RefusalLogged;
};
