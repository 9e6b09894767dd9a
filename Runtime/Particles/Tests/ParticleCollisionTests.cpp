// The collision module against planes, one step of a playing system compared with the independent
// float32 model (Tests/Data/collision_model.py): bounce, dampen and energy loss (constants and a
// random pair), the kill speeds, a particle exactly at its radius and one just beyond, one inside
// the radius moving away, the animated velocity, a local-space system whose events are reported in
// world space; collision sub-emitter requests (the child's particles); the planes' preparation.
#include "Particles/Tests/ParticleTestSupport.h"

#include "Objects/Transform/Transform.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Start values of one particle in the simulation space of its system. The age is in percent and
// inv is the reciprocal of the start lifetime: 10 and 0.5 mean a tenth of a two-second life is
// over.
struct CollisionParticle
{
    Vector3f p, v;
    float size, age, inv;
};

// One system setup with its particles. Make turns it into a playing system and CaseJSON into the
// model's input, so a new field has to be handled in both.
struct CollisionCase
{
    const char* name;
    float bounce[2], dampen, loss;  // bounce: equal ends for a constant
    float minKill, maxKill;
    bool local;
    float turnZ;  // the system's rotation about z (degrees) and its position
    Vector3f position;
    float animatedX;  // the velocity module's constant x (0: module off)
    std::vector<CollisionParticle> particles;
};

// The plane y = 0 of a transform at the origin, the plane x = 4 facing -x (second slot).
struct CollisionFixture : ::testing::Test
{
    ScopedParticleClock clock;
    // The destructor body runs before the members are destroyed, so the clock still exists while
    // the objects are removed.
    ~CollisionFixture() override { DestroyParticleSystemObjects(); }

    // Builds the two plane objects and the colliding system, and returns with the particles in
    // place and no step taken on them. The caller's next Frame is the step under test. The floor
    // and wall come back through the references because callers need their instance ids.
    ParticleSystem& Make(const CollisionCase& c, Transform*& floor, Transform*& wall)
    {
        ParticleSystem& floorObject = CreateParticleSystemObject("floor");
        // The floor and the wall are particle system objects used for their transforms alone. They
        // are stopped and taken from the manager so that they play no part in the frames.
        floorObject.Stop();
        floorObject.RemoveFromManager();
        floor = floorObject.GetGameObject().QueryComponentTransform();
        ParticleSystem& wallObject = CreateParticleSystemObject("wall");
        wallObject.Stop();
        wallObject.RemoveFromManager();
        wall = wallObject.GetGameObject().QueryComponentTransform();
        wall->SetPosition(Vector3f(4, 0, 0));
        // A turn of 90 degrees about z, written with the half angle of 45 degrees. It takes the up
        // axis (0, 1, 0) to (-1, 0, 0), which with the position x = 4 gives the plane -x + 4 = 0
        // that CaseJSON writes out.
        wall->SetRotation(Quaternionf(0, 0, std::sin(float(M_PI) / 4), std::cos(float(M_PI) / 4)));  // up turned to -x
        ParticleSystem& s = CreateParticleSystemObject("collider");
        // The same seed stands in CaseJSON. The random bounce pair can match the model only while
        // both agree and the automatic seed stays off.
        s.GetParameters().randomSeed = 4242;
        s.GetParameters().autoRandomSeed = false;
        s.GetParameters().moveWithTransform = c.local;
        // With no rate and no bursts the buffer holds just the particles set below, so its indices
        // match those of the case. Gravity is off so that it does not alter the velocities.
        s.GetEmissionModule().rate.SetConstant(0.0f);
        s.GetEmissionModule().burstCount = 0;
        s.GetInitialModule().gravityModifier = 0.0f;
        s.GetInitialModule().maxNumParticles = 100;
        Transform* t = s.GetGameObject().QueryComponentTransform();
        t->SetPosition(c.position);
        // Half the angle in radians, as a quaternion needs it: 30 degrees become 30 * pi / 360 =
        // 0.2618, which is 15 degrees.
        const float half = c.turnZ * float(M_PI) / 360.0f;
        t->SetRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
        if (c.animatedX != 0.0f)
        {
            s.GetVelocityModule().enabled = true;
            s.GetVelocityModule().x.SetConstant(c.animatedX);
            s.GetVelocityModule().y.SetConstant(0.0f);
            s.GetVelocityModule().z.SetConstant(0.0f);
        }
        CollisionModule& m = s.GetCollisionModule();
        m.enabled = true;
        m.type = kCollisionPlanes;
        m.planes[0] = PPtr<Transform>(floor);
        m.planes[1] = PPtr<Transform>(wall);
        // Equal ends mean a constant. CaseJSON makes the same comparison, so the engine and the
        // model get the same kind of value.
        if (c.bounce[0] == c.bounce[1])
            m.m_Bounce.SetConstant(c.bounce[0]);
        else
        {
            m.m_Bounce.minMaxState = kMinMaxRandomConstants;
            m.m_Bounce.scalar = 1.0f;
            // Both curves are flat, with the same value at 0 and 1, so the bounce depends on the
            // random pick between them and not on the particle's age.
            const KeyframeTpl<float> lo[2] = {KeyframeTpl<float>(0, c.bounce[0]), KeyframeTpl<float>(1, c.bounce[0])};
            const KeyframeTpl<float> hi[2] = {KeyframeTpl<float>(0, c.bounce[1]), KeyframeTpl<float>(1, c.bounce[1])};
            m.m_Bounce.minCurve.Assign(lo, lo + 2);
            m.m_Bounce.maxCurve.Assign(hi, hi + 2);
            // The curves and the mode were written directly, so the value is rebuilt once both are
            // complete.
            m.m_Bounce.Rebuild();
        }
        m.m_Dampen.SetConstant(c.dampen);
        m.m_EnergyLossOnCollision.SetConstant(c.loss);
        m.minKillSpeed = c.minKill;
        m.maxKillSpeed = c.maxKill;
        m.collisionMessages = true;
        s.Play();
        // This frame passes while the system is still empty. The particles go in afterwards, so
        // they have not moved when the caller starts the step it measures.
        clock.Frame(0.02f);
        std::vector<Particle> records(c.particles.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            Particle& r = records[i];
            std::memset(static_cast<void*>(&r), 0, sizeof(r));
            r.position = c.particles[i].p;
            r.velocity = c.particles[i].v;
            r.size = Vector3f(c.particles[i].size, c.particles[i].size, c.particles[i].size);
            r.color = 0xFFFFFFFFu;
            // A placeholder lifetime. The loop after SetParticles replaces the age and the
            // reciprocal derived from it.
            r.startLifetime = r.remainingLifetime = 1.0f;
        }
        s.SetParticles(records.data(), int(records.size()));
        ParticleBuffer& b = s.GetParticleBuffer();
        for (size_t i = 0; i < records.size(); ++i)
        {
            // Written straight into the channels so that the buffer starts with the very floats
            // the model is given, with no rounding from a conversion through lifetimes.
            b.Channel(kParticleAgePercent)[i] = c.particles[i].age;
            b.Channel(kParticleInvStartLifetime)[i] = c.particles[i].inv;
        }
        return s;
    }
};

std::string Vec(const Vector3f& v)
{
    std::ostringstream o;
    // Nine significant digits bring any 32-bit float back unchanged. With the default of six, the
    // height just above 1 would be printed as 1 and the near miss would turn into a hit.
    o.precision(9);
    o << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return o.str();
}

// One case as the model's JSON (the two planes in world space with the transforms' ids).
std::string CaseJSON(const CollisionCase& c, const ParticleSystem& s, const Transform& floor, const Transform& wall)
{
    std::ostringstream o;
    o.precision(9);
    // The seed and the time step repeat the constants used by Make and by the tests' Frame calls,
    // and have to change together with them.
    o << "{\"seed\": 4242, \"dt\": 0.02, \"radiusScale\": 1, \"bounce\": ";
    if (c.bounce[0] == c.bounce[1])
        o << c.bounce[0];
    else
        o << "[" << c.bounce[0] << ", " << c.bounce[1] << "]";
    // The planes are spelled out as normal, distance and instance id, not read from the
    // transforms, so they must be kept in line with the floor and wall that Make sets up.
    o << ", \"dampen\": " << c.dampen << ", \"loss\": " << c.loss << ", \"minKill\": " << c.minKill << ", \"maxKill\": " << c.maxKill
      << ", \"planes\": [[0, 1, 0, 0, " << floor.GetInstanceID() << "], [-1, 0, 0, 4, " << wall.GetInstanceID() << "]], \"localToWorld\": [";
    const Matrix4x4f& m = s.GetState().localToWorld;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            o << (r + k ? ", " : "") << m.Get(r, k);
    o << "], \"local\": " << (c.local ? "true" : "false") << ", \"particles\": [";
    for (size_t i = 0; i < c.particles.size(); ++i)
    {
        const CollisionParticle& q = c.particles[i];
        o << (i ? ", " : "") << "[" << Vec(q.p) << ", " << Vec(q.v) << ", [" << c.animatedX << ", 0, 0], " << q.size << ", " << q.age << ", "
          << q.inv << "]";
    }
    o << "]}";
    return o.str();
}
}  // namespace

TEST_F(CollisionFixture, PlaneCollisionsEqualTheIndependentModel)
{
    // y0 = 1 with vy = -25 ends the 0.02 s step at y = 0.5, the radius of a size-1 particle.
    const float justAbove = std::nextafter(1.0f, 2.0f);
    // Each case lists the bounce pair, dampen, loss, kill speeds, local flag, turn, position,
    // animated x and particles. In the first, particle 0 moves from y = 0.3 to 0.26, under its
    // radius of 0.5; particle 1 stays far above the floor at 1.96; particle 2 reaches x = 3.86,
    // past the 3.6 that its radius of 0.4 leaves before the wall.
    const std::vector<CollisionCase> cases = {
        {"default bounce", {1, 1}, 0, 0, 0, 10000, false, 0, Vector3f(0, 0, 0), 0,
         {{Vector3f(0, 0.3f, 0), Vector3f(1, -2, 0), 1, 10, 0.5f}, {Vector3f(1, 2, 0), Vector3f(0, -2, 0), 1, 10, 0.5f},
          {Vector3f(3.8f, 1, 0), Vector3f(3, 0.5f, 0), 0.8f, 20, 0.5f}}},
        {"exactly at the radius, just beyond, moving away inside", {1, 1}, 0, 0, 0, 10000, false, 0, Vector3f(0, 0, 0), 0,
         {{Vector3f(0, 1, 0), Vector3f(0, -25, 0), 1, 0, 0.5f}, {Vector3f(1, justAbove, 0), Vector3f(0, -25, 0), 1, 0, 0.5f},
          {Vector3f(2, 0.2f, 0), Vector3f(0, 1, 0), 1, 0, 0.5f}}},
        {"bounce 0, dampen, energy loss", {0, 0}, 0.5f, 0.25f, 0, 10000, false, 0, Vector3f(0, 0, 0), 0,
         {{Vector3f(0, 0.2f, 0), Vector3f(2, -3, 1), 1, 10, 1}, {Vector3f(1, 0.1f, 0), Vector3f(0, -1, 0), 1, 80, 1},
          {Vector3f(2, 0.4f, 0), Vector3f(-1, -1, 0), 1, 50, 1}}},
        {"random bounce pair and animated velocity", {0.2f, 0.8f}, 0, 0, 0, 10000, false, 0, Vector3f(0, 0, 0), 0.5f,
         {{Vector3f(0, 0.3f, 0), Vector3f(0, -2, 0), 1, 0, 1}, {Vector3f(1, 0.3f, 0), Vector3f(0, -4, 0), 1, 0, 1},
          {Vector3f(2, 0.3f, 0), Vector3f(0, -6, 0), 1, 0, 1}, {Vector3f(3, 0.3f, 0), Vector3f(0, -8, 0), 1, 0, 1}}},
        {"kill speeds", {1, 1}, 0, 0, 2.5f, 5, false, 0, Vector3f(0, 0, 0), 0,
         {{Vector3f(0, 0.3f, 0), Vector3f(0, -2, 0), 1, 0, 1}, {Vector3f(1, 0.3f, 0), Vector3f(0, -3, 0), 1, 0, 1},
          {Vector3f(2, 0.3f, 0), Vector3f(0, -6, 0), 1, 0, 1}, {Vector3f(3, 5, 0), Vector3f(0, -6, 0), 1, 0, 1}}},
        {"every moving collider dies at max kill speed 0", {1, 1}, 0, 0, 0, 0, false, 0, Vector3f(0, 0, 0), 0,
         {{Vector3f(0, 0.3f, 0), Vector3f(0, -2, 0), 1, 0, 1}, {Vector3f(1, 3, 0), Vector3f(0, -2, 0), 1, 0, 1}}},
        {"local space, events in world space", {0.7f, 0.7f}, 0.1f, 0, 0, 10000, true, 30, Vector3f(0.5f, 1, 0), 0,
         {{Vector3f(0, -0.6f, 0), Vector3f(0.5f, -2, 0), 1, 0, 1}, {Vector3f(1, -1.2f, 0), Vector3f(0, -2, 0.5f), 1, 0, 1},
          {Vector3f(-1, 0, 0), Vector3f(0, 1, 0), 1, 0, 1}}},
    };
    std::ostringstream json;
    json << "[";
    // Results wait here until all cases have run, because the model is started once for the whole
    // list. Each particle row has seven values and each event row nine; receivers runs parallel to
    // events.
    struct Outcome
    {
        std::vector<std::vector<float>> particles, events;
        std::vector<int32_t> receivers;
    };
    std::vector<Outcome> outcomes;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        Transform *floor = nullptr, *wall = nullptr;
        ParticleSystem& s = Make(cases[k], floor, wall);
        // Written before the step, so the model starts from the same matrix and particles as the
        // engine.
        json << (k ? ", " : "") << CaseJSON(cases[k], s, *floor, *wall);
        clock.Frame(0.02f);
        Outcome out;
        const ParticleBuffer& b = s.GetParticleBuffer();
        for (size_t i = 0; i < b.GetCount(); ++i)
        {
            std::vector<float> row;
            // The order of these channels is the order in which the model's numbers are read back
            // below.
            for (int c : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ,
                          kParticleAgePercent})
                row.push_back(b.Channel(c)[i]);
            out.particles.push_back(row);
        }
        for (const ParticleCollisionEvent& e : s.GetParticleBuffer().GetCollisionEvents())
        {
            out.events.push_back({e.intersection.x, e.intersection.y, e.intersection.z, e.normal.x, e.normal.y, e.normal.z, e.velocity.x,
                                  e.velocity.y, e.velocity.z});
            out.receivers.push_back(e.receiverInstanceID);
        }
        outcomes.push_back(out);
        // The systems exist until the fixture is destroyed, so each one is stopped and emptied
        // before the next case advances the shared clock.
        s.Stop();
        s.Clear();
    }
    json << "]";
    // The process id keeps test processes that run side by side from writing to the same file.
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / ("particle_collision_" + std::to_string(getpid()) + ".json");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the model reads it.
    std::ofstream(file) << json.str();
    std::istringstream model(RunParticleModel("collision_model.py", "< '" + file.string() + "'"));
    std::filesystem::remove(file);
    int collided = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(cases[k].name);
        std::string word;
        size_t n = 0, m = 0;
        // For each case the model prints the word particles, a count and the rows, then the word
        // events, a count and the rows. A wrong word or count ends the test at once, since the
        // reading would be out of step and the row index could pass the end of the results.
        ASSERT_TRUE(model >> word >> n);
        ASSERT_EQ("particles", word);
        ASSERT_EQ(n, outcomes[k].particles.size());
        for (size_t i = 0; i < n; ++i)
            for (size_t v = 0; v < 7; ++v)
            {
                float expected = 0;
                model >> expected;
                // The tolerance grows with the size of the value: 0.0001 near 0, about 0.0026 at
                // 25.
                EXPECT_NEAR(expected, outcomes[k].particles[i][v], 1e-4f * (1 + std::fabs(expected))) << "particle " << i << " value " << v;
            }
        ASSERT_TRUE(model >> word >> m);
        ASSERT_EQ("events", word);
        ASSERT_EQ(m, outcomes[k].events.size());
        for (size_t i = 0; i < m; ++i)
        {
            for (size_t v = 0; v < 9; ++v)
            {
                float expected = 0;
                model >> expected;
                EXPECT_NEAR(expected, outcomes[k].events[i][v], 1e-4f * (1 + std::fabs(expected))) << "event " << i << " value " << v;
            }
            int32_t receiver = 0;
            model >> receiver;
            EXPECT_EQ(receiver, outcomes[k].receivers[i]) << "event " << i;
        }
        collided += int(m);
    }
    // The tables are not empty: in the first case one particle hits the floor and one the wall;
    // in the second only the particle exactly at its radius hits.
    EXPECT_EQ(2u, outcomes[0].events.size());
    ASSERT_EQ(1u, outcomes[1].events.size());
    // The particles of this case start at x = 0, 1 and 2 with no sideways speed, so an event at x
    // = 0 shows which of them hit.
    EXPECT_NEAR(0.0f, outcomes[1].events[0][0], 1e-6f);
    // Guards against a comparison that passes because the engine and the model both report next to
    // nothing: the cases together must give at least 13 events.
    EXPECT_GT(collided, 12);
}

// Each collision asks the collision sub-emitter for its first burst at the particle.
TEST_F(CollisionFixture, CollisionsRecordSubEmitterRequests)
{
    const CollisionCase c = {"sub-emitter", {1, 1}, 0, 0, 0, 10000, false, 0, Vector3f(0, 0, 0), 0,
                             {{Vector3f(0, 0.3f, 0), Vector3f(0, -2, 0), 1, 0, 1}, {Vector3f(1, 0.3f, 0), Vector3f(0, -2, 0), 1, 0, 1},
                              {Vector3f(2, 3, 0), Vector3f(0, -2, 0), 1, 0, 1}}};
    Transform *floor = nullptr, *wall = nullptr;
    ParticleSystem& child = CreateParticleSystemObject("child");
    // With no rate, one burst at time 0 and equal minimum and maximum counts, a request yields
    // exactly three particles. The child is stopped and cleared, so those it holds later come from
    // the requests.
    child.GetEmissionModule().rate.SetConstant(0.0f);
    child.GetEmissionModule().burstCount = 1;
    child.GetEmissionModule().time[0] = 0.0f;
    child.GetEmissionModule().cnt[0] = child.GetEmissionModule().cntmax[0] = 3;
    child.GetParameters().playOnAwake = false;
    child.Stop();
    child.Clear();
    ParticleSystem& s = Make(c, floor, wall);
    s.GetSubModule().enabled = true;
    // Slot 2 is the one a collision triggers. It is set after Make, whose own frame ran without
    // particles, so no request is missed.
    s.GetSubModule().subEmitters[2] = PPtr<ParticleSystem>(&child);
    clock.Frame(0.02f);
    // Two particles hit the floor: two requests of three particles each, emitted where the
    // particles are after the bounce (0.26 reflected about the hit at 0.5).
    EXPECT_EQ(2u, s.GetParticleBuffer().GetCollisionEvents().size());
    // Ends the test on a wrong count, because the records read next are sized for six.
    ASSERT_EQ(6, child.GetParticleCount());
    std::vector<Particle> born(6);
    child.GetParticles(born.data(), 6);
    // Both parents hit at the same height, so one expected y serves all six particles in whatever
    // order they were born.
    for (const Particle& p : born)
        EXPECT_NEAR(0.74f, p.position.y, 1e-4f);
    s.Stop();
    s.Clear();
    child.Stop();
    child.Clear();
}

// The planes of the resolving slots in world space, unit normals, their transforms' ids; a plane
// moved into a local simulation's space.
TEST_F(CollisionFixture, PlanesArePreparedFromTheirTransforms)
{
    const CollisionCase c = {"planes", {1, 1}, 0, 0, 0, 10000, true, 90, Vector3f(0, 2, 0), 0, {}};
    Transform *floor = nullptr, *wall = nullptr;
    ParticleSystem& s = Make(c, floor, wall);
    CollisionModule& m = s.GetCollisionModule();
    // Leaves slots 1 and 2 empty and puts the wall in slot 3. The prepared array has to close the
    // gap, so the wall is expected at index 1.
    m.planes[1] = PPtr<Transform>();
    m.planes[3] = PPtr<Transform>(wall);
    // A separate state keeps the playing system's own planes out of the test. The matrix is copied
    // in because PrepareStep needs it to move the planes into local space.
    ParticleSystemState state;
    state.worldToLocal = s.GetState().worldToLocal;
    m.PreparePlanes(state);
    ASSERT_EQ(2, state.collisionPlaneCount);
    EXPECT_EQ(floor->GetInstanceID(), state.collisionPlanes[0].transformInstanceId);
    EXPECT_EQ(wall->GetInstanceID(), state.collisionPlanes[1].transformInstanceId);
    // The prepared plane satisfies normal * point + d = 0: at the wall's x = 4 this is -4 + 4.
    EXPECT_NEAR(-1.0f, state.collisionPlanes[1].plane.normal.x, 1e-6f);
    EXPECT_NEAR(4.0f, state.collisionPlanes[1].plane.d, 1e-6f);
    // In the system's space (at y = 2, turned 90 degrees about z) the floor y = 0 is x = -2, facing +x.
    m.PrepareStep(s.GetParameters(), state);
    const Plane& local = state.collisionPlanes[0].plane;
    EXPECT_NEAR(1.0f, local.normal.x, 1e-6f);
    EXPECT_NEAR(0.0f, local.normal.y, 1e-6f);
    EXPECT_NEAR(2.0f, local.d, 1e-6f);
    // The state holds the plane array, and this call gives it back and resets the pointer and the
    // count. The reference named local points into that array and must not be used from here on.
    CollisionModule::ReleasePlanes(state);
    EXPECT_EQ(nullptr, state.collisionPlanes);
    EXPECT_EQ(0, state.collisionPlaneCount);
}
