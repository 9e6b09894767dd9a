#pragma once
// A host: its frozen configuration, its connection slots and records, the host-side channel
// records, its two event buses and its engine; and the per-host operations of the application
// thread (connect, disconnect, send, receive, statistics).

#include "QNet/QNetBuses.h"
#include "QNet/QNetConfig.h"
#include "QNet/QNetConnection.h"
#include "QNet/QNetTypes.h"

#include <atomic>
#include <cstdint>

class HostEngine;
class QNetManager;

// The manager's three buses, shared by its hosts.
struct ManagerBuses
{
    PacketBus* receivedMessages;
    PacketBus* sentMessages;
    PacketBus* sentPackets;
    std::atomic<uint32_t>* incomingMessages;
};

// A host's registration with a relay server. The application fills it while it is idle and then
// publishes kConnecting; the reactor sends the requests and pings and takes the answers.
struct RelayHostState
{
    enum : uint32_t
    {
        kNone = 1,
        kDisconnectRequested = 2,
        kDisconnected = 3,  // the application's poll reports it
        kConnecting = 4,
        kConnectedPending = 8,  // the application's poll reports it
        kConnected = 12
    };
    std::atomic<uint32_t> state{kNone};
    uint64_t networkId = ~0ull;
    uint64_t secondId = ~0ull;
    uint16_t requestedNode = 0;
    uint8_t attempts = 0;
    std::atomic<uint16_t> node{0};  // assigned by the relay
    alignas(8) uint8_t address[kMaxPeerAddressLength] = {};
    int addressLength = 0;
    uint32_t lastSend = 0;

    bool Registered() const { return (state.load(std::memory_order_acquire) & 8) != 0; }
    bool Transition(uint32_t from, uint32_t to) { return state.compare_exchange_strong(from, to, std::memory_order_seq_cst); }
};

enum HostRegistryState : uint32_t
{
    kHostWaiting = 0,
    kHostAdding = 1,
    kHostRemoving = 2,
    kHostActive = 3
};

class QNetHost
{
public:
    QNetHost(const HostTopology& topology, const ManagerBuses& buses);
    ~QNetHost();
    QNetHost(const QNetHost&) = delete;
    QNetHost& operator=(const QNetHost&) = delete;

    // Slots, records and channels; false (with the reason logged) when the host cannot be laid out.
    bool Initialize();
    // Opens the socket; false when it cannot be opened.
    bool CreateEngine(const char* address, int port);

    int Connect(const char* address, int port, int exceptionId, uint8_t* error);
    int ConnectEndPoint(const void* address, int length, int exceptionId, uint8_t* error);
    bool Disconnect(int connectionId, uint8_t* error);
    bool Send(int connectionId, int channelId, const uint8_t* bytes, int length, uint8_t* error);
    QNetEventType Receive(int* connectionId, int* channelId, uint8_t* buffer, int bufferSize, int* receivedSize,
                          uint8_t* error);

    // Multicast: one message prepared once, queued to any number of default connections, whose queued
    // events share its buffers by reference; the host refuses Send and Receive while it is prepared.
    bool StartSendMulticast(int channelId, const uint8_t* bytes, int length, uint8_t* error);
    bool SendMulticast(int connectionId, uint8_t* error);
    bool FinishSendMulticast(uint8_t* error);
    int GetPreparedMulticastBufferCount() const { return m_MulticastCount; }

    // Broadcast discovery on the receiving side: the credentials an incoming discovery packet must
    // carry (all zero until set), checked by the reactor; the broadcast the last receive returned.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    bool BroadcastCredentialsMatch(const uint8_t* packet) const;
    void GetBroadcastConnectionInfo(char* address, int size, int* port, uint8_t* error) const;
    void GetBroadcastConnectionMessage(uint8_t* buffer, int bufferSize, int* receivedSize, uint8_t* error) const;

    // The relay: the host's registration (its events polled by ReceiveRelayEvent: 1 connected,
    // 2 disconnected, 3 nothing) and a peer connection through a route the relay gives.
    void ConnectAsNetworkHost(const char* address, int port, uint64_t networkId, uint64_t secondId, uint16_t node,
                              uint8_t* error);
    void DisconnectNetworkHost(uint8_t* error);
    int ConnectToNetworkPeer(const char* address, int port, int exceptionId, uint16_t routingValue, uint64_t networkId,
                             uint64_t secondId, uint16_t node, int bytesPerSecond, float bucketSizeFactor, uint8_t* error);
    int ReceiveRelayEvent(uint8_t* error);
    RelayHostState& GetRelay() { return m_Relay; }

    // Connection statistics (valid ids name a slot in kConnected).
    int GetCurrentRtt(int connectionId, uint8_t* error) const;
    int GetNetworkLostPacketNum(int connectionId, uint8_t* error) const;
    int GetPacketReceivedRate(int connectionId, uint8_t* error) const;
    int GetPacketSentRate(int connectionId, uint8_t* error) const;
    int GetRemoteDelayTimeMS(int connectionId, int remoteTime, uint8_t* error) const;
    bool GetConnectionInfo(int connectionId, char* address, int size, int* port, uint8_t* error, uint64_t* network = nullptr,
                           uint16_t* node = nullptr) const;

    // Claims a slot: exception id 0 takes the first free default slot.
    int ClaimSlot(int exceptionId, bool report);

    const HostConfiguration& GetConfiguration() const { return m_Configuration; }
    ConnectionSlot& Slot(int id) { return m_Slots[id]; }
    QNetConnection& Connection(int id) { return m_Connections[id]; }
    uint16_t GetSlotCount() const { return m_Configuration.m_SlotCount; }
    HostEngine* GetEngine() { return m_Engine; }
    const ManagerBuses& GetBuses() const { return m_Buses; }
    EventBus& GetReceivedEventBus() { return m_ReceivedEvents; }
    EventBus& GetSentEventBus() { return m_SentEvents; }
    SpscQueue<MessageEvent>& GetReadyEvents() { return m_ReadyEvents; }
    // The application's wait for the host's next event instead of a fixed pause: the reactor counts
    // every event it posts (SignalEvent) and wakes a waiting thread. The count is read before a
    // receive; WaitForEvent returns once it moved past that value, or after timeoutMs.
    uint32_t EventSequence() const { return m_EventSequence.load(std::memory_order_seq_cst); }
    void WaitForEvent(uint32_t seen, int timeoutMs);
    void SignalEvent();
    uint32_t GetInstance() const { return m_Instance; }
    int GetLocalPort() const;
    int GetSocketFamily() const;

    int32_t m_Id = -1;
    std::atomic<uint32_t> m_RegistryState{kHostWaiting};
    bool m_RemovalRequested = false;

private:
    bool CheckStatsConnection(int connectionId, uint8_t* error) const;
    bool DeliverPending(int* connectionId, int* channelId, uint8_t* buffer, int bufferSize, int* receivedSize,
                        uint8_t* error, bool* delivered);
    void ReleaseEvent(MessageEvent* event);
    void ClearSlotReceiveState(int id);
    bool SendFragments(ConnectionSlot& slot, ChannelRecord& channel, const uint8_t* bytes, int length, int room,
                       uint8_t* error);
    MessageEvent* NewOutgoing(ConnectionSlot& slot, const ChannelRecord& channel, const uint8_t* bytes, int length,
                              PacketBuffer* buffer);
    MessageEvent* NewSharedOutgoing(ConnectionSlot& slot, const ChannelRecord& channel, PacketBuffer* buffer);
    void ReleaseMulticast();

    HostConfiguration m_Configuration;
    ManagerBuses m_Buses;
    uint32_t m_Instance;
    EventBus m_ReceivedEvents;
    EventBus m_SentEvents;
    SpscQueue<MessageEvent> m_ReadyEvents;
    std::atomic<uint32_t> m_EventSequence{0};
    std::atomic<int> m_EventWaiters{0};
    ConnectionSlot* m_Slots = nullptr;
    QNetConnection* m_Connections = nullptr;
    ChannelRecord* m_ChannelRecords = nullptr;
    ChannelState* m_ChannelStates = nullptr;
    HostEngine* m_Engine = nullptr;
    MessageEvent* m_Pending = nullptr;   // the event being delivered, kept between receive calls
    MessageEvent* m_PendingBroadcast = nullptr;  // from the receive that returned kEventBroadcast to the next
    std::atomic<uint32_t> m_BroadcastKey{0}, m_BroadcastVersion{0}, m_BroadcastSubversion{0};
    PacketBuffer* m_MulticastBuffers[kMaxMulticastBuffers] = {};
    uint8_t m_MulticastCount = 0;        // prepared buffers; 0: nothing prepared
    uint8_t m_MulticastChannel = 0;
    uint32_t m_PendingOffset = 0;        // how far a combined event was delivered
    RelayHostState m_Relay;
};
