#pragma once
// The transport library object: up to 16 UDP hosts, the three message buses they share, the
// reactor, the polling Receive, and the counters. One global instance serves scripts (Init and
// Shutdown); other users create private ones.

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "QNet/QNetBuses.h"
#include "QNet/QNetConfig.h"
#include "QNet/QNetTypes.h"

#include <atomic>
#include <cstdint>

class QNetHost;
class QNetReactor;
class QNetWebSocketHost;
class ThreadsafeLinearAllocator;
struct DiscoveryState;

const int kMaxHosts = 16;

class QNetManager : public INetwork
{
public:
    explicit QNetManager(const GlobalConfig& config = GlobalConfig());
    ~QNetManager() override;
    QNetManager(const QNetManager&) = delete;
    QNetManager& operator=(const QNetManager&) = delete;

    int AddHost(const HostTopology& topology, const char* address, int port, int simulationMin, int simulationMax);
    // The one web-socket host (id 65534) on the port (and the address when one is given).
    int AddWebSocketHost(const HostTopology& topology, const char* address, int port);
    bool RemoveHost(int hostId);
    bool CheckHost(int hostId) const;
    bool UpdateHosts();

    QNetEventType Receive(int* hostId, int* connectionId, int* channelId, uint8_t* buffer, int bufferSize,
                          int* receivedSize, uint8_t* error);
    QNetEventType ReceiveFromHost(int hostId, int* connectionId, int* channelId, uint8_t* buffer, int bufferSize,
                                  int* receivedSize, uint8_t* error);

    // A wait for the host's next event of at most timeoutMs: it ends as soon as the reactor posted
    // an event after the count `seen`, read with EventSequence before the last receive (an id that
    // is not a UDP host waits the whole time).
    uint32_t EventSequence(int hostId) const;
    void WaitForEvent(int hostId, uint32_t seen, int timeoutMs);
    // The messages queued so far leave at once, each connection's send interval permitting,
    // instead of at the reactor's next tick (select model only).
    void FlushSends();

    int Connect(int hostId, const char* address, int port, int exceptionId, uint8_t* error);
    int ConnectEndPoint(int hostId, const void* address, int length, int exceptionId, uint8_t* error);
    int ConnectWithSimulator(int hostId, const char* address, int port, int exceptionId, uint8_t* error);
    bool Disconnect(int hostId, int connectionId, uint8_t* error);
    bool Send(int hostId, int connectionId, int channelId, const uint8_t* bytes, int length, uint8_t* error);
    // Multicast on a host (an id that fails CheckHost gives kBadHost).
    bool StartSendMulticast(int hostId, int channelId, const uint8_t* bytes, int length, uint8_t* error);
    bool SendMulticast(int hostId, int connectionId, uint8_t* error);
    bool FinishSendMulticast(int hostId, uint8_t* error);

    // Broadcast discovery: one manager advertises a host's port to every broadcast address; hosts
    // with matching credentials receive it as kEventBroadcast.
    bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, const uint8_t* data,
                                 int size, int timeoutMs, uint8_t* error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    void SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error);
    // The sender's address of the host's pending broadcast (at most `size` - 1 characters) and its port.
    void GetBroadcastConnectionInfo(int hostId, char* address, int size, int* port, uint8_t* error);
    void GetBroadcastConnectionMessage(int hostId, uint8_t* buffer, int bufferSize, int* receivedSize, uint8_t* error);

    // The relay, on UDP hosts (the web-socket host's id gives kBadHost). The registration's
    // events: 1 connected, 2 disconnected, 3 nothing.
    void ConnectAsNetworkHost(int hostId, const char* address, int port, uint64_t networkId, uint64_t secondId, uint16_t node,
                              uint8_t* error);
    void DisconnectNetworkHost(int hostId, uint8_t* error);
    int ConnectToNetworkPeer(int hostId, const char* address, int port, int exceptionId, uint16_t routingValue,
                             uint64_t networkId, uint64_t secondId, uint16_t node, int bytesPerSecond, float bucketSizeFactor,
                             uint8_t* error);
    int ReceiveRelayEventFromHost(int hostId, uint8_t* error);

    // Statistics; an id that fails CheckHost gives kBadHost and 0.
    int GetCurrentRtt(int hostId, int connectionId, uint8_t* error);
    int GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t* error);
    int GetPacketReceivedRate(int hostId, int connectionId, uint8_t* error);
    int GetPacketSentRate(int hostId, int connectionId, uint8_t* error);
    int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error);
    // Also the connection's relay network id and second routing value when asked for.
    bool GetConnectionInfo(int hostId, int connectionId, char* address, int size, int* port, uint8_t* error,
                           uint64_t* network = nullptr, uint16_t* node = nullptr);

    uint32_t GetCurrentIncomingMessageAmount() const { return m_Incoming.load(std::memory_order_relaxed); }
    uint32_t GetCurrentOutgoingMessageAmount() const { return m_Outgoing; }
    int GetNetIOTimeuS() const;
    static uint32_t GetNetworkTimestamp();
    int GetMaxPacketSize() const { return m_Config.m_MaxPacketSize; }
    void SetPacketStat(int direction, int statisticId, int value, int secondValue);
    bool IsStarted() const { return m_Initialized; }

    const GlobalConfig& GetConfig() const { return m_Config; }
    QNetReactor& GetReactor() { return *m_Reactor; }
    // The host behind an id (null when there is none); for tests and the bindings.
    QNetHost* GetHost(int hostId) const;
    int GetBroadcastAddressCount() const { return m_BroadcastCount; }
    QNetWebSocketHost* GetWebSocketHost() const { return m_WebSocketHost; }
    uint32_t GetWebSocketMessageLimit() const { return m_WebSocketLimit; }
    ThreadsafeLinearAllocator& GetWebSocketAllocator() { return *m_WebSocketAllocator; }

private:
    // The UDP host behind an id; the web-socket host's id and ids that fail CheckHost give kBadHost.
    QNetHost* CheckedHost(int hostId, uint8_t* error) const;
    static bool InList(const dynamic_array<QNetHost*>& list, QNetHost* host);
    static void Unlink(dynamic_array<QNetHost*>& list, QNetHost* host);
    void DestroyHost(QNetHost* host);
    bool Post(QNetHost* host);

    GlobalConfig m_Config;
    bool m_Initialized = false;
    dynamic_array<QNetHost*> m_Hosts;
    dynamic_array<QNetHost*> m_AddWaiting;
    dynamic_array<QNetHost*> m_RemoveWaiting;
    dynamic_array<QNetHost*> m_Active;
    PacketBus m_ReceivedMessages;
    PacketBus m_SentMessages;
    PacketBus m_SentPackets;
    std::atomic<uint32_t> m_Incoming{0};
    uint32_t m_Outgoing = 0;
    QNetReactor* m_Reactor = nullptr;
    QNetHost* m_ReceiveCursor = nullptr;
    int m_HandedToReactor = 0;
    int32_t m_PacketStats[2][255] = {};
    uint32_t m_BroadcastAddresses[16] = {};
    int m_BroadcastCount = -1;
    DiscoveryState* m_Discovery = nullptr;
    ThreadsafeLinearAllocator* m_WebSocketAllocator = nullptr;
    uint32_t m_WebSocketLimit = 0;
    QNetWebSocketHost* m_WebSocketHost = nullptr;
};

// The global instance behind the scripting API.
void QNetInit(const GlobalConfig* config);
void QNetShutdown();
QNetManager* GetQNetManager();
bool QNetIsStarted();
