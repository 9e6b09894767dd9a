/*
 * Builds the image-effect game in two stages that meet in the tables gScripts and gShaders.
 * AddScripts creates the scripts and shaders and writes them to the managers' assets file. It has
 * to run before AddManagers, SetBuiltinShaders and WriteImageEffectLevel, which use the table
 * entries without a null check. The level then refers to those assets by file name and local id,
 * and itself holds the camera with its behaviours, the effects' materials and the three quads.
 */
#include "DemoImageEffects.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"
#include "DemoImageEffectSettings.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Rendering/GraphicsSettings.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

#include <string>

namespace demoimageeffects
{
namespace
{
bool gImageEffectGame = false;
const char* const kScriptManagerAssets = "globalgamemanagers.assets";
// Scripts take the local ids 970 to 974 and the shaders start at 980, so a list of more than ten
// scripts would run into them.
const int64_t kFirstScriptLocalID = 970;
// The camera's components after its transform and camera, in this order: the four effects, then the driver.
const int kScriptCount = 5;
const int kEffectCount = 4;
const char* const kScriptNames[kScriptCount] = {"DemoImageEffectTint", "DemoImageEffectHalf", "DemoImageEffectInvert",
                                                "DemoImageEffectDepthNormals", "DemoImageEffectDriver"};
MonoScript* gScripts[kScriptCount] = {};
// The quads' opaque and blended shaders, the effects' shader, the depth-normals shader and the shader
// that shows the depth-normals texture, in the managers' assets (a material loaded with its scene
// reads its values against a shader that is already there).
const int kShaderCount = 5;
const int64_t kFirstShaderLocalID = 980;
Shader* gShaders[kShaderCount] = {};

// Both stages sit in the one "vp" text, told apart by VERTEX and FRAGMENT, which is why "fp" stays
// empty. The GLSL is placed between double quotes, so it must not contain one itself. Properties
// and tags are only the contents of their braces here, whereas demokit::ShaderText takes the whole
// blocks.
std::string ShaderText(const char* name, const char* properties, const char* tags, const char* state, const char* glsl)
{
    return std::string("Shader \"") + name + "\" {\nProperties { " + properties + " }\nSubShader {\n  Tags { " + tags +
           " }\n  Pass {\n    " + state + "\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n        \"#version 330\n" + glsl +
           "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

using demokit::MakeObject;

// The rectangle and depth go straight into the vertices, so the quad's transform can stay as
// MakeObject leaves it.
Mesh* MakeQuad(const Quad& quad)
{
    return demokit::NewQuadMesh("ImageEffectQuad", quad.rect[0], quad.rect[1], quad.rect[2], quad.rect[3], quad.z, 1);
}

Material* MakeMaterial(const char* name, Shader& shader)
{
    Material* material = NewObject<Material>();
    material->SetName(name);
    material->SetShader(&shader);
    return material;
}

// Writes into the material's saved colour table, which serves vectors as well as colours. The
// fourth component comes from the caller: 1 for a scale, 0 for an offset, the alpha for a quad's
// colour.
void SetVector(Material& material, const char* name, const float v[3], float w)
{
    material.GetSavedProperties().m_Colors[Tinctor::FastPropertyName(name)] = ColorRGBAf(v[0], v[1], v[2], w);
}

// An effect's fields: the material it blits with.
struct EffectFields
{
    static const char* GetTypeString() { return "DemoImageEffectBlit"; }
    PPtr<Material> material;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(material, "material");
    }
};
}  // namespace

void SetImageEffectGame(bool on) { gImageEffectGame = on; }
bool IsImageEffectGame() { return gImageEffectGame; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    for (int i = 0; i < kScriptCount; ++i)
        gScripts[i] = demokit::AddManagerScript(kScriptNames[i], kFirstScriptLocalID + i, preload, managerAssets);
    Shader* colorShader = gShaders[0] = NewObject<Shader>();
    colorShader->SetName("DemoImageEffectColor");
    colorShader->SetScriptDirect(ShaderText("Demo/ImageEffectColor", "_Color (\"Color\", Color) = (1,1,1,1)", "\"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\"",
                                            "Cull Off", demoglsl::kFlatColorGLSL)
                                     .c_str());
    Shader* blendShader = gShaders[1] = NewObject<Shader>();
    blendShader->SetName("DemoImageEffectBlend");
    // With the transparent quad's alpha of 0.5, its red of 0.1 over the first opaque quad's 0.9
    // gives 0.1 * 0.5 + 0.9 * 0.5 = 0.5.
    blendShader->SetScriptDirect(ShaderText("Demo/ImageEffectBlend", "_Color (\"Color\", Color) = (1,1,1,1)", "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
                                            "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha", demoglsl::kFlatColorGLSL)
                                     .c_str());
    Shader* effectShader = gShaders[2] = NewObject<Shader>();
    effectShader->SetName("DemoImageEffect");
    // With the depth test always passing and no depth written, a blit covers its target whatever
    // the scene left in the depth buffer.
    effectShader->SetScriptDirect(ShaderText("Hidden/DemoImageEffect",
                                             "_MainTex (\"Source\", 2D) = \"white\" {} _Scale (\"Scale\", Vector) = (1,1,1,1) "
                                             "_Offset (\"Offset\", Vector) = (0,0,0,0)",
                                             "\"Queue\" = \"Overlay\"", "ZTest Always ZWrite Off Cull Off", kEffectGLSL)
                                      .c_str());
    gShaders[3] = NewObject<Shader>();
    gShaders[3]->SetName("Internal-DepthNormalsTexture");
    gShaders[3]->SetScriptDirect(ShaderText("Hidden/Internal-DepthNormalsTexture", "", "\"RenderType\" = \"Opaque\"", "", kDepthNormalsGLSL).c_str());
    gShaders[4] = NewObject<Shader>();
    gShaders[4]->SetName("DemoShowDepthNormals");
    gShaders[4]->SetScriptDirect(
        ShaderText("Hidden/DemoShowDepthNormals", "", "\"Queue\" = \"Overlay\"", "ZTest Always ZWrite Off Cull Off", kShowDepthNormalsGLSL).c_str());
    // WriteImageEffectLevel works out the same ids from kFirstShaderLocalID and the table index,
    // and picks shaders by index, so a change to the order of gShaders has to be made in both
    // places.
    for (int i = 0; i < kShaderCount; ++i)
    {
        managerAssets.DeclareLocalObject(gShaders[i]->GetInstanceID(), kFirstShaderLocalID + i);
        managerAssets.Add(*gShaders[i], kFirstShaderLocalID + i);
    }
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (int i = 0; i < kScriptCount; ++i)
        demokit::ListRuntimeScript(mono, managers, *gScripts[i], kScriptManagerAssets, kFirstScriptLocalID + i);
    // Of the shaders only the depth-normals one is declared here, as it is the one
    // SetBuiltinShaders hands to the graphics settings.
    managers.DeclareExternalObject(gShaders[3]->GetInstanceID(), kScriptManagerAssets, kFirstShaderLocalID + 3);
}

void SetBuiltinShaders(GraphicsSettings& graphics) { graphics.SetCustomShader(kBuiltinShaderDepthNormals, gShaders[3]); }

bool WriteImageEffectLevel(const std::string& folder)
{
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, kCameraZ));
    Camera* camera = demokit::AddOrthographicCamera(*view, ColorRGBAf(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f), kOrthographicSize);
    MonoBehaviour* behaviours[kScriptCount];
    // Component order decides effect order: half before invert turns 0.4 into 0.2 and then 0.8,
    // while the other way round would give 0.6 and then 0.3.
    for (int i = 0; i < kScriptCount; ++i)
    {
        behaviours[i] = demokit::AddBehaviour(*view, *gScripts[i]);
    }
    // The depth-normals effect waits for the driver.
    behaviours[3]->SetEnabled(false);

    Shader& colorShader = *gShaders[0];
    Shader& blendShader = *gShaders[1];
    Shader& effectShader = *gShaders[2];

    // Each object is streamed as its own class, in the order of its local id.
    demokit::LevelObjects objects;
    objects.Add(view, viewTransform, camera);
    for (int i = 0; i < kScriptCount; ++i)
        objects.AddBehaviour(behaviours[i]);
    const Effect* effects[3] = {&kTint, &kHalf, &kInvert};
    Material* effectMaterials[kEffectCount];
    // Made ahead of the loop but added to the list after it, so that the materials' local ids
    // follow the order of the effects. It gets no values, since its shader declares no properties.
    effectMaterials[3] = MakeMaterial("ImageEffectShowDepthNormals", *gShaders[4]);
    for (int i = 0; i < 3; ++i)
    {
        effectMaterials[i] = MakeMaterial((std::string("ImageEffect") + effects[i]->name).c_str(), effectShader);
        SetVector(*effectMaterials[i], "_Scale", effects[i]->scale, 1.0f);
        SetVector(*effectMaterials[i], "_Offset", effects[i]->offset, 0.0f);
        objects.Add(effectMaterials[i]);
    }
    objects.Add(effectMaterials[3]);
    const Quad* quads[3] = {&kOpaqueQuads[0], &kOpaqueQuads[1], &kTransparentQuad};
    for (int i = 0; i < 3; ++i)
    {
        Transform* transform = nullptr;
        GameObject* go = MakeObject(i < 2 ? "Opaque Quad" : "Transparent Quad", transform);
        Mesh* mesh = MakeQuad(*quads[i]);
        Material* material = MakeMaterial(i < 2 ? "ImageEffectOpaqueQuad" : "ImageEffectTransparentQuad", i < 2 ? colorShader : blendShader);
        SetVector(*material, "_Color", quads[i]->color, quads[i]->color[3]);
        objects.AddMeshObject(go, transform, mesh, material);
    }

    DemoFileWriter file;
    demokit::DeclareExternalObjects(file, gScripts, kScriptCount, kScriptManagerAssets, kFirstScriptLocalID);
    demokit::DeclareExternalObjects(file, gShaders, kShaderCount, kScriptManagerAssets, kFirstShaderLocalID);
    int16_t scriptTypes[kScriptCount];
    // The type indices must be known before a behaviour is written; on failure the function
    // returns before a file is made.
    if (!demokit::AddScriptTypes(file, gScripts, kScriptNames, kScriptCount, scriptTypes))
        return false;
    // The callback's number counts behaviours only, in the order they were added, so 0 to 3 match
    // effectMaterials and 4 is the driver, which has no fields to write. It returns true each
    // time, so Write runs to the end.
    objects.Write(file, [&](int behaviour, int64_t id) {
        if (behaviour == kEffectCount)
        {
            file.AddScriptComponent(*behaviours[behaviour], id, scriptTypes[behaviour]);
            return true;
        }
        EffectFields fields;
        fields.material = PPtr<Material>(effectMaterials[behaviour]);
        file.AddScriptComponent(*behaviours[behaviour], id, scriptTypes[behaviour], &fields);
        return true;
    });
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoimageeffects
