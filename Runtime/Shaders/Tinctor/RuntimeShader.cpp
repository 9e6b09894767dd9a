/*
 * Chooses which sub-shader serves each render path and drops passes and sub-shaders the device
 * cannot run. UpdateActiveSubShader has each SubShader derive its path mask, queue and shadow pass
 * from tags and light modes, then picks sub-shaders under a level of detail limit. The choices are
 * stored as positions in subShaders, so after a removal UpdateActiveSubShader has to run before
 * they are used again. Passes are reference counted and may be shared, while a RuntimeShader owns
 * its sub-shaders through subShaders or removedSubShaders.
 */
#include "Shaders/Tinctor/RuntimeShader.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <algorithm>
#include <cstring>

namespace Tinctor
{
namespace
{
int gGlobalMaximumShaderLOD = INT_MAX;

// Folds ASCII letters only. The strings are equal when both reach their terminating zero together,
// so a prefix such as "Vertex" does not match "VertexLM".
bool EqualFolded(const char* a, const char* b)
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
        if (x == 0)
            return true;
    }
}

int TagValue(const std::map<int, int>& tags, int name)
{
    std::map<int, int>::const_iterator found = tags.find(name);
    return found == tags.end() ? -1 : found->second;
}

void LogUndefinedQueue(const QorvaStr& text) { ErrorString(("Undefined Queue: '" + text + "'").c_str()); }
}  // namespace

int GetGlobalMaximumShaderLOD() { return gGlobalMaximumShaderLOD; }
void SetGlobalMaximumShaderLOD(int lod) { gGlobalMaximumShaderLOD = lod; }

// The result is a bit position in renderPathMask and an index into pathSubShader.
// kRenderPathGroupNone is one past the last index, so it has to be tested for before either use.
int GetRenderPathGroup(int lightMode)
{
    switch (lightMode)
    {
        case kLightModeVertex: return 0;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: return 1;
        case kLightModeForwardBase:
        case kLightModeForwardAdd: return 2;
        case kLightModePrepassBase:
        case kLightModePrepassFinal: return 3;
        case kLightModeDeferred: return 4;
        case kLightModeMotionVectors: return 5;
        default: return kRenderPathGroupNone;
    }
}

// ---- Sub-shaders ----

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
}

// The path mask, forward flags and queue keep their defaults until UpdateFromTags runs on the
// copy. shadowCasterPass can be copied as it is because the passes keep their order.
SubShader* SubShader::CopyForFallback(const SubShader& source)
{
    SubShader* copy = QORVA_NEW(SubShader, kMemShader)();
    for (Pass* pass : source.passes)
    {
        pass->Retain();
        copy->passes.push_back(pass);
    }
    copy->passCount = source.passCount;
    copy->tags = source.tags;
    copy->lod = source.lod;
    copy->castsShadows = source.castsShadows;
    copy->shadowCasterPass = source.shadowCasterPass;
    return copy;
}

void SubShader::AddPass(Pass* pass)
{
    passes.push_back(pass);
    passCount = static_cast<int>(passes.size());
}

// Goes by the text of the LightMode tag, ignoring case, and not by the lightMode field, so a pass
// without the tag is never found. The index goes stale when an earlier pass is erased.
int SubShader::FindPassWithLightMode(int lightMode) const
{
    for (size_t i = 0; i < passes.size(); ++i)
    {
        const int value = TagValue(passes[i]->tags, kShaderTagLightMode);
        if (value != -1 && EqualFolded(GetShaderTagName(value).c_str(), GetLightModeName(lightMode)))
            return static_cast<int>(i);
    }
    return -1;
}

void SubShader::AddUsePassMatches(const QorvaStr& name, dynamic_array<Pass*>& out) const
{
    for (Pass* pass : passes)
        if (pass->name.size() == name.size() && std::memcmp(pass->name.data(), name.data(), name.size()) == 0)
        {
            pass->Retain();
            out.push_back(pass);
        }
}

void SubShader::UpdateFromTags()
{
    renderPathMask = 0;
    forwardAddShadows = false;
    hasLitPathPasses = false;
    bool hasAlways = false;
    for (const Pass* pass : passes)
    {
        const int group = GetRenderPathGroup(pass->lightMode);
        if (group != kRenderPathGroupNone)
            renderPathMask |= 1 << group;
        // Bits 0, 2 and 3 are the vertex, forward and prepass groups; lightmapped vertex, deferred
        // and motion vector passes alone do not count as lit.
        if (renderPathMask & ((1 << 0) | (1 << 2) | (1 << 3)))
            hasLitPathPasses = true;
        if (pass->lightMode == kLightModeForwardAdd)
        {
            hasForwardAddPass = true;
            forwardAddShadows |= pass->HasShadowVariants() || pass->tags.count(kShaderTagShadowSupport) != 0;
        }
        if (pass->lightMode == kLightModeForwardBase && (pass->passFlags & kPassFlagOnlyDirectional))
            forwardBaseOnlyDirectional = true;
        if (pass->lightMode == kLightModeAlways)
            hasAlways = true;
    }
    // With no grouped pass but an Always pass, the sub-shader serves vertex and forward: 5 is bits
    // 0 and 2. This comes after the loop, so hasLitPathPasses stays false.
    if (renderPathMask == 0 && hasAlways)
        renderPathMask = 5;
    shadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    if (TagValue(tags, kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        castsShadows = false;
    queue = -1;
    const int queueValue = TagValue(tags, kShaderTagQueue);
    if (queueValue != -1)
    {
        const QorvaStr text = GetShaderTagName(queueValue);
        if (!ParseQueueName(text.c_str(), &queue))
            LogUndefinedQueue(text);
    }
}

// Returns false when the whole sub-shader has to go, possibly midway with some passes already
// released; the caller then discards it, as DetachUnsupportedSubShaders does.
bool SubShader::RemoveUnsupportedPasses()
{
    uint32_t removedGroups = 0, removedModes = 0;
    bool removed = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        pass->ResolveLightMode();
        // Variants the device refused while jobified rendering drew could not be removed then;
        // the main thread's check removes (retires) them here, so a pass left without programs
        // counts as unsupported.
        pass->RemoveFailedVariants();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        const int lightModeTag = TagValue(pass->tags, kShaderTagLightMode);
        // A failed pass with no LightMode tag or a vertex one condemns the whole sub-shader; other
        // failures cost only their render path or light mode.
        if (lightModeTag == -1 || lightModeTag == kShaderTagVertex || lightModeTag == kShaderTagVertexLM ||
            lightModeTag == kShaderTagVertexLMRGBM)
            return false;
        const int group = GetRenderPathGroup(pass->lightMode);
        if (group != kRenderPathGroupNone)
            removedGroups |= 1u << group;
        removedModes |= 1u << pass->lightMode;
        pass->Release();
        passes.erase(passes.begin() + i);
        passCount = static_cast<int>(passes.size());
        removed = true;
    }
    // The second sweep catches supported passes that belong to a failed path. If ForwardAdd
    // failed, removedGroups is 1 << 2 = 4 and ForwardBase goes too, so no path keeps only part of
    // its passes. A failed ShadowCaster has no group and takes only passes of its own light mode.
    if (removed)
    {
        for (size_t i = 0; i < passes.size();)
        {
            Pass* pass = passes[i];
            const int group = GetRenderPathGroup(pass->lightMode);
            if ((group != kRenderPathGroupNone && (removedGroups & (1u << group))) || (removedModes & (1u << pass->lightMode)))
            {
                pass->Release();
                passes.erase(passes.begin() + i);
                passCount = static_cast<int>(passes.size());
            }
            else
                ++i;
        }
        // Erasing moved later passes down, so the stored index is looked up again; it becomes -1
        // if no shadow pass is left.
        if (shadowCasterPass >= 0)
            shadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    }
    if (passes.empty())
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - All passes removed\n", GetCurrentShaderName().c_str());
        return false;
    }
    return true;
}

// ---- Runtime shader ----

RuntimeShader::~RuntimeShader()
{
    if (defaultProperties)
        defaultProperties->Release();
    RemoveUnsupportedSubShaders();
    for (SubShader* sub : subShaders)
        QORVA_DELETE(sub, kMemShader);
}

void RuntimeShader::UpdateActiveSubShader()
{
    static const int kDisableBatching = GetShaderTagID("DisableBatching");
    static const int kTrue = GetShaderTagID("true");
    static const int kLodFading = GetShaderTagID("LodFading");

    hasLitPathPasses = false;
    for (SubShader* sub : subShaders)
    {
        sub->UpdateFromTags();
        hasLitPathPasses |= sub->hasLitPathPasses;
    }
    // The shader's own limit replaces the global one even when higher: with a global limit of 200
    // and maximumLOD 600, a sub-shader of lod 500 still qualifies.
    const int limit = maximumLOD == -1 ? gGlobalMaximumShaderLOD : maximumLOD;
    activeSubShader = -1;
    for (int g = 0; g < kRenderPathGroupCount; ++g)
    {
        pathSubShader[g] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            const SubShader& sub = *subShaders[i];
            if (sub.passCount <= 0 || sub.lod > limit)
                continue;
            // The first sub-shader that has passes and is within the limit becomes active,
            // whichever paths it supports.
            if (activeSubShader < 0)
                activeSubShader = static_cast<int>(i);
            if (sub.renderPathMask & (1 << g))
            {
                pathSubShader[g] = static_cast<int>(i);
                break;
            }
        }
    }
    // A path is given up when a lower-numbered group found an earlier sub-shader. With group 0 at
    // sub-shader 0 and group 2 at 1, group 2 becomes -1; with the two swapped, both stay. Group 1
    // is never dropped itself but still counts against higher groups.
    for (int g = 0; g < kRenderPathGroupCount; ++g)
    {
        if (g == 1 || pathSubShader[g] == -1)
            continue;
        for (int k = 0; k < g; ++k)
            if (pathSubShader[k] != -1 && pathSubShader[k] < pathSubShader[g])
            {
                pathSubShader[g] = -1;
                break;
            }
    }
    activeSubShader = std::max(activeSubShader, 0);
    queue = 2000;
    ignoreProjector = false;
    disableBatching = 0;
    if (subShaders.empty())
        return;
    const SubShader& active = *subShaders[activeSubShader];
    const int queueValue = TagValue(active.tags, kShaderTagQueue);
    if (queueValue != -1)
    {
        const QorvaStr text = GetShaderTagName(queueValue);
        // Parsed into a copy so that a name that fails to parse leaves the queue at 2000.
        int parsed = queue;
        if (ParseQueueName(text.c_str(), &parsed))
            queue = parsed;
        else
            LogUndefinedQueue(text);
    }
    ignoreProjector = TagValue(active.tags, kShaderTagIgnoreProjector) == kShaderTagTrue;
    const int batching = TagValue(active.tags, kDisableBatching);
    disableBatching = batching == -1 ? 0 : batching == kTrue ? 1 : batching == kLodFading ? 2 : 0;
}

void RuntimeShader::SetMaximumLOD(int lod)
{
    if (lod == maximumLOD)
        return;
    maximumLOD = lod;
    UpdateActiveSubShader();
}

int RuntimeShader::GetTag(int nameId, bool activeOnly) const
{
    if (subShaders.empty())
        return -1;
    if (activeOnly)
        return TagValue(subShaders[activeSubShader]->tags, nameId);
    for (const SubShader* sub : subShaders)
    {
        const int value = TagValue(sub->tags, nameId);
        if (value != -1)
            return value;
    }
    return -1;
}

// A queue of -1 means the sub-shader has none of its own; the fallback is the one taken from the
// active sub-shader.
int RuntimeShader::GetSubShaderQueue(int index) const
{
    const int own = subShaders[index]->queue;
    return own != -1 ? own : queue;
}

void RuntimeShader::PrepareDeviceStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (SubShader* sub : subShaders)
        for (Pass* pass : sub->passes)
            pass->PrepareDeviceStates(key, material, global);
}

void RuntimeShader::DetachUnsupportedSubShaders()
{
    // Runs from the back so that an erase moves only entries already checked. Detached sub-shaders
    // stay alive, with their passes, until RemoveUnsupportedSubShaders deletes them.
    for (size_t i = subShaders.size(); i-- > 0;)
    {
        if (subShaders[i]->RemoveUnsupportedPasses())
            continue;
        removedSubShaders.push_back(subShaders[i]);
        subShaders.erase(subShaders.begin() + i);
    }
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    DetachUnsupportedSubShaders();
    for (SubShader* sub : removedSubShaders)
        QORVA_DELETE(sub, kMemShader);
    removedSubShaders.clear();
}

void RuntimeShader::FinishLoad()
{
    // Pruning comes first so that passes about to be released add nothing to stateProperties.
    RemoveUnsupportedSubShaders();
    for (SubShader* sub : subShaders)
        for (Pass* pass : sub->passes)
            pass->CollectStateProperties(defaultProperties, stateProperties);
}
}  // namespace Tinctor
