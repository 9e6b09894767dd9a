/*
 * Keeps the table of hosts, in which a host's id is its index, and passes the application's calls
 * on to the host they name. A host is handed to the reactor to be added or removed, and
 * UpdateHosts takes back the answers, moves hosts between the lists and retries hand-overs that
 * were refused. Receive, AddHost and RemoveHost run that step, so the lists advance only as the
 * application calls in. The one web-socket host stands outside the table under an id of its own
 * and is given to the reactor directly. The end of the code holds the global manager and its start
 * and shutdown.
 */
#include "QNet/QNetManager.h"

#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "QNet/QNetHost.h"
#include "QNet/QNetLog.h"
#include "QNet/QNetMemory.h"
#include "QNet/QNetModule.h"
#include "QNet/QNetReactor.h"
#include "QNet/QNetSocket.h"
#include "QNet/QNetWebSocketHost.h"
#include "QNet/QNetWire.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>

QNetManager::QNetManager(const GlobalConfig& config)
    : m_Config(config), m_Hosts(kMemDynamicArray), m_AddWaiting(kMemQnet), m_RemoveWaiting(kMemQnet), m_Active(kMemQnet),
      m_ReceivedMessages("ReceivedMessagesBus", uint32_t(config.m_MaxPacketSize) + 160, config.m_ReactorMaximumReceivedMessages),
      m_SentMessages("SentMessagesBus", uint32_t(config.m_MaxPacketSize) + 160, config.m_ReactorMaximumSentMessages),
      m_SentPackets("SentPacketBus", uint32_t(config.m_MaxPacketSize) + 160, config.m_ReactorMaximumSentMessages)
{
    // AddHost keeps the table within kMaxHosts, so adding a host never has to grow it past this
    // reservation.
    m_Hosts.reserve(kMaxHosts);
    m_AddWaiting.reserve(kMaxHosts);
    m_RemoveWaiting.reserve(kMaxHosts);
    m_Active.reserve(kMaxHosts);
    // Web-socket messages, both ways: blocks of 128 packets (and the allocator's own bytes).
    m_WebSocketLimit = (uint32_t(config.m_MaxPacketSize) + 160) * 128;
    // With a maximum packet of 1500 bytes the limit is (1500 + 160) * 128 = 212480 bytes, and the
    // allocator is created 23 bytes larger.
    m_WebSocketAllocator = QNetNew<ThreadsafeLinearAllocator>(size_t(m_WebSocketLimit) + 23, 32, "web socket allocator");
    // BSD sockets need no start-up call.
    m_Initialized = true;
    // In model 2 the reactor has no thread of its own, so none is started here or stopped in the
    // destructor.
    m_Reactor = QNetNew<QNetReactor>(m_Config);
    if (m_Reactor->GetModel() != 2)
        m_Reactor->StartReactor();
    m_BroadcastCount = ListBroadcastAddresses(m_BroadcastAddresses, 16);
}

// The reactor goes first because it works with the discovery state and the hosts deleted after it.
// The web-socket allocator goes last, after the host that was built on it.
QNetManager::~QNetManager()
{
    if (m_Reactor->GetModel() != 2)
        m_Reactor->StopReactor();
    QNetDelete(m_Reactor);
    if (m_Discovery != nullptr)
    {
        QNetDelete(m_Discovery->socket);
        if (m_Discovery->packet != nullptr)
            QNetDeallocate(m_Discovery->packet);
        QNetDelete(m_Discovery);
    }
    QNetDelete(m_WebSocketHost);
    m_WebSocketHost = nullptr;
    m_AddWaiting.clear();
    m_RemoveWaiting.clear();
    m_Active.clear();
    // The table holds the hosts in all their states, while the lists only point to the same
    // objects; so the lists are just emptied and each host is deleted once, from here.
    for (QNetHost*& host : m_Hosts)
    {
        DestroyHost(host);
        host = nullptr;
    }
    m_Initialized = false;
    QNetDelete(m_WebSocketAllocator);
}

void QNetManager::DestroyHost(QNetHost* host)
{
    QNetDelete(host);
}

bool QNetManager::InList(const dynamic_array<QNetHost*>& list, QNetHost* host)
{
    return std::find(list.begin(), list.end(), host) != list.end();
}

// Removes every occurrence and keeps the order of the rest; a host that is not in the list changes
// nothing.
void QNetManager::Unlink(dynamic_array<QNetHost*>& list, QNetHost* host)
{
    list.erase(std::remove(list.begin(), list.end(), host), list.end());
}

// Hands a host to the reactor. The caller sets the registry state first and, when this returns
// false, must put it back and keep the host for a retry. The count raised here is lowered in
// UpdateHosts when the host comes back.
bool QNetManager::Post(QNetHost* host)
{
    if (!m_Reactor->EnqueueHost(host))
        return false;
    ++m_HandedToReactor;
    return true;
}

// Takes back at most one answered host in a call, then retries the waiting additions and removals.
// Returns false when there is no host left to serve, after idling the reactor; the receive
// functions then report no event.
bool QNetManager::UpdateHosts()
{
    if (QNetHost* host = m_Reactor->TakeCompletedHost())
    {
        --m_HandedToReactor;
        // The answer itself does not say what was asked for; the state set before the post does.
        // kHostAdding means that the host is now in service, kHostRemoving that the reactor is
        // done with it and it can be destroyed.
        const uint32_t state = host->m_RegistryState.load(std::memory_order_seq_cst);
        if (state == kHostAdding)
        {
            host->m_RegistryState.store(kHostActive, std::memory_order_seq_cst);
            // A host whose removal was asked for while it was being added is already in
            // m_RemoveWaiting. It must not become active for the application; its state is
            // kHostActive now, so the loop over m_RemoveWaiting below posts the removal in this
            // same call.
            if (!InList(m_Active, host) && !InList(m_RemoveWaiting, host) && !InList(m_AddWaiting, host))
                m_Active.push_back(host);
        }
        else if (state == kHostRemoving)
        {
            // From here on AddHost may give this id to a new host.
            m_Hosts[host->m_Id] = nullptr;
            // The cursor must not outlive its host: a new host could be created at the same
            // address and be mistaken for it.
            if (m_ReceiveCursor == host)
                m_ReceiveCursor = nullptr;
            DestroyHost(host);
        }
    }
    // A host handed to the reactor and not yet answered keeps it awake: idling it then would leave
    // the request unserved and the host in no list for ever.
    if (m_Active.empty() && m_AddWaiting.empty() && m_RemoveWaiting.empty() && m_HandedToReactor == 0 &&
        m_WebSocketHost == nullptr)
    {
        m_Reactor->IdleReactor();
        return false;
    }
    for (size_t i = 0; i < m_AddWaiting.size();)
    {
        QNetHost* host = m_AddWaiting[i];
        // Set before the post, so the host already carries the state when the reactor can take it.
        // A refused post restores kHostWaiting, which RemoveHost relies on to know that the
        // reactor does not hold the host.
        host->m_RegistryState.store(kHostAdding, std::memory_order_seq_cst);
        if (Post(host))
            m_AddWaiting.erase(m_AddWaiting.begin() + i);
        else
        {
            host->m_RegistryState.store(kHostWaiting, std::memory_order_seq_cst);
            ++i;
        }
    }
    for (size_t i = 0; i < m_RemoveWaiting.size();)
    {
        QNetHost* host = m_RemoveWaiting[i];
        // The reactor has not answered the addition yet. Changing the state now would make that
        // answer look like a finished removal, and the host would be destroyed too early.
        if (host->m_RegistryState.load(std::memory_order_seq_cst) == kHostAdding)
        {
            ++i;
            continue;
        }
        host->m_RegistryState.store(kHostRemoving, std::memory_order_seq_cst);
        if (Post(host))
            m_RemoveWaiting.erase(m_RemoveWaiting.begin() + i);
        else
        {
            // Back to kHostActive, so that the next call tries the removal again; the host stays
            // out of m_Active meanwhile.
            host->m_RegistryState.store(kHostActive, std::memory_order_seq_cst);
            ++i;
        }
    }
    return true;
}

// Returns the new host's id, or -1 after a report. The host can be used by its id at once, but
// Receive asks it for events only after the reactor has answered and UpdateHosts has made it
// active.
int QNetManager::AddHost(const HostTopology& topology, const char* address, int port, int simulationMin, int simulationMax)
{
    // Default and special connections count together: 65530 default ones with 4 special ones give
    // 65534, the most that is accepted.
    const size_t connections = size_t(topology.m_MaxDefaultConnections) + topology.GetSpecialConfigCount();
    if (connections == 0 || connections >= 65535)
    {
        QNetError("Number of connections should be > 0 and < 65535");
        return -1;
    }
    // A removal that the reactor has answered frees its slot here, before the table is checked for
    // room.
    UpdateHosts();
    if (m_Hosts.size() >= size_t(kMaxHosts) && std::find(m_Hosts.begin(), m_Hosts.end(), nullptr) == m_Hosts.end())
    {
        QNetError("maximum hosts cannot exceed {%d}", kMaxHosts);
        return -1;
    }
    // All hosts share these buses, which are members of the manager, so no host may outlive it.
    // The destructor deletes the hosts in its body, before the members are destroyed.
    const ManagerBuses buses{&m_ReceivedMessages, &m_SentMessages, &m_SentPackets, &m_Incoming};
    QNetHost* host = QNetNew<QNetHost>(topology, buses);
    if (!host->Initialize() || !host->CreateEngine(address, port))
    {
        // The reactor has not been given this host yet, so it can be destroyed at once, without
        // the removal hand-over.
        DestroyHost(host);
        return -1;
    }
    if (simulationMin != 0 || simulationMax != 0)
    {
        DestroyHost(host);
        QNetError("network simulation allowed only for editor or developer build or in debug mode only");
        return -1;
    }
    host->m_RegistryState.store(kHostAdding, std::memory_order_seq_cst);
    // Ids are reused, lowest first: with hosts 0, 1 and 2, once host 1 is destroyed the next host
    // gets id 1. The table grows only when it has no empty slot.
    auto empty = std::find(m_Hosts.begin(), m_Hosts.end(), nullptr);
    if (empty != m_Hosts.end())
    {
        host->m_Id = int32_t(empty - m_Hosts.begin());
        *empty = host;
    }
    else
    {
        host->m_Id = int32_t(m_Hosts.size());
        m_Hosts.push_back(host);
    }
    // Without active hosts UpdateHosts may have idled the reactor, and the posted host would then
    // wait unserved; hence the wake-up after a successful post.
    const bool wasIdle = m_Active.empty();
    if (!Post(host))
    {
        host->m_RegistryState.store(kHostWaiting, std::memory_order_seq_cst);
        m_AddWaiting.push_back(host);
    }
    else if (wasIdle)
        m_Reactor->WakeReactor();
    UpdateHosts();
    return host->m_Id;
}

// Only one such host can exist at a time. It takes no slot in m_Hosts and passes through none of
// the registry states; the reactor gets a pointer to it instead of a queued request.
int QNetManager::AddWebSocketHost(const HostTopology& topology, const char* address, int port)
{
    if (m_WebSocketHost != nullptr)
    {
        QNetError("web socket server has been already existed");
        return -1;
    }
    // Ids 1..N and the never-used slot 0 must fit the 16-bit connection ids.
    if (topology.m_MaxDefaultConnections == 0 || topology.m_MaxDefaultConnections >= 65535)
    {
        QNetError("Number of connections should be > 0 and < 65535");
        return -1;
    }
    QNetWebSocketHost* host = QNetNew<QNetWebSocketHost>(topology, *m_WebSocketAllocator, m_WebSocketLimit);
    // A host that cannot listen was not shown to the reactor, so it is simply deleted.
    if (!host->Listen(address, port))
    {
        QNetDelete(host);
        QNetError("Cannot initialize web socket server");
        return -1;
    }
    m_WebSocketHost = host;
    const bool wasIdle = m_Active.empty();
    m_Reactor->SetWebSocketHost(host);
    if (wasIdle)
        m_Reactor->WakeReactor();
    return kWebSocketHostId;
}

// True means that the removal is done or under way. Except for a host still waiting to be posted
// and the web-socket host, the object lives on until the reactor answers and a later UpdateHosts
// destroys it.
bool QNetManager::RemoveHost(int hostId)
{
    UpdateHosts();
    if (hostId == kWebSocketHostId)
    {
        if (QNetWebSocketHost* host = m_WebSocketHost)
        {
            // The reactor lets go of the host on its next pass; without a thread of its own the
            // caller drives the reactor, so it is let go here.
            host->RequestStop();
            if (m_Reactor->GetModel() != 2)
            {
                // The wait below ends only when the reactor makes a pass and lets go of the host,
                // so an idle reactor has to be woken first.
                m_Reactor->WakeReactor();
                host->WaitUntilReleased();
            }
            else
                m_Reactor->SetWebSocketHost(nullptr);
            m_WebSocketHost = nullptr;
            QNetDelete(host);
        }
        UpdateHosts();
        return true;
    }
    bool result = false;
    // An empty table has its own text because the largest id would be printed as -1.
    if (m_Hosts.empty())
        QNetError("host id out of bound id {%d} no host exists", hostId);
    else if (hostId < 0 || size_t(hostId) >= m_Hosts.size())
        QNetError("host id out of bound id {%d} max id {%d}", hostId, int(m_Hosts.size()) - 1);
    else if (m_Hosts[hostId] == nullptr)
        QNetError("host id {%d} has been already deleted", hostId);
    else
    {
        QNetHost* host = m_Hosts[hostId];
        switch (host->m_RegistryState.load(std::memory_order_seq_cst))
        {
        // The reactor refused this host and holds nothing of it, so it is destroyed right here.
        case kHostWaiting:
            Unlink(m_AddWaiting, host);
            m_Hosts[hostId] = nullptr;
            DestroyHost(host);
            result = true;
            break;
        // The reactor still has the addition in hand. The state is left alone so that its answer
        // is read correctly, and m_RemovalRequested makes CheckHost refuse the id from now on.
        case kHostAdding:
            host->m_RemovalRequested = true;
            m_RemoveWaiting.push_back(host);
            result = true;
            break;
        case kHostRemoving:
            host->m_RemovalRequested = true;
            QNetWarning("host id {%d} has been already in removed queue, wait for notification please", hostId);
            break;
        case kHostActive:
            host->m_RegistryState.store(kHostRemoving, std::memory_order_seq_cst);
            // Taken out of the active list at once, so Receive delivers no more of its events
            // while the reactor finishes with it.
            Unlink(m_Active, host);
            if (m_ReceiveCursor == host)
                m_ReceiveCursor = nullptr;
            host->m_RemovalRequested = true;
            if (!Post(host))
            {
                // The post was refused: with this state in m_RemoveWaiting, UpdateHosts posts the
                // removal again.
                host->m_RegistryState.store(kHostActive, std::memory_order_seq_cst);
                m_RemoveWaiting.push_back(host);
            }
            result = true;
            break;
        }
    }
    UpdateHosts();
    return result;
}

// Reports to the log why an id cannot be used. A host whose removal was requested counts as
// deleted although its slot is still filled.
bool QNetManager::CheckHost(int hostId) const
{
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocketHost != nullptr)
            return true;
        QNetError("web socket host doesn't exist");
        return false;
    }
    if (hostId < 0 || size_t(hostId) >= m_Hosts.size())
    {
        QNetError("host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostId, int(m_Hosts.size()));
        return false;
    }
    if (m_Hosts[hostId] == nullptr || m_Hosts[hostId]->m_RemovalRequested)
    {
        QNetError("host id {%d} has been already deleted", hostId);
        return false;
    }
    return true;
}

// Unlike CheckedHost this reports nothing, and it also returns a host whose removal was requested.
// Null means an id out of range or an empty slot.
QNetHost* QNetManager::GetHost(int hostId) const
{
    return hostId >= 0 && size_t(hostId) < m_Hosts.size() ? m_Hosts[hostId] : nullptr;
}

// Writes `error` only on failure, so a caller that needs kOk on success sets it itself or leaves
// it to the host's method. The web-socket id is refused even when that host exists, because there
// is no QNetHost behind it; callers that support it branch off before.
QNetHost* QNetManager::CheckedHost(int hostId, uint8_t* error) const
{
    if (!CheckHost(hostId) || hostId == kWebSocketHostId)
    {
        *error = kBadHost;
        return nullptr;
    }
    return m_Hosts[hostId];
}

// Returns one event from any host. The web-socket host is asked first in every call, the others in
// turn, starting after the one that delivered last, so that a busy host does not shut out the
// rest.
QNetEventType QNetManager::Receive(int* hostId, int* connectionId, int* channelId, uint8_t* buffer, int bufferSize,
                                   int* receivedSize, uint8_t* error)
{
    *error = kOk;
    if (!UpdateHosts())
        return kEventNone;
    if (m_WebSocketHost != nullptr)
    {
        const QNetEventType type = m_WebSocketHost->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
        if (type != kEventNone)
        {
            *hostId = kWebSocketHostId;
            return type;
        }
    }
    const size_t count = m_Active.size();
    size_t start = 0;
    if (m_ReceiveCursor != nullptr)
    {
        auto it = std::find(m_Active.begin(), m_Active.end(), m_ReceiveCursor);
        // A cursor that is no longer in the active list starts the round at the first host.
        start = it != m_Active.end() ? size_t(it - m_Active.begin()) : 0;
    }
    for (size_t step = 0; step < count; ++step)
    {
        // With three active hosts and the cursor on index 2 the order is 2, 0, 1.
        const size_t index = (start + step) % count;
        QNetHost* host = m_Active[index];
        const QNetEventType type = host->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
        if (type != kEventNone)
        {
            *hostId = host->m_Id;
            // After the last host in the list the cursor becomes null, which starts the next round
            // at index 0.
            m_ReceiveCursor = index + 1 < count ? m_Active[index + 1] : nullptr;
            return type;
        }
    }
    return kEventNone;
}

// Asks one host only and leaves Receive's cursor alone. UpdateHosts still runs, so an application
// that uses only this function keeps additions and removals moving.
QNetEventType QNetManager::ReceiveFromHost(int hostId, int* connectionId, int* channelId, uint8_t* buffer, int bufferSize,
                                           int* receivedSize, uint8_t* error)
{
    *error = kOk;
    if (!UpdateHosts())
        return kEventNone;
    if (hostId == kWebSocketHostId && m_WebSocketHost != nullptr)
        return m_WebSocketHost->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
    QNetHost* host = CheckedHost(hostId, error);
    if (host == nullptr)
        return kEventNone;
    return host->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

// A bad id gives 0; its error code stays in this function and only the log shows it.
uint32_t QNetManager::EventSequence(int hostId) const
{
    uint8_t error = kOk;
    const QNetHost* host = CheckedHost(hostId, &error);
    return host != nullptr ? host->EventSequence() : 0;
}

void QNetManager::WaitForEvent(int hostId, uint32_t seen, int timeoutMs)
{
    uint8_t error = kOk;
    if (QNetHost* host = CheckedHost(hostId, &error))
        host->WaitForEvent(seen, timeoutMs);
    else if (timeoutMs > 0)
        Thread::Sleep(timeoutMs / 1000.0);
}

void QNetManager::FlushSends()
{
    m_Reactor->RequestSendPass();
}

int QNetManager::Connect(int hostId, const char* address, int port, int exceptionId, uint8_t* error)
{
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->Connect(address, port, exceptionId, error) : 0;
}

int QNetManager::ConnectEndPoint(int hostId, const void* address, int length, int exceptionId, uint8_t* error)
{
    if (hostId == kWebSocketHostId)
    {
        *error = kBadHost;
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    // The family is read from the first two bytes, low byte first, so 2, 0 gives 2, and the
    // address needs no alignment. A null address or one shorter than two bytes gives -1, which
    // matches no family and is refused below.
    const int family = (bytes != nullptr && length >= 2) ? (bytes[0] | (bytes[1] << 8)) : -1;
    if (family != kFamilyIPv4 && family != kFamilyIPv6)
    {
        QNetWarning("Invalid sockaddr object");
        *error = kWrongOperation;
        return 0;
    }
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->ConnectEndPoint(address, length, exceptionId, error) : 0;
}

int QNetManager::ConnectWithSimulator(int, const char*, int, int, uint8_t*)
{
    QNetError("network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

bool QNetManager::Disconnect(int hostId, int connectionId, uint8_t* error)
{
    if (hostId == kWebSocketHostId && m_WebSocketHost != nullptr)
    {
        *error = kOk;
        return m_WebSocketHost->Disconnect(connectionId, error);
    }
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr && host->Disconnect(connectionId, error);
}

bool QNetManager::Send(int hostId, int connectionId, int channelId, const uint8_t* bytes, int length, uint8_t* error)
{
    *error = kOk;
    // The longest message accepted is 65527 bytes. Length is checked before the host is looked up,
    // so a wrong length is reported even for a bad id.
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
    if (hostId == kWebSocketHostId && m_WebSocketHost != nullptr)
    {
        if (!m_WebSocketHost->Send(connectionId, channelId, bytes, length, error))
            return false;
        ++m_Outgoing;
        return true;
    }
    QNetHost* host = CheckedHost(hostId, error);
    if (host == nullptr || !host->Send(connectionId, channelId, bytes, length, error))
        return false;
    // Counts only messages that the host accepted.
    ++m_Outgoing;
    return true;
}

// The message is given once here, then SendMulticast names one connection in each call and
// FinishSendMulticast ends the series.
bool QNetManager::StartSendMulticast(int hostId, int channelId, const uint8_t* bytes, int length, uint8_t* error)
{
    *error = kOk;
    QNetHost* host = CheckedHost(hostId, error);
    if (host == nullptr)
        return false;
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
    return host->StartSendMulticast(channelId, bytes, length, error);
}

bool QNetManager::SendMulticast(int hostId, int connectionId, uint8_t* error)
{
    *error = kOk;
    QNetHost* host = CheckedHost(hostId, error);
    if (host == nullptr || !host->SendMulticast(connectionId, error))
        return false;
    // Counted for each receiver: one message multicast to three connections adds 3, while starting
    // and finishing add nothing.
    ++m_Outgoing;
    return true;
}

bool QNetManager::FinishSendMulticast(int hostId, uint8_t* error)
{
    *error = kOk;
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr && host->FinishSendMulticast(error);
}

bool QNetManager::StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                          const uint8_t* data, int size, int timeoutMs, uint8_t* error)
{
    *error = kOk;
    // Ports 1 to 65534 are accepted; key, version and subversion may be 0 but not negative.
    if (broadcastPort <= 0 || broadcastPort >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        QNetError("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < "
                  "0xFFFFFFFF");
        *error = kWrongOperation;
        return false;
    }
    QNetHost* host = CheckedHost(hostId, error);
    if (host == nullptr)
        return false;
    if (m_BroadcastCount <= 0)
    {
        QNetError("By some reason host doesn't have broadcast addreses");
        *error = kWrongOperation;
        return false;
    }
    // Null data or a negative size sends the header alone.
    if (data == nullptr || size < 0)
        size = 0;
    if (size > int(m_Config.m_MaxPacketSize) - kDiscoveryHeaderLength)
    {
        QNetError("Broadcast message is too long to be sent");
        *error = kMessageTooLong;
        return false;
    }
    // A requested stop is not enough: the packet is freed and replaced below, so the state must
    // have reached kStopped, when it is no longer being sent.
    if (m_Discovery != nullptr && m_Discovery->running.load(std::memory_order_acquire) != DiscoveryState::kStopped)
    {
        QNetError("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        *error = kWrongOperation;
        return false;
    }
    // Socket and state are created for the first discovery and kept for later ones until the
    // manager is destroyed. They are stored and shown to the reactor only after the socket has
    // accepted broadcasting, so a failure leaves nothing behind and the call can be repeated.
    if (m_Discovery == nullptr)
    {
        DiscoveryState* state = QNetNew<DiscoveryState>();
        state->socket = QNetNew<UdpSocket>();
        const bool opened = state->socket->IsValid();
        if (!opened || !state->socket->EnableBroadcast())
        {
            QNetError(opened ? "Cannot set broadcast option for socket" : "Cannot open broadcasting socket");
            QNetDelete(state->socket);
            QNetDelete(state);
            *error = kNoFreeResources;
            return false;
        }
        m_Discovery = state;
        m_Reactor->SetDiscovery(state, m_BroadcastAddresses, m_BroadcastCount);
    }
    DiscoveryState& state = *m_Discovery;
    state.portNetworkOrder = htons(uint16_t(broadcastPort));
    state.lastSend = QNetNow();
    // A negative timeout counts as 0.
    state.interval = uint32_t(std::max(timeoutMs, 0));
    state.packetLength = uint32_t(size + kDiscoveryHeaderLength);
    if (state.packet != nullptr)
        QNetDeallocate(state.packet);
    state.packet = static_cast<uint8_t*>(QNetAllocate(state.packetLength));
    uint8_t* packet = state.packet;
    // Zeroed first because not all header bytes are written below: 0, 1 and 9 to 40, for example,
    // stay zero.
    memset(packet, 0, kDiscoveryHeaderLength);
    packet[2] = kBroadcast;
    // The broadcast leaves through the discovery's own socket, so the host's port has to travel
    // inside the packet. Port 7777 (0x1E61) is written as the bytes 0x1E, 0x61.
    WriteU16BE(packet + 3, uint16_t(host->GetLocalPort()));
    WriteU32BE(packet + 5, uint32_t(key));
    WriteU32BE(packet + 41, uint32_t(version));
    WriteU32BE(packet + 45, uint32_t(subversion));
    if (size > 0)
        memcpy(packet + kDiscoveryHeaderLength, data, size_t(size));
    // The fields above are plain memory. The state is set last, so that a thread which reads
    // kRunning also sees the finished packet and its length.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    state.running.store(DiscoveryState::kRunning, std::memory_order_seq_cst);
    return true;
}

void QNetManager::StopBroadcastDiscovery()
{
    if (m_Discovery == nullptr)
    {
        QNetError("Broadcasting socket doesn't exist");
        return;
    }
    int running = DiscoveryState::kRunning;
    // Changes the state only if it is kRunning. A discovery that has already stopped keeps
    // kStopped; a request stored over it would make it count as running again.
    m_Discovery->running.compare_exchange_strong(running, DiscoveryState::kStopRequested, std::memory_order_seq_cst);
}

// Stays true after StopBroadcastDiscovery until the stop has been carried out; a new discovery can
// start only after that.
bool QNetManager::IsBroadcastDiscoveryRunning() const
{
    return m_Discovery != nullptr && m_Discovery->running.load(std::memory_order_acquire) != DiscoveryState::kStopped;
}

void QNetManager::SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error)
{
    *error = kOk;
    if (QNetHost* host = CheckedHost(hostId, error))
        host->SetBroadcastCredentials(uint32_t(key), uint32_t(version), uint32_t(subversion));
}

void QNetManager::GetBroadcastConnectionInfo(int hostId, char* address, int size, int* port, uint8_t* error)
{
    *error = kOk;
    if (QNetHost* host = CheckedHost(hostId, error))
        host->GetBroadcastConnectionInfo(address, size, port, error);
}

void QNetManager::GetBroadcastConnectionMessage(int hostId, uint8_t* buffer, int bufferSize, int* receivedSize, uint8_t* error)
{
    *error = kOk;
    if (QNetHost* host = CheckedHost(hostId, error))
        host->GetBroadcastConnectionMessage(buffer, bufferSize, receivedSize, error);
}

// Here and in the four getters below a bad host gives 0 with kBadHost, so callers must look at
// `error` and not at the value.
int QNetManager::GetCurrentRtt(int hostId, int connectionId, uint8_t* error)
{
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->GetCurrentRtt(connectionId, error) : 0;
}

int QNetManager::GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t* error)
{
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->GetNetworkLostPacketNum(connectionId, error) : 0;
}

int QNetManager::GetPacketReceivedRate(int hostId, int connectionId, uint8_t* error)
{
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->GetPacketReceivedRate(connectionId, error) : 0;
}

int QNetManager::GetPacketSentRate(int hostId, int connectionId, uint8_t* error)
{
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->GetPacketSentRate(connectionId, error) : 0;
}

int QNetManager::GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error)
{
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->GetRemoteDelayTimeMS(connectionId, remoteTime, error) : 0;
}

bool QNetManager::GetConnectionInfo(int hostId, int connectionId, char* address, int size, int* port, uint8_t* error,
                                    uint64_t* network, uint16_t* node)
{
    // The web-socket host gets kWrongOperation here, whether it exists or not, and nothing is
    // logged.
    if (hostId == kWebSocketHostId)
    {
        *error = kWrongOperation;
        return false;
    }
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr && host->GetConnectionInfo(connectionId, address, size, port, error, network, node);
}

void QNetManager::ConnectAsNetworkHost(int hostId, const char* address, int port, uint64_t networkId, uint64_t secondId,
                                       uint16_t node, uint8_t* error)
{
    *error = kOk;
    QNetHost* host = CheckedHost(hostId, error);
    if (host == nullptr)
    {
        // CheckHost passes an existing web-socket host without a report, so for that id this is
        // the only line in the log.
        QNetError("Host doesn't exist");
        return;
    }
    host->ConnectAsNetworkHost(address, port, networkId, secondId, node, error);
}

void QNetManager::DisconnectNetworkHost(int hostId, uint8_t* error)
{
    *error = kOk;
    if (QNetHost* host = CheckedHost(hostId, error))
        host->DisconnectNetworkHost(error);
}

int QNetManager::ConnectToNetworkPeer(int hostId, const char* address, int port, int exceptionId, uint16_t routingValue,
                                      uint64_t networkId, uint64_t secondId, uint16_t node, int bytesPerSecond,
                                      float bucketSizeFactor, uint8_t* error)
{
    *error = kOk;
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->ConnectToNetworkPeer(address, port, exceptionId, routingValue, networkId, secondId, node,
                                                        bytesPerSecond, bucketSizeFactor, error)
                           : 0;
}

int QNetManager::ReceiveRelayEventFromHost(int hostId, uint8_t* error)
{
    *error = kOk;
    QNetHost* host = CheckedHost(hostId, error);
    return host != nullptr ? host->ReceiveRelayEvent(error) : 3;
}

int QNetManager::GetNetIOTimeuS() const
{
    // Milliseconds to whole microseconds, cut towards zero: 0.25 ms gives 250.
    return int(m_Reactor->GetAverageIterationMs() * 1000.0);
}

uint32_t QNetManager::GetNetworkTimestamp()
{
    return QNetNow();
}

// Values outside the table (directions 0 and 1, ids 0 to 254) are dropped silently, and the last
// argument is ignored.
void QNetManager::SetPacketStat(int direction, int statisticId, int value, int)
{
    if (statisticId >= 0 && statisticId <= 254 && (direction == 0 || direction == 1))
        m_PacketStats[direction][statisticId] = value;
}

namespace
{
QNetManager* gQNetManager = nullptr;
}

// A second call does nothing, and its configuration is ignored until QNetShutdown has run. A null
// configuration means the defaults.
void QNetInit(const GlobalConfig* config)
{
    if (gQNetManager != nullptr)
        return;
    gQNetManager = QNetNew<QNetManager>(config != nullptr ? *config : GlobalConfig());
    // The hook and the interface are set only once the manager exists, so nothing that comes
    // through them finds it missing.
    InstallQNetHook();
    SetINetwork(gQNetManager);
}

void QNetShutdown()
{
    if (gQNetManager == nullptr)
        return;
    // The reverse of the start: the ways into the manager are closed before it is deleted, so no
    // later call through them reaches a destroyed object.
    RemoveQNetHook();
    SetINetwork(nullptr);
    QNetDelete(gQNetManager);
    gQNetManager = nullptr;
}

QNetManager* GetQNetManager()
{
    return gQNetManager;
}

// Can be called at any stage: before QNetInit and after QNetShutdown the pointer is null and the
// answer is false.
bool QNetIsStarted()
{
    return gQNetManager != nullptr && gQNetManager->IsStarted();
}
