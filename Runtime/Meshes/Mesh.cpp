/*
 * Keeps a mesh's vertex, index and skin bytes in one reference-counted block and its device
 * buffers in another, so a holder of the old block does not see later edits. Editing methods make
 * the block private with UnshareMeshData, change it, then mark buffers dirty or notify users as
 * the change requires. CreateMesh turns the dirty bits into device buffers, and GetMeshBuffers
 * calls it on demand before drawing. After a load, AwakeFromLoad runs UploadMeshData, which
 * settles the vertex layout, uploads, and may free the CPU copy of a mesh that is not readable.
 * Skin arrays and bone bounds are derived on first request and dropped by ClearSkinCache.
 */
#include "Meshes/Mesh.h"
#include "Meshes/MeshVertexFormat.h"

#include "Foundation/Containers/HandleAllocator.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Geometry/Stripifier.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Mesh, "Mesh", false, false)

namespace
{
// Device limits shared by every mesh. UpdateVertexFormat and the colour swizzling read them, so a
// change here reaches a mesh only when one of those runs again for it.
MeshDeviceCaps gMeshDeviceCaps;
// Null until GetMeshIDAllocator is first called, and null again after DestroyMeshIDAllocator.
HandleAllocator* gMeshIDs = nullptr;

// Indexed by shader channel, so the order must follow the channel constants: SetUv looks up
// kShaderChannelTexCoord0 + set and expects the name of that texture coordinate set.
const char* const kChannelMessageNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                               "uv2",      "uv3",     "uv4",    "tangents"};

// The name is the script-side property, such as "normals". snprintf cuts the text at the buffer's
// size, so a long name shortens the message instead of overrunning the array.
void LogOutOfBounds(const char* what)
{
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", what);
    ErrorString(static_cast<const char*>(message));
}

// Ties the message to the mesh's instance ID. A null mesh is accepted and logged with ID 0.
void LogMeshError(const char* message, const Object* mesh)
{
    DebugStringToFile(message, 0, "", 0, kLogModeError, mesh ? mesh->GetInstanceID() : 0);
}
} // namespace

MeshDeviceCaps& GetMeshDeviceCaps() { return gMeshDeviceCaps; }

// The engine-wide pool of internal mesh ids; made on first use, freed at shutdown.
HandleAllocator& GetMeshIDAllocator()
{
    if (gMeshIDs == nullptr)
        gMeshIDs = QORVA_NEW(HandleAllocator, kMemUtility)(kMemDynamicArray);
    return *gMeshIDs;
}

// Clearing the pointer lets a later GetMeshIDAllocator call build a new pool instead of returning
// the freed one.
void DestroyMeshIDAllocator()
{
    QORVA_DELETE(gMeshIDs, kMemUtility);
    gMeshIDs = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shared blocks

SharedMeshData::SharedMeshData(MemLabelIdentifier label)
    : m_IndexBuffer(kMemVertexData), m_BindPose(label), m_Skin(label), m_SkinTwoBones(label), m_SkinOneBone(label)
{
}

// The base is default-constructed on purpose: the copy starts with its own reference count instead
// of inheriting the count of the block it was made from. The derived one-bone and two-bone skin
// arrays are copied too, so they stay in step with m_Skin.
SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : ThreadSharedObject(), m_VertexData(other.m_VertexData, other.m_VertexData.GetChannelMask()),
      m_IndexBuffer(other.m_IndexBuffer), m_SubMeshes(other.m_SubMeshes), m_BindPose(other.m_BindPose),
      m_Skin(other.m_Skin), m_SkinTwoBones(other.m_SkinTwoBones), m_SkinOneBone(other.m_SkinOneBone)
{
    // A mesh whose vertex bytes were released stays without them.
    if (other.m_VertexData.GetDataPtr() == nullptr)
        m_VertexData.Deallocate();
}

// The block deletes itself when DropRef reports that the last reference is gone, so the caller
// must not touch its pointer after this call.
void SharedMeshData::Release()
{
    if (DropRef())
        QORVA_DELETE(this, kMemVertexData);
}

void SharedMeshRenderingData::Release()
{
    if (DropRef())
        QORVA_DELETE(this, kMemVertexData);
}

// ---------------------------------------------------------------------------------------------
// Construction and teardown

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_MeshCompression(0), m_IsReadable(true), m_KeepVertices(false), m_KeepIndices(false),
      m_StateFlags(kVertexBufferDirty | kIndexBufferDirty), m_LocalAABB(Vector3f::zero, Vector3f::zero),
      m_BoneNameHashes(label), m_CachedBonesAABB(label), m_RootBoneNameHash(0), m_MaxBoneIndex(-1),
      m_MeshUsageFlags(0), m_InternalMeshID(0), m_OwnerInstanceID(0)
{
    // The skin buffers are cleared by hand because InvalidateGpuSkinSourceBuffers deletes whatever
    // non-null pointer it finds in them.
    m_GpuSkinSourceBuffers[0] = m_GpuSkinSourceBuffers[1] = m_GpuSkinSourceBuffers[2] = nullptr;
    // Both blocks are made here because the other methods dereference them without a null test.
    // The block starts with one empty sub-mesh, so SetIndicesComplex can fill sub-mesh 0 of a new
    // mesh without a SetSubMeshCount call first.
    m_SharedMeshData = QORVA_NEW(SharedMeshData, kMemVertexData)(label);
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    m_SharedMeshRenderingData = QORVA_NEW(SharedMeshRenderingData, kMemVertexData)();
}

// Device buffers and the internal mesh ID are not given back here; MainThreadCleanup does that and
// has to run before. After it the user lists are empty and the block pointers null, so the
// repeated steps below find nothing left to do.
Mesh::~Mesh()
{
    m_CollisionMesh.Cleanup();
    m_ObjectUsers.Clear();
    NotifyIntermediateUsers(kIntermediateUserAssetDeleted);
    ReleaseSharedBlocks();
}

// Each pointer is tested and then cleared, so a second call, as when the destructor follows
// MainThreadCleanup, does not drop a reference twice.
void Mesh::ReleaseSharedBlocks()
{
    if (m_SharedMeshData)
        m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
    if (m_SharedMeshRenderingData)
        m_SharedMeshRenderingData->Release();
    m_SharedMeshRenderingData = nullptr;
}

// Users are told first, while the mesh still has its data, and their list is emptied afterwards.
// The device buffers must go before ReleaseSharedBlocks, because their pointers are kept in the
// rendering block that call lets go of.
void Mesh::MainThreadCleanup()
{
    NotifyObjectUsers(kDidDeleteMesh);
    m_ObjectUsers.Clear();
    NotifyIntermediateUsers(kIntermediateUserAssetDeleted);
    m_CollisionMesh.Cleanup();
    if (m_SharedMeshRenderingData)
    {
        UnshareMeshRenderingData();
        DeleteRenderingBuffers();
    }
    InvalidateGpuSkinSourceBuffers();
    m_StateFlags |= kVertexBufferDirty | kIndexBufferDirty;
    ReleaseSharedBlocks();
    // Zero stands for "no ID". Resetting the field keeps the same ID from being freed twice.
    if (m_InternalMeshID != 0)
    {
        GetMeshIDAllocator().Free(m_InternalMeshID);
        m_InternalMeshID = 0;
    }
    NamedObject::MainThreadCleanup();
}

// ---------------------------------------------------------------------------------------------
// Sharing

void Mesh::UnshareMeshData()
{
    // A count of one means that this mesh is the only holder, so it can write in place.
    if (m_SharedMeshData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = QORVA_NEW(SharedMeshData, kMemVertexData)(*m_SharedMeshData);
    m_SharedMeshData->Release();
    m_SharedMeshData = copy;
}

// Copies the record, not the buffers: the new block names the same device buffers as the old one.
// Replacing a handle afterwards changes this mesh's record alone.
void Mesh::UnshareMeshRenderingData()
{
    if (m_SharedMeshRenderingData->GetRefCount() == 1)
        return;
    SharedMeshRenderingData* copy = QORVA_NEW(SharedMeshRenderingData, kMemVertexData)();
    copy->indexBuffer = m_SharedMeshRenderingData->indexBuffer;
    std::memcpy(copy->streams, m_SharedMeshRenderingData->streams, sizeof(copy->streams));
    copy->vertexFormat = m_SharedMeshRenderingData->vertexFormat;
    copy->hasVertexFormat = m_SharedMeshRenderingData->hasVertexFormat;
    copy->meshVertexFormat = m_SharedMeshRenderingData->meshVertexFormat;
    m_SharedMeshRenderingData->Release();
    m_SharedMeshRenderingData = copy;
}

// ---------------------------------------------------------------------------------------------
// Sub-mesh queries

const uint16_t* Mesh::GetSubMeshBuffer16(size_t index) const
{
    // Checks only that the range starts inside the buffer. Callers that read the whole sub-mesh
    // must also test its end, as CalculateTriangleCount and RecalculateSubmeshBoundsInternal do.
    const dynamic_array<uint8_t>& indices = m_SharedMeshData->m_IndexBuffer;
    if (indices.empty() || index >= GetSubMeshCount() || GetSubMeshFast(index).firstByte >= indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + GetSubMeshFast(index).firstByte);
}

// Gives one bit per topology in use: a mesh with a triangle sub-mesh and a line sub-mesh has two
// bits set. Masking with 31 keeps the shift within 32 bits even if a loaded file holds a topology
// value out of range.
uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    for (const SubMesh& subMesh : GetSubMeshes())
        mask |= 1u << (subMesh.topology & 31);
    return mask;
}

// Works from the index counts alone and never reads the indices. A quad counts as two triangles
// and leftover indices are ignored: 10 quad indices give (10 / 4) * 2 = 4. A strip of n indices
// gives n - 2, so 5 indices give 3, and the guard keeps a strip of 0 or 1 from counting negative.
int Mesh::GetPrimitiveCount() const
{
    int count = 0;
    for (const SubMesh& subMesh : GetSubMeshes())
    {
        const int n = int(subMesh.indexCount);
        switch (subMesh.topology)
        {
        case kPrimitiveTriangles: count += n / 3; break;
        case kPrimitiveTriangleStrip: count += n >= 2 ? n - 2 : 0; break;
        case kPrimitiveQuads: count += (n / 4) * 2; break;
        case kPrimitiveLines: count += n / 2; break;
        case kPrimitiveLineStrip: count += n >= 1 ? n - 1 : 0; break;
        case kPrimitivePoints: count += n; break;
        default: break;
        }
    }
    return count;
}

// Counts triangle lists and strips; quads, lines and points add nothing. Strips go through
// CountTrianglesInStrip, which is handed the indices themselves, so their whole range must lie
// inside the buffer.
int Mesh::CalculateTriangleCount() const
{
    int count = 0;
    for (size_t i = 0; i < GetSubMeshCount(); ++i)
    {
        const SubMesh& subMesh = GetSubMeshFast(i);
        if (subMesh.topology == kPrimitiveTriangles)
            count += int(subMesh.indexCount / 3);
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            const uint16_t* strip = GetSubMeshBuffer16(i);
            // The sum is widened to 64 bits before the comparison. In 32 bits a large index count
            // from a file could wrap round to a small number and pass the test.
            if (strip && subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 <= GetIndexBuffer().size())
                count += int(CountTrianglesInStrip(strip, subMesh.indexCount));
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Channels

VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    // A skin or a blend shape forces the split layout. Adding or removing the skin therefore
    // changes the result, which is why SetBoneWeights ends with UpdateVertexFormat.
    if (!m_SharedMeshData->m_Skin.empty() || !m_Shapes.channels.empty())
        return kVertexStreamsSkinnedHotColdSplit;
    VertexStreamsLayout layout = GetVertexData().GetStreamsLayout();
    // Stream 0 takes each of the eight channels that no other stream claims, so a channel added
    // later has a place to go. With only stream 1 in use and mask 0x08, stream 0 gets 0xF7.
    layout.channelMasks[0] = 0xFFu & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

// Adds the channel in its default format, or converts it if the mesh has it in another format.
// This writes straight into the shared block, so the caller must have called UnshareMeshData; the
// same goes for CreateCustomFormatChannel and RemoveChannel.
void Mesh::CreateDefaultFormatChannel(int channel)
{
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(),
                                          kDefaultVertexChannelsLayout);
}

void Mesh::CreateCustomFormatChannel(int channel, VertexChannelFormat format, int dimension)
{
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(),
                                          MakeChannelsLayout(channel, format, dimension));
}

void Mesh::RemoveChannel(int channel)
{
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, CalculateStreamsLayout(),
                                          kDefaultVertexChannelsLayout);
}

void Mesh::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    m_SharedMeshData->m_VertexData.InitChannelsToDefaultValues(firstVertex, count, channelMask);
}

// Falls back to the nearest lower texture coordinate set. If the third set is asked for and the
// mesh has only the first, the first is returned. Requests beyond the fourth set are treated as
// the fourth; -1 means that the request was below the first set or that no set at or below it
// exists.
int Mesh::GetPreferredTexCoordChannel(int requested) const
{
    int k = std::min(requested - kShaderChannelTexCoord0, 3);
    if (k < 0)
        return -1;
    for (int j = k; j >= 0; --j)
        if (HasChannel(kShaderChannelTexCoord0 + j))
            return kShaderChannelTexCoord0 + j;
    return -1;
}

void Mesh::ExtractChannel(int channel, VertexChannelFormat format, int dimension, void* destination) const
{
    const uint32_t count = GetVertexCount();
    // A mesh without vertices may keep its channels (Clear keeping the layout, or a file that says
    // so); there is nothing to write then, and the destination may be an empty array's null.
    if (count == 0)
        return;
    // The destination must hold count * format size * dimension bytes. It is zeroed first, so an
    // absent channel or released vertex data yields zeros and not whatever the memory held before.
    const size_t bytes = size_t(count) * GetVertexFormatSize(format) * dimension;
    std::memset(destination, 0, bytes);
    if (!HasChannel(channel) || !HasVertexData())
        return;
    // The view lays VertexData's description over the caller's memory, so the general channel copy
    // can convert the format while writing directly to the destination.
    VertexData view;
    view.InitAsChannelView(destination, count, channel, ChannelFormatDimension{uint8_t(format), uint8_t(dimension)});
    CopyVertexChannels(count, 1u << channel, GetVertexData(), view);
}

void Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    // Only byte colours can be stored with red and blue exchanged. Other formats are converted by
    // ExtractChannel and need no exchange afterwards.
    const ChannelFormatDimension type = GetChannelType(kShaderChannelColor);
    if (type.format != kVertexFormatColor)
    {
        ExtractChannel(kShaderChannelColor, kVertexFormatColor, 4, out);
        return;
    }
    ExtractChannel(kShaderChannelColor, kVertexFormatColor, 4, out);
    // Undoes the device's byte order in the output only, so callers get RGBA while the stored
    // bytes stay as the device wants them.
    if (GetVertexColorsSwizzled())
        for (uint32_t i = 0; i < GetVertexCount(); ++i)
            std::swap(out[i].r, out[i].b);
}

void Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    const ChannelFormatDimension type = GetChannelType(kShaderChannelColor);
    if (type.format != kVertexFormatColor)
    {
        ExtractChannel(kShaderChannelColor, kVertexFormatFloat, 4, out);
        return;
    }
    // Byte colours go through the ColorRGBA32 overload so that the red and blue exchange is
    // handled in one place. Dividing by 255 maps 0 to 0.0 and 255 to 1.0.
    const uint32_t count = GetVertexCount();
    dynamic_array<ColorRGBA32> bytes(count, kMemTempAlloc);
    ExtractColorArray(bytes.data());
    for (uint32_t i = 0; i < count; ++i)
        out[i] = ColorRGBAf(bytes[i].r / 255.0f, bytes[i].g / 255.0f, bytes[i].b / 255.0f, bytes[i].a / 255.0f);
}

// ---------------------------------------------------------------------------------------------
// Change notification

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    // This only marks the buffers; the upload waits until CreateMesh runs. Edits made one after
    // another therefore cost one upload.
    if (channelMask != 0)
        m_StateFlags |= kVertexBufferDirty;
    if (indicesChanged)
        m_StateFlags |= kIndexBufferDirty;
    // Bit 0 is the position channel. Collision data and bone bounds are dropped when positions or
    // indices change, while a change of normals or colours alone keeps them.
    if ((channelMask & 1u) != 0 || indicesChanged)
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesAABB.clear_dealloc();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    ListNode<Object>* node = m_ObjectUsers.First();
    while (node != m_ObjectUsers.End())
    {
        // The next node is read before the message goes out, because the receiver may take its own
        // node off the list while handling it.
        ListNode<Object>* next = node->GetNext();
        if (Object* user = node->GetData())
        {
            MessageData data = MessageData::Pointer(kClassIDMesh, this);
            SendMessageToObject(*user, message, data);
        }
        node = next;
    }
}

bool Mesh::HasObjectUser(Object& object)
{
    for (ListNode<Object>* node = m_ObjectUsers.First(); node != m_ObjectUsers.End(); node = node->GetNext())
        if (node->GetData() == &object)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Colours, indices, snapshots

void Mesh::SwizzleColorBytes()
{
    uint8_t* p = GetChannelPointer(kShaderChannelColor);
    if (p == nullptr)
        return;
    const uint32_t stride = GetStride(kShaderChannelColor);
    for (uint32_t v = 0; v < GetVertexCount(); ++v, p += stride)
        std::swap(p[0], p[2]);
}

void Mesh::SwizzleVertexColorsIfNeeded(bool swizzleData)
{
    // The flag has a meaning for byte colours only. Without such a channel it is cleared, so that
    // a byte channel added later is not taken for exchanged data.
    if (!HasChannel(kShaderChannelColor) || GetChannelType(kShaderChannelColor).format != kVertexFormatColor)
    {
        SetVertexColorsSwizzled(false);
        return;
    }
    // Compares the order the device wants with the order stored and acts only on a difference, so
    // repeated calls do not flip the bytes back. With swizzleData false only the flag changes, for
    // a caller whose bytes are already in the wanted order.
    const bool wanted = gMeshDeviceCaps.needsBGRAVertexColors;
    if (wanted == GetVertexColorsSwizzled())
        return;
    if (swizzleData)
        SwizzleColorBytes();
    SetVertexColorsSwizzled(wanted);
}

void Mesh::UnswizzleVertexColors(bool swizzleData)
{
    if (!GetVertexColorsSwizzled())
        return;
    if (swizzleData)
        SwizzleColorBytes();
    SetVertexColorsSwizzled(false);
}

// Turns each 16-bit index round in place, so the bytes 01 00 become 00 01. The bound i + 1 < size
// leaves an odd last byte alone.
void Mesh::ByteSwapIndices()
{
    dynamic_array<uint8_t>& indices = m_SharedMeshData->m_IndexBuffer;
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
}

// Tells whether every index is below vertexCount: indices 0, 1, 2 pass with 3 vertices and fail
// with 2. A null array means the mesh's own index buffer, which is how SetVertices asks whether
// the mesh may shrink. An empty array passes.
bool Mesh::ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t indexCount) const
{
    if (indices == nullptr)
    {
        indices = m_SharedMeshData->GetIndices();
        indexCount = m_SharedMeshData->GetIndexCount();
    }
    for (size_t i = 0; i < indexCount; ++i)
        if (uint32_t(indices[i]) >= vertexCount)
            return false;
    return true;
}

// Copies the channel and stream tables but only borrows the vertex bytes: out.data points into the
// shared block and holds as long as that block lives and its vertex data is not resized or
// released.
void Mesh::GetVertexBufferData(MeshVertexBufferData& out) const
{
    const VertexData& vertexData = GetVertexData();
    std::memcpy(out.channels, vertexData.GetChannels(), sizeof(out.channels));
    std::memcpy(out.streams, vertexData.GetStreams(), sizeof(out.streams));
    out.data = vertexData.GetDataPtr();
    out.dataSize = vertexData.GetDataSize();
    out.vertexCount = vertexData.GetVertexCount();
}

// ---------------------------------------------------------------------------------------------
// Device buffers

void Mesh::TriangulateSubMeshes(dynamic_array<uint16_t>& indices)
{
    for (SubMesh& subMesh : m_SharedMeshData->m_SubMeshes)
    {
        const size_t k = subMesh.firstByte / 2;
        const size_t end = k + subMesh.indexCount;
        if (end > m_SharedMeshData->GetIndexCount())
            continue;  // a range outside the buffer is never drawn
        if (subMesh.topology == kPrimitiveQuads && subMesh.indexCount >= 4)
        {
            const uint32_t quads = subMesh.indexCount / 4;
            subMesh.triangulatedFirstByte = uint32_t(indices.size() * 2);
            for (uint32_t j = 0; j < quads; ++j)
            {
                const size_t q = k + 4 * j;
                // The four corners are read into locals before anything is appended, because
                // push_back may move the array they come from.
                const uint16_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
                const uint16_t triangles[6] = {a, b, c, a, c, d};
                for (uint16_t index : triangles)
                    indices.push_back(index);
            }
            subMesh.triangulatedIndexCount = 6 * quads;
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount >= 3)
        {
            const size_t before = indices.size();
            subMesh.triangulatedFirstByte = uint32_t(before * 2);
            // Copy the strip first: appending may move the array.
            dynamic_array<uint16_t> strip(kMemTempAlloc);
            strip.assign(indices.begin() + k, indices.begin() + end);
            Destripify(strip.data(), strip.size(), indices);
            subMesh.triangulatedIndexCount = uint32_t(indices.size() - before);
        }
    }
}

// Without a device the handles are just forgotten. This does not set the dirty bits: both callers
// unshare the rendering block first and mark the buffers dirty afterwards, so that the next
// CreateMesh builds them again.
void Mesh::DeleteRenderingBuffers()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;
    if (device)
    {
        if (rendering.indexBuffer)
            device->DeleteBuffer(rendering.indexBuffer);
        for (VertexStreamSource& stream : rendering.streams)
            if (stream.buffer)
                device->DeleteBuffer(stream.buffer);
    }
    rendering.indexBuffer = nullptr;
    for (VertexStreamSource& stream : rendering.streams)
        stream = VertexStreamSource{nullptr, 0};
    rendering.hasVertexFormat = false;
    rendering.meshVertexFormat = nullptr;
}

// Uploads what the dirty bits ask for and then clears them. With no device it returns with the
// bits still set, so a later call can do the work. The bits are read once at the start, and each
// half leaves its own buffers alone when its bit is clear.
void Mesh::CreateMesh()
{
    const uint32_t flags = m_StateFlags;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    // The extra reference keeps the block alive while the device reads from it. It is handed back
    // through the device at the end, and while it is held an edit through UnshareMeshData goes to
    // a copy.
    SharedMeshData* shared = AcquireSharedMeshData();
    UnshareMeshRenderingData();
    SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;
    const int mode = (flags & kDynamic) ? 1 : 0;
    const int usage = (flags & kHideFromRuntimeStats) ? 1 : 0;

    if (flags & kVertexBufferDirty)
    {
        MeshVertexBufferData snapshot;
        GetVertexBufferData(snapshot);
        InvalidateGpuSkinSourceBuffers();
        for (int i = 0; i < kMaxVertexStreams; ++i)
        {
            VertexStreamSource& slot = rendering.streams[i];
            const VertexStreamInfo& stream = snapshot.streams[i];
            // A stream gets a buffer only if it has channels, vertices and bytes to send.
            // Otherwise an old buffer is deleted, so a stream that is no longer used does not
            // linger in the record.
            if (stream.channelMask != 0 && snapshot.vertexCount > 0 && snapshot.data != nullptr)
            {
                // An existing buffer is reused and refilled, so its handle stays the same over a
                // vertex update.
                if (slot.buffer == nullptr)
                    slot.buffer = device->CreateVertexBuffer();
                device->UpdateBuffer(slot.buffer, usage, mode, uint64_t(stream.stride) * snapshot.vertexCount,
                                     snapshot.data + stream.offset, 1);
                device->SetBufferName(slot.buffer, GetName());
                slot.stride = stream.stride;
            }
            else
            {
                if (slot.buffer)
                    device->DeleteBuffer(slot.buffer);
                slot = VertexStreamSource{nullptr, 0};
            }
        }
        std::memcpy(rendering.vertexFormat.channels, snapshot.channels, sizeof(snapshot.channels));
        rendering.hasVertexFormat = true;
        rendering.meshVertexFormat = GetMeshVertexFormatManager().GetVertexFormat(rendering.vertexFormat);
    }

    if (flags & kIndexBufferDirty)
    {
        const uint32_t count = shared->GetIndexCount();
        if (count > 0)
        {
            if (rendering.indexBuffer == nullptr)
                rendering.indexBuffer = device->CreateIndexBuffer();
            const void* data = shared->m_IndexBuffer.data();
            uint64_t size = uint64_t(count) * 2;
            // Stays 1 while the data pointer refers to the acquired shared block, and becomes 0
            // when it refers to the local triangulated array, which is gone when this scope ends.
            uint32_t belongs = 1;
            dynamic_array<uint16_t> triangulated(kMemTempAlloc);
            // Quads and strips need a triangle version as well, for GetSubMeshDrawBuffersRange to
            // choose from. It goes into the same buffer behind the original indices, so the upload
            // size is taken again from the longer array.
            if (HasTopology(kPrimitiveQuads) || HasTopology(kPrimitiveTriangleStrip))
            {
                triangulated.assign(shared->GetIndices(), shared->GetIndices() + count);
                TriangulateSubMeshes(triangulated);
                data = triangulated.data();
                size = uint64_t(triangulated.size()) * 2;
                belongs = 0;
            }
            device->UpdateBuffer(rendering.indexBuffer, usage, mode, size, data, belongs);
            device->SetBufferName(rendering.indexBuffer, GetName());
        }
        else if (rendering.indexBuffer)
        {
            device->DeleteBuffer(rendering.indexBuffer);
            rendering.indexBuffer = nullptr;
        }
    }

    device->ReleaseSharedMeshData(shared);
    // The bits are cleared only after both uploads.
    m_StateFlags &= ~uint32_t(kVertexBufferDirty | kIndexBufferDirty);
    InvalidateGpuSkinSourceBuffers();
}

// Only dynamic meshes are checked. A lost buffer merely sets its dirty bit, so GetMeshBuffers has
// to call this before it tests IsMeshPrepared. One lost stream is enough to upload all of them
// again, as a single bit covers the vertex buffers.
void Mesh::CheckIfBuffersLost()
{
    if ((m_StateFlags & kDynamic) == 0)
        return;
    const SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;
    for (const VertexStreamSource& stream : rendering.streams)
    {
        if (stream.buffer == nullptr)
            break;
        if (stream.buffer->IsDataLost())
        {
            m_StateFlags |= kVertexBufferDirty;
            break;
        }
    }
    if (rendering.indexBuffer && rendering.indexBuffer->IsDataLost())
        m_StateFlags |= kIndexBufferDirty;
}

bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t requiredChannels, Mesh* additional, bool append)
{
    // A mesh that gave up its CPU copy cannot refill its buffers, so it is drawn with what was
    // uploaded before. Keeping the vertices allows the rebuild even when the mesh is not readable.
    if (m_IsReadable || m_KeepVertices)
    {
        CheckIfBuffersLost();
        if (!IsMeshPrepared())
            CreateMesh();
    }
    const SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;
    if (!rendering.hasVertexFormat || GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    // With append set, the caller's index buffer and streams stay and this mesh's streams are
    // added behind them; the vertex declaration is then left untouched too. The caller must pass a
    // record already filled in.
    if (!append)
    {
        buffers.indexBuffer = rendering.indexBuffer;
        buffers.vertexStreamCount = 0;
    }
    // Streams beyond the record's four are dropped.
    for (const VertexStreamSource& stream : rendering.streams)
    {
        if (stream.buffer == nullptr || buffers.vertexStreamCount >= kMaxVertexStreams)
            break;
        buffers.vertexStreams[buffers.vertexStreamCount++] = stream;
    }
    VertexChannelsLayout layout = rendering.vertexFormat;
    if (additional && additional != this && additional->m_SharedMeshRenderingData->hasVertexFormat)
    {
        const int firstAdded = buffers.vertexStreamCount;
        for (const VertexStreamSource& stream : additional->m_SharedMeshRenderingData->streams)
        {
            if (stream.buffer == nullptr || buffers.vertexStreamCount >= kMaxVertexStreams)
                break;
            buffers.vertexStreams[buffers.vertexStreamCount++] = stream;
        }
        // The additional mesh's channels come after this mesh's streams.
        const VertexChannelsLayout& extra = additional->m_SharedMeshRenderingData->vertexFormat;
        // An added channel counts only where this mesh has none, and its stream number moves up by
        // the streams already in the record. If two streams are there, the other mesh's stream 1
        // becomes stream 3. The bound leaves out channels whose stream found no room in the
        // record.
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (extra.channels[c].dimension != 0 && layout.channels[c].dimension == 0 &&
                firstAdded + extra.channels[c].stream < buffers.vertexStreamCount)
            {
                layout.channels[c] = extra.channels[c];
                layout.channels[c].stream = uint8_t(firstAdded + extra.channels[c].stream);
            }
    }
    if (!append)
    {
        (void)requiredChannels;
        GfxDevice* device = GetThreadOrMainGfxDevice();
        buffers.vertexDecl = device ? device->GetVertexDeclaration(layout) : nullptr;
    }
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount > 0;
}

DrawBuffersRange Mesh::GetSubMeshDrawBuffersRange(size_t index, bool tessellation) const
{
    const SubMesh& subMesh = GetSubMeshFast(index);
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(subMesh.topology);
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.baseVertex = 0;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    range.instanceCount = 0;
    // Quads use their triangle version when drawn without tessellation, and strips use theirs when
    // drawn with it. In the other cases the original range is used. The triangulated range is
    // filled in by CreateMesh, so the buffers must be built before it is asked for.
    if ((!tessellation && subMesh.topology == kPrimitiveQuads) || (tessellation && subMesh.topology == kPrimitiveTriangleStrip))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangulatedFirstByte;
        range.indexCount = subMesh.triangulatedIndexCount;
    }
    return range;
}

// Fits the vertex data to the device and to the present stream layout. Half and byte channels the
// device cannot read become floats, and data is moved only if a format or the stream split
// differs. It must run before CreateMesh, since it can change the layout and set the vertex dirty
// bit.
void Mesh::UpdateVertexFormat()
{
    VertexChannelsLayout layout = GetVertexData().GetChannelsLayout();
    uint32_t reformat = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        ChannelInfo& channel = layout.channels[c];
        if (channel.dimension == 0)
            continue;
        if ((channel.format == kVertexFormatFloat16 && !gMeshDeviceCaps.hasHalfVertexChannels) ||
            (channel.format == kVertexFormatByte && !gMeshDeviceCaps.hasByteVertexChannels))
        {
            channel.format = kVertexFormatFloat;
            reformat |= 1u << c;
        }
    }
    // Keeps a widened normal at three components: one stored as four halves becomes three floats,
    // 12 bytes per vertex and not 16.
    if (layout.channels[kShaderChannelNormal].format == kVertexFormatFloat)
        layout.channels[kShaderChannelNormal].dimension = 3;
    const VertexStreamsLayout streams = CalculateStreamsLayout();
    const VertexStreamsLayout current = GetVertexData().GetStreamsLayout();
    // A mesh whose vertex bytes were released keeps its layout: there is nothing to move.
    if (HasVertexData() && (reformat != 0 || std::memcmp(&streams, &current, sizeof(streams)) != 0))
    {
        UnshareMeshData();
        m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), reformat, 0, streams, layout);
        if (reformat != 0 || std::memcmp(&streams, &current, sizeof(streams)) != 0)
            m_StateFlags |= kVertexBufferDirty;
    }
    SwizzleVertexColorsIfNeeded(true);
}

// Marks both buffers dirty after deleting them, so the next CreateMesh builds them from the CPU
// copy if the mesh still has one.
void Mesh::UnloadFromGfxDevice()
{
    UnshareMeshRenderingData();
    DeleteRenderingBuffers();
    InvalidateGpuSkinSourceBuffers();
    m_StateFlags |= kVertexBufferDirty | kIndexBufferDirty;
}

void Mesh::ReloadToGfxDevice()
{
    m_StateFlags |= kVertexBufferDirty | kIndexBufferDirty;
    if (m_IsReadable || HasVertexData())
        AwakeFromLoad(kDefaultAwakeFromLoad);
    else if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);  // the device had the only copy: read it again (its load uploads it)
    SwizzleVertexColorsIfNeeded(true);
}

void Mesh::ReloadAllToGfxDevice()
{
    // The IDs are gathered first and looked up one by one, so a mesh that disappears during the
    // loop gives a null lookup and is skipped instead of leaving a stale pointer.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDMesh, ids, true);
    for (int id : ids)
        if (Mesh* mesh = static_cast<Mesh*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id))))
        {
            mesh->UnloadFromGfxDevice();
            mesh->ReloadToGfxDevice();
        }
}

// One sub-mesh over 300 vertices rules out the whole mesh; exactly 300 still passes. This reads
// the stored vertexCount, so UpdateSubMeshVertexRange must have kept it current.
bool Mesh::IsSuitableSizeForDynamicBatching() const
{
    for (const SubMesh& subMesh : GetSubMeshes())
        if (subMesh.vertexCount > 300)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bounds and skin

void Mesh::SetBounds(const AABB& box)
{
    m_LocalAABB = box;
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

void Mesh::NotifyIntermediateUsers(IntermediateUserNotification code)
{
    if (code == kIntermediateUserAssetDeleted)
    {
        // Each node leaves the list before its owner hears of it, so the owner may unlink or
        // delete itself.
        while (!m_IntermediateUsers.empty())
        {
            ListNode<IntermediateMeshUser>* node = m_IntermediateUsers.First();
            node->RemoveFromList();
            node->GetData()->OnAssetDeleted();
        }
        return;
    }
    for (ListNode<IntermediateMeshUser>* node = m_IntermediateUsers.First(); node != m_IntermediateUsers.End();)
    {
        // The next node is read before the callback, so the user may unlink itself while handling
        // the bounds change.
        ListNode<IntermediateMeshUser>* next = node->GetNext();
        node->GetData()->OnAssetBoundsChanged();
        node = next;
    }
}

void Mesh::SetBounds(size_t subMesh, const AABB& box)
{
    UnshareMeshData();
    m_SharedMeshData->m_SubMeshes[subMesh].localAABB = box;
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

// Assumes that the block is already private and tells nobody; the public callers unshare before
// and notify after. Only vertices that the sub-mesh's indices name are counted, so vertices used
// by other sub-meshes do not widen the box.
void Mesh::RecalculateSubmeshBoundsInternal(size_t index)
{
    SubMesh& subMesh = m_SharedMeshData->m_SubMeshes[index];
    const ChannelInfo& position = GetVertexData().GetChannel(kShaderChannelVertex);
    const uint16_t* indices = GetSubMeshBuffer16(index);
    const uint8_t* positions = GetChannelPointer(kShaderChannelVertex);
    if (subMesh.indexCount == 0)
    {
        subMesh.localAABB = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    // Bounds stay as they are when the indices or positions cannot be read.
    if (indices == nullptr || positions == nullptr || position.format != kVertexFormatFloat || position.dimension < 3 ||
        subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 > GetIndexBuffer().size())
        return;
    const uint32_t stride = GetStride(kShaderChannelVertex);
    const uint32_t vertexCount = GetVertexCount();
    MinMaxAABB box;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        // An index past the last vertex is passed over, so damaged index data cannot read outside
        // the vertex bytes. If no index is usable, the box ends as a zero box at the origin.
        if (indices[i] >= vertexCount)
            continue;
        Vector3f p;
        std::memcpy(&p, positions + size_t(indices[i]) * stride, sizeof(p));
        box.Encapsulate(p);
    }
    subMesh.localAABB = box.IsValid() ? ToAABB(box) : AABB(Vector3f::zero, Vector3f::zero);
}

void Mesh::RecalculateSubmeshBounds(size_t subMesh)
{
    UnshareMeshData();
    RecalculateSubmeshBoundsInternal(subMesh);
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    MinMaxAABB box;
    const ChannelInfo& position = GetVertexData().GetChannel(kShaderChannelVertex);
    const uint8_t* positions = GetChannelPointer(kShaderChannelVertex);
    const uint32_t count = GetVertexCount();
    const uint32_t stride = GetStride(kShaderChannelVertex);
    const bool readable = positions != nullptr && position.format == kVertexFormatFloat && position.dimension >= 3;
    if (readable)
    {
        for (uint32_t v = 0; v < count; ++v)
        {
            Vector3f p;
            std::memcpy(&p, positions + size_t(v) * stride, sizeof(p));
            box.Encapsulate(p);
        }
        // The box also covers each vertex moved by each blend shape delta on its own: a vertex at
        // x = 1 with a delta of 2 extends it to x = 3. Combined shapes are not added up.
        for (const BlendShapeVertex& vertex : m_Shapes.vertices)
        {
            if (vertex.index >= count)
                continue;
            Vector3f p;
            std::memcpy(&p, positions + size_t(vertex.index) * stride, sizeof(p));
            box.Encapsulate(p + vertex.vertex);
        }
    }
    // Unreadable positions give the whole mesh a zero box, whereas the sub-mesh boxes recomputed
    // below keep their old values in that case.
    m_LocalAABB = (count == 0 || !box.IsValid()) ? AABB(Vector3f::zero, Vector3f::zero) : ToAABB(box);
    for (size_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubmeshBoundsInternal(i);
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

// m_MaxBoneIndex caches the scan: -1 means not scanned, -2 means that a negative index was found,
// and other values are the largest index. An index equal to boneCount fails, so a largest index of
// 3 needs at least 4 bones. ClearSkinCache resets the value when the skin changes.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex < boneCount;
    // The failure value is stored before the scan, so the early return on a negative index leaves
    // it in place and later calls fail at once.
    m_MaxBoneIndex = -2;
    int32_t largest = 0;
    for (const BoneInfluence& influence : GetSkin())
        for (int i = 0; i < 4; ++i)
        {
            if (influence.boneIndex[i] < 0)
                return false;
            largest = std::max(largest, influence.boneIndex[i]);
        }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

// Builds one box per bone, in that bone's bind space, from the vertices it influences. The cache
// counts as valid when its size equals the number of bind poses, which is why code that changes
// positions or skin empties it. A bone without weighted vertices keeps an untouched MinMaxAABB.
const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const size_t boneCount = GetBindposeCount();
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    // This check is what allows the loop below to use boneIndex unchecked on both the box and the
    // bind pose arrays.
    if (!VerifyBoneIndices(int(boneCount)))
    {
        LogMeshError("Bone influences index is not within the number of bones.", this);
        m_CachedBonesAABB.clear_dealloc();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.resize_initialized(boneCount, MinMaxAABB());
    const dynamic_array<BoneInfluence>& skin = GetSkin();
    const uint32_t count = GetVertexCount();
    const uint8_t* positions = GetChannelPointer(kShaderChannelVertex);
    const ChannelInfo& position = GetVertexData().GetChannel(kShaderChannelVertex);
    // Returns boneCount untouched boxes when the positions cannot be read or the skin has fewer
    // entries than there are vertices. That result stays cached until the cache is emptied.
    if (positions == nullptr || skin.size() < count || position.format != kVertexFormatFloat || position.dimension < 3)
        return m_CachedBonesAABB;
    const uint32_t stride = GetStride(kShaderChannelVertex);
    // These hold, for each vertex, the lowest and highest position over its rest place and each
    // single blend shape move. A vertex at x = 1 with deltas of 2 and -3 gets lo = -2 and hi = 3.
    dynamic_array<Vector3f> lo(kMemTempAlloc), hi(kMemTempAlloc);
    lo.resize_uninitialized(count);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(&lo[v], positions + size_t(v) * stride, sizeof(Vector3f));
    hi = lo;
    for (const BlendShapeVertex& vertex : m_Shapes.vertices)
    {
        if (vertex.index >= count)
            continue;
        Vector3f base;
        std::memcpy(&base, positions + size_t(vertex.index) * stride, sizeof(base));
        const Vector3f moved = base + vertex.vertex;
        hi[vertex.index] = Max(hi[vertex.index], moved);
        lo[vertex.index] = Min(lo[vertex.index], moved);
    }
    const Matrix4x4f* bindPoses = GetBindpose().data();
    for (uint32_t v = 0; v < count; ++v)
        for (int i = 0; i < 4; ++i)
        {
            // Written as a negated comparison so that a weight that is not a number is skipped
            // along with zero and negative ones.
            if (!(skin[v].weight[i] > 0.0f))
                continue;
            const int bone = skin[v].boneIndex[i];
            m_CachedBonesAABB[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(lo[v]));
            m_CachedBonesAABB[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(hi[v]));
        }
    return m_CachedBonesAABB;
}

// Returns the skin with 1, 2 or 4 bones per vertex, or null for another kind or a mesh without
// skin. The smaller forms are built once and kept in the shared block, so the pointer is good
// until the skin changes or ClearSkinCache runs.
const void* Mesh::GetSkinInfluence(int kind)
{
    SharedMeshData& shared = *m_SharedMeshData;
    const size_t n = shared.m_Skin.size();
    if (n == 0)
        return nullptr;
    if (kind == 1)
    {
        if (shared.m_SkinOneBone.empty())
        {
            shared.m_SkinOneBone.resize_uninitialized(n);
            for (size_t j = 0; j < n; ++j)
                shared.m_SkinOneBone[j] = shared.m_Skin[j].boneIndex[0];
        }
        return shared.m_SkinOneBone.data();
    }
    if (kind == 2)
    {
        if (shared.m_SkinTwoBones.empty())
        {
            shared.m_SkinTwoBones.resize_uninitialized(n);
            for (size_t j = 0; j < n; ++j)
            {
                const BoneInfluence& source = shared.m_Skin[j];
                BoneInfluence2& target = shared.m_SkinTwoBones[j];
                // Dropping bones 3 and 4 loses their share, so the two weights left are scaled to
                // sum to one: 0.5 and 0.3 become 0.625 and 0.375.
                const float sum = source.weight[0] + source.weight[1];
                // Two weights summing to zero would divide by zero: the first bone takes it all.
                if (sum == 0.0f)
                {
                    target.weight[0] = 1.0f;
                    target.weight[1] = 0.0f;
                }
                else
                {
                    const float s = 1.0f / sum;
                    target.weight[0] = source.weight[0] * s;
                    target.weight[1] = source.weight[1] * s;
                }
                target.boneIndex[0] = source.boneIndex[0];
                target.boneIndex[1] = source.boneIndex[1];
            }
        }
        return shared.m_SkinTwoBones.data();
    }
    if (kind == 4)
        return shared.m_Skin.data();
    return nullptr;
}

GfxBuffer* Mesh::QueryGpuSkinSourceBuffer(int kind)
{
    // The derived arrays are written into the shared block: make it private first, so jobs that
    // hold the old block never see them change.
    UnshareMeshData();
    const void* data = GetSkinInfluence(kind);
    if (data == nullptr)
        return nullptr;
    // This has to come before a skin buffer is made, because CreateMesh calls
    // InvalidateGpuSkinSourceBuffers and would delete it again.
    if ((m_IsReadable || m_KeepVertices) && !IsMeshPrepared())
        CreateMesh();
    if (!m_SharedMeshRenderingData->hasVertexFormat || GetVertexCount() == 0 || m_SharedMeshRenderingData->indexBuffer == nullptr)
        return nullptr;
    // Slot 0 holds the four-bone form, slot 1 the two-bone form and slot 2 the one-bone form. A
    // filled slot is returned without a new upload, so a skin change must pass through
    // ClearSkinCache to reach the device.
    const int slot = kind == 4 ? 0 : (kind == 2 ? 1 : 2);
    if (m_GpuSkinSourceBuffers[slot] == nullptr)
    {
        GfxDevice* device = GetThreadOrMainGfxDevice();
        if (device == nullptr)
            return nullptr;
        // Bytes per vertex: a single index takes 4, two weights and two indices take 16, four of
        // each take 32.
        const int elementSize = kind == 1 ? 4 : (kind == 2 ? 16 : (kind == 4 ? 32 : 1));
        m_GpuSkinSourceBuffers[slot] = device->CreateVertexBuffer();
        device->UpdateBuffer(m_GpuSkinSourceBuffers[slot], 0, 0, uint64_t(elementSize) * GetVertexCount(), data, 0);
    }
    return m_GpuSkinSourceBuffers[slot];
}

void Mesh::InvalidateGpuSkinSourceBuffers()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    for (GfxBuffer*& buffer : m_GpuSkinSourceBuffers)
    {
        if (buffer && device)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Drops everything computed from the skin: bone bounds, the smaller influence arrays, the bone
// index scan and the device copies. Call it with each skin change, since the lazy getters test
// only whether a result exists, not whether it is still right.
void Mesh::ClearSkinCache()
{
    UnshareMeshData();
    m_CachedBonesAABB.clear_dealloc();
    m_SharedMeshData->m_SkinOneBone.clear_dealloc();
    m_SharedMeshData->m_SkinTwoBones.clear_dealloc();
    m_MaxBoneIndex = -1;
    InvalidateGpuSkinSourceBuffers();
}

// ---------------------------------------------------------------------------------------------
// Vertex editing

bool Mesh::ResizeVertices(size_t count, uint32_t channels, uint32_t reformatChannels, const VertexChannelsLayout& formats,
                          const VertexStreamsLayout& streams)
{
    // The limit is tested before anything changes, so a refused resize leaves the mesh as it was.
    if (count > kMaxVertexCount)
        return false;
    // The request is compared with the channels present: with 0x0B present and 0x03 asked for,
    // nothing is added and 0x08 is removed. Channels in reformatChannels count as added although
    // they exist, which makes Resize lay them out in the new format.
    const uint32_t current = GetAvailableChannels();
    const uint32_t add = (channels & ~current) | reformatChannels;
    const uint32_t remove = current & ~channels;
    if (count == GetVertexCount() && add == 0 && remove == 0)
        return true;
    UnshareMeshData();
    // Colours leaving the byte format must be put back into RGBA order first, because the
    // conversion would carry the exchanged red and blue over into a format for which the flag has
    // no meaning.
    if (HasChannel(kShaderChannelColor) && (add & (1u << kShaderChannelColor)) &&
        formats.channels[kShaderChannelColor].format != kVertexFormatColor)
        UnswizzleVertexColors(true);
    m_SharedMeshData->m_VertexData.Resize(count, add, remove, streams, formats);
    // The skin runs parallel to the vertices, one entry each, so it follows the new count. Added
    // vertices get zero weights and so belong to no bone.
    if (!m_SharedMeshData->m_Skin.empty())
    {
        BoneInfluence zero = {};
        m_SharedMeshData->m_Skin.resize_initialized(count, zero);
    }
    m_StateFlags |= kVertexBufferDirty;
    return true;
}

bool Mesh::ResizeVertices(size_t count, uint32_t channels)
{
    return ResizeVertices(count, channels, 0, kDefaultVertexChannelsLayout, CalculateStreamsLayout());
}

void Mesh::SetVertices(const Vector3f* data, size_t count)
{
    if (count > kMaxVertexCount)
    {
        LogMeshError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", this);
        return;
    }
    // Shrinking is refused while the mesh's own triangles still name a vertex that would be cut
    // off. To make a mesh smaller, replace the triangles or call Clear first.
    if (count < GetVertexCount() && !ValidateVertexCount(uint32_t(count), nullptr, 0))
    {
        LogMeshError("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
                     "triangles array.",
                     this);
        return;
    }
    UnshareMeshData();
    // The old count is kept because ResizeVertices changes GetVertexCount, and it marks where the
    // new vertices begin.
    const uint32_t previous = GetVertexCount();
    const bool countChanged = count != previous;
    if (countChanged)
    {
        const uint32_t others = GetAvailableChannels() & ~1u;
        ResizeVertices(count, GetAvailableChannels() | 1u);
        // On growth the new vertices receive positions below but nothing for the other channels,
        // so those are set to defaults. Going from 4 to 6 vertices fills entries 4 and 5.
        if (previous != 0 && count > previous && others != 0)
            InitChannelsToDefaultValues(previous, uint32_t(count - previous), others);
    }
    // The copy below writes three floats per vertex, so the channel has to have exactly that form
    // before its pointer and stride are read.
    if (!HasChannel(kShaderChannelVertex) || GetChannelType(kShaderChannelVertex).format != kVertexFormatFloat ||
        GetChannelType(kShaderChannelVertex).dimension != 3)
        CreateDefaultFormatChannel(kShaderChannelVertex);
    uint8_t* p = GetChannelPointer(kShaderChannelVertex);
    const uint32_t stride = GetStride(kShaderChannelVertex);
    const size_t n = std::min<size_t>(count, GetVertexCount());
    for (size_t i = 0; p && i < n; ++i)
        std::memcpy(p + i * stride, &data[i], sizeof(Vector3f));
    SetChannelsDirty(1u << kShaderChannelVertex, false);
    if (countChanged)
        RecalculateBounds();
}

namespace
{
// Copies T as raw bytes, one stride apart, without conversion. The caller must first give the
// channel a format that matches T. A null channel pointer, as when the vertex bytes were released,
// makes this do nothing.
template<class T>
void CopyIntoChannel(Mesh& mesh, int channel, const T* data, size_t count)
{
    uint8_t* p = mesh.GetChannelPointer(channel);
    const uint32_t stride = mesh.GetStride(channel);
    for (size_t i = 0; p && i < count; ++i)
        std::memcpy(p + i * stride, &data[i], sizeof(T));
}
} // namespace

// A null or empty array removes the channel. A count other than the vertex count is logged and
// leaves the normals as they are. SetTangents follows the same scheme with four components.
void Mesh::SetNormals(const Vector3f* data, size_t count)
{
    UnshareMeshData();
    if (data && count)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds("normals");
            return;
        }
        if (GetChannelType(kShaderChannelNormal).format != kVertexFormatFloat || GetChannelType(kShaderChannelNormal).dimension != 3)
            CreateDefaultFormatChannel(kShaderChannelNormal);
        CopyIntoChannel(*this, kShaderChannelNormal, data, count);
    }
    else
        RemoveChannel(kShaderChannelNormal);
    SetChannelsDirty(1u << kShaderChannelNormal, false);
}

void Mesh::SetTangents(const Vector4f* data, size_t count)
{
    UnshareMeshData();
    if (data && count)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds("tangents");
            return;
        }
        if (GetChannelType(kShaderChannelTangent).format != kVertexFormatFloat || GetChannelType(kShaderChannelTangent).dimension != 4)
            CreateDefaultFormatChannel(kShaderChannelTangent);
        CopyIntoChannel(*this, kShaderChannelTangent, data, count);
    }
    else
        RemoveChannel(kShaderChannelTangent);
    SetChannelsDirty(1u << kShaderChannelTangent, false);
}

void Mesh::SetUv(int set, const float* data, int dimension, size_t count)
{
    // Rejecting sets outside 0 to 3 keeps the channel within the four texture coordinate channels,
    // and the dimension limit keeps each entry to at most four floats.
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + set;
    UnshareMeshData();
    if (data && count)
    {
        if (count != GetVertexCount())
        {
            LogOutOfBounds(kChannelMessageNames[channel]);
            return;
        }
        if (GetChannelType(channel).format != kVertexFormatFloat || GetChannelType(channel).dimension != dimension)
            CreateCustomFormatChannel(channel, kVertexFormatFloat, dimension);
        uint8_t* p = GetChannelPointer(channel);
        const uint32_t stride = GetStride(channel);
        // The source is packed without gaps: with dimension 2, vertex 3 reads floats 6 and 7. The
        // target advances by the stream's stride, since other channels may lie in between.
        for (size_t i = 0; p && i < count; ++i)
            std::memcpy(p + i * stride, data + i * dimension, sizeof(float) * dimension);
    }
    else
        RemoveChannel(channel);
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetColors(const ColorRGBA32* data, size_t count)
{
    UnshareMeshData();
    if (!data || !count)
    {
        RemoveChannel(kShaderChannelColor);
        SetChannelsDirty(1u << kShaderChannelColor, false);
        SetVertexColorsSwizzled(false);
        return;
    }
    if (count != GetVertexCount())
    {
        LogOutOfBounds("colors");
        return;
    }
    if (GetChannelType(kShaderChannelColor).format != kVertexFormatColor || GetChannelType(kShaderChannelColor).dimension != 4)
        CreateDefaultFormatChannel(kShaderChannelColor);
    // The flag is set to the device's order before the copy, and the loop writes each colour in
    // that order. The old bytes need no exchange because all of them are overwritten.
    SetVertexColorsSwizzled(gMeshDeviceCaps.needsBGRAVertexColors);
    uint8_t* p = GetChannelPointer(kShaderChannelColor);
    const uint32_t stride = GetStride(kShaderChannelColor);
    for (size_t i = 0; p && i < count; ++i)
    {
        ColorRGBA32 c = data[i];
        if (GetVertexColorsSwizzled())
            std::swap(c.r, c.b);
        std::memcpy(p + i * stride, &c, 4);
    }
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::SetColors(const ColorRGBAf* data, size_t count)
{
    UnshareMeshData();
    if (!data || !count)
    {
        RemoveChannel(kShaderChannelColor);
        SetChannelsDirty(1u << kShaderChannelColor, false);
        SetVertexColorsSwizzled(false);
        return;
    }
    if (count != GetVertexCount())
    {
        LogOutOfBounds("colors");
        return;
    }
    if (GetChannelType(kShaderChannelColor).format != kVertexFormatFloat || GetChannelType(kShaderChannelColor).dimension != 4)
    {
        // The byte order is restored before the channel changes format, while the flag still
        // describes the stored bytes.
        UnswizzleVertexColors(true);
        CreateCustomFormatChannel(kShaderChannelColor, kVertexFormatFloat, 4);
    }
    SetVertexColorsSwizzled(false);
    CopyIntoChannel(*this, kShaderChannelColor, data, count);
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::SetBindposes(const Matrix4x4f* data, size_t count)
{
    UnshareMeshData();
    m_SharedMeshData->m_BindPose.assign(data, data + count);
}

bool Mesh::SetBoneWeights(const BoneInfluence* data, size_t count)
{
    UnshareMeshData();
    // Must come before the new skin is stored, so that no array built from the old weights
    // outlives them. A wrong count therefore also costs the caches, which are rebuilt from the
    // unchanged skin when next needed.
    ClearSkinCache();
    if (count != 0)
    {
        if (count != GetVertexCount())
        {
            LogMeshError("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                         "Mesh.vertices array.",
                         this);
            return false;
        }
        m_SharedMeshData->m_Skin.assign(data, data + count);
        NotifyObjectUsers(kDidModifyMesh);
    }
    else
        m_SharedMeshData->m_Skin.clear_dealloc();
    // Whether a skin exists decides the stream split, so the vertex data may have to be laid out
    // again here.
    UpdateVertexFormat();
    return true;
}

// Drops triangles, blend shapes, skin and vertices, and leaves one empty sub-mesh. With
// keepVertexLayout the channels stay with zero vertices, so the mesh can be refilled in the same
// format.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Read before the vertices go, because afterwards the mesh may have no channels and the change
    // would be reported without the position bit.
    const uint32_t formerChannels = GetAvailableChannels();
    m_SharedMeshData->m_SubMeshes.assign(1, SubMesh());
    m_Shapes.Clear();
    m_SharedMeshData->m_IndexBuffer.clear_dealloc();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, GetAvailableChannels());
        else
        {
            VertexData empty;
            m_SharedMeshData->m_VertexData.Swap(empty);
            m_StateFlags |= kVertexBufferDirty;
        }
    }
    m_SharedMeshData->m_Skin.clear_dealloc();
    SetVertexColorsSwizzled(false);
    ClearSkinCache();
    SetChannelsDirty(formerChannels, true);
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count != 0)
    {
        if (GetChannelType(kShaderChannelVertex).format != kVertexFormatFloat || GetChannelType(kShaderChannelVertex).dimension != 3)
            CreateDefaultFormatChannel(kShaderChannelVertex);
        if (GetChannelType(kShaderChannelNormal).format != kVertexFormatFloat || GetChannelType(kShaderChannelNormal).dimension != 3)
            CreateDefaultFormatChannel(kShaderChannelNormal);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetTriangles(triangles);
        dynamic_array<Vector3f> positions(count, kMemTempAlloc);
        ExtractVertexArray(positions.data());
        dynamic_array<Vector3f> normals(count, Vector3f::zero, kMemTempAlloc);
        // Each triangle adds its unnormalised cross product to its three corners, so larger
        // triangles weigh more in a shared normal. Corners (0,0,0), (2,0,0), (0,2,0) add (0,0,4),
        // which alone normalises to (0,0,1).
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            if (i0 >= count || i1 >= count || i2 >= count)
                continue;
            const Vector3f face = Cross(positions[i1] - positions[i0], positions[i2] - positions[i0]);
            normals[i0] += face;
            normals[i1] += face;
            normals[i2] += face;
        }
        for (Vector3f& n : normals)
        {
            const float length = Magnitude(n);
            // A vertex in no triangle, or only in triangles without area, gets a zero normal
            // instead of a division by zero.
            n = length > 0.0f ? n / length : Vector3f::zero;
        }
        CopyIntoChannel(*this, kShaderChannelNormal, normals.data(), count);
    }
    m_StateFlags |= kVertexBufferDirty;
    NotifyObjectUsers(kDidModifyMesh);
}

// Appends one frame to the last blend shape, or starts a new shape with a new name. Frames of a
// shape lie side by side in the arrays, so only the last shape can grow and an earlier name is
// refused. The arrays must hold one delta per vertex, and on failure error is set.
bool Mesh::AddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices, const Vector3f* deltaNormals,
                              const Vector3f* deltaTangents, size_t count, const char** error)
{
    const uint32_t n = GetVertexCount();
    if (count != n)
    {
        *error = "AddBlendShape() input arrays size must match mesh vertex count";
        return false;
    }
    BlendShapeData& data = m_Shapes;
    int channel;
    int frame;
    int frameCount;
    if (data.channels.empty())
    {
        data.channels.resize_initialized(1);
        channel = 0;
        frame = 0;
        frameCount = 1;
    }
    else
    {
        const int found = GetBlendShapeChannelIndex(data, name);
        const int last = int(data.channels.size()) - 1;
        const MeshBlendShapeChannel& lastChannel = data.channels[last];
        if (found >= 0 && found < last)
        {
            *error = "Blend shape name already exists";
            return false;
        }
        if (found < 0)
        {
            channel = last + 1;
            // The frame index is worked out before the channel array grows, because growing may
            // move the array that lastChannel refers to. If the last shape starts at frame 2 and
            // has 3 frames, the new one starts at 5.
            frame = lastChannel.frameIndex + lastChannel.frameCount;
            frameCount = 1;
            data.channels.resize_initialized(data.channels.size() + 1);
        }
        else
        {
            channel = last;
            frame = lastChannel.frameIndex + lastChannel.frameCount;
            frameCount = lastChannel.frameCount + 1;
            // Weights within a shape must rise strictly. The negated comparison also refuses a
            // weight that is not a number.
            if (lastChannel.frameCount > 0 && !(weight > data.fullWeights[frame - 1]))
            {
                *error = "Blend shape frame weight must be greather than previous frame weight";
                return false;
            }
        }
    }
    data.shapes.resize_initialized(frame + 1);
    data.fullWeights.resize_initialized(frame + 1);
    SetBlendShapeVertices(deltaVertices, deltaNormals, deltaTangents, n, data, frame);
    data.fullWeights[frame] = weight;
    MeshBlendShapeChannel& target = data.channels[channel];
    if (frameCount == 1)
        target.frameIndex = frame;
    target.name = name;
    target.nameHash = ComputeStringCRC32(name);
    target.frameCount = frameCount;
    return true;
}

// Expands one stored frame into full arrays with one delta per vertex. Normals and tangents are
// optional: a null pointer skips them, while a given one must have the vertex count as its size.
bool Mesh::GetBlendShapeFrameVertices(int shape, int frame, Vector3f* deltaVertices, size_t vertexCount,
                                      Vector3f* deltaNormals, size_t normalCount, Vector3f* deltaTangents,
                                      size_t tangentCount, const char** error) const
{
    const BlendShapeData& data = m_Shapes;
    if (shape < 0 || size_t(shape) >= data.channels.size())
    {
        *error = "Blend shape index out of range.";
        return false;
    }
    const MeshBlendShapeChannel& channel = data.channels[shape];
    if (frame < 0 || frame >= channel.frameCount)
    {
        *error = "Blend shape frame index out of range.";
        return false;
    }
    const uint32_t n = GetVertexCount();
    if (vertexCount != n || (deltaNormals && normalCount != n) || (deltaTangents && tangentCount != n))
    {
        *error = "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
        return false;
    }
    // A frame stores only the vertices it lists, so the arrays are zeroed first and unlisted
    // vertices read as not moved.
    std::fill(deltaVertices, deltaVertices + n, Vector3f::zero);
    if (deltaNormals)
        std::fill(deltaNormals, deltaNormals + n, Vector3f::zero);
    if (deltaTangents)
        std::fill(deltaTangents, deltaTangents + n, Vector3f::zero);
    // The frame number counts within the shape and frameIndex is where the shape begins: frame 1
    // of a shape starting at 2 is entry 3.
    const MeshBlendShape& blendShape = data.shapes[channel.frameIndex + frame];
    for (uint32_t i = 0; i < blendShape.vertexCount; ++i)
    {
        const BlendShapeVertex& vertex = data.vertices[blendShape.firstVertex + i];
        if (vertex.index >= n)
            continue;
        deltaVertices[vertex.index] = vertex.vertex;
        if (deltaNormals && blendShape.hasNormals)
            deltaNormals[vertex.index] = vertex.normal;
        if (deltaTangents && blendShape.hasTangents)
            deltaTangents[vertex.index] = vertex.tangent;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Index and sub-mesh editing

void Mesh::SetIndexData(size_t index, uint32_t count, const void* indices, GfxPrimitiveType topology, int options)
{
    std::vector<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    SubMesh& subMesh = subMeshes[index];
    // The change in bytes, at two per index, signed and 64 bits wide so that shrinking gives a
    // negative number: going from 6 to 3 indices gives -6.
    const int64_t difference = (int64_t(count) - int64_t(subMesh.indexCount)) * 2;
    const size_t start = std::min<size_t>(subMesh.firstByte, buffer.size());
    if (difference > 0)
    {
        const size_t at = std::min<size_t>(start + size_t(subMesh.indexCount) * 2, buffer.size());
        const size_t oldSize = buffer.size();
        buffer.resize_initialized(oldSize + size_t(difference), 0);
        // Moves the following sub-meshes up to open the gap. If sub-mesh 0 grows from 3 to 6
        // indices and sub-mesh 1 holds 6, bytes 6 to 17 move to 12 to 23. memmove is needed
        // because the two ranges overlap.
        std::memmove(buffer.data() + at + difference, buffer.data() + at, oldSize - at);
        std::memset(buffer.data() + at, 0, size_t(difference));
    }
    else if (difference < 0)
    {
        const size_t removed = std::min<size_t>(size_t(-difference), buffer.size() - start);
        std::memmove(buffer.data() + start, buffer.data() + start + removed, buffer.size() - start - removed);
        buffer.resize_uninitialized(buffer.size() - removed);
    }
    subMesh.indexCount = count;
    subMesh.topology = topology;
    // Later sub-meshes are laid end to end again, each starting where the one before it stops. In
    // the example above sub-mesh 1 moves from byte 6 to byte 12.
    for (size_t i = index + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + subMeshes[i - 1].indexCount * 2;
    if ((options & kIndicesReserveOnly) == 0 && indices != nullptr)
    {
        uint16_t* target = reinterpret_cast<uint16_t*>(buffer.data() + subMesh.firstByte);
        if (options & kIndices16Bit)
            std::memcpy(target, indices, size_t(count) * 2);
        else
            for (uint32_t i = 0; i < count; ++i)
                target[i] = uint16_t(static_cast<const uint32_t*>(indices)[i]);
    }
}

// Checks everything first and changes the mesh only when all tests pass, so a false result leaves
// the old indices in place. Reserve-only calls may pass null and skip the index test, as there is
// nothing to read.
bool Mesh::SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology, int options)
{
    UnshareMeshData();
    if (indices == nullptr && count != 0 && (options & kIndicesReserveOnly) == 0)
    {
        LogMeshError("failed setting triangles. triangles is NULL", this);
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed setting triangles. Submesh index is out of bounds.", this);
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        LogMeshError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", this);
        return false;
    }
    if ((options & kIndicesReserveOnly) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        bool inside = true;
        for (uint32_t i = 0; i < count && inside; ++i)
        {
            const uint32_t index = (options & kIndices16Bit) ? static_cast<const uint16_t*>(indices)[i]
                                                             : static_cast<const uint32_t*>(indices)[i];
            inside = index < vertexCount;
        }
        if (!inside)
        {
            char message[200];
            std::snprintf(message, sizeof(message),
                          "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                          "VertexCount: %d",
                          int(count), int(vertexCount));
            LogMeshError(message, this);
            return false;
        }
    }
    SetIndexData(subMesh, count, indices, topology, options);
    SubMesh& record = m_SharedMeshData->m_SubMeshes[subMesh];
    // The caller states that the sub-mesh spans the whole mesh, which saves scanning the indices:
    // range and box are taken from the mesh, so m_LocalAABB should be current.
    if (options & kIndicesWholeMesh)
    {
        record.firstVertex = 0;
        record.vertexCount = GetVertexCount();
        record.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(subMesh);
        if ((options & kIndicesDontRecalculateBounds) == 0)
            RecalculateSubmeshBounds(subMesh);
    }
    m_StateFlags |= kIndexBufferDirty;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear_dealloc();
    NotifyObjectUsers(kDidModifyMesh);
    return true;
}

void Mesh::SetSubMeshCount(size_t count, bool recalculateBounds)
{
    UnshareMeshData();
    std::vector<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    if (count == 0)
    {
        buffer.clear_dealloc();
        subMeshes.clear();
    }
    else if (count < subMeshes.size())
    {
        // Cuts the index buffer where the first removed sub-mesh begins. This relies on the
        // sub-meshes lying in order in the buffer, as SetIndexData leaves them, and has to happen
        // before the records are dropped.
        buffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize(count);
    }
    else if (count > subMeshes.size())
    {
        // New sub-meshes are empty and all start at the present end of the buffer; SetIndexData
        // corrects the later offsets as they are filled.
        SubMesh added;
        added.firstByte = uint32_t(buffer.size());
        subMeshes.resize(count, added);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

// Stores the lowest index used and the span up to the highest: indices 4, 7, 5 give firstVertex 4
// and vertexCount 4, with the unused vertex 6 included. An empty or unreadable range gives 0 and
// 0.
void Mesh::UpdateSubMeshVertexRange(size_t index)
{
    UnshareMeshData();
    SubMesh& subMesh = m_SharedMeshData->m_SubMeshes[index];
    const uint16_t* indices = GetSubMeshBuffer16(index);
    if (subMesh.indexCount == 0 || indices == nullptr ||
        subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 > GetIndexBuffer().size())
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    // Values, not std::min's references: the running bounds stay in registers at every optimisation level.
    uint32_t lowest = 0xFFFF, highest = 0;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        const uint32_t index = indices[i];
        lowest = index < lowest ? index : lowest;
        highest = index > highest ? index : highest;
    }
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest - lowest + 1;
}

// Appends to the output without clearing it and reports problems by return code, without logging.
// It works on the records and block passed in, so it needs no mesh.
int Mesh::AppendTriangles(dynamic_array<uint32_t>& out, size_t index, const std::vector<SubMesh>& subMeshes,
                          const SharedMeshData& data)
{
    if (index >= subMeshes.size())
        return kAppendOutOfBounds;
    const SubMesh& subMesh = subMeshes[index];
    if (subMesh.topology != kPrimitiveTriangles && subMesh.topology != kPrimitiveTriangleStrip &&
        subMesh.topology != kPrimitiveQuads)
        return kAppendNotTriangles;
    // A range outside the index buffer contributes nothing.
    if (subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 > data.m_IndexBuffer.size())
        return kAppendSuccess;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + subMesh.firstByte);
    if (subMesh.topology == kPrimitiveTriangles)
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
            out.push_back(indices[i]);
    else if (subMesh.topology == kPrimitiveTriangleStrip)
        Destripify(indices, subMesh.indexCount, out);
    else
        for (uint32_t q = 0; q + 4 <= subMesh.indexCount; q += 4)
        {
            const uint32_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            const uint32_t triangles[6] = {a, b, c, a, c, d};
            for (uint32_t value : triangles)
                out.push_back(value);
        }
    return kAppendSuccess;
}

void Mesh::AppendTriangles(dynamic_array<uint32_t>& out, size_t subMesh) const
{
    const int result = AppendTriangles(out, subMesh, GetSubMeshes(), *m_SharedMeshData);
    if (result == kAppendOutOfBounds)
        LogMeshError("Failed getting triangles. Submesh index is out of bounds.", this);
    else if (result == kAppendNotTriangles)
        LogMeshError("Failed getting triangles. Submesh topology is lines or points.", this);
}

// Joins the triangles of all sub-meshes into one list. Line and point sub-meshes add nothing but
// log an error each.
void Mesh::GetTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (size_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(out, i);
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out, size_t subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

// Returns the indices as stored, with no conversion, so strips and quads keep their form and lines
// and points are allowed. A range outside the buffer gives an empty result without a message.
void Mesh::GetIndices(dynamic_array<uint32_t>& out, size_t index) const
{
    out.clear();
    if (index >= GetSubMeshCount())
    {
        LogMeshError("Failed getting indices. Submesh index is out of bounds.", this);
        return;
    }
    const SubMesh& subMesh = GetSubMeshFast(index);
    if (subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 > GetIndexBuffer().size())
        return;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(GetIndexBuffer().data() + subMesh.firstByte);
    out.assign(indices, indices + subMesh.indexCount);
}

// ---------------------------------------------------------------------------------------------
// After load

void Mesh::AwakeFromLoadThreaded()
{
    NamedObject::AwakeFromLoadThreaded();
    m_CollisionMesh.AwakeFromLoadThreaded(*this, m_MeshUsageFlags);
}

// Can run more than once on a mesh, for example through ReloadToGfxDevice, so an ID is requested
// only while there is none.
void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    UploadMeshData(!m_IsReadable);
    if (m_InternalMeshID == 0)
        m_InternalMeshID = GetMeshIDAllocator().AllocateIndex() & 0xFFFFFFu;
}

// The order matters: the format is settled first because it can move the vertex data and mark it
// dirty, then the buffers are built, and only then may the CPU copy go.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    UpdateVertexFormat();
    if (!IsMeshPrepared())
        CreateMesh();
    // IsMeshPrepared is asked again because CreateMesh gives up without a device, and the CPU copy
    // would then be the only one. Skinned meshes keep their bytes in any case.
    if (!m_IsReadable && m_SharedMeshData->m_Skin.empty() && IsMeshPrepared())
    {
        // Makes the block private before freeing, so that other holders keep their bytes.
        UnshareMeshData();
        if (!m_KeepVertices)
            m_SharedMeshData->m_VertexData.Deallocate();
        if (!m_KeepIndices)
            m_SharedMeshData->m_IndexBuffer.clear_dealloc();
    }
}

// Returns a mesh that belongs to the owner. The owner's ID is stored in the mesh, so asking again
// with the result returns it without another copy. A null mesh yields a new empty one, and a mesh
// without vertex bytes is itself renamed and taken over, because there is nothing to copy.
Mesh* Mesh::GetInstantiatedMesh(Mesh* mesh, Object& owner)
{
    if (mesh && mesh->m_OwnerInstanceID == owner.GetInstanceID())
        return mesh;
    if (!IsWorldPlaying())
        DebugStringToFile("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please "
                          "use MeshFilter.sharedMesh instead.",
                          0, "", 0, kLogModeError, owner.GetInstanceID());
    if (mesh && mesh->HasVertexData())
    {
        Mesh* copy = static_cast<Mesh*>(Object::AllocateAndAssignInstanceID(
            Mesh::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        // The copy is made by writing the mesh to bytes and reading them into the new object, so
        // it covers what the class transfers. AwakeFromLoad then has to run to give the copy its
        // own buffers and ID.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(*mesh, bytes, kTransferMemoryCopy);
        ReadObjectFromBytes(*copy, bytes, kTransferMemoryCopy);
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        QorvaStr name = mesh->GetName();
        name += " Instance";
        copy->SetName(name.c_str());
        copy->m_OwnerInstanceID = owner.GetInstanceID();
        return copy;
    }
    Mesh* target = mesh;
    if (target == nullptr)
        target = static_cast<Mesh*>(Object::AllocateAndAssignInstanceID(Mesh::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    target->SetName(owner.GetName());
    target->m_OwnerInstanceID = owner.GetInstanceID();
    target->AwakeFromLoad(AwakeFromLoadMode(4));
    return target;
}
