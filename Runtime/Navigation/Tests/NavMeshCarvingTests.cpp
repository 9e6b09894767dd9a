// The carving scheduler on a fake clock: a standing carving obstacle's tile is carved and lands one
// frame later, switching carving off brings the baked blob back (the same bytes), an obstacle larger
// than a tile asks for every tile it touches, a pass without carving obstacles fetches no tile list,
// a surface loaded under a standing obstacle is carved in the next pass, unloading completes the
// batch first, and the jobs on three workers carve what one thread carves.
#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "Navigation/Carving/CarveTile.h"
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/NavMeshCarving.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/Tests/NavigationObjectSupport.h"
#include "Objects/Transform/Transform.h"

#include <cstring>

namespace
{
class CarvingSchedulerTest : public NavigationManagerTest
{
protected:
    NavMeshManager& M() { return *GetNavMeshManager(); }
    void SetUp() override
    {
        NavigationManagerTest::SetUp();
        m_Data = MakeNavMeshData({BlobBytes(WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f))), BlobBytes(WriteNavMeshTile(SquareTile(1, 0, 10.0f, 0.0f)))},
                                 DemoBakeSettings());
        M().AddNavMeshDataForScene(1, m_Data);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        NavigationManagerTest::TearDown();
        DestroySingleObject(m_Data);
        for (NavMeshData* data : m_More)
            DestroySingleObject(data);
    }
    NavMeshObstacle& Carver(const Vector3f& at, const Vector3f& extents)
    {
        GameObject& go = CreateGameObject("Carver", "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(at);
        AddComponentsByName(go, "NavMeshObstacle", nullptr);
        m_Objects.push_back(&go);
        NavMeshObstacle& o = *static_cast<NavMeshObstacle*>(go.QueryComponentExactTypeImplementation(kClassIDNavMeshObstacle));
        o.SetShape(NavMeshObstacle::kShapeBox);
        o.SetExtents(extents);
        o.SetCarving(true);
        o.SetCarveOnlyStationary(false);  // carved wherever it stands, moved or not
        return o;
    }
    // The blob in the mesh at tile (x, 0) of the first surface, null when the place is empty.
    const unsigned char* TileData(int x)
    {
        const NavMeshPolyRef ref = M().GetNavMesh()->FindTileAt(1, x, 0);
        const NavMeshTile* tile = ref != 0 ? M().GetNavMesh()->TileByRef(ref) : nullptr;
        return tile != nullptr ? tile->data : nullptr;
    }
    const unsigned char* Baked(int x) { return m_Data->GetNavMeshTiles()[size_t(x)].m_MeshData.data(); }
    // One frame of the player loop's two navigation hooks.
    void Frame()
    {
        M().UpdateNavigation();
        M().UpdateObstacles(1.0f / 30.0f);
    }
    NavMeshData* m_Data = nullptr;
    std::vector<NavMeshData*> m_More;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(CarvingSchedulerTest, AStandingCarverIsCarvedOneFrameLaterAndTheBakedTileComesBack)
{
    ASSERT_NE(M().GetCarving(), nullptr);
    NavMeshObstacle& o = Carver(Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    M().UpdateObstacles(1.0f / 30.0f);
    ASSERT_EQ(M().GetCarving()->GetRequests().size(), 1u);  // only the tile under it
    EXPECT_EQ(M().GetCarving()->GetRequests()[0].x, 0);
    EXPECT_EQ(M().GetCarving()->GetRequests()[0].shapes.size(), 1u);
    EXPECT_EQ(TileData(0), Baked(0));  // not yet: the batch lands at the next frame's start
    M().UpdateNavigation();
    ASSERT_NE(TileData(0), nullptr);
    EXPECT_NE(TileData(0), Baked(0));
    EXPECT_EQ(TileData(1), Baked(1));
    const int fetches = M().GetCarving()->GetTileListFetches();
    // Standing still: no more work, not even the tile list.
    M().UpdateObstacles(1.0f / 30.0f);
    EXPECT_TRUE(M().GetCarving()->GetRequests().empty());
    EXPECT_EQ(M().GetCarving()->GetTileListFetches(), fetches);
    // Carving off: the tile under it gets a request without shapes and the baked blob returns.
    o.SetCarving(false);
    M().UpdateObstacles(1.0f / 30.0f);
    ASSERT_EQ(M().GetCarving()->GetRequests().size(), 1u);
    EXPECT_TRUE(M().GetCarving()->GetRequests()[0].shapes.empty());
    M().UpdateNavigation();
    EXPECT_EQ(TileData(0), Baked(0));
    EXPECT_TRUE(M().GetCarving()->GetEntries()[0].obstacle == nullptr);
}

TEST_F(CarvingSchedulerTest, WithoutCarvingObstaclesAPassDoesNothing)
{
    NavMeshObstacle& o = Carver(Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    o.SetCarving(false);
    for (int k = 0; k < 3; ++k)
        Frame();
    EXPECT_EQ(M().GetCarving()->GetTileListFetches(), 0);
    EXPECT_TRUE(M().GetCarving()->GetEntries().empty());
    EXPECT_EQ(TileData(0), Baked(0));
}

TEST_F(CarvingSchedulerTest, AnObstacleLargerThanATileAsksForEveryTileItTouches)
{
    Carver(Vector3f(10, 0, 5), Vector3f(6, 0.5f, 2));
    M().UpdateObstacles(1.0f / 30.0f);
    ASSERT_EQ(M().GetCarving()->GetRequests().size(), 2u);
    M().UpdateNavigation();
    EXPECT_NE(TileData(0), Baked(0));
    EXPECT_NE(TileData(1), Baked(1));
}

TEST_F(CarvingSchedulerTest, ASurfaceLoadedUnderAStandingObstacleIsCarvedInTheNextPass)
{
    Carver(Vector3f(25, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));  // over tile (2, 0), not loaded yet
    Frame();
    Frame();
    EXPECT_TRUE(M().GetCarving()->GetRequests().empty());
    NavMeshData* more = MakeNavMeshData({BlobBytes(WriteNavMeshTile(SquareTile(2, 0, 10.0f, 0.0f)))}, DemoBakeSettings());
    m_More.push_back(more);
    M().AddNavMeshDataForScene(2, more);
    M().UpdateObstacles(1.0f / 30.0f);
    ASSERT_EQ(M().GetCarving()->GetRequests().size(), 1u);
    EXPECT_EQ(M().GetCarving()->GetRequests()[0].x, 2);
    // Unloading a surface completes the running batch first.
    M().UnloadSceneNavMeshData(2);
    EXPECT_FALSE(M().GetCarving()->HasRunningBatch());
    EXPECT_TRUE(M().GetCarving()->GetRequests().empty());
    EXPECT_EQ(TileData(0), Baked(0));
}

TEST_F(CarvingSchedulerTest, ThreeWorkersCarveWhatOneThreadCarves)
{
    // Four carvers over both tiles, carved once on this thread and once by the job group.
    const Vector3f places[4] = {Vector3f(3, 0, 3), Vector3f(7, 0, 6), Vector3f(12, 0, 4), Vector3f(16, 0, 7)};
    for (const Vector3f& p : places)
        Carver(p, Vector3f(0.6f, 0.5f, 0.4f));
    M().UpdateObstacles(1.0f / 30.0f);
    M().UpdateNavigation();
    std::vector<std::vector<unsigned char> > alone;
    for (int x = 0; x < 2; ++x)
    {
        const NavMeshTile* tile = M().GetNavMesh()->TileByRef(M().GetNavMesh()->FindTileAt(1, x, 0));
        ASSERT_NE(tile, nullptr);
        alone.emplace_back(tile->data, tile->data + tile->dataSize);
    }
    CreateJobSystem("Carving Test", "Carving Worker", 3);
    // Nudge every carver so that each tile is carved again, then put them back.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (GameObject* go : m_Objects)
        {
            Transform& t = *go->QueryComponentTransform();
            t.SetPosition(t.GetPosition() + Vector3f(pass == 0 ? 1.0f : -1.0f, 0, 0));
        }
        M().UpdateObstacles(1.0f / 30.0f);
        EXPECT_EQ(M().GetCarving()->GetRequests().size(), 2u);
        M().UpdateNavigation();
    }
    DestroyJobSystem();
    for (int x = 0; x < 2; ++x)
    {
        const NavMeshTile* tile = M().GetNavMesh()->TileByRef(M().GetNavMesh()->FindTileAt(1, x, 0));
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(size_t(tile->dataSize), alone[size_t(x)].size()) << x;
        EXPECT_EQ(std::memcmp(tile->data, alone[size_t(x)].data(), alone[size_t(x)].size()), 0) << x;
    }
}
