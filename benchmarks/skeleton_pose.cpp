// Skeleton poses: the local-to-global and global-to-local passes of a 64-node pose (four-lane
// transform arithmetic over the pose arrays) against the same compositions written with glm's
// vec3 and quat over plain arrays of the same transforms, in the same run. Each anchor's counter
// time_ratio is the pass's time over glm's (aim: at most 1).
#include "Animation/AvatarConstant.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <random>
#include <vector>

namespace
{
// The rates below count nodes, not poses: one iteration adds 64, on the engine side and on the glm
// side alike.
const uint32_t kNodes = 64;

// The benchmarks fill this with positional braces, so the order translation, rotation, scale must
// stay as it is.
struct GlmXForm
{
    glm::vec3 t;
    glm::quat q;
    glm::vec3 s;
};

struct Poses
{
    BlobBlockMemory memory;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
    std::vector<int> parents;
    std::vector<GlmXForm> glmLocal, glmGlobal;

    Poses()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        skeleton = CreateSkeleton(kNodes, 0, memory);
        local = CreateSkeletonPose(*skeleton, memory);
        global = CreateSkeletonPose(*skeleton, memory);
        parents.resize(kNodes);
        glmLocal.resize(kNodes);
        glmGlobal.resize(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            // A humanoid-like tree: chains of four with branches.
            parents[i] = i == 0 ? -1 : int(i % 4 == 0 ? random() % i : i - 1);
            // A parent's index is below its child's: node 5 hangs from node 4, and node 8 from one
            // of nodes 0 to 7. The glm global loop depends on this, because it reads the parent's
            // result in the same forward sweep.
            skeleton->m_Node[i].m_ParentId = parents[i];
            // The w part lies between 0.5 and 2.5, so the quaternion is never close to zero length
            // when it is normalized.
            const glm::quat q = glm::normalize(glm::quat(1.5f + u(random), u(random), u(random), u(random)));
            // The scales stay between 0.8 and 1.2, so the products down a chain never reach zero
            // and the local pass can divide by them.
            const glm::vec3 t(u(random), u(random), u(random)), s(1.0f + 0.2f * u(random), 1.0f + 0.2f * u(random), 1.0f);
            local->m_X[i].t = float3{t.x, t.y, t.z};
            local->m_X[i].q = float4{q.x, q.y, q.z, q.w};
            local->m_X[i].s = float3{s.x, s.y, s.z};
            glmLocal[i] = {t, q, s};
        }
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        // The glm globals are copied from the engine's result, so both local passes start from the
        // same numbers. glm's quat constructor takes w first, while the pose keeps w last.
        for (uint32_t i = 0; i < kNodes; ++i)
            glmGlobal[i] = {{global->m_X[i].t.x, global->m_X[i].t.y, global->m_X[i].t.z},
                            glm::quat(global->m_X[i].q.w, global->m_X[i].q.x, global->m_X[i].q.y, global->m_X[i].q.z),
                            {global->m_X[i].s.x, global->m_X[i].s.y, global->m_X[i].s.z}};
    }
};

// Built on the first call and shared by all four benchmarks. The global pass rewrites the shared
// global pose, but from unchanged inputs, so the local benchmarks still read valid data.
Poses& GetPoses()
{
    static Poses poses;
    return poses;
}

void BM_SkeletonPoseComputeGlobal(benchmark::State& state)
{
    Poses& p = GetPoses();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(*p.skeleton, *p.local, *p.global);
        benchmark::DoNotOptimize(p.global->m_X.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("pose_global", clock.Rate(double(state.iterations()) * kNodes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void BM_SkeletonPoseComputeGlobal_GlmAnchor(benchmark::State& state)
{
    Poses& p = GetPoses();
    std::vector<GlmXForm> out(kNodes);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // The root's parent is -1, which is no valid index, so it is copied and the loop starts at
        // 1.
        out[0] = p.glmLocal[0];
        for (uint32_t i = 1; i < kNodes; ++i)
        {
            const GlmXForm& a = out[p.parents[i]];
            const GlmXForm& b = p.glmLocal[i];
            // The child is scaled, rotated, then moved by its parent. With parent t (1,0,0), no
            // rotation and scale 2, a child at (0,1,0) lands at (1,2,0).
            out[i] = {a.t + a.q * (a.s * b.t), a.q * b.q, a.s * b.s};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("glm_global", clock.Rate(double(state.iterations()) * kNodes));
    // The time ratio is the inverse of the rates, hence glm's rate over the pass's: 100 against
    // 200 million nodes a second gives 0.5.
    ReportBenchmarkRatio(state, "time_ratio", "glm_global", "pose_global");
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void BM_SkeletonPoseComputeLocal(benchmark::State& state)
{
    Poses& p = GetPoses();
    BlobBlockMemory memory;
    // A separate output keeps the shared local pose intact as the input of the global pass.
    SkeletonPose* out = CreateSkeletonPose(*p.skeleton, memory);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        SkeletonPoseComputeLocal(*p.skeleton, *p.global, *out);
        benchmark::DoNotOptimize(out->m_X.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("pose_local", clock.Rate(double(state.iterations()) * kNodes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void BM_SkeletonPoseComputeLocal_GlmAnchor(benchmark::State& state)
{
    Poses& p = GetPoses();
    std::vector<GlmXForm> out(kNodes);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (uint32_t i = 1; i < kNodes; ++i)
        {
            const GlmXForm& a = p.glmGlobal[p.parents[i]];
            const GlmXForm& b = p.glmGlobal[i];
            const glm::vec3 inverseScale = 1.0f / a.s;
            const glm::quat conj = glm::conjugate(a.q);
            // Undoes the composition in reverse order: (1,2,0) less (1,0,0) is (0,2,0), and halved
            // it is (0,1,0) again. The conjugate is the inverse only because the rotations have
            // unit length.
            out[i] = {(conj * (b.t - a.t)) * inverseScale, conj * b.q, b.s * inverseScale};
        }
        out[0] = p.glmGlobal[0];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("glm_local", clock.Rate(double(state.iterations()) * kNodes));
    ReportBenchmarkRatio(state, "time_ratio", "glm_local", "pose_local");
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
}  // namespace

// Each engine pass is registered ahead of its anchor, since the anchor's ratio needs the rate that
// the pass has recorded.
BENCHMARK(BM_SkeletonPoseComputeGlobal);
BENCHMARK(BM_SkeletonPoseComputeGlobal_GlmAnchor);
BENCHMARK(BM_SkeletonPoseComputeLocal);
BENCHMARK(BM_SkeletonPoseComputeLocal_GlmAnchor);
BENCHMARK_MAIN();
