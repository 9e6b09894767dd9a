// Reaching a server another way, against stand-ins on the loopback: a relay proxy written over the
// peer that speaks the proxy's messages (a server registers and gets a relay port, a client asks to
// be introduced, every message between them travels wrapped in a relay header), and the ping race
// over a list of addresses where only one answers, or none within 5 s of a wall clock the test moves.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Networking/NetworkView.h"
#include "Objects/Transform/Transform.h"

#include <map>

namespace
{
// The relay proxy's side of its messages. It keeps the server (the one that registered) and hands
// each client's messages to it, and the server's to each client, as a relay would.
class StandInProxy
{
public:
    explicit StandInProxy(uint16_t relayPort) : m_RelayPort(relayPort)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and gtest
        // does not allow that in a constructor.
        EXPECT_TRUE(StartStandInPeer(m_Peer));
    }
    ~StandInProxy() { m_Peer.Shutdown(0); }

    uint16_t Port() { return m_Peer.GetInternalID().port; }
    RakPeerInterface& Peer() { return m_Peer; }

    // One turn of the proxy: update the peer, then empty its queue. Each packet goes back to the
    // peer right after Take, so Take has to copy whatever it keeps, as it does with requestBytes.
    void Update()
    {
        m_Peer.Update(1);
        while (Packet* packet = m_Peer.Receive())
        {
            Take(*packet);
            m_Peer.DeallocatePacket(packet);
        }
    }

    // What the client's introduction carried.
    std::vector<uint8_t> requestBytes;
    SystemAddress requestedServer;
    std::string password;
    // The flag and the trailing number start at the opposite of what the test expects (false and
    // 1), so the checks pass only when both were really read from the request.
    bool useNat = true;
    int32_t trailing = 0;
    std::vector<int> relayedToServer;  // the inner ids of the messages passed to the server

private:
    // Builds one message as id, optional relay header, then the given bytes. With a header the
    // inner message starts at offset 7: one byte of id and six of header (four address bytes, two
    // port bytes).
    void Forward(const SystemAddress& to, uint8_t id, const SystemAddress* header, const uint8_t* bytes, size_t length)
    {
        BitStream message;
        message.Write(id);
        if (header != nullptr)
            WriteRelayHeader(message, *header);
        message.WriteBytes(bytes, length);
        m_Peer.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }

    // Acts on the first byte of a packet from the proxy's own peer. The stream has already passed
    // the id when a case starts, so the cases read their fields in order from byte 1, while those
    // using packet.data directly count from byte 0.
    void Take(const Packet& packet)
    {
        if (packet.length == 0)
            return;
        BitStream in(packet.data, packet.length);
        uint8_t id = 0;
        in.Read(id);
        switch (id)
        {
        case kMsgProxyServerInit:
        {
            // Whoever registers becomes the server, and a later registration replaces it. Every
            // forward to the server goes to this address, so a server has to register before a
            // client asks to be introduced.
            m_Server = packet.systemAddress;
            BitStream answer;
            answer.Write(uint8_t(kMsgProxyServerInit));
            // The answer is seven bytes: the id, a 32-bit 3 and the 16-bit port, high byte first.
            // Port 7000 travels as 0x1b 0x58.
            answer.Write(uint32_t(3));
            answer.Write(m_RelayPort);
            m_Peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Server, false);
            return;
        }
        case kMsgProxyRequestClientInit:
        {
            // The raw bytes are kept beside the decoded fields so that the test can check the
            // header as it was on the wire, not only after ReadRelayHeader has turned it back.
            requestBytes.assign(packet.data, packet.data + packet.length);
            int32_t one = 0;
            bool hasPassword = false;
            // This number is read only to move the stream on to the relay header at byte 5; its
            // value is not checked.
            in.Read(one);
            ReadRelayHeader(in, requestedServer);
            // The password flag is a single bit, and the length and characters follow only when it
            // is set. The reads must keep this order, or the NAT bit and the trailing number would
            // be taken from the wrong place.
            in.ReadBit(hasPassword);
            if (hasPassword)
            {
                uint32_t high = 0, low = 0;
                // The length comes as two 32-bit halves, high first. Both must be read to reach
                // the characters, and the low one sizes the string: 6 for "secret".
                in.Read(high);
                in.Read(low);
                password.resize(low);
                in.ReadBytes(&password[0], low);
            }
            in.ReadBit(useNat);
            in.Read(trailing);
            // The server hears the client's initialisation request: 131, the proxy's version and
            // the client's protocol version.
            BitStream request;
            request.Write(uint8_t(kMsgRequestClientInit));
            request.Write(uint32_t(3));
            request.Write(int32_t(1));
            // The client's address goes in the header because the server sees only the proxy as
            // the sender; the header is how it learns which client is asking.
            Forward(m_Server, kMsgRelayedFromProxy, &packet.systemAddress, request.GetData(), request.GetNumberOfBytesUsed());
            relayedToServer.push_back(kMsgRequestClientInit);
            return;
        }
        case kMsgRelayToServer:
            // Byte 0 is the relay id and byte 1 the inner id. A stamped inner message has
            // ID_TIMESTAMP at byte 1 and eight bytes of time at 2 to 9, so its real id is at byte
            // 10; the length test keeps that read inside the packet.
            relayedToServer.push_back(packet.length > 1 && packet.data[1] == ID_TIMESTAMP && packet.length > 10 ? packet.data[10] : packet.data[1]);
            // The client's relay id is dropped and replaced by the proxy's own id and the client's
            // address, so the inner message moves from offset 1 to offset 7.
            Forward(m_Server, kMsgRelayedFromProxy, &packet.systemAddress, packet.data + 1, packet.length - 1);
            return;
        case kMsgRelayToClient:
        {
            SystemAddress client;
            // The server's message is an id, the six-byte header naming the client, and the inner
            // message. More than 7 bytes means there is at least one inner byte. The client
            // receives the inner part bare, as if the proxy had written it.
            if (ReadRelayHeader(in, client) && packet.length > 7)
            {
                BitStream rest(packet.data + 7, packet.length - 7);
                m_Peer.Send(&rest, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client, false);
            }
            return;
        }
        case ID_DISCONNECTION_NOTIFICATION:
            // A client that leaves ends its connection to the proxy, not to the server, so the
            // proxy writes a one-byte notice in its name. The server's own leave is left out,
            // since the notice would be addressed to the server itself.
            if (packet.systemAddress != m_Server)
            {
                const uint8_t notice = ID_DISCONNECTION_NOTIFICATION;
                Forward(m_Server, kMsgRelayedFromProxy, &packet.systemAddress, &notice, 1);
                relayedToServer.push_back(ID_DISCONNECTION_NOTIFICATION);
            }
            return;
        default:
            return;
        }
    }

    RakPeerInterface m_Peer;
    SystemAddress m_Server;
    uint16_t m_RelayPort;
};

// The wall clock in seconds, moved by hand, so a time-out of several seconds costs the test no
// real waiting. It keeps its value from one test to the next.
double gWall = 1000.0;
double Wall() { return gWall; }

class NetworkProxyTest : public NetworkPeersTest
{
protected:
    // The wall clock is set on the NetworkManager class, not on one manager, so it would outlive
    // the test. gtest calls TearDown even when a fatal assertion ended the test body early.
    void TearDown() override
    {
        NetworkManager::SetWallClock(nullptr);
        NetworkPeersTest::TearDown();
    }
    // Frames of the managers and the proxy until `done` holds.
    bool Run(StandInProxy& proxy, std::vector<Side*> sides, const std::function<bool()>& done)
    {
        // The proxy takes its turn inside the stop condition, before `done` is asked, so a
        // condition that looks at what the proxy has recorded sees this turn's packets too.
        return Frames(sides, [&] {
            proxy.Update();
            return done();
        });
    }
    // Gives the address as one "host:port" text, which the manager splits into GetProxyIP and
    // GetProxyPort. The tests call this before InitializeServer or Connect, the calls that go to
    // the proxy.
    static void UseProxy(Side& side, StandInProxy& proxy)
    {
        side->SetUseProxy(true);
        side->SetProxyAddress(("127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    }
};
}  // namespace

// Follows a proxied session from start to end: the server registers, the client is introduced, one
// state travels each way, a close is refused, and the client leaves. The steps build on each
// other, so their order matters.
TEST_F(NetworkProxyTest, AServerAndAClientMeetThroughTheRelayProxy)
{
    StandInProxy proxy(7000);
    Side server(0), client(1);
    UseProxy(server, proxy);
    EXPECT_EQ(std::string(server->GetProxyIP().c_str()), "127.0.0.1");
    EXPECT_EQ(server->GetProxyPort(), proxy.Port());
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    EXPECT_TRUE(gNotices[0].empty()) << "announced when the proxy answers";
    ASSERT_TRUE(Run(proxy, {&server}, [&] { return !gNotices[0].empty(); }));
    // The number tells how the registration went: -2 when a relay port was given, -1 when the
    // proxy reported port 0, where a server without a proxy sends 0. Used as a player number, -2
    // also gives the relay's address and port, as checked below.
    EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnServerInitialized", -2}}));
    EXPECT_EQ(server->GetRelayPort(), 7000);
    EXPECT_EQ(Count("Successfully initialized relay service from proxy server. Using port 7000."), 1);
    EXPECT_EQ(std::string(server->GetPlayerIP(-2).c_str()), "127.0.0.1");
    EXPECT_EQ(server->GetPlayerPort(-2), 7000);

    // The client asks the proxy for the server; its request carries the server's address in the
    // relay header's form (bit-inverted), the password, the NAT flag and a trailing 1.
    UseProxy(client, proxy);
    // The client names the server by its real port, not by the relay port 7000. The server sets no
    // password here; "secret" only has to arrive intact in the request to the proxy.
    ASSERT_EQ(client->Connect("127.0.0.1", server.Port(), 0, QorvaStr("secret")), kNetworkNoError);
    ASSERT_TRUE(Run(proxy, {&server, &client}, [&] { return client->IsClient(); }));
    // The header checked next ends at byte 11: one byte of id, four of number, six of header. The
    // fatal assertion stops the test before iterators are formed past the end of a shorter
    // request.
    ASSERT_GE(proxy.requestBytes.size(), 11u);
    const std::vector<uint8_t> header(proxy.requestBytes.begin() + 5, proxy.requestBytes.begin() + 11);
    const uint16_t port = server.Port();
    EXPECT_EQ(header, (std::vector<uint8_t>{0x80, 0xff, 0xff, 0xfe, uint8_t(port >> 8), uint8_t(port)})) << "~127.0.0.1, then the port";
    EXPECT_EQ(proxy.requestedServer, Loopback(server.Port()));
    EXPECT_EQ(proxy.password, "secret");
    EXPECT_FALSE(proxy.useNat);
    EXPECT_EQ(proxy.trailing, 1);
    EXPECT_EQ(Count("Sending init req. to " + Text(Loopback(server.Port())) + ", relayed through proxy"), 1);
    EXPECT_EQ(Count("Registering new proxied client " + Text(Loopback(client.Port()))), 1);
    ASSERT_EQ(server->GetConnectionCount(), 1);
    EXPECT_TRUE(server->GetPlayerTable()[0].relayed);
    EXPECT_EQ(server->GetPlayerTable()[0].address, Loopback(client.Port())) << "the client's real address";
    // The two tables differ on purpose: the client's only connection is to the proxy, so that is
    // the address it holds for its server, while the server has the client's own address from the
    // relay header.
    EXPECT_EQ(client->GetPlayerTable()[0].address, Loopback(proxy.Port()));

    // States both ways through the proxy: the client's stamped state reaches the server (its inner
    // id behind the time stamp), the server's reaches the client wrapped for it.
    client.Use();
    GameObject& mine = CreateGameObject("mine", "Transform", "NetworkView", nullptr);
    mine.QueryComponentTransform()->SetLocalPosition(Vector3f(3, 2, 1));
    NetworkView& mineView = *static_cast<NetworkView*>(mine.QueryComponentImplementation(kClassIDNetworkView));
    // The id comes from the client's batch, so the client owns the view. Putting the same id on
    // the server's copy is what links the two objects; nothing else connects them.
    const NetworkViewID clientID = client->AllocateViewID();
    mineView.SetViewID(clientID);
    server.Use();
    GameObject& copy = CreateGameObject("copy", "Transform", "NetworkView", nullptr);
    static_cast<NetworkView*>(copy.QueryComponentImplementation(kClassIDNetworkView))->SetViewID(clientID);
    client.Use();
    client->SendViewStates();
    // The coordinates are small whole numbers, which a float holds exactly, so plain equality is a
    // fair condition to wait for.
    ASSERT_TRUE(Run(proxy, {&server, &client}, [&] { return copy.QueryComponentTransform()->GetLocalPosition() == Vector3f(3, 2, 1); }));
    EXPECT_EQ(Count("State update from client " + Text(Loopback(client.Port())) + ", through proxy"), 1);
    EXPECT_EQ(proxy.relayedToServer.back(), kMsgStateUpdateInitial);

    server.Use();
    GameObject& theirs = CreateGameObject("theirs", "Transform", "NetworkView", nullptr);
    theirs.QueryComponentTransform()->SetLocalPosition(Vector3f(9, 8, 7));
    // For the way back the id comes from the server's own batch, so here the server is the owner
    // and the client holds the copy.
    const NetworkViewID serverID = server->AllocateViewID();
    static_cast<NetworkView*>(theirs.QueryComponentImplementation(kClassIDNetworkView))->SetViewID(serverID);
    client.Use();
    GameObject& theirCopy = CreateGameObject("their copy", "Transform", "NetworkView", nullptr);
    static_cast<NetworkView*>(theirCopy.QueryComponentImplementation(kClassIDNetworkView))->SetViewID(serverID);
    server.Use();
    server->SendViewStates();
    ASSERT_TRUE(Run(proxy, {&server, &client}, [&] { return theirCopy.QueryComponentTransform()->GetLocalPosition() == Vector3f(9, 8, 7); }));
    EXPECT_EQ(Count("Sending initial state relay message through proxy, destination is " + Text(Loopback(client.Port()))), 1);

    // A relayed player cannot be closed from here: the call says so and the player stays.
    server->CloseConnection(1, true);
    EXPECT_EQ(Count("Couldn't close connection to player 1 because it is connected through the proxy server."), 1);
    EXPECT_EQ(server->GetConnectionCount(), 1);
    EXPECT_FALSE(server->GetPlayerTable()[0].disconnected);

    // The client leaves: the proxy passes its notice on (inner id at offset 7).
    const std::string clientText = Text(Loopback(client.Port()));
    client->Disconnect(200, true);
    // The client gets no more frames, so its notice has to leave within the Disconnect call
    // itself.
    ASSERT_TRUE(Run(proxy, {&server}, [&] { return server->GetConnectionCount() == 0; }));
    EXPECT_EQ(Count("A proxied client has disconnected from this server. Player ID 1, IP " + clientText), 1);
    EXPECT_EQ(proxy.relayedToServer.back(), ID_DISCONNECTION_NOTIFICATION);
    for (GameObject* object : {&mine, &copy, &theirs, &theirCopy})
        DestroyObjectHighLevel(object, true);
}

// A proxy with no port to give does not make the start fail: InitializeServer succeeds, the
// scripts hear -1, and the server still takes a direct client, which then poses as the proxy.
TEST_F(NetworkProxyTest, AProxyWithoutPortsAndMessagesFromElsewhere)
{
    StandInProxy proxy(0);
    Side server(0), stranger(1);
    UseProxy(server, proxy);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    ASSERT_TRUE(Run(proxy, {&server}, [&] { return !gNotices[0].empty(); }));
    EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnServerInitialized", -1}}));
    EXPECT_EQ(server->GetRelayPort(), 0);
    EXPECT_EQ(Count("Failed to initialize relay service from proxy server. No available ports reported."), 1);

    // The proxy's messages from a system that is not the proxy are not taken, and never make it one.
    ASSERT_EQ(stranger->Connect("127.0.0.1", server.Port(), 0, QorvaStr()), kNetworkNoError);
    // The proxy is not run here, so this connection is made directly between the stranger and the
    // server.
    ASSERT_TRUE(Frames({&server, &stranger}, [&] { return stranger->IsClient(); }));
    const std::vector<uint8_t> answer = {kMsgProxyServerInit, 0, 0, 0, 3, 0x1b, 0x58};
    const std::vector<uint8_t> relayed = {kMsgRelayedFromProxy, 0x80, 0xff, 0xff, 0xfe, 0, 9, ID_DISCONNECTION_NOTIFICATION};
    for (const std::vector<uint8_t>* bytes : {&answer, &relayed})
        ASSERT_TRUE(stranger->GetPeer()->Send(bytes->data(), uint32_t(bytes->size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, Loopback(server.Port()), false));
    ASSERT_TRUE(Frames({&server, &stranger}, [&] { return Count("Unhandled message") == 2; }));
    EXPECT_EQ(Count("Unhandled message 136 from " + Text(Loopback(stranger.Port()))), 1);
    EXPECT_EQ(Count("Unhandled message 135 from " + Text(Loopback(stranger.Port()))), 1);
    EXPECT_EQ(server->GetProxyAddress(), Loopback(proxy.Port()));
    // The one player is the stranger itself: the notice it sent removed nobody.
    EXPECT_EQ(server->GetConnectionCount(), 1);

    // Without an address a proxy cannot be reached (this player names no default host).
    Side lonely(1);
    lonely->SetUseProxy(true);
    gLog.clear();
    EXPECT_EQ(lonely->Connect("127.0.0.1", server.Port(), 0, QorvaStr()), kNetworkCreateSocketOrThreadFailure);
    EXPECT_EQ(Count("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server."), 1);
}

// The refusal has the same id whether a server or a proxy sends it, so the scripts get the same
// number and only the logged text tells which of the two refused.
TEST_F(NetworkProxyTest, AProxysPasswordRefusalIsToldAsTheProxys)
{
    StandInProxy proxy(7000);
    // The length is passed separately: "relay-secret" has 12 characters.
    proxy.Peer().SetIncomingPassword("relay-secret", 12);
    Side client(1);
    UseProxy(client, proxy);
    // No server is needed on port 9: the client is turned away by the proxy before it can ask for
    // one.
    ASSERT_EQ(client->Connect("127.0.0.1", 9, 0, QorvaStr()), kNetworkNoError);
    ASSERT_TRUE(Run(proxy, {&client}, [&] { return !gNotices[1].empty(); }));
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnFailedToConnect", ID_INVALID_PASSWORD}}));
    EXPECT_EQ(Count("The proxy server is using a password and has refused our connection because we did not set it correctly."), 1);
    EXPECT_EQ(Count("The remote system is using a password"), 0);
}

TEST_F(NetworkProxyTest, TheFirstAddressToAnswerWinsTheRace)
{
    // Only 127.0.0.3 answers on the port; .2 and .4 are silent.
    RakPeerInterface answering;
    ASSERT_TRUE(StartStandInPeer(answering, "127.0.0.3"));
    const uint16_t port = answering.GetInternalID().port;
    // Set before the race starts, so that its start is taken from the same clock as the later
    // checks.
    NetworkManager::SetWallClock(Wall);
    Side client(1);
    // The empty entry checks that a blank address in the list does not spoil the race for the
    // others.
    const std::vector<QorvaStr> list = {"127.0.0.2", "", "127.0.0.3", "127.0.0.4"};
    ASSERT_EQ(client->ConnectToHostList(list, port, 0, QorvaStr()), kNetworkNoError);
    ASSERT_TRUE(Frames({&client}, [&] {
        // The answering peer needs its own updates to reply to pings and accept the connection.
        // Its packets are freed unread, since only the client's log matters here.
        answering.Update(1);
        while (Packet* packet = answering.Receive())
            answering.DeallocatePacket(packet);
        return Count("Connected to 127.0.0.3:" + std::to_string(port)) == 1;
    }));
    EXPECT_EQ(Count("Received pong from 127.0.0.3:" + std::to_string(port)), 1);
    EXPECT_EQ(Count("Unable to connect internally"), 0);
    answering.Shutdown(0);

    // Nobody answers: after more than 5 s of the wall clock the scripts hear -5, once.
    Side silent(1);
    // Two addresses are needed for a race, as a list of one is connected to directly.
    ASSERT_EQ(silent->ConnectToHostList({"127.0.0.2", "127.0.0.4"}, port, 0, QorvaStr()), kNetworkNoError);
    // The limit is strict. The race starts at 1000, so at 1005 exactly 5 s have passed and nothing
    // is reported; at 1006 the attempt is given up.
    gWall += 5.0;
    Frames({&silent}, [] { return false; }, 20);
    EXPECT_TRUE(gNotices[1].empty()) << "5 s is not yet too long";
    gWall += 1.0;
    Frames({&silent}, [] { return false; }, 20);
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnFailedToConnect", -5}}));
    EXPECT_EQ(Count("Unable to connect internally to NAT target(s), no response."), 1);

    // No address: -4; one address: a plain connect.
    gLog.clear();
    EXPECT_EQ(silent->ConnectToHostList({}, port, 0, QorvaStr()), kNetworkEmptyConnectTarget);
    EXPECT_EQ(Count("Empty host IP list given in Connect\n"), 1);
    EXPECT_EQ(silent->ConnectToHostList({"127.0.0.2"}, port, 0, QorvaStr()), kNetworkNoError);
    EXPECT_EQ(Count("Running as client. No player ID set yet."), 1);
}

namespace
{
// The NAT facilitator's side: it knows every system connected to it by guid; a request for a known
// guid gets the word to both ends (each the other's address and guid), an unknown one 69.
class StandInFacilitator
{
public:
    StandInFacilitator() { EXPECT_TRUE(StartStandInPeer(m_Peer)); }
    ~StandInFacilitator() { m_Peer.Shutdown(0); }
    SystemAddress Address() { return Loopback(m_Peer.GetInternalID().port); }
    // Learns guids from incoming connections and answers requests from that map. A target must
    // therefore be connected before anyone asks for it, or the asker is told it is unknown.
    void Update()
    {
        m_Peer.Update(1);
        while (Packet* packet = m_Peer.Receive())
        {
            if (packet->length > 0 && packet->data[0] == ID_NEW_INCOMING_CONNECTION)
                m_Known[packet->guid.g] = packet->systemAddress;
            // A request is nine bytes, the id and a 64-bit guid in two halves with the high one
            // first; anything shorter is passed over. For guid 12345 the halves are 0 and 12345.
            if (packet->length >= 9 && packet->data[0] == ID_NAT_PUNCHTHROUGH_REQUEST)
            {
                BitStream in(packet->data, packet->length);
                uint8_t id = 0;
                uint32_t high = 0, low = 0;
                in.Read(id);
                in.Read(high);
                in.Read(low);
                const uint64_t target = uint64_t(high) << 32 | low;
                const auto found = m_Known.find(target);
                if (found == m_Known.end())
                {
                    BitStream answer;
                    answer.Write(uint8_t(ID_NAT_TARGET_NOT_CONNECTED));
                    // The guid is sent back in the same two halves, so the asker can name the
                    // target it failed to reach.
                    answer.Write(high);
                    answer.Write(low);
                    m_Peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
                }
                else
                {
                    // The asker gets role 1 and the target role 0, each with the other's address
                    // and guid. In the test the first then reports a performed punchthrough and
                    // the second an accepted one.
                    Word(packet->systemAddress, 1, found->second, target);
                    Word(found->second, 0, packet->systemAddress, packet->guid.g);
                }
            }
            m_Peer.DeallocatePacket(packet);
        }
    }

private:
    // The word is 16 bytes: the id, the role, the six-byte relay header with the other end's
    // address, and the other end's guid, high half first.
    void Word(const SystemAddress& to, uint8_t role, const SystemAddress& other, uint64_t otherGuid)
    {
        BitStream word;
        word.Write(uint8_t(ID_NAT_CONNECT_AT));
        word.Write(role);
        WriteRelayHeader(word, other);
        word.Write(uint32_t(otherGuid >> 32));
        word.Write(uint32_t(otherGuid));
        m_Peer.Send(&word, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }
    RakPeerInterface m_Peer;
    std::map<uint64_t, SystemAddress> m_Known;
};
}  // namespace

// The client knows only the server's guid, and the facilitator supplies the address. Both ends
// must be connected to the facilitator for that, the server first.
TEST_F(NetworkProxyTest, AClientReachesAServerByItsGuidThroughTheFacilitator)
{
    StandInFacilitator facilitator;
    Side server(0), client(1), stray(1);
    server->SetFacilitatorAddress(("127.0.0.1:" + std::to_string(facilitator.Address().port)).c_str());
    ASSERT_EQ(server->InitializeServer(4, 0, true), kNetworkNoError);
    EXPECT_TRUE(server->GetUseNat());
    auto run = [&](std::vector<Side*> sides, const std::function<bool()>& done) {
        return Frames(sides, [&] {
            facilitator.Update();
            return done();
        });
    };
    // Waits until the server is connected to the facilitator. If the client asked earlier, its
    // target would not be in the map yet and the attempt would fail.
    ASSERT_TRUE(run({&server}, [&] { return Count("Connected to facilitator at " + Text(facilitator.Address())) == 1; }));

    client->SetFacilitatorAddress(("127.0.0.1:" + std::to_string(facilitator.Address().port)).c_str());
    // The local guid is handed out as decimal text, so it is parsed back into the 64-bit number
    // that ConnectToGUID looks for.
    const RakNetGUID target(std::stoull(server->GetLocalGUID().c_str()));
    ASSERT_EQ(client->ConnectToGUID(target, 0, QorvaStr()), kNetworkNoError);
    // No NAT flag was passed: connecting by guid switches it on by itself.
    EXPECT_TRUE(client->GetUseNat());
    ASSERT_TRUE(run({&server, &client}, [&] { return client->IsClient(); }));
    EXPECT_EQ(Count("Doing NAT punch through to " + std::string(target.ToString().c_str()) + " using " + Text(facilitator.Address())), 1);
    EXPECT_EQ(Count("Successfully performed NAT punchthrough to " + Text(Loopback(server.Port()))), 1);
    EXPECT_EQ(Count("Successfully accepted NAT punchthrough connection from " + Text(Loopback(client.Port()))), 1);
    EXPECT_EQ(server->GetConnectionCount(), 1);

    // A guid the facilitator does not know: 69 with the target's text, and the scripts hear it.
    stray->SetFacilitatorAddress(("127.0.0.1:" + std::to_string(facilitator.Address().port)).c_str());
    // The stray shares notice list 1 with the client that has just connected. Without clearing it
    // the wait below would end at once on the client's notice.
    gNotices[1].clear();
    ASSERT_EQ(stray->ConnectToGUID(RakNetGUID(12345), 0, QorvaStr()), kNetworkNoError);
    ASSERT_TRUE(run({&server, &stray}, [&] { return !gNotices[1].empty(); }));
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnFailedToConnect", ID_NAT_TARGET_NOT_CONNECTED}}));
    EXPECT_EQ(Count("NAT target 12345 not connected to NAT facilitator " + Text(facilitator.Address())), 1);

    // Without a facilitator address nothing is reached.
    Side lonely(1);
    gLog.clear();
    EXPECT_EQ(lonely->ConnectToGUID(target, 0, QorvaStr()), kNetworkCreateSocketOrThreadFailure);
    EXPECT_EQ(Count("Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server with NAT "
                    "punchthrough enabled"),
              1);
}
