// Remote procedure calls of scripts: a view's call goes to the server (a client) or to every player
// (the server); the server runs each call it receives, passes it on as its mode says and keeps the
// buffered ones for players that join later.
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkScriptCalls.h"
#include "Networking/NetworkView.h"

#include <algorithm>

namespace
{
// A stream over the bits of an arriving call.
BitStream CallStream(const RPCParameters& parameters) { return BitStream(parameters.input, (parameters.numberOfBitsOfData + 7) / 8); }

// Fills exactly seven bytes: the id and the relay header. The caller's array must have room for
// them, and ProcessRelayedMessage counts on the same size when it looks for the inner message at
// index 7.
void WriteRelayPrefix(uint8_t* out, uint8_t id, const SystemAddress& address)
{
    BitStream header;
    header.Write(id);
    WriteRelayHeader(header, address);
    std::copy(header.GetData(), header.GetData() + 7, out);
}
}  // namespace

// --- sending from a view ---

bool NetworkView::MaySendRPC(NetworkManager* manager, const char* function)
{
    // The null test has to come first, as the second half calls the manager.
    if (manager == nullptr || manager->GetPeerType() == kDisconnected)
    {
        ErrorString("Can't send RPC function since no connection was started.");
        return false;
    }
    // A disabled group drops the call with an information line and not an error.
    if (!manager->IsSendingEnabled(m_Group))
    {
        manager->NetworkInfo(this, "RPC %s is ignored since the group of its network view is disabled.", function);
        return false;
    }
    return true;
}

// Packs the view ID, three mode bits and the arguments into one stream, runs the call here if the
// mode includes this player, then hands the same stream to PerformRPC.
void NetworkView::RPC(const char* function, MonoArray* arguments, int mode)
{
    // A game without a network manager has no connection either.
    if (!MaySendRPC(GetNetworkManagerPtr(), function))
        return;
    NetworkManager& manager = GetNetworkManager();
    BitStream stream;
    m_ViewID.Write(stream);
    // The mask keeps the three bits that travel; the lowest two are the target. Mode 6 is sent as
    // 6, while mode & 3 gives target 2.
    const uint8_t bits = uint8_t(mode & 7);
    stream.WriteBits(&bits, 3);
    // Marks where the arguments begin, in bits, for the local call below.
    const uint32_t header = stream.GetNumberOfBitsUsed();
    if (GetGameObjectPtr() == nullptr || !CheckAndPackRPC(*GetGameObjectPtr(), function, stream, arguments, *this))
        return;
    // The local call runs scripts that may destroy this view: what the send needs is copied first.
    const NetworkViewID viewID = m_ViewID;
    const int group = m_Group;
    if ((mode & 3) == kRPCTargetAll)
    {
        // The local call must start at the arguments, as the view ID and mode in front are meant
        // for ReceiveRPC. Moving the read offset does not shorten what is sent, because SendRPC
        // uses all bits written.
        stream.SetReadOffset(header);
        InvokeRPCOnGameObject(*GetGameObjectPtr(), function, stream, manager.GetOwnAddress(), viewID, manager.GetPeerTime(), *this);
    }
    // Sent after the local run, so calls which that run sends itself go out before this one.
    manager.PerformRPC(function, mode, stream, viewID, group);
}

void NetworkView::RPCToPlayer(const char* function, MonoArray* arguments, int targetPlayer)
{
    // A game without a network manager has no connection either.
    if (!MaySendRPC(GetNetworkManagerPtr(), function))
        return;
    NetworkManager& manager = GetNetworkManager();
    BitStream stream;
    m_ViewID.Write(stream);
    // A call to one player carries one more bit after the mode. 0 tells the receiver to run it; 1
    // is followed by a player index and asks the server to pass it on.
    const uint8_t bits = kRPCTargetPlayer;
    stream.WriteBits(&bits, 3);
    const PlayerTableEntry* target = manager.FindPlayer(targetPlayer);
    if (target != nullptr)
        stream.Write0();
    else if (manager.IsClient())
    {
        // A client that does not have the target in its table lets the server find it, sending the
        // index along and using table entry 0 as the way there.
        stream.Write1();
        stream.Write(int32_t(targetPlayer));
        target = manager.FindPlayer(0);
    }
    // Reached on a server that does not know the player, and on a client that has no entry 0
    // either.
    if (target == nullptr)
    {
        DebugStringToFile("Can't send RPC function because the target is not connected to the server.", 0, "", __LINE__, kLogModeError,
                          GetInstanceID());
        return;
    }
    // Copied so that the send does not depend on a pointer into the player table after the
    // arguments have been packed.
    const PlayerTableEntry entry = *target;
    if (GetGameObjectPtr() == nullptr || !CheckAndPackRPC(*GetGameObjectPtr(), function, stream, arguments, *this))
        return;
    manager.SendRPCToPlayer(function, entry, stream, m_Group);
}

// --- the manager's sends ---

bool NetworkManager::SendRPC(const char* name, const BitStream& data, const SystemAddress& target, const uint64_t* timestamp,
                             const SystemAddress* relayTo, bool relayToServer)
{
    // The prefix tells the proxy where a message goes: seven bytes that name a client, one byte
    // for the server, or none on a direct route. With either prefix the caller must pass the
    // proxy's address as the target, and relayTo wins if both are given.
    uint8_t prefix[7];
    size_t prefixLength = 0;
    if (relayTo != nullptr)
    {
        WriteRelayPrefix(prefix, kMsgRelayToClient, *relayTo);
        prefixLength = 7;
    }
    else if (relayToServer)
    {
        prefix[0] = kMsgRelayToServer;
        prefixLength = 1;
    }
    // The length is given in bits, so the receiver learns where the call really ends. A null
    // timestamp sends the call without one.
    return m_Peer->RPC(name, reinterpret_cast<const char*>(data.GetData()), data.GetNumberOfBitsUsed(), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                       target, false, timestamp != nullptr, timestamp, prefix, prefixLength);
}

// A client sends to the server alone, whatever the mode says; the mode bits inside the data tell
// the server what to pass on in RelayRPC. A server sends to the players itself.
void NetworkManager::PerformRPC(const char* name, int mode, const BitStream& data, const NetworkViewID& viewID, int group)
{
    const uint64_t now = GetPeerTime();
    if (m_PeerType == kClient)
    {
        if (m_UseProxy && MaySendTo(m_ServerAddress, group))
        {
            NetworkLog(nullptr, "Performing proxied RPC '%s' to server %s", name, m_ServerAddress.ToString().c_str());
            if (!SendRPC(name, data, m_ProxyAddress, &now, nullptr, true))
                NetworkError(nullptr, "Couldn't send proxied RPC function '%s' to proxy server\n", name);
        }
        else if (!SendRPC(name, data, m_ServerAddress, &now, nullptr, false))
            NetworkError(nullptr, "Couldn't send RPC function '%s' to server\n", name);
    }
    else if (m_PeerType == kServer)
    {
        // The call began here, so there is no sender to leave out.
        SendRPCToAll(name, data, UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        NetworkInfo(nullptr, "Sent RPC call '%s' to all connected clients\n", name);
        // Players connected now have just been sent the call; the buffer is for those who join
        // later and get it from SendBufferedRPCs.
        if ((mode & kRPCBuffered) != 0)
            AddToRPCBuffer(name, m_PlayerID, viewID, group, data);
    }
}

void NetworkManager::SendRPCToAll(const char* name, const BitStream& data, const SystemAddress& excluded, const uint64_t* timestamp, int group)
{
    const PlayerTable players = m_Players;  // a send never changes the table, but a copy keeps the walk simple
    for (const PlayerTableEntry& entry : players)
    {
        // The sender of a relayed call, players whose group is closed to sending and those already
        // marked as disconnected are passed over.
        if (entry.address == excluded || !MaySendTo(entry.address, group) || entry.disconnected)
            continue;
        // A relayed player is reached at the proxy's address, with his own address in the prefix.
        // A failed send is logged and the loop goes on to the next player.
        if (entry.relayed)
        {
            if (!SendRPC(name, data, m_ProxyAddress, timestamp, &entry.address, false))
                NetworkError(nullptr, "Couldn't send RPC function '%s' through proxy\n", name);
        }
        else if (!SendRPC(name, data, entry.address, timestamp, nullptr, false))
            NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::SendRPCToPlayer(const char* name, const PlayerTableEntry& entry, const BitStream& data, int group)
{
    const uint64_t now = GetPeerTime();
    if (!MaySendTo(entry.address, group))
        return;
    bool sent;
    // There are three routes: a client behind the proxy marks the call for the server, a server
    // names the relayed client, and otherwise it goes straight to the entry's address.
    if (m_PeerType == kClient && m_UseProxy)
    {
        NetworkLog(nullptr, "Client sending specific target RPC '%s' to %s", name, entry.address.ToString().c_str());
        sent = SendRPC(name, data, m_ProxyAddress, &now, nullptr, true);
    }
    else if (m_PeerType == kServer && entry.relayed)
    {
        NetworkLog(nullptr, "Server sending specific target RPC '%s' to %s", name, entry.address.ToString().c_str());
        sent = SendRPC(name, data, m_ProxyAddress, &now, &entry.address, false);
    }
    else
        sent = SendRPC(name, data, entry.address, &now, nullptr, false);
    if (!sent)
        NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::RelayRPCToPlayer(const char* name, const BitStream& data, int playerIndex)
{
    // The player gets the server's time of passing the call on, whereas RelayRPC hands on the
    // timestamp that arrived.
    const uint64_t now = GetPeerTime();
    const PlayerTableEntry* entry = FindPlayer(playerIndex);
    if (entry == nullptr)
    {
        NetworkError(nullptr, "Couldn't relay RPC call '%s' because the player %d is not connected", name, playerIndex);
        return;
    }
    bool sent;
    if (entry->relayed)
    {
        NetworkLog(nullptr, "Server sending proxied relay specific target RPC '%s' to %s", name, entry->address.ToString().c_str());
        sent = SendRPC(name, data, m_ProxyAddress, &now, &entry->address, false);
    }
    else
        sent = SendRPC(name, data, entry->address, &now, nullptr, false);
    if (!sent)
        NetworkError(nullptr, "Couldn't relay RPC call '%s'", name);
}

void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, const uint64_t* timestamp,
                              const SystemAddress& sender, const BitStream& data)
{
    NetworkLog(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    // ReceiveRPC calls this on clients too, but only a server passes calls on or buffers them.
    if (m_PeerType != kServer)
        return;
    // The sender is left out for both targets: with kRPCTargetAll he has already run the call in
    // NetworkView::RPC, and with kRPCTargetOthers he must not.
    if ((mode & 3) == kRPCTargetOthers || (mode & 3) == kRPCTargetAll)
        SendRPCToAll(name, data, sender, timestamp, group);
    // Buffering does not depend on the target. The sender is kept as a player index, which
    // RemoveRPCs compares later.
    if ((mode & kRPCBuffered) != 0)
        AddToRPCBuffer(name, GetPlayerIndex(sender), viewID, group, data);
}

// --- the call buffer ---

void NetworkManager::AddToRPCBuffer(const char* name, int sender, const NetworkViewID& viewID, int group, const BitStream& data)
{
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.sender = sender;
    entry.group = group;
    // The buffer owns this stream through a plain pointer. Code that takes an entry out must
    // delete it, as ClearRPCBuffer and RemoveRPCs do.
    entry.parameters = QORVA_NEW(BitStream, kMemNetwork)();
    // The data is copied because the caller's stream ends with the call. It is kept in whole
    // bytes, so a call of 13 bits is stored, and later sent, as 16.
    entry.parameters->WriteBytes(data.GetData(), data.GetNumberOfBytesUsed());
    m_RPCBuffer.push_back(entry);
    NetworkInfo(nullptr, "Added RPC '%s' to buffer.", name);
}

void NetworkManager::ClearRPCBuffer()
{
    for (BufferedRPC& entry : m_RPCBuffer)
        QORVA_DELETE(entry.parameters, kMemNetwork);
    m_RPCBuffer.clear();
}

void NetworkManager::RemoveRPCs(int playerIndex, const NetworkViewID& viewID, uint32_t groupMask)
{
    // The buffer that counts is the server's, so a client sends the filter there and leaves
    // without touching its own.
    if (m_PeerType == kClient)
    {
        m_WorkStream.Reset();
        m_WorkStream.Write(uint8_t(kMsgRemoveRPCs));
        m_WorkStream.Write(int32_t(playerIndex));
        viewID.Write(m_WorkStream);
        m_WorkStream.Write(groupMask);
        if (m_Peer->Send(&m_WorkStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkInfo(nullptr, "Sent remove RPCs player command to server");
        else
            NetworkError(nullptr, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (size_t i = 0; i < m_RPCBuffer.size();)
    {
        BufferedRPC& entry = m_RPCBuffer[i];
        // Each group has one bit in the mask: group 3 with mask 8 gives 8 >> 3 & 1 = 1, a match.
        // The & 31 keeps the shift below 32, so group 35 tests bit 3 as well.
        const bool groupMatches = (groupMask >> (static_cast<uint32_t>(entry.group) & 31) & 1) != 0;
        // The unassigned view ID stands for every view, as -1 does for every player below. An
        // entry goes only if all three tests match.
        const bool viewMatches = viewID == NetworkViewID::Unassigned() || entry.viewID == viewID;
        const bool senderMatches = playerIndex == -1 || entry.sender == playerIndex;
        if (!groupMatches || !viewMatches || !senderMatches)
        {
            // The index moves on only past an entry that stays; after an erase the next entry
            // already sits at i.
            ++i;
            continue;
        }
        NetworkInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
                    entry.viewID.ToString().c_str(), entry.sender, entry.group);
        // Comes after the log line and before the erase: the log still reads the entry, and the
        // erase drops the last pointer to the stream.
        QORVA_DELETE(entry.parameters, kMemNetwork);
        m_RPCBuffer.erase(m_RPCBuffer.begin() + i);
        ++removed;
    }
    NetworkInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::SendBufferedRPCs(const PlayerTableEntry& entry)
{
    // Calls go out in the order they were buffered, so a later one can build on what an earlier
    // one did.
    for (const BufferedRPC& call : m_RPCBuffer)
    {
        // A replayed call carries the time of this send, not the time at which it was first made.
        const uint64_t now = GetPeerTime();
        if (entry.relayed)
        {
            if (!SendRPC(call.name.c_str(), *call.parameters, m_ProxyAddress, &now, &entry.address, false))
                ErrorString("Couldn't send buffered RPCs to proxied client");
        }
        else if (!SendRPC(call.name.c_str(), *call.parameters, entry.address, &now, nullptr, false))
            ErrorString("Couldn't send buffered RPCs to client");
    }
}

// --- arriving calls ---

void NetworkManager::ReceiveRPC(RPCParameters* parameters)
{
    // RegisterRPC hands this function to the peers as a plain callback, so the manager has to be
    // found through the peer that received the call.
    NetworkManager* manager = ManagerOfPeer(parameters->recipient);
    if (manager == nullptr || parameters->functionName == nullptr)
        return;
    const char* name = parameters->functionName;
    BitStream data = CallStream(*parameters);
    NetworkViewID viewID;
    uint8_t mode = 0;
    // The read order mirrors NetworkView::RPC: view ID, then three mode bits. A call that ends
    // before them is logged and dropped.
    if (!viewID.Read(data) || !data.ReadBits(&mode, 3))
    {
        manager->NetworkError(nullptr, "Received RPC '%s' from %s that is cut inside its header", name, parameters->sender.ToString().c_str());
        return;
    }
    manager->NetworkLog(nullptr, "Received RPC '%s'- mode %d - sender %s", name, mode & 3, parameters->sender.ToString().c_str());
    const uint64_t* timestamp = parameters->hasTimestamp ? &parameters->timestamp : nullptr;
    if ((mode & 3) == kRPCTargetPlayer)
    {
        bool relay = false;
        if (!data.ReadBit(relay))
        {
            manager->NetworkError(nullptr, "Received RPC '%s' from %s that is cut inside its header", name, parameters->sender.ToString().c_str());
            return;
        }
        if (relay)
        {
            int32_t target = 0;
            if (!data.Read(target))
            {
                manager->NetworkError(nullptr, "Received RPC '%s' from %s that is cut inside its header", name,
                                      parameters->sender.ToString().c_str());
                return;
            }
            // What the server would refuse to run it does not pass on either.
            if (!manager->MayRelayRPC(name, data, viewID, *parameters))
                return;
            manager->NetworkLog(nullptr, "Relay RPC to specifc target - player ID %s", Format("%d", target).c_str());
            // The call is built anew with relay bit 0 and without the player index, so the target
            // runs it and does not try to pass it on.
            BitStream relayed;
            viewID.Write(relayed);
            relayed.WriteBits(&mode, 3);
            relayed.Write0();
            // The stream holds whole bytes; the call's own bits end at its bit count.
            const uint32_t rest = parameters->numberOfBitsOfData - data.GetReadOffset();
            if (rest > 0)
            {
                dynamic_array<uint8_t> bits(kMemTempAlloc);
                bits.resize_initialized((rest + 7) / 8);
                data.ReadBits(bits.data(), rest);
                relayed.WriteBits(bits.data(), rest);
            }
            manager->RelayRPCToPlayer(name, relayed, target);
            return;
        }
    }
    // The view comes before the relay, since its group decides who may send the call and who gets
    // it. For an unknown view the call is neither passed on nor buffered.
    NetworkView* view = manager->FindNetworkView(viewID);
    if (view == nullptr)
    {
        manager->NetworkError(nullptr, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name, viewID.ToString().c_str());
        return;
    }
    if (!manager->MayReceiveFrom(parameters->sender, view->GetGroup()))
    {
        manager->NetworkInfo(nullptr, "RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    const uint32_t header = data.GetReadOffset();
    // A call the server's scripts would refuse is neither passed on nor buffered (nor run).
    if (!manager->MayRelayRPC(name, data, viewID, *parameters))
        return;
    // The other players need the view ID and mode too, so a fresh stream from the first bit is
    // passed on, not the one already read up to the arguments.
    const BitStream whole = CallStream(*parameters);
    // Passed on before the local run, so calls that the run sends follow this one, and the view's
    // group is read before scripts could destroy the view.
    manager->RelayRPC(name, mode, viewID, view->GetGroup(), timestamp, parameters->sender, whole);
    // Puts the stream back on the first argument, wherever the check left it.
    data.SetReadOffset(header);
    if (GameObject* gameObject = view->GetGameObjectPtr())
        InvokeRPCOnGameObject(*gameObject, name, data, parameters->sender, viewID, timestamp != nullptr ? *timestamp : 0, *view);
}

bool NetworkManager::MayRelayRPC(const char* name, BitStream& data, const NetworkViewID& viewID, const RPCParameters& parameters)
{
    // Only the server decides for others; on a client the call goes on to its normal handling.
    if (m_PeerType != kServer)
        return true;
    NetworkView* view = FindNetworkView(viewID);
    GameObject* gameObject = view != nullptr ? view->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return true;
    // A call without a timestamp is checked with time 0, the same value ReceiveRPC passes when it
    // runs the call.
    const uint64_t timestamp = parameters.hasTimestamp ? parameters.timestamp : 0;
    if (CheckArrivingRPC(*gameObject, name, data, parameters.sender, viewID, timestamp, *view))
        return true;
    NetworkInfo(view, "RPC '%s' from %s was refused: it is neither relayed nor buffered.", name, parameters.sender.ToString().c_str());
    return false;
}

void NetworkManager::RegisterRPC(const char* name)
{
    if (name == nullptr)
        return;
    std::vector<QorvaStr>& names = ScriptRPCNames();
    // The shared list holds each name once, however often it is registered.
    if (std::find(names.begin(), names.end(), QorvaStr(name)) == names.end())
        names.push_back(name);
    // Runs for a known name too, so that registering again also reaches a peer created since the
    // first time. Managers without a peer are passed over.
    for (NetworkManager* manager : AllManagers())
        if (manager->m_Peer != nullptr)
            manager->m_Peer->RegisterAsRemoteProcedureCall(name, ReceiveRPC);
}
