#pragma once
// The client side of a VRPN connection: one TCP stream to a device server, shared by every remote
// that names the same server. Both sides first send a 24-byte cookie whose major version must be
// 07; then each describes the senders and message types it registered, and the server sends its
// reports. Messages are big-endian: a 24-byte header (length = 24 + body, seconds, microseconds,
// sender id, type id, sequence) and the body padded to 8 bytes. Reading never blocks: mainloop
// takes what has arrived and dispatches every complete message to the handlers of its local type.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// One received user message, its ids already the local ones.
struct VRPNMessage
{
    int32_t seconds;
    int32_t microseconds;
    int32_t sender;
    int32_t type;
    const uint8_t* body;
    uint32_t bodySize;
};

class VRPNConnection
{
public:
    typedef void (*MessageHandler)(void* userData, const VRPNMessage& message);

    enum
    {
        kDefaultPort = 3883,
        kCookieSize = 24,
        kHeaderSize = 24,
        // The largest body a message may carry; a longer length closes the connection.
        kMaxBodySize = 65536,
        // Ids a description may name; a larger one closes the connection.
        kMaxRemoteIds = 4096,
        kSenderDescription = -1,
        kTypeDescription = -2
    };

    // The shared connection to "host[:port]" (a "tcp://" prefix accepted), made on first use; each
    // Acquire is matched by one Release. Null for an empty address.
    static VRPNConnection* Acquire(const char* address);
    void Release();
    // Only Release destroys a connection.
    ~VRPNConnection();

    // Local ids of names; registering the same name again answers the same id. Names are
    // described to the server as soon as the connection stands.
    int32_t RegisterSender(const char* name);
    int32_t RegisterType(const char* name);
    // Calls `handler` for each message of the local type from the sender (-1: any sender).
    void RegisterHandler(int32_t type, int32_t sender, MessageHandler handler, void* userData);
    void UnregisterHandlers(void* userData);

    // Connects when not connected (at most once per retry interval), sends what is pending, reads
    // what has arrived and dispatches it. Answers 0, or -1 when the connection is down.
    int mainloop();
    // The cookies have been exchanged and the stream is open.
    bool connected() const { return m_State == kConnected; }
    const QorvaStr& GetAddress() const { return m_Address; }

    // Seconds between connection attempts (tests shorten it).
    static void SetRetryInterval(double seconds);
    // Takes bytes as if the stream had delivered them, the server's cookie first; false once they
    // closed the connection (for the stream reader's fuzz target).
    bool TakeStreamBytes(const uint8_t* data, size_t size);
    static size_t GetOpenConnectionCount();

private:
    enum State
    {
        kClosed,
        kConnecting,
        kAwaitingCookie,
        kConnected
    };
    struct Handler
    {
        int32_t type;
        int32_t sender;
        MessageHandler handler;
        void* userData;
    };

    explicit VRPNConnection(const QorvaStr& address);
    VRPNConnection(const VRPNConnection&) = delete;
    VRPNConnection& operator=(const VRPNConnection&) = delete;

    void StartConnecting();
    void FinishConnecting();
    void Close(const char* reason);
    bool Flush();
    bool ReadArrived();
    bool ProcessInput();
    bool ProcessMessage(const uint8_t* header, const uint8_t* body, uint32_t bodySize);
    bool Describe(const uint8_t* body, uint32_t bodySize, int32_t remoteId, bool isType);
    void QueueMessage(int32_t sender, int32_t type, const void* body, uint32_t bodySize);
    void QueueDescription(int32_t id, int32_t kind, const QorvaStr& name);
    void DescribeEverything();
    static int32_t Register(dynamic_array<QorvaStr>& names, const char* name, bool& added);
    static int32_t LocalIdOf(const dynamic_array<QorvaStr>& names, const QorvaStr& name);

    QorvaStr m_Address;
    QorvaStr m_Host;
    int m_Port;
    int m_RefCount;
    int m_Socket;
    State m_State;
    double m_LastAttempt;
    uint32_t m_Sequence;
    dynamic_array<QorvaStr> m_Senders;
    dynamic_array<QorvaStr> m_Types;
    // Local ids of the server's ids (-1 where the name is not one of ours).
    dynamic_array<int32_t> m_RemoteSenders;
    dynamic_array<int32_t> m_RemoteTypes;
    dynamic_array<QorvaStr> m_RemoteSenderNames;
    dynamic_array<QorvaStr> m_RemoteTypeNames;
    dynamic_array<Handler> m_Handlers;
    dynamic_array<uint8_t> m_In;
    dynamic_array<uint8_t> m_Out;
};

// Big-endian fields of the wire format.
inline uint32_t VRPNReadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline double VRPNReadBEDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// "host[:port]" of a connection name without its "tcp://" prefix, split into host and port; false
// for an empty host or a port that is not a number from 1 to 65535.
bool ParseVRPNAddress(const char* address, QorvaStr& host, int& port);
