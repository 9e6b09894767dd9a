// Projectors: defaults and the render queue they are filed under, the consistency repairs, the
// projector, distance and clip matrices, receivers by frustum and ignored layers, and the render
// manager's projector list.
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Lighting/Projector.h"
#include "Shaders/Materials/Material.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
Projector& NewProjector()
{
    GameObject& go = CreateGameObject("Projector", "Transform", "Projector", nullptr);
    return *static_cast<Projector*>(go.QueryComponentImplementation(kClassIDProjector));
}

Vector4f Row(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                    m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}
}  // namespace

TEST(Projector, DefaultsAndTheQueueWithoutAMaterial)
{
    Projector& p = NewProjector();
    p.Reset();
    EXPECT_FALSE(p.GetOrthographic());
    EXPECT_EQ(60.0f, p.GetFieldOfView());
    EXPECT_EQ(1.0f, p.GetAspectRatio());
    EXPECT_EQ(0.1f, p.GetNearClipPlane());
    EXPECT_EQ(100.0f, p.GetFarClipPlane());
    EXPECT_EQ(10.0f, p.GetOrthographicSize());
    EXPECT_EQ(0u, p.GetIgnoreLayers());
    EXPECT_EQ(2501, p.CalculateRenderQueue());
    // Enabled on an active object it is in the render manager's list at that queue.
    const auto& list = GetRenderManager().GetProjectors();
    bool found = false;
    for (const auto& entry : list)
        found |= entry.second == &p && entry.first == 2501;
    EXPECT_TRUE(found);
    p.SetEnabled(false);
    for (const auto& entry : list)
        EXPECT_NE(&p, entry.second);
    // Without a material no node is added.
    RenderNodeQueue queue(kMemTempAlloc);
    EXPECT_FALSE(p.AddRenderNode(queue, 0xFFFFFFFFu));
    DestroyObjectHighLevel(p.GetGameObjectPtr());
}

TEST(Projector, ConsistencyRepairsDegenerateFrustums)
{
    Projector& p = NewProjector();
    p.SetOrthographic(true);
    p.SetNearClipPlane(5.0f);
    p.SetFarClipPlane(5.0f);
    EXPECT_FLOAT_EQ(5.01f, p.GetFarClipPlane());
    p.SetFarClipPlane(4.995f);
    EXPECT_FLOAT_EQ(4.99f, p.GetFarClipPlane());
    p.SetOrthographic(false);
    p.SetNearClipPlane(0.0f);
    p.SetFarClipPlane(0.0f);
    EXPECT_FLOAT_EQ(0.01f, p.GetNearClipPlane());
    EXPECT_FLOAT_EQ(0.02f, p.GetFarClipPlane());
    p.SetFieldOfView(0.0f);
    EXPECT_EQ(1e-8f, p.GetFieldOfView());
    p.SetAspectRatio(-1e-9f);
    EXPECT_EQ(-1e-8f, p.GetAspectRatio());
    DestroyObjectHighLevel(p.GetGameObjectPtr());
}

TEST(Projector, MatricesMapTheFrustumToTextureDepthAndClipRanges)
{
    Projector& p = NewProjector();
    p.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    p.SetNearClipPlane(1.0f);
    p.SetFarClipPlane(21.0f);
    ProjectorMatrices m;
    p.ComputeMatrices(m);
    // A point on the axis 11 units ahead (the projector looks down its +z).
    const Vector3f ahead(1, 2, 3 + 11);
    const Vector4f uv = Row(m.projector, ahead);
    EXPECT_NEAR(0.5f, uv.x / uv.w, 1e-5f);
    EXPECT_NEAR(0.5f, uv.y / uv.w, 1e-5f);
    EXPECT_NEAR(11.0f / 21.0f, Row(m.distance, ahead).x, 1e-5f);
    EXPECT_NEAR(10.0f / 20.0f, Row(m.clip, ahead).x, 1e-5f);
    // The frustum's right edge at depth 11: tan 30° × 11 to the side maps to u = 1.
    const Vector3f edge(1 + std::tan(3.14159265f / 6.0f) * 11.0f, 2, 3 + 11);
    const Vector4f e = Row(m.projector, edge);
    EXPECT_NEAR(1.0f, e.x / e.w, 1e-4f);
    DestroyObjectHighLevel(p.GetGameObjectPtr());
}

TEST(Projector, ReceiversAreTheSceneNodesInsideTheFrustum)
{
    Projector& p = NewProjector();
    ProjectorMatrices m;
    p.ComputeMatrices(m);
    Plane planes[6];
    ExtractProjectionPlanes(m.worldToClip, planes);
    RenderNodeQueue queue(kMemTempAlloc);
    queue.Resize(4);
    const Vector3f centres[4] = {Vector3f(0, 0, 10), Vector3f(0, 0, -10), Vector3f(50, 0, 10), Vector3f(0, 0, 50)};
    for (uint32_t i = 0; i < 4; ++i)
    {
        RenderNode& node = queue.GetNode(i);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.nodeKind = kRenderNodeRenderer;
        node.rendererData.m_TransformInfo.worldAABB = AABB(centres[i], Vector3f(1, 1, 1));
    }
    queue.SetNodeCounts(4, 0);
    std::vector<uint32_t> receivers;
    CollectProjectorReceivers(queue, planes, 0u, receivers);
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), receivers);
    // Objects on an ignored layer (layer 0 here) receive nothing.
    CollectProjectorReceivers(queue, planes, 1u, receivers);
    EXPECT_TRUE(receivers.empty());
    queue.Resize(0);
    DestroyObjectHighLevel(p.GetGameObjectPtr());
}

TEST(Projector, TheQueueFollowsTheMaterialWhenEnabledAndIsKeptAfterAChange)
{
    Material* geometry = NewObject<Material>();
    geometry->Reset();
    geometry->SetCustomRenderQueue(2000);
    Material* transparent = NewObject<Material>();
    transparent->Reset();
    transparent->SetCustomRenderQueue(3000);
    Projector& p = NewProjector();
    auto queueInList = [&p]() {
        for (const auto& entry : GetRenderManager().GetProjectors())
            if (entry.second == &p)
                return entry.first;
        return -1;
    };
    struct Case
    {
        Material* material;
        int queue;
    };
    // A geometry-queue material sorts the projector after the opaque objects at 2501.
    const Case cases[] = {{geometry, 2501}, {transparent, 3000}, {nullptr, 2501}};
    for (const Case& c : cases)
    {
        p.SetEnabled(false);
        p.SetMaterial(c.material);
        p.SetEnabled(true);
        EXPECT_EQ(c.queue, p.CalculateRenderQueue());
        EXPECT_EQ(c.queue, queueInList());
    }
    // Changing the material of an enabled projector keeps its place until it is enabled again.
    p.SetMaterial(transparent);
    EXPECT_EQ(2501, queueInList());
    p.SetEnabled(false);
    p.SetEnabled(true);
    EXPECT_EQ(3000, queueInList());
    DestroyObjectHighLevel(p.GetGameObjectPtr());
    DestroySingleObject(transparent);
    DestroySingleObject(geometry);
}
