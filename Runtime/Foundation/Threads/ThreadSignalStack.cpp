#include "Foundation/Threads/ThreadSignalStack.h"

#include "Foundation/Memory/MemoryManager.h"

#include <csignal>
#include <cstring>

ThreadSignalStack::ThreadSignalStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    m_Memory = QORVA_MALLOC_ALIGNED(kMemThreadStack, kSize, 64);
    if (m_Memory == nullptr)
        return;
    stack_t stack;
    stack.ss_sp = m_Memory;
    stack.ss_size = kSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        QORVA_FREE(kMemThreadStack, m_Memory);
        m_Memory = nullptr;
    }
}

ThreadSignalStack::~ThreadSignalStack()
{
    if (m_Memory == nullptr)
        return;
    stack_t none;
    memset(&none, 0, sizeof(none));
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
    QORVA_FREE(kMemThreadStack, m_Memory);
}
