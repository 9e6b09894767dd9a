// Peers on 127.0.0.1, each bound to a port the system chose, run on the test's thread with clocks the
// test moves: handshakes and refusals, a silent socket, disconnections and time-outs, reliable
// ordered delivery through a forwarder that drops datagrams, stamps, unconnected pings and calls
// by name. The waits only wait for the loopback to hand over datagrams; no outcome depends on speed.

#include "Platform/PeerKit/RakPeerInterface.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A copy of one packet that outlives DeallocatePacket. The message id is repeated in bytes[0], so
// the payload starts at bytes[1].
struct Received
{
    uint8_t id;
    SystemAddress from;
    RakNetGUID guid;
    std::vector<uint8_t> bytes;
};

// A peer with a clock of its own that moves only when a test or Pump changes `now`. The clock
// function holds `this`, so a TestPeer must stay where it was built. It is declared ahead of
// `peer` because members are destroyed in reverse order, which keeps the clock's value alive until
// the peer is gone.
struct TestPeer
{
    uint64_t now = 1000000;
    std::unique_ptr<RakPeerInterface> peer = std::make_unique<RakPeerInterface>();
    std::vector<Received> log;

    TestPeer(uint16_t slots, uint16_t incoming)
    {
        // The choice of thread has to be made before Startup, and the clock is set here too so
        // that the peer starts on test time.
        peer->SetRunOnCallerThread(true);
        peer->SetClock([this] { return now; });
        SocketDescriptor socket(0, "127.0.0.1");
        EXPECT_TRUE(peer->Startup(slots, 0, &socket, 1));
        peer->SetMaximumIncomingConnections(incoming);
    }
    uint16_t Port() const { return peer->GetInternalID().port; }
    SystemAddress Address() const { return peer->GetInternalID(); }
    // Empties the peer's queue into the log, in order of arrival. The bytes are copied before the
    // packet is given back, since its memory belongs to the peer.
    void Drain()
    {
        while (Packet* p = peer->Receive())
        {
            log.push_back(Received{p->data[0], p->systemAddress, p->guid, std::vector<uint8_t>(p->data, p->data + p->length)});
            peer->DeallocatePacket(p);
        }
    }
    int Count(uint8_t id) const
    {
        int n = 0;
        for (const Received& r : log)
            n += r.id == id ? 1 : 0;
        return n;
    }
    // The pointer leads into `log` and goes stale when a later Drain makes the vector grow, so
    // copy the entry if the test pumps again.
    const Received* First(uint8_t id) const
    {
        for (const Received& r : log)
            if (r.id == id)
                return &r;
        return nullptr;
    }
};

// Runs every peer (and the extra step) round after round, each round `step` ms later on every
// peer's clock, until `done` holds; false when it never does within the rounds.
bool Pump(std::vector<TestPeer*> peers, const std::function<bool()>& done, uint64_t step = 10, int rounds = 20000,
          const std::function<void()>& extra = {})
{
    // `done` is checked before the clocks move, so a successful Pump leaves `now` at the time of
    // the round that satisfied it. The defaults allow 20000 rounds of 10 ms, which is 200 s of
    // test time.
    for (int round = 0; round < rounds; ++round)
    {
        for (TestPeer* p : peers)
        {
            p->peer->Update(1);
            p->Drain();
        }
        // Runs after the peers have sent, so a forwarder here passes on this round's datagrams for
        // the next round.
        if (extra)
            extra();
        if (done())
            return true;
        // The same step is added to each clock, so a lead that a test gave one peer stays
        // constant.
        for (TestPeer* p : peers)
            p->now += step;
    }
    return false;
}

// The address is in network byte order, as SystemAddress takes it here, while the ports in these
// tests are kept in host order.
uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A plain UDP socket on 127.0.0.1 with a port the system chose.
struct UdpSocket
{
    // Non-blocking, because ReadAll reads until the socket reports that nothing is left; a
    // blocking socket would hang there.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    uint16_t port = 0;
    UdpSocket()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = Loopback();
        socklen_t length = sizeof(address);
        EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        // Port 0 was bound, so only getsockname can tell which port the system picked.
        EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
        port = ntohs(address.sin_port);
    }
    ~UdpSocket() { close(fd); }
    // Every datagram waiting, each with its sender's port; waits up to waitMs for the first.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> ReadAll(int waitMs)
    {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, waitMs);
        // A datagram longer than this buffer is cut to 2048 bytes, which limits what a forwarder
        // built on ReadAll can pass on whole.
        uint8_t buffer[2048];
        for (;;)
        {
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            // An empty queue gives -1 and ends the loop. A datagram of length 0 gives 0 and is
            // still recorded.
            if (n < 0)
                break;
            out.emplace_back(ntohs(from.sin_port), std::vector<uint8_t>(buffer, buffer + n));
        }
        return out;
    }
    void SendTo(uint16_t to, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = Loopback();
        address.sin_port = htons(to);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
};

bool Connect(TestPeer& client, TestPeer& server, const char* password = nullptr)
{
    return client.peer->Connect("127.0.0.1", server.Port(), password, password != nullptr ? int(std::strlen(password)) : 0);
}

// The first byte of the text serves as the message id, which is why the tests start their texts
// with values such as 0x80.
bool SendText(TestPeer& from, const SystemAddress& to, const std::string& text, PacketReliability reliability = RELIABLE_ORDERED)
{
    return from.peer->Send(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), HIGH_PRIORITY, reliability, 0, to, false);
}
}  // namespace

TEST(Peer, ConnectsAndCarriesMessagesBothWays)
{
    // The client allows no incoming connections; it only needs a slot for the one it opens itself.
    TestPeer server(6, 4), client(2, 0);
    ASSERT_NE(server.Port(), 0);
    ASSERT_TRUE(Connect(client, server));
    EXPECT_FALSE(Connect(client, server)) << "a second attempt at the same system is refused";
    ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(ID_NEW_INCOMING_CONNECTION) && client.Count(ID_CONNECTION_REQUEST_ACCEPTED); }));
    // Copied rather than referenced, because the Pump calls further down add to the logs.
    const Received accepted = *client.First(ID_CONNECTION_REQUEST_ACCEPTED);
    const Received incoming = *server.First(ID_NEW_INCOMING_CONNECTION);
    EXPECT_EQ(accepted.from, SystemAddress(Loopback(), server.Port()));
    EXPECT_EQ(incoming.from, SystemAddress(Loopback(), client.Port()));
    EXPECT_EQ(accepted.guid, server.peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    EXPECT_EQ(incoming.guid, client.peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    // Nothing translates addresses on the loopback, so the address the server saw is the one the
    // client is bound to.
    EXPECT_EQ(client.peer->GetExternalID(UNASSIGNED_SYSTEM_ADDRESS), client.Address());
    EXPECT_EQ(std::string(incoming.from.ToString().c_str()), "127.0.0.1:" + std::to_string(client.Port()));
    EXPECT_STREQ(incoming.from.ToString(false).c_str(), "127.0.0.1");
    EXPECT_EQ(std::string(incoming.guid.ToString().c_str()), std::to_string(incoming.guid.g));
    EXPECT_STREQ(UNASSIGNED_SYSTEM_ADDRESS.ToString().c_str(), "UNASSIGNED_SYSTEM_ADDRESS");
    EXPECT_STREQ(UNASSIGNED_RAKNET_GUID.ToString().c_str(), "UNASSIGNED_RAKNET_GUID");
    EXPECT_TRUE(server.peer->IsConnected(incoming.from));
    EXPECT_EQ(server.peer->NumberOfConnections(), 1);

    ASSERT_TRUE(SendText(client, accepted.from, "\x80hello"));
    // The literal is in two parts because \x takes in as many hex digits as follow, and the `a` of
    // "answer" is one.
    ASSERT_TRUE(SendText(server, incoming.from, "\x81" "answer", UNRELIABLE));
    EXPECT_FALSE(SendText(server, SystemAddress(Loopback(), 9), "\x80")) << "no connection to that system";
    ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(0x80) && client.Count(0x81); }));
    EXPECT_EQ(std::string(server.First(0x80)->bytes.begin(), server.First(0x80)->bytes.end()), "\x80hello");
    EXPECT_EQ(std::string(client.First(0x81)->bytes.begin(), client.First(0x81)->bytes.end()), "\x81" "answer");
    // The keep-alive pings measured the round trip (fake milliseconds: a few rounds at most).
    ASSERT_TRUE(Pump({&server, &client}, [&] { return client.peer->GetLastPing(accepted.from) >= 0; }));
    // The limit is in test time, where a round is 10 ms, so a slow machine does not stretch the
    // measured value.
    EXPECT_LE(client.peer->GetLastPing(accepted.from), 100);
}

TEST(Peer, RefusalsArriveAsTheirMessages)
{
    struct Case
    {
        const char* name;
        const char* serverPassword;
        const char* clientPassword;
        uint16_t incoming;
        uint8_t expected;
    };
    // Passwords must match exactly, case included, and a password offered to a server that has
    // none is refused as well. The last case has no password on either side, so only the limit of
    // 0 can refuse it.
    const Case cases[] = {
        {"matching password", "secret", "secret", 2, ID_CONNECTION_REQUEST_ACCEPTED},
        {"wrong password", "secret", "secreT", 2, ID_INVALID_PASSWORD},
        {"missing password", "secret", nullptr, 2, ID_INVALID_PASSWORD},
        {"password nobody asked for", nullptr, "x", 2, ID_INVALID_PASSWORD},
        {"no incoming connections", nullptr, nullptr, 0, ID_NO_FREE_INCOMING_CONNECTIONS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestPeer server(4, c.incoming), client(2, 0);
        if (c.serverPassword != nullptr)
            server.peer->SetIncomingPassword(c.serverPassword, int(std::strlen(c.serverPassword)));
        ASSERT_TRUE(Connect(client, server, c.clientPassword));
        // Waits for whatever the client hears first, so an unexpected message fails the id check
        // at once instead of running out the rounds.
        ASSERT_TRUE(Pump({&server, &client}, [&] { return !client.log.empty(); }));
        EXPECT_EQ(client.log[0].id, c.expected);
        EXPECT_EQ(client.log[0].from, SystemAddress(Loopback(), server.Port()));
        // A refused client must leave no trace on the server's side either.
        EXPECT_EQ(server.Count(ID_NEW_INCOMING_CONNECTION), c.expected == ID_CONNECTION_REQUEST_ACCEPTED ? 1 : 0);
    }
    // The password reads back in two calls: the length, then the bytes.
    TestPeer server(4, 1);
    server.peer->SetIncomingPassword("secret", 6);
    int length = 0;
    server.peer->GetIncomingPassword(nullptr, &length);
    ASSERT_EQ(length, 6);
    // Six bytes with no room for a terminator, so the string is built with an explicit length.
    // `length` still holds 6 from the first call and now serves as the buffer's size.
    char text[6];
    server.peer->GetIncomingPassword(text, &length);
    EXPECT_EQ(std::string(text, 6), "secret");
}

TEST(Peer, TheLimitCountsConnectedClients)
{
    // The server has four slots but admits one incoming connection, so the second client is turned
    // away by the incoming limit while slots are still free.
    TestPeer server(4, 1), first(2, 0), second(2, 0);
    ASSERT_TRUE(Connect(first, server));
    ASSERT_TRUE(Pump({&server, &first}, [&] { return first.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }));
    ASSERT_TRUE(Connect(second, server));
    ASSERT_TRUE(Pump({&server, &second}, [&] { return !second.log.empty(); }));
    EXPECT_EQ(second.log[0].id, ID_NO_FREE_INCOMING_CONNECTIONS);
}

TEST(Peer, ASilentSystemGetsEveryAttemptThenTheAttemptFails)
{
    UdpSocket silent;
    TestPeer client(2, 0);
    // Twelve requests 50 ms apart take about 600 ms of test time. The rounds step by 25 ms, half
    // the interval, so no two requests fall due in the same round.
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", silent.port, nullptr, 0, 0, 12, 50));
    size_t requests = 0;
    // Reads the socket on the way without waiting, so requests do not pile up in it.
    ASSERT_TRUE(Pump({&client}, [&] { return !client.log.empty(); }, 25, 20000, [&] { requests += silent.ReadAll(0).size(); }));
    EXPECT_EQ(client.log[0].id, ID_CONNECTION_ATTEMPT_FAILED);
    EXPECT_EQ(client.log[0].from, SystemAddress(Loopback(), silent.port));
    // Every request was sent before the failure; collect the ones the loopback still holds.
    while (requests < 12)
    {
        // The 5 s are real time and are spent in full only when a request is missing; an empty
        // read ends the loop and lets the count below fail.
        const size_t more = silent.ReadAll(5000).size();
        if (more == 0)
            break;
        requests += more;
    }
    EXPECT_EQ(requests, 12u);
    // The failure is reported once, with nothing before or after it.
    EXPECT_EQ(client.log.size(), 1u);
}

// Runs each way of ending a connection on a fresh pair of peers, then compares what the two ends
// hear with the table. The client is the closing end in each case; in kBothAtOnce the server
// closes as well.
TEST(Peer, DisconnectionsAndSilenceEndConnections)
{
    // Shutdown and a closed connection tell the other end (19); a peer that vanishes without a
    // word is lost after its silence limit (20). The closing end hears its own close once (19 when
    // confirmed or silent, 20 when the confirmation never came); a peer that shut down hears nothing.
    enum Way
    {
        kShutdown,
        kNotified,
        kSilent,
        kNotifiedUnheard,  // the other end reads nothing until the closing end gave up
        kBothAtOnce
    };
    struct Case
    {
        Way way;
        uint8_t serverHears;
        // An int rather than an id type, so that -1 can stand for silence; it is cast back to
        // uint8_t once that case has been left behind.
        int closingEndHears;  // the id, or -1 for nothing
    };
    const Case cases[] = {{kShutdown, ID_DISCONNECTION_NOTIFICATION, -1},
                          {kNotified, ID_DISCONNECTION_NOTIFICATION, ID_DISCONNECTION_NOTIFICATION},
                          {kSilent, ID_CONNECTION_LOST, ID_DISCONNECTION_NOTIFICATION},
                          {kNotifiedUnheard, ID_DISCONNECTION_NOTIFICATION, ID_CONNECTION_LOST},
                          {kBothAtOnce, ID_DISCONNECTION_NOTIFICATION, ID_DISCONNECTION_NOTIFICATION}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(int(test.way));
        TestPeer server(4, 2), client(2, 0);
        ASSERT_TRUE(Connect(client, server));
        ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(ID_NEW_INCOMING_CONNECTION) == 1 && !client.log.empty(); }));
        const SystemAddress serverAddress(Loopback(), server.Port());
        const SystemAddress clientAddress(Loopback(), client.Port());
        // Drops the connection notice, so from here on the log shows only how the connection ends.
        client.log.clear();
        if (test.way == kShutdown)
            client.peer->Shutdown(0);
        else if (test.way == kSilent)
            client.peer->CloseConnection(serverAddress, false);
        else
            client.peer->CloseConnection(serverAddress, true);
        // No peer has run since the client's close, so the server closes without having read the
        // notification and the two notifications cross.
        if (test.way == kBothAtOnce)
            server.peer->CloseConnection(clientAddress, true);
        // The connection counts as gone from the moment of the close, even while a confirmation is
        // still awaited.
        EXPECT_FALSE(client.peer->IsConnected(serverAddress));
        if (test.way == kNotifiedUnheard)
        {
            // Only the closing end runs: it gives up on the confirmation after its linger. (The
            // other end reads the notification later, and its confirmation then finds nothing.)
            const uint64_t start = client.now;
            // Only the client's clock moves here. 500 rounds of 10 ms allow 5 s, well short of the
            // default silence limit of 10 s.
            ASSERT_TRUE(Pump({&client}, [&] { return client.Count(ID_CONNECTION_LOST) == 1; }, 10, 500));
            EXPECT_LT(client.now - start, 2000u) << "the linger, not the silence limit";
            // Brings the server's halted clock up to the client's. The jump stays under about 2 s,
            // so the server reads the waiting notification instead of timing the connection out.
            client.now = server.now = client.now + 10;
        }
        const uint64_t start = server.now;
        ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(test.serverHears) == 1; }, 100));
        EXPECT_EQ(server.First(test.serverHears)->from, clientAddress);
        EXPECT_EQ(server.peer->NumberOfConnections(), 0);
        if (test.serverHears == ID_CONNECTION_LOST)
        {
            // Pump returned before moving the clocks, so `start` is the time of the last round the
            // server ran before the silence began.
            EXPECT_GE(server.now - start, 10000u) << "lost only after the default silence limit";
        }
        // Both ends run on a while longer: nothing more is heard of the connection.
        Pump({&server, &client}, [] { return false; }, 100, 150);
        // The 150 extra rounds of 100 ms make 15 s, longer than the silence limit, so a
        // half-closed connection that timed out late would show up. Adding both ids catches a
        // second ending of either kind.
        EXPECT_EQ(server.Count(ID_CONNECTION_LOST) + server.Count(ID_DISCONNECTION_NOTIFICATION), 1);
        const int closingEndHeard = client.Count(ID_DISCONNECTION_NOTIFICATION) + client.Count(ID_CONNECTION_LOST);
        if (test.closingEndHears < 0)
        {
            EXPECT_EQ(closingEndHeard, 0) << "a peer that shut down is told nothing";
            continue;
        }
        EXPECT_EQ(closingEndHeard, 1) << "the closing end hears its close once";
        ASSERT_NE(client.First(uint8_t(test.closingEndHears)), nullptr);
        EXPECT_EQ(client.First(uint8_t(test.closingEndHears))->from, serverAddress);
        EXPECT_EQ(client.peer->NumberOfConnections(), 0);
    }
}

// Puts a forwarder between the peers that loses every fifth datagram in either direction, then
// checks that 10000 numbered messages and one long one arrive complete, once and in order.
TEST(Peer, ReliableOrderedSurvivesADroppingForwarder)
{
    TestPeer server(4, 2), client(2, 0);
    // About 12 days of test time. The longest Pump below covers 200000 rounds of 50 ms, or 10000
    // s, so lost datagrams can delay the messages but not time the connection out.
    server.peer->SetDefaultTimeout(1u << 30);
    client.peer->SetDefaultTimeout(1u << 30);
    UdpSocket forwarder;
    uint16_t clientPort = 0;
    int seen = 0, dropped = 0;
    auto forward = [&] {
        for (auto& [from, bytes] : forwarder.ReadAll(0))
        {
            // Datagrams not from the server are taken to be the client's, which is how the
            // forwarder learns the port for answers. The client sends first, so the port is known
            // before the server has anything to answer.
            if (from != server.Port())
                clientPort = from;
            // Counting makes the loss follow the order of arrival instead of chance. The handshake
            // passes through here too, so its datagrams are dropped as well.
            if (++seen % 5 == 0)
            {
                ++dropped;
                continue;
            }
            // Sent from the forwarder's own port, so each peer takes the forwarder for its other
            // end. The client therefore addresses the server as `via` below.
            forwarder.SendTo(from == server.Port() ? clientPort : server.Port(), bytes);
        }
    };
    // Up to 100 attempts, since requests and answers can be lost on the way.
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", forwarder.port, nullptr, 0, 0, 100, 50));
    ASSERT_TRUE(Pump({&server, &client}, [&] { return client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }, 10, 20000, forward));
    const SystemAddress via(Loopback(), forwarder.port);
    const int kMessages = 10000;
    // Longer than the forwarder's 2048-byte buffer, so it can arrive whole only if the peer
    // spreads it over several datagrams.
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    // Replaces the first pattern byte with an id of its own, so the long message can be told from
    // the numbered ones.
    big[0] = 0x90;
    for (int i = 0; i < kMessages; ++i)
    {
        // The id, then the number with its high byte first: 300 travels as 00 00 01 2C.
        const uint8_t message[5] = {0x80, uint8_t(i >> 24), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
        ASSERT_TRUE(client.peer->Send(message, 5, HIGH_PRIORITY, RELIABLE_ORDERED, 0, via, false));
        // Sent right after number 5000 on the same ordering channel, so it must arrive between
        // 5000 and 5001.
        if (i == kMessages / 2)
        {
            ASSERT_TRUE(client.peer->Send(big.data(), uint32_t(big.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, via, false));
        }
    }
    ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(0x80) == kMessages && server.Count(0x90) == 1; }, 50, 200000, forward))
        << server.Count(0x80) << " arrived";
    // Guards the test itself: without real losses the order check would prove little.
    EXPECT_GT(dropped, 100);
    int expected = 0;
    for (const Received& r : server.log)
    {
        if (r.id == 0x90)
        {
            // Numbers 0 to 5000 have been seen by then, so the next one expected is 5001.
            EXPECT_EQ(expected, kMessages / 2 + 1) << "the long message keeps its place";
            EXPECT_EQ(r.bytes, big);
            continue;
        }
        // The log also holds the connection notice, which is not part of the sequence.
        if (r.id != 0x80)
            continue;
        ASSERT_EQ(r.bytes.size(), 5u);
        const int value = r.bytes[1] << 24 | r.bytes[2] << 16 | r.bytes[3] << 8 | r.bytes[4];
        // A gap, a repeat or a swap breaks this equality at the first wrong message; the count
        // awaited above rules out a missing tail.
        ASSERT_EQ(value, expected) << "out of order or repeated";
        ++expected;
    }
}

TEST(Peer, StampsArriveInTheReceiversClock)
{
    TestPeer server(4, 2), client(2, 0);
    // Set before connecting, so the lead is in place when the clocks are first compared. Pump
    // keeps it at 5000 ms.
    client.now = server.now + 5000;  // the client's clock leads by 5 s
    ASSERT_TRUE(Connect(client, server));
    ASSERT_TRUE(Pump({&server, &client}, [&] { return client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }));
    const SystemAddress serverAddress(Loopback(), server.Port());
    const SystemAddress clientAddress(Loopback(), client.Port());
    // The stamp can be corrected only once the clock difference is known, so both ends must have a
    // ping answered before the message is sent.
    ASSERT_TRUE(Pump({&server, &client}, [&] { return client.peer->GetLastPing(serverAddress) >= 0 && server.peer->GetLastPing(clientAddress) >= 0; }));
    const uint64_t sentAt = server.now;
    // Byte 0 marks a stamped message, bytes 1 to 8 carry the stamp with its high byte first, and
    // byte 9 is the id of the message proper.
    uint8_t message[10] = {ID_TIMESTAMP};
    for (int i = 0; i < 8; ++i)
        message[1 + i] = uint8_t(sentAt >> (56 - 8 * i));
    message[9] = 0x85;
    ASSERT_TRUE(server.peer->Send(message, 10, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    // The stamp stays in front on arrival, so the message is logged under ID_TIMESTAMP and not
    // under 0x85.
    ASSERT_TRUE(Pump({&server, &client}, [&] { return client.Count(ID_TIMESTAMP) == 1; }));
    const std::vector<uint8_t>& bytes = client.First(ID_TIMESTAMP)->bytes;
    uint64_t stamp = 0;
    for (int i = 0; i < 8; ++i)
        stamp = stamp << 8 | bytes[1 + i];
    // Signed, because the estimate may fall on either side. A stamp of 1000100 on the server
    // should read about 1005100 on the client.
    const int64_t error = int64_t(stamp) - int64_t(sentAt + 5000);
    EXPECT_LE(std::llabs(error), client.peer->GetLastPing(serverAddress)) << "within the round trip of the client's clock";
    EXPECT_EQ(bytes[9], 0x85);
}

TEST(Peer, UnconnectedPingIsAnsweredWithAPong)
{
    TestPeer server(4, 2), pinger(2, 0);
    ASSERT_TRUE(pinger.peer->Ping("127.0.0.1", server.Port(), false));
    // Still the time of the ping, because the clock does not move until Pump runs.
    const uint64_t sentAt = pinger.now;
    ASSERT_TRUE(Pump({&server, &pinger}, [&] { return pinger.Count(ID_PONG) == 1; }));
    const Received& pong = *pinger.First(ID_PONG);
    ASSERT_EQ(pong.bytes.size(), 5u);
    // The pong has room for 4 bytes of time, so only the low 32 bits of the clock are compared.
    EXPECT_EQ(uint32_t(pong.bytes[1] << 24 | pong.bytes[2] << 16 | pong.bytes[3] << 8 | pong.bytes[4]), uint32_t(sentAt));
    EXPECT_EQ(pong.from, SystemAddress(Loopback(), server.Port()));
    EXPECT_EQ(pong.guid, server.peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    // Being pinged does not take up a connection.
    EXPECT_EQ(server.peer->NumberOfConnections(), 0);
    // The .invalid domain is reserved and never resolves, so the ping fails at the address.
    EXPECT_FALSE(pinger.peer->Ping("no such host.invalid", server.Port(), false));
}

namespace
{
struct Call
{
    std::vector<uint8_t> input;
    uint32_t bits;
    SystemAddress sender;
};
// RPCFunction is a plain function pointer and cannot carry a test's state, so the calls are
// collected in a global that the test clears first.
std::vector<Call> gCalls;
void RecordCall(RPCParameters* p)
{
    // Rounds the bits up to whole bytes: 13 bits give (13 + 7) / 8 = 2. The input is copied so
    // that the record does not depend on the message's buffer.
    gCalls.push_back(Call{std::vector<uint8_t>(p->input, p->input + (p->numberOfBitsOfData + 7) / 8), p->numberOfBitsOfData, p->sender});
}
}  // namespace

TEST(Peer, CallsByNameRunTheRegisteredFunction)
{
    gCalls.clear();
    TestPeer server(4, 2), client(2, 0);
    server.peer->RegisterAsRemoteProcedureCall("__RPCRecord", RecordCall);
    ASSERT_TRUE(Connect(client, server));
    ASSERT_TRUE(Pump({&server, &client}, [&] { return client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }));
    const SystemAddress serverAddress(Loopback(), server.Port());
    // The three bits past the 13 are zero, so the whole second byte can be compared with 0xC8
    // below.
    const char data[2] = {char(0xAB), char(0xC8)};  // 13 bits: 1010 1011 1100 1
    ASSERT_TRUE(client.peer->RPC("__RPCRecord", data, 13, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, false));
    ASSERT_TRUE(client.peer->RPC("__RPCRecord", data, 8, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, true));
    // The sender does not know which names the other end has registered, so sending succeeds and
    // the error appears only when the server handles the message.
    ASSERT_TRUE(client.peer->RPC("__RPCMissing", nullptr, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, false));
    // The stamped call begins with ID_TIMESTAMP, so both ids are counted to reach three.
    ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(ID_RPC) + server.Count(ID_TIMESTAMP) == 3; }));
    std::vector<std::string> errors;
    for (const Received& r : server.log)
        if (r.id == ID_RPC || r.id == ID_TIMESTAMP)
        {
            // Receiving a call does not run it; the registered function runs inside
            // HandleRPCPacket. The three share one ordered channel, so the errors come out in
            // sending order.
            const char* error = server.peer->HandleRPCPacket(r.bytes.data(), uint32_t(r.bytes.size()), r.from);
            errors.push_back(error != nullptr ? error : "");
        }
    EXPECT_EQ(errors, (std::vector<std::string>{"", "", "Remote procedure call is not registered"}));
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].bits, 13u);
    EXPECT_EQ(gCalls[0].input, (std::vector<uint8_t>{0xAB, 0xC8}));
    EXPECT_EQ(gCalls[0].sender, SystemAddress(Loopback(), client.Port()));
    EXPECT_EQ(gCalls[1].bits, 8u);
    EXPECT_EQ(gCalls[1].input, (std::vector<uint8_t>{0xAB}));
    // Cut and lying messages are refused with a text, never read past their end.
    const uint8_t cut[] = {ID_RPC, 0xFF};
    EXPECT_NE(server.peer->HandleRPCPacket(cut, sizeof(cut), serverAddress), nullptr);
    // Two of the stamp's eight bytes, and no call behind them.
    const uint8_t stampOnly[] = {ID_TIMESTAMP, 0, 0};
    EXPECT_NE(server.peer->HandleRPCPacket(stampOnly, sizeof(stampOnly), serverAddress), nullptr);
    // The refused messages must not have reached the function.
    EXPECT_EQ(gCalls.size(), 2u);
}

// The one test with real network threads and the real clock. It covers what the caller-thread
// tests leave out: that the threads start, queue messages for Receive and stop.
TEST(Peer, StartedOnItsOwnThreadItConnectsAndStops)
{
    RakPeerInterface server, client;
    // Port 0 lets both peers share the descriptor, since each bind gets a port of its own.
    SocketDescriptor socket(0, "127.0.0.1");
    ASSERT_TRUE(server.Startup(4, 1, &socket, 1));
    server.SetMaximumIncomingConnections(2);
    ASSERT_TRUE(client.Startup(2, 1, &socket, 1));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetInternalID().port, nullptr, 0));
    // The network threads do the work; this only waits for what they queue.
    bool accepted = false, incoming = false;
    // At least 5 s of real time before giving up; the loop ends as soon as both notices are in.
    for (int i = 0; i < 5000 && !(accepted && incoming); ++i)
    {
        usleep(1000);
        for (RakPeerInterface* p : {&server, &client})
            while (Packet* packet = p->Receive())
            {
                accepted |= p == &client && packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
                incoming |= p == &server && packet->data[0] == ID_NEW_INCOMING_CONNECTION;
                p->DeallocatePacket(packet);
            }
    }
    EXPECT_TRUE(accepted && incoming);
    // The server's thread is still running, so it can confirm within the 100 ms. The server itself
    // then stops without waiting.
    client.Shutdown(100);
    EXPECT_FALSE(client.IsActive());
    server.Shutdown(0);
}

TEST(Peer, ASecuredServerEncryptsItsConnectionsAndRefusesChangedDatagrams)
{
    const std::string marker = "PLAINTEXT-MARKER-0123456789";
    // The plain run is the control: it shows that the forwarder can find the marker when nothing
    // is encrypted, which gives its absence in the secured run a meaning.
    for (bool secured : {false, true})
    {
        SCOPED_TRACE(secured ? "secured" : "plain");
        TestPeer server(4, 2), client(2, 0);
        // Must come before the client connects, because security applies to connections accepted
        // from then on.
        if (secured)
            server.peer->InitializeSecurity(nullptr, nullptr);
        UdpSocket forwarder;
        uint16_t clientPort = 0;
        bool markerSeen = false, tamper = false;
        auto forward = [&] {
            for (auto& [from, bytes] : forwarder.ReadAll(0))
            {
                if (from != server.Port())
                    clientPort = from;
                // Searched in both directions and before any change is made, and the flag stays
                // set once the marker has been found.
                markerSeen |= std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
                // Short datagrams are passed over and only the client's are changed, so the server
                // is the end that has to notice.
                if (tamper && from == clientPort && bytes.size() > 20)
                {
                    bytes[bytes.size() / 2] ^= 0x40;  // one changed bit on the way, once
                    tamper = false;
                }
                forwarder.SendTo(from == server.Port() ? clientPort : server.Port(), bytes);
            }
        };
        ASSERT_TRUE(client.peer->Connect("127.0.0.1", forwarder.port, nullptr, 0));
        ASSERT_TRUE(Pump({&server, &client}, [&] { return client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }, 10, 20000, forward));
        const SystemAddress via(Loopback(), forwarder.port);
        // Switched on after the handshake, so the changed datagram belongs to an established
        // connection.
        tamper = true;
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(SendText(client, via, "\x80" + marker + std::to_string(i)));
        ASSERT_TRUE(Pump({&server, &client}, [&] { return server.Count(0x80) == 20; }, 50, 20000, forward));
        // Delivery is ordered, so number 19 comes last even when an earlier datagram had to be
        // sent again.
        EXPECT_EQ(std::string(server.log.back().bytes.begin(), server.log.back().bytes.end()), "\x80" + marker + "19");
        EXPECT_EQ(markerSeen, !secured) << "what the forwarder could read";
        // The changed datagram: a secured server drops it (the sender sends it again) and says so once.
        EXPECT_EQ(server.Count(ID_MODIFIED_PACKET), secured ? 1 : 0);
    }
}
