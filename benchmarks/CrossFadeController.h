#pragma once
// The animation benchmarks' controller: two states of one clip each, A -> B at exit time 0.5 over
// 10,000 normalised units, so the machine stays mid-transition (every frame a cross-fade) for the
// whole run.
#include "Animation/AnimationClip.h"
#include "Animation/AnimatorController.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"

// The controller over clips a and b, its one layer of the given default weight, awake.
inline AnimatorController* MakeCrossFadeController(AnimationClip* a, AnimationClip* b, float layerWeight)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    BlobAllocator& memory = controller->GetBlobMemory();
    TransitionConstant* toB = CreateTransitionConstant(nullptr, 0, 1, memory);
    toB->m_HasExitTime = true;
    toB->m_ExitTime = 0.5f;
    toB->m_TransitionDuration = 10000.0f;
    StateConstant* states[2];
    for (int i = 0; i < 2; ++i)
    {
        BlendTreeConstant* tree = CreateSingleLeafTree(uint32_t(i), 1.0f, 0.0f, false, memory);
        StateScalars scalars;
        scalars.nameID = scalars.pathID = scalars.fullPathID = uint32_t(100 + i);
        scalars.loop = true;
        states[i] = CreateStateConstant(i == 0 ? &toB : nullptr, i == 0 ? 1 : 0, &tree, 1, scalars, memory);
    }
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, nullptr, 0, nullptr, 0, 0, 1, memory);
    LayerConstant* layer = CreateLayerConstant(0, 0, memory);
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_DefaultWeight = layerWeight;
    ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
    ValueArray* defaults = CreateValueArray(*values, memory);
    controller->SetControllerConstant(CreateControllerConstant(1, &layer, 1, &machine, values, defaults, memory), 0);
    controller->GetClips().push_back(PPtr<AnimationClip>(a));
    controller->GetClips().push_back(PPtr<AnimationClip>(b));
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}
