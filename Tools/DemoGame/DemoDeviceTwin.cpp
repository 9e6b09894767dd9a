#include "DemoDeviceTwin.h"
#include "DemoKit.h"

#include "DemoD3D11.h"
#include "DemoD3D12.h"
#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/WeldVertexArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/d3d12/Tests/D3D12TestPrograms.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Services/ComputeShader.h"
#include "Shaders/Tinctor/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace demodevicetwin
{
namespace
{
bool gDeviceTwinGame = false;
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 18100;
const int64_t kKernelLocalID = 18101;
const int64_t kShaderLocalID = 18102;

MonoScript* gScript = nullptr;
ComputeShader* gKernel = nullptr;
Shader* gShader = nullptr;
Shader* gProceduralShader = nullptr;
const int64_t kProceduralShaderLocalID = 18103;

// A flat shader: the position given by the GLSL vertex body (which has the object and view-projection
// matrices) and the material's "_Color"; with `withD3D11` a "d3d11 " sub-program of index 0 (vertex)
// and 1 (pixel) before each "glcore " one.
std::string FlatShaderText(const char* name, const char* state, const char* vertexBody, bool withD3D11)
{
    const std::string vp = withD3D11 ? "      SubProgram \"d3d11 \" { GpuProgramIndex 0 }\n" : "";
    const std::string fp = withD3D11 ? "      SubProgram \"d3d11 \" { GpuProgramIndex 1 }\n" : "";
    return std::string("Shader \"") + name + R"(" {
Properties { _Color ("Color", Color) = (1,1,1,1) }
SubShader {
  Tags { "Queue"="Geometry" "RenderType"="Opaque" }
  Pass {
    )" + state + R"(
    Program "vp" {
)" + vp + R"(      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
)" + vertexBody + R"(
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main()
{
    fragColor = _Color;
}
#endif
"
      }
    }
    Program "fp" {
)" + fp + R"(      SubProgram "glcore " { }
    }
  }
}
Fallback Off
}
)";
}

// The strip's shader: the position through the matrices (the demo's "d3d11 " programs compute the
// same).
const char* const kStripVertexGLSL = R"(in vec4 in_POSITION0;
void main()
{
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
})";

// The procedural quad's shader: the corner of vertex id i is ((22 >> i) & 1, (52 >> i) & 1) of the
// quad's rectangle (two triangles of six vertices); its "d3d11 " programs compute the same
// (kQuadVertexText and the demo's "_Color" pixel program) and stand first.
const char* const kQuadVertexGLSL = R"(void main()
{
    vec2 corner = vec2(float((22 >> gl_VertexID) & 1), float((52 >> gl_VertexID) & 1));
    vec2 position = vec2(0.7, -0.1) + corner * vec2(0.6, 0.5);
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * vec4(position, 0.0, 1.0));
})";
const char* const kQuadState = "ZTest Always ZWrite Off Cull Off";
const char* const kQuadShaderName = "Demo/DeviceTwinProcedural";

const char* const kQuadVertexText = R"(vs_4_0
sig_input SV_VertexID 0 v0.x uint
sig_output SV_Position 0 o0.xyzw float
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input_sgv v0.x, vertex_id
dcl_output_siv o0.xyzw, position
dcl_temps 2
ushr r0.x, l(22), v0.x
ushr r0.y, l(52), v0.x
and r0.xy, r0.xyxx, l(1, 1, 0, 0)
utof r0.xy, r0.xyxx
mad r0.xy, r0.xyxx, l(0.6, 0.5, 0.0, 0.0), l(0.7, -0.1, 0.0, 0.0)
mul r1.xyzw, r0.yyyy, cb0[1].xyzw
mad r1.xyzw, cb0[0].xyzw, r0.xxxx, r1.xyzw
add o0.xyzw, r1.xyzw, cb0[3].xyzw
ret
)";

// The kernel for the GL core device at its 4.3 level; its storage blocks and the loose "_Offset"
// are found by the device's reflection when the shader loads.
const char* const kKernelGLSL = R"(#version 430
layout(local_size_x = 8) in;
layout(std430, binding = 0) readonly buffer Input { int inputValues[]; };
layout(std430, binding = 1) writeonly buffer Result { int resultValues[]; };
uniform int _Offset;
void main()
{
    int i = int(gl_GlobalInvocationID.x);
    resultValues[i] = (inputValues[i] ^ (i << 4)) + i * i + _Offset;
}
)";

// The second kernel "CSArgs" writes the quad's draw arguments: 6 vertices, 1 instance, from 0, 0.
const char* const kArgsGLSL = R"(#version 430
layout(local_size_x = 4) in;
layout(std430, binding = 0) writeonly buffer Args { uint args[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    args[i] = i == 0u ? 6u : (i == 1u ? 1u : 0u);
}
)";
const char* const kArgsText = R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_uav_structured u0, 4
dcl_input vThreadID.x
dcl_temps 1
dcl_thread_group 4, 1, 1
ieq r0.x, vThreadID.x, l(0)
ieq r0.y, vThreadID.x, l(1)
movc r0.y, r0.y, l(1), l(0)
movc r0.x, r0.x, l(6), r0.y
store_structured u0.x, vThreadID.x, l(0), r0.x
ret
)";

// The same kernel in Shader Model 5 for Direct3D 12, with the slots a compiler gives it ("$Globals"
// at constant-buffer slot 0, "Input" at shader-resource slot 0, "Result" at unordered-access slot 0).
const std::string kKernelText = D3D12StructuredKernel(R"(ishl r1.x, vThreadID.x, l(4)
xor r0.x, r0.x, r1.x
imad r0.x, vThreadID.x, vThreadID.x, r0.x
)");

ComputeShader* MakeKernel()
{
    ComputeShader* shader = NewObject<ComputeShader>();
    shader->SetName("DemoDeviceTwinKernel");
    ComputeShaderVariant gl;
    gl.targetRenderer = kGfxRendererOpenGLCore;
    gl.targetLevel = kGfxLevelCore43;
    ComputeShaderKernel glKernel;
    glKernel.name = Tinctor::FastPropertyName("CSMain");
    glKernel.code.assign(kKernelGLSL, kKernelGLSL + std::strlen(kKernelGLSL) + 1);
    gl.kernels.push_back(glKernel);
    glKernel.name = Tinctor::FastPropertyName("CSArgs");
    glKernel.code.assign(kArgsGLSL, kArgsGLSL + std::strlen(kArgsGLSL) + 1);
    gl.kernels.push_back(glKernel);
    shader->GetVariants().push_back(gl);
    // Renderer 18: "Args" at unordered-access slot 0, groups of 4.
    ComputeShaderVariant d3d = demod3d12::BufferKernelVariant(kKernelText.c_str());
    ComputeShaderKernel args;
    args.name = Tinctor::FastPropertyName("CSArgs");
    ComputeShaderResource out;
    out.name = out.generatedName = Tinctor::FastPropertyName("Args");
    out.bindPoint = 0;
    args.outBuffers = {out};
    args.code = demod3d11::AssembleOrAbort(kArgsText);
    args.threadGroupSize[0] = 4;
    args.threadGroupSize[1] = args.threadGroupSize[2] = 1;
    d3d.kernels.push_back(args);
    shader->GetVariants().push_back(d3d);
    return shader;
}

Shader* MakeShader()
{
    // The demo's "d3d9 " and "d3d11 " sub-programs are added when the shader is written, and then
    // put first (PrepareShaderForDeviceTwin).
    Shader* shader = NewObject<Shader>();
    shader->SetName("DemoDeviceTwinFlat");
    shader->SetScriptDirect(FlatShaderText("Demo/DeviceTwinFlat", "Cull Off", kStripVertexGLSL, false).c_str());
    return shader;
}

Shader* MakeProceduralShader()
{
    Shader* shader = NewObject<Shader>();
    shader->SetName("DemoDeviceTwinProcedural");
    shader->SetScriptDirect(FlatShaderText(kQuadShaderName, kQuadState, kQuadVertexGLSL, false).c_str());
    return shader;
}

// A strip of nine rows of two vertices (x -halfWidth and halfWidth, y 0 to 1.6 in steps of 0.2) facing
// -z, with the bone influences `weigh` gives for a height (the heaviest first), the bind poses, and
// tangents along +x when asked.
Mesh* MakeSkinnedStrip(const char* name, float halfWidth, const std::function<BoneInfluence(float)>& weigh,
                       const std::vector<Matrix4x4f>& bindposes, bool tangents)
{
    const int rows = 9;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangentValues;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
    std::vector<BoneInfluence> influences;
    for (int row = 0; row < rows; ++row)
        for (int side = 0; side < 2; ++side)
        {
            const float x = side == 0 ? -halfWidth : halfWidth, y = 0.2f * static_cast<float>(row);
            positions.emplace_back(x, y, 0.0f);
            normals.emplace_back(0.0f, 0.0f, -1.0f);
            tangentValues.emplace_back(1.0f, 0.0f, 0.0f, 1.0f);
            uvs.insert(uvs.end(), {static_cast<float>(side), y / 1.6f});
            influences.push_back(weigh(y));
        }
    for (int row = 0; row + 1 < rows; ++row)
    {
        const uint16_t a = static_cast<uint16_t>(row * 2), b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + 2),
                       d = static_cast<uint16_t>(a + 3);
        indices.insert(indices.end(), {a, c, d, a, d, b});
    }
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    if (tangents)
        mesh->SetTangents(tangentValues.data(), tangentValues.size());
    mesh->SetUv(0, uvs.data(), 2, positions.size());
    mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    mesh->SetBoneWeights(influences.data(), influences.size());
    mesh->SetBindposes(bindposes.data(), bindposes.size());
    mesh->SetIsReadable(false);
    return mesh;
}

// The strip: 0.6 wide; the second bone's weight rises from 0 at y 0.6 to 1 at y 1.4 (the joint stands
// at y 1).
Mesh* MakeStripMesh()
{
    Matrix4x4f joint;
    joint.SetTranslate(Vector3f(0.0f, -1.0f, 0.0f));
    return MakeSkinnedStrip(
        "DeviceTwinStrip", 0.3f,
        [](float y) {
            const float second = std::clamp((y - 0.6f) / 0.8f, 0.0f, 1.0f);
            BoneInfluence influence = {};
            const bool secondHeavier = second > 0.5f;
            influence.weight[0] = secondHeavier ? second : 1.0f - second;
            influence.weight[1] = secondHeavier ? 1.0f - second : second;
            influence.boneIndex[0] = secondHeavier ? 1 : 0;
            influence.boneIndex[1] = secondHeavier ? 0 : 1;
            return influence;
        },
        {Matrix4x4f::identity, joint}, false);
}

// The chain: four bones a vertex (ChainWeights), tangents; bone k's bind pose undoes its rest height.
Mesh* MakeChainMesh()
{
    std::vector<Matrix4x4f> bindposes(4);
    float height = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        height += kChainJointY[k];
        bindposes[size_t(k)].SetTranslate(Vector3f(0.0f, -height, 0.0f));
    }
    return MakeSkinnedStrip(
        "DeviceTwinChain", kChainHalfWidth,
        [](float y) {
            float weights[4];
            ChainWeights(y, weights);
            int order[4] = {0, 1, 2, 3};
            std::stable_sort(order, order + 4, [&](int a, int b) { return weights[a] > weights[b]; });
            BoneInfluence influence = {};
            for (int k = 0; k < 4; ++k)
            {
                influence.weight[k] = weights[order[k]];
                influence.boneIndex[k] = order[k];
            }
            return influence;
        },
        bindposes, true);
}

// The script's serialized field: the kernel asset.
struct TwinFields
{
    static const char* GetTypeString() { return "DemoDeviceTwin"; }
    PPtr<ComputeShader> kernel;
    PPtr<Material> procedural;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(kernel);
        TRANSFER(procedural);
    }
};

using demokit::MakeNode;
using demokit::Node;

// A skinned object: a chain of bones (bone 0 the root at `origin`, bone k a child of bone k - 1 at
// jointY[k] above it, turned by degrees[k] about z), the root carrying the renderer of the mesh with a
// flat material of the colour; `quality` the bones a vertex (0: the quality settings').
struct SkinnedObject
{
    std::vector<Node> bones;
    SkinnedMeshRenderer* renderer;
    Mesh* mesh;
    Material* material;
};
SkinnedObject MakeSkinnedObject(const char* name, const Vector3f& origin, const float* jointY, const float* degrees, int count, Mesh* mesh,
                                const float* colour, int quality)
{
    SkinnedObject object;
    for (int k = 0; k < count; ++k)
    {
        const std::string boneName = k == 0 ? std::string(name) : std::string(name) + " Bone " + std::to_string(k);
        Node bone = MakeNode<Transform>(boneName.c_str(), k == 0 ? origin : Vector3f(0.0f, jointY[k], 0.0f));
        if (k > 0)
            bone.transform->SetParent(object.bones.back().transform, Transform::kLocalPositionStays);
        const float half = degrees[k] * 3.14159265358979323846f / 360.0f;
        bone.transform->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        object.bones.push_back(bone);
    }
    object.mesh = mesh;
    object.material = NewObject<Material>();
    object.material->SetName(mesh->GetName());
    object.material->SetShader(gShader);
    object.material->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(colour[0], colour[1], colour[2], 1.0f);
    object.renderer = NewObject<SkinnedMeshRenderer>();
    GameObject::AddComponentInternal(*object.bones[0].gameObject, object.renderer);
    dynamic_array<PPtr<Transform> > bones;
    for (const Node& bone : object.bones)
        bones.push_back(PPtr<Transform>(bone.transform));
    object.renderer->Setup(mesh, bones);
    object.renderer->SetRootBone(PPtr<Transform>(object.bones[0].transform));
    object.renderer->SetQuality(quality);
    object.renderer->SetMaterialCount(1);
    object.renderer->SetMaterial(PPtr<Material>(object.material), 0);
    return object;
}
}  // namespace

void SetDeviceTwinGame(bool on) { gDeviceTwinGame = on; }

std::string WithD3D11First(const std::string& text)
{
    const std::string d3d11 = "SubProgram \"d3d11 \" {", glcore = "SubProgram \"glcore \" {";
    std::string result = text;
    size_t from = 0;
    for (size_t at = result.find(d3d11, from); at != std::string::npos; at = result.find(d3d11, from))
    {
        const size_t end = demod3d12::BlockEnd(result, result.find('{', at));
        const size_t before = result.rfind(glcore, at);
        if (end == std::string::npos || before == std::string::npos)
            break;
        const std::string block = result.substr(at, end - at);
        // The block and the blanks before it go; it comes back in front of the "glcore " block.
        const size_t cut = result.find_last_not_of(" \t\n", at - 1) + 1;
        result.erase(cut, end - cut);
        const std::string moved = block + "\n      ";
        result.insert(before, moved);
        from = cut + moved.size();
    }
    return result;
}

void PrepareShaderForDeviceTwin(Shader& shader)
{
    if (!gDeviceTwinGame)
        return;
    // The procedural quad's shader has programs of its own in place of the demo's.
    if (&shader == gProceduralShader)
    {
        static const std::vector<uint8_t> vertex = demod3d11::AssembleOrAbort(kQuadVertexText);
        demod3d11::SetProgramBlob(shader, FlatShaderText(kQuadShaderName, kQuadState, kQuadVertexGLSL, true),
                                  {demod3d11::VertexIdProgramRecord(vertex), demod3d11::ColorPixelProgramRecord()});
        return;
    }
    shader.SetScriptDirect(WithD3D11First(shader.GetScript().c_str()).c_str());
}
bool IsDeviceTwinGame() { return gDeviceTwinGame; }

void AddDeviceTwinAssets(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::NewScript("DemoDeviceTwin");
    gKernel = MakeKernel();
    gShader = MakeShader();
    gProceduralShader = MakeProceduralShader();
    const std::pair<Object*, int64_t> assets[] = {
        {gScript, kScriptLocalID}, {gKernel, kKernelLocalID}, {gShader, kShaderLocalID}, {gProceduralShader, kProceduralShaderLocalID}};
    for (const auto& [object, id] : assets)
    {
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
        managerAssets.DeclareLocalObject(object->GetInstanceID(), id);
    }
    managerAssets.Add(*gScript, kScriptLocalID);
    managerAssets.Add(*gKernel, kKernelLocalID);
    managerAssets.Add(*gShader, kShaderLocalID);
    managerAssets.Add(*gProceduralShader, kProceduralShaderLocalID);
}

void AddDeviceTwinRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
    managers.DeclareExternalObject(gKernel->GetInstanceID(), kManagerAssetsFile, kKernelLocalID);
    managers.DeclareExternalObject(gShader->GetInstanceID(), kManagerAssetsFile, kShaderLocalID);
    managers.DeclareExternalObject(gProceduralShader->GetInstanceID(), kManagerAssetsFile, kProceduralShaderLocalID);
}

bool WriteDeviceTwinLevel0(const std::string& folder)
{
    // The camera looks down +z at the strip, which stands at the origin: two units of height in view.
    Node view = MakeNode<Transform>("Main Camera", Vector3f(0.0f, 0.8f, -5.0f));
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f), 1.0f, 0.3f, 20.0f);
    MonoBehaviour* script = demokit::AddBehaviour(*view.gameObject, *gScript);

    const float stripJoints[2] = {0.0f, 1.0f}, stripDegrees[2] = {0.0f, kBendDegrees};
    const SkinnedObject strip = MakeSkinnedObject("Twin Strip", Vector3f(0.0f, 0.0f, 0.0f), stripJoints, stripDegrees, 2, MakeStripMesh(),
                                                  kStripColor, 0);
    const SkinnedObject chain = MakeSkinnedObject("Twin Chain", Vector3f(kChainOrigin[0], kChainOrigin[1], kChainOrigin[2]), kChainJointY,
                                                  kChainDegrees, 4, MakeChainMesh(), kChainColor, 4);
    Material* quad = NewObject<Material>();
    quad->SetName("DeviceTwinQuad");
    quad->SetShader(gProceduralShader);
    quad->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(kQuadColor[0], kQuadColor[1], kQuadColor[2], 1.0f);

    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    // Each object is streamed as its own class, in the order of its local id; the script is added
    // with its fields.
    demokit::LevelObjects objects;
    objects.Add(view.gameObject, view.transform, camera);
    objects.AddBehaviour(script);
    for (const SkinnedObject* object : {&strip, &chain})
    {
        for (const Node& bone : object->bones)
        {
            objects.Add(bone.gameObject, bone.transform);
            if (&bone == &object->bones.front())
                objects.Add(object->renderer);
        }
        objects.Add(object->mesh, object->material);
    }
    objects.Add(quad, renderSettings, lightmapSettings);
    DemoFileWriter file;
    file.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    file.DeclareExternalObject(gKernel->GetInstanceID(), kManagerAssetsFile, kKernelLocalID);
    file.DeclareExternalObject(gShader->GetInstanceID(), kManagerAssetsFile, kShaderLocalID);
    file.DeclareExternalObject(gProceduralShader->GetInstanceID(), kManagerAssetsFile, kProceduralShaderLocalID);
    TwinFields fields;
    fields.kernel = PPtr<ComputeShader>(gKernel);
    fields.procedural = PPtr<Material>(quad);
    const bool written = objects.Write(file, [&](int, int64_t id) {
        return demokit::AddScriptBehaviour(file, *script, id, *gScript, "DemoDeviceTwin", &fields);
    });
    return written && file.WriteFile(folder + "/level0");
}
}  // namespace demodevicetwin
