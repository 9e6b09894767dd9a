#pragma once
#include <cstdint>
#include <pthread.h>

typedef uint32_t ThreadId;

enum ThreadPriority
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4
};

class Thread;

// The calling thread's id once it has been asked for (0 before). Initial-exec: read at a fixed
// offset from the thread pointer, so the common check inlines to one load.
extern constinit thread_local ThreadId gCurrentThreadIdCache __attribute__((tls_model("initial-exec")));

// The OS thread under a Thread.
class PlatformThread
{
public:
    PlatformThread();
    ~PlatformThread() {}

    void Create(Thread* thread, uint32_t stackSize, int processorMask);
    void Enter(Thread* thread);
    void UpdatePriority(Thread* thread);
    void Join(Thread* thread);
    void Exit(Thread* thread, void* result);
    static ThreadId GetCurrentThreadID();

    bool HasHandle() const { return m_HasHandle; }
    ThreadId GetThreadId() const { return __atomic_load_n(&m_ThreadId, __ATOMIC_SEQ_CST); }

private:
    friend class Thread;
    pthread_t m_Handle;
    bool m_HasHandle;
    bool m_Detached;      // the thread detached itself after trying to join itself
    ThreadId m_ThreadId;  // set by the new thread itself; 0 while unknown
};

// A named engine thread with a priority and its own temporary allocator. Quitting is cooperative:
// the entry function polls IsQuitSignaled.
class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 takes the default (1 MiB); processorMask is not used on this platform.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processorMask = -1);
    void SignalQuit();
    // Optionally signals quit, then joins the thread (always, even when running was cleared).
    void WaitForExit(bool signalQuit = true);
    void SetPriority(ThreadPriority priority);

    bool IsRunning() const { return __atomic_load_n(&m_Running, __ATOMIC_SEQ_CST); }
    bool IsQuitSignaled() const { return __atomic_load_n(&m_QuitSignaled, __ATOMIC_SEQ_CST); }
    ThreadPriority GetPriority() const { return (ThreadPriority)__atomic_load_n((const int*)&m_Priority, __ATOMIC_SEQ_CST); }
    PlatformThread& GetThread() { return m_Thread; }
    // The name is kept as a pointer and must outlive the thread; the kernel gets its first 15 bytes,
    // the engine's thread-name table (the crash dump's) the whole name.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorSize(uint64_t size) { m_TempAllocatorSize = size; }
    uint64_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    void ExternalEarlySetRunningFalse() { __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST); }

    bool EqualsThreadID(ThreadId id) const { return m_Thread.GetThreadId() == id; }
    bool EqualsCurrentThreadID() const { return m_Thread.GetThreadId() == GetCurrentThreadID(); }
    bool EqualsCurrentThreadIDForAssert() const { return EqualsCurrentThreadID(); }

    static void Sleep(double seconds);
    static ThreadId GetCurrentThreadID()
    {
        const ThreadId id = gCurrentThreadIdCache;
        return id != 0 ? id : PlatformThread::GetCurrentThreadID();
    }
    static void SetCurrentThreadProcessor(int processor);
    // CPU time (user and system) the thread has used, in seconds; 0 when it cannot be read.
    static double GetThreadRunningTime(ThreadId id);
    static bool CurrentThreadIsMainThread() { return GetCurrentThreadID() == mainThreadId; }
    static int RunThreadWrapper(Thread* thread);

    static ThreadId mainThreadId;

    // The nice value a priority maps to (lowest +10, below normal +5, normal 0, high -5).
    static int GetNiceValueForPriority(ThreadPriority priority);

private:
    friend class PlatformThread;
    PlatformThread m_Thread;
    void* m_UserData;
    EntryFunction m_Entry;
    bool m_Running;
    bool m_QuitSignaled;
    ThreadPriority m_Priority;
    uint64_t m_TempAllocatorSize;
    const char* m_Name;
};

// Default temporary-allocator sizes of the engine's threads.
const uint64_t kDefaultThreadTempAllocatorSize = 64 * 1024;
