#pragma once
// The textures shaders and image effects read after a deferred geometry pass: the leftover (forward)
// objects drawn into the depth buffer where depth is needed, the depth buffer copied into a readable
// "Deferred Depth" texture on devices that resolve depth, and the camera's depth-normals texture made
// from the depth and the G-buffer normals.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Rendering/RenderLoops/RenderLoop.h"

class GfxDevice;
class RenderTexture;

// The leftover objects into the camera target's depth, with the given colour target bound alone.
// Without the depth request only shadow receivers that have a shadow caster pass are drawn.
void RenderForwardObjectsIntoDepth(RenderLoopContext& context, RenderTexture* cameraTarget, const RenderObjectList* leftovers,
                                   RenderTexture* colorTarget, bool depthRequested);
// Whether the device copies its depth buffer into a texture: the GL and Direct3D 11/12 families, the
// legacy GL device unless its capabilities say it cannot, Direct3D 9 with depth textures and both of
// its depth-resolve formats.
bool DeviceResolvesDepth(const GfxDevice& device);
// The devices on which the legacy deferred loop draws its base pass again into a depth texture of its
// own ("Deferred BasePassDepth") instead: OpenGL ES 2, and the legacy GL device that cannot resolve.
bool DeviceDrawsOwnBasePassDepth(const GfxDevice& device);
// On such devices: the "Deferred Depth" texture (built-in slot 5) holding a copy of the active depth
// buffer; the out texture, id and flag are replaced. Elsewhere nothing changes.
void ResolveDeferredDepthTexture(GfxDevice& device, RenderLoop& loop, DepthBufferFormat depthBits, RenderTexture*& outDepthTexture,
                                 TextureID& outDepthTextureID, bool& outFlag);
// The "Camera DepthNormals" texture (built-in slot 4) from "Hidden/Internal-CombineDepthNormals", or
// null without that shader.
RenderTexture* CombineDepthNormals(RenderLoopContext& context);
