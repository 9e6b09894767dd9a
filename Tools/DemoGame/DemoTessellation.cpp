/*
 * Generates the assets of a tessellation test scene: GLSL texts put together from the header's
 * constants, and a level that draws one mesh shape through three of them. For each case ShaderText
 * joins the control stage from HullBlock to the evaluation code from PlaceVertex; both take the
 * same control point count, since the evaluation indexes what the control stage wrote. AddShader
 * builds the shaders and keeps them in file-level pointers. WriteTessellationLevel0 reads those
 * pointers, so it has to run after AddShader.
 */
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
// Entry i of the ids, the names, gShaders and the header's case arrays all belong to one case, so
// they change together. The flat shader's 19621 lies between the first two ids: the three do not
// run on from each other.
const int64_t kShaderLocalIDs[3] = {19620, 19622, 19623}, kFlatShaderLocalID = 19621;
const char* const kShaderNames[3] = {"Demo/Tessellated", "Demo/TessellatedCubic", "Demo/TessellatedApex"};
Shader* gShaders[3] = {};
Shader* gFlatShader = nullptr;

// Fixed notation keeps a decimal point in the text, so GLSL reads a float: 0.5 becomes "0.500000"
// and -0.35 becomes "-0.350000".
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", double(v));
    return text;
}

// The control stage of each case: the fixed levels, and the control points it writes from the
// triangle it reads.
std::string HullBlock(int controlPoints)
{
    // Each branch writes the body that runs once per output point, with gl_InvocationID going from
    // 0 to controlPoints - 1; the weights table therefore needs an entry for each of its 10
    // points. For point 3 the weights (2, 1, 0) / 3 give two thirds of corner 0 and one third of
    // corner 1, then kEdgeBulge moves it 0.6 of its offset from the centre further out. The apex
    // adds 0.0 in w, so that the position's w stays as it was.
    std::string points;
    if (controlPoints == 3)
        points = "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n";
    else if (controlPoints == 10)
        // b300 b030 b003, b210 b120 b021 b012 b102 b201, b111: the point of each weight triple over
        // three, moved away from the centre on the edges, by the shift at the centre.
        points = R"(    const vec3 weights[10] = vec3[10](vec3(3, 0, 0), vec3(0, 3, 0), vec3(0, 0, 3), vec3(2, 1, 0), vec3(1, 2, 0),
                                      vec3(0, 2, 1), vec3(0, 1, 2), vec3(1, 0, 2), vec3(2, 0, 1), vec3(1, 1, 1));
    vec3 w = weights[gl_InvocationID] / 3.0;
    vec4 centre = (gl_in[0].gl_Position + gl_in[1].gl_Position + gl_in[2].gl_Position) / 3.0;
    vec4 p = w.x * gl_in[0].gl_Position + w.y * gl_in[1].gl_Position + w.z * gl_in[2].gl_Position;
    if (gl_InvocationID == 9)
        p.xy += vec2()" + Number(kCentreShift[0]) + ", " + Number(kCentreShift[1]) + R"();
    else if (gl_InvocationID >= 3)
        p.xyz += )" + Number(kEdgeBulge) + R"( * (p.xyz - centre.xyz);
    gl_out[gl_InvocationID].gl_Position = p;
)";
    else
        // The corners, then the apex over the centre.
        points = R"(    vec4 centre = (gl_in[0].gl_Position + gl_in[1].gl_Position + gl_in[2].gl_Position) / 3.0;
    gl_out[gl_InvocationID].gl_Position = gl_InvocationID < 3 ? gl_in[gl_InvocationID].gl_Position
                                                              : centre + vec4()" + Number(kApexShift[0]) + ", " + Number(kApexShift[1]) + R"(, 0.0, 0.0);
)";
    // The output count is declared here and may differ from the three points read. The levels
    // belong to the whole patch, so one invocation is enough to write them. Level 2 on the outside
    // gives each edge a midpoint and level 2 inside gives one centre vertex: 7 vertices in all.
    return "#ifdef HULL\nlayout(vertices = " + std::to_string(controlPoints) + ") out;\nvoid main()\n{\n" + points + R"(    if (gl_InvocationID == 0)
    {
        gl_TessLevelOuter[0] = 2.0;
        gl_TessLevelOuter[1] = 2.0;
        gl_TessLevelOuter[2] = 2.0;
        gl_TessLevelInner[0] = 2.0;
    }
}
#endif
)";
}

// Where the evaluation stage of each case places the vertex of tessellation coordinate t.
std::string PlaceVertex(int controlPoints)
{
    // At an edge midpoint t = (0.5, 0.5, 0) the factor 4(uv + vw + wu) is 1, so the vertex moves
    // by kBulge, half its offset. At the centre the factor is 4/3, but p - centre is zero there,
    // so the centre vertex stays in place.
    if (controlPoints == 3)
        return R"(    vec4 p = t.x * gl_in[0].gl_Position + t.y * gl_in[1].gl_Position + t.z * gl_in[2].gl_Position;
    vec3 centre = (gl_in[0].gl_Position.xyz + gl_in[1].gl_Position.xyz + gl_in[2].gl_Position.xyz) / 3.0;
    p.xyz += )" + Number(kBulge) + R"( * 4.0 * (t.x * t.y + t.y * t.z + t.z * t.x) * (p.xyz - centre);
)";
    // The gl_in order has to match the weights table in HullBlock: point 3 is (2, 1, 0) and goes
    // with u * u * v. The factors 1, 3 and 6 make the weights sum to 1. At the centre (u = v = w =
    // 1/3) point 9 weighs 6/27, so that vertex moves by 2/9 of kCentreShift, the edge bulges
    // cancelling out. An edge midpoint weighs its two edge points 3/8 each and moves by 0.45 of
    // its offset.
    if (controlPoints == 10)
        return R"(    float u = t.x, v = t.y, w = t.z;
    vec4 p = u * u * u * gl_in[0].gl_Position + v * v * v * gl_in[1].gl_Position + w * w * w * gl_in[2].gl_Position
           + 3.0 * (u * u * v * gl_in[3].gl_Position + u * v * v * gl_in[4].gl_Position + v * v * w * gl_in[5].gl_Position
                    + v * w * w * gl_in[6].gl_Position + u * w * w * gl_in[7].gl_Position + u * u * w * gl_in[8].gl_Position)
           + 6.0 * u * v * w * gl_in[9].gl_Position;
)";
    // The product 27uvw is 0 along every edge and 1 at the centre, so of the generated vertices
    // only the centre one moves, and it lands on the apex: (-0.3, 0.45) from where it was.
    return R"(    vec4 p = t.x * gl_in[0].gl_Position + t.y * gl_in[1].gl_Position + t.z * gl_in[2].gl_Position;
    vec4 centre = (gl_in[0].gl_Position + gl_in[1].gl_Position + gl_in[2].gl_Position) / 3.0;
    p.xyz += 27.0 * t.x * t.y * t.z * (gl_in[3].gl_Position.xyz - centre.xyz);
)";
}

// The vertex stage hands the object-space corners on; the control stage sets the fixed levels and
// writes its control points; the evaluation stage places each generated vertex (PlaceVertex),
// colours it by its coordinate and projects it.
std::string ShaderText(int index)
{
    // One count feeds both stages, so they cannot disagree. Both helpers treat a count other than
    // 3 and 10 as the four-point case.
    const int controlPoints = kCaseControlPoints[index];
    const std::string glsl = std::string(R"(#ifdef VERTEX
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
)") + HullBlock(controlPoints) + R"(#ifdef DOMAIN
layout(triangles, equal_spacing, ccw) in;
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
out vec4 color;
void main()
{
    vec3 t = gl_TessCoord;
)" + PlaceVertex(controlPoints) + R"(    color = vec4(t, 1.0);
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * p);
}
#endif
#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)";
    // GLSL wants the version line before any other code, so it goes ahead of the stage blocks;
    // tessellation stages are core from 4.00 on. The whole program sits inside a quoted string, so
    // the GLSL must not hold a double quote.
    const std::string subProgram = "      SubProgram \"glcore \" {\n        \"#version 410\n" + glsl + "\"\n      }\n";
    // The mesh's two triangles wind opposite ways, the first counter-clockwise and the second
    // clockwise; with culling off both are drawn.
    return demokit::ShaderText(kShaderNames[index], "", R"(Tags { "RenderType"="Opaque" })", demokit::GLCorePass("Cull Off", subProgram));
}

// The triangles share no vertices: corner c of triangle t is vertex t * 3 + c, so the last corner
// of the second is 5 and the index list simply counts from 0 to 5. The bounds come last because
// they are taken from the positions.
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

// Nothing else here reads the switch except its getter; whether to call AddShader and the level
// writer is left to the caller.
void SetTessellationGame(bool on) { gTessellationGame = on; }
bool IsTessellationGame() { return gTessellationGame; }

void AddShader(PreloadData& preload, DemoFileWriter& managerAssets)
{
    for (int i = 0; i < 3; ++i)
        gShaders[i] = demokit::AddManagerShader(kShaderNames[i], ShaderText(i).c_str(), kShaderLocalIDs[i], preload, managerAssets);
    // With colours from 0 to 1 the text takes 112 characters, well within the buffer; snprintf
    // would cut a longer one short.
    char fragment[160];
    std::snprintf(fragment, sizeof(fragment), "#ifdef FRAGMENT\nout vec4 fragColor;\nvoid main() { fragColor = vec4(%.6f, %.6f, %.6f, 1.0); }\n#endif\n",
                  double(kQuadColor[0]), double(kQuadColor[1]), double(kQuadColor[2]));
    const std::string flat = demokit::ShaderText("Demo/TessellationFlat", "", R"(Tags { "RenderType"="Opaque" })",
                                                 demokit::GLCorePass("Cull Off", demokit::GLCoreSubProgram(std::string(demoglsl::kPositionVertexStage) + fragment)));
    gFlatShader = demokit::AddManagerShader("Demo/TessellationFlat", flat.c_str(), kFlatShaderLocalID, preload, managerAssets);
}

// Builds the objects in memory first, then declares the assets that live in other files, gives the
// level's objects their ids and writes them. Returns false if either writing step fails.
bool WriteTessellationLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID)
{
    demokit::Node view = demokit::MakeNode<Transform>("Main Camera", Vector3f(0.0f, 0.0f, -10.0f));
    // A half-height of 2.5 at 960 x 200 shows x from -12 to 12. The outer objects stand at -8 and
    // 8 and their corners reach 3.4 further at most, to 11.4.
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(0, 0, 0, 1), kCameraSize, 0.3f, 100.0f);
    demokit::Node shooter = demokit::MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);
    Material* materials[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        materials[i] = NewObject<Material>();
        // Skips the five characters of "Demo/", so "Demo/TessellatedCubic" names its material
        // "TessellatedCubic".
        materials[i]->SetName(kShaderNames[i] + 5);
        materials[i]->SetShader(gShaders[i]);
    }
    Transform* quadTransform = nullptr;
    GameObject* quadObject = demokit::MakeObject("Flat Quad", quadTransform);
    Material* flatMaterial = NewObject<Material>();
    flatMaterial->SetName("TessellationFlat");
    flatMaterial->SetShader(gFlatShader);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    // These ids must be the ones AddShader registered the shaders under, as the materials refer to
    // them across files.
    for (int i = 0; i < 3; ++i)
        file.DeclareExternalObject(gShaders[i]->GetInstanceID(), "globalgamemanagers.assets", kShaderLocalIDs[i]);
    file.DeclareExternalObject(gFlatShader->GetInstanceID(), "globalgamemanagers.assets", kFlatShaderLocalID);
    const demokit::Node nodes[] = {view, shooter};
    demokit::LevelObjects objects;
    objects.AddNodes(nodes);
    // Ids must not collide within the level. Component ids follow the node order in tens: the
    // camera on the first node has 3, the spinner on the second 13.
    objects.Add({{camera, 3}, {renderSettings, 41}, {lightmapSettings, 42}});
    objects.AddBehaviour(spinner, 13);
    const char* const objectNames[3] = {"Tessellated Triangles", "Cubic Triangles", "Apex Triangles"};
    for (int i = 0; i < 3; ++i)
    {
        Transform* meshTransform = nullptr;
        GameObject* meshObject = demokit::MakeObject(objectNames[i], meshTransform);
        meshTransform->SetLocalPosition(Vector3f(kCaseOffsets[i], 0.0f, 0.0f));
        objects.AddMeshObject(meshObject, meshTransform, NewTrianglesMesh(), materials[i]);
    }
    // The quad needs no offset, its corners being given in world units: at 40 pixels a unit it
    // covers x 464 to 494 and y 176 to 194, counted from the lower left.
    objects.AddMeshObject(quadObject, quadTransform, demokit::NewQuadMesh("FlatQuad", kQuad[0], kQuad[1], kQuad[2], kQuad[3], 0.0f, 0),
                          flatMaterial);
    if (!objects.Write(file, [&](int, int64_t id) { return demokit::AddSpinner(file, *spinner, id, spinnerScript, kCaptureFramerate); }))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demotessellation
