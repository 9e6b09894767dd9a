#pragma once
// One frame of a controller's state machine: advance the current state, try the transitions
// (exit times, conditions, any-state lists, entry and exit selectors, interruptions), apply a
// pending Play or CrossFade request, advance the next state while a transition runs, and write the
// clips, weights, times and event codes of the controller's sub-graph. Also the queries the
// controller answers from a machine and the builders of states and machines made at run time.

#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

class AnimationClip;
class Playable;
struct AnimationClipOverride;

// What the evaluation asks of the controller that runs it; the behaviour dispatch answers.
class StateMachineBehaviourContext
{
public:
    virtual ~StateMachineBehaviourContext() = default;
    virtual bool IsControllerBound() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    // code 32: a state machine entered, 64: exited; runs the behaviours before returning, true when
    // one of their methods ran without throwing.
    virtual bool SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t code) = 0;
};

enum StateMachineMessageCode
{
    kStateMachineEnterMessage = 32,
    kStateMachineExitMessage = 64
};

struct StateMachineInput
{
    float deltaTime = 0.0f;
    const AnimationClipOverride* overridePairs = nullptr;
    uint32_t overrideCount = 0;
    const PPtr<AnimationClip>* clips = nullptr;  // by a blend-tree leaf's clip id
    uint32_t clipCount = 0;
    BlendTreeClipLengths clipLengths;
    float speed = 1.0f;
    ValueArray* values = nullptr;
    const float* timingWeights = nullptr;  // one per motion set
    // A caller that keeps clipLengths and timingWeights advances this whenever either changes (a
    // new array included), so an unchanged version spares comparing them; 0: not kept, compared
    // every update.
    uint64_t lengthsVersion = 0;
    ControllerRequest* request = nullptr;
    int32_t firstEval = 0;
    StateMachineBehaviourContext* behaviourContext = nullptr;
    int32_t layerIndex = 0;
};

// The whole per-frame run of one machine.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace);

// (passed, overshoot) of one transition between the normalised times `previous` and `time`.
bool TransitionPasses(const TransitionConstant& transition, float time, float previous, const ValueArrayConstant* layout,
                      const ValueArray* values, float& overshoot);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values);
bool SelectorConditionsHold(const SelectorTransitionConstant& transition, const ValueArrayConstant* layout, const ValueArray* values);

// Queries.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t hash);
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
inline bool IsAnyStateTransition(const StateMachineMemory& memory) { return memory.m_TransitionSourceStateIndex == -1; }

// The state mixers of a state-machine mixer (the current one is parked at input 2 during an
// interrupted transition, where the snapshot takes input 0).
Playable* GetCurrentStateMixer(const Playable* stateMachineMixer, const StateMachineMemory& memory);
Playable* GetNextStateMixer(const Playable* stateMachineMixer);

// Run-time builders (self-relative offsets, memory from `allocator`).
struct StateScalars
{
    uint32_t nameID = 0, pathID = 0, fullPathID = 0, tagID = 0;
    uint32_t speedParamID = 0, mirrorParamID = 0, cycleOffsetParamID = 0;
    float speed = 1.0f, cycleOffset = 0.0f;
    bool ikOnFeet = true, writeDefaultValues = true, loop = false, mirror = false;
};
// One tree (or null) per motion set.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, BlendTreeConstant* const* trees,
                                   uint32_t motionSetCount, const StateScalars& scalars, RuntimeAllocator& allocator);
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, TransitionConstant* const* anyState,
                                                 uint32_t anyStateCount, SelectorStateConstant* const* selectors, uint32_t selectorCount,
                                                 uint32_t defaultState, uint32_t motionSetCount, RuntimeAllocator& allocator);
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, RuntimeAllocator& allocator);
// The remaining members keep their defaults for the caller to set.
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destination,
                                             RuntimeAllocator& allocator);
SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                                             uint32_t destination, RuntimeAllocator& allocator);
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t count, uint32_t fullPathID,
                                                   bool isEntry, RuntimeAllocator& allocator);
