#pragma once
// The preferences test game, written when the tool is given "--prefs-game": the demo with one more
// game object whose DemoPrefsProbe script keeps preferences as a game does. With
// "-prefs-save-loop" it sets an integer and a string and calls PlayerPrefs.Save every frame, logging
// "saved <n>" after each Save returned; with "-prefs-set-loop" it sets an integer every frame without
// saving, logging "set <n>" after each set returned; with "-prefs-check" it logs what the store holds
// and quits. The end-to-end test kills the loops and
// checks what the next start finds.

#include "DemoFileWriter.h"

class MonoManager;
class PreloadData;

namespace demoprefs
{
void SetPrefsGame(bool prefs);
bool IsPrefsGame();
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace demoprefs
