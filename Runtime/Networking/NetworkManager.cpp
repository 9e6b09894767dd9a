/*
 * Runs one end of a multiplayer session on a RakNet peer, as server or as client. InitializeServer
 * and Connect both start with Disconnect and then start the peer; from there NetworkUpdate
 * receives one packet at a time and ProcessMessage hands it to its handler. The handlers share
 * that packet through m_CurrentPacket and m_WorkStream, so they work only while it is being
 * dispatched. A connecting client asks for initialization, AcceptClient enters it in m_Players and
 * answers with its player number and view id batches, and InitializeClient turns the peer into a
 * client. Later updates send the views' states, filtered by group masks and ownership, directly or
 * wrapped for a proxy.
 */
#include "Networking/NetworkManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Input/InputManager.h"
#include "Input/TimeManager.h"
#include "Networking/ConnectionTester.h"
#include "Networking/MasterServerInterface.h"
#include "Networking/NetworkView.h"
#include "Networking/Ping.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(NetworkManager, "NetworkManager", false, false)

namespace
{
// The number of view ids in one batch. The server sets it on its allocator and passes it to each
// client in the init message, so the two ends count batches alike.
const int kBatchSize = 50;
const int kProtocolVersion = 1;
const uint16_t kFacilitatorPort = 50005;
const uint16_t kConnectionTesterPort = 10737;
const uint16_t kProxyPort = 10746;
// Twelve attempts 500 ms apart, so a connection that gets no answer is given up after about six
// seconds.
const unsigned kConnectAttempts = 12;
const unsigned kConnectAttemptIntervalMs = 500;
// One bit for each group from 0 to 31, all of them set.
const uint32_t kAllGroups = 0xFFFFFFFFu;
const char* const kRequestViewIDBatch = "__RPCRequestViewIDBatch";
const char* const kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";



// Takes a va_list so that the three variadic log methods can share it. A message without a context
// object is logged with instance id 0.
void Log(int mode, Object* context, const char* format, va_list args)
{
    const QorvaStr text = VFormat(format, args);
    DebugStringToFile(text.c_str(), 0, "", __LINE__, mode, context != nullptr ? context->GetInstanceID() : 0);
}

bool ReadInt(BitStream& stream, int32_t& value) { return stream.Read(value); }
}  // namespace

// The managers whose peers carry calls by name, so that a call's handler finds its manager.
std::vector<NetworkManager*>& NetworkManager::AllManagers()
{
    // Built on the first call, so the list exists however early the first manager is constructed.
    static std::vector<NetworkManager*> managers;
    return managers;
}

// Every script RPC name the script cache has announced, registered with each manager's peer.
std::vector<QorvaStr>& NetworkManager::ScriptRPCNames()
{
    static std::vector<QorvaStr> names;
    return names;
}

NetworkManager* GetNetworkManagerPtr() { return static_cast<NetworkManager*>(GetManagerFromContext(kNetworkManager)); }
NetworkManager& GetNetworkManager() { return *GetNetworkManagerPtr(); }

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_DebugLevel(0)
    , m_Sendrate(15.0f)
    , m_MessageQueueRunning(true)
    , m_LastSendTime(-1.0f)
    , m_PeerType(kDisconnected)
    , m_PlayerID(-1)
    , m_LastPlayerIndex(0)
    , m_MinimumAllocatableViewIDs(100)
    , m_Peer(RakNetworkFactory::GetRakPeerInterface())
    , m_CurrentPacket(nullptr)
    , m_LevelPrefix(0)
    , m_SendingGroups(0)
    , m_UseNat(false)
    , m_ScopeSlotCount(0)
    , m_ConnectionTestStatus(-1)
    , m_MaxConnections(0)
    , m_UseProxy(false)
    , m_Broadcast(BroadcastMessageToActiveGameObjects)
{
    // The call handlers are static and receive only the RPC parameters. They find their manager by
    // looking the receiving peer up in this list, so a manager has to be in it before its peer can
    // deliver a call.
    AllManagers().push_back(this);
    m_Peer->RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, RPCReceiveViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall(kRequestViewIDBatch, RPCRequestViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall(kInstantiateRPCName, RPCNetworkInstantiate);
    m_Peer->RegisterAsRemoteProcedureCall(kDestroyRPCName, RPCNetworkDestroy);
    // Catches up with the names announced before this manager existed. They all lead to the one
    // handler ReceiveRPC.
    for (const QorvaStr& name : ScriptRPCNames())
        m_Peer->RegisterAsRemoteProcedureCall(name.c_str(), ReceiveRPC);
    m_Peer->SetOccasionalPing(true);
    m_PingThread.SetName("Ping");
    // Brings the session fields to the state they have after any session, including those the
    // initializer list leaves out, such as m_HostListPingPending. m_PeerType is already
    // kDisconnected, so no message goes to the scripts.
    Disconnect(0, true);
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_FacilitatorAddress = SystemAddress(0, kFacilitatorPort);
    m_ConnectionTesterAddress = SystemAddress(0, kConnectionTesterPort);
    m_ProxyAddress = SystemAddress(0, kProxyPort);
}

NetworkManager::~NetworkManager()
{
    DeleteConnectionTester();
    ClearRPCBuffer();
    m_SynchronizedViews.Clear();
    m_OtherViews.Clear();
    m_AllViews.Clear();
    // The thread may still be using the ping it was started with, so it has to end before the rest
    // is torn down.
    m_PingThread.WaitForExit(false);
    // The queued pings never reached the thread, so the reference that StartPing took for each of
    // them is given back here.
    for (Ping* ping : m_PendingPings)
        ping->Release();
    AllManagers().erase(std::remove(AllManagers().begin(), AllManagers().end(), this), AllManagers().end());
    // The peer is already null when MainThreadCleanup ran before.
    if (m_Peer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

// Puts back only the settings and the asset table; a running session and its players are left
// alone.
void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

// Does most of the destructor's work early and leaves a state the destructor can pass over: the
// emptied queue keeps a ping from being released twice, and the null m_Peer keeps the peer from
// being destroyed twice. Methods that can run after this have to test m_Peer first, as StartPeer,
// Disconnect and NetworkUpdate do.
void NetworkManager::MainThreadCleanup()
{
    m_PingThread.WaitForExit(false);
    for (Ping* ping : m_PendingPings)
        ping->Release();
    m_PendingPings.clear();
    if (m_Peer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
    ClearRPCBuffer();
    m_SynchronizedViews.Clear();
    m_OtherViews.Clear();
    m_AllViews.Clear();
    Super::MainThreadCleanup();
}

// Returns null when no manager owns the peer, and the static call handlers then drop the call.
NetworkManager* NetworkManager::ManagerOfPeer(const RakPeerInterface* peer)
{
    for (NetworkManager* manager : AllManagers())
        if (manager->m_Peer == peer)
            return manager;
    return nullptr;
}

// --- the log ---

void NetworkManager::NetworkError(Object* context, const char* format, ...) const
{
    // The three log methods differ in the level they need: errors show from 0, information from 1
    // and the detailed log from 2. At the default level of 0 only errors appear, and a negative
    // level silences all three. Messages sent through ErrorString or LogString do not pass this
    // test.
    if (m_DebugLevel < 0)
        return;
    va_list args;
    va_start(args, format);
    Log(kLogModeError, context, format, args);
    va_end(args);
}

void NetworkManager::NetworkInfo(Object* context, const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    Log(kLogModeLog, context, format, args);
    va_end(args);
}

void NetworkManager::NetworkLog(Object* context, const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    Log(kLogModeLog, context, format, args);
    va_end(args);
}

// Script handlers can run inside the broadcast and call back into this manager, even to disconnect
// or to start a new session. Code that notifies therefore sets its state first and does not trust
// pointers into m_Players afterwards.
void NetworkManager::Notify(const MessageIdentifier& message)
{
    MessageData data;
    m_Broadcast(message, data);
}

void NetworkManager::Notify(const MessageIdentifier& message, int value)
{
    MessageData data = MessageData::Int(value);
    m_Broadcast(message, data);
}

// --- starting and ending ---

bool NetworkManager::StartPeer(int connectionSlots, int listenPort)
{
    // The ranges are checked before the casts to 16 bits, since 65536 would otherwise turn into 0.
    // A listen port of 0 is accepted and leaves the choice of a free port to the system.
    if (m_Peer == nullptr || connectionSlots <= 0 || connectionSlots > 0xFFFF || listenPort < 0 || listenPort > 0xFFFF)
        return false;
    SocketDescriptor socket(static_cast<uint16_t>(listenPort), nullptr);
    return m_Peer->Startup(static_cast<uint16_t>(connectionSlots), 1, &socket, 1, -99999);
}

bool NetworkManager::PeerConnect(const char* address, int port, const QorvaStr& password)
{
    // Unlike a listen port, the port to connect to cannot be 0. A true result means only that the
    // attempt has begun; its outcome arrives later as a packet in ProcessMessage.
    if (port <= 0 || port > 0xFFFF)
        return false;
    return m_Peer->Connect(address, static_cast<uint16_t>(port), password.empty() ? nullptr : password.data(),
                           static_cast<int>(password.size()), 0, kConnectAttempts, kConnectAttemptIntervalMs, 0);
}

int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    // Passing false keeps the incoming password and the security layer, which a script sets before
    // it starts the server. Connect passes true and clears both.
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);
    // Two slots more than the players need leave room for connections that are not players', such
    // as those to the facilitator and the proxy, which run over the same peer. The sum is made in
    // 64 bits because the largest int plus 2 would overflow. The upper clamp of 65536 is one more
    // than StartPeer accepts, so an excessive count is refused instead of being cut down: 32
    // connections ask for 34 slots, 70000 fail.
    if (!StartPeer(int(std::clamp<int64_t>(int64_t(connections) + 2, 0, 0x10000)), listenPort))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return kNetworkCreateSocketOrThreadFailure;
    }
    // Limits the players alone, without the two extra slots, and a negative count admits nobody.
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections < 0 ? 0 : connections));
    m_PlayerID = 0;
    m_LastPlayerIndex = 0;
    m_SendingGroups = kAllGroups;
    m_ViewIDAllocator.Reset(kBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    // The server has nobody to ask for view ids, so it gives its own player, number 0, a first
    // batch. The allocator has to be reset before this, or the batch would be lost again.
    m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(0));
    m_PeerType = kServer;
    NetworkInfo(nullptr, "Running as server. Player ID is 0.");
    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorAddress) && !ConnectToFacilitator())
        ErrorString("Failed to connect to NAT facilitator\n");
    // m_PeerType is already kServer at this point, so a script that reacts to the message finds a
    // running server.
    if (!m_UseProxy)
    {
        Notify(kServerInitialized, m_PlayerID);
        return kNetworkNoError;
    }
    // Through the proxy the server is announced when the proxy answers.
    if (!ConnectToProxy(m_ProxyPassword))
        ErrorString(Format("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str()));
    return kNetworkNoError;
}

// Success means that a request was sent, not that a connection exists. m_PeerType stays
// kDisconnected until InitializeClient has read the server's answer, and a refusal or timeout
// comes back through ProcessMessage as a failed connection attempt.
int NetworkManager::Connect(const char* address, int remotePort, int listenPort, const QorvaStr& password)
{
    Disconnect(200, true);
    // One slot for the server or the proxy and one to spare.
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kNetworkCreateSocketOrThreadFailure;
    }
    if (m_UseProxy)
    {
        if (!ConnectToProxy(m_ProxyPassword))
        {
            ErrorString(Format("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
            return kNetworkCreateSocketOrThreadFailure;
        }
        NetworkInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        // Through a proxy the peer connects to the proxy first, and the real server's address and
        // password are kept for the next step. They have to be stored after the Disconnect above,
        // which clears both. Once the client is initialized, m_ServerAddress is changed to the
        // proxy's address.
        m_ServerAddress = SystemAddress(0, static_cast<uint16_t>(remotePort));
        m_ServerAddress.SetBinaryAddress(address);
        if (!password.empty())
            m_ConnectPassword = password;
        return kNetworkNoError;
    }
    return ConnectToServerAddress(address, remotePort, password);
}

int NetworkManager::ConnectToServerAddress(const char* address, int remotePort, const QorvaStr& password)
{
    if (m_UseNat)
        SetUseNat(false);
    if (!PeerConnect(address, remotePort, password))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return kNetworkIncorrectParameters;
    }
    NetworkInfo(nullptr, "Running as client. No player ID set yet.");
    return kNetworkNoError;
}

// Ends the session, if there is one, and brings the session fields back to their starting values.
// It may be called at any time, also without a connection or a peer. Settings such as the send
// rate, NAT, proxy and the minimum number of view ids survive it.
void NetworkManager::Disconnect(int timeoutMs, bool resetParameters)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->ShutdownQueryPeer();
    }
    // A positive timeout lets the peer wait that many milliseconds for its last messages, the
    // notice of disconnection among them, to go out. With 0 the other side may learn of the end
    // only by its own timeout.
    if (m_Peer != nullptr)
        m_Peer->Shutdown(timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 0, 0, LOW_PRIORITY);
    // The scripts hear of the disconnection once the manager is reset: a script that connects or
    // starts a server again from OnDisconnectedFromServer (a common pattern) gets a clean manager,
    // its own connection is not wiped by the reset after it, and its own call's Disconnect finds
    // nothing to announce (announcing first recursed without end).
    const bool wasConnected = m_PeerType == kServer || m_PeerType == kClient;
    if (resetParameters && m_Peer != nullptr)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword("", 0);
    }
    m_Players.clear();
    // The views outlive the session, but what they recorded belongs to scope slots that the next
    // session numbers from 0 again. Old marks would make a new player look as if it had already
    // received its initial state.
    for (ListNode<NetworkView>* node = m_AllViews.First(); node != m_AllViews.End(); node = node->GetNext())
        node->GetData()->ClearScopeData();
    ClearRPCBuffer();
    m_PeerType = kDisconnected;
    // A session that ended while a script had paused the queue would otherwise leave the next one
    // without any received packet.
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.clear();
    m_LastPlayerIndex = 0;
    m_PlayerID = -1;
    // Lets the first send of the next session go out at once: at 15 sends per second the threshold
    // in NetworkUpdate becomes 1/15 - 1, about -0.93, which any running time exceeds.
    m_LastSendTime = -1.0f;
    m_HostListPingPending = false;
    m_ScopeSlots.clear();
    m_ScopeSlotCount = 0;
    if (wasConnected)
        Notify(kDisconnectedFromServer, ID_DISCONNECTION_NOTIFICATION);
}

// Works on a client too, where the table holds the server under its player number. The entry is
// only marked here; RemovePlayer takes it out on a server when the end of the connection is
// reported.
void NetworkManager::CloseConnection(int playerIndex, bool sendDisconnectionNotification)
{
    const SystemAddress address = GetPlayerAddress(playerIndex);
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    PlayerTableEntry* entry = FindPlayer(playerIndex);
    if (entry != nullptr && entry->relayed)
    {
        // Its connection is the proxy's; the proxy takes no close for one of its clients.
        ErrorString(Format("Couldn't close connection to player %d because it is connected through the proxy server.", playerIndex));
        return;
    }
    // The player leaves the table when the peer reports the connection's end (at once for a silent
    // close, once the notification is confirmed or its linger passed otherwise); until then nothing
    // more is sent to it.
    if (entry != nullptr && m_Peer->IsConnected(address))
        entry->disconnected = true;
    m_Peer->CloseConnection(address, sendDisconnectionNotification, 0, LOW_PRIORITY);
}

// Has to come before the peer is started, so a server calls it ahead of InitializeServer, which
// keeps the setting. The test looks at the peer itself and therefore also refuses while a client
// is still connecting.
void NetworkManager::InitializeSecurity()
{
    if (m_Peer->IsActive())
    {
        ErrorString("You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity(nullptr, nullptr);
}

// Disconnect leaves the script's settings alone, so the view id minimum, NAT, proxy, facilitator
// and tester are put back here to what the constructor gives them. Without an input manager the
// quit counts as going ahead.
void NetworkManager::NetworkOnApplicationQuit()
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && !input->GetQuitRequested())
        return;  // a script cancelled the quit
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    if (m_UseNat)
        SetUseNat(false);
    m_FacilitatorAddress = SystemAddress(0, kFacilitatorPort);
    m_ConnectionTesterAddress = SystemAddress(0, kConnectionTesterPort);
    DeleteConnectionTester();
    m_ConnectionTestStatus = -1;
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(false);
    m_ProxyAddress = SystemAddress(0, kProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// --- the connection tester ---

void NetworkManager::DeleteConnectionTester()
{
    if (m_ConnectionTester != nullptr)
        QORVA_DELETE(m_ConnectionTester, kMemNetwork);
    m_ConnectionTester = nullptr;
}

// Answers from the last result unless that is undetermined or the caller forces a new test. A test
// runs on over several frames: NetworkUpdate polls the tester and stores its status, so callers
// ask again until it is settled.
int NetworkManager::TestConnection(bool natOnly, bool force)
{
    if (m_ConnectionTestStatus != kTesterUndetermined && !force)
        return m_ConnectionTestStatus;
    // The tester is made on first use. This has to precede the test, because setting the address
    // also puts the status back to undetermined.
    if (m_ConnectionTester == nullptr)
        SetConnectionTesterAddress(m_ConnectionTesterAddress);
    m_ConnectionTestStatus = m_ConnectionTester->Test(natOnly);
    return m_ConnectionTestStatus;
}

void NetworkManager::SetConnectionTesterAddress(const SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    // This player names no default tester host: an address a script did not set stays 0.
    if (m_ConnectionTesterAddress.binaryAddress == 0)
        ErrorString("Cannot resolve connection tester address, you must be connected to the internet before performing this or set the "
                    "address to something accessible to you.");
    // One tester is kept and given the new address. A result obtained from the earlier address no
    // longer counts, so the status starts over.
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = QORVA_NEW(ConnectionTester, kMemNetwork)(m_ConnectionTesterAddress);
    m_ConnectionTester->SetAddress(m_ConnectionTesterAddress);
    m_ConnectionTestStatus = kTesterUndetermined;
}

// --- settings ---

void NetworkManager::SetIncomingPassword(const QorvaStr& password) { m_Peer->SetIncomingPassword(password.data(), static_cast<int>(password.size())); }

// Asks twice: with a null buffer the peer gives only the length, and the second call fills a
// string of that size. The length is passed explicitly, so a password may contain zero bytes.
QorvaStr NetworkManager::GetIncomingPassword() const
{
    int length = 0;
    m_Peer->GetIncomingPassword(nullptr, &length);
    QorvaStr password(static_cast<size_t>(length), '\0');
    if (length > 0)
        m_Peer->GetIncomingPassword(&password[0], &length);
    return password;
}

bool NetworkManager::HasIncomingPassword() const
{
    int length = 0;
    m_Peer->GetIncomingPassword(nullptr, &length);
    return length != 0;
}

// -1 stands for as many as are in the table now: with three players the limit becomes 3.
// m_MaxConnections keeps the resolved number, not the -1.
void NetworkManager::SetMaxConnections(int connections)
{
    if (connections == -1)
        connections = static_cast<int>(m_Players.size());
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections));
    m_MaxConnections = connections;
}

void NetworkManager::SetUseNat(bool useNat)
{
    // Leaving early when nothing changes keeps the plugin from being attached twice or detached
    // without having been attached.
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (m_Peer == nullptr)
        return;
    if (useNat)
        m_Peer->AttachPlugin(&m_NatPunchthrough);
    else
        m_Peer->DetachPlugin(&m_NatPunchthrough);
}

// Both copies matter: AcceptClient uses the member to work out how many batches a new client gets,
// and the allocator uses its own for this peer's stock.
void NetworkManager::SetMinimumAllocatableViewIDs(int count)
{
    m_MinimumAllocatableViewIDs = count;
    m_ViewIDAllocator.SetMinAvailable(count);
}

// --- groups ---

void NetworkManager::SetSendingEnabled(int group, bool enabled)
{
    // Only the low five bits of the group count, so the shift stays within the 32-bit mask: group
    // 33 is the same as group 1, and -1 the same as 31.
    const uint32_t bit = 1u << (static_cast<uint32_t>(group) & 31);
    m_SendingGroups = enabled ? m_SendingGroups | bit : m_SendingGroups & ~bit;
}

bool NetworkManager::IsSendingEnabled(int group) const { return (m_SendingGroups >> (static_cast<uint32_t>(group) & 31) & 1) != 0; }

// Changes the mask of one player, which MaySendTo reads. It is separate from m_SendingGroups,
// which SendViewStates tests before a view is sent to anybody; a state has to pass that one in any
// case.
void NetworkManager::SetSendingEnabledForPlayer(int playerIndex, int group, bool enabled)
{
    PlayerTableEntry* entry = FindPlayer(playerIndex);
    if (entry == nullptr)
    {
        ErrorString("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    NetworkInfo(nullptr, enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d", group, playerIndex);
    const uint32_t bit = 1u << (static_cast<uint32_t>(group) & 31);
    entry->sendGroups = enabled ? entry->sendGroups | bit : entry->sendGroups & ~bit;
}

void NetworkManager::SetReceivingEnabledForPlayer(int playerIndex, int group, bool enabled)
{
    PlayerTableEntry* entry = FindPlayer(playerIndex);
    if (entry == nullptr)
    {
        ErrorString("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = 1u << (static_cast<uint32_t>(group) & 31);
    entry->receiveGroups = enabled ? entry->receiveGroups | bit : entry->receiveGroups & ~bit;
}

// An address without a table entry gets nothing, so a system that is connected but not yet
// accepted as a player is left out.
bool NetworkManager::MaySendTo(const SystemAddress& address, int group) const
{
    const PlayerTableEntry* entry = FindPlayerByAddress(address);
    if (entry == nullptr)
    {
        NetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    return (entry->sendGroups >> (static_cast<uint32_t>(group) & 31) & 1) != 0;
}

// Unknown senders are refused as well, without a log entry. ReceiveStateUpdate relies on this to
// ignore updates from systems that are not players.
bool NetworkManager::MayReceiveFrom(const SystemAddress& address, int group) const
{
    const PlayerTableEntry* entry = FindPlayerByAddress(address);
    return entry != nullptr && (entry->receiveGroups >> (static_cast<uint32_t>(group) & 31) & 1) != 0;
}

// --- players and addresses ---

PlayerTableEntry* NetworkManager::FindPlayer(int playerIndex)
{
    // The result points into m_Players, so adding or removing a player makes it invalid. Don't
    // keep it across Notify or anything else that can run scripts.
    for (PlayerTableEntry& entry : m_Players)
        if (entry.playerIndex == playerIndex)
            return &entry;
    return nullptr;
}

PlayerTableEntry* NetworkManager::FindPlayerByAddress(const SystemAddress& address)
{
    for (PlayerTableEntry& entry : m_Players)
        if (entry.address == address)
            return &entry;
    return nullptr;
}

const PlayerTableEntry* NetworkManager::FindPlayerByAddress(const SystemAddress& address) const
{
    for (const PlayerTableEntry& entry : m_Players)
        if (entry.address == address)
            return &entry;
    return nullptr;
}

// An unknown index gives the unassigned address, which callers have to test for before they use
// it.
SystemAddress NetworkManager::GetPlayerAddress(int playerIndex) const
{
    for (const PlayerTableEntry& entry : m_Players)
        if (entry.playerIndex == playerIndex)
            return entry.address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// Returns -1 for an address that is not in the table, so a NetworkMessageInfo built from it can
// carry -1 as its sender.
int NetworkManager::GetPlayerIndex(const SystemAddress& address) const
{
    const PlayerTableEntry* entry = FindPlayerByAddress(address);
    return entry != nullptr ? entry->playerIndex : -1;
}

QorvaStr NetworkManager::GetPlayerIP(int playerIndex) const
{
    // -2: a proxied server as the public sees it.
    if (playerIndex == -2)
        return m_PeerType == kServer && m_UseProxy ? m_ProxyAddress.ToString(false) : QorvaStr();
    const SystemAddress address = GetPlayerAddress(playerIndex);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? QorvaStr() : address.ToString(false);
}

// Follows GetPlayerIP in taking -2 for the proxied server, but the port is the one used at the
// proxy, not the proxy's own.
int NetworkManager::GetPlayerPort(int playerIndex) const
{
    if (playerIndex == -2)
        return m_PeerType == kServer && m_UseProxy ? m_RelayPort : 0;
    const SystemAddress address = GetPlayerAddress(playerIndex);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? 0 : address.port;
}

QorvaStr NetworkManager::GetPlayerGUID(int playerIndex) const
{
    for (const PlayerTableEntry& entry : m_Players)
        if (entry.playerIndex == playerIndex)
            return entry.guid;
    return QorvaStr("0");
}

int NetworkManager::GetLastPing(int playerIndex) const { return m_Peer->GetLastPing(GetPlayerAddress(playerIndex)); }

void NetworkManager::GetConnectionIndices(std::vector<int>& indices) const
{
    indices.clear();
    for (const PlayerTableEntry& entry : m_Players)
        indices.push_back(entry.playerIndex);
}

// Also serves as the mark of ownership: SendViewStates and ReceiveStateUpdate compare it with a
// view's owner address to tell this peer's views from the others.
SystemAddress NetworkManager::GetOwnAddress() const { return m_Peer->GetInternalID(UNASSIGNED_SYSTEM_ADDRESS); }

int NetworkManager::GetLocalPort() const { return m_Peer->IsActive() ? GetOwnAddress().port : 0; }

QorvaStr NetworkManager::GetExternalIP() const { return m_Peer->GetExternalID(UNASSIGNED_SYSTEM_ADDRESS).ToString(false); }

int NetworkManager::GetExternalPort() const { return m_Peer->GetExternalID(UNASSIGNED_SYSTEM_ADDRESS).port; }

QorvaStr NetworkManager::GetLocalGUID() const { return m_Peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).ToString(); }

// RakNet counts in milliseconds; 2500 becomes 2.5 seconds.
double NetworkManager::GetTime() { return static_cast<double>(RakNet::GetTime()) / 1000.0; }

// The entry stays in the table, marked as disconnected, while the scripts are told, so they can
// still ask for the leaving player's address or GUID. It is taken out only afterwards.
void NetworkManager::RemovePlayer(const SystemAddress& address)
{
    PlayerTableEntry* entry = FindPlayerByAddress(address);
    if (entry == nullptr || entry->playerIndex == -1)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    const int playerIndex = entry->playerIndex;
    entry->disconnected = true;
    Notify(kPlayerDisconnected, playerIndex);
    // Scripts may have changed the table: look the entry up again.
    for (size_t i = 0; i < m_Players.size(); ++i)
        if (m_Players[i].playerIndex == playerIndex)
        {
            // Clears the player's bit so that AllocateScopeSlot can give the slot away again; slot
            // 35 is bit 3 of word 1. The range test matters because a script that disconnected
            // during the message has already emptied the slot table.
            const int slot = m_Players[i].scopeSlot;
            if (slot >= 0 && slot < m_ScopeSlotCount)
                m_ScopeSlots[size_t(slot) / 32] &= ~(1u << (slot % 32));
            m_Players.erase(m_Players.begin() + i);
            break;
        }
}

// Resets only the peer type and the player table. The peer keeps running and the other session
// fields keep their values until the Disconnect that begins the next Connect or InitializeServer.
void NetworkManager::ServerDisconnected(int reason)
{
    // Reset before the scripts hear of it: one that connects again from the message must find a
    // disconnected manager (else its call's own Disconnect announced it again, without end).
    m_PeerType = kDisconnected;
    m_Players.clear();
    Notify(kDisconnectedFromServer, reason);
}

// --- view ids and scope slots ---

int NetworkManager::AllocateScopeSlot()
{
    // Takes the lowest free slot and adds a new one only when none is free. With slots 0 to 2
    // given out and 1 returned, the next player gets 1.
    int slot = -1;
    for (int free = 0; free < m_ScopeSlotCount && slot < 0; ++free)
        if ((m_ScopeSlots[size_t(free) / 32] >> (free % 32) & 1) == 0)
            slot = free;
    const bool reused = slot >= 0;
    if (!reused)
    {
        slot = m_ScopeSlotCount++;
        // A word holds 32 slots, so slot 32 is the first to need a second word.
        if (size_t(slot) / 32 >= m_ScopeSlots.size())
            m_ScopeSlots.push_back(0);
    }
    m_ScopeSlots[size_t(slot) / 32] |= 1u << (slot % 32);
    // The slot is in scope of every view and its initial state is still to be sent.
    for (ListNode<NetworkView>* node = m_AllViews.First(); node != m_AllViews.End(); node = node->GetNext())
    {
        // A reused slot still carries its former player's marks in the views. Without clearing
        // them the new player would be taken to have received the initial states and would get
        // only later updates.
        if (reused)
            node->GetData()->SetInitialStateSent(slot, false);
        node->GetData()->SetScopeSlot(slot, true);
    }
    return slot;
}

// Tops up the stock before taking an id from it. A server makes new batches on the spot, while a
// client can only send requests and has to live on what it holds until the answers come.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int more = m_ViewIDAllocator.ShouldRequestMoreBatches();
    if (more > 0 && m_PeerType == kServer)
    {
        for (int i = 0; i < more; ++i)
            m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    else if (more > 0 && m_PeerType == kClient)
    {
        // Counts the batches that are on their way, and RPCReceiveViewIDBatch takes one off for
        // each that arrives. The count lets the allocator consider them when it is next asked
        // whether to request more.
        m_ViewIDAllocator.AddRequestedBatches(more);
        for (int i = 0; i < more; ++i)
            if (!m_Peer->RPC(kRequestViewIDBatch, nullptr, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false, false))
                ErrorString("Failed to request view id batch");
    }
    // On a client the batches requested just above cannot have arrived yet, so this draws on
    // earlier ones. If these are used up, the unassigned id is reported as an error and still
    // returned; callers have to expect it.
    const NetworkViewID id = m_ViewIDAllocator.AllocateViewID();
    if (id == NetworkViewID::Unassigned())
        ErrorString("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the minimum client NetworkViewID count.");
    NetworkInfo(nullptr, "Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

void NetworkManager::RPCRequestViewIDBatch(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    // The player comes from the table by the sender's address, not from the message, so a client
    // can obtain a batch only in its own name and only after AcceptClient has entered it.
    const PlayerTableEntry* entry = manager->FindPlayerByAddress(parameters->sender);
    if (entry == nullptr || entry->playerIndex == -1)
    {
        manager->NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int playerIndex = entry->playerIndex;
    const uint32_t batch = static_cast<uint32_t>(manager->m_ViewIDAllocator.AllocateBatch(playerIndex));
    BitStream data;
    data.Write(batch);
    if (manager->m_Peer->RPC(kReceiveViewIDBatch, reinterpret_cast<const char*>(data.GetData()), data.GetNumberOfBitsUsed(), HIGH_PRIORITY,
                             RELIABLE_ORDERED, 0, parameters->sender, false, false))
        manager->NetworkLog(nullptr, "Sent batch %d of size %d to %d\n", int(batch), manager->m_ViewIDAllocator.GetBatchSize(), playerIndex);
    else
        manager->NetworkError(nullptr, "Failed to send RPC batch to client!");
}

// The client's end of the batch request. The call has to come from the server and carry at least
// 32 bits.
void NetworkManager::RPCReceiveViewIDBatch(RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    // The bits are rounded up to whole bytes, so 33 bits make 5.
    BitStream data(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t batch = 0;
    if (parameters->numberOfBitsOfData < 32 || !data.Read(batch) || parameters->sender != manager->m_ServerAddress)
    {
        manager->NetworkError(nullptr, "Failed receiving RPC batch index");
        return;
    }
    // A number above INT32_MAX would turn negative in the cast, so it is refused first. A refused
    // batch is not taken off the count of outstanding requests, since that happens only after the
    // allocator has accepted it.
    if (batch > uint32_t(INT32_MAX) || !manager->m_ViewIDAllocator.FeedAvailableBatchOnClient(static_cast<int>(batch)))
    {
        manager->NetworkError(nullptr, "Failed receiving RPC batch index");
        return;
    }
    manager->m_ViewIDAllocator.AddRequestedBatches(-1);
}

// Pings run one after the other on a single thread. While it is busy a new one waits in
// m_PendingPings, and NetworkUpdate starts the next when the thread is free.
void NetworkManager::StartPing(Ping& ping)
{
    ping.Retain();  // the thread's reference, released when its echo is over
    if (m_PingThread.IsRunning())
    {
        m_PendingPings.push_back(&ping);
        return;
    }
    // A thread that has finished still has to be waited for before it can be run again.
    m_PingThread.WaitForExit(false);
    m_PingThread.Run(PingThreadMain, &ping);
}

// --- dispatch ---

void NetworkManager::LoadWorkStream()
{
    // Copies the packet from its first byte, so the message id is still at the front and each
    // reader has to take it off before the contents.
    m_WorkStream.Reset();
    m_WorkStream.WriteBytes(m_CurrentPacket->data, m_CurrentPacket->length);
}

void NetworkManager::NetworkUpdate()
{
    CheckHostListTimeout();
    if (m_ConnectionTester != nullptr)
        m_ConnectionTestStatus = m_ConnectionTester->Update();
    // While the queue is paused the packets stay in the peer and are handled once it runs again.
    // Pings and outgoing view states go on meanwhile.
    m_CurrentPacket = m_MessageQueueRunning && m_Peer != nullptr ? m_Peer->Receive() : nullptr;
    if (!m_PendingPings.empty() && !m_PingThread.IsRunning())
    {
        m_PingThread.WaitForExit(false);
        Ping* next = m_PendingPings.front();
        m_PendingPings.pop_front();
        m_PingThread.Run(PingThreadMain, next);
    }
    while (m_CurrentPacket != nullptr)
    {
        // An empty packet counts as id 0. A timestamped one begins with ID_TIMESTAMP and eight
        // bytes of time, so its real id is at index 9 and it needs at least ten bytes.
        int id = m_CurrentPacket->length != 0 ? m_CurrentPacket->data[0] : 0;
        if (id == ID_TIMESTAMP && m_CurrentPacket->length > 9)
            id = m_CurrentPacket->data[9];
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        // Packets from the master server go to its own interface and never reach ProcessMessage,
        // whatever their id.
        if (master != nullptr && m_CurrentPacket->systemAddress == master->GetAddress())
            master->HandleMasterServerPacket(*m_CurrentPacket);
        else
            ProcessMessage(id);
        // The packet can be freed only here, since the handlers read it through m_CurrentPacket.
        m_Peer->DeallocatePacket(m_CurrentPacket);
        // The flag is read again for every packet: a script that pauses the queue from a handler
        // stops it before the next message, not at the next frame.
        m_CurrentPacket = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    }
    m_CurrentPacket = nullptr;
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && m_Sendrate > 0.0f)
    {
        const float now = static_cast<float>(time->GetRealtimeSinceStartup());
        // At 15 sends per second and a last send at 10.0 s, the next is due after about 10.067 s.
        // The time is then set to now, so sends missed in a long frame are not made up for. A rate
        // of 0 or less turns sending off.
        if (now > 1.0f / m_Sendrate + m_LastSendTime && !m_Players.empty())
        {
            SendViewStates();
            m_LastSendTime = now;
        }
    }
}

void NetworkManager::SendViewStates()
{
    const SystemAddress own = GetOwnAddress();
    // The views' scripts run while their states are packed and may destroy, disable or add views:
    // the list is walked as it was at the start, each view looked up again by its instance id.
    std::vector<int> views;
    for (ListNode<NetworkView>* node = m_SynchronizedViews.First(); node != m_SynchronizedViews.End(); node = node->GetNext())
        views.push_back(node->GetData()->GetInstanceID());
    for (int id : views)
    {
        auto* found = dynamic_cast<NetworkView*>(Object::IDToPointer(id));
        // A view that was destroyed since the list was copied no longer resolves, and a disabled
        // one has left its list.
        if (found == nullptr || !found->GetEnabledNode().IsInList())
            continue;
        NetworkView& view = *found;
        if ((m_SendingGroups >> (static_cast<uint32_t>(view.GetGroup()) & 31) & 1) == 0)
            continue;
        // The server passes on every view, to everyone except the view's owner. A client sends
        // only the views it owns, and only to the server.
        if (m_PeerType == kServer)
            view.SendStateToAllButOwner();
        else if (m_PeerType == kClient && view.GetOwnerAddress() == own)
            view.SendState(m_ServerAddress, false);
    }
}

void NetworkManager::ProcessMessage(int id)
{
    const SystemAddress sender = m_CurrentPacket->systemAddress;
    const QorvaStr senderText = sender.ToString();
    // A case that has dealt with its message returns. One that breaks, because the message came
    // from the wrong system or to the wrong kind of peer, ends at the unhandled-message error
    // after the switch.
    switch (id)
    {
    case 1:
        return;
    case ID_RPC:
        // The registered handlers run inside this call, and a non-null result is the text of what
        // went wrong.
        if (const char* error = m_Peer->HandleRPCPacket(m_CurrentPacket->data, m_CurrentPacket->length, sender))
            NetworkError(nullptr, "%s", error);
        return;
    case ID_CONNECTION_REQUEST_ACCEPTED:
    {
        // Every connection this peer opens is answered with the same id, so the sender decides
        // what it means. The facilitator and the proxy have to be sorted out first; anything that
        // gets past them is taken for the game server and is sent a client init request.
        if (sender == m_FacilitatorAddress && (m_UseNat || m_PeerType == kServer))
        {
            FacilitatorAccepted(sender);
            return;
        }
        if (sender == m_ProxyAddress && m_PeerType == kServer && !m_UseProxy)
        {
            ErrorString("Connected to proxy server but proxy support not enabled.");
            return;
        }
        if (IsFromProxy(sender))
        {
            ProxyConnectionAccepted();
            if (m_PeerType != kServer)
                NetworkInfo(nullptr, "Connected to %s\n", senderText.c_str());
            return;
        }
        m_WorkStream.Reset();
        m_WorkStream.Write(uint8_t(kMsgRequestClientInit));
        m_WorkStream.Write(int32_t(kProtocolVersion));
        // Remembers the address that really answered. The init message is accepted only from this
        // sender or the proxy, and state messages are addressed to it.
        m_ServerAddress = sender;
        if (!m_Peer->Send(&m_WorkStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
            ErrorString("Failed to send client init to server.");
        NetworkInfo(nullptr, "Connected to %s\n", senderText.c_str());
        return;
    }
    case ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(Format("The connection request to %s failed. Are you sure the server can be connected to?", senderText.c_str()));
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_ALREADY_CONNECTED:
        NetworkError(nullptr, "Failed to connect to %s because this system is already connected. This can occur when the network connection is disconnected too quickly for the remote system to receive the disconnect notification, for example when using Network.Disconnect(0).", senderText.c_str());
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_NEW_INCOMING_CONNECTION:
        if (sender == m_ConnectionTesterAddress)
        {
            // The tester reached the server's port: the public-address test succeeded.
            if (m_ConnectionTester != nullptr)
            {
                m_ConnectionTestStatus = kTesterPublicIPIsConnectable;
                m_ConnectionTester->ReportReached();
            }
            return;
        }
        // A new connection is not a player yet. It enters the table when its init request arrives
        // and AcceptClient runs.
        if (m_PeerType == kServer)
            NetworkInfo(nullptr, "New connection established (%s)", senderText.c_str());
        else
        {
            m_Peer->CloseConnection(sender, true, 0, LOW_PRIORITY);
            NetworkError(nullptr, "New incoming connection but not a server.");
        }
        return;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        ErrorString("The system we attempted to connect to is not accepting new connections.");
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        if (m_PeerType == kServer && (sender == m_PreviousFacilitatorAddress || sender == m_PreviousMasterServerAddress))
            return;  // the places a redirect moved away from
        if (sender == m_ConnectionTesterAddress)
            return;
        if (m_PeerType == kServer && sender == m_FacilitatorAddress)
        {
            if (ConnectToFacilitator())
                LogString("Connection lost to NAT facilitator, reconnecting.\n");
            else
                ErrorString(Format("Failed to reconnect to NAT facilitator at %s\n", senderText.c_str()));
            return;
        }
        if (IsFromProxy(sender))
        {
            NetworkLog(nullptr, "Lost connection to proxy server at %s", senderText.c_str());
            if (m_PeerType == kClient)
                Notify(kDisconnectedFromServer, id);
            return;
        }
        if (m_PeerType == kServer)
        {
            NetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(sender), senderText.c_str());
            RemovePlayer(sender);
        }
        else if (sender != m_ServerAddress)
        {
            // Not the server (a stray incoming connection this peer closed, say): the game goes on.
            NetworkLog(nullptr, "Connection to %s ended; it is not the server's", senderText.c_str());
        }
        else
        {
            LogString("The server has disconnected from the client. Most likely the server has shut down.");
            ServerDisconnected(id);
        }
        return;
    case ID_RSA_PUBLIC_KEY_MISMATCH:
        ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_CONNECTION_BANNED:
        ErrorString("We are banned from the system we attempted to connect to.");
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_INVALID_PASSWORD:
        if (IsFromProxy(sender))
            ErrorString("The proxy server is using a password and has refused our connection because we did not set it correctly.");
        else
            ErrorString("The remote system is using a password and has refused our connection because we did not set the correct password.");
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_MODIFIED_PACKET:
        ErrorString("A packet has been tampered with in transit.");
        return;
    case ID_PONG:
        LogString(Format("Received pong from %s", senderText.c_str()));
        HostListPong(sender);
        return;
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_TARGET_CONNECTION_LOST:
    case ID_NAT_PUNCHTHROUGH_FAILED:
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        PunchthroughResult(id);
        return;
    case kMsgProxyServerInit:
        // Only a server that uses the proxy takes it, and only from the proxy.
        if (m_PeerType == kServer && IsFromProxy(sender))
        {
            ProxyServerInitialized();
            return;
        }
        break;
    case kMsgRelayedFromProxy:
        if (m_PeerType == kServer && IsFromProxy(sender))
        {
            ProcessRelayedMessage();
            return;
        }
        break;
    case kMsgStateUpdate:
    case kMsgStateUpdateInitial:
        LoadWorkStream();
        ReceiveStateUpdate(sender);
        return;
    case kMsgClientInit:
        // Only a peer that is connecting takes it, and only from the system it connected to.
        if (m_PeerType == kDisconnected && m_Peer->IsActive() && (sender == m_ServerAddress || IsFromProxy(sender)))
        {
            InitializeClient();
            return;
        }
        break;
    case kMsgRemoveRPCs:
    {
        LoadWorkStream();
        uint8_t skip;
        int32_t playerIndex = 0, groupMask = 0;
        NetworkViewID viewID;
        // Reads the fields in the order they travel: message id, player, view id, group mask. The
        // first failed read stops the chain, and any peer other than a server reads the message
        // without acting on it.
        if (!m_WorkStream.Read(skip) || !ReadInt(m_WorkStream, playerIndex) || !viewID.Read(m_WorkStream) || !ReadInt(m_WorkStream, groupMask))
            NetworkError(nullptr, "Failed to read the remove-calls message from %s", senderText.c_str());
        else if (m_PeerType == kServer)
            RemoveRPCs(playerIndex, viewID, static_cast<uint32_t>(groupMask));
        return;
    }
    case kMsgRequestClientInit:
        // Only a server answers it.
        if (m_PeerType == kServer)
        {
            // AcceptClient expects the stream to stand at the protocol version, so the id byte is
            // taken off here. The unassigned address tells it that the client is connected
            // directly and not through the proxy.
            LoadWorkStream();
            uint8_t skip;
            m_WorkStream.Read(skip);
            AcceptClient(UNASSIGNED_SYSTEM_ADDRESS);
            return;
        }
        break;
    default:
        break;
    }
    NetworkError(nullptr, "Unhandled message %d from %s", m_CurrentPacket->length != 0 ? m_CurrentPacket->data[0] : 0, senderText.c_str());
}

void NetworkManager::ReceiveStateUpdate(const SystemAddress& sender)
{
    uint8_t id = 0;
    uint64_t timestamp = 0;
    m_WorkStream.Read(id);
    // A timestamp comes before the real id as two 32-bit halves, the high one first; halves of 1
    // and 0 give 4294967296 ms. Without one the time stays 0.
    if (id == ID_TIMESTAMP)
    {
        uint32_t high = 0, low = 0;
        m_WorkStream.Read(high);
        m_WorkStream.Read(low);
        m_WorkStream.Read(id);
        timestamp = uint64_t(high) << 32 | low;
    }
    NetworkViewID viewID;
    if (!viewID.Read(m_WorkStream))
    {
        NetworkError(nullptr, "Received a state update from %s that is cut inside its view id", sender.ToString().c_str());
        return;
    }
    const NetworkMessageInfo info = {double(timestamp) / 1000.0, GetPlayerIndex(sender), viewID};
    // Only enabled views are searched, so an update for a disabled view is reported as if the view
    // did not exist.
    NetworkView* view = FindNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    if (!MayReceiveFrom(sender, view->GetGroup()))
    {
        NetworkInfo(view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    // The server decides what a client sees: a client takes updates only from its server, or from
    // the proxy in its place, and none for a view it owns itself. A server takes a view's state
    // only from that view's owner and drops others without a message.
    if (m_PeerType == kClient)
    {
        if (view->GetOwnerAddress() == GetOwnAddress())
        {
            NetworkError(view, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const SystemAddress& server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != server)
        {
            NetworkError(view, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                         sender.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kServer && sender != view->GetOwnerAddress())
        return;
    // The stream now stands just behind the view id, and the message id tells the view whether
    // this is an initial state or a later update.
    view->OnStateUpdate(m_WorkStream, info, id);
}

void NetworkManager::AcceptClient(const SystemAddress& relayedAddress)
{
    // The server itself is player 0, so clients start at 1. The counter only rises during a
    // session, so the number of a player who left is not given to another.
    const int playerIndex = ++m_LastPlayerIndex;
    int32_t version = 0;
    // Has to be read before the stream is reset, because the same stream then carries the reply.
    ReadInt(m_WorkStream, version);
    NetworkLog(nullptr, "Network protocol version %d connected", version);
    m_WorkStream.Reset();
    PlayerTableEntry entry;
    entry.playerIndex = playerIndex;
    entry.scopeSlot = AllocateScopeSlot();
    entry.guid = m_CurrentPacket->guid.ToString();
    if (relayedAddress != UNASSIGNED_SYSTEM_ADDRESS)
    {
        entry.address = relayedAddress;
        entry.relayed = true;
        NetworkInfo(nullptr, "Registering new proxied client %s", relayedAddress.ToString().c_str());
        // For a proxied client the reply starts with a relay header naming the client, and the
        // ordinary init message follows it. The packet's sender is then the proxy, so the send
        // below goes there.
        m_WorkStream.Write(uint8_t(kMsgRelayToClient));
        WriteRelayHeader(m_WorkStream, relayedAddress);
    }
    else
        entry.address = m_CurrentPacket->systemAddress;
    m_Players.push_back(entry);

    // The division rounds up: a minimum of 100 with batches of 50 gives 99 / 50 + 1 = 2 batches,
    // and 101 gives 3.
    const int batchSize = m_ViewIDAllocator.GetBatchSize();
    // In 64 bits: the minimum may be any 32-bit number (a negative one hands out no batch).
    const int batches = batchSize > 0 ? int(std::max<int64_t>(0, (int64_t(m_MinimumAllocatableViewIDs) - 1) / batchSize + 1)) : 0;
    // InitializeClient reads these fields in the same order: a number it ignores, the server's
    // player number, the client's own, the batch size, the batch count and then each batch. A
    // change here needs the same change there.
    m_WorkStream.Write(uint8_t(kMsgClientInit));
    m_WorkStream.Write(int32_t(1));
    m_WorkStream.Write(int32_t(m_PlayerID));
    m_WorkStream.Write(int32_t(playerIndex));
    m_WorkStream.Write(int32_t(batchSize));
    m_WorkStream.Write(int32_t(batches));
    for (int i = 0; i < batches; ++i)
        m_WorkStream.Write(int32_t(m_ViewIDAllocator.AllocateBatch(playerIndex)));
    NetworkLog(nullptr, "Allocated %d batches of size %d for player %d", batches, batchSize, playerIndex);
    if (m_Peer->Send(&m_WorkStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_CurrentPacket->systemAddress, false))
        NetworkInfo(nullptr, "Sent initalization to player %d", playerIndex);
    else
        ErrorString("Failed to send initialization message to new client");
    // The buffered calls are sent after the init message, because the client needs its player
    // number and its server entry first. They work from a copy, so a change to m_Players cannot
    // pull the entry away.
    if (const PlayerTableEntry* added = FindPlayer(playerIndex))
    {
        const PlayerTableEntry copy = *added;
        SendBufferedRPCs(copy);
    }
    Notify(kPlayerConnected, playerIndex);
}

void NetworkManager::InitializeClient()
{
    LoadWorkStream();
    uint8_t skip;
    int32_t unused = 0, serverPlayer = 0, playerID = 0, batchSize = 0, batches = 0;
    m_WorkStream.Read(skip);
    // The whole header is checked before anything is changed, so a malformed message leaves the
    // peer unconnected. The batch count is held against the bits still in the stream, 32 for each
    // batch, so 3 batches need 96; the product is made in 64 bits so that a huge count cannot wrap
    // around.
    if (!ReadInt(m_WorkStream, unused) || !ReadInt(m_WorkStream, serverPlayer) || !ReadInt(m_WorkStream, playerID) ||
        !ReadInt(m_WorkStream, batchSize) || !ReadInt(m_WorkStream, batches) || batches < 0 ||
        uint64_t(batches) * 32 > m_WorkStream.GetNumberOfUnreadBits())
    {
        NetworkError(nullptr, "Received a malformed initialization message from %s", m_CurrentPacket->systemAddress.ToString().c_str());
        return;
    }
    m_PlayerID = playerID;
    m_ViewIDAllocator.Reset(batchSize, m_MinimumAllocatableViewIDs, serverPlayer, playerID);
    for (int i = 0; i < batches; ++i)
    {
        int32_t batch = 0;
        ReadInt(m_WorkStream, batch);
        // A refused batch is only reported, and the others are still used.
        if (!m_ViewIDAllocator.FeedAvailableBatchOnClient(batch))
            NetworkError(nullptr, "Received an invalid view id batch %d", batch);
    }
    // On a client the table starts with this one entry for the server. Its address is the packet's
    // sender, which is the proxy for a proxied game, so messages relayed from there are found
    // under the server's player number.
    PlayerTableEntry server;
    server.playerIndex = serverPlayer;
    server.scopeSlot = 0;
    server.address = m_CurrentPacket->systemAddress;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingGroups = kAllGroups;
    // Until now this held the real server's address for the proxy to connect to. From here on
    // everything for the server is sent to the proxy.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    Notify(kConnectedToServer);
    NetworkInfo(nullptr, "Set player ID to %d\n", playerID);
}

// --- registration ---

namespace
{
void RegisterNetworkManagerClass()
{
    NetworkManager::RegisterClassA();
    RegisterTransferRedirects<NetworkManager>();
}
}  // namespace

void RegisterNetworkingClasses()
{
    RegisterInitializeClassCallback(kClassIDNetworkManager, RegisterNetworkManagerClass, nullptr, nullptr, nullptr);
    RegisterNetworkViewClassHooks();
    RegisterMasterServerInterfaceClass();
}

// --- views ---

void NetworkManager::AddToAllViews(NetworkView& view) { m_AllViews.push_back(view.GetAllNode()); }

// The synchronization setting picks the list when the view is added, and SendViewStates walks only
// the first one. Both take the same node of the view, so it is in one of them at a time.
void NetworkManager::AddEnabledView(NetworkView& view)
{
    if (view.GetStateSynchronization() != 0)
        m_SynchronizedViews.push_back(view.GetEnabledNode());
    else
        m_OtherViews.push_back(view.GetEnabledNode());
}

// Searches the synchronized views first and then the others. It returns null in silence, while
// FindNetworkView reports a missing view as an error.
NetworkView* NetworkManager::FindEnabledView(const NetworkViewID& viewID)
{
    for (List<NetworkView>* list : {&m_SynchronizedViews, &m_OtherViews})
        for (ListNode<NetworkView>* node = list->First(); node != list->End(); node = node->GetNext())
            if (node->GetData()->GetViewID() == viewID)
                return node->GetData();
    return nullptr;
}

NetworkView* NetworkManager::FindNetworkView(const NetworkViewID& viewID)
{
    if (NetworkView* view = FindEnabledView(viewID))
        return view;
    ErrorString(Format("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str()));
    return nullptr;
}

// One above the highest scene id among all views, disabled ones included: 1, 2 and 7 give 8, and
// without any scene view the result is 1. Gaps are not filled, and 0 never comes out, which
// ValidateSceneViewID treats as invalid.
NetworkViewID NetworkManager::NextSceneViewID()
{
    uint32_t highest = 0;
    for (ListNode<NetworkView>* node = m_AllViews.First(); node != m_AllViews.End(); node = node->GetNext())
    {
        const NetworkViewID& id = node->GetData()->GetViewID();
        if (id.GetType() == NetworkViewID::kSceneKind && id.GetID() > highest)
            highest = id.GetID();
    }
    return NetworkViewID::MakeSceneID(highest + 1);
}

// Keeps the id if it is of the scene kind, not 0 and not used by another enabled view. The view
// itself is skipped, since it may already be in a list and would otherwise clash with its own id.
// Otherwise a fresh id is returned; the caller has to store it.
NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView& view, const NetworkViewID& viewID)
{
    bool valid = viewID.GetType() == NetworkViewID::kSceneKind && viewID.GetID() != 0;
    for (List<NetworkView>* list : {&m_SynchronizedViews, &m_OtherViews})
        for (ListNode<NetworkView>* node = list->First(); valid && node != list->End(); node = node->GetNext())
            if (node->GetData() != &view && node->GetData()->GetViewID() == viewID)
                valid = false;
    if (valid)
        return viewID;
    LogString(Format("Fixing invalid scene view ID %s", viewID.ToString().c_str()));
    return NextSceneViewID();
}

// Writes six bytes, four of address and two of port. The address 0x0100007F goes out as
// 0xFEFFFF80, and ReadRelayHeader flips it back.
void WriteRelayHeader(BitStream& stream, const SystemAddress& address)
{
    // The address's bytes as they travel (network order), every bit flipped, then the port.
    const uint32_t inverted = ~address.binaryAddress;
    stream.WriteBytes(&inverted, 4);
    stream.Write(address.port);
}

// A stream that is too short gives false and leaves the address as it was.
bool ReadRelayHeader(BitStream& stream, SystemAddress& address)
{
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!stream.ReadBytes(&inverted, 4) || !stream.Read(port))
        return false;
    address = SystemAddress(~inverted, port);
    return true;
}

uint64_t NetworkManager::GetPeerTime() const { return m_Peer != nullptr ? m_Peer->GetClock() : RakNet::GetTime(); }

// A directly connected player gets the message as it is. For a relayed one it is packed behind a
// relay id and the player's address and sent to the proxy, whole bytes at a time, so 13 bits
// travel as 2 bytes. A failed send is logged and not repeated here.
void NetworkManager::SendStateMessage(const PlayerTableEntry& entry, const BitStream& message, PacketReliability reliability, bool initial)
{
    if (!entry.relayed)
    {
        if (!m_Peer->Send(&message, HIGH_PRIORITY, reliability, 0, entry.address, false))
            NetworkError(nullptr, initial ? "Failed to send initial update" : "Failed to send state update");
        return;
    }
    BitStream relay;
    relay.Write(uint8_t(kMsgRelayToClient));
    WriteRelayHeader(relay, entry.address);
    relay.WriteBytes(message.GetData(), (message.GetNumberOfBitsUsed() + 7) / 8);
    if (!m_Peer->Send(&relay, HIGH_PRIORITY, reliability, 0, m_ProxyAddress, false))
        NetworkError(nullptr, initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
    NetworkLog(nullptr, initial ? "Sending initial state relay message through proxy, destination is %s"
                                : "Sending state update relay message through proxy, destination is %s",
               entry.address.ToString().c_str());
}

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RebuildPrefabToAsset();
}

// The reverse of m_AssetToPrefab, built anew after every load so that the two agree. A prefab
// listed under several GUIDs keeps the first one met, because emplace does not replace an entry
// that exists.
void NetworkManager::RebuildPrefabToAsset()
{
    m_PrefabToAsset.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.emplace(entry.second.GetInstanceID(), entry.first);  // the lowest GUID stays
}
