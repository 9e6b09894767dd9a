#pragma once
// The tessellation test game ("--tessellation-game"): an orthographic camera 40 pixels a unit
// around the origin looking at three objects of one mesh of two separate triangles, each drawn with
// a shader whose sub-shader has control (hull) and evaluation (domain) stages at fixed levels (2
// outside, 2 inside): every triangle becomes six around its centre, each generated vertex coloured
// by its tessellation coordinate. The control stages read a triangle and write 3, 10 and 4 control
// points:
// - 3 (in the middle): the corners; the evaluation pushes the edge midpoints away from the centre
//   by kBulge times 4(uv + vw + wu) (0 at the corners, 1 at the edge midpoints);
// - 10 (left, kCaseOffsets[1]): a cubic triangle's control points, the corners, the points a third
//   and two thirds along each edge moved away from the centre by kEdgeBulge of their offset from
//   it, and the centre moved by kCentreShift; the evaluation places each vertex on that cubic;
// - 4 (right, kCaseOffsets[2]): the corners and an apex, the centre moved by kApexShift; the
//   evaluation moves each vertex by 27uvw times the apex's offset from the centre.
// A quad of a plain shader beside them makes the program change every frame. The spinner shoots a
// frame.

#include "DemoFileWriter.h"

#include <string>

class MonoScript;
class PreloadData;

namespace demotessellation
{
const int kPictureWidth = 960;
const int kPictureHeight = 200;
// The camera's half-height: 200 pixels over 5 units.
const float kCameraSize = 2.5f;
const int kCaptureFramerate = 30;
// The mesh's triangles, corner by corner (x, y; z is 0), as the index list has them.
const float kTriangles[2][3][2] = {{{-3.3f, -1.8f}, {-0.7f, -1.5f}, {-2.2f, 1.9f}}, {{0.6f, 1.6f}, {3.4f, 1.2f}, {1.9f, -1.9f}}};
// How far an edge midpoint moves away from its triangle's centre, as a share of its distance.
const float kBulge = 0.5f;
// The three objects: the control points their control stages write, and where each stands (x).
const int kCaseControlPoints[3] = {3, 10, 4};
const float kCaseOffsets[3] = {0.0f, -8.0f, 8.0f};
// The cubic's edge control points move by this share of their offset from the centre; its centre
// control point, and the apex of the four, by these.
const float kEdgeBulge = 0.6f;
const float kCentreShift[2] = {0.25f, -0.35f};
const float kApexShift[2] = {-0.3f, 0.45f};
// The plain quad: left, bottom, right, top (on pixel edges), and its colour.
const float kQuad[4] = {-0.4f, 1.9f, 0.35f, 2.35f};
const float kQuadColor[3] = {1.0f, 0.8f, 0.2f};

void SetTessellationGame(bool on);
bool IsTessellationGame();
// The shader assets in the managers' assets.
void AddShader(PreloadData& preload, DemoFileWriter& managerAssets);
bool WriteTessellationLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID);
}  // namespace demotessellation
