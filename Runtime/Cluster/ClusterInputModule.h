#pragma once
// The cluster input module: class 236, the ClusterInput bindings, and at the end of graphics
// initialisation (with the build setting "hasClusterRendering") the VRPN remote registry and the
// per-frame hook of slot 1.

void RegisterClusterInputBindings();
// The graphics-initialised callback and the module's clean-up (also for tests).
void ClusterInputGraphicsInitialized();
void CleanupClusterInputModule();
