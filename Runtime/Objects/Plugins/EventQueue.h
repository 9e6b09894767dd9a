#pragma once
// The plug-in event queue: any thread sends typed events (a 128-bit type and a payload); the owner
// thread delivers them once per frame to the handlers registered for their type.

#include "Foundation/Containers/AtomicRingBuffer.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/PluginAPI/QorvaPluginEventQueue.h"

#include <cstddef>
#include <cstdint>
#include <map>

// The event type and the handler base are the ones native plug-ins build with.
using EventId = QorvaPluginInterface::EventId;
using EventHandler = QorvaPluginInterface::EventHandler;

// The two built-in events: the payload is an EventHandler pointer (8 bytes) to add or remove on
// the owner thread. Native plug-ins and managed code send these same values.
const EventId kEventQueueAddHandlerEvent = {0x51564551616E6461ull, 0x0000000000000001ull};
const EventId kEventQueueRemoveHandlerEvent = {0x51564551616E6461ull, 0x0000000000000002ull};

// The engine's queue: the interface plug-ins call, with its ring, handler table and dispatch.
class EventQueue : public QorvaPluginInterface::EventQueue
{
public:
    enum { kDispatchBufferSize = 8216, kMaxRecordSize = 8212, kMaxPayloadSize = kMaxRecordSize - 16 };

    EventQueue(int32_t ringSize, MemLabelIdentifier label);  // ringSize: a power of two
    ~EventQueue() override;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void AddHandler(EventHandler* handler) override;
    void RemoveHandler(EventHandler* handler) override;
    // Refuses (false) a payload larger than kMaxPayloadSize or than the ring can ever hold.
    bool SendEvent(const EventId* type, const void* payload, size_t size) override;
    void SetDefaultHandler(EventHandler* handler) override;
    // Delivers every queued event (owner thread).
    void Dispatch();
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    struct HandlerEntry
    {
        EventHandler* first;
        EventHandler* defaultHandler;
    };
    class ForwardingHandler : public EventHandler
    {
    public:
        ForwardingHandler(EventQueue* queue, EventId type, bool add) : m_Queue(queue), m_Type(type), m_Add(add) {}
        void HandleEvent(const EventId*, const void* payload) override;
        void GetEventType(EventId* type) override { *type = m_Type; }

    private:
        EventQueue* m_Queue;
        EventId m_Type;
        bool m_Add;
    };
    typedef std::map<EventId, HandlerEntry, std::less<EventId>, stl_allocator<std::pair<const EventId, HandlerEntry>, kMemPermanent> > HandlerTable;

    void DeliverOne();

    alignas(16) uint8_t m_DispatchBuffer[kDispatchBufferSize];
    AtomicRingBuffer m_Ring;
    HandlerTable m_Handlers;
    ForwardingHandler m_AddHandler;
    ForwardingHandler m_RemoveHandler;
    ThreadId m_Owner;
    MemLabelIdentifier m_Label;
};

// The process-wide queue with its 4 MiB ring, created at start-up (label "Permanent").
EventQueue* GetGlobalEventQueue();
void CreateGlobalEventQueue();
void DestroyGlobalEventQueue();
