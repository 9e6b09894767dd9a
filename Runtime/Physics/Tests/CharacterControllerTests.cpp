// CharacterController on the kit over Bullet: its sizes under scale, its setters' corrections and
// messages, description errors, walls, steps and slopes through Move and SimpleMove, the grounded
// speed kept in the air, the hit messages (ended by a handler that destroys the controller), and
// the slope limit of old stored data.
#include "GameManagers/GameObjectUtility.h"
#include "Physics/BoxCollider.h"
#include "Physics/CharacterController.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cmath>

namespace
{
// Holds copies of the names instead of pointers, so an entry can still be compared after its
// objects have been destroyed.
struct ControllerHeard
{
    std::string receiver, touched;
    Vector3f normal;
};
std::vector<ControllerHeard> gControllerHits;
bool gDestroyOnHit = false;

void RecordControllerHit(void* receiver, int, MessageData& data)
{
    // The void pointer is read as the Component base first and only then cast down. The recorder
    // is registered for kClassIDTransform, which is what makes the cast to Transform hold.
    Transform& t = *static_cast<Transform*>(static_cast<Qorva::Component*>(receiver));
    const ControllerHitRecord& record = *static_cast<const ControllerHitRecord*>(data.pointer);
    gControllerHits.push_back({t.GetGameObject().GetName(), record.collider->GetGameObject().GetName(), record.normal});
    // The hit is recorded before this branch, so a message whose handler takes the controller away
    // still counts as one entry.
    if (gDestroyOnHit)
    {
        // Immediate destruction is refused while the messages go out: the handler tries it, then
        // takes the controller away by disabling it.
        Qorva::Component* c = t.GetGameObject().QueryComponentImplementation(kClassIDCharacterController);
        DestroyObjectHighLevel(c);
        // Still uses `c` after the destroy call, which works because that call is refused during
        // the messages. The disabling is what leaves the controller without its kit object.
        static_cast<CharacterController*>(c)->SetEnabled(false);
    }
}

void RegisterControllerRecorder()
{
    // Registered on the Transform, a component that stays on the object when the controller is
    // disabled.
    GameObject::RegisterMessageHandler(kClassIDTransform, kControllerColliderHit, RecordControllerHit, 100003);
}
TestMessageHandlers gControllerRecorder(RegisterControllerRecorder);

// With the stored defaults the centre is half the height (2 / 2 = 1.0) above the capsule's lowest
// point, and the skin width of 0.08 keeps that point off the ground.
const float kRest = 1.0f + 0.08f;  // a default controller's centre above the ground it stands on

class CharacterControllerTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        gControllerHits.clear();
        gDestroyOnHit = false;
        SetTestClock(0.0);
        // A slab 1 thick centred at y = -0.5 puts its upper face at y = 0, the level that kRest is
        // measured from. It reaches 20 units from the origin along x and z.
        Block("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
    }
    void TearDown() override
    {
        gDestroyOnHit = false;
        PhysicsTest::TearDown();
    }
    // `size` gives full edge lengths, not half extents. `at` is the centre of the box, so a
    // rotation turns the box around that point.
    GameObject& Block(const char* name, const Vector3f& at, const Vector3f& size, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject& go = Make(name, "BoxCollider", nullptr, at);
        go.QueryComponentTransform()->SetRotation(rotation);
        Get<BoxCollider>(go).SetSize(size);
        return go;
    }
    CharacterController& Character(const Vector3f& at = Vector3f(0, kRest, 0))
    {
        GameObject& go = Make("Walker", "CharacterController", nullptr, at);
        // The stored defaults, as a loaded controller has them (adding one sizes it to the bounds).
        CharacterController& c = Get<CharacterController>(go);
        // Reset puts the defaults in the fields and the awake call then brings the kit controller
        // in line with them, so the order matters: radius 0.3 and height 2 replace what adding the
        // component chose.
        c.Reset();
        c.AwakeFromLoad(kDefaultAwakeFromLoad);
        return c;
    }
    Vector3f Position(CharacterController& c) { return c.GetGameObject().QueryComponentTransform()->GetPosition(); }
};

TEST_F(CharacterControllerTest, TheKitSizesFollowTheWorldScale)
{
    // Added to an object without bounds: radius 0.5 and height 2.
    GameObject& plain = Make("Plain", "CharacterController");
    EXPECT_FLOAT_EQ(Get<CharacterController>(plain).GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(Get<CharacterController>(plain).GetHeight(), 2.0f);
    // The kit's height is only the straight part between the two round caps: 2 - 2 * 0.5 = 1.
    EXPECT_FLOAT_EQ(Get<CharacterController>(plain).GetKitController()->getHeight(), 1.0f);
    CharacterController& c = Character(Vector3f(5, kRest, 0));
    ASSERT_NE(c.GetKitController(), nullptr);
    EXPECT_FLOAT_EQ(c.GetKitController()->getRadius(), 0.3f);
    // Same rule with the default radius: 2 - 2 * 0.3 = 1.4.
    EXPECT_FLOAT_EQ(c.GetKitController()->getHeight(), 1.4f);
    EXPECT_FLOAT_EQ(c.GetKitController()->getStepOffset(), 0.3f);
    EXPECT_FLOAT_EQ(c.GetKitController()->getContactOffset(), 0.08f);
    c.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, 2));
    // The horizontal scale of 2 doubles the radius to 0.6 while the y scale of 1 leaves the full
    // height at 2, so the straight part shrinks to 2 - 2 * 0.6 = 0.8.
    EXPECT_FLOAT_EQ(c.GetKitController()->getRadius(), 0.6f);
    EXPECT_FLOAT_EQ(c.GetKitController()->getHeight(), 0.8f);
    const AABB bounds = c.GetBounds();
    // Half the capsule's full height: one cap radius plus half of the straight part, with no skin
    // width added.
    EXPECT_FLOAT_EQ(bounds.GetExtent().y, 0.6f + 0.4f);
}

TEST_F(CharacterControllerTest, SettersCorrectTheirValuesWithTheirMessagesAndSlopesBecomeCosines)
{
    CharacterController& c = Character();
    LogLines log;
    c.SetStepOffset(3.0f);
    EXPECT_EQ(log.Count("Step offset can't be greater than the height of the character controller"), 1);
    EXPECT_FLOAT_EQ(c.GetStepOffset(), 2.0f);
    EXPECT_FLOAT_EQ(c.GetKitController()->getStepOffset(), 2.0f) << "2 <= 2 * 0.3 + 1.4 still passes";
    c.SetStepOffset(-1.0f);
    EXPECT_EQ(log.Count("Step offset can't be negative"), 1);
    EXPECT_FLOAT_EQ(c.GetStepOffset(), 0.0f);
    c.SetSkinWidth(-1.0f);
    EXPECT_FLOAT_EQ(c.GetSkinWidth(), 0.0f);
    // Brings back a positive skin width and a small step offset before the slope cases, which need
    // a live kit controller.
    c.SetSkinWidth(0.08f);
    c.SetStepOffset(0.3f);
    c.SetIsTrigger(true);
    EXPECT_EQ(log.Count("A Character Controller cannot be a trigger."), 1);
    EXPECT_FALSE(c.GetIsTrigger());

    // Messages from the corrections above are still in the log, so the slope cases are judged by
    // its growth, not by it being empty.
    const size_t before = log.Lines().size();
    // 120 degrees is held to 90, whose cosine is 0. The cosine is the same for -30 and 30, and 45
    // gives about 0.7071.
    struct Case { float degrees, cosine; } cases[] = {{120, 0.0f}, {-30, std::cos(30 * 3.14159265f / 180)}, {45, std::sqrt(0.5f)}};
    for (const Case& k : cases)
    {
        c.SetSlopeLimit(k.degrees);
        ASSERT_NE(c.GetKitController(), nullptr) << k.degrees;
        EXPECT_NEAR(c.GetKitController()->getSlopeLimit(), k.cosine, 1e-6f) << k.degrees;
    }
    EXPECT_EQ(log.Lines().size(), before) << "no message for a slope the kit accepts";
}

TEST_F(CharacterControllerTest, AStepOffsetAboveTheCapsuleMakesNoControllerAndSaysWhy)
{
    GameObject& go = CreateGameObject("Tall", "Transform", nullptr);
    // Listed by hand because this object does not come from the fixture's Make; the log is opened
    // before the component is added, so messages from adding it are heard too.
    objects.push_back(&go);
    LogLines log;
    AddComponentsByName(go, "CharacterController", nullptr, nullptr);
    CharacterController& c = Get<CharacterController>(go);
    ASSERT_NE(c.GetKitController(), nullptr);
    // As loaded data would set it: the field, then the controller made again.
    c.SetStepOffset(2.0f);
    c.SetRadius(0.3f);
    c.SetHeight(2.0f);
    c.SetSkinWidth(0.0f);
    c.SetCenter(Vector3f::zero);
    EXPECT_EQ(c.GetKitController(), nullptr);
    EXPECT_EQ(log.Count("Skin Width must be positive."), 1);
    // Without a kit controller Move reports no collision flags, and the transform keeps its
    // starting place at the origin.
    EXPECT_EQ(c.Move(Vector3f(1, 0, 0)), 0);
    EXPECT_EQ(Position(c), Vector3f::zero) << "no controller, no move";
}

TEST_F(CharacterControllerTest, WallsStopItAtRadiusAndSkinStepsAndSlopesAsTheLimitsSay)
{
    struct Case
    {
        const char* what;
        Vector3f at, size;
        float tiltDegrees;
        float expectX, expectY;  // NaN: not checked
        float minRise, maxRise;
    };
    // NaN compares unequal to everything, itself included, so the checks below have to ask
    // std::isnan.
    const float any = NAN;
    // The wall's near face is at x = 3 - 1 = 2, and both steps begin at x = 4 - 3 = 1. Their
    // heights of 0.25 and 0.35 lie on either side of the default step offset of 0.3. For the
    // slopes `at` is replaced inside the loop.
    const Case cases[] = {
        {"wall", Vector3f(3, 2, 0), Vector3f(2, 4, 10), 0, 2.0f - 0.3f - 0.08f, kRest, -0.01f, 0.01f},
        {"step 0.25", Vector3f(4, 0.125f, 0), Vector3f(6, 0.25f, 10), 0, any, kRest + 0.25f, 0.24f, 0.26f},
        {"step 0.35", Vector3f(4, 0.175f, 0), Vector3f(6, 0.35f, 10), 0, any, kRest, -0.01f, 0.01f},
        {"slope 40", Vector3f(1, 0, 0), Vector3f(6, 1, 10), 40, any, any, 0.5f, 10.0f},
        {"slope 50", Vector3f(1, 0, 0), Vector3f(6, 1, 10), 50, any, any, -0.01f, 0.02f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Vector3f at = k.at;
        Quaternionf rotation = Quaternionf::identity();
        if (k.tiltDegrees != 0)
        {
            // A slab whose upper face rises from x = 1 at the angle.
            const float a = k.tiltDegrees * 3.14159265f / 180.0f;
            // A turn about z, written with half the angle: for 40 degrees the parts are sin 20 and
            // cos 20.
            rotation = Quaternionf(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f));
            // From the foot at (1, 0) go half the slab's length up the slope, then half its
            // thickness down along the face's normal. At 40 degrees the centre is about (3.62,
            // 1.55).
            at = Vector3f(1, 0, 0) + Vector3f(std::cos(a), std::sin(a), 0) * 3.0f - Vector3f(-std::sin(a), std::cos(a), 0) * 0.5f;
        }
        GameObject& obstacle = Block(k.what, at, k.size, rotation);
        CharacterController& c = Character();
        // Unhindered, 60 moves carry it 2.4 along x, past the wall's stopping point of 1.62 and
        // well onto the steps. The small downward part presses it to the ground on each move,
        // which the grounded check after the loop relies on.
        for (int i = 0; i < 60; ++i)
            c.Move(Vector3f(0.04f, -0.05f, 0));
        const Vector3f p = Position(c);
        if (!std::isnan(k.expectX))
        {
            EXPECT_NEAR(p.x, k.expectX, 2e-3f);
        }
        if (!std::isnan(k.expectY))
        {
            EXPECT_NEAR(p.y, k.expectY, 3e-3f);
        }
        EXPECT_GE(p.y - kRest, k.minRise);
        EXPECT_LE(p.y - kRest, k.maxRise);
        EXPECT_TRUE(c.IsGrounded());
        // Removed newest first, so each pop_back takes off the entry of the object just destroyed.
        // A leftover entry would dangle at teardown, and a leftover obstacle would stand in the
        // next case's way.
        DestroyObjectHighLevel(&c.GetGameObject());
        objects.pop_back();
        DestroyObjectHighLevel(&obstacle);
        objects.pop_back();
    }
}

TEST_F(CharacterControllerTest, SimpleMoveKeepsTheGroundedSpeedInTheAirAndLandingStopsTheFall)
{
    Block("Ledge", Vector3f(0, 1.5f, 0), Vector3f(2, 1, 10));  // top at y = 2, edge at x = 1
    CharacterController& c = Character(Vector3f(0, 2 + kRest, 0));
    // A captured frame rate gives every frame the same delta time.
    GetTimeManager().SetCaptureFramerate(50);
    for (int i = 0; i < 3; ++i)
        GetTimeManager().Update();
    GetTimeManager().SetCaptureFramerate(0);
    // No further time update runs in this test, so each SimpleMove below uses this same 0.02 s
    // step.
    const float dt = GetTimeManager().GetDeltaTime();
    ASSERT_NEAR(dt, 0.02f, 1e-6f);
    EXPECT_TRUE(c.SimpleMove(Vector3f(2, 0, 0)));
    int airborne = -1;
    // At 2 * 0.02 = 0.04 per call the edge at x = 1 is 25 calls away. The bound of 200 ends the
    // loop if the ground is never lost.
    for (int i = 1; i < 200 && airborne < 0; ++i)
        if (!c.SimpleMove(Vector3f(2, 0, 0)))
            airborne = i;
    ASSERT_GT(airborne, 0) << "walked off the ledge";
    // In the air a new speed is ignored: the walk goes on at 2 m/s.
    const float x0 = Position(c).x;
    c.SimpleMove(Vector3f(-5, 0, 7));
    // The ignored velocity would have given -0.1 in x and 0.14 in z; the kept one gives 0.04 and
    // 0.
    EXPECT_NEAR(Position(c).x - x0, 2 * dt, 1e-4f);
    EXPECT_NEAR(Position(c).z, 0.0f, 1e-6f);
    EXPECT_LT(c.GetVelocity().y, 0.0f);
    for (int i = 0; i < 200 && !c.IsGrounded(); ++i)
        c.SimpleMove(Vector3f(0, 0, 0));
    ASSERT_TRUE(c.IsGrounded());
    EXPECT_NEAR(Position(c).y, kRest, 3e-3f);
    // Landed: the fall speed is gone, so the next step falls only one frame's gravity.
    const float y0 = Position(c).y;
    c.SimpleMove(Vector3f(0, 0, 0));
    EXPECT_NEAR(Position(c).y, y0, 1e-3f);
    EXPECT_NEAR(c.GetVelocity().y, 0.0f, 0.06f);
}

TEST_F(CharacterControllerTest, EachTouchedColliderIsOneMessageAndAHandlerThatTakesTheControllerAwayEndsThem)
{
    Block("Wall", Vector3f(1.5f, 2, 0), Vector3f(1, 4, 10));  // face at x = 1
    CharacterController& c = Character();
    // One move touches both blocks: the sideways part meets the wall, the downward part the
    // ground.
    c.Move(Vector3f(1, -0.05f, 0));
    ASSERT_EQ(gControllerHits.size(), 2u);
    EXPECT_EQ(gControllerHits[0].receiver, "Walker");
    EXPECT_EQ(gControllerHits[0].touched, "Wall");
    // The normal points from the wall back towards the controller, hence -1 along x.
    EXPECT_NEAR(gControllerHits[0].normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(gControllerHits[1].touched, "Ground");
    EXPECT_EQ(c.GetCollisionFlags(), (uint32_t)(CharacterController::kCollidedSides | CharacterController::kCollidedBelow));

    const Vector3f before = Position(c);
    gControllerHits.clear();
    gDestroyOnHit = true;
    GameObject& go = c.GetGameObject();
    LogLines log;
    // The z part runs along the wall and would be free to move it, so an unchanged position shows
    // that nothing of this move was applied.
    c.Move(Vector3f(0.5f, -0.05f, 0.5f));
    EXPECT_EQ(gControllerHits.size(), 1u) << "the ground's message never came";
    EXPECT_EQ(log.Count("Destroying components immediately is not permitted"), 1);
    EXPECT_EQ(c.GetKitController(), nullptr);
    EXPECT_EQ(go.QueryComponentTransform()->GetPosition(), before) << "the transform stays";
}
}  // namespace

namespace
{
// The controller's stored bytes read back through a tree that says they are of `version`.
float SlopeLimitReadAs(int16_t version, float slopeLimit)
{
    CharacterController* written = NewObject<CharacterController>();
    written->Reset();
    written->SetSlopeLimit(slopeLimit);
    TypeTree tree;
    GenerateTypeTreeOf(*written, tree, 0);
    // Only the version on the root node changes. The tree still describes the same fields in the
    // same order, so the bytes written below match it.
    tree.GetNode(0).m_Version = version;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        writer.TransferRoot(*written);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    DestroySingleObject(written);

    CharacterController* read = NewObject<CharacterController>();
    read->Reset();
    MemoryStreamReader provider(bytes);
    SafeBinaryRead safe;
    // The reader follows the altered tree instead of the current layout, and so meets the data as
    // being of the given version.
    safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    read->VirtualRedirectTransfer(safe);
    safe.GetCachedReader().EndRead();
    const float result = read->GetSlopeLimit();
    DestroySingleObject(read);
    return result;
}
}  // namespace

// Data of version 1 or lower holds its slope limit to at most 45 degrees; newer data keeps it.
TEST(CharacterControllerStoredForm, OldDataHoldsTheSlopeLimitToFortyFiveDegrees)
{
    struct Case
    {
        int16_t version;
        float stored, loaded;
    };
    // Version 1 and lower take the smaller of the value and 45: 60 and 89 become 45, while 30 and
    // -10 pass unchanged because there is no lower bound. Version 2 keeps 60. Whole numbers are
    // exact as floats, so plain equality works.
    const Case cases[] = {{1, 60, 45}, {0, 89, 45}, {1, 30, 30}, {1, 45, 45}, {1, -10, -10}, {2, 60, 60}, {2, 30, 30}};
    for (const Case& c : cases)
        EXPECT_EQ(SlopeLimitReadAs(c.version, c.stored), c.loaded) << "version " << c.version << " slope " << c.stored;
}
