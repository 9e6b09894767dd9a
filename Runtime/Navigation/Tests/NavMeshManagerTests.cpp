// The navigation manager: scenes and assets (one asset in two scenes is one surface, other bake
// settings refused, cellSize alone loads, empty first assets, ids and defaults after the mesh
// empties), tile failures with their messages, generated links, the scene callbacks, the collector
// and the asset's own clean-up.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/BatchDelete.h"
#include "GameManagers/GarbageCollector.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshSettings.h"
#include "Navigation/Tests/NavigationObjectSupport.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/AwakeFromLoadQueue.h"

#include <cmath>
#include <limits>

namespace
{
// Tiles come out row by row with x running fastest, so the tile of cell (x, z) is blob z * w + x.
// GridBlobs(2, 1) gives cell (0, 0), then (1, 0), each 10 units wide and side by side along x.
std::vector<std::vector<unsigned char> > GridBlobs(int w, int h, float y = 0.0f)
{
    std::vector<std::vector<unsigned char> > blobs;
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
            blobs.push_back(BlobBytes(WriteNavMeshTile(SquareTile(x, z, 10.0f, y))));
    return blobs;
}

// Assets made through Make are destroyed by TearDown, so a test must not destroy them itself. The
// two tests at the end, whose assets die within the test, call MakeNavMeshData directly for that
// reason.
class NavManager : public NavigationManagerTest
{
protected:
    NavMeshManager& M() { return *GetNavMeshManager(); }
    std::vector<NavMeshData*> m_Made;
    NavMeshData* Make(const std::vector<std::vector<unsigned char> >& blobs, NavMeshParams params = DemoBakeSettings())
    {
        m_Made.push_back(MakeNavMeshData(blobs, params));
        return m_Made.back();
    }
    void TearDown() override
    {
        // A test may end with its assets still loaded: destroying a loaded asset takes it out of
        // the manager, as DestroyingALoadedAssetUnloadsIt checks.
        for (NavMeshData* data : m_Made)
            DestroySingleObject(data);
        NavigationManagerTest::TearDown();
    }
};

// Scene entries and surfaces are counted apart: each scene adds an entry, but the asset's tiles
// are in the mesh once and stay until the last scene using them is unloaded.
TEST_F(NavManager, OneAssetInTwoScenesIsOneSurface)
{
    NavMeshData* data = Make(GridBlobs(2, 2));
    M().AddNavMeshDataForScene(11, data);
    M().AddNavMeshDataForScene(12, data);
    ASSERT_NE(M().GetNavMesh(), nullptr);
    EXPECT_EQ(M().GetSurfaces().size(), 1u);
    // Surface ids start at 1, which leaves 0 free as the result of a failed LoadNavMeshData.
    EXPECT_EQ(M().GetSurfaces().begin()->first, 1);
    EXPECT_EQ(M().GetNavMesh()->TileCount(), 4);
    EXPECT_EQ(M().GetSceneEntryCount(), 2u);
    // Scene 12 still holds the asset, so only the entry of scene 11 goes and all 4 tiles stay.
    M().UnloadSceneNavMeshData(11);
    ASSERT_NE(M().GetNavMesh(), nullptr);
    EXPECT_EQ(M().GetNavMesh()->TileCount(), 4);
    M().UnloadSceneNavMeshData(12);
    // With the last surface gone the mesh and both queries go too, so a pointer obtained earlier
    // must not be kept across an unload.
    EXPECT_EQ(M().GetNavMesh(), nullptr);
    EXPECT_EQ(M().GetNavMeshQuery(), nullptr);
    EXPECT_EQ(M().GetHeightMeshQuery(), nullptr);
    EXPECT_EQ(M().GetSceneEntryCount(), 0u);
}

TEST_F(NavManager, OtherBakeSettingsAreRefusedAndCellSizeAloneLoads)
{
    NavigationLog log;
    M().AddNavMeshDataForScene(1, Make(GridBlobs(1, 1)));
    struct Case
    {
        const char* what;
        // A pointer to member lets one loop change a single field per case and leave the other
        // settings equal to the first asset's, so a refusal can only come from that field.
        float NavMeshParams::*field;
        float delta;
        bool loads;
    } cases[] = {{"walkableRadius", &NavMeshParams::walkableRadius, 0.1f, false},
                 {"walkableRadius within 1e-5", &NavMeshParams::walkableRadius, 5e-6f, true},
                 {"tileSize", &NavMeshParams::tileSize, 0.001f, false},
                 {"walkableHeight", &NavMeshParams::walkableHeight, -0.5f, false},
                 {"walkableClimb", &NavMeshParams::walkableClimb, 0.01f, false},
                 {"cellSize", &NavMeshParams::cellSize, 0.25f, true}};
    // Scene 1 already holds the reference asset, hence one surface and the next scene number 2.
    // Two of the six cases load, so the loop ends with 3 surfaces and 4 refusals.
    int scene = 2, expectedSurfaces = 1, refusals = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NavMeshParams params = DemoBakeSettings();
        params.*c.field += c.delta;
        // Tiles of their own (another cell), so that an accepted asset adds them.
        M().AddNavMeshDataForScene(scene++, Make({BlobBytes(WriteNavMeshTile(SquareTile(scene, 5, 10.0f, 0.0f)))}, params));
        expectedSurfaces += c.loads ? 1 : 0;
        refusals += c.loads ? 0 : 1;
        EXPECT_EQ(M().GetSurfaces().size(), size_t(expectedSurfaces));
        // Each asset here has exactly one tile, so the tile count equals the surface count; a
        // refused asset that left its tile behind would show up here.
        EXPECT_EQ(M().GetNavMesh()->TileCount(), expectedSurfaces);
    }
    EXPECT_EQ(log.Count("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings."), refusals);
    // The total number of lines equals the refusals, so accepted assets, including the one with
    // another cellSize, log nothing.
    EXPECT_EQ(log.Lines().size(), size_t(refusals));
    // A refused scene's pair is kept: unloading it changes nothing.
    EXPECT_EQ(M().GetSceneEntryCount(), 7u);
    // Scene 2 belongs to the first case, a refused walkableRadius. Its entry goes, 7 to 6, while
    // the surfaces stay at 3.
    M().UnloadSceneNavMeshData(2);
    EXPECT_EQ(M().GetSurfaces().size(), size_t(expectedSurfaces));
    EXPECT_EQ(M().GetSceneEntryCount(), 6u);
    // The first asset's settings stay those of the mesh.
    EXPECT_FLOAT_EQ(M().GetBakeSettings().cellSize, DemoBakeSettings().cellSize);
    // The vertical query extent comes from the bake settings' walkableHeight.
    EXPECT_FLOAT_EQ(M().GetQueryExtents().y, DemoBakeSettings().walkableHeight);
}

TEST_F(NavManager, AnEmptyFirstAssetLeavesTheManagerEmpty)
{
    NavigationLog log;
    NavMeshData* empty = Make({});
    // No tile entries at all means no surface: the result is 0 and no mesh is created. The next
    // load still gets id 1, so this attempt used up no id.
    EXPECT_EQ(M().LoadNavMeshData(*empty), 0);
    EXPECT_EQ(M().GetNavMesh(), nullptr);
    // An asset whose only tile is an empty blob makes a mesh with a surface and no tiles.
    NavMeshData* hollow = Make({std::vector<unsigned char>()});
    EXPECT_EQ(M().LoadNavMeshData(*hollow), 1);
    EXPECT_EQ(M().GetNavMesh()->TileCount(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

// The tuning values last as long as the mesh, not as long as one asset: they survive while any
// surface remains and return to their defaults when the last one goes.
TEST_F(NavManager, IdsAndDefaultsComeBackWhenTheMeshEmpties)
{
    NavMeshData* a = Make(GridBlobs(1, 1));
    NavMeshData* b = Make({BlobBytes(WriteNavMeshTile(SquareTile(3, 3, 10.0f, 0.0f)))});
    EXPECT_EQ(M().LoadNavMeshData(*a), 1);
    EXPECT_EQ(M().LoadNavMeshData(*b), 2);
    M().SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(M().GetAvoidancePredictionTime(), 0.0f);
    // NaN needs its own check because it compares false with everything, so a plain "less than
    // zero" clamp would let it through.
    M().SetAvoidancePredictionTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(M().GetAvoidancePredictionTime(), 0.0f);
    M().SetAvoidancePredictionTime(0.5f);
    EXPECT_EQ(M().GetAvoidancePredictionTime(), 0.5f);
    for (int n : {0, -7})
    {
        M().SetPathfindingIterationsPerFrame(n);
        EXPECT_EQ(M().GetPathfindingIterationsPerFrame(), 0);
    }
    M().SetPathfindingIterationsPerFrame(250);
    // Asset b still holds the mesh, so the 250 set above is kept.
    M().UnloadNavMeshData(a);
    EXPECT_EQ(M().GetPathfindingIterationsPerFrame(), 250);
    EXPECT_EQ(M().GetNavMesh()->TileCount(), 1);
    M().UnloadNavMeshData(b);
    EXPECT_EQ(M().GetNavMesh(), nullptr);
    // The last surface is gone: 0.5 goes back to 2.0 and 250 to 100.
    EXPECT_EQ(M().GetAvoidancePredictionTime(), 2.0f);
    EXPECT_EQ(M().GetPathfindingIterationsPerFrame(), 100);
    // Id numbering starts again as well: b had id 2 before and now gets 1.
    EXPECT_EQ(M().LoadNavMeshData(*b), 1);
}

TEST_F(NavManager, TileFailuresLogTheirMessageOnceAndKeepNothing)
{
    const std::vector<unsigned char> square = ReadNavigationTestFile("Fuzz/navmesh_tile/square.bin");
    struct Case
    {
        const char* what;
        std::vector<std::vector<unsigned char> > blobs;
        // The number after # is the index in the asset's tile list, with empty blobs counted. For
        // {square, empty, square} the empty entry at 1 is passed over and the second square fails
        // on the occupied cell as tile #2.
        const char* message;
    } cases[] = {
        {"version 15", {ReadNavigationTestFile("Fuzz/navmesh_tile/version15.bin")}, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"other byte order left unswapped", {ReadNavigationTestFile("Fuzz/navmesh_tile/square_swapped.bin")},
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"one byte too many", {ReadNavigationTestFile("Fuzz/navmesh_tile/one_byte_more.bin")}, "Loading NavMesh tile #0 failed. Error code: 80000000"},
        {"two tiles on one cell", {square, std::vector<unsigned char>(), square}, "Loading NavMesh tile #2 failed. Error code: 80000000"},
        {"its own neighbour", {ReadNavigationTestFile("Fuzz/navmesh_tile/self_neighbour.bin")},
         "Loading NavMesh tile #0 failed. Error code: 80000008"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, so the message count is 1 after the first load and 2 after
        // the second.
        NavigationLog log;
        // Alone: the failed first load leaves the manager empty.
        NavMeshData* data = Make(c.blobs);
        M().AddNavMeshDataForScene(1, data);
        EXPECT_EQ(M().GetNavMesh(), nullptr);
        EXPECT_EQ(log.Count(c.message), 1);
        EXPECT_EQ(log.Lines().size(), 1u);
        M().UnloadSceneNavMeshData(1);
        // Beside a loaded surface: that surface stays as it was, the failed asset's tiles go.
        NavMeshData* other = Make(GridBlobs(2, 1, 50.0f));
        M().AddNavMeshDataForScene(2, other);
        // Tiles and links are both recorded before the failing load. Some assets fail only after
        // an earlier tile went in, as in the two-tile case, so the clean-up has to take back
        // inserted tiles and their links.
        const int tiles = M().GetNavMesh()->TileCount();
        const int links = M().GetNavMesh()->LinksInUse();
        EXPECT_EQ(M().LoadNavMeshData(*data), 0);
        EXPECT_EQ(M().GetNavMesh()->TileCount(), tiles);
        EXPECT_EQ(M().GetNavMesh()->LinksInUse(), links);
        EXPECT_EQ(M().GetSurfaces().size(), 1u);
        EXPECT_EQ(log.Count(c.message), 2);
        M().UnloadSceneNavMeshData(2);
        // Unloading the one good surface empties the mesh, which shows that the failed asset left
        // no surface behind.
        EXPECT_EQ(M().GetNavMesh(), nullptr);
    }
}

TEST_F(NavManager, GeneratedLinksJoinWithTheirSurfaceAndLeaveWithIt)
{
    NavMeshData* data = Make(GridBlobs(2, 1));
    AutoOffMeshLinkData link;
    // Tile (0, 0) covers x from 0 to 10 and tile (1, 0) from 10 to 20, so a link from x = 5 to x =
    // 15 has one end on each.
    link.m_Start = Vector3f(5.0f, 0.0f, 5.0f);
    link.m_End = Vector3f(15.0f, 0.0f, 5.0f);
    link.m_Radius = 0.5f;
    link.m_LinkType = 7;
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    data->GetOffMeshLinks().push_back(link);
    AutoOffMeshLinkData bad = link;
    bad.m_Area = 40;  // no such area: not added
    data->GetOffMeshLinks().push_back(bad);
    ASSERT_EQ(M().LoadNavMeshData(*data), 1);
    // A reference into the manager's own surface table: it is valid only while surface 1 is loaded
    // and must not be used after the unload below.
    const NavMeshManager::SurfaceRecord& record = M().GetSurfaces().at(1);
    // The asset lists two links, but only the one with a valid area reaches the record; the bad
    // one is dropped without failing the load.
    ASSERT_EQ(record.links.size(), 1u);
    const OffMeshLinkRecord* stored = M().GetNavMesh()->OffMeshLinkOf(record.links[0]);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->linkType, 7);
    // The flags are one bit chosen by the area: area 2 gives 1 << 2 = 4.
    EXPECT_EQ(stored->flags, 1u << 2);
    // A generated link has no owning component, so its user id is 0, unlike the component link
    // below.
    EXPECT_EQ(stored->userId, 0u);
    EXPECT_FLOAT_EQ(stored->costOverride, -1.0f);
    Vector3f start, end;
    float radius = 0.0f;
    EXPECT_TRUE(M().GetOffMeshLinkEndPoints(record.links[0], start, end, radius));
    EXPECT_EQ(end.x, 15.0f);
    EXPECT_EQ(radius, 0.5f);
    // Activation toggles the flags between 0 and 1 << area.
    M().SetOffMeshLinkActivated(record.links[0], false);
    EXPECT_EQ(M().GetNavMesh()->PolyFlagsOf(record.links[0]), 0u);
    M().SetOffMeshLinkActivated(record.links[0], true);
    EXPECT_EQ(M().GetNavMesh()->PolyFlagsOf(record.links[0]), 4u);
    // A component's link takes the mesh's radius and its owner's id.
    const NavMeshPolyRef own = M().AddOffMeshLink(Vector3f(2, 0, 2), Vector3f(12, 0, 8), 4321, 0, 0);
    ASSERT_NE(own, 0u);
    EXPECT_EQ(M().GetNavMesh()->OffMeshLinkOf(own)->userId, 4321u);
    EXPECT_FLOAT_EQ(M().GetNavMesh()->OffMeshLinkOf(own)->radius, DemoBakeSettings().walkableRadius);
    // Area 32 is one past the last bit of a 32-bit mask, so the link is refused and 0 comes back.
    EXPECT_EQ(M().AddOffMeshLink(Vector3f(2, 0, 2), Vector3f(12, 0, 8), 1, 0, 32), 0u);
    // Copied by value, because the record it is read from goes away with the surface.
    const NavMeshPolyRef generated = record.links[0];
    M().UnloadNavMeshData(data);
    EXPECT_EQ(M().GetNavMesh(), nullptr);
    // A reference that outlived its mesh is answered with false, so callers may still ask with an
    // old one.
    EXPECT_FALSE(M().GetOffMeshLinkEndPoints(generated, start, end, radius));
    // The same arguments made a link while the mesh existed; without a mesh the result is 0.
    EXPECT_EQ(M().AddOffMeshLink(Vector3f(2, 0, 2), Vector3f(12, 0, 8), 1, 0, 0), 0u);
}

TEST_F(NavManager, BakedTilesForCarving)
{
    NavMeshData* data = Make(GridBlobs(2, 1));
    // An empty entry is put in front before loading, so cell (0, 0) is at index 1 of the asset's
    // tiles and cell (1, 0) at index 2. Collecting must skip the empty one and still match the
    // others to their own data.
    data->GetNavMeshTiles().insert(data->GetNavMeshTiles().begin(), NavMeshTileData());
    ASSERT_EQ(M().LoadNavMeshData(*data), 1);
    dynamic_array<BakedTileRecord> records(kMemTempAlloc);
    M().CollectBakedTiles(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].x, 1);
    EXPECT_EQ(records[1].boundsMin[0], 10.0f);
    EXPECT_EQ(records[1].surfaceId, 1);
    // The arguments are surface id, then cell x and z: surface 1 has cell (1, 0), has no cell (2,
    // 0), and surface 2 does not exist.
    ASSERT_NE(M().FindBakedTile(1, 1, 0), nullptr);
    EXPECT_EQ(M().FindBakedTile(1, 2, 0), nullptr);
    EXPECT_EQ(M().FindBakedTile(2, 1, 0), nullptr);
    M().RemoveTileAt(1, 1, 0);
    EXPECT_EQ(M().GetNavMesh()->FindTileAt(1, 1, 0), 0u);
    M().RestoreBakedTile(1, 1, 0);
    const NavMeshPolyRef restored = M().GetNavMesh()->FindTileAt(1, 1, 0);
    ASSERT_NE(restored, 0u);
    // Restoring a baked tile that is already in place does nothing. The equal reference shows it
    // was not removed and added again, which would upset anyone holding the reference.
    M().RestoreBakedTile(1, 1, 0);
    EXPECT_EQ(M().GetNavMesh()->FindTileAt(1, 1, 0), restored);
    // A carved copy the mesh owns replaces it; the baked one comes back over it.
    M().RemoveTileAt(1, 1, 0);
    TileBlob carved = WriteNavMeshTile(SquareTile(1, 0, 10.0f, 0.0f));
    // The blob is copied first because the mesh takes over the memory it is given; the third
    // argument is the surface the tile joins.
    M().AddCarvedTile(CopyToNavMeshMemory(carved), carved.size, 1);
    ASSERT_NE(M().GetNavMesh()->FindTileAt(1, 1, 0), 0u);
    M().RestoreBakedTile(1, 1, 0);
    // Comparing the data pointers tells the baked tile from the carved one. It also shows that the
    // mesh uses the asset's buffer in place, so that buffer must not be moved or freed while the
    // asset is loaded.
    EXPECT_EQ(M().GetNavMesh()->TileByRef(M().GetNavMesh()->FindTileAt(1, 1, 0))->data, data->GetNavMeshTiles()[2].m_MeshData.data());
    // A carved blob that cannot be inserted is freed at once (the leak checker sees it otherwise).
    TileBlob clash = WriteNavMeshTile(SquareTile(0, 0, 10.0f, 0.0f));
    // Cell (0, 0) of surface 1 still has its baked tile, so the insertion fails and the count
    // stays at 2.
    M().AddCarvedTile(CopyToNavMeshMemory(clash), clash.size, 1);
    EXPECT_EQ(M().GetNavMesh()->TileCount(), 2);
}

TEST_F(NavManager, SceneCallbacksFollowTheLoadingMode)
{
    NavMeshData* first = Make(GridBlobs(1, 1));
    NavMeshData* second = Make({BlobBytes(WriteNavMeshTile(SquareTile(4, 0, 10.0f, 0.0f)))});
    NavMeshSettings* current = NewObject<NavMeshSettings>();
    current->SetNavMeshData(first);
    NavMeshSettings* additive = NewObject<NavMeshSettings>();
    additive->SetNavMeshData(second);
    // The current settings are found through the manager context, while the additive ones are
    // found only through the awake queue.
    SetManagerInContext(kNavMeshSettings, current);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The same queue serves both loads below. It holds the additive settings during the single
    // load too, so getting the first asset there proves that the mode decides and not the queue's
    // contents.
    queue.Add(*additive);
    // A single load takes the current settings; an additive one the settings among its objects.
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Invoke(5, queue, RuntimeSceneManager::kLoadSceneSingle);
    EXPECT_EQ(M().GetSurfaces().size(), 1u);
    EXPECT_EQ(M().GetSurfaces().at(1).data, first);
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Invoke(6, queue, RuntimeSceneManager::kLoadSceneAdditive);
    EXPECT_EQ(M().GetSurfaces().size(), 2u);
    EXPECT_EQ(M().GetSurfaces().at(2).data, second);
    // An additive scene without settings adds nothing.
    AwakeFromLoadQueue none(kMemTempAlloc);
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Invoke(7, none, RuntimeSceneManager::kLoadSceneAdditive);
    // Scene 7 found no settings, so it gets no entry, unlike a scene whose asset was refused.
    EXPECT_EQ(M().GetSceneEntryCount(), 2u);
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Invoke(6);
    EXPECT_EQ(M().GetSurfaces().size(), 1u);
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Invoke(5);
    EXPECT_EQ(M().GetNavMesh(), nullptr);
    // The settings are worth writing to a build only while they refer to an asset; clearing the
    // reference turns the answer to false.
    EXPECT_TRUE(current->ShouldWriteForBuild());
    current->SetNavMeshData(PPtr<NavMeshData>());
    EXPECT_FALSE(current->ShouldWriteForBuild());
    // The context is cleared before the object is destroyed, so it never points at a dead manager.
    SetManagerInContext(kNavMeshSettings, nullptr);
    DestroySingleObject(current);
    DestroySingleObject(additive);
}

// Unloading unused assets keeps the assets the mesh uses and collects one it does not.
TEST_F(NavManager, UnusedAssetCollectionKeepsLoadedAssets)
{
    StartBatchDeleteThread();
    // Made without Make, since the collector destroys both assets and TearDown would otherwise
    // destroy them a second time.
    NavMeshData* loaded = MakeNavMeshData(GridBlobs(1, 1), DemoBakeSettings());
    NavMeshData* unused = MakeNavMeshData(GridBlobs(1, 1), DemoBakeSettings());
    loaded->SetIsPersistent(true);
    unused->SetIsPersistent(true);
    // The ids are taken while both objects are alive. After a collection the pointers may dangle,
    // so the checks look the objects up by id instead.
    const int loadedID = loaded->GetInstanceID(), unusedID = unused->GetInstanceID();
    // This is the one difference between the two assets, so the manager's use of the asset is what
    // must keep it alive.
    M().AddNavMeshDataForScene(9, loaded);
    // Capturing and dropping standard output keeps the collector's printed report out of the
    // test's output.
    testing::internal::CaptureStdout();
    UnloadUnusedAssets(false);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(Object::IDToPointer(loadedID), nullptr);
    EXPECT_EQ(Object::IDToPointer(unusedID), nullptr);
    ASSERT_NE(M().GetNavMesh(), nullptr);
    EXPECT_EQ(M().GetNavMesh()->TileCount(), 1);
    // With the scene's entry gone nothing holds the asset any longer, so the second collection
    // destroys it.
    M().UnloadSceneNavMeshData(9);
    testing::internal::CaptureStdout();
    UnloadUnusedAssets(false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Object::IDToPointer(loadedID), nullptr);
    StopBatchDeleteThread();
}

TEST_F(NavManager, DestroyingALoadedAssetUnloadsIt)
{
    // Made without Make because the test destroys the asset itself.
    NavMeshData* data = MakeNavMeshData(GridBlobs(2, 2), DemoBakeSettings());
    M().AddNavMeshDataForScene(3, data);
    ASSERT_EQ(M().GetNavMesh()->TileCount(), 4);
    DestroySingleObject(data);
    EXPECT_EQ(M().GetNavMesh(), nullptr);
    // The entry of scene 3 goes with the asset although the scene was never unloaded, so no entry
    // is left pointing at a destroyed object.
    EXPECT_EQ(M().GetSceneEntryCount(), 0u);
}
}  // namespace
