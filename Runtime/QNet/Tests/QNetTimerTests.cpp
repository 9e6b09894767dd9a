#include "QNet/QNetHostEngine.h"
#include "QNet/QNetTimerWheel.h"
#include "QNetTestRig.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qnettest;

TEST(QNetTimerWheel, BucketsClampingAndFiring)
{
    QNetReportCapture capture;
    TimerWheel wheel(10, 5010, 0);
    EXPECT_EQ(wheel.GetBucketCount(), 502u);
    TimerLink far, soon, thirty;
    EXPECT_FALSE(wheel.Add(kTimerPing, &far, 10000, 4));
    EXPECT_EQ(capture.Count("Requested timeout for ping is to big: {10000}"), 1);
    EXPECT_EQ(wheel.FindBucket(&far), 501);
    EXPECT_TRUE(wheel.Add(kTimerResend, &soon, 5, 0));
    EXPECT_EQ(wheel.FindBucket(&soon), 1) << "never the current bucket";
    EXPECT_TRUE(wheel.Add(kTimerConnect, &thirty, 30, 4));
    EXPECT_TRUE(wheel.Add(kTimerConnect, &thirty, 30, 4));
    EXPECT_EQ(capture.Count("AddConnection: Connection {4} has already in the list"), 1);

    std::vector<std::pair<TimerLink*, uint32_t>> fired;
    for (uint32_t clock = 0; clock <= 5100; ++clock)
        wheel.Process(clock, [&](TimerListKind, TimerLink* link) { fired.emplace_back(link, clock); });
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(&soon, 11u));
    EXPECT_EQ(fired[1], std::make_pair(&thirty, 31u));
    EXPECT_EQ(fired[2], std::make_pair(&far, 5011u)) << "a clamped timer fires after (count - 1) ticks";
    EXPECT_FALSE(far.Linked());
}

TEST(QNetTimerWheel, SendIntervalUnderLoss)
{
    ConnectionConfig config;
    uint32_t interval = 10;
    std::vector<uint32_t> grown;
    for (int i = 0; i < 9; ++i)
        grown.push_back(interval = NextSendInterval(interval, 0, 6, config));
    EXPECT_EQ(grown, (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 18, 20, 22}));
    EXPECT_EQ(NextSendInterval(6, 0, 6, config), 12u) << "6 x 1.125 truncates to 6, so it doubles";
    EXPECT_EQ(NextSendInterval(20, 6, 0, config), 22u) << "overflow loss grows it too";
    EXPECT_EQ(NextSendInterval(20, 5, 5, config), 17u) << "at the threshold it shrinks";
    EXPECT_EQ(NextSendInterval(11, 0, 0, config), 10u) << "not below MinUpdateTimeout";
    // Growing, it stops at a quarter of the disconnect timeout, well inside it.
    for (int i = 0; i < 100; ++i)
        interval = NextSendInterval(interval, 0, 100, config);
    EXPECT_EQ(interval, config.m_DisconnectTimeout / 4);
    EXPECT_EQ(NextSendInterval(config.m_DisconnectTimeout / 4 - 1, 100, 100, config), config.m_DisconnectTimeout / 4);
    ConnectionConfig tight;
    tight.m_DisconnectTimeout = 20;
    EXPECT_EQ(NextSendInterval(10, 0, 6, tight), 10u) << "never below MinUpdateTimeout either";
}

TEST(QNetTimerWheel, ThirtyTwoReducedPingsThenThePingTimeout)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    Forwarder forwarder(rig.Port(server));
    std::vector<uint32_t> pingTimes;
    rig.m_Forward = [&] {
        const size_t before = forwarder.m_SeenToClient.size();
        forwarder.Pump();
        for (size_t i = before; i < forwarder.m_SeenToClient.size(); ++i)
            if (forwarder.m_SeenToClient[i][2] == kPing && (forwarder.m_SeenToClient[i][0] | forwarder.m_SeenToClient[i][1]) == 0)
                pingTimes.push_back(Clock());
    };
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection, forwarder.Port()));
    const size_t atConnect = pingTimes.size();
    for (int i = 0; i < 700; ++i)
        rig.Step();
    std::vector<uint32_t> gaps;
    for (size_t i = atConnect; i < pingTimes.size(); ++i)
        gaps.push_back(pingTimes[i] - pingTimes[i - 1]);
    ASSERT_GT(gaps.size(), 36u);
    int reduced = 0;
    for (size_t i = 0; i < 32; ++i)
        reduced += (gaps[i] >= 90 && gaps[i] <= 110) ? 1 : 0;
    EXPECT_GE(reduced, 31);
    for (size_t i = 33; i < gaps.size(); ++i)
        EXPECT_NEAR(double(gaps[i]), 500.0, 10.0) << i;
    EXPECT_EQ(rig.Host(server).Slot(serverConnection).State(), uint32_t(kConnected)) << "pings keep it alive";
}

TEST(QNetTimerWheel, SilenceClosesWithTimeout)
{
    QNetReportCapture capture;
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    Forwarder forwarder(rig.Port(server));
    bool silent = false;
    rig.m_Forward = [&] {
        if (!silent)
            forwarder.Pump();
    };
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection, forwarder.Port()));
    silent = true;
    Event event;
    ASSERT_TRUE(rig.StepUntil([&] {
        event = rig.Receive(server);
        return event.type != kEventNone;
    }));
    EXPECT_EQ(event.type, kEventDisconnect);
    EXPECT_EQ(event.error, kTimeout);
    EXPECT_EQ(capture.Count("has been disconnected by timeout; address {127.0.0.1:"), 2);
}

namespace
{
size_t UserPackets(const std::vector<std::vector<uint8_t>>& packets)
{
    size_t count = 0;
    for (const std::vector<uint8_t>& packet : packets)
        count += (packet.size() >= 2 && (packet[0] | packet[1]) != 0) ? 1 : 0;
    return count;
}
}  // namespace

// The send pass a flush asks for, between ticks: it may use the send interval the clock is in when
// the tick that opened it sent nothing, once; an interval that carried a packet makes the message
// wait for the next tick. Either way a connection sends at most one user packet per interval.
TEST(QNetSendPass, AnIdleIntervalCarriesOneFlushedPacketABusyOneWaitsForTheTick)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    Forwarder forwarder(rig.Port(server));
    rig.m_Forward = [&] { forwarder.Pump(); };
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection, forwarder.Port()));
    QNetConnection& connection = rig.Host(client).Connection(clientConnection);
    HostEngine& engine = *rig.Host(client).GetEngine();
    const uint32_t interval = connection.m_SendInterval;
    ASSERT_GT(interval, 2u);
    auto send = [&](const char* text) {
        uint8_t error = kOk;
        EXPECT_TRUE(rig.Manager().Send(client, clientConnection, 0, reinterpret_cast<const uint8_t*>(text), 1, &error));
    };
    auto passAndCount = [&] {
        const size_t before = UserPackets(forwarder.m_SeenToServer);
        engine.SendPass(Clock());
        forwarder.Pump();
        return UserPackets(forwarder.m_SeenToServer) - before;
    };
    struct Case
    {
        const char* what;
        bool tickSends;  // the tick that opens the interval has a message of its own
        size_t flushed;  // user packets the first pass sends
    };
    for (const Case& c : {Case{"idle interval", false, 1}, Case{"busy interval", true, 0}})
    {
        // Ticks at one clock use up the intervals owed since the connect; then the clock goes to
        // the start of the next one.
        while (!QNetLater(connection.m_NextSendTime, Clock()))
            rig.Step(0);
        Clock() = connection.m_NextSendTime;
        if (c.tickSends)
            send("t");
        const size_t beforeTick = UserPackets(forwarder.m_SeenToServer);
        rig.Step(1);  // the tick at the interval's start, then the clock moves into it
        ASSERT_EQ(UserPackets(forwarder.m_SeenToServer) - beforeTick, c.tickSends ? 1u : 0u) << c.what;
        ASSERT_TRUE(QNetLater(connection.m_NextSendTime, Clock())) << c.what << ": the tick used up the interval";
        send("a");
        EXPECT_EQ(passAndCount(), c.flushed) << c.what;
        send("b");
        EXPECT_EQ(passAndCount(), 0u) << c.what << ": one packet per interval";
        // The next interval's tick takes what waits.
        Clock() = connection.m_NextSendTime;
        const size_t beforeNext = UserPackets(forwarder.m_SeenToServer);
        rig.Step(interval);
        EXPECT_EQ(UserPackets(forwarder.m_SeenToServer) - beforeNext, 1u) << c.what;
        rig.Step(interval);
        std::string received;
        for (Event e = rig.Receive(server); e.type != kEventNone; e = rig.Receive(server))
            received += e.data;
        EXPECT_EQ(received, c.tickSends ? "tab" : "ab") << c.what;
    }
}

// A wait for a host's next event ends once the reactor posted one after the count the caller read:
// at once when it came before the wait, by a wake-up when it comes during it.
TEST(QNetSendPass, AWaitForTheNextEventEndsWhenOneIsPosted)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection));
    const uint32_t seen = rig.Manager().EventSequence(server);
    uint8_t error = kOk;
    const uint8_t byte = 7;
    ASSERT_TRUE(rig.Manager().Send(client, clientConnection, 0, &byte, 1, &error));
    rig.StepUntil([&] { return rig.Manager().EventSequence(server) != seen; });
    EXPECT_EQ(rig.Manager().EventSequence(server), seen + 1) << "one data event";
    // The bound only ends a broken run; the count moved, so the wait returns at once.
    rig.Manager().WaitForEvent(server, seen, 60000);
    EXPECT_EQ(rig.Receive(server).type, kEventData);

    QNetHost& host = rig.Host(server);
    const uint32_t before = host.EventSequence();
    std::thread waiter([&] { host.WaitForEvent(before, 60000); });
    host.SignalEvent();
    waiter.join();
    EXPECT_EQ(host.EventSequence(), before + 1);
}
