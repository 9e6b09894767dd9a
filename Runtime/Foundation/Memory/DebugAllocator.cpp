/*
 * Maps a separate anonymous range for each request and places the block near the range's end, just
 * below the last page, which serves as the guard. A Header directly in front of the block records
 * how to get from the block back to its range, so Deallocate, Reallocate and GetPtrSize need no
 * table. The mutex covers the counters and the refusal flag, while the mapping calls run outside
 * it. Releasing a block drops its contents and access rights but keeps its addresses reserved.
 */
#include "Foundation/Memory/DebugAllocator.h"

#include "Foundation/Log/Log.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
const uint32_t kTag = 0x0D09F00D;
const size_t kMaxAlign = 8192;  // the header keeps the distances in 16 bits
const int kMappingsKeptForTheRest = 8192;

// Deallocate rebuilds the whole mapping from these fields: the range starts distance bytes before
// the block and is size + slack bytes long.
struct Header
{
    uint64_t size;
    uint16_t distance;   // from the range start to the block
    uint16_t slack;      // range size minus the requested size
    uint32_t tag;
};
static_assert(sizeof(Header) == 16, "debug header");

Header* HeaderOf(const void* p)
{
    return reinterpret_cast<Header*>((char*)p - sizeof(Header));
}

int ReadMapCountLimit()
{
    // Used when the file cannot be opened or holds no positive number.
    int limit = 65530;
    if (FILE* file = fopen("/proc/sys/vm/max_map_count", "r"))
    {
        int value = 0;
        if (fscanf(file, "%d", &value) == 1 && value > 0)
            limit = value;
        fclose(file);
    }
    return limit;
}
}

DebugAllocator::DebugAllocator(const char* name)
    : AllocatorBase(name)
    , m_PageSize((size_t)sysconf(_SC_PAGESIZE))
    , m_GuardMode(2)
    , m_MaxLiveAllocations(0)
    , m_RefusalLogged(false)
{
    // Each live range takes about two mappings (the committed part and its guard); released ranges
    // merge with their neighbours' guards. The rest of the process keeps a share of the limit.
    const int limit = ReadMapCountLimit();
    // A limit of 65530 gives (65530 - 8192) / 2 = 28669 live blocks. At 16384 or below the reserve
    // would take half of the limit or more, so a quarter of it is used instead.
    m_MaxLiveAllocations = limit > 2 * kMappingsKeptForTheRest ? (limit - kMappingsKeptForTheRest) / 2 : limit / 4;
}

DebugAllocator::~DebugAllocator() = default;

void* DebugAllocator::Allocate(size_t size, size_t align)
{
    if (m_GuardMode < 0 || m_GuardMode > 2 || align > kMaxAlign)
        return nullptr;
    if (align < 16)
        align = 16;
    const size_t page = m_PageSize;
    // Keeps the sum that forms rangeSize below from wrapping round to a small range.
    if (size > ~(size_t)0 - align - 15 - 2 * page)
        return nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if ((int)m_NumAllocations >= m_MaxLiveAllocations)
        {
            if (!m_RefusalLogged)
            {
                char text[320];
                snprintf(text, sizeof(text),
                         "DebugAllocator: refusing allocations past %d live blocks: each takes its own memory mappings, "
                         "released ones are never given back, and the system allows only so many (vm.max_map_count).",
                         m_MaxLiveAllocations);
                DebugStringToFile(text, 0, "", __LINE__, kLogModeError);
                m_RefusalLogged = true;
            }
            return nullptr;
        }
    }
    // Room for the block, its header, the alignment loss and the guard page, rounded down to whole
    // pages. With 4096-byte pages, size 100 and align 16 give 8323, rounded to 8192: one page for
    // header and block, one for the guard.
    const size_t rangeSize = (size + align + 15 + 2 * page) & ~(page - 1);
    char* range = static_cast<char*>(mmap(nullptr, rangeSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (range == MAP_FAILED)
        return nullptr;
    bool committed;
    switch (m_GuardMode)
    {
        case 0:
            committed = mprotect(range, rangeSize, PROT_READ | PROT_WRITE) == 0;
            break;
        case 1:
            // Reads past the end pass in this mode; only writes into the last page fault.
            committed = mprotect(range, rangeSize, PROT_READ | PROT_WRITE) == 0 &&
                        mprotect(range + rangeSize - page, page, PROT_READ) == 0;
            break;
        default:
            committed = mprotect(range, rangeSize - page, PROT_READ | PROT_WRITE) == 0;
            break;
    }
    if (!committed)
    {
        munmap(range, rangeSize);  // never handed out: nothing can point into it yet
        return nullptr;
    }
    char* end = range + rangeSize;
    // Aligning down may leave a gap before the guard. In the 8192-byte range above, 4096 - 100 =
    // 3996 becomes 3984, so the block ends at 4084 and an overrun faults after 12 more bytes.
    char* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end - page - size)) & ~(uintptr_t)(align - 1));
    Header* header = HeaderOf(block);
    header->size = size;
    header->distance = (uint16_t)(block - range);
    header->slack = (uint16_t)(rangeSize - size);
    header->tag = kTag;
    Mutex::AutoLock lock(m_Mutex);
    m_TotalRequestedBytes += size;
    m_BookKeepingMemoryUsage += rangeSize - size;
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
    m_NumAllocations++;
    m_TotalReservedBytes += rangeSize;
    // A success rearms the message, so each run of refusals is logged once.
    m_RefusalLogged = false;
    return block;
}

void DebugAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    // The fields are read before the range loses its access rights; the header lies in that range
    // and cannot be read afterwards.
    Header* header = HeaderOf(p);
    const size_t size = (size_t)header->size;
    const size_t rangeSize = size + header->slack;
    char* range = static_cast<char*>(p) - header->distance;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_NumAllocations--;
        m_TotalRequestedBytes -= size;
        m_BookKeepingMemoryUsage -= rangeSize - size;
        m_TotalReservedBytes -= rangeSize;
    }
    madvise(range, rangeSize, MADV_DONTNEED);
    mprotect(range, rangeSize, PROT_NONE);
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    // The block moves even when it shrinks, so that a pointer kept from before the call faults. On
    // failure the old block stays valid.
    void* q = Allocate(size, align);
    if (q == nullptr)
        return nullptr;
    const size_t oldSize = GetPtrSize(p);
    std::memcpy(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool DebugAllocator::Contains(const void* p) const
{
    // Reads the 16 bytes in front of p, which therefore have to be readable whoever p belongs to.
    return p != nullptr && HeaderOf(p)->tag == kTag;
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    return (size_t)HeaderOf(p)->size;
}
