/*
 * Exercises channel delivery end to end: a client sends through a Forwarder to a server, and the
 * tests compare the texts that come out with those that went in. A test sets the forwarder's rule
 * to drop, duplicate or hold packets, then steps the Rig, which is what moves traffic, and drains
 * the server. The forwarder's record of packets toward the server lets some tests check the wire
 * bytes too. Each rule is installed after the handshake, so connecting is not disturbed.
 */
#include "QNetTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qnettest;

namespace
{
// A client connected to a server through a forwarder.
struct ForwardedPair
{
    // The server comes first because the forwarder needs its port, and m_Forward must be set
    // before the handshake, which already runs through the forwarder. The lambda keeps `this`, so
    // the pair must stay in place and the rig must not be stepped once the pair is gone.
    explicit ForwardedPair(const ConnectionConfig& config, Rig& rig) : rig(rig)
    {
        server = rig.AddHost(config, 2);
        client = rig.AddHost(config, 2);
        forwarder.reset(new Forwarder(rig.Port(server)));
        rig.m_Forward = [this] { forwarder->Pump(); };
        connected = rig.Handshake(server, client, &serverConnection, &clientConnection, forwarder->Port());
    }
    // Sends from the client. The result code goes to a local when the caller passes no error
    // pointer.
    bool Send(int channel, const std::string& text, uint8_t* error = nullptr)
    {
        uint8_t ignored = kOk;
        return rig.Manager().Send(client, clientConnection, channel, reinterpret_cast<const uint8_t*>(text.data()),
                                  int(text.size()), error ? error : &ignored);
    }
    // Drains the server's queue until it reports nothing. Events other than data are discarded, so
    // a test that cares about them cannot use this.
    std::vector<std::string> ReceiveAll()
    {
        std::vector<std::string> texts;
        for (;;)
        {
            Event event = rig.Receive(server);
            if (event.type == kEventNone)
                return texts;
            if (event.type == kEventData)
                texts.push_back(event.data);
        }
    }
    int UserPacketsToServer() const
    {
        int count = 0;
        // System packets start with two zero bytes; a nonzero connection id there marks a user
        // packet.
        for (const auto& packet : forwarder->m_SeenToServer)
            count += (packet[0] | packet[1]) != 0 ? 1 : 0;
        return count;
    }

    Rig& rig;
    std::unique_ptr<Forwarder> forwarder;
    int server = -1, client = -1, serverConnection = 0, clientConnection = 0;
    bool connected = false;
};
}  // namespace

TEST(QNetChannels, ReliableKindsThroughLossDuplicatesAndReordering)
{
    // Reliable delivers every message once; ReliableSequenced delivers them in order as well.
    for (uint8_t kind : {kQosReliableKind, kQosReliableSequenced, kQosAllCostDelivery})
    {
        Rig rig;
        ForwardedPair pair(ConfigWith({kind}), rig);
        ASSERT_TRUE(pair.connected);
        // A fixed seed gives the same sequence of rolls on every run.
        std::mt19937 random(1234);
        // Of ten rolls, two drop, one duplicates, one holds and six pass. The direction is
        // ignored, so acknowledgements suffer as well as data.
        pair.forwarder->m_Rule = [&](bool, const std::vector<uint8_t>&) {
            const unsigned roll = random() % 10;
            return roll < 2 ? Forwarder::kDrop : roll == 2 ? Forwarder::kDuplicate : roll == 3 ? Forwarder::kHold
                                                                                                : Forwarder::kPass;
        };
        std::vector<std::string> received;
        int sent = 0;
        ASSERT_TRUE(rig.StepUntil(
            [&] {
                // Feeds at most four messages a step until 300 are sent, so sending overlaps with
                // the recovery of earlier losses.
                for (int i = 0; i < 4 && sent < 300; ++i)
                    pair.Send(0, "message " + std::to_string(1000 + sent++));
                for (auto& text : pair.ReceiveAll())
                    received.push_back(text);
                return received.size() >= 300;
            },
            5000));
        // Keeps stepping after the 300th arrival so that a late duplicate would show up as an
        // extra entry.
        for (int i = 0; i < 100; ++i)
            rig.Step();
        for (auto& text : pair.ReceiveAll())
            received.push_back(text);
        std::vector<std::string> expected;
        for (int i = 0; i < 300; ++i)
            expected.push_back("message " + std::to_string(1000 + i));
        // Only the sequenced kind promises order, so the others are sorted first. Numbering from
        // 1000 keeps the texts equally long, which makes text order match number order.
        if (kind != kQosReliableSequenced)
            std::sort(received.begin(), received.end());
        EXPECT_EQ(received, expected) << "kind " << int(kind);
    }
}

// With arrival order 1, 3, 2 the unreliable kind discards 2 as older than 3, while the reliable
// kind keeps 3 back until 2 has come.
TEST(QNetChannels, SequencedKindsUnderReordering)
{
    struct Case
    {
        uint8_t kind;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{kQosUnreliableSequenced, {"1", "3"}}, Case{kQosReliableSequenced, {"1", "2", "3"}}})
    {
        Rig rig;
        ForwardedPair pair(ConfigWith({c.kind}), rig);
        ASSERT_TRUE(pair.connected);
        int dataPackets = 0;
        // Hold back the second data packet until the third has passed.
        pair.forwarder->m_Rule = [&](bool toServer, const std::vector<uint8_t>&) {
            // The counter moves only for packets toward the server, because && stops first on the
            // other direction.
            return toServer && ++dataPackets == 2 ? Forwarder::kHold : Forwarder::kPass;
        };
        std::vector<std::string> received;
        for (const char* text : {"1", "2", "3"})
        {
            pair.Send(0, text);
            // A step after each send puts the messages in separate packets, which the rule needs
            // in order to hold only the second.
            rig.Step();
        }
        rig.StepUntil([&] {
            for (auto& text : pair.ReceiveAll())
                received.push_back(text);
            return received.size() >= c.expected.size();
        }, 50);
        // Gives the held packet time to arrive, so a wrongly delivered "2" would be caught in the
        // unreliable case.
        for (int i = 0; i < 20; ++i)
            rig.Step();
        for (auto& text : pair.ReceiveAll())
            received.push_back(text);
        EXPECT_EQ(received, c.expected) << "kind " << int(c.kind);
    }
}

TEST(QNetChannels, LatestStateDeliversOnlyTheNewest)
{
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosStateUpdate}), rig);
    ASSERT_TRUE(pair.connected);
    // The server is not read inside the loop, so each newer state has an unread older one to
    // replace.
    for (int i = 1; i <= 5; ++i)
    {
        pair.Send(0, "state " + std::to_string(i));
        rig.Step();
        rig.Step();
    }
    // Shows that the states really travelled in separate packets, so the replacing is not merely
    // the client sending just the last one.
    EXPECT_GE(pair.UserPacketsToServer(), 5);
    EXPECT_EQ(pair.ReceiveAll(), std::vector<std::string>{"state 5"});
}

TEST(QNetChannels, SequenceNumbersWrapAround)
{
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosUnreliableSequenced}), rig);
    ASSERT_TRUE(pair.connected);
    std::vector<std::string> received;
    // The sequence field is one byte, so 600 messages pass its 256 values more than twice. The
    // channel is unreliable: a number misjudged as old would be lost for good and lower the count.
    for (int i = 0; i < 600; ++i)
    {
        pair.Send(0, std::to_string(i));
        rig.Step();
        for (auto& text : pair.ReceiveAll())
            received.push_back(text);
    }
    rig.Step();
    for (auto& text : pair.ReceiveAll())
        received.push_back(text);
    ASSERT_EQ(received.size(), 600u) << "0 after 255 counts as newer";
    EXPECT_EQ(received.back(), "599");
}

namespace
{
// The user packet to the server that carried `text`, as the forwarder saw it.
std::vector<uint8_t> PacketCarrying(const ForwardedPair& pair, const std::string& text)
{
    // Returns a copy of the first match, or an empty vector when none carried the text. System
    // packets are skipped.
    for (const auto& packet : pair.forwarder->m_SeenToServer)
        if ((packet[0] | packet[1]) != 0 &&
            std::search(packet.begin(), packet.end(), text.begin(), text.end()) != packet.end())
            return packet;
    return {};
}
}  // namespace

// A network that delivers a copy of a packet long after it: once the copy is 32 or more packets
// behind the newest, the window cannot tell it from a late first arrival, so it is dropped (and
// counted), on plain and sequenced channels alike (the sequenced channel's 8-bit numbers wrap, so
// a copy 1,000 packets late looks new to the channel). A packet that is late but inside the window
// fills its gap and is delivered.
TEST(QNetChannels, ACopyFromBehindTheWindowIsNeverDeliveredALatePacketInsideItIs)
{
    for (const uint8_t kind : {kQosUnreliable, kQosUnreliableSequenced})
        for (const int after : {32, 100, 1000})
        {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", copy " + std::to_string(after) + " packets later");
            Rig rig;
            ForwardedPair pair(ConfigWith({kind}), rig);
            ASSERT_TRUE(pair.connected);
            std::vector<std::string> received;
            auto take = [&] {
                for (auto& text : pair.ReceiveAll())
                    received.push_back(text);
            };
            pair.Send(0, "original");
            // Delivers the original before anything else, so the later injection is certainly a
            // second copy.
            rig.Step();
            rig.Step();
            take();
            const std::vector<uint8_t> original = PacketCarrying(pair, "original");
            ASSERT_FALSE(original.empty());
            // Counted before the run so the check below can prove that at least `after` packets
            // followed. Messages sharing packets would leave the copy nearer the window than the
            // case intends.
            const int before = pair.UserPacketsToServer();
            for (int i = 0; i < after; ++i)
            {
                pair.Send(0, "after " + std::to_string(i));
                rig.Step();
                take();
            }
            ASSERT_GE(pair.UserPacketsToServer() - before, after);
            QNetConnection& connection = rig.Manager().GetHost(pair.server)->Connection(pair.serverConnection);
            // Compared as a difference, since the counter need not start at zero.
            const uint32_t stale = connection.m_StalePackets;
            pair.forwarder->Inject(true, original);
            for (int i = 0; i < 3; ++i)
                rig.Step();
            take();
            EXPECT_EQ(std::count(received.begin(), received.end(), "original"), 1);
            EXPECT_EQ(received.size(), size_t(after) + 1) << "every other message once";
            EXPECT_EQ(connection.m_StalePackets, stale + 1) << "the copy is counted";
        }

    // Inside the window: a packet the network held back while ten others passed fills its place.
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosUnreliable}), rig);
    ASSERT_TRUE(pair.connected);
    std::vector<uint8_t> late;
    // Takes the packet away and keeps its bytes for later. The late.empty() test makes this happen
    // once, so the injected packet is not caught by an earlier match.
    pair.forwarder->m_Rule = [&](bool toServer, const std::vector<uint8_t>& bytes) {
        const std::string text = "late";
        if (toServer && late.empty() && std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end())
        {
            late = bytes;
            return Forwarder::kDrop;
        }
        return Forwarder::kPass;
    };
    std::vector<std::string> received;
    pair.Send(0, "late");
    rig.Step();
    for (int i = 0; i < 10; ++i)
    {
        pair.Send(0, "on time " + std::to_string(i));
        rig.Step();
        for (auto& text : pair.ReceiveAll())
            received.push_back(text);
    }
    ASSERT_FALSE(late.empty());
    // Confirms that the packet was really withheld before it is injected.
    EXPECT_EQ(std::count(received.begin(), received.end(), "late"), 0);
    pair.forwarder->Inject(true, late);
    for (int i = 0; i < 3; ++i)
        rig.Step();
    for (auto& text : pair.ReceiveAll())
        received.push_back(text);
    EXPECT_EQ(std::count(received.begin(), received.end(), "late"), 1);
    // Ten on-time messages and the late one: filling the gap must not disturb the others.
    EXPECT_EQ(received.size(), 11u);
}

TEST(QNetChannels, FragmentedMessagesUpTo128Pieces)
{
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosReliableFragmented, kQosUnreliableFragmented}), rig);
    ASSERT_TRUE(pair.connected);
    // 64000 bytes are 128 fragments of 500, the most a message may have, so one byte more needs a
    // 129th and is refused.
    std::string big(64000, ' ');
    // The pattern shifts between neighbouring fragments, so swapped ones change the text: byte 0
    // is 'a' and byte 500 is 'q' (3500 % 26 = 16).
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i * 7 % 26);
    uint8_t error = kOk;
    EXPECT_FALSE(pair.Send(0, big + "x", &error));
    EXPECT_EQ(error, kNoFreeResources) << "129 fragments";
    ASSERT_TRUE(pair.Send(0, big, &error));
    ASSERT_TRUE(pair.Send(1, "one fragment", &error));
    std::vector<std::string> received;
    rig.StepUntil([&] {
        for (auto& text : pair.ReceiveAll())
            received.push_back(text);
        return received.size() >= 2;
    });
    ASSERT_EQ(received.size(), 2u);
    // The two messages use different channels, so either may arrive first.
    EXPECT_TRUE(received[0] == big || received[1] == big);
    EXPECT_TRUE(received[0] == "one fragment" || received[1] == "one fragment");
}

TEST(QNetChannels, SmallReliableMessagesAreCombined)
{
    // Ten messages fit one combined message; with twelve, the last one spills over and is sent on
    // its own.
    for (int count : {10, 12})
    {
        Rig rig;
        ForwardedPair pair(ConfigWith({kQosReliableKind}), rig);
        ASSERT_TRUE(pair.connected);
        const size_t before = pair.forwarder->m_SeenToServer.size();
        // Each payload is 20 bytes, and its letter and digit tell which message it was.
        for (int i = 0; i < count; ++i)
            pair.Send(0, std::string(19, char('a' + i)) + char('0' + i % 10));
        // One step after all the sends, so the messages are waiting together and can be combined.
        rig.Step();
        ASSERT_GT(pair.forwarder->m_SeenToServer.size(), before);
        // The reference is used only before the next step, since a growing record could move its
        // packets.
        const std::vector<uint8_t>& packet = pair.forwarder->m_SeenToServer[before];
        // 12 header bytes, then the combined message: 5 header bytes and (1 + 20) per message.
        const int combined = 5 + 21 * std::min(count, 11);
        // Offset 12 is the channel and 13 the length word. Ten messages give 5 + 210 = 215, or
        // 0x80D7; twelve give 5 + 231 = 236, or 0x80EC.
        EXPECT_EQ(ReadU16BE(packet.data() + 13), 0x8000 | combined) << count;
        // The twelfth message adds 5 header and 20 payload bytes: 12 + 236 + 25 = 273, against 12
        // + 215 = 227 for ten.
        EXPECT_EQ(packet.size(), size_t(12 + combined + (count == 12 ? 25 : 0))) << count;
        std::vector<std::string> received;
        rig.StepUntil([&] {
            for (auto& text : pair.ReceiveAll())
                received.push_back(text);
            return received.size() >= size_t(count);
        });
        ASSERT_EQ(received.size(), size_t(count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(received[size_t(i)], std::string(19, char('a' + i)) + char('0' + i % 10));
    }
}

TEST(QNetChannels, TheThirtyThirdUnacknowledgedReliableMessageWaits)
{
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosReliableKind}), rig);
    ASSERT_TRUE(pair.connected);
    bool dropAcks = true;
    // Drops everything toward the client while set, so no acknowledgement can free a place in the
    // send window.
    pair.forwarder->m_Rule = [&](bool toServer, const std::vector<uint8_t>&) {
        return !toServer && dropAcks ? Forwarder::kDrop : Forwarder::kPass;
    };
    const size_t before = pair.forwarder->m_SeenToServer.size();
    for (int i = 0; i < 33; ++i)
        pair.Send(0, std::string(150, char('A' + i % 26)));
    for (int i = 0; i < 40; ++i)
        rig.Step();
    // Collects the distinct reliable ids sent since the handshake by walking each user packet:
    // messages start after the 12-byte header, the id sits 3 bytes into each, and the length word
    // leads to the next.
    auto idsSeen = [&] {
        std::vector<int> ids;
        for (size_t p = before; p < pair.forwarder->m_SeenToServer.size(); ++p)
        {
            const std::vector<uint8_t>& packet = pair.forwarder->m_SeenToServer[p];
            if ((packet[0] | packet[1]) == 0)
                continue;
            for (size_t at = 12; at + 5 <= packet.size();)
            {
                const int length = ReadU16BE(packet.data() + at + 1) & 0x7FFF;
                ids.push_back(ReadU16BE(packet.data() + at + 3));
                at += size_t(length);
            }
        }
        // Unacknowledged messages are resent, so an id may be seen many times and must count once.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    };
    // After 40 steps with no acknowledgement, message 33 must still be waiting at the client.
    EXPECT_EQ(idsSeen().size(), 32u);
    dropAcks = false;
    std::vector<std::string> received;
    ASSERT_TRUE(rig.StepUntil([&] {
        for (auto& text : pair.ReceiveAll())
            received.push_back(text);
        return received.size() >= 33;
    }));
    EXPECT_EQ(idsSeen().size(), 33u);
}

TEST(QNetChannels, ReceiveBufferTooSmallKeepsTheMessage)
{
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosReliableKind}), rig);
    ASSERT_TRUE(pair.connected);
    pair.Send(0, std::string(20, 'z'));
    Event event;
    ASSERT_TRUE(rig.StepUntil([&] {
        // The 10-byte buffer is too small for the 20-byte message. The event reports the full
        // size, and the message stays queued for the next call.
        event = rig.Receive(pair.server, 10);
        return event.type != kEventNone;
    }));
    EXPECT_EQ(event.type, kEventData);
    EXPECT_EQ(event.size, 20);
    EXPECT_EQ(event.error, kMessageTooLong);
    // A buffer of exactly the message's size is enough.
    event = rig.Receive(pair.server, 20);
    EXPECT_EQ(event.type, kEventData);
    EXPECT_EQ(event.error, kOk);
    EXPECT_EQ(event.data, std::string(20, 'z'));
}

TEST(QNetChannels, SteadyTrafficAllocatesNothing)
{
    Rig rig;
    ForwardedPair pair(ConfigWith({kQosReliableKind, kQosUnreliable}), rig);
    ASSERT_TRUE(pair.connected);
    size_t received = 0;
    // Alternates the reliable and unreliable channels, up to eight messages a step. The outcome of
    // StepUntil is not asserted, because lost unreliable messages may keep the target from being
    // reached.
    auto run = [&](int messages) {
        int sent = 0;
        received = 0;
        rig.StepUntil(
            [&] {
                for (int i = 0; i < 8 && sent < messages; ++i, ++sent)
                    pair.Send(sent % 2, std::string(60, char('a' + sent % 26)));
                received += pair.ReceiveAll().size();
                return received >= size_t(messages);
            },
            20000);
    };
    // A warm-up run, so the buffers that steady traffic needs exist before the allocation count is
    // taken.
    run(2000);
    const uint64_t before = GetQNetAllocationCount();
    run(10000);
    // Guards the next check, which would prove little if hardly any traffic had flowed. Half of
    // the 10000 messages are reliable.
    EXPECT_GE(received, 9000u) << "unreliable messages may be lost, reliable ones not";
    EXPECT_EQ(GetQNetAllocationCount(), before);
    // Lets the last acknowledgements arrive, since sent reliable messages hold their buffers until
    // then.
    for (int i = 0; i < 100; ++i)
        rig.Step();
    // Unread messages would still hold receive buffers and spoil the last check.
    pair.ReceiveAll();
    const ManagerBuses& buses = rig.Host(pair.client).GetBuses();
    EXPECT_EQ(buses.sentMessages->Outstanding(), 0) << "every message buffer went back";
    EXPECT_EQ(buses.sentPackets->Outstanding(), 2) << "each connection keeps the packet it is filling";
    EXPECT_EQ(buses.receivedMessages->Outstanding(), 0);
}
