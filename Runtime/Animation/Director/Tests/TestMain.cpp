// The main of director_tests: the memory manager and object system as the player starts them, the
// job system's workers, the director classes and one test player class.
#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/Tests/DirectorTestSupport.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Tests/TestProgramMain.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"

#include <gtest/gtest.h>

namespace
{
class DirectorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CreateJobSystem("Qorva Job System", "Worker Thread", 3);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterDirectorTestClasses();
        Object::InitializeAllClasses();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }
    void TearDown() override { DestroyJobSystem(); }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<DirectorEnvironment>});
}
