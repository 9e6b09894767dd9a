// The device's constant-buffer blocks: one per (name id, size), kept apart by both in full.
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d12/D3D12ConstantBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

// Fills one map with four blocks whose ids or sizes partly agree and checks that a repeated lookup
// returns the same block. It then has sizes 0 and 65537 refused without adding an entry, follows
// the dirty flag and GPU address through MarkAllDirty, and follows the bytes through CopyFrom into
// a second map.
TEST(D3D12ConstantBlockMap, BlocksAreKeptApartByNameAndSize)
{
    D3D12ConstantBlocks blocks;
    D3D12ConstantBlock* a = blocks.Get(5, 64);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->dirty);
    EXPECT_EQ(0u, a->gpuAddress);
    EXPECT_EQ(64u, a->size);
    EXPECT_EQ(a, blocks.Get(5, 64));
    // A packed key (id + size x 65536 in 32 bits) would merge each of these pairs.
    D3D12ConstantBlock* full = blocks.Get(5, 65536);
    D3D12ConstantBlock* large = blocks.Get(5 + 65536, 64);
    D3D12ConstantBlock* other = blocks.Get(5, 80);
    ASSERT_NE(nullptr, full);
    ASSERT_NE(nullptr, large);
    EXPECT_NE(a, full);
    EXPECT_NE(a, large);
    EXPECT_NE(large, other);
    EXPECT_EQ(65536u, full->size);
    EXPECT_EQ(4u, blocks.Size());
    // Marks the last byte of the largest size accepted; the copy is checked for it below, so a
    // copy that stopped short would show.
    full->data[65535] = 9;

    testlog::Start();
    EXPECT_EQ(nullptr, blocks.Get(5, 0));
    EXPECT_EQ(nullptr, blocks.Get(5, 65537));
    EXPECT_EQ(2, testlog::CountContaining("is not possible"));
    EXPECT_EQ(4u, blocks.Size());

    a->dirty = false;
    a->gpuAddress = 0x1000;
    blocks.MarkAllDirty();
    EXPECT_TRUE(a->dirty);
    EXPECT_EQ(0u, a->gpuAddress);

    std::memset(a->data, 3, 64);
    D3D12ConstantBlocks job;
    job.CopyFrom(blocks);
    EXPECT_EQ(4u, job.Size());
    ASSERT_NE(nullptr, job.Find(5, 64));
    EXPECT_EQ(3, job.Find(5, 64)->data[63]);
    EXPECT_EQ(9, job.Find(5, 65536)->data[65535]);
    // Id 6 was never asked for: Find reports a miss as null, where Get would make the block.
    EXPECT_EQ(nullptr, job.Find(6, 64));
    blocks.Clear();
    EXPECT_EQ(0u, blocks.Size());
}
