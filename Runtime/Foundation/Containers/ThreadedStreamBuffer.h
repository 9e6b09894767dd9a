#pragma once

// A byte stream with one writing thread and one reading thread. The writer appends items and
// publishes them with SendWriteSignal; the reader takes them in the same order, sizes and
// alignments and returns the space with SendReadSignal. In threaded mode the buffer is a ring: an
// item never straddles its end (it moves to offset 0), the writer blocks only when the ring is full
// and the reader only when nothing published is left, each first spinning and then sleeping on its
// own semaphore. A growable buffer records for one thread; a read-only buffer views given bytes.
//
// Each publication is a store to a line the other side polls, so the batched signals publish only
// once a batch of bytes waits unpublished (or the other side sleeps): a stream of small items
// then moves between the cores in batches instead of one line exchange per item. The writer
// publishes what it holds before it waits for room, and the reader gives back the room of the
// units it has finished before it waits for more.

#include <cstddef>
#include <cstdint>
#include <cstring>

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2
    };

    typedef void (*WaitHook)(bool blocking);
    typedef bool (*IdleHook)();

    enum
    {
        kDefaultGrowStep = 8192,
        kDefaultMaxSpinCount = 10000,
        kStreamingMarker = 1234,
        kDefaultPublishBatch = 4096,  // at most; an eighth of a smaller ring
        kLookahead = 2048             // at most; the power of two at most an eighth of a smaller ring
    };
    enum : uint32_t
    {
        kNeverPublish = 0xffffffffu  // the batch of the modes without another side
    };

    ThreadedStreamBuffer();
    ThreadedStreamBuffer(Mode mode, uint32_t size);
    ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, uint32_t size);
    void CreateReadOnly(const void* memory, uint32_t size);
    void ResetGrowable();
    void Destroy();

    uint32_t GetCurrentSize() const;
    uint32_t GetHalfSize() const { return m_Settings.size / 2; }
    Mode GetMode() const { return m_Settings.mode; }
    const char* GetBuffer() const { return m_Settings.buffer; }

    // Writer side.
    // Inline fast path: the item fits below the writer's limit; the rest is HandleWriteOverflow.
    __attribute__((always_inline)) void* GetWritePointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = m_Writer.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        if (start + size > m_Writer.limit)
            start = HandleWriteOverflow(start, size);
        m_Writer.position = start + size;
        return m_Settings.buffer + start;
    }
    // The bytes of a unit of items that the caller lays out itself from the write position, when
    // all of them fit below the limit; else null, and the caller writes the unit item by item (the
    // layout is the same: below the limit no item wraps).
    __attribute__((always_inline)) char* TryGetWriteBlock(uint32_t size)
    {
        const uint32_t start = m_Writer.position;
        if (start + size > m_Writer.limit)
            return nullptr;
        m_Writer.position = start + size;
        return m_Settings.buffer + start;
    }
    void SendWriteSignal();
    // Publishes once a batch of bytes waits unpublished or the reader sleeps. For items that
    // nobody waits on except through a later SendWriteSignal (a reply, a fence, a full ring).
    __attribute__((always_inline)) void SendWriteSignalBatched()
    {
        if (m_Writer.position >= m_Writer.publishAt || __atomic_load_n(&m_Settings.readerWaiting, __ATOMIC_RELAXED) != 0)
            PublishWriteBatch(m_Writer.lapBase + m_Writer.position);
    }
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    template<class T> void WriteValueType(const T& value)
    {
        std::memcpy(GetWritePointer(sizeof(T), alignof(T)), &value, sizeof(T));
    }

    // Reader side. Outside threaded mode there is no writer to wait for: reading past the end of
    // what was written gives null.
    __attribute__((always_inline)) const void* GetReadPointer(uint32_t size, uint32_t alignment)
    {
        return ReadItem(size, alignment, false);
    }
    // The same for the first item of a unit (a command) when the caller is done with every earlier
    // unit: their room goes back to the writer when a batch is due, when the writer sleeps and
    // when this side waits. (Room only comes back at boundaries: the caller may still hold earlier
    // items of its current unit. A unit is never larger than the ring less a batch.)
    __attribute__((always_inline)) const void* GetReadPointerAtBoundary(uint32_t size, uint32_t alignment)
    {
        SendReadSignalBatched();
        return ReadItem(size, alignment, true);
    }
    // The reader's mirror of TryGetWriteBlock.
    __attribute__((always_inline)) const char* TryGetReadBlock(uint32_t size)
    {
        const uint32_t start = m_Reader.position;
        if (start + size > m_Reader.limit)
            return nullptr;
        m_Reader.position = start + size;
        return m_Settings.buffer + start;
    }
    void SendReadSignal();
    // Publishes once a batch of bytes was read since the last publication or the writer sleeps.
    __attribute__((always_inline)) void SendReadSignalBatched()
    {
        if (m_Reader.position >= m_Reader.publishAt || __atomic_load_n(&m_Settings.writerWaiting, __ATOMIC_RELAXED) != 0)
            PublishReadBatch(m_Reader.lapBase + m_Reader.position);
    }
    void WakeReader();
    // destination may be null to skip the data.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    // The same data read in place, chunk by chunk: each call returns the next chunk's bytes in the
    // ring (its length in `length`), valid until the next call, whose start hands the chunk's room
    // back to the writer; null once all `size` bytes were read (call until then, every chunk must be
    // read). The cursor starts as {size, alignment, chunkSize}.
    struct StreamingReadCursor
    {
        uint32_t size;
        uint32_t alignment;
        uint32_t chunkSize;
        uint32_t done = 0;
        bool started = false;
        bool pending = false;
    };
    const void* ReadStreamingChunk(StreamingReadCursor& cursor, uint32_t& length);
    template<class T> T ReadValueType()
    {
        T value;
        std::memcpy(&value, GetReadPointer(sizeof(T), alignof(T)), sizeof(T));
        return value;
    }

    // Slow paths when an item ends past the side's limit; both return where the item starts (the
    // read side kNoItem when there is nothing to read outside threaded mode).
    enum : uint32_t { kNoItem = 0xffffffffu };
    uint32_t HandleWriteOverflow(uint32_t start, uint32_t size);
    uint32_t HandleReadOverflow(uint32_t start, uint32_t size, bool boundary);

    double GetReaderWaitTime() const { return m_Settings.readerWaitTime; }
    double GetWriterWaitTime() const { return m_Settings.writerWaitTime; }
    void ResetReaderWaitTime() { m_Settings.readerWaitTime = 0.0; }
    void ResetWriterWaitTime() { m_Settings.writerWaitTime = 0.0; }
    void SetGrowStep(uint32_t step) { m_Settings.growStep = step; }
    void SetMaxSpinCount(uint32_t spins) { m_Settings.maxSpinCount = spins; }
    // Bytes a batched signal lets wait unpublished (at least 1; in threaded mode only, the other
    // modes have no other side to publish to).
    void SetPublishBatch(uint32_t bytes);
    uint32_t GetPublishBatch() const { return m_Settings.publishBatch; }
    void SetReaderWaitHook(WaitHook hook) { m_Hooks.readerWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_Hooks.writerWaitHook = hook; }
    void SetReaderIdleHook(IdleHook hook) { m_Hooks.readerIdleHook = hook; }

    // Positions, for tests and diagnostics (and the read and write positions for callers that lay
    // out units themselves). The published ones are lapBase + position as the other side sees them.
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetWriteLapBase() const { return m_Writer.lapBase; }
    uint32_t GetReadPosition() const { return m_Reader.position; }
    uint32_t GetReadLapBase() const { return m_Reader.lapBase; }
    uint32_t GetPublishedWritePosition() const { return __atomic_load_n(&m_PublishedWrite.position, __ATOMIC_ACQUIRE); }
    uint32_t GetPublishedReadPosition() const { return __atomic_load_n(&m_PublishedRead.position, __ATOMIC_ACQUIRE); }

private:
    struct alignas(64) Settings
    {
        Mode mode = kModeReadOnly;
        char* buffer = nullptr;
        uint32_t size = 0;
        uint32_t growStep = kDefaultGrowStep;
        uint32_t maxSpinCount = kDefaultMaxSpinCount;
        uint32_t publishBatch = kNeverPublish;
        uint32_t lookahead = 0;  // threaded: the stretch between two checkpoints (a power of two)
        Semaphore* writerSemaphore = nullptr;
        Semaphore* readerSemaphore = nullptr;
        int32_t writerWaiting = 0;
        int32_t readerWaiting = 0;
        double readerWaitTime = 0.0;
        double writerWaitTime = 0.0;
    };
    struct alignas(64) Published
    {
        uint32_t position = 0;
    };
    // In threaded mode a side's limit stops at the next checkpoint (every lookahead bytes) before
    // the end of its room: the slow path there publishes a due batch and fetches the lines of the
    // stretch ahead, which come from the other side's core.
    struct alignas(64) Side
    {
        uint32_t position = 0;
        uint32_t limit = 0;
        uint32_t lapBase = 0;
        uint32_t published = 0;  // the side's last published lapBase + position
        uint32_t seen = 0;       // the other side's published position as last read
        uint32_t fetched = 0;    // the reader: lapBase + position up to which lines were asked for
        // The position of this lap from which a batch waits unpublished (published + the batch,
        // less lapBase), so that a batched signal compares one value (RefreshPublishAt).
        uint32_t publishAt = kNeverPublish;
    };
    struct alignas(64) Hooks
    {
        WaitHook readerWaitHook = nullptr;
        WaitHook writerWaitHook = nullptr;
        IdleHook readerIdleHook = nullptr;
    };

    __attribute__((always_inline)) const void* ReadItem(uint32_t size, uint32_t alignment, bool boundary)
    {
        uint32_t start = m_Reader.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        if (start + size > m_Reader.limit)
        {
            start = HandleReadOverflow(start, size, boundary);
            if (start == kNoItem)
                return nullptr;
        }
        m_Reader.position = start + size;
        return m_Settings.buffer + start;
    }
    void ResetPositions();
    // After a side's published position, its lap or the batch changed.
    void RefreshPublishAt(Side& side);
    // A signal publishes with a sequentially consistent store and then reads the other side's
    // waiting flag, so a side that raised its flag before looking at the position is either seen
    // or sees the new position itself. A batch publication is a plain release store and a relaxed
    // look at the flag: a flag it misses is seen at the side's next publication, and a side that
    // blocks wakes the other first (Block), so two sides never both sleep.
    void PublishWrite(uint32_t position);
    void PublishRead(uint32_t position);
    void PublishWriteBatch(uint32_t position);
    void PublishReadBatch(uint32_t position);
    // Blocks the calling side on its semaphore, waking the other side first when it sleeps.
    void Block(int32_t& ownWaiting, Semaphore* ownSemaphore, int32_t& otherWaiting, Semaphore* otherSemaphore,
               const uint32_t& otherPublished, uint32_t seen, WaitHook hook, double& waitTime);

    Settings m_Settings;
    Published m_PublishedRead;
    Published m_PublishedWrite;
    Side m_Reader;
    Side m_Writer;
    Hooks m_Hooks;
};
