#include "Cluster/ClusterTransport.h"

#include "Foundation/Memory/MemoryManager.h"
#include "QNet/QNetManager.h"
#include "QNet/QNetMemory.h"

namespace
{
// A QNet library instance of the node's own, shut down with it.
class QNetClusterTransport : public ClusterTransport
{
public:
    explicit QNetClusterTransport(const GlobalConfig& config) : m_Manager(QNetNew<QNetManager>(config)) {}
    ~QNetClusterTransport() override { QNetDelete(m_Manager); }

    int AddHost(const HostTopology& topology, const char* address, int port) override
    {
        return m_Manager->AddHost(topology, address, port, 0, 0);
    }
    int Connect(int hostId, const char* address, int port, uint8_t* error) override
    {
        return m_Manager->Connect(hostId, address, port, 0, error);
    }
    bool Disconnect(int hostId, int connectionId, uint8_t* error) override
    {
        return m_Manager->Disconnect(hostId, connectionId, error);
    }
    // A node's messages (a frame state, an acknowledgement, the start) are what the peer waits
    // for: they leave now, not at the reactor's next tick.
    bool Send(int hostId, int connectionId, int channelId, const uint8_t* data, int size, uint8_t* error) override
    {
        const bool sent = m_Manager->Send(hostId, connectionId, channelId, data, size, error);
        if (sent)
            m_Manager->FlushSends();
        return sent;
    }
    QNetEventType ReceiveFromHost(int hostId, int* connectionId, int* channelId, uint8_t* buffer, int bufferSize, int* receivedSize,
                                  uint8_t* error) override
    {
        m_PolledHost = hostId;
        m_SeenEvents = m_Manager->EventSequence(hostId);
        return m_Manager->ReceiveFromHost(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }
    uint32_t GetMilliseconds() override { return QNetNow(); }
    // The pause lasts 1 ms unless the polled host gets an event after the last receive began.
    void SleepBetweenPolls() override { m_Manager->WaitForEvent(m_PolledHost, m_SeenEvents, 1); }

private:
    QNetManager* m_Manager;
    int m_PolledHost = -1;
    uint32_t m_SeenEvents = 0;
};

ClusterTransport* CreateQNetTransport(const GlobalConfig& config)
{
    return QORVA_NEW(QNetClusterTransport, kMemClusterRenderer)(config);
}

ClusterTransportFactory gFactory = nullptr;
}  // namespace

ClusterTransport* CreateClusterTransport(const GlobalConfig& config)
{
    return gFactory != nullptr ? gFactory(config) : CreateQNetTransport(config);
}

void DestroyClusterTransport(ClusterTransport* transport)
{
    QORVA_DELETE(transport, kMemClusterRenderer);
}

void SetClusterTransportFactory(ClusterTransportFactory factory)
{
    gFactory = factory;
}
