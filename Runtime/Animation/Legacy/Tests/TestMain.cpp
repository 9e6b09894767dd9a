// The main of animationlegacy_tests: the object system with the clip, Animation and test classes,
// the binding services, and a clock of the tests' own in place of the time manager.
#include <gtest/gtest.h>

#include "Animation/AnimationClasses.h"
#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/LegacyAnimationManager.h"
#include "Foundation/Tests/TestProgramMain.h"
#include "LegacyTestSupport.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Renderers/Renderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

namespace
{
class LegacyAnimationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterAnimationClasses();
        RegisterLegacyAnimationClasses();
        RegisterLegacyTestClasses();
        RegisterRendererClasses();  // watched renderers of culled components
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        StartAnimationServices();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        AnimationState::SetClock(TestClock::Now);
        LegacyAnimationManager::SetFixedStepQuery(TestClock::InFixedStep);
    }
    void TearDown() override
    {
        Animation::CleanupClass();
        StopAnimationServices();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv,
                          {.staticInitEntries = true, .environment = &MakeTestEnvironment<LegacyAnimationEnvironment>});
}
