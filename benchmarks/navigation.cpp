// Path queries per second on a mesh of 64 x 64 tiles (3 x 3 square cells each, about one cell in
// ten a hole): the engine's query (nearest polygons of both ends, the search, the copy and the
// corners) against its anchor in the same run, a plain A* with a binary heap over flat adjacency
// arrays and a plain funnel over the same cells. Pairs lie at most 12 tiles apart.
// Crowd frames on the same mesh: 1,000 walking members stepped with three worker threads against
// the same frames run as one job (no job system), the speed-up as the counter "speedup".
// Carving: 64 dirty tiles (16 x 16 quads, each with a raised middle detail vertex, four obstacles a
// tile) carved by a job group on three workers against the same 64 carves on one thread
// ("speedup"), and one tile's carve against inserting the same baked tile into a mesh
// ("carve_over_insert", time over time).
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Jobs/JobFence.h"
#include "Navigation/Carving/CarveTile.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/Tests/NavMeshTileWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Cells are one unit wide, since GridTile places vertices at whole coordinates. kTile must
// therefore stay equal to kCells times one unit.
const int kCells = 3;
const float kTile = 3.0f;
// Not constant: main sets it before BuildWorld, and the benchmarks derive their cell indices from
// it afterwards.
int gTiles = 64;

// Fixed arithmetic in place of random numbers, so the mesh and the plain grid agree on every hole.
// Holes fall only in the middle column of a tile. Cell (1, 8) gives 22797 % 97 = 2 and is a hole;
// cell (1, 7) gives 11 and is open.
bool IsHole(int gx, int gz) { return ((gx * 7349 + gz * 1931) % 97) < 9 && (gx % kCells) == 1; }

struct Pair
{
    float start[3];
    float end[3];
};

// Filled by BuildWorld and only read by the two path benchmarks, which walk it in the same order.
std::vector<Pair> gPairs;
TiledNavMesh* gMesh = nullptr;
NavMeshQuery* gQuery = nullptr;

void* Allocate(size_t size) { return std::malloc(size); }
void Free(void* block) { std::free(block); }
void* Reallocate(void* block, size_t size) { return std::realloc(block, size); }

// Builds one tile of the mesh: a shared lattice of 4 x 4 vertices, then one square polygon per
// open cell. Edges are listed as -x, +z, +x, -z, the order PlainGrid uses too.
TileWriterInput GridTile(int tx, int ty)
{
    TileWriterInput in;
    in.x = tx;
    in.y = ty;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            in.verts.insert(in.verts.end(), {float(tx * kCells + x), 0.0f, float(ty * kCells + z)});
    int index[kCells][kCells];
    int n = 0;
    // Open cells are numbered in the order their polygons are pushed below, so the number is the
    // polygon's index. In tile (0, 2) cell (1, 8) is a hole, which makes the last row 6, -1, 7.
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
            index[z][x] = IsHole(tx * kCells + x, ty * kCells + z) ? -1 : n++;
    // Neighbours are stored as index plus one, because 0 means a closed edge. Polygon 1 is written
    // as 2, and a hole inside the tile as 0. Beyond the tile the caller's border code is returned,
    // which marks the edge as a link to the adjoining tile.
    auto nei = [&](int x, int z, uint16_t border) -> uint16_t {
        if (x < 0 || z < 0 || x >= kCells || z >= kCells)
            return border;
        return index[z][x] < 0 ? 0 : uint16_t(index[z][x] + 1);
    };
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
        {
            if (index[z][x] < 0)
                continue;
            TileWriterPoly p;
            // Each vertex row holds kCells + 1 points. Cell (1, 1) has a = 5 and the corners 5, 9,
            // 10, 6, so that its first edge, 5 to 9, faces -x.
            const uint16_t a = uint16_t(z * (kCells + 1) + x);
            p.verts = {a, uint16_t(a + kCells + 1), uint16_t(a + kCells + 2), uint16_t(a + 1)};
            p.neis = {nei(x - 1, z, kNavMeshExternalLink | 4), nei(x, z + 1, kNavMeshExternalLink | 2),
                      nei(x + 1, z, kNavMeshExternalLink | 0), nei(x, z - 1, kNavMeshExternalLink | 6)};
            in.polys.push_back(p);
        }
    return in;
}

// The anchor's world: one entry per cell of the whole grid, -1 for holes.
struct PlainGrid
{
    int size = 0;
    std::vector<int> adjacency;  // 4 per cell: the neighbour cell or -1
    std::vector<unsigned char> open;
    void Build(int cells)
    {
        size = cells;
        adjacency.assign(size_t(size) * size * 4, -1);
        open.assign(size_t(size) * size, 0);
        for (int z = 0; z < size; ++z)
            for (int x = 0; x < size; ++x)
                open[size_t(z * size + x)] = IsHole(x, z) ? 0 : 1;
        // The direction order must match the corner order in PlainPortal, because the edge number
        // e is all that links an adjacency entry to its portal.
        const int dx[4] = {-1, 0, 1, 0}, dz[4] = {0, 1, 0, -1};
        for (int z = 0; z < size; ++z)
            for (int x = 0; x < size; ++x)
                for (int e = 0; e < 4; ++e)
                {
                    const int nx = x + dx[e], nz = z + dz[e];
                    // A link is made only between two open cells, so it always exists in both
                    // directions and a hole keeps -1 on all four edges.
                    if (open[size_t(z * size + x)] && nx >= 0 && nz >= 0 && nx < size && nz < size && open[size_t(nz * size + nx)])
                        adjacency[size_t((z * size + x) * 4 + e)] = nz * size + nx;
                }
    }
};
PlainGrid gGrid;

// The shared edge of cell a towards its neighbour across edge e (left, right as seen from a).
void PlainPortal(int a, int e, float* left, float* right)
{
    const float x = float(a % gGrid.size), z = float(a / gGrid.size);
    // Edge e runs from corner e to corner e + 1, and the last edge wraps round to corner 0. For
    // cell 0 and e = 2 (+x) that gives left (1, 0, 1) and right (1, 0, 0).
    const float corners[4][3] = {{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z}};
    std::memcpy(left, corners[e], sizeof(float) * 3);
    std::memcpy(right, corners[(e + 1) % 4], sizeof(float) * 3);
}

// Working memory for the anchor's A*, kept between queries so that timed runs do not allocate per
// cell. An entry of cost, parent, parentEdge, px or pz counts only where visit equals the current
// stamp; the rest is left over from earlier queries.
struct PlainSearch
{
    std::vector<float> cost;
    std::vector<int> parent, parentEdge;
    std::vector<unsigned> visit;
    std::vector<float> px, pz;
    unsigned stamp = 0;
    struct Entry
    {
        float f;
        int cell;
    };
    std::vector<Entry> heap;

    // Appends the entry and swaps it upwards while its parent has a larger f, which keeps the
    // smallest f at index 0.
    void Push(Entry e)
    {
        heap.push_back(e);
        size_t i = heap.size() - 1;
        while (i > 0 && heap[(i - 1) / 2].f > heap[i].f)
        {
            std::swap(heap[(i - 1) / 2], heap[i]);
            i = (i - 1) / 2;
        }
    }
    // The heap must not be empty. The last entry moves to the root and sinks below its smaller
    // child until the order holds; with one entry left the heap is simply empty afterwards.
    Entry Pop()
    {
        Entry top = heap[0];
        heap[0] = heap.back();
        heap.pop_back();
        size_t i = 0;
        for (;;)
        {
            size_t l = 2 * i + 1, r = l + 1, m = i;
            if (l < heap.size() && heap[l].f < heap[m].f)
                m = l;
            if (r < heap.size() && heap[r].f < heap[m].f)
                m = r;
            if (m == i)
                break;
            std::swap(heap[m], heap[i]);
            i = m;
        }
        return top;
    }

    // A* from cell s to cell t with node positions at edge midpoints; the corridor start to end.
    bool Run(int s, int t, const float* sp, const float* tp, std::vector<int>& corridor)
    {
        const size_t n = size_t(gGrid.size) * gGrid.size;
        // Sized on the first query, and again if the grid changes. Zeroed visit marks cannot match
        // by accident, because stamp is raised to at least 1 before it is compared.
        if (visit.size() != n)
        {
            cost.assign(n, 0), parent.assign(n, -1), parentEdge.assign(n, -1), visit.assign(n, 0), px.assign(n, 0), pz.assign(n, 0);
        }
        // Raising the stamp invalidates all marks of the previous query at once, without touching
        // the 36,864 cells of a 192 x 192 grid.
        ++stamp;
        heap.clear();
        visit[size_t(s)] = stamp;
        cost[size_t(s)] = 0;
        parent[size_t(s)] = -1;
        px[size_t(s)] = sp[0], pz[size_t(s)] = sp[2];
        Push({std::hypot(tp[0] - sp[0], tp[2] - sp[2]), s});
        while (!heap.empty())
        {
            const Entry best = Pop();
            const int c = best.cell;
            if (c == t)
                break;
            // A cell is pushed again when a cheaper way to it is found, and the older entry stays
            // in the heap. Such an entry has an f above the cell's present cost plus estimate:
            // 10.0 against 8.5 is skipped. The small margin keeps float rounding from discarding a
            // current entry.
            if (best.f > cost[size_t(c)] + std::hypot(tp[0] - px[size_t(c)], tp[2] - pz[size_t(c)]) + 1e-4f)
                continue;
            for (int e = 0; e < 4; ++e)
            {
                const int nb = gGrid.adjacency[size_t(c * 4 + e)];
                if (nb < 0)
                    continue;
                float l[3], r[3];
                PlainPortal(c, e, l, r);
                // The cell's node sits at the midpoint of the edge it was entered through, so its
                // position changes along with its parent and both are stored together.
                const float mx = 0.5f * (l[0] + r[0]), mz = 0.5f * (l[2] + r[2]);
                const float g = cost[size_t(c)] + std::hypot(mx - px[size_t(c)], mz - pz[size_t(c)]);
                // The start has cost 0 and no step is negative, so it is never given a parent.
                // That is what lets the walk back from the goal end there.
                if (visit[size_t(nb)] == stamp && g >= cost[size_t(nb)])
                    continue;
                visit[size_t(nb)] = stamp;
                cost[size_t(nb)] = g;
                parent[size_t(nb)] = c;
                parentEdge[size_t(nb)] = e;
                px[size_t(nb)] = mx, pz[size_t(nb)] = mz;
                Push({g + std::hypot(tp[0] - mx, tp[2] - mz), nb});
            }
        }
        // The goal was never reached, so corridor is left as the caller passed it.
        if (visit[size_t(t)] != stamp)
            return false;
        corridor.clear();
        for (int c = t; c >= 0; c = parent[size_t(c)])
            corridor.push_back(c);
        std::reverse(corridor.begin(), corridor.end());
        return true;
    }
};
PlainSearch gPlain;

// Twice the signed area of a, b, c on the ground plane. It is positive when c lies to the right of
// the line from a to b, with right as in PlainPortal: a = (0, 0), b = (1, 0), c = (0, -1) in x and
// z gives 1.
float Area2(const float* a, const float* b, const float* c) { return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]); }

// The simple stupid funnel over the corridor's portals; returns the number of corners.
int PlainFunnel(const std::vector<int>& corridor, const float* sp, const float* tp, float* out, int maxOut)
{
    std::vector<float> portals;
    portals.reserve(corridor.size() * 6 + 12);
    // Start and goal are added as portals of zero width, so the loop treats them like any other. A
    // corridor of three cells has two shared edges and thus four portals.
    portals.insert(portals.end(), {sp[0], sp[1], sp[2], sp[0], sp[1], sp[2]});
    for (size_t i = 0; i + 1 < corridor.size(); ++i)
    {
        int e = 0;
        // Has no bound of its own: it relies on consecutive corridor cells being neighbours, which
        // holds for what PlainSearch::Run returns.
        while (gGrid.adjacency[size_t(corridor[i] * 4 + e)] != corridor[i + 1])
            ++e;
        float l[3], r[3];
        PlainPortal(corridor[i], e, l, r);
        portals.insert(portals.end(), {l[0], l[1], l[2], r[0], r[1], r[2]});
    }
    portals.insert(portals.end(), {tp[0], tp[1], tp[2], tp[0], tp[1], tp[2]});
    const int count = int(portals.size() / 6);
    float apex[3], left[3], right[3];
    std::memcpy(apex, sp, 12), std::memcpy(left, sp, 12), std::memcpy(right, sp, 12);
    int apexIndex = 0, leftIndex = 0, rightIndex = 0, n = 0;
    // The start is written without a check, so maxOut must be at least 1. Each pass below adds at
    // most one corner and the loop tests n first, which keeps the writes inside out.
    std::memcpy(out, sp, 12);
    ++n;
    for (int i = 1; i < count && n < maxOut; ++i)
    {
        const float* l = &portals[size_t(i) * 6];
        const float* r = l + 3;
        // The right side moves only if the new point does not widen the funnel. From apex (0, 0.5)
        // with right (1, 0), the point (2, 0) gives -0.5 and narrows it.
        if (Area2(apex, right, r) <= 0.0f)
        {
            // While the new right point is still to the right of the left side, or the funnel has
            // collapsed onto its apex, the side just moves. Otherwise it has crossed over, and the
            // path must bend round the left point.
            if (std::memcmp(apex, right, 12) == 0 || Area2(apex, left, r) > 0.0f)
                std::memcpy(right, r, 12), rightIndex = i;
            else
            {
                std::memcpy(&out[n++ * 3], left, 12);
                std::memcpy(apex, left, 12), apexIndex = leftIndex;
                std::memcpy(right, apex, 12), rightIndex = apexIndex;
                // Scanning resumes at the portal after the new apex, because the portals passed
                // since then were judged from the old one.
                i = apexIndex;
                continue;
            }
        }
        // The mirror image of the right side: signs are reversed, and a crossing makes the right
        // point the next corner.
        if (Area2(apex, left, l) >= 0.0f)
        {
            if (std::memcmp(apex, left, 12) == 0 || Area2(apex, right, l) < 0.0f)
                std::memcpy(left, l, 12), leftIndex = i;
            else
            {
                std::memcpy(&out[n++ * 3], right, 12);
                std::memcpy(apex, right, 12), apexIndex = rightIndex;
                std::memcpy(left, apex, 12), leftIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
    }
    if (n < maxOut)
        std::memcpy(&out[n++ * 3], tp, 12);
    return n;
}

void BuildWorld()
{
    NavMeshAllocHooks hooks;
    hooks.allocate = hooks.allocateTemp = Allocate;
    hooks.free = hooks.freeTemp = Free;
    hooks.reallocate = Reallocate;
    // The hooks go in before the mesh is created, so that everything it allocates and later frees
    // goes through the same pair of functions.
    SetNavMeshAllocHooks(hooks);
    gMesh = CreateTiledNavMesh();
    const NavMeshParams params = {kTile, 2.0f, 0.3f, 0.4f, 0.1f};
    gMesh->Init(params);
    for (int ty = 0; ty < gTiles; ++ty)
        for (int tx = 0; tx < gTiles; ++tx)
        {
            TileBlob blob = WriteNavMeshTile(GridTile(tx, ty));
            // kTileFreeData hands the copy over to the mesh, so nothing here keeps or frees the
            // pointer.
            gMesh->InsertTile(CopyToNavMeshMemory(blob), blob.size, kTileFreeData, 0, nullptr);
        }
    gQuery = CreateNavMeshQuery(gMesh, 4096);
    // Must come before the pair loop, since gPlain.Run searches this grid.
    gGrid.Build(gTiles * kCells);
    std::mt19937 rng(90);
    // Keeps points at least 0.1 away from cell borders, so that cutting a coordinate to an integer
    // gives back its cell: 5.4 lies in cell 5.
    std::uniform_real_distribution<float> unit(0.1f, 0.9f);
    const int cells = gTiles * kCells;
    while (gPairs.size() < 256)
    {
        const int sx = int(rng() % unsigned(cells)), sz = int(rng() % unsigned(cells));
        const int span = 12 * kCells;
        // The offset covers -36 to 36 cells on each axis, which is 12 tiles of 3 cells. Goals that
        // land outside the grid or in a hole are drawn again as a whole pair.
        const int ex = sx + int(rng() % unsigned(2 * span + 1)) - span, ez = sz + int(rng() % unsigned(2 * span + 1)) - span;
        if (ex < 0 || ez < 0 || ex >= cells || ez >= cells || IsHole(sx, sz) || IsHole(ex, ez))
            continue;
        Pair p = {{float(sx) + unit(rng), 0.0f, float(sz) + unit(rng)}, {float(ex) + unit(rng), 0.0f, float(ez) + unit(rng)}};
        std::vector<int> corridor;
        if (!gPlain.Run(sz * cells + sx, ez * cells + ex, p.start, p.end, corridor))
            continue;  // pairs in one connected part only, so both searches do full work
        gPairs.push_back(p);
    }
}

void BM_NavMeshQueryPaths(benchmark::State& state)
{
    NavMeshQueryFilter filter = {};
    for (float& c : filter.areaCost)
        c = 1.0f;
    filter.includeMask = ~0u;
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    NavMeshPolyRef path[2048];
    float corners[64 * 3];
    size_t i = 0;
    for (auto _ : state)
    {
        // Cycles through the pairs, so a run longer than 256 iterations repeats them in the same
        // order.
        const Pair& p = gPairs[i++ % gPairs.size()];
        NavMeshPolyRef s = 0, e = 0;
        float sp[3], ep[3];
        gQuery->FindNearestPolygon(p.start, extents, filter, &s, sp);
        gQuery->FindNearestPolygon(p.end, extents, filter, &e, ep);
        gQuery->BeginPathSearch(s, e, sp, ep, filter);
        // The search is run in one call with a large step budget and not spread over several
        // calls.
        gQuery->ContinuePathSearch(65535, nullptr);
        int length = 0, count = 0, cornerCount = 0;
        gQuery->FinishPathSearch(&length);
        gQuery->CopyPathResult(path, &count, 2048);
        gQuery->BuildCorners(sp, ep, path, count, corners, nullptr, nullptr, &cornerCount, 64);
        benchmark::DoNotOptimize(cornerCount);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PlainAStarAndFunnel(benchmark::State& state)
{
    std::vector<int> corridor;
    float corners[64 * 3];
    size_t i = 0;
    const int cells = gTiles * kCells;
    for (auto _ : state)
    {
        const Pair& p = gPairs[i++ % gPairs.size()];
        // Recovers the cell indices from the positions, with z as the row. BuildWorld dropped
        // pairs without a connection, so the result of Run needs no check here.
        const int s = int(p.start[2]) * cells + int(p.start[0]), e = int(p.end[2]) * cells + int(p.end[0]);
        gPlain.Run(s, e, p.start, p.end, corridor);
        benchmark::DoNotOptimize(PlainFunnel(corridor, p.start, p.end, corners, 64));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// 1,000 members at random open cells, each sent to a random cell up to 12 tiles away; the same
// scene for both runs. Returns false when the crowd cannot be made.
bool FillCrowd(CrowdManager& crowd, int members)
{
    if (!crowd.Initialize(4) || !crowd.Setup(gMesh, nullptr, 3.0f, 4096))
        return false;
    CrowdMemberParams params = {};
    params.radius = 0.3f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.areaMask = ~0u;
    params.priority = 49;
    params.updateFlags = 1 | 2 | 4 | 8;
    params.avoidanceType = 4;
    // The seed is fixed, so both crowd benchmarks draw the same cells and goals.
    std::mt19937 rng(195);
    const int cells = gTiles * kCells;
    for (int added = 0; added < members;)
    {
        const int sx = int(rng() % unsigned(cells)), sz = int(rng() % unsigned(cells));
        const int span = 12 * kCells;
        const int ex = sx + int(rng() % unsigned(2 * span + 1)) - span, ez = sz + int(rng() % unsigned(2 * span + 1)) - span;
        if (ex < 0 || ez < 0 || ex >= cells || ez >= cells || IsHole(sx, sz) || IsHole(ex, ez))
            continue;
        int handle = -1;
        // added grows only when a member was really placed, so a refused position is replaced by
        // another draw and the crowd reaches its full number.
        if (!crowd.AddMember(handle, Vector3f(float(sx) + 0.5f, 0.0f, float(sz) + 0.5f), params))
            continue;
        crowd.RequestMoveTo(handle, Vector3f(float(ex) + 0.5f, 0.0f, float(ez) + 0.5f));
        ++added;
    }
    // The first frames plan the paths; the timed frames walk.
    for (int f = 0; f < 30; ++f)
        crowd.Update(1.0f / 30.0f);
    return true;
}

// Times the frames of a freshly filled crowd and stores their rate under rateName. The crowd is
// local, so it is gone before BM_CrowdFrameThreeWorkers destroys the job system. A failed setup
// records no rate.
void RunCrowdFrames(benchmark::State& state, const char* rateName)
{
    CrowdManager crowd;
    if (!FillCrowd(crowd, int(SmokeSize(1000, 50))))
    {
        state.SkipWithError("crowd setup failed");
        return;
    }
    BenchmarkWallClock clock;
    for (auto _ : state)
        crowd.Update(1.0f / 30.0f);
    RecordBenchmarkRate(rateName, clock.Rate(double(state.iterations())));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_CrowdFrameOneJob(benchmark::State& state) { RunCrowdFrames(state, "crowd_one_job"); }

void BM_CrowdFrameThreeWorkers(benchmark::State& state)
{
    // The workers exist only for the length of this benchmark, so the single-thread ones never run
    // beside them.
    CreateJobSystem("Crowd Benchmark", "Crowd Worker", 3);
    RunCrowdFrames(state, "crowd_three_workers");
    // Compares with the rate BM_CrowdFrameOneJob stored: 300 frames a second against 120 is a
    // speedup of 2.5.
    ReportBenchmarkRatio(state, "speedup", "crowd_three_workers", "crowd_one_job");
    DestroyJobSystem();
}

// ---- Carving -----------------------------------------------------------------------------------

const int kCarveCells = 16;
// One tile to carve with its obstacles and its result. blob is kept in 32-bit words for alignment,
// while size is the exact length in bytes. out is owned here between CarveOne and FreeCarved.
struct CarveJob
{
    std::vector<uint32_t> blob;
    size_t size = 0;
    CarveShape shapes[4];
    void* out = nullptr;
    uint32_t outSize = 0;
};
std::vector<CarveJob> gCarveJobs;

// A tile of 16 x 16 unit quads, each fanned round a raised middle point into four detail triangles.
std::vector<uint32_t> CarveTileBlob(int tx, int ty, size_t& size)
{
    const int n = kCarveCells;
    NavMeshTileHeader h = {};
    h.magic = kNavMeshMagic, h.version = kNavMeshVersion, h.x = tx, h.y = ty;
    // For n = 16 this is 256 polygons, 289 vertices, 256 detail meshes with one extra vertex each,
    // and 1,024 detail triangles. The arrays appended below must match these counts and follow in
    // this same order, since the blob holds no offsets.
    h.polyCount = n * n, h.vertCount = (n + 1) * (n + 1), h.detailMeshCount = n * n, h.detailVertCount = n * n, h.detailTriCount = 4 * n * n;
    h.bvQuantFactor = 4.0f;
    const float x0 = float(tx * n), z0 = float(ty * n);
    // The top of the bounds is the height of the raised middle points, so the detail surface lies
    // inside them.
    const float bmin[3] = {x0, 0.0f, z0}, bmax[3] = {x0 + float(n), 0.1f, z0 + float(n)};
    std::memcpy(h.bmin, bmin, 12), std::memcpy(h.bmax, bmax, 12);
    std::vector<unsigned char> bytes(sizeof(h));
    std::memcpy(bytes.data(), &h, sizeof(h));
    auto put = [&](const void* p, size_t k) { bytes.insert(bytes.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + k); };
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
        {
            const float v[3] = {x0 + float(x), 0.0f, z0 + float(z)};
            put(v, 12);
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            NavMeshPolygon poly = {};
            const int a = z * (n + 1) + x;
            const uint16_t corners[4] = {uint16_t(a), uint16_t(a + n + 1), uint16_t(a + n + 2), uint16_t(a + 1)};
            // Neighbours are index plus one again: polygon 1 has polygon 0 at -x and stores 1. On
            // the tile's rim the external codes for -x, +z, +x and -z take their place, as in
            // GridTile.
            const uint16_t neis[4] = {uint16_t(x > 0 ? z * n + x : 0x8004), uint16_t(z + 1 < n ? (z + 1) * n + x + 1 : 0x8002),
                                      uint16_t(x + 1 < n ? z * n + x + 2 : 0x8000), uint16_t(z > 0 ? (z - 1) * n + x + 1 : 0x8006)};
            for (int k = 0; k < 4; ++k)
                poly.verts[k] = corners[k], poly.neis[k] = neis[k];
            poly.vertCount = 4, poly.flags = 1;
            put(&poly, sizeof(poly));
        }
    for (int i = 0; i < n * n; ++i)
    {
        // Polygon i owns one detail vertex, number i, and four triangles starting at 4 * i, so
        // polygon 3 starts at triangle 12.
        const NavMeshDetailMesh d = {uint32_t(i), uint32_t(4 * i), 1, 4};
        put(&d, sizeof(d));
    }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const float v[3] = {x0 + float(x) + 0.5f, 0.1f, z0 + float(z) + 0.5f};
            put(v, 12);
        }
    for (int i = 0; i < n * n; ++i)
        for (int k = 0; k < 4; ++k)
        {
            // Indices 0 to 3 mean the polygon's own corners, and 4 the first detail vertex after
            // them. The last triangle closes the fan as 3, 0, 4.
            const NavMeshDetailTri t = {{uint16_t(k), uint16_t((k + 1) % 4), 4}, 0};
            put(&t, sizeof(t));
        }
    size = bytes.size();
    // Rounds up to whole words, so 10 bytes take 3. The exact byte count has already gone out
    // through size.
    std::vector<uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

void BuildCarveJobs()
{
    std::mt19937 rng(20261220);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int count = int(SmokeSize(64, 16));
    gCarveJobs.resize(size_t(count));
    for (int t = 0; t < count; ++t)
    {
        CarveJob& job = gCarveJobs[size_t(t)];
        // Tiles are laid out eight to a row, so job 10 becomes tile (2, 1).
        job.blob = CarveTileBlob(t % 8, t / 8, job.size);
        for (CarveShape& s : job.shapes)
        {
            // Half a turn is enough, since a box looks the same after the other half.
            const float yaw = unit(rng) * 3.1415927f;
            s.kind = 1;
            // Centres stay 2 units away from the tile's edges. The widest box has half sides of
            // 1.2 and reaches about 1.7 when turned, so each obstacle touches its own tile only.
            s.centre = Vector3f(float((t % 8) * kCarveCells) + 2.0f + unit(rng) * 12.0f, 0.2f, float((t / 8) * kCarveCells) + 2.0f + unit(rng) * 12.0f);
            s.extents = Vector3f(0.4f + unit(rng) * 0.8f, 0.5f, 0.4f + unit(rng) * 0.8f);
            s.axisX = Vector3f(std::cos(yaw), 0, -std::sin(yaw)), s.axisY = Vector3f(0, 1, 0), s.axisZ = Vector3f(std::sin(yaw), 0, std::cos(yaw));
            // The bounds enclose the turned box, so they must be computed after the axes are set.
            const Vector3f half = BoxBoundsExtents(s.extents, s.axisX, s.axisY, s.axisZ);
            s.boundsMin = s.centre - half, s.boundsMax = s.centre + half;
        }
    }
}

// Has the shape of a job callback but is also called directly by the one-thread run. Each index
// reads and writes only its own entry of gCarveJobs, so the workers need no lock as long as the
// vector is not resized.
void CarveOne(void*, unsigned index)
{
    CarveJob& job = gCarveJobs[index];
    CarveTile(&job.out, &job.outSize, job.blob.data(), job.size, 4, job.shapes, 2.0f, 0.5f, float(kCarveCells));
}

// Has to run after each round, because the next CarveOne overwrites out and the old block would be
// lost. Both carving benchmarks do this inside the timed loop, so its cost is the same in each.
void FreeCarved()
{
    for (CarveJob& job : gCarveJobs)
    {
        NavMeshFree(job.out);
        job.out = nullptr;
    }
}

void BM_TileInsert(benchmark::State& state)
{
    TiledNavMesh* mesh = CreateTiledNavMesh();
    NavMeshParams params = {};
    params.tileSize = float(kCarveCells), params.walkableHeight = 2.0f, params.walkableRadius = 0.5f, params.walkableClimb = 0.4f, params.cellSize = 0.1f;
    InitTiledNavMesh(*mesh, params);
    CarveJob& job = gCarveJobs[0];
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        NavMeshPolyRef ref = 0;
        // Without kTileFreeData the blob stays the property of the job's vector, which the carving
        // benchmarks use again later.
        mesh->InsertTile(reinterpret_cast<unsigned char*>(job.blob.data()), int32_t(job.size), 0, 0, &ref);
        // Erasing the tile makes room for inserting the same one in the next iteration, so
        // tile_insert measures an insert and an erase together.
        mesh->EraseTile(ref, nullptr, nullptr);
    }
    RecordBenchmarkRate("tile_insert", clock.Rate(double(state.iterations())));
    DestroyTiledNavMesh(mesh);
}

void BM_CarveTilesOneThread(benchmark::State& state)
{
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (unsigned i = 0; i < gCarveJobs.size(); ++i)
            CarveOne(nullptr, i);
        FreeCarved();
    }
    const double tiles = double(state.iterations()) * double(gCarveJobs.size());
    // Two rates come from one clock: rounds, to compare with the three workers, and single tiles,
    // to compare with one insert. 20 rounds of 64 tiles are 1,280 carves.
    RecordBenchmarkRate("carve_one_thread", clock.Rate(double(state.iterations())));
    RecordBenchmarkRate("tile_carve", clock.Rate(tiles));
    // The insert rate over the carve rate equals carve time over insert time, so BM_TileInsert
    // must have run before.
    ReportBenchmarkRatio(state, "carve_over_insert", "tile_insert", "tile_carve");
    state.SetItemsProcessed(int64_t(tiles));
}

void BM_CarveTilesThreeWorkers(benchmark::State& state)
{
    CreateJobSystem("Carving Benchmark", "Carving Worker", 3);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        JobFence fence = JobFence();
        ScheduleJobForEachIntoFence(fence, CarveOne, nullptr, int(gCarveJobs.size()), nullptr);
        // All carves must be finished before FreeCarved releases their results and clears the
        // pointers.
        SyncFence(fence);
        FreeCarved();
    }
    RecordBenchmarkRate("carve_three_workers", clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "speedup", "carve_three_workers", "carve_one_thread");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(gCarveJobs.size()));
    DestroyJobSystem();
}

// Prints ours over the anchor in queries per second after the table.
void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    const double ours = times["BM_NavMeshQueryPaths"], plain = times["BM_PlainAStarAndFunnel"];
    if (ours > 0)
        std::printf("path queries per second, navigation query / plain A* and funnel: %.3f\n", plain / ours);
}
}  // namespace

BENCHMARK(BM_NavMeshQueryPaths);
BENCHMARK(BM_PlainAStarAndFunnel);
// The iteration count is fixed because the crowd changes as it walks: both runs must time the same
// 120 frames, four simulated seconds. Real time is used because the work of other threads does not
// show in the main thread's CPU time.
BENCHMARK(BM_CrowdFrameOneJob)->Iterations(SmokeSize(120, 40))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrowdFrameThreeWorkers)->Iterations(SmokeSize(120, 40))->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs ahead of the carving benchmarks, which look up its rate; the one-thread carve in turn
// precedes the three workers.
BENCHMARK(BM_TileInsert)->Iterations(SmokeSize(2000, 100))->UseRealTime();
BENCHMARK(BM_CarveTilesOneThread)->Iterations(SmokeSize(20, 10))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CarveTilesThreeWorkers)->Iterations(SmokeSize(20, 10))->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The thread id and the memory manager are set up before any engine object is made.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    // Must precede BuildWorld, which sizes the mesh, the plain grid and the pairs from it.
    gTiles = int(SmokeSize(64, 8));
    BuildWorld();
    BuildCarveJobs();
    benchmark::Initialize(&argc, argv);
    BenchmarkTimesReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The query refers to the mesh and so goes first. The hooks are cleared last, because
    // destroying both still releases memory through them.
    DestroyNavMeshQuery(gQuery);
    DestroyTiledNavMesh(gMesh);
    ClearNavMeshAllocHooks();
    return 0;
}
