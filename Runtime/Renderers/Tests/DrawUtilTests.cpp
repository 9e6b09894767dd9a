// DrawUtil: procedural draws and their refusals, sub-mesh draws (all, clamped, restored world
// matrix) and a mesh node payload's draw, counted on the recording device.
#include "Renderers/DrawUtil.h"

#include "Foundation/Log/Log.h"
#include "Meshes/Mesh.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Renderers/MeshRenderingData.h"
#include "GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Points at the running fixture's log and is null outside a test, when the listener drops
// messages. A plain function can't reach the fixture's member otherwise.
std::vector<std::string>* gDrawLog = nullptr;
void CaptureDrawLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gDrawLog)
        gDrawLog->push_back(message.c_str());
}

// Matches the name only at the start of the text and with its opening parenthesis, so
// "DrawProcedural" does not count "DrawProceduralIndirect(" calls.
int CountCalls(const RecordingGfxDevice& device, const char* name)
{
    int n = 0;
    for (const RecordedGfxCall& call : device.Calls())
        n += call.text.rfind(std::string(name) + "(", 0) == 0;
    return n;
}

// Three triangles, one a sub-mesh.
Mesh* ThreeSubMeshes()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    std::vector<Vector3f> positions;
    for (int i = 0; i < 9; ++i)
        positions.push_back(Vector3f(float(i), float(i % 3), 0));
    mesh->SetVertices(positions.data(), positions.size());
    // The count is raised before the loop, which then fills sub-meshes 0 to 2.
    mesh->SetSubMeshCount(3);
    for (uint32_t s = 0; s < 3; ++s)
    {
        // Sub-mesh s takes its own three vertices, for example 3, 4 and 5 for s = 1, so no two
        // sub-meshes share an index.
        const uint16_t indices[3] = {uint16_t(3 * s), uint16_t(3 * s + 1), uint16_t(3 * s + 2)};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, s, kPrimitiveTriangles));
    }
    mesh->CreateMesh();
    // The caller owns the mesh and destroys it.
    return mesh;
}

class DrawUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of the global capabilities: tests change them through the returned reference, and
        // TearDown writes the copy back for later tests.
        savedCaps = GetGraphicsCapabilities();
        gDrawLog = &log;
        SetLogMessageListener(CaptureDrawLog);
        channels.Bind(kShaderChannelVertex, 0);
    }
    void TearDown() override
    {
        // The listener is removed first, then the pointer to the log, which dies with the fixture.
        SetLogMessageListener(nullptr);
        gDrawLog = nullptr;
        GetGraphicsCapabilities() = savedCaps;
    }
    GraphicsCapabilities savedCaps;
    std::vector<std::string> log;
    MeshRecordingDevice device;
    ChannelAssigns channels;
};
}  // namespace

TEST_F(DrawUtilTest, ProceduralDrawsNeedInstancingForSeveralInstances)
{
    GetGraphicsCapabilities().hasInstancing = false;
    GetGraphicsCapabilities().hasComputeShaders = true;
    // Switched on for the draw counter compared below, and off again at the end of the test.
    device.GetFrameStats().running = true;
    const int callsBefore = device.GetFrameStats().drawCalls.calls;
    // A single instance is drawn even without instancing.
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(1, CountCalls(device, "DrawProcedural"));
    EXPECT_EQ(callsBefore + 1, device.GetFrameStats().drawCalls.calls);
    // Two instances are refused: the count stays at 1 and the first message is logged.
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 2);
    EXPECT_EQ(1, CountCalls(device, "DrawProcedural"));
    // Refused for lack of instancing although compute shaders are on and the buffer id is not 0.
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    GetGraphicsCapabilities().hasInstancing = true;
    // Instancing is back, so this refusal comes from buffer id 0 alone; the next call, with id 5,
    // is the one that gets recorded.
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 0, 0);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 16);
    EXPECT_EQ(1, CountCalls(device, "DrawProceduralIndirect"));
    // One message for each refusal, in call order; the two accepted draws log nothing.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("Can't do instanced Graphics.DrawProcedural", log[0]);
    EXPECT_EQ("Can't do indirect Graphics.DrawProcedural", log[1]);
    EXPECT_EQ("Graphics.DrawProcedural with invalid buffer", log[2]);
    device.GetFrameStats().running = false;
}

TEST_F(DrawUtilTest, MeshDrawsEverySubMeshOrTheClampedOneAndRestoresTheWorldMatrix)
{
    Mesh* mesh = ThreeSubMeshes();
    Matrix4x4f before;
    before.SetIdentity();
    // An x translation of 3 marks the matrix to be restored. The draws below place the mesh at x =
    // 0 and x = 1, so either of them left behind would show.
    before.Get(0, 3) = 3.0f;
    device.SetWorldMatrix(before);
    Matrix4x4f placed;
    placed.SetIdentity();
    placed.Get(2, 3) = -5.0f;
    // Sub-mesh -1 stands for all of them, here three draws.
    DrawUtil::DrawMesh(channels, *mesh, placed, -1);
    EXPECT_EQ(3, CountCalls(device, "DrawBuffers"));
    EXPECT_EQ(3.0f, device.GetWorldMatrix().Get(0, 3));
    // The overload with position and rotation draws only sub-mesh 1, which brings the total to 4.
    DrawUtil::DrawMesh(channels, *mesh, Vector3f(1, 2, 3), Quaternionf::identity(), 1);
    EXPECT_EQ(4, CountCalls(device, "DrawBuffers"));
    EXPECT_EQ(3.0f, device.GetWorldMatrix().Get(0, 3));

    // Sub-mesh 7 of three draws the last one: the same call as sub-mesh 2.
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, channels.sourceMask));
    DrawUtil::DrawMeshBuffersRaw(buffers, *mesh, channels, 7, 0);
    DrawUtil::DrawMeshBuffersRaw(buffers, *mesh, channels, 2, 0);
    const std::vector<RecordedGfxCall> calls = device.Calls();
    std::vector<std::string> draws;
    for (const RecordedGfxCall& call : calls)
        if (call.text.rfind("DrawBuffers(", 0) == 0)
            draws.push_back(call.text);
    // Three draws from the first call, one from the second and two raw ones, so entries 4 and 5
    // are the clamped draw and its reference.
    ASSERT_EQ(6u, draws.size());
    // The recorded texts are compared whole, arguments included, not just the call names.
    EXPECT_EQ(draws[4], draws[5]);

    // A payload draws the same sub-mesh through the node path.
    MeshRenderingData payload = {};
    payload.Init(*mesh, nullptr, mesh->GetInstanceID());
    DrawUtil::DrawMeshRawFromPayload(payload, nullptr, channels, 2);
    // The six draws before and this one.
    EXPECT_EQ(7, CountCalls(device, "DrawBuffers"));
    // The payload was filled from the mesh, so it is cleaned up before the mesh is destroyed.
    DrawUtil::CleanupMeshPayload(payload);
    DestroySingleObject(mesh);
}
