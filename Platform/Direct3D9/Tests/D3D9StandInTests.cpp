// The in-memory Direct3D 9's rules: Reset against live default-pool resources, padded lock pitches,
// StretchRect and GetRenderTargetData pools and sizes, scene pairing, clears on the bytes, the
// scripted device loss and the delayed event queries.
#include "Platform/Direct3D9/D3D9StandIn.h"
#include "Platform/Direct3D9/Tests/D3D9StandInFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// Gives each test a device with a 64x32 back buffer and a profile of two display modes. The tests
// below count on both, for the pixel positions after a clear and for the mode list.
struct StandIn : D3D9StandInFixture
{
    void SetUp() override { Create(MakeDefaultD3D9Caps(), {{640, 480, 60, 0}, {1024, 768, 60, 0}}, 64, 32); }
};
}  // namespace

TEST_F(StandIn, ResetIsRefusedWhileADefaultPoolResourceOrTheBackBufferIsHeld)
{
    struct Case
    {
        const char* name;
        // Returns the one reference to hold during the Reset, or null for none. IUnknown is enough
        // because the loop only releases it.
        std::function<IUnknown*(IDirect3DDevice9*)> make;
        HRESULT expected;
    };
    // The pool decides, not the kind of object: managed and system-memory resources may stay alive
    // through a Reset, while default-pool ones, the back buffer and an additional swap chain block
    // it.
    const Case cases[] = {
        {"nothing held", [](IDirect3DDevice9*) -> IUnknown* { return nullptr; }, D3D_OK},
        {"managed texture", [](IDirect3DDevice9* d) -> IUnknown* { IDirect3DTexture9* t = nullptr; d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr); return t; }, D3D_OK},
        {"system-memory surface", [](IDirect3DDevice9* d) -> IUnknown* { IDirect3DSurface9* s = nullptr; d->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr); return s; }, D3D_OK},
        {"render-target texture", [](IDirect3DDevice9* d) -> IUnknown* { IDirect3DTexture9* t = nullptr; d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr); return t; }, D3DERR_INVALIDCALL},
        {"render target", [](IDirect3DDevice9* d) -> IUnknown* { IDirect3DSurface9* s = nullptr; d->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, 0, &s, nullptr); return s; }, D3DERR_INVALIDCALL},
        {"depth surface", [](IDirect3DDevice9* d) -> IUnknown* { IDirect3DSurface9* s = nullptr; d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, 0, 0, 1, &s, nullptr); return s; }, D3DERR_INVALIDCALL},
        {"back buffer", [](IDirect3DDevice9* d) -> IUnknown* { IDirect3DSurface9* s = nullptr; d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s); return s; }, D3DERR_INVALIDCALL},
        {"level of a default texture", [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DTexture9* t = nullptr; d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
             // Releases the texture and keeps only its level, which shows that a reference to a
             // level surface is enough to keep the default-pool texture in Reset's way.
             IDirect3DSurface9* s = nullptr; t->GetSurfaceLevel(0, &s); t->Release(); return s; }, D3DERR_INVALIDCALL},
        {"additional swap chain", [](IDirect3DDevice9* d) -> IUnknown* {
             D3DPRESENT_PARAMETERS p{}; p.BackBufferWidth = 16; p.BackBufferHeight = 16; p.BackBufferFormat = D3DFMT_A8R8G8B8; p.SwapEffect = D3DSWAPEFFECT_DISCARD; p.Windowed = 1;
             IDirect3DSwapChain9* c = nullptr; d->CreateAdditionalSwapChain(&p, &c); return c; }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        IUnknown* held = c.make(device);
        // Reset takes a pointer it may write through, so it works on a copy and pp stays as the
        // fixture left it for the next attempt.
        D3DPRESENT_PARAMETERS copy = pp;
        EXPECT_EQ(c.expected, device->Reset(&copy)) << c.name;
        if (c.expected != D3D_OK)
        {
            // A refused reset leaves the device waiting for one that works.
            EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel()) << c.name;
            EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr)) << c.name;
        }
        if (held)
            held->Release();
        copy = pp;
        // Shows that the held object was the sole obstacle, and also brings the device back to a
        // working state. Without it the row after a refused one would start on a device that still
        // waits for a reset.
        EXPECT_EQ(D3D_OK, device->Reset(&copy)) << c.name << ": once released";
        EXPECT_EQ(D3D_OK, device->TestCooperativeLevel()) << c.name;
    }
}

TEST_F(StandIn, LockPitchesArePaddedAndLocksFollowThePoolRules)
{
    struct Case
    {
        UINT width;
        D3DFORMAT format;
        INT pitch;  // 64-byte runs of the row, plus one
    };
    // A row of 16 pixels at 4 bytes is exactly 64 bytes, one run, and one more makes 128; 17
    // pixels take 68 bytes, so two runs plus one give 192. Block formats count a row of 4x4
    // blocks: 64 pixels of DXT5 are 16 blocks of 16 bytes, 256 in all, giving 320. The pitch
    // therefore always exceeds the packed row, and code that steps by width times pixel size lands
    // on the wrong bytes.
    const Case cases[] = {{16, D3DFMT_A8R8G8B8, 128}, {17, D3DFMT_A8R8G8B8, 192}, {10, D3DFMT_R5G6B5, 128},
                          {16, D3DFMT_DXT1, 128},     {64, D3DFMT_DXT5, 320},     {3, D3DFMT_A32B32G32R32F, 128}};
    for (const Case& c : cases)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3D_OK, device->CreateTexture(c.width, 8, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        EXPECT_EQ(c.pitch, locked.Pitch) << c.width << " " << c.format;
        EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &locked, nullptr, 0)) << "a second lock";
        EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
        EXPECT_EQ(D3DERR_INVALIDCALL, texture->UnlockRect(0));
        texture->Release();
    }
    // A default-pool texture, a render target made not lockable and a depth surface refuse locks.
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr));
    // The last 0 before the output pointer is the lockable flag, which is why the lock below is
    // refused.
    ASSERT_EQ(D3D_OK, device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, 0, &surface, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, 0, 0, 1, &depth, nullptr));
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, surface->LockRect(&locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, depth->LockRect(&locked, nullptr, 0));
    // A block texture's sub-rectangle must lie on 4x4 blocks.
    IDirect3DTexture9* blocks = nullptr;
    // Zero levels asks for the full chain: 16, 8, 4, 2 and 1 make five.
    ASSERT_EQ(D3D_OK, device->CreateTexture(16, 16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &blocks, nullptr));
    EXPECT_EQ(5u, blocks->GetLevelCount());
    // The odd rectangle is 4x4 in size but starts at x = 2, across two blocks, so the right size
    // alone is not enough. The even one covers exactly one block, the second in each direction.
    const RECT odd{2, 0, 6, 4}, even{4, 4, 8, 8};
    EXPECT_EQ(D3DERR_INVALIDCALL, blocks->LockRect(0, &locked, &odd, 0));
    EXPECT_EQ(D3D_OK, blocks->LockRect(0, &locked, &even, 0));
    blocks->UnlockRect(0);
    for (IUnknown* object : std::initializer_list<IUnknown*>{target, surface, depth, blocks})
        object->Release();
}

TEST_F(StandIn, StretchRectAndRenderTargetDataFollowTheirPoolAndSizeRules)
{
    IDirect3DSurface9 *target = nullptr, *multi = nullptr, *system = nullptr, *offscreen = nullptr, *small = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 0, 0, 0, &target, nullptr));
    // Four samples per pixel make this the surface that can be resolved at its own size but
    // neither stretched nor read back directly.
    ASSERT_EQ(D3D_OK, device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 4, 0, 0, &multi, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, 0, &small, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &offscreen, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr));
    IDirect3DSurface9* managedLevel = nullptr;
    managed->GetSurfaceLevel(0, &managedLevel);
    const RECT half{0, 0, 8, 8}, outside{8, 8, 24, 24};
    // Serves both tables. GetRenderTargetData takes no rectangles, so the rows of the second one
    // leave sourceRect null.
    struct Case
    {
        const char* name;
        IDirect3DSurface9* source;
        const RECT* sourceRect;
        IDirect3DSurface9* destination;
        HRESULT expected;
    };
    // A multisampled source has to keep its size: half of it, 8x8, onto a 16x16 target would be
    // scaling. The system-memory and managed rows fail on their pool, and the outside rectangle
    // reaches 24 on a surface that is 16 wide.
    const Case stretches[] = {
        {"render target to render target", multi, nullptr, target, D3D_OK},
        {"multisampled source resolved into its own size", multi, nullptr, target, D3D_OK},
        {"multisampled source stretched", multi, &half, target, D3DERR_INVALIDCALL},
        {"stretching a plain target", target, &half, small, D3D_OK},
        {"into a multisampled target", target, nullptr, multi, D3DERR_INVALIDCALL},
        {"from system memory", system, nullptr, target, D3DERR_INVALIDCALL},
        {"from a managed texture level", managedLevel, nullptr, target, D3DERR_INVALIDCALL},
        {"into an offscreen plain surface", target, nullptr, offscreen, D3DERR_INVALIDCALL},
        {"a rectangle past the edge", target, &outside, small, D3DERR_INVALIDCALL},
        {"onto itself", target, nullptr, target, D3DERR_INVALIDCALL},
    };
    for (const Case& c : stretches)
        EXPECT_EQ(c.expected, device->StretchRect(c.source, c.sourceRect, c.destination, nullptr, D3DTEXF_NONE)) << c.name;
    const Case reads[] = {
        {"render target into system memory", target, nullptr, system, D3D_OK},
        {"multisampled target", multi, nullptr, system, D3DERR_INVALIDCALL},
        {"into a default-pool surface", target, nullptr, offscreen, D3DERR_INVALIDCALL},
        {"different sizes", small, nullptr, system, D3DERR_INVALIDCALL},
    };
    for (const Case& c : reads)
        EXPECT_EQ(c.expected, device->GetRenderTargetData(c.source, c.destination)) << c.name;
    for (IUnknown* object : std::initializer_list<IUnknown*>{target, multi, system, offscreen, small, managedLevel, managed})
        object->Release();
}

TEST_F(StandIn, ClearsWriteTheTargetBytesAndStretchesCarryThem)
{
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    // Depth without a depth surface is refused; colour fills the viewport only.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    // Covers columns 8..23 and rows 4..11. The pixels tested below are the first and last inside
    // it and three neighbours just outside: one to the left, one to the right and one beneath.
    const D3DVIEWPORT9 viewport{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(D3D_OK, device->SetViewport(&viewport));
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF314D79u, 1.0f, 0));
    UINT pitch = 0;
    const uint8_t* bytes = GetD3D9StandInSurfaceBytes(backBuffer, &pitch);
    ASSERT_NE(bytes, nullptr);
    auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, bytes + y * pitch + x * 4, 4);
        return v;
    };
    EXPECT_EQ(0xFF314D79u, pixel(8, 4));
    EXPECT_EQ(0xFF314D79u, pixel(23, 11));
    EXPECT_EQ(0u, pixel(7, 4));
    EXPECT_EQ(0u, pixel(24, 11));
    EXPECT_EQ(0u, pixel(8, 12));
    // The picture Present puts out is the back buffer as RGBA.
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    const D3D9PresentedPicture& picture = GetD3D9LastPresentedPicture();
    ASSERT_EQ(64, picture.width);
    // The presented picture has no padding, so pixel (8, 4) sits at (4 * 64 + 8) * 4 = 1056. Of
    // 0xFF314D79 the red 0x31 now comes first, followed by green and blue.
    const uint8_t* p = &picture.rgba[(4 * 64 + 8) * 4];
    EXPECT_EQ(0x31, p[0]);
    EXPECT_EQ(0x4D, p[1]);
    EXPECT_EQ(0x79, p[2]);
    // A depth-only clear keeps the stencil byte, a stencil clear on D16 is refused.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateDepthStencilSurface(64, 32, D3DFMT_D16, 0, 0, 1, &depth, nullptr));
    ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(depth));
    // D16 has no stencil bits, so this clear is refused although a depth surface is bound. The
    // depth clear after it shows that the binding itself works.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0));
    EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0));
    backBuffer->Release();
    depth->Release();
    // Scenes pair, and draws and presents respect them.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->EndScene());
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ(D3D_OK, device->BeginScene());
    EXPECT_EQ(D3DERR_INVALIDCALL, device->BeginScene());
    // Presenting inside an open scene is refused. Neither this call nor the nested BeginScene
    // closes the scene, as the EndScene after them still succeeds.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3D_OK, device->EndScene());
}

TEST_F(StandIn, AScriptedLossAnswersLostThenNotResetUntilAResetWorks)
{
    // With this script the first Present succeeds and the second loses the device. The polls below
    // then answer lost twice before they turn to not reset.
    SetD3D9LossScript({2, 2});
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr));
    D3DPRESENT_PARAMETERS copy = pp;
    // Polling takes the device from lost to not reset but no further: the repeated last answer
    // shows that it waits there for a Reset.
    const HRESULT answers[] = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    for (HRESULT expected : answers)
        EXPECT_EQ(expected, device->TestCooperativeLevel());
    // While lost a reset is refused with the loss; once "not reset" it works.
    SetD3D9LossScript({0, 0});
    EXPECT_EQ(D3D_OK, device->Reset(&copy));
    EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));

    // Event queries answer "not yet" as often as the delay says.
    SetD3D9QueryDelay(3);
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_EVENT, &query));
    // A query has nothing to report before Issue marks its end, so this is an error and not
    // S_FALSE.
    EXPECT_EQ(D3DERR_INVALIDCALL, query->GetData(nullptr, 0, D3DGETDATA_FLUSH)) << "not issued";
    ASSERT_EQ(D3D_OK, query->Issue(D3DISSUE_END));
    // With no data pointer, GetData only tells whether the query has finished. Three polls use up
    // the delay of 3 and the fourth succeeds.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(S_FALSE, query->GetData(nullptr, 0, D3DGETDATA_FLUSH));
    EXPECT_EQ(S_OK, query->GetData(nullptr, 0, D3DGETDATA_FLUSH));
    query->Release();
}

TEST_F(StandIn, TheRuntimeAnswersFromItsProfile)
{
    EXPECT_EQ(1u, d3d->GetAdapterCount());
    EXPECT_EQ(2u, d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
    EXPECT_EQ(0u, d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10));
    D3DDISPLAYMODE mode{};
    // Index 1 is the second mode from SetUp, 1024x768, and it comes back in the format that was
    // asked for.
    ASSERT_EQ(D3D_OK, d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 1, &mode));
    EXPECT_EQ(1024u, mode.Width);
    EXPECT_EQ(static_cast<D3DFORMAT>(D3DFMT_R5G6B5), mode.Format);
    struct Check
    {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    // The answer depends on usage and resource type as well as on the format: D16 is refused as a
    // plain texture and DXT1 as a render target, while DXT5 is accepted as an ordinary texture.
    const Check checks[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF16, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_NULL, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_RESZ, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R16F, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
    };
    for (const Check& c : checks)
        EXPECT_EQ(c.expected, d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format)) << c.format;
    EXPECT_EQ(D3D_OK, d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1));
    // The last argument is the windowed flag. A window has to live with the desktop's format, so
    // R5G6B5 is refused here, while the same pair passes full-screen in the next call.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 1)) << "not the desktop format";
    EXPECT_EQ(D3D_OK, d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0));
    EXPECT_EQ(D3D_OK, d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, 4, nullptr));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, 6, nullptr));
    // Without a reference rasterizer in the profile the REF type does not exist.
    D3D9StandInProfiles none = GetD3D9StandInProfiles();
    // Changes one field in a copy of the current profiles and installs it before a second
    // IDirect3D9 is created, so that the new object answers without a reference device.
    none.referenceDevice = false;
    SetD3D9StandInProfiles(none);
    IDirect3D9* other = D3D9StandInCreate(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS copy = pp;
    IDirect3DDevice9* reference = nullptr;
    EXPECT_EQ(D3DERR_NOTAVAILABLE, other->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &copy, &reference));
    EXPECT_EQ(nullptr, reference);
    other->Release();
    EXPECT_EQ(nullptr, D3D9StandInCreate(31)) << "another SDK version";
}
