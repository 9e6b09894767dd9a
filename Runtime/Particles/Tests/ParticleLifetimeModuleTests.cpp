// The colour, size, velocity and force modules: the packed colour arithmetic and the gradient
// lookup against an independent integer model (Tests/Data/colour_model.py), the by-speed ranges
// (equal ends included), the size rules, velocity and force stepping against their closed forms,
// and the closed-form bounds holding every particle of a stepped run.
#include "Particles/Tests/ParticleTestSupport.h"

#include "Math/Rotations.h"
#include "Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
void SetTwoConstants(MinMaxCurve& curve, float lo, float hi)
{
    curve.minMaxState = kMinMaxRandomConstants;
    curve.scalar = 1.0f;
    const KeyframeTpl<float> a[2] = {KeyframeTpl<float>(0, lo), KeyframeTpl<float>(1, lo)};
    const KeyframeTpl<float> b[2] = {KeyframeTpl<float>(0, hi), KeyframeTpl<float>(1, hi)};
    curve.minCurve.Assign(a, a + 2);
    curve.maxCurve.Assign(b, b + 2);
    curve.Rebuild();
}

// A curve through (0, 0) and (1, 1) times scale.
void SetLinearCurve01(MinMaxCurve& curve, float scale)
{
    curve.minMaxState = kMinMaxCurve;
    curve.scalar = scale;
    KeyframeTpl<float> k[2] = {KeyframeTpl<float>(0, 0), KeyframeTpl<float>(1, 1)};
    k[0].outSlope = k[1].inSlope = 1.0f;
    k[0].inSlope = k[1].outSlope = 1.0f;
    curve.maxCurve.Assign(k, k + 2);
    curve.minCurve.Assign(k, k + 2);
    curve.Rebuild();
}

ParticleSystem& QuietModuleSystem(const char* name)
{
    ParticleSystem& s = CreateParticleSystemObject(name);
    s.Stop();
    s.Clear();
    s.RemoveFromManager();
    s.GetParameters().autoRandomSeed = false;
    s.GetParameters().randomSeed = 11;
    return s;
}

struct LifetimeModuleTest : ::testing::Test
{
    ~LifetimeModuleTest() override { DestroyParticleSystemObjects(); }
};

void FillModuleBuffer(ParticleBuffer& b, size_t n)
{
    b.Reserve(64);
    b.Resize(n);
    for (int c = 0; c < kParticleFloatChannelCount; ++c)
        if (b.IsChannelPresent(c))
            std::fill(b.Channel(c), b.Channel(c) + RoundUpToMultiple(n, 4), 0.0f);
    for (size_t i = 0; i < n; ++i)
        b.RandomSeeds()[i] = uint32_t(1000 + 37 * i);
}
}  // namespace

TEST(ParticleColourArithmetic, MatchesTheIndependentModel)
{
    std::mt19937 random(424242);
    std::ostringstream input;
    std::vector<uint32_t> ours;
    const uint32_t words[] = {0u, 0xFFFFFFFFu, 0x80808080u, 0x00FF00FFu, 0xFF00FF00u, 0x12345678u};
    const uint32_t fractions[] = {0, 1, 128, 255, 256};
    for (uint32_t a : words)
        for (uint32_t b : words)
            for (uint32_t f : fractions)
            {
                input << "blend " << a << " " << b << " " << f << "\n";
                ours.push_back(BlendColor32(a, b, f));
            }
    for (int i = 0; i < 300; ++i)
    {
        const uint32_t a = random(), b = random(), f = random() % 257;
        input << "blend " << a << " " << b << " " << f << "\n";
        ours.push_back(BlendColor32(a, b, f));
        input << "multiply " << a << " " << b << "\n";
        ours.push_back(MultiplyColor32(a, b));
    }
    // Random gradients of 2..8 colour and alpha keys, baked and looked up at random times, the
    // key times themselves and outside 0..1.
    for (int g = 0; g < 40; ++g)
    {
        std::vector<GradientColorKey> colors(8);
        std::vector<GradientAlphaKey> alphas(8);
        const int nc = 2 + int(random() % 7), na = 2 + int(random() % 7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int k = 0; k < nc; ++k)
            colors[k] = GradientColorKey{ColorRGBAf(unit(random), unit(random), unit(random), 1.0f), k == 0 ? 0.0f : unit(random)};
        for (int k = 0; k < na; ++k)
            alphas[k] = GradientAlphaKey{unit(random), g % 3 == 0 && k == 1 ? colors[1].time : unit(random)};
        std::sort(colors.begin(), colors.begin() + nc, [](const GradientColorKey& x, const GradientColorKey& y) { return x.time < y.time; });
        std::sort(alphas.begin(), alphas.begin() + na, [](const GradientAlphaKey& x, const GradientAlphaKey& y) { return x.time < y.time; });
        Gradient gradient;
        gradient.SetKeys(colors.data(), nc, alphas.data(), na);
        GradientLookup lookup;
        gradient.BakeGradientLookup(lookup);
        std::vector<float> times = {-0.5f, 0.0f, 1.0f, 1.5f, float(lookup.times[1]) / 65535.0f};
        for (int k = 0; k < 12; ++k)
            times.push_back(unit(random));
        for (float t : times)
        {
            input << "lookup " << t << " " << lookup.count;
            for (int k = 0; k < lookup.count; ++k)
                input << " " << lookup.times[k];
            for (int k = 0; k < lookup.count; ++k)
                input << " " << lookup.colors[k].GetUInt32();
            for (int k = 1; k < lookup.count; ++k)
                input << " " << lookup.reciprocals[k];
            input << "\n";
            ours.push_back(EvaluateGradientLookup(lookup, t));
        }
    }
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / ("qorva_colours_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(file);
        out.precision(9);
        out << input.str();
    }
    std::istringstream model(RunParticleModel("colour_model.py", "< " + file.string()));
    std::filesystem::remove(file);
    size_t n = 0;
    uint32_t value;
    while (model >> value)
    {
        ASSERT_LT(n, ours.size());
        EXPECT_EQ(value, ours[n]) << "line " << n;
        ++n;
    }
    EXPECT_EQ(ours.size(), n);
    // The edge values stated plainly.
    EXPECT_EQ(0x11223344u, BlendColor32(0x11223344u, 0xAABBCCDDu, 0));
    EXPECT_EQ(0xAABBCCDDu, BlendColor32(0x11223344u, 0xAABBCCDDu, 256));
    EXPECT_EQ(0x12345678u, MultiplyColor32(0x12345678u, 0xFFFFFFFFu));
    EXPECT_EQ(100u, MultiplyColor32(200u, 128u) & 0xFFu);
    GradientLookup single;
    single.count = 1;
    EXPECT_EQ(0xFFFFFFFFu, EvaluateGradientLookup(single, 0.5f));
}

TEST_F(LifetimeModuleTest, ColourModulesTintTheRenderCopies)
{
    ParticleBuffer b;
    FillModuleBuffer(b, 3);
    b.Channel(kParticleAgePercent)[0] = 0.0f;
    b.Channel(kParticleAgePercent)[1] = 50.0f;
    b.Channel(kParticleAgePercent)[2] = 100.0f;
    uint32_t colors[4] = {0xFFC8C8C8u, 0xFFC8C8C8u, 0xFFC8C8C8u, 0};
    // The default module (white) changes nothing.
    ColorModule module;
    module.ApplyColors(b, colors);
    EXPECT_EQ(0xFFC8C8C8u, colors[0]);
    // A single colour: a channel of 0 clears, 128 halves (200 becomes 100).
    module.gradient.minMaxState = kMinMaxColor;
    module.gradient.maxColor = ColorRGBA32(0, 128, 255, 255);
    module.ApplyColors(b, colors);
    EXPECT_EQ(0xFFC86400u, colors[1]);
    // A fading gradient: alpha 255 at age 0, 0 at the end.
    ColorModule fade;
    GradientColorKey c[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    GradientAlphaKey a[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    fade.gradient.maxGradient.SetKeys(c, 2, a, 2);
    uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    fade.ApplyColors(b, white);
    EXPECT_EQ(255u, white[0] >> 24);
    EXPECT_NEAR(128.0, double(white[1] >> 24), 1.0);
    EXPECT_EQ(0u, white[2] >> 24);
}

TEST_F(LifetimeModuleTest, BySpeedRangesIncludingEqualEnds)
{
    struct Row
    {
        Vector2f range;
        float speed;
        float time;
    };
    const Row rows[] = {{{2, 4}, 1, 0.0f}, {{2, 4}, 3, 0.5f}, {{2, 4}, 10, 1.0f}, {{1, 3}, 2, 0.5f}, {{1, 3}, 0, 0.0f},
                        {{5, 5}, 4.9f, 0.0f}, {{5, 5}, 5, 1.0f}, {{5, 5}, 6, 1.0f}, {{0, 0}, 0, 1.0f}};
    for (const Row& row : rows)
    {
        const float t = SpeedToRangeTime(row.speed, row.range);
        EXPECT_FALSE(std::isnan(t));
        EXPECT_NEAR(row.time, t, 1e-6f) << row.range.x << ".." << row.range.y << " at " << row.speed;
    }
    // Size by speed with a linear curve: the factor is the curve time; equal ends never give NaN.
    ParticleBuffer b;
    FillModuleBuffer(b, 3);
    b.Channel(kParticleVelocityX)[0] = 0.5f;
    b.Channel(kParticleVelocityX)[1] = 2.0f;
    b.Channel(kParticleAnimatedVelocityY)[2] = 6.0f;
    SizeBySpeedModule bySpeed;
    SetLinearCurve01(bySpeed.curve, 1.0f);
    bySpeed.range = Vector2f(1, 3);
    float sizes[4] = {1, 1, 1, 0};
    bySpeed.ApplySizes(b, sizes, nullptr, nullptr);
    EXPECT_NEAR(0.0f, sizes[0], 1e-5f);
    EXPECT_NEAR(0.5f, sizes[1], 1e-5f);
    EXPECT_NEAR(1.0f, sizes[2], 1e-5f);
    bySpeed.range = Vector2f(2, 2);
    float again[4] = {1, 1, 1, 0};
    bySpeed.ApplySizes(b, again, nullptr, nullptr);
    EXPECT_EQ(0.0f, again[0]);
    EXPECT_EQ(1.0f, again[1]);
    EXPECT_EQ(1.0f, again[2]);
    // Colour by speed at the two ends of a black-to-white gradient.
    ColorBySpeedModule colours;
    GradientColorKey c[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    GradientAlphaKey a[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colours.gradient.maxGradient.SetKeys(c, 2, a, 2);
    colours.range = Vector2f(2, 2);
    uint32_t tinted[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    colours.ApplyColors(b, tinted);
    EXPECT_EQ(0xFF000000u, tinted[0]);
    EXPECT_EQ(0xFFFFFFFFu, tinted[1]);
}

TEST_F(LifetimeModuleTest, SizeFactors)
{
    ParticleBuffer b;
    FillModuleBuffer(b, 4);
    b.SetUses3DSize();
    for (size_t i = 0; i < 4; ++i)
        b.Channel(kParticleAgePercent)[i] = 25.0f * float(i);
    SizeModule module;
    // A negative factor makes the size 0, never negative.
    module.curve.SetConstant(-2.0f);
    float x[4] = {1, 1, 1, 1}, y[4] = {2, 2, 2, 2}, z[4] = {3, 3, 3, 3};
    module.ApplySizes(b, x, y, z);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, x[i] + y[i] + z[i]);
    // 3D size without separate axes: y and z scale exactly like x.
    SetLinearCurve01(module.curve, 2.0f);
    float x2[4] = {1, 1, 1, 1}, y2[4] = {2, 2, 2, 2}, z2[4] = {3, 3, 3, 3};
    module.ApplySizes(b, x2, y2, z2);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(0.5f * float(i), x2[i], 1e-5f);
        EXPECT_NEAR(2.0f * x2[i], y2[i], 1e-5f);
        EXPECT_NEAR(3.0f * x2[i], z2[i], 1e-5f);
    }
    // Separate axes in a random mode: one random value for all three axes.
    module.separateAxes = true;
    SetTwoConstants(module.curve, 0.0f, 1.0f);
    SetTwoConstants(module.y, 0.0f, 2.0f);
    SetTwoConstants(module.z, 0.0f, 4.0f);
    float x3[4] = {1, 1, 1, 1}, y3[4] = {1, 1, 1, 1}, z3[4] = {1, 1, 1, 1};
    module.ApplySizes(b, x3, y3, z3);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(2.0f * x3[i], y3[i], 1e-5f);
        EXPECT_NEAR(4.0f * x3[i], z3[i], 1e-5f);
    }
    EXPECT_NE(x3[0], x3[1]);
}

TEST_F(LifetimeModuleTest, VelocityInTheEmittersSpace)
{
    // A local-space velocity (0, 0, 1) on a system simulating in world space moves particles along
    // the emitter's forward axis; turned a quarter about y, that is world x.
    ParticleSystem& s = QuietModuleSystem("velocity");
    s.GetParameters().moveWithTransform = false;
    s.GetGameObject().QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    s.PreUpdate(0.0f, false);
    VelocityModule& v = s.GetVelocityModule();
    v.enabled = true;
    v.z.SetConstant(1.0f);
    ParticleBuffer b;
    FillModuleBuffer(b, 2);
    v.Update(s.GetParameters(), s.GetState(), b, 0, 2);
    EXPECT_NEAR(1.0f, b.Channel(kParticleAnimatedVelocityX)[1], 1e-6f);
    EXPECT_NEAR(0.0f, b.Channel(kParticleAnimatedVelocityZ)[1], 1e-6f);
    // In world space it stays world z.
    v.inWorldSpace = true;
    ParticleBuffer w;
    FillModuleBuffer(w, 2);
    v.Update(s.GetParameters(), s.GetState(), w, 0, 2);
    EXPECT_NEAR(1.0f, w.Channel(kParticleAnimatedVelocityZ)[0], 1e-6f);
    // x random between two constants with y and z constant: each particle its own x, the same in
    // every step.
    v.inWorldSpace = false;
    v.z.SetConstant(0.0f);
    SetTwoConstants(v.x, -1.0f, 1.0f);
    ParticleBuffer r;
    FillModuleBuffer(r, 8);
    v.Update(s.GetParameters(), s.GetState(), r, 0, 8);
    std::vector<float> first(r.Channel(kParticleAnimatedVelocityX), r.Channel(kParticleAnimatedVelocityX) + 8);
    std::fill(r.Channel(kParticleAnimatedVelocityX), r.Channel(kParticleAnimatedVelocityX) + 8, 0.0f);
    v.Update(s.GetParameters(), s.GetState(), r, 0, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(first[i], r.Channel(kParticleAnimatedVelocityX)[i]);
        EXPECT_LE(std::fabs(first[i]), 1.0f);
    }
    EXPECT_NE(first[0], first[1]);
}

TEST_F(LifetimeModuleTest, ForceAccumulatesAndRandomizesPerFrame)
{
    ParticleSystem& s = QuietModuleSystem("force");
    s.PreUpdate(0.0f, false);
    ForceModule& f = s.GetForceModule();
    f.enabled = true;
    f.y.SetConstant(-1.0f);
    ParticleBuffer b;
    FillModuleBuffer(b, 3);
    for (int step = 0; step < 10; ++step)
        f.Update(s.GetParameters(), s.GetState(), b, 0, 3, 0.1f);
    EXPECT_NEAR(-1.0f, b.Channel(kParticleVelocityY)[2], 1e-5f);
    // With randomizePerFrame the x force of one particle changes from step to step.
    SetTwoConstants(f.x, -1.0f, 1.0f);
    f.y.SetConstant(0.0f);
    f.randomizePerFrame = true;
    ParticleBuffer r;
    FillModuleBuffer(r, 1);
    f.Update(s.GetParameters(), s.GetState(), r, 0, 1, 1.0f);
    const float a = r.Channel(kParticleVelocityX)[0];
    f.Update(s.GetParameters(), s.GetState(), r, 0, 1, 1.0f);
    EXPECT_NE(a, r.Channel(kParticleVelocityX)[0] - a);
    // Without it the blend stays the particle's.
    f.randomizePerFrame = false;
    ParticleBuffer k;
    FillModuleBuffer(k, 1);
    f.Update(s.GetParameters(), s.GetState(), k, 0, 1, 1.0f);
    const float once = k.Channel(kParticleVelocityX)[0];
    f.Update(s.GetParameters(), s.GetState(), k, 0, 1, 1.0f);
    EXPECT_NEAR(2.0f * once, k.Channel(kParticleVelocityX)[0], 1e-6f);
}

TEST_F(LifetimeModuleTest, SteppingMatchesTheClosedFormsAndTheBoundsHoldEveryParticle)
{
    // Velocity random between two constants on x, a constant force on y, in local space: the
    // stepped particles against the closed-form placement of the same seed. Stepping runs the
    // modules before the step's births, so a particle born within a step misses at most one step
    // of them; the force's position term also differs by the stepping's F·t·dt/2.
    ParticleSystem& stepped = QuietModuleSystem("stepped");
    ParticleSystem& batched = QuietModuleSystem("batched");
    const float force = -1.5f;
    for (ParticleSystem* s : {&stepped, &batched})
    {
        s->GetInitialModule().startLifetime.SetConstant(100.0f);
        s->GetInitialModule().startSpeed.SetConstant(1.0f);
        s->GetEmissionModule().rate.SetConstant(30.0f);
        s->GetShapeModule().type = kShapeCone;
        s->GetVelocityModule().enabled = true;
        SetTwoConstants(s->GetVelocityModule().x, 3.0f, 6.0f);
        s->GetForceModule().enabled = true;
        s->GetForceModule().y.SetConstant(force);
        EXPECT_TRUE(s->ComputeSupportsProcedural());
        s->Play();
    }
    const float total = 1.3f;
    stepped.Update(total, false, false);
    batched.Update(total, false, true);
    ASSERT_EQ(stepped.GetParticleCount(), batched.GetParticleCount());
    ASSERT_GT(stepped.GetParticleCount(), 30);
    const std::vector<Particle> a = ParticlesBySeed(stepped), b = ParticlesBySeed(batched);
    const float dt = total / std::ceil(total / 0.03f);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a[i].randomSeed, b[i].randomSeed);
        const float age = a[i].startLifetime - a[i].remainingLifetime;
        EXPECT_LE(b[i].position.x - a[i].position.x, 6.0f * dt + 1e-3f) << i;
        EXPECT_GE(b[i].position.x - a[i].position.x, -1e-3f) << i;
        EXPECT_NEAR(a[i].position.z, b[i].position.z, 1e-3f) << i;
        EXPECT_NEAR(a[i].position.y, b[i].position.y, std::fabs(force) * (age + dt) * dt + 1e-3f) << i;
        EXPECT_NEAR(a[i].velocity.y, b[i].velocity.y, std::fabs(force) * dt + 1e-3f) << i;
        EXPECT_NEAR(a[i].animatedVelocity.x, b[i].animatedVelocity.x, 1e-5f) << i;
        EXPECT_GE(a[i].animatedVelocity.x, 3.0f);
        EXPECT_LE(a[i].animatedVelocity.x, 6.0f);
    }
    // The closed-form bounds (travel, cone, velocity and force boxes, size margin) hold every
    // stepped particle; without the velocity box they would not.
    stepped.GetInitialModule().startLifetime.SetConstant(total);
    stepped.UpdateBounds();
    const MinMaxAABB box = stepped.GetState().bounds;
    for (const Particle& p : a)
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(p.position[k], box.m_Min[k]);
            EXPECT_LE(p.position[k], box.m_Max[k]);
        }
    stepped.GetVelocityModule().enabled = false;
    stepped.UpdateBounds();
    float farthest = 0.0f;
    for (const Particle& p : a)
        farthest = std::max(farthest, p.position.x);
    EXPECT_GT(farthest, stepped.GetState().bounds.m_Max.x);
}
