using System;

namespace QorvaEngine
{
    // What the connect operations answer, and why a connection attempt failed.
    public enum NetworkConnectionError
    {
        NoError = 0,
        RSAPublicKeyMismatch = 21,
        InvalidPassword = 23,
        ConnectionFailed = 15,
        TooManyConnectedPlayers = 18,
        ConnectionBanned = 22,
        AlreadyConnectedToServer = 16,
        AlreadyConnectedToAnotherServer = -1,
        CreateSocketOrThreadFailure = -2,
        IncorrectParameters = -3,
        EmptyConnectTarget = -4,
        InternalDirectConnectFailed = -5,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73
    }

    // Why this machine left the game.
    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19
    }

    public enum NetworkPeerType
    {
        Disconnected = 0,
        Server = 1,
        Client = 2,
        Connecting = 3
    }

    // Who runs a call: the target in the low two bits, buffered (kept for later players) in bit 2.
    public enum RPCMode
    {
        Server = 0,
        Others = 1,
        OthersBuffered = 5,
        All = 2,
        AllBuffered = 6
    }

    public enum NetworkStateSynchronization
    {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2
    }

    public enum NetworkLogLevel
    {
        Off = 0,
        Informational = 1,
        Full = 3
    }

    // What the connection tester found out about this machine.
    public enum ConnectionTesterStatus
    {
        Error = -2,
        Undetermined = -1,
        PublicIPIsConnectable = 2,
        PublicIPPortBlocked = 3,
        PublicIPNoServerStarted = 4,
        LimitedNATPunchthroughPortRestricted = 5,
        LimitedNATPunchthroughSymmetric = 6,
        NATpunchthroughFullCone = 7,
        NATpunchthroughAddressRestrictedCone = 8
    }

    // What the master server tells the scripts of a registration or a host list.
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4
    }

    // One host of a master server's host list.
    public sealed class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        int m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat != 0; } set { m_Nat = value ? 1 : 0; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected != 0; } set { m_PasswordProtected = value ? 1 : 0; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }

    // Marks a script method that network views may call remotely.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class RPC : Attribute
    {
    }

    // One machine of the game: its player index.
    public partial struct NetworkPlayer
    {
        internal int index;

        public string ipAddress { get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(index); } }
        public int port { get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(index); } }
        public string guid { get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(index); } }
        public string externalIP { get { return Internal_GetExternalIP(); } }
        public int externalPort { get { return Internal_GetExternalPort(); } }

        public static bool operator ==(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index == rhs.index; }
        public static bool operator !=(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index != rhs.index; }
        public override int GetHashCode() { return index.GetHashCode(); }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).index == index; }
        public override string ToString() { return index.ToString(); }
    }

    // The identity of a network view on every machine.
    public partial struct NetworkViewID
    {
        int a;
        int b;
        int c;

        public static NetworkViewID unassigned { get { NetworkViewID id; INTERNAL_get_unassigned(out id); return id; } }
        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }
        public NetworkPlayer owner { get { NetworkPlayer player; INTERNAL_CALL_Internal_GetOwner(ref this, out player); return player; } }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs) { return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }
        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }
        public override int GetHashCode() { return a ^ b ^ c; }
        public override bool Equals(object other) { return other is NetworkViewID && this == (NetworkViewID)other; }
        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }
    }

    // When, from whom and for which view a network callback came.
    public partial struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkView networkView
        {
            get
            {
                if (m_ViewID == NetworkViewID.unassigned)
                {
                    Debug.LogError("No NetworkView is assigned to this NetworkMessageInfo object. Note that this is expected in OnNetworkInstantiate().");
                    return NullNetworkView();
                }
                return NetworkView.Find(m_ViewID);
            }
        }
    }

    // The component that keeps a game object in step across the machines of the game.
    public sealed partial class NetworkView : Behaviour
    {
        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(this, name, mode, args); }
        public void RPC(string name, NetworkPlayer target, params object[] args) { Internal_RPC_Target(this, name, target.index, args); }

        public NetworkViewID viewID
        {
            get { NetworkViewID id; Internal_GetViewID(out id); return id; }
            set { INTERNAL_CALL_Internal_SetViewID(this, ref value); }
        }

        public bool isMine { get { return viewID.isMine; } }
        public NetworkPlayer owner { get { return viewID.owner; } }
        public bool SetScope(NetworkPlayer player, bool relevancy) { return SetScope(player.index, relevancy); }
        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
    }

    public partial class Component
    {
        // The network view of the component's game object, or null.
        public NetworkView networkView { get { return GetComponent<NetworkView>(); } }
    }

    // The state of a view as OnSerializeNetworkView reads or writes it.
    public sealed partial class BitStream
    {
        internal IntPtr m_Ptr;

        public void Serialize(ref bool value) { int v = value ? 1 : 0; Serializeb(ref v); value = v != 0; }
        public void Serialize(ref char value) { Serializec(ref value); }
        public void Serialize(ref short value) { Serializes(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serialize(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { Serialize(ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(this, ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { Serialize(ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }
        public void Serialize(ref NetworkPlayer value) { int index = value.index; Serializei(ref index); value.index = index; }
        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(this, ref viewID); }
    }

    // The master server: where servers register their games and clients find them.
    public static partial class MasterServer
    {
        public static void RegisterHost(string gameTypeName, string gameName) { RegisterHost(gameTypeName, gameName, ""); }
    }

    // The legacy multiplayer game of this process.
    public static partial class Network
    {
        public static NetworkConnectionError Connect(string IP, int remotePort)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }

        public static NetworkConnectionError Connect(string GUID) { return Internal_ConnectToGuid(GUID, ""); }
        public static NetworkConnectionError Connect(string GUID, string password) { return Internal_ConnectToGuid(GUID, password); }
        public static NetworkConnectionError Connect(string[] IPs, int remotePort) { return Internal_ConnectToIPs(IPs, remotePort, 0, ""); }
        public static NetworkConnectionError Connect(string[] IPs, int remotePort, string password) { return Internal_ConnectToIPs(IPs, remotePort, 0, password); }
        public static ConnectionTesterStatus TestConnection() { return TestConnection(false); }
        public static ConnectionTesterStatus TestConnectionNAT() { return TestConnectionNAT(false); }

        public static void Disconnect() { Disconnect(200); }
        public static NetworkConnectionError InitializeServer(int connections, int listenPort) { return Internal_InitializeServerDeprecated(connections, listenPort); }
        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification) { CloseConnection(target.index, sendDisconnectionNotification); }

        public static NetworkPlayer player { get { NetworkPlayer p; p.index = Internal_GetPlayer(); return p; } }
        public static double time { get { double t; Internal_GetTime(out t); return t; } }

        public static NetworkViewID AllocateViewID() { NetworkViewID id; Internal_AllocateViewID(out id); return id; }

        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }

        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }

        public static void Destroy(GameObject gameObject)
        {
            if (gameObject == null)
                return;
            NetworkView view = gameObject.GetComponent<NetworkView>();
            if (view != null)
                Destroy(view.viewID);
            else
                Debug.LogError("Couldn't destroy game object because no network view is attached to it.", gameObject);
        }

        public static void DestroyPlayerObjects(NetworkPlayer playerID) { DestroyPlayerObjects(playerID.index); }

        public static void RemoveRPCs(NetworkPlayer playerID) { Internal_RemoveRPCs(playerID.index, NetworkViewID.unassigned, 0xFFFFFFFFu); }
        public static void RemoveRPCs(NetworkPlayer playerID, int group) { Internal_RemoveRPCs(playerID.index, NetworkViewID.unassigned, 1u << group); }
        public static void RemoveRPCs(NetworkViewID viewID) { Internal_RemoveRPCs(-1, viewID, 0xFFFFFFFFu); }
        public static void RemoveRPCsInGroup(int group) { Internal_RemoveRPCs(-1, NetworkViewID.unassigned, 1u << group); }

        static void Internal_RemoveRPCs(int playerIndex, NetworkViewID viewID, uint channelMask)
        {
            INTERNAL_CALL_Internal_RemoveRPCs(playerIndex, ref viewID, channelMask);
        }

        public static int GetLastPing(NetworkPlayer player) { return GetLastPing(player.index); }
        public static int GetAveragePing(NetworkPlayer player) { return GetAveragePing(player.index); }

        public static void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled) { SetReceivingEnabled(player.index, group, enabled); }
        public static void SetSendingEnabled(int group, bool enabled) { Internal_SetSendingGlobal(group, enabled); }
        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled) { Internal_SetSendingSpecific(player.index, group, enabled); }
    }
}
