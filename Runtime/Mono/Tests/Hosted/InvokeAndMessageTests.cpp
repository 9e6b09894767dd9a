/*
 * Checks delayed script calls, messages sent to scripts by name, and the binding between native
 * objects and their managed wrappers. The Invokes tests choose a scenario by name, make an Invoker
 * object and step simulated frames; the Messages tests send from native code. Most results are
 * read from the trace, which each read clears, so an expected string covers just the events since
 * the read before it.
 */
#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
struct Invokes : ::testing::Test
{
    GameObject* go = nullptr;
    // The clock and the trace are shared by the whole process, so both are reset here; otherwise
    // entries left by an earlier test would show up in the first expectation.
    void SetUp() override
    {
        SetClock(0.0, 0);
        TakeTrace();
    }
    // The scenario has to be set before the object exists, since the script may read it as soon as
    // it wakes. The frame at time 0.0 runs the script's Start, so later frame times count from
    // there.
    void Start(const char* which)
    {
        CallStatic("CoroutineSetup", "SetInvoker", which);
        go = MakeScriptObject("I", "Invoker", true);
        RunFrame(0.0);
    }
    // go is the object of the latest Start call. A test that calls Start twice has to destroy the
    // first object itself.
    void TearDown() override
    {
        if (go)
            DestroyGameObjectNow(go);
    }
};

// The trace is read once, after the frame at 2.0, so a second call in a later frame would add an
// entry and fail the comparison.
TEST_F(Invokes, InvokeCallsOnceAfterTheDelay)
{
    Start("once");
    RunFrame(0.5);
    RunFrame(1.0);
    RunFrame(2.0);
    EXPECT_EQ(TakeTrace(), "Once:False");
}

TEST_F(Invokes, InvokeRepeatingCallsAtTheRateUntilCancelled)
{
    Start("repeat");
    // Four frames follow the start but three calls are expected, so a repeat that outlived its
    // cancellation would show as a fourth entry.
    for (double t : {0.5, 1.0, 1.5, 2.5})
        RunFrame(t);
    EXPECT_EQ(TakeTrace(), "Rep:call Rep:call Rep:call");
}

TEST_F(Invokes, ARateOfZeroCallsOnceAndANegativeRateRaises)
{
    Start("zero");
    RunFrame(0.1);
    RunFrame(1.0);
    EXPECT_EQ(TakeTrace(), "Once:False");
    DestroyGameObjectNow(go);
    // Start replaces the destroyed pointer in go and sets time back from 1.0 to 0.0. The exception
    // is already in the trace after that frame; the empty trace after the next one shows that
    // nothing was scheduled.
    Start("negative");
    EXPECT_EQ(TakeTrace(), "raised:Invoke repeat rate has to be larger than 0.00001F)");
    RunFrame(1.0);
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(Invokes, CancellingByNameCancelsSingleAndRepeatingCalls)
{
    Start("cancel");
    RunFrame(1.0);
    RunFrame(2.0);
    // The two entries are the script's own reports before and after cancelling. No call entry
    // follows them, although the frames run on to 2.0.
    EXPECT_EQ(TakeTrace(), "invoking:True invoking:False");
}

TEST_F(Invokes, MethodsWithParametersAreNeverInvoked)
{
    Start("parameters");
    RunFrame(0.5);
    EXPECT_EQ(TakeTrace(), "");
}

struct Messages : ::testing::Test
{
    void SetUp() override { TakeTrace(); }
};

// mono_value_box copies the value into a new managed object, so passing the address of the
// parameter is enough.
MonoObject* BoxInt(int value)
{
    return mono_value_box(mono_domain_get(), GetScriptingManager().GetCommonClasses().int32, &value);
}

// The tree is P with children C and S, and G below S. Each result tells whether some script
// received the message, and the trace tells which ones did and in what order.
TEST_F(Messages, SendMessageReachesActiveScriptsAndBroadcastReachesActiveChildren)
{
    GameObject* parent = MakeScriptObject("P", "Receiver", true);
    GameObject* child = MakeScriptObject("C", "Receiver", true);
    GameObject* sleeping = MakeScriptObject("S", "Receiver", true);
    GameObject* grandchild = MakeScriptObject("G", "Receiver", true);
    child->QueryComponentTransform()->SetParentInternal(parent->QueryComponentTransform());
    sleeping->QueryComponentTransform()->SetParentInternal(parent->QueryComponentTransform());
    grandchild->QueryComponentTransform()->SetParentInternal(sleeping->QueryComponentTransform());
    child->TransformParentHasChanged();
    sleeping->TransformParentHasChanged();
    grandchild->TransformParentHasChanged();
    // Done after the parenting, so that G becomes inactive through S while its own flag stays on.
    // The broadcast below must therefore skip both S and G.
    sleeping->SetSelfActive(false);
    TakeTrace();

    EXPECT_TRUE(SendMessageToScripts(*parent, "Hit", BoxInt(5)));
    EXPECT_FALSE(SendMessageToScripts(*parent, "Missing", nullptr));
    EXPECT_FALSE(SendMessageToScripts(*sleeping, "Ping", nullptr));
    EXPECT_EQ(TakeTrace(), "P:Hit5");
    EXPECT_TRUE(BroadcastMessageToScripts(*parent, "Ping", nullptr));
    EXPECT_EQ(TakeTrace(), "P:Ping C:Ping");
    // Going upwards starts with the object itself, so C comes before its parent P.
    EXPECT_TRUE(SendMessageUpwardsToScripts(*child, "Ping", nullptr));
    EXPECT_EQ(TakeTrace(), "C:Ping P:Ping");
    // A float for an int parameter is converted.
    float f = 2.9f;
    // 2.9 arrives as 2: the fraction is dropped, not rounded.
    EXPECT_TRUE(SendMessageToScripts(*parent, "Hit", mono_value_box(mono_domain_get(), GetScriptingManager().GetCommonClasses().single, &f)));
    EXPECT_EQ(TakeTrace(), "P:Hit2");
    // An enumerator result starts a coroutine.
    EXPECT_TRUE(SendMessageToScripts(*parent, "Later", nullptr));
    RunFrame(1.0);
    EXPECT_EQ(TakeTrace(), "P:Later1 P:Later2");
    HostedLogCapture log;
    EXPECT_TRUE(SendMessageToScripts(*parent, "Ping", BoxInt(1))); // a value for a parameterless method is ignored
    EXPECT_EQ(TakeTrace(), "P:Ping");
    // Deepest first, so no object is destroyed while it is still the parent of a living one.
    for (GameObject* go : {grandchild, sleeping, child, parent})
        DestroyGameObjectNow(go);
}

// An object of a native class with no managed class of its own gets a wrapper of its nearest managed
// base class: the tag manager (a global game manager) is a QorvaEngine.Object to scripts; a game
// object, whose class is managed, is a QorvaEngine.GameObject.
TEST_F(Messages, ANativeClassWithoutAManagedClassIsWrappedAsItsNearestBase)
{
    MonoClass* engineObject = GetMonoManager().GetBuiltinMonoClass("Object");
    ASSERT_NE(engineObject, nullptr);
    EXPECT_EQ(GetMonoManager().GetBuiltinMonoClass("TagManager", true), nullptr) << "the tag manager has no managed class";
    EXPECT_EQ(FindNearestScriptingClassForClassID(kClassIDTagManager), engineObject);
    // Asks managed code for the type name, which checks the wrapper from the script side as well
    // as through the native class pointer.
    auto seenFromScripts = [](MonoObject* wrapper) {
        ScriptingInvocation invocation(scripting_class_get_method_from_name(TestScriptClass("TypeProbe"), "FullName", 1));
        invocation.arguments.AddObject(wrapper);
        return std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke())).c_str());
    };
    Object* tags = Object::Produce(kClassIDTagManager, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(tags, nullptr);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(tags);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(mono_object_get_class(wrapper), engineObject);
    EXPECT_EQ(seenFromScripts(wrapper), "QorvaEngine.Object");
    EXPECT_EQ(Scripting::ScriptingWrapperFor(tags), wrapper) << "one wrapper per object";
    EXPECT_EQ(Scripting::GetInstanceIDFor(wrapper), tags->GetInstanceID());

    GameObject* go = MakeScriptObject("Wrapped", nullptr, true);
    EXPECT_EQ(seenFromScripts(Scripting::ScriptingWrapperFor(go)), "QorvaEngine.GameObject");
    DestroyGameObjectNow(go);
    DestroySingleObject(tags);
}

TEST_F(Messages, ScriptClassesMapToTheScriptClassIdAndWrappersBindOnce)
{
    EXPECT_EQ(GetNativeClassIDForScriptingClass(TestScriptClass("Recorder")), kClassIDMonoBehaviour);
    EXPECT_EQ(GetNativeClassIDForScriptingClass(TestScriptClass("ScriptAsset")), kClassIDMonoBehaviour);
    // -1 is the answer for a managed class that maps to no native class.
    EXPECT_EQ(GetNativeClassIDForScriptingClass(TestScriptClass("NotAScript")), -1);
    EXPECT_EQ(GetNativeClassIDForScriptingClass(GetMonoManager().GetBuiltinMonoClass("GameObject")), kClassIDGameObject);

    GameObject* go = MakeScriptObject("W", nullptr, true);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(go);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(go), wrapper);
    EXPECT_EQ(Scripting::GetInstanceIDFor(wrapper), go->GetInstanceID());
    DestroyGameObjectNow(go);
    // The managed wrapper outlives the native object, and destruction clears its pointer instead
    // of leaving it dangling.
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr); // the wrapper now compares equal to null
}
} // namespace
