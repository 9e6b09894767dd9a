// One master step of the cluster synchroniser (write the frame state, publish it to one slave on
// loopback, wait for its acknowledgement) against its anchor, a raw UDP round trip of a block of the
// same size answered by one byte, in the same run.
// Framed (the headline): steps 2 ms apart, as a display wall's frames are, each timed on its own:
// the time the step adds to a frame. Back to back: steps without a pause, which QNet paces to one
// packet per connection per send interval (1 ms on the cluster's connections).
// Reported: the time per step of each and their ratios (cluster / UDP).
#include "BenchmarkSmoke.h"
#include "Cluster/ClusterFrameState.h"
#include "Cluster/ClusterSync.h"
#include "Foundation/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int BoundSocket(sockaddr_in& address)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    // A lost datagram ends the wait instead of hanging it.
    timeval limit = {0, 200000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return s;
}

// The pause before the next round of a framed run (none back to back), outside the timed part.
void PauseBetweenRounds(double gapSeconds)
{
    if (gapSeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(gapSeconds));
}

// Seconds per round trip of `size` bytes answered by one byte, rounds `gapSeconds` apart.
double UdpRoundTrips(size_t size, int64_t rounds, double gapSeconds)
{
    sockaddr_in echoAddress, ownAddress;
    const int echo = BoundSocket(echoAddress), own = BoundSocket(ownAddress);
    std::atomic<bool> stop{false};
    std::thread echoer([&] {
        std::vector<uint8_t> buffer(65536);
        while (!stop.load())
        {
            sockaddr_in from;
            socklen_t length = sizeof(from);
            if (recvfrom(echo, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length) > 0)
            {
                const uint8_t ack = 1;
                sendto(echo, &ack, 1, 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    });
    std::vector<uint8_t> block(size, 7);
    uint8_t ack = 0;
    double total = 0;
    for (int64_t i = 0; i < rounds; ++i)
    {
        PauseBetweenRounds(gapSeconds);
        const double start = WallSeconds();
        sendto(own, block.data(), block.size(), 0, reinterpret_cast<sockaddr*>(&echoAddress), sizeof(echoAddress));
        recv(own, &ack, 1, 0);
        total += WallSeconds() - start;
    }
    stop = true;
    sendto(own, block.data(), 1, 0, reinterpret_cast<sockaddr*>(&echoAddress), sizeof(echoAddress));
    echoer.join();
    close(echo);
    close(own);
    return total / double(rounds);
}

int KernelPort()
{
    sockaddr_in address;
    const int s = BoundSocket(address);
    close(s);
    return ntohs(address.sin_port);
}

// Seconds per master step with one slave stepping on its own thread, steps `gapSeconds` apart.
double ClusterSteps(int64_t rounds, double gapSeconds)
{
    const std::string masterAddress = "127.0.0.1:" + std::to_string(KernelPort());
    ClusterMasterNode* masterNode = QORVA_NEW(ClusterMasterNode, kMemClusterRenderer)(3500, 3000);
    masterNode->OpenHost(masterAddress.c_str(), 1, true);
    MasterClusterSync* master = QORVA_NEW(MasterClusterSync, kMemClusterRenderer)(masterNode, 1, 1000);
    ClusterSlaveNode* slaveNode = QORVA_NEW(ClusterSlaveNode, kMemClusterRenderer)(3500, 3000, masterAddress.c_str());
    slaveNode->OpenHost("127.0.0.1:*", 1, false);
    // The slave times out soon after the master stops publishing, which ends its thread.
    SlaveClusterSync* slave = QORVA_NEW(SlaveClusterSync, kMemClusterRenderer)(slaveNode, 0, 300);
    std::thread slaveThread([slave] {
        while (!slave->IsDisconnected())
            slave->Step();
    });
    master->Step();  // waits for the slave and starts it
    double total = 0;
    for (int64_t i = 0; i < rounds; ++i)
    {
        PauseBetweenRounds(gapSeconds);
        const double start = WallSeconds();
        master->Step();
        total += WallSeconds() - start;
    }
    slaveThread.join();
    QORVA_DELETE(slave, kMemClusterRenderer);
    QORVA_DELETE(master, kMemClusterRenderer);
    return total / double(rounds);
}

void BM_ClusterMasterStepAgainstUdpRoundTrip(benchmark::State& state)
{
    const int64_t framedRounds = SmokeSize(1000, 50), backToBackRounds = SmokeSize(1000, 50);
    const double frameGap = 0.002;
    dynamic_array<uint8_t> block(kMemTempAlloc);
    WriteClusterFrameState(block);
    double udp = 0, cluster = 0, udpBackToBack = 0, clusterBackToBack = 0;
    for (auto _ : state)
    {
        udp = UdpRoundTrips(block.size(), framedRounds, frameGap);
        cluster = ClusterSteps(framedRounds, frameGap);
        udpBackToBack = UdpRoundTrips(block.size(), backToBackRounds, 0);
        clusterBackToBack = ClusterSteps(backToBackRounds, 0);
    }
    state.counters["block_bytes"] = double(block.size());
    state.counters["cluster_us_per_step"] = cluster * 1e6;
    state.counters["udp_us_per_round_trip"] = udp * 1e6;
    state.counters["cluster_over_udp"] = cluster / udp;
    state.counters["back_to_back_cluster_us_per_step"] = clusterBackToBack * 1e6;
    state.counters["back_to_back_udp_us_per_round_trip"] = udpBackToBack * 1e6;
    state.counters["back_to_back_cluster_over_udp"] = clusterBackToBack / udpBackToBack;
}
BENCHMARK(BM_ClusterMasterStepAgainstUdpRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
