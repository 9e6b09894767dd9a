#pragma once
// The GLSL of the mirror the demo's reflection probe shows on ("Demo/Mirror"), which the reflection
// probe picture test draws its sphere with too, in the engine and in its plain GL program. Without
// the leading "#version 330" line, as the GL core device's sub-program text holds it after that line.
#include "DemoGLSLStages.h"

namespace demomirror
{
// The view direction reflected about the normal, looked up in the probe's cube map
// ("qorva_SpecCube0", mip 0) and scaled by the probe's decode value; unlit.
inline constexpr auto kMirrorGLSL = demoglsl::Join(demoglsl::WorldPositionNormalVertexStage("worldPosition"), R"(#ifdef FRAGMENT
uniform vec3 _WorldSpaceCameraPos;
uniform samplerCube qorva_SpecCube0;
uniform vec4 qorva_SpecCube0_HDR;
in vec3 worldPosition;
in vec3 worldNormal;
out vec4 fragColor;
void main()
{
    vec3 r = reflect(normalize(worldPosition - _WorldSpaceCameraPos), normalize(worldNormal));
    fragColor = vec4(textureLod(qorva_SpecCube0, r, 0.0).rgb * qorva_SpecCube0_HDR.x, 1.0);
}
#endif
)");
}  // namespace demomirror
