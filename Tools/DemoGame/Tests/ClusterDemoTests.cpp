// The cluster test game run as users run it: the independent Python VRPN server sends the "Wand"
// device's channels, the demo is written again by the tool with "--cluster <that server>", and two
// real players run it as a master ("-server 1 127.0.0.1:P") and a slave ("-client 0 127.0.0.1:P
// 127.0.0.1:Q"). Each logs every frame's count, the bits of its time and of a random value and the
// inputs: the slave's line of every frame the master logged is the master's. Once the master is
// killed, the slave logs its time-out and runs on by itself. Ports come from the kernel, and a run
// whose player could not open its port is made again with new ones.

#include "TestGameSupport.h"
#include "VRPNTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// A UDP port the kernel gives for 127.0.0.1 (free when asked; the run is repeated if it was taken since).
int KernelPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

pid_t StartPlayer(const fs::path& game, const fs::path& home, const fs::path& log, const std::vector<std::string>& role)
{
    std::vector<std::string> args = {(game / "Demo").string(), "-batchmode", "-no-dialogs", "-logFile", log.string()};
    args.insert(args.end(), role.begin(), role.end());
    const pid_t pid = fork();
    if (pid == 0)
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the player's end (at most 60 s); its exit status, or -1 when it had to be killed.
int WaitForPlayer(pid_t pid)
{
    for (int i = 0; i < 6000; ++i)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The complete "DemoClusterProbe: frame N ..." lines of a log, by frame (the first of a number: the
// slave's frame in which it times out keeps the master's count, and its own frame after it repeats it).
std::map<int, std::string> FrameLines(const std::string& log)
{
    std::map<int, std::string> frames;
    const std::string prefix = "DemoClusterProbe: frame ";
    size_t at = 0;
    for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
    {
        const std::string line = log.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0)
            frames.emplace(std::atoi(line.c_str() + prefix.size()), line);
    }
    return frames;
}

int LastFrame(const fs::path& log)
{
    const std::map<int, std::string> frames = FrameLines(ReadText(log));
    return frames.empty() ? 0 : frames.rbegin()->first;
}
}  // namespace

TEST(ClusterGame, TheSlaveComputesTheMastersFramesAndRunsOnWhenTheMasterDies)
{
    VRPNTestServer vrpn({"--auto", "Wand:0.5"});
    ASSERT_GT(vrpn.Port(), 0);
    Scratch scratch("qorva_cluster_game", {"master-home", "slave-home"});
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--cluster " + vrpn.Url())) << ReadText(scratch.root / "tool.out");

    const fs::path masterLog = scratch.root / "master.log", slaveLog = scratch.root / "slave.log";
    std::string master, slave;
    int slaveStatus = -1;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::string p = std::to_string(KernelPort()), q = std::to_string(KernelPort());
        fs::remove(masterLog);
        fs::remove(slaveLog);
        // The master runs until it is killed, holding in its 40th frame so that the slave, in step,
        // cannot pass it before the kill; the slave makes 90 frames. Both wait up to 4 s for the
        // other (slow machines stay in step).
        const pid_t masterPid = StartPlayer(game, scratch.root / "master-home", masterLog,
                                            {"-frames", "1000000", "-cluster-probe-hold", "40", "-server", "1", "127.0.0.1:" + p, "0", "4000"});
        const pid_t slavePid = StartPlayer(game, scratch.root / "slave-home", slaveLog,
                                           {"-frames", "90", "-client", "0", "127.0.0.1:" + p, "127.0.0.1:" + q, "4000"});
        // Once the slave has made 40 frames in step, the master dies. A player that could not open its
        // port ends the attempt at once.
        auto failedToOpen = [&] {
            return ReadText(masterLog).find("Master : Failed to open socket.") != std::string::npos ||
                   ReadText(slaveLog).find("Slave : Failed to open socket.") != std::string::npos;
        };
        bool masterEnded = false;
        for (int i = 0; i < 3000 && LastFrame(slaveLog) < 40 && !failedToOpen(); ++i)
        {
            if (waitpid(masterPid, nullptr, WNOHANG) == masterPid)
            {
                masterEnded = true;
                break;
            }
            usleep(10000);
        }
        if (!masterEnded)
        {
            kill(masterPid, SIGKILL);
            waitpid(masterPid, nullptr, 0);
        }
        const bool again = failedToOpen();
        if (again)
            kill(slavePid, SIGKILL);
        slaveStatus = WaitForPlayer(slavePid);
        master = ReadText(masterLog);
        slave = ReadText(slaveLog);
        if (!again)
            break;
    }
    ASSERT_EQ(slaveStatus, 0) << "--- master\n" << master << "\n--- slave\n" << slave;

    EXPECT_NE(master.find("Cluster Renderer Log : ARG list"), std::string::npos) << master;
    EXPECT_NE(master.find("DemoClusterProbe: node master True disconnected False index -1"), std::string::npos) << master;
    EXPECT_NE(slave.find("DemoClusterProbe: node master False disconnected False index 0"), std::string::npos) << slave;
    for (const std::string* log : {&master, &slave})
        EXPECT_NE(log->find("DemoClusterProbe: bindings added True again False edit saved False edit added True axis set True "
                            "missing 0 False 1"),
                  std::string::npos)
            << *log;
    // Only the master reads the device.
    EXPECT_NE(master.find("DemoClusterProbe: wand connected at frame "), std::string::npos) << master;
    EXPECT_EQ(slave.find("DemoClusterProbe: wand connected"), std::string::npos) << slave;

    // Every frame the master logged, the slave logged alike, up to the slave's last: when the test
    // sees the slave's fortieth frame late (a loaded machine), the slave may have ended at its 90th
    // and the master made its next before it was killed.
    const std::map<int, std::string> masterFrames = FrameLines(master), slaveFrames = FrameLines(slave);
    ASSERT_GE(masterFrames.size(), 30u) << master;
    ASSERT_FALSE(slaveFrames.empty()) << slave;
    const int slaveLast = slaveFrames.rbegin()->first;
    ASSERT_GE(slaveLast, 40) << slave;
    int withWand = 0, withCustom = 0;
    for (const auto& [frame, line] : masterFrames)
    {
        if (frame > slaveLast)
            break;
        const auto found = slaveFrames.find(frame);
        ASSERT_NE(found, slaveFrames.end()) << "frame " << frame << " missing on the slave\n" << slave;
        EXPECT_EQ(found->second, line) << "frame " << frame;
        withWand += line.find(" wand 00000000") == std::string::npos;
        withCustom += line.find(" custom 00000000") == std::string::npos;
    }
    // The device's values and the master's custom values reached the slave.
    EXPECT_GT(withWand, 0) << master;
    EXPECT_GT(withCustom, 0) << master;

    // The master's death: the slave's time-out, then frames of its own up to its 90th.
    const size_t timeout = slave.find("Client timed out waiting for server's data. Waited : ");
    ASSERT_NE(timeout, std::string::npos) << slave;
    EXPECT_NE(slave.find("DemoClusterProbe: frame ", timeout), std::string::npos) << slave;
    EXPECT_GT(slaveFrames.rbegin()->first, masterFrames.rbegin()->first) << slave;
}
