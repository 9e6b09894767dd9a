#pragma once
// Which render texture owns a render surface: render textures register their colour and depth
// surfaces when they create them and unregister them when the surfaces go, so the active target's
// render texture can be found from the device's bound surfaces. Lookups may come from any thread.
// The registry exists while the graphics device does.

#include <cstddef>

struct RenderSurfaceBase;
class RenderTexture;

void CreateRenderSurfaceOwnerRegistry();
void DestroyRenderSurfaceOwnerRegistry();
// A null surface does nothing; a registered surface gets the new owner.
void RegisterRenderSurfaceOwner(RenderSurfaceBase* surface, RenderTexture* owner);
void UnregisterRenderSurfaceOwner(RenderSurfaceBase* surface);
// None when the surface is not registered (or there is no registry).
RenderTexture* FindRenderSurfaceOwner(RenderSurfaceBase* surface);
// Makes the registry the one render textures register their surfaces in (RenderTexture's owner
// table), and takes it back out.
void ConnectRenderSurfaceOwnerRegistry();
void DisconnectRenderSurfaceOwnerRegistry();
// The registry's bucket count (0 without a registry).
size_t GetRenderSurfaceOwnerBucketCount();
