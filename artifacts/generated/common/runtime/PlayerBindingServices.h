#pragma once
// What the script bindings ask of the player shell: opening a URL or file, running in the
// background, the splash screen, the target frame rate, the quit request, the machine's facts and
// the cursor's texture. The shell installs the record at the player's start. Without it (test
// programs below the shell) a URL opens nothing, the background and frame-rate settings are only
// kept, no splash shows, a quit request goes nowhere, the machine's texts are empty, its numbers 0,
// its language unknown (42), and a cursor texture is not shown.

#include "Foundation/Strings/QorvaString.h"
#include "Math/Vector2.h"

class Object;

struct PlayerBindingServices
{
    void (*openURL)(const QorvaStr& url) = nullptr;
    bool (*getRunInBackground)() = nullptr;
    void (*setRunInBackground)(bool run) = nullptr;
    bool (*isShowingSplashScreen)() = nullptr;
    // Frames per second asked for; -1 for the platform's default.
    int (*getTargetFrameRate)() = nullptr;
    void (*setTargetFrameRate)(int rate) = nullptr;
    // Application.Quit sets it, CancelQuit clears it.
    void (*setQuitRequested)(bool requested) = nullptr;
    int (*getSystemLanguage)() = nullptr;
    QorvaStr (*getOperatingSystem)() = nullptr;
    QorvaStr (*getProcessorType)() = nullptr;
    int (*getProcessorFrequencyMHz)() = nullptr;
    int (*getPhysicalMemoryMB)() = nullptr;
    QorvaStr (*getDeviceUniqueIdentifier)() = nullptr;
    QorvaStr (*getDeviceName)() = nullptr;
    QorvaStr (*getDeviceModel)() = nullptr;
    // A texture object (null for the system's arrow) with its hot spot and cursor mode.
    void (*setCursorTexture)(Object* texture, const Vector2f& hotspot, int mode) = nullptr;
};

void SetPlayerBindingServices(const PlayerBindingServices& services);
const PlayerBindingServices& GetPlayerBindingServices();

// The entries, each answering as above while it is not installed.
namespace playerservices
{
void OpenURL(const QorvaStr& url);
bool GetRunInBackground();
void SetRunInBackground(bool run);
bool IsShowingSplashScreen();
int GetTargetFrameRate();
void SetTargetFrameRate(int rate);
void SetQuitRequested(bool requested);
int GetSystemLanguage();
QorvaStr GetOperatingSystem();
QorvaStr GetProcessorType();
int GetProcessorFrequencyMHz();
int GetPhysicalMemoryMB();
QorvaStr GetDeviceUniqueIdentifier();
QorvaStr GetDeviceName();
QorvaStr GetDeviceModel();
void SetCursorTexture(Object* texture, const Vector2f& hotspot, int mode);
}  // namespace playerservices
