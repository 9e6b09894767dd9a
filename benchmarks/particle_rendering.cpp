// The drawn particle effect against a plain structure-of-arrays loop of the same arithmetic, in the
// same run: the particle test game's effect (cone, random start speed and size, gravity, velocity
// over lifetime on y random between two constants, colour over lifetime fading out) held at about
// 100,000 live particles; one iteration is one frame: the step, the render arrays (the colour
// module's gradient lookup per particle) and the camera-facing billboards written as 52-byte
// vertices. The anchor steps, tints and writes the same vertices with plain loops.
#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Random/Rand.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Math/Rotations.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// The engine system and the plain loop both read these constants, so a change here reaches both.
// At 0.02 a step, a lifetime is 100 steps.
const float kLifetime = 2.0f;
const float kStep = 0.02f;
// Ranges are stored as low, high, the order SetRange and Blend expect.
const float kSpeed[2] = {2.0f, 4.0f};
const float kSize[2] = {0.25f, 0.75f};
const float kVelocityY[2] = {0.5f, 2.0f};
const float kGravity = 0.4f;
// Handed to the engine by address, so it must outlive the run.
ParticleClock gClock{kStep, 0.0, 0.02f};

void StartEngine()
{
    CreateJobSystem("Particle Benchmark", "Worker Thread", 4);
    StartObjectModel({});
    SetParticleClockOverride(&gClock);
}

// Makes a curve random between two constants. Each bound is a flat curve with the same value at
// time 0 and 1, and the scalar of 1 leaves those values as they are.
void SetRange(MinMaxCurve& curve, const float range[2])
{
    curve.minMaxState = kMinMaxRandomConstants;
    curve.scalar = 1.0f;
    const KeyframeTpl<float> lo[2] = {KeyframeTpl<float>(0, range[0]), KeyframeTpl<float>(1, range[0])};
    const KeyframeTpl<float> hi[2] = {KeyframeTpl<float>(0, range[1]), KeyframeTpl<float>(1, range[1])};
    curve.minCurve.Assign(lo, lo + 2);
    curve.maxCurve.Assign(hi, hi + 2);
    // Must follow both assignments, since it works from the keys just set.
    curve.Rebuild();
}

Matrix4x4f CameraView()
{
    Matrix4x4f cameraToWorld;
    // The camera stands six units back on x and is turned 90 degrees about y, so it looks along +x
    // towards the effect at the origin.
    cameraToWorld.SetTR(Vector3f(-6.0f, -0.5f, 2.0f), EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)));
    Matrix4x4f view;
    Matrix4x4f::Invert_General3D(cameraToWorld, view);
    // Flipping the third row makes depth negative in front of the camera: the origin, 6 ahead,
    // gets view z = -6. The size limits and the billboard axes below depend on this sign.
    for (int c = 0; c < 4; ++c)
        view.Get(2, c) = -view.Get(2, c);
    return view;
}

// The preparation's part of the parameter block for the camera above.
ParticleRenderParams PreparedParams()
{
    ParticleRenderParams p;
    p.viewMatrix = CameraView();
    p.localToWorld = Matrix4x4f::identity;
    p.systemRotation = Matrix4x4f::identity;
    p.sheetLayout = 1u | (1u << 14);
    // The third view row, copied out so that depth is one dot product with a position; viewMatrix
    // must already be set.
    for (int c = 0; c < 4; ++c)
        p.depthRow[c] = p.viewMatrix.Get(2, c);
    // Limits are depth times scale plus bias. At depth -6 the lower limit is 0 and the upper about
    // 4.62, so the largest particle, 0.75, is cut only when closer than about one unit.
    p.sizeLimitScale = Vector2f(-0.0f, -1.5396f * 0.5f);
    p.sizeLimitBias = Vector2f(0, 0);
    return p;
}

// Returns a system already in its steady state. The game object owns it, and callers destroy that
// object when done.
ParticleSystem& MakeSystem(int live)
{
    GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& s = *static_cast<ParticleSystem*>(go.QueryComponentImplementation(kClassIDParticleSystem));
    s.Stop();
    s.Clear();
    // Automatic seeding is off so the fixed seed counts; the plain effect's generators start from
    // the same number.
    s.GetParameters().autoRandomSeed = false;
    s.GetParameters().randomSeed = 90125;
    InitialModule& initial = s.GetInitialModule();
    // With a constant lifetime, births and deaths balance at rate times lifetime: 50,000 a second
    // for 2 seconds holds 100,000.
    initial.startLifetime.SetConstant(kLifetime);
    SetRange(initial.startSpeed, kSpeed);
    SetRange(initial.startSize, kSize);
    initial.gravityModifier = kGravity;
    // Twice the target, so the cap does not cut emission short.
    initial.maxNumParticles = live * 2;
    s.GetEmissionModule().rate.SetConstant(float(live) / kLifetime);
    // The plain effect repeats the radius 0.3 and the 15 degrees as literals in Spawn; change them
    // together.
    ShapeModule& shape = s.GetShapeModule();
    shape.type = kShapeCone;
    shape.radius = 0.3f;
    shape.angle = 15.0f;
    s.GetVelocityModule().enabled = true;
    SetRange(s.GetVelocityModule().y, kVelocityY);
    ColorModule& color = s.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMinMaxGradient;
    // White fades to yellow while alpha falls from 1 to 0. SteadyPlainEffect bakes the same keys.
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    color.gradient.maxGradient.SetKeys(colors, 2, alphas, 2);
    s.Play();
    // 100 steps fill one lifetime, and two more let the first deaths happen, so timing starts with
    // births and deaths in balance.
    const int warm = int(kLifetime / kStep) + 2;
    for (int i = 0; i < warm; ++i)
        s.Update(kStep, false, false);
    return s;
}

// Maps the low 23 bits to 0 through 1, both ends included; higher bits are ignored.
inline float Fraction(uint32_t v) { return float(v & 0x7FFFFFu) * 1.19209304e-07f; }
// Linear mix: kSpeed with r = 0.25 gives 0.75 * 2 + 0.25 * 4 = 2.5.
inline float Blend(const float range[2], float r) { return (1.0f - r) * range[0] + r * range[1]; }

// The anchor: the same arithmetic over plain arrays.
struct PlainEffect
{
    // Parallel arrays, one entry per particle, which Spawn, the removal in Step and the resizes
    // must keep at equal length. Age is a percentage of the lifetime, inv is one over the
    // lifetime, and avy is the extra y velocity, kept apart from vy so that it does not build up.
    std::vector<float> px, py, pz, vx, vy, vz, avy, age, inv, size;
    std::vector<uint32_t> seed, color;
    Rand random{90125};
    Rand shape{90125};
    // The fraction of a particle still owed from earlier steps.
    float carry = 0.0f;
    float rate = 0.0f;
    GradientLookup lookup;

    void Spawn(int n)
    {
        const float angle = 15.0f / 360.0f * 2.0f * 3.14159265f;
        const float s = std::sin(angle), c = std::cos(angle);
        for (int k = 0; k < n; ++k)
        {
            // Five draws per particle: the second sets the size and the fifth the seed. The unused
            // ones still count, since dropping one would shift the values of all later particles.
            random.Get();
            const float b = Fraction(random.Get());
            random.Get();
            random.Get();
            const uint32_t particleSeed = random.Get();
            const float u = Fraction(shape.Get()), v = Fraction(shape.Get());
            // The square root spreads points evenly over the disc's area: a quarter of them fall
            // within half the radius, as 1 - v = 0.25 gives r = 0.5.
            const float a = (1.0f - u) * 6.2831855f, r = std::sqrt(1.0f - v);
            const float gx = std::cos(a) * r, gy = std::sin(a) * r;
            // The tilt grows with distance from the centre, from straight along z to 15 degrees at
            // the rim. Away from the rim the vector is shorter than 1, so it is normalised before
            // the speed is applied.
            float dx = gx * s, dy = gy * s, dz = c;
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            dx /= length, dy /= length, dz /= length;
            // Speed comes from a generator seeded by the particle itself, so it takes no draw from
            // the shared stream.
            Rand speedRandom(particleSeed + 0x96AA4DE3u);
            const float speed = Blend(kSpeed, speedRandom.GetFloat());
            // Only the position is scaled by the cone's radius; the direction above used the unit
            // disc.
            px.push_back(gx * 0.3f);
            py.push_back(gy * 0.3f);
            pz.push_back(0.0f);
            vx.push_back(dx * speed);
            vy.push_back(dy * speed);
            vz.push_back(dz * speed);
            avy.push_back(0.0f);
            age.push_back(0.0f);
            inv.push_back(1.0f / kLifetime);
            size.push_back(Blend(kSize, b));
            seed.push_back(particleSeed);
            color.push_back(0xFFFFFFFFu);
        }
    }
    // Moves and ages the living, removes the dead, then spawns. New particles go in last, so they
    // are first drawn at age 0 where they were born.
    void Step(float dt)
    {
        const size_t count = px.size();
        const float g = -9.81f * kGravity * dt;
        for (size_t i = 0; i < count; ++i)
            vy[i] += g;
        for (size_t i = 0; i < count; ++i)
        {
            // Reseeded from the particle's seed in each step, so a particle draws the same
            // velocity all its life. The cost of redoing the draw is part of the measured work.
            Rand r(seed[i] - 520366028u);
            r.Get();
            avy[i] = Blend(kVelocityY, Fraction(r.Get()));
        }
        for (size_t i = 0; i < count; ++i)
        {
            // Adds 100 * 0.02 * 0.5, about 1 percent per step.
            age[i] += 100.0f * dt * inv[i];
            px[i] += vx[i] * dt;
            // The extra velocity enters here only, so vy holds launch speed and gravity alone.
            py[i] += (vy[i] + avy[i]) * dt;
            pz[i] += vz[i] * dt;
        }
        size_t live = count;
        // Removal fills the gap with the last live particle, so order is not kept. The index stays
        // put because the one moved in is still untested: if 1 of 5 dies, particle 4 lands in slot
        // 1 and is checked next.
        for (size_t i = 0; i < live;)
        {
            if (age[i] > 100.0f)
            {
                --live;
                px[i] = px[live], py[i] = py[live], pz[i] = pz[live];
                vx[i] = vx[live], vy[i] = vy[live], vz[i] = vz[live], avy[i] = avy[live];
                age[i] = age[live], inv[i] = inv[live], size[i] = size[live];
                seed[i] = seed[live], color[i] = color[live];
            }
            else
            {
                ++i;
            }
        }
        // Cuts the leftover tail, so that Spawn's push_back appends right behind the living.
        for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &avy, &age, &inv, &size})
            v->resize(live);
        seed.resize(live);
        color.resize(live);
        // The value is unused, but the draw moves the stream on by one per step, ahead of Spawn's
        // draws.
        random.GetFloat();
        // Whole particles are spawned and the rest is carried over: 2.6 per step gives 2 with 0.6
        // kept, then 3 with 0.2 kept.
        carry += rate * dt;
        const int n = int(carry);
        carry -= float(n);
        Spawn(n);
    }
    // The colours through the lookup, then the uniform-path billboards of the camera.
    void Render(const Matrix4x4f& cameraToWorld, const ParticleRenderParams& p, std::vector<uint32_t>& tints, BillboardVertex* out)
    {
        const size_t count = px.size();
        tints.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // Age in percent becomes the 0 to 1 position in the gradient; Step has already removed
            // anything above 100.
            const uint32_t tint = EvaluateGradientLookup(lookup, age[i] * 0.01f);
            tints[i] = MultiplyColor32(color[i], tint);
        }
        // The matrix is the inverse of the flipped view, so its z axis points back from the scene
        // to the camera, the way the normals should face.
        const Vector3f right = cameraToWorld.GetAxisX(), up = cameraToWorld.GetAxisY();
        const Vector3f back = cameraToWorld.GetAxisZ();
        // The cosine of 90 degrees is practically zero, so the normals come out as the back axis,
        // but the bending arithmetic is still carried out.
        const float bend = std::cos(90.0f * 0.017453292f) * 0.70710677f;
        // Same order as the corners below: top left, top right, bottom right, bottom left.
        const Vector2f uv[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
        for (size_t i = 0; i < count; ++i, out += 4)
        {
            const Vector3f w(px[i], py[i], pz[i]);
            const float z = p.depthRow[0] * w.x + p.depthRow[1] * w.y + p.depthRow[2] * w.z + p.depthRow[3];
            const float minLimit = z * p.sizeLimitScale.x + p.sizeLimitBias.x, maxLimit = z * p.sizeLimitScale.y + p.sizeLimitBias.y;
            // h is half the edge, after raising the size to the lower limit and cutting it to the
            // upper. Size 0.5 at depth -6 stays at 0.25; at depth -0.5 the upper limit is about
            // 0.385, so h is at most 0.192.
            float h = minLimit < 0.0f ? 0.0f : 0.5f * (minLimit > size[i] ? minLimit : size[i]);
            if (maxLimit >= 0.0f && h > 0.5f * maxLimit)
                h = 0.5f * maxLimit;
            // Two half diagonals are enough, as the opposite corners are their negatives.
            const Vector3f o0 = (up - right) * h, o1 = (up + right) * h;
            const Vector3f d0 = o0 / Magnitude(o0), d1 = o1 / Magnitude(o1);
            const Vector3f corners[4] = {o0, o1, -o0, -o1};
            const Vector3f normals[4] = {back + d0 * bend, back + d1 * bend, back - d0 * bend, back - d1 * bend};
            for (int k = 0; k < 4; ++k)
            {
                BillboardVertex& v = out[k];
                v.position = w + corners[k];
                v.normal = normals[k];
                v.color = tints[i];
                v.uv0 = uv[k];
                // The first two tangent slots repeat the UV and the others are zero, so all fields
                // of the vertex are written.
                v.tangent[0] = uv[k].x;
                v.tangent[1] = uv[k].y;
                v.tangent[2] = 0.0f;
                v.tangent[3] = 0.0f;
            }
        }
    }
};

int BigCount() { return int(SmokeSize(100000, 100)); }

// The plain effect in its steady state (a lifetime of steps), with the camera its frames draw for
// and room for its billboards.
struct SteadyPlainEffect
{
    PlainEffect p;
    ParticleRenderParams params = PreparedParams();
    Matrix4x4f cameraToWorld;
    // Eight vertices per nominal particle is room for twice the count at four each, the same
    // headroom as the engine system's particle cap, plus 64 spare.
    std::vector<BillboardVertex> vertices = std::vector<BillboardVertex>(size_t(BigCount()) * 8 + 64);
    std::vector<uint32_t> tints;

    SteadyPlainEffect()
    {
        // The rate has to be set before the warm-up, or Step would spawn nothing.
        p.rate = float(BigCount()) / kLifetime;
        Gradient gradient;
        const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
        gradient.SetKeys(colors, 2, alphas, 2);
        gradient.BakeGradientLookup(p.lookup);
        // Same warm-up length as MakeSystem, so both sides are timed from the same point of the
        // effect.
        const int warm = int(kLifetime / kStep) + 2;
        for (int i = 0; i < warm; ++i)
            p.Step(kStep);
        // Inverts the flipped view, not the original camera matrix, which is what gives Render its
        // backward z axis.
        Matrix4x4f::Invert_General3D(params.viewMatrix, cameraToWorld);
    }
};

void BM_PlainEffect_100k(benchmark::State& state)
{
    SteadyPlainEffect run;
    PlainEffect& p = run.p;
    for (auto _ : state)
    {
        // Step before drawing, the order of the engine's frame below.
        p.Step(kStep);
        p.Render(run.cameraToWorld, run.params, run.tints, run.vertices.data());
        benchmark::DoNotOptimize(run.vertices.data());
    }
    // Uses the final count for all iterations, which works because the count holds steady after
    // the warm-up.
    state.SetItemsProcessed(state.iterations() * int64_t(p.px.size()));
}

void BM_ParticleEffect_100k(benchmark::State& state)
{
    ParticleSystem& s = MakeSystem(BigCount());
    ParticleRendererSettings settings;
    std::vector<BillboardVertex> vertices(size_t(BigCount()) * 8 + 64);
    for (auto _ : state)
    {
        s.Update(kStep, false, false);
        // Built afresh for each frame, so nothing left in the block by one draw reaches the next.
        ParticleRenderParams params = PreparedParams();
        WriteParticleBillboards(s, params, settings, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * s.GetParticleCount());
    DestroyObjectHighLevel(s.GetGameObjectPtr());
}

// The drawing half alone (render arrays and billboards of a held state), engine and anchor.
void BM_PlainEffectDrawing_100k(benchmark::State& state)
{
    SteadyPlainEffect run;
    PlainEffect& p = run.p;
    for (auto _ : state)
    {
        // No step in between, so iterations draw the same particles and the simulation cost stays
        // out.
        p.Render(run.cameraToWorld, run.params, run.tints, run.vertices.data());
        benchmark::DoNotOptimize(run.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(p.px.size()));
}

void BM_ParticleEffectDrawing_100k(benchmark::State& state)
{
    ParticleSystem& s = MakeSystem(BigCount());
    ParticleRendererSettings settings;
    std::vector<BillboardVertex> vertices(size_t(BigCount()) * 8 + 64);
    // The system is not updated here; the warm-up in MakeSystem left the particles that are drawn.
    for (auto _ : state)
    {
        ParticleRenderParams params = PreparedParams();
        WriteParticleBillboards(s, params, settings, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * s.GetParticleCount());
    DestroyObjectHighLevel(s.GetGameObjectPtr());
}

// Wall time, so work done on the job threads is counted. PrintRatios looks results up by these
// names.
BENCHMARK(BM_PlainEffect_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParticleEffect_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainEffectDrawing_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParticleEffectDrawing_100k)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    // A ratio is engine time over anchor time, so 1.5 means the engine took half as long again. It
    // is printed only if the anchor has a time.
    const double engine = times["BM_ParticleEffect_100k"], plain = times["BM_PlainEffect_100k"];
    if (plain > 0)
        std::printf("Particle effect frame of 100k (step, render arrays, billboards) / plain SoA loop: %.3fx\n", engine / plain);
    const double drawing = times["BM_ParticleEffectDrawing_100k"], plainDrawing = times["BM_PlainEffectDrawing_100k"];
    if (plainDrawing > 0)
        std::printf("Its drawing half (render arrays, billboards) / plain SoA loop: %.3fx\n", drawing / plainDrawing);
}
}  // namespace

int main(int argc, char** argv)
{
    // The engine starts in the first callback, before the benchmarks make systems; the last one
    // withdraws the clock pointer.
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngine();
            return true;
        },
        PrintRatios, [] { SetParticleClockOverride(nullptr); });
}
