#pragma once
// The OpenVR runtime's records and interface tables as this engine calls them: plain records of
// our own with the runtime's layouts, and abstract classes whose virtual slots stand where the
// runtime's interfaces of these versions have theirs (slots the engine never calls are place
// holders). Shared by the "OpenVR" device and the tests' own runtime.

#include <cstdint>

namespace openvr
{
struct Matrix34
{
    float m[3][4];  // rows
};
struct Vector2
{
    float v[2];
};
struct Vector3
{
    float v[3];
};

struct TrackedDevicePose
{
    Matrix34 deviceToTracking;
    Vector3 velocity;
    Vector3 angularVelocity;
    int32_t trackingResult;  // 200 running, 201 running out of range
    bool poseIsValid;
    bool deviceIsConnected;
};

struct HiddenAreaMesh
{
    const Vector2* vertices;  // 3 a triangle
    uint32_t triangleCount;
};

struct Texture
{
    void* handle;
    int32_t type;        // 0 DirectX, 1 OpenGL
    int32_t colorSpace;  // 0 automatic
};

struct TextureBounds
{
    float uMin, vMin, uMax, vMax;
};

// The frame timing record: its first word holds its size; the float at byte 40 is the GPU time of
// the frame.
struct FrameTiming
{
    uint32_t size;
    uint8_t rest[172];
};
static_assert(sizeof(FrameTiming) == 176, "the runtime's timing record is 176 bytes");

const uint32_t kTrackedDeviceCount = 16;

// "IVRSystem_012": slots 0, 2, 4, 7, 11, 20, 22, 26 and 31 are the ones called.
class ISystem
{
public:
    virtual void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) = 0;  // 0
    virtual void Slot1() = 0;
    virtual void GetProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom) = 0;  // 2
    virtual void Slot3() = 0;
    virtual Matrix34 GetEyeToHeadTransform(int32_t eye) = 0;  // 4
    virtual void Slot5() = 0;
    virtual void Slot6() = 0;
    virtual void GetDXGIOutputInfo(int32_t* adapterIndex) = 0;  // 7
    virtual void Slot8() = 0;
    virtual void Slot9() = 0;
    virtual void Slot10() = 0;
    virtual void ResetSeatedZeroPose() = 0;  // 11
    virtual void Slot12() = 0;
    virtual void Slot13() = 0;
    virtual void Slot14() = 0;
    virtual void Slot15() = 0;
    virtual void Slot16() = 0;
    virtual void Slot17() = 0;
    virtual void Slot18() = 0;
    virtual void Slot19() = 0;
    virtual bool IsTrackedDeviceConnected(uint32_t device) = 0;  // 20
    virtual void Slot21() = 0;
    virtual float GetFloatTrackedDeviceProperty(uint32_t device, int32_t property, int32_t* error) = 0;  // 22
    virtual void Slot23() = 0;
    virtual void Slot24() = 0;
    virtual void Slot25() = 0;
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t device, int32_t property, char* buffer, uint32_t size,
                                                    int32_t* error) = 0;  // 26
    virtual void Slot27() = 0;
    virtual void Slot28() = 0;
    virtual void Slot29() = 0;
    virtual void Slot30() = 0;
    virtual HiddenAreaMesh GetHiddenAreaMesh(int32_t eye) = 0;  // 31

protected:
    ~ISystem() = default;
};

// "IVRCompositor_016": slots 1, 2, 5, 8 and 26 are the ones called.
class ICompositor
{
public:
    virtual void Slot0() = 0;
    virtual int32_t GetTrackingSpace() = 0;  // 1 (0 seated)
    virtual int32_t WaitGetPoses(TrackedDevicePose* render, uint32_t renderCount, TrackedDevicePose* game,
                                 uint32_t gameCount) = 0;  // 2
    virtual void Slot3() = 0;
    virtual void Slot4() = 0;
    virtual int32_t Submit(int32_t eye, const Texture* texture, const TextureBounds* bounds, int32_t flags) = 0;  // 5
    virtual void Slot6() = 0;
    virtual void Slot7() = 0;
    virtual bool GetFrameTiming(FrameTiming* timing, uint32_t framesAgo) = 0;  // 8
    virtual void Slot9() = 0;
    virtual void Slot10() = 0;
    virtual void Slot11() = 0;
    virtual void Slot12() = 0;
    virtual void Slot13() = 0;
    virtual void Slot14() = 0;
    virtual void Slot15() = 0;
    virtual void Slot16() = 0;
    virtual void Slot17() = 0;
    virtual void Slot18() = 0;
    virtual void Slot19() = 0;
    virtual void Slot20() = 0;
    virtual void Slot21() = 0;
    virtual void Slot22() = 0;
    virtual void Slot23() = 0;
    virtual void Slot24() = 0;
    virtual void Slot25() = 0;
    virtual bool ShouldAppRenderWithLowResources() = 0;  // 26

protected:
    ~ICompositor() = default;
};

// The library's entry points.
typedef uint32_t (*InitInternalFunc)(int32_t* error, int32_t applicationType);
typedef void (*ShutdownInternalFunc)();
typedef bool (*IsHmdPresentFunc)();
typedef void* (*GetGenericInterfaceFunc)(const char* version, int32_t* error);
typedef const char* (*GetErrorTextFunc)(int32_t error);
}  // namespace openvr
