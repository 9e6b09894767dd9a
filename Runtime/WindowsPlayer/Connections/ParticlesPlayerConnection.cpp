// The player's connection of the particle systems: the manager's two frame functions take the
// particle hook slots of the player loop (update start before LateUpdate, update end after the
// audio update), and give them back at shutdown.
#include "Foundation/Startup/StartupTable.h"
#include "Particles/ParticleSystemManager.h"
#include "WindowsPlayer/PlayerLoop.h"

namespace
{
void Start(void*)
{
    gPlayerLoopCallbacks.particleUpdateStart = &ParticleSystemManager::UpdateAll;
    gPlayerLoopCallbacks.particleUpdateEnd = &ParticleSystemManager::EndUpdate;
}

void Stop(void*)
{
    if (gPlayerLoopCallbacks.particleUpdateStart == &ParticleSystemManager::UpdateAll)
        gPlayerLoopCallbacks.particleUpdateStart = nullptr;
    if (gPlayerLoopCallbacks.particleUpdateEnd == &ParticleSystemManager::EndUpdate)
        gPlayerLoopCallbacks.particleUpdateEnd = nullptr;
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
