#pragma once
// The demo's Direct3D 9 programs: every pass of a shader the tool writes gains a "d3d9 " vertex and
// pixel sub-program (program types 9 and 11, Shader Model 2.0 tokens from the assembler) with their
// register bindings, stored in the shader's program blob.

#include <cstdint>
#include <string>
#include <vector>

class Shader;

namespace demod3d9
{
// The vertex program: position by the built-in mvp in c0..c3, the first texture coordinate tiled
// and offset by "_MainTex_ST" (c4).
extern const char* const kVertexProgram;
// The pixel program: "_MainTex" (s0) at the coordinate times "_Color" (c0).
extern const char* const kPixelProgram;

// The shader text with a "d3d9 " sub-program (GpuProgramIndex 0 in the vertex programs, 1 in the
// fragment programs) at the start of every program block; text that has them already stays.
std::string WithD3D9SubPrograms(const std::string& text);
// The uncompressed program blob of the two programs with their bindings.
std::vector<uint8_t> ProgramBlob();
// Gives the shader its sub-programs and the compressed blob it writes.
void AddD3D9SubPrograms(Shader& shader);
}  // namespace demod3d9
