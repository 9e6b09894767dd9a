#pragma once

// GLSL stages of built-in shaders that the demo tool writes into the game and that the picture tests
// give their own shaders of the same names, so both draw with one text. Each stage is a whole
// "#ifdef <STAGE>" block, as the GL core device's sub-program text holds it (without the leading
// "#version 330" line).
#include "DemoGLSLStages.h"

namespace BuiltinShaderGLSL
{
// "Hidden/BlitCopy": the source texture ("_MainTex", tiled and offset by "_MainTex_ST") over the quad.
inline constexpr auto kBlitCopy = demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
#endif
)");

// The vertex stage of shaders drawn with a direction as texture coordinate (the skybox and the cube
// map filters): it passes the direction on.
inline constexpr auto kDirectionVertex = demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec3 in_TEXCOORD0;
out vec3 direction;
void main()
{
    direction = in_TEXCOORD0;
)", demoglsl::kVertexStageEnd);

// "Hidden/CubeCopy": a level ("_Level") of "_MainTex".
inline constexpr char kCubeCopyFragment[] = R"(#ifdef FRAGMENT
uniform samplerCube _MainTex;
uniform float _Level;
in vec3 direction;
out vec4 fragColor;
void main() { fragColor = textureLod(_MainTex, direction, _Level); }
#endif
)";

// "Hidden/CubeBlend": "_TexB" mixed towards "_TexA" by "_value", at level "_Level".
inline constexpr char kCubeBlendFragment[] = R"(#ifdef FRAGMENT
uniform samplerCube _TexA;
uniform samplerCube _TexB;
uniform float _value;
uniform float _Level;
in vec3 direction;
out vec4 fragColor;
void main() { fragColor = mix(textureLod(_TexB, direction, _Level), textureLod(_TexA, direction, _Level), _value); }
#endif
)";

// "Hidden/CubeBlur": a level averaged over a square of (2 x "_Radius" + 1)^2 directions "_Texel" x
// "_Scale" apart, weighted by a Gaussian.
inline constexpr char kCubeBlurFragment[] = R"(#ifdef FRAGMENT
uniform samplerCube _MainTex;
uniform float _Level;
uniform float _Texel;
uniform float _Scale;
uniform float _Radius;
in vec3 direction;
out vec4 fragColor;
void main()
{
    vec3 n = normalize(direction);
    vec3 t = normalize(cross(abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), n));
    vec3 b = cross(n, t);
    int r = int(_Radius);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
        {
            float w = exp(-float(i * i + j * j) / max(_Radius * _Radius, 1.0));
            sum += w * textureLod(_MainTex, n + (float(i) * t + float(j) * b) * (2.0 * _Texel * _Scale), _Level);
            total += w;
        }
    fragColor = sum / total;
}
#endif
)";
} // namespace BuiltinShaderGLSL
