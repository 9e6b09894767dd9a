// The main of gfxformats_tests: records the main thread and activates the memory manager the way
// the player's start-up does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv);
}
