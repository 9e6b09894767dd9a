/*
 * Hands out memory in pages that are freed together, and lays several arrays out in a single
 * block. Threads share one page table and claim slots in it through an atomic counter, while each
 * bump allocator advances a private offset and goes back to the table when a request does not fit.
 * The block layout works in two phases: adding entries fixes their offsets, then one allocation
 * supplies the base address and the target pointers are written.
 */
#include "Foundation/Memory/PageAllocator.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/NumberConversion.h"
#include "Foundation/Strings/StringFormat.h"

PageAllocator::PageAllocator(MemLabelIdentifier label, const char* name)
    : m_Label(label)
    , m_Name(name)
    , m_Count(0)
{
}

PageAllocator::~PageAllocator()
{
    DeallocateAll();
}

void* PageAllocator::AllocatePage(size_t size)
{
    // The increment gives each concurrent caller its own slot. Refused calls increment too, so
    // readers clamp the counter: after 8195 calls it holds 8195, but slots 0 to 8191 are the ones
    // in use.
    const int slot = m_Count.fetch_add(1, std::memory_order_acq_rel);
    if (slot < kMaxPages)
    {
        void* page = malloc_internal(size, 128, m_Label, 0, __FILE__, __LINE__);
        m_Pages[slot] = page;
        return page;
    }
    QorvaStr message = Format("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name,
                              FormatBytes((int64_t)256 * 1024 * 1024).c_str());
    DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeError);
    return nullptr;
}

void PageAllocator::DeallocateAll()
{
    const int count = m_Count.load(std::memory_order_acquire);
    const int held = count < kMaxPages ? count : kMaxPages;
    for (int i = 0; i < held; i++)
        free_alloc_internal(m_Pages[i], m_Label);
    // Slots are reused from 0. A PerThreadPageAllocator still pointing at a released page is not
    // told, so it must acquire a new page before its next Allocate.
    m_Count.store(0, std::memory_order_release);
}

int PageAllocator::GetPageCount() const
{
    const int count = m_Count.load(std::memory_order_acquire);
    return count < kMaxPages ? count : kMaxPages;
}

PerThreadPageAllocator::PerThreadPageAllocator()
    : m_CurrentPage(nullptr)
    , m_Used(0)
    , m_PageSize(0)
    , m_Allocator(nullptr)
{
}

PerThreadPageAllocator::PerThreadPageAllocator(PageAllocator& allocator)
    : m_CurrentPage(nullptr)
    , m_Used(0)
    , m_PageSize(0)
    , m_Allocator(&allocator)
{
    AcquireNewPage(kDefaultPageSize);
}

void PerThreadPageAllocator::AcquireNewPage(size_t size)
{
    m_Used = 0;
    m_CurrentPage = m_Allocator != nullptr ? static_cast<char*>(m_Allocator->AllocatePage(size)) : nullptr;
    // Without a page nothing fits, so the next request asks for a page again instead of
    // computing an address from a null page.
    m_PageSize = m_CurrentPage != nullptr ? (uint32_t)size : 0;
}

void* PerThreadPageAllocator::Allocate(size_t n)
{
    // With 32000 of 32768 bytes used, a request for 1000 moves to a new page and the last 768
    // bytes stay unused.
    if (m_CurrentPage == nullptr || (size_t)m_Used + n > m_PageSize)
    {
        AcquireNewPage(n > kDefaultPageSize ? n : (size_t)kDefaultPageSize);
        if (m_CurrentPage == nullptr)
            return nullptr;
    }
    // Offsets are not rounded: after a 10-byte request the next result starts at offset 10, so
    // callers that need alignment must choose their sizes accordingly.
    void* result = m_CurrentPage + m_Used;
    m_Used += (uint32_t)n;
    return result;
}

CombinedBlockLayout::CombinedBlockLayout()
    : m_TotalSize(0)
    , m_Count(0)
    , m_Alignment(4)
{
}

int CombinedBlockLayout::Add(uintptr_t target, int baseIndex, size_t elementSize, size_t count, size_t alignment)
{
    if (m_Count >= kMaxEntries || baseIndex >= (int)m_Count || baseIndex < -1)
        return -1;
    if (alignment == 0)
        alignment = 1;
    Entry& entry = m_Entries[m_Count];
    entry.baseIndex = baseIndex;
    // Rounds up by masking, which needs a power-of-two alignment: a total of 10 with alignment 8
    // gives (10 + 7) & ~7 = 16.
    entry.offset = (m_TotalSize + alignment - 1) & ~(uint64_t)(alignment - 1);
    entry.size = (uint64_t)elementSize * count;
    entry.target = target;
    m_TotalSize = entry.offset + entry.size;
    // For powers of two, OR-ing the masks keeps the larger alignment: 4 and 16 give (3 | 15) + 1 =
    // 16.
    m_Alignment = ((m_Alignment - 1) | (alignment - 1)) + 1;
    return (int)m_Count++;
}

void* CombinedBlockLayout::Allocate(MemLabelIdentifier label)
{
    char* block = static_cast<char*>(malloc_internal((size_t)m_TotalSize, (size_t)m_Alignment, label, 0, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    for (uint64_t i = 0; i < m_Count; i++)
    {
        const Entry& entry = m_Entries[i];
        void** pointer = entry.baseIndex < 0
            ? reinterpret_cast<void**>(entry.target)
            : reinterpret_cast<void**>(block + m_Entries[entry.baseIndex].offset + entry.target);
        *pointer = block + entry.offset;
    }
    return block;
}
