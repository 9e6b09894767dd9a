// Pictures: the scenes of D3D12PictureScenes.h (vertex colours, index ranges from byte 600 with base
// vertices, instance count 0, point and bilinear textures, a cube, a volume and an array sampled, blending, depth, stencil, culling, write
// masks, constant buffers per draw, a render texture drawn then sampled, the raster state's depth bias
// and slope-scaled bias with the device's global pair against glPolygonOffset) drawn through the Direct3D 12
// device on lavapipe at 64 x 64 and read back with CaptureScreenshot, against the same scenes drawn
// by a small plain GL program (d3d12_picture_reference): every channel of every pixel within 1.
// Also the draw statistics of ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3D12PictureScenes.h"
#include "D3D12TestSupport.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"

namespace
{
using namespace d3d12pictures;

// The position moved by "_OffsetScale" ("PictureDraw", b0); colour and uv passed on.
const char* const kVertexText = R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input COLOR 0 v1.xyzw float
sig_input TEXCOORD 0 v2.xy float
sig_output SV_Position 0 o0.xyzw float
sig_output COLOR 0 o1.xyzw float
sig_output TEXCOORD 0 o2.xy float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_output o2.xy
mad o0.xy, v0.xyxx, cb0[0].zwzz, cb0[0].xyxx
mov o0.z, v0.z
mov o0.w, l(1.000000)
mov o1.xyzw, v1.xyzw
mov o2.xy, v2.xyxx
ret
)";
// The colour times "_Tint" ("PictureTint", b0).
const char* const kColourText = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input COLOR 0 v1.xyzw float
sig_input TEXCOORD 0 v2.xy float used:none
sig_output SV_Target 0 o0.xyzw float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_input_ps linear v1.xyzw
dcl_output o0.xyzw
mul o0.xyzw, v1.xyzw, cb0[0].xyzw
ret
)";
// t0 through s0, times the colour, times "_Tint".
const char* const kTexturedText = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input COLOR 0 v1.xyzw float
sig_input TEXCOORD 0 v2.xy float
sig_output SV_Target 0 o0.xyzw float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xyzw
dcl_input_ps linear v2.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v2.xyxx, t0.xyzw, s0
mul r0.xyzw, r0.xyzw, v1.xyzw
mul o0.xyzw, r0.xyzw, cb0[0].xyzw
ret
)";

// The textured program reading a cube along (2u - 1, 2v - 1, 0.6), a volume at (u, v, 0.7) or slice 1
// of an array: the 2D one's text with t0's kind and the coordinates in r1.
std::string LayeredText(int kind)
{
    // Each replacement searches for a literal piece of kTexturedText and does not test the result.
    // If that text is edited so a piece is no longer found, std::string::replace throws
    // std::out_of_range, so the two must change together.
    std::string text = kTexturedText;
    const char* resource = kind == kTextureCube ? "texturecube" : kind == kTexture3D ? "texture3d" : "texture2darray";
    // The searched piece ends in a space so that it is the whole resource word, 10 characters; the
    // space is put back after the new word.
    text.replace(text.find("texture2d "), 10, std::string(resource) + " ");
    // A cube direction is dominated by z while |2u - 1| and |2v - 1| stay below 0.6, so the middle
    // of the quad (u and v from 0.2 to 0.8) reads the +Z face and the rim reads the X and Y faces.
    // In a volume of 4 slices, 0.7 * 4 = 2.8 falls in slice 2 when point sampled.
    const char* coordinates = kind == kTextureCube
                                  ? "mad r1.xy, v2.xyxx, l(2.000000, 2.000000, 0.000000, 0.000000), l(-1.000000, -1.000000, 0.000000, 0.000000)\n"
                                    "mov r1.z, l(0.600000)\n"
                                  : kind == kTexture3D ? "mov r1.xy, v2.xyxx\nmov r1.z, l(0.700000)\n" : "mov r1.xy, v2.xyxx\nmov r1.z, l(1.000000)\n";
    // The coordinates need r1 beside r0, so a second temporary has to be declared.
    text.replace(text.find("dcl_temps 1"), 11, "dcl_temps 2");
    // The moves go in front of the sample that uses them, and the swizzle becomes xyzx so that
    // r1.z reaches the third coordinate; the 2D text's xyxx would repeat x there.
    text.replace(text.find("sample r0.xyzw, v2.xyxx"), 23, std::string(coordinates) + "sample r0.xyzw, r1.xyzx");
    return text;
}

// The two ids differ because a scene's own texture and the render texture are separate objects,
// and neither may be 0, which Stream takes to mean no texture.
const TextureID kSceneTexture = 601;
const TextureID kTargetTexture = 602;

// Appends the word's four bytes in the machine's own byte order, without padding or alignment.
void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
}

// A parameter stream: no loose values; one buffer section with its vector at position 0; the
// texture at t0 with sampler 0 when given; no compute buffers.
std::vector<uint8_t> Stream(const float vector[4], TextureID texture)
{
    // The result is 9 words (36 bytes) without a texture and 12 words (48 bytes) with one.
    std::vector<uint8_t> out;
    AppendWord(out, 0xFFFF);
    AppendWord(out, 1u << 16);
    for (int i = 0; i < 4; ++i)
    {
        // The float's bit pattern is copied, not its value converted: 1.0f goes in as 0x3F800000.
        uint32_t bits;
        std::memcpy(&bits, &vector[i], 4);
        AppendWord(out, bits);
    }
    AppendWord(out, 0xFFFF);
    // This count has to agree with the three-word record below, which is written under the same
    // condition.
    AppendWord(out, texture ? 1u : 0u);
    if (texture)
        for (uint32_t w : {0u, 0u, uint32_t(texture)})
            AppendWord(out, w);
    AppendWord(out, 0xFFFFFFFFu);
    return out;
}

// Joins the header bytes and the assembled shader into one block and creates the program from it.
// The fixture keeps the returned pointer and destroys it in TearDown.
GpuProgram* MakeProgram(const char* text, int type, std::initializer_list<uint8_t> header)
{
    const dynamic_array<uint8_t> container = AssembleForTest(text);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_FALSE(container.empty());
    std::vector<uint8_t> data(header);
    data.insert(data.end(), container.begin(), container.end());
    return CreateD3D12GpuProgram(type, data.data(), data.size());
}

// The reference program's pictures, one a scene, bottom row first.
std::vector<std::vector<uint8_t>> ReferencePictures(size_t count)
{
    // Returns fewer pictures than asked for when the program cannot be started or stops early, so
    // the caller must compare the count before indexing.
    std::vector<std::vector<uint8_t>> pictures;
    // popen runs the command through a shell, so a program that is missing usually still gives a
    // pipe; it then shows up as a short first read, not as a null pointer here.
    FILE* pipe = popen(QORVA_D3D12_PICTURE_REFERENCE, "r");
    if (pipe == nullptr)
        return pictures;
    // The stream is read as bare pixels, 64 * 64 * 4 = 16384 bytes a picture. Pictures are matched
    // to scenes by position alone, so both programs must go through the scenes in the same order.
    for (size_t i = 0; i < count; ++i)
    {
        std::vector<uint8_t> picture(size_t(kSize) * kSize * 4);
        // fread waits until the picture is full or the stream ends, so a short count means the end
        // or an error, and the partial picture is dropped.
        if (std::fread(picture.data(), 1, picture.size(), pipe) != picture.size())
            break;
        pictures.push_back(std::move(picture));
    }
    pclose(pipe);
    return pictures;
}

// Holds what all scenes share: the shader programs, their parameter layouts and the vertex
// declaration. What belongs to one scene (buffers, textures, render target) is created and deleted
// inside DrawWithDevice, so scenes can follow one another on the same device.
class D3D12PictureTest : public D3D12CoreDeviceTest
{
protected:
    void SetUp() override
    {
        D3D12CoreDeviceTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the code below would go on with a device that may not exist.
        if (HasFatalFailure())
            return;
        int outputs[4] = {};
        // The screen must have the size of the reference pictures, since Compare pairs pixels by
        // their byte position.
        ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, kSize, kSize, kSize, kSize, 60, false, false, 0, 1, outputs));
        vertex = MakeProgram(kVertexText, 15, {1, 0, 1, 0, 0, 0});
        colour = MakeProgram(kColourText, 17, {1, 0, 1, 0, 0, 0});
        textured = MakeProgram(kTexturedText, 17, {1, 1, 1, 1, 0, 0});
        // Filled by TextureKind from 1 to 3. Entry 0 stays null because 2D textures are read with
        // the textured program.
        for (int kind = kTextureCube; kind <= kTextureArray; ++kind)
            layered[kind] = MakeProgram(LayeredText(kind).c_str(), 17, {1, 1, 1, 1, 0, 0});
        // The same name index is used to create the buffer on the device and to refer to it in the
        // parameters below; that is what connects the two. Each buffer is 16 bytes, one vector of
        // four floats.
        const int drawName = Tinctor::FastPropertyName("PictureDraw").index, tintName = Tinctor::FastPropertyName("PictureTint").index;
        device->CreateConstantBuffer(drawName, 16, nullptr);
        device->CreateConstantBuffer(tintName, 16, nullptr);
        // The inner AddConstantBuffer call runs first, and its result tells AddValueParam which
        // buffer the vector belongs to.
        vertexParams.AddValueParam(Tinctor::FastPropertyName("_OffsetScale").index, 0, 0, 0, 4,
                                   vertexParams.AddConstantBuffer(drawName, 16, nullptr, 0), nullptr);
        vertexParams.CalculateValuesSize();
        pixelParams.AddValueParam(Tinctor::FastPropertyName("_Tint").index, 0, 0, 0, 4, pixelParams.AddConstantBuffer(tintName, 16, nullptr, 0),
                                  nullptr);
        pixelParams.CalculateValuesSize();
        // The second number of each channel is its byte offset in Vertex: position at 0, colour
        // after 3 floats at 12, uv after 4 colour bytes at 16. A change to Vertex must be repeated
        // here.
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
        layout.channels[kShaderChannelTexCoord0] = {0, 16, 0, 2};
        declaration = device->GetVertexDeclaration(layout);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no device.
        if (device)
        {
            // Rendering is finished before the programs go, so that no draw still under way uses
            // them.
            device->FinishRendering();
            for (GpuProgram* p : {vertex, colour, textured, layered[1], layered[2], layered[3]})
                device->DestroyGpuProgram(p);
        }
        D3D12CoreDeviceTest::TearDown();
    }

    // Called before the clear and again for each screen draw, because a draw before it may have
    // left the render texture bound. The viewport is set along with the target: the texture is 32
    // pixels wide and the screen 64.
    void BindScreen()
    {
        RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
        device->SetRenderTargetsFromSurfaces(1, &color, device->GetBackBufferDepthSurface().object, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, kSize, kSize));
    }

    // Draws one scene from upload to clean-up and returns the screen as 16384 bytes, four a pixel.
    // The draws run in list order, which matters for blending, depth and stencil, and for a render
    // texture that must be filled before it is sampled.
    std::vector<uint8_t> DrawWithDevice(const Scene& scene)
    {
        GfxBuffer* vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(vertices, 0, 0, scene.vertices.size() * sizeof(Vertex), scene.vertices.data(), 0);
        GfxBuffer* indices = nullptr;
        // A scene without indices, such as VertexColours, gets no index buffer, and its draws pass
        // null instead.
        if (!scene.indices.empty())
        {
            indices = device->CreateIndexBuffer();
            device->UpdateBuffer(indices, 0, 0, scene.indices.size() * 2, scene.indices.data(), 0);
        }
        const Texture& t = scene.texture;
        if (t.width > 0)
        {
            const int size = int(t.rgba.size());
            TextureDimension dim = kTexDim2D;
            switch (t.kind)
            {
                case kTextureCube:
                    dim = kTexDimCUBE;
                    // The upload takes the total size and the size of one face: 6 faces of 4 x 4
                    // texels are 384 bytes, 64 a face.
                    device->UploadTextureCube(kSceneTexture, t.rgba.data(), size, size / 6, t.width, kTexFormatRGBA32, 1, 0, 0);
                    break;
                case kTexture3D:
                    dim = kTexDim3D;
                    device->UploadTexture3D(kSceneTexture, t.rgba.data(), size, t.width, t.height, t.depth, kTexFormatRGBA32, 1, 0);
                    break;
                case kTextureArray:
                    dim = kTexDim2DArray;
                    // Here the total is divided by the slice count: 3 slices make 192 bytes, 64 a
                    // slice.
                    device->UploadTexture2DArray(kSceneTexture, t.rgba.data(), size, size / t.depth, t.width, t.height, t.depth, kTexFormatRGBA32,
                                                 1, 0, 0);
                    break;
                default:
                    device->UploadTexture2D(kSceneTexture, kTexDim2D, t.rgba.data(), size, t.width, t.height, kTexFormatRGBA32, 1, 0, 0, 0);
                    break;
            }
            // The dimension must be the one the texture was uploaded with, hence dim is set in
            // each case of the switch. One wrap mode serves both u and v.
            device->SetTextureParams(kSceneTexture, dim, t.filter, t.wrap, t.wrap, 0, false, 0.0f, 0, 0);
        }
        // One render texture serves the whole scene. It is made before the first draw, and only if
        // some draw writes or samples it.
        RenderSurfaceBase* target = nullptr;
        bool targetCleared = false;
        for (const Draw& d : scene.draws)
            if ((d.intoTexture || d.sampleTarget) && target == nullptr)
            {
                target = device->AllocRenderSurface(true);
                // The id and size are filled in before the platform call, which receives nothing
                // else that describes the surface.
                target->textureID = kTargetTexture;
                target->width = target->height = kTextureSize;
                target->samples = 1;
                target->dim = kTexDim2D;
                EXPECT_TRUE(device->CreateColorRenderSurfacePlatform(target, 0));
                device->SetTextureParams(kTargetTexture, kTexDim2D, 1, 1, 1, 0, false, 0.0f, 0, 0);
            }

        BindScreen();
        // Depth starts at the far end, 1, and stencil at 0, so in BlendDepthStencilCull the blue
        // quad's test for 1 passes only where the red quad wrote it.
        device->Clear(kGfxClearAll, ColorRGBAf(scene.clear[0], scene.clear[1], scene.clear[2], scene.clear[3]), 1.0f, 0);
        for (const Draw& d : scene.draws)
        {
            if (d.intoTexture)
            {
                // No depth surface is bound here, which is why the scene's draw into the texture
                // has its depth test and depth writes off.
                device->SetRenderTargetsFromSurfaces(1, &target, nullptr, 0, -1, 0, 0);
                device->SetViewport(RectInt(0, 0, kTextureSize, kTextureSize));
                // Cleared before the first draw into it only, so that further draws would add to
                // the picture.
                if (!targetCleared)
                    device->Clear(kGfxClearColor, ColorRGBAf(kTextureClear[0], kTextureClear[1], kTextureClear[2], kTextureClear[3]), 1.0f, 0);
                targetCleared = true;
            }
            else
                BindScreen();
            GfxBlendState blend;
            blend.srcBlend = blend.srcBlendAlpha = d.srcBlend;
            blend.dstBlend = blend.dstBlendAlpha = d.dstBlend;
            blend.renderTargetWriteMask = d.writeMask;
            GfxDepthState depth;
            depth.depthFunc = d.depthFunc;
            depth.depthWrite = d.depthWrite;
            GfxStencilState stencil;
            stencil.stencilEnable = d.stencil;
            stencil.stencilFuncFront = stencil.stencilFuncBack = d.stencilFunc;
            stencil.stencilPassOpFront = stencil.stencilPassOpBack = d.stencilPass;
            GfxRasterState raster;
            raster.cullMode = d.cull;
            raster.depthBias = d.depthBias;
            raster.slopeScaledDepthBias = d.slopeBias;
            // The global bias is device state outside the raster state, so it is set for every
            // draw, zeros included. Otherwise the yellow quad's pair (1, 1) would carry over into
            // later draws and scenes.
            device->SetGlobalDepthBias(d.globalBias[0], d.globalBias[1]);
            device->SetBlendState(device->CreateBlendState(blend));
            device->SetDepthState(device->CreateDepthState(depth));
            // The reference value is passed beside the state and is not part of it.
            device->SetStencilState(device->CreateStencilState(stencil), d.stencilRef);
            device->SetRasterState(device->CreateRasterState(raster));
            // Into a texture the rows run from the top down: the picture is turned upside down there, as
            // the engine's projection for render textures does on this device.
            float offsetScale[4] = {d.offsetScale[0], d.offsetScale[1], d.offsetScale[2], d.offsetScale[3]};
            if (d.intoTexture)
            {
                // Offset and scale must both change sign: y * scale + offset then becomes its
                // exact negative, so a vertex at 0.85 lands at -0.85. This also reverses the
                // winding, which does not matter to the scenes' one draw into a texture, as it
                // culls nothing.
                offsetScale[1] = -offsetScale[1];
                offsetScale[3] = -offsetScale[3];
            }
            // Both streams are kept in named vectors because the streams array below holds bare
            // pointers into them.
            const std::vector<uint8_t> vertexStream = Stream(offsetScale, 0);
            const std::vector<uint8_t> pixelStream = Stream(d.tint, d.textured ? (d.sampleTarget ? kTargetTexture : kSceneTexture) : 0);
            // The render texture is 2D, so a draw that samples it takes the 2D program whatever
            // kind the scene's own texture has. The test also keeps the null layered[0] from being
            // chosen.
            GpuProgram* reader = d.sampleTarget || t.kind == kTexture2D ? textured : layered[t.kind];
            GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, d.textured ? reader : colour};
            const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
            const uint8_t* streams[kShaderTypeCount] = {nullptr, vertexStream.data(), pixelStream.data()};
            device->SetShadersThreadable(programs, params, streams);
            VertexStreamSource source{};
            source.buffer = vertices;
            source.stride = sizeof(Vertex);
            // The range wants the start of its indices in bytes, while Draw counts indices of 2
            // bytes each: index 300 becomes byte 600.
            DrawBuffersRange range = {kPrimitiveTriangles, d.firstIndex * 2, d.indexCount, d.baseVertex, d.firstVertex, d.vertexCount,
                                      d.instances};
            ChannelAssigns channels;
            device->DrawBuffers(d.indexCount ? indices : nullptr, &source, 1, &range, 1, declaration, channels);
        }
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        // The screen is read back before PresentFrame ends the frame.
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data())) << scene.name;
        device->PresentFrame();
        if (target)
        {
            // The platform part is destroyed first, since that call still needs the surface object
            // that the next one gives back.
            device->DestroyRenderSurfacePlatform(target);
            device->DeallocRenderSurface(target);
        }
        if (scene.texture.width > 0)
            device->DeleteTexture(kSceneTexture);
        device->DeleteBuffer(vertices);
        if (indices)
            device->DeleteBuffer(indices);
        return pixels;
    }

    // These start as null so that TearDown never meets an uninitialised pointer when SetUp stopped
    // early.
    GpuProgram* vertex = nullptr;
    GpuProgram* colour = nullptr;
    GpuProgram* textured = nullptr;
    GpuProgram* layered[4] = {};
    // These describe where each value goes; the values themselves come with each draw in its
    // parameter stream.
    GpuProgramParameters vertexParams, pixelParams;
    VertexDeclaration* declaration = nullptr;
};

// Pixels whose channels differ by more than the tolerance, and the first of them.
struct Difference
{
    // Counts pixels, not channels.
    int count = 0;
    std::string first;
};

// Compares whole pixels up to the end of the shorter picture. A channel may differ by the
// tolerance itself: with 1, the values 100 and 101 agree and 100 and 102 do not.
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    Difference d;
    for (size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(a[p + c]) - int(b[p + c])) > tolerance)
            {
                if (d.count++ == 0)
                {
                    char text[160];
                    // The rows start at the bottom, so byte 8456 is pixel 2114, which is column 2
                    // of row 33 (33 * 64 + 2).
                    const int pixel = int(p / 4);
                    std::snprintf(text, sizeof(text), "pixel (%d, %d) from the bottom: device (%d, %d, %d, %d), plain GL (%d, %d, %d, %d)",
                                  pixel % kSize, pixel / kSize, a[p], a[p + 1], a[p + 2], a[p + 3], b[p], b[p + 1], b[p + 2], b[p + 3]);
                    d.first = text;
                }
                // One differing channel is enough; leaving the channel loop keeps the pixel from
                // being counted again.
                break;
            }
    return d;
}
}  // namespace

TEST_F(D3D12PictureTest, EveryScenePictureEqualsPlainGLWithinOne)
{
    const std::vector<Scene> scenes = MakeScenes();
    const std::vector<std::vector<uint8_t>> references = ReferencePictures(scenes.size());
    // Has to be fatal, as the loop below indexes the references by scene number.
    ASSERT_EQ(scenes.size(), references.size()) << "the plain GL program drew every scene";
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const std::vector<uint8_t> pixels = DrawWithDevice(scenes[i]);
        const Difference within = Compare(pixels, references[i], 1);
        EXPECT_EQ(0, within.count) << scenes[i].name << ": " << within.first;
        // Each scene draws something: its picture is not the clear colour alone.
        int drawn = 0;
        // 26, 51 and 77 are the default clear colour (0.1, 0.2, 0.3) times 255, rounded. No scene
        // changes that colour; one that did would need its own values here. Alpha is left out of
        // the test.
        for (size_t p = 0; p + 3 < pixels.size(); p += 4)
            drawn += std::abs(int(pixels[p]) - 26) > 2 || std::abs(int(pixels[p + 1]) - 51) > 2 || std::abs(int(pixels[p + 2]) - 77) > 2;
        // More than 409 of the 4096 pixels must differ from the clear colour. This catches an
        // empty picture that the reference happens to share.
        EXPECT_GT(drawn, kSize * kSize / 10) << scenes[i].name;
    }
}

// Draw statistics, per range while they run: three ranges of 30 triangle-list indices in one call add
// 3 draw calls, 30 triangles, their vertex counts and 1 batch (an instance count of 0 counts as one);
// two instances count twice; nothing is counted while the statistics are stopped.
TEST_F(D3D12PictureTest, DrawStatisticsCountEachRangeAndOneBatchACall)
{
    // 15 quads give 60 vertices and 90 indices, so each of the three ranges below covers 5 quads:
    // 30 indices, 10 triangles and 20 vertices.
    Scene scene("Statistics");
    for (int q = 0; q < 15; ++q)
        AddQuad(scene, -0.9f + 0.1f * q, -0.5f, -0.85f + 0.1f * q, 0.5f, 0.5f, 200, 100, 50);
    GfxBuffer* vertices = device->CreateVertexBuffer();
    device->UpdateBuffer(vertices, 0, 0, scene.vertices.size() * sizeof(Vertex), scene.vertices.data(), 0);
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, scene.indices.size() * 2, scene.indices.data(), 0);
    BindScreen();
    // Zero offset, unit scale and a white tint leave the quads as they are; this test looks at the
    // counters and not at the picture.
    const float place[4] = {0.0f, 0.0f, 1.0f, 1.0f}, tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const std::vector<uint8_t> vertexStream = Stream(place, 0), pixelStream = Stream(tint, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, colour};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
    const uint8_t* streams[kShaderTypeCount] = {nullptr, vertexStream.data(), pixelStream.data()};
    device->SetShadersThreadable(programs, params, streams);
    VertexStreamSource source{};
    source.buffer = vertices;
    source.stride = sizeof(Vertex);
    // The byte offsets 60 and 120 are indices 30 and 60 at 2 bytes each. The middle range carries
    // the instance count 0.
    const DrawBuffersRange ranges[3] = {{kPrimitiveTriangles, 0, 30, 0, 0, 20, 1},
                                        {kPrimitiveTriangles, 60, 30, 0, 20, 20, 0},
                                        {kPrimitiveTriangles, 120, 30, 0, 40, 20, 1}};
    ChannelAssigns channels;
    // A reference to the device's own counters, so the checks below see each draw's effect without
    // fetching them again.
    GfxFrameStats& stats = device->GetFrameStats();
    stats.ResetCounters();
    stats.running = false;
    device->DrawBuffers(indices, &source, 1, ranges, 3, declaration, channels);
    EXPECT_EQ(0, stats.drawCalls.calls);
    stats.running = true;
    device->DrawBuffers(indices, &source, 1, ranges, 3, declaration, channels);
    EXPECT_EQ(3, stats.drawCalls.calls);
    EXPECT_EQ(1, stats.drawCalls.batches);
    EXPECT_EQ(30, stats.drawCalls.triangles);
    EXPECT_EQ(60, stats.drawCalls.vertices);
    // Two instances count twice; a second call is a second batch.
    DrawBuffersRange twice = ranges[2];
    // Instances multiply the triangles (10 * 2 = 20) and vertices (20 * 2 = 40) but not the calls,
    // which go from 3 to 4.
    twice.instanceCount = 2;
    device->DrawBuffers(indices, &source, 1, &twice, 1, declaration, channels);
    EXPECT_EQ(4, stats.drawCalls.calls);
    EXPECT_EQ(2, stats.drawCalls.batches);
    EXPECT_EQ(30 + 20, stats.drawCalls.triangles);
    EXPECT_EQ(60 + 40, stats.drawCalls.vertices);
    stats.running = false;
    device->FinishRendering();
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
}

// Buffer uploads in the statistics, while they run: an update with data counts one upload of its
// size for the buffer's kind, an update without data none; a write counts its size (the rest of the
// buffer when 0) whether the buffer lives in upload memory or is copied in at the end of the write; a
// write outside the buffer is refused and counts nothing.
TEST_F(D3D12PictureTest, BufferUploadsCountTheirBytesPerKind)
{
    // Larger than the biggest update below, 128 bytes, so one array feeds them all.
    const std::vector<uint8_t> bytes(256, 7);
    GfxBuffer* indices = device->CreateIndexBuffer();
    GfxBuffer* streamed = device->CreateVertexBuffer();
    GfxBuffer* still = device->CreateVertexBuffer();
    GfxFrameStats& stats = device->GetFrameStats();
    stats.ResetCounters();
    stats.running = false;
    // The same update as the first step, made while counting is off: had it been counted, that
    // step would find 2 uploads.
    device->UpdateBuffer(indices, 0, 0, 24, bytes.data(), 0);
    EXPECT_EQ(0, stats.drawCalls.indexBufferUploads);
    stats.running = true;
    // The expected numbers are running totals since the reset, not the step's own share. Vertex
    // bytes go 128, 128 + 32 = 160, 160 + 96 = 256, 256 + 64 = 320, so a step that is moved, added
    // or removed changes the numbers after it. Later steps also rely on the buffer sizes set by
    // earlier ones.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        int indexUploads, indexBytes, vertexUploads, vertexBytes;
    } steps[] = {
        {"static index update", [&] { device->UpdateBuffer(indices, 0, 0, 24, bytes.data(), 0); }, 1, 24, 0, 0},
        {"update without data", [&] { device->UpdateBuffer(streamed, 1, 0, 128, nullptr, 0); }, 1, 24, 0, 0},
        {"dynamic vertex update", [&] { device->UpdateBuffer(streamed, 1, 0, 128, bytes.data(), 0); }, 1, 24, 1, 128},
        {"mapped write of 32 at 16",
         [&] {
             // Leaves this lambda alone on failure; the loop goes on to check the counters. The
             // bytes are not filled in, as only the size is counted.
             ASSERT_NE(device->BeginBufferWrite(streamed, 16, 32), nullptr);
             device->EndBufferWrite(streamed, 32);
         },
         1, 24, 2, 160},
        {"write outside the buffer", [&] { EXPECT_EQ(device->BeginBufferWrite(streamed, 112, 32), nullptr); }, 1, 24, 2, 160},
        {"static vertex update", [&] { device->UpdateBuffer(still, 0, 0, 96, bytes.data(), 0); }, 1, 24, 3, 256},
        {"copied-in write of the rest from 32",
         [&] {
             // Size 0 asks for the rest of the buffer: the step before gave it 96 bytes, so 64
             // remain from 32 on. The memset and the end of the write use that same 64.
             void* out = device->BeginBufferWrite(still, 32, 0);
             ASSERT_NE(out, nullptr);
             std::memset(out, 1, 64);
             device->EndBufferWrite(still, 64);
         },
         1, 24, 4, 320},
    };
    for (const Step& step : steps)
    {
        step.run();
        // All four totals are checked after each step, so an upload counted under the wrong kind
        // shows up at the step that caused it.
        EXPECT_EQ(step.indexUploads, stats.drawCalls.indexBufferUploads) << step.what;
        EXPECT_EQ(step.indexBytes, stats.drawCalls.indexBufferUploadBytes) << step.what;
        EXPECT_EQ(step.vertexUploads, stats.drawCalls.vertexBufferUploads) << step.what;
        EXPECT_EQ(step.vertexBytes, stats.drawCalls.vertexBufferUploadBytes) << step.what;
    }
    stats.running = false;
    // Rendering is finished before the buffers it may still use are deleted.
    device->FinishRendering();
    device->DeleteBuffer(indices);
    device->DeleteBuffer(streamed);
    device->DeleteBuffer(still);
}
