#pragma once
// The physics module's kit state: start-up and shutdown of the kit, the main scene and its two
// kit materials, the allocator, error callback and CPU dispatcher the kit is given. While the kit is
// up the module fills the frame's slots of gPlayerLoopCallbacks: 7 (zero time scale), 10 (first
// fixed step), 14 (simulate), 17 (interpolation) and 34 (visual sync).

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdint>

// Kit start-up and shutdown (PhysicsManager's class initialisation and clean-up).
void InitializePhysics();
void CleanupPhysics();
bool IsPhysicsKitUp();

void CreateScene(bool enableAdaptiveForce);
void ReleaseScene();
// After every scene was unloaded: a main scene without actors is made anew.
void RecreateSceneIfEmpty();

PxPhysics* GetPhysicsSDK();
PxCooking* GetPhysicsCooking();
PxScene* GetMainScene();
// A new scene for cloths (the kit's default filter shader, the module's dispatcher), null without the kit.
PxScene* CreateClothKitScene();
// The kit's first material: what colliders use when theirs does not resolve.
PxMaterial* GetKitDefaultMaterial();
bool IsVisualDebuggerConnected();
// How many blocks the kit has asked its allocator for since the process started.
uint64_t GetPhysicsKitAllocationCount();

// Arms a completion task, simulates the scene by dt, and runs queued jobs until the task has run;
// then fetches the results.
void SimulateSceneAndWait(PxScene& scene, float dt);
