// The main of animation_tests: records the main thread and activates the memory manager the way the
// player's start-up does, starts the object system with the animation classes, then runs every test.
#include <gtest/gtest.h>

#include "Animation/AnimationClasses.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

namespace
{
class AnimationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterAnimationClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        Object::CallInitializeClass();
        StartAnimationServices();
    }
    void TearDown() override { StopAnimationServices(); }
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new AnimationEnvironment);
    return RUN_ALL_TESTS();
}
