#include "Foundation/AsyncIO/AsyncReadManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Foundation/AsyncIO/AsyncReadFileCache.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"

namespace
{
void* PosixOpen(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1); // never null for fd 0
}

uint64_t PosixRead(void* file, uint64_t offset, void* buffer, uint64_t size)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
    uint64_t done = 0;
    // pread returns at most about 2 GiB per call and may return less at any time: keep reading
    // until the range is complete, the file ends or an error occurs.
    while (done < size)
    {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (n > 0)
            done += static_cast<uint64_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

void PosixClose(void* file)
{
    close(static_cast<int>(reinterpret_cast<intptr_t>(file) - 1));
}

const AsyncReadFileAccess kPosixFileAccess = {&PosixOpen, &PosixRead, &PosixClose};
std::atomic<const AsyncReadFileAccess*> gFileAccess{&kPosixFileAccess};

class AsyncReadManagerThreaded
{
public:
    AsyncReadManagerThreaded() : m_Queue(kMemDynamicArray)
    {
        m_Queue.reserve(16);
        m_Thread.SetName("AsyncReadManager");
        m_Thread.Run(&AsyncReadManagerThreaded::ThreadEntry, this);
    }

    ~AsyncReadManagerThreaded()
    {
        // Commands still queued will never run: fail them first, so that their waiters wake at
        // once instead of after the read in progress, and the thread cannot take them up while
        // it is being stopped.
        FailQueued();
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit(true);
        FailQueued(); // requests made while the thread stopped
    }

    void FailQueued()
    {
        Mutex::AutoLock lock(m_Mutex);
        for (AsyncReadCommand* command : m_Queue)
            Complete(*command, AsyncReadCommand::kStatusFailed);
        m_Queue.clear();
    }

    void Request(AsyncReadCommand& command)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            command.status.store(AsyncReadCommand::kStatusInProgress, std::memory_order_release);
            m_Queue.push_back(&command);
        }
        m_Semaphore.Signal();
    }

    void WaitForCompletion(AsyncReadCommand& command)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            if (command.GetStatus() != AsyncReadCommand::kStatusInProgress)
                return;
            command.waiting = true;
        }
        // The completing side clears the flag under the lock, so nothing of the manager is
        // touched once the event has fired.
        command.completionEvent.WaitForSignal();
    }

private:
    static void* ThreadEntry(void* manager)
    {
        static_cast<AsyncReadManagerThreaded*>(manager)->ThreadLoop();
        return nullptr;
    }

    // Under the lock: stores the result and wakes the waiter, if any. The waiting flag is read before
    // the status is published: a caller that polls the status may discard the command the moment it
    // reads done, so nothing of the command is touched after that store unless a waiter holds it.
    static void Complete(AsyncReadCommand& command, AsyncReadCommand::Status status)
    {
        const bool waiting = command.waiting;
        if (waiting)
            command.waiting = false;
        command.status.store(status, std::memory_order_release);
        if (waiting)
            command.completionEvent.Signal();
    }

    AsyncReadCommand::Status Execute(AsyncReadCommand& command, const AsyncReadFileAccess& access)
    {
        switch (command.kind)
        {
            case AsyncReadCommand::kRead:
            {
                void* file = m_Files.Open(command.fileName, access);
                // The whole range must arrive; the full 64-bit count is compared, so reads of
                // 2 GiB and more are judged correctly too.
                if (file && access.read(file, command.offset, command.buffer, command.size) == command.size)
                    return AsyncReadCommand::kStatusCompleted;
                return AsyncReadCommand::kStatusFailed;
            }
            case AsyncReadCommand::kCloseFile:
                m_Files.Close(command.fileName, access);
                return AsyncReadCommand::kStatusCompleted;
            case AsyncReadCommand::kCloseAllFiles:
                m_Files.CloseAll(access);
                return AsyncReadCommand::kStatusCompleted;
        }
        return AsyncReadCommand::kStatusFailed;
    }

    void ThreadLoop()
    {
        dynamic_array<AsyncReadCommand*> batch(kMemFile);
        batch.reserve(16);
        const AsyncReadFileAccess* access = gFileAccess.load();
        while (!m_Thread.IsQuitSignaled())
        {
            m_Semaphore.WaitForSignal();
            {
                Mutex::AutoLock lock(m_Mutex);
                for (AsyncReadCommand* command : m_Queue)
                    batch.push_back(command);
                m_Queue.clear();
            }
            for (AsyncReadCommand* command : batch)
            {
                // A change of file access (the file system mounting at start-up) closes what the
                // previous one opened.
                const AsyncReadFileAccess* current = gFileAccess.load();
                if (current != access)
                {
                    m_Files.CloseAll(*access);
                    access = current;
                }
                const AsyncReadCommand::Status status = Execute(*command, *access);
                Mutex::AutoLock lock(m_Mutex);
                Complete(*command, status);
            }
            batch.clear();
        }
        m_Files.CloseAll(*access);
    }

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_Semaphore;
    AsyncReadFileCache m_Files;
};

AsyncReadManagerThreaded* gAsyncReadManager = nullptr;
} // namespace

void SetAsyncReadFileAccess(const AsyncReadFileAccess* access)
{
    gFileAccess.store(access ? access : &kPosixFileAccess);
}

void CreateAsyncReadManager()
{
    if (!gAsyncReadManager)
        gAsyncReadManager = QORVA_NEW(AsyncReadManagerThreaded, kMemFile)();
}

void DestroyAsyncReadManager()
{
    if (!gAsyncReadManager)
        return;
    QORVA_DELETE(gAsyncReadManager, kMemFile);
    gAsyncReadManager = nullptr;
}

bool AsyncReadManagerExists()
{
    return gAsyncReadManager != nullptr;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    if (!gAsyncReadManager)
    {
        // No read thread: the command cannot run; fail it rather than leave it in progress.
        command.status.store(AsyncReadCommand::kStatusFailed, std::memory_order_release);
        return;
    }
    gAsyncReadManager->Request(command);
}

void AsyncReadManager::CloseCachedFile(const char* path)
{
    AsyncReadCommand command;
    command.kind = AsyncReadCommand::kCloseFile;
    command.fileName = path;
    Request(command);
    command.WaitForCompletion();
}

void AsyncReadCommand::WaitForCompletion()
{
    if (GetStatus() != kStatusInProgress || !gAsyncReadManager)
        return;
    gAsyncReadManager->WaitForCompletion(*this);
}
