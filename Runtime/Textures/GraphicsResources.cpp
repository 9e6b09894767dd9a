/*
 * Tests each reload flag separately, so one call can combine them; textures come first, then
 * meshes through the registered function if there is one, while a shader request only logs a
 * message.
 */
#include "Textures/GraphicsResources.h"

#include "Foundation/Log/Log.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture.h"

namespace
{
ReloadMeshesFunction gReloadMeshes = nullptr;
}

void SetReloadMeshesFunction(ReloadMeshesFunction function) { gReloadMeshes = function; }

void ReloadGraphicsResources(int flags)
{
    if (flags & kReloadTextures)
    {
        Texture::ReloadAll(true, true, false);
        if (gReloadMeshes != nullptr)
            gReloadMeshes();
    }
    if (flags & kReloadShaders)
        LogString("Cannot reload shaders on this platform");
    if (flags & kReleaseRenderTextures)
        RenderTexture::ReleaseAll();
}
