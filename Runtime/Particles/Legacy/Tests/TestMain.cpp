#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

::testing::Environment* CreateLegacyParticleEnvironment();

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(CreateLegacyParticleEnvironment());
    return RUN_ALL_TESTS();
}
