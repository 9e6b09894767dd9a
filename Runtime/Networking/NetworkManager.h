#pragma once
// NetworkManager (class id 149, manager slot 13): one legacy multiplayer game per process on one
// peer. The process is disconnected, a server that accepts clients, or a client of one server;
// every connected machine is a player with a small index. The manager owns the peer, the player
// table, the view-id allocator and the scope slots, takes every arriving message once per frame
// and tells the game's objects what happened (server started, player connected, ...).

#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Utilities/GUID.h"
#include "GameManagers/SerializeValueTypes.h"
#include "Networking/NetworkViewID.h"
#include "Networking/NetworkViewIDAllocator.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/GameObject.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/NatPunchthroughClient.h"
#include "Platform/PeerKit/RakPeerInterface.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

struct MessageIdentifier;
struct MessageData;

// The engine's own messages between peers (the first byte of a message).
enum NetworkMessageID : uint8_t
{
    kMsgStateUpdate = 127,
    kMsgStateUpdateInitial = 128,
    kMsgClientInit = 129,
    kMsgRemoveRPCs = 130,
    kMsgRequestClientInit = 131,
    kMsgProxyRequestClientInit = 132,
    kMsgRelayToServer = 133,
    kMsgRelayToClient = 134,
    kMsgRelayedFromProxy = 135,
    kMsgProxyServerInit = 136
};

// The engine's own calls of network instantiation and destruction.
inline constexpr const char* kInstantiateRPCName = "__RPCNetworkInstantiate";
inline constexpr const char* kDestroyRPCName = "__RPCNetworkDestroy";

// Call modes: the target in bits 0 and 1, buffered in bit 2.
enum RPCMode
{
    kRPCTargetServer = 0,
    kRPCTargetOthers = 1,
    kRPCTargetAll = 2,
    kRPCTargetPlayer = 3,
    kRPCBuffered = 4
};

// The managed NetworkConnectionError values the connect operations answer.
enum NetworkConnectionResult
{
    kNetworkNoError = 0,
    kNetworkCreateSocketOrThreadFailure = -2,
    kNetworkIncorrectParameters = -3,
    kNetworkEmptyConnectTarget = -4,
    kNetworkInternalDirectConnectFailed = -5
};

enum NetworkPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2
};

struct PlayerTableEntry
{
    int32_t playerIndex = -1;
    int32_t scopeSlot = 0;
    SystemAddress address;
    uint32_t receiveGroups = 0xFFFFFFFFu;
    uint32_t sendGroups = 0xFFFFFFFFu;
    bool disconnected = false;
    bool relayed = false;
    QorvaStr guid;
};

typedef std::vector<PlayerTableEntry, stl_allocator<PlayerTableEntry, kMemNetwork>> PlayerTable;

struct QorvaGUIDLess
{
    bool operator()(const QorvaGUID& a, const QorvaGUID& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

class Ping;
class ConnectionTester;
class NetworkView;
struct NetworkMessageInfo;

// A call the server keeps for players that join later, in the order the calls were made.
struct BufferedRPC
{
    QorvaStr name;
    NetworkViewID viewID;
    int32_t sender = -1;
    int32_t group = 0;
    BitStream* parameters = nullptr;  // a copy of the whole call data, whole bytes
};

class NetworkManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)
public:
    typedef void (*BroadcastFunction)(const MessageIdentifier& message, MessageData& data);
    typedef std::map<QorvaGUID, PPtr<GameObject>, QorvaGUIDLess, stl_allocator<std::pair<const QorvaGUID, PPtr<GameObject>>, kMemNetwork>> AssetToPrefab;

    NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Starting and ending (results are NetworkConnectionResult values).
    int InitializeServer(int connections, int listenPort, bool useNat);
    int Connect(const char* address, int remotePort, int listenPort, const QorvaStr& password);
    int ConnectToServerAddress(const char* address, int remotePort, const QorvaStr& password);
    // Connects to a server behind NAT through the facilitator (punch-through first).
    int ConnectToGUID(const RakNetGUID& target, int listenPort, const QorvaStr& password);
    // Pings every address of the list and connects to the first that answers (one address: Connect).
    int ConnectToHostList(const std::vector<QorvaStr>& addresses, int remotePort, int listenPort, const QorvaStr& password);
    void Disconnect(int timeoutMs, bool resetParameters);
    void CloseConnection(int playerIndex, bool sendDisconnectionNotification);
    void InitializeSecurity();
    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    // Settings.
    void SetIncomingPassword(const QorvaStr& password);
    QorvaStr GetIncomingPassword() const;
    bool HasIncomingPassword() const;
    void SetMaxConnections(int connections);
    int GetMaxConnections() const { return m_MaxConnections; }
    void SetUseNat(bool useNat);
    bool GetUseNat() const { return m_UseNat; }

    // The relay proxy: whether it is used, its address (set from an address text), its password,
    // and the public port it serves this server on.
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    // The NAT facilitator's address (the punch-through itself is not part of this player).
    void SetFacilitatorAddress(const char* text);
    void SetFacilitatorPort(int port) { m_FacilitatorAddress.port = static_cast<uint16_t>(port); }
    const SystemAddress& GetFacilitatorAddress(bool resolve);
    // The master server's redirect: the facilitator moves, the former master server is remembered.
    void MoveFacilitator(const SystemAddress& facilitator, const SystemAddress& previousMasterServer);
    void SetProxyAddress(const char* text);
    void SetProxyPort(int port) { m_ProxyAddress.port = static_cast<uint16_t>(port); }
    QorvaStr GetProxyIP() const;
    int GetProxyPort() const { return m_ProxyAddress.port; }
    const SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyPassword(const QorvaStr& password) { m_ProxyPassword = password; }
    const QorvaStr& GetProxyPassword() const { return m_ProxyPassword; }
    int GetRelayPort() const { return m_RelayPort; }
    // The wall clock in seconds that the host-list ping race reads (tests move their own).
    typedef double (*WallClock)();
    static void SetWallClock(WallClock clock);
    static double GetWallClock();

    // The connection tester (made on the first test or address change).
    int TestConnection(bool natOnly, bool force);
    void SetConnectionTesterAddress(const SystemAddress& address);
    const SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int count);

    // Groups.
    void SetSendingEnabled(int group, bool enabled);
    bool IsSendingEnabled(int group) const;
    void SetSendingEnabledForPlayer(int playerIndex, int group, bool enabled);
    void SetReceivingEnabledForPlayer(int playerIndex, int group, bool enabled);
    bool MaySendTo(const SystemAddress& address, int group) const;
    bool MayReceiveFrom(const SystemAddress& address, int group) const;

    // Players and addresses.
    PlayerTableEntry* FindPlayer(int playerIndex);
    SystemAddress GetPlayerAddress(int playerIndex) const;
    int GetPlayerIndex(const SystemAddress& address) const;
    QorvaStr GetPlayerIP(int playerIndex) const;
    int GetPlayerPort(int playerIndex) const;
    QorvaStr GetPlayerGUID(int playerIndex) const;
    int GetLastPing(int playerIndex) const;
    int GetConnectionCount() const { return static_cast<int>(m_Players.size()); }
    void GetConnectionIndices(std::vector<int>& indices) const;
    PlayerTable GetPlayerTable() const { return m_Players; }
    SystemAddress GetOwnAddress() const;
    int GetLocalPort() const;
    QorvaStr GetExternalIP() const;
    int GetExternalPort() const;
    QorvaStr GetLocalGUID() const;
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    RakPeerInterface* GetPeer() { return m_Peer; }
    static double GetTime();

    // View ids and scope slots.
    NetworkViewID AllocateViewID();
    int AllocateScopeSlot();
    int FindOwner(const NetworkViewID& viewID) const { return m_ViewIDAllocator.FindOwner(viewID); }
    bool IsMine(const NetworkViewID& viewID) const { return FindOwner(viewID) == m_PlayerID; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    uint32_t GetScopeSlotWord(size_t word) const { return word < m_ScopeSlots.size() ? m_ScopeSlots[word] : 0; }

    // The network log: errors at level 0 and above, informational texts at 1, full texts at 2.
    void NetworkError(Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void NetworkInfo(Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void NetworkLog(Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // Pings run one after the other on the manager's ping thread: one started while another runs
    // waits, and a later frame starts it.
    void StartPing(Ping& ping);
    size_t GetPendingPingCount() const { return m_PendingPings.size(); }
    bool IsPingThreadRunning() const { return m_PingThread.IsRunning(); }

    // Where the manager's notifications go (every active game object, unless a test listens).
    void SetBroadcastFunction(BroadcastFunction broadcast) { m_Broadcast = broadcast; }

    // The handlers of the view-id batch calls (registered with the peer by name).
    static void RPCRequestViewIDBatch(RPCParameters* parameters);
    static void RPCReceiveViewIDBatch(RPCParameters* parameters);

    // The view lists: enabled views that synchronise state, enabled views that do not, and all.
    void AddToAllViews(NetworkView& view);
    void AddEnabledView(NetworkView& view);
    NetworkView* FindNetworkView(const NetworkViewID& viewID);
    // The same without the lookup's error.
    NetworkView* FindEnabledView(const NetworkViewID& viewID);
    NetworkViewID NextSceneViewID();
    NetworkViewID ValidateSceneViewID(NetworkView& view, const NetworkViewID& viewID);
    int GetScopeSlotCount() const { return m_ScopeSlotCount; }
    const PlayerTable& GetPlayers() const { return m_Players; }
    bool GetUseProxy() const { return m_UseProxy; }
    uint64_t GetPeerTime() const;
    // The stream a view packs its state into (one per manager, reused).
    BitStream& GetStateStream() { return m_StateStream; }
    // Sends a packed state message to one player (through the proxy for a relayed one).
    void SendStateMessage(const PlayerTableEntry& entry, const BitStream& message, PacketReliability reliability, bool initial);
    // The state-send pass of the network update.
    void SendViewStates();

    // Calls by name from scripts (mode bits as RPCMode), the relay on the server and the call buffer.
    void PerformRPC(const char* name, int mode, const BitStream& data, const NetworkViewID& viewID, int group);
    void SendRPCToAll(const char* name, const BitStream& data, const SystemAddress& excluded, const uint64_t* timestamp, int group);
    void SendRPCToPlayer(const char* name, const PlayerTableEntry& entry, const BitStream& data, int group);
    void RelayRPCToPlayer(const char* name, const BitStream& data, int playerIndex);
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, const uint64_t* timestamp,
                  const SystemAddress& sender, const BitStream& data);
    // On the server: false when the scripts of the call's view would refuse its parameters (read
    // from the stream's read position, which is kept); such a call is neither relayed nor buffered.
    bool MayRelayRPC(const char* name, BitStream& data, const NetworkViewID& viewID, const RPCParameters& parameters);
    void AddToRPCBuffer(const char* name, int sender, const NetworkViewID& viewID, int group, const BitStream& data);
    void RemoveRPCs(int playerIndex, const NetworkViewID& viewID, uint32_t groupMask);
    void SendBufferedRPCs(const PlayerTableEntry& entry);
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    static void ReceiveRPC(RPCParameters* parameters);
    // Registers a script's RPC name with every manager's peer (and with managers made later).
    static void RegisterRPC(const char* name);

    // Network instantiation and destruction.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    Object* InstantiateFromStream(BitStream& data, const SystemAddress& sender, uint64_t timestamp);
    void Destroy(const NetworkViewID& viewID);
    void DestroyPlayerObjects(int playerIndex);
    static void RPCNetworkInstantiate(RPCParameters* parameters);
    static void RPCNetworkDestroy(RPCParameters* parameters);
    AssetToPrefab& GetAssetToPrefab() { return m_AssetToPrefab; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

private:
    void ProcessMessage(int id);
    bool ConnectToProxy(const QorvaStr& password);
    void HostListPong(const SystemAddress& sender);
    bool ConnectToFacilitator();
    void FacilitatorAccepted(const SystemAddress& sender);
    void PunchthroughResult(int id);
    void CheckHostListTimeout();
    void DeleteConnectionTester();
    void ProxyConnectionAccepted();
    void ProxyServerInitialized();
    void ProcessRelayedMessage();
    bool IsFromProxy(const SystemAddress& sender) const { return m_UseProxy && sender == m_ProxyAddress; }
    bool SendRPC(const char* name, const BitStream& data, const SystemAddress& target, const uint64_t* timestamp,
                 const SystemAddress* relayTo, bool relayToServer);
    void ClearRPCBuffer();
    void RebuildPrefabToAsset();
    void ReceiveStateUpdate(const SystemAddress& sender);
    void AcceptClient(const SystemAddress& relayedAddress);
    void InitializeClient();
    void RemovePlayer(const SystemAddress& address);
    void ServerDisconnected(int reason);
    void Notify(const MessageIdentifier& message);
    void Notify(const MessageIdentifier& message, int value);
    bool StartPeer(int connectionSlots, int listenPort);
    bool PeerConnect(const char* address, int port, const QorvaStr& password);
    void LoadWorkStream();
    PlayerTableEntry* FindPlayerByAddress(const SystemAddress& address);
    const PlayerTableEntry* FindPlayerByAddress(const SystemAddress& address) const;
    static NetworkManager* ManagerOfPeer(const RakPeerInterface* peer);
    static std::vector<NetworkManager*>& AllManagers();
    static std::vector<QorvaStr>& ScriptRPCNames();

    int m_DebugLevel;
    float m_Sendrate;
    AssetToPrefab m_AssetToPrefab;

    bool m_MessageQueueRunning;
    float m_LastSendTime;
    int m_PeerType;
    int m_PlayerID;
    int m_LastPlayerIndex;
    int m_MinimumAllocatableViewIDs;
    RakPeerInterface* m_Peer;
    Packet* m_CurrentPacket;
    int m_LevelPrefix;
    BitStream m_WorkStream;
    SystemAddress m_ServerAddress;
    QorvaStr m_ConnectPassword;
    PlayerTable m_Players;
    NetworkViewIDAllocator m_ViewIDAllocator;
    uint32_t m_SendingGroups;
    bool m_UseNat;
    NatPunchthroughClient m_NatPunchthrough;
    RakNetGUID m_NatTarget;
    SystemAddress m_FacilitatorAddress;
    SystemAddress m_PreviousFacilitatorAddress;
    SystemAddress m_PreviousMasterServerAddress;
    std::vector<uint32_t, stl_allocator<uint32_t, kMemDefault>> m_ScopeSlots;
    int m_ScopeSlotCount;
    SystemAddress m_ConnectionTesterAddress;
    int m_ConnectionTestStatus;
    ConnectionTester* m_ConnectionTester = nullptr;
    int m_MaxConnections;
    SystemAddress m_ProxyAddress;
    bool m_UseProxy;
    QorvaStr m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    bool m_HostListPingPending = false;
    double m_HostListPingStart = 0.0;
    BroadcastFunction m_Broadcast;
    Thread m_PingThread;
    std::deque<Ping*, stl_allocator<Ping*, kMemNetwork>> m_PendingPings;
    List<NetworkView> m_SynchronizedViews;
    List<NetworkView> m_OtherViews;
    List<NetworkView> m_AllViews;
    BitStream m_StateStream;
    std::vector<BufferedRPC> m_RPCBuffer;
    std::map<int32_t, QorvaGUID, std::less<int32_t>, stl_allocator<std::pair<const int32_t, QorvaGUID>, kMemNetwork>> m_PrefabToAsset;
};

// The relay header of a message that travels through the relay proxy: the address bit-inverted,
// then the port, both in network byte order.
void WriteRelayHeader(BitStream& stream, const SystemAddress& address);
bool ReadRelayHeader(BitStream& stream, SystemAddress& address);

// The manager in slot 13, or null.
NetworkManager* GetNetworkManagerPtr();
NetworkManager& GetNetworkManager();
void RegisterNetworkingClasses();

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}
