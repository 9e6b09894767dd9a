// Queued one-off mesh draws as intermediate users of their mesh: bounds the mesh gets after the
// draw was queued reach the culling entry, and a mesh destroyed before rendering leaves a draw
// that adds no node.

#include "Foundation/Jobs/JobQueue.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererScene.h"
#include "Renderers/IntermediateRenderer.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <gtest/gtest.h>

namespace
{
class IntermediateDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateJobSystem("Intermediate Test Jobs", "Intermediate Worker", 1);
        CreateRendererScene();
        GameObject& go = CreateGameObject("Camera", "Camera", nullptr);
        camera = static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
        mesh = NewMesh();
    }
    void TearDown() override
    {
        camera->ClearIntermediateRenderers(0);
        GetRendererScene().ClearIntermediateRenderers();
        if (mesh != nullptr)
            DestroyMesh(mesh);
        DestroyObjectHighLevel(camera->GetGameObjectPtr());
        DestroyRendererScene();
        DestroyJobSystem();
    }
    // Three vertices around the point, one triangle.
    void SetTriangleAround(const Vector3f& c, float size)
    {
        const Vector3f v[3] = {c + Vector3f(-size, -size, 0), c + Vector3f(size, -size, 0), c + Vector3f(0, size, 0)};
        mesh->SetVertices(v, 3);
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, true);
    }
    int VisibleCameraIntermediates()
    {
        CullResults results;
        camera->Cull(results, false);
        return results.sceneCullingOutput.visible[kCameraIntermediateRenderers].size;
    }

    Camera* camera = nullptr;
    Mesh* mesh = nullptr;
};
}  // namespace

TEST_F(IntermediateDrawTest, BoundsTheMeshGetsAfterQueueingReachTheCulledEntry)
{
    // Queued while the mesh lies far to the side, outside the camera's view down +z.
    SetTriangleAround(Vector3f(200, 0, 10), 0.5f);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(0, 0, 5));
    MeshIntermediateRenderer* draw =
        DrawMeshIntermediate(matrix, mesh, PPtr<Material>(), 0, kShadowCastingOff, false, 0, camera);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(0, VisibleCameraIntermediates());

    // The mesh grows later in the frame (more vertices: the bounds are recalculated) and now
    // spans the view: the queued draw is not culled.
    const Vector3f grown[4] = {Vector3f(200, 0, 10), Vector3f(-200, 0, 10), Vector3f(0, 1, 10), Vector3f(0, -1, 10)};
    mesh->SetVertices(grown, 4);
    EXPECT_EQ(1, VisibleCameraIntermediates());
    const IntermediateRenderers& list = camera->GetIntermediateRenderers();
    ASSERT_EQ(1u, list.boundingBoxes.size());
    // The queued world bounds are the new local bounds under the draw's matrix.
    EXPECT_FLOAT_EQ(list.boundingBoxes[0].m_Center.z, 15.0f);
    EXPECT_FLOAT_EQ(list.boundingBoxes[0].m_Extent.x, 200.0f);
    EXPECT_FLOAT_EQ(draw->GetTransformInfoDoNotUpdate().localAABB.m_Extent.x, 200.0f);

    // Set bounds move it away again.
    mesh->SetBounds(AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1)));
    EXPECT_EQ(0, VisibleCameraIntermediates());
    EXPECT_FLOAT_EQ(list.boundingBoxes[0].m_Center.z, -45.0f);
}

// Setting a sub-mesh's bounds tells the mesh's queued draws once, as setting the mesh's bounds does:
// a draw queued while the mesh lay outside the view, whose mesh was then given bounds in the view
// without telling anyone, is culled with those bounds once a sub-mesh's bounds are set.
TEST_F(IntermediateDrawTest, SubMeshBoundsTellTheQueuedDrawsOnce)
{
    struct CountingUser : IntermediateMeshUser
    {
        int boundsChanged = 0;
        void OnAssetBoundsChanged() override { ++boundsChanged; }
        void OnAssetDeleted() override {}
    } counting;
    ListNode<IntermediateMeshUser> countingNode(&counting);
    SetTriangleAround(Vector3f(200, 0, 10), 0.5f);
    mesh->AddIntermediateUser(countingNode);
    MeshIntermediateRenderer* draw = DrawMeshIntermediate(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, kShadowCastingOff, false, 0, camera);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(0, VisibleCameraIntermediates());

    mesh->SetLocalAABB(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    EXPECT_EQ(0, VisibleCameraIntermediates()) << "the bounds stored without a word leave the queued bounds as they were";
    EXPECT_EQ(0, counting.boundsChanged);

    mesh->SetBounds(0, AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(1, counting.boundsChanged);
    EXPECT_EQ(1, VisibleCameraIntermediates()) << "the queued draw took the mesh's bounds again";
    EXPECT_FLOAT_EQ(camera->GetIntermediateRenderers().boundingBoxes[0].m_Center.z, 10.0f);
    mesh->SetBounds(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    EXPECT_EQ(2, counting.boundsChanged);
    countingNode.RemoveFromList();
}

TEST_F(IntermediateDrawTest, AMeshDestroyedBeforeRenderingLeavesADrawWithoutMesh)
{
    SetTriangleAround(Vector3f(0, 0, 10), 1.0f);
    MeshIntermediateRenderer* first =
        DrawMeshIntermediate(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, kShadowCastingOff, false, 0, camera);
    MeshIntermediateRenderer* second =
        DrawMeshIntermediate(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, kShadowCastingOff, false, 0, nullptr);
    EXPECT_EQ(1, VisibleCameraIntermediates());
    int users = 0;
    for (ListNode<IntermediateMeshUser>* n = mesh->GetIntermediateUserList().First(); n != mesh->GetIntermediateUserList().End();
         n = n->GetNext())
        ++users;
    EXPECT_EQ(2, users);
    // A cleared camera list deletes its draw, which leaves the mesh's list.
    camera->ClearIntermediateRenderers(0);
    EXPECT_EQ(mesh->GetIntermediateUserList().First()->GetData(), static_cast<IntermediateMeshUser*>(second));
    (void)first;

    DestroyMesh(mesh);
    mesh = nullptr;
    EXPECT_EQ(nullptr, second->GetMesh());
    RenderNodeQueue queue(kMemTempJobAlloc);
    DeprecatedSourceData source = {};
    EXPECT_EQ(0xFFFFFFFFu, second->AddAsRenderNode(queue, source));
}

// The cached world bounds are the queued local bounds under the draw's matrix (the mesh's box
// centred at (1, 2, 3) with extents (0.5, 0.5, 0) moved by (0, 0, 5)), the same box the culling
// list holds, and they follow the mesh's later bounds.
TEST_F(IntermediateDrawTest, TheCachedWorldBoundsAreTheQueuedBoxUnderTheMatrix)
{
    SetTriangleAround(Vector3f(1, 2, 3), 0.5f);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(0, 0, 5));
    MeshIntermediateRenderer* draw = DrawMeshIntermediate(matrix, mesh, PPtr<Material>(), 0, kShadowCastingOff, false, 0, camera);
    ASSERT_NE(draw, nullptr);
    const AABB& cached = draw->GetCachedWorldAABB();
    EXPECT_EQ(&cached, &draw->GetTransformInfoDoNotUpdate().worldAABB);
    EXPECT_FLOAT_EQ(cached.m_Center.x, 1.0f);
    EXPECT_FLOAT_EQ(cached.m_Center.y, 2.0f);
    EXPECT_FLOAT_EQ(cached.m_Center.z, 8.0f);
    EXPECT_FLOAT_EQ(cached.m_Extent.x, 0.5f);
    EXPECT_FLOAT_EQ(cached.m_Extent.y, 0.5f);
    EXPECT_FLOAT_EQ(cached.m_Extent.z, 0.0f);
    const IntermediateRenderers& list = camera->GetIntermediateRenderers();
    ASSERT_EQ(1u, list.boundingBoxes.size());
    EXPECT_EQ(list.boundingBoxes[0].m_Center, cached.m_Center);
    mesh->SetBounds(AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1)));
    EXPECT_FLOAT_EQ(draw->GetCachedWorldAABB().m_Center.z, -45.0f);
}
