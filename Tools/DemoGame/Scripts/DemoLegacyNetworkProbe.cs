using System;
using QorvaEngine;

// Rides on the legacy-network test game's probe object. With "-legacy-network-server" it starts a
// secured server on the game's port and quits once its client has left; otherwise it connects to the server
// (again after each failed attempt, while the server may still be starting), and quits a few frames
// after it became a client. Everything the network manager tells it is logged.
public class DemoLegacyNetworkProbe : MonoBehaviour
{
    const int kPort = 25000;
    bool m_Server;
    int m_QuitInFrames = -1;
    float m_GiveUpAt;
    Ping[] m_Pings;

    void Start()
    {
        m_Server = Array.IndexOf(Environment.GetCommandLineArgs(), "-legacy-network-server") >= 0;
        m_GiveUpAt = Time.realtimeSinceStartup + 60.0f;
        if (m_Server)
        {
            // The server encrypts its connections.
            Network.InitializeSecurity();
            NetworkConnectionError error = Network.InitializeServer(4, kPort, false);
            Debug.Log("DemoLegacyNetworkProbe: server start " + error + " server " + Network.isServer + " peer " + Network.peerType);
            // Two pings in one frame: the network manager's ping thread runs them one after the other.
            m_Pings = new Ping[] { new Ping("127.0.0.1"), new Ping("127.0.0.1") };
        }
        else
            ConnectToServer();
    }

    void ConnectToServer()
    {
        NetworkConnectionError error = Network.Connect("127.0.0.1", kPort);
        Debug.Log("DemoLegacyNetworkProbe: client connect " + error + " peer " + Network.peerType);
    }

    void OnServerInitialized() { Debug.Log("DemoLegacyNetworkProbe: server initialized"); }

    void OnPlayerConnected(NetworkPlayer player) { Debug.Log("DemoLegacyNetworkProbe: player " + player + " connected, limit " + Network.maxConnections); }

    void OnConnectedToServer()
    {
        Debug.Log("DemoLegacyNetworkProbe: connected to server, client " + Network.isClient + " peer " + Network.peerType);
        m_QuitInFrames = 10;
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("DemoLegacyNetworkProbe: failed to connect " + error);
        ConnectToServer();
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("DemoLegacyNetworkProbe: player " + player + " disconnected");
        m_QuitInFrames = 10;
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason) { Debug.Log("DemoLegacyNetworkProbe: disconnected " + reason); }

    void Update()
    {
        if (m_Pings != null && m_Pings[0].isDone && m_Pings[1].isDone)
        {
            for (int i = 0; i < m_Pings.Length; ++i)
                Debug.Log("DemoLegacyNetworkProbe: ping " + i + " to " + m_Pings[i].ip + " done " + m_Pings[i].isDone + " time at least 0 " + (m_Pings[i].time >= 0));
            m_Pings = null;
        }
        if (m_QuitInFrames > 0 && --m_QuitInFrames == 0)
        {
            Debug.Log("DemoLegacyNetworkProbe: " + (m_Server ? "server" : "client") + " quits");
            Application.Quit();
        }
        else if (m_QuitInFrames < 0 && Time.realtimeSinceStartup > m_GiveUpAt)
        {
            Debug.Log("DemoLegacyNetworkProbe: " + (m_Server ? "server" : "client") + " gave up");
            m_QuitInFrames = 1;
        }
    }
}
