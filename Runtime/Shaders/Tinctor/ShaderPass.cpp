/*
 * Chooses the GPU program variants a shader pass draws with, resolves its blend, depth, raster and
 * stencil states, and sends both to the device. ApplyPass leads to SelectVariants, which asks each
 * stage's ShaderProgram for the variant nearest the requested keywords, through a lookup cache and
 * a list of excluded keyword sets. A failure in one stage excludes the same sets in the others and
 * may end in the error shader. Removed variants wait on a retired list until
 * ReleaseRetiredVariants. State blocks are found by a key hashed from property values, so
 * PrepareDeviceStates must run before a pass relies on cached states.
 */
#include "Shaders/Tinctor/ShaderPass.h"

#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Instancing.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/PropertyValueLookup.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Tells the processor that this is a spin loop, which lowers the cost of waiting. Other targets
// get an empty expression, so the macro still works as a statement.
#define QORVA_SPIN_PAUSE() _mm_pause()
#else
#define QORVA_SPIN_PAUSE() ((void)0)
#endif

namespace Tinctor
{
namespace
{
SelectionFallbacks gFallbacks;
const GrabPassFunctions* gGrabPasses = nullptr;

// The index in this table is the light mode number that ResolveLightMode stores, so the order must
// follow the light mode constants. Entry 0 doubles as the default mode.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS"};

// Compares without regard to ASCII case and without the locale: "ForwardBase" equals
// "FORWARDBASE". Bytes outside A to Z must match exactly. Both pointers must be valid, terminated
// strings.
bool PassEqualFolded(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
        // The bytes are equal here, so a zero means both strings ended together. A shorter string
        // has already failed the comparison above.
        if (x == 0)
            return true;
    }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool Contains(const dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& set)
{
    for (const ShaderKeywordSet& s : list)
        if (s == set)
            return true;
    return false;
}

// Keeps the list free of duplicates, so a keyword set that fails again and again takes one entry.
void AppendUnique(dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& set)
{
    if (!Contains(list, set))
        list.push_back(set);
}

// Lets callers keep programs that report no support when the null renderer is running. A missing
// device is not a null device and gives false.
bool IsNullDevice(const GfxDevice* device) { return device != nullptr && device->GetRenderer() == kGfxRendererNull; }
}  // namespace

// ---- Spin words ----

void RWSpinLock::ReadLock()
{
    // The word is 0 when free, kWriter while a writer holds it, and otherwise the number of
    // readers. The lock cannot be upgraded: a thread that holds a read scope and asks for the
    // write lock would wait for itself.
    uint64_t current = m_Word.load(std::memory_order_relaxed);
    for (;;)
    {
        // A failed exchange reloads current, so the loop retries with the new reader count at once
        // and pauses only while a writer is inside.
        if (current != kWriter && m_Word.compare_exchange_weak(current, current + 1, std::memory_order_acquire))
            return;
        if (current == kWriter)
        {
            QORVA_SPIN_PAUSE();
            current = m_Word.load(std::memory_order_relaxed);
        }
    }
}

void RWSpinLock::WriteLock()
{
    for (;;)
    {
        // Must be set again on each round, because a failed exchange overwrites it with the value
        // found. Only a word of 0, with neither readers nor a writer, lets the writer in.
        uint64_t expected = 0;
        if (m_Word.compare_exchange_weak(expected, kWriter, std::memory_order_acquire))
            return;
        QORVA_SPIN_PAUSE();
    }
}

// ---- Matching ----

int ScoreKeywordMatch(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    // Each requested keyword the variant has gives 1 point, and each keyword it has beyond the
    // request costs 16. For a request of A and B, a variant with A scores 1, one with no keywords
    // 0, and one with A, B and C scores 2 - 16 = -14. Requested keywords the variant lacks cost
    // nothing beyond the missed point.
    const int have = __builtin_popcountll(variant.bits[0] & requested.bits[0]) +
                     __builtin_popcountll(variant.bits[1] & requested.bits[1]);
    const int extra = __builtin_popcountll(variant.bits[0] & ~requested.bits[0]) +
                      __builtin_popcountll(variant.bits[1] & ~requested.bits[1]);
    return have - 16 * extra;
}

// Returns the index of the best variant whose exact keyword set is not excluded, or -1 when the
// list is empty or everything in it is excluded.
int FindBestVariantIndex(const ShaderKeywordSet& requested, const dynamic_array<ShaderKeywordSet>& variants,
                         const dynamic_array<ShaderKeywordSet>* excluded)
{
    int best = -1;
    int bestScore = INT32_MIN;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const int score = ScoreKeywordMatch(requested, variants[i]);
        // The strict comparison lets the earliest variant win a tie, so the order of the list
        // matters. The exclusion list is searched only for a variant that would take the lead.
        if (score > bestScore && !(excluded && Contains(*excluded, variants[i])))
        {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

// ---- Lookup cache ----

namespace
{
// This pattern marks a free bucket, so no real keyword set may have it. A stored key equal to it
// would count as free and be dropped by Rebuild.
bool IsEmptyKey(const ShaderKeywordSet& key) { return key.bits[0] == ~uint64_t(0) && key.bits[1] == 0; }
ShaderKeywordSet EmptyKey()
{
    ShaderKeywordSet key;
    key.bits[0] = ~uint64_t(0);
    return key;
}
}  // namespace

uint64_t ShaderProgramLookupCache::Hash(const ShaderKeywordSet& key)
{
    // Only the first keyword word enters the hash. Keys that differ just in the second word start
    // at the same bucket and are told apart by the full comparison while probing.
    const uint64_t w = key.bits[0];
    const uint64_t a = w * 4097u + 0x7ED55D16u;
    const uint64_t b = a ^ 0xC761C23Cu ^ (a >> 19);
    return b * 33u + 0x165667B1u;
}

// Forgets all answers and returns to 32 free buckets. The variants are not owned by the cache and
// are left alone.
void ShaderProgramLookupCache::Reset()
{
    m_Keys.clear_dealloc();
    m_Values.clear_dealloc();
    m_Keys.resize_initialized(32, EmptyKey());
    m_Values.resize_initialized(32, nullptr);
    m_Count = 0;
}

// True means the request was answered before, and that answer may be null when no variant fitted.
// Callers must test the return value, not the pointer. The table must already have buckets, since
// the mask comes from its size.
bool ShaderProgramLookupCache::Find(const ShaderKeywordSet& key, GpuProgramVariant** out) const
{
    const size_t mask = m_Keys.size() - 1;
    size_t position = Hash(key) & mask;
    for (size_t i = 0;; ++i)
    {
        if (m_Keys[position] == key)
        {
            *out = m_Values[position];
            return true;
        }
        if (IsEmptyKey(m_Keys[position]))
            return false;
        // The step grows by one each time, giving offsets 1, 3, 6, 10 from the first bucket. With
        // a power of two as table size this reaches every bucket, and because Insert keeps at
        // least half of them free, the search ends.
        position = (position + i + 1) & mask;
    }
}

// Moves the entries into a table of the given size, which must be a power of two with room for all
// of them at half load.
void ShaderProgramLookupCache::Rebuild(size_t buckets)
{
    dynamic_array<ShaderKeywordSet> keys(kMemShader);
    dynamic_array<GpuProgramVariant*> values(kMemShader);
    keys.swap(m_Keys);
    values.swap(m_Values);
    m_Keys.resize_initialized(buckets, EmptyKey());
    m_Values.resize_initialized(buckets, nullptr);
    // Insert counts each entry again, so the count has to start from zero.
    m_Count = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (!IsEmptyKey(keys[i]))
            Insert(keys[i], values[i]);
}

void ShaderProgramLookupCache::Insert(const ShaderKeywordSet& key, GpuProgramVariant* value)
{
    // Holds the load at one half or less. With 32 buckets the 17th entry triggers growth: 16 <= 17
    // doubles the size to 64, and 32 <= 17 is false, so 64 is used. A table with no buckets takes
    // this path too and gets at least 32.
    if (m_Count + 1 > m_Keys.size() / 2)
    {
        size_t buckets = 32;
        while (buckets / 2 <= m_Count + 1)
            buckets *= 2;
        Rebuild(buckets);
    }
    // Taken after a possible Rebuild, since both the mask and the positions depend on the new
    // size.
    const size_t mask = m_Keys.size() - 1;
    size_t position = Hash(key) & mask;
    for (size_t i = 0;; ++i)
    {
        if (m_Keys[position] == key)
        {
            // The same request may be answered by two threads in turn. The later answer replaces
            // the earlier one and the count stays as it is.
            m_Values[position] = value;
            return;
        }
        if (IsEmptyKey(m_Keys[position]))
        {
            m_Keys[position] = key;
            m_Values[position] = value;
            ++m_Count;
            return;
        }
        position = (position + i + 1) & mask;
    }
}

// ---- Retired variants ----

namespace
{
std::mutex gRetiredLock;
std::vector<GpuProgramVariant*>* gRetiredVariants = nullptr;

// Hands ownership of the variant to the retired list. The caller must drop it from its own arrays,
// or it would be destroyed twice.
void RetireVariant(GpuProgramVariant* variant)
{
    std::lock_guard<std::mutex> lock(gRetiredLock);
    if (gRetiredVariants == nullptr)
        gRetiredVariants = QORVA_NEW(std::vector<GpuProgramVariant*>, kMemShader)();
    gRetiredVariants->push_back(variant);
}
}  // namespace

size_t GetRetiredVariantCount()
{
    std::lock_guard<std::mutex> lock(gRetiredLock);
    return gRetiredVariants ? gRetiredVariants->size() : 0;
}

// Destroys the variants that RemoveVariants took out. Call it only when no material pass cache can
// still hold one of them.
void ReleaseRetiredVariants()
{
    std::vector<GpuProgramVariant*>* retired;
    {
        // Only the list pointer is taken under the lock. The device calls then run outside it, and
        // variants retired meanwhile go to a new list.
        std::lock_guard<std::mutex> lock(gRetiredLock);
        retired = gRetiredVariants;
        gRetiredVariants = nullptr;
    }
    if (retired == nullptr)
        return;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    for (GpuProgramVariant* variant : *retired)
    {
        // With a device, it destroys the variant as a whole. Without one, the variant drops its
        // own resources and is deleted here.
        if (device)
            device->DestroyGpuProgramVariant(variant);
        else
        {
            variant->Release();
            QORVA_DELETE(variant, kMemShader);
        }
    }
    QORVA_DELETE(retired, kMemShader);
}

// ---- Stage programs ----

ShaderProgram::ShaderProgram(int reserve, int stage) : m_Stage(stage)
{
    // The two arrays run in parallel: entry i of one holds the keywords of variant i in the other.
    // Code that adds or removes must change both.
    m_Variants.reserve(reserve);
    m_VariantKeywords.reserve(reserve);
}

// Destroys the variants still in the array. Retired ones have left it and are not touched.
ShaderProgram::~ShaderProgram()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    for (GpuProgramVariant* variant : m_Variants)
    {
        if (device)
            device->DestroyGpuProgramVariant(variant);
        else
        {
            variant->Release();
            QORVA_DELETE(variant, kMemShader);
        }
    }
}

void ShaderProgram::Release()
{
    // fetch_sub returns the count before the decrease, so 1 means this was the last reference. The
    // acquire and release order makes writes by other owners visible before deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShaderProgram* self = this;
        QORVA_DELETE(self, kMemShader);
    }
}

// Takes ownership of the variant. One whose program is already known to be unsupported is deleted
// at once, so the caller must not use the pointer afterwards. A variant with no program yet is
// kept, because FindVariant builds it on first use.
void ShaderProgram::AddVariant(GpuProgramVariant* variant)
{
    m_HasAddedVariants = true;
    if (variant->program != nullptr && !variant->program->IsSupported() && !IsNullDevice(GetThreadOrMainGfxDevice()))
    {
        {
            // The keyword set outlives the deleted variant in this list. SetStageProgram copies it
            // to the pass, where variants of other stages with the same set then count as failed.
            WriteScope lock(m_ExcludedLock);
            AppendUnique(m_ExcludedKeywordSets, variant->keywordSet);
        }
        variant->Release();
        QORVA_DELETE(variant, kMemShader);
        return;
    }
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->keywordSet);
}

// Guards the exclusion list only. The variant arrays have no lock, so they must not change during
// a search.
GpuProgramVariant* ShaderProgram::FindBestVariant(const ShaderKeywordSet& requested)
{
    ReadScope lock(m_ExcludedLock);
    const int index = FindBestVariantIndex(requested, m_VariantKeywords, &m_ExcludedKeywordSets);
    return index < 0 ? nullptr : m_Variants[index];
}

// Answers from the cache if it can, else picks the best variant and builds its device program.
// outSet is the chosen variant's keyword set, or the request itself when the result is null. A
// null result still reports kFindVariantFound, while kFindVariantFailed comes with the variant
// that could not be used.
GpuProgramVariant* ShaderProgram::FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet& outSet, int& status)
{
    status = kFindVariantFound;
    outSet = requested;
    if (gpuProgramId == -1 && m_Variants.empty())
        return nullptr;
    {
        ReadScope lock(m_CacheLock);
        GpuProgramVariant* cached;
        if (m_LookupCache.Find(requested, &cached))
        {
            if (cached)
                outSet = cached->keywordSet;
            return cached;
        }
    }
    GpuProgramVariant* variant = FindBestVariant(requested);
    if (variant)
    {
        outSet = variant->keywordSet;
        // Runs with no cache lock held, so a slow program build does not keep other threads from
        // looking up their variants.
        variant->EnsureDeviceProgram();
        if ((variant->program == nullptr || !variant->program->IsSupported()) && !IsNullDevice(GetThreadOrMainGfxDevice()))
        {
            // Excluding both sets stops other searches from picking the same variant, and also one
            // that matches the request exactly. For a request of A and B answered by a variant
            // with A, both sets go on the list. The failure is not cached, so the next call can
            // choose another variant.
            ExcludeKeywordSet(requested);
            ExcludeKeywordSet(variant->keywordSet);
            status = kFindVariantFailed;
            return variant;
        }
    }
    WriteScope lock(m_CacheLock);
    // A null answer is stored as well, which spares later requests with these keywords the full
    // search.
    m_LookupCache.Insert(requested, variant);
    return variant;
}

// Affects new searches only. An answer already in the lookup cache is still returned until
// RemoveVariants resets the cache.
void ShaderProgram::ExcludeKeywordSet(const ShaderKeywordSet& set)
{
    WriteScope lock(m_ExcludedLock);
    AppendUnique(m_ExcludedKeywordSets, set);
}

void ShaderProgram::CopyExcludedTo(dynamic_array<ShaderKeywordSet>& out)
{
    ReadScope lock(m_ExcludedLock);
    for (const ShaderKeywordSet& set : m_ExcludedKeywordSets)
        AppendUnique(out, set);
}

bool ShaderProgram::HasVariantIn(const dynamic_array<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& set : m_VariantKeywords)
        if (Contains(sets, set))
            return true;
    return false;
}

// Takes out the variants whose keyword set equals one of the given sets. It must not overlap with
// a search on another thread, which is why SelectVariants puts it off while render jobs run.
void ShaderProgram::RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets)
{
    {
        // The cache holds plain pointers to variants, so it is emptied before any of them leaves
        // the arrays.
        WriteScope lock(m_CacheLock);
        m_LookupCache.Reset();
    }
    for (size_t i = 0; i < m_Variants.size();)
    {
        if (!Contains(sets, m_VariantKeywords[i]))
        {
            ++i;
            continue;
        }
        // Not freed here: material pass caches may still hold the variant and replay its program.
        RetireVariant(m_Variants[i]);
        // The last entry fills the gap and i stays put, so the moved entry is checked next:
        // removing X from X, Y, Z leaves Z, Y. This changes the order, and with it which variant
        // wins a tie in FindBestVariantIndex.
        m_Variants[i] = m_Variants.back();
        m_VariantKeywords[i] = m_VariantKeywords.back();
        m_Variants.pop_back();
        m_VariantKeywords.pop_back();
    }
}

void ShaderProgram::UpdateShadowVariantFlag()
{
    m_HasShadowVariants = false;
    // One variant with keyword 5, 6 or 7 enabled is enough to set the flag.
    for (const ShaderKeywordSet& set : m_VariantKeywords)
        if (set.IsEnabled(5) || set.IsEnabled(6) || set.IsEnabled(7))
            m_HasShadowVariants = true;
}

// ---- State ----

const char* GetLightModeName(int mode) { return mode >= 0 && mode < kLightModeCount ? kLightModeNames[mode] : ""; }

// The chunks are freed as raw memory. No destructors run for the entries, and the device states
// they point to are not destroyed here.
PassStateCache::~PassStateCache()
{
    for (PassDeviceStates* chunk : m_Chunks)
        if (chunk)
            QORVA_FREE(kMemShader, chunk);
}

// Supports one writer with readers that take no lock. Chunks never move, so entries already handed
// out stay in place as the cache grows. Returns false, storing nothing, once all chunks are full.
bool PassStateCache::Append(const PassDeviceStates& states)
{
    const uint32_t size = m_Size.load(std::memory_order_relaxed);
    if (size >= uint32_t(kChunkSize) * kMaxChunks)
        return false;
    PassDeviceStates*& chunk = m_Chunks[size / kChunkSize];
    if (chunk == nullptr)
    {
        chunk = static_cast<PassDeviceStates*>(QORVA_MALLOC(kMemShader, sizeof(PassDeviceStates) * kChunkSize));
        for (int i = 0; i < kChunkSize; ++i)
            new (chunk + i) PassDeviceStates();
    }
    // The entry is written before the size is published with release order. A reader that sees the
    // new size therefore also sees the finished entry.
    chunk[size % kChunkSize] = states;
    m_Size.store(size + 1, std::memory_order_release);
    return true;
}

namespace
{
float ReadState(const StateValue& v, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // A property of -1 means the shader text gave a fixed value. Otherwise the value is looked up
    // by property at the time of the call.
    if (v.property == -1)
        return v.value;
    PropertyValueSource source;
    return *static_cast<const float*>(LookupFloatProperty(material, global, v.property, source).value);
}
}  // namespace

// Hashes the current values of the listed properties in list order. Materials that agree on these
// values get the same key, whatever else they hold. The same list, in the same order, must be used
// when states are prepared and when they are applied. A pass with fixed states only has key 0.
uint32_t ComputeStateKey(const dynamic_array<int>& stateProperties, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global)
{
    if (stateProperties.empty())
        return 0;
    dynamic_array<float> values(stateProperties.size(), kMemTempAlloc);
    for (size_t i = 0; i < stateProperties.size(); ++i)
    {
        PropertyValueSource source;
        values[i] = *static_cast<const float*>(LookupFloatProperty(material, global, stateProperties[i], source).value);
    }
    return MurmurHash2A(values.data(), static_cast<uint32_t>(values.size() * 4), 0x9747B28Cu);
}

Pass::Pass(PassKind passKind) : kind(passKind) {}

Pass::~Pass()
{
    // Gives back the references taken by SetStageProgram. A program shared with another pass lives
    // on.
    for (ShaderProgram*& program : programs)
        if (program)
        {
            program->Release();
            program = nullptr;
        }
}

void Pass::Release()
{
    if (--m_RefCount == 0)
    {
        Pass* self = this;
        QORVA_DELETE(self, kMemShader);
    }
}

// Turns the pass tags into a mode number and flag bits. No light mode tag gives mode 0 silently,
// while an unknown name gives 0 with an error in the log. "ForwardBase" gives 4.
void Pass::ResolveLightMode()
{
    lightMode = 0;
    std::map<int, int>::const_iterator tag = tags.find(kShaderTagLightMode);
    if (tag != tags.end())
    {
        const QorvaStr text = GetShaderTagName(tag->second);
        int found = -1;
        for (int i = 0; i < kLightModeCount && found < 0; ++i)
            if (PassEqualFolded(text.c_str(), kLightModeNames[i]))
                found = i;
        if (found < 0)
            ErrorString(("Invalid lightMode: " + text).c_str());
        lightMode = found < 0 ? 0 : found;
    }
    passFlags = 0;
    tag = tags.find(kShaderTagRequireOptions);
    // The option is searched as part of the tag's text, so one tag can carry several options.
    // Unlike the light mode, this match depends on case.
    if (tag != tags.end() && GetShaderTagName(tag->second).find("SOFTVEGETATION") != QorvaStr::npos)
        passFlags |= kPassFlagSoftVegetation;
    tag = tags.find(kShaderTagPassFlags);
    if (tag != tags.end() && GetShaderTagName(tag->second).find("ONLYDIRECTIONAL") != QorvaStr::npos)
        passFlags |= kPassFlagOnlyDirectional;
}

// A grab pass needs render textures, including ones whose size is not a power of two. Other passes
// that are not normal count as unsupported. A normal pass needs a vertex and a fragment program,
// then a blend state the device can do.
bool Pass::IsSupported() const
{
    if (kind == kPassGrab)
    {
        const GraphicsCapabilities& caps = GetGraphicsCapabilities();
        return caps.hasRenderToTexture && caps.npotRenderTextureSupport > 0;
    }
    if (kind != kPassNormal)
        return false;
    const char* missing = programs[kShaderVertex] == nullptr     ? "vertex"
                          : programs[kShaderFragment] == nullptr ? "fragment"
                                                                 : nullptr;
    if (missing)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' has no %s shader\n", GetCurrentShaderName().c_str(), name.c_str(),
                       missing);
        return false;
    }
    return IsBlendSupported();
}

bool Pass::IsBlendSupported() const
{
    if (isBroken)
        return false;
    // Without prepared states there is nothing to test and the pass is accepted. Otherwise only
    // the first cached state is checked, so this depends on PrepareDeviceStates having run.
    if (stateCache.Size() == 0)
        return true;
    const GfxBlendState& b = stateCache.At(0).blendState ? stateCache.At(0).blendState->sourceState : GfxBlendState();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if ((b.srcBlend == 3 || b.srcBlend == 6 || b.dstBlend == 2 || b.dstBlend == 4) &&
        !(caps.hasBlendSrcColor && caps.hasBlendDstColor))
        return false;
    if (!caps.hasSeparateAlphaBlend &&
        (b.srcBlendAlpha != b.srcBlend || b.dstBlendAlpha != b.dstBlend || b.blendOpAlpha != b.blendOp))
        return false;
    for (int op : {int(b.blendOp), int(b.blendOpAlpha)})
    {
        if ((op == 1 || op == 2) && !caps.hasBlendSub)
            return false;
        if ((op == 3 || op == 4) && !caps.hasBlendMinMax)
            return false;
    }
    if (b.blendOp >= 5 && b.blendOp <= 20 && !caps.hasBlendLogicOps)
        return false;
    // Operations 21 to 35 must be the same for color and alpha. Color 21 with alpha 0 fails here,
    // and color 0 with alpha 21 fails in the test after it.
    if (b.blendOp >= 21 && b.blendOp <= 35 && (!caps.hasBlendAdvanced || b.blendOpAlpha != b.blendOp))
        return false;
    if (b.blendOpAlpha >= 21 && b.blendOpAlpha <= 35 && b.blendOp != b.blendOpAlpha)
        return false;
    return true;
}

// Records the property behind a state value, once per pass. Returns true when the shader's
// defaults do not hold it as a float, or when there are no defaults. Fixed values and indices with
// either of the top two bits set are skipped and return false.
bool Pass::AddStateProperty(const ShaderPropertySheet* shaderDefaults, const StateValue& value)
{
    if (value.property == -1 || (static_cast<uint32_t>(value.property) & 0xC0000000u) != 0)
        return false;
    if (std::find(stateProperties.begin(), stateProperties.end(), value.property) == stateProperties.end())
        stateProperties.push_back(value.property);
    Tinctor::FastPropertyName name;
    name.index = value.property;
    return shaderDefaults == nullptr || shaderDefaults->FindProperty(name, kShaderPropFloat) < 0;
}

void Pass::CollectStateProperties(const ShaderPropertySheet* shaderDefaults, dynamic_array<int>& shaderStateProperties)
{
    // The pass's own list is rebuilt on each call, while the shader's list only gains entries and
    // so gathers those of several passes. stencilRef is not collected: SetDeviceStates reads it on
    // each apply, so it is no part of the cached states.
    stateProperties.clear();
    stateUsesUndeclaredProperties = false;
    const StateValue* values[] = {&blendSrc, &blendDst, &blendSrcAlpha, &blendDstAlpha, &colorMask, &alphaToMask,
                                  &blendOpColor, &blendOpAlpha, &zWrite, &zTest, &cull, &offsetUnits, &offsetFactor,
                                  &stencilReadMask, &stencilWriteMask};
    // The |= always evaluates its right side, so each property is recorded even after the flag has
    // become true. A short-circuiting || would leave later ones out of the key.
    for (const StateValue* v : values)
        stateUsesUndeclaredProperties |= AddStateProperty(shaderDefaults, *v);
    for (const StencilFaceValues* face : {&stencilBoth, &stencilFront, &stencilBack})
        for (const StateValue* v : {&face->compare, &face->passOp, &face->failOp, &face->zFailOp})
            stateUsesUndeclaredProperties |= AddStateProperty(shaderDefaults, *v);
    for (int id : stateProperties)
        if (std::find(shaderStateProperties.begin(), shaderStateProperties.end(), id) == shaderStateProperties.end())
            shaderStateProperties.push_back(id);
}

// Values are floats that may come from a material, so each is cut to an integer and then limited
// to its range: 10.9 becomes 10, 12 becomes 10 and -1 becomes 0. This also makes the narrowing to
// 8 bits lossless.
void Pass::BuildBlendDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g, GfxBlendState& out) const
{
    out = GfxBlendState();
    out.renderTargetWriteMask = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(colorMask, m, g)), 0, 15));
    out.srcBlend = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(blendSrc, m, g)), 0, 10));
    out.dstBlend = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(blendDst, m, g)), 0, 10));
    out.srcBlendAlpha = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(blendSrcAlpha, m, g)), 0, 10));
    out.dstBlendAlpha = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(blendDstAlpha, m, g)), 0, 10));
    out.blendOp = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(blendOpColor, m, g)), 0, 35));
    out.blendOpAlpha = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(blendOpAlpha, m, g)), 0, 35));
    out.alphaToMask = ReadState(alphaToMask, m, g) != 0.0f;
}

void Pass::BuildDepthDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g, GfxDepthState& out) const
{
    out = GfxDepthState();
    out.depthWrite = ReadState(zWrite, m, g) != 0.0f;
    out.depthFunc = static_cast<int8_t>(Clamp(static_cast<int>(ReadState(zTest, m, g)), 0, 8));
}

void Pass::BuildRasterDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g, GfxRasterState& out) const
{
    out = GfxRasterState();
    out.cullMode = Clamp(static_cast<int>(ReadState(cull, m, g)), 0, 2);
    // The units are cut to a whole number and the factor stays a float. Neither is limited to a
    // range.
    out.depthBias = static_cast<int32_t>(ReadState(offsetUnits, m, g));
    out.slopeScaledDepthBias = ReadState(offsetFactor, m, g);
}

// Needs the finished raster state, because the cull mode decides which face the shared stencil
// values go to and may itself come from a property.
void Pass::BuildStencilDesc(const ShaderPropertySheet* m, const ShaderPropertySheet* g, const GfxRasterState& raster,
                            GfxStencilState& out) const
{
    out = GfxStencilState();
    // The masks keep their low 8 bits instead of being clamped: 256 becomes 0 and -1 becomes 255.
    out.readMask = static_cast<uint8_t>(static_cast<int>(ReadState(stencilReadMask, m, g)) & 0xFF);
    out.writeMask = static_cast<uint8_t>(static_cast<int>(ReadState(stencilWriteMask, m, g)) & 0xFF);
    const StencilFaceValues* front = &stencilFront;
    const StencilFaceValues* back = &stencilBack;
    // Shared values replace a face's own. Cull mode 1 gives them to the back face only and mode 2
    // to the front face only, while the other face keeps its own values. Mode 0 gives them to
    // both.
    if (!stencilBoth.IsDefault())
    {
        if (raster.cullMode == 1)
            back = &stencilBoth;
        else if (raster.cullMode == 2)
            front = &stencilBoth;
        else
            front = back = &stencilBoth;
    }
    auto fill = [&](const StencilFaceValues& face, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& zFail) {
        // A face left at its defaults keeps the values of a new GfxStencilState. The stencil test
        // is enabled as soon as one face has values of its own.
        if (face.IsDefault())
            return;
        func = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(face.compare, m, g)), 0, 8));
        pass = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(face.passOp, m, g)), 0, 7));
        fail = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(face.failOp, m, g)), 0, 7));
        zFail = static_cast<uint8_t>(Clamp(static_cast<int>(ReadState(face.zFailOp, m, g)), 0, 7));
        out.stencilEnable = true;
    };
    fill(*front, out.stencilFuncFront, out.stencilPassOpFront, out.stencilFailOpFront, out.stencilZFailOpFront);
    fill(*back, out.stencilFuncBack, out.stencilPassOpBack, out.stencilFailOpBack, out.stencilZFailOpBack);
}

void Pass::CreateDeviceStates(GfxDevice& device, const ShaderPropertySheet* m, const ShaderPropertySheet* g,
                              PassDeviceStates& out) const
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    BuildBlendDesc(m, g, blend);
    BuildDepthDesc(m, g, depth);
    BuildRasterDesc(m, g, raster);
    BuildStencilDesc(m, g, raster, stencil);
    out.blendState = device.CreateBlendState(blend);
    out.depthState = device.CreateDepthState(depth);
    out.rasterState = device.CreateRasterState(raster);
    out.stencilState = device.CreateStencilState(stencil);
}

// Returns true only when a new entry was added. False means the key is already cached, there is no
// device, or the cache is full. The check and the append are separate steps, so only one thread
// may prepare states for a pass at a time.
bool Pass::PrepareDeviceStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (int i = 0, n = stateCache.Size(); i < n; ++i)
        if (stateCache.At(i).key == key)
            return false;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return false;
    PassDeviceStates states;
    CreateDeviceStates(*device, material, global, states);
    states.key = key;
    return stateCache.Append(states);
}

void Pass::SetDeviceStates(GfxDevice& device, const ShaderPassContext& context, const ShaderPropertySheet* material,
                           const PassDeviceStates& states) const
{
    device.SetBlendState(states.blendState);
    device.SetDepthState(states.depthState);
    device.SetRasterState(states.rasterState);
    // Read on each call from the material and the context, so two materials can share one cached
    // state and still use different references.
    const int reference = static_cast<int>(ReadState(stencilRef, material, &context.properties));
    // With the context's stencil flag clear the caller owns the stencil state (deferred geometry
    // passes): the pass only records its reference for them.
    if (context.usePassStencilState)
        device.SetStencilState(states.stencilState, reference);
    else
        device.SetShaderStencilRef(reference);
}

bool Pass::HasShadowVariants() const
{
    for (const ShaderProgram* program : programs)
        if (program && program->HasShadowVariants())
            return true;
    return false;
}

// ---- Programs of a pass ----

void Pass::SetStageProgram(int stage, ShaderProgram* program)
{
    if (program == nullptr || !program->HasVariants())
    {
        // One stage without usable variants breaks the whole pass. The program already in that
        // slot, if there is one, stays, and a later success does not clear the flag.
        isBroken = true;
        return;
    }
    AddFailedKeywordSets(*program);
    // Retained before the old program is released. If both are the same object, the other order
    // could delete it between the two steps.
    program->Retain();
    if (programs[stage])
        programs[stage]->Release();
    programs[stage] = program;
    program->UpdateShadowVariantFlag();
}

void Pass::AddFailedKeywordSets(ShaderProgram& program)
{
    // The pass's lock is taken first and the program's exclusion lock inside it. SelectVariants
    // uses the same order, and code that takes both must keep to it to avoid a deadlock.
    WriteScope lock(failedLock);
    program.CopyExcludedTo(failedKeywordSets);
}

// True when a stage still holds a variant with a failed keyword set, even if the failure came from
// another stage.
bool Pass::HasFailedVariants()
{
    ReadScope lock(failedLock);
    if (failedKeywordSets.empty())
        return false;
    for (ShaderProgram* program : programs)
        if (program && program->HasVariantIn(failedKeywordSets))
            return true;
    return false;
}

void Pass::RemoveFailedVariants()
{
    if (!HasFailedVariants())
        return;
    dynamic_array<ShaderKeywordSet> failed(kMemTempAlloc);
    {
        // Works on a copy, so failedLock is not held while the programs retire their variants.
        ReadScope lock(failedLock);
        failed.assign(failedKeywordSets.begin(), failedKeywordSets.end());
    }
    for (ShaderProgram* program : programs)
    {
        if (!program)
            continue;
        program->RemoveVariants(failed);
        // A stage with no variants left cannot draw, so the pass counts as broken from here on and
        // SelectVariants no longer searches it.
        if (!program->HasVariants())
            isBroken = true;
    }
}

// Hashes the pass address, the requested keywords and the parameter values of the variants chosen
// for them. As the address is part of it, the result means something only within one run and while
// the pass exists. The call can also build device programs, since it goes through FindVariant.
uint32_t ComputeProgramParametersHash(Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* material,
                                      const ShaderPassContext& context)
{
    thread_local std::vector<uint8_t> buffer;
    // Bytes 0 to 7 take the address and bytes 8 to 23 the keywords. Values left from an earlier
    // call are cut off, while the thread's buffer keeps its memory for reuse.
    buffer.resize(24);
    const Pass* address = &pass;
    std::memcpy(buffer.data(), &address, 8);
    std::memcpy(buffer.data() + 8, keywords.bits, 16);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    static const BuiltinShaderParamValues kNoBuiltins;
    const BuiltinShaderParamValues& builtins = device ? device->GetBuiltinParamValues() : kNoBuiltins;
    for (ShaderProgram* program : pass.programs)
    {
        if (program == nullptr)
            continue;
        ShaderKeywordSet chosen;
        int status;
        GpuProgramVariant* variant = program->FindVariant(keywords, chosen, status);
        if (variant && variant->parameters)
            variant->parameters->PrepareValues(material, &context.properties, builtins, buffer);
    }
    return MurmurHash2A(buffer.data(), static_cast<uint32_t>(buffer.size()), 0x9747B28Cu);
}

// Stored without a lock, so it should be set before passes start selecting variants.
void SetSelectionFallbacks(const SelectionFallbacks& fallbacks) { gFallbacks = fallbacks; }

// Fills one variant per stage, null where a stage has none. The steps are: choose with retries,
// remove failed variants or put that off, decide whether the result can draw, and otherwise use
// the error shader and queue the drawn shader by its ID.
void Pass::SelectVariants(GpuProgramVariant* out[kShaderTypeCount], const ShaderPassContext& context, int drawnShaderID)
{
    const ShaderKeywordSet requested = context.keywords;
    bool missing = false, failed = false;
    int retries = 0;
    auto select = [&] {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            out[stage] = nullptr;
            if (programs[stage] == nullptr)
                continue;
            ShaderKeywordSet chosen;
            int status;
            out[stage] = programs[stage]->FindVariant(requested, chosen, status);
            if (status != kFindVariantFailed)
                continue;
            failed = true;
            // All stages must avoid the failed sets, or a vertex and a fragment variant could come
            // from different keyword choices. The stages already chosen are dropped for the same
            // reason.
            for (ShaderProgram* program : programs)
                if (program)
                {
                    program->ExcludeKeywordSet(requested);
                    program->ExcludeKeywordSet(chosen);
                }
            for (int s = 0; s < kShaderTypeCount; ++s)
                out[s] = nullptr;
            // Setting stage to -1 restarts at stage 0 after the loop's increment. The counter
            // lives outside the lambda, so the limit covers both calls of select: failures 1 to 9
            // restart, and the 10th marks the selection as missing.
            if (++retries < 10)
                stage = -1;
            else
                missing = true;
        }
    };
    if (!isBroken)
        select();
    // A pass that lost its programs (it is broken until the main thread's sub-shader check strips
    // it) draws the error shader and asks for that check again, frame after frame.
    bool useErrorShader = isBroken, programFailed = failed || isBroken, removalDeferred = false;
    if (failed)
    {
        {
            // HasFailedVariants looks at the pass's own list, so the sets the programs have just
            // excluded must be copied there first.
            WriteScope lock(failedLock);
            for (ShaderProgram* program : programs)
                if (program)
                    program->CopyExcludedTo(failedKeywordSets);
        }
        if (HasFailedVariants())
        {
            if (context.jobifiedRendering)
            {
                WarningString("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.");
                removalDeferred = true;
            }
            else
            {
                RemoveFailedVariants();
                // Removal released variants that earlier stages may have chosen (from their
                // caches) before a later stage failed: choose again from what is left.
                if (!isBroken && !missing)
                    select();
            }
        }
        // Removal may have taken the last variant of a stage, which breaks the pass only at this
        // point.
        useErrorShader = useErrorShader || isBroken;
    }
    if (!useErrorShader)
    {
        // Missing means the retries ran out. The next case covers a fragment program of stage kind
        // 6 with no vertex variant beside it.
        if (missing)
            useErrorShader = true;
        else if (out[kShaderVertex] == nullptr && out[kShaderFragment] != nullptr && out[kShaderFragment]->program &&
                 out[kShaderFragment]->program->stageKind == 6)
            useErrorShader = true;
        // A failure whose variants stay (render jobs are drawing) may leave a stage with nothing
        // to draw with: the error shader draws instead of nothing.
        else if (failed && programs[kShaderVertex] != nullptr && out[kShaderVertex] == nullptr)
            useErrorShader = true;
    }
    if (!useErrorShader)
    {
        // The main thread's sub-shader check removes the variants the render jobs could not.
        if (removalDeferred && drawnShaderID != 0 && gFallbacks.queueForSubShaderCheck)
            gFallbacks.queueForSubShaderCheck(drawnShaderID);
        return;
    }
    if (gFallbacks.errorShaderPass == nullptr)
    {
        // The shader assets that provide the error shader are not connected in this build.
        static std::atomic<bool> logged{false};
        // The exchange returns the old value, so only the first thread to arrive prints the
        // message.
        if (!logged.exchange(true))
            printf_console("Shader selection: no internal error shader is available; the pass draws without programs\n");
    }
    Pass* errorPass = gFallbacks.errorShaderPass ? gFallbacks.errorShaderPass() : nullptr;
    // Takes the first variant of each error pass stage, whatever the requested keywords are.
    // Without an error pass all stages end up null.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        out[stage] = nullptr;
        ShaderProgram* program = errorPass ? errorPass->programs[stage] : nullptr;
        if (program && program->GetVariantCount() > 0)
        {
            out[stage] = program->GetVariant(0);
            out[stage]->EnsureDeviceProgram();
        }
    }
    // An ID of 0 means there is no shader to queue.
    if (drawnShaderID == 0)
        return;
    // Program failures go to the sub-shader check, which can strip variants. The error shader
    // queue is reached only when nothing failed to build but the fragment variant has no vertex
    // variant to go with it.
    if (!programFailed && gFallbacks.queueForErrorShader)
        gFallbacks.queueForErrorShader(drawnShaderID);
    else if (programFailed && gFallbacks.queueForSubShaderCheck)
        gFallbacks.queueForSubShaderCheck(drawnShaderID);
}

// Keeps the pointer, not a copy, so the table must live as long as grab passes can run.
void SetGrabPassFunctions(const GrabPassFunctions* functions) { gGrabPasses = functions; }

void Pass::ApplyGrabPass(ShaderPassContext& context) const
{
    if (gGrabPasses != nullptr)
        gGrabPasses->applyGrabPass(*this, context);
    else
        LogStringOnce("Shader passes: grab passes are not connected; the pass grabs nothing", kLogModeWarning);
}

void Pass::ApplyPreparedGrabPass(ShaderPassContext& context, GrabPassCache& cache) const
{
    if (gGrabPasses != nullptr)
        gGrabPasses->applyPreparedGrabPass(*this, context, cache);
    else
        LogStringOnce("Shader passes: grab passes are not connected; the pass grabs nothing", kLogModeWarning);
}

// Applies a pass of any kind and returns the vertex channel assignments, or null when there is
// nothing to draw with. A grab pass uses the prepared path when it gets a cache.
const ChannelAssigns* Pass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context,
                                      GpuProgramVariant** outVariants, GrabPassCache* grabCache, int drawnShaderID)
{
    // Every applied pass counts, whatever its kind.
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->AddSetPassCall();
    if (kind == kPassGrab)
    {
        if (grabCache != nullptr)
            ApplyPreparedGrabPass(context, *grabCache);
        else
            ApplyGrabPass(context);
    }
    if (kind != kPassNormal)
    {
        // Grab and use passes draw nothing.
        if (outVariants)
            for (int s = 0; s < kShaderTypeCount; ++s)
                outVariants[s] = nullptr;
        return nullptr;
    }
    return ApplyNormalPass(stateKey, material, context, outVariants, drawnShaderID);
}

const ChannelAssigns* Pass::ApplyNormalPass(uint32_t stateKey, const ShaderPropertySheet* material,
                                            const ShaderPassContext& context, GpuProgramVariant** outVariants,
                                            int drawnShaderID)
{
    // Prefers the current device and falls back to the thread's or main one. With neither, the
    // variants are still selected and handed to the caller, but nothing is sent.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        device = GetThreadOrMainGfxDevice();
    GpuProgramVariant* selected[kShaderTypeCount];
    SelectVariants(selected, context, drawnShaderID);
    if (outVariants)
        std::memcpy(outVariants, selected, sizeof(selected));
    if (device == nullptr)
        return nullptr;

    GpuProgram* stagePrograms[kShaderTypeCount];
    const GpuProgramParameters* stageParameters[kShaderTypeCount];
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        stagePrograms[s] = selected[s] ? selected[s]->program : nullptr;
        stageParameters[s] = selected[s] ? selected[s]->parameters : nullptr;
    }
    if (device->IsThreadable())
    {
        // Reused by each normal pass applied on this thread, so the data pointers passed on below
        // hold only until the next one.
        thread_local std::vector<uint8_t> buffer;
        buffer.clear();
        GpuProgram* programsOut[kShaderTypeCount];
        const GpuProgramParameters* parametersOut[kShaderTypeCount];
        size_t offsets[kShaderTypeCount];
        PrepareGpuProgramParametersForStages(stagePrograms, stageParameters, material, &context.properties,
                                             device->GetBuiltinParamValues(), buffer, programsOut, parametersOut, offsets);
        // Pointers are formed only after the buffer is complete, because a growing vector can move
        // its memory. An offset of SIZE_MAX marks a stage without data.
        const uint8_t* data[kShaderTypeCount];
        for (int s = 0; s < kShaderTypeCount; ++s)
            data[s] = offsets[s] == SIZE_MAX ? nullptr : buffer.data() + offsets[s];
        static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(programsOut, parametersOut, data);
    }
    else
    {
        static const ShaderPropertySheet kEmpty;
        // The values the material does not hold come from the pass context (the global sheet), on
        // this path as on the threadable one.
        device->SetShadersMainThread(stagePrograms, stageParameters, material ? *material : kEmpty, &context.properties);
    }

    // Some state comes from a property that the shader does not declare, so the states are built
    // anew on each apply and the key is not consulted.
    if (stateUsesUndeclaredProperties)
    {
        PassDeviceStates fresh;
        CreateDeviceStates(*device, material, &context.properties, fresh);
        SetDeviceStates(*device, context, material, fresh);
    }
    else if (stateCache.Size() > 0)
    {
        // If no entry has the key, the first cached one is used. With an empty cache the device
        // keeps the states it had.
        int found = 0;
        for (int i = 0, n = stateCache.Size(); i < n; ++i)
            if (stateCache.At(i).key == stateKey)
            {
                found = i;
                break;
            }
        SetDeviceStates(*device, context, material, stateCache.At(found));
    }
    // Points into the selected variant, so it is valid only as long as that variant exists.
    return selected[kShaderVertex] ? &selected[kShaderVertex]->channelAssigns : nullptr;
}
}  // namespace Tinctor

// ---- Variants ----

GpuProgramVariant::GpuProgramVariant(int type, const uint8_t* code, size_t codeSize, GpuProgramUsedNames* properties,
                                     const ShaderKeywordSet& keywords)
    : keywordSet(keywords), programType(type), programProperties(properties)
{
    // One block copy (an element-wise assign costs more than the rest of a variant's build).
    codeBytes.resize_uninitialized(codeSize);
    // A variant may have no code, and then the source pointer is never read.
    if (codeSize > 0)
        std::memcpy(codeBytes.data(), code, codeSize);
}

// Copies the inputs under the read lock, builds with no lock held, then stores under the write
// lock. Holding the spin lock through the build would keep other threads spinning for its whole
// length.
void GpuProgramVariant::CreateDeviceProgram()
{
    // The lock field is used as an RWSpinLock in place, so its size, alignment and starting value
    // must fit that type.
    Tinctor::RWSpinLock& guard = *reinterpret_cast<Tinctor::RWSpinLock*>(&lock);
    dynamic_array<uint8_t> code(kMemTempAlloc);
    QorvaStr name;
    int type;
    {
        Tinctor::ReadScope read(guard);
        if (program != nullptr)
            return;
        type = programType;
        name = debugName;
        code.resize_uninitialized(codeBytes.size());
        // The copy is needed because another thread may finish first and free codeBytes while this
        // one is still building.
        if (!codeBytes.empty())
            std::memcpy(code.data(), codeBytes.data(), codeBytes.size());
    }
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    CreateGpuProgramOutput output;
    output.shaderName = name.empty() ? nullptr : name.c_str();
    GpuProgram* created = device->CreateGpuProgram(type, code.data(), static_cast<uint32_t>(code.size()), output);
    if (created && created->IsSupported())
        device->SetGpuProgramName(created, name.c_str());
    bool stored = false;
    {
        Tinctor::WriteScope write(guard);
        // Checked again because two threads can both find no program and both build one. The first
        // to arrive here stores its result.
        if (program == nullptr)
        {
            program = created;
            stored = true;
            if (output.params)
            {
                if (parameters == nullptr)
                    parameters = QORVA_NEW(GpuProgramParameters, kMemShader)();
                *parameters = *output.params;
            }
            if (output.channelAssigns)
                channelAssigns = *output.channelAssigns;
            // The code is dropped once a program object exists, supported or not. If creation
            // returned null, the code stays and a later call can try again.
            if (created)
            {
                codeBytes.clear_dealloc();
                debugName.clear();
            }
        }
    }
    // This thread lost the race, so its own program is destroyed and the stored one stays in use.
    if (!stored && created)
        device->DestroyGpuProgram(created);
}

// Takes no lock, so nothing else may be using the variant. Pointers are reset, which leaves a
// second call nothing to free. As the code bytes go too, the program cannot be built again
// afterwards. programProperties is left alone, since the variant does not own it.
void GpuProgramVariant::Release()
{
    if (program)
    {
        if (GfxDevice* device = GetThreadOrMainGfxDevice())
            device->DestroyGpuProgram(program);
        program = nullptr;
    }
    if (parameters)
    {
        QORVA_DELETE(parameters, kMemShader);
        parameters = nullptr;
    }
    if (instancing)
    {
        QORVA_DELETE(instancing, kMemShader);
        instancing = nullptr;
    }
    instancingState.store(0, std::memory_order_relaxed);
    debugName.clear();
    codeBytes.clear_dealloc();
}
