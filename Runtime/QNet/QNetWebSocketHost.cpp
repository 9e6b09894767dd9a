/*
 * Runs the server side of web-socket connections with two threads that share slots, events and
 * queues. The library's callbacks enter through ProtocolCallback and HandleEvent on the reactor
 * thread, which turns frames, opens and closes into events on m_ReceivedQueue; the application
 * pops them in Receive. In the other direction Send and Disconnect push to m_SentQueue, Service
 * moves messages to the slot's own queue and asks for a writable callback, and Writable does the
 * writing. A state event carries no data: the slot's state word holds its meaning, so the state is
 * stored before the event is pushed. Listen must succeed before any other traffic call, and the
 * reactor must have let go before the host is destroyed.
 */
#include "QNet/QNetWebSocketHost.h"

#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "QNet/QNetLog.h"
#include "QNet/QNetMemory.h"

#include "QNet/QNetWebSocketLibrary.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{
const char kPingPayload[5] = {'p', 'i', 'n', 'g', '\0'};

// Finds the host through the context's user pointer, which Listen sets to the host itself, and
// passes the event on. A context without a host gets the library's default handler.
int ProtocolCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    // The library calls back only once it is open.
    const QNetWebSocketFunctions& lws = *QNetWebSocketLibrary();
    lws_context* context = lws.get_context(wsi);
    QNetWebSocketHost* host = context != nullptr ? static_cast<QNetWebSocketHost*>(lws.context_user(context)) : nullptr;
    if (host == nullptr)
        return lws.callback_http_dummy(wsi, reason, user, in, length);
    return host->HandleEvent(wsi, int(reason), user, in, length);
}

// The library's per-connection area holds just one pointer to the slot. Returning a reference lets
// callers set or clear the link as well as read it.
WebSocketSlot*& SlotOf(void* user) { return *static_cast<WebSocketSlot**>(user); }

// Steps back from the embedded timer member to the slot around it, since the wheel hands out bare
// links. This holds only for links that are the `timer` of a WebSocketSlot.
WebSocketSlot& SlotOfTimer(TimerLink* link)
{
    return *reinterpret_cast<WebSocketSlot*>(reinterpret_cast<char*>(link) - offsetof(WebSocketSlot, timer));
}

// Half the ping timeout, so 500 asks for a tick of 250. Timeouts of 0 and 1 give 1, because Arm
// divides by the tick and the wheel's loop advances by it; a zero tick would break both.
uint32_t PingResolution(uint32_t pingTimeout) { return pingTimeout <= 1 ? 1 : pingTimeout / 2; }
}  // namespace

// Only sizes, buses and the wheel are set up here; slots and context come with Listen. There is
// one slot more than the connection limit because id 0 is never handed out: TakeId returns 0 to
// mean that none is free.
QNetWebSocketHost::QNetWebSocketHost(const HostTopology& topology, ThreadsafeLinearAllocator& allocator, uint32_t messageLimit)
    : m_SlotCount(uint16_t(topology.m_MaxDefaultConnections + 1)), m_PingTimeout(topology.m_DefaultConfig.m_PingTimeout),
      m_DisconnectTimeout(topology.m_DefaultConfig.m_DisconnectTimeout),
      m_ReceiveBufferSize(topology.m_DefaultConfig.m_WebSocketReceiveBufferMaxSize),
      m_SentPoolSize(topology.m_SentMessagePoolSize), m_Allocator(allocator), m_MessageLimit(messageLimit),
      m_ReceivedEvents("ReceivedEventBus", topology.m_ReceivedPoolSize),
      m_SentEvents("SentEventBus", topology.m_SentMessagePoolSize), m_ReceivedQueue(255), m_SentQueue(255),
      m_Wheel(PingResolution(topology.m_DefaultConfig.m_PingTimeout), topology.m_DefaultConfig.m_DisconnectTimeout, QNetNow())
{
}

// Copes with a host that never listened or whose Listen failed halfway, hence the null checks. The
// context goes first, while the protocol table and slots it refers to still exist; after that no
// callback can come and the queues can be drained.
QNetWebSocketHost::~QNetWebSocketHost()
{
    m_PeerReports.Finish();
    // The context's close callbacks come while it is destroyed; they queue nothing now.
    m_Destroying = true;
    if (m_Context != nullptr)
        m_Lws->context_destroy(m_Context);
    m_Context = nullptr;
    // A message that Receive could not deliver for lack of room is in no queue any more, so it has
    // to be released separately.
    if (m_Pending != nullptr)
        ReleaseMessage(m_Pending, m_ReceivedEvents);
    while (MessageEvent* event = m_ReceivedQueue.Pop())
        ReleaseMessage(event, m_ReceivedEvents);
    while (MessageEvent* event = m_SentQueue.Pop())
        ReleaseMessage(event, m_SentEvents);
    if (m_Slots != nullptr)
    {
        for (int id = 0; id < m_SlotCount; ++id)
        {
            WebSocketSlot& slot = m_Slots[id];
            // The wheel is a member and outlives this body, so its lists must not keep links into
            // slot memory that is about to be freed.
            TimerWheel::Remove(&slot.timer);
            if (slot.outgoing != nullptr)
            {
                while (MessageEvent* event = slot.outgoing->Pop())
                    ReleaseMessage(event, m_SentEvents);
                QNetDelete(slot.outgoing);
            }
            if (slot.assembly != nullptr)
                QNetDeallocate(slot.assembly);
            // The slots were built by placement new in raw memory, so each destructor is called by
            // hand before the block is freed.
            slot.~WebSocketSlot();
        }
        QNetDeallocate(m_Slots);
    }
    if (m_FreeIds != nullptr)
        QNetDeallocate(m_FreeIds);
    if (m_PingFrame != nullptr)
        QNetDeallocate(m_PingFrame);
    if (m_Protocols != nullptr)
        QNetDeallocate(m_Protocols);
}

// Builds slots, free ids and the ping frame before opening the library and the context. On failure
// it returns false and leaves what it has allocated to the destructor.
bool QNetWebSocketHost::Listen(const char* address, int port)
{
    m_Slots = static_cast<WebSocketSlot*>(QNetAllocate(sizeof(WebSocketSlot) * m_SlotCount));
    for (int id = 0; id < m_SlotCount; ++id)
    {
        WebSocketSlot* slot = new (&m_Slots[id]) WebSocketSlot;
        slot->id = uint16_t(id);
        slot->outgoing = QNetNew<SpscQueue<MessageEvent>>(255);
    }
    m_FreeIds = static_cast<uint16_t*>(QNetAllocate(sizeof(uint16_t) * m_SlotCount));
    // Ids 1 to N fill the ring; slot 0 exists but is never given out.
    for (int id = 1; id < m_SlotCount; ++id)
        m_FreeIds[id - 1] = uint16_t(id);
    m_FreeHead = 0;
    m_FreeCount = uint32_t(m_SlotCount - 1);
    // The library writes its frame header into the LWS_PRE bytes in front of a payload, so each
    // buffer passed to write needs that room.
    m_PingFrame = static_cast<uint8_t*>(QNetAllocate(LWS_PRE + sizeof(kPingPayload)));
    memset(m_PingFrame, 0, LWS_PRE);
    memcpy(m_PingFrame + LWS_PRE, kPingPayload, sizeof(kPingPayload));

    // Set before the context is created, because callbacks can arrive from inside create_context
    // and HandleEvent calls the library through m_Lws.
    m_Lws = OpenQNetWebSocketLibrary();
    if (m_Lws == nullptr)
    {
        QNetError("libwebsocket init failed");
        return false;
    }
    m_Lws->set_log_level(getenv("QNET_LWS_DEBUG") ? 0xff : LLL_ERR, nullptr);
    // The second entry stays all zero and ends the list for the library. The table must live as
    // long as the context.
    m_Protocols = static_cast<lws_protocols*>(QNetAllocate(sizeof(lws_protocols) * 2));
    memset(m_Protocols, 0, sizeof(lws_protocols) * 2);
    m_Protocols[0].name = "qorvagame";
    m_Protocols[0].callback = &ProtocolCallback;
    m_Protocols[0].per_session_data_size = sizeof(WebSocketSlot*);
    m_Protocols[0].rx_buffer_size = m_ReceiveBufferSize;
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = port;
    info.iface = address != nullptr && address[0] != 0 ? address : nullptr;
    info.protocols = m_Protocols;
    // This is what ProtocolCallback gets back from context_user.
    info.user = this;
    info.gid = -1;
    info.uid = -1;
    // Descriptors for the slots, the listening socket and the library's own, not the process limit.
    info.fd_limit_per_thread = unsigned(m_SlotCount) + 16;
    m_Context = m_Lws->create_context(&info);
    if (m_Context == nullptr)
    {
        QNetError("libwebsocket init failed");
        return false;
    }
    // Asks for the port really bound, which differs from the requested one when that was 0.
    lws_vhost* vhost = m_Lws->get_vhost_by_name(m_Context, "default");
    m_Port = vhost != nullptr ? m_Lws->get_vhost_listen_port(vhost) : port;
    return true;
}

// Takes the oldest free id, or 0 when none is left. With three connections, taking id 1 moves the
// head to 1 and leaves a count of 2; when 1 comes back it goes to index (1 + 2) % 3 = 0, behind 2
// and 3, so an id rests as long as possible before reuse.
uint16_t QNetWebSocketHost::TakeId()
{
    Mutex::AutoLock lock(m_FreeIdsMutex);
    if (m_FreeCount == 0)
        return 0;
    const uint16_t id = m_FreeIds[m_FreeHead];
    m_FreeHead = (m_FreeHead + 1) % uint32_t(m_SlotCount - 1);
    --m_FreeCount;
    return id;
}

void QNetWebSocketHost::ReturnId(uint16_t id)
{
    // Ids come back from the application thread in Receive and from the reactor thread, while
    // TakeId runs on the reactor, so the ring needs the lock.
    Mutex::AutoLock lock(m_FreeIdsMutex);
    m_FreeIds[(m_FreeHead + m_FreeCount) % uint32_t(m_SlotCount - 1)] = id;
    ++m_FreeCount;
}

void QNetWebSocketHost::ReleaseMessage(MessageEvent* event, EventBus& bus)
{
    if (event->m_Data != nullptr)
        m_Allocator.Deallocate(event->m_Data);
    // A null m_Data is what marks a state event or a close request. Their senders do not set the
    // field themselves, so an event must go back to its bus with it cleared.
    event->m_Data = nullptr;
    bus.Return(event);
}

// ---------------------------------------------------------------------------------------------
// Reactor thread

void QNetWebSocketHost::Arm(WebSocketSlot& slot)
{
    // Taken off first because Add leaves a link that is already on a list where it is; without
    // this the deadline would not move.
    TimerWheel::Remove(&slot.timer);
    const uint32_t ticks = m_PingTimeout / m_Wheel.GetTick();
    // A timeout must span fewer ticks than the wheel has buckets. A timeout of 500 with a tick of
    // 250 is 2 ticks and needs at least 3 buckets; otherwise the slot is left without a timer.
    if ((ticks < 1 ? 1 : ticks) >= m_Wheel.GetBucketCount())
    {
        QNetError("Requested timeout for ping is to big: {%d}", int(m_PingTimeout));
        return;
    }
    m_Wheel.Add(kTimerPing, &slot.timer, m_PingTimeout, slot.id);
}

void QNetWebSocketHost::QueueStateEvent(WebSocketSlot& slot, uint32_t eventState)
{
    MessageEvent* event = m_ReceivedEvents.Take();
    if (event == nullptr)
    {
        QNetError("No free events for disconnection events");
        // With no event to carry the news, Receive can never hand the id back, so the slot is
        // freed here. The state changes before the id returns to the ring.
        slot.state.store(kFree, std::memory_order_seq_cst);
        ReturnId(slot.id);
        return;
    }
    event->m_HostId = kWebSocketHostId;
    event->m_ConnectionId = slot.id;
    event->m_Channel = kStateChannel;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The state must be visible before the event is: Receive decides what to report from the
    // slot's state once it has popped the event.
    slot.state.store(eventState, std::memory_order_seq_cst);
    m_ReceivedQueue.Push(event);
}

// Needs both a free id and a free event, as a connection the application cannot be told about
// could not be used. On success the slot is filled in completely before its state and event are
// published.
void QNetWebSocketHost::Established(lws* wsi, void* user)
{
    const uint16_t id = TakeId();
    MessageEvent* event = id != 0 ? m_ReceivedEvents.Take() : nullptr;
    if (event == nullptr)
    {
        // No slot: the connection is closed at once (HandleEvent answers -1).
        if (id != 0)
            ReturnId(id);
        SlotOf(user) = nullptr;
        return;
    }
    WebSocketSlot& slot = m_Slots[id];
    // HandleEvent compares this handle with the calling connection and ignores callbacks that do
    // not match.
    slot.handle = wsi;
    slot.lastHeard = m_Now;
    slot.pingPending = false;
    slot.assembled = 0;
    slot.assemblyTooLong = false;
    SlotOf(user) = &slot;
    event->m_HostId = kWebSocketHostId;
    event->m_ConnectionId = id;
    event->m_Channel = kStateChannel;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    slot.state.store(kConnectedPending, std::memory_order_seq_cst);
    m_ReceivedQueue.Push(event);
    Arm(slot);
}

void QNetWebSocketHost::QueueMessage(WebSocketSlot& slot, const uint8_t* frame, uint32_t length)
{
    // A frame without its channel byte carries no message.
    if (length == 0)
        return;
    MessageEvent* event = m_ReceivedEvents.Take();
    if (event == nullptr)
    {
        m_PeerReports.Report(kQNetErrorEntry, nullptr, 0, "No free events for incoming message");
        return;
    }
    // The first byte of a frame is the channel, so the limit applies to the rest.
    const uint32_t payload = length - 1;
    if (payload > m_MessageLimit)
    {
        m_PeerReports.Report(kQNetErrorEntry, nullptr, 0,
                             "Received web socket message is too long to be handled. Max message length should be <= {%d}",
                             int(m_MessageLimit));
        m_ReceivedEvents.Return(event);
        return;
    }
    // An empty payload still gets one byte, since Receive would take a null m_Data for a state
    // event. Its m_LongLength stays 0.
    uint8_t* data = static_cast<uint8_t*>(m_Allocator.Allocate(payload > 0 ? payload : 1, 16));
    if (data == nullptr)
    {
        m_ReceivedEvents.Return(event);
        return;
    }
    memcpy(data, frame + 1, payload);
    event->m_HostId = kWebSocketHostId;
    event->m_ConnectionId = slot.id;
    event->m_Channel = frame[0];
    event->m_Data = data;
    // Received messages are counted without the channel byte; those on the sent side include it.
    event->m_LongLength = payload;
    m_ReceivedQueue.Push(event);
    slot.lastHeard = m_Now;
    Arm(slot);
}

// Joins the pieces of a message in the slot's assembly buffer and queues it at the last one.
// Frames are dropped once a close has been requested.
void QNetWebSocketHost::Received(WebSocketSlot& slot, lws* wsi, const uint8_t* in, size_t length)
{
    const uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state != kConnected && state != kConnectedPending)
        return;
    const bool first = m_Lws->is_first_fragment(wsi) != 0;
    const bool last = m_Lws->is_final_fragment(wsi) != 0;
    if (first && last)
    {
        // The usual case: the whole message in one piece.
        if (length > size_t(m_MessageLimit) + 1)
            QueueMessage(slot, in, m_MessageLimit + 2);
        else
            QueueMessage(slot, in, uint32_t(length));
        return;
    }
    if (first)
    {
        slot.assembled = 0;
        slot.assemblyTooLong = false;
    }
    // Room for the channel byte and the longest payload. With a limit of 100 the capacity is 101:
    // after 60 bytes a piece of 41 fits and one of 42 marks the message too long. As `assembled`
    // never exceeds the capacity, the subtraction below cannot wrap.
    const uint32_t capacity = m_MessageLimit + 1;
    if (!slot.assemblyTooLong)
    {
        if (slot.assembly == nullptr)
            slot.assembly = static_cast<uint8_t*>(QNetAllocate(capacity));
        if (length > capacity - slot.assembled)
            slot.assemblyTooLong = true;
        else
        {
            memcpy(slot.assembly + slot.assembled, in, length);
            slot.assembled += uint32_t(length);
        }
    }
    if (!last)
        return;
    if (slot.assemblyTooLong)
    {
        // Reported as too long without holding its bytes: only its length is looked at.
        QueueMessage(slot, slot.assembly, m_MessageLimit + 2);
    }
    else
        QueueMessage(slot, slot.assembly, slot.assembled);
    slot.assembled = 0;
    slot.assemblyTooLong = false;
}

// Writes one message per callback and asks for another callback while more wait. Since the queue
// is looked at first, messages already moved to the slot go out before a requested close.
// Returning -1 makes the library close the connection.
int QNetWebSocketHost::Writable(WebSocketSlot& slot, lws* wsi, void* user)
{
    if (MessageEvent* message = slot.outgoing->Pop())
    {
        m_Lws->write(wsi, message->m_Data + LWS_PRE, message->m_LongLength, LWS_WRITE_BINARY);
        // The library keeps its own copy of whatever the socket did not accept, so the buffer can
        // go back right after the write.
        ReleaseMessage(message, m_SentEvents);
        if (slot.outgoing->Count() > 0)
            m_Lws->callback_on_writable(wsi);
        return 0;
    }
    // A slot that is to close closes before any further ping (a ping flag stays set until the
    // close, so checking it first would keep a silent or disconnected slot open for ever).
    if (slot.state.load(std::memory_order_acquire) == kDisconnectRequested)
    {
        TimerWheel::Remove(&slot.timer);
        slot.pingPending = false;
        slot.handle = nullptr;
        // With the link cleared, the later closed callback finds no slot and cannot queue a second
        // disconnect event.
        SlotOf(user) = nullptr;
        QueueStateEvent(slot, kDisconnected);
        m_Lws->close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
    }
    if (slot.pingPending)
        m_Lws->write(wsi, m_PingFrame + LWS_PRE, sizeof(kPingPayload), LWS_WRITE_PING);
    return 0;
}

void QNetWebSocketHost::Closed(WebSocketSlot& slot)
{
    slot.handle = nullptr;
    const uint32_t state = slot.state.load(std::memory_order_acquire);
    // In these states the end has already been reported or the slot already given back; another
    // event or another ReturnId would put the id in the ring twice.
    if (state == kDisconnected || state == kFree)
        return;
    TimerWheel::Remove(&slot.timer);
    slot.pingPending = false;
    QueueStateEvent(slot, kDisconnected);
}

int QNetWebSocketHost::HandleEvent(lws* wsi, int reason, void* user, void* in, size_t length)
{
    if (m_Destroying)
        return reason == LWS_CALLBACK_ESTABLISHED ? -1 : 0;
    // `user` is the connection's area only for the web-socket reasons (for some others the
    // library passes other values there).
    WebSocketSlot* slot = nullptr;
    if (user != nullptr && (reason == LWS_CALLBACK_RECEIVE || reason == LWS_CALLBACK_RECEIVE_PONG ||
                            reason == LWS_CALLBACK_SERVER_WRITEABLE || reason == LWS_CALLBACK_CLOSED))
    {
        // The slot counts only while it still belongs to this connection.
        slot = SlotOf(user);
        if (slot != nullptr && slot->handle != wsi)
            slot = nullptr;
    }
    switch (reason)
    {
    case LWS_CALLBACK_ESTABLISHED:
        Established(wsi, user);
        // Established leaves the link null when it found no slot or event, and -1 then refuses the
        // connection.
        return SlotOf(user) != nullptr ? 0 : -1;
    case LWS_CALLBACK_RECEIVE:
        if (slot != nullptr)
            Received(*slot, wsi, static_cast<const uint8_t*>(in), length);
        return 0;
    case LWS_CALLBACK_RECEIVE_PONG:
        if (slot != nullptr)
        {
            slot->lastHeard = m_Now;
            Arm(*slot);
        }
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return slot != nullptr ? Writable(*slot, wsi, user) : 0;
    case LWS_CALLBACK_CLOSED:
        if (slot != nullptr)
        {
            // Cleared before Closed queues the event, so nothing reaches the slot through this
            // connection afterwards.
            SlotOf(user) = nullptr;
            Closed(*slot);
        }
        return 0;
    default:
        return m_Lws->callback_http_dummy(wsi, lws_callback_reasons(reason), user, in, length);
    }
}

// One pass in a fixed order: requests and timers first ask for writable callbacks, then the
// library runs and can serve them in the same pass. m_Now is set at the start because the
// callbacks stamp lastHeard with it.
void QNetWebSocketHost::Service(uint32_t now)
{
    m_Now = now;
    m_PeerReports.Advance(now);
    // 1. The application's messages and close requests, within the pass's budget.
    for (int budget = int(m_SentPoolSize) - 1; budget > 0; --budget)
    {
        MessageEvent* event = m_SentQueue.Pop();
        if (event == nullptr)
            break;
        WebSocketSlot& slot = m_Slots[event->m_ConnectionId];
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        // Ownership moves to the slot's queue here, hence the `continue` past the release.
        // Messages whose slot is no longer kConnected are released unsent.
        if (state == kConnected && event->m_Data != nullptr && slot.handle != nullptr)
        {
            slot.outgoing->Push(event);
            m_Lws->callback_on_writable(slot.handle);
            continue;
        }
        // A close request carries no data; its event only serves to get Writable called, where the
        // state is acted on.
        if (state == kDisconnectRequested && slot.handle != nullptr)
            m_Lws->callback_on_writable(slot.handle);
        ReleaseMessage(event, m_SentEvents);
    }
    // 2. Pings and silence.
    m_Wheel.Process(now, [&](TimerListKind, TimerLink* link) {
        WebSocketSlot& slot = SlotOfTimer(link);
        // Unsigned subtraction stays right when the clock wraps: last heard at 0xFFFFFFF0 and now
        // at 0x10 gives 32. A silence of exactly the timeout still earns another ping.
        if (now - slot.lastHeard > m_DisconnectTimeout)
        {
            // The silent peer may or may not have had its connect event read, so both live states
            // are tried. The slot is not armed again; Writable does the closing.
            if (!slot.Transition(kConnected, kDisconnectRequested))
                slot.Transition(kConnectedPending, kDisconnectRequested);
        }
        else
        {
            // A peer that does not answer stays watched: it is pinged again each ping timeout
            // until it answers or its silence passes the disconnect timeout.
            Arm(slot);
        }
        slot.pingPending = true;
        if (slot.handle != nullptr)
            m_Lws->callback_on_writable(slot.handle);
    });
    // 3. The library, without waiting.
    if (m_Context != nullptr)
        m_Lws->service(m_Context, -1);
}

int QNetWebSocketHost::AddSockets(fd_set& set, int highest) const
{
    for (int id = 1; id < m_SlotCount; ++id)
    {
        if (m_Slots[id].handle == nullptr)
            continue;
        const int fd = int(m_Lws->get_socket_fd(m_Slots[id].handle));
        // FD_SET on a descriptor outside 0 to FD_SETSIZE - 1 would write outside the set, so such
        // sockets are left out of the wait.
        if (fd < 0 || fd >= FD_SETSIZE)
            continue;
        FD_SET(fd, &set);
        highest = fd > highest ? fd : highest;
    }
    return highest;
}

// ---------------------------------------------------------------------------------------------
// Application thread

QNetEventType QNetWebSocketHost::Receive(int* connectionId, int* channelId, uint8_t* buffer, int bufferSize,
                                        int* receivedSize, uint8_t* error)
{
    *receivedSize = 0;
    for (;;)
    {
        // A message that did not fit the caller's buffer is offered again before anything newer,
        // which keeps the order.
        MessageEvent* event = m_Pending != nullptr ? m_Pending : m_ReceivedQueue.Pop();
        m_Pending = nullptr;
        if (event == nullptr)
            return kEventNone;
        // Copied now because a state event goes back to its bus before the id is used.
        const uint16_t id = event->m_ConnectionId;
        *connectionId = id;
        if (event->m_Data == nullptr)
        {
            // A state event: the slot's state says which.
            m_ReceivedEvents.Return(event);
            WebSocketSlot& slot = m_Slots[id];
            *channelId = 0;
            // The state at reading time decides, not the one at queueing time. A slot that closed
            // before its connect event was read reports a disconnect from the first of its two
            // events.
            if (slot.Transition(kConnectedPending, kConnected))
                return kEventConnect;
            if (slot.Transition(kDisconnected, kFree))
            {
                // Given back only after the slot is kFree: from here on the reactor may take the
                // id and store kConnectedPending at once.
                ReturnId(id);
                return kEventDisconnect;
            }
            return kEventNone;
        }
        *channelId = event->m_Channel;
        *receivedSize = int(event->m_LongLength);
        // The message is kept and its full size is already in *receivedSize, so the caller can
        // come back with a larger buffer.
        if (buffer == nullptr || bufferSize < int(event->m_LongLength))
        {
            *error = kMessageTooLong;
            m_Pending = event;
            return kEventData;
        }
        memcpy(buffer, event->m_Data, event->m_LongLength);
        ReleaseMessage(event, m_ReceivedEvents);
        return kEventData;
    }
}

// True means queued, not sent: the slot's state is checked later, in Service. Send and Disconnect
// push to the same single-producer queue and so must share one thread.
bool QNetWebSocketHost::Send(int connectionId, int channelId, const uint8_t* bytes, int length, uint8_t* error)
{
    if (connectionId < 1 || connectionId >= m_SlotCount)
    {
        *error = kBadConnection;
        return false;
    }
    if (channelId < 0 || channelId > 255)
    {
        *error = kBadChannel;
        return false;
    }
    if (bytes == nullptr)
    {
        QNetError("Data buffer is not initialized");
        *error = kWrongOperation;
        return false;
    }
    MessageEvent* event = m_SentEvents.Take();
    if (event == nullptr)
    {
        *error = kNoFreeResources;
        return false;
    }
    // A negative length becomes a value of at least 2^31 here and is caught by the same test.
    if (uint32_t(length) > m_MessageLimit)
    {
        QNetError("Message too long; The max message length shoule be <= {%d} bytes", int(m_MessageLimit));
        m_SentEvents.Return(event);
        *error = kMessageTooLong;
        return false;
    }
    // Library room, channel byte and payload lie in one block, so Writable can send it without
    // copying. Ten payload bytes take LWS_PRE + 11 bytes and are recorded as length 11.
    uint8_t* data = static_cast<uint8_t*>(m_Allocator.Allocate(LWS_PRE + 1 + size_t(length), 16));
    if (data == nullptr)
    {
        m_SentEvents.Return(event);
        *error = kNoFreeResources;
        return false;
    }
    data[LWS_PRE] = uint8_t(channelId);
    memcpy(data + LWS_PRE + 1, bytes, size_t(length));
    event->m_HostId = kWebSocketHostId;
    event->m_ConnectionId = uint16_t(connectionId);
    event->m_Channel = uint8_t(channelId);
    event->m_Data = data;
    event->m_LongLength = uint32_t(length) + 1;
    m_SentQueue.Push(event);
    return true;
}

bool QNetWebSocketHost::Disconnect(int connectionId, uint8_t* error)
{
    if (connectionId < 1 || connectionId >= m_SlotCount)
    {
        *error = kBadConnection;
        return false;
    }
    WebSocketSlot& slot = m_Slots[connectionId];
    if (slot.state.load(std::memory_order_acquire) != kConnected)
    {
        *error = kWrongOperation;
        return false;
    }
    // Taken before the state changes, so that a slot never enters kDisconnectRequested here
    // without an event to tell the reactor.
    MessageEvent* event = m_SentEvents.Take();
    if (event == nullptr)
    {
        *error = kNoFreeResources;
        return false;
    }
    // The reactor can change the state after the check above, so only this atomic step decides who
    // ends the connection.
    if (!slot.Transition(kConnected, kDisconnectRequested))
    {
        // Closed by the peer meanwhile: its disconnect event is on its way.
        m_SentEvents.Return(event);
        *error = kWrongOperation;
        return false;
    }
    event->m_HostId = kWebSocketHostId;
    event->m_ConnectionId = uint16_t(connectionId);
    event->m_Channel = kStateChannel;
    m_SentQueue.Push(event);
    return true;
}

// Blocks until the reactor calls Release. Without a stop request first, nothing here prompts it to
// do so.
void QNetWebSocketHost::WaitUntilReleased()
{
    m_Released.WaitForSignal();
}
