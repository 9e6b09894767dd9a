#pragma once
// The transport's shared codes: errors, receive events, slot states and system packet kinds.

#include <cstdint>

enum QNetError : uint8_t
{
    kOk = 0,
    kBadHost = 1,
    kBadConnection = 2,
    kBadChannel = 3,
    kNoFreeResources = 4,
    kMalformedMessage = 5,
    kTimeout = 6,
    kMessageTooLong = 7,
    kWrongOperation = 8,
    kLibraryVersionMismatch = 9,
    kChannelConfigMismatch = 10
};

enum QNetEventType
{
    kEventData = 0,
    kEventConnect = 1,
    kEventDisconnect = 2,
    kEventNone = 3,
    kEventBroadcast = 4
};

// The state word of a connection slot. (state & 3) != 0: inactive; (state & 12) != 0: pinged and
// watched; (state & 24) != 0: user packets accepted.
enum ConnectionState : uint32_t
{
    kClaimed = 0,
    kFree = 1,
    kDisconnectRequested = 2,
    kDisconnected = 3,
    kConnecting = 4,
    kConnectedPending = 8,
    kConnected = 12,
    kAccepted = 20
};

enum SystemMessageKind : uint8_t
{
    kConnectRequest = 1,
    kRelayedConnectRequest = 2,
    kDisconnect = 3,
    kPing = 4,
    kRelayConnect = 5,
    kRelayDisconnect = 6,
    kRelayPing = 7,
    kBroadcast = 9
};

const uint32_t kQNetLibraryVersion = 0x00010001u;
// Relay prefix (4) + longest packet header (16) + longest message header (8).
const int kPacketHeaderReserve = 28;
const int kMaxPeerAddressLength = 128;
const int kMaxFragments = 128;
// The buffers a host's prepared multicast message can hold (fragments of a fragmenting channel).
const int kMaxMulticastBuffers = 32;
// A discovery packet's fixed part: connection id 0, kind 9, the advertised port, key, 32 zero bytes,
// version, subversion; the application's data follow.
const int kDiscoveryHeaderLength = 49;
const uint8_t kStateChannel = 255;
