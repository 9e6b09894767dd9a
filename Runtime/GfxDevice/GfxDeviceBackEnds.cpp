// Creation functions of the back ends that do not exist on this platform yet. Each back end's
// folder replaces its function when it lands; until then the selection falls through to the next
// candidate.

#include "GfxDevice/GfxDeviceSetup.h"

// The Direct3D 9 device (GfxDevice/d3d9).
GfxDevice* CreateD3D9GfxDevice(bool forceReference);
GfxDevice* CreateGfxDeviceD3D9(bool forceReference)
{
    return CreateD3D9GfxDevice(forceReference);
}

// The Direct3D 11 device (GfxDevice/d3d11).
GfxDevice* D3D11CreateGfxDevice();
GfxDevice* CreateGfxDeviceD3D11()
{
    return D3D11CreateGfxDevice();
}

// The Direct3D 12 device: GfxDevice/d3d12/GfxDeviceD3D12Creation.cpp.

// The legacy desktop OpenGL device.
GfxDevice* CreateGfxDeviceGL();
GfxDevice* CreateGfxDeviceGLLegacy()
{
    return CreateGfxDeviceGL();
}

#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"

// The Direct3D 11 programs of five stages (GfxDevice/d3d11).
GpuProgram* CreateD3D11GpuProgram(ShaderGpuProgramType type, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output);

// The Direct3D 12 programs (GfxDevice/d3d12).
GpuProgram* CreateD3D12GpuProgram(ShaderGpuProgramType type, const uint8_t* blob, size_t size);

// The GL core/ES back end makes GLSL programs (type 6 stored), the Direct3D 11 and 12 back ends their
// own programs; the other families have no back end on this platform yet.
GpuProgram* CreateBackEndGpuProgram(GpuProgramFamily family, ShaderGpuProgramType type, const uint8_t* source,
                                    uint32_t sourceSize, CreateGpuProgramOutput& output)
{
    if (family >= kGpuProgramD3D11Vertex && family <= kGpuProgramD3D11Domain)
        return CreateD3D11GpuProgram(type, source, sourceSize, output);
    if (family == kGpuProgramD3D12)
        return CreateD3D12GpuProgram(type, source, sourceSize);
    if (family == kGpuProgramGLES && GetCurrentApiGLES() != nullptr)
        return CreateGpuProgramGLES(std::string(reinterpret_cast<const char*>(source), sourceSize), output, nullptr);
    return nullptr;
}
