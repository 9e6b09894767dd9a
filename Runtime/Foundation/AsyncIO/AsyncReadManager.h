#pragma once

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Event.h"

// One read (or cached-handle close) for the asynchronous read thread. The owner fills the fields,
// requests it and later looks at its status or waits for it. While the status is in progress the
// owner must not touch the fields; afterwards the command may be filled and requested again.
struct AsyncReadCommand
{
    enum Status
    {
        kStatusCompleted = 0,  // read completely, or the close done
        kStatusInProgress = 1, // queued or being executed
        kStatusFailed = 2,
        kStatusIdle = 3        // never requested
    };
    // A fixed underlying type: a kind outside the list is a defined value that fails the command.
    enum Kind : int32_t
    {
        kRead = 0,
        kCloseFile = 1,     // close the thread's cached handle of fileName
        kCloseAllFiles = 2  // close every cached handle
    };

    AsyncReadCommand() : buffer(nullptr), size(0), offset(0), status(kStatusIdle), kind(kRead), userData(nullptr), waiting(false) {}
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    Status GetStatus() const { return status.load(std::memory_order_acquire); }
    // Returns once the command is no longer in progress. At most one thread may wait on a command.
    void WaitForCompletion();

    QorvaStr fileName;
    void* buffer;
    uint64_t size;
    uint64_t offset;
    std::atomic<Status> status; // written by the manager under its lock
    Kind kind;
    void* userData;             // the owner's; never touched by the manager
    bool waiting;               // a thread is blocked in WaitForCompletion (guarded by the lock)
    Event completionEvent;      // auto-reset; set by the manager when a waiter is present
};

// How the read thread reaches files. The default reads the local disk with open/pread; the file
// system installs its own at start-up so that paths inside mounted archives work too. Only the
// read thread calls these.
struct AsyncReadFileAccess
{
    void* (*open)(const char* path);                                      // null when it cannot
    uint64_t (*read)(void* file, uint64_t offset, void* buffer, uint64_t size); // bytes read
    void (*close)(void* file);
};
void SetAsyncReadFileAccess(const AsyncReadFileAccess* access);

class AsyncReadManager
{
public:
    // Queues the command: its status becomes in progress; the read thread takes it from there.
    static void Request(AsyncReadCommand& command);
    // Has the read thread close its cached handle of the file, and waits for it.
    static void CloseCachedFile(const char* path);
};

// The one manager of the process, with its thread "AsyncReadManager".
void CreateAsyncReadManager();
// Stops the thread and frees the manager; commands still queued then fail and wake their waiters.
void DestroyAsyncReadManager();
bool AsyncReadManagerExists();
