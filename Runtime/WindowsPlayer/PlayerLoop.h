#pragma once
// One frame of the game, and the hook slots through which modules take their place in it.

#include "Math/Rect.h"

// 49 slots, null until a module sets them; a null slot is skipped. Slots 43 and 44 take the
// display index; slot 29 is never called.
struct PlayerLoopCallbacks
{
    typedef void (*Hook)();
    typedef void (*DisplayHook)(int displayIndex);
    Hook clusterRenderer;          // 0
    Hook clusterInput;             // 1
    Hook vr;                       // 2
    Hook cloudServices;            // 3
    Hook nScreen;                  // 4
    Hook immediateModeGUI;         // 5
    Hook ui;                       // 6
    Hook physicsZeroTimeScale;     // 7
    Hook directorPrepare;          // 8
    Hook directorFixed;            // 9
    Hook physicsFirstFixedStep;    // 10
    Hook directorStage0;           // 11
    Hook legacyAnimationFixed;     // 12
    Hook vrFixed;                  // 13
    Hook physicsSimulate;          // 14
    Hook physics2DSimulate;        // 15
    Hook directorStage1;           // 16
    Hook physicsInterpolation;     // 17
    Hook physics2DInterpolation;   // 18
    Hook immediateModeGUIInput;    // 19
    Hook navMesh;                  // 20
    Hook wind;                     // 21
    Hook directorStage2;           // 22
    Hook crowd;                    // 23
    Hook directorStage3;           // 24
    Hook legacyAnimation;          // 25
    Hook directorStage4;           // 26
    Hook qnet;                     // 27
    Hook particleUpdateStart;      // 28
    Hook unused29;                 // 29
    Hook uiCanvases;               // 30
    Hook vrBeforeFixedSteps;       // 31
    Hook directorStage5;           // 32
    Hook legacyParticles;          // 33
    Hook physicsVisualSync;        // 34
    Hook particleUpdateEnd;        // 35
    Hook globalIllumination;       // 36
    Hook directorStage6;           // 37
    Hook unnamed38;                // 38
    Hook uiCanvasRebuild;          // 39
    Hook ui40;                     // 40
    Hook ui41;                     // 41
    Hook ui42;                     // 42
    DisplayHook uiDisplayOverlay;  // 43
    DisplayHook immediateModeGUIDisplay;  // 44
    Hook vrAfterLateUpdate;        // 45
    Hook vrBeforePresent;          // 46
    Hook vrAfterFrame;             // 47
    Hook textRendering;            // 48
};
static_assert(sizeof(PlayerLoopCallbacks) == 49 * sizeof(void*), "49 slots");

extern "C" PlayerLoopCallbacks gPlayerLoopCallbacks;

// One frame; refuses to run inside another.
void PlayerLoop(bool render);
bool IsInsidePlayerLoop();
// The frame state of a process that has run no frame yet (tests).
void ResetPlayerLoopState();

void PlayerUpdateTime();
void PlayerEndOfFrame();
void PlayerRenderDisplays();
void PlayerPresentFrame();
void PlayerPresentIfNeeded(int presentTiming);
bool CheckGfxDeviceState();

// Frames per second for a vSync count, -1 for no limit.
float GetTargetFrameRate(int vSyncCount);
int GetTargetFrameRateSetting();
void SetTargetFrameRateSetting(int rate);
// The refresh rate of the current resolution when no screen manager exists (0 when unknown), and
// the most vertical blanks the device can wait for (0 when it cannot wait at all).
void SetCurrentRefreshRateForFrameRate(int refreshRate);
int GetDeviceVSyncLimit();
// The vSync count of the current quality level (0 without quality settings).
int GetQualityVSyncCount();
// The current quality level's asynchronous upload time slice and buffer size, given to the device
// each frame once known (negative: not known, nothing is given).
void SetQualityAsyncUploadParameters(int timeSliceMs, int bufferSizeMB);

void InvokeCanvasRenderHooks();
void InvokeCanvasPostRenderHooks();
void InvokeDisplayOverlayHook(int display);
void InvokeDisplayGUIHook(int display);

void UpdateCursorInsideWindow();
void SleepTenMilliseconds();

