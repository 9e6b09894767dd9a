/*
 * Forwards each playerservices call to the matching entry of one process-wide record of function
 * pointers, and answers with a fallback where that entry is null. The check is made per entry at
 * the time of the call, so a partly filled record works and a newly installed one takes effect
 * from the next call. The two kept settings live beside the record: installing a record does not
 * hand them over, and a setter that reaches an entry leaves them as they were.
 */
#include "PlayerBindingServices.h"

namespace
{
// Every entry starts null through the struct's member initialisers. No lock guards the record.
PlayerBindingServices gBindingServices;
// What the settings hold while no shell keeps them.
bool gKeptRunInBackground = false;
int gKeptTargetFrameRate = -1;
const int kUnknownSystemLanguage = 42;

// Takes the entry itself rather than its result, so the null test is made before anything is
// called.
QorvaStr TextOrEmpty(QorvaStr (*entry)()) { return entry != nullptr ? entry() : QorvaStr(); }
int NumberOrZero(int (*entry)()) { return entry != nullptr ? entry() : 0; }
}  // namespace

// Replaces the whole record by copy: the caller's may be a temporary, and an entry left null here
// falls back even if the previous record had it.
void SetPlayerBindingServices(const PlayerBindingServices& services) { gBindingServices = services; }
const PlayerBindingServices& GetPlayerBindingServices() { return gBindingServices; }

namespace playerservices
{
void OpenURL(const QorvaStr& url)
{
    if (gBindingServices.openURL != nullptr)
        gBindingServices.openURL(url);
}

bool GetRunInBackground()
{
    return gBindingServices.getRunInBackground != nullptr ? gBindingServices.getRunInBackground() : gKeptRunInBackground;
}

void SetRunInBackground(bool run)
{
    // The value goes to one place only, so the kept copy is stale while an entry is installed.
    if (gBindingServices.setRunInBackground != nullptr)
        gBindingServices.setRunInBackground(run);
    else
        gKeptRunInBackground = run;
}

bool IsShowingSplashScreen()
{
    return gBindingServices.isShowingSplashScreen != nullptr && gBindingServices.isShowingSplashScreen();
}

int GetTargetFrameRate()
{
    return gBindingServices.getTargetFrameRate != nullptr ? gBindingServices.getTargetFrameRate() : gKeptTargetFrameRate;
}

void SetTargetFrameRate(int rate)
{
    if (gBindingServices.setTargetFrameRate != nullptr)
        gBindingServices.setTargetFrameRate(rate);
    else
        gKeptTargetFrameRate = rate;
}

void SetQuitRequested(bool requested)
{
    if (gBindingServices.setQuitRequested != nullptr)
        gBindingServices.setQuitRequested(requested);
}

int GetSystemLanguage()
{
    return gBindingServices.getSystemLanguage != nullptr ? gBindingServices.getSystemLanguage() : kUnknownSystemLanguage;
}

QorvaStr GetOperatingSystem() { return TextOrEmpty(gBindingServices.getOperatingSystem); }
QorvaStr GetProcessorType() { return TextOrEmpty(gBindingServices.getProcessorType); }
int GetProcessorFrequencyMHz() { return NumberOrZero(gBindingServices.getProcessorFrequencyMHz); }
int GetPhysicalMemoryMB() { return NumberOrZero(gBindingServices.getPhysicalMemoryMB); }
QorvaStr GetDeviceUniqueIdentifier() { return TextOrEmpty(gBindingServices.getDeviceUniqueIdentifier); }
QorvaStr GetDeviceName() { return TextOrEmpty(gBindingServices.getDeviceName); }
QorvaStr GetDeviceModel() { return TextOrEmpty(gBindingServices.getDeviceModel); }

void SetCursorTexture(Object* texture, const Vector2f& hotspot, int mode)
{
    if (gBindingServices.setCursorTexture != nullptr)
        gBindingServices.setCursorTexture(texture, hotspot, mode);
}
}  // namespace playerservices
