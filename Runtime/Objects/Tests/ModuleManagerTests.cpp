// Module callback lists.

#include "Objects/Modules/ModuleManager.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
ModuleManager* gUnderTest = nullptr;

void SetupA() { Trace().push_back("setup:A"); }
void SetupB() { Trace().push_back("setup:B"); }
void ClassesA(ClassRegistrationContext&) { Trace().push_back("classes:A"); }
void ClassesB(ClassRegistrationContext&) { Trace().push_back("classes:B"); }
void Empty() {}
void EmptyClasses(ClassRegistrationContext&) {}
void CleanupA() { Trace().push_back("cleanup:A"); }
void Init(ModuleManager& m) { Trace().push_back(std::string("init:") + (m.IsLoaded() ? "loaded" : "loading")); }

// Two modules, each making its four registrations (the shared empty function where it has nothing).
void RegisterModuleA()
{
    Trace().push_back("register:A");
    gUnderTest->AddRegisterClassesCallback(ClassesA);
    gUnderTest->AddRegisterICallsCallback(Empty);
    gUnderTest->AddSetupCallback(SetupA);
    gUnderTest->AddCleanupAllModulesCallback(CleanupA);
    gUnderTest->AddInitCallback(Init);
}
void RegisterModuleB()
{
    Trace().push_back("register:B");
    gUnderTest->AddRegisterClassesCallback(ClassesB);
    gUnderTest->AddRegisterICallsCallback(Empty);
    gUnderTest->AddSetupCallback(SetupB);
    gUnderTest->AddCleanupAllModulesCallback(Empty);
}
const ModuleRegistrationFunction kModules[] = {RegisterModuleA, RegisterModuleB};

TEST(ModuleManager, AnInvokeLoadsTheModulesFirstAndListsRunInOrder)
{
    ModuleManager manager(kModules, 2);
    gUnderTest = &manager;
    EXPECT_FALSE(manager.IsLoaded());
    ClearTrace();
    manager.InvokeSetup();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"register:A", "register:B", "init:loading", "setup:A", "setup:B"}));
    EXPECT_TRUE(manager.IsLoaded());

    ClearTrace();
    ClassRegistrationContext context;
    manager.InvokeRegisterClasses(context);
    manager.InvokeRegisterICalls();
    manager.InvokeCleanupAllModules();
    manager.InvokeSetup();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"classes:A", "classes:B", "cleanup:A", "setup:A", "setup:B"}))
        << "later invokes register nothing twice";
    EXPECT_EQ(manager.GetSetupCallbackCount(), 2u);
    EXPECT_EQ(manager.GetRegisterClassesCallbackCount(), 2u);
    EXPECT_EQ(manager.GetRegisterICallsCallbackCount(), 2u);
    EXPECT_EQ(manager.GetCleanupCallbackCount(), 2u);
    gUnderTest = nullptr;
}

TEST(ModuleManager, TheSixtyFifthCallbackIsRefusedWithAnError)
{
    ModuleManager manager(nullptr, 0);
    LogCapture log;
    for (int i = 0; i < 65; ++i)
        manager.AddRegisterClassesCallback(EmptyClasses);
    EXPECT_EQ(manager.GetRegisterClassesCallbackCount(), 64u);
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
}

TEST(ModuleManager, TheProcessManagerIsLoadedByClassRegistration)
{
    EXPECT_TRUE(ModuleManager::Get().IsLoaded()) << "RegisterAllClasses ran at start-up";
    EXPECT_EQ(&ModuleManager::Get(), &ModuleManager::Get());
}
}
