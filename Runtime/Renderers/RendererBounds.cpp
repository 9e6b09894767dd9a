/*
 * Fetches a game object's renderer and reports its world box with a found flag; the by-value form
 * drops that flag, relying on the box being written on both paths.
 */
#include "Renderers/RendererBounds.h"

#include "Objects/GameObjects/GameObject.h"
#include "Renderers/Renderer.h"

bool GetRendererWorldAABB(const GameObject& go, AABB& bounds)
{
    Renderer* renderer = static_cast<Renderer*>(go.QueryComponentImplementation(kClassIDRenderer));
    if (renderer != nullptr)
    {
        const AABB& world = renderer->GetWorldAABB();
        // A box flat on one axis still passes.
        if (world.GetExtent() != Vector3f::zero)
        {
            bounds = world;
            return true;
        }
    }
    bounds = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

AABB GetRendererWorldAABB(const GameObject& go)
{
    AABB bounds;
    GetRendererWorldAABB(go, bounds);
    return bounds;
}
