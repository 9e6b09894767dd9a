// The Animator, AnimatorUtility, clip, override-controller and legacy-state bindings called from C#
// (Tests/Scripts/AnimatorScriptChecks.cs) in the hosted runtime. The null-reference table walks the
// generated Animator table itself, so a call added to the declarations is checked without a test
// edit. (The animation classes join the hosted registration through DirectorBindingTests.cpp and
// LegacyAnimationBindingTests.cpp.)

#include "Animation/AnimationClip.h"
#include "Animation/AnimatorController.h"
#include "Animation/Director/DirectorManager.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"

#include "Animation/Scripting/AnimatorBindings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each test runs static methods of one C# class by name and compares the text they return, so a
// single expected string often covers a whole sequence of script steps. CallAnimatorChecks is the
// bridge: it finds the method by name and argument count, passes the arguments and fails the test
// if an exception escapes. Exceptions a test expects are therefore caught in the script and come
// back as part of the text. No animator is passed between calls, so the script class holds the
// destroyed one, and tests that need it call MakeDestroyedAnimator first and DropDestroyedAnimator
// last.
MonoClass* AnimatorScriptChecksClass() { return GetMonoManager().GetMonoClassWithAssemblyName("AnimatorScriptChecks", "", "BindingTestScripts.dll"); }

std::string CallAnimatorChecks(const char* method, std::initializer_list<MonoObject*> objects = {}, const char* text = nullptr)
{
    // The argument count is part of the method lookup: two objects without text look for a method
    // with 2 parameters, and a text adds one more.
    const int count = int(objects.size()) + (text != nullptr ? 1 : 0);
    ScriptingInvocation invocation(scripting_class_get_method_from_name(AnimatorScriptChecksClass(), method, count));
    EXPECT_TRUE(invocation.method) << method;
    // The text goes in ahead of the objects, so a C# method that takes both must declare its
    // string parameter first.
    if (text != nullptr)
        invocation.arguments.AddString(text);
    for (MonoObject* object : objects)
        invocation.arguments.AddObject(object);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    // An escaped exception marks the test as failed but does not stop it; the caller then goes on
    // with whatever came back, and a null result reads as an empty string.
    EXPECT_EQ(nullptr, exception) << method;
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

int32_t ZlibNameHash(const char* name)
{
    // zlib serves as a reference independent of the engine's own hash. The unsigned checksum is
    // reinterpreted as signed to match the C# int: "123456789" has the CRC 0xCBF43926, which
    // becomes -873187034.
    return int32_t(uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)))));
}

class AnimatorScriptBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The director manager is shared by the process, so it is created only when absent, and
        // the flag remembers who made it.
        if (DirectorManager::GetPtr() == nullptr)
        {
            DirectorManager::Create();
            m_CreatedDirector = true;
        }
    }
    void TearDown() override
    {
        // A manager that existed before the test is left alone, since other tests may still rely
        // on it.
        if (m_CreatedDirector)
            DirectorManager::Destroy();
    }
    bool m_CreatedDirector = false;
};
}  // namespace

TEST_F(AnimatorScriptBindings, EveryAnimatorCallRaisesThroughADestroyedAnimatorAndChangesNothing)
{
    CallAnimatorChecks("MakeDestroyedAnimator");
    const std::string prefix = "QorvaEngine.Animator::";
    int checked = 0, names = 0;
    // Recording starts after the animator has been made and destroyed, so messages from that setup
    // do not count against the check for an empty log.
    LogEntryRecorder log;
    // The table ends with a null pointer and carries no length.
    for (const char* const* name = GetAnimatorBindingNames(); *name != nullptr; ++name)
    {
        ++names;
        const std::string full = *name;
        // The prefix includes the two colons, which keeps AnimatorClipInfo out although its name
        // also begins with Animator.
        if (full.compare(0, prefix.size(), prefix) != 0)
        {
            EXPECT_EQ("QorvaEngine.AnimatorClipInfo::ClipInstanceToScriptingObject", full);
            EXPECT_EQ(1, names) << "the clip lookup comes first";
            continue;
        }
        const std::string method = full.substr(prefix.size());
        if (method == "StringToHash")
            continue;  // takes no Animator
        // The binding's name is handed to the script as text. The expected result has nothing
        // after the colon: the exception carries an empty message.
        EXPECT_EQ("NullReferenceException:", CallAnimatorChecks("CallOnDestroyed", {}, method.c_str())) << method;
        ++checked;
    }
    // The totals are fixed: 134 names less the clip lookup and StringToHash leave 132 checked
    // calls. Adding or removing a binding means adjusting both numbers, and they also catch a
    // table that was cut short.
    EXPECT_EQ(134, names);
    EXPECT_EQ(132, checked);
    EXPECT_EQ(0u, log.Entries().size()) << "a refused call logs nothing";
    CallAnimatorChecks("DropDestroyedAnimator");
}

TEST_F(AnimatorScriptBindings, ANullBehaviourTypeIsRefusedBeforeTheAnimator)
{
    CallAnimatorChecks("MakeDestroyedAnimator");
    // The message tells which check fired: a destroyed animator alone gives an empty message, as
    // the test above expects, while "(null)" here comes from the missing type argument.
    EXPECT_EQ("NullReferenceException:(null)|NullReferenceException:(null)|NullReferenceException:(null)|0|True", CallAnimatorChecks("BehavioursOfNullType"));
    CallAnimatorChecks("DropDestroyedAnimator");
}

TEST_F(AnimatorScriptBindings, AnAnimatorWithoutControllerAnswersNeutralValues)
{
    // Neutral does not mean zero everywhere: scale and speed read 1, and hierarchy, logWarnings
    // and fireEvents read True.
    EXPECT_EQ("recorder True Offline controlled False state 0,0,0,0,0,0,0,False transition 0,0,0 clips 0 0 layers 0 parameters 0 "
              "float 0 bool False int 0 transitionQ False human False scale 1 optimizable False hierarchy True speed 1 "
              "logWarnings True fireEvents True then False False root 1 ik 0 bone True",
              CallAnimatorChecks("NeutralAnswers"));
}

TEST_F(AnimatorScriptBindings, NameHashesAreTheCRC32OfTheUTF8Text)
{
    // ASCII, Latin-1, CJK and a character outside the basic plane (a surrogate pair in C#).
    const char* const names[] = {"Speed", "Base Layer.Idle", "", "Gr\xC3\xBC\xC3\x9F" "e", "\xE8\xB5\xB0", "\xF0\x9F\x8E\xA5"};
    std::string joined, expected;
    for (const char* name : names)
    {
        // Testing joined alone would not be enough: had the first name been empty, joined would
        // still be empty at the second and the bar would be lost. The expected text is never empty
        // after one round because a number always adds characters. The names themselves must not
        // contain a bar.
        joined += (joined.empty() && expected.empty() ? "" : "|") + std::string(name);
        expected += (expected.empty() ? "" : " ") + std::to_string(ZlibNameHash(name));
    }
    EXPECT_EQ(expected, CallAnimatorChecks("Hashes", {}, joined.c_str()));
}

TEST_F(AnimatorScriptBindings, OptimisingKeepsCarriersAndNamedBonesAndDeoptimisingRebuildsTheStrip)
{
    // Brackets list a node's children. Bone1 and Tip vanish in the first strip while Bone2 stays
    // to carry Marker; the second shows both back in place. In the third Tip is kept too, but sits
    // directly under Root instead of under Bone2.
    EXPECT_EQ("Root(Bone2(Marker)) False | Root(Bone1(Bone2(Marker,Tip))) True 1 | Root(Bone2(Marker),Tip) | NullReferenceException:",
              CallAnimatorChecks("OptimizeStrip"));
}

// The clip's range covers its events (0 and 0.25) and its curve keys (0.5 to 2); the bounds are given
// by centre and size.
TEST_F(AnimatorScriptBindings, ClipRowsRefuseAZeroFrameRateAndANullEvent)
{
    LogEntryRecorder log;
    // The array with a null element is refused as a whole, and two events are still there
    // afterwards. The frame rate remains 24 after the refused value.
    EXPECT_EQ("rate 24 set NullReferenceException:Element 2 is null kept 2 F1 legacy True wrap PingPong length 2 bounds 2 4 "
              "typeless NullReferenceException:(null) cleared 0.25 destroyed NullReferenceException:",
              CallAnimatorChecks("ClipRows"));
    size_t refusals = 0;
    // Only entries with this message are counted, so unrelated log lines cannot break the test.
    // The zero rate is refused through the log, not by an exception.
    for (const auto& entry : log.Entries())
        refusals += entry.first.find("Framerate of 0 or less is not allowed") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1u, refusals);
}

// A clip without an override stands for itself in the override list.
TEST_F(AnimatorScriptBindings, OverrideClipsGetAndSetByNameAndByClip)
{
    AnimationClip* idle = NewObject<AnimationClip>();
    idle->SetName("CtrlIdle");
    AnimationClip* move = NewObject<AnimationClip>();
    move->SetName("CtrlMove");
    AnimationClip* run = NewObject<AnimationClip>();
    run->SetName("CtrlRun");
    AnimatorController* controller = NewObject<AnimatorController>();
    // The order of insertion matters: the expected text lists CtrlIdle before CtrlMove.
    controller->GetClips().push_back(PPtr<AnimationClip>(idle));
    controller->GetClips().push_back(PPtr<AnimationClip>(move));
    // Only CtrlMove is overridden, so its pair changes to CtrlRun while CtrlIdle is still paired
    // with itself.
    EXPECT_EQ("base True clips 2 CtrlIdle CtrlMove before CtrlMove after CtrlRun byClip CtrlIdle pair CtrlIdle>CtrlIdle pair CtrlMove>CtrlRun "
              "effective CtrlIdle CtrlRun",
              CallAnimatorChecks("Overrides", {Scripting::ScriptingWrapperFor(controller), Scripting::ScriptingWrapperFor(run)}));
    // The list type is spelled out because the pointers have different classes and no common type
    // could be deduced. The controller goes first, ahead of the clips its list points to.
    for (Object* object : std::initializer_list<Object*>{controller, idle, move, run})
        DestroySingleObject(object);
}

TEST_F(AnimatorScriptBindings, LegacyStatesAreBoundsCheckedAndReleasedStatesRaise)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("Walk");
    clip->SetLegacy(true);
    // The reference points into the clip's own curve list, so the keys are added in place. It
    // would dangle if another curve were appended while it is in use.
    Vector3Curve& curve = clip->GetPositionCurves().emplace_back();
    curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // The keys at 0 and 2 give the clip a span of two seconds, over which x moves from 0 to 1.
    curve.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // Both ends of the index range are probed with one state present. A released state raises a
    // different exception type from a bad index.
    EXPECT_EQ("count 1 low QorvaException:Animation State out of bounds! high QorvaException:Animation State out of bounds! "
              "normalized 0.5 time 0.5 released NullReferenceException:GetRef",
              CallAnimatorChecks("LegacyStates", {Scripting::ScriptingWrapperFor(clip)}));
    DestroySingleObject(clip);
}
