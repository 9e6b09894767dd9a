#pragma once
// The cloth cape test game, written when the tool is given "--cloth-cape-game": the demo's managers
// with the physics settings, and a scene of a camera and one object whose script
// (Scripts/DemoClothCape.cs) builds at run time two 1 m capes of 11 x 11 vertices, each dropped level
// from 0.2 m above a horizontal capsule collider of radius 0.4 (friction 0.5, the default, and 1;
// every other cloth setting its default), logs where their particles are every ten frames and quits
// after 320 frames.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace democlothcape
{
void SetClothCapeGame(bool on);
bool IsClothCapeGame();
// The script's asset in the managers' assets; its entry among the runtime scripts and the
// physics settings in the global managers.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera and the object with the script.
bool WriteClothCapeLevel0(const std::string& folder);
}  // namespace democlothcape
