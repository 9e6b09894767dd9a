#pragma once

// Job groups the device waits for (ExecuteAsync's dependency, SyncAsyncJobs' list). A group is
// given as the job system's handle together with the function that waits for it, so the device
// layer needs no knowledge of the job queue.

#include <vector>

struct GfxJobDependency
{
    void (*wait)(void* group) = nullptr;
    void* group = nullptr;

    bool IsSet() const { return wait != nullptr && group != nullptr; }
};

inline void WaitForGfxJobDependency(const GfxJobDependency& dependency)
{
    if (dependency.IsSet())
        dependency.wait(dependency.group);
}

class GfxJobGroupList
{
public:
    void Add(const GfxJobDependency& group) { m_Groups.push_back(group); }
    void WaitForAll()
    {
        for (const GfxJobDependency& group : m_Groups)
            WaitForGfxJobDependency(group);
        m_Groups.clear();
    }
    bool IsEmpty() const { return m_Groups.empty(); }

private:
    std::vector<GfxJobDependency> m_Groups;
};
