#pragma once

// The runtime shader build: a shader text parsed and turned into its runtime shader with the
// running device's programs, read from the text or from the asset's compiled sub-program blob,
// with fallbacks, UsePass and dependencies resolved by name.

#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/TinctorErrors.h"

namespace Tinctor
{
RuntimeShader* ParseAndCreateRuntimeShader(const char* text, size_t length, ShaderDependencyList& dependencies, bool baked,
                                           ParsedShader** outParsed, TinctorErrorList& errors, int renderer,
                                           Shader* asset);
RuntimeShader* CreateRuntimeShader(const ParsedShader& parsed, ShaderDependencyList& dependencies, bool baked,
                                   TinctorErrorList& errors, Shader* asset);
RuntimeShader* BuildRuntimeShader(const ParsedShader& parsed, ShaderDependencyList& dependencies, bool baked,
                                  TinctorErrorList& errors, Shader* asset);
ShaderPropertySheet* BuildDefaultProperties(const ParsedShader& parsed);
// A variant of one parsed sub-program, or null when the device cannot use it.
GpuProgramVariant* BuildProgramVariant(const ParsedSubProgram& subProgram, GpuProgramUsedNames* properties, Shader* asset);
}  // namespace Tinctor

bool CheckGpuProgramTypeUsable(int programType);
