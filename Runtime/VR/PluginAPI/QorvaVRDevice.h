/* The records between the engine and a VR device back end. Plain C and fixed byte for byte: a
   native plug-in asks the interface registry for QORVA_VR_INTERFACE_ID and registers a
   VRDeviceDescriptor; when the device is initialised the descriptor's `initialize` fills a
   VRDeviceRecord that the engine reads and calls through from then on. Flags are single bytes
   (0 or 1), a null callback is "not provided". */
#ifndef QORVA_VR_DEVICE_H
#define QORVA_VR_DEVICE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VRNodeRecord
{
    char name[64];      /* NUL-terminated */
    float position[3];  /* metres, the engine's left-handed coordinates */
    float rotation[4];  /* quaternion x, y, z, w */
} VRNodeRecord;

typedef struct VRDeviceRecord VRDeviceRecord;

struct VRDeviceRecord
{
    char model[64];
    float fieldOfView;          /* vertical, degrees */
    float aspect;               /* width / height of one eye */
    uint8_t reserved72[16];
    float mirrorRect[4];        /* x, y, width, height of an eye shown in the desktop mirror */
    float refreshRate;
    int32_t eyeTextureLayouts;  /* 1 a texture per eye, 2 double-wide, 4 a two-slice array */
    uint8_t alwaysCopy;
    uint8_t reserved113[3];
    int32_t eyeTextureWidth;    /* 0: half the screen width */
    int32_t eyeTextureHeight;   /* 0: the screen height */
    int32_t eyeTextureCount;    /* swap-chain stages; 0 takes no eye textures */
    uint8_t eyeTexturesFlippedY;
    uint8_t reserved129[3];
    int32_t eyeTextureFormat;   /* render-texture colour format */
    int32_t mirrorMode;         /* 0 none, 1 left, 2 right, 3 both side by side */
    uint8_t controlsPresentation;
    uint8_t reserved141[3];
    int32_t frameSyncMode;      /* 0 no wait, 1 wait after submitting, 2 wait at the next frame */
    int32_t gpuFlushMode;       /* 0 none, 1 flush and wait at submit, 2 flush at present */
    uint8_t finiteSkybox;
    uint8_t mirroredEyeOffset;
    uint8_t hasTrackedNodes;
    uint8_t drivesFieldOfView;
    uint8_t drivesAspect;
    uint8_t drivesStereoSeparation;
    uint8_t reserved158;
    uint8_t useMirrorRect;
    float gpuTimeLastFrame;
    uint8_t reserved164[4];
    void* nativePointer;
    void (*onEvent)(int event, unsigned data);
    void (*onRenderEvent)(int event, unsigned data);
    bool (*getNode)(int index, VRNodeRecord* out);
    void (*refreshDeviceInfo)(VRDeviceRecord* record);
    bool (*createEyeTexture)(int eye, int stage, int layout, void* nativeDevice, int width, int height, int samples,
                             bool sRGB, void* reserved, void** outNativeTexture);
    bool (*destroyEyeTexture)(int eye, int stage);
    bool (*getProjectionMatrix)(int eye, float nearClip, float farClip, float* outMatrix16);
    bool (*lacksFocus)(void);
    bool (*shouldQuit)(void);
    void (*idleWhilePaused)(void);
    bool (*getOcclusionMesh)(int eye, const float** vertices, const int** indices, int* indexCount);
    void (*setViewportScale)(float scale);
    void (*beforeOcclusionMesh)(int eye);
    bool (*showSplashOverlay)(void* texture, const float* position, const float* size);
    void (*hideSplashOverlay)(void);
    bool (*shouldRecreate)(void);
};

typedef struct VRDeviceDescriptor
{
    char name[64];              /* the key of selection and lookup */
    char displayName[64];
    char runtimeLibrary[64];    /* native library of the runtime; empty for none */
    char audioPlugin[64];       /* native audio plug-in loaded with the built-in devices; empty for none */
    uint32_t reserved256;
    uint8_t flagA;
    uint8_t headMounted;
    uint8_t driverStereo;       /* eyes through the graphics driver's own stereo output */
    uint8_t reserved263;
    bool (*initialize)(VRDeviceRecord* record);
    bool (*isPresent)(void);
    const void* (*getGraphicsAdapterId)(void);  /* 8-byte adapter LUID, or null */
    const void* (*getAudioOutputId)(void);      /* 16-byte device id, or null */
    const void* (*getAudioInputId)(void);
} VRDeviceDescriptor;

/* Main-thread events (VRDeviceRecord.onEvent). */
enum
{
    kVRMainEventUpdate = 0,
    kVRMainEventFixedUpdate = 1,
    kVRMainEventBeginFrame = 2,
    kVRMainEventBeginStereoCamera = 3,
    kVRMainEventSubmitFrame = 4,
    kVRMainEventPostPresent = 5,
    kVRMainEventEnabled = 6,
    kVRMainEventDisabled = 7,
    kVRMainEventRenderScale = 8,
    kVRMainEventShowDeviceView = 9,
    kVRMainEventRecenter = 10,
    kVRMainEventDestroyed = 11
};

/* Render-thread events (VRDeviceRecord.onRenderEvent). */
enum
{
    kVRRenderEventBeginFrame = 0,
    kVRRenderEventEyeDone = 1,
    kVRRenderEventSubmitted = 2,
    kVRRenderEventPresented = 3,
    kVRRenderEventEnabled = 4,
    kVRRenderEventDisabled = 5,
    kVRRenderEventPaused = 6,
    kVRRenderEventDestroyed = 7
};

typedef struct VRPluginInterface
{
    void (*RegisterDevice)(VRDeviceDescriptor descriptor);
    /* The active device rebuilds its eye textures at its next update (nothing without a device). */
    void (*RequestEyeTextureRebuild)(void);
} VRPluginInterface;

#define QORVA_VR_INTERFACE_ID {0x51a0b3c2d4e5f607ULL, 0x8192a3b4c5d6e738ULL}

#ifdef __cplusplus
}
#endif

#endif
