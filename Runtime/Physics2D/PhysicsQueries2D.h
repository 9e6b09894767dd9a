#pragma once
// The 2D world's geometric queries: segments and rays (every collider along them, nearest hit per
// collider, sorted by fraction), point, circle and box overlaps (sorted by depth), and 3D rays
// through colliders standing at different depths. They read the Box2D world and never change it.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"

#include <box2d/box2d.h>

#include <cstdint>

class Collider2D;
class b2Body;

// One hit, in the field order of the managed struct.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

// The z of the collider's transform.
float GetColliderDepth2D(const Collider2D& collider);
// -infinity and +infinity become the lowest and highest float; an inverted range is swapped.
void NormalizeDepthRange2D(float& minDepth, float& maxDepth);

// What every query skips: hidden triggers, the ignored collider or body, fixtures without a collider
// or game object, layers outside the mask and depths outside the range.
struct QueryFilter2D
{
    uint32_t layerMask = 0xFFFFFFFFu;
    float minDepth = -3.4028235e38f;
    float maxDepth = 3.4028235e38f;
    const Collider2D* ignoredCollider = nullptr;
    const b2Body* ignoredBody = nullptr;
    bool hitTriggers = true;

    Collider2D* Accept(b2Fixture* fixture) const;
};

class RaycastQuery2D : public b2RayCastCallback
{
public:
    RaycastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, dynamic_array<RaycastHit2D>& results)
        : m_Filter(filter), m_Start(start), m_End(end), m_Results(results), m_First(0)
    {
    }
    // Appends this segment's hits to the results (sorted among themselves) and answers their count.
    int Run(bool forceStartCheck);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

private:
    QueryFilter2D m_Filter;
    Vector2f m_Start;
    Vector2f m_End;
    dynamic_array<RaycastHit2D>& m_Results;
    size_t m_First;
};

class OverlapQuery2D : public b2QueryCallback
{
public:
    enum Mode { kPoint, kShape };
    OverlapQuery2D(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results) : m_Filter(filter), m_Results(results) {}
    // The list is emptied, filled and sorted by depth; answers its count.
    int RunPoint(const Vector2f& point);
    int RunCircle(const Vector2f& centre, float radius);
    int RunBox(const Vector2f& centre, const Vector2f& size, float angleDegrees);
    bool ReportFixture(b2Fixture* fixture) override;

private:
    int Run(const b2AABB& box);

    QueryFilter2D m_Filter;
    dynamic_array<Collider2D*>& m_Results;
    Mode m_Mode = kPoint;
    b2Vec2 m_Point;
    const b2Shape* m_Shape = nullptr;
};

// Whether the shape (placed in world coordinates) overlaps the fixture's shape, child by child.
bool TestShapeOverlap2D(const b2Shape& shape, const b2Fixture& fixture);
