// An OpenVR client library "openvr_api" of our own for the tests: the six entry points and the
// system, chaperone and compositor interfaces (the engine's own tables of them), every call
// written as one line to the log file that QORVA_FAKE_OPENVR_LOG names. What it answers comes from
// the script file that QORVA_FAKE_OPENVR_SCRIPT names, read at VR_InitInternal and at every
// WaitGetPoses (one "key values..." a line):
//   initerror <n>, systemerror <n>, compositorerror <n>, chaperoneerror <n> (errors of the calls),
//   connected 0|1 (the headset), size <w> <h> (recommended), lowres 0|1, trackingspace <n>,
//   raw <eye> <left> <right> <top> <bottom>, eyetohead <eye> <x> <y> <z>,
//   pose <result> <x> <y> <z> (the headset's tracking result and position, runtime space),
//   hidden <eye> <triangles>, adapter <index>, model <text>, refresh <hz>, gputime <ms>,
//   describe 1 (each submitted Direct3D 11 texture's size and format follow its Submit line: the
//   handles are then the engine's real textures).
// Built without FAKE_OPENVR_WITH_DESCRIPTION it lacks "VR_GetVRInitErrorAsEnglishDescription".
#include "Platform/Direct3D11/D3D11.h"
#include "VR/PluginAPI/OpenVRTypes.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// C linkage keeps the names unmangled and default visibility keeps them exported even in a build
// that hides symbols, so a lookup by plain name finds them.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Guards both gScript and the writing of log lines. Log and Current each take it and it is not
// recursive, so neither may be called by code that already holds it.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

// One complete set of answers. The initial values are what the engine sees when there is no script
// file, or for keys the script leaves out.
struct Script
{
    int initError = 0, systemError = 0, compositorError = 0, chaperoneError = 0;
    int connected = 1, lowRes = 0, trackingSpace = 1, adapter = -1;
    unsigned width = 1512, height = 1680;
    // Indexed by eye, then left, right, top, bottom, the order in which GetProjectionRaw hands
    // them out.
    float raw[2][4] = {{-1.0f, 1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f, 1.0f}};
    float eyeToHead[2][3] = {{-0.032f, 0.0f, 0.0f}, {0.032f, 0.0f, 0.0f}};
    int poseResult = 200;
    float pose[3] = {0.0f, 1.6f, 0.0f};
    int hidden[2] = {0, 0};
    char model[200] = "Fake OpenVR Headset";
    float refresh = 90.0f, gpuTime = 0.0f;
    int describe = 0;
};
Script gScript;
// Room for 64 triangles of three vertices for each eye. It is static because GetHiddenAreaMesh
// returns a pointer into it that must outlive the call; the next call for the same eye writes over
// it.
openvr::Vector2 gHiddenVertices[2][64 * 3];

// Takes a printf format without a newline, which is added here. With no log path set, the call
// does nothing.
void Log(const char* format, ...)
{
    const char* path = getenv("QORVA_FAKE_OPENVR_LOG");
    if (path == nullptr)
        return;
    pthread_mutex_lock(&gLock);
    // Opening in append mode and closing again for each line puts it in the file at once, so a
    // test can read the log while the engine still runs, and earlier lines survive a crash.
    if (FILE* f = fopen(path, "a"))
    {
        va_list args;
        va_start(args, format);
        vfprintf(f, format, args);
        va_end(args);
        fputc('\n', f);
        fclose(f);
    }
    pthread_mutex_unlock(&gLock);
}

// Parses into a local Script and publishes it whole at the end, so the lock is not held during
// file access and no reader sees half of a script.
void ReadScript()
{
    // Starts from the defaults, not from the previous script: a key removed from the file goes
    // back to its default at the next read. If a key is repeated, the last line wins.
    Script s;
    const char* path = getenv("QORVA_FAKE_OPENVR_SCRIPT");
    if (FILE* f = path != nullptr ? fopen(path, "r") : nullptr)
    {
        char line[512];
        while (fgets(line, sizeof(line), f) != nullptr)
        {
            char key[64] = "";
            int used = 0, eye = -1;
            // The %n is not counted in the result, so 1 means that a key was found; a blank line
            // gives EOF and is skipped. For "raw 0 -1 1 -1 1" the key is "raw", used is 4 and rest
            // begins at the eye number.
            if (sscanf(line, "%63s %n", key, &used) != 1)
                continue;
            const char* rest = line + used;
            if (strcmp(key, "initerror") == 0)
                s.initError = atoi(rest);
            else if (strcmp(key, "systemerror") == 0)
                s.systemError = atoi(rest);
            else if (strcmp(key, "compositorerror") == 0)
                s.compositorError = atoi(rest);
            else if (strcmp(key, "chaperoneerror") == 0)
                s.chaperoneError = atoi(rest);
            else if (strcmp(key, "connected") == 0)
                s.connected = atoi(rest);
            else if (strcmp(key, "lowres") == 0)
                s.lowRes = atoi(rest);
            else if (strcmp(key, "trackingspace") == 0)
                s.trackingSpace = atoi(rest);
            else if (strcmp(key, "adapter") == 0)
                s.adapter = atoi(rest);
            else if (strcmp(key, "size") == 0)
                sscanf(rest, "%u %u", &s.width, &s.height);
            else if (strcmp(key, "raw") == 0 && sscanf(rest, "%d", &eye) == 1 && eye >= 0 && eye < 2)
                sscanf(rest, "%d %f %f %f %f", &eye, &s.raw[eye][0], &s.raw[eye][1], &s.raw[eye][2], &s.raw[eye][3]);
            else if (strcmp(key, "eyetohead") == 0 && sscanf(rest, "%d", &eye) == 1 && eye >= 0 && eye < 2)
                sscanf(rest, "%d %f %f %f", &eye, &s.eyeToHead[eye][0], &s.eyeToHead[eye][1], &s.eyeToHead[eye][2]);
            else if (strcmp(key, "pose") == 0)
                sscanf(rest, "%d %f %f %f", &s.poseResult, &s.pose[0], &s.pose[1], &s.pose[2]);
            else if (strcmp(key, "hidden") == 0 && sscanf(rest, "%d", &eye) == 1 && eye >= 0 && eye < 2)
                sscanf(rest, "%d %d", &eye, &s.hidden[eye]);
            else if (strcmp(key, "model") == 0)
            {
                snprintf(s.model, sizeof(s.model), "%s", rest);
                // The model is the whole rest of the line, spaces included, so the line ending
                // that fgets keeps has to be cut off. Without one, strcspn gives the text's length
                // and the write only repeats the terminator.
                s.model[strcspn(s.model, "\r\n")] = 0;
            }
            else if (strcmp(key, "refresh") == 0)
                s.refresh = float(atof(rest));
            else if (strcmp(key, "gputime") == 0)
                s.gpuTime = float(atof(rest));
            else if (strcmp(key, "describe") == 0)
                s.describe = atoi(rest);
        }
        fclose(f);
    }
    pthread_mutex_lock(&gLock);
    gScript = s;
    pthread_mutex_unlock(&gLock);
}

// Returns a copy, so a method that uses several fields gets them all from the same reading of the
// script, even if WaitGetPoses replaces it meanwhile.
Script Current()
{
    pthread_mutex_lock(&gLock);
    Script s = gScript;
    pthread_mutex_unlock(&gLock);
    return s;
}

// Identity rotation with the offset in the last column: Translation(0, 1.6, 0) has 1.6 in m[1][3].
openvr::Matrix34 Translation(float x, float y, float z)
{
    openvr::Matrix34 m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
    return m;
}

// Answers from the current script without reading the file. The order of the overrides here does
// not matter, since the base class fixes the layout of the table. Not all methods log: the eye
// transform, the connection test and the property getters leave no line.
class FakeSystem : public openvr::ISystem
{
public:
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) override
    {
        const Script s = Current();
        *width = s.width, *height = s.height;
        Log("GetRecommendedRenderTargetSize");
    }
    void GetProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom) override
    {
        const Script s = Current();
        // Any eye other than 1 is answered as eye 0, which keeps the index in range; the log line
        // still shows the value passed in.
        const int e = eye == 1 ? 1 : 0;
        *left = s.raw[e][0], *right = s.raw[e][1], *top = s.raw[e][2], *bottom = s.raw[e][3];
        Log("GetProjectionRaw %d", eye);
    }
    openvr::Matrix34 GetEyeToHeadTransform(int32_t eye) override
    {
        const Script s = Current();
        const int e = eye == 1 ? 1 : 0;
        return Translation(s.eyeToHead[e][0], s.eyeToHead[e][1], s.eyeToHead[e][2]);
    }
    void GetDXGIOutputInfo(int32_t* adapterIndex) override
    {
        *adapterIndex = Current().adapter;
        Log("GetDXGIOutputInfo %d", *adapterIndex);
    }
    void ResetSeatedZeroPose() override { Log("ResetSeatedZeroPose"); }
    // Only device 0, the headset, can be connected.
    bool IsTrackedDeviceConnected(uint32_t device) override { return device == 0 && Current().connected != 0; }
    float GetFloatTrackedDeviceProperty(uint32_t, int32_t property, int32_t* error) override
    {
        *error = property == 2002 ? 0 : 1;
        return property == 2002 ? Current().refresh : 0.0f;
    }
    // Returns the full length with the terminator, whatever the buffer holds, so a caller can ask
    // with a null buffer first and allocate afterwards. The default model has 19 characters and
    // gives 20. A buffer that is too small gets a cut, terminated text.
    uint32_t GetStringTrackedDeviceProperty(uint32_t, int32_t property, char* buffer, uint32_t size, int32_t* error) override
    {
        const Script s = Current();
        char text[256];
        if (property == 1001)
            snprintf(text, sizeof(text), "%s", s.model);
        else
            snprintf(text, sizeof(text), "property %d", property);
        *error = 0;
        if (buffer != nullptr && size > 0)
            snprintf(buffer, size, "%s", text);
        return uint32_t(strlen(text) + 1);
    }
    openvr::HiddenAreaMesh GetHiddenAreaMesh(int32_t eye) override
    {
        const int e = eye == 1 ? 1 : 0;
        // Capped at 64 triangles, the capacity of gHiddenVertices.
        const int n = Current().hidden[e] < 64 ? Current().hidden[e] : 64;
        // Each vertex gets its own recognisable value, with the eye in the whole part of y: for
        // eye 1, vertex 5 is (0.05, 1.005).
        for (int i = 0; i < 3 * n; ++i)
            gHiddenVertices[e][i] = {{float(i) * 0.01f, float(e) + float(i) * 0.001f}};
        Log("GetHiddenAreaMesh %d", eye);
        return {n > 0 ? gHiddenVertices[e] : nullptr, uint32_t(n)};
    }
    // The empty overrides do nothing and log nothing, so a call that lands on one leaves no trace.
    void Slot1() override {}
    void Slot3() override {}
    void Slot5() override {}
    void Slot6() override {}
    void Slot8() override {}
    void Slot9() override {}
    void Slot10() override {}
    void Slot12() override {}
    void Slot13() override {}
    void Slot14() override {}
    void Slot15() override {}
    void Slot16() override {}
    void Slot17() override {}
    void Slot18() override {}
    void Slot19() override {}
    void Slot21() override {}
    void Slot23() override {}
    void Slot24() override {}
    void Slot25() override {}
    void Slot27() override {}
    void Slot28() override {}
    void Slot29() override {}
    void Slot30() override {}
};

class FakeCompositor : public openvr::ICompositor
{
public:
    int32_t GetTrackingSpace() override { return Current().trackingSpace; }
    int32_t WaitGetPoses(openvr::TrackedDevicePose* render, uint32_t renderCount, openvr::TrackedDevicePose* game,
                         uint32_t gameCount) override
    {
        // Read before the poses are filled in, so an edited script already applies to the poses of
        // this call and to everything asked after it. This is how a test changes the answers while
        // the engine runs.
        ReadScript();
        const Script s = Current();
        for (openvr::TrackedDevicePose* poses : {render, game})
        {
            const uint32_t count = poses == render ? renderCount : gameCount;
            for (uint32_t i = 0; i < count; ++i)
                poses[i] = openvr::TrackedDevicePose{};
            // An array with a count of 0 is never touched and may be null.
            if (count == 0)
                continue;
            poses[0].deviceToTracking = Translation(s.pose[0], s.pose[1], s.pose[2]);
            poses[0].trackingResult = s.poseResult;
            // Stays true whatever tracking result or connection the script gives, so those two
            // fields alone carry a scripted loss of tracking or of the headset.
            poses[0].poseIsValid = true;
            poses[0].deviceIsConnected = s.connected != 0;
        }
        Log("WaitGetPoses %u %u", renderCount, gameCount);
        return 0;
    }
    int32_t Submit(int32_t eye, const openvr::Texture* texture, const openvr::TextureBounds* bounds, int32_t flags) override
    {
        char size[64] = "";
        // GetDesc calls through the handle, so describe may be switched on only when the handles
        // are real textures; otherwise the handle is just printed as a number.
        if (Current().describe != 0 && texture->type == 0 && texture->handle != nullptr)
        {
            D3D11_TEXTURE2D_DESC desc{};
            static_cast<ID3D11Texture2D*>(static_cast<ID3D11Resource*>(texture->handle))->GetDesc(&desc);
            // Begins with a space because it is appended directly after the flags; without
            // describe it stays empty and the line ends there.
            snprintf(size, sizeof(size), " %ux%u format=%u", desc.Width, desc.Height, static_cast<unsigned>(desc.Format));
        }
        Log("Submit %d 0x%llx %d %d %g %g %g %g %d%s", eye, (unsigned long long)(uintptr_t)texture->handle, texture->type,
            texture->colorSpace, bounds->uMin, bounds->vMin, bounds->uMax, bounds->vMax, flags, size);
        return 0;
    }
    bool GetFrameTiming(openvr::FrameTiming* timing, uint32_t framesAgo) override
    {
        // Succeeds only for the latest frame and only if the caller has set size to exactly the
        // size of the engine's struct.
        if (timing->size != sizeof(openvr::FrameTiming) || framesAgo != 0)
            return false;
        const float gpu = Current().gpuTime;
        // Writes just these four bytes, at byte offset 40; the rest of the struct keeps what the
        // caller put there.
        memcpy(reinterpret_cast<uint8_t*>(timing) + 40, &gpu, sizeof(gpu));
        return true;
    }
    bool ShouldAppRenderWithLowResources() override { return Current().lowRes != 0; }
    void Slot0() override {}
    void Slot3() override {}
    void Slot4() override {}
    void Slot6() override {}
    void Slot7() override {}
    void Slot9() override {}
    void Slot10() override {}
    void Slot11() override {}
    void Slot12() override {}
    void Slot13() override {}
    void Slot14() override {}
    void Slot15() override {}
    void Slot16() override {}
    void Slot17() override {}
    void Slot18() override {}
    void Slot19() override {}
    void Slot20() override {}
    void Slot21() override {}
    void Slot22() override {}
    void Slot23() override {}
    void Slot24() override {}
    void Slot25() override {}
};

FakeSystem gSystem;
FakeCompositor gCompositor;
// Only its address is used, as a non-null chaperone pointer. It has no function table, so nothing
// may be called through it.
int gChaperone;
}  // namespace

// Reads the script first, so that a scripted initerror applies to this very call. The return value
// is 1 even when an error is reported; the outcome is in *error.
EXPORT uint32_t VR_InitInternal(int32_t* error, int32_t applicationType)
{
    ReadScript();
    *error = Current().initError;
    Log("VR_InitInternal %d", applicationType);
    return 1;
}
// Keeps the script and the interface objects, so a later start hands out the same pointers.
EXPORT void VR_ShutdownInternal() { Log("VR_ShutdownInternal"); }
// Does not read the script file: before the first VR_InitInternal it answers from the defaults,
// which means present.
EXPORT bool VR_IsHmdPresent() { return Current().connected != 0; }
EXPORT void* VR_GetGenericInterface(const char* version, int32_t* error)
{
    const Script s = Current();
    Log("VR_GetGenericInterface %s", version);
    *error = 0;
    if (strcmp(version, "IVRSystem_012") == 0)
    {
        // An error with an interface: the caller must shut the runtime down again.
        *error = s.systemError;
        // Converted to the interface type before it becomes void*, because the caller casts the
        // void* back to that type.
        return static_cast<openvr::ISystem*>(&gSystem);
    }
    // The assignment inside the condition stores the scripted error and tests it at once: unlike
    // the system interface, an error here comes with a null pointer.
    if (strcmp(version, "IVRCompositor_016") == 0)
        return (*error = s.compositorError) != 0 ? nullptr : static_cast<openvr::ICompositor*>(&gCompositor);
    if (strcmp(version, "IVRChaperone_003") == 0)
        return (*error = s.chaperoneError) != 0 ? nullptr : &gChaperone;
    *error = 105;
    return nullptr;
}
// The text lives in one static buffer that the next call overwrites, so it must be copied to be
// kept. Error 105 gives "VRInitError_Fake105".
EXPORT const char* VR_GetVRInitErrorAsSymbol(int32_t error)
{
    static char text[64];
    snprintf(text, sizeof(text), "VRInitError_Fake%d", error);
    return text;
}
#ifdef FAKE_OPENVR_WITH_DESCRIPTION
// Has a buffer of its own, so its text and the symbol's can be held at the same time. Error 105
// gives "fake error 105".
EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(int32_t error)
{
    static char text[64];
    snprintf(text, sizeof(text), "fake error %d", error);
    return text;
}
#endif
