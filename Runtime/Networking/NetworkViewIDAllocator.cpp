/*
 * Keeps ids as ranges cut from numbered batches, where batch n starts at n times the batch size.
 * The feeds turn a batch number into a range, AllocateViewID uses the ranges up from the front,
 * and FindOwner divides an id by the batch size to get back to its batch. Reset drops all of this
 * state, as a new batch size would give the old numbers other ids.
 */
#include "Networking/NetworkViewIDAllocator.h"

NetworkViewIDAllocator::NetworkViewIDAllocator()
    : m_BatchOwners(kMemNetwork), m_ReceivedBatches(kMemNetwork), m_Available(kMemNetwork), m_BatchSize(50),
      m_MinAvailable(100), m_RequestedBatches(0), m_MyPlayer(-1), m_ServerPlayer(0)
{
}

void NetworkViewIDAllocator::Reset(int batchSize, int minimumAvailable, int serverPlayer, int myPlayer)
{
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_Available.clear();
    m_BatchSize = batchSize;
    m_MinAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_MyPlayer = myPlayer;
    m_RequestedBatches = 0;
}

int NetworkViewIDAllocator::AllocateBatch(int owner)
{
    // The number is the index in m_BatchOwners, and FindOwner looks it up that way.
    const int batch = int(m_BatchOwners.size());
    m_BatchOwners.push_back(owner);
    return batch;
}

bool NetworkViewIDAllocator::RangeOfBatch(int batch, AvailableRange& range) const
{
    if (m_BatchSize <= 0 || batch < 0)
        return false;
    // Computed in 64 bits because the product can pass the int range: batch 50000000 of size 50
    // would start at 2500000000 and is refused.
    const int64_t first = int64_t(batch) * m_BatchSize;
    if (first + m_BatchSize - 1 > INT32_MAX)
        return false;
    range.next = int32_t(first);
    range.count = m_BatchSize;
    return true;
}

bool NetworkViewIDAllocator::FeedAvailableBatchOnServer(int batch)
{
    AvailableRange range;
    if (!RangeOfBatch(batch, range))
        return false;
    if (batch == 0)
    {
        // Id 0 is the unassigned id.
        range.next = 1;
        range.count -= 1;
        if (range.count == 0)
            return true;
    }
    m_Available.push_back(range);
    return true;
}

bool NetworkViewIDAllocator::FeedAvailableBatchOnClient(int batch)
{
    AvailableRange range;
    if (!RangeOfBatch(batch, range))
        return false;
    // Recorded ahead of the batch 0 case, so FindOwner knows the batch even when it yields no
    // range (batch size 1).
    m_ReceivedBatches.push_back(batch);
    if (batch == 0)
    {
        range.next = 1;
        range.count -= 1;
        if (range.count == 0)
            return true;
    }
    m_Available.push_back(range);
    return true;
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    if (m_Available.empty())
        return NetworkViewID();
    AvailableRange& range = m_Available.front();
    const NetworkViewID id = NetworkViewID::MakeAllocatedID(uint32_t(range.next));
    range.next += 1;
    range.count -= 1;
    if (range.count <= 0)
        m_Available.erase(m_Available.begin());
    return id;
}

int NetworkViewIDAllocator::ShouldRequestMoreBatches() const
{
    if (m_BatchSize <= 0)
        return 0;
    // Batches noted as requested count as in hand, so a second call does not ask for them again.
    int64_t inHand = int64_t(m_BatchSize) * m_RequestedBatches;
    for (const AvailableRange& range : m_Available)
        inHand += range.count;
    if (inHand >= m_MinAvailable)
        return 0;
    // Rounds up: minimum 100, 30 in hand and size 50 give (100 - 30 - 1) / 50 + 1 = 2 batches.
    return int((m_MinAvailable - inHand - 1) / m_BatchSize + 1);
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.GetType() == NetworkViewID::kSceneKind)
        return m_ServerPlayer;
    if (m_BatchSize <= 0)
        return -1;
    const uint32_t batch = viewID.GetID() / uint32_t(m_BatchSize);
    // A peer that received no batch answers from its own owner table.
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (int32_t received : m_ReceivedBatches)
        if (uint32_t(received) == batch)
            return m_MyPlayer;
    return m_ServerPlayer;
}
