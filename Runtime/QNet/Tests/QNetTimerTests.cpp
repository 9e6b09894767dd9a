#include "QNet/QNetHostEngine.h"
#include "QNet/QNetTimerWheel.h"
#include "QNetTestRig.h"

#include <gtest/gtest.h>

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
