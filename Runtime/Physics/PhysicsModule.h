#pragma once
// The physics module's kit state: start-up and shutdown of the kit, the main scene and its two
// kit materials, the allocator, error callback and CPU dispatcher the kit is given, and the hook
// slots of the player loop the module fills while the kit is up.

#include "Platform/PhysicsKit/PhysicsKit.h"

typedef void (*PhysicsLoopHook)();

// Where the module's five player-loop hooks go: the frame's slots 7 (zero time scale), 10 (first
// fixed step), 14 (simulate), 17 (interpolation) and 34 (visual sync). The player installs the
// addresses of its slots before the classes initialise; a null entry is skipped.
struct PhysicsLoopSlots
{
    PhysicsLoopHook* zeroTimeScale;
    PhysicsLoopHook* firstFixedStep;
    PhysicsLoopHook* simulate;
    PhysicsLoopHook* interpolation;
    PhysicsLoopHook* visualSync;
};
void SetPhysicsLoopSlots(const PhysicsLoopSlots& slots);

// Kit start-up and shutdown (PhysicsManager's class initialisation and clean-up).
void InitializePhysics();
void CleanupPhysics();
bool IsPhysicsKitUp();

void CreateScene(bool enableAdaptiveForce);
void ReleaseScene();
// After every scene was unloaded: a main scene without actors is made anew.
void RecreateSceneIfEmpty();

PxPhysics* GetPhysicsSDK();
PxScene* GetMainScene();
// The kit's first material: what colliders use when theirs does not resolve.
PxMaterial* GetKitDefaultMaterial();
bool IsVisualDebuggerConnected();

// Arms a completion task, simulates the scene by dt, and runs queued jobs until the task has run;
// then fetches the results.
void SimulateSceneAndWait(PxScene& scene, float dt);
