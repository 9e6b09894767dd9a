// The plug-in event queue and its ring.

#include "Objects/Plugins/EventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The two ids differ only in their second number, so both parts must be compared to tell them
// apart.
const EventId kPing = {1, 2};
const EventId kPong = {1, 3};

// Writes each delivery to a log shared by the handlers of a test, so the log shows the order
// across handlers. The log is held by reference and must outlive them. Every payload sent to it
// has to hold at least an int.
class NamedHandler : public EventHandler
{
public:
    NamedHandler(std::string name, EventId type, std::vector<std::string>& log) : m_Name(name), m_Type(type), m_Log(log) {}
    void HandleEvent(const EventId*, const void* payload) override
    {
        int value;
        // The payload is plain bytes; copying avoids relying on its alignment.
        std::memcpy(&value, payload, sizeof(value));
        m_Log.push_back(m_Name + ":" + std::to_string(value));
        // Runs after the entry is logged, so a handler that removes itself here has still recorded
        // the event.
        if (m_OnEvent)
            m_OnEvent();
    }
    void GetEventType(EventId* type) override { *type = m_Type; }
    EventHandler* GetDefaultHandler() override { return m_Default; }

    std::string m_Name;
    EventId m_Type;
    std::vector<std::string>& m_Log;
    EventHandler* m_Default = nullptr;
    std::function<void()> m_OnEvent;
};

void Send(EventQueue& queue, const EventId& type, int value)
{
    EXPECT_TRUE(queue.SendEvent(&type, &value, sizeof(value)));
}

TEST(EventQueue, HandlersRunLatestFirstThenTheDefaultHandler)
{
    std::vector<std::string> log;
    EventQueue queue(4096, kMemPermanent);
    NamedHandler fallback("default", kPing, log);
    NamedHandler first("first", kPing, log);
    NamedHandler second("second", kPing, log);
    NamedHandler other("other", kPong, log);
    // The fallback is never added to the queue; it is reached only through first, and runs after
    // both listed handlers.
    first.m_Default = &fallback;
    queue.AddHandler(&first);
    queue.AddHandler(&second);
    queue.AddHandler(&other);
    Send(queue, kPing, 7);
    Send(queue, EventId{9, 9}, 1);  // nobody registered: dropped
    Send(queue, kPong, 8);
    EXPECT_TRUE(log.empty()) << "delivery waits for Dispatch";
    queue.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"second:7", "first:7", "default:7", "other:8"}));
}

TEST(EventQueue, AHandlerThatRemovesItselfDoesNotStopDelivery)
{
    std::vector<std::string> log;
    EventQueue queue(4096, kMemPermanent);
    NamedHandler a("a", kPing, log), b("b", kPing, log), c("c", kPing, log);
    queue.AddHandler(&a);
    queue.AddHandler(&b);
    queue.AddHandler(&c);
    // b drops out while event 1 is being delivered. a, next in line, must still get that event,
    // and event 2 must pass b by.
    b.m_OnEvent = [&] { queue.RemoveHandler(&b); };
    Send(queue, kPing, 1);
    Send(queue, kPing, 2);
    queue.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"c:1", "b:1", "a:1", "c:2", "a:2"}));
    queue.RemoveHandler(&b);  // not listed any more: left alone
}

TEST(EventQueue, AddHandlerEventFromAWorkerTakesEffectAtTheNextDispatch)
{
    std::vector<std::string> log;
    EventQueue queue(4096, kMemPermanent);
    NamedHandler late("late", kPing, log);
    std::thread worker([&] {
        // The payload is the handler's address itself, hence the pointer to a pointer. This local
        // and value are gone before Dispatch runs, so delivery depends on the queue having copied
        // the bytes.
        EventHandler* pointer = &late;
        EXPECT_TRUE(queue.SendEvent(&kEventQueueAddHandlerEvent, &pointer, sizeof(pointer)));
        int value = 5;
        EXPECT_TRUE(queue.SendEvent(&kPing, &value, sizeof(value)));
    });
    // Joining before the next send fixes the order: the handler event, then 5, then 6.
    worker.join();
    Send(queue, kPing, 6);
    queue.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"late:5", "late:6"})) << "added when its event was delivered";
    EventHandler* pointer = &late;
    // Queued ahead of 7, so the handler is already gone when 7 is delivered and the log stays at
    // two entries.
    queue.SendEvent(&kEventQueueRemoveHandlerEvent, &pointer, sizeof(pointer));
    Send(queue, kPing, 7);
    queue.Dispatch();
    EXPECT_EQ(log.size(), 2u);
}

TEST(EventQueue, SendingIntoAFullRingOnTheOwnerDeliversFirst)
{
    std::vector<std::string> log;
    EventQueue queue(256, kMemPermanent);  // room for 10 records of 24 bytes
    NamedHandler h("h", kPing, log);
    queue.AddHandler(&h);
    // Ten records take 240 bytes, and the 8 left of the usable 248 cannot hold another. Send
    // number eleven empties the ring, so 10 and 11 are still queued after the loop.
    for (int i = 0; i < 12; ++i)
        Send(queue, kPing, i);
    EXPECT_EQ(log.size(), 10u) << "the eleventh send delivered the ten queued events first";
    queue.Dispatch();
    ASSERT_EQ(log.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(log[i], "h:" + std::to_string(i));
}

TEST(EventQueue, OversizedEventsAreRefused)
{
    // The ring is far larger than the payload limit, so here only that limit can refuse an event.
    EventQueue big(0x10000, kMemPermanent);
    std::vector<uint8_t> payload(EventQueue::kMaxPayloadSize + 1, 0xAB);
    struct Case
    {
        EventQueue* queue;
        size_t size;
        bool accepted;
    };
    EventQueue small(256, kMemPermanent);
    const Case cases[] = {
        {&big, EventQueue::kMaxPayloadSize, true},
        {&big, EventQueue::kMaxPayloadSize + 1, false},  // larger than the dispatch buffer reads
        {&small, 248 - 16, true},                        // the largest record the ring holds
        {&small, 249 - 16, false},                       // could never fit the ring
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.queue->SendEvent(&kPing, payload.data(), c.size), c.accepted) << c.size;
        // Empties the ring so that the next case is judged by its size and not by leftover
        // records.
        c.queue->Dispatch();
    }
}

TEST(EventQueue, ConcurrentSendersLoseNothing)
{
    const int kThreads = 2;
    const int kPerThread = 6000;
    EventQueue queue(1024, kMemPermanent);  // small: senders wait while the owner drains
    // One slot per value. Thread t sends t * 6000 + i, so no two sends share a slot, and only the
    // dispatching thread writes here.
    std::vector<int> seen(kThreads * kPerThread, 0);
    struct Counter : EventHandler
    {
        std::vector<int>* seen;
        void HandleEvent(const EventId*, const void* payload) override
        {
            int value;
            std::memcpy(&value, payload, sizeof(value));
            ++(*seen)[value];
        }
        void GetEventType(EventId* type) override { *type = kPong; }
    } counter;
    counter.seen = &seen;
    queue.AddHandler(&counter);
    std::atomic<int> done(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                int value = t * kPerThread + i;
                queue.SendEvent(&kPong, &value, sizeof(value));
            }
            ++done;
        });
    // The owner has to keep draining while the workers run. Joining first would leave the senders
    // waiting for room that nobody makes.
    while (done.load() < kThreads)
        queue.Dispatch();
    for (std::thread& t : threads)
        t.join();
    // Picks up events sent between the loop's last drain and the end of the threads.
    queue.Dispatch();
    int wrong = 0;
    // Anything but 1 is wrong, so lost events (0) and repeated ones (2 or more) are both caught.
    for (int count : seen)
        wrong += count != 1;
    EXPECT_EQ(wrong, 0);
}

TEST(EventQueue, TheGlobalQueueExistsFromStartUpWithAFourMegabyteRing)
{
    EventQueue* global = GetGlobalEventQueue();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetMemoryLabel(), kMemPermanent);
    std::vector<std::string> log;
    NamedHandler counter("n", kPing, log);
    global->AddHandler(&counter);
    std::vector<uint8_t> payload(EventQueue::kMaxPayloadSize, 1);
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(global->SendEvent(&kPing, payload.data(), payload.size()));
    EXPECT_TRUE(log.empty()) << "3.3 MB of events fit the ring without delivering any";
    global->Dispatch();
    EXPECT_EQ(log.size(), 400u);
    // The handler and its log are locals, so the queue must let go of them before the test ends.
    global->RemoveHandler(&counter);
    DestroyGlobalEventQueue();
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
    // Puts a global queue back for code that runs later. The old pointer is dead after the
    // destruction, so the queue is fetched anew.
    CreateGlobalEventQueue();
    EXPECT_NE(GetGlobalEventQueue(), nullptr);
}
}
