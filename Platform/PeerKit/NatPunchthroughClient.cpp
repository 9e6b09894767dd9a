#include "Platform/PeerKit/NatPunchthroughClient.h"

#include "Platform/PeerKit/BitStream.h"

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    BitStream request;
    request.Write(uint8_t(ID_NAT_PUNCHTHROUGH_REQUEST));
    request.Write(uint32_t(target.g >> 32));
    request.Write(uint32_t(target.g));
    return m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

bool NatPunchthroughClient::OnReceive(Packet* packet)
{
    if (m_Peer == nullptr || packet->length == 0 || packet->data[0] != ID_NAT_CONNECT_AT)
        return false;
    // The facilitator's word: this end's role, then the other end's address (bit-inverted, then the
    // port) and guid. A word that does not hold all of it is dropped.
    BitStream word(packet->data, packet->length);
    uint8_t id = 0, role = 0;
    uint32_t inverted = 0, high = 0, low = 0;
    uint16_t port = 0;
    if (!word.Read(id) || !word.Read(role) || !word.ReadBytes(&inverted, 4) || !word.Read(port) || !word.Read(high) || !word.Read(low))
        return true;
    const SystemAddress other(~inverted, port);
    const QorvaStr host = other.ToString(false);
    m_Peer->Ping(host.c_str(), other.port, false);  // the datagram that opens this end's NAT
    const uint8_t result[2] = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, role};
    m_Peer->PushBackPacket(result, 2, other);
    return true;
}
