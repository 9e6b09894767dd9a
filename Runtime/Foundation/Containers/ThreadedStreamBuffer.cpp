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
    m_PublishedRead.position = 0;
    m_PublishedWrite.position = 0;
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Settings.mode = mode;
    if (size > 0)
        m_Settings.buffer = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemUtility, size, 64));
    m_Settings.size = size;
    ResetPositions();
    m_Writer.limit = size;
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
    ResetPositions();
    m_Reader.limit = size;
    m_PublishedWrite.position = size;
}

void ThreadedStreamBuffer::ResetGrowable()
{
    m_Reader = Side();
    m_Writer = Side();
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

void ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Settings.mode == kModeGrowable)
    {
        // Grow by at least the item or the grow step, and always far enough to hold the item:
        // alignment may have put its start past the old end.
        const uint32_t step = end - start > m_Settings.growStep ? end - start : m_Settings.growStep;
        uint32_t newSize = m_Settings.size + step;
        if (newSize < end)
            newSize = end;
        m_Settings.buffer = static_cast<char*>(QORVA_REALLOC_ALIGNED(kMemUtility, m_Settings.buffer, newSize, 64));
        m_Settings.size = newSize;
        m_Writer.limit = newSize;
        return;
    }
    const uint32_t size = m_Settings.size;
    if (end > size)
    {
        end -= start;
        start = 0;
        m_Writer.lapBase += size;
        m_Writer.position = 0;
    }
    uint32_t seen = LoadPublished(m_PublishedRead.position);
    m_Writer.limit = ClampLimit(size, seen + size - m_Writer.lapBase);
    uint32_t spins = 0, pauses = 1;
    while (end > m_Writer.limit)
    {
        if (m_Settings.mode != kModeThreaded)
        {
            ErrorString("ThreadedStreamBuffer: item does not fit in a buffer without a reader");
            break;
        }
        if (spins < m_Settings.maxSpinCount)
            PollPause(spins, pauses);
        else
            Block(m_Settings.writerWaiting, m_Settings.writerSemaphore, m_Settings.readerWaiting, m_Settings.readerSemaphore,
                  m_PublishedRead.position, seen, m_Hooks.writerWaitHook, m_Settings.writerWaitTime);
        seen = LoadPublished(m_PublishedRead.position);
        m_Writer.limit = ClampLimit(size, seen + size - m_Writer.lapBase);
    }
}

// Publishing is one sequentially consistent store (it also releases the item's bytes); the
// reader's flag is read after it, so a reader that raised the flag before looking at the position
// is either seen here or sees the new position itself. The flag's line is only written when set.
void ThreadedStreamBuffer::SendWriteSignal()
{
    __atomic_store_n(&m_PublishedWrite.position, m_Writer.lapBase + m_Writer.position, __ATOMIC_SEQ_CST);
    if (m_Settings.readerSemaphore != nullptr && __atomic_load_n(&m_Settings.readerWaiting, __ATOMIC_SEQ_CST) != 0)
        WakeIfWaiting(m_Settings.readerWaiting, m_Settings.readerSemaphore);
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
            std::memcpy(dest, static_cast<const char*>(data) + done, n);
            std::memset(dest + n, 0, padded - n);
            WriteValueType<uint32_t>(kStreamingMarker);
            SendWriteSignal();
        }
    }
    SendWriteSignal();
}

// ---- Reader ----------------------------------------------------------------------------------------

bool ThreadedStreamBuffer::HandleReadOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Settings.mode != kModeThreaded)
    {
        if (end <= m_Reader.limit)
            return true;
        ErrorString("ThreadedStreamBuffer: read past the end of the recorded data");
        return false;
    }
    const uint32_t size = m_Settings.size;
    if (end > size)
    {
        end -= start;
        start = 0;
        m_Reader.lapBase += size;
        m_Reader.position = 0;
    }
    uint32_t seen = LoadPublished(m_PublishedWrite.position);
    m_Reader.limit = ClampLimit(size, seen - m_Reader.lapBase);
    uint32_t spins = 0, pauses = 1;
    while (end > m_Reader.limit)
    {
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
                      m_PublishedWrite.position, seen, m_Hooks.readerWaitHook, m_Settings.readerWaitTime);
        }
        seen = LoadPublished(m_PublishedWrite.position);
        m_Reader.limit = ClampLimit(size, seen - m_Reader.lapBase);
    }
    return true;
}

void ThreadedStreamBuffer::SendReadSignal()
{
    __atomic_store_n(&m_PublishedRead.position, m_Reader.lapBase + m_Reader.position, __ATOMIC_SEQ_CST);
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
            SendReadSignal();
        }
    }
}

// ---- Blocking --------------------------------------------------------------------------------------

// Raises the side's flag and sleeps; a publication seen after raising takes the wait back (the
// side releases its own semaphore), and a sleeping other side is woken so that it looks again.
void ThreadedStreamBuffer::Block(int32_t& ownWaiting, Semaphore* ownSemaphore, int32_t& otherWaiting, Semaphore* otherSemaphore,
                                 const uint32_t& otherPublished, uint32_t seen, WaitHook hook, double& waitTime)
{
    __atomic_add_fetch(&ownWaiting, 1, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (LoadPublished(otherPublished) != seen)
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
