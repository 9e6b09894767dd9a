#pragma once
// The demo on Direct3D 12: a Direct3D 12 build's shaders carry the "d3d11 " sub-programs (Shader Model
// 4 DXBC, which the Direct3D 12 device runs) and no GLSL ones, since on Direct3D 12 every sub-program's
// platform name fits and a "glcore " program before its "d3d11 " one would be taken first. The
// Direct3D 12 game is the solid-clear demo (its main camera clears to its background colour) written
// that way ("--d3d12-game").

#include <string>
#include <vector>

class DemoFileWriter;
struct ComputeShaderVariant;
class MonoManager;
class PreloadData;
class Shader;

namespace demod3d12
{
void SetD3D12Game(bool on);
bool IsD3D12Game();
// The whole demo (skybox, no compute probe) as a Direct3D 12 build writes it ("--d3d12-demo").
void SetD3D12Demo(bool on);

// One past the closing brace of the block whose opening brace is at open (quoted text skipped), or
// npos.
size_t BlockEnd(const std::string& text, size_t open);
// The text without its "glcore " sub-program blocks.
std::string WithoutGLSubPrograms(const std::string& text);
// In the Direct3D 12 game and demo: drops the shader's "glcore " sub-programs (after the "d3d11 " ones
// were added: DemoD3D11Shaders.h).
void PrepareShaderForD3D12(Shader& shader);

// The game's compute probe (DemoD3D12Compute.cpp): its script, kernel and draw shader in the
// managers' assets, the runtime script, and the scene object that carries it.
void AddComputeProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddComputeProbeRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool AddComputeProbeObject(DemoFileWriter& scene);
// A renderer-18 variant of one kernel "CSMain" of Shader Model 5 text that reads the structured
// buffer "Input" (shader-resource slot 0), writes "Result" (unordered-access slot 0) in groups of 8 x 1
// x 1, and has the int "_Offset" at byte 0 of "$Globals" (constant-buffer slot 0, 16 bytes).
ComputeShaderVariant BufferKernelVariant(const char* text);
// True for the probe's draw shader ("Demo/D3D12RandomWrite"), whose text and program blob are given
// back to it as it is written.
bool KeepOwnPrograms(Shader& shader);
// The compute test game's kernel for renderer 18: the Direct3D 11 variant's (already among the
// variants) Shader Model 5 kernel and slots, which the Direct3D 12 device runs.
void AddComputeGameVariant(std::vector<ComputeShaderVariant>& variants);
}  // namespace demod3d12
