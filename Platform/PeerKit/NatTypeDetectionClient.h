#pragma once
// Asks a connection tester what kind of NAT this machine is behind: one request over the peer's
// connection to the tester, answered with ID_NAT_TYPE_DETECTION_RESULT and the type byte
// (0 none, 1 full cone, 2 address-restricted cone, 3 port-restricted cone, 4 symmetric).

#include "Platform/PeerKit/PeerTypes.h"

class RakPeerInterface;

class NatTypeDetectionClient
{
public:
    void OnAttach(RakPeerInterface* peer) { m_Peer = peer; }
    void OnDetach() { m_Peer = nullptr; }
    // False without a peer, or when the peer refuses the send.
    bool DetectNATType(const SystemAddress& tester);

private:
    RakPeerInterface* m_Peer = nullptr;
};
