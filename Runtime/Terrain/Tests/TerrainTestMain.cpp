// The main of terrain_tests: records the main thread and starts the memory manager as the player does.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
