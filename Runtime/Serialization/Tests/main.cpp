// The test program: starts the memory manager, the object model with the test classes and
// their transfer redirects, then runs the tests.

#include "Foundation/Tests/TestProgramMain.h"
#include "ObjectTestSupport.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
// Registers process-wide class data once for the whole run. There is no TearDown override, so
// nothing set up here is undone between tests.
class ObjectModelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        CreateCommonStringTable();
        RegisterAllClasses();
        RegisterInitializeClassCallback(kClassIDSerializeTestObject, &SerializeTestObject::RegisterClassA, NULL, NULL, NULL);
        RegisterInitializeClassCallback(kClassIDSerializeTestComponent, &SerializeTestComponent::RegisterClassA, NULL, NULL, NULL);
        SerializeTestObject::RegisterClassA();
        SerializeTestComponent::RegisterClassA();
        // The test script and behaviour classes take the ids kClassIDMonoScript and
        // kClassIDMonoBehaviour in this program.
        RegisterInitializeClassCallback(kClassIDMonoScript, &SerializeTestScript::RegisterClassA, NULL, NULL, NULL);
        RegisterInitializeClassCallback(kClassIDMonoBehaviour, &SerializeTestBehaviour::RegisterClassA, NULL, NULL, NULL);
        SerializeTestScript::RegisterClassA();
        SerializeTestBehaviour::RegisterClassA();
        Object::InitializeAllClasses();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        // Redirects are keyed by class id and have to follow class registration. A class without
        // entries of its own uses its nearest base's, so leaving out a test class below would run
        // the base's Transfer and skip the fields that the test class adds.
        RegisterObjectsTransferRedirects();
        RegisterTransferRedirects<SerializeTestObject>();
        RegisterTransferRedirects<SerializeTestComponent>();
        RegisterTransferRedirects<SerializeTestScript>();
        RegisterTransferRedirects<SerializeTestBehaviour>();
    }
};
}

int main(int argc, char** argv)
{
    // Hands over a pointer to a factory function, so no environment object exists until
    // RunTestProgram calls it.
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<ObjectModelEnvironment>});
}
