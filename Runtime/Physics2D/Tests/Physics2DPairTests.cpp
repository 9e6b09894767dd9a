// The contact pair table: its hash and probe order against an independent port (growth and
// shrinking included), and the pair transitions as the world and the colliders drive them.
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/ContactPairTable2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Input/TimeManager.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Writes the bucket count, a space, then the id pairs in the map's own iteration order, joined by
// spaces, as in "32 5:7 7:9". The pairs are deliberately not sorted: their order is what shows
// where hashing and probing placed them. The text is later compared as a whole string with a line
// from the Python port, so both sides must keep the same format.
std::string Dump(const ContactPairMap2D& map)
{
    std::ostringstream out;
    out << map.bucket_count() << " ";
    bool first = true;
    for (const auto& entry : map)
    {
        out << (first ? "" : " ") << entry.first.first->GetInstanceID() << ":" << entry.first.second->GetInstanceID();
        first = false;
    }
    return out.str();
}

TEST(ContactPairTable2D, HashProbesGrowthAndShrinkingMatchAnIndependentPort)
{
    // Checks the hash on its own first, so that a wrong hash can be told apart from a wrong probe
    // order in the dumps below.
    EXPECT_EQ(HashContactPairIDs(0, 0), 3759290637u) << "the port's hash of (0, 0)";
    std::vector<BoxCollider2D*> colliders;
    for (int i = 0; i < 48; ++i)
        colliders.push_back(NewObject<BoxCollider2D>());
    ContactPairMap2D map;
    PrepareContactPairMap(map);
    std::ostringstream ops;
    std::vector<std::string> dumps;
    // Logs the ids from the finished key, not from a and b, so the port replays the pair in
    // exactly the order the map stored it.
    auto insert = [&](int a, int b) {
        const ContactPair2D key = MakeContactPair2D(colliders[a], colliders[b]);
        map.insert(std::make_pair(key, ContactPairRecord2D()));
        ops << "insert " << key.first->GetInstanceID() << " " << key.second->GetInstanceID() << "\n";
    };
    auto erase = [&](int a, int b) {
        const ContactPair2D key = MakeContactPair2D(colliders[a], colliders[b]);
        map.erase(key);
        ops << "erase " << key.first->GetInstanceID() << " " << key.second->GetInstanceID() << "\n";
    };
    // Each call keeps one snapshot and logs one "dump" operation, so the nth line of the port's
    // output belongs to the nth snapshot.
    auto dump = [&]() {
        dumps.push_back(Dump(map));
        ops << "dump\n";
    };
    // 16 live pairs fill 32 buckets; the 17th grows the table to 64.
    for (int i = 0; i < 16; ++i)
        insert(i, i + 1);
    dump();
    EXPECT_EQ(map.bucket_count(), 32u);
    insert(30, 31);
    dump();
    EXPECT_EQ(map.bucket_count(), 64u);
    // Adds 30 more pairs with scattered partners: i = 0 pairs with 3, i = 7 with 52 % 48 = 4. None
    // repeats an earlier pair, so 47 are now live. By the half-full limit seen above, 64 buckets
    // hold 32 pairs, so the table has to grow once more here.
    for (int i = 0; i < 30; ++i)
        insert(i, (i * 7 + 3) % 48 == i ? 47 : (i * 7 + 3) % 48);
    dump();
    // Erasing most of them, then one insertion: the table shrinks first.
    for (int i = 0; i < 16; ++i)
        erase(i, i + 1);
    // The same formula as in the insertion finds the same keys again. With the 16 above, 41 pairs
    // go and 6 stay: (30, 31) and those of i = 25 to 29.
    for (int i = 0; i < 25; ++i)
        erase(i, (i * 7 + 3) % 48 == i ? 47 : (i * 7 + 3) % 48);
    // Taken before the next insertion, so a table that shrank during the erasures would already
    // differ from the port here.
    dump();
    insert(40, 41);
    dump();
    // This pair was inserted and erased above, so the last dump also covers a key that comes back
    // after its removal.
    insert(1, 2);
    dump();

    // The process id keeps test processes that run at the same time from overwriting each other's
    // files.
    const std::string opsFile = testing::TempDir() + "pair_ops_" + std::to_string(getpid()) + ".txt";
    const std::string outFile = opsFile + ".out";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script reads it.
    std::ofstream(opsFile) << ops.str();
    const std::string command =
        std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Physics2D/Tests/Data/pair_table_port.py " + opsFile + " " + outFile;
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(outFile);
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    std::filesystem::remove(opsFile);
    std::filesystem::remove(outFile);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the number
    // of dumps.
    ASSERT_EQ(expected.size(), dumps.size());
    for (size_t i = 0; i < dumps.size(); ++i)
        EXPECT_EQ(dumps[i], expected[i]) << "dump " << i;
    EXPECT_LT(map.bucket_count(), 128u) << "it shrank";
    for (BoxCollider2D* c : colliders)
        DestroySingleObject(c);
}

// Counts what was recorded since the list was last cleared, so callers clear it before the step
// they want to measure. A null receiver counts the message for all receivers.
int CountMessages(const char* name, Object* receiver)
{
    int n = 0;
    for (const Message2D& m : DeliveredMessages2D())
        n += m.name == name && (receiver == nullptr || m.receiver == receiver);
    return n;
}

TEST_F(Physics2DTest, ThreeFixtureContactsGiveOneEnterAndTheLastLostContactOneExit)
{
    // A polygon collider of three separate squares resting on the ground: three contacts, one pair.
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    // The squares reach 0.25 below the body's centre, so they start at y = 0.05, just above the
    // ground's top face at y = 0.
    GameObject& feet = Make("Feet", Vector3f(0.0f, 0.3f, 0.0f), "Rigidbody2D", "PolygonCollider2D");
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(feet);
    polygon.GetPolygon().SetPathCount(3);
    for (int i = 0; i < 3; ++i)
    {
        Polygon2D::TPath square(kMemTempAlloc);
        // Centres the squares at x = -3, 0 and 3. Each is 1 wide, which leaves gaps of 2 between
        // them, so they can't merge into one shape.
        const float x = -3.0f + 3.0f * i;
        for (Vector2f p : {Vector2f(x - 0.5f, -0.25f), Vector2f(x + 0.5f, -0.25f), Vector2f(x + 0.5f, 0.25f), Vector2f(x - 0.5f, 0.25f)})
            square.push_back(p);
        polygon.GetPolygon().SetPath(i, square);
    }
    // The paths were written straight into the polygon's data, so the collider has to be told of
    // the change; the shape count then confirms that all three arrived.
    polygon.PathsChanged();
    ASSERT_EQ(polygon.GetShapeCount(), 3);
    Rigidbody2D& body = Get<Rigidbody2D>(feet);
    int enters = 0;
    for (int i = 0; i < 40; ++i)
    {
        // Cleared before each step because the counts are summed; an enter left in the list would
        // be counted again in every later step.
        DeliveredMessages2D().clear();
        Step();
        enters += CountMessages("OnCollisionEnter2D", &body);
    }
    EXPECT_EQ(enters, 1);
    const ContactPairRecord2D* record = GetContactPairTable2D()->Find(&polygon, &Get<BoxCollider2D>(ground));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->contactCount, 3);
    EXPECT_TRUE(polygon.IsTouching(&Get<BoxCollider2D>(ground)));
    EXPECT_FALSE(polygon.IsTouching(&polygon)) << "never with itself";
    // Lifted away: one exit.
    body.SetPosition(Vector2f(0.0f, 5.0f));
    body.SetVelocity(Vector2f(0.0f, 0.0f));
    DeliveredMessages2D().clear();
    Step();
    EXPECT_EQ(CountMessages("OnCollisionExit2D", &body), 1);
    EXPECT_EQ(CountMessages("OnCollisionEnter2D", &body), 0);
}

TEST_F(Physics2DTest, RebuildingWhileTouchingGivesNoExitAndDisablingEndsSilently)
{
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    GameObject& box = Make("Box", Vector3f(0.0f, 0.6f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D& body = Get<Rigidbody2D>(box);
    BoxCollider2D& collider = Get<BoxCollider2D>(box);
    // Keeps the body awake while it settles, so the stay message expected below doesn't depend on
    // whether the box has come to rest.
    body.SetSleepMode(Rigidbody2D::kNeverSleep);
    for (int i = 0; i < 30; ++i)
        Step();
    ASSERT_TRUE(collider.IsTouching(&Get<BoxCollider2D>(ground)));
    // Drops the enter recorded when the box landed, which would otherwise fail the check for no
    // enter after the rebuild.
    DeliveredMessages2D().clear();
    // A new offset rebuilds the fixtures; they touch again at once: the pair goes on.
    collider.SetOffset(Vector2f(0.01f, 0.0f));
    Step();
    EXPECT_EQ(CountMessages("OnCollisionExit2D", nullptr), 0);
    EXPECT_EQ(CountMessages("OnCollisionEnter2D", nullptr), 0);
    // The stay shows that the pair carried on; without it, the two zero counts would also fit a
    // pair that had quietly vanished.
    EXPECT_EQ(CountMessages("OnCollisionStay2D", &body), 1);
    // Disabling ends the pair without an exit message.
    DeliveredMessages2D().clear();
    collider.SetEnabled(false);
    // The fixtures are gone at once, before any step runs.
    EXPECT_EQ(collider.GetShapeCount(), 0);
    Step();
    EXPECT_EQ(CountMessages("OnCollisionExit2D", nullptr), 0);
    EXPECT_EQ(GetContactPairTable2D()->Find(&collider, &Get<BoxCollider2D>(ground)), nullptr);
}

TEST_F(Physics2DTest, ACollisionReachesEachGameObjectOnceAndEachSideSeesTheOther)
{
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    GameObject& box = Make("Box", Vector3f(0.0f, 1.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    ContactPairRecord2D seen;
    // Stops at the step that brings the first enter, and after 40 steps at the latest, so a
    // contact that never comes fails the counts instead of hanging.
    for (int i = 0; i < 40 && CountMessages("OnCollisionEnter2D", nullptr) == 0; ++i)
        Step();
    // The box's game object: its rigid body and its collider each record the message once (the
    // message goes to the game object once, through the rigid body); the ground's collider once.
    EXPECT_EQ(CountMessages("OnCollisionEnter2D", &Get<Rigidbody2D>(box)), 1);
    EXPECT_EQ(CountMessages("OnCollisionEnter2D", &Get<BoxCollider2D>(box)), 1);
    EXPECT_EQ(CountMessages("OnCollisionEnter2D", &Get<BoxCollider2D>(ground)), 1);
    for (const Message2D& m : DeliveredMessages2D())
    {
        // The other side is always a collider, even when the receiver is the rigid body: receivers
        // on the box must name the ground's collider, and the ground's must name the box's.
        Object* expected = static_cast<Qorva::Component*>(m.receiver)->GetGameObjectPtr() == &box ? (Object*)&Get<BoxCollider2D>(ground)
                                                                                                 : (Object*)&Get<BoxCollider2D>(box);
        EXPECT_EQ(m.other, expected) << m.name;
    }
}

TEST_F(Physics2DTest, IgnoredPairsAndIgnoredLayersMakeNoContact)
{
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    GameObject& a = Make("A", Vector3f(-3.0f, 1.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    GameObject& b = Make("B", Vector3f(3.0f, 1.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    manager.IgnoreCollision(&Get<BoxCollider2D>(ground), &Get<BoxCollider2D>(a), true);
    EXPECT_TRUE(manager.GetIgnoreCollision(&Get<BoxCollider2D>(a), &Get<BoxCollider2D>(ground))) << "either order";
    // Ignoring a collider against itself must leave no entry, as the next check shows.
    manager.IgnoreCollision(&Get<BoxCollider2D>(a), &Get<BoxCollider2D>(a), true);
    EXPECT_FALSE(manager.GetIgnoreCollision(&Get<BoxCollider2D>(a), &Get<BoxCollider2D>(a)));
    b.SetLayer(7);
    manager.IgnoreLayerCollision(0, 7, true);
    for (int i = 0; i < 60; ++i)
        Step();
    // The ground fills y from -1 to 0, and a box resting on it would have its centre near 0.5, so
    // a centre below -1 has passed right through.
    EXPECT_LT(a.QueryComponentTransform()->GetPosition().y, -1.0f) << "A fell through the ground";
    EXPECT_LT(b.QueryComponentTransform()->GetPosition().y, -1.0f) << "B fell through the ground";
    EXPECT_EQ(CountMessages("OnCollisionEnter2D", nullptr), 0);
    manager.IgnoreLayerCollision(0, 7, false);
    manager.RemoveIgnoredCollisions(&Get<BoxCollider2D>(a));
    EXPECT_FALSE(manager.GetIgnoreCollision(&Get<BoxCollider2D>(a), &Get<BoxCollider2D>(ground)));
}

TEST_F(Physics2DTest, WithChangeStopsCallbacksAHandlerThatDisablesAColliderStopsTheRemainingDeliveries)
{
    Physics2DSettings& settings = *GetPhysics2DSettingsPtr();
    for (bool stops : {false, true})
    {
        // The second round is set up 10 units to the right, clear of the objects left from the
        // first.
        GameObject& a = Make("A", Vector3f(10.0f * stops, 0.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
        GameObject& b = Make("B", Vector3f(10.0f * stops, 1.2f, 0.0f), "Rigidbody2D", "BoxCollider2D");
        // A stays in place while B falls onto it from a gap of 0.2.
        Get<Rigidbody2D>(a).SetIsKinematic(true);
        BoxCollider2D& colliderB = Get<BoxCollider2D>(b);
        settings.SetChangeStopsCallbacks(stops);
        // The first handler to hear of the enter disables collider B.
        OnMessage2D() = [&](const Message2D& m) {
            if (m.name == "OnCollisionEnter2D" && colliderB.GetEnabled())
                colliderB.SetEnabled(false);
        };
        for (int i = 0; i < 40 && CountMessages("OnCollisionEnter2D", nullptr) == 0; ++i)
            Step();
        // The handler refers to this round's colliderB and must not outlive it.
        OnMessage2D() = nullptr;
        // Every component of a receiving game object records the message: 2 per game object.
        EXPECT_EQ(CountMessages("OnCollisionEnter2D", nullptr), stops ? 2 : 4) << (stops ? "stops" : "goes on");
        EXPECT_EQ(CountMessages("OnCollisionEnter2D", &Get<Rigidbody2D>(b)), stops ? 0 : 1);
        // The stepping loop runs only while no enter is recorded, so a leftover message would keep
        // the second round from stepping at all.
        DeliveredMessages2D().clear();
    }
    settings.SetChangeStopsCallbacks(false);
}
}  // namespace

namespace
{
TEST_F(Physics2DTest, ARigidBodyAsksItsAttachedCollidersAndAnEmptyWorldIsMadeAnew)
{
    GameObject& ground = Make("Ground", Vector3f(0, -0.5f, 0), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20, 1));
    GameObject& box = Make("Box", Vector3f(0, 0.6f, 0), "Rigidbody2D", "CircleCollider2D");
    ground.SetLayer(9);
    for (int i = 0; i < 20; ++i)
        Step();
    Rigidbody2D& body = Get<Rigidbody2D>(box);
    EXPECT_TRUE(body.IsTouching(&Get<BoxCollider2D>(ground)));
    EXPECT_FALSE(body.IsTouching(nullptr));
    EXPECT_TRUE(body.IsTouchingLayers(1u << 9));
    EXPECT_FALSE(body.IsTouchingLayers(1u << 8));
    const Vector3f centre = box.QueryComponentTransform()->GetPosition();
    EXPECT_TRUE(body.OverlapPoint(Vector2f(centre.x + 0.2f, centre.y)));
    EXPECT_FALSE(body.OverlapPoint(Vector2f(centre.x + 0.7f, centre.y)));

    // With a rigid body or a body-less collider left, the same world goes on.
    b2World* world = GetPhysics2DWorld();
    RecreatePhysicsWorld2DIfEmpty();
    EXPECT_EQ(GetPhysics2DWorld(), world);
    DestroyObjectHighLevel(&box);
    // The fixture's list still holds the destroyed object's address, so the entry is removed along
    // with it.
    objects.erase(std::find(objects.begin(), objects.end(), &box));
    RecreatePhysicsWorld2DIfEmpty();
    EXPECT_EQ(GetPhysics2DWorld(), world) << "the ground collider's fixture is still on the ground body";
    DestroyObjectHighLevel(&ground);
    objects.erase(std::find(objects.begin(), objects.end(), &ground));
    // Set before the world is remade, so the new gravity can prove the world is fresh. A changed
    // pointer would not be reliable proof, since a new world may be allocated at the old address.
    GetPhysics2DSettingsPtr()->SetGravity(Vector2f(0.0f, -3.0f));
    RecreatePhysicsWorld2DIfEmpty();
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1) << "a fresh world with its ground body";
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity().y, -3.0f) << "the settings' gravity";
    GetPhysics2DSettingsPtr()->SetGravity(Vector2f(0.0f, -9.81f));
}

// The data of kAnimatorMoveBuiltin as the animator sends it.
struct RootMotion
{
    // The record is handed over by address to code that can't know this local type, so the order
    // and types of the fields must match what that code reads.
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    // Goes both ways: false asks for the motion to be applied, and the receiver sets it to true.
    bool handled;
};

TEST_F(Physics2DTest, RootMotionWithoutElapsedTimeMovesNothingAndIsHandled)
{
    GameObject& go = Make("Walker", Vector3f(0, 3, 0), "Rigidbody2D");
    Rigidbody2D& body = Get<Rigidbody2D>(go);
    // A frame in which no game time passes (time scale 0).
    TimeManager& time = GetTimeManager();
    time.SetTimeScale(0.0f);
    // (The first frame after a reset takes a step of its own.)
    for (double clock : {600.0, 600.5, 601.0})
    {
        SetTestClock2D(clock);
        time.Update();
    }
    ASSERT_EQ(time.GetDeltaTime(), 0.0f) << "no time passed";
    // Moving 1 unit in zero time would give an infinite velocity if the distance were simply
    // divided by the frame time.
    RootMotion motion = {Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), 0.0f, false};
    body.AnimatorMove(&motion);
    EXPECT_TRUE(motion.handled);
    EXPECT_EQ(body.GetVelocity().x, 0.0f) << "no time: no motion (and nothing infinite)";
    EXPECT_TRUE(std::isfinite(body.GetVelocity().y));
    // A handled record is left alone.
    body.SetVelocity(Vector2f(2.0f, 0.0f));
    // The record is still marked handled from the first call, so the velocity of 2 must survive.
    body.AnimatorMove(&motion);
    EXPECT_EQ(body.GetVelocity().x, 2.0f);
    // The time manager is shared, so normal speed is restored for later tests.
    time.SetTimeScale(1.0f);
}
}  // namespace
