// The compute test game's kernel (DemoCompute.h), shared by the tool and its end-to-end test.
#include "DemoCompute.h"

namespace democompute
{
const char* const kKernelSource = R"(#version 430
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba8, binding = 0) writeonly uniform image2D Result;
layout(rgba32f, binding = 1) writeonly uniform image2D ResultFloat;
layout(std140) uniform CGlobals
{
    float _Phase;
};
uniform uint _Stripes;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    uint stripe = (uint(p.x / 8 + p.y / 8)) % _Stripes;
    vec4 c = vec4(float(p.x) / 63.0, float(p.y) / 63.0, fract(_Phase + float(stripe) * 0.25), 1.0);
    imageStore(Result, p, c);
    imageStore(ResultFloat, p, c.bgra);
}
)";
}  // namespace democompute
