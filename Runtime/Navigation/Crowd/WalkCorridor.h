// A crowd member's path: the polygons from the one under the member to the one of its target, with
// the member's point on the first and the target point on the last. The crowd keeps it current as
// the member moves (the start follows it, shortcuts replace detours), reads the next corners from
// it, hands it new paths and advances it over off-mesh links.
#pragma once

#include "Navigation/Mesh/NavMeshQuery.h"

class WalkCorridor
{
public:
    static constexpr uint8_t kValid = 1;
    static constexpr uint8_t kPartial = 2;

    WalkCorridor() = default;
    ~WalkCorridor() { Release(); }
    WalkCorridor(const WalkCorridor&) = delete;
    WalkCorridor& operator=(const WalkCorridor&) = delete;

    bool Prepare(const TiledNavMesh* mesh, int step);
    void Release();
    void Restart(NavMeshPolyRef polygon, const float* point);
    void RestartEmpty();
    void SnapToTarget();
    // A path that does not fit a buffer that cannot grow is cut to the capacity and marked partial.
    NavMeshStatus AssignPath(const float* target, const NavMeshPolyRef* polygons, int n, bool partial, const NavMeshQuery& query);
    bool IsStale() const;
    void SetStale(bool on);
    void SetChangeStamp(uint32_t stamp) { m_ChangeStamp = stamp; }
    void SetValid(bool on) { m_Flags = uint8_t(on ? (m_Flags | kValid) : (m_Flags & ~kValid)); }
    bool RetargetInLastPolygon(NavMeshPolyRef polygon, const float* point);
    NavMeshStatus CollectCorners(float* outPoints, uint8_t* outFlags, NavMeshPolyRef* outPolygons, int* outCount, int maxCorners,
                                 const NavMeshQuery& query) const;
    void SlideTo(const float* point, NavMeshQuery& query, const NavMeshQueryFilter& filter);
    void ShortcutVisible(const float* point, const NavMeshQuery& query, const NavMeshQueryFilter& filter);
    bool RefineTopology(NavMeshQuery& query, const NavMeshQueryFilter& filter);
    bool EnterLink(NavMeshPolyRef link, float* outStart, float* outEnd, const NavMeshQuery& query);

    const float* Position() const { return m_Position; }
    const float* Target() const { return m_Target; }
    const NavMeshPolyRef* Polygons() const { return m_Polygons; }
    int Count() const { return m_Count; }
    int Capacity() const { return m_Capacity; }
    NavMeshPolyRef FirstPolygon() const { return m_Count > 0 ? m_Polygons[0] : 0; }
    NavMeshPolyRef LastPolygon() const { return m_Count > 0 ? m_Polygons[m_Count - 1] : 0; }
    uint8_t Flags() const { return m_Flags; }
    uint32_t ChangeStamp() const { return m_ChangeStamp; }
    void SetPosition(const float* p) { m_Position[0] = p[0], m_Position[1] = p[1], m_Position[2] = p[2]; }

    // The two merges, public for their tests: visited[0] is the old first polygon.
    void MergeMovedStart(const NavMeshPolyRef* visited, int n);
    void MergeShortcut(const NavMeshPolyRef* visited, int n);

private:
    bool FurthestCommon(const NavMeshPolyRef* visited, int n, int& outI, int& outJ) const;
    uint32_t MeshStamp() const { return m_Mesh != nullptr ? m_Mesh->OffMeshLinkChangeStamp() : 0; }

    float m_Position[3] = {0, 0, 0};
    float m_Target[3] = {0, 0, 0};
    const TiledNavMesh* m_Mesh = nullptr;
    NavMeshPolyRef* m_Polygons = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    int m_Step = 32;
    uint8_t m_Flags = 0;
    uint32_t m_ChangeStamp = 0;
};
