#pragma once
// The one start-up of every engine thread, whether a Thread or a std::thread: for the thread's
// lifetime it has a signal stack of its own (a stack overflow on it still reaches the crash
// handler, which runs its first frames there) and its name, for the kernel (15 bytes) and whole in
// the engine's table that the crash dump reads.

#include "Foundation/Threads/ThreadSignalStack.h"

#include <string>
#include <thread>
#include <utility>

class ThreadStartScope
{
public:
    // A null or empty name leaves the thread's name as it is.
    explicit ThreadStartScope(const char* name);
    ~ThreadStartScope();
    ThreadStartScope(const ThreadStartScope&) = delete;
    ThreadStartScope& operator=(const ThreadStartScope&) = delete;

private:
    ThreadSignalStack m_SignalStack;
    int m_NameSlot;
};

// Starts a std::thread that runs body through the start-up above. The name is copied.
template <typename Body>
std::thread StartEngineThread(const char* name, Body&& body)
{
    return std::thread([name = std::string(name != nullptr ? name : ""), body = std::forward<Body>(body)]() mutable {
        ThreadStartScope scope(name.c_str());
        body();
    });
}
