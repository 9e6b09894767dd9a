#pragma once
#include <pthread.h>

// An event that one thread signals and another waits for. Auto-reset by default: a wait consumes
// the signal; a manual-reset event stays signalled until Reset.
class Event
{
public:
    explicit Event(bool manualReset = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Signal();
    void Reset();
    void WaitForSignal();
    // Waits at most timeoutMs milliseconds; true when the event was signalled.
    bool WaitForSignal(int timeoutMs);
    bool IsSignaled();

private:
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Condition;
    bool m_Signaled;
    bool m_ManualReset;
};
