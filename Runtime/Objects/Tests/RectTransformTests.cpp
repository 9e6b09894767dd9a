// RectTransform layout: rectangles from anchors, pivot and size; the messages that changed
// rectangles send; anchored position following position changes; re-parenting.

#include "Objects/Modules/AnimationBinding.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Tests/TestSupport.h"
#include "Objects/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The pointers do not own anything. A test destroys the root game object, and the components and
// child elements go with it.
struct Element
{
    GameObject* go;
    RectTransform* rect;
    RecordingComponent* recorder;
};

// A game object with a RectTransform and a component that records messages under the label.
Element MakeElement(const char* label, RectTransform* parent = nullptr)
{
    Element e;
    e.go = NewObject<GameObject>();
    e.go->SetName(label);
    e.rect = NewObject<RectTransform>();
    e.go->AddComponentInternal(e.rect);
    e.recorder = AddNew<RecordingComponent>(*e.go, label);
    // Activated after both components have been added, and before the element is attached to a
    // parent.
    e.go->Activate();
    if (parent)
        e.rect->SetParent(parent, Transform::kLocalPositionStays);
    return e;
}

// The trace entries of one message.
std::vector<std::string> Messages(const char* message)
{
    std::vector<std::string> out;
    // A trace entry has the form label:message, so the part before the first colon names the
    // element. "a1:OnRectTransformDimensionsChange" yields "a1".
    for (const std::string& t : Trace())
        if (t.find(message) != std::string::npos)
            out.push_back(t.substr(0, t.find(':')));
    return out;
}

// The leading colon ties the match to the start of the message name, so a label cannot match by
// accident.
std::vector<std::string> DimensionMessages() { return Messages(":OnRectTransformDimensionsChange"); }

void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST(RectTransform, ClassAndDefaults)
{
    EXPECT_EQ(RectTransform::GetClassIDStatic(), 224);
    EXPECT_STREQ(RectTransform::GetClassStringStatic(), "RectTransform");
    EXPECT_TRUE(RectTransform::IsSealedClass());
    RectTransform* rt = NewObject<RectTransform>();
    EXPECT_TRUE(rt->IsDerivedFrom(kClassIDTransform));
    EXPECT_EQ(rt->GetAnchorMin(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rt->GetAnchorMax(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rt->GetAnchoredPosition(), Vector2f(0, 0));
    EXPECT_EQ(rt->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(rt->GetPivot(), Vector2f(0.5f, 0.5f));
    // The cached rectangle starts at zero and GetRect computes it first.
    ExpectRect(rt->GetRect(), -50, -50, 100, 100);
    DestroySingleObject(rt);
}

// The child's anchors at 0.5 pick the middle of the parent rectangle, -50 + 0.5 * 100 = 0 on both
// axes, so its pivot lands on the parent's origin.
TEST(RectTransform, AFreshChildUnderARectParentCentresOnIt)
{
    Element parent = MakeElement("p");
    ExpectRect(parent.rect->GetRect(), -50, -50, 100, 100);
    Element child = MakeElement("c", parent.rect);
    child.rect->UpdateRect(true);
    ExpectRect(child.rect->GetRect(), -50, -50, 100, 100);
    EXPECT_EQ(child.rect->GetLocalPosition(), Vector3f(0, 0, 0));
    DestroyGameObject(parent.go);
}

TEST(RectTransform, AnchorsPivotAndSizeGiveTheRectangleAndPosition)
{
    Element parent = MakeElement("p");
    parent.rect->SetSizeDelta(Vector2f(200, 100));  // parent rect (-100, -50, 200, 100)
    Element child = MakeElement("c", parent.rect);
    child.rect->SetAnchorMin(Vector2f(0, 0));
    child.rect->SetAnchorMax(Vector2f(1, 0));      // stretch along the bottom edge
    child.rect->SetSizeDelta(Vector2f(-20, 30));   // width 200 - 20, height 0 + 30
    child.rect->SetPivot(Vector2f(0, 1));
    child.rect->SetAnchoredPosition(Vector2f(10, 5));
    // x = -100 + 0 + 10 - (-20 * 0) = -90; y = -50 + 0 + 5 - 30 * 1 = -75; pivot point (-90, -45).
    EXPECT_EQ(child.rect->GetLocalPosition(), Vector3f(-90, -45, 0));
    // The rectangle is relative to the element's own pivot: x = -0 * 180 = 0 and y = -1 * 30 =
    // -30. Moving the element changes its local position but not this rectangle.
    ExpectRect(child.rect->GetRect(), 0, -30, 180, 30);
    DestroyGameObject(parent.go);
}

TEST(RectTransform, ASetterWithinToleranceChangesAndSendsNothing)
{
    Element e = MakeElement("e");
    // Brings the cached rectangle up to date first, so that the trace examined below can hold
    // nothing but the effect of the setters.
    e.rect->GetRect();
    ClearTrace();
    e.rect->SetAnchoredPosition(Vector2f(5e-5f, 0));
    e.rect->SetSizeDelta(Vector2f(100.00005f, 100));
    EXPECT_EQ(e.rect->GetAnchoredPosition(), Vector2f(0, 0));
    EXPECT_EQ(e.rect->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_TRUE(Trace().empty());
    DestroyGameObject(e.go);
}

TEST(RectTransform, ApproximatelyEqualUsesARelativeAndAnAbsoluteBound)
{
    struct Case
    {
        float a, b;
        bool equal;
    } cases[] = {{0, 7.9e-5f, true},       {0, 8.1e-5f, false},      {1000, 1000.0009f, true},
                 {1e6f, 1e6f + 0.9f, true}, {1e6f, 1e6f + 1.5f, false}, {-3, -3, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ApproximatelyEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(RectTransform, ChangedChildrenHearOnceTheTransformTwiceAndUnchangedBranchesAreSkipped)
{
    Element p = MakeElement("p");
    Element a = MakeElement("a", p.rect);
    a.rect->SetAnchorMin(Vector2f(0, 0));
    a.rect->SetAnchorMax(Vector2f(1, 1));
    a.rect->SetSizeDelta(Vector2f(0, 0));
    Element a1 = MakeElement("a1", a.rect);
    a1.rect->SetAnchorMin(Vector2f(0, 0));
    a1.rect->SetAnchorMax(Vector2f(1, 1));
    a1.rect->SetSizeDelta(Vector2f(-10, -10));
    Element b = MakeElement("b", p.rect);  // centred with a fixed size: unchanged by the parent's size
    Element b1 = MakeElement("b1", b.rect);
    // Settles the layout of b1 before its anchored position is altered behind the layout's back.
    b1.rect->GetRect();
    b1.rect->SetAnchoredPositionRaw(Vector2f(7, 7));  // would move if b's children were visited

    ClearTrace();
    p.rect->SetSizeDelta(Vector2f(300, 200));
    // Children are told before their parent, so a1 comes before a. The element whose setter was
    // called hears twice, and b and b1 are absent.
    EXPECT_EQ(DimensionMessages(), (std::vector<std::string>{"a1", "a", "p", "p"}));
    ExpectRect(a.rect->GetRect(), -150, -100, 300, 200);
    // a stretches to the full 300 by 200, and a1 is 10 smaller on each axis: 290 by 190, centred,
    // which puts its corner at (-145, -95).
    ExpectRect(a1.rect->GetRect(), -145, -95, 290, 190);
    EXPECT_EQ(b1.rect->GetLocalPosition(), Vector3f(0, 0, 0)) << "b's children were not visited";
    DestroyGameObject(p.go);
}

TEST(RectTransform, UpdateRectAndNotifyWithoutNotifyTellsOnlyItselfOnce)
{
    // p stretches over its parent; under a plain Transform the parent rectangle is zero.
    Element r = MakeElement("r");
    GameObject* plain = MakeGameObject("plain", true);
    Element p = MakeElement("p", nullptr);
    p.rect->SetParent(GetTransform(*plain), Transform::kLocalPositionStays);
    p.rect->SetAnchorMin(Vector2f(0, 0));
    p.rect->SetAnchorMax(Vector2f(1, 1));
    // Both anchors fall on the same point of a zero-sized parent, so the size delta of 100 alone
    // gives the size.
    ExpectRect(p.rect->GetRect(), -50, -50, 100, 100);
    Element c = MakeElement("c", p.rect);
    c.rect->SetAnchorMin(Vector2f(0, 0));
    c.rect->SetAnchorMax(Vector2f(1, 1));
    // Here the parent is 100 wide, so stretching adds up: 100 from the parent plus a size delta of
    // 100 gives 200. Once p has grown to 200 under r, the same sum gives 300.
    ExpectRect(c.rect->GetRect(), -100, -100, 200, 200);

    // Moved under r without any message: p's rectangle is stale until it is updated.
    p.rect->SetParentInternal(r.rect);
    ClearTrace();
    p.rect->UpdateRectAndNotify(false);
    EXPECT_EQ(DimensionMessages(), (std::vector<std::string>{"p"}));
    ExpectRect(p.rect->GetRect(), -100, -100, 200, 200);
    ExpectRect(c.rect->GetRect(), -150, -150, 300, 300);  // the child was updated silently
    ClearTrace();
    p.rect->UpdateRectAndNotify(false);
    EXPECT_TRUE(DimensionMessages().empty()) << "nothing changed";
    // p now hangs under r and is destroyed with it, together with c. The plain object has lost its
    // child and needs a call of its own.
    DestroyGameObject(r.go);
    DestroyGameObject(plain);
}

TEST(RectTransform, APlainPositionChangeMovesTheAnchoredPositionALayoutMoveDoesNot)
{
    Element p = MakeElement("p");
    Element c = MakeElement("c", p.rect);
    c.rect->GetRect();
    EXPECT_EQ(c.rect->GetLocalPosition(), Vector3f(0, 0, 0));

    c.rect->SetLocalPosition(Vector3f(10, 0, 3));
    // The anchors sit at the parent's centre, so the local x and y carry over directly. The z
    // value of 3 has no counterpart in the anchored position.
    EXPECT_EQ(c.rect->GetAnchoredPosition(), Vector2f(10, 0));
    EXPECT_EQ(c.rect->GetLocalPosition(), Vector3f(10, 0, 3)) << "the layout agrees with the new position";

    // A position change that carries 128 (the layout's own) or 256 leaves the anchored position.
    TransformAccess access = c.rect->GetTransformAccess();
    // Writes into the hierarchy storage directly, which sends no message. The messages sent by
    // hand below are then the sole trigger, and each flag combination can be tested on its own.
    access.hierarchy->localTRS[access.index].SetPosition(Vector3f(25, 4, 3));
    for (int flags : {int(kChangePosition | kChangeSelfLayout), int(kChangePosition | kChangeSiblingOrder), int(kChangeRotation)})
    {
        MessageData data = MessageData::Int(flags);
        c.go->SendMessageAny(kTransformChanged, data);
        EXPECT_EQ(c.rect->GetAnchoredPosition(), Vector2f(10, 0)) << flags;
    }
    // A position change without either of the other two flags makes the element derive its
    // anchored position from the stored one, (25, 4).
    MessageData data = MessageData::Int(kChangePosition);
    c.go->SendMessageAny(kTransformChanged, data);
    EXPECT_EQ(c.rect->GetAnchoredPosition(), Vector2f(25, 4));
    DestroyGameObject(p.go);
}

TEST(RectTransform, ReparentingKeepsWorldPositionAndSize)
{
    Element p1 = MakeElement("p1");
    Element p2 = MakeElement("p2");
    p2.rect->SetLocalPosition(Vector3f(30, 0, 0));
    p2.rect->SetLocalScale(Vector3f(2, 2, 1));
    p2.rect->SetSizeDelta(Vector2f(400, 400));
    Element c = MakeElement("c", p1.rect);
    c.rect->SetSizeDelta(Vector2f(20, 20));
    c.rect->SetAnchoredPosition(Vector2f(10, 0));
    Vector3f savedPosition;
    Rectf savedRect;
    // Has to be read before the parent changes, since these saved values are what the layout is
    // rebuilt from afterwards.
    c.rect->GetRectAndWorldPosition(savedPosition, savedRect);
    EXPECT_EQ(savedPosition, Vector3f(10, 0, 0));

    c.rect->SetParent(p2.rect, Transform::kLocalPositionStays);
    c.rect->ReapplyAfterParentChange(savedPosition, savedRect, true);
    Vector3f position = c.rect->GetPosition();
    EXPECT_NEAR(position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(position.y, 0.0f, 1e-4f);
    // The new parent sits at x = 30 with scale 2, so world x = 10 requires 30 + 2 * x = 10, which
    // gives x = -10. The rectangle keeps its local size of 20, and the scale is not compensated in
    // it.
    EXPECT_NEAR(c.rect->GetAnchoredPosition().x, -10.0f, 1e-4f);
    ExpectRect(c.rect->GetRect(), -10, -10, 20, 20);
    DestroyGameObject(p1.go);
    DestroyGameObject(p2.go);
}

TEST(RectTransform, SetParentKeepingTheWorldPositionReappliesTheLayout)
{
    Element p1 = MakeElement("p1");
    Element p2 = MakeElement("p2");
    p2.rect->SetLocalPosition(Vector3f(30, 0, 0));
    p2.rect->SetLocalScale(Vector3f(2, 2, 1));
    p2.rect->SetSizeDelta(Vector2f(400, 400));
    Element c = MakeElement("c", p1.rect);
    c.rect->SetSizeDelta(Vector2f(20, 20));
    c.rect->SetAnchoredPosition(Vector2f(10, 0));

    // Does in one call what saving the rectangle, re-parenting and reapplying do in the test
    // above, with the same numbers as the result.
    ASSERT_TRUE(c.rect->SetParent(p2.rect, Transform::kWorldPositionStays));
    EXPECT_NEAR(c.rect->GetPosition().x, 10.0f, 1e-4f) << "the layout did not pull it back to the anchors";
    EXPECT_NEAR(c.rect->GetAnchoredPosition().x, -10.0f, 1e-4f);
    ExpectRect(c.rect->GetRect(), -10, -10, 20, 20);
    DestroyGameObject(p1.go);
    DestroyGameObject(p2.go);
}

TEST(RectTransform, DestroyingTheComponentTellsTheWholeSubtree)
{
    Element p = MakeElement("p");
    MakeElement("c", p.rect);
    ClearTrace();
    p.rect->Deactivate(kNormalDeactivate);
    // A normal deactivation leaves the component in place, so no removal message may go out.
    EXPECT_TRUE(Messages(":OnRectTransformRemoved").empty());
    p.rect->Deactivate((DeactivateOperation)1);
    // Here the parent is told before its child, the reverse of the order used for dimension
    // changes.
    EXPECT_EQ(Messages(":OnRectTransformRemoved"), (std::vector<std::string>{"p", "c"}));
    DestroyGameObject(p.go);
}

// An animation module that keeps the binding it is given.
struct RecordingAnimation : IAnimation
{
    // Keeps the pointer without owning it. Unregistering arrives through this same method with a
    // null handler, which is how binding becomes null again.
    void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* b) override
    {
        registeredClass = classID;
        registeredKind = customType;
        binding = b;
    }
    int registeredClass = 0, registeredKind = 0;
    CustomBindingHandler* binding = nullptr;
};

TEST(RectTransform, TheAnimationBindingServesTheLocalZ)
{
    RecordingAnimation animation;
    // Installed before registering, because the registration is delivered through the interface
    // that is current at that moment.
    SetIAnimation(&animation);
    RectTransform::RegisterAnimationBinding();
    ASSERT_NE(animation.binding, nullptr);
    EXPECT_EQ(animation.registeredClass, 224);
    EXPECT_EQ(animation.registeredKind, 28);

    GenericBinding binding;
    // Of the combinations tried, the binding accepts the z component with the flag set to false.
    // The x component is refused, as is z with the flag set to true.
    EXPECT_FALSE(animation.binding->GenerateBinding("m_LocalPosition.x", false, binding));
    EXPECT_FALSE(animation.binding->GenerateBinding("m_LocalPosition.z", true, binding));
    ASSERT_TRUE(animation.binding->GenerateBinding("m_LocalPosition.z", false, binding));
    const uint32_t id = binding.attribute;
    EXPECT_EQ(id, 0x79354C53u) << "the CRC-32 of the name (zlib.crc32)";
    GameObject* plain = MakeGameObject("plain", true);
    CurveTarget bound;
    // Binding a recognised attribute returns a positive type value, and an unknown attribute
    // returns -1. Changing the id by one is enough to be refused.
    EXPECT_EQ(animation.binding->BindValue(*GetTransform(*plain), binding, bound), 100002);
    GenericBinding other = binding;
    other.attribute = id + 1;
    EXPECT_EQ(animation.binding->BindValue(*GetTransform(*plain), other, bound), -1);

    Element e = MakeElement("e");
    // Computes the layout first, so the position checked below has its x and y already settled at
    // 0 and just z comes from the animated value.
    e.rect->GetRect();
    CurveTarget target;
    target.targetObject = e.rect;
    animation.binding->SetFloatValue(target, 4.5f);
    EXPECT_EQ(animation.binding->GetFloatValue(target), 4.5f);
    EXPECT_EQ(e.rect->GetLocalPosition(), Vector3f(0, 0, 4.5f)) << "the layout leaves z alone";
    target.targetObject = GetTransform(*plain);
    EXPECT_EQ(animation.binding->GetFloatValue(target), 0.0f);

    RectTransform::UnregisterAnimationBinding();
    EXPECT_EQ(animation.binding, nullptr);
    // The module is a local of this test, so the global interface pointer is cleared before it
    // goes out of scope, and after the binding has been unregistered through it.
    SetIAnimation(nullptr);
    DestroyGameObject(e.go);
    DestroyGameObject(plain);
}
}  // namespace
