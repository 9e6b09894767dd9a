#pragma once

// The device that the engine talks to when a back end runs through the graphics worker. Threaded,
// it records each call as a command in its stream and returns at once (waiting for the worker only
// where an answer is needed); non-threaded, it forwards each call to the real device. Either way it
// can record calls into a display list, and it can serve one graphics job as a job client. The
// client answers most queries from its own copies of the state and hands out its own records for
// device objects, which the side that owns the real device fills in later.

#include "Foundation/Containers/HandleAllocator.h"
#include "Foundation/Containers/ThreadedStreamBuffer.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/Threaded/GfxClientRecords.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

class GfxDeviceWorker;
class GfxDisplayList;
class ThreadedDynamicVBO;
class ClientVertexDeclarationCache;

enum { kGfxMainStreamSize = 8 * 1024 * 1024 };

// Per-kind tables of the values a display list must refresh at each call, and the flags of the
// recording.
struct GfxDisplayListPatch
{
    int32_t sheetIndex;  // -1: find the property by name
    int32_t name;        // property name id; 0x40000000 and above: a built-in parameter
    uint64_t position;   // byte position of the value in the recorded bytes
    uint64_t count;      // elements written there
};
struct GfxDisplayListTexturePatch
{
    int32_t sheetIndex;
    int32_t name;
    uint64_t position;
    uint16_t textureSlot;
    uint16_t samplerSlot;
};
struct GfxDisplayListIntPatch
{
    int32_t sheetOffset;
    int32_t name;
    uint64_t position;
};
enum GfxPatchKind
{
    kGfxPatchFloat = 0,
    kGfxPatchVector = 1,
    kGfxPatchMatrix = 2,
    kGfxPatchKindCount = 3
};

struct GfxPatchTables
{
    dynamic_array<GfxDisplayListPatch> values[kGfxPatchKindCount];
    dynamic_array<GfxDisplayListTexturePatch> textures;
    dynamic_array<GfxDisplayListIntPatch> integers;
    uint32_t valueTotals[kGfxPatchKindCount] = {0, 0, 0};

    void Clear();
};

struct GfxRecordingState
{
    ThreadedStreamBuffer* stream = nullptr;
    bool notReplayable = false;
    bool shadersSet = false;
    bool activeStages[kShaderTypeCount] = {};
    int32_t stencilRefBits = 0;
    GfxPatchTables patches;
    // Lists called while recording: the recording holds one reference on each.
    dynamic_array<GfxDisplayList*> calledLists;
};

class GfxDeviceClient final : public GfxDevice
{
public:
    GfxDeviceClient(bool threaded, uint32_t flags);
    ~GfxDeviceClient() override;

#define GFX_OP(kind, result, name, params, args) result name params override;
#include "GfxDevice/GfxDeviceOperations.def"

    // Attaches the real device once the worker has made it (or, for a job client, the shared one).
    void SetRealGfxDevice(GfxDevice* device);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    void SetWorker(GfxDeviceWorker* worker, bool jobClient);

    bool IsSerializing() const { return m_Serialize; }
    bool IsThreadedClient() const { return m_Threaded; }
    bool IsJobClient() const { return m_JobClient; }
    bool IsRecording() const { return m_RecordingLevel != 0; }
    ThreadedStreamBuffer& GetCurrentStream() { return *m_CurrentStream; }
    ThreadedStreamBuffer* GetMainStream() { return m_States[0].stream; }
    GfxRecordingState& GetCurrentRecordingState() { return *m_CurrentState; }

    // Re-issues the render-state values a fresh recording context starts from.
    void ApplyStateToNewContext();
    // Bulk data into the current stream (by pointer, streamed or inline); publishes.
    void WriteBufferData(const void* data, uint32_t size, bool byPointer);
    void MarkNotReplayable() { m_CurrentState->notReplayable = true; }
    void WaitForWorkerReply();
    void WaitForReplyUnlessRecording();
    // Geometry-job fences handed out by this client.
    // The fences the caller took with AllocateGeometryJobFence.
    HandleAllocator& GetGeometryJobFences();
    void SetDynamicVBOOwnerThread();
    // Waits until the worker has presented the frame whose present asked for the signal.
    void WaitForPendingPresent();

    // Destructions asked for on a thread that is neither the client's own nor the real device's
    // (a destructor run by the batch-delete thread, say). The command stream has one writer and the
    // client's records and lists belong to its thread, so such a request is kept and carried out by
    // the client's thread at its next frame boundary or its destruction: every object is then freed
    // once, in stream order, by its one owner. Job clients are used from job threads and keep none.
    enum ForeignReleaseKind
    {
        kForeignBuffer,
        kForeignGpuProgram,
        kForeignGpuProgramVariant,
        kForeignRenderSurface,
        kForeignTexture,
        kForeignSkinningInfo
    };
    // True when the calling thread may not write: the object was kept for the client's thread.
    bool KeepForeignRelease(ForeignReleaseKind kind, void* object);
    // The client's thread: carries out the destructions other threads asked for (the destructor
    // makes the destroying thread the client's own first).
    void CarryOutForeignReleases();
    size_t GetPendingForeignReleaseCount();

    // Base-class state the operations keep.
    using GfxDevice::m_UserBackfaceMode;
    using GfxDevice::m_ForceCullMode;
    using GfxDevice::m_InvertProjectionMatrix;
    using GfxDevice::m_IsRecordingDisplayList;
    using GfxDevice::m_ActiveCubemapFace;
    using GfxDevice::m_ActiveDepthSlice;
    using GfxDevice::m_SinglePassStereo;
    using GfxDevice::m_GlobalDepthBias;
    using GfxDevice::m_GlobalSlopeDepthBias;

    // Client-side state used by the operations.
    uint32_t m_Flags;
    GfxDeviceWorker* m_Worker;
    GfxDevice* m_RealDevice;
    bool m_Threaded;
    bool m_Serialize;
    int32_t m_RecordingLevel;
    ThreadedStreamBuffer* m_CurrentStream;
    GfxRecordingState m_States[2];
    GfxRecordingState* m_CurrentState;

    template <class Desc, class Record>
    struct StateCache
    {
        struct Less
        {
            bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
        };
        std::map<Desc, Record*, Less> entries;
    };
    StateCache<GfxBlendState, ClientDeviceBlendState> m_BlendStates;
    StateCache<GfxDepthState, ClientDeviceDepthState> m_DepthStates;
    StateCache<GfxStencilState, ClientDeviceStencilState> m_StencilStates;
    StateCache<GfxRasterState, ClientDeviceRasterState> m_RasterStates;

    RectInt m_Viewport;
    RectInt m_StereoViewports[2];
    RectInt m_ScissorRect;
    int32_t m_ScissorState;
    ClientDeviceRenderSurface* m_ActiveColorSurfaces[kMaxSupportedRenderTargets];
    ClientDeviceRenderSurface* m_ActiveDepthSurface;
    int32_t m_ActiveColorCount;
    int32_t m_RandomWriteTargets;
    int32_t m_ThreadOwnershipCount;
    uint32_t m_LastCPUFence;
    int32_t m_BackBufferIndex;
    int32_t m_PresentCounter;
    bool m_PresentPending;
    bool m_Wireframe;
    bool m_SRGBWrite;
    bool m_JobClient;
    bool m_TrackSurfaceContents;
    bool m_InBaseUpdate;

    ThreadedDynamicVBO* m_ThreadedDynamicVBO;

    struct ForeignRelease
    {
        ForeignReleaseKind kind;
        void* object;
    };
    ThreadId m_OwnerThread;  // the thread that made the client
    std::mutex m_ForeignLock;
    dynamic_array<ForeignRelease> m_ForeignReleases;
    std::atomic<bool> m_ForeignReleasesPending;
};

// The asynchronous execution of a serializing client: one job client per command (GfxDeviceWorker.cpp).
void ExecuteAsyncOnClient(GfxDeviceClient& client, int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands,
                          ThreadSharedObject* userData, GfxJobDependency dependency);

// The process-wide count of clients that share the client vertex declaration cache.
int GetClientVertexDeclarationCacheUsers();
