#include "DemoGUI.h"
#include "DemoCanvas.h"
#include "DemoSceneNodes.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <vector>

namespace demogui
{
namespace
{
bool gGUIGame = false;
MonoScript* gGUIScript = nullptr;
Shader* gShaders[3] = {};
const char* const kGUIManagerAssets = "globalgamemanagers.assets";
const int64_t kGUIScriptLocalID = 960;
const int64_t kShaderLocalIDs[3] = {961, 962, 963};

// The vertex stage the three share: GUI points through the clip's projection, and the point in the
// clip texture the view-space position (local GUI coordinates) falls on.
const char* const kVertex = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_MatrixV;
uniform mat4 qorva_ObjectToWorld;
uniform mat4 qorva_GUIClipTextureMatrix;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec2 clipUV;
out vec4 tint;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
    clipUV = (qorva_GUIClipTextureMatrix * (qorva_MatrixV * world)).xy;
    gl_Position = qorva_MatrixVP * world;
}
#endif
)";

std::string ShaderSource(const char* name, const char* fragment)
{
    return std::string("Shader \"") + name + R"(" {
Properties { _MainTex ("Texture", 2D) = "white" {} }
SubShader {
  Pass {
    Cull Off Lighting Off ZWrite Off ZTest Always
    Blend SrcAlpha OneMinusSrcAlpha
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
)" + kVertex + fragment + R"("
      }
    }
    Program "fp" {
      SubProgram "glcore " { }
    }
  }
}
Fallback Off
}
)";
}

// Backgrounds and images: the texture times the vertex colour, cut by the clip texture.
const char* const kClipFragment = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 color = texture(_MainTex, uv) * tint;
    color.a *= texture(_GUIClipTexture, clipUV).a;
    fragColor = color;
}
#endif
)";

// Text: the vertex colour with the glyph texture's coverage as alpha, cut by the clip texture.
const char* const kClipTextFragment = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
uniform vec4 _Color;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 color = tint * _Color;
    color.a *= texture(_MainTex, uv).a * texture(_GUIClipTexture, clipUV).a;
    fragColor = color;
}
#endif
)";

// Blits: the texture times the vertex colour.
const char* const kBlitFragment = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * tint; }
#endif
)";

const char* const kShaderNames[3] = {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITextureBlit"};

Shader* GUIShader(int index)
{
    if (gShaders[index] == nullptr)
    {
        static const char* const fragments[3] = {kClipFragment, kClipTextFragment, kBlitFragment};
        static const char* const names[3] = {"Internal-GUITextureClip", "Internal-GUITextureClipText", "Internal-GUITextureBlit"};
        gShaders[index] = NewObject<Shader>();
        gShaders[index]->SetName(names[index]);
        gShaders[index]->SetScriptDirect(ShaderSource(kShaderNames[index], fragments[index]).c_str());
    }
    return gShaders[index];
}

using demonodes::MakeNode;
using demonodes::Node;
using demonodes::SpinnerFields;
}  // namespace

void SetGUIGame(bool guiGame) { gGUIGame = guiGame; }
bool IsGUIGame() { return gGUIGame; }

void AddGUIScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gGUIScript = NewObject<MonoScript>();
    gGUIScript->SetName("DemoGUIScript");
    gGUIScript->Init("DemoGUIScript", "", "Assembly-CSharp.dll");
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gGUIScript->GetInstanceID()));
    managerAssets.DeclareLocalObject(gGUIScript->GetInstanceID(), kGUIScriptLocalID);
    managerAssets.Add(*gGUIScript, kGUIScriptLocalID);
    for (int i = 0; i < 3; ++i)
    {
        managerAssets.DeclareLocalObject(GUIShader(i)->GetInstanceID(), kShaderLocalIDs[i]);
        managerAssets.Add(*GUIShader(i), kShaderLocalIDs[i]);
    }
}

void AddGUIRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gGUIScript->GetInstanceID());
    managers.DeclareExternalObject(gGUIScript->GetInstanceID(), kGUIManagerAssets, kGUIScriptLocalID);
    for (int i = 0; i < 3; ++i)
        managers.DeclareExternalObject(GUIShader(i)->GetInstanceID(), kGUIManagerAssets, kShaderLocalIDs[i]);
}

void AddGUIShaders(dynamic_array<PPtr<Shader>>& alwaysIncluded)
{
    for (int i = 0; i < 3; ++i)
        alwaysIncluded.push_back(PPtr<Shader>(GUIShader(i)));
}

void AddGUIShaderNames(ScriptMapper& mapper)
{
    for (int i = 0; i < 3; ++i)
        mapper.AddBuiltinShader(kShaderNames[i], GUIShader(i)->GetInstanceID());
}

bool WriteGUILevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate)
{
    // A black orthographic picture; the GUI draws over it.
    Node view{};
    Camera* camera = democanvas::MakeBlackPictureCamera(view, kPictureWidth, kPictureHeight);

    Node gui = MakeNode<Transform>("GUI", Vector3f(0, 0, 0));
    MonoBehaviour* script = NewObject<MonoBehaviour>();
    script->SetScript(PPtr<MonoScript>::FromInstanceID(gGUIScript->GetInstanceID()));
    GameObject::AddComponentInternal(*gui.gameObject, script);

    Node shooter = MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = NewObject<MonoBehaviour>();
    spinner->SetScript(PPtr<MonoScript>::FromInstanceID(spinnerScript.GetInstanceID()));
    GameObject::AddComponentInternal(*shooter.gameObject, spinner);

    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gGUIScript->GetInstanceID(), kGUIManagerAssets, kGUIScriptLocalID);
    const Node nodes[] = {view, gui, shooter};
    int64_t next = 1;
    for (const Node& node : nodes)
    {
        file.DeclareLocalObject(node.gameObject->GetInstanceID(), next);
        file.DeclareLocalObject(node.transform->GetInstanceID(), next + 1);
        next += 10;
    }
    file.DeclareLocalObject(camera->GetInstanceID(), 3);
    file.DeclareLocalObject(script->GetInstanceID(), 13);
    file.DeclareLocalObject(spinner->GetInstanceID(), 23);
    file.DeclareLocalObject(renderSettings->GetInstanceID(), 101);
    file.DeclareLocalObject(lightmapSettings->GetInstanceID(), 102);
    next = 1;
    for (const Node& node : nodes)
    {
        file.Add(*node.gameObject, next);
        file.Add(*node.transform, next + 1);
        next += 10;
    }
    file.Add(*camera, 3);
    file.Add(*renderSettings, 101);
    file.Add(*lightmapSettings, 102);
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner"))
        return false;
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    file.AddScriptComponent(*spinner, 23, 0, &fields);
    const int16_t guiType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gGUIScript->GetInstanceID(), "DemoGUIScript"))
        return false;
    file.AddScriptComponent(*script, 13, guiType);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demogui
