// Culling groups culled in jobs: the spheres of all groups laid end to end and cut into slices
// over the jobs give the states and the events (in their order) of the group-by-group loop on the
// main thread, for every worker count; the jobs follow the occlusion query, whose buffer then
// decides visibility.

#include "CullingTestSupport.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Math/Rotations.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/CullingGroup.h"
#include "Rendering/Culling/CullingParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
const int kCamera = 101;
const int kOtherCamera = 202;

// A perspective camera at a position with a rotation (60 degrees, aspect 1.5, near 0.3, far 300).
CullingParameters ViewFrom(const Vector3f& position, const Vector3f& euler)
{
    Matrix4x4f projection, view, flip, worldToCamera, worldToClip;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 300.0f);
    view.SetTRInverse(position, EulerToQuaternion(euler));
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(flip, view, worldToCamera);
    MultiplyMatrices4x4(projection, worldToCamera, worldToClip);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    CullingParameters parameters;
    parameters.SetCullingPlanes(planes, 6);
    return parameters;
}

struct GroupSetup
{
    int sphereCount;
    std::vector<float> distances;
    int targetCamera;
    Vector3f reference;
};

// One set of groups over its own copies of the spheres, recording every event call as
// (group, count, then index, previous, current per event).
struct GroupSet
{
    struct Tag
    {
        GroupSet* set;
        int group;
    };
    std::vector<std::vector<BoundingSphere>> spheres;
    std::vector<CullingGroup*> groups;
    std::vector<Tag> tags;
    std::vector<int> log;

    GroupSet(const std::vector<GroupSetup>& setups, const std::vector<std::vector<BoundingSphere>>& source) : spheres(source)
    {
        tags.reserve(setups.size());
        for (size_t g = 0; g < setups.size(); ++g)
        {
            CullingGroup* group = QORVA_NEW(CullingGroup, kMemCulling)(nullptr);
            tags.push_back(Tag{this, (int)g});
            group->SetEventListener(Listen, &tags.back());
            group->SetBoundingSphereArray(spheres[g].data(), (int)spheres[g].size());
            group->SetBoundingDistances(setups[g].distances.empty() ? nullptr : setups[g].distances.data(), (int)setups[g].distances.size());
            group->SetTargetCamera(setups[g].targetCamera);
            group->SetDistanceReferencePoint(setups[g].reference);
            group->SetEnabled(false);
            groups.push_back(group);
        }
    }
    ~GroupSet()
    {
        for (CullingGroup* group : groups)
            CullingGroup::Destroy(group);
    }
    void SetEnabled(bool enabled)
    {
        for (CullingGroup* group : groups)
            group->SetEnabled(enabled);
    }
    std::vector<uint8_t> States() const
    {
        std::vector<uint8_t> states;
        for (CullingGroup* group : groups)
            for (int i = 0; i < group->GetBoundingSphereCount(); ++i)
                states.push_back(group->GetState(i));
        return states;
    }
    static void Listen(void* userData, CullingGroup&, const CullingGroupEvent* events, int count)
    {
        Tag& tag = *static_cast<Tag*>(userData);
        std::vector<int>& log = tag.set->log;
        log.push_back(tag.group);
        log.push_back(count);
        for (int e = 0; e < count; ++e)
        {
            log.push_back(events[e].index);
            log.push_back(events[e].previousState);
            log.push_back(events[e].currentState);
        }
    }
};

struct WorkerScope
{
    explicit WorkerScope(int workers)
    {
        if (workers >= 0)
            CreateJobSystem("Culling Group Jobs", "Culling Group Worker", workers);
    }
    ~WorkerScope()
    {
        if (JobSystemExists())
            DestroyJobSystem();
    }
};
}  // namespace

// 10,000 seeded random spheres in five groups of odd sizes (tails of one to three spheres): bands
// with a finite last distance (beyond it invisible), with +infinity last, none, distances only for
// another camera's group, and a group of one sphere. Every camera position culled in jobs gives
// the states and the event calls, in their order, of the main-thread loop; with workers the
// slices run over several jobs and groups span jobs.
TEST(CullingGroupJobs, JobsGiveTheMainThreadStatesAndEventsOnTenThousandSpheres)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<GroupSetup> setups = {
        {6001, {5.0f, 20.0f, 60.0f, 60.0f, 120.0f}, kCamera, Vector3f(0, 0, 0)},
        {2498, {10.0f, infinity}, kCamera, Vector3f(10, 0, 10)},
        {997, {}, kCamera, Vector3f(0, 0, 0)},
        {503, {30.0f, 90.0f}, kOtherCamera, Vector3f(-5, 2, 0)},
        {1, {15.0f}, kCamera, Vector3f(0, 0, 0)},
    };
    std::mt19937 random(20261231);
    std::uniform_real_distribution<float> coordinate(-150.0f, 150.0f), radius(0.0f, 4.0f);
    std::vector<std::vector<BoundingSphere>> spheres;
    int total = 0;
    for (const GroupSetup& setup : setups)
    {
        spheres.emplace_back();
        for (int i = 0; i < setup.sphereCount; ++i)
            spheres.back().push_back(BoundingSphere{Vector3f(coordinate(random), coordinate(random), coordinate(random)), radius(random)});
        total += setup.sphereCount;
    }
    ASSERT_EQ(10000, total);
    // Ties: spheres of radius 0 lying exactly at the first group's distances (a distance equal to
    // the measure is not below it) in front of the first camera.
    const float ties[] = {5.0f, 20.0f, 60.0f, 120.0f};
    for (int i = 0; i < 64; ++i)
        spheres[0][(size_t)i * 7] = BoundingSphere{Vector3f(0.0f, 0.0f, ties[i % 4]), 0.0f};
    const CullingParameters views[] = {
        ViewFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
        ViewFrom(Vector3f(40, 10, -80), Vector3f(0.2f, 0.7f, 0.0f)),
        ViewFrom(Vector3f(-100, 50, 30), Vector3f(0.5f, -2.0f, 0.1f)),
        ViewFrom(Vector3f(0, 0, 0), Vector3f(0, 3.1f, 0)),
        ViewFrom(Vector3f(140, -20, 140), Vector3f(-0.3f, 3.9f, 0.0f)),
    };

    for (int workers : {-1, 0, 1, 3, 7})
    {
        SCOPED_TRACE(workers < 0 ? std::string("no job system") : std::to_string(workers) + " workers");
        WorkerScope jobs(workers);
        GroupSet viaJobs(setups, spheres), onMainThread(setups, spheres);
        CullingGroupManager& manager = GetCullingGroupManager();
        std::set<int> bandsSeen;
        int visibleSeen = 0;
        for (size_t v = 0; v < sizeof(views) / sizeof(views[0]); ++v)
        {
            // Then the other camera's culling: the first camera's groups get bands only, the other
            // camera's group its visibility and events.
            for (int camera : {kCamera, kOtherCamera})
            {
                viaJobs.SetEnabled(true);
                manager.CullAndSendEvents(views[v], camera);
                viaJobs.SetEnabled(false);
                if (workers > 0)
                {
                    EXPECT_GT(manager.GetLastJobCount(), 1);
                    EXPECT_GT(manager.GetLastSliceCount(), manager.GetLastJobCount()) << "groups span jobs";
                }
                else
                {
                    EXPECT_EQ(1, manager.GetLastJobCount());
                }
                onMainThread.SetEnabled(true);
                manager.CullAndSendEventsOnMainThread(views[v], camera);
                onMainThread.SetEnabled(false);
                ASSERT_EQ(onMainThread.States(), viaJobs.States()) << "view " << v << " camera " << camera;
                ASSERT_EQ(onMainThread.log, viaJobs.log) << "view " << v << " camera " << camera;
                if (camera == kCamera)
                    for (uint8_t state : viaJobs.States())
                    {
                        bandsSeen.insert(state & kCullingGroupDistanceMask);
                        visibleSeen += (state & kCullingGroupVisibleBit) != 0 ? 1 : 0;
                    }
            }
        }
        // The scene is not trivial: every band occurs but the empty one between the equal distances,
        // spheres are seen and hidden, events flow in
        // two calls per target group and culling (four groups of the first camera and one of the
        // other, five views).
        EXPECT_EQ((std::set<int>{0, 1, 2, 4, 5}), bandsSeen);
        EXPECT_GT(visibleSeen, 100);
        EXPECT_LT(visibleSeen, 5 * 10000 / 2);
        int calls = 0;
        for (size_t at = 0; at < viaJobs.log.size(); at += 2 + 3 * (size_t)viaJobs.log[at + 1])
            ++calls;
        EXPECT_EQ(2 * (4 + 1) * 5, calls);
        EXPECT_GT(viaJobs.log.size(), 2000u);
    }
}

namespace
{
// An occlusion buffer that hides the spheres with a negative x, read only after the query job
// has run.
class SphereOcclusionUmbra : public FakeUmbra
{
public:
    void SetSphereVisibilityBits(const OcclusionBuffer*, const Sphere* spheres, int first, int end, uint8_t* flags, uint8_t bit,
                                 bool clearHidden) override
    {
        calls.fetch_add(1);
        if (!queryDone.load())
            callsBeforeQuery.fetch_add(1);
        for (int i = first; i < end; ++i)
        {
            if (spheres[i].center.x >= 0.0f)
                flags[i] = (uint8_t)(flags[i] | bit);
            else if (clearHidden)
                flags[i] = (uint8_t)(flags[i] & ~bit);
        }
    }
    std::atomic<int> calls{0};
    std::atomic<int> callsBeforeQuery{0};
    std::atomic<bool> queryDone{false};
};

void OcclusionQueryStandIn(void* userData) { static_cast<SphereOcclusionUmbra*>(userData)->queryDone.store(true); }
}  // namespace

// With the pass using occlusion culling the occlusion buffer decides visibility (the planes keep
// everything here), after the query's jobs: the query is still queued behind the held worker when
// the main thread waits for the sphere jobs, and runs first. Without occlusion culling, or when
// the query failed, the planes decide.
TEST(CullingGroupJobs, OcclusionDecidesVisibilityAfterTheQuery)
{
    WorkerScope jobs(1);
    SphereOcclusionUmbra umbra;
    SetIUmbra(&umbra);
    std::vector<BoundingSphere> spheres;
    for (int i = 0; i < 1000; ++i)
        spheres.push_back(BoundingSphere{Vector3f((float)(i % 20) - 9.5f, 0.0f, 5.0f + (float)(i / 20)), 0.1f});
    CullingGroup* group = QORVA_NEW(CullingGroup, kMemCulling)(nullptr);
    group->SetBoundingSphereArray(spheres.data(), (int)spheres.size());
    group->SetTargetCamera(kCamera);
    const CullingParameters everything;  // no planes: every sphere is inside
    CullingOutput output = {};
    output.useOcclusionCulling = true;
    output.occlusionVisibility = reinterpret_cast<OcclusionVisibility*>(&umbra);

    JobFence query;
    {
        OnlyWorkerHold hold;
        ScheduleJobIntoFence(query, OcclusionQueryStandIn, &umbra);
        GetCullingGroupManager().CullAndSendEvents(everything, kCamera, &output, query);
    }
    EXPECT_GT(umbra.calls.load(), 1) << "one call per slice";
    EXPECT_EQ(0, umbra.callsBeforeQuery.load());
    for (int i = 0; i < (int)spheres.size(); ++i)
        ASSERT_EQ(spheres[(size_t)i].position.x >= 0.0f, (group->GetState(i) & kCullingGroupVisibleBit) != 0) << i;
    SyncFence(query);

    // A failed query turns occlusion off for the pass: the planes (none) show every sphere.
    output.useOcclusionCulling = false;
    const int callsBefore = umbra.calls.load();
    GetCullingGroupManager().CullAndSendEvents(everything, kCamera, &output, JobFence());
    EXPECT_EQ(callsBefore, umbra.calls.load());
    for (int i = 0; i < (int)spheres.size(); ++i)
        ASSERT_NE(0, group->GetState(i) & kCullingGroupVisibleBit) << i;
    CullingGroup::Destroy(group);
    SetIUmbra(nullptr);
}
