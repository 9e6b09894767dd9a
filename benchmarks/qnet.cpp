// The transport's delivery rate against the plain socket loop it rides on: 100k messages of 100
// bytes on one reliable channel between two hosts of one manager on loopback (its reactor thread
// running, MinUpdateTimeout 1 ms), and the same payloads through sendto/recvfrom between two UDP
// sockets, in the same run. Reported: messages per second of each, their ratio (QNet / UDP), the
// CPU time per message of each and its ratio, and how close QNet came to its own ceiling (one
// packet per send interval, full of combined messages). A second benchmark floods a host with garbage.
#include "BenchmarkSmoke.h"
#include "QNetBenchmarkRun.h"
#include "QNet/QNetHost.h"
#include "QNet/QNetHostEngine.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetReactor.h"
#include "QNet/QNetSocket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace
{
QNetBenchRun UdpLoop(int64_t messages)
{
    int family = 0;
    UdpSocket receiver(OpenHostSocket("127.0.0.1", 0, &family), family);
    UdpSocket sender;
    sockaddr_storage address;
    const int length = ParseAddress("127.0.0.1", LocalPort(receiver.GetHandle()), &address, sizeof(address), kFamilyIPv4);
    uint8_t payload[100] = {};
    uint8_t buffer[2048];
    QNetBenchRun run;
    const double wall = QNetBenchWallSeconds(), cpu = QNetBenchCpuSeconds();
    int64_t sent = 0;
    while (run.delivered < messages)
    {
        // A burst the socket buffer holds, then everything that arrived.
        for (int i = 0; i < 64 && sent < messages; ++i, ++sent)
        {
            payload[0] = uint8_t(sent);
            sender.SendTo(payload, sizeof(payload), &address, length);
        }
        for (;;)
        {
            sockaddr_storage from;
            int fromLength = sizeof(from);
            if (receiver.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength) <= 0)
                break;
            ++run.delivered;
        }
        if (sent == messages && run.delivered < messages)
        {
            // Datagrams lost to a full socket buffer are sent again.
            sent = run.delivered;
        }
    }
    run.wall = QNetBenchWallSeconds() - wall;
    run.cpu = QNetBenchCpuSeconds() - cpu;
    return run;
}

QNetBenchRun QNetLoop(int64_t messages)
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    QNetManager manager(global);
    ConnectionConfig config;
    config.AddChannel(3);  // Reliable
    config.m_MinUpdateTimeout = 1;
    config.m_AckDelay = 1;
    config.m_MaxCombinedReliableMessageSize = 200;
    config.SetIsAcksLong(true);
    HostTopology topology(config, 2);
    const int server = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    const int client = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    uint8_t error = kOk;
    const int connection = manager.Connect(client, "127.0.0.1", manager.GetHost(server)->GetLocalPort(), 0, &error);
    std::vector<uint8_t> buffer(4096);
    int connected = 0;
    int host = 0, id = 0, channel = 0, size = 0;
    while (connected < 2)
    {
        if (manager.Receive(&host, &id, &channel, buffer.data(), int(buffer.size()), &size, &error) == kEventConnect)
            ++connected;
        else
            std::this_thread::yield();
    }
    uint8_t payload[100] = {};
    QNetBenchRun run;
    const double wall = QNetBenchWallSeconds(), cpu = QNetBenchCpuSeconds();
    int64_t sent = 0;
    while (run.delivered < messages)
    {
        while (sent < messages && sent - run.delivered < 900 && manager.Send(client, connection, 0, payload, sizeof(payload), &error))
            ++sent;
        bool any = false;
        while (manager.ReceiveFromHost(server, &id, &channel, buffer.data(), int(buffer.size()), &size, &error) == kEventData)
        {
            ++run.delivered;
            any = true;
        }
        // Nothing arrived: the reactor's next send step is at least a send interval away.
        if (!any)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.wall = QNetBenchWallSeconds() - wall;
    run.cpu = QNetBenchCpuSeconds() - cpu;
    return run;
}

void BM_QNetReliableAgainstUdp(benchmark::State& state)
{
    const int64_t messages = SmokeSize(100000, 100);
    QNetBenchRun udp, qnet;
    for (auto _ : state)
    {
        udp = UdpLoop(messages);
        qnet = QNetLoop(messages);
    }
    const double udpRate = udp.delivered / udp.wall, qnetRate = qnet.delivered / qnet.wall;
    state.counters["qnet_msgs_per_s"] = qnetRate;
    state.counters["udp_msgs_per_s"] = udpRate;
    state.counters["qnet_over_udp"] = qnetRate / udpRate;
    state.counters["qnet_cpu_ns_per_msg"] = qnet.cpu / qnet.delivered * 1e9;
    state.counters["udp_cpu_ns_per_msg"] = udp.cpu / udp.delivered * 1e9;
    state.counters["cpu_ratio"] = (qnet.cpu / qnet.delivered) / (udp.cpu / udp.delivered);
    // The ceiling: one packet per 1 ms send interval, as many 101-byte sub-messages as 1500 bytes hold.
    const double perPacket = double((1500 - 16) / 101);
    state.counters["qnet_of_ceiling"] = qnetRate / (perPacket * 1000.0);
}
BENCHMARK(BM_QNetReliableAgainstUdp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stranger's garbage: datagrams of 1 to 64 random bytes at a host (its reactor pumped by hand),
// against the same datagrams through recvfrom alone. Each kind of report the garbage causes is
// written a few times and then only counted, so the host's cost per datagram stays near the
// socket's. Reported: datagrams per second of each and their ratio (QNet / UDP).
std::vector<std::vector<uint8_t>> Garbage(int count)
{
    std::vector<std::vector<uint8_t>> datagrams;
    uint32_t state = 186;
    for (int i = 0; i < count; ++i)
    {
        state = state * 1103515245u + 12345u;
        std::vector<uint8_t> bytes(1 + (state >> 16) % 64);
        for (uint8_t& b : bytes)
        {
            state = state * 1103515245u + 12345u;
            b = uint8_t(state >> 16);
        }
        datagrams.push_back(bytes);
    }
    return datagrams;
}

// Sends the datagrams in bursts of 64 to `address`, `drain` taking each burst; the wall seconds.
template <typename Drain>
double FloodSeconds(const std::vector<std::vector<uint8_t>>& datagrams, int64_t count, const sockaddr_storage& address,
                    int length, Drain drain)
{
    UdpSocket sender;
    const double wall = QNetBenchWallSeconds();
    for (int64_t sent = 0; sent < count;)
    {
        for (int i = 0; i < 64 && sent < count; ++i, ++sent)
        {
            const std::vector<uint8_t>& d = datagrams[size_t(sent) % datagrams.size()];
            sender.SendTo(d.data(), d.size(), &address, length);
        }
        drain();
    }
    return QNetBenchWallSeconds() - wall;
}

void BM_QNetGarbageAgainstUdp(benchmark::State& state)
{
    const int64_t count = SmokeSize(200000, 100);
    const std::vector<std::vector<uint8_t>> datagrams = Garbage(4096);
    double udpSeconds = 0, qnetSeconds = 0;
    uint64_t heldBack = 0;
    for (auto _ : state)
    {
        int family = 0;
        UdpSocket receiver(OpenHostSocket("127.0.0.1", 0, &family), family);
        sockaddr_storage address;
        int length = ParseAddress("127.0.0.1", LocalPort(receiver.GetHandle()), &address, sizeof(address), kFamilyIPv4);
        uint8_t buffer[2048];
        udpSeconds = FloodSeconds(datagrams, count, address, length, [&] {
            sockaddr_storage from;
            int fromLength = sizeof(from);
            while (receiver.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength) > 0)
                fromLength = sizeof(from);
        });

        GlobalConfig global;
        global.m_ReactorModel = 2;
        QNetManager manager(global);
        ConnectionConfig config;
        config.AddChannel(3);
        const int host = manager.AddHost(HostTopology(config, 4), "127.0.0.1", 0, 0, 0);
        manager.GetReactor().Pump(QNetNow());
        length = ParseAddress("127.0.0.1", manager.GetHost(host)->GetLocalPort(), &address, sizeof(address), kFamilyIPv4);
        qnetSeconds = FloodSeconds(datagrams, count, address, length, [&] { manager.GetReactor().Pump(QNetNow()); });
        heldBack = manager.GetHost(host)->GetEngine()->GetPeerReports().HeldBack();
    }
    state.counters["qnet_datagrams_per_s"] = double(count) / qnetSeconds;
    state.counters["udp_datagrams_per_s"] = double(count) / udpSeconds;
    state.counters["qnet_over_udp"] = udpSeconds / qnetSeconds;
    state.counters["reports_held_back"] = double(heldBack);
}
BENCHMARK(BM_QNetGarbageAgainstUdp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
