#include "Foundation/Threads/Mutex.h"

#include "Foundation/Containers/AtomicContainers.h"

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

// Most sections these locks guard are short (an allocator's free lists, a table look-up), so a
// thread that finds the lock taken tries again a bounded number of times before it sleeps: a
// sleep and the owner's wake-up are system calls that cost far more than the wait they replace.
// A recursive mutex cannot be made adaptive through its attributes, so the spinning is here.
void Mutex::Lock()
{
    const int kTries = 100;
    for (int i = 0; i < kTries; ++i)
    {
        if (pthread_mutex_trylock(&m_Mutex) == 0)
            return;
        for (int j = 0; j < 8; ++j)
            ProcessorPause();
    }
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}
