#pragma once
// A manager whose reactor runs no thread (ReactorModel 2), driven by hand at clock values the test
// chooses, so that nothing depends on timing; hosts bind port 0 on loopback and read their port
// back. A forwarder between two hosts can drop, duplicate and hold back user packets by a seed, or
// delay every datagram by the test's clock.

#include "QNet/QNetHost.h"
#include "QNet/QNetHostEngine.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetMemory.h"
#include "QNet/QNetReactor.h"
#include "QNet/QNetSocket.h"
#include "QNetTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <sys/socket.h>
#include <string>
#include <vector>

namespace qnettest
{
inline uint32_t& Clock()
{
    static uint32_t clock = 1000000;
    return clock;
}
inline uint32_t ReadClock() { return Clock(); }

struct Event
{
    QNetEventType type = kEventNone;
    int host = -1;
    int connection = 0;
    int channel = 0;
    int size = 0;
    uint8_t error = kOk;
    std::string data;
};

class Rig
{
public:
    explicit Rig(GlobalConfig config = GlobalConfig())
    {
        SetQNetClock(&ReadClock);
        config.m_ReactorModel = 2;
        m_Manager = new QNetManager(config);
    }
    ~Rig()
    {
        delete m_Manager;
        SetQNetClock(nullptr);
    }
    QNetManager& Manager() { return *m_Manager; }

    int AddHost(const ConnectionConfig& config, int connections, const char* address = "127.0.0.1")
    {
        HostTopology topology(config, connections);
        const int id = m_Manager->AddHost(topology, address, 0, 0, 0);
        Step();
        return id;
    }
    int Port(int host) { return m_Manager->GetHost(host)->GetLocalPort(); }
    QNetHost& Host(int host) { return *m_Manager->GetHost(host); }

    // One reactor pass at the current clock, then the forwarder (if any), then the clock moves.
    void Step(uint32_t advance = 10)
    {
        m_Manager->GetReactor().Pump(Clock());
        if (m_Forward)
            m_Forward();
        Clock() += advance;
    }

    Event Receive(int host, int bufferSize = 70000)
    {
        std::vector<uint8_t> buffer(size_t(bufferSize) + 1);
        Event event;
        event.type = m_Manager->ReceiveFromHost(host, &event.connection, &event.channel, buffer.data(), bufferSize,
                                                &event.size, &event.error);
        event.host = host;
        if (event.type == kEventData && event.error == kOk)
            event.data.assign(reinterpret_cast<char*>(buffer.data()), size_t(event.size));
        return event;
    }

    // Steps until `predicate` holds, at most `steps` passes; collects every event of both hosts.
    bool StepUntil(const std::function<bool()>& predicate, int steps = 400)
    {
        for (int i = 0; i < steps; ++i)
        {
            if (predicate())
                return true;
            Step();
        }
        return predicate();
    }

    // Takes every waiting event of a host into the log.
    void Drain(int host, std::vector<Event>& log)
    {
        for (;;)
        {
            Event event = Receive(host);
            if (event.type == kEventNone)
                return;
            log.push_back(event);
        }
    }

    // Connects `client` to `server` on 127.0.0.1 and steps until both saw the connect event.
    bool Handshake(int server, int client, int* serverConnection, int* clientConnection, int port = -1,
                   const char* address = "127.0.0.1")
    {
        uint8_t error = kOk;
        *clientConnection = m_Manager->Connect(client, address, port < 0 ? Port(server) : port, 0, &error);
        if (*clientConnection == 0)
            return false;
        bool serverSaw = false, clientSaw = false;
        StepUntil([&] {
            Event e = Receive(server);
            if (e.type == kEventConnect)
            {
                serverSaw = true;
                *serverConnection = e.connection;
            }
            e = Receive(client);
            clientSaw = clientSaw || e.type == kEventConnect;
            return serverSaw && clientSaw;
        });
        return serverSaw && clientSaw;
    }

    std::function<void()> m_Forward;

private:
    QNetManager* m_Manager;
};

// A UDP relay between a client and a server host that treats user packets by a seeded rule.
class Forwarder
{
public:
    explicit Forwarder(int serverPort) : m_ToServer(MakeSocket()), m_ToClient(MakeSocket())
    {
        m_ServerLength = ParseAddress("127.0.0.1", serverPort, &m_Server, sizeof(m_Server), kFamilyIPv4);
    }
    int Port() const { return LocalPort(m_ToClient->GetHandle()); }

    // What happens to one user packet: its direction (true: client to server), its bytes.
    enum Fate
    {
        kPass,
        kDrop,
        kDuplicate,
        kHold  // released after the next packet in the same direction
    };
    std::function<Fate(bool toServer, const std::vector<uint8_t>& bytes)> m_Rule;
    // Instead of the rule, for every datagram (system packets too): one delay per copy that goes
    // on, in ms of the test's clock (none: it is lost); Pump sends what is due.
    std::function<std::vector<uint32_t>(bool toServer, const std::vector<uint8_t>& bytes)> m_Delays;
    std::vector<std::vector<uint8_t>> m_SeenToServer;
    std::vector<std::vector<uint8_t>> m_SeenToClient;

    // Sends a copy of bytes seen earlier, as a network that duplicates late would.
    void Inject(bool toServer, const std::vector<uint8_t>& bytes) { Send(toServer, bytes); }

    void Pump()
    {
        uint8_t buffer[4096];
        for (;;)
        {
            sockaddr_storage from;
            int length = sizeof(from);
            const int n = m_ToClient->ReceiveFrom(buffer, sizeof(buffer), &from, &length);
            if (n <= 0)
                break;
            m_Client = from;
            m_ClientLength = length;
            Handle(true, std::vector<uint8_t>(buffer, buffer + n));
        }
        for (;;)
        {
            sockaddr_storage from;
            int length = sizeof(from);
            const int n = m_ToServer->ReceiveFrom(buffer, sizeof(buffer), &from, &length);
            if (n <= 0)
                break;
            Handle(false, std::vector<uint8_t>(buffer, buffer + n));
        }
        for (auto due = m_Due.begin(); due != m_Due.end() && !QNetLater(due->first.first, Clock());)
        {
            Send(due->second.first, due->second.second);
            due = m_Due.erase(due);
        }
    }

private:
    static UdpSocket* MakeSocket()
    {
        int family = 0;
        return new UdpSocket(OpenHostSocket("127.0.0.1", 0, &family), family);
    }
    void Send(bool toServer, const std::vector<uint8_t>& bytes)
    {
        if (toServer)
            m_ToServer->SendTo(bytes.data(), bytes.size(), &m_Server, m_ServerLength);
        else
            m_ToClient->SendTo(bytes.data(), bytes.size(), &m_Client, m_ClientLength);
    }
    void Handle(bool toServer, const std::vector<uint8_t>& bytes)
    {
        const bool user = bytes.size() >= 2 && (bytes[0] | bytes[1]) != 0;
        (toServer ? m_SeenToServer : m_SeenToClient).push_back(bytes);
        if (m_Delays)
        {
            // The order number keeps copies due at the same time in their arrival order.
            for (uint32_t delay : m_Delays(toServer, bytes))
                m_Due.emplace(std::make_pair(Clock() + delay, m_Order++), std::make_pair(toServer, bytes));
            return;
        }
        const Fate fate = (user && m_Rule) ? m_Rule(toServer, bytes) : kPass;
        std::vector<std::vector<uint8_t>>& held = toServer ? m_HeldToServer : m_HeldToClient;
        if (fate == kHold)
        {
            held.push_back(bytes);
            return;
        }
        if (fate != kDrop)
            Send(toServer, bytes);
        if (fate == kDuplicate)
            Send(toServer, bytes);
        for (const auto& packet : held)
            Send(toServer, packet);
        held.clear();
    }

    std::unique_ptr<UdpSocket> m_ToServer;
    std::unique_ptr<UdpSocket> m_ToClient;
    sockaddr_storage m_Server{};
    int m_ServerLength = 0;
    sockaddr_storage m_Client{};
    int m_ClientLength = 0;
    std::vector<std::vector<uint8_t>> m_HeldToServer;
    std::vector<std::vector<uint8_t>> m_HeldToClient;
    std::map<std::pair<uint32_t, uint64_t>, std::pair<bool, std::vector<uint8_t>>> m_Due;
    uint64_t m_Order = 0;
};

inline ConnectionConfig ConfigWith(std::initializer_list<uint8_t> kinds)
{
    ConnectionConfig config;
    for (uint8_t kind : kinds)
        config.AddChannel(kind);
    return config;
}
}  // namespace qnettest
