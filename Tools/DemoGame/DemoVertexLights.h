#pragma once
// The demo's lit shader "Standard" with the forward base pass's vertex-light variants
// ("VERTEXLIGHT_ON", with and without "SHADOWS_SCREEN"): the lights of an object that are neither
// its main light nor pixel lights, at most four point or spot lights, reach its surface through the
// engine's four-light values ("qorva_4LightPosX0" .. "qorva_4LightPosZ0" the lights' world
// positions, "qorva_4LightAtten0" 25 over each range squared, "qorva_LightColor[0..3]" their
// colours): each adds colour times max(0, n . l) / (1 + d^2 * atten), evaluated at the pixel.

#include <string>

namespace demovertexlights
{
// The shader text with the two variants added to its first pass's vertex program; false (with a
// message) when the text has no such program end, which fails the tool.
bool WithVertexLightVariants(const std::string& standardText, std::string& withVariants);

// The shader text with sub-programs put at the end of its first vertex program (before the first
// fragment program's heading); false, the output untouched, when the text has none.
inline bool SpliceIntoFirstVertexProgram(const std::string& shaderText, const std::string& subPrograms, std::string& spliced)
{
    const size_t end = shaderText.find("    }\n    Program \"fp\"");
    if (end == std::string::npos)
        return false;
    spliced = shaderText;
    spliced.insert(end, subPrograms);
    return true;
}
}  // namespace demovertexlights
