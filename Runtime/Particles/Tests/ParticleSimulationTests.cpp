// Determinism and the simulation: the generator's words and a played system (cone, rate and a
// burst, random lifetime, speed and size, gravity) stepped frame by frame equal an independent
// float32 simulation of the same rules; every channel of spawned particles follows the seed.
#include "Particles/ParticleSystem.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include "Foundation/Random/Rand.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// One description of a run feeds both sides: RunModel writes it as JSON for the script, and
// Configure and MakeSubEmitterRun apply it to the real systems. A field handled on one side only
// would make the two diverge, so a new field has to be added to both.
struct ModelConfig
{
    uint32_t seed = 4242;
    float duration = 2.0f;
    bool looping = true;
    float rate = 20.0f;
    // Time, minimum count and maximum count. The counts are held as floats and cast to int on both
    // sides.
    std::vector<std::array<float, 3>> bursts = {{0.1f, 5, 9}};
    // Minimum and maximum, as for speed and size below. Equal ends make SetRange choose a constant
    // instead of a random range.
    float lifetime[2] = {0.6f, 1.2f};
    float speed[2] = {1.0f, 3.0f};
    float size[2] = {0.5f, 1.5f};
    float gravity = 0.5f;
    bool cone = true;
    float radius = 0.5f;
    float angle = 20.0f;
    int maxParticles = 1000;
    // The delta time of each frame to step. Left empty, the run yields no frames to compare and
    // just the generator words matter.
    std::vector<float> frames;
    // How many leading particles ExpectFramesMatch compares per frame. The particle count is
    // compared whatever this is.
    int records = 6;
    // A death and a birth sub-emitter child: its emission generator's seed and its emission.
    bool death = false;
    uint32_t deathSeed = 77;
    std::vector<std::array<float, 3>> deathBursts;
    bool birth = false;
    uint32_t birthSeed = 99;
    float birthRate = 0.0f;
    std::vector<std::array<float, 3>> birthBursts;
    float birthDelay = 0.0f;
    bool birthLooping = true;
    float birthDuration = 1.0f;
};

// kind index count rateCount px py pz span time vx vy vz
typedef std::array<double, 12> ModelRequest;

// What the model reports for one frame. The request fields stay at their defaults unless a
// "requests" block follows the frame in the script's output.
struct ModelFrame
{
    int count = 0;
    // Position, velocity, size, remaining lifetime, start lifetime and random seed. Doubles are
    // used because a float could not hold a 32-bit seed exactly.
    std::vector<std::array<double, 10>> records;
    int requestCapacity = 0;
    std::vector<ModelRequest> requests;
};

struct ModelOutput
{
    std::vector<uint32_t> words;
    std::vector<ModelFrame> frames;
};

// Runs the script on the configuration and parses its text output: a "words" header with sixteen
// generator words, then one block per frame. It doesn't touch the engine, so a test can run it
// before creating any system.
ModelOutput RunModel(const ModelConfig& c)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // configuration.
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / ("qorva_particles_" + std::to_string(getpid()) + ".json");
    {
        // The inner scope closes the stream, so the text is flushed to disk before the script
        // opens the file.
        std::ofstream f(path);
        // Nine significant digits are enough to recover any float32 exactly. With the default six,
        // 1/30 would be written as 0.0333333 and the model would step by a slightly different
        // time.
        f.precision(9);
        f << "{\"seed\": " << c.seed << ", \"duration\": " << c.duration << ", \"looping\": " << (c.looping ? "true" : "false")
          << ", \"rate\": " << c.rate << ", \"bursts\": [";
        for (size_t i = 0; i < c.bursts.size(); ++i)
            f << (i ? ", " : "") << "[" << c.bursts[i][0] << ", " << int(c.bursts[i][1]) << ", " << int(c.bursts[i][2]) << "]";
        f << "], \"lifetime\": [" << c.lifetime[0] << ", " << c.lifetime[1] << "], \"speed\": [" << c.speed[0] << ", " << c.speed[1]
          << "], \"size\": [" << c.size[0] << ", " << c.size[1] << "], \"gravity\": " << c.gravity << ", \"shape\": \""
          << (c.cone ? "cone" : "none") << "\", \"radius\": " << c.radius << ", \"angle\": " << c.angle
          << ", \"max_particles\": " << c.maxParticles << ", \"records\": " << c.records;
        // Writes a list in the same form as the main bursts, for the two child blocks below.
        auto bursts = [&f](const std::vector<std::array<float, 3>>& list) {
            f << "[";
            for (size_t i = 0; i < list.size(); ++i)
                f << (i ? ", " : "") << "[" << list[i][0] << ", " << int(list[i][1]) << ", " << int(list[i][2]) << "]";
            f << "]";
        };
        // The block is left out when the child is off, so its presence is what tells the script to
        // simulate that child.
        if (c.death)
        {
            f << ", \"death\": {\"seed\": " << c.deathSeed << ", \"bursts\": ";
            bursts(c.deathBursts);
            f << "}";
        }
        if (c.birth)
        {
            f << ", \"birth\": {\"seed\": " << c.birthSeed << ", \"rate\": " << c.birthRate << ", \"delay\": " << c.birthDelay
              << ", \"looping\": " << (c.birthLooping ? "true" : "false") << ", \"duration\": " << c.birthDuration << ", \"bursts\": ";
            bursts(c.birthBursts);
            f << "}";
        }
        f << ", \"frames\": [";
        for (size_t i = 0; i < c.frames.size(); ++i)
            f << (i ? ", " : "") << c.frames[i];
        f << "]}\n";
    }
    std::istringstream in(RunParticleModel("particle_model.py", path.string()));
    std::filesystem::remove(path);
    ModelOutput out;
    std::string word;
    in >> word;
    EXPECT_EQ("words", word);
    // Four words for each of the four seeds that the generator test checks.
    for (int i = 0; i < 16; ++i)
    {
        uint32_t w = 0;
        in >> w;
        out.words.push_back(w);
    }
    // The leading word decides how a block is read: "requests" adds to the frame before it, and
    // anything else starts a new frame with its particle count and its number of records.
    while (in >> word)
    {
        if (word == "requests")
        {
            // A request block needs a frame to belong to. The failure is recorded and parsing
            // stops, because calling back() on an empty vector is undefined.
            EXPECT_FALSE(out.frames.empty());
            if (out.frames.empty())
                break;
            ModelFrame& last = out.frames.back();
            int n = 0;
            in >> last.requestCapacity >> n;
            for (int i = 0; i < n; ++i)
            {
                ModelRequest r;
                for (double& v : r)
                    in >> v;
                last.requests.push_back(r);
            }
            continue;
        }
        ModelFrame frame;
        int n = 0;
        in >> frame.count >> n;
        for (int i = 0; i < n; ++i)
        {
            std::array<double, 10> r;
            for (double& v : r)
                in >> v;
            frame.records.push_back(r);
        }
        out.frames.push_back(frame);
    }
    return out;
}

// Sets a constant for equal ends, otherwise a random value between two flat curves. For {0.6, 1.2}
// minCurve has 0.6 at both of its keys and maxCurve 1.2, so curve time has no influence on the
// range. Rebuild comes last, after the keys are in place.
void SetRange(MinMaxCurve& curve, const float range[2])
{
    if (range[0] == range[1])
    {
        curve.SetConstant(range[0]);
        return;
    }
    curve.minMaxState = kMinMaxRandomConstants;
    curve.scalar = 1.0f;
    const KeyframeTpl<float> lo[2] = {KeyframeTpl<float>(0, range[0]), KeyframeTpl<float>(1, range[0])};
    const KeyframeTpl<float> hi[2] = {KeyframeTpl<float>(0, range[1]), KeyframeTpl<float>(1, range[1])};
    curve.minCurve.Assign(lo, lo + 2);
    curve.maxCurve.Assign(hi, hi + 2);
    curve.Rebuild();
}

// Applies the configuration to a real system; the tests call it before Play. Sub-emitter settings
// are not handled here but in MakeSubEmitterRun.
void Configure(ParticleSystem& system, const ModelConfig& c)
{
    ParticleSystemParameters& p = system.GetParameters();
    p.randomSeed = int32_t(c.seed);
    // The system has to keep the given seed, or its random values would not follow the model's.
    p.autoRandomSeed = false;
    p.playOnAwake = false;
    p.lengthInSec = c.duration;
    p.looping = c.looping;
    InitialModule& initial = system.GetInitialModule();
    SetRange(initial.startLifetime, c.lifetime);
    SetRange(initial.startSpeed, c.speed);
    SetRange(initial.startSize, c.size);
    initial.gravityModifier = c.gravity;
    initial.maxNumParticles = c.maxParticles;
    EmissionModule& emission = system.GetEmissionModule();
    emission.rate.SetConstant(c.rate);
    emission.burstCount = int32_t(c.bursts.size());
    // The list must fit the module's burst slots, of which the stored form has four.
    for (size_t i = 0; i < c.bursts.size(); ++i)
    {
        emission.time[i] = c.bursts[i][0];
        emission.cnt[i] = int32_t(c.bursts[i][1]);
        emission.cntmax[i] = int32_t(c.bursts[i][2]);
    }
    ShapeModule& shape = system.GetShapeModule();
    shape.enabled = c.cone;
    shape.type = kShapeCone;
    shape.radius = c.radius;
    shape.angle = c.angle;
}

// TearDown runs before the fixture's members are destroyed, so the clock outlives the systems that
// were stepped with it.
class ParticleSimulation : public ::testing::Test
{
protected:
    void TearDown() override { DestroyParticleSystemObjects(); }
    ScopedParticleClock clock;
};

// Steps a playing system through the configured frames and compares it with the model after each
// one. A failed ASSERT leaves this helper but not the calling test, whose later checks still run.
void ExpectFramesMatch(ParticleSystem& system, ScopedParticleClock& clock, const ModelConfig& c, const ModelOutput& model)
{
    ASSERT_EQ(c.frames.size(), model.frames.size());
    std::vector<Particle> records(size_t(c.records));
    for (size_t f = 0; f < c.frames.size(); ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        clock.Frame(c.frames[f]);
        // Stops at the first differing count: the frames after it would differ as well and bury
        // the cause.
        ASSERT_EQ(model.frames[f].count, system.GetParticleCount());
        const int n = system.GetParticles(records.data(), c.records);
        // Also guards the loop below, which indexes the model's records up to n.
        ASSERT_EQ(int(model.frames[f].records.size()), n);
        for (int i = 0; i < n; ++i)
        {
            const std::array<double, 10>& m = model.frames[f].records[size_t(i)];
            const Particle& p = records[size_t(i)];
            // The same order as the first nine words of a model record.
            const float got[9] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.size.x,
                                  p.remainingLifetime, p.startLifetime};
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(m[size_t(k)], got[k], 1e-4) << "record " << i << " word " << k;
            // Seeds are integers, so they are compared exactly. A mismatch here points to a
            // different random draw or particle order rather than to rounding.
            EXPECT_EQ(uint32_t(m[9]), p.randomSeed) << "record " << i;
        }
    }
}
}  // namespace

TEST_F(ParticleSimulation, GeneratorWordsEqualTheIndependentModel)
{
    ModelConfig c;
    const ModelOutput model = RunModel(c);
    ASSERT_EQ(16u, model.words.size());
    // The seeds are not part of the JSON, so the script has to use the same four in the same
    // order. Word i of seed s lies at s * 4 + i: word 1 of seed 123 is at index 9.
    const uint32_t seeds[4] = {0, 1, 123, 0xDEADBEEFu};
    for (int s = 0; s < 4; ++s)
    {
        Rand r(seeds[s]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(model.words[size_t(s * 4 + i)], r.Get()) << "seed " << seeds[s] << " word " << i;
    }
}

TEST_F(ParticleSimulation, SteppedFramesEqualTheIndependentSimulation)
{
    // The frames add up to 0.8 + 0.1 + 1.67, about 2.57 seconds. That passes the 2 second
    // duration, so the run also covers the wrap into the next loop and its burst.
    ModelConfig c;
    for (int i = 0; i < 40; ++i)
        c.frames.push_back(0.02f);
    c.frames.push_back(0.1f);  // four sub-steps of 0.025
    for (int i = 0; i < 50; ++i)
        c.frames.push_back(1.0f / 30.0f);  // two sub-steps each
    const ModelOutput model = RunModel(c);
    ParticleSystem& system = CreateParticleSystemObject("stepped");
    Configure(system, c);
    system.Play();
    ExpectFramesMatch(system, clock, c, model);
    // Guards against a match that proves little because hardly any particles were alive.
    EXPECT_GT(system.GetParticleCount(), 10);
}

TEST_F(ParticleSimulation, BurstOnlyNonLoopingSystemWithoutShapeEqualsTheModel)
{
    ModelConfig c;
    c.rate = 0.0f;
    c.looping = false;
    c.duration = 0.5f;
    // The second burst has its minimum above its maximum, so both sides must treat a reversed
    // range alike. The first 12 particles are still alive at 0.3, which leaves 23 places under the
    // limit of 35.
    c.bursts = {{0.0f, 12, 12}, {0.3f, 30, 20}};
    c.cone = false;
    c.gravity = 0.0f;
    // Equal ends give a constant lifetime. The last particles, born around 0.3, die near 0.75,
    // shortly before the 40 frames end at 0.8.
    c.lifetime[0] = c.lifetime[1] = 0.45f;
    c.maxParticles = 35;
    for (int i = 0; i < 40; ++i)
        c.frames.push_back(0.02f);
    const ModelOutput model = RunModel(c);
    ParticleSystem& system = CreateParticleSystemObject("bursts");
    Configure(system, c);
    system.Play();
    ExpectFramesMatch(system, clock, c, model);
    // The cycle ended and every particle died: the system stopped.
    EXPECT_EQ(0, system.GetParticleCount());
    // An empty system could still be waiting to emit, so the stop is checked apart from the count.
    EXPECT_FALSE(system.IsAlive());
}

namespace
{
// The burst setup of Configure, for children that don't go through Configure. The same slot limit
// holds.
void SetBursts(EmissionModule& emission, const std::vector<std::array<float, 3>>& bursts)
{
    emission.burstCount = int32_t(bursts.size());
    for (size_t i = 0; i < bursts.size(); ++i)
    {
        emission.time[i] = bursts[i][0];
        emission.cnt[i] = int32_t(bursts[i][1]);
        emission.cntmax[i] = int32_t(bursts[i][2]);
    }
}

// A child that emits only on requests: stopped, out of the manager, with the model's generator seed.
ParticleSystem& SubEmitterChild(const char* name, uint32_t seed)
{
    ParticleSystem& child = CreateParticleSystemObject(name);
    child.Stop();
    child.Clear();
    child.RemoveFromManager();
    child.GetParameters().randomSeed = int32_t(seed);
    child.GetParameters().autoRandomSeed = false;
    // High enough that no requested particle is turned away; the tests compare the child's count
    // with the sum of the requests.
    child.GetInitialModule().maxNumParticles = 100000;
    return child;
}

// Plain pointers that own nothing: the systems are destroyed by the fixture's TearDown. A child
// pointer stays null when the configuration leaves that child off.
struct SubEmitterRun
{
    ParticleSystem* parent = nullptr;
    ParticleSystem* deathChild = nullptr;
    ParticleSystem* birthChild = nullptr;
};

// Builds the parent and the children the configuration asks for, and attaches them before the
// parent plays. ExpectRequestsMatch then steps the result.
SubEmitterRun MakeSubEmitterRun(const ModelConfig& c)
{
    SubEmitterRun run;
    run.parent = &CreateParticleSystemObject("parent");
    Configure(*run.parent, c);
    SubModule& sub = run.parent->GetSubModule();
    sub.enabled = true;
    if (c.birth)
    {
        run.birthChild = &SubEmitterChild("birth child", c.birthSeed);
        ParticleSystemParameters& p = run.birthChild->GetParameters();
        p.looping = c.birthLooping;
        p.lengthInSec = c.birthDuration;
        p.startDelay.SetConstant(c.birthDelay);
        run.birthChild->GetEmissionModule().rate.SetConstant(c.birthRate);
        SetBursts(run.birthChild->GetEmissionModule(), c.birthBursts);
        // The second birth slot: the first one is empty, so this child is birth sub-emitter 0.
        sub.subEmitters[1] = PPtr<ParticleSystem>(run.birthChild);
    }
    if (c.death)
    {
        run.deathChild = &SubEmitterChild("death child", c.deathSeed);
        SetBursts(run.deathChild->GetEmissionModule(), c.deathBursts);
        // The first death slot. Another test puts its child in slot 5 and still reaches it as
        // death index 0.
        sub.subEmitters[4] = PPtr<ParticleSystem>(run.deathChild);
    }
    run.parent->Play();
    // Done after Play, so that the parent advances through the direct calls in ExpectRequestsMatch
    // and not through the manager as well.
    run.parent->RemoveFromManager();
    return run;
}

// Steps the parent alone frame by frame and compares its particles and each frame's requests
// (taken before they are executed) with the model; answers the requests' counts per kind.
void ExpectRequestsMatch(SubEmitterRun& run, ScopedParticleClock& clock, const ModelConfig& c, const ModelOutput& model, int64_t emitted[3])
{
    ASSERT_EQ(c.frames.size(), model.frames.size());
    ParticleSystem& s = *run.parent;
    for (size_t f = 0; f < c.frames.size(); ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        const float dt = c.frames[f];
        // The clock is moved by hand because the update phases are called directly here. That lets
        // the test stop between the simulation and the execution of the requests.
        clock.clock.deltaTime = dt;
        clock.clock.currentTime += dt;
        s.PreUpdate(dt, false);
        s.UpdateStep(dt, false, false, 0);
        const ModelFrame& m = model.frames[f];
        ASSERT_EQ(m.count, s.GetParticleCount());
        // The requests can be read only now: FinishUpdate below consumes them and leaves the list
        // pointer null.
        const ParticleSystemState& state = s.GetState();
        ASSERT_EQ(m.requestCapacity, state.requestCapacity);
        ASSERT_EQ(int(m.requests.size()), state.requestCount);
        for (int i = 0; i < state.requestCount; ++i)
        {
            const SubEmitterRequest& r = state.requests[i];
            const ModelRequest& e = m.requests[size_t(i)];
            // The model's numbers follow the order given at ModelRequest. Kind, index and counts
            // must match exactly; positions, velocities and times get a tolerance.
            EXPECT_EQ(int(e[0]), r.kind) << i;
            EXPECT_EQ(int(e[1]), r.subEmitterIndex) << i;
            EXPECT_EQ(int(e[2]), r.count) << i;
            EXPECT_EQ(int(e[3]), r.rateCount) << i;
            EXPECT_NEAR(e[4], r.position.x, 1e-4) << i;
            EXPECT_NEAR(e[5], r.position.y, 1e-4) << i;
            EXPECT_NEAR(e[6], r.position.z, 1e-4) << i;
            EXPECT_NEAR(e[7], r.span, 1e-6) << i;
            EXPECT_NEAR(e[8], r.time, 1e-5) << i;
            EXPECT_NEAR(e[9], r.velocity.x, 1e-4) << i;
            EXPECT_NEAR(e[10], r.velocity.y, 1e-4) << i;
            EXPECT_NEAR(e[11], r.velocity.z, 1e-4) << i;
            // Adds to the caller's totals, which must start at zero. The kind is the index: 0 is
            // birth and 2 is death.
            emitted[r.kind] += r.count;
        }
        // Hands the requests to the children and ends the frame.
        s.FinishUpdate();
    }
}
}  // namespace

// Birth and death sub-emitters: the frame's request capacity (the estimate), each request's kind,
// index, count (the child's rate and bursts over the particle's age; a death takes the child's
// first burst), position and times equal the model's; every requested particle reaches its child,
// which plays in stopping state, registered, without emitting on its own.
TEST_F(ParticleSimulation, SubEmitterRequestsEqualTheIndependentSimulation)
{
    ModelConfig c;
    // The run lasts 0.9 seconds, so lifetimes of 0.3 to 0.6 let many particles die within it.
    c.lifetime[0] = 0.3f;
    c.lifetime[1] = 0.6f;
    c.rate = 40.0f;
    c.death = true;
    // The second burst is a trap: a death must ask for 3 to 7 particles, and if that burst counted
    // too, it would ask for at least 53.
    c.deathBursts = {{0.0f, 3, 7}, {0.5f, 50, 50}};
    c.birth = true;
    c.birthRate = 25.0f;
    c.birthBursts = {{0.1f, 2, 5}};
    c.birthDelay = 0.05f;
    for (int i = 0; i < 30; ++i)
        c.frames.push_back(0.02f);
    for (int i = 0; i < 6; ++i)
        c.frames.push_back(0.05f);  // two sub-steps of 0.025
    const ModelOutput model = RunModel(c);
    SubEmitterRun run = MakeSubEmitterRun(c);
    int64_t emitted[3] = {0, 0, 0};
    ExpectRequestsMatch(run, clock, c, model, emitted);
    // Lower bounds that keep the comparison from passing on a run with few births or deaths.
    EXPECT_GT(emitted[0], 100);
    EXPECT_GT(emitted[2], 30);
    // The children received every requested particle (their limit is far above).
    EXPECT_EQ(emitted[0], run.birthChild->GetParticleCount());
    // The loop steps just the parent, so the child's count can be set against the sum of what was
    // requested.
    EXPECT_EQ(emitted[2], run.deathChild->GetParticleCount());
    for (ParticleSystem* child : {run.birthChild, run.deathChild})
    {
        const ParticleSystemState& cs = child->GetState();
        EXPECT_TRUE(cs.playing && cs.stopEmitting && cs.isSubEmitter);
        // SubEmitterChild took the children out of the manager, so a valid index shows that a
        // request registered them again.
        EXPECT_GE(child->GetManagerIndex(), 0);
    }
    // The death child's particles start where a parent particle died: inside the parent's reach.
    std::vector<Particle> records(size_t(run.deathChild->GetParticleCount()));
    run.deathChild->GetParticles(records.data(), int(records.size()));
    // On speed alone a parent particle travels at most 3 * 0.6 = 1.8, starting up to 0.5 from the
    // axis. The rest of the bound is room for gravity and for the child's own spawn offset.
    for (const Particle& p : records)
        EXPECT_LT(Magnitude(p.position), 4.0f);
}

// Two sub-emitters and 500 particles: the estimate reaches its limit of 1024 within the first
// sub-step, and a frame of three sub-steps records no more than that.
TEST_F(ParticleSimulation, SubEmitterRequestsStopAtTheEstimateLimit)
{
    ModelConfig c;
    c.rate = 0.0f;
    c.bursts = {{0.0f, 500, 500}};
    // Far longer than the 0.22 seconds of the run, so all 500 particles stay alive and keep asking
    // for births.
    c.lifetime[0] = c.lifetime[1] = 5.0f;
    c.maxParticles = 600;
    // No particle records are needed, since ExpectRequestsMatch compares counts and requests.
    c.records = 0;
    c.death = true;
    c.deathBursts = {{0.0f, 1, 1}};
    c.birth = true;
    // At this rate a sub-step of 0.03 is worth 12 births per particle. One request per particle in
    // each of three sub-steps would make 1500, more than the 1024 places.
    c.birthRate = 400.0f;
    c.frames = {0.02f, 0.02f, 0.09f, 0.09f};
    const ModelOutput model = RunModel(c);
    // The lines below index the frames, so their number has to be certain first.
    ASSERT_EQ(4u, model.frames.size());
    // Checks on the model's own output, to show that the scenario really reaches the limit before
    // the engine is compared with it.
    EXPECT_EQ(1024, model.frames[1].requestCapacity);
    EXPECT_EQ(1024u, model.frames[2].requests.size());
    SubEmitterRun run = MakeSubEmitterRun(c);
    int64_t emitted[3] = {0, 0, 0};
    ExpectRequestsMatch(run, clock, c, model, emitted);
}

// Requests the lists cannot serve are skipped: index 1 of a kind with one system, an unknown
// kind; a request for an empty child makes it play in stopping state and register.
TEST_F(ParticleSimulation, SubEmitterRequestsBeyondTheListsAreSkipped)
{
    ParticleSystem& parent = CreateParticleSystemObject("parent");
    parent.Stop();
    parent.RemoveFromManager();
    ParticleSystem& child = SubEmitterChild("child", 5);
    parent.GetSubModule().enabled = true;
    // The second death slot with the first left empty, so the child becomes death sub-emitter 0.
    parent.GetSubModule().subEmitters[5] = PPtr<ParticleSystem>(&child);
    ParticleSystemState& s = parent.GetState();
    // The list is built by hand in place of a simulation step. FinishUpdate takes the block over
    // and clears the pointer, so the test must not free it.
    s.requests = static_cast<SubEmitterRequest*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SubEmitterRequest) * 4, 16));
    s.requestCapacity = 4;
    s.requestCount = 4;
    // Read as pairs with the indices: death 1 has no system, death 0 is the child, kind 7 does not
    // exist, and kind 1 has an empty list.
    const int kinds[4] = {2, 2, 7, 1};
    const int indices[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        SubEmitterRequest& r = s.requests[i];
        // The block is raw memory. The assignment gives the fields that are not set below their
        // default values.
        r = SubEmitterRequest();
        r.kind = kinds[i];
        r.subEmitterIndex = indices[i];
        // The same count in all four requests makes the result clear: a second one served by
        // mistake would give 12 particles, not 6.
        r.count = 6;
        r.position = Vector3f(1, 2, 3);
        r.velocity = Vector3f(0, 0, 0);
        // So short a time leaves almost no travel, so the distance check at the end measures where
        // the particles were spawned.
        r.span = r.time = 0.0001f;
        r.age = 0.0f;
    }
    parent.FinishUpdate();
    // Only the second request (death, index 0) reached the child.
    EXPECT_EQ(6, child.GetParticleCount());
    EXPECT_TRUE(child.GetState().playing && child.GetState().stopEmitting);
    EXPECT_GE(child.GetManagerIndex(), 0);
    EXPECT_EQ(nullptr, s.requests);
    std::vector<Particle> records(6);
    child.GetParticles(records.data(), 6);
    for (const Particle& p : records)
        EXPECT_LT(Magnitude(p.position - Vector3f(1, 2, 3)), 1.01f);
}
