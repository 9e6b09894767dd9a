#include "DemoNavigation.h"
#include "DemoKit.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavMeshAreas.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/NavMeshSettings.h"
#include "Navigation/OffMeshLink.h"
#include "Navigation/Tests/NavMeshTileWriter.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace demonavigation
{
namespace
{
const char* const kLoaderManagerAssets = "globalgamemanagers.assets";
const int64_t kLoaderScriptLocalID = 930;
const int64_t kWalkerScriptLocalID = 931;
const int64_t kObstacleScriptLocalID = 932;
const int64_t kQueriesScriptLocalID = 933;
const int64_t kCarvingScriptLocalID = 934;

bool gNavigationGame = false;
MonoScript* gLoaderScript = nullptr;
MonoScript* gWalkerScript = nullptr;
MonoScript* gObstacleScript = nullptr;
MonoScript* gQueriesScript = nullptr;
MonoScript* gCarvingScript = nullptr;

// One convex quad (x0..x1, z0..z1) at height h with its four edge codes (west, north, east, south).
void AddQuad(TileWriterInput& tile, float x0, float x1, float z0, float z1, std::vector<uint16_t> neis, float h = 0.0f)
{
    const uint16_t base = uint16_t(tile.verts.size() / 3);
    tile.verts.insert(tile.verts.end(), {x0, h, z0, x0, h, z1, x1, h, z1, x1, h, z0});
    TileWriterPoly poly;
    poly.verts = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
    poly.neis = neis;
    tile.polys.push_back(poly);
}

TileWriterInput TileAt(int32_t x, int32_t y)
{
    TileWriterInput tile;
    tile.x = x;
    tile.y = y;
    return tile;
}

// The 2 x 2 tiles of 5 units over the ground's square (-5..5): a walkway two units wide along
// z = -4..-2 and x = -4..-2 (an L whose arms cross tile borders), and an island at 2..4 in the
// fourth tile.
std::vector<std::vector<unsigned char> > DemoTileBlobs()
{
    const uint16_t east = kNavMeshExternalLink | 0, north = kNavMeshExternalLink | 2, west = kNavMeshExternalLink | 4,
                   south = kNavMeshExternalLink | 6;
    std::vector<TileWriterInput> tiles;
    TileWriterInput corner = TileAt(-1, -1);
    AddQuad(corner, -4, -2, -4, -2, {0, 3, 2, 0});      // the corner, joined to both arms
    AddQuad(corner, -2, 0, -4, -2, {1, 0, east, 0});    // the arm towards +x
    AddQuad(corner, -4, -2, -2, 0, {0, north, 0, 1});   // the arm towards +z
    tiles.push_back(corner);
    TileWriterInput right = TileAt(0, -1);
    AddQuad(right, 0, 4, -4, -2, {west, 0, 0, 0});
    tiles.push_back(right);
    TileWriterInput up = TileAt(-1, 0);
    AddQuad(up, -4, -2, 0, 4, {0, 0, 0, south});
    tiles.push_back(up);
    TileWriterInput island = TileAt(0, 0);
    AddQuad(island, 2, 4, 2, 4, {0, 0, 0, 0});
    tiles.push_back(island);
    std::vector<std::vector<unsigned char> > blobs;
    for (const TileWriterInput& tile : tiles)
    {
        const TileBlob blob = WriteNavMeshTile(tile);
        blobs.emplace_back(blob.data(), blob.data() + blob.size);
    }
    return blobs;
}

NavMeshParams DemoBakeParams()
{
    NavMeshParams params;
    params.tileSize = 5.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.4f;
    params.cellSize = 1.0f / 6.0f;
    return params;
}

NavMeshData* NewNavMeshData(const char* name, const std::vector<std::vector<unsigned char> >& blobs, const NavMeshParams& params)
{
    NavMeshData* data = NewObject<NavMeshData>();
    data->SetName(name);
    for (const std::vector<unsigned char>& blob : blobs)
    {
        NavMeshTileData tile;
        tile.m_MeshData.assign(blob.begin(), blob.end());
        data->GetNavMeshTiles().push_back(tile);
    }
    data->SetNavMeshParams(params);
    return data;
}

// The generated link from the walkway's +x arm to the island.
void AddIslandLink(NavMeshData& data)
{
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(3.0f, 0.0f, -3.0f);
    link.m_End = Vector3f(3.0f, 0.0f, 3.0f);
    link.m_Radius = 0.5f;
    link.m_LinkType = 0;
    link.m_Area = 0;
    link.m_LinkDirection = 1;
    data.GetOffMeshLinks().push_back(link);
}

// The demo's asset: its tiles and the island's link.
NavMeshData* NewDemoNavMeshData()
{
    NavMeshData* data = NewNavMeshData("DemoNavMesh", DemoTileBlobs(), DemoBakeParams());
    AddIslandLink(*data);
    return data;
}

// The navigation test game's first scene adds a platform raised one unit, alone in the tile east
// of the island (x 6..9, z 2..4), which only the scene's OffMeshLink reaches, and a field of its
// own in the tile east of the walkway (x 5.5..9.5, z -4.5..-0.5) that a moving obstacle crosses.
const float kPlatformHeight = 1.0f;
const Vector3f kLinkStart(3.8f, 0.0f, 3.0f);
const Vector3f kLinkEnd(6.5f, kPlatformHeight, 3.0f);

NavMeshData* NewPlatformNavMeshData()
{
    std::vector<std::vector<unsigned char> > blobs = DemoTileBlobs();
    TileWriterInput platform = TileAt(1, 0);
    AddQuad(platform, 6, 9, 2, 4, {0, 0, 0, 0}, kPlatformHeight);
    TileWriterInput field = TileAt(1, -1);
    AddQuad(field, 5.5f, 9.5f, -4.5f, -0.5f, {0, 0, 0, 0});
    // A second field east of it (x 10.5..14.5, z -4.5..-0.5), where a carving box stands.
    TileWriterInput carveField = TileAt(2, -1);
    AddQuad(carveField, 10.5f, 14.5f, -4.5f, -0.5f, {0, 0, 0, 0});
    for (const TileWriterInput* tile : {&platform, &field, &carveField})
    {
        const TileBlob blob = WriteNavMeshTile(*tile);
        blobs.emplace_back(blob.data(), blob.data() + blob.size);
    }
    NavMeshData* data = NewNavMeshData("DemoNavMesh", blobs, DemoBakeParams());
    AddIslandLink(*data);
    return data;
}

// The link from the island up to the platform: a component with its two end transforms.
void AddPlatformLink(DemoFileWriter& file, int64_t firstLocalID)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject("PlatformLink", transform);
    Transform* ends[2];
    GameObject* endObjects[2];
    const Vector3f positions[2] = {kLinkStart, kLinkEnd};
    for (int k = 0; k < 2; ++k)
    {
        endObjects[k] = NewObject<GameObject>();
        endObjects[k]->SetName(k == 0 ? "PlatformLinkStart" : "PlatformLinkEnd");
        endObjects[k]->SetActiveBitInternal(true);
        ends[k] = NewObject<Transform>();
        GameObject::AddComponentInternal(*endObjects[k], ends[k]);
        ends[k]->SetLocalPositionWithoutNotification(positions[k]);
    }
    OffMeshLink* link = NewObject<OffMeshLink>();
    GameObject::AddComponentInternal(*go, link);
    link->SetStartTransform(ends[0]);
    link->SetEndTransform(ends[1]);
    demokit::LevelObjects objects(firstLocalID);
    objects.Add(go, transform, link, endObjects[0], ends[0], endObjects[1], ends[1]);
    objects.Write(file);
}

// A game object `name` (with its `transform`) at `position` holding a navigation obstacle of `shape`.
NavMeshObstacle* MakeObstacle(const char* name, const Vector3f& position, int shape, GameObject*& go, Transform*& transform)
{
    go = demokit::MakeObject(name, transform);
    transform->SetLocalPositionWithoutNotification(position);
    NavMeshObstacle* obstacle = NewObject<NavMeshObstacle>();
    GameObject::AddComponentInternal(*go, obstacle);
    obstacle->SetShape(shape);
    return obstacle;
}

struct ObstacleFields
{
    static const char* GetTypeString() { return "DemoNavigationObstacle"; }
    float startX = 0.0f;
    float startZ = 0.0f;
    float velocityX = 0.0f;
    float velocityZ = 0.0f;
    int32_t moveFrames = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(startX);
        TRANSFER(startZ);
        TRANSFER(velocityX);
        TRANSFER(velocityZ);
        TRANSFER(moveFrames);
    }
};

// A capsule obstacle (radius 0.5) that its script moves across the field, over the line the
// fifth walker takes, at the time that walker gets there; false when its script type cannot be added.
bool AddMovingObstacle(DemoFileWriter& file, int64_t firstLocalID)
{
    ObstacleFields fields;
    fields.startX = 7.5f, fields.startZ = -4.5f;
    fields.velocityZ = 3.0f;
    fields.moveFrames = 40;
    GameObject* go = nullptr;
    Transform* transform = nullptr;
    NavMeshObstacle* obstacle =
        MakeObstacle("MovingObstacle", Vector3f(fields.startX, 0.0f, fields.startZ), NavMeshObstacle::kShapeCapsule, go, transform);
    obstacle->SetRadius(0.5f);
    MonoBehaviour* mover = demokit::AddBehaviour(*go, *gObstacleScript);
    demokit::LevelObjects objects(firstLocalID);
    objects.Add(go, transform, obstacle);
    objects.AddBehaviour(mover);
    return objects.Write(file, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(file, *mover, localID, *gObstacleScript, "DemoNavigationObstacle", &fields);
    });
}

// An object whose script asks the mesh the scripting queries on its first frame and logs them;
// false when its script type cannot be added.
bool AddQueries(DemoFileWriter& file, int64_t firstLocalID)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject("NavigationQueries", transform);
    MonoBehaviour* queries = demokit::AddBehaviour(*go, *gQueriesScript);
    demokit::LevelObjects objects(firstLocalID);
    objects.Add(go, transform);
    objects.AddBehaviour(queries);
    return objects.Write(file, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(file, *queries, localID, *gQueriesScript, "DemoNavigationQueries");
    });
}

struct CarvingFields
{
    static const char* GetTypeString() { return "DemoNavigationCarving"; }
    float targetX = 0.0f;
    float targetZ = 0.0f;
    int32_t startFrame = 3;
    int32_t disableFrame = 90;
    int32_t lastFrame = 95;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(targetX);
        TRANSFER(targetZ);
        TRANSFER(startFrame);
        TRANSFER(disableFrame);
        TRANSFER(lastFrame);
    }
};

// On the second field: a box (half sizes 0.4, 0.5, 1) that carves while it stands, across the
// straight way of an agent from (11, 0, -2.5) to (14, 0, -2.5), whose script logs its position, a
// path and a raycast along that way every frame and disables the box at frame 90; false when its
// script type cannot be added.
bool AddCarvingBoxAndWalker(DemoFileWriter& file, int64_t firstLocalID)
{
    GameObject* boxObject = nullptr;
    Transform* boxTransform = nullptr;
    NavMeshObstacle* box = MakeObstacle("CarvingBox", Vector3f(12.5f, 0.0f, -2.5f), NavMeshObstacle::kShapeBox, boxObject, boxTransform);
    box->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    box->SetExtents(Vector3f(0.4f, 0.5f, 1.0f));
    box->SetCarving(true);
    box->SetCarveOnlyStationary(true);

    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject("CarvingWalker", transform);
    transform->SetLocalPositionWithoutNotification(Vector3f(11.0f, 0.0f, -2.5f));
    NavMeshAgent* agent = NewObject<NavMeshAgent>();
    GameObject::AddComponentInternal(*go, agent);
    MonoBehaviour* walker = demokit::AddBehaviour(*go, *gCarvingScript);
    demokit::LevelObjects objects(firstLocalID);
    objects.Add(boxObject, boxTransform, box, go, transform, agent);
    objects.AddBehaviour(walker);
    CarvingFields fields;
    fields.targetX = 14.0f, fields.targetZ = -2.5f;
    return objects.Write(file, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(file, *walker, localID, *gCarvingScript, "DemoNavigationCarving", &fields);
    });
}

struct LoaderFields
{
    static const char* GetTypeString() { return "DemoNavigationLoader"; }
    int32_t nextLevel = -1;
    int32_t additive = 0;
    int32_t waitFrames = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(nextLevel);
        TRANSFER(additive);
        TRANSFER(waitFrames);
    }
};

struct WalkerFields
{
    static const char* GetTypeString() { return "DemoNavigationWalker"; }
    int32_t walkerId = 0;
    float targetX = 0.0f;
    float targetY = 0.0f;
    float targetZ = 0.0f;
    int32_t startFrame = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(walkerId);
        TRANSFER(targetX);
        TRANSFER(targetY);
        TRANSFER(targetZ);
        TRANSFER(startFrame);
    }
};

// The walking agents of the first scene: one from the walkway's +x arm round the corner of the L
// to its +z arm (the path's one inner corner at (-2, 0, -2)), one the opposite way, so that they
// cross; once both stand at their ends, a third one alone (its agent enabled by its script, with
// no avoidance, an acceleration that turns it at once and a slow pace whose frame steps pass a
// corner by little, so it keeps to its path's line); and from the start a fourth on the island
// whose destination is on the raised platform, so its path crosses the platform's link; and a
// fifth on the field east of the walkway whose straight way the moving obstacle crosses.
struct Walker
{
    int id;
    Vector3f start;
    Vector3f target;
    int startFrame;
};
const Walker kWalkers[] = {{0, Vector3f(3.0f, 0.0f, -3.0f), Vector3f(-3.0f, 0.0f, 3.0f), 0},
                           {1, Vector3f(-3.0f, 0.0f, 3.0f), Vector3f(3.0f, 0.0f, -3.0f), 0},
                           {2, Vector3f(1.0f, 0.0f, -3.0f), Vector3f(-3.0f, 0.0f, 1.0f), 170},
                           {3, Vector3f(2.2f, 0.0f, 3.0f), Vector3f(7.5f, kPlatformHeight, 3.0f), 0},
                           {4, Vector3f(6.0f, 0.0f, -2.5f), Vector3f(9.0f, 0.0f, -2.5f), 0}};

// False when their script type cannot be added.
bool AddWalkers(DemoFileWriter& file, int64_t firstLocalID)
{
    int16_t type = 0;
    if (!demokit::AddScriptType(file, *gWalkerScript, "DemoNavigationWalker", type))
        return false;
    int64_t id = firstLocalID;
    for (const Walker& w : kWalkers)
    {
        Transform* transform = nullptr;
        GameObject* go = demokit::MakeObject("NavigationWalker", transform);
        transform->SetLocalPositionWithoutNotification(w.start);
        NavMeshAgent* agent = NewObject<NavMeshAgent>();
        GameObject::AddComponentInternal(*go, agent);
        if (w.startFrame > 0)
        {
            agent->SetEnabled(false);
            agent->SetObstacleAvoidanceType(0);
            agent->SetAcceleration(1000.0f);
            agent->SetSpeed(1.0f);
        }
        MonoBehaviour* walker = demokit::AddBehaviour(*go, *gWalkerScript);
        WalkerFields fields;
        fields.walkerId = w.id;
        fields.targetX = w.target.x, fields.targetY = w.target.y, fields.targetZ = w.target.z;
        fields.startFrame = w.startFrame;
        demokit::LevelObjects objects(id);
        objects.Add(go, transform, agent);
        objects.AddBehaviour(walker);
        objects.Write(file, [&](int, int64_t localID) {
            file.AddScriptComponent(*walker, localID, type, &fields);
            return true;
        });
        id = objects.NextLocalID();
    }
    return true;
}

// One scene of the test game: the loader on its own object, the settings and the asset; the
// first scene also has the walking agents, and its loader waits for them.
bool WriteLevel(const std::string& path, NavMeshData* data, int nextLevel, bool additive, bool walkers = false)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject("NavigationLoader", transform);
    MonoBehaviour* loader = demokit::AddBehaviour(*go, *gLoaderScript);
    NavMeshSettings* settings = NewObject<NavMeshSettings>();
    settings->SetNavMeshData(data);

    DemoFileWriter file;
    file.DeclareExternalObject(gLoaderScript->GetInstanceID(), kLoaderManagerAssets, kLoaderScriptLocalID);
    file.DeclareExternalObject(gWalkerScript->GetInstanceID(), kLoaderManagerAssets, kWalkerScriptLocalID);
    file.DeclareExternalObject(gObstacleScript->GetInstanceID(), kLoaderManagerAssets, kObstacleScriptLocalID);
    file.DeclareExternalObject(gQueriesScript->GetInstanceID(), kLoaderManagerAssets, kQueriesScriptLocalID);
    file.DeclareExternalObject(gCarvingScript->GetInstanceID(), kLoaderManagerAssets, kCarvingScriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), 1);
    file.DeclareLocalObject(transform->GetInstanceID(), 2);
    file.DeclareLocalObject(loader->GetInstanceID(), 3);
    file.DeclareLocalObject(settings->GetInstanceID(), 4);
    file.DeclareLocalObject(data->GetInstanceID(), 5);
    if (!file.AddScriptType(gLoaderScript->GetInstanceID(), "DemoNavigationLoader"))
        return false;
    LoaderFields fields;
    fields.nextLevel = nextLevel;
    fields.additive = additive ? 1 : 0;
    fields.waitFrames = walkers ? 420 : 3;
    file.Add(*go, 1);
    file.Add(*transform, 2);
    file.AddScriptComponent(*loader, 3, 0, &fields);
    file.Add(*settings, 4);
    file.Add(*data, 5);
    if (walkers)
    {
        if (!AddWalkers(file, 10))
            return false;
        AddPlatformLink(file, 40);
        if (!AddMovingObstacle(file, 50) || !AddQueries(file, 60) || !AddCarvingBoxAndWalker(file, 70))
            return false;
    }
    return file.WriteFile(path);
}
}  // namespace

void SetNavigationGame(bool navigation) { gNavigationGame = navigation; }
bool IsNavigationGame() { return gNavigationGame; }

void AddNavMeshAreas(DemoFileWriter& managers)
{
    NavMeshAreas* areas = NewObject<NavMeshAreas>();
    areas->Reset();
    managers.Add(*areas, 16);  // slot 15
}

NavMeshData* NewTerrainFieldNavMeshData(int32_t terrainData, const Vector3f& terrainPosition, float x0, float x1, float z0, float z1,
                                        float height)
{
    const NavMeshParams params = DemoBakeParams();
    TileWriterInput tile = TileAt(int32_t(std::floor(x0 / params.tileSize)), int32_t(std::floor(z0 / params.tileSize)));
    AddQuad(tile, x0, x1, z0, z1, {0, 0, 0, 0}, height);
    const TileBlob blob = WriteNavMeshTile(tile);
    NavMeshData* data = NewNavMeshData("TerrainField", {std::vector<unsigned char>(blob.data(), blob.data() + blob.size)}, params);
    HeightmapData heightmap;
    heightmap.position[0] = terrainPosition.x;
    heightmap.position[1] = terrainPosition.y;
    heightmap.position[2] = terrainPosition.z;
    heightmap.terrainData = terrainData;
    data->GetHeightmaps().push_back(heightmap);
    return data;
}

void AddNavMeshSettings(DemoFileWriter& file, NavMeshData& data, int64_t settingsLocalID)
{
    NavMeshSettings* settings = NewObject<NavMeshSettings>();
    settings->SetNavMeshData(&data);
    file.DeclareLocalObject(data.GetInstanceID(), settingsLocalID + 1);
    file.Add(*settings, settingsLocalID);
    file.Add(data, settingsLocalID + 1);
}

void AddDemoNavMesh(DemoFileWriter& file, int64_t firstLocalID)
{
    NavMeshData* data = NewDemoNavMeshData();
    NavMeshSettings* settings = NewObject<NavMeshSettings>();
    settings->SetNavMeshData(data);
    file.DeclareLocalObject(data->GetInstanceID(), firstLocalID + 1);
    file.Add(*settings, firstLocalID);
    file.Add(*data, firstLocalID + 1);
    // An agent standing on the walkway's corner: it joins the crowd and draws nothing.
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject("DemoAgent", transform);
    transform->SetLocalPositionWithoutNotification(Vector3f(-3.0f, 0.0f, -3.0f));
    NavMeshAgent* agent = NewObject<NavMeshAgent>();
    GameObject::AddComponentInternal(*go, agent);
    file.DeclareLocalObject(go->GetInstanceID(), firstLocalID + 2);
    file.DeclareLocalObject(transform->GetInstanceID(), firstLocalID + 3);
    file.DeclareLocalObject(agent->GetInstanceID(), firstLocalID + 4);
    file.Add(*go, firstLocalID + 2);
    file.Add(*transform, firstLocalID + 3);
    file.Add(*agent, firstLocalID + 4);
}

void AddLoaderScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gLoaderScript = demokit::AddManagerScript("DemoNavigationLoader", kLoaderScriptLocalID, preload, managerAssets);
    gWalkerScript = demokit::AddManagerScript("DemoNavigationWalker", kWalkerScriptLocalID, preload, managerAssets);
    gObstacleScript = demokit::AddManagerScript("DemoNavigationObstacle", kObstacleScriptLocalID, preload, managerAssets);
    gQueriesScript = demokit::AddManagerScript("DemoNavigationQueries", kQueriesScriptLocalID, preload, managerAssets);
    gCarvingScript = demokit::AddManagerScript("DemoNavigationCarving", kCarvingScriptLocalID, preload, managerAssets);
}

void AddNavigationManagers(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gLoaderScript, kLoaderManagerAssets, kLoaderScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gWalkerScript, kLoaderManagerAssets, kWalkerScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gObstacleScript, kLoaderManagerAssets, kObstacleScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gQueriesScript, kLoaderManagerAssets, kQueriesScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gCarvingScript, kLoaderManagerAssets, kCarvingScriptLocalID);
}

void AddNavigationScenes(BuildSettings& build)
{
    build.scenes = {"Assets/Scenes/Navigation.scene", "Assets/Scenes/OtherRadius.scene", "Assets/Scenes/OldTile.scene",
                    "Assets/Scenes/SharedCell.scene"};
}

bool WriteNavigationLevels(const std::string& folder)
{
    NavMeshParams otherRadius = DemoBakeParams();
    otherRadius.walkableRadius = 0.8f;
    std::vector<std::vector<unsigned char> > oldTile = {DemoTileBlobs()[0]};
    int32_t version = 15;
    std::memcpy(oldTile[0].data() + 4, &version, sizeof(version));
    const std::vector<std::vector<unsigned char> > sharedCell = {DemoTileBlobs()[0], DemoTileBlobs()[0]};
    return WriteLevel(folder + "/level0", NewPlatformNavMeshData(), 1, true, true) &&
           WriteLevel(folder + "/level1", NewNavMeshData("OtherRadius", DemoTileBlobs(), otherRadius), 2, false) &&
           WriteLevel(folder + "/level2", NewNavMeshData("OldTile", oldTile, DemoBakeParams()), 3, false) &&
           WriteLevel(folder + "/level3", NewNavMeshData("SharedCell", sharedCell, DemoBakeParams()), -1, false);
}
}  // namespace demonavigation
