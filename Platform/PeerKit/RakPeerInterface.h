#pragma once
// One network peer over a UDP socket: it connects to other peers or accepts their connections and
// carries messages between them, reliable and ordered or not, with connection notifications, time-outs,
// keep-alive pings (which also keep the peers' clocks in step for stamped messages), an incoming
// password and connection limit, unconnected pings, and remote procedure calls by name.
//
// A started peer runs its socket on a network thread of its own and queues what arrives for the
// caller's Receive. For tests the peer can instead run on the caller's thread (`Update`) and read a
// clock the test sets, so that no time-out or resend depends on how fast the machine is.

#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/PeerTypes.h"

#include <cstdint>
#include <functional>

class RakPeerInterface;

// What a remote procedure receives: its data, who called and the peer it arrived at.
struct RPCParameters
{
    const uint8_t* input;
    uint32_t numberOfBitsOfData;
    SystemAddress sender;
    RakPeerInterface* recipient;
    const char* functionName = nullptr;
    // The sender's stamp in this peer's clock (ms), when the call was stamped.
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
};

typedef void (*RPCFunction)(RPCParameters* parameters);

namespace RakNet
{
// The peers' millisecond clock (monotonic; the clock of every stamp).
uint64_t GetTime();
}

// A plugin sees every received message first and may take it (its own protocol's messages).
class PluginInterface
{
public:
    virtual ~PluginInterface() {}
    virtual void OnAttach(RakPeerInterface* peer) = 0;
    virtual void OnDetach() = 0;
    // True when the plugin took the message (it is then released, not handed out).
    virtual bool OnReceive(Packet* packet) = 0;
};

class RakPeerInterface
{
public:
    RakPeerInterface();
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    // Binds the socket and starts the network thread. maxConnections counts incoming and outgoing
    // connections together; threadSleepTimer is the thread's wait between socket polls (ms).
    bool Startup(uint16_t maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors,
                 unsigned socketDescriptorCount, int threadPriority = -99999);
    // Tells every connected system that this peer leaves and waits up to blockDuration ms for them
    // to confirm, then closes the socket. Nothing is queued for Receive afterwards.
    void Shutdown(unsigned blockDuration, uint8_t orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const;

    // Starts a connection attempt: a request every timeBetweenSendConnectionAttemptsMS, at most
    // sendConnectionAttemptCount of them, then ID_CONNECTION_ATTEMPT_FAILED. timeoutTime is the
    // connection's silence limit in ms (0: the peer's default). False for a bad address or when the
    // system is already connected or being connected to.
    bool Connect(const char* host, uint16_t remotePort, const char* passwordData, int passwordDataLength,
                 unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
                 unsigned timeBetweenSendConnectionAttemptsMS = 500, uint32_t timeoutTime = 0);
    // Ends a connection (or drops a connection attempt). The closing end hears its own close as the
    // connection's end, once: ID_DISCONNECTION_NOTIFICATION at once for a silent close, or when the
    // other end confirmed the notification; ID_CONNECTION_LOST when no confirmation came within the
    // linger time. A silent close of a closing connection ends it at once (still heard once).
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t orderingChannel = 0,
                         PacketPriority priority = LOW_PRIORITY);
    bool IsConnected(const SystemAddress& address) const;
    uint16_t NumberOfConnections() const;

    void SetMaximumIncomingConnections(uint16_t numberAllowed);
    uint16_t GetMaximumIncomingConnections() const;
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);
    // Copies at most *passwordDataLength bytes and sets it to the password's length; with a null
    // buffer only the length.
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) const;

    // A secured peer encrypts the connections it accepts from then on (X25519 keys agreed in the
    // handshake, AES-256-GCM per datagram, a datagram that does not open is dropped and reported once
    // as ID_MODIFIED_PACKET); keys given here are not used: each start makes a pair of its own.
    void InitializeSecurity(const char* publicKey, const char* privateKey);
    void DisableSecurity();
    bool IsSecurityInitialized() const;

    // Keep-alive pings run on every connection; with the occasional ping their answers also
    // measure the clock difference that stamped messages are corrected by.
    void SetOccasionalPing(bool doPing);

    // Sends to one system, or with broadcast to every connected system except `target`.
    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast);
    bool Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, const SystemAddress& target, bool broadcast);
    // The next queued packet or null; every packet goes back through DeallocatePacket. Attached
    // plugins see each packet first.
    Packet* Receive();
    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);
    // Queues a message for Receive as if `from` had sent it (a plugin's results).
    void PushBackPacket(const uint8_t* data, uint32_t length, const SystemAddress& from);
    void DeallocatePacket(Packet* packet);

    // An unconnected ping: the system answers with its time and the answer arrives as ID_PONG
    // (the id, then this peer's send time as 4 bytes, network order).
    bool Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections);
    int GetLastPing(const SystemAddress& address) const;
    int GetAveragePing(const SystemAddress& address) const;

    // The local bound address (for UNASSIGNED_SYSTEM_ADDRESS), or the local end of a connection.
    SystemAddress GetInternalID(const SystemAddress& address = UNASSIGNED_SYSTEM_ADDRESS) const;
    // How the other end of a connection sees this peer (for UNASSIGNED_SYSTEM_ADDRESS: as the first
    // connection's other end saw it, else the local address).
    SystemAddress GetExternalID(const SystemAddress& address) const;
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;

    // Remote procedures by name. A call message is ID_RPC, the name (string code), the data's bit
    // count (32 bits) and the data; HandleRPCPacket runs the registered function.
    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer);
    void UnregisterAsRemoteProcedureCall(const char* uniqueID);
    bool RPC(const char* uniqueID, const char* data, uint32_t bitLength, PacketPriority priority, PacketReliability reliability,
             uint8_t orderingChannel, const SystemAddress& target, bool broadcast, bool includeTimestamp);
    // The same with a given stamp (when `timestamp` is set) and `prefix` bytes in front of the whole
    // call (a relay id and header, for calls that travel through a relay).
    bool RPC(const char* uniqueID, const char* data, uint32_t bitLength, PacketPriority priority, PacketReliability reliability,
             uint8_t orderingChannel, const SystemAddress& target, bool broadcast, bool includeTimestamp, const uint64_t* timestamp,
             const uint8_t* prefix, size_t prefixLength);
    // The peer's millisecond clock (the test clock when one is set).
    uint64_t GetClock() const;
    // Null when the call ran; otherwise what was wrong with the message.
    const char* HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender);

    // Test hooks. Before Startup: run on the caller's thread (no network thread; the caller calls
    // Update). At any time: the millisecond clock the peer reads instead of RakNet::GetTime.
    void SetRunOnCallerThread(bool callerThread);
    void SetClock(std::function<uint64_t()> clock);
    // One pass over the socket and the timers; waits up to waitMs for a datagram first.
    void Update(int waitMs);
    // The default silence limit of new connections (ms).
    void SetDefaultTimeout(uint32_t milliseconds);
    // Handles a datagram as if the socket had received it from `from`.
    void TakeDatagram(const SystemAddress& from, const uint8_t* data, size_t length);

    struct State;

private:
    State* m_State;
};

// Hands out and takes back peers.
class RakNetworkFactory
{
public:
    static RakPeerInterface* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
};
