/*
 * Checks a table of start and stop callbacks that run in the order of an integer key, and a holder
 * that creates and destroys one object through such callbacks. Probes passed as user data write
 * their events to a shared recorder, and the tests compare that sequence with the expected one.
 * Most tests use a table of their own; the death test fills the process-wide table in a child
 * process.
 */
#include "Foundation/Startup/StartupTable.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    struct Recorder
    {
        std::vector<std::string> events;
    };

    // User data for one table entry. The table keeps only its address, so a probe must outlive the
    // runs and must not move. The last three fields are set just for probes that register another
    // one while starting.
    struct Probe
    {
        Recorder* recorder;
        std::string name;
        StartupTable* table = nullptr;
        Probe* child = nullptr;
        int childOrder = 0;
    };

    // Records its own start before registering the child, so the child's event can only come
    // later. The registration happens while the table is still running its start pass, and the
    // child gets no stop function.
    void ProbeStart(void* p)
    {
        Probe& probe = *static_cast<Probe*>(p);
        probe.recorder->events.push_back("start " + probe.name);
        if (probe.child != nullptr)
            probe.table->Register(&ProbeStart, nullptr, probe.childOrder, probe.child);
    }

    void ProbeStop(void* p)
    {
        Probe& probe = *static_cast<Probe*>(p);
        probe.recorder->events.push_back("stop " + probe.name);
    }
}

TEST(StartupTable, StartsInKeyOrderAndStopsInReverse)
{
    Recorder rec;
    StartupTable table{};
    Probe minus{ &rec, "-1" }, plus{ &rec, "1" }, zeroA{ &rec, "0a" }, zeroB{ &rec, "0b" };
    // Registered as -1, 1, 0a, 0b, which is not key order, so the expected sequence appears only
    // if the table sorts.
    table.Register(&ProbeStart, &ProbeStop, -1, &minus);
    table.Register(&ProbeStart, &ProbeStop, 1, &plus);
    table.Register(&ProbeStart, &ProbeStop, 0, &zeroA);
    table.Register(&ProbeStart, &ProbeStop, 0, &zeroB);

    table.RunInitEntries();
    // The two entries of key 0 start in the order they registered; stop is the exact reverse of start.
    EXPECT_EQ((std::vector<std::string>{ "start -1", "start 0a", "start 0b", "start 1" }), rec.events);
    std::vector<std::string> started(rec.events.begin(), rec.events.end());
    rec.events.clear();
    table.RunCleanupEntries();
    ASSERT_EQ(4u, rec.events.size());
    // substr(6) cuts off "start ", and the index runs backwards: for i = 0, "start 1" at position
    // 3 becomes "stop 1".
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ("stop " + started[3 - i].substr(6), rec.events[i]);
}

TEST(StartupTable, EntriesStartOnceAndStopEvenWhenNeverStarted)
{
    Recorder rec;
    StartupTable table{};
    Probe a{ &rec, "a" }, stopOnly{ &rec, "stopOnly" };
    table.Register(&ProbeStart, &ProbeStop, 0, &a);
    table.Register(nullptr, &ProbeStop, 0, &stopOnly);
    table.RunInitEntries();
    table.RunInitEntries();
    // The second run adds nothing, and the entry without a start function leaves no event.
    EXPECT_EQ((std::vector<std::string>{ "start a" }), rec.events);
    rec.events.clear();
    table.RunCleanupEntries();
    ASSERT_EQ(2u, rec.events.size());
    // Both entries have key 0. The test asks only that each stops once, not which comes first.
    EXPECT_NE(rec.events[0], rec.events[1]);
    EXPECT_TRUE(table.GetEntry(0).started || table.GetEntry(1).started);
}

TEST(StartupTable, EntryRegisteredByAStartFunctionStartsInTheSamePassAfterTheSortedOnes)
{
    Recorder rec;
    StartupTable table{};
    Probe late{ &rec, "late(-5)" };
    // The child's key of -5 is lower than both registered keys, yet it starts last, because the
    // sort takes place before the pass and the new entry is appended during it.
    Probe parent{ &rec, "parent(0)", &table, &late, -5 };
    Probe other{ &rec, "other(2)" };
    table.Register(&ProbeStart, nullptr, 0, &parent);
    table.Register(&ProbeStart, nullptr, 2, &other);
    table.RunInitEntries();
    EXPECT_EQ((std::vector<std::string>{ "start parent(0)", "start other(2)", "start late(-5)" }), rec.events);

    // A second run sorts again and starts nothing that has started.
    rec.events.clear();
    table.RunInitEntries();
    EXPECT_TRUE(rec.events.empty());
    // The sort at the beginning of the second run has moved the late entry to the front, although
    // it had already started.
    EXPECT_EQ(-5, table.GetEntry(0).order);
}

TEST(StartupTable, EntriesOfEqualKeyStartInRegistrationOrderAsAStableSortOrdersThem)
{
    // A full table of few distinct keys, registered in a scrambled order; the reference is
    // std::stable_sort of the registration list by key.
    Recorder rec;
    StartupTable table{};
    std::vector<Probe> probes;
    probes.reserve(StartupTable::kMaxEntries);
    std::vector<std::pair<int, std::string>> reference;
    uint32_t state = 12345;
    for (int i = 0; i < StartupTable::kMaxEntries; ++i)
    {
        // A fixed starting value and unsigned wraparound give the same keys on every run.
        state = state * 1103515245u + 12345u;
        // The remainder is 0 to 6, so keys run from -3 to 3 and 400 entries share seven of them.
        // In the first round the state is 3554416254, shifted 54236, which divides by 7, so the
        // key is -3. The cast comes before the subtraction, which would otherwise wrap in unsigned
        // arithmetic.
        const int key = static_cast<int>((state >> 16) % 7) - 3;
        probes.push_back(Probe{ &rec, std::to_string(i) });
        reference.emplace_back(key, "start " + std::to_string(i));
    }
    // Registration waits until the probe vector is complete, since the table holds addresses of
    // its elements and growth could move them.
    for (int i = 0; i < StartupTable::kMaxEntries; ++i)
        table.Register(&ProbeStart, nullptr, reference[static_cast<size_t>(i)].first, &probes[static_cast<size_t>(i)]);
    // Compares keys only. Comparing whole pairs would break ties by text and put "start 10" before
    // "start 2".
    std::stable_sort(reference.begin(), reference.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    table.RunInitEntries();
    ASSERT_EQ(reference.size(), rec.events.size());
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(reference[i].second, rec.events[i]) << "position " << i;
}

TEST(StartupTable, ASecondPassKeepsLateEntriesBehindEarlierOnesOfTheirKey)
{
    // An entry registered by a start function with the key of earlier entries sorts behind them
    // when the table is sorted again, and an entry registered after that pass behind it.
    Recorder rec;
    StartupTable table{};
    Probe late{ &rec, "late(1)" };
    Probe parent{ &rec, "parent(0)", &table, &late, 1 };
    Probe firstOne{ &rec, "first(1)" }, secondOne{ &rec, "second(1)" }, afterwards{ &rec, "afterwards(1)" };
    table.Register(&ProbeStart, nullptr, 1, &firstOne);
    table.Register(&ProbeStart, nullptr, 0, &parent);
    table.Register(&ProbeStart, nullptr, 1, &secondOne);
    table.RunInitEntries();
    table.Register(&ProbeStart, nullptr, 1, &afterwards);
    table.RunInitEntries();
    // The recorder is not emptied between the runs, so this covers both: the first four events
    // come from the first pass, the last from the second.
    EXPECT_EQ((std::vector<std::string>{ "start parent(0)", "start first(1)", "start second(1)", "start late(1)",
                                         "start afterwards(1)" }),
              rec.events);
    ASSERT_EQ(5u, table.GetCount());
    EXPECT_EQ(&parent, table.GetEntry(0).userData);
    EXPECT_EQ(&firstOne, table.GetEntry(1).userData);
    EXPECT_EQ(&secondOne, table.GetEntry(2).userData);
    EXPECT_EQ(&late, table.GetEntry(3).userData);
    EXPECT_EQ(&afterwards, table.GetEntry(4).userData);
}

TEST(StartupTable, FourHundredEntriesFit)
{
    Recorder rec;
    StartupTable table{};
    Probe p{ &rec, "p" };
    // One probe can serve all entries because it only logs; the keys repeat 0, 1, 2.
    for (int i = 0; i < StartupTable::kMaxEntries; ++i)
        table.Register(&ProbeStart, nullptr, i % 3, &p);
    EXPECT_EQ(400u, table.GetCount());
    table.RunInitEntries();
    EXPECT_EQ(400u, rec.events.size());
}

TEST(StartupTableDeathTest, FourHundredAndFirstRegistrationEndsTheProcessWithMinusOne)
{
    // In this style the child process runs the test binary anew, so threads already running in the
    // parent do not disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the parent's table is not filled. An exit code of
    // -1 is reported as its low 8 bits, 255. If the extra registration returned, exit(0) would
    // give another code and the test would fail.
    EXPECT_EXIT(
        {
            // The process table already holds the engine's own registrations: fill it up.
            while (GetStartupTable().GetCount() < StartupTable::kMaxEntries)
                RegisterInitCleanupCallback(nullptr, nullptr, 0, nullptr);
            RegisterInitCleanupCallback(nullptr, nullptr, 0, nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "");
}

namespace
{
    // The counters are static, so they must be reset before a test relies on them. The value 42
    // shows that the constructor really ran on the holder's memory.
    struct Counted
    {
        static int constructed;
        static int destroyed;
        Counted() { ++constructed; }
        ~Counted() { ++destroyed; }
        int value = 42;
    };
    int Counted::constructed = 0;
    int Counted::destroyed = 0;
}

TEST(StartupTable, HolderCreatesOnceAndStopsOnce)
{
    Counted::constructed = Counted::destroyed = 0;
    StaticObjectHolder holder{};
    holder.Init(kMemUtility, 16, "LogMessages", "");
    EXPECT_STREQ("LogMessages", holder.rootName);
    EXPECT_STREQ("", holder.areaName);

    StartupTable table{};
    table.Register(&StaticObjectHolder::Create<Counted>, &StaticObjectHolder::Destroy<Counted>, 0, &holder);
    table.RunInitEntries();
    // A direct second call finds the object already there and constructs nothing.
    StaticObjectHolder::Create<Counted>(&holder);
    EXPECT_EQ(1, Counted::constructed);
    ASSERT_NE(nullptr, holder.object);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(holder.object) % 16);
    EXPECT_EQ(42, holder.Get<Counted>()->value);

    table.RunCleanupEntries();
    EXPECT_EQ(nullptr, holder.object);
    // The object is already gone, so another cleanup must leave the destroyed count at 1.
    table.RunCleanupEntries();
    EXPECT_EQ(1, Counted::destroyed);
    EXPECT_EQ(nullptr, holder.object);

    // A holder without start function creates its object on first use.
    EXPECT_EQ(42, holder.GetOrCreate<Counted>().value);
    EXPECT_EQ(2, Counted::constructed);
    // This object was created after the cleanup runs, so the test destroys it itself.
    StaticObjectHolder::Destroy<Counted>(&holder);
}

TEST(StartupTable, HolderNamesAreCutAt31Characters)
{
    StaticObjectHolder holder{};
    holder.Init(kMemManager, 16, "0123456789012345678901234567890123456789", "AssetBundleManager");
    // Of the 40 characters given, 31 remain, which with the terminator makes 32. The 18-character
    // area name is kept whole.
    EXPECT_EQ(std::string("0123456789012345678901234567890"), holder.rootName);
    EXPECT_STREQ("AssetBundleManager", holder.areaName);
}
