#version 330
// Every uniform kind the reflection reads, with the program generator's names.
uniform bool _Flip;
uniform uint _Count;
uniform ivec3 _Cells;
uniform bvec2 _Switches;
uniform uvec4 _Masks;
uniform float _Weights[3];
uniform mat4 _Plain;
uniform vec4 hlslcc_mtx4x4_Transform[4];
uniform vec3 hlslcc_mtx3x3_Rotation[3];
uniform vec4 hlslcc_mtx4x4_Bones[8];
uniform isampler2D _Signed;
uniform usampler3D _Volume;
uniform samplerCubeShadow hlslcc_zcmp_ShadowCube;
uniform sampler2D _MainTex;
layout(std140) uniform Globals
{
    vec4 _Tint;
    uint _Mask;
    int _Steps;
};
in vec2 uv;
out vec4 color;
void main()
{
    vec4 c = texture(_MainTex, uv) * _Tint;
    c.r += float(texture(_Signed, uv).r) * 0.001 + float(texture(_Volume, vec3(uv, 0.5)).g) * 0.001;
    c.g += texture(hlslcc_zcmp_ShadowCube, vec4(uv, 1.0, 0.5)) * 0.01;
    c.b += float(_Count + _Mask + _Masks.w) * 0.001 + float(_Cells.x + _Cells.y + _Cells.z + _Steps) * 0.001;
    c.a += _Weights[0] + _Weights[1] + _Weights[2] + (_Flip ? 0.1 : 0.0) + (_Switches.y ? 0.05 : 0.0);
    vec4 p = _Plain * vec4(uv, 0.0, 1.0);
    mat4 t = mat4(hlslcc_mtx4x4_Transform[0], hlslcc_mtx4x4_Transform[1], hlslcc_mtx4x4_Transform[2], hlslcc_mtx4x4_Transform[3]);
    mat3 r = mat3(hlslcc_mtx3x3_Rotation[0], hlslcc_mtx3x3_Rotation[1], hlslcc_mtx3x3_Rotation[2]);
    p += t * vec4(r * vec3(uv, 1.0), 1.0) + hlslcc_mtx4x4_Bones[7];
    color = c + p * 0.001 + vec4(gl_DepthRange.near * 0.001);
}
