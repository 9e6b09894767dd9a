#pragma once
// The UI module: its classes (and, as they come, its hooks and bindings).

// Enters the UI classes with their registration and class hooks.
void RegisterUIClasses();
