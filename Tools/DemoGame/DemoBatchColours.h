#pragma once
// The batch colours test game ("--batch-colours-game", Scripts/DemoBatchColours.cs): a camera and one
// object whose script, on its second frame, lays out Quad primitives (meshes without vertex colours)
// and has a disabled orthographic camera render them into a render texture, once sharing one
// material (the renderers batch them into one draw) and once each with a material of its own (drawn
// one by one); for two and for ten quads, on "Sprites/Default" with a red texture and on
// "Demo/BatchColourNormal", whose vertex stage multiplies the vertex colour by the world normal
// mapped to 0..1. Each picture is read back and logged, with the camera's and every quad's matrices;
// the game quits on its fourth frame.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class PreloadData;

namespace demobatchcolours
{
// The render texture's size and the camera's half-height.
const int kPictureWidth = 96;
const int kPictureHeight = 48;

void SetBatchColoursGame(bool on);
bool IsBatchColoursGame();
// The script and the colour-and-normal shader in the managers' assets; the script among the runtime
// scripts of the global managers.
void AddAssets(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
bool WriteBatchColoursLevel0(const std::string& folder);
}  // namespace demobatchcolours
