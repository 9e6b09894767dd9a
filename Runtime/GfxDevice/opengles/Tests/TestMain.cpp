// The main of gfxdevicegles_tests: records the main thread, activates the memory manager and runs
// the start-up table as the player does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.staticInitEntries = true});
}
