#pragma once
// A single-producer, single-consumer queue of fixed-size records over a list of ring blocks.
// Records never straddle the end of a block: the writer counts the bytes that cannot hold a whole
// record as written slack and goes on at the start of the ring or in a new block; the reader skips
// the same slack. Blocks are appended only by the producer and freed only by the consumer.

#include "Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

class BlockQueue
{
public:
    enum : uint32_t { kNoLimit = 0xffffffffu };

    // blockSize is rounded up to a power of two; totalLimit bounds the bytes in use.
    BlockQueue(uint32_t blockSize, MemLabelIdentifier label, uint32_t totalLimit = kNoLimit);
    ~BlockQueue();
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Producer. False only when the total limit leaves no room.
    bool Push(const void* record, uint32_t size);
    // Consumer: the next record, or null when the queue is empty.
    const void* Peek(uint32_t size);
    void Consume(uint32_t size);

    // Consumer, with the producer done: frees every block (the queue must be empty). A later push
    // starts a new block.
    void FreeBlocks();

    uint32_t GetBytesInUse() const { return m_BytesInUse.load(); }
    uint32_t GetTotalCapacity() const { return m_TotalCapacity.load(); }
    uint32_t GetBlockCapacity() const { return m_BlockCapacity; }

private:
    struct Block
    {
        uint8_t* buffer;
        bool ownsBuffer;
        MemLabelIdentifier label;
        uint32_t capacity;
        std::atomic<uint32_t> readPosition;
        std::atomic<uint32_t> writePosition;
        std::atomic<Block*> next;
    };

    Block* CreateBlock();
    void DestroyBlock(Block* block);
    // Producer: a new write block after the current one; false at the total limit.
    bool AppendWriteBlock();
    // Consumer: when the read block is drained and has a successor, frees it. True when it did.
    bool AdvanceDrainedReadBlock();

    const uint32_t m_TotalLimit;
    const uint32_t m_BlockCapacity;
    const MemLabelIdentifier m_Label;
    std::atomic<uint32_t> m_TotalCapacity;
    std::atomic<uint32_t> m_BytesInUse;
    std::atomic<Block*> m_ReadBlock;
    std::atomic<Block*> m_WriteBlock;
};
