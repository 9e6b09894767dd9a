// The crowd's frame on a fixed clock: a lone member walks to its target without exceeding its
// speed and stops on it; two members crossing each other's way both arrive and never overlap by
// more than a small margin; dt 0 does nothing; the measured velocity is the frame's displacement;
// the frame split into jobs on worker threads gives the positions of the frame run as one range.
#include "Foundation/Jobs/JobQueue.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/Tests/NavMeshTestSupport.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <cmath>
#include <vector>

namespace
{
using CrowdUpdate = NavMeshHooksTest;

struct OpenField
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    OpenField(int w, int h)
    {
        TileWriterInput in;
        for (int z = 0; z <= h; ++z)
            for (int x = 0; x <= w; ++x)
                in.verts.insert(in.verts.end(), {float(x), 0.0f, float(z)});
        auto nei = [&](int x, int z) -> uint16_t { return x < 0 || z < 0 || x >= w || z >= h ? 0 : uint16_t(z * w + x + 1); };
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
            {
                TileWriterPoly p;
                const uint16_t a = uint16_t(z * (w + 1) + x);
                p.verts = {a, uint16_t(a + w + 1), uint16_t(a + w + 2), uint16_t(a + 1)};
                p.neis = {nei(x - 1, z), nei(x, z + 1), nei(x + 1, z), nei(x, z - 1)};
                in.polys.push_back(p);
            }
        in.tree = false;
        const NavMeshParams params = {1000.0f, 2.0f, 0.3f, 0.4f, 0.1f};
        EXPECT_EQ(mesh->Init(params), kStatusSuccess);
        TileBlob blob = WriteNavMeshTile(in);
        EXPECT_EQ(mesh->InsertTile(CopyToNavMeshMemory(blob), blob.size, kTileFreeData, 0, nullptr), kStatusSuccess);
    }
    ~OpenField() { DestroyTiledNavMesh(mesh); }
};

CrowdMemberParams Mover(float radius = 0.3f)
{
    CrowdMemberParams p = {};
    p.radius = radius;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 2.0f;
    p.areaMask = ~0u;
    p.priority = 49;
    p.updateFlags = 1 | 2 | 4 | 8;
    p.avoidanceType = 4;
    return p;
}

TEST_F(CrowdUpdate, ALoneMemberWalksToItsTargetAndStops)
{
    OpenField field(12, 3);
    CrowdManager crowd;
    ASSERT_TRUE(crowd.Initialize(4));
    ASSERT_TRUE(crowd.Setup(field.mesh, nullptr, 0.5f, 4096));
    int a = -1;
    ASSERT_TRUE(crowd.AddMember(a, Vector3f(0.5f, 0.0f, 1.5f), Mover()));
    crowd.Update(0.0f);  // nothing
    EXPECT_EQ(crowd.GetMember(a).position.x, 0.5f);
    ASSERT_TRUE(crowd.RequestMoveTo(a, Vector3f(10.5f, 0.0f, 2.5f)));
    const float dt = 1.0f / 30.0f;
    float lastX = crowd.GetMember(a).position.x;
    int frames = 0;
    for (; frames < 300; ++frames)
    {
        const Vector3f before = crowd.GetMember(a).position;
        crowd.Update(dt);
        const CrowdMember& m = crowd.GetMember(a);
        EXPECT_GE(m.position.x, lastX - 1e-4f) << frames;
        lastX = m.position.x;
        EXPECT_LE(Magnitude(m.velocity), 2.0f + 1e-3f) << frames;
        const Vector3f step = m.position - before;
        if ((m.flags & CrowdMember::kBraking) == 0)  // an arrival snap comes before integration
        {
            EXPECT_NEAR(m.measuredVelocity.x, step.x / dt, 1e-2f) << frames;
        }
        if (Magnitude(m.position - Vector3f(10.5f, 0.0f, 2.5f)) < 1e-3f && Magnitude(m.velocity) < 1e-6f)
            break;
    }
    const CrowdMember& m = crowd.GetMember(a);
    EXPECT_LT(frames, 300);
    EXPECT_NEAR(m.position.x, 10.5f, 0.01f);
    EXPECT_NEAR(m.position.z, 2.5f, 0.01f);
    // About ten units at two per second, plus the start and the braking.
    EXPECT_GT(frames, 140);
    EXPECT_LT(frames, 190);
}

TEST_F(CrowdUpdate, CrossingMembersKeepApartAndArrive)
{
    OpenField field(14, 5);
    CrowdManager crowd;
    ASSERT_TRUE(crowd.Initialize(4));
    ASSERT_TRUE(crowd.Setup(field.mesh, nullptr, 0.5f, 4096));
    int a = -1, b = -1;
    ASSERT_TRUE(crowd.AddMember(a, Vector3f(1.5f, 0.0f, 2.5f), Mover(0.4f)));
    ASSERT_TRUE(crowd.AddMember(b, Vector3f(12.5f, 0.0f, 2.6f), Mover(0.4f)));
    ASSERT_TRUE(crowd.RequestMoveTo(a, Vector3f(12.5f, 0.0f, 2.5f)));
    ASSERT_TRUE(crowd.RequestMoveTo(b, Vector3f(1.5f, 0.0f, 2.5f)));
    float closest = 100.0f;
    for (int frame = 0; frame < 600; ++frame)
    {
        crowd.Update(1.0f / 30.0f);
        const Vector3f d = crowd.GetMember(a).position - crowd.GetMember(b).position;
        closest = std::fmin(closest, std::sqrt(d.x * d.x + d.z * d.z));
    }
    EXPECT_GT(closest, 0.8f - 0.05f);
    EXPECT_NEAR(crowd.GetMember(a).position.x, 12.5f, 0.05f);
    EXPECT_NEAR(crowd.GetMember(b).position.x, 1.5f, 0.05f);
}
}  // namespace

namespace
{
// 150 members in a field walking to far targets (nobody arrives in the frames run): the frame
// split into 3 jobs on 3 workers gives exactly the positions of the frame run as one range.
std::vector<Vector3f> RunField(const TiledNavMesh* mesh, int frames)
{
    CrowdManager crowd;
    EXPECT_TRUE(crowd.Initialize(4));
    EXPECT_TRUE(crowd.Setup(mesh, nullptr, 0.5f, 4096));
    crowd.SetPathIterationsPerFrame(1000000);  // every path in the first frame
    std::vector<int> handles;
    for (int k = 0; k < 150; ++k)
    {
        int h = -1;
        const float x = 1.5f + float(k % 15) * 2.0f, z = 1.5f + float(k / 15) * 1.2f;
        EXPECT_TRUE(crowd.AddMember(h, Vector3f(x, 0.0f, z), Mover(0.3f)));
        EXPECT_TRUE(crowd.RequestMoveTo(h, Vector3f(58.5f - x, 0.0f, 14.0f - z * 0.5f)));
        handles.push_back(h);
    }
    for (int f = 0; f < frames; ++f)
        crowd.Update(1.0f / 30.0f);
    std::vector<Vector3f> positions;
    for (int h : handles)
        positions.push_back(crowd.GetMember(h).position);
    return positions;
}
}  // namespace

TEST_F(CrowdUpdate, ThreeWorkersAgreeWithOneRange)
{
    OpenField field(60, 16);
    const std::vector<Vector3f> alone = RunField(field.mesh, 20);
    CreateJobSystem("Qorva Job System", "Worker Thread", 3);
    ASSERT_EQ(GetJobQueueThreadCount(), 3u);
    EXPECT_EQ(CrowdJobCount(150, 3), 3);
    const std::vector<Vector3f> jobs = RunField(field.mesh, 20);
    DestroyJobSystem();
    ASSERT_EQ(alone.size(), jobs.size());
    int moved = 0;
    for (size_t k = 0; k < alone.size(); ++k)
    {
        EXPECT_EQ(alone[k].x, jobs[k].x) << k;
        EXPECT_EQ(alone[k].z, jobs[k].z) << k;
        moved += std::fabs(alone[k].x - (1.5f + float(k % 15) * 2.0f)) > 0.5f ? 1 : 0;
    }
    EXPECT_GT(moved, 100);
}
