#pragma once
// The device-twin test game ("--device-twin-game"): one small scene that the GL core device and the
// Direct3D 12 device both run, so that what each shows can be compared. An orthographic camera looks
// at a strip that a skinned mesh renderer draws bent at its joint (two bones a vertex, skinned on the
// GPU) and a chain bent at three joints (four bones a vertex, with tangents), in flat colours; their
// shader carries a "d3d11 " sub-program (Shader Model 4, taken first on Direct3D 12) before each
// "glcore " one (the GL device skips the "d3d11 " ones). The camera's script
// (DemoDeviceTwin) fills a compute buffer with a kernel (a GLSL variant for the GL device, a Shader
// Model 5 variant for Direct3D 12) and logs what GetData reads back, has a second kernel write the
// arguments of an indirect draw of a quad (its vertices from the vertex id) that it draws after each
// rendering of the camera, renders the camera into a render texture and logs pixels that
// Texture2D.ReadPixels reads from it, takes a screen shot and quits.

#include <cmath>
#include <cstdint>
#include <string>

class DemoFileWriter;
class MonoManager;
class PreloadData;
class Shader;

namespace demodevicetwin
{
const int kPictureWidth = 320;
const int kPictureHeight = 200;
// The render texture the script reads back, and the step between the pixels it logs.
const int kTargetWidth = 64;
const int kTargetHeight = 40;
const int kLoggedStep = 4;
// The frame whose end the screen shot shows, and the frame the player quits in.
const int kShotFrame = 4;
// The camera's clear colour and the strip's colour (8-bit values exactly representable).
const float kClearColor[3] = {51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f};
const float kStripColor[3] = {230.0f / 255.0f, 153.0f / 255.0f, 51.0f / 255.0f};
// The quad drawn with Graphics.DrawProceduralIndirect after the camera renders: its world rectangle
// (z 0; left, bottom, right, top) and colour. A second kernel writes its arguments (6 vertices, 1
// instance).
const float kQuadRect[4] = {0.7f, -0.1f, 1.3f, 0.4f};
const float kQuadColor[3] = {51.0f / 255.0f, 204.0f / 255.0f, 102.0f / 255.0f};
// The strip's joint bone turns about z by this much (degrees) in the scene.
const float kBendDegrees = 40.0f;
// The chain: a second skinned strip (0.4 wide, 1.6 high, nine rows of two vertices with normals and
// tangents) at kChainOrigin, drawn with four bones a vertex. Bone 0 is its root; bone k (1 to 3) is a
// child of bone k - 1 at kChainJointY[k] above it, turned by kChainDegrees[k] about z. Each vertex at
// height y is weighted by max(0, 1 - |y - kChainCentres[k]| / kChainReach), normalised.
const float kChainOrigin[3] = {-1.25f, 0.0f, 0.0f};
const float kChainHalfWidth = 0.2f;
const float kChainJointY[4] = {0.0f, 0.5f, 0.5f, 0.4f};
const float kChainDegrees[4] = {0.0f, 15.0f, -25.0f, 30.0f};
const float kChainCentres[4] = {0.25f, 0.75f, 1.2f, 1.5f};
const float kChainReach = 0.7f;
const float kChainColor[3] = {153.0f / 255.0f, 51.0f / 255.0f, 204.0f / 255.0f};
inline void ChainWeights(float y, float weights[4])
{
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const float d = y - kChainCentres[k];
        weights[k] = std::fmax(0.0f, 1.0f - (d < 0 ? -d : d) / kChainReach);
        sum += weights[k];
    }
    for (int k = 0; k < 4; ++k)
        weights[k] /= sum;
}
// The kernel: Result[i] = (Input[i] xor (i << 4)) + i * i + _Offset over kElements values, with
// Input[i] = kInputScale * i + kInputBias.
const int kElements = 64;
const int kInputScale = 37;
const int kInputBias = -900;
const int kOffset = 12345;
inline int32_t KernelValue(int i)
{
    const int32_t input = kInputScale * i + kInputBias;
    return (input ^ (i << 4)) + i * i + kOffset;
}

void SetDeviceTwinGame(bool on);
bool IsDeviceTwinGame();
// The script asset, the kernel and the strip's shader in the managers' assets (preloaded), and the
// script among the runtime scripts.
void AddDeviceTwinAssets(PreloadData& preload, DemoFileWriter& managerAssets);
void AddDeviceTwinRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool WriteDeviceTwinLevel0(const std::string& folder);
// The text with each "d3d11 " sub-program block moved before the "glcore " block it follows.
std::string WithD3D11First(const std::string& text);
// In the device-twin game every shader written (after its "d3d9 " and "d3d11 " sub-programs were
// added) has its "d3d11 " sub-programs first: on Direct3D 12 every platform name fits and the first
// program the device can make is taken ("d3d9 " records are not), on GL the "d3d11 " ones are skipped.
void PrepareShaderForDeviceTwin(Shader& shader);
}  // namespace demodevicetwin
