// The main of animation_tests: records the main thread and activates the memory manager the way the
// player's start-up does, starts the object system with the animation classes and the binding
// services, then runs every test.
#include <gtest/gtest.h>

#include "Animation/AnimationClasses.h"
#include "AnimatorTestSupport.h"
#include "BindingTestSupport.h"
#include "ControllerTestSupport.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Tests/TestProgramMain.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Lighting/Light.h"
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
        // The Animator's frame driver runs its batches on the job system.
        CreateJobSystem("Qorva Job System", "Worker Thread", 2);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterAnimationClasses();
        RegisterBindingTestClasses();
        RegisterAnimatorTestClasses();
        RegisterControllerTestClass();
        RegisterLightClass();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        // As in the player: the binding services exist before the classes initialise, so that the
        // classes' custom binding handlers reach them.
        StartAnimationServices();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }
    void TearDown() override
    {
        StopAnimationServices();
        DestroyJobSystem();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    // The start-up table: the shader property names of the material bindings.
    return RunTestProgram(argc, argv,
                          {.staticInitEntries = true, .environment = &MakeTestEnvironment<AnimationEnvironment>});
}
