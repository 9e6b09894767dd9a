// Broadcast discovery. Loopback has no broadcast address, so the checks run again in a network
// namespace of their own (unshare) holding a veth pair on 10.77.0.0/24, broadcast 10.77.0.255; the
// kernel also hands a broadcast to the machine's own listeners. Outside that namespace they skip.
#include "QNetTestRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <unistd.h>

using namespace qnettest;

namespace
{
const char* const kInsideVariable = "QORVA_QNET_DISCOVERY_NAMESPACE";

bool InsideTheNamespace() { return std::getenv(kInsideVariable) != nullptr; }

const uint8_t* DataOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// A plain socket on 0.0.0.0 that reads what arrives, apart from the transport's own receive path.
struct PlainListener
{
    PlainListener() : socket(OpenHostSocket("0.0.0.0", 0, &family), family) {}
    int Port() const { return LocalPort(socket.GetHandle()); }
    std::vector<uint8_t> Read()
    {
        uint8_t buffer[4096];
        sockaddr_storage from;
        int length = sizeof(from);
        const int n = socket.ReceiveFrom(buffer, sizeof(buffer), &from, &length);
        return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
    }
    int family = 0;
    UdpSocket socket;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
}  // namespace

// Runs the QNetDiscoveryInside tests of this program again inside the namespace.
TEST(QNetDiscovery, TheChecksPassInANetworkNamespaceWithABroadcastAddress)
{
    if (InsideTheNamespace())
        GTEST_SKIP() << "already inside";
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    const std::string command =
        "unshare -rn sh -c 'ip link set lo up && ip link add q0 type veth peer name q1 && "
        "ip addr add 10.77.0.1/24 brd + dev q0 && ip addr add 10.77.0.2/24 brd + dev q1 && ip link set q0 up && "
        "ip link set q1 up && " + std::string(kInsideVariable) + "=1 exec \"" + std::string(self) +
        "\" --gtest_filter=QNetDiscoveryInside.* --gtest_brief=1' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    while (size_t got = fread(chunk, 1, sizeof(chunk), pipe))
        output.append(chunk, got);
    const int status = pclose(pipe);
    EXPECT_EQ(0, status) << output;
    EXPECT_NE(output.find("[  PASSED  ] 3 tests"), std::string::npos) << output;
}

TEST(QNetDiscoveryInside, ThePacketReachesEveryBroadcastAddressOnceAnIntervalHasPassed)
{
    if (!InsideTheNamespace())
        GTEST_SKIP() << "needs the namespace";
    Rig rig;
    ASSERT_EQ(1, rig.Manager().GetBroadcastAddressCount()) << "10.77.0.255, once for both ends of the pair";
    const int advertiser = rig.AddHost(ConfigWith({kQosReliableKind}), 2, "0.0.0.0");
    PlainListener listener;
    const std::string data = "game on port";
    uint8_t error = kOk;
    ASSERT_TRUE(rig.Manager().StartBroadcastDiscovery(advertiser, listener.Port(), 0x01020304, 7, 9, DataOf(data),
                                                      int(data.size()), 100, &error));
    EXPECT_TRUE(rig.Manager().IsBroadcastDiscoveryRunning());
    // The first packet leaves one interval after the start.
    rig.Step(50);
    EXPECT_TRUE(listener.Read().empty());
    rig.Step(60);
    rig.Step(10);
    std::vector<uint8_t> packet;
    for (int i = 0; i < 3000 && packet.empty(); ++i)
    {
        packet = listener.Read();
        if (packet.empty())
            usleep(1000);
    }
    ASSERT_EQ(49 + data.size(), packet.size());
    EXPECT_EQ(0, packet[0] | packet[1]) << "a system packet";
    EXPECT_EQ(9, packet[2]);
    EXPECT_EQ(rig.Port(advertiser), (packet[3] << 8) | packet[4]) << "the advertising host's own port";
    EXPECT_EQ(0x01020304u, U32(packet, 5));
    for (size_t i = 9; i < 41; ++i)
        EXPECT_EQ(0, packet[i]) << i;
    EXPECT_EQ(7u, U32(packet, 41));
    EXPECT_EQ(9u, U32(packet, 45));
    EXPECT_EQ(data, std::string(packet.begin() + 49, packet.end()));

    // A stop takes effect at the reactor's next pass; until then the discovery still runs.
    rig.Manager().StopBroadcastDiscovery();
    EXPECT_TRUE(rig.Manager().IsBroadcastDiscoveryRunning());
    EXPECT_FALSE(rig.Manager().StartBroadcastDiscovery(advertiser, listener.Port(), 1, 1, 1, nullptr, 0, 100, &error));
    EXPECT_EQ(kWrongOperation, error);
    rig.Step();
    EXPECT_FALSE(rig.Manager().IsBroadcastDiscoveryRunning());
    EXPECT_TRUE(rig.Manager().StartBroadcastDiscovery(advertiser, listener.Port(), 0, 0, 0, nullptr, 0, 100, &error))
        << "the stopped record and its socket are used again; key 0 is accepted";
}

TEST(QNetDiscoveryInside, AHostWithMatchingCredentialsGetsTheBroadcastEvent)
{
    if (!InsideTheNamespace())
        GTEST_SKIP() << "needs the namespace";
    Rig rig;
    QNetManager& manager = rig.Manager();
    const ConnectionConfig config = ConfigWith({kQosReliableKind});
    const int advertiser = rig.AddHost(config, 2, "0.0.0.0");
    const int matching = rig.AddHost(config, 2, "0.0.0.0");
    uint8_t error = kOk;
    manager.SetBroadcastCredentials(matching, 42, 3, 4, &error);
    EXPECT_EQ(kOk, error);
    manager.SetBroadcastCredentials(matching + 9, 42, 3, 4, &error);
    EXPECT_EQ(kBadHost, error);

    QNetReportCapture reports;
    char address[256] = {};
    int port = 0;
    manager.GetBroadcastConnectionInfo(matching, address, 256, &port, &error);
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("No diecovery message received"));

    const std::string data = "lobby";
    ASSERT_TRUE(manager.StartBroadcastDiscovery(advertiser, rig.Port(matching), 42, 3, 4, DataOf(data), int(data.size()), 20, &error));
    Event event;
    ASSERT_TRUE(rig.StepUntil([&] {
        usleep(1000);
        event = rig.Receive(matching);
        return event.type == kEventBroadcast;
    }, 3000));
    manager.GetBroadcastConnectionInfo(matching, address, 256, &port, &error);
    EXPECT_EQ(kOk, error);
    EXPECT_EQ(std::string(address).rfind("10.77.0.", 0), 0u) << address;
    EXPECT_EQ(rig.Port(advertiser), port) << "the advertised port, not the sender's";
    uint8_t buffer[64] = {};
    int received = 0;
    manager.GetBroadcastConnectionMessage(matching, buffer, int(data.size()) - 1, &received, &error);
    EXPECT_EQ(kMessageTooLong, error);
    EXPECT_EQ(int(data.size()), received);
    manager.GetBroadcastConnectionMessage(matching, buffer, sizeof(buffer), &received, &error);
    EXPECT_EQ(kOk, error);
    EXPECT_EQ(data, std::string(reinterpret_cast<char*>(buffer), size_t(received)));
    manager.StopBroadcastDiscovery();
    rig.Step();

    // Other credentials: dropped with the warning. A host that set none takes only all-zero ones.
    const int unset = rig.AddHost(config, 2, "0.0.0.0");
    reports.Clear();
    ASSERT_TRUE(manager.StartBroadcastDiscovery(advertiser, rig.Port(unset), 42, 3, 4, nullptr, 0, 20, &error));
    rig.StepUntil([&] {
        usleep(1000);
        return reports.Count("incoming broadcast packet has wrong credentials") > 0;
    }, 3000);
    EXPECT_GT(reports.Count("incoming broadcast packet has wrong credentials"), 0);
    EXPECT_EQ(kEventNone, rig.Receive(unset).type);
    manager.StopBroadcastDiscovery();
    rig.Step();
    ASSERT_TRUE(manager.StartBroadcastDiscovery(advertiser, rig.Port(unset), 0, 0, 0, nullptr, 0, 20, &error));
    EXPECT_TRUE(rig.StepUntil([&] {
        usleep(1000);
        return rig.Receive(unset).type == kEventBroadcast;
    }, 3000));
}

TEST(QNetDiscoveryInside, RefusedParametersSizesAndRepeatedStarts)
{
    if (!InsideTheNamespace())
        GTEST_SKIP() << "needs the namespace";
    GlobalConfig global;
    global.m_MaxPacketSize = 2000;
    Rig rig(global);
    QNetManager& manager = rig.Manager();
    const int host = rig.AddHost(ConfigWith({kQosReliableKind}), 2, "0.0.0.0");
    QNetReportCapture reports;
    const std::string big(2000, 'x');
    struct Case
    {
        int host, port, key, version, subversion, size;
        uint8_t error;
        const char* report;
    };
    const Case cases[] = {
        {host, 0, 1, 1, 1, 0, kWrongOperation, "check parameters, all parameters should be > 0"},
        {host, 65535, 1, 1, 1, 0, kWrongOperation, "check parameters, all parameters should be > 0"},
        {host, 4000, -1, 1, 1, 0, kWrongOperation, "check parameters, all parameters should be > 0"},
        {host + 5, 4000, 1, 1, 1, 0, kBadHost, nullptr},
        {host, 4000, 1, 1, 1, 1952, kMessageTooLong, "Broadcast message is too long to be sent"},
    };
    for (const Case& c : cases)
    {
        reports.Clear();
        uint8_t error = kOk;
        EXPECT_FALSE(manager.StartBroadcastDiscovery(c.host, c.port, c.key, c.version, c.subversion, DataOf(big), c.size, 100, &error))
            << c.port << " " << c.size;
        EXPECT_EQ(c.error, error) << c.port << " " << c.size;
        if (c.report != nullptr)
        {
            EXPECT_EQ(1, reports.Count(c.report)) << c.report;
        }
        EXPECT_FALSE(manager.IsBroadcastDiscoveryRunning());
    }
    reports.Clear();
    manager.StopBroadcastDiscovery();
    EXPECT_EQ(1, reports.Count("Broadcasting socket doesn't exist"));
    uint8_t error = kOk;
    ASSERT_TRUE(manager.StartBroadcastDiscovery(host, 4000, 1, 1, 1, DataOf(big), 1951, 100, &error)) << "2000 - 49 bytes of data";
    EXPECT_FALSE(manager.StartBroadcastDiscovery(host, 4000, 1, 1, 1, nullptr, 0, 100, &error));
    EXPECT_EQ(kWrongOperation, error);
    EXPECT_EQ(1, reports.Count("Broadcast discovery has been already running. Stop discovery first before repeat this call"));
}
