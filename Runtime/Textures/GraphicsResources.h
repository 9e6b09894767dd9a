#pragma once
// What the engine's graphics resources do after a device reset, by flag: kReloadTextures uploads
// every texture again (and every mesh, through the function the meshes register), kReloadShaders
// only says that shaders cannot be reloaded here, and kReleaseRenderTextures lets every render
// texture's surfaces go (they are made again on use).

enum
{
    kReleaseRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4
};

void ReloadGraphicsResources(int flags);

// The meshes (a floor above) restore their device copies with the textures; null: none registered.
typedef void (*ReloadMeshesFunction)();
void SetReloadMeshesFunction(ReloadMeshesFunction function);
