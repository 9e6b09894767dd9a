// The player's start-up entry of the physics module: the module fills the frame's physics slots
// (7 zero time scale, 10 first fixed step, 14 simulate, 17 interpolation, 34 visual sync) while
// its kit is up; this entry tells it where they are before the classes initialise.
#include "Foundation/Startup/StartupTable.h"
#include "Physics/PhysicsModule.h"
#include "WindowsPlayer/PlayerLoop.h"

namespace
{
void Start(void*)
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    SetPhysicsLoopSlots(PhysicsLoopSlots{&slots.physicsZeroTimeScale, &slots.physicsFirstFixedStep, &slots.physicsSimulate,
                                         &slots.physicsInterpolation, &slots.physicsVisualSync});
}

void Stop(void*) { SetPhysicsLoopSlots(PhysicsLoopSlots{}); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
