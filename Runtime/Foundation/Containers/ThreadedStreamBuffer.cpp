#include "Foundation/Containers/ThreadedStreamBuffer.h"
#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Time/Timer.h"

namespace
{
    inline uint32_t AlignUp(uint32_t v, uint32_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }

    inline uint32_t LoadPublished(const uint32_t& p) { return __atomic_load_n(&p, __ATOMIC_ACQUIRE); }

    // min(size, max(0, distance)), distance taken as a signed 32-bit difference.
    inline uint32_t ClampLimit(uint32_t size, uint32_t distance)
    {
        const int32_t d = static_cast<int32_t>(distance);
        if (d <= 0)
            return 0;
        return static_cast<uint32_t>(d) < size ? static_cast<uint32_t>(d) : size;
    }

    // One wait between two polls of the other side's position. The waits double, up to 32 pauses, so
    // that a side waiting for the other does not keep pulling the cache line the other side is about
    // to publish on (each poll makes the other side's next publication a cache miss). Every pause
    // counts towards the spin limit, so a side blocks after as many pauses as before.
    inline void PollPause(uint32_t& spins, uint32_t& pauses)
    {
        for (uint32_t i = 0; i < pauses; ++i)
            ProcessorPause();
        spins += pauses;
        if (pauses < 32)
            pauses *= 2;
    }

    // The next checkpoint after end: checkpoints fall every step bytes (a power of two).
    inline uint32_t NextCheckpoint(uint32_t end, uint32_t step) { return (end & ~(step - 1)) + step; }

    // Asks for the lines of [from, to): ahead of the writer for writing, ahead of the reader for
    // reading. Each line moves between the two cores once a lap; asked for early, it is there
    // when the side reaches it. Fetched for writing, a line comes without other copies, so the
    // writer's stores to it need no further exchange (processors without the instruction take it
    // as a no-op; the compiler only emits it for targets that name it, hence the instruction).
    inline void PrefetchForWrite(const char* buffer, uint32_t from, uint32_t to)
    {
        for (uint32_t at = from & ~63u; at < to; at += 64)
        {
#if defined(__x86_64__) || defined(__i386__)
            asm volatile("prefetchw %0" : : "m"(buffer[at]));
#else
            __builtin_prefetch(buffer + at, 1);
#endif
        }
    }
    inline void PrefetchForRead(const char* buffer, uint32_t from, uint32_t to)
    {
        for (uint32_t at = from & ~63u; at < to; at += 64)
            __builtin_prefetch(buffer + at, 0);
    }

    // The largest power of two at most bytes (1 for 0).
    inline uint32_t FloorPowerOfTwo(uint32_t bytes)
    {
        uint32_t p = 1;
        while (p <= bytes / 2)
            p *= 2;
        return p;
    }

    // Changes a waiting flag from 1 to 0 and releases the semaphore when that succeeded.
    inline void WakeIfWaiting(int32_t& waiting, Semaphore* semaphore)
    {
        int32_t expected = 1;
        if (__atomic_compare_exchange_n(&waiting, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            semaphore->Signal();
    }
}

ThreadedStreamBuffer::ThreadedStreamBuffer()
{
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size)
{
    Create(mode, size);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

void ThreadedStreamBuffer::ResetPositions()
{
    m_Reader = Side();
    m_Writer = Side();
    RefreshPublishAt(m_Reader);
    RefreshPublishAt(m_Writer);
    m_PublishedRead.position = 0;
    m_PublishedWrite.position = 0;
}

// A batch is due once lapBase + position - published reaches the batch: from the position
// published - lapBase + batch of this lap on (0 when the last publication lies a lap back by more
// than the batch). The modes without another side never publish a batch.
void ThreadedStreamBuffer::RefreshPublishAt(Side& side)
{
    if (m_Settings.publishBatch == kNeverPublish)
    {
        side.publishAt = kNeverPublish;
        return;
    }
    const int64_t at = int64_t(static_cast<int32_t>(side.published - side.lapBase)) + int64_t(m_Settings.publishBatch);
    side.publishAt = at <= 0 ? 0u : at >= int64_t(kNeverPublish) ? uint32_t(kNeverPublish) : static_cast<uint32_t>(at);
}

void ThreadedStreamBuffer::SetPublishBatch(uint32_t bytes)
{
    m_Settings.publishBatch = bytes > 0 ? bytes : 1;
    RefreshPublishAt(m_Reader);
    RefreshPublishAt(m_Writer);
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Settings.mode = mode;
    if (size > 0)
        m_Settings.buffer = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemUtility, size, 64));
    m_Settings.size = size;
    // Batches and stretches of at most an eighth of the ring, so that a side waiting for the
    // other always finds a batch due long before the ring is full or empty.
    const uint32_t eighth = size / 8;
    m_Settings.publishBatch = mode != kModeThreaded ? kNeverPublish
                              : eighth < uint32_t(kDefaultPublishBatch) ? (eighth > 0 ? eighth : 1)
                                                                       : uint32_t(kDefaultPublishBatch);
    m_Settings.lookahead = FloorPowerOfTwo(eighth < uint32_t(kLookahead) ? eighth : uint32_t(kLookahead));
    ResetPositions();
    // In threaded mode the writer's first checkpoint comes one stretch in.
    m_Writer.limit = mode == kModeThreaded && m_Settings.lookahead < size ? m_Settings.lookahead : size;
    if (mode == kModeThreaded)
    {
        m_Settings.writerSemaphore = new Semaphore();
        m_Settings.readerSemaphore = new Semaphore();
    }
}

void ThreadedStreamBuffer::CreateReadOnly(const void* memory, uint32_t size)
{
    m_Settings.mode = kModeReadOnly;
    m_Settings.buffer = static_cast<char*>(const_cast<void*>(memory));
    m_Settings.size = size;
    m_Settings.publishBatch = kNeverPublish;
    ResetPositions();
    m_Reader.limit = size;
    m_PublishedWrite.position = size;
}

void ThreadedStreamBuffer::ResetGrowable()
{
    m_Reader = Side();
    m_Writer = Side();
    RefreshPublishAt(m_Reader);
    RefreshPublishAt(m_Writer);
    m_Writer.limit = m_Settings.size;
}

void ThreadedStreamBuffer::Destroy()
{
    if (m_Settings.buffer == nullptr)
        return;
    if (m_Settings.mode != kModeReadOnly)
        QORVA_FREE(kMemUtility, m_Settings.buffer);
    m_Reader = Side();
    m_Writer = Side();
    if (m_Settings.mode == kModeThreaded)
    {
        delete m_Settings.writerSemaphore;
        delete m_Settings.readerSemaphore;
    }
    m_Settings = Settings();
    m_Hooks = Hooks();
}

uint32_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Settings.mode == kModeGrowable ? m_Writer.position : m_Settings.size;
}

// ---- Writer ----------------------------------------------------------------------------------------

uint32_t ThreadedStreamBuffer::HandleWriteOverflow(uint32_t start, uint32_t itemSize)
{
    uint32_t end = start + itemSize;
    if (m_Settings.mode == kModeGrowable)
    {
        // Grow by at least the item or the grow step, and always far enough to hold the item:
        // alignment may have put its start past the old end.
        const uint32_t step = itemSize > m_Settings.growStep ? itemSize : m_Settings.growStep;
        uint32_t newSize = m_Settings.size + step;
        if (newSize < end)
            newSize = end;
        m_Settings.buffer = static_cast<char*>(QORVA_REALLOC_ALIGNED(kMemUtility, m_Settings.buffer, newSize, 64));
        m_Settings.size = newSize;
        m_Writer.limit = newSize;
        return start;
    }
    const uint32_t size = m_Settings.size;
    const uint32_t written = m_Writer.lapBase + m_Writer.position;
    if (end > size)
    {
        start = 0;
        end = itemSize;
        m_Writer.lapBase += size;
        m_Writer.position = 0;
        RefreshPublishAt(m_Writer);
    }
    // The reader's position as last seen bounds the room until an item needs more: the line it
    // is published on is only pulled over then.
    uint32_t room = ClampLimit(size, m_Writer.seen + size - m_Writer.lapBase);
    if (end > room)
    {
        m_Writer.seen = LoadPublished(m_PublishedRead.position);
        room = ClampLimit(size, m_Writer.seen + size - m_Writer.lapBase);
    }
    uint32_t spins = 0, pauses = 1;
    bool signalled = false;
    while (end > room)
    {
        if (m_Settings.mode != kModeThreaded)
        {
            ErrorString("ThreadedStreamBuffer: item does not fit in a buffer without a reader");
            break;
        }
        // The reader frees room only by reading: it must see every item written so far, and be
        // woken when it sleeps.
        if (!signalled)
        {
            PublishWrite(written);
            signalled = true;
        }
        if (spins < m_Settings.maxSpinCount)
            PollPause(spins, pauses);
        else
            Block(m_Settings.writerWaiting, m_Settings.writerSemaphore, m_Settings.readerWaiting, m_Settings.readerSemaphore,
                  m_PublishedRead.position, m_Writer.seen, m_Hooks.writerWaitHook, m_Settings.writerWaitTime);
        m_Writer.seen = LoadPublished(m_PublishedRead.position);
        room = ClampLimit(size, m_Writer.seen + size - m_Writer.lapBase);
    }
    m_Writer.limit = room;
    if (m_Settings.mode == kModeThreaded)
    {
        // A checkpoint: the items before this one go to the reader when a batch is due (or the
        // reader sleeps), and the lines of the stretch after the next one are fetched (lines
        // asked for only one stretch ahead still arrive late).
        if (written - m_Writer.published >= m_Settings.publishBatch ||
            __atomic_load_n(&m_Settings.readerWaiting, __ATOMIC_RELAXED) != 0)
            PublishWriteBatch(written);
        const uint32_t next = NextCheckpoint(end, m_Settings.lookahead);
        if (next < room)
        {
            m_Writer.limit = next;
            const uint32_t from = next + m_Settings.lookahead;
            const uint32_t to = from + m_Settings.lookahead;
            PrefetchForWrite(m_Settings.buffer, from, to < room ? to : room);
        }
    }
    return start;
}

// A signal's publication is one sequentially consistent store (it also releases the item's bytes);
// the reader's flag is read after it, so a reader that raised the flag before looking at the
// position is either seen here or sees the new position itself. The flag's line is only written
// when set.
void ThreadedStreamBuffer::PublishWrite(uint32_t position)
{
    m_Writer.published = position;
    RefreshPublishAt(m_Writer);
    __atomic_store_n(&m_PublishedWrite.position, position, __ATOMIC_SEQ_CST);
    if (m_Settings.readerSemaphore != nullptr && __atomic_load_n(&m_Settings.readerWaiting, __ATOMIC_SEQ_CST) != 0)
        WakeIfWaiting(m_Settings.readerWaiting, m_Settings.readerSemaphore);
}

void ThreadedStreamBuffer::PublishWriteBatch(uint32_t position)
{
    m_Writer.published = position;
    RefreshPublishAt(m_Writer);
    __atomic_store_n(&m_PublishedWrite.position, position, __ATOMIC_RELEASE);
    if (m_Settings.readerSemaphore != nullptr && __atomic_load_n(&m_Settings.readerWaiting, __ATOMIC_RELAXED) != 0)
        WakeIfWaiting(m_Settings.readerWaiting, m_Settings.readerSemaphore);
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    PublishWrite(m_Writer.lapBase + m_Writer.position);
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    WriteValueType<uint32_t>(size);
    if (size > 0)
    {
        const uint32_t block = alignment > 4 ? alignment : 4;
        for (uint32_t done = 0; done < size; done += chunkSize)
        {
            const uint32_t n = size - done < chunkSize ? size - done : chunkSize;
            const uint32_t padded = AlignUp(n, block);
            char* dest = static_cast<char*>(GetWritePointer(padded, alignment));
            // The caller's lines two chunks ahead are asked for now: they come from memory while
            // this chunk is copied, and the copy into the ring does not wait for them.
            const uint64_t left = uint64_t(size) - done, skipped = 2 * uint64_t(chunkSize);
            if (left > skipped)
            {
                const char* ahead = static_cast<const char*>(data) + done + skipped;
                const uint64_t aheadBytes = left - skipped < chunkSize ? left - skipped : chunkSize;
#pragma GCC unroll 4
                for (uint64_t at = 0; at < aheadBytes; at += 64)
                    __builtin_prefetch(ahead + at, 0, 3);
            }
            std::memcpy(dest, static_cast<const char*>(data) + done, n);
            if (padded > n)
                std::memset(dest + n, 0, padded - n);
            WriteValueType<uint32_t>(kStreamingMarker);
            // Each chunk goes to the reader at once (its room comes back chunk by chunk); the
            // signal at the end does the waking that a batch publication may leave.
            PublishWriteBatch(m_Writer.lapBase + m_Writer.position);
        }
    }
    SendWriteSignal();
}

// ---- Reader ----------------------------------------------------------------------------------------

uint32_t ThreadedStreamBuffer::HandleReadOverflow(uint32_t start, uint32_t itemSize, bool boundary)
{
    uint32_t end = start + itemSize;
    if (m_Settings.mode != kModeThreaded)
    {
        if (end <= m_Reader.limit)
            return start;
        ErrorString("ThreadedStreamBuffer: read past the end of the recorded data");
        return kNoItem;
    }
    const uint32_t size = m_Settings.size;
    const uint32_t read = m_Reader.lapBase + m_Reader.position;
    if (end > size)
    {
        start = 0;
        end = itemSize;
        m_Reader.lapBase += size;
        m_Reader.position = 0;
        RefreshPublishAt(m_Reader);
    }
    // The writer's position as last seen bounds what is readable until an item needs more.
    uint32_t available = ClampLimit(size, m_Reader.seen - m_Reader.lapBase);
    if (end > available)
    {
        m_Reader.seen = LoadPublished(m_PublishedWrite.position);
        available = ClampLimit(size, m_Reader.seen - m_Reader.lapBase);
    }
    uint32_t spins = 0, pauses = 1;
    bool signalled = false;
    while (end > available)
    {
        // Everything published is read: at a boundary the writer has the room back, and is woken
        // when it sleeps.
        if (boundary && !signalled)
        {
            PublishRead(read);
            signalled = true;
        }
        bool idleWork = false;
        if (m_Hooks.readerIdleHook != nullptr)
        {
            idleWork = m_Hooks.readerIdleHook();
            if (idleWork)
            {
                spins = 0;
                pauses = 1;
            }
            else
                ProcessorPause();
        }
        if (!idleWork)
        {
            if (spins < m_Settings.maxSpinCount)
                PollPause(spins, pauses);
            else
                Block(m_Settings.readerWaiting, m_Settings.readerSemaphore, m_Settings.writerWaiting, m_Settings.writerSemaphore,
                      m_PublishedWrite.position, m_Reader.seen, m_Hooks.readerWaitHook, m_Settings.readerWaitTime);
        }
        m_Reader.seen = LoadPublished(m_PublishedWrite.position);
        available = ClampLimit(size, m_Reader.seen - m_Reader.lapBase);
    }
    m_Reader.limit = available;
    const uint32_t next = NextCheckpoint(end, m_Settings.lookahead);
    if (next < available)
        m_Reader.limit = next;
    // Published lines up to a stretch past the next checkpoint that were not asked for yet: a
    // reader close behind the writer asks for each new batch as soon as it sees it.
    const uint32_t ahead = next + m_Settings.lookahead;
    const uint32_t to = ahead < available ? ahead : available;
    uint32_t from = m_Reader.fetched - m_Reader.lapBase;
    if (from < end || from > size)
        from = end;
    if (from < to)
    {
        PrefetchForRead(m_Settings.buffer, from, to);
        m_Reader.fetched = m_Reader.lapBase + to;
    }
    return start;
}

void ThreadedStreamBuffer::SendReadSignal()
{
    PublishRead(m_Reader.lapBase + m_Reader.position);
}

void ThreadedStreamBuffer::PublishReadBatch(uint32_t position)
{
    m_Reader.published = position;
    RefreshPublishAt(m_Reader);
    __atomic_store_n(&m_PublishedRead.position, position, __ATOMIC_RELEASE);
    if (m_Settings.writerSemaphore != nullptr && __atomic_load_n(&m_Settings.writerWaiting, __ATOMIC_RELAXED) != 0)
        WakeIfWaiting(m_Settings.writerWaiting, m_Settings.writerSemaphore);
}

void ThreadedStreamBuffer::PublishRead(uint32_t position)
{
    m_Reader.published = position;
    RefreshPublishAt(m_Reader);
    __atomic_store_n(&m_PublishedRead.position, position, __ATOMIC_SEQ_CST);
    if (m_Settings.writerSemaphore != nullptr && __atomic_load_n(&m_Settings.writerWaiting, __ATOMIC_SEQ_CST) != 0)
        WakeIfWaiting(m_Settings.writerWaiting, m_Settings.writerSemaphore);
}

void ThreadedStreamBuffer::WakeReader()
{
    if (m_Settings.readerSemaphore != nullptr)
        WakeIfWaiting(m_Settings.readerWaiting, m_Settings.readerSemaphore);
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    GetReadPointer(4, 4);
    if (size > 0)
    {
        const uint32_t block = alignment > 4 ? alignment : 4;
        for (uint32_t done = 0; done < size; done += chunkSize)
        {
            const uint32_t n = size - done < chunkSize ? size - done : chunkSize;
            const void* src = GetReadPointer(AlignUp(n, block), alignment);
            if (destination != nullptr && src != nullptr)
                std::memcpy(static_cast<char*>(destination) + done, src, n);
            GetReadPointer(4, 4);
            // The chunk is copied out: its room goes back at once. A writer asleep meanwhile is
            // woken by a later publication, at the latest when this side blocks.
            PublishReadBatch(m_Reader.lapBase + m_Reader.position);
        }
    }
}

const void* ThreadedStreamBuffer::ReadStreamingChunk(StreamingReadCursor& cursor, uint32_t& length)
{
    // The order of ReadStreamingData's reads: the size, then each chunk and its marker, the chunk's
    // room published once the caller is done with it (at its next call).
    if (!cursor.started)
    {
        GetReadPointer(4, 4);
        cursor.started = true;
    }
    if (cursor.pending)
    {
        GetReadPointer(4, 4);
        PublishReadBatch(m_Reader.lapBase + m_Reader.position);
        cursor.pending = false;
    }
    length = 0;
    if (cursor.done >= cursor.size)
        return nullptr;
    const uint32_t block = cursor.alignment > 4 ? cursor.alignment : 4;
    const uint32_t n = cursor.size - cursor.done < cursor.chunkSize ? cursor.size - cursor.done : cursor.chunkSize;
    const void* source = GetReadPointer(AlignUp(n, block), cursor.alignment);
    cursor.done += n;
    cursor.pending = true;
    length = n;
    return source;
}

// ---- Blocking --------------------------------------------------------------------------------------

// Raises the side's flag and sleeps; a publication seen after raising takes the wait back (the
// side releases its own semaphore), and a sleeping other side is woken so that it looks again.
// Raising the flag and reading the position are sequentially consistent, as a signal's store of the
// position and its read of the flag are (PublishWrite, PublishRead): of the two sides, at least one
// sees what the other wrote first.
void ThreadedStreamBuffer::Block(int32_t& ownWaiting, Semaphore* ownSemaphore, int32_t& otherWaiting, Semaphore* otherSemaphore,
                                 const uint32_t& otherPublished, uint32_t seen, WaitHook hook, double& waitTime)
{
    __atomic_add_fetch(&ownWaiting, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&otherPublished, __ATOMIC_SEQ_CST) != seen)
        WakeIfWaiting(ownWaiting, ownSemaphore);
    WakeIfWaiting(otherWaiting, otherSemaphore);
    if (hook != nullptr)
        hook(true);
    const uint64_t start = GetHighPrecisionTicks();
    ownSemaphore->WaitForSignal();
    waitTime += static_cast<float>(TicksToNanoseconds(GetHighPrecisionTicks() - start) * 1e-9);
    if (hook != nullptr)
        hook(false);
}
