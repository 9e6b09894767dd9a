#pragma once
// Many readers or one writer over one 64-bit status word and two semaphores. Readers that arrive
// while a writer holds or waits queue behind it, so writers are not starved. Not recursive.

#include "Foundation/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class ReadWriteLock
{
public:
    // Fields of the status word.
    static constexpr int kReaderBits = 21;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << kReaderBits) - 1;
    static constexpr int kWaitingReadersShift = 21;
    static constexpr int kWritersShift = 42;

    ReadWriteLock() : m_Status(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    uint64_t GetStatus() const { return m_Status.load(); }
    static uint32_t Readers(uint64_t status) { return static_cast<uint32_t>(status & kFieldMask); }
    static uint32_t WaitingReaders(uint64_t status) { return static_cast<uint32_t>((status >> kWaitingReadersShift) & kFieldMask); }
    static uint32_t Writers(uint64_t status) { return static_cast<uint32_t>(status >> kWritersShift); }

private:
    std::atomic<uint64_t> m_Status;
    Semaphore m_ReadSemaphore;
    Semaphore m_WriteSemaphore;
};

class ReadLockGuard
{
public:
    explicit ReadLockGuard(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockGuard() { m_Lock.ReadUnlock(); }

private:
    ReadWriteLock& m_Lock;
};

class WriteLockGuard
{
public:
    explicit WriteLockGuard(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteLockGuard() { m_Lock.WriteUnlock(); }

private:
    ReadWriteLock& m_Lock;
};
