#pragma once
// The start of a test program as the player's start-up takes it: this thread is the main thread,
// the memory manager is active and, where the program asks, the start-up table has run; then
// GoogleTest reads its arguments and runs every test, after the program's environment is set up.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

struct TestProgramStart
{
    bool staticInitEntries = false;                        // run the start-up table
    ::testing::Environment* (*environment)() = nullptr;  // makes the program's environment, if any
};

// The environment factory for an environment class with a default constructor.
template<class Environment>
::testing::Environment* MakeTestEnvironment()
{
    return new Environment;
}

inline int RunTestProgram(int argc, char** argv, const TestProgramStart& start = {})
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    if (start.staticInitEntries)
        RunStaticInitEntries();
    ::testing::InitGoogleTest(&argc, argv);
    if (start.environment != nullptr)
        ::testing::AddGlobalTestEnvironment(start.environment());
    return RUN_ALL_TESTS();
}
