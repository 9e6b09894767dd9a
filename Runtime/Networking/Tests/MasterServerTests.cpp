// The master-server client: its requests byte for byte against an independent Python writer, and a
// server and a client against a stand-in master server on the loopback (a peer that records the
// requests and answers with identifiers, host tables, redirects and notices): registration and its
// counts, updates only on change, host lists with malformed rows, events and failures.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "Networking/MasterServerInterface.h"
#include "Networking/NetworkUtility.h"
#include "Platform/PeerKit/StringCompressor.h"

#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
std::string MasterHex(const BitStream& stream) { return HexBytes(stream.GetData(), stream.GetNumberOfBytesUsed()); }

// "<bits> <hex>" of the Python writer.
std::string Python(const std::string& arguments) { return RunTestPython("master_server.py " + arguments); }

// Formats a stream like the Python writer's line, with "-" for an empty one. The bit count is part
// of the text because hex shows whole bytes only: messages of 12 and 16 bits can have the same two
// bytes.
std::string Ours(const BitStream& stream)
{
    return std::to_string(stream.GetNumberOfBitsUsed()) + " " + (stream.GetNumberOfBitsUsed() ? MasterHex(stream) : "-");
}

// Column type 0 holds a number. Types 1 and 2 hold text and raw bytes and are built by BytesCell.
MasterServerInterface::Cell NumberCell(const char* column, double value)
{
    MasterServerInterface::Cell cell(column, 0);
    cell.set = true;
    cell.number = value;
    return cell;
}

MasterServerInterface::Cell BytesCell(const char* column, int type, const std::string& bytes)
{
    MasterServerInterface::Cell cell(column, type);
    cell.set = true;
    cell.bytes = bytes;
    return cell;
}

std::vector<Notice> gMasterNotices;
// Keeps each broadcast's name and integer so that tests can compare whole sequences. A message
// without an integer is stored as -1000, which no expectation here uses.
void RecordMaster(const MessageIdentifier& message, MessageData& data)
{
    gMasterNotices.push_back(Notice{message.messageName, data.type == kMessageParameterInt ? data.intValue : -1000});
}

// Records the requests (by id) and answers what the test asks it to.
class StandInMasterServer
{
public:
    StandInMasterServer()
    {
        EXPECT_TRUE(StartStandInPeer(m_Peer));
    }
    ~StandInMasterServer() { m_Peer.Shutdown(0); }
    SystemAddress Address() { return Loopback(m_Peer.GetInternalID().port); }
    // Must be pumped by the test, as nothing is received otherwise. Only ids from kMsgTableQuery
    // to kMsgTableRemoveRow are kept; connection notices and the like are dropped. The bytes are
    // copied because the packet is given back right after.
    void Update()
    {
        m_Peer.Update(1);
        while (Packet* packet = m_Peer.Receive())
        {
            if (packet->length > 0 && packet->data[0] >= kMsgTableQuery && packet->data[0] <= kMsgTableRemoveRow)
            {
                requests.push_back(std::vector<uint8_t>(packet->data, packet->data + packet->length));
                from.push_back(packet->systemAddress);
            }
            m_Peer.DeallocatePacket(packet);
        }
    }
    void Answer(const SystemAddress& to, const BitStream& message) { m_Peer.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false); }
    void Close(const SystemAddress& who) { m_Peer.CloseConnection(who, true); }
    // Counts the recorded requests with this message id. r[0] exists because Update stores no
    // empty packet.
    int Count(uint8_t id) const
    {
        int n = 0;
        for (const std::vector<uint8_t>& r : requests)
            n += r[0] == id ? 1 : 0;
        return n;
    }
    // Filled in step with the next vector: from[i] is the sender of requests[i].
    std::vector<std::vector<uint8_t>> requests;
    std::vector<SystemAddress> from;

private:
    RakPeerInterface m_Peer;
};

// The wall clock in seconds that the fixture installs. It stands still unless a test moves it, so
// time limits pass only on purpose.
double gMasterWall = 100.0;
double MasterWall() { return gMasterWall; }

class MasterServerTest : public NetworkPeersTest
{
protected:
    // Builds the client under test on top of the base fixture. Its query peer runs on the test's
    // thread with the test clock, so network progress happens only inside Run. The object is put
    // in the manager context last, when it is fully set up.
    void SetUp() override
    {
        NetworkPeersTest::SetUp();
        NetworkManager::SetWallClock(MasterWall);
        gMasterNotices.clear();
        m_Master = NewObject<MasterServerInterface>();
        m_Master->SetBroadcastFunction(RecordMaster);
        m_Master->GetQueryPeer()->SetRunOnCallerThread(true);
        m_Master->GetQueryPeer()->SetClock([] { return gNow; });
        SetManagerInContext(kMasterServerInterface, m_Master);
    }
    void TearDown() override
    {
        // The context entry goes first, so nothing can look up the object once it is destroyed.
        SetManagerInContext(kMasterServerInterface, nullptr);
        DestroySingleObject(m_Master);
        NetworkManager::SetWallClock(nullptr);
        NetworkPeersTest::TearDown();
    }
    bool Run(StandInMasterServer& master, std::vector<Side*> sides, const std::function<bool()>& done, int frames = 3000)
    {
        return Frames(
            sides,
            [&] {
                m_Master->GetQueryPeer()->Update(1);
                m_Master->NetworkUpdate();
                master.Update();
                return done();
            },
            frames);
    }
    MasterServerInterface* m_Master = nullptr;
};

std::string LocalAddressBlockHex()
{
    char addresses[kMaxLocalIPs][kLocalIPLength] = {};
    const int count = GetLocalIPs(addresses);
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < kLocalIPLength; ++b)
        {
            // The cast keeps a char above 127 from becoming a negative index.
            hex += kDigits[uint8_t(addresses[i][b]) >> 4];
            hex += kDigits[uint8_t(addresses[i][b]) & 15];
        }
    return hex.empty() ? "-" : hex;
}
}  // namespace

// Compares the three request writers with the Python writer, bit count included, so a mistake
// shared by this program's own reader and writer would still show.
TEST(MasterServerMessages, RequestsAreWrittenAsTheIndependentWriterWritesThem)
{
    const std::string longType(40, 'q');
    // One type of ordinary length and one of 40 characters, so the cut at 31 is checked against
    // the Python writer too.
    for (const std::string& table : {std::string("Qorva Test Game"), longType})
    {
        BitStream query;
        MasterServerInterface::WriteQueryRequest(query, QorvaStr(table.c_str()));
        EXPECT_EQ(Ours(query), Python("query '" + table + "'")) << table;
    }
    // The 40-character type travels as its first 31 characters.
    BitStream cut, shorter;
    MasterServerInterface::WriteQueryRequest(cut, QorvaStr(longType.c_str()));
    MasterServerInterface::WriteQueryRequest(shorter, QorvaStr(longType.substr(0, 31).c_str()));
    EXPECT_EQ(MasterHex(cut), MasterHex(shorter));

    // Two address slots of 16 bytes each, filled up with zeros: 8 + 8 and 12 + 4. They are joined
    // as std::string objects because a C string would end at the first zero.
    const std::string block = std::string("10.0.0.5") + std::string(8, '\0') + std::string("192.168.1.10") + std::string(4, '\0');
    // The order of the cells matters: the registration test reads the client's own row by the same
    // positions, with 2 for the connected players, 3 for the limit and 6 for the port.
    MasterServerInterface::Cell cells[MasterServerInterface::kCellCount] = {
        NumberCell("NAT", 1),           BytesCell("Game name", 1, "Tanks"), NumberCell("Connected players", 4), NumberCell("Player limit", 9),
        NumberCell("Password protected", 0), BytesCell("IP address", 2, block),  NumberCell("Port", 25000),         BytesCell("Comment", 1, "a comment")};
    // An update is sent without a row identifier at first and with one later. The number 77 is
    // passed both times, but the Python writer gets "-" in the first case, so a match shows that
    // hasRow decides.
    for (bool hasRow : {false, true})
    {
        BitStream update;
        MasterServerInterface::WriteUpdateRequest(update, QorvaStr("Qorva Test Game"), hasRow, 77, cells, MasterServerInterface::kCellCount);
        std::string blockHex;
        for (char c : block)
        {
            // Two hex digits and the terminating zero.
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", uint8_t(c));
            blockHex += two;
        }
        EXPECT_EQ(Ours(update), Python(std::string("update 'Qorva Test Game' ") + (hasRow ? "77" : "-") + " 1 Tanks 4 9 0 " + blockHex +
                                       " 25000 'a comment'"));
    }
    BitStream remove;
    MasterServerInterface::WriteRemoveRequest(remove, QorvaStr("Qorva Test Game"), 77);
    EXPECT_EQ(Ours(remove), Python("remove 'Qorva Test Game' 77"));
}

// Feeds ReadQueryReply a hand-built table to check three things: which rows it drops, in what
// order it returns the rest, and that it turns down impossible counts.
TEST(MasterServerMessages, AHostTableGivesItsWellFormedRowsInRowOrder)
{
    // Columns 0 to 12 as the master server lays them out; rows: a good one (id 9), one without a
    // GUID, one with port 0, one whose address block is not whole slots (kept, without addresses),
    // and a good one with a smaller id.
    auto table = [](BitStream& s, const std::vector<std::vector<int>>& skip, const std::vector<std::string>& blocks) {
        // By position: columns 5, 11 and 12 are text, 9 is a byte block and the rest are numbers.
        const int types[13] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 1};
        s.Write(uint32_t(13));
        for (int c = 0; c < 13; ++c)
        {
            // The names are only "c0" to "c12". The values still land in the right fields below,
            // so the reader goes by column position and not by name.
            const std::string name = "c" + std::to_string(c);
            StringCompressor::Instance().EncodeString(name.data(), name.size(), 31, s);
            s.Write(uint8_t(types[c]));
        }
        // Out of order on purpose. Rows 1 and 2 (ids 4 and 5) are dropped, which leaves ids 2, 6
        // and 9, that is rows 4, 3 and 0.
        const uint32_t ids[] = {9, 4, 5, 6, 2};
        s.Write(uint32_t(5));
        for (int r = 0; r < 5; ++r)
        {
            // A row lists just the cells it has, each with its column number. Columns 0 to 3 are
            // declared but no row fills them, and skip leaves out more.
            std::vector<int> columns;
            for (int c = 4; c <= 12; ++c)
                if (std::find(skip[r].begin(), skip[r].end(), c) == skip[r].end())
                    columns.push_back(c);
            s.Write(ids[r]);
            s.Write(uint32_t(columns.size()));
            for (int c : columns)
            {
                s.Write(uint32_t(c));
                s.Write0();
                if (types[c] == 0)
                {
                    // A number cell holds its own column number, so a swapped field shows up at
                    // once: NAT 4, players 6, limit 7. The port is 25000 plus the row, or 0 for
                    // row 2.
                    const double value = c == 10 ? (r == 2 ? 0.0 : 25000.0 + r) : c;
                    uint64_t bits;
                    std::memcpy(&bits, &value, 8);
                    // A double travels as two 32-bit halves, high half first: 4.0 is 0x40100000
                    // and then 0.
                    s.Write(uint32_t(bits >> 32));
                    s.Write(uint32_t(bits));
                }
                else if (types[c] == 1)
                {
                    const std::string text = c == 5 ? "game " + std::to_string(r) : c == 11 ? "comment" : "guid" + std::to_string(r);
                    StringCompressor::Instance().EncodeString(text.data(), text.size(), 65534, s);
                }
                else
                {
                    s.Write(uint32_t(blocks[r].size()));
                    // The block's bytes start on a byte boundary after their length. Without this
                    // step they would be shifted by the single bits written before them.
                    s.AlignWriteToByteBoundary();
                    s.WriteBytes(blocks[r].data(), blocks[r].size());
                }
            }
        }
    };
    const std::string one = std::string("10.0.0.5") + std::string(8, '\0');
    const std::string two = one + std::string("85.1.2.3") + std::string(8, '\0');
    BitStream reply;
    // Row 1 lacks column 12, its GUID. Row 3 gets 20 bytes, which is one slot of 16 and 4 left
    // over.
    table(reply, {{}, {12}, {}, {}, {}}, {two, one, one, std::string(20, 'x'), one});
    // This test has no fixture, so it collects the log lines itself and removes the listener once
    // the table is read.
    SetLogMessageListener([](const QorvaStr& message, const QorvaStr&, int, bool) { gLog.emplace_back(message.c_str()); });
    gLog.clear();
    std::vector<HostData> hosts;
    ASSERT_TRUE(MasterServerInterface::ReadQueryReply(reply, QorvaStr("Tanks"), hosts));
    SetLogMessageListener(nullptr);
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(std::string(hosts[0].guid.c_str()), "guid4") << "ascending row ids";
    EXPECT_EQ(std::string(hosts[1].guid.c_str()), "guid3");
    EXPECT_TRUE(hosts[1].ip.empty()) << "20 bytes are not whole slots";
    EXPECT_EQ(std::string(hosts[2].guid.c_str()), "guid0");
    ASSERT_EQ(hosts[2].ip.size(), 2u);
    EXPECT_EQ(std::string(hosts[2].ip[1].c_str()), "85.1.2.3");
    // The table carries no game type here; the reader fills in the one it was given.
    EXPECT_EQ(std::string(hosts[2].gameType.c_str()), "Tanks");
    EXPECT_EQ(std::string(hosts[2].gameName.c_str()), "game 0");
    EXPECT_EQ(hosts[2].port, 25000);
    EXPECT_EQ(hosts[2].useNat, 4);
    EXPECT_EQ(hosts[2].connectedPlayers, 6);
    EXPECT_EQ(hosts[2].playerLimit, 7);
    // Column 8 holds the number 8, and a value other than 0 counts as true.
    EXPECT_TRUE(hosts[2].passwordProtected);
    EXPECT_EQ(std::string(hosts[2].comment.c_str()), "comment");
    // One line each for the row without a GUID and the row with port 0. The row with the odd
    // address block is reported by its own message instead.
    EXPECT_EQ(Count("Received malformed data in the host list from the master server\n"), 2);
    EXPECT_EQ(Count("Malformed data inside IP information packet. Size was 20.000000"), 1);

    // Counts that the message cannot hold are refused before anything is made.
    struct Lie
    {
        uint32_t columns, rows;
    };
    // The messages end right after the counts. Two counts are huge (10001 columns, 100001 rows),
    // the other two are moderate but still more than the few bytes present could describe.
    for (const Lie& lie : {Lie{10001, 0}, Lie{200, 0}, Lie{1, 100001}, Lie{1, 5000}})
    {
        BitStream lying;
        lying.Write(lie.columns);
        // With one column announced, that column is really written, so the row count is what has
        // to be refused.
        if (lie.columns == 1)
        {
            StringCompressor::Instance().EncodeString("c", 1, 31, lying);
            lying.Write(uint8_t(0));
        }
        lying.Write(lie.rows);
        std::vector<HostData> none;
        EXPECT_FALSE(MasterServerInterface::ReadQueryReply(lying, QorvaStr("Tanks"), none)) << lie.columns << " " << lie.rows;
        EXPECT_TRUE(none.empty());
    }
}

// Follows one registration through its whole life: refused calls, first row, identifier, updates,
// notice and removal. The steps build on each other, as the request counts keep growing and the
// identifier from the middle is needed at the end.
TEST_F(MasterServerTest, AServerRegistersItsRowAndUpdatesOnlyOnChange)
{
    StandInMasterServer master;
    Side server(0), a(1), b(1), c(1);
    // Eight connections are allowed, so the row shows a limit of 9 with the server itself.
    ASSERT_EQ(server->InitializeServer(8, 0, false), kNetworkNoError);
    Join(server, a);
    Join(server, b);
    Join(server, c);
    server.Use();
    m_Master->SetAddress(master.Address());

    // The failures first: no game type, no game name.
    m_Master->RegisterHost(QorvaStr(), QorvaStr("Tanks"), QorvaStr());
    m_Master->RegisterHost(QorvaStr("Qorva Test Game"), QorvaStr(), QorvaStr());
    // The whole sequence is compared, so an additional notice would fail too. Code 0 is the
    // missing game type and 1 the missing game name.
    EXPECT_EQ(gMasterNotices, (std::vector<Notice>{{"OnMasterServerEvent", 0}, {"OnMasterServerEvent", 1}}));

    // Registration waits for the connection of the game's own peer, then sends the row.
    m_Master->RegisterHost(QorvaStr("Qorva Test Game"), QorvaStr("Tanks"), QorvaStr("first"));
    EXPECT_EQ(Count("Attempting to connect to master server at " + Text(master.Address())), 1);
    ASSERT_TRUE(Run(master, {&server}, [&] { return master.Count(kMsgTableUpdate) == 1; }));
    EXPECT_EQ(master.from.back(), Loopback(server.Port())) << "over the game's peer: the master server sees its port";
    // This pointer is read again after the next update, so it relies on the client changing its
    // cells in place.
    const MasterServerInterface::Cell* cells = m_Master->GetCells();
    EXPECT_EQ(cells[2].number, 4.0) << "3 players and the server";
    EXPECT_EQ(cells[3].number, 9.0);
    EXPECT_EQ(cells[6].number, double(server.Port()));
    EXPECT_TRUE(m_Master->IsRegistered());
    // The "-" stands for the identifier that the server does not have yet, and the 0 after the
    // type for a game without NAT.
    const std::string sent = Python("update 'Qorva Test Game' - 0 Tanks 4 9 0 " + LocalAddressBlockHex() + " " + std::to_string(server.Port()) + " first");
    BitStream received(master.requests.back().data(), master.requests.back().size());
    // Only the hex after the space is compared. The received copy is built from whole bytes and no
    // longer knows how many bits were written.
    EXPECT_EQ(sent.substr(sent.find(' ') + 1), MasterHex(received)) << "the row as the independent writer writes it";
    EXPECT_EQ(Count("Sent host registration to master server, registering a non-NAT assisted game as\n \"Tanks\", 4, 9, not password protected, \"first\""), 1);

    // A second registration within 2 s is ignored silently; an unchanged row sends nothing.
    m_Master->RegisterHost(QorvaStr("Qorva Test Game"), QorvaStr("Tanks"), QorvaStr("first"));
    m_Master->SendHostUpdate();
    Run(master, {&server}, [] { return false; }, 30);
    EXPECT_EQ(master.Count(kMsgTableUpdate), 1);

    // The identifier, then a changed comment: all eight cells again, with the identifier.
    BitStream identifier;
    // The message is its id byte followed by the 32-bit row number.
    identifier.Write(uint8_t(kMsgRowIdentifier));
    identifier.Write(uint32_t(4242));
    master.Answer(Loopback(server.Port()), identifier);
    ASSERT_TRUE(Run(master, {&server}, [&] { return m_Master->GetRowIdentifier() == 4242u; }));
    EXPECT_EQ(gMasterNotices.back(), (Notice{"OnMasterServerEvent", 3}));
    // What changes the row is the dedicated flag: it takes the server out of both counts, so 4 of
    // 9 becomes 3 of 8.
    m_Master->SetDedicatedServer(true);
    m_Master->SendHostUpdate();
    ASSERT_TRUE(Run(master, {&server}, [&] { return master.Count(kMsgTableUpdate) == 2; }));
    EXPECT_EQ(cells[2].number, 3.0) << "a dedicated server counts only its players";
    EXPECT_EQ(cells[3].number, 8.0);
    EXPECT_EQ(Count("Sent host update to master server with identifier 4242"), 1);

    // The periodic update after the update rate, when something changed.
    m_Master->SetDedicatedServer(false);
    // No SendHostUpdate this time. The flag was switched back, so the row differs from the last
    // one sent, and the moved clock alone has to trigger the update.
    gMasterWall += 11.0;
    ASSERT_TRUE(Run(master, {&server}, [&] { return master.Count(kMsgTableUpdate) == 3; }));

    // A notice is exactly its byte count; removal names the identifier.
    BitStream notice;
    notice.Write(uint8_t(kMsgNotice));
    // Announces 5 bytes although 11 follow, so the log must show "hello" and nothing after it.
    notice.Write(int32_t(5));
    notice.WriteBytes("hello there", 11);
    master.Answer(Loopback(server.Port()), notice);
    ASSERT_TRUE(Run(master, {&server}, [&] { return Count("Message from master server: hello") == 1; }));
    EXPECT_EQ(Count("Message from master server: hello there"), 0);
    m_Master->UnregisterHost();
    ASSERT_TRUE(Run(master, {&server}, [&] { return master.Count(kMsgTableRemoveRow) == 1; }));
    BitStream removal;
    MasterServerInterface::WriteRemoveRequest(removal, QorvaStr("Qorva Test Game"), 4242);
    EXPECT_EQ(master.requests.back(), std::vector<uint8_t>(removal.GetData(), removal.GetData() + removal.GetNumberOfBytesUsed()));
    EXPECT_FALSE(m_Master->IsRegistered());
    // The value of a client that has no row.
    EXPECT_EQ(m_Master->GetRowIdentifier(), 0xFFFFFFFFu);
}

// Walks the query side through an empty list, a redirect, a closed connection and odd packets, and
// ends with a registration that must fail because this side is no server.
TEST_F(MasterServerTest, AClientQueriesHostListsAndFollowsARedirect)
{
    StandInMasterServer master, moved;
    Side client(1);
    client.Use();
    m_Master->SetAddress(master.Address());
    m_Master->RequestHostList(QorvaStr());
    EXPECT_EQ(Count("Empty game type given in QueryHostList(), aborting query."), 1);
    m_Master->RequestHostList(QorvaStr("Qorva Test Game"));
    ASSERT_TRUE(Run(master, {&client}, [&] { return master.Count(kMsgTableQuery) == 1; }));
    BitStream query;
    MasterServerInterface::WriteQueryRequest(query, QorvaStr("Qorva Test Game"));
    EXPECT_EQ(master.requests.back(), std::vector<uint8_t>(query.GetData(), query.GetData() + query.GetNumberOfBytesUsed()));
    // Answers must go to this address: it belongs to the client's query peer, not to the game's
    // own peer that registrations use.
    const SystemAddress queryPeer = master.from.back();

    // An empty table still tells the scripts the list arrived.
    BitStream reply;
    reply.Write(uint8_t(kMsgQueryReply));
    // No columns and no rows: a valid table that holds nothing.
    reply.Write(uint32_t(0));
    reply.Write(uint32_t(0));
    master.Answer(queryPeer, reply);
    ASSERT_TRUE(Run(master, {&client}, [&] { return !gMasterNotices.empty(); }));
    EXPECT_EQ(gMasterNotices, (std::vector<Notice>{{"OnMasterServerEvent", 4}}));
    EXPECT_TRUE(m_Master->PollHostList().empty());

    // A redirect: the queries go to the new master server, the facilitator moves.
    BitStream redirect;
    redirect.Write(uint8_t(kMsgRedirect));
    // Two addresses in a fixed order: the new master server first, then the facilitator.
    // 0x0a000001 is 10.0.0.1.
    WriteRelayHeader(redirect, moved.Address());
    WriteRelayHeader(redirect, SystemAddress(htonl(0x0a000001), 50005));
    master.Answer(queryPeer, redirect);
    ASSERT_TRUE(Run(master, {&client}, [&] {
        moved.Update();
        return moved.Count(kMsgTableQuery) == 1;
    }));
    EXPECT_EQ(m_Master->GetAddress(), moved.Address());
    EXPECT_EQ(client->GetFacilitatorAddress(false), SystemAddress(htonl(0x0a000001), 50005));
    EXPECT_EQ(Count("Redirecting master server host list queries to " + Text(moved.Address())), 1);
    EXPECT_EQ(Count("Changing facilitator location to 10.0.0.1:50005"), 1);

    // The master server ends the connection: the scripts hear 19, and the banned and unknown answers.
    gMasterNotices.clear();
    moved.Close(moved.from.back());
    ASSERT_TRUE(Run(moved, {&client}, [&] { return !gMasterNotices.empty(); }));
    EXPECT_EQ(gMasterNotices, (std::vector<Notice>{{"OnDisconnectedFromMasterServer", ID_DISCONNECTION_NOTIFICATION}}));
    EXPECT_EQ(Count("Disconnected from master server"), 1);
    for (uint8_t id : {uint8_t(ID_CONNECTION_BANNED), uint8_t(150)})
    {
        // Handed straight to the client, with no network in between: one byte, 8 bits, pointing at
        // the loop variable that outlives the call.
        Packet packet{m_Master->GetAddress(), RakNetGUID(), 1, 8, &id};
        m_Master->HandleMasterServerPacket(packet);
    }
    // Still the last notice after packet 150 was handled, so an unknown message is logged but
    // raises no event.
    EXPECT_EQ(gMasterNotices.back(), (Notice{"OnFailedToConnectToMasterServer", ID_CONNECTION_BANNED}));
    EXPECT_EQ(Count("Temporarily banned from the master server"), 1);
    EXPECT_EQ(Count("Unknown message from master server (" + Text(moved.Address()) + ") 150"), 1);

    // A registration without a running server.
    gMasterNotices.clear();
    m_Master->RegisterHost(QorvaStr("Qorva Test Game"), QorvaStr("Tanks"), QorvaStr());
    EXPECT_EQ(gMasterNotices, (std::vector<Notice>{{"OnMasterServerEvent", 2}}));
    EXPECT_EQ(Count("It's not possible to register a host until it is running."), 1);
}

TEST_F(MasterServerTest, AMasterServerThatNeverAnswersFailsTheAttempt)
{
    // A socket of the test's own on a port the system chose, never read: the attempts go unanswered.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    // Binding to port 0 lets the system choose, and getsockname then tells which port it was. The
    // socket has to stay open until the end: on a closed port the system could answer with an ICMP
    // error instead of silence.
    ASSERT_GE(silent, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
    socklen_t length = sizeof(bound);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    Side client(1);
    client.Use();
    m_Master->SetAddress(Loopback(ntohs(bound.sin_port)));
    m_Master->RequestHostList(QorvaStr("Qorva Test Game"));
    StandInMasterServer unused;
    ASSERT_TRUE(Run(unused, {&client}, [&] { return !gMasterNotices.empty(); }, 2000));
    EXPECT_EQ(gMasterNotices, (std::vector<Notice>{{"OnFailedToConnectToMasterServer", ID_CONNECTION_ATTEMPT_FAILED}}));
    EXPECT_EQ(Count("Failed to connect to master server at " + Text(Loopback(ntohs(bound.sin_port)))), 1);
    close(silent);
}

// SetUp made a fresh client and no SetAddress follows, so the request must stop with a log line
// before the query peer is started.
TEST_F(MasterServerTest, WithoutAnAddressNothingIsReached)
{
    Side client(1);
    client.Use();
    m_Master->RequestHostList(QorvaStr("Qorva Test Game"));
    EXPECT_EQ(Count("Cannot resolve master server address, you must be connected to the internet before using it or set the address to "
                    "something accessible to you."),
              1);
    EXPECT_FALSE(m_Master->GetQueryPeer()->IsActive());
}
