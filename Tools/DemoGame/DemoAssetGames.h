#pragma once
// Three small test games of how a script meets the game's assets, each a camera and one object whose
// script builds the rest at run time, logs what it finds and quits:
// - "--primitives-game" (Scripts/DemoPrimitives.cs): the built-in primitives as the built-in
//   resources give them: a tilted Plane picked by rays over its whole surface and beyond its edges,
//   a ball dropped on a level Plane, the vertices and triangles of every primitive's mesh, and rays
//   from all round at one of each primitive and its collider; the physics settings as a new project
//   has them.
// - "--screenshot-game" (Scripts/DemoScreenshot.cs): two cameras clear a render texture (one of them
//   its top right quarter only), which is read back into a `new Texture2D(w, h)` and into a texture
//   made with the read-back's format.
// - "--mod-reload-game" (Scripts/DemoModReload.cs): a mod's assembly, copied into the data folder's
//   "Mods", loaded twice (`Assembly.LoadFile`, then `Assembly.Load` of its bytes), and 200 components
//   of one type of each copy added; then a closed generic component type of each copy, refused.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demoassetgames
{
void SetPrimitivesGame(bool on);
void SetScreenshotGame(bool on);
void SetModReloadGame(bool on);
bool IsAssetGame();
// The games' scripts in the managers' assets; their entries among the runtime scripts (and the
// primitives game's physics settings) in the global managers.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0" of each game; the mod reload game's also copies the mod's assembly.
bool WritePrimitivesLevel0(const std::string& folder);
bool WriteScreenshotLevel0(const std::string& folder);
bool WriteModReloadLevel0(const std::string& folder);
}  // namespace demoassetgames
