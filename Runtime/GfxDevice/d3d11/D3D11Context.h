#pragma once
// The Direct3D 11 back end's process globals: the runtime modules ("d3d11.dll", "dxgi.dll") loaded at
// run time, the DXGI factory, the device and its immediate context with their newer interfaces, the
// output, and the creation and shutdown of them all.

#include "Platform/Direct3D11/D3D11.h"

#include <cstdint>
#include <vector>

ID3D11Device* GetD3D11Device();
ID3D11Device1* GetD3D11Device1();
ID3D11Device2* GetD3D11Device2();
ID3D11DeviceContext* GetD3D11DeviceContext();
ID3D11DeviceContext2* GetD3D11DeviceContext2();
IDXGIFactory* GetDXGIFactory();
IDXGIFactory2* GetDXGIFactory2();
IDXGIOutput* GetD3D11Output();

// Adapter and output chosen by the "gpu" and "adapter" options (0 when absent).
extern int gD3D11AdapterIndex;
extern int gD3D11OutputIndex;

// What the VR layer tells the back end: the LUID of the adapter its headset is on, and whether it paces
// frames itself. Installed by the VR layer when a device runs; none until then.
struct D3D11VRServices
{
    bool (*getGraphicsAdapterId)(LUID* luid) = nullptr;
    bool (*controlsFramePacing)() = nullptr;
};
void SetD3D11VRServices(const D3D11VRServices* services);
const D3D11VRServices* GetD3D11VRServices();

// The feature levels asked for: the forced ones in the fixed order 9.1 to 11.0, then 11.0, 10.1, 10.0.
std::vector<D3D_FEATURE_LEVEL> BuildFeatureLevelList();
// The creation flags from the options.
UINT BuildD3D11CreationFlags();

bool CreateDXGIFactoryOnce();
IDXGIAdapter* GetDXGIAdapterByIndex(int index);
IDXGIAdapter* GetDXGIAdapterByLuid(const LUID& luid);
// Creates (or keeps) the device and fills the globals; false with every global released.
bool CreateD3D11Device();
// Frees the loaded runtime modules so that the next creation loads them again (tests).
void ResetD3D11ModulesForTests();
// Releases the swap chain, context, device, output and factory (the device object's destruction).
void ShutdownD3D11Device();

// Gives a Direct3D object a debug name (cleared first); nothing for a null object.
void SetD3D11DebugName(ID3D11DeviceChild* object, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The operating-system version number the capability code compares with (Windows 8.1 is 630).
int GetD3D11OSVersionNumber();
void SetD3D11OSVersionNumber(int version);

template <class T>
inline void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
