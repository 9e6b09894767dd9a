#pragma once
// The effects test game ("--effects-game"): one scene the demo tool writes and its end-to-end test
// reads. The main camera, orthographic (half height kOrthographicSize, kPictureWidth x
// kPictureHeight, 80 pixels a unit), at (0, 0, kCameraZ) looking along +z, clears to black and
// draws:
// - a trail renderer on an object the driver script holds at kTrailStart until frame
//   kTrailMoveFrame, then moves along +x at kTrailSpeed units a second, in the trail's colour; the
//   scene stores kTrailStoredTime and kTrailStoredWidth, and the script gives the trail its time
//   (it forgets points older than kTrailTime seconds) and width (kTrailWidth) through the managed
//   TrailRenderer as it wakes, and clears it at kTrailClearFrame;
// - a grey receiver quad at z kReceiverZ, and a perspective projector turned kProjectorTurn degrees
//   about y whose material paints the receiver red where a point falls inside the projector's
//   frustum (its texture coordinates within 0..1).
// - a lens flare at kFlareSource (its object made inactive by the driver until frame
//   kFlareFrame - 3), one additive blue element at each of kFlarePositions along the line from the
//   source to the screen's centre, seen through the camera's flare layer once the driver has
//   turned everything else off and the camera perspective (kFlareFieldOfView) at kFlareFrame - 3,
//   drawn with the built-in "Hidden/Internal-Flare" of the player's resources.
// - a quad at kVolumeQuadPosition lit through the light probe proxy volume on its object: the
//   volume's custom box (kVolumeSize about the object) holds a kVolumeResolution grid sampled from
//   four light probes at kProbePositions (one tetrahedron holding the box) with the coefficients of
//   kProbeCoefficients; the quad's shader shows, in each grid cell, the cell's first-order colour
//   towards the camera (turned off with the others for the lens flare).
// The driver takes a shot at each of kShotFrames and quits after the last one. Run with
// "-capture-framerate kCaptureFramerate", each frame advances the clock by 1 / kCaptureFramerate.
#include "DemoGLSLStages.h"

namespace demoeffects
{
const int kPictureWidth = 320;
const int kPictureHeight = 240;
const float kOrthographicSize = 1.5f;
const float kCameraZ = -5.0f;
const float kNear = 0.3f;
const float kFar = 100.0f;
const int kCaptureFramerate = 30;

const float kTrailStart[3] = {-1.5f, 0.9f, 0.0f};
const float kTrailSpeed = 0.75f;  // two pixels a frame
const float kTrailTime = 0.75f;   // 22.5 frames: no point's age ever equals it
const float kTrailWidth = 0.1f;
const float kTrailStoredTime = 3.0f;
const float kTrailStoredWidth = 0.3f;
const int kTrailClearFrame = 50;  // between the second and the third shot
const unsigned char kTrailColor[3] = {255, 200, 0};
const int kTrailMoveFrame = 5;
const int kShotCount = 4;
// The first while the trail still grows from its start, the second once it is kTrailTime long, the
// third while it grows again after the clear, the last of the lens flare.
const int kTrailShotCount = 3;
const int kFlareShot = 3;
const int kFlareFrame = 64;
const int kShotFrames[kShotCount] = {15, 45, 60, kFlareFrame};

const float kReceiverRect[4] = {-2.2f, -1.6f, 2.2f, 0.45f};  // left, bottom, right, top
const float kReceiverZ = 1.0f;
const float kReceiverColor[3] = {0.4f, 0.4f, 0.4f};
const float kProjectorPosition[3] = {1.2f, -0.6f, -1.0f};
const float kProjectorTurn = -25.0f;  // degrees about y: +z turns towards -x
const float kProjectorFieldOfView = 30.0f;
const float kProjectorAspect = 1.5f;
const float kProjectorNear = 0.5f;
const float kProjectorFar = 10.0f;

const float kFlareSource[3] = {1.6f, 1.1f, 2.0f};
const float kFlareFieldOfView = 60.0f;
const int kFlareElementCount = 3;
const float kFlarePositions[kFlareElementCount] = {0.0f, 0.5f, 1.0f};  // 0 at the source, 1 at the centre
const float kFlareSize = 4.0f;
const float kFlareFadeSpeed = 100.0f;  // fully in after one frame

const float kVolumeQuadPosition[3] = {1.15f, 1.0f, 0.5f};
const float kVolumeSize[3] = {1.5f, 0.9f, 0.2f};  // the quad spans the box's x and y
const int kVolumeResolution[3] = {4, 2, 1};
const float kProbePositions[4][3] = {{-2.0f, -1.0f, -1.0f}, {5.0f, -1.0f, -1.0f}, {1.2f, 5.0f, -1.0f}, {1.2f, 1.0f, 4.0f}};
// Each probe's nine coefficients a colour channel (red, green, blue): the constant term, the three
// first-order terms (y, z, x) and five second-order ones, of which the sampling keeps the z-zonal
// one (the seventh).
const float kProbeCoefficients[4][3][9] = {
    {{0.9f, 0.1f, 0.1f, -0.2f, 0.3f, 0.2f, 0.05f, 0.1f, 0.1f}, {0.2f, 0.0f, -0.1f, 0.1f, 0, 0, 0.0f, 0, 0}, {0.1f, 0.2f, 0.0f, 0.0f, 0, 0, 0.0f, 0, 0}},
    {{0.1f, 0.0f, 0.0f, 0.2f, 0, 0, 0.0f, 0, 0}, {0.8f, 0.2f, 0.1f, 0.0f, 0.1f, 0, 0.1f, 0, 0}, {0.3f, 0.0f, 0.1f, 0.0f, 0, 0, 0.0f, 0, 0}},
    {{0.2f, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 0, 0}, {0.3f, 0.1f, 0.0f, 0.1f, 0, 0, 0.0f, 0, 0}, {0.9f, -0.1f, -0.2f, 0.3f, 0, 0.2f, 0.05f, 0, 0}},
    {{0.5f, 0.2f, 0.1f, 0.1f, 0, 0, 0.0f, 0, 0}, {0.5f, 0.0f, 0.2f, 0.0f, 0, 0, 0.05f, 0, 0}, {0.5f, 0.1f, 0.0f, 0.2f, 0, 0, 0.0f, 0, 0}}};

// The projector's material: red where the receiver's point lies in front of the projector and its
// projected coordinates fall within 0..1, nothing elsewhere.
inline constexpr auto kEffectsProjectorGLSL = demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform mat4 qorva_Projector;
in vec4 in_POSITION0;
out vec4 projected;
void main()
{
    projected = qorva_Projector * in_POSITION0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
in vec4 projected;
out vec4 fragColor;
void main()
{
    vec2 uv = projected.xy / projected.w;
    if (projected.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        discard;
    fragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
#endif
)");

// The proxy volume's quad: the cell of the volume's grid the point lies in (its box through the
// volume's matrix when it samples in local space, _Grid the grid's resolution), read at the cell's
// centre from each channel's block of the coefficient texture; per channel the constant term plus
// the first-order terms along the normal towards the camera (-z). Magenta while no volume is bound.
inline constexpr char kEffectsVolumeGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
out vec3 worldPosition;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    worldPosition = world.xyz;
    gl_Position = qorva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform mat4 qorva_ProbeVolumeWorldToObject;
uniform vec4 qorva_ProbeVolumeMin;
uniform vec4 qorva_ProbeVolumeSizeInv;
uniform vec4 qorva_ProbeVolumeParams;
uniform sampler3D qorva_ProbeVolumeSH;
uniform vec4 _Grid;
in vec3 worldPosition;
out vec4 fragColor;
void main()
{
    if (qorva_ProbeVolumeParams.x != 1.0)
    {
        fragColor = vec4(1.0, 0.0, 1.0, 1.0);
        return;
    }
    vec3 p = qorva_ProbeVolumeParams.y == 1.0 ? (qorva_ProbeVolumeWorldToObject * vec4(worldPosition, 1.0)).xyz : worldPosition;
    vec3 t = (p - qorva_ProbeVolumeMin.xyz) * qorva_ProbeVolumeSizeInv.xyz;
    vec3 cell = clamp(floor(t * _Grid.xyz), vec3(0.0), _Grid.xyz - 1.0);
    vec3 n = vec3(0.0, 0.0, -1.0);
    vec3 color;
    for (int c = 0; c < 3; ++c)
    {
        vec3 uvw = vec3((cell.x + 0.5 + float(c) * _Grid.x) / (4.0 * _Grid.x), (cell.y + 0.5) / _Grid.y, (cell.z + 0.5) / _Grid.z);
        vec4 k = textureLod(qorva_ProbeVolumeSH, uvw, 0.0);
        color[c] = k.w + dot(k.xyz, n);
    }
    fragColor = vec4(color, 1.0);
}
#endif
)";
}  // namespace demoeffects
