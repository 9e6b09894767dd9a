// Lines: the camera-facing strip against a numpy model (the two cameras of the degenerate and the
// sideways cases, widths, colours), the renderer's point editing with its errors, bounds in world
// and local space, the old stored field name, the per-camera strip building into one chunk of the
// dynamic vertex buffer (reused for the same camera state), and the node draws.
#include "Renderers/DrawUtil.h"
#include "Renderers/LineRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GeometryJobs.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>* gLineLog = nullptr;
void CaptureLineLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLineLog)
        gLineLog->push_back(message.c_str());
}

struct LineLogCapture
{
    std::vector<std::string> entries;
    LineLogCapture()
    {
        gLineLog = &entries;
        SetLogMessageListener(CaptureLineLog);
    }
    ~LineLogCapture()
    {
        SetLogMessageListener(nullptr);
        gLineLog = nullptr;
    }
};

struct LineCase
{
    float view[16];  // row-major
    std::vector<Vector3f> points;
    float startWidth, endWidth;
    ColorRGBA32 start, end;
};

Matrix4x4f RowMajor(const float* m)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = m[r * 4 + c];
    return out;
}

// The model's vertices for the cases, as text lines "x y z r g b a u v".
std::vector<std::string> ModelVertices(const std::vector<LineCase>& cases)
{
    std::ostringstream json;
    json << "[";
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const LineCase& c = cases[k];
        json << (k ? "," : "") << "{\"view\":[";
        for (int i = 0; i < 16; ++i)
            json << (i ? "," : "") << c.view[i];
        json << "],\"points\":[";
        for (size_t i = 0; i < c.points.size(); ++i)
            json << (i ? "," : "") << "[" << c.points[i].x << "," << c.points[i].y << "," << c.points[i].z << "]";
        json << "],\"startWidth\":" << c.startWidth << ",\"endWidth\":" << c.endWidth << ",\"start\":[" << int(c.start.r) << ","
             << int(c.start.g) << "," << int(c.start.b) << "," << int(c.start.a) << "],\"end\":[" << int(c.end.r) << "," << int(c.end.g)
             << "," << int(c.end.b) << "," << int(c.end.a) << "]}";
    }
    json << "]";
    const std::filesystem::path input = std::filesystem::path(testing::TempDir()) / ("line_model_" + std::to_string(getpid()) + ".json");
    std::ofstream(input) << json.str();
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Renderers/Tests/Data/line_strip_model.py < " +
                                input.string();
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe) << command;
    if (pipe == nullptr)
        return lines;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        lines.push_back(buffer);
    EXPECT_EQ(0, pclose(pipe)) << command;
    std::filesystem::remove(input);
    return lines;
}

// Camera at (0, 0, -10) looking along +Z, and at (10, 0, 0.5) looking along -X; both with up +Y
// (camera space: x right, y up, looking down -z).
const float kViewAlongZ[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -10, 0, 0, 0, 1};
const float kViewAlongMinusX[16] = {0, 0, -1, 0.5f, 0, 1, 0, 0, 1, 0, 0, -10, 0, 0, 0, 1};
const float kViewTilted[16] = {0.8f, 0, -0.6f, 1, 0, 1, 0, -2, 0.6f, 0, 0.8f, -12, 0, 0, 0, 1};

// A device that runs the base geometry jobs into the recording dynamic vertex buffer.
class LineRecordingDevice : public MeshRecordingDevice
{
public:
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n, GfxPrimitiveType t,
                                       DynamicVBOChunkHandle* c) override
    {
        GfxDevice::ScheduleDynamicVBOGeometryJobs(f, in, n, t, c);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
};

int CountLineCalls(const RecordingGfxDevice& device, const std::string& prefix)
{
    int n = 0;
    for (const RecordedGfxCall& call : device.Calls())
        n += call.text.rfind(prefix, 0) == 0;
    return n;
}

// The recording device's text of a block of ranges: size and FNV-1a checksum.
std::string RangesText(const std::vector<DrawBuffersRange>& ranges)
{
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ranges.data());
    for (size_t i = 0; i < ranges.size() * sizeof(DrawBuffersRange); ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    char text[48];
    std::snprintf(text, sizeof(text), "data[%zu:%08x]", ranges.size() * sizeof(DrawBuffersRange), hash);
    return text;
}

DrawBuffersRange StripRange(uint32_t firstVertex, uint32_t count)
{
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = firstVertex;
    range.vertexCount = count;
    return range;
}

LineRenderer* NewLine(GameObject*& go)
{
    go = &CreateGameObject("Line", "LineRenderer", nullptr);
    return static_cast<LineRenderer*>(go->QueryComponentExactTypeImplementation(kClassIDLineRenderer));
}
}  // namespace

TEST(LineStrip, MatchesTheNumpyModelForThePartsCamerasWidthsAndColours)
{
    const ColorRGBA32 red(255, 0, 0, 255), blue(0, 0, 255, 255), white(255, 255, 255, 255);
    std::vector<LineCase> cases;
    LineCase alongZ;  // the segment runs along the view ray: no sideways offset
    std::copy(kViewAlongZ, kViewAlongZ + 16, alongZ.view);
    alongZ.points = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    alongZ.startWidth = alongZ.endWidth = 1.0f;
    alongZ.start = alongZ.end = white;
    cases.push_back(alongZ);
    LineCase sideways = alongZ;  // seen from the side: ±0.5 along world Y
    std::copy(kViewAlongMinusX, kViewAlongMinusX + 16, sideways.view);
    cases.push_back(sideways);
    LineCase colours = sideways;  // three points, red to blue: the middle one (128, 0, 128, 255)
    colours.points = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 2)};
    colours.start = red;
    colours.end = blue;
    cases.push_back(colours);
    LineCase bent;  // a bent line, a tilted camera, widths from 2 to 0.5, half-transparent end
    std::copy(kViewTilted, kViewTilted + 16, bent.view);
    bent.points = {Vector3f(-1, 0, 0), Vector3f(0, 1, 1), Vector3f(2, 1, 1), Vector3f(2, 3, 0)};
    bent.startWidth = 2.0f;
    bent.endWidth = 0.5f;
    bent.start = ColorRGBA32(10, 200, 30, 255);
    bent.end = ColorRGBA32(250, 20, 90, 128);
    cases.push_back(bent);

    const std::vector<std::string> model = ModelVertices(cases);
    size_t next = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE("case " + std::to_string(k));
        const LineCase& c = cases[k];
        std::vector<LineVertex> vertices(c.points.size() * 2);
        LineParameters p;
        p.outVertices = vertices.data();
        p.worldToCamera = RowMajor(c.view);
        Matrix4x4f::Invert_General3D(p.worldToCamera, p.cameraToWorld);
        p.startWidth = c.startWidth;
        p.endWidth = c.endWidth;
        p.startColor = c.start;
        p.endColor = c.end;
        MinMaxAABB bounds;
        p.bounds = &bounds;
        BuildLineStrip(p, c.points.data(), (int)c.points.size());
        for (const LineVertex& v : vertices)
        {
            ASSERT_LT(next, model.size());
            float x, y, z, u, w;
            int r, g, b, a;
            ASSERT_EQ(9, std::sscanf(model[next++].c_str(), "%f %f %f %d %d %d %d %f %f", &x, &y, &z, &r, &g, &b, &a, &u, &w));
            EXPECT_NEAR(x, v.position.x, 1e-4f);
            EXPECT_NEAR(y, v.position.y, 1e-4f);
            EXPECT_NEAR(z, v.position.z, 1e-4f);
            EXPECT_EQ(ColorRGBA32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)), v.color);
            EXPECT_NEAR(u, v.uv.x, 1e-6f);
            EXPECT_NEAR(w, v.uv.y, 1e-6f);
        }
        // The bounds hold the points (not the widths).
        MinMaxAABB expected;
        for (const Vector3f& point : c.points)
            expected.Encapsulate(point);
        EXPECT_EQ(expected.m_Min, bounds.m_Min);
        EXPECT_EQ(expected.m_Max, bounds.m_Max);
    }
    EXPECT_EQ(model.size(), next);
    // The Part's own figures, for the record.
    std::vector<LineVertex> check(4);
    LineParameters p;
    p.outVertices = check.data();
    p.worldToCamera = RowMajor(kViewAlongMinusX);
    Matrix4x4f::Invert_General3D(p.worldToCamera, p.cameraToWorld);
    BuildLineStrip(p, cases[1].points.data(), 2);
    // The two vertices of a point lie 0.5 above and below it along world Y.
    EXPECT_NEAR(0.5f, std::fabs(check[0].position.y), 1e-5f);
    EXPECT_NEAR(-check[0].position.y, check[1].position.y, 1e-5f);
    EXPECT_NEAR(0.0f, check[0].position.x, 1e-5f);
    EXPECT_NEAR(0.0f, check[1].position.z, 1e-5f);
}

TEST(LineStrip, GradientKeysInterpolateThePackedColours)
{
    LineParameters p;
    p.gradientMode = true;
    const ColorRGBA32 keys[5] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 100, 200, 255),
                                 ColorRGBA32(40, 40, 40, 40), ColorRGBA32(200, 0, 0, 255)};
    std::copy(keys, keys + 5, p.gradient);
    EXPECT_EQ(keys[0], LineColorAt(p, 0.0f));
    // t = 0.125: s = 32767, key 0, fraction 127 of the way to key 1.
    EXPECT_EQ(ColorRGBA32(126, 126, 126, 126), LineColorAt(p, 0.125f));
    EXPECT_EQ(keys[2], LineColorAt(p, 0.5f));
    // t = 1: s = 262143, key 3, fraction 255: almost key 4.
    EXPECT_EQ(ColorRGBA32(199, 0, 0, 254), LineColorAt(p, 1.0f));
}

class LineRendererTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
    LineRenderer* Add()
    {
        GameObject* go = nullptr;
        LineRenderer* line = NewLine(go);
        objects.push_back(go);
        return line;
    }
    std::vector<GameObject*> objects;
};

TEST_F(LineRendererTest, PointEditingFollowsTheRulesAndReportsItsErrors)
{
    LineRenderer* line = Add();
    // Reset: two points along Z in world space, opaque white, visible.
    ASSERT_EQ(2, line->GetVertexCount());
    EXPECT_EQ(Vector3f(0, 0, 1), line->GetPositions()[1]);
    EXPECT_TRUE(line->GetUseWorldSpace());
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), line->GetParameters().startColor);
    EXPECT_TRUE(line->GetVisible());

    LineLogCapture log;
    line->SetPosition(2, Vector3f(5, 5, 5));
    EXPECT_EQ(Vector3f(0, 0, 1), line->GetPositions()[1]);
    line->SetVertexCount(3);
    const Vector3f three[4] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)};
    line->SetPositions(three, 4);  // one more than the line holds: three are copied
    EXPECT_EQ(Vector3f(3, 0, 0), line->GetPositions()[2]);
    line->SetVertexCount(-5);
    EXPECT_EQ(0, line->GetVertexCount());
    EXPECT_FALSE(line->GetVisible());
    const std::vector<std::string> expected = {"LineRenderer.SetPosition index out of bounds!", "LineRenderer.SetPosition index out of bounds!",
                                               "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"};
    EXPECT_EQ(expected, log.entries);

    // A job's reference keeps the old list: editing gives the renderer a copy.
    line->SetVertexCount(2);
    LinePositionList* shared = line->GetPositionList();
    shared->AddRef();
    line->SetPosition(0, Vector3f(9, 9, 9));
    EXPECT_NE(shared, line->GetPositionList());
    EXPECT_EQ(Vector3f(0, 0, 0), shared->positions[0]);
    shared->Release();
}

TEST_F(LineRendererTest, BoundsInWorldAndLocalSpace)
{
    LineRenderer* line = Add();
    Transform& transform = *line->GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(10, 0, 0));
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(2, 4, 0)};
    line->SetPositions(points, 2);
    // World space: the points are the world box whatever the transform.
    EXPECT_EQ(Vector3f(1, 2, 0), line->GetWorldAABB().GetCenter());
    EXPECT_EQ(Vector3f(-9, 2, 0), line->GetLocalAABB().GetCenter());
    // Local space: the box follows the transform.
    line->SetUseWorldSpace(false);
    EXPECT_EQ(Vector3f(11, 2, 0), line->GetWorldAABB().GetCenter());
    transform.SetPosition(Vector3f(0, 5, 0));
    EXPECT_EQ(Vector3f(1, 7, 0), line->GetWorldAABB().GetCenter());
    EXPECT_EQ(Vector3f(1, 2, 0), line->GetWorldAABB().GetExtent());
}

TEST_F(LineRendererTest, DataStoredWithTheOldSpaceNameSetsWorldSpace)
{
    LineRenderer* stored = Add();
    stored->SetUseWorldSpace(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        stored->VirtualRedirectTransfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    TypeTree tree;
    GenerateTypeTree(*stored, tree, 0);
    size_t renamed = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::string(tree.GetString(tree.GetNode(i).m_NameStrOffset)) == "m_UseWorldSpace")
        {
            tree.SetFieldName(i, "m_WorldSpace");
            ++renamed;
        }
    ASSERT_EQ(1u, renamed);

    LineRenderer* loaded = Add();
    loaded->SetUseWorldSpace(false);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.SetAllowNameConversions(&GetGlobalAllowNameConversions());
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    loaded->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
    EXPECT_TRUE(loaded->GetUseWorldSpace());
    ASSERT_EQ(2, loaded->GetVertexCount());
    EXPECT_EQ(Vector3f(0, 0, 1), loaded->GetPositions()[1]);
}

TEST_F(LineRendererTest, StripsOfACameraShareOneChunkAndAreReusedForTheSameCameraState)
{
    LineRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Line Jobs", "Line Worker", 2);
    LineRenderer* a = Add();
    LineRenderer* b = Add();
    const Vector3f three[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    b->SetVertexCount(3);
    b->SetPositions(three, 3);
    LineRenderer* single = Add();
    single->SetVertexCount(1);  // one point: nothing to build

    BaseRenderer* visible[3] = {a, b, single};
    const Matrix4x4f view = RowMajor(kViewAlongMinusX);
    device.ClearCalls();
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererLine].Invoke(visible, 3, nullptr, view);
    EXPECT_EQ(1, CountLineCalls(device, "DynamicVBO.GetChunk(24, 10, 0, 1)"));  // 4 + 6 vertices, a strip
    EXPECT_EQ(1, CountLineCalls(device, "DynamicVBO.ReleaseChunk(10, 0, "));
    EXPECT_EQ(0u, a->GetGeometryState().firstVertexOffset);
    EXPECT_EQ(96u, b->GetGeometryState().firstVertexOffset);
    EXPECT_EQ(a->GetGeometryState().chunk.chunkNumber, b->GetGeometryState().chunk.chunkNumber);

    // The same camera state again: nothing is built; another view builds again.
    device.ClearCalls();
    LineRenderer::PrepareLineGeometry(visible, 3, nullptr, view);
    EXPECT_EQ(0, CountLineCalls(device, "DynamicVBO.GetChunk("));
    LineRenderer::PrepareLineGeometry(visible, 3, nullptr, RowMajor(kViewTilted));
    EXPECT_EQ(1, CountLineCalls(device, "DynamicVBO.GetChunk(24, 10, 0, 1)"));

    // Nodes carry the strip's place; one draws its range, a batch draws both in one call.
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(3);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData sourceA{a, 0.0f, 0, &allocator};
    DeprecatedSourceData sourceB{b, 0.0f, 1, &allocator};
    DeprecatedSourceData sourceSingle{single, 0.0f, 2, &allocator};
    ASSERT_EQ(0u, a->AddAsRenderNode(queue, sourceA));
    ASSERT_EQ(1u, b->AddAsRenderNode(queue, sourceB));
    EXPECT_EQ(0xFFFFFFFFu, single->AddAsRenderNode(queue, sourceSingle));
    queue.Resize(2);
    const LineNodeData& dataB = *static_cast<const LineNodeData*>(queue.GetNode(1).drawData);
    EXPECT_EQ(6u, dataB.vertexCount);
    EXPECT_EQ(96u, dataB.state.firstVertexOffset);
    EXPECT_EQ(1u, queue.GetNode(1).batchFlags);

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    device.ClearCalls();
    queue.GetNode(1).drawSingle(queue, 1, &channels, 0);
    ASSERT_EQ(1, CountLineCalls(device, "DynamicVBO.DrawChunk("));
    const BatchInstanceData both[2] = {{0, 0}, {1, 0}};
    queue.GetNode(0).drawMultiple(queue, RenderMultipleData{both, 2, 1, nullptr}, &channels);
    std::vector<std::string> draws;
    for (const RecordedGfxCall& call : device.Calls())
        if (call.text.rfind("DynamicVBO.DrawChunk(", 0) == 0)
            draws.push_back(call.text);
    ASSERT_EQ(2u, draws.size());
    // b's strip starts at vertex 4 of the chunk; the batch draws a's and b's ranges.
    EXPECT_NE(std::string::npos, draws[0].find(RangesText({StripRange(4, 6)}))) << draws[0];
    EXPECT_NE(std::string::npos, draws[1].find(RangesText({StripRange(0, 4), StripRange(4, 6)}))) << draws[1];
    // A strip of two vertices is not drawn by the single form.
    const_cast<LineNodeData*>(&dataB)->vertexCount = 2;
    queue.GetNode(1).drawSingle(queue, 1, &channels, 0);
    EXPECT_EQ(2, CountLineCalls(device, "DynamicVBO.DrawChunk("));
    queue.ReleaseNodes();
    if (ownJobs)
        DestroyJobSystem();
}

namespace
{
class FrameOnlyVBO : public DynamicVBO
{
protected:
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}
};
}  // namespace

// A line's strip is reused while its chunk lives (the same camera state within the frame), and
// built again once the dynamic buffer's frame has moved on, with or without a time manager.
TEST(LineGeometryReuse, LastsAsLongAsTheChunkWhateverCountsFrames)
{
    FrameOnlyVBO vbo;
    LineGeometryState state;
    Matrix4x4f view(Matrix4x4f::kIdentity), clip(Matrix4x4f::kIdentity);
    EXPECT_FALSE(state.IsReusable(vbo, view, clip, 1)) << "no chunk yet";
    vbo.InitChunkHandle(state.chunk);
    state.chunk.chunkNumber = 3;
    state.viewMatrix = view;
    state.worldToClip = clip;
    state.cullingMask = 1;
    struct Case
    {
        const char* name;
        uint32_t mask;
        float viewChange;
        bool advance;
        bool reusable;
    };
    const Case cases[] = {{"same camera state, same frame", 1, 0.0f, false, true},
                          {"another culling mask", 2, 0.0f, false, false},
                          {"another view", 1, 0.5f, false, false},
                          {"the next frame (no time manager counts it)", 1, 0.0f, true, false}};
    for (const Case& c : cases)
    {
        if (c.advance)
            DynamicVBO::AdvanceFrame();
        Matrix4x4f v = view;
        v.Get(0, 3) += c.viewChange;
        EXPECT_EQ(c.reusable, state.IsReusable(vbo, v, clip, c.mask)) << c.name;
    }
}

// A change to a line drops its strip: the next preparation for the same camera state in the same
// frame builds that line again (and only it), so no camera draws the strip from before the change.
TEST_F(LineRendererTest, AChangedLineIsBuiltAgainForTheSameCameraState)
{
    LineRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Line Jobs", "Line Worker", 2);
    struct Case
    {
        const char* name;
        std::function<void(LineRenderer&)> change;
    };
    const Vector3f moved[2] = {Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Case cases[] = {{"width", [](LineRenderer& l) { l.SetWidth(0.5f, 0.25f); }},
                          {"colours", [](LineRenderer& l) { l.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1)); }},
                          {"one point", [](LineRenderer& l) { l.SetPosition(1, Vector3f(0, 2, 0)); }},
                          {"the points", [&moved](LineRenderer& l) { l.SetPositions(moved, 2); }},
                          {"the point count", [](LineRenderer& l) { l.SetVertexCount(2); }},
                          {"the space", [](LineRenderer& l) { l.SetUseWorldSpace(!l.GetUseWorldSpace()); }}};
    LineRenderer* changed = Add();
    LineRenderer* still = Add();
    BaseRenderer* visible[2] = {changed, still};
    const Matrix4x4f view = RowMajor(kViewAlongMinusX);
    LineRenderer::PrepareLineGeometry(visible, 2, nullptr, view);
    for (const Case& c : cases)
    {
        device.ClearCalls();
        LineRenderer::PrepareLineGeometry(visible, 2, nullptr, view);
        EXPECT_EQ(0, CountLineCalls(device, "DynamicVBO.GetChunk(")) << c.name << ": unchanged, reused";
        c.change(*changed);
        const uint32_t stillChunk = still->GetGeometryState().chunk.chunkNumber;
        LineRenderer::PrepareLineGeometry(visible, 2, nullptr, view);
        EXPECT_EQ(1, CountLineCalls(device, "DynamicVBO.GetChunk(24, 4, 0, 1)")) << c.name << ": the changed line alone";
        EXPECT_EQ(stillChunk, still->GetGeometryState().chunk.chunkNumber) << c.name;
        EXPECT_TRUE(device.GetDynamicVBO().IsHandleValid(changed->GetGeometryState().chunk)) << c.name;
    }
    if (ownJobs)
        DestroyJobSystem();
}
