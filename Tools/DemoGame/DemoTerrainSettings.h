#pragma once
// The terrain test game's settings, shared by the demo tool that writes it and by the plain GL
// program that draws the same terrain without the engine: the height formula, the terrain's size,
// the two texture layers and their weight map, the camera, and the splat shader's GLSL.

#include <cmath>
#include <cstdint>

namespace demoterrain
{
const int kResolution = 129;  // height samples a side
const float kSize[3] = {64.0f, 10.0f, 64.0f};
const int kCaptureFramerate = 50;
const float kPictureWidth = 640;
const float kPictureHeight = 480;

// The height of sample (x, z) as a fraction of the terrain's height: a curved, tilted surface.
inline float HeightFraction(int x, int z)
{
    return 0.45f + 0.3f * std::sin(x * 0.08f) * std::cos(z * 0.06f) + 0.15f * (float(x) / (kResolution - 1)) -
           0.1f * (float(z) / (kResolution - 1)) * (float(z) / (kResolution - 1));
}

// The camera: behind the terrain's near edge, above it, pitched down (radians), looking along +z.
const float kCameraPosition[3] = {32.0f, 26.0f, -12.0f};
const float kCameraPitch = 0.62f;
const float kCameraFieldOfView = 60.0f;
const float kCameraNear = 0.3f;
const float kCameraFar = 300.0f;

// Layer textures (8 x 8, RGBA, point-sampled, repeating) tiled every kTileSize world units, and
// the weight map (16 x 16, clamped): layer 0 in red, layer 1 in green.
const int kLayerSide = 8;
const int kWeightSide = 16;
const float kTileSize = 8.0f;
inline void LayerTexel(int layer, int x, int y, uint8_t out[4])
{
    const bool on = layer == 0 ? ((x / 2 + y / 2) % 2 == 0) : (y % 4 < 2);
    const uint8_t a[2][3] = {{70, 150, 60}, {150, 110, 70}};
    const uint8_t b[2][3] = {{40, 100, 30}, {200, 170, 120}};
    for (int k = 0; k < 3; ++k)
        out[k] = on ? a[layer][k] : b[layer][k];
    out[3] = 255;
}
inline void WeightTexel(int x, int y, uint8_t out[4])
{
    const int w = (x * 255) / (kWeightSide - 1);
    out[0] = uint8_t(255 - w);
    out[1] = uint8_t(w);
    out[2] = 0;
    out[3] = uint8_t((y * 255) / (kWeightSide - 1));  // unused by the shader
}

// The splat pass: two layers blended by the weight map, shaded by height. The engine's program
// reads the built-in matrices and the layers' scale-offset; the plain program sets the same names.
const char* const kSplatVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 weightUV;
out vec2 uv0;
out vec2 uv1;
out float height;
void main()
{
    weightUV = in_TEXCOORD0;
    uv0 = in_TEXCOORD0 * _Splat0_ST.xy + _Splat0_ST.zw;
    uv1 = in_TEXCOORD0 * _Splat1_ST.xy + _Splat1_ST.zw;
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    height = world.y;
    gl_Position = qorva_MatrixVP * world;
}
)";
const char* const kSplatFragmentGLSL = R"(uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
in vec2 weightUV;
in vec2 uv0;
in vec2 uv1;
in float height;
out vec4 fragColor;
void main()
{
    vec4 weights = texture(_Control, weightUV);
    vec3 albedo = weights.r * texture(_Splat0, uv0).rgb + weights.g * texture(_Splat1, uv1).rgb;
    fragColor = vec4(albedo * (0.45 + 0.055 * height), 1.0);
}
)";
}  // namespace demoterrain
