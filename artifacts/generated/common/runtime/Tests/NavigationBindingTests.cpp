// The navigation bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings, the navigation module's
// among them): the records' layouts, an agent's clamps and neutral values off the mesh, a
// destroyed agent, a new path, the crowd settings' clamps, obstacle sizes and a link component;
// and the five tables' names in their order.

#include "Navigation/NavMeshManager.h"
#include "NavMeshAgentModuleBindings.gen.h"
#include "NavMeshModuleBindings.gen.h"
#include "NavMeshObstacleModuleBindings.gen.h"
#include "NavMeshPathModuleBindings.gen.h"
#include "OffMeshLinkModuleBindings.gen.h"
#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Names(const char* const* table)
{
    std::vector<std::string> names;
    for (; *table != nullptr; ++table)
        names.push_back(*table);
    return names;
}

TEST(NavigationBindings, ScriptsSeeTheRecordsTheAgentAndTheComponents)
{
    const bool made = GetNavMeshManager() == nullptr;
    if (made)
        CreateNavMeshManager();
    const std::vector<std::string> expected = {
        "hit 36 12 24 28 32",
        "link 40 16 28",
        "agent 0.5 99 5 0 False PathInvalid True",  // priority and speed clamped; off the mesh
        "destroyed NullReferenceException",
        "path PathInvalid 0 0 0",
        "settings 0 0",
        "sample False Infinity",                     // no mesh: nothing found
        "obstacle 2 4 6 3 Box",
        "offmeshlink 3 3 True True True",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("NavigationBindings")), expected);
    if (made)
        DestroyNavMeshManager();
}

TEST(NavigationBindings, TheFiveTablesHoldTheirNamesInOrder)
{
    const std::vector<std::string> mesh = Names(kNavMeshBindingNames), path = Names(kNavMeshPathBindingNames),
                                   agent = Names(kNavMeshAgentBindingNames), obstacle = Names(kNavMeshObstacleBindingNames),
                                   link = Names(kOffMeshLinkBindingNames);
    EXPECT_EQ(mesh.size() + path.size() + agent.size() + obstacle.size() + link.size(), 132u);
    ASSERT_EQ(mesh.size(), 18u);
    EXPECT_EQ(mesh.front(), "QorvaEngine.NavMesh::INTERNAL_CALL_Raycast");
    EXPECT_EQ(mesh.back(), "QorvaEngine.NavMesh::GetPathfindingIterationsPerFrame");
    ASSERT_EQ(path.size(), 6u);
    EXPECT_EQ(path.front(), "QorvaEngine.NavMeshPath::.ctor");
    ASSERT_EQ(agent.size(), 68u);
    EXPECT_EQ(agent.front(), "QorvaEngine.NavMeshAgent::INTERNAL_CALL_SetDestination");
    EXPECT_EQ(agent[41], "QorvaEngine.NavMeshAgent::SetLayerCost");
    EXPECT_EQ(agent.back(), "QorvaEngine.NavMeshAgent::get_isOnNavMesh");
    ASSERT_EQ(obstacle.size(), 21u);
    EXPECT_EQ(obstacle.back(), "QorvaEngine.NavMeshObstacle::FitExtents");
    ASSERT_EQ(link.size(), 19u);
    EXPECT_EQ(link.front(), "QorvaEngine.OffMeshLinkData::GetOffMeshLinkInternal");
    EXPECT_EQ(link.back(), "QorvaEngine.OffMeshLink::set_endTransform");
}
}  // namespace
