#pragma once
// The compute test game: a camera whose DemoCompute script dispatches a GLSL kernel every frame that
// writes two random-write render textures (ARGB32 and ARGBFloat) and draws them side by side, one
// texel a pixel, at the bottom left of a black picture. The kernel asset lives in the managers'
// assets file beside the script.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class MonoScript;
class PreloadData;

namespace democompute
{
// The smallest screen the player's command line takes; the two targets fill its bottom-left 128 x 64.
const int kPictureWidth = 320;
const int kPictureHeight = 200;
const int kTargetSize = 64;  // DemoCompute.Size
const int kCaptureFramerate = 30;
// The kernel: 8 x 8 groups over a 64 x 64 image. Texel (x, y) (row 0 at the bottom) of the frame-f
// dispatch is (x / 63, y / 63, fract(f / 4 + ((x / 8 + y / 8) % stripes) / 4), 1) in "Result" and the
// same colour with red and blue exchanged in "ResultFloat"; the script sets stripes to 3. _Phase lives
// in the uniform block "CGlobals" (std140, byte 0), as the program generator puts a kernel's values;
// _Stripes is a loose uniform of the program, which the device sets on its own.
extern const char* const kKernelSource;
const int kStripes = 3;

// The kernel's class (the tool registers the engine's classes itself).
void RegisterClasses();
void SetComputeGame(bool computeGame);
bool IsComputeGame();
// The script asset and the kernel, which the managers' assets file holds.
void AddComputeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddComputeRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool WriteComputeLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID);
}  // namespace democompute
