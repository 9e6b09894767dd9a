#pragma once
// The demo's navigation content. Every game the tool writes gets the project's area table
// (NavMeshAreas, file id 16 of "globalgamemanagers"); the demo's scene gets a NavMeshSettings, a
// NavMeshData of 2 x 2 tiles under its ground (an L-shaped walkway and an island joined by one
// generated link) and an agent standing on the walkway, which draws nothing. "--navigation" writes the navigation test game: four scenes that a loader
// script brings in turn, the demo's mesh with a walking agent (whose script logs its path and
// positions), then one baked with another walkableRadius (loaded additively), one whose tile has
// version 15, and one with two tiles on one cell.

#include "DemoFileWriter.h"

#include "Math/Vector3.h"

#include <cstdint>
#include <string>

class BuildSettings;
class NavMeshData;
class MonoManager;
class MonoScript;
class PreloadData;

namespace demonavigation
{
void SetNavigationGame(bool navigation);
bool IsNavigationGame();
void AddNavMeshAreas(DemoFileWriter& managers);
// The settings and the asset at firstLocalID and firstLocalID + 1 of the scene file, the standing
// agent's game object, transform and agent at firstLocalID + 2 to + 4.
void AddDemoNavMesh(DemoFileWriter& file, int64_t firstLocalID);
// The loader's script asset in the managers' assets file and its entry among the runtime scripts.
void AddLoaderScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddNavigationManagers(MonoManager& mono, DemoFileWriter& managers);
void AddNavigationScenes(BuildSettings& build);
// A mesh of one flat quad (x0..x1, z0..z1 at the height) in its tile, baked over the terrain
// whose data is the given object placed at the position (its heightmap entry).
NavMeshData* NewTerrainFieldNavMeshData(int32_t terrainData, const Vector3f& terrainPosition, float x0, float x1, float z0, float z1,
                                        float height);
// The scene's NavMeshSettings (at settingsLocalID) naming the asset (at settingsLocalID + 1).
void AddNavMeshSettings(DemoFileWriter& file, NavMeshData& data, int64_t settingsLocalID);
// "level0" to "level3" of the navigation test game.
bool WriteNavigationLevels(const std::string& folder);
}  // namespace demonavigation
