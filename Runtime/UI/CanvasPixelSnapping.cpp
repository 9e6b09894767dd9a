/*
 * Tests screen points against rectangles and rounds UI points and rectangles to a canvas's pixel
 * grid. Both adjust functions fill a temporary Snapper: Setup gathers the matrices, grid origin,
 * scale and parent offset, and Snap may run only after Setup has returned true. If Setup refuses,
 * the input comes back unsnapped. The hit test takes the rectangle's four world corners and checks
 * them against a camera ray or, without a camera, as a flat quad in x and y.
 */
#include "UI/CanvasPixelSnapping.h"

#include "Math/Geometry/Intersection.h"
#include "Math/Matrix4x4.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/RectTransform.h"
#include "Rendering/Camera.h"
#include "UI/Canvas.h"

#include <algorithm>
#include <cmath>

namespace
{
// The corners run around the outline, so neighbours in the array share an edge and 0 to 2 is a
// diagonal. Both hit-test paths depend on this order.
void RectCorners(RectTransform& rect, Vector3f corners[4])
{
    const Rectf& r = rect.GetRect();
    corners[0] = rect.TransformPoint(Vector3f(r.x, r.y, 0.0f));
    corners[1] = rect.TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f));
    corners[2] = rect.TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f));
    corners[3] = rect.TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f));
}

// What snapping needs of a canvas; valid only when snapping applies.
struct Snapper
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    float ox = 0.0f;
    float oy = 0.0f;
    float scale = 0.0f;
    Vector3f offset = Vector3f(0, 0, 0);

    bool Setup(Transform& transform, UI::Canvas* canvas)
    {
        if (canvas == nullptr || canvas->GetRenderMode() == UI::kRenderModeWorld)
            return false;
        scale = GetRootCanvasScaleFactor(*canvas);
        // Snap and AccumulateSnapOffset both divide by the scale, so zero must be refused here.
        if (scale == 0.0f)
            return false;
        RectTransform* canvasRect = static_cast<RectTransform*>(canvas->GetGameObject().QueryComponentImplementation(kClassIDRectTransform));
        if (canvasRect == nullptr)
            return false;
        const Matrix4x4f worldToCanvas = canvasRect->GetWorldToLocalMatrix();
        const Matrix4x4f localToWorld = transform.GetLocalToWorldMatrix();
        // The right-hand matrix applies first: transform local space to world, then world to
        // canvas local space.
        MultiplyMatrices4x4(worldToCanvas, localToWorld, toCanvas);
        Matrix4x4f::Invert_Full(toCanvas, fromCanvas);
        const Rectf& r = canvasRect->GetRect();
        ox = r.x;
        oy = r.y;
        offset = AccumulateSnapOffset(&transform, canvasRect, scale);
        return true;
    }

    Vector3f Snap(const Vector3f& q) const
    {
        Vector3f c;
        toCanvas.PerspectiveMultiplyPoint3(q, c);
        // Rounds to the nearest grid line, halves upward, and returns to canvas units. With scale
        // 2 and ox 0, an x of 1.3 becomes 2.6, rounds to 3 and comes back as 1.5. The z value
        // passes through unrounded.
        c.x = (std::floor(c.x * scale - ox + 0.5f) + ox) / scale;
        c.y = (std::floor(c.y * scale - oy + 0.5f) + oy) / scale;
        Vector3f out;
        fromCanvas.PerspectiveMultiplyPoint3(c, out);
        return out;
    }
};
}  // namespace

float DistancePointToSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const float lengthSquared = Dot(d, d);
    // A segment of zero length would make the division below 0/0.
    if (lengthSquared == 0.0f)
        return Magnitude(p - a);
    // Below 0 or above 1 the projection falls outside the segment and the nearer end point counts.
    // For a = (0,0,0), b = (4,0,0) and p = (6,0,0), t is 24/16 = 1.5 and the distance to b is 2.
    const float t = Dot(p - a, d) / lengthSquared;
    if (t < 0.0f)
        return Magnitude(p - a);
    if (t > 1.0f)
        return Magnitude(p - b);
    return Magnitude(p - (a + d * t));
}

float DistanceToQuadEdges(const Vector3f corners[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % 4];
        // Even-odd crossing count. The first condition skips edges with equal y values, so the
        // division cannot be by zero, and it counts a vertex shared by two edges consistently.
        if ((p.y < b.y) != (p.y < a.y) && p.x < (p.y - b.y) * (a.x - b.x) / (a.y - b.y) + b.x)
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    const Vector3f point(p.x, p.y, 0.0f);
    float best = INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f a(corners[i].x, corners[i].y, 0.0f);
        const Vector3f b(corners[(i + 1) % 4].x, corners[(i + 1) % 4].y, 0.0f);
        best = std::min(best, DistancePointToSegment(point, a, b));
    }
    return best;
}

Vector3f AccumulateSnapOffset(Transform* t, Transform* stop, float scale)
{
    Vector3f v(0, 0, 0);
    // Starts at the parent and ends before stop, so neither t's own position nor the canvas's adds
    // to the offset.
    for (Transform* a = t != nullptr ? t->GetParent() : nullptr; a != nullptr && a != stop; a = a->GetParent())
    {
        const Vector3f local = a->GetLocalPosition();
        const float lx = local.x * scale;
        const float ly = local.y * scale;
        // Adds the shift that takes this parent to a whole pixel. With scale 2, a local x of 1.3
        // is 2.6 pixels and adds 0.4, or 0.2 after the final division. An exact half rounds down
        // here, unlike in Snap.
        v.x += std::floor(lx + 0.4999f) - lx;
        v.y += std::floor(ly + 0.4999f) - ly;
    }
    return v / scale;
}

bool RectangleContainsScreenPoint(const Vector2f& point, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    Vector3f corners[4];
    RectCorners(*rect, corners);
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(point);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) || IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    // Without a camera the world x and y are compared directly with the screen point.
    return DistanceToQuadEdges(corners, point) == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* transform, UI::Canvas* canvas)
{
    Snapper snapper;
    if (transform == nullptr || !snapper.Setup(*transform, canvas))
        return point;
    const Vector3f snapped = snapper.Snap(Vector3f(point.x + snapper.offset.x, point.y + snapper.offset.y, snapper.offset.z));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rect, UI::Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rect->GetRect();
    Snapper snapper;
    if (!snapper.Setup(*rect, canvas))
        return r;
    const Vector3f& off = snapper.offset;
    // Each side is snapped through its midpoint and on its own, so the size can change too. On an
    // unrotated grid with scale 1 and no offsets, x 0.4 and width 2.2 give sides 0 and 3, so the
    // width becomes 3.
    const Vector3f left = snapper.Snap(Vector3f(r.x, r.y + r.height / 2, 0) + off);
    const Vector3f bottom = snapper.Snap(Vector3f(r.x + r.width / 2, r.y, 0) + off);
    const Vector3f right = snapper.Snap(Vector3f(r.x + r.width, r.y + r.height / 2, 0) + off);
    const Vector3f top = snapper.Snap(Vector3f(r.x + r.width / 2, r.y + r.height, 0) + off);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
