#pragma once

// A byte stream with one writing thread and one reading thread. The writer appends items and
// publishes them with SendWriteSignal; the reader takes them in the same order, sizes and
// alignments and returns the space with SendReadSignal. In threaded mode the buffer is a ring: an
// item never straddles its end (it moves to offset 0), the writer blocks only when the ring is full
// and the reader only when nothing published is left, each first spinning and then sleeping on its
// own semaphore. A growable buffer records for one thread; a read-only buffer views given bytes.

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

    enum { kDefaultGrowStep = 8192, kDefaultMaxSpinCount = 10000, kStreamingMarker = 1234 };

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
        uint32_t end = start + size;
        if (end > m_Writer.limit)
            HandleWriteOverflow(start, end);
        m_Writer.position = end;
        return m_Settings.buffer + start;
    }
    void SendWriteSignal();
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    template<class T> void WriteValueType(const T& value)
    {
        std::memcpy(GetWritePointer(sizeof(T), alignof(T)), &value, sizeof(T));
    }

    // Reader side. Outside threaded mode there is no writer to wait for: reading past the end of
    // what was written gives null.
    __attribute__((always_inline)) const void* GetReadPointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = m_Reader.position;
        if (alignment > 4)
            start = (start + alignment - 1) & ~(alignment - 1);
        uint32_t end = start + size;
        if (end > m_Reader.limit && !HandleReadOverflow(start, end))
            return nullptr;
        m_Reader.position = end;
        return m_Settings.buffer + start;
    }
    void SendReadSignal();
    void WakeReader();
    // destination may be null to skip the data.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    template<class T> T ReadValueType()
    {
        T value;
        std::memcpy(&value, GetReadPointer(sizeof(T), alignof(T)), sizeof(T));
        return value;
    }

    // Slow paths when an item ends past the side's limit; both update start and end.
    void HandleWriteOverflow(uint32_t& start, uint32_t& end);
    bool HandleReadOverflow(uint32_t& start, uint32_t& end);

    double GetReaderWaitTime() const { return m_Settings.readerWaitTime; }
    double GetWriterWaitTime() const { return m_Settings.writerWaitTime; }
    void ResetReaderWaitTime() { m_Settings.readerWaitTime = 0.0; }
    void ResetWriterWaitTime() { m_Settings.writerWaitTime = 0.0; }
    void SetGrowStep(uint32_t step) { m_Settings.growStep = step; }
    void SetMaxSpinCount(uint32_t spins) { m_Settings.maxSpinCount = spins; }
    void SetReaderWaitHook(WaitHook hook) { m_Hooks.readerWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_Hooks.writerWaitHook = hook; }
    void SetReaderIdleHook(IdleHook hook) { m_Hooks.readerIdleHook = hook; }

    // Positions, for tests and diagnostics.
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetWriteLapBase() const { return m_Writer.lapBase; }
    uint32_t GetReadPosition() const { return m_Reader.position; }
    uint32_t GetReadLapBase() const { return m_Reader.lapBase; }

private:
    struct alignas(64) Settings
    {
        Mode mode = kModeReadOnly;
        char* buffer = nullptr;
        uint32_t size = 0;
        uint32_t growStep = kDefaultGrowStep;
        uint32_t maxSpinCount = kDefaultMaxSpinCount;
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
    struct alignas(64) Side
    {
        uint32_t position = 0;
        uint32_t limit = 0;
        uint32_t lapBase = 0;
    };
    struct alignas(64) Hooks
    {
        WaitHook readerWaitHook = nullptr;
        WaitHook writerWaitHook = nullptr;
        IdleHook readerIdleHook = nullptr;
    };

    void ResetPositions();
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
