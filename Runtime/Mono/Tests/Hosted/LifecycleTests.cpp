/*
 * Checks which events a script receives, and in which order, as its object is made, enabled,
 * stepped through frames, disabled and destroyed. Each test builds objects of small script classes
 * that write to a shared trace, changes their state or runs frames, and compares the trace.
 * Reading the trace clears it, so each expectation covers only what happened since the last read,
 * and a bare TakeTrace call discards events that are not under test. Further tests cover logged
 * exceptions, script assets, engine messages and the animation binding of the enabled flag.
 */
#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/Coroutine.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Misc/DelayedCallManager.h"

#include <gtest/gtest.h>

namespace
{
struct Lifecycle : ::testing::Test
{
    void SetUp() override
    {
        SetClock(0.0, 0);
        TakeTrace();
    }
};

// Awake and OnEnable run while the object is being made; Start waits for the first frame, where it
// precedes even FixedUpdate. The second frame shows that Start is not repeated.
TEST_F(Lifecycle, AnActiveEnabledScriptGetsAwakeOnEnableThenStartBeforeItsFirstUpdate)
{
    GameObject* go = MakeScriptObject("A", "Recorder", true);
    EXPECT_EQ(TakeTrace(), "Recorder:Awake Recorder:OnEnable");
    RunFrame(0.02);
    EXPECT_EQ(TakeTrace(), "Recorder:Start Recorder:FixedUpdate Recorder:Update Recorder:LateUpdate");
    RunFrame(0.04);
    EXPECT_EQ(TakeTrace(), "Recorder:FixedUpdate Recorder:Update Recorder:LateUpdate");
    DestroyGameObjectNow(go);
    EXPECT_EQ(TakeTrace(), "Recorder:OnDisable Recorder:OnDestroy");
}
} // namespace

namespace
{
TEST_F(Lifecycle, ADisabledScriptOnAnActiveObjectGetsOnlyAwakeUntilEnabled)
{
    GameObject* go = MakeScriptObject("A", "Recorder", true, false);
    EXPECT_EQ(TakeTrace(), "Recorder:Awake");
    RunFrame(0.02);
    EXPECT_EQ(TakeTrace(), "");
    // Enabling calls OnEnable at once, outside any frame, while Start still waits for the next
    // frame.
    GetScript(*go)->SetEnabled(true);
    EXPECT_EQ(TakeTrace(), "Recorder:OnEnable");
    RunFrame(0.04);
    EXPECT_EQ(TakeTrace(), "Recorder:Start Recorder:FixedUpdate Recorder:Update Recorder:LateUpdate");
    DestroyGameObjectNow(go);
    TakeTrace();
}

// Awake is tied to activation and not to creation, so a frame run before Activate records nothing.
TEST_F(Lifecycle, AnInactiveObjectGetsNoCallUntilActivated)
{
    GameObject* go = MakeScriptObject("A", "Recorder", false);
    RunFrame(0.02);
    EXPECT_EQ(TakeTrace(), "");
    go->Activate();
    EXPECT_EQ(TakeTrace(), "Recorder:Awake Recorder:OnEnable");
    RunFrame(0.04);
    EXPECT_EQ(TakeTrace(), "Recorder:Start Recorder:FixedUpdate Recorder:Update Recorder:LateUpdate");
    go->SetSelfActive(false);
    EXPECT_EQ(TakeTrace(), "Recorder:OnDisable");
    // OnDisable already ran when the object was switched off, so destruction adds only OnDestroy.
    DestroyGameObjectNow(go);
    EXPECT_EQ(TakeTrace(), "Recorder:OnDestroy");
}

TEST_F(Lifecycle, AThrowingAwakeIsLoggedAndLeavesTheBehaviourDisabled)
{
    HostedLogCapture log;
    GameObject* go = MakeScriptObject("A", "ThrowingAwake", true);
    // OnDisable is recorded although OnEnable never ran, because the failed Awake switches the
    // behaviour off.
    EXPECT_EQ(TakeTrace(), "ThrowingAwake:Awake ThrowingAwake:OnDisable");
    EXPECT_EQ(log.Count("InvalidOperationException: awake failed"), 1) << log.All();
    EXPECT_FALSE(GetScript(*go)->GetEnabled());
    RunFrame(0.02);
    EXPECT_EQ(TakeTrace(), ""); // neither OnEnable nor Start, and no per-frame calls
    DestroyGameObjectNow(go);
    EXPECT_EQ(TakeTrace(), "ThrowingAwake:OnDestroy");
}

// The throwing script is made first and so updates before the Recorder. The Recorder's Update
// entry in both frames shows that the exception ends just the one call and not the pass over the
// list.
TEST_F(Lifecycle, ExceptionsInUpdateAreLoggedEveryFrameAndAreNotFatal)
{
    HostedLogCapture log;
    GameObject* go = MakeScriptObject("A", "ThrowingUpdate", true);
    GameObject* other = MakeScriptObject("B", "Recorder", true);
    TakeTrace();
    RunFrame(0.02);
    RunFrame(0.04);
    EXPECT_EQ(log.Count("ArgumentException: update failed"), 2) << log.All();
    EXPECT_EQ(TakeTrace(), "Recorder:Start Recorder:FixedUpdate ThrowingUpdate:Update Recorder:Update Recorder:LateUpdate "
                           "Recorder:FixedUpdate ThrowingUpdate:Update Recorder:Update Recorder:LateUpdate");
    DestroyGameObjectNow(go);
    DestroyGameObjectNow(other);
    TakeTrace();
}

// The script turns itself off in its second Update. OnDisable follows inside that call, and the
// LateUpdate of the same frame is already missing.
TEST_F(Lifecycle, DisablingDuringUpdateLeavesTheListsAtOnce)
{
    GameObject* go = MakeScriptObject("A", "SelfDisabler", true);
    TakeTrace();
    RunFrame(0.02);
    RunFrame(0.04);
    EXPECT_EQ(TakeTrace(), "SelfDisabler:Start SelfDisabler:FixedUpdate SelfDisabler:Update SelfDisabler:LateUpdate "
                           "SelfDisabler:FixedUpdate SelfDisabler:Update SelfDisabler:OnDisable");
    RunFrame(0.06);
    EXPECT_EQ(TakeTrace(), "");
    DestroyGameObjectNow(go);
    EXPECT_EQ(TakeTrace(), "SelfDisabler:OnDestroy");
}

// The sleeper gets no FixedUpdate or Update in the frame that enables it: the fixed step is over,
// and a behaviour added during the Update pass is not called in that pass. From the second frame
// on it gets all three.
TEST_F(Lifecycle, EnablingAnotherBehaviourDuringUpdateRunsOnEnableThenStartInTheNextDelayedPass)
{
    GameObject* sleeper = MakeScriptObject("S", "Sleeper", true, false);
    GameObject* enabler = MakeScriptObject("E", "Enabler", true);
    EXPECT_EQ(TakeTrace(), "Sleeper:Awake");
    RunFrame(0.02);
    // It joins the managers at once: Start in the delayed pass after Update, then LateUpdate.
    EXPECT_EQ(TakeTrace(), "Enabler:EnableSleeper Sleeper:OnEnable Sleeper:Start Sleeper:LateUpdate");
    RunFrame(0.04);
    EXPECT_EQ(TakeTrace(), "Sleeper:FixedUpdate Sleeper:Update Sleeper:LateUpdate");
    DestroyGameObjectNow(sleeper);
    DestroyGameObjectNow(enabler);
    TakeTrace();
}

TEST_F(Lifecycle, DestroyingDuringUpdateDisablesNowAndDestroysInTheDelayedPass)
{
    GameObject* go = MakeScriptObject("A", "SelfDestroyer", true);
    // Taken while the script is alive, because its pointer cannot be used after the frame. The ID
    // lookup then proves that the native object is gone.
    const int id = GetScript(*go)->GetInstanceID();
    TakeTrace();
    RunFrame(0.02);
    EXPECT_EQ(TakeTrace(), "SelfDestroyer:Start SelfDestroyer:FixedUpdate SelfDestroyer:Update SelfDestroyer:OnDisable SelfDestroyer:OnDestroy");
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // The one component left is the Transform; the script removed itself and not its game object.
    EXPECT_EQ(go->GetComponentCount(), 1);
    DestroyGameObjectNow(go);
}

// Making the object queues Start, and disabling it before the first frame takes that call back.
// Enabling queues it again, and the last frame shows that it ran just once.
TEST_F(Lifecycle, StartWithoutUpdateRunsThroughTheDelayedCallAndDisablingBeforeItCancelsIt)
{
    GameObject* go = MakeScriptObject("A", "StartOnly", true);
    GetScript(*go)->SetEnabled(false);
    RunFrame(0.02);
    EXPECT_EQ(TakeTrace(), "");
    GetScript(*go)->SetEnabled(true);
    RunFrame(0.04);
    EXPECT_EQ(TakeTrace(), "StartOnly:Start");
    RunFrame(0.06);
    EXPECT_EQ(TakeTrace(), "");
    DestroyGameObjectNow(go);
}

// Destruction mirrors waking: without an Awake there is neither OnDisable nor OnDestroy.
TEST_F(Lifecycle, ADestroyedBehaviourThatNeverWokeGetsNoCalls)
{
    GameObject* go = MakeScriptObject("A", "Recorder", false);
    DestroyGameObjectNow(go);
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(Lifecycle, ScriptObjectsGetAwakeAndOnEnableOnLoadAndOnDisableThenOnDestroy)
{
    // A script asset belongs to no game object, so the test makes the class, load and destroy
    // calls itself.
    MonoBehaviour* asset = NewObject<MonoBehaviour>();
    asset->SetClass(TestScriptClass("ScriptAsset"));
    EXPECT_TRUE(asset->IsScriptableObjectScript());
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(TakeTrace(), "ScriptAsset:Awake ScriptAsset:OnEnable");
    asset->WillDestroyComponent();
    EXPECT_EQ(TakeTrace(), "ScriptAsset:OnDisable ScriptAsset:OnDestroy");
    HostedLogCapture log;
    // The second call is deliberate: a behaviour already told of its destruction logs an error.
    asset->WillDestroyComponent();
    EXPECT_EQ(log.Count("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"), 1);
    DestroySingleObject(asset);
}

TEST_F(Lifecycle, ScriptableObjectsMadeWithNewAreBoundWithAWarning)
{
    HostedLogCapture log;
    MonoObject* made = CallStatic("ScriptAsset", "MakeWithNew");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(log.Count("ScriptAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new ScriptAsset."), 1)
        << log.All();
    // The binding is checked in both directions: the managed object leads to the native one, and
    // the native one leads back to the same managed object.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(made);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetCachedScriptingObject(), made);
    EXPECT_EQ(TakeTrace(), "ScriptAsset:Awake ScriptAsset:OnEnable");
    DestroySingleObject(native);
}

TEST_F(Lifecycle, MessagesReachScriptsWithTheirValues)
{
    GameObject* go = MakeScriptObject("A", "BadSignatures", true);
    TakeTrace();
    MessageData level;
    level.type = kMessageParameterInt;
    level.intValue = 3;
    go->SendMessageAny(kLevelWasLoaded, level);
    MessageData pause;
    pause.type = kMessageParameterBool;
    // A bool travels in intValue, so 1 reaches the script as True.
    pause.intValue = 1;
    go->SendMessageAny(kPlayerPause, pause);
    EXPECT_EQ(TakeTrace(), "BadSignatures:Level3 BadSignatures:PauseTrue");
    DestroyGameObjectNow(go);
}
} // namespace

#include "Mono/MonoBehaviourEnabledBinding.h"

namespace
{
// The name must match in case, and a true second argument is refused even for the right name.
// Binding then goes by the attribute hash alone, so a hash that is off by one gives -1.
TEST_F(Lifecycle, TheEnabledBindingServesOnlyMEnabledAndEnablesAboveTheThreshold)
{
    MonoBehaviourEnabledBinding binding;
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_enabled", false, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    EXPECT_EQ(generic.attribute, 0xC50BCE51u) << "the CRC-32 of m_Enabled (zlib.crc32)";
    GameObject* go = MakeScriptObject("A", "Recorder", true);
    MonoBehaviour& behaviour = *GetScript(*go);
    CurveTarget target;
    EXPECT_EQ(binding.BindValue(behaviour, generic, target), 100001);
    GenericBinding other = generic;
    other.attribute += 1;
    EXPECT_EQ(binding.BindValue(behaviour, other, target), -1);
    target.targetObject = &behaviour;
    EXPECT_EQ(binding.GetFloatValue(target), 1.0f);
    struct Case { float value; bool enabled; };
    // The behaviour starts enabled and the expected states alternate, so every case has to change
    // the flag. Exactly 0.001 still disables, while -0.5 enables, so a negative value does not
    // count as off.
    for (const Case& c : {Case{0.0005f, false}, Case{-0.5f, true}, Case{0.001f, false}, Case{1.0f, true}})
    {
        binding.SetFloatValue(target, c.value);
        EXPECT_EQ(behaviour.GetEnabled(), c.enabled) << c.value;
        // Reading back gives the state as 1 or 0, not the number written: after -0.5 it returns 1.
        EXPECT_EQ(binding.GetFloatValue(target), c.enabled ? 1.0f : 0.0f);
    }
    DestroyGameObjectNow(go);
    TakeTrace();
}
} // namespace

namespace
{
// A started behaviour whose class is changed calls the new class's per-frame methods from the next
// frame on, and none when the new class has none (the per-frame calls follow the method table).
TEST_F(Lifecycle, AStartedBehaviourGivenAnotherClassCallsThatClassesPerFrameMethods)
{
    GameObject* go = MakeScriptObject("A", "Recorder", true);
    RunFrame(0.02);
    TakeTrace();
    GetScript(*go)->SetClass(TestScriptClass("StartOnly"));
    // Discards whatever the class change itself recorded, so that the next read holds only the
    // frame's calls.
    TakeTrace();
    RunFrame(0.04);
    // StartOnly records its Start when it is a behaviour's first class; here the behaviour has
    // already started, so even that is absent.
    EXPECT_EQ(TakeTrace(), "");
    GetScript(*go)->SetClass(TestScriptClass("SecondRecorder"));
    TakeTrace();
    RunFrame(0.06);
    // Start ran once for the behaviour, under its first class.
    EXPECT_EQ(TakeTrace(), "SecondRecorder:FixedUpdate SecondRecorder:Update SecondRecorder:LateUpdate");
    DestroyGameObjectNow(go);
    TakeTrace();
}
} // namespace
