/*
 * Carries messages in nodes that circulate between a queue and a pool: posting takes a node from
 * the pool and enqueues it, draining reads the message, runs it and returns the node. Nodes are
 * freed only in the destructor, so the pool keeps as many as the busiest moment needed.
 */
#include "Foundation/Containers/MainThreadMessageQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"

#include <new>

namespace
{
    StaticObjectHolderRegistration<MainThreadMessageQueue> gMainThreadMessageQueue(kMemMessageLoop, 16, 0);

    AtomicNode* NewNode()
    {
        return new (QORVA_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicNode), 16)) AtomicNode();
    }
}

MainThreadMessageQueue* GetMainThreadMessageQueue()
{
    return gMainThreadMessageQueue.Get<MainThreadMessageQueue>();
}

MainThreadMessageQueue::MainThreadMessageQueue()
{
    m_Queue = CreateAtomicQueue();
    m_NodePool = new (QORVA_MALLOC_ALIGNED(kMemMessageLoop, sizeof(AtomicStack), alignof(AtomicStack))) AtomicStack();
    for (int i = 0; i < kInitialNodes; ++i)
        m_NodePool->Push(NewNode());
}

MainThreadMessageQueue::~MainThreadMessageQueue()
{
    // Messages nobody drained are dropped with their nodes.
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        MainThreadMessage* message = static_cast<MainThreadMessage*>(node->GetData(0));
        QORVA_DELETE(message, kMemMessageLoop);
        m_NodePool->Push(node);
    }
    // Every node is now either the queue's dummy, freed with the queue, or in the pool.
    DestroyAtomicQueue(m_Queue);
    while (AtomicNode* node = m_NodePool->Pop())
        QORVA_FREE(kMemMessageLoop, node);
    // Built by placement new, so the destructor is called by hand before the block is freed.
    m_NodePool->~AtomicStack();
    QORVA_FREE(kMemMessageLoop, m_NodePool);
}

void MainThreadMessageQueue::PostMessage(MainThreadMessage* message)
{
    // With kInitialNodes messages still waiting, the next post finds the pool empty and allocates
    // a node.
    AtomicNode* node = m_NodePool->Pop();
    if (node == nullptr)
        node = NewNode();
    node->SetData(0, message);
    m_Queue->Enqueue(node);
}

void MainThreadMessageQueue::ProcessMessages()
{
    // IsEmpty is asked again after each message, so one that Execute posts runs in this same call.
    while (!m_Queue->IsEmpty())
    {
        AtomicNode* node = m_Queue->Dequeue();
        if (node == nullptr)
            break;
        MainThreadMessage* message = static_cast<MainThreadMessage*>(node->GetData(0));
        message->Execute();
        QORVA_DELETE(message, kMemMessageLoop);
        m_NodePool->Push(node);
    }
}
