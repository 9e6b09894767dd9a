/*
 * Checks a page allocator with a fixed number of page slots, a bump allocator that carves requests
 * out of pages drawn from it, and a layout that packs a header and its arrays into one block. The
 * bump allocator works on one current page at a time, and pages it leaves behind stay with the
 * page allocator. Refused requests show up as null results and as entries in a log recorder.
 */
#include <gtest/gtest.h>

#include "Foundation/Memory/PageAllocator.h"
#include "LogEntryRecorder.h"

#include <cstdint>
#include <vector>

namespace
{
TEST(PageAllocator, PagesAreAlignedAndReleasedTogether)
{
    PageAllocator pages(kMemRenderer, "RenderNodeQueue");
    AllocatorBase* owner = GetMemoryManager().GetAllocatorForLabel(kMemRenderer);
    // Other code may hold memory from this label's allocator, so the checks compare with this
    // figure rather than with zero.
    const size_t before = owner->GetAllocatedSize();
    void* a = pages.AllocatePage(32 * 1024);
    void* b = pages.AllocatePage(64 * 1024);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, (uintptr_t)a % 128);
    EXPECT_EQ(0u, (uintptr_t)b % 128);
    EXPECT_EQ(2, pages.GetPageCount());
    // 32 KiB + 64 KiB = 96 KiB is only a lower bound, as alignment and bookkeeping may add to it.
    EXPECT_GE(owner->GetAllocatedSize(), before + 96 * 1024);
    pages.DeallocateAll();
    EXPECT_EQ(0, pages.GetPageCount());
    EXPECT_EQ(before, owner->GetAllocatedSize());
}

TEST(PageAllocator, ThePageAfterTheLastSlotIsRefused)
{
    PageAllocator pages(kMemRenderer, "RenderNodeQueue");
    for (int i = 0; i < PageAllocator::kMaxPages; i++)
        ASSERT_NE(nullptr, pages.AllocatePage(16)) << i;
    // Recording starts after the slots are filled, so the single entry expected below belongs to
    // the refused request.
    LogEntryRecorder recorder;
    EXPECT_EQ(nullptr, pages.AllocatePage(16));
    auto entries = recorder.Entries();
    ASSERT_EQ(1u, entries.size());
    // The limit counts slots, not bytes: 8192 pages of 32 KiB make the 256 MB in the text,
    // although these pages asked for only 16 bytes each.
    EXPECT_EQ("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB", entries[0].first);
    EXPECT_EQ(kLogTypeError, entries[0].second);
    EXPECT_EQ(PageAllocator::kMaxPages, pages.GetPageCount());
    pages.DeallocateAll();  // exactly the 8192 pages held
    EXPECT_EQ(0, pages.GetPageCount());
    EXPECT_NE(nullptr, pages.AllocatePage(16));
}

TEST(PerThreadPageAllocator, BumpsWithinPagesAndTakesLargerPagesWhenNeeded)
{
    PageAllocator pages(kMemRenderer, "RenderNodeQueue");
    PerThreadPageAllocator bump(pages);
    EXPECT_EQ(32u * 1024u, bump.GetPageSize());
    char* first = static_cast<char*>(bump.Allocate(100));
    char* second = static_cast<char*>(bump.Allocate(200));
    EXPECT_EQ(bump.GetCurrentPage(), first);
    // The second request starts right at byte 100, so no padding is put between the two.
    EXPECT_EQ(first + 100, second);
    // 40 KiB does not fit the 32 KiB page: a new page of 40 KiB.
    char* big = static_cast<char*>(bump.Allocate(40 * 1024));
    EXPECT_EQ(bump.GetCurrentPage(), big);
    EXPECT_EQ(40u * 1024u, bump.GetPageSize());
    // The used count restarts with the new page: 40 KiB, without the 300 bytes taken from the
    // first one.
    EXPECT_EQ(40u * 1024u, bump.GetUsed());
    EXPECT_EQ(2, pages.GetPageCount());  // the first page stays with the page allocator

    PerThreadPageAllocator cleared;
    EXPECT_EQ(nullptr, cleared.GetCurrentPage());
    EXPECT_EQ(nullptr, cleared.Allocate(10));  // no page allocator to draw from
}

TEST(PerThreadPageAllocator, AfterAFailedPageLaterRequestsFailToo)
{
    PageAllocator pages(kMemRenderer, "RenderNodeQueue");
    PerThreadPageAllocator bump(pages);
    // Counts from 1 because the bump allocator needs one slot for its own page; together they fill
    // the table.
    for (int i = 1; i < PageAllocator::kMaxPages; i++)
        pages.AllocatePage(16);
    LogEntryRecorder recorder;
    EXPECT_NE(nullptr, bump.Allocate(1000));  // still fits the first page
    EXPECT_EQ(nullptr, bump.Allocate(40 * 1024));
    EXPECT_EQ(nullptr, bump.GetCurrentPage());
    EXPECT_EQ(nullptr, bump.Allocate(8));  // not an address computed from a null page
    EXPECT_EQ(0u, bump.GetPageSize());
    // One entry for each of the two refused requests. With a page size of 0 even 8 bytes do not
    // fit, so the last call asks for a page again.
    EXPECT_EQ(2u, recorder.Entries().size());
}

TEST(CombinedBlockLayout, EntriesAreAlignedAndTargetsSet)
{
    struct Header
    {
        int count;
        float* values;
        unsigned char* flags;
    };
    Header* header = nullptr;
    CombinedBlockLayout layout;
    EXPECT_EQ(4u, layout.GetAlignment());
    ASSERT_EQ(0, layout.Add(&header, 1));
    // This form names the pointer by its offset inside entry 0, because the header that holds it
    // has no address until the block is allocated.
    ASSERT_EQ(1, layout.Add(offsetof(Header, values), 0, sizeof(float), 5, alignof(float)));
    ASSERT_EQ(2, layout.Add(offsetof(Header, flags), 0, 1, 3, 1));
    EXPECT_EQ(sizeof(Header), layout.GetOffset(1));
    // Five floats take 20 bytes. With 8-byte pointers the header is 24 bytes, so the offsets are
    // 0, 24 and 44 and the total is 47.
    EXPECT_EQ(sizeof(Header) + 20, layout.GetOffset(2));
    EXPECT_EQ(sizeof(Header) + 23, layout.GetTotalSize());
    EXPECT_EQ(8u, layout.GetAlignment());
    void* block = layout.Allocate(kMemTransform);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, header);
    EXPECT_EQ(reinterpret_cast<char*>(block) + sizeof(Header), reinterpret_cast<char*>(header->values));
    EXPECT_EQ(reinterpret_cast<char*>(block) + sizeof(Header) + 20, reinterpret_cast<char*>(header->flags));
    // One free releases the header and both arrays, since all three lie in the same block.
    free_alloc_internal(block, kMemTransform);

    // A 1-byte array after an 8-byte array: offset 8, combined alignment stays 8.
    double* numbers = nullptr;
    unsigned char* bytes = nullptr;
    CombinedBlockLayout pair;
    pair.Add(&numbers, 1, 8);
    pair.Add(&bytes, 1, 1);
    EXPECT_EQ(8u, pair.GetOffset(1));
    EXPECT_EQ(8u, pair.GetAlignment());
    EXPECT_EQ(-1, pair.Add(0, 5, 1, 1, 1));  // no entry 5 to hold the pointer
}
}
