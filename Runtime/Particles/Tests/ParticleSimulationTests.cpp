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
struct ModelConfig
{
    uint32_t seed = 4242;
    float duration = 2.0f;
    bool looping = true;
    float rate = 20.0f;
    std::vector<std::array<float, 3>> bursts = {{0.1f, 5, 9}};
    float lifetime[2] = {0.6f, 1.2f};
    float speed[2] = {1.0f, 3.0f};
    float size[2] = {0.5f, 1.5f};
    float gravity = 0.5f;
    bool cone = true;
    float radius = 0.5f;
    float angle = 20.0f;
    int maxParticles = 1000;
    std::vector<float> frames;
    int records = 6;
};

struct ModelFrame
{
    int count = 0;
    std::vector<std::array<double, 10>> records;
};

struct ModelOutput
{
    std::vector<uint32_t> words;
    std::vector<ModelFrame> frames;
};

ModelOutput RunModel(const ModelConfig& c)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / ("qorva_particles_" + std::to_string(getpid()) + ".json");
    {
        std::ofstream f(path);
        f.precision(9);
        f << "{\"seed\": " << c.seed << ", \"duration\": " << c.duration << ", \"looping\": " << (c.looping ? "true" : "false")
          << ", \"rate\": " << c.rate << ", \"bursts\": [";
        for (size_t i = 0; i < c.bursts.size(); ++i)
            f << (i ? ", " : "") << "[" << c.bursts[i][0] << ", " << int(c.bursts[i][1]) << ", " << int(c.bursts[i][2]) << "]";
        f << "], \"lifetime\": [" << c.lifetime[0] << ", " << c.lifetime[1] << "], \"speed\": [" << c.speed[0] << ", " << c.speed[1]
          << "], \"size\": [" << c.size[0] << ", " << c.size[1] << "], \"gravity\": " << c.gravity << ", \"shape\": \""
          << (c.cone ? "cone" : "none") << "\", \"radius\": " << c.radius << ", \"angle\": " << c.angle
          << ", \"max_particles\": " << c.maxParticles << ", \"records\": " << c.records << ", \"frames\": [";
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
    for (int i = 0; i < 16; ++i)
    {
        uint32_t w = 0;
        in >> w;
        out.words.push_back(w);
    }
    while (in >> word)
    {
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

void Configure(ParticleSystem& system, const ModelConfig& c)
{
    ParticleSystemParameters& p = system.GetParameters();
    p.randomSeed = int32_t(c.seed);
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

class ParticleSimulation : public ::testing::Test
{
protected:
    void TearDown() override { DestroyParticleSystemObjects(); }
    ScopedParticleClock clock;
};

void ExpectFramesMatch(ParticleSystem& system, ScopedParticleClock& clock, const ModelConfig& c, const ModelOutput& model)
{
    ASSERT_EQ(c.frames.size(), model.frames.size());
    std::vector<Particle> records(size_t(c.records));
    for (size_t f = 0; f < c.frames.size(); ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        clock.Frame(c.frames[f]);
        ASSERT_EQ(model.frames[f].count, system.GetParticleCount());
        const int n = system.GetParticles(records.data(), c.records);
        ASSERT_EQ(int(model.frames[f].records.size()), n);
        for (int i = 0; i < n; ++i)
        {
            const std::array<double, 10>& m = model.frames[f].records[size_t(i)];
            const Particle& p = records[size_t(i)];
            const float got[9] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.size.x,
                                  p.remainingLifetime, p.startLifetime};
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(m[size_t(k)], got[k], 1e-4) << "record " << i << " word " << k;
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
    EXPECT_GT(system.GetParticleCount(), 10);
}

TEST_F(ParticleSimulation, BurstOnlyNonLoopingSystemWithoutShapeEqualsTheModel)
{
    ModelConfig c;
    c.rate = 0.0f;
    c.looping = false;
    c.duration = 0.5f;
    c.bursts = {{0.0f, 12, 12}, {0.3f, 30, 20}};
    c.cone = false;
    c.gravity = 0.0f;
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
    EXPECT_FALSE(system.IsAlive());
}
