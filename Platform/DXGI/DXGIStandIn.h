#pragma once
// The in-memory DXGI: adapters are profiles (read from the JSON file that QORVA_D3D11_ADAPTERS names,
// else the built-in one), every call of interest is written as one line into the trace file that
// QORVA_D3D11_TRACE names, and Present puts the back buffer into the window's X11 window (a headless
// window keeps it). The in-memory Direct3D 11 (Platform/Direct3D11) builds on these services.

#include "Platform/DXGI/DXGI.h"

#include <string>
#include <vector>

// One adapter: its description, what it supports and the failures it is scripted to show.
struct DXGIAdapterProfile
{
    std::string description;
    UINT vendorId = 0;
    UINT deviceId = 0;
    UINT subSysId = 0;
    UINT revision = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
    LUID luid{};
    uint32_t maxFeatureLevel = 0xB000;  // D3D_FEATURE_LEVEL_11_0
    int outputCount = 1;
    // DXGI formats the adapter refuses (format support answers 0, creation fails).
    std::vector<uint32_t> unsupportedFormats;
    // Multisample counts above 1 that every renderable format supports.
    std::vector<UINT> sampleCounts{2, 4, 8};
    int tiledResourcesTier = 0;
    bool logicOps = true;
    bool windowedStereo = false;
    bool renderTargetArrayIndexFromAnyStage = false;
    bool timestampQueries = true;
    // Scripted failures: hardware creation fails on this adapter; the device has no ID3D11Device1.
    bool failHardwareDevice = false;
    bool noDevice1 = false;
    bool noFactory2 = false;
};

// The profiles in force: the adapters in enumeration order and the software (WARP) adapter.
struct DXGIStandInProfiles
{
    std::vector<DXGIAdapterProfile> adapters;
    DXGIAdapterProfile warp;
};

// The built-in profiles: one adapter naming itself as the in-memory stand-in (vendor 0, level 11.0)
// and the software adapter.
DXGIStandInProfiles MakeDefaultDXGIProfiles();
// Parses a profile file's text; false (with the reason) when it is not a valid profile document.
bool ParseDXGIProfiles(const char* json, size_t length, DXGIStandInProfiles& out, std::string& error);
// The profiles in force: from the file QORVA_D3D11_ADAPTERS names (read at the first factory or device
// creation after a reset), else the built-in ones. A file that cannot be read or parsed logs why and
// falls back to the built-in profiles.
const DXGIStandInProfiles& GetDXGIStandInProfiles();
// Forgets the profiles and the trace file so that the next use reads the environment again (tests).
void ResetDXGIStandIn();

// Appends one line to the trace file (printf style, the newline added); nothing without a trace.
void DXGIStandInTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a trace file is being written (what only a trace needs can be left out otherwise).
bool DXGIStandInTracing();

// The profile behind an adapter made by the in-memory factory, null for any other object.
const DXGIAdapterProfile* GetDXGIAdapterProfile(IDXGIAdapter* adapter);
// A new adapter object for the index-th profile (or the software adapter), with one reference.
IDXGIAdapter* CreateDXGIStandInAdapter(int index, bool warp);

// The last picture a swap chain presented, as 8-bit RGBA rows top first (a headless window keeps it).
struct DXGIPresentedPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    int presentCount = 0;
};
const DXGIPresentedPicture& GetDXGILastPresentedPicture();
// Puts 8-bit RGBA rows (top first) into the window's X11 window; nothing for a headless window.
// The in-memory Direct3D 9 presents through it too.
void PutDXGIPictureIntoWindow(HWND window, int width, int height, const uint8_t* rgba);

// Registers "dxgi.dll" (CreateDXGIFactory1, CreateDXGIFactory) with RegisterBuiltinModule. Idempotent.
void RegisterDXGIStandIn();
// The module's entry points.
HRESULT DXGIStandInCreateFactory(const IID& iid, void** factory);
