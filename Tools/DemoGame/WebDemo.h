#pragma once
// The web test game, written when the tool is given "--web-game": the demo's managers and a scene
// with a camera and one object whose probe script, given "-webTestUrl <base URL>" on the player's
// command line, sends a GET and a form POST through QorvaWebRequest from a coroutine, logs status,
// body and a response header of each, and quits.
// The connected-services test game ("--services-game <base URL>") is the same scene with the
// services probe (it logs the connect settings and quits after two seconds), a cloud project id,
// the cloud services manager and the connect settings in test mode with their configuration and
// event URLs at <base>/config and <base>/events. The crash-reporting test game ("--crash-game
// <base URL>") is the same scene with the crash probe (it throws two exceptions, one of them three
// times), a cloud project id and crash reporting on with its event URL at <base>/crash.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class MonoScript;
class PlayerSettings;
class PreloadData;

namespace demoweb
{
void SetWebGame(bool web);
bool IsWebGame();
void SetServicesGame(const std::string& baseUrl);
void SetCrashGame(const std::string& baseUrl);
// The probe's script asset in the managers' assets file, and its entry among the runtime scripts.
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddWebManagers(MonoManager& mono, PlayerSettings& player, DemoFileWriter& managers);
// The scene "level0": a camera with the spinner (the fixed-rate clock) and the probe's object.
bool WriteWebLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate);
}  // namespace demoweb
