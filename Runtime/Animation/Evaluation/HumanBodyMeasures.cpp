#include "Animation/Evaluation/HumanBodyMeasures.h"

#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"

namespace
{
inline bool Mapped(const Human& human, int bone) { return human.m_HumanBoneIndex[bone] != -1; }
inline simd4f P(const Human& human, const SkeletonPose& pose, int bone)
{
    return LoadVector(pose.m_X[human.m_HumanBoneIndex[bone]].t);
}
inline simd4f Mid(simd4f a, simd4f b) { return (a + b) * Splat(0.5f); }
const float kThird = 1.0f / 3.0f;
}  // namespace

simd4f HumanBoneMassPosition(const Human& h, const SkeletonPose& g, int bone)
{
    switch (bone)
    {
        case kHips:
            return (P(h, g, kLeftUpperLeg) + P(h, g, kRightUpperLeg) + P(h, g, kSpine)) * Splat(kThird);
        case kLeftUpperLeg:
            return Mid(P(h, g, kLeftUpperLeg), P(h, g, kLeftLowerLeg));
        case kRightUpperLeg:
            return Mid(P(h, g, kRightUpperLeg), P(h, g, kRightLowerLeg));
        case kLeftLowerLeg:
            return Mid(P(h, g, kLeftLowerLeg), P(h, g, kLeftFoot));
        case kRightLowerLeg:
            return Mid(P(h, g, kRightLowerLeg), P(h, g, kRightFoot));
        case kSpine:
            if (Mapped(h, kChest))
                return Mid(P(h, g, kSpine), P(h, g, kChest));
            return (P(h, g, kLeftUpperArm) + P(h, g, kRightUpperArm)) * Splat(0.45f) + P(h, g, kSpine) * Splat(0.1f);
        case kChest:
            if (Mapped(h, kNeck) && Mapped(h, kLeftShoulder) && Mapped(h, kRightShoulder))
                return (P(h, g, kChest) + P(h, g, kNeck) + P(h, g, kLeftShoulder) + P(h, g, kRightShoulder)) * Splat(0.25f);
            return (P(h, g, kLeftUpperArm) + P(h, g, kChest) + P(h, g, kRightUpperArm)) * Splat(kThird);
        case kNeck:
            return Mid(P(h, g, kNeck), P(h, g, kHead));
        case kLeftShoulder:
            return Mid(P(h, g, kLeftShoulder), P(h, g, kLeftUpperArm));
        case kRightShoulder:
            return Mid(P(h, g, kRightShoulder), P(h, g, kRightUpperArm));
        case kLeftUpperArm:
            return Mid(P(h, g, kLeftUpperArm), P(h, g, kLeftLowerArm));
        case kRightUpperArm:
            return Mid(P(h, g, kRightUpperArm), P(h, g, kRightLowerArm));
        case kLeftLowerArm:
            // The hand and the upper arm (not the lower arm): stored avatars' roots are measured so.
            return Mid(P(h, g, kLeftHand), P(h, g, kLeftUpperArm));
        case kRightLowerArm:
            return Mid(P(h, g, kRightHand), P(h, g, kRightLowerArm));
        default:
            return P(h, g, bone);
    }
}

simd4f HumanComputeMassCenter(const Human& human, const SkeletonPose& globalPose)
{
    simd4f sum = Zero4();
    float mass = 0.0f;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        if (Mapped(human, bone))
        {
            const float m = human.m_HumanBoneMass[bone];
            sum += Splat(m) * HumanBoneMassPosition(human, globalPose, bone);
            mass += m;
        }
    const simd4f center = sum / Splat(mass);
    return simd4f(center.x(), center.y(), center.z(), 0.0f);
}

simd4f HumanComputeOrientation(const Human& human, const SkeletonPose& globalPose)
{
    const simd4f p1 = P(human, globalPose, kLeftUpperLeg), p2 = P(human, globalPose, kRightUpperLeg);
    const simd4f p13 = P(human, globalPose, kLeftUpperArm), p14 = P(human, globalPose, kRightUpperArm);
    const simd4f up = Normalize3((p13 + p14) * Splat(0.5f) - (p1 + p2) * Splat(0.5f));
    const simd4f right = Normalize3((p2 - p1) + (p14 - p13));
    const simd4f forward = Cross3(right, up);
    const simd4f x = Cross3(up, forward);
    const simd4f q = QuaternionFromAxes(x, up, forward);
    return Normalize4(QuatMul(q, QuatConj(LoadVector(human.m_RootX.q))));
}

simd4f HumanComputeHintPosition(const Human& human, const SkeletonPose& globalPose, int goal)
{
    int top, middle, end;
    GoalChain(goal, top, middle, end);
    const simd4f position = P(human, globalPose, middle);
    if (goal >= 2)
        return position;
    const int endNode = human.m_HumanBoneIndex[end];
    const simd4f axes = BoneToAxesRotation(*human.m_Skeleton, endNode, LoadVector(globalPose.m_X[endNode].q));
    // The Y axis of the foot's axes frame.
    const float x = axes.x(), y = axes.y(), z = axes.z(), w = axes.w();
    const simd4f yAxis(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    return position - Splat(0.25f * human.m_Scale) * yAxis;
}
