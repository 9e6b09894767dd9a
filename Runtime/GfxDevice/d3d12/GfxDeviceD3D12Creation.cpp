// The device factory's Direct3D 12 entry: loads the libraries and makes the device and its queues,
// fills the capability record, then constructs the core device. A construction step that fails has
// said why in a "d3d12: " line; the device is then destroyed with everything it made and the factory
// moves on to the next back end.
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

GfxDevice* CreateGfxDeviceD3D12()
{
    if (!InitializeD3D12())
        return nullptr;
    InitD3D12GraphicsCaps(GetGraphicsCapabilities());
    // Graphics jobs as the player setting says (turned on by "force-gfx-jobs").
    GfxDeviceD3D12* device = QORVA_NEW(GfxDeviceD3D12, kMemGfxDevice)(GetGfxDeviceOptions().graphicsJobs);
    if (!device->IsConstructed())
    {
        QORVA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}
