#pragma once
// The run-time state of an animator controller, made from its shared constant when a controller
// playable binds it: the memory (parameters, layer weights, every state machine's state; a
// relocatable record that can live in one block), the workspace (per-update scratch of the state
// machines) and the frame input (Animator speed and one request per layer). Also the builders of
// the one-layer controller constant made around a lone clip.

#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/RuntimeAllocator.h"
#include "Animation/Evaluation/BlendTree.h"
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

class Playable;

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    int32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    float AutoWeight(uint32_t motionSet) const
    {
        return motionSet < m_MotionSetCount && !m_MotionSetAutoWeightArray.IsNull() ? m_MotionSetAutoWeightArray.Get()[motionSet] : 0.0f;
    }

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory> > m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    StateMachineMemory* GetStateMachine(uint32_t index) const
    {
        return index < m_StateMachineCount ? m_StateMachineMemory.Get()[index].Get() : nullptr;
    }

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One layer's pending GotoState, Play or CrossFade (stateID 0: written by a transition).
struct ControllerRequest
{
    uint32_t stateID = 0;
    float normalizedTime = 0.0f;
    float transitionDuration = 0.0f;
    float transitionTime = 0.0f;
    float timeOffset = 0.0f;  // seconds
    bool fixedTime = false;
};

struct ControllerFrameInput
{
    float speed = 1.0f;
    ControllerRequest* requests = nullptr;  // one per layer; null without layers
};

// Event codes of state updates: nothing yet, a state entered, a transition's source completed, an update.
enum StateEventCode : int32_t
{
    kStateEventNone = 128,
    kStateEventEnter = 0x18 | 1,
    kStateEventExit = 0x18 | 2,
    kStateEventUpdate = 0x18 | 4
};

// Results of one state machine's update.
struct StateMachineOutput
{
    uint8_t ikOnFeet = 0;
    int32_t currentEvent = kStateEventNone;
    int32_t nextEvent = kStateEventNone;
    Playable* const* mixers = nullptr;  // the state-machine mixer of each motion set
    uint8_t interrupted = 0;
};

// Per motion set: the blend-tree input, its leaves and its scratch.
struct StateMachineBlendTreeSet
{
    uint32_t m_Count = 0;
    BlendTreeInput** m_Inputs = nullptr;
    LeafList** m_Leaves = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
};

// What the last whole evaluation of one side's state motion (the current or the next state: its
// blend trees into the state mixers' weights and the clips' settings, and its duration) saw and
// left, so a frame with the same state, inputs and graph takes its result instead.
struct StateMotionRecord
{
    static constexpr uint32_t kMotionSets = 4;
    static constexpr int32_t kInputs = 16;
    bool valid = false;
    const StateConstant* state = nullptr;
    uint64_t topologyVersion = 0;
    uint64_t inputsGeneration = 0;   // of the parameter values (read only when readsParameters)
    uint64_t lengthsGeneration = 0;  // of the clip lengths and timing weights
    bool readsParameters = true;     // the state's motion reads parameter values
    uint32_t motionSets = 0;
    float duration = 0.0f;
    const Playable* mixers[kMotionSets] = {};
    int32_t inputCounts[kMotionSets] = {};
    float weights[kMotionSets][kInputs] = {};
};

struct StateMotionMemo
{
    StateMotionRecord sides[2];  // [0] the next state, [1] the current one
    // The inputs a state motion reads as last seen, in two parts: the parameter values (with the
    // layout) and the clip lengths with the motion sets' timing weights. Each part has a count
    // advanced whenever it differs from the time before, and a flag: whether it was looked at
    // since the machine's update began or a script last ran.
    dynamic_array<uint8_t> inputs{kMemAnimation};
    uint64_t generation = 1;
    bool inputsNoted = false;
    dynamic_array<uint8_t> lengthInputs{kMemAnimation};
    uint64_t lengthsGeneration = 1;
    bool lengthsNoted = false;
    uint64_t lengthsVersion = 0;  // the caller's version of the lengths when last looked at (0: none)
};

struct StateMachineWorkspace
{
    uint32_t m_MaxNodeCount = 0;  // the largest node count of the machine's blend trees
    StateMachineBlendTreeSet m_BlendTrees;
    const ValueArrayConstant* m_Layout = nullptr;
    uint8_t* m_ConsumedTriggers = nullptr;  // one byte per bool or trigger value
    StateMotionMemo* m_MotionMemo = nullptr;  // null: every state motion is evaluated whole
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    uint8_t* m_ConsumedTriggers = nullptr;
    uint32_t m_ConsumedTriggerCount = 0;
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetTimingWeights = nullptr;
    uint32_t m_MotionSetTimingWeightCount = 0;
};

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeAllocator& allocator);
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeAllocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator);
ControllerFrameInput* CreateControllerFrameInput(const ControllerConstant& constant, RuntimeAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, RuntimeAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeAllocator& allocator);
void DestroyControllerFrameInput(ControllerFrameInput* input, RuntimeAllocator& allocator);

// The whole memory in one 16-byte aligned block from `allocator` (null when refused); its size in
// `byteSize`. The owner releases the block with one Deallocate.
ControllerMemory* CopyControllerMemory(ControllerMemory& memory, RuntimeAllocator& allocator, size_t& byteSize);

// The largest node count of the blend trees of a state machine's states (every motion set).
uint32_t StateMachineMaxNodeCount(const StateMachineConstant& constant);

// Run-time builders of a controller made around a lone clip.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, RuntimeAllocator& allocator);
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, RuntimeAllocator& allocator);
void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeAllocator& allocator);

template<class TransferFunction>
void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(m_MotionSetCount, m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray", transfer);
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
    transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
    transfer.Align();
}

template<class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory", transfer);
    TransferBlobArray(m_LayerCount, m_LayerWeights, "m_LayerWeights", transfer);
    TransferOffsetPtr(m_Values, "m_Values", transfer);
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
    transfer.Align();
}
