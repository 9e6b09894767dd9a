// Skinning under an Animator whose hierarchy was optimised away: the bone indices by path hash with
// the bone-mismatch error, and the skin-matrix callback against glm's products of the scene's own
// matrices (root-relative, bind poses only as far as the mesh has them, raw poses).
#include "Animation/Animator.h"
#include "Animation/AnimatorSkinning.h"
#include "Animation/AvatarBuilder.h"
#include "AnimatorTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/CpuSkinning.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
// Both sides store columns one after another, so the sixteen floats go over as they lie, without a
// transpose. ExpectMatrixNear relies on the same layout when it reads m_Data[c * 4 + r] against
// expected[c][r].
glm::mat4 G(const Matrix4x4f& m) { return glm::make_mat4(m.GetPtr()); }

void ExpectMatrixNear(const Matrix4x4f& actual, const glm::mat4& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual.m_Data[c * 4 + r], expected[c][r], 1e-4f) << what << " column " << c << " row " << r;
}

// Builds Mover > Root > Arm > Hand, with Skin as a second child of Mover, and an Animator on Mover
// whose flag says that the bones are not real transforms. The transforms do exist all the same,
// and that is what the tests use: their matrices are the expected values for what the Animator
// computes from its skeleton.
class OptimizedRig : public ::testing::Test
{
protected:
    // The order matters. The nodes are posed before the avatar is built, because the tests compare
    // the avatar's pose with these transforms. The hierarchy flag and the avatar are set before
    // EnsureInitialized, so that the bindings are made from both.
    void SetUp() override
    {
        DirectorManager::Create();
        mover = MakeNode("Mover");
        root = MakeNode("Root", mover);
        arm = MakeNode("Arm", root);
        hand = MakeNode("Hand", arm);
        TransformOf(*mover).SetPosition(Vector3f(1, 2, 3));
        // A turn of 45 degrees about y (0.38268343 is the sine of 22.5). With the offset (1, 2, 3)
        // it keeps Mover's matrix away from identity, so a world pose that left Mover out would
        // not match.
        TransformOf(*mover).SetRotation(Quaternionf(0, 0.38268343f, 0, 0.92387953f));
        TransformOf(*root).SetLocalPosition(Vector3f(0, 1, 0));
        TransformOf(*arm).SetLocalPosition(Vector3f(0.5f, 0, 0));
        // 30 degrees about z, so Hand's offset is turned before it adds to Arm's and a wrong
        // multiplication order shows in the result.
        TransformOf(*arm).SetLocalRotation(Quaternionf(0, 0, 0.25881905f, 0.96592583f));
        TransformOf(*hand).SetLocalPosition(Vector3f(0.4f, 0.1f, 0));
        // The skinned renderer's node: in the skeleton, not one of its bones.
        skin = MakeNode("Skin", mover);
        TransformOf(*skin).SetLocalPosition(Vector3f(0.2f, 0.3f, -0.1f));
        // 15 degrees about x. As Skin is turned and shifted against Mover, vertices computed
        // relative to the wrong node come out different.
        TransformOf(*skin).SetLocalRotation(Quaternionf(0.13052619f, 0, 0, 0.99144486f));
        mover->Activate();
        skin->Activate();
        avatar = AvatarBuilder::BuildGenericAvatar(*mover, "");
        ASSERT_NE(avatar, nullptr);
        animator = AddComponent<Animator>(*mover);
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(avatar);
        animator->EnsureInitialized();
    }
    void TearDown() override
    {
        // Mover goes first and takes the Animator with it, so the avatar outlives its user. The
        // DirectorManager, created before everything else, is destroyed last.
        DestroyNode(mover);
        DestroySingleObject(avatar);
        DirectorManager::Destroy();
    }
    GameObject *mover = nullptr, *root = nullptr, *arm = nullptr, *hand = nullptr, *skin = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
};
}  // namespace

TEST_F(OptimizedRig, BoneIndicesByPathAndTheMismatchError)
{
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(animation, nullptr);
    // The paths are deliberately not in parent-to-child order: indices have to come back in the
    // order of the request. Each one is checked by looking up its hash in the skeleton again, so
    // the test does not depend on how the skeleton numbers its nodes.
    const uint32_t paths[3] = {ComputeStringCRC32("Root/Arm/Hand"), ComputeStringCRC32("Root"), ComputeStringCRC32("Root/Arm")};
    uint16_t indices[3] = {};
    ASSERT_TRUE(animation->GetBoneSkeletonIndices(animator, paths, 3, indices));
    const Skeleton& skeleton = *animator->GetBindings().avatarConstant->m_AvatarSkeleton;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(skeleton.m_ID[indices[i]], paths[i]) << i;
    // A count of zero is a success, not a mismatch, since no bone was asked for that could be
    // missing.
    EXPECT_TRUE(animation->GetBoneSkeletonIndices(animator, paths, 0, indices)) << "an empty bone list";
    {
        LogCapture log;
        // One known bone and one unknown: a single miss fails the whole call, its slot is set to
        // 0xFFFF, and the error is logged once. Callers must therefore look at the result before
        // using the indices.
        const uint32_t missing[2] = {ComputeStringCRC32("Root"), ComputeStringCRC32("Root/Leg")};
        EXPECT_FALSE(animation->GetBoneSkeletonIndices(animator, missing, 2, indices));
        EXPECT_EQ(indices[1], 0xFFFF);
        EXPECT_EQ(log.Count(std::string("The input bones do not match the skeleton of the Avatar(") + avatar->GetName() + ")."), 1u);
    }
    // Bones that are real transforms give no indices.
    animator->SetHasTransformHierarchy(true);
    EXPECT_FALSE(animation->GetBoneSkeletonIndices(animator, paths, 3, indices));
    EXPECT_NE(animation->GetAnimatorJobFence(animator), nullptr);
    // The function takes objects that are not Animators too, and answers null for them; here it is
    // handed the avatar.
    EXPECT_EQ(animation->GetAnimatorJobFence(avatar), nullptr);
}

namespace
{
// Six vertices over three bones (Root, Root/Arm, Root/Arm/Hand), some shared by two bones, with
// bind poses that are not the bones' current ones; `hashes` bone path hashes (3 = one a bone).
Mesh* MakeArmMesh(int hashes)
{
    // Slot i means the same bone in the bind poses, the path hashes and the boneIndex values: 0
    // Root, 1 Root/Arm, 2 Root/Arm/Hand. Reordering one of them means reordering all three. The
    // caller owns the mesh and has to destroy it.
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("ArmMesh");
    const Vector3f vertices[6] = {{0, 0, 0}, {0.3f, 0.1f, 0}, {0.5f, 0.2f, 0.1f}, {0.7f, 0.3f, -0.1f}, {0.9f, 0.4f, 0}, {1.0f, 0.6f, 0.2f}};
    mesh->SetVertices(vertices, 6);
    const uint32_t indices[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    EXPECT_TRUE(mesh->SetIndices(indices, 12, 0, kPrimitiveTriangles));
    BoneInfluence weights[6] = {};
    const int first[6] = {0, 0, 1, 1, 2, 2}, second[6] = {1, 1, 0, 2, 1, 1};
    // The second weight is whatever is left to 1, so each pair sums to one. Vertex 1 takes 0.7
    // from bone 0 and 0.3 from bone 1; vertices 0 and 5 have a second weight of 0 and follow one
    // bone alone.
    const float heavier[6] = {1.0f, 0.7f, 0.6f, 0.8f, 0.5f, 1.0f};
    for (int v = 0; v < 6; ++v)
    {
        weights[v].weight[0] = heavier[v];
        weights[v].weight[1] = 1.0f - heavier[v];
        weights[v].boneIndex[0] = first[v];
        weights[v].boneIndex[1] = second[v];
    }
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 6));
    Matrix4x4f bindposes[3];
    // 0.0076 is about 0.0871557 squared, which keeps the quaternions near unit length. For i = 2
    // the position is (0.2, 0.8, 0.05) and z is 0.174, a turn of about 20 degrees.
    for (int i = 0; i < 3; ++i)
        bindposes[i].SetTRInverse(Vector3f(0.1f * i, 0.2f + 0.3f * i, 0.05f), Quaternionf(0, 0, 0.0871557f * i, std::sqrt(1 - 0.0076f * i * i)));
    mesh->SetBindposes(bindposes, 3);
    const uint32_t paths[3] = {ComputeStringCRC32("Root"), ComputeStringCRC32("Root/Arm"), ComputeStringCRC32("Root/Arm/Hand")};
    // With `hashes` at 2 the last bone has a bind pose but no path hash, which is the mismatch
    // BindingsThatCannotBeMade needs.
    mesh->SetBonePathHashes(paths, size_t(hashes));
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

// Skins through BakeMesh into a temporary mesh and copies the positions out before that mesh is
// destroyed, so the result does not depend on it. Both kinds of renderer go through here, which
// makes their vertices directly comparable.
std::vector<Vector3f> Baked(SkinnedMeshRenderer& renderer)
{
    Mesh* baked = NewObject<Mesh>();
    renderer.BakeMesh(*baked);
    std::vector<Vector3f> positions(baked->GetVertexCount());
    baked->ExtractVertexArray(positions.data());
    DestroySingleObject(baked);
    return positions;
}
}  // namespace

// A renderer without bone transforms under the Animator: the binding by the mesh's path hashes
// (its own node as the root), the matrices from a job after the Animator's fence, and the skinned
// vertices equal to those of the same mesh skinned by real bone transforms posed as the avatar.
TEST_F(OptimizedRig, AnOptimisedRendererSkinsFromTheAnimatorsSkeleton)
{
    Mesh* mesh = MakeArmMesh(3);
    SkinnedMeshRenderer* optimised = AddComponent<SkinnedMeshRenderer>(*skin);
    optimised->SetMesh(mesh);
    ASSERT_TRUE(optimised->IsOptimized());
    ASSERT_EQ(optimised->GetAnimator(), animator);
    EXPECT_TRUE(animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, optimised));
    const Skeleton& skeleton = *animator->GetBindings().avatarConstant->m_AvatarSkeleton;
    const SkinnedMeshRenderer::OptBones& bones = optimised->GetOptBones();
    ASSERT_EQ(bones.skeletonIndices.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(skeleton.m_ID[bones.skeletonIndices[i]], mesh->GetBonePathHashes()[i]) << i;
    // MakeArmMesh sets no root path hash, so the root index is that of the renderer's own node,
    // Skin, and not that of the first bone.
    EXPECT_EQ(skeleton.m_ID[bones.rootIndex], ComputeStringCRC32("Skin"));

    // The skin-matrix job follows the Animator's fence and becomes it; the skinning waits for it.
    SkinMeshInfo* info = optimised->PrepareSkinCommon(SkinnedMeshRenderer::kPrepareSkinNoVertexBuffer);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 3);
    EXPECT_FALSE(info->fence.IsEmpty());
    EXPECT_TRUE(*GetIAnimation()->GetAnimatorJobFence(animator) == optimised->GetSkinMatricesFence());
    // PrepareSkinCommon hands the info over to its caller, who has to release it.
    SkinMeshInfo::Release(info);

    // World poses: the bones' own matrices (the avatar was built from this pose).
    Matrix4x4f world[3];
    ASSERT_TRUE(optimised->CalculateAnimatedPoses(world, 3));
    // Same order as the mesh's bone slots, because world[i] is the pose of slot i. The list is
    // used again below to give the reference renderer its bones.
    GameObject* const nodes[3] = {root, arm, hand};
    for (int i = 0; i < 3; ++i)
        ExpectMatrixNear(world[i], G(TransformOf(*nodes[i]).GetLocalToWorldMatrix()), nodes[i]->GetName());
    MinMaxAABB bounds;
    EXPECT_TRUE(optimised->CalculateRootLocalSpaceBounds(bounds));

    // The same mesh on real bones, from a node where the optimised renderer's stands.
    GameObject* reference = MakeNode("Reference", nullptr);
    TransformOf(*reference).SetPosition(TransformOf(*skin).GetPosition());
    TransformOf(*reference).SetRotation(TransformOf(*skin).GetRotation());
    reference->Activate();
    SkinnedMeshRenderer* real = AddComponent<SkinnedMeshRenderer>(*reference);
    dynamic_array<PPtr<Transform> > transforms;
    for (GameObject* node : nodes)
        transforms.push_back(PPtr<Transform>(&TransformOf(*node)));
    real->Setup(mesh, transforms);
    EXPECT_EQ(real->GetAnimator(), nullptr) << "no Animator above it";
    const std::vector<Vector3f> expected = Baked(*real), actual = Baked(*optimised);
    ASSERT_EQ(actual.size(), 6u);
    for (size_t v = 0; v < actual.size(); ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[v][c], expected[v][c], 1e-4f) << "vertex " << v << " axis " << c;
    DestroyNode(reference);
    DestroySingleObject(mesh);
}

// What drops the binding (the renderer leaves the Animator's event list each time) and what
// rebinds it; the Animator's destruction leaves no dangling binding.
TEST_F(OptimizedRig, TheBindingIsDroppedAndMadeAgain)
{
    Mesh* mesh = MakeArmMesh(3);
    Mesh* other = MakeArmMesh(3);
    SkinnedMeshRenderer* renderer = AddComponent<SkinnedMeshRenderer>(*skin);
    renderer->SetMesh(mesh);
    struct Case
    {
        const char* what;
        std::function<void()> drop, restore;
    };
    // Each case names one action that must end the binding and one that allows it again. Clearing
    // the Animator needs no restoring step: the next GetAnimator has to bind by itself. In the
    // bone case one empty reference is enough, as a list that is not empty already means real
    // bones.
    const Case cases[] = {
        {"the Animator clears its bindings", [&] { animator->Clear(); }, [] {}},
        {"the mesh changes", [&] { renderer->SetMesh(other); }, [&] { renderer->SetMesh(mesh); }},
        {"bone transforms are given", [&] { renderer->SetBones(dynamic_array<PPtr<Transform> >(1)); },
         [&] { renderer->SetBones(dynamic_array<PPtr<Transform> >()); }},
        {"the renderer's object is deactivated", [&] { skin->Deactivate(kNormalDeactivate); }, [&] { skin->Activate(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Checks more than the starting state: from the second case on, it also proves that the
        // restore step of the case before worked. The last restore is checked after the loop.
        ASSERT_EQ(renderer->GetAnimator(), animator);
        ASSERT_TRUE(animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, renderer));
        c.drop();
        EXPECT_FALSE(renderer->HasCachedAnimatorBinding());
        EXPECT_FALSE(animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, renderer));
        c.restore();
    }
    // Setting an empty bone list keeps a binding.
    ASSERT_EQ(renderer->GetAnimator(), animator);
    renderer->SetBones(dynamic_array<PPtr<Transform> >());
    EXPECT_TRUE(renderer->HasCachedAnimatorBinding());
    // The Animator destroyed: the renderer lets go of it.
    GameObject::RemoveComponentFromGameObjectInternal(*animator);
    DestroySingleObject(animator);
    animator = nullptr;
    EXPECT_FALSE(renderer->HasCachedAnimatorBinding());
    EXPECT_EQ(renderer->GetAnimator(), nullptr);
    DestroySingleObject(other);
    DestroySingleObject(mesh);
}

// Bindings that cannot be made: no renderer skinning by bones, the errors where they belong.
TEST_F(OptimizedRig, BindingsThatCannotBeMade)
{
    struct Case
    {
        const char* what;
        int hashes;
        bool missingBone, underAnimator;
        // Null means that the failure has to be silent: the log is then expected to stay empty.
        const char* error;
    };
    const Case cases[] = {
        {"fewer path hashes than bind poses", 2, false, true, "Bones do not match bindpose."},
        {"a bone the avatar has not got", 3, true, true, "The input bones do not match the skeleton of the Avatar("},
        {"no Animator above the renderer", 3, false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = MakeArmMesh(c.hashes);
        if (c.missingBone)
        {
            // Only the last hash is exchanged, so the count still matches the bind poses and the
            // failure can come from the skeleton lookup alone.
            dynamic_array<uint32_t> paths = mesh->GetBonePathHashes();
            paths[2] = ComputeStringCRC32("Root/Arm/Finger");
            mesh->SetBonePathHashes(paths.data(), paths.size());
        }
        GameObject* holder = c.underAnimator ? MakeNode("Holder", mover) : MakeNode("Holder", nullptr);
        holder->Activate();
        SkinnedMeshRenderer* renderer = AddComponent<SkinnedMeshRenderer>(*holder);
        renderer->SetMesh(mesh);
        // Capturing starts after SetMesh, so only the calls below are counted. More than one of
        // them may try to bind and report, hence "at least one" for the message.
        LogCapture log;
        EXPECT_EQ(renderer->GetAnimator(), nullptr);
        EXPECT_TRUE(renderer->GetOptBones().skeletonIndices.empty());
        Matrix4x4f poses[3];
        EXPECT_FALSE(renderer->CalculateAnimatedPoses(poses, 3));
        // A failed binding must not make the renderer vanish: the info is still returned, with a
        // bone count of 0.
        SkinMeshInfo* info = renderer->PrepareSkinCommon(SkinnedMeshRenderer::kPrepareSkinNoVertexBuffer);
        ASSERT_NE(info, nullptr) << "the mesh is still drawn";
        EXPECT_EQ(info->boneCount, 0) << "but not skinned by bones";
        SkinMeshInfo::Release(info);
        if (c.error != nullptr)
            EXPECT_GE(log.Count(c.error), 1u);
        else
            EXPECT_EQ(log.Size(), 0u);
        EXPECT_FALSE(animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, renderer));
        DestroyNode(holder);
        DestroySingleObject(mesh);
    }
    // On the Animator's own object the root is node 0 and no root hash is needed.
    Mesh* mesh = MakeArmMesh(3);
    mesh->SetRootBonePathHash(0);
    SkinnedMeshRenderer* own = AddComponent<SkinnedMeshRenderer>(*mover);
    own->SetMesh(mesh);
    ASSERT_EQ(own->GetAnimator(), animator);
    EXPECT_EQ(own->GetOptBones().rootIndex, 0);
    // The renderer sits on the shared Mover, so it is detached and destroyed here, and before the
    // mesh it refers to.
    GameObject::RemoveComponentFromGameObjectInternal(*own);
    DestroySingleObject(own);
    DestroySingleObject(mesh);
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
    // Each bind pose is the inverse of its bone's current world matrix, so without rawPose the
    // bone cancels out: rootInverse * global * inverse(global) leaves rootInverse for both Root
    // and Arm.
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
        // Raw output is the bone's world matrix alone, with neither the root's inverse nor a bind
        // pose applied. Otherwise Hand, which has no bind pose, gets its pose relative to Root,
        // with a translation of about (0.796, 0.287, 0): Arm's 0.5 along x plus Hand's offset
        // turned by 30 degrees.
        task->rawPose = raw;
        task->output = output;
        // A new task is made for each pass because this call consumes it. The arrays it points to
        // stay the caller's, and the output is read as soon as the call returns.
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
    // A position that is not zero, so the test fails if the callback returns without writing the
    // output.
    output[0].SetPosition(Vector3f(5, 5, 5));
    const uint16_t bones[2] = {0, 1};
    CalculateSkinMatricesTask* task = QORVA_NEW(CalculateSkinMatricesTask, kMemTempJobAlloc)();
    task->animator = nullptr;
    task->boneIndices = bones;
    task->boneCount = 2;
    task->output = output;
    LogCapture log;
    gCalculateAnimatorSkinMatricesFunc(task);
    // Logged once for the task, not once for each of the two bones.
    EXPECT_EQ(log.Count("no animated pose. thread failure."), 1u);
    for (const Matrix4x4f& m : output)
        ExpectMatrixNear(m, glm::mat4(1.0f), "identity");
}
