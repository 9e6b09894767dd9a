// The "Oculus" device over the runtime plug-in "OVRPlugin": loading after the signature test, the
// record it fills, and the record's callbacks, each a call of the runtime's entry points.
#include "VR/VROculusDevice.h"

#include "VR/VRDevice.h"
#include "VR/VRPluginSignature.h"
#include "VR/VRSplashScreen.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/NativePluginLoader.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/InputManager.h"
#include "Input/JoystickNameRegistry.h"
#include "Input/KeyCodes.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const char kRemoteName[] = "Oculus Remote";

// State of the running runtime, reachable only through gOculus. It lives from OculusInitialize
// until a failed start or event 11, and the record callbacks test gOculus because they may be
// called outside that span. The record is borrowed: FreeOculus does not delete it.
struct OculusDevice
{
    VRDeviceRecord* record = nullptr;
    OVRPluginFunctions functions{};
    int rendererId = 0;
    float eyeTextureScale = 1.0f;
    float viewportScale = 1.0f;
    bool glesMode = false;
    // Set by event 8, which puts the viewport scale at 1 for the moment; the next event 0 restores
    // the stored scale and clears this.
    bool viewportScalePending = false;
    InputManager* inputManager = nullptr;
    uint32_t lastRemoteButtons = 0;
    // The registry's index plus one, as the input manager calls here expect; -1 until the remote
    // is first found.
    int remoteJoystick = -1;
};
OculusDevice* gOculus = nullptr;

// Ties an exported symbol name to the byte offset of its slot, so that one loop can fill a table
// whose fields all have different function types.
struct EntryName
{
    int index;
    const char* name;
    size_t offset;
};
// Built from the same list that declares the fields of OVRPluginFunctions, so names, offsets and
// fields cannot drift apart.
const EntryName kEntries[] = {
#define OVRP_ENTRY(index, type, name) {index, #name, offsetof(OVRPluginFunctions, name)},
#include "VR/VROculusEntries.def"
};

// Views a function pointer slot as void*, which relies on both having the same size, as dlsym
// itself does on POSIX.
void*& EntryAt(OVRPluginFunctions& table, size_t offset)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(&table) + offset);
}

float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

// Levels up to 1 go to stdout and higher ones to stderr. A null message prints as an empty string,
// and no newline is added.
void RuntimeLog(int level, const char* message)
{
    std::fprintf(level <= 1 ? stdout : stderr, "%s", message != nullptr ? message : "");
    std::fflush(level <= 1 ? stdout : stderr);
}

// Gives -1 without a graphics device, which OculusRenderingApi turns into no API, so that
// StartOculus fails.
int RendererId()
{
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetRenderer() : -1;
}

// Needs a live gOculus. The scale is stored as given and only the value handed to the runtime is
// clamped: 1.5 is kept as 1.5 but sent as 1.0.
void ApplyViewportScale(float scale)
{
    OculusDevice& o = *gOculus;
    o.viewportScale = scale;
    o.functions.ovrp_SetEyeTextureScale(Clamp(o.eyeTextureScale, 0.01f, 4.0f));
    o.functions.ovrp_SetEyeViewportScale(Clamp(scale, 0.01f, 1.0f));
}

// Takes the left eye's frustum for both the field of view and the aspect. Angles arrive in
// radians: a fovY of pi/2 gives 0.25 * 360 = 90 degrees, and an equal fovX gives an aspect of 1.
// If the runtime has no frustum, the record keeps its earlier values.
void ComputeFrustum()
{
    OVRPFrustum frustum{};
    if (gOculus->functions.ovrp_GetNodeFrustum(kOVRPNodeLeftEye, &frustum) != 1)
        return;
    const float h = frustum.fovX, v = frustum.fovY;
    gOculus->record->fieldOfView = v * 0.5f / float(M_PI) * 360.0f;
    gOculus->record->aspect = std::tan(h * 0.5f) / std::tan(v * 0.5f);
}

// Writes the key twice, for the remote's own joystick number and for joystick 0, so bindings to
// either one see the button. UpdateRemote must have set inputManager and remoteJoystick before.
void SetRemoteButton(int button, bool down)
{
    InputManager* input = gOculus->inputManager;
    input->SetKeyState(JoystickButtonToKey(gOculus->remoteJoystick, button), down);
    input->SetKeyState(JoystickButtonToKey(0, button), down);
}

// Turns the remote's button bits into joystick input, writing only what changed since the last
// call. With 0x100000 before and 0x300000 now, the XOR leaves 0x200000, so only button 1 is
// written and button 0 is left alone.
void UpdateRemote()
{
    OculusDevice& o = *gOculus;
    JoystickNameRegistry* names = GetJoystickNameRegistryPtr();
    InputManager* input = GetInputManagerPtr();
    if (names == nullptr || input == nullptr)
        return;
    // The first time the remote's name joins the joysticks; later its place is looked up.
    const int index = names->GetJoystickIndex(kRemoteName, o.inputManager == nullptr);
    // Stored for SetRemoteButton; being non-null, it also tells later calls not to add the name
    // again.
    o.inputManager = input;
    if (index < 0)
        return;
    o.remoteJoystick = index + 1;
    OVRPControllerState state{};
    o.functions.ovrp_GetInputState(4, &state);
    const uint32_t bits = state.buttons, changed = bits ^ o.lastRemoteButtons;
    if (changed == 0)
        return;
    const int row = o.remoteJoystick;
    if (changed & 0x200000u)
        SetRemoteButton(1, (bits & 0x200000u) != 0);
    if (changed & 0x100000u)
        SetRemoteButton(0, (bits & 0x100000u) != 0);
    if (changed & 0x10000u)
        input->SetJoystickPosition(row, 7, (bits & 0x10000u) ? 1.0f : 0.0f);
    if (changed & 0x20000u)
        input->SetJoystickPosition(row, 7, (bits & 0x20000u) ? -1.0f : 0.0f);
    if (changed & 0x80000u)
        input->SetJoystickPosition(row, 6, (bits & 0x80000u) ? 1.0f : 0.0f);
    if (changed & 0x40000u)
        input->SetJoystickPosition(row, 6, (bits & 0x40000u) ? -1.0f : 0.0f);
    // Reached only after the changes were passed on, so an early return above does not lose a
    // change.
    o.lastRemoteButtons = bits;
}

void FreeOculus()
{
    QORVA_DELETE(gOculus, kMemVR);
    gOculus = nullptr;
}

// --- record callbacks ---

void OnEvent(int event, unsigned data)
{
    if (gOculus == nullptr)
        return;
    OVRPluginFunctions& f = gOculus->functions;
    switch (event)
    {
        case 0:
            UpdateRemote();
            // Runs before ovrp_Update, so the restored scale is in force for that update.
            if (gOculus->viewportScalePending)
            {
                ApplyViewportScale(gOculus->viewportScale);
                gOculus->viewportScalePending = false;
            }
            f.ovrp_Update(static_cast<int>(data));
            // In GLES mode the frustum is read again on each event 0; otherwise only
            // RefreshDeviceInfo reads it.
            if (gOculus->glesMode)
                ComputeFrustum();
            break;
        case 2: f.ovrp_Update(static_cast<int>(data)); break;
        case 8:
        {
            // The event's unsigned payload carries the bits of a float, so it is copied bytewise;
            // a numeric conversion would give a different value.
            float scale;
            std::memcpy(&scale, &data, sizeof(scale));
            gOculus->eyeTextureScale = scale;
            f.ovrp_SetEyeViewportScale(1.0f);
            f.ovrp_SetEyeTextureScale(Clamp(scale, 0.01f, 4.0f));
            gOculus->viewportScalePending = true;
            break;
        }
        case 10: f.ovrp_RecenterTrackingOrigin(0); break;
        // Shutdown must come before FreeOculus, because the function table is part of the freed
        // object. After that f dangles and must not be used.
        case 11:
            f.ovrp_Shutdown();
            FreeOculus();
            break;
        default: break;
    }
}

void OnRenderEvent(int event, unsigned data)
{
    if (gOculus == nullptr)
        return;
    OVRPluginFunctions& f = gOculus->functions;
    switch (event)
    {
        case 0: f.ovrp_BeginFrame(static_cast<int>(data)); break;
        case 1: f.ovrp_EndEye(static_cast<int>(data)); break;
        case 2: f.ovrp_EndFrame(static_cast<int>(data)); break;
        case 4: f.ovrp_SetupDistortionWindow(); break;
        case 5: f.ovrp_DestroyDistortionWindow(); break;
        // The payload selects the direction: non-zero destroys the distortion window, zero sets it
        // up.
        case 6:
            if (data != 0)
                f.ovrp_DestroyDistortionWindow();
            else
                f.ovrp_SetupDistortionWindow();
            break;
        default: break;
    }
}

void RefreshDeviceInfo(VRDeviceRecord* record)
{
    if (gOculus == nullptr)
        return;
    OVRPluginFunctions& f = gOculus->functions;
    // At most 63 bytes of the name and its terminator fit the record's 64.
    std::memset(record->model, 0, sizeof(record->model));
    if (const char* product = f.ovrp_GetSystemProductName())
        std::strncpy(record->model, product, sizeof(record->model) - 1);
    ComputeFrustum();
    // One 64-bit value holds both sizes, width in the low half and height in the high half:
    // 0x0000064000000540 is 1344 wide and 1600 high.
    const uint64_t size = f.ovrp_GetEyeTextureSize(0);
    // The value 1 is kVRLayoutSeparate: one texture per eye is the only layout offered.
    record->eyeTextureLayouts = 1;
    record->eyeTextureWidth = static_cast<int>(static_cast<uint32_t>(size & 0xFFFFFFFFu));
    record->eyeTextureHeight = static_cast<int>(static_cast<uint32_t>(size >> 32));
    record->eyeTextureCount = f.ovrp_GetEyeTextureStageCount();
    OVRPRect rect{};
    // The mirror rectangle is stored as fractions of the eye texture: an x of 336 on a width of
    // 1344 becomes 0.25. The size tests prevent a division by zero; if any condition fails, the
    // record's mirror fields stay as they were.
    if (f.ovrp_GetEyePreviewRect != nullptr && f.ovrp_GetEyePreviewRect(0, &rect) != 0 && record->eyeTextureWidth > 0 &&
        record->eyeTextureHeight > 0)
    {
        const float w = float(record->eyeTextureWidth), h = float(record->eyeTextureHeight);
        record->useMirrorRect = 1;
        record->mirrorRect[0] = rect.x / w;
        record->mirrorRect[1] = rect.y / h;
        record->mirrorRect[2] = rect.w / w;
        record->mirrorRect[3] = rect.h / h;
    }
}

// Runtime poses are right-handed: the engine takes (x, y, -z) and (-x, -y, z, w).
bool GetNode(int index, VRNodeRecord* out)
{
    // The caller's index is a position in this table, not a runtime node id. The bound of 5 in the
    // test below must follow the number of rows.
    static const struct
    {
        const char* name;
        int node;
    } kNodes[] = {{"HMD1_LeftEye", kOVRPNodeLeftEye},     {"HMD1_RightEye", kOVRPNodeRightEye}, {"Left Hand", kOVRPNodeLeftHand},
                  {"Right Hand", kOVRPNodeRightHand}, {"Default Tracker", kOVRPNodeTracker}};
    if (gOculus == nullptr || index < 0 || index >= 5)
        return false;
    OVRPPose pose{};
    // Starts from the identity rotation, so a pose the runtime leaves untouched is still a valid
    // quaternion.
    pose.orientation.w = 1.0f;
    gOculus->functions.ovrp_GetNodePose(kNodes[index].node, &pose);
    // Clearing the record first also terminates the name, since strncpy may fill all but the last
    // byte.
    std::memset(out, 0, sizeof(*out));
    std::strncpy(out->name, kNodes[index].name, sizeof(out->name) - 1);
    out->position[0] = pose.position.x;
    out->position[1] = pose.position.y;
    out->position[2] = -pose.position.z;
    // Mirroring z reverses turns about x and y but not about z, hence two negated components here.
    out->rotation[0] = -pose.orientation.x;
    out->rotation[1] = -pose.orientation.y;
    out->rotation[2] = pose.orientation.z;
    out->rotation[3] = pose.orientation.w;
    return true;
}

bool CreateEyeTexture(int eye, int stage, int, void* nativeDevice, int width, int height, int samples, bool sRGB, void*,
                      void** outNativeTexture)
{
    return gOculus != nullptr &&
           gOculus->functions.ovrp_SetupEyeTexture(eye, stage, nativeDevice, height, width, samples, sRGB ? 1 : 0, outNativeTexture) != 0;
}

bool DestroyEyeTexture(int eye, int stage) { return gOculus != nullptr && gOculus->functions.ovrp_DestroyEyeTexture(eye, stage) != 0; }
// Without a running device, focus counts as missing, whereas the quit and recreate questions
// answer no.
bool LacksFocus() { return gOculus == nullptr || gOculus->functions.ovrp_GetAppHasVrFocus() != 1; }
bool ShouldQuit() { return gOculus != nullptr && gOculus->functions.ovrp_GetAppShouldQuit() != 0; }
bool ShouldRecreate() { return gOculus != nullptr && gOculus->functions.ovrp_GetAppShouldRecreateDistortionWindow() != 0; }

bool GetOcclusionMesh(int eye, const float** vertices, const int** indices, int* count)
{
    *vertices = nullptr;
    *indices = nullptr;
    *count = 0;
    if (gOculus == nullptr || gOculus->functions.ovrp_GetEyeOcclusionMesh == nullptr)
        return false;
    return gOculus->functions.ovrp_GetEyeOcclusionMesh(eye, vertices, indices, count) == 1;
}

// Unlike event 8, this reaches the runtime at once and does not wait for the next event 0.
void SetViewportScale(float scale)
{
    if (gOculus != nullptr)
        ApplyViewportScale(scale);
}

bool ShowSplashOverlay(void* texture, const float* position, const float* size)
{
    // The overlay entry may be null even after a successful load, so it is tested before use.
    // False tells the caller that no overlay was shown.
    if (gOculus == nullptr || gOculus->functions.ovrp_SetOverlayQuad3 == nullptr)
        return false;
    Texture* t = static_cast<Texture*>(texture);
    GfxDevice* device = GetMainGfxDevice();
    void* native = t != nullptr && device != nullptr ? reinterpret_cast<void*>(device->GetNativeTexturePointer(t->GetTextureID())) : nullptr;
    OVRPPose pose{};
    pose.orientation.w = 1.0f;
    // Same change of handedness as in GetNode: z is negated on the way to the runtime.
    pose.position = {position[0], position[1], -position[2]};
    gOculus->functions.ovrp_SetOverlayQuad3(0x40000001u, native, nullptr, nullptr, pose, OVRPVector3{size[0], size[1], size[2]}, 0);
    return true;
}

void HideSplashOverlay()
{
    if (gOculus == nullptr || gOculus->functions.ovrp_SetOverlayQuad3 == nullptr)
        return;
    OVRPPose identity{};
    identity.orientation.w = 1.0f;
    gOculus->functions.ovrp_SetOverlayQuad3(0x40000000u, nullptr, nullptr, nullptr, identity, OVRPVector3{0, 0, 0}, 0);
}

// Loads the runtime, starts it and fills the record; gOculus must exist. The functions have to be
// loaded before the first call through the table, and OculusInitialize frees the state when this
// returns false.
bool StartOculus()
{
    OculusDevice& o = *gOculus;
    const int api = OculusRenderingApi(o.rendererId);
    o.glesMode = api == kOVRPApiOpenGLES;
    if (!LoadOVRPlugin(o.functions))
        return false;
    OVRPluginFunctions& f = o.functions;
    if (o.glesMode)
        f.ovrp_PreInitialize();
    if (api == kOVRPApiNone)
        return false;
    f.ovrp_Initialize(api, RuntimeLog);
    // Each setting must answer exactly 1; the first that does not ends the start. Textures are
    // flagged as flipped for every API but OpenGL.
    if (f.ovrp_SetEyeTextureScale(Clamp(o.eyeTextureScale, 0.01f, 4.0f)) != 1 ||
        f.ovrp_SetEyeViewportScale(Clamp(o.viewportScale, 0.01f, 1.0f)) != 1 ||
        f.ovrp_SetEyeTextureFlippedY(api != kOVRPApiOpenGL ? 1 : 0) != 1)
        return false;
    // The record is filled only after the last step that can fail, so a failed start leaves no
    // callbacks in it.
    VRDeviceRecord& r = *o.record;
    r.controlsPresentation = 1;
    r.frameSyncMode = 2;
    r.gpuFlushMode = 1;
    r.hasTrackedNodes = 1;
    r.drivesFieldOfView = 1;
    r.drivesAspect = 1;
    r.drivesStereoSeparation = 1;
    r.mirrorMode = o.glesMode ? 0 : 1;
    r.nativePointer = f.ovrp_GetNativeSDKPointer();
    r.onEvent = OnEvent;
    r.onRenderEvent = OnRenderEvent;
    r.getNode = GetNode;
    r.refreshDeviceInfo = RefreshDeviceInfo;
    r.createEyeTexture = CreateEyeTexture;
    r.destroyEyeTexture = DestroyEyeTexture;
    r.lacksFocus = LacksFocus;
    r.shouldQuit = ShouldQuit;
    r.shouldRecreate = ShouldRecreate;
    r.getOcclusionMesh = GetOcclusionMesh;
    r.setViewportScale = SetViewportScale;
    r.showSplashOverlay = ShowSplashOverlay;
    r.hideSplashOverlay = HideSplashOverlay;
    // The Oculus splash: 4.5 seconds at 1 unit, grey, head tracked, the first scene loaded behind it.
    if (VRDevice* device = GetVRDevice())
        device->SetSplashFactory(MakeDefaultVRSplash);
    f.ovrp_Update(0);
    return true;
}
}  // namespace

// Several engine renderers share one runtime API, for example 0 and 17. An id not listed,
// including the -1 of RendererId, gives none.
int OculusRenderingApi(int renderer)
{
    switch (renderer)
    {
        case 0:
        case 17: return kOVRPApiOpenGL;
        case 1: return kOVRPApiD3D9;
        case 2: return kOVRPApiD3D11;
        case 8:
        case 11: return kOVRPApiOpenGLES;
        case 18: return kOVRPApiD3D12;
        default: return kOVRPApiNone;
    }
}

bool LoadOVRPlugin(OVRPluginFunctions& table)
{
    if (table.loaded)
        return true;
    const QorvaStr path = ResolveNativePluginPath("OVRPlugin");
    int file = -1;
    if (!VerifyPluginSignature(path.c_str(), &file))
    {
        ErrorString("Security error. This plugin is invalid!\n");
        return false;
    }
    // The file that was tested is the one loaded, whatever the path names by now. The loader knows
    // a library by the name it was opened with, so each load takes a descriptor number of its own.
    static std::atomic<int> loads{0};
    // F_DUPFD_CLOEXEC takes the lowest free number from the given minimum up: 256 for the first
    // load, 257 for the second, so the path differs even though earlier numbers were closed again.
    // If duplication fails, the tested descriptor itself is used.
    const int unique = fcntl(file, F_DUPFD_CLOEXEC, 256 + loads.fetch_add(1));
    const QorvaStr opened = Format("/proc/self/fd/%d", unique >= 0 ? unique : file);
    void* module = LoadNativePluginModule(opened.c_str());
    // The loader keeps its own mapping of the library, so both descriptors can be closed after the
    // load.
    if (unique >= 0)
        close(unique);
    close(file);
    if (module == nullptr)
        return false;
    bool result = true;
    // Goes on after a missing symbol, so one attempt warns about every missing entry. Entry 58
    // alone may be missing without failing the load; its slot is then null.
    for (const EntryName& entry : kEntries)
    {
        void* symbol = dlsym(module, entry.name);
        EntryAt(table, entry.offset) = symbol;
        if (symbol == nullptr && entry.index != 58)
        {
            WarningString(Format("VR: Oculus could not be loaded: Failed to load symbol %s.", entry.name));
            result = false;
        }
    }
    // Set only when the required entries were all found, so a partly filled table is loaded again
    // on the next call.
    table.loaded = result;
    return result;
}

bool OculusInitialize(VRDeviceRecord* record)
{
    const int renderer = RendererId();
    if (gOculus == nullptr)
    {
        gOculus = QORVA_NEW(OculusDevice, kMemVR)();
        gOculus->record = record;
        gOculus->rendererId = renderer;
    }
    if (!StartOculus())
    {
        FreeOculus();
        return false;
    }
    return true;
}

// What is asked depends on the state: in GLES mode a live device is always present; an initialised
// runtime is asked for the head node; before that, the result of ovrp_PreInitialize decides.
bool OculusIsPresent()
{
    if (gOculus == nullptr)
        return false;
    if (gOculus->glesMode)
        return true;
    OVRPluginFunctions& f = gOculus->functions;
    if (f.ovrp_GetInitialized() == 1)
        return f.ovrp_GetNodePresent(kOVRPNodeHead) == 1;
    return f.ovrp_PreInitialize() == 1;
}

const void* OculusGetGraphicsAdapterId()
{
    // Uses a table of its own because the Direct3D 11 back end may ask before Initialize has
    // created gOculus. The result points to the runtime's memory, not into this table, and the
    // caller copies it.
    OVRPluginFunctions table{};
    if (!LoadOVRPlugin(table) || table.ovrp_GetDisplayAdapterId == nullptr || table.ovrp_PreInitialize() == 0)
        return nullptr;
    return table.ovrp_GetDisplayAdapterId();
}

const void* OculusGetAudioOutputId()
{
    return gOculus != nullptr && gOculus->functions.ovrp_GetAudioOutId != nullptr ? gOculus->functions.ovrp_GetAudioOutId() : nullptr;
}

const void* OculusGetAudioInputId()
{
    return gOculus != nullptr && gOculus->functions.ovrp_GetAudioInId != nullptr ? gOculus->functions.ovrp_GetAudioInId() : nullptr;
}

// The pointer leads into gOculus, so it must not be kept past event 11 or a failed start.
const OVRPluginFunctions* GetOculusFunctions() { return gOculus != nullptr ? &gOculus->functions : nullptr; }
