// Creation functions of the back ends that do not exist on this platform yet. Each back end's
// folder replaces its function when it lands; until then the selection falls through to the next
// candidate.

#include "GfxDevice/GfxDeviceSetup.h"

GfxDevice* CreateGfxDeviceD3D9(bool)
{
    return nullptr;
}

GfxDevice* CreateGfxDeviceD3D11()
{
    return nullptr;
}

GfxDevice* CreateGfxDeviceD3D12()
{
    return nullptr;
}

GfxDevice* CreateGfxDeviceGLLegacy()
{
    return nullptr;
}

GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer)
{
    return nullptr;
}

#include "GfxDevice/GpuProgram.h"

GpuProgram* CreateBackEndGpuProgram(GpuProgramFamily, ShaderGpuProgramType, const uint8_t*, uint32_t,
                                    CreateGpuProgramOutput&)
{
    return nullptr;
}
