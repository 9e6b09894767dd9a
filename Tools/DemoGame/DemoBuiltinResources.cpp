/*
 * Collects shaders, meshes, images, scripts, the font and the GUI skin in one DemoFileWriter under
 * fixed local ids and writes them as the built-in resources file. Other files reach six of the
 * shaders through DeclareShaders, which ties their instance ids to this file's path and local ids,
 * and through AddShaderNames, which ties shader names to the same instance ids. That works because
 * the shaders are shared objects, so the three public functions have to keep the same list of
 * shaders and ids.
 */
#include "DemoBuiltinResources.h"
#include "DemoGLSLStages.h"

#include "DemoCanvas.h"
#include "DemoDeferred.h"
#include "DemoGUI.h"
#include "DemoKit.h"
#include "DemoSplashImages.h"
#include "DemoText.h"

#include "Meshes/Mesh.h"
#include "Mono/MonoScript.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace demobuiltin
{
namespace
{
// The local ids the engine's built-in table gives the resources.
const int64_t kErrorShaderLocalID = 17;
const int64_t kClearShaderLocalID = 68;
const int64_t kColoredShaderLocalID = 69;
const int64_t kSoftLocalID = 10001;
const int64_t kEscapeBackLocalID = 10401, kEscapeTextLocalID = 10402, kWarningSignLocalID = 10411;
const int64_t kDeveloperConsoleLocalID = 11998, kAuthorizationDialogLocalID = 11999, kSkinScriptLocalID = 12001;
// The splash screen's logo and the development build's watermark.
const int64_t kSplashLogoLocalID = 10501, kWatermarkLocalID = 10502;

// Lines drawn in their vertex colours times _Color, without lighting or depth writes.
std::string ColoredShaderText()
{
    // The default _Color of (1,1,1,1) leaves the vertex colours as they are. SrcAlpha with
    // OneMinusSrcAlpha blends by the resulting alpha, so a vertex alpha of 0.5 with a _Color alpha
    // of 0.5 covers a quarter of what lies behind.
    return demokit::ShaderText("Hidden/Internal-Colored", R"(Properties { _Color ("Color", Color) = (1,1,1,1) })", "",
                               demokit::GLCorePass("Cull Off ZWrite Off\nBlend SrcAlpha OneMinusSrcAlpha",
                                                   demokit::GLCoreSubProgram(demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform vec4 _Color;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 color;
void main()
{
    color = in_COLOR0 * _Color;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)").c_str())));
}

// The lens flares' sprites (FlareManager draws them with "_FlareTexture" set globally): the
// texture times the element's colour, added, both faces, over everything.
constexpr auto kFlareGLSL = demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 color;
out vec2 uv;
void main()
{
    color = in_COLOR0;
    uv = in_TEXCOORD0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _FlareTexture;
in vec4 color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_FlareTexture, uv) * color; }
#endif
)");

std::string FlareShaderText()
{
    // Blend One One sums the flare and the picture, so black parts of the texture add nothing and
    // alpha does not weigh in the colour.
    return demokit::ShaderText(kFlareShaderName, "", R"(Tags { "Queue" = "Overlay" "IgnoreProjector" = "True" "RenderType" = "Overlay" })",
                               demokit::GLCorePass("Cull Off ZWrite Off ZTest Always\nBlend One One", demokit::GLCoreSubProgram(kFlareGLSL.c_str())));
}

// One object for every file that names it (the managers' references, the script mapper); its text
// is given as the built-in file is written.
Shader* FlareShader()
{
    // Made on the first call and kept, so the instance id is the same whichever of the three
    // public functions asks first.
    static Shader* shader = nullptr;
    if (shader == nullptr)
    {
        shader = NewObject<Shader>();
        shader->SetName("Internal-Flare");
    }
    return shader;
}

// The name given is the object's own; the name a shader goes by in lookups stands in its text, as
// with "Internal-Colored" here and "Hidden/Internal-Colored" in ColoredShaderText.
Shader* MakeShader(const char* name, const std::string& text)
{
    Shader* shader = NewObject<Shader>();
    shader->SetName(name);
    shader->SetScriptDirect(text.c_str());
    return shader;
}

MonoScript* MakeEngineScript(const char* className)
{
    MonoScript* script = NewObject<MonoScript>();
    script->SetName(className);
    // The class is looked for in the engine's namespace and assembly, so className has to be one
    // of the engine's own classes, not one of the demo's scripts.
    script->Init(className, "QorvaEngine", "QorvaEngine.dll");
    return script;
}

// An image of RGBA rows (bottom first) without mips, bilinear and clamped; null when the texture
// cannot be made.
Texture2D* MakeImage(const char* name, int width, int height, const std::vector<uint8_t>& rgba)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName(name);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    // Copies no more than the shorter of the two sizes, so neither buffer is overrun when the
    // pixel data and the texture's storage differ in length.
    std::memcpy(texture->GetImageData(), rgba.data(), std::min<size_t>(rgba.size(), size_t(texture->GetRawImageDataSize())));
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

std::vector<uint8_t> Plain(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // The cast makes the whole product a size_t. A 32 x 32 image takes 4096 bytes, which the loop
    // fills four at a time, one pixel per step.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}
}  // namespace

bool WriteBuiltinResources(const std::string& folder, const Inputs& inputs)
{
    // With an error code the call does not throw when the folder cannot be made; a folder that is
    // there already is no error.
    std::error_code error;
    std::filesystem::create_directories(folder + "/Resources", error);
    DemoFileWriter file;

    // Kept in a variable because AddBuiltinSkin needs the same script object near the end.
    MonoScript* skinScript = MakeEngineScript("GUISkin");
    file.Add(*skinScript, kSkinScriptLocalID);
    file.Add(*MakeEngineScript("DeveloperConsole"), kDeveloperConsoleLocalID);
    file.Add(*MakeEngineScript("UserAuthorizationDialog"), kAuthorizationDialogLocalID);
    file.Add(*MakeShader("Internal-ErrorShader", inputs.errorShaderText), kErrorShaderLocalID);
    file.Add(*MakeShader("Internal-Clear", inputs.clearShaderText), kClearShaderLocalID);
    file.Add(*MakeShader("Internal-Colored", inputs.withLegacyGL(ColoredShaderText())), kColoredShaderLocalID);
    for (int i = 0; i < 3; ++i)
        file.Add(*demogui::GUIShader(i), kGUIShaderLocalIDs[i]);
    file.Add(*democanvas::UIShader(), kUIShaderLocalID);
    file.Add(*democanvas::UIShaderETC1(), kUIShaderETC1LocalID);
    // The shared flare shader has a name but no text until here, so the text has to be set before
    // the shader is added.
    FlareShader()->SetScriptDirect(inputs.withLegacyGL(FlareShaderText()).c_str());
    file.Add(*FlareShader(), kFlareShaderLocalID);

    // The primitives' meshes under both sets of names the table gives them (the primitive
    // creation's and the older ones), one object each.
    demoscene::MeshData cube = inputs.cube, sphere = inputs.sphere, plane = inputs.plane;
    // Copies, because the inputs are const and the stored names have to be these. The cylinder and
    // the capsule keep the names they come with.
    cube.name = "Cube";
    sphere.name = "Sphere";
    plane.name = "Plane";
    // Nine ids for five shapes: the sphere, for example, stands at 10207 and again at 10200. The
    // loop calls makeMesh per id, as one object cannot stand at two ids.
    const std::pair<int64_t, const demoscene::MeshData*> primitives[] = {
        {10202, &cube}, {10206, &inputs.cylinder}, {10207, &sphere}, {10208, &inputs.capsule}, {10209, &plane},
        {10200, &sphere}, {10203, &inputs.cylinder}, {10204, &plane}, {10205, &inputs.capsule}};
    for (const auto& [localID, data] : primitives)
        file.Add(*inputs.makeMesh(*data), localID);
    // The quad comes as a finished mesh, unlike the shapes above, which come as mesh data.
    file.Add(*inputs.quad, 10210);
    demodeferred::AddBuiltinResources(file);

    struct Image
    {
        int64_t localID;
        const char* name;
        int width, height;
        std::vector<uint8_t> rgba;
    };
    // The pixel data has to match the width and height beside it: four bytes a pixel, bottom row
    // first. EscToExit_back is black with alpha 160, about 63 percent opaque.
    const Image images[] = {
        // Opaque white: it is the spot lights' default cookie, which leaves their cone to the
        // attenuation lookup.
        {kSoftLocalID, "Soft", 32, 32, Plain(32, 32, 255, 255, 255, 255)},
        {kEscapeBackLocalID, "EscToExit_back", 16, 16, Plain(16, 16, 0, 0, 0, 160)},
        {kEscapeTextLocalID, "EscToExit_text", 16, 16, Plain(16, 16, 255, 255, 255, 255)},
        {kWarningSignLocalID, "WarningSign", 16, 16, Plain(16, 16, 255, 200, 0, 255)},
        {kSplashLogoLocalID, "QorvaSplash-cube", demosplash::kLogoSize, demosplash::kLogoSize, demosplash::LogoPixels()},
        {kWatermarkLocalID, "QorvaWaterMark-dev", demosplash::kWatermarkWidth, demosplash::kWatermarkHeight, demosplash::WatermarkPixels()}};
    for (const Image& image : images)
    {
        Texture2D* texture = MakeImage(image.name, image.width, image.height, image.rgba);
        // The file is written at the very end, so a failure here or below returns before any of it
        // is on disk.
        if (texture == nullptr)
            return false;
        file.Add(*texture, image.localID);
    }
    if (!demotext::AddBuiltinFontResources(file) || !demogui::AddBuiltinSkin(file, *skinScript))
        return false;
    return file.WriteFile(folder + "/" + kFile);
}

// From here on a reference to one of these shaders in the managers' file is written as the
// built-in file's path and a local id. The ids have to be those WriteBuiltinResources adds the
// shaders under.
void DeclareShaders(DemoFileWriter& managers)
{
    for (int i = 0; i < 3; ++i)
        managers.DeclareExternalObject(demogui::GUIShader(i)->GetInstanceID(), kReferencePath, kGUIShaderLocalIDs[i]);
    managers.DeclareExternalObject(democanvas::UIShader()->GetInstanceID(), kReferencePath, kUIShaderLocalID);
    managers.DeclareExternalObject(democanvas::UIShaderETC1()->GetInstanceID(), kReferencePath, kUIShaderETC1LocalID);
    managers.DeclareExternalObject(FlareShader()->GetInstanceID(), kReferencePath, kFlareShaderLocalID);
}

// The mapper stores instance ids, which mean something in a written file just when they are
// declared there; a shader added here therefore needs its line in DeclareShaders too.
void AddShaderNames(ScriptMapper& mapper)
{
    for (int i = 0; i < 3; ++i)
        mapper.AddBuiltinShader(demogui::kGUIShaderNames[i], demogui::GUIShader(i)->GetInstanceID());
    mapper.AddBuiltinShader("UI/Default", democanvas::UIShader()->GetInstanceID());
    mapper.AddBuiltinShader("UI/DefaultETC1", democanvas::UIShaderETC1()->GetInstanceID());
    mapper.AddBuiltinShader(kFlareShaderName, FlareShader()->GetInstanceID());
}
}  // namespace demobuiltin
