#pragma once
// What the engine's graphics resources do after a device reset, by flag: kReloadTextures uploads
// every texture again, kReloadShaders only says that shaders cannot be reloaded here, and
// kReleaseRenderTextures lets every render texture's surfaces go (they are made again on use).

enum
{
    kReleaseRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4
};

void ReloadGraphicsResources(int flags);
