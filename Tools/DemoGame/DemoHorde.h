#pragma once
// The horde test game, written when the tool is given "--horde-game": the demo's managers with the
// physics settings, and a scene of one object whose script (Scripts/DemoHorde.cs)
// raises waves of up to 5,000 units at run time (a body with a sphere collider, a trigger sphere as
// its sense range, a coroutine and an Invoke each; Scripts/DemoHordeUnit.cs), churns them with
// Instantiate and Destroy of hundreds a frame, deactivates or destroys whole waves, reuses the
// deactivated ones from a pool, and quits with a full wave alive.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demohorde
{
void SetHordeGame(bool on);
bool IsHordeGame();
// The two scripts' assets in the managers' assets; their entries among the runtime scripts and the
// physics settings in the global managers.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": the object with the horde's script.
bool WriteHordeLevel0(const std::string& folder);
}  // namespace demohorde
