#pragma once

#include <cstdint>
#include <string>

#include "Foundation/Containers/DynamicArray.h"

// Shader Model 4.0/5.0 assembly text into a compiled shader container (ISGN, OSGN and SHDR for
// model 4, SHEX for model 5). The text is the usual listing form, one statement a line, "//"
// starting a comment:
//
//   vs_4_0
//   sig_input POSITION 0 v0.xyzw float            signature element: semantic, index, register, type
//   sig_output SV_Position 0 o0.xyzw float        [used:<mask>|used:none] sets an input's used mask
//   dcl_constantbuffer cb0[4], immediateIndexed
//   dcl_input v0.xyzw
//   dcl_output_siv o0.xyzw, position
//   dcl_temps 1
//   mul r0.xyzw, v0.yyyy, cb0[1].xyzw
//   mad o0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
//   ret
//
// Operands: r#, v#, o#, cb#[i], t#, s#, u#, x#[i], l(...) literals, vThreadID, vThreadGroupID,
// vThreadIDInGroup, vThreadIDInGroupFlattened, oDepth, null; "-" and |...| modifiers; indices
// may be relative ("cb0[r0.x + 4]"). Instructions take "_sat", tests take "_z" or "_nz".

// Assembles the text; on failure returns false with "line N: message" in error.
bool AssembleShader(const std::string& text, dynamic_array<uint8_t>& container, std::string& error);
