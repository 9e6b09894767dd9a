// The test program: the memory manager and the object model with the bundle class registered.
#include "AssetBundles/AssetBundle.h"
#include "Foundation/Tests/TestProgramMain.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
class BundleEnvironment : public ::testing::Environment
{
public:
    // The steps depend on each other: the bundle class has to be registered before
    // InitializeAllClasses for it to be among the classes initialised, and the GameObject message
    // identifiers are set up before the message handlers.
    void SetUp() override
    {
        Object::StaticInitialize();
        CreateCommonStringTable();
        RegisterAllClasses();
        RegisterAssetBundleClasses();
        Object::InitializeAllClasses();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        RegisterObjectsTransferRedirects();
    }
    void TearDown() override { ClassVersionTableCleanup(); }
};
}  // namespace

int main(int argc, char** argv)
{
    // RunTestProgram gets a function that makes the environment, not an environment made here.
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<BundleEnvironment>});
}
