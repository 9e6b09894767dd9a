#pragma once

// A lock-free queue of messages that any thread posts for the main thread, drained once per frame.
// The process-wide queue is created and destroyed by the start-up table.

#include "Foundation/Containers/AtomicContainers.h"

// A message, allocated under kMemMessageLoop; the queue runs Execute on the main thread and then
// destroys and frees it.
class MainThreadMessage
{
public:
    virtual ~MainThreadMessage() {}
    virtual void Execute() = 0;
};

class MainThreadMessageQueue
{
public:
    enum { kInitialNodes = 8 };

    MainThreadMessageQueue();
    ~MainThreadMessageQueue();
    MainThreadMessageQueue(const MainThreadMessageQueue&) = delete;
    MainThreadMessageQueue& operator=(const MainThreadMessageQueue&) = delete;

    // Any thread: takes ownership of a message allocated under kMemMessageLoop.
    void PostMessage(MainThreadMessage* message);
    // Main thread: executes, destroys and frees every queued message, the ones posted meanwhile too.
    void ProcessMessages();
    bool IsEmpty() const { return m_Queue->IsEmpty(); }

private:
    AtomicQueue* m_Queue;
    AtomicStack* m_NodePool;
};

// The process-wide queue; null before the start-up table has run and after it stopped.
MainThreadMessageQueue* GetMainThreadMessageQueue();
