// A busy connection on a network with jitter, loss, duplicates and reordering, at clock values the
// test chooses: a link between the two hosts delays every datagram (pings and handshake included)
// by a seeded 20 +- 10 ms, drops 5 %, duplicates 2 % and holds 10 % back by a further 30 ms. Both
// ends send on a reliable, a reliable sequenced and an unreliable channel for a simulated
// stretch; the connection must stay up, every reliable message arrive once, the sequenced ones in
// order, and no unreliable message twice. A stranger's garbage at the server meanwhile writes a
// bounded number of lines.

#include "QNetTestRig.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace qnettest;

namespace
{
// The link's rule for a forwarder: seeded, for every datagram.
class JitterLink
{
public:
    JitterLink(Forwarder& forwarder, uint32_t seed) : m_Random(seed)
    {
        forwarder.m_Delays = [this](bool, const std::vector<uint8_t>&) { return Delays(); };
    }

    uint32_t m_LossPercent = 5;
    uint32_t m_Dropped = 0, m_Duplicated = 0, m_HeldBack = 0;

private:
    uint32_t Percent() { return uint32_t(m_Random() % 100); }
    std::vector<uint32_t> Delays()
    {
        std::vector<uint32_t> delays;
        if (Percent() < m_LossPercent)
        {
            ++m_Dropped;
            return delays;
        }
        const int copies = Percent() < 2 ? 2 : 1;
        m_Duplicated += uint32_t(copies - 1);
        for (int copy = 0; copy < copies; ++copy)
        {
            uint32_t delay = 10 + uint32_t(m_Random() % 21);
            if (Percent() < 10)
            {
                delay += 30;
                ++m_HeldBack;
            }
            delays.push_back(delay);
        }
        return delays;
    }

    std::mt19937 m_Random;
};

enum Channel
{
    kReliableChannel = 0,
    kSequencedChannel = 1,
    kUnreliableChannel = 2
};

// What one end received on each channel, by message number.
struct Received
{
    std::map<int, int> reliable;  // number -> times
    std::vector<int> sequenced;
    std::map<int, int> unreliable;
    std::vector<Event> closes;
};

int Number(const std::string& text) { return std::stoi(text.substr(text.find(' ') + 1)); }
}  // namespace

TEST(QNetJitter, ABusyConnectionSurvivesJitterLossDuplicatesAndReordering)
{
    QNetReportCapture capture;
    for (const uint32_t seed : {3u, 11u})
    {
        Rig rig;
        const ConnectionConfig config = ConfigWith({kQosReliableKind, kQosReliableSequenced, kQosUnreliable});
        const int server = rig.AddHost(config, 2);
        const int client = rig.AddHost(config, 2);
        Forwarder forwarder(rig.Port(server));
        JitterLink link(forwarder, seed);
        rig.m_Forward = [&] { forwarder.Pump(); };
        int serverConnection = 0, clientConnection = 0;
        ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection, forwarder.Port())) << "seed " << seed;

        // A stranger's garbage, straight at the server, every step.
        int family = 0;
        UdpSocket stranger(OpenHostSocket("127.0.0.1", 0, &family), family);
        sockaddr_storage serverAddress;
        const int serverLength = ParseAddress("127.0.0.1", rig.Port(server), &serverAddress, sizeof(serverAddress), kFamilyIPv4);
        std::mt19937 garbage(seed);
        const size_t linesBefore = capture.Size();

        // 20 simulated seconds of traffic each way: a message on each channel every 20 ms.
        const int kMessages = 1000;
        Received at[2];
        auto drain = [&](int host, Received& into) {
            for (;;)
            {
                Event event = rig.Receive(host);
                if (event.type == kEventNone)
                    return;
                if (event.type == kEventDisconnect)
                    into.closes.push_back(event);
                if (event.type != kEventData)
                    continue;
                const int number = Number(event.data);
                if (event.channel == kReliableChannel)
                    ++into.reliable[number];
                else if (event.channel == kSequencedChannel)
                    into.sequenced.push_back(number);
                else
                    ++into.unreliable[number];
            }
        };
        int sent = 0;
        uint32_t garbageSent = 0;
        auto send = [&](int host, int connection, int channel, int number) {
            const std::string text = "m " + std::to_string(number);
            uint8_t error = kOk;
            return rig.Manager().Send(host, connection, channel, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()),
                                      &error);
        };
        bool allSent = true;
        const bool done = rig.StepUntil(
            [&] {
                if (sent < kMessages)
                {
                    for (int channel : {kReliableChannel, kSequencedChannel, kUnreliableChannel})
                    {
                        allSent = send(client, clientConnection, channel, sent) && allSent;
                        allSent = send(server, serverConnection, channel, sent) && allSent;
                    }
                    ++sent;
                }
                for (int i = 0; i < 20; ++i, ++garbageSent)
                {
                    uint8_t bytes[64];
                    const size_t length = 1 + garbage() % sizeof(bytes);
                    for (size_t b = 0; b < length; ++b)
                        bytes[b] = uint8_t(garbage());
                    stranger.SendTo(bytes, length, &serverAddress, serverLength);
                }
                drain(server, at[0]);
                drain(client, at[1]);
                for (const Received& end : at)
                    if (end.reliable.size() < size_t(kMessages) || end.sequenced.size() < size_t(kMessages))
                        return false;
                return true;
            },
            4000);
        EXPECT_TRUE(allSent) << "seed " << seed;
        EXPECT_TRUE(done) << "seed " << seed << ": reliable " << at[0].reliable.size() << " and " << at[1].reliable.size();
        EXPECT_GT(link.m_Dropped, 50u);
        EXPECT_GT(link.m_Duplicated, 10u);
        EXPECT_GT(link.m_HeldBack, 100u);
        for (const Received& end : at)
        {
            const bool isServer = &end == &at[0];
            const char* who = isServer ? "server" : "client";
            EXPECT_TRUE(end.closes.empty()) << who << " seed " << seed << ": closed with error " << int(end.closes[0].error);
            for (const auto& [number, times] : end.reliable)
                EXPECT_EQ(times, 1) << who << " reliable " << number << " seed " << seed;
            // Sequenced: in order, each once, none missing (it is reliable).
            std::vector<int> expected;
            for (int i = 0; i < kMessages; ++i)
                expected.push_back(i);
            EXPECT_EQ(end.sequenced, expected) << who << " seed " << seed;
            size_t twice = 0;
            for (const auto& [number, times] : end.unreliable)
                twice += times > 1 ? 1 : 0;
            EXPECT_EQ(twice, 0u) << who << " seed " << seed << ": unreliable messages delivered twice";
            EXPECT_GT(end.unreliable.size(), size_t(kMessages) * 8 / 10) << who << " seed " << seed;
            // The connection's own figure: what the link lost, not what it delayed.
            uint8_t error = kOk;
            const int connection = isServer ? serverConnection : clientConnection;
            const int lost = rig.Manager().GetNetworkLostPacketNum(isServer ? server : client, connection, &error);
            EXPECT_EQ(error, kOk);
            EXPECT_LE(lost, int(link.m_Dropped)) << who << " seed " << seed;
        }
        // The garbage: a few lines of each kind, then held back; the summary comes at the end of the
        // interval.
        const size_t garbageLines = capture.Size() - linesBefore;
        EXPECT_GT(garbageSent, 10000u);
        EXPECT_LT(garbageLines, 100u) << "seed " << seed;
        EXPECT_GT(rig.Host(server).GetEngine()->GetPeerReports().HeldBack(), garbageSent / 2) << "seed " << seed;
        EXPECT_GT(capture.Count("were held back in the last 10 s"), 0) << "seed " << seed;
    }
}

// Heavy loss slows a connection down to at most a quarter of the disconnect timeout, never past it,
// and never closes it while its peer answers; once the loss is over the figures are renewed even on
// a connection gone quiet, and the interval comes back to MinUpdateTimeout.
TEST(QNetJitter, LossSlowsAConnectionWithinItsTimeoutAndTheRateComesBack)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    Forwarder forwarder(rig.Port(server));
    JitterLink link(forwarder, 5);
    rig.m_Forward = [&] { forwarder.Pump(); };
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection, forwarder.Port()));
    QNetConnection* ends[2] = {&rig.Host(server).Connection(serverConnection), &rig.Host(client).Connection(clientConnection)};
    const uint32_t ceiling = SendIntervalCeiling(config);
    EXPECT_EQ(ceiling, config.m_DisconnectTimeout / 4);

    std::vector<Event> events;
    uint32_t widest = 0;
    link.m_LossPercent = 30;
    int sent = 0;
    for (int step = 0; step < 2000; ++step)  // 20 simulated seconds of 30 % loss
    {
        if (step % 2 == 0)
        {
            const std::string text = "m " + std::to_string(sent++);
            uint8_t error = kOk;
            rig.Manager().Send(client, clientConnection, 0, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), &error);
        }
        rig.Step();
        rig.Drain(server, events);
        rig.Drain(client, events);
        for (QNetConnection* end : ends)
            widest = std::max(widest, end->m_SendInterval);
    }
    EXPECT_EQ(widest, ceiling) << "the loss slowed it down to the ceiling, no further";
    link.m_LossPercent = 0;
    for (int step = 0; step < 2500; ++step)  // 25 quiet seconds on a clean link (pings only)
    {
        rig.Step();
        rig.Drain(server, events);
        rig.Drain(client, events);
    }
    size_t data = 0;
    for (const Event& event : events)
    {
        EXPECT_NE(event.type, kEventDisconnect) << "closed with error " << int(event.error);
        data += event.type == kEventData ? 1 : 0;
    }
    EXPECT_EQ(data, size_t(sent)) << "every reliable message arrived";
    for (QNetConnection* end : ends)
        EXPECT_EQ(end->m_SendInterval, config.m_MinUpdateTimeout);
}
