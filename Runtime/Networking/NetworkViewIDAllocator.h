#pragma once
// The view-id bookkeeping of one peer. The server hands out ids in batches of consecutive numbers and
// records who owns each batch; every peer draws its ids from the batches it holds and asks for more
// before it runs out. Id 0 is never handed out: it is the unassigned view id.

#include "Foundation/Containers/DynamicArray.h"
#include "Networking/NetworkViewID.h"

#include <cstdint>

class NetworkViewIDAllocator
{
public:
    NetworkViewIDAllocator();

    void Reset(int batchSize, int minimumAvailable, int serverPlayer, int myPlayer);
    // Records the owner of a new batch and returns its number.
    int AllocateBatch(int owner);
    // Both feeds refuse (false) a batch whose ids do not fit in 32 bits, or any batch while the batch
    // size is not positive: batch numbers come from the network.
    bool FeedAvailableBatchOnServer(int batch);
    bool FeedAvailableBatchOnClient(int batch);
    NetworkViewID AllocateViewID();
    int ShouldRequestMoreBatches() const;
    int FindOwner(const NetworkViewID& viewID) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinAvailable() const { return m_MinAvailable; }
    void SetMinAvailable(int minimum) { m_MinAvailable = minimum; }
    int GetRequestedBatches() const { return m_RequestedBatches; }
    void AddRequestedBatches(int count) { m_RequestedBatches += count; }

private:
    struct AvailableRange
    {
        int32_t next;
        int32_t count;
    };
    bool RangeOfBatch(int batch, AvailableRange& range) const;

    dynamic_array<int32_t> m_BatchOwners;
    dynamic_array<int32_t> m_ReceivedBatches;
    dynamic_array<AvailableRange> m_Available;
    int m_BatchSize;
    int m_MinAvailable;
    int m_RequestedBatches;
    int m_MyPlayer;
    int m_ServerPlayer;
};
