// The cube-map filters: the level each mip of the glossy chain samples, the refusals when a
// texture or one of the hidden shaders is missing, and the filters drawn on the GL core device.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "RenderingTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"
#include "Rendering/CubemapFilters.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Tools/DemoGame/BuiltinShaderGLSL.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

TEST(CubemapFilters, ConvolutionLevelsOfA128TexelProbe)
{
    // u = (k/6)^1.9 x 256; the level is 7 - log2(256/P) + (u - P)/P for the power of two P <= u.
    const struct
    {
        int mip;
        float level;
    } cases[] = {{1, 2.0633166f}, {2, 3.9842190f}, {3, 5.0717735f}, {4, 5.8513418f}, {5, 6.4144436f}, {6, 7.0f}, {7, 7.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.level, CubemapConvolutionLevel(c.mip, 128), 1e-4f) << "mip " << c.mip;
    // A wider cube reaches the top of the blurred chain sooner: u of 512 and more goes past level 7.
    EXPECT_NEAR(8.0f, CubemapConvolutionLevel(6, 256), 1e-4f);
}

TEST(CubemapFilters, MissingTexturesOrShadersDrawNothing)
{
    // No script mapper knows "Hidden/CubeBlur", "Hidden/CubeCopy" or "Hidden/CubeBlend" here.
    EXPECT_EQ(-1, CubemapBlurMips(nullptr, nullptr, false, 63, 1, -1, true));
    EXPECT_FALSE(CubemapBlend(nullptr, nullptr, 1.0f, nullptr));
}

// The blur chain, the seed copy and the face-5 rule on the GL core device (Mesa's llvmpipe, EGL
// headless, in a child process): two 16-texel cube render textures with random bytes in every face
// of every mip go through CubemapBlurMips with "Hidden/CubeBlur" and "Hidden/CubeCopy"; every face
// and mip of both is read back and checked against cubemap_filter_model.py, a numpy model of the
// routine's schedule, of seamless cube sampling and of the blur kernel.
namespace
{
const int kCubeSize = 16;
const int kCubeMips = 5;
const size_t kMipFaceBytes[kCubeMips] = {16 * 16 * 4, 8 * 8 * 4, 4 * 4 * 4, 2 * 2 * 4, 1 * 1 * 4};

struct BlurCall
{
    int faceMask;
    int firstMip;
    int lastMip;
    bool skipSeed;
    bool convolve;
};
// The whole chain; a seed copy of mip 1; none for an even seed mip or with the skip flag; the
// convolution with and without face 5; a chain without face 5; a chain that stops at mip 2.
const BlurCall kBlurCalls[] = {{63, 1, -1, false, false}, {63, 2, -1, false, false}, {63, 3, -1, false, false},
                               {63, 2, -1, true, false},  {31, 1, -1, false, true},  {63, 1, -1, false, true},
                               {31, 1, -1, false, false}, {63, 1, 2, false, true}};

std::string CubeFilterShader(const char* name, const char* fragment)
{
    // The GLSL has no quote, which would end the program text.
    return std::string("Shader \"") + name + "\" {\nProperties { _MainTex (\"\", Cube) = \"\" {} }\nSubShader {\n  Pass {\n"
           "    ZTest Always ZWrite Off Cull Off\n    Program \"vp\" {\n      SubProgram \"glcore \" {\n\"#version 330\n" +
           BuiltinShaderGLSL::kDirectionVertex + fragment +
           "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

RenderTexture* MakeCube()
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->Reset();
    texture->SetWidth(kCubeSize);
    texture->SetHeight(kCubeSize);
    texture->SetColorFormat(kRTFormatRGBA32);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(kTexDimCUBE);
    texture->SetMipMap(true);
    texture->SetGenerateMips(false);
    texture->Create();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

// The GL texture that holds the render texture's colour surface.
GLuint CubeName(RenderTexture& texture)
{
    const RenderSurfaceHandle color = texture.GetColorSurfaceHandle();
    return color.IsValid() ? static_cast<RenderSurfaceGLES*>(color.object)->texture : 0;
}

// Every mip (0 first) and face (+X first) of a cube, rows from t = 0.
void UploadCube(GLuint name, const std::vector<uint8_t>& bytes)
{
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t offset = 0;
    for (int mip = 0; mip < kCubeMips; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            glTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), mip, 0, 0, kCubeSize >> mip, kCubeSize >> mip, GL_RGBA,
                            GL_UNSIGNED_BYTE, bytes.data() + offset);
            offset += kMipFaceBytes[mip];
        }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

std::vector<uint8_t> ReadCube(GLuint name)
{
    std::vector<uint8_t> bytes;
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int mip = 0; mip < kCubeMips; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            std::vector<uint8_t> level(kMipFaceBytes[mip]);
            glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), mip, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            bytes.insert(bytes.end(), level.begin(), level.end());
        }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return bytes;
}

size_t CubeBytes()
{
    size_t total = 0;
    for (size_t mipBytes : kMipFaceBytes)
        total += mipBytes * 6;
    return total;
}

// Which mip, face and texel an offset into a cube's bytes is.
std::string CubeTexelName(size_t offset)
{
    for (int mip = 0; mip < kCubeMips; ++mip)
    {
        if (offset < kMipFaceBytes[mip] * 6)
        {
            const int size = kCubeSize >> mip;
            const size_t texel = (offset % kMipFaceBytes[mip]) / 4;
            return "mip " + std::to_string(mip) + " face " + std::to_string(offset / kMipFaceBytes[mip]) + " texel (" +
                   std::to_string(texel % size_t(size)) + ", " + std::to_string(texel / size_t(size)) + ") channel " +
                   std::to_string(offset % 4);
        }
        offset -= kMipFaceBytes[mip] * 6;
    }
    return "past the cube";
}
}  // namespace

TEST(CubemapFiltersGLChild, BlurChainSeedCopyAndFaceFiveMatchTheNumpyModel)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr) << "no GL core device";
    HWND window = CreateTestWindowWithContext(*device, 16, 16);
    ASSERT_NE(window, nullptr) << "no GL context";
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    Shader* blurShader = NewObject<Shader>();
    Shader* copyShader = NewObject<Shader>();
    ASSERT_TRUE(blurShader->SetScript(QorvaStr(CubeFilterShader("Hidden/CubeBlur", BuiltinShaderGLSL::kCubeBlurFragment).c_str())));
    ASSERT_TRUE(copyShader->SetScript(QorvaStr(CubeFilterShader("Hidden/CubeCopy", BuiltinShaderGLSL::kCubeCopyFragment).c_str())));
    mapper->AddShader(*blurShader);
    mapper->AddShader(*copyShader);
    RenderTexture* cube1 = MakeCube();
    RenderTexture* cube2 = MakeCube();
    // Drawn into once, so that the device has made their storage before the uploads.
    for (RenderTexture* cube : {cube1, cube2})
        for (int mip = 0; mip < kCubeMips; ++mip)
            for (int face = 0; face < 6; ++face)
                RenderTexture::SetActive(cube, mip, CubemapFace(face), 0);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    const GLuint name1 = CubeName(*cube1), name2 = CubeName(*cube2);
    ASSERT_NE(name1, 0u);
    ASSERT_NE(name2, 0u);

    // Per call: the two cubes before, the returned value, the cube-1 filter mode, the two cubes after.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qorva-cubemap-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "cubes.bin", out = folder / "model.bin";
    std::vector<std::vector<uint8_t>> after;
    std::vector<int> results, filterModes;
    {
        std::ofstream file(in, std::ios::binary);
        const int32_t head[3] = {kCubeSize, kCubeMips, int32_t(std::size(kBlurCalls))};
        file.write(reinterpret_cast<const char*>(head), sizeof(head));
        std::mt19937 random(56);
        std::uniform_int_distribution<int> byte(0, 255);
        for (const BlurCall& call : kBlurCalls)
        {
            std::vector<uint8_t> before1(CubeBytes()), before2(CubeBytes());
            for (uint8_t& b : before1)
                b = uint8_t(byte(random));
            for (uint8_t& b : before2)
                b = uint8_t(byte(random));
            UploadCube(name1, before1);
            UploadCube(name2, before2);
            ASSERT_TRUE(ReadCube(name1) == before1 && ReadCube(name2) == before2) << "the uploads did not reach the cubes";
            device->InvalidateState();  // the uploads bound textures behind the device
            results.push_back(CubemapBlurMips(cube1, cube2, call.skipSeed, call.faceMask, call.firstMip, call.lastMip, call.convolve));
            filterModes.push_back(cube1->GetFilterMode());
            after.push_back(ReadCube(name1));
            after.push_back(ReadCube(name2));
            device->InvalidateState();
            const int32_t parameters[5] = {call.faceMask, call.firstMip, call.lastMip, call.skipSeed ? 1 : 0, call.convolve ? 1 : 0};
            file.write(reinterpret_cast<const char*>(parameters), sizeof(parameters));
            for (const std::vector<uint8_t>* cube : {&before1, &before2, &after[after.size() - 2], &after[after.size() - 1]})
                file.write(reinterpret_cast<const char*>(cube->data()), std::streamsize(cube->size()));
        }
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Rendering/Tests/Data/cubemap_filter_model.py " +
                                in.string() + " " + out.string();
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream file(out, std::ios::binary);
    std::vector<char> model((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    // Per call: the value and filter mode the model expects, then per cube float32 low and high
    // bounds and a uint8 kind per byte (0: an exact copy or untouched, 1: a blur, 2: a trilinear sample).
    const size_t bytes = CubeBytes();
    const size_t perCall = 8 + 2 * bytes * 9;
    ASSERT_EQ(model.size(), perCall * std::size(kBlurCalls));
    // What the 8-bit store of a filtered value may add to the model's bounds: half a step of
    // rounding plus float error (llvmpipe stays within 0.5; a step leaves room for its filter
    // weights). Copies and untouched faces are exact.
    const float kTolerance[3] = {0.0f, 1.0f, 1.0f};
    for (size_t c = 0; c < std::size(kBlurCalls); ++c)
    {
        const char* record = model.data() + c * perCall;
        int32_t expected[2];
        std::memcpy(expected, record, 8);
        SCOPED_TRACE("call " + std::to_string(c) + ": mask " + std::to_string(kBlurCalls[c].faceMask) + ", first mip " +
                     std::to_string(kBlurCalls[c].firstMip) + ", last mip " + std::to_string(kBlurCalls[c].lastMip) +
                     (kBlurCalls[c].skipSeed ? ", skip seed" : "") + (kBlurCalls[c].convolve ? ", convolve" : ""));
        EXPECT_EQ(expected[0], results[c]);
        EXPECT_EQ(expected[1], filterModes[c]);
        for (int cube = 0; cube < 2; ++cube)
        {
            const char* bounds = record + 8 + size_t(cube) * bytes * 9;
            const std::vector<uint8_t>& drawn = after[c * 2 + size_t(cube)];
            float worst[3] = {0, 0, 0};
            size_t worstAt[3] = {0, 0, 0};
            int counts[3] = {0, 0, 0};
            for (size_t i = 0; i < bytes; ++i)
            {
                float low, high;
                std::memcpy(&low, bounds + i * 4, 4);
                std::memcpy(&high, bounds + bytes * 4 + i * 4, 4);
                const int kind = uint8_t(bounds[bytes * 8 + i]);
                ASSERT_LT(kind, 3);
                const float v = float(drawn[i]);
                const float excess = std::max(low - v, v - high);
                ++counts[kind];
                if (excess > worst[kind])
                {
                    worst[kind] = excess;
                    worstAt[kind] = i;
                }
            }
            for (int kind = 0; kind < 3; ++kind)
                EXPECT_LE(worst[kind], kTolerance[kind]) << "cube " << cube + 1 << " kind " << kind << " at " << CubeTexelName(worstAt[kind])
                                                         << ": drawn " << int(drawn[worstAt[kind]]);
            std::printf("CUBES call=%zu cube=%d exact=%d blurred=%d trilinear=%d worst=%.2f/%.2f/%.2f\n", c, cube + 1, counts[0], counts[1],
                        counts[2], worst[0], worst[1], worst[2]);
        }
    }

    DestroySingleObject(cube1);
    DestroySingleObject(cube2);
    SetManagerInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(blurShader);
    DestroySingleObject(copyShader);
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(CubemapFiltersGL, BlurChainSeedCopyAndFaceFiveMatchTheNumpyModel)
{
    const std::string output = RunGLESChild("CubemapFiltersGLChild.BlurChainSeedCopyAndFaceFiveMatchTheNumpyModel", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // Every call was checked: the last prints its second cube.
    EXPECT_NE(output.find("CUBES call=7 cube=2"), std::string::npos) << output;
}
