// The main of foundation_tests: records the main thread and activates the memory manager the way
// the player's start-up does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

// Under AddressSanitizer, allocations too large for any machine must fail the way they do in a
// normal run (null) instead of stopping the process: the out-of-memory tests depend on it.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
