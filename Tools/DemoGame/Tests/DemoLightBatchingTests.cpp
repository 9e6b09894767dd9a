// Batching beside lights, in the engine started in-process on a copy of the demo with the GL core
// device (Mesa's llvmpipe, EGL, headless) through the player's own path: culling, render nodes, the
// forward loop, its batcher and the device.
//
// Unlit sprites on "Sprites/Default" read no light: with a directional and a point light on, the
// sprites (made so that neighbours in the draw order alternate between touched and not touched by
// the point light) take the draw calls and give the picture, pixel for pixel, that they give with
// the lights off. Lit objects of the demo's "Standard" (forward-base and forward-add passes) keep
// their own lights: cubes of one shared material, neighbours alternately within two point lights'
// reach (one per-pixel, one forced to the base pass's vertex and harmonic lighting), give pixel for
// pixel the picture of the same cubes each with a material of its own (which no batch can join).
#include "../../../benchmarks/DemoEngineStart.h"

#include "GameManagers/GameObjectUtility.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SpriteRenderer.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightData.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/Sprite.h"
#include "Textures/Texture2D.h"
#include "WindowsPlayer/PlayerMessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kWidth = 160, kHeight = 120;

Light* MakeLight(const char* name, int type, const Vector3f& position, float range, const ColorRGBAf& color)
{
    GameObject& go = CreateGameObject(name, "Light", nullptr);
    Light* light = static_cast<Light*>(go.QueryComponentExactTypeImplementation(kClassIDLight));
    light->SetType(type);
    light->SetShadowType(0);
    light->SetIntensity(1.0f);
    light->SetColor(color);
    if (type == kLightDirectional)
        go.QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0.6f, -0.5f, 0.0f)));
    else
    {
        light->SetRange(range);
        go.QueryComponentTransform()->SetPosition(position);
    }
    return light;
}

Camera* MakeCamera(bool orthographic)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->Reset();
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    target->SetDepthFormat(kDepthFormat24);
    target->Create();
    GameObject& eye = CreateGameObject("BatchingCamera", "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(eye.QueryComponentExactTypeImplementation(kClassIDCamera));
    camera->SetOrthographic(orthographic);
    camera->SetOrthographicSize(5.5f);
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetTargetTexture(target);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f));
    camera->SetClearFlags(2);  // solid colour
    return camera;
}

struct Frame
{
    int draws = 0;
    std::vector<uint8_t> rgba;
};

// A frame drawn twice (the first links programs and uploads buffers): its draw calls and picture.
Frame Draw(GfxDeviceGLES& device, Camera& camera)
{
    Frame frame;
    const auto read = [&](GLuint target) {
        frame.rgba.assign(size_t(kWidth) * kHeight * 4, 0);
        device.GetApi().glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
        device.GetApi().glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    };
    demoenginegl::CameraFrame(device, camera, static_cast<const decltype(read)*>(nullptr));
    device.ResetFrameStats();
    demoenginegl::CameraFrame(device, camera, &read);
    frame.draws = device.GetFrameStats().drawCalls.calls;
    return frame;
}

size_t PixelsDiffering(const Frame& a, const Frame& b)
{
    if (a.rgba.size() != b.rgba.size())
        return size_t(kWidth) * kHeight;
    size_t count = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        count += std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0 ? 1 : 0;
    return count;
}

size_t PixelsCovered(const Frame& f)
{
    size_t count = 0;
    for (size_t i = 0; i < f.rgba.size(); i += 4)
        count += std::abs(int(f.rgba[i]) - 26) > 3 || std::abs(int(f.rgba[i + 2]) - 51) > 3 ? 1 : 0;
    return count;
}

void SetActive(const std::vector<GameObject*>& objects, bool active)
{
    for (GameObject* go : objects)
    {
        if (active)
            go->Activate();
        else
            go->Deactivate(kNormalDeactivate);
    }
}
}  // namespace

TEST(DemoLightBatching, UnlitSpritesBatchBesideLightsAndLitObjectsKeepTheirOwnLights)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    unsetenv("DISPLAY");
    std::string error;
    GfxDeviceGLES* device = demoenginegl::StartOnDemoCopy("demolightbatching_tests", "light_batching", nullptr, "demo", error);
    ASSERT_NE(device, nullptr) << error;
    demoenginegl::DeactivateDemoObjects();
    ScriptMapper* mapper = GetScriptMapperPtr();
    ASSERT_NE(mapper, nullptr);
    Shader* spritesDefault = mapper->FindShader("Sprites/Default");
    Shader* standard = mapper->FindShader("Standard");
    Mesh* cube = static_cast<Mesh*>(demoenginegl::FindNamedObject(kClassIDMesh, "DemoCube"));
    Texture2D* checker = static_cast<Texture2D*>(demoenginegl::FindNamedObject(kClassIDTexture2D, "DemoChecker"));
    ASSERT_TRUE(spritesDefault != nullptr && standard != nullptr && cube != nullptr && checker != nullptr);

    // 400 sprites 0.4 units across on a 0.5 grid, a point light reaching half of them.
    const int perRow = 20;
    Sprite* sprite = NewObject<Sprite>();
    sprite->Reset();
    sprite->Initialize(checker, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 20.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), -1.0f,
                       false, nullptr);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Material* spriteMaterial = Material::CreateMaterial(*spritesDefault, 0);
    std::vector<GameObject*> sprites;
    for (int i : demoenginegl::AlternatingDiscOrder(perRow, 0.5f, 4.0f))
    {
        const int x = i % perRow, y = i / perRow;
        GameObject& go = CreateGameObject("BatchingSprite", "SpriteRenderer", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(float(x) * 0.5f - 4.75f, float(y) * 0.5f - 4.75f, 10.0f));
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSpriteRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(spriteMaterial), 0);
        renderer->SetSprite(PPtr<Sprite>(sprite));
        renderer->SetColor(ColorRGBAf(1.0f - 0.04f * float(x), 1.0f, 0.2f + 0.04f * float(y), 1.0f));
        sprites.push_back(&go);
    }
    Light* sun = MakeLight("BatchingSun", kLightDirectional, Vector3f(0, 0, 0), 0.0f, ColorRGBAf(1.0f, 0.95f, 0.9f, 1.0f));
    Light* torch = MakeLight("BatchingTorch", kLightPoint, Vector3f(0, 0, 10.0f), 4.0f, ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    Camera* camera = MakeCamera(true);

    sun->SetEnabled(false);
    torch->SetEnabled(false);
    const Frame unlitOff = Draw(*device, *camera);
    sun->SetEnabled(true);
    torch->SetEnabled(true);
    const Frame unlitOn = Draw(*device, *camera);
    EXPECT_GT(PixelsCovered(unlitOff), size_t(kWidth * kHeight / 4)) << "the sprites were not drawn";
    EXPECT_LE(unlitOff.draws, 2);
    EXPECT_EQ(unlitOn.draws, unlitOff.draws) << "the lights broke the sprites' batch";
    EXPECT_EQ(PixelsDiffering(unlitOn, unlitOff), 0u) << "the lights changed the unlit sprites' picture";
    SetActive(sprites, false);
    DestroyObjectHighLevel(camera->GetGameObjectPtr());

    // 100 lit cubes 1 unit across on a 1.6 grid before a perspective camera: one point light
    // reaches those in its disc per pixel, another, forced out of the per-pixel lights, lights
    // the same half in the base pass.
    const int cubesPerRow = 10;
    Material* shared = Material::CreateMaterial(*standard, 0);
    shared->SetColor(Tinctor::FastPropertyName("_Color"), ColorRGBAf(0.8f, 0.8f, 0.7f, 1.0f));
    shared->SetTexture(Tinctor::FastPropertyName("_MainTex"), checker);
    std::vector<GameObject*> cubes;
    std::vector<Renderer*> cubeRenderers;
    for (int i : demoenginegl::AlternatingDiscOrder(cubesPerRow, 1.6f, 5.6f))
    {
        const int x = i % cubesPerRow, y = i / cubesPerRow;
        GameObject& go = CreateGameObject("BatchingCube", "MeshFilter", "MeshRenderer", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(float(x) * 1.6f - 7.2f, float(y) * 1.6f - 7.2f, 20.0f));
        static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(cube));
        Renderer* renderer = static_cast<Renderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(shared), 0);
        renderer->SetShadowCastingMode(kShadowCastingOff);
        renderer->SetReceiveShadows(false);
        cubes.push_back(&go);
        cubeRenderers.push_back(renderer);
    }
    torch->SetRange(7.0f);
    torch->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 17.0f));
    Light* glow = MakeLight("BatchingGlow", kLightPoint, Vector3f(0.0f, 0.0f, 17.0f), 7.0f, ColorRGBAf(0.2f, 0.5f, 1.0f, 1.0f));
    glow->SetRenderMode(kLightRenderModeForceVertex);
    camera = MakeCamera(false);
    camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, 0));

    const Frame litShared = Draw(*device, *camera);
    std::vector<Material*> own;
    for (Renderer* renderer : cubeRenderers)
    {
        own.push_back(Material::CreateMaterial(*standard, 0));
        own.back()->SetColor(Tinctor::FastPropertyName("_Color"), ColorRGBAf(0.8f, 0.8f, 0.7f, 1.0f));
        own.back()->SetTexture(Tinctor::FastPropertyName("_MainTex"), checker);
        renderer->SetMaterial(PPtr<Material>(own.back()), 0);
    }
    const Frame litOwn = Draw(*device, *camera);
    torch->SetEnabled(false);
    glow->SetEnabled(false);
    const Frame litWithoutPoints = Draw(*device, *camera);
    EXPECT_GT(PixelsCovered(litOwn), size_t(kWidth * kHeight / 8)) << "the cubes were not drawn";
    EXPECT_GT(PixelsDiffering(litOwn, litWithoutPoints), size_t(kWidth * kHeight / 20)) << "the point lights lit nothing";
    EXPECT_EQ(PixelsDiffering(litShared, litOwn), 0u) << "cubes of one material lost their own lights";

    // Shut down as the player's entry does, so that no device or runtime thread outlives the
    // process's static destructors.
    PlayerCleanup();
    GetEngineServices().unloadScriptingRuntime();
    StopCoreServices();
    std::filesystem::remove_all(demoenginegl::gDemoCopy);
}
