#pragma once

// The parse entry of Tinctor shader texts and the platform test of compiled sub-programs.

#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/TinctorErrors.h"

#include <cstddef>

namespace Tinctor
{
// The parsed form of one shader text, or null when it does not parse (the errors are in the list).
// One parse at a time.
ParsedShader* ParseShader(const char* text, size_t length, int renderer, TinctorErrorList& errors);
// True when a SubProgram with this platform name is not meant for the renderer.
bool IsSubProgramPlatformSkipped(int renderer, const char* platformName);
}  // namespace Tinctor
