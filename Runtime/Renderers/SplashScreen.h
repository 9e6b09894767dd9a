#pragma once
// The start-up splash screen and the development-build watermark.
//
// Before the first scene loads the player can show the engine logo ("QorvaSplash-cube.png" among
// the built-in resources) centred on a plain background; 3.8 s after the start it fades out over
// 0.5 s, and the splash is finished once the fade has run. While it lasts the shell's idle tick
// draws it instead of a frame. A development build also draws its watermark
// ("QorvaWaterMark-dev.png") in the lower right corner of every display, after the display's UI
// overlay. The renderers' start-up entry connects these to the shell (WindowsPlayer/PlayerSplashScreen.h).

#include "Math/Color.h"
#include "Math/Rect.h"

// The game's player settings: `m_ShowQorvaSplashScreen` (false without settings).
bool ShouldShowSplashScreen();
// Starts the splash now (no fade-out yet).
void BeginSplashScreen();
// Draws and presents one splash frame (nothing while the device cannot render, without the logo,
// or when a VR device shows its own splash; the fade-out still runs on the clock then, so the
// splash always ends).
void DrawSplashScreen();
// True once the fade-out has started and 0.5 s have passed since.
bool IsSplashScreenFinished();
// In a development build, the watermark on the current display (the device's matrices are kept).
void DrawWatermarks();

// What one splash frame shows for a screen and a logo of the given sizes in pixels: the clear
// colour, and the logo's rectangle (x, y, width, -height: the texture's top row at the higher y)
// and tint at full alpha for the style (0 a white background and a dark logo, any other value a
// dark background and a white logo). The logo is 90 % of a 512 box when the smaller screen side
// is at least 512, of a 256 box when it is at least 256, else of the 512 box again.
struct SplashScreenLayout
{
    ColorRGBAf background;
    ColorRGBAf tint;
    Rectf logoRect;
};
SplashScreenLayout LayoutSplashScreen(int screenWidth, int screenHeight, int logoWidth, int logoHeight, int style);

// The fade-out at the clock's current time: it starts once 3.8 s have passed since the start;
// answers the logo's alpha (1 until then, 3t² − 2t³ of t = 2 × the time since the fade started
// taken away, 0 from 0.5 s on).
float UpdateSplashScreenFade();
// A VR device that shows its own splash: the fade-out starts now (when it has not), and the start
// moves 4.5 s earlier, so the splash finishes 0.5 s later.
void HandSplashScreenToVRDevice();

// Where a pinned image of the given size goes on a screen: a negative x puts its left edge at
// screen width − image width + (x + 1), a non-negative one at x; likewise y with the height. The
// rectangle is (x, y + image height, image width, − image height).
Rectf PinnedImageRect(int screenWidth, int screenHeight, int imageWidth, int imageHeight, int x, int y);

// The clock the splash reads (seconds); null puts the platform clock back (tests).
void SetSplashScreenClock(double (*now)());
// Forgets the splash timing, the remembered watermark and failed look-ups (tests).
void ResetSplashScreenState();
