// The Animator's part of skinning an optimised hierarchy: the global skeleton pose a skinned-mesh
// renderer's skinning job reads (the one the evaluation left, or one made from the default pose
// and the avatar root), and the skin-matrix callback the animation module installs.
#include "Animation/Animator.h"

#include "Animation/AnimatorSkinning.h"
#include "Animation/AnimatorValueBinding.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Math/Matrix4x4.h"
#include "Math/Rotations.h"

namespace
{
// The global transform of node n from a local pose (parents before children).
xform GlobalOf(const Skeleton& skeleton, const SkeletonPose& local, int n)
{
    // Walks up from n and puts each parent on the left: with node 2 under 1 under 0 the result is
    // local0 · (local1 · local2). A parent index outside the skeleton or the pose ends the walk.
    xform global = local.m_X[n];
    for (int p = skeleton.m_Node[n].m_ParentId; p >= 0 && p < int(skeleton.NodeCount()) && p < int(local.m_X.size());
         p = skeleton.m_Node[p].m_ParentId)
        global = XFormMul(local.m_X[p], global);
    return global;
}

Matrix4x4f ToMatrix(const MatrixEntry& e)
{
    Matrix4x4f m;
    // The four vectors become the columns of the matrix; their fourth components are ignored and
    // the bottom row is set to 0, 0, 0, 1.
    const float4* columns[4] = {&e.x, &e.y, &e.z, &e.t};
    for (int c = 0; c < 4; ++c)
    {
        m.m_Data[c * 4 + 0] = columns[c]->x;
        m.m_Data[c * 4 + 1] = columns[c]->y;
        m.m_Data[c * 4 + 2] = columns[c]->z;
        m.m_Data[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    return m;
}

// Shared by GetSkinningPose and ReleaseSkinningPose, so a temporary pose is freed by the allocator
// that made it.
HeapRuntimeAllocator& TemporaryPoses()
{
    static HeapRuntimeAllocator allocator(kMemTempAlloc);
    return allocator;
}
}  // namespace

// Returns the global matrices and, through the references, the rotation and position of the node
// at rootIndex. When temporary comes back true the caller must hand the pose to
// ReleaseSkinningPose; otherwise it belongs to the evaluation result and must not be freed.
const MatrixPose* Animator::GetSkinningPose(int rootIndex, Quaternionf& rootRotation, Vector3f& rootPosition, bool& temporary)
{
    temporary = false;
    // Set before the checks, so the null returns leave an identity root behind.
    rootRotation = Quaternionf(0, 0, 0, 1);
    rootPosition = Vector3f(0, 0, 0);
    const AvatarBindingSet& b = m_Bindings;
    const Skeleton* skeleton = b.avatarConstant != nullptr ? b.avatarConstant->m_AvatarSkeleton.Get() : nullptr;
    if (b.result == nullptr || b.result->matrixPose == nullptr || skeleton == nullptr || rootIndex < 0 || uint32_t(rootIndex) >= skeleton->NodeCount())
        return nullptr;
    // Only rotation and position are taken, so a scale on the root is not undone by the caller's
    // root inverse.
    auto setRoot = [&](const xform& x) {
        rootRotation = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
        rootPosition = Vector3f(x.t.x, x.t.y, x.t.z);
    };
    // Once the skeleton pose is marked ready, the result's matrices are used as they are and only
    // the root is worked out.
    if (b.rootState != nullptr && b.rootState->m_SkeletonPoseOutputReady && b.result->skeletonPose != nullptr)
    {
        setRoot(GlobalOf(*skeleton, *b.result->skeletonPose, rootIndex));
        return b.result->matrixPose;
    }
    if (b.avatarConstant->m_DefaultPose.IsNull() || b.rootState == nullptr)
        return nullptr;
    SkeletonPose* local = CreateEvaluationSkeletonPose(*skeleton, TemporaryPoses());
    MatrixPose* matrices = CreateEvaluationMatrixPose(*skeleton, TemporaryPoses());
    if (local == nullptr || matrices == nullptr)
    {
        // Either of the two may have been created, so both are passed on for freeing.
        FreeEvaluationSkeletonPose(local, TemporaryPoses());
        FreeEvaluationMatrixPose(matrices, TemporaryPoses());
        return nullptr;
    }
    const SkeletonPose& defaults = *b.avatarConstant->m_DefaultPose;
    for (uint32_t n = 0; n < local->m_X.size(); ++n)
        local->m_X[n] = n < defaults.m_X.size() ? defaults.m_X[n] : xform();
    // Node 0 exists because rootIndex passed the range check. It takes the avatar's current
    // transform in place of its default, and every node below inherits that through the global
    // pass.
    local->m_X[0] = b.rootState->m_AvatarX;
    SkeletonPoseToMatrices(*local, *matrices);
    // Source and destination are the same pose: the local matrices are replaced by global ones in
    // place.
    MatrixPoseComputeGlobal(*skeleton, *matrices, *matrices);
    setRoot(GlobalOf(*skeleton, *local, rootIndex));
    // The local pose can go only after GlobalOf has read it; the matrices go on to the caller.
    FreeEvaluationSkeletonPose(local, TemporaryPoses());
    temporary = true;
    return matrices;
}

void ReleaseSkinningPose(const MatrixPose* pose) { FreeEvaluationMatrixPose(const_cast<MatrixPose*>(pose), TemporaryPoses()); }

// Both branches end in deleting the task, so a caller must not touch it after this returns.
void CalculateAnimatorSkinMatrices(CalculateSkinMatricesTask* task)
{
    if (task == nullptr)
        return;
    Animator* animator = static_cast<Animator*>(task->animator);
    Quaternionf rootRotation;
    Vector3f rootPosition;
    bool temporary = false;
    const MatrixPose* pose = animator != nullptr ? animator->GetSkinningPose(task->rootIndex, rootRotation, rootPosition, temporary) : nullptr;
    // A null Animator lands here as well. There is nothing to release, since GetSkinningPose sets
    // temporary only just before it returns a pose.
    if (pose == nullptr)
    {
        ErrorString("no animated pose. thread failure.");
        for (int i = 0; i < task->boneCount; ++i)
            task->output[i].SetIdentity();
    }
    else
    {
        // Root inverse: the conjugate rotation's matrix, translation −(that × root position).
        Matrix4x4f rootInverse;
        QuaternionToMatrix(Conjugate(rootRotation), rootInverse);
        // A root at (0, 2, 0) without rotation gives the translation (0, −2, 0), which brings the
        // root to the origin.
        const Vector3f t = rootInverse.MultiplyVector3(rootPosition);
        rootInverse.SetPosition(Vector3f(-t.x, -t.y, -t.z));
        for (int i = 0; i < task->boneCount; ++i)
        {
            const uint16_t node = task->boneIndices[i];
            // A bone index past the end of the pose takes identity as its global matrix.
            const Matrix4x4f global = node < pose->m_X.size() ? ToMatrix(pose->m_X[node]) : Matrix4x4f(Matrix4x4f::kIdentity);
            Matrix4x4f& out = task->output[i];
            if (task->rawPose)
                out = global;
            else
            {
                MultiplyMatrices4x4(rootInverse, global, out);
                // Bind poses only as far as the mesh has them; later bones keep the root-relative pose.
                if (task->bindPoses != nullptr && i < task->bindPoseCount)
                {
                    // The product is written to out, which is also an operand, so the operand is
                    // copied first.
                    const Matrix4x4f relative = out;
                    MultiplyMatrices4x4(relative, task->bindPoses[i], out);
                }
            }
            // Pins the bottom row to 0, 0, 0, 1, whatever the multiplications left there.
            out.m_Data[3] = out.m_Data[7] = out.m_Data[11] = 0.0f;
            out.m_Data[15] = 1.0f;
        }
        if (temporary)
            ReleaseSkinningPose(pose);
    }
    QORVA_DELETE(task, kMemTempJobAlloc);
}
