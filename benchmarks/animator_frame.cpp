// 1000 Animators, each playing a two-state controller (two clips of a position and a rotation of
// its child "Cube") mid-transition, for one frame of the driver's two passes (the update pass with
// the evaluations and OnAnimatorMove, the evaluate pass with the pose write-back), with the job
// batches on 4 workers against the same passes with every batch run on the main thread (the anchor)
// in the same run. Reports the time ratio and the microseconds per Animator.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorJobs.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/TransformBinding.h"
#include "BenchmarkRatio.h"
#include "CrossFadeController.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const int kAnimators = 1000;

// Dense samples of the cube's position (11 frames) and rotation (11 frames) over one second.
AnimationClip* MakeClip(float phase)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    std::vector<float> samples;
    for (int k = 0; k <= 10; ++k)
    {
        const float a = 0.628f * float(k) + phase;
        samples.insert(samples.end(), {0.0f, std::sin(0.5f * a), 0.0f, std::cos(0.5f * a), 0.1f * std::sin(a), 0.1f * std::cos(a), phase});
    }
    runtime->m_DenseClip.m_CurveCount = 7;
    runtime->m_DenseClip.m_FrameCount = 11;
    runtime->m_DenseClip.m_SampleRate = 10.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
    GenericBinding rotation{}, position{};
    rotation.path = position.path = ComputeStringCRC32("Cube");
    rotation.attribute = kTransformRotation;
    position.attribute = kTransformPosition;
    rotation.classID = position.classID = 4;
    clip->GetBindingConstant().genericBindings.push_back(rotation);
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}


GameObject* MakeNode(const char* name, Transform* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    if (parent != nullptr)
        transform->SetParent(parent);
    return go;
}

float FixedDelta() { return 0.001f; }

struct Environment
{
    std::vector<Animator*> animators;
    std::vector<Transform*> cubes;

    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        CreateJobSystem("Qorva Job System", "Worker Thread", 4);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterAnimationClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        GameObject::InitializeMessageIdentifiers();
        StartAnimationServices();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        DirectorManager::Create();
        GetDirectorManager().SetTimeSource(DirectorTimeSource{FixedDelta, [] { return double(FixedDelta()); }, FixedDelta, [] { return 1.0f; }});
        AnimatorController* controller = MakeCrossFadeController(MakeClip(0.0f), MakeClip(1.0f), 1.0f);
        for (int i = 0; i < kAnimators; ++i)
        {
            GameObject* mover = MakeNode("Mover", nullptr);
            GameObject* cube = MakeNode("Cube", mover->QueryComponentTransform());
            Animator* animator = NewObject<Animator>();
            GameObject::AddComponentInternal(*mover, animator);
            animator->SetRuntimeAnimatorController(controller);
            animator->AwakeFromLoad(kDefaultAwakeFromLoad);
            animators.push_back(animator);
            cubes.push_back(cube->QueryComponentTransform());
        }
        // Into the transition (past the exit time at 0.5 s).
        for (int i = 0; i < 600; ++i)
            Frame();
    }

    void Frame()
    {
        DirectorManager& director = GetDirectorManager();
        director.PrepareFrame();
        director.RunStage(3);
        director.RunStage(4);
    }

    // The driver's two passes over every Animator (the stages' callbacks, without the graphs'
    // preparation, which runs on the main thread for graphs a controller builds).
    void Passes()
    {
        DirectorManager& director = GetDirectorManager();
        dynamic_array<StageEntry> update(kMemTempAlloc), evaluate(kMemTempAlloc);
        update.assign(director.GetStageGroups(3)[0].entries.begin(), director.GetStageGroups(3)[0].entries.end());
        evaluate.assign(director.GetStageGroups(4)[0].entries.begin(), director.GetStageGroups(4)[0].entries.end());
        AnimatorUpdatePassCallback(update);
        AnimatorEvaluatePassCallback(evaluate);
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void RunFrames(benchmark::State& state, bool serial, const char* name)
{
    Environment& env = Env();
    SetAnimatorBatchesOnCallingThread(serial);
    const int64_t frames = SmokeSize(20, 2);
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int64_t f = 0; f < frames; ++f)
        {
            env.Passes();
            benchmark::DoNotOptimize(env.cubes[0]->GetLocalPosition());
        }
    const double rate = clock.Rate(double(state.iterations() * frames));
    RecordBenchmarkRate(name, rate);
    state.counters["us_per_animator"] = rate > 0.0 ? 1e6 / rate / kAnimators : 0.0;
    SetAnimatorBatchesOnCallingThread(false);
    if (!env.animators[0]->IsInTransition(0))
        state.SkipWithError("the controller left its transition");
}

// The anchor: every batch of the frame on the main thread.
void BM_AnimatorFrameOnTheMainThread(benchmark::State& state) { RunFrames(state, true, "main thread"); }
BENCHMARK(BM_AnimatorFrameOnTheMainThread)->Unit(benchmark::kMillisecond);

void BM_AnimatorFrameOnFourWorkers(benchmark::State& state)
{
    RunFrames(state, false, "workers");
    ReportBenchmarkRatio(state, "time_ratio_to_main_thread", "main thread", "workers");
}
BENCHMARK(BM_AnimatorFrameOnFourWorkers)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
