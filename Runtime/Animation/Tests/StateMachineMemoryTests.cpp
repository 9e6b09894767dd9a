// The memory, workspace and frame input of a controller's state machines, made from a controller constant;
// the one-block copy of the memory read back field by field; the one-layer controller builders.
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "StateMachineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// Builds the memory, the workspace and the frame input from one constant and checks their starting
// values against what TwoMachineController wrote into it. The constant lives in the controller's
// own blob, so the counting allocator tracks just the records, and Live() can reach zero while the
// constant still exists.
TEST(ControllerMemory, RecordsMadeFromTheConstant)
{
    TwoMachineController controller;
    CountingAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->m_LayerCount, 3u);
    EXPECT_EQ(memory->m_FirstEval, 0);
    EXPECT_FALSE(memory->m_InPlayback);
    // Weights are kept per layer, not per machine: layers 1 and 2 both use machine 1, yet they
    // start at 0.5 and 0.25, each from its own layer's m_DefaultWeight.
    EXPECT_FLOAT_EQ(memory->m_LayerWeights.Get()[0], 1.0f);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights.Get()[1], 0.5f);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights.Get()[2], 0.25f);
    const ValueArray& values = *memory->m_Values;
    ASSERT_EQ(values.m_FloatValues.size(), 2u);
    EXPECT_FLOAT_EQ(values.m_FloatValues[0], 1.5f);
    EXPECT_FLOAT_EQ(values.m_FloatValues[1], -2.0f);
    EXPECT_EQ(values.m_IntValues[0], 7);
    // The trigger has no array of its own. It takes bool slot 1 behind the real bool in slot 0, so
    // there are two entries, and slot 1 starts false because the controller sets a default for
    // slot 0 alone.
    ASSERT_EQ(values.m_BoolValues.size(), 2u);
    EXPECT_TRUE(values.m_BoolValues[0]);
    EXPECT_FALSE(values.m_BoolValues[1]);
    const StateMachineMemory* second = memory->GetStateMachine(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_MotionSetCount, 2u);
    // State 2 is the default state given to the second machine, so a fresh memory already stands
    // in a state. The transition fields below start at -1 because 0 would be a usable index.
    EXPECT_EQ(second->m_CurrentStateIndex, 2u);
    EXPECT_EQ(second->m_TransitionIndex, -1);
    EXPECT_EQ(second->m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(second->m_TransitionType, 1);
    EXPECT_FALSE(second->m_InTransition || second->m_ActiveGotoState || second->m_InInterruptedTransition);
    EXPECT_EQ(second->AutoWeight(0), 0.0f);
    // Valid indices are 0 and 1; an index equal to the count must give null instead of reading
    // past the last machine.
    EXPECT_EQ(memory->GetStateMachine(2), nullptr);

    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller.constant, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_StateMachineCount, 2u);
    EXPECT_EQ(workspace->m_MotionSetTimingWeightCount, 2u);
    EXPECT_EQ(workspace->m_ConsumedTriggerCount, 2u);  // one bool and one trigger
    // The node count is the largest single tree of a machine, not a sum: the second machine has
    // trees of 1 and 4 nodes and gets 4, not 5.
    EXPECT_EQ(workspace->m_StateMachineWorkspaces[0]->m_MaxNodeCount, 1u);
    EXPECT_EQ(workspace->m_StateMachineWorkspaces[1]->m_MaxNodeCount, 4u);
    const StateMachineBlendTreeSet& set = workspace->m_StateMachineWorkspaces[1]->m_BlendTrees;
    ASSERT_EQ(set.m_Count, 2u);
    // Leaves and slots are held per motion set. Set 1 carries the four-node tree in states 0 and
    // 1, hence 4 in both records.
    EXPECT_EQ(set.m_Leaves[1]->m_Count, 4u);
    EXPECT_EQ(set.m_Workspaces[1]->m_SlotCount, 4u);
    const StateMachineOutput& output = *workspace->m_StateMachineOutputs[1];
    EXPECT_EQ(output.currentEvent, 128);
    EXPECT_EQ(output.nextEvent, 128);
    EXPECT_EQ(output.ikOnFeet, 0);
    EXPECT_EQ(output.interrupted, 0);
    EXPECT_EQ(output.mixers, nullptr);

    ControllerFrameInput* input = CreateControllerFrameInput(*controller.constant, allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_FLOAT_EQ(input->speed, 1.0f);
    ASSERT_NE(input->requests, nullptr);
    // Index 2 is the request of the last of the three layers; a fresh one has state ID 0.
    EXPECT_EQ(input->requests[2].stateID, 0u);
    EXPECT_FALSE(input->requests[2].fixedTime);

    DestroyControllerMemory(memory, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerFrameInput(input, allocator);
    // Destroying null has to be accepted and must leave the live count alone, or the zero expected
    // below would not hold.
    DestroyControllerMemory(nullptr, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    DestroyControllerFrameInput(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}

// Covers the zero-sized cases: no layers, no default values, no trigger or bool, and one state
// without a blend tree. Counts of zero must give null arrays or empty records, and the destroy
// calls must cope with both.
TEST(ControllerMemory, EmptyConstantsGiveEmptyRecords)
{
    // Here memory is the blob that holds the constant; the run-time record is controllerMemory,
    // unlike in the other tests.
    BlobAllocator memory(4096);
    StateScalars scalars;
    StateConstant* state = CreateStateConstant(nullptr, 0, nullptr, 0, scalars, memory);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, nullptr, 0, nullptr, 0, 0, 1, memory);
    ValueArrayConstant* floats = CreateValueArrayConstant(kValueFloat, 1, memory);
    ControllerConstant* constant = CreateControllerConstant(0, nullptr, 1, &machine, floats, nullptr, memory);
    CountingAllocator allocator;
    ControllerFrameInput* input = CreateControllerFrameInput(*constant, allocator);
    // Requests follow the layer count, so they are null here although the controller has one state
    // machine.
    EXPECT_EQ(input->requests, nullptr);
    ControllerMemory* controllerMemory = CreateControllerMemory(*constant, allocator);
    EXPECT_EQ(controllerMemory->m_LayerCount, 0u);
    EXPECT_TRUE(controllerMemory->m_LayerWeights.IsNull());
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    // The one parameter is a float, and only bools and triggers count towards this array, so it
    // stays null.
    EXPECT_EQ(workspace->m_ConsumedTriggers, nullptr);
    const StateMachineBlendTreeSet& set = workspace->m_StateMachineWorkspaces[0]->m_BlendTrees;
    // The machine still declares one motion set, so its leaf and workspace records exist and can
    // be dereferenced; it is their sizes that are zero.
    ASSERT_EQ(set.m_Count, 1u);
    EXPECT_EQ(set.m_Leaves[0]->m_Count, 0u);
    EXPECT_EQ(set.m_Workspaces[0]->m_SlotCount, 0u);
    DestroyControllerMemory(controllerMemory, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerFrameInput(input, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
    // The constant's arrays go last, after the records made from it are destroyed.
    DestroyControllerConstantArrays(constant, memory);
}

// Changes a memory away from its starting values, copies it into one block and compares field by
// field. Without those changes, a copy rebuilt from defaults would pass as well.
TEST(ControllerMemory, OneBlockCopyReadsBackTheSameFields)
{
    TwoMachineController controller;
    CountingAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, allocator);
    memory->m_FirstEval = 1;
    memory->m_InPlayback = true;
    memory->m_LayerWeights.Get()[2] = 0.75f;
    memory->m_Values->m_FloatValues[1] = 4.25f;
    memory->m_Values->m_BoolValues[1] = true;
    StateMachineMemory& machine = *memory->GetStateMachine(1);
    // Only machine 1 is changed, so the loop further down compares one altered and one untouched
    // record. The numbers are marks to recognise, such as type 5 against the initial 1; nothing
    // evaluates the machine before the copy.
    machine.m_CurrentStateIndex = 1;
    machine.m_NextStateIndex = 2;
    machine.m_TransitionIndex = 3;
    machine.m_TransitionSourceStateIndex = 1;
    machine.m_TransitionType = 5;
    machine.m_CurrentStatePreviousTime = 1.25f;
    machine.m_NextStateDuration = 3.5f;
    machine.m_TransitionTime = 0.4f;
    machine.m_InTransition = true;
    machine.m_ResetPlayableGraph = true;
    machine.m_MotionSetAutoWeightArray.Get()[1] = 0.6f;

    size_t size = 0;
    ControllerMemory* copy = CopyControllerMemory(*memory, allocator, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    // The bound counts the controller record and two machine records. The size must be strictly
    // larger, since the weights, values and other arrays share the block.
    EXPECT_GT(size, sizeof(ControllerMemory) + 2 * sizeof(StateMachineMemory));
    // Everything the copy points at lies inside its one block.
    const char* begin = reinterpret_cast<const char*>(copy);
    // The range is half open: begin is inside, begin + size is not. It tests the address where
    // each part starts.
    auto inside = [&](const void* p) { return p >= begin && static_cast<const char*>(p) < begin + size; };
    EXPECT_TRUE(inside(copy->m_Values.Get()) && inside(copy->m_LayerWeights.Get()) && inside(copy->GetStateMachine(1)));
    EXPECT_TRUE(inside(copy->m_Values->m_BoolValues.data()) && inside(copy->m_Values->m_FloatValues.data()));
    EXPECT_EQ(copy->m_StateMachineCount, 2u);
    EXPECT_EQ(copy->m_LayerCount, 3u);
    EXPECT_EQ(copy->m_FirstEval, 1);
    EXPECT_TRUE(copy->m_InPlayback);
    // Plain equality is right for these floats, because a copy must keep the exact value and no
    // arithmetic takes place.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(copy->m_LayerWeights.Get()[i], memory->m_LayerWeights.Get()[i]);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(copy->m_Values->m_FloatValues[i], memory->m_Values->m_FloatValues[i]);
        EXPECT_EQ(copy->m_Values->m_BoolValues[i], memory->m_Values->m_BoolValues[i]);
    }
    // The int was never changed, so it must still be the default 7 that the memory took from the
    // constant.
    EXPECT_EQ(copy->m_Values->m_IntValues[0], 7);
    for (uint32_t m = 0; m < 2; ++m)
    {
        const StateMachineMemory& a = *memory->GetStateMachine(m);
        const StateMachineMemory& b = *copy->GetStateMachine(m);
        EXPECT_EQ(b.m_MotionSetCount, a.m_MotionSetCount);
        // The bound differs per machine: one weight for the first, two for the second, where
        // weight 1 was set to 0.6.
        for (uint32_t j = 0; j < a.m_MotionSetCount; ++j)
            EXPECT_EQ(b.AutoWeight(j), a.AutoWeight(j));
        EXPECT_EQ(b.m_CurrentStateIndex, a.m_CurrentStateIndex);
        EXPECT_EQ(b.m_NextStateIndex, a.m_NextStateIndex);
        EXPECT_EQ(b.m_TransitionIndex, a.m_TransitionIndex);
        EXPECT_EQ(b.m_TransitionSourceStateIndex, a.m_TransitionSourceStateIndex);
        EXPECT_EQ(b.m_TransitionType, a.m_TransitionType);
        EXPECT_EQ(b.m_CurrentStatePreviousTime, a.m_CurrentStatePreviousTime);
        EXPECT_EQ(b.m_NextStateDuration, a.m_NextStateDuration);
        EXPECT_EQ(b.m_TransitionTime, a.m_TransitionTime);
        EXPECT_EQ(b.m_InTransition, a.m_InTransition);
        EXPECT_EQ(b.m_ResetPlayableGraph, a.m_ResetPlayableGraph);
        EXPECT_EQ(b.m_CleanAfterTransition, a.m_CleanAfterTransition);
    }
    // The copy is plain bytes: moved elsewhere it still reads the same.
    void* moved = allocator.Allocate(size, 16);
    // The size reported by the copy covers all of it, so one memcpy is enough, and no pointer
    // fix-up runs before the read below.
    std::memcpy(moved, copy, size);
    EXPECT_FLOAT_EQ(static_cast<ControllerMemory*>(moved)->GetStateMachine(1)->m_TransitionTime, 0.4f);
    allocator.Deallocate(moved);
    // A single Deallocate releases the whole copy, whereas the original goes through
    // DestroyControllerMemory. A second block behind the copy would show up in the final Live()
    // check.
    allocator.Deallocate(copy);
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0u);
}
}  // namespace
