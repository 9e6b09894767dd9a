#include "QNetTestRig.h"

#include <gtest/gtest.h>

using namespace qnettest;

namespace
{
struct FamilyCase
{
    const char* bind;
    const char* connect;
};

class QNetHandshake : public ::testing::TestWithParam<FamilyCase>
{
};
}  // namespace

TEST_P(QNetHandshake, ConnectExchangeAndDisconnect)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind, kQosUnreliable});
    const int server = rig.AddHost(config, 4, GetParam().bind);
    const int client = rig.AddHost(config, 4, GetParam().bind);
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    ASSERT_GT(rig.Port(server), 0);
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection, -1, GetParam().connect));
    EXPECT_EQ(rig.Host(server).Slot(serverConnection).State(), uint32_t(kConnected));
    EXPECT_EQ(rig.Host(client).Slot(clientConnection).State(), uint32_t(kConnected));

    uint8_t error = kOk;
    const std::string hello = "hello over qnet";
    ASSERT_TRUE(rig.Manager().Send(client, clientConnection, 0, reinterpret_cast<const uint8_t*>(hello.data()),
                                   int(hello.size()), &error));
    Event data;
    ASSERT_TRUE(rig.StepUntil([&] {
        data = rig.Receive(server);
        return data.type == kEventData;
    }));
    EXPECT_EQ(data.data, hello);
    EXPECT_EQ(data.connection, serverConnection);
    EXPECT_EQ(data.channel, 0);

    char address[256];
    int port = 0;
    ASSERT_TRUE(rig.Manager().GetConnectionInfo(server, serverConnection, address, sizeof(address), &port, &error));
    EXPECT_EQ(port, rig.Port(client));

    ASSERT_TRUE(rig.Manager().Disconnect(client, clientConnection, &error));
    std::vector<Event> serverLog, clientLog;
    rig.StepUntil([&] {
        rig.Drain(server, serverLog);
        rig.Drain(client, clientLog);
        return !serverLog.empty() && !clientLog.empty();
    });
    for (int i = 0; i < 20; ++i)
    {
        rig.Step();
        rig.Drain(server, serverLog);
        rig.Drain(client, clientLog);
    }
    ASSERT_EQ(clientLog.size(), 1u) << "one disconnect event after an application disconnect";
    EXPECT_EQ(clientLog[0].type, kEventDisconnect);
    EXPECT_EQ(clientLog[0].error, kOk);
    ASSERT_EQ(serverLog.size(), 1u);
    EXPECT_EQ(serverLog[0].type, kEventDisconnect);
    EXPECT_EQ(serverLog[0].error, kOk);
    EXPECT_EQ(rig.Host(server).Slot(serverConnection).State(), uint32_t(kFree));
    EXPECT_EQ(rig.Host(client).Slot(clientConnection).State(), uint32_t(kFree));
}

INSTANTIATE_TEST_SUITE_P(Families, QNetHandshake,
                         ::testing::Values(FamilyCase{"127.0.0.1", "127.0.0.1"}, FamilyCase{"::1", "::1"}));

TEST(QNetHandshakeRefusal, ConfigurationsDifferingOnlyInPingTimeoutAreRefused)
{
    QNetReportCapture capture;
    Rig rig;
    ConnectionConfig serverConfig = ConfigWith({kQosReliableKind});
    ConnectionConfig clientConfig = serverConfig;
    clientConfig.m_PingTimeout = 600;
    const int server = rig.AddHost(serverConfig, 2);
    const int client = rig.AddHost(clientConfig, 2);
    uint8_t error = kOk;
    const int id = rig.Manager().Connect(client, "127.0.0.1", rig.Port(server), 0, &error);
    ASSERT_GT(id, 0);
    Event event;
    ASSERT_TRUE(rig.StepUntil([&] {
        event = rig.Receive(client);
        return event.type != kEventNone;
    }));
    EXPECT_EQ(event.type, kEventDisconnect);
    EXPECT_EQ(event.error, kChannelConfigMismatch);
    EXPECT_EQ(capture.Count("Log: Channel configuration mismatch"), 1);
    EXPECT_EQ(rig.Receive(server).type, kEventNone);
    for (int slot = 1; slot < rig.Host(server).GetSlotCount(); ++slot)
        EXPECT_EQ(rig.Host(server).Slot(slot).State(), uint32_t(kFree));
}

TEST(QNetHandshakeRefusal, AnotherLibraryVersionIsRefusedWithReasonNine)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    int family = 0;
    UdpSocket peer(OpenHostSocket("127.0.0.1", 0, &family), family);
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", rig.Port(server), &address, sizeof(address), kFamilyIPv4);
    HostConfiguration frozen(HostTopology(config, 2));
    uint8_t request[kConnectRequestLength];
    BuildConnectRequest(request, 7, 0x1235, 5, 0, frozen.m_Default.m_ChecksumNetworkOrder, nullptr);
    WriteU32BE(request + 11, 0x00010002);
    peer.SendTo(request, sizeof(request), &address, length);
    rig.Step();
    uint8_t answer[64];
    sockaddr_storage from;
    int fromLength = sizeof(from);
    ASSERT_EQ(peer.ReceiveFrom(answer, sizeof(answer), &from, &fromLength), kDisconnectLength);
    EXPECT_EQ(answer[2], kDisconnect);
    EXPECT_EQ(ReadU16BE(answer + 5), 0) << "no session on a refusal";
    EXPECT_EQ(ReadU16BE(answer + 7), 0);
    EXPECT_EQ(ReadU16BE(answer + 9), 5);
    EXPECT_EQ(answer[15], kLibraryVersionMismatch);
}

TEST(QNetHandshakeRefusal, NoFreeSlotAnswersNothingAndTheRequesterTimesOut)
{
    QNetReportCapture capture;
    Rig rig;
    ConnectionConfig config = ConfigWith({kQosReliableKind});
    config.m_ConnectTimeout = 20;
    config.m_MaxConnectionAttempt = 3;
    const int server = rig.AddHost(config, 1);
    const int first = rig.AddHost(config, 1);
    const int second = rig.AddHost(config, 1);
    int serverConnection = 0, firstConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, first, &serverConnection, &firstConnection));
    uint8_t error = kOk;
    ASSERT_GT(rig.Manager().Connect(second, "127.0.0.1", rig.Port(server), 0, &error), 0);
    Event event;
    ASSERT_TRUE(rig.StepUntil([&] {
        event = rig.Receive(second);
        return event.type != kEventNone;
    }));
    EXPECT_EQ(event.type, kEventDisconnect);
    EXPECT_EQ(event.error, kTimeout);
    EXPECT_EQ(capture.Count("Warning: no free slot for incoming connection"), 2) << "two requests, both unanswered";
}

TEST(QNetHandshakeRefusal, AttemptsAgainstASilentSocket)
{
    for (int attempts : {1, 10})
    {
        QNetReportCapture capture;
        Rig rig;
        ConnectionConfig config = ConfigWith({kQosReliableKind});
        config.m_ConnectTimeout = 20;
        config.m_MaxConnectionAttempt = uint8_t(attempts);
        const int client = rig.AddHost(config, 1);
        int family = 0;
        UdpSocket silent(OpenHostSocket("127.0.0.1", 0, &family), family);
        uint8_t error = kOk;
        ASSERT_GT(rig.Manager().Connect(client, "127.0.0.1", LocalPort(silent.GetHandle()), 0, &error), 0);
        Event event;
        ASSERT_TRUE(rig.StepUntil([&] {
            event = rig.Receive(client);
            return event.type != kEventNone;
        }));
        EXPECT_EQ(event.type, kEventDisconnect);
        EXPECT_EQ(event.error, kTimeout);
        int requests = 0;
        uint8_t bytes[64];
        sockaddr_storage from;
        int length = sizeof(from);
        while (silent.ReceiveFrom(bytes, sizeof(bytes), &from, &length) == kConnectRequestLength)
        {
            EXPECT_EQ(bytes[2], kConnectRequest);
            ++requests;
            length = sizeof(from);
        }
        EXPECT_EQ(requests, attempts - 1) << "MaxConnectionAttempt " << attempts;
        EXPECT_EQ(capture.Count("Log: cannot connect after " + std::to_string(attempts) + " attempt address {127.0.0.1:"), 1);
    }
}

TEST(QNetHandshakeRefusal, RepeatedRequestOfAnAcceptedPeerIsAnsweredFromItsSlot)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 4);
    int family = 0;
    UdpSocket peer(OpenHostSocket("127.0.0.1", 0, &family), family);
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", rig.Port(server), &address, sizeof(address), kFamilyIPv4);
    HostConfiguration frozen(HostTopology(config, 4));
    uint8_t request[kConnectRequestLength];
    BuildConnectRequest(request, 7, 0x1235, 5, 0, frozen.m_Default.m_ChecksumNetworkOrder, nullptr);
    peer.SendTo(request, sizeof(request), &address, length);
    rig.Step();
    BuildConnectRequest(request, 8, 0x1235, 5, 0, frozen.m_Default.m_ChecksumNetworkOrder, nullptr);
    peer.SendTo(request, sizeof(request), &address, length);
    rig.Step();
    int accepted = 0;
    for (int slot = 1; slot < rig.Host(server).GetSlotCount(); ++slot)
        accepted += rig.Host(server).Slot(slot).State() == kAccepted ? 1 : 0;
    EXPECT_EQ(accepted, 1);
    int pings = 0;
    uint8_t answer[64];
    sockaddr_storage from;
    int fromLength = sizeof(from);
    while (peer.ReceiveFrom(answer, sizeof(answer), &from, &fromLength) == kPingLength)
    {
        EXPECT_EQ(answer[25] | (answer[26] << 8), 0x1235) << "echo of the peer's session";
        ++pings;
        fromLength = sizeof(from);
    }
    EXPECT_GE(pings, 2) << "the accept's ping and the answer to the repeated request";
}
