using System;
using System.Text;
using QorvaEngine;
using QorvaEngine.Networking;

// Rides on the transport test game's probe object. With "-qnet-server" it opens a host on the
// game's port on every address, advertises it by broadcast discovery, opens a web-socket host for
// browser clients, answers every message (on either host) and multicasts one message after the
// fragmented one; it registers with the game's relay server (a small Python one on kRelayPort) and
// quits once its UDP client's connections and its web-socket client have all left and the relay let
// it go. Otherwise it listens for the server's announcement on a second host, connects to the address
// and port it announced, sends one message on a reliable channel and one of 3000 bytes on a fragmented
// channel, opens a second connection to the server through the relay and sends one message there,
// disconnects both once it has the four answers, and quits. Everything the transport reports is logged.
// With "-qnet-soak server|client" it runs the long exchange of DemoQNetSoak instead.
public class DemoQNetProbe : MonoBehaviour
{
    const int kPort = 7777;
    // Discovery: the server advertises its host to this port; the client listens there for it.
    const int kDiscoveryPort = 7778;
    // Browser clients reach the server's web-socket host here.
    const int kWebSocketPort = 7779;
    // The relay server, and the network and node the server registers there.
    const int kRelayPort = 7780;
    const ulong kRelayNetwork = 0x5157;
    const ushort kRelayNode = 42;
    const int kKey = 1234, kVersion = 1, kSubversion = 2;
    bool m_Server;
    int m_Host = -1;
    int m_ListenHost = -1;
    int m_WebSocketHost = -1;
    bool m_ClientLeft, m_BrowserLeft;
    int m_RelayConnection;
    bool m_RelayAnswered, m_RelayRegistered, m_Releasing;
    int m_Connected, m_Disconnected;
    bool m_FoundServer;
    int m_Connection;
    int m_Answers;
    int m_FramesAfterShutdown = -1;
    float m_GiveUpAt;
    byte[] m_Buffer = new byte[4096];

    DemoQNetSoak m_Soak;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        int soak = Array.IndexOf(args, "-qnet-soak");
        if (soak >= 0 && soak + 1 < args.Length)
        {
            // The long run through the test's network instead of the tour of the transport.
            int at = Array.IndexOf(args, "-qnet-soak-seconds");
            float seconds = 10.0f;
            if (at >= 0 && at + 1 < args.Length)
                float.TryParse(args[at + 1], System.Globalization.NumberStyles.Float, System.Globalization.CultureInfo.InvariantCulture, out seconds);
            m_Soak = new DemoQNetSoak(args[soak + 1] == "server", Math.Max(1.0f, Math.Min(seconds, 600.0f)));
            return;
        }
        m_Server = Array.IndexOf(args, "-qnet-server") >= 0;
        m_GiveUpAt = Time.realtimeSinceStartup + 60.0f;
        CheckBindings();
        NetworkTransport.Init();
        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.ReliableFragmented);
        config.ConnectTimeout = 200;
        config.MaxConnectionAttempt = 100;
        HostTopology topology = new HostTopology(config, 4);
        m_Host = m_Server ? NetworkTransport.AddHost(topology, kPort) : NetworkTransport.AddHost(topology, 0, "0.0.0.0");
        Debug.Log("DemoQNetProbe: " + Role() + " host " + m_Host + " started " + NetworkTransport.IsStarted);
        if (m_Server)
        {
            byte discoveryError;
            byte[] announce = Encoding.ASCII.GetBytes("qorva transport game");
            bool started = NetworkTransport.StartBroadcastDiscovery(m_Host, kDiscoveryPort, kKey, kVersion, kSubversion, announce,
                                                                    announce.Length, 50, out discoveryError);
            Debug.Log("DemoQNetProbe: server discovery started " + started + " running " + NetworkTransport.IsBroadcastDiscoveryRunning() +
                      " error " + (NetworkError)discoveryError);
            m_WebSocketHost = NetworkTransport.AddWebSocketHost(new HostTopology(config, 2), kWebSocketPort);
            Debug.Log("DemoQNetProbe: server web socket host " + m_WebSocketHost + " on port " + kWebSocketPort);
            byte relayError;
            NetworkTransport.ConnectAsNetworkHost(m_Host, "127.0.0.1", kRelayPort, kRelayNetwork, 1, kRelayNode, out relayError);
            Debug.Log("DemoQNetProbe: server registers with the relay error " + (NetworkError)relayError);
        }
        else
        {
            // A second host on every address of the machine hears the server's announcements.
            HostTopology listen = new HostTopology(config, 1);
            m_ListenHost = NetworkTransport.AddHost(listen, kDiscoveryPort, "0.0.0.0");
            byte credentialsError;
            NetworkTransport.SetBroadcastCredentials(m_ListenHost, kKey, kVersion, kSubversion, out credentialsError);
            Debug.Log("DemoQNetProbe: client listens for discovery on host " + m_ListenHost + " error " + (NetworkError)credentialsError);
        }
    }

    string Role() { return m_Server ? "server" : "client"; }

    delegate void Call();

    static void Expect(string name, Call call)
    {
        try
        {
            call();
            Debug.Log("DemoQNetProbe: binding " + name + " raised nothing");
        }
        catch (Exception e)
        {
            Debug.Log("DemoQNetProbe: binding " + name + " raised " + e.GetType().Name + " " + e.Message);
        }
    }

    // The bindings' refusals, before the transport is initialised.
    static void CheckBindings()
    {
        Debug.Log("DemoQNetProbe: binding IsStarted before Init " + NetworkTransport.IsStarted);
        Expect("GetMaxPacketSize before Init", delegate { NetworkTransport.GetMaxPacketSize(); });
        ConnectionConfig one = new ConnectionConfig();
        one.AddChannel(QosType.LatestState);
        ConnectionConfigInternal native = new ConnectionConfigInternal(one);
        Debug.Log("DemoQNetProbe: binding GetChannel 0 " + (QosType)native.GetChannel(0) + " of " + native.ChannelSize);
        Expect("GetChannel 1", delegate { native.GetChannel(1); });
        Expect("InitPacketSize 20", delegate { native.InitPacketSize(20); });
        native.Dispose();
        Expect("InitAckDelay after Dispose", delegate { native.InitAckDelay(10); });
        Debug.Log("DemoQNetProbe: binding scene ids " + NetworkTransport.GetNextSceneId() + " " + NetworkTransport.GetNextSceneId());
    }

    void Update()
    {
        if (m_Soak != null && m_FramesAfterShutdown < 0)
        {
            m_Soak.Update();
            if (m_Soak.Finished)
                m_FramesAfterShutdown = 0;
            return;
        }
        if (m_FramesAfterShutdown >= 0)
        {
            if (++m_FramesAfterShutdown == 10)
                Application.Quit();
            return;
        }
        if (Time.realtimeSinceStartup > m_GiveUpAt)
        {
            Debug.Log("DemoQNetProbe: " + Role() + " gave up");
            Finish();
            return;
        }
        if (m_Server && PollRelay())
            return;
        // The client leaves once the server answered everything, on both connections.
        if (!m_Server && m_Answers == 3 && m_RelayAnswered)
        {
            ++m_Answers;
            foreach (int leaving in new int[] { m_Connection, m_RelayConnection })
            {
                byte error;
                NetworkTransport.Disconnect(m_Host, leaving, out error);
                Debug.Log("DemoQNetProbe: client disconnect " + (NetworkError)error);
            }
        }
        for (;;)
        {
            int host, connection, channel, size;
            byte error;
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (type == NetworkEventType.Nothing)
                return;
            if (type == NetworkEventType.BroadcastEvent)
            {
                if (!m_FoundServer)
                {
                    m_FoundServer = true;
                    int port, received;
                    byte infoError, messageError;
                    string address = NetworkTransport.GetBroadcastConnectionInfo(host, out port, out infoError);
                    NetworkTransport.GetBroadcastConnectionMessage(host, m_Buffer, m_Buffer.Length, out received, out messageError);
                    Debug.Log("DemoQNetProbe: client discovered a server on host " + host + " at " + address + " port " + port + " message '" +
                              Encoding.ASCII.GetString(m_Buffer, 0, received) + "' errors " + (NetworkError)infoError + " " + (NetworkError)messageError);
                    byte connectError;
                    m_Connection = NetworkTransport.Connect(m_Host, address, port, 0, out connectError);
                    Debug.Log("DemoQNetProbe: client connect " + m_Connection + " error " + (NetworkError)connectError);
                }
            }
            else if (host == m_WebSocketHost && m_Server)
            {
                WebSocketEvent(type, connection, channel, size, error);
                if (m_FramesAfterShutdown >= 0)
                    return;
            }
            else if (type == NetworkEventType.ConnectEvent)
            {
                Debug.Log("DemoQNetProbe: " + Role() + " connect event connection " + connection);
                ++m_Connected;
                if (!m_Server && connection == m_RelayConnection)
                    Send(connection, 0, Encoding.ASCII.GetBytes("hello through the relay"));
                else if (!m_Server)
                {
                    Send(connection, 0, Encoding.ASCII.GetBytes("hello from the client"));
                    byte[] big = new byte[3000];
                    for (int i = 0; i < big.Length; ++i)
                        big[i] = (byte)(i % 251);
                    Send(connection, 1, big);
                    byte relayError;
                    m_RelayConnection = NetworkTransport.ConnectToNetworkPeer(m_Host, "127.0.0.1", kRelayPort, 0, 0, kRelayNetwork, 1,
                                                                              kRelayNode, 100000, 2.0f, out relayError);
                    Debug.Log("DemoQNetProbe: client relay connect " + m_RelayConnection + " error " + (NetworkError)relayError);
                }
            }
            else if (type == NetworkEventType.DataEvent)
            {
                int sum = 0;
                for (int i = 0; i < size; ++i)
                    sum = (sum * 31 + m_Buffer[i]) & 0xFFFFFF;
                Debug.Log("DemoQNetProbe: " + Role() + " data event channel " + channel + " size " + size + " sum " + sum + " error " + (NetworkError)error);
                if (m_Server)
                {
                    Send(connection, 0, Encoding.ASCII.GetBytes("answer to " + size + " bytes"));
                    if (channel == 1)
                        Multicast(connection);
                }
                else if (connection == m_RelayConnection)
                    m_RelayAnswered = true;
                else
                    ++m_Answers;
            }
            else if (type == NetworkEventType.DisconnectEvent)
            {
                Debug.Log("DemoQNetProbe: " + Role() + " disconnect event connection " + connection + " error " + (NetworkError)error);
                ++m_Disconnected;
                m_ClientLeft = m_Disconnected >= m_Connected;
                if (m_ClientLeft && (!m_Server || m_BrowserLeft))
                {
                    Leave();
                    return;
                }
            }
        }
    }

    // The web-socket host's events: a browser client's message is answered on the same channel.
    void WebSocketEvent(NetworkEventType type, int connection, int channel, int size, byte error)
    {
        if (type == NetworkEventType.ConnectEvent)
            Debug.Log("DemoQNetProbe: server web socket connect event connection " + connection);
        else if (type == NetworkEventType.DataEvent)
        {
            string text = Encoding.ASCII.GetString(m_Buffer, 0, size);
            Debug.Log("DemoQNetProbe: server web socket data event connection " + connection + " channel " + channel + " '" + text +
                      "' error " + (NetworkError)error);
            Send(m_WebSocketHost, connection, channel, Encoding.ASCII.GetBytes("answer to '" + text + "'"));
        }
        else if (type == NetworkEventType.DisconnectEvent)
        {
            Debug.Log("DemoQNetProbe: server web socket disconnect event connection " + connection + " error " + (NetworkError)error);
            m_BrowserLeft = true;
            if (m_ClientLeft)
                Leave();
        }
    }

    void Send(int connection, int channel, byte[] bytes) { Send(m_Host, connection, channel, bytes); }

    void Send(int host, int connection, int channel, byte[] bytes)
    {
        byte error;
        bool sent = NetworkTransport.Send(host, connection, channel, bytes, bytes.Length, out error);
        Debug.Log("DemoQNetProbe: " + Role() + (host == m_WebSocketHost ? " web socket" : "") + " send channel " + channel + " size " +
                  bytes.Length + " " + sent + " error " + (NetworkError)error);
    }

    // One prepared message of 1200 bytes (byte i is 7 i mod 251) on the fragmented channel, queued to the
    // connection by reference and released at once.
    void Multicast(int connection)
    {
        byte[] bytes = new byte[1200];
        for (int i = 0; i < bytes.Length; ++i)
            bytes[i] = (byte)(i * 7 % 251);
        byte error;
        bool prepared = NetworkTransport.StartSendMulticast(m_Host, 1, bytes, bytes.Length, out error);
        bool sent = NetworkTransport.SendMulticast(m_Host, connection, out error);
        byte plainError;
        bool plainSend = NetworkTransport.Send(m_Host, connection, 0, bytes, 10, out plainError);
        bool finished = NetworkTransport.FinishSendMulticast(m_Host, out error);
        Debug.Log("DemoQNetProbe: server multicast 1200 bytes prepared " + prepared + " sent " + sent + " plain send while prepared " +
                  plainSend + " " + (NetworkError)plainError + " finished " + finished + " error " + (NetworkError)error);
    }

    // The relay registration's events; true once the release the server asked for is done (the
    // transport is then shut down).
    bool PollRelay()
    {
        byte error;
        NetworkEventType relay = NetworkTransport.ReceiveRelayEventFromHost(m_Host, out error);
        if (relay == NetworkEventType.Nothing)
            return false;
        Debug.Log("DemoQNetProbe: server relay event " + relay + " error " + (NetworkError)error);
        m_RelayRegistered = relay == NetworkEventType.ConnectEvent;
        if (relay == NetworkEventType.DisconnectEvent && m_Releasing)
        {
            Finish();
            return true;
        }
        return false;
    }

    // The server lets the relay go first (its notice leaves with the next engine tick).
    void Leave()
    {
        if (m_Server && m_RelayRegistered && !m_Releasing)
        {
            m_Releasing = true;
            byte error;
            NetworkTransport.DisconnectNetworkHost(m_Host, out error);
            Debug.Log("DemoQNetProbe: server releases the relay error " + (NetworkError)error);
            return;
        }
        if (!m_Releasing)
            Finish();
    }

    void Finish()
    {
        if (m_Server)
            NetworkTransport.StopBroadcastDiscovery();
        NetworkTransport.Shutdown();
        Debug.Log("DemoQNetProbe: " + Role() + " shutdown started " + NetworkTransport.IsStarted);
        m_FramesAfterShutdown = 0;
    }
}
