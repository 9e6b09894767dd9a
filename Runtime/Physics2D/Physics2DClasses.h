#pragma once
// The 2D physics module's classes, registered with their class callbacks (the module's record
// comes with this file).

void RegisterPhysics2DClasses();
// The module's scripting bindings: none of its managed classes has native methods yet.
void RegisterPhysics2DBindings();
