#pragma once
// The datagram format: the quality-of-service table, byte order helpers, the configuration
// checksum, the system packet builders, the user packet and message headers, and the checks a
// received datagram passes before anything acts on it.

#include "QNet/QNetTypes.h"

#include <cstddef>
#include <cstdint>

class ConnectionConfig;

enum QosFlags : uint8_t
{
    kQosReliable = 0x01,
    kQosFragmented = 0x02,
    kQosLatestState = 0x04,
    kQosSequenced = 0x08,
    kQosAllCost = 0x10
};

enum QosKind : uint8_t
{
    kQosUnreliable = 0,
    kQosUnreliableFragmented = 1,
    kQosUnreliableSequenced = 2,
    kQosReliableKind = 3,
    kQosReliableFragmented = 4,
    kQosReliableSequenced = 5,
    kQosStateUpdate = 6,
    kQosReliableStateUpdate = 7,
    kQosAllCostDelivery = 8,
    kQosKindCount = 9
};

struct QosKindRow
{
    uint8_t flags;
    uint8_t headerLength;
};

// The table row of a kind; kinds 9 and up read as row 0 after an error line.
const QosKindRow& LookupQosKind(uint8_t kind);
// The same without the error line (for code that already looked the kind up once).
const QosKindRow& QosTableRow(uint8_t kind);

inline void WriteU16BE(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline uint16_t ReadU16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void WriteU32BE(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
inline uint32_t ReadU32BE(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
inline void WriteU32LE(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
inline uint32_t ReadU32LE(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline void WriteU64LE(uint8_t* p, uint64_t v) { WriteU32LE(p, uint32_t(v)); WriteU32LE(p + 4, uint32_t(v >> 32)); }
inline uint64_t ReadU64LE(const uint8_t* p) { return ReadU32LE(p) | (uint64_t(ReadU32LE(p + 4)) << 32); }

// CRC-32 (zlib's) over the channel kinds, the sizes, the eight timeouts and the three flag bytes.
uint32_t ConfigChecksum(const ConnectionConfig& config);
// The checksum as read big-endian from bytes 15-18 of a connect request (which carry it
// least significant byte first).
uint32_t ConfigChecksumNetworkOrder(const ConnectionConfig& config);

// Header length of a user packet by AckMaskKind: 6, 12 or 16 bytes.
int UserPacketHeaderLength(uint32_t ackMaskKind);

struct RelayRequestFields
{
    uint16_t firstRoutingValue;
    uint16_t secondRoutingValue;
    uint64_t networkId;
};

enum
{
    kConnectRequestLength = 19,
    kRelayedConnectRequestLength = 31,
    kDisconnectLength = 16,
    kPingLength = 27,
    kSystemHeaderLength = 11,
    kRelayConnectLength = 27,        // to the relay
    kRelayAnswerLength = 10,         // from the relay
    kRelayDisconnectLength = 11,     // from the relay
    kRelayNodePacketLength = 5,      // a host's relay ping or release notice
    kRelayPrefixLength = 4
};

// The request to a relay: the host's registration (connection id 0) or a peer connection's route.
int BuildRelayConnect(uint8_t* out, uint64_t networkId, uint64_t secondId, uint16_t node, uint16_t connectionId);
// A relay ping (kind 7) or release notice (kind 6) with the node the relay assigned.
int BuildRelayNodePacket(uint8_t* out, uint8_t kind, uint16_t node);

// Each builder writes one system packet at `out` and returns its length.
int BuildConnectRequest(uint8_t* out, uint16_t sequence, uint16_t session, uint16_t ownId, uint16_t peerId,
                        uint32_t checksumNetworkOrder, const RelayRequestFields* relay);
int BuildDisconnect(uint8_t* out, uint16_t session, uint16_t ownId, uint16_t peerId, uint8_t reason);
struct PingFields
{
    uint16_t sequence;
    uint16_t session;
    uint16_t ownId;
    uint16_t peerId;
    uint32_t clock;
    uint32_t echo;
    uint32_t hold;
    uint8_t overflowDropPercent;
    uint8_t networkDropPercent;
    uint16_t keptPeerSession;  // the peer's session value as read big-endian from its packets
};
int BuildPing(uint8_t* out, const PingFields& ping);
PingFields ReadPing(const uint8_t* packet);

// Writes the user packet header and acknowledgement block; returns its length.
int WriteUserPacketHeader(uint8_t* out, uint16_t peerId, uint16_t sequence, uint16_t session, uint32_t ackMaskKind,
                          uint16_t ackedId, uint64_t mask);

// The header of one message at `out` (3 bytes, then the kind's fields); the payload follows.
struct MessageHeaderFields
{
    uint8_t channel;
    bool combined;
    uint16_t length;  // whole message, header included
    uint16_t reliableId;
    uint8_t fragmentGroup;
    uint8_t fragmentIndex;
    uint8_t fragmentCount;
    uint8_t sequence;
};
int WriteMessageHeader(uint8_t* out, const QosKindRow& row, const MessageHeaderFields& fields);

// What the first bytes of a received datagram say.
enum DatagramClass
{
    kDatagramTooShort,        // under 6 bytes
    kDatagramBadConnectionId, // user packet for an id at or above the slot count
    kDatagramUser,
    kDatagramSystem
};
DatagramClass ClassifyDatagramHeader(const uint8_t* data, size_t length, int slotCount, uint16_t* connectionId);

// The length rule for system packets: false when it is too short for the system header (with the
// exceptions of 10-byte packets and 11-byte relay disconnects).
bool SystemPacketLongEnough(const uint8_t* data, size_t length);

// Walks the messages of a user packet after its header and acknowledgement block.
enum UserPacketFault
{
    kUserPacketFine,
    kUserPacketUnknownChannel,
    kUserPacketBadLength,   // a length over the bytes left, or under the kind's header
    kUserPacketOvershoot,   // bytes left that cannot hold a message header
    kUserPacketBadFragment  // fragment count 0 or above 128, or index not below the count
};

struct UserMessageView
{
    uint8_t channel;
    bool combined;
    uint16_t length;          // whole message
    const QosKindRow* row;
    const uint8_t* message;   // the message's first byte (its header)
};

class UserMessageReader
{
public:
    // `channelKinds` holds `channelCount` kinds of the connection's configuration.
    UserMessageReader(const uint8_t* bytes, size_t length, const uint8_t* channelKinds, int channelCount)
        : m_Cursor(bytes), m_End(bytes + length), m_Kinds(channelKinds), m_ChannelCount(channelCount)
    {
    }
    // True with the next message; false at the end or at a fault (see Fault()).
    bool Next(UserMessageView& view);
    UserPacketFault Fault() const { return m_Fault; }
    int FaultChannel() const { return m_FaultChannel; }
    int MessagesTaken() const { return m_Taken; }

private:
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    const uint8_t* m_Kinds;
    int m_ChannelCount;
    UserPacketFault m_Fault = kUserPacketFine;
    int m_FaultChannel = 0;
    int m_Taken = 0;
};

// The transport's process-wide random draw (xorshift-128 seeded with the calendar time on first use
// in each thread) and a session value (never 0: bit 0 set).
uint32_t QNetRandom();
inline uint16_t QNetRandomSession() { return uint16_t(QNetRandom() | 1u); }
