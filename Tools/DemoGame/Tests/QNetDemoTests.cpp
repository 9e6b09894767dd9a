// The transport test game run as users run it: the demo written again by the tool with "--qnet",
// its small high-level layer ("QorvaEngine.Networking.dll") compiled beside its scripts, then two
// real players in a network namespace of their own (so the server's fixed ports are free by
// construction): the server opens a host and a web-socket host and advertises itself; the client
// finds it by its broadcast, connects to the address and port it announced, sends on a reliable and
// a fragmented channel, the server answers each ("answer to <n> bytes") and multicasts; the client
// opens a second connection to the server through a Python relay server that the server registered
// with, and exchanges a message there; the client disconnects both; a Python web-socket client
// exchanges a message with the same server; the server releases the relay; both players shut the
// transport down and quit. The logs must show the events in order.

#include "TestGameSupport.h"

#include "QNetDemo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// Where each of the lines lies in the text, in order; -1 for the first one missing.
std::vector<size_t> InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::vector<size_t> at;
    size_t from = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, from);
        at.push_back(found);
        if (found == std::string::npos)
            break;
        from = found + line.size();
    }
    return at;
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    const std::vector<size_t> at = InOrder(text, lines);
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "missing, or out of order: \"" << lines[i] << "\"\n" << text;
}

// The probe's checksum of the fragmented message's 3000 bytes (byte i is i mod 251).
int BigSum()
{
    int sum = 0;
    for (int i = 0; i < 3000; ++i)
        sum = (sum * 31 + i % 251) & 0xFFFFFF;
    return sum;
}

// The same checksum of the server's multicast message (1200 bytes, byte i is 7 i mod 251).
int MulticastSum()
{
    int sum = 0;
    for (int i = 0; i < 1200; ++i)
        sum = (sum * 31 + i * 7 % 251) & 0xFFFFFF;
    return sum;
}
}  // namespace

TEST(QNetGame, TwoPlayersConnectExchangeAndDisconnect)
{
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    Scratch scratch("qorva_qnet_game", {"server-home", "client-home"});
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--qnet")) << ReadText(scratch.root / "tool.out");
    const fs::path managed = game / "Demo_Data" / "Managed";
    const std::string layer = std::string(QORVA_MCS) + " -nologo -target:library -r:'" + (managed / "QorvaEngine.dll").string() +
                              "' -out:'" + (managed / "QorvaEngine.Networking.dll").string() + "' '" + QORVA_QNET_LAYER_SOURCE +
                              "' > '" + (scratch.root / "mcs.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(layer.c_str())) << ReadText(scratch.root / "mcs.out");

    // The server runs in the background, the relay and the browser client beside it; the client
    // connects once it heard the server's announcement.
    const std::string relay = std::string(QORVA_PYTHON3) + " '" + QORVA_QNET_RELAY + "' 7780 > '" +
                              (scratch.root / "relay.log").string() + "' 2>&1";
    const std::string browser = std::string(QORVA_PYTHON3) + " '" + QORVA_QNET_BROWSER_CLIENT + "' 7779 > '" +
                                (scratch.root / "browser.log").string() + "' 2>&1";
    const int status = testgame::RunServerAndClient(scratch, game, "-qnet-server", relay + " & " + browser);
    const std::string server = ReadText(scratch.root / "server.log"), client = ReadText(scratch.root / "client.log");
    const std::string browserLog = ReadText(scratch.root / "browser.log"), relayLog = ReadText(scratch.root / "relay.log");
    ASSERT_EQ(0, status) << ReadText(scratch.root / "players.out") << "\n--- server\n" << server << "\n--- client\n" << client;

    const std::string sum = std::to_string(BigSum());
    ExpectInOrder(server, {"DemoQNetProbe: server host 0 started True",
                           "DemoQNetProbe: server connect event connection ",
                           "DemoQNetProbe: server data event channel 0 size 21 ",
                           "DemoQNetProbe: server send channel 0 size 18 True error Ok",
                           "DemoQNetProbe: server data event channel 1 size 3000 sum " + sum + " error Ok",
                           "DemoQNetProbe: server send channel 0 size 20 True error Ok",
                           "DemoQNetProbe: server disconnect event connection ",
                           "DemoQNetProbe: server shutdown started False"});
    ExpectInOrder(client, {"DemoQNetProbe: client host 0 started True",
                           "DemoQNetProbe: client discovered a server on host 1 at 10.77.0.",
                           "DemoQNetProbe: client connect 1 error Ok",
                           "DemoQNetProbe: client connect event connection 1",
                           "DemoQNetProbe: client send channel 0 size 21 True error Ok",
                           "DemoQNetProbe: client send channel 1 size 3000 True error Ok",
                           "DemoQNetProbe: client data event channel 0 size 18 ",
                           "DemoQNetProbe: client data event channel 0 size 20 ",
                           "DemoQNetProbe: client disconnect Ok",
                           "DemoQNetProbe: client disconnect event connection 1 error Ok",
                           "DemoQNetProbe: client shutdown started False"});
    EXPECT_NE(server.find("server disconnect event connection 1 error Ok"), std::string::npos) << server;
    // Discovery: the server advertises its host's port; the client's listening host hears it and
    // connects to what it announced.
    EXPECT_NE(server.find("DemoQNetProbe: server discovery started True running True error Ok"), std::string::npos) << server;
    EXPECT_NE(client.find("DemoQNetProbe: client listens for discovery on host 1 error Ok"), std::string::npos) << client;
    const std::regex discovered("DemoQNetProbe: client discovered a server on host 1 at 10\\.77\\.0\\.[12] port 7777 message "
                                "'qorva transport game' errors Ok Ok");
    EXPECT_TRUE(std::regex_search(client, discovered)) << client;
    // The server's multicast after the fragmented message (its ordinary send refused meanwhile) reaches
    // the client whole.
    ExpectInOrder(server, {"DemoQNetProbe: server data event channel 1 size 3000 ",
                           "Broadcast or group sending have not finished yet",
                           "DemoQNetProbe: server multicast 1200 bytes prepared True sent True plain send while prepared False "
                           "WrongOperation finished True error Ok"});
    EXPECT_NE(client.find("DemoQNetProbe: client data event channel 1 size 1200 sum " + std::to_string(MulticastSum()) + " error Ok"),
              std::string::npos)
        << client;
    // The web-socket host: a browser client's message on channel 0 is answered on the same channel;
    // it leaves, and the server quits once both its clients have left.
    ExpectInOrder(server, {"DemoQNetProbe: server web socket host 65534 on port 7779",
                           "DemoQNetProbe: server web socket connect event connection 1",
                           "DemoQNetProbe: server web socket data event connection 1 channel 0 'hello from the browser' error Ok",
                           "DemoQNetProbe: server web socket send channel 0 size 34 True error Ok",
                           "DemoQNetProbe: server web socket disconnect event connection 1 error Ok",
                           "DemoQNetProbe: server shutdown started False"});
    ExpectInOrder(browserLog, {"browser connected with sub-protocol qorvagame",
                               "browser received channel 0 'answer to 'hello from the browser''", "browser closed"});
    // The relay: the server registers and is let go at the end; the client's second connection runs
    // through a route (the exchanged routing values in its connect request, the prefix on every
    // datagram) and carries one message each way.
    ExpectInOrder(server, {"DemoQNetProbe: server registers with the relay error Ok",
                           "DemoQNetProbe: server relay event ConnectEvent error Ok",
                           "DemoQNetProbe: server connect event connection 2",
                           "DemoQNetProbe: server data event channel 0 size 23 ",
                           "DemoQNetProbe: server releases the relay error Ok",
                           "DemoQNetProbe: server relay event DisconnectEvent error Ok",
                           "DemoQNetProbe: server shutdown started False"});
    ExpectInOrder(client, {"DemoQNetProbe: client connect event connection 1",
                           "DemoQNetProbe: client relay connect 2 error Ok",
                           "DemoQNetProbe: client connect event connection 2",
                           "DemoQNetProbe: client send channel 0 size 23 True error Ok",
                           "DemoQNetProbe: client disconnect event connection ",
                           "DemoQNetProbe: client disconnect event connection ",
                           "DemoQNetProbe: client shutdown started False"});
    ExpectInOrder(relayLog, {"port 7780", "register node 42 network 5157 second 1", "route 2 1000 42 network 5157",
                             "connect-request 42 1000 network 5157", "forward 42 1000 ", "forward 1000 42 ", "notice node 42"});
    EXPECT_EQ(relayLog.find("unknown"), std::string::npos) << relayLog;
    // The bindings' refusals, as the server's probe met them before Init.
    ExpectInOrder(server, {"DemoQNetProbe: binding IsStarted before Init False",
                           "DemoQNetProbe: binding GetMaxPacketSize before Init raised NullReferenceException Before using the "
                           "library you should call Init() and do not forget to call Shutdown() afterwards",
                           "DemoQNetProbe: binding GetChannel 0 LatestState of 1",
                           "DemoQNetProbe: binding GetChannel 1 raised IndexOutOfRangeException requested channel greater than "
                           "channel size",
                           "Packet size {20} is too small, min MTU {28}",
                           "DemoQNetProbe: binding InitPacketSize 20 raised IndexOutOfRangeException PacketSize is too small",
                           "DemoQNetProbe: binding InitAckDelay after Dispose raised NullReferenceException GetRef",
                           "DemoQNetProbe: binding scene ids 1 2"});
    for (const std::string* log : {&server, &client})
    {
        // The hook runs after the frame's Update, so the first call may follow events the probe's
        // first Update already took; it always lies between Init and Shutdown.
        const std::string role = log == &server ? "server" : "client";
        ExpectInOrder(*log, {"DemoQNetProbe: " + role + " host 0 started True",
                             "NetworkIdentity: first QNetStaticUpdate, transport started True",
                             "DemoQNetProbe: " + role + " shutdown started False"});
        EXPECT_EQ(log->find("QNetStaticUpdate while the transport is shut down"), std::string::npos) << *log;
        EXPECT_EQ(log->find("gave up"), std::string::npos) << *log;
    }
}

namespace
{
// The counts a soak end logs at its end.
struct SoakCounts
{
    bool found = false;
    int reliable = 0, of = 0, reliableTwice = 0, sequenced = 0, outOfOrder = 0, unreliable = 0, unreliableTwice = 0, bad = 0,
        droppedBeforeComplete = 0;
};

SoakCounts ReadSoakCounts(const std::string& log, const std::string& role)
{
    const std::regex line("DemoQNetSoak: " + role +
                          " received reliable (\\d+) of (\\d+) twice (\\d+) sequenced (\\d+) out of order (\\d+) unreliable (\\d+) "
                          "twice (\\d+) bad (\\d+) refused unreliable sends \\d+ dropped before complete (\\d+)");
    std::smatch m;
    SoakCounts counts;
    if (!std::regex_search(log, m, line))
        return counts;
    counts.found = true;
    int* fields[] = {&counts.reliable,   &counts.of,         &counts.reliableTwice,   &counts.sequenced,
                     &counts.outOfOrder, &counts.unreliable, &counts.unreliableTwice, &counts.bad,
                     &counts.droppedBeforeComplete};
    for (size_t i = 0; i < 9; ++i)
        *fields[i] = std::stoi(m[i + 1].str());
    return counts;
}

size_t CountLines(const std::string& text, const std::string& part)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}
}  // namespace

// The long run: a server and a client player exchange numbered messages on a reliable, a reliable
// sequenced and an unreliable channel for a while through a Python link that drops 5 %, duplicates
// 2 %, holds back 10 % and delays everything by 20 +- 10 ms, while a stranger floods the server
// with garbage. No connection is dropped, every reliable message arrives once, the sequenced ones in
// order, no unreliable one twice, and the garbage writes a bounded number of lines.
// QORVA_QNET_SOAK_SECONDS sets the traffic's length (16 s by default).
TEST(QNetGame, ABusyConnectionThroughAJitteryLossyLinkStaysUp)
{
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    const char* configured = std::getenv("QORVA_QNET_SOAK_SECONDS");
    const int seconds = configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : 16;
    const int garbage = 20000;
    Scratch scratch("qorva_qnet_soak", {"server-home", "client-home"});
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--qnet")) << ReadText(scratch.root / "tool.out");
    const std::string link = std::string(QORVA_PYTHON3) + " '" + QORVA_QNET_JITTER_LINK + "' 7790 7777 186 " +
                             std::to_string(garbage) + " > '" + (scratch.root / "link.log").string() + "' 2>&1";
    const std::string length = " -qnet-soak-seconds " + std::to_string(seconds);
    const int status = testgame::RunServerAndClient(scratch, game, "-qnet-soak server" + length, link, "-qnet-soak client" + length,
                                                    seconds + 80);
    const std::string server = ReadText(scratch.root / "server.log"), client = ReadText(scratch.root / "client.log");
    const std::string linkLog = ReadText(scratch.root / "link.log");
    ASSERT_EQ(0, status) << ReadText(scratch.root / "players.out") << "\n--- server\n" << server << "\n--- client\n" << client;

    const int messages = seconds * 50;
    for (const std::string* log : {&server, &client})
    {
        const std::string role = log == &server ? "server" : "client";
        const SoakCounts counts = ReadSoakCounts(*log, role);
        ASSERT_TRUE(counts.found) << *log;
        EXPECT_EQ(counts.of, messages) << role;
        EXPECT_EQ(counts.reliable, messages) << role << ": every reliable message";
        EXPECT_EQ(counts.reliableTwice, 0) << role;
        EXPECT_EQ(counts.sequenced, messages) << role << ": every sequenced message";
        EXPECT_EQ(counts.outOfOrder, 0) << role;
        EXPECT_EQ(counts.unreliableTwice, 0) << role << ": no unreliable message twice";
        EXPECT_GT(counts.unreliable, messages / 2) << role;
        EXPECT_LE(counts.unreliable, messages) << role;
        EXPECT_EQ(counts.bad, 0) << role;
        EXPECT_EQ(counts.droppedBeforeComplete, 0) << role << ": the connection stayed up\n" << *log;
        // No end timed out while the exchange ran.
        const size_t complete = log->find("DemoQNetSoak: " + role + " complete after");
        EXPECT_GT(log->find("has been disconnected by timeout"), complete) << *log;
        EXPECT_EQ(log->find("gave up"), std::string::npos) << *log;
        // The server's end closes when the client's notice comes, or, when the link dropped that
        // notice, by its timeout afterwards.
        ExpectInOrder(*log, {"DemoQNetSoak: " + role + " connect event connection 1", "DemoQNetSoak: " + role + " complete after",
                             "DemoQNetSoak: " + role + " disconnect event connection 1 error ",
                             "DemoQNetSoak: " + role + " shutdown started False"});
        const std::regex closed("DemoQNetSoak: " + role + " disconnect event connection 1 error " +
                                (role == "server" ? "(Ok|Timeout)" : "Ok") + " after complete True");
        EXPECT_TRUE(std::regex_search(*log, closed)) << *log;
    }
    // The link did its damage: every kind of it, and the whole flood.
    const std::regex done("link forwarded (\\d+) dropped (\\d+) duplicated (\\d+) held (\\d+) garbage (\\d+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(linkLog, m, done)) << linkLog;
    EXPECT_GT(std::stoi(m[2].str()), 0) << linkLog;
    EXPECT_GT(std::stoi(m[3].str()), 0) << linkLog;
    EXPECT_GT(std::stoi(m[4].str()), 0) << linkLog;
    EXPECT_EQ(std::stoi(m[5].str()), garbage) << linkLog;
    // The stranger's garbage: a few lines of each kind, and the count of the rest once the host
    // closed.
    const size_t warnings = CountLines(server, "Warning: ");
    EXPECT_LT(warnings, 100u) << server;
    EXPECT_GT(CountLines(server, "possible hack attack"), 0u) << server;
    EXPECT_GT(CountLines(server, "were held back in the last"), 0u) << server;
}
