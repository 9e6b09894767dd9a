/*
 * Converts skeleton poses between parent-relative and skeleton space, for whole poses or for one
 * chain of parents, and maps poses between skeletons by node id. Whole-pose loops go by node index
 * and rely on parents coming first, while the chain functions follow parent links through WalkUp.
 * Going to global needs the parent's result before the child, so chains are collected upwards and
 * replayed downwards; going to local needs the parent's global value still intact. The muscle
 * accessors at the end pass single local rotations to the muscle-space conversions. Parent and
 * index values are compared as unsigned, so -1 fails the same test as an index that is too large.
 */
#include "Animation/Evaluation/SkeletonPoseOps.h"

#include "Animation/Evaluation/MuscleSpace.h"

#include <cmath>

namespace
{
inline int ParentOf(const Skeleton& skeleton, int node) { return skeleton.m_Node[node].m_ParentId; }

// Null for a node without an axes record or with an index outside the array; callers then use a
// fallback that needs no axes.
inline const Axes* NodeAxes(const Skeleton& skeleton, int node)
{
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    return axes < 0 || uint32_t(axes) >= skeleton.m_AxesArray.size() ? nullptr : &skeleton.m_AxesArray[axes];
}

inline uint32_t MinCount(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The chain from n up to s (or a root), n first; at most the skeleton's node count (a parent
// loop in damaged data cannot run away).
template<class Visit>
void WalkUp(const Skeleton& skeleton, int n, int s, Visit visit)
{
    const uint32_t count = skeleton.NodeCount();
    for (uint32_t steps = 0; uint32_t(n) < count && steps < count; ++steps)
    {
        // The parent is read before the visit and the stop node is visited too. If s is not above
        // n, the walk ends at the root instead.
        const int parent = ParentOf(skeleton, n);
        visit(n, parent);
        if (n == s || parent < 0)
            return;
        n = parent;
    }
}
// The nodes from n up to s, n first (chains longer than kMaxChain keep their lower part).
const int kMaxChain = 256;
int CollectChain(const Skeleton& skeleton, int n, int s, int* chain)
{
    int length = 0;
    WalkUp(skeleton, n, s, [&](int node, int) {
        // Callers pass fixed arrays of kMaxChain entries, so this test is what keeps the writes
        // inside them.
        if (length < kMaxChain)
            chain[length++] = node;
    });
    return length;
}
}  // namespace

// The axes are expected to be perpendicular and right-handed; only their length is corrected here.
simd4f QuaternionFromAxes(simd4f xAxis, simd4f yAxis, simd4f zAxis)
{
    // The matrix with the unit axes as columns, m[row][column].
    const simd4f x = Normalize3(xAxis), y = Normalize3(yAxis), z = Normalize3(zAxis);
    const float m00 = x.x(), m10 = x.y(), m20 = x.z();
    const float m01 = y.x(), m11 = y.y(), m21 = y.z();
    const float m02 = z.x(), m12 = z.y(), m22 = z.z();
    simd4f q;
    // The two tests choose a component whose unnormalised term is at least 1, so the final
    // normalise never divides by a tiny length. For a half turn about Y (m00 = -1, m11 = 1, m22 =
    // -1) the second case gives (0, 4, 0, 0), which normalises to y = 1. Using the w form for it
    // would give all zeros.
    if (m22 < 0.0f)
    {
        if (m00 > m11)
            q = simd4f(1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
        else
            q = simd4f(m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20);
    }
    else
    {
        if (m00 < -m11)
            q = simd4f(m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01);
        else
            q = simd4f(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
    }
    return Normalize4(q);
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = MinCount(skeleton.NodeCount(), MinCount(local.m_X.size(), global.m_X.size()));
    const SkeletonNode* nodes = skeleton.m_Node.data();
    const xform* in = local.m_X.data();
    xform* out = global.m_X.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        // A parent must have a lower index because its global transform is read from the output.
        // Roots and nodes with a later parent are copied as they are. An entry is read before it
        // is overwritten, so both poses may be the same record.
        if (i != 0 && uint32_t(parent) < i)
            StoreXForm(out[i], XFormMul(LoadXForm(out[parent]), LoadXForm(in[i])));
        else
            out[i] = in[i];
    }
}

// Needs two separate poses: nodes run upwards by index, so in a shared record a parent would
// already be local when its children read it.
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = MinCount(skeleton.NodeCount(), MinCount(local.m_X.size(), global.m_X.size()));
    const SkeletonNode* nodes = skeleton.m_Node.data();
    const xform* in = global.m_X.data();
    xform* out = local.m_X.data();
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        if (uint32_t(parent) < count)
            StoreXForm(out[i], XFormInvMul(LoadXForm(in[parent]), LoadXForm(in[i])));
        else
            out[i] = in[i];
    }
    if (count != 0)
        out[0] = in[0];
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = MinCount(skeleton.NodeCount(), MinCount(local.m_X.size(), global.m_X.size()));
    // Running from the last node down leaves parents global until their children are done, so this
    // also works when both poses are the same record.
    for (uint32_t i = count; i-- > 1;)
    {
        const int32_t parent = ParentOf(skeleton, int(i));
        simd4f q = LoadVector(global.m_X[i].q);
        // The conjugate stands in for the inverse, which holds for unit rotations only. Scale
        // signs are not looked at.
        if (uint32_t(parent) < count)
            q = Normalize4(QuatMul(QuatConj(LoadVector(global.m_X[parent].q)), q));
        StoreVector(local.m_X[i].q, q);
    }
    if (count != 0)
        local.m_X[0].q = global.m_X[0].q;
}

void SkeletonPoseCopy(const SkeletonPose& from, SkeletonPose& to)
{
    const uint32_t count = MinCount(from.m_X.size(), to.m_X.size());
    for (uint32_t i = 0; i < count; ++i)
        to.m_X[i] = from.m_X[i];
}

void SkeletonPoseCopyToIndices(const SkeletonPose& from, SkeletonPose& to, uint32_t count, const int32_t* indices)
{
    for (uint32_t i = 0; i < count && i < from.m_X.size(); ++i)
        if (uint32_t(indices[i]) < to.m_X.size())
            to.m_X[indices[i]] = from.m_X[i];
}

void SkeletonPoseCopyById(const Skeleton& skeletonFrom, const SkeletonPose& poseFrom, const Skeleton& skeletonTo,
                          SkeletonPose& poseTo)
{
    const uint32_t fromCount = MinCount(skeletonFrom.m_Count, poseFrom.m_X.size());
    for (uint32_t j = 0; j < fromCount; ++j)
    {
        // A linear search per source node, so the cost grows with the product of both node counts.
        // Target nodes without a matching id keep their transform.
        const int i = BlobIntArrayFindIndex(skeletonTo, skeletonFrom.m_ID[j]);
        if (i >= 0 && uint32_t(i) < poseTo.m_X.size())
            poseTo.m_X[i] = poseFrom.m_X[j];
    }
}

void SkeletonPoseToMatrices(const SkeletonPose& pose, MatrixPose& matrices)
{
    const uint32_t count = MinCount(pose.m_X.size(), matrices.m_X.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const xformv x = LoadXForm(pose.m_X[i]);
        const float qx = x.q.x(), qy = x.q.y(), qz = x.q.z(), qw = x.q.w();
        // The axes of the rotation matrix of q.
        const simd4f ax(1.0f - 2.0f * (qy * qy + qz * qz), 2.0f * (qx * qy + qw * qz), 2.0f * (qx * qz - qw * qy), 0.0f);
        const simd4f ay(2.0f * (qx * qy - qw * qz), 1.0f - 2.0f * (qx * qx + qz * qz), 2.0f * (qy * qz + qw * qx), 0.0f);
        const simd4f az(2.0f * (qx * qz + qw * qy), 2.0f * (qy * qz - qw * qx), 1.0f - 2.0f * (qx * qx + qy * qy), 0.0f);
        MatrixEntry& m = matrices.m_X[i];
        // Scale multiplies whole columns, so it acts along the node's own axes before the
        // rotation.
        StoreVector(m.x, ax * SplatX(x.s));
        StoreVector(m.y, ay * SplatY(x.s));
        StoreVector(m.z, az * SplatZ(x.s));
        StoreVector(m.t, x.t);
    }
}

void MatrixPoseComputeGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global)
{
    const uint32_t count = MinCount(skeleton.NodeCount(), MinCount(local.m_X.size(), global.m_X.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = ParentOf(skeleton, int(i));
        // Same parent rule as SkeletonPoseComputeGlobal: the root and nodes without an earlier
        // parent are taken over unchanged.
        if (i == 0 || uint32_t(parent) >= i)
        {
            global.m_X[i] = local.m_X[i];
            continue;
        }
        const MatrixEntry& p = global.m_X[parent];
        const simd4f px = LoadVector(p.x), py = LoadVector(p.y), pz = LoadVector(p.z), pt = LoadVector(p.t);
        const MatrixEntry& l = local.m_X[i];
        // Applies the parent's 3x3 part to a direction. Plain matrix products keep the shear that
        // uneven scales produce along a chain.
        auto apply = [&](const float4& c) {
            const simd4f v = LoadVector(c);
            return px * SplatX(v) + py * SplatY(v) + pz * SplatZ(v);
        };
        MatrixEntry& g = global.m_X[i];
        StoreVector(g.x, apply(l.x));
        StoreVector(g.y, apply(l.y));
        StoreVector(g.z, apply(l.z));
        // Only the translation column gets the parent's offset; adding it to the axes would
        // distort them.
        StoreVector(g.t, apply(l.t) + pt);
    }
}

// The global transform of the parent of s is read, not computed, so it must be current before the
// call unless the chain reaches a root.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int n, int s)
{
    int chain[kMaxChain];
    int length = CollectChain(skeleton, n, s, chain);
    // The chain was stored with n first; counting down handles the topmost node first, so each
    // parent's global value is ready for its child.
    while (length-- > 0)
    {
        const int node = chain[length];
        const int parent = ParentOf(skeleton, node);
        if (uint32_t(parent) < global.m_X.size())
            StoreXForm(global.m_X[node], XFormMul(LoadXForm(global.m_X[parent]), LoadXForm(local.m_X[node])));
        else
            global.m_X[node] = local.m_X[node];
    }
}

// Rotations only: global translations and scales along the chain keep their old values and no
// longer match if local rotations changed.
void SkeletonPoseComputeGlobalChainQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int n, int s)
{
    int chain[kMaxChain];
    int length = CollectChain(skeleton, n, s, chain);
    while (length-- > 0)
    {
        const int node = chain[length];
        const int parent = ParentOf(skeleton, node);
        // Normalising at each link stops rounding errors from building up along long chains.
        if (uint32_t(parent) < global.m_X.size())
            StoreVector(global.m_X[node].q, Normalize4(QuatMul(LoadVector(global.m_X[parent].q), LoadVector(local.m_X[node].q))));
        else
            global.m_X[node].q = local.m_X[node].q;
    }
}

// No stored chain is needed: walking from n upwards changes a node before its parent, so the
// parent is still global when read, even if both poses are one record.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int n, int s)
{
    WalkUp(skeleton, n, s, [&](int node, int parent) {
        if (uint32_t(parent) < global.m_X.size())
            StoreXForm(local.m_X[node], XFormInvMul(LoadXForm(global.m_X[parent]), LoadXForm(global.m_X[node])));
        else
            local.m_X[node] = global.m_X[node];
    });
}

// The rotation part of SkeletonPoseComputeLocalChain; translation and scale in the local pose stay
// untouched.
void SkeletonPoseComputeLocalChainQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int n, int s)
{
    WalkUp(skeleton, n, s, [&](int node, int parent) {
        if (uint32_t(parent) < global.m_X.size())
            StoreVector(local.m_X[node].q,
                        Normalize4(QuatMul(QuatConj(LoadVector(global.m_X[parent].q)), LoadVector(global.m_X[node].q))));
        else
            local.m_X[node].q = global.m_X[node].q;
    });
}

// Accumulates from the node towards the root, multiplying each ancestor on the left, and needs no
// global pose. The node's own scale plays no part, only those of its ancestors.
simd4f SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int n)
{
    simd4f r = LoadVector(local.m_X[n].q);
    const uint32_t count = MinCount(skeleton.NodeCount(), local.m_X.size());
    int p = ParentOf(skeleton, n);
    // The step limit ends the walk even if the parent links form a loop.
    for (uint32_t steps = 0; uint32_t(p) < count && steps < count; ++steps)
    {
        // Lane signs of the ancestor's scale, as (σy σz, σx σz, σx σy) on x, y, z.
        const simd4f sign = SignBits(LoadVector(local.m_X[p].s));
        // XOR of sign bits is the sign of a product. An ancestor scale of (-1, 1, 1) gives (+, -,
        // -): turns about x stay, those about y and z reverse. With all three lanes negative
        // nothing flips.
        const simd4f mirror = _mm_xor_ps(Swizzle<1, 0, 0, 3>(sign), Swizzle<2, 2, 1, 3>(sign));
        r = QuatMul(LoadVector(local.m_X[p].q), _mm_xor_ps(r, _mm_and_ps(mirror, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f))));
        p = ParentOf(skeleton, p);
    }
    return r;
}

// With duplicate ids the lowest index wins; -1 means not found.
int BlobIntArrayFindIndex(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID[i] == id)
            return int(i);
    return -1;
}

// The caller provides room for one entry per node of a. The map can hold -1, which
// SkeletonPoseCopyToIndices and InvertIndexArray both skip.
void SkeletonBuildIndexMap(int32_t* out, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
        out[i] = BlobIntArrayFindIndex(b, a.m_ID[i]);
}

void InvertIndexArray(int32_t* out, const int32_t* indices, uint32_t count, uint32_t outCount)
{
    // Clearing first marks the slots nothing maps to. With indices {2, -1, 0} and outCount 4 the
    // result is {2, -1, 0, -1}; for duplicate indices the last i is kept.
    for (uint32_t i = 0; i < outCount; ++i)
        out[i] = -1;
    for (uint32_t i = 0; i < count; ++i)
        if (uint32_t(indices[i]) < outCount)
            out[indices[i]] = int32_t(i);
}

bool SkeletonCopy(const Skeleton& from, Skeleton& to)
{
    // Both counts are checked before the first write, because the loops fill the arrays in place
    // without resizing them.
    if (to.m_Count != from.m_Count || to.m_AxesArray.size() != from.m_AxesArray.size())
        return false;
    for (uint32_t i = 0; i < from.m_Count; ++i)
    {
        to.m_Node[i] = from.m_Node[i];
        to.m_ID[i] = from.m_ID[i];
    }
    for (uint32_t i = 0; i < from.m_AxesArray.size(); ++i)
        to.m_AxesArray[i] = from.m_AxesArray[i];
    return true;
}

MatrixPose* CreateMatrixPose(const Skeleton& skeleton, BlobBlockMemory& memory)
{
    MatrixPose* pose = memory.Construct<MatrixPose>();
    if (pose == nullptr)
        return nullptr;
    // Entries start as identity matrices and are copied from a temporary array into the blob
    // memory.
    const dynamic_array<MatrixEntry> entries(skeleton.NodeCount(), MatrixEntry(), kMemTempAlloc);
    // If the array cannot be allocated the pose is still returned, but empty; loops bounded by its
    // size, as in SkeletonPoseToMatrices, then do nothing. Null means the record itself could not
    // be made.
    if (!pose->m_X.Assign(entries.data(), entries.size(), memory))
        pose->m_X.Clear();
    return pose;
}

simd4f GetBoneMuscles(const Skeleton& skeleton, const SkeletonPose& local, int n)
{
    const simd4f q = LoadVector(local.m_X[n].q);
    if (const Axes* axes = NodeAxes(skeleton, n))
        return QuaternionToAxes(*axes, q);
    const float w = q.w();
    const simd4f v = q / Splat(std::fabs(w) < 1e-6f ? 1e-6f : w);
    // Clears the w lane, which would otherwise hold w / w.
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
}

void SetBoneMuscles(const Skeleton& skeleton, SkeletonPose& local, simd4f muscles, int n)
{
    simd4f q;
    if (const Axes* axes = NodeAxes(skeleton, n))
        q = AxesToQuaternion(*axes, muscles);
    else
        q = Normalize4(simd4f(muscles.x(), muscles.y(), muscles.z(), 1.0f));
    StoreVector(local.m_X[n].q, q);
}

simd4f RestoreBoneAxis(const Skeleton& skeleton, simd4f reference, simd4f rotation, int n)
{
    const Axes* axes = NodeAxes(skeleton, n);
    if (axes == nullptr)
        return rotation;
    const simd4f post = LoadVector(axes->m_PostQ);
    // The main axis is the X axis of the axes frame, reached by applying postQ to the bone
    // rotation. Both rotations must be given in the same space, or the two directions cannot be
    // compared.
    const simd4f a = QuatXAxis(Normalize4(QuatMul(reference, post)));
    const simd4f b = QuatXAxis(Normalize4(QuatMul(rotation, post)));
    // The cross product with |a||b| + a·b as w is the shortest turn from b to a without any
    // trigonometry. For perpendicular unit axes w and the cross length are both 1, which
    // normalises to a 90 degree turn.
    const float w = (Length3(a) * Length3(b) + Dot3(a, b)).x();
    const simd4f c = Cross3(b, a);
    const simd4f r(c.x(), c.y(), c.z(), w);
    // The correction goes on the left because a and b are directions in the outer space, not in
    // the bone's own frame.
    return Normalize4(QuatMul(r, rotation));
}

void RestoreBoneAxisInPoses(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int n)
{
    // Only the rotation of node n in `pose` is replaced; its descendants' entries are not updated,
    // which matters if the pose is global.
    StoreVector(pose.m_X[n].q, RestoreBoneAxis(skeleton, LoadVector(reference.m_X[n].q), LoadVector(pose.m_X[n].q), n));
}
