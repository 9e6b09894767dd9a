using System;
using QorvaEngine;

// Rides on the legacy-network test game's kick object, whose network view (scene id 3) carries a
// counter the server sends every frame. It plays only with "-legacy-network-kick". The server
// ("-legacy-network-server") registers with the master server as a dedicated server that updates
// its row every second, waits for its two clients, kicks A with the disconnection notification,
// and once its row was updated after A left, sends a buffered call, instantiates an object and
// kicks B without the notification; it watches its log for 5 s after the last kick (and until the
// row was updated again): every leave, the players left and every failed send are logged. A
// client ("-legacy-network-name A" or "B") logs how its connection ended and quits a second later.
public class DemoLegacyNetworkKick : MonoBehaviour
{
    bool m_Kick;
    bool m_Server;
    string m_Name = "";
    int m_Port;
    bool m_Started;
    float m_GiveUpAt;
    int m_Counter;
    NetworkPlayer m_A, m_B;
    int m_Players;
    bool m_Registered;
    float m_BothInAt = -1.0f;
    float m_KickedAAt = -1.0f, m_KickedBAt = -1.0f, m_ALeftAt = -1.0f;
    int m_ALeaves, m_BLeaves;
    int m_FailedSends;
    // Host updates sent to the master server since both players were in, since A left and since B left.
    int m_UpdatesSinceBothIn, m_UpdatesSinceALeft, m_UpdatesSinceBLeft;
    float m_BLeftAt = -1.0f;
    NetworkPlayer m_LeftLastFrame;
    bool m_CheckLeaver;
    float m_QuitAt = -1.0f;
    int m_Disconnections;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        m_Kick = Array.IndexOf(args, "-legacy-network-kick") >= 0;
        if (!m_Kick)
        {
            enabled = false;
            return;
        }
        DemoLegacyNetworkProbe.ReadRole(out m_Server, out m_Port, out m_Name);
        m_GiveUpAt = Time.realtimeSinceStartup + 40.0f;
        // Three players on one machine: no need to spin.
        Application.targetFrameRate = 100;
        Application.logMessageReceived += HearLog;
    }

    void OnDestroy()
    {
        Application.logMessageReceived -= HearLog;
    }

    void Log(string text) { Debug.Log("DemoLegacyNetworkKick " + (m_Server ? "server" : m_Name) + ": " + text); }

    // Begins on the first frame, once the probe object has left.
    void Begin()
    {
        m_Started = true;
        if (m_Server)
        {
            NetworkConnectionError error = Network.InitializeServer(4, 0, false);
            MasterServer.dedicatedServer = true;
            MasterServer.updateRate = 1;
            MasterServer.RegisterHost("QorvaKickTest", "Kick game", "kicks");
            Log("start " + error + ", listens on port " + Network.player.port);
            return;
        }
        NetworkConnectionError connect = Network.Connect("127.0.0.1", m_Port);
        Log("connect " + connect);
    }

    // Failed sends once A is kicked, and the host updates the master-server client sends.
    void HearLog(string text, string stackTrace, LogType type)
    {
        if (m_KickedAAt >= 0.0f && (text.StartsWith("Failed to send") || text.StartsWith("Couldn't send")))
            ++m_FailedSends;
        if (!text.StartsWith("Sent host update to master server"))
            return;
        if (m_BothInAt >= 0.0f)
            ++m_UpdatesSinceBothIn;
        if (m_ALeftAt >= 0.0f)
            ++m_UpdatesSinceALeft;
        if (m_BLeftAt >= 0.0f)
            ++m_UpdatesSinceBLeft;
    }

    static string Players()
    {
        string list = "";
        foreach (NetworkPlayer p in Network.connections)
            list += " " + p;
        return Network.connections.Length + ":" + list;
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        if (!m_Kick)
            return;
        if (++m_Players == 1)
            m_A = player;
        else
            m_B = player;
        Log("player " + player + " connected");
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        if (!m_Kick)
            return;
        float since = Time.realtimeSinceStartup - (player == m_A ? m_KickedAAt : m_KickedBAt);
        // The player is still listed while scripts hear of its leave; the table is read again a frame later.
        Log("player " + player + " left " + since.ToString("F3") + " s after its kick, within the time-out " + (since < 10.0f));
        m_LeftLastFrame = player;
        m_CheckLeaver = true;
        if (player == m_A)
        {
            ++m_ALeaves;
            m_ALeftAt = Time.realtimeSinceStartup;
        }
        else if (player == m_B)
        {
            ++m_BLeaves;
            m_BLeftAt = Time.realtimeSinceStartup;
        }
    }

    void OnMasterServerEvent(MasterServerEvent what)
    {
        if (!m_Kick)
            return;
        Log("master server event " + what);
        m_Registered = m_Registered || what == MasterServerEvent.RegistrationSucceeded;
    }

    void OnConnectedToServer()
    {
        if (m_Kick)
            Log("connected, player " + Network.player);
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        if (!m_Kick)
            return;
        Log("disconnected " + reason);
        if (++m_Disconnections == 1 && !m_Server)
            m_QuitAt = Time.realtimeSinceStartup + 1.0f;
    }

    [RPC]
    void Spawned(int number) { Log("Spawned " + number); }

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        if (!m_Kick)
            return;
        if (stream.isWriting)
            ++m_Counter;
        stream.Serialize(ref m_Counter);
    }

    void Update()
    {
        float now = Time.realtimeSinceStartup;
        if (!m_Started)
            Begin();
        if (m_Server)
            ServerUpdate(now);
        if (m_QuitAt >= 0.0f && now >= m_QuitAt)
        {
            Log("quits, disconnections " + m_Disconnections);
            m_QuitAt = -1.0f;
            m_GiveUpAt = float.MaxValue;
            Application.Quit();
        }
        else if (now > m_GiveUpAt)
        {
            Log("gave up");
            m_GiveUpAt = float.MaxValue;
            Application.Quit();
        }
    }

    void ServerUpdate(float now)
    {
        if (m_CheckLeaver)
        {
            m_CheckLeaver = false;
            Log("after player " + m_LeftLastFrame + " left: connections " + Players() + ", in them " + Array.IndexOf(Network.connections, m_LeftLastFrame));
        }
        // Both clients in, and the master server's row updated with them (updates go every second).
        if (m_BothInAt < 0.0f && m_Players == 2 && m_Registered)
            m_BothInAt = now;
        if (m_KickedAAt < 0.0f && m_UpdatesSinceBothIn > 0)
        {
            m_KickedAAt = now;
            Log("kicks player " + m_A + " with the notification, connections " + Players());
            Network.CloseConnection(m_A, true);
        }
        // A gone and the master server told: a buffered call and an instantiation go to the players
        // that remain, then B goes.
        if (m_ALeftAt >= 0.0f && m_KickedBAt < 0.0f && m_UpdatesSinceALeft > 0)
        {
            networkView.RPC("Spawned", RPCMode.OthersBuffered, 1);
            Network.Instantiate(DemoLegacyNetworkProbe.FindMoverPrefab(), Vector3.zero, Quaternion.identity, 0);
            m_KickedBAt = now;
            Log("kicks player " + m_B + " without the notification, connections " + Players());
            Network.CloseConnection(m_B, false);
        }
        if (m_KickedBAt >= 0.0f && now > m_KickedBAt + 5.0f && m_UpdatesSinceBLeft > 0 && m_QuitAt < 0.0f && m_GiveUpAt != float.MaxValue)
        {
            networkView.RPC("Spawned", RPCMode.Others, 2);
            Log("watched 5 s after the last kick: leaves of A " + m_ALeaves + ", of B " + m_BLeaves + ", failed sends " + m_FailedSends +
                ", connections " + Players() + ", sent states " + (m_Counter > 0));
            m_QuitAt = now;
        }
    }
}
