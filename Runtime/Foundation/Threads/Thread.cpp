#include "Foundation/Threads/Thread.h"
#include "Foundation/Threads/ThreadStart.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

ThreadId Thread::mainThreadId = 0;

namespace
{
const uint32_t kDefaultStackSize = 1024 * 1024;

void* PlatformThreadStart(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    return (void*)(intptr_t)Thread::RunThreadWrapper(thread);
}

// The nice value the process started with (read during static initialisation, on the main thread):
// thread priorities are offsets from it, so a player started under `nice` keeps its relative order.
const int gProcessBaseNice = getpriority(PRIO_PROCESS, 0);

// Applies a priority to one OS thread as its nice value; a refused raise (no privilege) is ignored.
void ApplyPriority(ThreadId tid, ThreadPriority priority)
{
    if (tid == 0)
        return;
    int nice = gProcessBaseNice + Thread::GetNiceValueForPriority(priority);
    nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
    setpriority(PRIO_PROCESS, (id_t)tid, nice);
}
}

PlatformThread::PlatformThread()
    : m_Handle()
    , m_HasHandle(false)
    , m_Detached(false)
    , m_ThreadId(0)
{
}

constinit thread_local ThreadId gCurrentThreadIdCache __attribute__((tls_model("initial-exec"))) = 0;

ThreadId PlatformThread::GetCurrentThreadID()
{
    if (gCurrentThreadIdCache == 0)
        gCurrentThreadIdCache = (ThreadId)syscall(SYS_gettid);
    return gCurrentThreadIdCache;
}

void PlatformThread::Create(Thread* thread, uint32_t stackSize, int /*processorMask*/)
{
    __atomic_store_n(&m_ThreadId, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_Detached, false, __ATOMIC_SEQ_CST);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t size = stackSize != 0 ? stackSize : kDefaultStackSize;
    if (size < (size_t)PTHREAD_STACK_MIN)
        size = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, size);
    m_HasHandle = pthread_create(&m_Handle, &attr, PlatformThreadStart, thread) == 0;
    pthread_attr_destroy(&attr);
}

void PlatformThread::Enter(Thread* thread)
{
    // The id is published before the priority is read: an owner that changes the priority
    // meanwhile either sees the id and applies it, or is seen here.
    __atomic_store_n(&m_ThreadId, GetCurrentThreadID(), __ATOMIC_SEQ_CST);
    ThreadPriority priority = thread->GetPriority();
    if (priority != kNormalPriority)
        ApplyPriority(m_ThreadId, priority);
}

void PlatformThread::UpdatePriority(Thread* thread)
{
    ApplyPriority(GetThreadId(), thread->GetPriority());
}

void PlatformThread::Join(Thread* thread)
{
    if (GetThreadId() != 0 && GetThreadId() == GetCurrentThreadID())
    {
        DebugStringToFile(Format("***Thread '%s' tried to join itself!***", thread->m_Name != nullptr ? thread->m_Name : "").c_str(),
                          0, "", __LINE__, 1);
        // The thread cannot wait for itself; detached, it releases its resources when it ends.
        pthread_detach(pthread_self());
        __atomic_store_n(&m_Detached, true, __ATOMIC_SEQ_CST);
        return;
    }
    if (!m_HasHandle)
        return;
    if (!__atomic_load_n(&m_Detached, __ATOMIC_SEQ_CST))
        pthread_join(m_Handle, nullptr);
    m_HasHandle = false;
}

void PlatformThread::Exit(Thread* /*thread*/, void* /*result*/)
{
}

Thread::Thread()
    : m_UserData(nullptr)
    , m_Entry(nullptr)
    , m_Running(false)
    , m_QuitSignaled(false)
    , m_Priority(kNormalPriority)
    , m_TempAllocatorSize(kDefaultThreadTempAllocatorSize)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
}

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processorMask)
{
    m_Entry = entry;
    m_UserData = userData;
    __atomic_store_n(&m_QuitSignaled, false, __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_Running, true, __ATOMIC_SEQ_CST);
    m_Thread.Create(this, stackSize, processorMask);
}

void Thread::SignalQuit()
{
    __atomic_store_n(&m_QuitSignaled, true, __ATOMIC_SEQ_CST);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    // Joined even when the thread already cleared running: its resources must be released.
    m_Thread.Join(this);
    __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (GetPriority() == priority)
        return;
    __atomic_store_n((int*)&m_Priority, (int)priority, __ATOMIC_SEQ_CST);
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

int Thread::GetNiceValueForPriority(ThreadPriority priority)
{
    switch (priority)
    {
        case kLowestPriority: return 10;
        case kBelowNormalPriority: return 5;
        case kHighPriority: return -5;
        default: return 0;
    }
}

void Thread::Sleep(double seconds)
{
    long milliseconds = seconds > 0.0 ? (long)(seconds * 1000.0) : 0;
    if (milliseconds <= 0)
    {
        sched_yield();
        return;
    }
    timespec request;
    request.tv_sec = milliseconds / 1000;
    request.tv_nsec = (milliseconds % 1000) * 1000000L;
    while (nanosleep(&request, &request) != 0 && errno == EINTR)
    {
    }
}

void Thread::SetCurrentThreadProcessor(int /*processor*/)
{
}

double Thread::GetThreadRunningTime(ThreadId id)
{
    if (id == 0)
        return 0.0;
    // The kernel's per-thread CPU clock of a thread id: ~tid << 3 | CPUCLOCK_SCHED | CPUCLOCK_PERTHREAD.
    clockid_t clock = (clockid_t)(((unsigned)~id << 3) | 6);
    timespec value;
    if (clock_gettime(clock, &value) != 0)
        return 0.0;
    return (double)value.tv_sec + (double)value.tv_nsec / 1e9;
}

int Thread::RunThreadWrapper(Thread* thread)
{
    GetMemoryManager().ThreadInitialize((size_t)thread->m_TempAllocatorSize);
    void* result = nullptr;
    {
        // The signal stack and the thread's name, as every engine thread has them.
        ThreadStartScope start(thread->m_Name);
        thread->m_Thread.Enter(thread);
        result = thread->m_Entry(thread->m_UserData);
    }
    __atomic_store_n(&thread->m_Running, false, __ATOMIC_SEQ_CST);
    GetMemoryManager().ThreadCleanup();
    thread->m_Thread.Exit(thread, result);
    return (int)(intptr_t)result;
}
