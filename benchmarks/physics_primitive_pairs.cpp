// The kit's exact tests of spheres and capsules against boxes against the general convex distance
// (Bullet's GJK with EPA) they replace, in the same run, over the same 1,024 pairs: small spheres
// and capsules (radius 0.1) 0.02 to 0.1 deep in, or 0.02 outside, boxes of 1 x 2 x L (L up to 1000,
// turned), at offsets up to 400 along them.
//   Contact: the kit's pair algorithm against Bullet's convex pair algorithm, each making the
//   pair's points into its manifold (processCollision) once per pair.
//   Overlap: PxGeometryQuery::overlap (the scene's overlap and check queries) against the GJK
//   distance of the same shapes with its sign (what the overlap took before).
// Printed after the table: the exact test's speed over the GJK path's, for each (at least 1 holds
// the exact one as fast).
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Platform/PhysicsKit/BulletBoxContacts.h"
#include "Platform/PhysicsKit/GeometryQueries.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Uniform in [lo, hi), the same sequence on every run.
struct Random
{
    std::mt19937 engine{11};
    float Next(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
};

// One pair: a round shape (sphere or capsule along X) and a box, each at its pose.
struct Pair
{
    bool capsule;
    btTransform round, box;
    btVector3 half;
};

std::vector<Pair> gPairs;
btSphereShape gSphere(0.1f);
btCapsuleShapeX gCapsule(0.1f, 0.8f);
std::vector<std::unique_ptr<btBoxShape>> gBoxes;

void MakePairs(int count)
{
    Random random;
    const float lengths[] = {1, 10, 100, 1000};
    const float depths[] = {0.02f, 0.05f, 0.1f, -0.02f};
    for (int i = 0; i < count; ++i)
    {
        Pair p;
        p.capsule = i % 2 == 1;
        const float length = lengths[i % 4];
        p.half = btVector3(0.5f, 1.0f, 0.5f * length);
        const float offset = std::fmin(400.0f, 0.5f * length - 0.6f) * random.Next(-1, 1);
        const btQuaternion turn(btVector3(random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1)).normalized(), random.Next(0, 1));
        p.box = btTransform(turn, btVector3(random.Next(-5, 5), random.Next(-5, 5), random.Next(-5, 5)));
        // On the box's +X face (or +Y), the round shape's lowest point at the depth.
        const bool side = i % 3 == 0;
        const btVector3 normal = side ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
        const float face = side ? 0.5f : 1.0f;
        const btVector3 local = normal * (face + 0.1f - depths[(i / 4) % 4]) + btVector3(0, 0, offset);
        // The capsule lies along the box's long axis (the kit's capsules lie along their own X).
        const btQuaternion lying = p.capsule ? btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI) : btQuaternion::getIdentity();
        p.round = btTransform(turn * lying, p.box(local));
        gPairs.push_back(p);
        gBoxes.emplace_back(new btBoxShape(p.half));
    }
}

// Each pair's objects, wrappers and the algorithm the dispatcher finds for it.
struct Dispatch
{
    explicit Dispatch(bool exact) : dispatcher(&configuration)
    {
        if (exact)
            for (int round : {SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE})
            {
                dispatcher.registerCollisionCreateFunc(round, BOX_SHAPE_PROXYTYPE, &primitives);
                dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, round, &primitives);
            }
        objects.resize(2 * gPairs.size());
        for (size_t i = 0; i < gPairs.size(); ++i)
        {
            btCollisionObject& a = objects[2 * i];
            btCollisionObject& b = objects[2 * i + 1];
            a.setCollisionShape(gPairs[i].capsule ? static_cast<btCollisionShape*>(&gCapsule) : &gSphere);
            a.setWorldTransform(gPairs[i].round);
            b.setCollisionShape(gBoxes[i].get());
            b.setWorldTransform(gPairs[i].box);
        }
        for (size_t i = 0; i < gPairs.size(); ++i)
        {
            btCollisionObjectWrapper wa(nullptr, objects[2 * i].getCollisionShape(), &objects[2 * i], objects[2 * i].getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, objects[2 * i + 1].getCollisionShape(), &objects[2 * i + 1],
                                        objects[2 * i + 1].getWorldTransform(), -1, -1);
            algorithms.push_back(dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS));
        }
    }
    ~Dispatch()
    {
        for (btCollisionAlgorithm* algorithm : algorithms)
        {
            algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(algorithm);
        }
    }
    // Makes the pair's points; answers how many its manifold holds.
    int Process(size_t i)
    {
        btCollisionObject& a = objects[2 * i];
        btCollisionObject& b = objects[2 * i + 1];
        btCollisionObjectWrapper wa(nullptr, a.getCollisionShape(), &a, a.getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wb(nullptr, b.getCollisionShape(), &b, b.getWorldTransform(), -1, -1);
        btManifoldResult result(&wa, &wb);
        algorithms[i]->processCollision(&wa, &wb, info, &result);
        btManifoldArray manifolds;
        algorithms[i]->getAllContactManifolds(manifolds);
        int points = 0;
        for (int m = 0; m < manifolds.size(); ++m)
            points += manifolds[m]->getNumContacts();
        return points;
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    BulletPrimitivePairCreateFunc primitives;
    std::vector<btCollisionObject> objects;
    std::vector<btCollisionAlgorithm*> algorithms;
    btDispatcherInfo info;
};

void BM_Contact(benchmark::State& state, bool exact)
{
    Dispatch dispatch(exact);
    int points = 0;
    for (auto _ : state)
        for (size_t i = 0; i < gPairs.size(); ++i)
            points += dispatch.Process(i);
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(gPairs.size()));
}

PxTransform Px(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return PxTransform(PxVec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()), PxQuat(q.x(), q.y(), q.z(), q.w()));
}

void BM_Overlap(benchmark::State& state, bool exact)
{
    // The GJK path's shapes as the overlap built them: sharp boxes, spheres and capsules of their radius.
    std::vector<std::unique_ptr<btBoxShape>> sharp;
    std::vector<PxTransform> rounds, boxes;
    for (const Pair& p : gPairs)
    {
        sharp.emplace_back(new btBoxShape(p.half));
        sharp.back()->setMargin(0.0f);
        rounds.push_back(Px(p.round));
        boxes.push_back(Px(p.box));
    }
    const PxSphereGeometry sphere(0.1f);
    const PxCapsuleGeometry capsule(0.1f, 0.4f);
    int overlaps = 0;
    for (auto _ : state)
        for (size_t i = 0; i < gPairs.size(); ++i)
        {
            const Pair& p = gPairs[i];
            if (exact)
            {
                const PxBoxGeometry box(PxVec3(p.half.x(), p.half.y(), p.half.z()));
                overlaps += PxGeometryQuery::overlap(p.capsule ? static_cast<const PxGeometry&>(capsule) : sphere, rounds[i], box, boxes[i]);
                continue;
            }
            float gap;
            btVector3 normal, point;
            const btConvexShape* round = p.capsule ? static_cast<const btConvexShape*>(&gCapsule) : &gSphere;
            overlaps += KitClosestPoints(round, p.round, sharp[i].get(), p.box, gap, normal, point) && gap <= 0;
        }
    benchmark::DoNotOptimize(overlaps);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(gPairs.size()));
}
}  // namespace

BENCHMARK_CAPTURE(BM_Contact, gjk, false)->Name("BM_ContactGJK")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contact, exact, true)->Name("BM_ContactExact")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Overlap, gjk, false)->Name("BM_OverlapGJK")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Overlap, exact, true)->Name("BM_OverlapExact")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            MakePairs(int(SmokeSize(1024, 64)));
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            for (const char* kind : {"Contact", "Overlap"})
            {
                const double gjk = times[std::string("BM_") + kind + "GJK"], exact = times[std::string("BM_") + kind + "Exact"];
                if (gjk > 0 && exact > 0)
                    std::printf("%s: exact speed over GJK: %.2f\n", kind, gjk / exact);
            }
        });
}
