// Pings in a network namespace of their own: the test program runs itself again under
// `unshare -rn` (where this user may open ICMP sockets and the loopback is the only interface) with
// the PingInNamespace cases selected. There, 127.0.0.1 answers and an address without a route
// never does; two pings started together run one after the other on the manager's ping thread.

#include "Networking/NetworkManager.h"
#include "Networking/Ping.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{
bool InNamespace() { return std::getenv("QORVA_PING_NAMESPACE") != nullptr; }

Ping* NewPing(const char* ip) { return QORVA_NEW(Ping, kMemNetwork)(QorvaStr(ip)); }

// Frames of the manager until its pings are over (the thread's work is real work: an echo).
void RunPings(NetworkManager& manager)
{
    for (int frame = 0; frame < 20000 && (manager.GetPendingPingCount() != 0 || manager.IsPingThreadRunning()); ++frame)
    {
        manager.NetworkUpdate();
        usleep(1000);
    }
}
}  // namespace

TEST(Ping, RunsInANetworkNamespaceOfItsOwn)
{
    if (InNamespace())
        GTEST_SKIP() << "the namespace's own run";
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    std::string ip = "ip";
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(candidate, X_OK) == 0)
        {
            ip = candidate;
            break;
        }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string out = testing::TempDir() + "/qorva_ping_namespace_" + std::to_string(getpid()) + ".out";
    const std::string command = "unshare -rn sh -c \"" + ip + " link set lo up && QORVA_PING_NAMESPACE=1 exec '" + self +
                                "' --gtest_filter='PingInNamespace.*'\" > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    FILE* file = std::fopen(out.c_str(), "r");
    std::string text;
    if (file != nullptr)
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    std::remove(out.c_str());
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 3 tests."), std::string::npos) << text;
}

TEST(PingInNamespace, TwoPingsRunOneAfterTheOtherOnThePingThread)
{
    if (!InNamespace())
        GTEST_SKIP() << "runs inside the namespace only";
    NetworkManager* manager = NewObject<NetworkManager>();
    Ping* first = NewPing("127.0.0.1");
    Ping* second = NewPing("127.0.0.1");
    manager->StartPing(*first);
    manager->StartPing(*second);
    EXPECT_LE(manager->GetPendingPingCount(), 1u) << "one runs, the other waits for it";
    RunPings(*manager);
    for (Ping* ping : {first, second})
    {
        EXPECT_TRUE(ping->IsDone());
        EXPECT_GE(ping->GetTime(), 0);
        EXPECT_EQ(std::string(ping->GetIP().c_str()), "127.0.0.1");
        ping->Release();
    }
    DestroySingleObject(manager);
}

TEST(PingInNamespace, AnAddressWithoutARouteNeverAnswers)
{
    if (!InNamespace())
        GTEST_SKIP() << "runs inside the namespace only";
    NetworkManager* manager = NewObject<NetworkManager>();
    Ping* nowhere = NewPing("192.0.2.1");
    manager->StartPing(*nowhere);
    RunPings(*manager);
    EXPECT_FALSE(nowhere->IsDone());
    EXPECT_EQ(nowhere->GetTime(), -1);
    nowhere->Release();
    // A ping still waiting when the manager goes is released with it.
    Ping* running = NewPing("192.0.2.1");
    Ping* waiting = NewPing("192.0.2.2");
    manager->StartPing(*running);
    manager->StartPing(*waiting);
    running->Release();
    waiting->Release();
    DestroySingleObject(manager);
}

TEST(PingInNamespace, WithoutANetworkManagerAPingRunsOnAThreadOfItsOwn)
{
    if (!InNamespace())
        GTEST_SKIP() << "runs inside the namespace only";
    ASSERT_EQ(GetNetworkManagerPtr(), nullptr);
    Ping* ping = NewPing("127.0.0.1");
    StartPing(*ping);
    for (int i = 0; i < 20000 && !ping->IsDone(); ++i)
        usleep(1000);
    EXPECT_TRUE(ping->IsDone());
    EXPECT_GE(ping->GetTime(), 0);
    ping->Release();
}
