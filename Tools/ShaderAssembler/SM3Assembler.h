#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Shader Model 2.0/3.0 assembly text into the Direct3D 9 token stream (version token, instruction
// tokens with their lengths, parameter tokens, end token). One statement a line, "//" starting a
// comment:
//
//   vs_2_0
//   dcl_position v0
//   dcl_texcoord0 v1
//   def c8, 1, 0.5, 0, -1
//   m4x4 oPos, v0, c0
//   mov oT0.xy, v1
//
//   ps_2_0
//   dcl t0.xy
//   dcl_2d s0
//   texld r0, t0, s0
//   mul_sat r0, r0, c0
//   mov oC0, r0
//
// Registers: r#, v#, c#, a0, t#, s#, i#, b#, p0, aL, l#, oPos, oFog, oPts, oD#, oT#, o#, oC#,
// oDepth, vPos, vFace. Sources take "-", "_abs" (also "-r0_abs") and "!" (booleans), a swizzle of
// one to four of xyzw/rgba, and relative addressing ("c[a0.x + 4]", "c4[a0.x]", "v[aL]").
// Instructions take "_sat", "_pp" and "_centroid"; ifc, breakc and setp take "_gt", "_eq", "_ge",
// "_lt", "_ne" or "_le"; texld also comes as texldp and texldb.

// True when the text's first statement is a Shader Model 2/3 profile (vs_2_0, vs_2_x, vs_3_0,
// ps_2_0, ps_2_x, ps_3_0).
bool IsShaderModel3Text(const std::string& text);

// Assembles the text; on failure returns false with "line N: message" in error.
bool AssembleShaderModel3(const std::string& text, std::vector<uint32_t>& tokens, std::string& error);
