// Reaching a server another way: a ping race over a list of its addresses, and the relay proxy that
// carries every message between a server and clients that cannot reach each other, wrapped in a
// relay header.
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkUtility.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace
{
// Counts whole seconds only, which stretches the limit in CheckHostListTimeout: a race stamped 100
// is still waiting at 105, since 105 - 100 is not above 5.0, and ends at 106.
double SystemWallClock() { return double(std::time(nullptr)); }
// One clock serves all managers, as it lives at file level and not in the class. It does not hold
// null, because SetWallClock replaces null with the system clock.
NetworkManager::WallClock gWallClock = SystemWallClock;

const char* const kProxyResolveError = "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.";

}  // namespace

// Null brings the system clock back. Switch clocks while no ping race is pending:
// m_HostListPingStart is a reading of the clock in force when the race began and is compared with
// the current one.
void NetworkManager::SetWallClock(WallClock clock) { gWallClock = clock != nullptr ? clock : SystemWallClock; }
double NetworkManager::GetWallClock() { return gWallClock(); }

void NetworkManager::SetProxyAddress(const char* text) { ParseAddressText(text, m_ProxyAddress); }

void NetworkManager::SetFacilitatorAddress(const char* text) { ParseAddressText(text, m_FacilitatorAddress); }

// Swaps the facilitator and remembers both earlier addresses. A new connection is made only if the
// old facilitator was connected; otherwise just the addresses change, and the next
// ConnectToFacilitator uses the new one.
void NetworkManager::MoveFacilitator(const SystemAddress& facilitator, const SystemAddress& previousMasterServer)
{
    // Must be asked before CloseConnection, which ends the very connection that is being tested.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress);
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, LOW_PRIORITY);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = facilitator;
    if (wasConnected)
    {
        const QorvaStr host = facilitator.ToString(false);
        if (!m_Peer->Connect(host.c_str(), facilitator.port, nullptr, 0))
            ErrorString("Internal problem connecting to new facilitator address");
    }
    m_PreviousMasterServerAddress = previousMasterServer;
}

// The flag only decides whether an unset address is reported as an error. The same member is
// returned either way, so a caller still has to test binaryAddress for 0, as ConnectToFacilitator
// does.
const SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    // This player names no default facilitator host: an address no script set stays 0.
    if (resolve && m_FacilitatorAddress.binaryAddress == 0)
        ErrorString("Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server with NAT "
                    "punchthrough enabled");
    return m_FacilitatorAddress;
}

QorvaStr NetworkManager::GetProxyIP() const { return m_ProxyAddress.ToString(false); }

// --- NAT punch-through ---

bool NetworkManager::ConnectToFacilitator()
{
    // This player names no default facilitator: an address no script set stays 0.
    if (GetFacilitatorAddress(true).binaryAddress == 0)
        return false;
    const QorvaStr host = m_FacilitatorAddress.ToString(false);
    // True means that the request went out, not that the facilitator answered. FacilitatorAccepted
    // carries on once it has.
    return m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12, 500, 0);
}

// First half of a connection by GUID: it restarts the peer, asks for the facilitator and stores
// the target. FacilitatorAccepted then opens the NAT to that target, and PunchthroughResult
// connects to the address found. kNetworkNoError therefore says only that the first request was
// sent.
int NetworkManager::ConnectToGUID(const RakNetGUID& target, int listenPort, const QorvaStr& password)
{
    if (!m_UseNat)
        SetUseNat(true);
    // The old session ends before StartPeer, so the new peer can be set up with its own listen
    // port.
    Disconnect(200, true);
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kNetworkCreateSocketOrThreadFailure;
    }
    if (!ConnectToFacilitator())
    {
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
        return kNetworkCreateSocketOrThreadFailure;
    }
    NetworkInfo(nullptr, "Sent connect request to facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
    // Kept for later, because the real connection is made in PunchthroughResult, where the
    // caller's argument is long gone. An empty password leaves the member untouched here.
    if (!password.empty())
        m_ConnectPassword = password;
    m_NatTarget = target;
    return kNetworkNoError;
}

void NetworkManager::FacilitatorAccepted(const SystemAddress& sender)
{
    NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString().c_str());
    // A server has no target of its own to reach, so being connected to the facilitator is enough.
    // Only the connecting side goes on to m_NatTarget.
    if (m_PeerType == kServer)
        return;
    NetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", m_NatTarget.ToString().c_str(), m_FacilitatorAddress.ToString().c_str());
    m_NatPunchthrough.OpenNAT(m_NatTarget, m_FacilitatorAddress);
}

void NetworkManager::PunchthroughResult(int id)
{
    const SystemAddress sender = m_CurrentPacket->systemAddress;
    BitStream message(m_CurrentPacket->data, m_CurrentPacket->length);
    // The first byte is the message id, already known from the argument; reading it puts the
    // stream on the payload.
    uint8_t skip = 0;
    message.Read(skip);
    // A GUID travels as two 32-bit halves, the high one first: high 1 and low 2 give 0x100000002.
    // A message that ends too early gives the unassigned GUID, so the error text can still be
    // built.
    auto readGuid = [&message]() {
        uint32_t high = 0, low = 0;
        if (!message.Read(high) || !message.Read(low))
            return UNASSIGNED_RAKNET_GUID;
        return RakNetGUID(uint64_t(high) << 32 | low);
    };
    switch (id)
    {
    case ID_NAT_TARGET_NOT_CONNECTED:
        ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", readGuid().ToString().c_str(), sender.ToString().c_str()));
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_NAT_TARGET_CONNECTION_LOST:
        ErrorString(Format("Connection to target %s lost\n", readGuid().ToString().c_str()));
        Notify(kConnectionAttemptFailed, id);
        return;
    case ID_NAT_PUNCHTHROUGH_FAILED:
    {
        bool initiated = false;
        message.ReadBit(initiated);
        if (initiated)
        {
            ErrorString(Format("Initiating NAT punchthrough attempt to target %s failed\n", m_CurrentPacket->guid.ToString().c_str()));
            Notify(kConnectionAttemptFailed, id);
        }
        else
            ErrorString(Format("Receiving NAT punchthrough attempt from target %s failed\n", m_CurrentPacket->guid.ToString().c_str()));
        return;
    }
    // Any id not listed above is taken as a successful punch-through, so a new failure id needs a
    // case of its own.
    default:
    {
        uint8_t initiated = 0;
        message.Read(initiated);
        // Zero marks the side that was called. It has nothing more to do here, as the other side
        // opens the connection; a missing byte leaves the flag at 0 and ends here too.
        if (initiated == 0)
        {
            NetworkInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n", sender.ToString().c_str());
            return;
        }
        NetworkInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", sender.ToString().c_str());
        // The punched address replaces the server address, since messages to the server have to
        // use the route that was just opened.
        m_ServerAddress = sender;
        const QorvaStr host = sender.ToString(false);
        if (!PeerConnect(host.c_str(), sender.port, m_ConnectPassword))
            ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
    }
    }
}

// --- the ping race ---

int NetworkManager::ConnectToHostList(const std::vector<QorvaStr>& addresses, int remotePort, int listenPort, const QorvaStr& password)
{
    // With one address there is nothing to race, so it is connected to at once. With more, each is
    // pinged and HostListPong connects to the first that answers.
    if (addresses.size() == 1)
        return Connect(addresses[0].c_str(), remotePort, listenPort, password);
    if (addresses.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return kNetworkEmptyConnectTarget;
    }
    // HostListPong reads it when an answer arrives, after this call has returned.
    if (!password.empty())
        m_ConnectPassword = password;
    for (const QorvaStr& address : addresses)
    {
        if (address.empty())
            continue;
        // The peer is started by the first address that is not empty; the later ones find it
        // active and share it.
        if (!m_Peer->IsActive() && !StartPeer(2, listenPort))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return kNetworkCreateSocketOrThreadFailure;
        }
        // The range is tested before the cast, which would turn 70000 into 4464 and ping a wrong
        // port. Without a ping the race is still marked pending and ends through the timeout.
        if (remotePort > 0 && remotePort <= 0xFFFF)
            m_Peer->Ping(address.c_str(), static_cast<uint16_t>(remotePort), false);
        m_HostListPingPending = true;
        // Stamped again for each address, so the time limit runs from the last ping of the list.
        m_HostListPingStart = gWallClock();
    }
    return kNetworkNoError;
}

void NetworkManager::HostListPong(const SystemAddress& sender)
{
    // Later answers of the same race, and those that come after the timeout, stop here.
    if (!m_HostListPingPending)
        return;
    m_HostListPingPending = false;
    const QorvaStr address = sender.ToString(false);
    ConnectToServerAddress(address.c_str(), sender.port, m_ConnectPassword);
}

void NetworkManager::CheckHostListTimeout()
{
    // Meant to be called repeatedly. Only a race without any answer gets past this test, and
    // clearing the flag below makes the failure be reported once.
    if (!m_HostListPingPending || gWallClock() - m_HostListPingStart <= 5.0)
        return;
    m_HostListPingPending = false;
    ErrorString("Unable to connect internally to NAT target(s), no response.");
    Notify(kConnectionAttemptFailed, kNetworkInternalDirectConnectFailed);
}

// --- the relay proxy ---

bool NetworkManager::ConnectToProxy(const QorvaStr& password)
{
    // This player names no default proxy host: a proxy whose address a script did not set cannot
    // be resolved.
    if (m_ProxyAddress.binaryAddress == 0)
    {
        ErrorString(kProxyResolveError);
        return false;
    }
    const QorvaStr address = m_ProxyAddress.ToString(false);
    // The password goes as a pointer with a length; an empty one is passed as null with length 0.
    return m_Peer->Connect(address.c_str(), m_ProxyAddress.port, password.empty() ? nullptr : password.data(), int(password.size()), 0,
                           12, 500, 0);
}

void NetworkManager::ProxyConnectionAccepted()
{
    // The work stream is shared by many messages, so what the last one left must go before a new
    // one is written.
    m_WorkStream.Reset();
    if (m_PeerType == kServer)
    {
        m_WorkStream.Write(uint8_t(kMsgProxyServerInit));
        m_WorkStream.Write(int32_t(1));
        if (!m_Peer->Send(&m_WorkStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxyAddress, false))
            ErrorString("Failed to send server init to proxy server.");
        else
            NetworkInfo(nullptr, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
        return;
    }
    // A client: the proxy is asked to introduce it to the server.
    m_WorkStream.Write(uint8_t(kMsgProxyRequestClientInit));
    m_WorkStream.Write(int32_t(1));
    // Tells the proxy which server the client wants; the client itself is connected only to the
    // proxy.
    WriteRelayHeader(m_WorkStream, m_ServerAddress);
    // This bit tells the reader whether a length and a password follow.
    m_WorkStream.WriteBit(!m_ConnectPassword.empty());
    if (!m_ConnectPassword.empty())
    {
        // The length is sent as 64 bits, high half first: five bytes give 0, then 5. The 64-bit
        // variable also keeps the shift by 32 defined where size_t has 32 bits.
        const uint64_t length = m_ConnectPassword.size();
        m_WorkStream.Write(uint32_t(length >> 32));
        m_WorkStream.Write(uint32_t(length));
        m_WorkStream.WriteBytes(m_ConnectPassword.data(), m_ConnectPassword.size());
    }
    m_WorkStream.WriteBit(m_UseNat);
    m_WorkStream.Write(int32_t(1));
    if (!m_Peer->Send(&m_WorkStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxyAddress, false))
        ErrorString("Failed to send client init to server.");
    NetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
}

void NetworkManager::ProxyServerInitialized()
{
    LoadWorkStream();
    uint8_t id = 0;
    uint32_t version = 0;
    uint16_t port = 0;
    if (!m_WorkStream.Read(id) || !m_WorkStream.Read(version) || !m_WorkStream.Read(port))
    {
        NetworkError(nullptr, "Received a malformed proxy answer from %s", m_ProxyAddress.ToString().c_str());
        return;
    }
    NetworkLog(nullptr, "Proxy version %d", int(version));
    // Port 0 is the proxy's way of saying that it has none to offer. Both outcomes send
    // kServerInitialized, and only the code tells them apart: -2 with a relay port, -1 without.
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLog(nullptr, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        Notify(kServerInitialized, -2);
        return;
    }
    NetworkLog(nullptr, "Failed to initialize relay service from proxy server. No available ports reported.");
    Notify(kServerInitialized, -1);
}

// Unpacks what a client sent through the proxy and handles it with the client's address in place
// of the proxy's, the address the packet came from.
void NetworkManager::ProcessRelayedMessage()
{
    LoadWorkStream();
    uint8_t id = 0;
    SystemAddress client;
    // The outer id takes one byte and the relay header six, so a length of 8 is the least that
    // holds an inner id at index 7.
    if (!m_WorkStream.Read(id) || !ReadRelayHeader(m_WorkStream, client) || m_CurrentPacket->length < 8)
    {
        NetworkError(nullptr, "Received a malformed relayed message from %s", m_ProxyAddress.ToString().c_str());
        return;
    }
    const uint32_t inner = 7;
    int innerID = m_CurrentPacket->data[inner];
    // A timestamp puts its own id and eight bytes of time before the real id, which then sits at 7
    // + 9 = 16. A message that ends before that gives -1 and falls to the default case.
    if (innerID == ID_TIMESTAMP)
        innerID = m_CurrentPacket->length > inner + 9 ? m_CurrentPacket->data[inner + 9] : -1;
    const QorvaStr clientText = client.ToString();
    switch (innerID)
    {
    case ID_RPC:
        if (const char* error = m_Peer->HandleRPCPacket(m_CurrentPacket->data + inner, m_CurrentPacket->length - inner, client))
            NetworkError(nullptr, "Error receiving proxy RPC: %s", error);
        return;
    case ID_DISCONNECTION_NOTIFICATION:
        // Logged before RemovePlayer, because the index is looked up by the client's address.
        NetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(client), clientText.c_str());
        RemovePlayer(client);
        return;
    case kMsgStateUpdate:
    case kMsgStateUpdateInitial:
        NetworkLog(nullptr, "State update from client %s, through proxy", clientText.c_str());
        ReceiveStateUpdate(client);
        return;
    case kMsgRequestClientInit:
    {
        uint32_t version = 0;
        // The stream stands just behind the relay header, so this read passes over the inner id to
        // reach the version.
        m_WorkStream.Read(id);
        m_WorkStream.Read(version);
        NetworkLog(nullptr, "Proxy version %d", int(version));
        AcceptClient(client);
        return;
    }
    default:
        NetworkError(nullptr, "Unhandled relayed message %d from %s", innerID, m_ProxyAddress.ToString().c_str());
    }
}
