// The relay: a host's registration with a relay server, relay pings, a peer connection through a
// route (its 4-byte prefix on every datagram), the relay's disconnect, answers from other
// addresses, and the bandwidth bucket. The relay is a small Python server of the tests
// (Tests/Data/qnet_relay.py) on loopback; the reactor is driven by hand on given clock values, and
// after each pass the test waits until the relay has read (and forwarded) everything sent to it, so
// the clock never runs ahead of the relay.
#include "QNet/QNetWebSocketHost.h"
#include "QNetTestProcess.h"
#include "QNetTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

#include <netinet/in.h>

using namespace qnettest;

namespace
{
const uint64_t kNetwork = 0x1122334455667788ull;
const uint64_t kSecondId = 0x0102030405060708ull;

// A relay server process and a hand-driven manager beside it.
struct RelayFixture
{
    RelayFixture() : relay(PythonScript("qnet_relay.py"))
    {
        std::string line;
        if (relay.WaitFor("port ", [] {}, &line))
            port = std::stoi(line.substr(5));
        int family = 0;
        marker.reset(new UdpSocket(OpenHostSocket("127.0.0.1", 0, &family), family));
    }
    // One reactor pass, the clock moving `advance` ms, then the relay has read everything so far.
    void Step(uint32_t advance = 10)
    {
        rig.Step(advance);
        Sync();
    }
    void Settle(int steps = 3, uint32_t advance = 0)
    {
        for (int i = 0; i < steps; ++i)
            Step(advance);
    }
    // The relay reads its datagrams in order: once it reports the marker, everything sent to it
    // before was read, and what it forwarded is waiting in the receivers' sockets.
    void Sync()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        marker->SendTo("MARK", 4, &to, int(sizeof(to)));
        relay.WaitFor("marker", [] {});
    }
    bool StepUntil(const std::function<bool()>& predicate, int steps = 400)
    {
        for (int i = 0; i < steps; ++i)
        {
            if (predicate())
                return true;
            Step();
        }
        return predicate();
    }
    int Register(int host, uint16_t node, uint8_t* error)
    {
        rig.Manager().ConnectAsNetworkHost(host, "127.0.0.1", port, kNetwork, kSecondId, node, error);
        return *error;
    }
    // Polls the registration until it reports something other than 3 (nothing), stepping the clock
    // by 1 ms between.
    int PollRelay(int host)
    {
        for (int i = 0; i < 2000; ++i)
        {
            uint8_t error = kOk;
            const int event = rig.Manager().ReceiveRelayEventFromHost(host, &error);
            if (event != 3)
                return event;
            Step(1);
        }
        return 3;
    }

    Rig rig;
    TestProcess relay;
    int port = 0;
    std::unique_ptr<UdpSocket> marker;
};

ConnectionConfig RelayConfig()
{
    ConnectionConfig config = ConfigWith({kQosReliable, kQosUnreliable});
    config.m_RelayConnectInterval = 100;
    config.m_RelayPingInterval = 500;
    config.m_ConnectTimeout = 100;
    return config;
}
}  // namespace

TEST(QNetRelay, RegistrationPingsWhileRegisteredAndRelease)
{
    RelayFixture f;
    ASSERT_GT(f.port, 0) << f.relay.Log();
    const int host = f.rig.AddHost(RelayConfig(), 2);
    uint8_t error = kOk;

    // Nothing goes to the relay before the host registers.
    f.Settle(3, 600);
    EXPECT_TRUE(f.relay.Lines("ping").empty()) << f.relay.Log();

    ASSERT_EQ(kOk, f.Register(host, 42, &error));
    EXPECT_EQ(1, f.PollRelay(host));  // connected
    std::string line;
    EXPECT_TRUE(f.relay.WaitFor("register node 42 network 1122334455667788 second 102030405060708", [] {}, &line))
        << f.relay.Log();
    EXPECT_EQ(RelayHostState::kConnected, f.rig.Host(host).GetRelay().state.load());
    EXPECT_EQ(42, f.rig.Host(host).GetRelay().node.load());
    uint8_t again = kOk;
    f.rig.Manager().ConnectAsNetworkHost(host, "127.0.0.1", f.port, kNetwork, kSecondId, 42, &again);
    EXPECT_EQ(kNoFreeResources, again);

    // A relay ping carries the node once a ping interval passed since the last packet to the relay.
    f.Settle(1, 0);
    const size_t before = f.relay.Lines("ping").size();
    f.Settle(1, 510);
    f.Settle(1, 0);
    EXPECT_EQ(before + 1, f.relay.Lines("ping node 42").size()) << f.relay.Log();
    f.Settle(1, 510);
    f.Settle(1, 0);
    EXPECT_EQ(before + 2, f.relay.Lines("ping node 42").size()) << f.relay.Log();

    // The release sends the notice with the node at the next tick, then reports disconnected once.
    f.rig.Manager().DisconnectNetworkHost(host, &error);
    EXPECT_EQ(kOk, error);
    EXPECT_EQ(2, f.PollRelay(host));
    EXPECT_TRUE(f.relay.WaitFor("notice node 42", [] {})) << f.relay.Log();
    EXPECT_EQ(RelayHostState::kNone, f.rig.Host(host).GetRelay().state.load());
    uint8_t pollError = kWrongOperation;
    EXPECT_EQ(3, f.rig.Manager().ReceiveRelayEventFromHost(host, &pollError));
    EXPECT_EQ(kOk, pollError);
    // No pings after it.
    const size_t pings = f.relay.Lines("ping").size();
    f.Settle(3, 600);
    EXPECT_EQ(pings, f.relay.Lines("ping").size()) << f.relay.Log();
    // A release of a host that is not registered is refused.
    QNetReportCapture reports;
    f.rig.Manager().DisconnectNetworkHost(host, &error);
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("Host in the wrong state {1}"));
}

TEST(QNetRelay, RefusedAssignmentsAndASilentRelay)
{
    RelayFixture f;
    ASSERT_GT(f.port, 0) << f.relay.Log();
    QNetReportCapture reports;
    uint8_t error = kOk;
    // A = 7, B = 8: the node-id refusal; an error code: its own message. Both end disconnected.
    const int refused = f.rig.AddHost(RelayConfig(), 1);
    ASSERT_EQ(kOk, f.Register(refused, 7, &error));
    EXPECT_EQ(2, f.PollRelay(refused));
    EXPECT_EQ(1, reports.Count("Error: host connection request failed host nodeid assignment\n"));
    ASSERT_EQ(kOk, f.Register(refused, 0xEE01, &error));
    EXPECT_EQ(2, f.PollRelay(refused));
    EXPECT_EQ(1, reports.Count("Error: host connection request failed with error code {3}\n"));

    // A relay that never answers: with MaxConnectionAttempt 10, 9 requests about
    // RelayConnectInterval apart, then state 3 and the warning.
    int family = 0;
    UdpSocket silent(OpenHostSocket("127.0.0.1", 0, &family), family);
    const int host = f.rig.AddHost(RelayConfig(), 1);
    f.rig.Manager().ConnectAsNetworkHost(host, "127.0.0.1", LocalPort(silent.GetHandle()), kNetwork, kSecondId, 5, &error);
    ASSERT_EQ(kOk, error);
    std::vector<uint32_t> times;
    int event = 3;
    for (int step = 0; step < 200 && event == 3; ++step)
    {
        f.rig.Step(10);
        uint8_t packet[64];
        sockaddr_storage from;
        int length = sizeof(from);
        while (silent.ReceiveFrom(packet, sizeof(packet), &from, &length) > 0)
        {
            times.push_back(Clock());
            length = sizeof(from);
        }
        event = f.rig.Manager().ReceiveRelayEventFromHost(host, &error);
    }
    EXPECT_EQ(2, event);
    ASSERT_EQ(9u, times.size());
    for (size_t i = 1; i < times.size(); ++i)
    {
        EXPECT_GE(times[i] - times[i - 1], 100u);
        EXPECT_LE(times[i] - times[i - 1], 120u);
    }
    EXPECT_EQ(1, reports.Count("Cannot connect to relay server after {10} attempt"));
}

TEST(QNetRelay, APeerConnectionThroughARoute)
{
    RelayFixture f;
    ASSERT_GT(f.port, 0) << f.relay.Log();
    const ConnectionConfig config = RelayConfig();
    const int server = f.rig.AddHost(config, 2);
    const int peer = f.rig.AddHost(config, 2);
    uint8_t error = kOk;
    ASSERT_EQ(kOk, f.Register(server, 42, &error));
    ASSERT_EQ(1, f.PollRelay(server));

    const int id = f.rig.Manager().ConnectToNetworkPeer(peer, "127.0.0.1", f.port, 0, 0, kNetwork, kSecondId, 42, 1000000,
                                                        2.0f, &error);
    ASSERT_NE(0, id);
    ASSERT_EQ(kOk, error);
    int serverConnection = 0;
    bool serverSaw = false, peerSaw = false;
    f.StepUntil([&] {
        Event e = f.rig.Receive(server);
        if (e.type == kEventConnect)
        {
            serverSaw = true;
            serverConnection = e.connection;
        }
        peerSaw = peerSaw || f.rig.Receive(peer).type == kEventConnect;
        return serverSaw && peerSaw;
    });
    ASSERT_TRUE(serverSaw && peerSaw) << f.relay.Log();

    // The route: the relay named the requester's end A (1000) and answered B = the node; the kind-2
    // request carried the exchanged values and the network id.
    std::string line;
    ASSERT_TRUE(f.relay.WaitFor("route ", [] {}, &line)) << f.relay.Log();
    EXPECT_EQ("route " + std::to_string(id) + " 1000 42 network 1122334455667788", line);
    ASSERT_TRUE(f.relay.WaitFor("connect-request ", [] {}, &line)) << f.relay.Log();
    EXPECT_EQ("connect-request 42 1000 network 1122334455667788", line);
    const QNetConnection& requester = f.rig.Host(peer).Connection(id);
    const QNetConnection& acceptor = f.rig.Host(server).Connection(serverConnection);
    EXPECT_EQ(42, requester.m_Route.first);
    EXPECT_EQ(1000, requester.m_Route.second);
    EXPECT_EQ(1000, acceptor.m_Route.first);
    EXPECT_EQ(42, acceptor.m_Route.second);
    EXPECT_EQ(UserPacketHeaderLength(config.m_AckMaskKind) + 4, requester.m_HeaderRoom);
    EXPECT_EQ(UserPacketHeaderLength(config.m_AckMaskKind) + 4, acceptor.m_HeaderRoom);

    // Messages both ways; every datagram after the route ran through the relay with its prefix.
    const std::string hello = "through the relay";
    ASSERT_TRUE(f.rig.Manager().Send(peer, id, 0, reinterpret_cast<const uint8_t*>(hello.data()), int(hello.size()), &error));
    Event got;
    f.StepUntil([&] {
        got = f.rig.Receive(server);
        return got.type == kEventData;
    });
    EXPECT_EQ(hello, got.data);
    ASSERT_TRUE(f.rig.Manager().Send(server, serverConnection, 0, reinterpret_cast<const uint8_t*>(hello.data()),
                                     int(hello.size()), &error));
    f.StepUntil([&] {
        got = f.rig.Receive(peer);
        return got.type == kEventData;
    });
    EXPECT_EQ(hello, got.data);
    f.Settle();
    for (const std::string& forward : f.relay.Lines("forward "))
        EXPECT_TRUE(forward.rfind("forward 42 1000 ", 0) == 0 || forward.rfind("forward 1000 42 ", 0) == 0) << forward;
    EXPECT_TRUE(f.relay.Lines("unknown").empty()) << f.relay.Log();  // nothing of the connection went without its prefix
    EXPECT_GE(f.relay.Lines("forward 42 1000 ").size(), 2u);
    EXPECT_GE(f.relay.Lines("forward 1000 42 ").size(), 2u);

    // The address query reports the route's network id and second routing value.
    char address[64];
    int port = 0;
    uint64_t network = 0;
    uint16_t node = 0;
    EXPECT_TRUE(f.rig.Manager().GetConnectionInfo(peer, id, address, 64, &port, &error, &network, &node));
    EXPECT_EQ(kNetwork, network);
    EXPECT_EQ(1000, node);
    EXPECT_EQ(f.port, port);

    // A second answer to an established route changes nothing.
    f.relay.Command("answer-again");
    ASSERT_TRUE(f.relay.WaitFor("sent answer-again", [] {})) << f.relay.Log();
    f.Settle();
    EXPECT_EQ(42, requester.m_Route.first);
    EXPECT_EQ(1000, requester.m_Route.second);
    EXPECT_EQ(kConnected, f.rig.Host(peer).Slot(id).State());
}

TEST(QNetRelay, TheRelaysDisconnectAndAnswersFromOtherAddresses)
{
    RelayFixture f;
    ASSERT_GT(f.port, 0) << f.relay.Log();
    QNetReportCapture reports;
    const int host = f.rig.AddHost(RelayConfig(), 2);
    const int other = f.rig.AddHost(RelayConfig(), 2);
    uint8_t error = kOk;

    // While the registration waits for its answer, an answer from another address is ignored.
    int family = 0;
    UdpSocket forger(OpenHostSocket("127.0.0.1", 0, &family), family);
    int silentFamily = 0;
    UdpSocket silent(OpenHostSocket("127.0.0.1", 0, &silentFamily), silentFamily);
    f.rig.Manager().ConnectAsNetworkHost(other, "127.0.0.1", LocalPort(silent.GetHandle()), kNetwork, kSecondId, 9, &error);
    f.rig.Step(10);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(f.rig.Port(other)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint8_t answer[10] = {0, 0, kRelayConnect, 0, 0, 0, 0, 9, 0, 9};
    forger.SendTo(answer, sizeof(answer), &to, int(sizeof(to)));
    f.rig.Step(0);
    f.rig.Step(0);
    EXPECT_EQ(RelayHostState::kConnecting, f.rig.Host(other).GetRelay().state.load());
    // A route answer from another address leaves a route that is being asked for as it was.
    const int id = f.rig.Manager().ConnectToNetworkPeer(other, "127.0.0.1", LocalPort(silent.GetHandle()), 0, 0, kNetwork,
                                                        kSecondId, 9, 0, 1.0f, &error);
    ASSERT_NE(0, id);
    f.rig.Step(10);
    const uint8_t route[10] = {0, 0, kRelayConnect, 0, 0, uint8_t(id), 0x03, 0xE8, 0, 9};
    forger.SendTo(route, sizeof(route), &to, int(sizeof(to)));
    f.rig.Step(0);
    f.rig.Step(0);
    EXPECT_EQ(kRouteAsking, f.rig.Host(other).Connection(id).m_Route.state);

    // The relay's own disconnect: too short, another network, then the host's network.
    ASSERT_EQ(kOk, f.Register(host, 42, &error));
    ASSERT_EQ(1, f.PollRelay(host));
    const uint8_t disconnect[11] = {0, 0, kRelayDisconnect, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    to.sin_port = htons(uint16_t(f.rig.Port(host)));
    forger.SendTo(disconnect, sizeof(disconnect), &to, int(sizeof(to)));
    f.rig.Step(0);
    f.rig.Step(0);
    EXPECT_EQ(RelayHostState::kConnected, f.rig.Host(host).GetRelay().state.load());
    f.relay.Command("disconnect-short 42");
    f.relay.Command("disconnect-other 42");
    ASSERT_TRUE(f.relay.WaitFor("sent disconnect-other", [] {})) << f.relay.Log();
    f.Settle();
    EXPECT_EQ(RelayHostState::kConnected, f.rig.Host(host).GetRelay().state.load());
    EXPECT_EQ(1, reports.Count("Log: malformed disconnection packet from relay come in\n"));
    EXPECT_EQ(1, reports.Count("Log: disconnection packet for network {1122334455667789} doesn't match host network "
                               "{1122334455667788}\n"));
    f.relay.Command("disconnect 42");
    EXPECT_EQ(2, f.PollRelay(host));
    f.relay.Command("disconnect 42");
    ASSERT_TRUE(f.relay.WaitFor("sent disconnect 42", [] {})) << f.relay.Log();
    f.Settle();
    EXPECT_EQ(1, reports.Count("Log: host has been already disconnected\n"));

    // A route request to a silent relay ends with kTimeout after its attempts.
    Event gone;
    f.StepUntil(
        [&] {
            gone = f.rig.Receive(other);
            return gone.type == kEventDisconnect;
        },
        400);
    EXPECT_EQ(kEventDisconnect, gone.type);
    EXPECT_EQ(kTimeout, gone.error);
    EXPECT_EQ(1, reports.Count("Log: cannot connect to relay server after 10 attempt to address {127.0.0.1:"));
}

TEST(QNetRelay, TheRelayOperationsRefuseWhatIsNotAUdpHost)
{
    Rig rig;
    QNetReportCapture reports;
    uint8_t error = kOk;
    EXPECT_EQ(3, rig.Manager().ReceiveRelayEventFromHost(3, &error));
    EXPECT_EQ(kBadHost, error);
    rig.Manager().ConnectAsNetworkHost(3, "127.0.0.1", 9, kNetwork, kSecondId, 1, &error);
    EXPECT_EQ(kBadHost, error);
    EXPECT_EQ(1, reports.Count("Host doesn't exist"));
    ConnectionConfig config = ConfigWith({kQosReliable});
    HostTopology topology(config, 2);
    ASSERT_EQ(kWebSocketHostId, rig.Manager().AddWebSocketHost(topology, "127.0.0.1", 0));
    error = kOk;
    EXPECT_EQ(3, rig.Manager().ReceiveRelayEventFromHost(kWebSocketHostId, &error));
    EXPECT_EQ(kBadHost, error);
    EXPECT_EQ(0, rig.Manager().ConnectToNetworkPeer(kWebSocketHostId, "127.0.0.1", 9, 0, 0, kNetwork, kSecondId, 1, 0, 1.0f,
                                                     &error));
    EXPECT_EQ(kBadHost, error);
    rig.Manager().DisconnectNetworkHost(kWebSocketHostId, &error);
    EXPECT_EQ(kBadHost, error);
    // A wrong relay address is refused and leaves the host idle.
    const int host = rig.AddHost(config, 2);
    rig.Manager().ConnectAsNetworkHost(host, "not an address", 9, kNetwork, kSecondId, 1, &error);
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(RelayHostState::kNone, rig.Host(host).GetRelay().state.load());
    EXPECT_EQ(0, rig.Manager().ConnectToNetworkPeer(host, "", 9, 0, 0, kNetwork, kSecondId, 1, 0, 1.0f, &error));
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(kFree, rig.Host(host).Slot(1).State());
}

// The token bucket of a relayed connection on given clock values.
TEST(QNetRelay, TheBandwidthBucketGrantsRefillsAndCharges)
{
    BandwidthBucket unlimited{};
    EXPECT_TRUE(BucketGrant(unlimited, 0, 1000000));  // capacity 0: no limit

    BandwidthBucket bucket{};
    BucketStart(bucket, 1000, 1000, 0.5f);  // factor below 1 counts as 1: capacity 1000
    EXPECT_EQ(1000u, bucket.capacity);
    EXPECT_EQ(1000u, BucketTokens(bucket));
    struct Step
    {
        uint32_t clock;
        uint32_t bytes;
        bool granted;
        uint32_t tokensAfter;
    };
    const Step steps[] = {
        {1000, 600, true, 400},   // granted from the full bucket
        {1000, 500, false, 400},  // not enough: refused, nothing taken
        {1100, 500, true, 0},     // 100 ms at 1000 B/s refilled 100 bytes
        {1101, 1, true, 0},       // a single millisecond refills one byte
        {1101, 1, false, 0},
        {1102, 0, true, 1},       // fractions are kept: 1 ms is 1 byte
        {9000, 0, true, 1000},    // refills stop at the capacity
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(s.granted, BucketGrant(bucket, s.clock, s.bytes)) << s.clock;
        EXPECT_EQ(s.tokensAfter, BucketTokens(bucket)) << s.clock;
    }
    BucketCharge(bucket, 300);
    EXPECT_EQ(700u, BucketTokens(bucket));
    BucketCharge(bucket, 5000);  // not below 0
    EXPECT_EQ(0u, BucketTokens(bucket));

    BandwidthBucket large{};
    BucketStart(large, 0, 2000, 2.5f);
    EXPECT_EQ(5000u, large.capacity);
    // A factor past what the capacity counts is held to its largest value; NaN counts as 1.
    BandwidthBucket huge{};
    BucketStart(huge, 0, 2000000000, 1e30f);
    EXPECT_EQ(UINT32_MAX, huge.capacity);
    BandwidthBucket nan{};
    BucketStart(nan, 0, 2000, std::nanf(""));
    EXPECT_EQ(2000u, nan.capacity);
    // Fractions of a byte carried over: 500 B/s for 3 ms is 1.5 bytes, then 1.5 again.
    BandwidthBucket slow{};
    BucketStart(slow, 0, 500, 1.0f);
    BucketCharge(slow, 500);
    EXPECT_TRUE(BucketGrant(slow, 3, 1));
    EXPECT_FALSE(BucketGrant(slow, 3, 1));
    EXPECT_TRUE(BucketGrant(slow, 6, 2));
}
