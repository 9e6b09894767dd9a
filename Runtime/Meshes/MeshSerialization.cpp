// The serialized form of Mesh for every transfer back end, the one check every read ends with, and
// the class registration.
#include "Meshes/CompressedMesh.h"
#include "Meshes/Mesh.h"
#include "Textures/GraphicsResources.h"

#include "Foundation/Log/Log.h"
#include "Math/Vector4.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferRedirects.h"

#include <cstdio>

// Stores the matrix as sixteen named elements, row by row. Going through Get(row, column) ties
// each name to its element whatever the memory order of the matrix; the names and their order are
// part of the stored form.
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Matrix4x4f"; }
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[4][4] = {{"e00", "e01", "e02", "e03"},
                                                 {"e10", "e11", "e12", "e13"},
                                                 {"e20", "e21", "e22", "e23"},
                                                 {"e30", "e31", "e32", "e33"}};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row][column]);
    }
};

// All four weights come before the four bone indices. Changing this order or a name changes the
// stored form of m_Skin.
template<>
struct SerializeTraits<BoneInfluence>
{
    static const char* GetTypeString(const void* = nullptr) { return "BoneInfluence"; }
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.weight[0], "weight[0]");
        transfer.Transfer(data.weight[1], "weight[1]");
        transfer.Transfer(data.weight[2], "weight[2]");
        transfer.Transfer(data.weight[3], "weight[3]");
        transfer.Transfer(data.boneIndex[0], "boneIndex[0]");
        transfer.Transfer(data.boneIndex[1], "boneIndex[1]");
        transfer.Transfer(data.boneIndex[2], "boneIndex[2]");
        transfer.Transfer(data.boneIndex[3], "boneIndex[3]");
    }
};

namespace
{
// A colour of the oldest vertex arrays: one packed 32-bit "rgba".
struct StoredColorRGBA
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
};

// Tells whether the data being read has the other byte order. TransferRawData needs to know
// because the index and vertex buffers travel as blocks of bytes, whose 16-bit and 32-bit values
// the reader cannot swap by itself.
template<class TransferFunction>
bool ReadsOtherByteOrder(const TransferFunction& transfer) { return transfer.ConvertEndianess(); }
// For this reader the answer is fixed by its type. The specialization has to stand before the
// first use, or the general template would be instantiated instead.
template<>
bool ReadsOtherByteOrder(const StreamedBinaryRead<true>&) { return true; }

// Spreads a tightly packed array over an interleaved channel: with a stride of 32, value 3 lands
// 96 bytes after the channel's start. Surplus values are dropped, and a shorter array leaves the
// remaining vertices untouched. A channel the mesh lacks has a null pointer and nothing is copied.
// T must not be larger than the channel's element, or the copy would run into the next attribute.
template<class T>
void CopyArrayIntoChannel(Mesh& mesh, int channel, const dynamic_array<T>& values)
{
    uint8_t* p = mesh.GetChannelPointer(channel);
    const uint32_t stride = mesh.GetStride(channel);
    const size_t count = std::min<size_t>(values.size(), mesh.GetVertexCount());
    for (size_t i = 0; p && i < count; ++i)
        std::memcpy(p + i * stride, &values[i], sizeof(T));
}
} // namespace

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
    // Version 1 data described the topology with a strip flag only, so the value is derived from
    // it after the normal fields and replaces whatever topology held: 0 gives triangles, anything
    // else a triangle strip.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        uint32_t isTriStrip = 0;
        transfer.Transfer(isTriStrip, "isTriStrip");
        topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    }
}

// Transfers the uncompressed index, skin and vertex data. Mesh::Transfer calls it after unsharing
// the data, because a read writes straight into the shared block.
template<class TransferFunction>
void Mesh::TransferRawData(TransferFunction& transfer)
{
    SharedMeshData& shared = *m_SharedMeshData;
    transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer", kMetaHidden);
    transfer.Align();
    // Runs only after the whole buffer has arrived, and only on reading; swapping on a write would
    // alter the mesh in memory.
    if (transfer.IsReading() && ReadsOtherByteOrder(transfer))
        ByteSwapIndices();
    transfer.Transfer(shared.m_Skin, "m_Skin", kMetaHidden);

    // Up to version 5 each attribute was an array of its own. They are read into temporaries, in
    // stored order, and then copied into the interleaved vertex data; this path returns before
    // m_VertexData is asked for.
    if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(5))
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
        dynamic_array<Vector2f> uv(kMemTempAlloc), uv1(kMemTempAlloc);
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        dynamic_array<StoredColorRGBA> colors(kMemTempAlloc);
        transfer.Transfer(vertices, "m_Vertices", kMetaHidden);
        transfer.Transfer(uv, "m_UV", kMetaHidden);
        transfer.Transfer(uv1, "m_UV1", kMetaHidden);
        transfer.Transfer(tangents, "m_Tangents", kMetaHidden);
        transfer.Transfer(normals, "m_Normals", kMetaHidden);
        transfer.Transfer(colors, "m_Colors", kMetaHidden);
        // The positions alone set the vertex count, limited to the maximum a mesh may hold.
        // CopyArrayIntoChannel later cuts the other arrays to the same count.
        const size_t count = std::min<size_t>(vertices.size(), kMaxVertexCount);
        // A channel is created only for an array that holds something, so the rebuilt layout
        // carries no unused attributes.
        uint32_t channels = 0;
        if (count != 0)
            channels |= 1u << kShaderChannelVertex;
        if (!tangents.empty())
            channels |= 1u << kShaderChannelTangent;
        if (!normals.empty())
            channels |= 1u << kShaderChannelNormal;
        if (!colors.empty())
            channels |= 1u << kShaderChannelColor;
        if (!uv.empty())
            channels |= 1u << kShaderChannelTexCoord0;
        if (!uv1.empty())
            channels |= 1u << kShaderChannelTexCoord1;
        // The vertex data is rebuilt only if its size or set of channels differs; otherwise the
        // existing storage is overwritten in place.
        if (count != GetVertexCount() || channels != GetAvailableChannels())
            ResizeVertices(count, channels);
        CopyArrayIntoChannel(*this, kShaderChannelVertex, vertices);
        CopyArrayIntoChannel(*this, kShaderChannelNormal, normals);
        CopyArrayIntoChannel(*this, kShaderChannelTangent, tangents);
        CopyArrayIntoChannel(*this, kShaderChannelColor, colors);
        for (int set = 0; set < 2; ++set)
        {
            const int channel = kShaderChannelTexCoord0 + set;
            const ChannelFormatDimension type = GetChannelType(channel);
            // The stored coordinates are pairs of floats, 8 bytes each. A channel of two 2-byte
            // values has room for 4, so copying there would overwrite its neighbour; such a
            // channel is skipped.
            if (type.format == kVertexFormatFloat && type.dimension >= 2)
                CopyArrayIntoChannel(*this, channel, set == 0 ? uv : uv1);
        }
        return;
    }

    transfer.Transfer(shared.m_VertexData, "m_VertexData", kMetaHidden);
    transfer.Align();
    if (transfer.IsReading() && ReadsOtherByteOrder(transfer))
        shared.m_VertexData.SwapEndianess();
}

// Reads or writes the whole mesh through one body. The order of the fields is the stored layout,
// so a new field needs the same place for reading and writing, and a changed meaning needs a
// higher version.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);

    // Must come before the reference to the shared data is taken below: a read would otherwise
    // change the data of other meshes that share it, and unsharing may put a new block in place.
    UnshareMeshData();
    // Colours are transferred in their unswizzled byte order. The state is remembered here and put
    // back after the geometry, so that a mesh which held swizzled colours also ends with them,
    // freshly read ones included.
    const bool wasSwizzled = GetVertexColorsSwizzled();
    UnswizzleVertexColors(true);

    SharedMeshData& shared = *m_SharedMeshData;
    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kMetaHidden);
    transfer.Transfer(m_Shapes, "m_Shapes", kMetaHidden);
    transfer.Transfer(shared.m_BindPose, "m_BindPose", kMetaHidden);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaHidden);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaHidden);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaHidden);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaHidden);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaHidden);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaHidden);
    transfer.Align();

    // A memory copy takes the raw path whatever the compression setting, so the geometry is passed
    // on as it is and not through the compressor.
    const bool raw = m_MeshCompression == 0 || (transfer.GetFlags() & kTransferMemoryCopy) != 0;
    if (raw)
        TransferRawData(transfer);
    else
    {
        // The compressed form stores empty raw fields of the same shapes.
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneInfluence> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", kMetaHidden);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kMetaHidden);
        transfer.Transfer(vertices, "m_VertexData", kMetaHidden);
        transfer.Align();
    }
    transfer.Align();

    CompressedMesh compressed;
    // The limit of 3 keeps the index inside the table of bit counts; level 0 does not get here
    // because it counts as raw. A raw mesh still transfers an empty compressed part, so the field
    // is present in both forms.
    if (transfer.IsWriting() && !raw && m_MeshCompression <= 3)
        compressed.Compress(*this, kMeshCompressionBits[m_MeshCompression]);
    transfer.Transfer(compressed, "m_CompressedMesh", kMetaHidden);
    // DidReadLastProperty refers to m_CompressedMesh, so no other transfer may come between. If
    // older data lacks that field, decompressing the empty object is avoided.
    if (transfer.IsReading() && !raw && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
        compressed.Decompress(*this);

    if (wasSwizzled)
    {
        SwizzleColorBytes();
        SetVertexColorsSwizzled(true);
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaHidden);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaHidden);

    // Nothing fills these arrays on a write, so they go out empty. On a read they carry cooked
    // collision data, which is used only if a physics module is present and otherwise dropped with
    // the temporaries.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMetaHidden);
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMetaHidden);
    transfer.Align();

    if (transfer.IsReading())
    {
        if (IPhysics* physics = GetIPhysics())
        {
            if (!bakedConvex.empty())
                m_CollisionMesh.SetBakedConvexMesh(physics->CreateKitMeshFromCookedData(true, bakedConvex.data(), bakedConvex.size()));
            if (!bakedTriangles.empty())
                m_CollisionMesh.SetBakedTriangleMesh(
                    physics->CreateKitMeshFromCookedData(false, bakedTriangles.data(), bakedTriangles.size()));
        }
        // The device buffers and the skin cache still reflect the earlier contents, so both are
        // invalidated before the new data can be drawn.
        m_StateFlags |= kVertexBufferDirty | kIndexBufferDirty;
        ClearSkinCache();
        // Comes last because it judges the finished mesh, after old formats were converted and
        // compressed data expanded. The result can be ignored: on failure the mesh has already
        // been reported and emptied.
        ValidateLoadedData();
    }
}

// Leaves a consistent empty mesh in place of a corrupt one, so later code finds no range or index
// pointing outside the buffers.
void Mesh::ClearMeshForLoadFailure()
{
    UnshareMeshData();
    SharedMeshData& shared = *m_SharedMeshData;
    VertexData empty;
    // The old vertex data moves into the local object and is freed when the function returns.
    shared.m_VertexData.Swap(empty);
    shared.m_IndexBuffer.clear_dealloc();
    // One default sub-mesh is kept, not none, so the sub-mesh list is not empty after a failed
    // load.
    shared.m_SubMeshes.assign(1, SubMesh());
    shared.m_Skin.clear_dealloc();
    shared.m_BindPose.clear_dealloc();
    shared.m_SkinOneBone.clear_dealloc();
    shared.m_SkinTwoBones.clear_dealloc();
    m_Shapes.Clear();
    m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
    m_MaxBoneIndex = -1;
    m_CachedBonesAABB.clear_dealloc();
    // Only the flag is reset; with no vertices left there are no colour bytes to convert.
    SetVertexColorsSwizzled(false);
    m_StateFlags |= kVertexBufferDirty | kIndexBufferDirty;
}

// Checks a loaded mesh and empties it on the first fault found. The order matters: the vertex
// count and the channel records are verified before the layout size is computed from them, and the
// later tests compare against that count.
bool Mesh::ValidateLoadedData()
{
    const SharedMeshData& shared = *m_SharedMeshData;
    const VertexData& vertexData = shared.m_VertexData;
    const uint32_t vertexCount = vertexData.GetVertexCount();
    const char* fault = nullptr;
    // Without a data pointer the held size counts as 0, so a mesh that claims channels and
    // vertices but has no storage is rejected.
    const uint64_t heldBytes = vertexData.GetDataPtr() ? vertexData.GetDataSize() : 0;
    if (vertexCount > uint32_t(kMaxVertexCount))
        fault = "more vertices than a mesh may hold";
    else if (vertexData.HasBadChannelRecords())
        fault = "a vertex channel names an unknown stream, format or dimension";
    else if (vertexData.GetChannelMask() != 0 && vertexCount != 0 && vertexData.GetLayoutDataSize() > heldBytes)
        fault = "the vertex data is smaller than its channels need";
    else if (!shared.m_Skin.empty() && shared.m_Skin.size() != vertexCount)
        fault = "the bone weights do not match the vertex count";
    else if (!m_Shapes.IsValid(vertexCount))
        fault = "a blend shape refers outside its arrays";
    if (fault == nullptr)
    {
        const uint64_t indexBytes = shared.m_IndexBuffer.size();
        for (const SubMesh& subMesh : shared.m_SubMeshes)
        {
            // Indices are two bytes each, so an odd start cannot be valid. A start of 12 with 6
            // indices needs a buffer of 24 bytes. The sum uses 64 bits because 2147483648 indices
            // times 2 would wrap to 0 in 32 bits and pass.
            if ((subMesh.firstByte & 1u) != 0 || subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 > indexBytes)
                fault = "a sub-mesh lies outside the index buffer";
            else if (subMesh.topology < kPrimitiveTriangles || subMesh.topology > kPrimitivePoints)
                fault = "a sub-mesh has an unknown topology";
            else if (subMesh.indexCount != 0 && uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount)
                fault = "a sub-mesh's vertex range lies outside the vertices";
            if (fault)
                break;
        }
    }
    // Runs only once every sub-mesh is known to lie within the index buffer, as it goes on to
    // judge the index values themselves.
    if (fault == nullptr && !ValidateVertexCount(vertexCount, nullptr, 0))
        fault = "an index refers to a vertex that does not exist";
    if (fault == nullptr)
        return true;
    char message[256];
    // A long name is cut off by snprintf at the buffer's size. The text is built and reported
    // before the mesh is cleared.
    std::snprintf(message, sizeof(message), "Mesh '%s' is corrupt (%s) and was loaded empty.", GetName(), fault);
    ErrorStringObject(static_cast<const char*>(message), this);
    ClearMeshForLoadFailure();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace
{
void InitializeMeshClass()
{
    RegisterTransferRedirects<Mesh>();
    // A device reset that reloads the textures restores the meshes' device copies too.
    SetReloadMeshesFunction(&Mesh::ReloadAllToGfxDevice);
}
// Removes the hook set at initialization, so a texture reload after the class is gone does not
// call into Mesh.
void CleanupMeshClass() { SetReloadMeshesFunction(nullptr); }
} // namespace

void RegisterMeshClasses()
{
    RegisterInitializeClassCallback(kClassIDMesh, &Mesh::RegisterClassA, InitializeMeshClass, nullptr, CleanupMeshClass);
}

// Registers the same redirects as InitializeMeshClass but leaves the reload hook alone.
void RegisterMeshTransferRedirects() { RegisterTransferRedirects<Mesh>(); }

// Every back end's instantiation, for code that streams meshes directly (file writers, tools).
template void Mesh::Transfer(ProxyTransfer&);
// The template bodies live in this source, so code elsewhere can link only to the back ends
// instantiated here; a new one needs its own line.
template void Mesh::Transfer(SafeBinaryRead&);
template void Mesh::Transfer(RemapPPtrTransfer&);
template void Mesh::Transfer(StreamedBinaryRead<false>&);
template void Mesh::Transfer(StreamedBinaryRead<true>&);
template void Mesh::Transfer(StreamedBinaryWrite<false>&);
template void Mesh::Transfer(StreamedBinaryWrite<true>&);
