// Transform space conversions, Euler angles and matrices checked against glm on random trees;
// loaded-value repair; path lookups and tree queries.
#include "Objects/Tests/TestSupport.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Widens the engine's floats to double, so expected values are worked out with far less rounding
// and the tolerances cover mostly the engine's own float error.
glm::dvec3 G(const Vector3f& v) { return glm::dvec3(v.x, v.y, v.z); }
// glm's constructor takes w first, while Quaternionf stores x, y, z, w. Passing them in
// Quaternionf order would silently give another rotation.
glm::dquat G(const Quaternionf& q) { return glm::dquat(q.w, q.x, q.y, q.z); }

// Builds translation * rotation * scale from the local values alone. The rotation is normalised
// again because a quaternion rounded to floats is not exactly of unit length once widened to
// double.
glm::dmat4 LocalMatrix(Transform& t)
{
    return glm::translate(glm::dmat4(1.0), G(t.GetLocalPosition())) * glm::mat4_cast(glm::normalize(G(t.GetLocalRotation()))) *
           glm::scale(glm::dmat4(1.0), G(t.GetLocalScale()));
}

// Multiplies full matrices up to the root without calling the engine's own world matrix code, so
// it serves as an independent reference. The shear that arises from rotating below a non-uniform
// scale is kept.
glm::dmat4 WorldMatrix(Transform& t)
{
    return t.GetParent() ? WorldMatrix(*t.GetParent()) * LocalMatrix(t) : LocalMatrix(t);
}

// A direction only rotates, and mirrors along each negative scale axis of each level.
glm::dmat3 DirectionMatrix(Transform& t)
{
    // signbit makes each factor exactly -1 or 1, even for a zero scale. Each level is therefore
    // orthogonal, and so is the product, which lets the tests use the transpose as its inverse.
    glm::dvec3 s = G(t.GetLocalScale());
    glm::dmat3 level = glm::mat3_cast(glm::normalize(G(t.GetLocalRotation()))) *
                       glm::dmat3(glm::dvec3(std::signbit(s.x) ? -1 : 1, 0, 0), glm::dvec3(0, std::signbit(s.y) ? -1 : 1, 0),
                                  glm::dvec3(0, 0, std::signbit(s.z) ? -1 : 1));
    return t.GetParent() ? DirectionMatrix(*t.GetParent()) * level : level;
}

// The tolerance is absolute for expected values up to 1 and relative above that: with 1e-4, an
// expected 50 may be off by 0.005. A failed ASSERT leaves only this helper; the calling test
// carries on, hence the label in the message.
void ExpectNear(const Vector3f& actual, const glm::dvec3& expected, double tolerance, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i]))) << what << " component " << i;
}

// Matrix4x4f::Get takes row then column, while glm indexes column first, so the two subscripts are
// swapped on purpose.
void ExpectNear(const Matrix4x4f& actual, const glm::dmat4& expected, double tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_NEAR(actual.Get(r, c), expected[c][r], tolerance * std::max(1.0, std::fabs(expected[c][r])))
                << what << " row " << r << " column " << c;
}

Quaternionf OperationsRandomRotation(std::mt19937& rng)
{
    // Four normal draws, once normalised, spread evenly over all rotations; uniform draws would
    // favour some directions. The order in which arguments are evaluated is left open by C++, so
    // no check may count on a particular rotation for a seed.
    std::normal_distribution<float> n(0.0f, 1.0f);
    return Normalize(Quaternionf(n(rng), n(rng), n(rng), n(rng)));
}

// count transforms, each under a random earlier one (the first few stay roots); scales are
// non-uniform and sometimes mirrored.
std::vector<Transform*> RandomForest(std::mt19937& rng, int count, int roots)
{
    // Scale sizes stay between 0.6 and 1.5, well away from zero, so the world matrix of a deep
    // transform can still be inverted with modest error.
    std::uniform_real_distribution<float> pos(-2.0f, 2.0f), scale(0.6f, 1.5f), coin(0.0f, 1.0f);
    std::vector<Transform*> all;
    for (int i = 0; i < count; ++i)
    {
        Transform* t = NewObject<Transform>();
        // The parent is picked from indices 0 to i - 1, so a parent comes before its children in
        // the list and no loop can form. roots must be at least 1, or the first pass would ask for
        // a random index from an empty range.
        if (i >= roots)
            t->SetParent(all[std::uniform_int_distribution<int>(0, i - 1)(rng)], Transform::kLocalPositionStays);
        else
            t->EnsureTransformHierarchyExists();
        // x and y are each mirrored with a chance of one in four, independently, so a transform
        // can have none, one or both negative. z stays positive.
        Vector3f s(scale(rng) * (coin(rng) < 0.25f ? -1.0f : 1.0f), scale(rng) * (coin(rng) < 0.25f ? -1.0f : 1.0f), scale(rng));
        t->SetLocalTRS(Vector3f(pos(rng), pos(rng), pos(rng)), OperationsRandomRotation(rng), s);
        all.push_back(t);
    }
    return all;
}

// Goes backwards because a parent has a lower index than its children: each child is destroyed
// while its parent still exists. The list is then emptied so that no dangling pointers remain in
// it.
void DestroyOperationsForest(std::vector<Transform*>& all)
{
    for (size_t i = all.size(); i-- > 0;)
        DestroySingleObject(all[i]);
    all.clear();
}

// Wraps an angle difference in degrees into (-180, 180].
double AngleDifference(double a, double b)
{
    // fmod leaves a value between -360 and 360, so one correction is enough. For 170 and -170 the
    // difference 340 becomes -20; for -180 and 0 the result is 180.
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}
}  // namespace

TEST(TransformOperations, SpaceConversionsMatchGlmOnRandomTrees)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    std::vector<Transform*> all = RandomForest(rng, 40, 3);
    for (size_t i = 0; i < all.size(); ++i)
    {
        Transform& t = *all[i];
        const std::string at = "transform " + std::to_string(i);
        // The references come from the local values of the transform and its ancestors, so a
        // mistake in the engine's world calculations cannot slip into both sides of a comparison.
        glm::dmat4 world = WorldMatrix(t);
        glm::dmat4 inverse = glm::inverse(world);
        glm::dmat3 direction = DirectionMatrix(t);
        Vector3f p(u(rng), u(rng), u(rng)), v(u(rng), u(rng), u(rng));

        // w = 1 lets the translation take part for a point; the vector check below uses w = 0,
        // which drops it and keeps rotation and scale.
        ExpectNear(t.TransformPoint(p), glm::dvec3(world * glm::dvec4(G(p), 1.0)), 1e-4, at + " TransformPoint");
        ExpectNear(t.TransformVector(v), glm::dvec3(world * glm::dvec4(G(v), 0.0)), 1e-4, at + " TransformVector");
        ExpectNear(t.TransformDirection(v), direction * G(v), 1e-4, at + " TransformDirection");
        // The inverse checks allow ten times the error of the forward ones: undoing a scale below
        // 1 at several levels magnifies float rounding.
        ExpectNear(t.InverseTransformPoint(p), glm::dvec3(inverse * glm::dvec4(G(p), 1.0)), 1e-3, at + " InverseTransformPoint");
        ExpectNear(t.InverseTransformVector(v), glm::dvec3(inverse * glm::dvec4(G(v), 0.0)), 1e-3, at + " InverseTransformVector");
        // The transpose undoes the direction matrix because that matrix holds only rotations and
        // sign flips.
        ExpectNear(t.InverseTransformDirection(v), glm::transpose(direction) * G(v), 1e-4, at + " InverseTransformDirection");
        // Directions keep their length; points go there and back.
        ASSERT_NEAR(Magnitude(t.TransformDirection(v)), Magnitude(v), 1e-4) << at;
        ExpectNear(t.InverseTransformPoint(t.TransformPoint(p)), G(p), 1e-3, at + " round trip");

        ExpectNear(t.GetWorldToLocalMatrix(), inverse, 1e-3, at + " GetWorldToLocalMatrix");
        Vector3f position;
        Quaternionf rotation;
        t.GetPositionAndRotation(position, rotation);
        // A tolerance of 0 asks for exact equality: the combined getter has to return the same
        // floats as the separate ones, not merely close ones.
        ExpectNear(position, G(t.GetPosition()), 0.0, at + " GetPositionAndRotation");
        ASSERT_EQ(rotation, t.GetRotation()) << at;
        // The reference is composed from the world position and rotation just read, so this checks
        // that the no-scale matrices agree with those getters; the position itself is checked
        // against glm further down.
        glm::dmat4 noScale = glm::translate(glm::dmat4(1.0), G(position)) * glm::mat4_cast(glm::normalize(G(rotation)));
        ExpectNear(t.GetLocalToWorldMatrixNoScale(), noScale, 1e-5, at + " GetLocalToWorldMatrixNoScale");
        ExpectNear(t.GetWorldToLocalMatrixNoScale(), glm::inverse(noScale), 1e-4, at + " GetWorldToLocalMatrixNoScale");
        // The world position is where the no-scale matrix puts the origin, and the world matrix too.
        ExpectNear(t.GetPosition(), glm::dvec3(world[3]), 1e-4, at + " position");
    }
    DestroyOperationsForest(all);
}

TEST(TransformOperations, MirroredAndDegenerateScales)
{
    Transform* parent = NewObject<Transform>();
    Transform* child = NewObject<Transform>();
    child->SetParent(parent, Transform::kLocalPositionStays);
    // With x scaled by -2, the direction (1, 0, 0) must come back as (-1, 0, 0) and not (-2, 0,
    // 0): the sign counts, the size does not.
    parent->SetLocalScale(Vector3f(-2, 1, 1));
    EXPECT_EQ(child->TransformDirection(Vector3f(1, 0, 0)), Vector3f(-1, 0, 0));
    EXPECT_EQ(child->InverseTransformDirection(Vector3f(-1, 0, 0)), Vector3f(1, 0, 0));
    // A zero scale component leaves that component undivided.
    parent->SetLocalScale(Vector3f(0, 1, 1));
    parent->SetLocalPosition(Vector3f(1, 0, 0));
    // Taking off the parent's position turns (4, 2, 0) into (3, 2, 0), and x is then left at 3
    // instead of being divided by 0. The vector on the next line has no translation to undo, so it
    // stays (4, 2, 0).
    EXPECT_EQ(child->InverseTransformPoint(Vector3f(4, 2, 0)), Vector3f(3, 2, 0));
    EXPECT_EQ(child->InverseTransformVector(Vector3f(4, 2, 0)), Vector3f(4, 2, 0));
    // A singular 3x3 part is inverted as identity: only the translation is undone.
    Matrix4x4f m = child->GetWorldToLocalMatrix();
    // The matrix path treats the zero scale differently from the point path: its 3x3 part becomes
    // identity as a whole, so the parent's position (1, 0, 0) shows up simply negated.
    EXPECT_EQ(m.GetPosition(), Vector3f(-1, 0, 0));
    EXPECT_EQ(m.GetAxisX(), Vector3f(1, 0, 0));
    DestroySingleObject(child);
    DestroySingleObject(parent);
}

TEST(TransformOperations, EulerAnglesMatchGlmInEveryOrder)
{
    // Each order names the axes in the order they are applied; glm's names list the factors left
    // to right, i.e. the last applied first.
    typedef glm::dmat4 (*Compose)(const double&, const double&, const double&);
    // Both pointer types must match glm's template signatures exactly, references included, for
    // the function names in the table to convert.
    typedef void (*Extract)(const glm::dmat4&, double&, double&, double&);
    struct OrderCase
    {
        math::RotationOrder order;
        // For kOrderXYZ glm's function is eulerAngleZYX, whose first angle turns about z, so the
        // entry is {2, 1, 0}. These indices translate between glm's argument positions and the x,
        // y, z components of the engine's vector.
        int axes[3];  // axes of glm's three angles, left to right
        Compose compose;
        Extract extract;
    };
    const OrderCase orders[] = {
        {math::kOrderXYZ, {2, 1, 0}, glm::eulerAngleZYX<double>, glm::extractEulerAngleZYX<double>},
        {math::kOrderXZY, {1, 2, 0}, glm::eulerAngleYZX<double>, glm::extractEulerAngleYZX<double>},
        {math::kOrderYZX, {0, 2, 1}, glm::eulerAngleXZY<double>, glm::extractEulerAngleXZY<double>},
        {math::kOrderYXZ, {2, 0, 1}, glm::eulerAngleZXY<double>, glm::extractEulerAngleZXY<double>},
        {math::kOrderZXY, {1, 0, 2}, glm::eulerAngleYXZ<double>, glm::extractEulerAngleYXZ<double>},
        {math::kOrderZYX, {0, 1, 2}, glm::eulerAngleXYZ<double>, glm::extractEulerAngleXYZ<double>},
    };
    std::mt19937 rng(7);
    // The middle angle keeps 5 degrees away from 90, where the two outer axes line up and only
    // their sum or difference is defined. Reading the angles back could then give other, equally
    // valid values.
    std::uniform_real_distribution<float> outer(-179.0f, 179.0f), middle(-85.0f, 85.0f);
    Transform* t = NewObject<Transform>();
    t->EnsureTransformHierarchyExists();
    for (const OrderCase& c : orders)
    {
        for (int i = 0; i < 25; ++i)
        {
            Vector3f degrees;
            // The component is chosen by the axis and the range by its place in the order, so the
            // narrow range falls on the middle axis whichever one that is.
            degrees[c.axes[0]] = outer(rng);
            degrees[c.axes[1]] = middle(rng);
            degrees[c.axes[2]] = outer(rng);
            const std::string at = "order " + std::to_string(c.order) + " case " + std::to_string(i);
            double r[3];
            for (int k = 0; k < 3; ++k)
                r[k] = glm::radians((double)degrees[c.axes[k]]);
            glm::dmat4 expected = c.compose(r[0], r[1], r[2]);

            t->SetLocalEulerAngles(degrees, c.order);
            // Matrices are compared rather than quaternions, because q and -q stand for the same
            // rotation and would differ in sign component by component.
            glm::dmat4 actual = glm::mat4_cast(G(t->GetLocalRotation()));
            for (int col = 0; col < 3; ++col)
                for (int row = 0; row < 3; ++row)
                    ASSERT_NEAR(actual[col][row], expected[col][row], 1e-5) << at;

            // Reading back gives the angles glm extracts from the same matrix.
            Vector3f back = t->GetLocalEulerAngles(c.order);
            double e[3];
            // Extracts from the matrix of the stored rotation, not from the input degrees, so
            // rounding done while setting the angles does not count as an error in reading them.
            c.extract(actual, e[0], e[1], e[2]);
            // e follows glm's argument order, so back is looked up through the axis table.
            // Comparing wrapped differences keeps 179.999 and -179.999 only 0.002 apart instead of
            // almost 360.
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(AngleDifference(back[c.axes[k]], glm::degrees(e[k])), 0.0, 1e-2) << at << " angle " << k;
        }
    }
    DestroySingleObject(t);
}

TEST(TransformOperations, RotateAroundAndPositionAndRotation)
{
    std::mt19937 rng(3);
    std::vector<Transform*> all = RandomForest(rng, 6, 1);
    // With a single root, the last of the six has at least one ancestor, so world and local
    // rotation are distinct things here.
    Transform& t = *all.back();
    Vector3f before = t.GetPosition();
    glm::dquat rotation = G(t.GetRotation());
    // The axis has length 2, yet the turn must be 0.5 radians about the unit z axis: the length of
    // the axis may not affect the angle. The turn is applied in world space, on the left of the
    // old rotation.
    t.RotateAround(Vector3f(0, 0, 2), 0.5f);
    glm::dquat expected = glm::angleAxis(0.5, glm::dvec3(0, 0, 1)) * rotation;
    // The absolute value of the dot product is 1 when two unit quaternions describe the same
    // rotation, whichever sign they carry.
    EXPECT_NEAR(std::fabs(glm::dot(G(t.GetRotation()), expected)), 1.0, 1e-5);
    ExpectNear(t.GetPosition(), G(before), 1e-4, "position kept");

    glm::dquat local = G(t.GetLocalRotation());
    // The same rule for the local rotation: the turn goes on the left, so the axis is read in the
    // parent's space and not in the transform's own turned space.
    t.RotateAroundLocal(Vector3f(0, 3, 0), -1.0f);
    EXPECT_NEAR(std::fabs(glm::dot(G(t.GetLocalRotation()), glm::angleAxis(-1.0, glm::dvec3(0, 1, 0)) * local)), 1.0, 1e-5);
    // An axis with squared length at most 1e-5 turns nothing.
    Quaternionf kept = t.GetLocalRotation();
    // An axis of length 0.001 has a squared length of 1e-6, below the limit. The rotation is
    // compared exactly, so even a renormalisation that changed its bits would fail.
    t.RotateAroundLocal(Vector3f(0.001f, 0, 0), 1.0f);
    EXPECT_EQ(t.GetLocalRotation(), kept);

    Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    t.SetPositionAndRotation(Vector3f(1, 2, 3), q);
    ExpectNear(t.GetPosition(), glm::dvec3(1, 2, 3), 1e-4, "SetPositionAndRotation");
    EXPECT_NEAR(std::fabs(glm::dot(G(t.GetRotation()), G(q))), 1.0, 1e-5);
    DestroyOperationsForest(all);
}

TEST(TransformOperations, SetPositionAndRotationDispatchesOnce)
{
    GameObject* go = MakeGameObject("dispatch", true);
    std::vector<int> received;
    RecordingComponent* r = AddNew<RecordingComponent>(*go, "r");
    // The handler holds a reference to the vector, so the vector has to outlive the component; the
    // game object is destroyed before the test returns.
    r->m_OnMessage = [&received](RecordingComponent&, int, MessageData& data) { received.push_back(data.intValue); };
    ListenToTransformChanges(*r);
    Transform* t = GetTransform(*go);
    // Both values differ from the initial ones, and the single expected entry carries both bits.
    // Two setters called in turn would have left two entries.
    t->SetPositionAndRotation(Vector3f(1, 0, 0), Quaternionf::identity());
    EXPECT_EQ(received, std::vector<int>{kChangePosition | kChangeRotation});
    received.clear();
    // Repeating the same values must not send anything, which shows that the setter compares
    // before it dispatches.
    t->SetPositionAndRotation(Vector3f(1, 0, 0), Quaternionf::identity());
    EXPECT_TRUE(received.empty());
    DestroyGameObject(go);
}

TEST(TransformOperations, CheckConsistencyRepairsLoadedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        Vector3f expectedPosition;
        Quaternionf expectedRotation;
        Vector3f expectedScale;
    };
    // Position and scale components that are not finite become 0 one by one, and the good ones
    // stay. A rotation holding NaN, or one as short as 1e-6, becomes identity as a whole.
    // Otherwise it is normalised: (0, 0, 3, 4) has length 5 and gives (0, 0, 0.6, 0.8).
    const Case cases[] = {
        {{1, 2, 3}, {0, 0, 0, 1}, {nan, 1, 1}, {1, 2, 3}, {0, 0, 0, 1}, {0, 1, 1}},
        {{inf, -inf, 3}, {0, 0, 0, 1}, {2, nan, -nan}, {0, 0, 3}, {0, 0, 0, 1}, {2, 0, 0}},
        {{0, 0, 0}, {nan, 0, 0, 2}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 3, 4}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0.6f, 0.8f}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 0, 1e-6f}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        Transform* t = NewObject<Transform>();
        // Loaded values are the serialized ones: place them in the slot and hand them back.
        TransformAccess a = t->GetTransformAccess();
        // Writes straight into the slot instead of going through the setters, so the odd values
        // reach the serialized fields just as the table gives them.
        a.hierarchy->localTRS[a.index].SetPosition(c.position);
        a.hierarchy->localTRS[a.index].rotation = c.rotation;
        a.hierarchy->localTRS[a.index].SetScale(c.scale);
        t->ClearTransformHierarchyAndApplyToSerializedData();
        // Has to run after the hierarchy is given up and before a new one is built: the repair is
        // meant for the serialized values, and the rebuilt slot is filled from them.
        t->CheckConsistency();
        EXPECT_EQ(t->GetLocalPosition(), c.expectedPosition) << "case " << i;
        EXPECT_EQ(t->GetLocalScale(), c.expectedScale) << "case " << i;
        Quaternionf q = t->GetLocalRotation();
        // Only the rotation gets a tolerance, since normalising rounds. Position and scale are
        // either kept or replaced by 0 and are compared exactly.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(q[k], c.expectedRotation[k], 1e-6f) << "case " << i << " rotation " << k;
        // The repaired values are what the rebuilt slot holds.
        t->EnsureTransformHierarchyExists();
        EXPECT_EQ(t->GetLocalScale(), c.expectedScale) << "case " << i;
        DestroySingleObject(t);
        ++i;
    }

    Transform* t = NewObject<Transform>();
    t->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 0), Vector3f(2, 2, 2));
    // Puts the three non-default values into the serialized fields first, so Reset is tested on a
    // transform without a hierarchy. The later test of Reset covers one that has its slot.
    t->ClearTransformHierarchyAndApplyToSerializedData();
    t->Reset();
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    EXPECT_EQ(t->GetLocalScale(), Vector3f(1, 1, 1));
    DestroySingleObject(t);
}

TEST(TransformOperations, PathLookupsAndTreeQueries)
{
    // PathRoot -> Arm (inactive) -> Finger
    //          -> Arm -> PathHand
    // PathCube, and a root named "PathA/B" with a child C.
    GameObject* root = MakeGameObject("PathRoot", true);
    GameObject* armOff = MakeGameObject("Arm", true);
    GameObject* finger = MakeGameObject("Finger", true);
    GameObject* arm = MakeGameObject("Arm", true);
    GameObject* hand = MakeGameObject("PathHand", true);
    GameObject* cube = MakeGameObject("PathCube", true);
    GameObject* slashed = MakeGameObject("PathA/B", true);
    GameObject* c = MakeGameObject("C", true);
    // The order of these calls sets the sibling order the table relies on: the inactive Arm
    // becomes the first child and the active one the second.
    Parent(*armOff, *root);
    Parent(*finger, *armOff);
    Parent(*arm, *root);
    Parent(*hand, *arm);
    Parent(*c, *slashed);
    // Only the first Arm is switched off, but Finger counts as inactive through its parent, which
    // is why the search by bare name does not find it.
    armOff->Deactivate(kNormalDeactivate);
    Transform* R = GetTransform(*root);
    Transform* A0 = GetTransform(*armOff);
    Transform* F = GetTransform(*finger);
    Transform* A1 = GetTransform(*arm);
    Transform* H = GetTransform(*hand);
    Transform* K = GetTransform(*cube);
    Transform* C = GetTransform(*c);

    struct Case
    {
        Transform* from;  // null: FindTransformByRootPath
        const char* path;
        bool activeOnly;
        Transform* expected;
    };
    // A leading slash starts at the roots even when a transform is given, so H can find itself by
    // its full path. The "PathA/B" rows need the root's whole name matched against the path:
    // cutting at the first slash would look for a root called "PathA".
    const Case cases[] = {
        {R, "", false, R},
        {R, "Arm", false, A0},          // first of the repeated names
        {R, "Arm", true, A1},           // the inactive one skipped
        {R, "Arm/PathHand", false, H},  // the first Arm has no such child: the second one answers
        {R, "Arm/Finger", false, F},
        {R, "Arm/", false, A0},         // a trailing slash gives the child itself
        {R, "Ar", false, NULL},         // segments match whole names only
        {R, "Arm/Missing", false, NULL},
        {R, "Missing/PathHand", false, NULL},
        {R, "..", false, NULL},
        {R, "../Arm", false, NULL},
        {H, "..", false, A1},
        {H, "../PathHand", false, H},
        {H, "../../Arm/Finger", false, F},
        {H, "/PathRoot/Arm/PathHand", false, H},
        {H, "/PathRoot/Arm/Finger", false, NULL},  // root paths only walk active children
        {NULL, "PathRoot", false, R},
        {NULL, "/PathRoot", false, R},
        {NULL, "/PathRoot/Arm/PathHand", false, H},
        {NULL, "PathHand", false, H},    // any active game object without the leading slash
        {NULL, "/PathHand", false, NULL},  // with it, roots only
        {NULL, "PathCube", false, K},
        {NULL, "PathCube2", false, NULL},
        {NULL, "PathCub", false, NULL},
        {NULL, "PathA/B/C", false, C},
        {NULL, "/PathA/B", false, GetTransform(*slashed)},
        {NULL, "", false, NULL},
        {NULL, "/", false, NULL},
        {NULL, "Finger", false, NULL},  // inactive game objects are not searched
    };
    for (const Case& k : cases)
    {
        // activeOnly reaches only FindByPath; for rows without a starting transform it has no
        // effect.
        Transform* found = k.from ? k.from->FindByPath(k.path, k.activeOnly) : FindTransformByRootPath(k.path);
        EXPECT_EQ(found, k.expected) << (k.from ? k.from->GetName() : "roots") << " \"" << k.path << "\" activeOnly "
                                     << k.activeOnly;
    }

    // The search starts with the transform itself, goes into inactive branches (Finger) and
    // returns the first match for a repeated name. It never leaves the subtree, so the second Arm
    // does not see the Finger under the first.
    EXPECT_EQ(R->FindDescendantByName("PathRoot"), R);
    EXPECT_EQ(R->FindDescendantByName("Finger"), F);
    EXPECT_EQ(R->FindDescendantByName("PathHand"), H);
    EXPECT_EQ(R->FindDescendantByName("Arm"), A0);
    EXPECT_EQ(A1->FindDescendantByName("Finger"), (Transform*)NULL);

    EXPECT_EQ(BuildTransformPath(*H, R), "Arm/PathHand");
    // The given root is left out of the path, so a path from a transform to itself is empty. With
    // NULL, or with a transform that is not an ancestor such as K, the path runs from the topmost
    // parent and includes its name.
    EXPECT_EQ(BuildTransformPath(*R, R), "");
    EXPECT_EQ(BuildTransformPath(*H, NULL), "PathRoot/Arm/PathHand");
    EXPECT_EQ(BuildTransformPath(*H, K), "PathRoot/Arm/PathHand");
    EXPECT_EQ(BuildTransformPath(*C, NULL), "PathA/B/C");
    struct AppendCase
    {
        const char* path;
        const char* name;
        const char* expected;
    };
    // An empty path gets no separator in front of the name, while an empty name still gets one
    // after the path, giving "Root/".
    for (const AppendCase& k : {AppendCase{"", "Cube", "Cube"}, AppendCase{"Root/Arm", "Hand", "Root/Arm/Hand"},
                                AppendCase{"Root", "", "Root/"}})
    {
        QorvaStr path(k.path);
        AppendToTransformPath(path, k.name);
        EXPECT_EQ(path, k.expected);
    }

    EXPECT_EQ(GetTransformDepth(*R), 0);
    // Depth counts the steps up to the root, so a root is 0 and PathHand, below Arm, is 2.
    EXPECT_EQ(GetTransformDepth(*H), 2);
    EXPECT_TRUE(IsTransformOrDescendantOf(H, R));
    EXPECT_TRUE(IsTransformOrDescendantOf(H, H));
    EXPECT_FALSE(IsTransformOrDescendantOf(R, H));
    // Sharing a name with the real parent is not enough: H lies under the second Arm, and the test
    // follows parent links.
    EXPECT_FALSE(IsTransformOrDescendantOf(H, A0));
    EXPECT_EQ(A1->FindPreviousSibling(), A0);
    EXPECT_EQ(A0->FindPreviousSibling(), (Transform*)NULL);
    EXPECT_EQ(R->FindPreviousSibling(), (Transform*)NULL);

    // Destroying a root takes its children along, so only the three topmost objects are listed.
    for (GameObject* go : {root, cube, slashed})
        DestroyGameObject(go);
}

namespace
{
// Comparing two of these lists checks the order of arrival as well as the contents, so the tables
// also fix that a parent hears of a change before its children.
typedef std::vector<std::pair<std::string, int>> ReceivedChanges;

// A game object whose recording component handles kTransformChanged and notes (label, flags).
GameObject* MakeListeningObject(const char* name, ReceivedChanges& received)
{
    GameObject* go = MakeGameObject(name, true);
    RecordingComponent* r = AddNew<RecordingComponent>(*go, name);
    // Only the reference to the list is captured, so the list must be declared before the objects
    // and outlive them. The label tells the listeners apart in the shared list.
    r->m_OnMessage = [&received](RecordingComponent& self, int, MessageData& data) {
        received.push_back({self.m_Label, data.intValue});
    };
    return go;
}
}  // namespace

TEST(TransformOperations, ChangesWithoutNotificationWaitForTheSend)
{
    // root -> a -> b, root -> c; every game object listens.
    ReceivedChanges received;
    GameObject* goRoot = MakeListeningObject("root", received);
    GameObject* goA = MakeListeningObject("a", received);
    GameObject* goB = MakeListeningObject("b", received);
    GameObject* goC = MakeListeningObject("c", received);
    Parent(*goA, *goRoot);
    Parent(*goB, *goA);
    Parent(*goC, *goRoot);
    Transform* root = GetTransform(*goRoot);
    Transform* a = GetTransform(*goA);
    Transform* b = GetTransform(*goB);
    Transform* c = GetTransform(*goC);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        Transform* sendFrom;
        ReceivedChanges expected;
    };
    const Quaternionf turned = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // Position counts 1, rotation 2 and scale 8. A child with no change of its own hears its
    // parent's bits plus 16: b gets 17 for a move of a, and 19 for a move and a turn. The rows run
    // in order on one tree, and several depend on values left by earlier ones.
    const Case cases[] = {
        {"local position", [&] { a->SetLocalPositionWithoutNotification(Vector3f(1, 0, 0)); }, root, {{"a", 1}, {"b", 17}}},
        {"local rotation and a sibling's scale",
         [&] {
             a->SetLocalRotationWithoutNotification(turned);
             c->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
         },
         root,
         {{"a", 2}, {"b", 19}, {"c", 8}}},
        // The topmost changed slot covers its subtree: b's own scale joins a's dispatch.
        {"nested changes",
         [&] {
             // The child is changed before its parent, yet the result must not depend on that: a
             // is reported first, and b gets one message with its own 8 joined to the 1 from a,
             // making 9.
             b->SetLocalScaleWithoutNotification(Vector3f(3, 1, 1));
             a->SetLocalPositionWithoutNotification(Vector3f(2, 0, 0));
         },
         root,
         {{"a", 1}, {"b", 9}}},
        {"world setters record nothing",
         [&] {
             // These setters do change what they store, as the checks after the loop confirm; they
             // just leave nothing pending, so a later send stays silent.
             b->SetPositionWithoutNotification(Vector3f(5, 5, 5));
             b->SetRotationWithoutNotification(turned);
             c->SetPositionAndRotationWithoutNotification(Vector3f(1, 2, 3), Quaternionf::identity());
         },
         root,
         {}},
        {"unchanged values record nothing",
         [&] {
             // Repeats the values that a and b hold from earlier rows. The rotation is passed at
             // twice its length and still counts as unchanged, so it must be normalised before it
             // is compared.
             a->SetLocalPositionWithoutNotification(Vector3f(2, 0, 0));
             a->SetLocalRotationWithoutNotification(turned * 2.0f);
             b->SetLocalScaleWithoutNotification(Vector3f(3, 1, 1));
         },
         root,
         {}},
        {"a send below the change finds nothing", [&] { a->SetLocalPositionWithoutNotification(Vector3f(7, 0, 0)); }, b, {}},
        {"a later send from above finds it", [] {}, root, {{"a", 1}, {"b", 17}}},
    };
    for (const Case& k : cases)
    {
        for (Transform* t : {root, a, b, c})
            t->SetHasChangedDeprecated(false);
        // Drops the messages of the previous row, and on the first pass whatever building the tree
        // may have sent.
        received.clear();
        k.change();
        EXPECT_TRUE(received.empty()) << k.what << ": nothing is sent before the send";
        // A send covers sendFrom and what lies below it, and uses up the changes it reports. A
        // change on a therefore survives a send from b and is delivered by the next row's send
        // from root, whose own change function is empty.
        k.sendFrom->SendTransformChangedToModifiedTransforms();
        EXPECT_EQ(received, k.expected) << k.what;
    }
    // The world setters stored their values and marked the subtree.
    ExpectNear(c->GetPosition(), glm::dvec3(1, 2, 3), 1e-5, "world position without notification");
    // The flag is cleared first, so finding it set afterwards can only come from this one call.
    b->SetHasChangedDeprecated(false);
    b->SetPositionWithoutNotification(Vector3f(6, 6, 6));
    ExpectNear(b->GetPosition(), glm::dvec3(6, 6, 6), 1e-4, "world position without notification");
    EXPECT_TRUE(b->GetHasChangedDeprecated());
    // An unchanged value leaves the has-changed flag alone.
    b->SetHasChangedDeprecated(false);
    b->SetLocalScaleWithoutNotification(b->GetLocalScale());
    EXPECT_FALSE(b->GetHasChangedDeprecated());
    DestroyGameObject(goRoot);
}

TEST(TransformOperations, LocalSettersDispatchOnlyWhatChanged)
{
    ReceivedChanges received;
    GameObject* go = MakeListeningObject("t", received);
    Transform* t = GetTransform(*go);
    // Sets the starting values for the table. The first row then differs from them only in x, 1
    // against 4.
    t->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(1, 1, 1));
    struct Case
    {
        const char* what;
        std::function<void()> change;
        ReceivedChanges expected;
        bool hasChanged;
    };
    // A TRS write reports position and rotation together, so a move alone gives 3. A scale change
    // adds 8 to that and gives 11, through SetLocalScale too, whereas the setter without
    // notification records just 8. Each row starts from the values the previous one left, so the
    // order matters.
    const Case cases[] = {
        {"TRS, position only", [&] { t->SetLocalTRS(Vector3f(4, 2, 3), Quaternionf::identity(), Vector3f(1, 1, 1)); }, {{"t", 3}}, true},
        {"TRS, rotation only (normalised first)",
         [&] { t->SetLocalTRS(Vector3f(4, 2, 3), Quaternionf(0, 0, 0, 2), Vector3f(1, 1, 1)); },
         {},
         false},
        {"TRS, scale", [&] { t->SetLocalTRS(Vector3f(4, 2, 3), Quaternionf::identity(), Vector3f(2, 1, 1)); }, {{"t", 11}}, true},
        {"TRS, nothing", [&] { t->SetLocalTRS(Vector3f(4, 2, 3), Quaternionf::identity(), Vector3f(2, 1, 1)); }, {}, false},
        {"scale", [&] { t->SetLocalScale(Vector3f(2, 2, 1)); }, {{"t", 11}}, true},
        {"scale unchanged", [&] { t->SetLocalScale(Vector3f(2, 2, 1)); }, {}, false},
        {"position with a local offset",
         [&] { t->SetPositionWithLocalOffset(Vector3f(0, 0, 0), Vector3f(1, 0, 0)); },
         {{"t", 1}},
         true},
    };
    for (const Case& k : cases)
    {
        received.clear();
        // Cleared before each row, because hasChanged describes what that row's call did and not
        // the calls before it.
        t->SetHasChangedDeprecated(false);
        k.change();
        EXPECT_EQ(received, k.expected) << k.what;
        EXPECT_EQ(t->GetHasChangedDeprecated(), k.hasChanged) << k.what;
    }
    EXPECT_EQ(t->GetTransformType(), 2) << "the scale type follows a TRS write";
    DestroyGameObject(go);
}

TEST(TransformOperations, AComponentAddedLaterHearsTransformChanges)
{
    // The tree is built before the listener arrives, so only the message mask can set its slot's bit.
    GameObject* parent = MakeGameObject("parent", true);
    GameObject* child = MakeGameObject("child", true);
    Parent(*child, *parent);
    GetTransform(*parent)->SetLocalPosition(Vector3f(1, 0, 0));
    TransformAccess access = GetTransform(*child)->GetTransformAccess();
    EXPECT_FALSE(GetInterestBit(*access.hierarchy, access.index));

    ReceivedChanges received;
    RecordingComponent* r = AddNew<RecordingComponent>(*child, "late");
    r->m_OnMessage = [&received](RecordingComponent& self, int, MessageData& data) { received.push_back({self.m_Label, data.intValue}); };
    // The access is fetched again after the component is added, so the check does not rely on the
    // earlier hierarchy pointer and index still naming the child's slot.
    access = GetTransform(*child)->GetTransformAccess();
    EXPECT_TRUE(GetInterestBit(*access.hierarchy, access.index));
    // A new position is needed, since writing (1, 0, 0) again would send nothing. The child itself
    // did not change, so it hears 17: the move of its parent with 16 added.
    GetTransform(*parent)->SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_EQ(received, (ReceivedChanges{{"late", 17}}));

    // Removing the only listener clears the bit again.
    child->RemoveComponentAtIndex(child->GetComponentIndex(r));
    access = GetTransform(*child)->GetTransformAccess();
    EXPECT_FALSE(GetInterestBit(*access.hierarchy, access.index));
    received.clear();
    GetTransform(*parent)->SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_TRUE(received.empty());
    // RemoveComponentAtIndex only detaches the component, so it no longer goes away with the game
    // object and is destroyed by hand.
    DestroySingleObject(r);
    DestroyGameObject(parent);
}

TEST(TransformOperations, CheckConsistencyRepairsChildLists)
{
    // Raw links as a damaged file could leave them; each case checks the lists after the repair of
    // `checked` and the errors logged.
    struct Links
    {
        Transform* p = NewObject<Transform>();
        Transform* q = NewObject<Transform>();
        Transform* x = NewObject<Transform>();
        // Some cases leave loops or one-sided links behind. Both directions are cut on the three
        // transforms first, and only then are they destroyed, so destruction never follows a
        // damaged link.
        ~Links()
        {
            for (Transform* t : {p, q, x})
            {
                t->ClearChildrenInternal();
                t->SetParentLinkInternal(NULL);
            }
            for (Transform* t : {x, q, p})
                DestroySingleObject(t);
        }
    };
    struct Case
    {
        const char* what;
        std::function<Transform*(Links&)> damage;  // returns the transform to check
        std::function<void(Links&)> expect;
        const char* error;
        int errors;
    };
    // Where the two sides disagree, the child's father link decides: a missing list entry is added
    // and a wrong one is removed. The exception is a father link that closes a loop, which is
    // itself cleared.
    const Case cases[] = {
        {"a father that does not list its child gets it",
         [](Links& l) {
             l.x->SetParentLinkInternal(l.p);
             return l.x;
         },
         [](Links& l) {
             ASSERT_EQ(l.p->GetChildrenCount(), 1);
             EXPECT_EQ(&l.p->GetChild(0), l.x);
         },
         "", 0},
        {"a null child",
         [](Links& l) {
             // The null goes in ahead of x, so the repair has to close the gap: x must end up at
             // index 0.
             l.p->AppendChildInternal(NULL);
             l.x->SetParentLinkInternal(l.p);
             l.p->AppendChildInternal(l.x);
             return l.p;
         },
         [](Links& l) {
             ASSERT_EQ(l.p->GetChildrenCount(), 1);
             EXPECT_EQ(&l.p->GetChild(0), l.x);
         },
         "CheckConsistency: Transform child can't be loaded", 1},
        {"a child of another parent",
         [](Links& l) {
             // x and q agree with each other, so only p's extra entry is wrong. The repair of p
             // must leave q's list alone.
             l.x->SetParentLinkInternal(l.q);
             l.q->AppendChildInternal(l.x);
             l.p->AppendChildInternal(l.x);
             return l.p;
         },
         [](Links& l) {
             EXPECT_EQ(l.p->GetChildrenCount(), 0);
             EXPECT_EQ(l.q->GetChildrenCount(), 1);
         },
         "CheckConsistency: Transform child has another parent", 1},
        {"a child listed three times",
         [](Links& l) {
             l.x->SetParentLinkInternal(l.p);
             l.q->SetParentLinkInternal(l.p);
             // The list is x, q, x, x. The first mention of x is kept and the later two go,
             // leaving x, q in their old order, and the two removals produce a single error.
             for (Transform* t : {l.x, l.q, l.x, l.x})
                 l.p->AppendChildInternal(t);
             return l.p;
         },
         [](Links& l) {
             ASSERT_EQ(l.p->GetChildrenCount(), 2);
             EXPECT_EQ(&l.p->GetChild(0), l.x);
             EXPECT_EQ(&l.p->GetChild(1), l.q);
         },
         "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", 1},
        {"a father below the child is not given it (that would close a loop)",
         [](Links& l) {
             // p and x are each other's father, but only p lists a child. Checking p clears its
             // own father link and keeps x as its child, which leaves a plain tree without logging
             // anything.
             l.p->AppendChildInternal(l.x);
             l.x->SetParentLinkInternal(l.p);
             l.p->SetParentLinkInternal(l.x);
             return l.p;
         },
         [](Links& l) {
             EXPECT_EQ(l.p->GetParent(), (Transform*)NULL);
             EXPECT_EQ(l.x->GetChildrenCount(), 0);
             EXPECT_EQ(l.p->GetChildrenCount(), 1);
         },
         "", 0},
        {"its own father", [](Links& l) {
             l.x->SetParentLinkInternal(l.x);
             return l.x;
         },
         [](Links& l) {
             EXPECT_EQ(l.x->GetParent(), (Transform*)NULL);
             EXPECT_EQ(l.x->GetChildrenCount(), 0);
         },
         "", 0},
    };
    for (const Case& k : cases)
    {
        Links links;
        Transform* checked = k.damage(links);
        // Starts capturing after the damage is done, so only what the repair logs is counted. It
        // is also destroyed before links, so the cleanup there is not captured.
        LogCapture log;
        checked->CheckConsistency();
        k.expect(links);
        EXPECT_EQ((int)log.Entries().size(), k.errors) << k.what;
        // Rows that expect no errors have no message to look for; the total count above already
        // covers them.
        if (k.errors > 0)
        {
            EXPECT_EQ(log.Count(k.error), k.errors) << k.what;
        }
    }
}

TEST(TransformOperations, OffsetsOrderWorldScaleAndSnapping)
{
    std::mt19937 rng(11);
    std::vector<Transform*> all = RandomForest(rng, 12, 2);
    for (Transform* t : all)
    {
        // The local point lands on the requested world point.
        const Vector3f offset(0.5f, -1.0f, 2.0f), target(3.0f, 1.0f, -2.0f);
        // The call returns where the transform would have to be for offset to land on target. The
        // world distance from the transform to its offset point does not change when it moves, so
        // the new position minus the old one plus the current offset point must give target.
        ExpectNear(t->TransformPointWithLocalOffset(target, offset) - t->GetPosition() + t->TransformPoint(offset),
                   G(target), 1e-4, "offset formula");
        // Moves the transform for real, and its children with it. Later passes are unaffected,
        // because each one takes its expectations from the current values.
        t->SetPositionWithLocalOffset(target, offset);
        ExpectNear(t->TransformPoint(offset), G(target), 1e-3, "SetPositionWithLocalOffset");

        // World scale: the world rotation undone from the world rotation-and-scale matrix.
        glm::dmat3 expected = glm::transpose(glm::mat3_cast(glm::normalize(G(t->GetRotation())))) * glm::dmat3(WorldMatrix(*t));
        // World scale is a full matrix because a rotation below a non-uniform scale causes shear,
        // which shows up outside the diagonal. The lossy version checked next keeps only the three
        // diagonal values.
        Matrix3x3f scale = t->GetWorldScale();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(scale.Get(r, c), expected[c][r], 1e-4);
        ExpectNear(t->GetWorldScaleLossy(), glm::dvec3(expected[0][0], expected[1][1], expected[2][2]), 1e-4, "lossy");

        Matrix4x4f filled;
        // Filled with 7 beforehand, so an element the function forgets to write shows up. The
        // bottom row is then compared exactly, as it must be set rather than calculated.
        std::fill(filled.m_Data, filled.m_Data + 16, 7.0f);
        ExpectNear(t->GetLocalToWorldMatrix(filled), WorldMatrix(*t), 1e-4, "filled matrix");
        EXPECT_EQ(filled.Get(3, 0), 0.0f);
        EXPECT_EQ(filled.Get(3, 3), 1.0f);

        Transform* parent = t->GetParent();
        // The order is the index in the parent's child list; a root reports 0.
        EXPECT_EQ(t->GetOrder(), parent ? parent->Find(t) : 0);
    }
    EXPECT_EQ(all[0]->GetOrder(), 0);

    // Serialized values pushed into the slot.
    Transform* t = all.back();
    // A round trip through the serialized fields and back into a new slot, on a transform that
    // still has its parent.
    t->ClearTransformHierarchyAndApplyToSerializedData();
    t->EnsureTransformHierarchyExists();
    Transform* fresh = NewObject<Transform>();
    fresh->EnsureTransformHierarchyExists();
    // Resets while the slot exists and then copies the serialized values into it. A scale other
    // than 1 afterwards would mean the two copies had drifted apart.
    fresh->Reset();
    fresh->ApplySerializedToRuntimeData();
    EXPECT_EQ(fresh->GetLocalScale(), Vector3f(1, 1, 1));

    // Snapping: float noise around whole numbers goes, tiny values become 0, the rest stays.
    struct Snap
    {
        float in, out;
    };
    // 1.000004 is 4e-6 from 1 and snaps, while 1.0001 is 1e-4 away and stays. 3e7 lies beyond the
    // range where floats have fractions, so it is already whole and must come through unchanged.
    const Snap snaps[] = {{1.000004f, 1.0f}, {-2.999995f, -3.0f}, {1e-8f, 0.0f}, {-1e-8f, 0.0f}, {0.5f, 0.5f},
                          {1.0001f, 1.0001f}, {3e7f, 3e7f}, {-0.999995f, -1.0f}};
    for (const Snap& s : snaps)
    {
        // The same input goes into a position and a scale component, so both are held to the same
        // snapping rule.
        fresh->SetLocalTRS(Vector3f(s.in, 0, 0), Quaternionf::identity(), Vector3f(1, 1, s.in));
        // The write above may set the flag, so it is cleared to make the last check speak for the
        // snapping alone: the flag is set only when a value really changed.
        fresh->SetHasChangedDeprecated(false);
        fresh->MakeEditorValuesLookNice();
        EXPECT_EQ(fresh->GetLocalPosition().x, s.out) << s.in;
        EXPECT_EQ(fresh->GetLocalScale().z, s.out) << s.in;
        EXPECT_EQ(fresh->GetHasChangedDeprecated(), s.in != s.out) << s.in;
    }
    DestroySingleObject(fresh);
    DestroyOperationsForest(all);
}
