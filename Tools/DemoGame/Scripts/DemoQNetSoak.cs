using System;
using System.Collections.Generic;
using System.Text;
using QorvaEngine;
using QorvaEngine.Networking;

// The transport test game's long run ("-qnet-soak server" or "-qnet-soak client", with
// "-qnet-soak-seconds N", 10 by default), driven by DemoQNetProbe. The server opens a host on
// kServerPort; the client connects to kLinkPort, where the test's network between them listens.
// Once connected both ends send, every 20 ms for N seconds, one numbered message on each of a
// Reliable, a ReliableSequenced and an Unreliable channel, each carrying its number's hash. Each
// end checks what it receives: every reliable message once, the sequenced ones in order, no
// unreliable one twice, every hash right. The server says "done" once it has every reliable and
// sequenced message; the client leaves once it has the server's and that word; both log what they
// counted and quit.
public class DemoQNetSoak
{
    const int kServerPort = 7777;
    const int kLinkPort = 7790;
    const float kPeriod = 0.02f;
    const int kReliable = 0, kSequenced = 1, kUnreliable = 2;
    readonly bool m_Server;
    readonly int m_Count;
    int m_Host = -1;
    int m_Connection;
    float m_StartedAt = -1.0f;
    float m_GiveUpAt;
    readonly int[] m_Next = new int[3];
    int m_UnreliableRefused;
    readonly int[] m_ReliableTimes;
    int m_ReliableDistinct, m_ReliableTwice;
    int m_SequencedCount, m_SequencedOutOfOrder, m_LastSequenced = -1;
    readonly int[] m_UnreliableTimes;
    int m_UnreliableDistinct, m_UnreliableTwice;
    int m_BadHash, m_Anomalies;
    bool m_PeerDone, m_Complete, m_Left;
    int m_DroppedBeforeComplete;
    readonly byte[] m_Buffer = new byte[2048];

    public bool Finished { get; private set; }

    public DemoQNetSoak(bool server, float seconds)
    {
        m_Server = server;
        m_Count = (int)(seconds / kPeriod);
        m_ReliableTimes = new int[m_Count];
        m_UnreliableTimes = new int[m_Count];
        m_GiveUpAt = Time.realtimeSinceStartup + seconds + 60.0f;
        NetworkTransport.Init();
        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.ReliableSequenced);
        config.AddChannel(QosType.Unreliable);
        config.ConnectTimeout = 200;
        config.MaxConnectionAttempt = 100;
        HostTopology topology = new HostTopology(config, 4);
        m_Host = server ? NetworkTransport.AddHost(topology, kServerPort, "127.0.0.1") : NetworkTransport.AddHost(topology, 0, "127.0.0.1");
        Log("host " + m_Host + " messages per channel " + m_Count);
        if (!server)
        {
            byte error;
            m_Connection = NetworkTransport.Connect(m_Host, "127.0.0.1", kLinkPort, 0, out error);
            Log("connect " + m_Connection + " error " + (NetworkError)error);
        }
    }

    string Role() { return m_Server ? "server" : "client"; }
    void Log(string text) { Debug.Log("DemoQNetSoak: " + Role() + " " + text); }

    static uint Hash(int channel, int number) { return (uint)(number * 2654435761u) ^ (uint)(channel * 40503); }

    public void Update()
    {
        if (Finished)
            return;
        if (Time.realtimeSinceStartup > m_GiveUpAt)
        {
            Log("gave up");
            Finish();
            return;
        }
        if (m_StartedAt >= 0.0f && !m_Left)
            SendDue();
        for (;;)
        {
            int host, connection, channel, size;
            byte error;
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (type == NetworkEventType.Nothing)
                break;
            if (type == NetworkEventType.ConnectEvent)
            {
                Log("connect event connection " + connection);
                m_Connection = connection;
                m_StartedAt = Time.realtimeSinceStartup;
            }
            else if (type == NetworkEventType.DataEvent)
                Take(channel, Encoding.ASCII.GetString(m_Buffer, 0, size));
            else if (type == NetworkEventType.DisconnectEvent)
            {
                Log("disconnect event connection " + connection + " error " + (NetworkError)error + " after complete " + m_Complete);
                if (!m_Complete)
                    ++m_DroppedBeforeComplete;
                Report();
                Finish();
                return;
            }
        }
        if (!m_Complete && m_ReliableDistinct == m_Count && m_SequencedCount == m_Count && m_Next[kReliable] == m_Count &&
            m_Next[kSequenced] == m_Count && (m_Server || m_PeerDone))
        {
            m_Complete = true;
            Log("complete after " + (Time.realtimeSinceStartup - m_StartedAt).ToString("F1") + " s");
            if (m_Server)
                Send(kReliable, "done");
            else
            {
                m_Left = true;
                byte error;
                NetworkTransport.Disconnect(m_Host, m_Connection, out error);
                Log("disconnect " + (NetworkError)error);
            }
        }
    }

    bool Send(int channel, string text)
    {
        byte[] bytes = Encoding.ASCII.GetBytes(text);
        byte error;
        return NetworkTransport.Send(m_Host, m_Connection, channel, bytes, bytes.Length, out error);
    }

    // The messages whose time has come; a reliable one the queue refuses is sent again next frame.
    void SendDue()
    {
        int due = Math.Min(m_Count, (int)((Time.realtimeSinceStartup - m_StartedAt) / kPeriod) + 1);
        for (int channel = 0; channel < 3; ++channel)
        {
            while (m_Next[channel] < due)
            {
                int number = m_Next[channel];
                if (!Send(channel, "m " + number + " " + Hash(channel, number)))
                {
                    if (channel != kUnreliable)
                        break;
                    ++m_UnreliableRefused;
                }
                ++m_Next[channel];
            }
        }
    }

    void Anomaly(string text)
    {
        if (++m_Anomalies <= 10)
            Log(text);
    }

    void Take(int channel, string text)
    {
        if (text == "done")
        {
            m_PeerDone = true;
            return;
        }
        string[] parts = text.Split(' ');
        int number;
        uint hash;
        if (parts.Length != 3 || !int.TryParse(parts[1], out number) || !uint.TryParse(parts[2], out hash) || number < 0 ||
            number >= m_Count || hash != Hash(channel, number))
        {
            ++m_BadHash;
            Anomaly("bad message on channel " + channel + " '" + text + "'");
            return;
        }
        if (channel == kReliable)
        {
            if (m_ReliableTimes[number]++ == 0)
                ++m_ReliableDistinct;
            else
            {
                ++m_ReliableTwice;
                Anomaly("reliable " + number + " again");
            }
        }
        else if (channel == kSequenced)
        {
            ++m_SequencedCount;
            if (number != m_LastSequenced + 1)
            {
                ++m_SequencedOutOfOrder;
                Anomaly("sequenced " + number + " after " + m_LastSequenced);
            }
            m_LastSequenced = number;
        }
        else if (m_UnreliableTimes[number]++ == 0)
            ++m_UnreliableDistinct;
        else
        {
            ++m_UnreliableTwice;
            Anomaly("unreliable " + number + " again");
        }
    }

    void Report()
    {
        Log("received reliable " + m_ReliableDistinct + " of " + m_Count + " twice " + m_ReliableTwice + " sequenced " + m_SequencedCount +
            " out of order " + m_SequencedOutOfOrder + " unreliable " + m_UnreliableDistinct + " twice " + m_UnreliableTwice + " bad " + m_BadHash +
            " refused unreliable sends " + m_UnreliableRefused + " dropped before complete " + m_DroppedBeforeComplete);
    }

    void Finish()
    {
        NetworkTransport.Shutdown();
        Log("shutdown started " + NetworkTransport.IsStarted);
        Finished = true;
    }
}
