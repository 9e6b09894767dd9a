/* A runtime plug-in "OVRPlugin" of our own for the tests: every entry point the "Oculus" device
 * resolves, each call written as one line to the log file that QORVA_FAKE_OVR_LOG names, with the
 * thread it came on ("main" or "worker"). What it answers comes from the script file that
 * QORVA_FAKE_OVR_SCRIPT names, read at every ovrp_Update (one "key value..." a line):
 *   present 0|1, focus 0|1, quit 0|1, recreate 0|1, product <name>, eyesize <w> <h>, stages <n>,
 *   frustum <fovX> <fovY> (radians), previewrect <x> <y> <w> <h>,
 *   pose <node> <qx> <qy> <qz> <qw> <px> <py> <pz> (runtime space), buttons <bits>...
 *   (one value per ovrp_GetInputState call, the last one kept), overlay 0|1,
 *   png <frame> <path prefix> (ovrp_EndFrame of that frame writes "<prefix>left.png" and
 *   "<prefix>right.png" from the eye textures of the frame's stage; up to four such lines),
 *   png last <path prefix> (the same of the last frame before ovrp_Shutdown),
 *   overlaypng <path> (the texture of the last overlay shown, written at the next ovrp_EndFrame).
 * ovrp_SetupEyeTexture gives the engine's GL texture name (the "device" argument on OpenGL) its
 * storage; on Direct3D 12 (the "device" argument the engine's direct queue) it makes the eye's
 * resource on the queue's device, gives it to the engine and logs "d3d12 eye resource <eye> <stage>
 * <pointer>" (filled with opaque magenta); the engine keeps and releases the resource, and "png" lines read it back on
 * that queue. Built without FAKE_OVR_WITH_FRUSTUM it lacks "ovrp_GetNodeFrustum"; built with
 * FAKE_OVR_WITHOUT_OVERLAY it lacks the optional "ovrp_SetOverlayQuad3". */
#define _GNU_SOURCE
#include "VR/PluginAPI/OVRPluginTypes.h"

#include <EGL/egl.h>
#include <GL/glcorearb.h>
#include <png.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

/* Direct3D 12 as vkd3d declares it (C interfaces; the interface ids defined here). */
#define COBJMACROS
#define INITGUID
#include <vkd3d_types.h>
#include <vkd3d_windows.h>
#include <vkd3d_d3d12.h>

/* Guards the log file, gScript and the overlay hand-over. It is not recursive, so code that holds
   it must not call Log or Current, which take it too. */
static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

/* One complete reading of the script file. It holds arrays and no pointers, so a plain assignment
   copies it whole; ReadScript and Current rely on that. */
typedef struct Script
{
    int present, focus, quit, recreate, overlay;
    char product[128];
    int eyeWidth, eyeHeight, stages;
    float fovX, fovY;
    OVRPRect preview;
    int hasPreview;
    /* Indexed by runtime node number; ten entries reach the highest one, kOVRPNodeHead = 9. */
    OVRPPose poses[10];
    unsigned buttons[64];
    int buttonCount;
    int pngCount;
    /* Entry i belongs to pngPrefixes[i]; only the first pngCount entries of both are filled. */
    int pngFrames[4];
    char pngPrefixes[4][512];
    char lastPrefix[512];
    char overlayPath[512];
} Script;

static Script gScript;
static int gInitialized;
static int gButtonRead;
/* GL texture names by eye and stage; 0 means none, and ReadTexture then gives null. */
static unsigned gTextures[2][8];
/* Width, then height, of each eye texture, kept for the read-back in ovrp_EndFrame. */
static int gTextureSize[2][8][2];
static int gApi;
/* Borrowed pointers: the reference belongs to the engine once ovrp_SetupEyeTexture has handed it
   over, so nothing here releases them. */
static ID3D12Resource* gD3D12Textures[2][8];
static int gD3D12SRGB[2][8];
static ID3D12CommandQueue* gQueue;  /* the engine's direct queue, read-backs go on it */
static int CopyD3D12Pixels(ID3D12Resource* resource, D3D12_RESOURCE_STATES state, int sRGB, int width, int height, int upload,
                           unsigned char* pixels);

/* An eye's render target on the device of the queue the engine gave, in COMMON. */
static ID3D12Resource* MakeD3D12EyeTexture(ID3D12CommandQueue* queue, int width, int height, int samples, int sRGB)
{
    /* GetDevice adds a reference to the device, which is dropped again below whether or not the
       resource could be made. */
    ID3D12Device* device = NULL;
    if (queue == NULL || FAILED(ID3D12CommandQueue_GetDevice(queue, &IID_ID3D12Device, (void**)&device)) || device == NULL)
        return NULL;
    D3D12_HEAP_PROPERTIES heap;
    memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc;
    memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = (UINT64)width;
    desc.Height = (UINT)height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    /* The typeless format leaves it to the views to interpret the bytes; CopyD3D12Pixels picks its
       buffer format by the same sRGB flag, so both stay in one format family. */
    desc.Format = sRGB ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_TYPELESS;
    /* A sample count of 0 is not valid for a resource, so 0 becomes 1 while 4, say, stays 4. */
    desc.SampleDesc.Count = samples > 0 ? (UINT)samples : 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ID3D12Resource* resource = NULL;
    if (FAILED(ID3D12Device_CreateCommittedResource(device, &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, NULL,
                                                    &IID_ID3D12Resource, (void**)&resource)))
        resource = NULL;
    ID3D12Device_Release(device);
    return resource;
}

/* Appends one line and closes the file again, so the line is out of this process's buffers before
   the call returns. Without the environment variable, or when the file cannot be opened, the line
   is dropped. Formats carry no newline, as the thread tag and the line end are added here. */
static void Log(const char* format, ...)
{
    const char* path = getenv("QORVA_FAKE_OVR_LOG");
    if (path == NULL)
        return;
    pthread_mutex_lock(&gLock);
    FILE* f = fopen(path, "a");
    if (f != NULL)
    {
        va_list args;
        va_start(args, format);
        vfprintf(f, format, args);
        va_end(args);
        /* On Linux the main thread's id equals the process id, which tells it from the other
           threads. */
        fprintf(f, " [%s]\n", syscall(SYS_gettid) == getpid() ? "main" : "worker");
        fclose(f);
    }
    pthread_mutex_unlock(&gLock);
}

/* Starts from the defaults at each reading, so a key that has been removed from the script falls
   back to its default instead of keeping its last value. The file is parsed into a local record
   without the lock, and only the finished record is published. */
static void ReadScript(void)
{
    Script s;
    memset(&s, 0, sizeof(s));
    s.present = 1;
    s.focus = 1;
    strcpy(s.product, "Fake Headset");
    s.eyeWidth = 320;
    s.eyeHeight = 360;
    s.stages = 3;
    /* A quarter turn in radians: 90 degrees for the whole angle, both across and down. */
    s.fovX = 1.5707964f;
    s.fovY = 1.5707964f;
    /* A zeroed quaternion is no rotation at all; w = 1 makes each default pose the identity at the
       origin. */
    for (int i = 0; i < 10; ++i)
        s.poses[i].orientation.w = 1.0f;
    /* An unset variable or a file that cannot be opened leaves the defaults in force. */
    const char* path = getenv("QORVA_FAKE_OVR_SCRIPT");
    FILE* f = path != NULL ? fopen(path, "r") : NULL;
    if (f != NULL)
    {
        char line[1024];
        while (fgets(line, sizeof(line), f) != NULL)
        {
            char key[64] = "";
            int used = 0;
            /* The %n counts the key and the white space after it, so `rest` begins at the value:
               "stages 4" gives key "stages", used 7 and rest "4". A blank line yields no key and
               is skipped. */
            if (sscanf(line, "%63s %n", key, &used) != 1)
                continue;
            const char* rest = line + used;
            if (strcmp(key, "present") == 0)
                s.present = atoi(rest);
            else if (strcmp(key, "focus") == 0)
                s.focus = atoi(rest);
            else if (strcmp(key, "quit") == 0)
                s.quit = atoi(rest);
            else if (strcmp(key, "recreate") == 0)
                s.recreate = atoi(rest);
            else if (strcmp(key, "overlay") == 0)
                s.overlay = atoi(rest);
            else if (strcmp(key, "product") == 0)
            {
                /* Takes the rest of the line, so a name may contain spaces; it is cut to 127
                   characters, and the line end is removed next. */
                snprintf(s.product, sizeof(s.product), "%s", rest);
                s.product[strcspn(s.product, "\r\n")] = 0;
            }
            else if (strcmp(key, "eyesize") == 0)
                sscanf(rest, "%d %d", &s.eyeWidth, &s.eyeHeight);
            else if (strcmp(key, "stages") == 0)
                s.stages = atoi(rest);
            else if (strcmp(key, "frustum") == 0)
                sscanf(rest, "%f %f", &s.fovX, &s.fovY);
            else if (strcmp(key, "previewrect") == 0)
                s.hasPreview = sscanf(rest, "%d %d %d %d", &s.preview.x, &s.preview.y, &s.preview.w, &s.preview.h) == 4;
            else if (strcmp(key, "pose") == 0)
            {
                /* A pose counts only when the node and its seven numbers were read and the node is
                   0 to 9. Otherwise the line is ignored and the earlier pose stays. */
                int node = -1;
                OVRPPose p;
                if (sscanf(rest, "%d %f %f %f %f %f %f %f", &node, &p.orientation.x, &p.orientation.y, &p.orientation.z, &p.orientation.w,
                           &p.position.x, &p.position.y, &p.position.z) == 8 &&
                    node >= 0 && node < 10)
                    s.poses[node] = p;
            }
            else if (strcmp(key, "buttons") == 0)
            {
                char* end = NULL;
                const char* c = rest;
                /* Base 0 accepts decimal, 0x and octal numbers. "buttons 0x1 2 0" stores 1, 2, 0
                   and stops where strtoul consumes nothing. A second "buttons" line appends to the
                   first, up to 64 values. */
                while (s.buttonCount < 64)
                {
                    unsigned long v = strtoul(c, &end, 0);
                    if (end == c)
                        break;
                    s.buttons[s.buttonCount++] = (unsigned)v;
                    c = end;
                }
            }
            else if (strcmp(key, "png") == 0)
            {
                /* "last " must be tried first, as it is no frame number. The %511s stops at white
                   space, so path prefixes cannot contain spaces. After four numbered lines,
                   further ones are ignored. */
                if (strncmp(rest, "last ", 5) == 0)
                    sscanf(rest + 5, "%511s", s.lastPrefix);
                else if (s.pngCount < 4 && sscanf(rest, "%d %511s", &s.pngFrames[s.pngCount], s.pngPrefixes[s.pngCount]) == 2)
                    s.pngCount++;
            }
            else if (strcmp(key, "overlaypng") == 0)
                sscanf(rest, "%511s", s.overlayPath);
        }
        fclose(f);
    }
    /* Published in one step, so a thread in Current sees either the old script or the new one,
       never a mixture. */
    pthread_mutex_lock(&gLock);
    gScript = s;
    pthread_mutex_unlock(&gLock);
}

/* Returns a copy, so a caller can go on using one consistent script without the lock while
   ovrp_Update replaces gScript. */
static Script Current(void)
{
    pthread_mutex_lock(&gLock);
    Script s = gScript;
    pthread_mutex_unlock(&gLock);
    return s;
}

/* Runs when the library is loaded, so calls that come before the first ovrp_Update, such as
   ovrp_PreInitialize, already answer from the script. */
__attribute__((constructor)) static void Load(void) { ReadScript(); }

static void WriteLastFrame(void);

EXPORT int ovrp_PreInitialize(void)
{
    Log("ovrp_PreInitialize");
    return Current().present;
}
EXPORT int ovrp_GetInitialized(void) { return gInitialized; }
EXPORT int ovrp_Initialize(int api, OVRPLogCallback log)
{
    Log("ovrp_Initialize %d", api);
    /* Decides later whether eye textures are made and read back through Direct3D 12 or through GL,
       so it has to be set before the first ovrp_SetupEyeTexture. */
    gApi = api;
    gInitialized = 1;
    if (log != NULL)
        log(0, "Fake runtime initialised\n");
    return 1;
}
EXPORT int ovrp_Shutdown(void)
{
    Log("ovrp_Shutdown");
    /* Needs neither a GL context nor the queue: the pixels were already copied to memory by
       ovrp_EndFrame. */
    WriteLastFrame();
    /* Drops the reference taken in ovrp_SetupEyeTexture. With gQueue null again, a later session
       picks up its own queue. */
    if (gQueue != NULL)
        ID3D12CommandQueue_Release(gQueue);
    gQueue = NULL;
    gInitialized = 0;
    return 1;
}
EXPORT const char* ovrp_GetVersion(void) { return "1.0.0"; }
EXPORT const char* ovrp_GetNativeSDKVersion(void) { return "1.0.0"; }
/* Only its address is used, as a non-null pointer to hand out. */
static int gNativeObject;
EXPORT void* ovrp_GetNativeSDKPointer(void) { return &gNativeObject; }
/* These have static storage, so the returned pointers stay valid. The sizes are those
   VRDeviceDescriptor gives for its ids: 8 bytes for the adapter and 16 for an audio device. */
static const unsigned char kAdapter[8] = {1, 2, 3, 4, 5, 6, 7, 8};
static const unsigned char kAudioOut[16] = {0x0A};
static const unsigned char kAudioIn[16] = {0x0B};
EXPORT const void* ovrp_GetDisplayAdapterId(void) { return kAdapter; }
EXPORT const void* ovrp_GetAudioOutId(void) { return kAudioOut; }
EXPORT const void* ovrp_GetAudioInId(void) { return kAudioIn; }
EXPORT int ovrp_SetupDistortionWindow(void)
{
    Log("ovrp_SetupDistortionWindow");
    return 1;
}
EXPORT int ovrp_DestroyDistortionWindow(void)
{
    Log("ovrp_DestroyDistortionWindow");
    return 1;
}

/* Signatures of the GL functions that are looked up at run time through GL() instead of being
   linked. */
typedef void (*BindTextureFunc)(GLenum, GLuint);
typedef void (*TexStorage2DFunc)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
typedef void (*GetIntegervFunc)(GLenum, GLint*);
typedef void (*GetTexImageFunc)(GLenum, GLint, GLenum, GLenum, void*);
typedef void (*PixelStoreiFunc)(GLenum, GLint);
typedef void (*GetTexLevelParameterivFunc)(GLenum, GLint, GLenum, GLint*);

/* Callers test the result for null before they use it. The functions act on the context current on
   the calling thread, so that must be the engine's. */
static void* GL(const char* name) { return (void*)eglGetProcAddress(name); }

/* Takes height before width. On Direct3D 12 it creates a resource and returns it through
   `texture`; on the other interfaces it gives storage to the GL name passed as `device` and leaves
   `texture` alone. Returns 1 only when the eye texture exists. */
EXPORT int ovrp_SetupEyeTexture(int eye, int stage, void* device, int height, int width, int samples, int sRGB, void** texture)
{
    Log("ovrp_SetupEyeTexture %d %d %d %d %d %d", eye, stage, height, width, samples, sRGB);
    (void)texture;
    /* The tables hold two eyes and eight stages, so stages 0 to 7 are accepted. */
    if (eye < 0 || eye > 1 || stage < 0 || stage >= 8)
        return 0;
    if (gApi == kOVRPApiD3D12)
    {
        ID3D12Resource* resource = texture != NULL ? MakeD3D12EyeTexture((ID3D12CommandQueue*)device, width, height, samples, sRGB) : NULL;
        if (resource == NULL)
            return 0;
        gD3D12Textures[eye][stage] = resource;
        gD3D12SRGB[eye][stage] = sRGB;
        /* Must come before the fill below, since CopyD3D12Pixels works on gQueue and gives up
           while it is null. The first queue is kept, with a reference of its own, until
           ovrp_Shutdown. */
        if (gQueue == NULL)
        {
            gQueue = (ID3D12CommandQueue*)device;
            ID3D12CommandQueue_AddRef(gQueue);
        }
        /* Opaque magenta until the engine draws into it. */
        unsigned char* magenta = (unsigned char*)malloc((size_t)width * (size_t)height * 4);
        /* The null test in the condition skips the loop when the allocation failed; the check
           after it then logs the missing fill. */
        for (size_t i = 0; magenta != NULL && i < (size_t)width * (size_t)height; ++i)
        {
            magenta[4 * i] = 255;
            magenta[4 * i + 1] = 0;
            magenta[4 * i + 2] = 255;
            magenta[4 * i + 3] = 255;
        }
        /* A failed fill is only logged. The resource is still handed over and the call succeeds,
           so a test can find the reason for wrong colours in the log. */
        if (magenta == NULL || !CopyD3D12Pixels(resource, D3D12_RESOURCE_STATE_COMMON, sRGB, width, height, 1, magenta))
            Log("d3d12 eye resource %d %d not filled", eye, stage);
        free(magenta);
        gTextureSize[eye][stage][0] = width;
        gTextureSize[eye][stage][1] = height;
        *texture = resource;
        /* Gives the pointer, so the log can be matched with the resource the engine uses. */
        Log("d3d12 eye resource %d %d %p", eye, stage, (void*)resource);
        return 1;
    }
    /* On GL the pointer argument carries the texture name itself, not an address. Name 0 is GL's
       default texture and is refused below. */
    const GLuint name = (GLuint)(uintptr_t)device;
    BindTextureFunc bind = (BindTextureFunc)GL("glBindTexture");
    TexStorage2DFunc storage = (TexStorage2DFunc)GL("glTexStorage2D");
    GetIntegervFunc getInteger = (GetIntegervFunc)GL("glGetIntegerv");
    if (name == 0 || bind == NULL || storage == NULL || getInteger == NULL)
        return 0;
    /* The engine's own binding is put back afterwards; otherwise its later GL calls could act on
       the eye texture by mistake. */
    GLint previous = 0;
    getInteger(GL_TEXTURE_BINDING_2D, &previous);
    bind(GL_TEXTURE_2D, name);
    /* glTexStorage2D makes the storage immutable, with one mip level. The same name cannot be
       given storage twice, so a new size needs a new texture name. */
    storage(GL_TEXTURE_2D, 1, sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height);
    bind(GL_TEXTURE_2D, (GLuint)previous);
    gTextures[eye][stage] = name;
    gTextureSize[eye][stage][0] = width;
    gTextureSize[eye][stage][1] = height;
    return 1;
}
/* Forgets the eye texture but frees nothing. Returns 0 when a Direct3D 12 resource was registered
   here and 1 otherwise. The stored size stays, which does no harm because reading a null resource
   or name 0 yields no pixels. */
EXPORT int ovrp_DestroyEyeTexture(int eye, int stage)
{
    Log("ovrp_DestroyEyeTexture %d %d", eye, stage);
    if (eye >= 0 && eye < 2 && stage >= 0 && stage < 8)
    {
        gTextures[eye][stage] = 0;
        /* A Direct3D 12 resource stays the engine's to release (after the frames that use it);
           the runtime only forgets it. */
        if (gD3D12Textures[eye][stage] != NULL)
        {
            gD3D12Textures[eye][stage] = NULL;
            return 0;
        }
    }
    return 1;
}
EXPORT uint64_t ovrp_GetEyeTextureSize(int eye)
{
    Log("ovrp_GetEyeTextureSize %d", eye);
    const Script s = Current();
    /* Width goes in the low 32 bits and height in the high 32: the default 320 by 360 gives
       0x0000016800000140. The casts through uint32_t keep a negative width from spilling its sign
       bits into the height. */
    return (uint64_t)(uint32_t)s.eyeWidth | ((uint64_t)(uint32_t)s.eyeHeight << 32);
}
/* Comes straight from the script. Stages from 8 on are refused by ovrp_SetupEyeTexture and skipped
   by ovrp_EndFrame. */
EXPORT int ovrp_GetEyeTextureStageCount(void) { return Current().stages; }
/* Settings that are stored and handed back without further effect in this library. Both kinds of
   tracking start enabled, the other flags at 0. */
static int gFlipped, gShared, gOcclusionMeshEnabled, gAppSRGB, gTrackingOrientation = 1, gTrackingPosition = 1, gOriginType;
static float gTextureScale = 1.0f, gViewportScale = 1.0f;
EXPORT int ovrp_GetEyeTextureFlippedY(void) { return gFlipped; }
EXPORT int ovrp_SetEyeTextureFlippedY(int value)
{
    Log("ovrp_SetEyeTextureFlippedY %d", value);
    gFlipped = value;
    return 1;
}
EXPORT int ovrp_GetEyeTextureShared(void) { return gShared; }
EXPORT int ovrp_SetEyeTextureShared(int value)
{
    gShared = value;
    return 1;
}
EXPORT float ovrp_GetEyeTextureScale(void) { return gTextureScale; }
EXPORT int ovrp_SetEyeTextureScale(float value)
{
    Log("ovrp_SetEyeTextureScale %g", value);
    gTextureScale = value;
    return 1;
}
EXPORT float ovrp_GetEyeViewportScale(void) { return gViewportScale; }
EXPORT int ovrp_SetEyeViewportScale(float value)
{
    Log("ovrp_SetEyeViewportScale %g", value);
    gViewportScale = value;
    return 1;
}
/* Succeeds with an empty mesh. The vertex and index pointers are not written, so the caller has to
   go by the count. */
EXPORT int ovrp_GetEyeOcclusionMesh(int eye, const float** vertices, const int** indices, int* count)
{
    Log("ovrp_GetEyeOcclusionMesh %d", eye);
    (void)vertices;
    (void)indices;
    *count = 0;
    return 1;
}
EXPORT int ovrp_GetEyeOcclusionMeshEnabled(void) { return gOcclusionMeshEnabled; }
EXPORT int ovrp_SetEyeOcclusionMeshEnabled(int value)
{
    gOcclusionMeshEnabled = value;
    return 1;
}
EXPORT int ovrp_GetEyePreviewRect(int eye, OVRPRect* rect)
{
    const Script s = Current();
    /* Only the left eye can have a preview rectangle, and only when the script gave its four
       numbers. In the other cases `rect` is left untouched and the status is 0. */
    if (eye != 0 || !s.hasPreview)
        return 0;
    *rect = s.preview;
    return 1;
}
EXPORT int ovrp_Update(int frameIndex)
{
    Log("ovrp_Update %d", frameIndex);
    /* The one place after loading where the script changes, so answers stay the same from one
       ovrp_Update to the next. */
    ReadScript();
    return 1;
}
EXPORT int ovrp_BeginFrame(int frameIndex)
{
    Log("ovrp_BeginFrame %d", frameIndex);
    return 1;
}
EXPORT int ovrp_EndEye(int eye)
{
    Log("ovrp_EndEye %d", eye);
    return 1;
}

/* The texture's level 0 as RGBA rows, bottom row first; null when it cannot be read. */
static unsigned char* ReadTexture(GLuint texture, int width, int height)
{
    BindTextureFunc bind = (BindTextureFunc)GL("glBindTexture");
    GetIntegervFunc getInteger = (GetIntegervFunc)GL("glGetIntegerv");
    GetTexImageFunc getImage = (GetTexImageFunc)GL("glGetTexImage");
    PixelStoreiFunc pixelStore = (PixelStoreiFunc)GL("glPixelStorei");
    if (bind == NULL || getInteger == NULL || getImage == NULL || pixelStore == NULL || width <= 0 || height <= 0 || texture == 0)
        return NULL;
    GLint previous = 0, alignment = 4, buffer = 0;
    /* With a pixel pack buffer bound, glGetTexImage would take the pointer as an offset into that
       buffer, so the read is refused. */
    getInteger(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
    if (buffer != 0)
        return NULL;
    /* The caller frees this. */
    unsigned char* pixels = malloc((size_t)width * (size_t)height * 4);
    getInteger(GL_TEXTURE_BINDING_2D, &previous);
    getInteger(GL_PACK_ALIGNMENT, &alignment);
    /* Packs the rows without padding, as EncodePng expects. Under an alignment of 8, a row of 3
       pixels would take 16 bytes instead of 12. The engine's own value is restored at the end. */
    pixelStore(GL_PACK_ALIGNMENT, 1);
    bind(GL_TEXTURE_2D, texture);
    getImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    bind(GL_TEXTURE_2D, (GLuint)previous);
    pixelStore(GL_PACK_ALIGNMENT, alignment);
    return pixels;
}

/* Waits until `fence` has reached `value` (false if it has not after a minute). */
static int WaitForD3D12Fence(ID3D12Fence* fence, UINT64 value)
{
    /* 600000 sleeps of at least 100 microseconds make up the minute. */
    for (long slice = 0; slice < 600000; ++slice)
    {
        if (ID3D12Fence_GetCompletedValue(fence) >= value)
            return 1;
        usleep(100);
    }
    Log("d3d12 fence %llu not reached", (unsigned long long)value);
    return 0;
}

/* Copies 8-bit RGBA rows between a Direct3D 12 eye resource and the caller's pixels through a
 * buffer, on the engine's queue, and waits for it: into the resource from an upload buffer (the
 * resource in `state`), or out of it into a read-back buffer. */
static int CopyD3D12Pixels(ID3D12Resource* resource, D3D12_RESOURCE_STATES state, int sRGB, int width, int height, int upload,
                           unsigned char* pixels)
{
    /* Also covers eye textures that were never made or are already forgotten: their null resource
       ends here with 0. */
    if (resource == NULL || gQueue == NULL || width <= 0 || height <= 0)
        return 0;
    ID3D12Device* device = NULL;
    if (FAILED(ID3D12CommandQueue_GetDevice(gQueue, &IID_ID3D12Device, (void**)&device)) || device == NULL)
        return 0;
    /* Direct3D 12 wants buffer rows at multiples of 256 bytes. A width of 100 needs 400 bytes and
       gets 512; a width of 320 needs 1280, which is already a multiple. */
    const UINT rowPitch = ((UINT)width * 4 + 255) & ~255u;
    D3D12_HEAP_PROPERTIES heap;
    memset(&heap, 0, sizeof(heap));
    heap.Type = upload ? D3D12_HEAP_TYPE_UPLOAD : D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC desc;
    memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    /* The last row is counted at full pitch too, so 100 by 10 pixels take 5120 bytes. */
    desc.Width = (UINT64)rowPitch * (UINT64)height;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    /* These start as null so that the code at `end` can tell which objects were created, from
       whichever step it is reached. */
    ID3D12Resource* buffer = NULL;
    ID3D12CommandAllocator* allocator = NULL;
    ID3D12GraphicsCommandList* list = NULL;
    ID3D12Fence* fence = NULL;
    void* mapped = NULL;
    int done = 0;
    /* The starting states are fixed by the heap types: an upload heap requires GENERIC_READ and a
       read-back heap COPY_DEST. */
    if (FAILED(ID3D12Device_CreateCommittedResource(device, &heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                    upload ? D3D12_RESOURCE_STATE_GENERIC_READ : D3D12_RESOURCE_STATE_COPY_DEST, NULL,
                                                    &IID_ID3D12Resource, (void**)&buffer)) ||
        FAILED(ID3D12Device_CreateCommandAllocator(device, D3D12_COMMAND_LIST_TYPE_DIRECT, &IID_ID3D12CommandAllocator, (void**)&allocator)) ||
        FAILED(ID3D12Device_CreateCommandList(device, 0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, NULL, &IID_ID3D12GraphicsCommandList,
                                              (void**)&list)) ||
        FAILED(ID3D12Device_CreateFence(device, 0, D3D12_FENCE_FLAG_NONE, &IID_ID3D12Fence, (void**)&fence)))
        goto end;
    if (upload)
    {
        if (FAILED(ID3D12Resource_Map(buffer, 0, NULL, &mapped)) || mapped == NULL)
            goto end;
        /* Copied row by row because the caller's rows are packed tightly while the buffer's rows
           are rowPitch apart. */
        for (int row = 0; row < height; ++row)
            memcpy((unsigned char*)mapped + (size_t)row * rowPitch, pixels + (size_t)row * (size_t)width * 4, (size_t)width * 4);
        ID3D12Resource_Unmap(buffer, 0, NULL);
    }
    D3D12_RESOURCE_BARRIER barrier;
    memset(&barrier, 0, sizeof(barrier));
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    /* `state` must be the state the resource is really in when the list runs: COMMON for a new eye
       texture, RENDER_TARGET for the read-back at the end of a frame. */
    barrier.Transition.StateBefore = state;
    barrier.Transition.StateAfter = upload ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_COPY_SOURCE;
    ID3D12GraphicsCommandList_ResourceBarrier(list, 1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION inBuffer, inTexture;
    memset(&inBuffer, 0, sizeof(inBuffer));
    memset(&inTexture, 0, sizeof(inTexture));
    inBuffer.pResource = buffer;
    inBuffer.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    /* The copy moves bytes without converting colours, so sRGB texels arrive still encoded. */
    inBuffer.PlacedFootprint.Footprint.Format = sRGB ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    inBuffer.PlacedFootprint.Footprint.Width = (UINT)width;
    inBuffer.PlacedFootprint.Footprint.Height = (UINT)height;
    inBuffer.PlacedFootprint.Footprint.Depth = 1;
    inBuffer.PlacedFootprint.Footprint.RowPitch = rowPitch;
    inTexture.pResource = resource;
    inTexture.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    /* The same two locations serve both directions; only their roles as destination and source
       change. */
    if (upload)
        ID3D12GraphicsCommandList_CopyTextureRegion(list, &inTexture, 0, 0, 0, &inBuffer, NULL);
    else
        ID3D12GraphicsCommandList_CopyTextureRegion(list, &inBuffer, 0, 0, 0, &inTexture, NULL);
    /* Returns the resource to the state it was found in, so the state the engine has on record for
       it still holds. */
    barrier.Transition.StateBefore = barrier.Transition.StateAfter;
    barrier.Transition.StateAfter = state;
    ID3D12GraphicsCommandList_ResourceBarrier(list, 1, &barrier);
    /* A list must be closed before it is executed, and errors made while recording are reported
       here. */
    if (FAILED(ID3D12GraphicsCommandList_Close(list)))
        goto end;
    ID3D12CommandList* lists[1] = {(ID3D12CommandList*)list};
    ID3D12CommandQueue_ExecuteCommandLists(gQueue, 1, lists);
    /* The copy has finished once the fence has the value; only then may the buffer be read, freed
     * or reused. The fence's completed value is polled: a NULL event does not block on every
     * Direct3D 12 implementation (vkd3d 1.2 takes it as a request to signal nothing and returns at
     * once), and an event object would be the engine's. */
    if (FAILED(ID3D12CommandQueue_Signal(gQueue, fence, 1)) || !WaitForD3D12Fence(fence, 1))
        goto end;
    /* Reading back has to wait until after the fence, for only then has the GPU filled the buffer. */
    if (!upload)
    {
        if (FAILED(ID3D12Resource_Map(buffer, 0, NULL, &mapped)) || mapped == NULL)
            goto end;
        for (int row = 0; row < height; ++row)
            memcpy(pixels + (size_t)row * (size_t)width * 4, (const unsigned char*)mapped + (size_t)row * rowPitch, (size_t)width * 4);
        ID3D12Resource_Unmap(buffer, 0, NULL);
    }
    /* Reached only when no step has failed; every jump to `end` leaves this at 0. */
    done = 1;
end:
    /* Shared by success and failure. The device reference from GetDevice exists on every path that
       gets here, so it is released without a test. */
    if (fence != NULL)
        ID3D12Fence_Release(fence);
    if (list != NULL)
        ID3D12GraphicsCommandList_Release(list);
    if (allocator != NULL)
        ID3D12CommandAllocator_Release(allocator);
    if (buffer != NULL)
        ID3D12Resource_Release(buffer);
    ID3D12Device_Release(device);
    return done;
}

/* A Direct3D 12 eye resource's pixels; the engine's frame work is done when the frame ends (its GPU
 * flush), its eye textures render targets then. */
static unsigned char* ReadD3D12Texture(ID3D12Resource* resource, int sRGB, int width, int height)
{
    /* Sizes of zero or less give null without an allocation. If the copy fails the memory is freed
       here; otherwise the caller frees it. */
    unsigned char* pixels = width > 0 && height > 0 ? (unsigned char*)malloc((size_t)width * (size_t)height * 4) : NULL;
    if (pixels != NULL && !CopyD3D12Pixels(resource, D3D12_RESOURCE_STATE_RENDER_TARGET, sRGB, width, height, 0, pixels))
    {
        free(pixels);
        pixels = NULL;
    }
    return pixels;
}

/* The eye texture's pixels, whichever interface the engine uses. */
static unsigned char* ReadEyeTexture(int eye, int stage, int width, int height)
{
    /* ReadTexture needs the engine's GL context on this thread, while the Direct3D 12 path needs
       gQueue. */
    if (gApi == kOVRPApiD3D12)
        return ReadD3D12Texture(gD3D12Textures[eye][stage], gD3D12SRGB[eye][stage], width, height);
    return ReadTexture(gTextures[eye][stage], width, height);
}

/* Writes 8-bit RGB and drops the alpha. When the file cannot be opened no picture is written and
   the caller is not told. */
static void EncodePng(const char* path, const unsigned char* pixels, int width, int height)
{
    FILE* f = fopen(path, "wb");
    if (f == NULL)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    unsigned char* row = malloc((size_t)width * 3);
    /* libpng reports errors by jumping back to this point with a nonzero value, which skips the
       writing and goes on to the clean-up below. */
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, f);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        /* GL rows run bottom-up; the picture's top row is written first. */
        for (int y = height - 1; y >= 0; --y)
        {
            /* Takes the first three of each pixel's four bytes. At width 320, the pixel x = 2, y =
               1 starts at byte (320 + 2) * 4 = 1288. */
            for (int x = 0; x < width; ++x)
                memcpy(row + x * 3, pixels + ((size_t)y * width + x) * 4, 3);
            png_write_row(png, row);
        }
        png_write_end(png, NULL);
    }
    free(row);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

/* The eye pictures of the last frame ("png last"), written at ovrp_Shutdown. */
static unsigned char* gLastPixels[2];
/* Width, then height, for each entry of gLastPixels. */
static int gLastSize[2][2];

/* Writes the pictures ovrp_EndFrame kept, if the script still names a prefix. The pixels are freed
   and cleared in either case, so a second shutdown without new frames writes nothing. */
static void WriteLastFrame(void)
{
    const Script s = Current();
    for (int eye = 0; eye < 2; ++eye)
    {
        if (gLastPixels[eye] != NULL && s.lastPrefix[0] != 0)
        {
            /* Has room for the longest prefix of 511 characters plus "right.png" and the
               terminator. */
            char path[600];
            snprintf(path, sizeof(path), "%s%s.png", s.lastPrefix, eye == 0 ? "left" : "right");
            EncodePng(path, gLastPixels[eye], gLastSize[eye][0], gLastSize[eye][1]);
        }
        free(gLastPixels[eye]);
        gLastPixels[eye] = NULL;
    }
}

/* The overlay's texture (a GL texture name on OpenGL), written once at the next frame's end, on the
 * thread that owns the engine's context. */
static unsigned gOverlayTexture;
/* Cleared by ovrp_SetOverlayQuad3 when it is given a texture, and set by WriteOverlay when it
   takes that texture. */
static int gOverlayWritten;

/* Takes the pending texture and marks it written in one locked step, so an overlay is handled
   once. The mark is set even without a path: an "overlaypng" line added later applies to the next
   overlay shown. */
static void WriteOverlay(const char* path)
{
    pthread_mutex_lock(&gLock);
    const unsigned texture = gOverlayWritten ? 0 : gOverlayTexture;
    gOverlayWritten = 1;
    /* Unlocked before the GL work and before Log, which takes the same lock. */
    pthread_mutex_unlock(&gLock);
    GetTexLevelParameterivFunc getLevel = (GetTexLevelParameterivFunc)GL("glGetTexLevelParameteriv");
    BindTextureFunc bind = (BindTextureFunc)GL("glBindTexture");
    GetIntegervFunc getInteger = (GetIntegervFunc)GL("glGetIntegerv");
    if (texture == 0 || path[0] == 0 || getLevel == NULL || bind == NULL || getInteger == NULL)
        return;
    /* The overlay call passes only a texture name, so the size is asked of GL. */
    GLint previous = 0, width = 0, height = 0;
    getInteger(GL_TEXTURE_BINDING_2D, &previous);
    bind(GL_TEXTURE_2D, texture);
    getLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    getLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    bind(GL_TEXTURE_2D, (GLuint)previous);
    unsigned char* pixels = ReadTexture(texture, width, height);
    /* Logged even when the pixels could not be read, so the log shows that the overlay reached
       this point. */
    Log("overlay texture %d %d", width, height);
    if (pixels != NULL)
        EncodePng(path, pixels, width, height);
    free(pixels);
}

/* Reads the eye textures before returning to the engine, so the frame's drawing must be complete
   by now. It has to run on the thread that owns the GL context, as both the overlay and the GL eye
   textures are read here. */
EXPORT int ovrp_EndFrame(int frameIndex)
{
    Log("ovrp_EndFrame %d", frameIndex);
    const Script s = Current();
    WriteOverlay(s.overlayPath);
    /* Without stages there is no eye texture to read, and the modulo below would divide by zero. */
    if (s.stages <= 0)
        return 1;
    /* The swap chain is taken in turn: with 3 stages, frame 7 is read from stage 1. The pictures
       are right only if the engine drew the frame into that same stage. */
    const int stage = frameIndex % s.stages;
    if (stage >= 8)
        return 1;
    for (int shot = 0; shot < s.pngCount; ++shot)
    {
        /* The loop goes on after a match, so two "png" lines for one frame each write their
           pictures. */
        if (frameIndex != s.pngFrames[shot])
            continue;
        for (int eye = 0; eye < 2; ++eye)
        {
            char path[600];
            snprintf(path, sizeof(path), "%s%s.png", s.pngPrefixes[shot], eye == 0 ? "left" : "right");
            const int w = gTextureSize[eye][stage][0], h = gTextureSize[eye][stage][1];
            unsigned char* pixels = ReadEyeTexture(eye, stage, w, h);
            if (pixels != NULL)
                EncodePng(path, pixels, w, h);
            free(pixels);
        }
    }
    /* Nobody knows yet which frame will be the last, so each frame's pixels are kept in memory
       until ovrp_Shutdown. This costs two read-backs a frame and is done only when asked for. */
    if (s.lastPrefix[0] != 0)
        for (int eye = 0; eye < 2; ++eye)
        {
            const int w = gTextureSize[eye][stage][0], h = gTextureSize[eye][stage][1];
            unsigned char* pixels = ReadEyeTexture(eye, stage, w, h);
            /* A failed read keeps the picture of the earlier frame. */
            if (pixels == NULL)
                continue;
            free(gLastPixels[eye]);
            gLastPixels[eye] = pixels;
            gLastSize[eye][0] = w;
            gLastSize[eye][1] = h;
        }
    return 1;
}
EXPORT int ovrp_GetTrackingOrientationSupported(void) { return 1; }
EXPORT int ovrp_GetTrackingOrientationEnabled(void) { return gTrackingOrientation; }
EXPORT int ovrp_SetTrackingOrientationEnabled(int value)
{
    gTrackingOrientation = value;
    return 1;
}
EXPORT int ovrp_GetTrackingPositionSupported(void) { return 1; }
EXPORT int ovrp_GetTrackingPositionEnabled(void) { return gTrackingPosition; }
EXPORT int ovrp_SetTrackingPositionEnabled(int value)
{
    gTrackingPosition = value;
    return 1;
}
EXPORT int ovrp_GetTrackingCalibratedOrigin(OVRPPose* pose)
{
    /* The calibrated origin is the identity: no rotation, at position zero. */
    memset(pose, 0, sizeof(*pose));
    pose->orientation.w = 1.0f;
    return 1;
}
EXPORT int ovrp_GetTrackingOriginType(void) { return gOriginType; }
EXPORT int ovrp_SetTrackingOriginType(int value)
{
    gOriginType = value;
    return 1;
}
EXPORT int ovrp_RecenterTrackingOrigin(unsigned flags)
{
    Log("ovrp_RecenterTrackingOrigin %u", flags);
    return 1;
}
EXPORT int ovrp_GetNodePresent(int node)
{
    /* Only the head's presence follows the script; other nodes count as present. */
    return node == kOVRPNodeHead ? Current().present : 1;
}
/* Of the named nodes, the head and both eyes are tracked; the hands (3, 4) and the tracker (5) are
   not. */
EXPORT int ovrp_GetNodeOrientationTracked(int node) { return node == kOVRPNodeHead || node <= 1; }
EXPORT int ovrp_GetNodePositionTracked(int node) { return node == kOVRPNodeHead || node <= 1; }
EXPORT int ovrp_GetNodePose(int node, OVRPPose* pose)
{
    const Script s = Current();
    /* An unknown node fails and leaves `pose` unwritten. A node without a script line gives the
       identity pose. */
    if (node < 0 || node >= 10)
        return 0;
    *pose = s.poses[node];
    return 1;
}
EXPORT int ovrp_GetNodeVelocity(int node, OVRPPose* pose)
{
    (void)node;
    /* Nothing moves. The whole record is zero, including orientation.w, so the orientation is not
       a usable rotation here. */
    memset(pose, 0, sizeof(*pose));
    return 1;
}
EXPORT int ovrp_GetNodeAcceleration(int node, OVRPPose* pose)
{
    (void)node;
    memset(pose, 0, sizeof(*pose));
    return 1;
}
#ifdef FAKE_OVR_WITH_FRUSTUM
EXPORT int ovrp_GetNodeFrustum(int node, OVRPFrustum* frustum)
{
    Log("ovrp_GetNodeFrustum %d", node);
    const Script s = Current();
    /* The near and far distances are fixed and the angles are the same for whichever node is
       asked, so both eyes get equal frustums. */
    frustum->zNear = 0.1f;
    frustum->zFar = 1000.0f;
    frustum->fovX = s.fovX;
    frustum->fovY = s.fovY;
    return 1;
}
#endif
EXPORT const char* ovrp_GetSystemProductName(void)
{
    /* Static, so the pointer stays valid after the return; the next call overwrites the text. It
       has the same size as Script.product, which the copy relies on. */
    static char product[128];
    const Script s = Current();
    memcpy(product, s.product, sizeof(product));
    return product;
}
EXPORT int ovrp_GetAppSRGB(void) { return gAppSRGB; }
EXPORT int ovrp_SetAppSRGB(int value)
{
    gAppSRGB = value;
    return 1;
}
EXPORT int ovrp_GetAppHasVrFocus(void) { return Current().focus; }
EXPORT int ovrp_GetAppShouldQuit(void) { return Current().quit; }
EXPORT int ovrp_GetAppShouldRecenter(void) { return 0; }
/* Keeps answering 1 at each call until a later ovrp_Update reads a script without the request. */
EXPORT int ovrp_GetAppShouldRecreateDistortionWindow(void) { return Current().recreate; }
EXPORT int ovrp_SetupDisplayObjects(void* device, void* display, void* window)
{
    (void)device;
    (void)display;
    (void)window;
    return 1;
}
/* Reports a connected controller with its axes at zero. The controller number is only logged:
   calls for different controllers draw from the same button list. */
EXPORT int ovrp_GetInputState(int controller, OVRPControllerState* state)
{
    const Script s = Current();
    memset(state, 0, sizeof(*state));
    state->connected = 1;
    if (s.buttonCount > 0)
    {
        /* "buttons 1 0" answers 1 at the first call and 0 from the second on. The position is not
           reset when the script is read again, so a new list goes on at the count already reached. */
        const int i = gButtonRead < s.buttonCount ? gButtonRead : s.buttonCount - 1;
        state->buttons = s.buttons[i];
        gButtonRead++;
    }
    Log("ovrp_GetInputState %d 0x%x", controller, state->buttons);
    return 1;
}
#ifndef FAKE_OVR_WITHOUT_OVERLAY
/* Records the texture for WriteOverlay and answers with the script's "overlay" value, so by
   default the call reports failure. */
EXPORT int ovrp_SetOverlayQuad3(unsigned flags, void* texture, void* reserved0, void* reserved1, OVRPPose pose, OVRPVector3 scale, int layer)
{
    (void)reserved0;
    (void)reserved1;
    /* A null texture is logged as "none" and does not cancel one still waiting to be written. */
    if (texture != NULL)
    {
        pthread_mutex_lock(&gLock);
        /* On OpenGL the pointer carries the texture name. Name and flag change together under the
           lock, because WriteOverlay may run on another thread. */
        gOverlayTexture = (unsigned)(uintptr_t)texture;
        gOverlayWritten = 0;
        pthread_mutex_unlock(&gLock);
    }
    Log("ovrp_SetOverlayQuad3 0x%x %s %g %g %g %g %g %g %d", flags, texture != NULL ? "texture" : "none", pose.position.x, pose.position.y,
        pose.position.z, scale.x, scale.y, scale.z, layer);
    return Current().overlay;
}
#endif
