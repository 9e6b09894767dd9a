#pragma once
// The tessellation test game ("--tessellation-game"): an orthographic camera 40 pixels a unit
// around the origin looking at one mesh of two separate triangles drawn with a shader whose
// sub-shader has control (hull) and evaluation (domain) stages at fixed levels (2 outside, 2
// inside): every triangle becomes six, its edge midpoints pushed away from its centre, each
// generated vertex coloured by its tessellation coordinate. A quad of a plain shader beside them
// makes the program change every frame. The spinner shoots a frame.

#include "DemoFileWriter.h"

#include <string>

class MonoScript;
class PreloadData;

namespace demotessellation
{
const int kPictureWidth = 320;
const int kPictureHeight = 200;
// The camera's half-height: 200 pixels over 5 units.
const float kCameraSize = 2.5f;
const int kCaptureFramerate = 30;
// The mesh's triangles, corner by corner (x, y; z is 0), as the index list has them.
const float kTriangles[2][3][2] = {{{-3.3f, -1.8f}, {-0.7f, -1.5f}, {-2.2f, 1.9f}}, {{0.6f, 1.6f}, {3.4f, 1.2f}, {1.9f, -1.9f}}};
// How far an edge midpoint moves away from its triangle's centre, as a share of its distance.
const float kBulge = 0.5f;
// The plain quad: left, bottom, right, top (on pixel edges), and its colour.
const float kQuad[4] = {-0.4f, 1.9f, 0.35f, 2.35f};
const float kQuadColor[3] = {1.0f, 0.8f, 0.2f};

void SetTessellationGame(bool on);
bool IsTessellationGame();
// The shader assets in the managers' assets.
void AddShader(PreloadData& preload, DemoFileWriter& managerAssets);
bool WriteTessellationLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID);
}  // namespace demotessellation
