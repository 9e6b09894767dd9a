// Multicast: one prepared message queued to many connections of a host, its buffers shared by
// reference between the queued events, on hosts driven by hand over loopback.
#include "QNetTestRig.h"

#include <gtest/gtest.h>

using namespace qnettest;

namespace
{
std::string Pattern(int length)
{
    std::string text(size_t(length), '\0');
    for (int i = 0; i < length; ++i)
        text[size_t(i)] = char('a' + (i * 7 + i / 26) % 26);
    return text;
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// A server host with `clients` client hosts connected to it directly.
struct Star
{
    Star(Rig& rig, const ConnectionConfig& config, int clients) : rig(rig)
    {
        server = rig.AddHost(config, clients + 1);
        for (int i = 0; i < clients; ++i)
        {
            Leaf leaf;
            leaf.host = rig.AddHost(config, 1);
            connected = rig.Handshake(server, leaf.host, &leaf.serverConnection, &leaf.clientConnection) && connected;
            leaves.push_back(leaf);
        }
    }
    int SentBuffersOut() { return rig.Host(server).GetBuses().sentMessages->Outstanding(); }
    // Steps until every client has received `count` data messages (or the bound runs out).
    std::vector<std::vector<std::string>> ReceiveOnEveryClient(size_t count, int steps = 400)
    {
        std::vector<std::vector<std::string>> received(leaves.size());
        rig.StepUntil(
            [&] {
                bool all = true;
                for (size_t i = 0; i < leaves.size(); ++i)
                {
                    for (;;)
                    {
                        Event event = rig.Receive(leaves[i].host);
                        if (event.type == kEventNone)
                            break;
                        if (event.type == kEventData)
                            received[i].push_back(event.data);
                    }
                    all = all && received[i].size() >= count;
                }
                return all;
            },
            steps);
        return received;
    }

    struct Leaf
    {
        int host = -1, serverConnection = 0, clientConnection = 0;
    };
    Rig& rig;
    int server = -1;
    std::vector<Leaf> leaves;
    bool connected = true;
};
}  // namespace

TEST(QNetMulticast, OneFragmentedMessageReachesThreeConnectionsAsThreeSharedBuffers)
{
    Rig rig;
    ConnectionConfig config = ConfigWith({kQosReliableFragmented});
    config.m_FragmentSize = 500;
    Star star(rig, config, 3);
    ASSERT_TRUE(star.connected);
    const std::string message = Pattern(1200);
    const int before = star.SentBuffersOut();
    QNetManager& manager = rig.Manager();
    uint8_t error = kOk;
    ASSERT_TRUE(manager.StartSendMulticast(star.server, 0, Bytes(message), int(message.size()), &error));
    EXPECT_EQ(kOk, error);
    EXPECT_EQ(3, rig.Host(star.server).GetPreparedMulticastBufferCount()) << "bytes 0-499, 500-999 and 1000-1199";
    EXPECT_EQ(before + 3, star.SentBuffersOut());
    for (const Star::Leaf& leaf : star.leaves)
    {
        ASSERT_TRUE(manager.SendMulticast(star.server, leaf.serverConnection, &error)) << int(error);
        EXPECT_EQ(before + 3, star.SentBuffersOut()) << "queued by reference, not copied";
    }

    // While prepared, the host refuses its ordinary traffic; the message is released before it is sent.
    QNetReportCapture reports;
    EXPECT_FALSE(manager.Send(star.server, star.leaves[0].serverConnection, 0, Bytes(message), 10, &error));
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("Broadcast or group sending have not finished yet"));
    Event refused = rig.Receive(star.server);
    EXPECT_EQ(kEventNone, refused.type);
    EXPECT_EQ(kWrongOperation, refused.error);
    EXPECT_EQ(1, reports.Count("Previous multicast sending has not finished yet"));
    ASSERT_TRUE(manager.FinishSendMulticast(star.server, &error));
    EXPECT_EQ(0, rig.Host(star.server).GetPreparedMulticastBufferCount());

    // Every client gets the whole message once; then the three buffers are back on their bus.
    const auto received = star.ReceiveOnEveryClient(1);
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i], std::vector<std::string>{message}) << "client " << i;
    rig.StepUntil([&] { return star.SentBuffersOut() == before; }, 200);
    EXPECT_EQ(before, star.SentBuffersOut());
    // Ordinary sends work again on the same channel, their fragment group after the multicast's.
    ASSERT_TRUE(manager.Send(star.server, star.leaves[1].serverConnection, 0, Bytes(message), 700, &error));
    std::vector<std::string> later;
    rig.StepUntil([&] {
        for (Event event = rig.Receive(star.leaves[1].host); event.type != kEventNone; event = rig.Receive(star.leaves[1].host))
            if (event.type == kEventData)
                later.push_back(event.data);
        return !later.empty();
    });
    EXPECT_EQ(later, std::vector<std::string>{message.substr(0, 700)});
}

// A reliable message shared by two connections, one of which loses the first copy: the resend carries
// that connection's own header, and the connection's later messages still arrive in order.
TEST(QNetMulticast, AResentSharedReliableMessageKeepsItsConnectionsOwnHeader)
{
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableSequenced});
    const int server = rig.AddHost(config, 3);
    const int direct = rig.AddHost(config, 1);
    const int forwarded = rig.AddHost(config, 1);
    int directOnServer = 0, directOnClient = 0, forwardedOnServer = 0, forwardedOnClient = 0;
    // The forwarded client takes the lower slot, so the reactor encodes its copy first and the direct
    // client's copy last: a header written into the shared buffer would be the direct client's.
    Forwarder forwarder(rig.Port(server));
    rig.m_Forward = [&] { forwarder.Pump(); };
    ASSERT_TRUE(rig.Handshake(server, forwarded, &forwardedOnServer, &forwardedOnClient, forwarder.Port()));
    ASSERT_TRUE(rig.Handshake(server, direct, &directOnServer, &directOnClient));
    ASSERT_LT(forwardedOnServer, directOnServer);
    // The server's first user packet to the forwarded client is lost.
    int toClient = 0;
    forwarder.m_Rule = [&](bool toServer, const std::vector<uint8_t>&) {
        return !toServer && ++toClient == 1 ? Forwarder::kDrop : Forwarder::kPass;
    };

    QNetManager& manager = rig.Manager();
    uint8_t error = kOk;
    // The direct client first takes a reliable message of its own, so the two connections' reliable ids differ.
    ASSERT_TRUE(manager.Send(server, directOnServer, 0, Bytes(std::string("before")), 6, &error));
    rig.Step();
    const std::string shared = "to both";
    ASSERT_TRUE(manager.StartSendMulticast(server, 0, Bytes(shared), int(shared.size()), &error));
    ASSERT_TRUE(manager.SendMulticast(server, directOnServer, &error));
    ASSERT_TRUE(manager.SendMulticast(server, forwardedOnServer, &error));
    ASSERT_TRUE(manager.FinishSendMulticast(server, &error));
    rig.Step();
    ASSERT_TRUE(manager.Send(server, forwardedOnServer, 0, Bytes(std::string("after")), 5, &error));
    ASSERT_TRUE(manager.Send(server, directOnServer, 0, Bytes(std::string("after")), 5, &error));

    std::vector<std::string> onDirect, onForwarded;
    rig.StepUntil(
        [&] {
            for (auto [host, into] : {std::pair<int, std::vector<std::string>*>{direct, &onDirect}, {forwarded, &onForwarded}})
                for (Event event = rig.Receive(host); event.type != kEventNone; event = rig.Receive(host))
                    if (event.type == kEventData)
                        into->push_back(event.data);
            return onDirect.size() >= 3 && onForwarded.size() >= 2;
        },
        2000);
    EXPECT_GE(toClient, 2) << "the lost packet was sent again";
    EXPECT_EQ(onDirect, (std::vector<std::string>{"before", "to both", "after"}));
    EXPECT_EQ(onForwarded, (std::vector<std::string>{"to both", "after"}));
}

TEST(QNetMulticast, RefusalsOfPreparingSendingAndFinishing)
{
    Rig rig;
    ConnectionConfig config = ConfigWith({kQosUnreliable, kQosReliableFragmented, kQosStateUpdate});
    config.m_FragmentSize = 40;
    // Two special configurations take slots 1 and 2; slot 3 is the one default connection.
    HostTopology topology(config, 1);
    topology.AddSpecialConnectionConfig(config);
    topology.AddSpecialConnectionConfig(config);
    QNetManager& manager = rig.Manager();
    const int server = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    rig.Step();
    const int client = rig.AddHost(config, 1);
    int onServer = 0, onClient = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &onServer, &onClient));
    ASSERT_EQ(3, onServer);

    QNetReportCapture reports;
    const std::string big = Pattern(2000);
    struct StartCase
    {
        int host, channel;
        const uint8_t* bytes;
        int length;
        uint8_t error;
        const char* report;
    };
    const StartCase starts[] = {
        {server + 7, 0, Bytes(big), 10, kBadHost, nullptr},
        {server, 0, Bytes(big), 65528, kMessageTooLong, "Max message size cannot be greater than 65527"},
        {server, 0, Bytes(big), 0, kMalformedMessage, "Cannot send message of 0 bytes length"},
        {server, 3, Bytes(big), 10, kBadChannel, "Channel not exist"},
        {server, 0, nullptr, 10, kWrongOperation, "Data buffer is not initialized"},
        // PacketSize 1500 leaves 1472 bytes on every kind.
        {server, 0, Bytes(big), 1473, kMessageTooLong, "maximum message length should be less then {1472}"},
        {server, 1, Bytes(big), 1473, kMessageTooLong, "maximum message length should be less then {1472}"},
        {server, 2, Bytes(big), 1473, kMessageTooLong, "maximum message length should be less then {1472}"},
        // 33 fragments of 40 bytes do not fit the host's 32 prepared buffers.
        {server, 1, Bytes(big), 1300, kMessageTooLong, "more than the {32} a host can prepare"},
    };
    for (const StartCase& c : starts)
    {
        reports.Clear();
        uint8_t error = kOk;
        EXPECT_FALSE(manager.StartSendMulticast(c.host, c.channel, c.bytes, c.length, &error)) << c.length;
        EXPECT_EQ(c.error, error) << c.length << " on channel " << c.channel;
        if (c.report != nullptr)
        {
            EXPECT_EQ(1, reports.Count(c.report)) << c.report;
        }
        EXPECT_EQ(0, rig.Host(server).GetPreparedMulticastBufferCount());
    }

    uint8_t error = kOk;
    EXPECT_FALSE(manager.SendMulticast(server, onServer, &error));
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("No multicast/brodacst messages were initialized"));
    EXPECT_FALSE(manager.FinishSendMulticast(server, &error));
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("No Multicast operation was invoked"));

    // 1280 bytes on the fragmenting channel: 32 buffers. A second preparation is refused and the first stays.
    ASSERT_TRUE(manager.StartSendMulticast(server, 1, Bytes(big), 1280, &error));
    EXPECT_EQ(32, rig.Host(server).GetPreparedMulticastBufferCount());
    EXPECT_FALSE(manager.StartSendMulticast(server, 0, Bytes(big), 10, &error));
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("Previous multicast sending has not finished yet"));
    EXPECT_EQ(32, rig.Host(server).GetPreparedMulticastBufferCount());

    struct SendCase
    {
        int connection;
        uint8_t error;
        const char* report;
    };
    const SendCase sends[] = {
        {0, kBadConnection, "Only default connection can be used for multicast or broadcast sending"},
        {1, kBadConnection, "Only default connection can be used for multicast or broadcast sending"},
        {2, kBadConnection, "Only default connection can be used for multicast or broadcast sending"},
        {4, kBadConnection, "Connection Id is too large"},
    };
    for (const SendCase& c : sends)
    {
        reports.Clear();
        EXPECT_FALSE(manager.SendMulticast(server, c.connection, &error)) << c.connection;
        EXPECT_EQ(c.error, error) << c.connection;
        EXPECT_EQ(1, reports.Count(c.report)) << c.connection;
    }
    EXPECT_TRUE(manager.SendMulticast(server, 3, &error)) << "the default connection";
    EXPECT_FALSE(manager.SendMulticast(server + 7, 3, &error));
    EXPECT_EQ(kBadHost, error);
    EXPECT_TRUE(manager.FinishSendMulticast(server, &error));
    EXPECT_FALSE(manager.FinishSendMulticast(server, &error)) << "finished twice";
    EXPECT_EQ(kWrongOperation, error);

    std::vector<std::string> received;
    rig.StepUntil([&] {
        for (Event event = rig.Receive(client); event.type != kEventNone; event = rig.Receive(client))
            if (event.type == kEventData)
                received.push_back(event.data);
        return !received.empty();
    });
    EXPECT_EQ(received, std::vector<std::string>{big.substr(0, 1280)});

    // A disconnected default slot is refused.
    ASSERT_TRUE(manager.Disconnect(server, 3, &error));
    rig.Step();
    ASSERT_TRUE(manager.StartSendMulticast(server, 0, Bytes(big), 10, &error));
    EXPECT_FALSE(manager.SendMulticast(server, 3, &error));
    EXPECT_EQ(kBadConnection, error);
    EXPECT_TRUE(manager.FinishSendMulticast(server, &error));
}

TEST(QNetMulticast, ALatestStateMulticastReplacesTheChannelsPendingMessage)
{
    Rig rig;
    Star star(rig, ConfigWith({kQosStateUpdate}), 2);
    ASSERT_TRUE(star.connected);
    QNetManager& manager = rig.Manager();
    uint8_t error = kOk;
    ASSERT_TRUE(manager.Send(star.server, star.leaves[0].serverConnection, 0, Bytes(std::string("old")), 3, &error));
    const std::string state = "state 2";
    ASSERT_TRUE(manager.StartSendMulticast(star.server, 0, Bytes(state), int(state.size()), &error));
    for (const Star::Leaf& leaf : star.leaves)
        ASSERT_TRUE(manager.SendMulticast(star.server, leaf.serverConnection, &error));
    ASSERT_TRUE(manager.FinishSendMulticast(star.server, &error));
    const auto received = star.ReceiveOnEveryClient(1);
    EXPECT_EQ(received[0], std::vector<std::string>{state}) << "the older state never left";
    EXPECT_EQ(received[1], std::vector<std::string>{state});
}
