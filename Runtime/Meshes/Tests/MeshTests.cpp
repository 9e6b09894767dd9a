/*
 * Runs real Mesh objects through editing, buffer building, skinning, blend shapes, loading and
 * collision cooking, and checks the exact numbers that come out. Uploads are seen through a
 * MeshRecordingDevice, log messages through a MeshLogCapture and physics calls through the
 * counting FakePhysics, which must be in place before the step they watch. Meshes are raw pointers
 * that a test destroys itself, while the device or physics object it used is still alive. Device
 * caps and the physics interface are global, so a test that changes them restores or clears them
 * before it ends.
 */
#include "MeshTestSupport.h"

#include "Meshes/CompressedMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A mesh of `count` vertices on a line, with one triangle sub-mesh over `indices`.
Mesh* LineMesh(uint32_t count, const std::vector<uint16_t>& indices, GfxPrimitiveType topology = kPrimitiveTriangles)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(count);
    // Vertex i lies at (i, i % 3, -i), so vertex 4 is (4, 1, -4) and no two positions are equal.
    for (uint32_t i = 0; i < count; ++i)
        positions[i] = Vector3f(float(i), float(i % 3), -float(i));
    mesh->SetVertices(positions.data(), count);
    if (!indices.empty())
    {
        // ASSERT macros need a void function, so this is an EXPECT: on failure the mesh still goes
        // back to the caller, who has to destroy it.
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology));
    }
    return mesh;
}

// Reads the last upload of a buffer as 16-bit indices. A buffer that was never uploaded gives an
// empty list, because operator[] adds an empty entry for it. The byte count must be even, since
// all bytes are copied into size / 2 elements.
std::vector<uint16_t> UploadedIndices(MeshRecordingDevice& device, GfxBuffer* buffer)
{
    const std::vector<uint8_t>& bytes = device.m_Uploads[buffer];
    std::vector<uint16_t> indices(bytes.size() / 2);
    std::memcpy(indices.data(), bytes.data(), bytes.size());
    return indices;
}

// Counts cooks and releases instead of doing them, and returns made-up handles that must never be
// dereferenced.
class FakePhysics : public IPhysics
{
public:
    void* CreateKitMesh(Mesh&, bool convex, const Matrix4x4f&, int) override
    {
        ++(convex ? convexCooked : trianglesCooked);
        // The counters have already gone up, so a handle is never null and differs from earlier
        // ones of its kind: a first triangle cook gives 0x101, and a convex cook after it gives
        // 0x202.
        return reinterpret_cast<void*>(uintptr_t(convex ? 0x200 : 0x100) + trianglesCooked + convexCooked);
    }
    void ReleaseTriangleMesh(void*) override { ++trianglesReleased; }
    void ReleaseConvexMesh(void*) override { ++convexReleased; }
    void* CreateKitMeshFromCookedData(bool convex, const void*, size_t size) override
    {
        ++baked;
        // The handle carries the data size: 16 bytes of convex data give 0x3010.
        return reinterpret_cast<void*>(uintptr_t(convex ? 0x3000 : 0x4000) + size);
    }
    // The slots meshes never call.
    void SetRigidbodyState(Rigidbody&, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody&, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Rigidbody&) override { return Vector3f::zero; }
    Vector3f GetGravity() override { return Vector3f::zero; }
    void SetCapsuleHeight(Object&, float) override {}
    MonoObject* CreateScriptCollision(CollisionReport&) override { return nullptr; }
    int GetFirstReference(Object&) override { return 0; }
    int GetMeshColliderMesh(MeshCollider&) override { return 0; }
    void CookMesh(Mesh&, bool, bool, dynamic_array<uint8_t>&) override {}
    void SetClothSkinnedData(Cloth&, const Vector3f*, const Vector3f*, const void*, size_t, bool) override {}
    void ReleaseKitObject(void*) override {}
    void* CreateHeightField(const void*) override { return nullptr; }
    void FreeMemory(void*) override {}
    int trianglesCooked = 0, convexCooked = 0, trianglesReleased = 0, convexReleased = 0, baked = 0;
};

// Installs a physics interface for one scope. It does not own the object, so declare it after the
// object: it is then destroyed first and no dangling pointer stays installed. It ends with null,
// not with the interface that was set before.
struct PhysicsScope
{
    explicit PhysicsScope(IPhysics* physics) { SetIPhysics(physics); }
    ~PhysicsScope() { SetIPhysics(nullptr); }
};
}  // namespace

// The index buffer starts with the mesh's own indices, followed by triangle lists made from the
// quads and then from the strip. The draw range picks a part by the topology that the draw can
// use.
TEST(MeshBuffers, QuadsAndStripsGetTriangleListsAndDrawRanges)
{
    MeshRecordingDevice device;
    Mesh* mesh = LineMesh(8, {});
    mesh->SetSubMeshCount(2);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint16_t strip[6] = {0, 1, 2, 2, 3, 4};
    ASSERT_TRUE(mesh->SetIndices(quads, 8, 0, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetIndices(strip, 6, 1, kPrimitiveTriangleStrip));
    mesh->CreateMesh();

    GfxBuffer* indexBuffer = mesh->GetRenderingData().indexBuffer;
    ASSERT_NE(nullptr, indexBuffer);
    // The strip gives windows (0,1,2), (1,2,2), (2,2,3) and (2,3,4). The middle two repeat an
    // index and are dropped; the last one starts at an odd position, so its first two indices are
    // swapped to keep the winding: 3, 2, 4.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 2, 3, 4,  // the mesh's own
                                            0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7,        // quads
                                            0, 1, 2, 3, 2, 4};                         // strip
    EXPECT_EQ(expected, UploadedIndices(device, indexBuffer));

    const DrawBuffersRange quadRange = mesh->GetSubMeshDrawBuffersRange(0, false);
    EXPECT_EQ(kPrimitiveTriangles, quadRange.topology);
    // The quads' list follows the 14 original indices of 2 bytes each, so it starts at byte 28.
    EXPECT_EQ(28u, quadRange.firstIndexByte);
    EXPECT_EQ(12u, quadRange.indexCount);
    const DrawBuffersRange quadTessellated = mesh->GetSubMeshDrawBuffersRange(0, true);
    EXPECT_EQ(kPrimitiveQuads, quadTessellated.topology);
    EXPECT_EQ(8u, quadTessellated.indexCount);
    const DrawBuffersRange stripRange = mesh->GetSubMeshDrawBuffersRange(1, false);
    EXPECT_EQ(kPrimitiveTriangleStrip, stripRange.topology);
    // The strip is drawn from its original indices, which follow the 8 quad indices: 8 * 2 = 16.
    EXPECT_EQ(16u, stripRange.firstIndexByte);
    const DrawBuffersRange stripTessellated = mesh->GetSubMeshDrawBuffersRange(1, true);
    EXPECT_EQ(kPrimitiveTriangles, stripTessellated.topology);
    // Tessellation takes the strip's triangle list, which lies after the quads' 12 list indices:
    // 28 + 24 = 52.
    EXPECT_EQ(52u, stripTessellated.firstIndexByte);
    EXPECT_EQ(6u, stripTessellated.indexCount);

    MeshBuffers buffers;
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, 1));
    EXPECT_EQ(indexBuffer, buffers.indexBuffer);
    EXPECT_EQ(1, buffers.vertexStreamCount);
    EXPECT_EQ(12u, buffers.vertexStreams[0].stride);
    DestroyMesh(mesh);
}

// Editing a mesh whose data block is also held elsewhere gives the mesh a new block, so the holder
// goes on reading the old vertices. The edit marks the vertex side alone, and the next
// GetMeshBuffers uploads just that.
TEST(MeshBuffers, OnlyTheDirtySideIsRebuiltAndAHeldBlockIsUnchanged)
{
    MeshRecordingDevice device;
    Mesh* mesh = LineMesh(3, {0, 1, 2});
    mesh->CreateMesh();
    EXPECT_TRUE(mesh->IsMeshPrepared());
    EXPECT_EQ(2, device.m_UpdateCount);

    // A render job holds the geometry while the script edits it.
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    std::vector<uint8_t> before(held->m_VertexData.GetDataPtr(), held->m_VertexData.GetDataPtr() + held->m_VertexData.GetDataSize());
    const Vector3f moved[3] = {Vector3f(9, 9, 9), Vector3f(8, 8, 8), Vector3f(7, 7, 7)};
    mesh->SetVertices(moved, 3);
    EXPECT_NE(held, &mesh->GetSharedMeshDataForTests());
    // The mesh has let go of the old block, so the reference taken above is the last one and must
    // be released here.
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(0, std::memcmp(before.data(), held->m_VertexData.GetDataPtr(), before.size()));
    held->Release();

    EXPECT_EQ(uint32_t(Mesh::kVertexBufferDirty), mesh->GetStateFlags() & 3u);
    device.m_UpdateCount = 0;
    MeshBuffers buffers;
    mesh->GetMeshBuffers(buffers, 1);
    EXPECT_EQ(1, device.m_UpdateCount);  // the vertex stream only
    float uploaded[3];
    // 12 bytes are the first position, three floats.
    std::memcpy(uploaded, device.m_Uploads[buffers.vertexStreams[0].buffer].data(), 12);
    EXPECT_EQ(9.0f, uploaded[0]);

    // A mesh without indices has a vertex buffer and no index buffer.
    Mesh* points = LineMesh(4, {});
    EXPECT_TRUE(points->GetMeshBuffers(buffers, 1));
    // The struct still held the first mesh's index buffer, so null here shows that the call
    // overwrites it.
    EXPECT_EQ(nullptr, buffers.indexBuffer);
    DestroyMesh(points);
    DestroyMesh(mesh);
}

// Without half-float support, UpdateVertexFormat turns a four-component half normal into three
// floats. The fourth component, 1 here, is dropped.
TEST(MeshBuffers, HalfNormalsBecomeFloatOnDevicesWithoutHalfChannels)
{
    MeshRecordingDevice device;
    MeshDeviceCaps saved = GetMeshDeviceCaps();
    // The caps are returned by reference and shared by the whole process, hence the saved copy
    // that is written back at the end.
    GetMeshDeviceCaps().hasHalfVertexChannels = false;
    Mesh* mesh = LineMesh(2, {});
    mesh->CreateCustomFormatChannel(kShaderChannelNormal, kVertexFormatFloat16, 4);
    uint8_t* normals = mesh->GetChannelPointer(kShaderChannelNormal);
    const uint16_t half[4] = {0x3C00, 0xBC00, 0x3800, 0x3C00};  // 1, -1, 0.5, 1
    // Four halves of 2 bytes fill the normal of vertex 0 alone; vertex 1 is never checked.
    std::memcpy(normals, half, 8);
    mesh->UpdateVertexFormat();
    EXPECT_EQ(kVertexFormatFloat, mesh->GetChannelType(kShaderChannelNormal).format);
    EXPECT_EQ(3u, mesh->GetChannelType(kShaderChannelNormal).dimension);
    Vector3f normal[2];
    mesh->ExtractNormalArray(normal);
    EXPECT_EQ(Vector3f(1.0f, -1.0f, 0.5f), normal[0]);
    GetMeshDeviceCaps() = saved;
    DestroyMesh(mesh);
}

// A refused SetVertices changes nothing: the vertex count stays as it was and one message is
// logged. The edge tested lies between 65535 vertices, which are taken, and 65536, which are not.
TEST(MeshEditing, VertexLimitAndShrinkingBelowUsedIndices)
{
    MeshLogCapture log;
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(65536);
    mesh->SetVertices(positions.data(), 65536);
    EXPECT_EQ(1, log.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_EQ(0u, mesh->GetVertexCount());
    mesh->SetVertices(positions.data(), 65535);
    EXPECT_EQ(65535u, mesh->GetVertexCount());
    DestroyMesh(mesh);

    Mesh* small = LineMesh(5, {0, 1, 4});
    const ColorRGBA32 colors[5] = {};
    small->SetColors(colors, 5);
    // Index 4 is in use, so at least five vertices are needed and four are refused.
    small->SetVertices(positions.data(), 4);
    EXPECT_EQ(1, log.Count("Mesh.vertices is too small."));
    EXPECT_EQ(5u, small->GetVertexCount());
    small->SetVertices(positions.data(), 7);
    ColorRGBA32 grown[7];
    small->ExtractColorArray(grown);
    // Growing from 5 to 7 vertices fills the new colours with opaque white. The old colours are
    // all zero, so kept entries such as 4 can be told from filled ones such as 6.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetUInt32(), grown[6].GetUInt32());
    EXPECT_EQ(0u, grown[4].GetUInt32());
    DestroyMesh(small);
}

// Sub-meshes share one index buffer, so resizing the first moves the second. Each case checks that
// the second keeps its indices wherever it lands, and that a refused call moves nothing.
TEST(MeshEditing, IndexRangesAndSubMeshShifts)
{
    struct Case
    {
        const char* name;
        uint32_t subMesh;
        std::vector<uint32_t> indices;
        GfxPrimitiveType topology;
        bool succeeds;
        const char* message;
        uint32_t secondFirstByte;
    };
    // The last number is where the second sub-mesh starts: the index count of the first times 2
    // bytes. Six indices give 12, none gives 0, and a failed call leaves the first three in place,
    // so 6.
    const Case cases[] = {
        {"grow the first", 0, {0, 1, 2, 3, 4, 5}, kPrimitiveTriangles, true, nullptr, 12},
        {"shrink the first", 0, {}, kPrimitiveTriangles, true, nullptr, 0},
        {"four quads indices", 0, {0, 1, 2, 3}, kPrimitiveQuads, true, nullptr, 8},
        {"four triangle indices", 0, {0, 1, 2, 3}, kPrimitiveTriangles, false, "must be a multiple of 3", 6},
        {"index equal to the vertex count", 0, {0, 1, 8}, kPrimitiveTriangles, false,
         "IndexCount: 3, VertexCount: 8", 6},
        {"sub-mesh out of range", 2, {0, 1, 2}, kPrimitiveTriangles, false, "Submesh index is out of bounds.", 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case starts the message count at zero.
        MeshLogCapture log;
        Mesh* mesh = LineMesh(8, {0, 1, 2});
        mesh->SetSubMeshCount(2);
        const uint32_t second[3] = {5, 6, 7};
        ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles));
        // In the empty case data() may be null, which is fine as the count passed with it is 0.
        EXPECT_EQ(c.succeeds, mesh->SetIndices(c.indices.data(), uint32_t(c.indices.size()), c.subMesh, c.topology));
        if (c.message)
        {
            EXPECT_EQ(1, log.Count(c.message)) << log.All();
        }
        EXPECT_EQ(c.secondFirstByte, mesh->GetSubMeshFast(1).firstByte);
        dynamic_array<uint32_t> kept(kMemTempAlloc);
        mesh->GetIndices(kept, 1);
        EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), std::vector<uint32_t>(kept.begin(), kept.end()));
        // The vertex range comes from the lowest and highest index, 5 and 7, so it covers 7 - 5 +
        // 1 = 3 vertices.
        EXPECT_EQ(5u, mesh->GetSubMeshFast(1).firstVertex);
        EXPECT_EQ(3u, mesh->GetSubMeshFast(1).vertexCount);
        DestroyMesh(mesh);
    }
}

// GetTriangles joins the triangles of all sub-meshes into one list. It skips the line sub-mesh
// with a message and still goes on to the strip after it.
TEST(MeshEditing, TrianglesOfEveryTopology)
{
    MeshLogCapture log;
    Mesh* mesh = LineMesh(10, {});
    mesh->SetSubMeshCount(3);
    // Ten indices make two whole quads; the leftover 8 and 9 give no triangle.
    const uint16_t quads[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint16_t lines[2] = {0, 1};
    // Of the six windows, only (0,1,2) at position 0 and (4,5,6) at position 5 have three
    // different indices. Position 5 is odd, so the second comes out as 5, 4, 6.
    const uint16_t strip[8] = {0, 1, 2, 2, 4, 4, 5, 6};
    mesh->SetIndices(quads, 10, 0, kPrimitiveQuads);
    mesh->SetIndices(lines, 2, 1, kPrimitiveLines);
    mesh->SetIndices(strip, 8, 2, kPrimitiveTriangleStrip);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 2, 5, 4, 6}),
              std::vector<uint32_t>(triangles.begin(), triangles.end()));
    EXPECT_EQ(1, log.Count("Failed getting triangles. Submesh topology is lines or points."));
    EXPECT_EQ(2, mesh->CalculateTriangleCount());
    // Degenerate strip windows count here, 8 - 2 = 6, besides one line and two triangles for each
    // of the two whole quads.
    EXPECT_EQ(4 + 1 + 6, mesh->GetPrimitiveCount());
    DestroyMesh(mesh);
}

// Rebuilds the normals independently and compares them. The second triangle has to be tilted,
// because with both in one plane any weighting would give the same result.
TEST(MeshEditing, RecalculateNormalsWeighsTrianglesByArea)
{
    // Two triangles sharing the edge 1-2, one four times the area of the other and tilted.
    Mesh* mesh = NewMesh();
    const Vector3f p[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(2, 2, 1)};
    mesh->SetVertices(p, 4);
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateNormals();
    Vector3f normals[4];
    mesh->ExtractNormalArray(normals);

    Vector3f expected[4] = {};
    for (int t = 0; t < 2; ++t)
    {
        const Vector3f a = p[indices[3 * t]], b = p[indices[3 * t + 1]], c = p[indices[3 * t + 2]];
        // The cross product is as long as twice the triangle's area, so adding it unnormalized
        // gives the area weight. The faces are (0, 0, 1) and (-1, -1, 3), and the shared vertices
        // 1 and 2 get (-1, -1, 4).
        const Vector3f face = Cross(b - a, c - a);
        for (int k = 0; k < 3; ++k)
            expected[indices[3 * t + k]] += face;
    }
    for (int v = 0; v < 4; ++v)
    {
        const Vector3f n = Normalize(expected[v]);
        EXPECT_NEAR(n.x, normals[v].x, 1e-6f);
        EXPECT_NEAR(n.y, normals[v].y, 1e-6f);
        EXPECT_NEAR(n.z, normals[v].z, 1e-6f);
    }
    DestroyMesh(mesh);
}

// A bone's box holds the vertices it influences, moved by its bind pose and widened by the blend
// shape deltas. Vertex 0 at x = 1 with deltas of -4 and +4 spans -3 to 5 for bones 2 and 7, and
// bone 7 adds 10 in y.
TEST(MeshSkin, BoneBoxesIncludeBlendShapeExtremes)
{
    Mesh* mesh = NewMesh();
    const Vector3f p[2] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0)};
    mesh->SetVertices(p, 2);
    std::vector<Matrix4x4f> poses(10, Matrix4x4f::identity);
    poses[7].Get(1, 3) = 10.0f;  // bone 7 translates by +10 in y
    mesh->SetBindposes(poses.data(), poses.size());
    BoneInfluence skin[2] = {{{0.5f, 0.5f, 0, 0}, {2, 7, 9, 9}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 2));
    // The two shapes cancel out when summed, so the box only widens if negative and positive
    // deltas are gathered apart.
    const Vector3f minus[2] = {Vector3f(-4, 0, 0), Vector3f()};
    const Vector3f plus[2] = {Vector3f(4, 0, 0), Vector3f()};
    const char* error = nullptr;
    ASSERT_TRUE(mesh->AddBlendShapeFrame("left", 100, minus, nullptr, nullptr, 2, &error));
    ASSERT_TRUE(mesh->AddBlendShapeFrame("right", 100, plus, nullptr, nullptr, 2, &error));

    const dynamic_array<MinMaxAABB>& boxes = mesh->GetCachedBonesBounds();
    ASSERT_EQ(10u, boxes.size());
    EXPECT_EQ(Vector3f(-3, 0, 0), boxes[2].GetMin());
    EXPECT_EQ(Vector3f(5, 0, 0), boxes[2].GetMax());
    EXPECT_EQ(Vector3f(-3, 10, 0), boxes[7].GetMin());
    EXPECT_EQ(Vector3f(0, 2, 0), boxes[3].GetMin());
    EXPECT_FALSE(boxes[9].IsValid());  // weight 0: never grown
    EXPECT_FALSE(boxes[0].IsValid());

    // Index 9 is in use, though with weight 0, so 9 bones are too few and 10 are enough. Unlike
    // the boxes, this check counts slots without weight.
    EXPECT_FALSE(mesh->VerifyBoneIndices(9));
    EXPECT_TRUE(mesh->VerifyBoneIndices(10));
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    EXPECT_EQ(0.5f, two[0].weight[0]);
    EXPECT_EQ(7, two[0].boneIndex[1]);
    // There is no three-bone form of the weights, so the request gives null.
    EXPECT_EQ(nullptr, mesh->GetSkinInfluence(3));
    DestroyMesh(mesh);
}

// Cutting four influences down to two means rescaling the pair to sum to 1. Here the whole weight
// sits in the third slot, so the pair sums to 0 and cannot be divided; the first bone then takes
// it all.
TEST(MeshSkin, TwoBoneWeightsSummingToZeroGoToTheFirstBone)
{
    Mesh* mesh = LineMesh(1, {});
    BoneInfluence skin = {{0, 0, 1, 0}, {4, 5, 6, 0}};
    ASSERT_TRUE(mesh->SetBoneWeights(&skin, 1));
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    EXPECT_EQ(1.0f, two[0].weight[0]);
    EXPECT_EQ(0.0f, two[0].weight[1]);
    // The one-bone form is a plain array of bone indices. It also names bone 4, not bone 6 that
    // held the weight.
    EXPECT_EQ(4, *static_cast<const int32_t*>(mesh->GetSkinInfluence(1)));
    DestroyMesh(mesh);
}

// Frames go into the channel added last, in rising order of weight. A refused call sets the error
// text, which is compared letter for letter, and adds neither a channel nor a frame.
TEST(MeshBlendShapes, FramesAreAddedAndReadBackWithTheirMessages)
{
    Mesh* mesh = LineMesh(3, {});
    const Vector3f deltas[3] = {Vector3f(0, 1, 0), Vector3f(), Vector3f(0, 0, 2)};
    const Vector3f zero[3] = {};
    const char* error = nullptr;
    EXPECT_TRUE(mesh->AddBlendShapeFrame("Smile", 50, deltas, zero, nullptr, 3, &error));
    EXPECT_TRUE(mesh->AddBlendShapeFrame("Smile", 100, deltas, nullptr, nullptr, 3, &error));
    // Weight 100 equals that of the previous frame, and a new frame has to be strictly above it.
    EXPECT_FALSE(mesh->AddBlendShapeFrame("Smile", 100, deltas, nullptr, nullptr, 3, &error));
    EXPECT_STREQ("Blend shape frame weight must be greather than previous frame weight", error);
    EXPECT_TRUE(mesh->AddBlendShapeFrame("Frown", 100, zero, nullptr, nullptr, 3, &error));
    // Weight 150 would be high enough, but Frown has been added since, so Smile can no longer be
    // extended.
    EXPECT_FALSE(mesh->AddBlendShapeFrame("Smile", 150, deltas, nullptr, nullptr, 3, &error));
    EXPECT_STREQ("Blend shape name already exists", error);
    EXPECT_FALSE(mesh->AddBlendShapeFrame("Other", 1, deltas, nullptr, nullptr, 2, &error));
    EXPECT_STREQ("AddBlendShape() input arrays size must match mesh vertex count", error);

    const BlendShapeData& data = mesh->GetBlendShapeData();
    ASSERT_EQ(2u, data.channels.size());
    EXPECT_EQ(2, data.channels[0].frameCount);
    // Frames of all channels lie in one array: Smile takes 0 and 1, so Frown starts at 2.
    EXPECT_EQ(2, data.channels[1].frameIndex);
    // Vertices without a change are not stored, so Frown's all-zero frame is empty, and the first
    // Smile frame keeps two of its three vertices. All-zero normals count as no normals.
    EXPECT_EQ(0u, data.shapes[2].vertexCount);
    EXPECT_FALSE(data.shapes[0].hasNormals);
    EXPECT_EQ(2u, data.shapes[0].vertexCount);
    EXPECT_EQ(1, GetBlendShapeChannelIndex(data, "Frown"));
    EXPECT_EQ("", std::string(GetBlendShapeChannelName(data, -1).c_str()));

    Vector3f v[3], n[3];
    // Reading back spreads the stored deltas over all three vertices and writes zeros where
    // nothing was stored, as for the normals here. A null array with size 0 leaves that attribute
    // out.
    EXPECT_TRUE(mesh->GetBlendShapeFrameVertices(0, 1, v, 3, n, 3, nullptr, 0, &error));
    EXPECT_EQ(Vector3f(0, 0, 2), v[2]);
    EXPECT_EQ(Vector3f(), n[0]);
    EXPECT_FALSE(mesh->GetBlendShapeFrameVertices(2, 0, v, 3, nullptr, 0, nullptr, 0, &error));
    EXPECT_STREQ("Blend shape index out of range.", error);
    EXPECT_FALSE(mesh->GetBlendShapeFrameVertices(0, 2, v, 3, nullptr, 0, nullptr, 0, &error));
    EXPECT_STREQ("Blend shape frame index out of range.", error);
    EXPECT_FALSE(mesh->GetBlendShapeFrameVertices(0, 0, v, 2, nullptr, 0, nullptr, 0, &error));
    EXPECT_STREQ("GetBlendShapeFrameVertices() output arrays size must match mesh vertex count", error);
    DestroyMesh(mesh);
}

// Follows collision data from load to destruction: the usage flags in the file cause cooking
// during the threaded awake, a later change of positions marks the result dirty, and destroying
// the mesh releases both shapes.
TEST(MeshCollision, UsageFlagsCookOnTheLoadingThreadAndPositionsMarkDirty)
{
    FakePhysics physics;
    PhysicsScope scope(&physics);
    Mesh* source = LineMesh(3, {0, 1, 2});
    std::vector<uint8_t> bytes = WriteMesh(*source);
    // m_MeshUsageFlags is the int after the local bounds, 4 + 4 bytes from the end (two empty arrays).
    const size_t flagsAt = bytes.size() - 12;
    // This sets the lowest byte of a little-endian int, the other three being zero already. The
    // value 6 has two bits set, and both a triangle and a convex mesh get cooked for it.
    bytes[flagsAt] = 6;
    Mesh* loaded = NewMesh();
    ReadMesh(*loaded, bytes);
    EXPECT_EQ(6, loaded->GetMeshUsageFlags());
    loaded->AwakeFromLoadThreaded();
    EXPECT_EQ(1, physics.trianglesCooked);
    EXPECT_EQ(1, physics.convexCooked);
    EXPECT_FALSE(loaded->IsSharedPhysicsMeshDirty());
    const Vector3f moved[3] = {};
    loaded->SetVertices(moved, 3);
    EXPECT_TRUE(loaded->IsSharedPhysicsMeshDirty());
    // Asking for the handle cooks nothing, even while the mesh is dirty, so the count below is
    // still 1.
    EXPECT_EQ(loaded->GetSharedPxMesh(), loaded->GetSharedPxMesh());
    EXPECT_EQ(1, physics.trianglesCooked);

    // A mesh no collider asked for stays clean.
    source->SetVertices(moved, 3);
    EXPECT_FALSE(source->IsSharedPhysicsMeshDirty());
    // Has to happen while the scope still has the fake installed, as the releases are counted
    // there.
    DestroyMesh(loaded);
    EXPECT_EQ(1, physics.trianglesReleased);
    EXPECT_EQ(1, physics.convexReleased);
    DestroyMesh(source);
}
