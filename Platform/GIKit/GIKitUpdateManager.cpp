// The kit's update manager: its worker thread, its command queue and the solver passes.
#include "GIKit.h"
#include "Foundation/Threads/ThreadStart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Enlighten
{
namespace
{
// Runs the lighting solve on one worker thread behind a queue of commands. Calls that change state
// wrap the change in a function and queue it; the worker runs these one at a time in order, so its
// maps of systems, probe sets, lights and environments are changed on that thread alone. An update
// queues a pass: systems due for a solve are shared between the thread group and the worker, their
// textures are committed, and probe sets are then evaluated from the new cluster light. Changes to
// lights, environments or properties mark systems and probe sets dirty for the next pass. Added
// systems and probe sets belong to the worker, which frees them on removal, or the manager's
// destructor does after joining the thread.
struct StoredLight
{
    int32_t type = 1;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
    float colour[3] = {0, 0, 0};
    float range = 0;
    float cosOuter = -1, cosInner = -1;
};

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// 1 / (1 + 25 x) with x the squared normalised distance, faded to 0 between x = 0.64 and 1.
float Attenuation(float x)
{
    // Without this exit the fade below would turn negative past the range.
    if (x >= 1.0f)
        return 0.0f;
    float a = 1.0f / (1.0f + 25.0f * x);
    // The fade is 1 at x = 0.64, so the curve has no jump there, and it is 0.18 / 0.36 = 0.5 at x
    // = 0.82.
    if (x > 0.64f)
        a *= (1.0f - x) / 0.36f;
    return a;
}

// The order must match FaceOf in the precompute, because skyWeights are stored by that face index.
const float kFaceAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A GCC and Clang vector type: arithmetic, comparison and ?: work lane by lane, and a lane can be
// read by index.
typedef float Float4 __attribute__((vector_size(16)));

// g[i] = sky[i] + sum over j in order of F[i][j] b[j], four rows at a time (four independent sums
// share each b[j]); each lane adds its products one by one as the scalar form does.
void GatherFormFactors(const float* formFactors, int n, const Float4* b, const Float4* sky, Float4* g)
{
    // Rows left over when n is not a multiple of four go through the second loop: for n = 10 it
    // takes rows 8 and 9. g must not be the same array as b, since the early rows would then
    // overwrite input that later rows still need.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const float* r0 = formFactors + (size_t)i * n;
        const float *r1 = r0 + n, *r2 = r1 + n, *r3 = r2 + n;
        Float4 g0 = sky[i], g1 = sky[i + 1], g2 = sky[i + 2], g3 = sky[i + 3];
        for (int j = 0; j < n; ++j)
        {
            const Float4 bj = b[j];
            // A float times a vector scales its four lanes, so one form factor serves r, g and b
            // together.
            g0 += r0[j] * bj;
            g1 += r1[j] * bj;
            g2 += r2[j] * bj;
            g3 += r3[j] * bj;
        }
        g[i] = g0;
        g[i + 1] = g1;
        g[i + 2] = g2;
        g[i + 3] = g3;
    }
    for (; i < n; ++i)
    {
        const float* row = formFactors + (size_t)i * n;
        Float4 gi = sky[i];
        for (int j = 0; j < n; ++j)
            gi += row[j] * b[j];
        g[i] = gi;
    }
}
}  // namespace

// The inputs shared by the systems solved together. RunPass fills them before it hands out jobs,
// and Solve takes them as const.
struct CpuSystem::SolveContext
{
    std::vector<StoredLight> lights;
    float environment[6][3];
    float bounceScale;
    float outputScale;
};

// Works in four steps: direct light per cluster, the bounce iteration, the mean direction of the
// indirect light, then the output texels. It writes to this system and to its first solution
// space, which lets different systems solve at the same time on different threads.
void CpuSystem::Solve(const SolveContext& ctx)
{
    const SolutionSpace* space = GetCurrentSolutionSpace();
    const RadSystemCore* core = space != nullptr ? space->GetCore() : nullptr;
    const int n = m_Workspace != nullptr ? m_Workspace->clusterCount : 0;
    // The core's tables are indexed with the workspace's cluster count, so a mismatch would read
    // outside them.
    if (core == nullptr || core->clusterCount != n)
        return;
    m_D.assign((size_t)n * 3, 0.0f);
    std::vector<float> sky((size_t)n * 3, 0.0f), rho((size_t)n * 3, 0.0f), e((size_t)n * 3, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const float* p = m_Workspace->positions + 3 * i;
        const float* nrm = m_Workspace->normals + 3 * i;
        // Missing or mismatched visibility data counts as fully visible.
        const float vis = m_Visibility != nullptr && m_Visibility->clusterCount == n ? m_Visibility->lightVisibility[i] : 1.0f;
        for (const StoredLight& l : ctx.lights)
        {
            float L[3];
            float factor = vis;
            // Type 2 is a directional light. L points towards the light, hence the minus sign, and
            // distance plays no part.
            if (l.type == 2)
            {
                for (int c = 0; c < 3; ++c)
                    L[c] = -l.direction[c];
            }
            else
            {
                float v[3] = {l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]};
                const float d = std::sqrt(Dot(v, v));
                // A light exactly at the cluster has no direction to normalise, and a range of 0
                // would be divided by below.
                if (d <= 0.0f || l.range <= 0.0f)
                    continue;
                for (int c = 0; c < 3; ++c)
                    L[c] = v[c] / d;
                factor *= Attenuation((d / l.range) * (d / l.range));
                if (l.type == 0)
                {
                    // L runs towards the light and the light's direction away from it, so the
                    // negated product is 1 on the cone's axis.
                    const float cosAngle = -Dot(L, l.direction);
                    const float span = l.cosInner - l.cosOuter;
                    // Brightness rises linearly in the cosine from the outer to the inner cone:
                    // with 0.5 and 0.9, a cosine of 0.7 gives 0.5. When the span is not positive
                    // the cone gets a hard edge at cosOuter, which avoids dividing by zero.
                    factor *= span > 0.0f ? std::min(std::max((cosAngle - l.cosOuter) / span, 0.0f), 1.0f) : (cosAngle >= l.cosOuter ? 1.0f : 0.0f);
                }
            }
            // Light from behind the surface counts as 0. m_D holds arriving light with no albedo
            // applied, which is also what CopyInputLighting returns.
            const float ndl = std::max(0.0f, Dot(nrm, L)) * factor;
            for (int c = 0; c < 3; ++c)
                m_D[3 * i + c] += l.colour[c] * ndl;
        }
        for (int f = 0; f < 6; ++f)
            for (int c = 0; c < 3; ++c)
                sky[3 * i + c] += core->skyWeights[6 * i + f] * ctx.environment[f][c];
        for (int c = 0; c < 3; ++c)
        {
            // Without a matching albedo buffer a cluster reflects nothing, and without an emissive
            // one it emits nothing.
            rho[3 * i + c] = m_Albedo != nullptr && m_Albedo->clusterCount == n ? m_Albedo->values[3 * i + c] : 0.0f;
            e[3 * i + c] = m_Emission != nullptr && m_Emission->clusterCount == n ? m_Emission->values[3 * i + c] : 0.0f;
        }
    }
    // Jacobi iteration of B = E + s rho (D + F B + S env), on four-float texels (r, g, b, 0) so that
    // one vector operation does what three scalar ones did, each channel's sums in the same order
    // (the results are those of the scalar form to the bit).
    std::vector<Float4> b4((size_t)n, Float4{0, 0, 0, 0}), next4((size_t)n, Float4{0, 0, 0, 0}), sky4((size_t)n), base4((size_t)n),
        scale4((size_t)n), direct4((size_t)n), g4((size_t)n);
    // The bounce scale is folded into the albedo once here, outside the iteration. The fourth lane
    // starts at 0 and stays there.
    for (int i = 0; i < n; ++i)
    {
        sky4[i] = Float4{sky[3 * i], sky[3 * i + 1], sky[3 * i + 2], 0.0f};
        base4[i] = Float4{e[3 * i], e[3 * i + 1], e[3 * i + 2], 0.0f};
        scale4[i] = Float4{ctx.bounceScale * rho[3 * i], ctx.bounceScale * rho[3 * i + 1], ctx.bounceScale * rho[3 * i + 2], 0.0f};
        direct4[i] = Float4{m_D[3 * i], m_D[3 * i + 1], m_D[3 * i + 2], 0.0f};
    }
    int iteration = 0;
    for (; iteration < 4096; ++iteration)
    {
        // b4 starts at 0, so the first round yields emission plus reflected direct and sky light.
        // Each further round adds one more bounce.
        GatherFormFactors(core->formFactors, n, b4.data(), sky4.data(), g4.data());
        Float4 change{0, 0, 0, 0};
        for (int i = 0; i < n; ++i)
        {
            const Float4 v = base4[i] + scale4[i] * (direct4[i] + g4[i]);
            const Float4 d = v - b4[i];
            // The comparisons give a mask per lane, so these two lines take the absolute value and
            // the running maximum of each channel separately.
            const Float4 magnitude = d < 0.0f ? -d : d;
            change = magnitude > change ? magnitude : change;
            next4[i] = v;
        }
        // b4 now holds the newest values, and the old ones become scratch space for the next
        // round.
        b4.swap(next4);
        // Stops once no channel of any cluster moved by 1e-6 or more. The break skips the loop's
        // own increment, so the round just finished is counted by hand.
        if (std::max(std::max(change[0], change[1]), change[2]) < 1e-6f)
        {
            ++iteration;
            break;
        }
    }
    // The gathered light of the final B.
    GatherFormFactors(core->formFactors, n, b4.data(), sky4.data(), g4.data());
    // m_G is the indirect light arriving at a cluster, before albedo, and feeds the output texels.
    // m_B is the light leaving it, which the direction step below and the probe sets use. g4 had
    // to be gathered again because the loop computed it from the B of the round before.
    m_G.resize((size_t)n * 3);
    std::vector<float> b((size_t)n * 3);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
        {
            m_G[3 * i + c] = g4[i][c];
            b[3 * i + c] = b4[i][c];
        }
    m_B.swap(b);
    m_Iterations = iteration;

    // Per-cluster direction of the indirect light (luminance-weighted); pairs that exchange no
    // light (a zero form factor: clusters of one plane) are passed over before their distance.
    std::vector<float> dir((size_t)n * 4, 0.0f), luminance((size_t)n);
    // Worked out once per sender, since the loop below needs it for each receiver.
    for (int j = 0; j < n; ++j)
        luminance[j] = 0.3f * m_B[3 * j] + 0.59f * m_B[3 * j + 1] + 0.11f * m_B[3 * j + 2];
    for (int i = 0; i < n; ++i)
    {
        const float* p = m_Workspace->positions + 3 * i;
        const float* row = core->formFactors + (size_t)i * n;
        for (int j = 0; j < n; ++j)
        {
            const float lum = row[j] * luminance[j];
            if (lum <= 0.0f)
                continue;
            float v[3] = {m_Workspace->positions[3 * j] - p[0], m_Workspace->positions[3 * j + 1] - p[1], m_Workspace->positions[3 * j + 2] - p[2]};
            const float d = std::sqrt(Dot(v, v));
            if (d <= 0.0f)
                continue;
            for (int c = 0; c < 3; ++c)
                dir[4 * i + c] += lum * v[c] / d;
            // The fourth entry sums the weights. The length of the first three over this sum tells
            // how far the directions agree: light from one side gives 1, equal light from two
            // opposite sides gives 0.
            dir[4 * i + 3] += lum;
        }
        for (int f = 0; f < 6; ++f)
        {
            const float lum = core->skyWeights[6 * i + f] *
                              (0.3f * ctx.environment[f][0] + 0.59f * ctx.environment[f][1] + 0.11f * ctx.environment[f][2]);
            if (lum <= 0.0f)
                continue;
            // Sky light counts as coming along the axis of its face.
            for (int c = 0; c < 3; ++c)
                dir[4 * i + c] += lum * kFaceAxes[f][c];
            dir[4 * i + 3] += lum;
        }
    }

    const int w = core->outputWidth, h = core->outputHeight;
    m_Output.assign((size_t)w * h * 3, 0.0f);
    SolutionSpace* writable = m_Spaces[0];
    const ITextureUpdater* u0 = writable->m_Outputs[0] != nullptr ? writable->m_Outputs[0]->GetUpdater() : nullptr;
    // The first output's colour space decides the encoding; without a texture or an updater it is
    // the gamma form.
    const bool linear = u0 != nullptr && u0->m_ColorSpace == 1;
    // Staged at the core's full size in ordinary memory. CommitOutput copies to the textures
    // later, on the worker thread.
    writable->m_Staged[0].assign((size_t)w * h, 0);
    writable->m_Staged[1].assign((size_t)w * h, 0);
    for (int t = 0; t < w * h; ++t)
    {
        float v[3] = {0, 0, 0}, d[4] = {0, 0, 0, 0};
        for (int k = 0; k < kTexelClusterSlots; ++k)
        {
            const int cl = core->texelClusters[kTexelClusterSlots * t + k];
            const float wt = core->texelWeights[kTexelClusterSlots * t + k];
            // An empty slot. A texel with no clusters ends up black, with the neutral direction
            // below.
            if (cl < 0)
                continue;
            for (int c = 0; c < 3; ++c)
                v[c] += wt * m_G[3 * cl + c] * ctx.outputScale;
            for (int c = 0; c < 4; ++c)
                d[c] += wt * dir[4 * cl + c];
        }
        for (int c = 0; c < 3; ++c)
            m_Output[3 * t + c] = v[c];
        writable->m_Staged[0][t] = EncodeRealtimeRGBM(v, linear);
        // Dot reads three entries, so the weight in d[3] is left out of the length.
        const float len = std::sqrt(Dot(d, d));
        // Used where no light arrives or the directions cancel out: near the middle in the three
        // direction bytes and 0 in the top byte.
        uint32_t texel = 0x007f7f7fu;
        if (len > 0.0f && d[3] > 0.0f)
        {
            uint32_t bytes[4];
            // Maps -1..1 to 0..255: -1 gives 0, 0 gives 128 and 1 gives 255.
            for (int c = 0; c < 3; ++c)
                bytes[c] = (uint32_t)std::lround((d[c] / len * 0.5f + 0.5f) * 255.0f);
            // The share of the light that agrees in direction. Two equal lights at right angles
            // give 1.414 / 2, about 0.707, stored as 180. The limit of 1 absorbs rounding.
            bytes[3] = (uint32_t)std::lround(std::min(1.0f, len / d[3]) * 255.0f);
            texel = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
        }
        writable->m_Staged[1][t] = texel;
    }
    writable->m_Pending = true;
    // From here on SolveProbeSet accepts this system's m_B.
    m_Solved = true;
}

// The worker's state: everything the commands change, touched only on the worker thread (and by
// the group's threads during a pass, which read it).
class Worker
{
public:
    // Holds the systems handed over by AddSystem; erasing an entry does not free the object, so
    // removal has to do both.
    std::map<GeoGuid, CpuSystem*> systems;
    std::map<GeoGuid, ProbeSet*> probeSets;
    std::map<GeoGuid, StoredLight> lights;
    std::map<GeoGuid, std::vector<float> > environments;  // 18 floats: the faces' mean colours
    UpdateManagerWorkerProperties properties;
    // The current pass.
    std::vector<CpuSystem*> jobs;
    // The next job to claim, advanced atomically by the threads taking part in the pass.
    std::atomic<size_t> nextJob{0};
    CpuSystem::SolveContext context;

    void FillContext(const GeoGuid& environment)
    {
        // An environment that is not known gives six black faces.
        auto it = environments.find(environment);
        for (int f = 0; f < 6; ++f)
            for (int c = 0; c < 3; ++c)
                context.environment[f][c] = it != environments.end() ? it->second[3 * f + c] : 0.0f;
    }
    // A system whose counter is 0 is passed over and keeps its dirty flag, so the change is picked
    // up once its counter is set to something else.
    void MarkAll()
    {
        for (auto& s : systems)
            s.second->m_Dirty = true;
        for (auto& p : probeSets)
            p.second->m_Dirty = true;
    }
    // Adds up precomputed transfers times light: the environment's face colours first, then the
    // system's cluster light. A missing environment, or a system that is absent or not yet solved,
    // just leaves its part out.
    void SolveProbeSet(ProbeSet& set)
    {
        const RadProbeSetCore* core = set.m_Core;
        auto sys = systems.find(core->systemId);
        const CpuSystem* system = sys != systems.end() && sys->second->m_Solved ? sys->second : nullptr;
        auto env = environments.find(set.m_Environment);
        const int coefficients = std::min(set.m_CoefficientCount, kSHCoefficients);
        for (int p = 0; p < core->probeCount; ++p)
        {
            // Each probe takes 27 floats, nine per channel, so green's coefficient 2 is at 9 * 1 +
            // 2 = 11. The whole block is cleared, which leaves coefficients beyond the requested
            // count at 0.
            float* out = set.m_Output + (size_t)p * 27;
            memset(out, 0, 27 * sizeof(float));
            for (int f = 0; f < 6 && env != environments.end(); ++f)
                for (int k = 0; k < coefficients; ++k)
                    for (int c = 0; c < 3; ++c)
                        out[9 * c + k] += core->environmentTransfer[((size_t)p * 6 + f) * 9 + k] * env->second[3 * f + c];
            // m_B is indexed by the probe core's cluster count, so its size has to agree.
            if (system != nullptr && (int)system->m_B.size() == core->clusterCount * 3)
                for (int j = 0; j < core->clusterCount; ++j)
                    for (int k = 0; k < coefficients; ++k)
                        for (int c = 0; c < 3; ++c)
                            out[9 * c + k] += core->clusterTransfer[((size_t)p * core->clusterCount + j) * 9 + k] * system->m_B[3 * j + c];
        }
        set.m_Dirty = false;
        // Stored after the coefficients are written, so a thread that sees the flag set finds the
        // new values in the output.
        set.m_Changed.store(true);
    }

    // One pass: every dirty (or counted) system solves, commits its output; then the probe sets.
    void RunPass(IThreadGroup* group)
    {
        jobs.clear();
        for (auto& s : systems)
        {
            CpuSystem* system = s.second;
            const int counter = system->m_UpdateCounter.load();
            // A counter of 0 pauses the system, a negative one solves it when dirty, and a
            // positive one solves it in each pass, dirty or not. A counter of 2 gives two solves
            // and then a pause.
            if (system->GetCurrentSolutionSpace() != nullptr && counter != 0 && (system->m_Dirty || counter > 0))
                jobs.push_back(system);
        }
        // Flattened from the map once per pass, so that Solve can walk the lights as a plain
        // array.
        context.lights.clear();
        for (auto& l : lights)
            context.lights.push_back(l.second);
        context.bounceScale = properties.m_BounceScale;
        context.outputScale = properties.m_IndirectOutputScale;
        // Systems solve with their own environment; the group threads only read the context, so
        // systems are grouped by environment (one in practice).
        std::vector<CpuSystem*> all;
        all.swap(jobs);
        std::vector<GeoGuid> envs;
        for (CpuSystem* s : all)
            if (std::find(envs.begin(), envs.end(), s->m_Environment) == envs.end())
                envs.push_back(s->m_Environment);
        // Groups run one after another, because there is a single context and it holds one
        // environment at a time.
        for (const GeoGuid& env : envs)
        {
            jobs.clear();
            for (CpuSystem* s : all)
                if (s->m_Environment == env)
                    jobs.push_back(s);
            FillContext(env);
            // Reset after jobs and context are filled, since a claimed index is used on them at
            // once.
            nextJob.store(0);
            const int threads = group != nullptr ? group->GetNumThreads() : 0;
            if (threads > 0)
            {
                std::vector<ThreadGroupTask> tasks((size_t)threads);
                for (int t = 0; t < threads; ++t)
                    tasks[(size_t)t] = ThreadGroupTask{this, nullptr, (uint32_t)t, 0};
                group->ExecuteTaskOnAllThreads(tasks.data());
            }
            // The worker claims jobs as well, so without a thread group it does the whole pass
            // itself.
            while (ExecuteTaskStep(this, 0))
            {
            }
        }
        std::vector<GeoGuid> solved;
        // Textures are written here, on the worker thread, after the solving loops and not inside
        // Solve.
        for (CpuSystem* s : all)
        {
            s->UpdateSolution();
            s->m_Dirty = false;
            const int counter = s->m_UpdateCounter.load();
            if (counter > 0)
                s->m_UpdateCounter.store(counter - 1);
            solved.push_back(s->m_Id);
        }
        // Probe sets come last because they read the m_B just solved. One that is not dirty is
        // still evaluated again when its system was among those solved.
        for (auto& p : probeSets)
            if (p.second->m_Dirty || std::find(solved.begin(), solved.end(), p.second->m_Core->systemId) != solved.end())
                SolveProbeSet(*p.second);
        // Later commands may free systems, so no pointers to them are kept between passes.
        jobs.clear();
    }
};

bool ExecuteTaskStep(Worker* worker, uint32_t)
{
    // fetch_add gives an index to one caller, so no two threads solve the same system. The counter
    // may run past the end of the list; RunPass sets it back to 0 for the next group.
    const size_t index = worker->nextJob.fetch_add(1);
    if (index >= worker->jobs.size())
        return false;
    worker->jobs[index]->Solve(worker->context);
    return true;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : m_Properties(properties), m_Worker(new Worker())
{
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Start();
    // Started last, because WorkerMain's commands use the worker state and the thread group.
    m_Thread = StartEngineThread("GI Realtime Update Worker", [this] { WorkerMain(); });
}

// The order matters. Quit is set, the thread is joined, and just then are the group stopped and
// the objects freed that commands might still use. The worker empties its queue before it leaves,
// so commands queued earlier still run.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    {
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Stop();
    for (auto& s : m_Worker->systems)
    {
        s.second->~CpuSystem();
        Geo::GeoFree(s.second, "CpuSystem");
    }
    for (auto& p : m_Worker->probeSets)
        ReleaseProbeSet(p.second);
    delete m_Worker;
}

// For an object built in GeoAlloc memory. It is gone when this returns.
void MultithreadCpuUpdateManager::Release()
{
    this->~MultithreadCpuUpdateManager();
    Geo::GeoFree(this, "MultithreadCpuUpdateManager");
}

CpuSystem* MultithreadCpuUpdateManager::CreateCpuSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility)
{
    void* memory = Geo::GeoAlloc(sizeof(CpuSystem), "CpuSystem");
    return memory != nullptr ? new (memory) CpuSystem(workspace, visibility, 0) : nullptr;
}

void MultithreadCpuUpdateManager::Enqueue(std::function<void()> command)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Commands.push_back(std::move(command));
        // Counted under the same lock as the push, so Flush sees a number that matches the queue.
        ++m_Queued;
    }
    m_Wake.notify_one();
}

void MultithreadCpuUpdateManager::WorkerMain()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Quit || !m_Commands.empty(); });
        // Quit takes effect just when the queue is empty.
        if (m_Commands.empty() && m_Quit)
            return;
        std::function<void()> command = std::move(m_Commands.front());
        m_Commands.pop_front();
        // The lock is dropped while the command runs, so other threads can go on queuing during a
        // long pass.
        lock.unlock();
        command();
        lock.lock();
        // Counted after the command has returned, so a waiter in Flush knows that its work is
        // finished and not merely taken from the queue.
        ++m_Executed;
        m_Done.notify_all();
    }
}

void MultithreadCpuUpdateManager::Update()
{
    // A request made while the manager reports busy is dropped, so passes do not pile up behind a
    // slow one.
    if (IsBusy())
        return;
    // Raised before the command is queued, so the pass counts from this moment and not from when
    // the worker reaches it.
    m_QueuedPasses.fetch_add(1);
    Enqueue([this] {
        m_Worker->RunPass(m_Properties.m_ThreadGroup);
        m_PassCount.fetch_add(1);
        m_QueuedPasses.fetch_sub(1);
    });
}

void MultithreadCpuUpdateManager::Flush()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Waits for what is queued now: with 5 queued and 3 executed it returns when the count reaches
    // 5, whatever is added later. It must not be called from a command, which would wait for its
    // own end.
    const uint64_t target = m_Queued;
    m_Done.wait(lock, [&] { return m_Executed >= target; });
}

void MultithreadCpuUpdateManager::Finish() { Flush(); }

CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility, int)
{
    if (workspace == nullptr)
        return nullptr;
    return CreateCpuSystem(workspace, visibility);
}

// Passes ownership to the worker, and true means that the request was queued. A different system
// with the same id is destroyed when the command runs, while adding the same pointer again changes
// nothing.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || system->GetId() == GeoGuid::Invalid())
        return false;
    Enqueue([this, system] {
        auto it = m_Worker->systems.find(system->GetId());
        if (it != m_Worker->systems.end() && it->second != system)
        {
            it->second->~CpuSystem();
            Geo::GeoFree(it->second, "CpuSystem");
        }
        m_Worker->systems[system->GetId()] = system;
    });
    return true;
}

void MultithreadCpuUpdateManager::RemoveSystem(const GeoGuid& id, int)
{
    // Runs in queue order, so passes queued earlier finish with the system still alive. An unknown
    // id is ignored.
    Enqueue([this, id] {
        auto it = m_Worker->systems.find(id);
        if (it == m_Worker->systems.end())
            return;
        CpuSystem* system = it->second;
        m_Worker->systems.erase(it);
        system->~CpuSystem();
        Geo::GeoFree(system, "CpuSystem");
    });
}

SolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[2], int format)
{
    if (core == nullptr || core->outputWidth <= 0 || core->outputHeight <= 0)
        return nullptr;
    void* memory = Geo::GeoAlloc(sizeof(SolutionSpace), "SolutionSpace");
    return memory != nullptr ? new (memory) SolutionSpace(core, outputs, format) : nullptr;
}

void MultithreadCpuUpdateManager::ReleaseSolutionSpaces(SolutionSpace* const* spaces, int count)
{
    // Copied now, because the caller's array may be gone when the command runs. A negative count
    // gives an empty list.
    std::vector<SolutionSpace*> list(spaces, spaces + (count > 0 ? count : 0));
    Enqueue([this, list] {
        for (SolutionSpace* space : list)
        {
            if (space == nullptr)
                continue;
            for (auto& s : m_Worker->systems)
            {
                auto& spacesOf = s.second->m_Spaces;
                // Taken out of the systems before it is destroyed; otherwise the next pass would
                // write to freed memory and the system's destructor would free the space a second
                // time.
                spacesOf.erase(std::remove(spacesOf.begin(), spacesOf.end(), space), spacesOf.end());
            }
            space->~SolutionSpace();
            Geo::GeoFree(space, "SolutionSpace");
        }
    });
}

ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int, const void* positions, int coefficientCount, float* output)
{
    if (core == nullptr || output == nullptr || coefficientCount <= 0)
        return nullptr;
    void* memory = Geo::GeoAlloc(sizeof(ProbeSet), "ProbeSet");
    return memory != nullptr ? new (memory) ProbeSet(core, positions, coefficientCount, output) : nullptr;
}

// Frees at once on the calling thread and does not touch the worker's map, so a set that was added
// has to go through RemoveProbeSet.
void MultithreadCpuUpdateManager::ReleaseProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return;
    probeSet->~ProbeSet();
    Geo::GeoFree(probeSet, "ProbeSet");
}

bool MultithreadCpuUpdateManager::AddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    Enqueue([this, probeSet] {
        auto it = m_Worker->probeSets.find(probeSet->GetId());
        // As with systems, a different set under the same id is freed and replaced.
        if (it != m_Worker->probeSets.end() && it->second != probeSet)
            ReleaseProbeSet(it->second);
        m_Worker->probeSets[probeSet->GetId()] = probeSet;
    });
    return true;
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const GeoGuid& id, int)
{
    Enqueue([this, id] {
        auto it = m_Worker->probeSets.find(id);
        if (it == m_Worker->probeSets.end())
            return;
        ReleaseProbeSet(it->second);
        m_Worker->probeSets.erase(it);
    });
}

void MultithreadCpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    Enqueue([this, properties] {
        m_Worker->properties = properties;
        // The bounce and output scales enter each solve, so earlier results no longer hold.
        m_Worker->MarkAll();
    });
}

// Reaches the systems present when the command runs; one added later starts with the constructor's
// -1.
void MultithreadCpuUpdateManager::SetUpdateCounter(int counter)
{
    Enqueue([this, counter] {
        for (auto& s : m_Worker->systems)
            s.second->SetUpdateCounter(counter);
    });
}

void MultithreadCpuUpdateManager::UpdateEnvironment(const GeoGuid& id, int resolution, const float* texels)
{
    // The texel pointer is captured as it is, without a copy, so the memory must stay valid until
    // the command has run. Flush can be used to wait for that.
    Enqueue([this, id, resolution, texels] {
        std::vector<float> faces(18, 0.0f);
        const int r = resolution > 0 ? resolution : 0;
        // Null texels or a resolution of 0 skip the loop, and the environment is stored as black.
        for (int f = 0; f < 6 && texels != nullptr && r > 0; ++f)
        {
            // Faces lie one after another with four floats per texel, the fourth unused. Each face
            // is reduced to its plain mean: at resolution 2, four texels are summed and divided by
            // 4.
            for (int t = 0; t < r * r; ++t)
                for (int c = 0; c < 3; ++c)
                    faces[3 * f + c] += texels[((size_t)f * r * r + t) * 4 + c];
            for (int c = 0; c < 3; ++c)
                faces[3 * f + c] /= (float)(r * r);
        }
        m_Worker->environments[id] = faces;
        m_Worker->MarkAll();
    });
}

void MultithreadCpuUpdateManager::RemoveEnvironment(const GeoGuid& id)
{
    Enqueue([this, id] {
        m_Worker->environments.erase(id);
        m_Worker->MarkAll();
    });
}

void MultithreadCpuUpdateManager::MarkAllDirty()
{
    Enqueue([this] { m_Worker->MarkAll(); });
}

// The record is read on the calling thread and its values travel with the command, so the caller
// may reuse it on return. The type in the header decides which layout the record is read as.
void MultithreadCpuUpdateManager::UpdateLight(const GeoGuid& id, const void* record, int, int, uint8_t, uint8_t)
{
    StoredLight light;
    const LightHeader* header = static_cast<const LightHeader*>(record);
    light.type = header->type;
    if (header->type == 0)
    {
        const SpotLight* s = static_cast<const SpotLight*>(record);
        memcpy(light.position, s->position, 12);
        memcpy(light.direction, s->direction, 12);
        memcpy(light.colour, s->colour, 12);
        light.range = s->range;
        // The record holds full cone angles in radians, hence the half: 60 degrees gives cos 30,
        // about 0.866. Cosines let Solve compare with a dot product directly.
        light.cosOuter = std::cos(s->outerAngle * 0.5f);
        light.cosInner = std::cos(s->innerAngle * 0.5f);
    }
    else
    {
        const PointOrDirectionalLight* p = static_cast<const PointOrDirectionalLight*>(record);
        // The two kinds share one field: a direction for type 2, a position otherwise.
        memcpy(header->type == 2 ? light.direction : light.position, p->positionOrDirection, 12);
        memcpy(light.colour, p->colour, 12);
        light.range = p->range;
    }
    Enqueue([this, id, light] {
        m_Worker->lights[id] = light;
        m_Worker->MarkAll();
    });
}

void MultithreadCpuUpdateManager::RemoveLight(const GeoGuid& id)
{
    Enqueue([this, id] {
        // An id that is not stored changes nothing, so it causes no new solve.
        if (m_Worker->lights.erase(id) > 0)
            m_Worker->MarkAll();
    });
}

void MultithreadCpuUpdateManager::EnqueueSystemCall(const GeoGuid& id, SystemCall call, const void* argument, size_t size)
{
    // The argument is copied byte by byte so that it outlives the caller's memory, which suits
    // plain data. The call runs on the worker, and is dropped if the system is not there by then.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(argument), static_cast<const uint8_t*>(argument) + size);
    Enqueue([this, id, call, copy] {
        auto it = m_Worker->systems.find(id);
        if (it != m_Worker->systems.end())
            call(*it->second, copy.data());
    });
}

void MultithreadCpuUpdateManager::EnqueueProbeSetCall(const GeoGuid& id, ProbeSetCall call, const void* argument, size_t size)
{
    // Copied for the same reason as in EnqueueSystemCall.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(argument), static_cast<const uint8_t*>(argument) + size);
    Enqueue([this, id, call, copy] {
        auto it = m_Worker->probeSets.find(id);
        if (it != m_Worker->probeSets.end())
            call(*it->second, copy.data());
    });
}

// Reads the worker's map directly and not through the queue, so a system just added is counted
// once its command has run; calling Flush first gives a settled number.
int MultithreadCpuUpdateManager::GetSystemCount() const { return (int)m_Worker->systems.size(); }
int MultithreadCpuUpdateManager::GetProbeSetCount() const { return (int)m_Worker->probeSets.size(); }
}  // namespace Enlighten
