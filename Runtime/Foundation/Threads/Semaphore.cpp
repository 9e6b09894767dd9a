/*
 * Wraps a process-private POSIX semaphore and restarts waits that a signal handler interrupts.
 */
#include "Foundation/Threads/Semaphore.h"

#include <cerrno>
#include <ctime>

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Signal(int count)
{
    for (int i = 0; i < count; i++)
        sem_post(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    while (sem_wait(&m_Semaphore) != 0)
    {
        // EINTR: a signal handler ran; wait again.
    }
}

bool Semaphore::TryWaitForSignal()
{
    while (sem_trywait(&m_Semaphore) != 0)
    {
        // EAGAIN, meaning no count is available, ends the attempt.
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool Semaphore::WaitForSignal(int timeoutMs)
{
    if (timeoutMs < 0)
    {
        WaitForSignal();
        return true;
    }
    timespec deadline;
    // sem_timedwait measures its deadline against the realtime clock, so a monotonic time would
    // not fit here.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (long)(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a retry after EINTR does not lengthen the total wait.
    while (sem_timedwait(&m_Semaphore, &deadline) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}
