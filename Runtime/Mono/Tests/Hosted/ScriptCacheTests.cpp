#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/CreateGameObjectForScripting.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoScript.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/GameObjects/MessageHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Cache
{
    MonoScriptCache* cache;
    explicit Cache(MonoClass* klass) : cache(CreateMonoScriptCache(klass, nullptr)) {}
    ~Cache() { cache->Release(); }
    MonoScriptCache* operator->() const { return cache; }
    ScriptingMethodMono Message(const char* name) const
    {
        int index = GameObject::GetMessageHandler().MessageNameToIndex(name);
        return cache->m_Methods[kMonoScriptCacheFixedSlotCount + index];
    }
};

TEST(ScriptCache, KindsFollowTheClass)
{
    struct Case { MonoClass* klass; int kind; const char* error; };
    HostedLogCapture log;
    const Case cases[] = {
        {TestScriptClass("Recorder"), 0, ""},
        {TestScriptClass("ScriptAsset"), 1, ""},
        {TestScriptClass("NotAScript"), -2, "The class named 'NotAScript' is not derived from MonoBehaviour or ScriptableObject!"},
        {TestScriptClass("AbstractScript"), -4, "The class named 'AbstractScript' is abstract. The script class can't be abstract!"},
        {TestScriptClass("GenericScript`1"), -6, "The class named 'GenericScript`1' is generic. Generic MonoBehaviours are not supported!"},
        {nullptr, -7, "The referenced script on this Behaviour is missing!"},
    };
    for (const Case& c : cases)
    {
        Cache cache(c.klass);
        EXPECT_EQ(cache->m_ScriptType, c.kind);
        EXPECT_STREQ(GetScriptLoadErrorMessage(c.kind, c.klass ? scripting_class_get_name(c.klass) : "").c_str(), c.error);
        EXPECT_EQ(cache->m_Methods.empty(), c.kind < 0);
    }
}

// A generic script type, open or closed (GenericScript<int>), is refused with the generic-class
// warning, once for each add, and null; no component and no run-time script asset is left. The
// same for the closed class of a second copy of the assembly, whose names equal the first copy's.
TEST(ScriptCache, GenericScriptTypesAreRefusedWithTheGenericWarningOnce)
{
    const std::string copyPath = HostedDataFolder() + "/Managed/MonoTestScripts.dll";
    const char* const warning = "The class named 'GenericScript`1' is generic. Generic MonoBehaviours are not supported!";
    MonoClass* open = TestScriptClass("GenericScript`1");
    struct Case { const char* what; MonoObject* type; bool closed; };
    const Case cases[] = {
        {"closed, this assembly", CallStatic("AssemblyCopies", "ClosedGenericScript"), true},
        {"closed, a second copy", CallStatic("AssemblyCopies", "ClosedGenericScriptOfCopy", copyPath.c_str()), true},
        {"open", scripting_class_get_object(open), false},
    };
    MonoScriptManager::ScriptSet& scripts = GetScriptingManagerPtr()->GetMonoScriptManager().GetRuntimeScripts();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.type, nullptr);
        MonoClass* klass = scripting_class_from_system_type(c.type);
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(klass != open, c.closed);
        EXPECT_EQ(scripting_class_is_inflated(klass), c.closed);
        // The asset set keeps ids of destroyed assets until a search meets them.
        EXPECT_EQ(FindMonoScriptForClass(klass), nullptr);
        const size_t assets = scripts.size();
        GameObject* go = CreateGameObjectForScripting("Holder");
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            HostedLogCapture log;
            EXPECT_EQ(AddComponentWithTypeForScripting(*go, c.type), nullptr);
            ASSERT_EQ(log.Entries().size(), 1u) << log.All();
            EXPECT_EQ(log.Count(warning), 1) << log.All();
            EXPECT_EQ(log.Entries()[0].logType, LogTypeFromMode(kLogModeWarning));
        }
        EXPECT_EQ(go->GetComponentCount(), 1) << "only the Transform";
        EXPECT_EQ(FindMonoScriptForClass(klass), nullptr);
        EXPECT_EQ(scripts.size(), assets);
        DestroyGameObjectNow(go);
    }
    EXPECT_EQ(TakeTrace(), "");
}

TEST(ScriptCache, SignatureProblemsEmptyTheirSlotsWithOneErrorEach)
{
    HostedLogCapture log;
    Cache cache(TestScriptClass("BadSignatures"));
    EXPECT_FALSE(cache->m_Methods[kUpdate]);
    EXPECT_FALSE(cache->m_Methods[kLateUpdate]);
    EXPECT_FALSE(cache->m_Methods[kStartNoCoroutine]);
    EXPECT_TRUE(cache->m_Methods[kCoroutineStart]);
    EXPECT_FALSE(cache.Message("OnApplicationQuit"));
    EXPECT_TRUE(cache.Message("OnLevelWasLoaded"));
    EXPECT_TRUE(cache.Message("OnApplicationPause"));
    EXPECT_EQ(log.Count("Script error (BadSignatures): Update() can not be a coroutine."), 1) << log.All();
    EXPECT_EQ(log.Count("Script error (BadSignatures): LateUpdate() can not take parameters."), 1);
    EXPECT_EQ(log.Count("Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored."), 1);
    EXPECT_EQ(log.Count("OnLevelWasLoaded was found on BadSignatures\nThis message has been deprecated"), 1);
    EXPECT_EQ(log.Count("Start"), 0);
    EXPECT_EQ(log.Entries().size(), 4u) << log.All();
}

TEST(ScriptCache, TheMostDerivedInstanceMethodWinsAndStaticOnesAreSkipped)
{
    Cache own(TestScriptClass("DerivedWithOwnUpdate"));
    Cache statics(TestScriptClass("DerivedWithStaticUpdate"));
    ASSERT_TRUE(own->m_Methods[kUpdate]);
    ASSERT_TRUE(statics->m_Methods[kUpdate]);
    EXPECT_STREQ(mono_class_get_name(scripting_method_get_class(own->m_Methods[kUpdate])), "DerivedWithOwnUpdate");
    EXPECT_STREQ(mono_class_get_name(scripting_method_get_class(statics->m_Methods[kUpdate])), "BaseWithUpdate");
}

TEST(ScriptCache, SharedCachesLiveWhileAnyHolderKeepsThem)
{
    MonoClass* klass = TestScriptClass("SecondRecorder");
    ScriptingManager& manager = GetScriptingManager();
    MonoScriptCache* first = GetOrCreateScriptCache(klass, false, nullptr);
    first->Retain();
    MonoScriptCache* second = GetOrCreateScriptCache(klass, false, nullptr);
    EXPECT_EQ(first, second);
    second->Retain();
    EXPECT_EQ(first->GetRefCount(), 3); // two holders and the registry
    first->Release();
    EXPECT_EQ(manager.GetMonoScriptCache(reinterpret_cast<int64_t>(klass)), second);
    second->Release();
    EXPECT_EQ(manager.GetMonoScriptCache(reinterpret_cast<int64_t>(klass)), nullptr);
}
} // namespace
