/*
 * Fills in the parts of a human constant that depend on which bones a character has: masses, body
 * colliders and finger axes. Bones are looked up through index arrays where -1 means absent, and
 * each step passes over or replaces such bones. Collider sizes come from the axes lengths stored
 * in the skeleton, so those must be set before the colliders are built. The mass step needs no
 * pose, while the other two measure a global reference pose.
 */
#include "Animation/Evaluation/HumanConstruction.h"

#include "Animation/Evaluation/HumanRetarget.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/SkeletonXForm.h"

namespace
{
// Does nothing when the bone is mapped. The source is set to zero after the move, so the total
// mass is kept and a second call adds nothing.
void FoldMass(Human& human, int carrier, int bone)
{
    if (human.m_HumanBoneIndex[bone] != -1)
        return;
    human.m_HumanBoneMass[carrier] += human.m_HumanBoneMass[bone];
    human.m_HumanBoneMass[bone] = 0.0f;
}

// Gives 0 when either bone is missing, and a collider size derived from it is then 0 too.
float Distance(const Human& human, const SkeletonPose& pose, int a, int b)
{
    const int na = human.m_HumanBoneIndex[a], nb = human.m_HumanBoneIndex[b];
    if (na == -1 || nb == -1)
        return 0.0f;
    return Length3(LoadVector(pose.m_X[na].t) - LoadVector(pose.m_X[nb].t)).x();
}

// One row of collider settings. The limits are in the order minimum X, maximum X, maximum Y,
// maximum Z.
struct ColliderShape
{
    uint32_t type;
    uint32_t motion[3];
    bool hasLimits;
    float limits[4];
};

void SetShape(HumanCollider& c, const ColliderShape& shape)
{
    c.m_Type = shape.type;
    c.m_XMotionType = shape.motion[0];
    c.m_YMotionType = shape.motion[1];
    c.m_ZMotionType = shape.motion[2];
    // Without limits the collider keeps the limit values it already had.
    if (shape.hasLimits)
    {
        c.m_MinLimitX = shape.limits[0];
        c.m_MaxLimitX = shape.limits[1];
        c.m_MaxLimitY = shape.limits[2];
        c.m_MaxLimitZ = shape.limits[3];
    }
}
}  // namespace

// The order matters: neck and shoulders are folded into the chest before the chest is folded into
// the spine. With neck 1, chest 3 and spine 4 and the first two missing, the chest becomes 4 and
// then the spine 8. In the reverse order the neck's share would end on the missing chest, where
// the mass centre skips it.
void HumanFoldMissingBoneMasses(Human& human)
{
    FoldMass(human, kChest, kNeck);
    FoldMass(human, kChest, kLeftShoulder);
    FoldMass(human, kChest, kRightShoulder);
    FoldMass(human, kSpine, kChest);
    FoldMass(human, kLeftFoot, kLeftToes);
    FoldMass(human, kRightFoot, kRightToes);
}

void HumanSetupColliders(Human& human, const SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    // The hip width v and shoulder width o size the colliders whose thickness does not follow from
    // their own bone's length.
    const float v = Distance(human, globalPose, kLeftUpperLeg, kRightUpperLeg);
    const float o = Distance(human, globalPose, kLeftUpperArm, kRightUpperArm);
    uint32_t k = 0;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        const int node = human.m_HumanBoneIndex[bone];
        // Colliders are handed out in rising bone order without gaps. Once the array is used up,
        // the remaining bones keep the collider index they had.
        if (node == -1 || k >= human.m_ColliderArray.size())
            continue;
        human.m_ColliderIndex[bone] = int32_t(k);
        HumanCollider& c = human.m_ColliderArray[k++];
        const int32_t axesId = skeleton.m_Node[node].m_AxesId;
        // A bone without a valid axes record is given length 1.
        const float L = axesId >= 0 && uint32_t(axesId) < skeleton.m_AxesArray.size() ? skeleton.m_AxesArray[axesId].m_Length : 1.0f;
        c.m_X.s.x = L;
        // The bone runs along the collider's X axis, so half the length puts the centre midway
        // between its joint and its far end.
        c.m_X.t.x = 0.5f * L;
        // Starts from the present sizes, so the default case for eyes and jaw changes the length
        // but leaves the Y and Z sizes alone.
        float sy = c.m_X.s.y, sz = c.m_X.s.z;
        switch (bone)
        {
            case kHips:
                SetShape(c, {1, {0, 0, 0}, false, {}});
                sy = v, sz = 1.5f * v;
                // The hips collider is centred on the joint along X instead of halfway along the
                // bone.
                c.m_X.t.x = 0.0f;
                break;
            case kLeftUpperLeg:
            case kRightUpperLeg:
                SetShape(c, {4, {2, 2, 2}, true, {-70, 10, 45, 60}});
                sy = sz = 0.175f * L;
                break;
            case kLeftLowerLeg:
            case kRightLowerLeg:
                SetShape(c, {4, {2, 1, 2}, true, {0, 130, 0, 10}});
                sy = sz = 0.175f * L;
                break;
            case kLeftFoot:
            case kRightFoot:
                SetShape(c, {1, {2, 2, 2}, true, {-45, 20, 30, 50}});
                sy = 0.85f * o, sz = 0.4f * o;
                // Shifts the foot collider by a quarter of its Y size. With a shoulder width of
                // 0.4, sy is 0.34 and the shift is -0.085.
                c.m_X.t.y = -0.25f * sy;
                break;
            case kSpine:
                SetShape(c, {2, {2, 2, 2}, true, {-7, 7, 7, 7}});
                sy = 0.8f * v, sz = 1.2f * v;
                break;
            case kChest:
                SetShape(c, {1, {2, 2, 2}, true, {-11, 11, 11, 11}});
                sy = 0.6f * o, sz = o;
                break;
            case kNeck:
                SetShape(c, {2, {2, 2, 2}, true, {-10, 10, 20, 5}});
                sy = sz = 0.33f * L;
                c.m_X.t.y = 0.1f * L;
                break;
            case kHead:
                SetShape(c, {2, {2, 2, 2}, true, {-5, 8, 20, 10}});
                sy = 0.45f * o, sz = 0.4f * o;
                // The head's length is taken from the shoulder width and replaces the axes length
                // set above, while the X offset still uses the axes length. A width of 0.4 gives a
                // length of 0.24 and a Y offset of 0.048.
                c.m_X.s.x = 0.6f * o;
                c.m_X.t.y = 0.2f * c.m_X.s.x;
                break;
            case kLeftShoulder:
            case kRightShoulder:
                SetShape(c, {0, {0, 0, 0}, false, {}});
                sy = 0.2f * o, sz = 0.1f * o;
                break;
            case kLeftUpperArm:
            case kRightUpperArm:
                SetShape(c, {4, {2, 2, 2}, true, {-100, 100, 20, 45}});
                sy = sz = 0.25f * L;
                break;
            case kLeftLowerArm:
                // The X range is the negative of the right arm's 0 to 130, which is why the two
                // lower arms cannot share a case.
                SetShape(c, {4, {2, 1, 2}, true, {-130, 0, 5, 20}});
                sy = sz = 0.25f * L;
                break;
            case kRightLowerArm:
                SetShape(c, {4, {2, 1, 2}, true, {0, 130, 5, 20}});
                sy = sz = 0.25f * L;
                break;
            case kLeftHand:
            case kRightHand:
                SetShape(c, {1, {2, 2, 2}, true, {-30, 30, 40, 25}});
                sy = 0.2f * L, sz = 0.5f * L;
                break;
            case kLeftToes:
            case kRightToes:
                SetShape(c, {0, {0, 0, 0}, false, {}});
                sy = 0.2f * o, sz = 0.4f * o;
                c.m_X.t.y = -0.5f * sy;
                break;
            default:  // eyes and jaw
                SetShape(c, {0, {0, 0, 0}, false, {}});
                break;
        }
        c.m_X.s.y = sy;
        c.m_X.s.z = sz;
    }
}

// Missing finger bones are skipped. Each present bone needs a neighbour to give its axes a
// direction, looked for within the same finger.
void HandSetupAxes(const Hand& hand, Skeleton& skeleton, const SkeletonPose& globalPose, bool left)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
        for (int phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            const int k = kPhalangeCount * finger + phalange;
            const int node = hand.m_HandBoneIndex[k];
            if (node == -1)
                continue;
            // Towards the next phalange, else back from the previous one.
            int neighbour = -1;
            float factor = 1.0f;
            // The test on phalange keeps k + 1 inside the finger: with three phalanges, k = 2 is
            // the last of finger 0 and k = 3 already belongs to finger 1.
            if (phalange < 2 && hand.m_HandBoneIndex[k + 1] != -1)
                neighbour = hand.m_HandBoneIndex[k + 1];
            else if (phalange > 0 && hand.m_HandBoneIndex[k - 1] != -1)
            {
                neighbour = hand.m_HandBoneIndex[k - 1];
                // The factor is negative because the previous phalange lies behind this bone,
                // opposite to the way the finger points.
                factor = -0.75f;
            }
            // If neither neighbour is mapped, the call gets neighbour -1 and factor 1.
            BuildBoneAxes(skeleton, globalPose, GetHandBoneDefaultAxes(k), node, neighbour, left, factor);
        }
}
