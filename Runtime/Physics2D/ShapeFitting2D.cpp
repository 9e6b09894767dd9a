/*
 * Measures a game object's renderer in local space to give a collider its starting centre and half
 * size.
 */
#include "Physics2D/ShapeFitting2D.h"

#include "Objects/GameObjects/GameObject.h"
#include "Renderers/Renderer.h"

bool CalculateLocalBounds2D(GameObject& go, Vector2f& centre, Vector2f& extent)
{
    Renderer* renderer = static_cast<Renderer*>(go.QueryComponentImplementation(kClassIDRenderer));
    if (renderer == nullptr)
        return false;
    renderer->UpdateLocalAABB();
    const AABB bounds = renderer->GetLocalAABB();
    // All three extents must be zero to fail; a drawing flat on one axis still passes.
    if (bounds.GetExtent().x == 0.0f && bounds.GetExtent().y == 0.0f && bounds.GetExtent().z == 0.0f)
        return false;
    centre = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    extent = Vector2f(bounds.GetExtent().x, bounds.GetExtent().y);
    return true;
}
