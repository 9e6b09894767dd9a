// The in-memory Direct3D 11 and DXGI: the runtime's rules (reference counts, descriptions it refuses,
// map types against usage, clears and copies on real memory, swap-chain resizes while buffers are
// held) as tables of cases; pixel values are checked against independent per-pixel references.
#include "Platform/Direct3D11/D3D11StandIn.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Owns one device and its immediate context for the length of a scope. The constructor asserts
// nothing: hr keeps the result, so a test can also use this type to look at a creation that fails.
struct Device
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    HRESULT hr = 0;
    explicit Device(D3D_FEATURE_LEVEL max = D3D_FEATURE_LEVEL_11_0, UINT flags = D3D11_CREATE_DEVICE_SINGLETHREADED)
    {
        // A list with a single level leaves no fallback: the device comes up at exactly this level
        // or creation fails. The adapter profile test depends on that.
        const D3D_FEATURE_LEVEL levels[] = {max};
        hr = D3D11StandInCreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, 1, D3D11_SDK_VERSION, &device, &level,
                                      &context);
    }
    ~Device()
    {
        // Both pointers stay null when creation failed, so each is tested before its release.
        if (context)
            context->Release();
        if (device)
            device->Release();
    }
};

// Gives each test the same start, with the built-in adapter and an empty error log, and checks at
// the end that the test released what it created.
class StandIn : public testing::Test
{
protected:
    void SetUp() override
    {
        // The variables go before the reset: the profile file is looked up again after
        // ResetDXGIStandIn, and a path left in the environment would bring in adapters the test
        // did not ask for.
        unsetenv("QORVA_D3D11_ADAPTERS");
        unsetenv("QORVA_D3D11_TRACE");
        ResetDXGIStandIn();
        ResetD3D11StandInLog();
        // The baseline for TearDown. The comparison is with this number and not with zero, so
        // objects alive before the test are not blamed on it.
        m_Live = GetD3D11StandInLiveObjects();
    }
    // Runs after the test body has returned, so a local Device has already released its device and
    // context and does not count as a leak.
    void TearDown() override { EXPECT_EQ(m_Live, GetD3D11StandInLiveObjects()) << "every object was released"; }
    int m_Live = 0;
};

// The smallest valid description: one mip, one slice, one sample. Tests change single fields of
// it, so that a refusal can be put down to the field they changed.
D3D11_TEXTURE2D_DESC Tex2D(UINT w, UINT h, DXGI_FORMAT format, D3D11_USAGE usage = D3D11_USAGE_DEFAULT,
                           UINT bind = D3D11_BIND_SHADER_RESOURCE, UINT cpu = 0)
{
    D3D11_TEXTURE2D_DESC d{};
    d.Width = w;
    d.Height = h;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = format;
    d.SampleDesc = {1, 0};
    d.Usage = usage;
    d.BindFlags = bind;
    d.CPUAccessFlags = cpu;
    return d;
}

// Reads the count without changing it: Release returns what remains after the extra reference is
// dropped. The object must still be held by someone, or the last reference would go here.
ULONG RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}
}  // namespace

TEST_F(StandIn, ReferenceCountsFollowTheObjectsThatHoldThem)
{
    Device d;
    // Stops the test here on failure, since the lines below use the device without a null test.
    ASSERT_EQ(d.hr, S_OK);
    // The immediate context's references are the device's.
    EXPECT_EQ(RefCount(d.device), 2u);
    // Bound both ways because the test makes a render target view of it; without that flag the
    // view would be refused.
    D3D11_TEXTURE2D_DESC desc = Tex2D(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    EXPECT_EQ(RefCount(texture), 1u);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(d.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
    EXPECT_EQ(RefCount(texture), 2u) << "a view holds its resource";
    d.context->OMSetRenderTargets(1, &view, nullptr);
    // One reference is the test's own, the other belongs to the context's render target slot.
    EXPECT_EQ(RefCount(view), 2u) << "a bound view is held by the context";
    // QueryInterface hands out the same object with a new reference; unknown interfaces are refused.
    ID3D11Resource* resource = nullptr;
    ASSERT_EQ(texture->QueryInterface(IID_ID3D11Resource, reinterpret_cast<void**>(&resource)), S_OK);
    // Both sides are turned into untyped addresses, so this compares object identity and not just
    // equal interface types.
    EXPECT_EQ(static_cast<void*>(resource), static_cast<void*>(static_cast<ID3D11Resource*>(texture)));
    EXPECT_EQ(RefCount(texture), 3u);
    resource->Release();
    void* none = nullptr;
    EXPECT_EQ(texture->QueryInterface(IID_ID3D11Buffer, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The test gives up its references while the view is still bound. The context keeps the view
    // alive and the view keeps the texture, so both go only when ClearState empties the slot.
    view->Release();
    texture->Release();
    d.context->ClearState();
    // The device answers for DXGI too: its adapter is the one it was made on.
    IDXGIDevice* dxgi = nullptr;
    ASSERT_EQ(d.device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    DXGI_ADAPTER_DESC adesc{};
    adapter->GetDesc(&adesc);
    char name[128];
    // The adapter's description is UTF-16, so it is converted before being compared with the
    // narrow literal.
    PlatformUtf16ToUtf8(adesc.Description, name, sizeof(name));
    EXPECT_STREQ(name, "Qorva In-Memory Direct3D 11");
    EXPECT_EQ(adesc.VendorId, 0u);
    adapter->Release();
    // Its GPU thread priority: 0 at first, -7 to 7 taken, others refused (the value kept).
    int priority = -1;
    EXPECT_EQ(dxgi->GetGPUThreadPriority(&priority), S_OK);
    EXPECT_EQ(priority, 0);
    // The order matters: 7 is stored first, then 8 and -8 are refused. Reading 7 back afterwards
    // shows that a refused value did not replace the stored one.
    EXPECT_EQ(dxgi->SetGPUThreadPriority(7), S_OK);
    EXPECT_EQ(dxgi->SetGPUThreadPriority(8), E_INVALIDARG);
    EXPECT_EQ(dxgi->SetGPUThreadPriority(-8), E_INVALIDARG);
    EXPECT_EQ(dxgi->GetGPUThreadPriority(&priority), S_OK);
    EXPECT_EQ(priority, 7);
    EXPECT_EQ(dxgi->GetGPUThreadPriority(nullptr), E_POINTER);
    dxgi->Release();
}

// State objects are shared by content: equal descriptions return the same pointer with one more
// reference, and a difference in a single field gives another object.
TEST_F(StandIn, IdenticalStateDescriptionsGiveOneObject)
{
    Device d;
    D3D11_BLEND_DESC a{};
    a.RenderTarget[0].RenderTargetWriteMask = 15;
    ID3D11BlendState* first = nullptr;
    ID3D11BlendState* second = nullptr;
    ASSERT_EQ(d.device->CreateBlendState(&a, &first), S_OK);
    ASSERT_EQ(d.device->CreateBlendState(&a, &second), S_OK);
    EXPECT_EQ(first, second);
    // One reference for each of the two creation calls, although there is only one object. Both
    // first and second therefore have to be released below.
    EXPECT_EQ(RefCount(first), 2u);
    // Drops one channel from the write mask and leaves the rest alone, the smallest difference
    // that must lead to a separate object.
    a.RenderTarget[0].RenderTargetWriteMask = 7;
    ID3D11BlendState* third = nullptr;
    ASSERT_EQ(d.device->CreateBlendState(&a, &third), S_OK);
    EXPECT_NE(first, third);
    first->Release();
    second->Release();
    third->Release();
    // Once released the object is gone; the same description makes a new one.
    ID3D11BlendState* again = nullptr;
    // The description still has mask 7, that of the third object, which was released just above.
    // The call must build a new object instead of finding the dead one. The live count in TearDown
    // would also show a cache that kept it.
    ASSERT_EQ(d.device->CreateBlendState(&a, &again), S_OK);
    again->Release();
}

TEST_F(StandIn, RefusesBadDescriptions)
{
    struct Case
    {
        const char* name;
        // Applied to a fresh, valid 8 x 4 RGBA description, so each row shows only what it breaks
        // or varies.
        std::function<void(D3D11_TEXTURE2D_DESC&)> change;
        bool withData;
        HRESULT expected;
    };
    // The limits are approached closely. An 8 x 4 texture has 4 mips (8, 4, 2 and 1 wide), so 5
    // are refused while 0 asks for the full chain. Width 16385 is one past 16384. The bound
    // staging row fails because the base description is bound to shaders, and the valid one clears
    // that flag.
    const Case cases[] = {
        {"plain", [](D3D11_TEXTURE2D_DESC&) {}, false, S_OK},
        {"zero width", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }, false, E_INVALIDARG},
        {"past the 11.0 limit", [](D3D11_TEXTURE2D_DESC& d) { d.Width = 16385; }, false, E_INVALIDARG},
        {"more mips than the size", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 5; }, false, E_INVALIDARG},
        {"full chain by 0", [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 0; }, false, S_OK},
        {"unknown format", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_UNKNOWN; }, false, E_INVALIDARG},
        {"no samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 0; }, false, E_INVALIDARG},
        {"16 samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 16; }, false, E_INVALIDARG},
        {"4 samples with mips", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 4; d.MipLevels = 2; }, false, E_INVALIDARG},
        {"4 samples", [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 4; }, false, S_OK},
        {"immutable without data", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }, false, E_INVALIDARG},
        {"immutable with data", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }, true, S_OK},
        {"staging bound", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_STAGING; d.CPUAccessFlags = D3D11_CPU_ACCESS_READ; }, false,
         E_INVALIDARG},
        {"staging", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_STAGING; d.BindFlags = 0; d.CPUAccessFlags = D3D11_CPU_ACCESS_READ; },
         false, S_OK},
        {"dynamic reading", [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_DYNAMIC; d.CPUAccessFlags = D3D11_CPU_ACCESS_READ; }, false,
         E_INVALIDARG},
        {"default with CPU access", [](D3D11_TEXTURE2D_DESC& d) { d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE; }, false, E_INVALIDARG},
        {"block format as target", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_BC1_UNORM; d.BindFlags = D3D11_BIND_RENDER_TARGET; },
         false, E_INVALIDARG},
        {"colour format as depth", [](D3D11_TEXTURE2D_DESC& d) { d.BindFlags = D3D11_BIND_DEPTH_STENCIL; }, false, E_INVALIDARG},
        {"depth format read by shaders", [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_D24_UNORM_S8_UINT; }, false, E_INVALIDARG},
        {"cube of 5 faces", [](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 5; d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; }, false, E_INVALIDARG},
        {"GDI compatible RGBA", [](D3D11_TEXTURE2D_DESC& d) { d.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE; }, false, E_INVALIDARG},
    };
    Device d;
    // Enough for the 8 x 4 base texture at 4 bytes per pixel, 128 bytes in all, with rows of 32
    // bytes as given in the pitch below.
    std::vector<uint8_t> pixels(8 * 4 * 4, 0x55);
    const D3D11_SUBRESOURCE_DATA data = {pixels.data(), 8 * 4, 0};
    for (const Case& c : cases)
    {
        // Built anew for each row, so a change made by one case does not carry over into the next.
        D3D11_TEXTURE2D_DESC desc = Tex2D(8, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
        c.change(desc);
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(d.device->CreateTexture2D(&desc, c.withData ? &data : nullptr, &texture), c.expected) << c.name;
        // The output pointer has to agree with the result: set on success, still null after a
        // refusal.
        EXPECT_EQ(texture != nullptr, c.expected == S_OK) << c.name;
        if (texture)
            texture->Release();
    }
    // Every refusal was reported with its reason.
    EXPECT_GE(GetD3D11StandInLog().errors.size(), 10u);
    // Views must fit their resource.
    D3D11_TEXTURE2D_DESC desc = Tex2D(8, 8, DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE);
    // Two mips, so that the view cases below can ask for exactly as many as there are and then for
    // one too many.
    desc.MipLevels = 2;
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ID3D11ShaderResourceView* srv = nullptr;
    EXPECT_EQ(d.device->CreateShaderResourceView(texture, nullptr, &srv), E_INVALIDARG) << "typeless needs a description";
    // The range reads first mip 0, two mips, first slice 0, one slice. The sRGB format belongs to
    // the texture's typeless family, so both format and range fit.
    D3D11_SHADER_RESOURCE_VIEW_DESC sd{DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D11_SRV_DIMENSION_TEXTURE2D, {0, 2, 0, 1}, {}};
    EXPECT_EQ(d.device->CreateShaderResourceView(texture, &sd, &srv), S_OK);
    srv->Release();
    // Mips 0 to 2 of a texture that has only 0 and 1: 0 + 3 is more than 2.
    sd.Range.MipLevels = 3;
    EXPECT_EQ(d.device->CreateShaderResourceView(texture, &sd, &srv), E_INVALIDARG) << "mips past the resource";
    // The range goes back to one valid mip, which leaves the format as the only thing wrong with
    // the description.
    sd = {DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2D, {0, 1, 0, 1}, {}};
    EXPECT_EQ(d.device->CreateShaderResourceView(texture, &sd, &srv), E_INVALIDARG) << "another format family";
    ID3D11RenderTargetView* rtv = nullptr;
    // The format is typeless here as well, but the bind flags are checked before the default
    // description is built, so the missing flag is what refuses the call.
    EXPECT_EQ(d.device->CreateRenderTargetView(texture, nullptr, &rtv), E_INVALIDARG) << "not bound as render target";
    texture->Release();
}

// Runs usage, CPU access and map type against each other on textures, then shows on a buffer where
// the two kinds of resource differ.
TEST_F(StandIn, MapTypesFollowUsage)
{
    struct Case
    {
        D3D11_USAGE usage;
        UINT cpu;
        D3D11_MAP type;
        HRESULT expected;
    };
    // Default textures cannot be mapped. Dynamic ones take discard alone. Staging ones take the
    // types their access flags cover, so READ_WRITE needs both flags, and discard is refused even
    // with write access.
    const Case cases[] = {
        {D3D11_USAGE_DEFAULT, 0, D3D11_MAP_READ, E_INVALIDARG},
        {D3D11_USAGE_DEFAULT, 0, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
        {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_DISCARD, S_OK},
        {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE, E_INVALIDARG},
        {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_NO_OVERWRITE, E_INVALIDARG},  // textures: discard only
        {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, D3D11_MAP_READ, S_OK},
        {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, D3D11_MAP_WRITE, E_INVALIDARG},
        {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE, S_OK},
        {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_READ_WRITE, E_INVALIDARG},
        {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ, D3D11_MAP_READ_WRITE, S_OK},
        {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
    };
    Device d;
    for (const Case& c : cases)
    {
        // Staging resources may not be bound to the pipeline, so they get no bind flag. With one,
        // creation would fail before Map was ever tried.
        D3D11_TEXTURE2D_DESC desc = Tex2D(4, 2, DXGI_FORMAT_R8G8B8A8_UNORM, c.usage, c.usage == D3D11_USAGE_STAGING ? 0u : static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE),
                                          c.cpu);
        ID3D11Texture2D* texture = nullptr;
        ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK) << c.usage << " " << c.cpu;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(d.context->Map(texture, 0, c.type, 0, &mapped), c.expected) << "usage " << c.usage << " type " << c.type;
        if (c.expected == S_OK)
        {
            EXPECT_NE(mapped.pData, nullptr);
            // Four pixels of 4 bytes with no padding at the end of the row.
            EXPECT_EQ(mapped.RowPitch, 16u);
            // Mapping again before Unmap has an error code of its own, different from the
            // E_INVALIDARG for a map type that does not suit the usage.
            EXPECT_EQ(d.context->Map(texture, 0, c.type, 0, &mapped), DXGI_ERROR_INVALID_CALL) << "mapped twice";
            d.context->Unmap(texture, 0);
        }
        texture->Release();
    }
    // Dynamic buffers may also be written without overwriting.
    D3D11_BUFFER_DESC bd{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    // The same usage and access as the dynamic texture rows above, so the only difference is that
    // this resource is a buffer.
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(d.device->CreateBuffer(&bd, nullptr, &buffer), S_OK);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(d.context->Map(buffer, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), S_OK);
    d.context->Unmap(buffer, 0);
    // Unmap returns nothing, so a refusal can be seen only as a new entry in the error log. The
    // test compares counts taken before and after.
    const size_t errors = GetD3D11StandInLog().errors.size();
    d.context->Unmap(buffer, 0);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), errors + 1) << "unmapping twice is refused";
    buffer->Release();
}

TEST_F(StandIn, ClearsWriteEveryPixelInTheViewsFormat)
{
    // Expected bytes per format, worked out per pixel from the colour (0.5, 0.25, 1, 0.75): unorm
    // rounds c * 255; sRGB encodes 0.5 -> 0.735357 (188) and 0.25 -> 0.537099 (137) by the sRGB
    // transfer curve; halves are the IEEE binary16 encodings 0x3800 (0.5), 0x3400 (0.25), 0x3C00 (1), 0x3A00 (0.75).
    struct Case
    {
        // The two formats are kept apart because the view's format decides the encoding: the
        // typeless texture is cleared through an sRGB view and must hold sRGB bytes.
        DXGI_FORMAT texture, view;
        std::vector<uint8_t> pixel;
    };
    // By hand: 0.5 * 255 = 127.5 rounds to 128, 0.25 * 255 = 63.75 to 64, and 0.75 * 255 = 191.25
    // to 191. Alpha stays 191 in the sRGB row, as the curve applies to colour only, and the BGRA
    // row has red and blue exchanged.
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, {128, 64, 255, 191}},
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {188, 137, 255, 191}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, {255, 64, 128, 191}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, {0x00, 0x38, 0x00, 0x34, 0x00, 0x3C, 0x00, 0x3A}},
    };
    Device d;
    const float color[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    for (const Case& c : cases)
    {
        D3D11_TEXTURE2D_DESC desc = Tex2D(3, 2, c.texture, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
        ID3D11Texture2D* texture = nullptr;
        ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        // Described in full, since a default view of the typeless texture would be refused.
        D3D11_RENDER_TARGET_VIEW_DESC rd{c.view, D3D11_RTV_DIMENSION_TEXTURE2D, {0, 0, 0, 1}};
        ID3D11RenderTargetView* view = nullptr;
        ASSERT_EQ(d.device->CreateRenderTargetView(texture, &rd, &view), S_OK);
        d.context->ClearRenderTargetView(view, color);
        UINT pitch = 0;
        size_t size = 0;
        const uint8_t* bytes = GetD3D11StandInSubresource(texture, 0, &pitch, nullptr, &size);
        ASSERT_NE(bytes, nullptr);
        // Six pixels and nothing more means the rows are packed. The loop below needs this,
        // because it steps through the pixels without using the pitch.
        ASSERT_EQ(size, 6 * c.pixel.size());
        for (size_t p = 0; p < 6; ++p)
            EXPECT_EQ(std::vector<uint8_t>(bytes + p * c.pixel.size(), bytes + (p + 1) * c.pixel.size()), c.pixel) << "format " << c.view << " pixel " << p;
        view->Release();
        texture->Release();
    }
    // Depth and stencil clear separately in a 24-bit depth, 8-bit stencil word.
    D3D11_TEXTURE2D_DESC desc = Tex2D(2, 2, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11Texture2D* depth = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &depth), S_OK);
    ID3D11DepthStencilView* dsv = nullptr;
    // The default description is enough here: the texture's own format is a typed depth format.
    ASSERT_EQ(d.device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    d.context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 7);
    // Clears stencil only. The depth of 0.0 passed with it must be ignored, which the word below
    // shows by still holding all 24 depth bits.
    d.context->ClearDepthStencilView(dsv, D3D11_CLEAR_STENCIL, 0.0f, 3);
    uint32_t word;
    // Depth lies in the low 24 bits of the word and stencil in the top 8, so depth 1.0 with
    // stencil 3 reads 0x03FFFFFF.
    std::memcpy(&word, GetD3D11StandInSubresource(depth, 0, nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(word, 0x03FFFFFFu) << "depth 1.0 kept, stencil 3";
    // The opposite case: the flag names depth alone, so the stencil value 9 is ignored and the 3
    // from before remains.
    d.context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.5f, 9);
    std::memcpy(&word, GetD3D11StandInSubresource(depth, 0, nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(word, 0x03800000u) << "depth round(0.5 * 16777215) = 8388608, stencil kept";
    dsv->Release();
    depth->Release();
}

TEST_F(StandIn, CopiesAndResolvesMoveTheBytesOfACpuReference)
{
    Device d;
    // A 6 x 5 source with a distinct value per byte; the reference copy is computed on the CPU.
    const UINT w = 6, h = 5;
    std::vector<uint8_t> source(w * h * 4);
    // The factor is odd and there are only 120 bytes, so no value repeats within the 8 bits. A
    // pixel or channel copied from the wrong place cannot match by accident.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7 + 3);
    D3D11_TEXTURE2D_DESC desc = Tex2D(w, h, DXGI_FORMAT_R8G8B8A8_UNORM);
    const D3D11_SUBRESOURCE_DATA data = {source.data(), w * 4, 0};
    ID3D11Texture2D* from = nullptr;
    ID3D11Texture2D* to = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, &data, &from), S_OK);
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &to), S_OK);
    struct Case
    {
        // In the order left, top, front, right, bottom, back, with the last three exclusive. x and
        // y are where the region's corner lands in the target.
        D3D11_BOX box;
        UINT x, y;
        bool valid;
    };
    // The first box is 3 x 2 and put at (2,2) ends exactly at the 6 x 5 edge; the third is the
    // last pixel alone. Then the refusals: a right edge of 7 lies outside the source, a 3 wide box
    // at x 4 would reach 7 in the target, and a box with left equal to right is empty.
    const Case cases[] = {{{1, 1, 0, 4, 3, 1}, 2, 2, true}, {{0, 0, 0, 6, 5, 1}, 0, 0, true}, {{5, 4, 0, 6, 5, 1}, 0, 0, true},
                          {{0, 0, 0, 7, 5, 1}, 0, 0, false}, {{2, 2, 0, 5, 5, 1}, 4, 3, false}, {{3, 0, 0, 3, 2, 1}, 0, 0, false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> expected(w * h * 4, 0);
        // Starts from what the target holds now, including the results of earlier rows. The
        // comparison therefore also proves that pixels outside the region, and the whole target
        // after a refusal, are left unchanged.
        std::memcpy(expected.data(), GetD3D11StandInSubresource(to, 0, nullptr, nullptr, nullptr), expected.size());
        // For the first case, source pixel (1,1) at byte (1 * 6 + 1) * 4 = 28 goes to (2,2) at
        // byte (2 * 6 + 2) * 4 = 56.
        if (c.valid)
            for (UINT row = c.box.top; row < c.box.bottom; ++row)
                for (UINT col = c.box.left; col < c.box.right; ++col)
                    for (int b = 0; b < 4; ++b)
                        expected[((c.y + row - c.box.top) * w + c.x + col - c.box.left) * 4 + b] = source[(row * w + col) * 4 + b];
        const size_t errors = GetD3D11StandInLog().errors.size();
        d.context->CopySubresourceRegion(to, 0, c.x, c.y, 0, from, 0, &c.box);
        // The copy has no result to test, so a refused box is recognised by exactly one new log
        // entry, and a valid one by none.
        EXPECT_EQ(GetD3D11StandInLog().errors.size(), errors + (c.valid ? 0 : 1));
        const uint8_t* got = GetD3D11StandInSubresource(to, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(got, got + expected.size()), expected) << c.box.left << "," << c.box.top;
    }
    // CopyResource needs matching resources.
    D3D11_TEXTURE2D_DESC other = Tex2D(w, h + 1, DXGI_FORMAT_R8G8B8A8_UNORM);
    ID3D11Texture2D* taller = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&other, nullptr, &taller), S_OK);
    const size_t errors = GetD3D11StandInLog().errors.size();
    d.context->CopyResource(taller, from);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), errors + 1);
    // Overwrites what the region cases left behind, so every byte has to equal the source again.
    d.context->CopyResource(to, from);
    EXPECT_EQ(0, std::memcmp(GetD3D11StandInSubresource(to, 0, nullptr, nullptr, nullptr), source.data(), source.size()));

    // Resolve: each pixel is the rounded mean of its four samples, channel by channel.
    D3D11_TEXTURE2D_DESC ms = Tex2D(2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
    ms.SampleDesc.Count = 4;
    ID3D11Texture2D* msTexture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&ms, nullptr, &msTexture), S_OK);
    UINT pitch = 0;
    // The samples are written straight into the texture's memory, which gives each of them a known
    // value without drawing.
    uint8_t* samples = const_cast<uint8_t*>(GetD3D11StandInSubresource(msTexture, 0, &pitch, nullptr, nullptr));
    // Two pixels of four samples of 4 bytes: the samples of a pixel lie side by side. The memcpy
    // below depends on it, since its array is ordered by pixel, sample, channel.
    ASSERT_EQ(pitch, 2u * 4 * 4);
    // The sums are chosen to need rounding. In the first pixel the first channel adds up to 6, a
    // mean of 1.5 that becomes 2, and the second to 101, a mean of 25.25 that becomes 25.
    const uint8_t values[2][4][4] = {{{0, 10, 200, 255}, {1, 20, 100, 255}, {2, 30, 0, 0}, {3, 41, 50, 0}},
                                     {{255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
    std::memcpy(samples, values, sizeof(values));
    D3D11_TEXTURE2D_DESC single = Tex2D(2, 1, DXGI_FORMAT_R8G8B8A8_UNORM);
    ID3D11Texture2D* resolved = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&single, nullptr, &resolved), S_OK);
    d.context->ResolveSubresource(resolved, 0, msTexture, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    const uint8_t* r = GetD3D11StandInSubresource(resolved, 0, nullptr, nullptr, nullptr);
    for (int px = 0; px < 2; ++px)
        for (int ch = 0; ch < 4; ++ch)
        {
            unsigned sum = 0;
            for (int s = 0; s < 4; ++s)
                sum += values[px][s][ch];
            // Adding half the divisor turns the integer division into rounding to nearest: (6 + 2)
            // / 4 = 2, and (510 + 2) / 4 = 128.
            EXPECT_EQ(r[px * 4 + ch], (sum + 2) / 4) << px << " " << ch;
        }
    msTexture->Release();
    resolved->Release();
    taller->Release();
    from->Release();
    to->Release();
}

TEST_F(StandIn, UpdateSubresourceWritesTheBoxAndRefusesWhatTheRuntimeRefuses)
{
    Device d;
    D3D11_TEXTURE2D_DESC desc = Tex2D(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    const uint32_t pixels[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // Columns 1 and 2 of rows 2 and 3, since right and bottom are exclusive: a 2 x 2 region.
    D3D11_BOX box{1, 2, 0, 3, 4, 1};
    // The pitch of 8 bytes is two pixels of the source data, so the second row of the box starts
    // at pixels[2]. It describes the caller's memory and not the texture's rows.
    d.context->UpdateSubresource(texture, 0, &box, pixels, 8, 0);
    const uint32_t* got = reinterpret_cast<const uint32_t*>(GetD3D11StandInSubresource(texture, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(got[2 * 4 + 1], 0x11111111u);
    EXPECT_EQ(got[2 * 4 + 2], 0x22222222u);
    EXPECT_EQ(got[3 * 4 + 1], 0x33333333u);
    EXPECT_EQ(got[3 * 4 + 2], 0x44444444u);
    // A pixel outside the box keeps the zero it had, as the texture was created without data.
    EXPECT_EQ(got[0], 0u);
    const size_t errors = GetD3D11StandInLog().errors.size();
    // The right edge of 5 is one past the 4 pixel width; the other edges are valid.
    D3D11_BOX outside{3, 3, 0, 5, 4, 1};
    d.context->UpdateSubresource(texture, 0, &outside, pixels, 8, 0);
    // The texture has one mip and one slice, so 0 is its only subresource.
    d.context->UpdateSubresource(texture, 1, nullptr, pixels, 8, 0);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), errors + 2);
    texture->Release();
}

// A device made with the single-threaded flag may be used from different threads as long as their
// calls do not overlap. The join below guarantees that.
TEST_F(StandIn, ASingleThreadedDeviceUsedByThreadsInTurnReportsNothing)
{
    Device d;
    D3D11_QUERY_DESC qd{D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    ASSERT_EQ(d.device->CreateQuery(&qd, &query), S_OK);
    // One thread after the other is fine.
    std::thread([&] { d.context->End(query); }).join();
    // No data pointer and size 0 ask only whether the query has finished. The answer is read on
    // the main thread although another thread ended the query.
    EXPECT_EQ(d.context->GetData(query, nullptr, 0, 0), S_OK);
    EXPECT_TRUE(GetD3D11StandInLog().errors.empty());
    query->Release();
}

// Follows a picture from a cleared back buffer to what was presented, then tries to resize while
// references to that buffer are given up one after another.
TEST_F(StandIn, SwapChainPresentsTheBufferAndRefusesResizesWhileItIsHeld)
{
    Device d;
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(DXGIStandInCreateFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // A window of the platform layer, headless here: the swap chain keeps what it presents.
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
    DXGI_SWAP_CHAIN_DESC desc{};
    // A small, uneven 5 x 3 size, so a mix-up of width and height would show in the presented
    // picture.
    desc.BufferDesc = {5, 3, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    IDXGISwapChain* chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(d.device, &desc, &chain), S_OK);
    ID3D11Texture2D* buffer = nullptr;
    // The buffer comes with a reference of its own, and that reference is what blocks the resize
    // further down.
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(d.device->CreateRenderTargetView(buffer, nullptr, &view), S_OK);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    d.context->ClearRenderTargetView(view, color);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    const DXGIPresentedPicture& picture = GetDXGILastPresentedPicture();
    ASSERT_EQ(picture.width, 5);
    ASSERT_EQ(picture.height, 3);
    // The clear colour in 8 bits per channel: 1.0 gives 255, 0.5 * 255 = 127.5 rounds to 128, and
    // 0.0 gives 0.
    EXPECT_EQ(picture.rgba[0], 255);
    EXPECT_EQ(picture.rgba[1], 128);
    EXPECT_EQ(picture.rgba[2], 0);
    struct Case
    {
        bool holdBuffer, holdView;
        HRESULT expected;
    };
    // The rows build on each other. In the second the test has let go of the buffer, but the view
    // still holds it, so the resize is refused again. Only with both gone does it succeed.
    const Case cases[] = {{true, true, DXGI_ERROR_INVALID_CALL}, {false, true, DXGI_ERROR_INVALID_CALL}, {false, false, S_OK}};
    for (const Case& c : cases)
    {
        // Setting the pointer to null after the release keeps a later row from releasing it a
        // second time.
        if (!c.holdBuffer && buffer)
        {
            buffer->Release();
            buffer = nullptr;
        }
        if (!c.holdView && view)
        {
            view->Release();
            view = nullptr;
        }
        // DXGI_FORMAT_UNKNOWN keeps the format the chain already has, so only the size changes.
        EXPECT_EQ(chain->ResizeBuffers(1, 8, 6, DXGI_FORMAT_UNKNOWN, 0), c.expected) << c.holdBuffer << c.holdView;
    }
    DXGI_SWAP_CHAIN_DESC after{};
    // Read back from the chain, to show that the one successful resize reached its description.
    chain->GetDesc(&after);
    EXPECT_EQ(after.BufferDesc.Width, 8u);
    EXPECT_EQ(after.BufferDesc.Height, 6u);
    EXPECT_EQ(chain->Present(5, 0), DXGI_ERROR_INVALID_CALL) << "sync intervals run from 0 to 4";
    chain->Release();
    factory->Release();
}

// Goes through the whole path of a profile file: named by the environment, read after a reset, and
// then deciding which feature levels a device can get. The parser is also given documents
// directly.
TEST_F(StandIn, AdapterProfilesComeFromTheFileTheEnvironmentNames)
{
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const std::string path = testing::TempDir() + "/d3d11_profiles_" + std::to_string(getpid()) + ".json";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(R"({"adapters": [{"name": "First", "vendorId": 4318, "featureLevel": "10.1", "outputs": 2},
                            {"name": "Second", "failHardwareDevice": true}]})",
          f);
    fclose(f);
    // Setting the variable alone is not enough; the reset after it makes the profiles be read
    // again.
    setenv("QORVA_D3D11_ADAPTERS", path.c_str(), 1);
    ResetDXGIStandIn();
    const DXGIStandInProfiles& profiles = GetDXGIStandInProfiles();
    ASSERT_EQ(profiles.adapters.size(), 2u);
    // The file has the number in decimal: 4318 is 0x10DE. The level is written as the text
    // \"10.1\" and read as the enum value 0xA100.
    EXPECT_EQ(profiles.adapters[0].vendorId, 0x10DEu);
    EXPECT_EQ(profiles.adapters[0].maxFeatureLevel, 0xA100u);
    EXPECT_TRUE(profiles.adapters[1].failHardwareDevice);
    {
        // Device asks for 11.0 and nothing else, so there is no lower level to fall back to on the
        // first adapter.
        Device only11;
        EXPECT_EQ(only11.hr, E_INVALIDARG) << "an 11.0-only request on a 10.1 adapter fails";
        EXPECT_EQ(only11.device, nullptr);
    }
    // From highest to lowest: 11.0 is skipped as too high for the adapter, 10.1 is taken, and 10.0
    // is not needed.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    ID3D11Device* device = nullptr;
    D3D_FEATURE_LEVEL level{};
    // No context is requested, so the device is the only object to release afterwards.
    ASSERT_EQ(D3D11StandInCreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &device, &level, nullptr),
              S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_10_1) << "the first listed level the adapter has";
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_10_1);
    device->Release();
    // Malformed documents are refused with the reason and the built-in adapter stays.
    const struct
    {
        // In turn: cut-off text, a value of the wrong type, an unknown key, an unsupported level
        // and a negative count. An empty adapter list is well formed and accepted.
        const char* text;
        bool ok;
    } documents[] = {{"{", false}, {R"({"adapters": 3})", false}, {R"({"adapters": [{"bogus": 1}]})", false},
                     {R"({"adapters": [{"featureLevel": "12.0"}]})", false}, {R"({"adapters": [{"outputs": -1}]})", false},
                     {R"({"adapters": []})", true}};
    for (const auto& doc : documents)
    {
        DXGIStandInProfiles parsed;
        std::string error;
        EXPECT_EQ(ParseDXGIProfiles(doc.text, std::strlen(doc.text), parsed, error), doc.ok) << doc.text;
        // The error text must be present exactly when the document is refused.
        EXPECT_EQ(error.empty(), doc.ok) << doc.text;
    }
    // Unset first and then reset, so that the profiles in effect no longer come from the file,
    // which is deleted last.
    unsetenv("QORVA_D3D11_ADAPTERS");
    ResetDXGIStandIn();
    std::remove(path.c_str());
}

// Compute resources as the runtime takes them: structured buffers (stride and size), raw and typed
// buffer views over their element ranges, append views on structured buffers only, unordered views
// from feature level 11.0 in 8 compute slots there, indirect arguments inside their buffer, and the
// hidden counter written by CopyStructureCount.
TEST_F(StandIn, ComputeBuffersViewsAndCountersFollowTheRuntimesRules)
{
    Device d;
    ASSERT_EQ(d.hr, S_OK);
    const UINT bindBoth = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
    // Each refused row breaks one rule: a structured stride of 0, a stride of 6 that is not a
    // multiple of 4, a stride of 2052 above the limit of 2048, 60 bytes that are not whole 16-byte
    // elements, structured together with raw, and raw views on a buffer bound only for vertices.
    struct BufferCase
    {
        UINT width, misc, stride, bind;
        bool made;
    } buffers[] = {
        {64, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16, bindBoth, true},
        {64, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 0, bindBoth, false},
        {64, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 6, bindBoth, false},
        {4104, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 2052, bindBoth, false},
        {60, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16, bindBoth, false},
        {64, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED | D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 16, bindBoth, false},
        {64, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 0, bindBoth, true},
        {64, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 0, D3D11_BIND_VERTEX_BUFFER, false},
        {12, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, 0, bindBoth, true},
    };
    for (const BufferCase& c : buffers)
    {
        D3D11_BUFFER_DESC desc{c.width, D3D11_USAGE_DEFAULT, c.bind, 0, c.misc, c.stride};
        ID3D11Buffer* buffer = nullptr;
        // Only success or failure is compared, not which error code came back.
        EXPECT_EQ(d.device->CreateBuffer(&desc, nullptr, &buffer) == S_OK, c.made) << c.width << " misc " << c.misc << " stride " << c.stride;
        if (buffer)
            buffer->Release();
    }

    // The sizes the view table counts on: 4 structured elements of 16 bytes, 16 raw elements of 4
    // bytes, and 3 UINT arguments in 12 bytes.
    D3D11_BUFFER_DESC structuredDesc{64, D3D11_USAGE_DEFAULT, bindBoth, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    D3D11_BUFFER_DESC rawDesc{64, D3D11_USAGE_DEFAULT, bindBoth, 0, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 0};
    D3D11_BUFFER_DESC argumentsDesc{12, D3D11_USAGE_DEFAULT, bindBoth, 0, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, 0};
    ID3D11Buffer *structured = nullptr, *raw = nullptr, *arguments = nullptr;
    ASSERT_EQ(d.device->CreateBuffer(&structuredDesc, nullptr, &structured), S_OK);
    ASSERT_EQ(d.device->CreateBuffer(&rawDesc, nullptr, &raw), S_OK);
    ASSERT_EQ(d.device->CreateBuffer(&argumentsDesc, nullptr, &arguments), S_OK);
    // The range rows by the numbers: elements 1+4 of 16 bytes end at 80 of 64, 17 raw elements
    // need 68 of 64, and one 16-byte float4 does not fit in 12. A raw buffer viewed with the
    // counter flag but without the raw flag counts as a typed view, and its typeless format is
    // refused.
    struct ViewCase
    {
        ID3D11Buffer* buffer;
        char kind;
        DXGI_FORMAT format;
        UINT dimension, first, count, flags;
        bool made;
    } views[] = {
        {structured, 'U', DXGI_FORMAT_UNKNOWN, D3D11_UAV_DIMENSION_BUFFER, 0, 4, D3D11_BUFFER_UAV_FLAG_APPEND, true},
        {structured, 'U', DXGI_FORMAT_UNKNOWN, D3D11_UAV_DIMENSION_BUFFER, 1, 4, 0, false},
        {structured, 'U', DXGI_FORMAT_R32_UINT, D3D11_UAV_DIMENSION_BUFFER, 0, 4, 0, false},
        {structured, 'S', DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_BUFFER, 2, 2, 0, true},
        {structured, 'S', DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_BUFFER, 0, 0, 0, false},
        {raw, 'U', DXGI_FORMAT_R32_TYPELESS, D3D11_UAV_DIMENSION_BUFFER, 0, 16, D3D11_BUFFER_UAV_FLAG_RAW, true},
        {raw, 'U', DXGI_FORMAT_R32_TYPELESS, D3D11_UAV_DIMENSION_BUFFER, 0, 17, D3D11_BUFFER_UAV_FLAG_RAW, false},
        {raw, 'U', DXGI_FORMAT_R32_TYPELESS, D3D11_UAV_DIMENSION_BUFFER, 0, 16, D3D11_BUFFER_UAV_FLAG_COUNTER, false},
        {raw, 'S', DXGI_FORMAT_R32_TYPELESS, D3D11_SRV_DIMENSION_BUFFEREX, 0, 16, D3D11_BUFFEREX_SRV_FLAG_RAW, true},
        {structured, 'S', DXGI_FORMAT_R32_TYPELESS, D3D11_SRV_DIMENSION_BUFFEREX, 0, 16, D3D11_BUFFEREX_SRV_FLAG_RAW, false},
        {arguments, 'U', DXGI_FORMAT_R32_UINT, D3D11_UAV_DIMENSION_BUFFER, 0, 3, 0, true},
        {arguments, 'S', DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_SRV_DIMENSION_BUFFER, 0, 1, 0, false},
    };
    ID3D11UnorderedAccessView* append = nullptr;
    for (const ViewCase& c : views)
    {
        // Names the row in failure messages, as the expectations below carry no text of their own.
        SCOPED_TRACE(testing::Message() << c.kind << " format " << c.format << " elements " << c.first << "+" << c.count << " flags " << c.flags);
        if (c.kind == 'U')
        {
            D3D11_UNORDERED_ACCESS_VIEW_DESC desc{c.format, c.dimension, {}, {c.first, c.count, c.flags}};
            ID3D11UnorderedAccessView* view = nullptr;
            EXPECT_EQ(d.device->CreateUnorderedAccessView(c.buffer, &desc, &view) == S_OK, c.made);
            // The append view from the first row is kept for the counter checks that follow and
            // released near the end. The other views are released at once.
            if (view && c.flags == D3D11_BUFFER_UAV_FLAG_APPEND && append == nullptr)
                append = view;
            else if (view)
                view->Release();
        }
        else
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC desc{c.format, c.dimension, {}, {c.first, c.count, c.flags}};
            ID3D11ShaderResourceView* view = nullptr;
            EXPECT_EQ(d.device->CreateShaderResourceView(c.buffer, &desc, &view) == S_OK, c.made);
            if (view)
                view->Release();
        }
    }
    ASSERT_NE(append, nullptr);

    // Unordered views: 8 compute slots at 11.0; an initial count sets the hidden counter.
    const size_t refusals = GetD3D11StandInLog().errors.size();
    // The initial count handed over with the view. It should come back from the buffer at the end
    // of these checks.
    const UINT five = 5;
    // Slots 7 and 8, of which 8 does not exist at this level. The range is refused even though no
    // views are given.
    d.context->CSSetUnorderedAccessViews(7, 2, nullptr, nullptr);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), refusals + 1);
    // Slot 7 is the last valid one. Binding with an initial count sets the view's hidden counter
    // to 5.
    d.context->CSSetUnorderedAccessViews(7, 1, &append, &five);
    // Writes the counter to bytes 8 to 11 of the raw buffer, where it is read back below. The
    // second call must fail without disturbing it.
    d.context->CopyStructureCount(raw, 8, append);
    d.context->CopyStructureCount(raw, 62, append);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), refusals + 2) << "4 bytes at 62 leave the buffer";
    const UINT args[3] = {3, 2, 1};
    d.context->UpdateSubresource(arguments, 0, nullptr, args, 0, 0);
    // The arguments are valid and inside the buffer, so the missing compute shader is the one
    // reason left to refuse.
    d.context->DispatchIndirect(arguments, 0);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), refusals + 3) << "no compute shader set";
    // Three UINTs from offset 4 end at byte 16 of a 12-byte buffer. The next call has room enough,
    // but its buffer was created without the indirect arguments flag.
    d.context->DispatchIndirect(arguments, 4);
    d.context->DispatchIndirect(raw, 0);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), refusals + 5) << "outside the buffer; not an arguments buffer";
    UINT rowPitch = 0;
    size_t size = 0;
    const uint8_t* bytes = GetD3D11StandInSubresource(raw, 0, &rowPitch, nullptr, &size);
    ASSERT_NE(bytes, nullptr);
    UINT counter = 0;
    std::memcpy(&counter, bytes + 8, 4);
    EXPECT_EQ(counter, 5u);
    // Takes the append view out of slot 7, so that the releases below drop the last references and
    // TearDown finds nothing left over.
    d.context->ClearState();
    append->Release();
    structured->Release();
    raw->Release();
    arguments->Release();

    // Below feature level 11.0 there are no unordered views.
    Device low(D3D_FEATURE_LEVEL_10_0);
    ASSERT_EQ(low.hr, S_OK);
    D3D11_BUFFER_DESC unordered{64, D3D11_USAGE_DEFAULT, bindBoth, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    ID3D11Buffer* none = nullptr;
    // The description that worked at 11.0 is refused already when the buffer is made, before any
    // view is asked for. The pointer stays null, so there is nothing to release.
    EXPECT_EQ(low.device->CreateBuffer(&unordered, nullptr, &none), E_INVALIDARG);
}

namespace
{
// Writes an adapter profile with the tiled-resources tier given and makes the runtime read it.
struct TieredAdapter
{
    // Kept so that the destructor can delete the same file.
    std::string path;
    explicit TieredAdapter(int tier)
    {
        // The name does not contain the tier, so two of these alive at once would share one file
        // as well as the one environment variable. The test ends each before starting the next.
        path = testing::TempDir() + "/d3d11_tiled_" + std::to_string(getpid()) + ".json";
        if (FILE* f = fopen(path.c_str(), "w"))
        {
            fprintf(f, R"({"adapters": [{"name": "Tier %d", "tiledResourcesTier": %d}]})", tier, tier);
            fclose(f);
        }
        setenv("QORVA_D3D11_ADAPTERS", path.c_str(), 1);
        ResetDXGIStandIn();
    }
    ~TieredAdapter()
    {
        // Undoes the constructor: without the variable, the reset leaves the tiers of this file
        // behind, and then the file can go.
        unsetenv("QORVA_D3D11_ADAPTERS");
        ResetDXGIStandIn();
        std::remove(path.c_str());
    }
};

// Tex2D's default, shader-readable texture with the tiled flag and a mip count. The tile pool is a
// separate buffer and is attached later through mappings.
D3D11_TEXTURE2D_DESC TiledDesc(UINT w, UINT h, DXGI_FORMAT format, UINT mips)
{
    D3D11_TEXTURE2D_DESC d = Tex2D(w, h, format);
    d.MipLevels = mips;
    d.MiscFlags = D3D11_RESOURCE_MISC_TILED;
    return d;
}
}  // namespace

// Tiled resources: refused without a tier; tile shapes by element size; which mips are packed at
// tiers 1 and 2; mappings within the pool only, ranges that add up to the regions, and one pool at a
// time; tiles written through their mapping (writes to unmapped tiles dropped).
TEST_F(StandIn, TiledResourcesFollowTheirTierTileShapesAndMappings)
{
    {
        // No TieredAdapter is alive in this block, so the built-in adapter answers, and it refuses
        // both the tiled texture and the pool.
        Device d;
        ID3D11Texture2D* texture = nullptr;
        const D3D11_TEXTURE2D_DESC desc = TiledDesc(256, 256, DXGI_FORMAT_R8G8B8A8_UNORM, 1);
        EXPECT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG) << "tier 0";
        const D3D11_BUFFER_DESC pool = {65536, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(d.device->CreateBuffer(&pool, nullptr, &buffer), E_INVALIDARG);
    }
    // A tile is 65,536 bytes, so its shape follows from the element size: 128 x 128 at 4 bytes,
    // 256 x 256 at 1 byte, 64 x 64 at 16 bytes. BC1 stores a 4 x 4 block in 8 bytes, so 512 x 256
    // texels fill a tile. tiles counts the whole resource, packed mips included.
    const struct
    {
        int tier;
        UINT width, height;
        DXGI_FORMAT format;
        UINT mips;
        // For the 1024 row the standard mips are 1024, 512, 256 and 128 wide, taking 64, 16, 4 and
        // 1 tiles, and the other seven share one packed tile. At 384 tier 1 packs 192 and 96 into
        // 184,320 bytes, so 3 tiles; tier 2 gives 192 its own 2 x 2 tiles and packs only 96.
        UINT tileW, tileH, standardMips, tiles;
    } cases[] = {
        {1, 1024, 1024, DXGI_FORMAT_R8G8B8A8_UNORM, 11, 128, 128, 4, 64 + 16 + 4 + 1 + 1},
        {1, 384, 384, DXGI_FORMAT_R8G8B8A8_UNORM, 3, 128, 128, 1, 9 + 3},   // 192 is not whole tiles: 184,320 packed bytes
        {2, 384, 384, DXGI_FORMAT_R8G8B8A8_UNORM, 3, 128, 128, 2, 9 + 4 + 1},  // 96 is less than one
        {1, 512, 512, static_cast<DXGI_FORMAT>(61), 1, 256, 256, 1, 4},        // R8_UNORM
        {1, 512, 512, static_cast<DXGI_FORMAT>(56), 1, 256, 128, 1, 8},        // R16_UNORM
        {1, 512, 512, static_cast<DXGI_FORMAT>(10), 1, 128, 64, 1, 32},        // R16G16B16A16_FLOAT
        {1, 512, 512, static_cast<DXGI_FORMAT>(2), 1, 64, 64, 1, 64},          // R32G32B32A32_FLOAT
        {1, 1024, 512, DXGI_FORMAT_BC1_UNORM, 1, 512, 256, 1, 4},
        {1, 512, 512, DXGI_FORMAT_BC3_UNORM, 1, 256, 256, 1, 4},
    };
    for (const auto& c : cases)
    {
        // Declared before the device so that it is destroyed after it: the device is gone when the
        // profiles are reset.
        TieredAdapter adapter(c.tier);
        Device d;
        ID3D11Device2* device2 = nullptr;
        ASSERT_EQ(d.device->QueryInterface(IID_ID3D11Device2, reinterpret_cast<void**>(&device2)), S_OK);
        ID3D11Texture2D* texture = nullptr;
        const D3D11_TEXTURE2D_DESC desc = TiledDesc(c.width, c.height, c.format, c.mips);
        ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK) << c.width << " format " << c.format;
        // count goes in as the room for subresource tilings, one here, starting at subresource 0.
        UINT tiles = 0, count = 1;
        D3D11_PACKED_MIP_DESC packed{};
        D3D11_TILE_SHAPE shape{};
        D3D11_SUBRESOURCE_TILING tiling{};
        device2->GetResourceTiling(texture, &tiles, &packed, &shape, &count, 0, &tiling);
        EXPECT_EQ(shape.WidthInTexels, c.tileW) << c.width << " format " << c.format;
        EXPECT_EQ(shape.HeightInTexels, c.tileH) << c.width << " format " << c.format;
        EXPECT_EQ(packed.NumStandardMips, c.standardMips) << c.width << " tier " << c.tier;
        EXPECT_EQ(packed.NumPackedMips, c.mips - c.standardMips);
        EXPECT_EQ(tiles, c.tiles) << c.width << " tier " << c.tier << " format " << c.format;
        // Rounded up, so a partly filled tile at the edge counts as a whole one.
        EXPECT_EQ(tiling.WidthInTiles, (c.width + c.tileW - 1) / c.tileW);
        EXPECT_EQ(tiling.StartTileIndexInOverallResource, 0u);
        texture->Release();
        device2->Release();
    }

    // From here on one tier 1 adapter and device serve the mapping checks, which build on each
    // other's state.
    TieredAdapter adapter(1);
    Device d;
    ID3D11DeviceContext2* context = nullptr;
    ASSERT_EQ(d.context->QueryInterface(IID_ID3D11DeviceContext2, reinterpret_cast<void**>(&context)), S_OK);
    ID3D11Texture2D* texture = nullptr;
    // 256 x 256 at 4 bytes per pixel makes 2 x 2 tiles, twice as many as the pool below has room
    // for.
    const D3D11_TEXTURE2D_DESC desc = TiledDesc(256, 256, DXGI_FORMAT_R8G8B8A8_UNORM, 1);
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    const D3D11_BUFFER_DESC poolDesc = {2 * 65536, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
    ID3D11Buffer *pool = nullptr, *other = nullptr;
    ASSERT_EQ(d.device->CreateBuffer(&poolDesc, nullptr, &pool), S_OK);
    ASSERT_EQ(d.device->CreateBuffer(&poolDesc, nullptr, &other), S_OK);
    // One byte more than a tile.
    const D3D11_BUFFER_DESC oddPool = {65537, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
    ID3D11Buffer* odd = nullptr;
    EXPECT_EQ(d.device->CreateBuffer(&oddPool, nullptr, &odd), E_INVALIDARG) << "whole tiles only";

    // Tiles 0 and 1 of the 2 x 2 onto pool tiles 0 and 1 (one range), the rest null.
    const D3D11_TILED_RESOURCE_COORDINATE start = {0, 0, 0, 0};
    // Two tiles without a box: they are counted along the row from the start coordinate, which
    // gives (0,0) and (1,0).
    const D3D11_TILE_REGION_SIZE two = {2, FALSE, 0, 0, 0};
    const UINT none = 0, offset0 = 0, offset1 = 1, count2 = 2, reuse = D3D11_TILE_RANGE_REUSE_SINGLE_TILE;
    // Flag 0 maps consecutive pool tiles from the offset, so the region's second tile gets pool
    // tile 1.
    EXPECT_EQ(context->UpdateTileMappings(texture, 1, &start, &two, pool, 1, &none, &offset0, &count2, 0), S_OK);
    // Starts at a value that is neither a pool tile nor the -1 of an unmapped tile, so a call that
    // wrote nothing would be noticed.
    int64_t poolTile = -9;
    GetD3D11StandInTile(texture, 0, 1, 0, &poolTile);
    EXPECT_EQ(poolTile, 1);
    GetD3D11StandInTile(texture, 0, 0, 1, &poolTile);
    EXPECT_EQ(poolTile, -1);
    // The calls run in table order on the same texture. The pool row needs the mapping made above
    // to be still in place, and the last row succeeds and sets up the state for the checks that
    // follow.
    const struct
    {
        const char* what;
        HRESULT expected;
        std::function<HRESULT()> call;
    } refusals[] = {
        {"pool tiles 1 and 2 of a 2-tile pool", E_INVALIDARG,
         [&] { return context->UpdateTileMappings(texture, 1, &start, &two, pool, 1, &none, &offset1, &count2, 0); }},
        {"one range tile for two region tiles", E_INVALIDARG,
         [&] {
             const UINT one = 1;
             return context->UpdateTileMappings(texture, 1, &start, &two, pool, 1, &none, &offset0, &one, 0);
         }},
        {"a region past the resource", E_INVALIDARG,
         [&] {
             // The start is the last tile of the 2 x 2, so a region of two tiles runs out of the
             // resource. The range itself is valid, with one pool tile reused.
             const D3D11_TILED_RESOURCE_COORDINATE corner = {1, 1, 0, 0};
             return context->UpdateTileMappings(texture, 1, &corner, &two, pool, 1, &reuse, &offset0, &count2, 0);
         }},
        {"a buffer that is not a tile pool", E_INVALIDARG,
         [&] {
             // Large enough for a tile, but created without the tile pool flag, which leaves its
             // kind as the reason to refuse.
             const D3D11_BUFFER_DESC plain = {65536, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
             ID3D11Buffer* buffer = nullptr;
             d.device->CreateBuffer(&plain, nullptr, &buffer);
             const HRESULT hr = context->UpdateTileMappings(texture, 1, &start, &two, buffer, 1, &reuse, &offset0, &count2, 0);
             buffer->Release();
             return hr;
         }},
        {"a second pool while tiles are mapped into the first", E_INVALIDARG,
         [&] { return context->UpdateTileMappings(texture, 1, &start, &two, other, 1, &reuse, &offset0, &count2, 0); }},
        {"the whole resource on one tile", S_OK,
         [&] { return context->UpdateTileMappings(texture, 1, nullptr, nullptr, pool, 1, &reuse, &offset1, nullptr, 0); }},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(r.call(), r.expected) << r.what;
    // This tile was outside the first mapping. It now has pool tile 1, because a null start and
    // size stand for the whole resource.
    GetD3D11StandInTile(texture, 0, 1, 1, &poolTile);
    EXPECT_EQ(poolTile, 1);

    // Writing one tile through the mapping, then a tile left unmapped: dropped.
    std::vector<uint8_t> bytes(65536);
    // A pattern that changes from byte to byte, so that shifted or missing data would not compare
    // equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    const D3D11_TILED_RESOURCE_COORDINATE tile11 = {1, 1, 0, 0};
    const D3D11_TILE_REGION_SIZE one = {1, FALSE, 0, 0, 0};
    context->UpdateTiles(texture, &tile11, &one, bytes.data(), 0);
    size_t size = 0;
    // Points into the pool's own memory, so it shows later writes without being fetched again as
    // long as the pool is not resized.
    const uint8_t* poolBytes = GetD3D11StandInSubresource(pool, 0, nullptr, nullptr, &size);
    ASSERT_EQ(size, 2u * 65536);
    // Texture tile (1,1) is mapped to pool tile 1, so its data lies in the second 65,536 bytes of
    // the pool.
    EXPECT_EQ(std::memcmp(poolBytes + 65536, bytes.data(), 65536), 0);
    const UINT nullFlag = D3D11_TILE_RANGE_NULL;
    // A null range only removes the mapping, so it needs no pool, offsets or counts. The other
    // three tiles stay on pool tile 1.
    EXPECT_EQ(context->UpdateTileMappings(texture, 1, &tile11, &one, nullptr, 1, &nullFlag, nullptr, nullptr, 0), S_OK);
    std::vector<uint8_t> zeros(65536, 0);
    // Zeros differ from the pattern in the pool, so a write that still went through the old
    // mapping would show in the comparison.
    context->UpdateTiles(texture, &tile11, &one, zeros.data(), 0);
    EXPECT_EQ(std::memcmp(poolBytes + 65536, bytes.data(), 65536), 0) << "the unmapped tile's write is dropped";
    EXPECT_EQ(GetD3D11StandInTile(texture, 0, 1, 1, &poolTile), nullptr);
    EXPECT_EQ(poolTile, -1);
    // Resizing keeps the pool's bytes; sizes that are not whole tiles are refused.
    EXPECT_EQ(context->ResizeTilePool(pool, 4 * 65536), S_OK);
    // Fetched again after the resize, since the earlier pointer and size describe the pool as it
    // was before.
    poolBytes = GetD3D11StandInSubresource(pool, 0, nullptr, nullptr, &size);
    EXPECT_EQ(size, 4u * 65536);
    EXPECT_EQ(std::memcmp(poolBytes + 65536, bytes.data(), 65536), 0);
    EXPECT_EQ(context->ResizeTilePool(pool, 65536 + 1), E_INVALIDARG);
    // other was asserted to exist, so the expression yields null here: resizing without a pool is
    // refused as well.
    EXPECT_EQ(context->ResizeTilePool(other == nullptr ? pool : nullptr, 65536), E_INVALIDARG);
    other->Release();
    pool->Release();
    texture->Release();
    // QueryInterface gave this pointer its own reference, separate from the one that Device
    // releases when the scope ends.
    context->Release();
}
