/*
 * Checks the transform tree from several sides: the packed slot arrays behind each tree, the
 * world-space maths, the change messages, re-parenting and the repair of loaded links. The helpers
 * at the top build random trees, recompute world matrices in double precision by walking parent
 * links, and compare the slot arrays with those links. Tests reach the packed data through a
 * TransformAccess, a hierarchy pointer with a slot index, and some write marks or pending changes
 * straight into it. Message tests record label and flags in a local vector, cleared after set-up
 * because parenting can send messages as well. Each test makes its own objects and destroys them
 * before it ends.
 */
#include "Objects/Tests/TestSupport.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformDepthLimit.h"
#include "Objects/Transform/TransformWorldMath.h"
#include "Math/Rotations.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <cstring>
#include <vector>

namespace
{
typedef std::array<double, 16> Matrix4d;  // column-major, like Matrix4x4f

// Builds translation times rotation times scale as the reference for the float code. The
// quaternion is normalised again in double, so the float rounding left in a stored rotation does
// not count as a scale. A quaternion of length zero would divide by zero here, so callers must
// pass a real rotation.
Matrix4d TRSDouble(const Vector3f& p, const Quaternionf& qf, const Vector3f& s)
{
    double x = qf.x, y = qf.y, z = qf.z, w = qf.w;
    double n = std::sqrt(x * x + y * y + z * z + w * w);
    x /= n; y /= n; z /= n; w /= n;
    double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    Matrix4d m{};
    // Scale multiplies whole columns, which is the same as scaling before rotating. Element (row,
    // c) sits at row + c * 4, so the translation fills 12 to 14, and the zeroed start leaves the
    // bottom row at 0 0 0 1.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[row + c * 4] = r[row][c] * s[c];
    m[12] = p.x; m[13] = p.y; m[14] = p.z; m[15] = 1;
    return m;
}

// Plain column-major product a * b: applied to a point, b acts first and a second. The sums rely
// on m starting at zero.
Matrix4d Multiply(const Matrix4d& a, const Matrix4d& b)
{
    Matrix4d m{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                m[row + c * 4] += a[row + k * 4] * b[k + c * 4];
    return m;
}

// Recurses up the parent links and reads only local values, so the result depends on neither the
// packed slots nor the world-space code under test. The parent's matrix stands on the left because
// the local transform is applied first.
Matrix4d WorldDouble(Transform& t)
{
    Matrix4d local = TRSDouble(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    return t.GetParent() ? Multiply(WorldDouble(*t.GetParent()), local) : local;
}

// The tolerance is absolute for expected values up to 1 and relative above that: with 1e-5, an
// expected 50 may be off by 5e-4, while an expected 0.001 may still be off by 1e-5. A failed
// ASSERT leaves only this helper, so the calling test runs on.
void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4d& expected, double tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        ASSERT_NEAR(actual.m_Data[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i]))) << what << " element " << i;
}

// Four independent normal deviates, normalised, give a direction spread evenly over the unit
// sphere in four dimensions, and so rotations without a preferred axis.
Quaternionf RandomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    return Normalize(Quaternionf(n(rng), n(rng), n(rng), n(rng)));
}

Transform* NewTransform() { return NewObject<Transform>(); }

// Builds count transforms under random parents; each new one joins an earlier one or stays a root.
std::vector<Transform*> RandomForest(std::mt19937& rng, int count, int roots, bool uniformScale)
{
    // Scales near 1 keep products along a deep chain from exploding or vanishing, which would
    // swamp the comparison tolerances. In the non-uniform case x and z are each negated about one
    // time in five, so chains with odd and even numbers of mirrors both turn up; the uniform case
    // has no mirrors.
    std::uniform_real_distribution<float> pos(-1.0f, 1.0f), scale(0.7f, 1.3f), sign(0.0f, 1.0f);
    std::vector<Transform*> all;
    for (int i = 0; i < count; ++i)
    {
        Transform* t = NewTransform();
        Vector3f s;
        if (uniformScale)
            s = Vector3f(1, 1, 1) * scale(rng);
        else
            s = Vector3f(scale(rng) * (sign(rng) < 0.2f ? -1.0f : 1.0f), scale(rng), scale(rng) * (sign(rng) < 0.2f ? -1.0f : 1.0f));
        if (i >= roots)
        {
            // The parent is drawn from the transforms already made, so no cycle can form and a
            // parent has a lower index than its child. The range 0 to i - 1 needs i of at least 1,
            // so roots must be 1 or more.
            std::uniform_int_distribution<int> pick(0, i - 1);
            t->SetParent(all[pick(rng)], Transform::kLocalPositionStays);
        }
        // Written after parenting, so these are the final local values whatever SetParent did to
        // the earlier ones.
        t->SetLocalTRS(Vector3f(pos(rng), pos(rng), pos(rng)), RandomRotation(rng), s);
        all.push_back(t);
    }
    return all;
}

// Walks the vector from its back. RandomForest appends a child after its parent, so an untouched
// forest loses children before parents; a test that re-parents has to restore that condition
// itself.
void DestroyForest(std::vector<Transform*>& all)
{
    // Leaves first keeps the hierarchy's bookkeeping exercised on every removal.
    for (size_t i = all.size(); i-- > 0;)
        DestroySingleObject(all[i]);
    all.clear();
}

// Pre-order walk over the object links: a transform comes before its children, and children follow
// in sibling order. It appends to out without clearing it, so callers pass an empty vector.
void CollectDepthFirst(Transform& t, std::vector<Transform*>& out)
{
    out.push_back(&t);
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        CollectDepthFirst(t.GetChild(i), out);
}

// Checks every packed invariant of t's tree against the object links.
void ExpectHierarchyConsistent(Transform& anyMember)
{
    // Any member will do, because the check starts again from the root, whose slot must be 0. The
    // hierarchy is held by reference throughout, so nothing in here may re-parent or resize the
    // tree.
    Transform& root = anyMember.GetRoot();
    TransformAccess ra = root.GetTransformAccess();
    const TransformHierarchy& h = *ra.hierarchy;
    ASSERT_EQ(ra.index, 0u);
    std::vector<Transform*> order;
    CollectDepthFirst(root, order);
    ASSERT_EQ(h.subtreeSizes[0], order.size());
    // Walks two orders side by side: the one from the object links and the chain of nextSlots
    // starting at slot 0. Slot numbers need not rise along the chain; only the links define the
    // order. The head has -1 as its previous slot.
    int32_t s = 0, previous = -1;
    for (size_t i = 0; i < order.size(); ++i)
    {
        // Guards the array reads below: a chain that ends too early gives s = -1 here, before it
        // is used as an index.
        ASSERT_GE(s, 0);
        ASSERT_EQ(h.transforms[s], order[i]) << "depth-first position " << i;
        ASSERT_EQ(h.previousSlots[s], previous);
        TransformAccess a = order[i]->GetTransformAccess();
        ASSERT_EQ(a.hierarchy, &h);
        ASSERT_EQ(a.index, (uint32_t)s);
        Transform* parent = order[i]->GetParent();
        ASSERT_EQ(h.parentSlots[s], parent ? (int32_t)parent->GetTransformAccess().index : -1);
        // A subtree size counts the transform itself, so a leaf holds 1 and a parent with two leaf
        // children holds 3.
        std::vector<Transform*> sub;
        CollectDepthFirst(*order[i], sub);
        ASSERT_EQ(h.subtreeSizes[s], sub.size());
        previous = s;
        s = h.nextSlots[s];
    }
    // After the last transform the chain must end as well; any other value would mean slots linked
    // in that no object owns.
    ASSERT_EQ(s, -1);
    // Unused slots form a second doubly linked list in the same two arrays, starting at
    // firstFreeSlot. The count is checked against the capacity on each step, so a list that loops
    // back on itself fails instead of running forever.
    uint32_t freeCount = 0;
    previous = -1;
    for (int32_t f = h.firstFreeSlot; f >= 0; f = h.nextSlots[f])
    {
        ASSERT_EQ(h.previousSlots[f], previous);
        previous = f;
        ASSERT_LE(++freeCount, h.capacity);
    }
    // Each slot is either used or free. With 3 transforms in a hierarchy of capacity 6, exactly 3
    // slots must be on the free list.
    ASSERT_EQ(freeCount + order.size(), h.capacity);
}
}  // namespace

TEST(TransformType, FromLocalScale)
{
    struct Case { Vector3f scale; int type; };
    // The expected values show the rules: 0 for a scale of one within a small tolerance (0.00005
    // off passes, 0.0002 does not), 1 for equal components, 2 for unequal ones, and 6, which is 2
    // plus 4, for an odd number of negative components. Two negatives cancel, so (-1, -1, 1) is 2.
    // The sign bit decides, so -0.0 counts as negative, while three plain zeros are merely equal.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0},
        {Vector3f(1.00005f, 1, 0.99995f), 0},
        {Vector3f(2, 2, 2), 1},
        {Vector3f(0.5f, 0.5f, 0.5f), 1},
        {Vector3f(1.0002f, 1.0002f, 1.0002f), 1},
        {Vector3f(1, 1, 1.0002f), 2},
        {Vector3f(1, 2, 1), 2},
        {Vector3f(-1, 1, 1), 6},
        {Vector3f(-1, -1, -1), 6},
        {Vector3f(-1, -1, 1), 2},
        {Vector3f(-2, -2, 2), 2},
        {Vector3f(-0.0f, 1, 1), 6},
        {Vector3f(0, 0, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeTransformType(c.scale), c.type) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST(TransformType, CombinesAncestors)
{
    struct Case { Vector3f parent, child; int combined; };
    // The child's type covers its whole chain. Uniform above uniform stays 1 and anything above or
    // below a non-uniform scale carries the 2. Mirrors combine by parity: 6 over 6 leaves 2, since
    // the 4 cancels but the 2 stays.
    const Case cases[] = {
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0},
        {Vector3f(2, 2, 2), Vector3f(1, 1, 1), 1},
        {Vector3f(2, 2, 2), Vector3f(3, 3, 3), 1},
        {Vector3f(1, 2, 3), Vector3f(2, 2, 2), 2},
        {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), 6},
        {Vector3f(-1, 1, 1), Vector3f(1, -1, 1), 2},  // two mirrors cancel
        {Vector3f(2, 2, 2), Vector3f(-1, 1, 1), 6},
    };
    for (const Case& c : cases)
    {
        Transform* parent = NewTransform();
        Transform* child = NewTransform();
        // Parented while both are still at their defaults, then scaled, so keeping the world pose
        // during SetParent cannot alter the local scales under test.
        child->SetParent(parent);
        parent->SetLocalScale(c.parent);
        child->SetLocalScale(c.child);
        EXPECT_EQ(child->GetTransformType(), c.combined);
        DestroySingleObject(child);
        DestroySingleObject(parent);
    }
}

TEST(TransformChangeDispatch, FlagsPerSlot)
{
    // root -> a -> b, and root -> c; everyone listens.
    GameObject* goRoot = MakeGameObject("root", true);
    GameObject* goA = MakeGameObject("a", true);
    GameObject* goB = MakeGameObject("b", true);
    GameObject* goC = MakeGameObject("c", true);
    std::vector<std::pair<std::string, int>> received;
    for (GameObject* go : {goRoot, goA, goB, goC})
    {
        RecordingComponent* r = AddNew<RecordingComponent>(*go, go->GetName());
        // The handler holds received by reference, so the vector must outlive the listening
        // objects; they are destroyed at the end of the test, while it is still in scope.
        r->m_OnMessage = [&received](RecordingComponent& self, int, MessageData& data) {
            received.push_back({self.m_Label, data.intValue});
            EXPECT_EQ(data.type, 100000);
        };
        ListenToTransformChanges(*r);
    }
    Transform* root = GetTransform(*goRoot);
    GetTransform(*goA)->SetParent(root);
    GetTransform(*goB)->SetParent(GetTransform(*goA));
    GetTransform(*goC)->SetParent(root);

    // An action and the messages it must cause, in order of arrival: the changed transform first,
    // then its descendants depth first. The cases run one after another on the same four objects,
    // so each starts from the state the previous one left.
    struct Case
    {
        std::function<void()> action;
        std::vector<std::pair<std::string, int>> expected;
    };
    // Flags add up. Moving root sends it 1, and those below get 1 plus 16 for an inherited change,
    // which is 17. Turning a sends it 2, but b is both moved and turned by it, so b gets 1 + 2 +
    // 16 = 19. A new sibling index concerns only the moved transform, so a hears nothing when c
    // goes first.
    const Case cases[] = {
        {[&] { root->SetLocalPosition(Vector3f(1, 2, 3)); }, {{"root", 1}, {"a", 17}, {"b", 17}, {"c", 17}}},
        {[&] { GetTransform(*goA)->SetLocalRotation(Quaternionf(0, 1, 0, 0)); }, {{"a", 2}, {"b", 19}}},
        // A scale moves and turns what lies below: all three flags.
        {[&] { GetTransform(*goB)->SetLocalScale(Vector3f(2, 2, 2)); }, {{"b", 11}}},
        // b has a pending change of its own when a moves: ChangeInherited is dropped for it.
        {[&] {
             TransformAccess b = GetTransform(*goB)->GetTransformAccess();
             b.hierarchy->pendingChanges[b.index] = kChangeScale;
             GetTransform(*goA)->SendTransformChanged(kChangePosition | kChangeParent);
         },
         {{"a", 65}, {"b", 64 | 1 | 8}}},
        {[&] { GetTransform(*goC)->SetSiblingIndex(0); }, {{"c", 256}}},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        received.clear();
        c.action();
        EXPECT_EQ(received, c.expected) << "case " << i++;
    }

    // A game object that stops listening is left out.
    TransformAccess a = GetTransform(*goA)->GetTransformAccess();
    // Clearing the bit for a must silence a alone. The dispatch still has to pass through its slot
    // to b, which hears of the inherited move as before.
    SetInterestBit(*a.hierarchy, a.index, false);
    received.clear();
    GetTransform(*goA)->SetLocalPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(received, (std::vector<std::pair<std::string, int>>{{"b", 17}}));
    for (GameObject* go : {goB, goA, goC, goRoot})
        DestroyGameObject(go);
}

TEST(TransformChangeDispatch, RootPoseWritesAndLeafDispatch)
{
    // A lone root, and a root with one child; everyone listens.
    GameObject* goLone = MakeGameObject("lone", true);
    GameObject* goRoot = MakeGameObject("root", true);
    GameObject* goChild = MakeGameObject("child", true);
    std::vector<std::pair<std::string, int>> received;
    for (GameObject* go : {goLone, goRoot, goChild})
    {
        RecordingComponent* r = AddNew<RecordingComponent>(*go, go->GetName());
        r->m_OnMessage = [&received](RecordingComponent& self, int, MessageData& data) { received.push_back({self.m_Label, data.intValue}); };
        ListenToTransformChanges(*r);
    }
    Transform* lone = GetTransform(*goLone);
    Transform* root = GetTransform(*goRoot);
    Transform* child = GetTransform(*goChild);
    child->SetParent(root);
    child->SetLocalPosition(Vector3f(0, 0, 1));

    // Stored as the general path stores them: the rotation normalised, the world pose the local one.
    const Vector3f p(1.5f, -2.0f, 3.25f);
    // Deliberately not of unit length (the squares add up to 1.31), so the stored rotation differs
    // from the one passed in.
    const Quaternionf q(0.3f, -0.4f, 0.5f, 0.9f);
    received.clear();
    lone->SetPositionAndRotation(p, q);
    EXPECT_EQ(received, (std::vector<std::pair<std::string, int>>{{"lone", 3}}));
    EXPECT_TRUE(lone->GetLocalPosition() == p);
    EXPECT_TRUE(lone->GetLocalRotation() == NormalizeRotationSafe(q));
    received.clear();
    // The same unnormalised q goes in again. It counts as unchanged only because the comparison is
    // with the normalised form; comparing the raw input with the stored value would report a
    // change every time.
    lone->SetPositionAndRotation(p, q);
    EXPECT_TRUE(received.empty()) << "an unchanged pose sends nothing";
    lone->SetPositionAndRotation(p, Quaternionf(0, 0, 0, 0));
    EXPECT_TRUE(lone->GetLocalRotation() == Quaternionf::identity());

    // The child of a moved root inherits the change and follows in world space.
    received.clear();
    // A quarter turn about y carries the child's local (0, 0, 1) to (1, 0, 0), and adding the
    // root's (10, 0, 0) gives x = 11. The child hears 1 + 2 + 16 = 19, although its local values
    // stay the same.
    root->SetPositionAndRotation(Vector3f(10, 0, 0), Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    EXPECT_EQ(received, (std::vector<std::pair<std::string, int>>{{"root", 3}, {"child", 19}}));
    const Vector3f world = child->GetPosition();
    EXPECT_NEAR(world.x, 11.0f, 1e-5f);
    EXPECT_NEAR(world.y, 0.0f, 1e-5f);
    EXPECT_NEAR(world.z, 0.0f, 1e-5f);
    // This pointer and slot index are reused down to the end of the test. That holds only while
    // the child is not re-parented, since joining another tree can change both.
    TransformAccess c = child->GetTransformAccess();
    EXPECT_EQ(c.hierarchy->hasChanged[c.index], 1);

    // A leaf's own recorded change goes out with its dispatch, and is cleared.
    c.hierarchy->pendingChanges[c.index] = kChangeScale;
    received.clear();
    child->SendTransformChanged(kChangePosition);
    EXPECT_EQ(received, (std::vector<std::pair<std::string, int>>{{"child", kChangePosition | kChangeScale}}));
    EXPECT_EQ(c.hierarchy->pendingChanges[c.index], 0);

    // A rotation the caller normalised is stored as given, recorded and not sent; the general setter
    // stores the same bits.
    const Quaternionf n = NormalizeRotationSafe(Quaternionf(-0.2f, 0.1f, 0.7f, 0.4f));
    received.clear();
    child->SetNormalizedLocalRotationWithoutNotification(n);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(child->GetLocalRotation() == n);
    EXPECT_EQ(c.hierarchy->pendingChanges[c.index], kChangeRotation);
    lone->SetLocalRotationWithoutNotification(n);
    EXPECT_TRUE(lone->GetLocalRotation() == child->GetLocalRotation());
    for (GameObject* go : {goChild, goRoot, goLone})
        DestroyGameObject(go);
}

// The batched write (the physics step's) is the single writes one after another: the same stored
// bits, marks and recorded changes, and the same messages in the same order, for a lone root, a root
// with a child, a child (written by the general path), a root holding a recorded change and a root
// given its own pose again (nothing sent).
TEST(TransformChangeDispatch, BatchedPoseWritesAreTheSingleWritesInOrder)
{
    struct Set
    {
        std::vector<GameObject*> objects;
        std::vector<Transform*> transforms;  // lone, root, child, pending, unchanged
        std::vector<std::pair<std::string, int>> received;
    };
    Set single, batched;
    // Both sets are prepared by exactly the same steps, so a later difference can only come from
    // the way the poses are written.
    for (Set* set : {&single, &batched})
    {
        for (const char* name : {"lone", "root", "child", "pending", "unchanged"})
        {
            GameObject* go = MakeGameObject(name, true);
            RecordingComponent* r = AddNew<RecordingComponent>(*go, name);
            std::vector<std::pair<std::string, int>>* received = &set->received;
            r->m_OnMessage = [received](RecordingComponent& self, int, MessageData& data) { received->push_back({self.m_Label, data.intValue}); };
            ListenToTransformChanges(*r);
            set->objects.push_back(go);
            set->transforms.push_back(GetTransform(*go));
        }
        set->transforms[2]->SetParent(set->transforms[1]);
        set->transforms[2]->SetLocalPosition(Vector3f(0, 0, 1));
        // Gives the last transform the very pose it will be handed again below, so that write
        // finds nothing to change and must send nothing.
        set->transforms[4]->SetPositionAndRotation(Vector3f(4, 4, 4), Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
        TransformAccess pending = set->transforms[3]->GetTransformAccess();
        // Records a scale change without sending it. The next dispatch for this transform has to
        // carry it along, which is why its pose write is expected to report 3 | kChangeScale.
        pending.hierarchy->pendingChanges[pending.index] = kChangeScale;
        set->received.clear();
    }
    // One pose for each transform, in the order of the names. The root's entry comes before its
    // child's, so the child hears twice: 19 when the root moves, then 3 for its own write. The
    // fourth pose holds a negative zero and a zero quaternion, two inputs where a shortcut could
    // store different bits.
    const std::vector<std::pair<Vector3f, Quaternionf>> poses = {
        {Vector3f(1.5f, -2.0f, 3.25f), Quaternionf(0.3f, -0.4f, 0.5f, 0.9f)},
        {Vector3f(10, 0, 0), Quaternionf(0, 0.70710678f, 0, 0.70710678f)},
        {Vector3f(-1, 2, -3), Quaternionf(0.1f, 0.1f, 0.1f, 1.0f)},
        {Vector3f(0, -0.0f, 7), Quaternionf(0, 0, 0, 0)},
        {Vector3f(4, 4, 4), Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)},
    };
    std::vector<TransformPoseWrite> writes;
    for (size_t i = 0; i < poses.size(); ++i)
    {
        single.transforms[i]->SetPositionAndRotation(poses[i].first, poses[i].second);
        writes.push_back(TransformPoseWrite{batched.transforms[i], poses[i].first, poses[i].second});
    }
    Transform::SetPositionsAndRotations(writes.data(), writes.size());

    EXPECT_EQ(batched.received, single.received);
    EXPECT_EQ(single.received, (std::vector<std::pair<std::string, int>>{
                                   {"lone", 3}, {"root", 3}, {"child", 19}, {"child", 3}, {"pending", 3 | kChangeScale}}));
    for (size_t i = 0; i < poses.size(); ++i)
    {
        Transform& a = *single.transforms[i];
        Transform& b = *batched.transforms[i];
        const Vector3f pa = a.GetLocalPosition(), pb = b.GetLocalPosition();
        const Quaternionf qa = a.GetLocalRotation(), qb = b.GetLocalRotation();
        // Compares bytes rather than values: == treats 0 and -0 as equal and would hide a
        // difference in the stored bits.
        EXPECT_EQ(0, std::memcmp(&pa, &pb, sizeof(pa))) << i;
        EXPECT_EQ(0, std::memcmp(&qa, &qb, sizeof(qa))) << i;
        const Vector3f wa = a.GetPosition(), wb = b.GetPosition();
        EXPECT_EQ(0, std::memcmp(&wa, &wb, sizeof(wa))) << i;
        TransformAccess sa = a.GetTransformAccess(), sb = b.GetTransformAccess();
        EXPECT_EQ(sa.hierarchy->hasChanged[sa.index], sb.hierarchy->hasChanged[sb.index]) << i;
        EXPECT_EQ(sa.hierarchy->pendingChanges[sa.index], sb.hierarchy->pendingChanges[sb.index]) << i;
    }
    EXPECT_TRUE(batched.transforms[3]->GetLocalRotation() == Quaternionf::identity());
    for (Set* set : {&single, &batched})
        for (size_t i = set->objects.size(); i-- > 0;)
            DestroyGameObject(set->objects[i]);
}

TEST(TransformChangeDispatch, LargeSubtreeUsesHeapRecords)
{
    // More than 2,000 bytes of records: 200 listeners under one root.
    GameObject* goRoot = MakeGameObject("root", true);
    std::vector<int> received;
    for (int i = 0; i < 200; ++i)
    {
        GameObject* go = MakeGameObject("child", true);
        RecordingComponent* r = AddNew<RecordingComponent>(*go, "c");
        r->m_OnMessage = [&received](RecordingComponent&, int, MessageData& d) { received.push_back(d.intValue); };
        ListenToTransformChanges(*r);
        GetTransform(*go)->SetParent(GetTransform(*goRoot));
    }
    // Parenting the children may already have sent messages, so the count starts afresh here. The
    // root has no recorder, hence exactly 200 entries of 17 (1 + 16) and none for the root itself.
    received.clear();
    GetTransform(*goRoot)->SetLocalPosition(Vector3f(0, 1, 0));
    EXPECT_EQ(received, std::vector<int>(200, 17));
    DestroyGameObject(goRoot);
}

TEST(TransformWorld, MatchesDoubleReferenceOverRandomHierarchies)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 4; ++round)
    {
        // Even rounds use uniform positive scales, odd rounds non-uniform and partly mirrored
        // ones, so both kinds of chain are compared with the reference.
        std::vector<Transform*> all = RandomForest(rng, 300, 5, round % 2 == 0);
        for (Transform* t : all)
        {
            Matrix4d expected = WorldDouble(*t);
            ExpectMatrixNear(t->GetLocalToWorldMatrix(), expected, 1e-5, "local-to-world");
            Vector3f p = t->GetPosition();
            ASSERT_NEAR(p.x, expected[12], 1e-5 * std::max(1.0, std::fabs(expected[12])));
            ASSERT_NEAR(p.y, expected[13], 1e-5 * std::max(1.0, std::fabs(expected[13])));
            ASSERT_NEAR(p.z, expected[14], 1e-5 * std::max(1.0, std::fabs(expected[14])));
            Matrix3x3f rs = t->GetWorldRotationAndScale();
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    ASSERT_NEAR(rs.Get(r, c), expected[r + c * 4], 1e-5 * std::max(1.0, std::fabs(expected[r + c * 4])));
        }
        // The whole-tree pass gives the same matrices.
        for (Transform* t : all)
        {
            if (t->GetParent())
                continue;
            TransformAccess a = t->GetTransformAccess();
            // Sized by capacity, not by the number of transforms: the output is indexed by slot,
            // and a used slot can lie beyond the count when free slots are scattered between.
            std::vector<Matrix4x4f> world(a.hierarchy->capacity);
            CalculateGlobalMatrices(*a.hierarchy, world.data());
            std::vector<Transform*> members;
            CollectDepthFirst(*t, members);
            for (Transform* m : members)
                ExpectMatrixNear(world[m->GetTransformAccess().index], WorldDouble(*m), 1e-5, "whole tree");
        }
        DestroyForest(all);
    }
}

TEST(TransformWorld, RandomReparentingKeepsWorldPoseAndDepthFirstChain)
{
    std::mt19937 rng(99);
    // Uniform scales are needed here. Under a rotated parent with unequal scales a child's world
    // matrix can contain shear, which no local position, rotation and scale can reproduce, so the
    // world pose could not survive re-parenting.
    std::vector<Transform*> all = RandomForest(rng, 120, 4, true);
    std::vector<Matrix4d> before;
    for (Transform* t : all)
        before.push_back(WorldDouble(*t));
    std::uniform_int_distribution<int> pick(0, (int)all.size() - 1), what(0, 5);
    int refused = 0;
    for (int step = 0; step < 300; ++step)
    {
        Transform* t = all[pick(rng)];
        Transform* target = all[pick(rng)];
        // True when target is t itself or lies below it. Those are the moves SetParent must
        // refuse, because they would close a cycle.
        bool inside = false;
        for (Transform* p = target; p; p = p->GetParent())
            inside |= p == t;
        // Half of the draws (3, 4 and 5) try a new parent; the others detach, reorder by an index
        // that may be out of range, or move behind the first sibling. None of them may change a
        // world pose.
        switch (what(rng))
        {
            case 0: EXPECT_TRUE(t->SetParent(NULL)); break;
            case 1: t->SetSiblingIndex(std::uniform_int_distribution<int>(-2, 5)(rng)); break;
            case 2:
                if (t->GetParent() && t->GetParent()->GetChildrenCount() > 1)
                    t->MoveAfter(&t->GetParent()->GetChild(0));
                break;
            default:
                if (t->GetParent() == target)
                    break;
                EXPECT_EQ(t->SetParent(target), !inside);
                refused += inside;
                break;
        }
        if (step % 25 == 0)
            for (Transform* m : all)
                if (!m->GetParent())
                    ExpectHierarchyConsistent(*m);
    }
    // Makes sure the run really met forbidden moves; otherwise the refusal check above would have
    // proved nothing.
    EXPECT_GT(refused, 0);
    for (Transform* m : all)
        if (!m->GetParent())
            ExpectHierarchyConsistent(*m);
    // Ten times looser than the direct comparison, since each change of parent derives the local
    // values again in float and the rounding adds up over 300 steps.
    for (size_t i = 0; i < all.size(); ++i)
        ExpectMatrixNear(all[i]->GetLocalToWorldMatrix(), before[i], 1e-4, "world pose after moves");
    // After the shuffling a later entry may be the parent of an earlier one. Making each transform
    // a root removes any dependence on the order before the forest is destroyed.
    for (Transform* t : all)
        t->SetParent(NULL);
    DestroyForest(all);
}

TEST(TransformParenting, RefusalsAndCapacity)
{
    Transform* root = NewTransform();
    Transform* child = NewTransform();
    Transform* grandchild = NewTransform();
    child->SetParent(root);
    grandchild->SetParent(child);
    EXPECT_TRUE(child->SetParent(root));  // same parent
    EXPECT_TRUE(root->SetParent(NULL));
    EXPECT_FALSE(root->SetParent(grandchild));
    EXPECT_FALSE(root->SetParent(root));
    EXPECT_EQ(grandchild->GetParent(), child);

    // A two-transform tree joins a full hierarchy: it grows to twice (count + 2).
    Transform* lone = NewTransform();
    EXPECT_EQ(lone->GetHierarchyCapacity(), 1u);
    Transform* a = NewTransform();
    Transform* b = NewTransform();
    b->SetParent(a);
    a->SetParent(lone);
    // The full hierarchy holds 1 and 2 more arrive: 2 * (1 + 2) = 6, of which 3 slots are used.
    EXPECT_EQ(lone->GetHierarchyCapacity(), 6u);
    EXPECT_EQ(b->GetHierarchyCount(), 3u);
    ExpectHierarchyConsistent(*lone);

    // Inside one tree the capacity stays and only the sizes change.
    uint32_t capacity = root->GetHierarchyCapacity();
    Transform* extra = NewTransform();
    extra->SetParent(root);
    // Read once extra has joined, because that join may itself grow the hierarchy; only the move
    // below must leave the capacity alone.
    capacity = root->GetHierarchyCapacity();
    grandchild->SetParent(extra);
    EXPECT_EQ(root->GetHierarchyCapacity(), capacity);
    // The grandchild has gone from child to extra, so child drops from 2 to 1 and extra rises from
    // 1 to 2.
    TransformAccess ca = child->GetTransformAccess(), ea = extra->GetTransformAccess();
    EXPECT_EQ(ca.hierarchy->subtreeSizes[ca.index], 1u);
    EXPECT_EQ(ea.hierarchy->subtreeSizes[ea.index], 2u);
    ExpectHierarchyConsistent(*root);

    std::vector<Transform*> all = {grandchild, extra, child, root, b, a, lone};
    DestroyForest(all);
}

TEST(TransformParenting, SiblingIndexClampsAndKeepsChain)
{
    Transform* parent = NewTransform();
    std::vector<Transform*> kids;
    for (int i = 0; i < 4; ++i)
    {
        kids.push_back(NewTransform());
        kids.back()->SetParent(parent);
        // Each sibling carries a child of its own, so a move has to relink a run of two slots, not
        // a single one.
        Transform* grandchild = NewTransform();
        grandchild->SetParent(kids.back());
    }
    struct Case { int child; int index; int expectedPosition; };
    // The cases build on each other. From 0 1 2 3: index -1 puts 0 last (1 2 3 0), 1000 is clamped
    // and puts 1 last (2 3 0 1), 3 goes first (3 2 0 1), 2 lands at position 2 once it has been
    // taken out (3 0 2 1), and 0 already stands at 1.
    const Case cases[] = {{0, -1, 3}, {1, 1000, 3}, {3, 0, 0}, {2, 2, 2}, {0, 1, 1}};
    for (const Case& c : cases)
    {
        kids[c.child]->SetSiblingIndex(c.index);
        EXPECT_EQ(parent->Find(kids[c.child]), c.expectedPosition);
        ExpectHierarchyConsistent(*parent);
    }
    kids[0]->MoveAfter(kids[3]);
    EXPECT_EQ(parent->Find(kids[0]), parent->Find(kids[3]) + 1);
    ExpectHierarchyConsistent(*parent);
    // Moving after NULL means moving to the front, so 3 0 2 1 becomes 2 3 0 1.
    kids[2]->MoveAfter(NULL);
    EXPECT_EQ(parent->Find(kids[2]), 0);
    ExpectHierarchyConsistent(*parent);
    for (Transform* k : kids)
        DestroySingleObject(&k->GetChild(0));
    for (Transform* k : kids)
        DestroySingleObject(k);
    DestroySingleObject(parent);
}

TEST(TransformWorldMath, MirrorsAndInverseEdges)
{
    struct Case { Vector3f scale; Quaternionf expected; };
    const Quaternionf q(0.1f, 0.2f, 0.3f, 0.927362f);
    // A negative scale on one axis negates the quaternion parts of the other two. Mirroring x
    // gives (x, -y, -z, w); mirroring y as well flips x and z, leaving (-x, -y, z, w). With all
    // three, each part is flipped twice and q comes back. As with the type, -0.0 counts as
    // negative.
    const Case cases[] = {
        {Vector3f(1, 1, 1), q},
        {Vector3f(-1, 1, 1), Quaternionf(q.x, -q.y, -q.z, q.w)},
        {Vector3f(-1, -1, 1), Quaternionf(-q.x, -q.y, q.z, q.w)},
        {Vector3f(-0.0f, 1, 1), Quaternionf(q.x, -q.y, -q.z, q.w)},
        {Vector3f(-1, -1, -1), q},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MirrorRotation(q, c.scale), c.expected);

    // A zero scale component divides by 1 instead of producing an infinity.
    Vector3f p = InverseTransformPointOneLevel(Vector3f(1, 0, 0), Quaternionf::identity(), Vector3f(0, 2, 1), Vector3f(4, 4, 4));
    EXPECT_EQ(p, Vector3f(3, 2, 4));

    Transform* parent = NewTransform();
    Transform* child = NewTransform();
    child->SetParent(parent);
    parent->SetLocalScale(Vector3f(-1, 1, 1));
    child->SetLocalRotation(q);
    Quaternionf local = child->GetLocalRotation();
    EXPECT_EQ(child->GetRotation(), Quaternionf(local.x, -local.y, -local.z, local.w));

    // Same world position: nothing changes, nothing is marked.
    TransformAccess a = child->GetTransformAccess();
    // The earlier writes may have set the mark, so it is cleared first; otherwise the check below
    // could not tell a leftover mark from a new one.
    a.hierarchy->hasChanged[a.index] = 0;
    EXPECT_FALSE(SetWorldPosition(a, child->GetPosition()));
    EXPECT_EQ(a.hierarchy->hasChanged[a.index], 0);
    EXPECT_TRUE(SetLocalRotationInHierarchy(a, Quaternionf(0, 0, 0, 0)));
    EXPECT_EQ(child->GetLocalRotation(), Quaternionf::identity());
    EXPECT_EQ(a.hierarchy->hasChanged[a.index], 1);

    // A singular parent matrix counts as the identity when the local scale is derived.
    parent->SetLocalScale(Vector3f(0, 1, 1));
    Matrix3x3f k;
    k.SetScale(Vector3f(2, 3, 4));
    SetWorldPositionRotationAndScale(child->GetTransformAccess(), Vector3f(0, 0, 0), Quaternionf::identity(), k);
    EXPECT_EQ(child->GetLocalScale(), Vector3f(2, 3, 4));
    DestroySingleObject(child);
    DestroySingleObject(parent);
}

// Links as a damaged file may store them, made to agree before any tree is built: a child entry
// stays only when the child names the transform back (once); a father that does not list the
// transform is dropped, as is the father link that closes a cycle. Father -1 means none.
TEST(TransformLoadedLinks, DisagreeingLinksAndCyclesAreDroppedAndTheRestKept)
{
    struct Case
    {
        const char* name;
        std::vector<int> fathers;
        std::vector<std::vector<int> > children;
        std::vector<int> repairedFathers;
        std::vector<std::vector<int> > repairedChildren;
        size_t repaired;
    };
    // In the two-cycle the father link of 1 is cut, so 1 becomes the root, and 0 must also drop 1
    // from its children: two transforms altered. The three-cycle is opened at 1 in the same way,
    // while branch 3 stays under 0 because its links agree.
    const Case cases[] = {
        {"consistent chain", {-1, 0, 1}, {{1}, {2}, {}}, {-1, 0, 1}, {{1}, {2}, {}}, 0},
        {"two-cycle", {1, 0}, {{1}, {0}}, {1, -1}, {{}, {0}}, 2},
        {"own father and child", {0}, {{0}}, {-1}, {{}}, 1},
        {"child naming another father", {-1, -1, 0}, {{2}, {2}, {}}, {-1, -1, 0}, {{2}, {}, {}}, 1},
        {"father not listing it", {-1, 0}, {{}, {}}, {-1, -1}, {{}, {}}, 1},
        {"child listed twice", {-1, 0}, {{1, 1}, {}}, {-1, 0}, {{1}, {}}, 1},
        {"three-cycle with a branch", {2, 0, 1, 0}, {{1, 3}, {2}, {0}, {}}, {2, -1, 1, 0}, {{3}, {2}, {0}, {}}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Transform*> t;
        for (size_t i = 0; i < c.fathers.size(); ++i)
            t.push_back(NewTransform());
        for (size_t i = 0; i < t.size(); ++i)
        {
            // Links are written directly, bypassing SetParent, which would refuse a cycle and keep
            // both sides in step. All transforms exist before this loop, since a link may point to
            // a later index.
            t[i]->GetParentPtrInternal() = c.fathers[i] < 0 ? nullptr : t[c.fathers[i]];
            for (int child : c.children[i])
                t[i]->GetChildrenInternal().push_back(t[child]);
        }
        dynamic_array<Transform*> repaired(kMemTempAlloc);
        Transform::RepairLoadedHierarchyLinks(t.data(), t.size(), repaired);
        // The set counts distinct transforms, so one that is reported for more than one repair
        // still counts once.
        EXPECT_EQ(c.repaired, std::set<Transform*>(repaired.begin(), repaired.end()).size());
        for (size_t i = 0; i < t.size(); ++i)
        {
            EXPECT_EQ(c.repairedFathers[i] < 0 ? nullptr : t[c.repairedFathers[i]], t[i]->GetParent()) << i;
            ASSERT_EQ(c.repairedChildren[i].size(), (size_t)t[i]->GetChildrenCount()) << i;
            for (size_t k = 0; k < c.repairedChildren[i].size(); ++k)
                EXPECT_EQ(t[c.repairedChildren[i][k]], &t[i]->GetChild((int)k)) << i;
        }
        // The repaired links build trees that hold every transform once.
        size_t held = 0;
        for (Transform* x : t)
            if (x->GetParent() == nullptr)
                held += x->GetHierarchyCount();
        EXPECT_EQ(t.size(), held);
        // Must come before the links are cleared: roots are found by their missing parent, and
        // once the links are gone every transform would look like a root. Clearing both sides
        // afterwards lets each object be destroyed on its own.
        for (Transform* x : t)
            if (x->GetParent() == nullptr)
                x->ClearTransformHierarchyAndApplyToSerializedData();
        for (Transform* x : t)
        {
            x->GetParentPtrInternal() = nullptr;
            x->GetChildrenInternal().clear();
        }
        for (Transform* x : t)
            DestroySingleObject(x);
    }
}

// A father chain from a file deeper than the engine's recursive walks allow is cut into roots at
// the limit; chains within it are untouched. Fathers outside the load count towards the depth but
// are never cut.
TEST(TransformLoadedLinks, ChainsDeeperThanTheLimitAreCutIntoRoots)
{
    const int kMax = kMaxLoadedTransformDepth;
    struct Case
    {
        int outsideFathers;  // live chain above the loaded one, not part of the load
        int loaded;          // loaded transforms, each the child of the one before
        int cuts;
    };
    // What counts is the total length of the chain. 3 outside plus kMax - 3 loaded is just kMax
    // and needs no cut, while 3 plus kMax is cut once, at position kMax. A chain of 2 * kMax + 5
    // is cut at kMax and again at 2 * kMax.
    const Case cases[] = {
        {0, kMax, 0},
        {0, kMax + 1, 1},
        {0, 2 * kMax + 5, 2},
        {3, kMax - 3, 0},
        {3, kMax, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.outsideFathers << " outside, " << c.loaded << " loaded");
        std::vector<Transform*> all;
        for (int i = 0; i < c.outsideFathers + c.loaded; ++i)
        {
            all.push_back(NewTransform());
            if (i > 0)
            {
                all[i]->GetParentPtrInternal() = all[i - 1];
                all[i - 1]->GetChildrenInternal().push_back(all[i]);
            }
        }
        // Deepest first, as a file may order them.
        std::vector<Transform*> loaded(all.rbegin(), all.rbegin() + c.loaded);
        dynamic_array<Transform*> cut(kMemTempAlloc);
        LimitLoadedTransformDepth(loaded.data(), loaded.size(), cut);
        // Each cut adds two entries: the transform that became a root, then the father it was
        // taken from. The ASSERT also protects the indexing by 2 * k further down.
        ASSERT_EQ(size_t(2 * c.cuts), cut.size());
        int roots = 0;
        size_t held = 0;
        for (size_t i = 0; i < all.size(); ++i)
        {
            Transform* x = all[i];
            // Counts the fathers above x, so a root has depth 0 and a chain of exactly kMax
            // transforms ends at kMax - 1, still below the limit.
            int depth = 0;
            for (Transform* f = x->GetParent(); f != nullptr; f = f->GetParent())
                ++depth;
            EXPECT_LT(depth, kMax) << i;
            // Every kMax-th transform must be a root and no other may be, which pins down the
            // place of each cut and not just the number of them.
            EXPECT_EQ(i % kMax == 0 ? 0 : 1, x->GetParent() == nullptr ? 0 : 1) << i;
            if (x->GetParent() == nullptr)
            {
                ++roots;
                held += x->GetHierarchyCount();
            }
            else
                EXPECT_EQ(x, &x->GetParent()->GetChild(0)) << i;
        }
        EXPECT_EQ(1 + c.cuts, roots);
        EXPECT_EQ(all.size(), held);
        for (int k = 0; k < c.cuts; ++k)
        {
            // The chain is single file, so the father of a cut transform had no other child and
            // its list must now be empty.
            EXPECT_EQ(nullptr, cut[2 * k]->GetParent());
            EXPECT_EQ(0, cut[2 * k + 1]->GetChildrenCount());
        }
        for (Transform* x : all)
            if (x->GetParent() == nullptr)
                x->ClearTransformHierarchyAndApplyToSerializedData();
        for (Transform* x : all)
        {
            x->GetParentPtrInternal() = nullptr;
            x->GetChildrenInternal().clear();
        }
        for (Transform* x : all)
            DestroySingleObject(x);
    }
}

// A stored reference whose id names an object of another class resolves to null, never to an
// object cast to a class it is not; an object of a derived class resolves through its base.
TEST(ObjectReferences, AnIdOfAnotherClassResolvesToNull)
{
    GameObject* go = NewObject<GameObject>();
    Transform* t = NewTransform();
    EXPECT_EQ(nullptr, PPtr<Transform>::FromInstanceID(go->GetInstanceID()).Dereference());
    EXPECT_EQ(t, PPtr<Transform>::FromInstanceID(t->GetInstanceID()).Dereference());
    EXPECT_EQ(t, PPtr<Qorva::Component>::FromInstanceID(t->GetInstanceID()).Dereference());
    EXPECT_EQ(go, PPtr<Object>::FromInstanceID(go->GetInstanceID()).Dereference());
    // The same pointer is given two ids in turn, so the null found for the first must not linger
    // once the second one names a real Transform.
    ImmediatePtr<Transform> immediate;
    immediate.SetInstanceID(go->GetInstanceID());
    EXPECT_EQ(nullptr, immediate.GetTarget());
    immediate.SetInstanceID(t->GetInstanceID());
    EXPECT_EQ(t, immediate.GetTarget());
    DestroySingleObject(t);
    DestroySingleObject(go);
}
