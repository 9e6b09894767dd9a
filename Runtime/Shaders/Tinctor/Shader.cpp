/*
 * Turns a shader asset's text into a runtime shader and keeps one shared default, taken from the
 * error shader, for assets that cannot build their own. Text arrives by loading or by SetScript;
 * both mark the shader for parsing and end in ParseIfNeeded, which builds the runtime shader,
 * updates its active sub-shader and caches a shadow caster pass. The default is only borrowed, so
 * a shader's own cleanup must not delete it. Failures found while drawing are queued by instance
 * ID under a lock and handled later, followed by a reset of the material caches and the release of
 * retired variants.
 */
#include "Shaders/Tinctor/Shader.h"

#include "Files/Compression/Compressor.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <atomic>
#include <cstdio>
#include <mutex>

IMPLEMENT_OBJECT_CLASS(Shader, "Shader", false, false)

namespace
{
void (*gResetMaterialsCachedPasses)() = nullptr;
// Counts open batches, since they can nest.
std::atomic<int> gResetBatchDepth{0};
std::atomic<bool> gResetPending{false};
}

void SetMaterialsCachedPassesReset(void (*reset)()) { gResetMaterialsCachedPasses = reset; }

void ResetMaterialsCachedPasses()
{
    // Covers every reset deferred so far.
    gResetPending.store(false, std::memory_order_relaxed);
    if (gResetMaterialsCachedPasses)
        gResetMaterialsCachedPasses();
}

void ResetMaterialsCachedPassesForDeletedShader()
{
    if (gResetBatchDepth.load(std::memory_order_acquire) > 0)
    {
        gResetPending.store(true, std::memory_order_relaxed);
        return;
    }
    ResetMaterialsCachedPasses();
}

MaterialsCachedPassesResetBatch::MaterialsCachedPassesResetBatch() { gResetBatchDepth.fetch_add(1, std::memory_order_acq_rel); }

MaterialsCachedPassesResetBatch::~MaterialsCachedPassesResetBatch()
{
    // fetch_sub returns the count before the subtraction, so 1 means the outermost batch is
    // closing. With two nested batches the inner one sees 2 and leaves the pending reset to the
    // outer one.
    if (gResetBatchDepth.fetch_sub(1, std::memory_order_acq_rel) == 1 && gResetPending.load(std::memory_order_relaxed))
        ResetMaterialsCachedPasses();
}

namespace
{
Tinctor::RuntimeShader* gDefaultRuntimeShader = nullptr;
Shader* gErrorShader = nullptr;
Shader* gClearShader = nullptr;
bool gGlobalLODInitialized = false;

// Guards the two queue pointers as well as their contents, because the queues are created on first
// use and deleted after a drain.
std::mutex gPendingLock;
dynamic_array<int32_t>* gQueueErrorShader = nullptr;
dynamic_array<int32_t>* gQueueSubShaderCheck = nullptr;

void InitGlobalMaximumLOD()
{
    if (gGlobalLODInitialized)
        return;
    gGlobalLODInitialized = true;
    // The largest int, so no LOD value lies above the limit until SetGlobalMaximumLOD lowers it.
    Tinctor::SetGlobalMaximumShaderLOD(2147483647);
}

int CurrentRenderer()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    return device ? static_cast<int>(device->GetRenderer()) : static_cast<int>(kGfxRendererNull);
}

// The pointer is passed by reference so that the first ID creates the array in place. That happens
// under the lock; otherwise two threads could each allocate an array and one ID would be lost.
void Enqueue(dynamic_array<int32_t>*& queue, int id)
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    if (!queue)
        queue = QORVA_NEW(dynamic_array<int32_t>, kMemShader)(kMemShader);
    queue->push_back(id);
}
}  // namespace

// A new shader borrows the default runtime shader, which is null until an error shader has been
// set. The two load callbacks take that borrowed pointer as the sign that the text still has to be
// parsed.
Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    if (!gDefaultRuntimeShader)
        InitGlobalMaximumLOD();
    m_RuntimeShader = gDefaultRuntimeShader;
    // The default is shared between shaders, so an object created off the main thread only stores
    // the pointer and does not update it.
    if (mode != kCreateObjectFromNonMainThread && m_RuntimeShader)
    {
        m_RuntimeShader->UpdateActiveSubShader();
        RecacheShadowCasterPass();
    }
}

Shader::~Shader()
{
    if (gErrorShader == this)
        gErrorShader = nullptr;
    if (gClearShader == this)
        gClearShader = nullptr;
}

QorvaStr Shader::GetMessageName(const Shader* shader)
{
    if (!shader)
        return "<unknown shader>";
    if (shader->m_Name.c_str()[0] != '\0')
        return shader->m_Name.c_str();
    return shader->GetName();
}

void Shader::ClearShadowCasterCache()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

// Keeps the first shadow caster pass found in sub-shader order. The cache is a raw pointer into
// the runtime shader, so it must be rebuilt or cleared whenever that shader or its sub-shader list
// changes.
void Shader::RecacheShadowCasterPass()
{
    ClearShadowCasterCache();
    if (!m_RuntimeShader)
        return;
    for (Tinctor::SubShader* sub : m_RuntimeShader->subShaders)
    {
        const int index = sub->FindPassWithLightMode(Tinctor::kLightModeShadowCaster);
        if (index >= 0)
        {
            m_ShadowCasterPass = sub->passes[index];
            m_ShadowCasterPassIndex = index;
            return;
        }
    }
}

void Shader::DestroyOwnRuntimeShader()
{
    if (m_RuntimeShader && m_RuntimeShader != gDefaultRuntimeShader)
        QORVA_DELETE(m_RuntimeShader, kMemShader);
    m_RuntimeShader = nullptr;
}

void Shader::MainThreadCleanup()
{
    // A borrowed default is left alone. That includes the error shader's own runtime shader, which
    // CleanupDefaultRuntimeShader frees.
    if (m_RuntimeShader != gDefaultRuntimeShader)
        DestroyOwnRuntimeShader();
    ResetMaterialsCachedPassesForDeletedShader();
    Super::MainThreadCleanup();
}

// Only marks the shader and detaches it from the default; the parse itself waits for
// AwakeFromLoad.
void Shader::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    if (m_RuntimeShader == gDefaultRuntimeShader)
    {
        m_NeedsParse = true;
        m_RuntimeShader = nullptr;
        ClearShadowCasterCache();
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded on the main thread: nothing detached it from the default runtime shader yet.
    if (m_RuntimeShader == gDefaultRuntimeShader)
    {
        m_NeedsParse = true;
        m_RuntimeShader = nullptr;
    }
    // Also serves a shader already marked by AwakeFromLoadThreaded. One that has its own runtime
    // shader and no mark is not parsed again.
    ParseIfNeeded();
}

bool Shader::SetScript(const QorvaStr& text)
{
    // Comes before the parse, which deletes the old runtime shader whose passes the material
    // caches may still name.
    ResetMaterialsCachedPasses();
    m_Script = text;
    ClearShadowCasterCache();
    m_NeedsParse = true;
    ParseIfNeeded();
    return HasOwnTinctorShader();
}

void Shader::ParseIfNeeded()
{
    // A missing runtime shader is reason enough to parse, so a detached shader is rebuilt by the
    // next call even without the mark.
    if (!m_NeedsParse && m_RuntimeShader)
        return;
    ParseScript();
    if (!m_RuntimeShader)
    {
        ClearShadowCasterCache();
        return;
    }
    m_RuntimeShader->UpdateActiveSubShader();
    RecacheShadowCasterPass();
}

void Shader::ParseScript()
{
    // Cleared before the build starts, so a ParseNested call that reaches this shader again during
    // its own build returns at once instead of recursing.
    m_NeedsParse = false;
    if (m_RuntimeShader != gDefaultRuntimeShader)
        DestroyOwnRuntimeShader();
    m_RuntimeShader = nullptr;
    TinctorErrorList errors;
    Tinctor::ParsedShader* parsed = nullptr;
    m_RuntimeShader = Tinctor::ParseAndCreateRuntimeShader(m_Script.data(), m_Script.size(), m_Dependencies,
                                                           m_ShaderIsBaked, &parsed, errors, CurrentRenderer(), this);
    // The parsed tree is handed back even when the build fails, so it is freed here on both paths.
    delete parsed;
    // The blob is only read while variants are built. From here on GetSubProgramData returns false
    // for every index.
    m_ProgramBlob.clear_dealloc();
    ClearShadowCasterCache();
    // Copied now, because the current shader name is shared and the next parse overwrites it.
    m_ParsedName = GetCurrentShaderName();
    if (!m_RuntimeShader)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Setting to default shader.\n", m_ParsedName.c_str());
        // The default may itself be null when no error shader has been set; ParseIfNeeded then
        // stops before using it.
        m_RuntimeShader = gDefaultRuntimeShader;
    }
    else if (m_RuntimeShader->subShaders.empty())
    {
        printf_console("ERROR: Shader ");
        printf_console("%s - Has No SubShaders - Setting to default shader.\n", m_ParsedName.c_str());
        char message[255];
        snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", GetName());
        ErrorStringObject(static_cast<const char*>(message), this);
        QORVA_DELETE(m_RuntimeShader, kMemShader);
        m_RuntimeShader = gDefaultRuntimeShader;
    }
}

void Shader::ParseNested()
{
    if (!m_NeedsParse)
        return;
    // Has to be a copy: GetCurrentShaderName gives access to the very string that the parse
    // overwrites.
    const QorvaStr saved = GetCurrentShaderName();
    ParseIfNeeded();
    GetCurrentShaderName() = saved;
}

// A plain pointer comparison. A null runtime shader also differs from an existing default, so code
// that goes on to dereference it needs its own null check.
bool Shader::HasOwnTinctorShader() const { return m_RuntimeShader != gDefaultRuntimeShader; }

int Shader::GetActiveSubShaderIndex() const { return m_RuntimeShader ? m_RuntimeShader->activeSubShader : 0; }

int Shader::GetMaximumLOD() const { return m_RuntimeShader ? m_RuntimeShader->maximumLOD : -1; }

void Shader::SetMaximumLOD(int lod)
{
    if (m_RuntimeShader && m_RuntimeShader->maximumLOD != lod)
        m_RuntimeShader->SetMaximumLOD(lod);
}

int Shader::GetGlobalMaximumLOD() { return Tinctor::GetGlobalMaximumShaderLOD(); }

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == Tinctor::GetGlobalMaximumShaderLOD())
        return;
    Tinctor::SetGlobalMaximumShaderLOD(lod);
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDShader, shaders, false);
    for (Object* object : shaders)
        if (Tinctor::RuntimeShader* runtime = static_cast<Shader*>(object)->m_RuntimeShader)
            runtime->UpdateActiveSubShader();
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    // Mode 1 disables batching outright, mode 2 only during a LOD fade: a lodFade of 0 still
    // batches, 0.5 does not.
    const int mode = m_RuntimeShader ? m_RuntimeShader->disableBatching : 0;
    if (mode == 1)
        return true;
    if (mode == 2)
        return !(lodFade == 0.0f);
    return false;
}

Tinctor::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int* passIndex) const
{
    *passIndex = 0;
    if (!m_RuntimeShader || subShaderIndex < 0 || subShaderIndex >= static_cast<int>(m_RuntimeShader->subShaders.size()))
        return nullptr;
    const Tinctor::SubShader& sub = *m_RuntimeShader->subShaders[subShaderIndex];
    if (!sub.castsShadows)
        return nullptr;
    // This sub-shader casts shadows without a pass of its own and borrows the cached one. The
    // index returned then counts within the sub-shader where RecacheShadowCasterPass found the
    // pass, not within this one.
    if (sub.shadowCasterPass < 0)
    {
        *passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    *passIndex = sub.shadowCasterPass;
    return sub.passes[sub.shadowCasterPass];
}

int Shader::FindSubShaderWithTagValue(int tagNameId, int tagValueId) const
{
    if (!m_RuntimeShader)
        return -1;
    for (size_t i = 0; i < m_RuntimeShader->subShaders.size(); ++i)
    {
        const auto& tags = m_RuntimeShader->subShaders[i]->tags;
        auto it = tags.find(tagNameId);
        if (it != tags.end() && it->second == tagValueId)
            return static_cast<int>(i);
    }
    return -1;
}

Shader* Shader::GetDependency(const char* name)
{
    if (!m_RuntimeShader)
        return nullptr;
    const QorvaStr* shaderName = m_RuntimeShader->FindDependency(name);
    if (!shaderName || shaderName->empty())
        return nullptr;
    return FindShaderForReference(shaderName->c_str(), m_Dependencies, m_ShaderIsBaked);
}

bool Shader::GetSubProgramData(int index, const uint8_t** data, uint32_t* length) const
{
    *data = nullptr;
    *length = 0;
    const size_t size = m_ProgramBlob.size();
    // The blob starts with a little-endian entry count, followed by 8 bytes per entry: an offset
    // from the start of the blob, then a length. Entry 2 has its offset at byte 20 and its length
    // at byte 24.
    if (size < 4 || index < 0)
        return false;
    auto word = [this](size_t at) {
        const uint8_t* p = m_ProgramBlob.data() + at;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    const uint32_t count = word(0);
    // The table must reach past the entry: index 2 needs 4 + 3 * 8 = 28 bytes. The 64-bit sum
    // cannot wrap for a large index.
    if (static_cast<uint32_t>(index) >= count || 4 + (uint64_t(index) + 1) * 8 > size)
        return false;
    const uint32_t offset = word(4 + size_t(index) * 8);
    const uint32_t entryLength = word(8 + size_t(index) * 8);
    // An entry that does not lie inside the blob is not handed out.
    if (uint64_t(offset) + entryLength > size)
        return false;
    *data = m_ProgramBlob.data() + offset;
    *length = entryLength;
    return true;
}

void Shader::SetCompressedProgramBlob(const uint8_t* data, size_t length, uint32_t decompressedSize)
{
    // LZ4 makes at most 255 bytes per compressed byte (plus a little): a larger size is not believed.
    if (uint64_t(decompressedSize) > uint64_t(length) * 255 + 16)
    {
        // For 100 compressed bytes the limit is 25516, so a stated size of 30000 ends here before
        // any memory is reserved for it.
        m_ProgramBlob.clear_dealloc();
        return;
    }
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (!decompressor)
        return;
    m_ProgramBlob.resize_uninitialized(decompressedSize);
    size_t sourceLength = length;
    size_t produced = decompressedSize;
    const bool ok = decompressor->Decompress(data, &sourceLength, m_ProgramBlob.data(), &produced);
    DestroyDecompressor(decompressor, kMemTempAlloc);
    // The array was resized without being initialised, so after a failed or short decompression
    // the whole blob is dropped rather than leaving undefined bytes in it.
    if (!ok || produced != decompressedSize)
        m_ProgramBlob.clear_dealloc();
}

void Shader::DetachRuntimeShader()
{
    m_RuntimeShader = nullptr;
    ClearShadowCasterCache();
}

void Shader::SwitchToDefaultRuntimeShader()
{
    if (m_RuntimeShader != gDefaultRuntimeShader)
        DestroyOwnRuntimeShader();
    m_RuntimeShader = gDefaultRuntimeShader;
    ClearShadowCasterCache();
}

// ---- Error and clear shaders ----

void UseAsInternalErrorShader(Shader* shader)
{
    // Null forgets the error shader but leaves the default runtime shader as it is.
    gErrorShader = shader;
    if (shader)
        gDefaultRuntimeShader = shader->GetRuntimeShader();
}

Shader* GetInternalErrorShader()
{
    // A lookup that finds nothing is not remembered, so the next call tries again.
    if (!gErrorShader)
        UseAsInternalErrorShader(
            static_cast<Shader*>(GetBuiltinResourceManager().GetResource(kClassIDShader, "Internal-ErrorShader.shader")));
    return gErrorShader;
}

Shader* GetClearShader()
{
    if (!gClearShader)
        gClearShader = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(kClassIDShader, "Internal-Clear.shader"));
    return gClearShader;
}

void UseAsClearShader(Shader* shader) { gClearShader = shader; }

Tinctor::RuntimeShader* GetDefaultRuntimeShader() { return gDefaultRuntimeShader; }

void CleanupDefaultRuntimeShader()
{
    if (gDefaultRuntimeShader)
    {
        Tinctor::RuntimeShader* shader = gDefaultRuntimeShader;
        gDefaultRuntimeShader = nullptr;
        // Every shader still using the default (the error shader, and shaders that fell back to it)
        // lets go of it, so that none deletes it again when it is destroyed later.
        dynamic_array<Object*> shaders(kMemTempAlloc);
        Object::FindObjectsOfType(kClassIDShader, shaders, false);
        for (Object* object : shaders)
            if (static_cast<Shader*>(object)->GetRuntimeShader() == shader)
                static_cast<Shader*>(object)->DetachRuntimeShader();
        // Covers an error shader that the search above did not return.
        if (gErrorShader && gErrorShader->GetRuntimeShader() == shader)
            gErrorShader->DetachRuntimeShader();
        QORVA_DELETE(shader, kMemShader);
    }
    // Lets the next shader created without a default set the global LOD limit afresh.
    gGlobalLODInitialized = false;
}

// ---- Pending failures ----

void QueueShaderForErrorShader(int shaderInstanceID) { Enqueue(gQueueErrorShader, shaderInstanceID); }
void QueueShaderForSubShaderCheck(int shaderInstanceID) { Enqueue(gQueueSubShaderCheck, shaderInstanceID); }

// The order matters: sub-shader checks run first because they can add to the error queue, and the
// cache reset precedes the release of retired variants. The lock is held throughout and std::mutex
// is not recursive, so nothing called from here may queue a shader.
void ProcessPendingShaderFailures()
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    const bool anyError = gQueueErrorShader && !gQueueErrorShader->empty();
    const bool anyCheck = gQueueSubShaderCheck && !gQueueSubShaderCheck->empty();
    if (!anyError && !anyCheck)
    {
        // Variants removed without a queued shader (at build, or by a pass drawn without one) are
        // let go of the same way: caches first, then the variants.
        if (Tinctor::GetRetiredVariantCount() > 0)
        {
            ResetMaterialsCachedPasses();
            Tinctor::ReleaseRetiredVariants();
        }
        return;
    }
    if (gQueueSubShaderCheck)
    {
        for (int32_t id : *gQueueSubShaderCheck)
        {
            // The queue holds IDs, not pointers, so a shader deleted since it was queued yields
            // null and is skipped.
            Shader* shader = dynamic_cast<Shader*>(Object::IDToPointer(id));
            if (!shader || !shader->HasOwnTinctorShader() || !shader->GetRuntimeShader())
                continue;
            shader->GetRuntimeShader()->DetachUnsupportedSubShaders();
            // The sub-shader indices (active, per render path) and the tags read from the active
            // one change with the list.
            shader->GetRuntimeShader()->UpdateActiveSubShader();
            shader->RecacheShadowCasterPass();
            if (shader->GetRuntimeShader()->subShaders.empty())
            {
                if (!gQueueErrorShader)
                    gQueueErrorShader = QORVA_NEW(dynamic_array<int32_t>, kMemShader)(kMemShader);
                // Pushed directly, since QueueShaderForErrorShader would try to take the lock
                // already held here.
                gQueueErrorShader->push_back(id);
            }
        }
        QORVA_DELETE(gQueueSubShaderCheck, kMemShader);
        gQueueSubShaderCheck = nullptr;
    }
    if (gQueueErrorShader)
    {
        for (size_t i = 0; i < gQueueErrorShader->size(); ++i)
        {
            Shader* shader = dynamic_cast<Shader*>(Object::IDToPointer((*gQueueErrorShader)[i]));
            // Also skips a shader queued twice: its first entry has already moved it to the
            // default.
            if (!shader || !shader->HasOwnTinctorShader())
                continue;
            shader->SwitchToDefaultRuntimeShader();
        }
        QORVA_DELETE(gQueueErrorShader, kMemShader);
        gQueueErrorShader = nullptr;
    }
    ResetMaterialsCachedPasses();
    // No material cache holds a removed variant any more: its programs can go.
    Tinctor::ReleaseRetiredVariants();
}

// Drops the queued IDs without acting on them; a later queue call creates new arrays.
void CleanupPendingShaderFailures()
{
    std::lock_guard<std::mutex> lock(gPendingLock);
    QORVA_DELETE(gQueueErrorShader, kMemShader);
    QORVA_DELETE(gQueueSubShaderCheck, kMemShader);
    gQueueErrorShader = nullptr;
    gQueueSubShaderCheck = nullptr;
    Tinctor::ReleaseRetiredVariants();
}

void RegisterShaderClass()
{
    // Registering the class registers TextAsset first when it is missing.
    Shader::RegisterClassA();
    RegisterTransferRedirects<Shader>();
}
