// The skeleton-pose library against glm (the same compositions in double precision): local to
// global and back on a 64-node tree, rotation-only forms, chains, matrices, the mirroring of
// negative scales, the axes-to-quaternion conversion, index maps and the per-bone accessors.
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Double-precision reference transform: translation, rotation and scale. Expected values are built
// from it, so their own rounding is tiny beside the float tolerances used in the checks.
struct Xd
{
    glm::dvec3 t;
    glm::dquat q;
    glm::dvec3 s;
};

// The order of the quaternion parts changes here: float4 stores x, y, z, w, while the glm
// constructor takes w first. Passing them straight through would give a different rotation.
Xd ToGlm(const xform& x) { return {{x.t.x, x.t.y, x.t.z}, glm::dquat(x.q.w, x.q.x, x.q.y, x.q.z), {x.s.x, x.s.y, x.s.z}}; }
// Places child b in the space of parent a: the child's translation is scaled, then rotated, then
// moved. With a at (10, 0, 0), unrotated and scaled by 2, a child at (1, 0, 0) lands at (12, 0,
// 0). Scales only multiply by component, so no shear is kept, and negative scales do not mirror
// the rotation.
Xd Compose(const Xd& a, const Xd& b) { return {a.t + a.q * (a.s * b.t), a.q * b.q, a.s * b.s}; }

// A tree whose parents precede their children, with random local transforms (scales 0.5..1.5).
struct PoseFixture
{
    // The skeleton and the three poses are allocated from this memory and nothing here frees them
    // singly, so their pointers are good only while the fixture lives.
    BlobBlockMemory memory;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;

    explicit PoseFixture(uint32_t count, uint32_t seed = 3, bool negativeScales = false)
    {
        // A fixed seed repeats the generator's sequence on each run, so a failing node index can
        // be reproduced. Adding or removing a draw below changes the data that follows it.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        skeleton = CreateSkeleton(count, 0, memory);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The remainder lies in 0..i-1, so a parent's index is below its child's. Node 0 takes
            // -1, which marks the root and also avoids a remainder by zero.
            skeleton->m_Node[i].m_ParentId = i == 0 ? -1 : int32_t(random() % i);
            skeleton->m_ID[i] = 1000 + i * 7;
        }
        local = CreateSkeletonPose(*skeleton, memory);
        global = CreateSkeletonPose(*skeleton, memory);
        scratch = CreateSkeletonPose(*skeleton, memory);
        for (uint32_t i = 0; i < count; ++i)
        {
            xform& x = local->m_X[i];
            x.t = float3{u(random), u(random), u(random)};
            // The w part is drawn from 0.5 to 2.5 and the others from -1 to 1, so the length is
            // never near zero and each local rotation has a positive w.
            const glm::dquat q = glm::normalize(glm::dquat(u(random) + 1.5f, u(random), u(random), u(random)));
            x.q = float4{float(q.x), float(q.y), float(q.z), float(q.w)};
            // The magnitude is 0.5 to 1.5, never near zero, so the scales can be divided out
            // again. With negativeScales a further draw below -0.5, about one in four, flips the
            // sign; without it that draw is not made.
            auto scale = [&] { return (1.0f + 0.5f * u(random)) * (negativeScales && u(random) < -0.5f ? -1.0f : 1.0f); };
            x.s = float3{scale(), scale(), scale()};
        }
    }
    // Computes the expected global pose in one forward pass. This works only because parents
    // precede their children: out[parent] is already final when node i reads it.
    std::vector<Xd> GlmGlobal() const
    {
        std::vector<Xd> out(skeleton->NodeCount());
        for (uint32_t i = 0; i < out.size(); ++i)
        {
            const int parent = skeleton->m_Node[i].m_ParentId;
            out[i] = parent < 0 ? ToGlm(local->m_X[i]) : Compose(out[parent], ToGlm(local->m_X[i]));
        }
        return out;
    }
};

// Compares all ten components with one absolute tolerance. The rotation is compared as stored, so
// q and -q count as different even though they rotate alike; callers need results that agree in
// sign.
void ExpectNear(const Xd& expected, const xform& actual, double tolerance, const char* what, uint32_t i)
{
    EXPECT_NEAR(expected.t.x, actual.t.x, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.t.y, actual.t.y, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.t.z, actual.t.z, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.q.x, actual.q.x, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.q.y, actual.q.y, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.q.z, actual.q.z, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.q.w, actual.q.w, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.s.x, actual.s.x, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.s.y, actual.s.y, tolerance) << what << " " << i;
    EXPECT_NEAR(expected.s.z, actual.s.z, tolerance) << what << " " << i;
}
}  // namespace

TEST(SkeletonPoseOps, GlobalAndLocalPosesAgreeWithGlmAndRoundTrip)
{
    PoseFixture f(64);
    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    const std::vector<Xd> expected = f.GlmGlobal();
    // The tolerance grows with the distance from the origin because float rounding does: a node 4
    // units away is allowed 2e-4 * 5 = 1e-3.
    for (uint32_t i = 0; i < 64; ++i)
        ExpectNear(expected[i], f.global->m_X[i], 2e-4 * (1.0 + glm::length(expected[i].t)), "global", i);

    // The input is the library's own global pose, so this is a round trip whose tolerance covers
    // the rounding of both directions. The result goes to scratch to leave the original local pose
    // for comparison.
    SkeletonPoseComputeLocal(*f.skeleton, *f.global, *f.scratch);
    for (uint32_t i = 0; i < 64; ++i)
        ExpectNear(ToGlm(f.local->m_X[i]), f.scratch->m_X[i], 2e-4, "local", i);

    // Rotations only: translations and scales of the target stay as they were.
    PoseFixture g(64, 9);
    SkeletonPoseComputeGlobal(*g.skeleton, *g.local, *g.global);
    // Scratch takes the local translations and scales, and then its rotations are reset to
    // identity. A rotation the call fails to write therefore shows up, and so does a translation
    // or scale it should have left alone.
    SkeletonPoseCopy(*g.local, *g.scratch);
    for (uint32_t i = 0; i < 64; ++i)
        g.scratch->m_X[i].q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    SkeletonPoseComputeLocalQ(*g.skeleton, *g.global, *g.scratch);
    for (uint32_t i = 0; i < 64; ++i)
    {
        const Xd l = ToGlm(g.local->m_X[i]);
        const xform& r = g.scratch->m_X[i];
        // A negative dot product means the two quaternions are near opposites, which are the same
        // rotation, so the result is flipped before its parts are compared.
        const double sign = l.q.w * r.q.w + l.q.x * r.q.x + l.q.y * r.q.y + l.q.z * r.q.z < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(l.q.x, sign * r.q.x, 1e-5) << i;
        EXPECT_NEAR(l.q.w, sign * r.q.w, 1e-5) << i;
        // Exact equality, with no tolerance, because these fields must not be written at all by
        // the rotation-only form.
        EXPECT_EQ(g.local->m_X[i].t.x, r.t.x) << i;
        EXPECT_EQ(g.local->m_X[i].s.y, r.s.y) << i;
    }
}

TEST(SkeletonPoseOps, ChainsRecomputeOnlyTheirNodes)
{
    PoseFixture f(64, 17);
    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    // A leaf's chain from the root equals the whole-pose result.
    const int leaf = 63;
    SkeletonPoseCopy(*f.local, *f.scratch);
    // The last two arguments are the node and the topmost node to recompute. With 0 the whole path
    // from the root down to the leaf is rebuilt, while nodes off that path keep the local values
    // copied in before.
    SkeletonPoseComputeGlobalChain(*f.skeleton, *f.local, *f.scratch, leaf, 0);
    EXPECT_NEAR(f.global->m_X[leaf].t.x, f.scratch->m_X[leaf].t.x, 1e-5);
    EXPECT_NEAR(f.global->m_X[leaf].q.w, f.scratch->m_X[leaf].q.w, 1e-5);
    // n = s recomputes only n from its parent's current global.
    SkeletonPoseCopy(*f.global, *f.scratch);
    const int parent = f.skeleton->m_Node[leaf].m_ParentId;
    // Plants a parent global that the local pose would never produce. With no rotation and unit
    // scale, the leaf's x must come out as 10 plus its local x, which shows that the stored parent
    // was used.
    f.scratch->m_X[parent].t = float3{10.0f, 0.0f, 0.0f};
    f.scratch->m_X[parent].q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    f.scratch->m_X[parent].s = float3{1.0f, 1.0f, 1.0f};
    SkeletonPoseComputeGlobalChain(*f.skeleton, *f.local, *f.scratch, leaf, leaf);
    EXPECT_NEAR(10.0f + f.local->m_X[leaf].t.x, f.scratch->m_X[leaf].t.x, 1e-5);
    // Had the call walked one node too far up, it would have replaced the planted 10 with the real
    // global.
    EXPECT_EQ(10.0f, f.scratch->m_X[parent].t.x);
    // When the leaf hangs directly from the root, the parent has no parent of its own and the
    // index would be -1, so the grandparent is checked only in the other case.
    if (parent != 0)
    {
        EXPECT_EQ(f.global->m_X[f.skeleton->m_Node[parent].m_ParentId].t.y,
                  f.scratch->m_X[f.skeleton->m_Node[parent].m_ParentId].t.y);
    }
    // The local chain inverts the global chain up to the stop node.
    SkeletonPoseCopy(*f.local, *f.scratch);
    // A value far outside the fixture's range of -1 to 1, so the later match with the local pose
    // can come only from the call writing this node.
    f.scratch->m_X[leaf].t = float3{99.0f, 99.0f, 99.0f};
    SkeletonPoseComputeLocalChain(*f.skeleton, *f.global, *f.scratch, leaf, leaf);
    EXPECT_NEAR(f.local->m_X[leaf].t.x, f.scratch->m_X[leaf].t.x, 2e-4);
    EXPECT_NEAR(f.local->m_X[leaf].q.y, f.scratch->m_X[leaf].q.y, 1e-5);
    // Rotation chains.
    SkeletonPoseCopy(*f.local, *f.scratch);
    SkeletonPoseComputeGlobalChainQ(*f.skeleton, *f.local, *f.scratch, leaf, 0);
    // Both quaternions stand for the same rotation, so the signs of their w parts are enough to
    // tell whether one is the negated form.
    const double sign = f.global->m_X[leaf].q.w * f.scratch->m_X[leaf].q.w < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(f.global->m_X[leaf].q.z, sign * f.scratch->m_X[leaf].q.z, 1e-5);
    // Scratch still holds the global rotations left by the previous call along this path, so each
    // of them has to be turned back into a local one.
    SkeletonPoseComputeLocalChainQ(*f.skeleton, *f.global, *f.scratch, leaf, 0);
    // Comparing magnitudes makes the check independent of which of q and -q comes back.
    EXPECT_NEAR(std::fabs(f.local->m_X[leaf].q.x), std::fabs(f.scratch->m_X[leaf].q.x), 1e-5);
}

TEST(SkeletonPoseOps, ZeroScalesInvertAsOneAndNegativeScalesMirrorRotations)
{
    xformv parent = XFormIdentity();
    // One zero scale and one ordinary scale side by side: x divides by 1 instead of 0, so 3 stays
    // 3, while y gives 4 / 2 = 2.
    parent.s = simd4f(0.0f, 2.0f, 1.0f, 0.0f);
    xformv child = XFormIdentity();
    child.t = simd4f(3.0f, 4.0f, 5.0f, 0.0f);
    const xformv local = XFormInvMul(parent, child);
    EXPECT_EQ(3.0f, local.t.x());
    EXPECT_FLOAT_EQ(2.0f, local.t.y());
    // A plain division by the zero scale would leave an infinity or a NaN here, which would then
    // spread to everything below the node.
    EXPECT_TRUE(std::isfinite(local.s.x()));

    // Without negative scales the global rotation is the product along the chain.
    PoseFixture f(8, 21);
    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    // Takes the local pose and composes the rotations up the parents itself, so the result can be
    // held against the global pose computed for the whole skeleton.
    const simd4f plain = SkeletonGetGlobalRotation(*f.skeleton, *f.local, 7);
    EXPECT_NEAR(f.global->m_X[7].q.x, plain.x(), 1e-5);
    EXPECT_NEAR(f.global->m_X[7].q.w, plain.w(), 1e-5);

    // A parent scaled (-1, 1, 1) negates the child's y and z parts before composing.
    BlobBlockMemory memory;
    Skeleton* chain = CreateSkeleton(2, 0, memory);
    chain->m_Node[1].m_ParentId = 0;
    SkeletonPose* pose = CreateSkeletonPose(*chain, memory);
    pose->m_X[0].s = float3{-1.0f, 1.0f, 1.0f};
    // A quarter turn about z. It is not the identity, so composing in the wrong order or mirroring
    // after the product would change the result.
    pose->m_X[0].q = float4{0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
    // The squares of 0.1, 0.5 and 0.3 add up to 0.35, so this w makes the quaternion unit length.
    pose->m_X[1].q = float4{0.1f, 0.5f, 0.3f, std::sqrt(1.0f - 0.35f)};
    const simd4f mirrored = SkeletonGetGlobalRotation(*chain, *pose, 1);
    const glm::dquat p(std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5));
    // Reflecting along x reverses the sense of turns about y and z but not about x, so 0.5 and 0.3
    // become -0.5 and -0.3 while x and w stay.
    const glm::dquat c(std::sqrt(1.0 - 0.35), 0.1, -0.5, -0.3);
    const glm::dquat expected = p * c;
    EXPECT_NEAR(expected.x, mirrored.x(), 1e-6);
    EXPECT_NEAR(expected.y, mirrored.y(), 1e-6);
    EXPECT_NEAR(expected.z, mirrored.z(), 1e-6);
    EXPECT_NEAR(expected.w, mirrored.w(), 1e-6);
}

TEST(SkeletonPoseOps, MatricesAgreeWithGlm)
{
    PoseFixture f(16, 4);
    MatrixPose* local = CreateMatrixPose(*f.skeleton, f.memory);
    MatrixPose* global = CreateMatrixPose(*f.skeleton, f.memory);
    ASSERT_EQ(16u, local->m_X.size());
    // A new matrix pose starts as identity matrices: ones on the diagonal and no translation.
    EXPECT_EQ(1.0f, local->m_X[3].y.y);
    EXPECT_EQ(0.0f, local->m_X[3].t.x);
    SkeletonPoseToMatrices(*f.local, *local);
    MatrixPoseComputeGlobal(*f.skeleton, *local, *global);
    std::vector<glm::dmat4> expected(16);
    for (uint32_t i = 0; i < 16; ++i)
    {
        const Xd x = ToGlm(f.local->m_X[i]);
        glm::dmat4 m = glm::mat4_cast(x.q);
        // Scaling the columns of the rotation matrix applies the scale before the rotation, the
        // same order as in a transform. glm indexes columns first.
        m[0] *= x.s.x;
        m[1] *= x.s.y;
        m[2] *= x.s.z;
        m[3] = glm::dvec4(x.t, 1.0);
        const int parent = f.skeleton->m_Node[i].m_ParentId;
        // The reference multiplies full matrices instead of using Compose: a rotated child under a
        // non-uniformly scaled parent gets shear, which a matrix keeps and a
        // translation-rotation-scale triple cannot.
        expected[i] = parent < 0 ? m : expected[parent] * m;
        const MatrixEntry& e = global->m_X[i];
        const float4* columns[4] = {&e.x, &e.y, &e.z, &e.t};
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(expected[i][c].x, columns[c]->x, 2e-4) << i << " " << c;
            EXPECT_NEAR(expected[i][c].y, columns[c]->y, 2e-4) << i << " " << c;
            EXPECT_NEAR(expected[i][c].z, columns[c]->z, 2e-4) << i << " " << c;
        }
    }
}

TEST(SkeletonPoseOps, QuaternionFromAxesRecoversTheRotation)
{
    std::mt19937 random(13);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 400; ++i)
    {
        const glm::dquat q = glm::normalize(glm::dquat(u(random), u(random), u(random), u(random)));
        const glm::dmat3 m = glm::mat3_cast(q);
        // Lengths cycle through 0.1, 3.1, 6.1 and 9.1, so the conversion has to cope with axes
        // that are not unit length. All three axes share one length in a given round.
        const double scale = 0.1 + 3.0 * (i % 4);
        auto column = [&](int c) { return simd4f(float(m[c].x * scale), float(m[c].y * scale), float(m[c].z * scale), 0.0f); };
        const simd4f r = QuaternionFromAxes(column(0), column(1), column(2));
        const double sign = q.w * r.w() + q.x * r.x() + q.y * r.y() + q.z * r.z() < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(q.x, sign * r.x(), 2e-6) << i;
        EXPECT_NEAR(q.y, sign * r.y(), 2e-6) << i;
        EXPECT_NEAR(q.z, sign * r.z(), 2e-6) << i;
        EXPECT_NEAR(q.w, sign * r.w(), 2e-6) << i;
    }
}

TEST(SkeletonPoseOps, IndexMapsCopiesAndBoneAccessors)
{
    BlobBlockMemory memory;
    Skeleton* a = CreateSkeleton(3, 0, memory);
    Skeleton* b = CreateSkeleton(4, 1, memory);
    const uint32_t idsA[3] = {10, 20, 30}, idsB[4] = {30, 11, 10, 10};
    for (int i = 0; i < 3; ++i)
        a->m_ID[i] = idsA[i];
    for (int i = 0; i < 4; ++i)
        b->m_ID[i] = idsB[i];
    int32_t map[3];
    // Entry i of the map is the index in b of the node with a's i-th id. Here 10 is found at 2, 20
    // is not in b and gives -1, and 30 is at 0.
    SkeletonBuildIndexMap(map, *a, *b);
    EXPECT_EQ(2, map[0]);  // the first of two equal ids
    EXPECT_EQ(-1, map[1]);
    EXPECT_EQ(0, map[2]);
    int32_t reverse[4];
    // Swaps index and value: map[0] = 2 gives reverse[2] = 0, and map[2] = 0 gives reverse[0] = 2.
    // The -1 entry must be skipped, not used as an index, and targets nobody names read -1.
    InvertIndexArray(reverse, map, 3, 4);
    EXPECT_EQ(2, reverse[0]);
    EXPECT_EQ(-1, reverse[1]);
    EXPECT_EQ(0, reverse[2]);
    EXPECT_EQ(-1, reverse[3]);
    EXPECT_EQ(1, BlobIntArrayFindIndex(*b, 11u));
    EXPECT_EQ(-1, BlobIntArrayFindIndex(*b, 12u));

    SkeletonPose* poseA = CreateSkeletonPose(*a, memory);
    SkeletonPose* poseB = CreateSkeletonPose(*b, memory);
    for (int i = 0; i < 3; ++i)
        poseA->m_X[i].t = float3{float(i + 1), 0.0f, 0.0f};
    poseB->m_X[1].t = float3{-5.0f, 0.0f, 0.0f};
    SkeletonPoseCopyById(*a, *poseA, *b, *poseB);
    EXPECT_EQ(3.0f, poseB->m_X[0].t.x);
    EXPECT_EQ(-5.0f, poseB->m_X[1].t.x);  // no matching id: unchanged
    EXPECT_EQ(1.0f, poseB->m_X[2].t.x);
    // The second node with id 10 receives nothing, since only the first match of an id is a
    // target.
    EXPECT_EQ(0.0f, poseB->m_X[3].t.x);
    const int32_t targets[3] = {3, 1, 0};
    // Source node i is written to targets[i], with no look at ids: node 0 (x = 1) goes to node 3
    // and node 2 (x = 3) goes to node 0.
    SkeletonPoseCopyToIndices(*poseA, *poseB, 3, targets);
    EXPECT_EQ(1.0f, poseB->m_X[3].t.x);
    EXPECT_EQ(3.0f, poseB->m_X[0].t.x);

    Skeleton* copy = CreateSkeleton(4, 1, memory);
    b->m_Node[2].m_ParentId = 1;
    b->m_AxesArray[0].m_Length = 0.25f;
    EXPECT_TRUE(SkeletonCopy(*b, *copy));
    EXPECT_EQ(1, copy->m_Node[2].m_ParentId);
    EXPECT_EQ(11u, copy->m_ID[1]);
    EXPECT_EQ(0.25f, copy->m_AxesArray[0].m_Length);
    // The target must have the same shape. Skeleton a has 3 nodes and no axes against 4 nodes and
    // one, so the copy is refused and reports false.
    EXPECT_FALSE(SkeletonCopy(*b, *a));

    // A node without axes: muscles are the vector part over w (1e-6 for w = 0); setting them
    // normalises (x, y, z, 1).
    poseB->m_X[1].q = float4{1.0f, 0.0f, 0.0f, 0.0f};
    const simd4f raw = GetBoneMuscles(*b, *poseB, 1);
    EXPECT_FLOAT_EQ(1e6f, raw.x());
    EXPECT_EQ(0.0f, raw.w());
    // (1, 0, 0, 1) has length sqrt(2), so x and w both become 0.7071.
    SetBoneMuscles(*b, *poseB, simd4f(1.0f, 0.0f, 0.0f, 0.0f), 1);
    EXPECT_NEAR(std::sqrt(0.5f), poseB->m_X[1].q.x, 1e-6);
    EXPECT_NEAR(std::sqrt(0.5f), poseB->m_X[1].q.w, 1e-6);

    // A node with axes goes through muscle space.
    b->m_Node[2].m_AxesId = 0;
    // A reference into the skeleton, so the changes made to it here and further down act on node
    // 2, which uses this entry.
    Axes& axes = b->m_AxesArray[0];
    axes.m_Type = 1;
    axes.m_Limit.m_Min = float3{-1.0f, -1.0f, -1.0f};
    axes.m_Limit.m_Max = float3{1.0f, 1.0f, 1.0f};
    // The three values lie inside the limits of -1 to 1. Reading them back has to undo the write,
    // within a wider tolerance than the plain quaternion checks use.
    SetBoneMuscles(*b, *poseB, simd4f(0.2f, -0.3f, 0.4f, 0.0f), 2);
    const simd4f muscles = GetBoneMuscles(*b, *poseB, 2);
    EXPECT_NEAR(0.2f, muscles.x(), 2.5e-4);
    EXPECT_NEAR(-0.3f, muscles.y(), 2.5e-4);
    EXPECT_NEAR(0.4f, muscles.z(), 2.5e-4);

    // Restoring the bone axis: no axes leaves the rotation; otherwise the main axis is the
    // reference's and the result stays a unit rotation.
    const simd4f reference = Normalize4(simd4f(0.1f, 0.2f, 0.3f, 0.9f));
    const simd4f rotation = Normalize4(simd4f(-0.4f, 0.1f, 0.2f, 0.8f));
    const simd4f untouched = RestoreBoneAxis(*b, reference, rotation, 1);
    EXPECT_EQ(rotation.x(), untouched.x());
    // A quarter turn about y, so the bone's main axis differs from the node's own x axis and the
    // result depends on this rotation being taken into account.
    axes.m_PostQ = float4{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    // With the reference equal to the rotation, the axis is already where it should be and nothing
    // may change.
    const simd4f same = RestoreBoneAxis(*b, rotation, rotation, 2);
    EXPECT_NEAR(rotation.x(), same.x(), 1e-6);
    EXPECT_NEAR(rotation.w(), same.w(), 1e-6);
    const simd4f restored = RestoreBoneAxis(*b, reference, rotation, 2);
    const simd4f post = LoadVector(axes.m_PostQ);
    // The main axis is the x axis of the rotation after the axes' post rotation. Only this
    // direction has to match the reference; the twist about it is not compared.
    const simd4f want = QuatXAxis(Normalize4(QuatMul(reference, post)));
    const simd4f got = QuatXAxis(Normalize4(QuatMul(restored, post)));
    EXPECT_NEAR(want.x(), got.x(), 1e-5);
    EXPECT_NEAR(want.y(), got.y(), 1e-5);
    EXPECT_NEAR(want.z(), got.z(), 1e-5);
    EXPECT_NEAR(1.0f, Dot4(restored, restored).x(), 1e-6);
}
