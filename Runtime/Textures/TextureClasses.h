#pragma once
// The texture classes of this subsystem (and Sprite), entered into the class registry with their hooks.

void RegisterTextureClasses();
