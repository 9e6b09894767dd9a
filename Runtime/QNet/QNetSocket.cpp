/*
 * Opens, sizes, reads and writes datagram sockets and converts between numeric address texts and
 * socket addresses. A host's handle comes bound but blocking from OpenHostSocket; a UdpSocket that
 * adopts it makes it non-blocking and from then on closes it. SendTo and ReceiveFrom clear errno
 * on success and leave it set on failure, where CheckSocketError can read it. Callers see the
 * families as 2 and 23, while the system calls get AF_INET and AF_INET6.
 */
#include "QNet/QNetSocket.h"

#include "QNet/QNetLog.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Asks for close-on-exec at creation, so that a program started meanwhile does not inherit the
// handle. A kernel that does not know the flag answers EINVAL; the handle is then marked in a
// second call.
int CreateSocket(int osFamily)
{
    int handle = socket(osFamily, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0 && errno == EINVAL)
    {
        handle = socket(osFamily, SOCK_DGRAM, 0);
        if (handle >= 0)
            fcntl(handle, F_SETFD, FD_CLOEXEC);
    }
    return handle;
}

// Must come before bind, since Linux refuses this change on a bound socket.
bool SwitchToDualMode(int handle)
{
    int off = 0;
    return setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0;
}
}  // namespace

const char* SystemErrorText(int error)
{
    static char text[1024];
    // The GNU strerror_r may return a constant string instead of filling the buffer; it is copied
    // in so that the loop below can replace line breaks in it.
    const char* message = strerror_r(error, text, sizeof(text));
    if (message != text)
        snprintf(text, sizeof(text), "%s", message);
    for (char* c = text; *c; ++c)
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    return text;
}

// With a result of -1 and errno EAGAIN, a `tolerated` of EAGAIN gives false without a log line; a
// `tolerated` of 0 lets no error pass.
bool CheckSocketError(int result, const char* text, int tolerated)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    // Saved first, because the calls that build and write the log line may change errno.
    const int error = errno;
    if (tolerated != 0 && error == tolerated)
        return false;
    if (text != nullptr)
        QNetError("Socket: %s, error: %s(%d)", text, SystemErrorText(error), error);
    return true;
}

UdpSocket::UdpSocket() : m_Handle(CreateSocket(AF_INET)), m_Owned(true), m_Family(kFamilyIPv4)
{
    CheckSocketError(m_Handle, "unable to create socket");
}

UdpSocket::UdpSocket(int handle, int family) : m_Handle(handle), m_Owned(handle >= 0), m_Family(family)
{
    if (handle < 0)
        return;
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0)
    {
        CheckSocketError(-1, "failed to set blocking mode");
        // The handle belongs to the object from the call on, even on failure: it is closed here,
        // and the caller must not close it again.
        close(handle);
        m_Handle = -1;
        m_Owned = false;
        QNetConsole("Error: cannot set socket in non block mode\n");
    }
}

UdpSocket::~UdpSocket() { Close(); }

void UdpSocket::Close()
{
    if (m_Owned && m_Handle >= 0)
        close(m_Handle);
    // Resetting both members makes a second Close, or the destructor after one, do nothing.
    m_Handle = -1;
    m_Owned = false;
}

int UdpSocket::SendTo(const void* bytes, size_t length, const void* address, int addressLength)
{
    const ssize_t sent = sendto(m_Handle, bytes, length, MSG_NOSIGNAL, static_cast<const sockaddr*>(address),
                                socklen_t(addressLength));
    if (sent >= 0)
        errno = 0;
    return int(sent);
}

int UdpSocket::ReceiveFrom(void* buffer, size_t size, void* address, int* addressLength)
{
    // On entry addressLength is the room at `address`. A datagram of 2000 bytes read into a buffer
    // of 1500 returns 2000 with 1500 bytes written, so the result must be compared with `size`
    // before it is used as a length.
    socklen_t length = socklen_t(*addressLength);
    // MSG_TRUNC: the datagram's whole length, so that a caller can tell a datagram that did not fit.
    const ssize_t received = recvfrom(m_Handle, buffer, size, MSG_TRUNC, static_cast<sockaddr*>(address), &length);
    *addressLength = int(length);
    if (received >= 0)
        errno = 0;
    return int(received);
}

bool UdpSocket::EnableBroadcast()
{
    // Linux refuses a send to a broadcast address with EACCES unless this option is on.
    int on = 1;
    return setsockopt(m_Handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

// A socket bound to port 0 gets its port from the system, and this tells which one. The storage
// below has room for either family, as the handle's is not known beforehand.
int LocalPort(int handle)
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

namespace
{
// A socket buffer's size as it holds data: the kernel doubles what it is asked for (the other half
// is its own bookkeeping) and reports the doubled size.
int BufferSize(int handle, int option)
{
    int size = 0;
    socklen_t length = sizeof(size);
    if (getsockopt(handle, SOL_SOCKET, option, &size, &length) != 0)
        return 0;
    return size / 2;
}

// Asks for `bytes` unless the buffer already holds that many; answers what it holds then.
int GrowBuffer(int handle, int option, int bytes)
{
    const int held = BufferSize(handle, option);
    if (held >= bytes)
        return held;
    // The result is not checked: Linux cuts a request above its limit without an error, so only
    // reading the size back tells what was granted.
    setsockopt(handle, SOL_SOCKET, option, &bytes, sizeof(bytes));
    return BufferSize(handle, option);
}
}  // namespace

SocketBufferSizes SizeSocketBuffers(int handle, size_t wanted)
{
    SocketBufferSizes sizes;
    if (handle < 0 || wanted == 0)
        return sizes;
    // 65,535 times 65,535 is 4,294,836,225, more than an int holds; it is asked as 2,147,483,647
    // instead of being changed by the cast.
    const int bytes = int(std::min<size_t>(wanted, size_t(INT_MAX)));
    sizes.receiveAsked = sizes.sendAsked = bytes;
    sizes.receiveGot = GrowBuffer(handle, SO_RCVBUF, bytes);
    sizes.sendGot = GrowBuffer(handle, SO_SNDBUF, bytes);
    if (sizes.receiveGot < bytes || sizes.sendGot < bytes)
        QNetWarning("Socket buffers are smaller than the host's connections need: receive %d and send %d bytes of %d asked "
                    "(the system's limits are net.core.rmem_max and net.core.wmem_max)",
                    sizes.receiveGot, sizes.sendGot, bytes);
    return sizes;
}

int OpenHostSocket(const char* address, int port, int* family)
{
    char service[16];
    snprintf(service, sizeof(service), "%d", port);
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    // With no address given, AI_PASSIVE yields the wildcard addresses; the numeric flags keep
    // getaddrinfo from asking a name service.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int status = getaddrinfo(address != nullptr && address[0] != 0 ? address : nullptr, service, &hints, &results);
    if (status != 0)
    {
        QNetConsole("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    int handle = -1;
    const addrinfo* chosen = nullptr;
    // IPv6 first, in dual mode, so that IPv4 peers reach the host through mapped addresses.
    for (const addrinfo* r = results; r != nullptr && handle < 0; r = r->ai_next)
    {
        // IPv6 has a loop of its own because the results may list IPv4 first. A numeric IPv4
        // address has no IPv6 result and falls through to the next loop.
        if (r->ai_family != AF_INET6)
            continue;
        const int h = CreateSocket(AF_INET6);
        if (h < 0)
            continue;
        if (!SwitchToDualMode(h))
        {
            QNetError("Cannot switch socket in dual mode");
            close(h);
            continue;
        }
        handle = h;
        chosen = r;
    }
    // Takes the first result of either family for which a socket can be made, so a machine without
    // IPv6 still gets an IPv4 host.
    for (const addrinfo* r = results; r != nullptr && handle < 0; r = r->ai_next)
    {
        const int h = CreateSocket(r->ai_family);
        if (h < 0)
            continue;
        if (r->ai_family == AF_INET6 && !SwitchToDualMode(h))
        {
            QNetError("Cannot switch socket in dual mode");
            close(h);
            continue;
        }
        handle = h;
        chosen = r;
    }
    if (handle < 0)
    {
        freeaddrinfo(results);
        QNetConsole("Error: cannot bind socket\n");
        return -1;
    }
    // Only the chosen result is bound; a failure ends the call and the other results are not
    // tried.
    if (bind(handle, chosen->ai_addr, chosen->ai_addrlen) != 0)
    {
        QNetConsole("Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is "
                    "normally permitted.\n");
        close(handle);
        freeaddrinfo(results);
        return -1;
    }
    *family = chosen->ai_family == AF_INET6 ? kFamilyIPv6 : kFamilyIPv4;
    // The list is freed only now, since `chosen` points into it.
    freeaddrinfo(results);
    return handle;
}

// Writes to `address` and `length` only on success, so ParseAddress can try a second text with the
// same buffer. A result larger than `size` counts as a failure.
static bool ResolveNumeric(const char* text, const char* service, int osFamily, void* address, size_t size, int* length)
{
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = osFamily;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int status = getaddrinfo(text, service, &hints, &results);
    if (status != 0)
        return false;
    const bool fits = results->ai_addrlen <= size;
    if (fits)
    {
        memset(address, 0, size);
        memcpy(address, results->ai_addr, results->ai_addrlen);
        *length = int(results->ai_addrlen);
    }
    freeaddrinfo(results);
    return fits;
}

int ParseAddress(const char* text, int port, void* address, size_t size, int family)
{
    if (text == nullptr)
        return -1;
    char service[16];
    snprintf(service, sizeof(service), "%d", port);
    int length = -1;
    if (family == kFamilyIPv4)
    {
        if (ResolveNumeric(text, service, AF_INET, address, size, &length))
            return length;
    }
    else if (family == kFamilyIPv6)
    {
        if (ResolveNumeric(text, service, AF_INET6, address, size, &length))
            return length;
        // A dotted IPv4 text is no IPv6 address, so the first try fails; behind this prefix it
        // becomes a mapped address, which a dual-mode socket can send to.
        char mapped[96];
        snprintf(mapped, sizeof(mapped), "::FFFF:%s", text);
        if (ResolveNumeric(mapped, service, AF_INET6, address, size, &length))
            return length;
    }
    else
    {
        QNetConsole("invalid address {%s} or port {%d}\n", text, port);
        return -1;
    }
    QNetConsole("getaddrinfo: %s\n", gai_strerror(EAI_NONAME));
    return -1;
}

// Compares fields, not raw bytes, because padding, flow label and scope may differ while address
// and port agree. An IPv4 address and its mapped IPv6 form have different families and are not
// equal.
bool SameAddress(const void* a, int aLength, const void* b, int bLength)
{
    if (a == nullptr || b == nullptr || aLength < int(sizeof(sa_family_t)) || bLength < int(sizeof(sa_family_t)))
        return false;
    const sockaddr* x = static_cast<const sockaddr*>(a);
    const sockaddr* y = static_cast<const sockaddr*>(b);
    if (x->sa_family != y->sa_family)
        return false;
    if (x->sa_family == AF_INET && aLength >= int(sizeof(sockaddr_in)) && bLength >= int(sizeof(sockaddr_in)))
    {
        const sockaddr_in* p = static_cast<const sockaddr_in*>(a);
        const sockaddr_in* q = static_cast<const sockaddr_in*>(b);
        return p->sin_port == q->sin_port && p->sin_addr.s_addr == q->sin_addr.s_addr;
    }
    if (x->sa_family == AF_INET6 && aLength >= int(sizeof(sockaddr_in6)) && bLength >= int(sizeof(sockaddr_in6)))
    {
        const sockaddr_in6* p = static_cast<const sockaddr_in6*>(a);
        const sockaddr_in6* q = static_cast<const sockaddr_in6*>(b);
        return p->sin6_port == q->sin6_port && memcmp(&p->sin6_addr, &q->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

QorvaStr AddressToText(const void* address, int length)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    const int status = getnameinfo(static_cast<const sockaddr*>(address), socklen_t(length), host, sizeof(host), service,
                                   sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV | NI_DGRAM);
    if (status != 0)
    {
        QNetConsole("getnameinfo: %s\n", gai_strerror(status));
        return QorvaStr("xxxx:xx");
    }
    QorvaStr text(host);
    // IPv6 hosts get no brackets, so only the last colon divides host from port.
    text += ":";
    text += service;
    return text;
}

bool AddressToHostAndPort(const void* address, int length, char* host, size_t hostSize, int* port)
{
    char service[NI_MAXSERV];
    const int status = getnameinfo(static_cast<const sockaddr*>(address), socklen_t(length), host, socklen_t(hostSize),
                                   service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV | NI_DGRAM);
    // Also taken when `host` is too small for the text; its content must not be used then.
    if (status != 0)
    {
        QNetConsole("getnameinfo: %s\n", gai_strerror(status));
        *port = -1;
        return false;
    }
    *port = atoi(service);
    return true;
}

int ListBroadcastAddresses(uint32_t* addresses, int capacity)
{
    // The probe sends nothing; it tells whether an IPv4 socket can be made at all, and without one
    // the answer is -1.
    const int probe = CreateSocket(AF_INET);
    if (probe < 0)
        return -1;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        close(probe);
        return -1;
    }
    int count = 0;
    for (ifaddrs* i = interfaces; i != nullptr && count < capacity; i = i->ifa_next)
    {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const uint32_t ip = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        // Sets all host bits: a last byte of 20 under a mask byte of 192 gives 20 | 63 = 63. Both
        // values are in network order, so no swap is needed.
        const uint32_t broadcast = ip | ~mask;
        bool seen = false;
        // Two interfaces on one network share a broadcast address, which would otherwise get each
        // packet twice.
        for (int k = 0; k < count; ++k)
            seen = seen || addresses[k] == broadcast;
        if (!seen)
            addresses[count++] = broadcast;
    }
    freeifaddrs(interfaces);
    close(probe);
    return count;
}
