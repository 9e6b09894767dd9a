// Grab passes on the recording device with the engine's temporary pool and a scripted camera: what
// is grabbed when, into which texture of which size and format, and what is bound where.
#include "Shaders/Services/GrabPass.h"

#include "Objects/BaseClasses/Object.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/TempBufferPool.h"
#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Keeps the bound targets (so that the active render texture is known), hands out texture ids and
// accepts every render-texture size.
class GrabTestDevice : public ServicesRecordingDevice
{
public:
    // Starts with the back buffer as the only bound colour surface and no depth surface, so code
    // asking for the active target gets an answer before anything has been bound.
    GrabTestDevice()
    {
        std::memset(&m_Bound, 0, sizeof(m_Bound));
        std::memset(&m_BackBuffer, 0, sizeof(m_BackBuffer));
        m_BackBuffer.backBuffer = true;
        m_BackBuffer.colorSurface = true;
        m_Bound.colorCount = 1;
        m_Bound.color[0] = &m_BackBuffer;
    }
    // The base call is made for its recording and its result is dropped. The ids come from a
    // static counter shared by all devices of this class, starting at 5001, so no two textures in
    // a run get the same id and none looks like an unset one.
    TextureID CreateTextureID() override
    {
        RecordingGfxDevice::CreateTextureID();
        static TextureID next = 5000;
        return ++next;
    }
    // Keeps a copy of the setup besides recording it. The surfaces in it are only pointed to, so a
    // target must be unbound before it is destroyed.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        RecordingGfxDevice::SetRenderTargets(setup);
        m_Bound = setup;
    }
    // An index at or beyond the bound count gives a null handle, not a stale entry of the array.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override
    {
        return RenderSurfaceHandle(index < m_Bound.colorCount ? m_Bound.color[index] : nullptr);
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return RenderSurfaceHandle(m_Bound.depth); }
    RenderSurfaceHandle GetBackBufferColorSurface() override { return RenderSurfaceHandle(&m_BackBuffer); }
    bool IsRenderTextureSizeSupported(int, int) override { return true; }
    // The two default formats differ, so a test can tell from a texture's format whether the HDR
    // path was taken.
    RenderTextureFormat GetDefaultRTFormat() override { return kRTFormatRGBA32; }
    RenderTextureFormat GetDefaultHDRRTFormat() override { return kRTFormatRGBAHalf; }

    GfxRenderTargetSetup m_Bound;
    RenderSurfaceBase m_BackBuffer;
};

namespace
{
bool gGrabTestHasCamera = true;
GrabPassCamera gGrabTestCamera;

// Fills the output even when it reports no camera; the return value alone tells the caller whether
// to use it.
bool GrabTestCurrentCamera(GrabPassCamera& out)
{
    out = gGrabTestCamera;
    return gGrabTestHasCamera;
}

}  // namespace

// The device, capabilities for render textures, the camera and the grab code connected; the pool
// emptied afterwards.
class GrabPassTest : public ::testing::Test
{
protected:
    // The capabilities are saved before they are changed. The devices, the pass context, the grab
    // code and the camera function are then set up in an order that TearDown reverses.
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCapabilities();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.hasRenderToTexture = true;
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 8192;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.usesOpenGLTextureCoords = false;
        SetMainGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        CreateGlobalPassContext();
        InstallGrabPasses();
        SetGrabPassCurrentCameraFunction(GrabTestCurrentCamera);
        gGrabTestHasCamera = true;
        gGrabTestCamera = GrabPassCamera();
        // The origin is not zero and width and height differ, so a grab that ignored the offset or
        // swapped the sizes would show in the recorded rectangle.
        gGrabTestCamera.cameraRect = RectInt(10, 20, 300, 200);
        gGrabTestCamera.renderRect = RectInt(10, 20, 300, 200);
    }
    // Passes and pooled textures are released first, while the device and the grab code are still
    // connected; only then is the rest taken down. Putting the capabilities back keeps the changes
    // out of other tests.
    void TearDown() override
    {
        for (Tinctor::Pass* pass : m_Passes)
            pass->Release();
        DestroyTempBufferPool();  // destroys the grab textures, which the grab code then forgets
        EXPECT_EQ(GetSharedGrabTexture(), nullptr);
        EXPECT_EQ(GetNamedGrabTextureCount(), 0u);
        SetGrabPassCurrentCameraFunction(nullptr);
        UninstallGrabPasses();
        DestroyGlobalPassContext();
        SetGfxDeviceForCurrentThread(nullptr);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities() = m_SavedCaps;
    }

    // Makes a pass without parsing a shader. With a null name the pass keeps the texture name its
    // constructor gave it and counts as unnamed. The fixture holds the pointer and releases it in
    // TearDown, so tests must not release it.
    Tinctor::Pass& GrabPass(const char* name)
    {
        Tinctor::Pass* pass = QORVA_NEW(Tinctor::Pass, kMemShader)(Tinctor::kPassGrab);
        if (name != nullptr)
            pass->grabTextureName = Tinctor::FastPropertyName(name).index;
        m_Passes.push_back(pass);
        return *pass;
    }
    // The grabs made so far, as "(x, y, width, height)" ends of the recorded calls.
    std::vector<std::string> Grabs() const { return device.CallsOf(kGfxOp_GrabIntoRenderTexture); }
    // Returns a default TextureID when the context has no such texture property, so comparing with
    // TextureID() tests for "not bound".
    static TextureID BoundTexture(const ShaderPassContext& context, const char* name)
    {
        const int index = context.properties.FindProperty(Tinctor::FastPropertyName(name), kShaderPropTexture);
        return index < 0 ? TextureID() : context.properties.GetTextureSlot(index).textureID;
    }

    // gtest builds a new fixture for each test, so the recorded calls start empty every time.
    GrabTestDevice device;
    GraphicsCapabilities m_SavedCaps;
    std::vector<Tinctor::Pass*> m_Passes;
};

namespace
{
// The length is compared first; without that the subtraction would wrap around for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

// Applies two separate pass objects that share a name, then releases the textures and applies one
// again. The count of recorded grabs shows that reuse goes by name and lasts until the release.
TEST_F(GrabPassTest, ANamedGrabHappensOncePerRenderingAndAgainAfterTheRelease)
{
    Tinctor::Pass& first = GrabPass("_Behind");
    Tinctor::Pass& second = GrabPass("_Behind");
    ShaderPassContext context;
    GpuProgramVariant* variants[kShaderTypeCount];
    // Filled with non-null garbage, so the nulls found below must have been written by ApplyPass.
    std::memset(variants, 0xAB, sizeof(variants));
    EXPECT_EQ(first.ApplyPass(0, nullptr, context, variants), nullptr) << "a grab pass draws nothing";
    for (GpuProgramVariant* variant : variants)
        EXPECT_EQ(variant, nullptr) << "the out array is cleared";
    second.ApplyPass(0, nullptr, context);
    ASSERT_EQ(Grabs().size(), 1u) << "the second pass of the name reuses the first one's grab";
    EXPECT_TRUE(EndsWith(Grabs()[0], ", 10, 20, 300, 200)")) << Grabs()[0];
    const TextureID bound = BoundTexture(context, "_Behind");
    EXPECT_NE(bound, TextureID());
    EXPECT_EQ(GetNamedGrabTextureCount(), 1u);
    EXPECT_EQ(GetTempBufferPool().GetInUseCount(), 1u);

    // Stands for the end of a rendering: the name is forgotten and its texture moves from in use
    // to free.
    ReleaseGrabPassTextures();
    EXPECT_EQ(GetNamedGrabTextureCount(), 0u);
    EXPECT_EQ(GetTempBufferPool().GetInUseCount(), 0u);
    EXPECT_EQ(GetTempBufferPool().GetFreeCount(), 1u) << "the texture is back in the pool";
    second.ApplyPass(0, nullptr, context);
    EXPECT_EQ(Grabs().size(), 2u) << "the next rendering grabs again";
    EXPECT_EQ(BoundTexture(context, "_Behind"), bound) << "into the pooled texture of the same settings";
}

// Applies one unnamed pass twice and follows the shared texture through the pool. Unlike a named
// grab, the second application copies again.
TEST_F(GrabPassTest, TwoUnnamedGrabsGrabTwiceAndTheFirstTextureGoesBackToThePoolFirst)
{
    Tinctor::Pass& pass = GrabPass(nullptr);
    ShaderPassContext context;
    pass.ApplyPass(0, nullptr, context);
    RenderTexture* firstTexture = GetSharedGrabTexture();
    ASSERT_NE(firstTexture, nullptr);
    const TextureID first = BoundTexture(context, "_GrabTexture");
    EXPECT_EQ(first, firstTexture->GetTextureID());
    pass.ApplyPass(0, nullptr, context);
    EXPECT_EQ(Grabs().size(), 2u);
    RenderTexture* secondTexture = GetSharedGrabTexture();
    ASSERT_NE(secondTexture, nullptr);
    EXPECT_EQ(BoundTexture(context, "_GrabTexture"), secondTexture->GetTextureID());
    // The first texture went back to the pool before the second grab asked for one, so the pool
    // handed the same texture out again and holds one texture in use, none free.
    EXPECT_EQ(secondTexture, firstTexture);
    EXPECT_EQ(GetTempBufferPool().GetInUseCount(), 1u);
    EXPECT_EQ(GetTempBufferPool().GetFreeCount(), 0u);
    EXPECT_EQ(GetNamedGrabTextureCount(), 0u);
}

// Calls the grab function directly, without a pass, and checks the size, format and recorded
// rectangle for each kind of target.
TEST_F(GrabPassTest, TheRectangleIsTheActiveRenderTextureOrTheCameraAndHDRCamerasGrabInHalfFloats)
{
    struct Case
    {
        const char* name;
        bool renderTextureActive;
        bool hdr;
        RectInt grab;
        RenderTextureFormat format;
    };
    const Case cases[] = {
        {"back buffer: the camera's pixel rectangle", false, false, RectInt(10, 20, 300, 200), kRTFormatRGBA32},
        {"back buffer, HDR camera", false, true, RectInt(10, 20, 300, 200), kRTFormatRGBAHalf},
        {"render texture: the whole texture", true, false, RectInt(0, 0, 128, 64), kRTFormatRGBA32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Grabs() lists all calls since the last clear, and each case expects exactly one.
        device.ClearCalls();
        RenderTexture* target = nullptr;
        if (c.renderTextureActive)
        {
            // A 128 by 64 target, unlike the camera's 300 by 200, makes it plain which of the two
            // rectangles was used.
            target = NewObject<RenderTexture>();
            target->Reset();
            target->SetWidth(128);
            target->SetHeight(64);
            target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            RenderTexture::SetActive(target);
            ASSERT_EQ(RenderTexture::GetActive(0), target);
        }
        gGrabTestCamera.hdr = c.hdr;
        // Starts as true, so the false expected below has to come from the call.
        bool found = true;
        RenderTexture* texture = GrabScreenIntoTexture(gGrabTestCamera, Tinctor::FastPropertyName("_GrabTexture").index, true, true, found);
        EXPECT_FALSE(found);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), c.grab.width);
        EXPECT_EQ(texture->GetDataHeight(), c.grab.height);
        EXPECT_EQ(texture->GetColorFormat(), c.format);
        EXPECT_EQ(texture->GetFilterMode(), 1);
        EXPECT_STREQ(texture->GetName(), "GrabPass Temp");
        ASSERT_EQ(Grabs().size(), 1u);
        // Builds the ending of the recorded call, for example ", 10, 20, 300, 200)" in the first
        // case.
        const std::string rect = ", " + std::to_string(c.grab.x) + ", " + std::to_string(c.grab.y) + ", " + std::to_string(c.grab.width) +
                                 ", " + std::to_string(c.grab.height) + ")";
        EXPECT_TRUE(EndsWith(Grabs()[0], rect)) << Grabs()[0];
        if (target != nullptr)
        {
            // The back buffer is made active again before the target is destroyed, as the device
            // still holds pointers to the bound surfaces.
            RenderTexture::SetBackbufferActive();
            DestroySingleObject(target);
        }
        // Gives the texture back, so the next case starts with no grab held.
        ReleaseGrabPassTextures();
    }
}

// Follows records through three caches: one that prepares and applies, a second one within the
// same rendering, and an empty one. The running total of grabs, 1, then 3, then still 3, shows
// which applications copied.
TEST_F(GrabPassTest, PreparedGrabsMakeOneRecordPerNameAndGrabWhenApplied)
{
    Tinctor::Pass& named = GrabPass("_Behind");
    Tinctor::Pass& unnamed = GrabPass(nullptr);
    gGrabTestCamera.renderRect = RectInt(-4, 8, 500, 100);  // clipped to the texture: x 0, width 300
    ShaderPassContext context;
    {
        GrabPassCache cache;
        EXPECT_TRUE(cache.Prepare(named, gGrabTestCamera));
        EXPECT_TRUE(cache.Prepare(named, gGrabTestCamera)) << "a name is prepared once";
        EXPECT_TRUE(cache.Prepare(unnamed, gGrabTestCamera));
        // Three calls to Prepare leave two records, since the repeated name adds none.
        EXPECT_EQ(cache.GetRecordCount(), 2u);
        EXPECT_TRUE(Grabs().empty()) << "preparing grabs nothing";
        const GrabPassRecord* record = cache.Find(Tinctor::FastPropertyName("_Behind").index);
        ASSERT_NE(record, nullptr);
        // The left edge moves from -4 to 0 and the right edge from 496 to 300. Rows 8 to 108
        // already lie within the height of 200 and stay as they are.
        EXPECT_EQ(record->rect, RectInt(0, 8, 300, 100));
        EXPECT_EQ(record->flags, 0);
        // Bound in the global context for the loop's draw jobs to copy.
        EXPECT_NE(BoundTexture(GetDefaultPassContext(), "_Behind"), TextureID());
        EXPECT_NE(BoundTexture(GetDefaultPassContext(), "_GrabTexture"), TextureID());

        EXPECT_EQ(named.ApplyPass(0, nullptr, context, nullptr, &cache), nullptr);
        named.ApplyPass(0, nullptr, context, nullptr, &cache);
        EXPECT_EQ(Grabs().size(), 1u) << "a named record grabs on its first application only";
        EXPECT_TRUE(EndsWith(Grabs()[0], ", 0, 8, 300, 100)")) << Grabs()[0];
        // The applied context gets the very texture that Prepare had bound globally, not a new
        // one.
        EXPECT_EQ(BoundTexture(context, "_Behind"), BoundTexture(GetDefaultPassContext(), "_Behind"));
        unnamed.ApplyPass(0, nullptr, context, nullptr, &cache);
        unnamed.ApplyPass(0, nullptr, context, nullptr, &cache);
        // One grab from the named record plus two from the unnamed one.
        EXPECT_EQ(Grabs().size(), 3u) << "the shared record grabs on every application";
    }
    {
        // A second rendering loop of the same camera rendering (the named texture already holds
        // this rendering's grab): its record is marked grabbed and applying it copies nothing.
        GrabPassCache cache;
        EXPECT_TRUE(cache.Prepare(named, gGrabTestCamera));
        const GrabPassRecord* record = cache.Find(Tinctor::FastPropertyName("_Behind").index);
        ASSERT_NE(record, nullptr);
        // The first cache is gone by now, but no release has happened since, so the named texture
        // still counts as grabbed. The flag is set while preparing, before anything is applied.
        EXPECT_EQ(record->flags, GrabPassRecord::kGrabbed);
        named.ApplyPass(0, nullptr, context, nullptr, &cache);
        EXPECT_EQ(Grabs().size(), 3u);
    }
    // A cache without a record for the name does nothing.
    GrabPassCache empty;
    // A new context is needed here, because the one above already has "_Behind" bound from the
    // earlier applications.
    ShaderPassContext fresh;
    named.ApplyPass(0, nullptr, fresh, nullptr, &empty);
    EXPECT_EQ(Grabs().size(), 3u);
    EXPECT_EQ(BoundTexture(fresh, "_Behind"), TextureID());
}

// Covers the unnamed and the named path when the camera function returns false.
TEST_F(GrabPassTest, WithoutACurrentCameraNothingIsGrabbedOrBound)
{
    // Needs no reset at the end, as SetUp sets it to true before each test.
    gGrabTestHasCamera = false;
    ShaderPassContext context;
    GrabPass(nullptr).ApplyPass(0, nullptr, context);
    GrabPass("_Behind").ApplyPass(0, nullptr, context);
    EXPECT_TRUE(Grabs().empty());
    // An index of -1 means the property was not added at all, which is stricter than finding it
    // with an empty texture.
    EXPECT_EQ(context.properties.FindProperty(Tinctor::FastPropertyName("_GrabTexture"), kShaderPropTexture), -1);
    EXPECT_EQ(context.properties.FindProperty(Tinctor::FastPropertyName("_Behind"), kShaderPropTexture), -1);
    // No pooled texture may stay in use when the grab is given up.
    EXPECT_EQ(GetTempBufferPool().GetInUseCount(), 0u);
}
