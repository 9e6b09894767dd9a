/*
 * Carries typed events from sending threads to handlers on the thread that built the queue.
 * SendEvent writes the 16-byte type and the payload as one record into the ring; Dispatch reads
 * the records one by one into m_DispatchBuffer, and DeliverOne walks the handler list for the
 * type. The handler table has no lock, so other threads add or remove handlers by sending the two
 * built-in events, which the forwarding handlers turn into calls on the owner thread.
 */
#include "Objects/Plugins/EventQueue.h"

#include "Foundation/Startup/StartupTable.h"

#include <cstring>
#include <thread>

// ---------------------------------------------------------------------------------------------
// EventQueue

void EventQueue::ForwardingHandler::HandleEvent(const EventId*, const void* payload)
{
    EventHandler* handler;
    // The payload is the pointer's own bytes, not a copy of the handler, so the handler must still
    // exist when the event is delivered.
    std::memcpy(&handler, payload, sizeof(handler));
    if (m_Add)
        m_Queue->AddHandler(handler);
    else
        m_Queue->RemoveHandler(handler);
}

EventQueue::EventQueue(int32_t ringSize, MemLabelIdentifier label)
    : m_AddHandler(this, kEventQueueAddHandlerEvent, true),
      m_RemoveHandler(this, kEventQueueRemoveHandlerEvent, false), m_Owner(Thread::GetCurrentThreadID()), m_Label(label)
{
    std::memset(m_DispatchBuffer, 0, sizeof(m_DispatchBuffer));
    m_Ring.Initialize(ringSize);
    // The two built-in handlers are added directly, since no add event could be delivered before
    // they are in the table.
    AddHandler(&m_AddHandler);
    AddHandler(&m_RemoveHandler);
}

EventQueue::~EventQueue()
{
    RemoveHandler(&m_AddHandler);
    RemoveHandler(&m_RemoveHandler);
}

void EventQueue::AddHandler(EventHandler* handler)
{
    EventId type;
    handler->GetEventType(&type);
    // insert leaves an existing entry alone, so this finds or creates it. The new handler goes to
    // the front and is called before older ones of its type. Its link lives in the handler itself,
    // so it can be in one list only, once.
    HandlerEntry& entry = m_Handlers.insert(std::make_pair(type, HandlerEntry{NULL, NULL})).first->second;
    handler->m_Next = entry.first;
    entry.first = handler;
    if (EventHandler* defaultHandler = handler->GetDefaultHandler())
        SetDefaultHandler(defaultHandler);
}

void EventQueue::RemoveHandler(EventHandler* handler)
{
    EventId type;
    handler->GetEventType(&type);
    HandlerTable::iterator it = m_Handlers.find(type);
    if (it != m_Handlers.end())
    {
        // link is the address of the pointer that leads to the current handler, so the first
        // handler and later ones are unlinked in the same way.
        for (EventHandler** link = &it->second.first; *link; link = &(*link)->m_Next)
        {
            if (*link == handler)
            {
                *link = handler->m_Next;
                break;
            }
        }
    }
    handler->m_Next = NULL;
}

void EventQueue::SetDefaultHandler(EventHandler* handler)
{
    EventId type;
    handler->GetEventType(&type);
    m_Handlers.insert(std::make_pair(type, HandlerEntry{NULL, NULL})).first->second.defaultHandler = handler;
}

bool EventQueue::SendEvent(const EventId* type, const void* payload, size_t size)
{
    // A record larger than what Dispatch reads, or than the ring can ever hold, could never be
    // delivered: sending it would overflow the dispatch buffer or retry forever.
    const size_t paddedRecord = ((size + sizeof(EventId) + 3) & ~(size_t)3) + 4;
    // For 5 bytes, paddedRecord is 5 + 16 + 3 = 24, plus 4, so 28. The largest payload, 8196,
    // gives 8216, exactly the dispatch buffer's size. The first test also stops sizes so large
    // that the sum would wrap.
    if (size > (size_t)kMaxPayloadSize || paddedRecord >= (size_t)m_Ring.GetSize())
        return false;
    const int32_t bytes = (int32_t)(size + sizeof(EventId));
    const bool onOwner = Thread::GetCurrentThreadID() == m_Owner;
    void* record;
    while ((record = m_Ring.Reserve(bytes)) == NULL)
    {
        if (onOwner)
            Dispatch();  // never wait on ourselves
        else
            std::this_thread::yield();
    }
    m_Ring.Write(record, type, 0, (int32_t)sizeof(EventId));
    // Called for an empty payload too, because this call commits the record.
    m_Ring.WriteAndCommit(record, size > 0 ? payload : NULL, (int32_t)sizeof(EventId), (int32_t)size);
    return true;
}

void EventQueue::DeliverOne()
{
    EventId type;
    std::memcpy(&type, m_DispatchBuffer, sizeof(type));
    HandlerTable::iterator it = m_Handlers.find(type);
    // An event whose type has no table entry is dropped.
    if (it == m_Handlers.end())
        return;
    const void* payload = m_DispatchBuffer + sizeof(EventId);
    EventHandler* handler = it->second.first;
    while (handler)
    {
        EventHandler* next = handler->m_Next;  // a handler may remove itself
        handler->HandleEvent(&type, payload);
        handler = next;
    }
    // The table may have changed during the calls.
    it = m_Handlers.find(type);
    if (it != m_Handlers.end() && it->second.defaultHandler)
        it->second.defaultHandler->HandleEvent(&type, payload);
}

void EventQueue::Dispatch()
{
    while (m_Ring.Read(m_DispatchBuffer))
        DeliverOne();
}

// ---------------------------------------------------------------------------------------------

namespace
{
EventQueue* gGlobalEventQueue = NULL;
}

EventQueue* GetGlobalEventQueue()
{
    return gGlobalEventQueue;
}

void CreateGlobalEventQueue()
{
    // A second call keeps the existing queue. The thread that creates it becomes the owner and so
    // has to be the one that dispatches.
    if (gGlobalEventQueue == NULL)
        gGlobalEventQueue = QORVA_NEW(EventQueue, kMemPermanent)(0x400000, kMemPermanent);
}

void DestroyGlobalEventQueue()
{
    QORVA_DELETE(gGlobalEventQueue, kMemPermanent);
    gGlobalEventQueue = NULL;
}

namespace
{
void StartGlobalEventQueue(void*)
{
    CreateGlobalEventQueue();
}
void StopGlobalEventQueue(void*)
{
    DestroyGlobalEventQueue();
}
StartupTableRegistration gGlobalEventQueueEntry(StartGlobalEventQueue, StopGlobalEventQueue, 0, NULL);
}
