#pragma once
// The Animator frame driver's entry points: the two stage callbacks the Animator gives the
// director, and the run over a list of Animators that they, a script's explicit update and a
// renderer becoming visible share.

#include "Animation/Director/DirectorManager.h"
#include "Foundation/Containers/DynamicArray.h"

class Animator;
class Playable;

struct AnimatorFrameEntry
{
    Animator* animator;
    Playable* output;  // the graph output the Animator drives
    float deltaTime;   // the stage's delta time
};

void RunAnimatorFrame(dynamic_array<AnimatorFrameEntry>& entries, bool updatePass, bool evaluatePass, bool forced);
void AnimatorUpdatePassCallback(dynamic_array<StageEntry>& stage);
void AnimatorEvaluatePassCallback(dynamic_array<StageEntry>& stage);
// Runs the driver's batches on the calling thread instead of the job system (the benchmark's anchor).
void SetAnimatorBatchesOnCallingThread(bool on);
