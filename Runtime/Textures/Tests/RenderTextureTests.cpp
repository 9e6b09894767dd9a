// RenderTexture: creation rules on the recording device (sizes, samples, depth-only textures,
// surface flags and ids), setters, the memory estimate, loading, and the serialized form against
// the golden objects of Data/RenderTexture/make_objects.py.

#include "RenderTextureTestSupport.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

// SetUp resets the first three for each test, but gDestroyedSurfaces keeps growing from test to
// test, so a test that reads it clears it right before the step it watches.
RectInt RenderTextureTest::gViewport;
bool RenderTextureTest::gHasCamera = true;
bool RenderTextureTest::gCameraRendering = false;
std::vector<RenderSurfaceBase*> RenderTextureTest::gDestroyedSurfaces;

namespace
{
// One row of inputs and of what Create must leave behind. In a row that fails, the expected size,
// depth format and message are checked, while samples, flags and ids are not reached and stay 0 or
// false.
struct RenderTextureCreateCase
{
    const char* what;
    int width, height, antiAliasing;
    RenderTextureFormat color;
    DepthBufferFormat depth;
    TextureDimension dim;
    int maxSize;
    bool nativeDepth;
    // expected
    bool created;
    int width2, height2, samples;
    uint32_t colorFlags, depthFlags;
    // One surface takes the texture's id: the resolved colour surface when there is one, the depth
    // surface of a native depth texture, the plain colour surface otherwise.
    bool colorHasID, depthHasID, resolved;
    DepthBufferFormat depth2;
    const char* message;
};

// Power-of-two sizes are halved: 4096 goes to 2048, then to 1024, which fits, while 1000 fails at
// once and keeps its size. Halving stops at 4, so 64 with a limit of 2 ends as a failed 4 x 4.
// Eight samples fall to 4, the highest the masks allow, and a volume falls to 1. A depth-only
// texture without a depth buffer gets depth format 1; when native depth is missing, flag 0x40 sits
// on the depth surface instead of the colour surface.
const RenderTextureCreateCase kRenderTextureCreateCases[] = {
    {"plain 2D", 256, 256, 1, 0, 2, 2, 8192, true, true, 256, 256, 1, 0x80, 0, true, false, false, 2, nullptr},
    {"halved until accepted", 4096, 4096, 1, 0, 2, 2, 1024, true, true, 1024, 1024, 1, 0x80, 0, true, false, false, 2, nullptr},
    {"npot too large", 1000, 1000, 1, 0, 2, 2, 512, true, false, 1000, 1000, 0, 0, 0, false, false, false, 2,
     "RenderTexture.Create failed: requested size is too large."},
    {"device refuses even 4x4", 64, 64, 1, 0, 2, 2, 2, true, false, 4, 4, 0, 0, 0, false, false, false, 2,
     "RenderTexture.Create failed: requested size is too large."},
    {"cube not square", 256, 128, 1, 0, 2, 4, 8192, true, false, 256, 128, 0, 0, 0, false, false, false, 2,
     "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
    {"zero width", 0, 16, 1, 0, 2, 2, 8192, true, false, 0, 16, 0, 0, 0, false, false, false, 2,
     "RenderTexture.Create failed: width & height must be larger than 0"},
    {"8x MSAA with masks 2 and 4", 128, 128, 8, 0, 2, 2, 8192, true, true, 128, 128, 4, 0x80, 0, false, false, true, 2,
     "RenderTexture's (128 x 128) anti-aliasing changed from 8 to 4 due hardware limitations."},
    {"MSAA on a volume", 32, 32, 8, 0, 2, 3, 8192, true, true, 32, 32, 1, 0x80, 0, true, false, false, 2, nullptr},
    {"depth-only without depth buffer", 64, 64, 1, 1, 0, 2, 8192, true, true, 64, 64, 1, 0xC0, 0, false, true, false, 1,
     "Changing to a 16 bit depth buffer."},
    {"depth format without native depth", 64, 64, 1, 1, 0, 2, 8192, false, true, 64, 64, 1, 0x80, 0x40, true, false, false, 0,
     nullptr},
    {"shadow map", 64, 64, 1, 3, 1, 2, 8192, true, true, 64, 64, 1, 0xC0, 0x8, false, true, false, 1, nullptr},
};
}  // namespace

// Create may change the size and the depth format, the size even when it fails, whereas the
// requested sample count stays as set and the count really used is read from the surfaces.
TEST_F(RenderTextureTest, CreateFollowsTheDeviceLimitsAndFallbacks)
{
    for (const RenderTextureCreateCase& c : kRenderTextureCreateCases)
    {
        SCOPED_TRACE(c.what);
        Log().clear();
        device.m_MaxSize = c.maxSize;
        // With a limit of 2 the capability still says 4, so the halving ends at 4 x 4 and the
        // refusal comes from the device itself.
        GetGraphicsCapabilities().maxRenderTextureSize = c.maxSize < 4 ? 4 : c.maxSize;
        GetGraphicsCapabilities().hasDepthRenderTextures = c.nativeDepth;
        // Not made with New, whose AwakeFromLoad may clamp the settings: the zero width has to
        // reach Create unchanged.
        RenderTexture* texture = NewObject<RenderTexture>();
        m_Textures.push_back(texture);
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetAntiAliasing(c.antiAliasing);
        texture->SetColorFormat(c.color);
        texture->SetDepthFormat(c.depth);
        texture->SetDimension(c.dim);
        device.ClearCalls();
        EXPECT_EQ(c.created, texture->Create());
        EXPECT_EQ(c.created, texture->IsCreated());
        EXPECT_EQ(c.width2, texture->GetWidth());
        EXPECT_EQ(c.height2, texture->GetHeight());
        EXPECT_EQ(c.antiAliasing, texture->GetAntiAliasing());  // the stored value never changes
        EXPECT_EQ(c.depth2, texture->GetDepthFormat());
        if (c.message)
        {
            EXPECT_EQ(1u, LogCount(c.message));
        }
        // The shape of a cube is checked before its size, so the device must not even have been
        // asked.
        if (std::string(c.what) == "cube not square")
        {
            EXPECT_TRUE(device.CallsOf(kGfxOp_IsRenderTextureSizeSupported).empty());
        }
        if (!c.created)
        {
            EXPECT_TRUE(device.CallsOf(kGfxOp_CreateRenderColorSurface).empty());
            continue;
        }
        const RenderSurfaceBase* color = texture->GetColorSurfaceHandle().object;
        const RenderSurfaceBase* depth = texture->GetDepthSurfaceHandle().object;
        ASSERT_NE(nullptr, color);
        ASSERT_NE(nullptr, depth);
        EXPECT_EQ(c.samples, color->samples);
        EXPECT_EQ(c.samples, depth->samples);
        EXPECT_EQ(c.colorFlags, color->flags);
        EXPECT_EQ(c.depthFlags, depth->flags);
        EXPECT_EQ(c.colorHasID ? texture->GetTextureID() : 0u, color->textureID);
        EXPECT_EQ(c.depthHasID ? texture->GetTextureID() : 0u, depth->textureID);
        EXPECT_EQ(c.resolved, texture->GetResolvedColorSurfaceHandle().IsValid());
        if (c.resolved)
        {
            EXPECT_EQ(texture->GetTextureID(), texture->GetResolvedColorSurfaceHandle().object->textureID);
            EXPECT_EQ(1, texture->GetResolvedColorSurfaceHandle().object->samples);
        }
        EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
        EXPECT_EQ(texture, FindRenderTextureForSurface(texture->GetColorSurfaceHandle()));
        if (c.color == kRTFormatShadowMap)
        {
            EXPECT_EQ(0, texture->GetShadowSamplingMode());
        }
    }
}

// A depth surface that can be sampled gets an id of its own, and the texture is then found by that
// id too. With several samples neither the depth registration nor the mips are kept, although the
// device supports the one and the texture asked for the other.
TEST_F(RenderTextureTest, SampleableDepthGetsTheSecondaryIDAndMipsAreDroppedByMultisampling)
{
    GetGraphicsCapabilities().hasSampleableDepthBuffer = true;
    RenderTexture* texture = New(256, 256);
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(texture->IsDepthTextureRegistered());
    EXPECT_EQ(texture->GetSecondaryTextureID(), texture->GetDepthSurfaceHandle().object->textureID);
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetSecondaryTextureID()));
    // 0x82 is the plain colour flag 0x80 plus 0x2 for mips; the multisampled texture below lacks
    // the 0x2.
    EXPECT_EQ(0x82u, texture->GetColorSurfaceHandle().object->flags);
    // 256, 128 and so on down to 1: nine levels.
    EXPECT_EQ(9, texture->GetMipmapCount());

    RenderTexture* msaa = New(256, 256);
    msaa->SetMipMap(true);
    msaa->SetAntiAliasing(4);
    ASSERT_TRUE(msaa->Create());
    EXPECT_EQ(0x80u, msaa->GetColorSurfaceHandle().object->flags);  // multisampled: no mips
    EXPECT_FALSE(msaa->IsDepthTextureRegistered());
    EXPECT_EQ(1, msaa->GetMipmapCount());
}

TEST_F(RenderTextureTest, ShadowSamplingModeReachesTheDeviceSettings)
{
    GetGraphicsCapabilities().hasDepthRenderTextures = true;
    RenderTexture* shadowMap = New(64, 64, kRTFormatShadowMap, 1);
    ASSERT_TRUE(shadowMap->Create());
    // The end of the last settings call: the sampling mode, comparison (0) for a shadow map.
    auto lastSettings = [&] {
        const std::vector<std::string> calls = device.CallsOf(kGfxOp_SetTextureParams);
        const std::string last = calls.empty() ? std::string() : calls.back();
        // Keeps the last four characters, such as ", 0)": separator, one-digit mode and bracket. A
        // record without calls gives an empty text, which then fails the comparison.
        return last.size() >= 4 ? last.substr(last.size() - 4) : last;
    };
    device.ClearCalls();
    shadowMap->ApplySettings();
    EXPECT_EQ(", 0)", lastSettings());
    device.ClearCalls();
    shadowMap->SetShadowSamplingMode(1);  // raw depth
    EXPECT_EQ(", 1)", lastSettings());
    device.ClearCalls();
    shadowMap->SetShadowSamplingMode(1);  // unchanged: not applied again
    EXPECT_TRUE(device.CallsOf(kGfxOp_SetTextureParams).empty());

    // Other textures answer 2 (none) and refuse a mode.
    RenderTexture* color = New(64, 64);
    ASSERT_TRUE(color->Create());
    device.ClearCalls();
    // 0 differs from the 2 this texture answers, so the missing call shows a refusal and not an
    // unchanged value.
    color->SetShadowSamplingMode(0);
    EXPECT_TRUE(device.CallsOf(kGfxOp_SetTextureParams).empty());
    color->ApplySettings();
    EXPECT_EQ(", 2)", lastSettings());
}

// A render texture not created yet has no device texture: settings applied then (a quality level's
// anisotropic limit reaches every texture) wait for its creation instead of making one on the device
// that nothing would delete.
TEST_F(RenderTextureTest, SettingsOfATextureNotCreatedWaitForItsCreation)
{
    RenderTexture* texture = New(64, 64);
    device.ClearCalls();
    texture->ApplySettings();
    EXPECT_TRUE(device.CallsOf(kGfxOp_SetTextureParams).empty());
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(1u, device.CallsOf(kGfxOp_SetTextureParams).size()) << "applied once, by the creation";
    texture->Release();
    device.ClearCalls();
    texture->ApplySettings();
    EXPECT_TRUE(device.CallsOf(kGfxOp_SetTextureParams).empty()) << "released: nothing to set";
}

// The setters share one rule: a changed setting on a created texture is logged and dropped.
// Invalid values are refused before creation too, and some valid ones are corrected.
TEST_F(RenderTextureTest, SettersRefuseOnceCreated)
{
    struct SetterCase
    {
        const char* message;
        void (*set)(RenderTexture&);
    };
    // Lambdas without captures convert to the plain function pointer. Width and height are handed
    // their current 64 and must still log; the other values differ from the current ones, as an
    // unchanged one can return quietly.
    const SetterCase cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(64); }},
        {"Setting height of already created render texture is not supported!", [](RenderTexture& t) { t.SetHeight(64); }},
        {"Setting mipmap mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetMipMap(true); }},
        {"Setting anti-aliasing of already created render texture is not supported!", [](RenderTexture& t) { t.SetAntiAliasing(2); }},
        {"Setting volume depth of already created render texture is not supported!", [](RenderTexture& t) { t.SetVolumeDepth(3); }},
        {"Setting mipmap generation of already created render texture is not supported!", [](RenderTexture& t) { t.SetGenerateMips(false); }},
        {"Setting VR usage of already created render texture is not supported!", [](RenderTexture& t) { t.SetVRUsage(1); }},
        {"Setting random write mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetEnableRandomWrite(true); }},
        {"Setting depth format of already created render texture is not supported!", [](RenderTexture& t) { t.SetDepthFormat(1); }},
        {"Setting color format of already created render texture is not supported!", [](RenderTexture& t) { t.SetColorFormat(2); }},
        {"Setting dimension of already created render texture is not supported!", [](RenderTexture& t) { t.SetDimension(4); }},
    };
    RenderTexture* texture = New(64, 64, 0, 0);
    ASSERT_TRUE(texture->Create());
    for (const SetterCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        Log().clear();
        c.set(*texture);
        EXPECT_EQ(1u, LogCount(c.message));
    }
    // Unchanged settings: width logs even for the same value, the others return quietly.
    Log().clear();
    texture->SetWidth(64);
    texture->SetAntiAliasing(1);
    texture->SetDepthFormat(0);
    texture->SetDimension(2);
    EXPECT_EQ(1u, Log().size());
    EXPECT_EQ(64, texture->GetWidth());
    EXPECT_EQ(0, texture->GetDepthFormat());

    // Invalid values, before creation.
    RenderTexture* fresh = New(32, 32);
    // This texture is not created, so it is the values themselves that are refused; the getters
    // below show that the earlier settings are kept.
    Log().clear();
    fresh->SetAntiAliasing(3);
    fresh->SetDepthFormat(3);
    fresh->SetColorFormat(23);
    fresh->SetDimension(6);
    EXPECT_EQ(1u, LogCount("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    EXPECT_EQ(1u, LogCount("Invalid DepthBufferFormat!"));
    EXPECT_EQ(1u, LogCount("Invalid RenderTextureFormat!"));
    EXPECT_EQ(1u, LogCount("Setting unsupported RenderTexture dimension 6 (only 2D, Cube, 3D, 2DArray are supported)"));
    EXPECT_EQ(1, fresh->GetAntiAliasing());
    EXPECT_EQ(2, fresh->GetDepthFormat());
    EXPECT_EQ(0, fresh->GetColorFormat());
    EXPECT_EQ(2, fresh->GetDimension());

    // Manual mip generation with a depth buffer is turned back on.
    fresh->SetMipMap(true);
    Log().clear();
    fresh->SetGenerateMips(false);
    EXPECT_EQ(1u, LogCount("Mipmapped RenderTextures with manual mip generation can't have depth buffer"));
    EXPECT_TRUE(fresh->GetGenerateMips());

    // The default format is replaced by the device's.
    fresh->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(device.GetDefaultRTFormat(), fresh->GetColorFormat());
}

TEST_F(RenderTextureTest, ReleaseReturnsToTheDescribedStateAndTellsTheCameras)
{
    RenderTexture* texture = New(64, 64);
    texture->SetAntiAliasing(2);
    ASSERT_TRUE(texture->Create());
    // The counter is global and must equal this one texture's estimate, which holds only while no
    // other created render texture is counted.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), GetRenderTextureMemoryCounter());
    // Collected while the handles still lead to the surfaces, and listed in the order expected
    // from the callback: colour, resolved colour, depth. After Release the pointers are compared,
    // not followed.
    std::vector<RenderSurfaceBase*> surfaces = {texture->GetColorSurfaceHandle().object,
                                                texture->GetResolvedColorSurfaceHandle().object,
                                                texture->GetDepthSurfaceHandle().object};
    gDestroyedSurfaces.clear();
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(surfaces, gDestroyedSurfaces);
    EXPECT_EQ(0, GetRenderTextureMemoryCounter());
    EXPECT_EQ(3u, device.CallsOf(kGfxOp_DestroyRenderSurface).size());
    texture->SetWidth(128);  // settable again
    EXPECT_EQ(128, texture->GetWidth());
    EXPECT_TRUE(texture->Create());
}

TEST_F(RenderTextureTest, MemoryEstimate)
{
    // Colour takes 256 * 256 * 4 = 262144 bytes a face, 1572864 for six; the mips add a third,
    // giving 2097152. Depth format 2 adds 4 bytes a pixel for a single face, 262144, which makes
    // 2359296.
    EXPECT_EQ(2359296, EstimateRenderTextureSize(256, 256, 1, 0, 2, kTexDimCUBE, true));
    EXPECT_EQ(256 * 256 * 4 + 256 * 256 * 2, EstimateRenderTextureSize(256, 256, 1, 0, 1, kTexDim2D, false));
    EXPECT_EQ(16 * 16 * 8 * 3, EstimateRenderTextureSize(16, 16, 3, 2, 0, kTexDim3D, false));
    // A native depth texture counts no colour bytes.
    EXPECT_EQ(64 * 64 * 2, EstimateRenderTextureSize(64, 64, 1, 1, 1, kTexDim2D, false));
    GetGraphicsCapabilities().hasDepthRenderTextures = false;
    // Without native depth the colour bytes count again: 4 of colour and 2 of depth a pixel.
    EXPECT_EQ(64 * 64 * 6, EstimateRenderTextureSize(64, 64, 1, 1, 1, kTexDim2D, false));
    RenderTexture* texture = New(32, 32);
    texture->SetAntiAliasing(4);
    // Colour and depth take 4 bytes each, times 4 samples: 32 * 32 * 8 * 4 = 32768. The texture is
    // not created, so this is computed from its settings.
    EXPECT_EQ(int64_t(32 * 32 * 8) * 4, texture->GetRuntimeMemorySize());
}

TEST_F(RenderTextureTest, LoadingClampsTheSettings)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    m_Textures.push_back(texture);
    texture->SetWidth(0);
    texture->SetHeight(100);
    texture->SetColorFormat(kRTFormatDepth);
    texture->SetMipMap(true);
    // Written straight into the settings before loading, which must bring the wrap mode back to 1
    // and drop the mips of this depth texture.
    texture->GetSettings().m_WrapMode = 0;
    // Loading links the object into the live textures. The difference is tested, since other
    // render textures may be counted too.
    const int liveBefore = RenderTexture::GetLiveRenderTextureCount();
    texture->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, texture->GetWidth());
    EXPECT_FALSE(texture->GetMipMap());
    EXPECT_EQ(1, texture->GetWrapMode());
    EXPECT_EQ(liveBefore + 1, RenderTexture::GetLiveRenderTextureCount());
    texture->AwakeFromLoad(kDidLoadFromDisk);  // linked once only
    EXPECT_EQ(liveBefore + 1, RenderTexture::GetLiveRenderTextureCount());

    RenderTexture* cube = New(64, 32);
    cube->SetDimension(kTexDimCUBE);
    // New has already awakened it as a 2D texture, where 64 x 32 is allowed; the second load, now
    // as a cube, sets the height to the width.
    cube->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(64, cube->GetHeight());
    EXPECT_EQ(6, cube->GetTextureLayerCount());
}

TEST_F(RenderTextureTest, SmallOperations)
{
    RenderTexture* texture = New(100, 50);
    int x = -10, y = -5, w = 200, h = 30;
    // x from -10 with width 200 spans -10 to 190, cut to 0 to 100; y from -5 with height 30 ends
    // at 25, so the height becomes 25 and not 30.
    texture->FitGivenRect(x, y, w, h);
    EXPECT_EQ((std::vector<int>{0, 0, 100, 25}), (std::vector<int>{x, y, w, h}));

    // The answers depend on the texture coordinate convention, which the fixture sets to
    // non-OpenGL and the test switches below. With OpenGL coordinates the projection is not
    // inverted and the vertical texel size stays positive.
    EXPECT_TRUE(texture->CalculateNeedsInvertedProjection());
    texture->CorrectVerticalTexelSize(false);
    EXPECT_LT(texture->GetTexelSizeY(), 0.0f);
    texture->CorrectVerticalTexelSize(true);
    EXPECT_GT(texture->GetTexelSizeY(), 0.0f);
    GetGraphicsCapabilities().usesOpenGLTextureCoords = true;
    texture->CorrectVerticalTexelSize(false);
    EXPECT_GT(texture->GetTexelSizeY(), 0.0f);
    EXPECT_FALSE(texture->CalculateNeedsInvertedProjection());

    EXPECT_TRUE(RenderTexture::SupportsStencil(texture));
    // Format 1 is the 16 bit depth buffer, which has no stencil part; format 2 has one.
    texture->SetDepthFormat(1);
    EXPECT_FALSE(RenderTexture::SupportsStencil(texture));
}

namespace
{
// Expected contents of one golden object; file is the stem to which the test adds .le.bin or
// .be.bin.
struct RenderTextureGoldenCase
{
    const char* file;
    const char* name;
    int width, height, aa, depth, color;
    bool mip, generate, srgb;
    int filter, aniso;
    float bias;
    int wrap;
};
// The two rows differ in every field, so a value left at its default or taken from a neighbouring
// field shows up in at least one of them.
const RenderTextureGoldenCase kRenderTextureGolden[] = {
    {"plain", "GoldenTarget", 512, 256, 4, 2, 0, false, true, false, 1, 1, 0.0f, 1},
    {"hdrmips", "GoldenHDR", 128, 128, 1, 1, 2, true, false, true, 2, 0, -0.25f, 0},
};
}  // namespace

TEST_F(RenderTextureTest, GoldenObjectsReadAndWriteBack)
{
    for (const RenderTextureGoldenCase& c : kRenderTextureGolden)
    {
        const std::vector<uint8_t> little = ReadTestFile(TextureTestData(std::string("RenderTexture/") + c.file + ".le.bin"));
        const std::vector<uint8_t> big = ReadTestFile(TextureTestData(std::string("RenderTexture/") + c.file + ".be.bin"));
        ASSERT_FALSE(little.empty());
        for (int reader = 0; reader < 2; ++reader)
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(std::string(c.file) + (bigEndian ? " be" : " le") + (reader ? " safe" : " streamed"));
                const std::vector<uint8_t>& bytes = bigEndian ? big : little;
                dynamic_array<uint8_t> data(kMemTempAlloc);
                data.assign(bytes.begin(), bytes.end());
                RenderTexture* texture = NewObject<RenderTexture>();
                m_Textures.push_back(texture);
                MemoryStreamReader provider(data);
                size_t consumed = 0;
                // Byte swapping is a template argument of the streamed reader, so the two orders
                // need separate branches; the safe reader takes it as a flag at run time.
                if (reader == 0 && bigEndian)
                {
                    StreamedBinaryRead<true> stream;
                    stream.Init(0).BeginRead(&provider, 0, data.size());
                    texture->VirtualRedirectTransfer(stream);
                    consumed = stream.GetCachedReader().EndRead();
                }
                else if (reader == 0)
                {
                    StreamedBinaryRead<false> stream;
                    stream.Init(0).BeginRead(&provider, 0, data.size());
                    texture->VirtualRedirectTransfer(stream);
                    consumed = stream.GetCachedReader().EndRead();
                }
                else
                {
                    // The tree is generated from the texture's own transfer code and tells the
                    // safe reader how the file is laid out, so it has to be ready before Init.
                    TypeTree tree;
                    GenerateTypeTree(*texture, tree, 0);
                    SafeBinaryRead safe;
                    safe.Init(tree.Root(), 0, data.size(), bigEndian ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
                        .BeginRead(&provider, 0, data.size());
                    texture->VirtualRedirectTransfer(safe);
                    consumed = safe.GetCachedReader().EndRead();
                }
                // Equal sizes prove that the fields account for the whole file, with nothing left
                // over.
                EXPECT_EQ(bytes.size(), consumed);
                EXPECT_STREQ(c.name, texture->GetName());
                EXPECT_EQ(c.width, texture->GetWidth());
                EXPECT_EQ(c.height, texture->GetHeight());
                EXPECT_EQ(c.aa, texture->GetAntiAliasing());
                EXPECT_EQ(c.depth, texture->GetDepthFormat());
                EXPECT_EQ(c.color, texture->GetColorFormat());
                EXPECT_EQ(c.mip, texture->GetMipMap());
                EXPECT_EQ(c.generate, texture->GetGenerateMips());
                EXPECT_EQ(c.srgb, texture->GetSRGBReadWrite());
                EXPECT_EQ(c.filter, texture->GetFilterMode());
                EXPECT_EQ(c.aniso, texture->GetAnisoLevel());
                EXPECT_EQ(c.bias, texture->GetMipMapBias());
                EXPECT_EQ(c.wrap, texture->GetWrapMode());

                // Writes back the object just read. The writer is little-endian, so its output can
                // be compared byte for byte with the little-endian file, and one of the four
                // passes is enough.
                if (reader == 0 && !bigEndian)
                {
                    dynamic_array<uint8_t> written(kMemTempAlloc);
                    MemoryStreamWriter out(written);
                    StreamedBinaryWrite<false> writer;
                    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
                    texture->VirtualRedirectTransfer(writer);
                    // The cached writer may still hold bytes; finishing hands them to the stream,
                    // so the comparison comes after it.
                    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
                    EXPECT_EQ(little, std::vector<uint8_t>(written.begin(), written.end()));
                }
            }
    }
}
