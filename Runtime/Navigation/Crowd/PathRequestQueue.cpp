/*
 * Carries one path request from submission to collection in a single slot. Submit records it,
 * Advance starts the search, spends the iteration budget on it and stores the finished path, and
 * TakeResult copies that out and frees the slot. Handle 0 marks a free slot and status 0 a request
 * not yet begun, so the calls that take a handle compare it first.
 */
#include "Navigation/Crowd/PathRequestQueue.h"

#include <cstring>

namespace
{
constexpr NavMeshStatus kDetailBits = 0x00FFFFFFu;
}

PathRequestQueue::PathRequestQueue()
{
    for (float& c : m_Filter.areaCost)
        c = 1.0f;
    m_Filter.includeMask = 0xFFFFFFFFu;
}

PathRequestQueue::~PathRequestQueue() { Close(); }

void PathRequestQueue::Close()
{
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    NavMeshFree(m_Result);
    m_Result = nullptr;
    m_ResultCapacity = m_ResultCount = 0;
}

bool PathRequestQueue::Open(const TiledNavMesh* mesh, int step, int maxNodes)
{
    Close();
    m_Mesh = mesh;
    m_Query = CreateNavMeshQuery(mesh, maxNodes);
    m_Step = step > 0 ? step : 1;
    // Any request held is dropped, but m_NextHandle runs on, so handles from before a reopen do
    // not match the new ones that follow.
    FreeSlot();
    m_Result = static_cast<NavMeshPolyRef*>(NavMeshAlloc(sizeof(NavMeshPolyRef) * size_t(m_Step)));
    if (m_Query == nullptr || m_Result == nullptr)
    {
        Close();
        return false;
    }
    m_ResultCapacity = m_Step;
    return true;
}

uint32_t PathRequestQueue::Submit(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos,
                                  const NavMeshQueryFilter& filter)
{
    if (m_Handle != 0)
        return 0;
    m_Handle = m_NextHandle;
    m_NextHandle = m_NextHandle == 0xFFFFFFFFu ? 1u : m_NextHandle + 1u;
    std::memcpy(m_StartPos, startPos, sizeof(m_StartPos));
    std::memcpy(m_EndPos, endPos, sizeof(m_EndPos));
    m_StartRef = startRef;
    m_EndRef = endRef;
    m_Filter = filter;
    m_Status = 0;
    m_ResultCount = 0;
    m_KeepAlive = 0;
    return m_Handle;
}

void PathRequestQueue::Advance(int iterations, int* outUsed)
{
    if (outUsed != nullptr)
        *outUsed = 0;
    if (m_Handle == 0 || m_Query == nullptr)
        return;
    int left = iterations;
    if (NavMeshStatusSucceeded(m_Status) || NavMeshStatusFailed(m_Status))
    {
        // A finished result that nobody takes survives two more Advance calls and is freed on the
        // third, so it cannot block Submit for ever.
        if (++m_KeepAlive > 2)
            FreeSlot();
        return;
    }
    if (m_Status == 0)
    {
        m_Status = m_Query->BeginPathSearch(m_StartRef, m_EndRef, m_StartPos, m_EndPos, m_Filter);
        // Taken as the search starts, so that link changes during later slices can show up as a
        // different stamp.
        m_ChangeStamp = m_Mesh != nullptr ? m_Mesh->OffMeshLinkChangeStamp() : 0;
    }
    if (NavMeshStatusInProgress(m_Status))
    {
        int done = 0;
        m_Status = m_Query->ContinuePathSearch(left, &done);
        left -= done;
    }
    if (NavMeshStatusSucceeded(m_Status))
    {
        // Finishing replaces the status, so the search's own detail bits are saved here and merged
        // back below.
        const NavMeshStatus searchDetail = m_Status & kDetailBits;
        int n = 0;
        NavMeshStatus status = m_Query->FinishPathSearch(&n);
        if (NavMeshStatusSucceeded(status) && n > m_ResultCapacity)
        {
            // Rounded up to whole steps: 70 polygons with a step of 32 get 96. If growing fails,
            // the old buffer and capacity stand and limit the copy.
            const int capacity = (n + m_Step - 1) / m_Step * m_Step;
            if (void* grown = NavMeshRealloc(m_Result, sizeof(NavMeshPolyRef) * size_t(capacity)))
            {
                m_Result = static_cast<NavMeshPolyRef*>(grown);
                m_ResultCapacity = capacity;
            }
        }
        if (NavMeshStatusSucceeded(status))
            status = m_Query->CopyPathResult(m_Result, &m_ResultCount, m_ResultCapacity);
        m_Status = status | searchDetail;
    }
    if (outUsed != nullptr)
        *outUsed = iterations - left;
}

NavMeshStatus PathRequestQueue::StatusOf(uint32_t handle) const
{
    return handle != 0 && handle == m_Handle ? m_Status : kStatusFailure;
}

int PathRequestQueue::ResultSize(uint32_t handle) const { return handle != 0 && handle == m_Handle ? m_ResultCount : 0; }

// Success means only that the handle matched. How the search ended has to be read through StatusOf
// beforehand, because this call frees the slot.
NavMeshStatus PathRequestQueue::TakeResult(uint32_t handle, NavMeshPolyRef* outPolygons, int* outCount, float* outEndPos,
                                           uint32_t* outStamp, int max)
{
    if (handle == 0 || handle != m_Handle)
        return kStatusFailure;
    const int n = m_ResultCount < max ? m_ResultCount : max;
    if (n > 0)
        std::memcpy(outPolygons, m_Result, sizeof(NavMeshPolyRef) * size_t(n));
    *outCount = n;
    std::memcpy(outEndPos, m_EndPos, sizeof(m_EndPos));
    *outStamp = NavMeshStatusDetail(m_Status, kStatusOutOfNodes) ? 0u : m_ChangeStamp;
    const NavMeshStatus detail = m_Status & kDetailBits;
    FreeSlot();
    return kStatusSuccess | detail;
}

void PathRequestQueue::Invalidate(uint32_t handle)
{
    if (handle != 0 && handle == m_Handle && NavMeshStatusInProgress(m_Status))
        m_ChangeStamp = 0;
}
