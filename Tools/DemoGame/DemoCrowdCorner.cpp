/*
 * Writes a level with one scripted object and a hand-built navigation mesh in the shape of an L.
 * AddQuad collects three rectangles into a tile, NewWalkwayNavMeshData turns the tile into a mesh
 * asset, and WriteCrowdCornerLevel0 stores that asset after the scene's other objects. The script
 * record gScript is shared with the manager functions, and AddScript must run before the level is
 * written, because the level dereferences its script.
 */
#include "DemoCrowdCorner.h"
#include "DemoKit.h"
#include "DemoNavigation.h"

#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/Tests/NavMeshTileWriter.h"
#include "Objects/Transform/Transform.h"

#include <vector>

namespace democrowdcorner
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
demokit::ManagerScriptGame gScript{"DemoCrowdCorner", 19580};

// One convex quad (x0..x1, z0..z1) at height 0 with its four edge codes (west, north, east, south).
void AddQuad(TileWriterInput& tile, float x0, float x1, float z0, float z1, std::vector<uint16_t> neis)
{
    // Vertices are stored as three floats each, so this is the number already in the tile: 0 for
    // the first quad, 4 for the second and 8 for the third.
    const uint16_t base = uint16_t(tile.verts.size() / 3);
    // The corners run from (x0, z0) to (x0, z1), (x1, z1) and (x1, z0), so the edges come out as
    // west, north, east and south, the order `neis` must follow.
    tile.verts.insert(tile.verts.end(), {x0, 0.0f, z0, x0, 0.0f, z1, x1, 0.0f, z1, x1, 0.0f, z0});
    TileWriterPoly poly;
    poly.verts = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
    poly.neis = neis;
    tile.polys.push_back(poly);
}

// One tile of 50 units: the corner (0..12, 0..12) joined to the arm along +x (12..42, 0..12) and
// the arm along +z (0..12, 12..42).
NavMeshData* NewWalkwayNavMeshData()
{
    TileWriterInput tile;
    tile.x = 0;
    tile.y = 0;
    // An edge code is 0 for an outer border, otherwise the neighbour's index plus one. The
    // corner's north edge leads to quad 2 (code 3) and its east edge to quad 1 (code 2); each arm
    // answers with code 1, so the links hold both ways.
    AddQuad(tile, 0, 12, 0, 12, {0, 3, 2, 0});
    AddQuad(tile, 12, 42, 0, 12, {1, 0, 0, 0});
    AddQuad(tile, 0, 12, 12, 42, {0, 0, 0, 1});
    const TileBlob blob = WriteNavMeshTile(tile);
    NavMeshData* data = NewObject<NavMeshData>();
    data->SetName("CrowdCornerWalkway");
    NavMeshTileData stored;
    stored.m_MeshData.assign(blob.data(), blob.data() + blob.size);
    data->GetNavMeshTiles().push_back(stored);
    NavMeshParams params;
    params.tileSize = 50.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.4f;
    params.cellSize = 1.0f / 6.0f;
    data->SetNavMeshParams(params);
    return data;
}
}  // namespace

void SetCrowdCornerGame(bool on) { gScript.on = on; }
bool IsCrowdCornerGame() { return gScript.on; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gScript.AddScript(preload, managerAssets); }
void AddManagers(MonoManager& mono, DemoFileWriter& managers) { gScript.AddRuntimeScript(mono, managers); }

bool WriteCrowdCornerLevel0(const std::string& folder)
{
    Transform* transform = nullptr;
    GameObject* root = demokit::MakeObject("Crowd Corner", transform);
    MonoBehaviour* behaviour = demokit::AddBehaviour(*root, *gScript.script);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();
    DemoFileWriter file;
    file.DeclareExternalObject(gScript.script->GetInstanceID(), kManagerAssetsFile, gScript.localID);
    const Object* objects[] = {root, transform, behaviour, renderSettings, lightmapSettings};
    demokit::DeclareObjects(file, objects, 1);
    // Read before AddScriptType adds its entry, so it is the index that entry will get; the
    // behaviour is written with it below.
    const int16_t type = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gScript.script->GetInstanceID(), "DemoCrowdCorner"))
        return false;
    file.Add(*root, 1);
    file.Add(*transform, 2);
    file.AddScriptComponent(*behaviour, 3, type);
    file.Add(*renderSettings, 4);
    file.Add(*lightmapSettings, 5);
    // Ids 1 to 5 are taken by the objects in the list above, so the navigation data starts at 6.
    demonavigation::AddNavMeshSettings(file, *NewWalkwayNavMeshData(), 6);
    return file.WriteFile(folder + "/level0");
}
}  // namespace democrowdcorner
