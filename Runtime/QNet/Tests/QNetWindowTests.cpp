#include "QNet/QNetConnection.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A receive window of 32 bits whose newest id is `newest`, every id before it received except
// those listed.
QNetConnection WindowAt(uint16_t newest, std::initializer_list<uint16_t> missing = {})
{
    QNetConnection connection;
    connection.m_Window = 32;
    connection.m_ReceivedNewest = newest;
    connection.m_ReceivedMask = 0xFFFFFFFFull;
    for (uint16_t id : missing)
        connection.m_ReceivedMask &= ~(1ull << uint16_t(newest - id));
    return connection;
}

bool Take(QNetConnection& connection, uint16_t id)
{
    if (!connection.TestReliableId(id))
        return false;
    connection.MarkReliableId(id);
    return true;
}
}  // namespace

TEST(QNetWindows, ReliableReceiveWindowRules)
{
    QNetReportCapture capture;
    QNetConnection window = WindowAt(100, {97});
    EXPECT_TRUE(Take(window, 128)) << "97 becomes the oldest bit";
    EXPECT_EQ(window.m_ReceivedNewest, 128);
    EXPECT_FALSE(Take(window, 129));
    EXPECT_EQ(capture.Count("Warning: not all old messages was acknowledged"), 1);
    EXPECT_TRUE(Take(window, 97));
    EXPECT_TRUE(Take(window, 129)) << "once 97 arrived";
    EXPECT_FALSE(Take(window, 129)) << "a duplicate";
    EXPECT_FALSE(Take(window, 129 - 40));
    EXPECT_EQ(capture.Count("Warning: receive reliable message older then window size"), 1);
    EXPECT_FALSE(Take(window, 129 + 33));
    EXPECT_EQ(capture.Count("Warning: receive reliable message younger than window size last was {129} incoming is {162}"), 1);

    QNetConnection full = WindowAt(500);
    EXPECT_TRUE(Take(full, 532)) << "N + 32 when all 32 older bits are set";
    for (uint16_t id = 501; id < 532; ++id)
        EXPECT_TRUE(full.TestReliableId(id)) << "reported as not received: " << id;
    EXPECT_EQ(full.m_ReceivedMask, 1ull);

    QNetConnection wrap = WindowAt(65534);
    for (uint16_t id : {uint16_t(65535), uint16_t(0), uint16_t(1)})
        EXPECT_TRUE(Take(wrap, id)) << "ids wrap: " << id;
    EXPECT_FALSE(Take(wrap, 65535)) << "still a duplicate after the wrap";
    EXPECT_EQ(wrap.m_ReceivedNewest, 1);
    EXPECT_EQ(wrap.m_AckDue, 3);

    QNetConnection fresh;
    fresh.m_Window = 64;
    fresh.m_ReceivedNewest = 0;
    fresh.m_ReceivedMask = ~0ull;
    EXPECT_TRUE(Take(fresh, 1)) << "the first reliable message after a reset carries 1";
    EXPECT_EQ(fresh.m_ReceivedMask, ~0ull);
}

TEST(QNetWindows, PacketSequenceWindow)
{
    QNetReportCapture capture;
    QNetConnection connection;
    uint32_t lost = 0;
    EXPECT_TRUE(connection.CheckPacketSequence(7, &lost)) << "off before the handshake";
    connection.m_SequenceWindowOn = true;
    connection.m_SequenceNewest = 65530;
    connection.m_SequenceMask = 0xFFFFFFFFu;
    struct Step
    {
        uint16_t sequence;
        bool accepted;
        uint32_t lost;
    };
    const Step steps[] = {
        {65530, true, 0},  // the newest again
        {65533, true, 2},  // two lost before it
        {65531, true, 0},  // one of them comes late
        {65531, false, 0}, // and again: a duplicate
        {2, true, 4},      // across the wrap
        {40, true, 0},     // 38 ahead: the window restarts
        {39, true, 0},
        {39, false, 0},
        {7, true, 0},      // 33 behind: accepted, not counted
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(connection.CheckPacketSequence(step.sequence, &lost), step.accepted) << step.sequence;
        EXPECT_EQ(lost, step.lost) << step.sequence;
    }
}
