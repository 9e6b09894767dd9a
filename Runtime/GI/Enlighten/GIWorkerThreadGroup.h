#pragma once
// The "EnlightenWorker" threads the kit's update manager spreads a solver pass over: each sleeps on
// its wake semaphore and drains the kit's task queue when handed a task.

#include "Foundation/Containers/DynamicArray.h"
#include "Platform/GIKit/GIKit.h"

class Thread;
class Semaphore;

struct GIWorkerThreadData
{
    Thread* thread = nullptr;
    Enlighten::ThreadGroupTask* task = nullptr;
    Semaphore* wake = nullptr;
    Semaphore* done = nullptr;
};

class GIWorkerThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit GIWorkerThreadGroup(int threadCount);
    ~GIWorkerThreadGroup() override;
    static GIWorkerThreadGroup* Create(int threadCount);
    void Release() override;
    void Start() override;
    void Stop() override;
    int GetNumThreads() const override { return m_ThreadCount; }
    int ExecuteTaskOnAllThreads(Enlighten::ThreadGroupTask* tasks) override;
    bool IsStarted() const { return !m_Threads.empty() && m_Threads[0] != nullptr; }

private:
    int m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<GIWorkerThreadData*> m_ThreadData;
};
