using System;

namespace QorvaEngine.Networking
{
    // The native records behind the configuration classes; each keeps the record's address in its
    // first field until Dispose.
    public sealed partial class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal(GlobalConfig config)
        {
            InitWrapper();
            if (config == null)
                return;
            InitThreadAwakeTimeout(config.ThreadAwakeTimeout);
            InitReactorModel(config.ReactorModel);
            InitReactorMaximumReceivedMessages(config.ReactorMaximumReceivedMessages);
            InitReactorMaximumSentMessages(config.ReactorMaximumSentMessages);
            InitMaxPacketSize(config.MaxPacketSize);
        }
        ~GlobalConfigInternal() { Dispose(); }
    }

    public sealed partial class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionConfigInternal(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            InitPacketSize(config.PacketSize);
            InitFragmentSize(config.FragmentSize);
            InitResendTimeout(config.ResendTimeout);
            InitDisconnectTimeout(config.DisconnectTimeout);
            InitConnectTimeout(config.ConnectTimeout);
            InitMinUpdateTimeout(config.MinUpdateTimeout);
            InitPingTimeout(config.PingTimeout);
            InitReducedPingTimeout(config.ReducedPingTimeout);
            InitAllCostTimeout(config.AllCostTimeout);
            InitNetworkDropThreshold(config.NetworkDropThreshold);
            InitOverflowDropThreshold(config.OverflowDropThreshold);
            InitMaxConnectionAttempt(config.MaxConnectionAttempt);
            InitAckDelay(config.AckDelay);
            InitMaxCombinedReliableMessageSize(config.MaxCombinedReliableMessageSize);
            InitMaxCombinedReliableMessageCount(config.MaxCombinedReliableMessageCount);
            InitMaxSentMessageQueueSize(config.MaxSentMessageQueueSize);
            InitUsePlatformSpecificProtocols(config.UsePlatformSpecificProtocols);
            InitWebSocketReceiveBufferMaxSize(config.WebSocketReceiveBufferMaxSize);
            InitIsAcksLong(config.IsAcksLong);
            foreach (QosType channel in config.m_Channels)
                AddChannel((int)channel);
        }
        ~ConnectionConfigInternal() { Dispose(); }
    }

    public sealed partial class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(HostTopology topology)
        {
            using (ConnectionConfigInternal config = new ConnectionConfigInternal(topology.DefaultConfig))
                InitWrapper(config, topology.MaxDefaultConnections);
            foreach (ConnectionConfig special in topology.m_SpecialConfigs)
                using (ConnectionConfigInternal config = new ConnectionConfigInternal(special))
                    AddSpecialConnectionConfigWrapper(config);
            InitReceivedPoolSize(topology.ReceivedMessagePoolSize);
            InitSentMessagePoolSize(topology.SentMessagePoolSize);
            InitMessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor);
        }
        ~HostTopologyInternal() { Dispose(); }
    }

    // The values of a simulated connection (this player refuses simulated connects).
    public sealed partial class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage)
        {
            InitWrapper(outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, packetLossPercentage);
        }
        ~ConnectionSimulatorConfig() { Dispose(); }
    }
}
