#include "PlayerTestSupport.h"

#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/opengl/GLDisplayWindows.h"

#include <gtest/gtest.h>

#include <vector>

// The OpenGL core device opens no extra display. It says so for a display that could have one (not
// the main display, with a monitor, not yet open) and stays silent for the rest; it always answers
// false.
TEST(GLDisplayWindows, CoreDeviceRefusesExtraDisplaysWithOneError)
{
    DisplayInfo table[3] = {};
    for (int i = 0; i < 3; i++)
    {
        table[i].displayIndex = table[i].deviceDisplayIndex = i;
        table[i].systemWidth = table[i].renderingWidth = 800;
        table[i].systemHeight = table[i].renderingHeight = 600;
        table[i].systemX = 800 * i;
        table[i].hasMonitor = i != 2;
        table[i].mainDisplay = table[i].active = i == 0;
    }
    SetDisplayTableForTests(table, 3);
    std::vector<GLDisplayRecord> records;
    ResizeGLDisplayRecords(records);
    ASSERT_EQ(records.size(), 3u);
    for (const GLDisplayRecord& record : records)
        EXPECT_EQ(record.context, nullptr);
    GraphicsContext open;

    const struct
    {
        int index;
        bool recordOpen;
        bool logged;
    } cases[] = {
        {1, false, true},   // a second monitor
        {0, false, false},  // the main display
        {2, false, false},  // no monitor
        {3, false, false},  // past the table
        {-1, false, false},
        {1, true, false},   // its record already has a window and context
    };
    const char* text = "Multidisplay mode is not supported via OpenGL core on Windows.";
    for (const auto& c : cases)
    {
        records[1].context = c.recordOpen ? &open : nullptr;
        LogCapture log;
        EXPECT_FALSE(RefuseGLCoreMultiDisplay(records, c.index)) << c.index;
        EXPECT_EQ(log.Messages().size(), c.logged ? 1u : 0u) << c.index;
        EXPECT_EQ(log.Contains(text), c.logged) << c.index;
    }
    records[1].context = nullptr;
    ResetDisplayTableForTests();
}
