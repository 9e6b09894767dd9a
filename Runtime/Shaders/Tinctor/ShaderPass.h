#pragma once

// One pass of a sub-shader: its fixed-function state (blend, depth, raster, stencil; each value a
// constant or a material property), the per-state-key cache of device state objects, and one
// stage program per pipeline stage whose variants are chosen by keyword set when the pass is
// applied. Applying may run on several render threads at once (graphics jobs): the lists that
// selection changes are guarded by reader-writer spin words.

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <atomic>
#include <map>

struct GrabPassCache;

namespace Tinctor
{
// A 64-bit reader-writer spin word: readers count up, a writer holds 0xFFFFFFF1.
class RWSpinLock
{
public:
    enum : uint64_t { kWriter = 0xFFFFFFF1u };
    void ReadLock();
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }
    void WriteLock();
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

private:
    std::atomic<uint64_t> m_Word{0};
};

struct ReadScope
{
    explicit ReadScope(RWSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadScope() { m_Lock.ReadUnlock(); }
    RWSpinLock& m_Lock;
};
struct WriteScope
{
    explicit WriteScope(RWSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteScope() { m_Lock.WriteUnlock(); }
    RWSpinLock& m_Lock;
};

// score = requested keywords the variant has - 16 x keywords it has that were not requested.
int ScoreKeywordMatch(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant);
// The best-scoring variant not in the excluded list (ties keep the earlier); -1 when none.
int FindBestVariantIndex(const ShaderKeywordSet& requested, const dynamic_array<ShaderKeywordSet>& variants,
                         const dynamic_array<ShaderKeywordSet>* excluded);

// Requested keyword set -> chosen variant (null answers are kept too); open addressing, never shrinks.
class ShaderProgramLookupCache
{
public:
    ShaderProgramLookupCache() { Reset(); }
    void Reset();
    bool Find(const ShaderKeywordSet& key, GpuProgramVariant** out) const;
    void Insert(const ShaderKeywordSet& key, GpuProgramVariant* value);
    size_t GetBucketCount() const { return m_Keys.size(); }
    static uint64_t Hash(const ShaderKeywordSet& key);

private:
    void Rebuild(size_t buckets);
    dynamic_array<ShaderKeywordSet> m_Keys{kMemShader};
    dynamic_array<GpuProgramVariant*> m_Values{kMemShader};
    size_t m_Count = 0;
};

enum { kFindVariantFound = 0, kFindVariantFailed = 2 };

// One stage of one pass with its compiled variants.
class ShaderProgram
{
public:
    ShaderProgram(int reserve, int stage);
    virtual ~ShaderProgram();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    void AddVariant(GpuProgramVariant* variant);
    GpuProgramVariant* FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet& outSet, int& status);
    GpuProgramVariant* FindBestVariant(const ShaderKeywordSet& requested);
    void ExcludeKeywordSet(const ShaderKeywordSet& set);
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets);
    bool HasVariants() const { return !m_Variants.empty(); }
    bool HasVariantIn(const dynamic_array<ShaderKeywordSet>& sets) const;
    void UpdateShadowVariantFlag();
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    int GetStage() const { return m_Stage; }
    int GetVariantCount() const { return static_cast<int>(m_Variants.size()); }
    GpuProgramVariant* GetVariant(int i) const { return m_Variants[i]; }
    void CopyExcludedTo(dynamic_array<ShaderKeywordSet>& out);

    int gpuProgramId = -1;

private:
    std::atomic<int32_t> m_RefCount{1};
    int m_Stage;
    bool m_HasAddedVariants = false;
    bool m_HasShadowVariants = false;
    dynamic_array<GpuProgramVariant*> m_Variants{kMemDynamicArray};
    dynamic_array<ShaderKeywordSet> m_VariantKeywords{kMemDynamicArray};
    ShaderProgramLookupCache m_LookupCache;
    RWSpinLock m_CacheLock;
    dynamic_array<ShaderKeywordSet> m_ExcludedKeywordSets{kMemDynamicArray};
    RWSpinLock m_ExcludedLock;
};

// A state setting: a constant, or the float of a property when property is not -1.
struct StateValue
{
    float value = 0.0f;
    int property = -1;
    bool operator==(const StateValue& o) const { return value == o.value && property == o.property; }
};

struct StencilFaceValues
{
    StateValue compare{8.0f, -1};
    StateValue passOp, failOp, zFailOp;
    bool IsDefault() const
    {
        return compare == StateValue{8.0f, -1} && passOp == StateValue() && failOp == StateValue() &&
               zFailOp == StateValue();
    }
};

struct PassDeviceStates
{
    uint32_t key = 0;
    DeviceBlendState* blendState = nullptr;
    DeviceDepthState* depthState = nullptr;
    DeviceRasterState* rasterState = nullptr;
    DeviceStencilState* stencilState = nullptr;
};

// The per-state-key device states of a pass. Entries never move or go away while the pass lives:
// render threads read them while the main thread appends one for a new material key, so they sit
// in fixed chunks and the count is published after the entry is written.
class PassStateCache
{
public:
    enum { kChunkSize = 32, kMaxChunks = 64 };
    PassStateCache() = default;
    PassStateCache(const PassStateCache&) = delete;
    ~PassStateCache();
    int Size() const { return static_cast<int>(m_Size.load(std::memory_order_acquire)); }
    const PassDeviceStates& At(int i) const { return m_Chunks[i / kChunkSize][i % kChunkSize]; }
    // Appends (main thread only); false when the cache is full.
    bool Append(const PassDeviceStates& states);

private:
    PassDeviceStates* m_Chunks[kMaxChunks] = {};
    std::atomic<uint32_t> m_Size{0};
};


enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrepassBase,
    kLightModePrepassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeMotionVectors,
    kLightModeCount
};
const char* GetLightModeName(int mode);

enum PassKind
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2
};

enum
{
    kPassFlagSoftVegetation = 1 << 0,
    kPassFlagOnlyDirectional = 1 << 1
};

// The key of a material's values of the shader's state properties (0 for none).
uint32_t ComputeStateKey(const dynamic_array<int>& stateProperties, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global);

class Pass
{
public:
    explicit Pass(PassKind kind);
    ~Pass();
    void Retain() { ++m_RefCount; }
    void Release();

    void ResolveLightMode();
    bool IsSupported() const;
    bool IsBlendSupported() const;
    void CollectStateProperties(const ShaderPropertySheet* shaderDefaults, dynamic_array<int>& shaderStateProperties);
    bool AddStateProperty(const ShaderPropertySheet* shaderDefaults, const StateValue& value);
    bool PrepareDeviceStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    void CreateDeviceStates(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                            PassDeviceStates& out) const;
    void BuildBlendDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxBlendState& out) const;
    void BuildDepthDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxDepthState& out) const;
    void BuildRasterDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxRasterState& out) const;
    void BuildStencilDesc(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                          const GfxRasterState& raster, GfxStencilState& out) const;
    void SetDeviceStates(GfxDevice& device, const ShaderPassContext& context, const ShaderPropertySheet* material,
                         const PassDeviceStates& states) const;
    bool HasShadowVariants() const;

    void SetStageProgram(int stage, ShaderProgram* program);
    void AddFailedKeywordSets(ShaderProgram& program);
    bool HasFailedVariants();
    void RemoveFailedVariants();
    // Chooses one variant per stage for the context's keywords. When none can run, the error
    // shader's programs are chosen and the drawn shader (its instance id, 0 when unknown) is queued
    // for the main thread: for a sub-shader check when a program failed, else for the error shader.
    void SelectVariants(GpuProgramVariant* out[kShaderTypeCount], const ShaderPassContext& context, int drawnShaderID = 0);
    // Sets the pass's programs and state on the calling thread's device; returns the vertex
    // variant's channel assignment, or null. A grab pass grabs instead (into the render loop's
    // prepared grab when a cache is given) and binds its texture in the context.
    const ChannelAssigns* ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context,
                                    GpuProgramVariant** outVariants = nullptr, GrabPassCache* grabCache = nullptr,
                                    int drawnShaderID = 0);
    void ApplyGrabPass(ShaderPassContext& context) const;
    void ApplyPreparedGrabPass(ShaderPassContext& context, GrabPassCache& cache) const;
    const ChannelAssigns* ApplyNormalPass(uint32_t stateKey, const ShaderPropertySheet* material,
                                          const ShaderPassContext& context, GpuProgramVariant** outVariants,
                                          int drawnShaderID = 0);

    PassStateCache stateCache;
    StateValue stencilRef;
    ShaderProgram* programs[kShaderTypeCount] = {};
    bool isBroken = false;
    dynamic_array<int> stateProperties{kMemDynamicArray};
    bool stateUsesUndeclaredProperties = false;
    StateValue blendSrc{1.0f, -1}, blendDst, blendSrcAlpha{1.0f, -1}, blendDstAlpha, blendOpColor, blendOpAlpha,
        colorMask{15.0f, -1}, alphaToMask;
    StateValue zWrite{1.0f, -1}, zTest{4.0f, -1};
    StateValue cull{2.0f, -1}, offsetUnits, offsetFactor;
    StateValue stencilReadMask{255.0f, -1}, stencilWriteMask{255.0f, -1};
    StencilFaceValues stencilBoth, stencilFront, stencilBack;
    int lightMode = 0;
    int gpuProgramId = -1;
    dynamic_array<ShaderKeywordSet> failedKeywordSets{kMemDynamicArray};
    RWSpinLock failedLock;
    QorvaStr name;
    PassKind kind;
    uint32_t passFlags = 0;
    std::map<int, int> tags;
    int grabTextureName = -1;
    GpuProgramUsedNames programProperties;
    bool hasInstancingVariant = false;

private:
    int m_RefCount = 1;
};

// A hash of the values that a material and a context feed the pass's programs for a keyword set:
// equal hashes mean identical program inputs (within one run).
uint32_t ComputeProgramParametersHash(Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* material,
                                      const ShaderPassContext& context);

// What selection falls back to when no variant can run: the first pass of the internal error
// shader, and the queues of shaders (by instance id) to check on the main thread. Set by the shader
// asset code.
struct SelectionFallbacks
{
    Pass* (*errorShaderPass)() = nullptr;
    void (*queueForErrorShader)(int shaderInstanceID) = nullptr;
    void (*queueForSubShaderCheck)(int shaderInstanceID) = nullptr;
};
void SetSelectionFallbacks(const SelectionFallbacks& fallbacks);

// Variants removed from their stage programs after failing on the device. Material pass caches may
// still hold them (and recordings that bind their programs), so they are kept, device programs and
// all, until those caches have been reset; then the main thread releases them here.
size_t GetRetiredVariantCount();
void ReleaseRetiredVariants();

// What applying a grab pass does. The grab code needs render textures and the current camera, which
// come later in the build; it installs itself here (null uninstalls).
struct GrabPassFunctions
{
    void (*applyGrabPass)(const Pass& pass, ShaderPassContext& context);
    void (*applyPreparedGrabPass)(const Pass& pass, ShaderPassContext& context, GrabPassCache& cache);
};
void SetGrabPassFunctions(const GrabPassFunctions* functions);
}  // namespace Tinctor
