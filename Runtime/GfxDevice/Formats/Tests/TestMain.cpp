// The main of gfxformats_tests: records the main thread and activates the memory manager the way
// the player's start-up does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
