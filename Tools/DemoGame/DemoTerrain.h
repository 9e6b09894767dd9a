#pragma once
// The terrain test game ("--terrain", DemoTerrainSettings.h): a 129 x 129 terrain from a height
// formula with two texture layers, drawn by the terrain's splat shaders, which the game always
// includes ("Nature/Terrain/Diffuse" with its add-pass and base-map shaders).

#include "DemoFileWriter.h"
#include "DemoTerrainSettings.h"

#include <cstdint>
#include <string>

class MonoManager;
class MonoScript;
class PreloadData;
class ScriptMapper;

namespace demoterrain
{
void SetTerrainGame(bool terrainGame);
bool IsTerrainGame();
// The terrain game drawn with its base map everywhere ("--terrain-basemap").
void SetBaseMapGame(bool baseMapGame);
// The terrain game with a directional and a spherical wind zone and the script that logs their
// fields, changes their main strength and logs them again ("--terrain-wind").
void SetWindGame(bool windGame);
// The terrain game with a grass detail layer drawn by the detail renderer ("--terrain-grass").
void SetGrassGame(bool grassGame);
// The terrain game whose far trees are billboards from the imposter atlas ("--terrain-billboards").
void SetBillboardGame(bool billboardGame);
// The terrain game whose trees are a LOD-group prefab moved by a SpeedTree wind, with a tree
// standing in the scene as a game object ("--terrain-speedtree").
void SetSpeedTreeGame(bool speedTreeGame);
// The terrain game whose script raises a hill with SetHeights and reads it back ("--terrain-physics").
void SetPhysicsGame(bool physicsGame);
// The terrain game with a navigation mesh of one flat quad over the terrain (the terrain named as
// its heightmap) and an agent walking across it whose script logs where it stands
// ("--terrain-navigation"; DemoTerrainSettings.h has the quad and the walk).
void SetNavigationGame(bool navigationGame);
void AddWindScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddWindRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The terrain shaders (splat passes, tree, the three detail shaders): named in the shader registry, written to the managers' assets file
// and declared in the managers' file (each a no-op outside the terrain game).
void AddTerrainShaders(ScriptMapper& mapper);
void WriteTerrainShaders(DemoFileWriter& assetsFile);
void DeclareTerrainShaders(DemoFileWriter& file, const char* managerAssets);
// The scene "level0": the camera, the terrain with its asset, layers and weight map, and the
// spinner script (on an empty object) that takes the screen shot.
bool WriteTerrainLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                        int captureFramerate);
}  // namespace demoterrain
