// The view-id batches of one peer: the server's own batch, requests, owners and range order.
#include "Networking/NetworkViewIDAllocator.h"

#include <gtest/gtest.h>

// Checks how view ids are cut into numbered batches, on one allocator at a time and without a peer
// or a message. With a batch size of 50, batch n covers the ids from n * 50 to n * 50 + 49.
// AllocateBatch books a batch number for a player, the feed calls put a batch's ids in hand, and
// AllocateViewID takes them from there. FindOwner goes the other way, from an id to its batch and
// player. Reset comes first in each case, since it sets the batch size and the minimum to keep
// available.
TEST(NetworkViewIDAllocator, ServerBatchZeroGivesOneToFortyNine)
{
    NetworkViewIDAllocator allocator;
    allocator.Reset(50, 100, 0, -1);
    EXPECT_EQ(allocator.AllocateBatch(0), 0);
    ASSERT_TRUE(allocator.FeedAvailableBatchOnServer(0));
    for (uint32_t expected = 1; expected <= 5; ++expected)
        EXPECT_EQ(allocator.AllocateViewID(), NetworkViewID::MakeAllocatedID(expected));
    for (int i = 5; i < 49; ++i)
        EXPECT_NE(allocator.AllocateViewID(), NetworkViewID());
    // Five ids and then 44 more use up batch 0, so the next call gets the unassigned id.
    EXPECT_EQ(allocator.AllocateViewID(), NetworkViewID()) << "batch 0 holds 49 ids";
    // A batch fed later continues the allocation.
    EXPECT_EQ(allocator.AllocateBatch(0), 1);
    ASSERT_TRUE(allocator.FeedAvailableBatchOnServer(1));
    EXPECT_EQ(allocator.AllocateViewID(), NetworkViewID::MakeAllocatedID(50));
}

TEST(NetworkViewIDAllocator, RequestCounts)
{
    NetworkViewIDAllocator allocator;
    allocator.Reset(50, 100, 0, -1);
    allocator.FeedAvailableBatchOnServer(0);
    // 100 - 49 leaves 51, which one batch of 50 cannot cover, so the count rounds up to 2.
    EXPECT_EQ(allocator.ShouldRequestMoreBatches(), 2) << "49 in hand, 51 short of 100";
    allocator.AddRequestedBatches(2);
    EXPECT_EQ(allocator.ShouldRequestMoreBatches(), 0) << "two requested batches count as 100";
    // The request is taken back before its batches are fed, or they would count twice. In hand are
    // then 49 + 50 + 50 ids.
    allocator.AddRequestedBatches(-2);
    allocator.FeedAvailableBatchOnServer(1);
    allocator.FeedAvailableBatchOnServer(2);
    EXPECT_EQ(allocator.ShouldRequestMoreBatches(), 0) << "149 in hand";
    NetworkViewIDAllocator fresh;
    fresh.Reset(50, 100, 0, -1);
    EXPECT_EQ(fresh.ShouldRequestMoreBatches(), 2);
    fresh.Reset(50, 101, 0, -1);
    EXPECT_EQ(fresh.ShouldRequestMoreBatches(), 3);
    fresh.SetMinAvailable(0);
    EXPECT_EQ(fresh.ShouldRequestMoreBatches(), 0);
}

TEST(NetworkViewIDAllocator, OwnersOnServerAndClient)
{
    NetworkViewIDAllocator server;
    server.Reset(50, 100, 0, -1);
    server.AllocateBatch(0);
    server.AllocateBatch(7);
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeAllocatedID(10)), 0);
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeAllocatedID(99)), 7);
    // Id 99 is the last of batch 1, while 100 / 50 gives batch 2, which nobody holds.
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeAllocatedID(100)), -1) << "a batch never allocated";
    EXPECT_EQ(server.FindOwner(NetworkViewID::MakeSceneID(100)), 0) << "scene ids are the server's";

    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedID(60)), -1) << "no batch received yet";
    ASSERT_TRUE(client.FeedAvailableBatchOnClient(4));
    ASSERT_TRUE(client.FeedAvailableBatchOnClient(2));
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedID(200)), 3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedID(149)), 3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedID(150)), 0) << "outside its batches";
    // Ranges are used in feeding order; an emptied range gives way to the next.
    for (uint32_t id = 200; id < 250; ++id)
        EXPECT_EQ(client.AllocateViewID(), NetworkViewID::MakeAllocatedID(id));
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::MakeAllocatedID(100));
}

TEST(NetworkViewIDAllocator, BatchNumbersFromTheNetworkAreChecked)
{
    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 3);
    EXPECT_FALSE(client.FeedAvailableBatchOnClient(-1));
    // INT32_MAX / 50 is 42949672. One more, times 50, is 2147483650, which is past INT32_MAX, so
    // the first id of that batch would overflow.
    EXPECT_FALSE(client.FeedAvailableBatchOnClient(INT32_MAX / 50 + 1));
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID());
    // Batch 0 never hands out id 0, the unassigned id.
    ASSERT_TRUE(client.FeedAvailableBatchOnClient(0));
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::MakeAllocatedID(1));
    // A batch size that is not positive refuses every batch and asks for none.
    client.Reset(0, 100, 0, 3);
    EXPECT_FALSE(client.FeedAvailableBatchOnClient(1));
    EXPECT_EQ(client.ShouldRequestMoreBatches(), 0);
    EXPECT_EQ(client.FindOwner(NetworkViewID::MakeAllocatedID(5)), -1);
}
