// The player's present on a device whose capabilities ask for a present blit (the GL core device on
// llvmpipe, EGL headless, in a child process): PlayerPresentFrame takes the screen manager's blit
// pass and the device presents through it, so the back buffer holds the blit texture's pixels one
// for one whatever viewport and matrices the frame left; without the capability the frame is
// presented as it is (the blit texture never reaches the screen).
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PlayerGraphics.h"
#include "GfxDevice/TextureIdMap.h"
#include "Input/ScreenManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/ScreenBlitTexture.h"
#include "Textures/TextureClasses.h"
#include "Tools/DemoGame/BuiltinShaderGLSL.h"
#include "WindowsPlayer/PlayerLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const int kWidth = 20, kHeight = 12;

class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

std::string BlitCopyShaderText()
{
    return std::string("Shader \"Hidden/BlitCopy\" {\nProperties { _MainTex (\"\", 2D) = \"white\" {} }\nSubShader {\n  Pass {\n"
                       "    ZTest Always ZWrite Off Cull Off\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n\"#version 330\n") +
           BuiltinShaderGLSL::kBlitCopy + "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

int gPlainPresents = 0;
}  // namespace

TEST(PlayerPresentBlitChild, ADeviceThatAsksForThePresentBlitPresentsThroughIt)
{
    GLES_CHILD_ONLY();
    StartObjectModel({.classes = {RegisterTextureClasses, RegisterShaderClass, RegisterMaterialClasses, RegisterScriptMapperClass}});
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr) << "no GL core device";
    HWND window = CreateTestWindowWithContext(*device, kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    // The player's device steps as the device connection makes them.
    PlayerGfxDeviceInterface player;
    player.hasGfxDevice = [] { return GetMainGfxDevice() != nullptr; };
    player.setInvertProjection = [](bool invert) { GetMainGfxDevice()->SetInvertProjectionMatrix(invert); };
    player.presentFrame = [] {
        ++gPlainPresents;
        GetMainGfxDevice()->PresentFrame();
    };
    player.presentFrameThroughBlit = [](const ChannelAssigns* channels) { GetMainGfxDevice()->PresentFrameToDisplays(channels); };
    SetPlayerGfxDeviceInterface(player);
    FixedScreen screen;
    SetScreenManager(&screen);
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    Shader* shader = NewObject<Shader>();
    ASSERT_TRUE(shader->SetScript(QorvaStr(BlitCopyShaderText().c_str())));
    mapper->AddShader(*shader);

    // The frame the device hands over: uploaded into the blit texture, as a device that presents
    // through the blit binds its frame there.
    ASSERT_NE(screen.GetBlitToScreenPass(), nullptr);
    ScreenBlitTexture* texture = screen.GetBlitTexture();
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &frame[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x * 12), p[1] = uint8_t(y * 20), p[2] = uint8_t((x + y) * 7), p[3] = 255;
        }
    device->UploadTexture2D(texture->GetTextureID(), kTexDim2D, frame.data(), int(frame.size()), kWidth, kHeight, kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(texture->GetTextureID(), kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 0);

    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool saved = caps.presentsThroughBlit;
    for (bool throughBlit : {false, true})
    {
        SCOPED_TRACE(throughBlit ? "the device asks for the present blit" : "the device presents its back buffer");
        caps.presentsThroughBlit = throughBlit;
        gPlainPresents = 0;
        // A frame that ends with a corner viewport and a camera's matrices, cleared black.
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        device->SetViewport(RectInt(2, 3, 5, 4));
        Matrix4x4f perspective;
        perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        device->SetProjectionMatrix(perspective);
        Matrix4x4f moved;
        moved.SetTranslate(Vector3f(3.0f, -2.0f, 5.0f));
        device->SetViewMatrix(moved);
        device->EndFrame();
        PlayerPresentFrame();
        // The headless surface keeps its pixels through the present (a pixel buffer's swap does nothing).
        std::vector<uint8_t> pixels(frame.size());
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        size_t where = 0;
        if (throughBlit)
        {
            EXPECT_EQ(0, gPlainPresents);
            EXPECT_EQ(MaxChannelDifference(pixels, frame, &where), 0) << "at pixel " << where;
        }
        else
        {
            EXPECT_EQ(1, gPlainPresents);
            std::vector<uint8_t> black(frame.size(), 0);
            for (size_t i = 3; i < black.size(); i += 4)
                black[i] = 255;
            EXPECT_EQ(MaxChannelDifference(pixels, black, &where), 0) << "the cleared frame at pixel " << where;
        }
    }
    caps.presentsThroughBlit = saved;

    SetScreenManager(nullptr);
    SetPlayerGfxDeviceInterface(PlayerGfxDeviceInterface());
    DestroySingleObject(screen.GetBlitMaterial());
    DestroySingleObject(texture);
    SetManagerInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(PlayerPresentBlit, ADeviceThatAsksForThePresentBlitPresentsThroughIt)
{
    const std::string output = RunGLESChild("PlayerPresentBlitChild.ADeviceThatAsksForThePresentBlitPresentsThroughIt", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
