/*
 * Checks the geometry built for a UI canvas, from gathering elements out of instructions, through
 * sorting and batching, to the vertex and index bytes written at the end. Expected bytes come from
 * a separate Python program: a fixture describes its mesh and items as text, the program answers
 * with numbers, and two matchers compare those with the buffers in stream order, vertices first
 * and then indices. The later tests run the whole job chain on a recording device and set it
 * against the same steps called one by one on the test's thread. Mesh data is reference counted
 * throughout, so most of these tests note the count at the start and expect it back at the end.
 */
#include "UI/CanvasGeometry.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Renderers/MeshRenderingData.h"
#include "RecordingGfxDevice.h"
#include "UI/CanvasGeometryJobs.h"

#include "Math/Quaternion.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Feeds the input to the model through a temporary file, because popen gives a pipe in one
// direction only and that one is used for reading the answer. A file that can't be created, or a
// command that can't be started, gives an empty string; the callers then fail on their first read,
// since an empty stream is no longer good after an extraction.
std::string RunFillModel(const std::string& input)
{
    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/qorva_canvas_fill_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE* file = fdopen(fd, "w");
    std::fputs(input.c_str(), file);
    // Closing the stream flushes the text and closes the descriptor under it, so this has to come
    // before the command reads the file.
    std::fclose(file);
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/UI/Tests/Data/canvas_fill_model.py < " + path;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        // pclose waits for the program to end; a non-zero exit status is reported here even if the
        // output looks complete.
        EXPECT_EQ(0, pclose(pipe));
    }
    std::remove(path);
    return output;
}

// Whether a written vertex matches the fill model's 18 numbers for it: position and normal within
// `positionTolerance` (plus 1e-5 of their size), colour bytes within 1, texture coordinates and
// tangent within 1e-5. A failure names every lane that differs.
::testing::AssertionResult VertexMatchesModel(const uint8_t* at, const double expected[18], double positionTolerance)
{
    // The 14 floats lie on both sides of the colour: bytes 0 to 23 hold position and normal, 24 to
    // 27 the four colour bytes, 28 to 59 the two texture coordinates and the tangent. Copying with
    // memcpy avoids reading floats through a byte pointer of unknown alignment.
    float f[14];
    std::memcpy(f, at, 24);
    std::memcpy(f + 6, at + 28, 32);
    std::ostringstream differences;
    const auto compare = [&](const char* what, int lane, double want, double got, double tolerance) {
        // The equality test comes first so that two equal infinities pass, as their difference is
        // NaN. The negated comparison makes a NaN on either side count as a difference, where a
        // plain "greater than" would let it through.
        if (want != got && !(std::fabs(want - got) <= tolerance))
            differences << " " << what << " " << lane << ": " << got << " for " << want << " (within " << tolerance << ")";
    };
    // The relative part matters for large values: at a position of 600 with a tolerance of 1e-4
    // the allowed error is 1e-4 + 6e-3 = 6.1e-3.
    for (int k = 0; k < 6; ++k)
        compare("lane", k, expected[k], f[k], positionTolerance + 1e-5 * std::fabs(expected[k]));
    for (int k = 0; k < 4; ++k)
        compare("colour", k, expected[6 + k], at[24 + k], 1.0);
    // The model numbers its lanes with the colour included, so lane 10 is float 6 here, the first
    // one after the colour bytes.
    for (int k = 0; k < 8; ++k)
        compare("lane", 10 + k, expected[10 + k], f[6 + k], 1e-5);
    if (differences.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str();
}

// Whether the written indices match the list the fill model writes after the word "indices". A
// failure names every index that differs.
::testing::AssertionResult IndicesMatchModel(std::istream& model, const uint16_t* indices, int count)
{
    // Reads on from where the vertex loop left the stream. If the caller has consumed too few or
    // too many numbers, the word found here is something else and the test stops with it.
    std::string word;
    model >> word;
    if (word != "indices")
        return ::testing::AssertionFailure() << "the model wrote \"" << word << "\" where its indices begin";
    std::ostringstream differences;
    for (int i = 0; i < count; ++i)
    {
        // Once the list has run out, extraction leaves this at -1, which no 16-bit index equals,
        // so a short answer is reported for each index it lacks.
        int expected = -1;
        model >> expected;
        if (expected != indices[i])
            differences << " index " << i << ": " << indices[i] << " for " << expected;
    }
    if (differences.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str();
}

// Provides a mesh of 104 vertices with two sub-meshes far apart: the first uses vertices 0 to 39,
// the second 100 to 103, and 40 to 99 belong to neither. The second therefore has a first vertex
// other than 0, which its written indices must have subtracted.
class CanvasGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mesh = NewObject<Mesh>();
        const int count = 104;
        std::vector<Vector3f> positions, normals;
        std::vector<ColorRGBA32> colors;
        std::vector<float> uv0, uv1;
        std::vector<Vector4f> tangents;
        for (int i = 0; i < count; ++i)
        {
            // Each attribute varies with the vertex number at its own period, so a vertex copied
            // from the wrong place or a channel read with the wrong stride shows up as a mismatch.
            positions.push_back(Vector3f(float(i % 7) * 1.5f, float(i / 7) - 3.25f, float(i % 3) * 0.125f));
            const Vector3f n = Normalize(Vector3f(0.1f * float(i % 5), 0.2f, -1.0f));
            normals.push_back(n);
            // Red and blue wrap around at 256, for example 7 * 37 = 259 is stored as 3. Green and
            // alpha stay in range, alpha running from 128 to 231.
            colors.push_back(ColorRGBA32(uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11), uint8_t(128 + i)));
            uv0.push_back(float(i) / 104.0f);
            uv0.push_back(1.0f - float(i) / 104.0f);
            uv1.push_back(float(i % 4) * 0.25f);
            uv1.push_back(0.5f);
            tangents.push_back(Vector4f(1.0f, 0.0f, 0.1f * float(i % 3), i % 2 ? 1.0f : -1.0f));
        }
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetColors(colors.data(), colors.size());
        mesh->SetUv(0, uv0.data(), 2, uv0.size() / 2);
        mesh->SetUv(1, uv1.data(), 2, uv1.size() / 2);
        mesh->SetTangents(tangents.data(), tangents.size());
        mesh->SetSubMeshCount(2);
        std::vector<uint16_t> first, second = {100, 101, 102, 100, 102, 103};
        // 7 and 40 have no common factor, so the first 40 steps visit every vertex from 0 to 39
        // once and the last 20 repeat some. That gives the sub-mesh a vertex range of exactly 40.
        for (int i = 0; i < 60; ++i)
            first.push_back(uint16_t((i * 7) % 40));
        first[0] = 0;
        first[1] = 39;
        mesh->SetIndices(first.data(), uint32_t(first.size()), 0, kPrimitiveTriangles);
        mesh->SetIndices(second.data(), uint32_t(second.size()), 1, kPrimitiveTriangles);
        // Taken after the last change to the mesh. This reference belongs to the fixture and keeps
        // the data alive for items and instructions that hold the bare pointer; TearDown gives it
        // back before destroying the mesh.
        meshData = mesh->AcquireSharedMeshData();
    }
    void TearDown() override
    {
        meshData->Release();
        DestroySingleObject(mesh);
    }

    // Describes one sub-mesh as a batching pass would. The vertexStart argument is the output
    // vertex at which the item's sub-batch begins, not where the item's own vertices go: those
    // follow the visible items before it. Two items of one sub-batch thus share the same value.
    BatchGeometryItem Item(int subMesh, const Matrix4x4f& matrix, const ColorRGBAf& color, int vertexStart, bool visible = true)
    {
        const SubMesh& s = mesh->GetSubMeshFast(size_t(subMesh));
        BatchGeometryItem item;
        item.meshData = meshData;
        item.firstVertex = int32_t(s.firstVertex);
        item.vertexCount = int32_t(s.vertexCount);
        item.firstIndexByte = int32_t(s.firstByte);
        item.indexCount = int32_t(s.indexCount);
        item.matrix = matrix;
        item.color = color;
        item.vertexStart = vertexStart;
        item.visible = visible;
        return item;
    }

    // Writes the text the model reads: the two colour flags, the vertex count and 18 numbers per
    // vertex, the index count and indices, then the item count and one line per item. Vertices
    // come from the fixture's mesh, so items must refer to that mesh. The order of fields is a
    // contract with the model and can't change on one side alone.
    std::string ModelInput(const std::vector<BatchGeometryItem>& items, bool linear, bool swizzled)
    {
        std::ostringstream in;
        // Nine significant digits are enough for a 32-bit float to survive the trip through text
        // unchanged, so differences found later don't come from printing.
        in.precision(9);
        const VertexData& data = meshData->m_VertexData;
        in << int(linear) << " " << int(swizzled) << "\n" << data.GetVertexCount() << "\n";
        auto floats = [&](int channel, uint32_t v, int n) {
            // Channels are addressed by pointer and stride, which works whether they are
            // interleaved or stored apart.
            const float* f = reinterpret_cast<const float*>(data.GetChannelPointer(channel) + size_t(v) * data.GetChannelStride(channel));
            for (int k = 0; k < n; ++k)
                in << f[k] << " ";
        };
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            floats(kShaderChannelVertex, v, 3);
            floats(kShaderChannelNormal, v, 3);
            // The bytes are converted to int below, since a stream prints a uint8_t as a
            // character.
            const uint8_t* c = data.GetChannelPointer(kShaderChannelColor) + size_t(v) * data.GetChannelStride(kShaderChannelColor);
            in << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << " " << int(c[3]) << " ";
            floats(kShaderChannelTexCoord0, v, 2);
            floats(kShaderChannelTexCoord1, v, 2);
            floats(kShaderChannelTangent, v, 4);
            in << "\n";
        }
        in << meshData->GetIndexCount() << "\n";
        for (uint32_t i = 0; i < meshData->GetIndexCount(); ++i)
            in << meshData->GetIndices()[i] << " ";
        in << "\n" << items.size() << "\n";
        // Invisible items are sent too, with their flag, so the model has to leave them out by
        // itself.
        for (const BatchGeometryItem& item : items)
        {
            in << int(item.visible) << " " << item.firstVertex << " " << item.vertexCount << " " << item.firstIndexByte << " " << item.indexCount
               << " " << item.vertexStart << " " << item.color.r << " " << item.color.g << " " << item.color.b << " " << item.color.a;
            for (int k = 0; k < 16; ++k)
                in << " " << item.matrix[k];
            in << "\n";
        }
        return in.str();
    }

    Mesh* mesh = nullptr;
    SharedMeshData* meshData = nullptr;
};

// Runs four items in two sub-batches through all four colour modes and compares every vertex and
// index with the model. The third item is invisible and takes no room, which is why the totals are
// 40 + 4 + 4 vertices and 60 + 6 + 6 indices and the fourth item starts at vertex 44.
TEST_F(CanvasGeometryTest, VerticesAndIndicesMatchAnIndependentFill)
{
    // The expected numbers below rest on these two ranges, so a change in how the mesh derives
    // them stops the test here.
    ASSERT_EQ(100u, mesh->GetSubMeshFast(1).firstVertex);
    ASSERT_EQ(40u, mesh->GetSubMeshFast(0).vertexCount);
    Matrix4x4f skewed;
    // A rotation of 30 degrees about z with unequal scales. Under such a matrix, transforming
    // normals like directions and transforming them by the inverse transpose give different
    // results, which a uniform scale would hide.
    skewed.SetTRS(Vector3f(10, -5, 0.5f), Quaternionf(0, 0, 0.25881904f, 0.96592583f), Vector3f(2, 0.5f, 1));
    Matrix4x4f uniform;
    uniform.SetTRS(Vector3f(-3, 7, 0), Quaternionf(0, 0, 0, 1), Vector3f(3, 3, 3));
    const std::vector<BatchGeometryItem> items = {
        Item(0, skewed, ColorRGBAf(1, 0.5f, 0.25f, 0.8f), 0),
        Item(1, uniform, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 0),
        Item(0, uniform, ColorRGBAf(1, 1, 1, 1), 0, false),
        Item(1, Matrix4x4f(Matrix4x4f::kIdentity), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), 44),
    };
    const int vertexCount = 40 + 4 + 4;
    const int indexCount = 60 + 6 + 6;
    for (bool linear : {false, true})
    {
        for (bool swizzled : {false, true})
        {
            SCOPED_TRACE(std::string(linear ? "linear" : "gamma") + (swizzled ? ", swizzled" : ""));
            // The filler makes a vertex or index that was never written differ from the model,
            // where zeroed memory could pass for a real value.
            std::vector<uint8_t> vertices(size_t(vertexCount) * kUIVertexStride, 0xcd);
            std::vector<uint16_t> indices(size_t(indexCount), 0xcdcd);
            WriteCanvasGeometry(items.data(), int(items.size()), linear, swizzled, vertices.data(), indices.data());

            std::istringstream out(RunFillModel(ModelInput(items, linear, swizzled)));
            for (int v = 0; v < vertexCount; ++v)
            {
                double expected[18];
                for (double& e : expected)
                    out >> e;
                ASSERT_TRUE(out.good()) << "vertex " << v;
                EXPECT_TRUE(VertexMatchesModel(vertices.data() + size_t(v) * kUIVertexStride, expected, 1e-4)) << "vertex " << v;
            }
            EXPECT_TRUE(IndicesMatchModel(out, indices.data(), indexCount));
        }
    }
    // The second item of the first sub-batch: source index 100 lands after the first item's 40 vertices.
    std::vector<uint8_t> vertices(size_t(vertexCount) * kUIVertexStride, 0);
    std::vector<uint16_t> indices(size_t(indexCount), 0);
    WriteCanvasGeometry(items.data(), int(items.size()), false, false, vertices.data(), indices.data());
    EXPECT_EQ(40, indices[60]);
    // The last index of the second item is source vertex 103: 103 - 100 + 40 = 43.
    EXPECT_EQ(43, indices[65]);
    // The third item starts a sub-batch at vertex 44: its indices count from 0.
    EXPECT_EQ(0, indices[66]);
}

// Covers both ways an item can point outside its mesh: by its vertices and by its indices. Either
// one blanks the whole item, but it still fills its reserved room, so the items after it keep
// their places.
TEST_F(CanvasGeometryTest, ARangeOutsideItsMeshIsNeverRead)
{
    BatchGeometryItem item = Item(1, Matrix4x4f(Matrix4x4f::kIdentity), ColorRGBAf(1, 1, 1, 1), 0);
    item.firstVertex = 102;  // 102 + 4 > 104
    BatchGeometryItem second = item;
    // The mesh has 60 + 6 = 66 indices of two bytes, so offset 132 is the first byte past the end.
    // The vertex range 100 to 103 is valid again, yet this item's vertices are expected to be zero
    // as well.
    second.firstIndexByte = int32_t(2 * meshData->GetIndexCount());  // past the index buffer
    second.firstVertex = 100;
    const BatchGeometryItem items[2] = {item, second};
    std::vector<uint8_t> vertices(8 * kUIVertexStride, 0xcd);
    std::vector<uint16_t> indices(12, 0xcdcd);
    WriteCanvasGeometry(items, 2, false, false, vertices.data(), indices.data());
    for (uint8_t b : vertices)
        EXPECT_EQ(0, b);
    // A blanked item's indices all name its own first vertex, 0 for the first item and 4 for the
    // second. Its triangles have no area, and no index refers to another item's vertices.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(0, indices[i]);
        EXPECT_EQ(4, indices[6 + i]);
    }
}
}  // namespace

namespace
{
// Tests gathering by itself, with the counts and bounds written into the instructions by hand. The
// mesh stays empty, since only its reference count matters here.
class CanvasGatherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mesh = NewObject<Mesh>();
        material = NewObject<Mesh>();  // any live object stands for a loaded material
    }
    void TearDown() override
    {
        DestroySingleObject(mesh);
        DestroySingleObject(material);
    }
    // The count covers every holder of the mesh data, so tests compare it with an earlier reading
    // and not with a fixed number.
    int Refs() const { return mesh->GetSharedMeshDataForTests().GetRefCount(); }

    CanvasInstruction Instruction(int subMeshes, float x, int index)
    {
        CanvasInstruction in;
        in.meshData = &mesh->GetSharedMeshDataForTests();
        in.subMeshCount = subMeshes;
        for (int k = 0; k < subMeshes; ++k)
        {
            in.materials[k] = material->GetInstanceID();
            // Each sub-mesh gets its own size, 4, 5 and 6 vertices with 6, 7 and 8 indices, so the
            // sums tell which elements were kept.
            in.subMeshes[k].vertexCount = uint32_t(4 + k);
            in.subMeshes[k].indexCount = uint32_t(6 + k);
        }
        in.canvasBounds = MinMaxAABB(Vector3f(x, 0, 0), Vector3f(x + 10, 5, 0));
        in.UpdateRectsFromCanvasBounds();
        in.instructionIndex = index;
        return in;
    }

    Mesh* mesh = nullptr;
    Mesh* material = nullptr;
};

// Follows elements through the gather steps: references are taken, each range gets its slots,
// ranges are gathered separately, and the kept elements are then packed together. The dropped
// instructions lie in both ranges, so packing has a gap to close.
TEST_F(CanvasGatherTest, RangesKeepVisibleElementsWithTheirReferencesAndCombineInOrder)
{
    std::vector<CanvasInstruction> instructions;
    instructions.push_back(Instruction(3, 0, 0));    // three elements
    instructions.push_back(Instruction(1, 20, 1));
    instructions.back().cull = true;                 // dropped
    instructions.push_back(Instruction(1, 40, 2));
    instructions.back().groupAlpha = 0.0f;           // dropped
    instructions.push_back(Instruction(2, -30, 3));  // second range: two elements
    instructions.push_back(Instruction(1, 60, 4));
    instructions.back().materials[0] = 0x7ffffff0;   // no such material: dropped
    const int instructionCount = int(instructions.size());

    const int before = Refs();
    TakeElementReferences(instructions.data(), instructionCount);
    // One reference per sub-mesh, 8 in all. Instructions that will be dropped are counted too,
    // because nothing has been looked at yet.
    EXPECT_EQ(before + 3 + 1 + 1 + 2 + 1, Refs());

    std::vector<BatchElement> elements(size_t(instructionCount) * kMaxCanvasSubMeshes);
    GatherRange ranges[2];
    ranges[0].firstInstruction = 0;
    ranges[0].instructionCount = 3;
    ranges[1].firstInstruction = 3;
    ranges[1].instructionCount = 2;
    // One slot per sub-mesh (one for an instruction of none): 3 + 1 + 1 before the second range.
    EXPECT_EQ(3 + 1 + 1 + 2 + 1, AssignGatherElementSlots(ranges, 2, instructions.data()));
    EXPECT_EQ(0, ranges[0].firstElement);
    // The second range starts after every slot the first could need, not after the elements it
    // keeps. The ranges can therefore be filled without knowing each other's result.
    EXPECT_EQ(5, ranges[1].firstElement);
    for (GatherRange& range : ranges)
        GatherElementRange(instructions.data(), range, true, elements.data());
    EXPECT_EQ(3, ranges[0].keptCount);
    EXPECT_EQ(2, ranges[1].keptCount);
    EXPECT_EQ(4 + 5 + 6, ranges[0].vertexSum);
    EXPECT_EQ(6 + 7, ranges[1].indexSum);
    // Dropped elements gave their references back; the kept ones hold one each.
    EXPECT_EQ(before + 5, Refs());

    GatheredElements gathered;
    gathered.elements = elements.data();
    CombineGatheredElements(ranges, 2, gathered);
    ASSERT_EQ(5, gathered.elementCount);
    EXPECT_EQ(15 + 9, gathered.vertexTotal);
    EXPECT_EQ(6 + 7 + 8 + 6 + 7, gathered.indexTotal);
    // Indices run on across the ranges: the second range was gathered into slots 5 and 6, and its
    // elements are now numbers 3 and 4.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i, elements[size_t(i)].index);
    EXPECT_EQ(8u, elements[2].subMesh.indexCount);  // the third sub-mesh of the first instruction
    // The box spans the kept elements only: x from 0 to 10 and from -30 to -20. The dropped ones
    // at 20, 40 and 60 would have pushed the maximum to 70.
    EXPECT_EQ(Vector3f(-30, 0, 0), gathered.bounds.m_Min);
    EXPECT_EQ(Vector3f(10, 5, 0), gathered.bounds.m_Max);
    EXPECT_FLOAT_EQ(-30.0f, elements[3].canvasBounds.m_Min.x);

    for (int i = 0; i < gathered.elementCount; ++i)
        ReleaseCanvasMeshData(elements[size_t(i)].meshData);
    EXPECT_EQ(before, Refs());
}

// The expected size is the longer side times the grid fraction, 800 * 0.1 = 80, raised to the
// given minimum. Huge and infinite extents stop at 1 << 30, default-constructed bounds give the
// minimum, and 3 * 0.1 with a minimum of 0 still gives 1.
TEST(CanvasGatherCellSize, GrowsWithTheExtentAndIsClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        MinMaxAABB bounds;
        float grid;
        int minimum;
        int expected;
    } cases[] = {
        {MinMaxAABB(Vector3f(0, 0, 0), Vector3f(800, 600, 0)), 0.1f, 1, 80},
        {MinMaxAABB(Vector3f(0, 0, 0), Vector3f(800, 600, 0)), 0.1f, 120, 120},
        {MinMaxAABB(Vector3f(-1e30f, 0, 0), Vector3f(1e30f, 1, 0)), 0.5f, 1, 1 << 30},
        {MinMaxAABB(Vector3f(-inf, 0, 0), Vector3f(inf, 1, 0)), 0.1f, 7, 1 << 30},
        {MinMaxAABB(), 0.1f, 5, 5},
        {MinMaxAABB(Vector3f(0, 0, 0), Vector3f(3, 3, 0)), 0.1f, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ComputeSortingCellSize(c.bounds, c.grid, c.minimum)) << c.expected;
}
}  // namespace

namespace
{
// Runs the device's geometry jobs as the real device does (mapping the recorded buffers).
class JobRunningDevice : public RecordingGfxDevice
{
public:
    void ScheduleGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n) override
    {
        ++scheduled;
        // Names the base class explicitly to pass over the recording device's own override, so the
        // job function really runs and fills the buffers.
        GfxDevice::ScheduleGeometryJobs(f, in, n);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
    std::vector<uint8_t> Bytes(GeometryBuffer* buffer) { return buffer != nullptr ? m_BufferMemory[buffer->GetBuffer()] : std::vector<uint8_t>(); }
    int scheduled = 0;
};

// Adds a main device and a material to the mesh fixture, so that the complete job chain can run
// and its output can be read back from the device's memory.
class CanvasJobChainTest : public CanvasGeometryTest
{
protected:
    void SetUp() override
    {
        CanvasGeometryTest::SetUp();
        material = NewObject<Mesh>();  // any live object stands for a loaded material
        SetMainGfxDevice(&device);
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so it is unregistered before it goes away. Locals
        // of the test body, such as its batch data, have been destroyed by now, while the device
        // was still set.
        SetMainGfxDevice(nullptr);
        DestroySingleObject(material);
        CanvasGeometryTest::TearDown();
    }

    // Instruction i draws both sub-meshes of the test mesh, on one of three textures, somewhere on a
    // 600 x 400 canvas, with its own matrix and colour.
    CanvasInstruction Instruction(int i)
    {
        CanvasInstruction in;
        in.meshData = meshData;
        in.subMeshCount = 2;
        for (int k = 0; k < 2; ++k)
        {
            in.materials[k] = material->GetInstanceID();
            in.subMeshes[k] = mesh->GetSubMeshFast(size_t(k));
        }
        // Gives 1, 2, 3 in turn, since 7 leaves 1 when divided by 3. Neighbouring instructions
        // never share a texture.
        in.textureId = uint32_t(1 + (i * 7) % 3);
        const float x = float((i * 53) % 600), y = float((i * 29) % 400);
        // The quaternion holds half the angle, so instruction i is turned by 0.1 * i radians about
        // z.
        in.matrix.SetTRS(Vector3f(x, y, 0), Quaternionf(0, 0, std::sin(0.05f * float(i)), std::cos(0.05f * float(i))),
                         Vector3f(1.0f + 0.1f * float(i % 4), 1.0f, 1.0f));
        // A fixed box of 24 by 16 around the translation, not one computed from the mesh's
        // vertices.
        in.canvasBounds = MinMaxAABB(Vector3f(x - 12, y - 8, 0), Vector3f(x + 12, y + 8, 0));
        in.UpdateRectsFromCanvasBounds();
        in.color = ColorRGBAf(1.0f - 0.02f * float(i % 10), 0.5f + 0.05f * float(i % 7), 0.25f, 0.9f);
        in.groupAlpha = i % 5 == 4 ? 0.5f : 1.0f;
        in.instructionIndex = i;
        return in;
    }

    JobRunningDevice device;
    Mesh* material = nullptr;
};

// Instructions are split evenly, rounded up, with the last range taking what is left: 2500 in
// three gives 834, 834 and 2500 - 1668 = 832. Up to 1024 instructions stay in one range, and none
// at all gives no range.
TEST(CanvasGatherRanges, SplitByInstructionsAndWorkers)
{
    // The cap on the number of ranges depends on the worker count, so the numbers below hold only
    // for two.
    ASSERT_EQ(2u, GetJobQueueThreadCount());
    GatherRange ranges[kMaxBlockRanges];
    ASSERT_EQ(3, ConfigureCanvasGatherRanges(ranges, 2500));
    EXPECT_EQ(834, ranges[0].instructionCount);
    EXPECT_EQ(834, ranges[1].instructionCount);
    EXPECT_EQ(832, ranges[2].instructionCount);
    EXPECT_EQ(1668, ranges[2].firstInstruction);
    EXPECT_EQ(1, ConfigureCanvasGatherRanges(ranges, 1024));
    EXPECT_EQ(1024, ranges[0].instructionCount);
    // Two workers give at most six ranges.
    EXPECT_EQ(6, ConfigureCanvasGatherRanges(ranges, 100000));
    EXPECT_EQ(0, ConfigureCanvasGatherRanges(ranges, 0));
}

TEST(CanvasAlphaByte, RoundsTruncatesAndClamps)
{
    EXPECT_EQ(128, CanvasAlphaByte(0.5f));
    EXPECT_EQ(255, CanvasAlphaByte(1.0f));
    EXPECT_EQ(0, CanvasAlphaByte(0.001f));
    EXPECT_EQ(1, CanvasAlphaByte(0.002f));
    EXPECT_EQ(0, CanvasAlphaByte(-0.5f));
    EXPECT_EQ(255, CanvasAlphaByte(7.0f));
    EXPECT_EQ(0, CanvasAlphaByte(std::numeric_limits<float>::quiet_NaN()));
}

// Checks the scheduled chain twice: its batches against the same steps called directly, and its
// buffers against the model. Of 40 instructions two are dropped whole and one loses its second
// element, which leaves 37 * 2 + 1 = 75 elements.
TEST_F(CanvasJobChainTest, TheChainWritesWhatAnIndependentFillWritesAndReturnsEveryReference)
{
    std::vector<CanvasInstruction> instructions;
    for (int i = 0; i < 40; ++i)
        instructions.push_back(Instruction(i));
    instructions[3].cull = true;
    instructions[11].groupAlpha = 0.0f;
    instructions[17].materials[1] = 0x7ffffff0;  // no such material: only its first element stays
    // Totals for all 40 instructions, at 40 + 4 vertices and 60 + 6 indices each, the dropped ones
    // included. They are an upper bound: the buffers are sized by them, and fewer vertices are
    // written.
    const int vertexTotal = 40 * 44, indexTotal = 40 * 66;
    const int before = meshData->GetRefCount();
    CanvasBatchSettings settings;
    settings.cullDegenerate = true;
    settings.gridSize = 0.1f;
    settings.cellSize = 1;

    CanvasBatchData data;
    ScheduleCanvasGeometryJobs(data, int(instructions.size()), instructions.data(), 0.5f, vertexTotal, indexTotal, settings);
    // The buffers, the batches and the reference count can be examined only after this wait.
    SyncCanvasGeometryJobs(data);
    EXPECT_EQ(1, device.scheduled);
    EXPECT_EQ(before, meshData->GetRefCount());
    ASSERT_NE(nullptr, data.vertexBuffer);
    EXPECT_EQ(uint64_t(vertexTotal) * kUIVertexStride, data.vertexBuffer->GetBuffer()->size);
    EXPECT_EQ(uint64_t(indexTotal) * 2, data.indexBuffer->GetBuffer()->size);
    EXPECT_EQ(kUIVertexStride, data.vertexStride);

    // The same run step by step on this thread gives the items the independent fill reads.
    TakeElementReferences(instructions.data(), int(instructions.size()));
    std::vector<BatchElement> elements(instructions.size() * kMaxCanvasSubMeshes), sorted(instructions.size() * kMaxCanvasSubMeshes);
    GatherRange range;
    range.instructionCount = int(instructions.size());
    GatherElementRange(instructions.data(), range, true, elements.data());
    GatheredElements gathered;
    gathered.elements = elements.data();
    CombineGatheredElements(&range, 1, gathered);
    ASSERT_EQ(2 * 37 + 1, gathered.elementCount);
    SortCanvasElements(elements.data(), gathered.elementCount, sorted.data(), ComputeSortingCellSize(gathered.bounds, 0.1f, 1));
    std::vector<BatchGeometryItem> items(size_t(gathered.elementCount));
    CanvasBatchData plain;
    // The chain was given an alpha of 0.5, which becomes byte 128, so the canvas colour here
    // carries 128 / 255, about 0.502, and not 0.5.
    BuildCanvasBatches(plain, sorted.data(), items.data(), gathered.elementCount, ColorRGBAf(1, 1, 1, 128 / 255.0f), false);
    ASSERT_EQ(plain.batches.size(), data.batches.size());
    ASSERT_EQ(plain.usedSubBatches, data.usedSubBatches);
    EXPECT_GE(data.usedSubBatches, 3);  // at least one draw per texture
    for (int i = 0; i < data.usedSubBatches; ++i)
    {
        EXPECT_EQ(plain.subBatches[size_t(i)].range.indexCount, data.subBatches[size_t(i)].range.indexCount);
        EXPECT_EQ(plain.subBatches[size_t(i)].range.firstIndexByte, data.subBatches[size_t(i)].range.firstIndexByte);
    }
    // Each item carries the one reference its element took, so releasing the items settles the
    // account for this second run.
    for (BatchGeometryItem& item : items)
        ReleaseCanvasMeshData(item.meshData);
    EXPECT_EQ(before, meshData->GetRefCount());

    const std::vector<uint8_t> vertices = device.Bytes(data.vertexBuffer);
    const std::vector<uint8_t> indexBytes = device.Bytes(data.indexBuffer);
    ASSERT_EQ(size_t(vertexTotal) * kUIVertexStride, vertices.size());
    for (BatchGeometryItem& item : items)
        item.meshData = meshData;
    std::istringstream out(RunFillModel(ModelInput(items, false, false)));
    int written = 0, writtenIndices = 0;
    for (const BatchGeometryItem& item : items)
        written += item.visible ? item.vertexCount : 0, writtenIndices += item.visible ? item.indexCount : 0;
    EXPECT_EQ(37 * 44 + 40, written);  // the lone element of instruction 17 is its 40-vertex sub-mesh
    // Compares just the vertices that were written, 37 * 44 + 40 = 1668 of the 1760 the buffer has
    // room for.
    for (int v = 0; v < written; ++v)
    {
        double expected[18];
        for (double& e : expected)
            out >> e;
        ASSERT_TRUE(out.good()) << "vertex " << v;
        // Positions reach about 600 here, where neighbouring floats are some 6e-5 apart, so the
        // tolerance is wider than in the small direct test.
        ASSERT_TRUE(VertexMatchesModel(vertices.data() + size_t(v) * kUIVertexStride, expected, 1e-3)) << "vertex " << v;
    }
    ASSERT_TRUE(IndicesMatchModel(out, reinterpret_cast<const uint16_t*>(indexBytes.data()), writtenIndices));
}

// The rebuild fills the elements' vertices while they are sorted and copies them in drawing order:
// the bytes are the in-order fill's in every colour mode, items outside their mesh included.
TEST_F(CanvasJobChainTest, VerticesFilledAheadAndCopiedMatchTheInOrderFill)
{
    std::vector<CanvasInstruction> instructions;
    for (int i = 0; i < 30; ++i)
        instructions.push_back(Instruction(i));
    instructions[4].subMeshes[1].firstVertex = 102;  // 102 + 4 > 104: outside the mesh
    instructions[9].subMeshes[0].vertexCount = 70000;  // more than one sub-batch holds: not drawn
    instructions[2].cull = true;                       // dropped: the second range moves down
    const int before = meshData->GetRefCount();
    // Two ranges, as the jobs gather them: elements, depth records and vertex starts packed together.
    TakeElementReferences(instructions.data(), int(instructions.size()));
    GatherRange ranges[2];
    ranges[0].instructionCount = 15;
    ranges[1].firstInstruction = 15;
    ranges[1].instructionCount = 15;
    // Two slots for each of 30 instructions make 60, while 58 elements remain once instruction 2
    // is dropped.
    const size_t slots = size_t(AssignGatherElementSlots(ranges, 2, instructions.data()));
    std::vector<BatchElement> elements(slots);
    std::vector<DepthRecord> records(slots);
    std::vector<int32_t> starts(slots);
    GatheredElements gathered;
    gathered.elements = elements.data();
    gathered.records = records.data();
    gathered.vertexStarts = starts.data();
    for (GatherRange& range : ranges)
        GatherElementRange(instructions.data(), range, true, elements.data(), true, records.data(), starts.data());
    CombineGatheredElements(ranges, 2, gathered);
    const int count = gathered.elementCount;
    ASSERT_EQ(58, count);
    const size_t n = static_cast<size_t>(count);
    std::vector<int32_t> order(n), recordOrder(n), plainStarts(n);
    const int32_t filled = AssignElementVertexStarts(elements.data(), count, plainStarts.data());
    // 29 instructions remain, and 28 of them count in full. Instruction 9 adds only its 4-vertex
    // sub-mesh. The element outside its mesh does count, because it is still drawn, with blank
    // vertices.
    EXPECT_EQ(28 * 44 + 4, filled);  // every drawn element's vertices, the 70000 of the undrawn one not
    EXPECT_EQ(filled, gathered.drawnVertexTotal);
    // Each range counted its vertex starts without the other, and combining joined them into the
    // running total that one pass over all elements gives. Entries past the 58th are leftover
    // slots.
    EXPECT_EQ(plainStarts, std::vector<int32_t>(starts.begin(), starts.begin() + count));
    // Sorting here yields a list of element numbers and leaves the elements where they are, so
    // vertex starts worked out in gathering order stay valid. The compact depth records must lead
    // to the same list.
    SortCanvasElementOrder(elements.data(), count, order.data(), ComputeSortingCellSize(gathered.bounds, 0.1f, 1));
    SortCanvasRecordOrder(records.data(), count, recordOrder.data(), ComputeSortingCellSize(gathered.bounds, 0.1f, 1));
    EXPECT_EQ(order, recordOrder);
    const ColorRGBAf canvasColor(1, 1, 1, 0.6f);
    for (bool linear : {false, true})
    {
        for (bool swizzled : {false, true})
        {
            SCOPED_TRACE(std::string(linear ? "linear" : "gamma") + (swizzled ? ", swizzled" : ""));
            std::vector<BatchGeometryItem> items(n);
            CanvasBatchData data;
            BuildCanvasBatches(data, elements.data(), items.data(), count, canvasColor, linear, order.data());
            int vertexCount = 0, indexCount = 0;
            for (const BatchGeometryItem& item : items)
                vertexCount += item.visible ? item.vertexCount : 0, indexCount += item.visible ? item.indexCount : 0;
            // The two buffers get different fillers, so a byte that neither fill writes makes the
            // final comparison fail instead of matching by chance.
            std::vector<uint8_t> expected(size_t(vertexCount) * kUIVertexStride, 0xcd), copied(expected.size(), 0xab);
            std::vector<uint16_t> expectedIndices(size_t(indexCount), 0xcdcd), copiedIndices(expectedIndices.size(), 0xabab);
            WriteCanvasGeometry(items.data(), count, linear, swizzled, expected.data(), expectedIndices.data());

            std::vector<uint8_t> scratch(size_t(filled) * kUIVertexStride);
            // Filled in two parts, as separate jobs would do it. Each element goes to its own
            // start in the scratch buffer, in gathering order, so the parts don't overlap and need
            // no drawing order.
            FillElementVertices(elements.data(), 0, 25, starts.data(), canvasColor, linear, swizzled, scratch.data());
            FillElementVertices(elements.data(), 25, count, starts.data(), canvasColor, linear, swizzled, scratch.data());
            // Batches built without the items' matrix and colour, and copied in two parts.
            std::vector<BatchGeometryItem> bare(n);
            CanvasBatchData bareData;
            BuildCanvasBatches(bareData, elements.data(), bare.data(), count, canvasColor, linear, order.data(), false);
            // Vertices and indices written by the first 17 items in drawing order. The second part
            // of the copy must begin exactly there, as it can't see what the first part wrote.
            int w = 0, x = 0;
            for (int i = 0; i < 17; ++i)
                w += bare[size_t(i)].visible ? bare[size_t(i)].vertexCount : 0, x += bare[size_t(i)].visible ? bare[size_t(i)].indexCount : 0;
            // Carries the elements and the colour settings besides the scratch buffer, because the
            // bare items have no matrix or colour, and an element that wasn't filled ahead must
            // still be filled during the copy.
            FilledAheadVertices source;
            source.elements = elements.data();
            source.vertexStarts = starts.data();
            source.scratch = scratch.data();
            source.canvasColor = canvasColor;
            source.linear = linear;
            source.swizzledColors = swizzled;
            CopyCanvasGeometryRange(bare.data(), 0, 17, order.data(), source, copied.data(), copiedIndices.data(), 0, 0);
            CopyCanvasGeometryRange(bare.data(), 17, count, order.data(), source, copied.data(), copiedIndices.data(), w, x);
            EXPECT_TRUE(expected == copied);
            EXPECT_TRUE(expectedIndices == copiedIndices);
            // Elements not filled ahead are filled by the copy itself: the same bytes.
            std::vector<int32_t> someSkipped = starts;
            SkipFillingAhead(someSkipped.data(), 10, 40);
            source.vertexStarts = someSkipped.data();
            std::vector<uint8_t> mixed(expected.size(), 0xab);
            std::vector<uint16_t> mixedIndices(expectedIndices.size(), 0xabab);
            CopyCanvasGeometryRange(bare.data(), 0, count, order.data(), source, mixed.data(), mixedIndices.data(), 0, 0);
            EXPECT_TRUE(expected == mixed);
            EXPECT_TRUE(expectedIndices == mixedIndices);
            ASSERT_EQ(data.usedSubBatches, bareData.usedSubBatches);
            for (int i = 0; i < data.usedSubBatches; ++i)
                EXPECT_EQ(0, std::memcmp(&data.subBatches[size_t(i)].range, &bareData.subBatches[size_t(i)].range, sizeof(CanvasDrawRange)));
        }
    }
    // The batches were built several times over without taking references of their own, so one
    // release per element is enough.
    for (int i = 0; i < count; ++i)
        ReleaseCanvasMeshData(elements[size_t(i)].meshData);
    EXPECT_EQ(before, meshData->GetRefCount());
}

// Uses one batch data object for three runs: a large canvas, a fully transparent one while its
// buffer is still held elsewhere, and one with totals of zero. Only the first reaches the device,
// so the scheduled count stays at 1.
TEST_F(CanvasJobChainTest, LargeCanvasesTransparentCanvasesAndHeldBuffers)
{
    std::vector<CanvasInstruction> instructions;
    for (int i = 0; i < 2500; ++i)
        instructions.push_back(Instruction(i));
    const int before = meshData->GetRefCount();
    CanvasBatchSettings settings;
    settings.gridSize = 0.1f;
    CanvasBatchData data;
    ScheduleCanvasGeometryJobs(data, 2500, instructions.data(), 1.0f, 2500 * 44, 2500 * 66, settings);
    SyncCanvasGeometryJobs(data);
    EXPECT_EQ(before, meshData->GetRefCount());
    int indices = 0;
    for (int i = 0; i < data.usedSubBatches; ++i)
        indices += data.subBatches[size_t(i)].range.indexCount;
    // Each of the 2500 instructions is drawn with both sub-meshes, so the sub-batches together
    // must hold 165000 indices, with none lost or doubled where one sub-batch ends and the next
    // begins.
    EXPECT_EQ(2500 * 66, indices);
    ASSERT_GT(data.usedSubBatches, 0);
    ShaderPropertySheet* sheet = data.subBatches[0].sheet;
    ASSERT_NE(nullptr, sheet);
    const int sheetRefs = sheet->GetRefCount();

    // A queued draw still holds last frame's vertex buffer: the next run moves to a new one.
    GeometryBuffer* held = data.vertexBuffer;
    held->AddRef();
    // Fully transparent: nothing is scheduled, and last frame's sheets are let go.
    ScheduleCanvasGeometryJobs(data, 0, instructions.data(), 0.0f, 2500 * 44, 2500 * 66, settings);
    SyncCanvasGeometryJobs(data);
    EXPECT_EQ(1, device.scheduled);
    EXPECT_TRUE(data.batches.empty());
    EXPECT_EQ(0, data.usedSubBatches);
    EXPECT_EQ(sheetRefs - 1, sheet->GetRefCount());
    EXPECT_NE(held, data.vertexBuffer);
    // The batch data has given up its share of the old buffer, so the one reference left is the
    // test's own, released next.
    EXPECT_EQ(1, held->GetRefCount());
    ReleaseCanvasBuffer(held);
    // Everything culled: a vertex total of 0 schedules nothing either.
    ScheduleCanvasGeometryJobs(data, 2500, instructions.data(), 1.0f, 0, 0, settings);
    EXPECT_EQ(1, device.scheduled);
    EXPECT_EQ(before, meshData->GetRefCount());
}

// The canvas changes its instructions between runs (after waiting), as its update does; every
// run's output follows that frame's changes.
TEST_F(CanvasJobChainTest, ACanvasChangedEveryFrameFor200Frames)
{
    std::vector<CanvasInstruction> instructions;
    for (int i = 0; i < 1500; ++i)
    {
        // The four-vertex sub-mesh alone keeps the run light under the thread checker.
        instructions.push_back(Instruction(i));
        instructions.back().subMeshCount = 1;
        instructions.back().subMeshes[0] = mesh->GetSubMeshFast(1);
    }
    const int before = meshData->GetRefCount();
    CanvasBatchSettings settings;
    settings.gridSize = 0.1f;
    CanvasBatchData data;
    int wrong = 0, lastCount = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        // Waits before touching anything, since the running jobs may still read the instructions
        // changed below. On the first frame nothing has been scheduled and the call has nothing to
        // wait for.
        SyncCanvasGeometryJobs(data);
        if (frame > 0)
        {
            // Last frame's vertices carry last frame's red: none on odd frames, some on even ones.
            const std::vector<uint8_t>& vertices = device.m_BufferMemory[data.vertexBuffer->GetBuffer()];
            int red = 0;
            // Byte 24 of a vertex is its red. The source vertices 100 to 103 have red 116, 153,
            // 190 and 227, so the result is zero only if the instruction's colour made it so.
            for (int v = 0; v < lastCount * 4; ++v)
                red += vertices[size_t(v) * kUIVertexStride + 24] != 0;
            wrong += (frame - 1) % 2 == 1 ? red != 0 : red == 0;
        }
        // Between 1025 and 1124, so a run has more than the 1024 instructions one range takes, and
        // the size changes from frame to frame.
        const int count = 1025 + (frame * 37) % 100;  // two gather ranges
        for (int i = 0; i < count; ++i)
        {
            instructions[size_t(i)].color = ColorRGBAf(frame % 2 == 1 ? 0.0f : 1.0f, 0, 0, 1);
            // Moves the element along x without updating its bounds.
            instructions[size_t(i)].matrix.Get(0, 3) = float((i * 53 + frame) % 600);
        }
        lastCount = count;
        ScheduleCanvasGeometryJobs(data, count, instructions.data(), 1.0f, count * 4, count * 6, settings);
    }
    // The last frame's run is still pending when the loop ends, and the reference count settles
    // only once it has finished.
    SyncCanvasGeometryJobs(data);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(200, device.scheduled);
    EXPECT_EQ(before, meshData->GetRefCount());
}
}  // namespace
