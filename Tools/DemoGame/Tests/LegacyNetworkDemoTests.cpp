// The legacy-network test game run as users run it: the demo written again by the tool with
// "--legacy-network", then three real players in a network namespace of their own (ICMP pings are
// allowed there): a secured server on a port the system chooses, which it logs; client A, started
// with that port once it is logged, gets the server's moving prefab and sends calls of every
// parameter kind; client B, started once the server buffered A's call, receives that call and
// relays one to A through the server. All three logs must show the manager's texts and the
// scripts' lines; the positions A receives are positions the server's copy took. Calls of more
// parameters than an invocation holds are refused where they are made; calls carrying values that
// are not finite are refused by the server, which neither passes them on nor keeps them for B; a
// script's state holding one, or not of the layout the receiving script reads, is applied nowhere.

#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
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

int Count(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++n;
    return n;
}

std::vector<double> Numbers(const std::string& text, const std::string& prefix)
{
    std::vector<double> values;
    const std::regex pattern(prefix + "([-0-9.E+]+) ");
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        values.push_back(std::stod((*it)[1].str()));
    return values;
}

// Pieces of the shell script that runs a stand-in master server and three players in a network
// namespace whose loopback also carries 10.11.12.13 (the host's one address besides 127.0.0.1).
struct NamespaceScript
{
    const Scratch& scratch;
    fs::path game;

    std::string Log(const char* name) const { return (scratch.root / name).string(); }
    std::string Player(const char* home, const char* logName, const std::string& role) const
    {
        return "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / home).string() + "' timeout 90 '" + (game / "Demo").string() +
               "' -batchmode -no-dialogs -frames 2000000000 " + role + " -logFile '" + Log(logName) + "'";
    }
    // Waits up to 60 s for a line in a log (the players run meanwhile; nothing depends on how long).
    std::string WaitFor(const char* logName, const std::string& line) const
    {
        return "i=0; until grep -q \\\"" + line + "\\\" '" + Log(logName) + "' 2>/dev/null; do i=\\$((i+1)); [ \\$i -gt 600 ] && break; sleep 0.1; done; ";
    }
    // The loopback up with the second address, and the master server started ($master, $mport).
    std::string StartMaster(const char* masterOutput) const
    {
        std::string ip = "ip";
        for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (fs::exists(candidate))
            {
                ip = candidate;
                break;
            }
        return ip + " link set lo up && " + ip + " addr add 10.11.12.13/32 dev lo && { '" + std::string(QORVA_MASTER_STANDIN) + "' '" +
               Log("master.port") + "' > '" + Log(masterOutput) + "' & } && master=\\$!; " + WaitFor("master.port", "master server on port ") +
               "mport=\\$(sed -n 's/master server on port \\([0-9]*\\)/\\1/p' '" + Log("master.port") + "'); ";
    }
    // Runs the script in a namespace of its own; answers its status.
    int Run(const std::string& script) const
    {
        const std::string command = "unshare -rn sh -c \"" + script + "\" > '" + Log("players.out") + "' 2>&1";
        return std::system(command.c_str());
    }
};

// The stand-in master server and the three players; each later one waits (bounded) for a line of
// an earlier one's log. Answers the namespace shell's status: 0 when all three exited with 0.
int RunThreePlayers(const Scratch& scratch, const fs::path& game)
{
    const NamespaceScript ns{scratch, game};
    const std::string script =
        ns.StartMaster("master.out") +
        "{ " + ns.Player("server-home", "server.log", "-legacy-network-server -legacy-master-port \\$mport") + " & } && server=\\$!; " +
        ns.WaitFor("server.log", "server listens on port ") + ns.WaitFor("server.log", "Received identifier ") +
        "port=\\$(sed -n 's/.*server listens on port \\([0-9]*\\).*/\\1/p' '" + ns.Log("server.log") + "' | head -n 1); " + "{ " +
        ns.Player("a-home", "a.log", "-legacy-network-port \\$port -legacy-network-name A -legacy-master-port \\$mport") + " & } ; a=\\$!; " +
        ns.WaitFor("server.log", "Added RPC 'Buffered' to buffer.") +
        ns.Player("b-home", "b.log", "-legacy-network-port \\$port -legacy-network-name B") + "; b=\\$?; " +
        "wait \\$a; a=\\$?; wait \\$server; s=\\$?; kill \\$master; echo \\\"status server \\$s a \\$a b \\$b\\\"; exit \\$((s + a + b))";
    return ns.Run(script);
}

// The kick game: the server registered with the master server, then A once it listens and B once
// A is player 1; all three end by themselves.
int RunKickGame(const Scratch& scratch, const fs::path& game)
{
    const NamespaceScript ns{scratch, game};
    const std::string client = "-legacy-network-kick -legacy-network-port \\$port -legacy-network-name ";
    const std::string script =
        ns.StartMaster("master.out") +
        "{ " + ns.Player("server-home", "server.log", "-legacy-network-kick -legacy-network-server -legacy-master-port \\$mport") +
        " & } && server=\\$!; " + ns.WaitFor("server.log", "listens on port ") +
        "port=\\$(sed -n 's/.*listens on port \\([0-9]*\\).*/\\1/p' '" + ns.Log("server.log") + "' | head -n 1); " +
        "{ " + ns.Player("a-home", "a.log", client + "A") + " & } ; a=\\$!; " + ns.WaitFor("server.log", "player 1 connected") + "{ " +
        ns.Player("b-home", "b.log", client + "B") + " & } ; b=\\$!; " +
        "wait \\$a; a=\\$?; wait \\$b; b=\\$?; wait \\$server; s=\\$?; kill \\$master; echo \\\"status server \\$s a \\$a b \\$b\\\"; exit \\$((s + a + b))";
    return ns.Run(script);
}
bool HasNetworkNamespaces() { return std::system("unshare -rn true > /dev/null 2>&1") == 0; }

// The game written again by the tool into a scratch folder, played by `run`, and the logs left.
struct PlayedGame
{
    int status = -1;
    std::string server, a, b, master, output;
    std::string Describe() const { return output + "\n--- server\n" + server + "\n--- A\n" + a + "\n--- B\n" + b; }
};

PlayedGame Play(const char* scratchName, int (*run)(const Scratch&, const fs::path&))
{
    PlayedGame played;
    Scratch scratch(scratchName, {"server-home", "a-home", "b-home"});
    const fs::path game = scratch.root / "game";
    if (testgame::MakeTestGame(scratch, game, "--legacy-network") != 0)
    {
        played.output = ReadText(scratch.root / "tool.out");
        return played;
    }
    played.status = run(scratch, game);
    played.server = ReadText(scratch.root / "server.log");
    played.a = ReadText(scratch.root / "a.log");
    played.b = ReadText(scratch.root / "b.log");
    played.master = ReadText(scratch.root / "master.out");
    played.output = ReadText(scratch.root / "players.out");
    return played;
}
}  // namespace

TEST(LegacyNetworkGame, AServerAndTwoClientsPlayOverTheLoopback)
{
    if (!HasNetworkNamespaces())
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    const PlayedGame played = Play("qorva_legacy_network_game", RunThreePlayers);
    ASSERT_EQ(0, played.status) << played.Describe();
    const std::string &server = played.server, &a = played.a, &b = played.b;

    // A synchronised view whose observed script destroys its object while its state is packed:
    // packed once, then gone (the clients never hear of it).
    EXPECT_EQ(Count(server, "DemoLegacyNetworkMover: vanishing while its state is packed"), 1) << server;

    // The port the system chose, as the server logged it, is the one the clients reached.
    const std::smatch port = [&] {
        std::smatch m;
        std::regex_search(server, m, std::regex("server listens on port ([0-9]+)"));
        return m;
    }();
    ASSERT_FALSE(port.empty()) << server;
    EXPECT_NE(port[1].str(), "0");
    EXPECT_NE(a.find("Connected to 127.0.0.1:" + port[1].str()), std::string::npos) << a;

    // The server: start, players, A's calls with their parameters, the buffer and its removal.
    ExpectInOrder(server, {"Running as server. Player ID is 0.",
                           "DemoLegacyNetworkProbe server: server initialized",
                           "DemoLegacyNetworkProbe: server start NoError server True peer Server",
                           // An RPC whose script destroys its object while the call runs.
                           "DemoLegacyNetworkMover: vanishing",
                           "DemoLegacyNetworkProbe server: vanished True",
                           "DemoLegacyNetworkMover: vanishing as it is instantiated",
                           "DemoLegacyNetworkProbe server: instantiated and vanished True",
                           "Sent initalization to player 1",
                           "DemoLegacyNetworkProbe server: player 1 connected, limit 4, pings agree True, address 127.0.0.1",
                           "DemoLegacyNetworkMover: instantiated by player 0 mine True",
                           "DemoLegacyNetworkProbe server: instantiated Network Mover(Clone)",
                           "DemoLegacyNetworkProbe server: Hello 42 from A from player 1 view SceneID: 1",
                           "DemoLegacyNetworkProbe server: TakesBytes 3: 1 2 3",
                           "DemoLegacyNetworkProbe server: probe Echo 5",
                           "DemoLegacyNetworkEcho: Echo 5",
                           "DemoLegacyNetworkProbe server: Long length 4095",
                           "DemoLegacyNetworkProbe server: Ints 1065353216 1075838976",
                           "DemoLegacyNetworkProbe server: Ten 55",
                           "Added RPC 'Buffered' to buffer.",
                           "DemoLegacyNetworkProbe server: Buffered kept for later from player 1",
                           "DemoLegacyNetworkProbe server: player 2 connected, limit 4, pings agree True, address 127.0.0.1",
                           "1 RPC function were removed with RemoveRPC",
                           "RPC All is ignored since the group of its network view is disabled.",
                           "DemoLegacyNetworkProbe server: player 1 disconnected",
                           "DemoLegacyNetworkProbe server: quits"});
    EXPECT_NE(server.find("Hello 42 from A from player 1 view SceneID: 1 Level Prefix: 0 stamped True"), std::string::npos) << server;
    // The sender refused what does not fit: nothing of it ran on the server.
    EXPECT_EQ(Count(server, "TakesByte "), 0);
    EXPECT_EQ(Count(server, "NoAttribute ran"), 0);
    EXPECT_EQ(Count(server, "Hello wrong"), 0);
    EXPECT_NE(a.find("Sending RPC failed because 'TakesByte' parameter 0 (Byte) is not supported."), std::string::npos) << a;
    EXPECT_NE(a.find("RPC call failed because the function 'NoAttribute' in 'DemoLegacyNetworkProbe' does not have the RPC attribute."), std::string::npos) << a;
    EXPECT_NE(a.find("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"), std::string::npos) << a;
    EXPECT_NE(a.find("Sending RPC failed because 'Hello' parameter 0 didn't match the RPC declaration. Expected 'Int32' but got 'String'"), std::string::npos) << a;
    // More parameters than a call may have: refused at the call, with the method and the count, and
    // nothing sent (nor run locally for RPCMode.All).
    EXPECT_NE(a.find("Sending RPC 'Eleven' failed because it declares 11 parameters (11 supplied); an RPC may have at most 10."), std::string::npos) << a;
    EXPECT_NE(a.find("Sending RPC 'Twelve' failed because it declares 12 parameters (11 supplied); an RPC may have at most 10."), std::string::npos) << a;
    EXPECT_NE(server.find("Received RPC 'Ten'"), std::string::npos) << server;
    for (const std::string* log : {&server, &a, &b})
    {
        EXPECT_EQ(Count(*log, "Eleven ran"), 0) << *log;
        EXPECT_EQ(Count(*log, "Twelve ran"), 0) << *log;
        EXPECT_EQ(Count(*log, "Received RPC 'Eleven'"), 0) << *log;
        EXPECT_EQ(Count(*log, "Received RPC 'Twelve'"), 0) << *log;
    }

    // Values that are not finite: the server refuses A's four such calls (two before B joined, one
    // of them buffered, two once B was in) and runs the finite one; nothing of them reaches B, then
    // or later through the buffer, and only the finite call does.
    EXPECT_EQ(Count(server, "Refused the arriving RPC 'Aim' of 'DemoLegacyNetworkProbe' because an argument is not finite."), 4) << server;
    EXPECT_EQ(Count(server, "RPC 'Aim' from "), 4) << server;
    EXPECT_EQ(Count(server, "Added RPC 'Aim' to buffer."), 0) << server;
    EXPECT_EQ(Count(server, "DemoLegacyNetworkProbe server: Aim "), 1) << server;
    EXPECT_NE(server.find("DemoLegacyNetworkProbe server: Aim 0.5 1 1 1 from player 1"), std::string::npos) << server;
    EXPECT_EQ(Count(b, "DemoLegacyNetworkProbe B: Aim "), 1) << b;
    EXPECT_NE(b.find("DemoLegacyNetworkProbe B: Aim 0.5 1 1 1 from player "), std::string::npos) << b;
    EXPECT_EQ(Count(b, "Refused the arriving RPC"), 0) << b;
    EXPECT_EQ(Count(a, "DemoLegacyNetworkProbe A: Aim "), 0) << a;

    // Every seventh state of the probe's view holds a value that is not a number, every eleventh one
    // value more and every thirteenth one value less than the clients' script reads: once a client's
    // script has read one state that fits, the view knows the layout of its reads and refuses such
    // states whole (the script never sees them); every state it applied is whole. A client never
    // runs the owner's side of the script (it is never asked to write the server's state).
    for (const std::string* log : {&a, &b})
    {
        EXPECT_GE(Count(*log, "Refused a state update for view ID SceneID: 1 Level Prefix: 0 because a value in it is not finite"), 1) << *log;
        EXPECT_GE(Count(*log, "Refused a state update for view ID SceneID: 1 Level Prefix: 0 because it is longer than the state its script reads"), 1)
            << *log;
        EXPECT_GE(Count(*log, "Refused a state update for view ID SceneID: 1 Level Prefix: 0 because it is shorter than the state its script reads"), 1)
            << *log;
        EXPECT_EQ(Count(*log, "state partly applied"), 0) << *log;
        EXPECT_EQ(Count(*log, "state of another layout applied"), 0) << *log;
        EXPECT_NE(log->find("states read from counter "), std::string::npos) << *log;
        // Only before the script's first fitting read (its first states, read as they come) may a
        // value be left out of a read one by one.
        const size_t firstWholeRefusal = log->find("Refused a state update for view ID");
        ASSERT_NE(firstWholeRefusal, std::string::npos) << *log;
        EXPECT_EQ(log->find("Refused the values of a state update", firstWholeRefusal), std::string::npos) << *log;
    }
    for (const std::string* log : {&server, &a, &b})
        EXPECT_EQ(Count(*log, "asked to write a state on a proxy"), 0) << *log;
    EXPECT_EQ(Count(server, "Refused a state update"), 0) << server;

    // Target all runs once on every machine; a disabled group's call nowhere.
    for (const std::string* log : {&server, &a, &b})
    {
        EXPECT_EQ(Count(*log, ": All from B"), 1) << *log;
        EXPECT_EQ(Count(*log, ": All never"), 0) << *log;
    }

    // B: the buffered call after it became a client, the server's call to it, the introduction
    // and its relayed call, which A runs.
    // The buffered call comes from the server, which sends the buffer to the new player.
    ExpectInOrder(b, {"DemoLegacyNetworkProbe B: connected to server, client True peer Client",
                      "Set player ID to 2",
                      "DemoLegacyNetworkProbe B: Buffered kept for later from player 0",
                      "DemoLegacyNetworkProbe B: Introduce player 1",
                      "DemoLegacyNetworkProbe B: ToPlayer from the server",
                      "DemoLegacyNetworkProbe B: quits"});
    EXPECT_NE(server.find("Relay RPC to specifc target - player ID 1"), std::string::npos) << server;
    EXPECT_NE(a.find("DemoLegacyNetworkProbe A: ToPlayer from B through the server"), std::string::npos) << a;
    EXPECT_EQ(Count(a, "Buffered kept"), 0) << "A's own buffered call goes to others";

    // A: the instantiated copy and its positions, each one the server's copy took.
    ExpectInOrder(a, {"DemoLegacyNetworkProbe A: connected to server, client True peer Client",
                      "DemoLegacyNetworkProbe A: sent its calls",
                      "Set player ID to 1",
                      "DemoLegacyNetworkMover: instantiated by player 0 mine False",
                      "DemoLegacyNetworkProbe A: quits"});
    const std::vector<double> sent = Numbers(server, "DemoLegacyNetworkMover: at "), received = Numbers(a, "DemoLegacyNetworkMover: received ");
    ASSERT_EQ(sent.size(), 10u) << server;
    ASSERT_FALSE(received.empty()) << a;
    for (double x : received)
    {
        bool known = std::fabs(x) < 1e-5;  // the instantiation's own position
        for (double y : sent)
            known = known || std::fabs(x - y) < 1e-5;
        EXPECT_TRUE(known) << x;
    }
    EXPECT_NEAR(received.back(), sent.back(), 1e-5);
    EXPECT_NE(a.find("DemoLegacyNetworkMover: received 2.5 1\n"), std::string::npos) << a;

    // The animated object's view observes its Animation: the state the server holds arrives at both
    // clients through the animation module's provider.
    EXPECT_NE(server.find("DemoLegacyNetworkAnimated: set enabled True weight 0.75 time 1.25"), std::string::npos) << server;
    for (const std::string* log : {&a, &b})
        EXPECT_NE(log->find("DemoLegacyNetworkAnimated: received enabled True weight 0.75 time 1.25"), std::string::npos) << *log;

    // The probe's counter: the clients read the script's state; a BitStream kept after its call refuses.
    for (const std::string* log : {&a, &b})
    {
        EXPECT_NE(log->find("counter arrived, positive True"), std::string::npos) << *log;
        EXPECT_NE(log->find("kept stream refused: CHECK_PTR"), std::string::npos) << *log;
    }

    EXPECT_NE(server.find("DemoLegacyNetworkProbe server: addresses facilitator 127.0.0.1:50123 port 50123 proxy 127.0.0.2 port 10999 "
                          "master 127.0.0.1 use proxy False"),
              std::string::npos)
        << server;

    // The master server: the server registered (an identifier came back), and A's host list names it
    // with its port, its players as the row counts them (A and the server, of 4 + 1) and its addresses.
    EXPECT_NE(server.find("DemoLegacyNetworkProbe server: master server event RegistrationSucceeded"), std::string::npos) << server;
    EXPECT_NE(server.find("Sent host registration to master server, registering a non-NAT assisted game as\n \"Probe game\""), std::string::npos)
        << server;
    ExpectInOrder(a, {"DemoLegacyNetworkProbe A: master server event HostListReceived",
                      "DemoLegacyNetworkProbe A: listed QorvaLegacyTest 'Probe game' 'end to end' port " + port[1].str() + " players ",
                      " addresses 1 guid set True", "DemoLegacyNetworkProbe A: host list of 1"});

    // The pings of the server's first frame, and the ends of the three logs.
    ExpectInOrder(server, {"DemoLegacyNetworkProbe server: ping 0 to 127.0.0.1 done True time at least 0 True",
                           "DemoLegacyNetworkProbe server: ping 1 to 127.0.0.1 done True time at least 0 True"});
    EXPECT_NE(server.find("DemoLegacyNetworkProbe server: disconnected Disconnected"), std::string::npos) << server;
    for (const std::string* log : {&a, &b})
        EXPECT_NE(log->find("disconnected Disconnected"), std::string::npos) << *log;
    for (const std::string* log : {&server, &a, &b})
    {
        EXPECT_EQ(log->find("gave up"), std::string::npos) << *log;
        EXPECT_EQ(log->find("Unhandled message"), std::string::npos) << *log;
        EXPECT_EQ(log->find("A packet has been tampered with in transit."), std::string::npos) << *log;
        EXPECT_EQ(log->find("Failed to invoke arriving RPC method"), std::string::npos) << *log;
    }
}

// A server kicks its two clients, A with the disconnection notification and B without: each
// leaves the server's table once, well within the disconnect time-out, nothing fails to send to
// them in the 5 s after, A hears the server's close once, B its lost connection once at its silence
// limit, and the master server's next update of the row counts only the players who remain.
TEST(LegacyNetworkGame, KickedPlayersLeaveTheServersTable)
{
    if (!HasNetworkNamespaces())
        GTEST_SKIP() << "this machine gives no unprivileged network namespace";
    const PlayedGame played = Play("qorva_legacy_network_kick", RunKickGame);
    ASSERT_EQ(0, played.status) << played.Describe();
    const std::string &server = played.server, &a = played.a, &b = played.b, &master = played.master;

    ExpectInOrder(server, {"DemoLegacyNetworkKick server: start NoError",
                           "DemoLegacyNetworkKick server: master server event RegistrationSucceeded",
                           "DemoLegacyNetworkKick server: kicks player 1 with the notification, connections 2: 1 2",
                           "DemoLegacyNetworkKick server: player 1 left ",
                           "within the time-out True",
                           "DemoLegacyNetworkKick server: after player 1 left: connections 1: 2, in them -1",
                           "DemoLegacyNetworkKick server: kicks player 2 without the notification, connections 1: 2",
                           "DemoLegacyNetworkKick server: player 2 left ",
                           "within the time-out True",
                           "DemoLegacyNetworkKick server: after player 2 left: connections 0:, in them -1",
                           "DemoLegacyNetworkKick server: watched 5 s after the last kick: leaves of A 1, of B 1, failed sends 0, connections 0:, "
                           "sent states True",
                           "DemoLegacyNetworkKick server: quits"});
    EXPECT_EQ(Count(server, " left "), 2) << server;
    EXPECT_EQ(Count(server, "Failed to send"), 0) << server;
    EXPECT_EQ(Count(server, "Couldn't send"), 0) << server;
    EXPECT_EQ(Count(server, "not in the connected player list"), 0) << server;
    EXPECT_EQ(Count(server, "A client has disconnected from this server. Player ID 1"), 1) << server;
    EXPECT_EQ(Count(server, "A client has disconnected from this server. Player ID 2"), 1) << server;

    // A heard the server's close, B (closed without a word) lost the connection at its limit; once each.
    EXPECT_EQ(Count(a, "DemoLegacyNetworkKick A: disconnected "), 1) << a;
    EXPECT_NE(a.find("DemoLegacyNetworkKick A: disconnected Disconnected\n"), std::string::npos) << a;
    EXPECT_NE(a.find("DemoLegacyNetworkKick A: quits, disconnections 1"), std::string::npos) << a;
    EXPECT_EQ(Count(b, "DemoLegacyNetworkKick B: disconnected "), 1) << b;
    EXPECT_NE(b.find("DemoLegacyNetworkKick B: disconnected LostConnection\n"), std::string::npos) << b;
    EXPECT_NE(b.find("DemoLegacyNetworkKick B: Spawned 1"), std::string::npos) << "the call sent after A left reached B";
    EXPECT_NE(b.find("DemoLegacyNetworkMover: instantiated by player 0"), std::string::npos) << b;
    EXPECT_NE(b.find("DemoLegacyNetworkKick B: quits, disconnections 1"), std::string::npos) << b;
    for (const std::string* log : {&server, &a, &b})
    {
        EXPECT_EQ(log->find("gave up"), std::string::npos) << *log;
        EXPECT_EQ(log->find("DemoLegacyNetworkProbe"), std::string::npos) << "the probe stays out of the kick game\n" << *log;
    }

    // The row as the master server received it, update after update: up to the two players, then
    // one, then none (a dedicated server counts only its clients); never a count back up.
    std::vector<int> counts;
    const std::regex update("update of QorvaKickTest from [0-9.:]+ players ([0-9]+) of 4\n");
    for (std::sregex_iterator it(master.begin(), master.end(), update), end; it != end; ++it)
        counts.push_back(std::stoi((*it)[1].str()));
    const auto two = std::find(counts.begin(), counts.end(), 2);
    ASSERT_NE(two, counts.end()) << master;
    std::vector<int> afterTwo;
    for (auto it = two; it != counts.end(); ++it)
        if (afterTwo.empty() || afterTwo.back() != *it)
            afterTwo.push_back(*it);
    EXPECT_EQ(afterTwo, (std::vector<int>{2, 1, 0})) << master;
}
