// The terrain collider over the physics kit: its height-field shape against the triangle rule
// (worked out here) and against Bullet driven directly (btHeightfieldTerrainShape in a world of its
// own), a sphere resting on it, height edits reaching every linked collider, the tree grid, the
// tree colliders, the trigger refusal, destroyed data, and the hit's texture coordinate.
#include "GameManagers/GameObjectUtility.h"
#include "Input/TimeManager.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Math/Geometry/Plane.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Terrain/Heightmap.h"
#include "Terrain/TerrainPhysics/Tests/TerrainPhysicsTestSupport.h"
#include "Terrain/TreeDatabase.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using terrainphysicstest::LogLines;

const int kSide = 33;                      // samples a side
const float kSize[3] = {32.0f, 8.0f, 32.0f};  // one world unit a cell

// A plateau at 0.25 of the height in the middle, slopes around it.
float Fraction(int x, int z)
{
    const int d = std::max(std::abs(x - 16), std::abs(z - 16));
    return d <= 6 ? 0.25f : 0.25f + 0.02f * float(d - 6) + 0.004f * float(x);
}

int StoredSample(float fraction) { return int(std::floor(fraction * 32766.0f + 0.5f)); }

class TerrainColliderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        objects.clear();
    }

    TerrainData& MakeData(float (*fraction)(int, int) = Fraction)
    {
        TerrainData* data = NewObject<TerrainData>();
        Heightmap& heights = data->GetHeightmap();
        heights.SetResolution(kSide);
        std::vector<float> values(size_t(kSide) * kSide);
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                values[size_t(z) * kSide + x] = fraction(x, z);
        heights.SetHeights(0, 0, kSide, kSide, values.data(), false);
        heights.SetSize(Vector3f(kSize[0], kSize[1], kSize[2]));
        objects.push_back(data);
        return *data;
    }
    TerrainCollider& MakeCollider(TerrainData* data, const Vector3f& position)
    {
        GameObject& go = CreateGameObject("Terrain", "Transform", "TerrainCollider", nullptr);
        go.QueryComponentTransform()->SetPosition(position);
        objects.insert(objects.begin(), &go);
        TerrainCollider& collider = *static_cast<TerrainCollider*>(go.QueryComponentImplementation(kClassIDTerrainCollider));
        if (data != nullptr)
            collider.SetTerrainData(data->GetInstanceID());
        return collider;
    }
    GameObject& MakeBall(const Vector3f& position, float radius)
    {
        GameObject& go = CreateGameObject("Ball", "Transform", "SphereCollider", "Rigidbody", nullptr);
        go.QueryComponentTransform()->SetPosition(position);
        static_cast<SphereCollider*>(go.QueryComponentImplementation(kClassIDSphereCollider))->SetRadius(radius);
        objects.push_back(&go);
        return go;
    }
    static SceneQueries& Queries() { return GetPhysicsManager().GetSceneQueries(); }
    // The world height straight down at (x, z), or NaN when the ray misses.
    static float DownHit(float x, float z, RaycastHit* out = nullptr)
    {
        RaycastHit hit;
        if (!Queries().Raycast(Ray(Vector3f(x, 100.0f, z), Vector3f(0, -1, 0)), 1000.0f, hit, -1, 0))
            return NAN;
        if (out != nullptr)
            *out = hit;
        return hit.point.y;
    }
    static void Step() { gPlayerLoopCallbacks.physicsSimulate(); }

    std::vector<Object*> objects;
};

// The surface height over the stored samples (in world units above the terrain) by the triangle
// rule: the cell's diagonal from (x0, z0) to (x0 + 1, z0 + 1).
double TriangleRuleHeight(float (*fraction)(int, int), double x, double z)
{
    const int x0 = std::min(int(x), kSide - 2), z0 = std::min(int(z), kSide - 2);
    const double a = x - x0, b = z - z0;
    const auto h = [&](int i, int j) { return double(StoredSample(fraction(i, j))) * kSize[1] / 32766.0; };
    const double h00 = h(x0, z0), h10 = h(x0 + 1, z0), h01 = h(x0, z0 + 1), h11 = h(x0 + 1, z0 + 1);
    return a > b ? h00 + (h10 - h00) * a + (h11 - h10) * b : h00 + (h01 - h00) * b + (h11 - h01) * a;
}

// Bullet alone over the same samples: the shape the kit is built on, placed so that sample (0, 0)
// at height 0 sits at the terrain's position.
struct BulletReference
{
    explicit BulletReference(float (*fraction)(int, int), const btVector3& position)
    {
        samples.resize(size_t(kSide) * kSide);
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                samples[size_t(z) * kSide + x] = short(StoredSample(fraction(x, z)));
        const float scale = kSize[1] / 32766.0f;
        shape = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, samples.data(), scale, -32768.0f * scale, 32767.0f * scale, 1, true);
        shape->setLocalScaling(btVector3(kSize[0] / float(kSide - 1), 1.0f, kSize[2] / float(kSide - 1)));
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
        world->setGravity(btVector3(0, -9.81f, 0));
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(position + btVector3(0.5f * kSize[0], 0.5f * (-32768.0f + 32767.0f) * scale, 0.5f * kSize[2]));
        ground = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, shape.get()));
        ground->setWorldTransform(pose);
        world->addRigidBody(ground.get());
    }
    ~BulletReference()
    {
        if (ball)
            world->removeRigidBody(ball.get());
        world->removeRigidBody(ground.get());
    }
    float DownHit(float x, float z)
    {
        btCollisionWorld::ClosestRayResultCallback result(btVector3(x, 100.0f, z), btVector3(x, -900.0f, z));
        world->rayTest(result.m_rayFromWorld, result.m_rayToWorld, result);
        return result.hasHit() ? result.m_hitPointWorld.y() : NAN;
    }
    void DropBall(const btVector3& at, float radius)
    {
        sphere = std::make_unique<btSphereShape>(radius);
        btVector3 inertia;
        sphere->calculateLocalInertia(1.0f, inertia);
        ball = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, sphere.get(), inertia));
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(at);
        ball->setWorldTransform(pose);
        world->addRigidBody(ball.get());
    }
    std::vector<short> samples;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btRigidBody> ground;
    std::unique_ptr<btSphereShape> sphere;
    std::unique_ptr<btRigidBody> ball;
};

// Rays straight down, in cells on both sides of their diagonals, on the plateau and on the slopes,
// hit the triangle rule's height over the stored samples and Bullet's own answer.
TEST_F(TerrainColliderTest, DownwardRaysHitTheTriangleRuleHeightAsBulletAloneDoes)
{
    TerrainData& data = MakeData();
    const Vector3f position(-5.0f, 2.0f, 7.0f);
    TerrainCollider& collider = MakeCollider(&data, position);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eHEIGHTFIELD);
    EXPECT_TRUE(collider.IsLinked());
    BulletReference bullet(Fraction, btVector3(position.x, position.y, position.z));
    struct Point
    {
        float x, z;  // terrain coordinates (one unit a cell)
    };
    const Point points[] = {{3.3f, 4.8f}, {3.8f, 4.3f}, {16.5f, 16.5f}, {27.9f, 2.1f}, {2.1f, 27.9f}, {30.25f, 30.75f}, {9.5f, 22.25f}};
    for (const Point& p : points)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.z);
        const double expected = position.y + TriangleRuleHeight(Fraction, p.x, p.z);
        const float kit = DownHit(position.x + p.x, position.z + p.z);
        EXPECT_NEAR(kit, expected, 1e-3);
        EXPECT_NEAR(bullet.DownHit(position.x + p.x, position.z + p.z), expected, 1e-3);
    }
    // The slopes are slopes: the two sides of one cell's diagonal differ.
    EXPECT_GT(std::fabs(TriangleRuleHeight(Fraction, 27.9, 2.1) - TriangleRuleHeight(Fraction, 27.1, 2.9)), 1e-3);
    // Beyond the grid nothing is hit.
    EXPECT_TRUE(std::isnan(DownHit(position.x - 0.5f, position.z + 3.0f)));
    EXPECT_TRUE(std::isnan(DownHit(position.x + 3.0f, position.z + kSize[2] + 0.5f)));
}

// The independent model's terrains and rays (Tests/Data/terrain_collider_rays.py, exact rational
// arithmetic over the same samples): rays straight down at the four corners, along the four edges,
// at vertices, on diagonals and inside cells; slanted rays whose first touch is a corner or an edge
// point; rays just beyond the grid; one cut short; long grazing rays across the terrain. One
// terrain has cells of a whole unit, the other sizes of full 24-bit floats, whose inner grid lines
// are no floats. A hit is where the model's is, a miss is a miss.
struct ModelRay
{
    Vector3f origin, direction;
    float length = 0;
    std::string what;
    bool hit = false;
    double distance = 0;
    Vector3f point;
};
struct ModelTerrain
{
    std::string name;
    int side = 0;
    Vector3f size, position;
    std::vector<int> samples;
    std::vector<ModelRay> rays;
};

std::vector<ModelTerrain> RunRayModel()
{
    const std::string file = std::string(testing::TempDir()) + "/qorva_terrain_rays_" + std::to_string(getpid()) + ".txt";
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_PHYSICS_TEST_DATA + "/terrain_collider_rays.py " + file;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<ModelTerrain> terrains;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "terrain")
        {
            terrains.emplace_back();
            ModelTerrain& t = terrains.back();
            words >> t.name >> t.side >> t.size.x >> t.size.y >> t.size.z >> t.position.x >> t.position.y >> t.position.z;
            continue;
        }
        if (terrains.empty())
            break;
        ModelTerrain& t = terrains.back();
        if (kind == "samples")
        {
            t.samples.resize(size_t(t.side) * t.side);
            for (int& sample : t.samples)
                words >> sample;
        }
        else if (kind == "ray")
        {
            size_t k = 0;
            ModelRay r;
            words >> k >> r.origin.x >> r.origin.y >> r.origin.z >> r.direction.x >> r.direction.y >> r.direction.z >> r.length >> r.what;
            EXPECT_EQ(k, t.rays.size());
            t.rays.push_back(r);
        }
        else if ((kind == "hit" || kind == "miss") && !t.rays.empty())
        {
            size_t k = 0;
            words >> k;
            EXPECT_EQ(k + 1, t.rays.size());
            ModelRay& r = t.rays.back();
            r.hit = kind == "hit";
            if (r.hit)
                words >> r.distance >> r.point.x >> r.point.y >> r.point.z;
        }
        EXPECT_FALSE(words.fail()) << line;
    }
    std::remove(file.c_str());
    return terrains;
}

TEST_F(TerrainColliderTest, RaysAtCornersEdgesAndAcrossTheGridHitWhereTheIndependentModelSays)
{
    const std::vector<ModelTerrain> terrains = RunRayModel();
    ASSERT_EQ(terrains.size(), 2u);
    for (const ModelTerrain& model : terrains)
    {
        SCOPED_TRACE(model.name);
        ASSERT_EQ(model.samples.size(), size_t(model.side) * model.side);
        ASSERT_GT(model.rays.size(), 20u);
        TerrainData* data = NewObject<TerrainData>();
        objects.push_back(data);
        Heightmap& heights = data->GetHeightmap();
        heights.SetResolution(model.side);
        std::vector<float> values(model.samples.size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(model.samples[i]) / 32766.0f;
        heights.SetHeights(0, 0, model.side, model.side, values.data(), false);
        heights.SetSize(model.size);
        ASSERT_EQ(heights.GetWidth(), model.side);
        std::vector<float> stored(values.size());
        heights.GetHeights(0, 0, model.side, model.side, stored.data());
        for (size_t i = 0; i < stored.size(); ++i)
            ASSERT_EQ(StoredSample(stored[i]), model.samples[i]) << i;
        MakeCollider(data, model.position);
        int hits = 0, misses = 0;
        for (const ModelRay& r : model.rays)
        {
            SCOPED_TRACE(r.what);
            RaycastHit hit;
            const bool found = Queries().Raycast(Ray(r.origin, Normalize(r.direction)), r.length, hit, -1, 0);
            EXPECT_EQ(found, r.hit);
            if (!found || !r.hit)
            {
                misses += !found && !r.hit;
                continue;
            }
            ++hits;
            EXPECT_NEAR(hit.distance, r.distance, 1e-3);
            EXPECT_NEAR(hit.point.x, r.point.x, 1e-3);
            EXPECT_NEAR(hit.point.y, r.point.y, 1e-3);
            EXPECT_NEAR(hit.point.z, r.point.z, 1e-3);
        }
        EXPECT_GE(hits, 18);
        EXPECT_GE(misses, 4);
        TearDown();
    }
}

// A sphere dropped on the plateau comes to rest at the terrain's height plus its radius, where a
// sphere in Bullet's own world over the same samples rests.
TEST_F(TerrainColliderTest, ASphereDroppedOnTheTerrainRestsAtItsHeightPlusItsRadius)
{
    TerrainData& data = MakeData();
    const Vector3f position(1.0f, -3.0f, 2.0f);
    MakeCollider(&data, position);
    const float radius = 0.5f;
    const Vector3f drop(position.x + 15.3f, position.y + 6.0f, position.z + 16.6f);
    GameObject& ball = MakeBall(drop, radius);
    BulletReference bullet(Fraction, btVector3(position.x, position.y, position.z));
    bullet.DropBall(btVector3(drop.x, drop.y, drop.z), radius);
    const float step = GetTimeManager().GetFixedDeltaTime();
    for (int i = 0; i < 150; ++i)
    {
        Step();
        bullet.world->stepSimulation(step, 0, step);
    }
    const double surface = position.y + TriangleRuleHeight(Fraction, 15.3, 16.6);
    const Vector3f rest = ball.QueryComponentTransform()->GetPosition();
    // It fell (it was dropped from well above) and stopped.
    EXPECT_LT(rest.y, drop.y - 3.0f);
    EXPECT_LT(static_cast<Rigidbody*>(ball.QueryComponentImplementation(kClassIDRigidbody))->GetVelocity().y, 0.05f);
    EXPECT_GT(static_cast<Rigidbody*>(ball.QueryComponentImplementation(kClassIDRigidbody))->GetVelocity().y, -0.05f);
    EXPECT_NEAR(rest.y, surface + radius, 0.01);
    EXPECT_NEAR(rest.x, drop.x, 0.01);
    EXPECT_NEAR(rest.z, drop.z, 0.01);
    EXPECT_NEAR(bullet.ball->getWorldTransform().getOrigin().y(), surface + radius, 0.01);
}

// A height edit rebuilds the shape of every collider linked to the data, also one on another game
// object; the edit shows in both at once.
TEST_F(TerrainColliderTest, AHeightEditReachesEveryLinkedCollider)
{
    TerrainData& data = MakeData();
    TerrainCollider& first = MakeCollider(&data, Vector3f(0, 0, 0));
    TerrainCollider& second = MakeCollider(&data, Vector3f(100.0f, 0, 0));
    const float before = DownHit(16.5f, 16.5f);
    EXPECT_NEAR(before, StoredSample(0.25f) * kSize[1] / 32766.0, 1e-3);
    const float raised[9] = {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f};
    data.GetHeightmap().SetHeights(15, 15, 3, 3, raised, false);
    const double top = StoredSample(0.75f) * kSize[1] / 32766.0;
    EXPECT_NEAR(DownHit(16.5f, 16.5f), top, 1e-3);
    EXPECT_NEAR(DownHit(116.5f, 16.5f), top, 1e-3);
    EXPECT_TRUE(first.IsLinked());
    EXPECT_TRUE(second.IsLinked());
    EXPECT_NE(first.GetShape(), nullptr);
    EXPECT_NE(second.GetShape(), nullptr);
}

// Brushes that reach past the field: a block over each edge, over a corner at negative offsets and
// one larger than the field. Only the samples the block covers inside change (the test keeps its
// own copy of the samples and writes only those), and a ray straight down onto every sample of the
// field hits at that sample's height, which is also what the heightmap's interpolated height (the
// terrain's SampleHeight) says there.
TEST_F(TerrainColliderTest, BlocksPastTheEdgesChangeOnlyTheSamplesInsideAndTheColliderFollows)
{
    TerrainData& data = MakeData();
    Heightmap& heights = data.GetHeightmap();
    MakeCollider(&data, Vector3f(0, 0, 0));
    std::vector<int> model(size_t(kSide) * kSide);
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            model[size_t(x) * kSide + z] = StoredSample(Fraction(x, z));
    struct Block
    {
        const char* name;
        int x, z, width, height;
    };
    const Block blocks[] = {
        {"over +x", 30, 10, 5, 4},     {"over +z", 12, 31, 3, 5},        {"over -x", -3, 5, 5, 3},
        {"over -z", 20, -2, 4, 4},     {"negative corner", -4, -6, 6, 9}, {"over the +x +z corner", 29, 28, 9, 9},
        {"wider than the field", -10, 3, kSide + 20, 2},                  {"wholly outside", kSide, 0, 4, 4},
    };
    for (size_t b = 0; b < sizeof(blocks) / sizeof(blocks[0]); ++b)
    {
        const Block& block = blocks[b];
        SCOPED_TRACE(block.name);
        std::vector<float> values(size_t(block.width) * block.height);
        for (int j = 0; j < block.height; ++j)
            for (int i = 0; i < block.width; ++i)
                values[size_t(j) * block.width + i] = 0.5f + 0.01f * float(b) + 0.003f * float(i) + 0.005f * float(j);
        heights.SetHeights(block.x, block.z, block.width, block.height, values.data(), false);
        for (int j = 0; j < block.height; ++j)
            for (int i = 0; i < block.width; ++i)
            {
                const int x = block.x + i, z = block.z + j;
                if (x >= 0 && z >= 0 && x < kSide && z < kSide)
                    model[size_t(x) * kSide + z] = StoredSample(values[size_t(j) * block.width + i]);
            }
        int wrong = 0;
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
            {
                const double want = double(model[size_t(x) * kSide + z]) * kSize[1] / 32766.0;
                EXPECT_NEAR(heights.GetHeight(x, z), want, 1e-4) << "sample " << x << ", " << z;
                const float sampled = heights.GetInterpolatedHeight(float(x) / float(kSide - 1), float(z) / float(kSide - 1));
                const float hit = DownHit(float(x), float(z));
                if (std::fabs(hit - want) > 1e-3 || std::fabs(sampled - want) > 1e-3)
                    ADD_FAILURE() << "sample " << x << ", " << z << ": ray " << hit << " sampled " << sampled << " model " << want
                                  << (++wrong > 5 ? " (more not shown)" : "");
                if (wrong > 5)
                    return;
            }
    }
}

// The tree grid: the integer part of sqrt(n / 64) + (1 - 2^-24); whole roots get one more.
TEST(TerrainColliderGrid, CellsPerSideFollowTheTreeCount)
{
    const struct
    {
        size_t trees;
        int side;
    } cases[] = {{0, 0}, {1, 1}, {63, 1}, {64, 2}, {65, 2}, {255, 2}, {256, 3}, {257, 3}, {576, 4}, {577, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(TerrainCollider::TreeGridSide(c.trees), c.side) << c.trees;
}

// Trees whose prototype has a sphere collider stand on the terrain as static shapes that report
// the terrain collider; without tree colliders there are none.
TEST_F(TerrainColliderTest, TreeCollidersStandAtTheTreesAndReportTheTerrainCollider)
{
    TerrainData& data = MakeData();
    GameObject& prefab = CreateGameObject("TreePrefab", "Transform", "SphereCollider", nullptr);
    objects.push_back(&prefab);
    SphereCollider& trunk = *static_cast<SphereCollider*>(prefab.QueryComponentImplementation(kClassIDSphereCollider));
    trunk.SetRadius(0.5f);
    trunk.SetCenter(Vector3f(0, 2.0f, 0));
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.GetTreePrototypes().push_back(prototype);
    const float spots[3][2] = {{0.2f, 0.3f}, {0.7f, 0.6f}, {0.5f, 0.9f}};
    for (const auto& spot : spots)
    {
        TreeInstance tree;
        tree.position = Vector3f(spot[0], 0.5f, spot[1]);
        tree.widthScale = 2.0f;
        tree.heightScale = 1.5f;
        trees.GetInstances().push_back(tree);
    }
    // The prefab's own collider stands elsewhere, out of the rays' way.
    prefab.QueryComponentTransform()->SetPosition(Vector3f(500.0f, 0, 0));
    TerrainCollider& collider = MakeCollider(&data, Vector3f(0, 0, 0));
    ASSERT_EQ(collider.GetTreeActorSlotCount(), 1u);
    EXPECT_EQ(collider.GetTreeActorCount(), 1u);
    // A tree's sphere: centre at its foot plus the collider's centre scaled by the height scale,
    // radius scaled by the largest scale component (the width scale).
    for (const auto& spot : spots)
    {
        RaycastHit hit;
        const float x = spot[0] * kSize[0], z = spot[1] * kSize[2];
        const float top = DownHit(x, z, &hit);
        EXPECT_NEAR(top, 0.5f * kSize[1] + 2.0f * 1.5f + 0.5f * 2.0f, 1e-3) << x << " " << z;
        EXPECT_EQ(hit.collider, &collider);
    }
    collider.SetEnableTreeColliders(false);
    collider.ReCreate();
    EXPECT_EQ(collider.GetTreeActorCount(), 0u);
    EXPECT_NEAR(DownHit(0.2f * kSize[0], 0.3f * kSize[2]), TriangleRuleHeight(Fraction, 0.2 * 32, 0.3 * 32), 1e-3);
}

// Asked to be a trigger, the collider warns and stays solid; its hits carry the texture
// coordinate of the point over the terrain.
TEST_F(TerrainColliderTest, ItRefusesToBeATriggerAndGivesHitsTheirTextureCoordinate)
{
    TerrainData& data = MakeData();
    const Vector3f position(4.0f, 0, -8.0f);
    TerrainCollider& collider = MakeCollider(&data, position);
    LogLines log;
    collider.SetIsTrigger(true);
    EXPECT_EQ(log.Count("TerrainColliders can no longer act as triggers since Qorva 5.0"), 1);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_NE(collider.GetShape()->getFlags() & PxShapeFlag::eSIMULATION_SHAPE, 0u);
    RaycastHit hit;
    ASSERT_FALSE(std::isnan(DownHit(position.x + 8.0f, position.z + 24.0f, &hit)));
    const Vector2f uv = CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.triangleIndex, 0);
    EXPECT_NEAR(uv.x, 0.25f, 1e-5);
    EXPECT_NEAR(uv.y, 0.75f, 1e-5);
    EXPECT_NEAR(collider.GetInverseSize().x, 1.0f / kSize[0], 1e-7);
    EXPECT_NEAR(collider.GetInverseSize().y, 1.0f / kSize[1], 1e-7);
}

// Destroying the data takes the shape: nothing is hit where the terrain was, and the collider is
// unlinked; a collider without data, or a disabled one, has no shape.
TEST_F(TerrainColliderTest, DestroyedDataLeavesNoShape)
{
    TerrainData& data = MakeData();
    TerrainCollider& collider = MakeCollider(&data, Vector3f(0, 0, 0));
    // The data's users hear of its end: the terrain's game object is one.
    data.AddUser(&collider.GetGameObject());
    ASSERT_NE(collider.GetShape(), nullptr);
    objects.erase(std::find(objects.begin(), objects.end(), &data));
    DestroySingleObject(&data);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.IsLinked());
    EXPECT_TRUE(std::isnan(DownHit(10.0f, 10.0f)));
    TerrainCollider& empty = MakeCollider(nullptr, Vector3f(0, 0, 0));
    EXPECT_EQ(empty.GetShape(), nullptr);
    TerrainData& other = MakeData();
    TerrainCollider& disabled = MakeCollider(nullptr, Vector3f(0, 0, 0));
    disabled.SetEnabled(false);
    disabled.SetTerrainData(other.GetInstanceID());
    EXPECT_EQ(disabled.GetShape(), nullptr);
    disabled.SetEnabled(true);
    EXPECT_NE(disabled.GetShape(), nullptr);
}
}  // namespace
