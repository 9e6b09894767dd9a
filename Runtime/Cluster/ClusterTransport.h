#pragma once
// The QNet operations a cluster node calls, on a library instance of its own. The player's
// transport is a private QNet manager (its own reactor thread); tests install a factory of their own.

#include "QNet/QNetConfig.h"
#include "QNet/QNetTypes.h"

#include <cstdint>

class ClusterTransport
{
public:
    virtual ~ClusterTransport() {}
    // Opens a UDP host (address null for any local address); the host id, or -1.
    virtual int AddHost(const HostTopology& topology, const char* address, int port) = 0;
    virtual int Connect(int hostId, const char* address, int port, uint8_t* error) = 0;
    virtual bool Disconnect(int hostId, int connectionId, uint8_t* error) = 0;
    virtual bool Send(int hostId, int connectionId, int channelId, const uint8_t* data, int size, uint8_t* error) = 0;
    virtual QNetEventType ReceiveFromHost(int hostId, int* connectionId, int* channelId, uint8_t* buffer, int bufferSize,
                                          int* receivedSize, uint8_t* error) = 0;
    // QNet's millisecond clock.
    virtual uint32_t GetMilliseconds() = 0;
    // The pause between two polls of a wait: 1 ms, ended early by QNet once the host last polled
    // has a new event.
    virtual void SleepBetweenPolls() = 0;
};

typedef ClusterTransport* (*ClusterTransportFactory)(const GlobalConfig& config);
// A new transport of the installed factory (the QNet one unless a test installed its own).
ClusterTransport* CreateClusterTransport(const GlobalConfig& config);
void DestroyClusterTransport(ClusterTransport* transport);
// Null restores QNet.
void SetClusterTransportFactory(ClusterTransportFactory factory);
