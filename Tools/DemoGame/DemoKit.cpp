#include "DemoKit.h"

#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <sstream>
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

void ListRuntimeScript(MonoManager& mono, DemoFileWriter& managers, MonoScript& script, const char* managerAssets, int64_t localID)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(script.GetInstanceID());
    managers.DeclareExternalObject(script.GetInstanceID(), managerAssets, localID);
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
    const int16_t type = file.NextScriptTypeIndex();
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner"))
        return false;
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    file.AddScriptComponent(spinner, localID, type, &fields);
    return true;
}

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
    std::istringstream lines(state);
    for (std::string line; std::getline(lines, line);)
        text += "    " + line + "\n";
    return text + "    Program \"vp\" {\n" + subPrograms +
           "    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
}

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
}  // namespace demokit
