#pragma once
// The records that carry query results between the navigation runtime and scripts: the native path
// behind the managed NavMeshPath, the 36-byte NavMeshHit and the 40-byte OffMeshLinkData that
// managed code reads as plain structures.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector3.h"
#include "Navigation/Mesh/NavMeshTypes.h"

#include <cstddef>

enum NavMeshPathStatus : int32_t
{
    kPathComplete = 0,
    kPathPartial = 1,
    kPathInvalid = 2
};

class NavMeshPath
{
public:
    NavMeshPath() : m_Polygons(kMemDynamicArray) {}

    // Room for n polygons, raised to the next multiple of 32.
    void ReservePolygons(size_t n) { m_Polygons.reserve((n + 31) & ~size_t(31)); }
    void SetPolygonCount(size_t n)
    {
        if (m_Polygons.capacity() < n)
            m_Polygons.reserve(n);
        m_Polygons.resize_uninitialized(n);
    }
    // Forgets the polygons; status, stamp and positions stay.
    void ClearCorners() { m_Polygons.resize_uninitialized(0); }

    int32_t GetChangeStamp() const { return m_ChangeStamp; }
    void SetChangeStamp(int32_t stamp) { m_ChangeStamp = stamp; }
    NavMeshPathStatus GetStatus() const { return m_Status; }
    void SetStatus(NavMeshPathStatus status) { m_Status = status; }
    size_t GetPolygonCount() const { return m_Polygons.size(); }
    const NavMeshPolyRef* GetPolygonData() const { return m_Polygons.data(); }
    NavMeshPolyRef* GetPolygonData() { return m_Polygons.data(); }
    size_t GetPolygonCapacity() const { return m_Polygons.capacity(); }
    const Vector3f& GetSourcePosition() const { return m_Source; }
    const Vector3f& GetTargetPosition() const { return m_Target; }
    void SetSourcePosition(const Vector3f& p) { m_Source = p; }
    void SetTargetPosition(const Vector3f& p) { m_Target = p; }

private:
    int32_t m_ChangeStamp = 0;
    NavMeshPathStatus m_Status = kPathInvalid;
    dynamic_array<NavMeshPolyRef> m_Polygons;
    Vector3f m_Source;
    Vector3f m_Target;
};

struct NavMeshHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;

    // What every query that finds nothing writes.
    void SetNothingFound();
};
static_assert(sizeof(NavMeshHit) == 36);
static_assert(offsetof(NavMeshHit, normal) == 12);
static_assert(offsetof(NavMeshHit, distance) == 24);
static_assert(offsetof(NavMeshHit, mask) == 28);
static_assert(offsetof(NavMeshHit, hit) == 32);

struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t instanceID;
    int32_t linkType;
    Vector3f startPosition;
    Vector3f endPosition;
};
static_assert(sizeof(OffMeshLinkData) == 40);
static_assert(offsetof(OffMeshLinkData, startPosition) == 16);
static_assert(offsetof(OffMeshLinkData, endPosition) == 28);
