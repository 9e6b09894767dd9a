/*
 * Ties a thread's name slot to a scope, so leaving it frees the slot.
 */
#include "Foundation/Threads/ThreadStart.h"

#include "Foundation/Threads/ThreadNames.h"

ThreadStartScope::ThreadStartScope(const char* name)
    : m_NameSlot(ThreadNames::NameCurrentThread(name))
{
}

ThreadStartScope::~ThreadStartScope()
{
    ThreadNames::Release(m_NameSlot);
}
