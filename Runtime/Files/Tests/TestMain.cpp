// The main of files_tests: records the main thread and starts the memory manager as the player's
// start-up does, then runs every test.
#include <gtest/gtest.h>

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    DestroyFileSystem();
    return result;
}
