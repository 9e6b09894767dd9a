/*
 * Drives an OpenVR headset for the engine: it resolves the client library, opens a session and
 * fills a VRDeviceRecord with callbacks that find their state through gOpenVR. ReadPoses takes
 * poses from the compositor, OnEvent copies one pose set into nodesCurrent for GetNode, and
 * SubmitEyes hands the eye textures over. ShutdownOpenVR ends the session but keeps the device
 * object; event 11 deletes the object, after which the render callback does nothing, so shutdown
 * has to come first.
 */
#include "VR/VROpenVRDevice.h"

#include "VR/VRDevice.h"
#include "VR/PluginAPI/OpenVRTypes.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"
#include "GameManagers/NativePluginLoader.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Rotations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

// Named, not anonymous: the device files share a unity batch, and the Oculus file has helpers of the
// same names.
namespace vropenvr
{
const double kDegreesPerRadian = 57.29577951308232;

bool ProjectionFromRaw(int eye, float nearClip, float farClip, float* outMatrix16);

// Nothing here is released by a destructor: whoever opens a session through it must call
// shutdownInternal, as ShutdownOpenVR does for the device and GetGraphicsAdapterId for its local
// copy.
struct OpenVRLibrary
{
    openvr::InitInternalFunc initInternal = nullptr;
    openvr::ShutdownInternalFunc shutdownInternal = nullptr;
    openvr::IsHmdPresentFunc isHmdPresent = nullptr;
    openvr::GetGenericInterfaceFunc getGenericInterface = nullptr;
    openvr::GetErrorTextFunc errorAsSymbol = nullptr;
    openvr::GetErrorTextFunc errorAsDescription = nullptr;
    openvr::ISystem* system = nullptr;
    void* chaperone = nullptr;
    openvr::ICompositor* compositor = nullptr;
    bool loaded = false;
};

// The record belongs to Initialize's caller and is written through this object, so it must outlive
// it.
struct OpenVRDevice
{
    VRDeviceRecord* record = nullptr;
    OpenVRLibrary library;
    char trackingSystemName[128] = {}, modelNumber[128] = {}, renderModelName[128] = {}, serialNumber[128] = {};
    // Addresses of the slots that hold the native textures, not the textures themselves.
    // SubmitEyes reads through them at submission, so a slot must stay valid until
    // DestroyEyeTexture clears it.
    void** eyeNativeTextures[2] = {nullptr, nullptr};
    // SubmitEyes uses the applied scale; a request has no effect on the bounds until event 2
    // copies it over.
    float requestedViewportScale = 1.0f, appliedViewportScale = 1.0f;
    VRNodeRecord nodesCurrent[openvr::kTrackedDeviceCount];
    VRNodeRecord nodesRender[openvr::kTrackedDeviceCount];
    VRNodeRecord nodesGame[openvr::kTrackedDeviceCount];
    int eyeTextureLayoutFlags = 0;
    Mutex lock;  // guards nodesGame

    OpenVRDevice()
    {
        for (VRNodeRecord* nodes : {nodesCurrent, nodesRender, nodesGame})
            for (uint32_t i = 0; i < openvr::kTrackedDeviceCount; ++i)
            {
                std::memset(&nodes[i], 0, sizeof(VRNodeRecord));
                // An all-zero quaternion is no rotation, so w starts at 1. FillEyeNodes writes
                // entries 0 and 1 alone; the rest keep this pose.
                nodes[i].rotation[3] = 1.0f;
            }
    }
};

OpenVRDevice* gOpenVR = nullptr;
// Heap copy of the adapter's LUID; a pointer handed out by GetGraphicsAdapterId dangles once
// FreeAdapterId has run.
uint8_t* gAdapterId = nullptr;
struct HiddenArea
{
    std::vector<float> vertices;
    std::vector<int> indices;
    int indexCount = 0;
};
HiddenArea gHiddenArea[2];

int RendererId()
{
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetRenderer() : -1;
}

void FreeAdapterId()
{
    std::free(gAdapterId);
    gAdapterId = nullptr;
}

void FreeOpenVR()
{
    QORVA_DELETE(gOpenVR, kMemVR);
    gOpenVR = nullptr;
}

const char* ErrorSymbol(const OpenVRLibrary& l, int32_t error) { return l.errorAsSymbol != nullptr ? l.errorAsSymbol(error) : ""; }
const char* ErrorDescription(const OpenVRLibrary& l, int32_t error)
{
    return l.errorAsDescription != nullptr ? l.errorAsDescription(error) : "";
}

// Sets loaded only when all six functions were found, so a failed attempt is repeated in full at
// the next call. A missing symbol does not end the search: one run reports every absent name.
bool LoadOpenVR(OpenVRLibrary& l)
{
    if (l.loaded)
        return true;
    const QorvaStr path = ResolveNativePluginPath("openvr_api");
    void* module = LoadNativePluginModule(path.c_str());
    if (module == nullptr)
        return false;
    bool result = true;
    auto resolve = [&](const char* name) {
        void* symbol = dlsym(module, name);
        if (symbol == nullptr)
        {
            ErrorString(Format("VR: OpenVR could not be loaded: Failed to load symbol %s. This is likely due to an old version of the "
                               "SteamVR package that contains openvr_api.dll. You should update to the latest SteamVR package from "
                               "the Qorva Asset Store.",
                               name));
            result = false;
        }
        return symbol;
    };
    l.initInternal = reinterpret_cast<openvr::InitInternalFunc>(resolve("VR_InitInternal"));
    l.shutdownInternal = reinterpret_cast<openvr::ShutdownInternalFunc>(resolve("VR_ShutdownInternal"));
    l.isHmdPresent = reinterpret_cast<openvr::IsHmdPresentFunc>(resolve("VR_IsHmdPresent"));
    l.getGenericInterface = reinterpret_cast<openvr::GetGenericInterfaceFunc>(resolve("VR_GetGenericInterface"));
    l.errorAsSymbol = reinterpret_cast<openvr::GetErrorTextFunc>(resolve("VR_GetVRInitErrorAsSymbol"));
    l.errorAsDescription = reinterpret_cast<openvr::GetErrorTextFunc>(resolve("VR_GetVRInitErrorAsEnglishDescription"));
    l.loaded = result;
    return result;
}

bool GetSystemInterface(OpenVRLibrary& l)
{
    if (l.system != nullptr)
        return true;
    int32_t error = 0;
    l.initInternal(&error, 1);
    void* system = nullptr;
    // The version string and the openvr::ISystem declaration belong together: calls go through the
    // returned object's virtual table, so changing one alone would reach the wrong functions.
    if (error == 0)
        system = l.getGenericInterface("IVRSystem_012", &error);
    if (system != nullptr && error == 0)
    {
        l.system = static_cast<openvr::ISystem*>(system);
        return true;
    }
    ErrorString(Format("VR: OpenVR Error! OpenVR failed initialization with error code %s: \"%s\"!", ErrorSymbol(l, error),
                       ErrorDescription(l, error)));
    if (system != nullptr)
        l.shutdownInternal();
    l.system = nullptr;
    return false;
}

// Needs the session opened by GetSystemInterface. Failure ends in a warning, and the device can
// still start.
void GetChaperoneInterface(OpenVRLibrary& l)
{
    if (l.chaperone != nullptr)
        return;
    int32_t error = 0;
    l.chaperone = l.getGenericInterface("IVRChaperone_003", &error);
    if (l.chaperone == nullptr || error != 0)
        WarningString(Format("VR: OpenVR Warning! VRChaperone failed initialization with error code %s: \"%s\"!", ErrorSymbol(l, error),
                             ErrorDescription(l, error)));
}

// Required, unlike the chaperone: poses and eye submission both go through it, so StartOpenVR
// fails without it.
bool GetCompositorInterface(OpenVRLibrary& l)
{
    if (l.compositor != nullptr)
        return true;
    int32_t error = 0;
    void* compositor = l.getGenericInterface("IVRCompositor_016", &error);
    if (compositor != nullptr && error == 0)
    {
        l.compositor = static_cast<openvr::ICompositor*>(compositor);
        return true;
    }
    ErrorString(Format("VR: OpenVR ERROR! Compositor failed initialization with error code %s: \"%s\"!", ErrorSymbol(l, error),
                       ErrorDescription(l, error)));
    return false;
}

// The runtime's right-handed 3 x 4 rows as the engine's left-handed matrix: the elements with
// exactly one z index change sign.
Matrix4x4f ConvertMatrix(const openvr::Matrix34& m)
{
    Matrix4x4f out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = m.m[row][column];
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    // Mirrors the z axis on both sides of the transform. Element (2, 2) would change sign twice
    // and is therefore left out. A translation of (1, 2, -3) becomes (1, 2, 3).
    for (const auto& [row, column] : {std::pair{0, 2}, std::pair{1, 2}, std::pair{2, 0}, std::pair{2, 1}, std::pair{2, 3}, std::pair{3, 2}})
        out.Get(row, column) = -out.Get(row, column);
    return out;
}

void FillEyeNodes(const Matrix4x4f& head, VRNodeRecord* nodes)
{
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f eyeMatrix = head;
        eyeMatrix *= ConvertMatrix(gOpenVR->library.system->GetEyeToHeadTransform(eye));
        Quaternionf rotation;
        MatrixToQuaternion(eyeMatrix, rotation);
        VRNodeRecord& node = nodes[eye];
        std::memset(node.name, 0, sizeof(node.name));
        std::strncpy(node.name, eye == 0 ? "HMD1_LeftEye" : "HMD1_RightEye", sizeof(node.name) - 1);
        const Vector3f position = eyeMatrix.GetPosition();
        node.position[0] = position.x, node.position[1] = position.y, node.position[2] = position.z;
        node.rotation[0] = rotation.x, node.rotation[1] = rotation.y, node.rotation[2] = rotation.z, node.rotation[3] = rotation.w;
    }
}

// The head of a pose set: 1.75 up when the headset is not connected, its pose while tracked;
// false (the set is skipped) otherwise.
bool HeadMatrix(const openvr::TrackedDevicePose& pose, Matrix4x4f& head)
{
    if (!pose.deviceIsConnected)
    {
        head.SetTranslate(Vector3f(0.0f, 1.75f, 0.0f));
        return true;
    }
    // A connected headset without tracking yields no matrix; ReadPoses then leaves the last eye
    // nodes as they were instead of moving them to a default place.
    if (pose.trackingResult != 200 && pose.trackingResult != 201)
        return false;
    head = ConvertMatrix(pose.deviceToTracking);
    return true;
}

void ReadPoses()
{
    OpenVRDevice& o = *gOpenVR;
    if (o.library.compositor == nullptr || o.library.system == nullptr)
        return;
    openvr::TrackedDevicePose render[openvr::kTrackedDeviceCount] = {}, game[openvr::kTrackedDeviceCount] = {};
    // Blocks until the compositor lets the next frame begin, so this call paces the thread it runs
    // on.
    o.library.compositor->WaitGetPoses(render, openvr::kTrackedDeviceCount, game, openvr::kTrackedDeviceCount);
    openvr::FrameTiming timing{};
    // The runtime recognises the structure by its size, which must be set before the call.
    timing.size = sizeof(timing);
    if (o.library.compositor->GetFrameTiming(&timing, 0))
    {
        float gpu;
        std::memcpy(&gpu, reinterpret_cast<const uint8_t*>(&timing) + 40, sizeof(gpu));
        o.record->gpuTimeLastFrame = gpu;
    }
    Matrix4x4f head;
    if (HeadMatrix(render[0], head))
        FillEyeNodes(head, o.nodesRender);
    if (HeadMatrix(game[0], head))
    {
        // OnEvent copies the game set under the same lock, so it cannot pick up one eye from this
        // pose and the other from the previous one.
        Mutex::AutoLock guard(o.lock);
        FillEyeNodes(head, o.nodesGame);
    }
}

// Without a system interface the size is 1512 x 1680. Low resources halve both sides, here to 756
// x 840; an odd size loses its last pixel.
void ReadEyeTextureSize()
{
    OpenVRDevice& o = *gOpenVR;
    uint32_t width = 1512, height = 1680;
    if (o.library.system != nullptr)
        o.library.system->GetRecommendedRenderTargetSize(&width, &height);
    if (o.library.compositor != nullptr && o.library.compositor->ShouldAppRenderWithLowResources())
        width /= 2, height /= 2;
    VRDeviceRecord& r = *o.record;
    // Compared before the record is overwritten. Event 4 comes here each time, so an unchanged
    // size must not request a rebuild.
    const bool changed = r.eyeTextureLayouts != 3 || r.eyeTextureWidth != int(width) || r.eyeTextureHeight != int(height) ||
                         r.eyeTextureCount != 1;
    r.eyeTextureLayouts = 3;
    r.eyeTextureWidth = int(width);
    r.eyeTextureHeight = int(height);
    r.eyeTextureCount = 1;
    if (changed)
        if (VRDevice* device = GetVRDevice())
            device->RequestEyeTextureRebuild();
}

void RawTangents(int eye, float& left, float& right, float& top, float& bottom)
{
    // Without a system interface these defaults stand: 45 degrees to each side, so a projection
    // can be computed before the device starts.
    left = -1.0f, right = 1.0f, top = -1.0f, bottom = 1.0f;
    if (gOpenVR != nullptr && gOpenVR->library.system != nullptr)
        gOpenVR->library.system->GetProjectionRaw(eye, &left, &right, &top, &bottom);
}

// Reduces the two eyes' uneven frusta to one symmetric view. The vertical angle is twice the
// largest upward or downward half-angle of either eye, so it covers both.
void ComputeFieldOfView()
{
    float angles[2][4];
    for (int eye = 0; eye < 2; ++eye)
    {
        float t[4];
        RawTangents(eye, t[0], t[1], t[2], t[3]);
        for (int i = 0; i < 4; ++i)
            angles[eye][i] = float(std::atan(std::fabs(t[i])) * kDegreesPerRadian);
    }
    const float fov = std::max(2.0f * std::max(angles[0][2], angles[0][3]), 2.0f * std::max(angles[1][2], angles[1][3]));
    VRDeviceRecord& r = *gOpenVR->record;
    r.fieldOfView = fov;
    // The width comes from the outer angles, the left eye's left and the right eye's right,
    // averaged. Outer tangents of 1.4 and a largest vertical tangent of 1.47 give about 111.5
    // degrees and an aspect of about 0.95.
    r.aspect = float(std::tan((angles[0][0] + angles[1][1]) * 0.5 / kDegreesPerRadian) / std::tan(fov * 0.5 / kDegreesPerRadian));
}

void SubmitEyes()
{
    OpenVRDevice& o = *gOpenVR;
    if (o.library.compositor == nullptr)
        return;
    const float s = o.appliedViewportScale;
    const int renderer = RendererId();
    const bool gl = renderer == 0 || renderer == 8 || renderer == 11 || renderer == 17;
    for (int eye = 0; eye < 2; ++eye)
    {
        openvr::TextureBounds bounds;
        // With flag 2 the eyes share one texture side by side: at scale 0.8 the left eye takes u
        // from 0 to 0.4 and the right from 0.4 to 0.8. In both layouts v runs from the scale down
        // to 0, which flips the image vertically.
        if (o.eyeTextureLayoutFlags & 2)
            bounds = {eye * s * 0.5f, s, eye * s * 0.5f + s * 0.5f, 0.0f};
        else
            bounds = {0.0f, s, s, 0.0f};
        // Flag 1 gives each eye its own texture; otherwise both submissions read the slot recorded
        // for eye 0.
        void** source = (o.eyeTextureLayoutFlags & 1) ? o.eyeNativeTextures[eye] : o.eyeNativeTextures[0];
        openvr::Texture texture{source != nullptr ? *source : nullptr, gl ? 1 : 0, 0};
        o.library.compositor->Submit(eye, &texture, &bounds, 0);
    }
}

void ShutdownOpenVR()
{
    OpenVRDevice& o = *gOpenVR;
    o.record->nativePointer = nullptr;
    // The interfaces die with the session, so their pointers are cleared before it ends. The
    // resolved functions and the loaded mark stay, which lets StartOpenVR open a new session
    // without loading again.
    o.library.system = nullptr;
    o.library.chaperone = nullptr;
    o.library.compositor = nullptr;
    if (o.library.shutdownInternal != nullptr)
        o.library.shutdownInternal();
    FreeAdapterId();
    LogString("OpenVR Shutdown");
}

// The order is fixed: GetSystemInterface opens the session that the other two interfaces need. If
// a system interface is already held, it returns at once and reads neither poses nor meshes again.
bool StartOpenVR()
{
    OpenVRDevice& o = *gOpenVR;
    if (!LoadOpenVR(o.library))
        return false;
    if (o.library.system != nullptr)
        return true;
    const bool system = GetSystemInterface(o.library);
    if (system)
        GetChaperoneInterface(o.library);
    if (!system || !GetCompositorInterface(o.library))
        return false;
    LogString("OpenVR initialized!");
    ReadPoses();
    std::memcpy(o.nodesCurrent, o.nodesRender, sizeof(o.nodesCurrent));
    for (int eye = 0; eye < 2; ++eye)
    {
        const openvr::HiddenAreaMesh mesh = o.library.system->GetHiddenAreaMesh(eye);
        HiddenArea& area = gHiddenArea[eye];
        area = HiddenArea();
        if (mesh.vertices != nullptr && mesh.triangleCount > 0)
        {
            const int n = int(mesh.triangleCount);
            // A triangle has three vertices of two floats, and no vertex is shared, so the indices
            // just count up. Ten triangles give 60 floats and the indices 0 to 29.
            area.vertices.assign(&mesh.vertices[0].v[0], &mesh.vertices[0].v[0] + 6 * size_t(n));
            area.indexCount = 3 * n;
            area.indices.resize(size_t(area.indexCount));
            for (int i = 0; i < area.indexCount; ++i)
                area.indices[size_t(i)] = i;
        }
    }
    return true;
}

// --- record callbacks ---

void OnEvent(int event, unsigned)
{
    if (gOpenVR == nullptr)
        return;
    OpenVRDevice& o = *gOpenVR;
    switch (event)
    {
        case 2:
            o.appliedViewportScale = o.requestedViewportScale;
            std::memcpy(o.nodesCurrent, o.nodesRender, sizeof(o.nodesCurrent));
            break;
        case 4:
        {
            {
                Mutex::AutoLock guard(o.lock);
                std::memcpy(o.nodesCurrent, o.nodesGame, sizeof(o.nodesCurrent));
            }
            // Stands outside the locked block, so the compositor query and a possible rebuild
            // request do not run with the pose lock held.
            ReadEyeTextureSize();
            break;
        }
        case 10:
            if (o.library.compositor != nullptr && o.library.system != nullptr && o.library.compositor->GetTrackingSpace() == 0)
                o.library.system->ResetSeatedZeroPose();
            break;
        case 11:
            FreeAdapterId();
            // The reference o is dead after this call, so nothing that follows may use it.
            FreeOpenVR();
            break;
        default:
            break;
    }
}

void OnRenderEvent(int event, unsigned)
{
    if (gOpenVR == nullptr)
        return;
    // Submission starts once CreateEyeTexture has recorded a layout with flag 1 or 2, and stops
    // when DestroyEyeTexture sets the flags to 0.
    if (event == 2 && (gOpenVR->eyeTextureLayoutFlags & 3) != 0)
        SubmitEyes();
    else if (event == 3)
        ReadPoses();
    else if (event == 7)
        ShutdownOpenVR();
}

bool GetNode(int index, VRNodeRecord* out)
{
    if (gOpenVR == nullptr || index < 0 || index > 2 || out == nullptr)
        return false;
    *out = gOpenVR->nodesCurrent[index];
    return true;
}

// To be called between a successful Initialize and event 11, as it uses gOpenVR directly. Size and
// field of view are refreshed even when no headset is connected.
void RefreshDeviceInfo(VRDeviceRecord* record)
{
    OpenVRDevice& o = *gOpenVR;
    openvr::ISystem* system = o.library.system;
    if (system != nullptr && system->IsTrackedDeviceConnected(0))
    {
        int32_t error = 0;
        system->GetStringTrackedDeviceProperty(0, 1000, o.trackingSystemName, sizeof(o.trackingSystemName), &error);
        system->GetStringTrackedDeviceProperty(0, 1001, o.modelNumber, sizeof(o.modelNumber), &error);
        system->GetStringTrackedDeviceProperty(0, 1003, o.renderModelName, sizeof(o.renderModelName), &error);
        system->GetStringTrackedDeviceProperty(0, 1002, o.serialNumber, sizeof(o.serialNumber), &error);
        // The model keeps 63 bytes and its terminator.
        std::memset(record->model, 0, sizeof(record->model));
        std::memcpy(record->model, o.modelNumber, strnlen(o.modelNumber, sizeof(record->model) - 1));
    }
    ReadEyeTextureSize();
    ComputeFieldOfView();
    record->mirrorRect[0] = 0.15f, record->mirrorRect[1] = 0.15f, record->mirrorRect[2] = 0.7f, record->mirrorRect[3] = 0.7f;
    int32_t error = 0;
    const float rate = system != nullptr ? system->GetFloatTrackedDeviceProperty(0, 2002, &error) : 0.0f;
    // A rate counts only when it is positive and came without an error; in other cases the record
    // gets 90, not 0.
    record->refreshRate = rate > 0.0f && error == 0 ? rate : 90.0f;
}

// Records where the caller keeps the native texture and which layout is in use. It creates no
// texture and returns false for valid and invalid eyes alike.
bool CreateEyeTexture(int eye, int, int layout, void*, int, int, int, bool, void*, void** outNativeTexture)
{
    if (gOpenVR != nullptr && (eye == 0 || eye == 1))
    {
        gOpenVR->eyeNativeTextures[eye] = outNativeTexture;
        gOpenVR->eyeTextureLayoutFlags = layout;
    }
    return false;
}

bool DestroyEyeTexture(int eye, int)
{
    if (gOpenVR != nullptr && (eye == 0 || eye == 1))
    {
        gOpenVR->eyeNativeTextures[eye] = nullptr;
        // The flags are shared, so removing either eye's texture stops submission for both.
        gOpenVR->eyeTextureLayoutFlags = 0;
    }
    return false;
}

bool GetProjectionMatrix(int eye, float nearClip, float farClip, float* outMatrix16)
{
    float matrix[16];
    if (!ProjectionFromRaw(eye, nearClip, farClip, matrix))
        return false;
    std::memcpy(outMatrix16, matrix, sizeof(matrix));
    return true;
}

// The pointers lead into gHiddenArea and stay valid until StartOpenVR refills it. An eye without a
// mesh yields null pointers, a count of 0 and false.
bool GetOcclusionMesh(int eye, const float** vertices, const int** indices, int* indexCount)
{
    if (eye < 0 || eye > 1 || vertices == nullptr || indices == nullptr || indexCount == nullptr)
        return false;
    const HiddenArea& area = gHiddenArea[eye];
    *vertices = area.vertices.empty() ? nullptr : area.vertices.data();
    *indices = area.indices.empty() ? nullptr : area.indices.data();
    *indexCount = area.indexCount;
    return area.indexCount > 0;
}

void SetViewportScale(float scale)
{
    if (gOpenVR != nullptr)
        gOpenVR->requestedViewportScale = scale;
}
bool ProjectionFromRaw(int eye, float nearClip, float farClip, float* outMatrix16)
{
    float left, right, top, bottom;
    if (eye == 2)
    {
        float unused;
        RawTangents(0, left, unused, top, bottom);
        RawTangents(1, unused, right, unused, unused);
    }
    else
        RawTangents(eye, left, right, top, bottom);
    const float epsilon = 1e-6f;
    // Four zero tangents describe a frustum without width or height, which cannot be divided by.
    // The output matrix is then left unwritten.
    if (std::fabs(left) < epsilon && std::fabs(right) < epsilon && std::fabs(top) < epsilon && std::fabs(bottom) < epsilon)
        return false;
    Matrix4x4f m;
    // Tangents are extents at distance 1, so the near distance scales them to the near plane: a
    // tangent of 1.4 with a near clip of 0.1 gives 0.14.
    m.SetFrustum(left * nearClip, right * nearClip, bottom * nearClip, top * nearClip, nearClip, farClip);
    std::memcpy(outMatrix16, m.GetPtr(), 16 * sizeof(float));
    return true;
}

bool Initialize(VRDeviceRecord* record)
{
    if (RendererId() != kGfxRendererD3D11)
        return false;
    if (gOpenVR == nullptr)
        gOpenVR = QORVA_NEW(OpenVRDevice, kMemVR)();
    gOpenVR->record = record;
    if (!StartOpenVR())
    {
        FreeAdapterId();
        FreeOpenVR();
        return false;
    }
    // Filled in only after the runtime has started, so a failed start installs no callbacks that
    // would outlast the deleted device.
    VRDeviceRecord& r = *record;
    r.mirrorMode = 1;
    r.controlsPresentation = 1;
    r.frameSyncMode = 2;
    r.gpuFlushMode = 2;
    r.hasTrackedNodes = 1;
    r.drivesFieldOfView = 1;
    r.drivesAspect = 1;
    r.drivesStereoSeparation = 1;
    r.useMirrorRect = 1;
    // StartOpenVR has already called ReadPoses, which may have stored a GPU time; the record
    // starts from 0 regardless.
    r.gpuTimeLastFrame = 0.0f;
    r.nativePointer = gOpenVR->library.system;
    r.onEvent = OnEvent;
    r.onRenderEvent = OnRenderEvent;
    r.getNode = GetNode;
    r.refreshDeviceInfo = RefreshDeviceInfo;
    r.createEyeTexture = CreateEyeTexture;
    r.destroyEyeTexture = DestroyEyeTexture;
    r.getProjectionMatrix = GetProjectionMatrix;
    r.getOcclusionMesh = GetOcclusionMesh;
    r.setViewportScale = SetViewportScale;
    // The compositor's frames come first: the device's GPU work gets the highest priority.
    if (ID3D11Device* device = GetD3D11Device())
    {
        IDXGIDevice* dxgi = nullptr;
        if (device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi)) == S_OK && dxgi != nullptr)
        {
            dxgi->SetGPUThreadPriority(7);
            dxgi->Release();
        }
    }
    return true;
}

// Answers from the running session alone: before Initialize and after shutdown it is false even
// with a headset plugged in.
bool IsPresent()
{
    return gOpenVR != nullptr && gOpenVR->library.system != nullptr && gOpenVR->library.system->IsTrackedDeviceConnected(0);
}

// Opens a short session of its own to ask which adapter the headset uses, copies that adapter's
// LUID and closes the session again. The copy is cached and stays owned here; when no adapter was
// found the result is null and the next call asks again.
const void* GetGraphicsAdapterId()
{
    if (gAdapterId != nullptr)
        return gAdapterId;
    OpenVRLibrary library;
    if (!LoadOpenVR(library) || !GetSystemInterface(library))
        return nullptr;
    int32_t adapterIndex = -1;
    library.system->GetDXGIOutputInfo(&adapterIndex);
    if (adapterIndex >= 0)
        if (IDXGIAdapter* adapter = GetDXGIAdapterByIndex(adapterIndex))
        {
            DXGI_ADAPTER_DESC desc{};
            if (adapter->GetDesc(&desc) >= 0)
            {
                gAdapterId = static_cast<uint8_t*>(std::malloc(sizeof(desc.AdapterLuid)));
                std::memcpy(gAdapterId, &desc.AdapterLuid, sizeof(desc.AdapterLuid));
            }
            adapter->Release();
        }
    library.shutdownInternal();
    return gAdapterId;
}
}  // namespace vropenvr

bool OpenVRInitialize(VRDeviceRecord* record) { return vropenvr::Initialize(record); }
bool OpenVRIsPresent() { return vropenvr::IsPresent(); }
const void* OpenVRGetGraphicsAdapterId() { return vropenvr::GetGraphicsAdapterId(); }
bool OpenVRProjectionFromRaw(int eye, float nearClip, float farClip, float* outMatrix16)
{
    return vropenvr::ProjectionFromRaw(eye, nearClip, farClip, outMatrix16);
}
