#include "DemoD3D11Shaders.h"

#include "DemoD3D11.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Shaders/Tinctor/ParsedShader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace demod3d11
{
namespace
{
// The per-draw buffer of every vertex stage here (slot 0).
const ProgramBuffer kPerDraw = {"QorvaPerDraw", 128, {{"glstate_matrix_mvp", 0, 4, 4}, {"qorva_ObjectToWorld", 64, 4, 4}}};

ProgramConstant Vector(const char* name, int offset, int columns = 4)
{
    return {name, offset, 1, columns};
}
ProgramConstant Matrix(const char* name, int offset)
{
    return {name, offset, 4, 4};
}

// r0 = qorva_ObjectToWorld * (v0.xyz, 1).
const char kWorldPosition[] = R"(mul r0.xyzw, v0.yyyy, cb0[5].xyzw
mad r0.xyzw, cb0[4].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[6].xyzw, v0.zzzz, r0.xyzw
add r0.xyzw, r0.xyzw, cb0[7].xyzw
)";

// r1 = the matrix at cb1[row .. row + 3] (qorva_MatrixVP) * r0.
std::string ClipPosition(int row)
{
    auto c = [&](int i) { return "cb1[" + std::to_string(row + i) + "].xyzw"; };
    return "mul r1.xyzw, r0.yyyy, " + c(1) + "\nmad r1.xyzw, " + c(0) + ", r0.xxxx, r1.xyzw\nmad r1.xyzw, " + c(2) +
           ", r0.zzzz, r1.xyzw\nmad r1.xyzw, " + c(3) + ", r0.wwww, r1.xyzw\n";
}

// The single-pass stereo variants' two more buffers (slots 2 and 3), which the device fills: the
// camera block (in stereo the block of both eyes, the view-projection of eye e at register 24 + 4e)
// and the eye index (an integer, 0 left and 1 right, in stereo the eye being drawn). No constants
// of their own: the programs only bind them.
const ProgramBuffer kStereoGlobals = {"QorvaStereoGlobals", 1088, {}};
const ProgramBuffer kStereoEyeIndex = {"QorvaStereoEyeIndex", 16, {}};
const char kSinglePassStereo[] = "QORVA_SINGLE_PASS_STEREO";

// r1 = the view-projection of the eye the draw is for (QorvaStereoEyeIndex) * r0, by both eyes'
// products and a select (r2, r3 scratch).
std::string StereoClipPosition()
{
    auto product = [](const char* into, int row) {
        auto c = [&](int i) { return "cb2[" + std::to_string(row + i) + "].xyzw"; };
        const std::string r = into;
        return "mul " + r + ".xyzw, r0.yyyy, " + c(1) + "\nmad " + r + ".xyzw, " + c(0) + ", r0.xxxx, " + r + ".xyzw\nmad " + r + ".xyzw, " +
               c(2) + ", r0.zzzz, " + r + ".xyzw\nmad " + r + ".xyzw, " + c(3) + ", r0.wwww, " + r + ".xyzw\n";
    };
    return product("r1", 24) + product("r2", 28) + "ieq r3.x, cb3[0].x, l(1)\nmovc r1.xyzw, r3.xxxx, r2.xyzw, r1.xyzw\n";
}

// The lines that declare both buffers of a vertex stage whose "$Globals" is `globals` (and the two
// stereo buffers for a single-pass stereo variant).
std::string VertexBuffers(const ProgramBuffer& globals, bool stereo = false)
{
    return "dcl_constantbuffer cb0[8], immediateIndexed\ndcl_constantbuffer cb1[" + std::to_string(globals.size / 16) +
           "], immediateIndexed\n" +
           (stereo ? "dcl_constantbuffer cb2[" + std::to_string(kStereoGlobals.size / 16) + "], immediateIndexed\ndcl_constantbuffer cb3[1], immediateIndexed\n"
                   : std::string());
}
std::string PixelBuffer(const ProgramBuffer& globals)
{
    return "dcl_constantbuffer cb0[" + std::to_string(globals.size / 16) + "], immediateIndexed\n";
}

// "Standard": the forward base pass (plain and SHADOWS_SCREEN), the forward additive pass and the
// shadow caster share one vertex stage's arithmetic.
const ProgramBuffer kStandardGlobals = {"$Globals", 320,
    {Vector("_MainTex_ST", 0), Vector("_Color", 16), Vector("_WorldSpaceLightPos0", 32), Vector("_LightColor0", 48),
     Vector("qorva_AmbientSky", 64), Vector("qorva_AmbientEquator", 80), Vector("qorva_AmbientGround", 96),
     Vector("qorva_FogParams", 112), Vector("qorva_FogColor", 128), Vector("_LightShadowData", 144),
     Matrix("qorva_MatrixVP", 160), Matrix("qorva_WorldToLight", 224), Vector("qorva_LightShadowBias", 288), Vector("_ScreenParams", 304)}};

// uv, world normal, fog depth (the clip w) and world position.
std::string StandardVertexText()
{
    return R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input NORMAL 0 v1.xyz float
sig_input TEXCOORD 0 v2.xy float
sig_output SV_Position 0 o0.xyzw float
sig_output TEXCOORD 0 o1.xy float
sig_output TEXCOORD 1 o2.xyz float
sig_output TEXCOORD 2 o3.x float
sig_output TEXCOORD 3 o4.xyz float
)" + VertexBuffers(kStandardGlobals) +
           R"(dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output o2.xyz
dcl_output o3.x
dcl_output o4.xyz
dcl_temps 2
)" + kWorldPosition +
           ClipPosition(10) + R"(mov o0.xyzw, r1.xyzw
mov o3.x, r1.w
mad o1.xy, v2.xyxx, cb1[0].xyxx, cb1[0].zwzz
mul r1.xyz, v1.yyyy, cb0[5].xyzx
mad r1.xyz, cb0[4].xyzx, v1.xxxx, r1.xyzx
mad o2.xyz, cb0[6].xyzx, v1.zzzz, r1.xyzx
mov o4.xyz, r0.xyzx
ret
)";
}

// The base pass: texture x colour lit by the main light's Lambert term (times the collected shadow
// at the pixel in the shadowed variant) over the three-colour ambient gradient, fogged.
std::string StandardBasePixelText(bool shadowed)
{
    std::string text = "ps_4_0\n";
    text += shadowed ? "sig_input SV_Position 0 v0.xyzw float used:xy\n" : "sig_input SV_Position 0 v0.xyzw float used:none\n";
    text += R"(sig_input TEXCOORD 0 v1.xy float
sig_input TEXCOORD 1 v2.xyz float
sig_input TEXCOORD 2 v3.x float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(kStandardGlobals) +
            R"(dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
)";
    if (shadowed)
        text += "dcl_resource_texture2d (float,float,float,float) t1\ndcl_input_ps_siv linear noperspective v0.xy, position\n";
    text += R"(dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyz
dcl_input_ps linear v3.x
dcl_output o0.xyzw
dcl_temps 4
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul r0.xyzw, r0.xyzw, cb0[1].xyzw
dp3 r1.x, v2.xyzx, v2.xyzx
rsq r1.x, r1.x
mul r1.xyz, r1.xxxx, v2.xyzx
dp3 r1.w, r1.xyzx, cb0[2].xyzx
max r1.w, r1.w, l(0.000000)
)";
    if (shadowed)
        text += R"(add r3.y, -v0.y, cb0[19].y
mov r3.x, v0.x
ftoi r3.xy, r3.xyxx
mov r3.zw, l(0, 0, 0, 0)
ld r3.xyzw, r3.xyzw, t1.xyzw
mul r1.w, r1.w, r3.x
)";
    text += R"(ge r2.w, r1.y, l(0.000000)
movc r2.xyz, r2.wwww, cb0[4].xyzx, cb0[6].xyzx
add r2.xyz, r2.xyzx, -cb0[5].xyzx
mad r2.xyz, |r1.yyyy|, r2.xyzx, cb0[5].xyzx
mad r2.xyz, cb0[3].xyzx, r1.wwww, r2.xyzx
mul r2.xyz, r0.xyzx, r2.xyzx
mul r3.x, cb0[7].x, v3.x
mul r3.x, r3.x, r3.x
exp_sat r3.x, -r3.x
add r2.xyz, r2.xyzx, -cb0[8].xyzx
mad o0.xyz, r3.xxxx, r2.xyzx, cb0[8].xyzx
mov o0.w, r0.w
ret
)";
    return text;
}

// The additive pass: one point light (its position in "_WorldSpaceLightPos0", its range the unit
// sphere of "qorva_WorldToLight") with a Lambert term and a falloff of one minus the squared distance
// over the range squared, faded by the fog; alpha 0.
std::string StandardAddPixelText()
{
    return R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_input TEXCOORD 1 v2.xyz float
sig_input TEXCOORD 2 v3.x float
sig_input TEXCOORD 3 v4.xyz float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(kStandardGlobals) +
           R"(dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyz
dcl_input_ps linear v3.x
dcl_input_ps linear v4.xyz
dcl_output o0.xyzw
dcl_temps 4
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul r0.xyz, r0.xyzx, cb0[1].xyzx
mul r1.xyz, v4.yyyy, cb0[15].xyzx
mad r1.xyz, cb0[14].xyzx, v4.xxxx, r1.xyzx
mad r1.xyz, cb0[16].xyzx, v4.zzzz, r1.xyzx
add r1.xyz, r1.xyzx, cb0[17].xyzx
dp3 r1.x, r1.xyzx, r1.xyzx
add_sat r1.x, -r1.x, l(1.000000)
mad r2.xyz, -v4.xyzx, cb0[2].wwww, cb0[2].xyzx
dp3 r1.y, r2.xyzx, r2.xyzx
rsq r1.y, r1.y
mul r2.xyz, r2.xyzx, r1.yyyy
dp3 r1.y, v2.xyzx, v2.xyzx
rsq r1.y, r1.y
mul r3.xyz, v2.xyzx, r1.yyyy
dp3 r1.y, r3.xyzx, r2.xyzx
max r1.y, r1.y, l(0.000000)
mul r1.x, r1.y, r1.x
mul r1.z, cb0[7].x, v3.x
mul r1.z, r1.z, r1.z
exp_sat r1.z, -r1.z
mul r1.x, r1.x, r1.z
mul r0.xyz, r0.xyzx, cb0[3].xyzx
mul o0.xyz, r0.xyzx, r1.xxxx
mov o0.w, l(0.000000)
ret
)";
}

// The shadow caster: the clip position pushed away from the light by "qorva_LightShadowBias".x. The
// bias goes into the temporary and the whole position is moved out at once: vkd3d compiles a masked
// move between two four-component registers with an unswizzled source ("mov o0.xyw, r1.xyzw") into
// a copy of all four components, which overwrote the biased depth written before it.
std::string StandardCasterVertexText()
{
    return R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_output SV_Position 0 o0.xyzw float
)" + VertexBuffers(kStandardGlobals) +
           R"(dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 2
)" + kWorldPosition +
           ClipPosition(10) + R"(mad r1.z, cb1[18].x, r1.w, r1.z
mov o0.xyzw, r1.xyzw
ret
)";
}

// "Hidden/InternalErrorShader": magenta.
const char kMagentaPixelText[] = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
mov o0.xyzw, l(1.000000, 0, 1.000000, 1.000000)
ret
)";

// "Hidden/Internal-Clear" (every pass): the quad's vertex colour.
const char kVertexColorPixelText[] = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input COLOR 0 v1.xyzw float
sig_output SV_Target 0 o0.xyzw float
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

// "Hidden/BlitCopy": the source texture at the tiled and offset uv.
const char kBlitCopyPixelText[] = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Target 0 o0.xyzw float
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
sample o0.xyzw, v1.xyxx, t0.xyzw, s0
ret
)";

const char kZeroPixelText[] = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
mov o0.xyzw, l(0, 0, 0, 0)
ret
)";

// "Hidden/Internal-ScreenSpaceShadows": the pixel's world position from the camera's depth texture
// and its far-plane ray; the first cascade whose split sphere holds it gives the shadow map
// coordinate; the light's share there (the unshadowed share in shadow, 1 outside every cascade).
const ProgramBuffer kScreenShadowGlobals = {"$Globals", 496,
    {Vector("_ZBufferParams", 0), Vector("qorva_ShadowSplitSpheres0", 16), Vector("qorva_ShadowSplitSpheres1", 32),
     Vector("qorva_ShadowSplitSpheres2", 48), Vector("qorva_ShadowSplitSpheres3", 64), Vector("qorva_ShadowSplitSqRadii", 80),
     Vector("_LightShadowData", 96), Matrix("qorva_MatrixVP", 112), Matrix("qorva_CameraToWorld", 176),
     Matrix("qorva_WorldToShadow0", 240), Matrix("qorva_WorldToShadow1", 304), Matrix("qorva_WorldToShadow2", 368),
     Matrix("qorva_WorldToShadow3", 432)}};

std::string ScreenShadowVertexText()
{
    return R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input NORMAL 0 v1.xyz float
sig_input TEXCOORD 0 v2.xy float
sig_output SV_Position 0 o0.xyzw float
sig_output TEXCOORD 0 o1.xy float
sig_output TEXCOORD 1 o2.xyz float
)" + VertexBuffers(kScreenShadowGlobals) +
           R"(dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output o2.xyz
dcl_temps 2
)" + kWorldPosition +
           ClipPosition(7) + R"(mov o0.xyzw, r1.xyzw
mov o1.xy, v2.xyxx
mov o2.xyz, v1.xyzx
ret
)";
}

std::string ScreenShadowPixelText()
{
    std::string text = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_input TEXCOORD 1 v2.xyz float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(kScreenShadowGlobals) +
                       R"(dcl_sampler s0, mode_default
dcl_sampler s1, mode_comparison
dcl_resource_texture2d (float,float,float,float) t0
dcl_resource_texture2d (float,float,float,float) t1
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyz
dcl_output o0.xyzw
dcl_temps 6
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mad r0.x, cb0[0].x, r0.x, cb0[0].y
div r0.xyz, v2.xyzx, r0.xxxx
mul r1.xyzw, r0.yyyy, cb0[12].xyzw
mad r1.xyzw, cb0[11].xyzw, r0.xxxx, r1.xyzw
mad r1.xyzw, cb0[13].xyzw, r0.zzzz, r1.xyzw
add r1.xyzw, r1.xyzw, cb0[14].xyzw
add r2.xyz, r1.xyzx, -cb0[1].xyzx
dp3 r3.x, r2.xyzx, r2.xyzx
add r2.xyz, r1.xyzx, -cb0[2].xyzx
dp3 r3.y, r2.xyzx, r2.xyzx
add r2.xyz, r1.xyzx, -cb0[3].xyzx
dp3 r3.z, r2.xyzx, r2.xyzx
add r2.xyz, r1.xyzx, -cb0[4].xyzx
dp3 r3.w, r2.xyzx, r2.xyzx
lt r3.xyzw, r3.xyzw, cb0[5].xyzw
movc r3.xyzw, r3.xyzw, l(1.000000, 1.000000, 1.000000, 1.000000), l(0, 0, 0, 0)
add_sat r4.yzw, r3.xyzw, -r3.xxyz
mov r4.x, r3.x
dp4 r0.w, r4.xyzw, l(1.000000, 1.000000, 1.000000, 1.000000)
lt r0.w, l(0.000000), r0.w
if_nz r0.w
)";
    const char* weights[4] = {"xxxx", "yyyy", "zzzz", "wwww"};
    for (int i = 0; i < 4; ++i)
    {
        auto c = [&](int k) { return "cb0[" + std::to_string(15 + 4 * i + k) + "].xyzw"; };
        text += "mul r2.xyzw, r1.yyyy, " + c(1) + "\nmad r2.xyzw, " + c(0) + ", r1.xxxx, r2.xyzw\nmad r2.xyzw, " + c(2) +
                ", r1.zzzz, r2.xyzw\nmad r2.xyzw, " + c(3) + ", r1.wwww, r2.xyzw\n";
        text += i == 0 ? std::string("mul r5.xyz, r2.xyzx, r4.xxxx\n")
                       : "mad r5.xyz, r2.xyzx, r4." + std::string(weights[i]) + ", r5.xyzx\n";
    }
    text += R"(sample_c_lz r0.w, r5.xyxx, t1.xxxx, s1, r5.z
add r2.x, -cb0[6].x, l(1.000000)
mad r0.w, r0.w, r2.x, cb0[6].x
else
mov r0.w, l(1.000000)
endif
mov o0.xyzw, r0.wwww
ret
)";
    return text;
}

// The vertex stage that passes a mesh channel on to one output: `inputs` are the signature and
// declaration lines of the inputs after the position, `moves` the lines that write the outputs.
std::string PassingVertexText(const ProgramBuffer& globals, int vpRow, const std::string& inputs, const std::string& outputs,
                              const std::string& moves)
{
    std::string signature, declarations;
    auto lines = [](const std::string& block, const char* prefix, std::string& into) {
        size_t from = 0;
        for (size_t at = block.find('\n'); at != std::string::npos; from = at + 1, at = block.find('\n', from))
            if (block.compare(from, std::char_traits<char>::length(prefix), prefix) == 0)
                into += block.substr(from, at + 1 - from);
    };
    lines(inputs, "sig_", signature);
    lines(outputs, "sig_", signature);
    lines(inputs, "dcl_", declarations);
    lines(outputs, "dcl_", declarations);
    return "vs_4_0\nsig_input POSITION 0 v0.xyz float\n" + signature.substr(0, signature.find("sig_output")) +
           "sig_output SV_Position 0 o0.xyzw float\n" + signature.substr(std::min(signature.size(), signature.find("sig_output"))) +
           VertexBuffers(globals) + "dcl_input v0.xyz\n" + declarations.substr(0, declarations.find("dcl_output")) +
           "dcl_output_siv o0.xyzw, position\n" + declarations.substr(std::min(declarations.size(), declarations.find("dcl_output"))) +
           "dcl_temps 2\n" + kWorldPosition + ClipPosition(vpRow) + "mov o0.xyzw, r1.xyzw\n" + moves + "ret\n";
}

// "Skybox/Gradient": from the horizon colour towards the sky (above) or ground (below) colour by the
// square root of the direction's height.
const ProgramBuffer kSkyboxGlobals = {"$Globals", 112,
    {Vector("_SkyColor", 0), Vector("_HorizonColor", 16), Vector("_GroundColor", 32), Matrix("qorva_MatrixVP", 48)}};

const char kDirectionInput[] = "sig_input TEXCOORD 0 v1.xyz float\ndcl_input v1.xyz\n";
const char kDirectionOutput[] = "sig_output TEXCOORD 0 o1.xyz float\ndcl_output o1.xyz\n";

std::string SkyboxPixelText()
{
    return R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xyz float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(kSkyboxGlobals) +
           R"(dcl_input_ps linear v1.xyz
dcl_output o0.xyzw
dcl_temps 2
dp3 r0.x, v1.xyzx, v1.xyzx
rsq r0.x, r0.x
mul r0.x, r0.x, v1.y
ge r0.y, r0.x, l(0.000000)
movc r1.xyz, r0.yyyy, cb0[0].xyzx, cb0[2].xyzx
sqrt r0.x, |r0.x|
add r1.xyz, r1.xyzx, -cb0[1].xyzx
mad o0.xyz, r0.xxxx, r1.xyzx, cb0[1].xyzx
mov o0.w, l(1.000000)
ret
)";
}

// "Demo/Mirror": the view direction reflected about the normal, looked up in the probe's cube map
// (mip 0) and scaled by its decode value.
const ProgramBuffer kMirrorGlobals = {"$Globals", 96,
    {Vector("_WorldSpaceCameraPos", 0, 3), Vector("qorva_SpecCube0_HDR", 16), Matrix("qorva_MatrixVP", 32)}};

std::string MirrorPixelText()
{
    return R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xyz float
sig_input TEXCOORD 1 v2.xyz float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(kMirrorGlobals) +
           R"(dcl_sampler s0, mode_default
dcl_resource_texturecube (float,float,float,float) t0
dcl_input_ps linear v1.xyz
dcl_input_ps linear v2.xyz
dcl_output o0.xyzw
dcl_temps 2
add r0.xyz, v1.xyzx, -cb0[0].xyzx
dp3 r0.w, r0.xyzx, r0.xyzx
rsq r0.w, r0.w
mul r0.xyz, r0.wwww, r0.xyzx
dp3 r0.w, v2.xyzx, v2.xyzx
rsq r0.w, r0.w
mul r1.xyz, r0.wwww, v2.xyzx
dp3 r0.w, r1.xyzx, r0.xyzx
add r0.w, r0.w, r0.w
mad r0.xyz, -r0.wwww, r1.xyzx, r0.xyzx
sample_l r0.xyzw, r0.xyzx, t0.xyzw, s0, l(0.000000)
mul o0.xyz, r0.xyzx, cb0[1].xxxx
mov o0.w, l(1.000000)
ret
)";
}

// "Hidden/Internal-GUITexture": twice the vertex colour times the texture; "Hidden/BlitCopy" shares its layout.
const ProgramBuffer kGUITextureGlobals = {"$Globals", 80, {Vector("_MainTex_ST", 0), Matrix("qorva_MatrixVP", 16)}};
// "Hidden/Internal-Halo": the vertex colour times the falloff texture's alpha.
const ProgramBuffer kHaloGlobals = {"$Globals", 64, {Matrix("qorva_MatrixVP", 0)}};
// "Demo/Transparent": the checker tiled by "_MainTex_ST" times the colour, with the colour's alpha.
const ProgramBuffer kTransparentGlobals = {"$Globals", 96, {Vector("_MainTex_ST", 0), Vector("_Color", 16), Matrix("qorva_MatrixVP", 32)}};

const char kColorUVInputs[] = "sig_input COLOR 0 v1.xyzw float\nsig_input TEXCOORD 0 v2.xy float\ndcl_input v1.xyzw\ndcl_input v2.xy\n";
const char kUVColorOutputs[] = "sig_output TEXCOORD 0 o1.xy float\nsig_output COLOR 0 o2.xyzw float\ndcl_output o1.xy\ndcl_output o2.xyzw\n";

std::string ColorTexturePixelText(const char* body)
{
    return std::string(R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_input COLOR 0 v2.xyzw float
sig_output SV_Target 0 o0.xyzw float
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyzw
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
)") + body + "ret\n";
}

std::string TransparentPixelText()
{
    return R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(kTransparentGlobals) +
           R"(dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul o0.xyz, r0.xyzx, cb0[1].xyzx
mov o0.w, cb0[1].w
ret
)";
}

// The reflection probes' cube filters, each drawing one face of one level with the face's direction:
// "Hidden/CubeCopy" a level ("_Level") of "_MainTex"; "Hidden/CubeBlend" "_TexB" mixed towards "_TexA"
// by "_value"; "Hidden/CubeBlur" a level averaged over (2 x "_Radius" + 1)^2 directions "_Texel" x
// "_Scale" apart around the direction, weighted by a Gaussian.
const ProgramBuffer kCubeCopyGlobals = {"$Globals", 80, {Vector("_Level", 0, 1), Matrix("qorva_MatrixVP", 16)}};
const ProgramBuffer kCubeBlendGlobals = {"$Globals", 96, {Vector("_value", 0, 1), Vector("_Level", 16, 1), Matrix("qorva_MatrixVP", 32)}};
const ProgramBuffer kCubeBlurGlobals = {"$Globals", 128,
    {Vector("_Level", 0, 1), Vector("_Texel", 16, 1), Vector("_Scale", 32, 1), Vector("_Radius", 48, 1), Matrix("qorva_MatrixVP", 64)}};

std::string CubePixelText(const ProgramBuffer& globals, const char* resources, int temps, const char* body)
{
    return R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xyz float
sig_output SV_Target 0 o0.xyzw float
)" + PixelBuffer(globals) +
           resources + "dcl_input_ps linear v1.xyz\ndcl_output o0.xyzw\ndcl_temps " + std::to_string(temps) + "\n" + body + "ret\n";
}

const char kOneCube[] = "dcl_sampler s0, mode_default\ndcl_resource_texturecube (float,float,float,float) t0\n";
const char kTwoCubes[] = "dcl_sampler s0, mode_default\ndcl_sampler s1, mode_default\ndcl_resource_texturecube (float,float,float,float) t0\n"
                         "dcl_resource_texturecube (float,float,float,float) t1\n";

const char kCubeCopyBody[] = "sample_l o0.xyzw, v1.xyzx, t0.xyzw, s0, cb0[0].x\n";
const char kCubeBlendBody[] = R"(sample_l r0.xyzw, v1.xyzx, t1.xyzw, s1, cb0[1].x
sample_l r1.xyzw, v1.xyzx, t0.xyzw, s0, cb0[1].x
add r1.xyzw, r1.xyzw, -r0.xyzw
mad o0.xyzw, cb0[0].xxxx, r1.xyzw, r0.xyzw
)";
// exp(x) as exp2(x log2 e), as the GL compiler lowers it.
const char kCubeBlurBody[] = R"(dp3 r0.w, v1.xyzx, v1.xyzx
rsq r0.w, r0.w
mul r0.xyz, r0.wwww, v1.xyzx
lt r0.w, |r0.y|, l(0.999000)
movc r1.xyz, r0.wwww, l(0, 1.000000, 0, 0), l(1.000000, 0, 0, 0)
mul r2.xyz, r1.zxyz, r0.yzxy
mad r2.xyz, r1.yzxy, r0.zxyz, -r2.xyzx
dp3 r0.w, r2.xyzx, r2.xyzx
rsq r0.w, r0.w
mul r2.xyz, r0.wwww, r2.xyzx
mul r3.xyz, r0.zxyz, r2.yzxy
mad r3.xyz, r0.yzxy, r2.zxyz, -r3.xyzx
ftoi r1.w, cb0[3].x
mul r4.x, cb0[3].x, cb0[3].x
max r4.x, r4.x, l(1.000000)
add r4.y, cb0[1].x, cb0[1].x
mul r4.y, r4.y, cb0[2].x
mov r5.xyzw, l(0, 0, 0, 0)
mov r4.z, l(0.000000)
ineg r4.w, r1.w
loop
ilt r6.x, r1.w, r4.w
breakc_nz r6.x
ineg r6.y, r1.w
loop
ilt r6.z, r1.w, r6.y
breakc_nz r6.z
imad r6.w, r4.w, r4.w, l(0)
imad r6.w, r6.y, r6.y, r6.w
itof r6.w, r6.w
div r6.w, -r6.w, r4.x
mul r6.w, r6.w, l(1.442695)
exp r6.w, r6.w
itof r7.x, r4.w
itof r7.y, r6.y
mul r8.xyz, r2.xyzx, r7.xxxx
mad r8.xyz, r7.yyyy, r3.xyzx, r8.xyzx
mad r8.xyz, r8.xyzx, r4.yyyy, r0.xyzx
sample_l r9.xyzw, r8.xyzx, t0.xyzw, s0, cb0[0].x
mad r5.xyzw, r6.wwww, r9.xyzw, r5.xyzw
add r4.z, r4.z, r6.w
iadd r6.y, r6.y, l(1)
endloop
iadd r4.w, r4.w, l(1)
endloop
div o0.xyzw, r5.xyzw, r4.zzzz
)";

// The single-pass stereo variant of a vertex stage that computes its clip position as
// ClipPosition of its "$Globals" "qorva_MatrixVP" (two temporaries): the same program with the two
// stereo buffers and the drawn eye's view-projection in that place.
StageProgram StereoVariant(const StageProgram& mono)
{
    StageProgram stereo = mono;
    const ProgramBuffer& globals = *mono.buffers.at(1);
    int row = -1;
    for (const ProgramConstant& c : globals.constants)
        if (std::string(c.name) == "qorva_MatrixVP")
            row = c.offset / 16;
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = stereo.text.find(from);
        if (row < 0 || at == std::string::npos)
        {
            std::fprintf(stderr, "DemoGame: no single-pass stereo variant of a vertex program without \"%s\"\n", from.c_str());
            std::abort();
        }
        stereo.text.replace(at, from.size(), to);
    };
    replace(VertexBuffers(globals), VertexBuffers(globals, true));
    replace("dcl_temps 2\n", "dcl_temps 4\n");
    replace(ClipPosition(row), StereoClipPosition());
    stereo.buffers.push_back(&kStereoGlobals);
    stereo.buffers.push_back(&kStereoEyeIndex);
    return stereo;
}

struct PassPrograms
{
    std::string shader, pass;
    std::vector<std::string> keywords;
    StageProgram vertex, pixel;
    // A single-pass stereo variant: its vertex stage only (the pixel stage's programs do not
    // depend on the eye, and the variant search picks the one without the keyword for it).
    bool vertexOnly = false;
};

std::vector<std::string> Keywords(const std::string& keyword)
{
    return keyword.empty() ? std::vector<std::string>() : std::vector<std::string>{keyword};
}

const std::vector<PassPrograms>& Table()
{
    static const std::vector<PassPrograms> table = [] {
        const std::vector<int> positionNormalUV = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0};
        const std::vector<int> positionColorUV = {kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0};
        const StageProgram standardVertex = {StandardVertexText(), positionNormalUV, {&kPerDraw, &kStandardGlobals}, {}};
        const ProgramTexture mainTexture = {"_MainTex", 0, 0, kTexDim2D};
        std::vector<PassPrograms> t;
        t.push_back({"Standard", "FORWARD", Keywords(""), standardVertex, {StandardBasePixelText(false), {}, {&kStandardGlobals}, {mainTexture}}});
        t.push_back({"Standard", "FORWARD", Keywords("SHADOWS_SCREEN"), standardVertex,
                     {StandardBasePixelText(true), {}, {&kStandardGlobals}, {mainTexture, {"_ShadowMapTexture", 1, -1, kTexDim2D}}}});
        t.push_back({"Standard", "FORWARD_DELTA", Keywords(""), standardVertex, {StandardAddPixelText(), {}, {&kStandardGlobals}, {mainTexture}}});
        t.push_back({"Standard", "ShadowCaster", Keywords(""), {StandardCasterVertexText(), {kShaderChannelVertex}, {&kPerDraw, &kStandardGlobals}, {}},
                     {kZeroPixelText, {}, {}, {}}});
        t.push_back({"Hidden/Internal-ScreenSpaceShadows", "", Keywords(""), {ScreenShadowVertexText(), positionNormalUV, {&kPerDraw, &kScreenShadowGlobals}, {}},
                     {ScreenShadowPixelText(), {}, {&kScreenShadowGlobals},
                      {{"_CameraDepthTexture", 0, 0, kTexDim2D}, {"_ShadowMapTexture", 1, 1, kTexDim2D}}}});
        t.push_back({"Skybox/Gradient", "", Keywords(""),
                     {PassingVertexText(kSkyboxGlobals, 3, kDirectionInput, kDirectionOutput, "mov o1.xyz, v1.xyzx\n"),
                      {kShaderChannelVertex, kShaderChannelTexCoord0}, {&kPerDraw, &kSkyboxGlobals}, {}},
                     {SkyboxPixelText(), {}, {&kSkyboxGlobals}, {}}});
        const std::vector<int> positionUV = {kShaderChannelVertex, kShaderChannelTexCoord0};
        auto directionVertex = [&](const ProgramBuffer& globals, int vpRow) {
            return StageProgram{PassingVertexText(globals, vpRow, kDirectionInput, kDirectionOutput, "mov o1.xyz, v1.xyzx\n"), positionUV,
                                {&kPerDraw, &globals}, {}};
        };
        t.push_back({"Hidden/CubeCopy", "", Keywords(""), directionVertex(kCubeCopyGlobals, 1),
                     {CubePixelText(kCubeCopyGlobals, kOneCube, 1, kCubeCopyBody), {}, {&kCubeCopyGlobals}, {{"_MainTex", 0, 0, kTexDimCUBE}}}});
        t.push_back({"Hidden/CubeBlend", "", Keywords(""), directionVertex(kCubeBlendGlobals, 2),
                     {CubePixelText(kCubeBlendGlobals, kTwoCubes, 2, kCubeBlendBody), {}, {&kCubeBlendGlobals},
                      {{"_TexA", 0, 0, kTexDimCUBE}, {"_TexB", 1, 1, kTexDimCUBE}}}});
        t.push_back({"Hidden/CubeBlur", "", Keywords(""), directionVertex(kCubeBlurGlobals, 4),
                     {CubePixelText(kCubeBlurGlobals, kOneCube, 10, kCubeBlurBody), {}, {&kCubeBlurGlobals}, {{"_MainTex", 0, 0, kTexDimCUBE}}}});
        t.push_back({"Hidden/InternalErrorShader", "", Keywords(""), {PassingVertexText(kHaloGlobals, 0, "", "", ""), {kShaderChannelVertex}, {&kPerDraw, &kHaloGlobals}, {}},
                     {kMagentaPixelText, {}, {}, {}}});
        t.push_back({"Hidden/Internal-Clear", "", Keywords(""),
                     {PassingVertexText(kHaloGlobals, 0, "sig_input COLOR 0 v1.xyzw float\ndcl_input v1.xyzw\n",
                                        "sig_output COLOR 0 o1.xyzw float\ndcl_output o1.xyzw\n", "mov o1.xyzw, v1.xyzw\n"),
                      {kShaderChannelVertex, kShaderChannelColor}, {&kPerDraw, &kHaloGlobals}, {}},
                     {kVertexColorPixelText, {}, {}, {}}});
        t.push_back({"Hidden/BlitCopy", "", Keywords(""),
                     {PassingVertexText(kGUITextureGlobals, 1, "sig_input TEXCOORD 0 v1.xy float\ndcl_input v1.xy\n",
                                        "sig_output TEXCOORD 0 o1.xy float\ndcl_output o1.xy\n", "mad o1.xy, v1.xyxx, cb1[0].xyxx, cb1[0].zwzz\n"),
                      {kShaderChannelVertex, kShaderChannelTexCoord0}, {&kPerDraw, &kGUITextureGlobals}, {}},
                     {kBlitCopyPixelText, {}, {}, {mainTexture}}});
        t.push_back({"Demo/Mirror", "", Keywords(""),
                     {PassingVertexText(kMirrorGlobals, 2, "sig_input NORMAL 0 v1.xyz float\ndcl_input v1.xyz\n",
                                        "sig_output TEXCOORD 0 o1.xyz float\nsig_output TEXCOORD 1 o2.xyz float\ndcl_output o1.xyz\ndcl_output o2.xyz\n",
                                        "mov o1.xyz, r0.xyzx\nmul r1.xyz, v1.yyyy, cb0[5].xyzx\nmad r1.xyz, cb0[4].xyzx, v1.xxxx, r1.xyzx\n"
                                        "mad o2.xyz, cb0[6].xyzx, v1.zzzz, r1.xyzx\n"),
                      {kShaderChannelVertex, kShaderChannelNormal}, {&kPerDraw, &kMirrorGlobals}, {}},
                     {MirrorPixelText(), {}, {&kMirrorGlobals}, {{"qorva_SpecCube0", 0, 0, kTexDimCUBE}}}});
        t.push_back({"Hidden/Internal-GUITexture", "", Keywords(""),
                     {PassingVertexText(kGUITextureGlobals, 1, kColorUVInputs, kUVColorOutputs,
                                        "mad o1.xy, v2.xyxx, cb1[0].xyxx, cb1[0].zwzz\nmov o2.xyzw, v1.xyzw\n"),
                      positionColorUV, {&kPerDraw, &kGUITextureGlobals}, {}},
                     {ColorTexturePixelText("add r1.xyzw, v2.xyzw, v2.xyzw\nmul o0.xyzw, r1.xyzw, r0.xyzw\n"), {}, {}, {mainTexture}}});
        t.push_back({"Hidden/Internal-Halo", "", Keywords(""),
                     {PassingVertexText(kHaloGlobals, 0, kColorUVInputs, kUVColorOutputs, "mov o1.xy, v2.xyxx\nmov o2.xyzw, v1.xyzw\n"),
                      positionColorUV, {&kPerDraw, &kHaloGlobals}, {}},
                     {ColorTexturePixelText("mul o0.xyzw, v2.xyzw, r0.wwww\n"), {}, {}, {{"_HaloFalloff", 0, 0, kTexDim2D}}}});
        // "Hidden/Internal-Flare": the flare texture times the sprite's colour (added by the pass).
        t.push_back({"Hidden/Internal-Flare", "", Keywords(""),
                     {PassingVertexText(kHaloGlobals, 0, kColorUVInputs, kUVColorOutputs, "mov o1.xy, v2.xyxx\nmov o2.xyzw, v1.xyzw\n"),
                      positionColorUV, {&kPerDraw, &kHaloGlobals}, {}},
                     {ColorTexturePixelText("mul o0.xyzw, v2.xyzw, r0.xyzw\n"), {}, {}, {{"_FlareTexture", 0, 0, kTexDim2D}}}});
        t.push_back({"Demo/Transparent", "", Keywords(""),
                     {PassingVertexText(kTransparentGlobals, 2, "sig_input TEXCOORD 0 v1.xy float\ndcl_input v1.xy\n",
                                        "sig_output TEXCOORD 0 o1.xy float\ndcl_output o1.xy\n", "mad o1.xy, v1.xyxx, cb1[0].xyxx, cb1[0].zwzz\n"),
                      {kShaderChannelVertex, kShaderChannelTexCoord0}, {&kPerDraw, &kTransparentGlobals}, {}},
                     {TransparentPixelText(), {}, {&kTransparentGlobals}, {mainTexture}}});
        // The single-pass stereo variants of the vertex stages that draw the scene, its depth
        // texture (the caster) and the screen-space shadow collection: the same arithmetic with the
        // drawn eye's view-projection.
        std::vector<PassPrograms> stereo;
        for (const PassPrograms& p : t)
            if (p.shader == "Standard" ? p.pass == "FORWARD" || p.pass == "FORWARD_DELTA" || p.pass == "ShadowCaster"
                                       : p.shader == "Skybox/Gradient" || p.shader == "Demo/Mirror" || p.shader == "Demo/Transparent" ||
                                             p.shader == "Hidden/Internal-Halo" || p.shader == "Hidden/Internal-Flare" ||
                                             p.shader == "Hidden/Internal-ScreenSpaceShadows")
            {
                std::vector<std::string> keywords = p.keywords;
                keywords.push_back(kSinglePassStereo);
                stereo.push_back({p.shader, p.pass, keywords, StereoVariant(p.vertex), {}, true});
            }
        t.insert(t.end(), stereo.begin(), stereo.end());
        return t;
    }();
    return table;
}

// The same set of keywords, in any order.
bool SameKeywords(std::vector<std::string> a, std::vector<std::string> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

const StageProgram* FindStageProgram(const std::string& shader, const std::string& pass, bool vertex, const std::vector<std::string>& keywords)
{
    for (const PassPrograms& p : Table())
        if (p.shader == shader && p.pass == pass && SameKeywords(p.keywords, keywords) && (vertex || !p.vertexOnly))
            return vertex ? &p.vertex : &p.pixel;
    return nullptr;
}

std::vector<std::vector<std::string>> StageProgramVariants(const std::string& shader, const std::string& pass)
{
    std::vector<std::vector<std::string>> variants;
    for (const PassPrograms& p : Table())
        if (p.shader == shader && p.pass == pass && !p.vertexOnly)
            variants.push_back(p.keywords);
    return variants;
}

std::vector<uint8_t> StageProgramRecord(const StageProgram& program, bool vertex, const std::vector<std::string>& keywords)
{
    static std::map<std::string, std::vector<uint8_t>> assembled;
    std::vector<uint8_t>& container = assembled[program.text];
    if (container.empty())
        container = AssembleOrAbort(program.text.c_str());
    RecordWriter r;
    r.Word(Tinctor::kSubProgramBlobVersion);
    r.Word(vertex ? 15 : 17);
    for (int i = 0; i < 3; ++i)
        r.Word(0);
    r.Word(static_cast<uint32_t>(keywords.size()));
    for (const std::string& k : keywords)
        r.String(k);
    // Header: version 1; shader-resource, constant-buffer, sampler and random-write counts; primitive.
    int views = 0, samplers = 0;
    for (const ProgramTexture& texture : program.textures)
    {
        views = std::max(views, texture.slot + 1);
        samplers = std::max(samplers, texture.sampler + 1);
    }
    std::vector<uint8_t> code = {1, uint8_t(views), uint8_t(program.buffers.size()), uint8_t(samplers), 0, 0};
    code.insert(code.end(), container.begin(), container.end());
    r.Bytes(code.data(), code.size());
    uint32_t mask = 0;
    for (int channel : program.channels)
        mask |= 1u << channel;
    r.Word(mask);
    r.Word(static_cast<uint32_t>(program.channels.size()));
    for (int channel : program.channels)
    {
        r.Word(static_cast<uint32_t>(channel));
        r.Word(static_cast<uint32_t>(channel));
    }
    // Buffers: the constants outside them (none), then each buffer with its constants.
    r.Word(static_cast<uint32_t>(program.buffers.size() + 1));
    r.String("");
    r.Word(0);
    r.Word(0);
    for (const ProgramBuffer* buffer : program.buffers)
    {
        r.String(buffer->name);
        r.Word(static_cast<uint32_t>(buffer->size));
        r.Word(static_cast<uint32_t>(buffer->constants.size()));
        for (const ProgramConstant& c : buffer->constants)
            r.Constant(c.name, 0, c.rows, c.columns, c.rows == 4 ? 1 : 0, 0, c.offset);
    }
    // Bindings: the buffers at their slots, then the textures with their samplers and dimensions.
    r.Word(static_cast<uint32_t>(program.buffers.size() + program.textures.size()));
    for (size_t slot = 0; slot < program.buffers.size(); ++slot)
    {
        r.String(program.buffers[slot]->name);
        r.Word(1);
        r.Word(static_cast<uint32_t>(slot));
        r.Word(0);
    }
    for (const ProgramTexture& texture : program.textures)
    {
        r.String(texture.name);
        r.Word(0);
        r.Word(static_cast<uint32_t>(texture.slot));
        r.Word((static_cast<uint32_t>(texture.sampler < 0 ? 0xFFFFFF : texture.sampler) << 8) | static_cast<uint32_t>(texture.dimension));
    }
    return r.bytes;
}
}  // namespace demod3d11
