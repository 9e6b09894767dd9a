// The connection tester against a stand-in tester service on the loopback (a peer that answers the
// NAT type request with a type, or with "could not connect"), with the tester's own peer run on
// the test's thread and a wall clock the test moves: every result, an invalid type, and the minute
// after which a silent test ends and a new one may start.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "Networking/ConnectionTester.h"

namespace
{
double gTesterWall = 5000.0;
double TesterWall() { return gTesterWall; }

// Answers each NAT type request with `answer` (a type, or 254 for "could not connect"; -1: silence).
class StandInTester
{
public:
    explicit StandInTester(int answer) : m_Answer(answer)
    {
        EXPECT_TRUE(StartStandInPeer(m_Peer));
    }
    ~StandInTester() { m_Peer.Shutdown(0); }
    uint16_t Port() { return m_Peer.GetInternalID().port; }
    void Update()
    {
        m_Peer.Update(1);
        while (Packet* packet = m_Peer.Receive())
        {
            if (packet->length > 0 && packet->data[0] == ID_NAT_TYPE_DETECTION_REQUEST && m_Answer >= 0)
            {
                ++requests;
                std::vector<uint8_t> answer = m_Answer == 254 ? std::vector<uint8_t>{254}
                                                                : std::vector<uint8_t>{ID_NAT_TYPE_DETECTION_RESULT, uint8_t(m_Answer)};
                m_Peer.Send(answer.data(), uint32_t(answer.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
            }
            m_Peer.DeallocatePacket(packet);
        }
    }
    int requests = 0;

private:
    RakPeerInterface m_Peer;
    int m_Answer;
};

class ConnectionTesterTest : public NetworkPeersTest
{
protected:
    void SetUp() override
    {
        NetworkPeersTest::SetUp();
        NetworkManager::SetWallClock(TesterWall);
    }
    void TearDown() override
    {
        NetworkManager::SetWallClock(nullptr);
        NetworkPeersTest::TearDown();
    }
    // The manager's tester aimed at the stand-in, its peer on the test's thread.
    static ConnectionTester& Aim(Side& side, StandInTester& tester)
    {
        side.Use();
        side->SetConnectionTesterAddress(Loopback(tester.Port()));
        ConnectionTester& made = *side->GetConnectionTester();
        made.GetPeer()->SetRunOnCallerThread(true);
        made.GetPeer()->SetClock([] { return gNow; });
        return made;
    }
    static bool Run(Side& side, StandInTester& tester, const std::function<bool()>& done, int frames = 5000)
    {
        return Frames(
            {&side},
            [&] {
                side->GetConnectionTester()->GetPeer()->Update(1);
                tester.Update();
                return done();
            },
            frames);
    }
};
}  // namespace

TEST_F(ConnectionTesterTest, EveryAnswerHasItsResult)
{
    struct Case
    {
        int answer;
        int result;
        const char* error;
    };
    const Case cases[] = {{0, kTesterPublicIPIsConnectable, nullptr},
                          {1, kTesterNATpunchthroughFullCone, nullptr},
                          {2, kTesterNATpunchthroughAddressRestrictedCone, nullptr},
                          {3, kTesterLimitedNATPunchthroughPortRestricted, nullptr},
                          {4, kTesterLimitedNATPunchthroughSymmetric, nullptr},
                          {9, kTesterError, "Connection Tester returned invalid NAT type."},
                          {254, kTesterPublicIPPortBlocked, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        gLog.clear();
        StandInTester tester(c.answer);
        Side machine(0);
        ConnectionTester& made = Aim(machine, tester);
        EXPECT_EQ(machine->TestConnection(true, false), kTesterUndetermined) << "a test runs";
        EXPECT_EQ(made.GetRunning(), 1);
        EXPECT_EQ(machine->TestConnection(true, false), kTesterUndetermined) << "still running";
        ASSERT_TRUE(Run(machine, tester, [&] { return made.GetRunning() == 0; }));
        machine->NetworkUpdate();
        EXPECT_EQ(machine->TestConnection(true, false), c.result) << "the result stands until a forced test";
        EXPECT_EQ(tester.requests, 1);
        if (c.error != nullptr)
        {
            EXPECT_EQ(Count(c.error), 1);
        }
        EXPECT_EQ(Count("Connecting to connection tester at " + Text(Loopback(tester.Port()))), 1);
        EXPECT_EQ(Count("Starting NAT connection test."), 1);
    }
}

TEST_F(ConnectionTesterTest, ASilentTestEndsAfterAMinuteAndANewOneMayStart)
{
    StandInTester tester(-1);
    Side machine(0);
    ConnectionTester& made = Aim(machine, tester);
    EXPECT_EQ(machine->TestConnection(true, false), kTesterUndetermined);
    Run(machine, tester, [] { return false; }, 50);
    EXPECT_EQ(made.GetRunning(), 1);
    gTesterWall += 60.0;
    machine->NetworkUpdate();
    EXPECT_EQ(made.GetRunning(), 1) << "a minute is not yet too long";
    gTesterWall += 1.0;
    machine->NetworkUpdate();
    EXPECT_EQ(made.GetRunning(), 0);
    EXPECT_EQ(Count("Timeout during connection test"), 1);
    EXPECT_EQ(machine->TestConnection(true, false), kTesterError);
    // More than a minute after the failed test began, a forced test starts again.
    EXPECT_EQ(machine->TestConnection(true, true), kTesterUndetermined);
    EXPECT_EQ(made.GetRunning(), 1);

    // A changed address ends the test and forgets the result.
    machine->SetConnectionTesterAddress(Loopback(1));
    EXPECT_EQ(made.GetRunning(), 0);
    EXPECT_EQ(made.GetStatus(), kTesterUndetermined);
}
