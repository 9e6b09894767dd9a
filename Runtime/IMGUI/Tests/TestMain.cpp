#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "IMGUI/GUIState.h"
#include "Text/TextRenderingModule.h"

#include <gtest/gtest.h>

namespace
{
// The object model with the text classes (styles measure with fonts), and the eight GUI states, as
// the module makes them when it starts.
class IMGUIEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel({.classes = {RegisterTextRenderingClasses}});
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
