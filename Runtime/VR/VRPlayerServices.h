#pragma once
// What the VR device needs of the player shell (installed by the shell at start-up): the pause
// state, so that a device whose runtime takes focus away can pause and resume the player. Without
// the services the player's pause state is not touched.

struct VRPlayerServices
{
    int (*getPauseState)() = nullptr;                    // 0 running, 1 focus lost, 2 paused
    void (*setPauseState)(int state, bool notify) = nullptr;
};

void SetVRPlayerServices(const VRPlayerServices& services);
const VRPlayerServices& GetVRPlayerServices();
