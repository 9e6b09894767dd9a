// Animator.SetFloat called from C# through the embedded runtime: 1,000,000 calls by the parameter's
// ASCII name (hashed from the managed string's UTF-16 units on every call) against 1,000,000 calls
// by its id (the anchor), in the same run, on an Animator playing a one-state controller with the
// float "Speed". Reports the time ratio (aim: at most 1.3) and the nanoseconds per call.
// Needs build/Managed (QorvaEngine.dll, BindingTestScripts.dll) and build/lib/mono.dll.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/BlendTree.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Foundation/Hashes/CRC32.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Transform/Transform.h"

#include "BenchmarkMonoHost.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

namespace
{
// Calls the managed loop makes in one invoke: with the 1000 iterations registered below, a full
// run makes 1000 * 1000 = 1,000,000 of them.
const int kCallsPerIteration = 1000;

// Set on the first attempt whatever its outcome, so the second benchmark reuses the host, or the
// failure, instead of starting the runtime again.
bool gStarted = false;
bool gAvailable = false;
MonoObject* gAnimator = nullptr;
uint32_t gPin = 0;

// Builds the controller in its own blob memory from the inside out (tree, state, machine, layer,
// parameter), because the outer parts are created from pointers to the inner ones.
AnimatorController* MakeController(AnimationClip* clip)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    BlobAllocator& memory = controller->GetBlobMemory();
    BlendTreeConstant* tree = CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory);
    StateScalars scalars;
    scalars.nameID = scalars.pathID = scalars.fullPathID = ComputeStringCRC32("Idle");
    scalars.loop = true;
    StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, scalars, memory);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, nullptr, 0, nullptr, 0, 0, 1, memory);
    LayerConstant* layer = CreateLayerConstant(0, 0, memory);
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_DefaultWeight = 1.0f;
    ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
    values->m_ValueArray.Create(1, memory);
    // The parameter is known by its hash here. StartHost sets and reads it through the CRC32 of
    // the same text, so the two spellings must stay equal.
    values->m_ValueArray[0].m_ID = ComputeStringCRC32("Speed");
    values->m_ValueArray[0].m_Type = kValueFloat;
    // Made from the value description, so the id and type above have to be filled in first.
    ValueArray* defaults = CreateValueArray(*values, memory);
    controller->SetControllerConstant(CreateControllerConstant(1, &layer, 1, &machine, values, defaults, memory), 0);
    controller->GetClips().push_back(PPtr<AnimationClip>(clip));
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("animator-script", "BindingTestScripts.dll", [] { DirectorManager::Create(); },
                                        [] { RegisterAnimationClasses(); });
    if (!gAvailable)
        return false;
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->EnsureMuscleClip().m_StopTime = 1.0f;
    AnimatorController* controller = MakeController(clip);
    GameObject* go = NewObject<GameObject>();
    go->SetName("Benched");
    go->AddComponentInternal(NewObject<Transform>());
    Animator* animator = NewObject<Animator>();
    go->AddComponentInternal(animator);
    animator->SetRuntimeAnimatorController(controller);
    go->Activate();
    float value = -1.0f;
    // Checks the setup before anything is timed: value starts at -1, so the test passes only if
    // GetFloat wrote back the stored 2.0, which a float holds exactly.
    gAvailable = animator->SetFloat(ComputeStringCRC32("Speed"), 2.0f) == kParameterOk &&
                 animator->GetFloat(ComputeStringCRC32("Speed"), value) == kParameterOk && value == 2.0f;
    gAnimator = Scripting::ScriptingWrapperFor(animator);
    // The pointer lives in a native static, where the garbage collector does not look for
    // references. The pinned handle keeps the wrapper alive and at one address for both
    // benchmarks.
    gPin = mono_gchandle_new(gAnimator, 1);
    return gAvailable && gAnimator != nullptr;
}

void RunLoop(benchmark::State& state, const char* method, const char* rateName)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime or Animator not available");
        return;
    }
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("AnimatorParameterBench", "", "BindingTestScripts.dll");
    MonoMethod* loop = klass != nullptr ? scripting_class_get_method_from_name(klass, method, 2).method : nullptr;
    if (loop == nullptr)
    {
        state.SkipWithError("AnimatorParameterBench not found");
        return;
    }
    int count = kCallsPerIteration;
    // Mono takes a reference argument as the object pointer itself and a value type as the address
    // of the value, hence &count. The null target in the invoke below is what a static method
    // needs.
    void* arguments[2] = {gAnimator, &count};
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // One invoke covers 1000 calls, which spreads the cost of entering managed code. A managed
        // exception is handed back through the last argument.
        mono_runtime_invoke(loop, nullptr, arguments, &exception);
        if (exception != nullptr)
        {
            state.SkipWithError("the loop threw");
            return;
        }
    }
    const double calls = double(state.iterations()) * kCallsPerIteration;
    RecordBenchmarkRate(rateName, clock.Rate(calls));
    state.SetItemsProcessed(int64_t(calls));
    // kIsRate divides the calls by the run's time and kInvert flips the result: 1,000,000 calls in
    // 0.05 s are 2e7 per second, so 5e-8 s, or 50 ns, per call.
    state.counters["ns_per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SetFloatByIdAnchor(benchmark::State& state) { RunLoop(state, "ById", "id"); }
void BM_SetFloatByName(benchmark::State& state)
{
    RunLoop(state, "ByName", "name");
    // Time by name over time by id: the id's rate over the name's.
    ReportBenchmarkRatio(state, "time_ratio_vs_id", "id", "name");
}
}  // namespace

// Registered before the by-name run, which needs the "id" rate already recorded when it reports
// its ratio. Both use the same fixed iteration count.
BENCHMARK(BM_SetFloatByIdAnchor)->Iterations(SmokeSize(1000, 100))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFloatByName)->Iterations(SmokeSize(1000, 100))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
