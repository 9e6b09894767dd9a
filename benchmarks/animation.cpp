// Animation data: the path hashes of a hierarchy's transforms (the walk that hashes each name once
// onto its parent's running value) against zlib's crc32 of every transform's whole path text; and
// loading 64 rotation curves of 120 keys stored compressed (unpacked while read) against loading the
// same curves stored plain, both through the native streamed reader; and merging the bindings of
// 50 clips of 200 bindings each into one value layout against std::sort of the same 10,000 keys.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/ClipSetBindings.h"
#include "Animation/TransformBinding.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// One loading pass covers 64 × 120 = 7,680 keys. ReadClip also uses both constants to index the
// last key of the last curve, so the clip built in Environment must hold exactly these counts.
const int kCurves = 64;
const int kKeys = 120;

// Shared input for the path and loading benchmarks: a live transform hierarchy, the path text of
// its transforms, and one clip serialized twice. Its constructor also brings up the engine, which
// ClipSet relies on.
struct Environment
{
    GameObject* root = nullptr;
    std::vector<std::string> paths;  // of every transform below the root, in walk order
    dynamic_array<uint8_t> compressed{kMemTempAlloc};
    dynamic_array<uint8_t> plain{kMemTempAlloc};

    Environment()
    {
        // Memory manager and class setup come before the first NewObject call below, since
        // MakeNode and the clip both create engine objects.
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
        // A rig of 4 limbs of 6 bones under 8 spines: 8 × (1 + 4 × 6) = 200 transforms.
        root = MakeNode("Root", nullptr);
        for (int s = 0; s < 8; ++s)
        {
            GameObject* spine = MakeNode(("Spine" + std::to_string(s)).c_str(), root);
            std::string spinePath = "Spine" + std::to_string(s);
            paths.push_back(spinePath);
            for (int l = 0; l < 4; ++l)
            {
                GameObject* parent = spine;
                std::string path = spinePath;
                // parent moves down with each bone, so the six bones of a limb form a chain rather
                // than siblings, and path grows in step. The third path stored is
                // "Spine0/Limb0_Bone0/Limb0_Bone1".
                for (int b = 0; b < 6; ++b)
                {
                    const std::string name = "Limb" + std::to_string(l) + "_Bone" + std::to_string(b);
                    parent = MakeNode(name.c_str(), parent);
                    path += "/" + name;
                    paths.push_back(path);
                }
            }
        }
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName("Bench");
        for (int c = 0; c < kCurves; ++c)
        {
            QuaternionCurve& curve = clip->GetRotationCurves().emplace_back();
            // There are 200 paths for 64 curves, so the modulo does not wrap here and the curves
            // get distinct paths. It keeps the index in range if kCurves is raised above the path
            // count.
            curve.path = paths[size_t(c) % paths.size()].c_str();
            for (int k = 0; k < kKeys; ++k)
            {
                // The last term is evaluated in integers as (k * c) % 7 and so stays within 0 to
                // 6. For k = 10 and c = 3 it is 30 % 7 = 2, which gives angles of 0.1, 0.06 and
                // 0.01.
                const Quaternionf q = EulerToQuaternion(Vector3f(0.01f * float(k), 0.02f * float(c), 0.005f * float(k * c % 7)));
                const Quaternionf slope(0.1f, -0.2f, 0.05f, 0.0f);
                // Keys are 1/30 s apart and added in rising time order, with the last at 119 / 30,
                // about 3.97 s. In and out slopes are the same for all keys.
                curve.curve.AddKey(KeyframeTpl<Quaternionf>(float(k) / 30.0f, q, slope, slope));
            }
        }
        // The plain copy has to be written before SetCompressed(true). Both buffers come from the
        // same clip object and differ through that flag, so swapping the steps would leave two
        // compressed streams.
        Write(*clip, plain);
        clip->SetCompressed(true);
        Write(*clip, compressed);
        DestroySingleObject(clip);
    }

    // Creates a named object with its own Transform and attaches it below parent. A null parent
    // leaves the transform unattached, which is how the root is made.
    static GameObject* MakeNode(const char* name, GameObject* parent)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        Transform* transform = NewObject<Transform>();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(static_cast<Transform*>(parent->QueryComponentImplementation(kClassIDTransform)));
        return go;
    }

    // Serializes clip into bytes. FinishWriting has to run while provider is still alive, and
    // before anyone reads bytes. The caller owns the buffer.
    static void Write(AnimationClip& clip, dynamic_array<uint8_t>& bytes)
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        clip.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().FinishWriting();
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timed loop, so
// engine setup and the rig are not measured.
Environment& Env()
{
    static Environment environment;
    return environment;
}

void BM_PathHashes_Walk(benchmark::State& state)
{
    Transform& root = *static_cast<Transform*>(Env().root->QueryComponentImplementation(kClassIDTransform));
    dynamic_array<HierarchyPathRecord> records(kMemTempAlloc);
    // Room for 256 records exceeds the 201 transforms of the rig (200 paths plus the root), so
    // this setup cost is paid before timing starts.
    records.reserve(256);
    for (auto _ : state)
    {
        // The walk is handed the same vector in each pass; without the clear, the records of
        // earlier passes would pile up.
        records.clear();
        CollectHierarchyPaths(root, nullptr, 0, records);
        benchmark::DoNotOptimize(records.back().pathHash);
    }
    // paths leaves out the root, where the walk starts, hence the added one: 200 + 1 = 201 items
    // per pass.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Env().paths.size() + 1));
}
BENCHMARK(BM_PathHashes_Walk);

// The anchor: zlib over every whole path (what hashing each path text alone costs).
void BM_PathHashes_ZlibWholePaths(benchmark::State& state)
{
    const std::vector<std::string>& paths = Env().paths;
    for (auto _ : state)
    {
        // XOR folds the separate checksums into one value, so a single DoNotOptimize keeps the
        // work for every path alive. Each path starts again from 0, so shared prefixes are hashed
        // anew.
        uLong sum = 0;
        for (const std::string& path : paths)
            sum ^= crc32(0L, reinterpret_cast<const Bytef*>(path.data()), uInt(path.size()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size() + 1));
}
BENCHMARK(BM_PathHashes_ZlibWholePaths);

// The engine's CRC-32 over the same whole paths (the routine under the walk, without the walk).
void BM_PathHashes_EngineWholePaths(benchmark::State& state)
{
    const std::vector<std::string>& paths = Env().paths;
    for (auto _ : state)
    {
        // Folded with XOR as in the zlib benchmark, so the two loops differ in the hash routine
        // and in how the text is passed: here as a C string without its length.
        uint32_t sum = 0;
        for (const std::string& path : paths)
            sum ^= ComputePathHash(path.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size() + 1));
}
BENCHMARK(BM_PathHashes_EngineWholePaths);

// Loads one clip from bytes per iteration. Creating and destroying the clip and setting up the
// reader are timed too, but equally for both storage forms, so the gap between the two results
// comes from reading the data.
void ReadClip(benchmark::State& state, const dynamic_array<uint8_t>& bytes)
{
    for (auto _ : state)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        clip->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
        // Reading the last key of the last curve makes the loaded data observable to the compiler.
        // It has to happen before the clip is destroyed.
        benchmark::DoNotOptimize(clip->GetRotationCurves()[kCurves - 1].curve.GetKey(kKeys - 1).value.w);
        DestroySingleObject(clip);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurves * kKeys);
}

void BM_LoadRotations_Compressed(benchmark::State& state) { ReadClip(state, Env().compressed); }
BENCHMARK(BM_LoadRotations_Compressed);

// The anchor: the same curves stored plain.
void BM_LoadRotations_Plain(benchmark::State& state) { ReadClip(state, Env().plain); }
BENCHMARK(BM_LoadRotations_Plain);
// 50 clips, each with 200 bindings of its own (positions, rotations, scales and floats on its bones),
// half of them in the constant part.
struct ClipSet
{
    std::vector<AnimationClip*> clips;
    // A flat copy of the bindings of all clips, in clip order: 50 × 200 = 10,000 entries, the
    // input of the sorting benchmark.
    std::vector<GenericBinding> keys;
    ClipSet()
    {
        // Called for its side effect: NewObject below needs the memory manager and class
        // registration that Environment performs.
        Env();
        for (int k = 0; k < 50; ++k)
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
            // The runtime clip is constructed in the memory owned by the animation clip, and the
            // muscle constant just points at it.
            Clip* runtime = clip->GetClipMemory().Construct<Clip>();
            muscle.m_Clip.Set(runtime);
            dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
            uint32_t floats = 0;
            for (int j = 0; j < 200; ++j)
            {
                GenericBinding b;
                // Four consecutive bindings share a bone, so clip k uses names k * 200 to k * 200
                // + 49. Clip 1 covers Bone200 to Bone249, and no name is shared between clips.
                b.path = ComputePathHash(("Bone" + std::to_string(k * 200 + j / 4)).c_str());
                b.classID = j % 4 == 3 ? 114 : 4;
                // Within a bone, j % 4 of 0, 1 and 2 gives class 4 with attributes 1, 2 and 3. The
                // fourth binding gets class 114 with j itself as attribute; j = 7 yields Bone1,
                // 114, 7 in clip 0.
                b.attribute = j % 4 == 3 ? uint32_t(j) : uint32_t(j % 4 + 1);
                bindings.push_back(b);
                keys.push_back(b);
                floats += b.classID == 4 ? uint32_t(TransformAttributeFloatCount(int(b.attribute))) : 1u;
            }
            // Subtracting the rounded-down half for the constant part keeps the two counts equal
            // to floats even when it is odd: 7 would split into 3 and 4.
            runtime->m_StreamedClip.curveCount = floats / 2;
            dynamic_array<float> constants(floats - floats / 2, 1.0f, kMemTempAlloc);
            runtime->m_ConstantClip.data.Assign(constants.data(), constants.size(), clip->GetClipMemory());
            clips.push_back(clip);
        }
    }
};

ClipSet& Clips()
{
    static ClipSet set;
    return set;
}

void BM_ClipSetBindings_Create(benchmark::State& state)
{
    ClipSet& set = Clips();
    for (auto _ : state)
    {
        // Creation and destruction are both inside the timed loop, so a pass covers the full life
        // of one merged layout.
        ClipSetBindings* bindings = CreateClipSetBindingsForClips(set.clips.data(), uint32_t(set.clips.size()));
        benchmark::DoNotOptimize(bindings->transformBindings.size());
        DestroyClipSetBindings(bindings);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.keys.size()));
}
BENCHMARK(BM_ClipSetBindings_Create);

// The anchor: std::sort of the same 10,000 keys.
void BM_ClipSetBindings_SortKeys(benchmark::State& state)
{
    ClipSet& set = Clips();
    std::vector<GenericBinding> keys;
    for (auto _ : state)
    {
        // The sort works in place, so each pass needs a fresh unsorted copy. The copy is part of
        // the measured time, but after the first pass the vector's capacity is reused.
        keys = set.keys;
        std::sort(keys.begin(), keys.end(), [](const GenericBinding& a, const GenericBinding& b) {
            // Tuples compare left to right: class first, then attribute, then path hash. Class 4
            // entries therefore all precede those of class 114.
            return std::make_tuple(a.classID, a.attribute, a.path) < std::make_tuple(b.classID, b.attribute, b.path);
        });
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.keys.size()));
}
BENCHMARK(BM_ClipSetBindings_SortKeys);
}  // namespace
BENCHMARK_MAIN();
