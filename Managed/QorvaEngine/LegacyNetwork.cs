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

    // One machine of the game: its player index.
    public struct NetworkPlayer
    {
        internal int index;

        public override string ToString() { return index.ToString(); }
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

        public static void Disconnect() { Disconnect(200); }
    }
}
