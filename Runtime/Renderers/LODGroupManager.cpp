/*
 * Chooses which levels of detail each camera sees and how far each is faded. LODGroup objects
 * register records here, and a camera hook collects the managers that apply, drops idle camera
 * state and requests masks and fades. CalculateLODMasks turns camera distance into a relative
 * distance and CalculateLODMask compares it with each record's thresholds. Animated fades continue
 * from the mask and fade left by the camera's previous update, so that state must persist between
 * frames. Node preparation later reads the results through GetSceneNodeLODFade. Every add, remove
 * or clear of a record must change all camera arrays too.
 */
#include "Renderers/LODGroupManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Time/Timer.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/LODGroup.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
LODGroupManager* gLODGroupManager = nullptr;
double (*gLODClock)() = nullptr;

double LODClockSeconds()
{
    if (gLODClock != nullptr)
        return gLODClock();
    return TicksToSeconds(GetHighPrecisionTicks());
}

// Fade parameters are told apart by bit pattern, because float comparison can't do it: 0x80000000
// is -0.0f, which compares equal to 0.0f. memcpy reads the bits without breaking aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Clearing bit 1 makes both animated patterns, 0x80000001 and 0x80000003, match the one constant.
bool IsAnimatedParam(float parameter) { return (Bits(parameter) & ~2u) == kLODFadeParamAnimated; }

// The percentage levels: all but the last (and, when the last level is a lone billboard, all but the
// last two).
int PercentageLevelCount(const LODGroup& group)
{
    const int count = group.GetLODCount();
    if (group.GetFadeMode() != kLODFadeModePercentage || count == 0)
        return 0;
    const LOD& last = group.GetLOD(count - 1);
    if (last.renderers.size() == 1)
    {
        const Renderer* renderer = last.renderers[0].renderer;
        // Four levels ending in a lone billboard give 2, so levels 0 and 1 use percentage fading.
        // Raising count to at least 2 keeps a one-level group at 0 instead of -1.
        if (renderer != nullptr && renderer->IsDerivedFrom(kClassIDBillboardRenderer))
            return (count > 2 ? count : 2) - 2;
    }
    return count - 1;
}
}  // namespace

void SetLODClock(double (*clock)()) { gLODClock = clock; }

LODGroupManager::LODGroupManager(int lodSourceIndex)
    : m_LODSourceIndex(lodSourceIndex), m_Groups(kMemRenderer), m_LODBias(1.0f), m_MaximumLODLevel(0),
      m_CrossFadeAnimationDuration(0.5f), m_Cameras(kMemRenderer)
{
    // Record 0 stays all-zero: the renderers of disabled groups point at it.
    LODGroupData reserved;
    std::memset(static_cast<void*>(&reserved), 0, sizeof(reserved));
    m_Groups.push_back(reserved);
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_Cameras)
        QORVA_DELETE(data, kMemRenderer);
}

// The new record goes at the end and its index is returned; the owner isn't told through
// SetLODGroupIndex, so the caller has to store it.
int LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& point, float size)
{
    const int index = (int)m_Groups.size();
    LODGroupData record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    m_Groups.push_back(record);
    UpdateLODGroupParameters(index, group, point, size);
    for (CameraLODData* camera : m_Cameras)
    {
        // Mask 0 means no level is shown until this camera's next recomputation reaches the new
        // record.
        camera->masks.push_back(0);
        camera->fades.push_back(0.0f);
    }
    m_Groups[index].forcedMask = 0;
    return index;
}

// Keeps the records dense by moving the last one into the gap. With five records, removing 2 moves
// record 4 to index 2 and tells its owner so. Index 0 is refused because that record is reserved.
void LODGroupManager::RemoveLODGroup(int index)
{
    if (index <= 0 || index >= (int)m_Groups.size())
        return;
    const int last = (int)m_Groups.size() - 1;
    if (LODGroup* owner = m_Groups[last].owner)
        owner->SetLODGroupIndex(index);
    m_Groups[index] = m_Groups[last];
    m_Groups.resize_uninitialized(last);
    for (CameraLODData* camera : m_Cameras)
    {
        // The mask and fade move with the record, so a cross-fade in progress carries on under the
        // new index.
        camera->masks[index] = camera->masks[last];
        camera->fades[index] = camera->fades[last];
        camera->masks.resize_uninitialized(last);
        camera->fades.resize_uninitialized(last);
    }
}

// Rebuilds everything derived from the group but leaves forcedMask alone, so a forced level
// survives a parameter change.
void LODGroupManager::UpdateLODGroupParameters(int index, LODGroup& group, const Vector3f& point, float size)
{
    LODGroupData& record = m_Groups[index];
    record.worldReferencePoint = point;
    record.worldSize = size;
    record.owner = &group;
    record.cullDistance = 0.0f;
    const int count = group.GetLODCount() < kMaximumLODLevels ? group.GetLODCount() : (int)kMaximumLODLevels;
    record.levelCount = count;
    const int mode = group.GetFadeMode();
    const int percentage = PercentageLevelCount(group);
    bool animated = group.GetAnimateCrossFading();
    // An animated last level fades out through the bit after it. With eight levels that would be
    // bit 8, which an 8-bit mask can't hold.
    if (count == kMaximumLODLevels && animated)
    {
        WarningStringObject(Format("Animated Cross-fading is disabled for LODGroups with %d LODs.", (int)kMaximumLODLevels), &group);
        animated = false;
    }
    for (int i = 0; i < count; ++i)
    {
        const LOD& lod = group.GetLOD(i);
        // The relative distance at which the object shrinks to this level's height: size 10 and
        // height 0.2 give 50. The largest of these becomes the cull distance.
        record.distances[i] = size / lod.screenRelativeHeight;
        if (record.distances[i] > record.cullDistance)
            record.cullDistance = record.distances[i];
        record.fadeParams[i] = 0.0f;
        if (std::fabs(size) <= 1e-6f)
            continue;
        // Levels below the percentage count never cross-fade. The first level after them may only
        // fade in from the next level, and later ones from either side, so level 0 never gets the
        // both-ways pattern.
        if (mode == kLODFadeModeNone || i < percentage)
        {
            if (mode == kLODFadeModePercentage && i < percentage)
                record.fadeParams[i] = FromBits(kLODFadeParamPercentage);
        }
        else if (animated)
            record.fadeParams[i] = FromBits(i == percentage ? kLODFadeParamAnimated : kLODFadeParamAnimatedBothWays);
        else if (lod.fadeTransitionWidth > 1e-5f)
        {
            const float h = lod.screenRelativeHeight;
            const float previous = i == 0 ? 1.0f : group.GetLOD(i - 1).screenRelativeHeight;
            // The width is a share of the height gap to the previous level. With size 10, heights
            // 0.6 then 0.2 and width 0.5, fading starts at height 0.4, distance 25, and ends at
            // 50, so the band is 25.
            record.fadeParams[i] = record.distances[i] - size / (h + (previous - h) * lod.fadeTransitionWidth);
        }
    }
}

// On entry, mask and fade hold the camera's previous result. Fade is the share of the more
// detailed level of a pair, whichever way the change runs, so a camera that turns back midway
// continues from the current value.
bool AdvanceAnimatedCrossFade(float parameter, uint32_t bit, float step, uint8_t& mask, float& fade)
{
    // Without elapsed time nothing can animate; the caller then shows the target level at once.
    if (step <= 0.0f)
        return false;
    if ((Bits(parameter) & 2u) != 0)
    {
        // From the previous level.
        const uint32_t previous = bit >> 1;
        if (mask == previous)
        {
            mask = (uint8_t)(previous | bit);
            fade = 1.0f;
            return true;
        }
        // With a step of 0.25 the fade runs 1, 0.75, 0.5, 0.25, and the next step leaves only the
        // new level.
        if (mask == (previous | bit))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = (uint8_t)bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    // From the next level.
    const uint32_t next = (bit << 1) & 0xFFu;
    if (mask == next)
    {
        mask = (uint8_t)(next | bit);
        fade = 0.0f;
        return true;
    }
    // Moving to more detail runs the other way: the fade climbs from 0 to 1 as the detailed level
    // appears.
    if (mask == (next | bit))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = (uint8_t)bit;
            fade = 0.0f;
        }
        return true;
    }
    // No adjacent level was showing, as after a jump of several levels or on a camera's first
    // update, so there is nothing to blend from.
    return false;
}

void CalculateLODMask(const LODGroupData& record, float x, int level, uint32_t bit, float step, uint8_t& mask, float& fade)
{
    // A forced mask wins over distance, culling and the maximum level.
    if (record.forcedMask != 0)
    {
        mask = (uint8_t)(record.forcedMask & 0xFFu);
        fade = 0.0f;
        return;
    }
    const int count = record.levelCount;
    if (x >= record.cullDistance || level >= count)
    {
        if (count > 0 && IsAnimatedParam(record.fadeParams[count - 1]))
        {
            // Past the last level: an animated last level fades out through a bit no renderer carries.
            const uint32_t beyond = 1u << count;
            // With three levels, beyond is 8: the mask goes from 4 to 12 while the fade falls from
            // 1, then to 8.
            if (step > 0.0f && mask == (beyond >> 1))
            {
                mask = (uint8_t)(beyond | (beyond >> 1));
                fade = 1.0f;
                return;
            }
            if (step > 0.0f && mask == (uint8_t)(beyond | (beyond >> 1)))
            {
                fade -= step;
                if (fade > 0.0f)
                    return;
            }
            // Keeping the beyond bit instead of 0 lets the last level fade back in on return,
            // since AdvanceAnimatedCrossFade sees it as the next level.
            mask = (uint8_t)beyond;
            fade = 0.0f;
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    // The bound on level is needed although x is below the cull distance: when starting at a
    // higher level, the largest threshold may belong to a skipped one.
    while (x >= record.distances[level])
    {
        ++level;
        bit <<= 1;
        if (level >= count)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
    }
    const float e = record.distances[level];
    const float f = record.fadeParams[level];
    // The special patterns are negative floats, so only real bands pass here. With threshold 50
    // and band 25, x = 40 shows both levels with a fade of 10 / 25 = 0.4.
    if (f > 0.0f && f > e - x)
    {
        mask = (uint8_t)(bit | (bit << 1));
        fade = (e - x) / f;
        return;
    }
    if (Bits(f) == kLODFadeParamPercentage)
    {
        // Level 0 has no previous threshold, so its range starts at worldSize, the distance for
        // height 1. With size 10 and threshold 20, x = 15 gives 0.5; nearer than 10 the result is
        // negative.
        const float g = level > 0 ? record.distances[level - 1] : record.worldSize;
        mask = (uint8_t)bit;
        fade = (x - g) / (e - g);
        return;
    }
    if (IsAnimatedParam(f) && AdvanceAnimatedCrossFade(f, bit, step, mask, fade))
        return;
    mask = (uint8_t)bit;
    fade = 0.0f;
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const
{
    const bool orthographic = parameters.isOrthographic != 0;
    // Visible height per unit of distance. A 90 degree view gives 2, so an object of size 1 at
    // distance 1 has x = 2, the threshold for height 0.5. A bias of 2 halves x and keeps detailed
    // levels longer. Orthographic views ignore distance.
    double k = orthographic ? 2.0 * parameters.orthoSize
                            : 2.0 * std::tan(double(parameters.fieldOfView) / 360.0 * 2.0 * 3.14159265358979323846 * 0.5);
    k = k / m_LODBias;
    const int startLevel = m_MaximumLODLevel;
    // The cap keeps the shift within the 8-bit mask. A start level of 8 or more is already past
    // every record's level count, so its bit goes unused.
    const uint32_t startBit = 1u << ((uint32_t)m_MaximumLODLevel < 7u ? (uint32_t)m_MaximumLODLevel : 7u);
    // The share of a full cross-fade covered by this update: 0.125 s of a 0.5 s duration is 0.25.
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    fades[0] = 0.0f;
    for (int i = 1; i < (int)m_Groups.size(); ++i)
    {
        const LODGroupData& record = m_Groups[i];
        float x;
        if (orthographic)
            x = (float)k;
        else
        {
            const Vector3f d = record.worldReferencePoint - parameters.cameraPosition;
            x = (float)std::sqrt(k * k * double(SqrMagnitude(d)));
        }
        CalculateLODMask(record, x, startLevel, startBit, step, masks[i], fades[i]);
    }
}

// The returned pointers lead into the camera's own arrays, so use them before records are added or
// removed or this camera's state is dropped.
LODDataArray LODGroupManager::GetCameraLODData(const LODParameters& parameters, const void* camera, float deltaTime)
{
    CameraLODData* data = nullptr;
    for (CameraLODData* entry : m_Cameras)
        if (entry->camera == camera)
        {
            data = entry;
            break;
        }
    if (data == nullptr)
    {
        data = QORVA_NEW(CameraLODData, kMemRenderer)();
        data->camera = camera;
        data->lastUpdate = 0.0;
        data->masks.set_memory_label(kMemRenderer);
        data->fades.set_memory_label(kMemRenderer);
        data->masks.resize_initialized(m_Groups.size(), 0);
        data->fades.resize_initialized(m_Groups.size(), 0.0f);
        m_Cameras.push_back(data);
    }
    const double now = LODClockSeconds();
    // Repeated requests within a millisecond get the same arrays, so an animated fade isn't
    // advanced once per request.
    if (now - data->lastUpdate > 0.001)
    {
        data->lastUpdate = now;
        CalculateLODMasks(parameters, deltaTime, data->masks.data(), data->fades.data());
    }
    return LODDataArray{data->masks.data(), data->fades.data(), (uint32_t)data->masks.size()};
}

void LODGroupManager::GarbageCollectCameraLODData()
{
    const double now = LODClockSeconds();
    for (size_t i = 0; i < m_Cameras.size();)
    {
        if (now - m_Cameras[i]->lastUpdate > m_CrossFadeAnimationDuration)
        {
            QORVA_DELETE(m_Cameras[i], kMemRenderer);
            // The last entry fills the gap, and i stays put so that entry is checked as well.
            m_Cameras[i] = m_Cameras.back();
            m_Cameras.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraLODData(const void* camera)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
        if (m_Cameras[i]->camera == camera)
        {
            QORVA_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras[i] = m_Cameras.back();
            m_Cameras.pop_back();
            return;
        }
}

void LODGroupManager::ReserveGroups(int count)
{
    m_Groups.reserve(count);
    for (CameraLODData* camera : m_Cameras)
    {
        camera->masks.reserve(count);
        camera->fades.reserve(count);
    }
}

// Keeps the reserved record 0. Owners aren't notified and still hold their old indices.
void LODGroupManager::ClearGroups()
{
    m_Groups.resize_uninitialized(1);
    for (CameraLODData* camera : m_Cameras)
    {
        camera->masks.resize_uninitialized(1);
        camera->fades.resize_uninitialized(1);
    }
}

float CalculateLODFade(uint32_t groupIndex, uint32_t levelMask, const uint8_t* masks, const float* fades)
{
    if (levelMask == 0)
        return 0.0f;
    const uint32_t m = masks[groupIndex];
    const float v = fades[groupIndex];
    const int bits = std::popcount(m);
    // A single level carries a percentage fade, returned negated to set it apart from a
    // cross-fade. A negative stored value, from a camera nearer than the level's range, becomes 0.
    if (bits == 1)
        return -v <= 0.0f ? -v : 0.0f;
    // A renderer present in both levels stays fully visible, as does one whose group has an empty
    // mask.
    if (bits > 2 || (m & levelMask) == m)
        return 0.0f;
    // Two adjacent levels: the fade belongs to the more detailed one, its complement to the other.
    const uint32_t below = (1u << (31 - std::countl_zero(m))) >> 1;
    // For mask 6 the more detailed bit is 2: with v = 0.3, a level 1 renderer gets 0.3 and a level
    // 2 renderer 0.7.
    float u = (levelMask & below) != 0 ? v : 1.0f - v;
    // Clamping keeps the value off 0, which would read as no fade, and also off 0.5 and 1.
    if (u <= 0.5f)
        u = u < 0.0001f ? 0.0001f : (u > 0.4999f ? 0.4999f : u);
    else
        u = u < 0.5001f ? 0.5001f : (u > 0.9999f ? 0.9999f : u);
    return u;
}

uint32_t PrepareRenderNodesWithLODFade(const RenderNodeRun& run, uint32_t nodeIndex)
{
    for (int i = 0; i < run.count; ++i)
    {
        const SceneNode& entry = run.nodes[run.items[i]];
        BaseRenderer* renderer = entry.renderer;
        if (renderer == nullptr)
            continue;
        if ((run.flags & kPrepareShadowCastersOnly) != 0 && renderer->GetShadowCastingMode() == kShadowCastingOff)
            continue;
        DeprecatedSourceData source{renderer, GetSceneNodeLODFade(run.lodData, entry), nodeIndex, run.allocator, run.probeContext};
        // The index advances only when a node was really added, so node indices stay consecutive
        // and the return value is the next free one.
        if (renderer->AddAsRenderNode(*run.queue, source) != 0xFFFFFFFFu)
            ++nodeIndex;
    }
    return nodeIndex;
}

float GetSceneNodeLODFade(const LODDataArray* arrays, const SceneNode& node)
{
    if (arrays == nullptr || node.lodIndexMask == 0)
        return 0.0f;
    // lodDataIndex must be a slot filled from GetLODDataSources; only the group index is
    // range-checked. A slot without a manager has null arrays and yields no fade.
    const LODDataArray& source = arrays[node.lodDataIndex];
    if (source.activeLODMask == nullptr || source.lodFades == nullptr || node.lodGroupIndex >= source.count)
        return 0.0f;
    return CalculateLODFade(node.lodGroupIndex, node.lodIndexMask, source.activeLODMask, source.lodFades);
}

LODGroupManager* GetLODGroupManagerPtr() { return gLODGroupManager; }

LODGroupManager& GetLODGroupManager() { return *gLODGroupManager; }

void CreateLODGroupManager()
{
    if (gLODGroupManager == nullptr)
        gLODGroupManager = QORVA_NEW(LODGroupManager, kMemRenderer)(0);
}

void DestroyLODGroupManager()
{
    if (gLODGroupManager != nullptr)
        QORVA_DELETE(gLODGroupManager, kMemRenderer);
    gLODGroupManager = nullptr;
}

void GetLODDataSources(const Camera& camera, dynamic_array<LODGroupManager*>& out, bool skipTerrain)
{
    // Slot 0 the global manager; the terrains' tree renderers add theirs at their own indices.
    out.resize_initialized(1, nullptr);
    out[0] = gLODGroupManager;
    if (ITerrainManager* terrains = skipTerrain ? nullptr : GetITerrainManager())
        terrains->CollectTreeLODGroups(camera, out);
}

namespace
{
void ProvideCameraLODData(const Camera& camera, const LODParameters& parameters, dynamic_array<LODDataArray>& out)
{
    dynamic_array<LODGroupManager*> sources(kMemTempAlloc);
    GetLODDataSources(camera, sources, false);
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Slots stay parallel to the sources, so a missing manager leaves an empty entry instead of
    // shifting later ones.
    out.resize_initialized(sources.size(), LODDataArray{nullptr, nullptr, 0});
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i] != nullptr)
        {
            // Cameras that stopped rendering lose their cross-fade state first (this one starts
            // again without a transition when it was away that long).
            sources[i]->GarbageCollectCameraLODData();
            out[i] = sources[i]->GetCameraLODData(parameters, &camera, deltaTime);
        }
}

// State is keyed by the camera's address, so it must go with the camera; otherwise a new camera at
// the same address would inherit old masks and fades.
void ForgetCamera(const Camera& camera)
{
    dynamic_array<LODGroupManager*> sources(kMemTempAlloc);
    GetLODDataSources(camera, sources, false);
    for (LODGroupManager* source : sources)
        if (source != nullptr)
            source->RemoveCameraLODData(&camera);
}
}  // namespace

void ConnectLODGroupsToCameras() { SetCameraLODDataFunctions(ProvideCameraLODData, ForgetCamera); }

void DisconnectLODGroupsFromCameras() { SetCameraLODDataFunctions(nullptr, nullptr); }
