#pragma once
// The texture classes of this subsystem, entered into the class registry with their hooks.

void RegisterTextureClasses();
