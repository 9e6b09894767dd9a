// The kit over Bullet, checked against Bullet driven directly, against closed formulas, and
// through its operation recorder.
#include "Platform/PhysicsKit/BulletKit.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class CountingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override
    {
        --live;
        std::free(ptr);
    }
    int live = 0;
};

class CollectingErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        reports.push_back(std::to_string((int)code) + " " + message);
    }
    std::vector<std::string> reports;
};

// Runs each task at once on the submitting thread.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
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
    PxScene* MakeScene(PxSimulationFilterShader shader)
    {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = shader;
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

    CountingAllocator allocator;
    CollectingErrors errors;
    InlineDispatcher dispatcher;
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
                EXPECT_EQ(pairs[i].extractContacts(c.points.data(), (PxU32)c.points.size()), pairs[i].contactCount);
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

    // The same drop in a plain Bullet world: the step whose manifold first holds points.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher collisionDispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&collisionDispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape groundBox(btVector3(10, 0.5f, 10)), box(btVector3(0.5f, 0.5f, 0.5f));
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
        const float sign = c.shapes[0] == boxShape ? 1.0f : -1.0f;
        for (const PxContactPairPoint& p : c.points)
        {
            // Midway between the two surfaces: the ground's top (y 0) less half the penetration.
            EXPECT_NEAR(p.position.y, p.separation / 2, 1e-3f);
            EXPECT_GT(p.separation, -0.1f);
            EXPECT_LT(p.separation, 0.03f) << "within the contact offset";
            EXPECT_NEAR(p.normal.y * sign, 1.0f, 1e-4f) << "from shape 1 towards shape 0";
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
