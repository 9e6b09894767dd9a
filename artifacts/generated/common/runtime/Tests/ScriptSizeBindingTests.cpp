// Sizes and times a script gives beyond what can be allocated or stepped through, called from C#
// in the hosted runtime: each is refused with a logged error and the old value stays, and every
// Simulate overload returns for endless and not-a-number times.

#include "RenderingBindingChecks.h"

#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A machine of 64 MiB for one script request, whatever the machine the tests run on.
struct ScopedScriptLimit
{
    ScopedScriptLimit() { SetScriptAllocationLimit(64u << 20); }
    ~ScopedScriptLimit() { SetScriptAllocationLimit(0); }
};

int CountStartingWith(const std::vector<std::pair<std::string, int>>& entries, const std::string& prefix)
{
    return int(std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first.rfind(prefix, 0) == 0 && e.second == 0; }));
}

TEST(ScriptSizeBindings, SizesPastTheMachineAreRefusedAndKeepTheOldValue)
{
    ScopedScriptLimit limit;
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"capacity True 64", "submeshes 2", "materials 2 1", "emitted 0 3"};
    EXPECT_EQ(RenderingLines(RenderingCheck("ScriptGivenSizes")), expected);
    const auto entries = log.Entries();
    const char* const refusals[] = {"Transform.hierarchyCapacity: 2147483647 needs more memory", "LineRenderer.SetVertexCount: 2147483647 needs more memory",
                                    "Mesh.subMeshCount: 2147483647 needs more memory", "CanvasRenderer.materialCount: 2147483647 needs more memory",
                                    "CanvasRenderer.popMaterialCount: 2147483647 needs more memory"};
    for (const char* refusal : refusals)
        EXPECT_EQ(CountStartingWith(entries, refusal), 1) << refusal;
    EXPECT_EQ(CountStartingWith(entries, "ParticleSystem.Emit: 2147483647 needs more memory"), 2);
    // The line kept its three positions: only index 3 is out of range.
    EXPECT_EQ(CountStartingWith(entries, "LineRenderer.SetPosition index out of bounds!"), 1);
}

TEST(ScriptSizeBindings, SimulateReturnsForEndlessAndNotANumberTimes)
{
    const std::vector<std::string> expected = {"1E+30 True True True True True", "Infinity True True True True True",
                                               "NaN True True True True True", "3.40282347E+38 True True True True True", "after True"};
    EXPECT_EQ(RenderingLines(RenderingCheck("SimulateEndlessTimes")), expected);
}
}  // namespace
