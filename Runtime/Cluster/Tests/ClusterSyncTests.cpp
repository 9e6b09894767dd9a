// The frame synchroniser over an in-process stand-in of the QNet operations, whose receives follow a
// script and whose clock moves 1 ms per poll: the master's start with its slaves in either order or
// at a disconnect, its acknowledgement time-out and shrunk list (acknowledgements counted once and
// only from subscribers), a slave's start, its buffer that grows to 1.1 times a message and stays,
// its time-out and blocks whose size does not match; the address forms; the command line.
#include "Cluster/ClusterFrameState.h"
#include "Cluster/ClusterInputManager.h"
#include "Cluster/ClusterRenderer.h"
#include "Cluster/ClusterSync.h"
#include "ClusterTestSupport.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/Startup/ProcessStartState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

extern "C" {
// These are declared by hand, so the signatures must be kept equal to the definitions: with C
// linkage a differing return or parameter type still links.
uint8_t ClusterNetwork_get_isMasterOfCluster();
uint8_t ClusterNetwork_get_isDisconnected();
int32_t ClusterNetwork_get_nodeIndex();
void ClusterNetwork_set_nodeIndex(int32_t value);
}

namespace
{
// One scripted receive. It waits in the queue until a call with a large enough buffer takes it.
struct FakeEvent
{
    QNetEventType type;
    int connection;
    int channel;
    std::vector<uint8_t> data;
};

// One recorded send. The bytes are copied, so a test can compare them after the sender has reused
// or freed its buffer.
struct Sent
{
    int connection;
    int channel;
    std::vector<uint8_t> data;
};

// What the last transport disconnected before it went.
std::vector<int> gDisconnectedAtEnd;

class FakeTransport : public ClusterTransport
{
public:
    // A test cannot read the fake once its node is gone, so the list is copied out here. Each
    // transport that dies overwrites the list of the one before.
    ~FakeTransport() override { gDisconnectedAtEnd = disconnected; }
    // Keeps what the node asked for and answers with hostResult: 0 by default, or -1 where a test
    // wants the host to fail. A null address is recorded as "(any)".
    int AddHost(const HostTopology& topology, const char* address, int port) override
    {
        hostAddress = address != nullptr ? address : "(any)";
        hostPort = port;
        maxConnections = topology.m_MaxDefaultConnections;
        channels.assign(topology.m_DefaultConfig.GetChannels(), topology.m_DefaultConfig.GetChannels() + topology.m_DefaultConfig.GetChannelCount());
        packetSize = topology.m_DefaultConfig.m_PacketSize;
        return hostResult;
    }
    // The connection id is always 4, which is why the slave tests script their events on
    // connection 4.
    int Connect(int, const char* address, int port, uint8_t* error) override
    {
        connected = std::string(address) + ":" + std::to_string(port);
        *error = 0;
        return 4;
    }
    bool Disconnect(int, int connection, uint8_t* error) override
    {
        disconnected.push_back(connection);
        *error = 0;
        return true;
    }
    bool Send(int, int connection, int channel, const uint8_t* data, int size, uint8_t* error) override
    {
        sent.push_back(Sent{connection, channel, std::vector<uint8_t>(data, data + size)});
        *error = 0;
        return true;
    }
    // Hands out the front of the script, one event per call, or kEventNone when the script is
    // empty. Each call counts in receives, so a test can prove that a node did not poll at all.
    QNetEventType ReceiveFromHost(int, int* connection, int* channel, uint8_t* buffer, int bufferSize, int* received, uint8_t* error) override
    {
        ++receives;
        *error = 0;
        *received = 0;
        if (script.empty())
            return kEventNone;
        FakeEvent& e = script.front();
        *connection = e.connection;
        *channel = e.channel;
        // The event stays at the front here, so the retry gets the same message. A 115-byte block
        // offered 64 bytes reports 115 and kMessageTooLong, and the next call with 126 bytes takes
        // it.
        if (int(e.data.size()) > bufferSize)
        {
            // QNet keeps the message and says how large a buffer it needs.
            *received = int(e.data.size());
            *error = kMessageTooLong;
            bufferSizes.push_back(bufferSize);
            return kEventData;
        }
        bufferSizes.push_back(bufferSize);
        // The data pointer of an empty vector may be null, which memcpy does not allow even for a
        // length of 0.
        if (!e.data.empty())
            memcpy(buffer, e.data.data(), e.data.size());
        *received = int(e.data.size());
        // e refers to the front element, so its type has to be read before pop_front destroys it.
        const QNetEventType type = e.type;
        script.pop_front();
        return type;
    }
    uint32_t GetMilliseconds() override { return now; }
    // Only this call moves the clock, so waits take the same number of polls on every machine and
    // the waited times in the log lines can be compared exactly.
    void SleepBetweenPolls() override
    {
        ++now;
        // sleeps counts over the whole life of the transport and is never reset. The process is
        // aborted because a recorded failure alone would not get control out of the endless loop.
        if (++sleeps > 200000)
        {
            ADD_FAILURE() << "a wait that never ends";
            std::abort();
        }
        // Runs after the count and the clock have moved, so the hook sees this sleep included, and
        // events it adds are there for the next poll.
        if (onSleep)
            onSleep(*this);
    }

    void Connects(int id) { script.push_back(FakeEvent{kEventConnect, id, 0, {}}); }
    void Disconnects(int id) { script.push_back(FakeEvent{kEventDisconnect, id, 0, {}}); }
    void Data(int id, int channel, std::vector<uint8_t> data) { script.push_back(FakeEvent{kEventData, id, channel, std::move(data)}); }
    // Keeps the order of sending and any repeats, so comparing the result with a list checks who
    // was sent to, in what order and how often.
    std::vector<int> SentTo(int channel) const
    {
        std::vector<int> to;
        for (const Sent& s : sent)
            if (s.channel == channel)
                to.push_back(s.connection);
        return to;
    }

    std::deque<FakeEvent> script;
    std::vector<Sent> sent;
    std::vector<int> bufferSizes;
    std::vector<int> disconnected;
    std::function<void(FakeTransport&)> onSleep;
    std::string hostAddress, connected;
    std::vector<uint8_t> channels;
    int hostPort = -1, maxConnections = 0, packetSize = 0, hostResult = 0, receives = 0, sleeps = 0;
    // The clock starts well above zero, so the 51 and 31 ms in the expected log lines can only be
    // differences between two readings.
    uint32_t now = 5000;
};

// The transport made last, not owned here. It dies with the node that uses it, so the pointer
// dangles after Destroy until MakeFake or TearDown sets it again.
FakeTransport* gTransport = nullptr;
ClusterTransport* MakeFake(const GlobalConfig&)
{
    gTransport = QORVA_NEW(FakeTransport, kMemClusterRenderer)();
    return gTransport;
}

std::vector<std::string> gErrors;
// Keeps every message the callback receives, whatever its other arguments, so an empty gErrors
// means that nothing at all was logged this way.
void RecordError(const QorvaStr& message, const QorvaStr&, int, bool) { gErrors.push_back(message.c_str()); }

class ClusterSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory has to be in place before a node is constructed, since the node's
        // constructor already asks for its transport.
        SetClusterTransportFactory(MakeFake);
        gErrors.clear();
        GlobalCallbacks::Get().logMessageCallbacks.Register(RecordError);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().logMessageCallbacks.Unregister(RecordError);
        SetClusterTransportFactory(nullptr);
        gTransport = nullptr;
    }
    // The sync takes over the node, and the caller releases both with Destroy. The host is checked
    // with EXPECT because ASSERT needs a function that returns void.
    MasterClusterSync* Master(int slaves, int timeout = 50)
    {
        ClusterMasterNode* node = QORVA_NEW(ClusterMasterNode, kMemClusterRenderer)(3500, 3000);
        EXPECT_TRUE(node->OpenHost("127.0.0.1:7000", slaves, true));
        return QORVA_NEW(MasterClusterSync, kMemClusterRenderer)(node, slaves, timeout);
    }
    // Opens on any address and port, while the master's address goes to the node's constructor.
    // The 2 is the node index that the slave reports.
    SlaveClusterSync* Slave(int timeout = 50)
    {
        ClusterSlaveNode* node = QORVA_NEW(ClusterSlaveNode, kMemClusterRenderer)(3500, 3000, "tcp://127.0.0.1:7000");
        EXPECT_TRUE(node->OpenHost("*:*", 1, false));
        return QORVA_NEW(SlaveClusterSync, kMemClusterRenderer)(node, 2, timeout);
    }
    // The memory label must stay the one that Master and Slave allocate with.
    static void Destroy(ClusterSync* sync) { QORVA_DELETE(sync, kMemClusterRenderer); }
    // Compares whole lines, not parts of them, so the numbers in a message are checked too.
    static bool Logged(const std::string& line)
    {
        for (const std::string& e : gErrors)
            if (e == line)
                return true;
        return false;
    }
};

// Builds the generator's part of a frame state: four words in the machine's own byte order, which
// is how the master's block is compared below.
std::vector<uint8_t> RandBlock(uint32_t x, uint32_t y, uint32_t z, uint32_t w, size_t extra = 0)
{
    std::vector<uint8_t> block(16 + extra, 0);
    const uint32_t words[4] = {x, y, z, w};
    memcpy(block.data(), words, 16);
    return block;
}
}  // namespace

TEST_F(ClusterSyncTest, AMasterStartsOnceBothSlavesSubscribedInEitherOrderOrAtADisconnect)
{
    struct Case
    {
        const char* what;
        std::vector<int> connects;  // a negative entry is a disconnect of that id
        // The slaves that must be told to start, in the order they subscribed. The same list
        // supplies the acknowledgements.
        std::vector<int> started;
    } cases[] = {
        {"in order", {7, 9}, {7, 9}},
        {"the other order", {9, 7}, {9, 7}},
        {"a disconnect with one so far", {9, -3}, {9}},
    };
    // In the third case id 3 never subscribed, yet its disconnect ends the wait for a second
    // slave, and the master goes on with 9 alone.
    for (const Case& c : cases)
    {
        MasterClusterSync* master = Master(2);
        FakeTransport& t = *gTransport;
        EXPECT_EQ(t.hostAddress, "127.0.0.1") << c.what;
        EXPECT_EQ(t.hostPort, 7000);
        EXPECT_EQ(t.maxConnections, 2);
        EXPECT_EQ(t.channels, (std::vector<uint8_t>{3, 3, 4}));
        EXPECT_EQ(t.packetSize, 3500);
        // The second slave comes only after the master has polled a while.
        t.Connects(c.connects[0]);
        // Acts once, at the 20th sleep. The acknowledgements are queued right behind the event
        // because the same Step also publishes the first state and waits for them; without them it
        // would run into the 50 ms time-out.
        t.onSleep = [&](FakeTransport& f) {
            if (f.sleeps != 20)
                return;
            c.connects[1] < 0 ? f.Disconnects(-c.connects[1]) : f.Connects(c.connects[1]);
            for (int id : c.started)
                f.Data(id, MasterClusterSync::kAckChannel, {1});
        };
        master->Step();
        EXPECT_TRUE(master->IsStarted()) << c.what;
        // Exactly 20 shows both that the master waited for the second event and that it needed no
        // further sleep to collect the acknowledgements.
        EXPECT_EQ(t.sleeps, 20) << c.what;
        EXPECT_EQ(t.SentTo(MasterClusterSync::kStartChannel), c.started) << c.what;
        for (const Sent& s : t.sent)
        {
            if (s.channel == MasterClusterSync::kStartChannel)
            {
                EXPECT_EQ(s.data, (std::vector<uint8_t>{0x53})) << c.what;
            }
        }
        EXPECT_EQ(t.SentTo(MasterClusterSync::kStateChannel), c.started) << c.what;
        EXPECT_EQ(master->Node().Subscribers().size(), c.started.size()) << c.what;
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(gErrors.empty()) << c.what << ": " << gErrors.front();
        // The next frame publishes again without waiting for subscribers.
        t.sent.clear();
        // The answers are queued before the Step, so it finds them without sleeping. The hook is
        // still set, but sleeps is already at 20 and cannot equal it again.
        for (int id : c.started)
            t.Data(id, MasterClusterSync::kAckChannel, {1});
        master->Step();
        EXPECT_EQ(t.SentTo(MasterClusterSync::kStartChannel).size(), 0u) << c.what;
        EXPECT_EQ(t.SentTo(MasterClusterSync::kStateChannel), c.started) << c.what;
        // The state block: the generator's four words first.
        const RandState rand = GetScriptingRand().GetState();
        // The last thing sent is a state block. The comparison holds only while nothing draws from
        // the generator between the Step and this point.
        ASSERT_GE(t.sent.back().data.size(), 16u);
        EXPECT_EQ(memcmp(t.sent.back().data.data(), &rand, 16), 0);
        EXPECT_FALSE(master->IsDisconnected());
        EXPECT_EQ(master->GetNodeIndex(), -1);
        Destroy(master);
    }
}

// All three slaves subscribe, so the start needs no waiting and the rest of the script is read as
// answers to the first state. Only 7 answers properly, so the wait has to run out.
TEST_F(ClusterSyncTest, TheAcknowledgementTimeOutKeepsTheSlavesThatAnsweredOnceEach)
{
    MasterClusterSync* master = Master(3, 50);
    FakeTransport& t = *gTransport;
    t.Connects(7);
    t.Connects(9);
    t.Connects(11);
    // 7 twice, an unsubscribed 12, 9 on the wrong channel, 11 leaves.
    t.Data(7, MasterClusterSync::kAckChannel, {1});
    // If repeats or strangers counted, 7, 7 and 12 would make up the three answers expected and
    // the time-out below would never come.
    t.Data(7, MasterClusterSync::kAckChannel, {1});
    t.Data(12, MasterClusterSync::kAckChannel, {1});
    t.Data(9, MasterClusterSync::kStartChannel, {1});
    // A slave that leaves is dropped at once with its own log line, so the time-out then has only
    // 9 left to drop.
    t.Disconnects(11);
    master->Step();
    EXPECT_TRUE(Logged("Server gets a disconnection signal from client 11.")) << ::testing::PrintToString(gErrors);
    // The wait ends when more than 50 ms have passed, and the clock moves by 1, so 51 is the first
    // value that does. The 1 is the number of slaves kept.
    EXPECT_TRUE(Logged("Server timed out waiting for client's acknowledgement. Waited : 51 milliseconds and left : 1 clients"))
        << ::testing::PrintToString(gErrors);
    EXPECT_EQ(master->Node().Subscribers().size(), 1u);
    EXPECT_EQ(master->Node().Subscribers()[0], 7);
    // From now on only 7 hears from the master.
    t.sent.clear();
    gErrors.clear();
    // One answer is now enough. If 9 or 11 were still expected, this Step would time out and log.
    t.Data(7, MasterClusterSync::kAckChannel, {1});
    master->Step();
    EXPECT_EQ(t.SentTo(MasterClusterSync::kStateChannel), std::vector<int>{7});
    EXPECT_TRUE(gErrors.empty());
    Destroy(master);
}

TEST_F(ClusterSyncTest, ASlaveStartsGrowsItsBufferOnceAndTakesTheMastersState)
{
    // Three cluster inputs make the block 16 + 3 x 33 = 115 bytes, more than the first buffer's 64.
    SetUpClusterObjectSystem();
    ClusterInputManager* inputs = NewObject<ClusterInputManager>();
    inputs->Reset();
    // The block carries no names: its sections are matched to the inputs by position, so this
    // order must agree with the loop in the lambda below.
    inputs->GetInputs() = {ClusterInput("a", "", "", 0, kClusterInputCustom), ClusterInput("b", "", "", 0, kClusterInputCustom),
                           ClusterInput("c", "", "", 0, kClusterInputCustom)};
    SetManagerInContext(kClusterInputManager, inputs);
    // Four generator words from seed to seed + 3, then for each input a button byte and eight
    // floats, the axis first. Input i gets axis x i, and only the second has its button down, so a
    // mix-up of sections shows. The extra bytes at the end make the size wrong.
    auto block = [](uint32_t seed, float axis, size_t extra) {
        std::vector<uint8_t> bytes = RandBlock(seed, seed + 1, seed + 2, seed + 3);
        for (int i = 0; i < 3; ++i)
        {
            const float values[8] = {axis * float(i), 0, 0, 0, 0, 0, 0, 1};
            bytes.push_back(i == 1 ? 1 : 0);
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(values), reinterpret_cast<const uint8_t*>(values) + 32);
        }
        bytes.resize(bytes.size() + extra, 0);
        return bytes;
    };

    SlaveClusterSync* slave = Slave();
    FakeTransport& t = *gTransport;
    // The "*:*" form arrives as a null address and port 0, which leaves the choice of a port to
    // the system.
    EXPECT_EQ(t.hostAddress, "(any)");
    EXPECT_EQ(t.hostPort, 0);
    EXPECT_EQ(slave->GetNodeIndex(), 2);
    EXPECT_EQ(slave->Node().Buffer().size(), 64u);
    // Before the start: events of other kinds and a wrong byte are skipped.
    t.Connects(4);
    // Right channel but wrong byte: the slave must go on waiting for 0x53.
    t.Data(4, MasterClusterSync::kStartChannel, {0x54});
    t.Data(4, MasterClusterSync::kStartChannel, {0x53});
    t.Data(4, MasterClusterSync::kStateChannel, block(11, 0.5f, 0));
    slave->Step();
    EXPECT_TRUE(slave->IsSubscribed());
    EXPECT_EQ(t.connected, "127.0.0.1:7000");
    EXPECT_EQ(t.SentTo(MasterClusterSync::kAckChannel), std::vector<int>{4});
    EXPECT_EQ(t.sent.back().data, std::vector<uint8_t>{1});
    // The 115-byte message was asked again with 1.1 times its size (126), which the buffer keeps.
    ASSERT_GE(t.bufferSizes.size(), 2u);
    // Earlier entries belong to the events before the start. The last two are the two tries at the
    // state block, and 115 x 1.1 = 126.5 is cut to 126.
    EXPECT_EQ(t.bufferSizes[t.bufferSizes.size() - 2], 64);
    EXPECT_EQ(t.bufferSizes.back(), 126);
    EXPECT_EQ(slave->Node().Buffer().size(), 126u);
    RandState rand = GetScriptingRand().GetState();
    EXPECT_EQ(rand.x, 11u);
    EXPECT_EQ(rand.w, 14u);
    // "c" is the third input, so its axis is 0.5 x 2 = 1.
    EXPECT_EQ(inputs->FindInput("c")->GetAxis(), 1.0f);
    EXPECT_TRUE(inputs->FindInput("b")->GetButton());

    // The next frame's block of the same size fits at once.
    t.bufferSizes.clear();
    t.Data(4, MasterClusterSync::kStateChannel, block(21, 2.0f, 0));
    slave->Step();
    // A single entry means that there was no second try, and 126 that the buffer did not shrink
    // back to the message's size.
    EXPECT_EQ(t.bufferSizes, std::vector<int>{126});
    EXPECT_EQ(GetScriptingRand().GetState().x, 21u);
    EXPECT_EQ(inputs->FindInput("c")->GetAxis(), 4.0f);
    EXPECT_FALSE(slave->IsDisconnected());

    // A block one byte long for its sections is a failed receive: the slave is disconnected, and the
    // generator and the inputs keep the last frame's values.
    t.Data(4, MasterClusterSync::kStateChannel, block(31, 3.0f, 1));
    slave->Step();
    // 116 bytes fit into the 126 of the buffer, so it is the check against the sections that
    // refuses this block and not the receive.
    EXPECT_TRUE(Logged("Slave : The frame state of 116 bytes does not match its sections.")) << ::testing::PrintToString(gErrors);
    EXPECT_TRUE(slave->IsDisconnected());
    EXPECT_EQ(GetScriptingRand().GetState().x, 21u);
    EXPECT_EQ(inputs->FindInput("c")->GetAxis(), 4.0f);
    // The transport goes with the slave, so t must not be used after this line; what it
    // disconnected is read from the global list.
    Destroy(slave);
    // The slave's node leaves the master as it goes.
    EXPECT_EQ(gDisconnectedAtEnd, std::vector<int>{4});
    // The context must let go of the manager before it is destroyed, or later tests would find a
    // dangling pointer.
    SetManagerInContext(kClusterInputManager, nullptr);
    DestroySingleObject(inputs);
}

TEST_F(ClusterSyncTest, ASlaveWhoseMasterStopsTimesOutAndRunsOnItsOwn)
{
    SlaveClusterSync* slave = Slave(30);
    FakeTransport& t = *gTransport;
    t.Data(4, MasterClusterSync::kStartChannel, {0x53});
    // With no input manager in the context, the 16 generator bytes are the whole block.
    t.Data(4, MasterClusterSync::kStateChannel, RandBlock(1, 2, 3, 4));
    slave->Step();
    EXPECT_FALSE(slave->IsDisconnected());
    // Nothing more comes.
    slave->Step();
    // As with the master, the limit has to be exceeded: 30 ms allowed, 31 waited.
    EXPECT_TRUE(Logged("Client timed out waiting for server's data. Waited : 31 milliseconds.")) << ::testing::PrintToString(gErrors);
    EXPECT_TRUE(slave->IsDisconnected());
    // After the time-out a Step must not poll any more, so the count stays the same and no frame
    // is held up by another wait.
    const int receives = t.receives;
    slave->Step();
    EXPECT_EQ(t.receives, receives);

    // A short block is a failed receive too.
    SlaveClusterSync* other = Slave(30);
    // The second slave has its own transport and gTransport now points to it, while t still refers
    // to the first one, which lives until its slave is destroyed.
    FakeTransport& u = *gTransport;
    u.Data(4, MasterClusterSync::kStartChannel, {0x53});
    // One byte less than the generator's four words need.
    u.Data(4, MasterClusterSync::kStateChannel, std::vector<uint8_t>(15, 0));
    other->Step();
    EXPECT_TRUE(other->IsDisconnected());
    Destroy(other);
    Destroy(slave);
}

TEST_F(ClusterSyncTest, AddressForms)
{
    // Everything up to the last slash is dropped, a port of "*" reads as 0, and an address of "*"
    // keeps that text and sets any. Host names are refused. A missing colon has its own message;
    // the other refusals share one.
    struct Case
    {
        const char* text;
        bool ok;
        const char* ip;
        bool any;
        int port;
        const char* error;
    } cases[] = {
        {"127.0.0.1:7000", true, "127.0.0.1", false, 7000, ""},
        {"tcp://127.0.0.1:*", true, "127.0.0.1", false, 0, ""},
        {"*:7001", true, "*", true, 7001, ""},
        {"a/b/10.0.0.2:65535", true, "10.0.0.2", false, 65535, ""},
        {"127.0.0.1", false, "", false, 0, "Invalid IP format"},
        {"localhost:7000", false, "", false, 0, "Invalid IP or Port"},
        {"127.0.0.1:65536", false, "", false, 0, "Invalid IP or Port"},
        {"127.0.0.1:9999999", false, "", false, 0, "Invalid IP or Port"},
        {"127.0.0.1:12345678", false, "", false, 0, "Invalid IP or Port"},
        {"1234567890.1234567890.1234:1", false, "", false, 0, "Invalid IP or Port"},
        {"127.0.0.1:", false, "", false, 0, "Invalid IP or Port"},
        {"127.0.0.1:1.5", false, "", false, 0, "Invalid IP or Port"},
    };
    for (const Case& c : cases)
    {
        gErrors.clear();
        ClusterAddress a;
        EXPECT_EQ(ParseClusterAddress(c.text, a), c.ok) << c.text;
        // For refused text only the log is compared, so the ip, any and port columns of those rows
        // have no effect.
        if (c.ok)
        {
            EXPECT_STREQ(a.ip, c.ip) << c.text;
            EXPECT_EQ(a.any, c.any) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
            EXPECT_TRUE(gErrors.empty()) << c.text;
        }
        else
            EXPECT_EQ(gErrors, std::vector<std::string>{c.error}) << c.text;
    }
    // A host that does not open logs its role's line, and neither node waits for anything.
    SetClusterTransportFactory(MakeFake);
    gErrors.clear();
    ClusterMasterNode* node = QORVA_NEW(ClusterMasterNode, kMemClusterRenderer)(3500, 3000);
    // The node already has its transport but has not opened its host, so the failure must be set
    // between these two steps.
    gTransport->hostResult = -1;
    EXPECT_FALSE(node->OpenHost("127.0.0.1:7000", 2, true));
    MasterClusterSync* master = QORVA_NEW(MasterClusterSync, kMemClusterRenderer)(node, 2, 50);
    master->Step();
    // The Step has to return without a single poll; waiting for two slaves on a host that never
    // opened would not end.
    EXPECT_EQ(gTransport->receives, 0);
    // The comparison covers the Step as well: the failure is logged once, when the host is opened,
    // and not again per frame.
    EXPECT_EQ(gErrors, std::vector<std::string>{"Master : Failed to open socket."});
    Destroy(master);
}

TEST_F(ClusterSyncTest, TheCommandLineMakesANodeOnlyWithEnoughValidValues)
{
    struct Case
    {
        std::vector<const char*> args;
        bool node;
        // What isMasterOfCluster answers. A renderer whose arguments gave no node still counts as
        // master, unlike a missing renderer, which answers 0 below.
        bool master;
        int index;
        // Looked at only in rows that make a node. 3500 is what a node gets when the arguments
        // name no packet size.
        int packetSize;
    } cases[] = {
        {{"", "player", "-server", "2", "127.0.0.1:7000"}, true, true, -1, 3500},
        {{"", "player", "-server", "2"}, false, true, -1, 0},
        {{"", "player", "-client", "3", "127.0.0.1:7000", "127.0.0.1:7001", "200", "1200", "1000"}, true, false, 3, 1200},
        {{"", "player", "-client", "3", "127.0.0.1:7000"}, false, true, -1, 0},
        {{"", "player", "-client", "3", "127.0.0.1:7000", "127.0.0.1:7001", "200", "70000"}, false, true, -1, 0},
        {{"", "player", "-server", "1", "127.0.0.1:70000"}, false, true, -1, 0},
        {{"", "player", "-server", "1", "127.0.0.1:7000", "x", "100", "1000", "65536"}, false, true, -1, 0},
        {{"", "player", "-client", "1", "master:7000", "127.0.0.1:7001"}, false, true, -1, 0},
    };
    // Without the module every property gives its no-node answer.
    ASSERT_EQ(GetIClusterRenderer(), nullptr);
    EXPECT_EQ(ClusterNetwork_get_isMasterOfCluster(), 0);
    EXPECT_EQ(ClusterNetwork_get_isDisconnected(), 1);
    EXPECT_EQ(ClusterNetwork_get_nodeIndex(), -1);
    // With no renderer the value must go nowhere; the rows below that expect -1 would show a 5
    // that had been kept.
    ClusterNetwork_set_nodeIndex(5);
    for (const Case& c : cases)
    {
        const std::string what = ::testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end()));
        // The cases are const, so SetupARGV gets a copy. It is declared before the renderer and
        // therefore outlives it.
        std::vector<const char*> args = c.args;
        SetupARGV(int(args.size()), args.data());
        // Cleared so that a row cannot read the transport of an earlier row, which was freed with
        // its renderer.
        gTransport = nullptr;
        ClusterRenderer renderer;
        // The ClusterNetwork functions reach the renderer through this global, so it has to be set
        // before they are asked.
        SetIClusterRenderer(&renderer);
        OutputCapture console;
        renderer.Initialize();
        // The capture ends before the first expectation, so the test's own failure messages still
        // reach the console.
        const std::string out = console.Stop();
        EXPECT_EQ(renderer.GetSync() != nullptr, c.node) << what;
        EXPECT_EQ(out.find("Cluster Renderer Log : ARG list\n") != std::string::npos, c.node) << what << out;
        EXPECT_EQ(ClusterNetwork_get_isMasterOfCluster(), c.master ? 1 : 0) << what;
        EXPECT_EQ(ClusterNetwork_get_isDisconnected(), c.node ? 0 : 1) << what;
        EXPECT_EQ(ClusterNetwork_get_nodeIndex(), c.index) << what;
        if (c.node)
        {
            EXPECT_EQ(gTransport->packetSize, c.packetSize) << what;
            // The setter overrides the index of any node, even a master's -1.
            ClusterNetwork_set_nodeIndex(8);
            EXPECT_EQ(renderer.GetNodeIndex(), 8) << what;
        }
        renderer.Shutdown();
        // Shutdown drops the index along with the node, so the 8 set above must not survive it.
        EXPECT_EQ(renderer.GetNodeIndex(), -1) << what;
        // The renderer is a local of this loop, so the global must be cleared before it goes out
        // of scope.
        SetIClusterRenderer(nullptr);
    }
    // The argument arrays went with the loop; this leaves neither them nor the last row's options
    // behind for later tests.
    SetupARGV(0, nullptr);
}
