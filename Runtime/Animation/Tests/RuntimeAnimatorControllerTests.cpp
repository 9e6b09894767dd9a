// The AnimatorController asset against Data/Controllers/make_animator_controller.py (an independent
// writer of the demo controller's stored form): every reader, the write-back, the hash texts, the
// awake that builds the bindings once, cleanup, the clip messages reaching the users, and the
// checks that drop a damaged constant; the animator recorder and the controller of a lone clip.
#include "Animation/AnimationClip.h"
#include "Animation/AnimatorController.h"
#include "Animation/Evaluation/StateMachine.h"
#include "AnimationTestSupport.h"
#include "BlobTestSupport.h"
#include "ControllerTestSupport.h"
#include "StateMachineTestSupport.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Foundation/Hashes/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Hashes the text without its terminating zero. The stored names are looked up by this value, both
// short ("Move") and with the layer in front ("Base Layer.Idle").
uint32_t NameHash(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

std::vector<uint8_t> DemoBytes() { return ReadTestFile(AnimationTestData("Controllers/demo_controller.le.bin")); }

// Checks a loaded demo controller from its layer down to single transitions, then its names and
// clips. An ASSERT returns from this helper only, so the caller goes on with its own checks after
// a failure.
void ExpectDemoController(AnimatorController& controller)
{
    const ControllerConstant* constant = controller.GetControllerConstant(false);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_LayerArray.size(), 1u);
    EXPECT_EQ(constant->m_LayerArray[0]->m_Binding, NameHash("Base Layer"));
    EXPECT_EQ(constant->m_LayerArray[0]->m_BodyMask.word2, 3u);
    ASSERT_EQ(constant->m_StateMachineArray.size(), 1u);
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantArray.size(), 2u);
    // A state is found by its short name as well as by its full path, and the result is its index
    // in the state array: Idle is 0, Move is 1.
    EXPECT_EQ(FindStateIndex(machine, NameHash("Move")), 1);
    EXPECT_EQ(FindStateIndex(machine, NameHash("Base Layer.Idle")), 0);
    const StateConstant& move = *machine.m_StateConstantArray[1];
    EXPECT_EQ(move.m_SpeedParamID, NameHash("Speed"));
    // The two transitions differ on purpose: the one out of Move waits for the condition "Go" and
    // has no exit time, while the one out of Idle leaves at exit time 0.75.
    const TransitionConstant& toIdle = *move.m_TransitionConstantArray[0];
    EXPECT_FALSE(toIdle.m_HasExitTime);
    EXPECT_FLOAT_EQ(toIdle.m_TransitionDuration, 0.1f);
    EXPECT_EQ(toIdle.m_ConditionConstantArray[0]->m_EventID, NameHash("Go"));
    const TransitionConstant& toMove = *machine.m_StateConstantArray[0]->m_TransitionConstantArray[0];
    EXPECT_TRUE(toMove.m_HasExitTime);
    EXPECT_FLOAT_EQ(toMove.m_ExitTime, 0.75f);
    EXPECT_FLOAT_EQ(constant->m_DefaultValues->m_FloatValues[0], 1.0f);
    EXPECT_EQ(controller.StringFromID(NameHash("Idle")), "Idle");
    EXPECT_EQ(controller.StringFromID(NameHash("Base Layer.Move")), "Base Layer.Move");
    // An id without a stored name gives an empty string.
    EXPECT_EQ(controller.StringFromID(12345), "");
    EXPECT_EQ(controller.GetAnimationClips().size(), 2u);
    EXPECT_TRUE(controller.IsMultiThreadedStateMachine());
}

TEST(AnimatorController, StoredFormMatchesTheIndependentWriterInEveryReader)
{
    const std::vector<uint8_t> bytes = DemoBytes();
    ASSERT_FALSE(bytes.empty());
    // Both readers have to produce the same object, so the checks are shared and run on a new
    // controller for each reader.
    for (Backend backend : {Backend::kStreamed, Backend::kSafe})
    {
        ScopedObject<AnimatorController> controller;
        const size_t read = ReadObject(*controller, bytes, backend);
        // The tolerant reader stops before the final alignment; the stream reader takes it.
        EXPECT_EQ(read + (backend == Backend::kStreamed ? 0 : 3), bytes.size());
        EXPECT_STREQ(controller->GetName(), "DemoController");
        ExpectDemoController(*controller);
        // Writing back must give the stored bytes exactly, which also covers fields that no check
        // above looks at.
        EXPECT_EQ(WriteObject(*controller), bytes);
    }
}

TEST(AnimatorController, AnEmptyControllerWritesAnEmptyConstant)
{
    ScopedObject<AnimatorController> controller;
    // A controller that was not loaded has no constant at all. After a round trip it has one with
    // zero layers, so callers have to handle both null and empty.
    EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    const std::vector<uint8_t> written = WriteObject(*controller);
    ScopedObject<AnimatorController> back;
    EXPECT_EQ(ReadObject(*back, written, Backend::kStreamed), written.size());
    // A stored size of 0 still rebuilds the (empty) constant.
    ASSERT_NE(back->GetControllerConstant(false), nullptr);
    EXPECT_EQ(back->GetControllerConstant(false)->m_LayerArray.size(), 0u);
}

// Two clips with muscle data, in the order idle, move, which is what the clip ids in the blend
// trees index. The controller is given PPtr references while the fixture holds the objects, so the
// fixture is declared before the controllers that use it.
struct ClipsFixture
{
    ScopedObject<AnimationClip> idle, move;
    ClipsFixture()
    {
        idle->EnsureMuscleClip();
        move->EnsureMuscleClip();
    }
    void Use(AnimatorController& controller)
    {
        // The clip list read from the stored form is replaced, not extended. With exactly two
        // clips, id 2 is the first one out of range.
        controller.GetClips().clear();
        controller.GetClips().push_back(PPtr<AnimationClip>(idle.get()));
        controller.GetClips().push_back(PPtr<AnimationClip>(move.get()));
    }
};

// Follows one controller through load, two awakes, clip messages and cleanup. A message travels
// from a clip's user list to the controller and on to the users of the controller, where the
// listener counts it.
TEST(AnimatorController, AwakeBuildsOnceCleanupResetsAndClipChangesReachTheUsers)
{
    ClipsFixture clips;
    ScopedObject<AnimatorController> controller;
    ReadObject(*controller, DemoBytes(), Backend::kStreamed);
    clips.Use(*controller);
    // Set to the opposite of the loaded value, so that the return to true after cleanup can be
    // seen.
    controller->SetMultiThreadedStateMachine(false);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    ClipSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The same pointer after a second awake: the bindings were kept, not built again, and pointers
    // to them stay valid.
    EXPECT_EQ(controller->GetAnimationSetBindings(), bindings);

    ScopedObject<TestAnimatorController> listener;
    // The node ties the listener to the controller's users. From here on its counter tells how
    // many messages came through.
    UserListNode node(listener.get());
    controller->GetAnimatorUsers().AddUser(node);
    clips.idle->GetUserList().SendMessageA(kDidModifyMotion);
    EXPECT_EQ(listener->m_ModifiedMessages, 1);
    clips.move->MainThreadCleanup();  // what destroying the clip sends first
    EXPECT_EQ(listener->m_ModifiedMessages, 2);

    // Cleanup is itself a change for the users, so the listener hears of it once: the count goes
    // from 2 to 3.
    controller->MainThreadCleanup();
    EXPECT_EQ(listener->m_ModifiedMessages, 3);
    // Cleanup leaves the controller as if it was not loaded: no constant, bindings, clips, names
    // or behaviours, and the threading flag back at true.
    EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_EQ(controller->StringFromID(NameHash("Idle")), "");
    EXPECT_TRUE(controller->IsMultiThreadedStateMachine());
    EXPECT_TRUE(controller->GetStateMachineBehaviours()->empty());
    clips.idle->GetUserList().SendMessageA(kDidModifyMotion);
    EXPECT_EQ(listener->m_ModifiedMessages, 3);  // the clip links went with the cleanup
}

// The keys go in out of order, and a range is found only when state and layer both match.
TEST(AnimatorController, BehaviourRangesAreFoundByStateThenLayer)
{
    StateMachineBehaviourVectorDescription description;
    description.m_StateMachineBehaviourRanges[StateKey{7, 0}] = StateRange{2, 1};
    description.m_StateMachineBehaviourRanges[StateKey{7, -1}] = StateRange{0, 2};
    // The high bit is set to check that states compare as unsigned. As a signed number this state
    // would be negative and would sort before state 7.
    description.m_StateMachineBehaviourRanges[StateKey{0xF0000000u, 1}] = StateRange{3, 4};
    // Layer -1 comes before layer 0 although it was added later, so layers compare as signed
    // numbers.
    EXPECT_EQ(description.m_StateMachineBehaviourRanges.begin()->first.m_LayerIndex, -1);
    ASSERT_NE(description.FindRange(StateKey{7, 0}), nullptr);
    EXPECT_EQ(description.FindRange(StateKey{7, 0})->m_StartIndex, 2u);
    EXPECT_EQ(description.FindRange(StateKey{0xF0000000u, 1})->m_Count, 4u);
    // Layer 1 exists, but under the other state; in the next lookup layer 0 exists, but not for
    // state 8. Neither half of the key is enough by itself.
    EXPECT_EQ(description.FindRange(StateKey{7, 1}), nullptr);
    EXPECT_EQ(description.FindRange(StateKey{8, 0}), nullptr);
}

// Damaged constants: each case breaks one index of the demo controller; awake logs the damage
// and drops the constant.
TEST(AnimatorController, DamagedConstantsAreDroppedAtAwake)
{
    // The text is both the trace of the case and the reason expected in the log, so it has to
    // match the check's wording. The lambdas capture nothing, which lets them convert to a plain
    // function pointer.
    struct Case
    {
        const char* damage;
        void (*breakIt)(ControllerConstant&);
    } cases[] = {
        {"a layer naming no state machine", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineIndex = 3; }},
        {"a layer naming no motion set", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 1; }},
        {"a default state past the states", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_DefaultState = 2; }},
        {"a state machine with more motion sets than layers", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_MotionSetCount = 0x40000000; }},
        {"a transition to no state or selector",
         [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 30000; }},
        {"a blend-tree leaf naming no clip",
         [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = 2; }},
        {"a blend-tree index past the state's trees",
         [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[0] = 1; }},
        {"a blend-tree child not after its parent",
         [](ControllerConstant& c) {
             // Turns the root node of Idle's tree into a parent whose one child is node 0, that is
             // itself. Walking such a tree would not end, hence the rule that a child's index is
             // above its parent's.
             BlendTreeNodeConstant& node = *c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0];
             // Static, because the node keeps a pointer to it that is used after this lambda has
             // returned.
             static uint32_t self = 0;
             // The clip goes first, so that the node is a parent and not a leaf.
             node.m_ClipID = kNoBlendTreeClip;
             node.m_ChildCount = 1;
             node.m_ChildIndices.Set(&self);
         }},
    };
    ClipsFixture clips;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.damage);
        // A new controller for each case, so that a single damage is in force at a time.
        ScopedObject<AnimatorController> controller;
        ReadObject(*controller, DemoBytes(), Backend::kStreamed);
        controller->SetName("Broken");
        clips.Use(*controller);
        // The accessor gives a const view. The constant is edited in place between the read and
        // the awake, because the awake runs the check. Several edits use the first index out of
        // range: default state 2 of two states, clip 2 of two clips, motion set 1 of one.
        c.breakIt(*const_cast<ControllerConstant*>(controller->GetControllerConstant(false)));
        // Starts after the read, so what it captures comes from the awake.
        LogCapture log;
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Exactly one message, with the controller's name and the reason.
        EXPECT_EQ(log.Count(std::string("AnimatorController 'Broken' has damaged data (") + c.damage + "); it plays nothing"), 1u);
        // The constant is gone and no bindings were built, so nothing is left to be evaluated with
        // the bad index.
        EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
        EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    }
}
}  // namespace

namespace
{
// The recorder: the ring's frames and times, Seek, its messages, and the lone clip's controller.
TEST(AnimatorRecorder, RingSeekAndMessages)
{
    HeapRuntimeAllocator heap(kMemAnimation);
    // One root state is used throughout; the pivot weight marks which frame a recorded copy
    // belongs to.
    AnimatorRootState root;
    {
        // This block covers the recorder without a fixed ring: before Init, with too large a
        // request, and with no limit.
        AnimatorRecorder recorder(heap);
        LogCapture log;
        // Recording before Init stores nothing and logs the failure. The start time then reads -1,
        // which stands for no frames.
        recorder.Record(0.1f, root, nullptr);
        EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 1u);
        EXPECT_EQ(recorder.GetFrameCount(), 0u);
        EXPECT_EQ(recorder.GetStartTime(), -1.0f);
        // One above the limit: the request is cut to 10000 with a message, not refused.
        recorder.Init(10001);
        EXPECT_EQ(log.Count("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."), 1u);
        EXPECT_EQ(recorder.GetCapacity(), 10000);
        // Zero and negative counts mean no limit: the capacity reads 0 and all twenty frames are
        // kept. Twenty again on the second pass, not forty, shows that Init drops the earlier
        // frames.
        for (int frames : {0, -5})
        {
            recorder.Init(frames);
            EXPECT_EQ(recorder.GetCapacity(), 0);
            for (int i = 0; i < 20; ++i)
                recorder.Record(0.1f, root, nullptr);
            EXPECT_EQ(recorder.GetFrameCount(), 20u);
        }
    }
    // Capacity 3 keeps the last three of five frames 0.1 s apart, each with its controller memory.
    TwoMachineController controller;
    // Created from the heap by hand, so it has to be destroyed by hand with the same heap once the
    // seeks are done.
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, heap);
    AnimatorRecorder recorder(heap);
    recorder.Init(3);
    for (int i = 0; i < 5; ++i)
    {
        root.m_PivotWeight = float(i);
        // Root state and controller memory get the same number, so a seek that mixed two frames
        // would show. Both are overwritten in place on the next pass, so the recorder has to keep
        // copies.
        memory->m_LayerWeights.Get()[1] = float(i);
        recorder.Record(0.1f, root, memory);
    }
    // The first frame lies at time 0, so frame i lies at 0.1 * i. Frames 0 and 1 have been pushed
    // out, leaving 2, 3 and 4 at 0.2, 0.3 and 0.4 s.
    EXPECT_NEAR(recorder.GetStartTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(recorder.GetStopTime(), 0.4f, 1e-6f);
    EXPECT_NEAR(recorder.GetCurrentTime(), 0.4f, 1e-6f);
    struct SeekCase
    {
        // A time between two frames gives the earlier one (0.25 finds 0.2), and a time outside the
        // recording gives the nearest end (-1 finds 0.2, 9 finds 0.4).
        float time, found, pivotWeight;
    } seeks[] = {{0.25f, 0.2f, 2.0f}, {0.3f, 0.3f, 3.0f}, {-1.0f, 0.2f, 2.0f}, {9.0f, 0.4f, 4.0f}};
    for (const SeekCase& c : seeks)
    {
        RecordedFrameView frame = recorder.Seek(c.time);
        EXPECT_NEAR(frame.time, c.found, 1e-6f);
        ASSERT_NE(frame.rootState, nullptr);
        EXPECT_EQ(frame.rootState->m_PivotWeight, c.pivotWeight);
        ASSERT_NE(frame.controllerMemory, nullptr);
        EXPECT_EQ(frame.controllerMemory->m_LayerWeights.Get()[1], c.pivotWeight);
        // Seek marks both state machines of the frame it returns for a graph reset. The mark goes
        // on the recorded copy, not on the memory that was passed to Record.
        EXPECT_TRUE(frame.controllerMemory->GetStateMachine(0)->m_ResetPlayableGraph);
        EXPECT_TRUE(frame.controllerMemory->GetStateMachine(1)->m_ResetPlayableGraph);
        // The current time moves to the frame that was found, not to the time asked for.
        EXPECT_NEAR(recorder.GetCurrentTime(), c.found, 1e-6f);
    }
    EXPECT_FALSE(memory->GetStateMachine(0)->m_ResetPlayableGraph);  // the live memory is untouched
    DestroyControllerMemory(memory, heap);
    AnimatorRecorder empty(heap);
    // There is capacity here but no frame: Seek returns time 0 and a null root state, so callers
    // have to test the pointer.
    empty.Init(4);
    RecordedFrameView none = empty.Seek(1.0f);
    EXPECT_EQ(none.time, 0.0f);
    EXPECT_EQ(none.rootState, nullptr);
}

// A controller is built around one clip: one layer with one state, named after the clip, whose
// blend tree has the clip as its leaf. The counting allocator shows that everything is given back.
TEST(AnimatorRecorder, ALoneClipGetsAOneStateController)
{
    CountingAllocator allocator;
    ScopedObject<AnimationClip> clip;
    clip->SetName("Walk");
    clip->EnsureMuscleClip();
    ValueArrayConstant* layout = CreateValueArrayConstant(kValueFloat, 2, allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    // A single default is changed, to show further down that the defaults reach the controller's
    // own values.
    defaults->m_FloatValues[1] = 0.5f;
    ControllerConstant* constant = CreateClipControllerConstant(*clip, *layout, defaults, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_LayerArray.size(), 1u);
    EXPECT_EQ(constant->m_LayerArray[0]->m_BodyMask.word2, 3u);
    EXPECT_TRUE(constant->m_LayerArray[0]->m_SkeletonMask.IsNull());
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantArray.size(), 1u);
    EXPECT_EQ(FindStateIndex(machine, NameHash("Walk")), 0);
    // There is one clip, so the leaf's id has to be 0.
    EXPECT_EQ(machine.m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID, 0u);
    EXPECT_EQ(constant->m_Values->m_ValueArray.size(), 2u);
    // The controller holds its own copy of the layout, not the caller's pointer. The caller
    // therefore still destroys its layout and defaults itself.
    EXPECT_NE(constant->m_Values.Get(), layout);
    EXPECT_FLOAT_EQ(constant->m_DefaultValues->m_FloatValues[1], 0.5f);
    // The constant built in code passes the same check as a loaded one; null means no damage, and
    // 1 is the number of clips that ids may refer to.
    EXPECT_EQ(FindControllerConstantDamage(*constant, 1), nullptr);
    DestroyClipControllerConstant(constant, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(layout, allocator);
    // Zero only when the controller, the defaults and the layout have all returned their memory,
    // including the parts inside the controller.
    EXPECT_EQ(allocator.Live(), 0u);
}
}  // namespace
