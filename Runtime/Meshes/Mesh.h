#pragma once
// Mesh: the engine's geometry asset. Its geometry (vertex data, one 16-bit index buffer, sub-meshes,
// bind poses, bone weights) sits in a reference-counted block, SharedMeshData, and its device
// buffers in a second one, SharedMeshRenderingData. Render and skinning jobs hold references on
// the blocks and read the snapshot they hold; every edit first makes the block private to the mesh
// (copy on write).

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/StrideIterator.h"
#include "GameManagers/WeldVertexArray.h"  // BoneInfluence
#include "GfxDevice/GfxDeviceObjects.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector4.h"
#include "Meshes/BlendShapeData.h"
#include "Meshes/CollisionMeshData.h"
#include "Meshes/VertexData.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/LinkedList.h"

#include <vector>

struct MessageIdentifier;

// A queued one-off draw of a mesh (the renderers' intermediate renderers): told when the mesh's
// bounds change, so that the draw is culled with the new bounds, and when the mesh goes away.
class IntermediateMeshUser
{
public:
    virtual void OnAssetBoundsChanged() = 0;
    virtual void OnAssetDeleted() = 0;

protected:
    ~IntermediateMeshUser() = default;
};

enum IntermediateUserNotification
{
    kIntermediateUserAssetDeleted = 0,
    kIntermediateUserBoundsChanged = 1
};

struct SubMesh
{
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB = AABB(Vector3f::zero, Vector3f::zero);
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The first two influences renormalised to sum 1.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

// Geometry shared by reference count; written only by a mesh that holds it alone.
class MeshVertexFormat;

class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemLabelIdentifier label);
    // A private copy of every field, the vertex bytes included.
    SharedMeshData(const SharedMeshData& other);

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_SkinTwoBones;
    dynamic_array<int32_t> m_SkinOneBone;

    uint32_t GetIndexCount() const { return uint32_t(m_IndexBuffer.size() / 2); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }
    void Release();
};

// The device buffers of a mesh. Copies name the same buffers; the mesh deletes them.
class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams] = {};
    // The channel records the vertex buffers were built with; valid once hasVertexFormat is set.
    VertexChannelsLayout vertexFormat = {};
    bool hasVertexFormat = false;
    // The shared format of that layout (made unique by the vertex format manager), or none.
    MeshVertexFormat* meshVertexFormat = nullptr;

    void Release();
};

// What a draw receives: the index buffer, up to four streams and the vertex declaration.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    int32_t vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxVertexStreams] = {};
    VertexDeclaration* vertexDecl = nullptr;
};

// What the meshes need to know of the device's vertex input.
struct MeshDeviceCaps
{
    bool hasHalfVertexChannels = true;
    bool hasByteVertexChannels = true;
    bool needsBGRAVertexColors = false;
};
MeshDeviceCaps& GetMeshDeviceCaps();

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject)
public:
    enum StateFlags
    {
        kVertexBufferDirty = 1,
        kIndexBufferDirty = 2,
        kDynamic = 4,
        kHideFromRuntimeStats = 8,
        kVertexColorsSwizzled = 16
    };
    enum { kMaxVertexCount = 65535 };

    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    int64_t GetRuntimeMemorySize() const override { return 0; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- sharing ---
    SharedMeshData* AcquireSharedMeshData() const
    {
        m_SharedMeshData->AddRef();
        return m_SharedMeshData;
    }
    SharedMeshRenderingData* AcquireSharedMeshRenderingData() const
    {
        m_SharedMeshRenderingData->AddRef();
        return m_SharedMeshRenderingData;
    }
    void UnshareMeshData();
    void UnshareMeshRenderingData();

    // --- sub-meshes ---
    size_t GetSubMeshCount() const { return m_SharedMeshData->m_SubMeshes.size(); }
    const SubMesh& GetSubMeshFast(size_t index) const { return m_SharedMeshData->m_SubMeshes[index]; }
    const SubMesh& GetSubMesh(size_t index) const { return m_SharedMeshData->m_SubMeshes[GetSubMeshIndex(index)]; }
    size_t GetSubMeshIndex(size_t index) const
    {
        const size_t count = GetSubMeshCount();
        return count == 0 ? 0 : (index < count ? index : count - 1);
    }
    const uint16_t* GetSubMeshBuffer16(size_t index) const;
    uint32_t GetSubMeshBufferByteSize(size_t index) const { return 2 * GetSubMeshFast(index).indexCount; }
    uint32_t GetTotalIndexCount() const { return m_SharedMeshData->GetIndexCount(); }
    const AABB& GetBounds() const { return m_LocalAABB; }
    const AABB& GetBounds(size_t subMesh) const { return GetSubMeshFast(subMesh).localAABB; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }
    uint32_t GetTopologyMask() const;
    bool HasTopology(GfxPrimitiveType topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    int GetPrimitiveCount() const;
    int CalculateTriangleCount() const;

    // --- channels ---
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
    bool HasChannel(int channel) const { return channel >= 0 && GetVertexData().HasChannel(channel); }
    ChannelFormatDimension GetChannelType(int channel) const
    {
        const ChannelInfo& info = GetVertexData().GetChannel(channel);
        return ChannelFormatDimension{info.format, info.dimension};
    }
    uint32_t GetStride(int channel) const { return GetVertexData().GetChannelStride(channel); }
    uint8_t* GetChannelPointer(int channel) const { return GetVertexData().GetChannelPointer(channel); }
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    bool HasVertexData() const { return GetVertexData().GetDataPtr() != nullptr; }
    uint8_t* GetVertexDataPointer() const { return GetVertexData().GetDataPtr(); }
    uint32_t GetVertexDataSize() const { return GetVertexData().GetDataSize(); }
    uint64_t GetVertexSize() const { return GetVertexData().GetVertexSize(); }
    VertexStreamsLayout CalculateStreamsLayout() const;
    void CreateDefaultFormatChannel(int channel);
    void CreateCustomFormatChannel(int channel, VertexChannelFormat format, int dimension);
    void RemoveChannel(int channel);
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    int GetPreferredTexCoordChannel(int requested) const;
    // The texture coordinate channel the albedo, baked GI and real-time GI passes read (the first,
    // second and third set, or the nearest lower set the mesh has; -1 for none).
    int GetTexCoordChannelForAlbedo() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord0); }
    int GetTexCoordChannelForBakedGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord1); }
    int GetTexCoordChannelForRealtimeGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord2); }

    // --- channel iterators: over the vertex data in place, one value a vertex; null with stride 0
    // when the channel's format or dimension cannot be read as the element, null with stride 1 when
    // it could but the mesh has no vertex data ---
    StrideIterator<Vector3f> GetVertexBegin() const { return ChannelBegin<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3, false); }
    StrideIterator<Vector3f> GetVertexEnd() const { return ChannelEnd(GetVertexBegin()); }
    StrideIterator<Vector3f> GetNormalBegin() const { return ChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3, false); }
    StrideIterator<Vector3f> GetNormalEnd() const { return ChannelEnd(GetNormalBegin()); }
    StrideIterator<Vector4f> GetTangentBegin() const { return ChannelBegin<Vector4f>(kShaderChannelTangent, kVertexFormatFloat, 4, false); }
    StrideIterator<Vector4f> GetTangentEnd() const { return ChannelEnd(GetTangentBegin()); }
    StrideIterator<ColorRGBA32> GetColorBegin() const { return ChannelBegin<ColorRGBA32>(kShaderChannelColor, kVertexFormatColor, 4, true); }
    StrideIterator<ColorRGBA32> GetColorEnd() const { return ChannelEnd(GetColorBegin()); }
    StrideIterator<Vector2f> GetUvBegin(int set = 0) const { return ChannelBegin<Vector2f>(UvChannel(set), kVertexFormatFloat, 2, false); }
    StrideIterator<Vector2f> GetUvEnd(int set = 0) const { return ChannelEnd(GetUvBegin(set)); }
    StrideIterator<float> GetFloatUvBegin(int set = 0) const { return ChannelBegin<float>(UvChannel(set), kVertexFormatFloat, 1, false); }
    StrideIterator<float> GetFloatUvEnd(int set = 0) const { return ChannelEnd(GetFloatUvBegin(set)); }

    // --- copying arrays out (vertex-count elements; a missing channel yields zeros) ---
    void ExtractChannel(int channel, VertexChannelFormat format, int dimension, void* destination) const;
    void ExtractVertexArray(Vector3f* out) const { ExtractChannel(kShaderChannelVertex, kVertexFormatFloat, 3, out); }
    void ExtractNormalArray(Vector3f* out) const { ExtractChannel(kShaderChannelNormal, kVertexFormatFloat, 3, out); }
    void ExtractUvArray(int set, float* out, int dimension) const
    {
        ExtractChannel(kShaderChannelTexCoord0 + set, kVertexFormatFloat, dimension, out);
    }
    void ExtractTangentArray(Vector4f* out) const { ExtractChannel(kShaderChannelTangent, kVertexFormatFloat, 4, out); }
    void ExtractColorArray(ColorRGBA32* out) const;
    void ExtractColorArray(ColorRGBAf* out) const;

    // --- change notification ---
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void NotifyObjectUsers(const MessageIdentifier& message);
    void AddObjectUser(ListNode<Object>& node)
    {
        if (&node != m_ObjectUsers.End())
            m_ObjectUsers.push_back(node);
    }
    bool HasObjectUser(Object& object);
    List<Object>& GetObjectUserList() { return m_ObjectUsers; }
    // Unlinks the node from any list it is in and appends it; the list head itself is ignored.
    void AddIntermediateUser(ListNode<IntermediateMeshUser>& node)
    {
        if (&node != m_IntermediateUsers.End())
            m_IntermediateUsers.push_back(node);
    }
    List<IntermediateMeshUser>& GetIntermediateUserList() { return m_IntermediateUsers; }
    // Code 0: every queued draw forgets the mesh and the list is emptied; code 1: they take the
    // new bounds.
    void NotifyIntermediateUsers(IntermediateUserNotification code);

    // --- flags and fields ---
    uint32_t GetStateFlags() const { return m_StateFlags; }
    bool IsMeshPrepared() const { return (m_StateFlags & (kVertexBufferDirty | kIndexBufferDirty)) == 0; }
    void CreateMeshIfNeeded()
    {
        if (!IsMeshPrepared())
            CreateMesh();
    }
    void MarkDynamic() { m_StateFlags |= kDynamic; }
    void SetHideFromRuntimeStats(bool hide)
    {
        m_StateFlags = hide ? (m_StateFlags | kHideFromRuntimeStats) : (m_StateFlags & ~uint32_t(kHideFromRuntimeStats));
    }
    bool GetVertexColorsSwizzled() const { return (m_StateFlags & kVertexColorsSwizzled) != 0; }
    void SetVertexColorsSwizzled(bool swizzled)
    {
        m_StateFlags = swizzled ? (m_StateFlags | kVertexColorsSwizzled) : (m_StateFlags & ~uint32_t(kVertexColorsSwizzled));
    }
    bool GetIsReadable() const { return m_IsReadable; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedMeshData->m_IndexBuffer; }
    const std::vector<SubMesh>& GetSubMeshes() const { return m_SharedMeshData->m_SubMeshes; }
    const dynamic_array<Matrix4x4f>& GetBindpose() const { return m_SharedMeshData->m_BindPose; }
    const Matrix4x4f* GetBindposes() const { return GetBindpose().empty() ? nullptr : GetBindpose().data(); }
    size_t GetBindposeCount() const { return GetBindpose().size(); }
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_SharedMeshData->m_Skin; }
    const BoneInfluence* GetBoneWeights() const { return GetSkin().empty() ? nullptr : GetSkin().data(); }
    const dynamic_array<uint32_t>& GetBonePathHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBonePathHash() const { return m_RootBoneNameHash; }
    void SetRootBonePathHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    void SetBonePathHashes(const uint32_t* hashes, size_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    size_t GetBlendShapeChannelCount() const { return m_Shapes.channels.size(); }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWriteBlendShapeDataInternal() { return m_Shapes; }
    uint32_t GetInternalMeshID() const { return m_InternalMeshID; }
    SharedMeshData& GetSharedMeshDataForTests() const { return *m_SharedMeshData; }
    const SharedMeshRenderingData& GetRenderingData() const { return *m_SharedMeshRenderingData; }

    void SwizzleVertexColorsIfNeeded(bool swizzleData);
    void UnswizzleVertexColors(bool swizzleData);
    void ByteSwapIndices();
    bool ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t indexCount) const;
    void GetVertexBufferData(struct MeshVertexBufferData& out) const;

    // --- device buffers and draw ranges ---
    void CreateMesh();
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t requiredChannels, Mesh* additional = nullptr, bool append = false);
    DrawBuffersRange GetSubMeshDrawBuffersRange(size_t subMesh, bool tessellation = false) const;
    void UpdateVertexFormat();
    void UnloadFromGfxDevice();
    // Restores the device copy: uploaded again from the mesh's own data, or, for a mesh that kept
    // none (not readable), read again from its serialized file.
    void ReloadToGfxDevice();
    // Every loaded mesh's device copy dropped and restored (after a device reset).
    static void ReloadAllToGfxDevice();
    bool IsSuitableSizeForDynamicBatching() const;

    // --- bounds and skin ---
    void SetBounds(const AABB& box);
    void SetBounds(size_t subMesh, const AABB& box);
    void RecalculateSubmeshBoundsInternal(size_t subMesh);
    void RecalculateSubmeshBounds(size_t subMesh);
    void RecalculateBounds();
    bool VerifyBoneIndices(int boneCount);
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();
    const void* GetSkinInfluence(int kind);
    GfxBuffer* QueryGpuSkinSourceBuffer(int kind);
    void InvalidateGpuSkinSourceBuffers();
    void ClearSkinCache();
    void* GetSharedPxMesh() { return m_CollisionMesh.GetSharedNxMesh(*this); }
    void* GetSharedPxConvexMesh() { return m_CollisionMesh.GetSharedNxConvexMesh(*this); }
    void RebuildCollisionTriangles() { m_CollisionMesh.VertexDataHasChanged(); }
    bool IsSharedPhysicsMeshDirty() const { return m_CollisionMesh.IsSharedPhysicsMeshDirty(); }
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionMesh; }

    // --- editing ---
    // Changes the vertex count and the channel set, keeping the data of kept channels; refuses
    // more than 65535 vertices.
    bool ResizeVertices(size_t count, uint32_t channels, uint32_t reformatChannels, const VertexChannelsLayout& formats,
                        const VertexStreamsLayout& streams);
    bool ResizeVertices(size_t count, uint32_t channels, uint32_t reformatChannels, const VertexChannelsLayout& formats)
    {
        return ResizeVertices(count, channels, reformatChannels, formats, CalculateStreamsLayout());
    }
    bool ResizeVertices(size_t count, uint32_t channels);
    void SetVertices(const Vector3f* data, size_t count);
    void SetNormals(const Vector3f* data, size_t count);
    void SetTangents(const Vector4f* data, size_t count);
    void SetUv(int set, const float* data, int dimension, size_t count);
    void SetColors(const ColorRGBA32* data, size_t count);
    void SetColors(const ColorRGBAf* data, size_t count);
    bool SetBoneWeights(const BoneInfluence* data, size_t count);
    void SetBindposes(const Matrix4x4f* data, size_t count);
    void SetSubMeshCount(size_t count, bool recalculateBounds = true);
    enum SetIndicesOptions
    {
        kIndices16Bit = 1,
        kIndicesReserveOnly = 8,
        kIndicesWholeMesh = 16,
        kIndicesDontRecalculateBounds = 32
    };
    bool SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology, int options);
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                    bool calculateBounds = true)
    {
        return SetIndicesComplex(indices, count, subMesh, topology, calculateBounds ? 0 : kIndicesDontRecalculateBounds);
    }
    bool SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                    bool calculateBounds = true)
    {
        return SetIndicesComplex(indices, count, subMesh, topology,
                                 kIndices16Bit | (calculateBounds ? 0 : kIndicesDontRecalculateBounds));
    }
    void UpdateSubMeshVertexRange(size_t subMesh);
    enum AppendTrianglesReturnCode { kAppendOutOfBounds = 1, kAppendNotTriangles = 4, kAppendSuccess = 8 };
    static int AppendTriangles(dynamic_array<uint32_t>& out, size_t subMesh, const std::vector<SubMesh>& subMeshes,
                               const SharedMeshData& data);
    void AppendTriangles(dynamic_array<uint32_t>& out, size_t subMesh) const;
    void GetTriangles(dynamic_array<uint32_t>& out) const;
    void GetTriangles(dynamic_array<uint32_t>& out, size_t subMesh) const;
    void GetIndices(dynamic_array<uint32_t>& out, size_t subMesh) const;
    void RecalculateNormals();
    void Clear(bool keepVertexLayout);
    // This mesh becomes a copy of the source with positions, normals and tangents transformed by
    // the matrix; bounds, colours and texture coordinates are copied unchanged.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // Raw vertex streams (stream 0 to 3): the element size must equal the stream's stride. Set
    // writes count elements from the destination vertex on; Get reads the whole stream (count must
    // be the vertex count). Both mark the stream's channels changed; refused calls log and change
    // nothing.
    void SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream);
    void GetVertexData(void* out, size_t elementSize, size_t count, int stream);
    // Replaces the blend shapes with a copy of the data (the argument stays as it was).
    void SwapBlendShapeData(const BlendShapeData& data);
    // The three indices of a triangle among all sub-meshes' triangles; false (outputs untouched)
    // past the last one.
    bool ExtractTriangle(uint32_t triangle, uint32_t* out) const;
    bool AddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices, const Vector3f* deltaNormals,
                            const Vector3f* deltaTangents, size_t count, const char** error);
    bool GetBlendShapeFrameVertices(int shape, int frame, Vector3f* deltaVertices, size_t vertexCount,
                                    Vector3f* deltaNormals, size_t normalCount, Vector3f* deltaTangents,
                                    size_t tangentCount, const char** error) const;

    void UploadMeshData(bool markNoLongerReadable);
    static Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner);
    int GetOwnerInstanceID() const { return m_OwnerInstanceID; }

    // The check every read runs: a mesh whose counts or offsets do not fit its arrays is emptied
    // with one error. True when the data was kept.
    bool ValidateLoadedData();

private:
    // Texture coordinate sets 0..3 are channels 3..6; any other set names no channel.
    static int UvChannel(int set) { return set >= 0 && set < 4 ? kShaderChannelTexCoord0 + set : kShaderChannelNone; }
    template<class T>
    StrideIterator<T> ChannelBegin(int channel, VertexChannelFormat format, int dimension, bool exactDimension) const
    {
        if (channel < 0 || channel >= kShaderChannelCount)
            return StrideIterator<T>(nullptr, 0);
        const ChannelInfo& info = GetVertexData().GetChannel(channel);
        const bool fits = info.format == format && (exactDimension ? info.dimension == dimension : info.dimension >= dimension);
        if (!fits)
            return StrideIterator<T>(nullptr, 0);
        if (!HasVertexData() || info.dimension == 0)
            return StrideIterator<T>(nullptr, 1);
        return StrideIterator<T>(GetChannelPointer(channel), static_cast<int>(GetStride(channel)));
    }
    template<class T>
    StrideIterator<T> ChannelEnd(StrideIterator<T> begin) const
    {
        return begin.IsNull() ? begin : begin + static_cast<std::ptrdiff_t>(GetVertexCount());
    }
    friend class CompressedMesh;
    void ReleaseSharedBlocks();
    void SwizzleColorBytes();
    void TriangulateSubMeshes(dynamic_array<uint16_t>& indices);
    void DeleteRenderingBuffers();
    void CheckIfBuffersLost();
    void ClearMeshForLoadFailure();
    void SetIndexData(size_t subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology, int options);
    template<class TransferFunction>
    void TransferRawData(TransferFunction& transfer);

    SharedMeshData* m_SharedMeshData;
    SharedMeshRenderingData* m_SharedMeshRenderingData;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint32_t m_StateFlags;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash;
    int32_t m_MaxBoneIndex;
    GfxBuffer* m_GpuSkinSourceBuffers[3];
    CollisionMeshData m_CollisionMesh;
    int32_t m_MeshUsageFlags;
    uint32_t m_InternalMeshID;
    List<Object> m_ObjectUsers;
    List<IntermediateMeshUser> m_IntermediateUsers;
    int32_t m_OwnerInstanceID;
};

// The vertex snapshot a mesh hands to uploads: channels, streams, bytes, size and count.
struct MeshVertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    VertexStreamInfo streams[kMaxVertexStreams];
    const uint8_t* data;
    uint32_t dataSize;
    uint32_t vertexCount;
};

// Class registration and the transfer entry points of Mesh.
void RegisterMeshClasses();
void RegisterMeshTransferRedirects();
