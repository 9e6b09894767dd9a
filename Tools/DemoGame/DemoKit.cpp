/*
 * Builds engine objects in memory and streams them into the demo's files through DemoFileWriter,
 * and puts together the shader texts the games use. A scene's objects are all declared under their
 * local ids before the first is added, so that a reference to an object written later can already
 * be resolved. A script's type is registered before its component is added, because the component
 * carries the type index. The shaders noted by ListShippedShaders are kept between calls until
 * RegisterShippedShaders reads them.
 */
#include "DemoKit.h"

#include "DemoFileWriter.h"
#include "Rendering/Lighting/LightProbes.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace demokit
{
ManagerAssets& Shared()
{
    static ManagerAssets assets;
    return assets;
}

MonoScript* NewScript(const char* name)
{
    MonoScript* script = NewObject<MonoScript>();
    script->SetName(name);
    script->Init(name, "", "Assembly-CSharp.dll");
    return script;
}

MonoScript* AddManagerScript(const char* name, int64_t localID, PreloadData& preload, DemoFileWriter& managerAssets)
{
    MonoScript* script = NewScript(name);
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(script->GetInstanceID()));
    managerAssets.DeclareLocalObject(script->GetInstanceID(), localID);
    managerAssets.Add(*script, localID);
    return script;
}

Shader* AddManagerShader(const char* name, const char* text, int64_t localID, PreloadData& preload, DemoFileWriter& managerAssets)
{
    Shader* shader = NewObject<Shader>();
    shader->SetName(name);
    shader->SetScriptDirect(text);
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(shader->GetInstanceID()));
    managerAssets.DeclareLocalObject(shader->GetInstanceID(), localID);
    managerAssets.Add(*shader, localID);
    return shader;
}

namespace
{
struct ShippedShader
{
    int instanceID;
    std::string fileName;
    int64_t localID;
};
std::vector<ShippedShader>& ShippedShaders()
{
    static std::vector<ShippedShader> shaders;
    return shaders;
}

// The name a shader text declares (Shader "Name" { ...), past leading space and line comments;
// empty when the text does not start so. The tool does not parse shaders itself.
std::string DeclaredShaderName(const std::string& text)
{
    // For example, with a first line "// a" followed by Shader "Demo/X", the first pass finds the
    // comment at 0 and moves to the line break at 4, and the second stops at the S at 5. The
    // opening quote is at 12 and the result is Demo/X.
    size_t at = 0;
    for (;;)
    {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos)
            return std::string();
        if (text.compare(at, 2, "//") != 0)
            break;
        // A comment with no line break after it gives npos, from which the next search finds
        // nothing either, so the function returns an empty name.
        at = text.find('\n', at);
    }
    if (text.compare(at, 6, "Shader") != 0)
        return std::string();
    const size_t open = text.find_first_not_of(" \t\r\n", at + 6);
    if (open == std::string::npos || text[open] != '"')
        return std::string();
    const size_t close = text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}
}  // namespace

// Keeps the instance ids and not the shaders themselves, so the objects must still be alive when
// RegisterShippedShaders looks them up.
void ListShippedShaders(const DemoFileWriter& file, const char* fileName)
{
    for (const DemoFileWriter::ShaderEntry& entry : file.GetShaders())
        ShippedShaders().push_back(ShippedShader{entry.instanceID, fileName, entry.localID});
}

// Names each noted shader in the mapper and tells the managers' file where it is stored. A shader
// the mapper already has, an id that no longer leads to a Shader and a text without a readable
// name are passed over. When two shaders declare the same name the first listed keeps it, and the
// second is neither named nor declared.
void RegisterShippedShaders(ScriptMapper& mapper, DemoFileWriter& managers)
{
    for (const ShippedShader& shipped : ShippedShaders())
    {
        if (mapper.GetShaders().GetObjectToName().count(PPtr<Shader>::FromInstanceID(shipped.instanceID)) != 0)
            continue;
        Shader* shader = dynamic_cast<Shader*>(Object::IDToPointer(shipped.instanceID));
        if (shader == nullptr)
            continue;
        const std::string name = DeclaredShaderName(std::string(shader->GetScript().c_str(), shader->GetScript().size()));
        if (name.empty() || mapper.FindShader(name.c_str()) != nullptr)
            continue;
        mapper.AddBuiltinShader(name.c_str(), shipped.instanceID);
        managers.DeclareExternalObject(shipped.instanceID, shipped.fileName.c_str(), shipped.localID);
    }
}

void ListRuntimeScript(MonoManager& mono, DemoFileWriter& managers, MonoScript& script, const char* managerAssets, int64_t localID)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(script.GetInstanceID());
    managers.DeclareExternalObject(script.GetInstanceID(), managerAssets, localID);
}

bool AddScriptType(DemoFileWriter& file, MonoScript& script, const char* className, int16_t& type)
{
    // Read before registering, since the next registration takes this index; no other type may be
    // registered in between.
    type = file.NextScriptTypeIndex();
    return file.AddScriptType(script.GetInstanceID(), className);
}

bool AddScriptTypes(DemoFileWriter& file, MonoScript* const* scripts, const char* const* classNames, int count, int16_t* types)
{
    for (int i = 0; i < count; ++i)
        if (!AddScriptType(file, *scripts[i], classNames[i], types[i]))
            return false;
    return true;
}

bool AddScriptBehaviour(DemoFileWriter& file, MonoBehaviour& behaviour, int64_t localID, MonoScript& script, const char* className)
{
    int16_t type = 0;
    if (!AddScriptType(file, script, className, type))
        return false;
    file.AddScriptComponent(behaviour, localID, type);
    return true;
}

// Numbering carries on from the last object added: after one with id 50 the next gets 51. Ids
// given by hand must therefore rise, or a later automatic id could repeat one in use.
void LevelObjects::Add(At&& object)
{
    m_NextLocalID = object.localID + 1;
    m_Objects.push_back(std::move(object));
}

void LevelObjects::Add(std::initializer_list<At> objects)
{
    for (const At& object : objects)
        Add(At(object));
}

void LevelObjects::AddBehaviour(MonoBehaviour* behaviour) { AddBehaviour(behaviour, m_NextLocalID); }

void LevelObjects::AddBehaviour(MonoBehaviour* behaviour, int64_t localID)
{
    At at(behaviour, localID);
    // Having no writer is how Write recognises a behaviour, whose type and fields only the caller
    // knows.
    at.write = nullptr;
    Add(std::move(at));
}

// Lists the object, transform, filter, renderer, mesh and material, so one call uses six local
// ids. The mesh and material become new entries each time, so one that is already listed must not
// be passed again. Streaming waits for Write, so the returned renderer can still be changed until
// then.
MeshRenderer* LevelObjects::AddMeshObject(GameObject* go, Transform* transform, Mesh* mesh, Material* material)
{
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*go, filter);
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*go, renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    Add(go, transform, filter, renderer, mesh, material);
    return renderer;
}

// The first pass gives every object its id, because objects and their components refer to each
// other. In the second the callback's number counts behaviours only: for an object, a transform, a
// camera and two behaviours it is called with 0 and 1. A false from it stops the writing with the
// earlier objects already added to the file.
bool LevelObjects::Write(DemoFileWriter& file, const std::function<bool(int behaviour, int64_t localID)>& writeBehaviour) const
{
    for (const At& object : m_Objects)
        file.DeclareLocalObject(object.object->GetInstanceID(), object.localID);
    int behaviour = 0;
    for (const At& object : m_Objects)
    {
        if (object.write)
            object.write(file, object.localID);
        else if (!writeBehaviour(behaviour++, object.localID))
            return false;
    }
    return true;
}

GameObject* MakeObject(const char* name, Transform*& transform)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    return go;
}

MonoBehaviour* AddBehaviour(GameObject& gameObject, MonoScript& script)
{
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(script.GetInstanceID()));
    GameObject::AddComponentInternal(gameObject, behaviour);
    return behaviour;
}

// The corners run lower left, lower right, upper right, upper left. The triangles 0-2-1 and 0-3-2
// turn clockwise for a viewer looking along +z, which agrees with the normals towards -z. This
// needs l < r and b < t, as swapping one pair reverses the turn. Each of the uvSets channels gets
// the same coordinates, and 0 leaves the mesh without any.
Mesh* NewQuadMesh(const char* name, float l, float b, float r, float t, float z, int uvSets)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(name);
    const Vector3f positions[4] = {Vector3f(l, b, z), Vector3f(r, b, z), Vector3f(r, t, z), Vector3f(l, t, z)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    for (int set = 0; set < uvSets; ++set)
        mesh->SetUv(set, uvs, 2, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

namespace
{
Camera* NewOrthographicCamera(const ColorRGBAf& background, float size)
{
    Camera* camera = NewObject<Camera>();
    // Reset comes first, as it puts the defaults in place that the calls below then replace.
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(background);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(size);
    return camera;
}
}  // namespace

Camera* AddOrthographicCamera(GameObject& gameObject, const ColorRGBAf& background, float size)
{
    Camera* camera = NewOrthographicCamera(background, size);
    GameObject::AddComponentInternal(gameObject, camera);
    return camera;
}

Camera* AddOrthographicCamera(GameObject& gameObject, const ColorRGBAf& background, float size, float nearClip, float farClip)
{
    Camera* camera = NewOrthographicCamera(background, size);
    camera->SetNear(nearClip);
    camera->SetFar(farClip);
    GameObject::AddComponentInternal(gameObject, camera);
    return camera;
}

SceneSettings NewSceneSettings()
{
    SceneSettings settings{NewObject<RenderSettings>(), nullptr};
    settings.render->Reset();
    settings.lightmap = NewObject<LightmapSettings>();
    settings.lightmap->Reset();
    return settings;
}

bool AddSpinner(DemoFileWriter& file, MonoBehaviour& spinner, int64_t localID, MonoScript& spinnerScript, int captureFramerate)
{
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    return AddScriptBehaviour(file, spinner, localID, spinnerScript, "DemoSpinner", &fields);
}

// The camera has the fixed id 3 and the settings 101 and 102, so the nodes and both script ids
// must stay clear of these. The behaviour passed as script is declared but not added: its type and
// fields are left to the caller, as is writing the file.
bool AddCameraScene(DemoFileWriter& file, const std::vector<Node>& nodes, Camera& camera, MonoBehaviour& script, int64_t scriptLocalID,
                    MonoBehaviour& spinner, int64_t spinnerLocalID, MonoScript& spinnerScript, int captureFramerate)
{
    const auto [renderSettings, lightmapSettings] = NewSceneSettings();
    DeclareNodes(file, nodes);
    file.DeclareLocalObject(camera.GetInstanceID(), 3);
    file.DeclareLocalObject(script.GetInstanceID(), scriptLocalID);
    file.DeclareLocalObject(spinner.GetInstanceID(), spinnerLocalID);
    file.DeclareLocalObject(renderSettings->GetInstanceID(), 101);
    file.DeclareLocalObject(lightmapSettings->GetInstanceID(), 102);
    AddNodes(file, nodes);
    file.Add(camera, 3);
    file.Add(*renderSettings, 101);
    file.Add(*lightmapSettings, 102);
    return AddSpinner(file, spinner, spinnerLocalID, spinnerScript, captureFramerate);
}

// Takes three ids in a row: with firstLocalID 10 the object is 10, its transform 11 and the
// behaviour 12. The script's object name serves as the class name, which holds for scripts made by
// NewScript.
bool AddScriptObject(DemoFileWriter& file, const char* name, MonoScript& script, const char* managerAssets, int64_t scriptLocalID,
                     int64_t firstLocalID)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    MonoBehaviour* behaviour = AddBehaviour(*go, script);
    file.DeclareExternalObject(script.GetInstanceID(), managerAssets, scriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), firstLocalID);
    file.DeclareLocalObject(transform->GetInstanceID(), firstLocalID + 1);
    file.DeclareLocalObject(behaviour->GetInstanceID(), firstLocalID + 2);
    const int16_t type = file.NextScriptTypeIndex();
    if (!file.AddScriptType(script.GetInstanceID(), script.GetName()))
        return false;
    file.Add(*go, firstLocalID);
    file.Add(*transform, firstLocalID + 1);
    file.AddScriptComponent(*behaviour, firstLocalID + 2, type);
    return true;
}

// The keywords pointer must not be null, since its first character decides whether a keyword line
// is written. The GLSL ends up between double quotes and so may not contain one.
std::string GLCoreSubProgram(const std::string& glsl, const char* keywords)
{
    std::string text = "      SubProgram \"glcore \" {\n";
    if (*keywords)
        text += std::string("        ") + keywords + "\n";
    return text + "        \"#version 330\n" + glsl + "\"\n      }\n";
}

std::string GLCorePass(const std::string& state, const std::string& subPrograms)
{
    std::string text = "  Pass {\n";
    // Splitting the state lets each line be indented; an empty state adds no line, and a final
    // line break adds no blank one.
    std::istringstream lines(state);
    for (std::string line; std::getline(lines, line);)
        text += "    " + line + "\n";
    return text + "    Program \"vp\" {\n" + subPrograms +
           "    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
}

// The properties and tags are whole blocks, keyword and braces included, and are left out when
// empty. The text in after goes between the end of the SubShader and the fallback, and has to
// bring its own line break.
std::string ShaderText(const char* name, const std::string& properties, const std::string& tags, const std::string& passes,
                       const std::string& after)
{
    std::string text = std::string("Shader \"") + name + "\" {\n";
    if (!properties.empty())
        text += properties + "\n";
    text += "SubShader {\n";
    if (!tags.empty())
        text += "  " + tags + "\n";
    return text + passes + "}\n" + after + "Fallback Off\n}\n";
}

// Both texts must end in a line break, because #endif has to start a line of its own.
std::string StagesGLSL(const std::string& vertex, const std::string& fragment)
{
    return "#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n";
}

const char kTintedQuadVertexGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
)";

std::string TintedQuadShaderText(const char* name, const std::string& properties, const std::string& state, const std::string& fragment)
{
    return ShaderText(name, properties, R"(Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" })",
                      GLCorePass(state, GLCoreSubProgram(std::string(kTintedQuadVertexGLSL) + "#ifdef FRAGMENT\n" + fragment + "#endif\n")));
}
// Adds a single cell whose matrix turns a point into barycentric weights: applied to the point
// minus the fourth corner it gives the weights of the first three, and the fourth is 1 minus their
// sum. With the corners (2,0,0), (0,1,0), (0,0,1) and the origin, the determinant is 2 and entry
// (0,0) is 0.5, so a point at x = 1 has the weight 0.5 for the first corner.
void AddOneTetrahedron(LightProbeTetrahedralization& data, const float (&positions)[4][3])
{
    for (const auto& p : positions)
        data.positions.push_back(Vector3f(p[0], p[1], p[2]));
    Tetrahedron cell{};
    double m[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[r][c] = double(positions[c][r]) - double(positions[3][r]);
    // This is zero when the four corners lie in one plane, so they must not: the division below
    // needs a non-zero value. Its sign does not matter, so the corners may come in either
    // orientation.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // The inverse's (r, c) entry: the cofactor of (c, r) over the determinant.
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            // Taking the rows and columns cyclically already gives the cofactor its sign, so no
            // alternating plus and minus is needed.
            cell.matrix.e[r][c] = float((m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det);
        }
    for (int k = 0; k < 4; ++k)
    {
        // These indices count from the start of data.positions, so that list must be empty when
        // the function is called.
        cell.indices[k] = k;
        cell.neighbors[k] = 0;
    }
    data.tetrahedra.push_back(cell);
}
bool WriteOneScriptScene(const std::string& path, GameObject& go, Transform& transform, MonoScript& script, const char* managerAssets,
                         int64_t scriptLocalID, const char* scriptClass)
{
    MonoBehaviour* behaviour = AddBehaviour(go, script);
    const auto [renderSettings, lightmapSettings] = NewSceneSettings();
    DemoFileWriter file;
    file.DeclareExternalObject(script.GetInstanceID(), managerAssets, scriptLocalID);
    const Object* objects[] = {&go, &transform, behaviour, renderSettings, lightmapSettings};
    // Numbers the array from 1 in its order, which must match the ids 1 to 5 given to the calls
    // below.
    DeclareObjects(file, objects, 1);
    const int16_t type = file.NextScriptTypeIndex();
    if (!file.AddScriptType(script.GetInstanceID(), scriptClass))
        return false;
    file.Add(go, 1);
    file.Add(transform, 2);
    file.AddScriptComponent(*behaviour, 3, type);
    file.Add(*renderSettings, 4);
    file.Add(*lightmapSettings, 5);
    return file.WriteFile(path);
}
bool WriteScriptUnderCameraLevel0(const std::string& folder, const ManagerScriptGame& game, const char* rootName,
                                  const Vector3f& cameraPosition)
{
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(cameraPosition);
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);

    Transform* rootTransform = nullptr;
    GameObject* root = MakeObject(rootName, rootTransform);
    MonoBehaviour* script = AddBehaviour(*root, *game.script);
    const auto [renderSettings, lightmapSettings] = NewSceneSettings();

    DemoFileWriter file;
    file.DeclareExternalObject(game.script->GetInstanceID(), "globalgamemanagers.assets", game.localID);
    int64_t id = 1;
    // Ids 1 to 8 are handed out here and counted again from 1 for the additions below, so both
    // sequences must keep the same order: the script, sixth in each, is declared and written as 6.
    for (Object* object : std::initializer_list<Object*>{view, viewTransform, camera, root, rootTransform, script, renderSettings, lightmapSettings})
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    const int16_t scriptType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(game.script->GetInstanceID(), game.scriptClass))
        return false;
    id = 1;
    file.Add(*view, id++);
    file.Add(*viewTransform, id++);
    file.Add(*camera, id++);
    file.Add(*root, id++);
    file.Add(*rootTransform, id++);
    file.AddScriptComponent(*script, id++, scriptType);
    file.Add(*renderSettings, id++);
    file.Add(*lightmapSettings, id++);
    return file.WriteFile(folder + "/level0");
}

}  // namespace demokit
