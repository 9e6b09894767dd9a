using System;

namespace QorvaEngine.Networking
{
    // What Receive found.
    public enum NetworkEventType { DataEvent = 0, ConnectEvent = 1, DisconnectEvent = 2, Nothing = 3, BroadcastEvent = 4 }

    // The one-byte error code of every transport operation.
    public enum NetworkError
    {
        Ok = 0, BadHost = 1, BadConnection = 2, BadChannel = 3, NoFreeResources = 4, MalformedMessage = 5, Timeout = 6,
        MessageTooLong = 7, WrongOperation = 8, LibraryVersionMismatch = 9, ChannelConfigMismatch = 10
    }

    // The quality of service of a channel.
    public enum QosType
    {
        Unreliable = 0, UnreliableFragmented = 1, UnreliableSequenced = 2, Reliable = 3, ReliableFragmented = 4,
        ReliableSequenced = 5, LatestState = 6, ReliableLatestState = 7, AllCost = 8
    }

    // The transport's own settings (one per Init).
    public class GlobalConfig
    {
        public uint ThreadAwakeTimeout = 10;
        public byte ReactorModel = 0;
        public ushort ReactorMaximumReceivedMessages = 1024;
        public ushort ReactorMaximumSentMessages = 1024;
        public ushort MaxPacketSize = 2000;
    }

    // The settings of a connection and its channels.
    public class ConnectionConfig
    {
        public ushort PacketSize = 1500;
        public ushort FragmentSize = 500;
        public uint ResendTimeout = 1200;
        public uint DisconnectTimeout = 2000;
        public uint ConnectTimeout = 2000;
        public uint MinUpdateTimeout = 10;
        public uint PingTimeout = 500;
        public uint ReducedPingTimeout = 100;
        public uint AllCostTimeout = 20;
        public byte NetworkDropThreshold = 5;
        public byte OverflowDropThreshold = 5;
        public byte MaxConnectionAttempt = 10;
        public uint AckDelay = 33;
        public ushort MaxCombinedReliableMessageSize = 100;
        public ushort MaxCombinedReliableMessageCount = 10;
        public ushort MaxSentMessageQueueSize = 1024;
        public bool IsAcksLong = false;
        public bool UsePlatformSpecificProtocols = false;
        public ushort WebSocketReceiveBufferMaxSize = 0;
        internal System.Collections.Generic.List<QosType> m_Channels = new System.Collections.Generic.List<QosType>();

        public byte AddChannel(QosType value)
        {
            if (m_Channels.Count >= 255)
                throw new ArgumentOutOfRangeException("value", "a connection holds at most 255 channels");
            m_Channels.Add(value);
            return (byte)(m_Channels.Count - 1);
        }
        public QosType GetChannel(byte index)
        {
            if (index >= m_Channels.Count)
                throw new ArgumentOutOfRangeException("index", "requested channel greater than channel size");
            return m_Channels[index];
        }
        public int ChannelCount { get { return m_Channels.Count; } }
    }

    // How many connections a host serves with the default configuration, and which take special ones.
    public class HostTopology
    {
        public ConnectionConfig DefaultConfig;
        public int MaxDefaultConnections;
        public ushort ReceivedMessagePoolSize = 1024;
        public ushort SentMessagePoolSize = 1024;
        public float MessagePoolSizeGrowthFactor = 0.75f;
        internal System.Collections.Generic.List<ConnectionConfig> m_SpecialConfigs =
            new System.Collections.Generic.List<ConnectionConfig>();

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            DefaultConfig = defaultConfig;
            MaxDefaultConnections = maxDefaultConnections;
        }
        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            m_SpecialConfigs.Add(config);
            return m_SpecialConfigs.Count;
        }
    }
}
