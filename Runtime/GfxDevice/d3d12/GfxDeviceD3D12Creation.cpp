// The device factory's Direct3D 12 entry. The device object is not built yet: the entry loads the
// libraries, makes the device and fills the capability record (so the log shows what Direct3D 12
// would run on), then releases everything, says once that the device object is missing and returns
// no device, and the factory moves on to the next back end.
#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12Context.h"

GfxDevice* CreateGfxDeviceD3D12()
{
    if (!InitializeD3D12())
        return nullptr;
    InitD3D12GraphicsCaps(GetGraphicsCapabilities());
    CleanupD3D12();
    static bool noted = false;
    if (!noted)
        printf_console("d3d12: the Direct3D 12 device object is not built yet; another renderer is used.\n");
    noted = true;
    return nullptr;
}
