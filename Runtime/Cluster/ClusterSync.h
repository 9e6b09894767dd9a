#pragma once
// The frame synchroniser of a cluster node. The master waits in its first frame for its slaves to
// subscribe and starts them, then publishes each frame's state and waits for every slave's
// acknowledgement (dropping those that time out). A slave subscribes, waits for the start, and
// every frame takes the master's state and acknowledges it; once it times out it runs on its own.

#include "Cluster/ClusterNode.h"

#include <cstdint>

class ClusterSync
{
public:
    ClusterSync(ClusterNode* node, bool master, int nodeIndex) : m_Master(master), m_NodeIndex(nodeIndex), m_Node(node) {}
    virtual ~ClusterSync();
    virtual void Step() = 0;
    virtual bool IsDisconnected() const = 0;

    bool IsMaster() const { return m_Master; }
    int GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int index) { m_NodeIndex = index; }

protected:
    bool m_Master;
    int m_NodeIndex;
    ClusterNode* m_Node;
};

class MasterClusterSync : public ClusterSync
{
public:
    enum
    {
        kStartMessage = 0x53,
        kStartChannel = 0,
        kAckChannel = 1,
        kStateChannel = 2
    };
    MasterClusterSync(ClusterMasterNode* node, int slaveCount, int timeoutMs);
    void Step() override;
    bool IsDisconnected() const override { return false; }
    bool IsStarted() const { return m_Started; }
    ClusterMasterNode& Node() { return *static_cast<ClusterMasterNode*>(m_Node); }

private:
    void WaitForSubscribers();
    void Publish();
    void WaitForAcknowledgements();

    int m_SlaveCount;
    bool m_Started;
    int m_TimeoutMs;
    dynamic_array<uint8_t> m_Block;
    dynamic_array<int32_t> m_Acknowledged;
};

class SlaveClusterSync : public ClusterSync
{
public:
    SlaveClusterSync(ClusterSlaveNode* node, int nodeIndex, int timeoutMs);
    void Step() override;
    bool IsDisconnected() const override { return m_Disconnected; }
    bool IsSubscribed() const { return m_Subscribed; }
    ClusterSlaveNode& Node() { return *static_cast<ClusterSlaveNode*>(m_Node); }

private:
    void Subscribe();
    // The frame state's size, or -1 when the wait failed.
    int ReceiveFrameState(uint32_t start);

    int m_TimeoutMs;
    bool m_Disconnected;
    bool m_Subscribed;
};
