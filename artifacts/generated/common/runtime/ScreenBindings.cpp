// Internal calls of QorvaEngine.Screen and QorvaEngine.GeometryUtility. The screen calls go to the
// screen manager; resolution, full-screen and orientation changes are requests that the player
// shell applies at the end of the frame. Without a screen manager (a program with no window) the
// queries answer zero and the requests are dropped.

#include "GraphicsBindingSupport.h"

#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Input/ScreenManager.h"

namespace
{
enum
{
    kAutorotatePortrait = 1,
    kAutorotatePortraitUpsideDown = 2,
    kAutorotateLandscapeLeft = 4,
    kAutorotateLandscapeRight = 8
};

bool ScreenAutorotates(int bit)
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && (screen->GetAllowedAutorotation() & bit) != 0;
}

void ScreenSetAutorotation(int bit, uint8_t value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetAllowedAutorotation(bit, value != 0);
}
}  // namespace

extern "C" {
MonoArray* Screen_get_resolutions()
{
    ResolutionList resolutions;
    if (ScreenManager* screen = GetScreenManager())
        resolutions = screen->GetResolutions();
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().resolution, sizeof(Resolution), resolutions.size());
    for (size_t i = 0; i < resolutions.size(); ++i)
        *static_cast<Resolution*>(scripting_array_element_address(array, i, sizeof(Resolution))) = resolutions[i];
    return array;
}

void Screen_get_currentResolution(Resolution* value)
{
    ScreenManager* screen = GetScreenManager();
    *value = screen != nullptr ? screen->GetCurrentResolution() : Resolution{0, 0, 0};
}

void Screen_SetResolution(int32_t width, int32_t height, uint8_t fullscreen, int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestResolution(width, height, fullscreen != 0, preferredRefreshRate);
}

int32_t Screen_get_width()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_get_height()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_get_dpi()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

uint8_t Screen_get_fullScreen()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}

// Compared with the pending request when there is one: a second request for the same state in a
// frame records nothing new, and asking for the current state back replaces the pending request.
void Screen_set_fullScreen(uint8_t value)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    const int pending = screen->GetRequestedFullscreen();
    const bool current = pending != -1 ? pending != 0 : screen->IsFullscreen();
    if (current != (value != 0))
        screen->RequestSetFullscreen(value != 0);
}

uint8_t Screen_get_autorotateToPortrait() { return ScreenAutorotates(kAutorotatePortrait); }
void Screen_set_autorotateToPortrait(uint8_t value) { ScreenSetAutorotation(kAutorotatePortrait, value); }
uint8_t Screen_get_autorotateToPortraitUpsideDown() { return ScreenAutorotates(kAutorotatePortraitUpsideDown); }
void Screen_set_autorotateToPortraitUpsideDown(uint8_t value) { ScreenSetAutorotation(kAutorotatePortraitUpsideDown, value); }
uint8_t Screen_get_autorotateToLandscapeLeft() { return ScreenAutorotates(kAutorotateLandscapeLeft); }
void Screen_set_autorotateToLandscapeLeft(uint8_t value) { ScreenSetAutorotation(kAutorotateLandscapeLeft, value); }
uint8_t Screen_get_autorotateToLandscapeRight() { return ScreenAutorotates(kAutorotateLandscapeRight); }
void Screen_set_autorotateToLandscapeRight(uint8_t value) { ScreenSetAutorotation(kAutorotateLandscapeRight, value); }

int32_t Screen_get_orientation()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}

void Screen_set_orientation(int32_t value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetRequestedOrientation(value);
}

int32_t Screen_get_sleepTimeout()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetSleepTimeout() : 0;
}

void Screen_set_sleepTimeout(int32_t value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetSleepTimeout(value);
}

// Six planes are written; a shorter array (or none) is refused instead of being written past.
void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(MonoArray* planes, Matrix4x4f* worldToProjection)
{
    if (scripting_array_length_or_zero(planes) < kPlaneFrustumCount)
        Scripting::RaiseArgumentException("The planes array must hold at least 6 planes");
    ExtractProjectionPlanes(*worldToProjection, static_cast<Plane*>(scripting_array_element_address(planes, 0, sizeof(Plane))));
}

// Every plane of the array counts, however many there are.
uint8_t GeometryUtility_INTERNAL_CALL_TestPlanesAABB(MonoArray* planes, AABB* bounds)
{
    const int64_t count = scripting_array_length_or_zero(planes);
    if (count == 0)
        return 1;
    return TestPlanesAABB(static_cast<const Plane*>(scripting_array_element_address(planes, 0, sizeof(Plane))), static_cast<int>(count), *bounds);
}
}  // extern "C"
