/*
 * Keeps an avatar's constant data (skeletons, poses and the human description) in memory the
 * avatar owns, and answers bone and muscle queries from it. Bone queries share one path: a bone
 * number becomes a human skeleton node, the node selects an axes record, and a gap along the way
 * yields a neutral answer such as zero or the identity. ReplaceConstant brings in new data by
 * copying it, validating it and then telling the users. Data that fails validation is dropped
 * whole, after which the queries answer as for an avatar with no human. Pointers from BoneAxes and
 * FindPath lead into the avatar's own storage, so they must not be kept across a replacement.
 */
#include "Animation/Avatar.h"

#include "Animation/Constants/CopyBlob.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonXForm.h"
#include "Animation/HumanTrait.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(Avatar, "Avatar", false, false)

namespace
{
const float kAvatarDegreesToRadians = 0.017453292f;

float4 Identity() { return float4{0.0f, 0.0f, 0.0f, 1.0f}; }

float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float4 Normalize(const float4& q)
{
    const float length = std::sqrt(Dot(q, q));
    // Written as a negated comparison so that a NaN length, like a zero one, returns the input
    // instead of dividing by it.
    if (!(length > 0.0f))
        return q;
    return float4{q.x / length, q.y / length, q.z / length, q.w / length};
}

// Normalised, or the identity when the squared length is not above 1e-30.
float4 NormalizeSafe(const float4& q)
{
    return Dot(q, q) > 1e-30f ? Normalize(q) : Identity();
}

// The avatar's forms of the muscle-space conversions take and give plain vectors.
float4 ToFloat4(simd4f v)
{
    float4 out;
    StoreVector(out, v);
    return out;
}
}  // namespace

float4 AngleFromMuscleValue(const Axes& axes, const float4& value)
{
    const simd4f v = LoadVector(value);
    // The mask covers x, y and z only, so w passes through without being treated as a limited
    // angle.
    return ToFloat4(Select(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), LimitProject(axes.m_Limit, v), v));
}

float4 MuscleValueFromAngle(const Axes& axes, const float4& angle)
{
    const simd4f a = LoadVector(angle);
    return ToFloat4(Select(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), LimitUnproject(axes.m_Limit, a), a));
}

float4 HalfAngleTangent(const float4& angle) { return ToFloat4(HalfTan(LoadVector(angle))); }
float4 ProjectIntoAxes(const Axes& axes, const float4& q) { return ToFloat4(ToAxesFrame(axes, LoadVector(q))); }
float4 UnprojectFromAxes(const Axes& axes, const float4& q) { return ToFloat4(FromAxesFrame(axes, LoadVector(q))); }
float4 AxesRotationToQuaternion(const Axes& axes, const float3& r) { return ToFloat4(AxesToQuaternion(axes, LoadVector(r))); }

// The avatar's queries answer Euler-type records with the library's exact angles (the evaluation's
// muscle space uses its fast arctangent there); every other type is the muscle-space conversion.
float3 QuaternionToAxesRotation(const Axes& axes, const float4& q)
{
    float3 out;
    if (axes.m_Type != 3)
    {
        StoreVector(out, QuaternionToAxes(axes, LoadVector(q)));
        return out;
    }
    const float4 p = ProjectIntoAxes(axes, q);
    // Rounding can push this sine slightly past 1, where asin gives NaN, hence the clamp below.
    // For p = (0.5, 0, 0, 0.866) sy is 0 and the x angle is atan2(0.866, 0.5), about 1.047 radians
    // or 60 degrees.
    const float sy = 2.0f * (p.w * p.y - p.z * p.x);
    const float4 angles{std::atan2(2.0f * (p.w * p.x + p.y * p.z), 1.0f - 2.0f * (p.x * p.x + p.y * p.y)),
                        std::asin(sy > 1.0f ? 1.0f : (sy < -1.0f ? -1.0f : sy)),
                        std::atan2(2.0f * (p.w * p.z + p.x * p.y), 1.0f - 2.0f * (p.y * p.y + p.z * p.z)), 0.0f};
    // The angles are in radians at this point; the axes' limits turn them into muscle values,
    // which is what callers get for this type.
    const float4 v = MuscleValueFromAngle(axes, angles);
    return float3{v.x, v.y, v.z};
}

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Memory(4096), m_Avatar(nullptr), m_AvatarSize(0), m_UserList(this)
{
}

Avatar::~Avatar()
{
    // Users are told in MainThreadCleanup, not here; the destructor only releases storage,
    // including the block m_Avatar points into.
    m_TOS.clear();
    m_Memory.FreeAll();
    m_UserList.Clear();
}

void Avatar::SendModified() { m_UserList.SendMessageA(kDidModifyAvatar); }

void Avatar::MainThreadCleanup()
{
    SendModified();
    Super::MainThreadCleanup();
}

namespace
{
// One listener for all avatars: setting another replaces it, and null turns the call off.
Avatar::LoadListener gAvatarLoadListener = nullptr;
}

void Avatar::SetLoadListener(LoadListener listener) { gAvatarLoadListener = listener; }

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SendModified();
    // The listener runs after the users have been told, and only for the two load-from-storage
    // modes; other awakenings skip it.
    if (gAvatarLoadListener != nullptr && (mode == kDidLoadFromDisk || mode == kDidLoadThreaded))
        gAvatarLoadListener(*this);
}

bool Avatar::IsHuman() const
{
    // Each test guards the dereference after it, so the order matters. A human record whose
    // skeleton has no nodes counts as not human. Other methods rely on a true answer to
    // dereference m_Human and its skeleton unchecked.
    return m_Avatar != nullptr && !m_Avatar->m_Human.IsNull() && !m_Avatar->m_Human->m_Skeleton.IsNull() &&
           m_Avatar->m_Human->m_Skeleton->NodeCount() > 0;
}

float Avatar::GetHumanScale() const { return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f; }

float Avatar::GetLeftFeetBottomHeight() const
{
    const Axes* axes = IsHuman() ? BoneAxes(HumanTrait::kLeftFootBone) : nullptr;
    return axes ? axes->m_Length : 0.0f;
}

float Avatar::GetRightFeetBottomHeight() const
{
    const Axes* axes = IsHuman() ? BoneAxes(HumanTrait::kRightFootBone) : nullptr;
    return axes ? axes->m_Length : 0.0f;
}

int Avatar::HumanBoneToSkeletonIndex(int bone) const
{
    // Bone numbers run through the body bones, then the left hand, then the right hand. The result
    // is -1 for a number out of range, an avatar that is not human, an absent hand, or a bone
    // mapped to no node.
    if (bone < 0 || bone >= HumanTrait::kBoneCount || !IsHuman())
        return -1;
    const Human& human = *m_Avatar->m_Human;
    if (bone < HumanTrait::kBodyBoneCount)
        return human.m_HumanBoneIndex[bone];
    const bool left = bone < HumanTrait::kRightHandFirstBone;
    const Hand* hand = left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
    if (hand == nullptr)
        return -1;
    // Each hand has its own table starting at zero, so the hand's first bone number is subtracted:
    // kRightHandFirstBone + 2 reads entry 2 of the right hand.
    return hand->m_HandBoneIndex[bone - (left ? HumanTrait::kLeftHandFirstBone : HumanTrait::kRightHandFirstBone)];
}

const Axes* Avatar::BoneAxes(int bone) const
{
    const int node = HumanBoneToSkeletonIndex(bone);
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *m_Avatar->m_Human->m_Skeleton;
    if (uint32_t(node) >= skeleton.NodeCount())
        return nullptr;
    // Nodes hold an index into the skeleton's axes array rather than an axes record of their own;
    // -1 means the node has none, and the caller gets null.
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    if (axes < 0 || uint32_t(axes) >= skeleton.m_AxesArray.size())
        return nullptr;
    return &skeleton.m_AxesArray[axes];
}

bool Avatar::HasCollider(int bone) const
{
    // The collider table covers body bones only, so hand bones answer false before it is indexed.
    return bone >= 0 && bone < HumanTrait::kBodyBoneCount && IsHuman() && m_Avatar->m_Human->m_ColliderIndex[bone] != -1;
}

float Avatar::GetBoneAxisLength(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes ? axes->m_Length : 0.0f;
}

float4 Avatar::GetBonePreRotation(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes ? NormalizeSafe(axes->m_PreQ) : Identity();
}

float4 Avatar::GetBonePostRotation(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes ? NormalizeSafe(axes->m_PostQ) : Identity();
}

float3 Avatar::GetBoneLimitSign(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    // Without axes the sign is +1 on each component, which flips nothing.
    return axes ? axes->m_Sgn : float3{1.0f, 1.0f, 1.0f};
}

float4 Avatar::GetBoneZYRoll(int bone, const float3& uvw) const
{
    const Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return Identity();
    float4 t;
    // Muscle values become angles through the limits, then tangents of half the angles, and then
    // take the axes' signs.
    StoreVector(t, ChangeSign(HalfTan(LimitProject(axes->m_Limit, LoadVector(uvw))), LoadVector(axes->m_Sgn)));
    // This is the product of the swing (0, y, z, 1) and the roll (x, 0, 0, 1), written out. With w
    // fixed at 1 the length is at least 1 before normalising. Tangents (1, 0, 0), a 90 degree
    // roll, give (1, 0, 0, 1) and then (0.707, 0, 0, 0.707).
    return NormalizeSafe(Normalize(float4{t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f}));
}

float4 Avatar::GetBoneZYPostQ(int bone, const float4& parentQ, const float4& q) const
{
    const Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return Identity();
    // The rotation relative to the parent. Normalising also removes the scale that the conjugate
    // leaves when parentQ is not of unit length.
    const float4 local = Normalize(QuatMul(QuatConj(parentQ), q));
    float3 r = QuaternionToAxesRotation(*axes, local);
    // Clearing x removes the roll, so only the y and z swing is rebuilt before returning to the
    // parent's space and applying the post rotation.
    r.x = 0.0f;
    const float4 qzy = AxesRotationToQuaternion(*axes, r);
    return NormalizeSafe(QuatMul(QuatMul(parentQ, qzy), axes->m_PostQ));
}

const QorvaStr* Avatar::FindPath(uint32_t hash) const
{
    // An unknown hash gives null. The returned string belongs to the table and lives only as long
    // as its entry.
    TOSMap::const_iterator found = m_TOS.find(hash);
    return found == m_TOS.end() ? nullptr : &found->second;
}

void Avatar::SetMuscleLimits(int muscle, float minDegrees, float maxDegrees)
{
    // A muscle is one degree of freedom of one bone, so the bone is found first and the loop below
    // then finds which of its three components the muscle drives.
    const int bone = HumanTrait::BoneFromMuscle(muscle);
    Axes* axes = const_cast<Axes*>(BoneAxes(bone));
    if (axes == nullptr)
        return;
    for (int dof = 0; dof < 3; ++dof)
        if (HumanTrait::MuscleFromBone(bone, dof) == muscle)
        {
            // The component picks x, y or z of both limits. Limits are stored in radians: -40
            // degrees is written as about -0.698.
            float* min = dof == 0 ? &axes->m_Limit.m_Min.x : (dof == 1 ? &axes->m_Limit.m_Min.y : &axes->m_Limit.m_Min.z);
            float* max = dof == 0 ? &axes->m_Limit.m_Max.x : (dof == 1 ? &axes->m_Limit.m_Max.y : &axes->m_Limit.m_Max.z);
            *min = minDegrees * kAvatarDegreesToRadians;
            *max = maxDegrees * kAvatarDegreesToRadians;
            return;
        }
}

void Avatar::SetHumanParameter(int index, float value)
{
    if (!IsHuman())
        return;
    Human& human = *m_Avatar->m_Human;
    // The position in this table is the parameter number, so entries must keep their order; index
    // 4 writes m_ArmStretch. Taking the addresses needs a human, which is why that check comes
    // first.
    float* fields[] = {&human.m_ArmTwist, &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                       &human.m_ArmStretch, &human.m_LegStretch, &human.m_FeetSpacing};
    if (index >= 0 && index < 7)
        *fields[index] = value;
}

void Avatar::ReplaceConstant(const AvatarConstant& constant, const TOSMap& table)
{
    // The constant's relocatable image, copied into this avatar's memory as one block: every part
    // it points at is the avatar's own, and the image's size is the stored size.
    dynamic_array<uint8_t> image(kMemTempAlloc);
    // The image must be complete before the memory is freed below, because the constant passed in
    // may be this avatar's own.
    WriteBlobImage(const_cast<AvatarConstant&>(constant), image);
    // Cleared before its memory goes, so it stays null if the allocation below fails.
    m_Avatar = nullptr;
    m_Memory.FreeAll();
    m_Memory.Reserve(image.size());
    void* copy = m_Memory.Allocate(image.size(), 16);
    if (copy != nullptr)
    {
        std::memcpy(copy, image.data(), image.size());
        m_Avatar = static_cast<AvatarConstant*>(copy);
    }
    m_AvatarSize = uint32_t(image.size());
    // May set m_Avatar back to null, so success cannot be assumed after this call.
    ValidateConstant();
    // A caller may pass the avatar's own table, in which case there is nothing to copy.
    if (&table != &m_TOS)
        m_TOS = table;
    // Sent last, so that users who react at once find the new constant and the new path table.
    SendModified();
}

void Avatar::CheckConsistency()
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull() || m_Avatar->m_Human->m_Skeleton.IsNull() ||
        m_Avatar->m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& human = *m_Avatar->m_Human->m_Skeleton;
    const uint32_t n = human.NodeCount();
    // An index array with one entry per human node is kept as it is; any other size, such as an
    // empty one, is rebuilt.
    if (n == 0 || m_Avatar->m_HumanSkeletonIndexArray.size() == n)
        return;
    // Entries start at -1, so a human node with no matching id in the avatar skeleton stays marked
    // as having none.
    dynamic_array<int32_t> indices(n, -1, kMemTempAlloc);
    FillIndexArrayByIds(indices.data(), human, *m_Avatar->m_AvatarSkeleton);
    // Allocated from the avatar's own memory, so the array is freed together with the constant
    // that refers to it.
    m_Avatar->m_HumanSkeletonIndexArray.Assign(indices.data(), n, m_Memory);
}

namespace
{
// Returns null when the skeleton is sound or absent, otherwise the given label, which ends up in
// the error text.
const char* CheckSkeleton(const Skeleton* skeleton, const char* what)
{
    if (skeleton == nullptr)
        return nullptr;
    if (skeleton->m_Count != 0 && (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull()))
        return what;
    for (uint32_t i = 0; i < skeleton->NodeCount(); ++i)
    {
        const SkeletonNode& node = skeleton->m_Node[i];
        // A parent must come before its child, which rules out cycles and lets one forward pass
        // visit parents first. Node 3 may have parent -1 (a root), 0, 1 or 2, but not 3 or above.
        if (node.m_ParentId < -1 || node.m_ParentId >= int32_t(i) ||
            node.m_AxesId < -1 || node.m_AxesId >= int32_t(skeleton->m_AxesArray.size()))
            return what;
    }
    return nullptr;
}

bool IndicesWithin(const int32_t* indices, uint32_t count, uint32_t limit)
{
    // -1 is accepted as "none", so with a limit of 0 it is the only value that passes.
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] < -1 || indices[i] >= int32_t(limit))
            return false;
    return true;
}

bool PoseFits(const SkeletonPose* pose, const Skeleton* skeleton)
{
    // A pose needs one transform per node; if either the pose or the skeleton is absent there is
    // nothing to compare.
    return pose == nullptr || skeleton == nullptr || pose->m_X.size() == skeleton->NodeCount();
}

const char* FindDamage(const AvatarConstant& a)
{
    const Skeleton* avatar = a.m_AvatarSkeleton.Get();
    // A missing skeleton counts as zero nodes, so every index into it must then be -1.
    const uint32_t avatarCount = avatar ? avatar->NodeCount() : 0;
    if (const char* damage = CheckSkeleton(avatar, "avatar skeleton"))
        return damage;
    if (!PoseFits(a.m_AvatarSkeletonPose.Get(), avatar) || !PoseFits(a.m_DefaultPose.Get(), avatar))
        return "avatar poses";
    if (a.m_RootMotionBoneIndex < -1 || a.m_RootMotionBoneIndex >= int32_t(avatarCount))
        return "root motion bone";
    if (const char* damage = CheckSkeleton(a.m_RootMotionSkeleton.Get(), "root motion skeleton"))
        return damage;
    // A root-motion pose may be absent (empty).
    if (a.m_RootMotionSkeletonPose.Get() != nullptr && !a.m_RootMotionSkeletonPose->m_X.empty() &&
        !PoseFits(a.m_RootMotionSkeletonPose.Get(), a.m_RootMotionSkeleton.Get()))
        return "root motion pose";
    if (!IndicesWithin(a.m_RootMotionSkeletonIndexArray.data(), a.m_RootMotionSkeletonIndexArray.size(), avatarCount))
        return "root motion skeleton indices";
    if (!IndicesWithin(a.m_HumanSkeletonIndexArray.data(), a.m_HumanSkeletonIndexArray.size(), avatarCount))
        return "human skeleton indices";
    const Human* human = a.m_Human.Get();
    const Skeleton* humanSkeleton = human ? human->m_Skeleton.Get() : nullptr;
    const uint32_t humanCount = humanSkeleton ? humanSkeleton->NodeCount() : 0;
    // Checked before the early return for a missing human, since this array belongs to the avatar
    // constant and must hold only -1 in that case.
    if (!IndicesWithin(a.m_HumanSkeletonReverseIndexArray.data(), a.m_HumanSkeletonReverseIndexArray.size(), humanCount))
        return "human skeleton reverse indices";
    if (human == nullptr)
        return nullptr;
    if (const char* damage = CheckSkeleton(humanSkeleton, "human skeleton"))
        return damage;
    if (!PoseFits(human->m_SkeletonPose.Get(), humanSkeleton))
        return "human pose";
    if (!IndicesWithin(human->m_HumanBoneIndex.data, Human::kBodyBoneCount, humanCount))
        return "human bone indices";
    // These indices point into the collider array, not the skeleton, so the limit differs from the
    // bone table above.
    if (!IndicesWithin(human->m_ColliderIndex.data, Human::kBodyBoneCount, human->m_ColliderArray.size()))
        return "collider indices";
    for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
        if (hand != nullptr && !IndicesWithin(hand->m_HandBoneIndex.data, Hand::kBoneCount, humanCount))
            return "hand bone indices";
    return nullptr;
}
}  // namespace

void Avatar::ValidateConstant(bool skeletonIdsRefused)
{
    if (m_Avatar == nullptr)
        return;
    // Refused node ids are reported as damage without examining the constant any further.
    if (const char* damage = skeletonIdsRefused ? "skeleton node ids" : FindDamage(*m_Avatar))
    {
        ErrorStringObject(Format("Avatar '%s' has damaged data (%s); it is not valid", GetName(), damage), this);
        // The whole constant goes, not just the damaged part, so IsHuman turns false and bone
        // queries fall back to their neutral answers.
        m_Avatar = nullptr;
        m_Memory.FreeAll();
    }
}

namespace
{
void RegisterAvatarAndRedirects()
{
    Avatar::RegisterClassA();
    RegisterTransferRedirects<Avatar>();
    // Avatars stored before the avatar skeleton was named so.
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
}  // namespace

// The name conversions share the callback with the class registration, so they are set up whenever
// the class is.
void RegisterAvatarClass() { RegisterInitializeClassCallback(kClassIDAvatar, RegisterAvatarAndRedirects, nullptr, nullptr, nullptr); }
