#include "QNetTestRig.h"

#include <gtest/gtest.h>

using namespace qnettest;

namespace
{
// A datagram crafted against the server's connection record: `session` and `sequence` make it
// pass the checks before the one a case is about.
struct Crafted
{
    uint16_t connection;
    uint16_t sequence;
    uint16_t session;
};
typedef std::vector<uint8_t> (*Build)(const Crafted&);

std::vector<uint8_t> UserHeader(const Crafted& c, uint16_t acked = 0, uint32_t mask = 0)
{
    std::vector<uint8_t> bytes(12);
    WriteUserPacketHeader(bytes.data(), c.connection, c.sequence, c.session, 1, acked, mask);
    return bytes;
}

std::vector<uint8_t> With(std::vector<uint8_t> bytes, std::initializer_list<uint8_t> tail)
{
    bytes.insert(bytes.end(), tail);
    return bytes;
}

struct Case
{
    const char* name;
    Build build;
    const char* warning;
    bool closes;
};

const Case kCases[] = {
    {"five bytes", [](const Crafted&) { return std::vector<uint8_t>{0, 1, 0, 0, 0}; },
     "Warning: Received packet has size less than Packet header, possible hack attack", false},
    {"id equal to the slot count", [](const Crafted& c) { return With({0, 3, 0, 1, uint8_t(c.session >> 8), uint8_t(c.session)}, {}); },
     "Warning: wrong connectionId in received user packet", false},
    {"wrong session", [](const Crafted& c) { return UserHeader({c.connection, c.sequence, uint16_t(c.session ^ 0x0100)}); },
     "Warning: received user packet belongs to wrong session", false},
    {"too short for the acknowledgements",
     [](const Crafted& c) { auto b = UserHeader(c); b.resize(9); return b; },
     "Warning: received packet too short to hold regular acks, connection {1} will be closed", true},
    {"channel that does not exist", [](const Crafted& c) { return With(UserHeader(c), {2, 0, 3}); },
     "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will be closed. Connection {1}, channel {2}", true},
    {"length over the bytes left", [](const Crafted& c) { return With(UserHeader(c), {0, 0, 40, 0, 1}); },
     "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {1}", true},
    {"length zero", [](const Crafted& c) { return With(UserHeader(c), {0, 0, 0}); },
     "Warning: this packet is not well formed.", true},
    {"two bytes after a message", [](const Crafted& c) { return With(UserHeader(c), {0, 0, 6, 0, 1, 'x', 0, 0}); },
     "Warning: not well formed packet received; connection. Possible hack attack, connection will be closed. Connection {1}", true},
    {"fragment count zero", [](const Crafted& c) { return With(UserHeader(c), {1, 0, 9, 0, 1, 1, 0, 0, 'x'}); },
     "Warning: this packet is not well formed.", true},
    {"fragment index at its count", [](const Crafted& c) { return With(UserHeader(c), {1, 0, 9, 0, 1, 1, 3, 3, 'x'}); },
     "Warning: this packet is not well formed.", true},
    {"acknowledgement 513 behind", [](const Crafted& c) { return With(UserHeader(c, uint16_t(-513), 1), {0, 0, 6, 0, 1, 'x'}); },
     "Warning: Incoming message has out of window acknowledged id; connection {1} ack Id {65023} out Id {0}", false},
    {"system packet of 11 bytes", [](const Crafted&) { return std::vector<uint8_t>{0, 0, kPing, 0, 0, 0, 0, 0, 0, 0, 1}; },
     "Warning: received system packet has size less than system message header, possible hack attack", false},
    {"system packet of an unknown kind", [](const Crafted&) { return std::vector<uint8_t>(16, 0); },
     "Warning: received unknown type of system request", false},
    {"system packet for a slot out of range",
     [](const Crafted&) { std::vector<uint8_t> b(16, 0); b[2] = kDisconnect; b[10] = 9; return b; },
     "Warning: received system packet has wrong connection id", false},
    {"system packet of another session",
     [](const Crafted& c) { std::vector<uint8_t> b(16, 0); BuildDisconnect(b.data(), uint16_t(c.session ^ 1), 2, 1, 0); return b; },
     "Warning: received system packet belongs to wrong session", false},
    {"short disconnect", [](const Crafted&) { std::vector<uint8_t> b(12, 0); b[2] = kDisconnect; b[10] = 1; return b; },
     "Warning: received system packet has size less than system message header, possible hack attack", false},
    {"ping of the wrong length",
     [](const Crafted& c) { std::vector<uint8_t> b(20, 0); b[2] = kPing; b[3] = uint8_t(c.sequence >> 8); b[4] = uint8_t(c.sequence); b[5] = uint8_t(c.session >> 8); b[6] = uint8_t(c.session); b[10] = 1; return b; },
     "Warning: malformed ping received", false},
};
}  // namespace

TEST(QNetMalformed, EveryClassificationWarningFromACraftedDatagram)
{
    for (const Case& c : kCases)
    {
        QNetReportCapture capture;
        Rig rig;
        const ConnectionConfig config = ConfigWith({kQosReliableKind, kQosReliableFragmented});
        const int server = rig.AddHost(config, 1);
        const int client = rig.AddHost(config, 1);
        int serverConnection = 0, clientConnection = 0;
        ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection)) << c.name;
        ASSERT_EQ(serverConnection, 1);
        const QNetConnection& record = rig.Host(server).Connection(serverConnection);
        const Crafted crafted{1, uint16_t(record.m_SequenceNewest + 1), record.m_PeerSession};
        const std::vector<uint8_t> bytes = c.build(crafted);
        int family = 0;
        UdpSocket attacker(OpenHostSocket("127.0.0.1", 0, &family), family);
        sockaddr_storage address;
        const int length = ParseAddress("127.0.0.1", rig.Port(server), &address, sizeof(address), kFamilyIPv4);
        attacker.SendTo(bytes.data(), bytes.size(), &address, length);
        capture.Clear();
        rig.Step();
        EXPECT_EQ(capture.Count(c.warning), 1) << c.name;
        Event event = rig.Receive(server);
        while (event.type == kEventData)
            event = rig.Receive(server);
        if (c.closes)
        {
            EXPECT_EQ(event.type, kEventDisconnect) << c.name;
            EXPECT_EQ(event.error, kMalformedMessage) << c.name;
        }
        else
        {
            EXPECT_EQ(event.type, kEventNone) << c.name;
            EXPECT_EQ(rig.Host(server).Slot(1).State(), uint32_t(kConnected)) << c.name;
        }
    }
}

TEST(QNetMalformed, DuplicatePacketIsDropped)
{
    QNetReportCapture capture;
    Rig rig;
    const ConnectionConfig config = ConfigWith({kQosReliableKind, kQosReliableFragmented});
    const int server = rig.AddHost(config, 1);
    const int client = rig.AddHost(config, 1);
    int serverConnection = 0, clientConnection = 0;
    ASSERT_TRUE(rig.Handshake(server, client, &serverConnection, &clientConnection));
    const QNetConnection& record = rig.Host(server).Connection(serverConnection);
    std::vector<uint8_t> bytes(12);
    WriteUserPacketHeader(bytes.data(), 1, uint16_t(record.m_SequenceNewest + 1), record.m_PeerSession, 1, 0, 0);
    bytes.insert(bytes.end(), {0, 0, 7, 0, 1, 'o', 'k'});
    int family = 0;
    UdpSocket attacker(OpenHostSocket("127.0.0.1", 0, &family), family);
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", rig.Port(server), &address, sizeof(address), kFamilyIPv4);
    // The packet, a later one, then the first again: its bit in the sequence window is set.
    std::vector<uint8_t> later(12);
    WriteUserPacketHeader(later.data(), 1, uint16_t(record.m_SequenceNewest + 2), record.m_PeerSession, 1, 0, 0);
    attacker.SendTo(bytes.data(), bytes.size(), &address, length);
    attacker.SendTo(later.data(), later.size(), &address, length);
    attacker.SendTo(bytes.data(), bytes.size(), &address, length);
    rig.Step();
    EXPECT_EQ(capture.Count("Warning: Packet has been already received, connection {1}"), 1);
    Event event = rig.Receive(server);
    EXPECT_EQ(event.type, kEventData);
    EXPECT_EQ(event.data, "ok");
    EXPECT_EQ(rig.Receive(server).type, kEventNone);
}
