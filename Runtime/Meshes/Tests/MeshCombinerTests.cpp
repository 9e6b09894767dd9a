// Mesh combining: positions and directions against the placements computed here, triangles offset
// and reversed for mirrors, UV fallbacks and lightmap scale-offsets, skin data, every message, and
// the refusal of results too large for 16-bit indices.
#include "MeshTestSupport.h"

#include "Meshes/MeshCombiner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// A quad of four vertices around (0, 0, 0) in the xy plane with normals (0, 0, 1), tangents
// (1, 0, 0, -1), UV 0 at the corners and two triangles.
Mesh* CombineQuad(const char* name, float offset = 0.0f)
{
    // The caller must destroy the mesh; the tests do it by handing it to
    // CombineMeshesFixture::Add. The offset moves x only: 5 gives corners at x = 5 and x = 6.
    Mesh* mesh = NewMesh();
    mesh->SetName(name);
    const Vector3f positions[4] = {Vector3f(offset, 0, 0), Vector3f(offset + 1, 0, 0), Vector3f(offset + 1, 1, 0),
                                   Vector3f(offset, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, -1), Vector4f(1, 0, 0, -1), Vector4f(1, 0, 0, -1), Vector4f(1, 0, 0, -1)};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetTangents(tangents, 4);
    mesh->SetUv(0, uv, 2, 4);
    // The expected index lists below derive from this one, by adding the vertices placed before it
    // or by reading it backwards.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile in
    // a function that returns a pointer.
    EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    return mesh;
}

// The placement computed plainly from the matrix's sixteen floats (column-major).
Vector3f PlacePoint(const Matrix4x4f& m, const Vector3f& p)
{
    // Floats 12 to 14 hold the translation. The bottom row is left out, which is right only for
    // matrices without projection, such as those TRS makes.
    const float* f = m.GetPtr();
    return Vector3f(f[0] * p.x + f[4] * p.y + f[8] * p.z + f[12], f[1] * p.x + f[5] * p.y + f[9] * p.z + f[13],
                    f[2] * p.x + f[6] * p.y + f[10] * p.z + f[14]);
}

// Each axis column is scaled by its own factor, so a point is scaled first, then turned about z,
// then moved. With scale (3, 1, 1), no turn and translation (-1, 0, 4), the point (5, 0, 0) goes
// to (14, 0, 4).
Matrix4x4f TRS(const Vector3f& t, float angleZ, const Vector3f& s)
{
    const float c = std::cos(angleZ), n = std::sin(angleZ);
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetAxisX(Vector3f(c * s.x, n * s.x, 0));
    m.SetAxisY(Vector3f(-n * s.y, c * s.y, 0));
    m.SetAxisZ(Vector3f(0, 0, s.z));
    m.SetPosition(t);
    return m;
}

// Gives an empty vector for a mesh without vertices, so a caller that indexes the result must know
// that the mesh has some.
std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractVertexArray(out.data());
    return out;
}

std::vector<uint32_t> Triangles(const Mesh& mesh, size_t subMesh)
{
    dynamic_array<uint32_t> t(kMemTempAlloc);
    mesh.GetTriangles(t, subMesh);
    return std::vector<uint32_t>(t.begin(), t.end());
}

// For values that went through a sine, a cosine or a normalisation, where an exact comparison
// would fail on rounding.
void ExpectNearVector(const Vector3f& expected, const Vector3f& actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

// Owns the meshes of a test. The destructor's body runs before the members are destroyed, so the
// device still exists while the meshes are released, also when an ASSERT leaves the test early.
struct CombineMeshesFixture
{
    MeshRecordingDevice device;
    std::vector<Mesh*> meshes;
    // Returns its argument so that a mesh can be made and registered in one expression. Add each
    // mesh once only, as the destructor destroys every entry.
    Mesh* Add(Mesh* mesh)
    {
        meshes.push_back(mesh);
        return mesh;
    }
    ~CombineMeshesFixture()
    {
        for (Mesh* mesh : meshes)
            DestroyMesh(mesh);
    }
};
}  // namespace

// Both passes write to the same target, so the second also shows that a combine replaces the
// earlier contents: 8 vertices again, not 16.
TEST(MeshCombining, PlacedVerticesAndTrianglesOfEveryInstance)
{
    CombineMeshesFixture f;
    Mesh* a = f.Add(CombineQuad("A"));
    Mesh* b = f.Add(CombineQuad("B", 5.0f));
    Mesh* target = f.Add(NewMesh());
    target->SetName("Target");
    CombineInstances instances(2);
    instances[0].mesh = a;
    instances[0].transform = TRS(Vector3f(1, 2, 3), 0.5f, Vector3f(2, 2, 2));  // uniform scale
    instances[1].mesh = b;
    instances[1].transform = TRS(Vector3f(-1, 0, 4), 0.0f, Vector3f(3, 1, 1));  // non-uniform scale

    for (bool merge : {true, false})
    {
        CombineMeshes(instances, *target, merge, true);
        ASSERT_EQ(8u, target->GetVertexCount());
        EXPECT_STREQ("Target", target->GetName());
        const std::vector<Vector3f> positions = Positions(*target);
        const std::vector<Vector3f> sourceA = Positions(*a), sourceB = Positions(*b);
        for (int i = 0; i < 4; ++i)
        {
            ExpectNearVector(PlacePoint(instances[0].transform, sourceA[i]), positions[i], "A " + std::to_string(i));
            // Sources are laid out in instance order, so the vertices of B start after the four of
            // A.
            ExpectNearVector(PlacePoint(instances[1].transform, sourceB[i]), positions[4 + i], "B " + std::to_string(i));
        }
        std::vector<Vector3f> normals(8);
        target->ExtractNormalArray(normals.data());
        std::vector<Vector4f> tangents(8);
        target->ExtractTangentArray(tangents.data());
        // Uniform scale: the rotation alone (the scale divided out). Non-uniform: the inverse
        // transpose, normalised; tangents through the matrix itself, normalised, w kept.
        ExpectNearVector(Vector3f(0, 0, 1), normals[0], "uniform normal");
        // The source tangent (1, 0, 0) turned by 0.5 radians is about (0.878, 0.479, 0). If the
        // scale of 2 stayed in, its length would be 2 instead of 1.
        ExpectNearVector(Vector3f(std::cos(0.5f), std::sin(0.5f), 0), Vector3f(tangents[0].x, tangents[0].y, tangents[0].z),
                         "uniform tangent");
        ExpectNearVector(Vector3f(0, 0, 1), normals[4], "stretched normal");
        // The matrix stretches this tangent to (3, 0, 0), and normalising brings it back to length
        // 1.
        ExpectNearVector(Vector3f(1, 0, 0), Vector3f(tangents[4].x, tangents[4].y, tangents[4].z), "stretched tangent");
        EXPECT_EQ(-1.0f, tangents[4].w);
        if (merge)
        {
            ASSERT_EQ(1u, target->GetSubMeshCount());
            // The indices of B are its own 0, 1, 2, 0, 2, 3 plus 4, the number of vertices placed
            // before it.
            EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), Triangles(*target, 0));
        }
        else
        {
            ASSERT_EQ(2u, target->GetSubMeshCount());
            EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), Triangles(*target, 0));
            // Unmerged sub-meshes still share one vertex buffer, so the second one's indices are
            // moved by 4 just as in the merged list.
            EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 4, 6, 7}), Triangles(*target, 1));
        }
        const AABB bounds = target->GetBounds();
        EXPECT_GT(bounds.GetExtent().x, 0.0f) << "bounds recalculated";
    }
}

// A mirror has a negative determinant and turns the triangles' facing round, so the index list is
// read backwards to restore it: 0, 1, 2, 0, 2, 3 becomes 3, 2, 0, 2, 1, 0.
TEST(MeshCombining, MirroredInstancesAreReversedAndZeroTransformsCollapse)
{
    CombineMeshesFixture f;
    Mesh* a = f.Add(CombineQuad("A"));
    Mesh* target = f.Add(NewMesh());
    CombineInstances instances(1);
    instances[0].mesh = a;
    instances[0].transform = TRS(Vector3f(0, 0, 0), 0.0f, Vector3f(-1, 1, 1));
    // The order is reversed in both passes, although without matrices the positions stay where
    // they were (x of vertex 1 is 1, not -1). The reversal follows the instance's transform, not
    // the flag.
    for (bool useMatrices : {true, false})
    {
        CombineMeshes(instances, *target, true, useMatrices);
        EXPECT_EQ((std::vector<uint32_t>{3, 2, 0, 2, 1, 0}), Triangles(*target, 0)) << "reversed with matrices " << useMatrices;
        EXPECT_EQ(useMatrices ? -1.0f : 1.0f, Positions(*target)[1].x);
    }
    // All sixteen floats (64 bytes) become zero, the bottom row included, which gives a
    // determinant of exactly 0: the edge between keeping and reversing the order.
    std::memset(instances[0].transform.GetPtr(), 0, 64);
    CombineMeshes(instances, *target, true, true);
    for (const Vector3f& p : Positions(*target))
        ExpectNearVector(Vector3f(0, 0, 0), p, "collapsed");
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), Triangles(*target, 0)) << "a zero determinant keeps the order";
}

// The target's channels come from all the sources together: UV 0 takes the largest dimension
// found, and one instance with a lightmap scale-offset is enough to add UV 1 for both.
TEST(MeshCombining, TextureCoordinatesFallBackAndTakeTheLightmapScaleOffsets)
{
    CombineMeshesFixture f;
    Mesh* a = f.Add(CombineQuad("A"));
    Mesh* b = f.Add(CombineQuad("B"));
    // The third component is 7 throughout, so it cannot be mistaken for the 0 that fills up the
    // two-component UV 0 of A.
    const float uv3d[12] = {0, 0, 7, 1, 0, 7, 1, 1, 7, 0, 1, 7};
    b->SetUv(0, uv3d, 3, 4);
    Mesh* target = f.Add(NewMesh());
    CombineInstances instances(2);
    instances[0].mesh = a;
    // x and y scale, z and w offset. The corner (1, 1) becomes (1 * 2 + 0.5, 1 * 3 + 0.25) = (2.5,
    // 3.25).
    instances[0].lightmapScaleOffset = Vector4f(2, 3, 0.5f, 0.25f);
    instances[1].mesh = b;
    CombineMeshes(instances, *target, true, false);
    ASSERT_TRUE(target->HasChannel(kShaderChannelTexCoord1)) << "added for A's lightmap scale-offset";
    EXPECT_FALSE(target->HasChannel(kShaderChannelTexCoord2));
    EXPECT_EQ(3, target->GetChannelType(kShaderChannelTexCoord0).dimension) << "the widest UV 0";
    // Extracted at three floats a vertex, so vertex v starts at float 3v: A's corner 2 at 6, and
    // B's corner 2, which is vertex 6 of the target, at 18.
    std::vector<float> uv0(8 * 3), uv1(8 * 3);
    target->ExtractUvArray(0, uv0.data(), 3);
    target->ExtractUvArray(1, uv1.data(), 3);
    // A: UV 0 with z = 0; its UV 1 is UV 0 scaled and offset.
    EXPECT_EQ((std::vector<float>{1, 1, 0}), std::vector<float>(uv0.begin() + 6, uv0.begin() + 9));
    EXPECT_EQ((std::vector<float>{2.5f, 3.25f}), std::vector<float>(uv1.begin() + 6, uv1.begin() + 8));
    // B: its own three components; UV 1 falls back to UV 0 without a scale-offset.
    EXPECT_EQ((std::vector<float>{1, 1, 7}), std::vector<float>(uv0.begin() + 18, uv0.begin() + 21));
    EXPECT_EQ((std::vector<float>{1, 1}), std::vector<float>(uv1.begin() + 18, uv1.begin() + 20));
    // Colours: none of the sources has them, so the target has none either; normals are copied.
    EXPECT_FALSE(target->HasChannel(kShaderChannelColor));
}

// The unskinned mesh stands between the two skinned ones, so the offset of the vertices (8 for B)
// and that of the bones (2 for B) differ and cannot be confused.
TEST(MeshCombining, SkinDataIsAppendedWithBoneIndicesMovedByTheBindPosesBefore)
{
    CombineMeshesFixture f;
    Mesh* a = f.Add(CombineQuad("A"));
    Mesh* b = f.Add(CombineQuad("B"));
    Mesh* plain = f.Add(CombineQuad("Plain"));
    auto skin = [](Mesh* mesh, int poses) {
        std::vector<BoneInfluence> weights(4);
        for (int i = 0; i < 4; ++i)
            weights[i] = BoneInfluence{{1, 0, 0, 0}, {i % poses, 0, 0, 0}};
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
        std::vector<Matrix4x4f> bindPoses(static_cast<size_t>(poses), Matrix4x4f(Matrix4x4f::kIdentity));
        // Element 12 is the x translation, used here as a label for mesh and pose: the mesh with
        // two poses gets 20 and 21, the one with three gets 30, 31 and 32.
        for (int i = 0; i < poses; ++i)
            bindPoses[size_t(i)][12] = float(10 * poses + i);
        mesh->SetBindposes(bindPoses.data(), bindPoses.size());
    };
    skin(a, 2);
    skin(b, 3);
    // Only A gets a hash, and the combined mesh is expected to carry it although B, also skinned,
    // comes later.
    a->SetRootBonePathHash(77);
    Mesh* target = f.Add(NewMesh());
    CombineInstances instances(3);
    instances[0].mesh = a;
    instances[1].mesh = plain;
    instances[2].mesh = b;
    CombineMeshes(instances, *target, true, false);
    // One entry for each vertex, the unskinned source's four included, because skin entries are
    // matched to vertices by position. Bind poses add up over the skinned sources only: 2 + 3.
    ASSERT_EQ(12u, target->GetSkin().size());
    ASSERT_EQ(5u, target->GetBindposeCount());
    EXPECT_EQ(77u, target->GetRootBonePathHash());
    EXPECT_EQ((std::vector<float>{20, 21, 30, 31, 32}),
              (std::vector<float>{target->GetBindpose()[0][12], target->GetBindpose()[1][12], target->GetBindpose()[2][12],
                                  target->GetBindpose()[3][12], target->GetBindpose()[4][12]}));
    EXPECT_EQ(1, target->GetSkin()[1].boneIndex[0]) << "A's own indices";
    EXPECT_EQ(0.0f, target->GetSkin()[4].weight[0]) << "the unskinned source's entries are zero";
    EXPECT_EQ(2 + 2, target->GetSkin()[10].boneIndex[0]) << "B's vertex 2 names its bone 2, moved by A's 2 poses";
    EXPECT_EQ(5u, target->GetBonePathHashes().size());
}

// A fault in one instance skips that instance, and A is still combined. A fault in the target
// refuses the whole call and leaves the target as it was.
TEST(MeshCombining, EveryMessageOfTheChecks)
{
    CombineMeshesFixture f;
    Mesh* a = f.Add(CombineQuad("A"));
    Mesh* hidden = f.Add(CombineQuad("Hidden"));
    hidden->SetIsReadable(false);
    Mesh* empty = f.Add(CombineQuad("Empty"));
    empty->Clear(false);  // one sub-mesh, no vertices
    Mesh* threeVertices = f.Add(NewMesh());
    const Vector3f three[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    threeVertices->SetVertices(three, 3);
    Mesh* target = f.Add(CombineQuad("Target"));
    struct Case
    {
        const char* name;
        std::function<void(CombineInstances&, Mesh&)> setup;
        const char* message;
        // Expected true where only instance 1 is at fault: instance 0 is still written, so the old
        // vertices are gone.
        bool changesTarget;
    };
    const Case cases[] = {
        {"a null instance", [&](CombineInstances& in, Mesh&) { in[1].mesh = nullptr; }, "Combine mesh instance 1 is null.", true},
        {"the target among the inputs", [&](CombineInstances& in, Mesh& t) { in[1].mesh = &t; },
         "Cannot combine into a mesh that is also in the CombineInstances input: Target", false},
        {"a sub-mesh past the last", [&](CombineInstances& in, Mesh&) { in[1].subMeshIndex = 1; },
         "Submesh index 1 is invalid for mesh A.", true},
        {"a source scripts cannot read", [&](CombineInstances& in, Mesh&) { in[1].mesh = hidden; },
         "Cannot combine mesh that does not allow access: Hidden", true},
        {"a stream mesh of another vertex count", [&](CombineInstances& in, Mesh&) { in[1].streamMesh = threeVertices; },
         "Cannot combine mesh: A", true},
        {"a target scripts cannot read", [&](CombineInstances&, Mesh& t) { t.SetIsReadable(false); },
         "Cannot combine into mesh that does not allow access: Target", false},
    };
    for (const Case& c : cases)
    {
        // The target is shared by the cases and a setup may have made it unreadable, so the flag
        // is restored before the target is filled again.
        target->SetIsReadable(true);
        target->Clear(false);
        // No source has a vertex at x = 9, and vertex 0 of A is at x = 0, so the x of the target's
        // first vertex tells whether the target was written.
        const Vector3f before[4] = {Vector3f(9, 9, 9), Vector3f(9, 9, 9), Vector3f(9, 9, 9), Vector3f(9, 9, 9)};
        target->SetVertices(before, 4);
        CombineInstances instances(2);
        instances[0].mesh = a;
        instances[1].mesh = a;
        c.setup(instances, *target);
        // Made anew for each case, so messages do not add up over the loop.
        MeshLogCapture log;
        CombineMeshes(instances, *target, true, false);
        // This and the next check work together: one message in total, and that one is the
        // expected text, so no second message comes with it.
        EXPECT_EQ(1u, log.Size()) << c.name << "\n" << log.All();
        EXPECT_EQ(1, log.Count(c.message)) << c.name << "\n" << log.All();
        EXPECT_EQ(c.changesTarget, Positions(*target)[0].x != 9.0f) << c.name;
    }
    // An empty source is skipped without a message.
    target->SetIsReadable(true);
    CombineInstances instances(2);
    instances[0].mesh = a;
    instances[1].mesh = empty;
    MeshLogCapture log;
    CombineMeshes(instances, *target, true, false);
    EXPECT_EQ(0u, log.Size()) << log.All();
    // Only the four vertices of A: the empty mesh adds none and does not stop the combine.
    EXPECT_EQ(4u, target->GetVertexCount());
}

// Having nothing to combine is not a refusal: the target is emptied, where the target checks above
// would have kept its contents.
TEST(MeshCombining, OnlyNullInputsClearTheTarget)
{
    CombineMeshesFixture f;
    Mesh* target = f.Add(CombineQuad("Target"));
    for (bool merge : {true, false})
    {
        // The instances are left as constructed, with a null mesh, and each one is reported.
        CombineInstances instances(3);
        MeshLogCapture log;
        CombineMeshes(instances, *target, merge, true);
        EXPECT_EQ(3, log.Count("is null.")) << log.All();
        EXPECT_EQ(0u, target->GetVertexCount());
        // Merging makes its single sub-mesh even when there is nothing to put in it. Without
        // merging, the sub-meshes come from the sources combined, and here there are none.
        EXPECT_EQ(merge ? 1u : 0u, target->GetSubMeshCount());
    }
}

// A 16-bit index reaches 65535 at most. Two sources of 40000 vertices make 80000 and are refused,
// while one alone fits. The total must be checked before the target is touched, or its quad would
// be lost.
TEST(MeshCombining, ResultsAboveTheVertexLimitAreRefusedAndTheTargetKept)
{
    CombineMeshesFixture f;
    Mesh* big = f.Add(NewMesh());
    big->SetName("Big");
    std::vector<Vector3f> positions(40000);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Vector3f(float(i), 0, 0);
    big->SetVertices(positions.data(), positions.size());
    // Names the first two vertices and the last one, so the highest index of the mesh is in use
    // and still fits in 16 bits.
    const uint16_t triangle[3] = {0, 1, 39999};
    ASSERT_TRUE(big->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    Mesh* target = f.Add(CombineQuad("Target"));
    CombineInstances instances(2);
    instances[0].mesh = big;
    instances[1].mesh = big;
    MeshLogCapture log;
    CombineMeshes(instances, *target, true, false);
    EXPECT_EQ(1u, log.Size()) << log.All();
    EXPECT_EQ(1, log.Count("80000 vertices")) << log.All();
    EXPECT_EQ(4u, target->GetVertexCount()) << "the target is unchanged";
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), Triangles(*target, 0));

    // One of them fits, and its index buffer holds exactly its triangles.
    instances.resize(1);
    CombineMeshes(instances, *target, true, false);
    EXPECT_EQ(40000u, target->GetVertexCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 39999}), Triangles(*target, 0));
    // The target held six indices before, so a total of 3 shows that none of them were left
    // behind.
    EXPECT_EQ(3u, target->GetTotalIndexCount());
}

// Runs the two halves of a combine as separate calls. The vertex half fills the target, and the
// index half then relies on each instance's vertexOffset to find its vertices there.
TEST(MeshCombining, StaticBatchingHalvesUseExplicitOffsetsAndStreamMeshes)
{
    CombineMeshesFixture f;
    Mesh* a = f.Add(CombineQuad("A"));
    Mesh* stream = f.Add(CombineQuad("Stream"));
    // Values of 5 and 6 do not occur in UV 0, so the checks can tell the stream mesh's coordinates
    // from the fallback. The stream mesh has four vertices like A, as a differing count would be
    // rejected.
    const float uv1[8] = {5, 5, 6, 5, 6, 6, 5, 6};
    stream->SetUv(1, uv1, 2, 4);
    Mesh* target = f.Add(NewMesh());
    CombineInstances instances(2);
    instances[0].mesh = a;
    instances[0].streamMesh = stream;
    instances[1].mesh = a;
    instances[1].vertexOffset = 4;
    ASSERT_TRUE(CombineMeshVertices(instances, "Combined Mesh", *target, true));
    EXPECT_STREQ("Combined Mesh", target->GetName());
    std::vector<float> uv(16);
    target->ExtractUvArray(1, uv.data(), 2);
    // Two floats a vertex: float 4 is corner 2 of the first instance, and float 12 is the same
    // corner of the second, which has no stream mesh.
    EXPECT_EQ((std::vector<float>{6, 6}), std::vector<float>(uv.begin() + 4, uv.begin() + 6)) << "the stream mesh's UV 1";
    EXPECT_EQ((std::vector<float>{1, 1}), std::vector<float>(uv.begin() + 12, uv.begin() + 14)) << "fallback to UV 0";
    // The offsets are swapped between the two calls to show that the index half takes them from
    // the instances and does not count vertices in instance order: sub-mesh 0 now starts at vertex
    // 4.
    instances[0].vertexOffset = 4;
    instances[1].vertexOffset = 0;
    CombineMeshIndices(instances, *target, false, true);
    ASSERT_EQ(2u, target->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 4, 6, 7}), Triangles(*target, 0));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), Triangles(*target, 1));
}
