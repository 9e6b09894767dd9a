#pragma once
// The canvas test game: the "UI/Default" shader it always includes, and its scene: an overlay canvas (pixel perfect, scale 1) over a black camera picture, with an image
// of a generated texture and a second image under a canvas group of alpha 0.5, whose meshes its
// script fills from the canvases' will-render event, and a world-space canvas half behind a cube.

#include "DemoFileWriter.h"
#include "DemoKit.h"

#include <string>

class Camera;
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
// The label: the built-in font at size 16 laid out by a TextGenerator (upper-left anchor, pivot at
// the upper-left corner), its line's top-left corner at (kLabelX, kLabelY) in canvas space.
const char* const kLabelText = "Canvas text 42";
const int kLabelX = -240;
const int kLabelY = -60;
// The world-space canvas: its root at (kWorldX, kWorldY, 0) in the world (one unit a pixel of the
// orthographic camera), its image centred there; the script's cube stands nearer the camera over
// the image's left half (world x below kWorldX).
const int kWorldX = 480;
const int kWorldY = 120;

// The canvas's shaders "UI/Default" and "UI/DefaultETC1", made on first use; every game's built-in
// resources hold them (DemoBuiltinResources.h).
Shader* UIShader();
Shader* UIShaderETC1();

// A black orthographic camera over a picture of width x height pixels (one unit a pixel), on a node
// "Main Camera" centred over it; the GUI test game shares it.
Camera* MakeBlackPictureCamera(demokit::Node& view, int width, int height);

void SetCanvasGame(bool canvasGame);
bool IsCanvasGame();
// The filler script asset and the UI shader, which the managers' assets file holds; the managers
// list the script among the runtime scripts and refer to the shader.
void AddFillerScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddFillerRuntimeScript(MonoManager& mono, DemoFileWriter& managers);

// The canvas game's scene "level0": the camera, the canvas with its two images and the filler
// script, and the spinner script that takes the screen shot.
bool WriteCanvasLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                       int captureFramerate);
}  // namespace democanvas
