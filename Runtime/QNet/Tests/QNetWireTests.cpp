/*
 * Checks the wire format byte by byte against packets from an independent Python encoder, and
 * checks the parsers against malformed input. Goldens runs the encoder's script once and keeps its
 * hex text by case name; the tests build the same packet in C++, turn it into hex and compare it
 * with Golden. Some bytes are also pinned as literals, mostly where byte order differs between
 * fields. The last two tests need no script: they feed hand-written datagrams to the header
 * classification, the length rule and the message reader.
 */
#include "QNet/QNetConfig.h"
#include "QNet/QNetWire.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
std::string Hex(const uint8_t* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The Python encoder's packets by case name.
const std::map<std::string, std::string>& Goldens()
{
    // The lambda runs on the first call only, so the whole test program starts the script once. If
    // the pipe can't be opened the map stays empty, and the comparisons fail through Golden rather
    // than here.
    static std::map<std::string, std::string> goldens = [] {
        std::map<std::string, std::string> result;
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_QNET_TEST_DATA + "/qnet_wire.py";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        // The field widths in the format leave room for the terminating zero in each buffer. A
        // case can hold up to 511 hex digits, so 255 whole bytes.
        char name[128];
        char hex[512];
        while (fscanf(pipe, "%127s %511s", name, hex) == 2)
            result[name] = hex;
        pclose(pipe);
        return result;
    }();
    return goldens;
}

std::string Golden(const std::string& name)
{
    // A missing case yields text with angle brackets, which can't equal hex output, so the test
    // fails and shows the name it looked for.
    auto it = Goldens().find(name);
    return it == Goldens().end() ? std::string("<missing " + name + ">") : it->second;
}

ConnectionConfig ReliableConfig()
{
    ConnectionConfig config;
    config.AddChannel(kQosReliableKind);
    return config;
}

std::string ChecksumHex(const ConnectionConfig& config)
{
    uint8_t bytes[4];
    // Big-endian order makes the hex text read like the number itself.
    WriteU32BE(bytes, ConfigChecksum(config));
    return Hex(bytes, 4);
}
}  // namespace

TEST(QNetWire, ChecksumMatchesZlibCrcOverTheConfigurationBytes)
{
    ConnectionConfig config = ReliableConfig();
    EXPECT_EQ(ChecksumHex(config), Golden("checksum_reliable"));
    EXPECT_EQ(ChecksumHex(ReliableConfig()), ChecksumHex(config)) << "equal configurations match";

    ConnectionConfig platform = ReliableConfig();
    platform.m_UsePlatformSpecificProtocols = true;
    EXPECT_EQ(ChecksumHex(platform), Golden("checksum_reliable_platform"));
    EXPECT_NE(ChecksumHex(platform), ChecksumHex(config));

    ConnectionConfig ping = ReliableConfig();
    ping.m_PingTimeout = 600;
    EXPECT_EQ(ChecksumHex(ping), Golden("checksum_reliable_ping600"));

    ConnectionConfig longAcks = ReliableConfig();
    longAcks.SetIsAcksLong(true);
    EXPECT_EQ(ChecksumHex(longAcks), Golden("checksum_reliable_long"));

    // Several channels of different kinds, with changed packet and fragment sizes, bring more of
    // the configuration into the checksum than the single-channel cases do.
    ConnectionConfig mixed;
    mixed.AddChannel(kQosUnreliable);
    mixed.AddChannel(kQosReliableFragmented);
    mixed.AddChannel(kQosStateUpdate);
    mixed.SetPacketSize(1200);
    mixed.m_FragmentSize = 300;
    EXPECT_EQ(ChecksumHex(mixed), Golden("checksum_mixed"));
}

TEST(QNetWire, SystemPacketsMatchTheIndependentEncoder)
{
    const ConnectionConfig config = ReliableConfig();
    const uint32_t checksum = ConfigChecksumNetworkOrder(config);
    uint8_t packet[64];
    int length = BuildConnectRequest(packet, 0x1234, 0x5679, 3, 0, checksum, nullptr);
    EXPECT_EQ(length, 19);
    EXPECT_EQ(Hex(packet, length), Golden("connect_request"));
    // These four bytes are 00 01 00 01 here but 01 00 01 00 at the same offset of a disconnect, so
    // a common helper for both packets would break one of them.
    EXPECT_EQ(Hex(packet + 11, 4), "00010001");

    // The relay fields take two, two and eight bytes, which accounts for the growth from 19 to 31.
    const RelayRequestFields relay{0x0A0B, 0x0C0D, 0x1122334455667788ull};
    length = BuildConnectRequest(packet, 0x1235, 0x5679, 3, 9, checksum, &relay);
    EXPECT_EQ(length, 31);
    EXPECT_EQ(Hex(packet, length), Golden("connect_request_relayed"));

    length = BuildDisconnect(packet, 0x5679, 3, 7, kChannelConfigMismatch);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(Hex(packet, length), Golden("disconnect"));
    EXPECT_EQ(Hex(packet + 11, 4), "01000100");
    length = BuildDisconnect(packet, 0, 0, 7, kLibraryVersionMismatch);
    EXPECT_EQ(Hex(packet, length), Golden("disconnect_refusal"));

    // 0xA1B3 goes out as B3 A1 in the last two of the 27 bytes. ReadPing has to undo that swap,
    // which the last check below confirms; reading it like a big-endian field would give 0xB3A1.
    PingFields ping{0x2222, 0x5679, 3, 7, 123456, 120000, 15, 6, 7, 0xA1B3};
    length = BuildPing(packet, ping);
    EXPECT_EQ(length, 27);
    EXPECT_EQ(Hex(packet, length), Golden("ping"));
    EXPECT_EQ(packet[25], 0xB3) << "the session echo is byte-reversed";
    const PingFields read = ReadPing(packet);
    EXPECT_EQ(read.clock, 123456u);
    EXPECT_EQ(read.echo, 120000u);
    EXPECT_EQ(read.hold, 15u);
    EXPECT_EQ(read.keptPeerSession, 0xA1B3);
}

TEST(QNetWire, UserPacketHeadersForEachAckKind)
{
    uint8_t packet[32];
    const char* names[3] = {"user_ack0", "user_ack1", "user_ack2"};
    for (uint32_t kind = 0; kind < 3; ++kind)
    {
        const int length = WriteUserPacketHeader(packet, 7, 0x3333, 0x5679, kind, 0x0102, 1);
        EXPECT_EQ(length, UserPacketHeaderLength(kind));
        EXPECT_EQ(Hex(packet, length), Golden(names[kind])) << "ack kind " << kind;
    }
    // Kind 2 carries eight bytes from offset 8. The 1 passed last shows up in the first of them,
    // so this field is written low byte first.
    WriteUserPacketHeader(packet, 7, 0x3333, 0x5679, 2, 0x0102, 1);
    EXPECT_EQ(Hex(packet + 8, 8), "0100000000000000");
}

TEST(QNetWire, MessageHeaderOfEveryKind)
{
    const uint8_t payload[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Indexed by kind, so the order must follow the kind numbers. A new kind needs an entry here
    // as well as a case in the Python script.
    const int expectedHeaders[kQosKindCount] = {3, 6, 4, 5, 8, 6, 4, 6, 5};
    for (uint8_t kind = 0; kind < kQosKindCount; ++kind)
    {
        const QosKindRow& row = LookupQosKind(kind);
        // Stops the test before a wrong length can decide where the payload goes or which length
        // is written into the header.
        ASSERT_EQ(row.headerLength, expectedHeaders[kind]);
        uint8_t message[32];
        // Every kind gets the same values, and its row decides which of them reach the wire. The
        // length covers header and payload: kind 4 has 8 header bytes and so carries 18.
        MessageHeaderFields fields{1, false, uint16_t(row.headerLength + 10), 7, 1, 0, 1, 5};
        const int header = WriteMessageHeader(message, row, fields);
        EXPECT_EQ(header, row.headerLength);
        memcpy(message + header, payload, 10);
        EXPECT_EQ(Hex(message, header + 10), Golden("message_kind" + std::to_string(kind))) << "kind " << int(kind);
    }
    // A Reliable message of 10 bytes is 15 on the wire; combined holding only itself, 16 (0x8010).
    uint8_t combined[32];
    MessageHeaderFields fields{0, true, 16, 7, 0, 0, 0, 0};
    int header = WriteMessageHeader(combined, QosTableRow(kQosReliableKind), fields);
    // The inner message has a single length byte in front of its payload. With the 5-byte header
    // that puts the 10 at offset 5 and the payload at 6 to 15, 16 bytes in all. The top bit of the
    // length field marks the combination: 0x8000 + 16 is 0x8010.
    combined[header] = 10;
    memcpy(combined + header + 1, payload, 10);
    EXPECT_EQ(Hex(combined, 16), Golden("combined_single"));
    EXPECT_EQ(Hex(combined + 1, 2), "8010");
}

TEST(QNetWire, HeaderClassificationAndSystemLengthRule)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        DatagramClass expected;
    };
    // The first two bytes are a big-endian connection id, checked against 4 slots: 0 means a
    // system packet, 1 to 3 a user packet. Six bytes are the least accepted, so the first case
    // fails although its id is valid.
    const Case cases[] = {
        {{0, 1, 0, 0, 0}, kDatagramTooShort},
        {{0, 1, 0, 0, 0, 0}, kDatagramUser},
        {{0, 4, 0, 0, 0, 0}, kDatagramBadConnectionId},  // id equal to the slot count
        {{0x12, 0x34, 0, 0, 0, 0}, kDatagramBadConnectionId},
        {{0, 0, 4, 0, 0, 0}, kDatagramSystem},
    };
    for (const Case& c : cases)
    {
        uint16_t id = 0;
        EXPECT_EQ(ClassifyDatagramHeader(c.bytes.data(), c.bytes.size(), 4, &id), c.expected);
    }
    // Byte 2 holds the packet kind, and the needed length depends on it: 11 bytes do for a relayed
    // disconnect but not for a ping. Only that byte changes between the checks.
    uint8_t packet[16] = {0, 0, kRelayConnect};
    EXPECT_TRUE(SystemPacketLongEnough(packet, 10));
    packet[2] = kRelayDisconnect;
    EXPECT_TRUE(SystemPacketLongEnough(packet, 11));
    packet[2] = kPing;
    EXPECT_FALSE(SystemPacketLongEnough(packet, 11));
    packet[2] = kRelayPing;
    EXPECT_FALSE(SystemPacketLongEnough(packet, 5));
    EXPECT_TRUE(SystemPacketLongEnough(packet, 12));
}

TEST(QNetWire, MessageReaderChecksEveryLength)
{
    // The position is the channel number, so in the cases below channel 0 is reliable, 1
    // fragmented and 2 unreliable, and channel 3 is the first unknown one.
    const uint8_t kinds[3] = {kQosReliableKind, kQosReliableFragmented, kQosUnreliable};
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int taken;
        UserPacketFault fault;
    };
    // A message starts with its channel and a big-endian length that includes the header: {2, 0,
    // 4, 'x'} is 3 header bytes and one of payload. Fragments have their index at byte 6 and their
    // count at byte 7; the count may be 1 to 128 and the index must stay below it. Messages ahead
    // of a fault are still handed out, so "two bytes left" takes one.
    const Case cases[] = {
        {"empty", {}, 0, kUserPacketFine},
        {"one unreliable", {2, 0, 4, 'x'}, 1, kUserPacketFine},
        {"two messages", {2, 0, 3, 0, 0, 6, 0, 9, 'a'}, 2, kUserPacketFine},
        {"unknown channel", {3, 0, 3}, 0, kUserPacketUnknownChannel},
        {"length over the bytes left", {2, 0, 9, 'x'}, 0, kUserPacketBadLength},
        {"length zero", {2, 0, 0}, 0, kUserPacketBadLength},
        {"length under the reliable header", {0, 0, 4, 0}, 0, kUserPacketBadLength},
        {"two bytes left", {2, 0, 3, 2, 0}, 1, kUserPacketOvershoot},
        {"fragment count zero", {1, 0, 9, 0, 1, 1, 0, 0, 'x'}, 0, kUserPacketBadFragment},
        {"fragment count 129", {1, 0, 9, 0, 1, 1, 0, 129, 'x'}, 0, kUserPacketBadFragment},
        {"fragment index at the count", {1, 0, 9, 0, 1, 1, 2, 2, 'x'}, 0, kUserPacketBadFragment},
        {"fragment 127 of 128", {1, 0, 9, 0, 1, 1, 127, 128, 'x'}, 1, kUserPacketFine},
    };
    for (const Case& c : cases)
    {
        UserMessageReader reader(c.bytes.data(), c.bytes.size(), kinds, 3);
        UserMessageView view;
        int taken = 0;
        while (reader.Next(view))
            ++taken;
        // Next returns false both at a clean end and at a fault, so a caller has to ask Fault
        // after the loop to tell them apart.
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(reader.Fault(), c.fault) << c.name;
    }
}
