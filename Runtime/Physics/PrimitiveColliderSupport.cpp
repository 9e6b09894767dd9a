#include "Physics/PrimitiveColliderSupport.h"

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
    renderer->UpdateLocalAABB();
    bounds = renderer->GetLocalAABB();
    return true;
}

