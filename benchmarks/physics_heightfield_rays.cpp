// Height-field ray casts: the kit's walk over the cells under the ray (BulletRaycastHeightField)
// against its anchor in the same run, the loop it replaced: both triangles of every cell in the
// rectangle the ray's footprint spans. A 257 x 257 field of one-unit cells; three sets of 1,024
// rays: straight down (one cell each: the two should be even), slanted from above (a few cells),
// and long grazing rays across the field (the rectangle holds thousands of cells, the walk a few
// hundred). The program ends with each set's time as a ratio to the anchor's.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Platform/PhysicsKit/BulletHeightFields.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A 32-bit linear congruential generator; the unsigned product and sum wrap modulo 2^32. MakeField
// seeds it with a constant, so the ray sets don't depend on the clock or on any global random
// state.
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the weakest of such a generator, and keeps 24, which a float holds
        // exactly. The factor lies in [0, 1): a state of 0x80000000 gives 8388608 / 16777216 =
        // 0.5, so Next(20, 40) returns 30.
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
};

struct BenchRay
{
    // dir has unit length (MakeField normalises it), so a ray parameter t is also a distance.
    PxVec3 origin, dir;
};

// Set by MakeField and read by both sides of the comparison; main's last callback releases the
// field it points to.
PxHeightFieldGeometry gGeometry;
std::vector<BenchRay> gRays[3];  // down, slanted, grazing
const char* const kSetNames[3] = {"Down", "Slanted", "Grazing"};

// The anchor's triangle test: the nearest crossing of either side, barycentric (u, v).
bool CrossTriangle(const PxVec3& o, const PxVec3& d, const PxVec3& a, const PxVec3& b, const PxVec3& c, float& t)
{
    // Möller-Trumbore: solves o + t * d = a + u * e1 + v * e2 by Cramer's rule. The sign of det
    // tells which side the ray meets, and either is accepted.
    const PxVec3 e1 = b - a, e2 = c - a, p = d.cross(e2);
    const float det = e1.dot(p);
    // A det near zero means a ray parallel to the triangle's plane or a triangle without area;
    // dividing by it would give useless u, v and t.
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const PxVec3 s = o - a;
    const float u = s.dot(p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    const PxVec3 q = s.cross(e1);
    const float v = d.dot(q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // t is written even when the crossing lies behind the origin, so callers must check the result
    // before they read it.
    t = e2.dot(q) * inv;
    return t >= 0.0f;
}

// The replaced loop: every cell of the footprint's rectangle, columns then rows.
bool FootprintRaycast(const PxHeightFieldGeometry& geometry, const PxVec3& origin, const PxVec3& dir, float maxDist, float& distance)
{
    const PxHeightField& field = *geometry.heightField;
    const PxU32 rows = field.getNbRows(), columns = field.getNbColumns();
    // The rectangle spans the ray's whole length, not just the part above the ground: direction
    // (1, -4, 0), normalised, moves about 243 units along x in 1000. The cap keeps an infinite
    // maxDist from making inf * 0 = NaN on an axis the ray doesn't move along.
    const PxVec3 end = origin + dir * std::fmin(maxDist, 1e7f);
    const float r0 = std::fmin(origin.x, end.x) / geometry.rowScale, r1 = std::fmax(origin.x, end.x) / geometry.rowScale;
    const float c0 = std::fmin(origin.z, end.z) / geometry.columnScale, c1 = std::fmax(origin.z, end.z) / geometry.columnScale;
    // Ordered again after the division, because a negative scale swaps the two ends.
    const float lowRow = std::fmin(r0, r1), highRow = std::fmax(r0, r1), lowColumn = std::fmin(c0, c1), highColumn = std::fmax(c0, c1);
    // Written as negated comparisons so that a NaN bound also counts as a miss and never reaches
    // the integer casts below. This return leaves distance untouched.
    if (!(highRow >= 0.0f) || !(highColumn >= 0.0f) || !(lowRow <= float(rows - 1)) || !(lowColumn <= float(columns - 1)))
        return false;
    // A cell uses rows r and r + 1, so the last one is rows - 2: with 257 rows, a ray at x = 256
    // falls in cell 255. The field needs at least two rows and two columns, or the unsigned
    // subtraction wraps.
    const PxU32 firstRow = PxU32(std::fmin(float(rows - 2), std::fmax(0.0f, std::floor(lowRow))));
    const PxU32 lastRow = PxU32(std::fmin(float(rows - 2), std::fmax(0.0f, std::floor(highRow))));
    const PxU32 firstColumn = PxU32(std::fmin(float(columns - 2), std::fmax(0.0f, std::floor(lowColumn))));
    const PxU32 lastColumn = PxU32(std::fmin(float(columns - 2), std::fmax(0.0f, std::floor(highColumn))));
    const auto vertex = [&](PxU32 row, PxU32 column) {
        return PxVec3(float(row) * geometry.rowScale, float(field.getSample(row, column).height) * geometry.heightScale,
                      float(column) * geometry.columnScale);
    };
    // PX_MAX_F32 stands for no hit, and is also the distance handed back when no triangle in the
    // rectangle is met.
    float best = PX_MAX_F32;
    for (PxU32 column = firstColumn; column <= lastColumn; ++column)
        for (PxU32 row = firstRow; row <= lastRow; ++row)
        {
            // The cell's corners in order around it; both triangles share the diagonal a-c.
            const PxVec3 a = vertex(row, column), b = vertex(row + 1, column), c = vertex(row + 1, column + 1), d = vertex(row, column + 1);
            float t;
            // Cells come in grid order, not in order along the ray, so the first hit need not be
            // the nearest and the loop can't stop early.
            if (CrossTriangle(origin, dir, a, b, c, t) && t < best && t <= maxDist)
                best = t;
            if (CrossTriangle(origin, dir, a, c, d, t) && t < best && t <= maxDist)
                best = t;
        }
    distance = best;
    return best != PX_MAX_F32;
}

void MakeField(PxU32 side)
{
    // Heights run from no less than -3000 to no more than 3000 + 37 * 6 = 3222, which fits
    // int16_t. At the 0.01 height scale that is -30 to 32.22, below the y = 40 where the first two
    // sets start.
    std::vector<PxHeightFieldSample> samples(size_t(side) * side);
    for (PxU32 r = 0; r < side; ++r)
        for (PxU32 c = 0; c < side; ++c)
            samples[size_t(r) * side + c].height = int16_t(3000.0 * std::sin(0.05 * r) * std::cos(0.07 * c) + 37.0 * ((r * 5 + c * 3) % 7));
    PxHeightFieldDesc desc;
    desc.nbRows = side;
    desc.nbColumns = side;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.samples.count = side * side;
    gGeometry = PxHeightFieldGeometry(BulletCreateHeightField(desc), 0, 0.01f, 1.0f, 1.0f);
    const float extent = float(side - 1);
    Lcg random{11};
    auto add = [](std::vector<BenchRay>& set, const PxVec3& o, PxVec3 d) { set.push_back(BenchRay{o, d * (1.0f / d.magnitude())}); };
    for (int i = 0; i < 1024; ++i)
    {
        add(gRays[0], PxVec3(random.Next(0, extent), 40, random.Next(0, extent)), PxVec3(0, -1, 0));
        add(gRays[1], PxVec3(random.Next(0, extent), 40, random.Next(0, extent)), PxVec3(random.Next(-1, 1), -4, random.Next(-1, 1)));
        // Starts two units outside the field and heads across it, dropping 5 to 30 units over its
        // width and drifting sideways by up to half of it.
        add(gRays[2], PxVec3(-2, random.Next(20, 40), random.Next(0, extent)), PxVec3(extent, random.Next(-30, -5), random.Next(-0.5f, 0.5f) * extent));
    }
}

template<bool Walk, int Set>
void BM_Rays(benchmark::State& state)
{
    const std::vector<BenchRay>& rays = gRays[Set];
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const BenchRay& ray = rays[next];
        // Wraps by comparison, which keeps an integer division out of the timed loop. Both sides
        // start at ray 0 and go through the set in the same order.
        next = next + 1 == rays.size() ? 0 : next + 1;
        // Initialised because FootprintRaycast may return without writing it, and DoNotOptimize
        // reads it either way.
        float distance = 0;
        bool hit;
        if (Walk)
        {
            PxVec3 normal;
            PxU32 triangle;
            float u, v;
            hit = BulletRaycastHeightField(gGeometry, ray.origin, ray.dir, 1000.0f, distance, normal, triangle, u, v);
        }
        else
            hit = FootprintRaycast(gGeometry, ray.origin, ray.dir, 1000.0f, distance);
        hits += hit;
        benchmark::DoNotOptimize(distance);
    }
    benchmark::DoNotOptimize(hits);
}
}  // namespace

// Each name is a prefix plus an entry of kSetNames; main builds the same strings to look up the
// times, so the two must change together.
BENCHMARK_TEMPLATE(BM_Rays, false, 0)->Name("BM_FootprintLoopDown")->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rays, true, 0)->Name("BM_CellWalkDown")->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rays, false, 1)->Name("BM_FootprintLoopSlanted")->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rays, true, 1)->Name("BM_CellWalkSlanted")->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rays, false, 2)->Name("BM_FootprintLoopGrazing")->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rays, true, 2)->Name("BM_CellWalkGrazing")->Unit(benchmark::kNanosecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartPhysicsBenchmarkEngine("Height Field Ray Benchmark");
            MakeField(PxU32(SmokeSize(257, 8)));
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            for (int set = 0; set < 3; ++set)
            {
                const double walk = times[std::string("BM_CellWalk") + kSetNames[set]];
                // The check below avoids dividing by zero when no time was recorded for the loop.
                // A walk of 50 ns against a loop of 200 ns prints 0.250; below 1 the walk is
                // faster.
                const double loop = times[std::string("BM_FootprintLoop") + kSetNames[set]];
                if (loop > 0)
                    std::printf("%s rays: cell walk / footprint loop: %.3f\n", kSetNames[set], walk / loop);
            }
        },
        [] { gGeometry.heightField->release(); });
}
