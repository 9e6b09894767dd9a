#include "QNet/QNetConfig.h"
#include "QNet/QNetWire.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

TEST(QNetConfig, AckMaskRuleFollowsChannelsAndIsAcksLong)
{
    ConnectionConfig config;
    EXPECT_EQ(config.m_AckMaskKind, 0u);
    EXPECT_EQ(config.GetChannelCount(), 0);
    config.AddChannel(kQosUnreliable);
    EXPECT_EQ(config.m_AckMaskKind, 0u);
    config.AddChannel(kQosReliableKind);
    EXPECT_EQ(config.m_AckMaskKind, 1u);
    config.SetIsAcksLong(true);
    EXPECT_EQ(config.m_AckMaskKind, 2u);
    config.SetIsAcksLong(false);
    EXPECT_EQ(config.m_AckMaskKind, 2u) << "setting false never lowers the kind";

    ConnectionConfig longFirst;
    longFirst.SetIsAcksLong(true);
    EXPECT_EQ(longFirst.m_AckMaskKind, 0u) << "no reliable channel yet";
    longFirst.AddChannel(kQosAllCostDelivery);
    EXPECT_EQ(longFirst.m_AckMaskKind, 2u);
}

TEST(QNetConfig, PacketSizeAndChannelLimits)
{
    QNetReportCapture capture;
    ConnectionConfig config;
    EXPECT_FALSE(config.SetPacketSize(27));
    EXPECT_EQ(config.m_PacketSize, 1500);
    EXPECT_EQ(capture.Count("Packet size {27} is too small, min MTU {28}"), 1);
    EXPECT_TRUE(config.SetPacketSize(28));
    EXPECT_EQ(config.m_PacketSize, 28);

    for (int i = 0; i < 254; ++i)
        config.AddChannel(kQosUnreliable);
    EXPECT_EQ(config.AddChannel(kQosUnreliable), 254);
    EXPECT_EQ(config.AddChannel(kQosUnreliable), 0);
    EXPECT_EQ(config.GetChannelCount(), 255);
    EXPECT_EQ(capture.Count("exceeded channel limit, maximum allowed channels is 255"), 1);

    ConnectionConfig one;
    one.AddChannel(kQosStateUpdate);
    EXPECT_EQ(one.GetChannel(0), kQosStateUpdate);
    EXPECT_EQ(one.GetChannel(1), 0);
    EXPECT_EQ(capture.Count("Channel num out of range max channel {0} requested channel {1}"), 1);
}

TEST(QNetConfig, UnknownKindIsStoredAndReadsAsUnreliable)
{
    QNetReportCapture capture;
    ConnectionConfig config;
    EXPECT_EQ(config.AddChannel(9), 0);
    EXPECT_EQ(config.GetChannel(0), 9);
    EXPECT_EQ(config.m_AckMaskKind, 0u);
    EXPECT_EQ(capture.Count("Error: wrong qos type: {9} Unreliable will use instead"), 1);
    const QosKindRow& row = LookupQosKind(9);
    EXPECT_EQ(row.flags, 0);
    EXPECT_EQ(row.headerLength, 3);
    EXPECT_EQ(capture.Count("Error: wrong qos type: {9}"), 2) << "once per lookup";
}

TEST(QNetConfig, MinUpdateTimeoutZeroIsReplacedOncePerCopy)
{
    QNetReportCapture capture;
    ConnectionConfig source;
    source.m_MinUpdateTimeout = 0;
    HostTopology topology(source, 4);
    EXPECT_EQ(capture.Count("MinUpdateTimeout should be >0. Default value 10ms will be used instead."), 1);
    EXPECT_EQ(topology.m_DefaultConfig.m_MinUpdateTimeout, 10u);
    EXPECT_EQ(source.m_MinUpdateTimeout, 0u);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(source), 1);
    EXPECT_EQ(capture.Count("MinUpdateTimeout should be"), 2);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(ConnectionConfig()), 2);
    HostConfiguration frozen(topology);
    EXPECT_EQ(frozen.m_Default.m_Config.m_MinUpdateTimeout, 10u);
    EXPECT_EQ(frozen.m_Specials[0].m_Config.m_MinUpdateTimeout, 10u);
    EXPECT_EQ(capture.Count("MinUpdateTimeout should be"), 2) << "the topology's copies hold 10 already";
}

TEST(QNetConfig, FrozenTopologyTotals)
{
    ConnectionConfig three;
    three.AddChannel(kQosReliableKind);
    three.AddChannel(kQosUnreliable);
    three.AddChannel(kQosStateUpdate);
    ConnectionConfig oneChannel;
    oneChannel.AddChannel(kQosUnreliable);
    oneChannel.SetPacketSize(1800);
    oneChannel.m_MinUpdateTimeout = 4;
    ConnectionConfig twoChannels;
    twoChannels.AddChannel(kQosUnreliable);
    twoChannels.AddChannel(kQosUnreliable);
    twoChannels.m_ConnectTimeout = 9000;

    HostTopology topology(three, 10);
    topology.AddSpecialConnectionConfig(oneChannel);
    topology.AddSpecialConnectionConfig(twoChannels);
    HostConfiguration frozen(topology);
    EXPECT_EQ(frozen.m_SlotCount, 13);
    EXPECT_EQ(frozen.m_ChannelTotal, 11u * 3 + 1 + 2);
    EXPECT_EQ(frozen.m_LargestPacketSize, 1800);
    EXPECT_EQ(frozen.m_SmallestMinUpdateTimeout, 4);
    // Default horizon: largest timeout 5000 (relay intervals) + 10; the special one 9000 + 10.
    EXPECT_EQ(frozen.m_Default.m_TimeoutHorizon, 5010u);
    EXPECT_EQ(frozen.m_LargestTimeoutHorizon, 9010u);
    EXPECT_EQ(&frozen.ConfigForSlot(1), &frozen.m_Specials[0]);
    EXPECT_EQ(&frozen.ConfigForSlot(2), &frozen.m_Specials[1]);
    EXPECT_EQ(&frozen.ConfigForSlot(3), &frozen.m_Default);
    EXPECT_EQ(&frozen.ConfigForSlot(0), &frozen.m_Default);
    EXPECT_EQ(frozen.m_Default.m_ChannelCount, 3);
}

TEST(QNetConfig, TopologyCountIsTakenModulo65536)
{
    HostTopology topology(ConnectionConfig(), 65536 + 7);
    EXPECT_EQ(topology.m_MaxDefaultConnections, 7);
}
