#pragma once
// A signal stack of the calling thread's own for its lifetime: a fault on a full stack (an
// overflow) still reaches the crash handler, which runs its first frames there. Every engine
// thread has one from the engine's thread start-up (ThreadStart.h: a Thread or a std::thread started
// through it). A thread that already has a signal stack keeps it.

#include <cstddef>

class ThreadSignalStack
{
public:
    static constexpr size_t kSize = 64 * 1024;
    ThreadSignalStack();
    ~ThreadSignalStack();
    // For threads a library starts and our code only runs on (SDL's audio device threads): the
    // first call on such a thread gives it a signal stack, kept until the thread ends.
    static void EnsureForThisThread();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* m_Memory = nullptr;
};
