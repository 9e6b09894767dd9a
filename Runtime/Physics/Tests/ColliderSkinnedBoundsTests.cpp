// A primitive added beside a renderer whose world matrix is not its object's: a skinned renderer draws
// from its root bone (a child placed, turned and scaled apart), so its local bounds are in the root's
// space, and the collider takes them in the object's own space. The reference is computed here from
// the eight corners of the renderer's cached bounds taken through the root's placement (its world
// position and rotation, checked against the renderer's matrix) and back through the object's.
#include "GameManagers/GameObjectUtility.h"
#include "Math/Quaternion.h"
#include "Math/Matrix4x4.h"
#include "Math/Rotations.h"
#include "Physics/BoxCollider.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>

namespace
{
Vector3f Rotate(const Quaternionf& q, const Vector3f& v) { return RotateVectorByQuat(q, v); }
Quaternionf Conjugated(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
}  // namespace

TEST_F(PhysicsTest, PrimitivesBesideASkinnedRendererFitItsBoundsInTheObjectsSpace)
{
    GameObject& go = Make("Skinned", "SkinnedMeshRenderer");
    Transform& object = *go.QueryComponentTransform();
    const Vector3f objectPosition(5, -2, 7);
    const Quaternionf objectRotation = EulerToQuaternion(Vector3f(0.3f, 0.7f, -0.2f));
    const Vector3f objectScale(2, 3, 0.5f);
    object.SetPosition(objectPosition);
    object.SetLocalRotation(objectRotation);
    object.SetLocalScale(objectScale);
    GameObject& rootObject = Make("Root");
    Transform& root = *rootObject.QueryComponentTransform();
    ASSERT_TRUE(root.SetParent(&object, Transform::kLocalPositionStays));
    root.SetLocalPosition(Vector3f(1.0f, -0.5f, 2.0f));
    root.SetLocalRotation(EulerToQuaternion(Vector3f(-0.4f, 1.1f, 0.25f)));
    SkinnedMeshRenderer& renderer = Get<SkinnedMeshRenderer>(go);
    renderer.SetRootBone(PPtr<Transform>(&root));
    const AABB local(Vector3f(0.5f, 1.0f, -0.25f), Vector3f(1.0f, 0.5f, 0.75f));
    renderer.SetLocalAABB(local);
    renderer.BoundsChanged();

    // The renderer's cached bounds (the root's scale, which the skinned vertices carry, applied to the
    // bounds given) and the matrix it draws with: the root's world position and rotation.
    const TransformInfo& info = renderer.GetTransformInfo();
    const Vector3f rootPosition = root.GetPosition();
    const Quaternionf rootRotation = root.GetRotation();
    Matrix4x4f rootPlacement;
    rootPlacement.SetTR(rootPosition, rootRotation);
    for (int i = 0; i < 16; ++i)
        ASSERT_NEAR(rootPlacement.GetPtr()[i], info.worldMatrix.GetPtr()[i], 1e-5f) << i;
    // Its corners in the world through the root's placement, then in the object's space (the
    // object's inverse placement, scale included).
    const AABB cached = info.localAABB;
    Vector3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f e = cached.GetExtent();
        const Vector3f corner = cached.GetCenter() + Vector3f(i & 1 ? e.x : -e.x, i & 2 ? e.y : -e.y, i & 4 ? e.z : -e.z);
        const Vector3f world = rootPosition + Rotate(rootRotation, corner);
        Vector3f inObject = Rotate(Conjugated(objectRotation), world - objectPosition);
        inObject = Vector3f(inObject.x / objectScale.x, inObject.y / objectScale.y, inObject.z / objectScale.z);
        lo = Vector3f(std::min(lo.x, inObject.x), std::min(lo.y, inObject.y), std::min(lo.z, inObject.z));
        hi = Vector3f(std::max(hi.x, inObject.x), std::max(hi.y, inObject.y), std::max(hi.z, inObject.z));
    }
    const Vector3f centre = (lo + hi) * 0.5f, size = hi - lo;
    // The root's placement moves the bounds: a collider that took the cached bounds as they are would
    // be far from these.
    ASSERT_GT(std::fabs(centre.x - cached.GetCenter().x) + std::fabs(centre.y - cached.GetCenter().y) + std::fabs(centre.z - cached.GetCenter().z), 0.5f);

    AddComponentsByName(go, "BoxCollider", "SphereCollider", nullptr);
    const BoxCollider& box = Get<BoxCollider>(go);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(box.GetSize()[axis], size[axis], 1e-4f) << axis;
        EXPECT_NEAR(box.GetCenter()[axis], centre[axis], 1e-4f) << axis;
        EXPECT_NEAR(Get<SphereCollider>(go).GetCenter()[axis], centre[axis], 1e-4f) << axis;
    }
    // The root goes first, on its own: the object's destruction would take it along.
    DestroyObjectHighLevel(&rootObject);
    objects.erase(std::find(objects.begin(), objects.end(), &rootObject));
}
