// The collision module against the physics worlds, on fake physics modules: a ground (y <= h) and
// a dynamic sphere answering sphere sweeps. One high-quality step against the independent float32
// model (Tests/Data/collision_model.py: swept candidates, an interior start, a local-space system);
// the medium-quality budget window moving on and wrapping; low quality querying one frame in five
// without dynamic colliders; the cache answering particles outside the window (and nothing for an
// empty cell); the cache key against an independent MurmurHash64A (Tests/Data/cache_key.py); the
// 2D path's segments and records; hit records out of the batch or repeated ignored.
#include "Particles/Tests/ParticleTestSupport.h"

#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/ParticleSystemState.h"
#include "Particles/WorldCollisionCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{
const int32_t kGroundID = 1000, kGroundBody = 1002, kSphereID = 2000;

// The ground y <= h (static) and a sphere (dynamic). Rays of every call are kept.
class FakeWorld : public IRaycast
{
public:
    float groundY = 0.0f;
    Vector3f sphereCentre{100, 0, 0};
    float sphereRadius = 1.0f;
    // Extra records after the real ones: one out of the batch and a repeat of the first.
    bool corrupt = false;
    struct Call
    {
        std::vector<BatchedRaycast> rays;
        bool dynamic;
        int layerMask, shapes;
        bool interior;
    };
    std::vector<Call> calls;
    std::mutex lock;

    bool SweepGround(const BatchedRaycast& ray, bool interior, BatchedRaycastResult& out) const
    {
        const Vector3f a = ray.start, b = ray.end;
        if (a.y - ray.radius < groundY)
        {
            if (!interior)
                return false;
            out.point = Vector3f(a.x, groundY, a.z);
        }
        else if (b.y - ray.radius <= groundY && a.y != b.y)
        {
            const float t = (a.y - ray.radius - groundY) / (a.y - b.y);
            out.point = a + (b - a) * t;
            out.point.y = groundY;
        }
        else
            return false;
        out.normal = Vector3f(0, 1, 0);
        out.colliderInstanceID = kGroundID;
        out.bodyInstanceID = kGroundBody;
        return true;
    }
    bool SweepSphere(const BatchedRaycast& ray, BatchedRaycastResult& out) const
    {
        const Vector3f d = ray.end - ray.start, m = ray.start - sphereCentre;
        const float reach = sphereRadius + ray.radius;
        const float a = Dot(d, d), b = Dot(m, d), c = Dot(m, m) - reach * reach;
        if (a <= 0.0f || c < 0.0f || b * b - a * c < 0.0f)
            return false;
        const float t = (-b - std::sqrt(b * b - a * c)) / a;
        if (t < 0.0f || t > 1.0f)
            return false;
        const Vector3f centre = ray.start + d * t;
        out.normal = (centre - sphereCentre) / reach;
        out.point = sphereCentre + out.normal * sphereRadius;
        out.colliderInstanceID = out.bodyInstanceID = kSphereID;
        return true;
    }
    int BatchClosestHits(const dynamic_array<BatchedRaycast>& rays, BatchedRaycastResult* results, int layerMask, bool includeDynamic,
                         int shapeCapacity, int, bool interior) override
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(Call{std::vector<BatchedRaycast>(rays.begin(), rays.end()), includeDynamic, layerMask, shapeCapacity, interior});
        int written = 0;
        for (size_t r = 0; r < rays.size(); ++r)
        {
            BatchedRaycastResult hit;
            if ((includeDynamic && SweepSphere(rays[r], hit)) || SweepGround(rays[r], interior, hit))
            {
                hit.index = int(r);
                results[written++] = hit;
            }
        }
        if (corrupt && written > 0 && written + 2 <= int(rays.size()))
        {
            BatchedRaycastResult bad = results[0];
            bad.normal = Vector3f(1, 0, 0);
            results[written++] = bad;  // the same ray again
            bad.index = int(rays.size());
            results[written++] = bad;  // no such ray
        }
        return written;
    }
    void BatchAnyHit(dynamic_array<BatchedRaycastAnyHit>&, Collider* const*, int) override {}
    bool Raycast(const Ray&, float, int, int, RaycastHit&) override { return false; }
    int RaycastAll(const Ray&, float, int, int, dynamic_array<RaycastHit>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

// The 2D path: the segments as handed over, one record per segment that reaches below y = 0.
class FakeWorld2D : public IPhysics2D
{
public:
    std::vector<BatchedRaycast> segments;
    int layerMask = 0, lastIndex = -1;
    void Simulate() override {}
    void Interpolate() override {}
    MonoObject* CreateCollision2DObject(void*) override { return nullptr; }
    bool GetRayIntersectionFirst(const Ray&, float, int, void*) override { return false; }
    GameObject* GetHitGameObject(const void*) override { return nullptr; }
    int CollideParticles(const void* in, void* out, int mask, int last) override
    {
        const BatchedRaycast* rays = static_cast<const BatchedRaycast*>(in);
        BatchedRaycastResult* records = static_cast<BatchedRaycastResult*>(out);
        segments.assign(rays, rays + last + 1);
        layerMask = mask;
        lastIndex = last;
        int written = 0;
        for (int i = 0; i <= last; ++i)
            if (rays[i].end.y - rays[i].radius <= 0.0f)
                records[written++] = BatchedRaycastResult{int(rays[i].reserved), Vector3f(rays[i].end.x, 0, rays[i].end.z), Vector3f(0, 1, 0),
                                                          kGroundID, kGroundID};
        return written;
    }
    int GetCollidersFromInstanceIDs(const int*, Collider2D**, int) override { return 0; }
    void TestParticlesInColliders(void*, Collider2D* const*, int) override {}
};

struct WorldParticle
{
    Vector3f p, v;
    float size;
};

struct WorldCollisionFixture : ::testing::Test
{
    ScopedParticleClock clock;
    FakeWorld world;
    FakeWorld2D world2D;
    IRaycast* savedRaycast = GetRaycastInterface();
    IPhysics2D* saved2D = GetIPhysics2D();
    WorldCollisionFixture()
    {
        SetRaycastInterface(&world);
        SetIPhysics2D(nullptr);
    }
    ~WorldCollisionFixture() override
    {
        if (ParticleSystemManager* m = GetParticleSystemManagerPtr())
            m->raycastBudgetOverride = -1;
        SetRaycastInterface(savedRaycast);
        SetIPhysics2D(saved2D);
        DestroyParticleSystemObjects();
    }

    // A quiet world-collision system playing the given particles (still unless given a velocity).
    ParticleSystem& Make(int quality, const std::vector<WorldParticle>& particles, bool local = false, float turnZ = 0.0f,
                         Vector3f position = Vector3f(0, 0, 0))
    {
        ParticleSystem& s = CreateParticleSystemObject("world collider");
        s.GetParameters().randomSeed = 4242;
        s.GetParameters().autoRandomSeed = false;
        s.GetParameters().moveWithTransform = local;
        s.GetEmissionModule().rate.SetConstant(0.0f);
        s.GetEmissionModule().burstCount = 0;
        s.GetInitialModule().gravityModifier = 0.0f;
        s.GetInitialModule().maxNumParticles = 1000;
        Transform* t = s.GetGameObject().QueryComponentTransform();
        t->SetPosition(position);
        const float half = turnZ * float(M_PI) / 360.0f;
        t->SetRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
        CollisionModule& m = s.GetCollisionModule();
        m.enabled = true;
        m.type = kCollisionWorld;
        m.quality = quality;
        m.m_Bounce.SetConstant(0.5f);
        m.m_Dampen.SetConstant(0.1f);
        m.collisionMessages = true;
        s.Play();
        clock.Frame(0.02f);
        std::vector<Particle> records(particles.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            Particle& r = records[i];
            std::memset(static_cast<void*>(&r), 0, sizeof(r));
            r.position = particles[i].p;
            r.velocity = particles[i].v;
            r.size = Vector3f(particles[i].size, particles[i].size, particles[i].size);
            r.color = 0xFFFFFFFFu;
            r.startLifetime = r.remainingLifetime = 100.0f;
        }
        s.SetParticles(records.data(), int(records.size()));
        world.calls.clear();
        return s;
    }
    void Budget(int rays) { GetParticleSystemManagerPtr()->raycastBudgetOverride = rays; }
};

std::string Vec(const Vector3f& v)
{
    std::ostringstream o;
    o.precision(9);
    o << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return o.str();
}
}  // namespace

// One high-quality step: every particle swept; the hits equal the model's, including an interior
// start (its contact time before the step: only a swept candidate collides) and a local-space
// system (rays in world space, events in world space).
TEST_F(WorldCollisionFixture, HighQualityStepsEqualTheIndependentModel)
{
    struct Case
    {
        const char* name;
        bool interior, local;
        float turnZ;
        Vector3f position;
        std::vector<WorldParticle> particles;
    };
    const std::vector<Case> cases = {
        {"falling through, staying above, moving along", true, false, 0, Vector3f(0, 0, 0),
         {{Vector3f(0, 0.6f, 0), Vector3f(1, -20, 0), 0.5f}, {Vector3f(1, 2, 0), Vector3f(0, -3, 0), 0.5f},
          {Vector3f(2, 0.3f, 0), Vector3f(3, 0, 1), 0.5f}, {Vector3f(3, 0.4f, 0), Vector3f(0, -20, 2), 1.0f}}},
        {"an interior start collides only with interior collisions", true, false, 0, Vector3f(0, 0, 0),
         {{Vector3f(0, 0.1f, 0), Vector3f(0, -1, 0), 0.5f}, {Vector3f(1, 0.15f, 0), Vector3f(0, 2, 0), 0.5f}}},
        {"without interior collisions", false, false, 0, Vector3f(0, 0, 0),
         {{Vector3f(0, 0.1f, 0), Vector3f(0, -1, 0), 0.5f}, {Vector3f(1, 0.6f, 0), Vector3f(0, -20, 0), 0.5f}}},
        {"local space", true, true, 20, Vector3f(0.5f, 1, 0),
         {{Vector3f(0, -0.5f, 0), Vector3f(0.5f, -30, 0), 0.5f}, {Vector3f(1, -1.0f, 0), Vector3f(0, -10, 0.5f), 0.5f},
          {Vector3f(-1, 3, 0), Vector3f(0, 1, 0), 0.5f}}},
    };
    std::ostringstream json;
    json << "[";
    std::vector<std::vector<std::vector<float>>> outcomes;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const Case& c = cases[k];
        ParticleSystem& s = Make(kCollisionQualityHigh, c.particles, c.local, c.turnZ, c.position);
        s.GetCollisionModule().interiorCollisions = c.interior;
        json << (k ? ", " : "") << "{\"seed\": 4242, \"dt\": 0.02, \"radiusScale\": 1, \"bounce\": 0.5, \"dampen\": 0.1, \"loss\": 0, "
             << "\"minKill\": 0, \"maxKill\": 10000, \"world\": [0, " << kGroundID << ", " << kGroundBody << ", "
             << (c.interior ? "true" : "false") << ", true], \"localToWorld\": [";
        const Matrix4x4f& m = s.GetState().localToWorld;
        for (int r = 0; r < 4; ++r)
            for (int i = 0; i < 4; ++i)
                json << (r + i ? ", " : "") << m.Get(r, i);
        json << "], \"local\": " << (c.local ? "true" : "false") << ", \"particles\": [";
        for (size_t i = 0; i < c.particles.size(); ++i)
            json << (i ? ", " : "") << "[" << Vec(c.particles[i].p) << ", " << Vec(c.particles[i].v) << ", [0, 0, 0], " << c.particles[i].size
                 << ", 0, 0.01]";
        json << "]}";
        clock.Frame(0.02f);
        ASSERT_EQ(1u, world.calls.size()) << c.name;
        EXPECT_EQ(c.particles.size(), world.calls[0].rays.size()) << "every particle swept";
        EXPECT_TRUE(world.calls[0].dynamic);
        EXPECT_EQ(-1, world.calls[0].layerMask);
        EXPECT_EQ(256, world.calls[0].shapes);
        std::vector<std::vector<float>> out;
        const ParticleBuffer& b = s.GetParticleBuffer();
        for (size_t i = 0; i < b.GetCount(); ++i)
        {
            std::vector<float> row;
            for (int ch : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ,
                           kParticleAgePercent})
                row.push_back(b.Channel(ch)[i]);
            out.push_back(row);
        }
        out.push_back({});
        for (const ParticleCollisionEvent& e : s.GetParticleBuffer().GetCollisionEvents())
            out.push_back({e.intersection.x, e.intersection.y, e.intersection.z, e.normal.x, e.normal.y, e.normal.z, e.velocity.x, e.velocity.y,
                           e.velocity.z, float(e.colliderInstanceID), float(e.receiverInstanceID)});
        outcomes.push_back(out);
        s.Stop();
        s.Clear();
    }
    json << "]";
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / ("particle_world_" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << json.str();
    std::istringstream model(RunParticleModel("collision_model.py", "< '" + file.string() + "'"));
    std::filesystem::remove(file);
    size_t hits = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(cases[k].name);
        const std::vector<std::vector<float>>& out = outcomes[k];
        std::string word;
        size_t n = 0, m = 0;
        ASSERT_TRUE(model >> word >> n);
        ASSERT_EQ("particles", word);
        ASSERT_LT(n, out.size());
        ASSERT_TRUE(out[n].empty()) << "particle count";
        for (size_t i = 0; i < n; ++i)
            for (size_t v = 0; v < 7; ++v)
            {
                float expected = 0;
                model >> expected;
                EXPECT_NEAR(expected, out[i][v], 1e-4f * (1 + std::fabs(expected))) << "particle " << i << " value " << v;
            }
        ASSERT_TRUE(model >> word >> m);
        ASSERT_EQ("events", word);
        ASSERT_EQ(m, out.size() - n - 1);
        for (size_t i = 0; i < m; ++i)
        {
            const std::vector<float>& e = out[n + 1 + i];
            for (size_t v = 0; v < 9; ++v)
            {
                float expected = 0;
                model >> expected;
                EXPECT_NEAR(expected, e[v], 1e-4f * (1 + std::fabs(expected))) << "event " << i << " value " << v;
            }
            int32_t receiver = 0;
            model >> receiver;
            EXPECT_EQ(float(kGroundID), e[9]);
            EXPECT_EQ(float(receiver), e[10]) << "the body receives";
        }
        hits += m;
    }
    // The table is not empty: a fall through and an interior start in the first case, both interior
    // starts in the second (one moving away), the fall only in the third, two in the fourth.
    EXPECT_EQ(7u, hits);
}

// Medium quality with a budget of 10 rays and 100 particles: each frame the next 10 particles are
// queried in order, the cursor wrapping to the first after the end; the others ask the cache.
TEST_F(WorldCollisionFixture, TheMediumQualityWindowMovesOnAndWraps)
{
    std::vector<WorldParticle> particles;
    for (int i = 0; i < 100; ++i)
        particles.push_back({Vector3f(float(i), 5, 0), Vector3f(0, 0, 0.01f), 0.2f});
    ParticleSystem& s = Make(kCollisionQualityMedium, particles);
    Budget(10);
    for (int frame = 0; frame < 12; ++frame)
    {
        clock.Frame(0.02f);
        ASSERT_EQ(size_t(frame + 1), world.calls.size());
        const std::vector<BatchedRaycast>& rays = world.calls.back().rays;
        ASSERT_EQ(10u, rays.size()) << "frame " << frame;
        const int first = (frame % 10) * 10;
        for (size_t r = 0; r < rays.size(); ++r)
        {
            EXPECT_EQ(float(first) + float(r), rays[r].start.x) << "frame " << frame;
            EXPECT_EQ(uint32_t(r), rays[r].reserved);
            // Re-aimed along the motion, four cells long.
            EXPECT_NEAR(2.0f, Magnitude(rays[r].end - rays[r].start), 1e-5f);
        }
        EXPECT_TRUE(world.calls.back().dynamic);
    }
    EXPECT_EQ(100, s.GetParticleCount());
    EXPECT_EQ(0u, s.GetCollisionModule().cache.Size()) << "nothing hit";
}

// Low quality: the frame after a query frame and the three after it query nothing, and the
// queries leave the dynamic colliders out.
TEST_F(WorldCollisionFixture, LowQualityQueriesOneFrameInFiveWithoutDynamicColliders)
{
    std::vector<WorldParticle> particles;
    for (int i = 0; i < 8; ++i)
        particles.push_back({Vector3f(float(i), 5, 0), Vector3f(0, 0, 0.01f), 0.2f});
    Make(kCollisionQualityLow, particles);
    Budget(100);
    std::vector<int> queried;
    for (int frame = 0; frame < 16; ++frame)
    {
        const size_t before = world.calls.size();
        clock.Frame(0.02f);
        if (world.calls.size() > before)
        {
            queried.push_back(frame);
            EXPECT_FALSE(world.calls.back().dynamic);
            EXPECT_EQ(8u, world.calls.back().rays.size());
        }
    }
    ASSERT_GE(queried.size(), 3u);
    for (size_t k = 1; k < queried.size(); ++k)
        EXPECT_EQ(5, queried[k] - queried[k - 1]);
    EXPECT_LT(queried[0], 5);
}

// The cache answers the particles outside the window: a particle in the cell and direction class
// of an earlier hit collides without a query; one in an empty cell does not; a cached plane whose
// contact lies outside the step (not swept) is left alone.
TEST_F(WorldCollisionFixture, TheCacheAnswersParticlesOutsideTheWindow)
{
    // Particle 0 is queried and hits the ground; 1 shares its cell and direction (cached: hits);
    // 2 is in another cell (no entry); 3 shares the cell but is still far above (contact after the step).
    const std::vector<WorldParticle> particles = {{Vector3f(0.1f, 0.4f, 0.1f), Vector3f(0, -10, 0), 0.5f},
                                                  {Vector3f(0.3f, 0.42f, 0.2f), Vector3f(0, -10, 0), 0.5f},
                                                  {Vector3f(3.1f, 0.4f, 0.1f), Vector3f(0, -10, 0), 0.5f},
                                                  {Vector3f(0.2f, 1.9f, 0.3f), Vector3f(0, -10, 0), 0.5f}};
    ParticleSystem& s = Make(kCollisionQualityMedium, particles);
    Budget(1);
    clock.Frame(0.02f);
    ASSERT_EQ(1u, world.calls.size());
    ASSERT_EQ(1u, world.calls[0].rays.size());
    EXPECT_EQ(1u, s.GetCollisionModule().cache.Size());
    const dynamic_array<ParticleCollisionEvent>& events = s.GetParticleBuffer().GetCollisionEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_NEAR(0.1f, events[0].intersection.x, 1e-6f);
    EXPECT_NEAR(0.25f, events[0].intersection.y, 1e-5f);
    EXPECT_NEAR(0.3f, events[1].intersection.x, 1e-6f);
    EXPECT_NEAR(0.25f, events[1].intersection.y, 1e-5f);
    for (const ParticleCollisionEvent& e : events)
    {
        EXPECT_EQ(kGroundID, e.colliderInstanceID);
        EXPECT_EQ(kGroundBody, e.receiverInstanceID);
    }
    const ParticleBuffer& b = s.GetParticleBuffer();
    EXPECT_GT(b.Channel(kParticleVelocityY)[1], 0.0f) << "the cached particle bounced";
    EXPECT_LT(b.Channel(kParticleVelocityY)[2], 0.0f) << "an empty cell";
    EXPECT_LT(b.Channel(kParticleVelocityY)[3], 0.0f) << "contact after the step";
    // A copy of the module keeps the cache.
    CollisionModule copy(s.GetCollisionModule());
    CachedCollisionPlane entry;
    const Vector3f from(0.1f, 0.4f, 0.1f);
    ASSERT_TRUE(copy.cache.Lookup(WorldCollisionCache::Key(from, Vector3f(0, -1, 0), 0.5f), entry));
    EXPECT_EQ(kGroundID, entry.colliderInstanceID);
    EXPECT_NEAR(1.0f, entry.plane.normal.y, 1e-6f);
}

// The 2D path: the particles' segments (index, from, to, radius) and the last index go to the 2D
// physics module; its records bounce the particles.
TEST_F(WorldCollisionFixture, TwoDimensionalCollisionsGoThroughThe2DPhysics)
{
    SetRaycastInterface(nullptr);
    SetIPhysics2D(&world2D);
    const std::vector<WorldParticle> particles = {{Vector3f(0, 0.3f, 0), Vector3f(0, -15, 0), 0.2f},
                                                  {Vector3f(1, 3, 0), Vector3f(0, -10, 0), 0.2f}};
    ParticleSystem& s = Make(kCollisionQualityHigh, particles);
    s.GetCollisionModule().collisionMode = kCollision2D;
    s.GetCollisionModule().collidesWith.m_Bits = 0x5u;
    clock.Frame(0.02f);
    ASSERT_EQ(2u, world2D.segments.size());
    EXPECT_EQ(1, world2D.lastIndex);
    EXPECT_EQ(5, world2D.layerMask);
    EXPECT_EQ(1u, world2D.segments[1].reserved);
    EXPECT_NEAR(0.1f, world2D.segments[0].radius, 1e-7f);
    EXPECT_NEAR(0.3f, world2D.segments[0].start.y, 1e-6f);
    EXPECT_NEAR(0.0f, world2D.segments[0].end.y, 1e-6f);
    ASSERT_EQ(1u, s.GetParticleBuffer().GetCollisionEvents().size());
    EXPECT_NEAR(0.1f, s.GetParticleBuffer().GetCollisionEvents()[0].intersection.y, 1e-5f);
    EXPECT_GT(s.GetParticleBuffer().Channel(kParticleVelocityY)[0], 0.0f);
    // The 3D mode without the physics module collides with nothing.
    s.GetCollisionModule().collisionMode = kCollision3D;
    s.GetParticleBuffer().Channel(kParticleVelocityY)[1] = -200.0f;
    clock.Frame(0.02f);
    EXPECT_EQ(0u, s.GetParticleBuffer().GetCollisionEvents().size());
}

// Hit records are checked: one out of the batch and a second one for a ray change nothing.
TEST_F(WorldCollisionFixture, HitRecordsOutOfTheBatchOrRepeatedAreIgnored)
{
    world.corrupt = true;
    const std::vector<WorldParticle> particles = {{Vector3f(0, 0.3f, 0), Vector3f(0, -15, 0), 0.2f},
                                                  {Vector3f(1, 3, 0), Vector3f(0, -1, 0), 0.2f},
                                                  {Vector3f(2, 3, 0), Vector3f(0, -1, 0), 0.2f}};
    ParticleSystem& s = Make(kCollisionQualityHigh, particles);
    clock.Frame(0.02f);
    const dynamic_array<ParticleCollisionEvent>& events = s.GetParticleBuffer().GetCollisionEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_NEAR(1.0f, events[0].normal.y, 1e-6f) << "the first record of the ray";
    EXPECT_EQ(0.0f, events[0].intersection.x);
}

// The cache key against the independent model, over cells on both sides of 0, y cells four times
// taller, the six direction classes with their ties, and coordinates beyond the int32 range.
TEST(WorldCollisionCache, KeysEqualTheIndependentMurmurHash)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float rows[][7] = {
        {0, 0, 0, 1, 0, 0, 0.5f},         {0.49f, 1.99f, 0.49f, -1, 0, 0, 0.5f}, {-0.01f, -0.01f, -0.01f, 0, 1, 0, 0.5f},
        {3.7f, -9.2f, 12.5f, 0, -2, 1, 0.25f}, {100, 7, -3, 0, 0, 3, 1},            {-100, -7, 3, 0.5f, 0.5f, -3, 1},
        {1, 1, 1, 2, 2, 2, 0.1f},         {1, 1, 1, -2, 2, 2, 0.1f},              {1, 1, 1, 0, 2, 2, 0.1f},
        {1e12f, -1e12f, 5, 1, 0, 0, 0.5f}, {inf, 0, -inf, 0, 1, 0, 0.5f},          {nan, 2, 2, 0, 0, -1, 0.5f},
        {1, 2, 3, 0, 0, 0, 0.5f},
    };
    std::ostringstream input;
    input.precision(9);
    for (const auto& r : rows)
        input << r[0] << " " << r[1] << " " << r[2] << " " << r[3] << " " << r[4] << " " << r[5] << " " << r[6] << "\n";
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / ("particle_cache_keys_" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << input.str();
    std::istringstream model(RunParticleModel("cache_key.py", "< '" + file.string() + "'"));
    std::filesystem::remove(file);
    std::vector<uint64_t> keys;
    for (const auto& r : rows)
    {
        uint64_t expected = 0;
        ASSERT_TRUE(model >> expected);
        const uint64_t key = WorldCollisionCache::Key(Vector3f(r[0], r[1], r[2]), Vector3f(r[3], r[4], r[5]), r[6]);
        EXPECT_EQ(expected, key) << r[0] << " " << r[1] << " " << r[2] << " / " << r[3] << " " << r[4] << " " << r[5];
        keys.push_back(key);
    }
    // The same cell with another direction differs only in the class bits.
    EXPECT_EQ(keys[6] ^ keys[7], uint64_t(0 ^ 1));
    EXPECT_EQ(keys[6] ^ keys[8], uint64_t(0 ^ 2));

    // Insert overwrites, lookup of an absent key finds nothing, the map's reserved key works.
    WorldCollisionCache cache;
    CachedCollisionPlane entry{Plane(Vector3f(0, 1, 0), 2.0f), 7, 8}, found;
    EXPECT_FALSE(cache.Lookup(keys[0], found));
    cache.Insert(keys[0], entry);
    entry.colliderInstanceID = 9;
    cache.Insert(keys[0], entry);
    cache.Insert(~uint64_t(0), entry);
    ASSERT_TRUE(cache.Lookup(keys[0], found));
    EXPECT_EQ(9, found.colliderInstanceID);
    ASSERT_TRUE(cache.Lookup(~uint64_t(0), found));
    EXPECT_EQ(2u, cache.Size());
    for (uint64_t i = 0; i < 200; ++i)
        cache.Insert(i * 0x9E3779B97F4A7C15ull, entry);
    EXPECT_EQ(202u, cache.Size());
}
