/*
 * Runs the caller's side of a network host: it opens and closes connections, queues outgoing
 * messages and hands received events back one at a time. Caller and reactor meet in the connection
 * slots, where a slot's state says who acts next, and in queues of message events that own
 * reference-counted packet buffers. Initialize builds the slots and channels, and CreateEngine
 * then opens the socket. Send and SendMulticast push onto a slot's send queue, while Receive pops
 * ready events and keeps one it could not finish in m_Pending. A multicast runs from
 * StartSendMulticast through SendMulticast per connection to FinishSendMulticast, and Send and
 * Receive are refused in between.
 */
#include "QNet/QNetHost.h"

#include "QNet/QNetHostEngine.h"
#include "QNet/QNetLog.h"
#include "QNet/QNetMemory.h"
#include "QNet/QNetSocket.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <linux/futex.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Allocates at least one element's worth of memory, so a count of 0 still makes a request of
// non-zero size. Elements are built in place, so the array must go back through DeleteArray with
// the same count, not through delete[].
template<class T> T* NewArray(size_t count)
{
    T* items = static_cast<T*>(QNetAllocate(sizeof(T) * std::max<size_t>(count, 1)));
    for (size_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

// Accepts null, which lets the destructor run on a host whose Initialize stopped before
// allocating. The count must be the one given to NewArray, because it decides how many destructors
// run.
template<class T> void DeleteArray(T* items, size_t count)
{
    if (items == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        items[i].~T();
    QNetDeallocate(items);
}

// Compares 8-bit sequence numbers that wrap. With last = 5 and s = 3 the distance is 2, so s is
// older; with last = 2 and s = 250 it is 8 after wrapping, so s is older too. Equal numbers give 0
// and are not older, and distances of 128 to 255 count as newer.
bool Older8(uint8_t s, uint8_t last)
{
    const uint8_t d = uint8_t(last - s);
    return d >= 1 && d <= 127;
}

// Checks only channels whose kind fragments; other configurations pass with any fragment size.
// SendFragments divides by the fragment size without testing it, so the refusal of 0 here is what
// keeps that division valid.
bool ConfigurationFragmentsSoundly(const HostConnectionConfig& config)
{
    for (uint8_t kind : config.m_ChannelKinds)
    {
        const QosKindRow& row = QosTableRow(kind);
        if (!(row.flags & kQosFragmented))
            continue;
        // A fragment that could never fit a packet would wait in the send queue for ever.
        const int largest = int(config.m_Config.m_PacketSize) - kPacketHeaderReserve;
        if (config.m_Config.m_FragmentSize == 0 || int(config.m_Config.m_FragmentSize) > largest)
        {
            QNetError("FragmentSize {%d} does not suit a fragmenting channel with PacketSize {%d}; it must be > 0 and at "
                      "most {%d}",
                      config.m_Config.m_FragmentSize, config.m_Config.m_PacketSize, largest);
            return false;
        }
    }
    return true;
}
}  // namespace

// m_Instance is a random number stamped on outgoing messages and compared with each event that
// Receive pops. An event that carries another number is dropped instead of being taken for one of
// this host.
QNetHost::QNetHost(const HostTopology& topology, const ManagerBuses& buses)
    : m_Configuration(topology), m_Buses(buses), m_Instance(QNetRandom()),
      m_ReceivedEvents("ReceivedEventBus", topology.m_ReceivedPoolSize),
      m_SentEvents("SentEventBus", topology.m_SentMessagePoolSize), m_ReadyEvents(64)
{
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the event count is waited on as a futex word");

// `seen` has to be read from the event count before the caller's last Receive. The result of the
// wait is ignored: a wake-up, a timeout, a signal and a count that already moved all return alike,
// so the caller has to call Receive again to learn whether there is an event.
void QNetHost::WaitForEvent(uint32_t seen, int timeoutMs)
{
    if (timeoutMs <= 0)
        return;
    // Announced before sleeping, because SignalEvent skips its wake call while this count is 0.
    m_EventWaiters.fetch_add(1, std::memory_order_seq_cst);
    // The kernel compares the count with `seen` before it sleeps, so an event posted after the
    // caller's receive is never missed.
    timespec limit{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_EventSequence), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
    m_EventWaiters.fetch_sub(1, std::memory_order_seq_cst);
}

// The count is raised before the waiters are read, and a waiter does the reverse: it registers
// first and has the kernel compare the count afterwards. With sequentially consistent order at
// least one side notices the other, so no sleeper is left behind, and the system call is saved
// when nobody waits.
void QNetHost::SignalEvent()
{
    m_EventSequence.fetch_add(1, std::memory_order_seq_cst);
    if (m_EventWaiters.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_EventSequence), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Releases the packet data of every message the host still holds before it frees the arrays that
// lead to those messages. The buffers belong to buses passed in from outside, so they have to be
// given back here; the event records live in the host's own buses and are not returned one by one.
QNetHost::~QNetHost()
{
    ReleaseMulticast();
    if (m_PendingBroadcast != nullptr)
        m_PendingBroadcast->ReleaseData();
    // Initialize can fail before it allocates anything. The slot count then has to be taken as 0,
    // although the configuration may name more.
    const int slots = m_Slots != nullptr ? GetSlotCount() : 0;
    // On a fragmenting channel a pending event is also an entry of the channel's assembly, which
    // is released further down. Releasing it here as well would drop its buffer reference twice.
    if (m_Pending != nullptr && !(m_Slots[m_Pending->m_ConnectionId].channels[m_Pending->m_Channel].row.flags & kQosFragmented))
        m_Pending->ReleaseData();
    while (MessageEvent* event = m_ReadyEvents.Pop())
        event->ReleaseData();
    for (int id = 0; id < slots; ++id)
    {
        QNetConnection& connection = m_Connections[id];
        if (connection.m_CurrentPacket != nullptr)
            connection.m_CurrentPacket->Release();
        if (connection.m_Waiting != nullptr)
            connection.m_Waiting->ReleaseData();
        for (MessageEvent* message : connection.m_SendWindow)
            if (message != nullptr)
                message->ReleaseData();
        while (MessageEvent* message = connection.m_SendQueue->Pop())
            message->ReleaseData();
        // m_LastChannel is an inclusive index, hence the <=. It is -1 for a connection without
        // channels, and the loop then does not run.
        for (int c = 0; c <= connection.m_LastChannel; ++c)
            if (ReorderBuffer* reorder = connection.m_Channels[c].reorder)
                for (MessageEvent* held : reorder->slots)
                    if (held != nullptr)
                        held->ReleaseData();
    }
    for (uint32_t c = 0; m_ChannelRecords != nullptr && c < m_Configuration.m_ChannelTotal; ++c)
    {
        ChannelRecord& record = m_ChannelRecords[c];
        if (MessageEvent* latest = record.sendLatest.load())
            latest->ReleaseData();
        if (MessageEvent* latest = record.receiveLatest.load())
            latest->ReleaseData();
        if (record.assembly != nullptr)
        {
            for (MessageEvent* entry : record.assembly->entries)
                if (entry != nullptr)
                    entry->ReleaseData();
            QNetDeallocate(record.assembly);
        }
        // The reorder buffer was allocated raw, so it is freed raw. The messages it held were
        // already released in the loop over the connections.
        QNetDeallocate(m_ChannelStates[c].reorder);
    }
    // The engine was built with a reference to this host, so it goes while the slots, connections
    // and queues still exist.
    QNetDelete(m_Engine);
    for (int id = 0; id < slots; ++id)
        QNetDelete(m_Slots[id].sendQueue);
    DeleteArray(m_ChannelStates, m_Configuration.m_ChannelTotal);
    DeleteArray(m_ChannelRecords, m_Configuration.m_ChannelTotal);
    DeleteArray(m_Connections, slots);
    DeleteArray(m_Slots, slots);
}

// All configurations are checked before the first allocation, so a refused configuration leaves
// the array pointers as the constructor left them. Default and special configurations must both
// pass, since slots can use either.
bool QNetHost::Initialize()
{
    const HostConfiguration& configuration = m_Configuration;
    if (configuration.m_SlotCount == 0)
    {
        QNetError("Internal error: Max connections == 0");
        return false;
    }
    if (!ConfigurationFragmentsSoundly(configuration.m_Default))
        return false;
    for (uint16_t i = 0; i < configuration.m_SpecialCount; ++i)
        if (!ConfigurationFragmentsSoundly(configuration.m_Specials[i]))
            return false;

    const int slots = configuration.m_SlotCount;
    m_Slots = NewArray<ConnectionSlot>(size_t(slots));
    m_Connections = NewArray<QNetConnection>(size_t(slots));
    m_ChannelRecords = NewArray<ChannelRecord>(configuration.m_ChannelTotal);
    m_ChannelStates = NewArray<ChannelState>(configuration.m_ChannelTotal);
    const uint32_t now = QNetNow();
    // The channels of all slots lie in two flat arrays, and each slot gets a consecutive run of
    // them. Slots with 3, 3 and 2 channels start at 0, 3 and 6. m_ChannelTotal therefore has to
    // equal the sum of the channel counts over all slots.
    uint32_t nextChannel = 0;
    for (int id = 0; id < slots; ++id)
    {
        const HostConnectionConfig& config = configuration.ConfigForSlot(id);
        ConnectionSlot& slot = m_Slots[id];
        QNetConnection& connection = m_Connections[id];
        slot.id = uint16_t(id);
        slot.config = &config;
        slot.channels = &m_ChannelRecords[nextChannel];
        slot.channelCount = config.m_ChannelCount;
        // One queue is shared by slot and connection: Send pushes through the slot, and the
        // connection holds the same pointer. It is deleted once, through the slot.
        slot.sendQueue = QNetNew<SpscQueue<MessageEvent>>(255);
        connection.m_Id = uint16_t(id);
        connection.m_Slot = &slot;
        connection.m_Config = &config;
        connection.m_Channels = &m_ChannelStates[nextChannel];
        connection.m_LastChannel = int(config.m_ChannelCount) - 1;
        connection.m_SendQueue = slot.sendQueue;
        for (int c = 0; c < config.m_ChannelCount; ++c)
        {
            ChannelRecord& record = slot.channels[c];
            ChannelState& state = connection.m_Channels[c];
            record.index = state.index = uint8_t(c);
            record.kind = config.m_ChannelKinds[c];
            // The table row is copied into the record and into the state, so each side reads flags
            // and header length from its own copy.
            record.row = state.row = LookupQosKind(record.kind);
            record.fragmentGroupCounter = 0;
            state.record = &record;
            // Only fragmenting channels get an assembly, and code that follows the pointer has to
            // test the flag or the pointer first. Zeroed memory is its idle state: group 0 means
            // that no group is being collected, and null entries mean that no fragment is held.
            if (record.row.flags & kQosFragmented)
            {
                record.assembly = static_cast<FragmentAssembly*>(QNetAllocate(sizeof(FragmentAssembly)));
                memset(record.assembly, 0, sizeof(FragmentAssembly));
            }
            // Both flags are needed: a channel that is only sequenced or only reliable has no
            // reorder buffer, and its pointer has to be tested before use. Numbering starts at 1,
            // so the expected number cannot stay at the zero that memset left.
            if ((record.row.flags & kQosSequenced) && (record.row.flags & kQosReliable))
            {
                state.reorder = static_cast<ReorderBuffer*>(QNetAllocate(sizeof(ReorderBuffer)));
                memset(state.reorder, 0, sizeof(ReorderBuffer));
                state.reorder->nextExpected = 1;
            }
        }
        nextChannel += config.m_ChannelCount;
        // Reset comes last, once the connection's slot, configuration, channels and queue are all
        // in place.
        connection.Reset(now);
    }
    return true;
}

// When the socket cannot be opened the engine object still stays in m_Engine until the destructor
// deletes it. A non-null m_Engine therefore does not mean an open socket, which is why
// GetLocalPort asks IsOpen as well.
bool QNetHost::CreateEngine(const char* address, int port)
{
    m_Engine = QNetNew<HostEngine>(*this, address, port, QNetNow());
    return m_Engine->IsOpen();
}

int QNetHost::GetLocalPort() const
{
    return m_Engine != nullptr && m_Engine->IsOpen() ? LocalPort(m_Engine->GetHandle()) : -1;
}

// Before an engine exists the answer is IPv4. The connect methods shape the peer address by this
// family, so an address prepared before CreateEngine would not follow the family of the real
// socket.
int QNetHost::GetSocketFamily() const
{
    return m_Engine != nullptr ? m_Engine->GetFamily() : kFamilyIPv4;
}

// Slot ids fall into three ranges: 0 is never handed out and doubles as the failure result, 1 to
// m_SpecialCount belong to the special configurations, and the rest are default connections. With
// 2 specials and 6 slots, exception 0 tries 3, 4 and 5 in turn, while exception 2 can only get
// slot 2. Without `report`, failures are silent.
int QNetHost::ClaimSlot(int exceptionId, bool report)
{
    const int specials = m_Configuration.m_SpecialCount;
    if (exceptionId == 0)
    {
        for (int id = specials + 1; id < GetSlotCount(); ++id)
            if (m_Slots[id].Claim())
                return id;
        return 0;
    }
    if (exceptionId > specials || exceptionId < 0)
    {
        if (report)
            QNetError("connection Id {%d} greater then registered amount of connection exceptions", exceptionId);
        return 0;
    }
    if (m_Slots[exceptionId].Claim())
        return exceptionId;
    if (report)
        QNetError(" Connection {%d} has been already in use", exceptionId);
    return 0;
}

// Returns the connection id at once, or 0 with *error set. A non-zero id means only that the
// attempt was handed over: the outcome arrives later as a connect or disconnect event from
// Receive.
int QNetHost::Connect(const char* address, int port, int exceptionId, uint8_t* error)
{
    *error = kOk;
    if (address == nullptr || address[0] == 0)
    {
        QNetError("Wrong ip address {} or port {%d}", port);
        *error = kWrongOperation;
        return 0;
    }
    const int id = ClaimSlot(exceptionId, true);
    if (id == 0)
    {
        QNetWarning("No free connection");
        *error = kNoFreeResources;
        return 0;
    }
    QNetConnection& connection = m_Connections[id];
    // The address is parsed straight into the claimed connection, so the slot has to be claimed
    // first. That is why a bad address must publish kFree again; otherwise the slot would stay
    // taken with no connection in it.
    const int length = ParseAddress(address, port, connection.m_PeerAddress, sizeof(connection.m_PeerAddress),
                                    GetSocketFamily());
    if (length < 0)
    {
        m_Slots[id].Publish(kFree);
        QNetError("Wrong ip address {%s} or port {%d}", address, port);
        *error = kWrongOperation;
        return 0;
    }
    connection.m_PeerAddressLength = length;
    // Publishing kConnecting hands the slot over, so address and length have to be complete before
    // it.
    m_Slots[id].Publish(kConnecting);
    return id;
}

// Works like Connect for a binary address, but converts the address before it claims a slot. A
// malformed address therefore has no slot to give back.
int QNetHost::ConnectEndPoint(const void* address, int length, int exceptionId, uint8_t* error)
{
    *error = kOk;
    // The managed side hands the address in its own layout: family (2 or 23, little-endian), port
    // (big-endian), then the IPv4 address, or flow information and the IPv6 address.
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    // The first two bytes give the family: 02 00 reads as 2 and 17 00 (hex) as 23. Null or shorter
    // input becomes -1, which matches neither family and is refused below.
    const int family = (bytes != nullptr && length >= 2) ? (bytes[0] | (bytes[1] << 8)) : -1;
    // The least lengths follow from the layout: 2 bytes family, 2 port and 4 address make 8 for
    // IPv4, while 2, 2, 4 bytes of flow information and 16 of address make 24 for IPv6. The copies
    // below rely on this test.
    const bool fits = (family == kFamilyIPv4 && length >= 8) || (family == kFamilyIPv6 && length >= 24);
    if (bytes == nullptr || length <= 0 || !fits)
    {
        QNetWarning("Invalid sockaddr object");
        *error = kWrongOperation;
        return 0;
    }
    if (length > kMaxPeerAddressLength)
    {
        QNetError("Socket address of %d bytes is longer than %d bytes", length, kMaxPeerAddressLength);
        *error = kWrongOperation;
        return 0;
    }
    sockaddr_storage native;
    // Fields that are not filled in below, such as flow information and scope, have to be zero
    // rather than stack contents, since the whole structure is copied into the connection.
    memset(&native, 0, sizeof(native));
    int nativeLength;
    const bool dualStack = GetSocketFamily() == kFamilyIPv6;
    if (family == kFamilyIPv4 && !dualStack)
    {
        sockaddr_in& v4 = reinterpret_cast<sockaddr_in&>(native);
        v4.sin_family = AF_INET;
        // The port is copied without swapping, as the managed layout and the socket structure both
        // hold it in network order.
        memcpy(&v4.sin_port, bytes + 2, 2);
        memcpy(&v4.sin_addr, bytes + 4, 4);
        nativeLength = sizeof(sockaddr_in);
    }
    else
    {
        sockaddr_in6& v6 = reinterpret_cast<sockaddr_in6&>(native);
        v6.sin6_family = AF_INET6;
        memcpy(&v6.sin6_port, bytes + 2, 2);
        if (family == kFamilyIPv4)
        {
            // An IPv6 socket reaches an IPv4 peer only through the IPv4-mapped form: ten zero
            // bytes, two bytes of 0xFF, then the four address bytes. The zeros come from the
            // memset above.
            v6.sin6_addr.s6_addr[10] = 0xFF;
            v6.sin6_addr.s6_addr[11] = 0xFF;
            memcpy(&v6.sin6_addr.s6_addr[12], bytes + 4, 4);
        }
        else
            memcpy(&v6.sin6_addr, bytes + 8, 16);
        nativeLength = sizeof(sockaddr_in6);
    }
    const int id = ClaimSlot(exceptionId, true);
    if (id == 0)
    {
        QNetWarning("No free connection");
        *error = kNoFreeResources;
        return 0;
    }
    QNetConnection& connection = m_Connections[id];
    memcpy(connection.m_PeerAddress, &native, size_t(nativeLength));
    connection.m_PeerAddressLength = nativeLength;
    m_Slots[id].Publish(kConnecting);
    return id;
}

// Only an established connection can be closed this way; one that is still connecting is refused
// with kBadConnection. Success means that the close was requested. The slot becomes free later,
// when Receive reports the disconnect.
bool QNetHost::Disconnect(int connectionId, uint8_t* error)
{
    *error = kOk;
    // A close by the reactor at the same moment wins: the request is then refused.
    if (connectionId <= 0 || connectionId >= GetSlotCount() || !m_Slots[connectionId].Transition(kConnected, kDisconnectRequested))
    {
        *error = kBadConnection;
        return false;
    }
    return true;
}

// Copies the payload behind a gap of headerLength bytes at the start of the buffer, and m_Length
// counts that gap: 10 bytes behind a 3-byte header give 13. Without a buffer the result is a token
// that carries no data and only marks its channel in the send queue. On null the buffer still
// belongs to the caller, who has to release it.
MessageEvent* QNetHost::NewOutgoing(ConnectionSlot& slot, const ChannelRecord& channel, const uint8_t* bytes, int length,
                                    PacketBuffer* buffer)
{
    MessageEvent* message = m_SentEvents.Take();
    if (message == nullptr)
        return nullptr;
    message->m_Buffer = buffer;
    message->m_Data = buffer != nullptr ? buffer->Bytes() : nullptr;
    if (buffer != nullptr)
        memcpy(message->m_Data + channel.row.headerLength, bytes, size_t(length));
    message->m_Length = uint16_t(channel.row.headerLength + length);
    message->m_Channel = channel.index;
    message->m_ConnectionId = slot.id;
    message->m_HostId = m_Id;
    message->m_HostInstance = m_Instance;
    return message;
}

// Makes a message that points at a prepared multicast buffer instead of copying it. The extra
// reference is taken only after a record was obtained, so a failure leaves the buffer's count
// unchanged. buffer->m_Length already includes the header gap.
MessageEvent* QNetHost::NewSharedOutgoing(ConnectionSlot& slot, const ChannelRecord& channel, PacketBuffer* buffer)
{
    MessageEvent* message = m_SentEvents.Take();
    if (message == nullptr)
        return nullptr;
    buffer->Retain();
    message->m_Buffer = buffer;
    message->m_Data = buffer->Bytes();
    message->m_Length = uint16_t(buffer->m_Length);
    message->m_Shared = true;
    message->m_Channel = channel.index;
    message->m_ConnectionId = slot.id;
    message->m_HostId = m_Id;
    message->m_HostInstance = m_Instance;
    return message;
}

// Drops only the host's own reference to each prepared buffer. Messages queued by SendMulticast
// hold references of their own, so their data outlives this call. A count of 0 is what marks the
// host as having no multicast open.
void QNetHost::ReleaseMulticast()
{
    for (int i = 0; i < m_MulticastCount; ++i)
    {
        m_MulticastBuffers[i]->Release();
        m_MulticastBuffers[i] = nullptr;
    }
    m_MulticastCount = 0;
    m_MulticastChannel = 0;
}

// Copies the message once into shared buffers, which SendMulticast then queues for each receiver.
// Checks use the default configuration, because only default connections may receive a multicast.
bool QNetHost::StartSendMulticast(int channelId, const uint8_t* bytes, int length, uint8_t* error)
{
    *error = kOk;
    if (m_MulticastCount != 0)
    {
        QNetError("Previous multicast sending has not finished yet");
        *error = kWrongOperation;
        return false;
    }
    const HostConnectionConfig& config = m_Configuration.m_Default;
    if (channelId < 0 || channelId >= config.m_ChannelCount)
    {
        QNetError("Channel not exist");
        *error = kBadChannel;
        return false;
    }
    if (bytes == nullptr)
    {
        QNetError("Data buffer is not initialized");
        *error = kWrongOperation;
        return false;
    }
    // Unlike in Send, this limit also holds for fragmenting channels, so a multicast message has
    // to fit into one packet's payload even when it is going to be split.
    const int limit = int(config.m_Config.m_PacketSize) - kPacketHeaderReserve;
    if (length > limit || length > 32767)
    {
        QNetError("Multicast message is too long, maximum message length should be less then {%d}", limit);
        *error = kMessageTooLong;
        return false;
    }
    const QosKindRow& row = QosTableRow(config.m_ChannelKinds[channelId]);
    PacketBus& bus = *m_Buses.sentMessages;
    const int header = row.headerLength;
    if (row.flags & kQosFragmented)
    {
        const int fragmentSize = std::max<int>(config.m_Config.m_FragmentSize, 1);
        // Rounds up: 1000 bytes with a fragment size of 400 give (1000 + 399) / 400 = 3 pieces of
        // 400, 400 and 200 bytes.
        const int count = (length + fragmentSize - 1) / fragmentSize;
        // The host's table of prepared buffers holds 32.
        if (count > kMaxMulticastBuffers)
        {
            QNetError("Multicast message needs {%d} fragments, more than the {%d} a host can prepare", count, kMaxMulticastBuffers);
            *error = kMessageTooLong;
            return false;
        }
        for (int i = 0; i < count; ++i)
        {
            const int offset = i * fragmentSize;
            const int piece = std::min(fragmentSize, length - offset);
            PacketBuffer* buffer = uint32_t(header + piece) <= bus.GetBufferBytes() ? bus.Take() : nullptr;
            if (buffer == nullptr)
            {
                // m_MulticastCount is still 0 at this point, so ReleaseMulticast would not find
                // the buffers taken so far. They have to be given back here.
                for (int k = 0; k < i; ++k)
                {
                    m_MulticastBuffers[k]->Release();
                    m_MulticastBuffers[k] = nullptr;
                }
                QNetWarning("no free memory for long message");
                *error = kNoFreeResources;
                return false;
            }
            memcpy(buffer->Bytes() + header, bytes + offset, size_t(piece));
            buffer->m_Length = uint32_t(header + piece);
            m_MulticastBuffers[i] = buffer;
        }
        // Set only when all pieces are ready, because a non-zero count is what opens the multicast
        // for SendMulticast and closes Send and Receive.
        m_MulticastCount = uint8_t(count);
    }
    else
    {
        PacketBuffer* buffer = uint32_t(header + length) <= bus.GetBufferBytes() ? bus.Take() : nullptr;
        if (buffer == nullptr)
        {
            QNetWarning("No memory to allocate message with len {%d} ", length);
            *error = kNoFreeResources;
            return false;
        }
        memcpy(buffer->Bytes() + header, bytes, size_t(length));
        buffer->m_Length = uint32_t(header + length);
        m_MulticastBuffers[0] = buffer;
        m_MulticastCount = 1;
    }
    m_MulticastChannel = uint8_t(channelId);
    return true;
}

bool QNetHost::SendMulticast(int connectionId, uint8_t* error)
{
    *error = kOk;
    // Special connections may have other channels than the default configuration the message was
    // prepared for. The comparison also turns away 0 and negative ids.
    if (connectionId <= int(m_Configuration.m_SpecialCount))
    {
        QNetWarning("Only default connection can be used for multicast or broadcast sending");
        *error = kBadConnection;
        return false;
    }
    if (connectionId >= GetSlotCount())
    {
        QNetWarning("Connection Id is too large");
        *error = kBadConnection;
        return false;
    }
    if (m_MulticastCount == 0)
    {
        QNetError("No multicast/brodacst messages were initialized");
        *error = kWrongOperation;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    if (slot.State() != kConnected)
    {
        *error = kBadConnection;
        return false;
    }
    ChannelRecord& channel = slot.channels[m_MulticastChannel];
    const int count = m_MulticastCount;
    if (channel.row.flags & kQosFragmented)
    {
        // Queue room and free records are checked for the whole group before anything is queued. A
        // group missing one fragment could never be completed by the receiver, and the loop below
        // relies on this check instead of testing each new message for null.
        const int room = int(slot.config->m_Config.m_MaxSentMessageQueueSize) - slot.sendQueue->Count();
        if (room < count || count > kMaxFragments || m_SentEvents.FreeRecords() < count)
        {
            *error = kNoFreeResources;
            return false;
        }
        // Group 0 is skipped when the counter wraps, since the receiving assembly uses 0 for
        // having no group.
        if (++channel.fragmentGroupCounter == 0)
            channel.fragmentGroupCounter = 1;
        for (int i = 0; i < count; ++i)
        {
            MessageEvent* message = NewSharedOutgoing(slot, channel, m_MulticastBuffers[i]);
            message->m_FragmentGroup = channel.fragmentGroupCounter;
            message->m_FragmentCount = uint8_t(count);
            message->m_FragmentIndex = uint8_t(i);
            slot.sendQueue->Push(message);
        }
        return true;
    }
    MessageEvent* message = NewSharedOutgoing(slot, channel, m_MulticastBuffers[0]);
    if (message == nullptr)
    {
        *error = kNoFreeResources;
        return false;
    }
    if (channel.row.flags & kQosLatestState)
    {
        // A latest-state channel keeps only its newest unsent message. If an older one is still
        // waiting, it is replaced and freed, and the token queued for it now stands for the new
        // message. Only the first message queues a token, so repeated updates do not fill the send
        // queue.
        if (MessageEvent* older = channel.sendLatest.exchange(message, std::memory_order_acq_rel))
        {
            older->ReleaseData();
            m_SentEvents.Return(older);
        }
        else if (MessageEvent* token = NewOutgoing(slot, channel, nullptr, 0, nullptr))
            slot.sendQueue->Push(token);
    }
    else
        slot.sendQueue->Push(message);
    return true;
}

void QNetHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    m_BroadcastKey.store(key, std::memory_order_relaxed);
    m_BroadcastVersion.store(version, std::memory_order_relaxed);
    m_BroadcastSubversion.store(subversion, std::memory_order_relaxed);
}

// Bytes 5-40 against the 36-byte block (the key, then 32 zero bytes), 41-44 and 45-48 against the
// version and subversion, all in network order.
bool QNetHost::BroadcastCredentialsMatch(const uint8_t* packet) const
{
    if (ReadU32BE(packet + 5) != m_BroadcastKey.load(std::memory_order_relaxed) ||
        ReadU32BE(packet + 41) != m_BroadcastVersion.load(std::memory_order_relaxed) ||
        ReadU32BE(packet + 45) != m_BroadcastSubversion.load(std::memory_order_relaxed))
        return false;
    for (int i = 9; i < 41; ++i)
        if (packet[i] != 0)
            return false;
    return true;
}

// Works only between a Receive that returned kEventBroadcast and the next Receive that gets past
// its multicast check, which releases the broadcast. The sender's address comes from the packet
// buffer, not from the event. On success *error is left as the caller set it.
void QNetHost::GetBroadcastConnectionInfo(char* address, int size, int* port, uint8_t* error) const
{
    if (m_PendingBroadcast == nullptr || m_PendingBroadcast->m_Buffer == nullptr)
    {
        QNetError("No diecovery message received");
        *error = kWrongOperation;
        return;
    }
    const PacketBuffer& packet = *m_PendingBroadcast->m_Buffer;
    if (!AddressToHostAndPort(packet.m_Address, packet.m_AddressLength, address, size_t(std::max(size, 1)), port))
        *error = kWrongOperation;
}

// The size is reported before the buffer is checked, so a caller that gets kMessageTooLong can
// call again with enough room. Reading does not consume the broadcast; it stays until Receive
// releases it.
void QNetHost::GetBroadcastConnectionMessage(uint8_t* buffer, int bufferSize, int* receivedSize, uint8_t* error) const
{
    if (m_PendingBroadcast == nullptr)
    {
        QNetError("No diecovery message received");
        *error = kWrongOperation;
        return;
    }
    *receivedSize = m_PendingBroadcast->m_Length;
    if (bufferSize < int(m_PendingBroadcast->m_Length) || (buffer == nullptr && m_PendingBroadcast->m_Length > 0))
    {
        *error = kMessageTooLong;
        return;
    }
    if (m_PendingBroadcast->m_Length > 0)
        memcpy(buffer, m_PendingBroadcast->m_Data, m_PendingBroadcast->m_Length);
}

// Has to follow each successful StartSendMulticast once the receivers were served, even if no
// SendMulticast succeeded. Until then Send, Receive and a new multicast are refused.
bool QNetHost::FinishSendMulticast(uint8_t* error)
{
    *error = kOk;
    if (m_MulticastCount == 0)
    {
        QNetError("No Multicast operation was invoked");
        *error = kWrongOperation;
        return false;
    }
    ReleaseMulticast();
    return true;
}

// Queues all fragments of a message or none. Queue room, records and buffers are all secured
// before the first push, so no failure can leave half a group in the queue.
bool QNetHost::SendFragments(ConnectionSlot& slot, ChannelRecord& channel, const uint8_t* bytes, int length, int room,
                             uint8_t* error)
{
    // Not 0 on a fragmenting channel, because Initialize refuses such a configuration.
    const int fragmentSize = slot.config->m_Config.m_FragmentSize;
    // Rounded up, so a partly filled last piece is counted: 900 bytes at 400 per fragment make 3,
    // the last with 100 bytes.
    const int count = (length + fragmentSize - 1) / fragmentSize;
    if (room < count || count > kMaxFragments || m_SentEvents.FreeRecords() < count)
    {
        *error = kNoFreeResources;
        return false;
    }
    PacketBuffer* buffers[kMaxFragments];
    for (int i = 0; i < count; ++i)
    {
        buffers[i] = m_Buses.sentMessages->Take();
        if (buffers[i] == nullptr)
        {
            for (int k = 0; k < i; ++k)
                buffers[k]->Release();
            QNetWarning("no free memory for long message");
            *error = kMessageTooLong;
            return false;
        }
    }
    // Advanced only after all buffers were obtained, so a failed attempt uses up no group number.
    // One group number is shared by all fragments of the message.
    if (++channel.fragmentGroupCounter == 0)
        channel.fragmentGroupCounter = 1;
    for (int i = 0; i < count; ++i)
    {
        const int offset = i * fragmentSize;
        const int piece = std::min(fragmentSize, length - offset);
        // The free records were counted above, so the result is used without a null test.
        MessageEvent* message = NewOutgoing(slot, channel, bytes + offset, piece, buffers[i]);
        message->m_FragmentGroup = channel.fragmentGroupCounter;
        message->m_FragmentCount = uint8_t(count);
        message->m_FragmentIndex = uint8_t(i);
        slot.sendQueue->Push(message);
    }
    return true;
}

// Checks the arguments first, then the connection's state, and takes resources last, so most
// refusals have nothing to undo. True means that the message was copied and queued, not that it
// was sent; the caller may reuse `bytes` at once.
bool QNetHost::Send(int connectionId, int channelId, const uint8_t* bytes, int length, uint8_t* error)
{
    *error = kOk;
    if (length >= 65528)
    {
        QNetError("Max message size cannot be greater than %d", 65527);
        *error = kMessageTooLong;
        return false;
    }
    if (length <= 0)
    {
        QNetError("Cannot send message of 0 bytes length");
        *error = kMalformedMessage;
        return false;
    }
    if (bytes == nullptr)
    {
        QNetError("Data buffer is not initialized");
        *error = kWrongOperation;
        return false;
    }
    if (m_MulticastCount != 0)
    {
        QNetError("Broadcast or group sending have not finished yet");
        *error = kWrongOperation;
        return false;
    }
    if (connectionId <= 0 || connectionId >= GetSlotCount())
    {
        *error = kBadConnection;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    if (channelId < 0 || channelId >= slot.channelCount)
    {
        QNetError("Wrong channelId {%d} for connectionId {%d}", channelId, connectionId);
        *error = kBadChannel;
        return false;
    }
    if (slot.State() != kConnected)
    {
        *error = kBadConnection;
        return false;
    }
    const ConnectionConfig& config = slot.config->m_Config;
    // The configured limit is applied to the queue's present length. Every queued fragment counts
    // as one entry, so a long message on a fragmenting channel uses up several places.
    const int room = int(config.m_MaxSentMessageQueueSize) - slot.sendQueue->Count();
    if (room <= 0)
    {
        *error = kNoFreeResources;
        return false;
    }
    ChannelRecord& channel = slot.channels[channelId];
    // Room is kept for the packet header. With a packet size of 1500 and a reserve of 100, for
    // example, 1400 bytes would be the most a channel without fragmentation accepts.
    const int limit = int(config.m_PacketSize) - kPacketHeaderReserve;
    const bool fragments = (channel.row.flags & kQosFragmented) != 0;
    if ((length > limit || length > 32767) && !fragments)
    {
        QNetWarning("Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, "
                    "max length {%d} ",
                    channelId, connectionId, config.m_PacketSize, length, limit);
        *error = kMessageTooLong;
        return false;
    }
    if (fragments)
    {
        if (!SendFragments(slot, channel, bytes, length, room, error))
            return false;
        return true;
    }
    // A message that is too big for a bus buffer leaves this null and ends in the same error as an
    // empty bus.
    PacketBuffer* buffer = nullptr;
    if (uint32_t(length + channel.row.headerLength) <= m_Buses.sentMessages->GetBufferBytes())
        buffer = m_Buses.sentMessages->Take();
    if (buffer == nullptr)
    {
        QNetError("No memory to allocate message with len {%d} ", length);
        *error = kNoFreeResources;
        return false;
    }
    MessageEvent* message = NewOutgoing(slot, channel, bytes, length, buffer);
    if (message == nullptr)
    {
        QNetLog("No free outgoing events for connectionId {%d}, channelId {%d}", connectionId, channelId);
        // NewOutgoing takes over the buffer only when it succeeds, so it is still ours to release.
        buffer->Release();
        *error = kNoFreeResources;
        return false;
    }
    if (channel.row.flags & kQosLatestState)
    {
        // Same scheme as in SendMulticast: the exchange makes sure that each message is taken by
        // exactly one side, either by the reactor for sending or by this call for disposal.
        if (MessageEvent* older = channel.sendLatest.exchange(message, std::memory_order_acq_rel))
        {
            older->ReleaseData();
            m_SentEvents.Return(older);
        }
        else if (MessageEvent* token = NewOutgoing(slot, channel, nullptr, 0, nullptr))
            slot.sendQueue->Push(token);
    }
    else
        slot.sendQueue->Push(message);
    return true;
}

// For received events only; outgoing messages go back to m_SentEvents instead. The data is
// released before the record is returned, because a returned record may be handed out again.
void QNetHost::ReleaseEvent(MessageEvent* event)
{
    event->ReleaseData();
    m_ReceivedEvents.Return(event);
}

// Drops whatever the closed connection left on the receive side, so the next connection in this
// slot does not get old messages or have its fragments mixed with an old group. Receive calls it
// before it frees the slot.
void QNetHost::ClearSlotReceiveState(int id)
{
    ConnectionSlot& slot = m_Slots[id];
    for (int c = 0; c < slot.channelCount; ++c)
    {
        ChannelRecord& record = slot.channels[c];
        if (MessageEvent* latest = record.receiveLatest.exchange(nullptr, std::memory_order_acq_rel))
            ReleaseEvent(latest);
        if (FragmentAssembly* assembly = record.assembly)
        {
            for (MessageEvent*& entry : assembly->entries)
                if (entry != nullptr)
                {
                    ReleaseEvent(entry);
                    entry = nullptr;
                }
            // The assembly's count needs no reset, since the first fragment of the next group
            // overwrites it.
            assembly->group = 0;
            assembly->received = 0;
        }
    }
    if (m_Pending != nullptr && m_Pending->m_ConnectionId == id)
    {
        // A completed fragment group that waits for a larger buffer is held by its assembly.
        if (!(slot.channels[m_Pending->m_Channel].row.flags & kQosFragmented))
            ReleaseEvent(m_Pending);
        m_Pending = nullptr;
        m_PendingOffset = 0;
    }
}

namespace
{
enum DeliveryResult
{
    kDeliveryNothing,  // consumed without a message for the caller
    kDeliveryDone,
    kDeliveryTooLong
};
}  // namespace

// Returns at most one event per call. A message that did not fit comes back as kEventData with
// kMessageTooLong and its size in *receivedSize. It stays pending and holds back later events
// until a call brings a large enough buffer.
QNetEventType QNetHost::Receive(int* connectionId, int* channelId, uint8_t* buffer, int bufferSize, int* receivedSize,
                                uint8_t* error)
{
    if (*error != kOk)
    {
        QNetWarning("Before call Receive function, error should be set to OK");
        *error = kOk;
    }
    *receivedSize = 0;
    if (m_MulticastCount != 0)
    {
        QNetError("Previous multicast sending has not finished yet");
        *error = kWrongOperation;
        return kEventNone;
    }
    // The broadcast the previous receive returned is gone now.
    if (m_PendingBroadcast != nullptr)
    {
        ReleaseEvent(m_PendingBroadcast);
        m_PendingBroadcast = nullptr;
    }
    bool delivered = false;
    // Served before the queue, since it is older than anything still queued. This also delivers
    // the remaining parts of a combined message, one per call.
    if (m_Pending != nullptr)
    {
        if (DeliverPending(connectionId, channelId, buffer, bufferSize, receivedSize, error, &delivered) || delivered)
            return kEventData;
    }
    // Loops until an event yields something for the caller. Stale events, tokens without a message
    // and fragments of an incomplete group are used up silently on the way.
    while (MessageEvent* event = m_ReadyEvents.Pop())
    {
        if (event->m_HostInstance != m_Instance)
        {
            ReleaseEvent(event);
            continue;
        }
        if (event->m_ConnectionId == 0)
        {
            // A discovery broadcast: it stays for GetBroadcastConnectionInfo and GetBroadcastConnectionMessage.
            m_PendingBroadcast = event;
            *connectionId = 0;
            *channelId = 0;
            return kEventBroadcast;
        }
        const int id = event->m_ConnectionId;
        ConnectionSlot& slot = m_Slots[id];
        // State events only say that something changed; what is reported depends on the slot's
        // state now. The event is released first, as nothing more is needed from it.
        if (event->m_Channel == kStateChannel)
        {
            const uint32_t state = slot.State();
            ReleaseEvent(event);
            *connectionId = id;
            *channelId = 0;
            // A connection the reactor closed meanwhile is not made connected again; its
            // disconnect event follows.
            if (state == kConnectedPending && slot.Transition(kConnectedPending, kConnected))
                return kEventConnect;
            if (state == kDisconnected)
            {
                // Everything old is cleared and the error is read before kFree is published,
                // because from then on the slot can be claimed for a new connection.
                ClearSlotReceiveState(id);
                *error = slot.lastError.exchange(kOk);
                // The id becomes reusable at this point, so the caller has to drop it when it gets
                // the disconnect event.
                slot.Publish(kFree);
                return kEventDisconnect;
            }
            continue;
        }
        m_Pending = event;
        m_PendingOffset = 0;
        if (DeliverPending(connectionId, channelId, buffer, bufferSize, receivedSize, error, &delivered) || delivered)
            return kEventData;
    }
    return kEventNone;
}

// Delivers from m_Pending: true when the caller gets kEventData (a message, or kMessageTooLong with
// the message kept pending); false when the event gave nothing (it is released).
bool QNetHost::DeliverPending(int* connectionId, int* channelId, uint8_t* buffer, int bufferSize, int* receivedSize,
                              uint8_t* error, bool* delivered)
{
    *delivered = false;
    MessageEvent* event = m_Pending;
    if (event->m_HostInstance != m_Instance)
    {
        ReleaseEvent(event);
        m_Pending = nullptr;
        return false;
    }
    ConnectionSlot& slot = m_Slots[event->m_ConnectionId];
    ChannelRecord& channel = slot.channels[event->m_Channel];
    *connectionId = event->m_ConnectionId;
    *channelId = event->m_Channel;

    if (channel.row.flags & kQosLatestState)
    {
        // The token (or a pending message) gives way to the newest message of the channel.
        if (MessageEvent* newest = channel.receiveLatest.exchange(nullptr, std::memory_order_acq_rel))
        {
            ReleaseEvent(event);
            event = m_Pending = newest;
        }
        else if (event->m_Buffer == nullptr)
        {
            ReleaseEvent(event);
            m_Pending = nullptr;
            return false;
        }
    }
    // A combined event packs several messages, each behind its own length prefix, and
    // m_PendingOffset marks the next one. For the 7 bytes 3,a,b,c,2,d,e with a 1-byte prefix, the
    // first call returns abc and moves the offset to 4; the second returns de, reaches 7 and
    // releases the event.
    if (event->m_Combined)
    {
        const int prefix = slot.config->m_Config.m_MaxCombinedReliableMessageSize <= 255 ? 1 : 2;
        const int remaining = int(event->m_Length) - int(m_PendingOffset);
        const uint8_t* at = event->m_Data + m_PendingOffset;
        const int size = remaining >= prefix ? (prefix == 1 ? at[0] : ReadU16BE(at)) : 0;
        // A prefix that is cut off, or a size that reaches past the end, drops the rest of the
        // event, as the start of the next message can no longer be found. This test also keeps the
        // copy below inside the data.
        if (remaining < prefix || prefix + size > remaining)
        {
            ReleaseEvent(event);
            m_Pending = nullptr;
            m_PendingOffset = 0;
            return false;
        }
        // The offset does not move, so the next call offers the same part again.
        if (size > bufferSize)
        {
            *receivedSize = size;
            *error = kMessageTooLong;
            return true;
        }
        memcpy(buffer, at + prefix, size_t(size));
        *receivedSize = size;
        m_PendingOffset += uint32_t(prefix + size);
        if (m_PendingOffset >= event->m_Length)
        {
            ReleaseEvent(event);
            m_Pending = nullptr;
            m_PendingOffset = 0;
        }
        *delivered = true;
        return true;
    }
    if (channel.row.flags & kQosFragmented)
    {
        FragmentAssembly& assembly = *channel.assembly;
        // For fragments the offset serves as a flag: 0 means that this event has yet to be filed,
        // 1 that its group is complete and waits for a large enough buffer. Without it a retry
        // would file the same fragment again, take it for a duplicate and release it while the
        // assembly still points to it.
        if (event != nullptr && m_PendingOffset == 0)
        {
            const uint8_t group = event->m_FragmentGroup;
            const uint8_t index = event->m_FragmentIndex;
            const uint8_t count = event->m_FragmentCount;
            // A late fragment of a group that was already given up for a newer one.
            if (assembly.group != 0 && Older8(group, assembly.group))
            {
                ReleaseEvent(event);
                m_Pending = nullptr;
                return false;
            }
            if (group == assembly.group)
            {
                // A fragment whose count disagrees with its group cannot complete it.
                if (count != assembly.count || assembly.entries[index] != nullptr)
                {
                    ReleaseEvent(event);
                    m_Pending = nullptr;
                    return false;
                }
                assembly.entries[index] = event;
                ++assembly.received;
            }
            else
            {
                // One group is collected at a time. A fragment of a newer group ends the old one,
                // whose missing pieces are no longer waited for.
                for (MessageEvent*& entry : assembly.entries)
                    if (entry != nullptr)
                    {
                        ReleaseEvent(entry);
                        entry = nullptr;
                    }
                assembly.group = group;
                assembly.count = count;
                assembly.received = 1;
                assembly.entries[index] = event;
            }
            if (assembly.received < assembly.count)
            {
                // The assembly now owns the fragment, so it is unset here without being released.
                m_Pending = nullptr;
                return false;
            }
            // Complete: the group stays pending (offset 1) until it was delivered.
            m_PendingOffset = 1;
        }
        int total = 0;
        for (int i = 0; i < assembly.count; ++i)
            total += assembly.entries[i]->m_Length;
        // Tested before any copying, so a refusal leaves the group whole for the next call.
        if (total > bufferSize)
        {
            *receivedSize = total;
            *error = kMessageTooLong;
            return true;
        }
        // Pieces are joined by index, not by arrival: fragments that came as 2, 0, 1 are still
        // copied as 0, 1, 2. Each is released right after its copy, and `event` is one of them, so
        // it must not be used afterwards.
        int at = 0;
        for (int i = 0; i < assembly.count; ++i)
        {
            MessageEvent*& entry = assembly.entries[i];
            memcpy(buffer + at, entry->m_Data, entry->m_Length);
            at += entry->m_Length;
            ReleaseEvent(entry);
            entry = nullptr;
        }
        assembly.group = 0;
        assembly.received = 0;
        m_Pending = nullptr;
        m_PendingOffset = 0;
        *receivedSize = total;
        *delivered = true;
        return true;
    }
    if (int(event->m_Length) > bufferSize)
    {
        *receivedSize = event->m_Length;
        *error = kMessageTooLong;
        return true;
    }
    memcpy(buffer, event->m_Data, event->m_Length);
    *receivedSize = event->m_Length;
    ReleaseEvent(event);
    m_Pending = nullptr;
    *delivered = true;
    return true;
}

// Guards the statistics getters: it resets *error and admits only an established connection. The
// getters return 0 on refusal, which is also a valid reading, so callers have to look at *error to
// tell them apart.
bool QNetHost::CheckStatsConnection(int connectionId, uint8_t* error) const
{
    *error = kOk;
    if (connectionId <= 0 || connectionId >= m_Configuration.m_SlotCount || m_Slots[connectionId].State() != kConnected)
    {
        *error = kBadConnection;
        return false;
    }
    return true;
}

int QNetHost::GetCurrentRtt(int connectionId, uint8_t* error) const
{
    return CheckStatsConnection(connectionId, error) ? int(m_Connections[connectionId].m_Rtt) : 0;
}

int QNetHost::GetNetworkLostPacketNum(int connectionId, uint8_t* error) const
{
    return CheckStatsConnection(connectionId, error) ? int(m_Connections[connectionId].m_TotalLost) : 0;
}

int QNetHost::GetPacketReceivedRate(int connectionId, uint8_t* error) const
{
    if (!CheckStatsConnection(connectionId, error))
        return 0;
    const QNetConnection& connection = m_Connections[connectionId];
    // Scales a count taken as covering one ping interval to a second: 25 packets with a ping
    // timeout of 500 ms give 25 * 1000 / 500 = 50. The lower bound of 1 avoids a division by zero.
    return int(connection.m_PreviousReceived * 1000u / std::max<uint32_t>(connection.Config().m_PingTimeout, 1));
}

int QNetHost::GetPacketSentRate(int connectionId, uint8_t* error) const
{
    if (!CheckStatsConnection(connectionId, error))
        return 0;
    const QNetConnection& connection = m_Connections[connectionId];
    return int(connection.m_PreviousSent * 1000u / std::max<uint32_t>(connection.Config().m_PingTimeout, 1));
}

int QNetHost::GetRemoteDelayTimeMS(int connectionId, int remoteTime, uint8_t* error) const
{
    if (!CheckStatsConnection(connectionId, error))
        return 0;
    const QNetConnection& connection = m_Connections[connectionId];
    // While the smallest round trip still has its highest possible value, no estimate of the
    // remote clock is given and the call is refused.
    if (connection.m_SmallestRtt == 0xFFFFFFFFu)
    {
        *error = kWrongOperation;
        return 0;
    }
    const uint32_t local = QNetNow();
    // Unsigned arithmetic lets both clocks wrap. With remote time 1000, offset 500 and local time
    // 1530, the remote time is 1500 locally and the delay is 30 ms. A time that would lie in the
    // future gives 0 instead of a negative delay.
    const uint32_t remoteInLocal = uint32_t(remoteTime) + uint32_t(connection.m_ClockOffset);
    return QNetLater(local, remoteInLocal) ? int(local - remoteInLocal) : 0;
}

bool QNetHost::GetConnectionInfo(int connectionId, char* address, int size, int* port, uint8_t* error, uint64_t* network,
                                 uint16_t* node) const
{
    if (!CheckStatsConnection(connectionId, error))
        return false;
    const QNetConnection& connection = m_Connections[connectionId];
    if (network != nullptr)
        *network = connection.m_Route.networkId;
    if (node != nullptr)
        *node = connection.m_Route.second;
    return AddressToHostAndPort(connection.m_PeerAddress, connection.m_PeerAddressLength, address, size_t(size), port);
}

// ---------------------------------------------------------------------------------------------
// Relay

void QNetHost::ConnectAsNetworkHost(const char* address, int port, uint64_t networkId, uint64_t secondId, uint16_t node,
                                    uint8_t* error)
{
    *error = kOk;
    const uint32_t state = m_Relay.state.load(std::memory_order_seq_cst);
    if (state != RelayHostState::kNone)
    {
        QNetWarning("Network host has been already existed state={%d}", int(state));
        *error = kNoFreeResources;
        return;
    }
    const ConnectionConfig& config = m_Configuration.m_Default.m_Config;
    m_Relay.attempts = config.m_MaxConnectionAttempt;
    const int length = address != nullptr && address[0] != 0
                           ? ParseAddress(address, port, m_Relay.address, sizeof(m_Relay.address), GetSocketFamily())
                           : -1;
    // The state was not touched yet, so the host stays idle and the caller can try again with
    // another address.
    if (length < 0)
    {
        QNetError("Wrong ip address {%s} or port {%d}", address != nullptr ? address : "", port);
        *error = kWrongOperation;
        return;
    }
    m_Relay.addressLength = length;
    m_Relay.networkId = networkId;
    m_Relay.secondId = secondId;
    m_Relay.requestedNode = node;
    // The first request leaves at the next engine tick.
    m_Relay.lastSend = QNetNow() - config.m_RelayConnectInterval;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Stored last, so a reactor that sees kConnecting also finds address, ids and send time filled
    // in.
    m_Relay.state.store(RelayHostState::kConnecting, std::memory_order_seq_cst);
}

// Only a registration already reported as connected can be closed: while it is still
// kConnectedPending the request is refused until ReceiveRelayEvent has been called.
void QNetHost::DisconnectNetworkHost(uint8_t* error)
{
    *error = kOk;
    if (!m_Relay.Transition(RelayHostState::kConnected, RelayHostState::kDisconnectRequested))
    {
        QNetWarning("Host in the wrong state {%d}", int(m_Relay.state.load(std::memory_order_seq_cst)));
        *error = kWrongOperation;
    }
}

// Returns 1 when the registration became connected, 2 when it ended and 3 when there is nothing to
// report. The state change that goes with 1 or 2 makes sure that each is reported once.
int QNetHost::ReceiveRelayEvent(uint8_t* error)
{
    *error = kOk;
    if (m_Relay.Transition(RelayHostState::kConnectedPending, RelayHostState::kConnected))
        return 1;
    if (m_Relay.state.load(std::memory_order_seq_cst) == RelayHostState::kDisconnected)
    {
        // The reactor leaves a disconnected registration alone; it is made idle here.
        m_Relay.networkId = ~0ull;
        m_Relay.secondId = ~0ull;
        m_Relay.requestedNode = 0;
        m_Relay.node.store(0, std::memory_order_relaxed);
        m_Relay.attempts = m_Configuration.m_Default.m_Config.m_MaxConnectionAttempt;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // The idle state is stored after the fields were reset, since ConnectAsNetworkHost accepts
        // a new registration as soon as it reads kNone.
        m_Relay.state.store(RelayHostState::kNone, std::memory_order_seq_cst);
        return 2;
    }
    return 3;
}

// Prepares a connection like Connect does, but with a route through the relay and a sending
// budget. All of it is written between claiming the slot and publishing kConnecting, while the
// slot is reserved for this call.
int QNetHost::ConnectToNetworkPeer(const char* address, int port, int exceptionId, uint16_t routingValue, uint64_t networkId,
                                   uint64_t secondId, uint16_t node, int bytesPerSecond, float bucketSizeFactor, uint8_t* error)
{
    *error = kOk;
    const int id = ClaimSlot(exceptionId, true);
    if (id == 0)
    {
        QNetWarning("No free connection");
        *error = kNoFreeResources;
        return 0;
    }
    QNetConnection& connection = m_Connections[id];
    // Clears what an earlier connection left in the route. It has to come before the ids and the
    // route state are set below, or it would wipe them.
    connection.m_Route.Reset(m_Configuration.m_Default.m_Config.m_MaxConnectionAttempt);
    const int length = address != nullptr && address[0] != 0
                           ? ParseAddress(address, port, connection.m_PeerAddress, sizeof(connection.m_PeerAddress),
                                          GetSocketFamily())
                           : -1;
    if (length < 0)
    {
        m_Slots[id].Publish(kFree);
        QNetError("Wrong ip address {%s} or port {%d}", address != nullptr ? address : "", port);
        *error = kWrongOperation;
        return 0;
    }
    connection.m_PeerAddressLength = length;
    // A negative rate is taken as 0, as the conversion to unsigned would turn it into a huge one.
    BucketStart(connection.m_Bucket, QNetNow(), uint32_t(bytesPerSecond > 0 ? bytesPerSecond : 0), bucketSizeFactor);
    connection.m_Route.networkId = networkId;
    connection.m_Route.secondId = secondId;
    connection.m_Route.node = node;
    // A routing value of 0 is the relay's to assign.
    connection.m_Route.second = routingValue;
    connection.m_Route.state = kRouteAsking;
    // Published last: from here on the reactor may act on the address, bucket and route written
    // above.
    m_Slots[id].Publish(kConnecting);
    return id;
}
