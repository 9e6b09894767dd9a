#pragma once
// Opens the way to a system behind NAT with the help of a facilitator both are connected to: the
// request names the target's guid; the facilitator tells both ends the other's address, each end
// sends a datagram there (which opens its own NAT for the other's answer), and the result reaches
// the application as ID_NAT_PUNCHTHROUGH_SUCCEEDED from the other end (the byte after the id 1 on
// the end that asked, 0 on the target). A target the facilitator does not know gives
// ID_NAT_TARGET_NOT_CONNECTED from the facilitator.

#include "Platform/PeerKit/RakPeerInterface.h"

class NatPunchthroughClient : public PluginInterface
{
public:
    void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
    void OnDetach() override { m_Peer = nullptr; }
    bool OnReceive(Packet* packet) override;
    // False without a peer, or when the peer refuses the send.
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);

private:
    RakPeerInterface* m_Peer = nullptr;
};
