// Mesh render-node payloads: the buffers and the range of one draw (no vertices, sub-mesh clamp,
// quads and strips with and without tessellation, a deformed first stream, additional streams, the
// extra normal stream) and a payload that outlives its mesh.
#include "Renderers/MeshRenderingData.h"

#include "Meshes/Mesh.h"
#include "Meshes/MeshVertexFormat.h"
#include "Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The recording device with a switch for the tessellation stages.
class TessellationDevice : public MeshRecordingDevice
{
public:
    bool IsShaderActive(ShaderType stage) override { return tessellation && (stage == kShaderHull || stage == kShaderDomain); }
    bool tessellation = false;
};

Mesh* PointsMesh(int count, bool withColors)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    for (int i = 0; i < count; ++i)
    {
        positions.push_back(Vector3f(float(i), 0, 0));
        colors.push_back(ColorRGBA32(255, 0, 0, 255));
    }
    mesh->SetVertices(positions.data(), positions.size());
    if (withColors)
        mesh->SetColors(colors.data(), colors.size());
    return mesh;
}

struct Payload
{
    MeshRenderingData data = {};
    Payload(const Mesh& mesh, const Mesh* additional = nullptr, GeometryBuffer* deformed = nullptr, GeometryBuffer* extra = nullptr)
    {
        data.Init(mesh, additional, 42, deformed, extra);
    }
    ~Payload() { data.Release(); }
};

class MeshRenderingDataTest : public ::testing::Test
{
protected:
    void SetUp() override { SetAlwaysSuppliedVertexChannelsForTests(0x87); }
    void TearDown() override { SetAlwaysSuppliedVertexChannelsForTests(-1); }
    TessellationDevice device;
};
}  // namespace

TEST_F(MeshRenderingDataTest, AMeshWithoutVerticesOrSubMeshesDrawsNothing)
{
    Mesh* empty = NewObject<Mesh>();
    empty->Reset();
    empty->CreateMesh();
    {
        Payload payload(*empty);
        EXPECT_EQ(42, payload.data.ownerInstanceID);
        MeshBuffers buffers;
        buffers.vertexStreamCount = 3;
        DrawBuffersRange range;
        EXPECT_FALSE(payload.data.GetMeshBuffers(0x01, buffers, false));
        EXPECT_EQ(0, buffers.vertexStreamCount);
        EXPECT_EQ(nullptr, buffers.indexBuffer);
        EXPECT_FALSE(payload.data.GetMeshBuffersAndRange(0x01, 0, buffers, range, false));
    }
    // Vertices but no sub-mesh: buffers exist, the draw is declined.
    Mesh* points = PointsMesh(3, false);
    points->SetSubMeshCount(0);
    points->CreateMesh();
    {
        Payload payload(*points);
        MeshBuffers buffers;
        DrawBuffersRange range;
        EXPECT_TRUE(payload.data.GetMeshBuffers(0x01, buffers, false));
        EXPECT_FALSE(payload.data.GetMeshBuffersAndRange(0x01, 0, buffers, range, false));
    }
    DestroySingleObject(points);
    DestroySingleObject(empty);
}

TEST_F(MeshRenderingDataTest, RangesClampTheSubMeshAndTriangulateAsTessellationRequires)
{
    Mesh* mesh = PointsMesh(8, false);
    mesh->SetSubMeshCount(2);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint16_t strip[6] = {0, 1, 2, 2, 3, 4};
    ASSERT_TRUE(mesh->SetIndices(quads, 8, 0, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetIndices(strip, 6, 1, kPrimitiveTriangleStrip));
    mesh->CreateMesh();
    Payload payload(*mesh);
    struct Case
    {
        uint32_t subMesh;
        bool tessellation;
        GfxPrimitiveType topology;
        uint32_t firstByte;
        uint32_t indexCount;
    };
    const Case cases[] = {
        {0, false, kPrimitiveTriangles, 28, 12},      // quads drawn as their triangle list
        {0, true, kPrimitiveQuads, 0, 8},             // quads kept for the tessellator
        {1, false, kPrimitiveTriangleStrip, 16, 6},   // strips drawn as strips
        {1, true, kPrimitiveTriangles, 52, 6},        // strips as triangles for the tessellator
        {7, false, kPrimitiveTriangleStrip, 16, 6},   // past the last: the last
        {0xFFFFFFFFu, true, kPrimitiveTriangles, 52, 6},
    };
    for (const Case& c : cases)
    {
        device.tessellation = c.tessellation;
        MeshBuffers buffers;
        DrawBuffersRange range;
        ASSERT_TRUE(payload.data.GetMeshBuffersAndRange(0x01, c.subMesh, buffers, range, false)) << c.subMesh;
        EXPECT_EQ(c.topology, range.topology) << c.subMesh << " " << c.tessellation;
        EXPECT_EQ(c.firstByte, range.firstIndexByte) << c.subMesh << " " << c.tessellation;
        EXPECT_EQ(c.indexCount, range.indexCount) << c.subMesh << " " << c.tessellation;
        EXPECT_EQ(0u, range.baseVertex);
        EXPECT_EQ(0u, range.instanceCount);
        EXPECT_EQ(mesh->GetRenderingData().indexBuffer, buffers.indexBuffer);
    }
    DestroySingleObject(mesh);
}

TEST_F(MeshRenderingDataTest, DeformedAdditionalAndExtraStreams)
{
    Mesh* mesh = PointsMesh(4, false);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    mesh->CreateMesh();
    Mesh* colours = PointsMesh(4, true);
    colours->CreateMesh();
    GfxBuffer* skinned = device.CreateVertexBuffer();
    GfxBuffer* normals = device.CreateVertexBuffer();
    GeometryBuffer* deformed = QORVA_NEW(GeometryBuffer, kMemGeometry)(skinned);
    GeometryBuffer* extra = QORVA_NEW(GeometryBuffer, kMemGeometry)(normals);
    {
        Payload payload(*mesh, colours, deformed, extra);
        EXPECT_EQ(2, deformed->GetRefCount());
        MeshBuffers buffers;
        // Position and colour: the deformed buffer replaces stream 0, the additional mesh's
        // stream follows; no default stream is needed.
        ASSERT_TRUE(payload.data.GetMeshBuffers(0x05, buffers, false));
        ASSERT_EQ(2, buffers.vertexStreamCount);
        EXPECT_EQ(skinned, buffers.vertexStreams[0].buffer);
        EXPECT_EQ(mesh->GetRenderingData().streams[0].stride, buffers.vertexStreams[0].stride);
        EXPECT_EQ(colours->GetRenderingData().streams[0].buffer, buffers.vertexStreams[1].buffer);
        // With the extra stream the normal comes from it (no default stream), with stream 0's stride.
        MeshBuffers withExtra;
        ASSERT_TRUE(payload.data.GetMeshBuffers(0x07, withExtra, true));
        ASSERT_EQ(3, withExtra.vertexStreamCount);
        EXPECT_EQ(normals, withExtra.vertexStreams[2].buffer);
        EXPECT_EQ(withExtra.vertexStreams[0].stride, withExtra.vertexStreams[2].stride);
        // Without it, the missing normal is fed from the device's default stream.
        MeshBuffers defaults;
        ASSERT_TRUE(payload.data.GetMeshBuffers(0x07, defaults, false));
        ASSERT_EQ(3, defaults.vertexStreamCount);
        EXPECT_EQ(device.GetDefaultVertexBuffer(1, 4).buffer, defaults.vertexStreams[2].buffer);
    }
    EXPECT_EQ(1, deformed->GetRefCount());
    deformed->Release();
    extra->Release();
    device.DeleteBuffer(skinned);
    device.DeleteBuffer(normals);
    DestroySingleObject(colours);
    DestroySingleObject(mesh);
}

TEST_F(MeshRenderingDataTest, APayloadOutlivesItsMesh)
{
    Mesh* mesh = PointsMesh(3, false);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    mesh->CreateMesh();
    MeshRenderingData data = {};
    data.Init(*mesh, nullptr, 7);
    DestroySingleObject(mesh);
    // The blocks the payload holds are still there (AddressSanitizer checks the reads).
    EXPECT_EQ(3u, data.sharedMeshData->m_VertexData.GetVertexCount());
    EXPECT_EQ(1u, data.sharedMeshData->m_SubMeshes.size());
    data.Release();
    EXPECT_EQ(nullptr, data.sharedMeshData);
}
