#pragma once
// The web test game, written when the tool is given "--web-game": the demo's managers and a scene
// with a camera and one object whose probe script, given "-webTestUrl <base URL>" on the player's
// command line, sends a GET and a form POST through QorvaWebRequest from a coroutine, logs status,
// body and a response header of each, and quits.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class MonoScript;
class PreloadData;

namespace demoweb
{
void SetWebGame(bool web);
bool IsWebGame();
// The probe's script asset in the managers' assets file, and its entry among the runtime scripts.
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddWebManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera with the spinner (the fixed-rate clock) and the probe's object.
bool WriteWebLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate);
}  // namespace demoweb
