// The emitters against the independent float32 model (legacy_particle_model.py): particle counts
// and reserves per frame, the ellipsoid and mesh recipes with the animator's steps over many
// frames, the mesh picks; and the emitter's own rules (the frame-time threshold, script access,
// the particle limit, list membership, re-seeding).
#include "LegacyParticleTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Math/Quaternion.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"

#include <climits>
#include <cstdlib>
#include <sstream>

namespace
{
struct Configured
{
    std::string args;  // the model's key=value words
};

// The emitter and animator fields both sides take from the same words.
void ConfigureEmitter(ParticleEmitter& e, const std::map<std::string, std::string>& v)
{
    auto f = [&](const char* key, float def) { return v.count(key) ? std::strtof(v.at(key).c_str(), nullptr) : def; };
    auto vec = [&](const char* key, Vector3f def) {
        if (!v.count(key))
            return def;
        Vector3f out;
        std::sscanf(v.at(key).c_str(), "%f,%f,%f", &out.x, &out.y, &out.z);
        return out;
    };
    auto b = [&](const char* key, bool def) { return v.count(key) ? v.at(key) == "1" : def; };
    e.SetMinSize(f("minSize", 0.1f));
    e.SetMaxSize(f("maxSize", 0.1f));
    e.SetMinEnergy(f("minEnergy", 3));
    e.SetMaxEnergy(f("maxEnergy", 3));
    e.SetMinEmission(f("minEmission", 50));
    e.SetMaxEmission(f("maxEmission", 50));
    e.SetWorldVelocity(vec("worldVelocity", Vector3f(0, 0, 0)));
    e.SetLocalVelocity(vec("localVelocity", Vector3f(0, 0, 0)));
    e.SetRndVelocity(vec("rndVelocity", Vector3f(0, 0, 0)));
    e.SetTangentVelocity(vec("tangentVelocity", Vector3f(0, 0, 0)));
    e.SetEmitterVelocityScale(f("emitterVelocityScale", 0.05f));
    e.SetAngularVelocity(f("angularVelocity", 0));
    e.SetRndAngularVelocity(f("rndAngularVelocity", 0));
    e.SetRndRotation(b("rndRotation", false));
    e.SetUseWorldSpace(b("world", true));
    e.SetOneShot(b("oneShot", false));
    if (EllipsoidParticleEmitter* ellipsoid = dynamic_cast<EllipsoidParticleEmitter*>(&e))
    {
        ellipsoid->SetEllipsoid(vec("ellipsoid", Vector3f(1, 1, 1)));
        ellipsoid->SetMinEmitterRange(f("minEmitterRange", 0));
    }
    if (MeshParticleEmitter* mesh = dynamic_cast<MeshParticleEmitter*>(&e))
    {
        mesh->SetSystematic(b("systematic", false));
        mesh->SetInterpolateTriangles(b("interpolate", false));
        mesh->SetMinNormalVelocity(f("minNormalVelocity", 0));
        mesh->SetMaxNormalVelocity(f("maxNormalVelocity", 0));
    }
}

void ConfigureAnimator(ParticleAnimator& a, const std::map<std::string, std::string>& v)
{
    auto f = [&](const char* key, float def) { return v.count(key) ? std::strtof(v.at(key).c_str(), nullptr) : def; };
    auto vec = [&](const char* key) {
        Vector3f out(0, 0, 0);
        if (v.count(key))
            std::sscanf(v.at(key).c_str(), "%f,%f,%f", &out.x, &out.y, &out.z);
        return out;
    };
    a.SetDamping(f("damping", 1));
    a.SetSizeGrow(f("sizeGrow", 0));
    a.SetForce(vec("force"));
    a.SetRndForce(vec("rndForce"));
    a.SetWorldRotationAxis(vec("worldRotationAxis"));
    a.SetLocalRotationAxis(vec("localRotationAxis"));
    a.SetDoesAnimateColor(!v.count("animateColor") || v.at("animateColor") == "1");
}

std::map<std::string, std::string> Words(const std::string& args)
{
    std::map<std::string, std::string> out;
    std::istringstream in(args);
    std::string word;
    while (in >> word)
    {
        const size_t eq = word.find('=');
        out[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return out;
}

Vector3f VecOf(const std::map<std::string, std::string>& v, const char* key, Vector3f def)
{
    if (!v.count(key))
        return def;
    Vector3f out;
    std::sscanf(v.at(key).c_str(), "%f,%f,%f", &out.x, &out.y, &out.z);
    return out;
}

// Runs `frames` frames of the hook on one emitter set up from the words, checking every frame's
// particles (or only the counts) against the model's.
ModelRecords RunAgainstModel(GameObject& go, const std::string& args, bool particles)
{
    const std::map<std::string, std::string> v = Words(args);
    ParticleEmitter& emitter = ComponentOf<ParticleEmitter>(go);
    ConfigureEmitter(emitter, v);
    if (ParticleAnimator* animator = static_cast<ParticleAnimator*>(go.QueryComponentImplementation(kClassIDParticleAnimator)))
        ConfigureAnimator(*animator, v);
    Transform& transform = *go.QueryComponentTransform();
    Quaternionf q(0, 0, 0, 1);
    if (v.count("rotation"))
        std::sscanf(v.at("rotation").c_str(), "%f,%f,%f,%f", &q.x, &q.y, &q.z, &q.w);
    transform.SetRotation(q);
    if (v.count("scale"))
        transform.SetLocalScale(VecOf(v, "scale", Vector3f(1, 1, 1)));
    const Vector3f start = VecOf(v, "position", Vector3f(0, 0, 0)), step = VecOf(v, "step", Vector3f(0, 0, 0));
    transform.SetPosition(start);
    emitter.ResetEmitterPosition();
    ResetLegacyParticleState(std::strtof(v.count("dt") ? v.at("dt").c_str() : "0.03", nullptr));

    const ModelRecords model = RunLegacyModel("simulate " + args);
    const auto counts = model.With("count");
    const auto records = model.With("p");
    size_t next = 0;
    for (size_t frame = 0; frame < counts.size(); ++frame)
    {
        transform.SetPosition(start + step * float(frame));
        ParticleEmitter::UpdateAllParticleSystems();
        EXPECT_EQ(emitter.GetParticleCount(), std::stoi(counts[frame][2])) << "frame " << frame;
        if (emitter.GetParticleCount() != std::stoi(counts[frame][2]))
            return model;
        if (!particles)
            continue;
        for (int i = 0; i < emitter.GetParticleCount() && next < records.size(); ++i, ++next)
        {
            ExpectParticleMatches(emitter.GetParticles()[size_t(i)], records[next]);
        }
    }
    EXPECT_EQ(emitter.GetParticles().capacity(), size_t(std::stoul(model.With("capacity").at(0).at(1))));
    if (particles)
    {
        EXPECT_EQ(next, records.size()) << "every particle of every frame compared";
    }
    return model;
}

class LegacyEmission : public ::testing::Test
{
protected:
    void SetUp() override { ResetLegacyParticleState(); }
    void TearDown() override { DestroyLegacyTestObjects(); }
};
}  // namespace

TEST_F(LegacyEmission, CountsAndReservesPerFrameFollowTheModel)
{
    struct Case
    {
        const char* name;
        const char* args;
    };
    const Case cases[] = {
        // 3 s × 50 per second reserves 151; without an animator particles never age: 50, 100, 150, 151, 151.
        {"reserve of 151", "maxEnergy=3 maxEmission=50 minEmission=50 dt=1 frames=5"},
        // 1e6 caps the reserve at 16251; the array stops at 16250.
        {"capped reserve", "maxEnergy=20000 maxEmission=50 minEmission=50 dt=400 frames=2"},
        // 10 per second in 0.03 s frames: 0, 0, 0, 1, 0, 0, 1, ... the fraction carried on.
        {"carried fraction", "minEmission=10 maxEmission=10 dt=0.03 frames=12"},
        // A random rate between the bounds, drawn every frame.
        {"random rate", "minEmission=20 maxEmission=90 maxEnergy=0.5 dt=0.07 frames=10"},
        // One shot: the random rate plus 0.5 while the array is empty, then nothing.
        {"one shot", "oneShot=1 minEmission=4 maxEmission=7.3 dt=0.1 frames=4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& go = MakeLegacyObject("Counts", {"EllipsoidParticleEmitter"});
        RunAgainstModel(go, std::string(c.args) + " countsOnly=1", false);
        DestroyLegacyTestObjects();
    }
}

TEST_F(LegacyEmission, EllipsoidParticlesAndTheAnimatorFollowTheModelFrameByFrame)
{
    const char* const cases[] = {
        // World space: a moving, turned emitter with every velocity term, animated with damping,
        // forces, both rotation axes, growth and the colour keys; particles die and swap.
        "world=1 position=1,2,3 step=0.2,-0.1,0.05 rotation=0.2,0.3,0.1,0.92736185 minSize=0.2 maxSize=0.6 minEnergy=0.3 maxEnergy=0.8 "
        "minEmission=30 maxEmission=70 worldVelocity=0,1,0 localVelocity=0.5,0,0 rndVelocity=0.3,0.2,0.4 tangentVelocity=0.7,-0.4,0.9 "
        "emitterVelocityScale=0.1 angularVelocity=45 rndAngularVelocity=30 rndRotation=1 ellipsoid=2,1,0.5 minEmitterRange=0.3 "
        "animate=1 damping=0.5 force=0,-2,0.5 rndForce=0.4,0.3,0.2 worldRotationAxis=0,0.5,0 localRotationAxis=0.2,0,0 sizeGrow=0.5 "
        "dt=0.05 frames=25",
        // Local space: the world velocity and the world rotation axis are turned into the emitter's frame.
        "world=0 position=-1,0,2 rotation=0,0.38268343,0,0.92387953 minEnergy=1 maxEnergy=1.5 minEmission=20 maxEmission=20 "
        "worldVelocity=1,0,0 localVelocity=0,0,1 ellipsoid=0.5,0.5,0.5 minEmitterRange=1 animate=1 worldRotationAxis=0,1,0 "
        "animateColor=0 dt=0.1 frames=12",
        // A point emitter (zero ellipsoid): the tangent directions are all zero.
        "world=1 ellipsoid=0,0,0 tangentVelocity=1,1,1 minEmission=40 maxEmission=40 dt=0.05 frames=4",
    };
    for (const char* args : cases)
    {
        SCOPED_TRACE(args);
        const bool animate = std::string(args).find("animate=1") != std::string::npos;
        GameObject& go = animate ? MakeLegacyObject("Sim", {"EllipsoidParticleEmitter", "ParticleAnimator"})
                                 : MakeLegacyObject("Sim", {"EllipsoidParticleEmitter"});
        RunAgainstModel(go, args, true);
        DestroyLegacyTestObjects();
    }
}

namespace
{
// A mesh of the given vertices (flat), normals (flat, may be empty) and one sub-mesh.
Mesh* MakeMesh(const std::vector<float>& vertices, const std::vector<float>& normals, const std::vector<uint16_t>& indices,
               GfxPrimitiveType topology)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(vertices.data()), vertices.size() / 3);
    if (!normals.empty())
        mesh->SetNormals(reinterpret_cast<const Vector3f*>(normals.data()), normals.size() / 3);
    if (!indices.empty())
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology);
    return mesh;
}

std::string Join(const std::vector<float>& values)
{
    std::ostringstream out;
    out.precision(9);
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    return out.str();
}
std::string Join(const std::vector<uint16_t>& values)
{
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    return out.str();
}
}  // namespace

TEST_F(LegacyEmission, MeshEmittersPickAndPlaceAsTheModelDoes)
{
    const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> quadNormals = {0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1, 0.6f, 0, 0.8f};
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        GfxPrimitiveType topology;
        const char* args;
        const char* picks;  // the picks the Part's edge cases name (empty: only the model's)
    };
    const Case cases[] = {
        // 3 per frame over 4 vertices: 0, 1, 2 / 3, 0, 1 / 2, 3, 0.
        {"systematic", {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles, "systematic=1 interpolate=1 minEmission=60 maxEmission=60 dt=0.05 frames=3",
         "0 1 2 3 0 1 2 3 0"},
        {"random vertex", {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles, "minEmission=100 maxEmission=100 minNormalVelocity=1 maxNormalVelocity=3 dt=0.05 frames=3", ""},
        {"triangle list", {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles, "interpolate=1 minEmission=80 maxEmission=80 maxNormalVelocity=2 dt=0.05 frames=3", ""},
        // A strip whose triangles 2 and 3 repeat an index: picks move on to a usable triangle.
        {"strip", {0, 0, 1, 2, 3, 3, 0}, kPrimitiveTriangleStrip, "interpolate=1 topology=1 minEmission=120 maxEmission=120 dt=0.05 frames=3", ""},
        // A scaled, turned world-space emitter: rotation × (world scale × vertex) around its path.
        {"scaled and turned", {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles,
         "interpolate=1 scale=2,3,0.5 rotation=0,0,0.38268343,0.92387953 position=1,1,1 step=0.1,0,0 minEmission=60 maxEmission=60 "
         "minNormalVelocity=1 maxNormalVelocity=1 dt=0.05 frames=3",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetLegacyParticleState();
        GameObject& go = MakeLegacyObject("Mesh", {"MeshParticleEmitter"});
        MeshParticleEmitter& emitter = ComponentOf<MeshParticleEmitter>(go);
        Mesh* mesh = MakeMesh(quad, quadNormals, c.indices, c.topology);
        emitter.SetMesh(PPtr<Mesh>(mesh));
        const std::string args = std::string("kind=mesh ") + c.args + " vertices=" + Join(quad) + " normals=" + Join(quadNormals) +
                                 " indices=" + Join(c.indices);
        const ModelRecords model = RunAgainstModel(go, args, true);
        if (c.picks[0] != '\0')
        {
            const auto picks = model.With("picks").at(0);
            std::string joined;
            for (size_t k = 1; k < picks.size(); ++k)
                joined += (k > 1 ? " " : "") + picks[k];
            EXPECT_EQ(joined, c.picks);
        }
        DestroyLegacyTestObjects();
        DestroySingleObject(mesh);
    }
}

TEST_F(LegacyEmission, UnusableTrianglesLeaveZeroedParticlesThatTheAnimatorRemoves)
{
    const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        GfxPrimitiveType topology;
    };
    // Fewer than 3 indices of a strip, a strip of only degenerate triangles, lines. (The mesh's
    // setters refuse a list whose count is not a multiple of 3; stored data is guarded the same way.)
    const Case cases[] = {{"two-index strip", {0, 1}, kPrimitiveTriangleStrip},
                          {"degenerate strip", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip},
                          {"lines", {0, 1, 2, 3}, kPrimitiveLines}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& go = MakeLegacyObject("Mesh", {"MeshParticleEmitter", "ParticleAnimator"});
        MeshParticleEmitter& emitter = ComponentOf<MeshParticleEmitter>(go);
        Mesh* mesh = MakeMesh(quad, {}, c.indices, c.topology);
        emitter.SetMesh(PPtr<Mesh>(mesh));
        emitter.SetInterpolateTriangles(true);
        emitter.Emit(5, 1.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(emitter.GetParticles()[size_t(i)].energy, 0.0f);
        ComponentOf<ParticleAnimator>(go).UpdateAnimator(emitter.GetParticles(), emitter.GetInfo(), 0.01f);
        EXPECT_EQ(emitter.GetParticleCount(), 0);
        DestroyLegacyTestObjects();
        DestroySingleObject(mesh);
    }
}

TEST_F(LegacyEmission, TheFrameThresholdAndSimulate)
{
    GameObject& go = MakeLegacyObject("Shot", {"EllipsoidParticleEmitter", "ParticleAnimator"});
    ParticleEmitter& emitter = ComponentOf<ParticleEmitter>(go);
    emitter.SetOneShot(true);
    emitter.SetMinEmission(6);
    emitter.SetMaxEmission(6);
    EXPECT_TRUE(emitter.IsInEmitterList());
    // Below 0.0001 s the hook does nothing at all.
    TestFrameDeltaTime() = 0.00009f;
    ParticleEmitter::UpdateAllParticleSystems();
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    // Simulate with 0 runs one update: the burst, nothing aged.
    emitter.UpdateParticleSystem(0.0f);
    ASSERT_EQ(emitter.GetParticleCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(emitter.GetParticles()[size_t(i)].energy, 3.0f + 0.00009f + 0.001f);
    // No second burst while any particle lives.
    emitter.UpdateParticleSystem(0.5f);
    EXPECT_EQ(emitter.GetParticleCount(), 6);
    // A disabled emitter keeps its particles frozen.
    emitter.SetEnabled(false);
    emitter.UpdateParticleSystem(10.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 6);
}

TEST_F(LegacyEmission, ScriptAccessToTheParticles)
{
    GameObject& go = MakeLegacyObject("Access", {"EllipsoidParticleEmitter"});
    ParticleEmitter& emitter = ComponentOf<ParticleEmitter>(go);
    {
        // 20000 written: one error, the first 16250 taken, those with positive energy kept in order.
        LogCapture log;
        std::vector<ManagedParticle> in(20000);
        for (size_t i = 0; i < in.size(); ++i)
        {
            in[i] = ManagedParticle{};
            in[i].position = Vector3f(float(i), 0, 0);
            in[i].energy = i % 3 == 0 ? 0.0f : 1.0f;
            in[i].startEnergy = i % 5 == 0 ? 4.0f : 0.5f;
            in[i].rotation = 90.0f;
            in[i].color[0] = 1.0f;
            in[i].color[3] = 0.5f;
        }
        emitter.WriteParticles(in.data(), int(in.size()));
        EXPECT_EQ(log.Count("You are assigning more than 16250 particles"), 1u);
        int kept = 0;
        for (int i = 0; i < 16250; ++i)
            kept += i % 3 != 0;
        ASSERT_EQ(emitter.GetParticleCount(), kept);
        EXPECT_EQ(emitter.GetParticles()[0].position.x, 1.0f);
        EXPECT_EQ(emitter.GetParticles()[1].position.x, 2.0f);
        EXPECT_EQ(emitter.GetParticles()[2].position.x, 4.0f);
        EXPECT_EQ(emitter.GetParticles()[3].startEnergy, 4.0f) << "the larger of energy and start energy";
        EXPECT_EQ(emitter.GetParticles()[1].startEnergy, 1.0f);
        EXPECT_NEAR(emitter.GetParticles()[0].rotation, 1.5707964f, 1e-6f);
        EXPECT_EQ(emitter.GetParticles()[0].color.GetUInt32(), 0x800000FFu);
        EXPECT_EQ(emitter.GetInfo().aabb.GetMin().x, 0.0f) << "dropped particles still count in the bounds";
        EXPECT_EQ(emitter.GetInfo().aabb.GetMax().x, 16249.0f);
    }
    {
        // A full array ignores one more particle.
        emitter.EmitOne(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 2.0f, ColorRGBA32(1, 2, 3, 4), 0, 0);
        std::vector<ManagedParticle> full(16250);
        for (ManagedParticle& p : full)
            p.energy = 1.0f;
        emitter.WriteParticles(full.data(), 16250);
        emitter.EmitOne(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 2.0f, ColorRGBA32(1, 2, 3, 4), 0, 0);
        EXPECT_EQ(emitter.GetParticleCount(), 16250);
        emitter.Emit(10, 1.0f);
        EXPECT_EQ(emitter.GetParticleCount(), 16250);
    }
    {
        // Reading: a bad range logs and writes nothing; start + count is tested without overflow.
        emitter.ClearParticles();
        emitter.EmitOne(Vector3f(1, 2, 3), Vector3f(4, 5, 6), 0.5f, 2.0f, ColorRGBA32(255, 0, 51, 255), 180.0f, -90.0f);
        ManagedParticle out[2] = {};
        out[0].size = -7.0f;
        LogCapture log;
        struct Range
        {
            int start, count;
        };
        for (const Range& r : {Range{0, 2}, Range{-1, 1}, Range{1, INT_MAX}, Range{INT_MAX, INT_MAX}, Range{0, -1}})
            EXPECT_FALSE(emitter.ReadParticles(out, r.start, r.count));
        EXPECT_EQ(log.Count("Reading out of bounds particles"), 5u);
        EXPECT_EQ(out[0].size, -7.0f);
        ASSERT_TRUE(emitter.ReadParticles(out, 0, 1));
        EXPECT_EQ(out[0].velocity.y, 5.0f);
        EXPECT_NEAR(out[0].rotation, 180.0f, 1e-4f);
        EXPECT_NEAR(out[0].angularVelocity, -90.0f, 1e-4f);
        EXPECT_FLOAT_EQ(out[0].color[2], 0.2f);
        EXPECT_EQ(out[0].startEnergy, 2.0f);
    }
}

TEST_F(LegacyEmission, ListMembershipFollowsActivityAndTurningEmissionOnRecentres)
{
    GameObject& go = MakeLegacyObject("Listed", {"EllipsoidParticleEmitter"});
    ParticleEmitter& emitter = ComponentOf<ParticleEmitter>(go);
    const size_t before = ParticleEmitter::GetActiveEmitterCount();
    EXPECT_TRUE(emitter.IsInEmitterList());
    go.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(emitter.IsInEmitterList());
    EXPECT_EQ(ParticleEmitter::GetActiveEmitterCount(), before - 1);
    // Emission on an inactive object still creates particles; the hook does not update them.
    emitter.Emit(3, 1.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    go.Activate();
    EXPECT_TRUE(emitter.IsInEmitterList());

    // Turning emission on puts both emitter positions where the transform is.
    go.QueryComponentTransform()->SetPosition(Vector3f(5, 6, 7));
    emitter.SetEmit(false);
    emitter.SetEmit(true);
    EXPECT_EQ(emitter.GetEmitterPosition(), Vector3f(5, 6, 7));
    EXPECT_EQ(emitter.GetPreviousEmitterPosition(), Vector3f(5, 6, 7));
}

TEST_F(LegacyEmission, ASingleModeSceneLoadRestartsEveryGenerator)
{
    const uint32_t first[4] = {ParticleEmitter::GetEmissionRand().Get(), EllipsoidParticleEmitter::GetRand().Get(),
                               MeshParticleEmitter::GetRand().Get(), ParticleAnimator::GetRand().Get()};
    for (int i = 0; i < 7; ++i)
        ParticleEmitter::GetEmissionRand().Get(), EllipsoidParticleEmitter::GetRand().Get(), MeshParticleEmitter::GetRand().Get(),
            ParticleAnimator::GetRand().Get();
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Invoke();
    EXPECT_EQ(ParticleEmitter::GetEmissionRand().Get(), first[0]);
    EXPECT_EQ(EllipsoidParticleEmitter::GetRand().Get(), first[1]);
    EXPECT_EQ(MeshParticleEmitter::GetRand().Get(), first[2]);
    EXPECT_EQ(ParticleAnimator::GetRand().Get(), first[3]);
    EXPECT_EQ(Rand(5).Get(), first[0]);
}

// A mesh filter's new mesh (shared or instantiated) is also the mesh emitter's on its game object,
// and the emitter's systematic picks then walk that mesh's vertices; nothing else is written (an
// ellipsoid emitter beside a filter, a filter alone, the filter's load).
TEST_F(LegacyEmission, AMeshFilterGivesItsMeshToTheMeshEmitterBesideIt)
{
    ResetLegacyParticleState();
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> line = {5, 0, 0, 6, 0, 0, 7, 0, 0};
    Mesh* first = MakeMesh(square, {}, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    Mesh* second = MakeMesh(line, {}, {0, 1, 2}, kPrimitiveTriangles);
    GameObject& go = MakeLegacyObject("Filtered", {"MeshParticleEmitter", "MeshFilter"});
    MeshParticleEmitter& emitter = ComponentOf<MeshParticleEmitter>(go);
    MeshFilter& filter = ComponentOf<MeshFilter>(go);
    emitter.SetSystematic(true);
    emitter.SetMinEnergy(5.0f);
    emitter.SetMaxEnergy(5.0f);
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), 0);
    filter.SetSharedMesh(PPtr<Mesh>(first));
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), first->GetInstanceID());
    emitter.Emit(5, 1.0f / 0.03f);
    ASSERT_EQ(emitter.GetParticleCount(), 5);
    const int picks[5] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(emitter.GetParticles()[size_t(i)].position[a], square[size_t(picks[i] * 3 + a)]) << "particle " << i;
    filter.SetInstantiatedMesh(second);
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), second->GetInstanceID());
    emitter.ClearParticles();
    emitter.Emit(2, 1.0f / 0.03f);
    ASSERT_EQ(emitter.GetParticleCount(), 2);
    EXPECT_EQ(emitter.GetParticles()[0].position.x, 6.0f) << "the systematic cursor goes on from 1 on the new mesh";
    EXPECT_EQ(emitter.GetParticles()[1].position.x, 7.0f);
    // The emitter's own mesh stays until the filter's changes again; an empty filter empties it.
    emitter.SetMesh(PPtr<Mesh>(first));
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), first->GetInstanceID());
    filter.SetSharedMesh(PPtr<Mesh>());
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), 0);
    // Beside an ellipsoid emitter, or alone, a filter writes nothing.
    GameObject& ellipsoid = MakeLegacyObject("Ellipsoid", {"EllipsoidParticleEmitter", "MeshFilter"});
    ComponentOf<MeshFilter>(ellipsoid).SetSharedMesh(PPtr<Mesh>(first));
    EXPECT_EQ(ComponentOf<MeshFilter>(ellipsoid).GetSharedMesh().GetInstanceID(), first->GetInstanceID());
    GameObject& alone = MakeLegacyObject("Alone", {"MeshFilter"});
    ComponentOf<MeshFilter>(alone).SetSharedMesh(PPtr<Mesh>(second));
    DestroyLegacyTestObjects();
    DestroySingleObject(first);
    DestroySingleObject(second);
}
