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

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
glm::dvec3 G(const Vector3f& v) { return glm::dvec3(v.x, v.y, v.z); }
glm::dquat G(const Quaternionf& q) { return glm::dquat(q.w, q.x, q.y, q.z); }

glm::dmat4 LocalMatrix(Transform& t)
{
    return glm::translate(glm::dmat4(1.0), G(t.GetLocalPosition())) * glm::mat4_cast(glm::normalize(G(t.GetLocalRotation()))) *
           glm::scale(glm::dmat4(1.0), G(t.GetLocalScale()));
}

glm::dmat4 WorldMatrix(Transform& t)
{
    return t.GetParent() ? WorldMatrix(*t.GetParent()) * LocalMatrix(t) : LocalMatrix(t);
}

// A direction only rotates, and mirrors along each negative scale axis of each level.
glm::dmat3 DirectionMatrix(Transform& t)
{
    glm::dvec3 s = G(t.GetLocalScale());
    glm::dmat3 level = glm::mat3_cast(glm::normalize(G(t.GetLocalRotation()))) *
                       glm::dmat3(glm::dvec3(std::signbit(s.x) ? -1 : 1, 0, 0), glm::dvec3(0, std::signbit(s.y) ? -1 : 1, 0),
                                  glm::dvec3(0, 0, std::signbit(s.z) ? -1 : 1));
    return t.GetParent() ? DirectionMatrix(*t.GetParent()) * level : level;
}

void ExpectNear(const Vector3f& actual, const glm::dvec3& expected, double tolerance, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i]))) << what << " component " << i;
}

void ExpectNear(const Matrix4x4f& actual, const glm::dmat4& expected, double tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_NEAR(actual.Get(r, c), expected[c][r], tolerance * std::max(1.0, std::fabs(expected[c][r])))
                << what << " row " << r << " column " << c;
}

Quaternionf OperationsRandomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    return Normalize(Quaternionf(n(rng), n(rng), n(rng), n(rng)));
}

// count transforms, each under a random earlier one (the first few stay roots); scales are
// non-uniform and sometimes mirrored.
std::vector<Transform*> RandomForest(std::mt19937& rng, int count, int roots)
{
    std::uniform_real_distribution<float> pos(-2.0f, 2.0f), scale(0.6f, 1.5f), coin(0.0f, 1.0f);
    std::vector<Transform*> all;
    for (int i = 0; i < count; ++i)
    {
        Transform* t = NewObject<Transform>();
        if (i >= roots)
            t->SetParent(all[std::uniform_int_distribution<int>(0, i - 1)(rng)], Transform::kLocalPositionStays);
        else
            t->EnsureTransformHierarchyExists();
        Vector3f s(scale(rng) * (coin(rng) < 0.25f ? -1.0f : 1.0f), scale(rng) * (coin(rng) < 0.25f ? -1.0f : 1.0f), scale(rng));
        t->SetLocalTRS(Vector3f(pos(rng), pos(rng), pos(rng)), OperationsRandomRotation(rng), s);
        all.push_back(t);
    }
    return all;
}

void DestroyOperationsForest(std::vector<Transform*>& all)
{
    for (size_t i = all.size(); i-- > 0;)
        DestroySingleObject(all[i]);
    all.clear();
}

// Wraps an angle difference in degrees into (-180, 180].
double AngleDifference(double a, double b)
{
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
        glm::dmat4 world = WorldMatrix(t);
        glm::dmat4 inverse = glm::inverse(world);
        glm::dmat3 direction = DirectionMatrix(t);
        Vector3f p(u(rng), u(rng), u(rng)), v(u(rng), u(rng), u(rng));

        ExpectNear(t.TransformPoint(p), glm::dvec3(world * glm::dvec4(G(p), 1.0)), 1e-4, at + " TransformPoint");
        ExpectNear(t.TransformVector(v), glm::dvec3(world * glm::dvec4(G(v), 0.0)), 1e-4, at + " TransformVector");
        ExpectNear(t.TransformDirection(v), direction * G(v), 1e-4, at + " TransformDirection");
        ExpectNear(t.InverseTransformPoint(p), glm::dvec3(inverse * glm::dvec4(G(p), 1.0)), 1e-3, at + " InverseTransformPoint");
        ExpectNear(t.InverseTransformVector(v), glm::dvec3(inverse * glm::dvec4(G(v), 0.0)), 1e-3, at + " InverseTransformVector");
        ExpectNear(t.InverseTransformDirection(v), glm::transpose(direction) * G(v), 1e-4, at + " InverseTransformDirection");
        // Directions keep their length; points go there and back.
        ASSERT_NEAR(Magnitude(t.TransformDirection(v)), Magnitude(v), 1e-4) << at;
        ExpectNear(t.InverseTransformPoint(t.TransformPoint(p)), G(p), 1e-3, at + " round trip");

        ExpectNear(t.GetWorldToLocalMatrix(), inverse, 1e-3, at + " GetWorldToLocalMatrix");
        Vector3f position;
        Quaternionf rotation;
        t.GetPositionAndRotation(position, rotation);
        ExpectNear(position, G(t.GetPosition()), 0.0, at + " GetPositionAndRotation");
        ASSERT_EQ(rotation, t.GetRotation()) << at;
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
    parent->SetLocalScale(Vector3f(-2, 1, 1));
    EXPECT_EQ(child->TransformDirection(Vector3f(1, 0, 0)), Vector3f(-1, 0, 0));
    EXPECT_EQ(child->InverseTransformDirection(Vector3f(-1, 0, 0)), Vector3f(1, 0, 0));
    // A zero scale component leaves that component undivided.
    parent->SetLocalScale(Vector3f(0, 1, 1));
    parent->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(child->InverseTransformPoint(Vector3f(4, 2, 0)), Vector3f(3, 2, 0));
    EXPECT_EQ(child->InverseTransformVector(Vector3f(4, 2, 0)), Vector3f(4, 2, 0));
    // A singular 3x3 part is inverted as identity: only the translation is undone.
    Matrix4x4f m = child->GetWorldToLocalMatrix();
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
    typedef void (*Extract)(const glm::dmat4&, double&, double&, double&);
    struct OrderCase
    {
        math::RotationOrder order;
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
    std::uniform_real_distribution<float> outer(-179.0f, 179.0f), middle(-85.0f, 85.0f);
    Transform* t = NewObject<Transform>();
    t->EnsureTransformHierarchyExists();
    for (const OrderCase& c : orders)
    {
        for (int i = 0; i < 25; ++i)
        {
            Vector3f degrees;
            degrees[c.axes[0]] = outer(rng);
            degrees[c.axes[1]] = middle(rng);
            degrees[c.axes[2]] = outer(rng);
            const std::string at = "order " + std::to_string(c.order) + " case " + std::to_string(i);
            double r[3];
            for (int k = 0; k < 3; ++k)
                r[k] = glm::radians((double)degrees[c.axes[k]]);
            glm::dmat4 expected = c.compose(r[0], r[1], r[2]);

            t->SetLocalEulerAngles(degrees, c.order);
            glm::dmat4 actual = glm::mat4_cast(G(t->GetLocalRotation()));
            for (int col = 0; col < 3; ++col)
                for (int row = 0; row < 3; ++row)
                    ASSERT_NEAR(actual[col][row], expected[col][row], 1e-5) << at;

            // Reading back gives the angles glm extracts from the same matrix.
            Vector3f back = t->GetLocalEulerAngles(c.order);
            double e[3];
            c.extract(actual, e[0], e[1], e[2]);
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
    Transform& t = *all.back();
    Vector3f before = t.GetPosition();
    glm::dquat rotation = G(t.GetRotation());
    t.RotateAround(Vector3f(0, 0, 2), 0.5f);
    glm::dquat expected = glm::angleAxis(0.5, glm::dvec3(0, 0, 1)) * rotation;
    EXPECT_NEAR(std::fabs(glm::dot(G(t.GetRotation()), expected)), 1.0, 1e-5);
    ExpectNear(t.GetPosition(), G(before), 1e-4, "position kept");

    glm::dquat local = G(t.GetLocalRotation());
    t.RotateAroundLocal(Vector3f(0, 3, 0), -1.0f);
    EXPECT_NEAR(std::fabs(glm::dot(G(t.GetLocalRotation()), glm::angleAxis(-1.0, glm::dvec3(0, 1, 0)) * local)), 1.0, 1e-5);
    // An axis with squared length at most 1e-5 turns nothing.
    Quaternionf kept = t.GetLocalRotation();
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
    r->m_OnMessage = [&received](RecordingComponent&, int, MessageData& data) { received.push_back(data.intValue); };
    ListenToTransformChanges(*r);
    Transform* t = GetTransform(*go);
    t->SetPositionAndRotation(Vector3f(1, 0, 0), Quaternionf::identity());
    EXPECT_EQ(received, std::vector<int>{kChangePosition | kChangeRotation});
    received.clear();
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
        a.hierarchy->localTRS[a.index].SetPosition(c.position);
        a.hierarchy->localTRS[a.index].rotation = c.rotation;
        a.hierarchy->localTRS[a.index].SetScale(c.scale);
        t->ClearTransformHierarchyAndApplyToSerializedData();
        t->CheckConsistency();
        EXPECT_EQ(t->GetLocalPosition(), c.expectedPosition) << "case " << i;
        EXPECT_EQ(t->GetLocalScale(), c.expectedScale) << "case " << i;
        Quaternionf q = t->GetLocalRotation();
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
    Parent(*armOff, *root);
    Parent(*finger, *armOff);
    Parent(*arm, *root);
    Parent(*hand, *arm);
    Parent(*c, *slashed);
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
        Transform* found = k.from ? k.from->FindByPath(k.path, k.activeOnly) : FindTransformByRootPath(k.path);
        EXPECT_EQ(found, k.expected) << (k.from ? k.from->GetName() : "roots") << " \"" << k.path << "\" activeOnly "
                                     << k.activeOnly;
    }

    EXPECT_EQ(R->FindDescendantByName("PathRoot"), R);
    EXPECT_EQ(R->FindDescendantByName("Finger"), F);
    EXPECT_EQ(R->FindDescendantByName("PathHand"), H);
    EXPECT_EQ(R->FindDescendantByName("Arm"), A0);
    EXPECT_EQ(A1->FindDescendantByName("Finger"), (Transform*)NULL);

    EXPECT_EQ(BuildTransformPath(*H, R), "Arm/PathHand");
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
    for (const AppendCase& k : {AppendCase{"", "Cube", "Cube"}, AppendCase{"Root/Arm", "Hand", "Root/Arm/Hand"},
                                AppendCase{"Root", "", "Root/"}})
    {
        QorvaStr path(k.path);
        AppendToTransformPath(path, k.name);
        EXPECT_EQ(path, k.expected);
    }

    EXPECT_EQ(GetTransformDepth(*R), 0);
    EXPECT_EQ(GetTransformDepth(*H), 2);
    EXPECT_TRUE(IsTransformOrDescendantOf(H, R));
    EXPECT_TRUE(IsTransformOrDescendantOf(H, H));
    EXPECT_FALSE(IsTransformOrDescendantOf(R, H));
    EXPECT_FALSE(IsTransformOrDescendantOf(H, A0));
    EXPECT_EQ(A1->FindPreviousSibling(), A0);
    EXPECT_EQ(A0->FindPreviousSibling(), (Transform*)NULL);
    EXPECT_EQ(R->FindPreviousSibling(), (Transform*)NULL);

    for (GameObject* go : {root, cube, slashed})
        DestroyGameObject(go);
}
