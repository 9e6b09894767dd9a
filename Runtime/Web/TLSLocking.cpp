/*
 * Supplies OpenSSL with engine mutexes, picked by lock number, while the startup entry is active.
 * Starting creates the locks before installing the callback, and stopping removes the callback
 * before deleting them, so OpenSSL isn't left with a callback whose locks are gone. Calls without
 * locks or with a number out of range do nothing.
 */
#include "Web/TLSLocking.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Mutex.h"

#include <openssl/crypto.h>

namespace
{
struct TLSLocks
{
    Mutex locks[kTLSLockCount];
};
TLSLocks* gTLSLocks = nullptr;

void StartTLSLocking(void*)
{
    gTLSLocks = QORVA_NEW(TLSLocks, kMemWebRequest)();
    CRYPTO_set_locking_callback(TLSLockingCallback);
}

void StopTLSLocking(void*)
{
    CRYPTO_set_locking_callback(nullptr);
    QORVA_DELETE(gTLSLocks, kMemWebRequest);
    gTLSLocks = nullptr;
}

StartupTableRegistration gTLSLockingEntry(StartTLSLocking, StopTLSLocking);
}  // namespace

void TLSLockingCallback(int mode, int n, const char*, int)
{
    if (gTLSLocks == nullptr || n < 0 || n >= kTLSLockCount)
        return;
    // The lowest bit of mode decides: mode 5 takes lock n, mode 6 releases it.
    if (mode & 1)
        gTLSLocks->locks[n].Lock();
    else
        gTLSLocks->locks[n].Unlock();
}

bool AreTLSLocksCreated() { return gTLSLocks != nullptr; }
