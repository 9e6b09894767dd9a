/*
 * Keeps the lightmap list, light probes and real-time GI mapping of the loaded scenes, and derives
 * from the list the texture pairs held in a reference-counted LightmapSettingsData. Writers of
 * that data call UnshareData first, so a holder from AcquireSharedData keeps an unchanged copy.
 * Scene callbacks drive the rest: waking a scene appends its lightmaps to the current settings or
 * credits the existing ones to it, unloading removes its range and shifts the renderers' indices
 * down, and an active-scene change carries the lists to the new scene's settings. Ranges, list and
 * renderer indices have to move together.
 */
#include "Rendering/Lighting/LightmapSettings.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "Math/ColorUtility.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"

IMPLEMENT_OBJECT_CLASS(LightmapSettings, "LightmapSettings", false, false)

LightmapSettingsData::LightmapSettingsData() : lightmapsMode(1), lightmapTextures(kMemDefault), realtimeAtlasTextures(kMemDefault), m_RefCount(1) {}

LightmapSettingsData* LightmapSettingsData::Clone() const
{
    LightmapSettingsData* copy = QORVA_NEW(LightmapSettingsData, kMemDefault)();
    copy->lightmapsMode = lightmapsMode;
    copy->lightmapTextures.assign(lightmapTextures.begin(), lightmapTextures.end());
    copy->realtimeAtlasTextures.assign(realtimeAtlasTextures.begin(), realtimeAtlasTextures.end());
    return copy;
}

void LightmapSettingsData::Release()
{
    // fetch_sub returns the count before the decrement: from 2 it returns 2 and the data lives on,
    // from 1 it returns 1 and this was the last reference. The acquire-release order makes other
    // holders' earlier writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemDefault);
}

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Data(QORVA_NEW(LightmapSettingsData, kMemDefault)()), m_Lightmaps(kMemDynamicArray),
      m_LightmapSceneRanges(kMemDynamicArray), m_RuntimeCPUUsage(25)
{
}

LightmapSettings::~LightmapSettings()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A stored mode outside 0..2 (a damaged or foreign file) reads as the default mode.
    if (GetLightmapsMode() < 0 || GetLightmapsMode() > kMaxLightmapsMode)
        SetLightmapsMode(1);
    Rebuild();
}

// Creates the data when missing, so the result can be used without a null check. It does not
// unshare: code that writes through it calls UnshareData beforehand, or the change shows up in
// what other holders read.
LightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (m_Data == nullptr)
        m_Data = QORVA_NEW(LightmapSettingsData, kMemDefault)();
    return *m_Data;
}

// The caller owns one reference and gives it back with Release. While it is held the count is
// above 1, so the next write here goes to a clone.
LightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    LightmapSettingsData& data = GetSharedData();
    data.AddRef();
    return &data;
}

void LightmapSettings::UnshareData()
{
    if (m_Data == nullptr || m_Data->GetRefCount() == 1)
        return;
    // Clone before releasing: the release may drop the last reference if the other holder let go
    // meanwhile, and the copy needs the old data intact.
    LightmapSettingsData* copy = m_Data->Clone();
    m_Data->Release();
    m_Data = copy;
}

// Recomputes the texture pairs from m_Lightmaps and has to follow every change to that list. Pair
// i belongs to lightmap i, so a missing texture gets the black one's ID rather than being skipped,
// which would move later pairs.
void LightmapSettings::Rebuild()
{
    UnshareData();
    LightmapSettingsData& data = GetSharedData();
    data.lightmapTextures.clear();
    for (const LightmapData& entry : m_Lightmaps)
    {
        const Texture2D* lightmap = entry.m_Lightmap;
        const Texture2D* indirect = entry.m_IndirectLightmap;
        data.lightmapTextures.push_back(std::make_pair(lightmap != nullptr ? lightmap->GetTextureID() : GetBlackTextureID(),
                                                       indirect != nullptr ? indirect->GetTextureID() : GetBlackTextureID()));
    }
}

void LightmapSettings::SetLightmaps(const LightmapData* lightmaps, size_t count)
{
    m_Lightmaps.assign(lightmaps, lightmaps + count);
    // The new list belongs to no scene, so a later unload finds no range and leaves it in place.
    m_LightmapSceneRanges.clear();
    Rebuild();
}

void LightmapSettings::SetRealtimeAtlasTextures(const LightmapSettingsData::AtlasTextures* textures, size_t count)
{
    UnshareData();
    GetSharedData().realtimeAtlasTextures.assign(textures, textures + count);
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() > 0;
}

// Probes can exist without cells, for instance after LightProbes dropped a tetrahedralization that
// failed its validation, so this can be false while HasLightProbes is true.
bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetCellCount() > 0;
}

// The first lightmap's usage mode and colour space stand for the whole list; an empty list or a
// missing first texture uses mode 0.
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* lightmap = m_Lightmaps.empty() ? nullptr : static_cast<const Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (lightmap == nullptr)
        return GetTextureDecodeValues(0, false);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && lightmap->GetStoredColorSpace() != 0;
    return GetTextureDecodeValues(lightmap->GetUsageMode(), linear);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues()
{
    return Vector4f(5.0f, GetActiveColorSpace() == kGammaColorSpace ? static_cast<float>(1.0 / 2.2) : 1.0f, 0.0f, 0.0f);
}

void LightmapSettings::AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int count = static_cast<int>(lightmaps.size());
    if (count <= 0)
        return;
    const int kLimit = 65533;  // 0xFFFE and 0xFFFF stay markers
    const int present = static_cast<int>(m_Lightmaps.size());
    // With 65530 lightmaps present, 3 more reach 65533 and pass, while 4 more are refused whole,
    // leaving list and ranges as they were.
    if (present + count > kLimit)
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", count, kLimit));
        return;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.first = present;
    range.count = count;
    m_LightmapSceneRanges.push_back(range);
    Rebuild();
}

// Cuts the scene's lightmaps out and returns the shift for the renderers: the first index that
// moves and by how much. With ranges 0-1, 2-4 and 5, removing the middle one moves the last
// range's start from 5 to 2 and returns (5, -3), so index 5 becomes 2. The pair (-1, 0) means no
// index moves, either because the scene has no range or because its range was the last.
std::pair<int, int> LightmapSettings::RemoveLightmapsOfScene(int sceneHandle)
{
    size_t index = 0;
    while (index < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[index].sceneHandle != sceneHandle)
        ++index;
    if (index == m_LightmapSceneRanges.size())
        return std::make_pair(-1, 0);
    const SceneRange range = m_LightmapSceneRanges[index];
    // A range past the list (lightmaps replaced by hand since) removes only what is there.
    const size_t start = std::min(static_cast<size_t>(range.first), m_Lightmaps.size());
    const size_t end = std::min(start + static_cast<size_t>(range.count), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + start, m_Lightmaps.begin() + end);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    // After the erase, `index` names the range that followed the removed one.
    for (size_t i = index; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    Rebuild();
    if (index == m_LightmapSceneRanges.size())
        return std::make_pair(-1, 0);
    return std::make_pair(range.first + range.count, -range.count);
}

namespace
{
uint16_t OffsetIndex(uint16_t index, int offset)
{
    return index < kLightmapIndexNotLightmapped ? static_cast<uint16_t>(index + offset) : index;
}

// The unsigned comparison turns a first index of -1 into 4294967295, which no 16-bit index
// reaches, so the pair (-1, 0) changes nothing. With (5, -3), 4 stays 4, 7 becomes 4, and values
// from kLightmapIndexNotLightmapped up are markers and stay as they are.
uint16_t ShiftIndex(uint16_t index, std::pair<int, int> shift)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(shift.first) && index < kLightmapIndexNotLightmapped)
        return static_cast<uint16_t>(index + shift.second);
    return index;
}

LightmapSettings* FindQueuedLightmapSettings(AwakeFromLoadQueue& queue)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
            if (Object::IsDerivedFromClassID(item.classID, kClassIDLightmapSettings))
                if (LightmapSettings* settings = dynamic_cast<LightmapSettings*>(Object::IDToPointer(item.instanceID)))
                    return settings;
    return nullptr;
}

LightmapSettings* LightmapSettingsOfScene(QorvaScene* scene)
{
    return scene != nullptr ? dynamic_cast<LightmapSettings*>(scene->GetLevelManager(kLightmapSettings)) : nullptr;
}
}  // namespace

// Reaches just the renderers in the load queue, whose indices still count from the start of their
// own scene's lists. With 4 lightmaps already present, a queued renderer's static index 0 becomes
// 4; renderers outside the queue are untouched.
void OffsetQueuedLightmapIndices(AwakeFromLoadQueue& queue, int lightmapOffset, int atlasOffset)
{
    if (lightmapOffset == 0 && atlasOffset == 0)
        return;
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
        {
            if (!Object::IsDerivedFromClassID(item.classID, kClassIDRenderer))
                continue;
            BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(Object::IDToPointer(item.instanceID));
            if (renderer == nullptr)
                continue;
            LightmapIndices indices = renderer->GetLightmapIndices();
            indices.indices[kStaticLightmap] = OffsetIndex(indices.indices[kStaticLightmap], lightmapOffset);
            indices.indices[kDynamicLightmap] = OffsetIndex(indices.indices[kDynamicLightmap], atlasOffset);
            renderer->SetLightmapIndices(indices);
        }
}

void ShiftLightmapIndices(std::pair<int, int> staticShift, std::pair<int, int> dynamicShift)
{
    if (staticShift.second == 0 && dynamicShift.second == 0)
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDRenderer, renderers, false);
    for (Object* object : renderers)
    {
        if (object->IsPersistent())
            continue;
        BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(object);
        if (renderer == nullptr)
            continue;
        LightmapIndices indices = renderer->GetLightmapIndices();
        indices.indices[kStaticLightmap] = ShiftIndex(indices.indices[kStaticLightmap], staticShift);
        indices.indices[kDynamicLightmap] = ShiftIndex(indices.indices[kDynamicLightmap], dynamicShift);
        renderer->SetLightmapIndices(indices);
    }
}

void MergeLoadedLightmapSettings(int sceneHandle, AwakeFromLoadQueue& queue)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    LightmapSettings* loaded = FindQueuedLightmapSettings(queue);
    // When the loaded settings are the current ones, merging would append the list to itself.
    if (current == nullptr || loaded == nullptr || loaded == current)
        return;
    EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    if (!loaded->GetLightmaps().empty() || !loadedMapping.m_Systems.empty())
    {
        if (loaded->GetLightmapsMode() != current->GetLightmapsMode())
            WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %d. Loaded: %d. Will use: %d.",
                                 current->GetLightmapsMode(), loaded->GetLightmapsMode(), current->GetLightmapsMode()));
        // The offsets are the list sizes before the append, so this has to come first; afterwards
        // the sizes would include the loaded entries and the indices would point too far.
        OffsetQueuedLightmapIndices(queue, static_cast<int>(current->GetLightmaps().size()),
                                    static_cast<int>(current->GetEnlightenSceneMapping().m_SystemAtlases.size()));
        current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (!loadedMapping.m_Systems.empty())
        {
            if (loadedMapping.m_SceneRanges.empty())
                loadedMapping.SetSingleSceneRange(sceneHandle);
            current->GetEnlightenSceneMapping().Append(sceneHandle, loadedMapping);
        }
    }
    // Probes are replaced, not merged, and a scene without probes leaves the current ones in
    // place.
    if (LightProbes* probes = loaded->GetLightProbes())
        current->SetLightProbes(probes);
}

void LightmapSettings::SceneAwakeCallback(int sceneHandle, AwakeFromLoadQueue& queue, int mode)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    // Modes 1 and 5 merge the loaded settings into the current ones. In other modes the current
    // settings' whole list is credited to this scene as one range from 0, so that unloading the
    // scene removes it.
    if (mode == 1 || mode == 5)
        MergeLoadedLightmapSettings(sceneHandle, queue);
    else
    {
        current->m_EnlightenSceneMapping.SetSingleSceneRange(sceneHandle);
        if (!current->m_Lightmaps.empty())
        {
            SceneRange range;
            range.sceneHandle = sceneHandle;
            range.first = 0;
            range.count = static_cast<int>(current->m_Lightmaps.size());
            current->m_LightmapSceneRanges.clear();
            current->m_LightmapSceneRanges.push_back(range);
        }
    }
    if (IEnlighten* gi = GetIEnlighten())
        gi->UpdateSceneFromHandle(sceneHandle);
}

void LightmapSettings::SceneUnloadingCallback(int sceneHandle)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    const int range = current->m_EnlightenSceneMapping.FindSceneRange(sceneHandle);
    // Stays (-1, 0), which moves no index, when the scene has no real-time GI range.
    std::pair<int, int> dynamicShift(-1, 0);
    if (range >= 0)
    {
        dynamicShift = current->m_EnlightenSceneMapping.RemoveScene(range);
        // An empty folder loads nothing: the real-time GI drops what is no longer mapped.
        if (IEnlighten* gi = GetIEnlighten())
            gi->UpdateScene("");
    }
    // Both removals come before the shift, so one pass over the renderers applies the two changes
    // together.
    const std::pair<int, int> staticShift = current->RemoveLightmapsOfScene(sceneHandle);
    ShiftLightmapIndices(staticShift, dynamicShift);
}

void LightmapSettings::ActiveSceneChangedCallback(QorvaScene* previous, QorvaScene* next)
{
    LightmapSettings* from = LightmapSettingsOfScene(previous);
    LightmapSettings* to = LightmapSettingsOfScene(next);
    if (from == nullptr || to == nullptr || from == to)
        return;
    to->m_LightProbes = from->m_LightProbes;
    to->m_Lightmaps = from->m_Lightmaps;
    to->m_LightmapSceneRanges = from->m_LightmapSceneRanges;
    to->m_EnlightenSceneMapping = from->m_EnlightenSceneMapping;
    // Rebuild refreshes the lightmap pairs only, so the atlas textures are carried over separately
    // below.
    to->Rebuild();
    const dynamic_array<LightmapSettingsData::AtlasTextures>& atlases = from->GetSharedData().realtimeAtlasTextures;
    to->SetRealtimeAtlasTextures(atlases.data(), atlases.size());
}

void LightmapSettings::RegisterSceneCallbacks()
{
    // The three callbacks are registered and unregistered together, so checking one of them tells
    // about all and a second call adds no duplicates.
    if (GlobalCallbacks::Get().sceneUnloadingCallbacks.IsRegistered(SceneUnloadingCallback))
        return;
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Register(SceneAwakeCallback);
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Register(SceneUnloadingCallback);
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Register(ActiveSceneChangedCallback);
}

void LightmapSettings::UnregisterSceneCallbacks()
{
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Unregister(SceneAwakeCallback);
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Unregister(SceneUnloadingCallback);
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Unregister(ActiveSceneChangedCallback);
}

LightProbes* LightmapSettings::GetLightProbes() const { return m_LightProbes; }
void LightmapSettings::SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }

void LightmapSettings::SetLightmapsMode(int mode)
{
    UnshareData();
    GetSharedData().lightmapsMode = mode;
}

// Null when the current context holds no LightmapSettings; the scene callbacks above return early
// on it.
LightmapSettings* GetLightmapSettingsPtr() { return dynamic_cast<LightmapSettings*>(GetManagerFromContext(kLightmapSettings)); }

namespace
{
void RegisterLightmapSettingsEntry()
{
    LightmapSettings::RegisterClassA();
    RegisterTransferRedirects<LightmapSettings>();
}
}  // namespace

void RegisterLightmapSettingsClass()
{
    RegisterInitializeClassCallback(kClassIDLightmapSettings, RegisterLightmapSettingsEntry, LightmapSettings::RegisterSceneCallbacks, nullptr,
                                    LightmapSettings::UnregisterSceneCallbacks);
}
