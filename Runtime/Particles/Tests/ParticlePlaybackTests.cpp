// Playback and the frame update on a fake clock: play, pause, stop, simulate and prewarm; the
// sub-steps of a frame and of a long catch-up; the manager's registration and its jobs; the
// emission counts and spawning; and the sound behaviour where the stored rules would fail.
#include "Particles/ParticleSystem.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "Foundation/Random/Rand.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class ParticlePlayback : public ::testing::Test
{
protected:
    void TearDown() override { DestroyParticleSystemObjects(); }
    ScopedParticleClock clock;
};

// A stopped system (a new one plays on awake) with seed 5 that emits 32 per second and lives long.
// Frames of 1/64 s then emit exactly one particle every second frame.
const float kFrame = 1.0f / 64.0f;
ParticleSystem& QuietSystem(const char* name)
{
    ParticleSystem& s = CreateParticleSystemObject(name);
    s.Stop();
    s.Clear();
    s.RemoveFromManager();
    s.GetParameters().autoRandomSeed = false;
    s.GetParameters().randomSeed = 5;
    s.GetInitialModule().startLifetime.SetConstant(100.0f);
    s.GetEmissionModule().rate.SetConstant(32.0f);
    return s;
}

void Frames(ScopedParticleClock& clock, int n, float dt = kFrame)
{
    for (int i = 0; i < n; ++i)
        clock.Frame(dt);
}

// How many values a generator gave since it was seeded with `seed`.
int DrawsSince(uint32_t seed, const Rand& now)
{
    Rand r(seed);
    for (int n = 0; n < 100000; ++n)
    {
        const RandState a = r.GetState(), b = now.GetState();
        if (a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w)
            return n;
        r.Get();
    }
    return -1;
}

std::vector<std::string>* gCaptured = nullptr;
void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gCaptured != nullptr)
        gCaptured->push_back(message.c_str());
}
}  // namespace

TEST_F(ParticlePlayback, PlayPauseStopAndTheirRestarts)
{
    ParticleSystem& s = QuietSystem("play");
    s.GetParameters().autoRandomSeed = true;
    EXPECT_FALSE(s.IsAlive());
    s.Play();
    const int32_t firstSeed = s.GetParameters().randomSeed;
    Frames(clock, 32);
    EXPECT_FLOAT_EQ(0.5f, s.GetState().cycleTime);
    EXPECT_EQ(16, s.GetParticleCount());
    // Play again from the started state restarts (needRestart is still set): new seed, cycle 0.
    s.Play();
    EXPECT_EQ(0.0f, s.GetState().cycleTime);
    EXPECT_NE(firstSeed, s.GetParameters().randomSeed);
    Frames(clock, 32);
    // Pause then Play continues where it stopped, without a new seed.
    s.Pause();
    EXPECT_EQ(-1, s.GetManagerIndex());
    const int32_t pausedSeed = s.GetParameters().randomSeed;
    const float pausedTime = s.GetState().cycleTime;
    s.Play();
    EXPECT_EQ(pausedSeed, s.GetParameters().randomSeed);
    EXPECT_EQ(pausedTime, s.GetState().cycleTime);
    // Stop keeps the particles (alive) and emits no more.
    s.Stop();
    const int count = s.GetParticleCount();
    Frames(clock, 32);
    EXPECT_EQ(count, s.GetParticleCount());
    EXPECT_TRUE(s.IsAlive());
    // Stop on an empty system clears it at once.
    ParticleSystem& empty = QuietSystem("empty");
    empty.Play();
    empty.Stop();
    EXPECT_FALSE(empty.IsAlive());
}

TEST_F(ParticlePlayback, SimulateCases)
{
    struct Case
    {
        const char* name;
        bool looping;
        bool prewarm;
        float time;
        bool expectEmpty;
        float expectCycle;
        bool expectPaused;  // else stopped, still registered until the end of the frame finds it empty
    };
    const Case cases[] = {
        {"non-looping, zero time", false, false, 0.0f, true, 0.0f, true},
        {"non-looping beyond duration and lifetime", false, false, 5.0f + 100.0f + 1.0f, true, 0.0f, false},
        {"looping, restart", true, false, 1.0f, false, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& s = QuietSystem(c.name);
        s.GetParameters().looping = c.looping;
        s.GetParameters().prewarm = c.prewarm;
        s.Simulate(c.time, true, true);
        EXPECT_EQ(c.expectEmpty, s.GetParticleCount() == 0);
        EXPECT_NEAR(c.expectCycle, s.GetState().cycleTime, 1e-4f);
        EXPECT_EQ(c.expectPaused, !s.GetState().playing && !s.GetState().needRestart);
        EXPECT_EQ(c.expectPaused, s.GetManagerIndex() == -1);
        if (!c.expectPaused)
        {
            EXPECT_FALSE(s.IsAlive());
            ParticleSystemManager::EndUpdate();
            EXPECT_EQ(-1, s.GetManagerIndex());
        }
    }
    // A looping system simulated for 0.5 s holds its 16 particles.
    ParticleSystem& s = QuietSystem("counted");
    s.Simulate(0.5f, true, false);
    EXPECT_EQ(16, s.GetParticleCount());
    // Prewarm: playing a looping prewarmed system starts with particles already out.
    ParticleSystem& warm = QuietSystem("warm");
    warm.GetInitialModule().startLifetime.SetConstant(2.0f);
    warm.GetParameters().prewarm = true;
    warm.Play();
    EXPECT_GT(warm.GetParticleCount(), 10);
    ParticleSystem& cold = QuietSystem("cold");
    cold.Play();
    EXPECT_EQ(0, cold.GetParticleCount());
}

TEST_F(ParticlePlayback, FramesAreDividedIntoSubSteps)
{
    // 0.1 s runs as four sub-steps of 0.025 (one emission draw each); 0.03 as one.
    ParticleSystem& s = QuietSystem("steps");
    s.Play();
    clock.Frame(0.1f);
    EXPECT_EQ(4, DrawsSince(5, s.GetEmissionModule().random));
    clock.Frame(0.03f);
    EXPECT_EQ(5, DrawsSince(5, s.GetEmissionModule().random));
    // A zero-delta frame steps nothing.
    clock.Frame(0.0f);
    EXPECT_EQ(5, DrawsSince(5, s.GetEmissionModule().random));
    // A speed of 0 steps nothing either.
    s.GetParameters().speed = 0.0f;
    clock.Frame(0.5f);
    EXPECT_EQ(5, DrawsSince(5, s.GetEmissionModule().random));

    // 12 s of catch-up: 1 s steps (the duration when shorter) while more than 5 s remain, then the
    // frame's own sub-steps of 12 / 400 s.
    for (float duration : {5.0f, 0.5f})
    {
        SCOPED_TRACE(duration);
        ParticleSystem& late = QuietSystem("late");
        late.GetParameters().lengthInSec = duration;
        late.Play();
        clock.Frame(12.0f);
        const float longStep = std::min(1.0f, duration);
        float pending = 12.0f;
        int expected = 0;
        while (pending > 5.0f)
        {
            pending -= longStep;
            ++expected;
        }
        const float step = 12.0f / 400.0f;
        while (step <= pending)
        {
            pending -= step;
            ++expected;
        }
        EXPECT_EQ(expected, DrawsSince(5, late.GetEmissionModule().random));
    }
}

TEST_F(ParticlePlayback, TheManagerStepsEveryRegisteredSystemAsJobs)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 6; ++i)
    {
        systems.push_back(&QuietSystem("many"));
        systems.back()->Play();
    }
    ParticleSystemManager& manager = *GetParticleSystemManagerPtr();
    EXPECT_EQ(6u, manager.systems.size());
    // Removing one moves the last into its slot, which keeps being stepped.
    systems[1]->Pause();
    EXPECT_EQ(5u, manager.systems.size());
    EXPECT_EQ(1, systems[5]->GetManagerIndex());
    EXPECT_EQ(systems[5], manager.systems[1]);
    Frames(clock, 8);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i == 1 ? 0 : 4, systems[size_t(i)]->GetParticleCount()) << i;
    // A non-looping system whose cycle ended without particles stops inside the step.
    ParticleSystem& brief = QuietSystem("brief");
    brief.GetParameters().looping = false;
    brief.GetParameters().lengthInSec = 0.2f;
    brief.GetEmissionModule().enabled = false;
    brief.Play();
    clock.Frame(0.3f);
    EXPECT_FALSE(brief.GetState().playing);
    EXPECT_EQ(-1, brief.GetManagerIndex());
}

// Many more systems than threads: the manager cuts them into one run per thread (and, with this
// many, reads their transforms on the job threads), and every system is stepped exactly once a
// frame, to the same particles as its twin stepped alone on this thread, while the pairs move (every
// other pair simulating in world space, where the emitter's motion reaches the particles).
TEST_F(ParticlePlayback, TheManagersRunsStepEverySystemOnceAsItsTwinAlone)
{
    const int kPairs = 37;
    static_assert(kPairs >= int(kParallelTransformMinimum), "the transforms are read on the job threads");
    std::vector<ParticleSystem*> jobs, alone;
    for (int i = 0; i < kPairs; ++i)
        for (std::vector<ParticleSystem*>* list : {&jobs, &alone})
        {
            ParticleSystem& s = QuietSystem("pair");
            s.GetParameters().randomSeed = 100 + i;
            s.GetShapeModule().enabled = (i % 3) != 0;
            s.GetInitialModule().startLifetime.SetConstant(0.05f + 0.01f * float(i % 9));
            s.GetEmissionModule().rate.SetConstant(200.0f + 40.0f * float(i % 5));
            s.GetParameters().moveWithTransform = (i % 2) == 0;
            s.Play();
            list->push_back(&s);
        }
    for (ParticleSystem* s : alone)
        s->RemoveFromManager();
    ASSERT_EQ(size_t(kPairs), GetParticleSystemManagerPtr()->systems.size());
    ASSERT_GE(GetJobQueueThreadCount(), 1u);
    std::vector<Particle> a(256), b(256);
    for (int frame = 0; frame < 24; ++frame)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            const Vector3f at(float(i), 0.25f * float(frame * (1 + i % 4)), -0.5f * float(frame));
            for (ParticleSystem* s : {jobs[size_t(i)], alone[size_t(i)]})
                s->GetGameObject().QueryComponentTransform()->SetPosition(at);
        }
        clock.Frame(kFrame);
        for (int i = 0; i < kPairs; ++i)
        {
            alone[size_t(i)]->Update(kFrame, false, false);
            const int n = jobs[size_t(i)]->GetParticles(a.data(), int(a.size()));
            ASSERT_EQ(n, alone[size_t(i)]->GetParticles(b.data(), int(b.size()))) << frame << " " << i;
            EXPECT_GT(n, 0) << frame << " " << i;
            EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(Particle) * size_t(n))) << frame << " " << i;
        }
    }
}

TEST_F(ParticlePlayback, JobsOfAFrameAreFinishedEvenWhenTheNextFrameHasNoTime)
{
    ParticleSystem& s = QuietSystem("finish");
    s.Play();
    clock.clock.deltaTime = 0.02f;
    ParticleSystemManager::UpdateAll();
    // The frame's results are published by FinishUpdate (a raised transform change goes out there).
    s.GetState().sendTransformChanged = true;
    clock.clock.deltaTime = 0.0f;
    SyncParticleJobs(true);
    EXPECT_FALSE(s.GetState().sendTransformChanged);
    EXPECT_FALSE(GetParticleSystemManagerPtr()->jobsPending);
}

TEST_F(ParticlePlayback, EmissionCounts)
{
    EmissionModule m;
    m.rate.SetConstant(10.0f);
    EmissionState state;
    Rand rand(1);
    // 0.16 per step of 0.016: steps 1 to 6 emit nothing, step 7 one, leaving about 0.12.
    float t = 0.0f;
    for (int step = 1; step <= 7; ++step)
    {
        const EmitCount c = ComputeEmitCount(state, m, rand, Vector3f(0, 0, 0), t, t + 0.016f, 0.016f, 5.0f);
        t += 0.016f;
        EXPECT_EQ(step == 7 ? 1u : 0u, c.total) << step;
    }
    EXPECT_NEAR(0.12f, state.carry, 1e-4f);
    // Bursts: [from, to); one at the duration fires only when the cycle wraps.
    m.rate.SetConstant(0.0f);
    m.burstCount = 2;
    m.time[0] = 0.0f;
    m.cnt[0] = m.cntmax[0] = 7;
    m.time[1] = 5.0f;
    m.cnt[1] = m.cntmax[1] = 3;
    EXPECT_EQ(7u, ComputeEmitCount(state, m, rand, Vector3f(0, 0, 0), 0.0f, 0.02f, 0.02f, 5.0f).total);
    EXPECT_EQ(0u, ComputeEmitCount(state, m, rand, Vector3f(0, 0, 0), 4.97f, 4.99f, 0.02f, 5.0f).total);
    EXPECT_EQ(10u, ComputeEmitCount(state, m, rand, Vector3f(0, 0, 0), 4.99f, 0.01f, 0.02f, 5.0f).total);
    // Minimum 10, maximum 20: 10..19; reversed 11..20; equal leaves the generator alone.
    m.burstCount = 1;
    for (int lo : {10, 20})
    {
        m.cnt[0] = lo;
        m.cntmax[0] = 30 - lo;
        int seen[2] = {100, -100};
        for (int i = 0; i < 2000; ++i)
        {
            const int n = m.CountBursts(0.0f, 1.0f, rand);
            seen[0] = std::min(seen[0], n);
            seen[1] = std::max(seen[1], n);
        }
        EXPECT_EQ(lo == 10 ? 10 : 11, seen[0]);
        EXPECT_EQ(lo == 10 ? 19 : 20, seen[1]);
    }
    m.cnt[0] = m.cntmax[0] = 4;
    const RandState before = rand.GetState();
    EXPECT_EQ(4, m.CountBursts(0.0f, 1.0f, rand));
    EXPECT_EQ(before.w, rand.GetState().w);
    // Over distance: an emitter at rest emits nothing and bursts never fire.
    m.type = kEmissionTypeDistance;
    m.rate.SetConstant(100.0f);
    EXPECT_EQ(0u, ComputeEmitCount(state, m, rand, Vector3f(0, 0, 0), 0.0f, 1.0f, 1.0f, 5.0f).total);
}

TEST_F(ParticlePlayback, SpawningRespectsTheLimitAndSpreadsRateParticlesOverTheStep)
{
    // With room for 3, a burst of 10 adds 3.
    ParticleSystem& s = QuietSystem("room");
    s.GetInitialModule().maxNumParticles = 3;
    s.GetEmissionModule().rate.SetConstant(0.0f);
    s.GetEmissionModule().burstCount = 1;
    s.GetEmissionModule().cnt[0] = s.GetEmissionModule().cntmax[0] = 10;
    s.Play();
    clock.Frame(0.02f);
    EXPECT_EQ(3, s.GetParticleCount());
    // A burst of 30 in one sub-step: all born at the step's start (the same age).
    ParticleSystem& burst = QuietSystem("burst");
    burst.GetEmissionModule().rate.SetConstant(0.0f);
    burst.GetEmissionModule().burstCount = 1;
    burst.GetEmissionModule().cnt[0] = burst.GetEmissionModule().cntmax[0] = 30;
    burst.Play();
    clock.Frame(0.02f);
    ASSERT_EQ(30, burst.GetParticleCount());
    const float* age = burst.GetParticleBuffer().Channel(kParticleAgePercent);
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ(age[0], age[i]);
    // Emit(5) on a stopped system plays it until they die, without emission of its own.
    ParticleSystem& emitted = QuietSystem("emitted");
    emitted.GetInitialModule().startLifetime.SetConstant(0.1f);
    emitted.Emit(5);
    EXPECT_EQ(5, emitted.GetParticleCount());
    EXPECT_TRUE(emitted.GetState().playing && emitted.GetState().stopEmitting);
    clock.Frame(0.05f);
    EXPECT_EQ(5, emitted.GetParticleCount());
    clock.Frame(0.06f);
    EXPECT_EQ(0, emitted.GetParticleCount());
    EXPECT_EQ(-1, emitted.GetManagerIndex());
}

TEST_F(ParticlePlayback, ClosedFormSimulationMatchesStepping)
{
    // Local space, time emission, no gravity, no module that forbids it: the batches give the
    // particles that stepping gives, within float error.
    ParticleSystem& stepped = QuietSystem("stepped");
    ParticleSystem& batched = QuietSystem("batched");
    for (ParticleSystem* s : {&stepped, &batched})
    {
        s->GetEmissionModule().rate.SetConstant(37.0f);
        s->GetEmissionModule().burstCount = 1;
        s->GetEmissionModule().cnt[0] = 4;
        s->GetEmissionModule().cntmax[0] = 9;
        s->GetShapeModule().type = kShapeSphere;
        s->GetInitialModule().startSpeed.SetConstant(2.0f);
        EXPECT_TRUE(s->ComputeSupportsProcedural());
        s->Play();
    }
    stepped.Update(1.3f, false, false);
    batched.Update(1.3f, false, true);
    ASSERT_EQ(stepped.GetParticleCount(), batched.GetParticleCount());
    ASSERT_GT(stepped.GetParticleCount(), 40);
    const std::vector<Particle> a = ParticlesBySeed(stepped), b = ParticlesBySeed(batched);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a[i].randomSeed, b[i].randomSeed);
        EXPECT_NEAR(a[i].position.x, b[i].position.x, 1e-4f) << i;
        EXPECT_NEAR(a[i].position.y, b[i].position.y, 1e-4f) << i;
        EXPECT_NEAR(a[i].position.z, b[i].position.z, 1e-4f) << i;
        EXPECT_NEAR(a[i].remainingLifetime, b[i].remainingLifetime, 1e-4f) << i;
    }
    // World space, or a force that takes a fresh random value every step, forbids it.
    stepped.GetParameters().moveWithTransform = false;
    EXPECT_FALSE(stepped.ComputeSupportsProcedural());
    batched.GetForceModule().enabled = true;
    batched.GetForceModule().randomizePerFrame = true;
    EXPECT_FALSE(batched.ComputeSupportsProcedural());
    batched.GetForceModule().enabled = false;
    batched.GetSizeModule().enabled = true;
    EXPECT_TRUE(batched.ComputeSupportsProcedural());
}

TEST_F(ParticlePlayback, SoundBehaviourWhereTheStoredRulesFail)
{
    // A negative particle limit (scripts store it unchanged) reserves nothing when registering.
    ParticleSystem& negative = QuietSystem("negative");
    negative.GetInitialModule().maxNumParticles = -5;
    const size_t capacity = negative.GetParticleBuffer().GetCapacity();
    negative.Play();
    EXPECT_EQ(capacity, negative.GetParticleBuffer().GetCapacity());
    Frames(clock, 8);
    EXPECT_EQ(0, negative.GetParticleCount());

    // An emit with parameters and a huge count copies no more records than there is room for.
    ParticleSystem& huge = QuietSystem("huge");
    huge.GetInitialModule().maxNumParticles = 7;
    EmitOverrides request = {};
    request.particle.startLifetime = 1.0f;
    request.particle.size = Vector3f(1, 1, 1);
    request.hasStartLifetime = true;
    huge.EmitWithParams(request, 2000000000);
    EXPECT_EQ(7, huge.GetParticleCount());

    // A chain of sub-emitters that leads back to an earlier system ends there (a, then b and c).
    ParticleSystem& a = QuietSystem("a");
    ParticleSystem& b = QuietSystem("b");
    ParticleSystem& c = QuietSystem("c");
    a.GetInitialModule().startLifetime.SetConstant(2.0f);
    b.GetInitialModule().startLifetime.SetConstant(3.0f);
    c.GetInitialModule().startLifetime.SetConstant(4.0f);
    a.GetSubModule().subEmitters[0] = PPtr<ParticleSystem>(&b);
    b.GetSubModule().subEmitters[4] = PPtr<ParticleSystem>(&c);
    c.GetSubModule().subEmitters[2] = PPtr<ParticleSystem>(&a);
    EXPECT_FLOAT_EQ(3.0f + 4.0f, ParticleSystem::MaxLifetimeThroughSubEmitters(a, 0.0f));
    EXPECT_FLOAT_EQ(4.0f + 2.0f, ParticleSystem::MaxLifetimeThroughSubEmitters(b, 0.0f));
}

TEST_F(ParticlePlayback, TheStrippedPhysicsWarningComesOncePerProcess)
{
    std::vector<std::string> captured;
    gCaptured = &captured;
    SetLogMessageListener(Capture);
    ResetParticleGravityWarningForTests();
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem& s = QuietSystem("gravity");
        s.GetInitialModule().gravityModifier = 2.0f;
        s.Emit(1);
        const Vector3f before(s.GetParticleBuffer().Channel(kParticleVelocityX)[0], s.GetParticleBuffer().Channel(kParticleVelocityY)[0],
                              s.GetParticleBuffer().Channel(kParticleVelocityZ)[0]);
        clock.Frame(0.02f);
        EXPECT_NEAR(before.y - 19.62f * 0.02f, s.GetParticleBuffer().Channel(kParticleVelocityY)[0], 1e-5f);
    }
    SetLogMessageListener(nullptr);
    gCaptured = nullptr;
    const std::string warning = "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped";
    EXPECT_EQ(1, std::count_if(captured.begin(), captured.end(), [&](const std::string& m) { return m.find(warning) == 0; }));
}

TEST_F(ParticlePlayback, EmissionBeyondWhatTheMachineCanGiveStopsAtItsBoundAndSaysSoOnce)
{
    // A script's "no limit" maxParticles with a huge rate: the particles made stop at what one
    // script-given size may allocate (here a test bound of 1,000 particles), stepped and closed form.
    SetScriptAllocationLimit(1000 * kParticleBytesEach);
    std::vector<std::string> captured;
    gCaptured = &captured;
    SetLogMessageListener(Capture);
    for (bool procedural : {false, true})
    {
        ParticleSystem& s = QuietSystem(procedural ? "closed form" : "stepped");
        s.GetInitialModule().maxNumParticles = INT32_MAX;
        s.GetInitialModule().startLifetime.SetConstant(100.0f);
        s.GetEmissionModule().rate.SetConstant(1e9f);
        s.GetClampVelocityModule().enabled = !procedural;  // a module the closed form cannot follow
        ASSERT_EQ(procedural, s.ComputeSupportsProcedural());
        s.Play();
        for (int frame = 0; frame < 3; ++frame)
        {
            clock.Frame(0.02f);
            EXPECT_GT(s.GetParticleCount(), 0);
            EXPECT_LE(s.GetParticleCount(), 1000);
        }
    }
    SetLogMessageListener(nullptr);
    gCaptured = nullptr;
    SetScriptAllocationLimit(0);
    const std::string refusal = "ParticleSystem.maxParticles: ";
    EXPECT_EQ(2, std::count_if(captured.begin(), captured.end(), [&](const std::string& m) { return m.find(refusal) == 0; }));
}
