/*
 * Pins down the exact handle values the allocator gives out, so a change of bit layout or reuse
 * order shows up. A handle carries its slot in the low 24 bits and a generation in the top 8;
 * freeing and reissuing a slot raises the generation, which makes older handles to it invalid.
 */
#include "Foundation/Containers/HandleAllocator.h"

#include <gtest/gtest.h>
#include <vector>

TEST(HandleAllocator, FirstHandlesAndReuseBumpTheGeneration)
{
    HandleAllocator alloc;
    const uint32_t first = alloc.Allocate();
    // Generation 1 and slot 1: slot numbers start at 1, not 0.
    EXPECT_EQ(0x01000001u, first);
    EXPECT_TRUE(alloc.IsValid(first));
    alloc.Free(first);
    EXPECT_FALSE(alloc.IsValid(first));
    const uint32_t again = alloc.Allocate();
    EXPECT_EQ(0x02000001u, again);
    EXPECT_TRUE(alloc.IsValid(again));
    EXPECT_FALSE(alloc.IsValid(first));

    struct Case { uint32_t handle; uint32_t expected; };
    // New slots come in order, each at generation 1.
    const Case next[] = { { alloc.Allocate(), 0x01000002u }, { alloc.Allocate(), 0x01000003u } };
    for (const Case& c : next)
        EXPECT_EQ(c.expected, c.handle);
}

TEST(HandleAllocator, LastFreedFirstOutAndGenerationWraps)
{
    HandleAllocator alloc;
    std::vector<uint32_t> h;
    for (int i = 0; i < 5; ++i)
        h.push_back(alloc.Allocate());
    alloc.Free(h[1]);
    alloc.Free(h[3]);
    // h[3] is slot 4, h[1] slot 2.
    EXPECT_EQ(0x02000004u, alloc.Allocate());
    EXPECT_EQ(0x02000002u, alloc.Allocate());
    EXPECT_EQ(0x01000006u, alloc.Allocate());

    HandleAllocator wrap;
    uint32_t handle = wrap.Allocate();
    // 254 rounds take the generation from 1 to 255. One more wraps it to 0, and the handle is
    // still valid and nonzero because the slot number is 1.
    for (int i = 0; i < 254; ++i)
    {
        wrap.Free(handle);
        handle = wrap.Allocate();
    }
    EXPECT_EQ(0xFF000001u, handle);
    wrap.Free(handle);
    handle = wrap.Allocate();
    EXPECT_EQ(0x00000001u, handle);
    EXPECT_TRUE(wrap.IsValid(handle));
    wrap.Free(handle);
    EXPECT_EQ(0x01000001u, wrap.Allocate());
}

TEST(HandleAllocator, FreeAllFreesLiveSlotsInAscendingOrder)
{
    HandleAllocator alloc;
    std::vector<uint32_t> h;
    for (int i = 0; i < 4; ++i)
        h.push_back(alloc.Allocate());
    // Slot 3 is freed before the rest, so it lies at the bottom of the chain and comes back after
    // 4, 2 and 1. Index 5 is then a new slot.
    alloc.Free(h[2]);
    alloc.FreeAll();
    for (uint32_t handle : h)
        EXPECT_FALSE(alloc.IsValid(handle));
    // Slot 4 was freed last, so it is reissued first, then 2, 1 ... following the chain.
    EXPECT_EQ(4u, alloc.AllocateIndex());
    EXPECT_EQ(2u, alloc.AllocateIndex());
    EXPECT_EQ(1u, alloc.AllocateIndex());
    EXPECT_EQ(3u, alloc.AllocateIndex());
    EXPECT_EQ(5u, alloc.AllocateIndex());
}
