/*
 * Provides an in-memory DXGI behind dxgi.dll: a factory hands out adapters described by profiles
 * and makes swap chains whose buffer comes from the device through IDXGIBufferSource. The profiles
 * are built in or read from the JSON file named by QORVA_D3D11_ADAPTERS, and factories and
 * adapters keep their own copies. Present reads the buffer back into one shared last picture,
 * traces the call and draws the pixels into the X11 window. Profiles and trace file are set up on
 * first use under gStandInMutex; ResetDXGIStandIn drops both, so the next use consults the
 * environment again.
 */
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/DXGIVulkan.h"

#include "Platform/DXGI/StandInObject.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <rapidjson/document.h>

// After RapidJSON: Xlib defines macros (Bool, None, Status) that its names collide with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

using namespace dxgistandin;

// ---------------------------------------------------------------------------------------------
// Profiles and the trace

namespace
{
// Guards the profiles and the trace file. It is not recursive: functions ending in Locked expect
// the caller to hold it, while DXGIStandInTrace takes it itself and so must not be called with it
// held.
std::mutex gStandInMutex;
std::unique_ptr<DXGIStandInProfiles> gProfiles;
FILE* gTraceFile = nullptr;
// True once opening was attempted, even if no file resulted, so a missing variable or a failed
// fopen is not retried on every trace call.
bool gTraceOpened = false;
// Shared by the swap chains: whichever presented last owns the size and pixels, while presentCount
// adds up over them until ResetDXGIStandIn.
DXGIPresentedPicture gLastPicture;

// Also the starting point for adapters read from JSON, where a key left out keeps the value set
// here. Sizes are in bytes: 512ull << 20 is 536870912.
DXGIAdapterProfile MakeBuiltinAdapter()
{
    DXGIAdapterProfile adapter;
    adapter.description = "Qorva In-Memory Direct3D 11";
    adapter.dedicatedVideoMemory = 512ull << 20;
    adapter.sharedSystemMemory = 1024ull << 20;
    adapter.luid = {0x1001, 0};
    return adapter;
}

// Serves both the default profiles and the parsed ones, where a "warp" object overrides only the
// keys it names.
DXGIAdapterProfile MakeBuiltinWarp()
{
    DXGIAdapterProfile warp;
    warp.description = "Qorva In-Memory Software Adapter";
    warp.vendorId = 0x1414;
    warp.deviceId = 0x8C;
    warp.sharedSystemMemory = 256ull << 20;
    warp.luid = {0x2002, 0};
    return warp;
}

// Turns "11.0" into 0xB000, the numeric form of the Direct3D feature levels. The match is exact,
// so "11" or "11_0" fails, and level is then left untouched.
bool ParseLevel(const char* text, uint32_t& level)
{
    static const struct
    {
        const char* name;
        uint32_t level;
    } kLevels[] = {{"9.1", 0x9100}, {"9.2", 0x9200}, {"9.3", 0x9300}, {"10.0", 0xA000}, {"10.1", 0xA100}, {"11.0", 0xB000}, {"11.1", 0xB100}};
    for (const auto& entry : kLevels)
        if (std::strcmp(entry.name, text) == 0)
        {
            level = entry.level;
            return true;
        }
    return false;
}

// Overlays the JSON members on whatever adapter already holds, so the caller must fill in defaults
// first. A failure can leave earlier members applied, which is why ParseDXGIProfiles works on
// local objects. If a key appears twice, the later one wins.
bool ParseAdapter(const rapidjson::Value& value, DXGIAdapterProfile& adapter, std::string& error)
{
    if (!value.IsObject())
    {
        error = "an adapter is not an object";
        return false;
    }
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
    {
        const std::string key = it->name.GetString();
        const rapidjson::Value& v = it->value;
        // These helpers check the JSON type before reading, since RapidJSON's getters require a
        // matching type, and leave the field alone on a mismatch.
        auto uintField = [&](UINT& field) {
            if (!v.IsUint())
                return false;
            field = v.GetUint();
            return true;
        };
        // Takes mebibytes and stores bytes: 256 becomes 268435456. The cap of 1 << 24 keeps the
        // shifted result at or below 1 << 44, far from overflowing 64 bits.
        auto megabytes = [&](uint64_t& field) {
            if (!v.IsUint64() || v.GetUint64() > (1ull << 24))
                return false;
            field = v.GetUint64() << 20;
            return true;
        };
        auto flag = [&](bool& field) {
            if (!v.IsBool())
                return false;
            field = v.GetBool();
            return true;
        };
        bool ok = true;
        if (key == "name")
        {
            // The length is in UTF-8 bytes, and UTF-16 never needs more units than that, so 127
            // bytes plus the terminator fit the 128 characters of DXGI_ADAPTER_DESC::Description.
            ok = v.IsString() && v.GetStringLength() < 128;
            if (ok)
                adapter.description = v.GetString();
        }
        else if (key == "vendorId") ok = uintField(adapter.vendorId);
        else if (key == "deviceId") ok = uintField(adapter.deviceId);
        else if (key == "subSysId") ok = uintField(adapter.subSysId);
        else if (key == "revision") ok = uintField(adapter.revision);
        else if (key == "dedicatedVideoMemoryMB") ok = megabytes(adapter.dedicatedVideoMemory);
        else if (key == "dedicatedSystemMemoryMB") ok = megabytes(adapter.dedicatedSystemMemory);
        else if (key == "sharedSystemMemoryMB") ok = megabytes(adapter.sharedSystemMemory);
        else if (key == "luid")
        {
            // Written as [low, high]; the low part is unsigned and the high part signed, as in the
            // LUID structure.
            ok = v.IsArray() && v.Size() == 2 && v[0].IsUint() && v[1].IsInt();
            if (ok)
                adapter.luid = {v[0].GetUint(), v[1].GetInt()};
        }
        else if (key == "featureLevel") ok = v.IsString() && ParseLevel(v.GetString(), adapter.maxFeatureLevel);
        else if (key == "outputs")
        {
            ok = v.IsInt() && v.GetInt() >= 0 && v.GetInt() <= 16;
            if (ok)
                adapter.outputCount = v.GetInt();
        }
        else if (key == "unsupportedFormats" || key == "sampleCounts")
        {
            // Both lists share the check that entries are unsigned and below 1000. A given list
            // replaces the old one rather than adding to it, and an empty array is accepted and
            // empties it.
            ok = v.IsArray();
            std::vector<uint32_t> numbers;
            for (rapidjson::SizeType i = 0; ok && i < v.Size(); ++i)
            {
                ok = v[i].IsUint() && v[i].GetUint() < 1000;
                if (ok)
                    numbers.push_back(v[i].GetUint());
            }
            if (ok && key == "unsupportedFormats")
                adapter.unsupportedFormats = numbers;
            else if (ok)
                adapter.sampleCounts.assign(numbers.begin(), numbers.end());
        }
        else if (key == "tiledResourcesTier")
        {
            ok = v.IsInt() && v.GetInt() >= 0 && v.GetInt() <= 3;
            if (ok)
                adapter.tiledResourcesTier = v.GetInt();
        }
        else if (key == "logicOps") ok = flag(adapter.logicOps);
        else if (key == "windowedStereo") ok = flag(adapter.windowedStereo);
        else if (key == "renderTargetArrayIndexFromAnyStage") ok = flag(adapter.renderTargetArrayIndexFromAnyStage);
        else if (key == "timestampQueries") ok = flag(adapter.timestampQueries);
        else if (key == "failHardwareDevice") ok = flag(adapter.failHardwareDevice);
        else if (key == "noDevice1") ok = flag(adapter.noDevice1);
        else if (key == "noFactory2") ok = flag(adapter.noFactory2);
        else
        {
            // Unknown keys are refused instead of ignored, so a misspelt key rejects the profile
            // file rather than silently leaving a default in place.
            error = "unknown adapter key \"" + key + "\"";
            return false;
        }
        if (!ok)
        {
            error = "bad value for \"" + key + "\"";
            return false;
        }
    }
    return true;
}

// Needs gStandInMutex held. The file is opened for appending, so earlier content survives, and
// QORVA_D3D11_TRACE wins when both variables are set.
void OpenTraceLocked()
{
    if (gTraceOpened)
        return;
    gTraceOpened = true;
    // The in-memory Direct3D 9 writes into the same trace; either variable names the file.
    const char* path = std::getenv("QORVA_D3D11_TRACE");
    if (path == nullptr || *path == 0)
        path = std::getenv("QORVA_D3D9_TRACE");
    if (path != nullptr && *path != 0)
        gTraceFile = std::fopen(path, "a");
}

// Needs gStandInMutex held. The defaults are installed before the file is looked at, so every
// failure path can simply return them; a refused file is reported once on stderr and not read
// again until a reset.
const DXGIStandInProfiles& ProfilesLocked()
{
    if (gProfiles)
        return *gProfiles;
    gProfiles = std::make_unique<DXGIStandInProfiles>(MakeDefaultDXGIProfiles());
    const char* path = std::getenv("QORVA_D3D11_ADAPTERS");
    if (path == nullptr || *path == 0)
        return *gProfiles;
    std::string text;
    if (FILE* file = std::fopen(path, "rb"))
    {
        char buffer[4096];
        size_t n;
        // Reading stops once 1 MiB has been gathered, that is after 256 full chunks of 4096 bytes,
        // which bounds the memory spent on a wrong path.
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < (1u << 20))
            text.append(buffer, n);
        std::fclose(file);
    }
    else
    {
        std::fprintf(stderr, "dxgi: cannot read adapter profiles '%s'; using the built-in adapter\n", path);
        return *gProfiles;
    }
    DXGIStandInProfiles parsed;
    std::string error;
    if (ParseDXGIProfiles(text.data(), text.size(), parsed, error))
        *gProfiles = parsed;
    else
        std::fprintf(stderr, "dxgi: adapter profiles '%s' refused (%s); using the built-in adapter\n", path, error.c_str());
    return *gProfiles;
}
}  // namespace

DXGIStandInProfiles MakeDefaultDXGIProfiles()
{
    DXGIStandInProfiles profiles;
    profiles.adapters.push_back(MakeBuiltinAdapter());
    profiles.warp = MakeBuiltinWarp();
    return profiles;
}

// Works on json by length, so no terminator is needed. "adapters" is required but may be an empty
// array, and "warp" is optional. out is written only on success; on failure error says why.
bool ParseDXGIProfiles(const char* json, size_t length, DXGIStandInProfiles& out, std::string& error)
{
    rapidjson::Document document;
    document.Parse(json, length);
    if (document.HasParseError() || !document.IsObject())
    {
        error = "not a JSON object";
        return false;
    }
    DXGIStandInProfiles profiles;
    profiles.warp = MakeBuiltinWarp();
    auto adapters = document.FindMember("adapters");
    if (adapters == document.MemberEnd() || !adapters->value.IsArray() || adapters->value.Size() > 16)
    {
        error = "\"adapters\" must be an array of at most 16 adapters";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < adapters->value.Size(); ++i)
    {
        DXGIAdapterProfile adapter = MakeBuiltinAdapter();
        // Gives adapters distinct LUIDs unless the JSON sets one: the third entry, i = 2, gets
        // 0x1003. With at most 16 adapters the defaults end at 0x1010, short of the 0x2002 of the
        // software adapter.
        adapter.luid = {0x1001 + i, 0};
        if (!ParseAdapter(adapters->value[i], adapter, error))
            return false;
        profiles.adapters.push_back(adapter);
    }
    auto warp = document.FindMember("warp");
    if (warp != document.MemberEnd() && !ParseAdapter(warp->value, profiles.warp, error))
        return false;
    out = profiles;
    return true;
}

// The lock covers only the loading. The returned reference dies when ResetDXGIStandIn destroys the
// profiles, so copy what must last longer, as StandInFactory does.
const DXGIStandInProfiles& GetDXGIStandInProfiles()
{
    std::lock_guard<std::mutex> lock(gStandInMutex);
    return ProfilesLocked();
}

// Returns the module to its state before first use, so changed environment variables take effect.
// Factories and adapters that already exist keep the profiles they copied.
void ResetDXGIStandIn()
{
    std::lock_guard<std::mutex> lock(gStandInMutex);
    gProfiles.reset();
    if (gTraceFile)
        std::fclose(gTraceFile);
    gTraceFile = nullptr;
    gTraceOpened = false;
    gLastPicture = DXGIPresentedPicture();
}

// Takes printf-style arguments and adds the newline itself. The lock is held from opening to
// flushing, so lines from several threads do not mix.
void DXGIStandInTrace(const char* format, ...)
{
    std::lock_guard<std::mutex> lock(gStandInMutex);
    OpenTraceLocked();
    if (gTraceFile == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(gTraceFile, format, args);
    va_end(args);
    std::fputc('\n', gTraceFile);
    // Flushing per line keeps the trace complete up to the last call even if the process ends
    // abruptly.
    std::fflush(gTraceFile);
}

// Opens the trace file if that has not been tried yet, so the answer is right even before the
// first line is written.
bool DXGIStandInTracing()
{
    std::lock_guard<std::mutex> lock(gStandInMutex);
    OpenTraceLocked();
    return gTraceFile != nullptr;
}

// Refers to the live picture, not a snapshot: the next Present on any of these swap chains
// overwrites it, so copy it to compare frames.
const DXGIPresentedPicture& GetDXGILastPresentedPicture()
{
    return gLastPicture;
}

// ---------------------------------------------------------------------------------------------
// Objects

namespace
{
void CopyName(const std::string& text, WCHAR* out, size_t count)
{
    PlatformUtf8ToUtf16(text.c_str(), out, count);
}

class StandInFactory;

// The output of an adapter by index: display name DISPLAY<index + 1> over the X screen (1920 x 1080 without one).
class StandInOutput final : public OutputOfAdapter
{
public:
    StandInOutput(IDXGIAdapter* adapter, int index) : OutputOfAdapter(adapter), m_Index(index) {}

private:
    bool Describe(DXGI_OUTPUT_DESC& desc) override
    {
        char name[32];
        std::snprintf(name, sizeof(name), "\\\\.\\DISPLAY%d", m_Index + 1);
        CopyName(name, desc.DeviceName, 32);
        int width = 1920, height = 1080;
        X11ScreenSize(&width, &height);
        // The rectangle does not depend on the index, so several outputs of one adapter all cover
        // the same screen area from the origin.
        desc.DesktopCoordinates = {0, 0, width, height};
        return true;
    }

    int m_Index;
};

// Holds its own copy of the profile, so it outlives both the factory that made it and a reset of
// the global profiles.
class StandInAdapter final : public WithPrivateData<IDXGIAdapter>
{
public:
    explicit StandInAdapter(const DXGIAdapterProfile& profile) : m_Profile(profile) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGIAdapter) ||
            IsEqualIID(iid, IID_IDXGIAdapter1))
            return Give(object);
        return E_NOINTERFACE;
    }
    // Creates a new factory on each call instead of returning the one that enumerated this
    // adapter, so callers cannot rely on pointer identity.
    HRESULT GetParent(const IID& iid, void** parent) override { return DXGIStandInCreateFactory(iid, parent); }
    HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override
    {
        if (output == nullptr)
            return E_INVALIDARG;
        *output = nullptr;
        if (static_cast<int>(index) >= m_Profile.outputCount)
            return DXGI_ERROR_NOT_FOUND;
        *output = new StandInOutput(this, static_cast<int>(index));
        return S_OK;
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        std::memset(desc, 0, sizeof(*desc));
        CopyName(m_Profile.description, desc->Description, 128);
        desc->VendorId = m_Profile.vendorId;
        desc->DeviceId = m_Profile.deviceId;
        desc->SubSysId = m_Profile.subSysId;
        desc->Revision = m_Profile.revision;
        desc->DedicatedVideoMemory = static_cast<size_t>(m_Profile.dedicatedVideoMemory);
        desc->DedicatedSystemMemory = static_cast<size_t>(m_Profile.dedicatedSystemMemory);
        desc->SharedSystemMemory = static_cast<size_t>(m_Profile.sharedSystemMemory);
        desc->AdapterLuid = m_Profile.luid;
        return S_OK;
    }
    const DXGIAdapterProfile& Profile() const { return m_Profile; }

private:
    DXGIAdapterProfile m_Profile;
};

// Packs 8-bit channels into the pixel layout of a TrueColor visual.
uint32_t PackChannel(uint8_t value, unsigned long mask)
{
    // A zero mask has no set bit, and the search for the lowest one below would never end
    // properly.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    // Scales 8 bits to the width of the mask, dropping low bits or padding with zeros. For mask
    // 0xF800, shift is 11 and bits is 5, so 200 becomes 200 >> 3 = 25 and lands as 0xC800; a
    // 10-bit channel shifts left by 2 instead.
    const uint32_t scaled = bits >= 8 ? static_cast<uint32_t>(value) << (bits - 8) : static_cast<uint32_t>(value) >> (8 - bits);
    return scaled << shift;
}

// Expects tightly packed RGBA rows, top row first, and ignores alpha. Without an X11 window or
// display it does nothing, so presenting also works with no screen.
void PutIntoWindow(HWND window, int width, int height, const uint8_t* rgba)
{
    const unsigned long x11Window = PlatformGetX11Window(window);
    Display* display = static_cast<Display*>(X11NativeDisplay());
    if (x11Window == 0 || display == nullptr || width <= 0 || height <= 0)
        return;
    // Keeps other threads off the connection until the image is sent; every path from here must
    // reach XUnlockDisplay.
    XLockDisplay(display);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    // Shallower screens usually pick colours through a palette, where packing by channel masks has
    // no meaning, so nothing is drawn there.
    if (depth >= 15)
    {
        // Four bytes per pixel cover the widest layout at these depths, and the 0 for bytes per
        // line lets Xlib work out the stride. Until XCreateImage succeeds the memory is ours to
        // free; afterwards it belongs to the image.
        char* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
        XImage* image = data ? XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 32, 0)
                             : nullptr;
        if (image != nullptr)
        {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
                    XPutPixel(image, x, y, PackChannel(p[0], visual->red_mask) | PackChannel(p[1], visual->green_mask) |
                                               PackChannel(p[2], visual->blue_mask));
                }
            XPutImage(display, x11Window, DefaultGC(display, screen), image, 0, 0, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
            XDestroyImage(image);  // frees data
            XFlush(display);
        }
        else
            std::free(data);
    }
    XUnlockDisplay(display);
}

// Keeps one real buffer whatever BufferCount says; the count is only stored and reported. The
// description and the buffer must change together, since Present sizes its picture from m_Desc.
class StandInSwapChain final : public WithPrivateData<IDXGISwapChain1>
{
public:
    StandInSwapChain(IDXGIBufferSource* source, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc, BOOL windowed)
        : m_Source(source), m_Window(window), m_Desc(desc), m_Windowed(windowed)
    {
        m_Source->AddRef();
    }
    ~StandInSwapChain() override
    {
        // The buffer goes before the source that created it, so the source is still alive while
        // its buffer is released.
        ReleaseBuffers();
        m_Source->Release();
    }
    // Call it only when m_Buffer is null, because it overwrites the pointer without releasing it.
    // It is separate from the constructor so that failure can be returned as an HRESULT; m_Buffer
    // is then unchanged.
    HRESULT MakeBuffers()
    {
        // A stereo chain gets one array slice per eye within the single buffer.
        const UINT slices = m_Desc.Stereo ? 2 : 1;
        IUnknown* buffer = nullptr;
        const HRESULT hr = m_Source->CreateSwapChainBuffer(m_Desc.Width, m_Desc.Height, m_Desc.Format, m_Desc.SampleDesc.Count, slices,
                                                           m_Desc.BufferUsage, &buffer);
        if (hr < 0)
            return hr;
        m_Buffer = buffer;
        return S_OK;
    }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGISwapChain) ||
            IsEqualIID(iid, IID_IDXGISwapChain1))
            return Give(object);
        return E_NOINTERFACE;
    }
    HRESULT GetParent(const IID& iid, void** parent) override { return DXGIStandInCreateFactory(iid, parent); }

    // Reads the buffer first, since both the shared picture and the window are fed from that copy.
    // At 1920 x 1080 the copy takes 8294400 bytes. The traced frame number counts this chain's own
    // presents, starting at 1.
    HRESULT Present(UINT syncInterval, UINT flags) override
    {
        if (syncInterval > 4)
            return DXGI_ERROR_INVALID_CALL;
        DXGIPresentedPicture& picture = gLastPicture;
        picture.width = static_cast<int>(m_Desc.Width);
        picture.height = static_cast<int>(m_Desc.Height);
        picture.rgba.resize(static_cast<size_t>(m_Desc.Width) * m_Desc.Height * 4);
        if (m_Buffer != nullptr)
            m_Source->ReadSwapChainBuffer(m_Buffer, 0, picture.rgba.data());
        ++picture.presentCount;
        ++m_PresentCount;
        DXGIStandInTrace("Present %u %u frame=%d size=%ux%u", syncInterval, flags, m_PresentCount, m_Desc.Width, m_Desc.Height);
        PutIntoWindow(m_Window, picture.width, picture.height, picture.rgba.data());
        return S_OK;
    }
    HRESULT GetBuffer(UINT index, const IID& iid, void** surface) override
    {
        if (surface == nullptr)
            return E_POINTER;
        *surface = nullptr;
        // Only index 0 exists, even when the description asked for more buffers. The reference
        // handed out counts against a later ResizeBuffers.
        if (index != 0 || m_Buffer == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        return m_Buffer->QueryInterface(iid, surface);
    }
    // Records the state for GetFullscreenState and GetDesc but changes neither the window nor the
    // display mode; the requested output is ignored.
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override
    {
        m_Windowed = !fullscreen;
        DXGIStandInTrace("SetFullscreenState %d", fullscreen ? 1 : 0);
        return S_OK;
    }
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override
    {
        if (fullscreen)
            *fullscreen = !m_Windowed;
        if (target)
            *target = nullptr;
        return S_OK;
    }
    // Rebuilds the older description from the stored one. Fields with no counterpart there, such
    // as the refresh rate, stay zero from the memset.
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        std::memset(desc, 0, sizeof(*desc));
        desc->BufferDesc.Width = m_Desc.Width;
        desc->BufferDesc.Height = m_Desc.Height;
        desc->BufferDesc.Format = m_Desc.Format;
        desc->SampleDesc = m_Desc.SampleDesc;
        desc->BufferUsage = m_Desc.BufferUsage;
        desc->BufferCount = m_Desc.BufferCount;
        desc->OutputWindow = m_Window;
        desc->Windowed = m_Windowed;
        desc->SwapEffect = m_Desc.SwapEffect;
        desc->Flags = m_Desc.Flags;
        return S_OK;
    }
    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = m_Desc;
        return S_OK;
    }
    // Refused while anyone but the swap chain holds a reference to a buffer.
    HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override
    {
        if (m_Buffer != nullptr)
        {
            // Release returns the count that remains, so this pair reads it without changing it: 1
            // means only this chain holds the buffer, while one outstanding GetBuffer result makes
            // it 2.
            m_Buffer->AddRef();
            if (m_Buffer->Release() > 1)
            {
                DXGIStandInTrace("ResizeBuffers refused: back-buffer references remain");
                return DXGI_ERROR_INVALID_CALL;
            }
        }
        if (bufferCount > 16)
            return DXGI_ERROR_INVALID_CALL;
        if (width == 0 || height == 0)
        {
            // Each zero dimension is filled from the client area separately. With a client area of
            // 800 x 600, a request of 0 x 300 becomes 800 x 300; the floor of 1 covers an empty
            // area and a rect left at zero.
            RECT rect{};
            GetClientRect(m_Window, &rect);
            width = width ? width : static_cast<UINT>(std::max<LONG>(1, rect.right - rect.left));
            height = height ? height : static_cast<UINT>(std::max<LONG>(1, rect.bottom - rect.top));
        }
        DXGI_SWAP_CHAIN_DESC1 next = m_Desc;
        next.Width = width;
        next.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN)
            next.Format = format;
        if (bufferCount != 0)
            next.BufferCount = bufferCount;
        // Unlike format and bufferCount, where zero keeps the current value, flags always replace
        // the old ones.
        next.Flags = flags;
        // All checks come before this point, so a refused call leaves the current buffer and its
        // contents alone.
        ReleaseBuffers();
        const DXGI_SWAP_CHAIN_DESC1 previous = m_Desc;
        m_Desc = next;
        const HRESULT hr = MakeBuffers();
        if (hr < 0)
        {
            // Puts the old description back before making a buffer again, so size and buffer
            // agree. The caller gets the first error, and the previous pixels are gone.
            m_Desc = previous;
            MakeBuffers();
            return hr;
        }
        DXGIStandInTrace("ResizeBuffers %u %ux%u format=%u", bufferCount, width, height, static_cast<unsigned>(next.Format));
        return S_OK;
    }
    // Only traced: the window keeps its size, so the request has no effect on later calls.
    HRESULT ResizeTarget(const DXGI_MODE_DESC* mode) override
    {
        if (mode == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        DXGIStandInTrace("ResizeTarget %ux%u", mode->Width, mode->Height);
        return S_OK;
    }

private:
    void ReleaseBuffers()
    {
        if (m_Buffer)
            m_Buffer->Release();
        m_Buffer = nullptr;
    }

    IDXGIBufferSource* m_Source;
    HWND m_Window;
    DXGI_SWAP_CHAIN_DESC1 m_Desc;
    BOOL m_Windowed;
    IUnknown* m_Buffer = nullptr;
    int m_PresentCount = 0;
};

class StandInFactory final : public WithPrivateData<IDXGIFactory2>
{
public:
    // Copies the profiles, so one factory enumerates the same adapters for its whole life even
    // across a reset.
    StandInFactory() : m_Profiles(GetDXGIStandInProfiles()) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // The first adapter's profile decides for the whole factory; with an empty adapter list
        // the newer interface is offered.
        const bool factory2 = m_Profiles.adapters.empty() || !m_Profiles.adapters[0].noFactory2;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDXGIObject) || IsEqualIID(iid, IID_IDXGIFactory) ||
            IsEqualIID(iid, IID_IDXGIFactory1) || (factory2 && IsEqualIID(iid, IID_IDXGIFactory2)))
            return Give(object);
        return E_NOINTERFACE;
    }
    HRESULT GetParent(const IID&, void** parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
    // Makes a new object per call, owned by the caller. Indexes past the list give
    // DXGI_ERROR_NOT_FOUND, the usual end of an enumeration loop.
    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        *adapter = nullptr;
        if (index >= m_Profiles.adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new StandInAdapter(m_Profiles.adapters[index]);
        return S_OK;
    }
    HRESULT MakeWindowAssociation(HWND window, UINT flags) override
    {
        DXGIStandInTrace("MakeWindowAssociation %s %u", window ? "window" : "null", flags);
        return S_OK;
    }
    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) override
    {
        if (swapChain == nullptr || desc == nullptr || device == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *swapChain = nullptr;
        // Zero-initialised because the older description has no stereo field, so chains made this
        // way are mono.
        DXGI_SWAP_CHAIN_DESC1 desc1{};
        desc1.Width = desc->BufferDesc.Width;
        desc1.Height = desc->BufferDesc.Height;
        desc1.Format = desc->BufferDesc.Format;
        desc1.SampleDesc = desc->SampleDesc;
        desc1.BufferUsage = desc->BufferUsage;
        desc1.BufferCount = desc->BufferCount;
        desc1.SwapEffect = desc->SwapEffect;
        desc1.Flags = desc->Flags;
        IDXGISwapChain1* made = nullptr;
        // Make writes its result only on success, so made is still null after a failure and the
        // caller sees null too.
        const HRESULT hr = Make(device, desc->OutputWindow, desc1, desc->Windowed, &made);
        *swapChain = made;
        return hr;
    }
    BOOL IsWindowedStereoEnabled() override { return !m_Profiles.adapters.empty() && m_Profiles.adapters[0].windowedStereo; }
    HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput*,
                                   IDXGISwapChain1** swapChain) override
    {
        if (swapChain == nullptr || desc == nullptr || device == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *swapChain = nullptr;
        // Stereo depends on the first adapter's windowedStereo flag and is refused here, before
        // anything is allocated.
        if (desc->Stereo && !IsWindowedStereoEnabled())
            return DXGI_ERROR_UNSUPPORTED;
        // Without a fullscreen description the chain starts windowed.
        return Make(device, window, *desc, fullscreenDesc ? fullscreenDesc->Windowed : TRUE, swapChain);
    }

private:
    // Shared end of both creation calls. desc is passed by value, so filling in a zero size below
    // does not reach the caller's structure.
    HRESULT Make(IUnknown* device, HWND window, DXGI_SWAP_CHAIN_DESC1 desc, BOOL windowed, IDXGISwapChain1** out)
    {
        if (window == nullptr || desc.SampleDesc.Count == 0 || desc.BufferCount == 0 || desc.BufferCount > 16)
            return DXGI_ERROR_INVALID_CALL;
        // Flip presentation does not allow multisampled buffers, so any count above 1 is refused.
        if (desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL && desc.SampleDesc.Count > 1)
            return DXGI_ERROR_INVALID_CALL;
        if (desc.Width == 0 || desc.Height == 0)
        {
            RECT rect{};
            GetClientRect(window, &rect);
            desc.Width = desc.Width ? desc.Width : static_cast<UINT>(std::max<LONG>(1, rect.right - rect.left));
            desc.Height = desc.Height ? desc.Height : static_cast<UINT>(std::max<LONG>(1, rect.bottom - rect.top));
        }
        IDXGIBufferSource* source = nullptr;
        // The device has to offer IDXGIBufferSource, which is how the chain gets and reads its
        // buffer; an object without it cannot back a swap chain.
        if (device->QueryInterface(IID_IDXGIBufferSource, reinterpret_cast<void**>(&source)) < 0 || source == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        StandInSwapChain* chain = new StandInSwapChain(source, window, desc, windowed);
        // The chain took its own reference in its constructor, so the one from QueryInterface is
        // given back here whether or not MakeBuffers succeeds.
        source->Release();
        const HRESULT hr = chain->MakeBuffers();
        if (hr < 0)
        {
            // Drops the only reference, and the destructor then releases the source as well.
            chain->Release();
            return hr;
        }
        DXGIStandInTrace("CreateSwapChain %ux%u format=%u samples=%u buffers=%u stereo=%d", desc.Width, desc.Height,
                         static_cast<unsigned>(desc.Format), desc.SampleDesc.Count, desc.BufferCount, desc.Stereo ? 1 : 0);
        *out = chain;
        return S_OK;
    }

    DXGIStandInProfiles m_Profiles;
};
}  // namespace

void PutDXGIPictureIntoWindow(HWND window, int width, int height, const uint8_t* rgba)
{
    PutIntoWindow(window, width, height, rgba);
}

// Gives null for a null adapter or one of another class. The pointer leads into the adapter's own
// copy, so it is valid only while the adapter lives.
const DXGIAdapterProfile* GetDXGIAdapterProfile(IDXGIAdapter* adapter)
{
    StandInAdapter* standIn = dynamic_cast<StandInAdapter*>(adapter);
    return standIn ? &standIn->Profile() : nullptr;
}

// With warp set, index is ignored. Otherwise an index outside the list gives null. The caller owns
// the returned reference.
IDXGIAdapter* CreateDXGIStandInAdapter(int index, bool warp)
{
    const DXGIStandInProfiles& profiles = GetDXGIStandInProfiles();
    if (warp)
        return new StandInAdapter(profiles.warp);
    if (index < 0 || static_cast<size_t>(index) >= profiles.adapters.size())
        return nullptr;
    return new StandInAdapter(profiles.adapters[static_cast<size_t>(index)]);
}

HRESULT DXGIStandInCreateFactory(const IID& iid, void** factory)
{
    if (factory == nullptr)
        return E_POINTER;
    *factory = nullptr;
    StandInFactory* made = new StandInFactory();
    const HRESULT hr = made->QueryInterface(iid, factory);
    // QueryInterface took a reference for the caller, so the one from construction goes. If the
    // interface was refused, this destroys the factory.
    made->Release();
    if (hr >= 0)
        DXGIStandInTrace("CreateDXGIFactory");
    return hr;
}

namespace
{
// One function serves both older entry points, since iid already says which interface is wanted.
HRESULT CreateFactoryExport(const IID& iid, void** factory)
{
    return DXGIStandInCreateFactory(iid, factory);
}
}  // namespace

void RegisterDXGIStandIn()
{
    static const BuiltinExport kExports[] = {
        {"CreateDXGIFactory1", AsBuiltinExport(&CreateFactoryExport)},
        {"CreateDXGIFactory", AsBuiltinExport(&CreateFactoryExport)},
        // The Direct3D 12 path's factory, whose adapters are the Vulkan devices (DXGIVulkan.h).
        {"CreateDXGIFactory2", AsBuiltinExport(&DXGIVulkanCreateFactory2)},
    };
    // The count must match the entries in kExports; raise it when adding one.
    RegisterBuiltinModule("dxgi.dll", kExports, 3);
}
