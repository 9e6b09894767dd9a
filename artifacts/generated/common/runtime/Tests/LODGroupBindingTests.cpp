// The LOD group bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings).

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Renderers/LODGroup.h"
#include "Renderers/LODGroupManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Groups register with the LOD group manager as in the player.
class LODGroupBindings : public ::testing::Test
{
protected:
    void SetUp() override { CreateLODGroupManager(); }

    static std::vector<std::string> Messages(LogEntryRecorder& log, int type)
    {
        std::vector<std::string> out;
        for (const auto& [message, logged] : log.Entries())
            if (logged == type && message.rfind("SetLODs", 0) == 0)
                out.push_back(message);
        return out;
    }
};

TEST_F(LODGroupBindings, LevelsAreClampedCheckedAndCut)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {
        // 1.5 is stored as 1; a renderer destroyed after the call reads back as null.
        "set 3 1/0/near 0.5/0/far,null 0.1/0/",
        "equal heights 3 1/0/near 0.5/0/far,null 0.1/0/",
        "nine 8 0.2 1",
        "null returned 0"};
    EXPECT_EQ(RenderingLines(RenderingCheck("LODLevels")), expected);
    EXPECT_EQ(Messages(log, LogTypeFromMode(kLogModeError)),
              (std::vector<std::string>{"SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level."}));
    EXPECT_EQ(Messages(log, LogTypeFromMode(kLogModeWarning)),
              (std::vector<std::string>{"SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"}));
}

// Forcing a level sets the manager's mask for the group; the level count warns and changes
// nothing; -1 clears it.
TEST_F(LODGroupBindings, ForcingALevelSetsTheManagersMask)
{
    RenderingCheck("LODLevels");
    auto* group = dynamic_cast<LODGroup*>(Object::IDToPointer(std::atoi(RenderingCheck("LODGroupID").c_str())));
    ASSERT_NE(group, nullptr);
    auto mask = [&] { return GetLODGroupManager().GetGroup(group->GetLODGroupIndex()).forcedMask; };
    RenderingCheck("LODForceLast");
    ASSERT_GT(group->GetLODGroupIndex(), 0);
    EXPECT_EQ(mask(), 4u);
    {
        LogEntryRecorder log;
        RenderingCheck("LODForceCount");
        EXPECT_EQ(Messages(log, LogTypeFromMode(kLogModeWarning)),
                  (std::vector<std::string>{"SetLODs: Attempting to force a LOD outside the number available LODs"}));
    }
    EXPECT_EQ(mask(), 4u);
    RenderingCheck("LODForceNone");
    EXPECT_EQ(mask(), 0u);
}

TEST_F(LODGroupBindings, SettingsAndTheCrossFadeDuration)
{
    const std::vector<std::string> expected = {"4 1,2,3 CrossFade True False",
                                               "duration 0 ArgumentException: Duration must be positive. 2.5",
                                               "duration -1 ArgumentException: Duration must be positive. 2.5",
                                               "duration NaN ArgumentException: Duration must be positive. 2.5",
                                               "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("LODSettings")), expected);
    EXPECT_FLOAT_EQ(GetLODGroupManager().GetCrossFadeAnimationDuration(), 2.5f);
}
}  // namespace
