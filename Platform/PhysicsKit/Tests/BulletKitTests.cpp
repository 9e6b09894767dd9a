// The kit over Bullet, checked against Bullet driven directly, against closed formulas, and
// through its operation recorder.
#include "Platform/PhysicsKit/BulletKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
class CollectingErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int) override
    {
        reports.push_back(std::to_string((int)code) + " " + message);
        files.push_back(file);
    }
    std::vector<std::string> reports;
    std::vector<std::string> files;  // the reporting source file of each report
};

class LineRecorder : public PxKitRecorder
{
public:
    void record(const char* line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class Completion : public PxLightCpuTask
{
public:
    void run() override { done = true; }
    const char* getName() const override { return "Completion Task"; }
    bool done = false;
};

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        scene = MakeScene(PxDefaultSimulationFilterShader);
    }
    void TearDown() override
    {
        PxSetKitRecorder(nullptr);
        for (PxScene* s : scenes)
            s->release();
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0) << "every kit and Bullet allocation is given back";
    }
    PxScene* MakeScene(PxSimulationFilterShader shader, const PxVec3& gravity = PxVec3(0, -9.81f, 0), PxSceneFlags flags = 0)
    {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = gravity;
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = shader;
        desc.flags |= flags;
        PxScene* s = physics->createScene(desc);
        scenes.push_back(s);
        return s;
    }
    void Step(PxScene& s, float dt)
    {
        Completion completion;
        completion.setContinuation(*s.getTaskManager(), nullptr);
        s.simulate(dt, &completion);
        completion.removeReference();
        ASSERT_TRUE(completion.done);
        ASSERT_TRUE(s.fetchResults(true));
    }
    PxRigidDynamic* DropBox(PxScene& s, const PxVec3& at, const PxVec3& half)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(at));
        body->createShape(PxBoxGeometry(half), *material, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        s.addActor(*body);
        return body;
    }
    PxRigidStatic* Ground(PxScene& s)
    {
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *material, PxShapeFlag::eSIMULATION_SHAPE);
        s.addActor(*ground);
        return ground;
    }

    kittest::CountingAllocator allocator;
    CollectingErrors errors;
    kittest::InlineDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
    std::vector<PxScene*> scenes;
};

TEST_F(KitTest, FreeFallMatchesTheDiscreteFormulaAndBulletDrivenDirectly)
{
    PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 3, 0), PxVec3(0.5f));
    body->setAngularDamping(0.05f);

    // The same fall in a plain Bullet world with a plain box.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher collisionDispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&collisionDispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    box.calculateLocalInertia(1.0f, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &box, inertia);
    info.m_startWorldTransform.setOrigin(btVector3(0, 3, 0));
    btRigidBody reference(info);
    world.addRigidBody(&reference);

    const float dt = 0.02f;
    for (int n = 1; n <= 30; ++n)
    {
        Step(*scene, dt);
        world.stepSimulation(dt, 0);
        const double formula = 3.0 - 9.81 * dt * dt * n * (n + 1) / 2.0;
        const float y = body->getGlobalPose().p.y;
        EXPECT_NEAR(y, formula, 1e-5 * (1 + n)) << "step " << n;
        EXPECT_EQ(y, reference.getWorldTransform().getOrigin().y()) << "step " << n;
    }
    world.removeRigidBody(&reference);
}

TEST_F(KitTest, ABoxOnTheGroundRestsWithinTheContactOffsetThenSleeps)
{
    Ground(*scene);
    PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 3, 0), PxVec3(0.5f));
    int steps = 0;
    while (!body->isSleeping() && steps < 600)
    {
        Step(*scene, 0.02f);
        ++steps;
    }
    EXPECT_TRUE(body->isSleeping()) << "asleep after " << steps << " steps";
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.01f);
    EXPECT_NEAR(body->getLinearVelocity().magnitude(), 0.0f, 1e-3f);
}

TEST_F(KitTest, TwoRunsAreBitIdentical)
{
    auto run = [&]() {
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
        Ground(*s);
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 5; ++i)
            bodies.push_back(DropBox(*s, PxVec3(0.3f * i, 1.0f + 1.1f * i, 0.1f * i), PxVec3(0.5f)));
        for (int i = 0; i < 120; ++i)
            Step(*s, 0.02f);
        std::vector<float> poses;
        for (PxRigidDynamic* b : bodies)
        {
            const PxTransform t = b->getGlobalPose();
            poses.insert(poses.end(), {t.p.x, t.p.y, t.p.z, t.q.x, t.q.y, t.q.z, t.q.w});
        }
        return poses;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(float)));
}

// A pile with more contacts than the kit's small collision pools hold gives, bit for bit, what the
// same pile gives with Bullet's large default pools: past a pool the dispatcher allocates, and
// nothing in the step depends on where a manifold or algorithm lives.
TEST(KitCollisionPools, APileBeyondTheSmallPoolsMatchesTheLargePoolsBitForBit)
{
    const btDefaultCollisionConstructionInfo small = BulletKitCollisionConstruction();
    ASSERT_LT(small.m_defaultMaxPersistentManifoldPoolSize, 4096);
    ASSERT_LT(small.m_defaultMaxCollisionAlgorithmPoolSize, 4096);
    struct Run
    {
        std::vector<float> state;
        int mostManifolds = 0;
        int manifoldPoolFree = -1;
        int algorithmPoolFree = -1;
    };
    auto run = [](const btDefaultCollisionConstructionInfo& info) {
        btDefaultCollisionConfiguration configuration(info);
        btCollisionDispatcher collisionDispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&collisionDispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        btBoxShape groundShape(btVector3(20, 0.5f, 20));
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
        ground.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        world.addRigidBody(&ground);
        btBoxShape box(btVector3(0.4f, 0.4f, 0.4f));
        btSphereShape ball(0.35f);
        btVector3 boxInertia, ballInertia;
        box.calculateLocalInertia(1.0f, boxInertia);
        ball.calculateLocalInertia(1.0f, ballInertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        // Four layers of 6 x 6 bodies, boxes and balls mixed, each layer shifted so that they tumble.
        for (int layer = 0; layer < 4; ++layer)
            for (int i = 0; i < 36; ++i)
            {
                const bool isBall = (i + layer) % 3 == 0;
                btRigidBody::btRigidBodyConstructionInfo bi(1.0f, nullptr, isBall ? (btCollisionShape*)&ball : &box,
                                                            isBall ? ballInertia : boxInertia);
                bi.m_startWorldTransform.setOrigin(
                    btVector3(0.82f * (i % 6) + 0.3f * layer, 0.45f + 0.85f * layer, 0.82f * (i / 6) - 0.2f * layer));
                bi.m_startWorldTransform.setRotation(btQuaternion(btVector3(1, 1, 0).normalized(), 0.2f * layer + 0.05f * i));
                bodies.push_back(std::make_unique<btRigidBody>(bi));
                world.addRigidBody(bodies.back().get());
            }
        Run r;
        for (int step = 0; step < 90; ++step)
        {
            world.stepSimulation(1.0f / 50, 0);
            r.mostManifolds = std::max(r.mostManifolds, collisionDispatcher.getNumManifolds());
            if (step == 60)
            {
                r.manifoldPoolFree = configuration.getPersistentManifoldPool()->getFreeCount();
                r.algorithmPoolFree = configuration.getCollisionAlgorithmPool()->getFreeCount();
            }
        }
        for (auto& b : bodies)
        {
            const btTransform& t = b->getWorldTransform();
            const btQuaternion q = t.getRotation();
            const btVector3 v = b->getLinearVelocity();
            const btVector3 w = b->getAngularVelocity();
            r.state.insert(r.state.end(), {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), q.x(), q.y(), q.z(),
                                           q.w(), v.x(), v.y(), v.z(), w.x(), w.y(), w.z()});
            world.removeRigidBody(b.get());
        }
        world.removeRigidBody(&ground);
        return r;
    };
    const Run large = run(btDefaultCollisionConstructionInfo());
    const Run kit = run(small);
    EXPECT_GT(kit.mostManifolds, 2 * small.m_defaultMaxPersistentManifoldPoolSize) << "the pile outgrows the pool";
    EXPECT_EQ(kit.manifoldPoolFree, 0);
    EXPECT_EQ(kit.algorithmPoolFree, 0);
    EXPECT_GT(large.manifoldPoolFree, 0) << "the large pools hold the whole pile";
    EXPECT_EQ(kit.mostManifolds, large.mostManifolds) << kit.mostManifolds;
    ASSERT_EQ(kit.state.size(), large.state.size());
    EXPECT_EQ(0, std::memcmp(kit.state.data(), large.state.data(), kit.state.size() * sizeof(float)));
    // The pile has moved: a rest pose would compare equal whatever happened.
    EXPECT_NE(kit.state[1], 0.45f);
}

// The kit's scenes are made with those pools, and a pile beyond them steps as before.
TEST_F(KitTest, ScenesUseTheSmallPoolsAndOutgrowThem)
{
    Ground(*scene);
    btDiscreteDynamicsWorld* world = BulletKitGetWorld(*scene);
    ASSERT_NE(world, nullptr);
    auto* collisionDispatcher = static_cast<btCollisionDispatcher*>(world->getDispatcher());
    const btDefaultCollisionConstructionInfo small = BulletKitCollisionConstruction();
    ASSERT_NE(collisionDispatcher->getInternalManifoldPool(), nullptr);
    EXPECT_EQ(collisionDispatcher->getInternalManifoldPool()->getMaxCount(), small.m_defaultMaxPersistentManifoldPoolSize);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 100; ++i)
        bodies.push_back(DropBox(*scene, PxVec3(1.05f * (i % 10) - 5, 0.5f + 1.05f * (i / 50), 1.05f * ((i / 10) % 5)), PxVec3(0.5f)));
    int most = 0;
    for (int i = 0; i < 60; ++i)
    {
        Step(*scene, 0.02f);
        most = std::max(most, collisionDispatcher->getNumManifolds());
    }
    EXPECT_GT(most, small.m_defaultMaxPersistentManifoldPoolSize);
    EXPECT_NEAR(bodies[0]->getGlobalPose().p.y, 0.5f, 0.02f) << "a box of the bottom layer rests on the ground";
    EXPECT_NEAR(bodies[99]->getGlobalPose().p.y, 1.5f, 0.05f) << "a box of the top layer rests on the bottom one";
}

// The filter shader sees every new shape pair once; its flags are kept until the actor's
// filtering is reset; a suppressed pair never touches.
PxU32 gShaderCalls = 0;
PxFilterFlags SuppressLayerOne(PxFilterObjectAttributes, PxFilterData d0, PxFilterObjectAttributes, PxFilterData d1,
                               PxPairFlags& pairFlags, const void*, PxU32)
{
    ++gShaderCalls;
    if (d0.word0 == 1 || d1.word0 == 1)
        return PxFilterFlag::eSUPPRESS;
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND;
    return PxFilterFlag::eDEFAULT;
}

TEST_F(KitTest, FilterShaderResultsAreKeptPerPairAndResetOnRequest)
{
    gShaderCalls = 0;
    PxScene* s = MakeScene(SuppressLayerOne);
    PxRigidStatic* ground = Ground(*s);
    PxRigidDynamic* solid = DropBox(*s, PxVec3(0, 1, 0), PxVec3(0.5f));
    PxRigidDynamic* ghost = DropBox(*s, PxVec3(3, 1, 0), PxVec3(0.5f));
    PxShape* ghostShape;
    ghost->getShapes(&ghostShape, 1);
    ghostShape->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    for (int i = 0; i < 100; ++i)
        Step(*s, 0.02f);
    EXPECT_NEAR(solid->getGlobalPose().p.y, 0.5f, 0.01f);
    EXPECT_LT(ghost->getGlobalPose().p.y, -5.0f) << "the suppressed pair lets the box fall through";
    PxShape* groundShape;
    PxShape* solidShape;
    ground->getShapes(&groundShape, 1);
    solid->getShapes(&solidShape, 1);
    EXPECT_EQ(s->getPairFlags(*groundShape, *solidShape), PxU32(PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT |
                                                                   PxPairFlag::eNOTIFY_TOUCH_FOUND));
    EXPECT_EQ(gShaderCalls, 2u) << "each pair is filtered once while it lasts";
    s->resetFiltering(*solid);
    EXPECT_EQ(s->getPairFlags(*groundShape, *solidShape), 0u);
    Step(*s, 0.02f);
    EXPECT_EQ(gShaderCalls, 3u);
}

TEST_F(KitTest, KinematicBodiesMoveToTheirTargetAndPushDynamicOnes)
{
    PxRigidDynamic* pusher = DropBox(*scene, PxVec3(0, 0, 0), PxVec3(0.5f));
    pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    pusher->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxRigidDynamic* pushed = DropBox(*scene, PxVec3(1.2f, 0, 0), PxVec3(0.5f));
    pushed->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    for (int i = 1; i <= 20; ++i)
    {
        pusher->setKinematicTarget(PxTransform(PxVec3(0.05f * i, 0, 0)));
        Step(*scene, 0.02f);
        EXPECT_NEAR(pusher->getGlobalPose().p.x, 0.05f * i, 1e-6f);
    }
    PxTransform target;
    EXPECT_FALSE(pusher->getKinematicTarget(target)) << "a target lasts one step";
    EXPECT_GT(pushed->getGlobalPose().p.x, 1.5f) << "the pushed box moved ahead of the pusher";
}

TEST_F(KitTest, MassHelpersMatchClosedFormulas)
{
    struct Case
    {
        const char* name;
        PxGeometryType::Enum type;
        PxVec3 inertiaPerUnitMass;
    };
    // Box 1 x 2 x 3 (half 0.5, 1, 1.5): m/12 (b^2 + c^2); sphere r = 2: 2/5 m r^2.
    const Case cases[] = {
        {"box", PxGeometryType::eBOX, PxVec3((4 + 9) / 12.0f, (1 + 9) / 12.0f, (1 + 4) / 12.0f)},
        {"sphere", PxGeometryType::eSPHERE, PxVec3(0.4f * 4)},
    };
    for (const Case& c : cases)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
        if (c.type == PxGeometryType::eBOX)
            body->createShape(PxBoxGeometry(PxVec3(0.5f, 1, 1.5f)), *material, PxShapeFlag::eSIMULATION_SHAPE);
        else
            body->createShape(PxSphereGeometry(2.0f), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f);
        const PxVec3 tensor = body->getMassSpaceInertiaTensor();
        // The principal axes may come in any order: compare the sorted moments.
        float got[3] = {tensor.x, tensor.y, tensor.z}, want[3] = {c.inertiaPerUnitMass.x * 3, c.inertiaPerUnitMass.y * 3,
                                                                    c.inertiaPerUnitMass.z * 3};
        std::sort(got, got + 3);
        std::sort(want, want + 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4f * want[i]) << c.name;
        EXPECT_EQ(body->getMass(), 3.0f) << c.name;
        body->release();
    }

    // Two unit boxes side by side: the centre lies between them, the side moment gains m d^2.
    PxRigidDynamic* pair = physics->createRigidDynamic(PxTransform());
    PxShape* left = pair->createShape(PxBoxGeometry(PxVec3(0.5f)), *material, PxShapeFlag::eSIMULATION_SHAPE);
    PxShape* right = pair->createShape(PxBoxGeometry(PxVec3(0.5f)), *material, PxShapeFlag::eSIMULATION_SHAPE);
    left->setLocalPose(PxTransform(PxVec3(-1, 0, 0)));
    right->setLocalPose(PxTransform(PxVec3(3, 0, 0)));
    PxRigidBodyExt::setMassAndUpdateInertia(*pair, 2.0f);
    EXPECT_NEAR(pair->getCMassLocalPose().p.x, 1.0f, 1e-6f);
    float moments[3] = {pair->getMassSpaceInertiaTensor().x, pair->getMassSpaceInertiaTensor().y, pair->getMassSpaceInertiaTensor().z};
    std::sort(moments, moments + 3);
    EXPECT_NEAR(moments[0], 2.0f / 6.0f, 1e-4f);             // about the line through both: 2 x m/6
    EXPECT_NEAR(moments[2], 2.0f / 6.0f + 2.0f * 4.0f, 1e-3f);  // + sum of m d^2 = 2 x 1 x 2^2
    pair->release();
}

TEST_F(KitTest, ForceModesChangeVelocityAsTheirDefinitionsSay)
{
    PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 0, 0), PxVec3(0.5f));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setMass(2.0f);
    body->addForce(PxVec3(4, 0, 0), PxForceMode::eIMPULSE);
    EXPECT_NEAR(body->getLinearVelocity().x, 2.0f, 1e-6f) << "impulse / mass at once";
    body->addForce(PxVec3(1, 0, 0), PxForceMode::eVELOCITY_CHANGE);
    EXPECT_NEAR(body->getLinearVelocity().x, 3.0f, 1e-6f);
    body->addForce(PxVec3(0, 10, 0), PxForceMode::eFORCE);
    body->addForce(PxVec3(0, 0, 10), PxForceMode::eACCELERATION);
    Step(*scene, 0.1f);
    EXPECT_NEAR(body->getLinearVelocity().y, 0.5f, 1e-5f) << "force / mass x dt";
    EXPECT_NEAR(body->getLinearVelocity().z, 1.0f, 1e-5f) << "acceleration x dt";
    Step(*scene, 0.1f);
    EXPECT_NEAR(body->getLinearVelocity().y, 0.5f, 1e-5f) << "forces last one step";
}

TEST_F(KitTest, TheRecorderListsOperationsWithTheirArguments)
{
    LineRecorder recorder;
    PxSetKitRecorder(&recorder);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    body->setMass(2.5f);
    scene->addActor(*body);
    body->addForce(PxVec3(1, 2, 3), PxForceMode::eIMPULSE);
    scene->removeActor(*body, false);
    body->release();
    PxSetKitRecorder(nullptr);
    ASSERT_EQ(recorder.lines.size(), 6u);
    const std::string id = recorder.lines[0].substr(recorder.lines[0].find("(actor") + 1);
    const std::string actor = id.substr(0, id.size() - 1);
    EXPECT_EQ(recorder.lines[0], "physics.createRigidDynamic(" + actor + ")");
    EXPECT_EQ(recorder.lines[1], actor + ".setMass(2.5)");
    EXPECT_EQ(recorder.lines[3], actor + ".addForce(1, 2, 3, 1)");
    EXPECT_EQ(recorder.lines[5], actor + ".release()");
}

TEST_F(KitTest, BadInputIsReportedAndChangesNothing)
{
    PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 1, 0), PxVec3(0.5f));
    body->setGlobalPose(PxTransform(PxVec3(NAN, 0, 0)));
    body->setLinearVelocity(PxVec3(INFINITY, 0, 0));
    scene->simulate(0.0f);
    EXPECT_EQ(body->getGlobalPose().p.y, 1.0f);
    EXPECT_EQ(body->getLinearVelocity().x, 0.0f);
    ASSERT_EQ(errors.reports.size(), 3u);
    EXPECT_EQ(errors.reports[0], "4 actor pose is not finite");
    EXPECT_EQ(errors.reports[2], "4 simulate needs a positive time step");
    EXPECT_EQ(errors.files[0], "BulletKitActors.cpp") << "a report names the file that made it";
    EXPECT_EQ(errors.files[2], "BulletKitScene.cpp");
    EXPECT_EQ(PxCreateFoundation(0x1234, allocator, errors), nullptr);
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors), nullptr) << "one foundation at a time";
}
}  // namespace

// --- simulation events ---
namespace
{
PxFilterFlags ReportingShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData, PxPairFlags& flags,
                              const void*, PxU32)
{
    if ((a0 | a1) & PxFilterObjectFlag::eTRIGGER)
        flags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
                PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

struct Events : public PxSimulationEventCallback
{
    struct Contact
    {
        int step;
        PxPairFlags events;
        PxShape* shapes[2];
        std::vector<PxContactPairPoint> points;
    };
    struct Trigger
    {
        int step;
        int status;
        PxShape* trigger;
        PxShape* other;
    };
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            Contact c{step, pairs[i].events, {pairs[i].shapes[0], pairs[i].shapes[1]}, {}};
            EXPECT_EQ(header.actors[0], pairs[i].shapes[0]->getActor());
            c.points.resize(pairs[i].contactCount);
            if (!c.points.empty())
            {
                EXPECT_EQ(pairs[i].extractContacts(c.points.data(), (PxU32)c.points.size()), pairs[i].contactCount);
            }
            contacts.push_back(c);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            triggers.push_back({step, (int)pairs[i].status, pairs[i].triggerShape, pairs[i].otherShape});
    }
    int Count(int step, PxPairFlags flag) const
    {
        int n = 0;
        for (const Contact& c : contacts)
            n += c.step == step && (c.events & flag);
        return n;
    }
    int step = 0;
    std::vector<Contact> contacts;
    std::vector<Trigger> triggers;
};
}  // namespace

TEST_F(KitTest, ContactReportsFollowBulletsManifoldsFoundPersistsThenLost)
{
    PxScene* s = MakeScene(ReportingShader);
    Events events;
    s->setSimulationEventCallback(&events);
    PxRigidStatic* ground = Ground(*s);
    PxRigidDynamic* body = DropBox(*s, PxVec3(0, 2, 0), PxVec3(0.5f));
    PxShape* groundShape = nullptr;
    PxShape* boxShape = nullptr;
    ASSERT_EQ(ground->getShapes(&groundShape, 1), 1u);
    ASSERT_EQ(body->getShapes(&boxShape, 1), 1u);

    // The same drop in a plain Bullet world: the step whose manifold first holds points. The kit's
    // contacts begin within the shapes' contact offsets (0.02 each by default): the plain world's
    // boxes are grown by them, its ground's top kept where the kit's is.
    const float offset = groundShape->getContactOffset();
    ASSERT_EQ(offset, boxShape->getContactOffset());
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher collisionDispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&collisionDispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape groundBox(btVector3(10 + offset, 0.5f + offset, 10 + offset)), box(btVector3(0.5f + offset, 0.5f + offset, 0.5f + offset));
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundBox);
    groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
    btRigidBody plainGround(groundInfo);
    btVector3 inertia;
    box.calculateLocalInertia(1.0f, inertia);
    btRigidBody::btRigidBodyConstructionInfo boxInfo(1.0f, nullptr, &box, inertia);
    boxInfo.m_startWorldTransform.setOrigin(btVector3(0, 2, 0));
    btRigidBody plainBox(boxInfo);
    world.addRigidBody(&plainGround);
    world.addRigidBody(&plainBox);
    int firstTouch = 0;
    for (int n = 1; n <= 60 && firstTouch == 0; ++n)
    {
        world.stepSimulation(0.02f, 0);
        for (int m = 0; m < collisionDispatcher.getNumManifolds(); ++m)
            if (collisionDispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0)
                firstTouch = n;
    }
    world.removeRigidBody(&plainBox);
    world.removeRigidBody(&plainGround);
    ASSERT_GT(firstTouch, 10);

    for (events.step = 1; events.step <= 60; ++events.step)
        Step(*s, 0.02f);
    ASSERT_FALSE(events.contacts.empty());
    const Events::Contact& first = events.contacts.front();
    EXPECT_EQ(first.step, firstTouch) << "found in the step Bullet first holds points";
    EXPECT_TRUE(first.events & PxPairFlag::eNOTIFY_TOUCH_FOUND);
    int found = 0, persists = 0;
    for (const Events::Contact& c : events.contacts)
    {
        found += (c.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0;
        persists += (c.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0;
        EXPECT_FALSE(c.events & PxPairFlag::eNOTIFY_TOUCH_LOST);
        ASSERT_FALSE(c.points.empty());
        EXPECT_LE(c.points.size(), 4u);
        EXPECT_EQ(c.shapes[0], boxShape) << "the moving shape comes before the static one";
        for (const PxContactPairPoint& p : c.points)
        {
            // On the surface of shape 1: the ground's top (y 0).
            EXPECT_NEAR(p.position.y, 0.0f, 1e-4f);
            EXPECT_GT(p.separation, -0.1f);
            EXPECT_LT(p.separation, 0.03f) << "within the contact offset";
            EXPECT_NEAR(p.normal.y, 1.0f, 1e-4f) << "from shape 1 towards shape 0";
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(persists, 60 - firstTouch) << "every later step persists";

    // Lifted clear: lost once, then nothing.
    body->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    events.contacts.clear();
    Step(*s, 0.02f);
    Step(*s, 0.02f);
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, (PxPairFlags)PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_TRUE(events.triggers.empty());
    s->setSimulationEventCallback(nullptr);
}

TEST_F(KitTest, ATriggerReportsFoundAndLostAndNeverPushes)
{
    PxScene* s = MakeScene(ReportingShader);
    s->setGravity(PxVec3(0, 0, 0));
    Events events;
    s->setSimulationEventCallback(&events);
    PxRigidStatic* volume = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* trigger = volume->createShape(PxBoxGeometry(PxVec3(1, 1, 1)), *material, PxShapeFlag::eTRIGGER_SHAPE);
    s->addActor(*volume);
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(-3, 0, 0)));
    PxShape* sphere = ball->createShape(PxSphereGeometry(0.5f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    ball->setLinearDamping(0.0f);
    ball->setLinearVelocity(PxVec3(5, 0, 0));
    s->addActor(*ball);
    // Centre at -3 + 5 * 0.02 n; it overlaps the box of half size 1 while |x| < 1.5.
    for (events.step = 1; events.step <= 60; ++events.step)
        Step(*s, 0.02f);
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[0].status, (int)PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[0].trigger, trigger);
    EXPECT_EQ(events.triggers[0].other, sphere);
    EXPECT_EQ(events.triggers[1].status, (int)PxPairFlag::eNOTIFY_TOUCH_LOST);
    // A step detects on the poses it starts from, x(n - 1) = -3 + 0.1 (n - 1): found in the first
    // step that starts inside (x > -1.5: n = 17), lost in the first that starts clear (x > 1.5:
    // n = 47, or 46 when the touch at exactly 1.5 counts as clear).
    EXPECT_EQ(events.triggers[0].step, 17);
    EXPECT_GE(events.triggers[1].step, 46);
    EXPECT_LE(events.triggers[1].step, 47);
    EXPECT_TRUE(events.contacts.empty()) << "trigger pairs give no contact reports";
    EXPECT_FLOAT_EQ(ball->getLinearVelocity().x, 5.0f) << "never pushed";
    s->setSimulationEventCallback(nullptr);
}

// A kinematic body (a character controller's actor) meets static triggers, and triggers of other
// kinematic bodies, but never collides with static or kinematic objects.
TEST_F(KitTest, AKinematicBodyMeetsStaticAndKinematicTriggersButTouchesNoStaticShape)
{
    PxScene* s = MakeScene(ReportingShader);
    Events events;
    s->setSimulationEventCallback(&events);
    Ground(*s);
    PxRigidStatic* volume = physics->createRigidStatic(PxTransform(PxVec3(0, 1, 0)));
    PxShape* trigger = volume->createShape(PxBoxGeometry(PxVec3(1, 1, 1)), *material, PxShapeFlag::eTRIGGER_SHAPE);
    s->addActor(*volume);
    // A kinematic trigger farther along, carried by a kinematic body of its own just clear of the ground.
    PxRigidDynamic* carrier = physics->createRigidDynamic(PxTransform(PxVec3(4, 1.05f, 0)));
    PxShape* carried = carrier->createShape(PxBoxGeometry(PxVec3(0.5f, 1, 1)), *material, PxShapeFlag::eTRIGGER_SHAPE);
    carrier->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    s->addActor(*carrier);
    // The mover sits in the ground (its sphere reaches 0.1 below the top face) all along.
    PxRigidDynamic* mover = physics->createRigidDynamic(PxTransform(PxVec3(-3, 0.4f, 0)));
    PxShape* sphere = mover->createShape(PxSphereGeometry(0.5f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    mover->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    s->addActor(*mover);
    // Placed 0.1 further along +X before each step: step n detects at x(n) = -3 + 0.1 n.
    for (events.step = 1; events.step <= 90; ++events.step)
    {
        mover->setGlobalPose(PxTransform(PxVec3(-3 + 0.1f * events.step, 0.4f, 0)));
        Step(*s, 0.02f);
    }
    ASSERT_EQ(events.triggers.size(), 4u);
    // The static box overlaps the sphere while |x| < 1.5 (steps 16 to 44), the carried one while
    // 3 < x < 5 (steps 61 to 79); found at the first step inside, lost at the first one clear (a step
    // earlier each when the touch at exactly the edge counts).
    const struct
    {
        PxShape* trigger;
        int status, first, last;
    } expected[] = {{trigger, PxPairFlag::eNOTIFY_TOUCH_FOUND, 15, 16},
                    {trigger, PxPairFlag::eNOTIFY_TOUCH_LOST, 45, 46},
                    {carried, PxPairFlag::eNOTIFY_TOUCH_FOUND, 60, 61},
                    {carried, PxPairFlag::eNOTIFY_TOUCH_LOST, 80, 81}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events.triggers[i].trigger, expected[i].trigger);
        EXPECT_EQ(events.triggers[i].other, sphere);
        EXPECT_EQ(events.triggers[i].status, expected[i].status);
        EXPECT_GE(events.triggers[i].step, expected[i].first);
        EXPECT_LE(events.triggers[i].step, expected[i].last);
    }
    EXPECT_TRUE(events.contacts.empty()) << "no contact between the kinematic sphere and the static ground";
    EXPECT_NEAR(mover->getGlobalPose().p.y, 0.4f, 1e-6f) << "nor is it pushed out of it";
    s->setSimulationEventCallback(nullptr);
}

// A box that falls asleep inside a static trigger stays in it for as long as it sleeps: found once,
// one trigger record, no report while it rests; lost in the step after it is carried out. The pair
// of a body and a trigger keeps no manifold.
TEST_F(KitTest, ABodyAsleepInATriggerStaysInItUntilItIsCarriedOut)
{
    PxScene* s = MakeScene(ReportingShader);
    Events events;
    s->setSimulationEventCallback(&events);
    Ground(*s);
    PxRigidStatic* volume = physics->createRigidStatic(PxTransform(PxVec3(0, 1, 0)));
    PxShape* trigger = volume->createShape(PxBoxGeometry(PxVec3(2, 1, 2)), *material, PxShapeFlag::eTRIGGER_SHAPE);
    s->addActor(*volume);
    PxRigidDynamic* box = DropBox(*s, PxVec3(0.3f, 0.6f, -0.2f), PxVec3(0.5f));
    PxShape* boxShape = nullptr;
    ASSERT_EQ(box->getShapes(&boxShape, 1), 1u);
    for (events.step = 1; events.step <= 600 && !box->isSleeping(); ++events.step)
        Step(*s, 0.02f);
    ASSERT_TRUE(box->isSleeping());
    const int asleep = events.step;
    for (; events.step < asleep + 100; ++events.step)
        Step(*s, 0.02f);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].step, 1);
    EXPECT_EQ(events.triggers[0].status, (int)PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[0].trigger, trigger);
    EXPECT_EQ(events.triggers[0].other, boxShape);
    PxSimulationStatistics stats;
    s->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbTriggerPairRecords, 1u);
    EXPECT_TRUE(box->isSleeping()) << "still asleep";
    EXPECT_EQ(BulletKitGetWorld(*s)->getDispatcher()->getNumManifolds(), 1) << "the box's on the ground alone";

    box->setGlobalPose(PxTransform(PxVec3(6, 0.5f, 0)));
    const int carried = events.step;
    for (; events.step < carried + 5; ++events.step)
        Step(*s, 0.02f);
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[1].status, (int)PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.triggers[1].step, carried);
    s->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbTriggerPairRecords, 0u);
    s->setSimulationEventCallback(nullptr);
}

// A body's trigger sphere follows its local pose out of a static trigger and back in (lost, then
// found again); a solid shape added to the body, which makes the pair one the solver handles, and
// taken off again, leaves the trigger pair that goes on overlapping unreported.
TEST_F(KitTest, ATriggerPairFollowsItsShapesLocalPoseAndOutlivesASolidShapeComingAndGoing)
{
    PxScene* s = MakeScene(ReportingShader, PxVec3(0, 0, 0));
    Events events;
    s->setSimulationEventCallback(&events);
    PxRigidStatic* block = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* blockShape = block->createShape(PxBoxGeometry(PxVec3(1, 1, 1)), *material, PxShapeFlag::eSIMULATION_SHAPE);
    s->addActor(*block);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 2.2f, 0)));
    PxShape* sense = body->createShape(PxSphereGeometry(0.5f), *material, PxShapeFlag::eTRIGGER_SHAPE);
    sense->setLocalPose(PxTransform(PxVec3(0, -1, 0)));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    s->addActor(*body);
    events.step = 1;
    Step(*s, 0.02f);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].status, (int)PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[0].trigger, sense);
    EXPECT_EQ(events.triggers[0].other, blockShape);

    // Up out of the block and down into it again, by the shape's own pose alone.
    sense->setLocalPose(PxTransform(PxVec3(0, 0.5f, 0)));
    events.step = 2;
    Step(*s, 0.02f);
    sense->setLocalPose(PxTransform(PxVec3(0, -1, 0)));
    events.step = 3;
    Step(*s, 0.02f);
    ASSERT_EQ(events.triggers.size(), 3u);
    EXPECT_EQ(events.triggers[1].status, (int)PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.triggers[1].step, 2);
    EXPECT_EQ(events.triggers[2].status, (int)PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[2].step, 3);

    // A solid ball under the body's centre, touching the block's top: the pair is solved now.
    PxShape* foot = body->createShape(PxSphereGeometry(0.3f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    foot->setLocalPose(PxTransform(PxVec3(0, -0.95f, 0)));
    for (events.step = 4; events.step <= 10; ++events.step)
        Step(*s, 0.02f);
    EXPECT_GT(events.Count(4, PxPairFlag::eNOTIFY_TOUCH_FOUND), 0) << "the foot touches the block";
    body->detachShape(*foot);
    for (; events.step <= 16; ++events.step)
        Step(*s, 0.02f);
    EXPECT_EQ(events.triggers.size(), 3u) << "the trigger pair went on overlapping throughout";
    PxSimulationStatistics stats;
    s->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbTriggerPairRecords, 1u);
    s->setSimulationEventCallback(nullptr);
}

TEST_F(KitTest, AReleasedMaterialLeavesTheShapesThatUsedIt)
{
    PxMaterial* ice = physics->createMaterial(0.0f, 0.0f, 0.5f);
    Ground(*scene);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.6f, 0)));
    PxShape* shape = body->createShape(PxBoxGeometry(PxVec3(0.5f)), *ice, PxShapeFlag::eSIMULATION_SHAPE);
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    scene->addActor(*body);
    PxMaterial* held = nullptr;
    ASSERT_EQ(shape->getMaterials(&held, 1), 1);
    EXPECT_EQ(held, ice);
    ice->release();
    EXPECT_EQ(shape->getMaterials(&held, 1), 0) << "no shape keeps a released material";
    for (int i = 0; i < 20; ++i)
        Step(*scene, 0.02f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f) << "contacts still mix without it";
}

// --- scene queries ---
namespace
{
// Lets every shape through as the given kind; counts the shapes it saw and can refuse one.
class KindFilter : public PxQueryFilterCallback
{
public:
    explicit KindFilter(PxQueryHitType::Enum k) : kind(k) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        ++seen;
        return shape == refused ? PxQueryHitType::eNONE : kind;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        return static_cast<const PxLocationHit&>(hit).distance > 0 ? kind : PxQueryHitType::eNONE;
    }
    PxQueryHitType::Enum kind;
    const PxShape* refused = nullptr;
    int seen = 0;
};

// Keeps going; notes the size of every flush.
struct CollectingRayHits : PxRaycastCallback
{
    PxRaycastHit buffer[2];
    std::vector<PxU32> flushes;
    std::vector<PxRaycastHit> all;
    CollectingRayHits() : PxRaycastCallback(buffer, 2) {}
    bool processTouches(const PxRaycastHit* hits, PxU32 count) override
    {
        flushes.push_back(count);
        all.insert(all.end(), hits, hits + count);
        return true;
    }
};

struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
};

// Bullet's GJK distance of a point to a collision object's shape (negative inside).
float SurfaceDistance(const btCollisionObject& object, const btVector3& point)
{
    btSphereShape dot(0);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(static_cast<const btConvexShape*>(object.getCollisionShape()), &dot, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = object.getWorldTransform();
    input.m_transformB.setIdentity();
    input.m_transformB.setOrigin(point);
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    return output.m_distance;
}

// The same between the segment and the shape: negative (the depth) when the segment passes through.
float SegmentDistance(const btCollisionObject& object, const btVector3& from, const btVector3& to)
{
    const btVector3 axis = to - from;
    btCapsuleShapeX segment(0, axis.length());
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(static_cast<const btConvexShape*>(object.getCollisionShape()), &segment, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = object.getWorldTransform();
    input.m_transformB = btTransform(btQuaternion(btVector3(1, 0, 0).cross(axis).normalized(), btVector3(1, 0, 0).angle(axis)), (from + to) * 0.5f);
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    return output.m_distance;
}

PxQuat RandomRotation(Lcg& random)
{
    PxQuat q(random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1));
    const float m = q.magnitude();
    return m < 1e-3f ? PxQuat() : PxQuat(q.x / m, q.y / m, q.z / m, q.w / m);
}
}  // namespace

TEST_F(KitTest, RaycastsAgreeWithBulletsRayTestOverRandomShapes)
{
    // The same shapes in a plain Bullet collision world (sharp boxes, as the kit's queries see them).
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher collisionDispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&collisionDispatcher, &broadphase, &configuration);
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<PxRigidActor*> actors;
    Lcg random{7};
    for (int i = 0; i < 60; ++i)
    {
        const PxTransform pose(PxVec3(random.Next(-10, 10), random.Next(-10, 10), random.Next(-10, 10)), RandomRotation(random));
        const int kind = i % 3;
        const float a = random.Next(0.3f, 1.5f), b = random.Next(0.3f, 1.5f), c = random.Next(0.3f, 1.5f);
        PxRigidActor* actor = i % 4 == 0 ? static_cast<PxRigidActor*>(physics->createRigidDynamic(pose)) : physics->createRigidStatic(pose);
        btCollisionShape* reference = nullptr;
        if (kind == 0)
        {
            actor->createShape(PxBoxGeometry(PxVec3(a, b, c)), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
            btBoxShape* box = new btBoxShape(btVector3(a, b, c));
            box->setMargin(0);
            reference = box;
        }
        else if (kind == 1)
        {
            actor->createShape(PxSphereGeometry(a), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
            reference = new btSphereShape(a);
        }
        else
        {
            actor->createShape(PxCapsuleGeometry(a * 0.5f, b), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
            reference = new btCapsuleShapeX(a * 0.5f, 2 * b);
        }
        if (PxRigidDynamic* body = actor->getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<PxRigidDynamic*>(actor) : nullptr)
            body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        scene->addActor(*actor);
        actors.push_back(actor);
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(reference);
        object->setWorldTransform(btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), btVector3(pose.p.x, pose.p.y, pose.p.z)));
        object->setUserIndex(i);
        world.addCollisionObject(object.get());
        shapes.emplace_back(reference);
        objects.push_back(std::move(object));
    }
    int hits = 0, compared = 0;
    size_t judged = 0;
    for (int r = 0; r < 300; ++r)
    {
        // From outside every shape (a sphere of radius 40) towards a point among them.
        PxVec3 origin(random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1));
        origin = origin * (40.0f / std::max(origin.magnitude(), 1e-3f));
        const PxVec3 target(random.Next(-10, 10), random.Next(-10, 10), random.Next(-10, 10));
        PxVec3 dir = target - origin;
        dir = dir * (1.0f / dir.magnitude());
        const float length = 80.0f;
        const btVector3 from(origin.x, origin.y, origin.z), to = from + btVector3(dir.x, dir.y, dir.z) * length;

        btCollisionWorld::AllHitsRayResultCallback bulletAll(from, to);
        world.rayTest(from, to, bulletAll);
        // Each shape is a clear hit or a clear miss of the ray by Bullet's GJK/EPA distance between
        // the segment and the shape, or a graze (within 1 cm) that is not judged.
        std::vector<int> clearHits, clearMisses;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const float d = SegmentDistance(*objects[i], from, to);
            if (d < -1e-2f)
                clearHits.push_back((int)i);
            else if (d > 1e-2f)
                clearMisses.push_back((int)i);
        }
        // Bullet's own closest hit.
        float best = 1e30f;
        int bestIndex = -1;
        for (int i = 0; i < bulletAll.m_hitFractions.size(); ++i)
            if (bulletAll.m_hitFractions[i] * length < best)
            {
                best = bulletAll.m_hitFractions[i] * length;
                bestIndex = bulletAll.m_collisionObjects[i]->getUserIndex();
            }
        PxRaycastBuffer closest;
        const bool ours = scene->raycast(origin, dir, length, closest);
        if (!clearHits.empty())
        {
            ASSERT_TRUE(ours) << "ray " << r;
        }
        if (!ours)
            continue;
        ++hits;
        // Bullet's convex cast stops a few millimetres short of the surface, more along a grazing ray.
        const float grazing = std::max(std::fabs(closest.block.normal.dot(dir)), 0.02f);
        if (bestIndex >= 0 && closest.block.actor == actors[bestIndex])
        {
            ++compared;
            EXPECT_NEAR(closest.block.distance, best, 1e-2f / grazing) << "ray " << r;
        }
        const PxVec3 expected = origin + dir * closest.block.distance;
        EXPECT_NEAR((closest.block.position - expected).magnitude(), 0.0f, 1e-4f);
        const btVector3 point(expected.x, expected.y, expected.z);
        for (size_t i = 0; i < objects.size(); ++i)
            if (closest.block.actor == actors[i])
            {
                EXPECT_LT(std::fabs(SurfaceDistance(*objects[i], point)), 1e-3f) << "on the surface of the shape hit, ray " << r;
            }
        EXPECT_NEAR(closest.block.normal.magnitude(), 1.0f, 1e-5f);
        EXPECT_LT(closest.block.normal.dot(dir), 0.0f) << "the normal faces the ray";

        // Every shape on the ray, once each.
        PxRaycastHit touches[128];
        PxRaycastBuffer all(touches, 128);
        KindFilter touch(PxQueryHitType::eTOUCH);
        scene->raycast(origin, dir, length, all, PxHitFlag::eDEFAULT, PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER),
                       &touch);
        std::vector<PxRigidActor*> listed;
        for (PxU32 i = 0; i < all.nbTouches; ++i)
            listed.push_back(touches[i].actor);
        for (int i : clearHits)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), actors[i]), 1) << "ray " << r << " shape " << i;
        for (int i : clearMisses)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), actors[i]), 0) << "ray " << r << " shape " << i;
        judged += clearHits.size();
    }
    EXPECT_GT(hits, 60);
    EXPECT_GT(compared, 60);
    EXPECT_GT(judged, 80u);
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}

TEST_F(KitTest, RayQueriesFollowTheirFiltersFlagsAndTouchBuffers)
{
    // Unit boxes along +X at 2, 4, ..., 10 (static) and 12 (dynamic, no gravity).
    std::vector<PxShape*> boxes;
    for (int i = 1; i <= 6; ++i)
    {
        PxRigidActor* actor = i < 6 ? static_cast<PxRigidActor*>(physics->createRigidStatic(PxTransform(PxVec3(2.0f * i, 0, 0))))
                                    : physics->createRigidDynamic(PxTransform(PxVec3(2.0f * i, 0, 0)));
        boxes.push_back(actor->createShape(PxBoxGeometry(PxVec3(0.5f)), *material, PxShapeFlag::eSCENE_QUERY_SHAPE));
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        scene->addActor(*actor);
    }
    const PxVec3 origin(0, 0, 0), dir(1, 0, 0);
    PxRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(origin, dir, PX_MAX_F32, hit));
    EXPECT_FLOAT_EQ(hit.block.distance, 1.5f);
    EXPECT_EQ(hit.block.shape, boxes[0]);
    EXPECT_EQ(hit.block.normal, PxVec3(-1, 0, 0));
    EXPECT_EQ(hit.block.faceIndex, 0xFFFFFFFFu);
    EXPECT_FALSE(scene->raycast(origin, dir, 1.0f, hit)) << "short of the first box";
    EXPECT_TRUE(scene->raycast(origin, dir, std::numeric_limits<float>::infinity(), hit));

    // The pre-filter sees the candidates and may refuse one.
    KindFilter block(PxQueryHitType::eBLOCK);
    block.refused = boxes[0];
    const PxQueryFilterData filtered(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
    ASSERT_TRUE(scene->raycast(origin, dir, 100, hit, PxHitFlag::eDEFAULT, filtered, &block));
    EXPECT_FLOAT_EQ(hit.block.distance, 3.5f);
    EXPECT_GE(block.seen, 2);
    EXPECT_LE(block.seen, 6);

    // Static or dynamic only.
    ASSERT_TRUE(scene->raycast(origin, dir, 100, hit, PxHitFlag::eDEFAULT, PxQueryFilterData(PxQueryFlag::eDYNAMIC)));
    EXPECT_EQ(hit.block.shape, boxes[5]);
    EXPECT_FLOAT_EQ(hit.block.distance, 11.5f);
    PxRaycastHit three[3];
    PxRaycastBuffer some(three, 3);
    KindFilter touch(PxQueryHitType::eTOUCH);
    scene->raycast(origin, dir, 100, some, PxHitFlag::eDEFAULT, PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER), &touch);
    EXPECT_EQ(some.nbTouches, 3u) << "a full buffer stops the query";
    EXPECT_FALSE(some.hasBlock);

    // A collecting callback hears every touch, two at a time.
    CollectingRayHits collect;
    EXPECT_TRUE(scene->raycast(origin, dir, 100, collect, PxHitFlag::eDEFAULT, filtered, &touch));
    EXPECT_EQ(collect.flushes, (std::vector<PxU32>{2, 2, 2}));
    std::vector<float> distances;
    for (const PxRaycastHit& h : collect.all)
        distances.push_back(h.distance);
    std::sort(distances.begin(), distances.end());
    EXPECT_EQ(distances, (std::vector<float>{1.5f, 3.5f, 5.5f, 7.5f, 9.5f, 11.5f}));

    // From inside a box: a hit at distance 0 facing back, which a post-filter can drop.
    ASSERT_TRUE(scene->raycast(PxVec3(2, 0, 0), dir, 100, hit));
    EXPECT_EQ(hit.block.distance, 0.0f);
    EXPECT_EQ(hit.block.normal, PxVec3(-1, 0, 0));
    EXPECT_EQ(hit.block.position, PxVec3(2, 0, 0));
    KindFilter post(PxQueryHitType::eBLOCK);
    ASSERT_TRUE(scene->raycast(PxVec3(2, 0, 0), dir, 100, hit, PxHitFlag::eDEFAULT,
                               PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER), &post));
    EXPECT_FLOAT_EQ(hit.block.distance, 1.5f);

    // Any hit stops at the first block; a shape left out of queries is never hit.
    EXPECT_TRUE(scene->raycast(origin, dir, 100, hit, 0, PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eANY_HIT)));
    boxes[0]->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
    ASSERT_TRUE(scene->raycast(origin, dir, 100, hit));
    EXPECT_FLOAT_EQ(hit.block.distance, 3.5f);
}

TEST_F(KitTest, SweepsAndOverlapsMatchAnalyticGeometry)
{
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    ground->createShape(PxBoxGeometry(PxVec3(5, 0.5f, 5)), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
    scene->addActor(*ground);
    PxRigidStatic* ball = physics->createRigidStatic(PxTransform(PxVec3(20, 1, 0)));
    ball->createShape(PxSphereGeometry(1.0f), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
    scene->addActor(*ball);
    const PxVec3 down(0, -1, 0);
    PxSweepBuffer hit;

    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(1, 3, 2)), down, 10, hit));
    EXPECT_NEAR(hit.block.distance, 2.5f, 1e-4f);
    EXPECT_NEAR((hit.block.position - PxVec3(1, 0, 2)).magnitude(), 0.0f, 1e-3f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-4f);
    EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(1, 3, 2)), down, 2.4f, hit)) << "short of the ground";

    // A capsule lying along Z (half turn of its X axis about Y) and a box turned 45 degrees about Z.
    const float h = std::sqrt(0.5f);
    ASSERT_TRUE(scene->sweep(PxCapsuleGeometry(0.25f, 0.5f), PxTransform(PxVec3(0, 2, 0), PxQuat(0, h, 0, h)), down, 10, hit));
    EXPECT_NEAR(hit.block.distance, 1.75f, 1e-4f);
    ASSERT_TRUE(scene->sweep(PxBoxGeometry(PxVec3(0.5f)), PxTransform(PxVec3(0, 3, 0), PxQuat(0, 0, std::sin(0.3926991f), std::cos(0.3926991f))), down, 10, hit));
    EXPECT_NEAR(hit.block.distance, 3.0f - std::sqrt(0.5f), 1e-4f) << "the lowest edge leads";

    // Sphere against sphere, off centre: the centres meet at the sum of the radii.
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(10, 2, 0)), PxVec3(1, 0, 0), 20, hit));
    EXPECT_NEAR(hit.block.distance, 10.0f - std::sqrt(1.5f * 1.5f - 1.0f), 1e-4f);
    EXPECT_NEAR((hit.block.position - PxVec3(20, 1, 0)).magnitude(), 1.0f, 1e-3f) << "on the sphere's surface";

    // Overlapping at the start: distance 0 against the direction, or the depth with eMTD.
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 0.2f, 0)), down, 10, hit));
    EXPECT_EQ(hit.block.distance, 0.0f);
    EXPECT_EQ(hit.block.normal, PxVec3(0, 1, 0));
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 0.2f, 0)), down, 10, hit, PxHitFlag::eDEFAULT | PxHitFlag::eMTD));
    EXPECT_NEAR(hit.block.distance, -0.3f, 1e-3f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-3f);

    // Overlaps of a unit sphere against turned boxes: the closest point of each box decides.
    Lcg random{11};
    std::vector<std::pair<PxShape*, PxTransform>> boxes;
    std::vector<PxVec3> halves;
    for (int i = 0; i < 30; ++i)
    {
        const PxTransform pose(PxVec3(random.Next(-6, 6), random.Next(4, 12), random.Next(-6, 6)), RandomRotation(random));
        const PxVec3 half(random.Next(0.2f, 1.2f), random.Next(0.2f, 1.2f), random.Next(0.2f, 1.2f));
        PxRigidStatic* actor = physics->createRigidStatic(pose);
        boxes.push_back({actor->createShape(PxBoxGeometry(half), *material, PxShapeFlag::eSCENE_QUERY_SHAPE), pose});
        halves.push_back(half);
        scene->addActor(*actor);
    }
    int overlapping = 0;
    for (int q = 0; q < 100; ++q)
    {
        const PxVec3 center(random.Next(-7, 7), random.Next(3, 13), random.Next(-7, 7));
        PxOverlapHit touches[128];
        PxOverlapBuffer found(touches, 128);
        KindFilter touch(PxQueryHitType::eTOUCH);
        scene->overlap(PxSphereGeometry(1.0f), PxTransform(center), found,
                       PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER), &touch);
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const PxVec3 local = boxes[i].second.q.rotateInv(center - boxes[i].second.p);
            const PxVec3 clamped(std::clamp(local.x, -halves[i].x, halves[i].x), std::clamp(local.y, -halves[i].y, halves[i].y),
                                 std::clamp(local.z, -halves[i].z, halves[i].z));
            const float distance = (local - clamped).magnitude();
            if (std::fabs(distance - 1.0f) < 1e-3f)
                continue;
            bool listed = false;
            for (PxU32 t = 0; t < found.nbTouches; ++t)
                listed = listed || touches[t].shape == boxes[i].first;
            EXPECT_EQ(listed, distance < 1.0f) << "query " << q << " box " << i;
            overlapping += listed;
        }
    }
    EXPECT_GT(overlapping, 20);

    // World bounds of a turned box hold its eight corners exactly.
    const PxTransform turned(PxVec3(1, 2, 3), RandomRotation(random));
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(PxBoxGeometry(PxVec3(1, 2, 3)), turned, 1.0f);
    PxVec3 lo(1e30f), hi(-1e30f);
    for (int corner = 0; corner < 8; ++corner)
    {
        const PxVec3 p = turned.transform(PxVec3(corner & 1 ? 1.f : -1.f, corner & 2 ? 2.f : -2.f, corner & 4 ? 3.f : -3.f));
        lo = PxVec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = PxVec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    EXPECT_NEAR((bounds.minimum - lo).magnitude(), 0.0f, 1e-5f);
    EXPECT_NEAR((bounds.maximum - hi).magnitude(), 0.0f, 1e-5f);
}

TEST_F(KitTest, QueriesSeeBodiesWhereTheLastStepLeftThem)
{
    PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.5f));
    for (int n = 0; n < 40; ++n)
        Step(*scene, 0.02f);
    const float top = body->getGlobalPose().p.y + 0.5f;
    ASSERT_LT(top, 3.0f);
    PxRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 20, hit));
    EXPECT_NEAR(hit.block.distance, 10.0f - top, 1e-5f);
    EXPECT_EQ(hit.block.actor, body);
}

// Scripts on the main thread and particle jobs query one scene at the same time; the first query
// after a step also brings the broad phase's boxes up to date. Four threads asking at once, right
// after a step in which the bodies moved, get exactly the answers one thread gets after them (and
// the thread sanitizer run sees no race).
TEST_F(KitTest, QueriesFromSeveralThreadsAtOnceGetTheAnswersOfOne)
{
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 64; ++i)
    {
        PxRigidDynamic* body = DropBox(*scene, PxVec3(float(i % 8) * 2.0f - 7.0f, float(i / 8) * 2.0f - 7.0f, 0.0f), PxVec3(0.5f));
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        // Every other box drifts along the rays, out of its broad-phase box at each step.
        if (i % 2)
            body->setLinearVelocity(PxVec3(0.0f, 0.0f, 25.0f));
        bodies.push_back(body);
    }
    const int kRays = 400;
    struct Answer
    {
        PxRigidActor* ray = nullptr;
        float distance = 0;
        PxRigidActor* overlap = nullptr;
    };
    auto ask = [&](std::vector<Answer>& out) {
        out.assign(kRays, Answer());
        for (int r = 0; r < kRays; ++r)
        {
            const float x = float(r % 20) * 0.8f - 8.0f, y = float(r / 20) * 0.8f - 8.0f;
            PxRaycastBuffer hit;
            if (scene->raycast(PxVec3(x, y, 10.0f), PxVec3(0, 0, -1), 20.0f, hit))
            {
                out[r].ray = hit.block.actor;
                out[r].distance = hit.block.distance;
            }
            PxOverlapBuffer overlap;
            scene->overlap(PxSphereGeometry(0.3f), PxTransform(PxVec3(x, y, 0.0f)), overlap);
            out[r].overlap = overlap.hasBlock ? overlap.block.actor : nullptr;
        }
    };
    for (int pass = 0; pass < 3; ++pass)
    {
        Step(*scene, 0.02f);  // the moving boxes are out of date: the threads' first queries refresh them
        std::vector<std::vector<Answer>> together(4);
        std::vector<std::thread> threads;
        std::latch start(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // All four start together, so some ask while the first refreshes.
                start.arrive_and_wait();
                ask(together[t]);
            });
        for (std::thread& thread : threads)
            thread.join();
        std::vector<Answer> alone;
        ask(alone);
        int hits = 0;
        for (const Answer& a : alone)
            hits += a.ray != nullptr;
        ASSERT_GT(hits, 50);
        for (int t = 0; t < 4; ++t)
        {
            int wrong = 0;
            for (int r = 0; r < kRays; ++r)
                wrong += together[t][r].ray != alone[r].ray || together[t][r].distance != alone[r].distance ||
                         together[t][r].overlap != alone[r].overlap;
            EXPECT_EQ(wrong, 0) << "pass " << pass << ", thread " << t;
        }
    }
}

// --- joints ---
namespace
{
struct BreakNotices : public PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            infos.push_back(constraints[i]);
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    std::vector<PxConstraintInfo> infos;
};

// A quarter turn about Y: the frame's X axis along world +Z.
const PxQuat kXAlongZ(0.0f, -0.70710678f, 0.0f, 0.70710678f);

float AngleAboutZ(const PxVec3& p) { return std::atan2(p.y, p.x); }
}  // namespace

TEST_F(KitTest, FixedJointsHoldTheirBodiesInPlaceOverAThousandSteps)
{
    // A box held to the world where it starts, under gravity.
    PxRigidDynamic* held = DropBox(*scene, PxVec3(0, 2, 0), PxVec3(0.25f));
    PxFixedJoint* toWorld = PxFixedJointCreate(*physics, held, PxTransform(), nullptr, PxTransform(PxVec3(0, 2, 0)));
    ASSERT_NE(toWorld, nullptr);
    EXPECT_EQ(toWorld->getConcreteType(), (PxU32)PxJointConcreteType::eFIXED);
    // In a weightless scene, two boxes held together tumble as one: the first turns and moves, the
    // second (its mass centre off its origin, so its inertia frame is not its actor frame) follows.
    PxScene* space = MakeScene(PxDefaultSimulationFilterShader);
    space->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* first = DropBox(*space, PxVec3(0, 0, 0), PxVec3(0.25f));
    PxRigidDynamic* second = physics->createRigidDynamic(PxTransform(PxVec3(1, 0, 0.5f)));
    second->createShape(PxBoxGeometry(PxVec3(0.25f)), *material, PxShapeFlag::eSIMULATION_SHAPE)->setLocalPose(PxTransform(PxVec3(0.3f, 0, 0)));
    PxRigidBodyExt::setMassAndUpdateInertia(*second, 1.0f);
    ASSERT_NEAR(second->getCMassLocalPose().p.x, 0.3f, 1e-6f);
    space->addActor(*second);
    first->setAngularVelocity(PxVec3(0, 1.5f, 0.5f));
    first->setLinearVelocity(PxVec3(0.2f, 0, 0));
    PxFixedJoint* between = PxFixedJointCreate(*physics, first, PxTransform(PxVec3(1, 0, 0.5f)), second, PxTransform());
    ASSERT_NE(between, nullptr);
    float drift = 0, spread = 0, turned = 0;
    for (int i = 0; i < 1000; ++i)
    {
        Step(*scene, 0.02f);
        Step(*space, 0.02f);
        drift = std::max(drift, (held->getGlobalPose().p - PxVec3(0, 2, 0)).magnitude());
        const PxTransform a = first->getGlobalPose(), b = second->getGlobalPose();
        spread = std::max(spread, (b.p - a.transform(PxVec3(1, 0, 0.5f))).magnitude());
        const PxQuat relative = a.q.getConjugate() * b.q;
        turned = std::max(turned, 2.0f * std::asin(std::min(1.0f, PxVec3(relative.x, relative.y, relative.z).magnitude())));
    }
    EXPECT_LT(drift, 1e-3f);
    EXPECT_LT(spread, 1e-3f);
    EXPECT_LT(turned, 1e-3f);
    EXPECT_GT((first->getGlobalPose().p - PxVec3()).magnitude(), 1.0f) << "the pair did move";
    // Free of its joint and woken, the held box falls.
    toWorld->release();
    between->release();
    held->wakeUp();
    Step(*scene, 0.02f);
    EXPECT_LT(held->getGlobalPose().p.y, 2.0f - 1e-3f);
    EXPECT_TRUE(errors.reports.empty());
}

TEST_F(KitTest, RevoluteLimitsHoldAndTheAngleIsTheBodysTurnAboutTheAxis)
{
    // A pendulum about world Z through the origin, released level at (1, 0, 0). The kit's angle is
    // that of frame 1 (the world's) relative to frame 0 (the bob's): minus the bob's own turn.
    PxRigidDynamic* bob = DropBox(*scene, PxVec3(1, 0, 0), PxVec3(0.1f));
    PxRevoluteJoint* hinge = PxRevoluteJointCreate(*physics, bob, PxTransform(PxVec3(-1, 0, 0), kXAlongZ), nullptr, PxTransform(PxVec3(), kXAlongZ));
    ASSERT_NE(hinge, nullptr);
    // Lower and upper differ so that a mirrored limit would show: the bob may swing down to -0.6 rad.
    hinge->setLimit(PxJointAngularLimitPair(-0.1f, 0.6f, 0.01f));
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
    float lowest = 0, angleError = 0;
    for (int i = 0; i < 300; ++i)
    {
        Step(*scene, 0.01f);
        const float turn = AngleAboutZ(bob->getGlobalPose().p);
        lowest = std::min(lowest, turn);
        // The bob's own turn, from its rotation and (as far as the joint holds it) from its place.
        const PxQuat q = bob->getGlobalPose().q;
        angleError = std::max(angleError, std::fabs(hinge->getAngle() + 2.0f * std::atan2(q.z, q.w)));
        EXPECT_NEAR(hinge->getAngle(), -turn, 0.01f) << "step " << i;
        EXPECT_NEAR(bob->getGlobalPose().p.magnitude(), 1.0f, 3e-3f) << "step " << i;
    }
    EXPECT_LT(angleError, 1e-4f);
    const float twoDegrees = 2.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(lowest, -0.6f, twoDegrees) << "the limit stops the swing at 0.6 rad below level";
    EXPECT_GT(AngleAboutZ(bob->getGlobalPose().p), -0.6f - twoDegrees);

    // Without the limit (and woken) the bob swings through the bottom.
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, false);
    bob->wakeUp();
    for (int i = 0; i < 100; ++i)
    {
        Step(*scene, 0.01f);
        lowest = std::min(lowest, AngleAboutZ(bob->getGlobalPose().p));
    }
    EXPECT_LT(lowest, -1.2f);
    hinge->release();
}

TEST_F(KitTest, ARevoluteDriveReachesItsVelocityAtTheRateItsForceLimitAllows)
{
    // A wheel turning about world Y through its centre, gravity along the axis does nothing to it.
    PxRigidDynamic* wheel = DropBox(*scene, PxVec3(0, 1, 0), PxVec3(0.5f, 0.1f, 0.5f));
    wheel->setAngularDamping(0.0f);
    const PxQuat xAlongY(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    PxRevoluteJoint* hinge = PxRevoluteJointCreate(*physics, wheel, PxTransform(PxVec3(), xAlongY), nullptr, PxTransform(PxVec3(0, 1, 0), xAlongY));
    ASSERT_NE(hinge, nullptr);
    // I about Y of a 1 kg box 1 x 0.2 x 1: (1 + 1) / 12. A torque limit of 0.5 N m: 3 rad/s^2.
    const float inertia = 2.0f / 12.0f, torque = 0.5f, target = 2.0f, dt = 0.01f;
    hinge->setDriveVelocity(target);
    hinge->setDriveForceLimit(torque);
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    for (int i = 0; i < 30; ++i)
        Step(*scene, dt);
    // The kit's velocity is frame 1's relative to frame 0: the wheel turns the other way.
    const float expected = torque / inertia * dt * 30;
    EXPECT_NEAR(-wheel->getAngularVelocity().y, expected, 0.05f * expected);
    EXPECT_NEAR(hinge->getVelocity(), -wheel->getAngularVelocity().y, 1e-4f);
    for (int i = 0; i < 100; ++i)
        Step(*scene, dt);
    EXPECT_NEAR(hinge->getVelocity(), target, 0.05f * target);
    EXPECT_NEAR(wheel->getAngularVelocity().y, -target, 0.05f * target);
    EXPECT_NEAR(wheel->getAngularVelocity().x, 0.0f, 1e-3f);

    // Free-spinning, a drive does not hold back a wheel that turns faster than its target.
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, true);
    wheel->setAngularVelocity(PxVec3(0, -6, 0));
    for (int i = 0; i < 10; ++i)
        Step(*scene, dt);
    EXPECT_NEAR(hinge->getVelocity(), 6.0f, 0.05f);
    hinge->release();
}

TEST_F(KitTest, AJointBreaksWhenItsForceExceedsTheThresholdAndIsReportedOnce)
{
    BreakNotices notices;
    scene->setSimulationEventCallback(&notices);
    PxRigidDynamic* weight = DropBox(*scene, PxVec3(0, 2, 0), PxVec3(0.25f));
    PxRigidBodyExt::setMassAndUpdateInertia(*weight, 2.0f);
    PxFixedJoint* joint = PxFixedJointCreate(*physics, weight, PxTransform(PxVec3(0, 0.5f, 0)), nullptr, PxTransform(PxVec3(0, 2.5f, 0)));
    ASSERT_NE(joint, nullptr);
    joint->setBreakForce(30.0f, 3.40282347e38f);
    for (int i = 0; i < 50; ++i)
        Step(*scene, 0.02f);
    // Holding 2 kg up against gravity: m g upward at the joint, no turning.
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_NEAR(force.magnitude(), 2.0f * 9.81f, 0.02f * 2.0f * 9.81f);
    EXPECT_NEAR(std::fabs(force.y), 2.0f * 9.81f, 0.02f * 2.0f * 9.81f);
    EXPECT_LT(torque.magnitude(), 0.05f);
    EXPECT_TRUE(notices.infos.empty());
    EXPECT_EQ(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);

    joint->setBreakForce(10.0f, 3.40282347e38f);
    Step(*scene, 0.02f);
    ASSERT_EQ(notices.infos.size(), 1u);
    EXPECT_EQ(notices.infos[0].externalReference, static_cast<void*>(static_cast<PxJoint*>(joint)));
    EXPECT_EQ(notices.infos[0].constraint, joint->getConstraint());
    EXPECT_EQ(notices.infos[0].type, (PxU32)PxJointConcreteType::eFIXED);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    // Broken, it holds nothing: the weight falls freely from the next step on, and no second notice.
    const float v0 = weight->getLinearVelocity().y;
    Step(*scene, 0.02f);
    EXPECT_NEAR(weight->getLinearVelocity().y, v0 - 9.81f * 0.02f, 1e-4f);
    EXPECT_EQ(notices.infos.size(), 1u);
    joint->release();
}

TEST_F(KitTest, AReleasedActorLeavesItsJointBrokenWithoutANotice)
{
    BreakNotices notices;
    scene->setSimulationEventCallback(&notices);
    PxRigidDynamic* a = DropBox(*scene, PxVec3(0, 2, 0), PxVec3(0.25f));
    PxRigidDynamic* b = DropBox(*scene, PxVec3(1, 2, 0), PxVec3(0.25f));
    PxFixedJoint* joint = PxFixedJointCreate(*physics, a, PxTransform(PxVec3(1, 0, 0)), b, PxTransform());
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(PxFixedJointCreate(*physics, a, PxTransform(), a, PxTransform()), nullptr);
    EXPECT_EQ(PxRevoluteJointCreate(*physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr);
    EXPECT_EQ(errors.reports.size(), 2u);
    Step(*scene, 0.02f);
    b->release();
    PxRigidActor* actors[2];
    joint->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], a);
    EXPECT_EQ(actors[1], nullptr);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    Step(*scene, 0.02f);
    EXPECT_TRUE(notices.infos.empty());
    // The joint left alive goes with the physics object (the allocator check of the fixture).
}

TEST_F(KitTest, AD6JointTwistsOnlyWithinItsLimitAndItsSpringSettlesAtTheDrivePosition)
{
    // A wheel on world Y through its centre: every motion locked but the twist.
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* wheel = DropBox(*scene, PxVec3(0, 1, 0), PxVec3(0.5f, 0.1f, 0.5f));
    wheel->setAngularDamping(0.0f);
    const PxQuat xAlongY(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    PxD6Joint* d6 = PxD6JointCreate(*physics, wheel, PxTransform(PxVec3(), xAlongY), nullptr, PxTransform(PxVec3(0, 1, 0), xAlongY));
    ASSERT_NE(d6, nullptr);
    EXPECT_EQ(d6->getConcreteType(), (PxU32)PxJointConcreteType::eD6);
    EXPECT_EQ(d6->getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    // Locked, a spin is stopped.
    wheel->setAngularVelocity(PxVec3(0, 3, 0));
    for (int i = 0; i < 20; ++i)
        Step(*scene, 0.01f);
    EXPECT_LT(std::fabs(d6->getTwist()), 0.02f);
    // Limited to [-0.3, 0.5]: a spin the other way (the wheel's -Y is the twist's +) stops at 0.5.
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6->setTwistLimit(PxJointAngularLimitPair(-0.3f, 0.5f, 0.01f));
    wheel->setAngularVelocity(PxVec3(0, -3, 0));
    float highest = -10;
    for (int i = 0; i < 100; ++i)
    {
        Step(*scene, 0.01f);
        highest = std::max(highest, d6->getTwist());
        const PxQuat q = wheel->getGlobalPose().q;
        EXPECT_NEAR(d6->getTwist(), -2.0f * std::atan2(q.y, q.w), 1e-4f) << "frame 1 turns against the wheel";
        EXPECT_NEAR(wheel->getGlobalPose().p.y, 1.0f, 1e-3f);
    }
    EXPECT_NEAR(highest, 0.5f, 0.035f);
    // Free with a damped spring to a twist of 0.8: it settles there.
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(20.0f, 2.0f, 3.40282347e38f));
    d6->setDrivePosition(PxTransform(PxVec3(), PxQuat(std::sin(0.4f), 0, 0, std::cos(0.4f))));
    wheel->wakeUp();
    for (int i = 0; i < 600; ++i)
        Step(*scene, 0.01f);
    EXPECT_NEAR(d6->getTwist(), 0.8f, 0.02f * 0.8f);
    EXPECT_NEAR(wheel->getAngularVelocity().magnitude(), 0.0f, 0.01f);
    d6->release();
}

// --- cooked meshes ---
namespace
{
class ByteStream : public PxOutputStream, public PxInputStream
{
public:
    PxU32 write(const void* src, PxU32 count) override
    {
        const uint8_t* b = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), b, b + count);
        return count;
    }
    PxU32 read(void* dest, PxU32 count) override
    {
        const PxU32 n = std::min<PxU32>(count, (PxU32)(bytes.size() - at));
        std::memcpy(dest, bytes.data() + at, n);
        at += n;
        return n;
    }
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

// A plate of n x n unit squares in the XZ plane centred on the origin, two triangles each, their
// normals up.
void Plate(int n, std::vector<PxVec3>& points, std::vector<uint16_t>& triangles)
{
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            points.push_back(PxVec3(x - n * 0.5f, 0, z - n * 0.5f));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const uint16_t a = (uint16_t)(z * (n + 1) + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n + 1), d = (uint16_t)(c + 1);
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}

// A hull to be computed from the points.
PxConvexMeshDesc HullDesc(const std::vector<PxVec3>& points)
{
    PxConvexMeshDesc desc;
    desc.points.count = (PxU32)points.size();
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    return desc;
}

PxTriangleMeshDesc TriangleDesc(const std::vector<PxVec3>& points, const std::vector<uint16_t>& triangles, PxU32 flags = PxMeshFlag::e16_BIT_INDICES)
{
    PxTriangleMeshDesc desc;
    desc.points.count = (PxU32)points.size();
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.triangles.count = (PxU32)(triangles.size() / 3);
    desc.triangles.stride = 6;
    desc.triangles.data = triangles.data();
    desc.flags = flags;
    return desc;
}
}  // namespace

TEST_F(KitTest, CookedTriangleMeshesRoundTripAndBadBytesAreRefused)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    std::vector<PxVec3> points;
    std::vector<uint16_t> triangles;
    Plate(3, points, triangles);
    // A degenerate triangle in the middle: dropped, the remap keeps the others' places.
    triangles.insert(triangles.begin() + 6, {0, 0, 1});
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, triangles), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbVertices(), points.size());
    ASSERT_EQ(mesh->getNbTriangles(), 18u);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(mesh->getVertices()[i], points[i]);
    const uint16_t* kept = static_cast<const uint16_t*>(mesh->getTriangles());
    for (PxU32 t = 0; t < 18; ++t)
    {
        const PxU32 source = mesh->getTrianglesRemap()[t];
        EXPECT_EQ(source, t < 2 ? t : t + 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(kept[3 * t + k], triangles[3 * source + k]);
    }
    EXPECT_EQ(mesh->getTriangleMeshFlags(), (PxU32)PxTriangleMeshFlag::e16_BIT_INDICES);
    EXPECT_EQ(mesh->getLocalBounds().maximum, PxVec3(1.5f, 0, 1.5f));

    // Flipped normals: the second and third index of each triangle exchanged.
    ByteStream flipped;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, triangles, PxMeshFlag::e16_BIT_INDICES | PxMeshFlag::eFLIPNORMALS), flipped));
    PxTriangleMesh* mirror = physics->createTriangleMesh(flipped);
    ASSERT_NE(mirror, nullptr);
    const uint16_t* f = static_cast<const uint16_t*>(mirror->getTriangles());
    EXPECT_EQ(f[0], kept[0]);
    EXPECT_EQ(f[1], kept[2]);
    EXPECT_EQ(f[2], kept[1]);
    mirror->release();

    // Refusals: an index past the points, and bytes that are cut, bent or not ours.
    const size_t reports = errors.reports.size();
    std::vector<uint16_t> bad = triangles;
    bad[4] = (uint16_t)points.size();
    ByteStream refused;
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(points, bad), refused));
    std::vector<std::vector<uint8_t>> broken(4, cooked.bytes);
    broken[0].resize(broken[0].size() - 4);
    broken[1][0] ^= 1;
    // The first triangle's first index, just past the header and the vertices: made too large.
    const size_t firstIndex = 20 + points.size() * 12;
    broken[2][firstIndex] = 0xFF;
    broken[2][firstIndex + 1] = 0xFF;
    broken[3].resize(12);
    for (const std::vector<uint8_t>& bytes : broken)
    {
        ByteStream in;
        in.bytes = bytes;
        EXPECT_EQ(physics->createTriangleMesh(in), nullptr);
    }
    ByteStream asConvex;
    asConvex.bytes = cooked.bytes;
    EXPECT_EQ(physics->createConvexMesh(asConvex), nullptr) << "a triangle mesh is no hull";
    EXPECT_EQ(errors.reports.size(), reports + 6);
    mesh->release();
    cooking->release();
}

TEST_F(KitTest, RaysOnATriangleMeshMatchBulletsOwnRayTestWithTheirTriangleAndBarycentrics)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // A bumpy plate: heights from a fixed pattern.
    std::vector<PxVec3> points;
    std::vector<uint16_t> triangles;
    Plate(8, points, triangles);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].y = 0.3f * std::sin(0.7f * points[i].x) * std::cos(0.9f * points[i].z);
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, triangles), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    const PxTransform pose(PxVec3(1, 0.5f, -2), PxQuat(0, std::sin(0.3f), 0, std::cos(0.3f)));
    PxRigidStatic* plate = physics->createRigidStatic(pose);
    const PxVec3 scale(2, 1.5f, 2);
    ASSERT_NE(plate->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(scale)), *material, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE),
              nullptr);
    scene->addActor(*plate);
    mesh->release();  // the shape keeps it

    // The reference: Bullet's world with the same triangles, scaled into place.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btTriangleMesh reference(false, false);
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        btVector3 v[3];
        for (int k = 0; k < 3; ++k)
        {
            const PxVec3 p = points[triangles[t + k]];
            v[k] = btVector3(p.x * scale.x, p.y * scale.y, p.z * scale.z);
        }
        reference.addTriangle(v[0], v[1], v[2]);
    }
    btBvhTriangleMeshShape referenceShape(&reference, true);
    btCollisionObject object;
    object.setCollisionShape(&referenceShape);
    object.setWorldTransform(btTransform(btQuaternion(0, std::sin(0.3f), 0, std::cos(0.3f)), btVector3(1, 0.5f, -2)));
    world.addCollisionObject(&object);

    Lcg random{7};
    int hits = 0;
    for (int i = 0; i < 200; ++i)
    {
        const PxVec3 origin(random.Next(-6, 6), 4, random.Next(-8, 4));
        PxVec3 dir(random.Next(-0.4f, 0.4f), -1, random.Next(-0.4f, 0.4f));
        dir = dir * (1.0f / dir.magnitude());
        PxRaycastBuffer ours;
        scene->raycast(origin, dir, 20.0f, ours, PxHitFlag::eDEFAULT | PxHitFlag::eUV);
        const btVector3 from(origin.x, origin.y, origin.z), to = from + btVector3(dir.x, dir.y, dir.z) * 20.0f;
        btCollisionWorld::ClosestRayResultCallback theirs(from, to);
        world.rayTest(from, to, theirs);
        ASSERT_EQ(ours.hasBlock, theirs.hasHit()) << "ray " << i;
        if (!ours.hasBlock)
            continue;
        ++hits;
        EXPECT_NEAR(ours.block.distance, theirs.m_closestHitFraction * 20.0f, 1e-3f) << "ray " << i;
        // The face is the cooked triangle (here the source one too); its barycentrics give the point.
        const PxU32 face = ours.block.faceIndex;
        ASSERT_LT(face, mesh->getNbTriangles());
        PxVec3 corner[3];
        for (int k = 0; k < 3; ++k)
        {
            const PxVec3 p = points[triangles[3 * face + k]];
            corner[k] = pose.transform(PxVec3(p.x * scale.x, p.y * scale.y, p.z * scale.z));
        }
        const float u = ours.block.u, v = ours.block.v;
        const PxVec3 rebuilt = corner[0] * (1 - u - v) + corner[1] * u + corner[2] * v;
        EXPECT_LT((rebuilt - ours.block.position).magnitude(), 1e-3f) << "ray " << i;
        EXPECT_LT(ours.block.normal.dot(dir), 0.0f);
    }
    EXPECT_GT(hits, 120);
    world.removeCollisionObject(&object);
    cooking->release();
}

// A hull's body takes the hull's own mass properties. An octahedron of radius 1 centred at
// (0.5, 0, 0) weighing 1 has its centre there and m r^2 / 5 = 0.2 about every axis; an irregular
// tetrahedron, scaled and turned on its body, is measured against a fine midpoint integration of
// the solid (the points inside its four faces), the whole tensor in the body's frame.
TEST_F(KitTest, AHullBodyTakesTheHullsOwnCentreAndInertia)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    auto makeHull = [&](const std::vector<PxVec3>& points) {
        ByteStream bytes;
        EXPECT_TRUE(cooking->cookConvexMesh(HullDesc(points), bytes));
        return physics->createConvexMesh(bytes);
    };
    // The body's inertia tensor in its own frame, from its principal frame and moments.
    auto bodyTensor = [](PxRigidDynamic& body, double out[3][3]) {
        const PxTransform frame = body.getCMassLocalPose();
        const PxVec3 moments = body.getMassSpaceInertiaTensor();
        const PxVec3 axes[3] = {frame.q.rotate(PxVec3(1, 0, 0)), frame.q.rotate(PxVec3(0, 1, 0)), frame.q.rotate(PxVec3(0, 0, 1))};
        const float m[3] = {moments.x, moments.y, moments.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                out[r][c] = 0;
                for (int k = 0; k < 3; ++k)
                    out[r][c] += m[k] * (&axes[k].x)[r] * (&axes[k].x)[c];
            }
    };

    const PxVec3 centre(0.5f, 0, 0);
    PxConvexMesh* octahedron = makeHull({centre + PxVec3(1, 0, 0), centre - PxVec3(1, 0, 0), centre + PxVec3(0, 1, 0),
                                         centre - PxVec3(0, 1, 0), centre + PxVec3(0, 0, 1), centre - PxVec3(0, 0, 1)});
    ASSERT_NE(octahedron, nullptr);
    PxRigidDynamic* gem = physics->createRigidDynamic(PxTransform());
    gem->createShape(PxConvexMeshGeometry(octahedron), *material, PxShapeFlag::eSIMULATION_SHAPE);
    PxRigidBodyExt::setMassAndUpdateInertia(*gem, 1.0f);
    EXPECT_NEAR((gem->getCMassLocalPose().p - centre).magnitude(), 0.0f, 1e-5f);
    double gemTensor[3][3];
    bodyTensor(*gem, gemTensor);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(gemTensor[r][c], r == c ? 0.2 : 0.0, 1e-5) << r << c;
    PxRigidBodyExt::updateMassAndInertia(*gem, 3.0f);
    EXPECT_NEAR(gem->getMass(), 3.0f * 4.0f / 3.0f, 1e-5f) << "density times the volume 4/3";
    gem->release();
    octahedron->release();

    // The tetrahedron of the corner and the axis points 1, 2, 3, scaled (1, 0.5, 2) on a shape turned
    // 30 degrees about (1, 1, 0) and moved to (0.3, -0.2, 0.7).
    const PxVec3 axisLengths(1, 2, 3), scale(1, 0.5f, 2);
    PxConvexMesh* tetra = makeHull({PxVec3(0, 0, 0), PxVec3(axisLengths.x, 0, 0), PxVec3(0, axisLengths.y, 0), PxVec3(0, 0, axisLengths.z)});
    ASSERT_NE(tetra, nullptr);
    const PxTransform pose(PxVec3(0.3f, -0.2f, 0.7f), PxQuat(0.70710678f * std::sin(0.2617994f), 0.70710678f * std::sin(0.2617994f), 0, std::cos(0.2617994f)));
    PxRigidDynamic* wedge = physics->createRigidDynamic(PxTransform());
    PxShape* shape = wedge->createShape(PxConvexMeshGeometry(tetra, PxMeshScale(scale)), *material, PxShapeFlag::eSIMULATION_SHAPE);
    shape->setLocalPose(pose);
    PxRigidBodyExt::updateMassAndInertia(*wedge, 2.0f);
    tetra->release();

    // The reference: midpoints of a grid over the solid's box, each inside point a cell of mass.
    PxBounds3 box{PxVec3(1e30f), PxVec3(-1e30f)};
    for (const PxVec3& corner : {PxVec3(0, 0, 0), PxVec3(axisLengths.x, 0, 0), PxVec3(0, axisLengths.y, 0), PxVec3(0, 0, axisLengths.z)})
    {
        const PxVec3 p = pose.transform(PxVec3(corner.x * scale.x, corner.y * scale.y, corner.z * scale.z));
        box.minimum = PxVec3(std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y), std::min(box.minimum.z, p.z));
        box.maximum = PxVec3(std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y), std::max(box.maximum.z, p.z));
    }
    const PxTransform inverse = pose.getInverse();
    const int n = 160;
    const PxVec3 size = box.maximum - box.minimum;
    const double cell = (double)size.x * size.y * size.z / ((double)n * n * n) * 2.0;
    double mass = 0, first[3] = {0, 0, 0}, second[3][3] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
            {
                const PxVec3 p = box.minimum + PxVec3(size.x * (i + 0.5f) / n, size.y * (j + 0.5f) / n, size.z * (k + 0.5f) / n);
                const PxVec3 local = inverse.transform(p);
                const float x = local.x / scale.x / axisLengths.x, y = local.y / scale.y / axisLengths.y, z = local.z / scale.z / axisLengths.z;
                if (x < 0 || y < 0 || z < 0 || x + y + z > 1)
                    continue;
                const double q[3] = {p.x, p.y, p.z};
                mass += cell;
                for (int r = 0; r < 3; ++r)
                {
                    first[r] += cell * q[r];
                    for (int c = 0; c < 3; ++c)
                        second[r][c] += cell * q[r] * q[c];
                }
            }
    const double c[3] = {first[0] / mass, first[1] / mass, first[2] / mass};
    const double exactMass = 2.0 * axisLengths.x * axisLengths.y * axisLengths.z * scale.x * scale.y * scale.z / 6.0;
    EXPECT_NEAR(mass, exactMass, 0.01 * exactMass) << "the grid measures the solid";
    EXPECT_NEAR(wedge->getMass(), exactMass, 1e-4 * exactMass);
    const PxVec3 gotCentre = wedge->getCMassLocalPose().p;
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR((&gotCentre.x)[r], c[r], 0.01) << "centre " << r;
    double covariance[3][3], reference[3][3], got[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            covariance[r][k] = second[r][k] - mass * c[r] * c[k];
    const double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    bodyTensor(*wedge, got);
    // Scaled to the exact mass so the grid's count of cells does not count against the kit.
    const double toExact = exactMass / mass;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
        {
            reference[r][k] = ((r == k ? trace : 0.0) - covariance[r][k]) * toExact;
            EXPECT_NEAR(got[r][k], reference[r][k], 0.02 * trace * toExact) << "tensor " << r << k;
        }
    wedge->release();
    cooking->release();
}

// A ball rolling over a flat ground of two triangles per square crosses their inner edges (the
// squares' sides and diagonals) without a hop: its vertical speed stays below 1e-3 m/s and it
// covers what the same roll covers on one flat box. The ground as a plain plate, as a coarser plate
// scaled twice over, and as one turned a quarter about the vertical and moved on its actor.
TEST_F(KitTest, ABallRollsOverATriangleMeshGroundsInnerEdgesWithoutHopping)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    struct Case
    {
        const char* what;
        int cells;     // 0: the box ground
        float scale;
        bool turned;
    };
    const Case cases[] = {{"one box", 0, 1, false}, {"a plate of unit squares", 24, 1, false}, {"a plate scaled twice over", 12, 2, false},
                          {"a plate turned and moved on its actor", 24, 1, true}};
    const float radius = 0.25f, dt = 0.02f;
    const PxVec3 start(-6, radius, -5), push(3.0f, 0, 2.2f);
    float boxTravel = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = PxDefaultSimulationFilterShader;
        PxScene* s = physics->createScene(desc);
        scenes.push_back(s);
        if (c.cells == 0)
            Ground(*s);
        else
        {
            std::vector<PxVec3> points;
            std::vector<uint16_t> triangles;
            Plate(c.cells, points, triangles);
            ByteStream cooked;
            ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, triangles), cooked));
            PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
            ASSERT_NE(mesh, nullptr);
            PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
            PxShape* shape = ground->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(c.scale, 1, c.scale))), *material,
                                                 PxShapeFlag::eSIMULATION_SHAPE);
            if (c.turned)
                shape->setLocalPose(PxTransform(PxVec3(0.37f, 0, -0.21f), PxQuat(0, 0.70710678f, 0, 0.70710678f)));
            s->addActor(*ground);
            mesh->release();
        }
        PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(start));
        ball->createShape(PxSphereGeometry(radius), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        ball->setAngularDamping(0.0f);
        s->addActor(*ball);
        // Settled on the ground first, then sent rolling.
        for (int k = 0; k < 20; ++k)
            Step(*s, dt);
        ball->setLinearVelocity(push);
        float steepest = 0;
        for (int k = 0; k < 100; ++k)
        {
            Step(*s, dt);
            steepest = std::max(steepest, std::fabs(ball->getLinearVelocity().y));
        }
        const PxVec3 end = ball->getGlobalPose().p;
        const float travel = std::hypot(end.x - start.x, end.z - start.z);
        EXPECT_LT(steepest, 1e-3f);
        EXPECT_NEAR(end.y, radius, 0.02f) << "on the ground";
        EXPECT_GT(travel, 3.0f) << "it rolled across many squares";
        if (c.cells == 0)
            boxTravel = travel;
        else
            EXPECT_NEAR(travel, boxTravel, 0.01f * boxTravel) << "as far as on the box";
    }
    cooking->release();
}

TEST_F(KitTest, ABoxRestsOnATriangleMeshPlateAndAConvexHullOnTheGround)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    std::vector<PxVec3> points;
    std::vector<uint16_t> triangles;
    Plate(6, points, triangles);
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, triangles), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    PxRigidStatic* plate = physics->createRigidStatic(PxTransform(PxVec3(0, 1, 0)));
    plate->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(1, 1, 1))), *material, PxShapeFlag::eSIMULATION_SHAPE);
    scene->addActor(*plate);
    // A triangle mesh is refused on a moving body.
    PxRigidDynamic* mover = physics->createRigidDynamic(PxTransform());
    EXPECT_EQ(mover->createShape(PxTriangleMeshGeometry(mesh), *material, PxShapeFlag::eSIMULATION_SHAPE), nullptr);
    mover->release();
    mesh->release();
    PxRigidDynamic* box = DropBox(*scene, PxVec3(0.3f, 2.5f, -0.2f), PxVec3(0.25f));

    // A hull of a cube's corners and points inside it: the eight corners, twelve triangles.
    std::vector<PxVec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(PxVec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    for (int i = 0; i < 20; ++i)
        corners.push_back(PxVec3(0.02f * i - 0.2f, 0.01f * i, -0.015f * i));
    PxConvexMeshDesc hullDesc = HullDesc(corners);
    ByteStream hullBytes;
    ASSERT_TRUE(cooking->cookConvexMesh(hullDesc, hullBytes));
    PxConvexMesh* hull = physics->createConvexMesh(hullBytes);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    EXPECT_EQ(hull->getNbTriangles(), 12u);
    Ground(*scene);
    PxRigidDynamic* rock = physics->createRigidDynamic(PxTransform(PxVec3(5, 1.5f, 5)));
    rock->createShape(PxConvexMeshGeometry(hull, PxMeshScale(PxVec3(1, 0.5f, 1))), *material, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    PxRigidBodyExt::updateMassAndInertia(*rock, 1.0f);
    EXPECT_NEAR(rock->getMass(), 0.5f, 1e-4f) << "the hull's volume, scaled";
    scene->addActor(*rock);
    hull->release();
    for (int i = 0; i < 150; ++i)
        Step(*scene, 0.02f);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.25f, 0.02f) << "resting on the plate's top";
    EXPECT_NEAR(rock->getGlobalPose().p.y, 0.25f, 0.02f) << "a half-height hull on the ground";
    // A ray down onto the hull meets its top; one from inside starts at 0.
    PxRaycastBuffer down;
    ASSERT_TRUE(scene->raycast(PxVec3(5, 3, 5), PxVec3(0, -1, 0), 10, down));
    EXPECT_NEAR(down.block.distance, 3.0f - (rock->getGlobalPose().p.y + 0.25f), 1e-3f);
    EXPECT_NEAR(down.block.normal.y, 1.0f, 1e-3f);
    PxRaycastBuffer inside;
    ASSERT_TRUE(scene->raycast(rock->getGlobalPose().p, PxVec3(1, 0, 0), 10, inside));
    EXPECT_EQ(inside.block.distance, 0.0f);

    // Many points: the hull keeps at most the limit.
    std::vector<PxVec3> sphere;
    Lcg random{3};
    for (int i = 0; i < 2000; ++i)
    {
        PxVec3 p(random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1));
        sphere.push_back(p * (1.0f / std::max(p.magnitude(), 1e-3f)));
    }
    hullDesc.points.count = (PxU32)sphere.size();
    hullDesc.points.data = sphere.data();
    ByteStream round;
    ASSERT_TRUE(cooking->cookConvexMesh(hullDesc, round));
    PxConvexMesh* ball = physics->createConvexMesh(round);
    ASSERT_NE(ball, nullptr);
    EXPECT_LE(ball->getNbVertices(), 256u);
    EXPECT_GT(ball->getNbVertices(), 100u);
    ball->release();
    cooking->release();
}

TEST_F(KitTest, ADistanceJointHoldsItsBandHardOrWithItsSpring)
{
    // Weightless: a ball thrown outward from the world anchor at the origin, inside the band [1, 2].
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* hard = DropBox(*scene, PxVec3(1.5f, 0, 0), PxVec3(0.1f));
    PxDistanceJoint* rope = PxDistanceJointCreate(*physics, hard, PxTransform(), nullptr, PxTransform());
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->getConcreteType(), (PxU32)PxJointConcreteType::eDISTANCE);
    rope->setMinDistance(1.0f);
    rope->setMaxDistance(2.0f);
    rope->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED);
    hard->setLinearVelocity(PxVec3(3, 0, 0));
    float farthest = 0, nearest = 10;
    for (int i = 0; i < 200; ++i)
    {
        Step(*scene, 0.01f);
        const float d = hard->getGlobalPose().p.magnitude();
        farthest = std::max(farthest, d);
        nearest = std::min(nearest, d);
        EXPECT_NEAR(rope->getDistance(), d, 1e-5f);
    }
    // Inside the band it flies free (3 m/s for the first 0.16 s); the limits stop it within a step's travel.
    EXPECT_LT(farthest, 2.0f + 0.03f);
    EXPECT_GT(nearest, 1.0f - 0.03f);
    EXPECT_GT(farthest, 1.97f);

    // With a stiff damped spring: out past the far end and pulled back; each pass through a spring
    // phase loses energy to the damper while inside the band it flies free, so it stays in the band
    // (within the spring's give) ever slower; the spring's force is reported.
    PxRigidDynamic* sprung = DropBox(*scene, PxVec3(0, 11.5f, 0), PxVec3(0.1f));
    PxDistanceJoint* spring = PxDistanceJointCreate(*physics, sprung, PxTransform(), nullptr, PxTransform(PxVec3(0, 10, 0)));
    spring->setMinDistance(1.0f);
    spring->setMaxDistance(2.0f);
    spring->setStiffness(200.0f);
    spring->setDamping(20.0f);
    spring->setTolerance(0.025f);
    spring->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                  PxDistanceJointFlag::eSPRING_ENABLED);
    sprung->setLinearVelocity(PxVec3(0, 4, 0));
    float stretched = 0, lateLow = 10, lateHigh = 0;
    bool pulled = false;
    for (int i = 0; i < 400; ++i)
    {
        Step(*scene, 0.01f);
        stretched = std::max(stretched, spring->getDistance());
        if (i >= 200)
        {
            lateLow = std::min(lateLow, spring->getDistance());
            lateHigh = std::max(lateHigh, spring->getDistance());
        }
        PxVec3 force, torque;
        spring->getConstraint()->getForce(force, torque);
        pulled = pulled || force.y > 0;
    }
    EXPECT_GT(stretched, 2.05f) << "a spring lets it out past the band";
    EXPECT_LT(stretched, 2.5f);
    EXPECT_GT(lateLow, 1.0f - 0.1f) << "kept in the band";
    EXPECT_LT(lateHigh, 2.0f + 0.1f);
    EXPECT_LT(sprung->getLinearVelocity().magnitude(), 1.0f) << "slowed from 4 m/s";
    EXPECT_TRUE(pulled) << "the force on the ball points back to the anchor";
    rope->release();
    spring->release();
}

TEST_F(KitTest, SweepsAndOverlapsMeetATriangleMeshWhereBulletsOwnSweepDoes)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    std::vector<PxVec3> points;
    std::vector<uint16_t> triangles;
    Plate(8, points, triangles);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].y = 0.3f * std::sin(0.7f * points[i].x) * std::cos(0.9f * points[i].z);
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, triangles), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    const PxTransform pose(PxVec3(0.5f, 0, 0.3f), PxQuat(0, std::sin(0.2f), 0, std::cos(0.2f)));
    const PxVec3 scale(1.5f, 1, 1.5f);
    const PxTriangleMeshGeometry geometry(mesh, PxMeshScale(scale));

    // Bullet's own sweep of the same sphere against the same triangles, placed the same way.
    btTriangleMesh reference(false, false);
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        btVector3 v[3];
        for (int k = 0; k < 3; ++k)
        {
            const PxVec3 p = points[triangles[t + k]];
            v[k] = btVector3(p.x * scale.x, p.y * scale.y, p.z * scale.z);
        }
        reference.addTriangle(v[0], v[1], v[2]);
    }
    btBvhTriangleMeshShape referenceShape(&reference, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(&referenceShape);
    object.setWorldTransform(btTransform(btQuaternion(0, std::sin(0.2f), 0, std::cos(0.2f)), btVector3(0.5f, 0, 0.3f)));
    world.addCollisionObject(&object);
    btSphereShape ball(0.25f);

    Lcg random{11};
    int hits = 0;
    for (int i = 0; i < 100; ++i)
    {
        const PxVec3 from(random.Next(-4, 4), 2, random.Next(-4, 4));
        PxSweepHit ours;
        const bool found = PxGeometryQuery::sweep(PxVec3(0, -1, 0), 5, PxSphereGeometry(0.25f), PxTransform(from), geometry, pose, ours);
        btCollisionWorld::ClosestConvexResultCallback theirs(btVector3(from.x, from.y, from.z), btVector3(from.x, from.y - 5, from.z));
        world.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), btVector3(from.x, from.y, from.z)),
                              btTransform(btQuaternion::getIdentity(), btVector3(from.x, from.y - 5, from.z)), theirs);
        ASSERT_EQ(found, theirs.hasHit()) << "sweep " << i;
        if (!found)
            continue;
        ++hits;
        EXPECT_NEAR(ours.distance, theirs.m_closestHitFraction * 5, 5e-3f) << "sweep " << i;
        EXPECT_LT(ours.faceIndex, mesh->getNbTriangles());
        // Stopped there, the ball touches the mesh; a little lower it overlaps, a little higher not.
        EXPECT_TRUE(PxGeometryQuery::overlap(PxSphereGeometry(0.25f), PxTransform(from - PxVec3(0, ours.distance + 0.01f, 0)), geometry, pose));
        EXPECT_FALSE(PxGeometryQuery::overlap(PxSphereGeometry(0.25f), PxTransform(from - PxVec3(0, ours.distance - 0.01f, 0)), geometry, pose));
    }
    EXPECT_GT(hits, 50);
    world.removeCollisionObject(&object);
    mesh->release();
    cooking->release();
}

namespace
{
// A height field of rows x columns samples from a formula (sample index row x columns + column),
// the tessellation bit set in every first material byte.
PxHeightFieldDesc FieldDescription(PxU32 rows, PxU32 columns, std::vector<PxHeightFieldSample>& samples, int16_t (*height)(PxU32, PxU32))
{
    samples.assign(size_t(rows) * columns, PxHeightFieldSample());
    for (PxU32 r = 0; r < rows; ++r)
        for (PxU32 c = 0; c < columns; ++c)
        {
            samples[size_t(r) * columns + c].height = height(r, c);
            samples[size_t(r) * columns + c].materialIndex0 = 0x80;
        }
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.samples.count = rows * columns;
    desc.thickness = -1.0f;
    return desc;
}

int16_t Ramp(PxU32 r, PxU32 c) { return int16_t(100 * r + 7 * c * c); }
}  // namespace

// Height fields: bad descriptions refused with a report; the samples copied; block edits in place
// (the part beyond the field ignored, a bad block refused); heights by the triangle rule of the
// cell's diagonal; a ray on a shape of the field sees an edit at once, and the field lives while a
// shape holds it after its owner let it go (the physics object's end takes the rest).
TEST_F(KitTest, HeightFieldsCopyTheirSamplesTakeEditsInPlaceAndLiveWhileAShapeHoldsThem)
{
    std::vector<PxHeightFieldSample> samples;
    PxHeightFieldDesc bad = FieldDescription(1, 4, samples, Ramp);
    EXPECT_EQ(physics->createHeightField(bad), nullptr);
    bad = FieldDescription(3, 4, samples, Ramp);
    bad.samples.stride = 2;
    EXPECT_EQ(physics->createHeightField(bad), nullptr);
    bad.samples.stride = 4;
    bad.samples.data = nullptr;
    EXPECT_EQ(physics->createHeightField(bad), nullptr);
    EXPECT_EQ(std::count_if(errors.reports.begin(), errors.reports.end(),
                            [](const std::string& r) { return r.find("invalid height field description") != std::string::npos; }),
              3);
    EXPECT_EQ(errors.files.back(), "BulletHeightFields.cpp");

    PxHeightFieldDesc desc = FieldDescription(3, 4, samples, Ramp);
    PxHeightField* field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    samples.assign(samples.size(), PxHeightFieldSample());  // the field holds its own copy
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 4u);
    EXPECT_EQ(field->getSample(2, 3).height, Ramp(2, 3));
    EXPECT_EQ(field->getSample(1, 0).materialIndex0, 0x80);
    // Cell (0, 0): the diagonal from (0, 0) to (1, 1); (0.75, 0.25) lies on the row side.
    const float h00 = Ramp(0, 0), h10 = Ramp(1, 0), h01 = Ramp(0, 1), h11 = Ramp(1, 1);
    EXPECT_FLOAT_EQ(field->getHeight(0.75f, 0.25f), h00 + (h10 - h00) * 0.75f + (h11 - h10) * 0.25f);
    EXPECT_FLOAT_EQ(field->getHeight(0.25f, 0.75f), h00 + (h01 - h00) * 0.75f + (h11 - h01) * 0.25f);

    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    ground->createShape(PxHeightFieldGeometry(field, 0, 0.01f, 2.0f, 3.0f), *material,
                        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    scene->addActor(*ground);
    const auto down = [&](float x, float z) {
        PxRaycastBuffer hit;
        return scene->raycast(PxVec3(x, 50, z), PxVec3(0, -1, 0), 100, hit) ? hit.block.position.y : NAN;
    };
    // Sample (1, 2) stands at (10 + 1 x 2, height x 0.01, 2 x 3).
    EXPECT_NEAR(down(12.0f, 6.0f), Ramp(1, 2) * 0.01f, 1e-4);

    // A 2 x 2 block from row 2, column 3: only (2, 3) lies in the field.
    std::vector<PxHeightFieldSample> block(4);
    for (PxHeightFieldSample& s : block)
        s.height = 2000;
    PxHeightFieldDesc edit;
    edit.nbRows = 2;
    edit.nbColumns = 2;
    edit.samples.data = block.data();
    edit.samples.stride = sizeof(PxHeightFieldSample);
    EXPECT_TRUE(field->modifySamples(3, 2, edit));
    EXPECT_EQ(field->getSample(2, 3).height, 2000);
    EXPECT_EQ(field->getSample(2, 2).height, Ramp(2, 2));
    {
        // Near the edited corner, in cell (1, 2) on the column side of its diagonal.
        const float a = (13.9f - 10.0f) / 2.0f - 1.0f, b = 8.9f / 3.0f - 2.0f;
        const float c00 = Ramp(1, 2), c01 = Ramp(1, 3), c11 = 2000;
        ASSERT_GT(b, a);
        EXPECT_NEAR(down(13.9f, 8.9f), (c00 + (c01 - c00) * b + (c11 - c01) * a) * 0.01f, 1e-3);
    }
    edit.samples.data = nullptr;
    EXPECT_FALSE(field->modifySamples(0, 0, edit));
    EXPECT_EQ(field->getSample(0, 0).height, Ramp(0, 0));

    field->release();  // the shape still holds it
    EXPECT_NEAR(down(12.0f, 6.0f), Ramp(1, 2) * 0.01f, 1e-4);
    // A second field left alive goes with the physics object (the allocator check in TearDown).
    ASSERT_NE(physics->createHeightField(FieldDescription(2, 2, samples, Ramp)), nullptr);
}

namespace
{
// A bumpy field: heights of a fixed pseudo-random walk, with a ridge and a pit.
int16_t Bumps(PxU32 r, PxU32 c)
{
    uint32_t h = (r * 73856093u) ^ (c * 19349663u);
    h = h * 1664525u + 1013904223u;
    return int16_t(int((h >> 16) % 700u) - 300 + (r == 3 ? 250 : 0) - (c == 5 ? 200 : 0));
}

struct FieldCase
{
    const char* name;
    PxTransform pose;
};

// A unit quaternion from an axis and an angle.
PxQuat Turn(PxVec3 axis, float angle)
{
    axis = axis * (1.0f / axis.magnitude());
    const float s = std::sin(0.5f * angle);
    return PxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
}
}  // namespace

// Sweeps and overlaps against a height field answer as the same queries against each of its
// triangles alone do (one-triangle meshes in the field's triangle order: the nearest hit, on a tie
// the first), to the bit: the field's queries meet every triangle the shape can meet. A bumpy field
// placed three ways (moved; turned about its up axis; tilted), queried by spheres, turned boxes and
// capsules: sweeps down, slanted, long and low across the field, up and away, from inside the
// ground (with and without the depth) and unbounded; overlaps above, on and under the surface and
// off the grid.
TEST_F(KitTest, HeightFieldSweepsAndOverlapsAnswerAsEveryTriangleAlone)
{
    const PxU32 rows = 7, columns = 9;
    std::vector<PxHeightFieldSample> samples;
    PxHeightField* field = physics->createHeightField(FieldDescription(rows, columns, samples, Bumps));
    ASSERT_NE(field, nullptr);
    const PxHeightFieldGeometry geometry(field, 0, 0.004f, 1.5f, 0.75f);
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // The field's triangles, two a cell, columns then rows, as the field numbers them.
    std::vector<PxTriangleMesh*> triangles;
    const auto vertex = [&](PxU32 row, PxU32 column) {
        return PxVec3(float(row) * geometry.rowScale, float(field->getSample(row, column).height) * geometry.heightScale,
                      float(column) * geometry.columnScale);
    };
    for (PxU32 column = 0; column + 1 < columns; ++column)
        for (PxU32 row = 0; row + 1 < rows; ++row)
        {
            const PxVec3 a = vertex(row, column), b = vertex(row + 1, column), c = vertex(row + 1, column + 1), d = vertex(row, column + 1);
            for (const std::vector<PxVec3>& points : {std::vector<PxVec3>{a, b, c}, std::vector<PxVec3>{a, c, d}})
            {
                ByteStream cooked;
                ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(points, {0, 1, 2}), cooked));
                triangles.push_back(physics->createTriangleMesh(cooked));
                ASSERT_NE(triangles.back(), nullptr);
            }
        }
    ASSERT_EQ(triangles.size(), size_t(2 * (rows - 1) * (columns - 1)));
    const auto referenceSweep = [&](const PxVec3& dir, float maxDist, const PxGeometry& shape, const PxTransform& at, const PxTransform& pose,
                                    PxHitFlags flags, float inflation, PxSweepHit& best) {
        bool found = false;
        for (size_t i = 0; i < triangles.size(); ++i)
        {
            PxSweepHit hit;
            if (PxGeometryQuery::sweep(dir, maxDist, shape, at, PxTriangleMeshGeometry(triangles[i]), pose, hit, flags, inflation) &&
                (!found || hit.distance < best.distance))
            {
                best = hit;
                best.faceIndex = PxU32(i);
                found = true;
            }
        }
        return found;
    };
    const auto referenceOverlap = [&](const PxGeometry& shape, const PxTransform& at, const PxTransform& pose) {
        for (PxTriangleMesh* triangle : triangles)
            if (PxGeometryQuery::overlap(shape, at, PxTriangleMeshGeometry(triangle), pose))
                return true;
        return false;
    };

    const FieldCase placements[] = {
        {"moved", PxTransform(PxVec3(10, -1, 5))},
        {"turned", PxTransform(PxVec3(-3, 0.5f, 2), Turn(PxVec3(0, 1, 0), 0.6f))},
        {"tilted", PxTransform(PxVec3(1, 2, -4), Turn(PxVec3(1, 0.2f, 0.7f), 0.35f))},
    };
    const PxSphereGeometry sphere(0.4f);
    const PxBoxGeometry box(PxVec3(0.3f, 0.2f, 0.5f));
    const PxCapsuleGeometry capsule(0.25f, 0.6f);
    const PxGeometry* shapes[] = {&sphere, &box, &capsule};
    const float width = float(rows - 1) * geometry.rowScale, depth = float(columns - 1) * geometry.columnScale;
    Lcg random{29};
    int sweeps = 0, sweepHits = 0, startsInside = 0, overlaps = 0, overlapping = 0;
    for (const FieldCase& placement : placements)
        for (const PxGeometry* shape : shapes)
            for (int i = 0; i < 24; ++i)
            {
                // The query in the field's frame, then placed with it.
                const PxQuat turn = Turn(PxVec3(random.Next(-1, 1), random.Next(-1, 1), random.Next(0.1f, 1)), random.Next(0, 3));
                PxVec3 from, dir;
                float maxDist = 8.0f;
                PxHitFlags flags = PxHitFlag::eDEFAULT;
                float inflation = 0.0f;
                switch (i % 6)
                {
                    case 0: from = PxVec3(random.Next(-1, width + 1), 3, random.Next(-1, depth + 1)), dir = PxVec3(0, -1, 0); break;
                    case 1:
                        from = PxVec3(random.Next(-1, width + 1), 3, random.Next(-1, depth + 1));
                        dir = PxVec3(random.Next(-1, 1), -1, random.Next(-1, 1));
                        inflation = shape == &sphere ? 0.05f : 0.0f;
                        break;
                    case 2: from = PxVec3(-2, random.Next(0.2f, 1.5f), random.Next(0, depth)), dir = PxVec3(1, random.Next(-0.1f, 0.1f), random.Next(-0.5f, 0.5f)), maxDist = 20; break;
                    case 3: from = PxVec3(random.Next(0, width), random.Next(-1.5f, 1.5f), random.Next(0, depth)), dir = PxVec3(0, 1, 0); break;
                    case 4:
                        from = PxVec3(random.Next(0, width), random.Next(-1.2f, 1.2f), random.Next(0, depth));
                        dir = PxVec3(random.Next(-1, 1), -1, random.Next(-1, 1));
                        flags |= PxHitFlag::eMTD;
                        break;
                    default:
                        from = PxVec3(random.Next(-4, width + 4), random.Next(2, 6), random.Next(-4, depth + 4));
                        dir = PxVec3(random.Next(-1, 1), random.Next(-1, 0.2f), random.Next(-1, 1));
                        maxDist = PX_MAX_F32;
                        break;
                }
                dir = dir * (1.0f / dir.magnitude());
                const PxTransform at = placement.pose * PxTransform(from, turn);
                const PxVec3 worldDir = placement.pose.q.rotate(dir);
                PxSweepHit ours, theirs;
                const bool found = PxGeometryQuery::sweep(worldDir, maxDist, *shape, at, geometry, placement.pose, ours, flags, inflation);
                const bool expected = referenceSweep(worldDir, maxDist, *shape, at, placement.pose, flags, inflation, theirs);
                ++sweeps;
                ASSERT_EQ(found, expected) << placement.name << " sweep " << i;
                if (found)
                {
                    ++sweepHits;
                    startsInside += ours.distance <= 0.0f;
                    EXPECT_EQ(ours.distance, theirs.distance) << placement.name << " sweep " << i;
                    EXPECT_EQ(ours.faceIndex, theirs.faceIndex) << placement.name << " sweep " << i;
                    EXPECT_EQ(ours.position, theirs.position) << placement.name << " sweep " << i;
                    EXPECT_EQ(ours.normal, theirs.normal) << placement.name << " sweep " << i;
                    EXPECT_EQ(ours.flags, theirs.flags) << placement.name << " sweep " << i;
                }
                // An overlap somewhere around the field, above, on or under its surface.
                const PxTransform there =
                    placement.pose * PxTransform(PxVec3(random.Next(-1, width + 1), random.Next(-1.8f, 2.2f), random.Next(-1, depth + 1)), turn);
                const bool touching = PxGeometryQuery::overlap(*shape, there, geometry, placement.pose);
                ++overlaps;
                overlapping += touching;
                EXPECT_EQ(touching, referenceOverlap(*shape, there, placement.pose)) << placement.name << " overlap " << i;
            }
    // The table meets hits and misses of both kinds, and sweeps that start in the ground.
    EXPECT_GT(sweepHits, sweeps / 3);
    EXPECT_LT(sweepHits, sweeps);
    EXPECT_GT(startsInside, 5);
    EXPECT_GT(overlapping, overlaps / 5);
    EXPECT_LT(overlapping, overlaps);
    for (PxTriangleMesh* triangle : triangles)
        triangle->release();
    cooking->release();
    field->release();
}

namespace
{
int16_t Flat(PxU32, PxU32) { return 0; }
}  // namespace

// A sweep's inflation grows the moving shape by that distance all round, whatever the shape and
// whatever it meets: straight down onto a flat top, a hit comes the inflation sooner; just past the
// top's edge, only the inflated shape reaches the edge, at the height a sphere of the grown radius
// touches it. The ground is a box, a two-triangle mesh and a flat height field, each with its top
// at y = 0 over x, z in [0, 4].
TEST_F(KitTest, AnInflatedSweepMeetsWhatTheGrownShapeMeets)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc({PxVec3(0, 0, 0), PxVec3(0, 0, 4), PxVec3(4, 0, 4), PxVec3(4, 0, 0)}, {0, 1, 2, 0, 2, 3}), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    std::vector<PxHeightFieldSample> samples;
    PxHeightField* field = physics->createHeightField(FieldDescription(5, 5, samples, Flat));
    ASSERT_NE(field, nullptr);
    std::vector<PxVec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(PxVec3(i & 1 ? 0.3f : -0.3f, i & 2 ? 0.15f : -0.15f, i & 4 ? 0.3f : -0.3f));
    PxConvexMeshDesc hullDesc = HullDesc(corners);
    ByteStream hullBytes;
    ASSERT_TRUE(cooking->cookConvexMesh(hullDesc, hullBytes));
    PxConvexMesh* hull = physics->createConvexMesh(hullBytes);
    ASSERT_NE(hull, nullptr);

    const PxBoxGeometry block(PxVec3(2, 0.5f, 2));
    const PxTriangleMeshGeometry plate(mesh);
    const PxHeightFieldGeometry ground(field, 0, 1.0f, 1.0f, 1.0f);
    struct Target
    {
        const char* name;
        const PxGeometry* geometry;
        PxTransform pose;
    } targets[] = {{"box", &block, PxTransform(PxVec3(2, -0.5f, 2))}, {"mesh", &plate, PxTransform(PxVec3(0, 0, 0))}, {"height field", &ground, PxTransform(PxVec3(0, 0, 0))}};
    const PxSphereGeometry sphere(0.4f);
    const PxCapsuleGeometry capsule(0.25f, 0.6f);  // along x
    const PxBoxGeometry box(PxVec3(0.3f, 0.2f, 0.5f));
    const PxConvexMeshGeometry convex(hull);
    struct Shape
    {
        const char* name;
        const PxGeometry* geometry;
        float below;  // how far the shape reaches below its centre
    } shapes[] = {{"sphere", &sphere, 0.4f}, {"capsule", &capsule, 0.25f}, {"box", &box, 0.2f}, {"convex", &convex, 0.15f}};
    const PxVec3 down(0, -1, 0);
    for (const Target& target : targets)
        for (const Shape& shape : shapes)
            for (const float inflation : {0.0f, 0.05f, 0.3f})
            {
                const std::string at = std::string(target.name) + ", " + shape.name + ", inflation " + std::to_string(inflation);
                PxSweepHit hit;
                ASSERT_TRUE(PxGeometryQuery::sweep(down, 10, *shape.geometry, PxTransform(PxVec3(2, 3, 2)), *target.geometry, target.pose, hit,
                                                   PxHitFlag::eDEFAULT, inflation))
                    << at;
                EXPECT_NEAR(hit.distance, 3.0f - shape.below - inflation, 2e-3f) << at;
                EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f) << at;
            }
    // A sphere 0.5 past the edge at x = 4: with 0.3 of inflation (radius 0.7) it meets the edge when
    // its centre is sqrt(0.7^2 - 0.5^2) above it; without, it passes by.
    for (const Target& target : targets)
    {
        const PxTransform from(PxVec3(4.5f, 3, 2));
        PxSweepHit hit;
        EXPECT_FALSE(PxGeometryQuery::sweep(down, 10, sphere, from, *target.geometry, target.pose, hit, PxHitFlag::eDEFAULT, 0.0f)) << target.name;
        ASSERT_TRUE(PxGeometryQuery::sweep(down, 10, sphere, from, *target.geometry, target.pose, hit, PxHitFlag::eDEFAULT, 0.3f)) << target.name;
        EXPECT_NEAR(hit.distance, 3.0f - std::sqrt(0.7f * 0.7f - 0.5f * 0.5f), 2e-3f) << target.name;
        EXPECT_NEAR(hit.position.x, 4.0f, 2e-3f) << target.name;
    }
    hull->release();
    mesh->release();
    field->release();
    cooking->release();
}

// Rest offsets: the solver holds the shapes apart by the sum of their rest offsets, so a box with a
// rest offset of 0.1 settles 0.1 above the ground (the ground's own rest offset 0.05 adds to it).
TEST_F(KitTest, ShapesRestApartByTheSumOfTheirRestOffsets)
{
    const struct
    {
        float box, ground;
    } cases[] = {{0.0f, 0.0f}, {0.1f, 0.0f}, {0.1f, 0.05f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rest offsets " << c.box << " and " << c.ground);
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
        PxRigidStatic* ground = Ground(*s);
        PxRigidDynamic* body = DropBox(*s, PxVec3(0, 1, 0), PxVec3(0.5f));
        PxShape* shape = nullptr;
        ASSERT_EQ(body->getShapes(&shape, 1), 1u);
        shape->setContactOffset(0.2f);
        shape->setRestOffset(c.box);
        ASSERT_EQ(ground->getShapes(&shape, 1), 1u);
        shape->setRestOffset(c.ground);
        for (int i = 0; i < 200; ++i)
            Step(*s, 0.02f);
        EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f + c.box + c.ground, 0.005f);
    }
}

// Velocity iterations are solver passes too: the same stack stepped with 1 and with 8 velocity
// iterations (the position count the same) ends in other poses, and the kit records the counts.
TEST_F(KitTest, TheVelocityIterationCountChangesTheSolve)
{
    // Four boxes in a row in empty space, the first driven into the others: no body rests on
    // anything immovable, so how far the impulse travels down the row is the passes' work alone.
    const auto row = [&](PxU32 velocityIterations) {
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader, PxVec3(0, 0, 0));
        std::vector<PxRigidDynamic*> boxes;
        for (int i = 0; i < 4; ++i)
        {
            boxes.push_back(DropBox(*s, PxVec3(1.005f * i, 0.05f * i, 0), PxVec3(0.5f)));
            boxes.back()->setSolverIterationCounts(2, velocityIterations);
        }
        boxes[0]->setLinearVelocity(PxVec3(3, 0, 0));
        PxU32 p = 0, v = 0;
        boxes[0]->getSolverIterationCounts(p, v);
        EXPECT_EQ(p, 2u);
        EXPECT_EQ(v, velocityIterations);
        for (int i = 0; i < 40; ++i)
            Step(*s, 0.02f);
        std::vector<float> places;
        for (PxRigidDynamic* b : boxes)
            places.push_back(b->getGlobalPose().p.x);
        return places;
    };
    const std::vector<float> one = row(1), eight = row(8);
    float largest = 0.0f;
    for (size_t i = 0; i < one.size(); ++i)
        largest = std::max(largest, std::fabs(one[i] - eight[i]));
    EXPECT_GT(largest, 1e-4f);
}

// A damping rate c takes a velocity down as e^(-c t) at any rate: a rate of 1 or more no longer
// stops a body dead within one step (a ball of angular damping 1 kept no spin to roll with) and a
// larger rate damps more. Balls in free space, 2 m/s and 2 rad/s, after 1 s of 50 steps.
TEST_F(KitTest, DampingRatesDecayVelocitiesExponentially)
{
    PxScene* s = MakeScene(PxDefaultSimulationFilterShader, PxVec3(0, 0, 0));
    const float kRates[] = {0.0f, 0.05f, 1.0f, 3.0f, 10.0f};
    std::vector<PxRigidDynamic*> balls;
    for (size_t i = 0; i < sizeof(kRates) / sizeof(kRates[0]); ++i)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(10.0f * float(i), 0, 0)));
        body->createShape(PxSphereGeometry(0.5f), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        body->setLinearDamping(kRates[i]);
        body->setAngularDamping(kRates[i]);
        body->setSleepThreshold(0.0f);
        s->addActor(*body);
        body->setLinearVelocity(PxVec3(0, 0, 2));
        body->setAngularVelocity(PxVec3(0, 2, 0));
        balls.push_back(body);
    }
    Step(*s, 0.02f);
    for (size_t i = 0; i < balls.size(); ++i)
    {
        const float once = 2.0f * std::exp(-kRates[i] * 0.02f);
        EXPECT_NEAR(balls[i]->getAngularVelocity().y, once, 1e-3f * once) << "rate " << kRates[i];
        EXPECT_NEAR(balls[i]->getLinearVelocity().z, once, 1e-3f * once) << "rate " << kRates[i];
    }
    for (int n = 1; n < 50; ++n)
        Step(*s, 0.02f);
    for (size_t i = 0; i < balls.size(); ++i)
    {
        const float second = 2.0f * std::exp(-kRates[i]);
        EXPECT_NEAR(balls[i]->getAngularVelocity().y, second, 1e-3f * second + 1e-6f) << "rate " << kRates[i];
        EXPECT_NEAR(balls[i]->getLinearVelocity().z, second, 1e-3f * second + 1e-6f) << "rate " << kRates[i];
        EXPECT_FLOAT_EQ(balls[i]->getAngularDamping(), kRates[i]);
    }
}

TEST_F(KitTest, ABodySleepsWhenItsKineticEnergyPerUnitMassIsBelowItsThreshold)
{
    // Balls of radius 0.5 and mass 1 (inertia 0.1 about every axis) spinning in empty space at the
    // default threshold of 0.005: 0.5 * 0.1 * w^2 is 0.0031 at 0.25 rad/s and 0.0101 at 0.45; a box
    // drifting at 0.09 m/s has 0.00405. Bullet's own test, both speeds below 0.1, kept the first
    // ball and the box awake.
    PxScene* s = MakeScene(PxDefaultSimulationFilterShader, PxVec3(0, 0, 0));
    const auto ball = [&](const PxVec3& at, float spin, float radius = 0.5f, float mass = 1.0f) {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(at));
        body->createShape(PxSphereGeometry(radius), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
        body->setAngularDamping(0.0f);
        s->addActor(*body);
        body->setAngularVelocity(PxVec3(0, spin, 0));
        return body;
    };
    PxRigidDynamic* slow = ball(PxVec3(0, 0, 0), 0.25f);
    PxRigidDynamic* fast = ball(PxVec3(5, 0, 0), 0.45f);
    PxRigidDynamic* drifting = DropBox(*s, PxVec3(-5, 0, 0), PxVec3(0.5f));
    drifting->setLinearVelocity(PxVec3(0.09f, 0, 0));
    PxRigidDynamic* limited = ball(PxVec3(0, 0, 5), 0.25f);
    limited->setSleepThreshold(0.001f);
    EXPECT_FLOAT_EQ(limited->getSleepThreshold(), 0.001f);
    // The energy is per unit mass whatever the mass: a ball of radius 1.5 (inertia 0.9 m) has
    // 0.5 * 0.9 * w^2, 0.0036 at 0.09 rad/s and 0.0065 at 0.12, at 200 kg as at 1 kg; a ball of
    // 10 g and radius 0.5 has the unit ball's 0.0101 at 0.45 rad/s.
    const struct
    {
        float radius, mass, spin;
        bool sleeps;
    } kMasses[] = {{1.5f, 200.0f, 0.09f, true}, {1.5f, 200.0f, 0.12f, false}, {1.5f, 1.0f, 0.09f, true},
                   {1.5f, 1.0f, 0.12f, false},  {0.5f, 0.01f, 0.45f, false}, {0.5f, 0.01f, 0.25f, true}};
    std::vector<PxRigidDynamic*> masses;
    for (size_t i = 0; i < sizeof(kMasses) / sizeof(kMasses[0]); ++i)
        masses.push_back(ball(PxVec3(10.0f * float(i + 1), 0, 10), kMasses[i].spin, kMasses[i].radius, kMasses[i].mass));
    for (int n = 0; n < 150; ++n)
        Step(*s, 0.02f);
    for (size_t i = 0; i < masses.size(); ++i)
        EXPECT_EQ(masses[i]->isSleeping(), kMasses[i].sleeps)
            << "radius " << kMasses[i].radius << " mass " << kMasses[i].mass << " spin " << kMasses[i].spin;
    EXPECT_TRUE(slow->isSleeping());
    EXPECT_TRUE(drifting->isSleeping());
    EXPECT_FALSE(fast->isSleeping());
    EXPECT_FALSE(limited->isSleeping()) << "its own lower threshold keeps it awake";
    EXPECT_NEAR(fast->getAngularVelocity().y, 0.45f, 1e-4f);
    EXPECT_EQ(slow->getAngularVelocity().magnitude(), 0.0f) << "a sleeping body is still";
    // Not before it has been still for the deactivation time (two seconds).
    PxRigidDynamic* late = ball(PxVec3(0, 5, 0), 0.25f);
    for (int n = 0; n < 90; ++n)
        Step(*s, 0.02f);
    EXPECT_FALSE(late->isSleeping());
}

TEST_F(KitTest, TowersOfUnitBoxesStandAtTheDefaultCountsAndFallAsleep)
{
    // 10, 20 and 30 unit cubes of mass 1 placed touching on a static floor, 6 position and 1
    // velocity passes, 500 steps at 50 Hz: every box stays where it was put (give or take 2 mm) and
    // the towers sleep.
    for (int height : {10, 20, 30})
    {
        SCOPED_TRACE(::testing::Message() << height << " boxes");
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
        Ground(*s);
        std::vector<PxRigidDynamic*> boxes;
        for (int i = 0; i < height; ++i)
        {
            boxes.push_back(DropBox(*s, PxVec3(0, 0.5f + i, 0), PxVec3(0.5f)));
            boxes.back()->setSolverIterationCounts(6, 1);
            boxes.back()->setAngularDamping(0.05f);
        }
        for (int n = 0; n < 500; ++n)
            Step(*s, 0.02f);
        for (int i = 0; i < height; ++i)
        {
            EXPECT_LT((boxes[i]->getGlobalPose().p - PxVec3(0, 0.5f + i, 0)).magnitude(), 2e-3f) << "box " << i;
            EXPECT_TRUE(boxes[i]->isSleeping()) << "box " << i;
        }
    }
}

// A box B on a box A on the floor, in a row with boxes C and K beside A, K never resting (threshold
// 0), so that their island cannot sleep: once A, B and C have rested they are held still (their
// velocities exactly zero after each step, where the solve leaves a creep) while K keeps them
// awake. Then A is taken from under B (put 5 m away without waking anything): B falls to the
// floor, at 50 Hz and at 100 and 200 Hz, where a step of gravity alone is below the threshold
// (0.5 (g dt)^2 = 0.0048 and 0.0012).
TEST_F(KitTest, ABodyHeldAtRestInAnIslandThatCannotSleepFallsOnceItsSupportIsTakenAway)
{
    for (int rate : {50, 100, 200})
    {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        const float dt = 1.0f / float(rate);
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
        Ground(*s);
        PxRigidDynamic* a = DropBox(*s, PxVec3(0, 0.5f, 0), PxVec3(0.5f));
        PxRigidDynamic* b = DropBox(*s, PxVec3(0, 1.5f, 0), PxVec3(0.5f));
        PxRigidDynamic* c = DropBox(*s, PxVec3(1.0f, 0.5f, 0), PxVec3(0.5f));
        PxRigidDynamic* k = DropBox(*s, PxVec3(2.0f, 0.5f, 0), PxVec3(0.5f));
        k->setSleepThreshold(0.0f);
        for (int n = 0; n < 3 * rate; ++n)
            Step(*s, dt);
        for (PxRigidDynamic* body : {a, b, c})
        {
            EXPECT_FALSE(body->isSleeping()) << "K keeps the island awake";
            EXPECT_EQ(body->getLinearVelocity().magnitude(), 0.0f) << "held";
            EXPECT_EQ(body->getAngularVelocity().magnitude(), 0.0f) << "held";
        }
        EXPECT_NEAR(b->getGlobalPose().p.y, 1.5f, 0.02f);
        a->setGlobalPose(PxTransform(PxVec3(0, 0.5f, -5)), false);
        for (int n = 0; n < 2 * rate; ++n)
            Step(*s, dt);
        EXPECT_NEAR(b->getGlobalPose().p.y, 0.5f, 0.02f) << "B fell to the floor";
    }
}

// What rests on a body that is moved slowly rides along with it, and what rests on that too: a
// platform of 4 x 0.5 x 4 m on ice, set going at 0.05 m/s along x every step (below the threshold's
// speed), or kinematic and taken there by its targets, with two unit boxes stacked on it; neither
// box is ever held.
TEST_F(KitTest, BoxesStackedOnASlowlyDrivenPlatformRideAlong)
{
    for (bool kinematic : {false, true})
    {
        SCOPED_TRACE(kinematic ? "kinematic" : "dynamic");
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
        PxMaterial* ice = physics->createMaterial(0.0f, 0.0f, 0.0f);
        ice->setFrictionCombineMode(PxCombineMode::eMULTIPLY);
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *ice, PxShapeFlag::eSIMULATION_SHAPE);
        s->addActor(*ground);
        PxRigidDynamic* platform = DropBox(*s, PxVec3(0, 0.25f, 0), PxVec3(2, 0.25f, 2));
        PxRigidBodyExt::setMassAndUpdateInertia(*platform, 50.0f);
        if (kinematic)
            platform->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        PxRigidDynamic* boxes[2] = {DropBox(*s, PxVec3(0, 1.0f, 0), PxVec3(0.5f)), DropBox(*s, PxVec3(0, 2.0f, 0), PxVec3(0.5f))};
        for (int n = 0; n < 50; ++n)
            Step(*s, 0.02f);
        const PxVec3 platformStart = platform->getGlobalPose().p;
        PxVec3 starts[2];
        for (int i = 0; i < 2; ++i)
            starts[i] = boxes[i]->getGlobalPose().p;
        for (int n = 1; n <= 250; ++n)
        {
            if (kinematic)
                platform->setKinematicTarget(PxTransform(platformStart + PxVec3(0.001f * float(n), 0, 0)));
            else
                platform->setLinearVelocity(PxVec3(0.05f, 0, 0));
            Step(*s, 0.02f);
        }
        const float carried = platform->getGlobalPose().p.x - platformStart.x;
        EXPECT_GT(carried, 0.2f);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(boxes[i]->getGlobalPose().p.x - starts[i].x, carried, 0.01f) << "box " << i << " rode along";
            EXPECT_NEAR(boxes[i]->getGlobalPose().p.y, starts[i].y, 0.005f) << "box " << i;
        }
        ice->release();
    }
}

TEST_F(KitTest, AHeavyBallDrivenIntoAWallOfBoxesPushesNoBoxThroughTheFloor)
{
    // A ball of 200 kg and radius 1.5 at 20 m/s into a wall of 8 x 6 x 2 unit boxes standing on
    // the floor: the boxes it strikes from the side fly off, none below the floor's top.
    PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    floor->createShape(PxBoxGeometry(PxVec3(200, 0.5f, 200)), *material, PxShapeFlag::eSIMULATION_SHAPE);
    s->addActor(*floor);
    std::vector<PxRigidDynamic*> boxes;
    for (int layer = 0; layer < 2; ++layer)
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 8; ++column)
                boxes.push_back(DropBox(*s, PxVec3(column - 3.5f, 0.5f + row, (float)layer), PxVec3(0.5f)));
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0, 3, -4)));
    ball->createShape(PxSphereGeometry(1.5f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 200.0f);
    s->addActor(*ball);
    ball->setLinearVelocity(PxVec3(0, 0, 20));
    float lowest = 1e9f, fastest = 0.0f;
    for (int n = 0; n < 150; ++n)
    {
        Step(*s, 0.02f);
        for (PxRigidDynamic* box : boxes)
        {
            lowest = std::min(lowest, box->getGlobalPose().p.y);
            fastest = std::max(fastest, box->getLinearVelocity().magnitude());
        }
    }
    EXPECT_GT(fastest, 5.0f) << "the wall was knocked down";
    EXPECT_GT(lowest, 0.4f) << "a box's centre below the floor";
}

TEST_F(KitTest, AStackOnTheGroundComesOutTheSameAtOneAndEightVelocityPasses)
{
    // The sweep from the ground up settles a resting stack whatever the count.
    const auto stack = [&](PxU32 velocityIterations) {
        PxScene* s = MakeScene(PxDefaultSimulationFilterShader);
        Ground(*s);
        std::vector<PxRigidDynamic*> boxes;
        for (int i = 0; i < 4; ++i)
        {
            boxes.push_back(DropBox(*s, PxVec3(0.05f * i, 0.55f + 1.05f * i, 0), PxVec3(0.5f)));
            boxes.back()->setSolverIterationCounts(2, velocityIterations);
        }
        for (int i = 0; i < 40; ++i)
            Step(*s, 0.02f);
        std::vector<float> heights;
        for (PxRigidDynamic* b : boxes)
            heights.push_back(b->getGlobalPose().p.y);
        return heights;
    };
    const std::vector<float> one = stack(1), eight = stack(8);
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_NEAR(one[i], eight[i], 1e-4f) << "box " << i;
        EXPECT_NEAR(one[i], 0.5f + i, 2e-3f) << "box " << i << " rests on the one below";
    }
}

TEST_F(KitTest, AProjectingD6JointPullsItsBodyBackWithinItsTolerances)
{
    scene->setGravity(PxVec3(0, 0, 0));
    const auto errorsAfterAStep = [&](bool project, float& distance, float& angle) {
        PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.5f));
        PxD6Joint* d6 = PxD6JointCreate(*physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(d6, nullptr);
        d6->setProjectionLinearTolerance(0.01f);
        d6->setProjectionAngularTolerance(0.05f);
        d6->setConstraintFlag(static_cast<PxConstraintFlag::Enum>(PxConstraintFlag::ePROJECT_TO_ACTOR0 | PxConstraintFlag::ePROJECT_TO_ACTOR1),
                              project);
        Step(*scene, 0.02f);
        const float half = 0.3f;
        body->setGlobalPose(PxTransform(PxVec3(0.4f, 5, 0), PxQuat(0, std::sin(half), 0, std::cos(half))));
        Step(*scene, 0.02f);
        const PxTransform pose = body->getGlobalPose();
        distance = (pose.p - PxVec3(0, 5, 0)).magnitude();
        angle = 2.0f * std::acos(std::min(1.0f, std::fabs(pose.q.w)));
        d6->release();
        scene->removeActor(*body);
        body->release();
    };
    float projectedDistance = 0, projectedAngle = 0, freeDistance = 0, freeAngle = 0;
    errorsAfterAStep(true, projectedDistance, projectedAngle);
    errorsAfterAStep(false, freeDistance, freeAngle);
    EXPECT_LE(projectedDistance, 0.01f + 1e-4f);
    EXPECT_LE(projectedAngle, 0.05f + 1e-4f);
    EXPECT_GT(freeDistance, 0.1f);
    EXPECT_GT(freeAngle, 0.1f);
}

namespace
{
// The Euler XYZ angles of a rotation (R = Rx(a) Ry(b) Rz(c)), from its matrix.
void EulerXYZ(const PxQuat& q, float angles[3])
{
    const btMatrix3x3 m(btQuaternion(q.x, q.y, q.z, q.w));
    angles[0] = std::atan2(-m[1][2], m[2][2]);
    angles[1] = std::asin(std::max(-1.0f, std::min(1.0f, (float)m[0][2])));
    angles[2] = std::atan2(-m[0][1], m[0][0]);
}
}  // namespace

// A character joint's D6 (linear motions locked, twist within -0.3..0.3, both swings within 0.4) with
// projection on: a body turned out of those limits by more than the angular tolerance (0.05 rad)
// is within them, give or take the tolerance, after one step; the solver alone leaves it further
// out. A body turned within the limits is left where the solver puts it.
TEST_F(KitTest, AProjectingD6JointWithLimitedRotationsTurnsItsBodyBackIntoTheLimits)
{
    scene->setGravity(PxVec3(0, 0, 0));
    struct Case
    {
        const char* what;
        PxVec3 axis;
        float angle;
        bool outside;
    };
    const Case cases[] = {{"twisted 1.2 rad about X", PxVec3(1, 0, 0), 1.2f, true},
                          {"swung 1.0 rad about Y", PxVec3(0, 1, 0), 1.0f, true},
                          {"turned 1.4 rad about a slanted axis", PxVec3(0.57735027f, 0.57735027f, -0.57735027f), 1.4f, true},
                          {"twisted 0.2 rad, within", PxVec3(1, 0, 0), 0.2f, false}};
    const float limits[3] = {0.3f, 0.4f, 0.4f}, tolerance = 0.05f;
    // The angles of the body's rotation (frame 1 is the world's, unturned) after one step.
    const auto afterAStep = [&](const Case& c, bool project, float angles[3]) {
        PxRigidDynamic* body = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.5f));
        PxD6Joint* d6 = PxD6JointCreate(*physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(d6, nullptr);
        for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
            d6->setMotion(axis, PxD6Motion::eLIMITED);
        d6->setTwistLimit(PxJointAngularLimitPair(-limits[0], limits[0]));
        d6->setSwingLimit(PxJointLimitCone(limits[1], limits[2]));
        d6->setProjectionLinearTolerance(0.01f);
        d6->setProjectionAngularTolerance(tolerance);
        d6->setConstraintFlag(static_cast<PxConstraintFlag::Enum>(PxConstraintFlag::ePROJECT_TO_ACTOR0 | PxConstraintFlag::ePROJECT_TO_ACTOR1),
                              project);
        Step(*scene, 0.02f);
        const float half = 0.5f * c.angle;
        body->setGlobalPose(PxTransform(PxVec3(0, 5, 0), PxQuat(c.axis.x * std::sin(half), c.axis.y * std::sin(half), c.axis.z * std::sin(half),
                                                               std::cos(half))));
        Step(*scene, 0.02f);
        // Frame 0 is the body's, frame 1 the world's at rest: the joint's rotation is the body's inverse.
        EulerXYZ(body->getGlobalPose().q.getConjugate(), angles);
        d6->release();
        scene->removeActor(*body);
        body->release();
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        float projected[3], free[3];
        afterAStep(c, true, projected);
        afterAStep(c, false, free);
        float projectedOut = 0.0f, freeOut = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            projectedOut = std::max(projectedOut, std::fabs(projected[i]) - limits[i]);
            freeOut = std::max(freeOut, std::fabs(free[i]) - limits[i]);
        }
        if (c.outside)
        {
            EXPECT_LE(projectedOut, tolerance + 1e-3f);
            EXPECT_GT(freeOut, 0.1f);
        }
        else
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(projected[i], free[i], 1e-6f) << i;
    }
}

// A body's global pose is its Bullet transform (rotation read back from the matrix) times the inverse
// of its centre-of-mass frame, bit for bit: for a frame at the origin the kit skips the product, which
// must not turn the sign of a zero, nor lose what an infinite position or a half-turn gives.
TEST_F(KitTest, GlobalPoseIsTheBulletTransformTimesTheInverseCentreOfMassBitForBit)
{
    PxRigidDynamic* plain = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.5f));
    PxRigidDynamic* offset = DropBox(*scene, PxVec3(3, 5, 0), PxVec3(0.5f));
    offset->setCMassLocalPose(PxTransform(PxVec3(0.25f, -0.5f, 0.0f), PxQuat(0.0f, 0.6f, 0.0f, 0.8f)));
    btDiscreteDynamicsWorld* world = BulletKitGetWorld(*scene);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->getNumCollisionObjects(), 2);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        btTransform transform;
    };
    const Case cases[] = {
        {"turned and moved", btTransform(btQuaternion(btVector3(1, 2, 3).normalized(), 0.7f), btVector3(1.5f, -2.25f, 3))},
        {"at the origin, unturned", btTransform(btMatrix3x3::getIdentity(), btVector3(0, 0, 0))},
        {"-0 in the position", btTransform(btMatrix3x3::getIdentity(), btVector3(-0.0f, 4, -0.0f))},
        {"-0 in the matrix", btTransform(btMatrix3x3(1, -0.0f, 0, -0.0f, 1, -0.0f, 0, -0.0f, 1), btVector3(2, 0, -1))},
        {"half a turn (w is 0)", btTransform(btQuaternion(1, 0, 0, 0), btVector3(0.5f, 0.5f, 0.5f))},
        {"half a turn the other way", btTransform(btQuaternion(-0.0f, 0, -1, 0), btVector3(-3, 0, 7))},
        {"infinite position", btTransform(btQuaternion(0, 0.6f, 0, 0.8f), btVector3(inf, 1, -inf))},
        {"infinite matrix", btTransform(btMatrix3x3(inf, 0, 0, 0, 1, 0, 0, 0, 1), btVector3(1, 2, 3))},
    };
    PxRigidDynamic* const actors[2] = {plain, offset};
    for (const Case& c : cases)
    {
        PxTransform expectedPoses[2];
        for (int i = 0; i < 2; ++i)
        {
            PxRigidDynamic* actor = actors[i];
            btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
            ASSERT_NE(body, nullptr);
            body->setWorldTransform(c.transform);
            const btQuaternion r = c.transform.getRotation();
            const PxTransform expected = PxTransform(PxVec3(c.transform.getOrigin().x(), c.transform.getOrigin().y(),
                                                            c.transform.getOrigin().z()),
                                                     PxQuat(r.x(), r.y(), r.z(), r.w())) *
                                         actor->getCMassLocalPose().getInverse();
            const PxTransform pose = actor->getGlobalPose();
            EXPECT_EQ(0, std::memcmp(&pose, &expected, sizeof(PxTransform))) << c.what << (i == 0 ? ", frame at the origin" : ", offset frame");
            expectedPoses[i] = expected;
        }
        // The scene's batch read (the step's write-back) gives the same bits, in the actors' order.
        PxTransform poses[2];
        PxRigidDynamic* const reversed[2] = {offset, plain};
        scene->getGlobalPoses(actors, 2, poses);
        EXPECT_EQ(0, std::memcmp(poses, expectedPoses, sizeof(poses))) << c.what << ", batch";
        scene->getGlobalPoses(reversed, 2, poses);
        EXPECT_EQ(0, std::memcmp(&poses[0], &expectedPoses[1], sizeof(PxTransform))) << c.what << ", batch reversed";
        EXPECT_EQ(0, std::memcmp(&poses[1], &expectedPoses[0], sizeof(PxTransform))) << c.what << ", batch reversed";
    }
}

// The quick question the physics manager asks before a step answers what the statistics count.
TEST_F(KitTest, HasDynamicBodiesAgreesWithTheStatistics)
{
    auto check = [&](const char* what, bool expected) {
        PxSimulationStatistics stats;
        scene->getSimulationStatistics(stats);
        EXPECT_EQ(scene->hasDynamicBodies(), expected) << what;
        EXPECT_EQ(stats.nbDynamicBodies != 0, expected) << what;
    };
    check("empty scene", false);
    Ground(*scene);
    check("a static body", false);
    PxRigidDynamic* box = DropBox(*scene, PxVec3(0, 3, 0), PxVec3(0.5f));
    box->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    check("a kinematic body", false);
    box->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    check("a dynamic body", true);
    scene->removeActor(*box);
    box->release();
    check("the dynamic body removed", false);
}

// --- continuous collision detection ---
namespace
{
// Contacts as the default shader gives them, and continuous detection for a pair where either
// shape's word 2 asks for it (bit 0).
PxFilterFlags ContinuousWhereAsked(PxFilterObjectAttributes, PxFilterData data0, PxFilterObjectAttributes, PxFilterData data1,
                                   PxPairFlags& pairFlags, const void*, PxU32)
{
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    if ((data0.word2 | data1.word2) & 1u)
        pairFlags |= PxPairFlag::eDETECT_CCD_CONTACT;
    return PxFilterFlag::eDEFAULT;
}
}  // namespace

// A ball shot at 300 m/s at a wall 5 cm thick covers 6 m in a step of 0.02 s. With the body's
// continuous flag and a pair the shader gives continuous detection, it stops at the wall's near
// face (never a millimetre past it, within the reach of the next step's contacts) and stays
// there; otherwise it flies on through the wall as the free-flight formula says.
TEST_F(KitTest, AContinuousBodyStopsAtTheFirstSurfaceItSweepsIntoWhereADiscreteOnePasses)
{
    struct Case
    {
        const char* what;
        float radius;
        bool bodyFlag, pairFlag, kinematicWall, stops;
    };
    const Case cases[] = {{"a 5 cm ball, continuous, at a static wall", 0.025f, true, true, false, true},
                          {"a 50 cm ball, continuous, at a static wall", 0.25f, true, true, false, true},
                          {"a 5 cm ball, continuous, at a kinematic wall", 0.025f, true, true, true, true},
                          {"a 5 cm ball without the body flag", 0.025f, false, true, false, false},
                          {"a 5 cm ball whose pair has no continuous detection", 0.025f, true, false, false, false}};
    const float speed = 300.0f, dt = 0.02f, start = -1.0f, halfThickness = 0.025f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PxScene* s = MakeScene(ContinuousWhereAsked, PxVec3(0, 0, 0), PxSceneFlag::eENABLE_CCD);
        PxFilterData asked;
        asked.word2 = c.pairFlag ? 1u : 0u;
        PxRigidActor* wall = nullptr;
        if (c.kinematicWall)
        {
            PxRigidDynamic* moving = physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0)));
            moving->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
            wall = moving;
        }
        else
            wall = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        wall->createShape(PxBoxGeometry(PxVec3(halfThickness, 1, 1)), *material, PxShapeFlag::eSIMULATION_SHAPE)->setSimulationFilterData(asked);
        s->addActor(*wall);
        PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(start, 0, 0)));
        ball->createShape(PxSphereGeometry(c.radius), *material, PxShapeFlag::eSIMULATION_SHAPE)->setSimulationFilterData(asked);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        ball->setLinearDamping(0.0f);
        ball->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, c.bodyFlag);
        s->addActor(*ball);
        ball->setLinearVelocity(PxVec3(speed, 0, 0));
        const float nearFace = -halfThickness - c.radius;  // the ball's centre touching the wall
        for (int k = 1; k <= 10; ++k)
        {
            Step(*s, dt);
            const float x = ball->getGlobalPose().p.x;
            if (c.stops)
            {
                EXPECT_LE(x, nearFace + 1e-3f) << "step " << k;
                EXPECT_GE(x, nearFace - 0.05f) << "step " << k << ": it stops at the wall, not before it";
            }
            else
            {
                EXPECT_NEAR(x, start + speed * dt * k, 1e-3f * k) << "step " << k;
            }
        }
        if (c.stops)
            EXPECT_LT(ball->getLinearVelocity().magnitude(), 0.5f) << "the wall took its speed";
        else
            EXPECT_GT(ball->getGlobalPose().p.x, halfThickness) << "past the far face";
    }
    EXPECT_TRUE(errors.reports.empty());
}

// Two continuous balls meeting head on each cover 6 m in a step of 0.02 s, far more than the
// 2 m between them: swept against each other's motion, they meet where their paths cross, their
// order never flips and, not bouncing, they go on at their mean velocity (equal balls at equal
// speeds stop, neither passing the other's start). A fast one meets a slow one where the slow one
// has got to by then, or catches one running ahead. A continuous ball shot at a discrete one
// stops against it too.
TEST_F(KitTest, ContinuousBodiesMeetEachOtherWhereTheirSweepsCross)
{
    struct Case
    {
        const char* what;
        float speedA, speedB;
        bool continuousB;
    };
    const Case cases[] = {{"equal balls at 300 m/s each", 300.0f, -300.0f, true},
                          {"one at 500 m/s against one at 100 m/s", 500.0f, -100.0f, true},
                          {"one at 300 m/s chasing one at 20 m/s", 300.0f, 20.0f, true},
                          {"one at 300 m/s against a discrete one at 40 m/s", 300.0f, -40.0f, false}};
    const float dt = 0.02f, radius = 0.1f, startA = -1.0f, startB = 1.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PxScene* s = MakeScene(ContinuousWhereAsked, PxVec3(0, 0, 0), PxSceneFlag::eENABLE_CCD);
        PxFilterData asked;
        asked.word2 = 1u;
        auto ball = [&](float z, float speed, bool continuous) {
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0, z)));
            body->createShape(PxSphereGeometry(radius), *material, PxShapeFlag::eSIMULATION_SHAPE)->setSimulationFilterData(asked);
            PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
            body->setLinearDamping(0.0f);
            body->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, continuous);
            s->addActor(*body);
            body->setLinearVelocity(PxVec3(0, 0, speed));
            return body;
        };
        PxRigidDynamic* a = ball(startA, c.speedA, true);
        PxRigidDynamic* b = ball(startB, c.speedB, c.continuousB);
        // Where free flight would bring them together (their surfaces touching).
        const float meet = (startB - startA - 2 * radius) / (c.speedA - c.speedB);
        ASSERT_LT(meet, dt) << "they would meet within the first step";
        Step(*s, dt);
        const float za = a->getGlobalPose().p.z, zb = b->getGlobalPose().p.z;
        EXPECT_LT(za, zb) << "their order holds";
        EXPECT_GE(zb - za, 2 * radius - 0.02f) << "they do not sink into each other";
        EXPECT_LE(zb - za, 2 * radius + 0.05f) << "they stopped where they met";
        if (c.continuousB)
        {
            EXPECT_NEAR(za, startA + c.speedA * meet, 0.05f) << "the meeting point of free flight";
        }
        for (int k = 2; k <= 10; ++k)
        {
            Step(*s, dt);
            const float pa = a->getGlobalPose().p.z, pb = b->getGlobalPose().p.z;
            EXPECT_LT(pa, pb) << "step " << k;
            if (c.speedA + c.speedB == 0)
            {
                EXPECT_LT(pa, startB) << "step " << k << ": the first never passes the second's start";
                EXPECT_GT(pb, startA) << "step " << k << ": the second never passes the first's start";
            }
        }
        // Equal masses that do not bounce go on together at their mean velocity.
        const float common = 0.5f * (c.speedA + c.speedB);
        EXPECT_NEAR(a->getLinearVelocity().z, common, 0.01f * std::fabs(c.speedA) + 0.01f);
        EXPECT_NEAR(b->getLinearVelocity().z, common, 0.01f * std::fabs(c.speedA) + 0.01f);
    }
    EXPECT_TRUE(errors.reports.empty());
}

// --- joint forces ---
// Joints between bodies the solver does not move (two kinematic ones, a kinematic one and the
// world) are never solved: they apply no force and, whatever their thresholds, never break, while
// the kit's fresh blocks hold a pattern that reads as 3.4e38. A dynamic body held the same way by
// the same threshold breaks its joint in its first step (its weight is 9.81 N).
TEST_F(KitTest, AJointTheSolverDoesNotSolveAppliesNoForceAndNeverBreaks)
{
    allocator.fill = 0x7F;
    BreakNotices notices;
    scene->setSimulationEventCallback(&notices);
    auto kinematic = [&](const PxVec3& at) {
        PxRigidDynamic* body = DropBox(*scene, at, PxVec3(0.1f));
        body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        return body;
    };
    PxRigidDynamic* a = kinematic(PxVec3(0, 1, 0));
    PxRigidDynamic* b = kinematic(PxVec3(0.5f, 1, 0));
    PxRigidDynamic* c = kinematic(PxVec3(1.0f, 1, 0));
    std::vector<PxJoint*> joints = {PxFixedJointCreate(*physics, a, PxTransform(PxVec3(0.25f, 0, 0)), b, PxTransform(PxVec3(-0.25f, 0, 0))),
                                    PxD6JointCreate(*physics, b, PxTransform(PxVec3(0.25f, 0, 0)), c, PxTransform(PxVec3(-0.25f, 0, 0))),
                                    PxRevoluteJointCreate(*physics, a, PxTransform(), c, PxTransform(PxVec3(-1.0f, 0, 0))),
                                    PxFixedJointCreate(*physics, c, PxTransform(), nullptr, PxTransform(PxVec3(1.0f, 1, 0)))};
    for (PxJoint* joint : joints)
    {
        ASSERT_NE(joint, nullptr);
        joint->setBreakForce(1.0f, 1.0f);
    }
    PxRigidDynamic* hung = DropBox(*scene, PxVec3(5, 1, 0), PxVec3(0.1f));
    PxRigidDynamic* hook = kinematic(PxVec3(5, 1.5f, 0));
    PxJoint* weak = PxFixedJointCreate(*physics, hung, PxTransform(PxVec3(0, 0.5f, 0)), hook, PxTransform());
    ASSERT_NE(weak, nullptr);
    weak->setBreakForce(1.0f, 1.0f);
    allocator.fill = -1;
    for (int i = 1; i <= 10; ++i)
    {
        // The kinematic chain moves as one (the joint's frames stay together).
        for (PxRigidDynamic* body : {a, b, c})
            body->setKinematicTarget(PxTransform(body->getGlobalPose().p + PxVec3(0, 0, 0.01f)));
        Step(*scene, 0.02f);
        for (PxJoint* joint : joints)
        {
            PxVec3 force, torque;
            joint->getConstraint()->getForce(force, torque);
            EXPECT_EQ(force.magnitude(), 0.0f) << "step " << i;
            EXPECT_EQ(torque.magnitude(), 0.0f) << "step " << i;
            EXPECT_FALSE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) << "step " << i;
        }
    }
    ASSERT_EQ(notices.infos.size(), 1u) << "only the dynamic body's joint broke";
    EXPECT_EQ(notices.infos[0].externalReference, weak);
    EXPECT_TRUE(weak->getConstraintFlags() & PxConstraintFlag::eBROKEN);
    for (PxJoint* joint : joints)
        joint->release();
    weak->release();
    scene->setSimulationEventCallback(nullptr);
}

// --- twist and swing limits ---
namespace
{
// The rotation of frame 1 relative to frame 0 of a body on a joint to the world at rest (frame 0
// the body's, its X the twist axis): its swing is the angle between the two X axes, about the
// axis across them; its twist what is left about X.
struct Measured
{
    float swing, twist;
    PxVec3 swingAxis;  // in frame 0, across X
};

Measured MeasureAgainstTheWorld(const PxQuat& body)
{
    const PxQuat relative = body.getConjugate();
    const PxVec3 x = relative.rotate(PxVec3(1, 0, 0));
    Measured m;
    m.swing = std::acos(std::max(-1.0f, std::min(1.0f, x.x)));
    const PxVec3 across(0.0f, -x.z, x.y);
    m.swingAxis = across.magnitude() > 1e-7f ? across * (1.0f / across.magnitude()) : PxVec3();
    // The swing alone (a turn by m.swing about the axis), undone: the twist about X is left.
    const float h = 0.5f * m.swing;
    const PxQuat swing(m.swingAxis.x * std::sin(h), m.swingAxis.y * std::sin(h), m.swingAxis.z * std::sin(h), std::cos(h));
    const PxQuat twist = swing.getConjugate() * relative;
    m.twist = 2.0f * std::atan2(twist.x, twist.w);
    if (m.twist > 3.14159265f)
        m.twist -= 6.28318531f;
    else if (m.twist < -3.14159265f)
        m.twist += 6.28318531f;
    return m;
}

// Where the cone of half-angles y and z is met in the swing's direction: 1 on its boundary (the
// ellipse of tan(y / 4) and tan(z / 4)).
float ConeMeasure(const Measured& m, float y, float z)
{
    const float t = std::tan(0.25f * m.swing);
    const float a = t * m.swingAxis.y / std::tan(0.25f * y), b = t * m.swingAxis.z / std::tan(0.25f * z);
    return std::sqrt(a * a + b * b);
}

PxD6Joint* LimbOnTheWorld(PxPhysics& physics, PxRigidDynamic& limb, const PxJointAngularLimitPair& twist, const PxJointLimitCone& cone)
{
    PxD6Joint* d6 = PxD6JointCreate(physics, &limb, PxTransform(), nullptr, limb.getGlobalPose());
    if (d6 == nullptr)
        return nullptr;
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        d6->setMotion(axis, PxD6Motion::eLIMITED);
    d6->setTwistLimit(twist);
    d6->setSwingLimit(cone);
    return d6;
}
}  // namespace

// A limb on a joint with both swings limited, pushed by a steady torque across its twist axis,
// swings out to the cone of its two angles and stays on it (within a degree), in the torque's
// direction: a 30/30 cone is a circle, not the square of two separate 30 degree limits whose
// diagonal corner lies at 41 degrees; an elliptical 45/20 cone is met where the ellipse says.
TEST_F(KitTest, ALimitedSwingStaysInTheEllipticalConeOfItsTwoAngles)
{
    scene->setGravity(PxVec3(0, 0, 0));
    struct Case
    {
        float y, z;   // the cone's half-angles, degrees
        float angle;  // the torque's direction across X: 0 about Y, 90 about Z
    };
    const Case cases[] = {{30, 30, 45}, {30, 30, 135}, {45, 20, 45}, {45, 20, 0}, {45, 20, 90}, {60, 60, -60}};
    const float kDegrees = 3.14159265f / 180.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "cone " << c.y << "/" << c.z << ", pushed at " << c.angle);
        PxRigidDynamic* limb = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.1f));
        limb->setAngularDamping(0.5f);
        const float y = c.y * kDegrees, z = c.z * kDegrees;
        PxD6Joint* d6 = LimbOnTheWorld(*physics, *limb, PxJointAngularLimitPair(-0.5f, 0.5f, 0.2f), PxJointLimitCone(y, z, 0.2f));
        ASSERT_NE(d6, nullptr);
        const PxVec3 push(0.0f, std::cos(c.angle * kDegrees), std::sin(c.angle * kDegrees));
        float widest = 0.0f, reached = 0.0f;
        for (int i = 0; i < 150; ++i)
        {
            limb->addTorque(push * 0.05f);
            Step(*scene, 0.01f);
            const Measured m = MeasureAgainstTheWorld(limb->getGlobalPose().q);
            widest = std::max(widest, ConeMeasure(m, y, z));
            reached = ConeMeasure(m, y, z);
            EXPECT_LE(std::fabs(m.twist), 0.5f + 0.02f) << "step " << i;
        }
        // The cone's angle in the direction the limb ended in, and a degree's worth of its measure.
        const Measured end = MeasureAgainstTheWorld(limb->getGlobalPose().q);
        const float tolerance = 1.0f * kDegrees / std::max(end.swing, 0.1f);
        EXPECT_LE(widest, 1.0f + tolerance) << "never out of the cone";
        EXPECT_GE(reached, 1.0f - tolerance) << "pushed onto the cone";
        if (c.y == c.z)
        {
            EXPECT_NEAR(end.swing, y, 1.0f * kDegrees) << "a round cone holds the same angle in every direction";
            // Frame 0 is the limb's: the world's X swings about the push reversed.
            EXPECT_GT(-end.swingAxis.dot(push), 0.99f) << "in the push's direction";
        }
        d6->release();
        scene->removeActor(*limb);
        limb->release();
    }
}

// A limb spun at 5 rad/s inside its limits (20 degrees each way, contact distance 0.2 rad) turns
// as a free one does, 5 x 0.02 rad a step (5.73 degrees), for as long as the free turn would stay
// within the limit; then it stops at the limit and stays there. The same for a twist, a swing in
// its cone, and a swing limited beside a locked one.
TEST_F(KitTest, ALimbSpinningInsideItsLimitsTurnsAsAFreeOneUntilItNearsThem)
{
    scene->setGravity(PxVec3(0, 0, 0));
    const float limit = 20.0f * 3.14159265f / 180.0f, spin = 5.0f, dt = 0.02f, contact = 0.2f;
    struct Case
    {
        const char* what;
        bool twist;
        PxVec3 spinAxis;
        PxD6Axis::Enum lockedSwing;
    };
    const Case cases[] = {{"twist", true, PxVec3(1, 0, 0), PxD6Axis::eX},
                          {"swing in its cone", false, PxVec3(0, 0, 1), PxD6Axis::eX},
                          {"swing 1 beside a locked swing 2", false, PxVec3(0, 1, 0), PxD6Axis::eSWING2},
                          {"swing 2 beside a locked swing 1", false, PxVec3(0, 0, 1), PxD6Axis::eSWING1}};
    for (const Case& c : cases)
    {
        const bool twist = c.twist;
        SCOPED_TRACE(c.what);
        PxRigidDynamic* limb = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.1f));
        limb->setAngularDamping(0.0f);
        PxD6Joint* d6 = LimbOnTheWorld(*physics, *limb, PxJointAngularLimitPair(-limit, limit, contact), PxJointLimitCone(limit, limit, contact));
        ASSERT_NE(d6, nullptr);
        if (c.lockedSwing != PxD6Axis::eX)
            d6->setMotion(c.lockedSwing, PxD6Motion::eLOCKED);
        limb->setAngularVelocity(c.spinAxis * spin);
        int freeSteps = 0;
        for (int k = 1; k <= 30; ++k)
        {
            Step(*scene, dt);
            const Measured m = MeasureAgainstTheWorld(limb->getGlobalPose().q);
            const float angle = twist ? std::fabs(m.twist) : m.swing;
            const float free = spin * dt * k;
            if (free < limit)
            {
                EXPECT_NEAR(angle, free, 1e-4f) << "step " << k;
                ++freeSteps;
            }
            else
                EXPECT_NEAR(angle, limit, 0.01f) << "step " << k;
        }
        EXPECT_EQ(freeSteps, 3);
        d6->release();
        scene->removeActor(*limb);
        limb->release();
    }
}

namespace
{
// Contacts as the default shader gives them, none for a pair where either shape's word 0 is 1.
PxFilterFlags SuppressWhereAsked(PxFilterObjectAttributes, PxFilterData data0, PxFilterObjectAttributes, PxFilterData data1,
                                 PxPairFlags& pairFlags, const void*, PxU32)
{
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return data0.word0 == 1 || data1.word0 == 1 ? PxFilterFlag::eSUPPRESS : PxFilterFlag::eDEFAULT;
}
}  // namespace

// The shader's answer for a pair is kept for the two shapes; shapes made after others were released
// (wherever they are placed in memory) get answers of their own: boxes that fell through the
// ground, their pairs suppressed, give way to boxes of the same kind that rest on it.
TEST_F(KitTest, ShapesMadeAfterReleasedOnesGetTheirOwnFilterResults)
{
    PxScene* s = MakeScene(SuppressWhereAsked);
    Ground(*s);
    PxFilterData suppressed;
    suppressed.word0 = 1;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        std::vector<PxRigidDynamic*> ghosts;
        for (int i = 0; i < 4; ++i)
        {
            PxRigidDynamic* ghost = DropBox(*s, PxVec3(2.0f * i, 0.45f, 0), PxVec3(0.5f));
            PxShape* shape = nullptr;
            ghost->getShapes(&shape, 1);
            shape->setSimulationFilterData(suppressed);
            ghosts.push_back(ghost);
        }
        for (int k = 0; k < 30; ++k)
            Step(*s, 0.02f);
        for (PxRigidDynamic* ghost : ghosts)
        {
            EXPECT_LT(ghost->getGlobalPose().p.y, -1.0f) << "a suppressed pair does not hold it";
            s->removeActor(*ghost);
            ghost->release();
        }
        std::vector<PxRigidDynamic*> boxes;
        for (int i = 0; i < 4; ++i)
            boxes.push_back(DropBox(*s, PxVec3(2.0f * i, 0.45f, 0), PxVec3(0.5f)));
        for (int k = 0; k < 30; ++k)
            Step(*s, 0.02f);
        for (PxRigidDynamic* box : boxes)
        {
            EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.03f) << "it rests on the ground";
            s->removeActor(*box);
            box->release();
        }
    }
}

// Projection keeps the swing in its cone too: a limb turned 0.53 rad about the diagonal between Y
// and Z (each Euler angle within the 0.4 limits, the swing outside the round 0.4 cone) is within
// the cone, give or take the angular tolerance, after one step with projection; without, the
// solver alone leaves it further out.
TEST_F(KitTest, AProjectingJointTurnsABodySwungOutOfItsConeBackOntoIt)
{
    scene->setGravity(PxVec3(0, 0, 0));
    const float cone = 0.4f, tolerance = 0.05f, turned = 0.53f;
    const PxVec3 diagonal(0.0f, 0.70710678f, 0.70710678f);
    const auto swingAfterAStep = [&](bool project) {
        PxRigidDynamic* limb = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.1f));
        PxD6Joint* d6 = LimbOnTheWorld(*physics, *limb, PxJointAngularLimitPair(-0.3f, 0.3f, 0.2f), PxJointLimitCone(cone, cone, 0.2f));
        EXPECT_NE(d6, nullptr);
        d6->setProjectionLinearTolerance(0.01f);
        d6->setProjectionAngularTolerance(tolerance);
        d6->setConstraintFlag(static_cast<PxConstraintFlag::Enum>(PxConstraintFlag::ePROJECT_TO_ACTOR0 | PxConstraintFlag::ePROJECT_TO_ACTOR1),
                              project);
        Step(*scene, 0.02f);
        const float h = 0.5f * turned;
        limb->setGlobalPose(PxTransform(PxVec3(0, 5, 0), PxQuat(diagonal.x * std::sin(h), diagonal.y * std::sin(h), diagonal.z * std::sin(h), std::cos(h))));
        float euler[3];
        EulerXYZ(limb->getGlobalPose().q.getConjugate(), euler);
        EXPECT_LT(std::max(std::fabs(euler[1]), std::fabs(euler[2])), cone) << "each Euler angle within its limit";
        Step(*scene, 0.02f);
        const float swing = MeasureAgainstTheWorld(limb->getGlobalPose().q).swing;
        d6->release();
        scene->removeActor(*limb);
        limb->release();
        return swing;
    };
    EXPECT_LE(swingAfterAStep(true), cone + tolerance + 1e-3f);
    EXPECT_GT(swingAfterAStep(false), cone + tolerance + 0.03f);
}

// A locked twist beside a limited cone is held as the cone is measured: a limb pushed across its
// axis and about it at once swings onto the cone's edge and keeps its twist at 0 (the first Euler
// angle held at 0 instead lets the twist grow with a diagonal swing).
TEST_F(KitTest, ALockedTwistBesideAConeStaysAtZeroWhileTheLimbSwingsOntoTheCone)
{
    scene->setGravity(PxVec3(0, 0, 0));
    const float cone = 0.7f;
    PxRigidDynamic* limb = DropBox(*scene, PxVec3(0, 5, 0), PxVec3(0.1f));
    limb->setAngularDamping(0.5f);
    PxD6Joint* d6 = LimbOnTheWorld(*physics, *limb, PxJointAngularLimitPair(-0.5f, 0.5f, 0.2f), PxJointLimitCone(cone, cone, 0.2f));
    ASSERT_NE(d6, nullptr);
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
    float widestTwist = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        limb->addTorque(PxVec3(0.01f, 0.035f, 0.035f));
        Step(*scene, 0.01f);
        widestTwist = std::max(widestTwist, std::fabs(MeasureAgainstTheWorld(limb->getGlobalPose().q).twist));
    }
    const Measured end = MeasureAgainstTheWorld(limb->getGlobalPose().q);
    EXPECT_NEAR(end.swing, cone, 0.02f) << "on the cone's edge";
    EXPECT_LT(widestTwist, 0.01f);
    d6->release();
}

// --- pairs through a crowd that comes and goes ---
namespace
{
// Triggers meet bodies and report; two triggers never meet; bodies push each other.
PxFilterFlags CrowdShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData, PxPairFlags& flags,
                          const void*, PxU32)
{
    const bool trigger0 = (a0 & PxFilterObjectFlag::eTRIGGER) != 0, trigger1 = (a1 & PxFilterObjectFlag::eTRIGGER) != 0;
    if (trigger0 && trigger1)
        return PxFilterFlag::eKILL;
    flags = trigger0 || trigger1 ? PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)
                                 : PxPairFlags(PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT);
    return PxFilterFlag::eDEFAULT;
}

struct CrowdRandom
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
    size_t Below(size_t n) { return (size_t)Next(0.0f, (float)n) % n; }
};

PxSimulationStatistics PairsOf(PxScene& scene)
{
    PxSimulationStatistics stats;
    scene.getSimulationStatistics(stats);
    return stats;
}

// The trigger pairs the reports leave open: a found pair must be new, a lost one open.
struct OpenTriggerPairs : public PxSimulationEventCallback
{
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            const std::pair<PxShape*, PxShape*> key(pairs[i].triggerShape, pairs[i].otherShape);
            if (pairs[i].status == PxPairFlag::eNOTIFY_TOUCH_FOUND)
                EXPECT_TRUE(open.insert(key).second) << "found twice";
            else
                EXPECT_EQ(open.erase(key), 1u) << "lost without being found (or after its shape left)";
        }
    }
    // A shape that leaves takes its pairs without a report.
    void Forget(PxShape* shape)
    {
        for (auto it = open.begin(); it != open.end();)
            it = it->first == shape || it->second == shape ? open.erase(it) : std::next(it);
    }
    std::set<std::pair<PxShape*, PxShape*>> open;
};
}  // namespace

// A crowd of units (a body sphere and a larger trigger sphere each) wanders while units are released
// and made again and others leave the scene and come back. Every step the kit's trigger records are
// exactly the pairs found overlapping from the poses the step began with, and the pairs its reports
// left open; a unit that leaves takes its pairs without a report; the filter results it keeps never
// outnumber what the live pairs of bodies can hold (four shape pairs each); and once the crowd is
// spread apart no record of any kind is left.
TEST_F(KitTest, PairRecordsLiveExactlyAsLongAsTheirPairsThroughACrowdThatComesAndGoes)
{
    PxScene* s = MakeScene(CrowdShader);
    s->setGravity(PxVec3(0, 0, 0));
    OpenTriggerPairs events;
    s->setSimulationEventCallback(&events);
    const float kBody = 0.5f, kSense = 1.5f, kSide = 12.0f;
    struct Unit
    {
        PxRigidDynamic* body;
        PxShape* hull;
        PxShape* sense;
        bool inScene;
    };
    CrowdRandom random{11};
    auto make = [&]() {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(random.Next(0, kSide), 0, random.Next(0, kSide))));
        PxShape* hull = body->createShape(PxSphereGeometry(kBody), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxShape* sense = body->createShape(PxSphereGeometry(kSense), *material, PxShapeFlag::eTRIGGER_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        s->addActor(*body);
        return Unit{body, hull, sense, true};
    };
    auto leave = [&](Unit& unit) {
        events.Forget(unit.hull);
        events.Forget(unit.sense);
        s->removeActor(*unit.body);
        unit.inScene = false;
    };
    std::vector<Unit> units;
    for (int i = 0; i < 40; ++i)
        units.push_back(make());
    int checkedPairs = 0, widestRecords = 0;
    for (int step = 1; step <= 300; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        if (step % 7 == 0)
            for (int k = 0; k < 3; ++k)
            {
                // Released (in the scene or out of it) and made again elsewhere.
                Unit& unit = units[random.Below(units.size())];
                if (unit.inScene)
                    leave(unit);
                unit.body->release();
                unit = make();
            }
        if (step % 11 == 0)
            for (Unit& unit : units)
                if (!unit.inScene)
                {
                    s->addActor(*unit.body);
                    unit.inScene = true;
                }
        if (step % 11 == 5)
            for (int k = 0; k < 3; ++k)
            {
                Unit& unit = units[random.Below(units.size())];
                if (unit.inScene)
                    leave(unit);
            }
        // The overlaps the step will detect: from the poses it begins with.
        std::set<std::pair<PxShape*, PxShape*>> overlapping;
        for (Unit& unit : units)
            if (unit.inScene)
            {
                unit.body->setLinearVelocity(PxVec3(random.Next(-2, 2), 0, random.Next(-2, 2)));
                unit.body->setAngularVelocity(PxVec3(0, 0, 0));
            }
        for (const Unit& a : units)
            for (const Unit& b : units)
                if (&a != &b && a.inScene && b.inScene &&
                    (a.body->getGlobalPose().p - b.body->getGlobalPose().p).magnitude() < kSense + kBody)
                    overlapping.insert({a.sense, b.hull});
        Step(*s, 0.02f);
        const PxSimulationStatistics counts = PairsOf(*s);
        ASSERT_EQ(counts.nbTriggerPairRecords, overlapping.size());
        ASSERT_TRUE(events.open == overlapping) << events.open.size() << " open pairs";
        ASSERT_LE(counts.nbFilterPairRecords, 4 * counts.nbBroadPhasePairs);
        ASSERT_GE(counts.nbFilterPairRecords, counts.nbTriggerPairRecords);
        checkedPairs += (int)overlapping.size();
        widestRecords = std::max(widestRecords, (int)counts.nbFilterPairRecords);
    }
    EXPECT_GT(checkedPairs, 2000) << "the crowd is dense enough to hold many pairs";
    EXPECT_GT(widestRecords, 100);
    // Spread far apart, every pair of bodies goes, and with it every record. (The broad phase drops
    // a pair once its boxes no longer meet, checking a share of its pairs in each step in which boxes
    // moved: the units keep moving.)
    int placed = 0;
    for (Unit& unit : units)
    {
        if (!unit.inScene)
        {
            s->addActor(*unit.body);
            unit.inScene = true;
        }
        unit.body->setGlobalPose(PxTransform(PxVec3(50.0f * placed++, 0, 0)));
        unit.body->setLinearVelocity(PxVec3(0, 20, 0));
    }
    for (int step = 0; step < 60; ++step)
        Step(*s, 0.02f);
    const PxSimulationStatistics apart = PairsOf(*s);
    EXPECT_EQ(apart.nbBroadPhasePairs, 0u);
    EXPECT_EQ(apart.nbFilterPairRecords, 0u);
    EXPECT_EQ(apart.nbTriggerPairRecords, 0u);
    EXPECT_EQ(apart.nbTouchPairRecords, 0u);
    EXPECT_TRUE(events.open.empty());
    s->setSimulationEventCallback(nullptr);
}

// A body that leaves the scene waking what it touched wakes the sleeping bodies resting on it, and
// neither a sleeping body elsewhere nor (asked not to wake them) the ones on a second platform.
TEST_F(KitTest, ABodyThatLeavesWakesTheSleepingBodiesItTouchedAndNoOthers)
{
    Ground(*scene);
    auto platform = [&](float x) {
        PxRigidStatic* p = physics->createRigidStatic(PxTransform(PxVec3(x, 0.5f, 0)));
        p->createShape(PxBoxGeometry(PxVec3(1.0f, 0.5f, 1.0f)), *material, PxShapeFlag::eSIMULATION_SHAPE);
        scene->addActor(*p);
        return p;
    };
    PxRigidStatic* first = platform(-4);
    PxRigidStatic* second = platform(4);
    PxRigidDynamic* onFirst = DropBox(*scene, PxVec3(-4, 1.5f, 0), PxVec3(0.5f));
    PxRigidDynamic* onSecond = DropBox(*scene, PxVec3(4, 1.5f, 0), PxVec3(0.5f));
    PxRigidDynamic* elsewhere = DropBox(*scene, PxVec3(0, 0.5f, 6), PxVec3(0.5f));
    int steps = 0;
    while (steps < 600 && !(onFirst->isSleeping() && onSecond->isSleeping() && elsewhere->isSleeping()))
    {
        Step(*scene, 0.02f);
        ++steps;
    }
    ASSERT_TRUE(onFirst->isSleeping() && onSecond->isSleeping() && elsewhere->isSleeping()) << steps << " steps";
    scene->removeActor(*first, true);
    scene->removeActor(*second, false);
    EXPECT_FALSE(onFirst->isSleeping()) << "it rested on the body that left";
    EXPECT_TRUE(onSecond->isSleeping()) << "its platform left without waking what it touched";
    EXPECT_TRUE(elsewhere->isSleeping()) << "it touched neither";
    for (int i = 0; i < 30; ++i)
        Step(*scene, 0.02f);
    EXPECT_LT(onFirst->getGlobalPose().p.y, 1.2f) << "it falls where the platform was";
    first->release();
    second->release();
}

// Removing actors from a scene and releasing them, in any order, leaves the scene's list as removals
// from an array that moves its last element into the gap would: the kit finds each actor's place
// without a search.
TEST_F(KitTest, TheScenesActorListAfterRemovalsIsWhatAnArrayThatFillsEachGapWithItsLastWouldHold)
{
    std::vector<PxActor*> model;
    for (int i = 0; i < 30; ++i)
    {
        PxRigidDynamic* body = DropBox(*scene, PxVec3(3.0f * i, 5, 0), PxVec3(0.5f));
        model.push_back(body);
    }
    CrowdRandom random{3};
    for (int round = 0; round < 20; ++round)
    {
        const size_t at = random.Below(model.size());
        PxActor* gone = model[at];
        model[at] = model.back();
        model.pop_back();
        if (round % 2 == 0)
            scene->removeActor(*gone);
        static_cast<PxRigidActor*>(gone)->release();
        std::vector<PxActor*> listed(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC | PxActorTypeFlag::eRIGID_STATIC));
        ASSERT_EQ(scene->getActors(PxActorTypeFlag::eRIGID_DYNAMIC | PxActorTypeFlag::eRIGID_STATIC, listed.data(), (PxU32)listed.size(), 0),
                  model.size());
        EXPECT_TRUE(listed == model) << "round " << round;
        // Bullet's own list of moving bodies holds exactly the bodies left.
        const btAlignedObjectArray<btRigidBody*>& moving = BulletKitGetWorld(*scene)->getNonStaticRigidBodies();
        ASSERT_EQ(moving.size(), (int)model.size());
        for (int i = 0; i < moving.size(); ++i)
            EXPECT_NE(std::find_if(model.begin(), model.end(),
                                   [&](PxActor* actor) { return static_cast<PxRigidActor*>(actor)->getGlobalPose().p.x ==
                                                                moving[i]->getWorldTransform().getOrigin().x(); }),
                      model.end());
    }
    Step(*scene, 0.02f);
}

// The scene counts its moving and its static bodies as it lists them, through additions, removals,
// releases of actors still in it, an actor added twice and one removed from another scene; a
// kinematic body counts as a moving one.
TEST_F(KitTest, TheScenesActorCountsOfEachKindAreThoseItListsThroughAdditionsAndRemovals)
{
    PxScene* other = MakeScene(PxDefaultSimulationFilterShader);
    std::vector<PxRigidActor*> actors;
    CrowdRandom random{11};
    const auto listed = [&](PxActorTypeFlags types) {
        std::vector<PxActor*> all(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC | PxActorTypeFlag::eRIGID_STATIC) + 1);
        return scene->getActors(types, all.data(), (PxU32)all.size(), 0);
    };
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        const size_t pick = random.Below(4);
        if (pick <= 1 || actors.empty())
        {
            PxRigidActor* actor = nullptr;
            if (round % 3 == 0)
            {
                actor = physics->createRigidStatic(PxTransform(PxVec3(3.0f * round, 0, 0)));
                actor->createShape(PxBoxGeometry(PxVec3(0.5f)), *material, PxShapeFlag::eSIMULATION_SHAPE);
                scene->addActor(*actor);
            }
            else
            {
                PxRigidDynamic* body = DropBox(*scene, PxVec3(3.0f * round, 5, 0), PxVec3(0.5f));
                if (round % 3 == 1)
                    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
                actor = body;
            }
            scene->addActor(*actor);  // a second time: refused
            actors.push_back(actor);
        }
        else
        {
            const size_t at = random.Below(actors.size());
            PxRigidActor* gone = actors[at];
            actors[at] = actors.back();
            actors.pop_back();
            other->removeActor(*gone);  // not in that scene: nothing changes
            if (pick == 2)
                scene->removeActor(*gone);
            gone->release();
        }
        PxU32 moving = 0;
        for (PxRigidActor* actor : actors)
            moving += actor->getType() == PxActorType::eRIGID_DYNAMIC;
        EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC), moving);
        EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_STATIC), (PxU32)actors.size() - moving);
        EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC), listed(PxActorTypeFlag::eRIGID_DYNAMIC));
        EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_STATIC), listed(PxActorTypeFlag::eRIGID_STATIC));
        EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC | PxActorTypeFlag::eRIGID_STATIC), (PxU32)actors.size());
    }
    for (PxRigidActor* actor : actors)
        actor->release();
    EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC | PxActorTypeFlag::eRIGID_STATIC), 0u);
}

// Joints made, released, moved to other actors, and actors taken out of the scene, put back and
// released, in random order: after each step Bullet's list of constraints is what a model of the
// kit's two lists (all joints, the world's constraints), each filling a gap with its last, holds,
// in its order, and each constraint knows its place there; a released actor's joints are broken
// and hold the world in its place, every other joint its actors. The kit visits only the joints of
// the actor that changes, in the order of the list of all joints.
TEST_F(KitTest, JointListsAfterActorAndJointChangesAreWhatArraysThatFillEachGapWithTheirLastWouldHold)
{
    scene->setGravity(PxVec3(0, 0, 0));
    // Kinematic bodies, each at its own x (the world's stand-in body is at 0): a constraint is known
    // by its two bodies' x, and nothing moves them.
    struct Body
    {
        PxRigidDynamic* actor;
        float x;
        bool alive = true, inScene = true;
    };
    std::vector<Body> bodies;
    for (int i = 0; i < 24; ++i)
    {
        Body body{physics->createRigidDynamic(PxTransform(PxVec3(2.0f + 3.0f * i, 0, 0))), 2.0f + 3.0f * i};
        body.actor->createShape(PxSphereGeometry(0.25f), *material, PxShapeFlag::eSIMULATION_SHAPE);
        body.actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        scene->addActor(*body.actor);
        bodies.push_back(body);
    }
    struct Joint
    {
        PxJoint* joint;
        int actors[2];  // -1: the world
        bool broken = false, rebuild = false;
    };
    std::vector<Joint> joints;
    std::vector<int> all, world;  // the model's lists, of indices into `joints`
    const auto takeOut = [](std::vector<int>& list, int joint) {
        const auto at = std::find(list.begin(), list.end(), joint);
        if (at == list.end())
            return;
        *at = list.back();
        list.pop_back();
    };
    const auto involves = [&](const Joint& j, int body) { return j.actors[0] == body || j.actors[1] == body; };
    const auto xOf = [&](int body) { return body < 0 ? 0.0f : bodies[body].x; };
    const auto wanted = [&](const Joint& j) {
        if (j.broken)
            return false;
        for (int body : j.actors)
            if (body >= 0 && !bodies[body].inScene)
                return false;
        return true;
    };
    CrowdRandom random{11};
    const auto liveBody = [&]() {
        for (;;)
        {
            const int i = (int)random.Below(bodies.size());
            if (bodies[i].alive)
                return i;
        }
    };
    const auto pairOfBodies = [&](int out[2]) {
        out[0] = liveBody();
        do
            out[1] = random.Below(5) == 0 ? -1 : liveBody();
        while (out[1] == out[0]);
        if (random.Below(2) == 0)
            std::swap(out[0], out[1]);
    };
    const auto actorOf = [&](int body) -> PxRigidActor* { return body < 0 ? nullptr : bodies[body].actor; };
    int released = 0, moved = 0, detached = 0, jointsReleased = 0;
    for (int round = 0; round < 160; ++round)
    {
        const size_t live = std::count_if(bodies.begin(), bodies.end(), [](const Body& b) { return b.alive; });
        const size_t choice = random.Below(10);
        if (choice < 4 || all.empty())
        {
            Joint j{nullptr, {0, 0}};
            pairOfBodies(j.actors);
            const PxVec3 offset(xOf(j.actors[1]) - xOf(j.actors[0]), 0, 0);
            j.joint = random.Below(2) == 0 ? static_cast<PxJoint*>(PxFixedJointCreate(*physics, actorOf(j.actors[0]), PxTransform(offset),
                                                                                        actorOf(j.actors[1]), PxTransform()))
                                           : PxRevoluteJointCreate(*physics, actorOf(j.actors[0]), PxTransform(offset), actorOf(j.actors[1]),
                                                                   PxTransform());
            ASSERT_NE(j.joint, nullptr);
            joints.push_back(j);
            all.push_back((int)joints.size() - 1);
        }
        else if (choice == 4)
        {
            const int j = all[random.Below(all.size())];
            joints[j].joint->release();
            takeOut(world, j);
            takeOut(all, j);
            ++jointsReleased;
        }
        else if (choice == 5)
        {
            // Other actors: its constraint is rebuilt at the next step (out of the world, then in at its end).
            Joint& j = joints[all[random.Below(all.size())]];
            pairOfBodies(j.actors);
            j.joint->setActors(actorOf(j.actors[0]), actorOf(j.actors[1]));
            j.rebuild = true;
            ++moved;
        }
        else if (choice <= 7 && live > 6)
        {
            // A body leaves: its joints' constraints leave in the order of the list of all joints.
            const int b = liveBody();
            for (int j : all)
                if (involves(joints[j], b))
                    takeOut(world, j);
            if (choice == 6)
            {
                bodies[b].actor->release();
                bodies[b].alive = bodies[b].inScene = false;
                for (int j : all)
                    if (involves(joints[j], b))
                    {
                        joints[j].broken = true;
                        for (int& slot : joints[j].actors)
                            if (slot == b)
                                slot = -1;
                    }
                ++released;
            }
            else if (bodies[b].inScene)
            {
                scene->removeActor(*bodies[b].actor);
                bodies[b].inScene = false;
                ++detached;
            }
        }
        else
        {
            // Bodies out of the scene come back.
            for (Body& body : bodies)
                if (body.alive && !body.inScene)
                {
                    scene->addActor(*body.actor);
                    body.inScene = true;
                }
        }
        // The step builds the constraints of the joints that want one and have none or were moved
        // (the old one out first), and takes out those of joints that no longer want theirs, in the
        // order of all joints.
        for (int index : all)
        {
            Joint& j = joints[index];
            const bool in = std::find(world.begin(), world.end(), index) != world.end();
            if (!wanted(j))
                takeOut(world, index);
            else if (!in || j.rebuild)
            {
                takeOut(world, index);
                world.push_back(index);
            }
            if (wanted(j))
                j.rebuild = false;
        }
        Step(*scene, 0.02f);
        btDiscreteDynamicsWorld& bullet = *BulletKitGetWorld(*scene);
        ASSERT_EQ(bullet.getNumConstraints(), (int)world.size()) << "round " << round;
        for (int i = 0; i < (int)world.size(); ++i)
        {
            const Joint& j = joints[world[i]];
            btTypedConstraint& c = *bullet.getConstraint(i);
            EXPECT_EQ(c.getRigidBodyA().getWorldTransform().getOrigin().x(), xOf(j.actors[0])) << "round " << round << ", constraint " << i;
            EXPECT_EQ(c.getRigidBodyB().getWorldTransform().getOrigin().x(), xOf(j.actors[1])) << "round " << round << ", constraint " << i;
            EXPECT_EQ(c.getUserConstraintId(), i) << "round " << round;
        }
        for (int index : all)
        {
            const Joint& j = joints[index];
            PxRigidActor* got[2];
            j.joint->getActors(got[0], got[1]);
            EXPECT_EQ(got[0], actorOf(j.actors[0]));
            EXPECT_EQ(got[1], actorOf(j.actors[1]));
            EXPECT_EQ((j.joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) != 0, j.broken) << "round " << round;
        }
    }
    EXPECT_GT(released, 5);
    EXPECT_GT(moved, 5);
    EXPECT_GT(detached, 5);
    EXPECT_GT(jointsReleased, 5);
    EXPECT_TRUE(errors.reports.empty());
}

namespace
{
// Bullet alone: one height-field object of the given samples (Bullet's order: rows along X, the
// row index fastest), its edge angles from Bullet's utility when asked, read by Bullet's contact
// correction, and one ball.
struct PlainFieldRoll
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher collisionDispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&collisionDispatcher, &broadphase, &solver, &configuration};
    std::vector<int16_t> heights;
    std::unique_ptr<btHeightfieldTerrainShape> field;
    btTriangleInfoMap edges;
    std::unique_ptr<btRigidBody> ground, ball;
    btSphereShape sphere;

    static bool Corrected(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int partB,
                          int indexB)
    {
        btAdjustInternalEdgeContacts(point, b, a, partB, indexB);
        return true;
    }
    // The field's sample (0, 0) at the world's origin; heights `heightScale` per unit, 1 m cells.
    PlainFieldRoll(int rows, int columns, int16_t (*height)(PxU32, PxU32), float heightScale, bool utility, float radius,
                   const PxVec3& start)
        : sphere(radius)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                heights.push_back(height(PxU32(r), PxU32(c)));
        field = std::make_unique<btHeightfieldTerrainShape>(rows, columns, heights.data(), heightScale, -100.0f, 100.0f, 1, PHY_SHORT, true);
        field->setMargin(0.0f);
        if (utility)
            btGenerateInternalEdgeInfo(field.get(), &edges);
        ground = std::make_unique<btRigidBody>(0.0f, nullptr, field.get());
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.5f * (rows - 1), 0, 0.5f * (columns - 1))));
        ground->setFriction(0.6f);
        if (utility)
            ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addRigidBody(ground.get());
        btVector3 inertia;
        sphere.calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(start.x, start.y, start.z));
        info.m_friction = 1.0f;  // the product with the ground's: 0.6, as the kit's average of two 0.6 materials
        ball = std::make_unique<btRigidBody>(info);
        ball->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(ball.get());
    }
    ~PlainFieldRoll()
    {
        world.removeRigidBody(ball.get());
        world.removeRigidBody(ground.get());
    }
    void Step(float dt)
    {
        // Bullet's contact callback is one global: the reference's around its own step.
        const ContactAddedCallback kit = gContactAddedCallback;
        gContactAddedCallback = Corrected;
        world.stepSimulation(dt, 0);
        gContactAddedCallback = kit;
    }
    PxVec3 Velocity() const
    {
        const btVector3 v = ball->getLinearVelocity();
        return PxVec3(v.x(), v.y(), v.z());
    }
};

int16_t FlatField(PxU32, PxU32) { return 0; }
// A plane rising 0.2 m a row and 0.1 m a column (0.01 m a unit): every inner edge between two
// triangles of one plane.
int16_t SlopedField(PxU32 r, PxU32 c) { return int16_t(20 * r + 10 * c); }
}  // namespace

// A ball rolling over a flat height field crosses the triangles' inner edges (the cells' sides and
// diagonals) without a hop: its vertical speed stays below 1e-3 m/s and it covers what the same roll
// covers on one flat box. Bullet driven directly shows the hop (without its internal-edge utility),
// and with the utility its contact normals turn to the faces' while the points keep the depths they
// had against the edges, so the kit does at least as well as Bullet with its utility. On a plane
// sloped across rows and columns, a ball dropped onto it lands where it lands on Bullet's field,
// then stays on it (off the plane by under 1e-3 m/s) and rolls down as a rolling ball does, at
// 5/7 g sin(slope).
TEST_F(KitTest, ABallRollsOverAFlatOrSlopedHeightFieldsInnerEdgesWithoutHoppingAsOnBulletWithItsEdgeUtility)
{
    const float radius = 0.25f, dt = 0.02f, heightScale = 0.01f;
    const int rows = 33, columns = 33;
    const auto kitScene = [&]() {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = PxDefaultSimulationFilterShader;
        PxScene* s = physics->createScene(desc);
        scenes.push_back(s);
        return s;
    };
    const auto kitField = [&](PxScene& s, int16_t (*height)(PxU32, PxU32)) {
        std::vector<PxHeightFieldSample> samples;
        PxHeightField* field = physics->createHeightField(FieldDescription(rows, columns, samples, height));
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        PxShape* shape = ground->createShape(PxHeightFieldGeometry(field, 0, heightScale, 1.0f, 1.0f), *material, PxShapeFlag::eSIMULATION_SHAPE);
        s.addActor(*ground);
        field->release();
        return shape;
    };
    const auto kitBall = [&](PxScene& s, const PxVec3& at) {
        PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(at));
        ball->createShape(PxSphereGeometry(radius), *material, PxShapeFlag::eSIMULATION_SHAPE);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        ball->setAngularDamping(0.0f);
        ball->setMaxAngularVelocity(1000.0f);  // Bullet's spin is not capped either
        ball->setSleepThreshold(0.0f);
        s.addActor(*ball);
        return ball;
    };

    // The flat roll, on the box, on the kit's field, on Bullet's with and without its utility.
    const PxVec3 start(10, radius, 11), push(3.0f, 0, 2.2f);
    const int settle = 20, roll = 100;
    float boxTravel = 0, kitSteepest = 0;
    for (int ground = 0; ground < 2; ++ground)
    {
        SCOPED_TRACE(ground == 0 ? "one box" : "the kit's height field");
        PxScene& s = *kitScene();
        if (ground == 0)
        {
            PxRigidStatic* box = physics->createRigidStatic(PxTransform(PxVec3(16, -0.5f, 16)));
            box->createShape(PxBoxGeometry(PxVec3(16, 0.5f, 16)), *material, PxShapeFlag::eSIMULATION_SHAPE);
            s.addActor(*box);
        }
        PxShape* fieldShape = ground == 0 ? nullptr : kitField(s, FlatField);
        if (fieldShape != nullptr)
            EXPECT_EQ(BulletKitHeightFieldEdgesKept(*fieldShape), 0) << "no angles before a contact";
        PxRigidDynamic* ball = kitBall(s, start);
        for (int k = 0; k < settle; ++k)
            Step(s, dt);
        ball->setLinearVelocity(push);
        float steepest = 0;
        for (int k = 0; k < roll; ++k)
        {
            Step(s, dt);
            steepest = std::max(steepest, std::fabs(ball->getLinearVelocity().y));
        }
        const PxVec3 end = ball->getGlobalPose().p;
        const float travel = std::hypot(end.x - start.x, end.z - start.z);
        EXPECT_LT(steepest, 1e-3f);
        EXPECT_NEAR(end.y, radius, 0.02f) << "on the ground";
        EXPECT_GT(travel, 3.0f) << "it rolled across many cells";
        if (ground == 0)
            boxTravel = travel;
        else
        {
            EXPECT_NEAR(travel, boxTravel, 0.01f * boxTravel) << "as far as on the box";
            kitSteepest = steepest;
            // The ball stayed within the first of the field's 2 x 2 tiles of 16 x 16 cells: only its
            // triangles have their angles.
            ASSERT_LT(end.x, 16.0f - radius);
            ASSERT_LT(end.z, 16.0f - radius);
            EXPECT_EQ(BulletKitHeightFieldEdgesKept(*fieldShape), 16 * 16 * 2);
            EXPECT_EQ(BulletKitHeightFieldEdges(*fieldShape)->size(), (rows - 1) * (columns - 1) * 2) << "every one, once asked for";
        }
    }
    for (bool utility : {true, false})
    {
        SCOPED_TRACE(utility ? "Bullet with its edge utility" : "Bullet without it");
        PlainFieldRoll plain(rows, columns, FlatField, heightScale, utility, radius, start);
        for (int k = 0; k < settle; ++k)
            plain.Step(dt);
        plain.ball->setLinearVelocity(btVector3(push.x, push.y, push.z));
        float steepest = 0;
        for (int k = 0; k < roll; ++k)
        {
            plain.Step(dt);
            steepest = std::max(steepest, std::fabs(plain.Velocity().y));
        }
        EXPECT_GT(steepest, 1e-2f) << "the inner edges are where Bullet's roll hops";
        EXPECT_LE(kitSteepest, steepest);
    }

    // The sloped plane: its unit normal and the rate at which a rolling ball gains speed down it.
    const float gx = 20 * heightScale, gz = 10 * heightScale;  // height per metre along x and z
    const PxVec3 normal = PxVec3(-gx, 1, -gz) * (1.0f / PxVec3(-gx, 1, -gz).magnitude());
    const float sine = std::sqrt(1.0f - normal.y * normal.y);
    const float expectedRate = 5.0f / 7.0f * 9.81f * sine;
    const PxVec3 drop(24, (24 * gx + 20 * gz) + 1.0f, 20);
    const int land = 40, measured = 40;
    struct Outcome
    {
        PxVec3 landed;
        float rate, offPlane;
    };
    const auto measure = [&](const std::function<void()>& step, const std::function<PxVec3()>& velocity,
                             const std::function<PxVec3()>& position) {
        Outcome out{PxVec3(), 0, 0};
        bool landed = false;
        for (int k = 0; k < land; ++k)
        {
            step();
            // Landed: the fall into the plane stopped.
            if (!landed && velocity().dot(normal) > -0.5f && k > 5)
            {
                landed = true;
                out.landed = position();
            }
        }
        EXPECT_TRUE(landed);
        const PxVec3 before = velocity();
        for (int k = 0; k < measured; ++k)
        {
            step();
            out.offPlane = std::max(out.offPlane, std::fabs(velocity().dot(normal)));
        }
        out.rate = (velocity() - before).magnitude() / (measured * dt);
        return out;
    };
    Outcome kit;
    {
        SCOPED_TRACE("the kit's sloped field");
        PxScene& s = *kitScene();
        kitField(s, SlopedField);
        PxRigidDynamic* ball = kitBall(s, drop);
        kit = measure([&] { Step(s, dt); }, [&] { return ball->getLinearVelocity(); }, [&] { return ball->getGlobalPose().p; });
        EXPECT_NEAR(kit.rate, expectedRate, 0.02f * expectedRate);
        EXPECT_LT(kit.offPlane, 1e-3f);
        const PxVec3 at = ball->getGlobalPose().p;
        EXPECT_NEAR((at.y - (gx * at.x + gz * at.z)) * normal.y, radius, 0.02f) << "on the plane";
    }
    {
        SCOPED_TRACE("Bullet's sloped field with its edge utility");
        PlainFieldRoll plain(rows, columns, SlopedField, heightScale, true, radius, drop);
        const Outcome bullet = measure([&] { plain.Step(dt); }, [&] { return plain.Velocity(); }, [&] {
            const btVector3 p = plain.ball->getWorldTransform().getOrigin();
            return PxVec3(p.x(), p.y(), p.z());
        });
        EXPECT_NEAR((kit.landed - bullet.landed).magnitude(), 0.0f, 0.03f) << "the kit's ball lands where Bullet's does";
        EXPECT_LE(kit.offPlane, bullet.offPlane);
    }
    EXPECT_TRUE(errors.reports.empty());
}

// A height-field shape's edge angles, worked out a tile at a time, are those Bullet's utility works
// out for the whole field at once; edits of the samples (a block inside, a block over a corner and
// partly outside, one sample on the border, a block that flattens a bump) keep them so: each
// triangle with the same flags and angles (to float rounding: the angles are worked out on copies
// of the blocks around the tiles and edits). A field longer than 1,024 cells a row keeps every
// triangle's angles apart.
TEST_F(KitTest, HeightFieldEditsKeepTheEdgeAnglesOfAShapeMadeAnewOverTheEditedHeights)
{
    const PxU32 rows = 24, columns = 19;
    std::vector<PxHeightFieldSample> samples;
    PxHeightField* field = physics->createHeightField(FieldDescription(rows, columns, samples, Bumps));
    ASSERT_NE(field, nullptr);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
    PxShape* shape = ground->createShape(PxHeightFieldGeometry(field, 0, 0.01f, 1.5f, 0.75f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    scene->addActor(*ground);
    const auto compare = [&](const char* what) {
        SCOPED_TRACE(what);
        // The reference: Bullet's utility over a Bullet field of the kit's samples as they now stand
        // (Bullet's order, the same scales), all at once.
        std::vector<int16_t> now;
        for (PxU32 c = 0; c < columns; ++c)
            for (PxU32 r = 0; r < rows; ++r)
                now.push_back(field->getSample(r, c).height);
        btHeightfieldTerrainShape plain((int)rows, (int)columns, now.data(), 0.01f, -327.68f, 327.67f, 1, PHY_SHORT, true);
        plain.setLocalScaling(btVector3(1.5f, 1.0f, 0.75f));
        btTriangleInfoMap want;
        btGenerateInternalEdgeInfo(&plain, &want);
        const btTriangleInfoMap& got = *BulletKitHeightFieldEdges(*shape);
        EXPECT_EQ(got.size(), want.size());
        int differing = 0;
        for (int row = 0; row + 1 < (int)rows; ++row)
            for (int column = 0; column + 1 < (int)columns; ++column)
                for (int half = 0; half < 2; ++half)
                {
                    const btTriangleInfo* a = got.find(btHashInt(BulletKitHeightFieldEdgeKey(*shape, row, column, half)));
                    const btTriangleInfo* b = want.find(btHashInt(((2 * row + half) << 21) | column));  // Bullet's own key
                    ASSERT_EQ(a != nullptr, b != nullptr) << row << ", " << column << ", " << half;
                    if (a == nullptr)
                        continue;
                    const bool same = a->m_flags == b->m_flags && std::fabs(a->m_edgeV0V1Angle - b->m_edgeV0V1Angle) < 1e-5f &&
                                      std::fabs(a->m_edgeV1V2Angle - b->m_edgeV1V2Angle) < 1e-5f &&
                                      std::fabs(a->m_edgeV2V0Angle - b->m_edgeV2V0Angle) < 1e-5f;
                    differing += same ? 0 : 1;
                    EXPECT_TRUE(same) << "cell " << row << ", " << column << ", half " << half;
                }
        EXPECT_EQ(differing, 0);
        plain.setTriangleInfoMap(nullptr);
    };
    compare("as made");
    const auto edit = [&](int32_t row, int32_t column, PxU32 nbRows, PxU32 nbColumns, int16_t height) {
        std::vector<PxHeightFieldSample> block(size_t(nbRows) * nbColumns);
        for (size_t i = 0; i < block.size(); ++i)
            block[i].height = int16_t(height + 37 * int(i % 5));
        PxHeightFieldDesc desc;
        desc.nbRows = nbRows;
        desc.nbColumns = nbColumns;
        desc.samples.data = block.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        ASSERT_TRUE(field->modifySamples(column, row, desc));
    };
    edit(9, 7, 3, 4, 900);
    compare("a block inside");
    edit(-2, 16, 4, 5, -600);
    compare("a block over a corner, partly outside");
    edit(23, 0, 1, 1, 1500);
    compare("one sample on the border");
    edit(8, 6, 6, 6, 0);
    compare("a flattened block");

    // 1,100 rows: cells past the 1,024th keep angles of their own (Bullet's own key of the part
    // would fold them onto the first ones).
    PxHeightField* longField = physics->createHeightField(FieldDescription(1100, 3, samples, Bumps));
    PxRigidStatic* longGround = physics->createRigidStatic(PxTransform());
    PxShape* longShape = longGround->createShape(PxHeightFieldGeometry(longField, 0, 0.01f, 1.0f, 1.0f), *material, PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_EQ(BulletKitHeightFieldEdges(*longShape)->size(), 2 * 1099 * 2) << "every triangle has a neighbour and its own angles";
    longGround->release();
    longField->release();
    ground->release();
    field->release();
    EXPECT_TRUE(errors.reports.empty());
}
