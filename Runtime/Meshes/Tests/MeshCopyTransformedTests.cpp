// Mesh::CopyTransformed: positions by the matrix, normals by its inverse transpose and renormalised,
// tangents by its 3x3 part, everything else copied; the bounds stay the source's.

#include "MeshTestSupport.h"

#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MeshCopyTransformed, ScalesPositionsKeepsUnitNormalsAndCopiesTheRest)
{
    Mesh* source = NewMesh();
    // Each vertex lies on its own axis, so each of the three scale factors shows up in exactly one
    // expected component.
    const std::vector<Vector3f> positions = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    const std::vector<Vector3f> normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const std::vector<Vector4f> tangents = {{1, 0, 0, -1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const std::vector<ColorRGBA32> colors = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    const std::vector<float> uvs = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.125f};
    source->SetVertices(positions.data(), positions.size());
    source->SetNormals(normals.data(), normals.size());
    source->SetTangents(tangents.data(), tangents.size());
    source->SetColors(colors.data(), colors.size());
    source->SetUv(0, uvs.data(), 2, 3);
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(source->SetIndices(indices, 3, 0, kPrimitiveTriangles));
    const AABB sourceBounds = source->GetBounds();

    // A non-uniform scale with a translation: normals must follow the inverse transpose.
    Matrix4x4f matrix;
    // The translation is set first and the scale multiplied onto its right, so a point is scaled
    // and then moved: (1, 0, 0) becomes (2, 0, 0) and then (12, 20, 30). The other order would
    // scale the translation too and give (22, 80, 240).
    matrix.SetTranslate(Vector3f(10, 20, 30));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 4, 8));
    matrix *= scale;
    Mesh* copy = NewMesh();
    copy->CopyTransformed(*source, matrix);

    // This has to stop the test on a mismatch, because the Extract calls below are given no length
    // and the buffers hold exactly three elements.
    ASSERT_EQ(3u, copy->GetVertexCount());
    std::vector<Vector3f> p(3), n(3);
    std::vector<Vector4f> t(3);
    std::vector<ColorRGBA32> c(3);
    std::vector<float> uv(6);
    copy->ExtractVertexArray(p.data());
    copy->ExtractNormalArray(n.data());
    copy->ExtractTangentArray(t.data());
    copy->ExtractColorArray(c.data());
    copy->ExtractUvArray(0, uv.data(), 2);
    const Vector3f expectedPositions[3] = {{12, 20, 30}, {10, 28, 30}, {10, 20, 54}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(expectedPositions[i].x, p[i].x) << i;
        EXPECT_FLOAT_EQ(expectedPositions[i].y, p[i].y) << i;
        EXPECT_FLOAT_EQ(expectedPositions[i].z, p[i].z) << i;
        // The inverse transpose shrinks the first normal to (0, 0, 1/8), so unit length here shows
        // that the normal was renormalised.
        EXPECT_NEAR(1.0f, std::sqrt(n[i].x * n[i].x + n[i].y * n[i].y + n[i].z * n[i].z), 1e-6f) << i;
        EXPECT_EQ(colors[i].r, c[i].r);
        EXPECT_EQ(colors[i].a, c[i].a);
    }
    // Axis normals stay on their axes; tangents keep their w.
    EXPECT_FLOAT_EQ(1.0f, n[0].z);
    EXPECT_FLOAT_EQ(1.0f, n[2].x);
    // The 3x3 part stretches the first tangent to (2, 0, 0), so an x of 1 means that tangents come
    // back at unit length as well. The w is a sign and takes no part in the scaling.
    EXPECT_FLOAT_EQ(1.0f, t[0].x);
    EXPECT_FLOAT_EQ(-1.0f, t[0].w);
    EXPECT_EQ(uvs, uv);
    EXPECT_EQ(3u, copy->GetTotalIndexCount());
    EXPECT_EQ(1u, copy->GetSubMeshCount());
    // The bounds are the source's, not transformed.
    EXPECT_FLOAT_EQ(sourceBounds.m_Center.x, copy->GetBounds().m_Center.x);
    // A box around the transformed points would have a centre x of 11 and an extent z of 12, far
    // from the source's values.
    EXPECT_FLOAT_EQ(sourceBounds.m_Extent.z, copy->GetBounds().m_Extent.z);
    // The source is untouched.
    std::vector<Vector3f> again(3);
    source->ExtractVertexArray(again.data());
    EXPECT_FLOAT_EQ(1.0f, again[0].x);
    DestroyMesh(copy);
    DestroyMesh(source);
}

TEST(MeshCopyTransformed, ASourceWithoutNormalsGivesACopyWithoutNormals)
{
    Mesh* source = NewMesh();
    const std::vector<Vector3f> positions = {{1, 1, 1}, {2, 2, 2}};
    source->SetVertices(positions.data(), positions.size());
    Mesh* copy = NewMesh();
    const std::vector<Vector3f> normals = {{0, 1, 0}};
    const std::vector<Vector3f> one = {{5, 5, 5}};
    // The destination starts with one vertex and one normal, so the copy has to replace existing
    // contents and not just fill an empty mesh.
    copy->SetVertices(one.data(), 1);
    copy->SetNormals(normals.data(), 1);
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 2, 2));
    copy->CopyTransformed(*source, matrix);
    EXPECT_EQ(2u, copy->GetVertexCount());
    // A normal channel left over from the old contents would describe one vertex in a mesh that
    // now has two.
    EXPECT_FALSE(copy->HasChannel(kShaderChannelNormal));
    std::vector<Vector3f> p(2);
    copy->ExtractVertexArray(p.data());
    EXPECT_FLOAT_EQ(4.0f, p[1].y);
    DestroyMesh(copy);
    DestroyMesh(source);
}
