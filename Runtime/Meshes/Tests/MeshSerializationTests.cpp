/*
 * Checks that a mesh survives being written, read, compressed and cloned, mostly by comparing one
 * small triangle with byte files kept beside the tests. The triangle exists twice, as constant
 * arrays that decoded values are compared with and as a mesh built from those arrays, so reader
 * and writer can be checked separately. Further tests damage compressed data or stored bytes and
 * expect a logged error with the target left unchanged or emptied. The later part declares the
 * layout of older meshes and reads it through a type tree generated from that declaration. Meshes
 * are raw pointers, so each test destroys what it creates.
 */
#include "MeshTestSupport.h"

#include "Meshes/CompressedMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Reads a whole data file in binary mode. A file that can't be opened gives an empty vector and a
// failure carrying its name; the check is non-fatal, so the caller carries on with the empty
// vector.
std::vector<uint8_t> Golden(const char* name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Meshes/Tests/Data/" + name, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(data.empty()) << name;
    return data;
}

// The components span -1 to 2 over all axes together. That range of 3 is what the position
// tolerances below are derived from, so changing a position means changing those too.
const Vector3f kPositions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, -1)};
// Unit vectors (0.6² + 0.8² = 1) with x and y between 0 and 0.6. The third has a negative z, so a
// decoder that rebuilt z from x and y without its sign would fail.
const Vector3f kNormals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0.6f, 0.8f), Vector3f(0.6f, 0, -0.8f)};
const ColorRGBA32 kColors[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128), ColorRGBA32(0, 0, 255, 0)};
const float kUVs[6] = {0, 0, 1, 0, 0, 1};

// The golden triangle built through the editing calls.
Mesh* GoldenTriangle()
{
    // The caller owns the result and must pass it to DestroyMesh.
    Mesh* mesh = NewMesh();
    mesh->SetName("Tri");
    mesh->SetVertices(kPositions, 3);
    mesh->SetNormals(kNormals, 3);
    mesh->SetColors(kColors, 3);
    // Two floats for each of three vertices, which uses up the six values of kUVs.
    mesh->SetUv(0, kUVs, 2, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    // The bounds are part of what is compared: ExpectTriangle checks their centre, and the written
    // bytes must equal a golden file.
    mesh->RecalculateBounds();
    return mesh;
}

// Compares a mesh with the constant arrays. Positions and v coordinates get the given tolerance
// and normals eight times as much, so 0 demands exact values there; red and alpha may be one unit
// off at any tolerance.
void ExpectTriangle(Mesh& mesh, float tolerance)
{
    // The extract calls below fill arrays of three, so a wrong count has to stop here. ASSERT_EQ
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(3u, mesh.GetVertexCount());
    Vector3f positions[3], normals[3];
    ColorRGBA32 colors[3];
    float uvs[6];
    mesh.ExtractVertexArray(positions);
    mesh.ExtractNormalArray(normals);
    mesh.ExtractColorArray(colors);
    mesh.ExtractUvArray(0, uvs, 2);
    for (int v = 0; v < 3; ++v)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR((&kPositions[v].x)[k], (&positions[v].x)[k], tolerance);
            EXPECT_NEAR((&kNormals[v].x)[k], (&normals[v].x)[k], tolerance * 8);
        }
        EXPECT_NEAR(kColors[v].r, colors[v].r, 1);
        EXPECT_NEAR(kColors[v].a, colors[v].a, 1);
        EXPECT_NEAR(kUVs[2 * v + 1], uvs[2 * v + 1], tolerance);
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetIndices(indices, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), std::vector<uint32_t>(indices.begin(), indices.end()));
    // The box runs over x 0 to 1, y 0 to 2 and z -1 to 0, which puts its centre at (0.5, 1, -0.5).
    EXPECT_EQ(Vector3f(0.5f, 1.0f, -0.5f), mesh.GetLocalAABB().GetCenter());
}
}  // namespace

TEST(MeshSerialization, RawGoldensReadInBothByteOrdersAndTheWriterMatchesThem)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "big-endian" : "little-endian");
        Mesh* mesh = NewMesh();
        ReadMesh(*mesh, Golden(swapped ? "mesh_raw_be.bin" : "mesh_raw_le.bin"), swapped);
        EXPECT_STREQ("Tri", mesh->GetName());
        ExpectTriangle(*mesh, 0.0f);
        // The writer's output is compared with the little-endian file in both passes, so a mesh
        // read from swapped bytes must be indistinguishable in memory from one read natively.
        EXPECT_EQ(Golden("mesh_raw_le.bin"), WriteMesh(*mesh));
        DestroyMesh(mesh);
    }
    // Without this the goldens would only be compared with what was read from them. Building the
    // same triangle through the setters ties the stored bytes to the editing calls.
    Mesh* built = GoldenTriangle();
    EXPECT_EQ(Golden("mesh_raw_le.bin"), WriteMesh(*built));
    // Through the stored type tree as well.
    Mesh* safe = NewMesh();
    ReadMeshSafe(*safe, Golden("mesh_raw_le.bin"));
    ExpectTriangle(*safe, 0.0f);
    DestroyMesh(safe);
    DestroyMesh(built);
}

// A mesh cleared with its layout kept has channels but no vertices: extracting any of them writes
// nothing (the destination may be null), and it is written at every compression level and read
// back as an empty mesh. The compressing writer extracts every channel it has.
TEST(MeshSerialization, AMeshWithChannelsButNoVerticesExtractsAndWritesAtEveryCompression)
{
    struct Case
    {
        uint8_t compression;
        bool keepPositions;
    };
    // Level 0 is the uncompressed path. The two cases without positions cover a layout whose other
    // channels remain while the position channel is gone.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {1, false}, {3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "compression " << int(c.compression) << (c.keepPositions ? "" : ", no positions"));
        Mesh* mesh = GoldenTriangle();
        if (!c.keepPositions)
            mesh->RemoveChannel(kShaderChannelVertex);
        // Passing true keeps the channel layout while dropping the vertices, which is the state
        // under test. The assertions below confirm it before anything is extracted.
        mesh->Clear(true);
        mesh->SetMeshCompression(c.compression);
        ASSERT_EQ(0u, mesh->GetVertexCount());
        ASSERT_EQ(c.keepPositions, mesh->HasChannel(kShaderChannelVertex));
        ASSERT_TRUE(mesh->HasChannel(kShaderChannelTexCoord0));
        ASSERT_TRUE(mesh->HasChannel(kShaderChannelColor));
        mesh->ExtractVertexArray(nullptr);
        mesh->ExtractNormalArray(nullptr);
        mesh->ExtractUvArray(0, nullptr, 2);
        // The casts select the overload, since a bare nullptr would fit both colour types. Each
        // overload is exercised with a null destination.
        mesh->ExtractColorArray(static_cast<ColorRGBA32*>(nullptr));
        mesh->ExtractColorArray(static_cast<ColorRGBAf*>(nullptr));
        const std::vector<uint8_t> bytes = WriteMesh(*mesh);
        EXPECT_FALSE(bytes.empty());
        Mesh* read = NewMesh();
        ReadMesh(*read, bytes);
        EXPECT_STREQ("Tri", read->GetName());
        EXPECT_EQ(0u, read->GetVertexCount());
        DestroyMesh(read);
        DestroyMesh(mesh);
    }
}

TEST(MeshSerialization, CompressedGoldensDecodeInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "big-endian" : "little-endian");
        Mesh* mesh = NewMesh();
        ReadMesh(*mesh, Golden(swapped ? "mesh_compressed_be.bin" : "mesh_compressed_le.bin"), swapped);
        EXPECT_EQ(1u, mesh->GetMeshCompression());
        // The position range of 3 divided by 2^20 is about 2.9e-6, and 1e-6 is added for float
        // rounding. The normals then get eight times the sum, about 3.1e-5.
        ExpectTriangle(*mesh, 3.0f / (1 << 20) + 1e-6f);
        // Written again at its level, it compresses to the same vectors.
        EXPECT_EQ(Golden("mesh_compressed_le.bin"), WriteMesh(*mesh));
        DestroyMesh(mesh);
    }
}

// The script's triangle compressed at levels 2 and 3, in both byte orders: each value within its
// level's step, and written again at its level the engine packs the script's bytes.
TEST(MeshSerialization, CompressedGoldensOfLevelsTwoAndThree)
{
    for (int level : {2, 3})
        for (bool swapped : {false, true})
        {
            const std::string name = "mesh_compressed" + std::to_string(level) + (swapped ? "_be.bin" : "_le.bin");
            SCOPED_TRACE(name);
            Mesh* mesh = NewMesh();
            ReadMesh(*mesh, Golden(name.c_str()), swapped);
            EXPECT_EQ(uint32_t(level), mesh->GetMeshCompression());
            ASSERT_EQ(3u, mesh->GetVertexCount());
            // With n bits a range is cut into 2^n - 1 steps. Rounding to the nearest step is off
            // by at most half of one, hence the factor 0.5 in the checks below.
            const float positionStep = 3.0f / float((1 << kMeshCompressionBits[level][0]) - 1);
            // Only the x and y range of 0.6 sets this step. The check allows two whole steps, not
            // half of one, because it also covers z, where errors of x and y combine.
            const float normalStep = 0.6f / float((1 << kMeshCompressionBits[level][1]) - 1);
            // A channel runs over 0 to 255. With 4 bits, for example, the step would be 255 / 15 =
            // 17, and the check would allow int(8.5) + 1 = 9 units; the extra unit covers rounding
            // back to bytes.
            const float colorStep = 255.0f / float((1 << kMeshCompressionBits[level][3]) - 1);
            Vector3f positions[3], normals[3];
            ColorRGBA32 colors[3];
            float uvs[6];
            mesh->ExtractVertexArray(positions);
            mesh->ExtractNormalArray(normals);
            mesh->ExtractColorArray(colors);
            mesh->ExtractUvArray(0, uvs, 2);
            for (int v = 0; v < 3; ++v)
            {
                for (int k = 0; k < 3; ++k)
                {
                    EXPECT_LE(std::fabs((&kPositions[v].x)[k] - (&positions[v].x)[k]), positionStep * 0.5f + 1e-6f) << v << " " << k;
                    EXPECT_LE(std::fabs((&kNormals[v].x)[k] - (&normals[v].x)[k]), 2.0f * normalStep) << v << " " << k;
                }
                EXPECT_LE(std::abs(int(kColors[v].r) - int(colors[v].r)), int(colorStep * 0.5f) + 1) << v;
                EXPECT_LE(std::abs(int(kColors[v].a) - int(colors[v].a)), int(colorStep * 0.5f) + 1) << v;
                EXPECT_EQ(kUVs[2 * v], uvs[2 * v]) << v;  // 0 and 1 are the ends of the uv range
            }
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            mesh->GetIndices(indices, 0);
            EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), std::vector<uint32_t>(indices.begin(), indices.end()));
            const std::string little = "mesh_compressed" + std::to_string(level) + "_le.bin";
            // Writing what was just decoded must give the same packed data, so decoding and
            // compressing again may not drift. The little-endian file is the reference for the
            // swapped input too.
            EXPECT_EQ(Golden(little.c_str()), WriteMesh(*mesh));
            DestroyMesh(mesh);
        }
}

// Starts from the built triangle rather than a stored file, so the engine's own compressor and
// decompressor are checked against each other at levels 1 to 3.
TEST(MeshSerialization, CompressedRoundTripsStayWithinEachLevelsStep)
{
    for (int level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        Mesh* mesh = GoldenTriangle();
        // The level is stored on the mesh, and WriteMesh is called without any further argument
        // for it.
        mesh->SetMeshCompression(uint8_t(level));
        const std::vector<uint8_t> bytes = WriteMesh(*mesh);
        Mesh* copy = NewMesh();
        ReadMesh(*copy, bytes);
        const float positionStep = 3.0f / float((1 << kMeshCompressionBits[level][0]) - 1);
        Vector3f positions[3];
        copy->ExtractVertexArray(positions);
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::fabs((&kPositions[v].x)[k] - (&positions[v].x)[k]), positionStep * 0.5f + 1e-6f);
        EXPECT_EQ(3u, copy->GetTotalIndexCount());
        DestroyMesh(copy);

        // A clone is a raw copy whatever the level.
        Mesh* clone = NewMesh();
        // The memory-copy flag goes to both the write and the read, so that both sides agree on
        // the layout. The source mesh still has its compression level set at this point.
        ReadMesh(*clone, WriteMesh(*mesh, kTransferMemoryCopy), false, kTransferMemoryCopy);
        Vector3f cloned[3];
        clone->ExtractVertexArray(cloned);
        EXPECT_EQ(kPositions[2], cloned[2]);
        DestroyMesh(clone);
        DestroyMesh(mesh);
    }
}

// Weights are stored as whole 31sts, and a vertex's list ends when its sum reaches 31 or after
// three weights, the fourth being the remainder. The expected arrays pin this format down, and the
// decoded mesh shows that the left-out weight is restored.
TEST(MeshSerialization, CompressedWeightsKeepThirtyFirsts)
{
    Mesh* mesh = GoldenTriangle();
    BoneInfluence skin[3] = {{{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}},
                             {{0.25f, 0.25f, 0.25f, 0.25f}, {3, 4, 5, 6}},
                             {{1, 0, 0, 0}, {7, 0, 0, 0}}};
    // Skin weights are added after the triangle is built, one entry for each of its three
    // vertices.
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
    CompressedMesh compressed;
    compressed.Compress(*mesh, kMeshCompressionBits[2]);
    // UnpackInts gets only a pointer, so the vectors must be sized to the item counts beforehand.
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
    ASSERT_TRUE(compressed.m_Weights.UnpackInts(weights.data()));
    ASSERT_TRUE(compressed.m_BoneIndices.UnpackInts(bones.data()));
    // Vertex 0: 0.5 × 31 = 15.5 gives 15, and 16 completes 31. Vertex 1: 0.25 × 31 = 7.75 gives 7
    // three times, a sum of 21, and the fourth weight is not stored. Vertex 2: 31 at once.
    EXPECT_EQ((std::vector<uint32_t>{15, 16, 7, 7, 7, 31}), weights);
    // Bone indices are stored for every used weight, including the fourth one that is left out of
    // the weights. That makes seven indices against six weights: two, four and one.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}), bones);

    Mesh* decoded = NewMesh();
    ASSERT_TRUE(compressed.Decompress(*decoded));
    const BoneInfluence* out = decoded->GetBoneWeights();
    ASSERT_NE(nullptr, out);
    EXPECT_FLOAT_EQ(15.0f / 31.0f, out[0].weight[0]);
    EXPECT_FLOAT_EQ(16.0f / 31.0f, out[0].weight[1]);
    // The sum had already reached 31 after two weights, so the remaining slots decode to exactly
    // zero.
    EXPECT_EQ(0.0f, out[0].weight[2]);
    // The remainder of the unstored weight: 31 - 3 × 7 = 10.
    EXPECT_FLOAT_EQ(10.0f / 31.0f, out[1].weight[3]);
    EXPECT_EQ(6, out[1].boneIndex[3]);
    EXPECT_EQ(7, out[2].boneIndex[0]);
    DestroyMesh(decoded);
    DestroyMesh(mesh);
}

// Each case spoils one property of a valid compressed mesh. Decompress must then return false, log
// one error and leave the target as it was, which means checking everything before the first write
// to the mesh.
TEST(MeshSerialization, CorruptCompressedMeshesChangeNothing)
{
    Mesh* mesh = GoldenTriangle();
    CompressedMesh good;
    good.Compress(*mesh, kMeshCompressionBits[1]);
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*corrupt)(CompressedMesh&);
    };
    // Three vertices give 9 position items and 6 normal items. A count of 7 is therefore not a
    // multiple of three for positions, and one more normal item makes an odd count where two
    // belong to each vertex.
    const Case cases[] = {
        {"7 position items", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 7; }},
        {"2n + 1 normals", [](CompressedMesh& c) { c.m_Normals.m_NumItems += 1; }},
        {"data shorter than the items", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize_uninitialized(2); }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_UV.m_BitSize = 40; }},
        {"texture coordinates short of their channels", [](CompressedMesh& c) { c.m_UVInfo |= 0x70; }},
        {"triangles without data naming 2^31 items",
         [](CompressedMesh& c) {
             // Items of zero bits need zero bytes, so 2^31 of them fit an empty buffer. A check of
             // the data size alone would accept this count; it has to be refused by other means.
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_NumItems = 0x80000000u;
             c.m_Triangles.m_Data.clear();
         }},
        {"more than four weights a vertex",
         [](CompressedMesh& c) {
             // Three vertices with four weights each can use at most 12 entries, so 13 is one too
             // many. The bone indices get the same count, which leaves the excess as the fault.
             std::vector<uint32_t> w(13, 1);
             c.m_Weights.PackInts(w.data(), 13);
             c.m_BoneIndices.PackInts(w.data(), 13);
         }},
        {"weights without bone indices",
         [](CompressedMesh& c) {
             // 15 and 16 add up to 31, a complete set for one vertex, but the mesh was built
             // without a skin and so has no bone indices to go with it.
             const uint32_t w[2] = {15, 16};
             c.m_Weights.PackInts(w, 2);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so faults don't add up from one case to the next.
        CompressedMesh bad = good;
        c.corrupt(bad);
        MeshLogCapture log;
        // The target already holds the triangle, so the exact comparison after the failed call
        // would reveal even a partial overwrite.
        Mesh* target = GoldenTriangle();
        EXPECT_FALSE(bad.Decompress(*target));
        EXPECT_EQ(1, log.Count("Corrupt compressed mesh"));
        ExpectTriangle(*target, 0.0f);
        DestroyMesh(target);
    }
    DestroyMesh(mesh);
}

// Changes a single byte of a valid raw stream per case and expects the load to report that fault
// alone and leave an empty mesh.
TEST(MeshSerialization, TheLoadCheckEmptiesCorruptMeshesWithOneError)
{
    const std::vector<uint8_t> golden = Golden("mesh_raw_le.bin");
    // Offsets in the golden raw stream (see make_mesh_goldens.py).
    const size_t kSubMeshFirstByte = 12, kSubMeshIndexCount = 16, kSubMeshTopology = 20, kThirdIndex = 96,
                 kVertexCount = 108, kChannelRecords = 116;
    struct Case
    {
        const char* name;
        size_t offset;
        // Replaces one byte. The stream is little-endian, so at a field's own offset this is the
        // low byte: writing 4 at the index count turns 3 into 4.
        uint8_t value;
        const char* fault;
    };
    // Some worked cases: four indices exceed the three stored; index 3 is past vertices 0 to 2;
    // four vertices of 36 bytes need 144 where 108 are stored. Writing 1 into the third byte of
    // the vertex count makes it 65536 + 3 = 65539.
    const Case cases[] = {
        {"sub-mesh past the index buffer", kSubMeshIndexCount, 4, "outside the index buffer"},
        {"odd first byte", kSubMeshFirstByte, 1, "outside the index buffer"},
        {"unknown topology", kSubMeshTopology, 9, "unknown topology"},
        {"index beyond the vertices", kThirdIndex, 3, "does not exist"},
        {"channel in stream 4", kChannelRecords, 4, "unknown stream"},
        {"channel format 5", kChannelRecords + 2, 5, "unknown stream, format"},
        {"dimension 5", kChannelRecords + 3, 5, "dimension"},
        {"data smaller than the layout", kVertexCount, 4, "smaller than its channels"},
        {"more than 65535 vertices", kVertexCount + 2, 1, "more vertices than a mesh may hold"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = golden;
        bytes[c.offset] = c.value;
        MeshLogCapture log;
        Mesh* mesh = NewMesh();
        ReadMesh(*mesh, bytes);
        // One error in total, not merely one of the expected kind. The 65539-vertex mesh also has
        // too little data, so that case settles which of the two faults is reported.
        EXPECT_EQ(1u, log.Size()) << log.All();
        EXPECT_EQ(1, log.Count(c.fault)) << log.All();
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_EQ(0u, mesh->GetTotalIndexCount());
        // An emptied mesh still has one sub-mesh, not zero.
        EXPECT_EQ(1u, mesh->GetSubMeshCount());
        DestroyMesh(mesh);
    }
}

// The script's meshes the load check must refuse: bone weights for two of the three vertices, and a
// blend shape that refers outside its arrays (a vertex index, a frame's vertex range, a channel's
// frame range). The same mesh with a sound blend shape loads with it.
TEST(MeshSerialization, TheLoadCheckRefusesBadSkinsAndBlendShapes)
{
    {
        // The inner scope ends this capture before the failing cases begin, each of which opens
        // its own.
        MeshLogCapture log;
        Mesh* mesh = NewMesh();
        ReadMesh(*mesh, Golden("mesh_raw_shape_le.bin"));
        EXPECT_EQ(0u, log.Size()) << log.All();
        EXPECT_EQ(3u, mesh->GetVertexCount());
        ASSERT_EQ(1u, mesh->GetBlendShapeChannelCount());
        EXPECT_EQ(1u, mesh->GetBlendShapeData().vertices[0].index);
        DestroyMesh(mesh);
    }
    struct Case
    {
        const char* file;
        const char* fault;
    };
    const Case cases[] = {
        {"mesh_raw_badskin_le.bin", "the bone weights do not match the vertex count"},
        {"mesh_raw_badshape_vertex_le.bin", "a blend shape refers outside its arrays"},
        {"mesh_raw_badshape_frames_le.bin", "a blend shape refers outside its arrays"},
        {"mesh_raw_badshape_channel_le.bin", "a blend shape refers outside its arrays"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        MeshLogCapture log;
        Mesh* mesh = NewMesh();
        ReadMesh(*mesh, Golden(c.file));
        EXPECT_EQ(1u, log.Size()) << log.All();
        // The whole message is matched, so the mesh's name must have been read by the time the
        // fault is reported.
        EXPECT_EQ(1, log.Count(std::string("Mesh 'Tri' is corrupt (") + c.fault + ") and was loaded empty.")) << log.All();
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_EQ(0u, mesh->GetTotalIndexCount());
        EXPECT_EQ(0u, mesh->GetBlendShapeChannelCount());
        DestroyMesh(mesh);
    }
}

// Follows the load step that uploads a mesh and drops its CPU copy. The vertex data goes, the
// indices stay because they were asked for, and the device buffers remain available.
TEST(MeshSerialization, AfterLoadANonReadableMeshKeepsOnlyWhatItIsAskedTo)
{
    MeshRecordingDevice device;
    Mesh* mesh = NewMesh();
    ReadMesh(*mesh, Golden("mesh_raw_le.bin"));
    // Both settings must be made before AwakeFromLoad, which acts on them when it decides what to
    // release.
    mesh->SetIsReadable(false);
    mesh->SetKeepIndices(true);
    mesh->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(mesh->HasVertexData());
    EXPECT_EQ(3u, mesh->GetTotalIndexCount());
    EXPECT_NE(0u, mesh->GetInternalMeshID());
    MeshBuffers buffers;
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, 1));
    // One interleaved vertex: 12 bytes of position, 12 of normal, 4 of colour and 8 of texture
    // coordinates.
    EXPECT_EQ(36u, buffers.vertexStreams[0].stride);
    DestroyMesh(mesh);
}

#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializedFileWriter.h"

namespace
{
// The stored layouts of older files: a version-1 sub-mesh with "isTriStrip" and a version-5 mesh
// with separate vertex arrays instead of "m_VertexData".
struct StoredSubMeshV1
{
    // Transfer below fixes the stored order and names of these fields. Both feed the generated
    // type tree and the streamed bytes, so neither may change without breaking the match with the
    // golden files.
    uint32_t firstByte = 0, indexCount = 3;
    int32_t topology = 7;  // not usable in version 1
    uint32_t firstVertex = 0, vertexCount = 3;
    AABB localAABB = AABB(Vector3f::zero, Vector3f::zero);
    // The version-1 source of the topology: the tests expect 0 to become a triangle list and 1 a
    // triangle strip.
    uint32_t isTriStrip = 0;
    // Gives the old layout the type name used for sub-meshes, so the reader sees an older version
    // of a known type, not a foreign one.
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

struct StoredMeshV5
{
    QorvaStr name = "Old";
    // Starts with one sub-mesh, since the tests set its isTriStrip through subMeshes[0].
    std::vector<StoredSubMeshV1> subMeshes = std::vector<StoredSubMeshV1>(1);
    uint8_t compression = 0;
    bool readable = true;
    dynamic_array<uint8_t> indices{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.SetVersion(5);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Transfer(readable, "m_IsReadable");
        // Two one-byte values precede this point, and the index bytes further down can have any
        // length, so each is followed by an alignment. The padding is part of the bytes compared
        // with the golden files.
        transfer.Align();
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
    }
};

// Reads the bytes (the stored layout's own streaming when none are given) through the layout's tree.
void ReadStored(Mesh& mesh, StoredMeshV5& stored, const std::vector<uint8_t>* given = nullptr, uint32_t flags = 0)
{
    TypeTree tree(kMemTempAlloc);
    // The tree comes from the layout of the stored object even when other bytes are given, so
    // those bytes must have been written in that same layout.
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (given != nullptr)
        bytes.assign(given->begin(), given->end());
    else
        SerializedFileWriter::StreamValue<false>(stored, bytes);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    // The flags describe the incoming bytes, such as a swapped byte order, and have to be set
    // before reading begins.
    reader.Init(tree.Root(), 0, bytes.size(), flags, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    mesh.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
}

// Builds the mesh that the stored version-5 files contain, so its values must stay equal to
// theirs.
StoredMeshV5 ScriptsVersionFiveMesh(uint32_t strip)
{
    StoredMeshV5 stored;
    stored.subMeshes[0].isTriStrip = strip;
    const uint16_t indices[3] = {0, 1, 2};
    // The old layout keeps indices as raw bytes: three 16-bit values become six bytes.
    stored.indices.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 6);
    stored.vertices = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    stored.normals = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    // Two entries for three vertices on purpose: the reader has to fill in the missing one.
    stored.uv = {Vector2f(0.25f, 0.5f), Vector2f(1, 1)};
    return stored;
}
}  // namespace

// The script's version-5 meshes (separate vertex, uv and normal arrays; a version-1 sub-mesh with
// "isTriStrip") in both byte orders: the old layout streams to the script's bytes, and the type-tree
// reader turns them into vertex data and a sub-mesh of the right topology.
TEST(MeshSerialization, TheScriptsVersionFiveMeshesReadInBothByteOrders)
{
    for (uint32_t strip : {0u, 1u})
        for (bool swapped : {false, true})
        {
            const std::string name = std::string(strip ? "mesh_v5_strip_" : "mesh_v5_") + (swapped ? "be" : "le") + ".bin";
            SCOPED_TRACE(name);
            StoredMeshV5 stored = ScriptsVersionFiveMesh(strip);
            const std::vector<uint8_t> golden = Golden(name.c_str());
            // The old layout is streamed here in native order only, so it is compared with the
            // little-endian file; the swapped pass tests reading alone.
            if (!swapped)
            {
                dynamic_array<uint8_t> own(kMemTempAlloc);
                SerializedFileWriter::StreamValue<false>(stored, own);
                EXPECT_EQ(golden, std::vector<uint8_t>(own.begin(), own.end())) << "the old layout streams as the script writes it";
            }
            MeshLogCapture log;
            Mesh* mesh = NewMesh();
            ReadStored(*mesh, stored, &golden, swapped ? kTransferSwapBytes : kNoTransferInstructionFlags);
            EXPECT_EQ(0u, log.Size()) << log.All();
            EXPECT_STREQ("Old", mesh->GetName());
            ASSERT_EQ(3u, mesh->GetVertexCount());
            // 0x0B is binary 1011, three channels, matching the three arrays stored: positions,
            // normals and texture coordinates.
            EXPECT_EQ(0x0Bu, mesh->GetAvailableChannels());
            // The stored topology field holds 7 in both variants, so a correct result can only
            // come from isTriStrip.
            EXPECT_EQ(strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles, mesh->GetSubMeshFast(0).topology);
            float uv[6];
            mesh->ExtractUvArray(0, uv, 2);
            EXPECT_EQ(0.25f, uv[0]);
            EXPECT_EQ(0.5f, uv[1]);
            EXPECT_EQ(1.0f, uv[3]);
            EXPECT_EQ(0.0f, uv[4]);
            Vector3f positions[3], normals[3];
            mesh->ExtractVertexArray(positions);
            mesh->ExtractNormalArray(normals);
            EXPECT_EQ(Vector3f(1, 0, 0), positions[0]);
            EXPECT_EQ(Vector3f(0, 0, 1), positions[2]);
            EXPECT_EQ(Vector3f(0, 0, 1), normals[1]);
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            mesh->GetIndices(indices, 0);
            EXPECT_EQ(3u, indices.size());
            DestroyMesh(mesh);
        }
}

// The same conversion without golden files: ReadStored gets no bytes and streams the old layout
// itself, so this depends only on the declared structures and the reader.
TEST(MeshSerialization, VersionFiveArraysAndVersionOneSubMeshesReadThroughTheTypeTree)
{
    for (uint32_t strip : {0u, 1u})
    {
        SCOPED_TRACE(strip);
        StoredMeshV5 stored;
        stored.subMeshes[0].isTriStrip = strip;
        const uint16_t indices[3] = {0, 1, 2};
        stored.indices.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 6);
        stored.vertices = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        stored.normals = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        stored.uv = {Vector2f(0.25f, 0.5f), Vector2f(1, 1)};
        MeshLogCapture log;
        Mesh* mesh = NewMesh();
        ReadStored(*mesh, stored);
        EXPECT_EQ(0u, log.Size()) << log.All();
        EXPECT_STREQ("Old", mesh->GetName());
        EXPECT_EQ(3u, mesh->GetVertexCount());
        EXPECT_EQ(0x0Bu, mesh->GetAvailableChannels());
        EXPECT_EQ(strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles, mesh->GetSubMeshFast(0).topology);
        float uv[6];
        mesh->ExtractUvArray(0, uv, 2);
        EXPECT_EQ(0.25f, uv[0]);
        EXPECT_EQ(1.0f, uv[3]);
        EXPECT_EQ(0.0f, uv[4]);  // the third vertex had none
        Vector3f positions[3];
        mesh->ExtractVertexArray(positions);
        EXPECT_EQ(Vector3f(0, 0, 1), positions[2]);
        DestroyMesh(mesh);
    }
}

TEST(MeshSerialization, EveryReaderTakesTheCompressedAndTheOtherByteOrderGoldens)
{
    // The type-tree reader over the compressed golden, and over the big-endian raw golden with the
    // file's byte order flag.
    Mesh* compressed = NewMesh();
    ReadMeshSafe(*compressed, Golden("mesh_compressed_le.bin"));
    ExpectTriangle(*compressed, 3.0f / (1 << 20) + 1e-6f);
    DestroyMesh(compressed);
    Mesh* swapped = NewMesh();
    // The type tree describes fields, not byte order, so the order has to be passed as a flag.
    ReadMeshSafe(*swapped, Golden("mesh_raw_be.bin"), kTransferSwapBytes);
    ExpectTriangle(*swapped, 0.0f);
    DestroyMesh(swapped);
}

TEST(MeshSerialization, AnInstantiatedMeshIsARawCopyOwnedOnce)
{
    MeshLogCapture log;
    Mesh* shared = GoldenTriangle();
    shared->SetMeshCompression(3);
    Object& owner = *shared;  // any object serves as the owner here
    Mesh* copy = Mesh::GetInstantiatedMesh(shared, owner);
    // Fatal, because with a shared pointer the two DestroyMesh calls at the end would destroy one
    // mesh twice.
    ASSERT_NE(shared, copy);
    EXPECT_STREQ("Tri Instance", copy->GetName());
    // Asking again with the same owner must return the copy itself. Otherwise each call would
    // create another instance and add to the name again.
    EXPECT_EQ(copy, Mesh::GetInstantiatedMesh(copy, owner));
    Vector3f positions[3];
    copy->ExtractVertexArray(positions);
    EXPECT_EQ(kPositions[2], positions[2]);  // exact: the clone is raw, not quantised
    EXPECT_EQ(3u, copy->GetTotalIndexCount());
    DestroyMesh(copy);
    DestroyMesh(shared);
}

TEST(MeshSerialization, PackedVectorsMatchTheScriptsBytes)
{
    PackedBitVectorInt ints;
    const uint32_t values[3] = {5, 1, 7};
    ints.PackInts(values, 3);
    EXPECT_EQ(Golden("packed_ints_5_1_7.bin"), std::vector<uint8_t>(ints.m_Data.begin(), ints.m_Data.end()));

    // Four quaternions of four floats. The second has components of equal size with mixed signs,
    // and the largest component of the third and fourth is negative. The last is slightly short of
    // unit length, its squares adding up to 0.9969.
    const float quats[16] = {0, 0, 0, 1, 0.5f, -0.5f, 0.5f, -0.5f, 0, -0.8f, 0.6f, 0, 0.1f, 0.2f, -0.9f, 0.37f};
    PackedBitVectorQuat packed;
    packed.PackQuats(quats, 4);
    EXPECT_EQ(Golden("packed_quats.bin"), std::vector<uint8_t>(packed.m_Data.begin(), packed.m_Data.end()));
}
