#pragma once
// What the VR device needs of the player shell (installed by the shell at start-up): the pause
// state, so that a device whose runtime takes focus away can pause and resume the player, and the
// first scene's load for the device's splash. Without the services the player's pause state is not
// touched and the splash loads nothing.

class AsyncOperation;

struct VRPlayerServices
{
    int (*getPauseState)() = nullptr;                    // 0 running, 1 focus lost, 2 paused
    void (*setPauseState)(int state, bool notify) = nullptr;
    // The first scene's asynchronous load, one reference held for the caller (null when it could
    // not be queued); its activation is allowed until the caller holds it. The game's time starts
    // when the scene wakes, as with a load at once.
    AsyncOperation* (*loadFirstSceneAsync)() = nullptr;
    // The first scene loaded at once.
    void (*loadFirstScene)() = nullptr;
    // Destroys every game object at the root of the hierarchy (with its children).
    void (*destroyRootGameObjects)() = nullptr;
};

void SetVRPlayerServices(const VRPlayerServices& services);
const VRPlayerServices& GetVRPlayerServices();
