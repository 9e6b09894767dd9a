#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/GameObjects/MessageHandler.h"

#include <gtest/gtest.h>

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
