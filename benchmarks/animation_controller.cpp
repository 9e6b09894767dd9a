// The controller playable mid-transition: one update of its state machine and one evaluation of its
// sub-graph (two clips of 40 positions and 40 rotations each, sampled and cross-faded through the
// state mixers and the state-machine mixer), 10,000 times, against sampling the same two clips and
// blending their values in a plain loop (the anchor) in the same run. Reports the time ratio; a third
// benchmark runs the two in alternating blocks and reports their CPU-time ratio. Each frame prepares
// the graph as the Animator does (the mixers keep their blend scratch between frames).
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/AnimationSet.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/ClipSetBindings.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/ClipSampling.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/TransformBinding.h"
#include "BenchmarkRatio.h"
#include "CrossFadeController.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
const int kTransforms = 40;
const int kCurves = kTransforms * 7;  // a position and a rotation per transform

// Runtime data of constant curves: the positions of every transform, then their rotations.
AnimationClip* MakeClip(float offset)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    std::vector<float> values;
    for (int t = 0; t < kTransforms; ++t)
        values.insert(values.end(), {offset + float(t), 1.0f, -float(t)});
    for (int t = 0; t < kTransforms; ++t)
    {
        const float half = 0.01f * float(t) + offset * 0.1f;
        values.insert(values.end(), {0.0f, std::sin(half), 0.0f, std::cos(half)});
    }
    runtime->m_ConstantClip.data.Assign(values.data(), values.size(), memory);
    GenericBinding binding{};
    binding.classID = 4;
    for (int t = 0; t < kTransforms; ++t)
    {
        binding.path = uint32_t(t + 1);
        binding.attribute = kTransformPosition;
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    for (int t = 0; t < kTransforms; ++t)
    {
        binding.path = uint32_t(t + 1);
        binding.attribute = kTransformRotation;
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    return clip;
}


struct Environment
{
    AnimationClip* clips[2] = {};
    AnimatorController* controller = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    HeapRuntimeAllocator heap{kMemAnimation};
    AnimationEvaluationConstant constant;
    ValueArray* defaults = nullptr;
    AnimationEvaluationOutput* output = nullptr;

    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterAnimationClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        DirectorManager::Create();
        clips[0] = MakeClip(0.0f);
        clips[1] = MakeClip(1.0f);
        controller = MakeCrossFadeController(clips[0], clips[1], 0.0f);
        playable = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
        playable->SetController(controller);
        const AnimationSet* set = controller->GetAnimationSetBindings()->animationSet;
        defaults = CreateValueArray(*set->valueLayout, heap);
        constant.dataset = set->valueLayout;
        constant.defaultValues = defaults;
        constant.clipBindings = set;
        output = CreateEvaluationOutput(*set->valueLayout, false, false, true, heap);
        // Into the transition: past the exit time.
        for (int i = 0; i < 6; ++i)
            playable->UpdateStateMachines(0.1f);
        AnimationPlayable::PrepareEvaluationTree(playable, &constant);
    }

    void Frame()
    {
        playable->UpdateStateMachines(0.0001f);
        AnimationPlayable::PrepareEvaluationTree(playable, &constant);
        ClearEvaluationOutput(constant, *output);
        AnimationOutputSlot slot{output, false};
        playable->Evaluate(constant, AnimationEvaluationInput(), slot);
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

const int64_t kFrames = 10000;

// The anchor: both clips sampled and their values blended by one weight, in a plain loop.
struct PlainBlend
{
    HeapRuntimeAllocator& heap;
    const Clip* runtime[2];
    ClipMemory* memory[2];
    ClipOutput* sampled[2];
    std::vector<float> blended = std::vector<float>(kCurves);

    explicit PlainBlend(Environment& env)
        : heap(env.heap),
          runtime{env.clips[0]->GetMuscleClip()->m_Clip.Get(), env.clips[1]->GetMuscleClip()->m_Clip.Get()},
          memory{CreateClipMemory(*runtime[0], heap), CreateClipMemory(*runtime[1], heap)},
          sampled{CreateClipOutput(*runtime[0], heap), CreateClipOutput(*runtime[1], heap)}
    {
    }
    ~PlainBlend()
    {
        for (int i = 0; i < 2; ++i)
        {
            DestroyClipMemory(memory[i], heap);
            DestroyClipOutput(sampled[i], heap);
        }
    }

    void Frame(int64_t f)
    {
        const float time = 0.6f + 0.0001f * float(f % 1000);
        const float w = 0.3f;
        EvaluateClip(*runtime[0], time, *memory[0], *sampled[0]);
        EvaluateClip(*runtime[1], time, *memory[1], *sampled[1]);
        const float* a = sampled[0]->m_Values;
        const float* b = sampled[1]->m_Values;
        for (int i = 0; i < kTransforms * 3; ++i)
            blended[i] = a[i] * (1.0f - w) + b[i] * w;
        for (int i = kTransforms * 3; i < kCurves; i += 4)
        {
            float q[4], length = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                q[k] = a[i + k] * (1.0f - w) + b[i + k] * w;
                length += q[k] * q[k];
            }
            const float inverse = 1.0f / std::sqrt(length);
            for (int k = 0; k < 4; ++k)
                blended[i + k] = q[k] * inverse;
        }
        benchmark::DoNotOptimize(blended.data());
    }
};

void BM_PlainClipBlend(benchmark::State& state)
{
    PlainBlend plain(Env());
    const int64_t frames = SmokeSize(kFrames, 100);
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int64_t f = 0; f < frames; ++f)
            plain.Frame(f);
    RecordBenchmarkRate("plain blend", clock.Rate(double(state.iterations())));
}
BENCHMARK(BM_PlainClipBlend)->Unit(benchmark::kMillisecond);

void BM_ControllerPlayableMidTransition(benchmark::State& state)
{
    Environment& env = Env();
    const int64_t frames = SmokeSize(kFrames, 100);
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int64_t f = 0; f < frames; ++f)
        {
            env.Frame();
            benchmark::DoNotOptimize(env.output->values->m_PositionValues.data());
        }
    RecordBenchmarkRate("controller playable", clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "time_ratio_to_plain_blend", "plain blend", "controller playable");
    if (!env.playable->IsInTransition(0))
        state.SkipWithError("the controller left its transition");
}
BENCHMARK(BM_ControllerPlayableMidTransition)->Unit(benchmark::kMillisecond);

// The same two frames in alternating blocks of 500, each block timed by the thread's CPU clock:
// both sides see the same load on a shared machine, where the two benchmarks above, run one after
// the other, may not. Reports the controller's CPU time over the anchor's.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_AlternatingBlocks(benchmark::State& state)
{
    Environment& env = Env();
    PlainBlend plain(env);
    const int64_t frames = SmokeSize(kFrames, 100), block = std::min<int64_t>(500, frames);
    double anchor = 0.0, controller = 0.0;
    for (auto _ : state)
        for (int64_t start = 0; start < frames; start += block)
        {
            const double t0 = ThreadSeconds();
            for (int64_t f = start; f < start + block; ++f)
                plain.Frame(f);
            const double t1 = ThreadSeconds();
            for (int64_t f = start; f < start + block; ++f)
            {
                env.Frame();
                benchmark::DoNotOptimize(env.output->values->m_PositionValues.data());
            }
            controller += ThreadSeconds() - t1;
            anchor += t1 - t0;
        }
    if (anchor > 0.0)
        state.counters["cpu_time_ratio_alternating"] = controller / anchor;
    if (!env.playable->IsInTransition(0))
        state.SkipWithError("the controller left its transition");
}
BENCHMARK(BM_AlternatingBlocks)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
