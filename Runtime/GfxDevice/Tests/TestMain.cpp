// The main of gfxdevice_tests: records the main thread, activates the memory manager and runs the
// start-up table the way the player's start-up does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.staticInitEntries = true});
}
