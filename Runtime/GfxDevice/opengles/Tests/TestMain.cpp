// The main of gfxdevicegles_tests: records the main thread, activates the memory manager and runs
// the start-up table as the player does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
