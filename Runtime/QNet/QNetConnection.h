#pragma once
// The per-slot records: the application-facing slot (state word, last error, send queue, channel
// records) and the reactor's protocol record of the connection (peer, windows, channels, timing).

#include "QNet/QNetBuses.h"
#include "QNet/QNetConfig.h"
#include "QNet/QNetPeerReports.h"
#include "QNet/QNetTypes.h"
#include "QNet/QNetWire.h"

#include <atomic>
#include <cstdint>

const int kReorderRing = 66;
// Ping periods after which the network-drop figure is renewed from fewer than 100 packets.
const uint32_t kNetworkFigurePeriods = 4;

// A peer connection's route through a relay server: the ids it was asked for and the two routing
// values of the prefix that every datagram of the connection carries once it is established.
enum RelayRouteState : uint8_t
{
    kRouteNone = 1,
    kRouteAsking = 4,
    kRouteEstablished = 12
};

struct RelayRoute
{
    uint64_t networkId = ~0ull;
    uint64_t secondId = ~0ull;
    uint16_t node = 0;
    uint8_t state = kRouteNone;
    uint8_t attempts = 0;
    uint16_t first = 0;
    uint16_t second = 0;

    void Reset(uint8_t maxAttempts)
    {
        *this = RelayRoute();
        attempts = maxAttempts;
    }
    bool Established() const { return state == kRouteEstablished; }
};

// The token bucket of a relayed peer connection. Tokens are kept in thousandths of a byte, so that
// the fractions a short refill brings are carried over. A capacity of 0 means no limit.
struct BandwidthBucket
{
    uint32_t rate = 0;      // bytes per second
    uint32_t capacity = 0;  // bytes
    uint64_t milliTokens = 0;
    uint32_t lastRefill = 0;
};
// Capacity rate x max(1, factor), full, refilled from `now`.
void BucketStart(BandwidthBucket& bucket, uint32_t now, uint32_t rate, float factor);
// Refills up to the capacity for the time since the last refill; true (and the bytes taken) when
// they are there.
bool BucketGrant(BandwidthBucket& bucket, uint32_t clock, uint32_t bytes);
// Takes a sent packet's header bytes, not below 0.
void BucketCharge(BandwidthBucket& bucket, uint32_t bytes);
inline uint32_t BucketTokens(const BandwidthBucket& bucket) { return uint32_t(bucket.milliTokens / 1000); }

struct ReorderBuffer
{
    MessageEvent* slots[128];
    uint8_t head;
    uint8_t nextExpected;
};

// Receive-side reassembly of one channel's fragment groups (used by Receive on the application
// thread).
struct FragmentAssembly
{
    uint8_t group;
    uint8_t received;
    uint8_t count;
    MessageEvent* entries[kMaxFragments];
};

// The host-side record of one channel of one slot.
struct ChannelRecord
{
    uint8_t index;
    uint8_t kind;
    QosKindRow row;
    uint8_t fragmentGroupCounter;  // Send's group ids, 1..255
    FragmentAssembly* assembly;    // fragmenting kinds
    std::atomic<MessageEvent*> sendLatest;
    std::atomic<MessageEvent*> receiveLatest;
};

// The reactor's state of one channel of one connection.
struct ChannelState
{
    uint8_t index;
    QosKindRow row;
    uint8_t sendSequence;
    uint8_t receiveField;
    uint8_t outstanding;
    ReorderBuffer* reorder;  // sequenced reliable kinds
    ChannelRecord* record;   // where the latest-state slots live
};

struct ConnectionSlot
{
    uint16_t id = 0;
    std::atomic<uint32_t> state{kFree};
    std::atomic<uint8_t> lastError{kOk};
    ChannelRecord* channels = nullptr;
    uint8_t channelCount = 0;
    const HostConnectionConfig* config = nullptr;
    SpscQueue<MessageEvent>* sendQueue = nullptr;

    uint32_t State() const { return state.load(std::memory_order_acquire); }
    // Every state handed over to the other thread is published after a full fence.
    void Publish(uint32_t value)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        state.store(value, std::memory_order_seq_cst);
    }
    bool Claim() { return Transition(kFree, kClaimed); }
    // The application's changes of a state the reactor may change at the same moment (a close).
    bool Transition(uint32_t from, uint32_t to)
    {
        return state.compare_exchange_strong(from, to, std::memory_order_seq_cst);
    }
};

class QNetConnection
{
public:
    void Reset(uint32_t now);

    uint16_t m_Id = 0;
    ConnectionSlot* m_Slot = nullptr;
    PeerReports* m_Reports = nullptr;  // the engine's limit on reports the peer causes; none: all written
    const HostConnectionConfig* m_Config = nullptr;
    ChannelState* m_Channels = nullptr;
    int m_LastChannel = -1;
    SpscQueue<MessageEvent>* m_SendQueue = nullptr;

    uint16_t m_PeerId = 0;
    uint16_t m_PeerSession = 0;  // as read big-endian from the peer's packets; 0 = not known yet
    alignas(8) uint8_t m_PeerAddress[kMaxPeerAddressLength];
    int m_PeerAddressLength = 0;
    uint16_t m_Session = 0;
    uint16_t m_Sequence = 0;
    int32_t m_RemainingAttempts = 0;
    uint32_t m_LastReceiveTime = 0;
    RelayRoute m_Route;
    BandwidthBucket m_Bucket;
    TimerLink m_Timer;

    // Sending.
    int m_HeaderRoom = 6;
    int m_HeaderOffset = 0;  // 4 through a relay: the prefix comes first
    PacketBuffer* m_CurrentPacket = nullptr;
    MessageEvent* m_Waiting = nullptr;
    uint32_t m_Window = 32;
    MessageEvent* m_SendWindow[64] = {};
    bool m_Acked[64] = {};
    uint32_t m_WindowNewest = 0;
    uint32_t m_WindowCount = 0;
    uint16_t m_ReliableIdCounter = 0;
    uint8_t m_AckDue = 0;
    uint32_t m_LastReliableSendTime = 0;

    // Receiving.
    uint16_t m_ReceivedNewest = 0;
    uint64_t m_ReceivedMask = ~0ull;
    bool m_SequenceWindowOn = false;
    uint16_t m_SequenceNewest = 0;
    uint32_t m_SequenceMask = 0;

    // Timing and loss.
    uint32_t m_Rtt = 0;
    uint32_t m_SmallestRtt = 0xFFFFFFFFu;
    int32_t m_ClockOffset = 0;
    uint32_t m_PeerClock = 0;
    uint32_t m_PeerClockArrival = 0;
    uint32_t m_SendInterval = 10;
    uint32_t m_NextSendTime = 0;
    // The send interval last consumed by a send step passed without a user packet.
    bool m_SlotIdle = false;
    uint8_t m_ReducedPings = 32;
    uint32_t m_ReceivedBytes = 0;
    uint32_t m_OverflowBytes = 0;
    uint32_t m_ExpectedPackets = 0;
    uint32_t m_LostPackets = 0;
    uint32_t m_TotalLost = 0;
    // Packets dropped because they came from behind the sequence window (possible duplicates).
    uint32_t m_StalePackets = 0;
    uint32_t m_NetworkFigureTime = 0;  // when the own network-drop figure was last renewed
    uint8_t m_OwnOverflowPercent = 0;
    uint8_t m_OwnNetworkPercent = 0;
    uint8_t m_PeerOverflowPercent = 0;
    uint8_t m_PeerNetworkPercent = 0;
    uint8_t m_PacketsReceived = 0;
    uint8_t m_PacketsSent = 0;
    uint8_t m_PreviousReceived = 0;
    uint8_t m_PreviousSent = 0;

    const ConnectionConfig& Config() const { return m_Config->m_Config; }
    bool ReliableWindowFull() const { return m_WindowCount >= m_Window; }

    // The reliable receive window: whether id x is accepted, and marking it received.
    bool TestReliableId(uint16_t x);
    void MarkReliableId(uint16_t x);
    // The packet sequence window: false for a duplicate (the newest included) and for a packet
    // older than the window (counted in m_StalePackets); `lost` gets the numbers passed over by s
    // (counted lost), or -1 when s is late and fills a place passed over.
    bool CheckPacketSequence(uint16_t s, int32_t* lost);
    // The loss counters after an accepted packet with CheckPacketSequence's `lost`.
    void CountPacket(int32_t lost);
    // A console report that what the peer sent caused, through the engine's limit.
    void ReportFromPeer(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
