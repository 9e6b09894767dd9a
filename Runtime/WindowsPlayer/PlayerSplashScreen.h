#pragma once
// The start-up splash screen and the development-build watermark as the shell drives them. Both
// draw with the renderers, which are built after the shell and register these calls once at
// start-up. Without a registration the player shows no splash (the first scene starts at once,
// which the shell says once) and draws no watermark.

struct PlayerSplashScreenFunctions
{
    bool (*shouldShow)();
    void (*begin)();
    void (*draw)();
    bool (*isFinished)();
    // One display's watermark, drawn after its UI overlay, before the immediate-mode GUI.
    void (*drawWatermarks)();
};

// Null puts the defaults back.
void SetPlayerSplashScreen(const PlayerSplashScreenFunctions* functions);
const PlayerSplashScreenFunctions& GetPlayerSplashScreen();
// Whether the renderers have registered their splash screen.
bool IsPlayerSplashScreenConnected();
