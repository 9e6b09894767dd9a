// The plug-in event queue as native plug-ins see it (C++): a plug-in receives the engine's queue
// through its "QorvaSetEventQueue" entry and calls it through these classes; its handlers derive
// from EventHandler. The engine's own queue and handlers are built on these same classes, so a
// plug-in built with this header and the engine agree on the classes themselves, not only on their
// layout: a call across the library boundary is a call on the declared type.
#ifndef QORVA_PLUGIN_EVENT_QUEUE_H
#define QORVA_PLUGIN_EVENT_QUEUE_H

#include <cstddef>
#include <cstdint>

namespace QorvaPluginInterface
{
// A 128-bit event type, ordered by the first word, then the second, both unsigned.
struct EventId
{
    uint64_t first;
    uint64_t second;
    bool operator<(const EventId& o) const { return first != o.first ? first < o.first : second < o.second; }
    bool operator==(const EventId& o) const { return first == o.first && second == o.second; }
};

class EventHandler
{
public:
    virtual ~EventHandler() {}
    virtual void HandleEvent(const EventId* type, const void* payload) = 0;
    virtual void GetEventType(EventId* type) = 0;
    virtual EventHandler* GetDefaultHandler() { return nullptr; }

    EventHandler* m_Next = nullptr;  // the next handler of the same type (the queue's)
};

// Any thread may send; the engine's main thread delivers the queued events once per frame to the
// handlers registered for their type.
class EventQueue
{
public:
    virtual ~EventQueue() {}
    virtual void AddHandler(EventHandler* handler) = 0;
    virtual void RemoveHandler(EventHandler* handler) = 0;
    // False when the queue refuses the payload (too large).
    virtual bool SendEvent(const EventId* type, const void* payload, size_t size) = 0;
    virtual void SetDefaultHandler(EventHandler* handler) = 0;
};
}  // namespace QorvaPluginInterface

#endif
