#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(CreateParticleTestEnvironment());
    return RUN_ALL_TESTS();
}
