// The test program: the memory manager and the object model with the navigation classes. The
// navigation manager is made and freed by the tests that use it (the core's tests install counting
// allocation hooks of their own while no manager exists).
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Navigation/NavMeshSettings.h"
#include "Navigation/NavigationModule.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
class NavigationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        CreateCommonStringTable();
        RegisterAllClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        NavMeshSettings::CleanupClass();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    // The module's record comes with its registration file: a kept reference links it in.
    static void (*volatile linkModule)() = &RegisterNavigationClasses;
    (void)linkModule;
    if (GetModuleCallbacks(kModuleAI).registerClasses == nullptr)
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new NavigationEnvironment);
    return RUN_ALL_TESTS();
}
