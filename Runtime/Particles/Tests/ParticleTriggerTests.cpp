// The trigger module on a fake 2D physics module (circles in the xy plane): the four actions over
// the inside, outside, enter and exit events, a particle found inside at its first test (born
// inside) entering, the colliders removed (the particles inside leave), and a particle moved into
// a removed slot carrying its own inside bit; 3D colliders (the tests' stand-in collider class, a
// fake physics world's swept spheres) and 2D ones in one module.
#include "Particles/Tests/ParticleTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Circles by instance id; a query is inside when its segment comes within a circle (radius unused,
// as in 2D).
class FakePhysics2D : public IPhysics2D
{
public:
    std::map<int32_t, std::pair<Vector3f, float>> circles;
    std::vector<std::pair<Vector3f, float>> resolved;
    void Simulate() override {}
    void Interpolate() override {}
    MonoObject* CreateCollision2DObject(void*) override { return nullptr; }
    bool GetRayIntersectionFirst(const Ray&, float, int, void*) override { return false; }
    GameObject* GetHitGameObject(const void*) override { return nullptr; }
    int CollideParticles(const void*, void*, int, int) override { return 0; }
    int GetCollidersFromInstanceIDs(const int* ids, Collider2D** out, int count) override
    {
        resolved.clear();
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            const auto at = circles.find(ids[i]);
            if (ids[i] == 0 || at == circles.end())
                continue;
            resolved.push_back(at->second);
            out[n] = reinterpret_cast<Collider2D*>(resolved.size());  // a token: its place in `resolved`
            ++n;
        }
        return n;
    }
    void TestParticlesInColliders(void* particles, Collider2D* const* colliders, int count) override
    {
        dynamic_array<TriggerQuery>& queries = *static_cast<dynamic_array<TriggerQuery>*>(particles);
        for (TriggerQuery& q : queries)
            for (int c = 0; c < count; ++c)
            {
                const std::pair<Vector3f, float>& circle = resolved[reinterpret_cast<size_t>(colliders[c]) - 1];
                const Vector3f a(q.previousPosition.x, q.previousPosition.y, 0), b(q.position.x, q.position.y, 0);
                const Vector3f d = b - a, toCentre = circle.first - a;
                const float length2 = Dot(d, d);
                const float t = length2 > 0 ? std::min(1.0f, std::max(0.0f, Dot(toCentre, d) / length2)) : 0.0f;
                if (Magnitude(a + d * t - circle.first) <= circle.second)
                    q.inside = true;
            }
    }
};

struct TriggerFixture : ::testing::Test
{
    FakePhysics2D physics;
    IPhysics2D* saved = GetIPhysics2D();
    TriggerFixture() { SetIPhysics2D(&physics); }
    ~TriggerFixture() override
    {
        SetIPhysics2D(saved);
        DestroyParticleSystemObjects();
    }

    // A quiet system with still particles at the given xy positions; its trigger module names
    // one circle (of radius 1 at the origin) through its collision shape 0.
    ParticleSystem& Make(const std::vector<Vector3f>& positions)
    {
        ParticleSystem& s = CreateParticleSystemObject("triggered");
        s.Stop();
        s.Clear();
        s.RemoveFromManager();
        std::vector<Particle> records(positions.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            std::memset(static_cast<void*>(&records[i]), 0, sizeof(Particle));
            records[i].position = positions[i];
            records[i].size = Vector3f(0.2f, 0.2f, 0.2f);
            records[i].startLifetime = records[i].remainingLifetime = 1.0f;
            records[i].randomSeed = uint32_t(i + 1);
        }
        s.SetParticles(records.data(), int(records.size()));
        TriggerModule& m = s.GetTriggerModule();
        m.enabled = true;
        m.collisionShapes[0] = PPtr<Qorva::Component>(static_cast<Qorva::Component*>(&s));
        physics.circles[s.GetInstanceID()] = {Vector3f(0, 0, 0), 1.0f};
        return s;
    }
    static std::vector<int32_t> List(ParticleSystem& s, int row)
    {
        const dynamic_array<int32_t>& list = s.GetParticleBuffer().GetTriggerIndices(row);
        return std::vector<int32_t>(list.begin(), list.end());
    }
    static void Move(ParticleSystem& s, size_t i, const Vector3f& p)
    {
        s.GetParticleBuffer().Channel(kParticlePositionX)[i] = p.x;
        s.GetParticleBuffer().Channel(kParticlePositionY)[i] = p.y;
    }
};
}  // namespace

// Particles 0 and 1 inside, 2 outside; then 0 leaves and 2 comes in: each event with its
// callback lists the right particles, with kill ends their age.
TEST_F(TriggerFixture, TheFourEventsWithCallbackAndKill)
{
    const std::vector<Vector3f> start = {Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0), Vector3f(3, 0, 0)};
    struct Case
    {
        const char* name;
        int inside, outside, enter, exit;
        std::vector<int32_t> first[4], second[4];  // the four lists after each test
        std::vector<int> killedFirst, killedSecond;
    };
    const int C = kTriggerCallback, K = kTriggerKill, I = kTriggerIgnore;
    const Case rows[] = {
        {"inside callback", C, I, I, I, {{0, 1}, {}, {}, {}}, {{1, 2}, {}, {}, {}}, {}, {}},
        {"outside callback", I, C, I, I, {{}, {2}, {}, {}}, {{}, {0}, {}, {}}, {}, {}},
        {"enter callback (found inside at the first test)", I, I, C, I, {{}, {}, {0, 1}, {}}, {{}, {}, {0, 1, 2}, {}}, {}, {}},
        {"exit callback", I, I, I, C, {{}, {}, {}, {}}, {{}, {}, {}, {0}}, {}, {}},
        {"inside kill", K, I, I, I, {{}, {}, {}, {}}, {}, {0, 1}, {}},
        {"outside kill", I, K, I, I, {{}, {}, {}, {}}, {}, {2}, {}},
        {"enter kill", I, I, K, I, {{}, {}, {}, {}}, {}, {0, 1}, {}},
        {"exit kill", I, I, I, K, {{}, {}, {}, {}}, {{}, {}, {}, {}}, {}, {0}},
    };
    for (const Case& r : rows)
    {
        SCOPED_TRACE(r.name);
        ParticleSystem& s = Make(start);
        TriggerModule& m = s.GetTriggerModule();
        m.inside = r.inside;
        m.outside = r.outside;
        m.enter = r.enter;
        m.exit = r.exit;
        s.UpdateTriggers(0, 0.02f);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(r.first[row], List(s, row)) << "first test, list " << row;
        const float* age = s.GetParticleBuffer().Channel(kParticleAgePercent);
        for (int i = 0; i < 3; ++i)
        {
            const bool killed = std::find(r.killedFirst.begin(), r.killedFirst.end(), i) != r.killedFirst.end();
            EXPECT_EQ(killed ? 100.0f : 0.0f, age[i]) << "particle " << i;
        }
        if (!r.killedFirst.empty())
            continue;
        Move(s, 0, Vector3f(5, 5, 0));
        Move(s, 2, Vector3f(0.2f, 0.3f, 0));
        s.UpdateTriggers(0, 0.02f);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(r.second[row], List(s, row)) << "second test, list " << row;
        for (int i = 0; i < 3; ++i)
        {
            const bool killed = std::find(r.killedSecond.begin(), r.killedSecond.end(), i) != r.killedSecond.end();
            EXPECT_EQ(killed ? 100.0f : 0.0f, age[i]) << "particle " << i;
        }
        s.GetParticleBuffer().ClearTriggerIndices();
    }
}

// Without colliders the particles that were inside leave: listed on exit, their bits cleared.
TEST_F(TriggerFixture, RemovedCollidersLetTheParticlesInsideLeave)
{
    ParticleSystem& s = Make({Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0.3f, 0.3f, 0)});
    s.GetTriggerModule().inside = kTriggerIgnore;
    s.GetTriggerModule().exit = kTriggerCallback;
    s.UpdateTriggers(0, 0.02f);
    ParticleBuffer& b = s.GetParticleBuffer();
    EXPECT_TRUE(b.GetInsideTriggerBit(0));
    EXPECT_FALSE(b.GetInsideTriggerBit(1));
    EXPECT_TRUE(b.GetInsideTriggerBit(2));
    physics.circles.clear();
    s.UpdateTriggers(0, 0.02f);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), List(s, kTriggerEventExit));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(b.GetInsideTriggerBit(i)) << i;
    b.ClearTriggerIndices();
}

// A particle removed by the trigger takes the last particle into its slot with that particle's
// own inside bit.
TEST_F(TriggerFixture, AParticleMovedIntoARemovedSlotKeepsItsOwnBit)
{
    ParticleSystem& s = Make({Vector3f(0, 0, 0), Vector3f(0.2f, 0, 0), Vector3f(6, 0, 0)});
    TriggerModule& m = s.GetTriggerModule();
    m.inside = kTriggerIgnore;
    m.enter = kTriggerCallback;
    m.exit = kTriggerCallback;
    s.UpdateTriggers(0, 0.02f);
    ParticleBuffer& b = s.GetParticleBuffer();
    ASSERT_TRUE(b.GetInsideTriggerBit(0));
    ASSERT_FALSE(b.GetInsideTriggerBit(2));
    b.Channel(kParticleAgePercent)[0] = 100.0f;
    s.ProcessTriggerCallback();
    ASSERT_EQ(2, s.GetParticleCount());
    EXPECT_NEAR(6.0f, b.Channel(kParticlePositionX)[0], 1e-6f);
    EXPECT_FALSE(b.GetInsideTriggerBit(0));
    EXPECT_TRUE(b.GetInsideTriggerBit(1));
    b.ClearTriggerIndices();
}


namespace
{
// Spheres by collider: an any-hit ray hits when its swept sphere comes within a given collider's.
class FakeTriggerWorld : public IRaycast
{
public:
    std::map<const Collider*, std::pair<Vector3f, float>> spheres;
    int batches = 0;
    int BatchClosestHits(const dynamic_array<BatchedRaycast>&, BatchedRaycastResult*, int, bool, int, int, bool) override { return 0; }
    void BatchAnyHit(dynamic_array<BatchedRaycastAnyHit>& rays, Collider* const* colliders, int count) override
    {
        ++batches;
        for (BatchedRaycastAnyHit& r : rays)
            for (int c = 0; c < count; ++c)
            {
                const auto at = spheres.find(colliders[c]);
                if (at == spheres.end())
                    continue;
                const Vector3f d = r.ray.end - r.ray.start, toCentre = at->second.first - r.ray.start;
                const float length2 = Dot(d, d);
                const float t = length2 > 0 ? std::min(1.0f, std::max(0.0f, Dot(toCentre, d) / length2)) : 0.0f;
                if (Magnitude(r.ray.start + d * t - at->second.first) <= at->second.second + r.ray.radius)
                    r.hit = true;
            }
    }
    bool Raycast(const Ray&, float, int, int, RaycastHit&) override { return false; }
    int RaycastAll(const Ray&, float, int, int, dynamic_array<RaycastHit>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};
}  // namespace

// One module naming a 3D collider (through its game object's transform) and the 2D circle: a
// particle inside either is inside; without the 3D world only the 2D circle counts, without the 2D
// module only the sphere; a 3D shape whose game object has no collider adds none.
TEST_F(TriggerFixture, ThreeDAndTwoDCollidersInOneModule)
{
    GameObject& sphere = CreateGameObject("Sphere", "Transform", nullptr);
    sphere.AddComponentInternal(NewObject<StandInCollider>());
    GameObject& bare = CreateGameObject("Bare", "Transform", nullptr);
    FakeTriggerWorld world;
    const Collider* collider = reinterpret_cast<const Collider*>(sphere.QueryComponentImplementation(kClassIDCollider));
    ASSERT_NE(collider, nullptr);
    world.spheres[collider] = {Vector3f(5, 0, 0), 0.5f};
    IRaycast* savedRaycast = GetRaycastInterface();
    SetRaycastInterface(&world);
    // Particles: inside the circle, inside the sphere (by its radius, 0.1, too), in neither.
    ParticleSystem& s = Make({Vector3f(0.2f, 0, 0), Vector3f(5.55f, 0, 0), Vector3f(10, 0, 0)});
    TriggerModule& m = s.GetTriggerModule();
    m.inside = kTriggerCallback;
    m.collisionShapes[1] = PPtr<Qorva::Component>(sphere.QueryComponentTransform());
    m.collisionShapes[2] = PPtr<Qorva::Component>(bare.QueryComponentTransform());
    struct Case
    {
        const char* what;
        bool world3D, module2D;
        std::vector<int32_t> inside;
    };
    const Case cases[] = {
        {"both kinds", true, true, {0, 1}},
        {"3D only", true, false, {1}},
        {"2D only", false, true, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetRaycastInterface(c.world3D ? &world : nullptr);
        SetIPhysics2D(c.module2D ? &physics : nullptr);
        s.UpdateTriggers(0, 0.02f);
        EXPECT_EQ(c.inside, List(s, kTriggerEventInside));
        s.GetParticleBuffer().ClearTriggerIndices();
    }
    EXPECT_EQ(world.batches, 2) << "one batch a sub-step with a 3D collider";
    SetRaycastInterface(savedRaycast);
    DestroyObjectHighLevel(&bare);
    DestroyObjectHighLevel(&sphere);
}

namespace
{
// The fake world of the frame test, asked by several jobs at once: spheres by collider as above,
// and a count of every collider handed to a batch that the main thread had already destroyed.
class CheckedTriggerWorld : public IRaycast
{
public:
    FakeTriggerWorld spheres;
    std::set<const Collider*> live;
    std::atomic<int> stale{0};
    std::atomic<int> batches{0};
    // The first batch waits in the middle of its job until the loading thread has added its
    // objects, so that the job's next sub-step looks its colliders up after them. Relaxed atomics:
    // the hand-over orders nothing else, as a loading thread running alongside would not.
    std::atomic<bool> held{false}, loadingGo{false}, loadingDone{false};
    int BatchClosestHits(const dynamic_array<BatchedRaycast>&, BatchedRaycastResult*, int, bool, int, int, bool) override { return 0; }
    void BatchAnyHit(dynamic_array<BatchedRaycastAnyHit>& rays, Collider* const* colliders, int count) override
    {
        ++batches;
        if (!held.exchange(true, std::memory_order_relaxed))
        {
            loadingGo.store(true, std::memory_order_relaxed);
            while (!loadingDone.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
        for (int c = 0; c < count; ++c)
            if (live.count(colliders[c]) == 0)
                ++stale;
        // The counting world's own count is not for several threads: its hits only.
        FakeTriggerWorld world;
        world.spheres = spheres.spheres;
        world.BatchAnyHit(rays, colliders, count);
    }
    bool Raycast(const Ray&, float, int, int, RaycastHit&) override { return false; }
    int RaycastAll(const Ray&, float, int, int, dynamic_array<RaycastHit>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};
}  // namespace

// Trigger systems simulate on the job workers while a loading thread adds objects to the instance-id
// map (between two sub-steps of one job); after each frame's update, where LateUpdate scripts run, the main thread moves, adds, removes
// and destroys the colliders the modules name. Every frame's jobs test the colliders as they were
// when the frame's update began, and no batch is handed a destroyed one.
TEST_F(TriggerFixture, JobsTestTheCollidersOfTheirFrameWhileTheMainThreadChangesThem)
{
    SetIPhysics2D(nullptr);
    CheckedTriggerWorld world;
    IRaycast* savedRaycast = GetRaycastInterface();
    SetRaycastInterface(&world);
    ScopedParticleClock clock;
    // Colliders of radius 0.5 on the x axis; the particles sit at x = 0 .. 9 (radius 0.1), so the
    // particle inside a collider is the one at its centre.
    auto addCollider = [&](float x) {
        GameObject& go = CreateGameObject("Shape", "Transform", nullptr);
        go.AddComponentInternal(NewObject<StandInCollider>());
        const Collider* collider = reinterpret_cast<const Collider*>(go.QueryComponentImplementation(kClassIDCollider));
        world.spheres.spheres[collider] = {Vector3f(x, 0, 0), 0.5f};
        world.live.insert(collider);
        return &go;
    };
    auto collider = [](GameObject* go) { return reinterpret_cast<const Collider*>(go->QueryComponentImplementation(kClassIDCollider)); };
    auto destroy = [&](GameObject* go) {
        world.spheres.spheres.erase(collider(go));
        world.live.erase(collider(go));
        DestroyObjectHighLevel(go);
    };
    std::vector<Vector3f> positions;
    for (int i = 0; i < 10; ++i)
        positions.push_back(Vector3f(float(i), 0, 0));
    std::vector<ParticleSystem*> systems;
    for (int k = 0; k < 6; ++k)
    {
        ParticleSystem& s = Make(positions);
        s.GetEmissionModule().enabled = false;
        s.GetTriggerModule().inside = kTriggerCallback;
        s.GetTriggerModule().collisionShapes[0] = PPtr<Qorva::Component>();
        s.Play();
        systems.push_back(&s);
    }
    auto name = [&](int slot, GameObject* go) {
        for (ParticleSystem* s : systems)
            s->GetTriggerModule().collisionShapes[slot] = go != nullptr ? PPtr<Qorva::Component>(go->QueryComponentTransform()) : PPtr<Qorva::Component>();
    };
    GameObject* a = addCollider(2);
    GameObject* b = addCollider(5);
    GameObject* c = nullptr;
    name(0, a);
    name(1, b);
    struct Frame
    {
        std::vector<int32_t> inside;
        std::function<void()> lateUpdate;
    };
    const std::vector<Frame> frames = {
        {{2, 5}, [&] { world.spheres.spheres[collider(a)].first = Vector3f(3, 0, 0); }},
        {{3, 5}, [&] { c = addCollider(7); name(2, c); }},
        {{3, 5, 7}, [&] { name(1, nullptr); }},
        {{3, 7}, [&] { destroy(a); }},
        {{7}, [&] { destroy(c); }},
        {{}, [] {}},
    };
    // The loading thread: enough new objects to grow the instance-id map at least once.
    std::vector<int> produced;
    std::thread loading([&] {
        while (!world.loadingGo.load(std::memory_order_relaxed))
            std::this_thread::yield();
        const size_t count = std::max<size_t>(4096, Object::GetLoadedObjectCount() * 4);
        for (size_t i = 0; i < count; ++i)
            produced.push_back(Object::Produce(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
        world.loadingDone.store(true, std::memory_order_relaxed);
    });
    for (size_t f = 0; f < frames.size(); ++f)
    {
        SCOPED_TRACE(f);
        // Two sub-steps a frame.
        clock.clock.deltaTime = 0.05f;
        clock.clock.currentTime += 0.05f;
        ParticleSystemManager::UpdateAll();
        if (f == 0)
            loading.join();
        for (ParticleSystem* s : systems)
            EXPECT_EQ(frames[f].inside, List(*s, kTriggerEventInside));
        frames[f].lateUpdate();
        ParticleSystemManager::EndUpdate();
    }
    EXPECT_EQ(world.stale.load(), 0);
    EXPECT_EQ(world.batches.load(), 5 * 6 * 2) << "one batch a sub-step of every system in every frame with a collider";
    for (int id : produced)
        DestroyObjectByInstanceID(id);
    destroy(b);
    SetRaycastInterface(savedRaycast);
}

// The trigger messages of a frame run scripts between the systems' finishing: the second system's
// script destroys the first (already finished: the last system moves into its place) and the last
// system's script destroys its own game object. Every system of the frame still gets its message
// once, and nothing of a destroyed system is touched afterwards.
TEST_F(TriggerFixture, ScriptsOfTheTriggerMessagesDestroyingSystemsLeaveTheOthersFinished)
{
    ScopedParticleClock clock;
    std::vector<ParticleSystem*> systems;
    std::vector<GameObject*> objects;
    for (int k = 0; k < 4; ++k)
    {
        ParticleSystem& s = Make({Vector3f(0.2f, 0, 0)});
        s.GetEmissionModule().enabled = false;
        s.GetTriggerModule().inside = kTriggerCallback;
        s.Play();
        systems.push_back(&s);
        objects.push_back(s.GetGameObjectPtr());
    }
    ParticleTestMessages().clear();
    GameObject* first = objects[0];
    GameObject* second = objects[1];
    GameObject* last = objects[3];
    ParticleTestMessageScript() = [&](ParticleSystem& s, int) {
        if (s.GetGameObjectPtr() == second)
            DestroyObjectHighLevel(first);
        else if (s.GetGameObjectPtr() == last)
            DestroyObjectHighLevel(last);
    };
    clock.Frame(0.02f);
    ParticleTestMessageScript() = nullptr;
    std::vector<GameObject*> receivers;
    for (const ParticleMessageRecord& r : ParticleTestMessages())
        receivers.push_back(r.receiver);
    EXPECT_EQ(objects, receivers);
    // The survivors go on: another frame reaches both once.
    ParticleTestMessages().clear();
    clock.Frame(0.02f);
    receivers.clear();
    for (const ParticleMessageRecord& r : ParticleTestMessages())
        receivers.push_back(r.receiver);
    EXPECT_EQ(std::vector<GameObject*>({objects[2], objects[1]}), receivers) << "the third moved into the first's place";
}
