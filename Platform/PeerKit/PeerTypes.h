#pragma once
// The values the peer hands its user: system addresses, peer identities, received packets, send
// priorities and reliabilities, socket descriptors and the message ids the peer itself produces.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

// An IPv4 address (network byte order, as it stands in a socket address), a port and the peer's
// index of the connection (unused by callers; -1 when the address names no connection).
struct SystemAddress
{
    uint32_t binaryAddress;
    uint16_t port;
    uint16_t systemIndex;

    SystemAddress() : binaryAddress(0xFFFFFFFFu), port(0xFFFF), systemIndex(0xFFFF) {}
    SystemAddress(uint32_t address, uint16_t p) : binaryAddress(address), port(p), systemIndex(0xFFFF) {}

    // Dotted text, with ":port" when asked; "UNASSIGNED_SYSTEM_ADDRESS" for the unassigned value.
    QorvaStr ToString(bool writePort = true) const;
    // Numeric dotted text only (no name lookup); false leaves the address unchanged.
    bool SetBinaryAddress(const char* text);

    bool operator==(const SystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress != other.binaryAddress ? binaryAddress < other.binaryAddress : port < other.port;
    }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// A peer's 64-bit identity, chosen at random when the peer starts.
struct RakNetGUID
{
    uint64_t g;
    uint16_t systemIndex;

    RakNetGUID() : g(0xFFFFFFFFFFFFFFFFull), systemIndex(0xFFFF) {}
    explicit RakNetGUID(uint64_t value) : g(value), systemIndex(0xFFFF) {}

    // Decimal text; "UNASSIGNED_RAKNET_GUID" for the unassigned value.
    QorvaStr ToString() const;
    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// One received message: its sender and its bytes (the first byte is the message id).
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length;
    uint32_t bitSize;
    uint8_t* data;
};

enum PacketPriority
{
    SYSTEM_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY,
    NUMBER_OF_PRIORITIES
};

enum PacketReliability
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED
};

// Where a started peer binds its socket: a port (0 lets the system choose) and an address text
// (empty for every local address).
struct SocketDescriptor
{
    uint16_t port;
    char hostAddress[32];

    SocketDescriptor() : port(0), hostAddress() {}
    SocketDescriptor(uint16_t p, const char* host);
};

// The message ids of the peer's own messages (the first byte of a packet's data).
enum PeerMessageID : uint8_t
{
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    // NAT punch-through: a request to the facilitator (the target's guid follows), the facilitator's
    // word to both ends (the other end's role byte, address and guid), and the results.
    ID_NAT_PUNCHTHROUGH_REQUEST = 68,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_CONNECTION_LOST = 71,
    ID_NAT_CONNECT_AT = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    // NAT type detection: a machine's request to a tester, and the tester's answer (the type byte follows).
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    // The first id free for the user's messages.
    ID_USER_PACKET_ENUM = 127
};
