/*
 * Brings Direct3D 9 up and down and keeps its one shared state, gD3D9State, which the functions
 * here read and change. InitializeD3D9 loads the library and lists the usable format combinations,
 * CreateD3D9GfxDevice allocates the back-buffer records, and InitD3D9Device then creates the
 * device or, when there already is one, resets it. Mode switches go through InitD3D9Device too, so
 * surfaces are released before a reset and rebuilt by CreateD3D9BackBufferSurfaces after it. When
 * the render size differs from the window size, drawing goes to an offscreen surface that
 * BlitD3D9OffscreenToBackBuffer stretches onto the swap chain.
 */
#include "GfxDevice/d3d9/D3D9Context.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/d3d9/D3D9Capabilities.h"
#include "GfxDevice/d3d9/D3D9GfxDevice.h"
#include "Platform/Windows/WinKernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
D3D9State gD3D9State;
// The callbacks may be null, so the code here tests a callback before calling it and has a
// fallback for a missing one.
D3D9ScreenServices gD3D9Screen;

// Maps a format with unused X bits to the same layout with alpha, and returns other formats as
// they are. SelectPresentParams uses it to favour a back buffer that keeps the adapter's layout
// but adds alpha: X8R8G8B8 gives A8R8G8B8, while R5G6B5 stays R5G6B5.
D3DFORMAT D3D9AlphaVariant(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_X8R8G8B8: return D3DFMT_A8R8G8B8;
        case D3DFMT_X4R4G4B4: return D3DFMT_A4R4G4B4;
        case D3DFMT_X1R5G5B5: return D3DFMT_A1R5G5B5;
        default: return format;
    }
}

// Allocates raw memory and runs no constructor; the memset supplies the empty state. The surface
// and texture pointers must start as null, because the release functions run on records that never
// got a surface.
RenderSurfaceD3D9* NewD3D9BackBufferRecord(bool color)
{
    RenderSurfaceD3D9* record = static_cast<RenderSurfaceD3D9*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceD3D9), 16));
    std::memset(record, 0, sizeof(RenderSurfaceD3D9));
    record->colorSurface = color;
    record->samples = 1;
    record->dim = kTexDim2D;
    return record;
}

// Takes the pointer by reference so that the field in gD3D9State becomes null along with the
// memory. The Direct3D objects go first, since the record holds the references to them and they
// could not be released once it is freed. A null record is accepted, so a repeated call does
// nothing.
void FreeD3D9BackBufferRecord(RenderSurfaceD3D9*& record)
{
    if (record == nullptr)
        return;
    ReleaseD3D9SurfaceObjects(record);
    QORVA_FREE(kMemGfxDevice, record);
    record = nullptr;
}

// Ends the process with exit code 1 only if no handler is installed. An installed handler may
// return, so callers still need a failure path after this call.
void FatalD3D9Error(const char* text)
{
    if (gD3D9Screen.fatalError != nullptr)
    {
        gD3D9Screen.fatalError(text);
        return;
    }
    printf_console("%s\n", text);
    std::exit(1);
}
}  // namespace

D3D9State& GetD3D9State()
{
    return gD3D9State;
}

// Copies the whole set of callbacks. It has to run before CreateD3D9GfxDevice for that function to
// use the real window and its size instead of a null window at 640 by 480.
void SetD3D9ScreenServices(const D3D9ScreenServices& services)
{
    gD3D9Screen = services;
}

const D3D9ScreenServices& GetD3D9ScreenServices()
{
    return gD3D9Screen;
}

// Null until InitD3D9Device has created the device. No reference is added, so the caller must not
// release the result.
IDirect3DDevice9* GetD3D9Device()
{
    return gD3D9State.device;
}

IDirect3D9* GetD3D9Object()
{
    return gD3D9State.d3d;
}

const D3D9FormatComboList* GetD3D9FormatComboList()
{
    return gD3D9State.combos;
}

// Falls back to X8R8G8B8 while no combination list exists, that is before InitializeD3D9 has built
// it or after CleanupD3D9.
D3DFORMAT GetD3D9AdapterFormat()
{
    return gD3D9State.combos != nullptr ? gD3D9State.combos->adapterFormat : D3DFMT_X8R8G8B8;
}

// ---------------------------------------------------------------------------------------------
// Formats and errors

int GetD3D9FormatBits(D3DFORMAT format)
{
    switch (format)
    {
        // Zero bits means no storage, which is why the NULL format is listed with the unknown one.
        case D3DFMT_UNKNOWN: case D3DFMT_NULL: return 0;
        // Block formats are counted per pixel: a DXT1 block holds 4x4 pixels in 8 bytes, so 64 /
        // 16 = 4 bits, and the 16-byte blocks of DXT3 and DXT5 give 8.
        case D3DFMT_DXT1: return 4;
        case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_DXT3: case D3DFMT_DXT5: return 8;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: case D3DFMT_A8L8:
        case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_D16: case D3DFMT_L16: case D3DFMT_R16F: case D3DFMT_DF16:
            return 16;
        case D3DFMT_R8G8B8: case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A2B10G10R10: case D3DFMT_A8B8G8R8:
        // Padding counts as storage: D24X8 is 32 bits, not 24. Callers divide by 8 for bytes per
        // pixel and compare with 16 to tell the small depth formats from the large ones.
        case D3DFMT_A2R10G10B10: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_G16R16F:
        case D3DFMT_R32F: case D3DFMT_INTZ:
            return 32;
        case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return 64;
        case D3DFMT_A32B32G32R32F: return 128;
        default:
            // An unlisted format is logged but still yields 32, so size calculations go on with a
            // usable number.
            ErrorString(Format("Unknown D3D format %x", format));
            return 32;
    }
}

int GetD3D9FormatAlphaBits(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_A8R8G8B8: case D3DFMT_A8R3G3B2: return 8;
        case D3DFMT_A1R5G5B5: return 1;
        case D3DFMT_A4R4G4B4: return 4;
        case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: return 2;
        default: return 0;
    }
}

// Counts the stencil bits only, not depth plus stencil: D24S8 gives 8, and D24X8 gives 0 through
// the default.
int GetD3D9DepthStencilBits(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_D15S1: return 1;
        case D3DFMT_D24S8: case D3DFMT_INTZ: return 8;
        case D3DFMT_D24X4S4: return 4;
        default: return 0;
    }
}

// From 2 to 16 the enum value equals the sample count, so a cast is enough. One sample has to be
// handled apart, because the enum value 1 is D3DMULTISAMPLE_NONMASKABLE and not "one sample".
D3DMULTISAMPLE_TYPE GetD3D9MultisampleType(int samples)
{
    if (samples == 0 || samples == 1)
        return D3DMULTISAMPLE_NONE;
    if (samples >= 2 && samples <= 16)
        return static_cast<D3DMULTISAMPLE_TYPE>(samples);
    ErrorString("Unknown sample count");
    return 0;
}

// Walks down from the wanted count and returns the first type the device accepts for the format.
// Asked for 8 on a device that stops at 4, it tries 8, 7, 6, 5 and then returns 4. Without a
// Direct3D object, or with a count below 1, the result is 0, no multisampling.
D3DMULTISAMPLE_TYPE FindD3D9MultisampleType(D3DFORMAT format, int samples)
{
    if (gD3D9State.d3d == nullptr)
        return 0;
    // Support can differ between windowed and fullscreen use; without the callback the check
    // assumes windowed.
    const bool windowed = gD3D9Screen.isFullscreen == nullptr || !gD3D9Screen.isFullscreen();
    for (int n = samples; n >= 1; --n)
    {
        const D3DMULTISAMPLE_TYPE type = GetD3D9MultisampleType(n);
        if (gD3D9State.d3d->CheckDeviceMultiSampleType(gD3D9State.adapter, gD3D9State.deviceType, format, windowed, type, nullptr) == D3D_OK)
            return type;
    }
    return 0;
}

// Known codes return constant text. An unknown code is formatted into one static buffer, so that
// text lasts only until the next unknown code and must be used or copied before then.
const char* GetD3D9ErrorString(HRESULT hr)
{
    static const struct
    {
        uint32_t code;
        const char* text;
    } kErrors[] = {
        {0x0876086F, "no mipmap autogen"},       {0x88760818, "wrong texture format"},   {0x88760819, "unsupported color op"},
        {0x8876081A, "unsupported color arg"},   {0x8876081B, "unsupported alpha op"},   {0x8876081C, "unsupported alpha arg"},
        {0x8876081D, "too many texture operations"}, {0x8876081E, "conflicting texture filters"}, {0x8876081F, "unsupported factor value"},
        {0x88760821, "conflicting render states"}, {0x88760822, "unsupported texture filter"}, {0x88760826, "conflicting texture palettes"},
        {0x88760827, "internal driver error"},   {0x88760866, "requested item not found"}, {0x88760867, "more data than fits into buffer"},
        {0x88760868, "device lost"},             {0x88760869, "device not reset"},       {0x8876086A, "queried technique not available"},
        {0x8876017C, "out of VRAM"},             {0x8876086B, "invalid device"},         {0x8876086C, "invalid call"},
        {0x8876086D, "driver invalid call"},     {0x8876021C, "was still drawing"},      {0x0, "S_OK"},
        {0x80004005, "E_FAIL"},                  {0x80070057, "E_INVALIDARG"},           {0x8007000E, "out of memory"},
    };
    // HRESULT is signed and the failure codes have the top bit set, so the value is cast to
    // unsigned to match the table.
    for (const auto& entry : kErrors)
        if (entry.code == static_cast<uint32_t>(hr))
            return entry.text;
    static char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "unknown error, code 0x%X", static_cast<unsigned>(hr));
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Loading and the format combinations

bool InitializeD3D9(int deviceType)
{
    gD3D9State.deviceType = deviceType == 2 ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
    gD3D9State.library = LoadLibraryW(u"d3d9.dll");
    if (gD3D9State.library == nullptr)
    {
        printf_console("d3d: no D3D9 installed\n");
        return false;
    }
    FARPROC entry = GetProcAddress(gD3D9State.library, "Direct3DCreate9");
    if (entry == nullptr)
    {
        printf_console("d3d: Direct3DCreate9 not found\n");
        FreeLibrary(gD3D9State.library);
        gD3D9State.library = nullptr;
        return false;
    }
    gD3D9State.d3d = reinterpret_cast<Direct3DCreate9Function>(reinterpret_cast<void (*)()>(entry))(D3D_SDK_VERSION);
    if (gD3D9State.d3d == nullptr)
    {
        printf_console("d3d: no 9.0c available\n");
        FreeLibrary(gD3D9State.library);
        gD3D9State.library = nullptr;
        return false;
    }
    // An adapter index left in the state may exceed the adapters present now; the first adapter is
    // used then.
    if (gD3D9State.adapter >= gD3D9State.d3d->GetAdapterCount())
        gD3D9State.adapter = 0;
    D3DDISPLAYMODE mode{};
    HRESULT hr = gD3D9State.d3d->GetAdapterDisplayMode(gD3D9State.adapter, &mode);
    if (hr != D3D_OK)
    {
        printf_console("d3d: failed to get adapter mode (adapter %d error 0x%08x)\n", gD3D9State.adapter, static_cast<unsigned>(hr));
        CleanupD3D9();
        return false;
    }
    // Asks whether this device type can run in a window on the current desktop, with the back
    // buffer in the desktop's own format.
    hr = gD3D9State.d3d->CheckDeviceType(gD3D9State.adapter, gD3D9State.deviceType, mode.Format, mode.Format, 1);
    if (hr != D3D_OK)
    {
        printf_console("d3d: no support for this device type (accelerated/ref)\n");
        CleanupD3D9();
        return false;
    }
    gD3D9State.combos = QORVA_NEW(D3D9FormatComboList, kMemGfxDevice)();
    if (!EnumerateD3D9AdapterFormats(gD3D9State.d3d, gD3D9State.adapter, gD3D9State.deviceType, *gD3D9State.combos))
    {
        printf_console("d3d: no video modes available\n");
        CleanupD3D9();
        return false;
    }
    return true;
}

// The Direct3D object is released before FreeLibrary because its code lives in that library. The
// device is not released here, so ReleaseD3D9Device has to run first if one exists. The fields are
// nulled, which lets this also serve as the undo step for a partly finished InitializeD3D9.
void CleanupD3D9()
{
    if (gD3D9State.combos != nullptr)
        QORVA_DELETE(gD3D9State.combos, kMemGfxDevice);
    gD3D9State.combos = nullptr;
    D3D9SafeRelease(gD3D9State.d3d);
    if (gD3D9State.library != nullptr)
        FreeLibrary(gD3D9State.library);
    gD3D9State.library = nullptr;
}

// Works in two stages: first it collects the adapter formats that have at least one acceptable
// display mode, then it tests them against the back-buffer formats, windowed and fullscreen.
// Earlier contents of the list are dropped. Returns false if the caps cannot be read or no
// combination survives.
bool EnumerateD3D9AdapterFormats(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, D3D9FormatComboList& list)
{
    list.combos.clear();
    static const D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
    static const D3DFORMAT kModeFormats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,    D3DFMT_R5G6B5,     D3DFMT_X1R5G5B5,
                                             D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10};
    std::vector<D3DFORMAT> adapterFormats;
    for (D3DFORMAT format : kAdapterFormats)
    {
        const UINT count = d3d->GetAdapterModeCount(adapter, format);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            // A mode must be at least 512 by 384 in both directions; exactly 512x384 still passes.
            if (d3d->EnumAdapterModes(adapter, format, i, &mode) != D3D_OK || mode.Width < 512 || mode.Height < 384)
                continue;
            if (std::find(std::begin(kModeFormats), std::end(kModeFormats), mode.Format) == std::end(kModeFormats))
                continue;
            if (std::find(adapterFormats.begin(), adapterFormats.end(), mode.Format) == adapterFormats.end())
            {
                // The first accepted format becomes the list's adapter format, so the order of
                // kAdapterFormats is a preference: X8R8G8B8 wins whenever it has a suitable mode.
                if (adapterFormats.empty())
                    list.adapterFormat = mode.Format;
                adapterFormats.push_back(mode.Format);
            }
        }
    }
    if (adapterFormats.empty())
        list.adapterFormat = D3DFMT_X8R8G8B8;
    D3DCAPS9 caps{};
    if (d3d->GetDeviceCaps(adapter, type, &caps) != D3D_OK)
        return false;
    static const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                                   D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
    // The order matters: SelectPresentParams takes the first depth format that was accepted, so
    // D24S8 with its stencil bits is chosen where the device allows it.
    static const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D32};
    for (D3DFORMAT adapterFormat : adapterFormats)
        for (D3DFORMAT backBuffer : kBackBufferFormats)
            for (BOOL windowed : {0, 1})
            {
                if (d3d->CheckDeviceType(adapter, type, adapterFormat, backBuffer, windowed) != D3D_OK)
                    continue;
                D3D9FormatCombo combo;
                combo.adapterFormat = adapterFormat;
                combo.backBufferFormat = backBuffer;
                combo.windowed = windowed != 0;
                combo.presentationIntervals = caps.PresentationIntervals;
                // Two separate questions: whether the adapter offers the depth format at all, and
                // whether it can be used together with this back-buffer format.
                for (D3DFORMAT depth : kDepthFormats)
                    if (d3d->CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth) == D3D_OK &&
                        d3d->CheckDepthStencilMatch(adapter, type, adapterFormat, backBuffer, depth) == D3D_OK)
                        combo.depthStencilFormats.push_back(depth);
                // Type 0, no multisampling, goes in first and the others follow in ascending
                // order. SelectPresentParams relies on that order.
                combo.multiSampleTypes.push_back(0);
                for (D3DMULTISAMPLE_TYPE n = 2; n <= 16; ++n)
                    if (d3d->CheckDeviceMultiSampleType(adapter, type, backBuffer, windowed, n, nullptr) == D3D_OK)
                        combo.multiSampleTypes.push_back(n);
                // A combination without a depth format is dropped, because SelectPresentParams
                // reads the front of that list without testing it for empty.
                if (!combo.depthStencilFormats.empty() && !combo.multiSampleTypes.empty())
                    list.combos.push_back(combo);
            }
    return !list.combos.empty();
}

// Fills the format, interval and multisample fields of the parameters and leaves the others to the
// caller. The best-scoring combination wins, and on a tie the one listed first, since only a
// higher score replaces it.
void D3D9FormatComboList::SelectPresentParams(int width, int height, D3DFORMAT desktopFormat, bool windowed, int vsyncCount, int antiAliasing,
                                              D3DPRESENT_PARAMETERS& parameters) const
{
    const D3D9FormatCombo* best = nullptr;
    // Starts below zero so that a combination scoring 0 can still be chosen.
    int bestScore = -1;
    for (const D3D9FormatCombo& combo : combos)
    {
        // A windowed swap chain shares the desktop's mode, so its adapter format must equal the
        // desktop format. Fullscreen may change the mode, so there a match only adds to the score.
        if (windowed ? (!combo.windowed || combo.adapterFormat != desktopFormat) : combo.windowed)
            continue;
        // On an X8R8G8B8 desktop an A8R8G8B8 back buffer scores 1 + 1 + 1 = 3, for having alpha,
        // being the alpha variant and matching the desktop. An X8R8G8B8 back buffer scores only 0
        // + 0 + 1 = 1.
        const int score = (GetD3D9FormatAlphaBits(combo.backBufferFormat) > 0 ? 1 : 0) +
                          (combo.backBufferFormat == D3D9AlphaVariant(combo.adapterFormat) ? 1 : 0) + (combo.adapterFormat == desktopFormat ? 1 : 0);
        if (score > bestScore)
        {
            best = &combo;
            bestScore = score;
        }
    }
    // With no matching combination the parameters still get plain values: the desktop format,
    // 16-bit depth, the default interval and no multisampling.
    if (best == nullptr)
    {
        parameters.BackBufferFormat = desktopFormat;
        parameters.AutoDepthStencilFormat = D3DFMT_D16;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        parameters.MultiSampleType = 0;
        parameters.MultiSampleQuality = 0;
        return;
    }
    parameters.BackBufferFormat = best->backBufferFormat;
    parameters.AutoDepthStencilFormat = best->depthStencilFormats.front();
    // Windowed presentation waits for one refresh at most. In fullscreen a count of 2 falls to one
    // refresh if the device lacks the two-refresh interval, and to the default if it lacks both.
    if (windowed && vsyncCount > 1)
        vsyncCount = 1;
    if (vsyncCount > 1 && (best->presentationIntervals & D3DPRESENT_INTERVAL_TWO))
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
    else if (vsyncCount > 0 && (best->presentationIntervals & D3DPRESENT_INTERVAL_ONE))
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    else if (vsyncCount == 0 && (best->presentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE))
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    const int samples = FitAntiAliasingToVideoMemory(width, height, GetD3D9FormatBits(best->backBufferFormat) / 8,
                                                     GetD3D9FormatBits(desktopFormat) / 8,
                                                     GetD3D9FormatBits(parameters.AutoDepthStencilFormat) / 8, antiAliasing);
    parameters.MultiSampleType = 0;
    // Each fitting type overwrites the previous one, so the largest not above the limit remains:
    // with types 0, 2, 4, 8 and 6 samples the result is 4.
    if (samples >= 2)
        for (D3DMULTISAMPLE_TYPE type : best->multiSampleTypes)
            if (static_cast<int>(type) <= samples)
                parameters.MultiSampleType = type;
    parameters.MultiSampleQuality = 0;
}

// ---------------------------------------------------------------------------------------------
// Creation and reset

void ReleaseD3D9SurfaceObjects(RenderSurfaceD3D9* surface)
{
    if (surface == nullptr)
        return;
    D3D9SafeRelease(surface->surface);
    D3D9SafeRelease(surface->texture);
}

void ReleaseD3D9BackBufferSurfaces()
{
    for (RenderSurfaceD3D9* record : {gD3D9State.mainColor, gD3D9State.mainDepth, gD3D9State.windowColor, gD3D9State.resolveColor})
        ReleaseD3D9SurfaceObjects(record);
}

// Creates the device on the first call and resets it on later ones. It needs the Direct3D object
// and combination list from InitializeD3D9 and the records allocated by CreateD3D9GfxDevice.
// Window and render size are separate, and a difference between them turns on offscreen rendering.
// A device lost during the reset still counts as success: the sizes are recorded and true is
// returned, but no surfaces are built.
bool InitD3D9Device(GfxDeviceD3D9* device, HWND window, int windowWidth, int windowHeight, int renderWidth, int renderHeight,
                    int refreshRate, bool fullscreen, int vsyncCount, int antiAliasing, int* outColorBytes, int* outDesktopBytes,
                    int* outDepthBytes, int* outFSAA)
{
    *outColorBytes = *outDesktopBytes = *outDepthBytes = 4;
    *outFSAA = 0;
    renderWidth = std::max(1, renderWidth);
    renderHeight = std::max(1, renderHeight);
    if (gD3D9State.d3d == nullptr || gD3D9State.combos == nullptr)
        return false;

    // isWindowed still describes the mode before this call. In exclusive fullscreen the adapter
    // would report the game's own mode, so the desktop mode is read only when coming from a
    // window.
    if (gD3D9State.isWindowed)
    {
        D3DDISPLAYMODE mode{};
        const HRESULT hr = gD3D9State.d3d->GetAdapterDisplayMode(gD3D9State.adapter, &mode);
        if (hr != D3D_OK)
        {
            printf_console("d3d initialize: failed to get adapter display mode [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
        gD3D9State.desktopMode = mode;
    }

    D3DPRESENT_PARAMETERS& pp = gD3D9State.parameters;
    pp = D3DPRESENT_PARAMETERS();
    // A zero size would make a windowed swap chain take the window's client size, so the size is
    // kept at 1 or more.
    pp.BackBufferWidth = static_cast<UINT>(std::max(1, windowWidth));
    pp.BackBufferHeight = static_cast<UINT>(std::max(1, windowHeight));
    // The refresh rate must be 0 for a windowed swap chain.
    pp.FullScreen_RefreshRateInHz = fullscreen ? static_cast<UINT>(refreshRate) : 0;
    pp.Windowed = fullscreen ? 0 : 1;
    pp.BackBufferCount = 1;
    pp.hDeviceWindow = window;
    // The depth surface is made in CreateD3D9BackBufferSurfaces instead, where it can follow the
    // render size and sample count of an offscreen target. AutoDepthStencilFormat still carries
    // the chosen format.
    pp.EnableAutoDepthStencil = 0;
    // Direct3D 9 permits a multisampled swap chain only with the discard swap effect.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    gD3D9State.depthSurfaceBound = true;

    int samples = antiAliasing;
    if (fullscreen && GetD3D9Capabilities().fullscreenAAWorkaround)
        samples = 1;
    // The wanted count is kept for the offscreen surface before the swap chain's own count drops
    // to 1. With a 1920x1080 window, a 1280x720 render size and 4 samples, the swap chain gets 1
    // and mainColor gets 4.
    const int offscreenSamples = samples;
    gD3D9State.renderToOffscreen = windowWidth != renderWidth || windowHeight != renderHeight;
    if (gD3D9State.renderToOffscreen)
        samples = 1;
    gD3D9State.combos->SelectPresentParams(renderWidth, renderHeight, gD3D9State.desktopMode.Format, !fullscreen, vsyncCount, samples, pp);

    *outColorBytes = GetD3D9FormatBits(pp.BackBufferFormat) / 8;
    *outDesktopBytes = GetD3D9FormatBits(gD3D9State.desktopMode.Format) / 8;
    *outDepthBytes = GetD3D9FormatBits(pp.AutoDepthStencilFormat) / 8;
    *outFSAA = pp.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? static_cast<int>(pp.MultiSampleQuality) : static_cast<int>(pp.MultiSampleType);
    gD3D9State.currentDepthFormat = pp.AutoDepthStencilFormat;
    device->SetProxySize(renderWidth, renderHeight);

    const int depthBits = GetD3D9FormatBits(pp.AutoDepthStencilFormat);
    // Turns the storage size into a class: 16 bits gives 1, 32 bits gives 2, anything else 0.
    const int depthClass = depthBits == 16 ? 1 : depthBits == 32 ? 2 : 0;
    device->SetBackBufferDepthClass(depthClass);

    bool lost = false;
    if (gD3D9State.device == nullptr)
    {
        D3DCAPS9 caps{};
        const UINT adapterCount = gD3D9State.d3d->GetAdapterCount();
        if (adapterCount > 0)
        {
            D3DADAPTER_IDENTIFIER9 identifier{};
            // If the last adapter identifies itself as PerfHUD, the device is created on it with
            // the reference type, which is how that tool attaches to an application.
            if (gD3D9State.d3d->GetAdapterIdentifier(adapterCount - 1, 0, &identifier) == D3D_OK && std::strstr(identifier.Description, "PerfHUD"))
            {
                gD3D9State.adapter = adapterCount - 1;
                gD3D9State.deviceType = D3DDEVTYPE_REF;
            }
        }
        gD3D9State.d3d->GetDeviceCaps(gD3D9State.adapter, gD3D9State.deviceType, &caps);
        // The low word of the version holds major and minor: 0xFFFE0300 for shader model 3.0
        // becomes 0x0300, which passes the test against 0x0101. Hardware vertex processing needs
        // both that and hardware transform and lighting.
        DWORD flags = (caps.VertexShaderVersion & 0xFFFF) >= 0x0101 && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                          ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                          : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        if (GetGfxThreadingMode() == kGfxThreadingModeThreaded)
            flags |= D3DCREATE_MULTITHREADED;
        flags |= D3DCREATE_FPU_PRESERVE;
        // The runtime may write into the structure it is given, so it gets a copy and the stored
        // parameters stay as requested.
        D3DPRESENT_PARAMETERS copy = pp;
        const HRESULT hr = gD3D9State.d3d->CreateDevice(gD3D9State.adapter, gD3D9State.deviceType, window, flags, &copy, &gD3D9State.device);
        if (hr != D3D_OK)
        {
            gD3D9State.device = nullptr;
            printf_console("d3d: creation params: flags=%x swap=%i vsync=%x w=%i h=%i fmt=%i bbcount=%i dsformat=%i pflags=%x\n", flags,
                           static_cast<int>(pp.SwapEffect), pp.PresentationInterval, pp.BackBufferWidth, pp.BackBufferHeight,
                           static_cast<int>(pp.BackBufferFormat), pp.BackBufferCount, static_cast<int>(pp.AutoDepthStencilFormat), pp.Flags);
            printf_console("d3d: failed to create device [%s]\n", GetD3D9ErrorString(hr));
            if (gD3D9State.deviceType == D3DDEVTYPE_REF)
            {
                AppendGfxErrorDetails("Reference Rasterizer was requested but is not available.\nPlease make sure you have DirectX SDK installed.");
                FatalD3D9Error("REFRAST not available");
            }
            return false;
        }
        gD3D9State.isWindowed = pp.Windowed != 0;
        // With a null output pointer CreateQuery only reports whether the query type is supported
        // and creates nothing.
        GetGraphicsCapabilities().hasTimerQuery = gD3D9State.device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, nullptr) != D3DERR_NOTAVAILABLE &&
                                                  gD3D9State.device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, nullptr) != D3DERR_NOTAVAILABLE;
    }
    else
    {
        // An open scene is ended before the reset and begun again only if the device came back, so
        // the device's own flag stays in step with Direct3D.
        const bool sceneOpen = device->IsInsideScene();
        if (sceneOpen)
        {
            gD3D9State.device->EndScene();
            device->SetInsideScene(false);
        }
        // Reset fails while default-pool resources are still referenced. The back-buffer surfaces
        // are therefore released here, and event 2 tells the listeners before the call.
        ReleaseD3D9BackBufferSurfaces();
        InvokeGfxDeviceEventCallbacks(device, kGfxRendererD3D9, 2);
        D3DPRESENT_PARAMETERS copy = pp;
        const HRESULT hr = gD3D9State.device->Reset(&copy);
        if (hr == D3DERR_DEVICELOST)
        {
            device->SetD3D9DeviceLost(true);
            lost = true;
        }
        else if (hr != D3D_OK)
        {
            ErrorString(Format("D3D device reset failed [%s]", GetD3D9ErrorString(hr)));
            return false;
        }
        InvokeGfxDeviceEventCallbacks(device, kGfxRendererD3D9, 3);
        gD3D9State.isWindowed = pp.Windowed != 0;
        if (sceneOpen && !lost)
        {
            gD3D9State.device->BeginScene();
            device->SetInsideScene(true);
        }
    }

    gD3D9State.window = window;
    // windowColor stands for the swap chain and mainColor for the surface that is drawn to.
    // Without offscreen rendering mainColor is the swap chain itself and takes the sample count
    // that was actually selected.
    if (gD3D9State.renderToOffscreen)
    {
        gD3D9State.windowColor->width = windowWidth;
        gD3D9State.windowColor->height = windowHeight;
        gD3D9State.mainColor->width = renderWidth;
        gD3D9State.mainColor->height = renderHeight;
        gD3D9State.mainColor->samples = std::max(1, offscreenSamples);
        gD3D9State.mainColor->dim = kTexDim2D;
        gD3D9State.mainColor->formatIndex = 0;
    }
    else
    {
        gD3D9State.mainColor->width = renderWidth;
        gD3D9State.mainColor->height = renderHeight;
        gD3D9State.mainColor->samples = std::max(1, static_cast<int>(pp.MultiSampleType));
    }
    gD3D9State.renderRect = RectInt(0, 0, windowWidth, windowHeight);

    if (!lost)
        CreateD3D9BackBufferSurfaces(device);
    if (gD3D9State.renderToOffscreen && !lost && gD3D9State.windowColor->surface != nullptr && gD3D9State.mainColor->surface != nullptr)
    {
        // This binds the swap chain directly on the Direct3D device, past the engine device, so
        // BindD3D9BackBuffer must follow the blit to make mainColor the target again.
        gD3D9State.device->SetRenderTarget(0, gD3D9State.windowColor->surface);
        gD3D9State.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // Through the resolve surface when the offscreen surface is multisampled (the runtime does
        // not stretch a multisampled surface).
        BlitD3D9OffscreenToBackBuffer(RectInt(0, 0, windowWidth, windowHeight));
        BindD3D9BackBuffer();
    }
    return true;
}

// Must run straight after creation or reset, while target 0 is still the swap chain's back buffer
// that the runtime bound by itself. A previous depth surface must already be released, because its
// pointer is overwritten here.
void CreateD3D9BackBufferSurfaces(GfxDeviceD3D9* device)
{
    IDirect3DDevice9* dev = gD3D9State.device;
    if (dev == nullptr)
        return;
    RenderSurfaceD3D9* swapTarget = gD3D9State.renderToOffscreen ? gD3D9State.windowColor : gD3D9State.mainColor;
    ReleaseD3D9SurfaceObjects(swapTarget);
    // GetRenderTarget adds a reference, which ReleaseD3D9SurfaceObjects later gives back.
    dev->GetRenderTarget(0, &swapTarget->surface);
    if (!gD3D9State.renderToOffscreen)
    {
        D3DSURFACE_DESC desc{};
        if (swapTarget->surface != nullptr && swapTarget->surface->GetDesc(&desc) == D3D_OK)
        {
            swapTarget->width = static_cast<int>(desc.Width);
            swapTarget->height = static_cast<int>(desc.Height);
        }
    }
    if (gD3D9State.renderToOffscreen)
    {
        gD3D9State.mainColor->textureID = 0;
        gD3D9State.mainColor->colorSurface = true;
        device->CreateColorRenderSurfacePlatform(gD3D9State.mainColor, 0);
        // A multisampled surface cannot be stretched, so a single-sample surface of the same size
        // and format is made as a stop in between.
        if (gD3D9State.mainColor->samples > 1)
        {
            gD3D9State.resolveColor->width = gD3D9State.mainColor->width;
            gD3D9State.resolveColor->height = gD3D9State.mainColor->height;
            gD3D9State.resolveColor->samples = 1;
            gD3D9State.resolveColor->formatIndex = gD3D9State.mainColor->formatIndex;
            gD3D9State.resolveColor->dim = kTexDim2D;
            device->CreateColorRenderSurfacePlatform(gD3D9State.resolveColor, gD3D9State.mainColor->formatIndex);
        }
    }
    if (gD3D9State.mainColor->surface == nullptr)
    {
        ErrorString("Failed to create D3D backbuffer");
        return;
    }
    // The depth surface must have the same multisample type and quality as the colour surface, so
    // both are read from the surface that was really created and not from the requested values.
    D3DSURFACE_DESC colorDesc{};
    gD3D9State.mainColor->surface->GetDesc(&colorDesc);
    IDirect3DSurface9* depth = nullptr;
    if (dev->CreateDepthStencilSurface(static_cast<UINT>(gD3D9State.mainColor->width), static_cast<UINT>(gD3D9State.mainColor->height),
                                       gD3D9State.currentDepthFormat, colorDesc.MultiSampleType, colorDesc.MultiSampleQuality, 1, &depth,
                                       nullptr) == D3D_OK)
    {
        gD3D9State.mainDepth->surface = depth;
        gD3D9State.mainDepth->width = gD3D9State.mainColor->width;
        gD3D9State.mainDepth->height = gD3D9State.mainColor->height;
        gD3D9State.mainDepth->formatIndex = GetD3D9FormatBits(gD3D9State.currentDepthFormat) == 16 ? 1 : 2;
    }
    gD3D9State.windowColor->backBuffer = gD3D9State.mainColor->backBuffer = gD3D9State.mainDepth->backBuffer = true;
    gD3D9State.windowColor->colorSurface = gD3D9State.mainColor->colorSurface = true;
    BindD3D9BackBuffer();
    // Depth testing is off by default on a device created without an automatic depth surface, so
    // it is switched on by hand.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

void BindD3D9BackBuffer()
{
    GfxDeviceD3D9* device = GetD3D9GfxDevice();
    if (device == nullptr || gD3D9State.mainColor == nullptr)
        return;
    // Forced: a reset unbinds everything on the Direct3D side while the records stay the same.
    RenderSurfaceBase* color = gD3D9State.mainColor;
    device->SetD3D9RenderTargets(1, &color, gD3D9State.mainDepth, 0, -1, true);
}

// Copies the offscreen image into the given rectangle of the window, and does nothing when
// rendering goes straight to the swap chain. A 4-sample 1280x720 image is first resolved at its
// own size with point filtering, then scaled with linear filtering to, say, 1920x1080.
void BlitD3D9OffscreenToBackBuffer(const RectInt& destination)
{
    if (gD3D9State.device == nullptr || gD3D9State.windowColor == nullptr || gD3D9State.windowColor->surface == nullptr || gD3D9State.mainColor->surface == nullptr ||
        !gD3D9State.renderToOffscreen)
        return;
    IDirect3DSurface9* source = gD3D9State.mainColor->surface;
    if (gD3D9State.mainColor->samples >= 2 && gD3D9State.resolveColor->surface != nullptr)
    {
        gD3D9State.device->StretchRect(gD3D9State.mainColor->surface, nullptr, gD3D9State.resolveColor->surface, nullptr, D3DTEXF_POINT);
        source = gD3D9State.resolveColor->surface;
    }
    // RECT holds edges, not a size: position 100, 50 with size 800x600 becomes 100, 50, 900, 650.
    const RECT rect{destination.x, destination.y, destination.x + destination.width, destination.y + destination.height};
    gD3D9State.device->StretchRect(source, nullptr, gD3D9State.windowColor->surface, &rect, D3DTEXF_LINEAR);
}

// The surfaces go first because they keep the device alive through their own references. The
// records themselves stay allocated until DestroyD3D9BackBufferRecords.
void ReleaseD3D9Device()
{
    if (gD3D9State.device != nullptr)
    {
        ReleaseD3D9BackBufferSurfaces();
        D3D9SafeRelease(gD3D9State.device);
    }
    gD3D9State.window = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The device factory and the shell's mode switch

GfxDevice* CreateD3D9GfxDevice(bool forceReference)
{
    if (!InitializeD3D9(forceReference ? 2 : 1))
        return nullptr;
    InitD3D9GraphicsCaps(GetGraphicsCapabilities());
    // The records must exist before InitD3D9Device, which writes sizes into them without testing
    // for null.
    gD3D9State.mainColor = NewD3D9BackBufferRecord(true);
    gD3D9State.mainDepth = NewD3D9BackBufferRecord(false);
    gD3D9State.windowColor = NewD3D9BackBufferRecord(true);
    gD3D9State.resolveColor = NewD3D9BackBufferRecord(true);
    // Makes the first InitD3D9Device call read the desktop mode, whose format the format selection
    // depends on.
    gD3D9State.isWindowed = true;
    GfxDeviceD3D9* device = QORVA_NEW(GfxDeviceD3D9, kMemGfxDevice)();
    HWND window = gD3D9Screen.getWindow ? gD3D9Screen.getWindow() : nullptr;
    const int width = gD3D9Screen.getWidth ? gD3D9Screen.getWidth() : 640;
    const int height = gD3D9Screen.getHeight ? gD3D9Screen.getHeight() : 480;
    int outputs[4];
    // Window and render size are the same here, so the first setup draws directly to the swap
    // chain. The four outputs are required by the call but not used.
    if (!InitD3D9Device(device, window, width, height, width, height, 0, false, 0, 0, &outputs[0], &outputs[1], &outputs[2], &outputs[3]))
    {
        QORVA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
    InvokeGfxDeviceEventCallbacks(device, kGfxRendererD3D9, 0);
    return device;
}

void DestroyD3D9BackBufferRecords()
{
    FreeD3D9BackBufferRecord(gD3D9State.mainColor);
    FreeD3D9BackBufferRecord(gD3D9State.mainDepth);
    FreeD3D9BackBufferRecord(gD3D9State.windowColor);
    FreeD3D9BackBufferRecord(gD3D9State.resolveColor);
}

// The back-buffer size is that of the window and the second size that of rendering; passing
// different ones turns on offscreen rendering. backBufferValues receives, in order, the bytes per
// pixel of colour, desktop and depth, then the swap chain's sample value. The unnamed bool is
// ignored.
bool SwitchD3D9Resolution(HWND window, int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate, bool exclusive, bool,
                          int vSyncCount, int antiAliasing, int backBufferValues[4])
{
    GfxDeviceD3D9* device = GetD3D9GfxDevice();
    if (device == nullptr)
        return false;
    return InitD3D9Device(device, window, backBufferWidth, backBufferHeight, width, height, refreshRate, exclusive, vSyncCount, antiAliasing,
                          &backBufferValues[0], &backBufferValues[1], &backBufferValues[2], &backBufferValues[3]);
}
