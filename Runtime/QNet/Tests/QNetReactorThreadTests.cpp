/*
 * Runs a manager whose reactor works on its own thread against real loopback sockets, so the tests
 * wait by polling instead of stepping a clock. The first test takes two hosts of one manager
 * through connect, send, disconnect and removal, once per reactor model; its drain step moves
 * whatever has arrived into one event list, and the checks count entries in that list. The second
 * test covers the process-wide instance: what starting it installs, and that stopping it clears
 * the same globals.
 */
#include "QNetTestRig.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qnettest;

namespace
{
// Polls until `predicate` holds; the bound only ends a broken run, it decides nothing.
bool PollUntil(const std::function<bool()>& predicate)
{
    // 20000 sleeps of 500 microseconds give a bound of at least 10 seconds.
    for (int i = 0; i < 20000; ++i)
    {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Checks once more, as the condition may have come true during the last sleep.
    return predicate();
}
}  // namespace

// The reactor's own thread, in the select model and the fixed-rate model, on the platform clock:
// hosts are handed over and answered, a connection is made, a message of each kind of channel
// crosses, the client disconnects, and the hosts are removed again.
TEST(QNetReactorThread, ConnectExchangeDisconnectAndRemoveInEachModel)
{
    for (uint8_t model : {0, 1})
    {
        GlobalConfig global;
        global.m_ReactorModel = model;
        global.m_ThreadAwakeTimeout = 2;
        QNetManager manager(global);
        EXPECT_TRUE(manager.GetReactor().IsThreadRunning());
        const ConnectionConfig config = ConfigWith({kQosReliableKind, kQosReliableFragmented, kQosUnreliableSequenced});
        HostTopology topology(config, 2);
        // Port 0 lets the system pick a free port, which is why the connect below asks the server
        // host for its local port.
        const int server = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
        const int client = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
        ASSERT_GE(server, 0);
        ASSERT_GE(client, 0);
        uint8_t error = kOk;
        const int id = manager.Connect(client, "127.0.0.1", manager.GetHost(server)->GetLocalPort(), 0, &error);
        ASSERT_GT(id, 0);
        std::vector<uint8_t> buffer(70000);
        std::vector<Event> events;
        auto drain = [&] {
            for (;;)
            {
                Event e;
                e.type = manager.Receive(&e.host, &e.connection, &e.channel, buffer.data(), int(buffer.size()), &e.size, &e.error);
                if (e.type == kEventNone)
                    return;
                // The buffer is reused by the next receive, so the payload is copied out before
                // the event is stored.
                if (e.type == kEventData)
                    e.data.assign(reinterpret_cast<char*>(buffer.data()), size_t(e.size));
                events.push_back(e);
            }
        };
        // Events are never cleared within a model's pass, so a count is the total so far and "==
        // 1" also fails on a duplicate already drained.
        auto count = [&](QNetEventType type, int host) {
            int n = 0;
            for (const Event& e : events)
                n += e.type == type && e.host == host ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(PollUntil([&] {
            drain();
            return count(kEventConnect, server) == 1 && count(kEventConnect, client) == 1;
        })) << "model " << int(model);
        const std::string big(5000, 'f');
        for (int channel = 0; channel < 3; ++channel)
        {
            // The conditional yields a temporary string whichever side is chosen; binding it to
            // the const reference keeps it alive until the send has returned.
            const std::string& text = channel == 1 ? big : std::string("channel ") + char('0' + channel);
            ASSERT_TRUE(manager.Send(client, id, channel, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), &error));
        }
        ASSERT_TRUE(PollUntil([&] {
            drain();
            return count(kEventData, server) == 3;
        })) << "model " << int(model);
        std::vector<std::string> texts;
        for (const Event& e : events)
            if (e.type == kEventData)
                texts.push_back(e.data);
        // Arrival order across channels is not fixed, so the texts are compared sorted; the run of
        // 'f' sorts after "channel".
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"channel 0", "channel 2", big}));
        ASSERT_TRUE(manager.Disconnect(client, id, &error));
        ASSERT_TRUE(PollUntil([&] {
            drain();
            return count(kEventDisconnect, server) == 1 && count(kEventDisconnect, client) == 1;
        })) << "model " << int(model);
        EXPECT_TRUE(manager.RemoveHost(server));
        EXPECT_TRUE(manager.RemoveHost(client));
        // Removal completes on the reactor's thread, so the hosts are polled for until both
        // lookups give null.
        ASSERT_TRUE(PollUntil([&] {
            drain();
            return manager.GetHost(server) == nullptr && manager.GetHost(client) == nullptr;
        })) << "the reactor answers removals too";
        EXPECT_GT(manager.GetCurrentIncomingMessageAmount(), 2u);
        EXPECT_EQ(manager.GetCurrentOutgoingMessageAmount(), 3u);
    }
}

TEST(QNetReactorThread, GlobalInstanceInstallsTheHookAndTheNetworkInterface)
{
    // Requires that nothing earlier in the process left the global instance running.
    EXPECT_FALSE(QNetIsStarted());
    GlobalConfig first;
    first.m_MaxPacketSize = 1800;
    QNetInit(&first);
    GlobalConfig second;
    second.m_MaxPacketSize = 1200;
    QNetInit(&second);
    ASSERT_NE(GetQNetManager(), nullptr);
    EXPECT_EQ(GetQNetManager()->GetMaxPacketSize(), 1800) << "a second Init keeps the first manager";
    EXPECT_TRUE(QNetIsStarted());
    EXPECT_EQ(GetINetwork(), GetQNetManager());
    EXPECT_NE(gPlayerLoopCallbacks.qnet, nullptr);
    QNetShutdown();
    EXPECT_EQ(GetQNetManager(), nullptr);
    EXPECT_EQ(GetINetwork(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.qnet, nullptr);
    // Stopping again with no manager left must be harmless.
    QNetShutdown();
    EXPECT_FALSE(QNetIsStarted());
}
