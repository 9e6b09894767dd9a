/*
 * Drives bare QNetConnection objects through their two receive windows, with fields set by hand in
 * place of a handshake. For reliable messages, WindowAt builds a starting state and Take joins the
 * test and the mark, so a refused id is never marked. For packets, CheckPacketSequence judges and
 * records in one call and reports the change in losses, which CountPacket adds to the statistics.
 * Both windows work on 16-bit numbers that wrap, so cases cross 65535, and a seeded stream checks
 * the packet window against a set.
 */
#include "QNet/QNetConnection.h"
#include "QNetTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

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
    // Bit n of the mask stands for the id n before the newest, so 97 under a newest of 100 clears
    // bit 3. The cast brings the distance back to 16 bits after integer promotion, which keeps it
    // right across the wrap. A listed id must be less than 32 behind.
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
    // Moving 28 ahead shifts the gap at 97 from bit 3 to bit 31, the last place in a window of 32.
    // Id 129 would push it out while still missing, so it is refused until 97 has been taken.
    EXPECT_TRUE(Take(window, 128)) << "97 becomes the oldest bit";
    EXPECT_EQ(window.m_ReceivedNewest, 128);
    EXPECT_FALSE(Take(window, 129));
    EXPECT_EQ(capture.Count("Warning: not all old messages was acknowledged"), 1);
    EXPECT_TRUE(Take(window, 97));
    EXPECT_TRUE(Take(window, 129)) << "once 97 arrived";
    EXPECT_FALSE(Take(window, 129)) << "a duplicate";
    // 89 is 40 behind the newest and 162 is 33 ahead; each falls outside on its own side and has
    // its own warning.
    EXPECT_FALSE(Take(window, 129 - 40));
    EXPECT_EQ(capture.Count("Warning: receive reliable message older then window size"), 1);
    EXPECT_FALSE(Take(window, 129 + 33));
    EXPECT_EQ(capture.Count("Warning: receive reliable message younger than window size last was {129} incoming is {162}"), 1);

    QNetConnection full = WindowAt(500);
    EXPECT_TRUE(Take(full, 532)) << "N + 32 when all 32 older bits are set";
    // The jump by 32 shifted out every old bit and left only bit 0, for 532 itself. The 31 ids in
    // between must still count as new.
    for (uint16_t id = 501; id < 532; ++id)
        EXPECT_TRUE(full.TestReliableId(id)) << "reported as not received: " << id;
    EXPECT_EQ(full.m_ReceivedMask, 1ull);

    QNetConnection wrap = WindowAt(65534);
    for (uint16_t id : {uint16_t(65535), uint16_t(0), uint16_t(1)})
        EXPECT_TRUE(Take(wrap, id)) << "ids wrap: " << id;
    EXPECT_FALSE(Take(wrap, 65535)) << "still a duplicate after the wrap";
    EXPECT_EQ(wrap.m_ReceivedNewest, 1);
    // Three ids were marked; the repeated 65535 stopped at the test and added nothing.
    EXPECT_EQ(wrap.m_AckDue, 3);

    QNetConnection fresh;
    fresh.m_Window = 64;
    fresh.m_ReceivedNewest = 0;
    // With every bit set, nothing before id 1 counts as missing and holds the window back.
    // Shifting by one and setting bit 0 gives the same full mask.
    fresh.m_ReceivedMask = ~0ull;
    EXPECT_TRUE(Take(fresh, 1)) << "the first reliable message after a reset carries 1";
    EXPECT_EQ(fresh.m_ReceivedMask, ~0ull);
}

// A number the window passes over counts as lost; one that arrives after a later one fills its place
// and takes the count back; any packet already received, the newest included, is a duplicate.
TEST(QNetWindows, PacketSequenceWindow)
{
    QNetConnection connection;
    int32_t lost = 0;
    EXPECT_TRUE(connection.CheckPacketSequence(7, &lost)) << "off before the handshake";
    EXPECT_TRUE(connection.CheckPacketSequence(7, &lost)) << "off: nothing is a duplicate";
    connection.m_SequenceWindowOn = true;
    connection.m_SequenceNewest = 65530;
    connection.m_SequenceMask = 0xFFFFFFFFu;
    struct Step
    {
        uint16_t sequence;
        bool accepted;
        int32_t lost;
        const char* what;
    };
    // Each step starts from the state the previous one left, so their order matters. Moving ahead
    // loses the distance less one: 65533 to 2 is 5 ahead and gives 4. The jump from 40 to 100
    // gives 31 and not 59, because only the places of the restarted window are counted.
    const Step steps[] = {
        {65530, false, 0, "the newest again: a duplicate"},
        {65533, true, 2, "two passed over"},
        {65531, true, -1, "one of them comes late and fills its place"},
        {65531, false, 0, "and again: a duplicate"},
        {65533, false, 0, "the newest again, after a late one"},
        {2, true, 4, "across the wrap: 65534, 65535, 0 and 1 passed over"},
        {0, true, -1, "late across the wrap"},
        {34, true, 31, "32 ahead"},
        {33, true, -1, "late, just behind the newest"},
        {40, true, 5, "35 to 39"},
        {7, false, 0, "33 behind: beyond the window, so possibly a duplicate: dropped"},
        {8, false, 0, "32 behind: just beyond the window, dropped too"},
        {100, true, 31, "60 ahead: the window restarts, its 31 older places passed over"},
        {99, true, -1, "late after the restart"},
        {99, false, 0, "a duplicate after the restart"},
        {100, false, 0, "the newest after the restart"},
        {69, true, -1, "the oldest place of the window"},
        {68, false, 0, "just beyond it: dropped"},
        {uint16_t(100 - 1000), false, 0, "1,000 behind: dropped"},
    };
    uint32_t stale = 0;
    for (const Step& step : steps)
    {
        // Worked out before the call, which may move the newest number. A wrapped distance under
        // 32768 means behind, anything larger means ahead: 40 - 8 is 32 and beyond the window,
        // while 40 - 100 wraps to 65476 and is not.
        const bool beyond = uint16_t(connection.m_SequenceNewest - step.sequence) >= 32 &&
                            uint16_t(connection.m_SequenceNewest - step.sequence) < 32768;
        EXPECT_EQ(connection.CheckPacketSequence(step.sequence, &lost), step.accepted) << step.what;
        EXPECT_EQ(lost, step.lost) << step.what;
        stale += beyond ? 1 : 0;
        EXPECT_EQ(connection.m_StalePackets, stale) << step.what << ": the drops beyond the window are counted";
    }
    EXPECT_EQ(stale, 4u);

    // The counters: a late packet was expected already and takes its loss back, never below 0.
    connection.m_LostPackets = connection.m_ExpectedPackets = connection.m_TotalLost = 0;
    // Three passed over plus the packet itself make 4 expected. The late packet then leaves that
    // figure alone and lowers both loss counts from 3 to 2.
    connection.CountPacket(3);
    connection.CountPacket(-1);
    EXPECT_EQ(connection.m_LostPackets, 2u);
    EXPECT_EQ(connection.m_ExpectedPackets, 4u);
    EXPECT_EQ(connection.m_TotalLost, 2u);
    connection.m_LostPackets = 0;
    connection.CountPacket(-1);
    EXPECT_EQ(connection.m_LostPackets, 0u) << "the figure's period restarted meanwhile";
    EXPECT_EQ(connection.m_TotalLost, 1u);
}

// Against a plain model (a set of the numbers received): a seeded stream with loss, duplicates and
// reordering refuses exactly the repeats, and the counts it gives add up to the numbers that never
// came, however late the others were.
TEST(QNetWindows, PacketSequenceWindowAgainstAPlainModel)
{
    for (const uint32_t seed : {1u, 7u, 1234u})
    {
        QNetConnection connection;
        connection.m_SequenceWindowOn = true;
        // Seeds 1 and 7 start at 65001 and 65007, so their streams cross the wrap; seed 1234
        // starts at 698 after the cast and does not.
        const uint16_t first = uint16_t(65000 + seed);
        connection.m_SequenceNewest = first;
        connection.m_SequenceMask = 0xFFFFFFFFu;
        std::vector<uint16_t> wire, dropped;
        uint32_t state = seed;
        // Unsigned overflow is defined, so a seed gives the same stream on every platform. The
        // upper half is used because the low bits of such a generator repeat after short periods.
        auto next = [&] {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % 100;
        };
        for (uint32_t i = 1; i <= 3000; ++i)
        {
            const uint16_t s = uint16_t(first + i);
            const uint32_t roll = next();
            if (roll < 5)
            {
                dropped.push_back(s);
                continue;
            }
            wire.push_back(s);
            if (roll < 7)
                wire.push_back(s);  // duplicated
        }
        // Reordering: 10 % of the packets swap with one up to 8 places later.
        for (size_t i = 0; i + 8 < wire.size(); ++i)
            if (next() < 10)
                std::swap(wire[i], wire[i + 1 + next() % 8]);
        std::set<uint16_t> received;
        int32_t lost = 0, counted = 0, lowest = 0;
        uint32_t refused = 0, repeats = 0;
        for (const uint16_t s : wire)
        {
            // The 3000 numbers of a stream are all different in 16 bits, so one already in the set
            // is a true repeat.
            const bool repeat = !received.insert(s).second;
            repeats += repeat ? 1 : 0;
            const bool accepted = connection.CheckPacketSequence(s, &lost);
            // This holds only while the reordering stays inside the window: a first arrival 32 or
            // more behind the newest would be refused without being a repeat.
            EXPECT_EQ(accepted, !repeat) << "seed " << seed << " number " << s;
            refused += accepted ? 0 : 1;
            counted += lost;
            lowest = std::min(lowest, counted);
        }
        EXPECT_EQ(refused, repeats) << "seed " << seed;
        // A late packet may only take back a loss counted earlier, so the running sum must not dip
        // below zero at any point.
        EXPECT_GE(lowest, 0) << "seed " << seed;
        // The numbers dropped before the last one received are what the window passed over.
        int32_t passed = 0;
        // Numbers dropped after the last newest one were not passed over and must not count. With
        // a newest of 464, a dropped 465 gives 65535 and is left out.
        for (const uint16_t s : dropped)
            passed += uint16_t(connection.m_SequenceNewest - s) < 32768 ? 1 : 0;
        EXPECT_EQ(counted, passed) << "seed " << seed;
        EXPECT_GT(passed, 100);
    }
}
