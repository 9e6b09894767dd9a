#pragma once
#include <semaphore.h>

// A counting semaphore, created with count 0. A signal given before the wait lets the wait pass
// at once; counts are never lost.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Releases one count.
    void Signal(int count = 1);
    // Waits without time-out until a count is taken (interrupted waits are resumed).
    void WaitForSignal();
    // Takes a count when one is there, without waiting.
    bool TryWaitForSignal();
    // Waits at most timeoutMs milliseconds; true when a count was taken.
    bool WaitForSignal(int timeoutMs);

private:
    sem_t m_Semaphore;
};
