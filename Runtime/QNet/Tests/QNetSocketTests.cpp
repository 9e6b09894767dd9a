#include "QNet/QNetSocket.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/select.h>

namespace
{
// Waits (without a time limit that decides anything) until the socket has a datagram.
void WaitReadable(int handle)
{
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
    const char text[] = "qnet";
    EXPECT_EQ(client.SendTo(text, 4, &address, length), 4);

    WaitReadable(host.GetHandle());
    char buffer[16];
    sockaddr_storage from;
    int fromLength = sizeof(from);
    EXPECT_EQ(host.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength), 4);
    EXPECT_EQ(memcmp(buffer, "qnet", 4), 0);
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

    EXPECT_EQ(ParseAddress("localhost", 7777, &address, sizeof(address), kFamilyIPv6), -1);
    EXPECT_EQ(capture.Count("getaddrinfo: "), 1);
    EXPECT_EQ(ParseAddress("::1", 7777, &address, sizeof(address), kFamilyIPv4), -1);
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
    garbage.ss_family = 99;
    EXPECT_STREQ(AddressToText(&garbage, 16).c_str(), "xxxx:xx");
    EXPECT_EQ(capture.Count("getnameinfo: "), 1);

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
