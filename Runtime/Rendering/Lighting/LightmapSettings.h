#pragma once
// The active scene's lighting data (class 157, a level manager): its baked lightmaps (pairs of
// textures), its light-probe asset, the global-illumination settings and the lightmaps mode. The
// mode and the lightmaps' texture ids sit in a reference-counted record that render-side readers
// may hold while the settings change: every change unshares the record first (copy-on-write).
// The settings of the active scene are current: additive loads merge into them, unloads cut the
// scene's blocks out of them (the renderers' lightmap indices follow), and an active-scene change
// moves them into the new scene's settings.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector4.h"
#include "Rendering/Lighting/EnlightenSceneMapping.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture2D.h"

class AwakeFromLoadQueue;
class QorvaScene;

#include <atomic>
#include <cstdint>
#include <utility>

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    DECLARE_SERIALIZE(LightmapData)
};

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    DECLARE_SERIALIZE(GISettings)
};

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    // Without baked lightmaps mode 1 is stored as 0; the object keeps its 1.
    if (transfer.IsWriting() && !m_EnableBakedLightmaps && m_EnvironmentLightingMode == 1)
    {
        uint32_t stored = 0;
        transfer.Transfer(stored, "m_EnvironmentLightingMode");
    }
    else
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    // Older data holds a flag for dynamic environment lighting instead of the mode.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
    }
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
}

// What the render side reads: the mode and, per lightmap, the two texture ids (the built-in black
// texture's for a missing one). Made with one reference and mode 1.
class LightmapSettingsData
{
public:
    LightmapSettingsData();
    LightmapSettingsData* Clone() const;  // a copy with one reference
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();                       // deleted with the last reference
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    struct AtlasTextures
    {
        TextureID textures[3];
    };

    int lightmapsMode;
    dynamic_array<std::pair<TextureID, TextureID> > lightmapTextures;
    dynamic_array<AtlasTextures> realtimeAtlasTextures;  // filled by the real-time GI runtime

private:
    std::atomic<int> m_RefCount;
};

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
public:
    enum { kMaxLightmapsMode = 2 };

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // The lightmaps become a copy of the list; the texture ids are rebuilt.
    void SetLightmaps(const LightmapData* lightmaps, size_t count);
    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    // 1 while no record was made.
    int GetLightmapsMode() const { return m_Data != nullptr ? m_Data->lightmapsMode : 1; }
    void SetLightmapsMode(int mode);
    const GISettings& GetGISettings() const { return m_GISettings; }
    void SetGISettings(const GISettings& settings) { m_GISettings = settings; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }

    // The record (made when missing), not counted / with one more reference for the caller.
    LightmapSettingsData& GetSharedData();
    LightmapSettingsData* AcquireSharedData();
    // A record others hold is replaced by a private copy.
    void UnshareData();
    // The texture ids of the lightmaps, again from the lightmap list.
    void Rebuild();
    void SetRealtimeAtlasTextures(const LightmapSettingsData::AtlasTextures* textures, size_t count);

    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    // What the shaders get as "qorva_Lightmap_HDR" and "qorva_DynamicLightmap_HDR".
    Vector4f GetLightmapDecodeValues() const;
    static Vector4f GetRealtimeLightmapDecodeValues();

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }

    // Scene merges and cuts.
    void AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // The shift the renderers' static lightmap indices need: (first, delta), (-1, 0) for none.
    std::pair<int, int> RemoveLightmapsOfScene(int sceneHandle);
    static void SceneAwakeCallback(int sceneHandle, AwakeFromLoadQueue& queue, int mode);
    static void SceneUnloadingCallback(int sceneHandle);
    static void ActiveSceneChangedCallback(QorvaScene* previous, QorvaScene* next);
    static void RegisterSceneCallbacks();
    static void UnregisterSceneCallbacks();

private:
    LightmapSettingsData* m_Data;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    GISettings m_GISettings;
    int m_RuntimeCPUUsage;
};

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    // The mode lives in the record: a reader writes into a private one.
    if (transfer.IsReading())
        UnshareData();
    LightmapSettingsData& data = GetSharedData();
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(data.lightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    // Older data: a single lightmaps mode; before that, no real-time lightmaps.
    if (transfer.IsVersionSmallerOrEqual(3))
        data.lightmapsMode = 1;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

// Adds the lightmap and atlas offsets to the static and dynamic lightmap indices of the queued
// renderers (markers 0xFFFE and 0xFFFF stay).
void OffsetQueuedLightmapIndices(AwakeFromLoadQueue& queue, int lightmapOffset, int atlasOffset);
// Shifts the lightmap indices of every scene renderer at or above `first` by `delta`.
void ShiftLightmapIndices(std::pair<int, int> staticShift, std::pair<int, int> dynamicShift);
void MergeLoadedLightmapSettings(int sceneHandle, AwakeFromLoadQueue& queue);

// The active scene's settings; null when its scene holds none.
LightmapSettings* GetLightmapSettingsPtr();
void RegisterLightmapSettingsClass();
