// A game's native plug-in for the demo's tests: the demo script imports it by its bare name. It
// also takes the engine's plug-in event queue when loaded, and posts an event to a handler of its
// own, which the player delivers in its next frame.
#include <cstddef>
#include <cstdint>

// The engine's plug-in header for the event queue, as a game's plug-in builds with it.
#include "QorvaPluginEventQueue.h"

namespace
{
using namespace QorvaPluginInterface;

const EventId kDemoEvent = {0x44656D6F506C7567ull, 0x0000000000000001ull};

class DemoHandler : public EventHandler
{
public:
    void HandleEvent(const EventId*, const void* payload) override { m_Delivered = *static_cast<const int*>(payload); }
    void GetEventType(EventId* type) override { *type = kDemoEvent; }
    int m_Delivered = -1;
};

EventQueue* gQueue = nullptr;
DemoHandler gHandler;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int qorva_demo_plugin_add(int a, int b)
{
    return a + b;
}

__attribute__((visibility("default"))) void QorvaSetEventQueue(QorvaPluginInterface::EventQueue* queue)
{
    gQueue = queue;
    if (gQueue != nullptr)
        gQueue->AddHandler(&gHandler);
}

// Queues an event carrying the value; false when the plug-in has no queue or the queue refuses it.
__attribute__((visibility("default"))) int qorva_demo_plugin_post(int value)
{
    return gQueue != nullptr && gQueue->SendEvent(&kDemoEvent, &value, sizeof(value)) ? 1 : 0;
}

// The value of the last event delivered to the plug-in's handler, -1 before any.
__attribute__((visibility("default"))) int qorva_demo_plugin_delivered()
{
    return gHandler.m_Delivered;
}
}
