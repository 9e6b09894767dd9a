/*
 * Runs the network side of one host: it drains the socket, sorts datagrams, drives the timer wheel
 * and packs queued messages into packets. ReceivePhase handles user packets at once, but only
 * lists connect requests, disconnects and pings, which it works off after the socket has been
 * read. EngineTick and SendPass both end in ServiceConnections, which acts on each connection by
 * its slot state and lets a connected one fill a packet per send interval. Reliable messages stay
 * in the connection's send window, each with its own resend timer, until an acknowledgement or the
 * end of the connection removes them. Slot and relay states are shared with the application, so a
 * state is published only after the data it stands for is complete, and the event announcing it
 * follows.
 */
#include "QNet/QNetHostEngine.h"

#include "QNet/QNetHost.h"
#include "QNet/QNetLog.h"
#include "QNet/QNetMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// Steps back from the embedded link to the connection holding it. The result is valid only for a
// link that is a connection's m_Timer, so EngineTick looks at the list kind first: resend links
// belong to messages, the connect and ping links to connections.
QNetConnection& ConnectionOf(TimerLink* link)
{
    return *reinterpret_cast<QNetConnection*>(reinterpret_cast<char*>(link) - offsetof(QNetConnection, m_Timer));
}

// The counterpart for links embedded in a message, used for kTimerResend only.
MessageEvent* MessageOf(TimerLink* link)
{
    return reinterpret_cast<MessageEvent*>(reinterpret_cast<char*>(link) - offsetof(MessageEvent, m_Timer));
}

// Slot states are tested as bit sets, so one mask answers for several states at once. A new state
// value has to keep these three masks right.
bool Inactive(uint32_t state) { return (state & 3) != 0; }
bool Watched(uint32_t state) { return (state & 12) != 0; }
bool TakesUserPackets(uint32_t state) { return (state & 24) != 0; }
// Compares 8-bit numbers that wrap around. With last = 250, s = 2 gives d = 8 and is newer; with
// last = 2, s = 250 gives d = 248 and is older. An equal number gives 0 and is not newer, which
// drops repeats.
bool Newer8(uint8_t s, uint8_t last)
{
    const uint8_t d = uint8_t(s - last);
    return d >= 1 && d <= 127;
}

// The total room, not what is left: callers subtract m_Length. The smaller of the configured size
// and the buffer's capacity counts, so neither limit is passed.
uint32_t PacketRoom(const QNetConnection& connection, const PacketBuffer* packet)
{
    return std::min<uint32_t>(connection.Config().m_PacketSize, packet->m_Capacity);
}

// A window below 64 has only 32 meaningful bits, so the upper half is cleared before the mask goes
// into a packet header.
uint64_t WindowMask(const QNetConnection& connection)
{
    return connection.m_Window >= 64 ? connection.m_ReceivedMask : (connection.m_ReceivedMask & 0xFFFFFFFFull);
}
}  // namespace

uint32_t SendIntervalCeiling(const ConnectionConfig& config)
{
    // A quarter of the disconnect timeout, so a slowed connection still gets several turns to send
    // before its peer would give up: a timeout of 2000 gives 500. It is raised to the minimum
    // update timeout so the ceiling cannot fall below the floor used by NextSendInterval.
    return std::max<uint32_t>(config.m_DisconnectTimeout / 4, config.m_MinUpdateTimeout);
}

// Slows sending when the peer reports too many drops and speeds it up otherwise. An interval of
// 100 becomes 112 under drops and 87 without them; 7 would stay 7 when multiplied by 9/8, so it
// becomes 14. The products are taken in 64 bits so that a large interval cannot overflow.
uint32_t NextSendInterval(uint32_t interval, uint8_t overflowPercent, uint8_t networkPercent, const ConnectionConfig& config)
{
    // Either figure alone is enough to slow down, and a figure equal to its threshold still counts
    // as good.
    if (overflowPercent > config.m_OverflowDropThreshold || networkPercent > config.m_NetworkDropThreshold)
    {
        // x 1.125, truncated; an interval too small to grow that way doubles.
        const uint32_t grown = uint32_t(uint64_t(interval) * 9 / 8);
        return std::min(grown == interval ? interval * 2 : grown, SendIntervalCeiling(config));
    }
    // The shrinking interval stops at the configured minimum.
    return std::max<uint32_t>(uint32_t(uint64_t(interval) * 7 / 8), config.m_MinUpdateTimeout);
}

HostEngine::HostEngine(QNetHost& host, const char* address, int port, uint32_t now)
    : m_Host(host), m_ReceiveSize(host.GetConfiguration().m_LargestPacketSize),
      m_Wheel(host.GetConfiguration().m_SmallestMinUpdateTimeout, host.GetConfiguration().m_LargestTimeoutHorizon, now)
{
    // The spare is the engine's own: the received-messages bus is taken from by the reactor only,
    // and the engine is built on the application thread.
    const uint32_t spareBytes = host.GetBuses().receivedMessages->GetBufferBytes();
    // The buffer's header and its bytes share one allocation, so the destructor gives it back with
    // a single QNetDeallocate. It has no bus to return to, which the null m_Bus records.
    m_Spare = new (QNetAllocate(sizeof(PacketBuffer) + spareBytes)) PacketBuffer;
    m_Spare->m_Bus = nullptr;
    m_Spare->m_Capacity = spareBytes;
    m_Spare->m_RefCount.store(1, std::memory_order_relaxed);
    m_PeerReports.Start(now);
    // Connections report through this engine's collector, so these pointers are good only as long
    // as the engine lives.
    for (int id = 0; id < host.GetSlotCount(); ++id)
        host.Connection(id).m_Reports = &m_PeerReports;
    // Passed by address so that the call can replace it with the family of the socket it opened.
    int family = kFamilyIPv4;
    const int handle = OpenHostSocket(address, port, &family);
    if (handle < 0)
    {
        QNetError("Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been "
                  "already occupied",
                  address != nullptr && address[0] != 0 ? address : "*", port);
        // The engine is left without a socket here; the reading loop and the sending methods test
        // m_Socket and do nothing while it is null.
        return;
    }
    // Room for one datagram of the largest packet size from every connection at once (a burst of
    // acknowledgements to a message sent to all), so that none is lost before the reactor reads.
    m_BufferSizes = SizeSocketBuffers(handle, size_t(host.GetSlotCount()) * host.GetConfiguration().m_LargestPacketSize);
    m_Socket = QNetNew<UdpSocket>(handle, family);
    m_Family = family;
}

// Each entry left in the three lists still holds the reference taken when it was listed, so those
// are dropped one by one. The spare was not taken from a bus and is freed directly.
HostEngine::~HostEngine()
{
    m_PeerReports.Advance(QNetNow());
    m_PeerReports.Finish();
    CloseSocket();
    for (int i = 0; i < m_ConnectRequestCount; ++i)
        m_ConnectRequests[i].packet->Release();
    for (int i = 0; i < m_DisconnectCount; ++i)
        m_Disconnects[i].packet->Release();
    for (int i = 0; i < m_PingCount; ++i)
        m_Pings[i].packet->Release();
    QNetDeallocate(m_Spare);
}

// Ties the report to the sender stored in the packet, so ReceivePhase must have filled in the
// address and its length before anything that reports through here is called.
void HostEngine::ReportFrom(const PacketBuffer* packet, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_PeerReports.ReportV(kQNetConsoleLine, packet->m_Address, packet->m_AddressLength, format, args);
    va_end(args);
}

// The pointer is cleared because the reading loop and the senders use it as their test for an open
// socket.
void HostEngine::CloseSocket()
{
    QNetDelete(m_Socket);
    m_Socket = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading and classifying

int HostEngine::ReceivePhase(int budget, uint32_t now)
{
    // Reads at most budget datagrams and returns how many were read, those thrown away for want of
    // a buffer included. The lists are worked off even if nothing was read. Pings come last, so a
    // ping for a connection that a disconnect of the same batch ended finds an inactive slot and
    // does nothing.
    m_PeerReports.Advance(now);
    int read = 0;
    while (m_Socket != nullptr && read < budget)
    {
        // With no buffer free, the datagram is read into the spare and dropped. This keeps the
        // socket's own queue moving instead of leaving old datagrams at its head.
        PacketBuffer* packet = m_Host.GetBuses().receivedMessages->Take();
        const bool spare = packet == nullptr;
        if (spare)
        {
            m_PeerReports.Report(kQNetConsoleLine, nullptr, 0, "Error: insufficient buffers number for received messages\n");
            packet = m_Spare;
        }
        const uint32_t size = std::min(m_ReceiveSize, packet->m_Capacity);
        int addressLength = kMaxPeerAddressLength;
        const int received = m_Socket->ReceiveFrom(packet->Bytes(), size, packet->m_Address, &addressLength);
        if (received <= 0 || uint32_t(received) > size)
        {
            // Nothing waiting, an error, or a datagram longer than the receive buffer (lost).
            if (!spare)
                packet->Release();
            break;
        }
        // Counted before the spare is sorted out, so the budget also bounds a run in which no
        // buffer is free.
        ++read;
        if (spare)
            continue;
        packet->m_Length = uint32_t(received);
        packet->m_AddressLength = std::min(addressLength, kMaxPeerAddressLength);
        ClassifyDatagram(packet, now);
        // Gives up this method's own reference. Whoever still needs the bytes, an event or one of
        // the lists, has taken a reference of its own during classification.
        packet->Release();
    }
    AcceptConnectRequests(now);
    HandleDisconnects(now);
    HandlePings(now);
    return read;
}

// Only a user datagram uses the id found in the header; a system packet carries its receiver id at
// another place and is checked in ClassifySystemPacket.
void HostEngine::ClassifyDatagram(PacketBuffer* packet, uint32_t now)
{
    uint16_t id = 0;
    switch (ClassifyDatagramHeader(packet->Bytes(), packet->m_Length, m_Host.GetSlotCount(), &id))
    {
    case kDatagramTooShort:
        ReportFrom(packet, "Warning: Received packet has size less than Packet header, possible hack attack\n");
        return;
    case kDatagramBadConnectionId:
        ReportFrom(packet, "Warning: wrong connectionId in received user packet\n");
        return;
    case kDatagramSystem:
        ClassifySystemPacket(packet, now);
        return;
    case kDatagramUser:
        ReceiveUserPacket(m_Host.Connection(id), packet, now);
        return;
    }
}

// A discovery packet whose credentials match the host's becomes an event for connection 0 carrying
// the announced data, its source address holding the announced port instead of the sender's.
void HostEngine::ReceiveBroadcast(PacketBuffer* packet)
{
    const uint8_t* bytes = packet->Bytes();
    // The whole discovery header must be there before the credentials are compared; a packet of
    // exactly that length passes and announces empty data.
    if (packet->m_Length <= uint32_t(kDiscoveryHeaderLength - 1))
        return;
    if (!m_Host.BroadcastCredentialsMatch(bytes))
    {
        m_PeerReports.Report(kQNetWarningEntry, packet->m_Address, packet->m_AddressLength,
                             "incoming broadcast packet has wrong credentials");
        return;
    }
    // Events are taken from the bus without a bound, so the limit is kept here by the length of
    // the ready queue. With a pool size of 128, discovery packets are dropped once 129 events
    // wait.
    if (m_Host.GetReadyEvents().Count() > int(m_Host.GetConfiguration().m_ReceivedPoolSize))
        return;
    MessageEvent* event = m_Host.GetReceivedEventBus().TakeUnbounded();
    if (event == nullptr)
        return;
    // Both address families keep the port at bytes 2 and 3, in network order.
    if (packet->m_AddressLength >= 4)
        memcpy(packet->m_Address + 2, bytes + 3, 2);
    event->m_HostId = m_Host.m_Id;
    event->m_HostInstance = m_Host.GetInstance();
    event->m_ConnectionId = 0;
    event->m_Channel = kStateChannel;
    event->m_Length = uint16_t(packet->m_Length - kDiscoveryHeaderLength);
    // The event points into the packet instead of copying it, so it needs a reference that
    // outlasts the release in ReceivePhase.
    packet->Retain();
    event->m_Buffer = packet;
    event->m_Data = packet->Bytes() + kDiscoveryHeaderLength;
    // Pushed before the signal, so that a woken application thread finds the event.
    m_Host.GetReadyEvents().Push(event);
    m_Host.SignalEvent();
}

// Narrows the packet down step by step: discovery packets and relay answers have layouts of their
// own and branch off first, because the checks after them read a receiver id and a session that
// only the common system header holds. Connect requests, disconnects and pings are then listed for
// the end of ReceivePhase.
void HostEngine::ClassifySystemPacket(PacketBuffer* packet, uint32_t now)
{
    const uint8_t* bytes = packet->Bytes();
    const uint32_t length = packet->m_Length;
    const uint8_t kind = bytes[2];
    if (kind == kBroadcast)
    {
        ReceiveBroadcast(packet);
        return;
    }
    if (!SystemPacketLongEnough(bytes, length))
    {
        ReportFrom(packet, "Warning: received system packet has size less than system message header, possible hack attack\n");
        return;
    }
    if (kind == kRelayConnect)
    {
        HandleRelayAnswer(packet, now);
        return;
    }
    if (kind == kRelayDisconnect)
    {
        HandleRelayDisconnect(packet);
        return;
    }
    // The shortest packets the length rule lets through (10 and 11 bytes) are relay answers; any
    // other kind must hold the whole system header and its own fields before they are read.
    const uint32_t needed = kind == kConnectRequest         ? kConnectRequestLength
                          : kind == kRelayedConnectRequest ? kRelayedConnectRequestLength
                          : kind == kDisconnect            ? kDisconnectLength
                                                           : kSystemHeaderLength;
    // Protects the fixed offsets read later, such as the checksum at byte 15 in
    // AcceptConnectRequests or the reason at byte 15 in HandleDisconnects, which are not checked
    // again there.
    if (length < needed)
    {
        ReportFrom(packet, "Warning: received system packet has size less than system message header, possible hack attack\n");
        return;
    }
    const uint16_t receiverId = ReadU16BE(bytes + 9);
    if (receiverId >= m_Host.GetSlotCount())
    {
        ReportFrom(packet, "Warning: received system packet has wrong connection id\n");
        return;
    }
    QNetConnection& connection = m_Host.Connection(receiverId);
    // Receiver id 0 names no connection; a connect request carries it as long as the requester has
    // not learned a peer id.
    if (receiverId != 0)
    {
        if (Inactive(m_Host.Slot(receiverId).State()))
            return;
        // A peer session of 0 means the peer's session is not known yet, as on the connecting side
        // before the first ping, so any session passes then.
        if (connection.m_PeerSession != 0 && connection.m_PeerSession != ReadU16BE(bytes + 5))
        {
            ReportFrom(packet, "Warning: received system packet belongs to wrong session\n");
            return;
        }
    }
    switch (kind)
    {
    case kConnectRequest:
    case kRelayedConnectRequest:
        // At most 50 requests are listed in one receive phase. One that is dropped here is sent
        // again by the requester's connect timer while it has attempts left. The entry has no
        // connection, since a slot is claimed only when the request is accepted.
        if (m_ConnectRequestCount < 50)
        {
            packet->Retain();
            m_ConnectRequests[m_ConnectRequestCount++] = ListedPacket{nullptr, packet};
        }
        return;
    case kDisconnect:
        // The slot is closed after the reading loop, so user packets read in the same phase are
        // still handled under its present state.
        if (receiverId != 0 && m_DisconnectCount < 50)
        {
            packet->Retain();
            m_Disconnects[m_DisconnectCount++] = ListedPacket{&connection, packet};
        }
        return;
    case kPing:
    {
        // Tested before CheckPacketSequence, so a ping dropped because the list is full does not
        // use up its number in the window.
        if (receiverId == 0 || m_PingCount >= 200)
            return;
        int32_t lost = 0;
        const uint32_t stale = connection.m_StalePackets;
        if (!connection.CheckPacketSequence(ReadU16BE(bytes + 3), &lost))
        {
            // One from behind the window is only counted: it may be a duplicate, not known to be.
            if (connection.m_StalePackets == stale)
                ReportFrom(packet, "Warning: Packet has been already received, connection {%d}\n", receiverId);
            return;
        }
        // Pings and user packets share the numbers: a gap a ping shows may be a lost user packet.
        connection.CountPacket(lost);
        connection.m_LastReceiveTime = now;
        if (length != kPingLength)
        {
            ReportFrom(packet, "Warning: malformed ping received\n");
            return;
        }
        // The arrival time rides behind the ping until HandlePings reads it.
        WriteU32BE(packet->Bytes() + kPingLength, now);
        packet->Retain();
        m_Pings[m_PingCount++] = ListedPacket{&connection, packet};
        return;
    }
    default:
        ReportFrom(packet, "Warning: received unknown type of system request\n");
        return;
    }
}

// Takes a user packet in a fixed order: state, session, packet number, acknowledgements, then the
// messages. Nothing of the connection is changed until the session matches, so a leftover from an
// earlier connection on this slot cannot disturb the present one.
void HostEngine::ReceiveUserPacket(QNetConnection& connection, PacketBuffer* packet, uint32_t now)
{
    ConnectionSlot& slot = *connection.m_Slot;
    const uint32_t state = slot.State();
    if (!TakesUserPackets(state))
        return;
    const uint8_t* bytes = packet->Bytes();
    const uint32_t length = packet->m_Length;
    if (ReadU16BE(bytes + 4) != connection.m_PeerSession)
    {
        ReportFrom(packet, "Warning: received user packet belongs to wrong session\n");
        return;
    }
    const uint16_t sequence = ReadU16BE(bytes + 2);
    // The packet that completes the handshake opens the window at its own number: it is taken.
    const bool completing = state == kAccepted;
    // In kAccepted the peer has already been sent this side's session by ping. A user packet
    // carrying the right session shows that the peer considers itself connected, so it completes
    // the handshake just as a ping would if that ping was lost or overtaken.
    if (completing)
    {
        // The link can be in one list at a time, so it leaves the handshake's ping list before it
        // is added with the new period.
        TimerWheel::Remove(&connection.m_Timer);
        SendPing(connection, now);
        m_Wheel.Add(kTimerPing, &connection.m_Timer, connection.Config().m_ReducedPingTimeout, connection.m_Id);
        CompleteConnection(connection, sequence);
    }
    int32_t lost = 0;
    const uint32_t stale = connection.m_StalePackets;
    // CompleteConnection has just set the newest number to this packet's own with every older bit
    // marked, so the check would refuse the packet as a duplicate.
    if (!completing && !connection.CheckPacketSequence(sequence, &lost))
    {
        if (connection.m_StalePackets == stale)
            ReportFrom(packet, "Warning: Packet has been already received, connection {%d}\n", connection.m_Id);
        return;
    }
    ++connection.m_PacketsReceived;
    connection.CountPacket(lost);
    connection.m_LastReceiveTime = now;
    // The six bytes are the fixed start of the header: receiver id, packet number and session.
    if (length - 6 > m_Host.GetConfiguration().m_LargestPacketSize)
    {
        ReportFrom(packet, "Warning: received not well-formed packet, connection {%d} will be closed\n", connection.m_Id);
        Close(connection, kMalformedMessage, now);
        return;
    }
    const uint32_t ackKind = connection.Config().m_AckMaskKind;
    const uint32_t header = uint32_t(UserPacketHeaderLength(ackKind));
    if (length < header)
    {
        ReportFrom(packet, "Warning: received packet too short to hold regular acks, connection {%d} will be closed\n",
                   connection.m_Id);
        Close(connection, kMalformedMessage, now);
        return;
    }
    // Acknowledgements are applied before the messages are read, so they count even if a message
    // further on turns out to be malformed. Kind 1 carries a 32-bit mask, the other kinds a 64-bit
    // one in the opposite byte order.
    if (ackKind != 0)
    {
        const uint16_t acked = ReadU16BE(bytes + 6);
        const uint64_t mask = ackKind == 1 ? ReadU32BE(bytes + 8) : ReadU64LE(bytes + 8);
        ApplyAcknowledgements(connection, acked, mask);
    }
    UserMessageReader reader(bytes + header, length - header, connection.m_Config->m_ChannelKinds.data(),
                             connection.m_Config->m_ChannelCount);
    UserMessageView view;
    // The reader stops at the first fault. Messages before it have been handed on by then, and the
    // connection is closed only below, so the application finds them in the ready queue ahead of
    // the disconnect event.
    while (reader.Next(view))
        ReceiveMessage(connection, packet, view);
    switch (reader.Fault())
    {
    case kUserPacketFine:
        break;
    case kUserPacketUnknownChannel:
        ReportFrom(packet,
                   "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection "
                   "will be closed. Connection {%d}, channel {%d}\n",
                   connection.m_Id, reader.FaultChannel());
        break;
    case kUserPacketBadLength:
    case kUserPacketBadFragment:
        ReportFrom(packet,
                   "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection "
                   "{%d}\n",
                   connection.m_Id);
        break;
    case kUserPacketOvershoot:
        ReportFrom(packet,
                   "Warning: not well formed packet received; connection. Possible hack attack, connection will be "
                   "closed. Connection {%d}\n",
                   connection.m_Id);
        break;
    }
    // A plain counter that orders no other data, hence the relaxed addition.
    m_Host.GetBuses().incomingMessages->fetch_add(uint32_t(reader.MessagesTaken()), std::memory_order_relaxed);
    if (reader.Fault() != kUserPacketFine)
        Close(connection, kMalformedMessage, now);
}

// The push has to come first: a thread woken by the signal looks into the queue at once.
void HostEngine::PostEvent(MessageEvent* event)
{
    m_Host.GetReadyEvents().Push(event);
    m_Host.SignalEvent();
}

// Turns one message into an event that points into the packet, then delivers, holds or drops it by
// the flags of its channel kind. For reliable kinds the way out matters: an early return leaves
// the id unmarked, so it is not acknowledged and the peer sends it again, while reaching the end
// marks it as received.
void HostEngine::ReceiveMessage(QNetConnection& connection, PacketBuffer* packet, const UserMessageView& view)
{
    const QosKindRow& row = *view.row;
    const uint8_t* message = view.message;
    const bool reliable = (row.flags & kQosReliable) != 0;
    // Counts refused messages too, since SendPing divides the overflow bytes by this total.
    connection.m_ReceivedBytes += view.length;
    EventBus& events = m_Host.GetReceivedEventBus();
    if (m_Host.GetReadyEvents().Count() > int(m_Host.GetConfiguration().m_ReceivedPoolSize))
    {
        // Not taken: an unreliable message is lost, a reliable one is not marked and comes again.
        connection.m_OverflowBytes += view.length;
        return;
    }
    MessageEvent* event = events.TakeUnbounded();
    if (event == nullptr)
        return;
    event->m_HostId = m_Host.m_Id;
    event->m_HostInstance = m_Host.GetInstance();
    event->m_ConnectionId = connection.m_Id;
    event->m_Channel = view.channel;
    // The payload without the message header. The length prefixes inside a combined message stay
    // in it and are marked by m_Combined.
    event->m_Length = uint16_t(view.length - row.headerLength);
    event->m_Combined = view.combined;
    packet->Retain();
    event->m_Buffer = packet;
    event->m_Data = const_cast<uint8_t*>(message) + row.headerLength;
    // The data reference and the event go back separately: first the packet reference, then the
    // event to the bus it came from.
    auto discard = [&] {
        event->ReleaseData();
        events.Return(event);
    };

    // Index of the first field after the common part: byte 3, or byte 5 when a two-byte reliable
    // id lies in between.
    int at = 3;
    uint16_t reliableId = 0;
    if (reliable)
    {
        reliableId = ReadU16BE(message + 3);
        at = 5;
        // An id already received, or one outside the window, is dropped without being marked
        // again.
        if (!connection.TestReliableId(reliableId))
        {
            discard();
            return;
        }
    }
    ChannelState& channel = connection.m_Channels[view.channel];
    if (row.flags & kQosLatestState)
    {
        const uint8_t s = message[at];
        if (!Newer8(s, channel.receiveField))
            discard();
        else
        {
            channel.receiveField = s;
            // The channel's slot holds only the latest update, and a token in the ready queue
            // tells the application to look there. If an unread update was still in the slot, its
            // token is still waiting and serves for the new one, so no second token is posted. An
            // empty slot means the last one was taken, and a fresh token is needed.
            MessageEvent* older = channel.record->receiveLatest.exchange(event, std::memory_order_acq_rel);
            if (older != nullptr)
            {
                older->ReleaseData();
                events.Return(older);
            }
            else if (MessageEvent* token = events.TakeUnbounded())
            {
                token->m_HostId = m_Host.m_Id;
                token->m_HostInstance = m_Host.GetInstance();
                token->m_ConnectionId = connection.m_Id;
                token->m_Channel = view.channel;
                PostEvent(token);
            }
        }
        // A superseded reliable update was still received: it is acknowledged, not asked for again.
    }
    else if (row.flags & kQosSequenced)
    {
        const uint8_t s = message[at];
        if (reliable)
        {
            // Keeps messages that came early until the gap before them closes. With nextExpected =
            // 5 and head = 2, number 7 gives t = 2 and is held at place 4. Number 5 is posted at
            // once and moves head to 3; number 6 is then posted and releases 7 with it.
            ReorderBuffer& reorder = *channel.reorder;
            const uint8_t t = uint8_t(s - reorder.nextExpected);
            const int place = (reorder.head + t) % kReorderRing;
            // Refuses what is too far ahead for the ring, and numbers already delivered, which
            // wrap to a large t: 4 against 5 gives 255. An occupied place means a second copy. All
            // of these leave unmarked.
            if (t >= kReorderRing || reorder.slots[place] != nullptr)
            {
                discard();
                return;
            }
            reorder.slots[place] = event;
            while (reorder.slots[reorder.head] != nullptr)
            {
                PostEvent(reorder.slots[reorder.head]);
                reorder.slots[reorder.head] = nullptr;
                reorder.head = uint8_t((reorder.head + 1) % kReorderRing);
                ++reorder.nextExpected;
            }
        }
        else if (Newer8(s, channel.receiveField))
        {
            channel.receiveField = s;
            PostEvent(event);
        }
        else
            discard();
    }
    else if (row.flags & kQosFragmented)
    {
        const uint8_t group = message[at];
        const uint8_t index = message[at + 1];
        const uint8_t count = message[at + 2];
        if (reliable)
        {
            // A reliable channel takes one fragment group at a time. The first fragment of a group
            // with count 3 sets outstanding to 2, and two more bring it to 0, in whatever order
            // they come. Fragments of another group are refused unmarked until then, so the peer
            // repeats them later.
            if (channel.outstanding > 0)
            {
                if (group != channel.receiveField)
                {
                    discard();
                    return;
                }
                --channel.outstanding;
            }
            else
            {
                // Group numbers run from 1 to 255 and start again at 1; 0 stands for no group
                // received yet.
                const uint8_t expected = channel.receiveField == 255 ? 1 : uint8_t(channel.receiveField + 1);
                if (group != expected)
                {
                    discard();
                    return;
                }
                channel.receiveField = group;
                channel.outstanding = uint8_t(count - 1);
            }
        }
        // Fragments are posted one by one as they arrive; the group, index and count let the
        // receiving side put them together.
        event->m_FragmentGroup = group;
        event->m_FragmentIndex = index;
        event->m_FragmentCount = count;
        PostEvent(event);
    }
    else
        PostEvent(event);
    // Marked last, when the message has been posted, is held in the ring or has been superseded,
    // since a marked id is acknowledged and will not be sent again.
    if (reliable)
        connection.MarkReliableId(reliableId);
}

// Marks the messages the peer has received and then frees the front of the send window. Bit 0 of
// the mask stands for the acked id and each higher bit for the id before it. With a counter of 20
// and acked = 18, d is 2, so bit 0 belongs to the message two places behind the newest and bit 1
// to the one three behind.
void HostEngine::ApplyAcknowledgements(QNetConnection& connection, uint16_t acked, uint64_t mask)
{
    const uint16_t d = uint16_t(connection.m_ReliableIdCounter - acked);
    // An id ahead of the counter wraps as well: 21 against 20 gives 65535 and is refused.
    if (d > 512)
    {
        connection.ReportFromPeer(
            "Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out Id {%d}\n",
            connection.m_Id, acked, connection.m_ReliableIdCounter);
        return;
    }
    const uint32_t window = connection.m_Window;
    for (uint32_t i = d; i < connection.m_WindowCount && mask != 0; ++i, mask >>= 1)
    {
        if (!(mask & 1))
            continue;
        const uint32_t index = (connection.m_WindowNewest + window - i) % window;
        MessageEvent* message = connection.m_SendWindow[index];
        if (message != nullptr && !connection.m_Acked[index])
        {
            // The timer must go before the data, or a later resend would copy from a released
            // buffer. The event itself stays in its place for now.
            connection.m_Acked[index] = true;
            TimerWheel::Remove(&message->m_Timer);
            message->ReleaseData();
        }
    }
    // Places in the window follow the order of the ids, so it shrinks only from the oldest end. If
    // the second oldest is acknowledged first, both places stay taken until the oldest is too.
    // With a window of 32, newest = 4 and three entries, the oldest is at index 2.
    while (connection.m_WindowCount > 0)
    {
        const uint32_t oldest = (connection.m_WindowNewest + window + 1 - connection.m_WindowCount) % window;
        if (!connection.m_Acked[oldest])
            break;
        m_Host.GetSentEventBus().Return(connection.m_SendWindow[oldest]);
        connection.m_SendWindow[oldest] = nullptr;
        connection.m_Acked[oldest] = false;
        --connection.m_WindowCount;
    }
}

// ---------------------------------------------------------------------------------------------
// Handshake, pings, closing

void HostEngine::EngineTick(uint32_t now)
{
    // The timers come first because due resends are copied into the connections' open packets,
    // which ServiceConnections can then send in the same tick.
    m_PeerReports.Advance(now);
    m_Wheel.Process(now, [&](TimerListKind kind, TimerLink* link) {
        // The list kind is all that tells whether the link sits in a message or in a connection.
        if (kind == kTimerResend)
        {
            ResendDue(MessageOf(link), now);
            return;
        }
        QNetConnection& connection = ConnectionOf(link);
        const uint32_t state = connection.m_Slot->State();
        if (kind == kTimerConnect)
        {
            if (state == kConnecting)
                ConnectAttempt(connection, now);
            return;
        }
        // Returning without adding the link again ends the pinging of a slot that is no longer
        // accepted or connected.
        if (!Watched(state))
            return;
        const ConnectionConfig& config = connection.Config();
        // Silence beyond the disconnect timeout ends the connection, and so does a round trip
        // longer than that timeout, even if packets still arrive.
        if (QNetLater(now, connection.m_LastReceiveTime + config.m_DisconnectTimeout) ||
            connection.m_Rtt > config.m_DisconnectTimeout)
        {
            QNetConsole("Log: connection {%d} has been disconnected by timeout; address {%s}\n", connection.m_Id,
                        AddressToText(connection.m_PeerAddress, connection.m_PeerAddressLength).c_str());
            Close(connection, kTimeout, now);
            return;
        }
        SendPing(connection, now);
        // Pings go out at the shorter period during the handshake and for m_ReducedPings more
        // after it, so that the first round trip times are gathered quickly. Only the latter are
        // counted down.
        if (state == kAccepted || connection.m_ReducedPings > 0)
        {
            if (state != kAccepted)
                --connection.m_ReducedPings;
            m_Wheel.Add(kTimerPing, &connection.m_Timer, config.m_ReducedPingTimeout, connection.m_Id);
        }
        else
            m_Wheel.Add(kTimerPing, &connection.m_Timer, config.m_PingTimeout, connection.m_Id);
    });
    RelayHostStep(now);
    ServiceConnections(now);
}

void HostEngine::ConnectAttempt(QNetConnection& connection, uint32_t now)
{
    // A connection through a relay first asks the relay for a route. Once HandleRelayAnswer has
    // set the route, the next connect timer comes through here again and sends the real request to
    // the peer.
    if (connection.m_Route.state == kRouteAsking)
        SendRelayConnect(connection, now);
    else
        SendConnectRequest(connection, now);
}

void HostEngine::SendPass(uint32_t now)
{
    // A tick that found nothing to send still used up its send interval; the interval the clock is
    // in may still carry one packet, so it is reopened for this pass. The rate stays one user packet
    // per send interval.
    const int count = m_Host.GetSlotCount();
    for (int id = 1; id < count; ++id)
    {
        QNetConnection& connection = m_Host.Connection(id);
        const uint32_t opened = connection.m_NextSendTime - connection.m_SendInterval;
        // Say SendStep found nothing at time 100 with an interval of 20: the next send time became
        // 120. At 110 a message is queued, and opened = 100 has passed, so the turn is given back
        // and the packet leaves now. SendStep then adds 20 again, so the next turn is still at
        // 120.
        if (connection.m_Slot->State() == kConnected && connection.m_SlotIdle && QNetLater(connection.m_NextSendTime, now) &&
            !QNetLater(opened, now))
            connection.m_NextSendTime = opened;
    }
    ServiceConnections(now);
}

void HostEngine::ServiceConnections(uint32_t now)
{
    const int count = m_Host.GetSlotCount();
    for (int step = 1; step <= count; ++step)
    {
        // Goes once around all ids, beginning after m_LastServed; id 0 is not a connection.
        const int id = (m_LastServed + step) % count;
        if (id == 0)
            continue;
        QNetConnection& connection = m_Host.Connection(id);
        switch (connection.m_Slot->State())
        {
        // The notice is sent before the slot is torn down, because the peer's address, ids and
        // session are needed for it and are cleared with the rest.
        case kDisconnectRequested:
            SendDisconnect(connection.m_PeerAddress, connection.m_PeerAddressLength, &connection.m_Route, connection.m_Id,
                           connection.m_PeerId, connection.m_Session, 0);
            TerminateConnection(connection, now);
            break;
        case kConnecting:
            // A connecting slot without a linked timer has just been requested by the application,
            // so the first attempt is made here. Later attempts come from the connect timer, which
            // each attempt sets again.
            if (!connection.m_Timer.Linked())
            {
                DropSendQueue(connection);
                ConnectAttempt(connection, now);
            }
            break;
        case kConnected:
            SendStep(connection, now);
            // Sending to many connections takes time, so the next one is measured against a fresh
            // clock.
            now = QNetNow();
            break;
        default:
            break;
        }
    }
}

void HostEngine::SendConnectRequest(QNetConnection& connection, uint32_t now)
{
    // Attempts that were 1 (or a configuration of 0) end the connect.
    if (connection.m_RemainingAttempts-- <= 1)
    {
        QNetConsole("Log: cannot connect after %d attempt address {%s}\n", connection.Config().m_MaxConnectionAttempt,
                    AddressToText(connection.m_PeerAddress, connection.m_PeerAddressLength).c_str());
        Close(connection, kTimeout, now);
        return;
    }
    uint8_t request[kRelayedConnectRequestLength];
    // An established route is written into the request as well as in front of it, so that the
    // accepting side can answer through the same relay.
    const RelayRoute& route = connection.m_Route;
    const RelayRequestFields relay{route.first, route.second, route.networkId};
    const int length = BuildConnectRequest(request, ++connection.m_Sequence, connection.m_Session, connection.m_Id,
                                           connection.m_PeerId, connection.m_Config->m_ChecksumNetworkOrder,
                                           route.Established() ? &relay : nullptr);
    SendThrough(&route, connection.m_PeerAddress, connection.m_PeerAddressLength, request, length);
    ++m_ConnectRequestsSent;
    // Repeats until a ping from the peer completes the connection, which removes the timer, or the
    // attempts run out.
    m_Wheel.Add(kTimerConnect, &connection.m_Timer, connection.Config().m_ConnectTimeout, connection.m_Id);
}

// Gives each listed requester a slot and answers it with a ping that tells this side's id and
// session. The slot then waits in kAccepted until a ping or user packet shows that the peer has
// learned that session.
void HostEngine::AcceptConnectRequests(uint32_t now)
{
    for (int i = 0; i < m_ConnectRequestCount; ++i)
    {
        PacketBuffer* packet = m_ConnectRequests[i].packet;
        const uint8_t* bytes = packet->Bytes();
        const uint32_t version = ReadU32BE(bytes + 11);
        const uint32_t checksum = ReadU32BE(bytes + 15);
        const uint16_t session = ReadU16BE(bytes + 5);
        const uint16_t requesterId = ReadU16BE(bytes + 7);
        // A request through a relay names its route: this side's values are the requester's, exchanged.
        const bool relayed = bytes[2] == kRelayedConnectRequest;
        RelayRoute route;
        if (relayed)
        {
            route.first = ReadU16BE(bytes + 21);
            route.second = ReadU16BE(bytes + 19);
            route.networkId = ReadU64LE(bytes + 23);
            route.state = kRouteEstablished;
        }

        // A repeated request of a peer that already holds a slot here is answered from that slot.
        bool known = false;
        for (int id = 1; id < m_Host.GetSlotCount() && !known; ++id)
        {
            // The ping that answered the first request may have been lost, so it is sent again.
            // Without this search each repeated request would claim another slot for the same
            // peer. Peer id, session and address must all agree, because another host may use the
            // same id.
            QNetConnection& held = m_Host.Connection(id);
            if (Inactive(held.m_Slot->State()) || held.m_Slot->State() == kClaimed || held.m_PeerId != requesterId ||
                held.m_PeerSession != session || held.m_PeerAddressLength != packet->m_AddressLength ||
                memcmp(held.m_PeerAddress, packet->m_Address, size_t(packet->m_AddressLength)) != 0)
                continue;
            SendPing(held, now);
            known = true;
        }
        if (known)
            continue;

        // Id 0 is the answer for no free slot; the requester gets no reply and asks again by its
        // own timer.
        const int id = m_Host.ClaimSlot(0, false);
        if (id == 0)
        {
            ReportFrom(packet, "Warning: no free slot for incoming connection\n");
            continue;
        }
        ConnectionSlot& slot = m_Host.Slot(id);
        QNetConnection& connection = m_Host.Connection(id);
        uint8_t reason = 0;
        // The slot is claimed before these checks because the checksum is compared with that
        // slot's configuration. If both differ, the channel mismatch is the reason that is sent.
        if (version != kQNetLibraryVersion)
            reason = kLibraryVersionMismatch;
        if (checksum != slot.config->m_ChecksumNetworkOrder)
            reason = kChannelConfigMismatch;
        if (reason != 0)
        {
            // The slot goes straight back. The refusal is sent to the packet's own address, since
            // the connection was not filled in, and carries session 0, as none was agreed.
            slot.Publish(kFree);
            SendDisconnect(packet->m_Address, packet->m_AddressLength, relayed ? &route : nullptr, 0, requesterId, 0, reason);
            continue;
        }
        DropSendQueue(connection);
        connection.m_LastReceiveTime = now;
        memcpy(connection.m_PeerAddress, packet->m_Address, size_t(packet->m_AddressLength));
        connection.m_PeerAddressLength = packet->m_AddressLength;
        connection.m_PeerId = requesterId;
        connection.m_PeerSession = session;
        if (relayed)
        {
            // The number of relay attempts belongs to this slot's configuration, not to the
            // request, so it is kept when the route is replaced.
            route.attempts = connection.m_Route.attempts;
            connection.m_Route = route;
        }
        // Must follow the peer fields above: the ping returns the requester's session, by which
        // the requester recognises the answer as its own.
        SendPing(connection, now);
        m_Wheel.Add(kTimerPing, &connection.m_Timer, connection.Config().m_MinUpdateTimeout, connection.m_Id);
        // Published last, when the address, the ids and the timer are in place, since the state is
        // what the rest of the engine and the application go by.
        slot.Publish(kAccepted);
    }
    // A loop of its own, so that the requests skipped with continue above are released too.
    for (int i = 0; i < m_ConnectRequestCount; ++i)
        m_ConnectRequests[i].packet->Release();
    m_ConnectRequestCount = 0;
}

void HostEngine::HandleDisconnects(uint32_t now)
{
    for (int i = 0; i < m_DisconnectCount; ++i)
    {
        QNetConnection& connection = *m_Disconnects[i].connection;
        // The reason is read before the packet is released, as the buffer may be reused after
        // that.
        const uint8_t reason = m_Disconnects[i].packet->Bytes()[15];
        m_Disconnects[i].packet->Release();
        // A slot closed earlier in this pass is not closed twice.
        if (Inactive(connection.m_Slot->State()))
            continue;
        // A plain disconnect has reason 0 and leaves the last error as it was. The known reasons
        // are passed on as the error, and any other value is recorded as a malformed message.
        switch (reason)
        {
        case 0: break;
        case kNoFreeResources:
            QNetConsole("Log: Connected peer has not got free resources\n");
            connection.m_Slot->lastError = kNoFreeResources;
            break;
        case kLibraryVersionMismatch:
            QNetConsole("Log: Library version mismatch\n");
            connection.m_Slot->lastError = kLibraryVersionMismatch;
            break;
        case kChannelConfigMismatch:
            QNetConsole("Log: Channel configuration mismatch\n");
            connection.m_Slot->lastError = kChannelConfigMismatch;
            break;
        default:
            connection.ReportFromPeer("Error: Hack attack in disconnect packet\n");
            connection.m_Slot->lastError = kMalformedMessage;
            break;
        }
        // No notice is sent back: the peer has already ended its side.
        TerminateConnection(connection, now);
    }
    m_DisconnectCount = 0;
}

void HostEngine::HandlePings(uint32_t now)
{
    for (int i = 0; i < m_PingCount; ++i)
    {
        QNetConnection& connection = *m_Pings[i].connection;
        PacketBuffer* packet = m_Pings[i].packet;
        const PingFields ping = ReadPing(packet->Bytes());
        const uint32_t arrival = ReadU32BE(packet->Bytes() + kPingLength);
        const uint32_t state = connection.m_Slot->State();
        // The peer sends back the session it holds for this side. Only when that is this
        // connection's own session does the ping prove that both sides mean the same connection;
        // an older peer's ping changes nothing.
        if (ping.keptPeerSession == connection.m_Session && !Inactive(state))
        {
            if (state == kConnecting || state == kAccepted)
            {
                TimerWheel::Remove(&connection.m_Timer);
                // The connecting side learns the peer's id and session from this first ping. The
                // accepting side has had them since the connect request.
                if (connection.m_PeerId == 0)
                {
                    connection.m_PeerId = ping.ownId;
                    connection.m_PeerSession = ping.session;
                }
                // Sent right away so that the peer receives its own session back and can complete
                // its side without waiting for a timer.
                SendPing(connection, now);
                m_Wheel.Add(kTimerPing, &connection.m_Timer, connection.Config().m_ReducedPingTimeout, connection.m_Id);
                CompleteConnection(connection, ping.sequence);
            }
            UpdateTiming(connection, ping, arrival);
        }
        packet->Release();
    }
    m_PingCount = 0;
}

// Opens the receive window and hands the connection to the application. It runs once per
// connection: both callers test for a handshake state first, and a second run would add the relay
// prefix to the header sizes again.
void HostEngine::CompleteConnection(QNetConnection& connection, uint16_t sequence)
{
    if (connection.m_Route.Established())
    {
        // Room for the relay prefix in front of every user packet.
        connection.m_HeaderRoom += kRelayPrefixLength;
        connection.m_HeaderOffset += kRelayPrefixLength;
    }
    connection.m_SequenceWindowOn = true;
    connection.m_SequenceNewest = sequence;
    // Every earlier number counts as seen, so packets from before the handshake that arrive late
    // are refused as duplicates.
    connection.m_SequenceMask = 0xFFFFFFFFu;
    // The event carries no sign of whether it means connected or disconnected; that is read from
    // the slot, so the state has to be there first.
    connection.m_Slot->Publish(kConnectedPending);
    PostStateEvent(connection);
}

void HostEngine::PostStateEvent(QNetConnection& connection)
{
    // Connect and disconnect events are never refused for want of room.
    MessageEvent* event = m_Host.GetReceivedEventBus().TakeUnbounded();
    if (event == nullptr)
        return;
    event->m_HostId = m_Host.m_Id;
    event->m_HostInstance = m_Host.GetInstance();
    event->m_ConnectionId = connection.m_Id;
    event->m_Channel = kStateChannel;
    PostEvent(event);
}

void HostEngine::SendDisconnect(const void* address, int length, const RelayRoute* route, uint16_t ownId, uint16_t peerId,
                                uint16_t session, uint8_t reason)
{
    uint8_t packet[kDisconnectLength];
    BuildDisconnect(packet, session, ownId, peerId, reason);
    SendThrough(route, address, length, packet, int(sizeof(packet)));
}

// Sends a system packet directly or, on an established route, with the relay's four-byte prefix in
// front. The length must not exceed kRelayedConnectRequestLength, for which the local buffer is
// made. User packets do not come this way; they keep room for the prefix in their own header.
void HostEngine::SendThrough(const RelayRoute* route, const void* address, int addressLength, const uint8_t* bytes, int length)
{
    if (m_Socket == nullptr || addressLength <= 0)
        return;
    if (route == nullptr || !route->Established())
    {
        m_Socket->SendTo(bytes, size_t(length), address, addressLength);
        return;
    }
    uint8_t prefixed[kRelayPrefixLength + kRelayedConnectRequestLength];
    WriteU16BE(prefixed, route->first);
    WriteU16BE(prefixed + 2, route->second);
    memcpy(prefixed + kRelayPrefixLength, bytes, size_t(length));
    m_Socket->SendTo(prefixed, size_t(length + kRelayPrefixLength), address, addressLength);
}

// Besides sending, this closes a measuring period: it works out the drop figures, moves the packet
// counts to the previous period and starts new ones. An extra ping therefore shortens the period
// being measured.
void HostEngine::SendPing(QNetConnection& connection, uint32_t now)
{
    if (connection.m_ReceivedBytes == 0)
        connection.m_OwnOverflowPercent = 0;
    else
    {
        // Share of the received bytes that were refused for want of room: 250 of 1000 gives 25.
        // The fraction is cut off, so 0.9 percent is reported as 0.
        connection.m_OwnOverflowPercent =
            uint8_t(float(connection.m_OverflowBytes) / float(connection.m_ReceivedBytes) * 100.0f);
        connection.m_OverflowBytes = connection.m_ReceivedBytes = 0;
    }
    // The network figure is renewed from more than 100 packets, or from what came in the last few
    // ping periods when the traffic is thinner (pings alone included): a connection slowed down,
    // or gone quiet, must not be judged for long on the figure that slowed it.
    if (connection.m_ExpectedPackets > 100 ||
        (connection.m_ExpectedPackets > 0 &&
         !QNetLater(connection.m_NetworkFigureTime + kNetworkFigurePeriods * connection.Config().m_PingTimeout, now)))
    {
        connection.m_OwnNetworkPercent = uint8_t(float(connection.m_LostPackets) / float(connection.m_ExpectedPackets) * 100.0f);
        connection.m_LostPackets = connection.m_ExpectedPackets = 0;
        connection.m_NetworkFigureTime = now;
    }
    connection.m_PreviousReceived = connection.m_PacketsReceived;
    connection.m_PreviousSent = connection.m_PacketsSent;
    connection.m_PacketsReceived = connection.m_PacketsSent = 0;
    PingFields ping;
    // Pings draw on the same counter as user packets, so the peer sees a lost ping or packet as a
    // gap in one series.
    ping.sequence = ++connection.m_Sequence;
    ping.session = connection.m_Session;
    ping.ownId = connection.m_Id;
    ping.peerId = connection.m_PeerId;
    ping.clock = now;
    ping.echo = connection.m_PeerClock;
    // How long the peer's clock value lay here before being sent back. The peer subtracts it, so
    // that waiting for the next ping does not count as travel time. A clock of 0 means no ping has
    // come yet.
    ping.hold = connection.m_PeerClock != 0 ? now - connection.m_PeerClockArrival : 0;
    ping.overflowDropPercent = connection.m_OwnOverflowPercent;
    ping.networkDropPercent = connection.m_OwnNetworkPercent;
    ping.keptPeerSession = connection.m_PeerSession;
    uint8_t packet[kPingLength];
    BuildPing(packet, ping);
    SendThrough(&connection.m_Route, connection.m_PeerAddress, connection.m_PeerAddressLength, packet, int(sizeof(packet)));
}

void HostEngine::UpdateTiming(QNetConnection& connection, const PingFields& ping, uint32_t arrival)
{
    const ConnectionConfig& config = connection.Config();
    connection.m_PeerClock = ping.clock;
    connection.m_PeerClockArrival = arrival;
    // An echo of 0 means the peer had no ping of ours yet, so there is nothing to measure.
    if (ping.echo != 0)
    {
        const uint32_t elapsed = arrival - ping.echo;
        // The trip without the peer's waiting time. If our ping left at 1000, was held for 30 and
        // came back at 1110, the sample is 80. A hold longer than the elapsed time gives 0 instead
        // of wrapping.
        const uint32_t sample = elapsed > ping.hold ? elapsed - ping.hold : 0;
        // Each sample moves the average by an eighth: from 40, a sample of 80 gives 45.
        connection.m_Rtt = uint32_t((uint64_t(connection.m_Rtt) * 7 + sample) / 8);
        // The shortest trip has waited least in queues, so half of it is the best guess for one
        // direction. The offset is this host's clock minus the peer's: with arrival 1110, sample
        // 80 and a peer clock of 500 it is 570.
        if (sample <= connection.m_SmallestRtt)
        {
            connection.m_SmallestRtt = sample;
            connection.m_ClockOffset = int32_t(arrival - sample / 2 - ping.clock);
        }
    }
    connection.m_PeerOverflowPercent = ping.overflowDropPercent;
    connection.m_PeerNetworkPercent = ping.networkDropPercent;
    // The peer's drop figures set the pace of this side's sending, so the interval changes once
    // for each accepted ping.
    connection.m_SendInterval =
        NextSendInterval(connection.m_SendInterval, ping.overflowDropPercent, ping.networkDropPercent, config);
}

// The error goes in before the teardown, which publishes the state that lets the application look
// at it.
void HostEngine::Close(QNetConnection& connection, uint8_t error, uint32_t now)
{
    connection.m_Slot->lastError = error;
    TerminateConnection(connection, now);
}

// Drops the message's buffer and returns the event to the sent bus. The caller must clear or
// replace its own pointer, as the event can be taken again at once.
void HostEngine::ReleaseOutgoing(QNetConnection&, MessageEvent* message)
{
    message->ReleaseData();
    m_Host.GetSentEventBus().Return(message);
}

void HostEngine::DropSendQueue(QNetConnection& connection)
{
    while (MessageEvent* message = connection.m_SendQueue->Pop())
        ReleaseOutgoing(connection, message);
}

// Takes back everything the connection still holds, resets it, publishes kDisconnected and posts
// the event, in that order. Once the state is published the application may act on the slot, so
// nothing of the old connection can be left to clean up after it.
void HostEngine::TerminateConnection(QNetConnection& connection, uint32_t now)
{
    if (connection.m_CurrentPacket != nullptr)
        connection.m_CurrentPacket->Release();
    connection.m_CurrentPacket = nullptr;
    if (connection.m_Waiting != nullptr)
        ReleaseOutgoing(connection, connection.m_Waiting);
    connection.m_Waiting = nullptr;
    TimerWheel::Remove(&connection.m_Timer);
    for (uint32_t i = 0; i < connection.m_Window; ++i)
    {
        if (MessageEvent* message = connection.m_SendWindow[i])
        {
            // A message whose timer stayed linked would be resent from an event already back in
            // its bus.
            TimerWheel::Remove(&message->m_Timer);
            ReleaseOutgoing(connection, message);
            connection.m_SendWindow[i] = nullptr;
        }
    }
    for (int c = 0; c <= connection.m_LastChannel; ++c)
    {
        ChannelState& channel = connection.m_Channels[c];
        // The application fills this slot from its own thread, so the message is taken out by an
        // exchange.
        if (MessageEvent* latest = channel.record->sendLatest.exchange(nullptr, std::memory_order_acq_rel))
            ReleaseOutgoing(connection, latest);
        if (channel.reorder != nullptr)
        {
            // These arrived but were waiting for an earlier number, so the application has not
            // seen them; they belong to the received bus, not the sent one.
            for (MessageEvent*& held : channel.reorder->slots)
            {
                if (held != nullptr)
                {
                    held->ReleaseData();
                    m_Host.GetReceivedEventBus().Return(held);
                    held = nullptr;
                }
            }
            // A sender raises its counter before use, so the first number of a new connection is
            // 1. The zeroes below match this: with receiveField at 0, sequence 1 counts as newer
            // and fragment group 1 is the expected one.
            channel.reorder->head = 0;
            channel.reorder->nextExpected = 1;
        }
        channel.sendSequence = 0;
        channel.receiveField = 0;
        channel.outstanding = 0;
    }
    DropSendQueue(connection);
    connection.Reset(now);
    connection.m_Slot->Publish(kDisconnected);
    PostStateEvent(connection);
}

// ---------------------------------------------------------------------------------------------
// Sending

bool HostEngine::StartPacket(QNetConnection& connection)
{
    PacketBuffer* packet = m_Host.GetBuses().sentPackets->Take();
    if (packet == nullptr)
        return false;
    // Messages are written behind the room left for the header, which FinishUserPacket fills in at
    // the end. A length equal to m_HeaderRoom therefore means that the packet is still empty.
    packet->m_Length = uint32_t(connection.m_HeaderRoom);
    connection.m_CurrentPacket = packet;
    return true;
}

// A failed send is only logged. Reliable messages in it are covered by their resend timers; the
// others are lost.
void HostEngine::SendDatagram(QNetConnection& connection, const uint8_t* bytes, int length)
{
    if (m_Socket == nullptr || m_Socket->SendTo(bytes, size_t(length), connection.m_PeerAddress,
                                                connection.m_PeerAddressLength) < 0)
        QNetConsole("Error: sent failed\n");
}

// Completes the open packet: it writes the relay prefix and header in front of the messages, sends
// it and gives the buffer up. The acknowledgement fields are read only now, so they include what
// arrived while the packet was being filled.
void HostEngine::FinishUserPacket(QNetConnection& connection)
{
    PacketBuffer* packet = connection.m_CurrentPacket;
    // The messages went through the bucket when they were added; this accounts for the header they
    // share.
    BucketCharge(connection.m_Bucket, uint32_t(connection.m_HeaderRoom));
    if (connection.m_HeaderOffset > 0)
    {
        WriteU16BE(packet->Bytes(), connection.m_Route.first);
        WriteU16BE(packet->Bytes() + 2, connection.m_Route.second);
    }
    WriteUserPacketHeader(packet->Bytes() + connection.m_HeaderOffset, connection.m_PeerId, ++connection.m_Sequence,
                          connection.m_Session, connection.Config().m_AckMaskKind, connection.m_ReceivedNewest,
                          WindowMask(connection));
    ++connection.m_PacketsSent;
    // Six bytes are a header without acknowledgements. A packet of just that length has nothing to
    // tell the peer and is not sent, but its number is used up.
    if (packet->m_Length > uint32_t(6 + connection.m_HeaderOffset))
        SendDatagram(connection, packet->Bytes(), int(packet->m_Length));
    packet->Release();
    connection.m_CurrentPacket = nullptr;
}

void HostEngine::SendStep(QNetConnection& connection, uint32_t now)
{
    if (QNetLater(connection.m_NextSendTime, now))
        return;
    // Counted from the planned time and not from now, which keeps an even pace when a tick comes
    // late.
    connection.m_NextSendTime += connection.m_SendInterval;
    const uint16_t sequence = connection.m_Sequence;
    FillAndSendPacket(connection, now);
    // FinishUserPacket raises the packet number, so an unchanged one shows that this turn went
    // unused. SendPass relies on this to give the turn back.
    connection.m_SlotIdle = connection.m_Sequence == sequence;
}

// Fills at most one packet per call. It takes messages until the queue is empty, the reliable
// window is full or a message is refused, and then sends what it has.
void HostEngine::FillAndSendPacket(QNetConnection& connection, uint32_t now)
{
    // A packet may already be open, holding resends that ResendDue copied in, and the new messages
    // go behind them.
    if (connection.m_CurrentPacket == nullptr && !StartPacket(connection))
    {
        QNetConsole("Error: Cannot allocate new packet for sending\n");
        return;
    }
    for (;;)
    {
        // The message put aside last time comes first, which keeps the order in which the
        // application queued them.
        MessageEvent* message = connection.m_Waiting != nullptr ? connection.m_Waiting : connection.m_SendQueue->Pop();
        connection.m_Waiting = nullptr;
        if (message == nullptr)
            break;
        const QosKindRow& row = connection.m_Channels[message->m_Channel].row;
        // The message has already left the queue, so it is put aside. Everything behind it,
        // unreliable messages too, waits until acknowledgements free a place in the window.
        if ((row.flags & kQosReliable) && connection.ReliableWindowFull())
        {
            connection.m_Waiting = message;
            break;
        }
        // Refused for lack of room or bandwidth. AddMessage may have swapped a token for the real
        // message, so it is the updated pointer that is put aside.
        if (!AddMessage(connection, message, now))
        {
            connection.m_Waiting = message;
            FinishUserPacket(connection);
            return;
        }
    }
    const bool holdsMessage = connection.m_CurrentPacket->m_Length > uint32_t(connection.m_HeaderRoom);
    if (holdsMessage)
    {
        FinishUserPacket(connection);
        return;
    }
    // With no message to carry them, acknowledgements get a packet of their own once m_AckDelay
    // has passed since the last reliable message or the last such packet. Otherwise the empty
    // packet stays open for the next turn.
    if (connection.Config().m_AckMaskKind != 0 && connection.m_AckDue > 0 &&
        now - connection.m_LastReliableSendTime > connection.Config().m_AckDelay)
    {
        --connection.m_AckDue;
        connection.m_LastReliableSendTime = now;
        FinishUserPacket(connection);
    }
}

// Copies the message with its header into the open packet. The room is checked before any number
// is drawn, so a refused message leaves no gap in the reliable ids or the channel's sequence.
bool HostEngine::EncodeMessage(QNetConnection& connection, MessageEvent* message)
{
    PacketBuffer* packet = connection.m_CurrentPacket;
    if (PacketRoom(connection, packet) - packet->m_Length < message->m_Length)
        return false;
    ChannelState& channel = connection.m_Channels[message->m_Channel];
    MessageHeaderFields fields{};
    fields.channel = message->m_Channel;
    fields.combined = message->m_Combined;
    fields.length = message->m_Length;
    if (channel.row.flags & kQosReliable)
        fields.reliableId = ++connection.m_ReliableIdCounter;
    if (channel.row.flags & kQosFragmented)
    {
        fields.fragmentGroup = message->m_FragmentGroup;
        fields.fragmentIndex = message->m_FragmentIndex;
        fields.fragmentCount = message->m_FragmentCount;
    }
    else if (channel.row.flags & (kQosSequenced | kQosLatestState))
        fields.sequence = ++channel.sendSequence;
    uint8_t* out = packet->Bytes() + packet->m_Length;
    if (message->m_Shared)
    {
        // Other connections' events hold the same buffer: this connection's header is the event's own.
        const int header = WriteMessageHeader(message->m_SharedHeader, channel.row, fields);
        memcpy(out, message->m_SharedHeader, size_t(header));
        memcpy(out + header, message->m_Data + header, size_t(message->m_Length - header));
    }
    else
    {
        // Written into the message's own buffer in front of the payload, so a later resend copies
        // header and payload as they first went out.
        WriteMessageHeader(message->m_Data, channel.row, fields);
        memcpy(out, message->m_Data, message->m_Length);
    }
    packet->m_Length += message->m_Length;
    return true;
}

uint32_t HostEngine::ResendTimeout(const QNetConnection& connection, const MessageEvent& message) const
{
    const ConnectionConfig& config = connection.Config();
    if (connection.m_Channels[message.m_Channel].row.flags & kQosAllCost)
        return config.m_AllCostTimeout;
    // The expected wait for an acknowledgement, with some margin. A round trip of 100, an
    // acknowledgement delay of 33 and a send interval of 10 give 114 + 49.5 + 20, cut to 183. The
    // configured resend timeout is the upper limit.
    const double rto = connection.m_Rtt * 1.14 + config.m_AckDelay * 1.5 + 2.0 * connection.m_SendInterval;
    return std::min<uint32_t>(config.m_ResendTimeout, uint32_t(rto));
}

// Returns true with message set to null when the message has been dealt with, and false when it
// must be tried again. The pointer is a reference because for latest-state channels the queued
// token may be replaced by the message it stands for, and it is that message the caller has to
// keep.
bool HostEngine::AddMessage(QNetConnection& connection, MessageEvent*& message, uint32_t now)
{
    ChannelState& channel = connection.m_Channels[message->m_Channel];
    const QosKindRow& row = channel.row;
    if (row.flags & kQosLatestState)
    {
        // The queue holds a token; the message itself waits in the channel's slot.
        if (MessageEvent* latest = channel.record->sendLatest.exchange(nullptr, std::memory_order_acq_rel))
        {
            ReleaseOutgoing(connection, message);
            message = latest;
        }
        else if (message->m_Buffer == nullptr)
        {
            ReleaseOutgoing(connection, message);
            message = nullptr;
            return true;
        }
    }
    if (!BucketGrant(connection.m_Bucket, now, message->m_Length))
        return false;
    PacketBuffer* packet = connection.m_CurrentPacket;
    const uint32_t freeRoom = PacketRoom(connection, packet) - packet->m_Length;
    if (!(row.flags & kQosReliable))
    {
        if (!EncodeMessage(connection, message))
            return false;
        // The packet holds a copy and nobody will ask for it again, so the event is released at
        // once.
        ReleaseOutgoing(connection, message);
        message = nullptr;
        return true;
    }
    if (connection.ReliableWindowFull() || freeRoom < message->m_Length)
        return false;
    MessageEvent* next = nullptr;
    // Only small messages of the plain reliable kind are combined. The call pops messages to look
    // at them, and next is the first that did not fit in.
    if (connection.m_Config->m_ChannelKinds[message->m_Channel] == kQosReliableKind &&
        message->m_Length <= connection.Config().m_MaxCombinedReliableMessageSize)
        next = CombineReliable(connection, message, int(freeRoom));
    if (!EncodeMessage(connection, message))
        return false;
    connection.m_LastReliableSendTime = now;
    // The caller and the test above made sure that the window has a free place, so this does not
    // overwrite a message still waiting for its acknowledgement.
    const uint32_t index = (connection.m_WindowNewest + 1) % connection.m_Window;
    connection.m_WindowNewest = index;
    ++connection.m_WindowCount;
    connection.m_SendWindow[index] = message;
    connection.m_Acked[index] = false;
    // When the resend timer fires, this is the only way from the message back to its connection.
    message->m_Connection = &connection;
    m_Wheel.Add(kTimerResend, &message->m_Timer, ResendTimeout(connection, *message), 0);
    // The popped message cannot return to the head of the queue, so it is put where
    // FillAndSendPacket looks first.
    connection.m_Waiting = next;
    message = nullptr;
    return true;
}

// Merges queued messages of the same channel into first, so that they share one header and one
// reliable id. Behind the header each payload follows its own length. With a 5-byte header and
// one-byte lengths, messages of 15 and 12 bytes become 16 and then 24 bytes. Returns the popped
// message that was not merged, or null if the queue ran empty.
MessageEvent* HostEngine::CombineReliable(QNetConnection& connection, MessageEvent* first, int freeRoom)
{
    const ConnectionConfig& config = connection.Config();
    // Both sides must derive the same prefix size, so it depends on the configured maximum alone
    // and not on the actual lengths.
    const int prefix = config.m_MaxCombinedReliableMessageSize <= 255 ? 1 : 2;
    const int header = QosTableRow(kQosReliableKind).headerLength;
    MessageEvent* next = connection.m_SendQueue->Pop();
    // A shared buffer (a multicast message) is never grown or rewritten in place.
    if (next == nullptr || next->m_Channel != first->m_Channel || first->m_Shared)
        return next;
    // Checked before first is changed, counting the second message with its header. A message is
    // therefore not turned into a combined one when there is no room for a second payload.
    if (freeRoom < int(first->m_Length) + int(next->m_Length) + 2 * prefix)
        return next;
    auto writePrefix = [prefix](uint8_t* at, int length) {
        if (prefix == 1)
            at[0] = uint8_t(length);
        else
            WriteU16BE(at, uint16_t(length));
    };
    const int firstPayload = int(first->m_Length) - header;
    // The payload moves up to make room for its length; source and target overlap, hence memmove.
    memmove(first->m_Data + header + prefix, first->m_Data + header, size_t(firstPayload));
    writePrefix(first->m_Data + header, firstPayload);
    first->m_Length = uint16_t(first->m_Length + prefix);
    first->m_Combined = true;
    int appended = 0;
    while (next != nullptr && next->m_Channel == first->m_Channel &&
           next->m_Length <= config.m_MaxCombinedReliableMessageSize && appended < config.m_MaxCombinedReliableMessageCount)
    {
        const int payload = int(next->m_Length) - header;
        const int grown = int(first->m_Length) + payload + prefix;
        if (grown > freeRoom)
            break;
        writePrefix(first->m_Data + first->m_Length, payload);
        memcpy(first->m_Data + first->m_Length + prefix, next->m_Data + header, size_t(payload));
        first->m_Length = uint16_t(grown);
        ReleaseOutgoing(connection, next);
        ++appended;
        next = connection.m_SendQueue->Pop();
    }
    // May have been popped but not merged, because of its channel, its size, the count or the
    // room; the caller must keep it.
    return next;
}

// Copies an unacknowledged message into the open packet again and sets its timer anew. The packet
// is not sent here but at the connection's next turn, so resends keep to the send interval too.
void HostEngine::ResendDue(MessageEvent* message, uint32_t now)
{
    QNetConnection& connection = *message->m_Connection;
    // The timer is not set again for a slot that has ended.
    if (Inactive(connection.m_Slot->State()))
        return;
    const uint32_t minimum = connection.Config().m_MinUpdateTimeout;
    // The open packet is too full, so the message tries again after the shortest period, by when
    // the packet may have been sent.
    if (connection.m_CurrentPacket != nullptr &&
        PacketRoom(connection, connection.m_CurrentPacket) - connection.m_CurrentPacket->m_Length < message->m_Length)
    {
        m_Wheel.Add(kTimerResend, &message->m_Timer, minimum, 0);
        return;
    }
    if (connection.m_CurrentPacket == nullptr && !StartPacket(connection))
    {
        QNetConsole("Error: no free messages for send packet\n");
        m_Wheel.Add(kTimerResend, &message->m_Timer, minimum, 0);
        return;
    }
    PacketBuffer* packet = connection.m_CurrentPacket;
    uint8_t* out = packet->Bytes() + packet->m_Length;
    // The bytes are the ones sent before, reliable id included, so the peer can tell a repeat from
    // a new message.
    if (message->m_Shared)
    {
        const int header = connection.m_Channels[message->m_Channel].row.headerLength;
        memcpy(out, message->m_SharedHeader, size_t(header));
        memcpy(out + header, message->m_Data + header, size_t(message->m_Length - header));
    }
    else
        memcpy(out, message->m_Data, message->m_Length);
    packet->m_Length += message->m_Length;
    // Goes on until ApplyAcknowledgements or the end of the connection removes the timer.
    m_Wheel.Add(kTimerResend, &message->m_Timer, ResendTimeout(connection, *message), 0);
    (void)now;
}

// ---------------------------------------------------------------------------------------------
// Relay

void HostEngine::SendToRelay(const uint8_t* bytes, int length)
{
    const RelayHostState& relay = m_Host.GetRelay();
    if (m_Socket != nullptr && relay.addressLength > 0)
        m_Socket->SendTo(bytes, size_t(length), relay.address, relay.addressLength);
}

// Moves the host's registration on by at most one packet per call. The application can change the
// state at the same time, so each change goes through Transition, which does nothing if the state
// is no longer the expected one.
void HostEngine::RelayHostStep(uint32_t now)
{
    RelayHostState& relay = m_Host.GetRelay();
    const ConnectionConfig& config = m_Host.GetConfiguration().m_Default.m_Config;
    const uint32_t state = relay.state.load(std::memory_order_seq_cst);
    switch (state)
    {
    case RelayHostState::kConnecting:
    {
        // The unsigned difference stays right when the millisecond clock wraps.
        if (now - relay.lastSend <= config.m_RelayConnectInterval)
            return;
        // One attempt is used up; the last one is not sent.
        if (relay.attempts > 1)
        {
            --relay.attempts;
            relay.lastSend = now;
            uint8_t request[kRelayConnectLength];
            SendToRelay(request, BuildRelayConnect(request, relay.networkId, relay.secondId, relay.requestedNode, 0));
            return;
        }
        relay.attempts = 0;
        // If the application asked for a disconnect in the meantime, the exchange fails and its
        // request stands.
        if (relay.Transition(RelayHostState::kConnecting, RelayHostState::kDisconnected))
            QNetWarning("Cannot connect to relay server after {%d} attempt", int(config.m_MaxConnectionAttempt));
        return;
    }
    // Pings start as soon as the relay has accepted, without waiting for the application to poll
    // the event.
    case RelayHostState::kConnectedPending:
    case RelayHostState::kConnected:
    {
        if (now - relay.lastSend <= config.m_RelayPingInterval)
            return;
        relay.lastSend = now;
        uint8_t ping[kRelayNodePacketLength];
        SendToRelay(ping, BuildRelayNodePacket(ping, kRelayPing, relay.node.load(std::memory_order_relaxed)));
        return;
    }
    case RelayHostState::kDisconnectRequested:
    {
        const uint16_t node = relay.node.load(std::memory_order_relaxed);
        // Node 0 means the relay has not assigned one, so there is nothing to take leave of.
        if (node != 0)
        {
            uint8_t notice[kRelayNodePacketLength];
            SendToRelay(notice, BuildRelayNodePacket(notice, kRelayDisconnect, node));
        }
        relay.Transition(RelayHostState::kDisconnectRequested, RelayHostState::kDisconnected);
        return;
    }
    default:
        return;
    }
}

void HostEngine::SendRelayConnect(QNetConnection& connection, uint32_t now)
{
    RelayRoute& route = connection.m_Route;
    if (route.attempts > 1)
    {
        --route.attempts;
        uint8_t request[kRelayConnectLength];
        // The connection's id comes back in the relay's answer and tells HandleRelayAnswer which
        // connection it is for; the host's own registration uses 0.
        const int length = BuildRelayConnect(request, route.networkId, route.secondId, route.node, connection.m_Id);
        if (m_Socket != nullptr)
            m_Socket->SendTo(request, size_t(length), connection.m_PeerAddress, connection.m_PeerAddressLength);
        m_Wheel.Add(kTimerConnect, &connection.m_Timer, connection.Config().m_RelayConnectInterval, connection.m_Id);
        return;
    }
    // The attempts are used up without a route, so the connection ends with kTimeout, as a direct
    // connect does.
    route.attempts = 0;
    QNetConsole("Log: cannot connect to relay server after %d attempt to address {%s}\n", connection.Config().m_MaxConnectionAttempt,
                AddressToText(connection.m_PeerAddress, connection.m_PeerAddressLength).c_str());
    Close(connection, kTimeout, now);
}

// Serves two kinds of request by the id the relay returns: 0 for the host's registration, any
// other for a connection asking for a route. Both compare the sender with the expected relay
// address before acting on the answer.
void HostEngine::HandleRelayAnswer(PacketBuffer* packet, uint32_t now)
{
    const uint8_t* bytes = packet->Bytes();
    if (packet->m_Length != uint32_t(kRelayAnswerLength))
    {
        ReportFrom(packet, "Log: malformed connection packet from relay come in\n");
        return;
    }
    const uint8_t code = bytes[3];
    const uint16_t id = ReadU16BE(bytes + 4);
    const uint16_t a = ReadU16BE(bytes + 6);
    const uint16_t b = ReadU16BE(bytes + 8);
    if (id == 0)
    {
        // The registration's answer: from the host's relay, while it waits for one.
        RelayHostState& relay = m_Host.GetRelay();
        if (relay.state.load(std::memory_order_seq_cst) != RelayHostState::kConnecting ||
            !SameAddress(packet->m_Address, packet->m_AddressLength, relay.address, relay.addressLength))
            return;
        if (code != 0)
        {
            QNetConsole("Error: host connection request failed with error code {%d}\n", code);
            relay.Transition(RelayHostState::kConnecting, RelayHostState::kDisconnected);
        }
        else if (a == b)
        {
            // The node is stored before the state changes, so a thread that sees kConnectedPending
            // also finds the node.
            relay.node.store(a, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            relay.Transition(RelayHostState::kConnecting, RelayHostState::kConnectedPending);
        }
        else
        {
            QNetConsole("Error: host connection request failed host nodeid assignment\n");
            relay.Transition(RelayHostState::kConnecting, RelayHostState::kDisconnected);
        }
        return;
    }
    if (id >= m_Host.GetSlotCount())
    {
        ReportFrom(packet, "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return;
    }
    QNetConnection& connection = m_Host.Connection(id);
    if (!SameAddress(packet->m_Address, packet->m_AddressLength, connection.m_PeerAddress, connection.m_PeerAddressLength))
        return;
    RelayRoute& route = connection.m_Route;
    if (code != 0)
    {
        QNetConsole("Error: relay connection request for connection {%d} failed with error code {%d}\n", id, code);
        // A slot that is merely claimed is still being filled in by its owner, and an inactive one
        // has nothing to end.
        if (!Inactive(connection.m_Slot->State()) && connection.m_Slot->State() != kClaimed)
            TerminateConnection(connection, now);
        return;
    }
    // The answer only stores the route. The connect timer set by SendRelayConnect is still
    // running, and when it fires the actual connect request is sent. A second value given
    // beforehand is kept.
    if (route.state == kRouteAsking)
    {
        route.first = b;
        if (route.second == 0)
            route.second = a;
        route.state = kRouteEstablished;
        return;
    }
    // A repeated answer for an established route is ignored silently; any other state is reported.
    if (route.state != kRouteEstablished)
        ReportFrom(packet, "Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", id,
                   int(route.state));
}

void HostEngine::HandleRelayDisconnect(PacketBuffer* packet)
{
    RelayHostState& relay = m_Host.GetRelay();
    if (!SameAddress(packet->m_Address, packet->m_AddressLength, relay.address, relay.addressLength))
        return;
    if (packet->m_Length != uint32_t(kRelayDisconnectLength))
    {
        ReportFrom(packet, "Log: malformed disconnection packet from relay come in\n");
        return;
    }
    // Registered tests the bit shared by kConnectedPending (8) and kConnected (12), so a
    // registration the application has not polled yet can be ended as well.
    if (!relay.Registered())
    {
        ReportFrom(packet, "Log: host has been already disconnected\n");
        return;
    }
    const uint64_t network = ReadU64LE(packet->Bytes() + 3);
    if (network != relay.networkId)
    {
        ReportFrom(packet, "Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                   static_cast<unsigned long long>(network), static_cast<unsigned long long>(relay.networkId));
        return;
    }
    // Transition needs the exact old state, and the registration may be in either of the two, so
    // both are tried in turn.
    if (!relay.Transition(RelayHostState::kConnected, RelayHostState::kDisconnected))
        relay.Transition(RelayHostState::kConnectedPending, RelayHostState::kDisconnected);
}
