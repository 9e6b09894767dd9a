// The step modules (limit velocity, rotation over lifetime and by speed, inherit velocity) and the
// texture sheet against an independent float32 model (Tests/Data/module_model.py), over tables of
// random cases that cover every curve mode, space and flag, with the values scripts may store
// unchecked; then the rules the tables cannot show alone (damping per 1/30 s at 30 and 60 steps per
// second, the pipeline's order in a running system, the sheet feeding the billboard writer).
#include "Particles/Tests/ParticleTestSupport.h"

#include "Particles/ParticleSystem.h"
#include "Particles/ParticleWind.h"
#include "Particles/Rendering/ParticleRenderData.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

// Named, so that the unity build's other test files' helpers do not collide.
namespace motionmoduletests
{
namespace
{
// A curve as the model reads it: mode 0 constant a, 3 random between constants a and b, 1 the line
// from a to b.
struct CurveCase
{
    int mode;
    float a, b;
};

void Apply(MinMaxCurve& curve, const CurveCase& c)
{
    if (c.mode == kMinMaxConstant)
    {
        curve.SetConstant(c.a);
        return;
    }
    curve.minMaxState = int16_t(c.mode);
    curve.scalar = 1.0f;
    KeyframeTpl<float> lo[2] = {KeyframeTpl<float>(0, c.a), KeyframeTpl<float>(1, c.mode == kMinMaxCurve ? c.b : c.a)};
    KeyframeTpl<float> hi[2] = {KeyframeTpl<float>(0, c.b), KeyframeTpl<float>(1, c.b)};
    if (c.mode == kMinMaxCurve)
    {
        for (KeyframeTpl<float>& k : lo)
            k.inSlope = k.outSlope = c.b - c.a;
        curve.maxCurve.Assign(lo, lo + 2);
        curve.minCurve.Assign(lo, lo + 2);
    }
    else
    {
        curve.minCurve.Assign(lo, lo + 2);
        curve.maxCurve.Assign(hi, hi + 2);
    }
    curve.Rebuild();
}

std::string Words(const CurveCase& c)
{
    std::ostringstream s;
    s.precision(9);
    s << c.mode << " " << c.a << " " << c.b;
    return s.str();
}

// One particle's buffer with every channel the modules read.
struct OneParticle
{
    ParticleBuffer b;
    OneParticle(uint32_t seed, float age)
    {
        b.SetUsesRotationalSpeed();
        b.SetUses3DRotation();
        b.SetUsesEmitterVelocity();
        b.Reserve(64);
        b.Resize(1);
        for (int c = 0; c < kParticleFloatChannelCount; ++c)
            if (b.IsChannelPresent(c))
                std::fill(b.Channel(c), b.Channel(c) + 4, 0.0f);
        b.RandomSeeds()[0] = seed;
        b.Channel(kParticleAgePercent)[0] = age;
        b.Channel(kParticleInvStartLifetime)[0] = 1.0f;
    }
    Vector3f Get(int channel) const { return Vector3f(b.Channel(channel)[0], b.Channel(channel + 1)[0], b.Channel(channel + 2)[0]); }
    void Set(int channel, const Vector3f& v)
    {
        for (int a = 0; a < 3; ++a)
            b.Channel(channel + a)[0] = v[a];
    }
};

// A table row: the model's input line and what the engine computed for it.
struct Row
{
    std::string input;
    std::vector<float> ours;
};

// Runs the model over the rows and compares every value (absolute and relative tolerance).
void CompareWithModel(const std::vector<Row>& rows, float tolerance)
{
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("particle_module_cases_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(file);
        for (const Row& row : rows)
            out << row.input << "\n";
    }
    std::istringstream model(RunParticleModel("module_model.py", "< '" + file.string() + "'"));
    std::filesystem::remove(file);
    std::string line;
    size_t n = 0;
    for (const Row& row : rows)
    {
        ASSERT_TRUE(std::getline(model, line)) << "the model stopped at row " << n;
        std::istringstream words(line);
        for (size_t k = 0; k < row.ours.size(); ++k)
        {
            float expected = 0.0f;
            ASSERT_TRUE(words >> expected) << line;
            EXPECT_NEAR(expected, row.ours[k], tolerance * (1.0f + std::fabs(expected))) << row.input << " (value " << k << ")";
        }
        ++n;
    }
}

CurveCase RandomCurve(std::mt19937& random, float lo, float hi)
{
    std::uniform_real_distribution<float> value(lo, hi);
    const int modes[3] = {kMinMaxConstant, kMinMaxRandomConstants, kMinMaxCurve};
    return CurveCase{modes[random() % 3], value(random), value(random)};
}

Vector3f RandomVector(std::mt19937& random, float extent)
{
    std::uniform_real_distribution<float> value(-extent, extent);
    return Vector3f(value(random), value(random), value(random));
}

std::string VectorWords(const Vector3f& v)
{
    std::ostringstream s;
    s.precision(9);
    s << v.x << " " << v.y << " " << v.z;
    return s.str();
}

Matrix4x4f TurnAboutZ(float turn)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = std::cos(turn);
    m.Get(0, 1) = -std::sin(turn);
    m.Get(1, 0) = std::sin(turn);
    m.Get(1, 1) = std::cos(turn);
    return m;
}
}  // namespace

TEST(ParticleMotionModules, LimitVelocityMatchesTheModel)
{
    std::mt19937 random(7781);
    std::vector<Row> rows;
    const float dampens[] = {0.0f, 0.5f, 1.0f, 0.25f, 1.5f, -0.5f};
    const float steps[] = {1.0f / 30.0f, 1.0f / 60.0f, 0.0f, 0.021f};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int k = 0; k < 240; ++k)
    {
        const bool separate = k % 2 == 1;
        const float dampen = dampens[k / 2 % 6], dt = steps[k / 12 % 4];
        const bool inWorld = k / 48 % 2 == 1, local = k / 96 % 2 == 1;
        const float turn = k % 5 == 0 ? 0.0f : 0.7f;
        const CurveCase curves[4] = {RandomCurve(random, 0.5f, 4.0f), RandomCurve(random, 0.5f, 3.0f), RandomCurve(random, 0.5f, 3.0f),
                                     RandomCurve(random, 0.5f, 3.0f)};
        const uint32_t seed = random();
        const float age = unit(random) * 100.0f;
        const Vector3f animated = RandomVector(random, 1.0f);
        // Every 16th case has no total velocity at all.
        const Vector3f velocity = k % 16 == 3 ? -animated : RandomVector(random, 6.0f);

        ClampVelocityModule m;
        m.enabled = true;
        m.separateAxis = separate;
        m.dampen = dampen;
        m.inWorldSpace = inWorld;
        Apply(m.magnitude, curves[0]);
        Apply(m.x, curves[1]);
        Apply(m.y, curves[2]);
        Apply(m.z, curves[3]);
        ParticleSystemParameters main;
        main.moveWithTransform = local;
        ParticleSystemState state;
        state.localToWorld = TurnAboutZ(turn);
        state.worldToLocal = TurnAboutZ(-turn);
        OneParticle p(seed, age);
        p.Set(kParticleVelocityX, velocity);
        p.Set(kParticleAnimatedVelocityX, animated);
        m.Update(main, state, p.b, 0, 1, dt);
        const Vector3f out = p.Get(kParticleVelocityX);
        for (int a = 0; a < 3; ++a)
            ASSERT_TRUE(std::isfinite(out[a])) << "dampen " << dampen;
        std::ostringstream in;
        in.precision(9);
        in << "clamp " << separate << " " << dampen << " " << dt << " " << inWorld << " " << local << " " << turn;
        for (const CurveCase& c : curves)
            in << " " << Words(c);
        in << " " << seed << " " << age << " " << VectorWords(velocity) << " " << VectorWords(animated);
        rows.push_back(Row{in.str(), {out.x, out.y, out.z}});
    }
    CompareWithModel(rows, 2e-5f);
}

TEST(ParticleMotionModules, LimitVelocityDampsPerThirtiethOfASecond)
{
    ClampVelocityModule m;
    m.enabled = true;
    m.dampen = 0.5f;
    m.magnitude.SetConstant(2.0f);
    ParticleSystemParameters main;
    ParticleSystemState state;
    // Speed 6 with limit 2: one step of 1/30 s removes half the excess (to 4); two steps of 1/60 s
    // remove the same, each about 29.3%.
    OneParticle a(1, 10.0f), b(1, 10.0f);
    a.Set(kParticleVelocityX, Vector3f(6, 0, 0));
    b.Set(kParticleVelocityX, Vector3f(6, 0, 0));
    m.Update(main, state, a.b, 0, 1, 1.0f / 30.0f);
    m.Update(main, state, b.b, 0, 1, 1.0f / 60.0f);
    EXPECT_NEAR(2.0f + 4.0f * (1.0f - 0.29289f), b.Get(kParticleVelocityX).x, 1e-4f);
    m.Update(main, state, b.b, 0, 1, 1.0f / 60.0f);
    EXPECT_NEAR(4.0f, a.Get(kParticleVelocityX).x, 1e-5f);
    EXPECT_NEAR(4.0f, b.Get(kParticleVelocityX).x, 1e-5f);
    // A speed equal to the limit is left alone; a negative component keeps its sign.
    m.dampen = 1.0f;
    m.separateAxis = true;
    m.x.SetConstant(2.0f);
    OneParticle c(2, 10.0f);
    c.Set(kParticleVelocityX, Vector3f(-5, 1, 0.5f));
    m.Update(main, state, c.b, 0, 1, 0.02f);
    EXPECT_EQ(Vector3f(-2, 1, 0.5f), c.Get(kParticleVelocityX));
    // After loading, dampen 1.5 becomes 1 and a negative limit 0.
    m.dampen = 1.5f;
    m.magnitude.SetConstant(-3.0f);
    m.CheckConsistency();
    EXPECT_EQ(1.0f, m.dampen);
    EXPECT_EQ(0.0f, m.magnitude.scalar);
}

TEST(ParticleMotionModules, RotationOverLifetimeAndBySpeedMatchTheModel)
{
    std::mt19937 random(5150);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Row> rows;
    const float randomize[] = {0.0f, 1.0f, 0.5f};
    for (int k = 0; k < 180; ++k)
    {
        const bool separate = k % 2 == 1, bySpeed = k % 4 >= 2;
        const float r = randomize[k / 4 % 3];
        const CurveCase curves[3] = {RandomCurve(random, -3.0f, 3.0f), RandomCurve(random, -3.0f, 3.0f), RandomCurve(random, -3.0f, 3.0f)};
        const uint32_t seed = random();
        const float age = unit(random) * 100.0f;
        OneParticle p(seed, age);
        ParticleSystemParameters main;
        ParticleSystemState state;
        std::ostringstream in;
        in.precision(9);
        if (!bySpeed)
        {
            RotationModule m;
            m.separateAxes = separate;
            Apply(m.curve, curves[0]);
            Apply(m.x, curves[1]);
            Apply(m.y, curves[2]);
            m.Update(main, state, p.b, r, 0, 1);
            in << "rotation " << separate << " " << r << " " << Words(curves[0]) << " " << Words(curves[1]) << " " << Words(curves[2]) << " "
               << seed << " " << age;
        }
        else
        {
            RotationBySpeedModule m;
            m.separateAxes = separate;
            // Every ninth range has equal ends (a script's), the rest a span of at least 0.5.
            const float lo = unit(random) * 2.0f;
            m.range = Vector2f(lo, k % 9 == 2 ? lo : lo + 0.5f + unit(random) * 3.0f);
            Apply(m.curve, curves[0]);
            Apply(m.x, curves[1]);
            Apply(m.y, curves[2]);
            const Vector3f velocity = RandomVector(random, 3.0f);
            p.Set(kParticleVelocityX, velocity);
            m.Update(main, state, p.b, r, 0, 1);
            in << "rotspeed " << separate << " " << r << " " << m.range.x << " " << m.range.y << " " << Words(curves[0]) << " "
               << Words(curves[1]) << " " << Words(curves[2]) << " " << seed << " " << VectorWords(velocity);
        }
        rows.push_back(Row{in.str(), {p.b.Channel(kParticleRotationalSpeedZ)[0], p.b.Channel(kParticleRotationalSpeedX)[0],
                                      p.b.Channel(kParticleRotationalSpeedY)[0]}});
    }
    CompareWithModel(rows, 2e-5f);
}

TEST(ParticleMotionModules, TextureSheetPositionsMatchTheModel)
{
    std::mt19937 random(9001);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Row> rows;
    const int types[] = {0, 1, 1, 5};
    for (int k = 0; k < 200; ++k)
    {
        UVModule m;
        m.enabled = true;
        // Every 10th case has a tile count a script stored unchecked (0 or negative).
        m.tilesX = k % 10 == 7 ? 0 : 1 + int(random() % 5);
        m.tilesY = k % 10 == 8 ? -2 : 1 + int(random() % 5);
        m.animationType = types[k % 4];
        m.rowIndex = int(random() % 8) - 1;
        m.cycles = float(1 + random() % 3);
        m.randomRow = k % 8 < 4;
        CurveCase frame = k % 3 == 0 ? CurveCase{kMinMaxCurve, 0.0f, 0.9999f} : RandomCurve(random, 0.0f, 0.9999f);
        CurveCase start = k % 5 == 0 ? RandomCurve(random, 0.0f, 0.9999f) : CurveCase{kMinMaxConstant, 0.0f, 0.0f};
        if (start.mode == kMinMaxCurve)
            start.mode = kMinMaxRandomConstants;
        Apply(m.frameOverTime, frame);
        Apply(m.startFrame, start);
        const uint32_t seed = random();
        const float age = k % 17 == 0 ? 100.0f : unit(random) * 100.0f;
        const float position = m.SheetPosition(age * 0.01f, seed);
        ASSERT_GE(position, 0.0f);
        ASSERT_LT(position, 1.0f);
        const float frames = float(std::max(m.tilesX, 1) * std::max(m.tilesY, 1));
        const float f = position * frames;
        std::ostringstream in;
        in.precision(9);
        in << "sheet " << m.tilesX << " " << m.tilesY << " " << m.animationType << " " << m.rowIndex << " " << m.cycles << " " << m.randomRow
           << " " << Words(frame) << " " << Words(start) << " " << seed << " " << age;
        rows.push_back(Row{in.str(), {position, std::floor(f), f - std::floor(f)}});
    }
    CompareWithModel(rows, 2e-5f);
}

TEST(ParticleMotionModules, TextureSheetRules)
{
    UVModule m;
    m.enabled = true;
    // Defaults: 0 to 0.9999 over the life, never back to 0 at the end.
    EXPECT_NEAR(0.9999f, m.SheetPosition(1.0f, 5), 1e-6f);
    EXPECT_EQ(0.0f, m.SheetPosition(0.0f, 5));
    // 4 × 4, whole sheet, default ramp: half the life is position 0.49995, tile 7.
    m.tilesX = m.tilesY = 4;
    EXPECT_NEAR(0.49995f, m.SheetPosition(0.5f, 5), 1e-6f);
    EXPECT_EQ(7, int(m.SheetPosition(0.5f, 5) * 16.0f));
    // Single row 2 without random row stays in [0.5, 0.75).
    m.animationType = 1;
    m.randomRow = false;
    m.rowIndex = 2;
    for (float t = 0.0f; t <= 1.0f; t += 0.01f)
    {
        EXPECT_GE(m.SheetPosition(t, 5), 0.5f);
        EXPECT_LT(m.SheetPosition(t, 5), 0.75f);
    }
    // Random row: a particle keeps its row; the rows of many particles cover all four.
    m.randomRow = true;
    int rowsSeen[4] = {};
    for (uint32_t seed = 0; seed < 400; ++seed)
    {
        const int row = int(m.SheetPosition(0.0f, seed) * 4.0f);
        EXPECT_EQ(row, int(m.SheetPosition(0.9f, seed) * 4.0f));
        ASSERT_GE(row, 0);
        ASSERT_LT(row, 4);
        ++rowsSeen[row];
    }
    for (int n : rowsSeen)
        EXPECT_GT(n, 60);
    // The seed whose random-row value is exactly 1 (the largest fraction rounds to 1) keeps to the
    // last row instead of naming the row past it.
    uint32_t seed = 0;
    while ((Rand(seed + 0xaf502044u).Get() & 0x7FFFFFu) != 0x7FFFFFu)
        ++seed;
    ASSERT_EQ(1.0f, ParticleRandomFraction(seed + 0xaf502044u));
    EXPECT_GE(m.SheetPosition(0.5f, seed), 0.75f);
    EXPECT_LT(m.SheetPosition(0.5f, seed), 1.0f);
    // Counts whose product leaves the int range (a script's) still give a position in the sheet.
    m.tilesX = m.tilesY = 100000;
    for (uint32_t k = 0; k < 8; ++k)
    {
        const float p = m.SheetPosition(0.3f, k);
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 1.0f);
    }
    m.tilesX = m.tilesY = 4;
    // After loading: 0 tiles become 1, type 5 becomes 1, cycles 2.7 become 2, row 9 of 4 becomes 3,
    // a frame scalar of 1 becomes 0.9999.
    m.tilesX = 0;
    m.animationType = 5;
    m.cycles = 2.7f;
    m.rowIndex = 9;
    m.frameOverTime.scalar = 1.0f;
    m.CheckConsistency();
    EXPECT_EQ(1, m.tilesX);
    EXPECT_EQ(1, m.animationType);
    EXPECT_EQ(2.0f, m.cycles);
    EXPECT_EQ(3, m.rowIndex);
    EXPECT_EQ(0.9999f, m.frameOverTime.scalar);
}

TEST(ParticleMotionModules, InheritVelocityMatchesTheModel)
{
    std::mt19937 random(3131);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Row> rows;
    for (int k = 0; k < 120; ++k)
    {
        InheritVelocityModule m;
        m.enabled = true;
        m.m_Mode = k % 2 == 0 ? kInheritVelocityInitial : kInheritVelocityCurrent;
        const CurveCase curve = RandomCurve(random, -1.5f, 1.5f);
        Apply(m.m_Curve, curve);
        ParticleSystemParameters main;
        main.moveWithTransform = k % 7 == 3;
        ParticleSystemState state;
        state.emitterVelocity = RandomVector(random, 4.0f);
        const uint32_t seed = random();
        const float age = unit(random) * 100.0f;
        OneParticle p(seed, age);
        const Vector3f birth = RandomVector(random, 4.0f);
        p.Set(kParticleEmitterVelocityX, birth);
        m.Update(main, state, p.b, 0, 1);
        const Vector3f out = p.Get(kParticleAnimatedVelocityX);
        std::ostringstream in;
        in.precision(9);
        in << "inherit " << m.m_Mode << " " << Words(curve) << " " << main.moveWithTransform << " " << VectorWords(state.emitterVelocity) << " "
           << VectorWords(birth) << " " << seed << " " << age;
        rows.push_back(Row{in.str(), {out.x, out.y, out.z}});
    }
    CompareWithModel(rows, 2e-5f);
}

namespace
{
// The fake wind list the tests install as the particles' wind source.
std::vector<ParticleWindZone> gFakeWindZones;
void VisitFakeWindZones(ParticleWindZoneVisitor visit, void* user)
{
    for (const ParticleWindZone& zone : gFakeWindZones)
        visit(user, zone);
}

struct FakeWind
{
    FakeWind() { SetParticleWindZoneSource(&VisitFakeWindZones); }
    ~FakeWind()
    {
        SetParticleWindZoneSource(nullptr);
        gFakeWindZones.clear();
    }
};

ParticleWindZone Zone(int mode, const Vector3f& position, float radius, float main, float magnitude, float frequency, float scale = 1.0f,
                      float turn = 0.0f)
{
    ParticleWindZone z;
    z.localToWorld = TurnAboutZ(turn);
    for (int r = 0; r < 3; ++r)
        z.localToWorld.Get(r, 2) *= scale;
    z.localToWorld.SetPosition(position);
    z.mode = mode;
    z.radius = radius;
    z.windMain = main;
    z.pulseMagnitude = magnitude;
    z.pulseFrequency = frequency;
    return z;
}
}  // namespace

TEST(ParticleMotionModules, ExternalForcesMatchTheModel)
{
    FakeWind wind;
    std::mt19937 random(2718);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Row> rows;
    for (int k = 0; k < 150; ++k)
    {
        gFakeWindZones.clear();
        const int n = int(random() % 4);
        for (int z = 0; z < n; ++z)
        {
            // Modes 0, 1 and one no zone knows; radii down to 0 and below (no force).
            const int mode = int(random() % 3);
            const float radius = k % 11 == 4 ? (z % 2 == 0 ? 0.0f : -2.0f) : 1.0f + unit(random) * 8.0f;
            gFakeWindZones.push_back(Zone(mode, RandomVector(random, 6.0f), radius, -1.0f + unit(random) * 3.0f, unit(random), unit(random) * 2.0f,
                                          0.5f + unit(random) * 2.5f, unit(random) * 3.0f));
        }
        ExternalForcesModule m;
        m.enabled = true;
        m.multiplier = 0.5f + unit(random) * 2.0f;
        ParticleSystemParameters main;
        main.moveWithTransform = k % 3 == 1;
        ParticleSystemState state;
        const float turn = unit(random) * 3.0f;
        const Vector3f move = RandomVector(random, 2.0f);
        state.worldToLocal = TurnAboutZ(-turn);
        state.worldToLocal.SetPosition(move);
        const Vector3f lo = RandomVector(random, 3.0f);
        state.bounds = MinMaxAABB(lo, lo + Vector3f(unit(random), unit(random), unit(random)) * 4.0f);
        const float time = k % 7 == 0 ? 0.0f : unit(random) * 100.0f, dt = 0.02f;
        m.BeginUpdate(state, time);
        ASSERT_EQ(n, state.windZoneCount);
        OneParticle p(1, 10.0f);
        const Vector3f position = RandomVector(random, 5.0f);
        p.Set(kParticlePositionX, position);
        m.Update(main, state, p.b, 0, 1, dt);
        const Vector3f out = p.Get(kParticleVelocityX);
        std::ostringstream in;
        in.precision(9);
        in << "wind " << main.moveWithTransform << " " << turn << " " << VectorWords(move) << " " << m.multiplier << " " << dt << " " << time
           << " " << VectorWords(state.bounds.m_Min) << " " << VectorWords(state.bounds.m_Max) << " " << n;
        for (const ParticleWindZone& z : gFakeWindZones)
            in << " " << z.mode << " " << VectorWords(z.localToWorld.GetPosition()) << " "
               << VectorWords(Vector3f(z.localToWorld.Get(0, 2), z.localToWorld.Get(1, 2), z.localToWorld.Get(2, 2))) << " " << z.radius << " "
               << z.windMain << " " << z.pulseMagnitude << " " << z.pulseFrequency;
        in << " " << VectorWords(position);
        rows.push_back(Row{in.str(), {out.x, out.y, out.z}});
        FreeWindZoneSnapshot(state);
    }
    CompareWithModel(rows, 1e-4f);
}

TEST(ParticleMotionModules, ExternalForcesRules)
{
    FakeWind wind;
    // Pulse magnitude 0.5, frequency 0.01, time 0: 1.4995 × the main strength.
    EXPECT_NEAR(1.4995f, ComputeWindZoneStrength(1.0f, 0.5f, 0.01f, 0.0f), 1e-6f);
    ExternalForcesModule m;
    m.enabled = true;
    m.multiplier = 2.0f;
    ParticleSystemParameters main;
    main.moveWithTransform = false;
    ParticleSystemState state;
    state.bounds = MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    // No zones: nothing changes.
    m.BeginUpdate(state, 0.0f);
    EXPECT_EQ(0, state.windZoneCount);
    OneParticle a(1, 10.0f);
    m.Update(main, state, a.b, 0, 1, 0.1f);
    EXPECT_EQ(Vector3f(0, 0, 0), a.Get(kParticleVelocityX));
    // A directional zone of strength 1 without pulse, multiplier 2: 2·dt along its axis; scaled by
    // 3: three times as much.
    gFakeWindZones = {Zone(0, Vector3f(5, 5, 5), 1.0f, 1.0f, 0.0f, 0.0f), Zone(0, Vector3f(0, 0, 0), 1.0f, 1.0f, 0.0f, 0.0f, 3.0f)};
    m.BeginUpdate(state, 7.0f);
    m.Update(main, state, a.b, 0, 1, 0.1f);
    EXPECT_NEAR(0.2f + 0.6f, a.Get(kParticleVelocityX).z, 1e-6f);
    // A spherical zone of radius 10: a particle 5 away moves 0.75 × s towards the centre, one 10
    // away not at all; a zone of radius 0 on the particle does nothing (no NaN at its centre).
    gFakeWindZones = {Zone(1, Vector3f(5, 0, 0), 10.0f, 1.0f, 0.0f, 0.0f), Zone(1, Vector3f(0, 0, 0), 0.0f, 1.0f, 0.0f, 0.0f)};
    m.BeginUpdate(state, 0.0f);
    OneParticle b(1, 10.0f), c(2, 10.0f);
    c.Set(kParticlePositionX, Vector3f(-5, 0, 0));
    m.Update(main, state, b.b, 0, 1, 0.1f);
    m.Update(main, state, c.b, 0, 1, 0.1f);
    EXPECT_NEAR(0.75f * 0.2f, b.Get(kParticleVelocityX).x, 1e-6f);
    EXPECT_EQ(Vector3f(0, 0, 0), c.Get(kParticleVelocityX));
    // A sphere that does not reach the bounds is skipped as a whole.
    gFakeWindZones = {Zone(1, Vector3f(20, 0, 0), 10.0f, 1.0f, 0.0f, 0.0f)};
    m.BeginUpdate(state, 0.0f);
    OneParticle d(3, 10.0f);
    d.Set(kParticlePositionX, Vector3f(12, 0, 0));
    m.Update(main, state, d.b, 0, 1, 0.1f);
    EXPECT_EQ(Vector3f(0, 0, 0), d.Get(kParticleVelocityX));
    FreeWindZoneSnapshot(state);
}

namespace
{
struct MotionSystemTest : ::testing::Test
{
    ScopedParticleClock clock;
    ~MotionSystemTest() override { DestroyParticleSystemObjects(); }
};
}  // namespace

// In a running system: rotation over lifetime alone gives ±π/4 rad/s every step (the channel does
// not accumulate), both rotation modules add, limit velocity holds the speed, inherit velocity in
// the current mode follows the moving emitter; none of them reports itself as not built.
TEST_F(MotionSystemTest, TheModulesRunInTheStep)
{
    ParticleSystem& s = CreateParticleSystemObject("motion");
    s.GetParameters().moveWithTransform = false;
    s.GetInitialModule().startSpeed.SetConstant(5.0f);
    s.GetEmissionModule().rate.SetConstant(300.0f);
    s.GetInitialModule().randomizeRotationDirection = 0.5f;
    s.GetRotationModule().enabled = true;
    s.GetClampVelocityModule().enabled = true;
    s.GetClampVelocityModule().magnitude.SetConstant(1.0f);
    s.GetInheritVelocityModule().enabled = true;
    s.GetInheritVelocityModule().m_Mode = kInheritVelocityCurrent;
    s.GetInheritVelocityModule().m_Curve.SetConstant(0.5f);
    s.Play();
    Transform& t = *s.GetGameObject().QueryComponentTransform();
    for (int frame = 0; frame < 10; ++frame)
    {
        t.SetPosition(Vector3f(0.04f * float(frame + 1), 0, 0));
        clock.Frame(0.02f);
    }
    const ParticleBuffer& b = s.GetParticleBuffer();
    ASSERT_GT(b.GetCount(), 4u);
    int positive = 0;
    for (size_t i = 0; i < b.GetCount(); ++i)
    {
        const float w = b.Channel(kParticleRotationalSpeedZ)[i];
        EXPECT_NEAR(0.7853982f, std::fabs(w), 1e-6f);
        positive += w > 0.0f ? 1 : 0;
        // A particle born at the very start of the last step had no time to be limited.
        if (b.Channel(kParticleAgePercent)[i] * 5.0f < 100.0f * 0.02f)
            continue;
        // The emitter moves at 2 units/s along x: half of it is added, after the limit of the
        // whole velocity (velocity + animated) to 1.
        EXPECT_NEAR(1.0f, b.Channel(kParticleAnimatedVelocityX)[i], 1e-5f);
        const Vector3f total(b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i],
                             b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i],
                             b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i]);
        EXPECT_NEAR(1.0f, Magnitude(total), 1e-4f);
    }
    EXPECT_GT(positive, 0);
    EXPECT_LT(positive, int(b.GetCount()));
    // Rotation by speed joins: the angular speed is the sum of both.
    s.GetRotationBySpeedModule().enabled = true;
    s.GetRotationBySpeedModule().curve.SetConstant(1.0f);
    clock.Frame(0.02f);
    for (size_t i = 0; i < b.GetCount(); ++i)
        EXPECT_NEAR(0.7853982f + 1.0f, std::fabs(b.Channel(kParticleRotationalSpeedZ)[i]), 1e-5f);
}

// The closed-form mode integrates rotation over lifetime: a constant spin gives what stepping
// gives; a ramp from 0 to 2 rad/s over the life gives direction × lifetime × t² (its integral).
TEST_F(MotionSystemTest, ClosedFormRotationIntegratesTheCurve)
{
    ParticleSystem& stepped = CreateParticleSystemObject("stepped");
    ParticleSystem& batched = CreateParticleSystemObject("batched");
    for (ParticleSystem* s : {&stepped, &batched})
    {
        s->Stop();
        s->Clear();
        s->RemoveFromManager();
        s->GetParameters().autoRandomSeed = false;
        s->GetParameters().randomSeed = 21;
        s->GetEmissionModule().rate.SetConstant(30.0f);
        s->GetInitialModule().startLifetime.SetConstant(2.0f);
        s->GetInitialModule().randomizeRotationDirection = 0.5f;
        s->GetRotationModule().enabled = true;
        s->GetRotationModule().curve.SetConstant(1.5f);
        ASSERT_TRUE(s->ComputeSupportsProcedural());
        s->Play();
    }
    stepped.Update(1.2f, false, false);
    batched.Update(1.2f, false, true);
    ASSERT_EQ(stepped.GetParticleCount(), batched.GetParticleCount());
    ASSERT_GT(stepped.GetParticleCount(), 20);
    const std::vector<Particle> a = ParticlesBySeed(stepped), b = ParticlesBySeed(batched);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a[i].randomSeed, b[i].randomSeed);
        EXPECT_NEAR(a[i].rotation.z, b[i].rotation.z, 1e-4f) << i;
        EXPECT_NEAR(1.5f * (2.0f - b[i].remainingLifetime), std::fabs(b[i].rotation.z), 1e-4f) << i;
    }
    CurveCase ramp{kMinMaxCurve, 0.0f, 2.0f};
    Apply(batched.GetRotationModule().curve, ramp);
    batched.Stop();
    batched.Clear();
    batched.Play();
    batched.Update(1.2f, false, true);
    std::vector<Particle> c(size_t(batched.GetParticleCount()));
    ASSERT_GT(c.size(), 20u);
    batched.GetParticles(c.data(), int(c.size()));
    for (const Particle& p : c)
    {
        const float t = 1.0f - p.remainingLifetime / 2.0f;
        EXPECT_NEAR(2.0f * t * t, std::fabs(p.rotation.z), 1e-4f);
    }
}

// The sheet reaches the billboard writer: a 4 × 4 sheet, particles at known ages, their quads'
// first UV set is their tile and the fifth field the next tile with the blend.
TEST_F(MotionSystemTest, TheSheetFeedsTheBillboards)
{
    ParticleSystem& s = CreateParticleSystemObject("sheet");
    s.Stop();
    s.Clear();
    UVModule& uv = s.GetUVModule();
    uv.enabled = true;
    uv.tilesX = uv.tilesY = 4;
    std::vector<Particle> records(3);
    const float ages[3] = {0.0f, 0.5f, 0.99f};
    for (int k = 0; k < 3; ++k)
    {
        Particle& p = records[size_t(k)];
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.size = Vector3f(1, 1, 1);
        p.color = 0xFFFFFFFFu;
        p.startLifetime = 1.0f;
        p.remainingLifetime = 1.0f - ages[k];
        p.randomSeed = 17u + uint32_t(k);
    }
    s.SetParticles(records.data(), 3);
    ASSERT_EQ(3, s.GetParticleCount());
    ParticleRendererSettings settings;
    ParticleRenderParams params;
    params.localToWorld = Matrix4x4f::identity;
    params.sheetLayout = 4u | (4u << 14);
    std::vector<BillboardVertex> v(12);
    WriteParticleBillboards(s, params, settings, v.data());
    for (int k = 0; k < 3; ++k)
    {
        const float position = uv.SheetPosition(ages[k], 17u + uint32_t(k));
        const int tile = int(position * 16.0f);
        const float left = float(tile % 4) * 0.25f, top = 1.0f - float(tile / 4) * 0.25f;
        const BillboardVertex& corner = v[size_t(4 * k)];
        EXPECT_NEAR(left, corner.uv0.x, 1e-6f) << k;
        EXPECT_NEAR(top, corner.uv0.y, 1e-6f) << k;
        EXPECT_NEAR(position * 16.0f - float(tile), corner.tangent[2], 1e-5f) << k;
        const int next = tile + 1;
        EXPECT_NEAR(float(next % 4) * 0.25f, corner.tangent[0], 1e-6f) << k;
    }
    // The half-life particle shows tile 7 (row 1, column 3).
    EXPECT_NEAR(0.75f, v[4].uv0.x, 1e-6f);
    EXPECT_NEAR(0.75f, v[4].uv0.y, 1e-6f);
}
}  // namespace motionmoduletests
