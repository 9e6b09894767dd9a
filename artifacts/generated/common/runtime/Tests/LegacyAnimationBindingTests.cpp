// Clip events fired into scripts compiled by mcs, in the hosted runtime: every parameter kind the
// firing accepts, an object of the wrong class and a method of two parameters (the error), and the
// managed AnimationEvent with its state.

#include "Animation/AnimationClip.h"
#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/AnimationEventFiring.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/GameObjectUtility.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The Animation class joins the hosted registration (the clip's classes come with the director's
// checks; the internal calls come with the library, linked whole, through the module's record).
void RegisterLegacyClasses(ClassRegistrationContext&) { RegisterLegacyAnimationClasses(); }
// The comma operator registers the callback while this global is initialised and then yields true,
// so the classes are announced before a test body runs; the first test asserts the flag.
const bool gLegacyAdded = (ModuleManager::Get().AddRegisterClassesCallback(RegisterLegacyClasses), true);

// Calls the script's parameterless Take without an instance and returns its text. Taking also
// empties the log: in the first test the second call returns only what was fired after the first.
std::string TakeLog()
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("LegacyEventReceiver", "", "BindingTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "Take", 0));
    MonoObject* result = invocation.Invoke();
    // A null managed string comes back as an empty one, so callers can compare the result
    // directly.
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

// Builds a game object with a transform and a script behaviour of class LegacyEventReceiver, and
// owns it until the end of the scope. The behaviour pointer is valid only as long as the object.
struct Receiver
{
    GameObject* go;
    MonoBehaviour* behaviour;
    Receiver()
    {
        go = NewObject<GameObject>();
        go->SetName("Receiver");
        go->AddComponentInternal(NewObject<Transform>());
        behaviour = NewObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        // The script class is set before Activate; the first test checks that a managed instance
        // exists afterwards.
        behaviour->SetClass(GetMonoManager().GetMonoClassWithAssemblyName("LegacyEventReceiver", "", "BindingTestScripts.dll"));
        go->Activate();
    }
    // Components go with their game object, so neither the behaviour nor the Animation added in
    // the last test is destroyed separately.
    ~Receiver() { DestroyObjectHighLevel(go); }
};

// Matches by substring and ignores the log type, so a caller can pass just the start of a message.
size_t CountEntries(LogEntryRecorder& recorder, const std::string& text)
{
    size_t count = 0;
    for (const auto& entry : recorder.Entries())
        count += entry.first.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Gives each field a value that can be told apart in the log: time 0.5, float 2.5, int 2. The
// object reference stays at its default, and tests that need one set it themselves.
AnimationEvent Event(const char* function)
{
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = function;
    event.data = "text";
    event.floatParameter = 2.5f;
    event.intParameter = 2;
    return event;
}
}  // namespace

TEST(LegacyAnimationEvents, EachAcceptedParameterKindGetsItsValue)
{
    ASSERT_TRUE(gLegacyAdded);
    Receiver receiver;
    ASSERT_NE(receiver.behaviour->GetInstance(), nullptr);
    // The script's log outlives a receiver, so each test first discards what earlier firings left
    // there.
    TakeLog();
    // Six functions are fired but five entries are expected: OnMissing adds nothing. OnKind
    // receives the int parameter 2 as the enum value Third.
    for (const char* function : {"OnNothing", "OnFloat", "OnInt", "OnText", "OnKind", "OnMissing"})
        FireAnimationEvent(Event(function), *receiver.behaviour, nullptr, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), "nothing;float 2.5;int 2;string text;enum Third;");
    // Object references: the wrapper of a resolving object of the parameter's class, else null.
    AnimationEvent reference = Event("OnTransform");
    reference.objectReferenceParameter = PPtr<Object>(receiver.go->QueryComponentTransform());
    FireAnimationEvent(reference, *receiver.behaviour, nullptr, nullptr, nullptr);
    // An empty reference does not stop the call: the method still runs and logs a null object.
    reference.objectReferenceParameter = PPtr<Object>();
    FireAnimationEvent(reference, *receiver.behaviour, nullptr, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), "object Receiver;object null;");
}

TEST(LegacyAnimationEvents, AWrongClassAndTwoParametersAreRefusedWithTheError)
{
    Receiver receiver;
    TakeLog();
    LogEntryRecorder recorder;
    AnimationEvent wrong = Event("OnCamera");
    wrong.objectReferenceParameter = PPtr<Object>(receiver.go->QueryComponentTransform());
    FireAnimationEvent(wrong, *receiver.behaviour, nullptr, nullptr, nullptr);
    FireAnimationEvent(Event("OnTwo"), *receiver.behaviour, nullptr, nullptr, nullptr);
    // An empty script log proves that neither method ran, which the error messages alone would not
    // show.
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(CountEntries(recorder, "Failed to call AnimationEvent OnCamera of class LegacyEventReceiver.\nThe function must have either 0 or 1 "
                             "parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent."),
              1u);
    EXPECT_EQ(CountEntries(recorder, "Failed to call AnimationEvent OnTwo of class LegacyEventReceiver."), 1u);
}

TEST(LegacyAnimationEvents, TheManagedEventCarriesTheRecordAndTheFiringState)
{
    Receiver receiver;
    TakeLog();
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("Wave");
    clip->SetLegacy(true);
    Animation* animation = NewObject<Animation>();
    receiver.go->AddComponentInternal(animation);
    // The state is looked up by the clip's name, so the clip must be named and in the list before
    // GetState is called.
    animation->GetClips().push_back(PPtr<AnimationClip>(clip));
    AnimationState* state = animation->GetState(QorvaStr("Wave"));
    ASSERT_NE(state, nullptr);
    // The event is fired on the Animation here, yet it reaches the script on the same game object.
    // The first firing passes a state and logs True Wave, the second passes null and logs False.
    FireAnimationEvent(Event("OnEvent"), *animation, state, nullptr, nullptr);
    FireAnimationEvent(Event("OnEvent"), *animation, nullptr, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), "event 0.5 OnEvent text 2.5 2 True Wave;event 0.5 OnEvent text 2.5 2 False no state;");
    // The clip is an object of its own, not a component, so the receiver's destructor would not
    // remove it.
    DestroySingleObject(clip);
}
