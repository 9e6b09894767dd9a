#pragma once
// The demo's canvas content: the "UI/Default" shader the game always includes, and the canvas test
// game's scene: an overlay canvas (pixel perfect, scale 1) over a black camera picture, with an image
// of a generated texture and a second image under a canvas group of alpha 0.5, whose meshes its
// script fills from the canvases' will-render event.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class MonoScript;
class PreloadData;
class Shader;

namespace democanvas
{
// The picture of the canvas game.
const int kPictureWidth = 640;
const int kPictureHeight = 480;
// The generated texture (DemoCanvasFiller.cs): texel (x, y), row 0 at the bottom, is
// (4x, 4y, 4 (x xor y) mod 256, 255).
const int kTextureSize = 64;
// Lower-left corners of the two images in canvas space (origin at the picture's centre, y up); each
// is kTextureSize pixels square.
const int kImageX = -240;
const int kImageY = 40;
const int kFadedX = -120;
const int kFadedY = 40;
const float kFadedGroupAlpha = 0.5f;

// The always-included UI shader, made on first use, and its place in the managers' assets.
const int64_t kUIShaderLocalID = 130;
Shader* UIShader();

void SetCanvasGame(bool canvasGame);
bool IsCanvasGame();
// The filler script asset, which the managers' assets file holds and the managers list among the
// runtime scripts.
void AddFillerScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddFillerRuntimeScript(MonoManager& mono, DemoFileWriter& managers);

// The canvas game's scene "level0": the camera, the canvas with its two images and the filler
// script, and the spinner script that takes the screen shot.
bool WriteCanvasLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                       int captureFramerate);
}  // namespace democanvas
