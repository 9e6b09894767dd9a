#pragma once
// The demo on Direct3D 11: every shader the demo writes gets a "d3d11 " sub-program beside each of its
// "glcore " ones, stored in the shader's compressed sub-program blob after the Direct3D 9 programs: the
// Shader Model 4 translation of the pass's GLSL where DemoD3D11Shaders.h has one (a pixel stage gets
// one for each variant its pass has), else flat programs that transform the position by the built-in
// "glstate_matrix_mvp" of the "QorvaPerDraw" buffer (slot 0) and return the material's "_Color" of
// "$Globals".
// The Direct3D 11 picture game is the demo with its main camera clearing to its background colour
// instead of the skybox, so that a device that draws nothing (the in-memory Direct3D 11 records its
// draws) still shows the camera's clear colour in the window.

#include <cstdint>
#include <string>
#include <vector>

class Shader;
struct ComputeShaderVariant;

namespace demod3d11
{
void SetSolidClearGame(bool solid);
bool IsSolidClearGame();

// The shader's text with a "d3d11 " sub-program after every "glcore " one of its "vp" and "fp"
// programs (same keywords), each naming the record it appends to records. Text that has them stays.
std::string WithD3D11SubPrograms(const std::string& text, std::vector<std::vector<uint8_t>>& records);
// A program blob's records, and a blob of records (count, offsets and lengths, then the records).
std::vector<std::vector<uint8_t>> SplitProgramBlob(const std::vector<uint8_t>& blob);
std::vector<uint8_t> JoinProgramBlob(const std::vector<std::vector<uint8_t>>& records);
// Gives a shader its "d3d11 " sub-programs: their records follow those of the uncompressed blob the
// shader has so far (the Direct3D 9 programs' or none), and the whole blob is written compressed.
void AddD3D11SubPrograms(Shader& shader, const std::vector<uint8_t>& blobSoFar);

// A vertex program's record (no keywords) whose position comes from the vertex id alone (no vertex
// channels) through the built-in "glstate_matrix_mvp" ("QorvaPerDraw", slot 0); the pixel program's
// record that returns "_Color".
std::vector<uint8_t> VertexIdProgramRecord(const std::vector<uint8_t>& container);
std::vector<uint8_t> ColorPixelProgramRecord();
// The shader's text, and its blob of the records written compressed.
void SetProgramBlob(Shader& shader, const std::string& text, const std::vector<std::vector<uint8_t>>& records);

// Shader Model 4/5 text assembled into a container; the tool stops with the assembler's error.
std::vector<uint8_t> AssembleOrAbort(const char* text);

// The compute test game's kernel for Direct3D 11 (renderer 2), after the variants given.
void AddComputeVariant(std::vector<ComputeShaderVariant>& variants);
const std::vector<uint8_t>& GetComputeKernelContainer();

// The assembled programs (containers without the serialized header), for the tests' references.
const std::vector<uint8_t>& GetVertexProgramContainer();
const std::vector<uint8_t>& GetPixelProgramContainer();
}  // namespace demod3d11
