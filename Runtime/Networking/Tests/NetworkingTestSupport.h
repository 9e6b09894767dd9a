#pragma once
// What the networking tests share: network managers on peers bound to 127.0.0.1 with a port the
// system chose, run frame by frame on the test's thread with a clock the test moves; each side is
// the game's network manager while it runs (its views reach it), and the manager's notifications
// and log lines are recorded.

#include "Networking/NetworkManager.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct Notice
{
    std::string message;
    int value;
    bool operator==(const Notice& o) const { return message == o.message && value == o.value; }
};
std::ostream& operator<<(std::ostream& out, const Notice& n) { return out << n.message << "(" << n.value << ")"; }

std::vector<Notice> gNotices[2];
template<int Side>
void Record(const MessageIdentifier& message, MessageData& data)
{
    gNotices[Side].push_back(Notice{message.messageName, data.type == kMessageParameterInt ? data.intValue : -1000});
}

std::vector<std::string> gLog;
void Listen(const QorvaStr& message, const QorvaStr&, int, bool) { gLog.emplace_back(message.c_str()); }

int Count(const std::string& text)
{
    int n = 0;
    for (const std::string& line : gLog)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

uint64_t gNow = 5000000;

struct Side
{
    NetworkManager* manager;
    explicit Side(int side)
    {
        manager = NewObject<NetworkManager>();
        manager->Reset();
        manager->SetDebugLevel(2);
        manager->SetBroadcastFunction(side == 0 ? Record<0> : Record<1>);
        manager->GetPeer()->SetRunOnCallerThread(true);
        manager->GetPeer()->SetClock([] { return gNow; });
        gNotices[side].clear();
    }
    ~Side()
    {
        manager->Disconnect(0, true);
        DestroySingleObject(manager);
    }
    NetworkManager* operator->() { return manager; }
    // This side becomes the game's network manager (the views made now join it).
    void Use() { SetManagerInContext(kNetworkManager, manager); }
    uint16_t Port() { return manager->GetPeer()->GetInternalID().port; }
};

class NetworkPeersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLog.clear();
        SetLogMessageListener(Listen);
    }
    void TearDown() override { SetLogMessageListener(nullptr); }

    // Frames of every manager until `done` holds (10 ms of the peers' clock a frame).
    static bool Frames(std::vector<Side*> sides, const std::function<bool()>& done, int frames = 5000)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            for (Side* side : sides)
            {
                side->Use();
                (*side)->GetPeer()->Update(1);
                (*side)->NetworkUpdate();
            }
            if (done())
                return true;
            gNow += 10;
        }
        return false;
    }

    static void Join(Side& server, Side& client)
    {
        ASSERT_EQ(client->Connect("127.0.0.1", server.Port(), 0, QorvaStr()), kNetworkNoError);
        ASSERT_TRUE(Frames({&server, &client}, [&] { return client->IsClient(); }));
    }
};

// A stand-in service's peer: on the test's thread and clock, bound to the host with a port the
// system chose, taking connections.
inline bool StartStandInPeer(RakPeerInterface& peer, const char* host = "127.0.0.1")
{
    peer.SetRunOnCallerThread(true);
    peer.SetClock([] { return gNow; });
    SocketDescriptor socket(0, host);
    if (!peer.Startup(8, 0, &socket, 1))
        return false;
    peer.SetMaximumIncomingConnections(8);
    return true;
}

// Bytes as lower-case hex.
inline std::string HexBytes(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i)
    {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// What Debian's Python prints for a script of the test data folder and its arguments (the last
// line end taken off).
inline std::string RunTestPython(const std::string& scriptAndArguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_NETWORKING_TEST_DATA + "/" + scriptAndArguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (pipe == nullptr)
        return out;
    char buffer[8192];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string Text(const SystemAddress& address) { return address.ToString().c_str(); }
SystemAddress Loopback(uint16_t port) { return SystemAddress(htonl(INADDR_LOOPBACK), port); }
}  // namespace
