/*
 * Turns packet fields into bytes and back for the transport's datagrams. The builders write into a
 * buffer the caller has already sized and return the length they wrote. On the receiving side
 * ClassifyDatagramHeader sorts a datagram by its first two bytes, and UserMessageReader walks the
 * messages of a user packet. Message headers follow the rows of kQosTable in both directions, so
 * the table, the writer and the reader have to change together. Byte order differs from field to
 * field, so each offset needs its matching helper.
 */
#include "QNet/QNetWire.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Random/Rand.h"
#include "QNet/QNetConfig.h"
#include "QNet/QNetLog.h"

#include <ctime>

namespace
{
// Indexed by QosKind. The length must equal what WriteMessageHeader emits for the flags: 3 bytes,
// plus 2 if reliable, plus 3 if fragmented or else 1 if sequenced or latest-state. Row 4 has flags
// 0x03, so 3 + 2 + 3 = 8.
const QosKindRow kQosTable[kQosKindCount] = {
    {0x00, 3}, {0x02, 6}, {0x08, 4}, {0x01, 5}, {0x03, 8}, {0x09, 6}, {0x04, 4}, {0x05, 6}, {0x11, 5},
};
}  // namespace

const QosKindRow& QosTableRow(uint8_t kind)
{
    // The rows are static, so a returned reference, or a pointer kept in UserMessageView, stays
    // valid.
    return kind < kQosKindCount ? kQosTable[kind] : kQosTable[0];
}

const QosKindRow& LookupQosKind(uint8_t kind)
{
    if (kind >= kQosKindCount)
        QNetConsole("Error: wrong qos type: {%d} Unreliable will use instead", kind);
    return QosTableRow(kind);
}

uint32_t ConfigChecksum(const ConnectionConfig& config)
{
    uint32_t crc = 0xFFFFFFFFu;
    crc = UpdateCRC32(crc, config.GetChannels(), config.GetChannelListSize());
    // 4 bytes of sizes, 32 of timeouts and 3 of flags make 39. The whole array is hashed, so each
    // byte must be filled, and reordering the fields changes the checksum.
    uint8_t bytes[4 + 8 * 4 + 3];
    WriteU16BE(bytes, config.m_PacketSize);
    WriteU16BE(bytes + 2, config.m_FragmentSize);
    const uint32_t timeouts[8] = {config.m_ResendTimeout,      config.m_DisconnectTimeout,  config.m_ConnectTimeout,
                                  config.m_PingTimeout,        config.m_ReducedPingTimeout, config.m_RelayConnectInterval,
                                  config.m_RelayPingInterval,  config.m_AllCostTimeout};
    for (int i = 0; i < 8; ++i)
        WriteU32BE(bytes + 4 + 4 * i, timeouts[i]);
    bytes[36] = uint8_t(config.m_AckMaskKind);
    bytes[37] = config.m_IsAcksLong ? 1 : 0;
    bytes[38] = config.m_UsePlatformSpecificProtocols ? 1 : 0;
    crc = UpdateCRC32(crc, bytes, sizeof(bytes));
    return FinishCRC32(crc);
}

uint32_t ConfigChecksumNetworkOrder(const ConnectionConfig& config)
{
    // BuildConnectRequest writes this value big-endian, so the swap puts the low byte first:
    // 0x11223344 becomes 0x44332211 and goes out as 44 33 22 11.
    return __builtin_bswap32(ConfigChecksum(config));
}

int UserPacketHeaderLength(uint32_t ackMaskKind)
{
    // 6 fixed bytes, then a 2-byte acknowledged id with a 4-byte mask (12) or an 8-byte mask (16).
    // Must agree with the lengths WriteUserPacketHeader returns.
    return ackMaskKind == 0 ? 6 : (ackMaskKind == 1 ? 12 : 16);
}

// Writes the 11 bytes that the connect request, disconnect and ping share. The leading zero id is
// what makes ClassifyDatagramHeader report a system packet.
static void WriteSystemStart(uint8_t* out, uint8_t kind, uint16_t sequence, uint16_t session, uint16_t ownId, uint16_t peerId)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kind;
    WriteU16BE(out + 3, sequence);
    WriteU16BE(out + 5, session);
    WriteU16BE(out + 7, ownId);
    WriteU16BE(out + 9, peerId);
}

int BuildConnectRequest(uint8_t* out, uint16_t sequence, uint16_t session, uint16_t ownId, uint16_t peerId,
                        uint32_t checksumNetworkOrder, const RelayRequestFields* relay)
{
    // The relay pointer picks both the kind and the length; bytes 3 to 18 are laid out alike in
    // the two forms.
    WriteSystemStart(out, relay ? kRelayedConnectRequest : kConnectRequest, sequence, session, ownId, peerId);
    WriteU32BE(out + 11, kQNetLibraryVersion);
    WriteU32BE(out + 15, checksumNetworkOrder);
    if (relay == nullptr)
        return kConnectRequestLength;
    WriteU16BE(out + 19, relay->firstRoutingValue);
    WriteU16BE(out + 21, relay->secondRoutingValue);
    WriteU64LE(out + 23, relay->networkId);
    return kRelayedConnectRequestLength;
}

int BuildRelayConnect(uint8_t* out, uint64_t networkId, uint64_t secondId, uint16_t node, uint16_t connectionId)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kRelayConnect;
    out[3] = 0x00;
    out[4] = 0x01;
    out[5] = 0x01;
    out[6] = 0x00;
    WriteU64LE(out + 7, networkId);
    WriteU64LE(out + 15, secondId);
    WriteU16BE(out + 23, node);
    WriteU16BE(out + 25, connectionId);
    return kRelayConnectLength;
}

int BuildRelayNodePacket(uint8_t* out, uint8_t kind, uint16_t node)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kind;
    WriteU16BE(out + 3, node);
    return kRelayNodePacketLength;
}

int BuildDisconnect(uint8_t* out, uint16_t session, uint16_t ownId, uint16_t peerId, uint8_t reason)
{
    WriteSystemStart(out, kDisconnect, 0, session, ownId, peerId);
    // Low byte first here, whereas the connect request carries the same version high byte first.
    WriteU32LE(out + 11, kQNetLibraryVersion);
    out[15] = reason;
    return kDisconnectLength;
}

int BuildPing(uint8_t* out, const PingFields& ping)
{
    WriteSystemStart(out, kPing, ping.sequence, ping.session, ping.ownId, ping.peerId);
    WriteU32BE(out + 11, ping.clock);
    WriteU32BE(out + 15, ping.echo);
    WriteU32BE(out + 19, ping.hold);
    out[23] = ping.overflowDropPercent;
    out[24] = ping.networkDropPercent;
    // The kept value byte-reversed: the byte that came second in the peer's packets comes first.
    out[25] = uint8_t(ping.keptPeerSession);
    out[26] = uint8_t(ping.keptPeerSession >> 8);
    return kPingLength;
}

// Mirrors BuildPing offset for offset and checks no length, so the caller must have at least 27
// bytes.
PingFields ReadPing(const uint8_t* p)
{
    PingFields ping;
    ping.sequence = ReadU16BE(p + 3);
    ping.session = ReadU16BE(p + 5);
    ping.ownId = ReadU16BE(p + 7);
    ping.peerId = ReadU16BE(p + 9);
    ping.clock = ReadU32BE(p + 11);
    ping.echo = ReadU32BE(p + 15);
    ping.hold = ReadU32BE(p + 19);
    ping.overflowDropPercent = p[23];
    ping.networkDropPercent = p[24];
    // Undoes the reversed order: 0x1234 was written as 34 12 and reads back as 0x1234.
    ping.keptPeerSession = uint16_t(p[25] | (p[26] << 8));
    return ping;
}

int WriteUserPacketHeader(uint8_t* out, uint16_t peerId, uint16_t sequence, uint16_t session, uint32_t ackMaskKind,
                          uint16_t ackedId, uint64_t mask)
{
    WriteU16BE(out, peerId);
    WriteU16BE(out + 2, sequence);
    WriteU16BE(out + 4, session);
    // Without an acknowledgement block, ackedId and mask are ignored.
    if (ackMaskKind == 0)
        return 6;
    WriteU16BE(out + 6, ackedId);
    if (ackMaskKind == 1)
    {
        // Only the low 32 bits of the mask fit this form, written big-endian; the 64-bit form
        // below is little-endian.
        WriteU32BE(out + 8, uint32_t(mask));
        return 12;
    }
    WriteU64LE(out + 8, mask);
    return 16;
}

int WriteMessageHeader(uint8_t* out, const QosKindRow& row, const MessageHeaderFields& fields)
{
    out[0] = fields.channel;
    // The top bit marks a combined message, leaving 15 bits for the length: 215 bytes combined
    // gives 0x80D7.
    WriteU16BE(out + 1, uint16_t((fields.length & 0x7FFF) | (fields.combined ? 0x8000 : 0)));
    int at = 3;
    if (row.flags & kQosReliable)
    {
        WriteU16BE(out + at, fields.reliableId);
        at += 2;
    }
    // Fragment fields take precedence: a fragmented kind never carries the one-byte sequence.
    if (row.flags & kQosFragmented)
    {
        out[at] = fields.fragmentGroup;
        out[at + 1] = fields.fragmentIndex;
        out[at + 2] = fields.fragmentCount;
        at += 3;
    }
    else if (row.flags & (kQosSequenced | kQosLatestState))
    {
        out[at] = fields.sequence;
        at += 1;
    }
    return at;
}

DatagramClass ClassifyDatagramHeader(const uint8_t* data, size_t length, int slotCount, uint16_t* connectionId)
{
    // A datagram this short leaves *connectionId unwritten.
    if (length < 6)
        return kDatagramTooShort;
    const uint16_t id = ReadU16BE(data);
    *connectionId = id;
    if (id == 0)
        return kDatagramSystem;
    // Id 0 is taken by system packets, so with 3 slots only ids 1 and 2 pass.
    if (id >= slotCount)
        return kDatagramBadConnectionId;
    return kDatagramUser;
}

bool SystemPacketLongEnough(const uint8_t* data, size_t length)
{
    if (length > kSystemHeaderLength)
        return true;
    // data[2] is read only when the length is 11, so it is in bounds.
    return length == 10 || (length == 11 && data[2] == kRelayDisconnect);
}

// A fault is sticky: later calls return false, while messages already handed out remain counted in
// m_Taken.
bool UserMessageReader::Next(UserMessageView& view)
{
    if (m_Fault != kUserPacketFine || m_Cursor >= m_End)
        return false;
    const size_t left = size_t(m_End - m_Cursor);
    const uint8_t channel = m_Cursor[0];
    // Checked before the size, so a single stray byte may report an unknown channel rather than an
    // overshoot. It also guards the m_Kinds lookup below.
    if (channel >= m_ChannelCount)
    {
        m_Fault = kUserPacketUnknownChannel;
        m_FaultChannel = channel;
        return false;
    }
    if (left < 3)
    {
        m_Fault = kUserPacketOvershoot;
        return false;
    }
    const uint16_t word = ReadU16BE(m_Cursor + 1);
    const uint16_t length = word & 0x7FFF;
    const QosKindRow& row = QosTableRow(m_Kinds[channel]);
    // The lower bound is at least 3, so the cursor always advances, and together with the upper
    // bound it keeps the header fields inside the packet.
    if (length > left || length < row.headerLength)
    {
        m_Fault = kUserPacketBadLength;
        return false;
    }
    if (row.flags & kQosFragmented)
    {
        // The fragment fields are the last 3 header bytes: offset 3 for an unreliable kind, 5
        // after a reliable id.
        const uint8_t* fields = m_Cursor + row.headerLength - 3;
        const uint8_t index = fields[1];
        const uint8_t count = fields[2];
        if (count == 0 || count > kMaxFragments || index >= count)
        {
            m_Fault = kUserPacketBadFragment;
            return false;
        }
    }
    view.channel = channel;
    view.combined = (word & 0x8000) != 0;
    view.length = length;
    view.row = &row;
    // Points into the caller's packet, which must outlive the view.
    view.message = m_Cursor;
    m_Cursor += length;
    ++m_Taken;
    return true;
}

uint32_t QNetRandom()
{
    // Flag and generator are both per thread, so drawing needs no lock.
    thread_local bool seeded = false;
    thread_local Rand generator;
    if (!seeded)
    {
        generator.SetSeed(uint32_t(time(nullptr)));
        seeded = true;
    }
    return generator.Get();
}
