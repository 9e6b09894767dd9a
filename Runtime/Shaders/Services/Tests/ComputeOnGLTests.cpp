// A compute shader object dispatching on the GL core device (llvmpipe): its kernel's resources come
// from the device's reflection of the GLSL program, its constant buffer carries the values set by
// name, and the buffer it writes reads back equal to the CPU's values.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "Shaders/Services/ComputeShader.h"
#include "ServicesTestSupport.h"
#include "Shaders/Tests/StreamTestSupport.h"

#include <cstring>

namespace
{
// Params carries no explicit binding while Result asks for binding 2, so the block has to be found
// by its name. Each group runs 32 invocations, and each invocation writes only its own element.
const char kComputeOnGLSource[] = R"(#version 430
layout(local_size_x = 32) in;
layout(std140) uniform Params { uint scale; uint bias; };
layout(std430, binding = 2) buffer Result { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = i * scale + bias;
}
)";
}  // namespace

// Runs the kernel once on a real GL context and compares the buffer with values computed on the
// CPU. The test named ComputeOnGL below starts it in a child process.
TEST(ComputeOnGLChild, KernelDispatchesOnTheGLDevice)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 16, 16);
    // Both device pointers are put back before the test device is destroyed, so no global keeps
    // pointing at it.
    GfxDevice* savedMain = GetMainGfxDevice();
    GfxDevice* savedCurrent = GetGfxDevice();
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    ASSERT_TRUE(GetGraphicsCapabilities().hasComputeShaders);
    {
        StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
        ComputeShaderVariant variant;
        // The variant carries the running device's own renderer and level, so the lookup takes it
        // and does not append an empty one.
        variant.targetRenderer = device->GetRenderer();
        variant.targetLevel = device->GetGLLevel();
        ComputeShaderKernel kernel;
        kernel.name = Tinctor::FastPropertyName("CSMain");
        // The minus one leaves out the string's terminating zero.
        kernel.code.assign(kComputeOnGLSource, kComputeOnGLSource + sizeof(kComputeOnGLSource) - 1);
        variant.kernels.push_back(kernel);
        shader->GetVariants().push_back(variant);
        shader->CreateKernels();
        ASSERT_EQ(shader->GetKernelCount(), 1);
        ASSERT_FALSE(shader->WasVariantRefused());
        uint32_t x = 0, y = 0, z = 0;
        EXPECT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
        EXPECT_EQ(x, 32u);
        // Two 4-byte uints take 8 bytes, which std140 rounds up to 16.
        EXPECT_EQ(shader->GetConstantBufferDataSize(), 16) << "the uniform block is the constant buffer";

        // 128 elements of 4 bytes, one for each invocation of the dispatch below.
        ComputeBuffer buffer(128, 4, kComputeBufferDefault);
        const uint32_t scale = 5, bias = 11;
        EXPECT_TRUE(shader->SetValueParam(Tinctor::FastPropertyName("scale"), 4, &scale));
        EXPECT_TRUE(shader->SetValueParam(Tinctor::FastPropertyName("bias"), 4, &bias));
        EXPECT_TRUE(shader->SetBufferParam(0, Tinctor::FastPropertyName("Result"), buffer.GetBufferID()));
        // 4 groups of 32 invocations cover indices 0 to 127; the last element becomes 127 * 5 + 11
        // = 646.
        EXPECT_TRUE(shader->DispatchComputeShader(0, 4, 1, 1));
        std::vector<uint32_t> values(128), expected(128);
        buffer.GetData(values.data(), values.size() * 4);
        for (uint32_t i = 0; i < 128; ++i)
            expected[i] = i * scale + bias;
        EXPECT_EQ(values, expected);
        // The buffer and the kernels go while the device that made them still exists.
        buffer.Release();
        shader->DestroyKernels();
    }
    // GL keeps an error until it is asked for, so this one check covers the calls above.
    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    SetMainGfxDevice(savedMain);
    SetGfxDeviceForCurrentThread(savedCurrent);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(ComputeOnGL, KernelDispatchesOnTheGLDevice)
{
    const std::string output = RunGLESChild("ComputeOnGLChild.KernelDispatchesOnTheGLDevice", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
