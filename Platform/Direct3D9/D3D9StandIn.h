#pragma once
// The in-memory Direct3D 9: adapters are profiles (identifier, caps, display modes, formats and
// sample counts; the machine's XRandR modes when a display is there), the device keeps states,
// samplers, streams and resources in memory with the runtime's rules (pools, scene pairing, padded
// lock pitches, StretchRect and GetRenderTargetData rules, device loss), clears, copies, locks and
// read-backs act on bytes, draws are recorded, and Present puts the back buffer into the window's
// X11 window (through the in-memory DXGI's presenter). What it records is open to tests here.

#include "Platform/Direct3D9/D3D9.h"

#include <string>
#include <vector>

struct D3D9AdapterProfile
{
    std::string description = "Qorva In-Memory Direct3D 9";
    std::string driver = "qorvad3d9.dll";
    uint32_t driverVersionHigh = 0x0006000E;  // 6.14
    uint32_t driverVersionLow = 0x000A0001;   // 10.1
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    D3DCAPS9 caps{};
    // Display modes of every adapter format; empty: the machine's XRandR modes (when a display is
    // there), else 640x480, 800x600, 1024x768 and 1280x720 at 60 Hz.
    std::vector<D3DDISPLAYMODE> modes;
    // The formats display modes are offered in, the first being the desktop's.
    std::vector<D3DFORMAT> displayFormats{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    // Formats every check refuses, and driver formats (FOURCC) it accepts besides the usual ones.
    std::vector<D3DFORMAT> unsupportedFormats;
    std::vector<D3DFORMAT> driverFormats{D3DFMT_INTZ, D3DFMT_NULL};
    std::vector<uint32_t> sampleCounts{2, 4, 8};
    bool timestampQueries = true;
};

// A full-featured caps record (shader model 3, every cap bit the back end reads).
D3DCAPS9 MakeDefaultD3D9Caps();

struct D3D9StandInProfiles
{
    std::vector<D3D9AdapterProfile> adapters;
    // The reference rasterizer is installed (CreateDevice with D3DDEVTYPE_REF succeeds; the checks
    // answer for the type either way).
    bool referenceDevice = true;
};

// The profiles in force (the built-in one adapter until a test sets others).
const D3D9StandInProfiles& GetD3D9StandInProfiles();
void SetD3D9StandInProfiles(const D3D9StandInProfiles& profiles);

// A loss a test (or QORVA_D3D9_LOSE_AT_PRESENT=<n>) scripts: the n-th Present of a device (counted
// from 1) reports the device lost; TestCooperativeLevel then answers lost `stillLostAnswers` times,
// then "not reset" until a Reset succeeds. A value below 1 scripts nothing.
struct D3D9LossScript
{
    int lostAtPresent = 0;
    int stillLostAnswers = 1;
};
void SetD3D9LossScript(const D3D9LossScript& script);
// Event queries answer "not yet" this many times before they are done (-1: never).
void SetD3D9QueryDelay(int answers);

struct D3D9StandInDraw
{
    std::string kind;  // "DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP"
    uint32_t type = 0;
    uint32_t primitiveCount = 0;
    const void* renderTarget0 = nullptr;
    // What the draw reads: shaders, declaration, streams 0..3 (buffer, offset, stride), indices.
    const void* vertexShader = nullptr;
    const void* pixelShader = nullptr;
    const void* declaration = nullptr;
    const void* streams[4] = {};
    uint32_t streamOffsets[4] = {};
    uint32_t streamStrides[4] = {};
    const void* indices = nullptr;
    int baseVertex = 0;
    uint32_t firstVertex = 0;  // start vertex, or start index of an indexed draw
    // The float constants the vertex shader reads, at the draw: register, x, y, z, w.
    struct Constant
    {
        uint32_t reg;
        float value[4];
    };
    std::vector<Constant> vertexConstants;
};

// One Set*ShaderConstant* call: stage 1 vertex, 2 pixel; kind 'F', 'I' or 'B'.
struct D3D9StandInConstantUpload
{
    int stage = 0;
    char kind = 'F';
    uint32_t start = 0;
    uint32_t count = 0;
};

struct D3D9StandInLog
{
    // One line per call of interest, in order ("SetRenderState 168 15", "Clear 0x1 0xff314d79 1 0",
    // "StretchRect ...", "SetRenderTarget 0 <id>"); kept while recording is on, the most recent 64k
    // (older halves are dropped, so a long-running player does not grow it without bound).
    std::vector<std::string> calls;
    // The runtime's refusals, in order ("StretchRect: ...").
    std::vector<std::string> errors;
    std::vector<D3D9StandInDraw> draws;
    std::vector<D3D9StandInConstantUpload> constantUploads;  // the most recent 64k, like the calls
    int renderStateCalls = 0;
    int samplerStateCalls = 0;
    int textureCalls = 0;
    int presents = 0;
    int resets = 0;
    int queryGetDataCalls = 0;
    int bufferLocks = 0;
    int constantCalls = 0;
    int constantRegisters = 0;  // registers the constant calls sent
    int shaderCalls = 0;  // SetVertexShader and SetPixelShader
    int createDeviceCalls = 0;
    UINT lastAdapter = 0;
    D3DDEVTYPE lastDeviceType = D3DDEVTYPE_HAL;
    DWORD lastBehaviorFlags = 0;
    D3DPRESENT_PARAMETERS lastParameters{};
    bool recording = true;
};

D3D9StandInLog& GetD3D9StandInLog();
// Clears the log (recording stays as it was).
void ResetD3D9StandInLog();
// Lines of the call log that start with the prefix.
int CountD3D9StandInCalls(const std::string& prefix);
// The objects of the stand-in alive now (runtimes, devices, resources, swap chains, queries).
int GetD3D9StandInLiveObjects();
// A short name for an object in the call log ("surface#3"), "null" for none.
std::string D3D9StandInName(const void* object);

// The bytes of a vertex or index buffer, and its size; null for anything the stand-in did not make.
const uint8_t* GetD3D9StandInBufferBytes(const void* buffer, UINT* size);
// The elements of a declaration the stand-in made (end marker left out); empty for anything else.
std::vector<D3DVERTEXELEMENT9> GetD3D9StandInDeclaration(const void* declaration);
// A device's current float constants of a stage (1 vertex, 2 pixel): count float4 registers from start.
std::vector<float> GetD3D9StandInConstants(IDirect3DDevice9* device, int stage, UINT start, UINT count);

// The bytes of a surface (standalone or a texture level): its first byte, pitch and size; null for
// anything the stand-in did not make.
const uint8_t* GetD3D9StandInSurfaceBytes(IDirect3DSurface9* surface, UINT* pitch);
// The last picture a Present put out: 8-bit RGBA rows top first.
struct D3D9PresentedPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
const D3D9PresentedPicture& GetD3D9LastPresentedPicture();

// Registers "d3d9.dll" (Direct3DCreate9) with RegisterBuiltinModule. Idempotent.
void RegisterD3D9StandIn();
IDirect3D9* D3D9StandInCreate(UINT sdkVersion);
// Forgets profiles, scripts and the log (tests).
void ResetD3D9StandIn();
