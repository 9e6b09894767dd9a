#pragma once
// Avatar (class id 90): the rig of a model: its skeleton, reference poses and, for a humanoid rig,
// the human bones mapped onto that skeleton with their muscle axes and limits (one AvatarConstant
// blob in the avatar's own block memory), and the table that turns the blob's path hashes back
// into transform paths. Loaded from asset files or built at run time by the AvatarBuilder.

#include "Animation/AvatarConstant.h"
#include "GameManagers/UserList.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Serialization/CachedReader.h"
#include "Serialization/TransferBase.h"

#include <map>
#include <type_traits>

class Avatar : public NamedObject
{
    DECLARE_OBJECT_CLASS(Avatar, NamedObject)
public:
    typedef std::map<uint32_t, QorvaStr> TOSMap;

    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Avatar() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- queries (neutral answers without a constant, a human or the bone) ---
    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const;
    bool HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    int HumanBoneToSkeletonIndex(int humanBone) const;
    bool HasCollider(int humanBone) const;
    float GetBoneAxisLength(int humanBone) const;
    float4 GetBonePreRotation(int humanBone) const;
    float4 GetBonePostRotation(int humanBone) const;
    float3 GetBoneLimitSign(int humanBone) const;
    float4 GetBoneZYRoll(int humanBone, const float3& uvw) const;
    float4 GetBoneZYPostQ(int humanBone, const float4& parentQ, const float4& q) const;
    // The path of a hash, or null.
    const QorvaStr* FindPath(uint32_t hash) const;

    // --- editing (neither call notifies the users) ---
    void SetMuscleLimits(int muscle, float minDegrees, float maxDegrees);
    void SetHumanParameter(int index, float value);
    // Copies the constant (and the table, unless it is this avatar's own) into the avatar and
    // tells the users.
    void ReplaceConstant(const AvatarConstant& constant, const TOSMap& table);

    // Told of every avatar read from a file (the player reports the first).
    typedef void (*LoadListener)(Avatar& avatar);
    static void SetLoadListener(LoadListener listener);

    AvatarConstant* GetConstant() const { return m_Avatar; }
    const TOSMap& GetTOS() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    UserList& GetUserList() { return m_UserList; }
    BlobBlockMemory& GetBlobMemory() { return m_Memory; }

private:
    // The axes of a human bone, or null.
    const Axes* BoneAxes(int humanBone) const;
    // Drops a loaded constant whose indices do not fit its skeletons, with one error.
    void ValidateConstant(bool skeletonIdsRefused = false);
    void SendModified();

    BlobBlockMemory m_Memory;
    AvatarConstant* m_Avatar;
    TOSMap m_TOS;
    uint32_t m_AvatarSize;
    UserList m_UserList;
};

// The axes conversions of the rotation queries (components in radians, limits of the axes).
float4 AngleFromMuscleValue(const Axes& axes, const float4& value);
float4 MuscleValueFromAngle(const Axes& axes, const float4& angle);
// sin/cos of half of each wrapped angle, the half angle clamped to ±1.5707954.
float4 HalfAngleTangent(const float4& angle);
float4 ProjectIntoAxes(const Axes& axes, const float4& q);
float4 UnprojectFromAxes(const Axes& axes, const float4& q);
float4 AxesRotationToQuaternion(const Axes& axes, const float3& rotation);
float3 QuaternionToAxesRotation(const Axes& axes, const float4& q);

void RegisterAvatarClass();

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    ActiveBlobMemoryScope scope(m_Memory);
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if (m_Avatar == nullptr)
    {
        // The stored size sizes the first block, capped at what the stream still holds.
        size_t reserve = m_AvatarSize;
        if constexpr (blob_detail::kTolerantReader<TransferFunction> ||
                      std::is_same<TransferFunction, StreamedBinaryRead<false>>::value ||
                      std::is_same<TransferFunction, StreamedBinaryRead<true>>::value)
        {
            const CachedReader& reader = transfer.GetCachedReader();
            const size_t left = reader.GetMaximumPosition() > reader.GetPosition() ? reader.GetMaximumPosition() - reader.GetPosition() : 0;
            if (reserve > left)
                reserve = left;
        }
        m_Memory.Reserve(reserve);
        m_Avatar = m_Memory.Construct<AvatarConstant>();
    }
    const uint32_t skeletonFailures = GetSkeletonReadFailureCount();
    transfer.Transfer(*m_Avatar, "m_Avatar");
    transfer.Transfer(m_TOS, "m_TOS");
    if (transfer.IsReading())
        ValidateConstant(GetSkeletonReadFailureCount() != skeletonFailures);
}
