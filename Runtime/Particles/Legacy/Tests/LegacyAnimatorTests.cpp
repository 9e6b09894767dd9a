// The animator's rules (damping per second, growth, the packed colour blend against the model's
// words, autodestruct, stopSimulation) and the world collider on an analytic floor, checked against
// the model's step (bounce, lift, kill speeds, energy loss) and its two messages per bounce.
#include "LegacyParticleTestSupport.h"

#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
LegacyParticle MakeParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, float startEnergy)
{
    LegacyParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}

class LegacyAnimator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLegacyParticleState();
        go = &MakeLegacyObject("Animated", {"EllipsoidParticleEmitter", "ParticleAnimator"});
        emitter = &ComponentOf<ParticleEmitter>(*go);
        animator = &ComponentOf<ParticleAnimator>(*go);
        emitter->SetEmit(false);
    }
    void TearDown() override { DestroyLegacyTestObjects(); }
    void Add(const LegacyParticle& p) { emitter->GetParticles().push_back(p); }
    void Step(float dt) { animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), dt); }

    GameObject* go = nullptr;
    ParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
};
}  // namespace

TEST_F(LegacyAnimator, DampingHalvesTheSpeedEverySecondWhateverTheFrameRate)
{
    animator->SetDamping(0.5f);
    animator->SetDoesAnimateColor(false);
    for (int frames : {1, 4, 10, 30})
    {
        SCOPED_TRACE(frames);
        emitter->ClearParticles();
        Add(MakeParticle(Vector3f(0, 0, 0), Vector3f(4, 0, -2), 1, 100, 100));
        for (int i = 0; i < frames; ++i)
            Step(1.0f / float(frames));
        EXPECT_NEAR(emitter->GetParticles()[0].velocity.x, 2.0f, 2e-5f);
        EXPECT_NEAR(emitter->GetParticles()[0].velocity.z, -1.0f, 2e-5f);
        EXPECT_NEAR(emitter->GetParticles()[0].energy, 99.0f, 1e-4f);
    }
}

TEST_F(LegacyAnimator, SizeGrowthAndTheLargestParticleSize)
{
    struct Case
    {
        float grow, maxEnergy, expectSize, expectMax;
    };
    // 1 doubles per second (maxEnergy 3: 8 × maxSize); -1 zeroes sizes while the largest stays maxSize.
    const Case cases[] = {{1.0f, 3.0f, 2.0f, 8.0f * 0.4f}, {-1.0f, 3.0f, 0.0f, 0.4f}, {0.0f, 2.0f, 1.0f, 0.4f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.grow);
        emitter->ClearParticles();
        animator->SetSizeGrow(c.grow);
        emitter->SetMaxSize(0.4f);
        emitter->SetMaxEnergy(c.maxEnergy);
        emitter->UpdateParticleSystem(0.0f);  // the info from the fields
        Add(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 10, 10));
        Step(0.5f);
        Step(0.5f);
        EXPECT_NEAR(emitter->GetParticles()[0].size, c.expectSize, 1e-5f);
        EXPECT_NEAR(emitter->GetInfo().maxParticleSize, c.expectMax, 1e-5f);
    }
}

TEST_F(LegacyAnimator, ThePackedColourBlendIsTheModelsWordForWord)
{
    // Word pairs and weights, including wrap-around channels (b below a) and the ends 0 and 255.
    const char* triples = "0AFFFFFF,B4FFFFFF,255,B4FFFFFF,0AFFFFFF,128,FF000000,00FF00FF,77,12345678,87654321,0,00000000,FFFFFFFF,255,"
                          "80FF0080,7F00FF7F,200,DEADBEEF,01020304,13";
    const auto words = RunLegacyModel(std::string("blend triples=") + triples).With("blend");
    std::vector<std::string> parts;
    std::stringstream in(triples);
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(part);
    ASSERT_EQ(words.size() * 3, parts.size());
    for (size_t k = 0; k < words.size(); ++k)
    {
        const uint32_t a = uint32_t(std::stoul(parts[3 * k], nullptr, 16)), b = uint32_t(std::stoul(parts[3 * k + 1], nullptr, 16));
        const uint32_t w = uint32_t(std::stoul(parts[3 * k + 2]));
        EXPECT_EQ(BlendPackedColor(a, b, w), uint32_t(std::stoul(words[k][1], nullptr, 16))) << parts[3 * k] << " " << parts[3 * k + 1] << " " << w;
    }

    // On a particle: just born it shows colour 1 moved 255/256 of the way toward colour 0; a start
    // energy of 0 uses the last segment too; without colour animation the colour stays.
    const ColorRGBA32 keys[5] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 128, 64, 32), ColorRGBA32(9, 9, 9, 9), ColorRGBA32(1, 2, 3, 4),
                                 ColorRGBA32(50, 60, 70, 80)};
    for (int i = 0; i < 5; ++i)
        animator->SetColorKey(i, keys[i]);
    Add(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1, 2.0f + 0.01f + 0.001f, 2.0f));
    Add(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1, 1.0f, 0.0f));
    Step(0.01f);
    const uint32_t born = BlendPackedColor(keys[1].GetUInt32(), keys[0].GetUInt32(), 255);
    EXPECT_EQ(emitter->GetParticles()[0].color.GetUInt32(), born);
    EXPECT_EQ(emitter->GetParticles()[1].color.GetUInt32(), born);
    animator->SetDoesAnimateColor(false);
    emitter->GetParticles()[0].color = ColorRGBA32(7, 8, 9, 10);
    Step(0.01f);
    EXPECT_EQ(emitter->GetParticles()[0].color, ColorRGBA32(7, 8, 9, 10));
    // The default keys: white with alpha 10, 180, 255, 180, 10.
    ParticleAnimator& fresh = ComponentOf<ParticleAnimator>(MakeLegacyObject("Fresh", {"ParticleAnimator"}));
    const uint32_t defaults[5] = {0x0AFFFFFFu, 0xB4FFFFFFu, 0xFFFFFFFFu, 0xB4FFFFFFu, 0x0AFFFFFFu};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fresh.GetColorKey(i).GetUInt32(), defaults[i]);
}

TEST_F(LegacyAnimator, StopSimulationFreezesParticlesWhileEmissionGoesOn)
{
    animator->SetStopSimulation(true);
    emitter->SetEmit(true);
    emitter->SetMinEmission(100);
    emitter->SetMaxEmission(100);
    emitter->UpdateParticleSystem(0.1f);
    const int count = emitter->GetParticleCount();
    ASSERT_GT(count, 0);
    const LegacyParticle first = emitter->GetParticles()[0];
    const MinMaxAABB bounds = emitter->GetInfo().aabb;
    emitter->UpdateParticleSystem(0.1f);
    EXPECT_GT(emitter->GetParticleCount(), count);
    EXPECT_EQ(std::memcmp(&emitter->GetParticles()[0], &first, sizeof(first)), 0) << "nothing aged or moved";
    EXPECT_GE(emitter->GetInfo().aabb.GetMax().x, bounds.GetMax().x);
    // An update longer than every life empties the array in one pass.
    animator->SetStopSimulation(false);
    emitter->SetEmit(false);
    Step(100.0f);
    EXPECT_EQ(emitter->GetParticleCount(), 0);
}

TEST_F(LegacyAnimator, AutodestructDestroysTheObjectOnceTheEffectIsOver)
{
    DelayedCallManager* calls = NewObject<DelayedCallManager>();
    SetManagerInContext(kDelayedCallManager, calls);
    struct Case
    {
        const char* name;
        bool oneShot, turnOffEmission, playing;
        bool destroyed;
    };
    const Case cases[] = {
        // The burst arms the state; the update after the last particle died destroys, with no second burst.
        {"one shot", true, false, true, true},
        // Emission turned off after emitting: destroyed once the array is empty, particles seen or not.
        {"emission off", false, true, true, true},
        // Not while the world is not playing.
        {"not playing", true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetLegacyParticleState(0.03f, c.playing);
        GameObject& shot = MakeLegacyObject("Shot", {"EllipsoidParticleEmitter", "ParticleAnimator"});
        ParticleEmitter& e = ComponentOf<ParticleEmitter>(shot);
        ParticleAnimator& a = ComponentOf<ParticleAnimator>(shot);
        a.SetAutodestruct(true);
        EXPECT_EQ(a.GetAutodestructState(), 1);
        e.SetOneShot(c.oneShot);
        e.SetMinEnergy(0.2f);
        e.SetMaxEnergy(0.2f);
        e.SetMinEmission(5);
        e.SetMaxEmission(5);
        if (c.turnOffEmission)
        {
            e.UpdateParticleSystem(0.0f);  // emitted (nothing: 0 s of emission), then off
            e.ClearParticles();
            e.SetEmit(false);
        }
        else
        {
            e.UpdateParticleSystem(0.05f);
            EXPECT_EQ(e.GetParticleCount(), 5);
            EXPECT_EQ(a.GetAutodestructState(), 2);
            e.UpdateParticleSystem(0.3f);  // every particle dies
            EXPECT_EQ(e.GetParticleCount(), 0);
        }
        EXPECT_EQ(calls->GetQueuedCallCount(), 0u);
        e.UpdateParticleSystem(0.05f);
        // Armed and over: no second burst; while the world is not playing a one-shot bursts again.
        EXPECT_EQ(e.GetParticleCount(), c.destroyed ? 0 : 5) << "second burst";
        EXPECT_EQ(calls->GetQueuedCallCount(), c.destroyed ? 1u : 0u);
        const int id = shot.GetInstanceID();
        calls->ClearAll();
        if (c.destroyed)
        {
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
            ForgetLegacyTestObject(&shot);
        }
        // Setting autodestruct again re-arms a state of 2.
        if (!c.destroyed)
        {
            EXPECT_EQ(a.GetAutodestructState(), 2);
            a.SetAutodestruct(true);
            EXPECT_EQ(a.GetAutodestructState(), 1);
        }
        DestroyLegacyTestObjects();
    }
    SetManagerInContext(kDelayedCallManager, nullptr);
    DestroySingleObject(calls);
}

namespace
{
// The physics world of the tests: the floor y = 0 of one game object, hit from above only.
class FloorRaycast : public IRaycast
{
public:
    explicit FloorRaycast(GameObject* floor) : m_Floor(floor) {}
    int BatchClosestHits(const dynamic_array<BatchedRaycast>&, BatchedRaycastResult*, int, bool, int, int, bool) override { return 0; }
    void BatchAnyHit(dynamic_array<BatchedRaycastAnyHit>&, Collider* const*, int) override {}
    bool Raycast(const Ray& ray, float maxDistance, int layerMask, int, RaycastHit& hit) override
    {
        ++rays;
        lastMask = layerMask;
        if ((layerMask & 1) == 0 || ray.direction.y >= 0.0f || ray.origin.y < 0.0f)
            return false;
        const float distance = -ray.origin.y / ray.direction.y;
        if (distance > maxDistance)
            return false;
        hit = RaycastHit{};
        hit.point = ray.GetPoint(distance);
        hit.point.y = 0.0f;
        hit.normal = Vector3f(0, 1, 0);
        hit.distance = distance;
        return true;
    }
    int RaycastAll(const Ray&, float, int, int, dynamic_array<RaycastHit>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return m_Floor; }
    int rays = 0;
    int lastMask = 0;

private:
    GameObject* m_Floor;
};

std::string Floats(const std::vector<float>& values)
{
    std::ostringstream out;
    out.precision(9);
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    return out.str();
}
}  // namespace

TEST(LegacyCollider, BouncesOffTheFloorAsTheModelSays)
{
    ResetLegacyParticleState();
    GameObject& floor = MakeLegacyObject("Floor", {"WorldParticleCollider"});
    GameObject& go = MakeLegacyObject("Sparks", {"EllipsoidParticleEmitter", "WorldParticleCollider"});
    ParticleEmitter& emitter = ComponentOf<ParticleEmitter>(go);
    WorldParticleCollider& collider = ComponentOf<WorldParticleCollider>(go);
    FloorRaycast physics(&floor);
    SetRaycastInterface(&physics);
    struct Case
    {
        const char* name;
        float bounce, loss, minKill;
        bool messages;
        std::vector<float> particles;  // px py pz vx vy vz size energy
        int kept;
    };
    const float dt = 0.1f;
    const Case cases[] = {
        // Falling onto the floor: half speed back up, 0.51 × size above the hit.
        {"bounce 0.5", 0.5f, 0.0f, 0.0f, true, {0.3f, -0.05f, 0.2f, 1.0f, -3.0f, 0.5f, 0.4f, 5.0f}, 1},
        // Kill speed 2: a bounced speed of 1.9 dies, one of 2 stays (bounce 1, speeds 1.9 and 2).
        {"kill speeds", 1.0f, 0.0f, 2.0f, false, {0, -0.1f, 0, 0, -1.9f, 0, 0.2f, 5.0f, 4, -0.1f, 0, 0, -2.0f, 0, 0.2f, 5.0f}, 1},
        // An energy loss equal to the remaining energy kills at the first bounce; a resting particle and
        // one above the floor never collide; the moved particle is tested next.
        {"energy and rest", 0.8f, 2.0f, 0.0f, false,
         {1, -0.1f, 0, 0, -2, 0, 0.2f, 2.0f, 2, 0.5f, 0, 0, 0, 0, 0.2f, 3.0f, 3, 2.0f, 0, 0, -1, 0, 0.2f, 3.0f, 5, -0.2f, 0, 0.5f, -3, 0, 0.3f, 7.0f},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CollisionMessages().clear();
        collider.SetBounceFactor(c.bounce);
        collider.SetCollisionEnergyLoss(c.loss);
        collider.SetMinKillVelocity(c.minKill);
        collider.SetSendCollisionMessage(c.messages);
        emitter.ClearParticles();
        for (size_t k = 0; k + 8 <= c.particles.size(); k += 8)
        {
            const float* v = &c.particles[k];
            emitter.GetParticles().push_back(MakeParticle(Vector3f(v[0], v[1], v[2]), Vector3f(v[3], v[4], v[5]), v[6], v[7], v[7]));
        }
        collider.UpdateParticleCollider(emitter.GetParticles(), emitter.GetInfo(), dt);
        char args[128];
        std::snprintf(args, sizeof(args), "collide bounce=%.9g loss=%.9g minKill=%.9g dt=%.9g particles=", c.bounce, c.loss, c.minKill, dt);
        const ModelRecords model = RunLegacyModel(args + Floats(c.particles));
        const auto kept = model.With("c");
        ASSERT_EQ(emitter.GetParticleCount(), int(kept.size()));
        EXPECT_EQ(emitter.GetParticleCount(), c.kept);
        for (size_t i = 0; i < kept.size(); ++i)
        {
            const LegacyParticle& p = emitter.GetParticles()[i];
            const float got[8] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.size, p.energy};
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(got[k], std::strtof(kept[i][size_t(1 + k)].c_str(), nullptr), 1e-5f) << "particle " << i << " value " << k;
        }
        // Two messages per bounce, one to each game object, each naming the other.
        const int messages = c.messages ? std::stoi(model.With("messages").at(0).at(1)) : 0;
        ASSERT_EQ(int(CollisionMessages().size()), messages);
        if (messages == 2)
        {
            EXPECT_EQ(CollisionMessages()[0].receiver, &go);
            EXPECT_EQ(CollisionMessages()[0].other, &floor);
            EXPECT_EQ(CollisionMessages()[1].receiver, &floor);
            EXPECT_EQ(CollisionMessages()[1].other, &go);
        }
    }
    // A layer mask of 0 lets everything pass; the mask reaches the world as given.
    emitter.ClearParticles();
    emitter.GetParticles().push_back(MakeParticle(Vector3f(0, -0.1f, 0), Vector3f(0, -2, 0), 0.2f, 5, 5));
    collider.SetCollidesWith(0);
    collider.UpdateParticleCollider(emitter.GetParticles(), emitter.GetInfo(), dt);
    EXPECT_EQ(physics.lastMask, 0);
    EXPECT_EQ(emitter.GetParticles()[0].velocity.y, -2.0f);
    // Local space: world positions in, local ones back (the transform's scale does not scale the ray).
    collider.SetCollidesWith(0xFFFFFFFFu);
    collider.SetBounceFactor(1.0f);
    collider.SetMinKillVelocity(0.0f);
    collider.SetCollisionEnergyLoss(0.0f);
    Transform& t = *go.QueryComponentTransform();
    t.SetPosition(Vector3f(0, 1, 0));
    t.SetLocalScale(Vector3f(3, 3, 3));
    emitter.GetInfo().useWorldSpace = false;
    emitter.ClearParticles();
    emitter.GetParticles().push_back(MakeParticle(Vector3f(0, -1.1f, 0), Vector3f(0, -2, 0), 0.2f, 5, 5));
    collider.UpdateParticleCollider(emitter.GetParticles(), emitter.GetInfo(), dt);
    EXPECT_NEAR(emitter.GetParticles()[0].position.y, -1.0f + 0.102f, 1e-5f);
    EXPECT_NEAR(emitter.GetParticles()[0].velocity.y, 2.0f, 1e-5f);
    // Without a physics module the collider does nothing.
    SetRaycastInterface(nullptr);
    const int rays = physics.rays;
    collider.UpdateParticleCollider(emitter.GetParticles(), emitter.GetInfo(), dt);
    EXPECT_EQ(physics.rays, rays);
    DestroyLegacyTestObjects();
}
