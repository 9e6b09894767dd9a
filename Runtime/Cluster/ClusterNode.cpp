/*
 * Parses cluster addresses and manages the network host of a master or slave node. A node creates
 * its transport on construction, opens a host on it through OpenHost, and destroys the transport
 * at the end. The host id is -1 until opening succeeds, and a slave also keeps a connection id,
 * where 0 means no connection; its destructor relies on both to decide whether to disconnect.
 */
#include "Cluster/ClusterNode.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char kAddressCharacters[] = "1234567890*.";

bool OnlyAddressCharacters(const char* begin, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (begin[i] == '\0' || strchr(kAddressCharacters, begin[i]) == nullptr)
            return false;
    return true;
}

GlobalConfig NodeGlobalConfig(uint16_t packetSize)
{
    GlobalConfig config;
    config.m_ThreadAwakeTimeout = 1;
    config.m_MaxPacketSize = packetSize;
    return config;
}
}  // namespace

bool ParseClusterAddress(const char* text, ClusterAddress& result)
{
    result.ip[0] = '\0';
    result.any = false;
    result.port = 0;
    if (text == nullptr || strchr(text, ':') == nullptr)
    {
        ErrorString("Invalid IP format");
        return false;
    }
    if (const char* slash = strrchr(text, '/'))
        text = slash + 1;
    const char* colon = strrchr(text, ':');
    if (colon == nullptr)
    {
        ErrorString("Invalid IP format");
        return false;
    }
    const size_t addressLength = size_t(colon - text);
    const char* port = colon + 1;
    const size_t portLength = strlen(port);
    // 23 characters plus the terminator fill ip exactly, and at most 7 digits keep atoi well
    // inside the range of int.
    if (addressLength == 0 || addressLength > 23 || portLength == 0 || portLength > 7 || !OnlyAddressCharacters(text, addressLength) ||
        !OnlyAddressCharacters(port, portLength))
    {
        ErrorString("Invalid IP or Port");
        return false;
    }
    if (port[0] != '*')
    {
        // Every character must be a digit: "1.2" or "12*" is no port, and 65536 and above would wrap.
        for (size_t i = 0; i < portLength; ++i)
            if (port[i] < '0' || port[i] > '9')
            {
                ErrorString("Invalid IP or Port");
                return false;
            }
        result.port = atoi(port);
        if (result.port > 65535)
        {
            ErrorString("Invalid IP or Port");
            return false;
        }
    }
    memcpy(result.ip, text, addressLength);
    result.ip[addressLength] = '\0';
    result.any = text[0] == '*';
    return true;
}

void LogClusterQNetError(const char* text, uint8_t error)
{
    ErrorString(Format("%s QNET Error code: %d", text, int(error)));
}

ClusterNode::ClusterNode(uint16_t packetSize, uint16_t fragmentSize)
    : m_Transport(CreateClusterTransport(NodeGlobalConfig(packetSize))), m_HostId(-1), m_PacketSize(packetSize),
      m_FragmentSize(fragmentSize)
{
}

ClusterNode::~ClusterNode()
{
    DestroyClusterTransport(m_Transport);
}

bool ClusterNode::OpenHost(const char* ownAddress, int maxConnections, bool master)
{
    // Reset first, so a failed call leaves -1 even if an earlier one had succeeded.
    m_HostId = -1;
    ClusterAddress address;
    if (ParseClusterAddress(ownAddress, address))
    {
        ConnectionConfig config;
        config.m_PacketSize = m_PacketSize;
        config.m_FragmentSize = m_FragmentSize;
        config.m_DisconnectTimeout = 100000;
        config.m_MinUpdateTimeout = 1;
        config.SetIsAcksLong(true);
        // Master and slave both open their hosts here, so they declare the same three channels in
        // the same order.
        config.AddChannel(3);
        config.AddChannel(3);
        config.AddChannel(4);
        HostTopology topology(config, maxConnections);
        // A null address stands for any local address; a "*" port arrives as 0.
        m_HostId = m_Transport->AddHost(topology, address.any ? nullptr : address.ip, address.port);
    }
    // A bad address also ends up here, so it logs this message after the parser's own.
    if (m_HostId == -1)
        ErrorString(master ? "Master : Failed to open socket." : "Slave : Failed to open socket.");
    return m_HostId != -1;
}

ClusterMasterNode::ClusterMasterNode(uint16_t packetSize, uint16_t fragmentSize)
    : ClusterNode(packetSize, fragmentSize), m_Subscribers(kMemClusterRenderer)
{
}

ClusterSlaveNode::ClusterSlaveNode(uint16_t packetSize, uint16_t fragmentSize, const char* masterAddress)
    : ClusterNode(packetSize, fragmentSize), m_Buffer(size_t(kInitialBufferSize), kMemClusterRenderer), m_ConnectionId(0)
{
    strncpy(m_MasterAddress, masterAddress != nullptr ? masterAddress : "", kMaxMasterAddress);
    // strncpy writes no terminator when the address has 127 characters or more, so it is set by
    // hand; longer addresses are cut.
    m_MasterAddress[kMaxMasterAddress] = '\0';
}

ClusterSlaveNode::~ClusterSlaveNode()
{
    if (m_HostId == -1 || m_ConnectionId == 0)
        return;
    uint8_t error = 0;
    // Must happen in this destructor: the base destructor, which runs next, destroys the
    // transport.
    m_Transport->Disconnect(m_HostId, m_ConnectionId, &error);
    if (error != 0)
        LogClusterQNetError("Failed to unsubscibe.", error);
}
