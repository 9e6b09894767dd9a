#pragma once
// The reactor-side half of a host: its socket, timer wheel and request lists, and everything that
// happens to its connections on the reactor thread: datagram classification, the handshake, pings
// and timeouts, the send step, acknowledgements, resends and the receive rules of each channel.

#include "QNet/QNetConnection.h"
#include "QNet/QNetSocket.h"
#include "QNet/QNetTimerWheel.h"

#include <cstdint>

class QNetHost;

// The longest send interval: a quarter of the disconnect timeout, so that a connection slowed by
// its peer's loss figures keeps sending (and acknowledging) well inside the time its peer waits.
uint32_t SendIntervalCeiling(const ConnectionConfig& config);
// The send interval after a ping that reported these loss figures, at most the ceiling.
uint32_t NextSendInterval(uint32_t interval, uint8_t overflowPercent, uint8_t networkPercent, const ConnectionConfig& config);

class HostEngine
{
public:
    HostEngine(QNetHost& host, const char* address, int port, uint32_t now);
    ~HostEngine();
    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    bool IsOpen() const { return m_Socket != nullptr && m_Socket->IsValid(); }
    int GetHandle() const { return m_Socket ? m_Socket->GetHandle() : -1; }
    int GetFamily() const { return m_Family; }
    // The socket buffers' sizes asked for the host's connections and given by the system.
    const SocketBufferSizes& GetBufferSizes() const { return m_BufferSizes; }
    void CloseSocket();

    // Reads up to `budget` datagrams, then handles the listed connect requests, disconnects and
    // pings; returns the number of datagrams read.
    int ReceivePhase(int budget, uint32_t now);
    // Timers, then the pass over the slots.
    void EngineTick(uint32_t now);
    // The pass over the slots alone (send steps, requested disconnects, first connect attempts),
    // run between ticks when the application asked for its messages to leave now.
    void SendPass(uint32_t now);

    // One received datagram (the packet's length and source address are set).
    void ClassifyDatagram(PacketBuffer* packet, uint32_t now);

    // Close with the slot's last error already set: releases everything, resets, kDisconnected and
    // the disconnect event.
    void TerminateConnection(QNetConnection& connection, uint32_t now);

    TimerWheel& GetTimerWheel() { return m_Wheel; }
    PeerReports& GetPeerReports() { return m_PeerReports; }
    uint32_t GetConnectRequestsSent() const { return m_ConnectRequestsSent; }

private:
    struct ListedPacket
    {
        QNetConnection* connection;
        PacketBuffer* packet;
    };

    // A console report that a received datagram caused, through the limit on each source's reports.
    void ReportFrom(const PacketBuffer* packet, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ServiceConnections(uint32_t now);
    // The relay: the host's registration work of each tick, a route request, and the relay's two
    // kinds of answer (taken only from the relay address in use).
    void RelayHostStep(uint32_t now);
    void SendRelayConnect(QNetConnection& connection, uint32_t now);
    void HandleRelayAnswer(PacketBuffer* packet, uint32_t now);
    void HandleRelayDisconnect(PacketBuffer* packet);
    void SendToRelay(const uint8_t* bytes, int length);
    // A system packet to an address, behind the route's prefix when the route is established.
    void SendThrough(const RelayRoute* route, const void* address, int addressLength, const uint8_t* bytes, int length);
    // The first attempt, or a retry from the connect timer: a route request while the route is
    // asked for, otherwise a connect request.
    void ConnectAttempt(QNetConnection& connection, uint32_t now);
    void SendConnectRequest(QNetConnection& connection, uint32_t now);
    void AcceptConnectRequests(uint32_t now);
    void HandleDisconnects(uint32_t now);
    void HandlePings(uint32_t now);
    void CompleteConnection(QNetConnection& connection, uint16_t sequence);
    void SendDisconnect(const void* address, int length, const RelayRoute* route, uint16_t ownId, uint16_t peerId,
                        uint16_t session, uint8_t reason);
    void SendPing(QNetConnection& connection, uint32_t now);
    void UpdateTiming(QNetConnection& connection, const PingFields& ping, uint32_t arrival);
    void PostStateEvent(QNetConnection& connection);
    void Close(QNetConnection& connection, uint8_t error, uint32_t now);

    void ReceiveBroadcast(PacketBuffer* packet);
    void ClassifySystemPacket(PacketBuffer* packet, uint32_t now);
    void ReceiveUserPacket(QNetConnection& connection, PacketBuffer* packet, uint32_t now);
    void ReceiveMessage(QNetConnection& connection, PacketBuffer* packet, const UserMessageView& view);
    void PostEvent(MessageEvent* event);
    void ApplyAcknowledgements(QNetConnection& connection, uint16_t ackedId, uint64_t mask);

    void SendStep(QNetConnection& connection, uint32_t now);
    // The send step once its interval has come: the queued messages into one packet, which leaves.
    void FillAndSendPacket(QNetConnection& connection, uint32_t now);
    bool AddMessage(QNetConnection& connection, MessageEvent*& message, uint32_t now);
    MessageEvent* CombineReliable(QNetConnection& connection, MessageEvent* first, int freeRoom);
    bool EncodeMessage(QNetConnection& connection, MessageEvent* message);
    bool StartPacket(QNetConnection& connection);
    void FinishUserPacket(QNetConnection& connection);
    void ResendDue(MessageEvent* message, uint32_t now);
    uint32_t ResendTimeout(const QNetConnection& connection, const MessageEvent& message) const;
    void ReleaseOutgoing(QNetConnection& connection, MessageEvent* message);
    void DropSendQueue(QNetConnection& connection);
    void SendDatagram(QNetConnection& connection, const uint8_t* bytes, int length);

    QNetHost& m_Host;
    UdpSocket* m_Socket = nullptr;
    int m_Family = kFamilyIPv4;
    SocketBufferSizes m_BufferSizes;
    uint32_t m_ReceiveSize;
    TimerWheel m_Wheel;
    ListedPacket m_ConnectRequests[50];
    int m_ConnectRequestCount = 0;
    ListedPacket m_Disconnects[50];
    int m_DisconnectCount = 0;
    ListedPacket m_Pings[200];
    int m_PingCount = 0;
    int m_LastServed = 0;
    PacketBuffer* m_Spare = nullptr;
    uint32_t m_ConnectRequestsSent = 0;
    PeerReports m_PeerReports;
};
