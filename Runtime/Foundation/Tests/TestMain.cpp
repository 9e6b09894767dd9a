// The main of foundation_tests: records the main thread and activates the memory manager the way
// the player's start-up does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Tests/TestProgramMain.h"

// Under AddressSanitizer, allocations too large for any machine must fail the way they do in a
// normal run (null) instead of stopping the process: the out-of-memory tests depend on it.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv);
}
