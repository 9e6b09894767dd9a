/*
 * Runs one ICMP echo on a background thread and stores the outcome in a shared, reference-counted
 * Ping. StartPing hands the ping to the network manager or to a thread of its own, PingThreadMain
 * calls EchoOnce and publishes the time, and Release ends that thread's use of the object. The
 * thread blocks in EchoOnce without holding the ping's lock, so the getters stay responsive
 * meanwhile.
 */
#include "Networking/Ping.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/ThreadStart.h"
#include "Networking/NetworkManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
const int kReplyTimeoutMs = 1000;
const size_t kEchoDataBytes = 56;

// The ones' complement sum of big-endian 16-bit words, with an odd last byte padded by a zero low
// byte. The result is already in network order, ready to be copied into the header.
uint16_t Checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    // Folding once can carry again: 0x1FFFF becomes 0x10000, and only the second turn gives 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

// One echo; the milliseconds until its reply, or -1 with the console line of what failed.
int EchoOnce(const QorvaStr& ip)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(ip.c_str());
    bool raw = false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
    {
        // Linux may deny ICMP datagram sockets to the process's group; a raw socket needs a
        // privilege instead.
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
    {
        printf_console("Ping: Error creating icmp handle\n");
        return -1;
    }
    uint8_t packet[sizeof(icmphdr) + kEchoDataBytes];
    std::memset(packet + sizeof(icmphdr), 'X', kEchoDataBytes);
    icmphdr header{};
    header.type = ICMP_ECHO;
    const uint16_t id = static_cast<uint16_t>(getpid());
    header.un.echo.id = htons(id);  // the kernel sets its own on a datagram socket
    header.un.echo.sequence = htons(1);
    std::memcpy(packet, &header, sizeof(header));
    // Summed while the checksum field is still zero, then patched into the packet.
    const uint16_t sum = Checksum(packet, sizeof(packet));
    std::memcpy(packet + offsetof(icmphdr, checksum), &sum, sizeof(sum));
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    if (sendto(fd, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == ssize_t(sizeof(packet)))
    {
        for (;;)
        {
            // The wait shrinks by the time already spent, so a stream of unrelated packets cannot
            // stretch the limit: after 300 ms, poll gets 700.
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            pollfd wait{fd, POLLIN, 0};
            if (waited >= kReplyTimeoutMs || poll(&wait, 1, int(kReplyTimeoutMs - waited)) != 1)
                break;
            uint8_t reply[1500];
            const ssize_t n = recv(fd, reply, sizeof(reply), 0);
            if (n <= 0)
                continue;
            size_t offset = 0;
            if (raw)
            {
                // A raw socket hands the IP header too, and sees other echoes.
                offset = size_t(reply[0] & 0x0F) * 4;
                if (offset < 20 || size_t(n) < offset)
                    continue;
            }
            if (size_t(n) < offset + sizeof(icmphdr))
                continue;
            icmphdr answer;
            std::memcpy(&answer, reply + offset, sizeof(answer));
            // On a datagram socket the id is not compared, because the kernel replaced the one
            // sent.
            if (answer.type != ICMP_ECHOREPLY || ntohs(answer.un.echo.sequence) != 1 || (raw && ntohs(answer.un.echo.id) != id))
                continue;
            result = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
            break;
        }
    }
    if (result < 0)
        printf_console("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
    close(fd);
    return result;
}
}  // namespace

Ping::Ping(const QorvaStr& ip) : m_Time(-1), m_IsDone(false), m_IP(ip), m_References(1) {}

int Ping::GetTime() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Time;
}

bool Ping::IsDone() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_IsDone;
}

QorvaStr Ping::GetIP() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_IP;
}

void Ping::SetTime(int time)
{
    Mutex::AutoLock lock(m_Lock);
    m_Time = time;
}

void Ping::SetIsDone(bool done)
{
    Mutex::AutoLock lock(m_Lock);
    m_IsDone = done;
}

void Ping::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other holders' writes visible before the delete.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemNetwork);
}

void* PingThreadMain(void* user)
{
    Ping& ping = *static_cast<Ping*>(user);
    ping.SetTime(-1);
    ping.SetIsDone(false);
    const int time = EchoOnce(ping.GetIP());
    if (time >= 0)
    {
        ping.SetIsDone(true);
        ping.SetTime(time);
    }
    ping.Release();
    return nullptr;
}

void StartPing(Ping& ping)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        manager->StartPing(ping);
        return;
    }
    // Taken before the thread exists; otherwise the script could drop the last reference while the
    // thread is starting.
    ping.Retain();
    try
    {
        StartEngineThread("Network Ping", [&ping] { PingThreadMain(&ping); }).detach();
    }
    catch (...)
    {
        // No thread took over the reference, so it is given back here and the ping stays not done.
        ping.Release();
    }
}
