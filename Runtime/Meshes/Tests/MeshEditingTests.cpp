// Mesh editing: raw stream writes and reads with their refusals (against numpy's row assignment),
// CopyTransformed by a uniform scale (against numpy's transforms), blend-shape replacement and
// triangle extraction across topologies.

#include "MeshTestSupport.h"

#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Runs the numpy model on the request and returns what it printed.
std::string RunEditModel(const std::string& request)
{
    // mkstemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal. The unique name keeps tests that run in parallel from sharing a
    // request file.
    char path[] = "/tmp/qorva-mesh-edit-XXXXXX";
    const int fd = mkstemp(path);
    // Every failure in this function ends in empty or short output instead of an error. Callers
    // therefore have to check what they get: the stream test compares the length, and the
    // transform test checks each number it reads.
    if (fd < 0)
        return "";
    const ssize_t written = write(fd, request.data(), request.size());
    close(fd);
    std::string output;
    // A short write would hand the model a truncated request, so the model is not run and the
    // output stays empty.
    if (written == ssize_t(request.size()))
    {
        // The shell feeds the request file to the model's standard input, which avoids the length
        // limit of a command line.
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_MESH_EDIT_MODEL + " < " + path;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            // The buffer is not null-terminated, so each chunk is appended with the length that
            // fread returned.
            while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                output.append(buffer, n);
            pclose(pipe);
        }
    }
    // pclose has waited for the model to finish by now, so the file is no longer being read. It is
    // removed whether or not the model ran.
    unlink(path);
    // The model's final newline would break the exact string comparison with Hex().
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// Writes two lowercase digits per byte, high half first, so 0x1f becomes "1f". The model must
// print the same form, because the results are compared as text.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes)
    {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// 20 vertices with positions, normals and one set of texture coordinates in stream 0.
Mesh* TwentyVertexMesh()
{
    // The caller owns the mesh and has to pass it to DestroyMesh.
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs;
    for (int i = 0; i < 20; ++i)
    {
        // Every vertex gets a different position, so data written to the wrong element is noticed:
        // vertex 15 is (15, 7.5, -15).
        positions.push_back(Vector3f(float(i), float(i) * 0.5f, -float(i)));
        normals.push_back(Vector3f(0, 1, 0));
        uvs.push_back(float(i) / 20.0f);
        uvs.push_back(1.0f - float(i) / 20.0f);
    }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUv(0, uvs.data(), 2, 20);
    return mesh;
}
}  // namespace

TEST(MeshEditing, SetVertexDataWritesTheRangeAndRefusesWhatDoesNotFit)
{
    MeshLogCapture log;
    Mesh* mesh = TwentyVertexMesh();
    const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;
    // Three floats of position, three of normal and two of texture coordinates make 12 + 12 + 8 =
    // 32 bytes. The literal sizes in the messages further down rely on this.
    ASSERT_EQ(32u, stride);
    std::vector<uint8_t> before(size_t(stride) * 20);
    mesh->GetVertexData(before.data(), stride, 20, 0);

    // Five new elements: positions far away, other bytes a pattern.
    std::vector<uint8_t> elements(size_t(stride) * 5);
    // The values wrap at 256, and since 13 is odd they repeat only after 256 bytes. The 160 bytes
    // here are thus all different, and a shifted or swapped write cannot go unnoticed.
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i] = uint8_t(i * 13 + 7);
    for (int e = 0; e < 5; ++e)
    {
        const Vector3f p(100.0f + float(e), 200.0f, 300.0f);
        // The position occupies the first 12 bytes of each element. It is overwritten with
        // ordinary floats so that the vertex checks below have known values to compare.
        std::memcpy(&elements[size_t(e) * stride], &p, sizeof(p));
    }
    std::ostringstream request;
    // The fields are the stride, the vertex count 20, the first element 10 and the element count
    // 5, followed by the old stream and the new elements in hex. They must agree with the
    // SetVertexData call below.
    request << "stream " << stride << " 20 10 5 " << Hex(before) << " " << Hex(elements);
    const std::string expected = RunEditModel(request.str());
    // The full stream is 640 bytes, or 1280 digits. A model that did not run or printed an error
    // is caught here, before the mesh is changed.
    ASSERT_EQ(expected.size(), before.size() * 2) << "numpy model output: " << expected;

    mesh->SetVertexData(elements.data(), stride, 5, 10, 0);
    std::vector<uint8_t> after(before.size());
    mesh->GetVertexData(after.data(), stride, 20, 0);
    EXPECT_EQ(expected, Hex(after));
    std::vector<Vector3f> positions(20);
    mesh->ExtractVertexArray(positions.data());
    // The write covers elements 10 to 14. Vertex 14 is the last one replaced (100 + 4), and vertex
    // 15 still has its original x, which pins down the end of the range.
    EXPECT_FLOAT_EQ(104.0f, positions[14].x);
    EXPECT_FLOAT_EQ(15.0f, positions[15].x);
    EXPECT_EQ(0, log.Size());

    // Refusals: each logs once and changes nothing.
    struct Refusal
    {
        size_t elementSize, count, offset;
        int stream;
        const char* message;
    };
    // Offset 20 is itself legal, so with one element it fails on the count (20 + 1 > 20), while 21
    // fails on the offset. The row with 11 elements at 10 passes a buffer that holds only five, so
    // the refusal must come before the source is read.
    const Refusal refusals[] = {
        {stride, 1, 21, 0, "Invalid destOffset in SetVertexDataRange()"},
        {stride, 1, 20, 0, "Invalid count in SetVertexDataRange()"},
        {stride, 11, 10, 0, "Invalid count in SetVertexDataRange()"},
        {16, 1, 0, 0, "Array in SetVertexData() has wrong element size. Got 16 but expected 32."},
        {stride, 1, 0, 4, "Invalid stream index in SetVertexData"},
        {stride, 1, 0, -1, "Invalid stream index in SetVertexData"},
    };
    for (const Refusal& r : refusals)
    {
        // Several rows share a message, so the check is for one more entry than before the call
        // and not for a total of one.
        const int logged = log.Count(r.message);
        mesh->SetVertexData(elements.data(), r.elementSize, r.count, r.offset, r.stream);
        EXPECT_EQ(logged + 1, log.Count(r.message)) << r.message;
        std::vector<uint8_t> now(before.size());
        mesh->GetVertexData(now.data(), stride, 20, 0);
        EXPECT_EQ(after, now) << r.message;
    }
    // Offset at the end with nothing to write is accepted.
    const size_t entries = log.Size();
    // 20 + 0 still equals the vertex count, so this is the boundary case of the range check and
    // must not log.
    mesh->SetVertexData(elements.data(), stride, 0, 20, 0);
    EXPECT_EQ(entries, log.Size());

    // Reading: the whole stream only.
    std::vector<uint8_t> out(before.size(), 0xEE);
    // The buffer is prefilled with 0xEE, and the comparison after the three refused reads shows
    // that none of them wrote even part of the stream.
    mesh->GetVertexData(out.data(), stride, 19, 0);
    EXPECT_EQ(1, log.Count("Array in GetVertexData() has wrong size. Got 19 but expected 20."));
    mesh->GetVertexData(out.data(), 12, 20, 0);
    EXPECT_EQ(1, log.Count("Array in GetVertexData() has wrong element size. Got 12 but expected 32."));
    mesh->GetVertexData(out.data(), stride, 20, 7);
    EXPECT_EQ(1, log.Count("Invalid stream index in GetVertexData"));
    EXPECT_EQ(std::vector<uint8_t>(before.size(), 0xEE), out);
    DestroyMesh(mesh);
}

TEST(MeshEditing, CopyTransformedByAScaleOfTwoMatchesNumpy)
{
    // The fixed seed makes a failure repeatable. The order in which the constructor arguments draw
    // their numbers is up to the compiler, which does no harm because the mesh and the model are
    // fed from the same arrays.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const int n = 12;
    std::vector<Vector3f> positions(n), normals(n);
    std::vector<Vector4f> tangents(n);
    for (int i = 0; i < n; ++i)
    {
        positions[i] = Vector3f(value(random) * 5, value(random) * 5, value(random) * 5);
        // Adding 2 keeps z at 1 or more, so the vector is never close to zero length when it is
        // divided by its magnitude. The tangent below does the same with x.
        Vector3f nn(value(random), value(random), value(random) + 2.0f);
        normals[i] = nn / Magnitude(nn);
        Vector3f t(value(random) + 2.0f, value(random), value(random));
        t = t / Magnitude(t);
        // The w alternates between -1 for even and 1 for odd vertices, so both signs are carried
        // through the copy.
        tangents[i] = Vector4f(t.x, t.y, t.z, i % 2 ? 1.0f : -1.0f);
    }
    Mesh* source = NewMesh();
    source->SetVertices(positions.data(), n);
    source->SetNormals(normals.data(), n);
    source->SetTangents(tangents.data(), n);
    const AABB sourceBounds = source->GetBounds();
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));

    std::ostringstream request;
    // Nine significant digits are enough for a float to survive the trip through text unchanged;
    // the default of six would add rounding error of its own.
    request.precision(9);
    request << "transform";
    // The matrix goes out in the order of its flat index, and the model has to read the sixteen
    // values in that same order.
    for (int i = 0; i < 16; ++i)
        request << " " << scale[i];
    request << " " << n << "\n";
    for (int i = 0; i < n; ++i)
        request << positions[i].x << " " << positions[i].y << " " << positions[i].z << " " << normals[i].x << " "
                << normals[i].y << " " << normals[i].z << " " << tangents[i].x << " " << tangents[i].y << " "
                << tangents[i].z << " " << tangents[i].w << "\n";
    std::istringstream expected(RunEditModel(request.str()));

    Mesh* copy = NewMesh();
    copy->CopyTransformed(*source, scale);
    std::vector<Vector3f> p(n), nn(n);
    std::vector<Vector4f> t(n);
    copy->ExtractVertexArray(p.data());
    copy->ExtractNormalArray(nn.data());
    copy->ExtractTangentArray(t.data());
    for (int i = 0; i < n; ++i)
    {
        float e[10] = {};
        // Each vertex yields ten numbers: three of position, three of normal and four of tangent.
        // If the model gave no output, the first read already fails and reports vertex 0.
        for (float& x : e)
            ASSERT_TRUE(expected >> x) << "numpy model output ends at vertex " << i;
        // Positions reach a magnitude of 10, where neighbouring floats are about 1e-6 apart, so
        // they get a wider tolerance than the unit vectors.
        EXPECT_NEAR(e[0], p[i].x, 1e-5f) << i;
        EXPECT_NEAR(e[1], p[i].y, 1e-5f) << i;
        EXPECT_NEAR(e[2], p[i].z, 1e-5f) << i;
        EXPECT_NEAR(e[3], nn[i].x, 1e-6f) << i;
        EXPECT_NEAR(e[4], nn[i].y, 1e-6f) << i;
        EXPECT_NEAR(e[5], nn[i].z, 1e-6f) << i;
        EXPECT_NEAR(e[6], t[i].x, 1e-6f) << i;
        EXPECT_NEAR(e[7], t[i].y, 1e-6f) << i;
        EXPECT_NEAR(e[8], t[i].z, 1e-6f) << i;
        // The w is copied and not calculated, so it has to match exactly.
        EXPECT_EQ(e[9], t[i].w) << i;
    }
    // The local bounds are the source's, not scaled.
    EXPECT_FLOAT_EQ(sourceBounds.m_Center.x, copy->GetBounds().m_Center.x);
    EXPECT_FLOAT_EQ(sourceBounds.m_Extent.y, copy->GetBounds().m_Extent.y);
    DestroyMesh(copy);
    DestroyMesh(source);
}

TEST(MeshEditing, ExtractTriangleAcrossSubMeshesOfEveryTopology)
{
    MeshLogCapture log;
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(12, Vector3f(0, 0, 0));
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetSubMeshCount(4);
    const uint16_t triangles[6] = {0, 1, 2, 3, 4, 5};
    const uint16_t lines[4] = {6, 7, 7, 8};
    const uint16_t quads[6] = {8, 9, 10, 11, 1, 2};  // one full quad and two leftover indices
    const uint16_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(lines, 4, 1, kPrimitiveLines));
    ASSERT_TRUE(mesh->SetIndices(quads, 6, 2, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 3, kPrimitiveTriangleStrip));

    struct Case
    {
        uint32_t triangle;
        bool found;
        uint32_t a, b, c;
    };
    // Triangles: the list's two, the quad's (a, b, c) and (a, c, d), then the strip's two.
    const Case cases[] = {{0, true, 0, 1, 2},   {1, true, 3, 4, 5},  {2, true, 8, 9, 10}, {3, true, 8, 10, 11},
                          {4, true, 0, 1, 2},   {5, true, 2, 1, 3},  {6, false, 0, 0, 0},  {0xFFFFFFFFu, false, 0, 0, 0}};
    // Triangles are numbered across sub-meshes: two from the list, none from the lines, two from
    // the quad and two from the strip, which makes 6 the first invalid number. The strip's second
    // triangle swaps its first two indices, (1, 2, 3) to (2, 1, 3), to keep the winding. The
    // largest uint32_t would expose a bounds check that overflows.
    for (const Case& c : cases)
    {
        // 77 is not an index of this 12-vertex mesh, so an output that was written by mistake can
        // be told apart.
        uint32_t out[3] = {77, 77, 77};
        EXPECT_EQ(c.found, mesh->ExtractTriangle(c.triangle, out)) << c.triangle;
        if (c.found)
        {
            EXPECT_EQ(c.a, out[0]) << c.triangle;
            EXPECT_EQ(c.b, out[1]) << c.triangle;
            EXPECT_EQ(c.c, out[2]) << c.triangle;
        }
        else
        {
            EXPECT_EQ(77u, out[0]) << "outputs left alone";
        }
    }
    // The total equals one message per call, counting the calls whose triangle was found and the
    // two that were refused.
    EXPECT_EQ(int(std::size(cases)), log.Count("Failed getting triangles. Submesh topology is lines or points."));
    DestroyMesh(mesh);
}

TEST(MeshEditing, ExtractTriangleReadsWhatTheWholeTriangleListHolds)
{
    // A list, a strip with a degenerate run, quads with two leftover indices and another list:
    // every triangle read in place equals the one of GetTriangles' list, and one past the end is
    // refused.
    MeshLogCapture log;
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(16, Vector3f(0, 0, 0));
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetSubMeshCount(4);
    const uint16_t list[6] = {0, 1, 2, 3, 4, 5};
    // Two of the strip's six windows, (8, 9, 9) and (9, 9, 10), repeat an index. The test does not
    // say whether they are listed, only that GetTriangles and ExtractTriangle number the triangles
    // alike.
    const uint16_t strip[8] = {7, 8, 9, 9, 10, 11, 12, 13};
    const uint16_t quads[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const uint16_t tail[6] = {11, 12, 13, 13, 14, 15};
    ASSERT_TRUE(mesh->SetIndices(list, 6, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(strip, 8, 1, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetIndices(quads, 10, 2, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetIndices(tail, 6, 3, kPrimitiveTriangles));
    dynamic_array<uint32_t> whole(kMemTempAlloc);
    mesh->GetTriangles(whole);
    // The two lists and the two full quads alone give eight triangles, or 24 indices. The check
    // keeps the loop from passing on an empty or badly shortened list.
    ASSERT_GT(whole.size(), 18u);
    const uint32_t count = uint32_t(whole.size() / 3);
    // The loop runs one step past the last triangle on purpose, to cover the refusal.
    for (uint32_t t = 0; t <= count; ++t)
    {
        uint32_t out[3] = {77, 77, 77};
        ASSERT_EQ(t < count, mesh->ExtractTriangle(t, out)) << t;
        if (t < count)
        {
            EXPECT_EQ(whole[t * 3], out[0]) << t;
            EXPECT_EQ(whole[t * 3 + 1], out[1]) << t;
            EXPECT_EQ(whole[t * 3 + 2], out[2]) << t;
        }
    }
    EXPECT_EQ(0, log.Count("Failed getting triangles. Submesh topology is lines or points."));
    DestroyMesh(mesh);
}

TEST(MeshEditing, SwapBlendShapeDataCopiesAndLeavesTheArgument)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(4, Vector3f(0, 0, 0));
    mesh->SetVertices(positions.data(), positions.size());
    Mesh* donor = NewMesh();
    donor->SetVertices(positions.data(), positions.size());
    // Only vertices 0 and 3 move, by 5 in y and by 1 in x.
    const Vector3f deltas[4] = {Vector3f(0, 5, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    const char* error = nullptr;
    ASSERT_TRUE(donor->AddBlendShapeFrame("Smile", 100.0f, deltas, nullptr, nullptr, 4, &error)) << (error ? error : "");
    // This is a reference into the donor, so the donor must stay alive until the last use of it.
    const BlendShapeData& given = donor->GetBlendShapeData();
    const size_t vertexCount = given.vertices.size();
    // With no blend vertices the size comparisons below would hold even if nothing had been
    // copied.
    ASSERT_GT(vertexCount, 0u);

    // Despite the name nothing is exchanged: the argument is const, and the mesh takes a copy of
    // it.
    mesh->SwapBlendShapeData(given);
    EXPECT_EQ(1u, mesh->GetBlendShapeChannelCount());
    EXPECT_EQ(vertexCount, mesh->GetBlendShapeData().vertices.size());
    EXPECT_EQ(vertexCount, given.vertices.size()) << "the argument is left as it was";
    EXPECT_NE(given.vertices.data(), mesh->GetBlendShapeData().vertices.data()) << "a copy, not shared storage";
    // The copy's bounds include the displaced vertex once recalculated.
    mesh->RecalculateBounds();
    // All base positions are at the origin and the shape lifts one vertex to y = 5, so the box
    // spans 0 to 5 and its half size is 2.5.
    EXPECT_FLOAT_EQ(2.5f, mesh->GetBounds().m_Extent.y);
    // Replacing with empty data removes the shapes.
    mesh->SwapBlendShapeData(BlendShapeData());
    EXPECT_EQ(0u, mesh->GetBlendShapeChannelCount());
    DestroyMesh(donor);
    DestroyMesh(mesh);
}
