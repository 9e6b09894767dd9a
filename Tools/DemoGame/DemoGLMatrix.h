#pragma once
// The GL matrix test game ("--gl-matrix-game"): an orthographic camera 40 pixels a unit around
// (3, -2) whose DemoGLMatrix script draws, after the camera renders, GL immediate-mode quads, lines
// and triangles under matrices it loads (orthographic, pixel, projection and model matrices), the
// material's pass applied before, between or after the loads; the spinner shoots a frame.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class MonoScript;
class PreloadData;

namespace demoglmatrix
{
// The smallest screen the player's command line takes.
const int kPictureWidth = 320;
const int kPictureHeight = 200;
// The camera: centre, half-height (the width follows the picture's aspect).
const float kCameraX = 3.0f;
const float kCameraY = -2.0f;
const float kCameraSize = 2.5f;
const int kCaptureFramerate = 30;

void SetGLMatrixGame(bool on);
bool IsGLMatrixGame();
// The script's asset in the managers' assets, and its entry among the runtime scripts.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool WriteGLMatrixLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID);
}  // namespace demoglmatrix
