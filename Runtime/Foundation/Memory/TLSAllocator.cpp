#include "Foundation/Memory/TLSAllocator.h"

#include "Foundation/Memory/MemoryManager.h"

namespace
{
// A thread may belong to a few managers at once (the process-wide one and managers that tests
// build): each keeps its own slot.
struct ThreadSlot
{
    const TLSAllocator* owner;
    AllocatorBase* allocator;
};
const int kThreadSlotCount = 4;
thread_local ThreadSlot tThreadSlots[kThreadSlotCount];

ThreadSlot* FindSlot(const TLSAllocator* owner)
{
    for (int i = 0; i < kThreadSlotCount; i++)
        if (tThreadSlots[i].owner == owner)
            return &tThreadSlots[i];
    return nullptr;
}
}

TLSAllocator::TLSAllocator(const char* name, MemoryManager& owner)
    : AllocatorBase(name)
    , m_Owner(owner)
{
}

TLSAllocator::~TLSAllocator() = default;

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
    AllocatorBase* a = GetCurrentThreadAllocator();
    if (a != nullptr)
        a->Deallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p)
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    if (a == nullptr)
        return false;
    a->Deallocate(p);
    return true;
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
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->GetAllocatedSize() : 0;
}

size_t TLSAllocator::GetReservedSize() const
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->GetReservedSize() : 0;
}

size_t TLSAllocator::GetPeakAllocatedSize() const
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->GetPeakAllocatedSize() : 0;
}

int TLSAllocator::GetAllocationCount() const
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    return a != nullptr ? a->GetAllocationCount() : 0;
}

void TLSAllocator::ThreadInitialize(AllocatorBase* allocator)
{
    ThreadSlot* slot = FindSlot(this);
    if (slot == nullptr)
        slot = FindSlot(nullptr);
    if (slot == nullptr)
    {
        // No room: the thread works without a temporary allocator.
        allocator->~AllocatorBase();
        m_Owner.Deallocate(allocator, kMemManager);
        return;
    }
    if (slot->allocator != nullptr && slot->allocator != allocator)
    {
        slot->allocator->~AllocatorBase();
        m_Owner.Deallocate(slot->allocator, kMemManager);
    }
    slot->owner = this;
    slot->allocator = allocator;
}

void TLSAllocator::ThreadCleanup()
{
    ThreadSlot* slot = FindSlot(this);
    if (slot == nullptr)
        return;
    AllocatorBase* a = slot->allocator;
    slot->owner = nullptr;
    slot->allocator = nullptr;
    if (a != nullptr)
    {
        a->~AllocatorBase();
        m_Owner.Deallocate(a, kMemManager);
    }
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    AllocatorBase* a = GetCurrentThreadAllocator();
    if (a != nullptr)
        a->FrameMaintenance(cleanup);
}
