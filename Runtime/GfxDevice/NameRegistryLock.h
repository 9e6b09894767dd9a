#pragma once

// The lock of the name registries (property names, keywords, shader tags) that loading threads
// grow while drawing threads read them. Readers share it; a waiting writer goes before readers that
// come after it, so a steady stream of readers never keeps a loading thread from interning. It is
// constant-initialised, so it is ready for names resolved during static construction.

#include <pthread.h>

class NameRegistryLock
{
public:
    NameRegistryLock() = default;
    NameRegistryLock(const NameRegistryLock&) = delete;
    NameRegistryLock& operator=(const NameRegistryLock&) = delete;

    void LockShared() { pthread_rwlock_rdlock(&m_Lock); }
    void UnlockShared() { pthread_rwlock_unlock(&m_Lock); }
    void Lock() { pthread_rwlock_wrlock(&m_Lock); }
    void Unlock() { pthread_rwlock_unlock(&m_Lock); }

    class ReadScope
    {
    public:
        explicit ReadScope(NameRegistryLock& lock) : m_Owner(lock) { m_Owner.LockShared(); }
        ~ReadScope() { m_Owner.UnlockShared(); }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        NameRegistryLock& m_Owner;
    };

    class WriteScope
    {
    public:
        explicit WriteScope(NameRegistryLock& lock) : m_Owner(lock) { m_Owner.Lock(); }
        ~WriteScope() { m_Owner.Unlock(); }
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        NameRegistryLock& m_Owner;
    };

private:
    pthread_rwlock_t m_Lock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
};
