/*
 * Supplies the batch colours game's on flag, its script, a shader written as text and the first
 * level. The steps share gGame, which carries the flag, the script's name and its local id, so the
 * assets, the managers and the level speak of the same script.
 */
#include "DemoBatchColours.h"
#include "DemoGLSLStages.h"
#include "DemoKit.h"

namespace demobatchcolours
{
namespace
{
const int64_t kScriptLocalID = 960, kShaderLocalID = 19630;
demokit::ManagerScriptGame gGame{"DemoBatchColours", kScriptLocalID};

// The vertex colour times the normal turned to world space and mapped to 0..1: a missing colour
// reads opaque white, so each quad shows its own normal.
std::string ColourNormalShaderText()
{
    // A quad without vertex colours and with the world normal (0, 0, -1) comes out as (0.5, 0.5,
    // 0) with alpha 1, since n * 0.5 + 0.5 is multiplied by white.
    const std::string glsl = demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec3 in_NORMAL0;
out vec4 color;
void main()
{
    vec3 n = normalize(mat3(qorva_ObjectToWorld) * in_NORMAL0);
    color = vec4(in_COLOR0.rgb * (n * 0.5 + 0.5), in_COLOR0.a);
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)").c_str();
    // Cull Off draws both faces, so a quad turned away from the camera still shows.
    return demokit::ShaderText("Demo/BatchColourNormal", "", R"(Tags { "RenderType"="Opaque" })",
                               demokit::GLCorePass("Cull Off", demokit::GLCoreSubProgram(glsl)));
}
}  // namespace

void SetBatchColoursGame(bool on) { gGame.on = on; }
bool IsBatchColoursGame() { return gGame.on; }

void AddAssets(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gGame.AddScript(preload, managerAssets);
    demokit::AddManagerShader("Demo/BatchColourNormal", ColourNormalShaderText().c_str(), kShaderLocalID, preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers) { gGame.AddRuntimeScript(mono, managers); }

bool WriteBatchColoursLevel0(const std::string& folder)
{
    return demokit::WriteScriptUnderCameraLevel0(folder, gGame, "Batch Colours", Vector3f(0.0f, 0.0f, -10.0f));
}
}  // namespace demobatchcolours
