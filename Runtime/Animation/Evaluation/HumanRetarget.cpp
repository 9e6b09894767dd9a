/*
 * Carries motion between skeletons through the muscle pose: SkeletonToHumanPose measures a
 * skeleton's local pose as muscles, root and goals, and HumanPoseToSkeleton writes such a pose
 * onto a human's skeleton. Positions in the muscle pose are divided by human.m_Scale, which takes
 * the character's size out of them. Both directions rely on the scale, reference pose and bone
 * axes that HumanBuildBodyAxes fills in, and on the node order and mapping that
 * HumanIsRetargetable checks. HingeSolve, TwistSolve and ScaleBoneTwist shift rotation between two
 * bones of a limb while the child keeps its orientation.
 */
#include "Animation/Evaluation/HumanRetarget.h"

#include "Animation/Evaluation/HumanBodyMeasures.h"
#include "Animation/Evaluation/HumanMuscleMapping.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"

#include <cmath>

namespace
{
inline int RetargetNode(const Human& human, int bone) { return human.m_HumanBoneIndex[bone]; }
inline bool RetargetMapped(const Human& human, int bone) { return human.m_HumanBoneIndex[bone] != -1; }
inline const Axes& RetargetAxes(const Skeleton& skeleton, int node) { return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId]; }
inline simd4f ScaleXYZ(simd4f v, float k) { return v * simd4f(k, k, k, 1.0f); }
inline simd4f DivideXYZ(simd4f v, float k) { return v / simd4f(k, k, k, 1.0f); }
inline simd4f One3() { return simd4f(1.0f, 1.0f, 1.0f, 1.0f); }
const float kDegreesToRadians = 0.017453292f;

void CopyGoalTransform(HumanGoal& to, const HumanGoal& from) { to.m_X = from.m_X; }
}  // namespace

void HumanPoseToSkeleton(const Human& human, const HumanPose& source, const HumanPose* goalSource, const xformv& X, HumanPose& d,
                         SkeletonPose& L, SkeletonPose& W)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float k = human.m_Scale;
    const int h = RetargetNode(human, kHips);
    HumanPoseCopy(d, source, false);
    xformv root = LoadXForm(d.m_RootX);
    // Pose positions count in units of m_Scale: a root height of 1 on a human of scale 0.9 lands
    // at 0.9. The scaling comes before X, so X's own translation is not scaled.
    root.t = ScaleXYZ(root.t, k);
    root = XFormMul(X, root);
    StoreXForm(d.m_RootX, root);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        CopyGoalTransform(d.m_GoalArray[g], (goalSource != nullptr ? *goalSource : source).m_GoalArray[g]);
        xformv goal = LoadXForm(d.m_GoalArray[g].m_X);
        goal.t = ScaleXYZ(goal.t, k);
        goal = XFormMul(X, goal);
        if (g < 2)
        {
            // The feet goals stand the foot's axes length ahead of the foot bone.
            const int foot = RetargetNode(human, g == 0 ? kLeftFoot : kRightFoot);
            const float length = RetargetAxes(skeleton, foot).m_Length;
            // Steps back along the goal's own X axis to the foot bone's position; with length 0.1
            // and scale 1 the step is -0.1. SkeletonToHumanPose adds the matching offset when it
            // measures the goal.
            goal.t = goal.t + QuatMulVec(goal.q, simd4f(-length * goal.s.x(), 0.0f, 0.0f, 0.0f));
        }
        StoreXForm(d.m_GoalArray[g].m_X, goal);
    }
    // Starting from the reference pose leaves nodes that no muscle drives at their reference
    // rotation. The fold must come before HumanSetMuscles, which skips missing bones and would
    // lose their values.
    SkeletonPoseCopy(*human.m_SkeletonPose, L);
    HumanFoldMissingBoneMuscles(human, d);
    HumanSetMuscles(human, d, L);
    SkeletonPoseComputeGlobal(skeleton, L, W);
    // The hips relative to the body frame (centre of mass, body orientation).
    const simd4f bodyT = HumanComputeMassCenter(human, W);
    const simd4f bodyQ = HumanComputeOrientation(human, W);
    const simd4f conj = QuatConj(bodyQ);
    // Node 0 is going to carry the body frame, so the hips are stored relative to the mass centre
    // and body orientation measured for these very muscles. The root then places the body as a
    // whole, not the hips.
    StoreVector(L.m_X[h].t, QuatMulVec(conj, LoadVector(W.m_X[h].t) - bodyT));
    StoreVector(L.m_X[h].q, QuatMul(conj, LoadVector(W.m_X[h].q)));
    L.m_X[h].s = W.m_X[h].s;
    if (goalSource != nullptr)
    {
        // The hips were placed from the source's muscles; the limbs now take those of goalSource.
        // musclesOnly is true, so the root and goals already prepared in d stay.
        HumanPoseCopy(d, *goalSource, true);
        HumanFoldMissingBoneMuscles(human, d);
        HumanSetMuscles(human, d, L);
    }
    if (human.m_HasTDoF)
        HumanApplyTDoF(human, d, L, W);
    // Written last, after W was computed. Without translation entries W still holds the globals of
    // the reference root and the earlier hips, so final globals have to be computed again from L.
    L.m_X[0] = d.m_RootX;
}

void SkeletonToHumanPose(const Human& human, const SkeletonPose& I, HumanPose& pose, SkeletonPose& R, SkeletonPose& p,
                         SkeletonPose& L, SkeletonPose& scratch, const simd4f* restOffsets)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const float k = human.m_Scale;
    const int h = RetargetNode(human, kHips);
    const uint32_t count = skeleton.NodeCount();
    SkeletonPoseComputeGlobal(skeleton, I, R);
    SkeletonPoseCopy(R, p);
    SkeletonPoseCopy(I, L);
    // Nodes without axes return to their reference local rotation; the others keep their global one.
    for (uint32_t i = 1; i < count; ++i)
        if (skeleton.m_Node[i].m_AxesId == -1)
        {
            // Going up by index visits a parent before its children, so p already holds the
            // parent's final rotation.
            const int parent = skeleton.m_Node[i].m_ParentId;
            const simd4f parentQ = parent >= 0 ? LoadVector(p.m_X[parent].q) : QuatIdentity();
            StoreVector(p.m_X[i].q, QuatMul(parentQ, LoadVector(reference.m_X[i].q)));
        }
    SkeletonPoseComputeLocalQ(skeleton, p, L);
    if (human.m_HasTDoF && restOffsets != nullptr)
    {
        StoreXForm(L.m_X[0], XFormIdentity());
        L.m_X[h] = R.m_X[h];
        HumanComputeTDoF(human, R, restOffsets, pose, L, p);
    }
    const bool leftShoulder = RetargetMapped(human, kLeftShoulder), rightShoulder = RetargetMapped(human, kRightShoulder);
    // Bones are projected from the body outwards: shoulders, upper limbs, then lower limbs. For an
    // upper arm the last argument is its shoulder if mapped, otherwise the arm itself.
    if (leftShoulder)
        ProjectBoneToMuscles(human, R, pose, p, L, kLeftShoulder, kLeftShoulder);
    if (rightShoulder)
        ProjectBoneToMuscles(human, R, pose, p, L, kRightShoulder, kRightShoulder);
    ProjectBoneToMuscles(human, R, pose, p, L, kLeftUpperArm, leftShoulder ? kLeftShoulder : kLeftUpperArm);
    ProjectBoneToMuscles(human, R, pose, p, L, kRightUpperArm, rightShoulder ? kRightShoulder : kRightUpperArm);
    ProjectBoneToMuscles(human, R, pose, p, L, kLeftUpperLeg, kLeftUpperLeg);
    ProjectBoneToMuscles(human, R, pose, p, L, kRightUpperLeg, kRightUpperLeg);
    ProjectBoneToMuscles(human, R, pose, p, L, kLeftLowerArm, kLeftUpperArm);
    ProjectBoneToMuscles(human, R, pose, p, L, kRightLowerArm, kRightUpperArm);
    ProjectBoneToMuscles(human, R, pose, p, L, kLeftLowerLeg, kLeftUpperLeg);
    ProjectBoneToMuscles(human, R, pose, p, L, kRightLowerLeg, kRightUpperLeg);
    HingeSolve(human, L, scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
    HingeSolve(human, L, scratch, kRightUpperArm, kRightLowerArm, 0.1f, 10);
    HingeSolve(human, L, scratch, kLeftUpperLeg, kLeftLowerLeg, 0.1f, 10);
    HingeSolve(human, L, scratch, kRightUpperLeg, kRightLowerLeg, 0.1f, 10);
    // Reading the muscles and writing them straight back leaves the mapped bones in L with only
    // what muscles can express. p is recomputed from that, so the alignment below starts from the
    // same pose as L.
    HumanGetMuscles(human, L, pose);
    HumanSetMuscles(human, pose, L);
    SkeletonPoseComputeGlobal(skeleton, L, p);
    AlignLimbToReference(human, R, p, L, kLeftFoot, kLeftUpperLeg);
    AlignLimbToReference(human, R, p, L, kRightFoot, kRightUpperLeg);
    AlignLimbToReference(human, R, p, L, kLeftHand, kLeftUpperArm);
    AlignLimbToReference(human, R, p, L, kRightHand, kRightUpperArm);
    // Hands, feet and head take the input's global orientation.
    for (int bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
    {
        // The local rotation is derived from the new global one, so the parent's rotation in p has
        // to be current. These five bones are indexed without a -1 test and must be mapped.
        const int n = RetargetNode(human, bone);
        p.m_X[n].q = R.m_X[n].q;
        SkeletonPoseComputeLocalChainQ(skeleton, p, L, n, n);
    }
    // Taking over the global orientation can leave twist in the hands and feet. Up to 5 passes
    // move it into the lower arm or leg before the muscles are read for the last time.
    TwistSolve(human, L, scratch, kLeftLowerArm, kLeftHand, 0.1f, 5);
    TwistSolve(human, L, scratch, kRightLowerArm, kRightHand, 0.1f, 5);
    TwistSolve(human, L, scratch, kLeftLowerLeg, kLeftFoot, 0.1f, 5);
    TwistSolve(human, L, scratch, kRightLowerLeg, kRightFoot, 0.1f, 5);
    HumanGetMuscles(human, L, pose);
    // The body frame of the measured muscles on the reference pose, carried onto the input's hips.
    SkeletonPoseCopy(reference, L);
    HumanSetMuscles(human, pose, L);
    SkeletonPoseComputeGlobal(skeleton, L, p);
    xformv root{HumanComputeMassCenter(human, p), HumanComputeOrientation(human, p), One3()};
    root = XFormInvMul(LoadXForm(p.m_X[h]), root);
    const xformv hips = LoadXForm(R.m_X[h]);
    root = {hips.t + QuatMulVec(hips.q, hips.s * root.t), QuatMul(hips.q, root.q), One3()};
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const int n = RetargetNode(human, GoalBone(g));
        simd4f t = LoadVector(R.m_X[n].t);
        const simd4f q = BoneToAxesRotation(skeleton, n, LoadVector(R.m_X[n].q));
        if (g < 2)
            t = t + QuatMulVec(q, simd4f(RetargetAxes(skeleton, n).m_Length, 0.0f, 0.0f, 0.0f));
        const simd4f conj = QuatConj(root.q);
        const xformv goal{DivideXYZ(QuatMulVec(conj, t - root.t), k), QuatMul(conj, q), One3()};
        StoreXForm(pose.m_GoalArray[g].m_X, goal);
    }
    // Has to follow the goal loop, which subtracts root.t in unscaled units. A height of 0.9 at
    // scale 0.9 is stored as 1.
    root.t = DivideXYZ(root.t, k);
    StoreXForm(pose.m_RootX, root);
}

void HingeSolve(const Human& human, SkeletonPose& L, SkeletonPose& scratch, int bone, int child, float threshold, int iterations)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int t = RetargetNode(human, bone), u = RetargetNode(human, child);
    if (t == -1 || u == -1 || iterations <= 0)
        return;
    const Axes& axesU = RetargetAxes(skeleton, u);
    LimbPairPrepare(skeleton, L, scratch, t, u);
    const simd4f saved = LoadVector(L.m_X[t].q);
    const simd4f b = LoadVector(scratch.m_X[u].q);
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        // The type-1 split of u's rotation; its Y part is what the hinge cannot hold.
        const simd4f split = AxesType1Split(axesU, LoadVector(L.m_X[u].q));
        const float x = split.x(), y = split.y(), z = split.z();
        const float angle = std::fabs(2.0f * std::atan(y)) * 57.29578f;
        // A growing angle ends the loop only below ten times the threshold, which is 1 degree for
        // a threshold of 0.1. Above that the passes go on, up to the iteration limit.
        if (threshold > angle || (angle < 10.0f * threshold && angle > previous))
            break;
        // Rebuilds u's rotation with the Y part at 0 while x and z stay, which in tangent form
        // means y = x * z. With x = 0.5 and z = 0.2 that is 0.1, and AxesType1Split would return
        // (0.1 - 0.5 * 0.2) / 1.25 = 0 for it.
        StoreVector(L.m_X[u].q, FromAxesFrame(axesU, Normalize4(simd4f(x, x * z, z, 1.0f))));
        SkeletonPoseComputeGlobalChainQ(skeleton, L, scratch, u, u);
        const simd4f delta = QuatMul(b, QuatConj(LoadVector(scratch.m_X[u].q)));
        StoreVector(L.m_X[t].q, Normalize4(QuatMul(delta, LoadVector(L.m_X[t].q))));
        StoreVector(L.m_X[t].q, RestoreBoneAxis(skeleton, saved, LoadVector(L.m_X[t].q), t));
        LimbPairKeepChild(skeleton, L, scratch, t, u, b);
        previous = angle;
    }
}

void ScaleBoneTwist(const Human& human, SkeletonPose& L, SkeletonPose& scratch, int bone, int child, float factor)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int t = RetargetNode(human, bone), u = RetargetNode(human, child);
    if (t == -1 || u == -1)
        return;
    const Axes& axesT = RetargetAxes(skeleton, t);
    LimbPairPrepare(skeleton, L, scratch, t, u);
    const simd4f saved = LoadVector(L.m_X[t].q);
    const simd4f b = LoadVector(scratch.m_X[u].q);
    const simd4f m = QuaternionToAxes(axesT, saved);
    // Scales just the x lane: 0.4 at factor 0.5 becomes 0.2. LimbPairKeepChild then gives the
    // removed share to the child's local rotation, so the child does not turn in space.
    StoreVector(L.m_X[t].q, AxesToQuaternion(axesT, m * simd4f(factor, 1.0f, 1.0f, 1.0f)));
    StoreVector(L.m_X[t].q, RestoreBoneAxis(skeleton, saved, LoadVector(L.m_X[t].q), t));
    LimbPairKeepChild(skeleton, L, scratch, t, u, b);
}

void HumanApplyTwistFactors(const Human& human, SkeletonPose& L, SkeletonPose& scratch)
{
    // The lower bone of each limb goes before the upper one. The upper bone's call hands its
    // removed twist to the lower bone, and scaling the lower bone afterwards would shrink that
    // share too and pass part of it on to the hand or foot.
    ScaleBoneTwist(human, L, scratch, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    ScaleBoneTwist(human, L, scratch, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    ScaleBoneTwist(human, L, scratch, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    ScaleBoneTwist(human, L, scratch, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    ScaleBoneTwist(human, L, scratch, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    ScaleBoneTwist(human, L, scratch, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    ScaleBoneTwist(human, L, scratch, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    ScaleBoneTwist(human, L, scratch, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}

void HumanBuildBodyAxes(Human& human, const SkeletonPose& W)
{
    Skeleton& skeleton = *human.m_Skeleton;
    StoreXForm(human.m_RootX, XFormIdentity());
    const simd4f o = HumanComputeOrientation(human, W);
    const simd4f c = HumanComputeMassCenter(human, W);
    StoreXForm(human.m_RootX, xformv{c, o, One3()});
    // The mass centre's height above y = 0 becomes the unit for pose positions: a centre at 0.95
    // gives scale 0.95. W must therefore be a pose measured from the ground, and the height must
    // not be 0, as SkeletonToHumanPose divides by it.
    human.m_Scale = c.y();
    SkeletonPoseComputeLocal(skeleton, W, *human.m_SkeletonPose);
    auto node = [&](int bone) { return RetargetNode(human, bone); };
    auto firstMapped = [&](std::initializer_list<int> bones) {
        for (int bone : bones)
            if (RetargetMapped(human, bone))
                return bone;
        return -1;
    };
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!RetargetMapped(human, bone))
            continue;
        int neighbour = -1;
        float factor = 1.0f;
        switch (bone)
        {
            case kHips: neighbour = kSpine; break;
            case kLeftUpperLeg: neighbour = kLeftLowerLeg; break;
            case kRightUpperLeg: neighbour = kRightLowerLeg; break;
            case kLeftLowerLeg: neighbour = kLeftFoot; break;
            case kRightLowerLeg: neighbour = kRightFoot; break;
            case kLeftFoot:
            // Without a neighbour BuildBoneAxes starts from length 1, so the size of the factor
            // becomes the length: a foot bone at height 0.1 gets 0.1.
            case kRightFoot: factor = -W.m_X[node(bone)].t.y; break;
            case kSpine: neighbour = firstMapped({kChest, kNeck, kHead}); break;
            case kChest: neighbour = firstMapped({kNeck, kHead}); break;
            case kNeck: neighbour = kHead; break;
            case kHead:
                neighbour = firstMapped({kNeck, kChest, kSpine});
                // The negative factor makes the head point away from the nearest mapped bone below
                // it, with a smaller share the farther down that bone is.
                factor = neighbour == kNeck ? -1.0f : (neighbour == kChest ? -0.5f : -0.25f);
                break;
            case kLeftShoulder: neighbour = kLeftUpperArm; break;
            case kRightShoulder: neighbour = kRightUpperArm; break;
            case kLeftUpperArm: neighbour = kLeftLowerArm; break;
            case kRightUpperArm: neighbour = kRightLowerArm; break;
            case kLeftLowerArm: neighbour = kLeftHand; break;
            case kRightLowerArm: neighbour = kRightHand; break;
            case kLeftHand: neighbour = kLeftLowerArm; factor = -0.5f; break;
            case kRightHand: neighbour = kRightLowerArm; factor = -0.5f; break;
            case kLeftToes: neighbour = kLeftFoot; factor = 0.5f; break;
            case kRightToes: neighbour = kRightFoot; factor = 0.5f; break;
            default: factor = 0.1f; break;  // eyes and jaw
        }
        BuildBoneAxes(skeleton, W, GetHumanBoneDefaultAxes(bone), node(bone), neighbour >= 0 ? node(neighbour) : -1, true, factor);
    }
}

void BuildBoneAxes(Skeleton& skeleton, const SkeletonPose& W, const DefaultAxes& D, int a, int b, bool left, float f)
{
    const int32_t axesId = skeleton.m_Node[a].m_AxesId;
    if (axesId < 0)
        return;
    Axes& A = skeleton.m_AxesArray[axesId];
    const simd4f degrees = Splat(kDegreesToRadians);
    const simd4f lanes3 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    StoreVector(A.m_Limit.m_Min, _mm_and_ps(Load4(D.min) * degrees, lanes3));
    StoreVector(A.m_Limit.m_Max, _mm_and_ps(Load4(D.max) * degrees, lanes3));
    const simd4f sign = left ? simd4f(1.0f, 1.0f, 1.0f, 0.0f) : simd4f(-1.0f, 1.0f, -1.0f, 0.0f);
    StoreVector(A.m_Sgn, Load4(D.sgn) * sign);
    const simd4f E(D.preQ[0], D.preQ[1], D.preQ[2], left ? D.preQ[3] : -D.preQ[3]);
    A.m_Length = 1.0f;
    A.m_Type = uint32_t(D.type);
    simd4f x(1.0f, 0.0f, 0.0f, 0.0f), y(0.0f, 0.0f, 1.0f, 0.0f), z(0.0f, 1.0f, 0.0f, 0.0f);
    const simd4f r = Load4(D.refAxis);
    if (b != -1)
    {
        const simd4f v = (LoadVector(W.m_X[b].t) - LoadVector(W.m_X[a].t)) * Splat(f);
        const simd4f c = Cross3(r, v);
        const float lengthV = Length3(v).x(), lengthC = Length3(c).x();
        // Fails when the two nodes coincide or the bone runs parallel to refAxis, where the cross
        // product gives no direction. The starting axes and length 1 then stay.
        if (lengthV > 1e-30f && lengthC > 1e-30f)
        {
            A.m_Length = lengthV;
            x = v / Splat(lengthV);
            y = c / Splat(lengthC);
            z = Cross3(x, y);
        }
    }
    if (D.axisCode != 0)
    {
        const int code = D.axisCode;
        // A fixed global axis replaces the direction taken from the neighbour but not the length.
        // Codes 1 to 3 are +X, +Y and +Z, -1 and -2 are -X and -Y, and any other value gives -Z.
        const simd4f u = code == 1 ? simd4f(1, 0, 0, 0)
                       : code == 2 ? simd4f(0, 1, 0, 0)
                       : code == 3 ? simd4f(0, 0, 1, 0)
                       : code == -1 ? simd4f(-1, 0, 0, 0)
                       : code == -2 ? simd4f(0, -1, 0, 0)
                                    : simd4f(0, 0, -1, 0);
        const simd4f c = Cross3(r, u);
        const float lengthC = Length3(c).x();
        if (lengthC > 1e-30f)
        {
            x = u;
            y = c / Splat(lengthC);
            z = Cross3(u, y);
        }
    }
    A.m_Length = std::fabs(f) * A.m_Length;
    const simd4f F = QuaternionFromAxes(x, y, z);
    // F is the axes frame in global space. m_PostQ is F seen from the bone's own rotation, and
    // m_PreQ is F turned by E and seen from the parent, so W must hold current globals for both
    // nodes.
    StoreVector(A.m_PostQ, Normalize4(QuatMul(QuatConj(LoadVector(W.m_X[a].q)), F)));
    const int parent = skeleton.m_Node[a].m_ParentId;
    const simd4f parentQ = parent >= 0 ? LoadVector(W.m_X[parent].q) : QuatIdentity();
    StoreVector(A.m_PreQ, Normalize4(QuatMul(QuatMul(QuatConj(parentQ), E), F)));
}

bool HumanIsRetargetable(const Human& human)
{
    if (human.m_Skeleton.IsNull() || human.m_SkeletonPose.IsNull())
        return false;
    const Skeleton& skeleton = *human.m_Skeleton;
    const uint32_t count = skeleton.NodeCount();
    if (count == 0 || human.m_SkeletonPose->m_X.size() != count || skeleton.m_Node.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        const int32_t axes = skeleton.m_Node[i].m_AxesId;
        // Parents must have lower indices than their children, which the upward loop in
        // SkeletonToHumanPose relies on, and only node 0 may lack a parent.
        if (parent >= int32_t(i) || parent < -1 || (i > 0 && parent < 0) || axes < -1 || (axes >= 0 && uint32_t(axes) >= skeleton.m_AxesArray.size()))
            return false;
    }
    // Node 0 is refused for a bone because HumanPoseToSkeleton overwrites it with the root
    // transform. A mapped bone also needs axes, since RetargetAxes does not test for -1.
    auto usable = [&](int32_t node) { return node == -1 || (node > 0 && uint32_t(node) < count && skeleton.m_Node[node].m_AxesId >= 0); };
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        if ((IsRequiredHumanBone(bone) && node == -1) || !usable(node))
            return false;
    }
    const Hand* hands[] = {human.m_HasLeftHand ? human.m_LeftHand.Get() : nullptr, human.m_HasRightHand ? human.m_RightHand.Get() : nullptr};
    for (int side = 0; side < 2; ++side)
    {
        // A hand that is flagged as present but has no data fails here. A finger bone left
        // unmapped at -1 passes the check below, while one mapped to a node without axes does not.
        if ((side == 0 ? human.m_HasLeftHand : human.m_HasRightHand) && hands[side] == nullptr)
            return false;
        if (hands[side] != nullptr)
            for (int k = 0; k < kHandBoneCount; ++k)
                if (!usable(hands[side]->m_HandBoneIndex[k]))
                    return false;
    }
    return true;
}
