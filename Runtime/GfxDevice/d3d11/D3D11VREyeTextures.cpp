#include "GfxDevice/d3d11/D3D11VREyeTextures.h"

#include "GfxDevice/d3d11/D3D11Surfaces.h"
#include "Objects/Modules/ModuleInterfaces.h"

bool CreateVREyeTextureD3D11(D3D11ColorSurface& surface, ID3D11Device* device)
{
    if ((surface.flags & kD3D11SurfaceVREye) == 0 || surface.texture != nullptr)
        return false;
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return false;
    // The runtime gets the place where the surface keeps its texture: one that makes the texture
    // writes it there, one that leaves it to the device (OpenVR) keeps the address and reads the
    // device's own texture from it when it submits the eyes.
    void** native = reinterpret_cast<void**>(&surface.texture);
    bool flip = false;
    if (!vr->CreateEyeTextureResource(device, &surface, &flip, native) || surface.texture == nullptr)
    {
        surface.texture = nullptr;
        return false;
    }
    return true;
}

void ReleaseVREyeTextureD3D11(D3D11ColorSurface& surface, ID3D11Device* device)
{
    if ((surface.flags & kD3D11SurfaceVREye) == 0)
        return;
    if (IVRDevice* vr = GetIVRDevice())
        vr->ReleaseEyeTextureResource(device, &surface);
}
