// The VRPN client against the independent Python server: the cookies and the descriptions both
// ways, analog, button and tracker reports, a server that leaves and returns, and messages of bad
// lengths, which close the connection without anything read past them; the address forms.
#include "Cluster/VRPNRemotes.h"
#include "VRPNTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct Seen
{
    std::vector<vrpn_AnalogReport> analog;
    std::vector<vrpn_ButtonReport> buttons;
    std::vector<vrpn_TrackerReport> trackers;
    static void Analog(void* self, const vrpn_AnalogReport& r) { static_cast<Seen*>(self)->analog.push_back(r); }
    static void Button(void* self, const vrpn_ButtonReport& r) { static_cast<Seen*>(self)->buttons.push_back(r); }
    static void Tracker(void* self, const vrpn_TrackerReport& r) { static_cast<Seen*>(self)->trackers.push_back(r); }
};

bool Has(const std::vector<std::string>& events, const std::string& line)
{
    return std::find(events.begin(), events.end(), line) != events.end();
}

class VRPNClientTest : public ::testing::Test
{
protected:
    void SetUp() override { VRPNConnection::SetRetryInterval(0.01); }
    void TearDown() override
    {
        VRPNConnection::SetRetryInterval(1.0);
        EXPECT_EQ(VRPNConnection::GetOpenConnectionCount(), 0u);
    }
};
}  // namespace

TEST_F(VRPNClientTest, HandshakeDescriptionsAndEveryReportKind)
{
    VRPNTestServer server;
    ASSERT_GT(server.Port(), 0);
    const std::string url = "@tcp://" + server.Url();
    Seen seen;
    vrpn_Analog_Remote analog(("Wand" + url).c_str());
    vrpn_Button_Remote buttons(("Wand" + url).c_str());
    vrpn_Tracker_Remote tracker(("Head" + url).c_str());
    analog.register_change_handler(&seen, Seen::Analog);
    buttons.register_change_handler(&seen, Seen::Button);
    tracker.register_change_handler(&seen, Seen::Tracker);
    // One connection serves all three remotes of the server.
    EXPECT_EQ(VRPNConnection::GetOpenConnectionCount(), 1u);
    EXPECT_EQ(analog.connectionPtr(), tracker.connectionPtr());
    EXPECT_FALSE(analog.connected());

    auto pump = [&] { analog.mainloop(); };
    ASSERT_TRUE(PumpUntil(pump, [&] { return analog.connected(); }));
    // Our cookie, then our senders and types, as the server read them.
    ASSERT_TRUE(server.WaitFor("type 2 vrpn_Tracker Pos_Quat", pump));
    const std::vector<std::string>& events = server.Events();
    EXPECT_TRUE(Has(events, "connected"));
    EXPECT_TRUE(Has(events, "cookie vrpn: ver. 07.35  0"));
    EXPECT_TRUE(Has(events, "sender 0 Wand"));
    EXPECT_TRUE(Has(events, "sender 1 Head"));
    EXPECT_TRUE(Has(events, "type 0 vrpn_Analog Channel"));
    EXPECT_TRUE(Has(events, "type 1 vrpn_Button Change"));

    // 40 channels arrive whole (the cluster input keeps 32 of them).
    std::string values;
    for (int i = 0; i < 40; ++i)
        values += " " + std::to_string(i) + ".5";
    ASSERT_TRUE(server.Command("analog Wand" + values, pump));
    ASSERT_TRUE(server.Command("button Wand 3 1", pump));
    ASSERT_TRUE(server.Command("tracker Head 2 1.5 -2 3 0 0.6 0 0.8", pump));
    // A report of another device reaches no handler of these.
    ASSERT_TRUE(server.Command("button Other 1 1", pump));
    ASSERT_TRUE(PumpUntil(pump, [&] { return !seen.analog.empty() && !seen.buttons.empty() && !seen.trackers.empty(); }));
    for (int i = 0; i < 50; ++i)
        pump();
    ASSERT_EQ(seen.analog.size(), 1u);
    EXPECT_EQ(seen.analog[0].num_channel, 40);
    EXPECT_DOUBLE_EQ(seen.analog[0].channel[0], 0.5);
    EXPECT_DOUBLE_EQ(seen.analog[0].channel[39], 39.5);
    ASSERT_EQ(seen.buttons.size(), 1u);
    EXPECT_EQ(seen.buttons[0].button, 3);
    EXPECT_EQ(seen.buttons[0].state, 1);
    ASSERT_EQ(seen.trackers.size(), 1u);
    EXPECT_EQ(seen.trackers[0].sensor, 2);
    EXPECT_DOUBLE_EQ(seen.trackers[0].pos[0], 1.5);
    EXPECT_DOUBLE_EQ(seen.trackers[0].pos[1], -2.0);
    EXPECT_DOUBLE_EQ(seen.trackers[0].pos[2], 3.0);
    EXPECT_DOUBLE_EQ(seen.trackers[0].quat[1], 0.6);
    EXPECT_DOUBLE_EQ(seen.trackers[0].quat[3], 0.8);
    EXPECT_GT(seen.trackers[0].msgTime, 1e9);
}

TEST_F(VRPNClientTest, AServerThatLeavesAndReturnsIsConnectedAgain)
{
    VRPNTestServer server;
    ASSERT_GT(server.Port(), 0);
    Seen seen;
    vrpn_Button_Remote buttons(("Pad@" + server.Url()).c_str());
    buttons.register_change_handler(&seen, Seen::Button);
    auto pump = [&] { buttons.mainloop(); };
    ASSERT_TRUE(PumpUntil(pump, [&] { return buttons.connected(); }));
    ASSERT_TRUE(server.WaitFor("sender 0 Pad", pump));

    ASSERT_TRUE(server.Command("leave", pump));
    ASSERT_TRUE(PumpUntil(pump, [&] { return !buttons.connected(); }));
    // Attempts while it is away fail quietly.
    for (int i = 0; i < 20; ++i)
        pump();
    EXPECT_FALSE(buttons.connected());

    ASSERT_TRUE(server.Command("return", pump));
    ASSERT_TRUE(PumpUntil(pump, [&] { return buttons.connected(); }));
    // The descriptions go out again on the new stream, and reports reach the handler.
    ASSERT_TRUE(server.WaitFor("sender 0 Pad", pump));
    ASSERT_TRUE(server.Command("button Pad 7 1", pump));
    ASSERT_TRUE(PumpUntil(pump, [&] { return !seen.buttons.empty(); }));
    EXPECT_EQ(seen.buttons[0].button, 7);
}

TEST_F(VRPNClientTest, MessagesOfBadLengthsCloseTheConnection)
{
    struct Case
    {
        const char* what;
        const char* hex;
    } cases[] = {
        // length 8: shorter than the header
        {"length below the header", "00000008000000000000000000000000ffffffff00000000"},
        // length 24 + 1 MB
        {"length beyond the largest body", "00100018000000000000000000000000ffffffff00000000"},
        // a type description whose name length (0x100) runs past its 8-byte body
        {"description name past its body", "00000020000000000000000000000000fffffffe000000050000010061620000"},
        // a description naming an id beyond the limit
        {"description id out of range", "0000002000000000000000000ffffffffffffffe000000050000000361620000"},
    };
    for (const Case& c : cases)
    {
        VRPNTestServer server;
        ASSERT_GT(server.Port(), 0) << c.what;
        vrpn_Analog_Remote analog(("Dial@" + server.Url()).c_str());
        auto pump = [&] { analog.mainloop(); };
        ASSERT_TRUE(PumpUntil(pump, [&] { return analog.connected(); })) << c.what;
        ASSERT_TRUE(server.WaitFor("type 0 vrpn_Analog Channel", pump)) << c.what;
        ASSERT_TRUE(server.Command(std::string("raw ") + c.hex, pump)) << c.what;
        EXPECT_TRUE(PumpUntil(pump, [&] { return !analog.connected(); })) << c.what;
        EXPECT_TRUE(server.WaitFor("closed", pump)) << c.what;
    }
}

TEST(VRPNAddress, FormsOfTheServerAddress)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"localhost", true, "localhost", 3883},
        {"127.0.0.1:4000", true, "127.0.0.1", 4000},
        {"tcp://127.0.0.1:4000", true, "127.0.0.1", 4000},
        {"tcp://tracker.local", true, "tracker.local", 3883},
        {"host:", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:12a", false, "", 0},
        {":3883", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases)
    {
        QorvaStr host;
        int port = 0;
        EXPECT_EQ(ParseVRPNAddress(c.text, host, port), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    // A name without a server opens nothing and never connects.
    vrpn_Tracker_Remote alone("Head");
    EXPECT_EQ(alone.connectionPtr(), nullptr);
    EXPECT_EQ(alone.mainloop(), -1);
    EXPECT_FALSE(alone.connected());
}
