/*
 * Copies connection settings by value through three stages, from the caller's ConnectionConfig
 * through HostTopology to the HostConnectionConfig records inside HostConfiguration. Changes to a
 * source after it was copied therefore do not reach the later stage. Copies of a ConnectionConfig
 * go through CopyFrom, which also repairs a zero update timeout and reapplies the ack-mask rule.
 * The last stage derives the checksum, timer horizon, slot count and extremes once, in its
 * constructors.
 */
#include "QNet/QNetConfig.h"

#include "Foundation/Memory/MemoryManager.h"
#include "QNet/QNetLog.h"
#include "QNet/QNetTypes.h"
#include "QNet/QNetWire.h"

#include <algorithm>

ConnectionConfig::ConnectionConfig() : m_Channels(kMemQnet) {}

ConnectionConfig::ConnectionConfig(const ConnectionConfig& other) : m_Channels(kMemQnet)
{
    CopyFrom(other);
}

ConnectionConfig& ConnectionConfig::operator=(const ConnectionConfig& other)
{
    // Self-assignment would make m_Channels assign from its own range.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void ConnectionConfig::CopyFrom(const ConnectionConfig& other)
{
    // Assigns only the base part; the channel list lies outside it and is copied next.
    static_cast<ConnectionConfigValues&>(*this) = other;
    m_Channels.assign(other.m_Channels.begin(), other.m_Channels.end());
    // Only the copy is repaired; the source keeps its 0.
    if (m_MinUpdateTimeout == 0)
    {
        QNetError("MinUpdateTimeout should be >0. Default value 10ms will be used instead.");
        m_MinUpdateTimeout = 10;
    }
    // Must follow the channel copy, because it looks for a reliable channel in this object's own
    // list.
    SetIsAcksLong(m_IsAcksLong);
}

bool ConnectionConfig::SetPacketSize(uint16_t size)
{
    if (size < kPacketHeaderReserve)
    {
        QNetError("Packet size {%d} is too small, min MTU {%d}", size, kPacketHeaderReserve);
        return false;
    }
    m_PacketSize = size;
    return true;
}

uint8_t ConnectionConfig::AddChannel(uint8_t kind)
{
    // With at most 255 entries the count fits in uint8_t and the last index is 254.
    if (m_Channels.size() >= 255)
    {
        QNetError("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    m_Channels.push_back(kind);
    // Covers IsAcksLong being set before the first reliable channel; SetIsAcksLong covers the
    // opposite order.
    if (LookupQosKind(kind).flags & kQosReliable)
        m_AckMaskKind = m_IsAcksLong ? 2 : 1;
    return static_cast<uint8_t>(m_Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(uint8_t index) const
{
    if (index >= m_Channels.size())
    {
        // The size is cast to int before subtracting, so an empty list reports -1 instead of
        // wrapping.
        QNetError("Channel num out of range max channel {%d} requested channel {%d}", static_cast<int>(m_Channels.size()) - 1,
                  index);
        return 0;
    }
    return m_Channels[index];
}

bool ConnectionConfig::HasReliableChannel() const
{
    for (uint8_t kind : m_Channels)
        if (QosTableRow(kind).flags & kQosReliable)
            return true;
    return false;
}

void ConnectionConfig::SetIsAcksLong(bool value)
{
    m_IsAcksLong = value;
    if (value && HasReliableChannel())
        m_AckMaskKind = 2;
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, int maxDefaultConnections)
    : m_MaxDefaultConnections(static_cast<uint16_t>(maxDefaultConnections)), m_DefaultConfig(defaultConfig),
      m_SpecialConfigs(kMemQnet)
{
}

HostTopology::~HostTopology()
{
    for (ConnectionConfig* config : m_SpecialConfigs)
        QORVA_DELETE(config, kMemQnet);
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (m_SpecialConfigs.size() > 65535)
        QNetError("exceeded special config limit, maximum allowed channels is 65535");
    m_SpecialConfigs.push_back(QORVA_NEW(ConnectionConfig, kMemQnet)(config));
    // Ids start at 1: the first configuration added gets 1 and later sits in m_Specials[0], where
    // ConfigForSlot(1) finds it.
    return static_cast<uint16_t>(m_SpecialConfigs.size());
}

HostConnectionConfig::HostConnectionConfig(const ConnectionConfig& source)
    : m_Config(source), m_ChannelKinds(kMemQnet)
{
    m_ChannelKinds.assign(m_Config.GetChannels(), m_Config.GetChannels() + m_Config.GetChannelListSize());
    m_ChannelCount = static_cast<uint8_t>(m_ChannelKinds.size());
    // Computed from the copy, so it reflects a repaired update timeout rather than the source's 0.
    m_ChecksumNetworkOrder = ConfigChecksumNetworkOrder(m_Config);
    const ConnectionConfig& c = m_Config;
    // The longest single timeout plus one update interval: with the default values, 5000 + 10 =
    // 5010.
    m_TimeoutHorizon = std::max({c.m_ConnectTimeout, c.m_ResendTimeout, c.m_PingTimeout, c.m_ReducedPingTimeout,
                                 c.m_RelayConnectInterval, c.m_RelayPingInterval, c.m_AllCostTimeout,
                                 c.m_DisconnectTimeout}) +
                       c.m_MinUpdateTimeout;
}

HostConfiguration::HostConfiguration(const HostTopology& topology)
    : m_MaxDefaultConnections(topology.m_MaxDefaultConnections), m_ReceivedPoolSize(topology.m_ReceivedPoolSize),
      m_SentMessagePoolSize(topology.m_SentMessagePoolSize),
      m_MessagePoolSizeGrowthFactor(topology.m_MessagePoolSizeGrowthFactor), m_Default(topology.m_DefaultConfig)
{
    m_SpecialCount = static_cast<uint16_t>(topology.GetSpecialConfigCount());
    // Raw storage, since HostConnectionConfig has no default constructor; each element is built in
    // place below. The minimum of 1 avoids a zero-byte request.
    m_Specials = static_cast<HostConnectionConfig*>(
        QORVA_MALLOC(kMemQnet, sizeof(HostConnectionConfig) * std::max<size_t>(m_SpecialCount, 1)));
    for (uint16_t i = 0; i < m_SpecialCount; ++i)
        new (&m_Specials[i]) HostConnectionConfig(topology.GetSpecialConfig(i));

    // The extra slot is slot 0. With 10 default connections and 2 special ones there are 13 slots:
    // 1 and 2 are special, 0 and 3 to 12 use the default.
    m_SlotCount = static_cast<uint16_t>(m_MaxDefaultConnections + m_SpecialCount + 1);
    // Slot 0 has default channels too, hence the + 1. With 10 default connections of 3 channels
    // and specials of 2 and 4, the total becomes 33 + 6 = 39.
    m_ChannelTotal = (static_cast<uint32_t>(m_MaxDefaultConnections) + 1) * m_Default.m_ChannelCount;
    m_LargestPacketSize = m_Default.m_Config.m_PacketSize;
    m_LargestTimeoutHorizon = m_Default.m_TimeoutHorizon;
    m_SmallestMinUpdateTimeout = static_cast<uint16_t>(m_Default.m_Config.m_MinUpdateTimeout);
    for (uint16_t i = 0; i < m_SpecialCount; ++i)
    {
        const HostConnectionConfig& special = m_Specials[i];
        m_ChannelTotal += special.m_ChannelCount;
        m_LargestPacketSize = std::max(m_LargestPacketSize, special.m_Config.m_PacketSize);
        m_LargestTimeoutHorizon = std::max(m_LargestTimeoutHorizon, special.m_TimeoutHorizon);
        m_SmallestMinUpdateTimeout =
            std::min<uint16_t>(m_SmallestMinUpdateTimeout, static_cast<uint16_t>(special.m_Config.m_MinUpdateTimeout));
    }
}

HostConfiguration::~HostConfiguration()
{
    // Elements made by placement new need explicit destructor calls before their storage is freed.
    for (uint16_t i = 0; i < m_SpecialCount; ++i)
        m_Specials[i].~HostConnectionConfig();
    QORVA_FREE(kMemQnet, m_Specials);
}
