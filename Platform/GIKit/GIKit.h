#pragma once
// The real-time GI kit: precomputed GI blocks (their formats are below), their stream readers and
// writers, a small CPU radiosity solver and its multithreaded update manager.
//
// The solver. A system is a set of clusters (flat patches) with precomputed form factors between
// them (F), their cosine-weighted view of the six faces of the environment cube (S) and a
// direct-light visibility per cluster (V). With albedo rho, emission E, direct irradiance D (from
// the lights) and bounce scale s, the kit solves
//     G = F B + S env        (the indirect irradiance gathered by each cluster)
//     B = E + s rho (D + G)  (the light each cluster sends out)
// by Jacobi iteration from B = 0 until no value changes by 1e-6 or more (at most 4096 steps).
// Output 0 is G x the indirect output scale at each output texel (up to four weighted clusters per
// texel), written as RGBM for the real-time decode (5 a^y rgb, y = 1/2.2 in gamma colour space,
// where the value is first taken to gamma with the power 1/2.2; y = 1 in linear). Output 1 is the
// directionality: the dominant direction of the indirect light, as (d/2 + 1/2) in RGB and the ratio
// |sum of weighted directions| / sum of weights in A. A probe set's probe gets L2 spherical
// harmonics (nine per channel) T B + U env, T and U being its precomputed projections of the
// clusters and the environment faces. Every system solves alone, so a result never depends on the
// thread count or on the order of the systems.
//
// All blocks are little-endian: a magic word, a version word (1) and the fields in the order of the
// structures below; arrays follow their counts.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Geo
{
// A 16-byte identifier (a system, a probe set, an instance, an environment, a light).
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;
    bool operator==(const GeoGuid& o) const { return A == o.A && B == o.B; }
    bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    bool operator<(const GeoGuid& o) const { return A != o.A ? A < o.A : B < o.B; }
    static GeoGuid Invalid() { GeoGuid g; g.A = ~0ull; g.B = ~0ull; return g; }
};

// The stream every reader and writer goes through; the host implements it over its files.
class IGeoStream
{
public:
    virtual ~IGeoStream() {}
    virtual size_t Write(const void* buffer, size_t elementSize, size_t count) = 0;
    virtual size_t Read(void* buffer, size_t elementSize, size_t count) = 0;
    virtual void Flush() {}
    virtual uint64_t GetPosition() = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    virtual bool IsEof() = 0;
    virtual bool IsOk() = 0;
};

// A stream over memory (the precompute writes through it; tests read through it).
class MemoryStream : public IGeoStream
{
public:
    MemoryStream() {}
    MemoryStream(const void* data, size_t size);
    size_t Write(const void* buffer, size_t elementSize, size_t count) override;
    size_t Read(void* buffer, size_t elementSize, size_t count) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetPosition(uint64_t position) override { m_Position = position; return true; }
    bool IsEof() override { return m_Position >= m_Data.size(); }
    bool IsOk() override { return m_Ok; }
    const std::vector<uint8_t>& GetData() const { return m_Data; }

private:
    std::vector<uint8_t> m_Data;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};

// Every block and runtime object of the kit is allocated through the installed allocator.
class IGeoMemory
{
public:
    virtual ~IGeoMemory() {}
    virtual void* Allocate(size_t size, size_t alignment, const char* text, const char* source) = 0;
    virtual void Free(void* pointer, const char* text, const char* source) = 0;
};
class AnsiAllocator : public IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* text, const char* source) override;
    void Free(void* pointer, const char* text, const char* source) override;
};
// Null puts back the kit's own allocator.
void SetMemoryAllocator(IGeoMemory* allocator);
IGeoMemory& GetMemoryAllocator();
void* GeoAlloc(size_t size, const char* text, const char* source = "GIKit");
void GeoFree(void* pointer, const char* text, const char* source = "GIKit");

class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() {}
};

// An RGBA8 image block ("rgb" files): width, height, width x height 32-bit texels.
class GeoRGBXTexture : public IGeoReleasable
{
public:
    static GeoRGBXTexture* Create();
    // version -1: the current one. False on a short stream or implausible size.
    bool ReadFromStream(IGeoStream& stream, int version);
    bool WriteToStream(IGeoStream& stream) const;
    void Release() override;
    bool Resize(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const uint32_t* GetPixels() const { return m_Pixels; }
    uint32_t* GetPixels() { return m_Pixels; }

private:
    GeoRGBXTexture() {}
    ~GeoRGBXTexture() override;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t* m_Pixels = nullptr;
};
}  // namespace Geo

namespace Enlighten
{
using Geo::GeoGuid;

// Largest counts a block may hold (a damaged file is refused before anything is allocated).
const int32_t kMaxClusters = 16384;
const int32_t kMaxOutputSize = 4096;
const int32_t kMaxProbes = 65536;
const int kTexelClusterSlots = 4;
const int kSHCoefficients = 9;
const int kEnvironmentFaces = 6;

// "iws": magic 'QIWS'. The system's clusters: centre, unit normal and area.
struct InputWorkspace
{
    GeoGuid systemId;
    int32_t clusterCount = 0;
    float* positions = nullptr;  // 3 per cluster
    float* normals = nullptr;    // 3 per cluster
    float* areas = nullptr;      // 1 per cluster
};
// "vis": magic 'QVIS'. The direct-light visibility of each cluster (0..1).
struct PrecomputedVisibilityData
{
    GeoGuid systemId;
    int32_t clusterCount = 0;
    float* lightVisibility = nullptr;
};
// "caw": magic 'QCAW'. The instances (renderers) of the system, the instance of each cluster, the
// cluster's centre in the albedo image (0..1, x then y) and its precomputed albedo and emission.
struct ClusterAlbedoWorkspaceMaterialData
{
    GeoGuid systemId;
    int32_t clusterCount = 0;
    int32_t instanceCount = 0;
    GeoGuid* instanceGuids = nullptr;
    int32_t* clusterInstance = nullptr;
    float* clusterUV = nullptr;        // 2 per cluster
    float* defaultAlbedo = nullptr;    // 3 per cluster
    float* defaultEmission = nullptr;  // 3 per cluster
};
// "rsc": magic 'QRSC'. The system id comes first (hosts read it from the first 16 bytes).
struct RadSystemCore
{
    GeoGuid systemId;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t clusterCount = 0;
    float* formFactors = nullptr;    // clusterCount x clusterCount, row i = what cluster i gathers
    float* skyWeights = nullptr;     // 6 per cluster, faces +X -X +Y -Y +Z -Z
    int32_t* texelClusters = nullptr;  // 4 per output texel (-1: none), rows bottom up
    float* texelWeights = nullptr;     // 4 per output texel
};
// "rpc": magic 'QRPC'. The probe set id comes first.
struct RadProbeSetCore
{
    GeoGuid probeSetId;
    GeoGuid systemId;  // the system whose clusters light the probes
    int32_t probeCount = 0;
    int32_t clusterCount = 0;
    float* clusterTransfer = nullptr;      // probeCount x clusterCount x 9
    float* environmentTransfer = nullptr;  // probeCount x 6 x 9
};

// Section masks: every reader takes all sections it knows; a mask without bit 2 (the core's
// solver section) reads no core.
InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t sections);
PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoStream& stream);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream);
RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t sections);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t sections);
bool WriteInputWorkspace(const InputWorkspace& block, Geo::IGeoStream& stream);
bool WritePrecomputedVisibilityData(const PrecomputedVisibilityData& block, Geo::IGeoStream& stream);
bool WriteClusterAlbedoWorkspaceMaterialData(const ClusterAlbedoWorkspaceMaterialData& block, Geo::IGeoStream& stream);
bool WriteRadSystemCore(const RadSystemCore& block, Geo::IGeoStream& stream);
bool WriteRadProbeSetCore(const RadProbeSetCore& block, Geo::IGeoStream& stream);
void ReleaseInputWorkspace(InputWorkspace* block);
void ReleasePrecomputedVisibilityData(PrecomputedVisibilityData* block);
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* block);
void ReleaseRadSystemCore(RadSystemCore* block);
void ReleaseRadProbeSetCore(RadProbeSetCore* block);

// Runtime inputs. The workspace holds the current albedo and emission of every cluster and the
// instances whose emission is set directly; the buffers are what a system takes to solve.
struct DynamicMaterialWorkspace
{
    int32_t clusterCount;
    int32_t instanceCount;
    float* albedo;            // 3 per cluster
    float* emission;          // 3 per cluster
    uint8_t* instanceDynamic;  // 1 per instance: its emission is the colour below
    float* instanceEmission;   // 4 per instance
};
struct AlbedoBuffer
{
    int32_t clusterCount;
    float* values;  // 3 per cluster
};
typedef AlbedoBuffer EmissiveBuffer;
struct InputTextureSamplePointer
{
    const void* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;  // bytes per row
};

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory);
size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
// The core's output size shifted right by `shift`; false for a null or inconsistent core.
bool GetTextureSize(const RadSystemCore* core, int shift, int32_t& width, int32_t& height);
// Albedo: each cluster takes the RGB (bytes / 255) of the texel under its centre; a texel with
// alpha 0 keeps the precomputed albedo. Emission: RGB / 255 x A / 255 x maxValue.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                       const InputTextureSamplePointer& texture, int mode, AlbedoBuffer* buffer);
bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const InputTextureSamplePointer& texture, float maxValue, int mode, EmissiveBuffer* buffer);
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, AlbedoBuffer* buffer);
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, EmissiveBuffer* buffer);
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
// systemId / materialId: the invalid id accepts any; a material data whose system is invalid is refused.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const GeoGuid& instanceId, const GeoGuid& systemId, const GeoGuid& materialId, void* lookup);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                               const GeoGuid& instanceId, const GeoGuid& systemId, const GeoGuid& materialId,
                               const float colour[4], void* lookup);

// RGBM encoding of output 0 (see the top of this header); linearColorSpace selects the decode power.
uint32_t EncodeRealtimeRGBM(const float value[3], bool linearColorSpace);

// --- output textures ---
// The host's view of one output's pixels: the solver writes rows of 32-bit texels there.
class ITextureUpdater
{
public:
    virtual void Release() = 0;
    virtual void Destroy() = 0;
    virtual void* GetTextureDestination() = 0;
    virtual int32_t GetRowPitch() = 0;
    virtual int32_t QueryZero() = 0;
    virtual int32_t QueryOne() = 0;
    virtual void NotifyA() = 0;
    virtual void NotifyB() = 0;
    virtual void NotifyC() = 0;
    virtual void NotifyD() = 0;
    virtual bool IsKind(int32_t kind) = 0;

    // The fields the solver reads, in the host's order.
    int32_t m_Kind = 3;
    int32_t m_RowPitch = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Destination = nullptr;
    int32_t m_ColorSpace = 0;  // 0 gamma, 1 linear
    int32_t m_Constant = 5;
    int32_t m_OutputIndex = 0;

protected:
    virtual ~ITextureUpdater() {}
};
class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual void Destroy() = 0;
    virtual ITextureUpdater* GetUpdater() = 0;

protected:
    virtual ~IGpuTexture() {}
};

// The solved output of one system, staged until the system commits it.
class SolutionSpace
{
public:
    SolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[2], int format);
    ~SolutionSpace();
    bool HasPendingOutput() const { return m_Pending; }
    // Copies the staged texels into each output's destination (rows at its pitch).
    void CommitOutput();
    const RadSystemCore* GetCore() const { return m_Core; }
    IGpuTexture* GetOutput(int i) const { return m_Outputs[i]; }

private:
    friend class CpuSystem;
    const RadSystemCore* m_Core;
    IGpuTexture* m_Outputs[2];
    int m_Format;
    std::vector<uint32_t> m_Staged[2];
    bool m_Pending = false;
};

class Worker;
bool ExecuteTaskStep(Worker* worker, uint32_t threadIndex);
class CpuSystem
{
public:
    CpuSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility, int inputLightingPrecisionHint);
    virtual ~CpuSystem();
    // Commits the output of every solution space.
    virtual void UpdateSolution();

    const GeoGuid& GetId() const { return m_Id; }
    void SetUpdateCounter(int counter) { m_UpdateCounter.store(counter); }
    int GetUpdateCounter() const { return m_UpdateCounter.load(); }
    void SetSolutionSpace(SolutionSpace* space);
    SolutionSpace* GetCurrentSolutionSpace() const { return m_Spaces.empty() ? nullptr : m_Spaces[0]; }
    int GetSolutionSpaceCount() const { return (int)m_Spaces.size(); }
    SolutionSpace* GetSolutionSpace(int i) const { return m_Spaces[i]; }
    void SetSystemEnvironment(const GeoGuid& environment) { m_Environment = environment; m_Dirty = true; }
    const GeoGuid& GetSystemEnvironment() const { return m_Environment; }
    void SetInputBuffers(const AlbedoBuffer* albedo, const EmissiveBuffer* emission);
    void MarkDirty() { m_Dirty = true; }

    // The last solve (what the tests compare): B and G, three per cluster, and the output texels'
    // irradiance before encoding (three per texel).
    const std::vector<float>& GetRadiosity() const { return m_B; }
    const std::vector<float>& GetIndirect() const { return m_G; }
    const std::vector<float>& GetOutputIrradiance() const { return m_Output; }
    int GetLastIterationCount() const { return m_Iterations; }
    // The input-lighting copy: the direct irradiance of every cluster (three each) and its centre.
    std::vector<float> CopyInputLighting() const;

private:
    friend class MultithreadCpuUpdateManager;
    friend class Worker;
    friend bool ExecuteTaskStep(Worker* worker, uint32_t threadIndex);
    struct SolveContext;
    void Solve(const SolveContext& context);

    GeoGuid m_Id;
    const InputWorkspace* m_Workspace;
    const PrecomputedVisibilityData* m_Visibility;
    std::vector<SolutionSpace*> m_Spaces;
    std::atomic<int> m_UpdateCounter;
    GeoGuid m_Environment;
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emission = nullptr;
    bool m_Dirty = true;
    bool m_Solved = false;
    std::vector<float> m_B, m_G, m_D, m_Output;
    int m_Iterations = 0;
};

class ProbeSet
{
public:
    ProbeSet(const RadProbeSetCore* core, const void* positions, int coefficientCount, float* output);
    const GeoGuid& GetId() const { return m_Core->probeSetId; }
    const RadProbeSetCore* GetCore() const { return m_Core; }
    void SetProbeSetEnvironment(const GeoGuid& environment) { m_Environment = environment; m_Dirty = true; }
    // True when the last pass wrote new coefficients (read on the main thread after a pass).
    bool HasOutputChanged() const { return m_Changed.load(); }
    void ClearOutputChanged() { m_Changed.store(false); }

private:
    friend class Worker;
    const RadProbeSetCore* m_Core;
    const void* m_Positions;
    int m_CoefficientCount;
    float* m_Output;  // probeCount x 27 floats: nine red, nine green, nine blue
    GeoGuid m_Environment;
    bool m_Dirty = true;
    std::atomic<bool> m_Changed{false};
};

// Light records, as the host fills them.
struct LightHeader
{
    int32_t type;  // 0 spot, 1 point, 2 directional
    uint8_t flag;
    uint8_t padding[3];
    uint64_t zero;
};
struct PointOrDirectionalLight
{
    LightHeader header;
    float positionOrDirection[4];  // point: position, 1; directional: the light's forward, 0
    float colour[4];
    int32_t rangeMode;  // 0 point, -1 directional
    float range;
    const void* falloffTable;
};
struct SpotLight
{
    LightHeader header;
    float position[4];
    float direction[4];
    float colour[4];
    int32_t rangeMode;
    float range;
    float outerAngle;
    float innerAngle;
    const void* falloffTable;
    uint64_t zero;
};
static_assert(sizeof(PointOrDirectionalLight) == 64, "point and directional records are 64 bytes");
static_assert(sizeof(SpotLight) == 96, "spot records are 96 bytes");

// Update manager properties (88 bytes as the host lays them out).
class IThreadGroup;
struct UpdateManagerProperties
{
    uint64_t reserved0;
    uint64_t reserved1;
    int32_t m_IrradianceOutputFormat;
    int32_t m_CubemapOutputFormat;
    int32_t m_OutputFormatByteOrder;
    int32_t m_SolveType;
    int32_t m_Unnamed;
    int32_t padding;
    void* m_StatsProfile;
    IThreadGroup* m_ThreadGroup;
    void* m_Limiter;
    void* m_ThreadCreationCommand;
    int64_t m_WorkerThreadAffinity;
    int32_t m_InputLightingPrecisionHint;
    int32_t m_UseEntireProbeSetSolver;
};
static_assert(sizeof(UpdateManagerProperties) == 88, "the properties record is 88 bytes");

struct UpdateManagerWorkerProperties
{
    int32_t m_Version = 0;          // 2 once set by the host
    float m_Reserved = 0.0625f;     // the host sets 0.2
    uint8_t m_Changed = 0;
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
};

class Worker;
class IStopPredicate
{
public:
    virtual ~IStopPredicate() {}
    virtual bool ShouldStop() = 0;
};
// One task record per thread (24 bytes).
struct ThreadGroupTask
{
    Worker* worker;
    IStopPredicate* stop;
    uint32_t threadIndex;
    uint32_t padding;
};
static_assert(sizeof(ThreadGroupTask) == 24, "task records are 24 bytes");
// Takes one job of the worker's current pass; false when none was left.
bool ExecuteTaskStep(Worker* worker, uint32_t threadIndex);

class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() {}
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int GetNumThreads() const = 0;
    // Runs tasks[i] on thread i (the kit's task step until it is out of jobs); returns when all are done.
    virtual int ExecuteTaskOnAllThreads(ThreadGroupTask* tasks) = 0;
};

// The multithreaded update manager: every change is a command executed in order on its own worker
// thread; a pass spreads the dirty systems (then the probe sets) over the thread group's threads.
class MultithreadCpuUpdateManager
{
public:
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* reserved);
    virtual ~MultithreadCpuUpdateManager();
    virtual void Release();
    // The system factory (hosts make their own system class).
    virtual CpuSystem* CreateCpuSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility);

    static const int kMaxQueuedPasses = 2;
    // Queues one pass unless kMaxQueuedPasses are waiting.
    void Update();
    bool IsBusy() const { return m_QueuedPasses.load() >= kMaxQueuedPasses; }
    void Flush();
    void Finish();

    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility, int flag);
    bool AddSystem(CpuSystem* system);
    void RemoveSystem(const GeoGuid& id, int flag);
    static SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[2], int format);
    void ReleaseSolutionSpaces(SolutionSpace* const* spaces, int count);
    ProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int flag, const void* positions, int coefficientCount, float* output);
    static void ReleaseProbeSet(ProbeSet* probeSet);
    bool AddProbeSet(ProbeSet* probeSet);
    void RemoveProbeSet(const GeoGuid& id, int flag);
    void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void SetUpdateCounter(int counter);
    void UpdateEnvironment(const GeoGuid& id, int resolution, const float* texels);
    void RemoveEnvironment(const GeoGuid& id);
    void MarkAllDirty();
    void UpdateLight(const GeoGuid& id, const void* record, int a, int b, uint8_t c, uint8_t d);
    void RemoveLight(const GeoGuid& id);
    // Calls with a copied argument, run on the worker on the system (probe set) of that id when it
    // is still there.
    typedef void (*SystemCall)(CpuSystem& system, const void* argument);
    typedef void (*ProbeSetCall)(ProbeSet& probeSet, const void* argument);
    void EnqueueSystemCall(const GeoGuid& id, SystemCall call, const void* argument, size_t size);
    void EnqueueProbeSetCall(const GeoGuid& id, ProbeSetCall call, const void* argument, size_t size);

    // Main-thread views (read after a flush, or atomics).
    int GetSystemCount() const;
    int GetProbeSetCount() const;
    int GetPassCount() const { return m_PassCount.load(); }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }

private:
    friend class Worker;
    void Enqueue(std::function<void()> command);
    void WorkerMain();

    UpdateManagerProperties m_Properties;
    Worker* m_Worker;
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<std::function<void()> > m_Commands;
    uint64_t m_Queued = 0;
    uint64_t m_Executed = 0;
    bool m_Quit = false;
    std::atomic<int> m_QueuedPasses{0};
    std::atomic<int> m_PassCount{0};
};

// The brute-force precompute the tools use: a scene of flat rectangles, each cut into clusters.
struct PrecomputeQuad
{
    float origin[3];
    float edgeU[3];  // the quad spans origin + s edgeU + t edgeV, s and t in 0..1
    float edgeV[3];
    int32_t clustersU;
    int32_t clustersV;
    float albedo[3];
    float emission[3];
    bool inSystem;  // false: it only blocks light
    // Where its clusters' output texels lie in the system's output: (x, y, w, h) in texels.
    int32_t outputRect[4];
    int32_t instance;  // index into the instance list
};
struct PrecomputeProbe
{
    float position[3];
};
struct PrecomputeOutput
{
    std::vector<uint8_t> inputWorkspace, visibility, materialData, core, probeSetCore;
    std::vector<uint8_t> systemTexture;
};
// Form factors by cluster-centre sampling with ray-cast occlusion; sky weights and probe transfers
// over a fixed grid of directions.
bool Precompute(const GeoGuid& systemId, const GeoGuid& probeSetId, const std::vector<GeoGuid>& instances,
                const std::vector<PrecomputeQuad>& quads, const std::vector<PrecomputeProbe>& probes,
                int32_t outputWidth, int32_t outputHeight, PrecomputeOutput& out);
}  // namespace Enlighten
