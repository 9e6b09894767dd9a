// Two network managers in one test program, each on a peer bound to 127.0.0.1 with a port the system
// chose, run frame by frame on the test's thread with clocks the test moves: the handshake, the
// player tables and view-id batches it leaves, disconnections both ways, failed attempts with their
// texts and notifications, messages refused where they do not belong, and the per-player settings.

#include "Networking/Tests/NetworkingTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Input/InputManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

class NetworkManagerTest : public NetworkPeersTest
{
};

TEST_F(NetworkManagerTest, TheHandshakeMakesAPlayerOnBothSides)
{
    Side server(0), client(1);
    ASSERT_EQ(server->InitializeServer(8, 0, false), kNetworkNoError);
    EXPECT_TRUE(server->IsServer());
    EXPECT_EQ(server->GetPeer()->GetMaximumIncomingConnections(), 8);
    EXPECT_EQ(server->GetPlayerID(), 0);
    EXPECT_EQ(server->GetLocalPort(), server.Port());
    EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnServerInitialized", 0}}));

    ASSERT_EQ(client->Connect("127.0.0.1", server.Port(), 0, QorvaStr()), kNetworkNoError);
    EXPECT_EQ(client->GetPeerType(), kDisconnected) << "connecting, not a client yet";
    EXPECT_EQ(Count("Running as client. No player ID set yet."), 1);
    ASSERT_TRUE(Frames({&server, &client}, [&] { return client->IsClient(); }));

    const std::string serverText = Text(Loopback(server.Port())), clientText = Text(Loopback(client.Port()));
    EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnServerInitialized", 0}, {"OnPlayerConnected", 1}}));
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnConnectedToServer", -1000}}));
    EXPECT_EQ(Count("Running as server. Player ID is 0."), 1);
    EXPECT_EQ(Count("New connection established (" + clientText + ")"), 1);
    EXPECT_EQ(Count("Connected to " + serverText + "\n"), 1);
    EXPECT_EQ(Count("Network protocol version 1 connected"), 1);
    EXPECT_EQ(Count("Allocated 2 batches of size 50 for player 1"), 1);
    EXPECT_EQ(Count("Sent initalization to player 1"), 1);
    EXPECT_EQ(Count("Set player ID to 1\n"), 1);

    // The tables: the server knows its client, the client knows its server.
    ASSERT_EQ(server->GetConnectionCount(), 1);
    const PlayerTableEntry player = server->GetPlayerTable()[0];
    EXPECT_EQ(player.playerIndex, 1);
    EXPECT_EQ(player.scopeSlot, 0);
    EXPECT_EQ(player.address, Loopback(client.Port()));
    EXPECT_EQ(std::string(player.guid.c_str()), std::string(client->GetLocalGUID().c_str()));
    EXPECT_EQ(std::string(server->GetPlayerIP(1).c_str()), "127.0.0.1");
    EXPECT_EQ(server->GetPlayerPort(1), client.Port());
    ASSERT_EQ(client->GetConnectionCount(), 1);
    EXPECT_EQ(client->GetPlayerTable()[0].playerIndex, 0);
    EXPECT_EQ(client->GetPlayerTable()[0].address, Loopback(server.Port()));
    EXPECT_EQ(std::string(client->GetPlayerGUID(0).c_str()), "");
    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_TRUE(client->IsSendingEnabled(31));

    // The client's two batches (1 and 2) are its own: ids 50 and on, owned by player 1.
    const NetworkViewID first = client->AllocateViewID();
    EXPECT_EQ(first, NetworkViewID::MakeAllocatedID(50));
    EXPECT_EQ(server->FindOwner(first), 1);
    EXPECT_TRUE(client->IsMine(first));
    EXPECT_FALSE(server->IsMine(first));
    // The server's own batch 0 gives 1, 2, 3 (never 0).
    for (uint32_t expected = 1; expected <= 3; ++expected)
        EXPECT_EQ(server->AllocateViewID(), NetworkViewID::MakeAllocatedID(expected));
    EXPECT_TRUE(server->IsMine(NetworkViewID::MakeAllocatedID(3)));
}

TEST_F(NetworkManagerTest, ViewIDBatchesAreAskedForBeforeTheyRunOut)
{
    Side server(0), client(1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    // 100 ids arrived; the allocation that leaves fewer than 100 asks the server for more.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(client->AllocateViewID(), NetworkViewID::MakeAllocatedID(50 + i));
    EXPECT_EQ(client->GetViewIDAllocator().GetRequestedBatches(), 1);
    EXPECT_EQ(client->AllocateViewID(), NetworkViewID::MakeAllocatedID(52));
    EXPECT_EQ(client->GetViewIDAllocator().GetRequestedBatches(), 1) << "no second request while one is outstanding";
    ASSERT_TRUE(Frames({&server, &client}, [&] { return client->GetViewIDAllocator().GetRequestedBatches() == 0; }));
    EXPECT_EQ(Count("Sent batch 3 of size 50 to 1\n"), 1);
    EXPECT_EQ(server->FindOwner(NetworkViewID::MakeAllocatedID(150)), 1);
    for (uint32_t id = 53; id < 150; ++id)
        client->AllocateViewID();
    EXPECT_EQ(client->AllocateViewID(), NetworkViewID::MakeAllocatedID(150)) << "the fed batch follows the first two";
}

TEST_F(NetworkManagerTest, DisconnectionsReachBothSidesAndSlotsAreReused)
{
    Side server(0), client(1), second(1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    gNotices[1].clear();
    const std::string clientText = Text(Loopback(client.Port()));
    client->Disconnect(200, true);
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnDisconnectedFromServer", ID_DISCONNECTION_NOTIFICATION}}));
    EXPECT_EQ(client->GetPeerType(), kDisconnected);
    EXPECT_EQ(client->GetPlayerID(), -1);
    EXPECT_EQ(client->GetConnectionCount(), 0);
    ASSERT_TRUE(Frames({&server}, [&] { return server->GetConnectionCount() == 0; }));
    EXPECT_EQ(Count("A client has disconnected from this server. Player ID 1, IP " + clientText), 1);
    EXPECT_EQ(gNotices[0].back(), (Notice{"OnPlayerDisconnected", 1}));
    EXPECT_EQ(server->GetScopeSlotWord(0), 0u) << "the slot is free again";

    // The next player is number 2 and takes the freed slot 0.
    gNotices[1].clear();
    Join(server, second);
    ASSERT_EQ(server->GetConnectionCount(), 1);
    EXPECT_EQ(server->GetPlayerTable()[0].playerIndex, 2);
    EXPECT_EQ(server->GetPlayerTable()[0].scopeSlot, 0);
    EXPECT_EQ(second->GetPlayerID(), 2);

    // A server that starts again first disconnects (19 to its own scripts), then starts (0); its
    // client hears the server leave.
    gNotices[0].clear();
    gNotices[1].clear();
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnDisconnectedFromServer", ID_DISCONNECTION_NOTIFICATION}, {"OnServerInitialized", 0}}));
    ASSERT_TRUE(Frames({&second}, [&] { return !second->IsClient(); }));
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnDisconnectedFromServer", ID_DISCONNECTION_NOTIFICATION}}));
    EXPECT_EQ(Count("The server has disconnected from the client. Most likely the server has shut down."), 1);
    EXPECT_EQ(second->GetConnectionCount(), 0);
}

TEST_F(NetworkManagerTest, FailedAttemptsTellTheScripts)
{
    struct Case
    {
        const char* name;
        int connections;
        const char* serverPassword;
        const char* clientPassword;
        int reason;
        const char* text;
    };
    const Case cases[] = {
        {"wrong password", 4, "secret", "guess", ID_INVALID_PASSWORD,
         "The remote system is using a password and has refused our connection because we did not set the correct password."},
        {"server full", 0, "", "", ID_NO_FREE_INCOMING_CONNECTIONS,
         "The system we attempted to connect to is not accepting new connections."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gLog.clear();
        Side server(0), client(1);
        ASSERT_EQ(server->InitializeServer(c.connections, 0, false), kNetworkNoError);
        server->SetIncomingPassword(c.serverPassword);
        EXPECT_EQ(server->HasIncomingPassword(), c.serverPassword[0] != '\0');
        EXPECT_EQ(std::string(server->GetIncomingPassword().c_str()), c.serverPassword);
        ASSERT_EQ(client->Connect("127.0.0.1", server.Port(), 0, QorvaStr(c.clientPassword)), kNetworkNoError);
        ASSERT_TRUE(Frames({&server, &client}, [&] { return !gNotices[1].empty(); }));
        EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnFailedToConnect", c.reason}}));
        EXPECT_EQ(Count(c.text), 1);
        EXPECT_EQ(client->GetPeerType(), kDisconnected);
        EXPECT_TRUE(client->GetPeer()->IsActive()) << "the peer stays started";
    }
    // A system that never answers: every attempt, then 15.
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    Side client(1);
    ASSERT_EQ(client->Connect("127.0.0.1", ntohs(address.sin_port), 0, QorvaStr()), kNetworkNoError);
    ASSERT_TRUE(Frames({&client}, [&] { return !gNotices[1].empty(); }));
    close(silent);
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnFailedToConnect", ID_CONNECTION_ATTEMPT_FAILED}}));
    EXPECT_EQ(Count("The connection request to " + Text(Loopback(ntohs(address.sin_port))) +
                    " failed. Are you sure the server can be connected to?"), 1);
    // Bad arguments are refused at once.
    EXPECT_EQ(client->Connect("not an address.invalid", 80, 0, QorvaStr()), kNetworkIncorrectParameters);
    EXPECT_EQ(Count("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections."), 1);
}

TEST_F(NetworkManagerTest, MessagesAreTakenOnlyWhereTheyBelong)
{
    Side server(0), client(1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    const SystemAddress serverAddress = Loopback(server.Port()), clientAddress = Loopback(client.Port());
    const std::string serverText = Text(serverAddress), clientText = Text(clientAddress);
    gLog.clear();
    auto send = [](Side& from, const SystemAddress& to, std::vector<uint8_t> bytes) {
        ASSERT_TRUE(from->GetPeer()->Send(bytes.data(), uint32_t(bytes.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false));
    };
    // An initialisation for a server, a request for a client, a stamped message too short to
    // carry an id, an id nobody handles, a second initialisation for a client that has one.
    send(client, serverAddress, {kMsgClientInit, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0, 0, 0, 0});
    send(server, clientAddress, {kMsgRequestClientInit, 0, 0, 0, 1});
    send(client, serverAddress, {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1});
    send(client, serverAddress, {140});
    send(server, clientAddress, {kMsgClientInit, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0, 0, 0, 0});
    ASSERT_TRUE(Frames({&server, &client}, [&] { return Count("Unhandled message") == 5; }));
    EXPECT_EQ(Count("Unhandled message 129 from " + clientText), 1);
    EXPECT_EQ(Count("Unhandled message 27 from " + clientText), 1);
    EXPECT_EQ(Count("Unhandled message 140 from " + clientText), 1);
    EXPECT_EQ(Count("Unhandled message 131 from " + serverText), 1);
    EXPECT_EQ(Count("Unhandled message 129 from " + serverText), 1);
    EXPECT_EQ(client->GetPlayerID(), 1) << "the second initialisation changed nothing";
    EXPECT_EQ(server->GetConnectionCount(), 1);

    // A state update names a view that does not exist here; one is cut inside its view id.
    BitStream update;
    update.Write(uint8_t(kMsgStateUpdate));
    NetworkViewID::MakeAllocatedID(5).Write(update);
    send(client, serverAddress, std::vector<uint8_t>(update.GetData(), update.GetData() + update.GetNumberOfBytesUsed()));
    ASSERT_TRUE(Frames({&server}, [&] { return Count("Received state update for view id' AllocatedID: 5' but the NetworkView doesn't exist") == 1; }));
    send(client, serverAddress, {kMsgStateUpdate});
    ASSERT_TRUE(Frames({&server}, [&] { return Count("that is cut inside its view id") == 1; }));

    // A script that stops the queue leaves the messages in the peer.
    client->SetMessageQueueRunning(false);
    send(server, clientAddress, {141});
    for (int i = 0; i < 20; ++i)
        Frames({&server, &client}, [] { return false; }, 1);
    EXPECT_EQ(Count("Unhandled message 141"), 0);
    client->SetMessageQueueRunning(true);
    ASSERT_TRUE(Frames({&client}, [&] { return Count("Unhandled message 141 from " + serverText) == 1; }));
}

TEST_F(NetworkManagerTest, PlayerSettingsAndQueries)
{
    Side server(0), client(1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    const SystemAddress clientAddress = Loopback(client.Port());
    server->SetSendingEnabledForPlayer(1, 5, false);
    EXPECT_EQ(Count("Disabling sending group 5 for player 1"), 1);
    EXPECT_FALSE(server->MaySendTo(clientAddress, 5));
    EXPECT_TRUE(server->MaySendTo(clientAddress, 4));
    server->SetReceivingEnabledForPlayer(1, 37, false);  // groups are taken modulo 32
    EXPECT_FALSE(server->MayReceiveFrom(clientAddress, 5));
    EXPECT_TRUE(server->MayReceiveFrom(clientAddress, 6));
    EXPECT_FALSE(server->MayReceiveFrom(Loopback(1), 6));
    server->SetSendingEnabled(5, false);
    EXPECT_FALSE(server->IsSendingEnabled(5));
    EXPECT_TRUE(server->IsSendingEnabled(6));

    // Players not in the table.
    server->SetSendingEnabledForPlayer(7, 1, true);
    server->SetReceivingEnabledForPlayer(7, 1, true);
    server->CloseConnection(7, true);
    EXPECT_EQ(Count("SetSendingEnabled failed because the player is not connected."), 1);
    EXPECT_EQ(Count("SetReceivingEnabled failed because the player is not connected."), 1);
    EXPECT_EQ(Count("Couldn't close connection because the player is not connected."), 1);
    EXPECT_EQ(std::string(server->GetPlayerGUID(7).c_str()), "0");
    EXPECT_EQ(std::string(server->GetPlayerIP(7).c_str()), "");
    EXPECT_EQ(server->GetPlayerPort(7), 0);
    EXPECT_EQ(server->GetPlayerIndex(Loopback(1)), -1);
    EXPECT_FALSE(server->MaySendTo(Loopback(1), 0));
    EXPECT_EQ(Count("NetworkPlayer instance not found for address 127.0.0.1:1, probably not connected"), 1);

    // -1 takes the number of players.
    server->SetMaxConnections(-1);
    EXPECT_EQ(server->GetMaxConnections(), 1);
    EXPECT_EQ(server->GetPeer()->GetMaximumIncomingConnections(), 1);
    // Security may not be switched on while the peer runs.
    server->InitializeSecurity();
    EXPECT_EQ(Count("You may not be connected when initializing security layer."), 1);
    EXPECT_FALSE(server->GetPeer()->IsSecurityInitialized());

    // The server closes the connection: the client hears it, the server loses its player.
    server->CloseConnection(1, true);
    ASSERT_TRUE(Frames({&server, &client}, [&] { return !client->IsClient(); }));
    EXPECT_EQ(gNotices[1].back(), (Notice{"OnDisconnectedFromServer", ID_DISCONNECTION_NOTIFICATION}));
}

// A closed connection leaves the table of the side that closed it, as a leave heard once: the
// server kicking a player with or without the notification, and a client closing its server's
// connection. Nothing more is sent to a player being removed.
TEST_F(NetworkManagerTest, AClosedConnectionLeavesTheClosingSidesTable)
{
    struct Case
    {
        bool serverCloses;
        bool notify;
        int clientHears;  // the reason of the client's OnDisconnectedFromServer
        bool closeAgain = false;  // a second close, as the first, before the end is reported
    };
    const Case cases[] = {{true, true, ID_DISCONNECTION_NOTIFICATION},        {true, false, ID_CONNECTION_LOST},
                          {false, true, ID_DISCONNECTION_NOTIFICATION},       {false, false, ID_DISCONNECTION_NOTIFICATION},
                          {true, true, ID_DISCONNECTION_NOTIFICATION, true}, {true, false, ID_CONNECTION_LOST, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.serverCloses ? "server" : "client") + (test.notify ? " notifies" : " closes silently") +
                     (test.closeAgain ? ", twice" : ""));
        gLog.clear();
        Side server(0), client(1);
        // A side closed without a word is lost at the other's silence limit: a short one.
        server->GetPeer()->SetDefaultTimeout(2000);
        client->GetPeer()->SetDefaultTimeout(2000);
        ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
        Join(server, client);
        gNotices[0].clear();
        gNotices[1].clear();
        const uint64_t closedAt = gNow;
        for (int close = 0; close < (test.closeAgain ? 2 : 1); ++close)
        {
            if (test.serverCloses)
                server->CloseConnection(1, test.notify);
            else
                client->CloseConnection(0, test.notify);
        }
        if (test.serverCloses && test.notify)
        {
            ASSERT_EQ(server->GetConnectionCount(), 1) << "until the peer reports the end";
            EXPECT_TRUE(server->GetPlayerTable()[0].disconnected) << "sends skip it meanwhile";
        }
        ASSERT_TRUE(Frames({&server, &client}, [&] { return server->GetConnectionCount() == 0 && !client->IsClient(); }));
        EXPECT_LT(gNow - closedAt, 3000u) << "within the disconnect time-out";
        // Both run on for 2 s of their clocks (past the close's linger): nothing more is heard,
        // nothing fails to send.
        Frames({&server, &client}, [] { return false; }, 200);
        EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnPlayerDisconnected", 1}}));
        EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnDisconnectedFromServer", test.clientHears}}));
        EXPECT_EQ(Count("A client has disconnected from this server. Player ID 1"), 1);
        EXPECT_EQ(Count("Failed to send"), 0);
        EXPECT_EQ(Count("not in the connected player list"), 0);
        EXPECT_EQ(client->GetPeerType(), kDisconnected);
        EXPECT_TRUE(server->IsServer());
    }
}

// A connecting peer that closes a stray incoming connection is still connecting: the end of the
// stray connection is not its server's.
TEST_F(NetworkManagerTest, AStrayConnectionClosedByAClientIsNotItsServerLeaving)
{
    Side server(0), client(1);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    ASSERT_EQ(client->Connect("127.0.0.1", server.Port(), 0, QorvaStr()), kNetworkNoError);
    client->GetPeer()->SetMaximumIncomingConnections(1);
    RakPeerInterface stray;
    ASSERT_TRUE(StartStandInPeer(stray));
    ASSERT_TRUE(stray.Connect("127.0.0.1", client.Port(), nullptr, 0));
    bool strayEnded = false;
    ASSERT_TRUE(Frames({&server, &client}, [&] {
        stray.Update(0);
        while (Packet* p = stray.Receive())
        {
            strayEnded = strayEnded || p->data[0] == ID_DISCONNECTION_NOTIFICATION;
            stray.DeallocatePacket(p);
        }
        return strayEnded && client->IsClient();
    }));
    EXPECT_EQ(Count("New incoming connection but not a server."), 1);
    EXPECT_EQ(Count("The server has disconnected from the client."), 0);
    EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnConnectedToServer", -1000}}));
}

TEST_F(NetworkManagerTest, AQuitEndsTheGameUnlessAScriptCancelledIt)
{
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    SetManagerInContext(kInputManager, input);
    Side server(0);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    input->SetQuitRequested(false);
    server->NetworkOnApplicationQuit();
    EXPECT_TRUE(server->IsServer()) << "cancelled";
    input->SetQuitRequested(true);
    server->SetMinimumAllocatableViewIDs(300);
    server->NetworkOnApplicationQuit();
    EXPECT_FALSE(server->IsServer());
    EXPECT_FALSE(server->GetPeer()->IsActive());
    EXPECT_EQ(server->GetMinimumAllocatableViewIDs(), 100);
    EXPECT_EQ(server->GetMaxConnections(), 0);
    EXPECT_EQ(gNotices[0].back(), (Notice{"OnDisconnectedFromServer", ID_DISCONNECTION_NOTIFICATION}));
    SetManagerInContext(kInputManager, nullptr);
    DestroySingleObject(input);
}

// A script that answers OnDisconnectedFromServer by starting again (a server that restarts, a
// client that reconnects): it hears the message once, finds the manager disconnected, and its
// new session outlives the disconnection that announced the old one.
NetworkManager* gRestarting = nullptr;
int gRestartResult = -1;
void RestartOnDisconnect(const MessageIdentifier& message, MessageData& data)
{
    Record<0>(message, data);
    if (std::string(message.messageName) != "OnDisconnectedFromServer" || gRestarting == nullptr)
        return;
    EXPECT_EQ(gRestarting->GetPeerType(), kDisconnected) << "the message comes after the reset";
    EXPECT_EQ(gRestarting->GetConnectionCount(), 0);
    NetworkManager* manager = gRestarting;
    gRestarting = nullptr;  // once: the new session's own start announces nothing
    gRestartResult = manager->InitializeServer(4, 0, false);
}

TEST_F(NetworkManagerTest, AServerStartedAgainFromTheDisconnectMessageKeepsRunning)
{
    Side server(0), client(1);
    server->SetBroadcastFunction(RestartOnDisconnect);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    gNotices[0].clear();
    gRestarting = server.manager;
    server->Disconnect(0, true);
    EXPECT_EQ(gRestartResult, kNetworkNoError);
    EXPECT_EQ(gNotices[0], (std::vector<Notice>{{"OnDisconnectedFromServer", ID_DISCONNECTION_NOTIFICATION},
                                                {"OnServerInitialized", 0}}));
    EXPECT_TRUE(server->IsServer()) << "the restart is not reset by the disconnection that announced the old session";
    EXPECT_EQ(server->GetPlayerID(), 0);
    EXPECT_TRUE(server->IsSendingEnabled(0));

    // The new session is a working server: a client joins it as its first player.
    Side again(1);
    Join(server, again);
    EXPECT_EQ(again->GetPlayerID(), 1) << "the new server numbers its players from 1 again";
    EXPECT_EQ(server->GetConnectionCount(), 1);
}

TEST_F(NetworkManagerTest, ASecuredServerStillMakesPlayers)
{
    Side server(0), client(1);
    server->InitializeSecurity();
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    EXPECT_TRUE(server->GetPeer()->IsSecurityInitialized()) << "a server start keeps the security set before it";
    Join(server, client);
    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_EQ(Count("A packet has been tampered with in transit."), 0);
    // A disconnect that resets the parameters turns security off again.
    server->Disconnect(0, true);
    EXPECT_FALSE(server->GetPeer()->IsSecurityInitialized());
}

TEST_F(NetworkManagerTest, EveryRefusalHasItsTextAndReason)
{
    // A pending attempt at a silent socket; the refusal is handed to the peer as if that socket had
    // sent it (the refusal datagram: kind 0xA3, the reason, the refusing guid).
    struct Case
    {
        int reason;
        const char* text;
    };
    const Case cases[] = {
        {ID_ALREADY_CONNECTED, "because this system is already connected. This can occur when the network connection is disconnected too "
                               "quickly for the remote system to receive the disconnect notification, for example when using "
                               "Network.Disconnect(0)."},
        {ID_CONNECTION_BANNED, "We are banned from the system we attempted to connect to."},
        {ID_INVALID_PASSWORD, "The remote system is using a password and has refused our connection because we did not set the correct password."},
        {ID_NO_FREE_INCOMING_CONNECTIONS, "The system we attempted to connect to is not accepting new connections."},
    };
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    const SystemAddress from = Loopback(ntohs(address.sin_port));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        gLog.clear();
        Side client(1);
        ASSERT_EQ(client->Connect("127.0.0.1", from.port, 0, QorvaStr()), kNetworkNoError);
        const uint8_t refusal[10] = {0xA3, uint8_t(c.reason), 0, 0, 0, 0, 0, 0, 0, 7};
        client->GetPeer()->TakeDatagram(from, refusal, sizeof(refusal));
        ASSERT_TRUE(Frames({&client}, [&] { return !gNotices[1].empty(); }));
        EXPECT_EQ(gNotices[1], (std::vector<Notice>{{"OnFailedToConnect", c.reason}}));
        EXPECT_EQ(Count(c.text), 1);
    }
    close(silent);

    // An unconnected pong is logged with its sender.
    Side server(0), pinger(1);
    ASSERT_EQ(server->InitializeServer(2, 0, false), kNetworkNoError);
    ASSERT_EQ(pinger->Connect("127.0.0.1", server.Port(), 0, QorvaStr()), kNetworkNoError);
    ASSERT_TRUE(pinger->GetPeer()->Ping("127.0.0.1", server.Port(), false));
    ASSERT_TRUE(Frames({&server, &pinger}, [&] { return Count("Received pong from " + Text(Loopback(server.Port()))) == 1; }));
}

// The scripting setters of QorvaEngine.Network and MasterServer (called here as the runtime calls
// them): numbers outside what the setting can hold are logged and not set.
extern "C" {
void Network_set_proxyPort(int32_t value);
int32_t Network_get_proxyPort();
void Network_set_natFacilitatorPort(int32_t value);
void Network_set_connectionTesterPort(int32_t value);
int32_t Network_get_connectionTesterPort();
void MasterServer_set_port(int32_t value);
void Network_set_sendRate(float value);
float Network_get_sendRate();
void Network_set_minimumAllocatableViewIDs(int32_t value);
int32_t Network_get_minimumAllocatableViewIDs();
void Network_set_maxConnections(int32_t value);
int32_t Network_get_maxConnections();
}

TEST_F(NetworkManagerTest, ScriptSettingsOutsideTheirRangeAreLoggedAndNotSet)
{
    Side side(0);
    side.Use();
    Network_set_proxyPort(4000);
    Network_set_connectionTesterPort(4001);
    Network_set_sendRate(20.0f);
    Network_set_minimumAllocatableViewIDs(300);
    Network_set_maxConnections(8);
    struct Case
    {
        std::function<void()> set;
        const char* text;
    };
    const Case cases[] = {
        {[] { Network_set_proxyPort(65536 + 80); }, "Network.proxyPort must be between 0 and 65535; 65616 was not set."},
        {[] { Network_set_proxyPort(-1); }, "Network.proxyPort must be between 0 and 65535; -1 was not set."},
        {[] { Network_set_natFacilitatorPort(70000); }, "Network.natFacilitatorPort must be between 0 and 65535; 70000 was not set."},
        {[] { Network_set_connectionTesterPort(1 << 20); }, "Network.connectionTesterPort must be between 0 and 65535; 1048576 was not set."},
        {[] { MasterServer_set_port(65536); }, "MasterServer.port must be between 0 and 65535; 65536 was not set."},
        {[] { Network_set_sendRate(std::nanf("")); }, "Network.sendRate cannot be set to NaN."},
        {[] { Network_set_sendRate(-INFINITY); }, "Network.sendRate cannot be set to an infinite value."},
        {[] { Network_set_minimumAllocatableViewIDs(-1); }, "Network.minimumAllocatableViewIDs must be between 0 and 1000000; -1 was not set."},
        {[] { Network_set_minimumAllocatableViewIDs(INT32_MAX); },
         "Network.minimumAllocatableViewIDs must be between 0 and 1000000; 2147483647 was not set."},
        {[] { Network_set_maxConnections(-2); }, "Network.maxConnections must be between -1 and 65535; -2 was not set."},
        {[] { Network_set_maxConnections(65536); }, "Network.maxConnections must be between -1 and 65535; 65536 was not set."},
    };
    for (const Case& c : cases)
    {
        gLog.clear();
        c.set();
        EXPECT_EQ(Count(c.text), 1) << c.text;
    }
    EXPECT_EQ(Network_get_proxyPort(), 4000);
    EXPECT_EQ(Network_get_connectionTesterPort(), 4001);
    EXPECT_EQ(Network_get_sendRate(), 20.0f);
    EXPECT_EQ(Network_get_minimumAllocatableViewIDs(), 300);
    EXPECT_EQ(Network_get_maxConnections(), 8);
    // The ends of the ranges are taken.
    Network_set_proxyPort(65535);
    Network_set_minimumAllocatableViewIDs(0);
    EXPECT_EQ(Network_get_proxyPort(), 65535);
    EXPECT_EQ(Network_get_minimumAllocatableViewIDs(), 0);
    SetManagerInContext(kNetworkManager, nullptr);
}

// A minimum set natively to any 32-bit number: a negative one hands a joining client no batch (the
// count is worked out in 64 bits, so the lowest number does not wrap round to the largest).
TEST_F(NetworkManagerTest, ANegativeMinimumOfViewIDsHandsOutNoBatch)
{
    Side server(0), client(1);
    server->SetDebugLevel(2);  // full: the batch line is logged
    server->SetMinimumAllocatableViewIDs(INT32_MIN);
    ASSERT_EQ(server->InitializeServer(4, 0, false), kNetworkNoError);
    Join(server, client);
    EXPECT_EQ(Count("Allocated 0 batches of size 50 for player 1"), 1);
}
