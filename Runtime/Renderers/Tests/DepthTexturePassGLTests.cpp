// The camera depth texture on the GL core device (Mesa's llvmpipe, EGL headless, in a child process):
// an orthographic camera asks for its depth texture and three quads at known distances are queued for
// it, one whose shader has a caster pass, one whose active sub-shader has none but whose shader has one
// in another sub-shader (its fallback caster pass), and one without any caster; two more quads cast
// with back faces culled, one of them mirrored. The depth read back from the texture holds each
// caster's distance as the orthographic projection maps it; with a replacement shader whose caster
// writes a fixed depth, the quads whose "RenderType" it replaces hold that depth and the one it does
// not replace is absent.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/TextureIdMap.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Objects/Transform/Transform.h"
#include "Platform/Windows/WinUser.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Renderers/IntermediateRenderer.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/RenderNodeMaterials.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int kDepthPictureSize = 64;
const float kNearPlane = 1.0f;
const float kFarPlane = 11.0f;
const float kReplacementDepth = 0.25f;

// A caster pass: the position through the view and projection; the fragment writes nothing but depth,
// or the fixed depth of the replacement's caster.
std::string CasterGLSL(bool fixedDepth)
{
    return std::string("#version 330\n#ifdef VERTEX\nuniform mat4 qorva_MatrixVP;\nuniform mat4 qorva_ObjectToWorld;\nin vec4 in_POSITION0;\n"
                       "void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }\n#endif\n"
                       "#ifdef FRAGMENT\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); ") +
           (fixedDepth ? "gl_FragDepth = 0.25; " : "") + "}\n#endif\n";
}

std::string PassText(const char* lightMode, const std::string& glsl, const char* cull = "Off")
{
    return std::string("  Pass {\n    Tags { \"LightMode\" = \"") + lightMode + "\" }\n    Cull " + cull +
           "\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n        \"" + glsl +
           "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
}

std::string SubShaderText(const char* renderType, const std::string& passes)
{
    return std::string("SubShader {\n  Tags { \"RenderType\" = \"") + renderType + "\" }\n" + passes + "}\n";
}

std::string ShaderText(const char* name, const std::string& subShaders)
{
    return std::string("Shader \"") + name + "\" {\n" + subShaders + "Fallback Off\n}\n";
}

// The window depth of a point at view distance z under the camera's orthographic projection.
float OrthographicDepth(float z) { return (z - kNearPlane) / (kFarPlane - kNearPlane); }

// A quad of half size h in the xy plane around the origin, facing the camera of the test.
Mesh* NewQuadMesh(float h)
{
    Mesh* mesh = NewMesh();
    const Vector3f v[4] = {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)};
    mesh->SetVertices(v, 4);
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};  // front-facing as the camera sees it
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, true);
    return mesh;
}

// The depth texture's texels (bottom row first), read through a frame buffer of the test's own.
std::vector<float> ReadDepth(GLuint texture, int size)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    std::vector<float> depth(size_t(size) * size, -1.0f);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return depth;
}

// Where the quads are (their centres, their distance from the camera) and their half size: the
// caster, the fallback caster and the quad without caster in a row across the middle, and above them
// two quads whose caster culls back faces, the second a mesh renderer whose transform mirrors it (x
// scaled by -1), which draws with its winding flipped back (the others are queued draws, which have
// no mirrored transform type).
const int kQuadCount = 5;
const float kQuadX[kQuadCount] = {-0.6f, 0.0f, 0.6f, -0.5f, 0.5f};
const float kQuadY[kQuadCount] = {0.0f, 0.0f, 0.0f, 0.6f, 0.6f};
const float kQuadZ[kQuadCount] = {3.0f, 5.0f, 7.0f, 4.0f, 6.0f};
const float kQuadHalfSize = 0.2f;
}  // namespace

TEST(DepthTexturePassGLChild, CastersFallbackCastersAndReplacementCastersFillTheDepthTexture)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kDepthPictureSize, kDepthPictureSize);
    ASSERT_NE(window, nullptr);
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    ASSERT_TRUE(GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatDepth]);
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Depth GL Jobs", "Depth GL Worker", 2);
    CreateRendererScene();
    ConnectMaterialsToRenderNodes();

    const std::string caster = PassText("ShadowCaster", CasterGLSL(false));
    const std::string forward = PassText("ForwardBase", CasterGLSL(false));
    Shader* casting = NewObject<Shader>();
    Shader* fallbackOnly = NewObject<Shader>();
    Shader* noCaster = NewObject<Shader>();
    Shader* replacement = NewObject<Shader>();
    Shader* cullingBack = NewObject<Shader>();
    cullingBack->SetScript(QorvaStr(ShaderText("Test/CullingBack", SubShaderText("Other", PassText("ShadowCaster", CasterGLSL(false), "Back"))).c_str()));
    casting->SetScript(QorvaStr(ShaderText("Test/Casting", SubShaderText("Opaque", forward + caster)).c_str()));
    fallbackOnly->SetScript(
        QorvaStr(ShaderText("Test/FallbackCaster", SubShaderText("Opaque", forward) + SubShaderText("Opaque", caster)).c_str()));
    noCaster->SetScript(QorvaStr(ShaderText("Test/NoCaster", SubShaderText("Other", forward)).c_str()));
    replacement->SetScript(QorvaStr(ShaderText("Test/Replacement", SubShaderText("Opaque", PassText("ShadowCaster", CasterGLSL(true)))).c_str()));
    for (Shader* shader : {casting, fallbackOnly, noCaster, replacement, cullingBack})
        ASSERT_NE(shader->GetRuntimeShader(), nullptr) << shader->GetName();
    ASSERT_EQ(fallbackOnly->GetRuntimeShader()->activeSubShader, 0) << "the active sub-shader is the one without a caster";
    Material* materials[kQuadCount] = {Material::CreateMaterial(*casting, 0), Material::CreateMaterial(*fallbackOnly, 0),
                                       Material::CreateMaterial(*noCaster, 0), Material::CreateMaterial(*cullingBack, 0), nullptr};
    materials[4] = materials[3];  // one material for the plain and the mirrored quad: their mirror bits keep them apart

    RenderTexture* target = NewObject<RenderTexture>();
    target->SetWidth(kDepthPictureSize);
    target->SetHeight(kDepthPictureSize);
    ASSERT_TRUE(target->Create());
    GameObject& go = CreateGameObject("Depth Camera", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetNear(kNearPlane);
    camera.SetFar(kFarPlane);
    camera.SetRenderingPath(1);
    camera.SetDepthTextureMode(1);
    camera.SetTargetTexture(target);
    Mesh* quad = NewQuadMesh(kQuadHalfSize);
    GameObject& mirrored = CreateGameObject("Mirrored Quad", "MeshFilter", "MeshRenderer", nullptr);
    static_cast<MeshFilter*>(mirrored.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(quad));
    MeshRenderer& mirroredRenderer = *static_cast<MeshRenderer*>(mirrored.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
    mirroredRenderer.SetMaterialCount(1);
    mirroredRenderer.SetMaterial(PPtr<Material>(materials[4]), 0);
    mirrored.QueryComponentTransform()->SetPosition(Vector3f(kQuadX[4], kQuadY[4], kQuadZ[4]));
    mirrored.QueryComponentTransform()->SetLocalScale(Vector3f(-1, 1, 1));

    const auto texel = [](float v) { return int((v + 1.0f) * 0.5f * kDepthPictureSize); };
    struct Case
    {
        bool replaced;
        float expected[kQuadCount];  // 1.0: the cleared value, nothing drawn
    };
    // The replacement replaces "Opaque" only: the back-culling quads ("Other") are absent with it.
    const Case cases[] = {
        {false, {OrthographicDepth(kQuadZ[0]), OrthographicDepth(kQuadZ[1]), 1.0f, OrthographicDepth(kQuadZ[3]), OrthographicDepth(kQuadZ[4])}},
        {true, {kReplacementDepth, kReplacementDepth, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.replaced ? "with the replacement shader" : "with the materials' shaders");
        camera.SetReplacementShader(c.replaced ? replacement : nullptr, QorvaStr("RenderType"));
        for (int i = 0; i + 1 < kQuadCount; ++i)
        {
            Matrix4x4f matrix;
            matrix.SetTranslate(Vector3f(kQuadX[i], kQuadY[i], kQuadZ[i]));
            ASSERT_NE(DrawMeshIntermediate(matrix, quad, PPtr<Material>(materials[i]), 0, kShadowCastingOn, false, 0, &camera), nullptr);
        }
        device->InvalidateState();
        device->BeginFrame();
        {
            CullResults results;
            camera.Cull(results, false);
            ASSERT_EQ(results.sceneCullingOutput.visible[kCameraIntermediateRenderers].size, kQuadCount - 1);
            ShaderPassContext context(kMemTempAlloc);
            camera.UpdateDepthTextures(results, results.GetOrCreateSharedRendererScene(), context, camera.ExtractCameraRenderingParams());
            RenderTexture* depthTexture = camera.GetDepthTexture();
            ASSERT_NE(depthTexture, nullptr);
            ASSERT_EQ(depthTexture->GetWidth(), kDepthPictureSize);
            device->FinishRendering();
            const GLuint name = GLuint(device->GetNativeTexturePointer(depthTexture->GetTextureID()));
            ASSERT_NE(name, 0u);
            const std::vector<float> depth = ReadDepth(name, kDepthPictureSize);
            device->InvalidateState();
            for (int i = 0; i < kQuadCount; ++i)
            {
                const float got = depth[size_t(texel(kQuadY[i])) * kDepthPictureSize + texel(kQuadX[i])];
                std::printf("DEPTH replaced=%d quad=%d depth=%.5f expected=%.5f\n", c.replaced ? 1 : 0, i, got, c.expected[i]);
                EXPECT_NEAR(got, c.expected[i], 1e-3f) << "quad " << i;
            }
            EXPECT_NEAR(depth[0], 1.0f, 1e-6f) << "the corner keeps the cleared depth";
            camera.CleanupAfterRendering(&results);
        }
        camera.ClearIntermediateRenderers(0);
        device->EndFrame();
        device->PresentFrame();
    }

    camera.SetReplacementShader(nullptr, QorvaStr(""));
    camera.SetTargetTexture(nullptr);
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&mirrored);
    GetRendererScene().ClearIntermediateRenderers();
    GetTempBufferPool().GarbageCollect(-1);
    DestroyMesh(quad);
    for (int i = 0; i + 1 < kQuadCount; ++i)
        DestroySingleObject(materials[i]);
    for (Shader* shader : {casting, fallbackOnly, noCaster, replacement, cullingBack})
        DestroySingleObject(shader);
    DestroySingleObject(target);
    DisconnectMaterialsFromRenderNodes();
    DestroyRendererScene();
    if (ownJobs)
        DestroyJobSystem();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(DepthTexturePassGL, TheDepthTextureHoldsFallbackAndReplacementCastersOnMesa)
{
    const std::string output = RunGLESChild("DepthTexturePassGLChild.CastersFallbackCastersAndReplacementCastersFillTheDepthTexture", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_NE(output.find("DEPTH replaced=1 quad=4"), std::string::npos) << output;
}

namespace
{
// A caster that dithers while it cross-fades: its LOD_FADE_CROSSFADE variant keeps the pixels whose
// threshold in a 16-pixel pattern lies below the fade's sixteenth step ("qorva_LODFade".y); the
// plain variant keeps every pixel.
std::string DitherCasterGLSL(bool crossFade)
{
    return std::string("#version 330\n") + (crossFade ? "#define LOD_FADE_CROSSFADE\n" : "") +
           "#ifdef VERTEX\nuniform mat4 qorva_MatrixVP;\nuniform mat4 qorva_ObjectToWorld;\nin vec4 in_POSITION0;\n"
           "void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }\n#endif\n"
           "#ifdef FRAGMENT\nuniform vec4 qorva_LODFade;\nout vec4 fragColor;\nvoid main() {\n"
           "#ifdef LOD_FADE_CROSSFADE\n  int x = int(gl_FragCoord.x), y = int(gl_FragCoord.y);\n"
           "  if (float((x + 4 * y) % 16) / 16.0 >= qorva_LODFade.y) discard;\n#endif\n  fragColor = vec4(1.0);\n}\n#endif\n";
}

std::string DitherShaderText()
{
    const std::string vertex = std::string("      SubProgram \"glcore \" {\n        \"") + DitherCasterGLSL(false) +
                               "\"\n      }\n      SubProgram \"glcore \" {\n        Keywords { \"LOD_FADE_CROSSFADE\" }\n        \"" +
                               DitherCasterGLSL(true) + "\"\n      }\n";
    const std::string fragment = "      SubProgram \"glcore \" { }\n      SubProgram \"glcore \" { Keywords { \"LOD_FADE_CROSSFADE\" } }\n";
    return std::string("Shader \"Test/DitherCaster\" {\nSubShader {\n  Tags { \"RenderType\" = \"Opaque\" }\n  Pass {\n") +
           "    Tags { \"LightMode\" = \"ShadowCaster\" }\n    Cull Off\n    Program \"vp\" {\n" + vertex + "    }\n    Program \"fp\" {\n" +
           fragment + "    }\n  }\n}\nFallback Off\n}\n";
}

// Three quads of one material in a row, at their distances, fading by their values (0: not fading).
const int kFadeQuadCount = 3;
const float kFadeQuadX[kFadeQuadCount] = {-0.6f, 0.0f, 0.6f};
const float kFadeQuadZ[kFadeQuadCount] = {3.0f, 5.0f, 7.0f};
const float kFadeValues[kFadeQuadCount] = {0.3f, 0.7f, 0.0f};
const float kFadeQuadHalfSize = 0.25f;
}  // namespace

TEST(DepthTexturePassGLChild, CrossFadingObjectsDitherTheDepthTextureByTheirFadeValues)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kDepthPictureSize, kDepthPictureSize);
    ASSERT_NE(window, nullptr);
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Depth GL Jobs", "Depth GL Worker", 2);
    CreateRendererScene();
    ConnectMaterialsToRenderNodes();

    Shader* dither = NewObject<Shader>();
    dither->SetScript(QorvaStr(DitherShaderText().c_str()));
    ASSERT_NE(dither->GetRuntimeShader(), nullptr);
    Material* material = Material::CreateMaterial(*dither, 0);
    RenderTexture* target = NewObject<RenderTexture>();
    target->SetWidth(kDepthPictureSize);
    target->SetHeight(kDepthPictureSize);
    ASSERT_TRUE(target->Create());
    GameObject& go = CreateGameObject("Depth Camera", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetNear(kNearPlane);
    camera.SetFar(kFarPlane);
    camera.SetRenderingPath(1);
    camera.SetDepthTextureMode(1);
    camera.SetTargetTexture(target);
    Mesh* quad = NewQuadMesh(kFadeQuadHalfSize);
    for (int i = 0; i < kFadeQuadCount; ++i)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(kFadeQuadX[i], 0.0f, kFadeQuadZ[i]));
        ASSERT_NE(DrawMeshIntermediate(matrix, quad, PPtr<Material>(material), 0, kShadowCastingOn, false, 0, &camera), nullptr);
    }
    device->InvalidateState();
    device->BeginFrame();
    {
        CullResults results;
        camera.Cull(results, false);
        SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();
        ASSERT_NE(scene, nullptr);
        // The LOD group manager's fade of each quad's node, found by its place.
        int faded = 0;
        for (uint32_t n = 0; n < scene->queue.GetRendererNodeCount(); ++n)
        {
            RenderNode& node = scene->queue.GetNode(n);
            const float x = node.rendererData.m_TransformInfo.worldAABB.GetCenter().x;
            for (int i = 0; i < kFadeQuadCount; ++i)
                if (std::fabs(x - kFadeQuadX[i]) < 1e-4f)
                {
                    node.lodFade = kFadeValues[i];
                    ++faded;
                }
        }
        ASSERT_EQ(faded, kFadeQuadCount);
        ShaderPassContext context(kMemTempAlloc);
        camera.UpdateDepthTextures(results, scene, context, camera.ExtractCameraRenderingParams());
        RenderTexture* depthTexture = camera.GetDepthTexture();
        ASSERT_NE(depthTexture, nullptr);
        device->FinishRendering();
        const std::vector<float> depth = ReadDepth(GLuint(device->GetNativeTexturePointer(depthTexture->GetTextureID())), kDepthPictureSize);
        device->InvalidateState();
        // Every pixel well inside a quad: its distance where the pattern keeps it, else the cleared 1.
        const float texelsPerUnit = kDepthPictureSize * 0.5f;
        for (int i = 0; i < kFadeQuadCount; ++i)
        {
            const float step = std::min(std::floor(16.0f * kFadeValues[i]), 15.0f) / 16.0f;
            const int x0 = int(std::ceil((kFadeQuadX[i] - kFadeQuadHalfSize + 1.0f) * texelsPerUnit)) + 1;
            const int x1 = int(std::floor((kFadeQuadX[i] + kFadeQuadHalfSize + 1.0f) * texelsPerUnit)) - 2;
            const int y0 = int(std::ceil((1.0f - kFadeQuadHalfSize) * texelsPerUnit)) + 1;
            const int y1 = int(std::floor((1.0f + kFadeQuadHalfSize) * texelsPerUnit)) - 2;
            int kept = 0, wrong = 0, pixels = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const bool keep = kFadeValues[i] == 0.0f || float((x + 4 * y) % 16) / 16.0f < step;
                    const float want = keep ? OrthographicDepth(kFadeQuadZ[i]) : 1.0f;
                    const float got = depth[size_t(y) * kDepthPictureSize + x];
                    wrong += std::fabs(got - want) > 1e-3f ? 1 : 0;
                    kept += keep ? 1 : 0;
                    ++pixels;
                }
            std::printf("DITHER quad=%d fade=%.2f pixels=%d kept=%d wrong=%d\n", i, kFadeValues[i], pixels, kept, wrong);
            EXPECT_GT(pixels, 60) << "quad " << i;
            EXPECT_EQ(wrong, 0) << "quad " << i << " fade " << kFadeValues[i];
        }
        camera.CleanupAfterRendering(&results);
    }
    camera.ClearIntermediateRenderers(0);
    device->EndFrame();
    device->PresentFrame();

    camera.SetTargetTexture(nullptr);
    DestroyObjectHighLevel(&go);
    GetRendererScene().ClearIntermediateRenderers();
    GetTempBufferPool().GarbageCollect(-1);
    DestroyMesh(quad);
    DestroySingleObject(material);
    DestroySingleObject(dither);
    DestroySingleObject(target);
    DisconnectMaterialsFromRenderNodes();
    DestroyRendererScene();
    if (ownJobs)
        DestroyJobSystem();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(DepthTexturePassGL, CrossFadingObjectsDitherTheDepthTextureByTheirFadeValuesOnMesa)
{
    const std::string output = RunGLESChild("DepthTexturePassGLChild.CrossFadingObjectsDitherTheDepthTextureByTheirFadeValues", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_NE(output.find("DITHER quad=2"), std::string::npos) << output;
}
