/*
 * Deforms a mesh by its bones and blend shapes and hands the resulting vertex buffer to the render
 * queue. The mesh is resolved into m_CachedMesh, and the bone matrices come either from the
 * m_Bones transforms or, when that array is empty, from an Animator found on the object or its
 * parents. Visibility messages put a renderer on one shared list, which UpdateAllSkinnedMeshes
 * walks to skin on the GPU, as geometry jobs or on the spot. AddAsRenderNode reuses that result,
 * or skins the mesh itself when no usable one exists. Two fences order the work:
 * m_SkinMatricesFence guards the bone index array the matrix job reads, and m_SkinJobFence guards
 * the vertex buffer the skin job writes, so each is waited for before its data changes or goes.
 */
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/BlendShapeAnimationBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GeometryJobs.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/CpuSkinning.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderingData.h"
#include "Renderers/QualitySettings.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <cstdio>
#include <vector>

IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, "SkinnedMeshRenderer", false, false)

namespace
{
// The render queue's "no node" index: AddAsRenderNode compares FlattenToRenderQueue's result with
// it and returns it for its own failures.
const uint32_t kSkinNoNode = 0xFFFFFFFFu;

// Every skinned renderer some camera sees (or that updates when off screen), newest first.
List<SkinnedMeshRenderer>& VisibleSkinnedMeshes()
{
    // A local static is built at the first call, so the list does not depend on the order in which
    // the program's globals are set up.
    static List<SkinnedMeshRenderer> list;
    return list;
}

// The device buffer goes with the holder's last reference (the holder alone does not delete it).
void ReleaseSkinnedBuffer(GeometryBuffer*& holder)
{
    // Null is accepted and the holder is nulled at the end, so releasing the same member twice
    // does nothing the second time.
    if (holder == nullptr)
        return;
    // A count of 1 means this renderer is the last user, so the device buffer has to be deleted
    // before the holder goes.
    if (holder->GetRefCount() == 1)
    {
        if (GfxDevice* device = GetMainGfxDevice())
            device->DeleteBuffer(holder->GetBuffer());
    }
    else
        holder->GiveUpBuffer();  // a render node still draws it: its last reference deletes it
    // Drops this renderer's own reference in both cases; the null then makes PrepareSkinCommon
    // create a new holder.
    holder->Release();
    holder = nullptr;
}

// The device mode of a buffer the processor writes, and of one the GPU skin writes (stream output).
const int kCpuSkinBufferMode = 2;
// Differs from the CPU mode so that a renderer which changes between the two paths gets its buffer
// set up anew, even when the byte size stays the same.
const int kGpuSkinBufferMode = 3;

// One CPU skin as a geometry job: the device writes where it mapped the renderer's vertex buffer
// into `output`, the job skins the description into it and frees both.
struct SkinJobRecord
{
    // Must stay the first member: AddSkinJob stores this field's address in the instruction and
    // SkinMeshJob casts that address back to the whole record.
    GeometryJobOutput output;
    // Owned by the record until the job releases it.
    SkinMeshInfo* info;
};

// The job's end of the hand-over made in AddSkinJob: it owns the record and the info and frees
// both, whether or not it could skin.
void SkinMeshJob(const GeometryJobInstruction& instruction)
{
    SkinJobRecord* record = reinterpret_cast<SkinJobRecord*>(instruction.output);
    SkinMeshInfo* info = record->info;
    // Skins only into a mapping that exists and is large enough: 1000 vertices of 40 bytes need
    // 40000. The product is taken in 64 bits so that a large mesh cannot wrap around and pass the
    // test.
    if (record->output.vertexPointer != nullptr &&
        record->output.vertexBytes >= uint64_t(info->vertexCount) * uint64_t(info->destinationStride))
    {
        info->destinationVertices = record->output.vertexPointer;
        RunCpuSkinning(*info);
    }
    SkinMeshInfo::Release(info);
    QORVA_DELETE(record, kMemTempJobAlloc);
}

// Instructions on the stack below 2000 bytes, else from the temporary allocator.
struct SkinInstructionArray
{
    // Integer division rounds down, so the array stays within 2000 bytes: instructions of 64 bytes
    // would give 31 of them.
    enum { kOnStack = 2000 / sizeof(GeometryJobInstruction) };
    // An instruction larger than 2000 bytes would make kOnStack 0, and an array needs at least one
    // element.
    GeometryJobInstruction local[kOnStack > 0 ? kOnStack : 1];
    dynamic_array<GeometryJobInstruction> heap{kMemTempAlloc};
    // Points into this very object while the stack array is in use, so the struct must not be
    // copied: the copy would still point at the original's array.
    GeometryJobInstruction* data = local;
    explicit SkinInstructionArray(size_t count)
    {
        // The heap elements start uninitialised; AddSkinJob fills an instruction completely before
        // it counts as used.
        if (count > (size_t)kOnStack)
        {
            heap.resize_uninitialized(count);
            data = heap.data();
        }
    }
};

// Bone matrices for bounds: on the stack for up to about thirty bones, on the heap above.
struct PoseScratch
{
    explicit PoseScratch(int count)
    {
        // With 64-byte matrices, 31 bones give 31 * 64 + 15 = 1999 and stay on the stack, while 32
        // give 2063 and go to the heap. The limit has to agree with the 31 elements of the local
        // array.
        if (count * sizeof(Matrix4x4f) + 15 < 2000)
            data = local;
        else
        {
            heap.resize(size_t(count));
            data = heap.data();
        }
    }
    Matrix4x4f local[31];
    std::vector<Matrix4x4f> heap;
    Matrix4x4f* data;
};

// A skin-matrix request run on a job worker; the animation module's callback frees the task.
void SkinMatricesJob(void* data)
{
    CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(data);
    // Read again here because the job runs later than the check in CreateSkinMatricesTask; if the
    // function has gone by then, the task must be freed here.
    if (void (*calculate)(CalculateSkinMatricesTask*) = gCalculateAnimatorSkinMatricesFunc)
        calculate(task);
    else
        QORVA_DELETE(task, kMemTempJobAlloc);
}
}  // namespace

// The bounds start dirty, so the first UpdateTransformInfo works them out unless SetLocalAABB
// supplies a box before. The vertex buffer holders stay null until a skin needs them.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode),
      m_CachedMesh(nullptr),
      m_OptBones(kMemDynamicArray),
      m_CachedBlendShapeCount(0),
      m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_Quality(0),
      m_UpdateWhenOffscreen(false),
      m_SkinnedMotionVectors(true),
      m_DirtyAABB(true),
      m_SkinVisible(false),
      m_NeedsImmediateSkin(false),
      m_SourceChannels(0),
      m_SkinnedVertexBuffer(nullptr),
      m_PreviousSkinnedVertexBuffer(nullptr),
      m_MeshNode(this),
      m_VisibleNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // Comes first so that the Animator no longer holds an event entry that points at this object.
    ClearCachedAnimatorBinding();
    // ClearCachedAnimatorBinding returns early when no Animator is bound, so the fence is waited
    // for here as well: a matrix task reads the index array of m_OptBones, which dies with this
    // object.
    SyncFence(m_SkinMatricesFence);
    m_MeshNode.RemoveFromList();
    m_VisibleNode.RemoveFromList();
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
}

// ---------------------------------------------------------------------------------------------
// Mesh and bones

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

// Assigns the bones directly, without SetBones, because UpdateCachedMesh drops the Animator
// binding in any case.
void SkinnedMeshRenderer::Setup(Mesh* mesh, const dynamic_array<PPtr<Transform> >& bones)
{
    m_Bones = bones;
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

// Resolves m_Mesh into the raw pointer that skinning, bounds and drawing read. It has to run after
// every change of m_Mesh, as SetMesh, Setup and AwakeFromLoad do, or the renderer goes on using
// the former mesh.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        SetTransformDirty();
        // The node leaves the old mesh's user list before it joins the new one's; with a null mesh
        // it stays in none.
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            m_MeshNode.InsertBefore(mesh->GetObjectUserList().First());
    }
    // Done even when the pointer is unchanged, since the same mesh may have been given other blend
    // shapes or bone hashes in the meantime.
    m_CachedBlendShapeCount = mesh != nullptr ? static_cast<uint32_t>(mesh->GetBlendShapeChannelCount()) : 0u;
    ClearCachedAnimatorBinding();
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    // Without a mesh the count is 0, which the callers treat as a mesh without bones.
    return m_CachedMesh != nullptr ? static_cast<int>(m_CachedMesh->GetBindposeCount()) : 0;
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform> >& bones)
{
    m_Bones = bones;
    // Explicit bones take precedence over the Animator's skeleton, so its binding is no longer
    // needed. An empty array keeps an existing binding, because the skeleton is then read from it.
    if (!bones.empty())
        ClearCachedAnimatorBinding();
}

// ---------------------------------------------------------------------------------------------
// The Animator binding of an optimised skeleton

Object* SkinnedMeshRenderer::GetAnimator()
{
    // Binds at first use. A failed attempt is not remembered, so every call tries again until an
    // Animator with a matching skeleton is found.
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_CachedAnimator;
}

const SkinnedMeshRenderer::OptBones& SkinnedMeshRenderer::GetOptBones()
{
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_OptBones;
}

// Waits for the matrix job first, since its task holds a raw pointer into the index array that the
// caller is about to change.
SkinnedMeshRenderer::OptBones& SkinnedMeshRenderer::GetOptBonesWritable()
{
    SyncFence(m_SkinMatricesFence);
    GetOptBones();
    return m_OptBones;
}

// Maps each bone of the mesh to an index in the Animator's skeleton through the hashes of the bone
// paths. It either completes the binding or leaves m_CachedAnimator null and the index array
// empty, the state callers test for.
void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBonePathHashes();
    // Hash i belongs to bind pose i, so the counts must agree: a mesh with 50 bind poses and 48
    // hashes is refused.
    if (hashes.size() != mesh->GetBindposeCount())
    {
        ErrorStringObject("Bones do not match bindpose.", mesh);
        return;
    }
    IAnimation* animation = GetIAnimation();
    GameObject* own = GetGameObjectPtr();
    if (animation == nullptr || own == nullptr)
        return;
    // The first Animator on this game object or up its parents.
    Object* animator = nullptr;
    GameObject* holder = nullptr;
    for (Transform* t = own->QueryComponentTransform(); t != nullptr && animator == nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        // Asks for the exact class, and the loop ends at the first hit, so the nearest Animator
        // wins over one further up.
        animator = go->QueryComponentExactTypeImplementation(kClassIDAnimator);
        // Set at each step but read only after an Animator was found, when it is the object that
        // carries it.
        holder = go;
    }
    if (animator == nullptr)
        return;
    // ClearCachedAnimatorBinding does not wait when nothing was bound, so the wait is repeated
    // before the index array is resized.
    SyncFence(m_SkinMatricesFence);
    uint16_t rootIndex = 0;
    // An Animator on the renderer's own object keeps root index 0; one further up needs the index
    // of this renderer's root in its skeleton.
    if (holder != own)
    {
        uint32_t rootHash = mesh->GetRootBonePathHash();
        // A zero hash means that the mesh names no root bone; the path between the Animator's
        // transform and this one is hashed in its place.
        if (rootHash == 0)
        {
            Transform* from = holder->QueryComponentTransform();
            const QorvaStr path = BuildTransformPath(GetTransform(), from);
            rootHash = ComputeStringCRC32(path.c_str());
        }
        if (rootHash == 0 || !animation->GetBoneSkeletonIndices(animator, &rootHash, 1, &rootIndex))
            return;
    }
    m_OptBones.skeletonIndices.resize_uninitialized(hashes.size());
    if (!animation->GetBoneSkeletonIndices(animator, hashes.data(), static_cast<int>(hashes.size()), m_OptBones.skeletonIndices.data()))
    {
        // A failed lookup may have left the array partly filled, and a non-empty array would count
        // as a usable skeleton.
        m_OptBones.skeletonIndices.clear_dealloc();
        return;
    }
    // Only a complete binding keeps the Animator (and its event entry).
    m_OptBones.rootIndex = rootIndex;
    m_CachedAnimator = animator;
    // Paired with the RemoveEvent in ClearCachedAnimatorBinding; the two must pass the same
    // function and user data.
    animator->AddEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    // m_CachedAnimator is set only by a complete binding, so a null one means there is no event
    // entry and no index array to undo.
    if (m_CachedAnimator == nullptr)
        return;
    m_CachedAnimator->RemoveEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
    // The scheduled task reads skeletonIndices through a raw pointer, so the array may be freed
    // only after this wait.
    SyncFence(m_SkinMatricesFence);
    m_OptBones.skeletonIndices.clear_dealloc();
    m_OptBones.rootIndex = 0;
    m_CachedAnimator = nullptr;
}

void SkinnedMeshRenderer::AnimatorModifiedCallback(void* userData, void* sender, int eventCode)
{
    // The user data is the renderer that CreateCachedAnimatorBinding registered. Comparing the
    // sender with the cached Animator ignores events from one it is no longer bound to.
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(userData);
    // The Animator's destruction drops the binding too: it would otherwise point at freed memory.
    if ((eventCode == kAnimatorModifiedEvent || eventCode == kWillDestroyEvent) && sender == renderer.m_CachedAnimator)
        renderer.ClearCachedAnimatorBinding();
}

// Describes a matrix calculation without running it. The task only borrows the index array, the
// bind poses and the output, so all three must stay in place until it has run. Null means there is
// no usable binding, and the caller then owns nothing.
CalculateSkinMatricesTask* SkinnedMeshRenderer::CreateSkinMatricesTask(Matrix4x4f* output, int count, bool takeMeshData, bool worldSpace)
{
    const OptBones& bones = GetOptBones();
    // Fewer bones than the skeleton holds are fine; more would read past the index array, so 40
    // requested with 32 bound gives null.
    if (bones.skeletonIndices.empty() || gCalculateAnimatorSkinMatricesFunc == nullptr || count < 0 ||
        static_cast<size_t>(count) > bones.skeletonIndices.size())
        return nullptr;
    CalculateSkinMatricesTask* task = QORVA_NEW(CalculateSkinMatricesTask, kMemTempJobAlloc)();
    task->animator = m_CachedAnimator;
    task->boneIndices = bones.skeletonIndices.data();
    task->rootIndex = bones.rootIndex;
    task->boneCount = count;
    // PrepareSkinCommon asks for finished skin matrices and passes the bind poses;
    // CalculateAnimatedPoses wants the bones' poses alone and leaves them out.
    if (takeMeshData && m_CachedMesh != nullptr)
    {
        task->bindPoses = m_CachedMesh->GetBindpose().data();
        task->bindPoseCount = static_cast<int32_t>(m_CachedMesh->GetBindposeCount());
    }
    task->rawPose = worldSpace;
    task->output = output;
    return task;
}

// The transform whose space the bounds and the skinned vertices are expressed in. An unset root
// bone, or one that does not resolve to a transform, falls back to the renderer's own, which
// BakeMesh uses by clearing m_RootBone for a while.
Transform& SkinnedMeshRenderer::GetActualRootBone()
{
    // Only an object already in memory: this may run off the main thread.
    Object* object = Object::IDToPointer(m_RootBone.GetInstanceID());
    if (object != nullptr && object->IsDerivedFrom(kClassIDTransform))
        return *static_cast<Transform*>(object);
    return GetTransform();
}

// ---------------------------------------------------------------------------------------------
// Settings

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool on)
{
    m_UpdateWhenOffscreen = on;
    UpdateManagerState(IsActiveForSkinning());
    // The flag decides whether UpdateTransformInfo takes its box from the bones or from m_AABB, so
    // the box in use is out of date after a change.
    BoundsChanged();
}

void SkinnedMeshRenderer::SetSkinnedMeshMotionVectors(bool on)
{
    if (on == m_SkinnedMotionVectors)
        return;
    // With the setting off UpdatePreviousFrameData no longer swaps the buffers, so this one would
    // keep an ever older pose.
    if (!on)
        ReleaseSkinnedBuffer(m_PreviousSkinnedVertexBuffer);
    m_SkinnedMotionVectors = on;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    // Keeps UpdateTransformInfo from replacing the given box by a calculated one. Nothing is
    // notified here, so a caller that needs the new box at once also calls BoundsChanged, as
    // UploadCloths does.
    m_DirtyAABB = false;
}

const AABB& SkinnedMeshRenderer::GetSkinnedMeshLocalAABB()
{
    if (NeedsToUpdateTransformInfo())
    {
        UpdateTransformInfo();
        // UpdateTransformInfo itself leaves these flags alone; clearing them here saves the next
        // reader the same work.
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    // When updating off screen the box follows the bones and is found only in the transform info;
    // m_AABB is the stored one.
    return m_UpdateWhenOffscreen ? m_RendererData.m_TransformInfo.localAABB : m_AABB;
}

// ---------------------------------------------------------------------------------------------
// Blend shapes

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_CachedBlendShapeCount)
    {
        ErrorStringObject(Format("Array index (%d) is out of bounds (size=%d)", index, (int)m_CachedBlendShapeCount), this);
        return;
    }
    // The first weight set sizes the array for all the mesh's shapes: setting index 3 of 10 on an
    // empty array creates ten zeros and then writes the fourth.
    if (m_BlendShapeWeights.size() < static_cast<size_t>(index) + 1)
        m_BlendShapeWeights.resize_initialized(m_CachedBlendShapeCount, 0.0f);
    m_BlendShapeWeights[static_cast<size_t>(index)] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    // The array survives a change of mesh, so it can be longer or shorter than the current shape
    // count; only the part covered by both is valid, and the rest reads as 0.
    const size_t count = std::min<size_t>(m_CachedBlendShapeCount, m_BlendShapeWeights.size());
    return index >= 0 && static_cast<size_t>(index) < count ? m_BlendShapeWeights[static_cast<size_t>(index)] : 0.0f;
}

// Counts up to the last weight above 0.0001, so trailing zeros cost nothing while zeros in between
// keep their place: weights of 0, 50, 0, 20, 0 give 4. A result of 0 is also a condition for
// skinning on the GPU.
int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const int count = static_cast<int>(std::min<size_t>(m_CachedBlendShapeCount, m_BlendShapeWeights.size()));
    for (int i = count - 1; i >= 0; --i)
        if (m_BlendShapeWeights[static_cast<size_t>(i)] > 0.0001f)
            return i + 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Poses and bounds

bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* output, int count)
{
    // A skeleton without bone transforms comes from the Animator: its bones' world matrices.
    if (m_Bones.empty() && GetBindposeCount() > 0)
    {
        CalculateSkinMatricesTask* task = CreateSkinMatricesTask(output, count, false, true);
        if (task == nullptr)
            return false;
        // Runs on the calling thread, not as a job, because the caller reads the matrices as soon
        // as this returns.
        gCalculateAnimatorSkinMatricesFunc(task);
        return true;
    }
    // The array may hold more bones than asked for, but not fewer.
    if (static_cast<int>(m_Bones.size()) < count)
        return false;
    // A missing bone gets the identity and does not spoil the others; only when none resolves, or
    // when count is 0, is the pose refused.
    bool resolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[static_cast<size_t>(i)];
        if (bone == nullptr)
        {
            output[i].SetIdentity();
            continue;
        }
        output[i] = bone->GetLocalToWorldMatrix();
        resolved = true;
    }
    return resolved;
}

// Turns the world-space poses into poses relative to the given root by multiplying each from the
// left.
bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* output, int count)
{
    if (!CalculateAnimatedPoses(output, count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        // The copy keeps the factor intact while the product is written over the same element.
        const Matrix4x4f pose = output[i];
        MultiplyMatrices4x4(root, pose, output[i]);
    }
    return true;
}

// Moves each bone's cached box by that bone's matrix and unites the results, which is far cheaper
// than skinning the vertices. The box comes out in the space the matrices lead to: world space
// after CalculateAnimatedPoses, the root's space after CalculateAnimatedPosesWithRoot.
bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& output)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& bones = m_CachedMesh->GetCachedBonesBounds();
    if (static_cast<int>(bones.size()) < count)
        return false;
    output.Init();
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = bones[static_cast<size_t>(i)];
        // A bone without a valid box adds nothing; moving such a box would distort the union.
        if (!box.IsValid())
            continue;
        AABB moved;
        TransformAABB(ToAABB(box), matrices[i], moved);
        output.Encapsulate(moved.GetMin());
        output.Encapsulate(moved.GetMax());
    }
    return true;
}

// Uses the root's full inverse, scale included, because UpdateTransformInfo multiplies the stored
// box by the root's full matrix again.
bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& output)
{
    const int n = GetBindposeCount();
    PoseScratch poses(n);
    return CalculateAnimatedPosesWithRoot(GetActualRootBone().GetWorldToLocalMatrix(), poses.data, n) &&
           CalculateBoneBasedBounds(poses.data, n, output);
}

// Fills the node's matrix and both boxes from the root bone. The box comes from the bones on every
// call when updating off screen, and otherwise from m_AABB, which is worked out once while it is
// dirty. The local box must fit the matrix stored beside it, so it has to take in the scale
// whenever the matrix leaves it out.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    Transform& root = GetActualRootBone();
    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    const int type = root.GetTransformType();
    // Having no mesh counts as skinned, so the branches for unskinned meshes may use m_CachedMesh
    // without a check.
    const bool skinned = m_CachedMesh == nullptr || m_CachedMesh->GetBoneWeights() != nullptr;
    Matrix4x4f rotationTranslation;
    rotationTranslation.SetTR(position, rotation);
    bool scaleStripped = false;
    if (!skinned && type != 0)
    {
        info.worldMatrix = root.GetLocalToWorldMatrix();
        info.transformType = static_cast<uint32_t>(type);
    }
    else
    {
        // The skinned vertices carry the bones' scale; the node's matrix places them only.
        info.worldMatrix = rotationTranslation;
        // Only the bit of value 4 is kept, since the matrix no longer scales: a type of 6 becomes
        // 4 and a type of 2 becomes 0.
        info.transformType = static_cast<uint32_t>(type & 4);
        scaleStripped = type != 0;
    }

    if (m_UpdateWhenOffscreen && skinned)
    {
        const int n = GetBindposeCount();
        PoseScratch poses(n);
        MinMaxAABB world;
        if (CalculateAnimatedPoses(poses.data, n) && CalculateBoneBasedBounds(poses.data, n, world))
        {
            // The bones give the world box directly; the local one is derived back through the
            // scale-free matrix stored above. When the poses fail, the code goes on to the stored
            // box.
            info.worldAABB = ToAABB(world);
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(rotationTranslation, inverse);
            TransformAABB(info.worldAABB, inverse, info.localAABB);
            return;
        }
    }

    if (m_DirtyAABB)
    {
        if (skinned)
        {
            MinMaxAABB local;
            // A failure leaves an empty box at the origin and the dirty flag set, so the next
            // update tries again, for instance once the Animator can be bound.
            if (CalculateRootLocalSpaceBounds(local))
            {
                m_AABB = ToAABB(local);
                m_DirtyAABB = false;
            }
            else
                m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
        else
        {
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
    }
    info.localAABB = m_AABB;
    // Type 0 is a root without scale, for which rotation and translation are already the full
    // matrix.
    if (type == 0)
    {
        TransformAABB(info.localAABB, rotationTranslation, info.worldAABB);
        return;
    }
    const Matrix4x4f rootMatrix = root.GetLocalToWorldMatrix();
    TransformAABB(info.localAABB, rootMatrix, info.worldAABB);
    if (scaleStripped)
    {
        // Inverse(TR) * TRS leaves the scale S. With a root scaled by 2, a stored box of extent 1
        // gets a local extent of 2, which the scale-free node matrix then places at the right size
        // in the world.
        Matrix4x4f inverse;
        Matrix4x4f::Invert_Full(rotationTranslation, inverse);
        Matrix4x4f scaleOnly;
        MultiplyMatrices4x4(inverse, rootMatrix, scaleOnly);
        TransformAABB(m_AABB, scaleOnly, info.localAABB);
    }
}

// ---------------------------------------------------------------------------------------------
// Visibility and the per-frame list

bool SkinnedMeshRenderer::IsActiveForSkinning() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

// Brings list membership in line with the state and may be called at any time: without a change it
// returns, so a node is never inserted twice.
void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    const bool wanted = m_SkinVisible && GetEnabled() && active;
    if (wanted == m_VisibleNode.IsInList())
        return;
    if (wanted)
        m_VisibleNode.InsertBefore(VisibleSkinnedMeshes().First());
    else
        m_VisibleNode.RemoveFromList();
}

size_t SkinnedMeshRenderer::GetVisibleSkinnedMeshCount() { return VisibleSkinnedMeshes().size(); }

void SkinnedMeshRenderer::OnBecameVisible(void* receiver, int, MessageData&)
{
    SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(receiver);
    r.m_SkinVisible = true;
    if (r.ShouldRecalculateBoundingVolumeEveryFrame())
        r.SetTransformDirty();
    r.UpdateVisibleSkinnedMeshQueue(r.IsActiveForSkinning());
    // The buffer may still hold the pose from when the renderer was last seen. The flag makes
    // AddAsRenderNode skin again unless the frame's pass has done so and cleared it.
    r.m_NeedsImmediateSkin = true;
}

void SkinnedMeshRenderer::OnBecameInvisible(void* receiver, int, MessageData&)
{
    SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(receiver);
    r.m_SkinVisible = false;
    r.UpdateVisibleSkinnedMeshQueue(r.IsActiveForSkinning());
}

// m_CachedMesh is a raw pointer and must go with the mesh. Once it is null, skinning and
// AddAsRenderNode return early until UpdateCachedMesh sets a new one.
void SkinnedMeshRenderer::OnDidDeleteMesh(void* receiver, int, MessageData&)
{
    SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(receiver);
    r.m_CachedMesh = nullptr;
    r.m_CachedBlendShapeCount = 0;
}

void SkinnedMeshRenderer::OnDidModifyMesh(void*, int, MessageData&) {}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const bool active = IsActiveForSkinning();
    if (GetEnabled() && active && ShouldRecalculateBoundingVolumeEveryFrame())
    {
        // Bounds follow the bones every frame.
        UpdateManagerState(true);
        TransformChanged(11);
    }
    // Enabled and active can change while the visibility stays the same, so membership is worked
    // out again here.
    UpdateVisibleSkinnedMeshQueue(active);
    Super::UpdateRenderer();
}

void SkinnedMeshRenderer::UpdatePreviousFrameData()
{
    Super::UpdatePreviousFrameData();
    // The two buffers take turns: frame 1 writes A and the swap makes it the previous one, frame 2
    // creates B, and frame 3 writes A again while B holds the previous pose.
    if (m_SkinnedMotionVectors)
        std::swap(m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have replaced m_Mesh, so the cached pointer, the shape count and the Animator
    // binding are renewed before anything below uses them.
    UpdateCachedMesh();
    // Last frame's vertices may stem from another mesh or pose and would give wrong motion
    // vectors.
    ReleaseSkinnedBuffer(m_PreviousSkinnedVertexBuffer);
    UpdateVisibleSkinnedMeshQueue(IsActiveForSkinning());
    TransformChanged(75);
}

void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Taken off the list directly, whatever the state says. m_SkinVisible is kept, so
    // UpdateVisibleSkinnedMeshQueue can add the renderer again later.
    m_VisibleNode.RemoveFromList();
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::ReleaseVertexBuffers()
{
    // A running job still writes into the mapped vertex buffer, so it must end before the buffer
    // is released.
    SyncSkinJob();
    ReleaseSkinnedBuffer(m_SkinnedVertexBuffer);
    ReleaseSkinnedBuffer(m_PreviousSkinnedVertexBuffer);
    if (m_GPUSkinning != nullptr)
    {
        if (GfxDevice* device = GetMainGfxDevice())
            device->DeleteGPUSkinningInfo(m_GPUSkinning);
        m_GPUSkinning = nullptr;
    }
}

// Here, and not in the destructor, the vertex buffers and the GPU skinning data go back to the
// device. The links to the Animator, the mesh and the visible list are cut first.
void SkinnedMeshRenderer::MainThreadCleanup()
{
    ClearCachedAnimatorBinding();
    m_MeshNode.RemoveFromList();
    m_VisibleNode.RemoveFromList();
    ReleaseVertexBuffers();
    Super::MainThreadCleanup();
}

// ---------------------------------------------------------------------------------------------
// Skinning

int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    // 0 means that the renderer follows the current quality level; without quality settings one
    // bone per vertex is used.
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetBlendWeights() : 1;
}

// Each result is root * pose * bind pose, read from right to left: mesh space to bone space to
// world to root space. With a bind pose of -5, a bone at 5 and a root at 1 along x, a vertex at 6
// goes to 1, to 6 and ends at 5. The caller must have a mesh with at least count bind poses.
bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* output, int count)
{
    if (!CalculateAnimatedPoses(output, count))
        return false;
    const dynamic_array<Matrix4x4f>& bindposes = m_CachedMesh->GetBindpose();
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f rootPose;
        MultiplyMatrices4x4(root, output[i], rootPose);
        MultiplyMatrices4x4(rootPose, bindposes[static_cast<size_t>(i)], output[i]);
    }
    return true;
}

// Collects everything a processor skin needs into one SkinMeshInfo, which the caller then owns and
// must release or hand on. Null means there is nothing to skin or an input did not fit; whatever
// was allocated by then has been released.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(int flags)
{
    m_NeedsImmediateSkin = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0)
        return nullptr;
    int n = GetBindposeCount();
    const int w = GetValidBlendShapeWeightCount();
    bool withBones = false;
    if (n > 0)
    {
        if (!mesh->VerifyBoneIndices(n))
        {
            ErrorStringObject("Bone influences do not match bones.", this);
            return nullptr;
        }
        // An optimised renderer takes its skeleton from its Animator; without a binding it is
        // deformed by its blend shapes only.
        withBones = mesh->GetBoneWeights() != nullptr && (!m_Bones.empty() || !GetOptBones().skeletonIndices.empty());
    }
    // No bones means no skin matrices: the description then carries the blend shapes alone.
    if (!withBones)
        n = 0;
    const int weights = (withBones ? w : (m_CachedBlendShapeCount > 0 ? w : 0));
    m_SourceChannels = mesh->GetAvailableChannels();

    SkinMeshInfo* info = SkinMeshInfo::Allocate(n, weights, false);
    info->boneCount = n;
    info->vertexCount = static_cast<int>(mesh->GetVertexCount());
    if (withBones)
    {
        info->bonesPerVertex = GetBonesPerVertexCount();
        info->influences = mesh->GetSkinInfluence(info->bonesPerVertex);
        if (m_Bones.empty())
        {
            // The matrices come from a job after the Animator's own jobs; later users of the
            // Animator wait for this one too, and the skinning waits for it through the info.
            CalculateSkinMatricesTask* task = CreateSkinMatricesTask(info->skinningMatrices, n, true, false);
            if (task == nullptr)
            {
                SkinMeshInfo::Release(info);
                return nullptr;
            }
            JobFence* animatorFence = GetIAnimation() != nullptr ? GetIAnimation()->GetAnimatorJobFence(m_CachedAnimator) : nullptr;
            // The Animator's present fence is the dependency and is replaced only afterwards, so
            // several renderers of one Animator form a chain, each waiting for the one before.
            ScheduleJobIntoFenceDepends(m_SkinMatricesFence, SkinMatricesJob, task, animatorFence != nullptr ? *animatorFence : JobGroupID());
            if (animatorFence != nullptr)
                *animatorFence = m_SkinMatricesFence;
            info->fence = m_SkinMatricesFence;
        }
        else
        {
            // Without scale, like the node matrix of UpdateTransformInfo, so that the scale enters
            // the drawn result once, through the vertices.
            Matrix4x4f root = GetActualRootBone().GetWorldToLocalMatrixNoScale();
            if (!CalculateSkinningMatrices(root, info->skinningMatrices, n))
            {
                SkinMeshInfo::Release(info);
                return nullptr;
            }
        }
    }
    if (weights > 0)
    {
        // A copy, so weights set later do not reach a job that is still running. The count never
        // exceeds the array, as GetValidBlendShapeWeightCount is limited by its size.
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + weights, info->blendShapeWeights);
        info->blendShapes = &mesh->GetBlendShapeData();
        // Acquired here for the blend shapes; AddSkinJob sees the field set and does not acquire
        // it a second time.
        info->meshData = mesh->AcquireSharedMeshData();
    }
    const VertexData& vertices = mesh->GetVertexData();
    const VertexStreamInfo& stream = vertices.GetStream(0);
    info->sourceVertices = vertices.GetDataPtr() + stream.offset;
    info->sourceStride = stream.stride;
    // The output repeats the layout of the source's first stream, so the draw can put it in that
    // stream's place and the channel offsets hold for both.
    info->destinationStride = stream.stride;
    const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
    // Only the first stream is skinned; a normal or tangent kept in another stream is left as it
    // is.
    info->hasNormals = normal.dimension != 0 && normal.stream == 0;
    info->normalOffset = normal.offset;
    info->hasTangents = tangent.dimension != 0 && tangent.stream == 0;
    info->tangentOffset = tangent.offset;

    // Callers that skin into their own memory, the bake and a cloth pass without a device, need no
    // holder. The buffer gets its size later, in PrepareSkinnedVertexBuffer.
    if ((flags & kPrepareSkinNoVertexBuffer) == 0)
    {
        GfxDevice* device = GetMainGfxDevice();
        if (device == nullptr)
        {
            SkinMeshInfo::Release(info);
            return nullptr;
        }
        if (m_SkinnedVertexBuffer == nullptr)
            m_SkinnedVertexBuffer = QORVA_NEW(GeometryBuffer, kMemGeometry)(device->CreateVertexBuffer());
    }
    return info;
}

GfxBuffer* SkinnedMeshRenderer::PrepareSkinnedVertexBuffer(GfxDevice& device, int mode, uint64_t bytes)
{
    // A buffer a render node still holds is never rewritten: the renderer takes a fresh one.
    m_SkinnedVertexBuffer = GeometryBuffer::Unshare(m_SkinnedVertexBuffer, device);
    GfxBuffer* buffer = m_SkinnedVertexBuffer->GetBuffer();
    if (buffer == nullptr)
        return nullptr;
    // The storage is set up again only when the mode or the size changed or the device lost the
    // data. No vertices are passed, since the skin supplies them afterwards.
    if (m_SkinnedVertexBuffer->GetMode() != mode || buffer->size != bytes || buffer->IsDataLost())
    {
        device.UpdateBuffer(buffer, 1, mode, bytes, nullptr, 0);
        m_SkinnedVertexBuffer->SetMode(mode);
    }
    return buffer;
}

// Takes over the info whatever the outcome: on failure it is released here, on success the job
// does it. After true the caller has to schedule the instruction, as only the job frees the
// record.
bool SkinnedMeshRenderer::AddSkinJob(SkinMeshInfo* info, GfxDevice& device, GeometryJobInstruction& instruction)
{
    // The renderer remembers a single fence, so the previous job must end before its fence is
    // overwritten and its buffer is written again.
    SyncSkinJob();
    const uint64_t bytes = uint64_t(info->vertexCount) * uint64_t(info->destinationStride);
    GfxBuffer* buffer = PrepareSkinnedVertexBuffer(device, kCpuSkinBufferMode, bytes);
    if (buffer == nullptr)
    {
        SkinMeshInfo::Release(info);
        return false;
    }
    // The job reads the mesh's vertices after this frame's main thread has moved on.
    if (info->meshData == nullptr && m_CachedMesh != nullptr)
        info->meshData = m_CachedMesh->AcquireSharedMeshData();
    info->freeAfterJob = 1;
    SkinJobRecord* record = QORVA_NEW(SkinJobRecord, kMemTempJobAlloc)();
    record->output = GeometryJobOutput{};
    record->info = info;
    m_SkinJobFence = device.AllocateGeometryJobFence();
    instruction = GeometryJobInstruction{};
    instruction.fence = m_SkinJobFence;
    // Points into the heap record, which outlives this call, and is also how SkinMeshJob finds the
    // record.
    instruction.output = &record->output;
    // When the matrices come from the Animator this is the matrix job's fence, so the skin does
    // not start on unfinished matrices.
    instruction.dependency = info->fence;
    instruction.stride = uint32_t(info->destinationStride);
    instruction.vertexCount = uint32_t(info->vertexCount);
    instruction.vertexBuffer = buffer;
    instruction.vertexOffset = 0;
    instruction.vertexSize = bytes;
    return true;
}

// Skins on the calling thread into temporary memory and uploads the result. It takes over the info
// and leaves no job behind.
void SkinnedMeshRenderer::SkinNow(SkinMeshInfo* info, GfxDevice& device)
{
    SyncSkinJob();
    const uint64_t bytes = uint64_t(info->vertexCount) * uint64_t(info->destinationStride);
    GfxBuffer* buffer = PrepareSkinnedVertexBuffer(device, kCpuSkinBufferMode, bytes);
    dynamic_array<uint8_t> staging(kMemTempAlloc);
    staging.resize_uninitialized(size_t(bytes));
    info->destinationVertices = staging.data();
    info->freeAfterJob = 0;
    RunCpuSkinning(*info);
    SkinMeshInfo::Release(info);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, 1, kCpuSkinBufferMode, bytes, staging.data(), 0);
}

// A fence of 0 means no job is pending, so repeated calls cost nothing.
void SkinnedMeshRenderer::SyncSkinJob()
{
    if (m_SkinJobFence == 0)
        return;
    if (GfxDevice* device = GetMainGfxDevice())
        device->EndGeometryJob(m_SkinJobFence);
    m_SkinJobFence = 0;
}

// Skins this one renderer outside the frame's pass, for a draw that finds no usable buffer. It
// takes the processor path even for a mesh that the pass would skin on the GPU.
bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    SkinMeshInfo* info = PrepareSkinCommon(0);
    if (info == nullptr)
        return false;
    GfxDevice* device = GetMainGfxDevice();
    GeometryJobInstruction instruction;
    if (device == nullptr)
    {
        SkinMeshInfo::Release(info);
        return false;
    }
    if (!JobSystemExists())
        SkinNow(info, *device);
    else if (AddSkinJob(info, *device, instruction))
        device->ScheduleGeometryJobs(SkinMeshJob, &instruction, 1);
    return true;
}

bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning()
{
    if (m_Cloth != nullptr)
        return false;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    GfxDevice* device = GetMainGfxDevice();
    if (settings == nullptr || !settings->gpuSkinning || device == nullptr)
        return false;
    // Created once and kept until ReleaseVertexBuffers; a device that returns null here cannot
    // skin on the GPU.
    if (m_GPUSkinning == nullptr)
        m_GPUSkinning = device->CreateGPUSkinningInfo();
    return m_GPUSkinning != nullptr;
}

// Bones alone (no blend-shape weights), with a device that skins on the GPU.
bool SkinnedMeshRenderer::IsGPUSkinCandidate()
{
    Mesh* mesh = m_CachedMesh;
    // The order matters: DoesQualifyForGPUSkinning creates device state, so it is asked last,
    // after every cheaper condition holds.
    return mesh != nullptr && mesh->GetSubMeshCount() != 0 && mesh->GetVertexCount() != 0 &&
           (!m_Bones.empty() || !GetOptBones().skeletonIndices.empty()) &&
           mesh->GetBoneWeights() != nullptr && GetValidBlendShapeWeightCount() == 0 && GetBindposeCount() > 0 &&
           DoesQualifyForGPUSkinning();
}

// Returns false whenever something is missing, and the caller then skins the same renderer on the
// processor.
bool SkinnedMeshRenderer::SkinOnGPU(bool lastOfFrame)
{
    Mesh* mesh = m_CachedMesh;
    if (!IsGPUSkinCandidate())
        return false;
    const int n = GetBindposeCount();
    if (!mesh->VerifyBoneIndices(n))
        return false;
    GfxDevice* device = GetMainGfxDevice();
    // Must come before the influence buffer and the stream are fetched below, as both belong to
    // the mesh's device data.
    mesh->CreateMeshIfNeeded();
    const int bonesPerVertex = GetBonesPerVertexCount();
    GfxBuffer* influences = mesh->QueryGpuSkinSourceBuffer(bonesPerVertex);
    const VertexStreamSource source = mesh->GetRenderingData().streams[0];
    if (influences == nullptr || source.buffer == nullptr)
        return false;
    PoseScratch matrices(n);
    if (!CalculateSkinningMatrices(GetActualRootBone().GetWorldToLocalMatrixNoScale(), matrices.data, n))
        return false;
    m_NeedsImmediateSkin = false;
    m_SourceChannels = mesh->GetAvailableChannels();
    // The output holds the first stream's channels (position, then normal and tangent when the
    // mesh has them there), as the draw reads that stream.
    const VertexData& vertices = mesh->GetVertexData();
    const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
    int channels = 1 << kShaderChannelVertex;
    if (normal.dimension != 0 && normal.stream == 0)
        channels |= 1 << kShaderChannelNormal;
    if (tangent.dimension != 0 && tangent.stream == 0)
        channels |= 1 << kShaderChannelTangent;
    // If the last skin was a job, it may still be writing the buffer that the GPU is about to
    // fill.
    SyncSkinJob();
    const size_t bytes = size_t(mesh->GetVertexCount()) * size_t(source.stride);
    GfxBuffer* destination = PrepareSkinnedVertexBuffer(*device, kGpuSkinBufferMode, bytes);
    if (destination == nullptr)
        return false;
    device->UpdateSkinBonePoses(m_GPUSkinning, n, matrices.data);
    device->SkinOnGPU(&source, destination, m_GPUSkinning, influences, static_cast<int>(mesh->GetVertexCount()), bonesPerVertex,
                      channels, lastOfFrame);
    return true;
}

// Runs in two passes, chosen by type: renderers without a cloth, and those with one. Where given,
// `skinned` collects the renderers handled, a list of the kind UploadCloths takes.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(UpdateType type, dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    List<SkinnedMeshRenderer>& list = VisibleSkinnedMeshes();
    // The frame's pass skins on the GPU what qualifies (the last one runs the device's queue) and
    // on the processor the rest, as geometry jobs the device schedules in one call.
    SkinnedMeshRenderer* lastGPU = nullptr;
    size_t candidates = 0;
    for (ListNode<SkinnedMeshRenderer>* node = list.First(); node != list.End(); node = node->GetNext())
    {
        ++candidates;
        if (type == kUpdateNonCloth && node->GetData()->m_Cloth == nullptr && node->GetData()->IsGPUSkinCandidate())
            lastGPU = node->GetData();
    }
    GfxDevice* device = GetMainGfxDevice();
    // Each renderer adds at most one instruction, so the list's length is enough room. The cloth
    // pass schedules its jobs one by one and needs none.
    SkinInstructionArray instructions(type == kUpdateNonCloth ? candidates : 0);
    // A slot is taken before AddSkinJob and given back if it fails. With three in use the next job
    // writes slot 3; on failure the count returns to 3 and the following renderer uses that slot,
    // so no gaps arise.
    uint32_t instructionCount = 0;
    for (ListNode<SkinnedMeshRenderer>* node = list.First(); node != list.End(); node = node->GetNext())
    {
        SkinnedMeshRenderer& renderer = *node->GetData();
        // Each pass leaves the other's renderers alone, so no renderer is skinned twice a frame by
        // the two.
        if ((renderer.m_Cloth != nullptr) != (type == kUpdateCloth))
            continue;
        if (lastGPU != nullptr && renderer.SkinOnGPU(&renderer == lastGPU))
        {
            if (skinned != nullptr)
                skinned->push_back(&renderer);
            continue;
        }
        // With the physics module the cloth pass skins into the renderer's cloth copy and hands
        // it to the cloth, which writes its simulation back before the upload.
        if (type == kUpdateCloth && GetIPhysics() != nullptr)
        {
            if (renderer.SkinForCloth() && skinned != nullptr)
                skinned->push_back(&renderer);
            continue;
        }
        // Without it a renderer linked to a cloth is skinned by its bones alone, and the first one
        // met says so.
        if (type == kUpdateCloth)
            LogStringOnce("Cloth: the cloth simulation is not built into this player; a skinned mesh linked to a cloth is drawn "
                          "with its bones alone.",
                          kLogModeWarning);
        SkinMeshInfo* info = renderer.PrepareSkinCommon(0);
        if (info == nullptr)
            continue;
        if (device == nullptr)
        {
            SkinMeshInfo::Release(info);
            continue;
        }
        // Without job workers the skin runs here.
        if (!JobSystemExists())
            renderer.SkinNow(info, *device);
        else if (type == kUpdateCloth)
        {
            GeometryJobInstruction one;
            if (renderer.AddSkinJob(info, *device, one))
                device->ScheduleGeometryJobs(SkinMeshJob, &one, 1);
        }
        else if (!renderer.AddSkinJob(info, *device, instructions.data[instructionCount++]))
            --instructionCount;
        if (skinned != nullptr)
            skinned->push_back(&renderer);
    }
    if (device != nullptr && instructionCount > 0)
    {
        // One call for all the renderers of the pass; each can still be waited for alone through
        // its own fence.
        device->ScheduleGeometryJobs(SkinMeshJob, instructions.data, instructionCount);
        static bool reported = false;
        if (!reported)
        {
            reported = true;
            printf_console("Skinning: the processor skins %u meshes as geometry jobs of one scheduling a frame\n", instructionCount);
        }
    }
}

bool SkinnedMeshRenderer::SkinForCloth()
{
    // Without a device (no vertex buffer to upload into) the cloth still gets its skinned vertices.
    SkinMeshInfo* info = PrepareSkinCommon(kPrepareSkinClothOutput | (GetMainGfxDevice() != nullptr ? 0 : kPrepareSkinNoVertexBuffer));
    if (info == nullptr || m_Cloth == nullptr)
    {
        SkinMeshInfo::Release(info);
        return false;
    }
    const size_t stride = size_t(info->destinationStride);
    m_ClothVertices.resize_uninitialized(size_t(info->vertexCount) * stride);
    info->destinationVertices = m_ClothVertices.data();
    info->freeAfterJob = 0;
    // Flags and offsets are copied out because the info is released before they are used below.
    const bool normals = info->hasNormals != 0;
    const int normalOffset = info->normalOffset;
    const bool tangents = info->hasTangents != 0;
    const int tangentOffset = info->tangentOffset;
    RunCpuSkinning(*info);
    SkinMeshInfo::Release(info);
    uint8_t* base = m_ClothVertices.data();
    const int positionOffset = m_CachedMesh->GetVertexData().GetChannel(kShaderChannelVertex).offset;
    // Positions, normals and tangents lie interleaved in m_ClothVertices, hence one base pointer,
    // three offsets and a common stride; a channel missing from the first stream is passed as
    // null.
    GetIPhysics()->SetClothSkinnedData(*m_Cloth, reinterpret_cast<const Vector3f*>(base + positionOffset),
                                       normals ? reinterpret_cast<const Vector3f*>(base + normalOffset) : nullptr,
                                       tangents ? base + tangentOffset : nullptr, stride, false);
    return true;
}

void SkinnedMeshRenderer::UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    GfxDevice* device = GetMainGfxDevice();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // Empty when the renderer was skinned as an ordinary mesh, whose vertices are in its
        // buffer already.
        if (renderer->m_ClothVertices.empty())
            continue;
        renderer->SyncSkinJob();
        if (device != nullptr && renderer->m_SkinnedVertexBuffer != nullptr)
        {
            device->UpdateBuffer(renderer->m_SkinnedVertexBuffer->GetBuffer(), 1, kCpuSkinBufferMode, renderer->m_ClothVertices.size(),
                                 renderer->m_ClothVertices.data(), 0);
            // Records how the buffer was last set up, so that PrepareSkinnedVertexBuffer compares
            // against the true mode.
            renderer->m_SkinnedVertexBuffer->SetMode(kCpuSkinBufferMode);
        }
        if (renderer->m_HasClothWorldBounds)
        {
            AABB local;
            // m_AABB is kept in the root's space with its scale, so the full inverse is used and
            // not the scale-free one.
            TransformAABB(renderer->m_ClothWorldBounds, renderer->GetActualRootBone().GetWorldToLocalMatrix(), local);
            renderer->SetLocalAABB(local);
            renderer->BoundsChanged();
        }
    }
}

GfxBuffer* SkinnedMeshRenderer::GetSkinnedVertexBuffer() const
{
    return m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->GetBuffer() : nullptr;
}

GfxBuffer* SkinnedMeshRenderer::GetPreviousSkinnedVertexBuffer() const
{
    return m_PreviousSkinnedVertexBuffer != nullptr ? m_PreviousSkinnedVertexBuffer->GetBuffer() : nullptr;
}

uint32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_CachedMesh == nullptr)
        return kSkinNoNode;
    m_CachedMesh->CreateMeshIfNeeded();
    // A buffer filled by the frame's pass is drawn as it is. A renderer that has just become
    // visible, has no buffer yet or lost its data is skinned here first.
    const bool reuse = !m_NeedsImmediateSkin && m_SkinnedVertexBuffer != nullptr && !m_SkinnedVertexBuffer->GetBuffer()->IsDataLost();
    if (!reuse && !SkinMeshImmediate())
        return kSkinNoNode;
    // The frame's skin job has written the buffer before anything draws it.
    SyncSkinJob();
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kSkinNoNode)
        return kSkinNoNode;
    RenderNode& node = queue.GetNode(index);
    // Cleared before the allocation, so a node released when it fails carries no draw or cleanup
    // function and no payload.
    node.drawData = nullptr;
    node.cleanup = nullptr;
    node.drawSingle = nullptr;
    node.drawMotion = nullptr;
    node.drawMultiple = nullptr;
    node.batchFlags = 0;
    void* memory = source.AllocateAligned8(sizeof(MeshRenderingData));
    if (memory == nullptr)
    {
        ReleaseRenderNode(queue, index);
        return kSkinNoNode;
    }
    MeshRenderingData* payload = static_cast<MeshRenderingData*>(memory);
    // The payload gets both buffer holders. While a node still refers to one,
    // GeometryBuffer::Unshare gives the renderer a fresh buffer for its next skin.
    payload->Init(*m_CachedMesh, nullptr, GetInstanceID(), m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
    node.meshID = m_CachedMesh->GetInternalMeshID();
    node.drawData = payload;
    node.drawSingle = DrawUtil::DrawMeshRawFromNodeQueue;
    node.cleanup = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    // Set or cleared explicitly, whatever value FlattenToRenderQueue left in the bit.
    if (m_SkinnedMotionVectors)
        node.rendererData.m_Flags |= kLastFrameVertexPositionsBit;
    else
        node.rendererData.m_Flags &= ~(uint32_t)kLastFrameVertexPositionsBit;
    return index;
}

// Writes the current pose into the target as a plain mesh. The target is overwritten as a whole
// except for its name, so the renderer's own mesh is refused.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    if (m_CachedMesh == nullptr || &target == m_CachedMesh)
        return;
    // The renderer's own transform is the root for the bake.
    const PPtr<Transform> keptRoot = m_RootBone;
    m_RootBone = PPtr<Transform>();
    // Asks for no vertex buffer, as the result stays in main memory; the bake thus works without a
    // device.
    if (SkinMeshInfo* info = PrepareSkinCommon(kPrepareSkinNoVertexBuffer))
    {
        std::vector<uint8_t> skinned(size_t(info->vertexCount) * size_t(info->destinationStride));
        info->destinationVertices = skinned.data();
        info->freeAfterJob = 0;
        RunCpuSkinning(*info);
        // The skinned buffer holds the source's first stream: position always, normal and tangent
        // when that stream has them.
        uint32_t skinnedChannels = 1u << kShaderChannelVertex;
        if (info->hasNormals)
            skinnedChannels |= 1u << kShaderChannelNormal;
        if (info->hasTangents)
            skinnedChannels |= 1u << kShaderChannelTangent;
        const VertexData& source = m_CachedMesh->GetVertexData();
        VertexStreamInfo skinnedStreams[kMaxVertexStreams];
        std::copy(source.GetStreams(), source.GetStreams() + kMaxVertexStreams, skinnedStreams);
        // The skinned array begins with the first stream, which may lie further in within the
        // source's data, so its offset is reset in the copied layout.
        skinnedStreams[0].offset = 0;
        ChannelInfo skinnedLayout[kShaderChannelCount];
        std::copy(source.GetChannels(), source.GetChannels() + kShaderChannelCount, skinnedLayout);
        SkinMeshInfo::Release(info);
        // The source's vertices (every stream and channel), indices and sub-meshes, then the
        // skinned first stream over its own; the result is no longer skinned.
        const QorvaStr name = target.GetName();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(*m_CachedMesh, bytes, kTransferMemoryCopy);
        ReadObjectFromBytes(target, bytes, kTransferMemoryCopy);
        // Reading the source's bytes replaced the target's name as well.
        target.SetName(name.c_str());
        target.AwakeFromLoad(kDefaultAwakeFromLoad);
        target.SetBoneWeights(nullptr, 0);
        target.SetBindposes(nullptr, 0);
        // Channel by channel into the target's layout: its awake may have laid the streams out
        // anew (a mesh given blend shapes after its colours, never uploaded, moves to the split
        // layout), so its first stream need not match the source's.
        const VertexData& out = target.GetVertexData();
        // A channel is copied only if it was skinned and the target has it too; the rest keep the
        // values read from the source.
        const uint32_t copied = skinnedChannels & out.GetChannelMask();
        if (out.GetDataPtr() != nullptr && out.GetVertexCount() == source.GetVertexCount())
            CopyVertexChannels(out.GetVertexCount(), copied, skinnedStreams, skinnedLayout, skinned.data(), out.GetStreams(),
                               out.GetChannels(), out.GetDataPtr());
        target.SetChannelsDirty(copied, true);
        const int n = GetBindposeCount();
        PoseScratch poses(n);
        MinMaxAABB bounds;
        // The vertices were skinned relative to the scale-free root, so the box is taken in the
        // same space. If no pose can be calculated, for instance for a mesh without bones, the box
        // read from the source stays.
        if (CalculateAnimatedPosesWithRoot(GetActualRootBone().GetWorldToLocalMatrixNoScale(), poses.data, n) &&
            CalculateBoneBasedBounds(poses.data, n, bounds))
            target.SetLocalAABB(ToAABB(bounds));
    }
    // Nothing returns between the clearing of the root bone and this line; an early exit added in
    // between would lose it.
    m_RootBone = keptRoot;
}

// ---------------------------------------------------------------------------------------------
// Class setup

void SkinnedMeshRenderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDSkinnedMeshRenderer, kBecameVisible, &SkinnedMeshRenderer::OnBecameVisible, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDSkinnedMeshRenderer, kBecameInvisible, &SkinnedMeshRenderer::OnBecameInvisible, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDSkinnedMeshRenderer, kDidDeleteMesh, &SkinnedMeshRenderer::OnDidDeleteMesh, kClassIDMesh);
    GameObject::RegisterMessageHandler(kClassIDSkinnedMeshRenderer, kDidModifyMesh, &SkinnedMeshRenderer::OnDidModifyMesh, kMessageParameterNone);
    // Lets data stored under the name m_LodMesh be read into m_Mesh; the next line does the same
    // for another field.
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    RegisterBlendShapeAnimationBinding();
}

void SkinnedMeshRenderer::CleanupClass()
{
    // Unlinks any renderer still queued before the class goes away.
    VisibleSkinnedMeshes().Clear();
    CleanupBlendShapeAnimationBinding();
}
