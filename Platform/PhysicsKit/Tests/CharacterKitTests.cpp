// The kit's capsule controllers on Bullet against the geometry of their worlds: where walls stop
// them, which steps and slopes they climb, overlap recovery, and the hit report.
#include "Platform/PhysicsKit/BulletKit.h"
#include "Platform/PhysicsKit/CharacterKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Keeps a copy of each report, in the order received. Nothing is cleared between moves, so a test
// that counts the hits of one move must empty the vector first. The copies hold plain pointers to
// controllers and actors and keep neither alive.
class Hits : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
};

// Answers false for whatever pair it is asked about. It takes effect only once its address is put
// in the `filters` that the moves are given.
class RefuseAll : public PxControllerFilterCallback
{
public:
    bool filter(const PxController&, const PxController&) override { return false; }
};

// The height is the distance between the two cap centres, not the full length: the capsule
// measures 1.4 + 2 * 0.3 = 2.0 from end to end, and its centre rests at 0.7 + 0.3 + 0.08 = 1.08.
const float kRadius = 0.3f, kHeight = 1.4f, kSkin = 0.08f;
// The resting centre above flat ground: half the cap distance, the radius and the skin (and the gap).
const float kRestY = kHeight * 0.5f + kRadius + kSkin;

// Builds a fresh world for each test, since gtest constructs a new fixture every time; recorded
// hits and filter settings therefore do not carry over. No test steps the scene: the capsules
// advance through `move` alone.
class CharacterKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = PxDefaultSimulationFilterShader;
        scene = physics->createScene(desc);
        manager = PxCreateControllerManager(*scene);
        // Centred half a unit down with a half height of 0.5, so the top face is at y = 0, the
        // level kRestY is measured from. It reaches 20 out from the origin along x and z.
        ground = Box(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    }
    void TearDown() override
    {
        // Released in the reverse order of creation, because each object was made from the one
        // released after it. Controllers a test leaves behind go with the manager, so the count
        // below covers them too.
        manager->release();
        scene->release();
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live, 0) << "every controller allocation is given back";
    }
    PxRigidStatic* Box(const PxVec3& at, const PxVec3& half, const PxQuat& rotation = PxQuat())
    {
        PxRigidStatic* box = physics->createRigidStatic(PxTransform(at, rotation));
        box->createShape(PxBoxGeometry(half), *material, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        scene->addActor(*box);
        return box;
    }
    // `at` is the capsule's centre, not its foot. The controller belongs to the manager and
    // reports into the fixture's `hits`. The cast holds because the description is a capsule's; a
    // refused description gives null.
    PxCapsuleController* Make(const PxVec3& at, float stepOffset = 0.3f, float slopeLimitDegrees = 45.0f)
    {
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3(at.x, at.y, at.z);
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.contactOffset = kSkin;
        desc.stepOffset = stepOffset;
        // The limit is given as the cosine of the angle, so a steeper limit is a smaller number:
        // 45 degrees becomes about 0.707.
        desc.slopeLimit = std::cos(slopeLimitDegrees * 3.14159265f / 180.0f);
        desc.material = material;
        desc.reportCallback = &hits;
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        return static_cast<PxCapsuleController*>(manager->createController(desc));
    }
    // Walks along +X by `stride` a move, falling 0.05 a move as gravity would pull it.
    PxControllerCollisionFlags Walk(PxController& c, int moves, float stride = 0.04f)
    {
        // Overwritten by each move, so the caller gets the flags of the last move and not the
        // union of them all; with no moves the result is 0.
        PxControllerCollisionFlags flags = 0;
        for (int i = 0; i < moves; ++i)
            flags = c.move(PxVec3(stride, -0.05f, 0), 0.001f, 0.02f, filters);
        return flags;
    }

    // The foundation is created on the allocator and the error callback, so both must outlive it.
    // As members they last beyond TearDown, where the live count is read after the foundation is
    // gone.
    kittest::CountingAllocator allocator;
    kittest::MessageErrors errors;
    kittest::InlineDispatcher dispatcher;
    Hits hits;
    // Passed by Walk and by the direct moves alike, so a callback set here governs all later moves
    // of the test.
    PxControllerFilters filters;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
    PxControllerManager* manager = nullptr;
    PxRigidStatic* ground = nullptr;
};

TEST_F(CharacterKitTest, AWallStopsTheCapsuleAtItsRadiusAndSkinAndItSlidesAlongIt)
{
    Box(PxVec3(2.5f, 2, 0), PxVec3(1, 2, 5));  // its face at x = 1.5
    PxController* c = Make(PxVec3(0, kRestY, 0));
    ASSERT_NE(c, nullptr);
    // Asks for 60 * 0.05 = 3.0 of travel, while the wall leaves room for 1.5 - 0.38 = 1.12, so the
    // later moves all press against it and the returned flags describe that contact.
    const PxControllerCollisionFlags flags = Walk(*c, 60, 0.05f);
    EXPECT_NEAR(c->getPosition().x, 1.5 - kRadius - kSkin, 2e-3);
    EXPECT_NEAR(c->getPosition().y, kRestY, 2e-3) << "it stands on the ground";
    // Compared for equality, so a stray upward collision flag fails as well.
    EXPECT_EQ(flags, (PxU32)(PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN));
    // Pushed into the wall at 45 degrees it keeps the motion along the wall.
    const double z0 = c->getPosition().z;
    c->move(PxVec3(0.1f, -0.01f, 0.1f), 0.001f, 0.02f, filters);
    EXPECT_NEAR(c->getPosition().x, 1.5 - kRadius - kSkin, 2e-3);
    EXPECT_NEAR(c->getPosition().z - z0, 0.1, 2e-3);
    // A wall met from the side is one hit per move however many sweeps touched it; the ground another.
    hits.shapes.clear();
    c->move(PxVec3(0.1f, -0.01f, 0), 0.001f, 0.02f, filters);
    ASSERT_EQ(hits.shapes.size(), 2u);
    int wall = 0, floor = 0;
    for (const PxControllerShapeHit& h : hits.shapes)
    {
        EXPECT_EQ(h.controller, c);
        if (h.worldNormal.x < -0.99f)
        {
            ++wall;
            // The reported point lies on the wall's face, not on the capsule's surface or its
            // skin.
            EXPECT_NEAR(h.worldPos.x, 1.5, 2e-3);
        }
        if (h.worldNormal.y > 0.99f)
        {
            ++floor;
            EXPECT_EQ(h.actor, ground);
        }
    }
    EXPECT_EQ(wall, 1);
    EXPECT_EQ(floor, 1);
}

TEST_F(CharacterKitTest, AStepUpToTheStepOffsetIsClimbedAndAHigherOneStopsIt)
{
    struct Case { float step; bool climbed; } cases[] = {{0.25f, true}, {0.35f, false}, {0.1f, true}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.step);
        // Half the step's height is both the centre and the half extent, so the box stands on y =
        // 0 with its top at exactly `step`.
        PxRigidStatic* step = Box(PxVec3(3, k.step * 0.5f, 0), PxVec3(2, k.step * 0.5f, 5));  // from x = 1
        PxController* c = Make(PxVec3(0, kRestY, 0), 0.3f);
        // 50 * 0.04 = 2.0 of travel, which takes a capsule that climbs well past the edge at x =
        // 1. One that is stopped must stay below 1.0 - 0.15 = 0.85.
        Walk(*c, 50);
        if (k.climbed)
        {
            EXPECT_NEAR(c->getPosition().y, kRestY + k.step, 3e-3);
            EXPECT_GT(c->getPosition().x, 1.9);
        }
        else
        {
            EXPECT_NEAR(c->getPosition().y, kRestY, 3e-3);
            EXPECT_LT(c->getPosition().x, 1.0 - kRadius * 0.5);
        }
        // Both go before the next case, which puts its own step and capsule in the same place.
        c->release();
        step->release();
    }
}

TEST_F(CharacterKitTest, ASlopeWithinTheLimitIsWalkedAndASteeperOneIsNot)
{
    struct Case { float degrees; bool walked; } cases[] = {{40, true}, {50, false}, {20, true}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.degrees);
        // A turned slab about Z whose upper face rises from x = 1 at the slope's angle.
        const float a = k.degrees * 3.14159265f / 180.0f;
        // A turn about Z by `a`, written with the half angle as unit quaternions need.
        const PxQuat q(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f));
        const float half = 3.0f;
        const PxVec3 alongFace(std::cos(a), std::sin(a), 0), faceNormal(-std::sin(a), std::cos(a), 0);
        // From the edge at (1, 0) go half the slab's length up the face, then half its thickness
        // back against the normal. At 40 degrees the centre is about (3.62, 1.55), and the upper
        // face passes through (1, 0).
        const PxVec3 centre = PxVec3(1, 0, 0) + alongFace * half - faceNormal * 0.5f;
        PxRigidStatic* slope = Box(centre, PxVec3(half, 0.5f, 5), q);
        PxController* c = Make(PxVec3(0, kRestY, 0), 0.3f, 45.0f);
        Walk(*c, 60);
        const double rise = c->getPosition().y - kRestY;
        if (k.walked)
        {
            // On the face: the lower cap's centre sits (radius + skin) from it along its normal.
            const PxVec3 p((float)c->getPosition().x, (float)c->getPosition().y - kHeight * 0.5f, 0);
            EXPECT_GT(rise, 0.5);
            // The dot product with the unit normal is the distance from the face's plane, because
            // (1, 0, 0) lies on that plane. It should come to 0.38 at whatever angle was walked.
            EXPECT_NEAR((p - PxVec3(1, 0, 0)).dot(faceNormal), kRadius + kSkin, 5e-3);
        }
        else
            EXPECT_LT(rise, 0.02);
        c->release();
        slope->release();
    }
}

TEST_F(CharacterKitTest, OverlapRecoveryPushesTheCapsuleOutOnlyWhileItIsOn)
{
    for (bool recovery : {true, false})
    {
        SCOPED_TRACE(recovery);
        // Recovery is a setting of the manager, not of the controller, and has to be set before
        // the move that is to use it.
        manager->setOverlapRecoveryModule(recovery);
        // Starting 0.2 below rest uses up the 0.08 of skin and sinks the bottom of the capsule to
        // y = -0.12.
        PxController* c = Make(PxVec3(0, kRestY - 0.2f, 0));
        // With no displacement asked for, any change of position can come only from the recovery.
        c->move(PxVec3(0, 0, 0), 0.001f, 0, filters);
        if (recovery)
            EXPECT_NEAR(c->getPosition().y, kRestY, 2e-3);
        else
            EXPECT_NEAR(c->getPosition().y, kRestY - 0.2f, 1e-6);
        c->release();
    }
}

// The capsule's axis lies along its up direction whichever way that points, at and within 1e-6 to
// 1e-2 of each axis either way: the body's rotation takes the capsule's own axis onto it within 1e-6.
TEST_F(CharacterKitTest, TheCapsuleLiesAlongItsUpDirectionAtAndNearEveryAxis)
{
    // Counts the controllers and also spaces them 3 apart along x. The loops give 3 axes * 2 signs
    // * 6 leans = 36.
    int made = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
            for (float lean : {0.0f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f})
            {
                float c[3] = {0, 0, 0};
                c[axis] = sign;
                // The two other components get different amounts, so the leaning direction does
                // not fall in a plane of the axes.
                c[(axis + 1) % 3] = lean;
                c[(axis + 2) % 3] = 0.5f * lean;
                PxVec3 up(c[0], c[1], c[2]);
                up = up * (1.0f / up.magnitude());
                PxCapsuleControllerDesc desc;
                desc.position = PxExtendedVec3(3.0 * made, 10.0, 0.0);
                desc.upDirection = up;
                desc.radius = kRadius;
                desc.height = kHeight;
                desc.contactOffset = kSkin;
                desc.material = material;
                PxController* controller = manager->createController(desc);
                ASSERT_NE(controller, nullptr);
                // The capsule's own axis is the body's local X, so turning (1, 0, 0) by the pose
                // must give the up direction.
                const PxVec3 along = controller->getActor()->getGlobalPose().q.rotate(PxVec3(1, 0, 0));
                // Tight enough to notice a lean rounded off to its axis: at 1e-6 that would miss
                // by about 1.12e-6.
                EXPECT_LT((along - up).magnitude(), 1e-6f) << "axis " << axis << " sign " << sign << " lean " << lean;
                controller->release();
                ++made;
            }
    EXPECT_EQ(made, 36);
}

TEST_F(CharacterKitTest, TriggersNeitherStopNorPushTheCapsule)
{
    // A trigger box across the path, and one the capsule starts inside, sunk 0.2 into the ground.
    for (const PxVec3& at : {PxVec3(2, 1, 0), PxVec3(0, 1, 0)})
    {
        PxRigidStatic* volume = physics->createRigidStatic(PxTransform(at));
        // The query flag is set as well, so the volume is not kept from queries for want of it;
        // being a trigger is what has to let the capsule through.
        volume->createShape(PxBoxGeometry(PxVec3(0.5f, 1, 2)), *material, PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        scene->addActor(*volume);
    }
    PxController* c = Make(PxVec3(0, kRestY - 0.2f, 0));
    // Recovery lifts it out of the ground, not out of the trigger.
    c->move(PxVec3(0, 0, 0), 0.001f, 0, filters);
    EXPECT_NEAR(c->getPosition().x, 0.0, 1e-6);
    EXPECT_NEAR(c->getPosition().y, kRestY, 2e-3);
    hits.shapes.clear();
    const PxControllerCollisionFlags flags = Walk(*c, 100);
    // 100 * 0.04 = 4.0. The flags checked below come from the last move, beyond the far box that
    // ends at x = 2.5, so this distance is what shows that no earlier move was held back.
    EXPECT_NEAR(c->getPosition().x, 4.0, 1e-4) << "walked the whole way through the trigger";
    EXPECT_NEAR(c->getPosition().y, kRestY, 2e-3);
    EXPECT_FALSE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
    for (const PxControllerShapeHit& hit : hits.shapes)
        EXPECT_EQ(hit.actor, ground) << "only the ground is hit";
    c->release();
}

TEST_F(CharacterKitTest, ControllersMeetAsControllersUnlessTheirFilterRefuses)
{
    PxController* a = Make(PxVec3(0, kRestY, 0));
    PxController* b = Make(PxVec3(2, kRestY, 0));
    EXPECT_EQ(manager->getNbControllers(), 2u);
    // Asks for 2.0 of travel, but the other capsule stands at x = 2, so this one should stop near
    // 2 - 0.68 = 1.32.
    Walk(*a, 40, 0.05f);
    // Two capsules: the centres stop two radii and a skin apart.
    EXPECT_NEAR(b->getPosition().x - a->getPosition().x, 2 * kRadius + kSkin, 3e-3);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(hits.controllers.back().controller, a);
    EXPECT_EQ(hits.controllers.back().other, b);
    RefuseAll refuse;
    // The filters keep a pointer to a local object, so it may be used only by moves made within
    // this test.
    filters.mCCTFilterCallback = &refuse;
    hits.controllers.clear();
    // Another 1.0 from about 1.32 ends near 2.32, beyond the other capsule's centre at 2.
    Walk(*a, 20, 0.05f);
    EXPECT_GT(a->getPosition().x, b->getPosition().x) << "passed through";
    EXPECT_TRUE(hits.controllers.empty());
    b->release();
    EXPECT_EQ(manager->getNbControllers(), 1u);
    EXPECT_EQ(manager->getController(0), a);
}

TEST_F(CharacterKitTest, AShapeResizedOrMovedInTheSceneIsMetWhereItNowIs)
{
    // The ground grows from 20 to 40 half-widths, a small box moves out to x = 30: queries (and
    // controllers) see both at once, without a step.
    PxShape* shape = nullptr;
    ground->getShapes(&shape, 1);
    shape->setGeometry(PxBoxGeometry(PxVec3(40, 0.5f, 40)));
    PxRigidStatic* marker = Box(PxVec3(0, 5, 0), PxVec3(0.5f, 0.5f, 0.5f));
    PxShape* markerShape = nullptr;
    marker->getShapes(&markerShape, 1);
    // The local pose is relative to the actor, which stays at (0, 5, 0), so the box is now met
    // around (30, 5, 0).
    markerShape->setLocalPose(PxTransform(PxVec3(30, 0, 0)));
    PxRaycastBuffer down, across;
    // x = 35 lies outside the ground's first extent of 20, so the ray hits only if the new size is
    // already in use.
    EXPECT_TRUE(scene->raycast(PxVec3(35, 3, 0), PxVec3(0, -1, 0), 10, down));
    EXPECT_NEAR(down.block.distance, 3.0f, 1e-4f);
    EXPECT_TRUE(scene->raycast(PxVec3(30, 10, 0), PxVec3(0, -1, 0), 10, across));
    EXPECT_EQ(across.block.actor, marker);
    PxController* c = Make(PxVec3(35, kRestY, 0));
    Walk(*c, 10);
    EXPECT_NEAR(c->getPosition().y, kRestY, 2e-3);
}

TEST_F(CharacterKitTest, InvalidDescriptionsMakeNoController)
{
    PxCapsuleControllerDesc good;
    good.radius = 0.3f;
    good.height = 1.4f;
    // Exactly the largest step allowed for this radius and height, so the check has to accept
    // equality.
    good.stepOffset = 2.0f;
    good.material = material;
    EXPECT_TRUE(good.isValid()) << "2 <= 2 * 0.3 + 1.4";
    struct Case { const char* name; void (*spoil)(PxCapsuleControllerDesc&); } cases[] = {
        {"step offset above 2r + h", [](PxCapsuleControllerDesc& d) { d.stepOffset = 2.5f; }},
        {"no contact offset", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0; }},
        {"no radius", [](PxCapsuleControllerDesc& d) { d.radius = 0; }},
        {"no height", [](PxCapsuleControllerDesc& d) { d.height = 0; }},
        {"negative slope", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
        {"volume growth below 1", [](PxCapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }},
    };
    for (const Case& k : cases)
    {
        // A fresh copy for each case, so one case's change does not carry into the next.
        PxCapsuleControllerDesc d = good;
        k.spoil(d);
        EXPECT_FALSE(d.isValid()) << k.name;
        // Creation must refuse the description by itself, whether or not the caller asked isValid
        // first.
        EXPECT_EQ(manager->createController(d), nullptr) << k.name;
    }
    EXPECT_EQ(manager->getNbControllers(), 0u);
}
}  // namespace
