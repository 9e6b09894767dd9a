// The director's and the playables' bindings called from C# in the hosted runtime (the environment
// of BindingHostedTests.cpp loads the assemblies and registers the bindings, the director's groups
// among them), and the script callbacks the graph core makes into managed playables.

#include "RenderingBindingChecks.h"

#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/Playable.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The motion checks read a real clip: its classes join the hosted registration.
void RegisterClipClasses(ClassRegistrationContext&) { RegisterAnimationClasses(); }
// The comma expression adds the callback during static initialisation and then yields true. The
// variable exists only to make that call happen before any test runs.
const bool gClipClassesAdded = (ModuleManager::Get().AddRegisterClassesCallback(RegisterClipClasses), true);

MonoClass* ChecksClass() { return GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll"); }

// A static method of BindingChecks with at most one object argument.
MonoObject* CallChecks(const char* method, MonoObject* argument = nullptr, bool withArgument = false)
{
    // The argument count selects the method, 0 or 1. `withArgument` is separate from `argument` so
    // that a null object can still be passed as a real argument.
    ScriptingInvocation invocation(scripting_class_get_method_from_name(ChecksClass(), method, withArgument ? 1 : 0));
    EXPECT_TRUE(invocation.method) << method;
    if (withArgument)
        invocation.arguments.AddObject(argument);
    // A managed exception comes back here instead of passing through native code; it fails the
    // test with the method's name, and the caller still gets whatever result there is.
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result;
}

std::string CallChecksText(const char* method, MonoObject* argument)
{
    // A null result gives an empty string, so a comparison fails with readable text instead of
    // dereferencing null.
    MonoObject* result = CallChecks(method, argument, true);
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

// The playable a managed Playable stands for: its handle is the object's first field.
Playable* NativeOf(MonoObject* managed)
{
    PlayableHandle handle{};
    // The 16 bytes skipped are the header of a managed object on a 64-bit runtime, two pointers.
    // The offset holds only while the handle stays the first field of the managed class. The bytes
    // are copied, so later changes to the managed object do not reach `handle`.
    std::memcpy(&handle, reinterpret_cast<char*>(managed) + 16, sizeof(handle));
    return Playable::FromHandle(handle);
}

// Adapts PrepareFrame to the callback form WalkGraph expects: the frame travels as an untyped
// pointer, so the caller must pass a FrameData. The three trailing values are unused, and the test
// passes 0 for them.
void PrepareVisitor(void* frame, Playable* node, Playable* parent, intptr_t, intptr_t, intptr_t)
{
    node->PrepareFrame(*static_cast<FrameData*>(frame), parent);
}

// Gives each test a director manager, and makes one only if the process has none yet. Every test
// must destroy the playables it makes, because TearDown counts those still alive.
class DirectorBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)gClipClassesAdded;
        if (DirectorManager::GetPtr() == nullptr)
        {
            DirectorManager::Create();
            // Remembers that this fixture made the manager, so that TearDown leaves one made
            // elsewhere in place.
            m_Created = true;
        }
    }
    void TearDown() override
    {
        // Dead playables are freed while the runtime is up; none may be left alive.
        GetDirectorManager().ExitCleanup();
        // Destroying a mixer also destroys the nodes that feed it, so a test that releases its
        // root passes this check; a node left unconnected has to be destroyed by itself.
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        if (m_Created)
            DirectorManager::Destroy();
    }
    bool m_Created = false;
};

TEST_F(DirectorBindings, SetTimeStopsAtAClassWithoutOnSetTimeAndPassesThroughOneWithoutCallbacks)
{
    const std::vector<std::string> expected = {
        "only-process [] state 1",  // neither time nor play state reaches the input
        "no-callbacks [b time 4.5;b state 0;]",
        "mixer [c time 2;] mixer time 0",  // a plain node keeps no time of its own
        "destroyed False False False",     // destroying a node destroys what feeds it
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("DirectorTimeForwarding")), expected);
}

// An inflated generic class is resolved under its base class: one record serves every
// instantiation, and the base's callback runs for them.
TEST_F(DirectorBindings, AnInflatedGenericIsCachedUnderItsBase)
{
    DirectorManager& director = GetDirectorManager();
    // Records from earlier tests may already be there, so only the growth is compared.
    const size_t before = director.GetMethodRecordCount();
    MonoObject* ints = CallChecks("DirectorGenericIntNode");
    MonoObject* strings = CallChecks("DirectorGenericStringNode");
    ASSERT_NE(ints, nullptr);
    ASSERT_NE(strings, nullptr);
    // Creating the two nodes has already resolved their classes: the first adds the record and the
    // second finds it.
    EXPECT_EQ(director.GetMethodRecordCount(), before + 1) << "one record for both instantiations";
    MonoClass* base = GetMonoManager().GetMonoClassWithAssemblyName("DirectorCallbackBase", "", "BindingTestScripts.dll");
    ASSERT_NE(base, nullptr);
    // Asking for the base class directly must find the record the instantiations made. The count
    // is checked again below to show that none of these three lookups added another.
    const int16_t index = director.ResolveScriptMethods(base);
    EXPECT_GT(index, 0);
    EXPECT_EQ(director.ResolveScriptMethods(scripting_object_get_class(ints)), index);
    EXPECT_EQ(director.ResolveScriptMethods(scripting_object_get_class(strings)), index);
    EXPECT_EQ(director.GetMethodRecordCount(), before + 1);
    Playable* a = NativeOf(ints);
    Playable* b = NativeOf(strings);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The native playable carries the index of the shared record, which is how its callbacks are
    // found when a frame is prepared.
    EXPECT_EQ(a->GetMethodIndex(), index);
    FrameData frame;
    // Called directly, without a graph walk, so each node's callback runs exactly once and the
    // script's count for the base comes to 2.
    a->PrepareFrame(frame, nullptr);
    b->PrepareFrame(frame, nullptr);
    EXPECT_EQ(CallChecks("DirectorCallbackCounts") != nullptr, true);
    const std::string counts = scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallChecks("DirectorCallbackCounts"))).c_str();
    // rfind from position 0 is a prefix test. The space after the 2 keeps a count such as 20 from
    // passing.
    EXPECT_EQ(counts.rfind("base 2 ", 0), 0u) << counts;
    // The nodes are not joined to each other, so each is destroyed on its own.
    director.DestroyPlayable(a);
    director.DestroyPlayable(b);
}

// An exception thrown by a script's PrepareFrame is logged and the walk goes on to the next input.
TEST_F(DirectorBindings, AnExceptionInPrepareFrameIsLoggedAndTheWalkGoesOn)
{
    MonoObject* mixer = CallChecks("DirectorThrowingGraph");
    Playable* root = NativeOf(mixer);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetInputCount(), 2);
    FrameData frame;
    // The update id 7 and the time 1.5 are marks: they come back in the script's "counting 1
    // update 7 time 1.5", which shows that the surviving input received this very frame.
    frame.updateId = 7;
    frame.time = 1.5;
    PlayableWalkState walk;
    walk.followPlaying = true;
    {
        // The recorder lives only around the walk, so the single entry expected is the exception's
        // and nothing from building the graph is counted.
        LogEntryRecorder log;
        Playable::WalkGraph(PrepareVisitor, walk, &frame, root, 0, 0, 0);
        const auto entries = log.Entries();
        // An ASSERT, since the next line reads the first entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].first.find("InvalidOperationException: prepare failed on purpose"), std::string::npos) << entries[0].first;
    }
    // The walk reports this back through its state after visiting the nodes, so it can only be
    // read once WalkGraph has returned.
    EXPECT_FALSE(walk.threadSafe) << "script nodes with callbacks are not thread-safe";
    const std::string counts = scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallChecks("DirectorCallbackCounts"))).c_str();
    // One count for the other input: the exception ended neither the walk nor the callbacks of the
    // nodes after it.
    EXPECT_NE(counts.find("counting 1 update 7 time 1.5"), std::string::npos) << counts;
    // Destroying the root takes both inputs with it, as the live count in TearDown requires.
    GetDirectorManager().DestroyPlayable(root);
}

// OnDestroy runs when the dead queue is drained, not at the destroy.
TEST_F(DirectorBindings, OnDestroyRunsWhenTheDeadQueueIsDrained)
{
    MonoObject* mixer = CallChecks("DirectorDestroyGraph");
    auto destroyed = [] {
        const std::string counts = scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallChecks("DirectorCallbackCounts"))).c_str();
        // Skips the ten characters of "destroyed " and keeps the rest of the text; std::stoi below
        // reads just the number at its start.
        return counts.substr(counts.find("destroyed ") + 10);
    };
    // The script's counter may already hold destroys from other tests, so the checks compare with
    // this value and not with zero.
    const std::string before = destroyed();
    CallChecks("DirectorDestroy", mixer, true);
    // The destroy has only queued the playable; the managed callback has not run yet.
    EXPECT_EQ(destroyed(), before);
    // Running this stage drains the dead queue, and the count then rises by one.
    GetDirectorManager().RunStage(2);
    EXPECT_EQ(std::stoi(destroyed()), std::stoi(before) + 1);
}

// An invalid playable is answered with an exception whose words tell the cases apart: one that was
// never created is pointed to the Create method, one that was destroyed "may have been deleted". A
// playable passed as an argument has messages of its own, so the receiver and the argument cannot
// be confused.
TEST_F(DirectorBindings, ScriptsSeeTheTablesAnswersAndExceptions)
{
    LogEntryRecorder log;
    const std::vector<std::string> expected = {
        "new valid True canChangeInputs True canSetWeights True canDestroy True inputs 0 outputs 1 state Playing duration 0 time 0",
        "duration 2.5",
        "never created valid False InvalidOperationException: This playable is invalid. To create a valid playable, please use the "
        "Create method for your playable type",
        "null source True inputs 1 weight 1 input null True",
        "weight -1 0 weight 5 0",
        "negative refused 0.25",
        "connect True inputs 2 output is the mixer True",
        "weight by input 0.5",
        "cast same node True new object True type DirectorNoCallbacks mixer type Playable",
        "cast to base InvalidCastException: Invalid cast between unrelated Playable types",
        "cast to other InvalidCastException: Invalid cast between unrelated Playable types",
        "input by index True",
        "disconnected inputs 2 input null True weight 0.5 node output null True",
        "destroyed valid False InvalidOperationException: This playable is invalid. It may have been deleted.",
        "destroyed as argument InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.",
        "never created as argument ArgumentException: The playable passed as an argument is invalid. To create a valid playable, "
        "please use the appropriate Create method",
        "cast of no node NullReferenceException: (null)",
        "destroyed cast null True",
        "play destroyed InvalidOperationException: the Playable you are attempting to play is invalid",
        "play on a destroyed player NullReferenceException: ",
        "player stop NullReferenceException: ",
        "delete on disconnect False False InvalidOperationException: This playable is invalid. It may have been deleted.",
        "create null type NullReferenceException: (null)",
        "mixer destroyed False",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("DirectorBindingAnswers")), expected);
    // These refusals reach the script as results or exceptions and leave the log empty, unlike
    // those of restricted playables. The message's first entry is read only when the check fails,
    // and then the log has one.
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].first;
}

// The three restriction messages: logged as errors, nothing changed, no exception.
TEST_F(DirectorBindings, RestrictedPlayablesRefuseWithTheirMessages)
{
    MonoObject* mixer = CallChecks("DirectorRestrictable");
    Playable* native = NativeOf(mixer);
    ASSERT_NE(native, nullptr);
    // Set on the native node after the script has built its graph, since the restrictions would
    // refuse the connections that building needs.
    native->SetRestrictions(kPlayableCannotChangeInputs | kPlayableCannotSetWeights | kPlayableCannotDestroy);
    // Starts after the setup, so the list below holds only what the refused calls log.
    LogEntryRecorder log;
    const std::vector<std::string> expected = {"can False False False", "weight 1", "weight by input 0.25", "connect False inputs 1",
                                               "disconnect kept True", "destroy kept True"};
    EXPECT_EQ(RenderingLines(CallChecksText("DirectorRestrictedAnswers", mixer)), expected);
    std::vector<std::string> messages;
    for (const auto& entry : log.Entries())
        messages.push_back(entry.first);
    // In the order of the script's attempts; the message about inputs stands twice, once for the
    // connect and once for the disconnect.
    const std::vector<std::string> errors = {"Cannot change weights on playables where canSetWeights is false.",
                                             "Cannot change inputs on playables where canChangeInputs is false.",
                                             "Cannot change inputs on playables where canChangeInputs is false.",
                                             "Cannot destroy playables where canDestroy is false."};
    EXPECT_EQ(messages, errors);
    // Lifted first, so that the destroy restriction is no longer in force when the node is
    // released for TearDown's count.
    native->SetRestrictions(0);
    GetDirectorManager().DestroyPlayable(native);
}

// Motion's rows answer what the clip's motion operations answer.
TEST_F(DirectorBindings, MotionRowsCallTheClipsMotionOperations)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(kClassIDAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(clip, nullptr);
    // Makes the clip answer "legacy True", which the expected text below has as a fixed word.
    clip->SetLegacy(true);
    MonoClass* motionClass = GetMonoManager().GetMonoClassWithAssemblyName("Motion", "QorvaEngine", "QorvaEngine.dll");
    ASSERT_NE(motionClass, nullptr);
    // The wrapper is of the base class Motion although the native object is an AnimationClip, so
    // the calls go through Motion's own rows.
    MonoObject* wrapper = scripting_object_new_attached(motionClass, clip);
    ASSERT_NE(wrapper, nullptr);
    const Vector3f speed = clip->GetAverageSpeed();
    char expected[512];
    // The numbers come from the clip itself, so the test shows that the bindings forward to the
    // right operations, not that the clip's values are correct.
    std::snprintf(expected, sizeof(expected),
                  "duration %s angular %s speed %s %s %s apparent %s human %s looping %s legacy True retargetable False animator False",
                  std::to_string(clip->GetAverageDuration()).c_str(), std::to_string(clip->GetAverageAngularSpeed()).c_str(),
                  std::to_string(speed.x).c_str(), std::to_string(speed.y).c_str(), std::to_string(speed.z).c_str(),
                  std::to_string(clip->GetApparentSpeed()).c_str(), clip->IsHumanMotion() ? "True" : "False",
                  clip->IsLooping() ? "True" : "False");
    std::string answer = CallChecksText("DirectorMotionAnswers", wrapper);
    // The script prints round-trip floats; compare through the same six-digit text.
    std::string normalised;
    std::istringstream words(answer);
    // A word that strtod reads to its very end is a number and is rewritten with six decimals, so
    // "0.5" becomes "0.500000"; words such as "duration" or "True" are copied. Going through float
    // first gives the same nearest value the native side printed.
    for (std::string word; words >> word;)
    {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        normalised += (normalised.empty() ? "" : " ") + (end != nullptr && *end == '\0' && end != word.c_str() ? std::to_string(float(value)) : word);
    }
    EXPECT_EQ(normalised, expected);
    DestroySingleObject(clip);
}
}  // namespace
