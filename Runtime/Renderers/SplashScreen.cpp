/*
 * Shows a timed logo splash and a corner watermark, driven by a handful of file-level variables.
 * BeginSplashScreen stamps the start time; DrawSplashScreen then lays out the logo, takes its
 * alpha from UpdateSplashScreenFade and presents a frame of its own. The fade starts as a side
 * effect of that alpha query or of the VR hand-over, so IsSplashScreenFinished stays false until
 * one of them has run late enough. Times come through Now(), so the clock must not be swapped in
 * mid-splash. DrawWatermarks shares the texture look-up but leaves the timing and the present
 * alone.
 */
#include "Renderers/SplashScreen.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/GUITextureDrawing.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/GraphicsClear.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"
#include "Input/PlatformTime.h"
#include "Input/ScreenManager.h"

#include <algorithm>
#include <optional>

namespace
{
const char* const kSplashLogoName = "QorvaSplash-cube.png";
const char* const kWatermarkName = "QorvaWaterMark-dev.png";
const double kFadeOutAfter = 3.8;   // seconds from the start
const double kFadeOutLength = 0.5;  // seconds
const double kVRSplashShift = 4.5;  // seconds the start moves back when a VR device shows the splash

double (*gClock)() = nullptr;
double gStartTime = 0.0;
bool gFading = false;
double gFadeOutStart = 0.0;
// A name the built-in resources list but their file lacks is asked for once: its error is said
// once instead of on every frame.
bool gLogoMissing = false;
bool gWatermarkMissing = false;
PPtr<Texture2D> gWatermark;

double Now() { return gClock != nullptr ? gClock() : GetPlatformTimeSeconds(); }

// The built-in texture of that name; null (and `missing` set once the resources are readable) when
// it cannot be had.
Texture2D* FindBuiltinTexture(const char* name, bool& missing)
{
    if (missing)
        return nullptr;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    // Not recorded as missing: while the resources cannot be read yet, the look-up is tried again
    // on the next call.
    if (!resources.IsAccessAllowed())
        return nullptr;
    Object* object = resources.GetResource(kClassIDTexture2D, name);
    if (object == nullptr)
    {
        missing = true;
        return nullptr;
    }
    return static_cast<Texture2D*>(object);
}

void ScreenSize(int& width, int& height)
{
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
}

ColorRGBAf ByteColor(int r, int g, int b, int a) { return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

ColorRGBA32 ToBytes(const ColorRGBAf& color)
{
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    return bytes;
}

bool VRDeviceShowsSplash()
{
    IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->IsShowingSplash();
}
}  // namespace

bool ShouldShowSplashScreen()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_ShowQorvaSplashScreen;
}

void BeginSplashScreen()
{
    gFading = false;
    gFadeOutStart = 0.0;
    gStartTime = Now();
}

// The flag is tested first because gFadeOutStart is 0 before the fade, which would otherwise read
// as a fade begun long ago.
bool IsSplashScreenFinished() { return gFading && Now() - gFadeOutStart >= kFadeOutLength; }

SplashScreenLayout LayoutSplashScreen(int screenWidth, int screenHeight, int logoWidth, int logoHeight, int style)
{
    SplashScreenLayout layout;
    const int smaller = std::min(screenWidth, screenHeight);
    // A 1920 × 1080 screen gets box 512, 400 × 300 gets 256, and 200 × 200 gets 512 again, so
    // there the 460 pixel wide logo reaches past the edges.
    const int box = smaller >= 512 ? 512 : smaller >= 256 ? 256 : 512;
    const int width = int(box * 0.9f);
    // A 1024 × 256 logo in the 512 box becomes 460 × 115. A zero logo width gives height 0 instead
    // of a division by zero.
    const int height = logoWidth > 0 ? int(float(width) * float(logoHeight) / float(logoWidth)) : 0;
    layout.background = style == 0 ? ByteColor(255, 255, 255, 255) : ByteColor(33, 44, 55, 255);
    layout.tint = style == 0 ? ByteColor(17, 22, 27, 255) : ByteColor(255, 255, 255, 255);
    layout.logoRect = Rectf(float(screenWidth) / 2.0f - float(width / 2), float(screenHeight) / 2.0f + float(height / 2), float(width),
                            -float(height));
    return layout;
}

float UpdateSplashScreenFade()
{
    const double now = Now();
    if (now - gStartTime < kFadeOutAfter)
        return 1.0f;
    if (!gFading)
    {
        gFading = true;
        // Stamped with the current time, not start + 3.8, so a late frame does not swallow part of
        // the fade.
        gFadeOutStart = now;
    }
    // A quarter second into the fade t is 0.5, s is 0.75 − 0.25 = 0.5 and the alpha 0.5. The lower
    // clamp covers a clock that steps back.
    const double t = std::clamp(std::min(now - gFadeOutStart, kFadeOutLength) * 2.0, 0.0, 1.0);
    const double s = 3.0 * t * t - 2.0 * t * t * t;
    return float(1.0 - s);
}

void HandSplashScreenToVRDevice()
{
    if (!gFading)
    {
        gFading = true;
        gFadeOutStart = Now();
    }
    // Pushes the start past the 3.8 s test, so that a later UpdateSplashScreenFade carries on with
    // the running fade instead of answering 1. Repeated calls leave gFadeOutStart alone.
    gStartTime -= kVRSplashShift;
}

void DrawSplashScreen()
{
    if (VRDeviceShowsSplash())
    {
        HandSplashScreenToVRDevice();
        return;
    }
    // A splash that cannot be drawn (no logo, no device, a device that cannot render now) still
    // runs its course, so that the first scene starts.
    Texture2D* logo = FindBuiltinTexture(kSplashLogoName, gLogoMissing);
    GfxDevice* device = GetGfxDevice();
    if (logo == nullptr || device == nullptr)
    {
        // Called only for its side effect of starting the fade; the alpha is dropped.
        UpdateSplashScreenFade();
        return;
    }
    int width = 0, height = 0;
    ScreenSize(width, height);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    SplashScreenLayout layout =
        LayoutSplashScreen(width, height, logo->GetDataWidth(), logo->GetDataHeight(), settings != nullptr ? settings->m_SplashScreenStyle : 0);

    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        UpdateSplashScreenFade();
        return;
    }
    // A frame the caller already opened is left for the caller to end.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    // The whole back buffer: no camera may have bound it, set a viewport or ended a scissor yet.
    RenderTexture::SetBackbufferActive();
    device->SetViewport(RectInt(0, 0, width, height));
    device->DisableScissor();
    GraphicsClear(kGfxClearAll, layout.background, 1.0f, 0, GetDefaultPassContext());
    {
        DeviceMatrixScope savedMatrices(*device);
        LoadScreenPixelMatrix(*device);
        layout.tint.a *= UpdateSplashScreenFade();
        DrawGUITextureDefault(layout.logoRect, logo, ToBytes(layout.tint), nullptr);
        if (beganFrame)
            device->EndFrame();
        // The present sets the sRGB write state from the colour space, so the previous state is
        // kept and put back afterwards.
        const bool sRGB = device->GetSRGBWrite();
        device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
        device->SetInvertProjectionMatrix(false);
        device->PresentFrame();
        device->SetSRGBWrite(sRGB);
    }
}

Rectf PinnedImageRect(int screenWidth, int screenHeight, int imageWidth, int imageHeight, int x, int y)
{
    // Negative positions count from the far edge, −1 being flush with it: x = −2 with a 200 pixel
    // image on a 1920 pixel screen gives 1719, one free pixel at the right.
    const float left = x < 0 ? float(screenWidth - imageWidth + (x + 1)) : float(x);
    const float bottom = y < 0 ? float(screenHeight - imageHeight + (y + 1)) : float(y);
    return Rectf(left, bottom + float(imageHeight), float(imageWidth), -float(imageHeight));
}

void DrawWatermarks()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || !build->isDebugBuild)
        return;
    Texture2D* watermark = gWatermark;
    if (watermark == nullptr)
    {
        // Reached while no texture is remembered; after a failed look-up gWatermarkMissing makes
        // this return null at once.
        watermark = FindBuiltinTexture(kWatermarkName, gWatermarkMissing);
        gWatermark = watermark;
    }
    GfxDevice* device = GetGfxDevice();
    if (watermark == nullptr || device == nullptr)
        return;
    int width = 0, height = 0;
    ScreenSize(width, height);
    DeviceMatrixScope savedMatrices(*device);
    LoadScreenPixelMatrix(*device);
    const Rectf rect = PinnedImageRect(width, height, watermark->GetDataWidth(), watermark->GetDataHeight(), -2, 3);
    DrawGUITextureDefault(rect, watermark, ToBytes(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)), nullptr);
}

void SetSplashScreenClock(double (*now)()) { gClock = now; }

void ResetSplashScreenState()
{
    // gClock is left as it is; SetSplashScreenClock(nullptr) is what removes a replaced clock.
    gStartTime = 0.0;
    gFading = false;
    gFadeOutStart = 0.0;
    gLogoMissing = false;
    gWatermarkMissing = false;
    gWatermark = PPtr<Texture2D>();
}
