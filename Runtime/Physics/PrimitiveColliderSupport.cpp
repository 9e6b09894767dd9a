#include "Physics/PrimitiveColliderSupport.h"

#include "Math/Geometry/Intersection.h"
#include "Math/Matrix4x4.h"
#include "Physics/Collider.h"
#include "Renderers/Renderer.h"

bool CalculateLocalAABB(GameObject& go, AABB& bounds)
{
    Renderer* renderer = static_cast<Renderer*>(go.QueryComponentImplementation(kClassIDRenderer));
    if (renderer == nullptr)
    {
        bounds = AABB(Vector3f::zero, Vector3f::zero);
        return false;
    }
    // Brings the cached matrix and bounds up to date when either is dirty.
    const TransformInfo& info = renderer->GetTransformInfo();
    if (info.localAABB.GetExtent() == Vector3f::zero)
    {
        bounds = AABB(Vector3f::zero, Vector3f::zero);
        return false;
    }
    // The renderer's bounds in the space of the transform it draws with (the object's own, or the
    // static batch root's), which is not its own local space when its world matrix differs.
    Matrix4x4f toTransformSpace;
    MultiplyMatrices4x4(renderer->GetTransform().GetWorldToLocalMatrix(), info.worldMatrix, toTransformSpace);
    TransformAABB(info.localAABB, toTransformSpace, bounds);
    return true;
}
