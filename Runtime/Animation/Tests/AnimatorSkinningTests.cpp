// Skinning under an Animator whose hierarchy was optimised away: the bone indices by path hash with
// the bone-mismatch error, and the skin-matrix callback against glm's products of the scene's own
// matrices (root-relative, bind poses only as far as the mesh has them, raw poses).
#include "Animation/Animator.h"
#include "Animation/AnimatorSkinning.h"
#include "Animation/AvatarBuilder.h"
#include "AnimatorTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
glm::mat4 G(const Matrix4x4f& m) { return glm::make_mat4(m.GetPtr()); }

void ExpectMatrixNear(const Matrix4x4f& actual, const glm::mat4& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual.m_Data[c * 4 + r], expected[c][r], 1e-4f) << what << " column " << c << " row " << r;
}

class OptimizedRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        mover = MakeNode("Mover");
        root = MakeNode("Root", mover);
        arm = MakeNode("Arm", root);
        hand = MakeNode("Hand", arm);
        TransformOf(*mover).SetPosition(Vector3f(1, 2, 3));
        TransformOf(*mover).SetRotation(Quaternionf(0, 0.38268343f, 0, 0.92387953f));
        TransformOf(*root).SetLocalPosition(Vector3f(0, 1, 0));
        TransformOf(*arm).SetLocalPosition(Vector3f(0.5f, 0, 0));
        TransformOf(*arm).SetLocalRotation(Quaternionf(0, 0, 0.25881905f, 0.96592583f));
        TransformOf(*hand).SetLocalPosition(Vector3f(0.4f, 0.1f, 0));
        mover->Activate();
        avatar = AvatarBuilder::BuildGenericAvatar(*mover, "");
        ASSERT_NE(avatar, nullptr);
        animator = AddComponent<Animator>(*mover);
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(avatar);
        animator->EnsureInitialized();
    }
    void TearDown() override
    {
        DestroyNode(mover);
        DestroySingleObject(avatar);
        DirectorManager::Destroy();
    }
    GameObject *mover = nullptr, *root = nullptr, *arm = nullptr, *hand = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
};
}  // namespace

TEST_F(OptimizedRig, BoneIndicesByPathAndTheMismatchError)
{
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(animation, nullptr);
    const uint32_t paths[3] = {ComputeStringCRC32("Root/Arm/Hand"), ComputeStringCRC32("Root"), ComputeStringCRC32("Root/Arm")};
    uint16_t indices[3] = {};
    ASSERT_TRUE(animation->GetBoneSkeletonIndices(animator, paths, 3, indices));
    const Skeleton& skeleton = *animator->GetBindings().avatarConstant->m_AvatarSkeleton;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(skeleton.m_ID[indices[i]], paths[i]) << i;
    EXPECT_TRUE(animation->GetBoneSkeletonIndices(animator, paths, 0, indices)) << "an empty bone list";
    {
        LogCapture log;
        const uint32_t missing[2] = {ComputeStringCRC32("Root"), ComputeStringCRC32("Root/Leg")};
        EXPECT_FALSE(animation->GetBoneSkeletonIndices(animator, missing, 2, indices));
        EXPECT_EQ(indices[1], 0xFFFF);
        EXPECT_EQ(log.Count(std::string("The input bones do not match the skeleton of the Avatar(") + avatar->GetName() + ")."), 1u);
    }
    // Bones that are real transforms give no indices.
    animator->SetHasTransformHierarchy(true);
    EXPECT_FALSE(animation->GetBoneSkeletonIndices(animator, paths, 3, indices));
    EXPECT_NE(animation->GetAnimatorJobFence(animator), nullptr);
    EXPECT_EQ(animation->GetAnimatorJobFence(avatar), nullptr);
}

TEST_F(OptimizedRig, SkinMatricesAreRootRelativeAndBindPoseCorrected)
{
    ASSERT_NE(gCalculateAnimatorSkinMatricesFunc, nullptr);
    const uint32_t paths[3] = {ComputeStringCRC32("Root"), ComputeStringCRC32("Root/Arm"), ComputeStringCRC32("Root/Arm/Hand")};
    uint16_t bones[3] = {};
    ASSERT_TRUE(GetIAnimation()->GetBoneSkeletonIndices(animator, paths, 3, bones));
    uint16_t rootIndex = 0;
    const uint32_t rootPath = ComputeStringCRC32("Root");
    ASSERT_TRUE(GetIAnimation()->GetBoneSkeletonIndices(animator, &rootPath, 1, &rootIndex));
    // Two bind poses for three bones: the third takes the root-relative pose alone.
    Matrix4x4f bindPoses[2];
    for (int i = 0; i < 2; ++i)
        bindPoses[i] = TransformOf(*(i == 0 ? root : arm)).GetWorldToLocalMatrix();
    const glm::mat4 rootInverse = glm::inverse(G(TransformOf(*root).GetLocalToWorldMatrix()));
    for (bool raw : {false, true})
    {
        SCOPED_TRACE(raw);
        Matrix4x4f output[3];
        CalculateSkinMatricesTask* task = QORVA_NEW(CalculateSkinMatricesTask, kMemTempJobAlloc)();
        task->animator = animator;
        task->boneIndices = bones;
        task->rootIndex = rootIndex;
        task->boneCount = 3;
        task->bindPoses = bindPoses;
        task->bindPoseCount = 2;
        task->rawPose = raw;
        task->output = output;
        gCalculateAnimatorSkinMatricesFunc(task);  // frees the task
        GameObject* const nodes[3] = {root, arm, hand};
        for (int i = 0; i < 3; ++i)
        {
            const glm::mat4 global = G(TransformOf(*nodes[i]).GetLocalToWorldMatrix());
            glm::mat4 expected = raw ? global : rootInverse * global;
            if (!raw && i < 2)
                expected = expected * G(bindPoses[i]);
            ExpectMatrixNear(output[i], expected, nodes[i]->GetName());
        }
    }
}

TEST_F(OptimizedRig, WithoutAPoseTheMatricesAreIdentity)
{
    Matrix4x4f output[2];
    output[0].SetPosition(Vector3f(5, 5, 5));
    const uint16_t bones[2] = {0, 1};
    CalculateSkinMatricesTask* task = QORVA_NEW(CalculateSkinMatricesTask, kMemTempJobAlloc)();
    task->animator = nullptr;
    task->boneIndices = bones;
    task->boneCount = 2;
    task->output = output;
    LogCapture log;
    gCalculateAnimatorSkinMatricesFunc(task);
    EXPECT_EQ(log.Count("no animated pose. thread failure."), 1u);
    for (const Matrix4x4f& m : output)
        ExpectMatrixNear(m, glm::mat4(1.0f), "identity");
}
