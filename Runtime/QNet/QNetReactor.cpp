/*
 * Carries hosts from the manager into a pass that lets their engines receive, send and tick, and
 * hands them back afterwards. ThreadMain repeats Iteration while the active flag is set: requests
 * come first, then the web-socket host, then the socket work of the select or fixed-rate model,
 * then discovery. Pump runs the same steps without waiting. Only the pass adds hosts to m_Active
 * or takes them out, so it has no lock; other threads reach the pass through the two queues, the
 * atomics, the semaphore and the wake descriptor.
 */
#include "QNet/QNetReactor.h"

#include "QNet/QNetHost.h"
#include "QNet/QNetHostEngine.h"
#include "QNet/QNetLog.h"
#include "QNet/QNetSocket.h"
#include "QNet/QNetWebSocketHost.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <unistd.h>

QNetReactor::QNetReactor(const GlobalConfig& config)
    : m_Config(config), m_Model(config.m_ReactorModel > 2 ? 0 : config.m_ReactorModel), m_Active(kMemQnet),
      m_Requests(16), m_Completions(16), m_ArmedAt(QNetNow())
{
    m_Active.reserve(16);
    m_Thread.SetName("QNET");
    if (m_Model == 0)
    {
        m_WakeHandle = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // An fd_set cannot hold a descriptor of FD_SETSIZE or more. Without the wake descriptor
        // RequestSendPass does nothing, and sends wait for the next tick.
        if (m_WakeHandle >= FD_SETSIZE)
        {
            close(m_WakeHandle);
            m_WakeHandle = -1;
        }
    }
}

QNetReactor::~QNetReactor()
{
    StopReactor();
    if (m_WakeHandle >= 0)
        close(m_WakeHandle);
}

void QNetReactor::RequestSendPass()
{
    // The flag folds requests into one: only the caller that turns it from false to true writes to
    // the descriptor.
    if (m_WakeHandle < 0 || m_SendPassRequested.exchange(true, std::memory_order_seq_cst))
        return;
    const uint64_t one = 1;
    // If nothing was written, no wake will come to clear the flag, so it is cleared here and a
    // later request can try again.
    if (write(m_WakeHandle, &one, sizeof(one)) != ssize_t(sizeof(one)))
        m_SendPassRequested.store(false, std::memory_order_seq_cst);
}

void QNetReactor::StartReactor()
{
    m_Thread.Run(&QNetReactor::ThreadMain, this);
}

void QNetReactor::StopReactor()
{
    // Both flags are set before the signal, so a thread woken by it finds m_Stopping set and does
    // not go back to the semaphore.
    m_ActiveFlag.store(true, std::memory_order_seq_cst);
    m_Stopping.store(true, std::memory_order_seq_cst);
    m_Semaphore.Signal();
    if (m_Thread.IsRunning())
        m_Thread.WaitForExit(true);
}

void QNetReactor::WakeReactor()
{
    m_ActiveFlag.store(true, std::memory_order_seq_cst);
    m_Semaphore.Signal();
}

void QNetReactor::IdleReactor()
{
    m_ActiveFlag.store(false, std::memory_order_seq_cst);
}

bool QNetReactor::EnqueueHost(QNetHost* host)
{
    m_Requests.Push(host);
    return true;
}

QNetHost* QNetReactor::TakeCompletedHost()
{
    return m_Completions.Pop();
}

void* QNetReactor::ThreadMain(void* self)
{
    QNetReactor& reactor = *static_cast<QNetReactor*>(self);
    // The reactor's waits are a millisecond or a few: the kernel's default slack (50 us) would
    // stretch every one of them and with it the send interval.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    while (!reactor.m_Thread.IsQuitSignaled())
    {
        const bool active = reactor.m_ActiveFlag.load(std::memory_order_seq_cst);
        if (active)
            reactor.Iteration();
        const bool stopping = reactor.m_Stopping.load(std::memory_order_seq_cst);
        if (!stopping && (!active || (reactor.m_Active.empty() && !reactor.ServesWebSocketHost())))
            reactor.m_Semaphore.WaitForSignal();
    }
    return nullptr;
}

void QNetReactor::HandleRequests()
{
    // Stops while completions that the manager has not taken fill the queue's preallocated nodes;
    // the remaining requests wait for a later pass.
    while (m_Completions.Count() < m_Completions.PreallocatedNodes())
    {
        QNetHost* host = m_Requests.Pop();
        if (host == nullptr)
            break;
        const uint32_t state = host->m_RegistryState.load(std::memory_order_seq_cst);
        if (state == kHostAdding)
            m_Active.push_back(host);
        else if (state == kHostRemoving)
        {
            // The host leaves m_Active before its socket closes, so no later step of the pass
            // reaches it.
            m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), host), m_Active.end());
            host->GetEngine()->CloseSocket();
        }
        else
        {
            QNetError("Host is in the wrong state %d", int(state));
            continue;
        }
        m_Completions.Push(host);
    }
}

// A host that asked to be let go is forgotten and released; otherwise it is serviced.
void QNetReactor::WebSocketStep(uint32_t now)
{
    QNetWebSocketHost* host = m_WebSocket.load(std::memory_order_seq_cst);
    if (host == nullptr)
        return;
    if (host->StopRequested())
    {
        // Cleared before Release, because SelectModel reads the pointer again in the same
        // iteration.
        m_WebSocket.store(nullptr, std::memory_order_seq_cst);
        host->Release();
        return;
    }
    host->Service(now);
}

void QNetReactor::Iteration()
{
    HandleRequests();
    WebSocketStep(QNetNow());
    if (m_Model == 0)
        SelectModel();
    else if (m_Model == 1)
        FixedRateModel();
    DiscoveryStep(QNetNow());
}

void QNetReactor::TickAll(uint32_t now)
{
    for (QNetHost* host : m_Active)
        host->GetEngine()->EngineTick(now);
}

void QNetReactor::FoldIterationTime(uint32_t started)
{
    const double last = double(QNetNow() - started);
    // Each pass weighs one twentieth: an average of 10 ms and a pass of 30 ms give 9.5 + 1.5 = 11
    // ms.
    m_Average.store(m_Average.load(std::memory_order_relaxed) * 0.95 + last * 0.05, std::memory_order_relaxed);
}

void QNetReactor::SelectModel()
{
    fd_set set;
    FD_ZERO(&set);
    int highest = -1;
    int sockets = 0;
    for (QNetHost* host : m_Active)
    {
        const int handle = host->GetEngine()->GetHandle();
        // Left out of the wait: closed sockets, handles an fd_set cannot hold, a handle already in
        // the set and sockets beyond 64.
        if (handle < 0 || handle >= FD_SETSIZE || FD_ISSET(handle, &set) || sockets >= 64)
            continue;
        FD_SET(handle, &set);
        highest = std::max(highest, handle);
        ++sockets;
    }
    if (QNetWebSocketHost* webSocket = m_WebSocket.load(std::memory_order_seq_cst))
        highest = webSocket->AddSockets(set, highest);
    if (m_WakeHandle >= 0)
    {
        FD_SET(m_WakeHandle, &set);
        highest = std::max(highest, m_WakeHandle);
    }
    if (int32_t(m_Config.m_ThreadAwakeTimeout) < m_Wait)
    {
        m_Wait = int32_t(m_Config.m_ThreadAwakeTimeout);
        m_ArmedAt = QNetNow();
    }
    timeval timeout;
    timeout.tv_sec = m_Wait / 1000;
    timeout.tv_usec = (m_Wait % 1000) * 1000;
    const int ready = select(highest + 1, &set, nullptr, nullptr, &timeout);
    const uint32_t t0 = QNetNow();
    // An error is handled as a timeout: the set cannot be relied on then, so the engines just
    // tick.
    if (ready <= 0)
    {
        TickAll(t0);
        m_Wait = int32_t(m_Config.m_ThreadAwakeTimeout);
        m_ArmedAt = t0;
    }
    else
    {
        // The request is taken before the pass, so a message queued while it runs asks again.
        const bool sendPass = m_WakeHandle >= 0 && FD_ISSET(m_WakeHandle, &set);
        if (sendPass)
        {
            uint64_t requests = 0;
            // The read resets the event counter, or the next select would return at once. It comes
            // before the flag is cleared: the other way round it could swallow the write of a new
            // request whose flag then stays set, and later requests would not write.
            if (read(m_WakeHandle, &requests, sizeof(requests)) < 0)
                requests = 0;
            m_SendPassRequested.store(false, std::memory_order_seq_cst);
        }
        // One budget serves all hosts in m_Active order; datagrams left unread keep their socket
        // readable, so the next select does not wait.
        int budget = m_Config.m_ReactorMaximumReceivedMessages;
        for (QNetHost* host : m_Active)
        {
            HostEngine* engine = host->GetEngine();
            if (budget <= 0)
                break;
            if (engine->GetHandle() >= 0 && FD_ISSET(engine->GetHandle(), &set))
                budget -= engine->ReceivePhase(budget, t0);
        }
        if (sendPass)
            for (QNetHost* host : m_Active)
                host->GetEngine()->SendPass(QNetNow());
        m_Wait -= int32_t(t0 - m_ArmedAt);
        if (m_Wait < 0)
        {
            TickAll(QNetNow());
            m_Wait = int32_t(m_Config.m_ThreadAwakeTimeout);
            m_ArmedAt = QNetNow();
        }
    }
    FoldIterationTime(t0);
}

void QNetReactor::FixedRateModel()
{
    const uint32_t t0 = QNetNow();
    int budget = m_Config.m_ReactorMaximumReceivedMessages;
    for (QNetHost* host : m_Active)
        if (budget > 0)
            budget -= host->GetEngine()->ReceivePhase(budget, t0);
    TickAll(QNetNow());
    FoldIterationTime(t0);
    // With a timeout of 10 ms and an average pass of 3 ms the thread sleeps 7 ms; once the average
    // reaches the timeout it does not sleep.
    const int sleep = int(m_Config.m_ThreadAwakeTimeout) - int(m_Average.load(std::memory_order_relaxed));
    if (sleep > 0)
        Thread::Sleep(sleep / 1000.0);
}

void QNetReactor::Pump(uint32_t now)
{
    HandleRequests();
    WebSocketStep(now);
    int budget = m_Config.m_ReactorMaximumReceivedMessages;
    for (QNetHost* host : m_Active)
        if (budget > 0)
            budget -= host->GetEngine()->ReceivePhase(budget, now);
    TickAll(now);
    DiscoveryStep(now);
}

void QNetReactor::SetDiscovery(DiscoveryState* state, const uint32_t* addresses, int count)
{
    // The count is held to the array's 16 places; the -1 of a failed ListBroadcastAddresses
    // becomes 0, and DiscoveryStep then sends nothing.
    m_BroadcastCount = std::clamp(count, 0, 16);
    for (int i = 0; i < m_BroadcastCount; ++i)
        m_BroadcastAddresses[i] = addresses[i];
    // Published last: the release store pairs with the acquire load in DiscoveryStep, which then
    // sees the addresses and their count.
    m_Discovery.store(state, std::memory_order_release);
}

// A stop request ends the discovery here; a running one sends its packet to every broadcast address
// once an interval has passed since its last send (so the first leaves one interval after the start).
void QNetReactor::DiscoveryStep(uint32_t now)
{
    DiscoveryState* state = m_Discovery.load(std::memory_order_acquire);
    if (state == nullptr || m_BroadcastCount == 0)
        return;
    const int running = state->running.load(std::memory_order_acquire);
    if (running == DiscoveryState::kStopRequested)
    {
        // After this store the reactor reads only `running` in the record until it is set running
        // again, so the other fields can be refilled.
        state->running.store(DiscoveryState::kStopped, std::memory_order_release);
        return;
    }
    // Unsigned subtraction survives the clock's wrap: now 5 and lastSend 4294967291 give 10.
    if (running != DiscoveryState::kRunning || now - state->lastSend < state->interval)
        return;
    for (int i = 0; i < m_BroadcastCount; ++i)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = state->portNetworkOrder;
        to.sin_addr.s_addr = m_BroadcastAddresses[i];
        state->socket->SendTo(state->packet, state->packetLength, &to, int(sizeof(to)));
    }
    state->lastSend = now;
}
