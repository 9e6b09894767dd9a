// Eye-texture storage from a VR device on Direct3D 11: a surface with the VR-eye flag takes the
// texture the device's runtime gives it (and makes none of its own); without one, or for other
// surfaces, the device makes its texture as ever, in the place the runtime was given; the VR
// device hears of each release first.
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

#include "GfxDevice/d3d11/D3D11Surfaces.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
// A VR device whose runtime makes the texture of every eye surface it is asked about, or none.
struct EyeTextureVR : IVRDevice
{
    bool provides = true;
    int created = 0, released = 0;
    ID3D11Texture2D* made = nullptr;
    void** kept = nullptr;  // the address a runtime keeps to read the eye's texture later
    bool CreateEyeTextureResource(void* nativeDevice, RenderSurfaceBase* surface, bool* flip, void** native) override
    {
        ++created;
        *flip = true;
        kept = native;
        if (!provides)
            return false;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(surface->width);
        desc.Height = static_cast<UINT>(surface->height);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        static_cast<ID3D11Device*>(nativeDevice)->CreateTexture2D(&desc, nullptr, &made);
        *native = made;
        return made != nullptr;
    }
    bool ReleaseEyeTextureResource(void*, RenderSurfaceBase*) override
    {
        ++released;
        return false;
    }
};
}  // namespace

TEST_F(D3D11Backend, EyeSurfacesTakeTheTextureTheVRRuntimeGives)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    d.MakeWindow(64, 32);
    EyeTextureVR vr;
    SetIVRDevice(&vr);

    RenderSurfaceHandle eye = device.CreateRenderColorSurface(device.CreateTextureID(), 48, 40, 1, 1, kTexDim2D, 0, kD3D11SurfaceVREye);
    ASSERT_TRUE(eye.IsValid());
    EXPECT_FALSE(eye.object->flags & kSurfaceCreateFailed);
    EXPECT_EQ(vr.created, 1);
    ASSERT_NE(vr.made, nullptr);
    EXPECT_EQ(static_cast<D3D11ColorSurface*>(eye.object)->texture, vr.made) << "the runtime's texture";
    // The VR device forgets a texture its runtime took back through the pointer after the common
    // fields.
    EXPECT_EQ(reinterpret_cast<char*>(&static_cast<D3D11ColorSurface*>(eye.object)->texture) - reinterpret_cast<char*>(eye.object),
              static_cast<ptrdiff_t>(sizeof(RenderSurfaceBase)));
    EXPECT_GT(static_cast<D3D11ColorSurface*>(eye.object)->viewCount, 0) << "with the device's own views on it";
    device.DestroyRenderSurface(eye);
    EXPECT_EQ(vr.released, 1);

    // A runtime that gives nothing: the device makes the texture; a surface without the flag
    // does not ask.
    vr.provides = false;
    vr.made = nullptr;
    RenderSurfaceHandle own = device.CreateRenderColorSurface(device.CreateTextureID(), 48, 40, 1, 1, kTexDim2D, 0, kD3D11SurfaceVREye);
    EXPECT_EQ(vr.created, 2);
    EXPECT_NE(static_cast<D3D11ColorSurface*>(own.object)->texture, nullptr);
    // The address it was given holds the texture the device made (a runtime that submits the
    // eyes reads it there), not a value gone with the call.
    ASSERT_NE(vr.kept, nullptr);
    EXPECT_EQ(*vr.kept, static_cast<void*>(static_cast<D3D11ColorSurface*>(own.object)->texture));
    RenderSurfaceHandle plain = device.CreateRenderColorSurface(device.CreateTextureID(), 48, 40, 1, 1, kTexDim2D, 0, 0);
    EXPECT_EQ(vr.created, 2);
    device.DestroyRenderSurface(own);
    device.DestroyRenderSurface(plain);
    EXPECT_EQ(vr.released, 2);
    SetIVRDevice(nullptr);
}
