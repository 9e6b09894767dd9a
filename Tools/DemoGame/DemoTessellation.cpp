#include "DemoTessellation.h"
#include "DemoGLSLStages.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

#include <cstdio>

namespace demotessellation
{
namespace
{
bool gTessellationGame = false;
const int64_t kShaderLocalID = 19620, kFlatShaderLocalID = 19621;
Shader* gShader = nullptr;
Shader* gFlatShader = nullptr;

// The vertex stage hands the object-space corners on; the control stage sets the fixed levels; the
// evaluation stage places each generated vertex at its tessellation coordinate, pushes it away from
// the patch's centre by kBulge times 4(uv + vw + wu) (0 at the corners, 1 at the edge midpoints),
// colours it by the coordinate and projects it.
std::string ShaderText()
{
    char bulge[32];
    std::snprintf(bulge, sizeof(bulge), "%.6f", double(kBulge));
    const std::string glsl = std::string(R"(#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef HULL
layout(vertices = 3) out;
void main()
{
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    if (gl_InvocationID == 0)
    {
        gl_TessLevelOuter[0] = 2.0;
        gl_TessLevelOuter[1] = 2.0;
        gl_TessLevelOuter[2] = 2.0;
        gl_TessLevelInner[0] = 2.0;
    }
}
#endif
#ifdef DOMAIN
layout(triangles, equal_spacing, ccw) in;
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
out vec4 color;
void main()
{
    vec3 t = gl_TessCoord;
    vec4 p = t.x * gl_in[0].gl_Position + t.y * gl_in[1].gl_Position + t.z * gl_in[2].gl_Position;
    vec3 centre = (gl_in[0].gl_Position.xyz + gl_in[1].gl_Position.xyz + gl_in[2].gl_Position.xyz) / 3.0;
    p.xyz += )") + bulge + R"( * 4.0 * (t.x * t.y + t.y * t.z + t.z * t.x) * (p.xyz - centre);
    color = vec4(t, 1.0);
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * p);
}
#endif
#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)";
    const std::string subProgram = "      SubProgram \"glcore \" {\n        \"#version 410\n" + glsl + "\"\n      }\n";
    return demokit::ShaderText("Demo/Tessellated", "", R"(Tags { "RenderType"="Opaque" })", demokit::GLCorePass("Cull Off", subProgram));
}

Mesh* NewTrianglesMesh()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("TessellatedTriangles");
    Vector3f positions[6];
    uint16_t indices[6];
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 3; ++c)
        {
            positions[t * 3 + c] = Vector3f(kTriangles[t][c][0], kTriangles[t][c][1], 0.0f);
            indices[t * 3 + c] = uint16_t(t * 3 + c);
        }
    mesh->SetVertices(positions, 6);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}
}  // namespace

void SetTessellationGame(bool on) { gTessellationGame = on; }
bool IsTessellationGame() { return gTessellationGame; }

void AddShader(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gShader = demokit::AddManagerShader("Demo/Tessellated", ShaderText().c_str(), kShaderLocalID, preload, managerAssets);
    char fragment[160];
    std::snprintf(fragment, sizeof(fragment), "#ifdef FRAGMENT\nout vec4 fragColor;\nvoid main() { fragColor = vec4(%.6f, %.6f, %.6f, 1.0); }\n#endif\n",
                  double(kQuadColor[0]), double(kQuadColor[1]), double(kQuadColor[2]));
    const std::string flat = demokit::ShaderText("Demo/TessellationFlat", "", R"(Tags { "RenderType"="Opaque" })",
                                                 demokit::GLCorePass("Cull Off", demokit::GLCoreSubProgram(std::string(demoglsl::kPositionVertexStage) + fragment)));
    gFlatShader = demokit::AddManagerShader("Demo/TessellationFlat", flat.c_str(), kFlatShaderLocalID, preload, managerAssets);
}

bool WriteTessellationLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID)
{
    demokit::Node view = demokit::MakeNode<Transform>("Main Camera", Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(0, 0, 0, 1), kCameraSize, 0.3f, 100.0f);
    demokit::Node shooter = demokit::MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);
    Transform* meshTransform = nullptr;
    GameObject* meshObject = demokit::MakeObject("Tessellated Triangles", meshTransform);
    Material* material = NewObject<Material>();
    material->SetName("Tessellated");
    material->SetShader(gShader);
    Transform* quadTransform = nullptr;
    GameObject* quadObject = demokit::MakeObject("Flat Quad", quadTransform);
    Material* flatMaterial = NewObject<Material>();
    flatMaterial->SetName("TessellationFlat");
    flatMaterial->SetShader(gFlatShader);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gShader->GetInstanceID(), "globalgamemanagers.assets", kShaderLocalID);
    file.DeclareExternalObject(gFlatShader->GetInstanceID(), "globalgamemanagers.assets", kFlatShaderLocalID);
    const demokit::Node nodes[] = {view, shooter};
    demokit::LevelObjects objects;
    objects.AddNodes(nodes);
    objects.Add({{camera, 3}, {renderSettings, 41}, {lightmapSettings, 42}});
    objects.AddBehaviour(spinner, 13);
    objects.AddMeshObject(meshObject, meshTransform, NewTrianglesMesh(), material);
    objects.AddMeshObject(quadObject, quadTransform, demokit::NewQuadMesh("FlatQuad", kQuad[0], kQuad[1], kQuad[2], kQuad[3], 0.0f, 0),
                          flatMaterial);
    if (!objects.Write(file, [&](int, int64_t id) { return demokit::AddSpinner(file, *spinner, id, spinnerScript, kCaptureFramerate); }))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demotessellation
