// The kit's cloth in a kit scene: fabric cooking, a hanging grid against a plain Python integrator of
// the same scheme, motion, separation and collision constraints, inertia of the frame, sleep, and
// the scene's bookkeeping of its cloths.
#include "Platform/PhysicsKit/BulletKit.h"
#include "Platform/PhysicsKit/ClothKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A grid in the xy plane, row 0 at y = 0, rows below; quads split into (a, c, b) and (b, c, d).
struct ClothGrid
{
    int cols, rows;
    std::vector<PxClothParticle> particles;
    std::vector<uint16_t> indices;
    ClothGrid(int c, int r, float dx, float dy, bool fixTopRow) : cols(c), rows(r)
    {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                particles.push_back({PxVec3(x * dx, -y * dy, 0.0f), (fixTopRow && y == 0) ? 0.0f : 1.0f});
        for (int y = 0; y + 1 < rows; ++y)
            for (int x = 0; x + 1 < cols; ++x)
            {
                const uint16_t a = uint16_t(y * cols + x), b = uint16_t(a + 1), cc = uint16_t(a + cols), d = uint16_t(cc + 1);
                indices.insert(indices.end(), {a, cc, b, b, cc, d});
            }
    }
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
        desc.invMasses = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
        desc.triangles = {PxU32(indices.size() / 3), 6, indices.data()};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};

class ClothKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, reports);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = PxDefaultSimulationFilterShader;
        desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
        scene = physics->createScene(desc);
    }
    void TearDown() override
    {
        // Cloths and fabrics left alive go with the physics object.
        scene->release();
        physics->release();
        foundation->release();
        EXPECT_EQ(0, allocator.live);
    }
    PxCloth* Make(const ClothGrid& grid, PxClothFabric** fabricOut = nullptr)
    {
        PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0.0f, -9.81f, 0.0f), true);
        EXPECT_NE(nullptr, fabric);
        if (fabric == nullptr)
            return nullptr;
        PxCloth* cloth = physics->createCloth(PxTransform(), *fabric, grid.particles.data(), 0);
        EXPECT_NE(nullptr, cloth);
        scene->addActor(*cloth);
        if (fabricOut != nullptr)
            *fabricOut = fabric;
        return cloth;
    }
    void Step(float dt, int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            scene->simulate(dt);
            scene->fetchResults(true);
        }
    }
    // The reference tests' scheme: 120 Hz, the damping, the stiffnesses of bending, of both stretch
    // phases and of the tethers.
    static void SetScheme(PxCloth& cloth, float damping, float bending, float stretch, float tether)
    {
        cloth.setSolverFrequency(120.0f);
        cloth.setDampingCoefficient(PxVec3(damping));
        PxClothStretchConfig config;
        config.stiffness = bending;
        cloth.setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
        config.stiffness = stretch;
        cloth.setStretchConfig(PxClothFabricPhaseType::eVERTICAL, config);
        cloth.setStretchConfig(PxClothFabricPhaseType::eHORIZONTAL, config);
        PxClothTetherConfig tethers;
        tethers.stiffness = tether;
        cloth.setTetherConfig(tethers);
    }
    // The Python integrator's particles for its arguments (the output file's name comes last, or
    // before the collision sphere's arguments when `after` is given).
    static std::vector<PxVec3> Reference(const std::string& before, const std::string& after = "")
    {
        const std::string out = testing::TempDir() + "cloth_reference_" + std::to_string(getpid()) + ".txt";
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Platform/PhysicsKit/Tests/Data/cloth_reference.py" +
                                    before + " '" + out + "'" + after;
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        std::ifstream in(out);
        std::vector<PxVec3> reference;
        for (float x, y, z; in >> x >> y >> z;)
            reference.push_back(PxVec3(x, y, z));
        std::filesystem::remove(out);
        return reference;
    }
    static std::vector<PxClothParticle> Particles(PxCloth& cloth)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        std::vector<PxClothParticle> out(data->particles, data->particles + cloth.getNbParticles());
        data->unlock();
        return out;
    }

    kittest::CountingAllocator allocator;
    kittest::MessageErrors reports;
    kittest::InlineDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
};

// A 3 × 3 grid (spacing 1 across, 0.5 down; its diagonals are nearer the horizontal): 6 vertical
// edges, 6 horizontal ones and 4 diagonals, 8 inner edges for bending, a tether for each of the six
// free particles. Descriptions the kit cannot use give no fabric and a report.
TEST_F(ClothKitTest, AFabricHasAPhasePerEdgeKindAndATetherPerFreeParticle)
{
    ClothGrid grid(3, 3, 1.0f, 0.5f, true);
    PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0.0f, -9.81f, 0.0f), true);
    ASSERT_NE(nullptr, fabric);
    EXPECT_EQ(9u, fabric->getNbParticles());
    ASSERT_EQ(3u, fabric->getNbPhases());
    EXPECT_EQ(PxClothFabricPhaseType::eVERTICAL, fabric->getPhaseType(0));
    EXPECT_EQ(PxClothFabricPhaseType::eHORIZONTAL, fabric->getPhaseType(1));
    EXPECT_EQ(PxClothFabricPhaseType::eBENDING, fabric->getPhaseType(2));
    // The top row's own edges join two fixed particles and are left out: 16 - 2 stretch, 8 bending.
    EXPECT_EQ(14u + 8u, fabric->getNbSets());
    EXPECT_EQ(6u, fabric->getNbTethers());
    fabric->release();

    struct Case
    {
        const char* name;
        void (*spoil)(PxClothMeshDesc&, std::vector<uint16_t>&);
    };
    const Case cases[] = {
        {"index past the points", [](PxClothMeshDesc&, std::vector<uint16_t>& i) { i[4] = 9; }},
        {"quads", [](PxClothMeshDesc& d, std::vector<uint16_t>& i) { d.quads = {1, 8, i.data()}; }},
        {"no points", [](PxClothMeshDesc& d, std::vector<uint16_t>&) { d.points.count = 0; }},
        {"short triangle stride", [](PxClothMeshDesc& d, std::vector<uint16_t>&) { d.triangles.stride = 4; }},
    };
    for (const Case& c : cases)
    {
        ClothGrid spoilt(3, 3, 1.0f, 0.5f, true);
        PxClothMeshDesc desc = spoilt.Desc();
        c.spoil(desc, spoilt.indices);
        reports.messages.clear();
        EXPECT_EQ(nullptr, PxClothFabricCreate(*physics, desc, PxVec3(0.0f, -9.81f, 0.0f), true)) << c.name;
        EXPECT_EQ(1u, reports.messages.size()) << c.name;
    }
}

// Ten frames of a 4 × 5 grid hanging from its top row (120 Hz, damping 0.1, stretch 0.8, bending
// 0.5, tethers 0.6, so that it stretches under its own weight) against a
// double-precision Python integrator of the same scheme. The tolerance covers single against double
// precision over 20 solver iterations of a cloth about a metre across.
TEST_F(ClothKitTest, AHangingGridMovesAsTheReferenceIntegratorSays)
{
    const int cols = 4, rows = 5, frames = 10;
    const float dx = 0.3f, dy = 0.2f, dt = 1.0f / 60.0f, damping = 0.1f, bending = 0.5f, stretch = 0.8f, tether = 0.6f;
    ClothGrid grid(cols, rows, dx, dy, true);
    PxCloth* cloth = Make(grid);
    ASSERT_NE(nullptr, cloth);
    SetScheme(*cloth, damping, bending, stretch, tether);
    Step(dt, frames);
    const std::vector<PxClothParticle> simulated = Particles(*cloth);

    char args[256];
    std::snprintf(args, sizeof(args), " %d %d %.9g %.9g %d %.9g 120 %.9g %.9g %.9g %.9g", cols, rows, dx, dy, frames, dt, damping, bending,
                  stretch, tether);
    const std::vector<PxVec3> reference = Reference(args);
    ASSERT_EQ(simulated.size(), reference.size());
    float largestFall = 0.0f;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        EXPECT_NEAR(reference[i].x, simulated[i].pos.x, 2e-4f) << i;
        EXPECT_NEAR(reference[i].y, simulated[i].pos.y, 2e-4f) << i;
        EXPECT_NEAR(reference[i].z, simulated[i].pos.z, 2e-4f) << i;
        largestFall = std::max(largestFall, grid.particles[i].pos.y - simulated[i].pos.y);
    }
    // The case is not trivial: the bottom row has moved (stretch under its own weight).
    EXPECT_GT(largestFall, 1e-3f);
}

// The collision mass scale: the hanging grid's lower middle particles lie inside a collision sphere
// in front of it, which pushes them out every iteration; with a scale each pushed particle weighs
// more in the next fabric solve (1 + scale x its push speed), so its neighbours drag it less. For
// scales 0 and 4 the kit's grid after ten frames is the Python integrator's (the same scheme with
// the sphere and the weights), and the two scales' grids differ.
TEST_F(ClothKitTest, TheCollisionMassScaleWeighsPushedParticlesAsTheReferenceIntegratorSays)
{
    const int cols = 4, rows = 5, frames = 10;
    const float dx = 0.3f, dy = 0.2f, dt = 1.0f / 60.0f, damping = 0.1f, bending = 0.5f, stretch = 0.8f, tether = 0.6f;
    const PxClothCollisionSphere sphere = {PxVec3(0.45f, -0.7f, 0.25f), 0.35f};
    const auto run = [&](float massScale, std::vector<PxVec3>& kit, std::vector<PxVec3>& reference) {
        ClothGrid grid(cols, rows, dx, dy, true);
        PxCloth* cloth = Make(grid);
        ASSERT_NE(nullptr, cloth);
        SetScheme(*cloth, damping, bending, stretch, tether);
        cloth->setCollisionSpheres(&sphere, 1);
        cloth->setCollisionMassScale(massScale);
        EXPECT_EQ(massScale, cloth->getCollisionMassScale());
        Step(dt, frames);
        for (const PxClothParticle& p : Particles(*cloth))
            kit.push_back(p.pos);
        scene->removeActor(*cloth);
        cloth->release();

        char args[256], sphereArgs[128];
        std::snprintf(args, sizeof(args), " %d %d %.9g %.9g %d %.9g 120 %.9g %.9g %.9g %.9g", cols, rows, dx, dy, frames, dt, damping,
                      bending, stretch, tether);
        std::snprintf(sphereArgs, sizeof(sphereArgs), " %.9g %.9g %.9g %.9g %.9g", sphere.pos.x, sphere.pos.y, sphere.pos.z, sphere.radius,
                      massScale);
        reference = Reference(args, sphereArgs);
    };
    std::vector<PxVec3> kit[2], reference[2];
    const float scales[2] = {0.0f, 4.0f};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(testing::Message() << "mass scale " << scales[k]);
        run(scales[k], kit[k], reference[k]);
        ASSERT_EQ(kit[k].size(), size_t(cols * rows));
        ASSERT_EQ(kit[k].size(), reference[k].size());
        for (size_t i = 0; i < kit[k].size(); ++i)
        {
            EXPECT_NEAR(reference[k][i].x, kit[k][i].x, 2e-4f) << i;
            EXPECT_NEAR(reference[k][i].y, kit[k][i].y, 2e-4f) << i;
            EXPECT_NEAR(reference[k][i].z, kit[k][i].z, 2e-4f) << i;
        }
    }
    float apart = 0.0f;
    for (size_t i = 0; i < reference[0].size(); ++i)
        apart = std::max(apart, (reference[0][i] - reference[1][i]).magnitude());
    EXPECT_GT(apart, 2e-3f) << "the scale changes the cloth";
}

// A free grid falls through a second of constraints and colliders: after every frame each particle
// is inside its motion sphere (on its centre where the radius is 0), outside its separation sphere
// and outside every collision sphere and capsule, with and without virtual particles.
TEST_F(ClothKitTest, EveryParticleEndsEachStepInsideItsMotionSphereAndOutsideTheColliders)
{
    struct Case
    {
        const char* name;
        bool capsule;
        bool virtualParticles;
    };
    const Case cases[] = {{"sphere", false, false}, {"capsule", true, false}, {"capsule and virtual particles", true, true}};
    for (const Case& c : cases)
    {
        ClothGrid grid(6, 6, 0.2f, 0.2f, false);
        PxCloth* cloth = Make(grid);
        ASSERT_NE(nullptr, cloth);
        cloth->setSolverFrequency(120.0f);
        cloth->setFrictionCoefficient(0.5f);
        const int n = int(grid.particles.size());
        std::vector<PxClothParticleMotionConstraint> motion(n), separation(n);
        for (int i = 0; i < n; ++i)
        {
            motion[i] = {grid.particles[i].pos, i < grid.cols ? 0.0f : 0.6f};
            // Each particle stays outside a sphere behind where it started (it may not go 0.1 straight back).
            separation[i] = {grid.particles[i].pos + PxVec3(0.0f, 0.0f, -0.35f), 0.25f};
        }
        cloth->setMotionConstraints(motion.data());
        cloth->setSeparationConstraints(separation.data());
        std::vector<PxClothCollisionSphere> spheres = {{PxVec3(0.5f, -0.7f, -0.2f), 0.25f}};
        if (c.capsule)
            spheres.push_back({PxVec3(0.5f, -0.7f, -0.6f), 0.15f});
        cloth->setCollisionSpheres(spheres.data(), PxU32(spheres.size()));
        if (c.capsule)
            cloth->addCollisionCapsule(0, 1);
        std::vector<PxU32> virtualIndices;
        const PxVec3 third(1.0f / 3.0f);
        if (c.virtualParticles)
            for (size_t t = 0; t < grid.indices.size(); t += 3)
                virtualIndices.insert(virtualIndices.end(), {grid.indices[t], grid.indices[t + 1], grid.indices[t + 2], 0u});
        cloth->setVirtualParticles(PxU32(virtualIndices.size() / 4), virtualIndices.empty() ? nullptr : virtualIndices.data(), 1, &third);
        EXPECT_EQ(c.virtualParticles ? 50u : 0u, cloth->getNbVirtualParticles()) << c.name;
        // Something pushes it onto the colliders.
        cloth->setExternalAcceleration(PxVec3(0.0f, 0.0f, -20.0f));
        for (int frame = 0; frame < 60; ++frame)
        {
            Step(1.0f / 60.0f);
            const std::vector<PxClothParticle> p = Particles(*cloth);
            for (int i = 0; i < n; ++i)
            {
                const float fromSkin = (p[i].pos - motion[i].pos).magnitude();
                if (motion[i].radius == 0.0f)
                    ASSERT_TRUE(p[i].pos == motion[i].pos) << c.name << " frame " << frame << " particle " << i;
                else
                    ASSERT_LE(fromSkin, motion[i].radius * (1.0f + 1e-5f)) << c.name << " frame " << frame << " particle " << i;
                ASSERT_GE((p[i].pos - separation[i].pos).magnitude(), separation[i].radius * (1.0f - 1e-5f)) << c.name;
                ASSERT_GE((p[i].pos - spheres[0].pos).magnitude(), spheres[0].radius - 2e-3f) << c.name << " frame " << frame;
            }
        }
        // The cloth did reach the sphere: some particle lies on its surface, pushed back in z. With
        // virtual particles it rests on its triangles' centroids: one of them lies on the surface, and
        // the particles stand off it by no more than the coarse grid's triangles bulge.
        const std::vector<PxClothParticle> p = Particles(*cloth);
        float nearest = 1e9f, nearestCentroid = 1e9f;
        for (int i = 0; i < n; ++i)
            nearest = std::min(nearest, (p[i].pos - spheres[0].pos).magnitude() - spheres[0].radius);
        for (size_t t = 0; t < grid.indices.size(); t += 3)
        {
            const PxVec3 centroid = (p[grid.indices[t]].pos + p[grid.indices[t + 1]].pos + p[grid.indices[t + 2]].pos) * (1.0f / 3.0f);
            nearestCentroid = std::min(nearestCentroid, (centroid - spheres[0].pos).magnitude() - spheres[0].radius);
        }
        if (c.virtualParticles)
        {
            EXPECT_LT(std::fabs(nearestCentroid), 2e-3f) << c.name;
            EXPECT_LT(nearest, 0.025f) << c.name;
        }
        else
            EXPECT_LT(nearest, 0.02f) << c.name;
        cloth->getFabric()->release();
        cloth->release();
    }
}

// The frame moves by a metre in x with gravity off: at inertia 0 the particles go with it (their
// local places unchanged); at inertia 1 they stay where they were in the world.
TEST_F(ClothKitTest, TheInertiaScaleSaysHowMuchOfTheFramesMotionTheParticlesFeel)
{
    for (float inertia : {0.0f, 1.0f})
    {
        ClothGrid grid(3, 3, 0.5f, 0.5f, false);
        PxCloth* cloth = Make(grid);
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setInertiaScale(inertia);
        cloth->setTargetPose(PxTransform(PxVec3(1.0f, 0.0f, 0.0f)));
        Step(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(1.0f, cloth->getGlobalPose().p.x);
        const std::vector<PxClothParticle> p = Particles(*cloth);
        for (size_t i = 0; i < p.size(); ++i)
        {
            const PxVec3 world = cloth->getGlobalPose().transform(p[i].pos);
            const PxVec3 expected = inertia == 0.0f ? grid.particles[i].pos + PxVec3(1.0f, 0.0f, 0.0f) : grid.particles[i].pos;
            EXPECT_NEAR(expected.x, world.x, 1e-5f) << inertia;
            EXPECT_NEAR(expected.y, world.y, 1e-5f) << inertia;
        }
        cloth->getFabric()->release();
        cloth->release();
    }
}

// A cloth that does not move sleeps after a quarter of a second below its sleep velocity; a new
// external acceleration wakes it; asleep, it is not stepped.
TEST_F(ClothKitTest, AStillClothSleepsAndANewAccelerationWakesIt)
{
    ClothGrid grid(3, 3, 0.5f, 0.5f, false);
    PxCloth* cloth = Make(grid);
    ASSERT_NE(nullptr, cloth);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setSleepLinearVelocity(0.1f);
    Step(1.0f / 60.0f, 14);
    EXPECT_FALSE(cloth->isSleeping());
    Step(1.0f / 60.0f, 2);
    EXPECT_TRUE(cloth->isSleeping());
    cloth->setExternalAcceleration(PxVec3(0.0f, -1.0f, 0.0f));
    EXPECT_FALSE(cloth->isSleeping());
    cloth->putToSleep();
    Step(1.0f / 60.0f, 5);
    EXPECT_EQ(grid.particles[4].pos.y, Particles(*cloth)[4].pos.y);
    cloth->wakeUp();
    Step(1.0f / 60.0f, 5);
    EXPECT_LT(Particles(*cloth)[4].pos.y, grid.particles[4].pos.y);
}

// The scene lists its cloths apart from its bodies; a released cloth leaves it; a cloth in no scene
// is not stepped; the fabric outlives its released handle while a cloth uses it.
TEST_F(ClothKitTest, TheSceneKeepsItsClothsApartFromItsBodies)
{
    ClothGrid grid(2, 2, 1.0f, 1.0f, true);
    PxClothFabric* fabric = nullptr;
    PxCloth* first = Make(grid, &fabric);
    ASSERT_NE(nullptr, first);
    PxCloth* second = physics->createCloth(PxTransform(), *fabric, grid.particles.data(), 0);
    fabric->release();  // both cloths keep it
    scene->addActor(*second);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    scene->addActor(*body);
    EXPECT_EQ(2u, scene->getNbActors(PxActorTypeFlag::eCLOTH));
    EXPECT_EQ(1u, scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC));
    PxActor* listed[4] = {};
    ASSERT_EQ(3u, scene->getActors(PxActorTypeFlag::eCLOTH | PxActorTypeFlag::eRIGID_DYNAMIC, listed, 4));
    EXPECT_EQ(first, listed[1]);
    EXPECT_EQ(second, listed[2]);
    EXPECT_EQ(scene, first->getScene());

    scene->removeActor(*second);
    EXPECT_EQ(nullptr, second->getScene());
    first->setExternalAcceleration(PxVec3(5.0f, 0.0f, 0.0f));
    second->setExternalAcceleration(PxVec3(5.0f, 0.0f, 0.0f));
    Step(0.1f);
    EXPECT_EQ(grid.particles[3].pos.x, Particles(*second)[3].pos.x);
    EXPECT_GT(Particles(*first)[3].pos.x, grid.particles[3].pos.x);
    first->release();
    EXPECT_EQ(0u, scene->getNbActors(PxActorTypeFlag::eCLOTH));
    // A second lock waits for the first to end.
    PxClothParticleData* lock = second->lockParticleData();
    EXPECT_EQ(nullptr, second->lockParticleData());
    lock->unlock();
    // `second`, its fabric and the body go with the scene and the physics object.
}
}  // namespace

namespace
{
// One triangle whose centroid alone lies inside a sphere (its corners outside), stepped one solver
// iteration without gravity: the centroid's push moves its free corners so that the centroid moves
// by the push (all three by the same step; with one corner fixed, the other two by 1.5 times it). A
// centroid sliding across the sphere keeps its motion along the surface without friction and, at
// friction 1 with the slide shorter than the push, moves only along the normal from where it was.
TEST_F(ClothKitTest, ACentroidContactMovesTheCornersByItsPushAndTakesTheFriction)
{
    const PxClothCollisionSphere sphere = {PxVec3(0.0f, -0.25f, 0.0f), 0.3f};
    struct Case
    {
        const char* name;
        bool fixedCorner;
        float slide, friction;
    };
    const Case cases[] = {{"resting", false, 0.0f, 0.0f}, {"one corner fixed", true, 0.0f, 0.0f},
                          {"sliding, no friction", false, 0.01f, 0.0f}, {"sliding, friction 1", false, 0.01f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClothGrid grid(2, 2, 1.0f, 1.0f, false);  // for its helpers: replaced by one triangle
        grid.particles = {{PxVec3(-0.3f, 0.0f, -0.2f), c.fixedCorner ? 0.0f : 1.0f}, {PxVec3(0.3f, 0.0f, -0.2f), 1.0f}, {PxVec3(0.0f, 0.0f, 0.4f), 1.0f}};
        grid.indices = {0, 2, 1};
        PxCloth* cloth = Make(grid);
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setSolverFrequency(120.0f);
        cloth->setFrictionCoefficient(c.friction);
        cloth->setCollisionSpheres(&sphere, 1);
        const PxU32 virtualIndices[4] = {0, 2, 1, 0};
        const PxVec3 third(1.0f / 3.0f);
        cloth->setVirtualParticles(1, virtualIndices, 1, &third);
        // The previous positions give the free corners a motion of `slide` in x for the iteration.
        std::vector<PxClothParticle> previous = grid.particles;
        for (PxClothParticle& p : previous)
            if (p.invWeight > 0.0f)
                p.pos.x -= c.slide;
        cloth->setParticles(grid.particles.data(), previous.data());
        Step(1.0f / 120.0f);
        const std::vector<PxClothParticle> p = Particles(*cloth);
        const PxVec3 centroid = (p[0].pos + p[1].pos + p[2].pos) * (1.0f / 3.0f);
        // Where the moved centroid is pushed to: out along the line from the sphere's centre.
        const PxVec3 moved(c.fixedCorner ? 0.0f : c.slide, 0.0f, 0.0f);
        const PxVec3 outward = moved - sphere.pos;
        const PxVec3 normal = outward * (1.0f / outward.magnitude());
        const PxVec3 pushed = sphere.pos + normal * sphere.radius;
        const PxVec3 expected = c.friction == 0.0f ? pushed : normal * normal.dot(pushed);  // (from the centroid's start, the origin)
        EXPECT_NEAR(expected.x, centroid.x, 1e-5f);
        EXPECT_NEAR(expected.y, centroid.y, 1e-5f);
        EXPECT_NEAR(expected.z, centroid.z, 1e-5f);
        const PxVec3 change = centroid - moved;  // what the contact did to the centroid
        for (int i = 0; i < 3; ++i)
        {
            const PxVec3 start = grid.particles[i].pos + (grid.particles[i].invWeight > 0.0f ? PxVec3(c.slide, 0.0f, 0.0f) : PxVec3());
            const PxVec3 corner = p[i].pos - start;
            const float share = grid.particles[i].invWeight == 0.0f ? 0.0f : (c.fixedCorner ? 1.5f : 1.0f);
            EXPECT_NEAR(change.x * share, corner.x, 1e-5f) << "corner " << i;
            EXPECT_NEAR(change.y * share, corner.y, 1e-5f) << "corner " << i;
            EXPECT_NEAR(change.z * share, corner.z, 1e-5f) << "corner " << i;
        }
        cloth->getFabric()->release();
        cloth->release();
    }
}

// A 1 m cape of 11 × 11 particles, level, dropped from 0.2 m above a horizontal capsule of radius 0.4
// along x (its axis the line y = z = 0), with the player's default cloth settings: 120 Hz, full
// stretch stiffness, no bending, no damping, virtual particles at every triangle's centroid. Over
// frames 100 to 300 the cape's mean stays over the axis (within a centimetre in z and x, and within a
// millimetre of where it was at frame 100) and its middle particle on top of the capsule, at friction
// 0.5 and 1, with the quads split along either diagonal (mirror images in z), sleeping below 0.1 m/s
// as by default or never sleeping. Without friction the same drape is unstable and slides off.
TEST_F(ClothKitTest, ACapeDroppedOnACapsuleRestsCentredOnIt)
{
    struct Case
    {
        float friction;
        bool virtualParticles;
        bool flipped;
        float sleep;
        bool rests;
    };
    const Case cases[] = {
        {0.5f, true, false, 0.1f, true}, {0.5f, true, true, 0.1f, true}, {1.0f, true, false, 0.1f, true}, {1.0f, true, true, 0.1f, true},
        {0.5f, true, false, 0.0f, true}, {0.5f, true, true, 0.0f, true}, {1.0f, true, false, 0.0f, true}, {1.0f, true, true, 0.0f, true},
        {0.5f, false, false, 0.0f, true}, {0.0f, true, false, 0.0f, false}, {0.0f, false, false, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "friction " << c.friction << (c.virtualParticles ? ", virtual particles" : "")
                                        << (c.flipped ? ", other diagonal" : "") << ", sleep " << c.sleep);
        const int n = 11;
        ClothGrid grid(n, n, 0.1f, 0.1f, false);
        // Lay the grid level (its rows along z) and centre it over the axis.
        for (PxClothParticle& p : grid.particles)
            p.pos = PxVec3(p.pos.x - 0.5f, 0.6f, -p.pos.y - 0.5f);
        if (c.flipped)
            for (size_t t = 0; t < grid.indices.size(); t += 6)
            {
                // (a, c, b), (b, c, d) becomes (a, c, d), (a, d, b).
                const uint16_t a = grid.indices[t], cc = grid.indices[t + 1], b = grid.indices[t + 2], d = grid.indices[t + 5];
                const uint16_t split[6] = {a, cc, d, a, d, b};
                std::copy(split, split + 6, grid.indices.begin() + t);
            }
        PxCloth* cloth = Make(grid);
        ASSERT_NE(nullptr, cloth);
        cloth->setSolverFrequency(120.0f);
        cloth->setFrictionCoefficient(c.friction);
        cloth->setSleepLinearVelocity(c.sleep);
        PxClothStretchConfig noBending;
        noBending.stiffness = 0.0f;
        cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, noBending);
        const PxClothCollisionSphere spheres[2] = {{PxVec3(-1.0f, 0.0f, 0.0f), 0.4f}, {PxVec3(1.0f, 0.0f, 0.0f), 0.4f}};
        cloth->setCollisionSpheres(spheres, 2);
        cloth->addCollisionCapsule(0, 1);
        std::vector<PxU32> virtualIndices;
        const PxVec3 third(1.0f / 3.0f);
        if (c.virtualParticles)
            for (size_t t = 0; t < grid.indices.size(); t += 3)
                virtualIndices.insert(virtualIndices.end(), {grid.indices[t], grid.indices[t + 1], grid.indices[t + 2], 0u});
        cloth->setVirtualParticles(PxU32(virtualIndices.size() / 4), virtualIndices.empty() ? nullptr : virtualIndices.data(), 1, &third);
        const int middle = (n / 2) * n + n / 2;
        PxVec3 atHundred;
        float farthest = 0.0f, lowest = 1e9f;
        for (int frame = 1; frame <= 300; ++frame)
        {
            Step(1.0f / 60.0f);
            const std::vector<PxClothParticle> p = Particles(*cloth);
            PxVec3 mean;
            for (const PxClothParticle& q : p)
                mean += q.pos;
            mean = mean * (1.0f / float(p.size()));
            if (frame == 100)
                atHundred = mean;
            if (frame < 100)
                continue;
            farthest = std::max(farthest, std::fabs(mean.z));
            lowest = std::min(lowest, p[middle].pos.y);
            if (!c.rests)
                continue;
            ASSERT_LT(std::fabs(mean.z), 0.01f) << "frame " << frame;
            ASSERT_LT(std::fabs(mean.x), 0.01f) << "frame " << frame;
            ASSERT_LT(std::fabs(mean.z - atHundred.z), 1e-3f) << "frame " << frame;
            ASSERT_LT(std::fabs(mean.x - atHundred.x), 1e-3f) << "frame " << frame;
            ASSERT_GT(p[middle].pos.y, 0.4f - 1e-3f) << "frame " << frame;
            ASSERT_LT(p[middle].pos.y, 0.41f) << "frame " << frame;
        }
        if (!c.rests)
        {
            EXPECT_GT(farthest, 0.3f) << "the frictionless cape slides sideways";
            EXPECT_LT(lowest, 0.0f) << "and off the capsule";
        }
        cloth->getFabric()->release();
        cloth->release();
    }
}
}  // namespace
