/*
 * Runs one task per worker thread and blocks the caller until all workers have finished. Start
 * creates the threads, each with a wake and a done semaphore; ExecuteTaskOnAllThreads hands out
 * the tasks, signals wake and waits on done, and Stop ends the threads and frees them. The task
 * pointer is shared without a lock, so the order of writes and signals on both sides is what keeps
 * it consistent.
 */
#include "GI/Enlighten/GIWorkerThreadGroup.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"

namespace
{
// Replacing the semaphore brings its count back to zero. Nobody may be waiting on the old one, as
// it is deleted.
void Renew(Semaphore*& semaphore)
{
    QORVA_DELETE(semaphore, kMemGI);
    semaphore = QORVA_NEW(Semaphore, kMemGI)();
}

void* GIWorkerThreadMain(void* argument)
{
    GIWorkerThreadData* data = static_cast<GIWorkerThreadData*>(argument);
    data->thread->SetPriority(kBelowNormalPriority);
    printf_console("  Thread -> id: %lx -> priority: %d \n", (unsigned long)Thread::GetCurrentThreadID(), (int)kBelowNormalPriority);
    while (!data->thread->IsQuitSignaled())
    {
        data->wake->WaitForSignal();
        // Stop wakes the thread with no task, so the quit flag is tested again before any work.
        if (data->thread->IsQuitSignaled())
            break;
        if (Enlighten::ThreadGroupTask* task = data->task)
        {
            bool more = true;
            while (more)
            {
                more = Enlighten::ExecuteTaskStep(task->worker, task->threadIndex);
                // Asked after each step, so a started task runs at least one step and is never cut
                // off inside one.
                if (task->stop != nullptr && task->stop->ShouldStop())
                    break;
            }
        }
        data->task = nullptr;
        // A surplus release is dropped with the old semaphore.
        Renew(data->wake);
        // Has to come last: once done arrives the group may set a new task and signal wake at
        // once, and clearing the task or renewing wake after that would lose the work.
        data->done->Signal();
    }
    return nullptr;
}
}  // namespace

GIWorkerThreadGroup::GIWorkerThreadGroup(int threadCount)
    : m_ThreadCount(threadCount), m_Threads(kMemDynamicArray), m_ThreadData(kMemDynamicArray) {}

GIWorkerThreadGroup::~GIWorkerThreadGroup() { Stop(); }

GIWorkerThreadGroup* GIWorkerThreadGroup::Create(int threadCount)
{
    return QORVA_NEW_ALIGNED(GIWorkerThreadGroup, kMemGI, 16)(threadCount);
}

// Frees the object itself, so it must come from Create and not be used afterwards; the destructor
// stops the threads.
void GIWorkerThreadGroup::Release() { QORVA_DELETE(this, kMemGI); }

void GIWorkerThreadGroup::Start()
{
    // Ends and frees any threads from an earlier start, so calling it again restarts the group.
    Stop();
    m_Threads.resize_initialized((size_t)m_ThreadCount, nullptr);
    m_ThreadData.resize_initialized((size_t)m_ThreadCount, nullptr);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[i] = QORVA_NEW(Thread, kMemGI)();
        GIWorkerThreadData* data = QORVA_NEW_ALIGNED(GIWorkerThreadData, kMemGI, 16)();
        data->wake = QORVA_NEW(Semaphore, kMemGI)();
        data->done = QORVA_NEW(Semaphore, kMemGI)();
        m_ThreadData[i] = data;
    }
    printf_console("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        GIWorkerThreadData* data = m_ThreadData[i];
        data->task = nullptr;
        // Set before Run, because the thread reads its own Thread object from the data at once.
        data->thread = m_Threads[i];
        Renew(data->wake);
        m_Threads[i]->SetName("EnlightenWorker");
        m_Threads[i]->Run(&GIWorkerThreadMain, data, 0, -1);
    }
}

void GIWorkerThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        // Quit comes before the wake signal, or the worker could wake, see no quit and go back to
        // waiting, and the wait for its exit would never end.
        m_Threads[i]->SignalQuit();
        m_ThreadData[i]->wake->Signal();
        m_Threads[i]->WaitForExit(true);
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] != nullptr)
            QORVA_DELETE(m_Threads[i], kMemGI);
        if (GIWorkerThreadData* data = m_ThreadData[i])
        {
            QORVA_DELETE(data->done, kMemGI);
            QORVA_DELETE(data->wake, kMemGI);
            QORVA_DELETE(data, kMemGI);
        }
        // The arrays keep their size but hold null, so a second Stop finds nothing to do.
        m_Threads[i] = nullptr;
        m_ThreadData[i] = nullptr;
    }
}

// tasks must hold an entry for each worker and stay valid until the return, since the workers use
// them in place.
int GIWorkerThreadGroup::ExecuteTaskOnAllThreads(Enlighten::ThreadGroupTask* tasks)
{
    for (int i = 0; i < (int)m_ThreadData.size() && i < m_ThreadCount; ++i)
    {
        GIWorkerThreadData* data = m_ThreadData[i];
        if (data == nullptr)
            continue;
        data->task = &tasks[i];
        // Renewed before wake is signalled, so a fast worker cannot signal a semaphore that is
        // about to be replaced.
        Renew(data->done);
        data->wake->Signal();
    }
    for (int i = 0; i < (int)m_ThreadData.size() && i < m_ThreadCount; ++i)
        if (m_ThreadData[i] != nullptr)
            m_ThreadData[i]->done->WaitForSignal();
    return m_ThreadCount;
}
