using System;

namespace QorvaEngine.Networking
{
    // The engine's message transport: hosts, connections and channels over UDP.
    public static partial class NetworkTransport
    {
        public static void Init() { InitWithNoParameters(); }

        public static void Init(GlobalConfig config)
        {
            using (GlobalConfigInternal native = new GlobalConfigInternal(config))
                InitWithParameters(native);
        }

        public static int AddHost(HostTopology topology, int port, string ip)
        {
            if (topology == null)
                throw new NullReferenceException("topology is not defined");
            using (HostTopologyInternal native = new HostTopologyInternal(topology))
                return ip == null ? AddHostWrapperWithoutIp(native, port, 0, 0) : AddHostWrapper(native, ip, port, 0, 0);
        }

        public static int AddHost(HostTopology topology, int port) { return AddHost(topology, port, null); }
        public static int AddHost(HostTopology topology) { return AddHost(topology, 0, null); }

        // The one web-socket host (its id is 65534): browser clients reach the game through it with
        // the same Receive, Send and Disconnect calls; each binary frame is one message behind its
        // channel byte.
        public static int AddWebSocketHost(HostTopology topology, int port, string ip)
        {
            if (topology == null)
                throw new NullReferenceException("topology is not defined");
            using (HostTopologyInternal native = new HostTopologyInternal(topology))
                return ip == null ? AddWsHostWrapperWithoutIp(native, port) : AddWsHostWrapper(native, ip, port);
        }
        public static int AddWebSocketHost(HostTopology topology, int port) { return AddWebSocketHost(topology, port, null); }

        // Advertises the host's port to every broadcast address of the machine on broadcastPort, every
        // timeout milliseconds, with the data (if any) for the hosts whose credentials match.
        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer,
                                                   int size, int timeout, out byte error)
        {
            if (buffer != null && buffer.Length < size)
                throw new ArgumentOutOfRangeException("buffer.Length = " + buffer.Length + " but size = " + size);
            return buffer == null ? StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error)
                                  : StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout, out error);
        }
        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, int timeout, out byte error)
        {
            return StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error);
        }

        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            if (buffer == null)
                throw new NullReferenceException("send buffer is not initialized");
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        // Connects to a socket address in the runtime's layout (family, port, address).
        public static int ConnectEndPoint(int hostId, byte[] socketAddress, int exceptionConnectionId, out byte error)
        {
            if (socketAddress == null)
                throw new NullReferenceException("end point is not defined");
            return Internal_ConnectEndPoint(hostId, socketAddress, socketAddress.Length, exceptionConnectionId, out error);
        }
    }
}
