#pragma once
// The reactor: one thread ("QNET") that does all socket work of a manager's hosts. The manager
// hands it hosts to add or remove through a request queue and takes them back from a completion
// queue; a semaphore wakes it when it sleeps. With ReactorModel 2 no thread runs, and Pump drives
// one iteration by hand with a given clock.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "QNet/QNetBuses.h"
#include "QNet/QNetConfig.h"

#include <atomic>
#include <cstdint>

class QNetHost;
class QNetWebSocketHost;
class UdpSocket;

// The manager's broadcast discovery (at most one): the main thread fills it while it is stopped and
// then sets it running with a full fence; the reactor sends its packet only while it runs.
struct DiscoveryState
{
    enum { kStopped = 0, kRunning = 1, kStopRequested = 2 };
    UdpSocket* socket = nullptr;
    std::atomic<int> running{kStopped};
    uint16_t portNetworkOrder = 0;
    uint32_t lastSend = 0;
    uint32_t interval = 0;
    uint32_t packetLength = 0;
    uint8_t* packet = nullptr;
};

class QNetReactor
{
public:
    explicit QNetReactor(const GlobalConfig& config);
    ~QNetReactor();
    QNetReactor(const QNetReactor&) = delete;
    QNetReactor& operator=(const QNetReactor&) = delete;

    void StartReactor();
    void StopReactor();
    void WakeReactor();
    void IdleReactor();
    // Asks the select model's thread to run every engine's send pass now rather than at its next
    // tick (an event descriptor in the read set wakes it); repeated requests before it ran are one.
    // The other models run their send steps at their ticks only.
    void RequestSendPass();
    bool EnqueueHost(QNetHost* host);
    QNetHost* TakeCompletedHost();

    // Requests, every engine's receive phase, then every engine's tick, at the given clock.
    void Pump(uint32_t now);
    // The discovery record and the machine's broadcast addresses (IPv4, network order) the reactor
    // sends its packet to; main thread, once, before the record first runs.
    void SetDiscovery(DiscoveryState* state, const uint32_t* addresses, int count);
    // The web-socket host the reactor services on every pass (null: none); main thread.
    void SetWebSocketHost(QNetWebSocketHost* host) { m_WebSocket.store(host, std::memory_order_seq_cst); }
    bool ServesWebSocketHost() const { return m_WebSocket.load(std::memory_order_seq_cst) != nullptr; }
    int GetModel() const { return m_Model; }
    double GetAverageIterationMs() const { return m_Average.load(std::memory_order_relaxed); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

private:
    static void* ThreadMain(void* self);
    void Iteration();
    void HandleRequests();
    void SelectModel();
    void FixedRateModel();
    void TickAll(uint32_t now);
    void FoldIterationTime(uint32_t started);
    void DiscoveryStep(uint32_t now);
    void WebSocketStep(uint32_t now);

    GlobalConfig m_Config;
    int m_Model;
    std::atomic<DiscoveryState*> m_Discovery{nullptr};
    std::atomic<QNetWebSocketHost*> m_WebSocket{nullptr};
    uint32_t m_BroadcastAddresses[16] = {};
    int m_BroadcastCount = 0;
    dynamic_array<QNetHost*> m_Active;
    SpscQueue<QNetHost> m_Requests;
    SpscQueue<QNetHost> m_Completions;
    Thread m_Thread;
    Semaphore m_Semaphore;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_ActiveFlag{false};
    int m_WakeHandle = -1;
    std::atomic<bool> m_SendPassRequested{false};
    int32_t m_Wait = 10000;
    uint32_t m_ArmedAt;
    std::atomic<double> m_Average{0.0};
};
