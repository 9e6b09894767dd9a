// The reflection-probe, light-probe-group and proxy-volume bindings called from C# in the hosted
// runtime (the environment of BindingHostedTests.cpp loads the assemblies and registers the
// bindings).

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/ReflectionProbes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
bool ProbeLogHas(LogEntryRecorder& log, const std::string& text, int type)
{
    for (const auto& [message, logged] : log.Entries())
        if (message == text && logged == type)
            return true;
    return false;
}

TEST(ProbeBindings, SettingsReadBackAndTheBoundsFollowTheTransform)
{
    const std::vector<std::string> expected = {
        "defaults Baked OnAwake AllFacesAtOnce 128 10,10,10 True Skybox",
        // Position (1, 2, 3) moved by the centre (0.5, 0, -1); the extent is half the size, made positive.
        "bounds 1.5,2,2 2,1,3",
        // The far plane stays beyond the near one.
        "clip 5 True",
        "stored Card False 40 256 5 SolidColor 0.75 1.5 2 True 7 IndividualFaces",
        "cubemap sizes 16 2048"};
    EXPECT_EQ(RenderingLines(RenderingCheck("ProbeSettings")), expected);
}

TEST(ProbeBindings, TheTextureFollowsTheModeAndAnUnknownModeLogs)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"baked baked baked", "custom custom custom", "unknown True", "cleared True",
                                               // No "Hidden/CubeBlend" shader and no target: the blend refuses.
                                               "blend False"};
    EXPECT_EQ(RenderingLines(RenderingCheck("ProbeTextures")), expected);
    EXPECT_TRUE(ProbeLogHas(log, "Unknown probe mode: 5", LogTypeFromMode(kLogModeError)));
}

// A render asked twice while the first runs answers the same id and queues its steps once (one
// per face, then the two finishing steps); a disabled probe only warns.
TEST(ProbeBindings, ARunningRenderAnswersItsIdAgainAndADisabledProbeWarns)
{
    LogEntryRecorder log;
    const size_t before = GetReflectionProbeManager().GetQueuedStepCount();
    const std::vector<std::string> expected = {"twice True finished False", "disabled True finished False",
                                               "destroyed NullReferenceException: "};
    EXPECT_EQ(RenderingLines(RenderingCheck("ProbeRenders")), expected);
    EXPECT_EQ(GetReflectionProbeManager().GetQueuedStepCount() - before, 8u);
    EXPECT_TRUE(ProbeLogHas(log, "Attempting to update a disabled Reflection Probe. Action will be ignored.", LogTypeFromMode(kLogModeWarning)));
    // The destroyed probe's steps leave the queue with it (and no probe stays for later tests).
    EXPECT_EQ(RenderingCheck("ProbeRendersDone"), "destroyed True");
    EXPECT_EQ(GetReflectionProbeManager().GetQueuedStepCount(), before);
}

TEST(ProbeBindings, AGroupGivesNoPositionsAndAVolumeKeepsItsSettings)
{
    EXPECT_EQ(RenderingCheck("LightProbeGroupPositions"), "positions 0 fresh True");
    const std::vector<std::string> lines = RenderingLines(RenderingCheck("ProxyVolumeSettings"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Custom Custom CellCenter ViaScripting 2.5 8 2 16 3,4,5 1,0,-1");
    EXPECT_EQ(lines[1], std::string("supported ") + (LightProbeProxyVolume::IsFeatureSupported() ? "True" : "False"));
}
// Without the GI runtime's debug state (made only by editor views) every call is silent.
TEST(ProbeBindings, GIDebugViewsAreSilentWithoutTheirState)
{
    EXPECT_EQ(RenderingCheck("GIDebugViews"), "False False Charting");
}

// A renderer's closest reflection probes written into a script's list.
TEST(ProbeBindings, ClosestReflectionProbesFillTheScriptsList)
{
    EXPECT_EQ(RenderingLines(RenderingCheck("ClosestReflectionProbesAnswers")),
              (std::vector<std::string>{"BlendProbes 1 True 1", "Simple 1 True 1", "Off 0", "grown 1 True", "null ArgumentNullException",
                                        "destroyed NullReferenceException"}));
}
}  // namespace
