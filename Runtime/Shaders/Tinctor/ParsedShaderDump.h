#pragma once

// Stable text forms of the Tinctor front end's output, for golden comparisons and diagnostics:
// every record and field of a parsed shader (property, tag and keyword ids as their names), and
// the token stream of a text with each token's line, kind and value.

#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/TinctorErrors.h"

#include <string>

namespace Tinctor
{
std::string DumpParsedShader(const ParsedShader& shader);
std::string DumpParsedSubProgram(const ParsedSubProgram& subProgram, const std::string& indent);
std::string DumpErrors(const TinctorErrorList& errors);
// Scans the text to its end token (one parse at a time) and lists the tokens.
std::string DumpTokens(const char* text, size_t length, TinctorErrorList& errors);
}  // namespace Tinctor
