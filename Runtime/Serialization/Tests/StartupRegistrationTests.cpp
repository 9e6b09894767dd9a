// Engine-wide state of the serialization, file and log code lives in start-up table entries: each
// is stopped (freed) by the table's stop pass while the memory manager still runs.

#include "Files/Archive/ArchiveRedirect.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Log/LogOnceSetEntry.h"
#include "Foundation/Startup/StartupTable.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SafeBinaryReadTablesEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const StartupTableEntry* FindStartupEntryStoppedBy(StartupTableFunc stop)
{
    StartupTable& table = GetStartupTable();
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        if (table.GetEntry(i).stop == stop)
            return &table.GetEntry(i);
    return nullptr;
}

TEST(StartupRegistrations, EngineWideTablesHaveTheirEntries)
{
    struct Expected
    {
        const char* what;
        StartupTableFunc start;
        StartupTableFunc stop;
    };
    const Expected expected[] = {
        {"converters and renames", &StartSafeBinaryReadTables, &StopSafeBinaryReadTables},
        {"logged-once set", &StartLogStringOnceSet, &StopLogStringOnceSet},
        {"archive redirect (made on demand)", nullptr, &StopArchiveRedirectEntry},
    };
    for (const Expected& e : expected)
    {
        const StartupTableEntry* entry = FindStartupEntryStoppedBy(e.stop);
        ASSERT_NE(nullptr, entry) << e.what;
        EXPECT_EQ(e.start, entry->start) << e.what;
        EXPECT_EQ(0, entry->order) << e.what;
        EXPECT_EQ(nullptr, entry->userData) << e.what;
    }
}

// The stop frees both tables: what was registered is gone and a later use starts empty; the start
// makes them again.
TEST(StartupRegistrations, StoppingTheSerializationTablesForgetsRenamesAndConverters)
{
    const AllowNameConversions savedRenames = GetGlobalAllowNameConversions();
    RegisterBuiltinSafeBinaryReadConverters();
    RegisterAllowNameConversion("StartupTablesProbe", "m_Old", "m_New");
    ASSERT_NE(nullptr, GetGlobalAllowNameConversions().Find("StartupTablesProbe", "m_New"));
    ASSERT_NE(nullptr, SafeBinaryRead::FindConverter("float", "double"));

    StopSafeBinaryReadTables(nullptr);
    StartSafeBinaryReadTables(nullptr);
    EXPECT_EQ(nullptr, GetGlobalAllowNameConversions().Find("StartupTablesProbe", "m_New"));
    EXPECT_EQ(nullptr, SafeBinaryRead::FindConverter("float", "double"));
    // Stopping twice is harmless (a never-made table is only forgotten).
    StopSafeBinaryReadTables(nullptr);
    StopSafeBinaryReadTables(nullptr);

    GetGlobalAllowNameConversions() = savedRenames;
    RegisterBuiltinSafeBinaryReadConverters();
    EXPECT_NE(nullptr, SafeBinaryRead::FindConverter("float", "double"));
}

std::vector<std::string>* gStartupProbeLines = nullptr;
void CollectStartupProbeLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gStartupProbeLines != nullptr && std::string(message.c_str()).find("startup-probe") != std::string::npos)
        gStartupProbeLines->push_back(message.c_str());
}

// While the set lives a message logs once; after the stop every call logs; the start brings the
// once-only rule back.
TEST(StartupRegistrations, TheLoggedOnceSetFollowsItsEntry)
{
    std::vector<std::string> lines;
    gStartupProbeLines = &lines;
    SetLogMessageListener(CollectStartupProbeLog);
    StartLogStringOnceSet(nullptr);
    LogStringOnce("startup-probe a", 4);
    LogStringOnce("startup-probe a", 4);
    StopLogStringOnceSet(nullptr);
    LogStringOnce("startup-probe b", 4);
    LogStringOnce("startup-probe b", 4);
    StartLogStringOnceSet(nullptr);
    LogStringOnce("startup-probe c", 4);
    LogStringOnce("startup-probe c", 4);
    SetLogMessageListener(nullptr);
    gStartupProbeLines = nullptr;
    EXPECT_EQ((std::vector<std::string>{"startup-probe a", "startup-probe b", "startup-probe b", "startup-probe c"}), lines);
}
}  // namespace
