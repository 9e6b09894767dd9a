// The web-socket host against clients of Debian's python3-websockets (Tests/Data/qnet_ws_clients.py)
// on loopback: slots and their ids, frames with their channel byte both ways, pings, silence and
// the host's removal. The reactor is driven by hand on the injected clock, except where the
// reactor thread itself is what is tested.
#include "QNet/QNetWebSocketHost.h"
#include "QNetTestProcess.h"
#include "QNetTestRig.h"

#include <gtest/gtest.h>

using namespace qnettest;

namespace
{
// The Python clients: commands to their stdin, one reported line at a time from their stdout.
struct PythonClients : TestProcess
{
    explicit PythonClients(int port) : TestProcess(PythonScript("qnet_ws_clients.py", {std::to_string(port)})) {}
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
    {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// A web-socket host of `connections` slots on a hand-driven manager, and its events.
struct WsFixture
{
    explicit WsFixture(int connections, uint32_t pingTimeout = 500, uint32_t disconnectTimeout = 2000,
                       uint16_t receiveBuffer = 0)
    {
        ConnectionConfig config = ConfigWith({kQosReliable});
        config.m_PingTimeout = pingTimeout;
        config.m_DisconnectTimeout = disconnectTimeout;
        config.m_WebSocketReceiveBufferMaxSize = receiveBuffer;
        HostTopology topology(config, connections);
        id = rig.Manager().AddWebSocketHost(topology, "127.0.0.1", 0);
        if (id == kWebSocketHostId)
            port = rig.Manager().GetWebSocketHost()->GetLocalPort();
    }
    // One reactor pass with the clock moving `advance` ms, then every waiting event into the log.
    void Pump(uint32_t advance = 0)
    {
        rig.Step(advance);
        rig.Drain(kWebSocketHostId, events);
    }
    // The first logged event of a type (taken out of the log), pumping until it comes.
    bool Take(QNetEventType type, Event* out, PythonClients& clients)
    {
        for (int i = 0; i < 20000; ++i)
        {
            for (size_t at = 0; at < events.size(); ++at)
            {
                if (events[at].type == type)
                {
                    *out = events[at];
                    events.erase(events.begin() + long(at));
                    return true;
                }
            }
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        (void)clients;
        return false;
    }
    bool SendText(int connection, int channel, const std::string& text)
    {
        uint8_t error = kOk;
        return rig.Manager().Send(kWebSocketHostId, connection, channel, reinterpret_cast<const uint8_t*>(text.data()),
                                  int(text.size()), &error) &&
               error == kOk;
    }

    Rig rig;
    int id = -1;
    int port = 0;
    std::vector<Event> events;
};
}  // namespace

TEST(QNetWebSocket, FourSlotsFramesWithTheirChannelByteAndIdReuse)
{
    WsFixture ws(4, 500, 2000, 1024);
    ASSERT_EQ(kWebSocketHostId, ws.id);
    ASSERT_GT(ws.port, 0);
    PythonClients clients(ws.port);
    auto pump = [&] { ws.Pump(); };

    // Four clients get ids 1..4 in turn; each is greeted on channel 7 and sees the channel byte first.
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i)
    {
        clients.Command(std::string("open ") + names[i]);
        std::string line;
        ASSERT_TRUE(clients.WaitFor(std::string("opened ") + names[i], pump, &line)) << clients.Log();
        EXPECT_EQ(std::string("opened ") + names[i] + " qorvagame", line);
        Event connect;
        ASSERT_TRUE(ws.Take(kEventConnect, &connect, clients));
        EXPECT_EQ(i + 1, connect.connection);
        EXPECT_EQ(kWebSocketHostId, connect.host);
        const std::string greeting = "id " + std::to_string(connect.connection);
        ASSERT_TRUE(ws.SendText(connect.connection, 7, greeting));
        ASSERT_TRUE(clients.WaitFor(std::string("recv ") + names[i] + " ", pump, &line)) << clients.Log();
        EXPECT_EQ(std::string("recv ") + names[i] + " 07" + Hex(greeting), line);
    }

    // A fifth finds no slot and is closed at once; the host hears nothing of it.
    clients.Command("open e");
    ASSERT_TRUE(clients.WaitForAny({"closed e", "refused e"}, pump)) << clients.Log();
    for (const Event& event : ws.events)
        EXPECT_NE(kEventConnect, event.type);

    // A 3-byte frame on channel 1 is 2 payload bytes on channel 1; an empty frame is dropped; a
    // 5000-byte frame that the library hands over in 1024-byte pieces arrives whole.
    clients.Command("send c 01aabb");
    clients.Command("send c");
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 13 % 256);
    clients.Command("send c 03" + Hex(big));
    Event data;
    ASSERT_TRUE(ws.Take(kEventData, &data, clients));
    EXPECT_EQ(3, data.connection);
    EXPECT_EQ(1, data.channel);
    EXPECT_EQ(2, data.size);
    EXPECT_EQ(std::string("\xaa\xbb"), data.data);
    ASSERT_TRUE(ws.Take(kEventData, &data, clients));
    EXPECT_EQ(3, data.channel);
    EXPECT_EQ(5000, data.size);
    EXPECT_TRUE(data.data == big);

    // A receive buffer too small keeps the message for the next call.
    clients.Command("send a 0a0102030405");
    Event small;
    ASSERT_TRUE(clients.WaitFor("sent a", [&] { ws.rig.Step(0); })) << clients.Log();
    for (int i = 0; i < 20000 && small.type != kEventData; ++i)
    {
        small = ws.rig.Receive(kWebSocketHostId, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ws.rig.Step(0);
    }
    EXPECT_EQ(kEventData, small.type);
    EXPECT_EQ(kMessageTooLong, small.error);
    EXPECT_EQ(5, small.size);
    Event whole = ws.rig.Receive(kWebSocketHostId, 5);
    EXPECT_EQ(kEventData, whole.type);
    EXPECT_EQ(kOk, whole.error);
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05"), whole.data);

    // Ids outside 1..4 are refused; a disconnected client's id 2 is handed out again after its event.
    uint8_t error = kOk;
    const uint8_t byte = 1;
    EXPECT_FALSE(ws.rig.Manager().Send(kWebSocketHostId, 5, 0, &byte, 1, &error));
    EXPECT_EQ(kBadConnection, error);
    EXPECT_FALSE(ws.rig.Manager().Disconnect(kWebSocketHostId, 0, &error));
    EXPECT_EQ(kBadConnection, error);
    clients.Command("close b");
    Event gone;
    ASSERT_TRUE(ws.Take(kEventDisconnect, &gone, clients));
    EXPECT_EQ(2, gone.connection);
    EXPECT_EQ(kOk, gone.error);
    EXPECT_FALSE(ws.rig.Manager().Disconnect(kWebSocketHostId, 2, &error));
    EXPECT_EQ(kWrongOperation, error);
    clients.Command("open f");
    ASSERT_TRUE(clients.WaitFor("opened f", pump)) << clients.Log();
    Event again;
    ASSERT_TRUE(ws.Take(kEventConnect, &again, clients));
    EXPECT_EQ(2, again.connection);

    // The host's own disconnect closes the client's connection.
    EXPECT_TRUE(ws.rig.Manager().Disconnect(kWebSocketHostId, 4, &error));
    EXPECT_EQ(kOk, error);
    ASSERT_TRUE(clients.WaitFor("closed d", pump)) << clients.Log();
    ASSERT_TRUE(ws.Take(kEventDisconnect, &gone, clients));
    EXPECT_EQ(4, gone.connection);
}

TEST(QNetWebSocket, PingsCarryTheirTextAndASilentClientIsDisconnected)
{
    QNetReportCapture reports;
    WsFixture ws(2, 100, 400);
    ASSERT_EQ(kWebSocketHostId, ws.id);
    PythonClients clients(ws.port);
    auto pump = [&] { ws.Pump(); };
    clients.Command("open a");
    ASSERT_TRUE(clients.WaitFor("opened a", pump)) << clients.Log();
    Event connect;
    ASSERT_TRUE(ws.Take(kEventConnect, &connect, clients));
    QNetWebSocketHost& host = *ws.rig.Manager().GetWebSocketHost();

    // The clock only moves here, so an answering client is never late. A ping goes out once a
    // ping timeout passed; the client's answer and a message after it re-arm the slot.
    for (int round = 0; round < 3; ++round)
    {
        ws.Pump(150);
        std::string line;
        ASSERT_TRUE(clients.WaitFor("ping a ", pump, &line)) << clients.Log();
        EXPECT_EQ("ping a 70696e6700", line);  // "ping" and its zero
        ASSERT_TRUE(clients.WaitFor("pong a", pump)) << clients.Log();
        clients.Command("send a 0501");
        Event data;
        ASSERT_TRUE(ws.Take(kEventData, &data, clients));
        EXPECT_EQ(kConnected, host.GetSlotState(1));
    }

    // A client that stops answering is closed once it was silent for longer than the timeout.
    clients.Command("mute a");
    ASSERT_TRUE(clients.WaitFor("muted a", pump)) << clients.Log();
    Event gone;
    bool closed = false;
    for (int step = 0; step < 10 && !closed; ++step)
    {
        ws.Pump(150);
        for (int i = 0; i < 50; ++i)
            ws.Pump();
        for (const Event& event : ws.events)
            closed = closed || event.type == kEventDisconnect;
    }
    ASSERT_TRUE(ws.Take(kEventDisconnect, &gone, clients));
    EXPECT_EQ(1, gone.connection);
    ASSERT_TRUE(clients.WaitFor("closed a", pump)) << clients.Log();
    EXPECT_EQ(0, reports.Count("Requested timeout for ping is to big"));
}

// The reactor's own thread services the host; RemoveHost returns once it let go of it.
TEST(QNetWebSocket, RemoveHostReturnsOnlyAfterTheReactorLetGo)
{
    GlobalConfig global;
    global.m_ReactorModel = 0;
    global.m_ThreadAwakeTimeout = 1;
    QNetManager manager(global);
    uint8_t error = kOk;
    EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId));  // none: still true

    ConnectionConfig config = ConfigWith({kQosReliable});
    HostTopology topology(config, 2);
    ASSERT_EQ(kWebSocketHostId, manager.AddWebSocketHost(topology, nullptr, 0));
    EXPECT_EQ(-1, manager.AddWebSocketHost(topology, nullptr, 0));  // one at most
    EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId));
    for (int connections : {0, 65535})
    {
        HostTopology refused(config, connections);
        EXPECT_EQ(-1, manager.AddWebSocketHost(refused, nullptr, 0)) << connections;
    }
    ASSERT_EQ(kWebSocketHostId, manager.AddWebSocketHost(topology, nullptr, 0));
    PythonClients clients(manager.GetWebSocketHost()->GetLocalPort());
    auto pump = [&] {};
    clients.Command("open a");
    ASSERT_TRUE(clients.WaitFor("opened a", pump)) << clients.Log();
    clients.Command("send a 02686921");
    int connection = 0, channel = 0, size = 0, host = -1;
    uint8_t buffer[64];
    std::vector<QNetEventType> seen;
    for (int i = 0; i < 20000 && seen.size() < 2; ++i)
    {
        const QNetEventType type = manager.Receive(&host, &connection, &channel, buffer, sizeof(buffer), &size, &error);
        if (type != kEventNone)
        {
            seen.push_back(type);
            EXPECT_EQ(kWebSocketHostId, host);
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ((std::vector<QNetEventType>{kEventConnect, kEventData}), seen);
    EXPECT_EQ(2, channel);
    EXPECT_EQ(std::string("hi!"), std::string(reinterpret_cast<char*>(buffer), size_t(size)));
    EXPECT_TRUE(manager.GetReactor().ServesWebSocketHost());

    EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId));
    EXPECT_FALSE(manager.GetReactor().ServesWebSocketHost());
    EXPECT_EQ(nullptr, manager.GetWebSocketHost());
    EXPECT_FALSE(manager.CheckHost(kWebSocketHostId));
    ASSERT_TRUE(clients.WaitFor("closed a", pump)) << clients.Log();
}

// What only UDP hosts do is refused for the web-socket host's id.
TEST(QNetWebSocket, UdpOnlyOperationsRefuseTheWebSocketHost)
{
    WsFixture ws(2);
    ASSERT_EQ(kWebSocketHostId, ws.id);
    QNetManager& m = ws.rig.Manager();
    const int h = kWebSocketHostId;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    char text[64];
    int port = 0, size = 0;
    uint8_t buffer[8];
    struct Case
    {
        const char* name;
        std::function<void(uint8_t*)> call;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {"Connect", [&](uint8_t* e) { m.Connect(h, "127.0.0.1", 9, 0, e); }, kBadHost},
        {"ConnectEndPoint", [&](uint8_t* e) { m.ConnectEndPoint(h, bytes, 4, 0, e); }, kBadHost},
        {"StartSendMulticast", [&](uint8_t* e) { m.StartSendMulticast(h, 0, bytes, 4, e); }, kBadHost},
        {"SendMulticast", [&](uint8_t* e) { m.SendMulticast(h, 1, e); }, kBadHost},
        {"FinishSendMulticast", [&](uint8_t* e) { m.FinishSendMulticast(h, e); }, kBadHost},
        {"GetCurrentRtt", [&](uint8_t* e) { m.GetCurrentRtt(h, 1, e); }, kBadHost},
        {"GetNetworkLostPacketNum", [&](uint8_t* e) { m.GetNetworkLostPacketNum(h, 1, e); }, kBadHost},
        {"GetPacketReceivedRate", [&](uint8_t* e) { m.GetPacketReceivedRate(h, 1, e); }, kBadHost},
        {"GetPacketSentRate", [&](uint8_t* e) { m.GetPacketSentRate(h, 1, e); }, kBadHost},
        {"GetRemoteDelayTimeMS", [&](uint8_t* e) { m.GetRemoteDelayTimeMS(h, 1, 0, e); }, kBadHost},
        {"StartBroadcastDiscovery", [&](uint8_t* e) { m.StartBroadcastDiscovery(h, 7000, 1, 1, 1, nullptr, 0, 100, e); }, kBadHost},
        {"SetBroadcastCredentials", [&](uint8_t* e) { m.SetBroadcastCredentials(h, 1, 1, 1, e); }, kBadHost},
        {"GetBroadcastConnectionInfo", [&](uint8_t* e) { m.GetBroadcastConnectionInfo(h, text, 64, &port, e); }, kBadHost},
        {"GetBroadcastConnectionMessage", [&](uint8_t* e) { m.GetBroadcastConnectionMessage(h, buffer, 8, &size, e); }, kBadHost},
        {"GetConnectionInfo", [&](uint8_t* e) { m.GetConnectionInfo(h, 1, text, 64, &port, e); }, kWrongOperation},
    };
    for (const Case& c : cases)
    {
        uint8_t error = kOk;
        c.call(&error);
        EXPECT_EQ(c.expected, error) << c.name;
    }
    // Without a web-socket host its id fails the host check like any missing host.
    QNetReportCapture reports;
    EXPECT_TRUE(m.RemoveHost(h));
    uint8_t error = kOk;
    EXPECT_FALSE(m.Send(h, 1, 0, bytes, 4, &error));
    EXPECT_EQ(kBadHost, error);
    EXPECT_EQ(1, reports.Count("web socket host doesn't exist"));
}

// A browser client's messages over the limit are refused with an error each, a few times per
// interval; the host sums up the rest when it goes.
TEST(QNetWebSocket, ErrorsAClientCausesAreLimited)
{
    QNetReportCapture capture;
    const int kTooLong = 12;
    {
        WsFixture ws(2);
        ASSERT_EQ(kWebSocketHostId, ws.id);
        PythonClients clients(ws.port);
        auto pump = [&] { ws.Pump(); };
        clients.Command("open a");
        ASSERT_TRUE(clients.WaitFor("opened a", pump)) << clients.Log();
        const std::string tooLong = "01" + std::string(size_t(ws.rig.Manager().GetWebSocketMessageLimit() + 1) * 2, 'a');
        for (int i = 0; i < kTooLong; ++i)
            clients.Command("send a " + tooLong);
        clients.Command("send a 0168");
        Event data;
        ASSERT_TRUE(ws.Take(kEventData, &data, clients)) << clients.Log();
        EXPECT_EQ(std::string("h"), data.data) << "the messages over the limit are refused, the next one taken";
        EXPECT_EQ(capture.Count("Received web socket message is too long to be handled"), PeerReports::kLinesPerInterval);
    }
    EXPECT_EQ(capture.Count("Warning: " + std::to_string(kTooLong - PeerReports::kLinesPerInterval) +
                            " more reports like \"Received web socket message is too long to be handled"),
              1);
}
