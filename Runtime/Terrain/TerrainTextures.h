#pragma once
// Textures the terrain builds for itself (base maps, the detail atlas): made without an instance id
// (possibly on the loading thread), registered once they reach the main thread.

class Texture2D;

// Label BaseObject, the loading-thread creation mode, class id cached, reset; no instance id.
Texture2D* MakeUnregisteredTexture();
// Destroys a texture made either way (registered or not) and clears the pointer.
void DestroyOwnTexture(Texture2D*& texture);
