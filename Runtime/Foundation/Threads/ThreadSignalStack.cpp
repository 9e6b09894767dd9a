#include "Foundation/Threads/ThreadSignalStack.h"

#include <csignal>
#include <cstring>
#include <sys/mman.h>

ThreadSignalStack::ThreadSignalStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    // Mapped on its own like a thread's stack, outside the engine's heaps (a heap block as a signal
    // stack upset the managed runtime's fault handling on its threads).
    void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    m_Memory = memory;
    stack_t stack;
    stack.ss_sp = m_Memory;
    stack.ss_size = kSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        munmap(m_Memory, kSize);
        m_Memory = nullptr;
    }
}

ThreadSignalStack::~ThreadSignalStack()
{
    if (m_Memory == nullptr)
        return;
    // Turned off only while it is still the thread's: a runtime the thread was attached to since
    // may have put its own in place.
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == m_Memory && !(current.ss_flags & SS_DISABLE))
    {
        stack_t none;
        memset(&none, 0, sizeof(none));
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
    }
    munmap(m_Memory, kSize);
}

void ThreadSignalStack::EnsureForThisThread()
{
    // Made when control first passes here on a thread, destroyed when that thread ends.
    static thread_local ThreadSignalStack stack;
}
