/*
 * Keeps bytes in memory behind one reference-counted interface, in three layouts: a table of
 * fixed-size blocks that may have holes, one contiguous allocation, and a queue of blocks between
 * a writer and a reader. The first two do their reads, writes and length changes under m_Lock, and
 * their LockData keeps that lock held until UnlockData, so the two calls must be paired. In the
 * queue, a write fills a private block and publishes it when full, a read waits for published
 * data, and ReleaseBefore hands consumed blocks back for reuse. Finish publishes the last partial
 * block and marks the end, while Abort makes waiting calls return early.
 */
#include "Files/FileSystem/MemoryBuffer.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include <algorithm>
#include <cstring>

typedef Mutex::AutoLock MutexGuard;

void MemoryBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference. The acquire-release order makes other threads' earlier work on the object visible
    // before it is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, because m_Label lives in the object being deleted.
        MemLabelIdentifier label = m_Label;
        QORVA_DELETE(this, label);
    }
}

// ---- BlockMemoryBuffer ----------------------------------------------------------------------

BlockMemoryBuffer::BlockMemoryBuffer(MemLabelIdentifier label, uint64_t blockSize)
    : MemoryBuffer(label), m_BlockSize(blockSize ? blockSize : kDefaultBlockSize), m_Length(0), m_LockedCopy(NULL)
{
}

BlockMemoryBuffer::~BlockMemoryBuffer()
{
    for (uint8_t* block : m_Blocks)
        if (block)
            QORVA_FREE(m_Label, block);
}

// Returns fewer bytes than asked when the range crosses the end, and 0 at or past it. A NULL table
// slot is a hole that was never written and reads as zeros.
uint64_t BlockMemoryBuffer::ReadBytes(uint64_t position, uint64_t count, void* destination)
{
    MutexGuard guard(m_Lock);
    if (position >= m_Length)
        return 0;
    count = std::min(count, m_Length - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    while (copied < count)
    {
        uint64_t index = (position + copied) / m_BlockSize;
        uint64_t offset = (position + copied) % m_BlockSize;
        if (index >= m_Blocks.size())
            break;
        uint64_t take = std::min(m_BlockSize - offset, count - copied);
        if (m_Blocks[index])
            memcpy(out + copied, m_Blocks[index] + offset, take);
        else
            memset(out + copied, 0, take);
        copied += take;
    }
    return copied;
}

uint64_t BlockMemoryBuffer::WriteBytes(uint64_t position, uint64_t count, const void* source)
{
    if (count == 0)
        return 0;
    MutexGuard guard(m_Lock);
    // Gives one slot more than needed when the write ends on a block boundary: with blocks of 100
    // bytes, a write of 100 at 0 gives 2 slots. The extra slot stays NULL and costs no block
    // memory.
    uint64_t needed = (position + count) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
    {
        // At least doubling the table's capacity keeps a run of small appends from reallocating it
        // each time.
        if (m_Blocks.capacity() < needed)
            m_Blocks.reserve(std::max<uint64_t>(needed, m_Blocks.capacity() * 2));
        m_Blocks.resize(needed, NULL);
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < count)
    {
        uint64_t index = (position + written) / m_BlockSize;
        uint64_t offset = (position + written) % m_BlockSize;
        // A reference, so the allocation below is stored in the table itself.
        uint8_t*& block = m_Blocks[index];
        if (block == NULL)
        {
            block = static_cast<uint8_t*>(QORVA_MALLOC(m_Label, m_BlockSize));
            // The write may cover only part of the block; the rest must read as zeros.
            memset(block, 0, m_BlockSize);
        }
        uint64_t take = std::min(m_BlockSize - offset, count - written);
        memcpy(block + offset, in + written, take);
        written += take;
    }
    // An overwrite inside the buffer must not shorten it, hence the maximum.
    m_Length = std::max(m_Length, position + written);
    return written;
}

void BlockMemoryBuffer::SetBufferLength(uint64_t length)
{
    MutexGuard guard(m_Lock);
    // Rounds up: with blocks of 100 bytes, a length of 250 keeps 3 blocks, and the code below
    // clears the last 50 bytes of the third. Growing only adds NULL slots.
    uint64_t blocks = (length + m_BlockSize - 1) / m_BlockSize;
    for (uint64_t i = blocks; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
            QORVA_FREE(m_Label, m_Blocks[i]);
    m_Blocks.resize(blocks, NULL);
    // Bytes past the new end inside the last block read as zero if the buffer grows again.
    if (length < m_Length && blocks > 0 && m_Blocks[blocks - 1])
    {
        uint64_t used = length - (blocks - 1) * m_BlockSize;
        memset(m_Blocks[blocks - 1] + used, 0, m_BlockSize - used);
    }
    m_Length = length;
}

uint64_t BlockMemoryBuffer::GetBufferLength()
{
    MutexGuard guard(m_Lock);
    return m_Length;
}

bool BlockMemoryBuffer::LockData(void** data)
{
    // Stays locked on every return path, the empty one included, so UnlockData is due even when
    // the data is NULL.
    m_Lock.Lock();
    if (m_Length == 0)
    {
        *data = NULL;
        return true;
    }
    // With a single allocated block the caller gets the storage itself, so changes made through
    // the pointer stay. Otherwise it gets a joined copy, which UnlockData frees without writing it
    // back.
    if (m_Length <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0])
    {
        *data = m_Blocks[0];
        return true;
    }
    m_LockedCopy = QORVA_MALLOC(m_Label, m_Length);
    uint64_t length = m_Length;
    // The lock is recursive, so reading under it is fine.
    ReadBytes(0, length, m_LockedCopy);
    *data = m_LockedCopy;
    return true;
}

void BlockMemoryBuffer::UnlockData(void*)
{
    if (m_LockedCopy)
    {
        QORVA_FREE(m_Label, m_LockedCopy);
        m_LockedCopy = NULL;
    }
    m_Lock.Unlock();
}

// ---- FlatMemoryBuffer -----------------------------------------------------------------------

FlatMemoryBuffer::FlatMemoryBuffer(MemLabelIdentifier label, void* data, uint64_t size, bool own)
    : MemoryBuffer(label), m_Data(NULL), m_Length(0), m_Capacity(0), m_Owns(true)
{
    // Given memory counts as content at once, while a size alone only reserves capacity and leaves
    // the length 0. Without given memory m_Owns stays true, so later writes can grow the buffer.
    if (data && size)
    {
        m_Data = static_cast<uint8_t*>(data);
        m_Length = size;
        m_Capacity = size;
        m_Owns = own;
    }
    else if (size)
        Grow(size);
}

FlatMemoryBuffer::~FlatMemoryBuffer()
{
    if (m_Owns && m_Data)
        QORVA_FREE(m_Label, m_Data);
}

// Moves the content to a new block that the buffer owns. Borrowed memory is copied from but not
// freed. Only the first m_Length bytes are carried over, and the rest of the new block is
// uninitialised.
void FlatMemoryBuffer::Grow(uint64_t capacity)
{
    uint8_t* grown = static_cast<uint8_t*>(QORVA_MALLOC(m_Label, capacity));
    if (m_Data && m_Length)
        memcpy(grown, m_Data, m_Length);
    if (m_Owns && m_Data)
        QORVA_FREE(m_Label, m_Data);
    m_Data = grown;
    m_Capacity = capacity;
    m_Owns = true;
}

uint64_t FlatMemoryBuffer::ReadBytes(uint64_t position, uint64_t count, void* destination)
{
    MutexGuard guard(m_Lock);
    if (position >= m_Length)
        return 0;
    count = std::min(count, m_Length - position);
    if (count != 0)  // an empty read may come without a destination
        memcpy(destination, m_Data + position, count);
    return count;
}

uint64_t FlatMemoryBuffer::WriteBytes(uint64_t position, uint64_t count, const void* source)
{
    MutexGuard guard(m_Lock);
    if (count == 0)
        return 0;
    if (!m_Owns)
    {
        // Memory that is not ours cannot grow: the write is cut to its capacity.
        if (position >= m_Capacity)
            return 0;
        // With a borrowed capacity of 100, a write of 30 bytes at 90 stores 10 and returns 10.
        count = std::min(count, m_Capacity - position);
    }
    else if (position + count > m_Capacity)
        Grow(std::max(position + count, m_Capacity * 2));
    memcpy(m_Data + position, source, count);
    m_Length = std::max(m_Length, position + count);
    return count;
}

void FlatMemoryBuffer::SetBufferLength(uint64_t length)
{
    MutexGuard guard(m_Lock);
    if (length > m_Capacity)
        Grow(length);
    // Shrinking keeps the capacity and the old bytes, so growth has to clear them: going from 100
    // to 40 and then to 70 zeroes bytes 40 to 69.
    if (length > m_Length)
        memset(m_Data + m_Length, 0, length - m_Length);
    m_Length = length;
}

uint64_t FlatMemoryBuffer::GetBufferLength()
{
    MutexGuard guard(m_Lock);
    return m_Length;
}

bool FlatMemoryBuffer::LockData(void** data)
{
    // Held until UnlockData, so that no other thread can grow the buffer and move the memory while
    // the pointer is in use.
    m_Lock.Lock();
    *data = m_Length ? m_Data : NULL;
    return true;
}

void FlatMemoryBuffer::UnlockData(void*)
{
    m_Lock.Unlock();
}

// ---- StreamingMemoryBuffer ------------------------------------------------------------------

StreamingMemoryBuffer::StreamingMemoryBuffer(MemLabelIdentifier label)
    : MemoryBuffer(label), m_BlocksAllocated(0), m_BlockLimit(4), m_WriteCursor(0), m_CurrentBlock(NULL),
      m_Base(0), m_Retained(0), m_UnlimitedBlocks(true), m_Finished(false),
      m_StickyAbortData(false), m_StickyAbortFree(false), m_AbortData(false), m_AbortFree(false)
{
    m_FreeBlockAvailable = QORVA_NEW(Semaphore, kMemFile)();
    m_DataAvailable = QORVA_NEW(Semaphore, kMemFile)();
}

StreamingMemoryBuffer::~StreamingMemoryBuffer()
{
    m_StickyAbortData = m_StickyAbortFree = m_AbortData = m_AbortFree = true;
    m_FreeBlockAvailable->Signal();
    m_DataAvailable->Signal();
    // Between calls a block sits in just one of three places, m_CurrentBlock, m_Filled or m_Pool,
    // so each is freed once.
    if (m_CurrentBlock)
        QORVA_FREE(m_Label, m_CurrentBlock);
    for (FilledBlock& block : m_Filled)
        QORVA_FREE(m_Label, block.data);
    for (uint8_t* block : m_Pool)
        QORVA_FREE(m_Label, block);
    QORVA_DELETE(m_FreeBlockAvailable, kMemFile);
    QORVA_DELETE(m_DataAvailable, kMemFile);
}

// Prefers a recycled block, then allocates, and otherwise waits for ReleaseBefore. An abort gives
// NULL only where the call would have to wait.
uint8_t* StreamingMemoryBuffer::AcquireBlock()
{
    for (;;)
    {
        {
            MutexGuard guard(m_PoolLock);
            if (!m_Pool.empty())
            {
                uint8_t* block = m_Pool.back();
                m_Pool.pop_back();
                return block;
            }
            if (m_UnlimitedBlocks.load() || m_BlocksAllocated < m_BlockLimit)
            {
                // Recycling does not lower this count, so the limit covers all blocks in
                // existence, not just those in use.
                ++m_BlocksAllocated;
                return static_cast<uint8_t*>(QORVA_MALLOC(m_Label, kBlockSize));
            }
        }
        if (m_AbortFree.load())
            return NULL;
        // Waits outside m_PoolLock, which ReleaseBefore needs to return a block. Waking proves
        // nothing by itself, so the loop checks the pool again.
        m_FreeBlockAvailable->WaitForSignal();
        if (m_AbortFree.load())
            return NULL;
    }
}

// Ignores the position and always appends. m_CurrentBlock and m_WriteCursor are used without a
// lock, so writes must come from one thread at a time, and Finish must not overlap them. With
// blocks of 100 bytes, a write of 250 publishes two blocks and keeps 50 bytes that readers cannot
// see yet.
uint64_t StreamingMemoryBuffer::WriteBytes(uint64_t, uint64_t count, const void* source)
{
    if (m_Finished.load())
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < count)
    {
        if (m_CurrentBlock == NULL)
        {
            m_CurrentBlock = AcquireBlock();
            m_WriteCursor = 0;
            if (m_CurrentBlock == NULL)
                break;
        }
        uint64_t take = std::min(kBlockSize - m_WriteCursor, count - written);
        memcpy(m_CurrentBlock + m_WriteCursor, in + written, take);
        m_WriteCursor += take;
        written += take;
        if (m_WriteCursor == kBlockSize)
        {
            {
                MutexGuard guard(m_FilledLock);
                FilledBlock filled = { m_CurrentBlock, kBlockSize };
                m_Filled.push_back(filled);
                m_Retained += kBlockSize;
            }
            m_CurrentBlock = NULL;
            if (!m_AbortData.load())
                m_DataAvailable->Signal();
        }
    }
    return written;
}

// Blocks until the count is met, the stream is finished or it is aborted; the last two can give a
// short result. A position whose block was already released ends the read at once.
uint64_t StreamingMemoryBuffer::ReadBytes(uint64_t position, uint64_t count, void* destination)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    while (copied < count)
    {
        bool finished;
        {
            MutexGuard guard(m_FilledLock);
            uint64_t absolute = position + copied;
            if (absolute < m_Base)
                return copied;
            uint64_t end = m_Base + m_Retained;
            if (absolute < end)
            {
                // Only the last block of the list may be partly filled, so the index is direct.
                uint64_t relative = absolute - m_Base;
                const FilledBlock& block = m_Filled[relative / kBlockSize];
                // With blocks of 100 bytes and m_Base at 200, position 350 is byte 50 of the block
                // at index 1.
                uint64_t offset = relative % kBlockSize;
                uint64_t take = std::min(block.fill - offset, count - copied);
                memcpy(out + copied, block.data + offset, take);
                copied += take;
                continue;
            }
            // Read under the lock that Finish holds while it adds the last block and sets the
            // flag, so a true value here means no more data will follow.
            finished = m_Finished.load();
        }
        if (finished || m_AbortData.load())
            break;
        m_DataAvailable->WaitForSignal();
    }
    return copied;
}

void StreamingMemoryBuffer::ReleaseBefore(uint64_t position)
{
    bool released = false;
    {
        MutexGuard guard(m_FilledLock);
        if (position < m_Base + kBlockSize)
            return;
        // Frees only whole blocks that end at or before the position: with blocks of 100 bytes and
        // a base of 0, position 250 frees two and moves m_Base to 200.
        while (!m_Filled.empty() && m_Filled.front().fill == kBlockSize && m_Base + kBlockSize <= position)
        {
            uint8_t* block = m_Filled.front().data;
            m_Filled.pop_front();
            m_Base += kBlockSize;
            m_Retained -= kBlockSize;
            // m_PoolLock is taken inside m_FilledLock; keep this order wherever both are needed.
            MutexGuard poolGuard(m_PoolLock);
            m_Pool.push_back(block);
            released = true;
        }
    }
    if (released && !m_AbortFree.load())
        m_FreeBlockAvailable->Signal();
}

void StreamingMemoryBuffer::Finish()
{
    {
        MutexGuard guard(m_FilledLock);
        if (m_Finished.load())
            return;
        if (m_CurrentBlock && m_WriteCursor > 0)
        {
            FilledBlock filled = { m_CurrentBlock, m_WriteCursor };
            m_Filled.push_back(filled);
            m_Retained += m_WriteCursor;
            m_CurrentBlock = NULL;
        }
        m_Finished.store(true);
    }
    if (!m_AbortData.load())
        m_DataAvailable->Signal();
}

void StreamingMemoryBuffer::Abort()
{
    // The flags must be set before the signals, or a woken thread could miss them and wait again.
    m_AbortData.store(true);
    m_AbortFree.store(true);
    m_FreeBlockAvailable->Signal();
    m_DataAvailable->Signal();
}

// Replaces the semaphores, which drops leftover signals, so no other thread may be using them.
// Stored data, m_Base and m_Finished stay as they are.
void StreamingMemoryBuffer::Reset()
{
    QORVA_DELETE(m_FreeBlockAvailable, kMemFile);
    QORVA_DELETE(m_DataAvailable, kMemFile);
    m_FreeBlockAvailable = QORVA_NEW(Semaphore, kMemFile)();
    m_DataAvailable = QORVA_NEW(Semaphore, kMemFile)();
    m_AbortData.store(m_StickyAbortData.load());
    m_AbortFree.store(m_StickyAbortFree.load());
}

void StreamingMemoryBuffer::SetBlockLimit(uint32_t count)
{
    MutexGuard guard(m_PoolLock);
    m_BlockLimit = count;
}

uint64_t StreamingMemoryBuffer::GetBufferLength()
{
    MutexGuard guard(m_FilledLock);
    // Counts released bytes too, but not those still in m_CurrentBlock.
    return m_Base + m_Retained;
}
