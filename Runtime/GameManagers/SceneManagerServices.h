#pragma once
// Connects the scene manager of the object model to the game managers, the persistent manager and
// the reference collector: high-level destruction, the build settings' scene list, loaded
// streams, the objects reachable from kept objects, and marking level managers as used.

void InstallSceneManagerServices();
