// The culling group bindings called from C# in the hosted runtime, culled here between the calls
// with planes of our own (the environment of BindingHostedTests.cpp loads the assemblies and
// registers the bindings).

#include "RenderingBindingChecks.h"

#include "Foundation/Tests/LogEntryRecorder.h"
#include "Rendering/Culling/CullingGroup.h"
#include "Rendering/Culling/CullingParameters.h"
#include "Rendering/RenderManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Two planes keeping -40 <= x <= 40.
CullingParameters CullingGroupSlab()
{
    CullingParameters parameters;
    const Plane planes[2] = {Plane(1.0f, 0.0f, 0.0f, 40.0f), Plane(-1.0f, 0.0f, 0.0f, 40.0f)};
    parameters.SetCullingPlanes(planes, 2);
    return parameters;
}

// Spheres at x = 15, 10, 25, -50 and 5 (radius 1), bands at 10 and 20: the band counts the
// distances strictly below; beyond the last finite distance a sphere is invisible; visible
// spheres' events come first.
TEST(CullingGroupBindings, TheTargetCamerasCullingSetsStatesAndSendsEventsVisibleFirst)
{
    // The script's camera joins the render manager.
    if (GetRenderManagerPtr() == nullptr)
        CreateRenderManager();
    const std::string setup = RenderingCheck("CullingGroupSetup");
    const int camera = std::atoi(setup.c_str());
    ASSERT_NE(camera, 0) << setup;
    GetCullingGroupManager().CullAndSendEvents(CullingGroupSlab(), camera);
    EXPECT_EQ(RenderingLines(RenderingCheck("CullingGroupStates")),
              (std::vector<std::string>{"events 0:v1+ 1:v0+ 4:v0+ 2:-2 3:-2", "states v1 v0 -2 -2 v0", "visible 3 0,1,4", "band 2 2 2,3",
                                        "all from 3 2 bounded by 1 1"}));

    // Another camera only bands the spheres: no events, and no visibility.
    GetCullingGroupManager().CullAndSendEvents(CullingGroupSlab(), camera + 1000);
    EXPECT_EQ(RenderingLines(RenderingCheck("CullingGroupStates"))[0], "events ");
    EXPECT_EQ(RenderingLines(RenderingCheck("CullingGroupStates"))[1], "states -1 -0 -2 -2 -0");

    // With an infinite last distance the far sphere keeps its visibility; the changes since the
    // last report (the other camera's culling sent none) come as events.
    RenderingCheck("CullingGroupInfiniteLast");
    GetCullingGroupManager().CullAndSendEvents(CullingGroupSlab(), camera);
    EXPECT_EQ(RenderingLines(RenderingCheck("CullingGroupStates"))[0], "events 2:v1+ 3:-1");
    const int before = GetCullingGroupManager().GetGroupCount();
    RenderingCheck("CullingGroupDispose");
    EXPECT_EQ(GetCullingGroupManager().GetGroupCount(), before - 1);
}

TEST(CullingGroupBindings, RefusalsLogAndIndexChecksComeBeforeTheGroup)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {
        "count returned IndexOutOfRangeException: Sphere index is out of range.",
        "erased IndexOutOfRangeException: Sphere index is out of range.",
        "first index IndexOutOfRangeException: firstIndex must not be negative.",
        "enabled True False True",
        "disposed IndexOutOfRangeException: Sphere index is out of range. | NullReferenceException: GetRef | "
        "IndexOutOfRangeException: firstIndex must not be negative. | NullReferenceException: GetRef"};
    EXPECT_EQ(RenderingLines(RenderingCheck("CullingGroupRefusals")), expected);
    std::vector<std::string> messages;
    for (const auto& [message, type] : log.Entries())
        if (message.find("ounding") != std::string::npos || message.find("CullingGroup") != std::string::npos)
            messages.push_back(message);
    EXPECT_EQ(messages, (std::vector<std::string>{"Bounding sphere count must be less or equal to the bounding sphere array.",
                                                  "CullingGroup only supports a maximum of 127 bounding distances.",
                                                  "CullingGroup bounding distances must be sorted in ascending order.",
                                                  "CullingGroup index is out of bounds"}));
}
}  // namespace
