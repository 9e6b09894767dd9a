#include "QNetTestRig.h"

#include <gtest/gtest.h>

using namespace qnettest;

TEST(QNetManager, HostTableLimitsReuseAndRemovalStates)
{
    QNetReportCapture capture;
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosUnreliable});
    std::vector<int> ids;
    for (int i = 0; i < 16; ++i)
        ids.push_back(rig.AddHost(config, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ids[size_t(i)], i);
    EXPECT_EQ(rig.AddHost(config, 1), -1);
    EXPECT_EQ(capture.Count("maximum hosts cannot exceed {16}"), 1);

    EXPECT_TRUE(rig.Manager().RemoveHost(3));
    EXPECT_FALSE(rig.Manager().RemoveHost(3));
    EXPECT_EQ(capture.Count("host id {3} has been already in removed queue, wait for notification please"), 1);
    EXPECT_FALSE(rig.Manager().CheckHost(3));
    EXPECT_EQ(capture.Count("host id {3} has been already deleted"), 1);
    // The reactor completes the removal; the next registry step destroys the host.
    rig.Step();
    rig.Receive(0);
    EXPECT_EQ(rig.Manager().GetHost(3), nullptr);
    EXPECT_EQ(rig.AddHost(config, 1), 3) << "the empty entry is reused";
    EXPECT_FALSE(rig.Manager().RemoveHost(40));
    EXPECT_EQ(capture.Count("host id out of bound id {40} max id {15}"), 1);
    EXPECT_FALSE(rig.Manager().CheckHost(16));
    EXPECT_EQ(capture.Count("host id out of bound id {16} max id should be greater 0 and less than {16}"), 1);
}

TEST(QNetManager, RefusedTopologiesAndEmptyReceive)
{
    QNetReportCapture capture;
    Rig rig;
    int host = 0, connection = 0, channel = 0, size = 0;
    uint8_t error = kOk;
    uint8_t buffer[16];
    EXPECT_EQ(rig.Manager().Receive(&host, &connection, &channel, buffer, 16, &size, &error), kEventNone);
    EXPECT_EQ(error, kOk);
    EXPECT_EQ(rig.AddHost(ConfigWith({kQosUnreliable}), 0), -1);
    EXPECT_EQ(capture.Count("Number of connections should be > 0 and < 65535"), 1);

    ConnectionConfig zeroFragments = ConfigWith({kQosReliableFragmented});
    zeroFragments.m_FragmentSize = 0;
    EXPECT_EQ(rig.AddHost(zeroFragments, 2), -1);
    ConnectionConfig hugeFragments = ConfigWith({kQosUnreliableFragmented});
    hugeFragments.m_FragmentSize = 1473;
    EXPECT_EQ(rig.AddHost(hugeFragments, 2), -1);
    EXPECT_EQ(capture.Count("does not suit a fragmenting channel"), 2);

    HostTopology topology(ConfigWith({kQosUnreliable}), 2);
    EXPECT_EQ(rig.Manager().AddHost(topology, "127.0.0.1", 0, 1, 0), -1);
    EXPECT_EQ(capture.Count("network simulation allowed only for editor or developer build or in debug mode only"), 1);
    EXPECT_EQ(rig.Manager().ConnectWithSimulator(0, "127.0.0.1", 1, 0, &error), 0);
    EXPECT_EQ(capture.Count("network simulation allowed only"), 2);

    const int first = rig.AddHost(ConfigWith({kQosUnreliable}), 1);
    EXPECT_EQ(rig.Manager().AddHost(topology, "127.0.0.1", rig.Port(first), 0, 0), -1) << "port in use";
    EXPECT_EQ(capture.Count("most probably port has been already occupied"), 1);
}

TEST(QNetManager, ReceiveTakesHostsInTurn)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int a = rig.AddHost(config, 2);
    const int b = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 4);
    uint8_t error = kOk;
    ASSERT_GT(rig.Manager().Connect(client, "127.0.0.1", rig.Port(a), 0, &error), 0);
    ASSERT_GT(rig.Manager().Connect(client, "127.0.0.1", rig.Port(b), 0, &error), 0);
    // Both servers hold a connect event once both handshakes are through.
    rig.StepUntil([&] { return rig.Host(a).GetReadyEvents().Count() > 0 && rig.Host(b).GetReadyEvents().Count() > 0; });
    std::vector<int> hosts;
    for (int i = 0; i < 4; ++i)
    {
        int host = -1, connection = 0, channel = 0, size = 0;
        uint8_t buffer[16];
        const QNetEventType type = rig.Manager().Receive(&host, &connection, &channel, buffer, 16, &size, &error);
        if (type == kEventConnect)
            hosts.push_back(host);
    }
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<int>{a, b, client, client}));
}

TEST(QNetManager, SlotClaimsAndOperationErrors)
{
    QNetReportCapture capture;
    Rig rig;
    const ConnectionConfig three = ConfigWith({kQosUnreliable, kQosReliableKind, kQosUnreliable});
    HostTopology topology(three, 3);
    topology.AddSpecialConnectionConfig(three);
    topology.AddSpecialConnectionConfig(three);
    const int host = rig.Manager().AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(host, 0);
    EXPECT_EQ(rig.Host(host).GetSlotCount(), 6);
    uint8_t error = kOk;
    QNetManager& manager = rig.Manager();
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 0, &error), 3);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 0, &error), 4);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 0, &error), 5);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 0, &error), 0);
    EXPECT_EQ(error, kNoFreeResources);
    EXPECT_EQ(capture.Count("No free connection"), 1);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 2, &error), 2);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 2, &error), 0);
    EXPECT_EQ(capture.Count(" Connection {2} has been already in use"), 1);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9, 3, &error), 0);
    EXPECT_EQ(capture.Count("connection Id {3} greater then registered amount of connection exceptions"), 1);
    EXPECT_EQ(manager.Connect(host, "", 9, 1, &error), 0);
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_EQ(manager.Connect(host, "not-an-address", 9, 1, &error), 0);
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_EQ(rig.Host(host).Slot(1).State(), uint32_t(kFree)) << "a failed resolve frees the slot";
    EXPECT_FALSE(manager.Disconnect(host, 3, &error));
    EXPECT_EQ(error, kBadConnection) << "a connecting slot cannot be disconnected";

    const uint8_t bytes[2000] = {};
    struct SendCase
    {
        int connection, channel, length;
        uint8_t error;
        const char* message;
    };
    const SendCase cases[] = {
        {6, 0, 10, kBadConnection, nullptr},
        {0, 0, 10, kBadConnection, nullptr},
        {3, 3, 10, kBadChannel, "Wrong channelId {3} for connectionId {3}"},
        {3, 0, 10, kBadConnection, nullptr},  // still connecting
        {3, 0, 0, kMalformedMessage, "Cannot send message of 0 bytes length"},
        {3, 0, 65528, kMessageTooLong, "Max message size cannot be greater than 65527"},
    };
    for (const SendCase& c : cases)
    {
        EXPECT_FALSE(manager.Send(host, c.connection, c.channel, bytes, c.length, &error));
        EXPECT_EQ(error, c.error) << c.connection << "/" << c.channel << "/" << c.length;
        if (c.message)
        {
            EXPECT_EQ(capture.Count(c.message), 1) << c.message;
        }
    }
    EXPECT_FALSE(manager.Send(host, 3, 0, nullptr, 4, &error));
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_FALSE(manager.Send(7, 3, 0, bytes, 4, &error));
    EXPECT_EQ(error, kBadHost);
}

TEST(QNetManager, UnfragmentedLimitAndEndPointAddresses)
{
    QNetReportCapture capture;
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosUnreliable});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    // The managed layout of an IPv4 end point: family 2 little-endian, port big-endian, address.
    uint8_t endPoint[16] = {2, 0, uint8_t(rig.Port(server) >> 8), uint8_t(rig.Port(server)), 127, 0, 0, 1};
    uint8_t error = kOk;
    const int id = rig.Manager().ConnectEndPoint(client, endPoint, 16, 0, &error);
    ASSERT_GT(id, 0);
    Event event;
    ASSERT_TRUE(rig.StepUntil([&] {
        rig.Receive(server);
        event = rig.Receive(client);
        return event.type == kEventConnect;
    }));
    static uint8_t bytes[1500];
    EXPECT_FALSE(rig.Manager().Send(client, id, 0, bytes, 1473, &error));
    EXPECT_EQ(error, kMessageTooLong);
    EXPECT_EQ(capture.Count("does not support fragmented messages; MTU: {1500}, message length: {1473}, max length {1472} "), 1);
    EXPECT_TRUE(rig.Manager().Send(client, id, 0, bytes, 1472, &error));
    ASSERT_TRUE(rig.StepUntil([&] {
        event = rig.Receive(server);
        return event.type == kEventData;
    }));
    EXPECT_EQ(event.size, 1472);

    uint8_t longAddress[200] = {23, 0};
    EXPECT_EQ(rig.Manager().ConnectEndPoint(client, longAddress, 200, 0, &error), 0);
    EXPECT_EQ(error, kWrongOperation) << "longer than the 128-byte peer address";
    uint8_t badFamily[16] = {10, 0};
    EXPECT_EQ(rig.Manager().ConnectEndPoint(client, badFamily, 16, 0, &error), 0);
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_EQ(capture.Count("Invalid sockaddr object"), 1);
}

TEST(QNetManager, StatisticsOfAConnection)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int server = rig.AddHost(config, 2);
    const int client = rig.AddHost(config, 2);
    int serverConnection = 0, clientConnection = 0;
    uint8_t error = kOk;
    EXPECT_EQ(rig.Manager().GetCurrentRtt(server, 1, &error), 0);
    EXPECT_EQ(error, kBadConnection);
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection));
    for (int i = 0; i < 120; ++i)
        rig.Step();
    EXPECT_EQ(rig.Manager().GetRemoteDelayTimeMS(server, serverConnection, int(QNetNow()), &error), 0);
    EXPECT_EQ(error, kOk);
    EXPECT_GE(rig.Manager().GetCurrentRtt(server, serverConnection, &error), 0);
    EXPECT_EQ(rig.Manager().GetPacketSentRate(server, serverConnection, &error),
              rig.Manager().GetPacketSentRate(server, serverConnection, &error));
    EXPECT_EQ(rig.Manager().GetNetworkLostPacketNum(server, serverConnection, &error), 0);
    EXPECT_EQ(rig.Manager().GetCurrentRtt(9, 1, &error), 0);
    EXPECT_EQ(error, kBadHost);
}

TEST(QNetManager, ReactorRequestsBudgetAndRemoval)
{
    QNetReportCapture capture;
    GlobalConfig global;
    global.m_ReactorMaximumReceivedMessages = 4;
    Rig rig(global);
    const int host = rig.AddHost(ConfigWith({kQosUnreliable}), 1);
    rig.Receive(host);  // the registry takes the reactor's answer to the add
    EXPECT_EQ(rig.Host(host).m_RegistryState.load(), uint32_t(kHostActive));
    int family = 0;
    UdpSocket peer(OpenHostSocket("127.0.0.1", 0, &family), family);
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", rig.Port(host), &address, sizeof(address), kFamilyIPv4);
    for (int i = 0; i < 10; ++i)
        peer.SendTo("short", 5, &address, length);
    const char* warning = "Received packet has size less than Packet header";
    std::vector<int> seen;
    for (int pass = 0; pass < 4; ++pass)
    {
        rig.Step();
        // Written or held back by the limit on what one peer may make the host write.
        seen.push_back(capture.Count(warning) + int(rig.Host(host).GetEngine()->GetPeerReports().HeldBack()));
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 10, 10})) << "a burst is read over several iterations";

    // A host in a state the reactor does not serve is never answered.
    QNetHost& served = rig.Host(host);
    rig.Manager().GetReactor().EnqueueHost(&served);
    rig.Step();
    EXPECT_EQ(capture.Count("Host is in the wrong state 3"), 1);
    EXPECT_EQ(rig.Manager().GetReactor().TakeCompletedHost(), nullptr);

    // Removal: the reactor closes the socket before the manager hears of it, then the host goes.
    EXPECT_TRUE(rig.Manager().RemoveHost(host));
    rig.Manager().GetReactor().Pump(Clock());
    EXPECT_FALSE(served.GetEngine()->IsOpen());
    rig.Receive(0);
    EXPECT_EQ(rig.Manager().GetHost(host), nullptr);
}
