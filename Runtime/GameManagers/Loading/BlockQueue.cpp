/*
 * Passes records from one producer thread to one consumer thread without locks, through a linked
 * list of ring buffers. Push copies a record in and then publishes it by moving the write
 * position; Peek returns a pointer into the ring, and Consume gives the bytes back. The producer
 * appends a block when the current ring cannot take a record, and the consumer frees a block once
 * it is drained and has a successor. Push, Peek and Consume must use the same record size, because
 * both sides work out the skipped bytes at a ring's end from it.
 */
#include "GameManagers/Loading/BlockQueue.h"

#include <cstring>

namespace
{
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    // The smallest ring is 16 bytes, and 0x6000 becomes 0x8000. Offsets are taken with the mask
    // capacity - 1, which works only for powers of two.
    uint32_t result = 16;
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result;
}
}  // namespace

BlockQueue::BlockQueue(uint32_t blockSize, MemLabelIdentifier label, uint32_t totalLimit)
    : m_TotalLimit(totalLimit)
    , m_BlockCapacity(RoundUpToPowerOfTwo(blockSize))
    , m_Label(label)
    , m_TotalCapacity(0)
    , m_BytesInUse(0)
    , m_ReadBlock(nullptr)
    , m_WriteBlock(nullptr)
{
    Block* first = CreateBlock();
    m_ReadBlock.store(first);
    m_WriteBlock.store(first);
}

BlockQueue::~BlockQueue()
{
    Block* block = m_ReadBlock.load();
    while (block != nullptr)
    {
        Block* next = block->next.load();
        DestroyBlock(block);
        block = next;
    }
}

BlockQueue::Block* BlockQueue::CreateBlock()
{
    Block* block = QORVA_NEW(Block, m_Label)();
    block->buffer = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(m_Label, m_BlockCapacity, 16));
    block->ownsBuffer = true;
    block->label = m_Label;
    block->capacity = m_BlockCapacity;
    block->readPosition.store(0);
    block->writePosition.store(0);
    block->next.store(nullptr);
    m_TotalCapacity.fetch_add(m_BlockCapacity);
    return block;
}

void BlockQueue::DestroyBlock(Block* block)
{
    m_TotalCapacity.fetch_sub(block->capacity);
    if (block->ownsBuffer)
        QORVA_FREE(block->label, block->buffer);
    QORVA_DELETE(block, m_Label);
}

bool BlockQueue::AppendWriteBlock()
{
    if (m_TotalLimit != kNoLimit && m_BytesInUse.load() >= m_TotalLimit)
        return false;
    Block* block = CreateBlock();
    Block* current = m_WriteBlock.load(std::memory_order_relaxed);
    if (current == nullptr)
        m_ReadBlock.store(block, std::memory_order_release);
    else
        current->next.store(block, std::memory_order_release);
    // The link is published before the producer moves on, so the consumer can reach the new block.
    // The write pointer itself can be relaxed because only the producer uses it while the queue is
    // running.
    m_WriteBlock.store(block, std::memory_order_relaxed);
    return true;
}

bool BlockQueue::Push(const void* record, uint32_t size)
{
    if (size == 0 || size > m_BlockCapacity)
        return false;
    for (;;)
    {
        Block* block = m_WriteBlock.load(std::memory_order_relaxed);
        if (block == nullptr)
        {
            if (!AppendWriteBlock())
                return false;
            continue;
        }
        const uint32_t write = block->writePosition.load(std::memory_order_relaxed);
        const uint32_t read = block->readPosition.load(std::memory_order_acquire);
        // Positions grow without being wrapped to the ring, and unsigned arithmetic keeps the
        // difference right even when they overflow. With capacity 4096, read 100 and write 4196
        // the result is 0: the ring is full.
        const uint32_t freeBytes = block->capacity + read - write;
        const uint32_t toEnd = block->capacity - (write & (block->capacity - 1));
        const uint32_t inUse = m_BytesInUse.load();
        const uint32_t underLimit = m_TotalLimit == kNoLimit ? kNoLimit : (inUse < m_TotalLimit ? m_TotalLimit - inUse : 0);

        // For 24-byte records in a 32768-byte ring, 1365 records end at 32760 and leave 8 bytes.
        // These are skipped as slack; if the reader has already freed space, writing resumes at
        // offset 0, otherwise the ring is now full and a new block is added.
        if (toEnd < size && freeBytes >= toEnd && underLimit >= toEnd)
        {
            // The record would straddle the end: the rest of the ring is slack.
            m_BytesInUse.fetch_add(toEnd);
            block->writePosition.store(write + toEnd, std::memory_order_release);
            if (freeBytes == toEnd && !AppendWriteBlock())
                return false;
            continue;
        }
        if (underLimit < size)
            return false;
        if (freeBytes >= size && toEnd >= size)
        {
            std::memcpy(block->buffer + (write & (block->capacity - 1)), record, size);
            // Counted before the write position is published; otherwise the consumer could
            // subtract the record first and wrap the counter below zero.
            m_BytesInUse.fetch_add(size);
            block->writePosition.store(write + size, std::memory_order_release);
            if (freeBytes == size)
                AppendWriteBlock();
            return true;
        }
        // The reader still holds this ring's free space: continue in a new block.
        if (!AppendWriteBlock())
            return false;
    }
}

bool BlockQueue::AdvanceDrainedReadBlock()
{
    Block* block = m_ReadBlock.load(std::memory_order_acquire);
    if (block == nullptr)
        return false;
    // The successor must be read before the write position. In the other order the producer could
    // add a record and then append a block between the two reads, and that record would be freed
    // unread.
    Block* next = block->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;
    // With a successor published, the producer never writes this block again.
    if (block->writePosition.load(std::memory_order_acquire) != block->readPosition.load(std::memory_order_relaxed))
        return false;
    m_ReadBlock.store(next, std::memory_order_release);
    DestroyBlock(block);
    return true;
}

const void* BlockQueue::Peek(uint32_t size)
{
    for (;;)
    {
        Block* block = m_ReadBlock.load(std::memory_order_acquire);
        if (block == nullptr)
            return nullptr;
        const uint32_t read = block->readPosition.load(std::memory_order_relaxed);
        const uint32_t write = block->writePosition.load(std::memory_order_acquire);
        if (read == write)
        {
            if (AdvanceDrainedReadBlock())
                continue;
            return nullptr;
        }
        const uint32_t offset = read & (block->capacity - 1);
        const uint32_t toEnd = block->capacity - offset;
        if (toEnd < size)
        {
            block->readPosition.store(read + toEnd, std::memory_order_release);
            m_BytesInUse.fetch_sub(toEnd);
            continue;
        }
        // The pointer refers to the ring itself and is valid until Consume, which may let the
        // producer overwrite the bytes or free the whole block.
        return block->buffer + offset;
    }
}

void BlockQueue::Consume(uint32_t size)
{
    Block* block = m_ReadBlock.load(std::memory_order_acquire);
    if (block == nullptr)
        return;
    block->readPosition.store(block->readPosition.load(std::memory_order_relaxed) + size, std::memory_order_release);
    m_BytesInUse.fetch_sub(size);
    AdvanceDrainedReadBlock();
}

void BlockQueue::FreeBlocks()
{
    Block* block = m_ReadBlock.load();
    while (block != nullptr)
    {
        Block* next = block->next.load();
        DestroyBlock(block);
        block = next;
    }
    // Null pointers make Peek report an empty queue, let the destructor run again without freeing
    // twice, and tell the next Push to create a first block.
    m_ReadBlock.store(nullptr);
    m_WriteBlock.store(nullptr);
    m_BytesInUse.store(0);
}
