// Legacy particles: one animator update and one quad build of 16,250 billboards (rotated, with a
// 2 × 2 sheet of UV tiles and the perspective size limit), against the anchor, a plain loop of the
// same arithmetic on a copy of the same particles (the colour keys, damping, force, the random cube's three draws,
// the turn about the axis, the move, growth, bounds and spin; then the four corners, their tile
// and colour). Report: the ratio of the two rates (aim: at most 1.3).
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/ParticleRenderer.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const int kParticles = 16250;
// A small fixed step: the shortest-lived particles start with energy 1000 and lose 0.001 per pass,
// so they last about a million passes and the count holds steady while measuring.
const float kStep = 0.001f;

// The scene and buffers that both benchmarks share. `start` holds the initial particles, the
// emitter holds the engine's working set and `plain` the anchor's, so neither run disturbs the
// other's particles.
struct Environment
{
    GameObject* go = nullptr;
    ParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    std::vector<ManagedParticle> start;
    std::vector<LegacyParticle> plain;
    std::vector<LegacyParticleVertex> vertices;
    std::vector<Rectf> tiles;
    LegacyParticleRenderNodeData node{};
    int count = 0;

    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        RegisterAllClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
        go = NewObject<GameObject>();
        go->AddComponentInternal(NewObject<Transform>());
        emitter = NewObject<EllipsoidParticleEmitter>();
        go->AddComponentInternal(emitter);
        animator = NewObject<ParticleAnimator>();
        go->AddComponentInternal(animator);
        go->Activate();
        // These settings are repeated as literals in BM_PlainLoop (0.8, the force, the random
        // force, the axis, and 1.1 for a growth of 0.1). Change them in both places or the two
        // loops no longer do the same work.
        animator->SetDamping(0.8f);
        animator->SetForce(Vector3f(0, -1, 0));
        animator->SetRndForce(Vector3f(0.3f, 0.2f, 0.1f));
        animator->SetWorldRotationAxis(Vector3f(0, 0.5f, 0));
        animator->SetSizeGrow(0.1f);
        // The buffers and loops use `count`, not kParticles, so a smaller size chosen here carries
        // through everywhere.
        count = int(SmokeSize(kParticles, 100));
        start.resize(size_t(count));
        // All values derive from the index, so each run starts from the same particles. Sizes go
        // from 0.2 to 0.5 and energies from 1000 to 1012, a few of them above the start energy of
        // 1010.
        for (int i = 0; i < count; ++i)
        {
            ManagedParticle& p = start[size_t(i)];
            p = ManagedParticle{};
            const float a = float(i) * 0.37f;
            p.position = Vector3f(std::sin(a) * 3.0f, std::cos(a * 1.3f) * 2.0f, float(i % 100) * 0.05f);
            p.velocity = Vector3f(std::cos(a), 0.5f, std::sin(a * 0.7f));
            p.size = 0.2f + float(i % 7) * 0.05f;
            p.rotation = float(i % 360);
            p.angularVelocity = 30.0f;
            p.energy = 1000.0f + float(i % 13);
            p.startEnergy = 1010.0f;
            p.color[0] = p.color[1] = p.color[2] = p.color[3] = 1.0f;
        }
        vertices.resize(size_t(count) * 4);
        // Frames run left to right, the row with the larger v first: frame 0 is at (0, 0.5) and
        // frame 3 at (0.5, 0).
        tiles = {Rectf(0, 0.5f, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.5f, 0.5f), Rectf(0, 0, 0.5f, 0.5f), Rectf(0.5f, 0, 0.5f, 0.5f)};
        node.emitterMatrix.SetIdentity();
        node.viewMatrix.SetIdentity();
        // View depth becomes -z - 10, so particles in front of the camera have negative depth. The
        // negative size factor below turns that into a positive limit: z = 2 gives -12, and -12 ×
        // -0.2 = 2.4.
        node.viewMatrix.Get(2, 2) = -1.0f;
        node.viewMatrix.Get(2, 3) = -10.0f;
        node.cameraRotation = Quaternionf(0, 0, 0, 1);
        node.sizeFactorPerspective = -0.2f;
        node.mode = kParticleBillboard;
        node.totalFrames = 4;
        node.useWorldSpace = true;
        node.particleCount = count;
        node.tileCount = 4;
        // Points into the vector's storage, so `tiles` must not be resized after this.
        node.tiles = tiles.data();
    }
    // Restores the starting state for one run. `plain` is copied from the emitter after the write,
    // so the anchor gets the particles in the emitter's own converted form, and reseeding makes
    // the engine's random draws repeat.
    void Reset()
    {
        emitter->WriteParticles(start.data(), count);
        plain.assign(emitter->GetParticles().data(), emitter->GetParticles().data() + count);
        ParticleAnimator::ReseedRand();
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void BM_AnimateAndBuildQuads(benchmark::State& state)
{
    Environment& env = Env();
    env.Reset();
    // A reference, so the flag is set in the emitter's own info; it has to agree with
    // `useWorldSpace` in the node.
    ParticleEmitterInfo& info = env.emitter->GetInfo();
    info.useWorldSpace = true;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        env.animator->UpdateAnimator(env.emitter->GetParticles(), info, kStep);
        // The update may change the number of particles, so the count is read again before the
        // quads are built from it.
        env.node.particleCount = env.emitter->GetParticleCount();
        BuildParticleQuads(env.vertices.data(), env.node, env.emitter->GetParticles().data(), env.tiles.data());
        benchmark::DoNotOptimize(env.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * env.count);
    RecordBenchmarkRate("engine", clock.Rate(double(state.iterations()) * env.count));
}
BENCHMARK(BM_AnimateAndBuildQuads);

// The anchor: the same steps written out in one plain loop over a copy of the particles.
void BM_PlainLoop(benchmark::State& state)
{
    Environment& env = Env();
    env.Reset();
    Rand rand(2);
    // The settings are factors per second, and the power scales them to one step: 0.8 to the 0.001
    // is about 0.99978, and 1000 such steps multiply to 0.8 again.
    const float damping = std::pow(0.8f, kStep), grow = std::pow(1.1f, kStep);
    const Vector3f force = Vector3f(0, -1, 0) * kStep, rnd = Vector3f(0.3f, 0.2f, 0.1f) * kStep, axis = Vector3f(0, 0.5f, 0) * kStep;
    const Vector3f right(1, 0, 0), up(0, 1, 0), back(0, 0, 1);
    // Five keys bound four intervals. The list reads the same in both directions, so indexing it
    // by remaining energy gives the same colours as indexing by age.
    const uint32_t keys[5] = {0x0AFFFFFFu, 0xB4FFFFFFu, 0xFFFFFFFFu, 0xB4FFFFFFu, 0x0AFFFFFFu};
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        MinMaxAABB bounds;
        LegacyParticleVertex* out = env.vertices.data();
        for (LegacyParticle& p : env.plain)
        {
            p.energy -= kStep;
            // Maps the remaining energy to 0 to 4 across the key intervals: 505 of 1010 gives 2.0,
            // which is key 2 with a blend weight of 0.
            float age = p.energy * 4.0f / p.startEnergy;
            // Energy 1012 of 1010 gives about 4.008; without the clamp `j` would be 4 and `keys[j
            // + 1]` would read past the array.
            age = age > 3.99999f ? 3.99999f : age;
            const int j = int(age);
            // The fraction becomes a rounded weight from 0 to 255: 0.5 gives 127.5 + 0.5 = 128.
            p.color = ColorRGBA32(BlendPackedColor(keys[j], keys[j + 1], uint32_t(int((age - float(j)) * 255.0f + 0.5f))));
            Vector3f v = p.velocity * damping + force;
            // Separate declarators are evaluated left to right, which fixes the order of the draws
            // as z, y, x. As constructor arguments their order would be unspecified.
            const float uz = rand.GetFloat(), uy = rand.GetFloat(), ux = rand.GetFloat();
            // Each term equals rnd × (1 - 2u), running from +rnd at u = 0 to -rnd at u = 1; u =
            // 0.25 gives half of rnd.
            v += Vector3f((1 - ux) * rnd.x - ux * rnd.x, (1 - uy) * rnd.y - uy * rnd.y, (1 - uz) * rnd.z - uz * rnd.z);
            // A first-order turn: `axis` is already scaled by the step, so adding the cross
            // product stands in for a small rotation without any sine or cosine.
            v = v + Cross(axis, v);
            p.velocity = v;
            // Moves with the new velocity, so this has to follow the damping, forces and turn
            // above.
            p.position += v * kStep;
            p.size *= grow;
            bounds.Encapsulate(p.position);
            p.rotation += p.angularVelocity * kStep;
            const Matrix4x4f& view = env.node.viewMatrix;
            // Just the third row of the view matrix is needed, as the size limit depends on depth
            // alone.
            const float depth = view.Get(2, 0) * p.position.x + view.Get(2, 1) * p.position.y + view.Get(2, 2) * p.position.z + view.Get(2, 3);
            const float limit = depth * -0.2f;
            const float half = (p.size > limit ? limit : p.size) * 0.5f;
            const float c = std::cos(p.rotation), s = std::sin(p.rotation);
            const Vector3f r = (right * c - up * s) * half, u = (up * c + right * s) * half;
            // Frames advance with the energy used up: 700 of 1010 gives 1.23, so frame 1. Energy
            // slightly above the start gives a small negative value, which truncates to 0.
            const int frame = int((1.0f - p.energy / p.startEnergy) * 4.0f);
            const Rectf& t = env.tiles[unsigned(frame) % 4u];
            // The corners go round the quad from top left to top right, bottom right and bottom
            // left, each with the matching corner of the tile; larger v lies towards `u`.
            out[0] = LegacyParticleVertex{p.position - r + u, back, p.color, Vector2f(t.x, t.y + t.height)};
            out[1] = LegacyParticleVertex{p.position + r + u, back, p.color, Vector2f(t.x + t.width, t.y + t.height)};
            out[2] = LegacyParticleVertex{p.position + r - u, back, p.color, Vector2f(t.x + t.width, t.y)};
            out[3] = LegacyParticleVertex{p.position - r - u, back, p.color, Vector2f(t.x, t.y)};
            out += 4;
        }
        // The bounds are not read anywhere else, so this keeps the compiler from removing their
        // computation.
        benchmark::DoNotOptimize(bounds);
        benchmark::DoNotOptimize(env.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * env.count);
    RecordBenchmarkRate("plain", clock.Rate(double(state.iterations()) * env.count));
    // The plain rate over the engine's, which is the engine's time over the plain loop's: 1.3
    // means the engine takes 30 percent longer. The engine's benchmark is registered first so that
    // its rate is there to read.
    ReportBenchmarkRatio(state, "plain_over_engine", "plain", "engine");
}
BENCHMARK(BM_PlainLoop);
}  // namespace

BENCHMARK_MAIN();
