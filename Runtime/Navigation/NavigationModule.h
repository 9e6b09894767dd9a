#pragma once
// The navigation module's registration with the engine (RegisterModule_AI's record).

// Enters the navigation classes with their hooks, in the module's order.
void RegisterNavigationClasses();
