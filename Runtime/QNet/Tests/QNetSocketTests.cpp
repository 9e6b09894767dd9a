/*
 * Runs the transport's UDP socket functions against the real kernel, mostly on loopback: opening,
 * sending, receiving, address parsing and printing, broadcast listing and buffer sizing. Tests
 * that exchange datagrams bind port 0 and read the port back, so no fixed port has to be free.
 * Where one datagram is expected, the test blocks until it has arrived and only then makes the
 * non-blocking read. Tests that check reports create the capture before the call that reports.
 * Burst queues all its datagrams before it reads any, so the receive buffer decides how many
 * survive.
 */
#include "QNet/QNetSocket.h"
#include "QNetTestRig.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <climits>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Waits (without a time limit that decides anything) until the socket has a datagram.
void WaitReadable(int handle)
{
    // select wants the highest descriptor plus one, and the null timeout makes it block. FD_SET
    // works only for descriptors below FD_SETSIZE.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle, &set);
    select(handle + 1, &set, nullptr, nullptr, nullptr);
}
}  // namespace

TEST(QNetSocket, HostSocketOnPortZeroReportsItsPortAndExchangesADatagram)
{
    int family = 0;
    const int handle = OpenHostSocket("127.0.0.1", 0, &family);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(family, kFamilyIPv4);
    UdpSocket host(handle, family);
    const int port = LocalPort(host.GetHandle());
    ASSERT_GT(port, 0);

    UdpSocket client;
    ASSERT_TRUE(client.IsValid());
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", port, &address, sizeof(address), kFamilyIPv4);
    ASSERT_GT(length, 0);
    // The array holds five bytes with its terminator; sending 4 leaves the terminator out, so the
    // receiver compares bytes, not a C string.
    const char text[] = "qnet";
    EXPECT_EQ(client.SendTo(text, 4, &address, length), 4);

    WaitReadable(host.GetHandle());
    char buffer[16];
    sockaddr_storage from;
    // The length goes in as the capacity of the address and comes back as its real size, which
    // AddressToText needs. It is set again before the next read for that reason.
    int fromLength = sizeof(from);
    EXPECT_EQ(host.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength), 4);
    EXPECT_EQ(memcmp(buffer, "qnet", 4), 0);
    // The client asked for no port of its own; by now the kernel has given it one, which LocalPort
    // reads back.
    EXPECT_EQ(std::string(AddressToText(&from, fromLength).c_str()), "127.0.0.1:" + std::to_string(LocalPort(client.GetHandle())));
    // Non-blocking: nothing more waits.
    fromLength = sizeof(from);
    EXPECT_EQ(host.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength), -1);
}

TEST(QNetSocket, AnyAddressIsDualStackAndReachesIPv4PeersThroughMappedAddresses)
{
    int family = 0;
    const int handle = OpenHostSocket(nullptr, 0, &family);
    ASSERT_GE(handle, 0);
    UdpSocket host(handle, family);
    const int port = LocalPort(host.GetHandle());
    // A null address gives an IPv6 socket where the machine has IPv6; without it there are no
    // mapped addresses to check.
    if (family != kFamilyIPv6)
        GTEST_SKIP() << "no IPv6 on this machine";
    UdpSocket client;
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", port, &address, sizeof(address), kFamilyIPv4);
    ASSERT_EQ(client.SendTo("x", 1, &address, length), 1);
    WaitReadable(host.GetHandle());
    char buffer[4];
    sockaddr_storage from;
    int fromLength = sizeof(from);
    ASSERT_EQ(host.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength), 1);
    // A dual-stack socket sees an IPv4 sender as ::ffff: followed by the IPv4 address. The text
    // has no brackets, so the port is what follows the last colon.
    EXPECT_EQ(std::string(AddressToText(&from, fromLength).c_str()), "::ffff:127.0.0.1:" + std::to_string(LocalPort(client.GetHandle())));
    char hostText[64];
    int fromPort = 0;
    EXPECT_TRUE(AddressToHostAndPort(&from, fromLength, hostText, sizeof(hostText), &fromPort));
    EXPECT_STREQ(hostText, "::ffff:127.0.0.1");
    EXPECT_EQ(fromPort, LocalPort(client.GetHandle()));
}

TEST(QNetSocket, SecondBindToTheSamePortFails)
{
    QNetReportCapture capture;
    int family = 0;
    const int first = OpenHostSocket("127.0.0.1", 0, &family);
    ASSERT_GE(first, 0);
    // Keeps the first socket open, so its port is still taken when the second bind is tried.
    UdpSocket keep(first, family);
    const int port = LocalPort(first);
    EXPECT_EQ(OpenHostSocket("127.0.0.1", port, &family), -1);
    EXPECT_EQ(capture.Count("Socket: bind failed, error: Only one usage of each socket address"), 1);
}

TEST(QNetSocket, ParseAddressTakesNumericTextsOnly)
{
    QNetReportCapture capture;
    sockaddr_storage address;
    const int length = ParseAddress("192.168.1.5", 7777, &address, sizeof(address), kFamilyIPv6);
    ASSERT_EQ(length, int(sizeof(sockaddr_in6)));
    const sockaddr_in6& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    EXPECT_EQ(v6.sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(v6.sin6_port), 7777);
    EXPECT_TRUE(IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr));
    const uint8_t expectedTail[4] = {192, 168, 1, 5};
    EXPECT_EQ(memcmp(&v6.sin6_addr.s6_addr[12], expectedTail, 4), 0);

    // A host name is refused and reported instead of being looked up.
    EXPECT_EQ(ParseAddress("localhost", 7777, &address, sizeof(address), kFamilyIPv6), -1);
    EXPECT_EQ(capture.Count("getaddrinfo: "), 1);
    EXPECT_EQ(ParseAddress("::1", 7777, &address, sizeof(address), kFamilyIPv4), -1);
    // 5 is neither family constant, so the call fails with a report of its own that quotes the
    // address and port.
    EXPECT_EQ(ParseAddress("127.0.0.1", 1, &address, sizeof(address), 5), -1);
    EXPECT_EQ(capture.Count("invalid address {127.0.0.1} or port {1}"), 1);
    EXPECT_EQ(ParseAddress(nullptr, 1, &address, sizeof(address), kFamilyIPv4), -1);
    EXPECT_EQ(ParseAddress("10.0.0.1", 80, &address, sizeof(address), kFamilyIPv4), int(sizeof(sockaddr_in)));
    // A buffer too small for the address is refused rather than overrun.
    EXPECT_EQ(ParseAddress("::1", 80, &address, 8, kFamilyIPv6), -1);
}

TEST(QNetSocket, AddressTextOfABadAddressAndBroadcastList)
{
    QNetReportCapture capture;
    sockaddr_storage garbage;
    memset(&garbage, 0, sizeof(garbage));
    // No address family has this number, so getnameinfo fails and the placeholder text comes back
    // instead of an empty one.
    garbage.ss_family = 99;
    EXPECT_STREQ(AddressToText(&garbage, 16).c_str(), "xxxx:xx");
    EXPECT_EQ(capture.Count("getnameinfo: "), 1);

    // The machine's interfaces decide the count, and zero is valid. Entries are in network byte
    // order, hence htonl in the comparison, and each is compared with those before it to find
    // duplicates.
    uint32_t addresses[16];
    const int count = ListBroadcastAddresses(addresses, 16);
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_NE(addresses[i], htonl(INADDR_LOOPBACK));
        for (int k = 0; k < i; ++k)
            EXPECT_NE(addresses[i], addresses[k]);
    }
    EXPECT_EQ(ListBroadcastAddresses(addresses, 0), 0);
    EXPECT_STRNE(SystemErrorText(ECONNREFUSED), "");
}

namespace
{
// When Burst returns, received plus kernelDrops accounts for each datagram sent.
struct BurstResult
{
    int received = 0;
    uint32_t kernelDrops = 0;  // the socket's drop counter (SO_MEMINFO)
    uint32_t overflowSeen = 0;  // the largest drop count stamped on a datagram read (SO_RXQ_OVFL)
};

uint32_t KernelDrops(int handle)
{
    // The kernel fills an array indexed by the SK_MEMINFO constants. A failed query reads as no
    // drops.
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof(info);
    if (getsockopt(handle, SOL_SOCKET, SO_MEMINFO, info, &length) != 0)
        return 0;
    return info[SK_MEMINFO_DROPS];
}

// `clients` sockets each send one datagram of `size` bytes to 127.0.0.1:port, all of them before
// anything reads the receiving socket; then it is read until every datagram was either taken or
// counted dropped by the kernel.
BurstResult Burst(int handle, int port, int clients, size_t size)
{
    // Set before anything is sent, because the kernel stamps the drop count on a datagram as it
    // queues it.
    int on = 1;
    EXPECT_EQ(setsockopt(handle, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on)), 0);
    std::vector<std::unique_ptr<UdpSocket>> senders;
    sockaddr_storage address;
    const int addressLength = ParseAddress("127.0.0.1", port, &address, sizeof(address), kFamilyIPv4);
    const std::vector<uint8_t> datagram(size, 0x5a);
    // All sockets exist before the first send, which keeps the sends close together, and each has
    // its own source port, as separate clients would.
    for (int i = 0; i < clients; ++i)
        senders.push_back(std::make_unique<UdpSocket>());
    for (auto& sender : senders)
        EXPECT_EQ(sender->SendTo(datagram.data(), datagram.size(), &address, addressLength), int(size));
    BurstResult result;
    // With 200 sent, 150 read and 50 dropped end the loop. The kernel's counter is a running total
    // for the socket, so it is assigned below, not added.
    while (result.received + int(result.kernelDrops) < clients)
    {
        pollfd wait{handle, POLLIN, 0};
        // The time limit matters when the remaining datagrams were dropped: nothing more becomes
        // readable, and the loop still has to look at the drop counter.
        poll(&wait, 1, 100);
        for (;;)
        {
            uint8_t buffer[2048];
            iovec part{buffer, sizeof(buffer)};
            alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(uint32_t))];
            // Built anew for each read, since recvmsg overwrites the control length with what it
            // used.
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            if (recvmsg(handle, &message, MSG_DONTWAIT) < 0)
                break;
            ++result.received;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                {
                    uint32_t dropped = 0;
                    std::memcpy(&dropped, CMSG_DATA(c), sizeof(dropped));
                    // The stamp is cumulative, so the largest is the latest. Drops after the last
                    // queued datagram show up only in kernelDrops.
                    result.overflowSeen = std::max(result.overflowSeen, dropped);
                }
        }
        result.kernelDrops = KernelDrops(handle);
    }
    return result;
}
}  // namespace

// A host of 200 connections on loopback whose 200 clients each answer one datagram (an
// acknowledgement with an input) in the same instant, before the host reads (no reactor thread runs): its
// socket holds them all. A plain socket with the system's default buffer is measured beside it.
TEST(QNetSocket, AHostOf200ConnectionsHoldsOneDatagramFromEveryClientAtOnce)
{
    const int kClients = 200;
    const size_t kAnswer = 300;  // an acknowledgement with a client's input
    // Created before the rig, so it also catches the reports made while the host opens its socket.
    QNetReportCapture reports;
    qnettest::Rig rig;
    const int host = rig.AddHost(qnettest::ConfigWith({kQosReliableKind}), kClients);
    ASSERT_GE(host, 0);
    HostEngine* engine = rig.Host(host).GetEngine();
    ASSERT_NE(engine, nullptr);
    const SocketBufferSizes& sizes = engine->GetBufferSizes();
    std::printf("host of %d connections: receive buffer asked %d got %d bytes, send buffer asked %d got %d bytes\n", kClients,
                sizes.receiveAsked, sizes.receiveGot, sizes.sendAsked, sizes.sendGot);
    EXPECT_EQ(sizes.receiveAsked, rig.Host(host).GetSlotCount() * 1500) << "the connection slots times the packet size";
    // The system's limit decides whether the buffers fall short; one warning covers both
    // directions.
    EXPECT_EQ(reports.Count("Socket buffers are smaller"), sizes.receiveGot < sizes.receiveAsked || sizes.sendGot < sizes.sendAsked ? 1 : 0);

    // The rig is not stepped from here on, so the host's reactor takes none of these datagrams.
    // The payload is 200 x 300 = 60,000 bytes, and the kernel charges its own overhead on top.
    const BurstResult burst = Burst(engine->GetHandle(), rig.Port(host), kClients, kAnswer);
    std::printf("host: %d of %d datagrams read, %u dropped by the kernel\n", burst.received, kClients, burst.kernelDrops);
    EXPECT_EQ(burst.received, kClients);
    EXPECT_EQ(burst.kernelDrops, 0u);
    EXPECT_EQ(burst.overflowSeen, 0u);

    int family = 0;
    UdpSocket plain(OpenHostSocket("127.0.0.1", 0, &family), family);
    // Printed without an expectation, because the default buffer size differs between systems.
    const BurstResult anchor = Burst(plain.GetHandle(), LocalPort(plain.GetHandle()), kClients, kAnswer);
    std::printf("a socket with the system's default buffer: %d read, %u dropped\n", anchor.received, anchor.kernelDrops);
}

// Asked for more than the system allows, a socket gets its limit and one warning says so; a
// buffer already large enough is left as it is, without a word.
TEST(QNetSocket, SocketBuffersGrowWithinTheSystemsLimitAndSayWhenTheyFallShort)
{
    QNetReportCapture reports;
    int family = 0;
    UdpSocket socket(OpenHostSocket("127.0.0.1", 0, &family), family);
    int before = 0;
    socklen_t length = sizeof(before);
    ASSERT_EQ(getsockopt(socket.GetHandle(), SOL_SOCKET, SO_RCVBUF, &before, &length), 0);
    SocketBufferSizes small = SizeSocketBuffers(socket.GetHandle(), 1000);
    EXPECT_GE(small.receiveGot, 1000);
    EXPECT_GE(small.sendGot, 1000);
    int after = 0;
    ASSERT_EQ(getsockopt(socket.GetHandle(), SOL_SOCKET, SO_RCVBUF, &after, &length), 0);
    EXPECT_EQ(after, before) << "not shrunk";
    EXPECT_EQ(reports.Size(), 0u);

    // 1,073,741,824 bytes, expected to be beyond the system's limit, so the size granted has to be
    // smaller.
    const int huge = 1 << 30;
    const SocketBufferSizes big = SizeSocketBuffers(socket.GetHandle(), huge);
    EXPECT_EQ(big.receiveAsked, huge);
    EXPECT_LT(big.receiveGot, huge);
    EXPECT_GT(big.receiveGot, 0);
    EXPECT_EQ(reports.Count("Socket buffers are smaller than the host's connections need: receive " + std::to_string(big.receiveGot) +
                            " and send " + std::to_string(big.sendGot) + " bytes of " + std::to_string(huge) + " asked"),
              1);
    EXPECT_EQ(reports.CountKind(kQNetWarningEntry), 1);

    // 65,535 connections of 65,535-byte packets: more than an int holds, asked as the largest one.
    const SocketBufferSizes widest = SizeSocketBuffers(socket.GetHandle(), size_t(65535) * 65535);
    // 65,535 x 65,535 is 4,294,836,225, above INT_MAX (2,147,483,647). The size_t cast makes the
    // multiplication itself wide enough.
    EXPECT_EQ(widest.receiveAsked, INT_MAX);
    EXPECT_EQ(widest.sendAsked, INT_MAX);
    EXPECT_GE(widest.receiveGot, big.receiveGot);
    // A running total: this call added one warning to the earlier one.
    EXPECT_EQ(reports.CountKind(kQNetWarningEntry), 2);
}
