/*
 * Adds two sub-programs to the text of the lit shader, so that its base pass can sum four more
 * lights on top of the main one. Both are put together from the same vertex and fragment GLSL and
 * differ in their keywords and a SHADOWED define. The fragment stage does the sum from the
 * interpolated world position, with one vec4 component per light, and the joined text is then
 * spliced into the shader's first vertex program.
 */
#include "DemoVertexLights.h"

#include "DemoGLSLStages.h"
#include "DemoKit.h"

#include <cstdio>

namespace demovertexlights
{
namespace
{
// The base pass's vertex stage with the world position, which the four-light sum needs.
const char kVertexGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec3 worldNormal;
out vec3 worldPos;
out float fogDepth;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    worldPos = world.xyz;
    gl_Position = qorva_MatrixVP * world;
    fogDepth = gl_Position.w;
}
#endif
)";

// The base pass's fragment stage (the main light over the ambient gradient, fogged) with the four
// vertex lights; SHADOWED takes the main light's share from the screen-space shadow texture.
constexpr auto kFragmentGLSL = demoglsl::Join(R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
)", demoglsl::kAmbientFogUniforms, demoglsl::kAmbientSHFunctions, R"(uniform vec4 qorva_4LightPosX0;
uniform vec4 qorva_4LightPosY0;
uniform vec4 qorva_4LightPosZ0;
uniform vec4 qorva_4LightAtten0;
uniform vec4 qorva_LightColor[8];
#ifdef SHADOWED
uniform sampler2D _ShadowMapTexture;
#endif
in vec2 uv;
in vec3 worldNormal;
in vec3 worldPos;
in float fogDepth;
out vec4 fragColor;
vec3 VertexLights(vec3 p, vec3 n)
{
    vec4 toX = qorva_4LightPosX0 - p.x;
    vec4 toY = qorva_4LightPosY0 - p.y;
    vec4 toZ = qorva_4LightPosZ0 - p.z;
    vec4 lengthSq = max(toX * toX + toY * toY + toZ * toZ, vec4(0.000001));
    vec4 ndotl = max(vec4(0.0), (toX * n.x + toY * n.y + toZ * n.z) * inversesqrt(lengthSq));
    vec4 diffuse = ndotl / (1.0 + lengthSq * qorva_4LightAtten0);
    return qorva_LightColor[0].rgb * diffuse.x + qorva_LightColor[1].rgb * diffuse.y + qorva_LightColor[2].rgb * diffuse.z +
           qorva_LightColor[3].rgb * diffuse.w;
}
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 n = normalize(worldNormal);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
#ifdef SHADOWED
    lambert *= texelFetch(_ShadowMapTexture, ivec2(gl_FragCoord.xy), 0).r;
#endif
)", demoglsl::kAmbientWithSHOfNormal, R"(    vec3 lit = albedo.rgb * (ambient + _LightColor0.rgb * lambert + VertexLights(worldPos, n));
)", demoglsl::kFogOfDepth, R"(    fragColor = vec4(mix(qorva_FogColor.rgb, lit, fog), albedo.a);
}
#endif
)");
}  // namespace

// The result goes to withVariants, which keeps its old content when the function returns false, so
// the caller has to check the return value before using it.
bool WithVertexLightVariants(const std::string& standardText, std::string& withVariants)
{
    // Each text carries both stages, told apart by their VERTEX and FRAGMENT blocks. The SHADOWED
    // define stands in front of them because the preprocessor must have seen it before it reaches
    // the shadow sampler and the fetch. As an example of the falloff, a light of range 10 has the
    // factor 25 / 100 = 0.25, so at distance 2 its share is divided by 1 + 4 * 0.25 = 2.
    const std::string variants =
        demokit::GLCoreSubProgram(std::string(kVertexGLSL) + kFragmentGLSL, R"(Keywords { "VERTEXLIGHT_ON" })") +
        demokit::GLCoreSubProgram(std::string("#define SHADOWED 1\n") + kVertexGLSL + kFragmentGLSL, R"(Keywords { "SHADOWS_SCREEN" "VERTEXLIGHT_ON" })");
    // Both variants go in with one insertion, so the text gets either the two of them or neither.
    if (SpliceIntoFirstVertexProgram(standardText, variants, withVariants))
        return true;
    std::fprintf(stderr, "DemoGame: the lit shader's text has no end of its first vertex program to add the vertex-light variants at\n");
    return false;
}
}  // namespace demovertexlights
