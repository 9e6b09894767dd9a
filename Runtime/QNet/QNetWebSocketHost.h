#pragma once
// The web-socket host (host id 65534): one libwebsockets server context offering the "qorvagame"
// sub-protocol. Each accepted connection is a connection id 1..N; each binary frame is one message
// behind its channel byte. The reactor thread services the context (the library callback runs
// there only); the application thread receives, sends and disconnects. They meet in the two
// buses' queues, the slot states, the web-socket allocator's buffers and the stop flag.

#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "QNet/QNetBuses.h"
#include "QNet/QNetConfig.h"
#include "QNet/QNetPeerReports.h"
#include "QNet/QNetTimerWheel.h"
#include "QNet/QNetTypes.h"

#include <atomic>
#include <cstdint>
#include <sys/select.h>

class ThreadsafeLinearAllocator;
struct lws;
struct lws_context;
struct lws_protocols;
struct QNetWebSocketFunctions;

const int kWebSocketHostId = 65534;

struct WebSocketSlot
{
    uint16_t id = 0;
    std::atomic<uint32_t> state{kFree};
    lws* handle = nullptr;
    uint32_t lastHeard = 0;
    bool pingPending = false;
    TimerLink timer;
    SpscQueue<MessageEvent>* outgoing = nullptr;
    // A message the library hands over in pieces is joined here (allocated on first need).
    uint8_t* assembly = nullptr;
    uint32_t assembled = 0;
    bool assemblyTooLong = false;

    bool Transition(uint32_t from, uint32_t to) { return state.compare_exchange_strong(from, to, std::memory_order_seq_cst); }
};

class QNetWebSocketHost
{
public:
    // `messageLimit` is the manager's web-socket message limit; buffers come from `allocator`.
    QNetWebSocketHost(const HostTopology& topology, ThreadsafeLinearAllocator& allocator, uint32_t messageLimit);
    ~QNetWebSocketHost();
    QNetWebSocketHost(const QNetWebSocketHost&) = delete;
    QNetWebSocketHost& operator=(const QNetWebSocketHost&) = delete;

    // Slots and the listening context on the port (and the address when one is given).
    bool Listen(const char* address, int port);
    int GetLocalPort() const { return m_Port; }

    // Application thread.
    QNetEventType Receive(int* connectionId, int* channelId, uint8_t* buffer, int bufferSize, int* receivedSize,
                          uint8_t* error);
    bool Send(int connectionId, int channelId, const uint8_t* bytes, int length, uint8_t* error);
    bool Disconnect(int connectionId, uint8_t* error);
    // Sets the stop flag; the caller then waits with WaitUntilReleased for the reactor to let go.
    void RequestStop() { m_Stop.store(true, std::memory_order_seq_cst); }
    void WaitUntilReleased();

    // Reactor thread: whether the host asked to be let go, the release, and one service pass.
    bool StopRequested() const { return m_Stop.load(std::memory_order_seq_cst); }
    void Release() { m_Released.Signal(); }
    void Service(uint32_t now);
    // The connections' sockets for the reactor's wait, so that a frame wakes it (a new connection
    // is taken at the next pass); returns the highest descriptor.
    int AddSockets(fd_set& set, int highest) const;

    uint16_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetSlotState(int id) const { return m_Slots[id].state.load(std::memory_order_acquire); }
    EventBus& GetReceivedEventBus() { return m_ReceivedEvents; }
    EventBus& GetSentEventBus() { return m_SentEvents; }

    // What the library's protocol callback hands over (reactor thread; `user` is the connection's
    // 8-byte area, which holds its slot).
    int HandleEvent(lws* wsi, int reason, void* user, void* in, size_t length);

private:
    void Established(lws* wsi, void* user);
    void Received(WebSocketSlot& slot, lws* wsi, const uint8_t* in, size_t length);
    void QueueMessage(WebSocketSlot& slot, const uint8_t* frame, uint32_t length);
    int Writable(WebSocketSlot& slot, lws* wsi, void* user);
    void Closed(WebSocketSlot& slot);
    void Arm(WebSocketSlot& slot);
    void QueueStateEvent(WebSocketSlot& slot, uint32_t eventState);
    void ReleaseMessage(MessageEvent* event, EventBus& bus);
    uint16_t TakeId();
    void ReturnId(uint16_t id);

    uint16_t m_SlotCount;  // N + 1
    uint32_t m_PingTimeout;
    uint32_t m_DisconnectTimeout;
    uint16_t m_ReceiveBufferSize;
    uint16_t m_SentPoolSize;
    ThreadsafeLinearAllocator& m_Allocator;
    uint32_t m_MessageLimit;
    WebSocketSlot* m_Slots = nullptr;
    uint16_t* m_FreeIds = nullptr;  // a ring of N ids
    uint32_t m_FreeHead = 0, m_FreeCount = 0;
    Mutex m_FreeIdsMutex;
    EventBus m_ReceivedEvents;
    EventBus m_SentEvents;
    SpscQueue<MessageEvent> m_ReceivedQueue;
    SpscQueue<MessageEvent> m_SentQueue;
    MessageEvent* m_Pending = nullptr;
    TimerWheel m_Wheel;
    // What browser clients send may make the host report; each kind a few times per interval.
    PeerReports m_PeerReports;
    uint8_t* m_PingFrame = nullptr;  // library room, then "ping" and its zero
    lws_protocols* m_Protocols = nullptr;
    lws_context* m_Context = nullptr;
    // The library's functions, set when the host listens.
    const QNetWebSocketFunctions* m_Lws = nullptr;
    int m_Port = 0;
    uint32_t m_Now = 0;
    bool m_Destroying = false;
    std::atomic<bool> m_Stop{false};
    Semaphore m_Released;
};
