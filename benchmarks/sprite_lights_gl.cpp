// 10,000 small unlit sprites on the demo's "Sprites/Default" (a pass that reads no light) on the GL
// core device (Mesa llvmpipe, EGL, headless), drawn by an orthographic camera into a 640 x 480
// render texture through the player's own path (culling, render nodes, the forward loop's
// transparent part, its batcher and the device), timed to glFinish; first with the scene's
// directional and point light switched off (the anchor), then with both on. The point light
// reaches the sprites of the grid's middle half only, and the sprites are made so that neighbours in
// the draw order alternate between touched and not touched by it. Each side reports its draw calls per frame and the share
// of the target's pixels the sprites cover; the lit side also the pixels that differ from the
// unlit side's picture (the sprites read no light, so none should).
//
// Report: draw_calls_vs_off = draw calls with the lights on / off, and time_vs_off = frame time
// with the lights on / off, both in the lit side's row.
//
// The engine starts in-process as the player does, on a copy of the demo game (build the
// DemoGameFolder target first), with the device on the calling thread (-force-gfx-direct); the
// demo scene's own objects are switched off.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "DemoEngineGL.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/SpriteRenderer.h"
#include "Rendering/Lighting/Light.h"
#include "Math/Rotations.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/Sprite.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kSpritesPerRow = 100;
const int kSprites = kSpritesPerRow * kSpritesPerRow;
const int kWidth = 640, kHeight = 480;
const int kTexture = 8;

struct SpriteFixture
{
    bool ready = false;
    std::string error;
    Camera* camera = nullptr;
    GfxDeviceGLES* device = nullptr;
    std::vector<Light*> lights;
    std::vector<uint8_t> unlitPicture;  // the lights-off side's frame
    int draws[2] = {0, 0};              // per side: lights off, on
};
SpriteFixture* gSprites = nullptr;

// Red and blue squares, opaque.
std::vector<ColorRGBA32> CheckerPixels()
{
    std::vector<ColorRGBA32> pixels(kTexture * kTexture);
    for (int y = 0; y < kTexture; ++y)
        for (int x = 0; x < kTexture; ++x)
            pixels[size_t(y * kTexture + x)] = ((x / 2 + y / 2) & 1) == 0 ? ColorRGBA32(220, 60, 40, 255) : ColorRGBA32(40, 80, 220, 255);
    return pixels;
}

SpriteFixture& GetSpriteFixture()
{
    if (gSprites != nullptr)
        return *gSprites;
    gSprites = new SpriteFixture();
    SpriteFixture& f = *gSprites;
    f.device = demoenginegl::StartOnDemoCopy("bench_sprite_lights_gl", "sprite_lights", nullptr, "demo", f.error);
    if (f.device == nullptr)
        return f;
    demoenginegl::DeactivateDemoObjects();
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* spritesDefault = mapper != nullptr ? mapper->FindShader("Sprites/Default") : nullptr;
    if (spritesDefault == nullptr)
    {
        f.error = "the demo has no Sprites/Default shader";
        return f;
    }

    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->InitTexture(kTexture, kTexture, kTexFormatRGBA32, 0, 1, -1, 0);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    const std::vector<ColorRGBA32> pixels = CheckerPixels();
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->Apply(false, false);
    // 0.4 units across at 20 pixels a unit, on a grid of 0.5 units: the grid is 50 units wide.
    Sprite* sprite = NewObject<Sprite>();
    sprite->Reset();
    sprite->Initialize(texture, Rectf(0, 0, kTexture, kTexture), Vector2f(0.5f, 0.5f), 20.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0),
                       -1.0f, false, nullptr);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Material* material = Material::CreateMaterial(*spritesDefault, 0);
    // The point light reaches a disc of radius 19 at the centre, about half the grid; the draw order
    // alternates between sprites it touches and sprites it does not.
    for (int i : demoenginegl::AlternatingDiscOrder(kSpritesPerRow, 0.5f, 19.0f))
    {
        const int x = i % kSpritesPerRow, y = i / kSpritesPerRow;
        GameObject& go = CreateGameObject("BenchSprite", "SpriteRenderer", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(float(x) * 0.5f - 24.75f, float(y) * 0.5f - 24.75f, 10.0f));
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSpriteRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        renderer->SetSprite(PPtr<Sprite>(sprite));
        renderer->SetColor(ColorRGBAf(1.0f - 0.5f * float(x) / kSpritesPerRow, 1.0f, 0.5f + 0.5f * float(y) / kSpritesPerRow, 1.0f));
    }

    GameObject& sun = CreateGameObject("BenchSun", "Light", nullptr);
    Light* sunLight = static_cast<Light*>(sun.QueryComponentExactTypeImplementation(kClassIDLight));
    sunLight->SetType(kLightDirectional);
    sunLight->SetShadowType(0);
    sunLight->SetIntensity(1.0f);
    sun.QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0.6f, -0.5f, 0.0f)));
    GameObject& torch = CreateGameObject("BenchTorch", "Light", nullptr);
    Light* torchLight = static_cast<Light*>(torch.QueryComponentExactTypeImplementation(kClassIDLight));
    torchLight->SetType(kLightPoint);
    torchLight->SetShadowType(0);
    torchLight->SetIntensity(1.5f);
    torchLight->SetRange(20.0f);
    torchLight->SetColor(ColorRGBAf(1.0f, 0.7f, 0.3f, 1.0f));
    torch.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    f.lights = {sunLight, torchLight};

    RenderTexture* target = NewObject<RenderTexture>();
    target->Reset();
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    target->SetDepthFormat(kDepthFormat24);
    target->Create();
    GameObject& eye = CreateGameObject("BenchCamera", "Camera", nullptr);
    f.camera = static_cast<Camera*>(eye.QueryComponentExactTypeImplementation(kClassIDCamera));
    f.camera->SetOrthographic(true);
    f.camera->SetOrthographicSize(26.0f);
    f.camera->SetNear(0.3f);
    f.camera->SetFar(100.0f);
    f.camera->SetTargetTexture(target);
    f.camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f));
    f.camera->SetClearFlags(2);  // solid colour
    f.ready = true;
    return f;
}

std::vector<uint8_t> gPicture;
bool gReadPicture = false;

void Frame(SpriteFixture& f)
{
    const auto read = [](GLuint target) {
        ApiGLES& gl = gSprites->device->GetApi();
        gPicture.assign(size_t(kWidth) * kHeight * 4, 0);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, gPicture.data());
    };
    demoenginegl::CameraFrame(*f.device, *f.camera, gReadPicture ? &read : nullptr);
}

double CoveredShare(const std::vector<uint8_t>& picture)
{
    size_t count = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        count += std::abs(int(picture[i]) - 26) > 3 || std::abs(int(picture[i + 2]) - 51) > 3 ? 1 : 0;
    return picture.empty() ? 0.0 : double(count) / (double(kWidth) * double(kHeight));
}

void RunFrames(benchmark::State& state, bool lightsOn)
{
    SpriteFixture& f = GetSpriteFixture();
    if (!f.ready)
    {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (Light* light : f.lights)
        light->SetEnabled(lightsOn);
    gReadPicture = true;
    Frame(f);  // warm: programs linked, buffers uploaded, the picture read
    gReadPicture = false;
    f.device->ResetFrameStats();
    Frame(f);
    const int draws = f.device->GetFrameStats().drawCalls.calls;
    f.draws[lightsOn ? 1 : 0] = draws;
    BenchmarkWallClock clock;
    for (auto _ : state)
        Frame(f);
    const std::string side = lightsOn ? "on" : "off";
    RecordBenchmarkRate(side, clock.Rate(double(state.iterations())));
    state.counters["draw_calls_per_frame"] = draws;
    state.counters["covered_share"] = CoveredShare(gPicture);
    if (!lightsOn)
        f.unlitPicture = gPicture;
    else
    {
        size_t differing = 0;
        for (size_t i = 0; i + 3 < gPicture.size() && gPicture.size() == f.unlitPicture.size(); i += 4)
            differing += std::memcmp(&gPicture[i], &f.unlitPicture[i], 4) != 0 ? 1 : 0;
        state.counters["pixels_differing_from_off"] = double(differing);
        if (f.draws[0] > 0)
            state.counters["draw_calls_vs_off"] = double(draws) / double(f.draws[0]);
        // Rates are frames per second: off's rate over on's is on's frame time over off's.
        ReportBenchmarkRatio(state, "time_vs_off", "off", "on");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

void BM_Sprites10000_LightsOff(benchmark::State& state) { RunFrames(state, false); }
void BM_Sprites10000_DirectionalAndPointLightOn(benchmark::State& state) { RunFrames(state, true); }
}  // namespace

using demoenginegl::FrameRuns;
BENCHMARK(BM_Sprites10000_LightsOff)->Unit(benchmark::kMillisecond)->Apply(FrameRuns);
BENCHMARK(BM_Sprites10000_DirectionalAndPointLightOn)->Unit(benchmark::kMillisecond)->Apply(FrameRuns);

int main(int argc, char** argv)
{
    demoenginegl::PrepareProcess();
    demoenginegl::RunAndExit(argc, argv);
}
