#pragma once
// Helpers of the shader asset and build tests: objects destroyed at scope end, a ScriptMapper in
// its manager slot, an error shader whose runtime shader is the default, and usable shader texts.

#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/Tests/TestLog.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <string>

inline bool SetTestScript(Shader& shader, const std::string& text) { return shader.SetScript(QorvaStr(text.c_str())); }

template<class T>
class ScopedObject
{
public:
    ScopedObject() : m_Object(NewObject<T>()) {}
    ~ScopedObject() { DestroySingleObject(m_Object); }
    ScopedObject(const ScopedObject&) = delete;
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    T* get() const { return m_Object; }

private:
    T* m_Object;
};

// Both stages on every platform, so a pass of it is supported on the null device.
#define TEST_USABLE_PASS                                                                                      \
    "Pass { Program \"vp\" { SubProgram \"glcore \" { \"vertex\" } } Program \"fp\" { SubProgram \"glcore \" { " \
    "\"fragment\" } } }"
inline const char* const kUsablePass = TEST_USABLE_PASS;
inline std::string kUsableShaderText(const char* name)
{
    return std::string("Shader \"") + name + "\" { SubShader { " TEST_USABLE_PASS " } }";
}

struct ScopedScriptMapper
{
    ScopedScriptMapper()
    {
        SetManagerInContext(kScriptMapper, mapper.get());
    }
    ~ScopedScriptMapper() { SetManagerInContext(kScriptMapper, nullptr); }
    ScriptMapper* operator->() const { return mapper.get(); }
    ScopedObject<ScriptMapper> mapper;
};

struct ScopedDefaultShader
{
    ScopedDefaultShader()
    {
        SetTestScript(*shader, kUsableShaderText("Hidden/InternalErrorShader"));
        UseAsInternalErrorShader(shader.get());
    }
    ~ScopedDefaultShader() { CleanupDefaultRuntimeShader(); }
    ScopedObject<Shader> shader;
};

// The log's entries and the console lines (standard output) while it lives.
struct ConsoleCapture
{
    ConsoleCapture() { testlog::Start(); }
    // The console text so far; ends the capture.
    std::string Finish() { return output.Stop(); }
    OutputCapture output;
};

// The null device current on this thread and as the main device, with a renderer id of choice.
class RendererNullDevice : public NullGfxDevice
{
public:
    explicit RendererNullDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void CreateConstantBuffer(int id, int size, const void* data) override
    {
        createdConstantBuffers.push_back({id, size, data != nullptr});
    }
    struct CreatedConstantBuffer
    {
        int id;
        int size;
        bool hasData;
    };
    std::vector<CreatedConstantBuffer> createdConstantBuffers;
    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, uint32_t size, CreateGpuProgramOutput& output) override
    {
        GpuProgram* program = NullGfxDevice::CreateGpuProgram(type, code, size, output);
        // Code starting with 'X' stands for a program this device refuses.
        if (program && size > 0 && code[0] == 'X')
            program->m_NotSupported = 1;
        return program;
    }
};

struct ScopedNullDevice
{
    explicit ScopedNullDevice(GfxDeviceRenderer renderer = kGfxRendererNull) : device(renderer)
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    ~ScopedNullDevice()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
    }
    RendererNullDevice device;
};

// The project's colour space for one test.
struct ScopedColorSpace
{
    explicit ScopedColorSpace(bool linear)
    {
        SetColorSpaceQueries(linear ? Linear : Gamma, [] { return true; });
    }
    ~ScopedColorSpace() { SetColorSpaceQueries(nullptr, nullptr); }
    static bool Linear(int& space)
    {
        space = kLinearColorSpace;
        return true;
    }
    static bool Gamma(int& space)
    {
        space = kGammaColorSpace;
        return true;
    }
};
