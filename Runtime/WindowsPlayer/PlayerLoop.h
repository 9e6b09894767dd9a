#pragma once
// One frame of the game, and the hook slots through which modules take their place in it.

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Math/Rect.h"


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


void UpdateCursorInsideWindow();
void SleepTenMilliseconds();

