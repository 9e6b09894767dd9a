// The runtime object: adapters, their modes and formats, and the making of devices; its entry point.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// Answers adapter, mode and format queries from a set of profiles and makes devices that pass the
// same checks. CreateDevice calls GetAdapterDisplayMode, CheckDeviceType and
// CheckDeviceMultiSampleType itself, so a rule changed in one of those queries also changes which
// devices can be made.
class StandInRuntime final : public RefCounted<IDirect3D9>
{
public:
    StandInRuntime() : m_Profiles(GetD3D9StandInProfiles()) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3D9))
        {
            *object = static_cast<IDirect3D9*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    UINT GetAdapterCount() override { return static_cast<UINT>(m_Profiles.adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || identifier == nullptr)
            return D3DERR_INVALIDCALL;
        // Fields not filled in below read as zero.
        std::memset(identifier, 0, sizeof(*identifier));
        std::snprintf(identifier->Driver, sizeof(identifier->Driver), "%s", profile->driver.c_str());
        std::snprintf(identifier->Description, sizeof(identifier->Description), "%s", profile->description.c_str());
        // Display names count from 1: adapter 0 becomes \\.\DISPLAY1.
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY%u", adapter + 1);
        identifier->DriverVersionHighPart = profile->driverVersionHigh;
        identifier->DriverVersionLowPart = profile->driverVersionLow;
        identifier->VendorId = profile->vendorId;
        identifier->DeviceId = profile->deviceId;
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        // A format the adapter cannot display has no modes, so the caller gets 0 rather than an
        // error.
        if (profile == nullptr || !Contains(profile->displayFormats, format))
            return 0;
        return static_cast<UINT>(Modes(*profile).size());
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || out == nullptr || !Contains(profile->displayFormats, format))
            return D3DERR_INVALIDCALL;
        // The list is built anew on each call, from the same source as GetAdapterModeCount, so
        // indexes from 0 to that count minus 1 are valid while the source stays the same.
        const std::vector<D3DDISPLAYMODE> modes = Modes(*profile);
        if (mode >= modes.size())
            return D3DERR_INVALIDCALL;
        *out = modes[mode];
        // The list does not depend on the format: fallback modes carry format 0, so the format
        // asked for is written over whatever the entry holds.
        out->Format = format;
        return D3D_OK;
    }
    // The desktop mode: the size of the last mode in the profile, or the X11 screen size if the
    // profile lists none, always at 60 Hz and in the first display format. With modes 800x600 and
    // 1280x720 listed in that order, the desktop is 1280x720.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || mode == nullptr || profile->displayFormats.empty())
            return D3DERR_INVALIDCALL;
        // These values stand if X11ScreenSize leaves its outputs untouched.
        int width = 1024, height = 768;
        if (profile->modes.empty())
            X11ScreenSize(&width, &height);
        else
        {
            width = static_cast<int>(profile->modes.back().Width);
            height = static_cast<int>(profile->modes.back().Height);
        }
        *mode = {static_cast<UINT>(width), static_cast<UINT>(height), 60, profile->displayFormats[0]};
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type))
            return D3DERR_NOTAVAILABLE;
        // A windowed device shares the desktop, so its adapter format must be the first display
        // format. Testing Contains first also keeps element 0 from being read when the list is
        // empty.
        if (!Contains(profile->displayFormats, adapterFormat) || (windowed && adapterFormat != profile->displayFormats[0]))
            return D3DERR_NOTAVAILABLE;
        bool match = false;
        // The back buffer may differ from the adapter format only by having alpha in place of
        // unused bits: X8R8G8B8 accepts A8R8G8B8, while R5G6B5 accepts only itself.
        switch (adapterFormat)
        {
            case D3DFMT_X8R8G8B8: match = backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8; break;
            case D3DFMT_R5G6B5: match = backBufferFormat == D3DFMT_R5G6B5; break;
            case D3DFMT_X1R5G5B5: match = backBufferFormat == D3DFMT_X1R5G5B5 || backBufferFormat == D3DFMT_A1R5G5B5; break;
            // The 10-bit format is offered in full screen only.
            case D3DFMT_A2R10G10B10: match = !windowed && backBufferFormat == D3DFMT_A2R10G10B10; break;
            default: break;
        }
        // The conditional binds last: both the match and the absence from unsupportedFormats must
        // hold for D3D_OK.
        return match && !Contains(profile->unsupportedFormats, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT format) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type) || !Contains(profile->displayFormats, adapterFormat))
            return D3DERR_INVALIDCALL;
        return FormatSupported(*profile, format, usage, resourceType) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE samples,
                                       DWORD* qualityLevels) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type) || samples > 16)
            return D3DERR_INVALIDCALL;
        // Written before support is decided, so a caller also gets 1 when the answer is
        // D3DERR_NOTAVAILABLE.
        if (qualityLevels != nullptr)
            *qualityLevels = 1;
        // Values 0 and 1 pass for any format, without a look at the profile's sample counts.
        if (samples <= 1)
            return D3D_OK;
        const bool listed = std::find(profile->sampleCounts.begin(), profile->sampleCounts.end(), samples) != profile->sampleCounts.end();
        const bool renderable = IsRenderTargetFormat(format) || IsDepthFormat(format);
        return listed && renderable && !Contains(profile->unsupportedFormats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // The render target format is not looked at; the answer rests on the depth format alone.
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT, D3DFORMAT depthStencilFormat) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || !TypeExists(type) || !Contains(profile->displayFormats, adapterFormat))
            return D3DERR_INVALIDCALL;
        return FormatSupported(*profile, depthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr || caps == nullptr)
            return D3DERR_INVALIDCALL;
        if (!TypeExists(type))
            return D3DERR_NOTAVAILABLE;
        *caps = profile->caps;
        // Type and ordinal come from the call, so one stored caps block serves both device types.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }
    // Validates a copy of the parameters, fills in its defaults and writes it back only on
    // success, so a refused call leaves the caller's block unchanged. The null checks come before
    // the first use of either pointer.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override
    {
        // Logged ahead of the checks, so refused calls count too. The parameters are logged
        // further down, once they are known not to be null, and as the caller passed them, before
        // defaults are filled in.
        ++gLog.createDeviceCalls;
        gLog.lastAdapter = adapter;
        gLog.lastDeviceType = type;
        gLog.lastBehaviorFlags = behaviorFlags;
        if (device == nullptr || parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        gLog.lastParameters = *parameters;
        const D3D9AdapterProfile* profile = Adapter(adapter);
        if (profile == nullptr)
            return Refuse("CreateDevice: adapter %u", adapter);
        // A missing reference device gives D3DERR_NOTAVAILABLE, although CheckDeviceType and
        // GetDeviceCaps accept the type.
        if (!TypeExists(type) || (type == D3DDEVTYPE_REF && !m_Profiles.referenceDevice))
        {
            DXGIStandInTrace("d3d9 CreateDevice type=%u not available", static_cast<unsigned>(type));
            return D3DERR_NOTAVAILABLE;
        }
        // Exactly one of the two flags must be set; none gives 0, both give 2, and either is
        // refused. Other flags do not affect the sum.
        const int processing = ((behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? 1 : 0) +
                               ((behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0);
        if (processing != 1)
            return Refuse("CreateDevice: one vertex-processing flag is needed (flags 0x%x)", behaviorFlags);
        D3DPRESENT_PARAMETERS pp = *parameters;
        if (pp.BackBufferCount > 3 || pp.SwapEffect != D3DSWAPEFFECT_DISCARD)
            return Refuse("CreateDevice: %u back buffers, swap effect %u", pp.BackBufferCount, pp.SwapEffect);
        // A count of 0 means one back buffer, and the caller sees the 1 after success.
        pp.BackBufferCount = std::max(1u, pp.BackBufferCount);
        D3DDISPLAYMODE desktop{};
        GetAdapterDisplayMode(adapter, &desktop);
        // Only a windowed device may leave the format open; in full screen an unknown format stays
        // and fails the device type check below.
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN && pp.Windowed)
            pp.BackBufferFormat = desktop.Format;
        // Full screen has no separate adapter format in the parameters, so it is derived from the
        // back buffer by dropping alpha: A1R5G5B5 runs on X1R5G5B5, and R5G6B5 on itself.
        const D3DFORMAT adapterFormat = pp.Windowed ? desktop.Format
                                        : pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8
                                        : pp.BackBufferFormat == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5
                                                                                 : pp.BackBufferFormat;
        if (CheckDeviceType(adapter, type, adapterFormat, pp.BackBufferFormat, pp.Windowed) != D3D_OK)
            return Refuse("CreateDevice: back buffer format %u on adapter format %u (windowed %d)", pp.BackBufferFormat, adapterFormat, pp.Windowed);
        if (pp.MultiSampleType > 1 && CheckDeviceMultiSampleType(adapter, type, pp.BackBufferFormat, pp.Windowed, pp.MultiSampleType, nullptr) != D3D_OK)
            return Refuse("CreateDevice: %u samples", pp.MultiSampleType);
        if (pp.EnableAutoDepthStencil && !FormatSupported(*profile, pp.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
            return Refuse("CreateDevice: depth format %u", pp.AutoDepthStencilFormat);
        if (pp.Windowed && pp.FullScreen_RefreshRateInHz != 0)
            return Refuse("CreateDevice: a windowed device takes refresh rate 0");
        // The device window wins over the focus window; its client size fills a zero width or
        // height before the parameters are written back.
        HWND window = pp.hDeviceWindow ? pp.hDeviceWindow : focusWindow;
        FillZeroBackBufferSize(pp, window);
        *parameters = pp;
        *device = new StandInDevice(this, *profile, type, focusWindow, pp);
        Record("CreateDevice %u type=%u flags=0x%x %ux%u format=%u samples=%u interval=0x%x", adapter, static_cast<unsigned>(type), behaviorFlags,
               pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, pp.MultiSampleType, pp.PresentationInterval);
        DXGIStandInTrace("d3d9 CreateDevice %u type=%u flags=0x%x %ux%u format=%u samples=%u", adapter, static_cast<unsigned>(type), behaviorFlags,
                         pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat, pp.MultiSampleType);
        return D3D_OK;
    }

private:
    // Returns null for an index out of range, which callers must test. The pointer leads into
    // m_Profiles and holds as long as this object does.
    const D3D9AdapterProfile* Adapter(UINT adapter) const
    {
        return adapter < m_Profiles.adapters.size() ? &m_Profiles.adapters[adapter] : nullptr;
    }
    // The runtime knows both types; whether the reference rasterizer is installed shows at CreateDevice.
    static bool TypeExists(D3DDEVTYPE type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }
    // Tries three sources in order: the profile's own list, the modes X11 reports for monitor 0,
    // then four fixed modes. The result is therefore never empty.
    static std::vector<D3DDISPLAYMODE> Modes(const D3D9AdapterProfile& profile)
    {
        if (!profile.modes.empty())
            return profile.modes;
        std::vector<D3DDISPLAYMODE> modes;
        X11ModeInfo found[64];
        // Without an X11 display the query is skipped and the count of 0 leads to the fixed modes;
        // with one, at most 64 entries are asked for, the size of the buffer.
        const int count = X11NativeDisplay() != nullptr ? X11QueryMonitorModes(0, found, 64) : 0;
        // An unknown refresh rate, reported as 0, becomes 60.
        for (int i = 0; i < count; ++i)
            modes.push_back({static_cast<UINT>(found[i].width), static_cast<UINT>(found[i].height),
                             static_cast<UINT>(found[i].refreshHz ? found[i].refreshHz : 60), D3DFMT_UNKNOWN});
        if (modes.empty())
            modes = {{640, 480, 60, 0}, {800, 600, 60, 0}, {1024, 768, 60, 0}, {1280, 720, 60, 0}};
        return modes;
    }

    LiveCounter m_Live;
    // A copy taken at construction, so profiles set later reach only runtimes created after that.
    D3D9StandInProfiles m_Profiles;
};
}  // namespace d3d9standin

using namespace d3d9standin;

// Returns null for any other SDK version. The new object starts with one reference, owned by the
// caller, whose single Release destroys it if nothing else holds on.
IDirect3D9* D3D9StandInCreate(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new StandInRuntime();
}

namespace
{
IDirect3D9* CreateExport(UINT sdkVersion)
{
    return D3D9StandInCreate(sdkVersion);
}
}  // namespace

void RegisterD3D9StandIn()
{
    // Static, so the table is still there after this function returns. The 1 passed below is its
    // number of entries and must grow with it.
    static const BuiltinExport kExports[] = {{"Direct3DCreate9", AsBuiltinExport(&CreateExport)}};
    RegisterBuiltinModule("d3d9.dll", kExports, 1);
}
