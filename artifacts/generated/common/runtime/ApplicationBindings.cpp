// Internal calls of QorvaEngine.Application that the player answers.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "Objects/BaseClasses/GameManager.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
// The player's next frame finds the request, sends kPlayerQuit and shuts down unless a receiver
// cancels it.
void Application_Quit() { SetInputManagerQuitRequested(true); }
void Application_CancelQuit() { SetInputManagerQuitRequested(false); }
uint8_t Application_get_isPlaying() { return IsWorldPlaying() ? 1 : 0; }
uint8_t Application_get_isBatchmode() { return IsBatchMode() ? 1 : 0; }

const char* const kApplicationNames[] = {
    "QorvaEngine.Application::Quit",
    "QorvaEngine.Application::CancelQuit",
    "QorvaEngine.Application::get_isPlaying",
    "QorvaEngine.Application::get_isBatchmode",
    nullptr,
};
const void* const kApplicationFunctions[] = {
    reinterpret_cast<const void*>(&Application_Quit),
    reinterpret_cast<const void*>(&Application_CancelQuit),
    reinterpret_cast<const void*>(&Application_get_isPlaying),
    reinterpret_cast<const void*>(&Application_get_isBatchmode),
};
}  // namespace

void InstallApplicationBindings() { InstallCoreBindingGroup("WeakListenerBindings, Application", kApplicationNames, kApplicationFunctions); }
