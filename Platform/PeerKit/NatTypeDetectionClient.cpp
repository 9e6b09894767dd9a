/*
 * Sends a one-byte detection request reliably to the tester through the attached peer; without one
 * it returns false.
 */
#include "Platform/PeerKit/NatTypeDetectionClient.h"

#include "Platform/PeerKit/RakPeerInterface.h"

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& tester)
{
    if (m_Peer == nullptr)
        return false;
    const uint8_t request = ID_NAT_TYPE_DETECTION_REQUEST;
    return m_Peer->Send(&request, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, tester, false);
}
