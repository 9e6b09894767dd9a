/*
 * Forwards each bounds request to one installed function pointer and turns a null pointer, a
 * failed call or an empty extent into false.
 */
#include "Navigation/NavigationLocalBounds.h"

namespace
{
NavigationLocalBoundsFunction gLocalBounds = nullptr;
}

void SetNavigationLocalBoundsFunction(NavigationLocalBoundsFunction function) { gLocalBounds = function; }

bool CalculateNavigationLocalBounds(GameObject& go, AABB& bounds)
{
    if (gLocalBounds != nullptr && gLocalBounds(go, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // One positive half size is enough, so a flat box with extent (1, 1, 0) still counts.
        if (e.x > 0.0f || e.y > 0.0f || e.z > 0.0f)
            return true;
    }
    bounds = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}
