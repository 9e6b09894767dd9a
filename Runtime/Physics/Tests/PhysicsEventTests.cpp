// Contact and trigger reports from the kit to the game objects: who hears what, and the trigger
// pair sets. A handler on Transform (every game object has one) records each message.
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct Heard
{
    std::string message;
    std::string receiver;
    std::string argument;
    int side;
    CollisionReport report;
};
std::vector<Heard> gHeard;
// Run after each message is recorded, when a test sets it.
std::function<void(const Heard&)> gOnHeard;

void Record(void* receiver, int messageIndex, MessageData& data)
{
    Transform& t = *static_cast<Transform*>(static_cast<Qorva::Component*>(receiver));
    Heard h;
    h.message = GameObject::GetMessageHandler().GetMessageName(messageIndex);
    h.receiver = t.GetGameObject().GetName();
    h.side = -1;
    if (data.type == kMessageParameterCollision)
    {
        h.report = *static_cast<CollisionReport*>(data.pointer);
        h.side = h.report.receiverSide;
        Collider* other = h.side == 0 ? h.report.collider1 : h.report.collider0;
        h.argument = other != nullptr ? other->GetGameObject().GetName() : "";
    }
    else
        h.argument = static_cast<Collider*>(data.pointer)->GetGameObject().GetName();
    gHeard.push_back(h);
    if (gOnHeard)
        gOnHeard(h);
}

void RegisterRecorders()
{
    for (const MessageIdentifier* m : {&kEnterContact, &kStayContact, &kExitContact})
        GameObject::RegisterMessageHandler(kClassIDTransform, *m, Record, kMessageParameterCollision);
    for (const MessageIdentifier* m : {&kEnterTrigger, &kStayTrigger, &kExitTrigger})
        GameObject::RegisterMessageHandler(kClassIDTransform, *m, Record, kClassIDCollider);
}
TestMessageHandlers gRecorders(RegisterRecorders);

class PhysicsEventTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        gHeard.clear();
    }
    void TearDown() override
    {
        gOnHeard = nullptr;
        PhysicsTest::TearDown();
    }
    // The pair flags a script with enter, stay and exit handlers would ask for.
    static void AskForContactReports(Collider& collider)
    {
        PxShape* shape = collider.GetShape();
        PxFilterData data = shape->getSimulationFilterData();
        const PxU32 kAll = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                           PxPairFlag::eNOTIFY_CONTACT_POINTS;
        data.word0 |= kAll << 8;
        shape->setSimulationFilterData(data);
        GetMainScene()->resetFiltering(*shape->getActor());
    }
    int Count(const std::string& message, const std::string& receiver, const std::string& argument = "") const
    {
        int n = 0;
        for (const Heard& h : gHeard)
            n += h.message == message && h.receiver == receiver && (argument.empty() || h.argument == argument);
        return n;
    }
};

TEST_F(PhysicsEventTest, ABodyLandingTellsBothSidesOnceThenStaysThenExitsWhenLifted)
{
    GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
    ground.QueryComponentTransform()->SetLocalScale(Vector3f(20, 1, 20));
    GameObject& cube = Make("Cube", "Rigidbody", "BoxCollider", Vector3f(0, 2, 0));
    AskForContactReports(Get<BoxCollider>(cube));
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_EQ(Count("OnCollisionEnter", "Cube", "Ground"), 1);
    EXPECT_EQ(Count("OnCollisionEnter", "Ground", "Cube"), 1);
    EXPECT_GT(Count("OnCollisionStay", "Cube", "Ground"), 20);
    EXPECT_EQ(Count("OnCollisionExit", "Cube"), 0);
    const Heard* enter = nullptr;
    const Heard* enterOther = nullptr;
    for (const Heard& h : gHeard)
        if (h.message == "OnCollisionEnter")
            (h.receiver == "Cube" ? enter : enterOther) = &h;
    ASSERT_NE(enter, nullptr);
    ASSERT_NE(enterOther, nullptr);
    EXPECT_NE(enter->side, enterOther->side) << "each side hears with its own index";
    ASSERT_FALSE(enter->report.contacts.empty());
    EXPECT_LE(enter->report.contacts.size(), kMaxContactsPerPair);
    for (const ContactReport& c : enter->report.contacts)
        EXPECT_NEAR(c.point.y, 0.0f, 1e-4f) << "on the ground's top (y 0)";
    // Read after the step, when the solver has already stopped the cube's fall: small, not the
    // 5.4 m/s of the impact.
    EXPECT_LT(std::fabs(enter->report.relativeVelocity.y), 1.0f);
    EXPECT_GT(enter->report.impulse.y * (enter->report.collider0 == &Get<BoxCollider>(cube) ? 1.0f : -1.0f), 0.0f)
        << "the ground pushes the cube up";

    gHeard.clear();
    Get<Rigidbody>(cube).SetPosition(Vector3f(0, 6, 0));
    Step();
    Step();
    EXPECT_EQ(Count("OnCollisionExit", "Cube", "Ground"), 1);
    EXPECT_EQ(Count("OnCollisionExit", "Ground", "Cube"), 1);
    EXPECT_EQ(Count("OnCollisionStay", "Cube"), 0);
}

TEST_F(PhysicsEventTest, ATriggerHearsEnterAndExitAndAChildNonTriggerIsReportedToItsBodyOnly)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& volume = Make("Volume", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    Get<BoxCollider>(volume).SetIsTrigger(true);
    GameObject& body = Make("Body", "Rigidbody", nullptr, Vector3f(-3, 0, 0));
    GameObject& child = Make("Child", "SphereCollider");
    child.QueryComponentTransform()->SetParent(body.QueryComponentTransform(), Transform::kLocalPositionStays);
    Get<SphereCollider>(child).SetEnabled(false);
    Get<SphereCollider>(child).SetEnabled(true);
    Rigidbody& rb = Get<Rigidbody>(body);
    rb.SetVelocity(Vector3f(5, 0, 0));
    for (int i = 0; i < 70; ++i)
        Step();
    EXPECT_EQ(Count("OnTriggerEnter", "Volume", "Child"), 1);
    EXPECT_EQ(Count("OnTriggerEnter", "Body", "Volume"), 1);
    EXPECT_EQ(Count("OnTriggerEnter", "Child"), 0) << "a non-trigger child is reported to its body only";
    EXPECT_EQ(Count("OnTriggerExit", "Volume", "Child"), 1);
    EXPECT_EQ(Count("OnTriggerExit", "Body", "Volume"), 1);
    EXPECT_EQ(Count("OnTriggerStay", "Volume"), 0) << "no object takes stay messages: the pair is silent";
    EXPECT_FLOAT_EQ(rb.GetVelocity().x, 5.0f) << "a trigger never pushes";
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetSilentPairCount(), 0u) << "the lost pair was purged";
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

TEST_F(PhysicsEventTest, DisablingATriggerDropsItsPairsWithoutExit)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& volume = Make("Volume", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    Get<BoxCollider>(volume).SetIsTrigger(true);
    GameObject& ball = Make("Ball", "Rigidbody", "SphereCollider", Vector3f(0.2f, 0, 0));
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Count("OnTriggerEnter", "Volume", "Ball"), 1);
    EXPECT_EQ(Count("OnTriggerEnter", "Ball", "Volume"), 1);
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetSilentPairCount(), 1u);
    Get<BoxCollider>(volume).SetEnabled(false);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Count("OnTriggerExit", "Volume"), 0);
    EXPECT_EQ(Count("OnTriggerExit", "Ball"), 0);
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetSilentPairCount(), 0u);
    static_cast<void>(ball);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}
TEST_F(PhysicsEventTest, AChildTriggerIsHeardByItsOwnObjectAndItsBodysObject)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& wall = Make("Wall", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    GameObject& body = Make("Body", "Rigidbody", nullptr, Vector3f(-3, 0, 0));
    GameObject& child = Make("ChildTrigger", "SphereCollider", nullptr, Vector3f(-3, 0, 0));
    child.QueryComponentTransform()->SetParent(body.QueryComponentTransform(), Transform::kWorldPositionStays);
    Get<SphereCollider>(child).SetIsTrigger(true);
    Get<SphereCollider>(child).SetEnabled(false);
    Get<SphereCollider>(child).SetEnabled(true);
    Get<Rigidbody>(body).SetVelocity(Vector3f(5, 0, 0));
    for (int i = 0; i < 70; ++i)
        Step();
    EXPECT_EQ(Count("OnTriggerEnter", "ChildTrigger", "Wall"), 1);
    EXPECT_EQ(Count("OnTriggerEnter", "Body", "Wall"), 1) << "the body's object hears its child's trigger";
    EXPECT_EQ(Count("OnTriggerEnter", "Wall", "ChildTrigger"), 1);
    EXPECT_EQ(Count("OnTriggerExit", "ChildTrigger", "Wall"), 1);
    EXPECT_EQ(Count("OnTriggerExit", "Body", "Wall"), 1);
    EXPECT_EQ(Count("OnTriggerExit", "Wall", "ChildTrigger"), 1);
    EXPECT_EQ(Count("OnCollisionEnter", "Wall"), 0) << "a trigger never collides";
    static_cast<void>(wall);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

TEST_F(PhysicsEventTest, ASilentPairGetsStayMessagesOnceAScriptTakesThem)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& volume = Make("Volume", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    volume.QueryComponentTransform()->SetLocalScale(Vector3f(4, 4, 4));
    Get<BoxCollider>(volume).SetIsTrigger(true);
    Make("Ball", "Rigidbody", "SphereCollider", Vector3f(0.2f, 0, 0));
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Count("OnTriggerEnter", "Volume", "Ball"), 1);
    EXPECT_EQ(Count("OnTriggerStay", "Volume"), 0);
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetSilentPairCount(), 1u);
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetStayPairCount(), 0u);
    // What the game object tells its components when a script with OnTriggerStay joins it.
    Get<BoxCollider>(volume).SupportedMessagesDidChange(0x200);
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetStayPairCount(), 1u) << "copied, and kept in the silent set";
    EXPECT_EQ(GetPhysicsManager().GetEvents().GetSilentPairCount(), 1u);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Count("OnTriggerStay", "Volume", "Ball"), 3) << "from the next stay dispatch on, every step";
    EXPECT_EQ(Count("OnTriggerStay", "Ball", "Volume"), 3);
    EXPECT_EQ(Count("OnTriggerEnter", "Volume", "Ball"), 1) << "no second enter";
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

// The stay messages of a step go out in the order of the colliders' instance ids (trigger, then
// other), whatever the addresses of their kit shapes: the same game gives the same order on every
// run. Remaking every ball's shape in another order leaves it as it was.
TEST_F(PhysicsEventTest, StayMessagesFollowTheCollidersInstanceIdsWhateverTheirShapesAddresses)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& volume = Make("Volume", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    volume.QueryComponentTransform()->SetLocalScale(Vector3f(4, 4, 4));
    Get<BoxCollider>(volume).SetIsTrigger(true);
    std::vector<SphereCollider*> balls;
    for (int i = 0; i < 6; ++i)
    {
        GameObject& ball = Make(("Ball" + std::to_string(i)).c_str(), "Rigidbody", "SphereCollider", Vector3f(-1.0f + 0.4f * i, 0, 0));
        Get<Rigidbody>(ball).SetIsKinematic(true);
        Get<SphereCollider>(ball).SetRadius(0.1f);
        balls.push_back(&Get<SphereCollider>(ball));
    }
    std::vector<SphereCollider*> byId = balls;
    std::sort(byId.begin(), byId.end(), [](SphereCollider* a, SphereCollider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<std::string> expected;
    for (SphereCollider* ball : byId)
        expected.push_back(ball->GetGameObject().GetName());
    const auto stayOrder = [] {
        std::vector<std::string> order;
        for (const Heard& h : gHeard)
            if (h.message == "OnTriggerStay" && h.receiver == "Volume")
                order.push_back(h.argument);
        return order;
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "as made" : "shapes made again");
        Step();
        // As a script with OnTriggerStay joining the volume tells it: the pairs go to the stay set.
        Get<BoxCollider>(volume).SupportedMessagesDidChange(0x200);
        gHeard.clear();
        Step();
        EXPECT_EQ(stayOrder(), expected);
        // New shapes for every ball, made in another order than the balls were.
        for (int i : {3, 0, 5, 1, 4, 2})
            balls[i]->SetEnabled(false);
        for (int i : {2, 4, 1, 5, 0, 3})
            balls[i]->SetEnabled(true);
    }
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

// Among several pairs of one trigger, one collider's or one body's pairs are promoted into the
// stay set or dropped without exit messages on their own; a pair whose exit was just sent is not
// promoted (it would hear stay messages after its exit, and stay in the set for good).
TEST_F(PhysicsEventTest, OneCollidersTriggerPairsArePromotedOrDroppedAloneAndAnExitedPairIsNotPromoted)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& volume = Make("Volume", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    volume.QueryComponentTransform()->SetLocalScale(Vector3f(4, 4, 4));
    Get<BoxCollider>(volume).SetIsTrigger(true);
    GameObject& a = Make("A", "Rigidbody", "SphereCollider", Vector3f(-1.2f, 0, 0));
    GameObject& b = Make("B", "Rigidbody", "SphereCollider", Vector3f(0, 0, 0));
    GameObject& c = Make("C", "Rigidbody", "SphereCollider", Vector3f(1.2f, 0, 0));
    PhysicsEventCallback& events = GetPhysicsManager().GetEvents();
    for (int i = 0; i < 3; ++i)
        Step();
    ASSERT_EQ(events.GetSilentPairCount(), 3u);
    Get<Rigidbody>(b).SupportedMessagesDidChange(0x200);
    EXPECT_EQ(events.GetStayPairCount(), 1u) << "only the body's pair";
    EXPECT_EQ(events.GetSilentPairCount(), 3u);
    Step();
    Step();
    EXPECT_EQ(Count("OnTriggerStay", "Volume", "B"), 2);
    EXPECT_EQ(Count("OnTriggerStay", "Volume"), 2) << "no other pair stays";
    Get<SphereCollider>(a).SetEnabled(false);
    events.DropTriggerPairsOfBody(Get<Rigidbody>(b));
    Step();
    EXPECT_EQ(events.GetSilentPairCount(), 1u) << "C's pair alone is left";
    EXPECT_EQ(events.GetStayPairCount(), 0u);
    EXPECT_EQ(Count("OnTriggerExit", "Volume"), 0) << "dropped pairs leave without exit messages";
    EXPECT_EQ(Count("OnTriggerStay", "Volume", "B"), 2);

    // The kit reports C's pair lost, then a script with stay messages joins the volume before the
    // removed pair is purged.
    gHeard.clear();
    PxShape* trigger = Get<BoxCollider>(volume).GetShape();
    PxShape* other = Get<SphereCollider>(c).GetShape();
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(other, nullptr);
    PxTriggerPair lost = {trigger, trigger->getActor(), other, other->getActor(), PxPairFlag::eNOTIFY_TOUCH_LOST, 0};
    events.onTrigger(&lost, 1);
    events.DispatchTriggerEnterExit();
    EXPECT_EQ(Count("OnTriggerExit", "Volume", "C"), 1);
    events.PromoteTriggerPairsOfCollider(Get<BoxCollider>(volume));
    EXPECT_EQ(events.GetStayPairCount(), 0u) << "an exited pair is not promoted";
    events.DispatchTriggerStay();
    events.PurgeRemovedTriggerPairs();
    EXPECT_EQ(Count("OnTriggerStay", "Volume"), 0);
    EXPECT_EQ(events.GetSilentPairCount(), 0u);
    EXPECT_EQ(events.GetStayPairCount(), 0u);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

// A stay handler that drops a pair still ahead in the step's walk (a script disabling another
// collider's pairs) silences that pair from this step on; one that overwrites a pair ahead (its
// pair found again) has it heard with what it holds now; one that empties the sets (a scene
// reset) ends the walk after the pair it heard.
TEST_F(PhysicsEventTest, AStayHandlerDroppingAPairAheadOrEmptyingTheSetsStopsThoseMessagesInTheSameStep)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& volume = Make("Volume", "BoxCollider", nullptr, Vector3f(0, 0, 0));
    volume.QueryComponentTransform()->SetLocalScale(Vector3f(4, 4, 4));
    Get<BoxCollider>(volume).SetIsTrigger(true);
    std::vector<SphereCollider*> balls;
    for (int i = 0; i < 4; ++i)
    {
        GameObject& ball = Make(("Ball" + std::to_string(i)).c_str(), "Rigidbody", "SphereCollider", Vector3f(-1.2f + 0.8f * i, 0, 0));
        Get<Rigidbody>(ball).SetIsKinematic(true);
        Get<SphereCollider>(ball).SetRadius(0.1f);
        balls.push_back(&Get<SphereCollider>(ball));
    }
    // The walk meets the balls in the order of their colliders' instance ids.
    std::sort(balls.begin(), balls.end(), [](SphereCollider* a, SphereCollider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<std::string> names;
    for (SphereCollider* ball : balls)
        names.push_back(ball->GetGameObject().GetName());
    PhysicsEventCallback& events = GetPhysicsManager().GetEvents();
    Step();
    Get<BoxCollider>(volume).SupportedMessagesDidChange(0x200);
    ASSERT_EQ(events.GetStayPairCount(), 4u);
    const auto staysOf = [](const std::string& receiver) {
        std::vector<std::string> heard;
        for (const Heard& h : gHeard)
            if (h.message == "OnTriggerStay" && h.receiver == receiver)
                heard.push_back(h.argument);
        return heard;
    };
    gHeard.clear();
    Step();
    ASSERT_EQ(staysOf("Volume"), names);

    // The first ball's stay drops the third's pairs and has the fourth's pair put again (as a
    // script joining it would).
    gOnHeard = [&](const Heard& h) {
        if (h.message != "OnTriggerStay" || h.receiver != "Volume" || h.argument != names[0])
            return;
        events.DropTriggerPairsOfCollider(*balls[2]);
        events.PromoteTriggerPairsOfCollider(*balls[3]);
    };
    gHeard.clear();
    Step();
    EXPECT_EQ(staysOf("Volume"), (std::vector<std::string>{names[0], names[1], names[3]}));
    EXPECT_EQ(staysOf(names[2]), std::vector<std::string>{});
    EXPECT_EQ(staysOf(names[3]), std::vector<std::string>{"Volume"});
    EXPECT_EQ(events.GetStayPairCount(), 3u) << "the dropped pair is purged after the walk";
    EXPECT_EQ(Count("OnTriggerExit", "Volume"), 0) << "dropped without exit messages";
    gOnHeard = nullptr;
    gHeard.clear();
    Step();
    EXPECT_EQ(staysOf("Volume"), (std::vector<std::string>{names[0], names[1], names[3]}));

    // The second ball's stay empties the sets: both of its pair's messages go out, no later pair's.
    gOnHeard = [&](const Heard& h) {
        if (h.message == "OnTriggerStay" && h.receiver == "Volume" && h.argument == names[1])
            events.Clear();
    };
    gHeard.clear();
    Step();
    EXPECT_EQ(staysOf("Volume"), (std::vector<std::string>{names[0], names[1]}));
    EXPECT_EQ(staysOf(names[1]), std::vector<std::string>{"Volume"});
    EXPECT_EQ(staysOf(names[3]), std::vector<std::string>{});
    EXPECT_EQ(events.GetStayPairCount(), 0u);
    gOnHeard = nullptr;
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

TEST_F(PhysicsEventTest, AReportKeepsSixteenPointsAndSumsOnlyTheirImpulses)
{
    GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
    GameObject& cube = Make("Cube", "Rigidbody", "BoxCollider", Vector3f(0, 0.5f, 0));
    PxShape* shapes[2] = {Get<BoxCollider>(cube).GetShape(), Get<BoxCollider>(ground).GetShape()};
    ASSERT_NE(shapes[0], nullptr);
    ASSERT_NE(shapes[1], nullptr);
    // A pair of twenty points (a kit contact stream of a mesh would carry as many), impulse 1 up each.
    PxContactPairPoint points[20];
    for (int i = 0; i < 20; ++i)
    {
        points[i].position = PxVec3(0.05f * i, 0, 0);
        points[i].separation = -0.001f * i;
        points[i].normal = PxVec3(0, 1, 0);
        points[i].impulse = PxVec3(0, 1, 0);
    }
    PxContactPair pair;
    pair.shapes[0] = shapes[0];
    pair.shapes[1] = shapes[1];
    pair.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    pair.flags = PxContactPairFlag::eHAS_IMPULSES;
    pair.contactCount = 20;
    pair.contacts = points;
    PxContactPairHeader header;
    header.actors[0] = shapes[0]->getActor();
    header.actors[1] = shapes[1]->getActor();
    header.flags = 0;
    PhysicsEventCallback events;
    events.onContact(header, &pair, 1);
    ASSERT_EQ(events.GetCollisionReports().size(), 1u);
    const CollisionReport& report = events.GetCollisionReports()[0];
    ASSERT_EQ(report.contacts.size(), 16u);
    EXPECT_FLOAT_EQ(report.contacts[15].point.x, 0.75f) << "the first sixteen, in order";
    EXPECT_FLOAT_EQ(report.impulse.y, 16.0f) << "only their impulses";
    EXPECT_EQ(report.collider0, &Get<BoxCollider>(cube));
    EXPECT_EQ(report.body0, &Get<Rigidbody>(cube));
    EXPECT_EQ(report.body1, nullptr) << "a static actor has no body";
    // Without the impulse flag nothing is summed; a deleted actor drops the whole header.
    pair.flags = 0;
    PhysicsEventCallback plain;
    plain.onContact(header, &pair, 1);
    EXPECT_EQ(plain.GetCollisionReports()[0].impulse, Vector3f(0, 0, 0));
    header.flags = PxContactPairHeaderFlag::eDELETED_ACTOR_1;
    PhysicsEventCallback deleted;
    deleted.onContact(header, &pair, 1);
    EXPECT_TRUE(deleted.GetCollisionReports().empty());
}
}  // namespace

// A ball and a capsule dropped onto a floor of 1 x 2 x 1000 turned 35 degrees about Y, 400 m from
// its centre: each comes to rest on the floor's top (the ball at its radius, the lying capsule on
// both its ends), its points on the top face with the normal up and their separations about 0.
TEST_F(PhysicsEventTest, ABallAndALyingCapsuleRestOnALongFloorFarFromItsCentre)
{
    const Quaternionf turn(0, std::sin(0.5f * 0.6108652f), 0, std::cos(0.5f * 0.6108652f));
    GameObject& floor = Make("Floor", "BoxCollider", nullptr, Vector3f(0, -1, 0));
    floor.QueryComponentTransform()->SetRotation(turn);
    Get<BoxCollider>(floor).SetSize(Vector3f(1, 2, 1000));
    const Vector3f far = RotateVectorByQuat(turn, Vector3f(0, 0, 400));
    GameObject& ball = Make("Ball", "Rigidbody", "SphereCollider", far + Vector3f(0, 0.3f, 0));
    Get<SphereCollider>(ball).SetRadius(0.1f);
    GameObject& capsule = Make("Capsule", "Rigidbody", "CapsuleCollider", far + RotateVectorByQuat(turn, Vector3f(0, 0.3f, 3)));
    capsule.QueryComponentTransform()->SetRotation(turn);
    CapsuleCollider& collider = Get<CapsuleCollider>(capsule);
    collider.SetDirection(2);
    collider.SetRadius(0.1f);
    collider.SetHeight(1.1f);
    AskForContactReports(Get<SphereCollider>(ball));
    AskForContactReports(collider);
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_NEAR(ball.QueryComponentTransform()->GetPosition().y, 0.1f, 0.01f);
    EXPECT_NEAR(capsule.QueryComponentTransform()->GetPosition().y, 0.1f, 0.01f);
    gHeard.clear();
    Step();
    for (const char* name : {"Ball", "Capsule"})
    {
        SCOPED_TRACE(name);
        const Heard* stay = nullptr;
        for (const Heard& h : gHeard)
            if (h.message == "OnCollisionStay" && h.receiver == name)
                stay = &h;
        ASSERT_NE(stay, nullptr);
        ASSERT_EQ(stay->report.contacts.size(), std::string(name) == "Ball" ? 1u : 2u);
        float ends[2] = {0, 0};
        for (size_t i = 0; i < stay->report.contacts.size(); ++i)
        {
            const ContactReport& c = stay->report.contacts[i];
            EXPECT_NEAR(c.point.y, 0.0f, 2e-3f) << "on the floor's top";
            EXPECT_NEAR(std::fabs(c.normal.y), 1.0f, 1e-3f);
            EXPECT_NEAR(c.separation, 0.0f, 0.01f);
            ends[i] = Dot(c.point - capsule.QueryComponentTransform()->GetPosition(), RotateVectorByQuat(turn, Vector3f(0, 0, 1)));
        }
        if (std::string(name) == "Capsule")
            EXPECT_NEAR(std::fabs(ends[0] - ends[1]), 0.9f, 0.01f) << "one point under each end";
    }
}
