// The player's start-up entry of the VR layer: the device pauses and resumes the player through
// the shell's pause state when its runtime takes focus away.
#include "Foundation/Startup/StartupTable.h"
#include "VR/VRPlayerServices.h"
#include "WindowsPlayer/PlayerMessageLoop.h"

namespace
{
void Start(void*)
{
    VRPlayerServices services;
    services.getPauseState = GetPlayerPauseState;
    services.setPauseState = SetPlayerPauseState;
    SetVRPlayerServices(services);
}

StartupTableRegistration gStartup(Start, nullptr);
}  // namespace
