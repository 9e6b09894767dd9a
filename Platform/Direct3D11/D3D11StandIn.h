#pragma once
// The in-memory Direct3D 11: resources hold their subresource bytes (maps, updates, copies, resolves
// and clears act on them), draws are recorded with the state they would use and not rasterised
// (except a triangle draw into a swap chain's buffer whose programs its runner runs: a device's
// presentation blit reaches the window's picture), and the runtime's checks are kept (descriptions, format support, map types against usage, a
// single-threaded device used by one thread at a time). What it records is open to tests here.

#include "Platform/Direct3D11/D3D11.h"

#include <map>
#include <string>
#include <vector>

struct D3D11StandInDraw
{
    std::string kind;  // "Draw", "DrawIndexed", "DrawInstanced", "DrawIndexedInstanced"
    UINT count = 0;    // vertices or indices (per instance)
    UINT instanceCount = 1;
    UINT start = 0;
    int32_t baseVertex = 0;
    UINT topology = 0;
    const void* inputLayout = nullptr;
    const void* shaders[6] = {};
    const void* blendState = nullptr;
    const void* depthStencilState = nullptr;
    UINT stencilRef = 0;
    const void* rasterizerState = nullptr;
    D3D11_VIEWPORT viewport{};
    RECT scissor{};  // the first scissor rectangle set (used when the rasterizer state enables it)
    UINT renderTargetCount = 0;
    const void* renderTargets[8] = {};
    const void* depthTarget = nullptr;
    const void* vertexBuffer = nullptr;
    const void* pixelResources[8] = {};
    const void* pixelSamplers[8] = {};
    const void* constantBuffers[6][14] = {};  // per stage (0 vertex) and slot
    const void* streamOutTarget = nullptr;     // stream-output slot 0 (skinning draws)
};

// A dispatch as recorded (not run): its group counts (read from the arguments buffer when indirect),
// the compute shader and the compute stage's unordered views and first shader resources.
struct D3D11StandInDispatch
{
    UINT x = 0, y = 0, z = 0;
    bool indirect = false;
    const void* shader = nullptr;
    const void* unorderedViews[8] = {};
    const void* resources[16] = {};
    const void* constantBuffers[14] = {};
};

struct D3D11StandInLog
{
    // Calls per context or device method name ("OMSetBlendState", "CreateTexture2D", ...).
    std::map<std::string, int> calls;
    std::vector<D3D11StandInDraw> draws;
    std::vector<D3D11StandInDispatch> dispatches;
    // The runtime's refusals of calls that return nothing (and of creations), in order.
    std::vector<std::string> errors;
    // The last D3D11CreateDevice call.
    int createDeviceCalls = 0;
    UINT lastFlags = 0;
    std::vector<uint32_t> lastLevels;
    UINT lastDriverType = 0;
    bool lastHadAdapter = false;
    std::string lastAdapterName;
    HRESULT lastResult = 0;
    int flushes = 0;
    UINT lastMapType = 0;  // the map type of the last successful Map
};

D3D11StandInLog& GetD3D11StandInLog();
void ResetD3D11StandInLog();
int CountD3D11StandInCalls(const char* name);
// Stand-in objects alive now (devices, contexts' devices, resources, views, states, queries).
int GetD3D11StandInLiveObjects();

// The bytes of a resource made by the stand-in: the subresource's first byte and its pitches; null
// for anything else or a subresource out of range.
const uint8_t* GetD3D11StandInSubresource(ID3D11Resource* resource, UINT subresource, UINT* rowPitch, UINT* depthPitch,
                                          size_t* size);
// A tiled texture's tile (a standard mip's tile x, y, or a packed subresource's tile x with y 0): the
// pool tile it is mapped to (-1 unmapped) and that tile's 65,536 bytes in the pool; null when unmapped
// or outside the resource.
const uint8_t* GetD3D11StandInTile(ID3D11Resource* resource, UINT subresource, UINT x, UINT y, int64_t* poolTile);
// The debug name an object was given through its private data (empty when none).
std::string GetD3D11StandInDebugName(ID3D11DeviceChild* object);

// Registers "d3d11.dll" (D3D11CreateDevice) and "dxgi.dll" with RegisterBuiltinModule. Idempotent.
void RegisterD3D11StandIn();
HRESULT D3D11StandInCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
