#pragma once
// A cluster node's end of the network: its QNet instance and host, the master's subscribed slaves,
// the slave's master address, receive buffer and connection.

#include "Cluster/ClusterTransport.h"
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

// "address:port" with any scheme prefix up to the last "/" dropped; the address "*" means any
// local address, a port starting with "*" port 0. Logs "Invalid IP format" without a ":" and
// "Invalid IP or Port" for any other fault (characters other than "1234567890*.", an empty or
// over-long part, a port above 65535) and answers false.
struct ClusterAddress
{
    char ip[24];
    bool any;
    int port;
};
bool ParseClusterAddress(const char* text, ClusterAddress& result);

// Logs "<text> QNET Error code: <error>" as an error.
void LogClusterQNetError(const char* text, uint8_t error);

class ClusterNode
{
public:
    ClusterNode(uint16_t packetSize, uint16_t fragmentSize);
    virtual ~ClusterNode();
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    // Opens the node's host on its own address; false (host id -1, error logged) when it fails.
    bool OpenHost(const char* ownAddress, int maxConnections, bool master);
    int GetHostId() const { return m_HostId; }
    ClusterTransport& Transport() { return *m_Transport; }

protected:
    ClusterTransport* m_Transport;
    int m_HostId;
    uint16_t m_PacketSize;
    uint16_t m_FragmentSize;
};

class ClusterMasterNode : public ClusterNode
{
public:
    ClusterMasterNode(uint16_t packetSize, uint16_t fragmentSize);
    dynamic_array<int32_t>& Subscribers() { return m_Subscribers; }

private:
    dynamic_array<int32_t> m_Subscribers;
};

class ClusterSlaveNode : public ClusterNode
{
public:
    enum
    {
        kMaxMasterAddress = 127,
        kInitialBufferSize = 64
    };
    ClusterSlaveNode(uint16_t packetSize, uint16_t fragmentSize, const char* masterAddress);
    // Disconnects from the master first ("Failed to unsubscibe." on error).
    ~ClusterSlaveNode() override;

    const char* GetMasterAddress() const { return m_MasterAddress; }
    dynamic_array<uint8_t>& Buffer() { return m_Buffer; }
    int GetConnectionId() const { return m_ConnectionId; }
    void SetConnectionId(int id) { m_ConnectionId = id; }

private:
    char m_MasterAddress[kMaxMasterAddress + 1];
    dynamic_array<uint8_t> m_Buffer;
    int m_ConnectionId;
};
