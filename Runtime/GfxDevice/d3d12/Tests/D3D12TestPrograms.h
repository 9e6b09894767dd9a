#pragma once
// Shader Model 4 and 5 program texts that the Direct3D 12 device tests and the demo tool's Direct3D 12
// game both assemble: one text for each program, so that the game runs what the tests check.

#include <cstdio>
#include <string>

// A vertex program whose triangle covers the whole target from the vertex id alone: (-1, -1),
// (3, -1), (-1, 3).
inline const char* const kD3D12CoveringVertex = R"(vs_4_0
sig_input SV_VertexID 0 v0.x uint
sig_output SV_Position 0 o0.xyzw float
dcl_input_sgv v0.x, vertex_id
dcl_output_siv o0.xyzw, position
dcl_temps 1
and r0.x, v0.x, l(1)
ushr r0.y, v0.x, l(1)
utof r0.xy, r0.xyxx
mad o0.xy, r0.xyxx, l(4.0, 4.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)
mov o0.zw, l(0.0, 0.0, 0.5, 1.0)
ret
)";

// A kernel of groups of 8 over the structured buffers of 4-byte elements at t0 (the input) and u0
// (the output): element i of the input loaded into r0.x, then the instructions `body` (r1 free for
// them), then r0.x + cb0[0].x stored as element i of the output.
inline std::string D3D12StructuredKernel(const char* body)
{
    return std::string(R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[1], immediateIndexed
dcl_resource_structured t0, 4
dcl_uav_structured u0, 4
dcl_input vThreadID.x
dcl_temps 2
dcl_thread_group 8, 1, 1
ld_structured r0.x, vThreadID.x, l(0), t0.xxxx
)") + body +
           R"(iadd r0.x, r0.x, cb0[0].x
store_structured u0.x, vThreadID.x, l(0), r0.x
ret
)";
}

// The structured kernel out[i] = in[i] + i * i + cb0[0].x.
inline const std::string kD3D12StructuredKernel = D3D12StructuredKernel(R"(imul null, r1.x, vThreadID.x, vThreadID.x
iadd r0.x, r0.x, r1.x
)");

// A pixel program for a size x size target that writes through random-write slots 1 and 2: pixel
// (x, y) writes word y * size + x of the structured buffer at u1 with 1000 * y + 3 * x + 7, and texel
// (x, y) of the texture at u2 with (x / (size - 1), y / (size - 1), blue, 1); its colour output is black.
inline std::string D3D12RandomWritePixel(int size, float blue)
{
    char text[1024];
    std::snprintf(text, sizeof(text), R"(ps_5_0
dcl_globalFlags refactoringAllowed
sig_input SV_Position 0 v0.xyzw float
sig_output SV_Target 0 o0.xyzw float
dcl_uav_structured u1, 4
dcl_uav_typed_texture2d (float,float,float,float) u2
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_output o0.xyzw
dcl_temps 3
ftou r0.xy, v0.xyxx
imad r1.x, r0.y, l(%d), r0.x
imul null, r1.y, r0.y, l(1000)
imad r1.y, r0.x, l(3), r1.y
iadd r1.y, r1.y, l(7)
store_structured u1.x, r1.x, l(0), r1.y
utof r2.xy, r0.xyxx
div r2.xy, r2.xyxx, l(%f, %f, 1.0, 1.0)
mov r2.zw, l(0.0, 0.0, %f, 1.0)
store_uav_typed u2.xyzw, r0.xyyy, r2.xyzw
mov o0.xyzw, l(0.0, 0.0, 0.0, 1.0)
ret
)",
                  size, double(size - 1), double(size - 1), double(blue));
    return text;
}
