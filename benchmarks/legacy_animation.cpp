// Legacy animation: one BlendAndApply of 200 Animation components, each with 3 playing states on
// one layer whose clips drive the same 20 transform curves (10 bones: position and rotation, 30
// keys each), against the anchor, a plain loop that evaluates the same 12,000 curves with
// EvaluateClamp into an array. Report: the ratio of the two times.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/Legacy/Animation.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The product gives the work of one iteration: 200 × 3 × 10 = 6,000 bones, with a position and a
// rotation curve each, so 12,000 curves.
const int kComponents = 200, kStates = 3, kBones = 10, kKeys = 30;

// Builds an active object with a Transform. The Transform is added before the parent is set, and a
// given parent must already have its own, since it is looked up there; a null parent makes a root.
GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    Transform* transform = NewObject<Transform>();
    go->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(parent->QueryComponentTransform());
    go->Activate();
    return go;
}

// Makes one clip with a position and a rotation curve per bone. `index` shifts the phase, so the
// three clips drive the same paths with different values and blending them has real work to do.
AnimationClip* MakeClip(int index)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(("Clip" + std::to_string(index)).c_str());
    clip->SetLegacy(true);
    clip->SetWrapMode(2);
    for (int b = 0; b < kBones; ++b)
    {
        // The two references point into different lists, so the second emplace_back cannot
        // invalidate the first. Both lists grow together, which lets the anchor use one bone index
        // for both.
        Vector3Curve& move = clip->GetPositionCurves().emplace_back();
        QuaternionCurve& turn = clip->GetRotationCurves().emplace_back();
        // These paths must equal the names of the root's children made in Environment, "Bone0" to
        // "Bone9"; that is how a curve finds its Transform.
        move.path = turn.path = ("Bone" + std::to_string(b)).c_str();
        for (int k = 0; k < kKeys; ++k)
        {
            // Dividing by kKeys - 1 puts the first key at 0 and the last at exactly 1, so a clip
            // lasts one second. The phase runs through one full turn, offset by bone and clip:
            // bone 2 of clip 1 starts at 3 radians.
            const float t = float(k) / (kKeys - 1), phase = t * 6.2831853f + float(b + index);
            const Vector3f p(std::sin(phase), std::cos(phase), 0.1f * float(b));
            move.curve.AddKey(KeyframeTpl<Vector3f>(t, p, Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
            const Quaternionf q = EulerToQuaternion(Vector3f(0.2f * phase, phase, 0.0f));
            turn.curve.AddKey(KeyframeTpl<Quaternionf>(t, q, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
        }
    }
    // The keys went in through references to the clip's lists, so the clip is told of the change
    // once, after the last key.
    clip->NotifyModified();
    return clip;
}

// The scene that both benchmarks share: three clips, used by all 200 components, and the anchor's
// output array. Each component has its own root and bones, so no two write to the same Transform.
struct Environment
{
    std::vector<AnimationClip*> clips;
    std::vector<Animation*> components;
    std::vector<float> out;

    Environment()
    {
        // The order matters: the base, animation and legacy animation classes are all registered
        // before InitializeAllClasses, and no object is made until the whole sequence is done.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterAnimationClasses();
        RegisterLegacyAnimationClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        GameObject::InitializeMessageIdentifiers();
        StartAnimationServices();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        for (int s = 0; s < kStates; ++s)
            clips.push_back(MakeClip(s));
        for (int c = 0; c < kComponents; ++c)
        {
            GameObject* root = MakeNode("Root", nullptr);
            for (int b = 0; b < kBones; ++b)
                MakeNode(("Bone" + std::to_string(b)).c_str(), root);
            Animation* animation = NewObject<Animation>();
            root->AddComponentInternal(animation);
            for (AnimationClip* clip : clips)
                animation->GetClips().push_back(PPtr<AnimationClip>(clip));
            // Creates the states from the clips just added, so it comes after the loop above and
            // before GetStates.
            animation->BuildAnimationStates();
            for (AnimationState* state : animation->GetStates())
            {
                // States have to be enabled and carry weight to take part in the blend; with equal
                // weights all three clips contribute to each bone.
                state->SetEnabled(true);
                state->SetWeight(0.5f);
            }
            animation->Sample();  // binds once
            components.push_back(animation);
        }
        // Seven floats per bone and state, three for the position and four for the rotation: 200 ×
        // 3 × 10 × 7 = 42,000.
        out.resize(size_t(kComponents) * kStates * kBones * 7);
    }
};

// Built on the first call. Both benchmarks call it before their loop, so the setup is never timed.
Environment& Env()
{
    static Environment environment;
    return environment;
}

// Gives each component a slightly different time and wraps it into the clip's second: iteration
// 100 and component 50 give 1.3 + 0.05 = 1.35, which becomes 0.35. Both benchmarks count from 1,
// so they step through the same times.
void SetTimes(int iteration)
{
    for (size_t c = 0; c < Env().components.size(); ++c)
        for (AnimationState* state : Env().components[c]->GetStates())
            state->SetTime(std::fmod(0.013f * float(iteration) + 0.001f * float(c), 1.0f));
}

void BM_BlendAndApply(benchmark::State& state)
{
    Environment& env = Env();
    int iteration = 0;
    for (auto _ : state)
    {
        // The times change on each pass so that the curves are evaluated at new positions; setting
        // them is kept out of the measurement.
        state.PauseTiming();
        SetTimes(++iteration);
        state.ResumeTiming();
        for (Animation* animation : env.components)
            animation->BlendAndApply();
    }
    // An item is one curve, 12,000 per iteration, the same as in the anchor, so the two
    // items-per-second figures compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kStates * kBones * 2);
}
BENCHMARK(BM_BlendAndApply);

// The anchor: the same curves at the same times, evaluated into an array and nothing else.
void BM_PlainCurveEvaluation(benchmark::State& state)
{
    Environment& env = Env();
    int iteration = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SetTimes(++iteration);
        state.ResumeTiming();
        // Starts again at the front on each pass. With 7 floats per bone the pointer ends exactly
        // at the end of the array, so the array's size and these loops must change together.
        float* out = env.out.data();
        for (Animation* animation : env.components)
            for (AnimationState* s : animation->GetStates())
            {
                AnimationClip& clip = *s->GetClip();
                // Reads the time from the state itself, so the anchor evaluates at the times that
                // SetTimes gave the blend.
                const float t = s->GetWrappedTime();
                for (int b = 0; b < kBones; ++b)
                {
                    const Vector3f p = clip.GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t);
                    const Quaternionf q = clip.GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t);
                    out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = q.x, out[4] = q.y, out[5] = q.z, out[6] = q.w;
                    out += 7;
                }
            }
        // Nothing reads the array, so without these two calls the compiler could drop the
        // evaluation.
        benchmark::DoNotOptimize(env.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kStates * kBones * 2);
}
BENCHMARK(BM_PlainCurveEvaluation);
}  // namespace

BENCHMARK_MAIN();
