// Collision meshes from engine meshes, mesh colliders on the kit (shared and private kit meshes,
// refusals), the cooking hand-off and its memory stream, and mesh hits in the scene queries.
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Physics/CollisionMeshExtraction.h"
#include "Physics/MeshCollider.h"
#include "Physics/MeshCooking.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A flat plate of n x n unit squares in the XZ plane, centred, normals up; UV = (x, z) of the corner.
Mesh* PlateMesh(int n, const char* name = "Plate")
{
    // Corners are stored row by row, so corner (x, z) has index z * (n + 1) + x, and its UV is its
    // position plus n / 2. With n = 4 there are 25 corners from -2 to 2, and corner (3, 2) is
    // index 13 at (1, 0, 0). Tests below compute expected indices and UVs from this order.
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uvs;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
        {
            vertices.push_back(Vector3f(x - n * 0.5f, 0, z - n * 0.5f));
            uvs.push_back(Vector2f((float)x, (float)z));
        }
    std::vector<uint32_t> indices;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // Square (x, z) yields triangles 2 * (z * n + x) and the one after it, split along the
            // diagonal b-c. With n = 4, square (2, 2) has a = 12, b = 13, c = 17, d = 18, giving
            // triangle 20 as (12, 17, 13) and triangle 21 as (13, 17, 18). Going a, c, b turns
            // from +z to +x, which makes the normal point up.
            const uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetUv(0, &uvs[0].x, 2, uvs.size());
    mesh->SetIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
    return mesh;
}

// A unit cube's eight corners as a triangle list (twelve triangles).
Mesh* CubeMesh()
{
    std::vector<Vector3f> v;
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101)
    // is (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        v.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    // Two triangles per side, in the order -z, +z, -y, +y, -x, +x, each wound so that its normal
    // points out of the cube. A new corner numbering would need this table rewritten with it.
    const uint32_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("Cube");
    mesh->SetVertices(v.data(), v.size());
    mesh->SetIndices(faces, 36, 0, kPrimitiveTriangles);
    return mesh;
}

// Owns the meshes a test makes. A mesh goes through Keep as soon as it is created, so it is
// destroyed even when a failed ASSERT leaves the test body early.
class MeshColliderTest : public PhysicsTest
{
protected:
    // The base class tears down first and the meshes go last, so a mesh outlives whatever the base
    // still holds that refers to it.
    void TearDown() override
    {
        PhysicsTest::TearDown();
        for (Mesh* mesh : meshes)
            DestroySingleObject(mesh);
    }
    Mesh* Keep(Mesh* mesh)
    {
        meshes.push_back(mesh);
        return mesh;
    }
    // Convexity is set before the mesh is assigned, so the collider already knows which kind of
    // shape to build when the mesh arrives. The mesh is passed by instance ID, and the collider
    // does not become its owner; the fixture's list keeps that role.
    MeshCollider& AddMeshCollider(GameObject& go, Mesh& mesh, bool convex = false)
    {
        AddComponentsByName(go, "MeshCollider", nullptr, nullptr);
        MeshCollider& collider = Get<MeshCollider>(go);
        collider.SetConvex(convex);
        collider.SetSharedMesh(mesh.GetInstanceID());
        return collider;
    }
    std::vector<Mesh*> meshes;
};

TEST_F(MeshColliderTest, ExtractionRefusesWhatItCannotUseNamingTheMesh)
{
    // Each case spoils a fresh plate in one way. The name serves twice, as the mesh's name and as
    // text the log line must contain; the message is matched as a substring, so it may stop before
    // the end of the line. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Case
    {
        const char* name;
        void (*spoil)(Mesh&);
        const char* message;
    } cases[] = {
        {"Hidden", [](Mesh& m) { m.SetIsReadable(false); },
         "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. , Mesh asset path \"\" Mesh name \"Hidden\""},
        {"Broken", [](Mesh& m) {
             // Nine vertices match the 3 x 3 corners of PlateMesh(2), so the plate's indices stay
             // in range and only the NaN at index 7 is there to be refused. The other corners all
             // share one finite point.
             std::vector<Vector3f> v(9, Vector3f(1, 2, 3));
             v[7] = Vector3f(0, std::numeric_limits<float>::quiet_NaN(), 0);
             m.SetVertices(v.data(), v.size());
         },
         "Failed extracting collision mesh because vertex at index 7 contains a non-finite value (0.000000, nan, 0.000000)."},
        {"Quads", [](Mesh& m) {
             const uint32_t quad[] = {0, 1, 3, 2};
             m.SetIndices(quad, 4, 0, kPrimitiveQuads);
         },
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either \"TriangleStrip\" or "
         "\"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."},
        {"Lines", [](Mesh& m) {
             const uint32_t line[] = {0, 1};
             m.SetIndices(line, 2, 0, kPrimitiveLines);
         },
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either \"TriangleStrip\" or "
         "\"Triangles\". , Mesh asset path"},
        {"Empty", [](Mesh& m) { m.SetSubMeshCount(2); }, "Failed getting triangles. Submesh 1 has no indices."},
    };
    for (const Case& c : cases)
    {
        // A new mesh per case keeps one case's damage out of the next. The log collector further
        // down is also made anew in each turn, so the expected single line belongs to this case
        // alone.
        Mesh* mesh = Keep(PlateMesh(2, c.name));
        c.spoil(*mesh);
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> triangles(kMemTempAlloc), remap(kMemTempAlloc);
        LogLines log;
        EXPECT_FALSE(ExtractCollisionTriangles(*mesh, vertices, triangles, remap)) << c.name;
        ASSERT_EQ(log.Lines().size(), 1u) << c.name;
        EXPECT_NE(log.Lines()[0].find(c.message), std::string::npos) << c.name << ": " << log.Lines()[0];
        EXPECT_NE(log.Lines()[0].find(std::string("Mesh name \"") + c.name + "\""), std::string::npos) << log.Lines()[0];
    }
    // No vertices: refused without a word.
    Mesh* none = Keep(NewObject<Mesh>());
    // A mesh that never received vertices is treated as having nothing to extract rather than as
    // an error: the result is still false, but the log has to stay empty.
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc), remap(kMemTempAlloc);
    LogLines log;
    EXPECT_FALSE(ExtractCollisionTriangles(*none, vertices, triangles, remap));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MeshColliderTest, AListAndAStripBecomeOneWeldedTriangleListWithoutDegenerates)
{
    // Six corners, the last three repeating the first three's places: welded to three.
    const Vector3f v[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    Mesh* mesh = Keep(NewObject<Mesh>());
    mesh->SetName("Two");
    mesh->SetVertices(v, 6);
    // The submesh count is raised before submesh 1 receives its indices. Both submeshes index the
    // same six vertices, so welding has to work across them.
    mesh->SetSubMeshCount(2);
    const uint32_t list[] = {0, 2, 1};
    mesh->SetIndices(list, 3, 0, kPrimitiveTriangles);
    // A strip with a repeated index: its degenerate triangles go.
    const uint32_t strip[] = {3, 4, 4, 5, 2};
    mesh->SetIndices(strip, 5, 1, kPrimitiveTriangleStrip);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc), remap(kMemTempAlloc);
    ASSERT_TRUE(ExtractCollisionTriangles(*mesh, vertices, triangles, remap));
    // The six corners occupy four distinct places: corner 3 repeats corner 0, corner 4 repeats
    // corner 1, and corner 5 at (1, 0, 1) is new.
    EXPECT_EQ(vertices.size(), 4u) << "two repeated places welded";
    ASSERT_EQ(triangles.size() % 3, 0u);
    // Degenerates are looked for in the welded indices, because two different source indices can
    // become the same one after welding. The bound on each index shows that the triangles refer to
    // the welded vertices, not to the original six.
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        EXPECT_NE(triangles[t], triangles[t + 1]);
        EXPECT_NE(triangles[t + 1], triangles[t + 2]);
        EXPECT_NE(triangles[t], triangles[t + 2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(triangles[t + k], vertices.size());
    }
    // The list's triangle and the strip's one with an area (4, 5, 2); (3, 4, 4) and (4, 4, 5) go.
    EXPECT_EQ(triangles.size(), 6u);
    // The remap is indexed by the original vertex and gives its welded vertex, so corners that
    // share a place have equal entries.
    EXPECT_EQ(remap[3], remap[0]);
    EXPECT_EQ(remap[4], remap[1]);
    EXPECT_EQ(DescribeMesh(*mesh), ", Mesh asset path \"\" Mesh name \"Two\"");
    EXPECT_EQ(DescribeMeshAssetPath(nullptr), "");
}

TEST_F(MeshColliderTest, AnIndexPastTheVerticesIsRefusedNamingIt)
{
    // One square gives four corners and the index list 0, 2, 1, 1, 2, 3. Corner 3 is used just
    // once, at position 5, which is where the expected message gets both of its numbers.
    Mesh* mesh = Keep(PlateMesh(1, "Short"));
    // Fewer vertices under the same triangles: the last corner (3) is gone.
    mesh->ResizeVertices(3, mesh->GetAvailableChannels());
    // Confirms that the shrink took effect while the index list still mentions corner 3; otherwise
    // the refusal below would be testing nothing.
    ASSERT_EQ(mesh->GetVertexCount(), 3u);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc), remap(kMemTempAlloc);
    LogLines log;
    EXPECT_FALSE(ExtractCollisionTriangles(*mesh, vertices, triangles, remap));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Failed extracting collision mesh because index 3 at position 5 is not below the vertex count 3."), std::string::npos)
        << log.Lines()[0];
}

TEST_F(MeshColliderTest, AUniformScaleUsesTheSharedMeshAndAMirrorCooksAPrivateOneWithFlippedWinding)
{
    Mesh* mesh = Keep(PlateMesh(4));
    GameObject& go = Make("Floor", nullptr, nullptr, Vector3f(0, 0, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& collider = AddMeshCollider(go, *mesh);
    void* kitMesh = nullptr;
    PxVec3 scale;
    // GetShapeMesh returns the kit mesh together with the scale the shape must apply to it. A
    // shared mesh keeps its own points and carries the transform's scale here; a private mesh
    // already has the scale in its points and reports (1, 1, 1).
    ASSERT_TRUE(collider.GetShapeMesh(kitMesh, scale));
    EXPECT_TRUE(collider.UsesSharedKitMesh());
    EXPECT_EQ(kitMesh, mesh->GetCollisionMeshData().GetTriangleMesh()) << "the mesh's own kit mesh";
    EXPECT_EQ(scale, PxVec3(2, 2, 2));
    const PxTriangleMesh* shared = static_cast<PxTriangleMesh*>(kitMesh);
    // The triangles are read as 16-bit indices, which fits a plate of 25 vertices. A mesh cooked
    // with 32-bit indices could not be read through this pointer type.
    const uint16_t* sharedTriangles = static_cast<const uint16_t*>(shared->getTriangles());

    // Mirrored in Y: a private mesh, its points mirrored and every triangle's winding turned.
    KitLines kit;
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, -1, 1));
    ASSERT_TRUE(collider.GetShapeMesh(kitMesh, scale));
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    EXPECT_NE(kitMesh, shared);
    EXPECT_EQ(scale, PxVec3(1, 1, 1));
    const PxTriangleMesh* mirrored = static_cast<PxTriangleMesh*>(kitMesh);
    ASSERT_EQ(mirrored->getNbTriangles(), shared->getNbTriangles());
    const uint16_t* mirroredTriangles = static_cast<const uint16_t*>(mirrored->getTriangles());
    for (PxU32 t = 0; t < shared->getNbTriangles(); ++t)
    {
        // Turning the winding keeps the first corner and swaps the other two, so (a, b, c) becomes
        // (a, c, b). Mirroring one axis reverses orientation, and without the swap the faces would
        // point the wrong way. The comparison also relies on both meshes keeping their triangles
        // in the same order.
        EXPECT_EQ(mirroredTriangles[3 * t], sharedTriangles[3 * t]);
        EXPECT_EQ(mirroredTriangles[3 * t + 1], sharedTriangles[3 * t + 2]);
        EXPECT_EQ(mirroredTriangles[3 * t + 2], sharedTriangles[3 * t + 1]);
    }
    for (PxU32 i = 0; i < mirrored->getNbVertices(); ++i)
        EXPECT_EQ(mirrored->getVertices()[i].y, -shared->getVertices()[i].y);
    // The numbers follow from PlateMesh(4): 5 x 5 = 25 corners and 2 * 4 * 4 = 32 triangles. Flags
    // 3 is the two options' bits, 1 and 2, together.
    EXPECT_EQ(kit.Count("cooking.cookTriangleMesh(25 points, 32 triangles, flags 3)"), 1) << "16-bit indices and flipped normals";
    // Back to a plain scale: the private mesh is released, the shared one taken again; removing the
    // shape then releases no kit mesh (the shared one stays with its mesh).
    const int releasedBefore = kit.Count("triangleMesh") - kit.Count("createTriangleMesh");
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(collider.UsesSharedKitMesh());
    EXPECT_EQ(kit.Count("triangleMesh") - kit.Count("createTriangleMesh"), releasedBefore + 1) << "the private mesh went";
    collider.SetEnabled(false);
    EXPECT_EQ(kit.Count("triangleMesh") - kit.Count("createTriangleMesh"), releasedBefore + 1);
    EXPECT_EQ(mesh->GetCollisionMeshData().GetTriangleMesh(), shared) << "the shared mesh stays with its mesh";
}

TEST_F(MeshColliderTest, ASkewedWorldScaleCooksPrivatelyOnlyPastOneHundredth)
{
    // A child turned about Y under a parent stretched along X: the world scale matrix gains
    // off-diagonal elements of (sx - sz) sin a cos a.
    Mesh* mesh = Keep(PlateMesh(2));
    struct Case
    {
        // The off-diagonal element is half of stretch - 1 for the 45 degree turn used below, so
        // the two cases sit on either side of 0.01: 0.018 / 2 = 0.009 still shares, 0.022 / 2 =
        // 0.011 does not.
        float stretch;
        bool shared;
    } cases[] = {{1.018f, true}, {1.022f, false}};  // off-diagonal 0.009 and 0.011
    for (const Case& c : cases)
    {
        GameObject& parent = Make("Parent", nullptr, nullptr, Vector3f(0, 0, 0));
        parent.QueryComponentTransform()->SetLocalScale(Vector3f(c.stretch, 1, 1));
        GameObject& child = Make("Child", nullptr, nullptr, Vector3f(0, 0, 0));
        child.QueryComponentTransform()->SetParent(parent.QueryComponentTransform(), Transform::kLocalPositionStays);
        // At 45 degrees sin a cos a reaches its largest value, 0.5, so the skew is simply half the
        // difference between the two scales.
        const float a = 3.14159265f / 4;
        // A rotation by a about Y is the quaternion (0, sin(a / 2), 0, cos(a / 2)), hence the half
        // angles. It is set after the parent, so it is the child's rotation relative to the
        // stretched parent.
        child.QueryComponentTransform()->SetLocalRotation(Quaternionf(0, std::sin(a / 2), 0, std::cos(a / 2)));
        const Matrix3x3f w = child.QueryComponentTransform()->GetWorldScale();
        // The sign of the element depends on the direction of the turn, so its absolute value is
        // compared. This checks the test's own setup before the collider's choice is judged.
        EXPECT_NEAR(std::fabs(w.Get(0, 2)), (c.stretch - 1) * 0.5f, 1e-4f);
        MeshCollider& collider = AddMeshCollider(child, *mesh);
        EXPECT_EQ(collider.UsesSharedKitMesh(), c.shared) << "off-diagonal " << w.Get(0, 2);
        void* kitMesh;
        PxVec3 scale;
        ASSERT_TRUE(collider.GetShapeMesh(kitMesh, scale));
        if (!c.shared)
        {
            EXPECT_EQ(scale, PxVec3(1, 1, 1)) << "the scale is baked into the private mesh";
        }
    }
}

// A convex mesh collider gives its body the hull's own centre and inertia: an octahedron of radius 1
// centred at (0.5, 0, 0) on a body of mass 1 has its centre of mass there and m r^2 / 5 = 0.2 about
// every axis (its bounding box would give the origin and 2/3). Doubled in size by the transform's
// scale, the centre moves to (1, 0, 0) and the inertia goes to 0.8.
TEST_F(MeshColliderTest, AConvexMeshGivesItsBodyTheHullsCentreAndInertia)
{
    // The corners come in opposite pairs: 0 and 1 on x, 2 and 3 on y, 4 and 5 on z. The first four
    // faces meet at corner 4 and the last four at corner 5, all wound outwards.
    const Vector3f c(0.5f, 0, 0);
    const Vector3f v[] = {c + Vector3f(1, 0, 0), c - Vector3f(1, 0, 0), c + Vector3f(0, 1, 0), c - Vector3f(0, 1, 0), c + Vector3f(0, 0, 1), c - Vector3f(0, 0, 1)};
    const uint32_t faces[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    Mesh* mesh = Keep(NewObject<Mesh>());
    mesh->SetName("Gem");
    mesh->SetVertices(v, 6);
    mesh->SetIndices(faces, 24, 0, kPrimitiveTriangles);
    GameObject& go = Make("Gem", "Rigidbody", nullptr, Vector3f(0, 5, 0));
    Rigidbody& body = Get<Rigidbody>(go);
    // Without gravity the body gains no fall during the step below.
    body.SetUseGravity(false);
    body.SetMass(1.0f);
    // The hull has to be convex here, because a non-kinematic body gets no shape from a concave
    // mesh collider.
    AddMeshCollider(go, *mesh, true);
    const Vector3f centre = body.GetCenterOfMass();
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-5f);
    const Vector3f inertia = body.GetInertiaTensor();
    EXPECT_NEAR(inertia.x, 0.2f, 1e-5f);
    EXPECT_NEAR(inertia.y, 0.2f, 1e-5f);
    EXPECT_NEAR(inertia.z, 0.2f, 1e-5f);

    // The mass stays 1 while lengths double, so the centre goes from 0.5 to 1 and the inertia from
    // 1 / 5 to 1 * 2^2 / 5 = 0.8. It grows with the square of the size because the mass is fixed,
    // not the density.
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Step();
    const Vector3f scaledCentre = body.GetCenterOfMass();
    EXPECT_NEAR(scaledCentre.x, 1.0f, 1e-4f);
    EXPECT_NEAR(scaledCentre.y, 0.0f, 1e-4f);
    const Vector3f scaledInertia = body.GetInertiaTensor();
    EXPECT_NEAR(scaledInertia.x, 0.8f, 1e-4f);
    EXPECT_NEAR(scaledInertia.y, 0.8f, 1e-4f);
    EXPECT_NEAR(scaledInertia.z, 0.8f, 1e-4f);
}

TEST_F(MeshColliderTest, AConcaveMeshRefusesAMovingBodyAtTheNextStepAndNeverBecomesATrigger)
{
    Mesh* mesh = Keep(CubeMesh());
    GameObject& go = Make("Bowl", "Rigidbody", nullptr, Vector3f(0, 5, 0));
    Get<Rigidbody>(go).SetUseGravity(false);
    // The collector is alive before the collider is added, and it stays in use for the whole test,
    // so the counts further down are running totals.
    LogLines log;
    MeshCollider& collider = AddMeshCollider(go, *mesh);
    // The refusal already holds when the mesh is assigned: no shape is created. Only the message
    // waits for the next step.
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(log.Count("Non-convex MeshCollider with non-kinematic Rigidbody"), 0) << "reported at the step";
    Step();
    EXPECT_EQ(log.Count("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Qorva 5."), 1);
    EXPECT_EQ(log.Count("Scene hierarchy path \"Bowl\""), 1);
    Step();
    EXPECT_EQ(log.Count("Non-convex MeshCollider with non-kinematic Rigidbody"), 1) << "once";
    // Kinematic, the next transform change builds it; convex, it takes a moving body.
    Get<Rigidbody>(go).SetIsKinematic(true);
    // Becoming kinematic is followed by a move because the collider gets its missing shape when
    // the transform changes.
    go.QueryComponentTransform()->SetPosition(Vector3f(0, 4, 0));
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    Get<Rigidbody>(go).SetIsKinematic(false);
    // Turning convex replaces the triangle mesh shape with a hull at once, with no step in
    // between.
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eCONVEXMESH);

    // Triggers: a concave one is refused at every door.
    GameObject& still = Make("Still", nullptr, nullptr, Vector3f(5, 0, 0));
    // This object has no Rigidbody, so the concave shape itself is acceptable and only the trigger
    // request is refused.
    MeshCollider& concave = AddMeshCollider(still, *mesh);
    concave.SetIsTrigger(true);
    EXPECT_FALSE(concave.GetIsTrigger());
    EXPECT_EQ(log.Count("Triggers on concave MeshColliders are not supported"), 1);
    collider.SetIsTrigger(true);
    EXPECT_TRUE(collider.GetIsTrigger()) << "a convex one may be a trigger";
    // The rule is kept from both sides: a concave collider cannot become a trigger, and a trigger
    // cannot become concave. The refused call leaves the collider convex and logs the same
    // message, bringing the running total to 2.
    collider.SetConvex(false);
    EXPECT_TRUE(collider.GetConvex()) << "a trigger stays convex";
    EXPECT_EQ(log.Count("Triggers on concave MeshColliders are not supported"), 2);
}

TEST_F(MeshColliderTest, TheMemoryStreamGrowsByItsRulesAndReadsOnlyWhatWasWritten)
{
    PhysicsMemoryStream stream(0);
    // Multiplying by 7 gives a pattern that repeats only every 256 bytes, so a block read back
    // from a slightly wrong offset would show different values.
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i * 7);
    stream.write(bytes.data(), 100);
    // The first write needs only 100 bytes but reserves 4096.
    EXPECT_EQ(stream.GetCapacity(), 4096u);
    stream.write(bytes.data(), 5000);
    // 100 + 5000 bytes no longer fit in 4096, so the capacity grows by twice the size of the
    // write: 4096 + 2 * 5000 = 14096. The size counts only the bytes written.
    EXPECT_EQ(stream.GetCapacity(), 4096u + 10000u);
    EXPECT_EQ(stream.GetSize(), 5100u);
    // Reading back: the 5100 bytes written, not the capacity's worth.
    std::vector<uint8_t> back(20000, 0xEE);
    // Reading starts at the first byte although the writes have moved on to 5100, and the return
    // value is the number of bytes delivered. Once they are consumed, the next read delivers 0.
    EXPECT_EQ(stream.read(back.data(), 20000), 5100u);
    EXPECT_EQ(back[99], bytes[99]);
    EXPECT_EQ(back[100 + 4999], bytes[4999]);
    EXPECT_EQ(back[5100], 0xEE);
    EXPECT_EQ(stream.read(back.data(), 10), 0u);
    // Over given bytes: read in place, owning nothing.
    PhysicsMemoryStream over(bytes.data(), 10);
    EXPECT_EQ(over.GetData(), bytes.data());
    uint8_t ten[16];
    EXPECT_EQ(over.read(ten, 16), 10u);
}

TEST_F(MeshColliderTest, CookedBytesRoundTripIntoTheSameKitMesh)
{
    Mesh* mesh = Keep(CubeMesh());
    for (bool convex : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        GetIPhysics()->CookMesh(*mesh, convex, false, bytes);
        ASSERT_FALSE(bytes.empty());
        void* fromBytes = GetIPhysics()->CreateKitMeshFromCookedData(convex, bytes.data(), bytes.size());
        // The identity matrix bakes no scale into the points, so this mesh can be compared byte
        // for byte with the one made from the cooked bytes.
        void* direct = GetIPhysics()->CreateKitMesh(*mesh, convex, Matrix4x4f::identity, 0);
        ASSERT_NE(fromBytes, nullptr);
        ASSERT_NE(direct, nullptr);
        if (convex)
        {
            const PxConvexMesh& a = *static_cast<PxConvexMesh*>(fromBytes);
            const PxConvexMesh& b = *static_cast<PxConvexMesh*>(direct);
            // Both vertex counts are asserted before the comparison, which keeps the 8 *
            // sizeof(PxVec3) bytes it reads within both hulls.
            ASSERT_EQ(a.getNbVertices(), 8u);
            ASSERT_EQ(b.getNbVertices(), 8u);
            EXPECT_EQ(std::memcmp(a.getVertices(), b.getVertices(), 8 * sizeof(PxVec3)), 0);
            // These meshes were made directly through the physics interface and belong to no
            // collider, so the test releases them itself, each kind through its own release call.
            GetIPhysics()->ReleaseConvexMesh(fromBytes);
            GetIPhysics()->ReleaseConvexMesh(direct);
        }
        else
        {
            const PxTriangleMesh& a = *static_cast<PxTriangleMesh*>(fromBytes);
            const PxTriangleMesh& b = *static_cast<PxTriangleMesh*>(direct);
            ASSERT_EQ(a.getNbTriangles(), 12u);
            // Twelve triangles of three 16-bit indices take 12 * 6 = 72 bytes.
            EXPECT_EQ(std::memcmp(a.getTriangles(), b.getTriangles(), 12 * 6), 0);
            EXPECT_EQ(std::memcmp(a.getVertices(), b.getVertices(), a.getNbVertices() * sizeof(PxVec3)), 0);
            GetIPhysics()->ReleaseTriangleMesh(fromBytes);
            GetIPhysics()->ReleaseTriangleMesh(direct);
        }
        // Bytes cut short are refused.
        LogLines log;
        EXPECT_EQ(GetIPhysics()->CreateKitMeshFromCookedData(convex, bytes.data(), bytes.size() - 1), nullptr);
    }
}

TEST_F(MeshColliderTest, RaysOnAMeshColliderGiveTheTriangleAndItsTextureCoordinate)
{
    Mesh* mesh = Keep(PlateMesh(4));
    GameObject& go = Make("Floor", nullptr, nullptr, Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(go, *mesh);
    ASSERT_NE(collider.GetShape(), nullptr);
    SceneQueries& queries = GetPhysicsManager().GetSceneQueries();
    // Straight down into square (2, 2) of the plate (x 0..1, z 0..1 in world), past its diagonal:
    // the square's second triangle (b, c, d), the plate's triangle 2 * (2 * 4 + 2) + 1.
    RaycastHit hit;
    // Within its square the point is at (0.7, 0.6). The sum, 1.3, is greater than 1, which puts it
    // beyond the diagonal b-c and in the square's second triangle.
    ASSERT_TRUE(queries.Raycast(Ray(Vector3f(0.7f, 3, 0.6f), Vector3f(0, -1, 0)), 10.0f, hit, -1, 0));
    EXPECT_EQ(hit.collider, &collider);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-5f);
    EXPECT_EQ(hit.triangleIndex, 21);
    // The texture coordinate at the hit: the UV of the point, (x + 2, z + 2) on this plate.
    const Vector2f uv = CalculateRaycastTexCoord(&collider, hit.barycentricCoordinate, hit.point, hit.triangleIndex, 0);
    EXPECT_NEAR(uv.x, 2.7f, 1e-4f);
    EXPECT_NEAR(uv.y, 2.6f, 1e-4f);
    // Barycentric (0, 0) gives the triangle's first corner; a sphere gives (0, 0).
    uint32_t corners[3];
    ASSERT_TRUE(mesh->ExtractTriangle(21, corners));
    const Vector2f first = CalculateRaycastTexCoord(&collider, Vector2f(0, 0), hit.point, 21, 0);
    // A row holds five corners, so remainder and quotient by 5 give back a corner's x and z, which
    // are its UV. Triangle 21 is (13, 17, 18); its first corner, 13, gives (3, 2).
    EXPECT_EQ(first, Vector2f((float)(corners[0] % 5), (float)(corners[0] / 5)));
    GameObject& ball = Make("Ball", "SphereCollider", nullptr, Vector3f(9, 0, 0));
    EXPECT_EQ(CalculateRaycastTexCoord(&Get<SphereCollider>(ball), Vector2f(0.3f, 0.3f), Vector3f(9, 0.5f, 0), 0, 0), Vector2f(0, 0));
    RaycastHit ballHit;
    // The plate ends at x = 2, so this ray at x = 9 can meet only the sphere. A shape without
    // triangles reports index -1.
    ASSERT_TRUE(queries.Raycast(Ray(Vector3f(9, 3, 0), Vector3f(0, -1, 0)), 10.0f, ballHit, -1, 0));
    EXPECT_EQ(ballHit.triangleIndex, -1);
}

TEST_F(MeshColliderTest, ACubeDroppedOnAMeshColliderPlateRestsOnItsSurface)
{
    Mesh* mesh = Keep(PlateMesh(6));
    GameObject& plate = Make("Plate", nullptr, nullptr, Vector3f(0, 1, 0));
    AddMeshCollider(plate, *mesh);
    // The cube is placed off centre so that its bottom spans several triangles of the plate and
    // has to rest evenly across their shared edges.
    GameObject& cube = Make("Cube", "Rigidbody", "BoxCollider", Vector3f(0.4f, 3, -0.3f));
    // Starts above the cube's initial height of 3, so the first sample replaces it. The minimum is
    // taken at every step because the final height alone would hide a cube that sank in and was
    // pushed back out.
    float lowest = 10;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        lowest = std::min(lowest, Get<Rigidbody>(cube).GetPosition().y);
    }
    EXPECT_NEAR(Get<Rigidbody>(cube).GetPosition().y, 1.5f, 0.02f) << "its bottom on the plate's top";
    EXPECT_GT(lowest, 1.4f) << "it never sank through";
    EXPECT_LT(Magnitude(Get<Rigidbody>(cube).GetVelocity()), 0.05f) << "at rest";
}

TEST_F(MeshColliderTest, CastsAndOverlapsMeetAConcaveMeshCollider)
{
    Mesh* mesh = Keep(PlateMesh(4));
    GameObject& go = Make("Floor", nullptr, nullptr, Vector3f(0, 1, 0));
    MeshCollider& collider = AddMeshCollider(go, *mesh);
    SceneQueries& queries = GetPhysicsManager().GetSceneQueries();
    // A capsule of radius 0.25 with its two centres level at height 4, cast down onto the plate at y 1.
    RaycastHit hit;
    ASSERT_TRUE(queries.CapsuleCast(Vector3f(-0.5f, 4, 0.3f), Vector3f(0.5f, 4, 0.3f), 0.25f, Vector3f(0, -1, 0), 10.0f, hit, -1, 0));
    EXPECT_EQ(hit.collider, &collider);
    EXPECT_NEAR(hit.distance, 4.0f - 1.0f - 0.25f, 2e-3f);
    // The capsule lies level over a flat plate and touches several triangles at once, so any of
    // them may be reported.
    EXPECT_GE(hit.triangleIndex, 0) << "a triangle of the plate";
    // The sphere's centre is 0.2 above the plate, less than its radius of 0.25. In the next check
    // it is 0.3 above and misses.
    EXPECT_TRUE(queries.CheckSphere(Vector3f(0.2f, 1.2f, 0.1f), 0.25f, -1, 0));
    EXPECT_FALSE(queries.CheckSphere(Vector3f(0.2f, 1.3f, 0.1f), 0.25f, -1, 0));
    // The centre lies 0.1 below the surface, so overlap from underneath counts too. The sphere
    // sits on a grid corner where several triangles meet, yet the collider is listed once.
    EXPECT_EQ(queries.OverlapSphere(Vector3f(1.0f, 0.9f, -1.0f), 0.25f, -1, 0).size(), 1u);
}
}  // namespace
