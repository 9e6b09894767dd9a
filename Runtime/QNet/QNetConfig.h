#pragma once
// The transport's configuration records: the manager's GlobalConfig, a connection's
// ConnectionConfig with its channels, a host's HostTopology, the stored simulator values, and the
// immutable forms a host freezes them into (HostConnectionConfig, HostConfiguration).

#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

struct GlobalConfig
{
    uint32_t m_ThreadAwakeTimeout = 10;
    uint8_t m_ReactorModel = 0;
    uint16_t m_ReactorMaximumReceivedMessages = 1024;
    uint16_t m_ReactorMaximumSentMessages = 1024;
    uint16_t m_MaxPacketSize = 2000;
};

// A connection configuration's plain values (copied as one).
struct ConnectionConfigValues
{
    uint16_t m_PacketSize = 1500;
    uint16_t m_FragmentSize = 500;
    uint32_t m_ResendTimeout = 1200;
    uint32_t m_DisconnectTimeout = 2000;
    uint32_t m_ConnectTimeout = 2000;
    uint32_t m_PingTimeout = 500;
    uint32_t m_ReducedPingTimeout = 100;
    uint32_t m_RelayConnectInterval = 5000;
    uint32_t m_RelayPingInterval = 5000;
    uint32_t m_AllCostTimeout = 20;
    uint32_t m_AckMaskKind = 0;
    bool m_IsAcksLong = false;
    bool m_UsePlatformSpecificProtocols = false;
    uint8_t m_NetworkDropThreshold = 5;
    uint8_t m_OverflowDropThreshold = 5;
    uint8_t m_MaxConnectionAttempt = 10;
    uint32_t m_AckDelay = 33;
    uint32_t m_MinUpdateTimeout = 10;
    uint16_t m_MaxCombinedReliableMessageSize = 100;
    uint16_t m_MaxCombinedReliableMessageCount = 10;
    uint16_t m_MaxSentMessageQueueSize = 1024;
    uint16_t m_WebSocketReceiveBufferMaxSize = 0;
};

class ConnectionConfig : public ConnectionConfigValues
{
public:
    ConnectionConfig();
    // The values and the channels; a MinUpdateTimeout of 0 becomes 10 with an error, and the
    // ack-mask rule is applied again with the copy's own IsAcksLong.
    ConnectionConfig(const ConnectionConfig& other);
    ConnectionConfig& operator=(const ConnectionConfig& other);

    bool SetPacketSize(uint16_t size);
    uint8_t AddChannel(uint8_t kind);
    uint8_t GetChannel(uint8_t index) const;
    uint8_t GetChannelCount() const { return static_cast<uint8_t>(m_Channels.size()); }
    size_t GetChannelListSize() const { return m_Channels.size(); }
    const uint8_t* GetChannels() const { return m_Channels.data(); }
    void SetIsAcksLong(bool value);
    bool HasReliableChannel() const;

private:
    void CopyFrom(const ConnectionConfig& other);
    dynamic_array<uint8_t> m_Channels;
};

class HostTopology
{
public:
    HostTopology(const ConnectionConfig& defaultConfig, int maxDefaultConnections);
    ~HostTopology();
    HostTopology(const HostTopology&) = delete;
    HostTopology& operator=(const HostTopology&) = delete;
    // Appends a copy; returns the new number of special configurations (the connection id using it).
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);
    size_t GetSpecialConfigCount() const { return m_SpecialConfigs.size(); }
    const ConnectionConfig& GetSpecialConfig(size_t index) const { return *m_SpecialConfigs[index]; }

    uint16_t m_MaxDefaultConnections;
    uint16_t m_ReceivedPoolSize = 1024;
    uint16_t m_SentMessagePoolSize = 1024;
    float m_MessagePoolSizeGrowthFactor = 0.75f;
    ConnectionConfig m_DefaultConfig;

private:
    dynamic_array<ConnectionConfig*> m_SpecialConfigs;
};

struct ConnectionSimulatorConfig
{
    int32_t m_MinTimeout;
    int32_t m_MaxTimeout;
    int32_t m_MinDelay;
    int32_t m_MaxDelay;
    float m_PacketLoss;
};

// A frozen connection configuration: the fields, the channel kinds, the checksum (kept in network
// byte order) and the largest timeout a timer wheel must hold for it.
struct HostConnectionConfig
{
    explicit HostConnectionConfig(const ConnectionConfig& source);

    ConnectionConfig m_Config;
    dynamic_array<uint8_t> m_ChannelKinds;
    uint8_t m_ChannelCount;
    uint32_t m_ChecksumNetworkOrder;
    uint32_t m_TimeoutHorizon;
};

class HostConfiguration
{
public:
    explicit HostConfiguration(const HostTopology& topology);
    ~HostConfiguration();
    HostConfiguration(const HostConfiguration&) = delete;
    HostConfiguration& operator=(const HostConfiguration&) = delete;

    uint16_t m_MaxDefaultConnections;
    uint16_t m_ReceivedPoolSize;
    uint16_t m_SentMessagePoolSize;
    float m_MessagePoolSizeGrowthFactor;
    HostConnectionConfig m_Default;
    uint16_t m_SpecialCount;
    HostConnectionConfig* m_Specials;

    uint16_t m_SlotCount;
    uint32_t m_ChannelTotal;
    uint16_t m_LargestPacketSize;
    uint32_t m_LargestTimeoutHorizon;
    uint16_t m_SmallestMinUpdateTimeout;

    // The configuration of slot `id`: slot 0 and the default slots use the default one, slots 1..n
    // the special configurations.
    const HostConnectionConfig& ConfigForSlot(int id) const
    {
        return (id >= 1 && id <= m_SpecialCount) ? m_Specials[id - 1] : m_Default;
    }
};
