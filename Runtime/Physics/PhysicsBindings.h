#pragma once
// Registers the physics module's internal calls with the managed runtime.
void RegisterPhysicsBindings();
