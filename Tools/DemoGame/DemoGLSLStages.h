#pragma once
// Vertex stages that many of the demo's GLSL texts begin with, whole programs several scenes share,
// and Join, which puts texts one after another at compile time: the joined text converts to a C
// string like the text it stands for.
#include <cstddef>
#include <initializer_list>
#include <string>

namespace demoglsl
{
template<size_t N>
struct Text
{
    char text[N] = {};
    constexpr operator const char*() const { return text; }
    constexpr const char* c_str() const { return text; }
};
template<size_t N>
std::string operator+(const std::string& before, const Text<N>& text)
{
    return before + text.text;
}

// The texts given, one after another (one terminating zero).
template<size_t... N>
constexpr Text<(N + ...) - sizeof...(N) + 1> Join(const char (&... parts)[N])
{
    Text<(N + ...) - sizeof...(N) + 1> joined;
    size_t at = 0;
    for (const char* part : {static_cast<const char*>(parts)...})
        for (; *part != 0; ++part)
            joined.text[at++] = *part;
    return joined;
}
template<size_t A, size_t... N>
constexpr auto Join(const Text<A>& first, const char (&... rest)[N])
{
    return Join(first.text, rest...);
}

// The start and the end of the vertex stages that pass values on: the matrices, then (after the
// stage's inputs, outputs and the start of its main setting them) the vertex placed.
inline constexpr char kVertexStageStart[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
)";
inline constexpr char kVertexStageEnd[] = R"(    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
)";

// A mesh's vertices, nothing passed on.
inline constexpr char kPositionVertexStage[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
)";

// A mesh's vertices, their colour passed on as "color".
inline constexpr auto kColorVertexStage = Join(kVertexStageStart, R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 color;
void main()
{
    color = in_COLOR0;
)", kVertexStageEnd);

// A mesh's vertices, their colour and texture coordinate passed on as "color" and "uv".
inline constexpr auto kColorUVVertexStage = Join(kVertexStageStart, R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 color;
out vec2 uv;
void main()
{
    color = in_COLOR0;
    uv = in_TEXCOORD0;
)", kVertexStageEnd);

// A quad's vertices, its texture coordinate passed on as "uv".
inline constexpr auto kUVVertexStage = Join(kVertexStageStart, R"(in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0;
)", kVertexStageEnd);

// A mesh's vertices, its normal passed on in world space as "worldNormal".
inline constexpr char kWorldNormalVertexStage[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 worldNormal;
void main()
{
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
}
#endif
)";

// A mesh's vertices, their world position passed on under the name given and their normal in world
// space as "worldNormal", the position invariant (the lit passes drawn over it land on its pixels).
template<size_t N>
constexpr auto WorldPositionNormalVertexStage(const char (&position)[N])
{
    return Join(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 )", position, R"(;
out vec3 worldNormal;
invariant gl_Position;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    )", position, R"( = world.xyz;
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
    gl_Position = qorva_MatrixVP * world;
}
#endif
)");
}

// Parts of the lit fragment stages: the uniforms of the scene's ambient gradient and fog; the
// ambient of the normal "n" (equator towards sky for normals facing up, towards ground for normals
// facing down); and the fog factor "fog" of the view depth "fogDepth" (exponential squared,
// "qorva_FogParams".x the density over the square root of ln 2; 1 without fog).
inline constexpr char kAmbientFogUniforms[] = R"(uniform vec4 qorva_AmbientSky;
uniform vec4 qorva_AmbientEquator;
uniform vec4 qorva_AmbientGround;
uniform vec4 qorva_FogParams;
uniform vec4 qorva_FogColor;
)";
inline constexpr char kAmbientOfNormal[] = R"(    vec3 ambient = n.y >= 0.0 ? mix(qorva_AmbientEquator.rgb, qorva_AmbientSky.rgb, n.y)
                              : mix(qorva_AmbientEquator.rgb, qorva_AmbientGround.rgb, -n.y);
)";
// The lit passes' ambient with the object's spherical harmonics ("qorva_SHAr" .. "qorva_SHC" as the
// engine packs the nine coefficients per channel): the scene's gradient as above, plus what the
// harmonics hold beyond the gradient's own projection. The engine starts an object's harmonics from
// that projection (of the gradient's colours made linear: c0 = e + 4/17 (s - e) + 4/17 (g - e),
// c1 = 8/17 (s - g), c6 = -15/204 (s + g - 2e), c8 = -15/68 (s + g - 2e)) and adds to them the lights
// that are neither the object's main light, its pixel lights nor its vertex lights, such as a
// directional light beyond the pixel-light count. The gradient uniforms are the authored colours in
// the gamma colour space ("qorva_ColorSpaceGrey" 0.5) and already linear in the linear one.
// Declared after kAmbientFogUniforms; kAmbientWithSHOfNormal calls it inside main.
inline constexpr char kAmbientSHFunctions[] = R"(uniform vec4 qorva_SHAr;
uniform vec4 qorva_SHAg;
uniform vec4 qorva_SHAb;
uniform vec4 qorva_SHBr;
uniform vec4 qorva_SHBg;
uniform vec4 qorva_SHBb;
uniform vec4 qorva_SHC;
uniform vec4 qorva_ColorSpaceGrey;
float DemoGammaToLinear(float v)
{
    return v <= 0.04045 ? v / 12.92 : (v < 1.0 ? pow((v + 0.055) / 1.055, 2.4) : (v == 1.0 ? 1.0 : pow(v, 2.2)));
}
vec3 DemoLinearAmbient(vec3 c)
{
    return qorva_ColorSpaceGrey.r > 0.3 ? vec3(DemoGammaToLinear(c.r), DemoGammaToLinear(c.g), DemoGammaToLinear(c.b)) : c;
}
vec3 DemoAmbientWithSH(vec3 n)
{
    vec3 gradient = n.y >= 0.0 ? mix(qorva_AmbientEquator.rgb, qorva_AmbientSky.rgb, n.y)
                               : mix(qorva_AmbientEquator.rgb, qorva_AmbientGround.rgb, -n.y);
    vec4 n1 = vec4(n, 1.0);
    vec4 b = n.xyzz * n.yzzx;
    vec3 sh = vec3(dot(qorva_SHAr, n1), dot(qorva_SHAg, n1), dot(qorva_SHAb, n1)) +
              vec3(dot(qorva_SHBr, b), dot(qorva_SHBg, b), dot(qorva_SHBb, b)) + qorva_SHC.rgb * (n.x * n.x - n.y * n.y);
    vec3 s = DemoLinearAmbient(qorva_AmbientSky.rgb), e = DemoLinearAmbient(qorva_AmbientEquator.rgb),
         g = DemoLinearAmbient(qorva_AmbientGround.rgb);
    vec3 curve = s + g - 2.0 * e;
    vec3 own = e + 4.0 / 17.0 * (s - e) + 4.0 / 17.0 * (g - e) + 8.0 / 17.0 * (s - g) * n.y -
               15.0 / 204.0 * curve * (3.0 * n.z * n.z - 1.0) - 15.0 / 68.0 * curve * (n.x * n.x - n.y * n.y);
    return gradient + sh - own;
}
)";
inline constexpr char kAmbientWithSHOfNormal[] = R"(    vec3 ambient = DemoAmbientWithSH(n);
)";
inline constexpr char kFogOfDepth[] = R"(    float fogAmount = qorva_FogParams.x * fogDepth;
    float fog = clamp(exp2(-fogAmount * fogAmount), 0.0, 1.0);
)";

// Whole programs that several scenes draw with.
// The object's colour ("_Color").
inline constexpr auto kFlatColorGLSL = Join(kPositionVertexStage, R"(#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)");

// Depth only (a shadow caster pass).
inline constexpr auto kDepthOnlyGLSL = Join(kPositionVertexStage, R"(#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(0.0); }
#endif
)");

// The vertex colours, opaque (lines and trails).
inline constexpr auto kVertexColorGLSL = Join(kColorVertexStage, R"(#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = vec4(color.rgb, 1.0); }
#endif
)");
}  // namespace demoglsl
