/*
 * Keeps one connection object per address text and drives it from mainloop through four states:
 * closed, connecting, awaiting the cookie, connected. Received bytes gather in m_In, where
 * ProcessInput cuts them into messages; ProcessMessage passes descriptions to Describe and
 * translates the server's ids of other messages into local ones before calling handlers. Outgoing
 * messages are appended to m_Out and are sent by Flush. Registered names and handlers outlive a
 * lost connection, while Close drops the server's ids and both buffers, so a reconnect builds the
 * mapping again.
 */
#include "Cluster/VRPNConnection.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Input/PlatformTime.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
const char kCookieMagic[] = "vrpn: ver. 07.35";
// The part of the magic both sides must share: the major version.
const size_t kMajorPrefix = 13;  // "vrpn: ver. 07"
const char kTcpPrefix[] = "tcp://";

dynamic_array<VRPNConnection*>& OpenConnections()
{
    static dynamic_array<VRPNConnection*> list(kMemClusterInput);
    return list;
}

// Shared by all connections and measured from the start of the last attempt, not from the loss of
// the connection.
double gRetryInterval = 1.0;

void WriteBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16, 0 stays 0. ProcessInput checks the body
// against kMaxBodySize first, so the addition cannot wrap there.
uint32_t Padded(uint32_t size)
{
    return (size + 7u) & ~7u;
}
}  // namespace

bool ParseVRPNAddress(const char* address, QorvaStr& host, int& port)
{
    if (address == nullptr)
        return false;
    if (strncmp(address, kTcpPrefix, sizeof(kTcpPrefix) - 1) == 0)
        address += sizeof(kTcpPrefix) - 1;
    const char* colon = strrchr(address, ':');
    port = VRPNConnection::kDefaultPort;
    if (colon != nullptr)
    {
        host.assign(address, size_t(colon - address));
        const char* digits = colon + 1;
        // At most five digits keep the value within int for atoi; 99999 passes here and is refused
        // by the range check below.
        if (*digits == '\0' || strlen(digits) > 5)
            return false;
        for (const char* c = digits; *c; ++c)
            if (*c < '0' || *c > '9')
                return false;
        port = atoi(digits);
        if (port < 1 || port > 65535)
            return false;
    }
    else
        host = address;
    return !host.empty();
}

VRPNConnection* VRPNConnection::Acquire(const char* address)
{
    if (address == nullptr || *address == '\0')
        return nullptr;
    for (VRPNConnection* c : OpenConnections())
        if (c->m_Address == address)
        {
            ++c->m_RefCount;
            return c;
        }
    VRPNConnection* c = QORVA_NEW(VRPNConnection, kMemClusterInput)(QorvaStr(address));
    OpenConnections().push_back(c);
    return c;
}

// The last reference destroys the object, so the caller must not use the pointer afterwards. It
// leaves the list first, so that no later Acquire can find it.
void VRPNConnection::Release()
{
    if (--m_RefCount > 0)
        return;
    dynamic_array<VRPNConnection*>& list = OpenConnections();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
        {
            list.erase(list.begin() + i);
            break;
        }
    if (list.empty())
        list.clear_dealloc();
    QORVA_DELETE(this, kMemClusterInput);
}

size_t VRPNConnection::GetOpenConnectionCount()
{
    return OpenConnections().size();
}

void VRPNConnection::SetRetryInterval(double seconds)
{
    gRetryInterval = seconds;
}

// m_LastAttempt starts far in the past, so the first mainloop connects without waiting for the
// retry interval.
VRPNConnection::VRPNConnection(const QorvaStr& address)
    : m_Address(address), m_Port(0), m_RefCount(1), m_Socket(-1), m_State(kClosed), m_LastAttempt(-1e9), m_Sequence(0),
      m_Senders(kMemClusterInput), m_Types(kMemClusterInput), m_RemoteSenders(kMemClusterInput), m_RemoteTypes(kMemClusterInput),
      m_RemoteSenderNames(kMemClusterInput), m_RemoteTypeNames(kMemClusterInput), m_Handlers(kMemClusterInput), m_In(kMemClusterInput),
      m_Out(kMemClusterInput)
{
    if (!ParseVRPNAddress(address.c_str(), m_Host, m_Port))
        printf_console("VRPN: cannot use the server address '%s'\n", address.c_str());
}

VRPNConnection::~VRPNConnection()
{
    if (m_Socket >= 0)
        close(m_Socket);
}

// The id is the index in the list. Names are never removed, so an id stays valid for the life of
// the connection object, across reconnects too.
int32_t VRPNConnection::Register(dynamic_array<QorvaStr>& names, const char* name, bool& added)
{
    const int32_t found = LocalIdOf(names, QorvaStr(name));
    added = found < 0;
    if (found >= 0)
        return found;
    names.push_back(QorvaStr(name));
    return int32_t(names.size() - 1);
}

int32_t VRPNConnection::LocalIdOf(const dynamic_array<QorvaStr>& names, const QorvaStr& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int32_t(i);
    return -1;
}

int32_t VRPNConnection::RegisterSender(const char* name)
{
    bool added;
    const int32_t id = Register(m_Senders, name, added);
    if (added)
    {
        // The server may have described this name before it was registered here, which left -1 in
        // the table. Without this pass its messages would go on being skipped.
        for (size_t i = 0; i < m_RemoteSenderNames.size(); ++i)
            if (m_RemoteSenderNames[i] == m_Senders[id])
                m_RemoteSenders[i] = id;
        // In earlier states DescribeEverything sends the name once the cookie arrives; queueing it
        // while closed would put it ahead of our own cookie.
        if (m_State == kConnected)
            QueueDescription(id, kSenderDescription, m_Senders[id]);
    }
    return id;
}

int32_t VRPNConnection::RegisterType(const char* name)
{
    bool added;
    const int32_t id = Register(m_Types, name, added);
    if (added)
    {
        // Types are matched late in the same way, so it does not matter which side names a type
        // first.
        for (size_t i = 0; i < m_RemoteTypeNames.size(); ++i)
            if (m_RemoteTypeNames[i] == m_Types[id])
                m_RemoteTypes[i] = id;
        if (m_State == kConnected)
            QueueDescription(id, kTypeDescription, m_Types[id]);
    }
    return id;
}

void VRPNConnection::RegisterHandler(int32_t type, int32_t sender, MessageHandler handler, void* userData)
{
    m_Handlers.push_back(Handler{type, sender, handler, userData});
}

void VRPNConnection::UnregisterHandlers(void* userData)
{
    // Walking backwards lets erase shift the later entries without skipping any.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i].userData == userData)
            m_Handlers.erase(m_Handlers.begin() + i);
}

void VRPNConnection::StartConnecting()
{
    // Set before anything can fail, so that an unresolved host or a refused connect also waits out
    // the retry interval.
    m_LastAttempt = GetPlatformTimeSeconds();
    if (m_Host.empty())
        return;
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    char port[8];
    snprintf(port, sizeof(port), "%d", m_Port);
    if (getaddrinfo(m_Host.c_str(), port, &hints, &found) != 0 || found == nullptr)
        return;
    m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_Socket < 0)
    {
        freeaddrinfo(found);
        return;
    }
    const int one = 1;
    setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    const int result = connect(m_Socket, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    // On a non-blocking socket EINPROGRESS is the usual answer; the state then stays kConnecting
    // until mainloop finds the socket writable.
    if (result != 0 && errno != EINPROGRESS)
    {
        close(m_Socket);
        m_Socket = -1;
        return;
    }
    m_State = kConnecting;
    // Our cookie goes first; the server's is checked when it arrives.
    uint8_t cookie[kCookieSize] = {};
    memcpy(cookie, kCookieMagic, sizeof(kCookieMagic) - 1);
    // The magic takes 16 bytes and this text 3; the remaining 5 of the 24 stay zero.
    memcpy(cookie + sizeof(kCookieMagic) - 1, "  0", 3);
    m_Out.insert(m_Out.end(), cookie, cookie + kCookieSize);
    if (result == 0)
        FinishConnecting();
}

// SO_ERROR holds the outcome of the attempt. A failure closes with a null reason, so an absent
// server does not print a line at every retry.
void VRPNConnection::FinishConnecting()
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    {
        Close(nullptr);
        return;
    }
    m_State = kAwaitingCookie;
}

// Clearing m_In invalidates pointers into it, such as the header ProcessInput is working on, so
// callers must return at once. Local names, handlers and the sequence counter are kept.
void VRPNConnection::Close(const char* reason)
{
    if (reason != nullptr)
        printf_console("VRPN: closing the connection to %s: %s\n", m_Address.c_str(), reason);
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
    m_State = kClosed;
    m_In.clear();
    m_Out.clear();
    m_RemoteSenders.clear();
    m_RemoteTypes.clear();
    m_RemoteSenderNames.clear();
    m_RemoteTypeNames.clear();
}

bool VRPNConnection::Flush()
{
    size_t sent = 0;
    while (sent < m_Out.size())
    {
        // The kernel may take only part of the data; the rest stays at the front of m_Out for the
        // next call. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a
        // SIGPIPE.
        const ssize_t n = send(m_Socket, m_Out.data() + sent, m_Out.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    m_Out.erase(m_Out.begin(), m_Out.begin() + sent);
    return true;
}

bool VRPNConnection::ReadArrived()
{
    uint8_t chunk[16384];
    for (;;)
    {
        const ssize_t n = recv(m_Socket, chunk, sizeof(chunk), 0);
        if (n > 0)
        {
            m_In.insert(m_In.end(), chunk, chunk + n);
            // Processing after each chunk keeps m_In from growing beyond one unfinished message
            // plus a chunk. On false the connection is already closed, so the socket must not be
            // read again.
            if (!ProcessInput())
                return false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        Close(n == 0 ? "the server closed it" : strerror(errno));
        return false;
    }
}

bool VRPNConnection::TakeStreamBytes(const uint8_t* data, size_t size)
{
    // A stream fed by hand starts at the cookie, and so does the next call after an error has
    // closed it.
    if (m_State == kClosed || m_State == kConnecting)
        m_State = kAwaitingCookie;
    m_In.insert(m_In.end(), data, data + size);
    const bool open = ProcessInput();
    // Nothing is sent without a socket.
    m_Out.clear();
    return open;
}

bool VRPNConnection::ProcessInput()
{
    // Counts the bytes used so far. They are erased once after the loop, as erasing per message
    // would shift the rest of the buffer each time.
    size_t at = 0;
    if (m_State == kAwaitingCookie)
    {
        if (m_In.size() < kCookieSize)
            return true;
        // Only the major version is compared: 07.20 is accepted, 08.00 is refused.
        if (memcmp(m_In.data(), kCookieMagic, kMajorPrefix) != 0)
        {
            Close("the server's cookie is not of major version 07");
            return false;
        }
        at = kCookieSize;
        m_State = kConnected;
        DescribeEverything();
    }
    while (m_State == kConnected && m_In.size() - at >= kHeaderSize)
    {
        const uint8_t* header = m_In.data() + at;
        const uint32_t length = VRPNReadBE32(header);
        // The lower bound is tested first because the subtraction would otherwise wrap.
        if (length < kHeaderSize || length - kHeaderSize > kMaxBodySize)
        {
            Close("a message of a bad length");
            return false;
        }
        const uint32_t bodySize = length - kHeaderSize;
        // The length field leaves out the padding: a body of 13 bytes has length 37 but occupies
        // 24 + 16 = 40 bytes. Until all 40 have arrived the message waits in m_In.
        const size_t whole = kHeaderSize + Padded(bodySize);
        if (m_In.size() - at < whole)
            break;
        if (!ProcessMessage(header, header + kHeaderSize, bodySize))
            return false;
        at += whole;
    }
    if (m_State != kClosed)
        m_In.erase(m_In.begin(), m_In.begin() + at);
    return m_State != kClosed;
}

bool VRPNConnection::ProcessMessage(const uint8_t* header, const uint8_t* body, uint32_t bodySize)
{
    VRPNMessage message;
    message.seconds = int32_t(VRPNReadBE32(header + 4));
    message.microseconds = int32_t(VRPNReadBE32(header + 8));
    const int32_t sender = int32_t(VRPNReadBE32(header + 12));
    const int32_t type = int32_t(VRPNReadBE32(header + 16));
    // In a description the sender field carries the id being described, and the type field tells
    // whether it names a sender or a type.
    if (type == kSenderDescription || type == kTypeDescription)
        return Describe(body, bodySize, sender, type == kTypeDescription);
    // Other system messages carry nothing a remote reads.
    if (type < 0)
        return true;
    // Ids the server has not described, or whose names are not registered here, are skipped
    // without closing the connection.
    if (type >= int32_t(m_RemoteTypes.size()) || sender < 0 || sender >= int32_t(m_RemoteSenders.size()))
        return true;
    message.type = m_RemoteTypes[type];
    message.sender = m_RemoteSenders[sender];
    if (message.type < 0 || message.sender < 0)
        return true;
    // The body points into m_In, so a handler must copy whatever it needs after it returns.
    message.body = body;
    message.bodySize = bodySize;
    for (size_t i = 0; i < m_Handlers.size(); ++i)
    {
        const Handler& h = m_Handlers[i];
        if (h.type == message.type && (h.sender < 0 || h.sender == message.sender))
            h.handler(h.userData, message);
    }
    return true;
}

bool VRPNConnection::Describe(const uint8_t* body, uint32_t bodySize, int32_t remoteId, bool isType)
{
    if (remoteId < 0 || remoteId >= kMaxRemoteIds)
    {
        Close("a description of an id out of range");
        return false;
    }
    if (bodySize < 4)
    {
        Close("a description shorter than its length field");
        return false;
    }
    const uint32_t nameLength = VRPNReadBE32(body);
    // The length counts the closing zero: "Tracker0" comes as 9 and needs a body of at least 13
    // bytes. The bounds are tested before the last byte is read.
    if (nameLength < 1 || nameLength > bodySize - 4 || body[4 + nameLength - 1] != 0)
    {
        Close("a description of a bad length");
        return false;
    }
    const QorvaStr name(reinterpret_cast<const char*>(body + 4), nameLength - 1);
    dynamic_array<int32_t>& ids = isType ? m_RemoteTypes : m_RemoteSenders;
    dynamic_array<QorvaStr>& names = isType ? m_RemoteTypeNames : m_RemoteSenderNames;
    // Ids may arrive in any order; gaps get -1, which ProcessMessage skips. Both tables grow
    // together so that one index serves both.
    if (size_t(remoteId) >= ids.size())
    {
        ids.resize_initialized(size_t(remoteId) + 1, -1);
        names.resize_initialized(size_t(remoteId) + 1);
    }
    names[remoteId] = name;
    ids[remoteId] = LocalIdOf(isType ? m_Types : m_Senders, name);
    return true;
}

void VRPNConnection::QueueMessage(int32_t sender, int32_t type, const void* body, uint32_t bodySize)
{
    timeval now;
    gettimeofday(&now, nullptr);
    uint8_t header[kHeaderSize];
    WriteBE32(header, kHeaderSize + bodySize);
    WriteBE32(header + 4, uint32_t(now.tv_sec));
    WriteBE32(header + 8, uint32_t(now.tv_usec));
    WriteBE32(header + 12, uint32_t(sender));
    WriteBE32(header + 16, uint32_t(type));
    WriteBE32(header + 20, m_Sequence++);
    m_Out.insert(m_Out.end(), header, header + kHeaderSize);
    const uint8_t* bytes = static_cast<const uint8_t*>(body);
    m_Out.insert(m_Out.end(), bytes, bytes + bodySize);
    m_Out.resize_initialized(m_Out.size() + (Padded(bodySize) - bodySize), 0);
}

void VRPNConnection::QueueDescription(int32_t id, int32_t kind, const QorvaStr& name)
{
    // The array starts as zeros, so the byte after the copied name is the terminator that the
    // length counts.
    dynamic_array<uint8_t> body(4 + name.size() + 1, uint8_t(0), kMemTempAlloc);
    WriteBE32(body.data(), uint32_t(name.size() + 1));
    memcpy(body.data() + 4, name.data(), name.size());
    QueueMessage(id, kind, body.data(), uint32_t(body.size()));
}

// Runs when the server's cookie is accepted, so after a reconnect every name is described again
// under its old id.
void VRPNConnection::DescribeEverything()
{
    for (size_t i = 0; i < m_Senders.size(); ++i)
        QueueDescription(int32_t(i), kSenderDescription, m_Senders[i]);
    for (size_t i = 0; i < m_Types.size(); ++i)
        QueueDescription(int32_t(i), kTypeDescription, m_Types[i]);
}

// One call can pass through several states: a connect that succeeds at once goes on to send the
// cookie and read. While the server's cookie is still awaited the answer is -1.
int VRPNConnection::mainloop()
{
    if (m_State == kClosed)
    {
        if (GetPlatformTimeSeconds() - m_LastAttempt < gRetryInterval)
            return -1;
        StartConnecting();
        if (m_State == kClosed)
            return -1;
    }
    if (m_State == kConnecting)
    {
        // Writable means the connect finished, one way or the other.
        pollfd ready = {m_Socket, POLLOUT, 0};
        if (poll(&ready, 1, 0) <= 0)
            return -1;
        FinishConnecting();
        if (m_State == kClosed)
            return -1;
    }
    if (!Flush())
    {
        Close(strerror(errno));
        return -1;
    }
    if (!ReadArrived())
        return -1;
    // Accepting the cookie queues the descriptions, and this second pass sends them now instead of
    // at the next call.
    if (!Flush())
    {
        Close(strerror(errno));
        return -1;
    }
    return m_State == kConnected ? 0 : -1;
}
