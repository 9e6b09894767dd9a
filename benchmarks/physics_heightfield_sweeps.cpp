// Height-field sweeps and overlaps: the kit's queries (the cells the shape can meet on its way, by
// their heights) against their anchor in the same run, the loop they replaced: both triangles of
// every cell in the rectangle under the query's whole box, each met by the same convex sweep or
// closest-point test. A 257 x 257 field of one-unit cells; four sets of 1,024 queries: spheres
// dropped straight down (a few cells each: the two should be even), capsules stepping across the
// ground as a character does, long diagonal sphere sweeps (the rectangle holds thousands of cells,
// the path a few hundred) and box overlaps above and in the ground. The program ends with each set's
// time as a ratio to the anchor's.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Platform/PhysicsKit/BulletHeightFields.h"
#include "Platform/PhysicsKit/GeometryQueries.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
};

struct BenchQuery
{
    PxVec3 at, dir;
    float length;
};

PxHeightFieldGeometry gGeometry;
const PxTransform gPose(PxVec3(0, 0, 0));
const PxSphereGeometry gSphere(0.5f);
const PxCapsuleGeometry gCapsule(0.4f, 0.5f);
const PxBoxGeometry gBox(PxVec3(1.0f, 0.5f, 1.0f));
std::vector<BenchQuery> gQueries[4];  // drop, step, across, overlap
const char* const kSetNames[4] = {"Drop", "Step", "Across", "Overlap"};
const PxGeometry* const kShapes[4] = {&gSphere, &gCapsule, &gSphere, &gBox};

btVector3 Bt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }

// The replaced loop: the rectangle of cells under the world box, columns then rows, both triangles
// of each handed to `visit` (as the kit's queries did before they followed the query's path).
template<class Visit>
void RectangleTriangles(const btVector3& lo, const btVector3& hi, Visit visit)
{
    const PxHeightField& field = *gGeometry.heightField;
    const PxU32 rows = field.getNbRows(), columns = field.getNbColumns();
    const float lowRow = lo.x() / gGeometry.rowScale, highRow = hi.x() / gGeometry.rowScale;
    const float lowColumn = lo.z() / gGeometry.columnScale, highColumn = hi.z() / gGeometry.columnScale;
    if (!(highRow >= 0.0f) || !(highColumn >= 0.0f) || !(lowRow <= float(rows - 1)) || !(lowColumn <= float(columns - 1)))
        return;
    const PxU32 firstRow = PxU32(std::fmin(float(rows - 2), std::fmax(0.0f, std::floor(lowRow))));
    const PxU32 lastRow = PxU32(std::fmin(float(rows - 2), std::floor(highRow)));
    const PxU32 firstColumn = PxU32(std::fmin(float(columns - 2), std::fmax(0.0f, std::floor(lowColumn))));
    const PxU32 lastColumn = PxU32(std::fmin(float(columns - 2), std::floor(highColumn)));
    const auto vertex = [&](PxU32 row, PxU32 column) {
        return btVector3(float(row) * gGeometry.rowScale, float(field.getSample(row, column).height) * gGeometry.heightScale,
                         float(column) * gGeometry.columnScale);
    };
    for (PxU32 column = firstColumn; column <= lastColumn; ++column)
        for (PxU32 row = firstRow; row <= lastRow; ++row)
        {
            const btVector3 a = vertex(row, column), b = vertex(row + 1, column), c = vertex(row + 1, column + 1), d = vertex(row, column + 1);
            btTriangleShape first(a, b, c), second(a, c, d);
            first.setMargin(0);
            second.setMargin(0);
            visit(first);
            visit(second);
        }
}

// The moving shape as the kit's queries make it.
struct BenchShape
{
    btSphereShape sphere{0.5f};
    btCapsuleShapeX capsule{0.4f, 1.0f};
    btBoxShape box{btVector3(1.0f, 0.5f, 1.0f)};
    BenchShape() { box.setMargin(0); }
    const btConvexShape* Of(int set) const { return set == 1 ? static_cast<const btConvexShape*>(&capsule) : set == 3 ? static_cast<const btConvexShape*>(&box) : &sphere; }
};

// The shape is made for each query, as the kit's queries make theirs.
bool AnchorQuery(int set, const BenchQuery& q, float& distance)
{
    const BenchShape shapes;
    const btConvexShape* shape = shapes.Of(set);
    const btTransform from(btQuaternion::getIdentity(), Bt(q.at));
    btVector3 lo, hi;
    shape->getAabb(from, lo, hi);
    const btTransform target(btQuaternion::getIdentity(), btVector3(0, 0, 0));
    if (set == 3)
    {
        bool touching = false;
        RectangleTriangles(lo, hi, [&](btTriangleShape& triangle) {
            float gap;
            btVector3 normal, point;
            if (!touching && KitClosestPoints(shape, from, &triangle, target, gap, normal, point) && gap <= 0)
                touching = true;
        });
        distance = 0;
        return touching;
    }
    btTransform to = from;
    to.setOrigin(from.getOrigin() + Bt(q.dir) * q.length);
    btVector3 lo2, hi2;
    shape->getAabb(to, lo2, hi2);
    lo.setMin(lo2);
    hi.setMax(hi2);
    bool found = false;
    distance = PX_MAX_F32;
    RectangleTriangles(lo, hi, [&](btTriangleShape& triangle) {
        PxSweepHit hit;
        if (KitSweepConvex(shape, from, &triangle, target, q.dir, q.length, PxHitFlag::eDEFAULT, hit) && hit.distance < distance)
        {
            distance = hit.distance;
            found = true;
        }
    });
    return found;
}

void MakeField(PxU32 side)
{
    std::vector<PxHeightFieldSample> samples(size_t(side) * side);
    for (PxU32 r = 0; r < side; ++r)
        for (PxU32 c = 0; c < side; ++c)
            samples[size_t(r) * side + c].height = int16_t(300.0 * std::sin(0.05 * r) * std::cos(0.07 * c) + 37.0 * ((r * 5 + c * 3) % 7));
    PxHeightFieldDesc desc;
    desc.nbRows = side;
    desc.nbColumns = side;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.samples.count = side * side;
    gGeometry = PxHeightFieldGeometry(BulletCreateHeightField(desc), 0, 0.01f, 1.0f, 1.0f);
    const float extent = float(side - 1);
    Lcg random{17};
    auto add = [](std::vector<BenchQuery>& set, const PxVec3& at, PxVec3 d, float length) {
        set.push_back(BenchQuery{at, d * (1.0f / d.magnitude()), length});
    };
    // The ground lies between about -3 and 5.5.
    for (int i = 0; i < 1024; ++i)
    {
        add(gQueries[0], PxVec3(random.Next(1, extent - 1), 10, random.Next(1, extent - 1)), PxVec3(0, -1, 0), 20.0f);
        add(gQueries[1], PxVec3(random.Next(2, extent - 2), random.Next(3, 7), random.Next(2, extent - 2)),
            PxVec3(random.Next(-1, 1), -0.3f, random.Next(-1, 1)), 1.5f);
        const float along = std::fmin(extent * 0.5f, 100.0f);
        add(gQueries[2], PxVec3(random.Next(0, extent - along), random.Next(6, 9), random.Next(0, extent - along)),
            PxVec3(along, random.Next(-6, -2), along), along * 1.5f);
        add(gQueries[3], PxVec3(random.Next(1, extent - 1), random.Next(-2, 9), random.Next(1, extent - 1)), PxVec3(0, 1, 0), 0.0f);
    }
}

template<bool Kit, int Set>
void BM_Queries(benchmark::State& state)
{
    const std::vector<BenchQuery>& queries = gQueries[Set];
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const BenchQuery& q = queries[next];
        next = next + 1 == queries.size() ? 0 : next + 1;
        float distance = 0;
        bool hit;
        if (Kit && Set == 3)
            hit = PxGeometryQuery::overlap(*kShapes[Set], PxTransform(q.at), gGeometry, gPose);
        else if (Kit)
        {
            PxSweepHit sweep;
            hit = PxGeometryQuery::sweep(q.dir, q.length, *kShapes[Set], PxTransform(q.at), gGeometry, gPose, sweep);
            distance = sweep.distance;
        }
        else
            hit = AnchorQuery(Set, q, distance);
        hits += hit;
        benchmark::DoNotOptimize(distance);
    }
    benchmark::DoNotOptimize(hits);
}
}  // namespace

BENCHMARK_TEMPLATE(BM_Queries, false, 0)->Name("BM_RectangleLoopDrop")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, true, 0)->Name("BM_KitQueryDrop")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, false, 1)->Name("BM_RectangleLoopStep")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, true, 1)->Name("BM_KitQueryStep")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, false, 2)->Name("BM_RectangleLoopAcross")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, true, 2)->Name("BM_KitQueryAcross")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, false, 3)->Name("BM_RectangleLoopOverlap")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Queries, true, 3)->Name("BM_KitQueryOverlap")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartPhysicsBenchmarkEngine("Height Field Sweep Benchmark");
            MakeField(PxU32(SmokeSize(257, 8)));
            // The kit's answers are the anchor's: the same hits at the same distances.
            for (int set = 0; set < 4; ++set)
                for (size_t i = 0; i < gQueries[set].size(); i += 16)
                {
                    const BenchQuery& q = gQueries[set][i];
                    float theirs = 0, ours = 0;
                    bool hit;
                    const bool anchor = AnchorQuery(set, q, theirs);
                    if (set == 3)
                        hit = PxGeometryQuery::overlap(*kShapes[set], PxTransform(q.at), gGeometry, gPose);
                    else
                    {
                        PxSweepHit sweep;
                        hit = PxGeometryQuery::sweep(q.dir, q.length, *kShapes[set], PxTransform(q.at), gGeometry, gPose, sweep);
                        ours = sweep.distance;
                    }
                    if (hit != anchor || (hit && ours != theirs))
                    {
                        std::printf("%s query %zu: the kit and the anchor differ\n", kSetNames[set], i);
                        return false;
                    }
                }
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            for (int set = 0; set < 4; ++set)
            {
                const double kit = times[std::string("BM_KitQuery") + kSetNames[set]];
                const double loop = times[std::string("BM_RectangleLoop") + kSetNames[set]];
                if (loop > 0)
                    std::printf("%s: kit query / rectangle loop: %.3f\n", kSetNames[set], kit / loop);
            }
        },
        [] { gGeometry.heightField->release(); });
}
