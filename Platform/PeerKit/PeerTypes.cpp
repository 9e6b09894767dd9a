/*
 * Turns addresses and peer identities into text, parses dotted addresses and fills socket
 * descriptors. The two unassigned constants are default-constructed and serve as the markers that
 * both ToString methods compare against before formatting.
 */
#include "Platform/PeerKit/PeerTypes.h"

#include "Foundation/Strings/StringFormat.h"

#include <arpa/inet.h>
#include <cstring>

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const RakNetGUID UNASSIGNED_RAKNET_GUID;

QorvaStr SystemAddress::ToString(bool writePort) const
{
    if (*this == UNASSIGNED_SYSTEM_ADDRESS)
        return QorvaStr("UNASSIGNED_SYSTEM_ADDRESS");
    in_addr address;
    address.s_addr = binaryAddress;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    if (!writePort)
        return QorvaStr(text);
    return Format("%s:%u", text, unsigned(port));
}

bool SystemAddress::SetBinaryAddress(const char* text)
{
    in_addr address;
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1)
        return false;
    binaryAddress = address.s_addr;
    return true;
}

QorvaStr RakNetGUID::ToString() const
{
    if (*this == UNASSIGNED_RAKNET_GUID)
        return QorvaStr("UNASSIGNED_RAKNET_GUID");
    return Format("%llu", static_cast<unsigned long long>(g));
}

SocketDescriptor::SocketDescriptor(uint16_t p, const char* host) : port(p), hostAddress()
{
    // Copies at most 31 characters; the array starts zeroed, so a longer host is cut and still
    // ends in a null.
    if (host != nullptr)
        std::strncpy(hostAddress, host, sizeof(hostAddress) - 1);
}
