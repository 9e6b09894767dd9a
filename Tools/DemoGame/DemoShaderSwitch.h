#pragma once
// The shader-switch test game ("--shader-switch"): the demo whose "Standard" shader gains a first
// sub-shader that the GL compiler rejects. Its first vertex program fails when the shader loads and
// is dropped; its second is compiled only when a draw first selects it, and fails there. That draw
// uses the error shader, the shader switches to its next sub-shader (the demo's own "Standard"
// passes) once, and every later frame draws as the plain demo does.

#include <string>

namespace demoshaderswitch
{
// The identifiers the two rejected programs use (the compiler's messages name them).
const char* const kRejectedAtLoad = "demoRejectedAtLoad";
const char* const kRejectedAtFirstDraw = "demoRejectedAtFirstDraw";

void SetShaderSwitchGame(bool on);
bool IsShaderSwitchGame();
// The shader text with the rejected sub-shader before its first one when the game is on; the
// text unchanged otherwise.
std::string WithRejectedSubShader(const std::string& shaderText);
}  // namespace demoshaderswitch
