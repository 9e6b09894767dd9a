// The legacy-network test game run as users run it: the demo written again by the tool with
// "--legacy-network", then two real players in a network namespace of their own (so the server's
// fixed port is free by construction): the server starts with security on (its connection is encrypted), the client connects over the loopback and
// becomes player 1, quits (its quit disconnects it), the server sees the player leave and quits.
// The server also pings 127.0.0.1 twice in one frame. Both logs must show the network manager's
// texts and the probe's lines in order.

#include "TestGameSupport.h"

#include "LegacyNetworkDemo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t from = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, from);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\"\n" << text;
        from = found + line.size();
    }
}
}  // namespace

TEST(LegacyNetworkGame, AServerAndAClientPlayOverTheLoopback)
{
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    Scratch scratch("qorva_legacy_network_game", {"server-home", "client-home"});
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--legacy-network")) << ReadText(scratch.root / "tool.out");

    // The server runs in the background; the client tries again until the server answers.
    const int status = testgame::RunServerAndClient(scratch, game, "-legacy-network-server");
    const std::string server = ReadText(scratch.root / "server.log"), client = ReadText(scratch.root / "client.log");
    ASSERT_EQ(0, status) << ReadText(scratch.root / "players.out") << "\n--- server\n" << server << "\n--- client\n" << client;

    const std::string port = std::to_string(demolegacynetwork::kLegacyNetworkDemoPort);
    ExpectInOrder(server, {"Running as server. Player ID is 0.",
                           "DemoLegacyNetworkProbe: server initialized",
                           "DemoLegacyNetworkProbe: server start NoError server True peer Server",
                           "New connection established (127.0.0.1:",
                           "Network protocol version 1 connected",
                           "Allocated 2 batches of size 50 for player 1",
                           "Sent initalization to player 1",
                           "DemoLegacyNetworkProbe: player 1 connected, limit 4",
                           "A client has disconnected from this server. Player ID 1, IP 127.0.0.1:",
                           "DemoLegacyNetworkProbe: player 1 disconnected",
                           "DemoLegacyNetworkProbe: server quits",
                           "DemoLegacyNetworkProbe: disconnected Disconnected"});
    // The two pings of one frame end (one after the other on the ping thread) while the game goes on.
    ExpectInOrder(server, {"DemoLegacyNetworkProbe: server start NoError",
                           "DemoLegacyNetworkProbe: ping 0 to 127.0.0.1 done True time at least 0 True",
                           "DemoLegacyNetworkProbe: ping 1 to 127.0.0.1 done True time at least 0 True",
                           "DemoLegacyNetworkProbe: server quits"});
    ExpectInOrder(client, {"Running as client. No player ID set yet.",
                           "DemoLegacyNetworkProbe: client connect NoError peer Disconnected",
                           "Connected to 127.0.0.1:" + port,
                           "DemoLegacyNetworkProbe: connected to server, client True peer Client",
                           "Set player ID to 1",
                           "DemoLegacyNetworkProbe: client quits",
                           "DemoLegacyNetworkProbe: disconnected Disconnected"});
    for (const std::string* log : {&server, &client})
    {
        EXPECT_EQ(log->find("gave up"), std::string::npos) << *log;
        EXPECT_EQ(log->find("Unhandled message"), std::string::npos) << *log;
        EXPECT_EQ(log->find("A packet has been tampered with in transit."), std::string::npos) << *log;
    }
}
