#pragma once

// Job groups the device waits for: ExecuteAsync's dependency and the groups that SyncAsyncJobs
// waits for (fences of the foundation's job queue).

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"

typedef JobGroupID GfxJobDependency;

inline void WaitForGfxJobDependency(GfxJobDependency dependency)
{
    if (!dependency.IsEmpty())
        SyncFence(dependency);
}

class GfxJobGroupList
{
public:
    void Add(GfxJobDependency group) { m_Groups.push_back(group); }
    void WaitForAll()
    {
        for (size_t i = 0; i < m_Groups.size(); ++i)
            WaitForGfxJobDependency(m_Groups[i]);
        m_Groups.clear();
    }
    bool IsEmpty() const { return m_Groups.empty(); }

private:
    dynamic_array<JobGroupID> m_Groups;  // label "DynamicArray"
};
