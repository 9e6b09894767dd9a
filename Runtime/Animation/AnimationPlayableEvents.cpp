// Which stretch of each clip's time a frame covered, for the Animator to fire the clip's events
// over: collected down the graph with the weights the clips are reached with.

#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/Evaluation/ClipSampling.h"
#include "Animation/Evaluation/ControllerMemory.h"

#include <cmath>

// Weights multiply on the way down: a clip at 0.5 under a node itself reached at 0.5 gets 0.25. An
// input with weight zero is still visited, because a clip that was just entered or completed
// records its range even then.
void AnimationPlayable::CollectAnimationEvents(float weight, AnimationEventRangeList& list)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationEvents(weight * GetInputWeight(i), list);
}

// Unlike the base walk, a layer whose product is zero or less is skipped with everything below it,
// so not even entry and completion ranges come from there.
void AnimationLayerMixerPlayable::CollectAnimationEvents(float weight, AnimationEventRangeList& list)
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float reached = weight * GetInputWeight(i);
        if (reached > 0.0f)
            if (AnimationPlayable* input = GetAnimationInput(i))
                input->CollectAnimationEvents(reached, list);
    }
}

void AnimationClipPlayable::CollectAnimationEvents(float weight, AnimationEventRangeList& list)
{
    AnimationClip* clip = GetClipObject();
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
    const bool entered = (m_TimeFlags & 1) != 0;
    const bool completed = (m_TimeFlags & 2) != 0;
    // A zero weight is let through on entry and completion so that events in those frames aren't
    // lost. Frame state 0 means that the clip has not advanced yet and has no stretch to report.
    if (m_FrameState != 0 && muscle != nullptr && !muscle->m_Clip.IsNull() && !clip->GetEvents().empty() &&
        (weight > 0.0f || entered || completed))
    {
        const float length = muscle->m_StopTime - muscle->m_StartTime;
        // A clip of zero length would otherwise divide by zero below.
        const float divisor = length != 0.0f ? length : 1.0f;
        AnimationEventRange range;
        range.clip = clip;
        range.stateInfo = m_StateInfo;
        range.clipInstanceID = clip->GetInstanceID();
        range.weight = weight;
        range.speed = m_StateInfo.m_SpeedMultiplier * m_StateSpeed;
        const float offset = m_CycleOffset + muscle->m_CycleOffset;
        const bool negative = m_Time < 0.0f;
        const ClipTime current = ComputeClipTime(m_Time / divisor, muscle->m_StartTime, muscle->m_StopTime, offset, muscle->m_LoopTime,
                                                 m_StateSpeed, negative);
        const ClipTime previous = ComputeClipTime(m_PreviousTime / divisor, muscle->m_StartTime, muscle->m_StopTime, offset,
                                                  muscle->m_LoopTime, m_StateSpeed, negative);
        // With a length of 2, going from 1.9 in cycle 0 to 0.1 in cycle 1 at positive speed gives
        // a range of 1.9 to 2.1, not one that runs backwards.
        range.time = current.time;
        range.previousTime = previous.time;
        // A range that wrapped goes on past the clip's end (or before its start) by whole cycles.
        if (current.cycles > previous.cycles && range.speed > 0.0f)
            range.time += (current.cycles - previous.cycles) * length;
        else if (current.cycles < previous.cycles && range.speed < 0.0f)
            range.time -= (previous.cycles - current.cycles) * length;
        if (entered)
        {
            // An event exactly at the entry time fires too.
            range.previousTime += std::signbit(range.speed) ? 0.000001f : -0.000001f;
        }
        else if (completed && muscle->m_LoopTime && m_StateMachineMemory != nullptr)
        {
            // The state just left fires nothing past the end of the transition out of it.
            const StateMachineMemory& memory = *m_StateMachineMemory;
            const ClipTime start = ComputeClipTime(memory.m_TransitionStartTime, muscle->m_StartTime, muscle->m_StopTime, offset,
                                                   muscle->m_LoopTime, m_StateSpeed, memory.m_TransitionStartTime < 0.0f);
            // A start with time 0 in a later cycle is taken as the end of the cycle before: with a
            // length of 2, the end begins at 2 and not at 0.
            float end = start.time;
            if (end == 0.0f && start.cycles != 0.0f)
                end += length;
            // A fixed duration is added as it is; otherwise it is a fraction of the clip, so 0.25
            // of a length of 2 adds 0.5.
            end += memory.m_FixedTransition ? memory.m_TransitionDuration : memory.m_TransitionDuration * length;
            if (range.time >= end)
            {
                // When the previous time is past the end as well, both are set to it and the range
                // becomes empty.
                range.time = end;
                if (range.previousTime > end)
                    range.previousTime = end;
            }
        }
        list.push_back(range);
    }
    // The clip's own range is already in the list, so it comes before those of its inputs, which
    // get the same weight.
    AnimationPlayable::CollectAnimationEvents(weight, list);
}
