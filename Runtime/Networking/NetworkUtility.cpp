/*
 * Finds IPv4 addresses, both of named hosts and of this machine. ParseAddressText splits a text
 * into host and port and passes names to ResolveAddress, which tries DNSLookup first and the
 * system resolver second. DNSLookup follows aliases itself, one query for each name, through a
 * replaceable query function. The local side lists interface addresses and tests them against
 * private ranges, or asks the routing table which address would be used. Binary addresses stay in
 * network byte order except where ranges are compared.
 */
#include "Networking/NetworkUtility.h"

#include "Foundation/Log/Log.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const size_t kDnsAnswerCapacity = 4096;

// Returns the answer's length, or a negative error code on failure. It sets up a resolver state of
// its own for each query and closes it again.
int SystemDnsQuery(const char* name, uint8_t* answer, size_t capacity)
{
    struct __res_state state;
    std::memset(&state, 0, sizeof(state));
    if (res_ninit(&state) != 0)
        return -1;
    const int length = res_nquery(&state, name, ns_c_in, ns_t_a, answer, int(capacity));
    // Read before the state is closed. A missing or negative code becomes 1, so a failure can
    // never come out as 0 and look like an empty answer.
    const int code = state.res_h_errno > 0 ? state.res_h_errno : 1;
    res_nclose(&state);
    return length < 0 ? -code : length;
}

// Never null: SetDnsQueryFunc restores the system query when it is given null, so DNSLookup calls
// it without a test.
DnsQueryFunc gDnsQuery = SystemDnsQuery;

void DottedText(uint32_t networkOrder, char* out, size_t size)
{
    struct in_addr address;
    address.s_addr = networkOrder;
    // On failure the text is empty but still terminated. The buffer must hold at least one
    // character.
    if (inet_ntop(AF_INET, &address, out, socklen_t(size)) == nullptr)
        out[0] = 0;
}
}

void SetDnsQueryFunc(DnsQueryFunc query) { gDnsQuery = query != nullptr ? query : SystemDnsQuery; }

// Judges an answer by its first record alone. The address is written only for kDnsAnswerAddress
// and the alias only for kDnsAnswerAlias; otherwise they keep the caller's values.
DnsAnswerKind ParseDnsAnswer(const uint8_t* message, size_t length, uint32_t& address, QorvaStr& alias)
{
    // Shorter than a DNS header cannot be parsed. The upper bound also keeps the conversion to int
    // below in range.
    if (message == nullptr || length < NS_HFIXEDSZ || length > 65535)
        return kDnsAnswerInvalid;
    ns_msg parsed;
    if (ns_initparse(message, int(length), &parsed) != 0)
        return kDnsAnswerInvalid;
    if (ns_msg_count(parsed, ns_s_an) == 0)
        return kDnsAnswerInvalid;
    ns_rr record;
    if (ns_parserr(&parsed, ns_s_an, 0, &record) != 0)
        return kDnsAnswerInvalid;
    if (ns_rr_type(record) == ns_t_cname)
    {
        char target[NS_MAXDNAME];
        // Names in a record may be compressed into pointers to earlier parts of the message, so
        // the expansion needs the whole message and not just the record.
        if (ns_name_uncompress(ns_msg_base(parsed), ns_msg_end(parsed), ns_rr_rdata(record), target, sizeof(target)) < 0)
            return kDnsAnswerInvalid;
        alias.assign(target);
        return kDnsAnswerAlias;
    }
    if (ns_rr_type(record) != ns_t_a || ns_rr_rdlen(record) != 4)
        return kDnsAnswerInvalid;
    // Copied bytewise, as record data need not be aligned. The value stays in network order, which
    // DottedText expects.
    std::memcpy(&address, ns_rr_rdata(record), 4);
    return kDnsAnswerAddress;
}

// The result is written only on success. An alias leads to a new query for its target, even if the
// same answer holds further records.
bool DNSLookup(const char* name, QorvaStr& result)
{
    QorvaStr current(name != nullptr ? name : "");
    QorvaStr seen[kMaxCNameHops + 1];
    uint8_t answer[kDnsAnswerCapacity];
    // One query for the name itself and up to kMaxCNameHops more for aliases, which is why seen
    // has one extra entry.
    for (int hop = 0; hop <= kMaxCNameHops; ++hop)
    {
        for (int i = 0; i < hop; ++i)
        {
            // DNS names ignore case. If a points to b and b points to A, the third round finds A
            // equal to the first name and stops.
            if (strcasecmp(seen[i].c_str(), current.c_str()) == 0)
            {
                printf_console("DNSLookup: Error looking up %s (CNAME loop)\n", name);
                return false;
            }
        }
        seen[hop] = current;
        const int length = gDnsQuery(current.c_str(), answer, sizeof(answer));
        if (length < 0)
        {
            printf_console("DNSLookup: Error looking up %s (%d)\n", current.c_str(), -length);
            return false;
        }
        uint32_t address = 0;
        QorvaStr alias;
        // The resolver may report the full length of an answer that did not fit, so the length is
        // cut to the buffer: 5000 becomes 4096.
        const DnsAnswerKind kind = ParseDnsAnswer(answer, size_t(length) < sizeof(answer) ? size_t(length) : sizeof(answer),
                                                  address, alias);
        if (kind == kDnsAnswerInvalid)
        {
            printf_console("DNSLookup: Error looking up %s (%d)\n", current.c_str(), 0);
            return false;
        }
        if (kind == kDnsAnswerAddress)
        {
            char text[INET_ADDRSTRLEN];
            DottedText(address, text, sizeof(text));
            result.assign(text);
            return true;
        }
        current = alias;
    }
    printf_console("DNSLookup: Error looking up %s (more than %d CNAME hops)\n", name, kMaxCNameHops);
    return false;
}

int SelectLocalIPs(const char* const* addresses, int count, char out[kMaxLocalIPs][kLocalIPLength])
{
    std::memset(out, 0, kMaxLocalIPs * kLocalIPLength);
    int used = 0;
    for (int i = 0; i < count && used < kMaxLocalIPs; ++i)
    {
        if (std::strcmp(addresses[i], "127.0.0.1") == 0)
            continue;
        // Copies one character less than the entry holds; the zeroed buffer supplies the
        // terminator. Unused entries remain empty strings.
        std::strncpy(out[used], addresses[i], kLocalIPLength - 1);
        ++used;
    }
    return used;
}

int GetLocalIPs(char out[kMaxLocalIPs][kLocalIPLength])
{
    std::memset(out, 0, kMaxLocalIPs * kLocalIPLength);
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        printf_console("GetIpAddrTable failed with error %d\n", errno);
        printf_console("Error: %s", strerror(errno));
        return 0;
    }
    // Address texts in interface order; the selection drops the loopback and keeps ten.
    char texts[kMaxLocalIPs + 1][INET_ADDRSTRLEN];
    const char* pointers[kMaxLocalIPs + 1];
    int count = 0;
    for (struct ifaddrs* entry = list; entry != nullptr && count <= kMaxLocalIPs; entry = entry->ifa_next)
    {
        // An interface may have no address at all, and the cast below is valid only for IPv4.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const struct sockaddr_in* address = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
        DottedText(address->sin_addr.s_addr, texts[count], sizeof(texts[count]));
        // The count is not advanced for the loopback, so the next address overwrites its text.
        if (std::strcmp(texts[count], "127.0.0.1") == 0)
            continue;
        pointers[count] = texts[count];
        ++count;
    }
    // The texts are copies, so the list can go before the selection runs.
    freeifaddrs(list);
    return SelectLocalIPs(pointers, count, out);
}

QorvaStr GetLocalIP()
{
    QorvaStr result("0.0.0.0");
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0)
    {
        printf_console("GetLocalIP: Error setting socket, %d", errno);
        return result;
    }
    // A UDP connect sends nothing: it only picks the route (to a documentation address).
    struct sockaddr_in remote;
    std::memset(&remote, 0, sizeof(remote));
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    inet_pton(AF_INET, "192.0.2.1", &remote.sin_addr);
    // A failed connect, for example without a route, leaves the default result in place and still
    // reaches the close below.
    if (connect(handle, reinterpret_cast<const struct sockaddr*>(&remote), sizeof(remote)) != 0)
        printf_console("GetLocalIP: Error during connect, %d\n", errno);
    else
    {
        struct sockaddr_in local;
        socklen_t size = sizeof(local);
        if (getsockname(handle, reinterpret_cast<struct sockaddr*>(&local), &size) != 0)
            printf_console("GetLocalIP: Error using getsockname, %d\n", errno);
        else
        {
            char text[INET_ADDRSTRLEN];
            DottedText(local.sin_addr.s_addr, text, sizeof(text));
            result.assign(text);
        }
    }
    close(handle);
    return result;
}

// A nonzero binary address counts as resolved and is kept without any lookup.
void ResolveAddress(SystemAddress& address, const char* host, const char* errorMessage)
{
    if (address.binaryAddress != 0)
        return;
    QorvaStr text;
    if (!DNSLookup(host, text))
    {
        // The system's own resolution (hosts file, other services) when the DNS has no answer.
        addrinfo hints{};
        // Restricting the results to IPv4 is what makes the cast to sockaddr_in below valid.
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        {
            ErrorString(errorMessage);
            return;
        }
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, dotted, sizeof(dotted));
        freeaddrinfo(found);
        text = dotted;
    }
    // Works on a copy, so a text that cannot be converted leaves the caller's address unchanged.
    // The port is not touched either way.
    SystemAddress resolved = address;
    if (resolved.SetBinaryAddress(text.c_str()))
        address.binaryAddress = resolved.binaryAddress;
    else
        ErrorString(errorMessage);
}

bool HasPublicAddress(const char* const* addresses, int count)
{
    struct Range
    {
        uint32_t first, last;
    };
    const Range kPrivate[] = {{0x0A000001u, 0x0AFFFFFEu}, {0xA9FE0001u, 0xA9FEFFFEu}, {0xAC100001u, 0xAC1FFFFEu},
                              {0xC0A80001u, 0xC0A8FFFEu}, {0x7F000001u, 0x7F000001u}};
    for (int i = 0; i < count; ++i)
    {
        in_addr parsed;
        if (addresses[i] == nullptr || inet_pton(AF_INET, addresses[i], &parsed) != 1)
            continue;
        // The ranges are in host byte order. For example, 0xC0A80105 lies inside the fourth range,
        // while 0xAC200001 is just above the third and counts as public.
        const uint32_t host = ntohl(parsed.s_addr);
        bool inside = false;
        for (const Range& range : kPrivate)
            inside |= host >= range.first && host <= range.last;
        if (!inside)
            return true;
    }
    return false;
}

// Gives false when no interface address was found, since the loop then has nothing to test.
bool HavePublicAddress()
{
    char local[kMaxLocalIPs][kLocalIPLength];
    const int count = GetLocalIPs(local);
    const char* pointers[kMaxLocalIPs];
    for (int i = 0; i < count; ++i)
        pointers[i] = local[i];
    return HasPublicAddress(pointers, count);
}

// An address text: a dotted address with an optional ":port", "localhost" with an optional port,
// or a host name (the port stays).
void ParseAddressText(const char* text, SystemAddress& address)
{
    if (text == nullptr)
        return;
    const bool dotted = std::isdigit(uint8_t(text[0])) || (text[0] == '-' && std::isdigit(uint8_t(text[1])));
    const char* colon = std::strchr(text, ':');
    QorvaStr host = colon != nullptr ? QorvaStr(text, size_t(colon - text)) : QorvaStr(text);
    // A port is taken only after a numeric host or localhost; otherwise the old one stays. At most
    // nine characters keep the number within an int.
    if (colon != nullptr && (dotted || strncasecmp(text, "localhost", 9) == 0) && std::strlen(colon + 1) <= 9)
        address.port = static_cast<uint16_t>(std::atoi(colon + 1));
    // Rewritten to digits so that it takes the numeric branch below without a lookup:
    // "localhost:25000" sets port 25000 and the loopback address.
    if (strcasecmp(host.c_str(), "localhost") == 0)
        host = "127.0.0.1";
    if (std::isdigit(uint8_t(host[0])) || host[0] == '-')
    {
        if (host.size() <= 21)
            address.SetBinaryAddress(host.c_str());
        return;
    }
    // Cleared first, because ResolveAddress returns at once for a nonzero address. If the lookup
    // fails, the address stays 0.
    address.binaryAddress = 0;
    ResolveAddress(address, text, "Cannot resolve the given host name");
}
