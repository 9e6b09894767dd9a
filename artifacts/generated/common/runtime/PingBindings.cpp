// Internal calls of QorvaEngine.Ping: a handle class over a ping request. The request sends one
// ICMP echo on a thread of its own through an unprivileged ICMP datagram socket; where the host
// refuses such sockets (or the address is not a numeric IPv4 address) it ends with time -1.

#include "BindingSupport.h"

#include "Foundation/Threads/Mutex.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace
{
const int kReplyTimeoutMs = 5000;

// What the script and the ping thread share: each holds one reference.
class PingRequest
{
public:
    explicit PingRequest(const QorvaStr& ip) : m_IP(ip) {}

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    bool IsDone()
    {
        Mutex::AutoLock lock(m_Lock);
        return m_Done;
    }
    int GetTime()
    {
        Mutex::AutoLock lock(m_Lock);
        return m_Time;
    }
    const QorvaStr& GetIP() const { return m_IP; }

    void Finish(int time)
    {
        Mutex::AutoLock lock(m_Lock);
        m_Time = time;
        m_Done = true;
    }

private:
    const QorvaStr m_IP;
    Mutex m_Lock;
    int m_Time = -1;
    bool m_Done = false;
    std::atomic<int> m_References{1};
};

// The internet checksum of the echo request.
uint16_t Checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

// One echo and its reply; the round trip in milliseconds, -1 when there is none.
int EchoOnce(const QorvaStr& ip)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return -1;  // the host allows no unprivileged echo sockets for this user
    uint8_t packet[sizeof(icmphdr) + 8] = {};
    auto* header = reinterpret_cast<icmphdr*>(packet);
    header->type = ICMP_ECHO;
    header->un.echo.sequence = htons(1);
    std::memcpy(packet + sizeof(icmphdr), "QorvaPng", 8);
    header->checksum = Checksum(packet, sizeof(packet));
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    if (sendto(fd, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == sizeof(packet))
    {
        pollfd wait{fd, POLLIN, 0};
        uint8_t reply[1500];
        while (poll(&wait, 1, kReplyTimeoutMs) == 1)
        {
            const ssize_t n = recv(fd, reply, sizeof(reply), 0);
            if (n >= static_cast<ssize_t>(sizeof(icmphdr)) && reinterpret_cast<const icmphdr*>(reply)->type == ICMP_ECHOREPLY)
            {
                result = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
                break;
            }
        }
    }
    close(fd);
    return result;
}

void StartPing(PingRequest& request)
{
    request.Retain();  // the thread's reference
    try
    {
        std::thread([&request] {
            pthread_setname_np(pthread_self(), "Ping");
            request.Finish(EchoOnce(request.GetIP()));
            request.Release();
        }).detach();
    }
    catch (...)
    {
        request.Finish(-1);
        request.Release();
    }
}

const size_t kPingHandleOffset = 16;

PingRequest* PingOf(MonoObject* self)
{
    PingRequest* request = nullptr;
    if (self != nullptr)
        std::memcpy(&request, reinterpret_cast<char*>(self) + kPingHandleOffset, sizeof(request));
    return request;
}

void SetPingHandle(MonoObject* self, PingRequest* request) { std::memcpy(reinterpret_cast<char*>(self) + kPingHandleOffset, &request, sizeof(request)); }

PingRequest& PingRefOf(MonoObject* self)
{
    PingRequest* request = PingOf(self);
    if (request == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *request;
}
}  // namespace

extern "C" {
void Ping_ctor(MonoObject* self, MonoString* address)
{
    auto* request = new (std::nothrow) PingRequest(Utf8Of(address));
    SetPingHandle(self, request);
    if (request != nullptr)
        StartPing(*request);
}

// The handle is cleared before the script's reference is dropped.
void Ping_DestroyPing(MonoObject* self)
{
    PingRequest* request = PingOf(self);
    if (request == nullptr)
        return;
    SetPingHandle(self, nullptr);
    request->Release();
}

uint8_t Ping_get_isDone(MonoObject* self)
{
    PingRequest* request = PingOf(self);
    return request != nullptr && request->IsDone() ? 1 : 0;
}

int32_t Ping_get_time(MonoObject* self) { return PingRefOf(self).GetTime(); }

MonoString* Ping_get_ip(MonoObject* self)
{
    const QorvaStr& ip = PingRefOf(self).GetIP();
    return scripting_string_new_len(ip.c_str(), static_cast<uint32_t>(ip.size()));
}
}
