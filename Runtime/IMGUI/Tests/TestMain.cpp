#include "Foundation/Tests/TestProgramMain.h"
#include "IMGUI/GUIState.h"

#include <gtest/gtest.h>

namespace
{
// The eight GUI states, as the module makes them when it starts.
class IMGUIEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (int d = 0; d < kGUIDisplayCount; ++d)
            CreateGUIState(d);
    }
    void TearDown() override
    {
        for (int d = 0; d < kGUIDisplayCount; ++d)
            DestroyGUIState(d);
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<IMGUIEnvironment>});
}
