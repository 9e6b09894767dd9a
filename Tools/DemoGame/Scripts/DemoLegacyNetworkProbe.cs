using System;
using QorvaEngine;

// Rides on the legacy-network test game's probe object, whose network view (scene id 1) carries the
// calls and the probe's own state. With "-legacy-network-server" it starts a secured server on a
// port the system chooses and logs it; its first client (A, "-legacy-network-name A") gets a moving
// prefab made on every machine and sends calls of every parameter kind; a second client (B) joins
// later, receives A's buffered call and relays a call to A through the server. Calls of more
// parameters than a call may have, and calls and states carrying values that are not finite, go
// nowhere. Everything the network manager tells the probe, and every call it runs, is logged.
public class DemoLegacyNetworkProbe : MonoBehaviour
{
    bool m_Server;
    string m_Name = "";
    int m_Port;
    int m_QuitInFrames = -1;
    float m_GiveUpAt;
    Ping[] m_Pings;
    int m_Players;
    int m_Left;
    NetworkPlayer m_A;
    int m_Counter;
    bool m_LoggedCounter;
    BitStream m_Kept;
    bool m_CheckedKept;
    bool m_GotBuffered, m_GotFromServer, m_GotFromB, m_Relayed, m_GotHostList, m_GotAim;
    // The first counter a client read, and whether it has read states well past it.
    int m_FirstCounter = -1;
    bool m_StatesDone;
    bool m_ReadFittingState;
    // The view's refusals of the three kinds of unfitting state, heard in the log: which states
    // reach a client depends on when the server's sends fall, so the client stays until it has
    // heard each kind once (or gives up).
    bool m_HeardNotFinite, m_HeardLonger, m_HeardShorter;
    const string kRefusal = "Refused a state update for view ID SceneID: 1 Level Prefix: 0 because ";
    const string kGameType = "QorvaLegacyTest";

    void Awake()
    {
        // The kick game is played by the kick object's script alone.
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-legacy-network-kick") >= 0)
            Destroy(gameObject);
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        if (Array.IndexOf(args, "-legacy-network-kick") >= 0)
        {
            enabled = false;
            return;
        }
        ReadRole(out m_Server, out m_Port, out m_Name);
        m_GiveUpAt = Time.realtimeSinceStartup + 60.0f;
        if (!m_Server)
            Application.logMessageReceived += HearRefusals;
        if (m_Server)
        {
            // The server encrypts its connections and takes the port the system gives it.
            Network.InitializeSecurity();
            NetworkConnectionError error = Network.InitializeServer(4, 0, false);
            Debug.Log("DemoLegacyNetworkProbe: server start " + error + " server " + Network.isServer + " peer " + Network.peerType);
            Debug.Log("DemoLegacyNetworkProbe: server listens on port " + Network.player.port);
            // A call run here first (RPCMode.All) whose script destroys its own object, view and all.
            GameObject copy = (GameObject)Instantiate(FindMoverPrefab());
            copy.GetComponent<NetworkView>().RPC("Vanish", RPCMode.All);
            Log("vanished " + (copy == null));
            // A network instantiation whose copy destroys itself as it is made: none is answered.
            // Its buffered call goes again before any client could hear it.
            DemoLegacyNetworkMover.vanishOnInstantiate = true;
            QorvaEngine.Object vanished = Network.Instantiate(FindMoverPrefab(), Vector3.zero, Quaternion.identity, 0);
            DemoLegacyNetworkMover.vanishOnInstantiate = false;
            Network.RemoveRPCs(Network.player);
            Log("instantiated and vanished " + (vanished == null));
            MasterServer.RegisterHost(kGameType, "Probe game", "end to end");
            // Address settings read back: the facilitator's text carries its port, the others do not.
            Network.natFacilitatorIP = "127.0.0.1:50123";
            Network.proxyIP = "127.0.0.2";
            Network.proxyPort = 10999;
            Log("addresses facilitator " + Network.natFacilitatorIP + " port " + Network.natFacilitatorPort + " proxy " + Network.proxyIP +
                " port " + Network.proxyPort + " master " + MasterServer.ipAddress + " use proxy " + Network.useProxy);
            // Two pings in one frame: the network manager's ping thread runs them one after the other.
            m_Pings = new Ping[] { new Ping("127.0.0.1"), new Ping("127.0.0.1") };
        }
        else
            ConnectToServer();
    }

    // The role on the command line: server or not, the server's port and the client's name; the
    // master server the test runs beside the players, when it names one.
    public static void ReadRole(out bool server, out int port, out string name)
    {
        string[] args = Environment.GetCommandLineArgs();
        server = Array.IndexOf(args, "-legacy-network-server") >= 0;
        port = 0;
        name = "";
        int at = Array.IndexOf(args, "-legacy-network-port");
        if (at >= 0 && at + 1 < args.Length)
            port = int.Parse(args[at + 1]);
        at = Array.IndexOf(args, "-legacy-network-name");
        if (at >= 0 && at + 1 < args.Length)
            name = args[at + 1];
        at = Array.IndexOf(args, "-legacy-master-port");
        if (at >= 0 && at + 1 < args.Length)
        {
            MasterServer.ipAddress = "127.0.0.1";
            MasterServer.port = int.Parse(args[at + 1]);
        }
    }

    public static GameObject FindMoverPrefab()
    {
        foreach (GameObject candidate in Resources.FindObjectsOfTypeAll<GameObject>())
            if (candidate.name == "Network Mover")
                return candidate;
        return null;
    }

    void Log(string text) { Debug.Log("DemoLegacyNetworkProbe " + (m_Server ? "server" : m_Name) + ": " + text); }

    void ConnectToServer()
    {
        NetworkConnectionError error = Network.Connect("127.0.0.1", m_Port);
        Log("client connect " + error + " peer " + Network.peerType);
    }

    void OnServerInitialized() { Log("server initialized"); }

    void OnPlayerConnected(NetworkPlayer player)
    {
        ++m_Players;
        Log("player " + player + " connected, limit " + Network.maxConnections + ", pings agree " +
            (Network.GetLastPing(player) == Network.GetAveragePing(player)) + ", address " + player.ipAddress);
        if (m_Players == 1)
        {
            m_A = player;
            QorvaEngine.Object made = Network.Instantiate(FindMoverPrefab(), new Vector3(0, 1, 2), Quaternion.identity, 0);
            Log("instantiated " + made.name);
            // A synchronised view of the server's own whose observed script destroys its object
            // while the state is packed for sending.
            GameObject doomed = (GameObject)Instantiate(FindMoverPrefab());
            DemoLegacyNetworkMover doomedMover = doomed.GetComponent<DemoLegacyNetworkMover>();
            doomedMover.vanishWhenSerialized = true;
            NetworkView doomedView = doomed.GetComponent<NetworkView>();
            doomedView.viewID = Network.AllocateViewID();
            doomedView.observed = doomedMover;
            return;
        }
        // The second player already has the buffered calls. It learns the first player, and the
        // first player's buffered call goes; a call of a disabled group goes nowhere.
        networkView.RPC("Introduce", player, m_A);
        networkView.RPC("ToPlayer", player, "from the server");
        Network.RemoveRPCs(m_A);
        networkView.group = 1;
        Network.SetSendingEnabled(1, false);
        networkView.RPC("All", RPCMode.All, "never");
        Network.SetSendingEnabled(1, true);
        networkView.group = 0;
    }

    void OnConnectedToServer()
    {
        Log("connected to server, client " + Network.isClient + " peer " + Network.peerType);
        if (m_Name == "A")
        {
            networkView.RPC("Hello", RPCMode.Server, 42, "from A");
            networkView.RPC("TakesByte", RPCMode.Server, (byte)7);
            networkView.RPC("TakesBytes", RPCMode.Server, new byte[] { 1, 2, 3 });
            networkView.RPC("NoAttribute", RPCMode.Server);
            networkView.RPC("Echo", RPCMode.Server, 5);
            networkView.RPC("Long", RPCMode.Server, new string('x', 5000));
            networkView.RPC("Ints", RPCMode.Server, new float[] { 1.0f, 2.5f });
            networkView.RPC("Hello", RPCMode.Server, "wrong", 2);
            // Ten parameters are as many as a call may have; eleven or twelve are refused here.
            networkView.RPC("Ten", RPCMode.Server, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
            networkView.RPC("Eleven", RPCMode.All, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
            networkView.RPC("Twelve", RPCMode.Server, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
            // Refused by the server: neither run, nor kept for the players who join later.
            networkView.RPC("Aim", RPCMode.OthersBuffered, float.NaN, Vector3.one);
            networkView.RPC("Aim", RPCMode.AllBuffered, 1.0f, new Vector3(0.0f, float.NegativeInfinity, 0.0f));
            networkView.RPC("Buffered", RPCMode.OthersBuffered, "kept for later");
            Log("sent its calls");
            MasterServer.RequestHostList(kGameType);
        }
        else
            networkView.RPC("All", RPCMode.All, "from B");
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Log("failed to connect " + error);
        ConnectToServer();
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Log("player " + player + " disconnected");
        if (++m_Left == 2)
            m_QuitInFrames = 10;
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason) { Log("disconnected " + reason); }

    void OnMasterServerEvent(MasterServerEvent what)
    {
        Log("master server event " + what);
        if (what != MasterServerEvent.HostListReceived)
            return;
        HostData[] hosts = MasterServer.PollHostList();
        foreach (HostData host in hosts)
            Log("listed " + host.gameType + " '" + host.gameName + "' '" + host.comment + "' port " + host.port + " players " + host.connectedPlayers +
                " of " + host.playerLimit + " addresses " + host.ip.Length + " guid set " + (host.guid.Length > 0));
        Log("host list of " + hosts.Length);
        m_GotHostList = true;
    }

    void OnFailedToConnectToMasterServer(NetworkConnectionError error) { Log("failed to reach the master server " + error); }

    [RPC]
    void Hello(int number, string text, NetworkMessageInfo info)
    {
        Log("Hello " + number + " " + text + " from player " + info.sender + " view " + info.networkView.viewID + " stamped " + (info.timestamp > 0));
    }

    [RPC]
    void TakesByte(byte value) { Log("TakesByte " + value); }

    [RPC]
    void TakesBytes(byte[] values) { Log("TakesBytes " + values.Length + ": " + values[0] + " " + values[1] + " " + values[2]); }

    void NoAttribute() { Log("NoAttribute ran"); }

    [RPC]
    void Echo(int value) { Log("probe Echo " + value); }

    [RPC]
    void Long(string text) { Log("Long length " + text.Length); }

    [RPC]
    void Ints(int[] values) { Log("Ints " + values[0] + " " + values[1]); }

    [RPC]
    void Buffered(string text, NetworkMessageInfo info)
    {
        Log("Buffered " + text + " from player " + info.sender);
        m_GotBuffered = true;
    }

    [RPC]
    void All(string text) { Log("All " + text); }

    [RPC]
    void Ten(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j) { Log("Ten " + (a + b + c + d + e + f + g + h + i + j)); }

    [RPC]
    void Eleven(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k) { Log("Eleven ran"); }

    [RPC]
    void Twelve(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, NetworkMessageInfo info) { Log("Twelve ran"); }

    [RPC]
    void Aim(float angle, Vector3 direction, NetworkMessageInfo info)
    {
        Log("Aim " + angle.ToString("R") + " " + direction.x.ToString("R") + " " + direction.y.ToString("R") + " " + direction.z.ToString("R") +
            " from player " + info.sender);
        if (angle == 0.5f)
            m_GotAim = true;
    }

    [RPC]
    void ToPlayer(string text)
    {
        Log("ToPlayer " + text);
        if (text == "from the server")
            m_GotFromServer = true;
        if (text == "from B through the server")
        {
            m_GotFromB = true;
            // B is in the game now: what the server refuses does not reach it; the finite call
            // after them does.
            networkView.RPC("Aim", RPCMode.Others, float.NaN, Vector3.one);
            networkView.RPC("Aim", RPCMode.Others, 2.5f, new Vector3(float.PositiveInfinity, 0.0f, 0.0f));
            networkView.RPC("Aim", RPCMode.Others, 0.5f, Vector3.one);
        }
    }

    [RPC]
    void Introduce(NetworkPlayer other)
    {
        Log("Introduce player " + other);
        // Not in this client's table: the server relays the call.
        networkView.RPC("ToPlayer", other, "from B through the server");
        m_Relayed = true;
    }

    // The probe's view synchronises a counter and two values made from it: the server counts up,
    // the clients read it. Every seventh state's second value is not a number, every eleventh state
    // carries one value more and every thirteenth only the counter, in 16 bits: such states are refused whole, so
    // each state a client reads holds the values of one counter. Only the owner writes: a proxy that
    // is asked to write says so.
    void HearRefusals(string text, string stackTrace, LogType type)
    {
        if (!text.StartsWith(kRefusal))
            return;
        m_HeardNotFinite = m_HeardNotFinite || text.StartsWith(kRefusal + "a value in it is not finite");
        m_HeardLonger = m_HeardLonger || text.StartsWith(kRefusal + "it is longer than the state its script reads");
        m_HeardShorter = m_HeardShorter || text.StartsWith(kRefusal + "it is shorter than the state its script reads");
    }

    void OnDestroy()
    {
        Application.logMessageReceived -= HearRefusals;
    }

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        if (stream.isWriting)
        {
            if (!networkView.isMine)
            {
                Log("asked to write a state on a proxy");
                return;
            }
            ++m_Counter;
            float half = m_Counter * 0.5f;
            float quarter = m_Counter % 7 == 0 ? float.NaN : m_Counter * 0.25f;
            if (m_Counter % 13 == 0)
            {
                // The counter alone, in 16 bits: shorter than the counter the reader takes. (A state
                // short of values whose unchanged marks would fit in its last byte cannot be told
                // from one whose last values did not change.)
                short counter = (short)m_Counter;
                stream.Serialize(ref counter);
                return;
            }
            stream.Serialize(ref m_Counter);
            stream.Serialize(ref half);
            stream.Serialize(ref quarter);
            if (m_Counter % 11 == 0)
            {
                float extra = m_Counter;
                stream.Serialize(ref extra);
            }
        }
        else
        {
            int counter = 0;
            float half = 0.0f, quarter = 0.0f;
            stream.Serialize(ref counter);
            stream.Serialize(ref half);
            stream.Serialize(ref quarter);
            // A state of the server's usual layout: the counter with its half and quarter. (A client
            // that joins late may first read a shorter or longer state, as it comes: the view knows
            // no layout yet.)
            bool fits = counter != 0 && counter % 11 != 0 && counter % 13 != 0 && half == counter * 0.5f &&
                        (quarter == counter * 0.25f || (counter % 7 == 0 && float.IsNaN(quarter)));
            if (!m_LoggedCounter && fits)
            {
                Log("counter arrived, positive " + (counter > 0));
                m_LoggedCounter = true;
            }
            // The view learns the layout of this script's reads from its first read of a state that
            // fits it; the states before are read as they come.
            bool checking = m_ReadFittingState;
            m_ReadFittingState = m_ReadFittingState || fits;
            if (checking && (half != counter * 0.5f || quarter != counter * 0.25f))
                Log("state partly applied: counter " + counter + " half " + half.ToString("R") + " quarter " + quarter.ToString("R"));
            if (checking && !fits)
                Log("state of another layout applied: counter " + counter);
            if (m_FirstCounter < 0)
                m_FirstCounter = counter;
            if (!m_StatesDone && counter - m_FirstCounter >= 30)
            {
                m_StatesDone = true;
                Log("states read from counter " + m_FirstCounter + " to " + counter);
            }
            m_Counter = counter;
        }
        m_Kept = stream;
    }

    void Update()
    {
        if (m_Kept != null && !m_CheckedKept)
        {
            m_CheckedKept = true;
            try
            {
                int value = 0;
                m_Kept.Serialize(ref value);
                Log("kept stream still works");
            }
            catch (NullReferenceException e)
            {
                Log("kept stream refused: " + e.Message);
            }
        }
        if (m_Pings != null && m_Pings[0].isDone && m_Pings[1].isDone)
        {
            for (int i = 0; i < m_Pings.Length; ++i)
                Log("ping " + i + " to " + m_Pings[i].ip + " done " + m_Pings[i].isDone + " time at least 0 " + (m_Pings[i].time >= 0));
            m_Pings = null;
        }
        if (m_QuitInFrames < 0 && !m_Server && m_LoggedCounter && m_CheckedKept)
        {
            bool done = (m_Name == "A" ? m_GotFromB && DemoLegacyNetworkMover.finished && m_GotHostList
                                       : m_GotBuffered && m_GotFromServer && m_Relayed && m_GotAim) &&
                        DemoLegacyNetworkAnimated.received && m_StatesDone && m_HeardNotFinite && m_HeardLonger && m_HeardShorter;
            if (done)
                m_QuitInFrames = 10;
        }
        if (m_QuitInFrames > 0 && --m_QuitInFrames == 0)
        {
            Log("quits");
            Application.Quit();
        }
        else if (m_QuitInFrames < 0 && Time.realtimeSinceStartup > m_GiveUpAt)
        {
            Log("gave up");
            m_QuitInFrames = 1;
        }
    }
}
