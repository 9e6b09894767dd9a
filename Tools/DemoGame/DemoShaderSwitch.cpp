#include "DemoShaderSwitch.h"

namespace demoshaderswitch
{
namespace
{
bool gShaderSwitchGame = false;

std::string RejectedProgram(const char* identifier)
{
    return std::string("\"#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0 + ") +
           identifier + "; }\n#endif\n#ifdef FRAGMENT\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n\"\n";
}
}  // namespace

void SetShaderSwitchGame(bool on) { gShaderSwitchGame = on; }
bool IsShaderSwitchGame() { return gShaderSwitchGame; }

std::string WithRejectedSubShader(const std::string& shaderText)
{
    const size_t first = shaderText.find("SubShader {");
    if (!gShaderSwitchGame || first == std::string::npos)
        return shaderText;
    // One base pass; its second program carries a keyword, so that it is the one a draw selects
    // (the keyword-free one failed at load) and is compiled only then.
    const std::string rejected = std::string("SubShader {\n  Tags { \"RenderType\"=\"Opaque\" }\n  Pass {\n") +
                                 "    Tags { \"LightMode\"=\"ForwardBase\" }\n    Program \"vp\" {\n" +
                                 "      SubProgram \"glcore \" {\n" + RejectedProgram(kRejectedAtLoad) + "      }\n" +
                                 "      SubProgram \"glcore \" {\n        Keywords { \"DEMO_COMPILED_AT_FIRST_DRAW\" }\n" +
                                 RejectedProgram(kRejectedAtFirstDraw) + "      }\n    }\n" +
                                 "    Program \"fp\" { SubProgram \"glcore \" { Keywords { \"DEMO_COMPILED_AT_FIRST_DRAW\" } } }\n" +
                                 "  }\n}\n";
    return shaderText.substr(0, first) + rejected + shaderText.substr(first);
}
}  // namespace demoshaderswitch
