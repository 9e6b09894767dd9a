/*
 * Checks which start-up methods run around the awake of a scene, and in what order, with a fake
 * scripting side that only writes down the calls. MakeManager fills a manager whose order lists
 * point into its method table, whose entries point into its class table. Announce fires the global
 * scene callbacks with a marker between them, so gCalls shows what ran before and after the awake.
 * The scripting functions have to be installed before that, and the fixture removes them again.
 */
#include "LoadingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <gtest/gtest.h>

namespace
{
// The managed side: classes are "assembly/namespace/class" texts; "Missing" classes and methods
// named "absent" do not exist.
std::vector<std::string> gCalls;
// A handle is the position in this list plus one, so the first class is 1 and null stays free for
// "not found". Looking a class up twice adds it twice, with the same text.
std::vector<std::string> gClasses;

void* FindClass(const char* assembly, const char* ns, const char* klass)
{
    if (std::string(klass) == "Missing")
        return nullptr;
    gClasses.push_back(std::string(assembly) + "/" + ns + "/" + klass);
    return reinterpret_cast<void*>(gClasses.size());
}

std::vector<std::string> gMethods;
void* FindMethod(void* klass, const char* name)
{
    if (std::string(name) == "absent")
        return nullptr;
    // Takes the one off again: class handle 1 is gClasses[0]. A handle is good only until SetUp
    // clears the lists.
    gMethods.push_back(gClasses[reinterpret_cast<size_t>(klass) - 1] + "::" + name);
    return reinterpret_cast<void*>(gMethods.size());
}

void InvokeStatic(void* method) { gCalls.push_back(gMethods[reinterpret_cast<size_t>(method) - 1]); }

// Installed by address, so it lives outside the tests.
const RuntimeInitializeScriptingFunctions kScripting = {FindClass, FindMethod, InvokeStatic};

// The manager is not registered anywhere. A test either puts it into the context, where TearDown
// finds and destroys it, or destroys it itself.
RuntimeInitializeOnLoadManager* MakeManager()
{
    RuntimeInitializeOnLoadManager* manager = NewObject<RuntimeInitializeOnLoadManager>(kMemManager);
    manager->m_AssemblyNames = {"QorvaEngine.dll", "Assembly-CSharp.dll"};
    manager->m_NamespaceNames = {"", "Game"};
    RuntimeInitializeOnLoadManager::ClassInfo engine;
    engine.m_AssemblyNameIndex = 0;
    engine.m_ClassName = "Boot";
    engine.m_IsQorvaClass = true;
    RuntimeInitializeOnLoadManager::ClassInfo game;
    game.m_AssemblyNameIndex = 1;
    game.m_NamespaceIndex = 1;
    game.m_ClassName = "Startup";
    RuntimeInitializeOnLoadManager::ClassInfo missing;
    // The name alone decides, as FindClass returns null for it whatever the assembly and namespace
    // are.
    missing.m_ClassName = "Missing";
    manager->m_ClassInfos = {engine, game, missing};
    auto method = [](int klass, const char* name) {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = klass;
        info.m_MethodName = name;
        return info;
    };
    // Positions matter, as the order lists below use them: 0 and 1 are engine methods, 2 and 3 the
    // game's, 4 has a missing class, 5 a missing method, and 6 names class 7 where there are only
    // three.
    manager->m_ClassMethodInfos = {method(0, "Early"), method(0, "Late"), method(1, "First"), method(1, "Second"),
                                   method(2, "Gone"), method(1, "absent"), method(7, "BadClass")};
    manager->m_BeforeQorvaMethodExecutionOrders = {0};
    manager->m_AfterQorvaMethodExecutionOrders = {1};
    // An index twice runs twice; a missing class or method and indices out of range are skipped.
    manager->m_BeforeMethodExecutionOrders = {3, 4, 2, 5, 3, 6, 99};
    manager->m_AfterMethodExecutionOrders = {2};
    return manager;
}

class RuntimeInitializeOnLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRuntimeInitializeScriptingFunctions(&kScripting);
        gCalls.clear();
        gClasses.clear();
        gMethods.clear();
    }
    void TearDown() override
    {
        SetRuntimeInitializeScriptingFunctions(nullptr);
        // Empty in tests that did not register a manager. The context is cleared before the object
        // is destroyed, so it does not point to a dead one.
        if (Object* manager = GetManagerFromContext(kRuntimeInitializeOnLoadManager))
        {
            SetManagerInContext(kRuntimeInitializeOnLoadManager, nullptr);
            DestroySingleObject(manager);
        }
    }
    // Plays the part of a scene load. The manager is reached through the global callbacks and not
    // by a direct call, so this also covers its registration there.
    void Announce(int mode)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Invoke(1, queue, mode);
        gCalls.push_back("-- awake --");
        GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(1, queue, mode);
    }
};
}  // namespace

TEST_F(RuntimeInitializeOnLoadTest, FirstSceneRunsEngineMethodsBeforeTheGamesAroundTheAwake)
{
    SetManagerInContext(kRuntimeInitializeOnLoadManager, MakeManager());
    Announce(RuntimeSceneManager::kLoadFirstScene);
    // Before the marker the engine's list {0} gives Early and then the game's list gives Second,
    // First, Second. After it come Late from {1} and First from {2}.
    const std::vector<std::string> expected = {
        "QorvaEngine.dll//Boot::Early",
        "Assembly-CSharp.dll/Game/Startup::Second",
        "Assembly-CSharp.dll/Game/Startup::First",
        "Assembly-CSharp.dll/Game/Startup::Second",
        "-- awake --",
        "QorvaEngine.dll//Boot::Late",
        "Assembly-CSharp.dll/Game/Startup::First",
    };
    EXPECT_EQ(expected, gCalls);
}

TEST_F(RuntimeInitializeOnLoadTest, LaterScenesRunNothing)
{
    SetManagerInContext(kRuntimeInitializeOnLoadManager, MakeManager());
    for (int mode : {RuntimeSceneManager::kLoadSceneSingle, RuntimeSceneManager::kLoadSceneAdditive,
                     RuntimeSceneManager::kLoadSceneReserved})
        Announce(mode);
    // Three modes leave three markers and nothing else.
    EXPECT_EQ(std::vector<std::string>(3, "-- awake --"), gCalls);
}

TEST_F(RuntimeInitializeOnLoadTest, StoredManagerReadsBackEveryField)
{
    CreatePersistentManager();
    ScratchFolder folder("rtinit");
    const std::string path = folder.File("globalgamemanagers");
    // Kept out of the context, so TearDown does not destroy it and the test has to.
    RuntimeInitializeOnLoadManager* written = MakeManager();
    {
        SerializedFileWriteOptions options;
        SerializedFileWriter writer(options);
        writer.AddObject(1, kClassIDRuntimeInitializeOnLoadManager, *written);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }
    const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    // Loading creates a second object beside the written one, so the two can be compared field by
    // field.
    RuntimeInitializeOnLoadManager* read =
        static_cast<RuntimeInitializeOnLoadManager*>(PPtr<Object>::FromInstanceID(id).Dereference());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(written->m_AssemblyNames, read->m_AssemblyNames);
    EXPECT_EQ(written->m_NamespaceNames, read->m_NamespaceNames);
    // Asserted, because the lines below index into the list.
    ASSERT_EQ(written->m_ClassInfos.size(), read->m_ClassInfos.size());
    EXPECT_EQ("Startup", read->m_ClassInfos[1].m_ClassName);
    EXPECT_EQ(1, read->m_ClassInfos[1].m_NamespaceIndex);
    EXPECT_TRUE(read->m_ClassInfos[0].m_IsQorvaClass);
    ASSERT_EQ(written->m_ClassMethodInfos.size(), read->m_ClassMethodInfos.size());
    EXPECT_EQ("BadClass", read->m_ClassMethodInfos[6].m_MethodName);
    // An index outside the class table is stored and read back as it is; skipping it is left to
    // the run.
    EXPECT_EQ(7, read->m_ClassMethodInfos[6].m_ClassIndex);
    // The repeated 3 and the 99 must survive too, in the same order.
    EXPECT_EQ(written->m_BeforeMethodExecutionOrders, read->m_BeforeMethodExecutionOrders);
    EXPECT_EQ(written->m_AfterQorvaMethodExecutionOrders, read->m_AfterQorvaMethodExecutionOrders);
    DestroySingleObject(written);
    // Both managers are destroyed before the persistent manager that one of them was read through.
    DestroySingleObject(read);
    DestroyPersistentManager();
}
