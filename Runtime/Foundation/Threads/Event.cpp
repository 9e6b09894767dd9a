/*
 * Builds an event from a mutex, a condition variable and a flag that the mutex guards. Signal sets
 * the flag before waking, so a signal given before the wait is not lost; an auto-reset wait clears
 * it again under the same lock.
 */
#include "Foundation/Threads/Event.h"

#include <ctime>

Event::Event(bool manualReset)
    : m_Signaled(false)
    , m_ManualReset(manualReset)
{
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Timed waits compute their deadline on this same clock, so a change of the wall clock does
    // not move it.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_Condition, &attr);
    pthread_condattr_destroy(&attr);
}

Event::~Event()
{
    pthread_cond_destroy(&m_Condition);
    pthread_mutex_destroy(&m_Mutex);
}

void Event::Signal()
{
    pthread_mutex_lock(&m_Mutex);
    m_Signaled = true;
    if (m_ManualReset)
        pthread_cond_broadcast(&m_Condition);
    else
        pthread_cond_signal(&m_Condition);
    pthread_mutex_unlock(&m_Mutex);
}

void Event::Reset()
{
    pthread_mutex_lock(&m_Mutex);
    m_Signaled = false;
    pthread_mutex_unlock(&m_Mutex);
}

bool Event::IsSignaled()
{
    pthread_mutex_lock(&m_Mutex);
    bool signaled = m_Signaled;
    pthread_mutex_unlock(&m_Mutex);
    return signaled;
}

void Event::WaitForSignal()
{
    pthread_mutex_lock(&m_Mutex);
    // A wake-up may be spurious, or another waiter may have taken the signal first, so the flag
    // decides.
    while (!m_Signaled)
        pthread_cond_wait(&m_Condition, &m_Mutex);
    if (!m_ManualReset)
        m_Signaled = false;
    pthread_mutex_unlock(&m_Mutex);
}

bool Event::WaitForSignal(int timeoutMs)
{
    if (timeoutMs < 0)
    {
        WaitForSignal();
        return true;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (long)(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        // Example: 700 ms into a second, a 1500 ms wait adds 1 s and 500,000,000 ns; the
        // 1,200,000,000 ns become one more second and 200,000,000 ns.
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&m_Mutex);
    while (!m_Signaled)
    {
        if (pthread_cond_timedwait(&m_Condition, &m_Mutex, &deadline) != 0)
            break;
    }
    // Read again after a time-out, so a signal that arrived just then still counts.
    bool signaled = m_Signaled;
    if (signaled && !m_ManualReset)
        m_Signaled = false;
    pthread_mutex_unlock(&m_Mutex);
    return signaled;
}
