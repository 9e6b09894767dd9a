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
    void* native = nullptr;
    bool flip = false;
    if (!vr->CreateEyeTextureResource(device, &surface, &flip, &native) || native == nullptr)
        return false;
    surface.texture = static_cast<ID3D11Resource*>(native);
    return true;
}

void ReleaseVREyeTextureD3D11(D3D11ColorSurface& surface, ID3D11Device* device)
{
    if ((surface.flags & kD3D11SurfaceVREye) == 0)
        return;
    if (IVRDevice* vr = GetIVRDevice())
        vr->ReleaseEyeTextureResource(device, &surface);
}
