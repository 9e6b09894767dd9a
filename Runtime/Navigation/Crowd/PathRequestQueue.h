// One slot for a sliced path search that advances by a budget of iterations per call, so that
// long searches spread over frames. It owns a query of its own, so the crowd's other queries never
// disturb a search in progress.
#pragma once

#include "Navigation/Mesh/NavMeshQuery.h"

class PathRequestQueue
{
public:
    PathRequestQueue();
    ~PathRequestQueue();
    PathRequestQueue(const PathRequestQueue&) = delete;
    PathRequestQueue& operator=(const PathRequestQueue&) = delete;

    bool Open(const TiledNavMesh* mesh, int step, int maxNodes);
    // 0 while the slot is busy; handles are 1, 2, ... and never 0.
    uint32_t Submit(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos,
                    const NavMeshQueryFilter& filter);
    void Advance(int iterations, int* outUsed);
    NavMeshStatus StatusOf(uint32_t handle) const;
    int ResultSize(uint32_t handle) const;
    NavMeshStatus TakeResult(uint32_t handle, NavMeshPolyRef* outPolygons, int* outCount, float* outEndPos, uint32_t* outStamp, int max);
    void Cancel() { FreeSlot(); }
    void Invalidate(uint32_t handle);

    NavMeshQuery* Query() const { return m_Query; }

private:
    void FreeSlot()
    {
        m_Handle = 0;
        m_Status = 0;
    }
    void Close();

    uint32_t m_Handle = 0;
    float m_StartPos[3] = {0, 0, 0};
    float m_EndPos[3] = {0, 0, 0};
    NavMeshPolyRef m_StartRef = 0, m_EndRef = 0;
    NavMeshPolyRef* m_Result = nullptr;
    int m_ResultCount = 0;
    int m_ResultCapacity = 0;
    NavMeshStatus m_Status = 0;
    int m_KeepAlive = 0;
    uint32_t m_ChangeStamp = 0;
    NavMeshQueryFilter m_Filter;
    uint32_t m_NextHandle = 1;
    int m_Step = 32;
    NavMeshQuery* m_Query = nullptr;
    const TiledNavMesh* m_Mesh = nullptr;
};
