// The controller playable on the demo controller (Data/Controllers/demo_controller.le.bin): its
// sub-graph, layer and parameter answers with their messages, frames through the exit-time
// transition and the trigger, state, transition and clip information, the request rules, a rebuilt
// asset restarting from the default state, release, and the same pose from a playable whose state
// motions are all evaluated whole.
#include "Animation/AnimationClip.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/Constants/CopyBlob.h"
#include "Animation/Director/DirectorManager.h"
#include "AnimationTestSupport.h"
#include "ClipSetTestSupport.h"
#include "Animation/AnimationSet.h"
#include "Animation/Evaluation/BlendTree.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/TransformBinding.h"
#include "Foundation/Hashes/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Gives the hash under which parameters, states and transitions are looked up, so the tests can
// name them by text.
uint32_t Id(const char* text) { return AnimatorStringToHash(text); }

// Every state motion of the playable's machines evaluated whole from now on.
void DropMotionMemos(AnimatorControllerPlayable& playable)
{
    // Exists only once a controller is bound, so callers run this after SetController. A failed
    // ASSERT leaves just this helper, not the test that called it.
    ControllerWorkspace* workspace = playable.GetWorkspace();
    ASSERT_NE(workspace, nullptr);
    HeapRuntimeAllocator heap(kMemAnimation);
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        StateMachineWorkspace& machine = *workspace->m_StateMachineWorkspaces[i];
        ASSERT_NE(machine.m_MotionMemo, nullptr);
        // The memory comes from an allocator rather than from new, so the destructor has to be run
        // by hand before the block is returned.
        machine.m_MotionMemo->~StateMotionMemo();
        heap.Deallocate(machine.m_MotionMemo);  // the playable's allocator is a heap of the same label
        // Must be cleared along with the memory: a null memo is what makes the machine evaluate
        // its motions whole, and a stale pointer would be used again at the next frame.
        machine.m_MotionMemo = nullptr;
    }
}

// Sets up one playable bound to the demo controller, whose clips are replaced by two with known
// constant values. Tests drive it with Frame, which advances the state machines but evaluates no
// pose.
class ControllerPlayable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The director has to exist before the first playable is made, and it is destroyed last,
        // after the playables are gone.
        DirectorManager::Create();
        ReadObject(*controller, ReadTestFile(AnimationTestData("Controllers/demo_controller.le.bin")), Backend::kStreamed);
        // Each clip holds one constant position of path 1.
        ClipDescription still, moving;
        still.constants = {1, 2, 3};
        moving.constants = {5, 6, 7};
        // Both clips drive the same position, so a cross-fade blends two known values into one
        // result instead of writing two separate ones.
        still.bindings = moving.bindings = {Binding(1, kTransformPosition, 4)};
        FillRuntimeClip(*idle, still);
        FillRuntimeClip(*move, moving);
        // Twice the 1 s of the other clip, so seconds and normalised time differ in Move: 0.05 s
        // is 0.025 of it.
        move->EnsureMuscleClip().m_StopTime = 2.0f;
        // The order of the list matters, because states refer to clips by position: Idle plays the
        // first entry and Move the second.
        controller->GetClips().clear();
        controller->GetClips().push_back(PPtr<AnimationClip>(idle.get()));
        controller->GetClips().push_back(PPtr<AnimationClip>(move.get()));
        // Runs after the clip list is complete and before the playable binds, so that the playable
        // sees the controller with the replaced clips.
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        playable = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
        playable->SetController(controller.get());
    }
    void TearDown() override
    {
        // Playables belong to the director, so they are given back to it rather than deleted. Once
        // the dead ones are freed, the count of zero also catches a test that forgot to destroy an
        // extra playable of its own.
        GetDirectorManager().DestroyPlayable(playable);
        GetDirectorManager().FreeDeadPlayables();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        DirectorManager::Destroy();
    }
    // Advances the fixture's clock by dt and prepares the playable for that interval, under a new
    // update id each time.
    void Frame(float dt)
    {
        FrameData frame;
        frame.updateId = ++updateId;
        // Has to be taken before the clock moves on: the interval from lastTime to time is the
        // step the machines advance by.
        frame.lastTime = time;
        time += dt;
        frame.time = time;
        playable->PrepareFrame(frame, nullptr);
    }
    // The clips and the controller are released with the fixture, after TearDown has destroyed the
    // playable that uses them.
    ScopedObject<AnimationClip> idle, move;
    ScopedObject<AnimatorController> controller;
    AnimatorControllerPlayable* playable = nullptr;
    int updateId = 0;
    double time = 0.0;
};

// Walks down the graph built on binding: controller, layer mixer, state machine mixer, then one
// mixer for each of two states, each with its clip. A pose snapshot is the last input of the
// machine mixer and of each state mixer.
TEST_F(ControllerPlayable, BuildsTheSubGraph)
{
    ASSERT_TRUE(playable->IsBound());
    EXPECT_EQ(playable->GetRestrictions(), int(kRestrictionsController));
    EXPECT_TRUE(playable->IsThreadSafe());  // the demo controller's flag
    ASSERT_EQ(playable->GetInputCount(), 1);
    Playable* layers = playable->GetInput(0);
    ASSERT_NE(dynamic_cast<AnimationLayerMixerPlayable*>(layers), nullptr);
    EXPECT_EQ(layers->GetRestrictions(), int(kRestrictionsInternal));
    ASSERT_EQ(layers->GetInputCount(), 1);
    Playable* machine = layers->GetInput(0);
    EXPECT_EQ(machine, playable->GetStateMachineMixer(0, 0));
    ASSERT_EQ(machine->GetInputCount(), 3);
    // Already before the first frame the first state mixer carries the full weight and the second
    // none.
    EXPECT_EQ(machine->GetInputWeight(0), 1.0f);
    EXPECT_EQ(machine->GetInputWeight(1), 0.0f);
    EXPECT_NE(dynamic_cast<PoseSnapshotPlayable*>(machine->GetInput(2)), nullptr);
    for (int s = 0; s < 2; ++s)
    {
        Playable* state = machine->GetInput(s);
        ASSERT_EQ(state->GetInputCount(), 2);  // one clip input (the trees have one node) and the snapshot
        AnimationClipPlayable* clip = dynamic_cast<AnimationClipPlayable*>(state->GetInput(0));
        ASSERT_NE(clip, nullptr);
        // Zero is also the value SetPlayState uses to pause a playable; the clips do not run on
        // their own.
        EXPECT_EQ(clip->GetPlayState(), 0);
        EXPECT_NE(dynamic_cast<PoseSnapshotPlayable*>(state->GetInput(1)), nullptr);
    }
    AnimationClipList clips(kMemTempAlloc);
    playable->CollectAnimationClips(clips);
    EXPECT_EQ(clips.size(), 2u);
}

TEST_F(ControllerPlayable, LayersAndParameters)
{
    EXPECT_EQ(playable->GetLayerCount(), 1);
    EXPECT_EQ(playable->GetLayerName(0), "Base Layer");
    EXPECT_EQ(playable->GetLayerIndex("Base Layer"), 0);
    EXPECT_EQ(playable->GetLayerIndex("Other"), -1);
    EXPECT_FLOAT_EQ(playable->GetLayerWeight(0), 1.0f);
    {
        LogCapture log;
        // A layer index out of range answers with a neutral value, 0 or an empty name, and logs
        // one message per call.
        EXPECT_EQ(playable->GetLayerWeight(3), 0.0f);
        EXPECT_EQ(playable->GetLayerName(-2), "");
        EXPECT_EQ(log.Count("Invalid Layer Index '3'"), 1u);
        EXPECT_EQ(log.Count("Invalid Layer Index '-2'"), 1u);
    }
    // A state is found by its short name as well as by its path with the layer name in front.
    EXPECT_TRUE(playable->HasState(0, Id("Idle")));
    EXPECT_TRUE(playable->HasState(0, Id("Base Layer.Move")));
    EXPECT_FALSE(playable->HasState(0, Id("Nope")));

    dynamic_array<AnimatorControllerParameterRecord> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0].m_Name, "Speed");
    // Speed is of the type the float calls accept; Go, below, is of the type that answers both the
    // trigger and the bool calls.
    EXPECT_EQ(parameters[0].m_Type, 1);
    EXPECT_FLOAT_EQ(parameters[0].m_DefaultFloat, 1.0f);
    EXPECT_EQ(parameters[1].m_Name, "Go");
    EXPECT_EQ(parameters[1].m_Type, 9);
    EXPECT_FALSE(parameters[1].m_DefaultBool);

    // Starts at a value no getter should return, so a call that reports success without writing
    // would be noticed.
    float f = -1.0f;
    EXPECT_EQ(playable->GetFloat(Id("Speed"), f), kParameterOk);
    EXPECT_FLOAT_EQ(f, 1.0f);
    EXPECT_EQ(playable->SetFloat(Id("Speed"), 0.5f), kParameterOk);
    EXPECT_EQ(playable->GetFloat(Id("Speed"), f), kParameterOk);
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_EQ(playable->GetFloat(Id("Nope"), f), kParameterDoesNotExist);
    // A failed read also writes: the 0.5 from the read before is replaced by 0.
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(playable->SetInteger(Id("Speed"), 3), kParameterTypeMismatch);
    bool b = true;
    EXPECT_EQ(playable->SetTrigger(Id("Go")), kParameterOk);
    // A trigger can be read as a bool, which is true from the moment it is set until it is reset
    // or a transition consumes it.
    EXPECT_EQ(playable->GetBool(Id("Go"), b), kParameterOk);
    EXPECT_TRUE(b);
    EXPECT_EQ(playable->ResetTrigger(Id("Go")), kParameterOk);
    EXPECT_EQ(playable->SetBool(Id("Go"), false), kParameterOk);
    EXPECT_EQ(playable->IsParameterControlledByCurve(Id("Speed")), kParameterOk);
    {
        LogCapture log;
        playable->ReportParameterStatus(kParameterDoesNotExist, "Nope");
        // The status values are bit flags, so one call can report two problems and logs a message
        // for each.
        playable->ReportParameterStatus(kParameterTypeMismatch | kParameterControlledByCurve, "Speed");
        EXPECT_EQ(log.Count("Parameter 'Nope' does not exist."), 1u);
        EXPECT_EQ(log.Count("Parameter type 'Speed' does not match."), 1u);
        EXPECT_EQ(log.Count("Parameter 'Speed' is controlled by a curve."), 1u);
    }
    // Never given a controller. Setting a parameter reports that it is not initialised, and the
    // counts are 0.
    AnimatorControllerPlayable* unbound = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
    EXPECT_EQ(unbound->SetFloat(Id("Speed"), 1.0f), kParameterNotInitialized);
    EXPECT_EQ(unbound->GetLayerCount(), 0);
    EXPECT_EQ(unbound->GetParameterCount(), 0);
    GetDirectorManager().DestroyPlayable(unbound);
}

TEST_F(ControllerPlayable, FramesThroughTheTransitionsAndTheTrigger)
{
    AnimatorStateInfo info;
    Frame(0.1f);
    EXPECT_EQ(playable->GetMemory()->m_FirstEval, 1);
    ASSERT_TRUE(playable->GetStateInfo(0, kCurrentStateInfo, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Id("Idle"));
    // Idle lasts 1 s at the default speed of 1, so a step of 0.1 s is also 0.1 in normalised time.
    EXPECT_NEAR(info.m_NormalizedTime, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(info.m_Length, 1.0f);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    ASSERT_TRUE(playable->GetClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].m_ClipInstanceID, idle->GetInstanceID());
    EXPECT_FLOAT_EQ(clips[0].m_Weight, 1.0f);
    // Together with the first frame this makes 0.8 s, the first step that ends beyond the exit
    // time.
    for (int i = 0; i < 7; ++i)
        Frame(0.1f);
    // 0.8 passed the exit time 0.75: the transition runs, Move starts at the overshoot 0.05.
    EXPECT_TRUE(playable->IsInTransition(0));
    ASSERT_TRUE(playable->GetStateInfo(0, kNextStateInfo, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Id("Move"));
    EXPECT_NEAR(info.m_NormalizedTime, 0.025f, 1e-5f);  // Move's clip lasts 2 s
    EXPECT_FLOAT_EQ(info.m_Length, 2.0f);
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(playable->GetTransitionInfo(0, transition));
    EXPECT_EQ(uint32_t(transition.m_Name), Id("Idle -> Move"));
    EXPECT_EQ(transition.m_AnyState, 0);
    // The overshoot of 0.05 s is already 0.2 of the transition, which therefore lasts 0.25 s. The
    // next two frames bring it to 0.15 / 0.25 = 0.6 and then to 1.
    EXPECT_NEAR(transition.m_NormalizedTime, 0.2f, 1e-5f);
    ASSERT_TRUE(playable->GetClipInfo(0, false, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].m_ClipInstanceID, move->GetInstanceID());
    // The weight of the incoming clip equals the progress of the transition.
    EXPECT_NEAR(clips[0].m_Weight, 0.2f, 1e-5f);
    Frame(0.1f);
    Frame(0.1f);
    // The update that completes the transition: Move is current with all the weight, and there is no
    // next state (its clips still sit in the next-state mixer until the next update).
    EXPECT_FALSE(playable->IsInTransition(0));
    ASSERT_TRUE(playable->GetClipInfo(0, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].m_ClipInstanceID, move->GetInstanceID());
    EXPECT_FLOAT_EQ(clips[0].m_Weight, 1.0f);
    // The call succeeds with an empty list, so callers have to look at the list and not only at
    // the returned value.
    ASSERT_TRUE(playable->GetClipInfo(0, false, clips));
    EXPECT_TRUE(clips.empty());
    Frame(0.1f);
    EXPECT_FALSE(playable->IsInTransition(0));
    ASSERT_TRUE(playable->GetStateInfo(0, kCurrentStateInfo, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Id("Move"));
    ASSERT_TRUE(playable->GetStateInfo(0, kExitStateInfo, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Id("Idle"));
    // Idle kept running during the transition, until the tenth frame of 0.1 s completed it at 1.0.
    EXPECT_FLOAT_EQ(info.m_NormalizedTime, 1.0f);

    // The trigger is consumed by the transition it fires, in the same update.
    playable->SetTrigger(Id("Go"));
    Frame(0.1f);
    // Starts true, so only a read that finds the trigger cleared can turn it false.
    bool go = true;
    playable->GetBool(Id("Go"), go);
    EXPECT_FALSE(go);
    EXPECT_TRUE(playable->IsInTransition(0));
    // Speed 0 stops Move: its duration becomes infinite.
    playable->SetFloat(Id("Speed"), 0.0f);
    Frame(0.1f);
    ASSERT_TRUE(playable->GetStateInfo(0, kCurrentStateInfo, info));
    // The reported length is the clip's length over the speed, so a speed of 0 gives infinity.
    // Code that divides by a length or compares it has to expect that.
    EXPECT_TRUE(std::isinf(info.m_Length));
    EXPECT_FLOAT_EQ(info.m_SpeedMultiplier, 0.0f);

    // A paused controller playable does not move.
    playable->SetPlayState(0);
    const float before = playable->GetLayerStateMachineMemory(0)->m_CurrentStatePreviousTime;
    // The clock of the fixture still moves on here; it is the paused playable that ignores the
    // step.
    Frame(0.1f);
    EXPECT_EQ(playable->GetLayerStateMachineMemory(0)->m_CurrentStatePreviousTime, before);
}

TEST_F(ControllerPlayable, EvaluatesTheCrossFadeOfItsClips)
{
    const AnimationSet* set = controller->GetAnimationSetBindings()->animationSet;
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->valueLayout, nullptr);
    // The same allocator makes and frees the default values and the output below, so both have to
    // be released through it before the test ends.
    HeapRuntimeAllocator heap(kMemAnimation);
    ValueArray* defaults = CreateValueArray(*set->valueLayout, heap);
    // What an evaluation needs beyond the graph: the layout of the values, their defaults and the
    // bindings of the clips. It only points at them, so they have to outlive each evaluation.
    AnimationEvaluationConstant constant;
    constant.dataset = set->valueLayout;
    constant.defaultValues = defaults;
    constant.clipBindings = set;
    AnimationEvaluationOutput* output = CreateEvaluationOutput(*set->valueLayout, false, false, true, heap);
    AnimatorInput animator;
    // One whole evaluation in the order the steps depend on: prepare the tree, clear the output,
    // evaluate into it, finish it and then tell the tree it is done. The output is reused, so
    // without the clearing the previous pose would still be in it.
    auto evaluate = [&]() {
        AnimationPlayable::PrepareEvaluationTree(playable, &constant);
        ClearEvaluationOutput(constant, *output);
        AnimationOutputSlot slot{output, false};
        playable->Evaluate(constant, AnimationEvaluationInput(), slot);
        FinishEvaluationOutput(constant, animator, *output);
        playable->EvaluationDone(&constant, output);
        const float3& p = output->values->m_PositionValues[0];
        return std::vector<float>{p.x, p.y, p.z};
    };
    // Both clips bind one and the same position, so there is a single value. Checked before the
    // first evaluation, which reads entry 0.
    ASSERT_EQ(output->values->m_PositionValues.size(), 1u);
    Frame(0.1f);
    // Exact comparison holds because a single clip has all the weight and its constants pass
    // through unblended.
    EXPECT_EQ(evaluate(), (std::vector<float>{1, 2, 3}));
    // Nine frames in all make 0.9 s, which is 0.15 s past the exit time of 0.75 in a transition of
    // 0.25 s.
    for (int i = 0; i < 8; ++i)
        Frame(0.1f);
    // 0.6 of the way from Idle to Move.
    const std::vector<float> blended = evaluate();
    ASSERT_EQ(blended.size(), 3u);
    // The first component is 0.4 * 1 + 0.6 * 5 = 3.4; the other two follow as 4.4 and 5.4.
    EXPECT_NEAR(blended[0], 0.4f * 1 + 0.6f * 5, 1e-5f);
    EXPECT_NEAR(blended[1], 0.4f * 2 + 0.6f * 6, 1e-5f);
    EXPECT_NEAR(blended[2], 0.4f * 3 + 0.6f * 7, 1e-5f);
    // At 1.2 s the transition is over, so Idle no longer contributes and the values are exact
    // again.
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    EXPECT_EQ(evaluate(), (std::vector<float>{5, 6, 7}));
    FreeEvaluationOutput(output, heap);
    DestroyValueArray(defaults, heap);
}

// A second playable on the controller whose machines evaluate every state motion whole evaluates
// the same pose, bit for bit, frame by frame through the exit-time transition, the trigger's
// transition back and a CrossFade, with the float parameter changed now and then and the clips'
// lengths changed twice.
TEST_F(ControllerPlayable, RememberedStateMotionsEvaluateTheSamePose)
{
    AnimatorControllerPlayable* whole = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
    whole->SetController(controller.get());
    // Only after the controller is set, since the memos are part of the workspace that binding
    // creates.
    DropMotionMemos(*whole);
    HeapRuntimeAllocator heap(kMemAnimation);
    const AnimationSet* set = controller->GetAnimationSetBindings()->animationSet;
    ASSERT_NE(set, nullptr);
    ValueArray* defaults = CreateValueArray(*set->valueLayout, heap);
    AnimationEvaluationConstant constant;
    constant.dataset = set->valueLayout;
    constant.defaultValues = defaults;
    constant.clipBindings = set;
    // One output for each playable, so neither run can see values the other one wrote.
    AnimationEvaluationOutput* outputs[2] = {CreateEvaluationOutput(*set->valueLayout, false, false, true, heap),
                                             CreateEvaluationOutput(*set->valueLayout, false, false, true, heap)};
    AnimatorControllerPlayable* playables[2] = {playable, whole};
    AnimatorInput animator;
    std::vector<uint8_t> poses[2];
    // Empty clips that only serve to change the controller's list. They are declared outside the
    // loop because the list refers to them from frames 5 and 24 onwards.
    ScopedObject<AnimationClip> extra[2];
    for (int frame = 0; frame < 40; ++frame)
    {
        if (frame == 5 || frame == 24)
        {
            // New clip lengths, read by both playables when the controller's clip list changes.
            idle->EnsureMuscleClip().m_StopTime = frame == 5 ? 0.6f : 1.4f;
            move->EnsureMuscleClip().m_StopTime = frame == 5 ? 1.3f : 0.9f;
            // The growing list is the signal for reading the clips again. It happens once, ahead
            // of the loop over the playables, so both meet the new lengths in the same frame.
            controller->GetClips().push_back(PPtr<AnimationClip>(extra[frame == 5 ? 0 : 1].get()));
        }
        for (int p = 0; p < 2; ++p)
        {
            AnimatorControllerPlayable& node = *playables[p];
            // True at frames 3, 10, 17, 24, 31 and 38, with speeds 0.75, 0, 0.5, 1, 0.25 and 0.75,
            // so a stopped machine is covered too.
            if (frame % 7 == 3)
                node.SetFloat(Id("Speed"), 0.25f * float(frame % 5));
            if (frame == 17)
                node.SetTrigger(Id("Go"));
            if (frame == 30)
                node.CrossFade(0, Id("Move"), 0.0f, 0.3f);
            FrameData data;
            data.updateId = frame + 1;
            // Computed from the frame number instead of being summed up, so both playables receive
            // identical times; a difference in the last bit would be enough to fail the
            // comparison.
            data.lastTime = 0.07 * frame;
            data.time = 0.07 * (frame + 1);
            node.PrepareFrame(data, nullptr);
            AnimationEvaluationOutput& output = *outputs[p];
            // At this point the output still holds this playable's previous pose, because it is
            // cleared only further down.
            node.EvaluationDone(&constant, &output);
            AnimationPlayable::PrepareEvaluationTree(&node, &constant);
            ClearEvaluationOutput(constant, output);
            AnimationOutputSlot slot{&output, false};
            node.Evaluate(constant, AnimationEvaluationInput(), slot);
            FinishEvaluationOutput(constant, animator, output);
            const ValueArray& v = *output.values;
            // The pose is compared as raw bytes, so even a difference in the last bit or in the
            // sign of a zero counts. The mask is added to the same bytes, which also tells a
            // written value from one left out.
            const auto* position = reinterpret_cast<const uint8_t*>(v.m_PositionValues.data());
            const auto* mask = reinterpret_cast<const uint8_t*>(output.valueMask->m_PositionValues.data());
            poses[p].assign(position, position + v.m_PositionValues.size() * sizeof(float3));
            poses[p].insert(poses[p].end(), mask, mask + output.valueMask->m_PositionValues.size());
        }
        // Stops at the first frame that differs, since the machines carry their state forward and
        // later frames would mostly repeat the failure.
        ASSERT_EQ(poses[0], poses[1]) << "frame " << frame;
        EXPECT_EQ(playable->IsInTransition(0), whole->IsInTransition(0)) << "frame " << frame;
    }
    for (AnimationEvaluationOutput* output : outputs)
        FreeEvaluationOutput(output, heap);
    DestroyValueArray(defaults, heap);
    GetDirectorManager().DestroyPlayable(whole);
}

// The recorder's two operations: the memory made one block keeps working; a saved block copied
// back restores the states and stops the machines advancing by themselves.
TEST_F(ControllerPlayable, SavedAndRestoredMemory)
{
    // Within this test the name stands for the current state's normalised time and hides the
    // fixture's clock, which Frame goes on advancing. It uses EXPECT because an ASSERT cannot
    // return from a lambda that yields a value.
    auto time = [&] {
        AnimatorStateInfo info;
        EXPECT_TRUE(playable->GetStateInfo(0, kCurrentStateInfo, info));
        return info.m_NormalizedTime;
    };
    HeapRuntimeAllocator heap(kMemAnimation);
    Frame(0.1f);
    // Restoring into separate pieces: a new block of the saved size takes their place.
    size_t firstSize = 0;
    // Taken at 0.1 and followed by another frame, so going back to 0.1 after the restore can be
    // told from standing still.
    ControllerMemory* first = CopyControllerMemory(*playable->GetMemory(), heap, firstSize);
    ASSERT_NE(first, nullptr);
    Frame(0.1f);
    // Zero means that the memory is still in separate pieces and not in one block.
    EXPECT_EQ(playable->GetMemoryCopySize(), 0u);
    playable->RestoreMemory(*first, firstSize);
    EXPECT_EQ(playable->GetMemoryCopySize(), firstSize);
    EXPECT_FLOAT_EQ(time(), 0.1f);
    EXPECT_TRUE(playable->GetMemory()->m_InPlayback);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(time(), 0.1f) << "in playback the machines stand still";
    // Restoring turns playback on, and it stays on until it is cleared here; only then do frames
    // advance the machines again.
    playable->GetMemory()->m_InPlayback = false;

    // Saving replaces the pieces by one block (a second save changes nothing); it still plays.
    playable->SaveMemory();
    const size_t block = playable->GetMemoryCopySize();
    EXPECT_GT(block, 0u);
    playable->SaveMemory();
    EXPECT_EQ(playable->GetMemoryCopySize(), block);
    Frame(0.1f);
    // Continues from the restored 0.1. The frame spent in playback left no trace in the state,
    // although the fixture's clock moved.
    EXPECT_FLOAT_EQ(time(), 0.2f);
    // Set before the copy is taken, so the restore can be checked for parameter values as well as
    // for state times.
    ASSERT_EQ(playable->SetFloat(Id("Speed"), 3.0f), int(kParameterOk));
    size_t size = 0;
    ControllerMemory* saved = CopyControllerMemory(*playable->GetMemory(), heap, size);
    ASSERT_NE(saved, nullptr);
    // Moves the machine away from the saved time, so that the restore has something to undo.
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    ControllerMemory* before = playable->GetMemory();
    playable->RestoreMemory(*saved, size);
    // When the sizes agree, the saved bytes go into the existing block, so its address does not
    // change.
    EXPECT_EQ(playable->GetMemory(), before) << "copied into the block it had";
    EXPECT_FLOAT_EQ(time(), 0.2f);
    float speed = 0.0f;
    EXPECT_EQ(playable->GetFloat(Id("Speed"), speed), int(kParameterOk));
    EXPECT_EQ(speed, 3.0f);
    // A block of another shape is refused.
    first->m_StateMachineCount = 5;
    // Five machines do not match the playable's single one. The time stays at 0.2, while an
    // accepted copy would have set it back to 0.1.
    playable->RestoreMemory(*first, firstSize);
    EXPECT_FLOAT_EQ(time(), 0.2f);
    heap.Deallocate(first);
    heap.Deallocate(saved);
}

TEST_F(ControllerPlayable, RequestRules)
{
    // Negative infinity is the way to say that no time was given; it must not be taken as a real
    // offset.
    const float none = -std::numeric_limits<float>::infinity();
    // Fetched once: each accepted call overwrites this same request, so the checks below read the
    // result of the latest one.
    const ControllerRequest* request = playable->GetRequest(0);
    ASSERT_NE(request, nullptr);
    StateMachineMemory& memory = *playable->GetLayerStateMachineMemory(0);
    // Play with no time on the current state writes nothing.
    playable->Play(0, Id("Idle"), none);
    // No frame has run, so the current state is the default one, Idle, and asking for it again is
    // not a change.
    EXPECT_FALSE(memory.m_ActiveGotoState);
    // PlayInFixedTime with no time on the current state does, with offset 0.
    playable->PlayInFixedTime(0, Id("Idle"), none);
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_EQ(request->stateID, Id("Idle"));
    EXPECT_EQ(request->timeOffset, 0.0f);
    EXPECT_TRUE(request->fixedTime);
    playable->CrossFadeInFixedTime(0, Id("Move"), 0.3f, 0.25f);
    EXPECT_FLOAT_EQ(request->timeOffset, 0.3f);
    EXPECT_FLOAT_EQ(request->transitionDuration, 0.25f);
    playable->CrossFade(0, Id("Move"), none, 0.5f);
    // The new call replaces the pending request whole: the fixed-time flag and the offset of 0.3
    // from the call before do not survive.
    EXPECT_FALSE(request->fixedTime);
    EXPECT_EQ(request->timeOffset, 0.0f);
    EXPECT_EQ(request->normalizedTime, 0.0f);
    EXPECT_FLOAT_EQ(request->transitionDuration, 0.5f);
    {
        LogCapture log;
        // No layer has this state, so the search for layer -1 fails. Between them the two bad
        // calls log three messages.
        playable->Play(-1, Id("Nope"), 0.0f);
        playable->Play(4, Id("Move"), 0.0f);
        EXPECT_EQ(log.Count("Animator.GotoState: State could not be found"), 1u);
        EXPECT_EQ(log.Count("Invalid Layer Index '-1'"), 1u);
        EXPECT_EQ(log.Count("Invalid Layer Index '4'"), 1u);
    }
    // Refused calls leave the pending request as it was, still the cross-fade to Move.
    EXPECT_EQ(request->stateID, Id("Move"));
    // Layer -1 finds the layer that has the state; the cross-fade then runs.
    playable->CrossFade(-1, Id("Base Layer.Move"), 0.0f, 0.5f);
    // The request keeps the hash it was given, here that of the full path, while the state
    // information further down reports the short name.
    EXPECT_EQ(request->stateID, Id("Base Layer.Move"));
    // A request only waits in memory; the next frame picks it up and starts the transition.
    Frame(0.1f);
    EXPECT_TRUE(playable->IsInTransition(0));
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(playable->GetTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_AnyState, 1);  // a request has no transition constant
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetStateInfo(0, kNextStateInfo, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Id("Move"));
}

TEST_F(ControllerPlayable, ARebuiltAssetRestartsAndReleaseUnbinds)
{
    // At 0.9 s the machine is inside the transition, and Speed is then moved off its default. A
    // restart thus has to undo the transition, the parameter and the state.
    for (int i = 0; i < 9; ++i)
        Frame(0.1f);
    playable->SetFloat(Id("Speed"), 3.0f);
    ASSERT_TRUE(playable->IsInTransition(0));
    // The asset rebuilt: a new constant (the old one still in memory, so a new address), noticed
    // at the next frame.
    size_t size = 0;
    // Allocated from the controller's own blob memory, like the constant it replaces. The cast is
    // needed because the getter returns a const pointer and the copy takes a plain reference.
    ControllerConstant* rebuilt = CopyBlob(*const_cast<ControllerConstant*>(controller->GetControllerConstant(false)), controller->GetBlobMemory(), size);
    controller->SetControllerConstant(rebuilt, uint32_t(size));
    Frame(0.1f);
    EXPECT_FALSE(playable->IsInTransition(0));
    float speed = 0.0f;
    playable->GetFloat(Id("Speed"), speed);
    EXPECT_FLOAT_EQ(speed, 1.0f);
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetStateInfo(0, kCurrentStateInfo, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Id("Idle"));

    // Drops the controller and what was built for it, but the playable itself lives on and can be
    // given a controller again, as happens below.
    playable->Release();
    EXPECT_FALSE(playable->IsBound());
    EXPECT_EQ(playable->GetController(), nullptr);
    EXPECT_EQ(playable->GetLayerCount(), 0);

    // A controller without a constant is refused with the warning.
    ScopedObject<AnimatorController> empty;
    empty->SetName("Empty");
    LogCapture log;
    playable->SetController(empty.get());
    EXPECT_EQ(log.Count("The Animator Controller (Empty) you have used is not valid. Animations will not play"), 1u);
    EXPECT_FALSE(playable->IsBound());
}

// A synced layer that affects timing: its weight weighs the durations of the two motion sets (clips
// of 1 and 3 s), so each change of it changes how fast the states run. A playable that remembers
// its state motions runs the same times, bit for bit, as one that evaluates them whole.
TEST(ControllerPlayableSyncedLayer, RememberedStateMotionsFollowTheTimingWeight)
{
    // This test has no fixture, so it creates the director itself. The inner block makes the clips
    // and the controller go out of scope before the director is destroyed at the end.
    DirectorManager::Create();
    {
        ScopedObject<AnimationClip> clips[2];
        ClipDescription description;
        description.constants = {1, 2, 3};
        description.bindings = {Binding(1, kTransformPosition, 4)};
        for (int i = 0; i < 2; ++i)
        {
            FillRuntimeClip(*clips[i], description);
            clips[i]->EnsureMuscleClip().m_StopTime = i == 0 ? 1.0f : 3.0f;
            clips[i]->EnsureMuscleClip().m_LoopTime = true;
        }
        ScopedObject<AnimatorController> controller;
        BlobAllocator& memory = controller->GetBlobMemory();
        // Leads to state 1 with no conditions, so the exit time alone starts it. The other one
        // leads back to state 0, and the two keep the machine going round for the whole run.
        TransitionConstant* toB = CreateTransitionConstant(nullptr, 0, 1, memory);
        toB->m_HasExitTime = true;
        toB->m_ExitTime = 0.9f;
        toB->m_TransitionDuration = 0.3f;
        TransitionConstant* toA = CreateTransitionConstant(nullptr, 0, 0, memory);
        toA->m_HasExitTime = true;
        toA->m_ExitTime = 0.8f;
        toA->m_TransitionDuration = 0.2f;
        StateConstant* states[2];
        for (int i = 0; i < 2; ++i)
        {
            // One tree for each motion set: the first plays the 1 s clip and the second the 3 s
            // clip. That gap is what makes the layer weight change the duration of a state.
            BlendTreeConstant* trees[2] = {CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory), CreateSingleLeafTree(1, 1.0f, 0.0f, false, memory)};
            StateScalars scalars;
            scalars.nameID = scalars.pathID = scalars.fullPathID = uint32_t(100 + i);
            scalars.loop = true;
            states[i] = CreateStateConstant(i == 0 ? &toB : &toA, 1, trees, 2, scalars, memory);
        }
        StateMachineConstant* machine = CreateStateMachineConstant(states, 2, nullptr, 0, nullptr, 0, 0, 2, memory);
        // Both layers run on machine 0; the second argument picks the motion set, 0 for the base
        // layer and 1 for the synced one.
        LayerConstant* layers[2] = {CreateLayerConstant(0, 0, memory), CreateLayerConstant(0, 1, memory)};
        // Without this flag the weight of the second layer would not reach the state durations,
        // and the test would have nothing to follow.
        layers[1]->m_SyncedLayerAffectsTiming = true;
        for (LayerConstant* layer : layers)
            HumanPoseMaskAll(layer->m_BodyMask);
        // An empty layout: the comparison is about state times only, so no values are needed.
        ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
        ValueArray* defaults = CreateValueArray(*values, memory);
        controller->SetControllerConstant(CreateControllerConstant(2, layers, 1, &machine, values, defaults, memory), 0);
        for (ScopedObject<AnimationClip>& clip : clips)
            controller->GetClips().push_back(PPtr<AnimationClip>(clip.get()));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);

        AnimatorControllerPlayable* playables[2] = {QORVA_NEW(AnimatorControllerPlayable, kMemDirector)(),
                                                    QORVA_NEW(AnimatorControllerPlayable, kMemDirector)()};
        for (AnimatorControllerPlayable* playable : playables)
        {
            playable->SetController(controller.get());
            EXPECT_TRUE(playable->IsBound());
            EXPECT_EQ(playable->GetLayerCount(), 2);
        }
        // Just the second playable loses its memos; the first goes on remembering and is the one
        // under test.
        DropMotionMemos(*playables[1]);
        bool transitions = false;
        for (int frame = 0; frame < 60; ++frame)
        {
            std::vector<uint8_t> states[2];
            for (int p = 0; p < 2; ++p)
            {
                AnimatorControllerPlayable& node = *playables[p];
                // Runs every sixth frame from frame 2, giving weights 0.5, 0.75, 1, 0 and 0.25 and
                // then the same again, so both ends of the range are reached.
                if (frame % 6 == 2)
                    node.SetLayerWeight(1, 0.25f * float(frame % 5));
                FrameData data;
                data.updateId = frame + 1;
                data.lastTime = 0.1 * frame;
                data.time = 0.1 * (frame + 1);
                node.PrepareFrame(data, nullptr);
                // The next state exists only during a transition. When the call returns false
                // nothing is added, so if just one playable is in a transition the two byte lists
                // differ in length.
                for (int which : {int(kCurrentStateInfo), int(kNextStateInfo)})
                {
                    AnimatorStateInfo info;
                    if (node.GetStateInfo(0, which, info))
                    {
                        const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
                        states[p].insert(states[p].end(), bytes, bytes + sizeof(info));
                    }
                }
                states[p].push_back(node.IsInTransition(0) ? 1 : 0);
            }
            if (states[0] != states[1])
            {
                // Records the failure without leaving the function, unlike an ASSERT, which would
                // return with the playables and the director still alive.
                ADD_FAILURE() << "frame " << frame << ": the state times differ";
                break;  // on to the clean-up
            }
            transitions |= playables[0]->IsInTransition(0);
        }
        // Guards the test itself: had no transition run, the comparison would have covered only
        // the current states.
        EXPECT_TRUE(transitions);
        for (AnimatorControllerPlayable* playable : playables)
            GetDirectorManager().DestroyPlayable(playable);
        // Has to come before the end of the block, while the controller and the clips that the
        // playables use still exist.
        GetDirectorManager().FreeDeadPlayables();
    }
    DirectorManager::Destroy();
}
}  // namespace
