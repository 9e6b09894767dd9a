// The screen manager's present blit pass on the GL core device (llvmpipe): the pass is the
// "Hidden/BlitCopy" material's first pass with the screen-sized stand-in texture as "_MainTex";
// given to the device's present (PresentFrameToDisplays), which draws it over the back buffer
// whatever viewport and matrices the frame left, it copies the frame's pixels to the screen one for
// one, and the frame's state is back afterwards. Its texture follows the screen's size; without the
// shader there is no pass and one error says why.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "Input/ScreenManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/ScreenBlitTexture.h"
#include "Tools/DemoGame/BuiltinShaderGLSL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kScreenWidth = 20, kScreenHeight = 12;

class SizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = kScreenWidth, height = kScreenHeight;
};

std::string BlitCopyShaderText()
{
    return std::string("Shader \"Hidden/BlitCopy\" {\nProperties { _MainTex (\"\", 2D) = \"white\" {} }\nSubShader {\n  Pass {\n"
                       "    ZTest Always ZWrite Off Cull Off\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n\"#version 330\n") +
           BuiltinShaderGLSL::kBlitCopy + "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

std::vector<std::string> gErrors;
void RecordErrors(const QorvaStr& message, const QorvaStr&, int, bool) { gErrors.push_back(message.c_str()); }
}  // namespace

TEST(ScreenBlitPassGLChild, PassCopiesTheFrameAndFollowsTheScreenSize)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr) << "no GL core device";
    HWND window = CreateTestWindowWithContext(*device, kScreenWidth, kScreenHeight);
    ASSERT_NE(window, nullptr);
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);

    // Without the shader: no pass, and the reason.
    SizedScreen screen;
    gErrors.clear();
    SetLogMessageListener(RecordErrors);
    EXPECT_EQ(screen.GetBlitToScreenPass(), nullptr);
    SetLogMessageListener(nullptr);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_NE(gErrors[0].find("Unable to use Blit. Shader is not yet initialized!"), std::string::npos) << gErrors[0];

    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    Shader* shader = NewObject<Shader>();
    ASSERT_TRUE(shader->SetScript(QorvaStr(BlitCopyShaderText().c_str())));
    mapper->AddShader(*shader);

    // The stand-in texture takes the screen's size; the frame is uploaded into it, as a device that
    // presents through the pass binds its frame there.
    ASSERT_NE(screen.GetBlitToScreenPass(), nullptr);
    ScreenBlitTexture* texture = screen.GetBlitTexture();
    Material* material = screen.GetBlitMaterial();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), kScreenWidth);
    EXPECT_EQ(texture->GetDataHeight(), kScreenHeight);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / kScreenWidth);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / kScreenHeight);
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    std::vector<uint8_t> frame(size_t(kScreenWidth) * kScreenHeight * 4);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
        {
            uint8_t* p = &frame[(size_t(y) * kScreenWidth + x) * 4];
            p[0] = uint8_t(x * 12), p[1] = uint8_t(y * 20), p[2] = uint8_t((x + y) * 7), p[3] = 255;
        }
    device->UploadTexture2D(texture->GetTextureID(), kTexDim2D, frame.data(), int(frame.size()), kScreenWidth, kScreenHeight,
                            kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(texture->GetTextureID(), kTexDim2D, 0, 1, 1, 1, false, 0.0f, 0, 0);

    // The device's own present draws the pass: whatever viewport and matrices the frame left
    // (a corner, a camera's perspective), the blit covers the back buffer one for one.
    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, kScreenWidth, kScreenHeight));
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device->SetViewport(RectInt(2, 3, 5, 4));
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device->SetProjectionMatrix(perspective);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(3.0f, -2.0f, 5.0f));
    device->SetViewMatrix(moved);
    device->SetWorldMatrix(moved);
    device->EndFrame();
    // As the player presents: the pass taken after the frame ended, then the device's present.
    const ChannelAssigns* channels = screen.GetBlitToScreenPass();
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(screen.GetBlitMaterial(), material) << "the material is made once";
    device->PresentFrameToDisplays(channels);
    // The device's state after the blit is the frame's again.
    EXPECT_EQ(device->GetViewport(), RectInt(2, 3, 5, 4));
    const auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0; };
    EXPECT_TRUE(same(device->GetProjectionMatrix(), perspective));
    EXPECT_TRUE(same(device->GetViewMatrix(), moved));
    EXPECT_TRUE(same(device->GetWorldMatrix(), moved));
    // The headless surface keeps its pixels through the present (a pixel buffer's swap does nothing).
    std::vector<uint8_t> screenPixels(frame.size());
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, screenPixels.data()));
    size_t where = 0;
    EXPECT_EQ(MaxChannelDifference(screenPixels, frame, &where), 0) << "at pixel " << where;

    // A new screen size reaches the texture at the next pass.
    screen.width = 64;
    screen.height = 48;
    ASSERT_NE(screen.GetBlitToScreenPass(), nullptr);
    EXPECT_EQ(screen.GetBlitTexture(), texture);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 64);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 48);

    DestroySingleObject(material);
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

TEST(ScreenBlitPassGL, PassCopiesTheFrameAndFollowsTheScreenSize)
{
    const std::string output = RunGLESChild("ScreenBlitPassGLChild.PassCopiesTheFrameAndFollowsTheScreenSize", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
