/* The records and entry-point types the "Oculus" device passes to the runtime plug-in "OVRPlugin"
 * (plain C: a runtime library is built against this header too). Calls that report a status
 * succeed only when they return 1. */
#ifndef QORVA_VR_OVR_PLUGIN_TYPES_H
#define QORVA_VR_OVR_PLUGIN_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVRPVector3
{
    float x, y, z;
} OVRPVector3;

typedef struct OVRPQuaternion
{
    float x, y, z, w;
} OVRPQuaternion;

/* A pose in the runtime's right-handed space: orientation, then position. */
typedef struct OVRPPose
{
    OVRPQuaternion orientation;
    OVRPVector3 position;
} OVRPPose;

/* A node's frustum: near, far, then the whole horizontal and vertical angles in radians. */
typedef struct OVRPFrustum
{
    float zNear, zFar;
    float fovX, fovY;
} OVRPFrustum;

typedef struct OVRPRect
{
    int32_t x, y, w, h;
} OVRPRect;

/* A controller's state: whether it is connected, then its button bits. */
typedef struct OVRPControllerState
{
    uint32_t connected;
    uint32_t buttons;
    float axes[4];
} OVRPControllerState;

/* Rendering APIs of ovrp_Initialize. */
enum
{
    kOVRPApiNone = 0,
    kOVRPApiOpenGL = 1,
    kOVRPApiOpenGLES = 2,
    kOVRPApiD3D9 = 3,
    kOVRPApiD3D11 = 5,
    kOVRPApiD3D12 = 6
};

/* Runtime nodes. */
enum
{
    kOVRPNodeLeftEye = 0,
    kOVRPNodeRightEye = 1,
    kOVRPNodeLeftHand = 3,
    kOVRPNodeRightHand = 4,
    kOVRPNodeTracker = 5,
    kOVRPNodeHead = 9
};

typedef void (*OVRPLogCallback)(int level, const char* message);

typedef int (*OVRP_PreInitialize)(void);
typedef int (*OVRP_GetInitialized)(void);
typedef int (*OVRP_Initialize)(int api, OVRPLogCallback log);
typedef int (*OVRP_Shutdown)(void);
typedef const char* (*OVRP_GetString)(void);
typedef void* (*OVRP_GetPointer)(void);
typedef const void* (*OVRP_GetId)(void);
typedef int (*OVRP_Call)(void);
typedef int (*OVRP_SetupEyeTexture)(int eye, int stage, void* device, int height, int width, int samples, int sRGB, void** texture);
typedef int (*OVRP_EyeStage)(int eye, int stage);
typedef uint64_t (*OVRP_GetEyeTextureSize)(int eye);
typedef int (*OVRP_GetInt)(void);
typedef int (*OVRP_SetInt)(int value);
typedef float (*OVRP_GetFloat)(void);
typedef int (*OVRP_SetFloat)(float value);
typedef int (*OVRP_GetEyeOcclusionMesh)(int eye, const float** vertices, const int** indices, int* indexCount);
typedef int (*OVRP_GetEyePreviewRect)(int eye, OVRPRect* rect);
typedef int (*OVRP_Frame)(int frameIndex);
typedef int (*OVRP_EndEye)(int eye);
typedef int (*OVRP_GetPose)(OVRPPose* pose);
typedef int (*OVRP_RecenterTrackingOrigin)(unsigned flags);
typedef int (*OVRP_NodeQuery)(int node);
typedef int (*OVRP_GetNodePose)(int node, OVRPPose* pose);
typedef int (*OVRP_GetNodeFrustum)(int node, OVRPFrustum* frustum);
typedef int (*OVRP_SetupDisplayObjects)(void* device, void* display, void* window);
typedef int (*OVRP_GetInputState)(int controller, OVRPControllerState* state);
typedef int (*OVRP_SetOverlayQuad3)(unsigned flags, void* texture, void* reserved0, void* reserved1, OVRPPose pose, OVRPVector3 scale,
                                    int layer);

#ifdef __cplusplus
}
#endif

#endif
