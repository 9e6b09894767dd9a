#include "Platform/Direct3D9/D3D9StandIn.h"
#include "Platform/Direct3D9/D3D9StandInDevice.h"

// ---------------------------------------------------------------------------------------------
// Profiles, scripts and the log

namespace d3d9standin
{
std::mutex gMutex;
// Null until the profiles are first asked for or set.
std::unique_ptr<D3D9StandInProfiles> gProfiles;
D3D9LossScript gLossScript;
// True once the script is settled, by the environment or by SetD3D9LossScript.
bool gLossScriptFromEnvironment = false;
int gQueryDelay = 0;
D3D9StandInLog gLog;
D3D9PresentedPicture gPicture;
std::atomic<int> gLiveObjects{0};
// Keyed by address, which a later object may get again, so a destroyed object's entry has to be
// erased with ForgetName.
std::map<const void*, std::string> gNames;
// The default-pool buffers alive, which a Reset's refusal names.
std::set<const void*> gDefaultPoolBuffers;
// One counter serves all kinds: a vertex buffer and then an index buffer become vb#1 and ib#2.
int gNextName = 1;

// Does no formatting unless recording is on. A line longer than 511 characters is cut.
void Record(const char* format, ...)
{
    if (!gLog.recording)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // A long-running player keeps the recent calls only.
    if (gLog.calls.size() >= kMaxLoggedCalls)
        gLog.calls.erase(gLog.calls.begin(), gLog.calls.begin() + kMaxLoggedCalls / 2);
    gLog.calls.emplace_back(line);
}

// Keeps the error even when call recording is off.
HRESULT Refuse(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gLog.errors.emplace_back(line);
    DXGIStandInTrace("error: %s", line);
    return D3DERR_INVALIDCALL;
}

// An object without a name gets one on first sight and keeps it. The returned text belongs to the
// map entry, so it is good only until that object is renamed or forgotten.
const char* Name(const void* object)
{
    if (object == nullptr)
        return "null";
    auto it = gNames.find(object);
    if (it == gNames.end())
        it = gNames.emplace(object, "object#" + std::to_string(gNextName++)).first;
    return it->second.c_str();
}

void SetName(const void* object, const char* kind)
{
    gNames[object] = std::string(kind) + "#" + std::to_string(gNextName++);
}

void ForgetName(const void* object)
{
    gNames.erase(object);
}

const D3D9LossScript& LossScript()
{
    if (!gLossScriptFromEnvironment)
    {
        // Set before the variable is read, so a missing or bad value isn't looked up again on the
        // next call.
        gLossScriptFromEnvironment = true;
        if (const char* text = std::getenv("QORVA_D3D9_LOSE_AT_PRESENT"))
        {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            // The text must be a number to its last character, from 1 to 999999: 12 is taken,
            // while 12x and 0 leave the script as it was.
            if (end != text && *end == 0 && value > 0 && value < 1000000)
                gLossScript.lostAtPresent = static_cast<int>(value);
        }
    }
    return gLossScript;
}
}  // namespace d3d9standin

using namespace d3d9standin;

D3DCAPS9 MakeDefaultD3D9Caps()
{
    // Starts from zero, so a capability not set below reads as absent.
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS | D3DPMISCCAPS_SEPARATEALPHABLEND |
                             D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST |
                      D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    caps.SrcBlendCaps = 0x3FFF;
    caps.DestBlendCaps = 0x3FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 16;
    caps.StencilCaps = D3DSTENCILCAPS_TWOSIDED;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 4;
    caps.DeclTypes = D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    caps.MaxVertexShaderConst = 256;
    return caps;
}

namespace
{
// The caller must hold gMutex, which is not taken here. Without profiles it makes one adapter with
// the default caps.
D3D9StandInProfiles& ProfilesLocked()
{
    if (!gProfiles)
    {
        gProfiles = std::make_unique<D3D9StandInProfiles>();
        D3D9AdapterProfile adapter;
        adapter.caps = MakeDefaultD3D9Caps();
        gProfiles->adapters.push_back(adapter);
    }
    return *gProfiles;
}
}  // namespace

// The reference holds until SetD3D9StandInProfiles or ResetD3D9StandIn replaces the profiles, not
// just while the lock is held.
const D3D9StandInProfiles& GetD3D9StandInProfiles()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return ProfilesLocked();
}

void SetD3D9StandInProfiles(const D3D9StandInProfiles& profiles)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Takes a copy. A list without adapters stays empty, since the default adapter is made only
    // when there are no profiles at all.
    gProfiles = std::make_unique<D3D9StandInProfiles>(profiles);
}

void SetD3D9LossScript(const D3D9LossScript& script)
{
    // Keeps a later LossScript call from overwriting this script with the environment's value.
    gLossScriptFromEnvironment = true;
    gLossScript = script;
}

void SetD3D9QueryDelay(int answers)
{
    gQueryDelay = answers;
}

D3D9StandInLog& GetD3D9StandInLog()
{
    return gLog;
}

void ResetD3D9StandInLog()
{
    // Clearing the log must not switch recording off, so the flag is carried over.
    const bool recording = gLog.recording;
    gLog = D3D9StandInLog();
    gLog.recording = recording;
}

// Counts only the lines still kept: Record drops the older half when the log is full.
int CountD3D9StandInCalls(const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : gLog.calls)
        count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

int GetD3D9StandInLiveObjects()
{
    return gLiveObjects.load();
}

// Asking about an unknown object gives it a name and uses up a number.
std::string D3D9StandInName(const void* object)
{
    return Name(object);
}

const uint8_t* GetD3D9StandInSurfaceBytes(IDirect3DSurface9* surface, UINT* pitch)
{
    if (surface == nullptr)
        return nullptr;
    Image& image = static_cast<StandInSurface*>(surface)->GetImage();
    if (pitch != nullptr)
        *pitch = image.pitch;
    return image.bytes.empty() ? nullptr : image.bytes.data();
}

namespace
{
// Looks the name up without adding one, unlike Name. The kind is passed with its # so that it
// matches whole.
bool NamedAs(const void* object, const char* kind)
{
    auto it = gNames.find(object);
    return it != gNames.end() && it->second.compare(0, std::strlen(kind), kind) == 0;
}
}  // namespace

const uint8_t* GetD3D9StandInBufferBytes(const void* buffer, UINT* size)
{
    const std::vector<uint8_t>* bytes = nullptr;
    // The cast goes back through the interface first, because a void pointer must return to the
    // type it came from. Callers must therefore pass the interface pointer.
    if (NamedAs(buffer, "vb#"))
        bytes = &static_cast<const StandInVertexBuffer*>(static_cast<const IDirect3DVertexBuffer9*>(buffer))->Bytes();
    else if (NamedAs(buffer, "ib#"))
        bytes = &static_cast<const StandInIndexBuffer*>(static_cast<const IDirect3DIndexBuffer9*>(buffer))->Bytes();
    if (bytes == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = static_cast<UINT>(bytes->size());
    return bytes->data();
}

std::vector<D3DVERTEXELEMENT9> GetD3D9StandInDeclaration(const void* declaration)
{
    if (!NamedAs(declaration, "decl#"))
        return {};
    return static_cast<const StandInDeclaration*>(static_cast<const IDirect3DVertexDeclaration9*>(declaration))->Elements();
}

std::vector<float> GetD3D9StandInConstants(IDirect3DDevice9* device, int stage, UINT start, UINT count)
{
    // Stage 1 has 256 registers, any other value 224. Each register is four floats, so start 2 and
    // count 3 give 12 floats from index 8.
    const UINT limit = stage == 1 ? 256 : 224;
    if (device == nullptr || start + count > limit)
        return {};
    const float* values = static_cast<StandInDevice*>(device)->FloatConstants(stage) + size_t(start) * 4;
    return std::vector<float>(values, values + size_t(count) * 4);
}

const D3D9PresentedPicture& GetD3D9LastPresentedPicture()
{
    return gPicture;
}

// Names, their counter and the count of live objects are left as they are, so objects still alive
// keep their names.
void ResetD3D9StandIn()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gProfiles.reset();
    }
    gLossScript = D3D9LossScript();
    // Lets the next LossScript call read the environment again.
    gLossScriptFromEnvironment = false;
    gQueryDelay = 0;
    ResetD3D9StandInLog();
    gPicture = D3D9PresentedPicture();
}
