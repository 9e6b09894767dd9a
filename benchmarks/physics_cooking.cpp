// Cooking a mesh collider's mesh against its anchor, in the same run, over a 10,082-triangle grid
// (72 x 72 points, heights varying): CookMeshToStream (the collision mesh extraction with its checks
// and welding, then the kit's cooking into its byte form) against building Bullet's
// btBvhTriangleMeshShape alone from the same welded points and triangles (aim: at most 2x). The whole
// kit mesh (cooking, reading the bytes back, building the tree) is timed too, for the record.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Meshes/Mesh.h"
#include "Physics/MeshCooking.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
Mesh* gMesh = nullptr;
std::vector<Vector3f> gPoints;
std::vector<uint16_t> gTriangles;

void MakeGrid(int side)
{
    std::vector<uint32_t> indices;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            gPoints.push_back(Vector3f((float)x, 0.4f * std::sin(0.3f * x) * std::cos(0.2f * z), (float)z));
    for (int z = 0; z + 1 < side; ++z)
        for (int x = 0; x + 1 < side; ++x)
        {
            const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    for (uint32_t i : indices)
        gTriangles.push_back((uint16_t)i);
    gMesh = NewObject<Mesh>();
    gMesh->SetVertices(gPoints.data(), gPoints.size());
    gMesh->SetIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
    gMesh->SetIsReadable(true);
}

void BM_BulletBvhFromArrays(benchmark::State& state)
{
    for (auto _ : state)
    {
        btIndexedMesh indexed;
        indexed.m_numTriangles = (int)(gTriangles.size() / 3);
        indexed.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(gTriangles.data());
        indexed.m_triangleIndexStride = 6;
        indexed.m_numVertices = (int)gPoints.size();
        indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(gPoints.data());
        indexed.m_vertexStride = 12;
        indexed.m_indexType = PHY_SHORT;
        indexed.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray arrays;
        arrays.addIndexedMesh(indexed, PHY_SHORT);
        btBvhTriangleMeshShape tree(&arrays, true, true);
        benchmark::DoNotOptimize(tree.getOptimizedBvh());
    }
}

void BM_CookMeshToStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        PhysicsMemoryStream stream(0);
        if (!CookMeshToStream(*gMesh, false, Matrix4x4f::identity, 0, stream))
            state.SkipWithError("cooking failed");
        benchmark::DoNotOptimize(stream.GetSize());
    }
}

void BM_CreateKitMesh(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* mesh = CreateKitMesh(*gMesh, false, Matrix4x4f::identity, 0);
        if (mesh == nullptr)
            state.SkipWithError("no kit mesh");
        else
            static_cast<PxTriangleMesh*>(mesh)->release();
    }
}

// Anchor first.
BENCHMARK(BM_BulletBvhFromArrays)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CookMeshToStream)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CreateKitMesh)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartPhysicsBenchmarkEngine("Physics Cooking Benchmark");
            MakeGrid(static_cast<int>(SmokeSize(72, 6)));
            std::printf("grid: %zu points, %zu triangles\n", gPoints.size(), gTriangles.size() / 3);
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const double anchor = times["BM_BulletBvhFromArrays"];
            if (anchor > 0)
            {
                std::printf("CookMeshToStream / btBvhTriangleMeshShape from the arrays: %.3fx\n", times["BM_CookMeshToStream"] / anchor);
                std::printf("CreateKitMesh (cook, read, tree) / btBvhTriangleMeshShape: %.3fx\n", times["BM_CreateKitMesh"] / anchor);
            }
        });
}
