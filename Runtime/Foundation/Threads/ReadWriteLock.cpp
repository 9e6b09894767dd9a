/*
 * Each lock call changes the whole status word in one atomic step, and the old value tells it
 * whether to sleep on a semaphore or whom to wake.
 */
#include "Foundation/Threads/ReadWriteLock.h"

namespace
{
constexpr uint64_t kOneReader = 1;
constexpr uint64_t kOneWaitingReader = uint64_t(1) << ReadWriteLock::kWaitingReadersShift;
constexpr uint64_t kOneWriter = uint64_t(1) << ReadWriteLock::kWritersShift;
}  // namespace

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_Status.load();
    uint64_t next;
    do
    {
        next = Writers(old) > 0 ? old + kOneWaitingReader : old + kOneReader;
    } while (!m_Status.compare_exchange_weak(old, next));
    if (Writers(old) > 0)
        m_ReadSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    const uint64_t old = m_Status.fetch_sub(kOneReader);
    // The last reader out hands the lock to one waiting writer.
    if (Readers(old) == 1 && Writers(old) > 0)
        m_WriteSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    const uint64_t old = m_Status.fetch_add(kOneWriter);
    if (Readers(old) > 0 || Writers(old) > 0)
        m_WriteSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_Status.load();
    uint64_t next;
    uint32_t waking;
    do
    {
        next = old - kOneWriter;
        waking = WaitingReaders(old);
        // Waiting readers are counted as active before they are woken: 2 writers and 3 waiting
        // readers become 1 writer, 3 readers and 0 waiting. The last of those readers then wakes
        // the remaining writer.
        if (waking > 0)
            next = (next & ~(kFieldMask << kWaitingReadersShift)) + waking;
    } while (!m_Status.compare_exchange_weak(old, next));
    if (waking > 0)
        m_ReadSemaphore.Signal(static_cast<int>(waking));
    else if (Writers(old) > 1)
        m_WriteSemaphore.Signal();
}
