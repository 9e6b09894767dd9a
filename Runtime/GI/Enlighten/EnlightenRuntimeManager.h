#pragma once
// The engine side of real-time GI: keeps the kit's systems, probe sets, lights and environment in
// line with the loaded scenes, feeds the solver every frame, uploads the output atlases and hands
// the solved probes to the scene's light probes. Main thread only; the solver runs on the kit's
// worker and the "EnlightenWorker" threads and is reached only through commands.

#include "Foundation/Containers/DynamicArray.h"
#include "GI/Enlighten/GIHashes.h"
#include "GI/Enlighten/HLRTManager.h"
#include "GI/Enlighten/RadiosityData.h"
#include "Math/Color.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Lighting/LightProbes.h"

#include <map>
#include <vector>

class Light;
class Texture2D;
class GIWorkerThreadGroup;
class EnlightenSceneMapping;
struct EnlightenSystemInformation;
struct ColorRGBA32;

struct GISystemRecord
{
    Hash128 key;   // the radiosity system (probe-set) hash
    Hash128 guid;  // the running system's (probe set's) id
};
struct GILightRecord
{
    Hash128 key;  // the light's GI hash
    int32_t instanceID;
};

// The 64-byte falloff table the light records point to.
struct GILightFalloffTable
{
    uint64_t header = 0;
    float values[13];
    float padding[1];
};

// GI texture kinds (debug views and creation).
enum GITextureKind
{
    kGITextureDefault = 0,
    kGITextureAlbedo = 1,
    kGITextureEmission = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureInputLighting = 7
};

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;

    // IEnlighten.
    bool SetEmissive(Renderer* renderer, const ColorRGBAf& color) override;
    bool UpdateMaterials(int32_t rendererInstanceID) override;
    void UpdateScene(const char* dataFolder) override;
    void UpdateSceneFromHandle(int sceneHandle) override;
    void UpdateAllMaterials() override;
    // The chunks of a terrain under a 0..1 rectangle, or the terrain itself without chunks.
    bool UpdateMaterialsForTerrain(int32_t terrainID, float x, float y, float width, float height);

    // The frame's step (player-loop slot 36).
    void Update();
    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool on) { m_SynchronousMode = on; }
    // The environment is sent again next frame.
    void ResetEnvironmentHash();
    // Frees every system's runtime inputs and renders all materials again.
    void ResetRuntimeInputTextures();
    void Clear();

    // Scene synchronisation.
    void SyncSystems(SortedHashSet<HashRecord>& wanted, bool unload);
    void SyncProbeSets(SortedHashSet<HashRecord>& wanted, bool unload, const std::vector<ProbeSetIndex>& table);
    void RemoveAll(bool unload);
    bool LoadSystemData(const char* folder, SortedHashSet<HashRecord>& wanted);
    bool LoadProbeSetData(const char* folder, SortedHashSet<HashRecord>& wanted);

    // Output textures.
    void* GetOutputAddress(const Hash128& systemGuid, AtlasedSystem* system, int output, int width, int height);
    Texture2D* GetSystemOutputTexture(const Hash128& radiosityHash, int slot);
    void PublishAtlasTextures();
    bool ReleaseAtlasTextureSet(AtlasTextureSet& set);
    void ReleaseAllAtlasTextureSets();
    static Texture2D* CreateGITexture(int width, int height, int kind, const char* name);
    // Debug read-back by system GUID.
    bool GetDebugTextureSize(int kind, const Hash128& systemGuid, int& width, int& height);
    bool GetDebugPixels(int kind, const Hash128& systemGuid, ColorRGBA32* out, int count);
    Texture2D* CreateDebugTexture(int kind, const Hash128& systemGuid);
    Hash128 GetDebugTextureHash(const Hash128& key, int kind) const;

    const GILightFalloffTable* GetLightFalloffTable();
    static int CalculateGIWorkerThreadCount();
    void RecreateUpdateManager();
    void UpdateWorkerProperties(bool force);

    // Views for tests and the debug view.
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    RadiosityDataStore& GetDataStore() { return m_Store; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    SortedHashSet<GISystemRecord>& GetCurrentSystems() { return m_CurrentSystems; }
    SortedHashSet<GISystemRecord>& GetCurrentProbeSets() { return m_CurrentProbeSets; }
    SortedHashSet<GILightRecord>& GetCurrentLights() { return m_CurrentLights; }
    const std::map<Hash128, AtlasTextureSet*>& GetAtlasTextureSets() const { return m_AtlasSets; }
    const std::vector<Hash128>& GetPendingMaterialSystems() const { return m_PendingMaterialSystems; }
    uint32_t GetAlbedoUpdateCount() const { return m_AlbedoUpdateCount; }
    uint32_t GetOutputUploadCount() const { return m_OutputUploadCount; }
    const Hash128& GetLastEnvironmentHash() const { return m_LastEnvironmentHash; }
    const float* GetEnvironmentBuffer() const { return m_EnvironmentBuffer; }
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }
    bool GetDataHash(const Hash128& guid, Hash128& out) const;
    static Geo::GeoGuid ToGuid(const Hash128& h);
    static Hash128 FromGuid(const Geo::GeoGuid& g);
    static const int kEnvironmentResolution = 8;
    Geo::GeoGuid GetEnvironmentGuid() const;

    // Steps of the frame (public for tests).
    void EnvironmentStep();
    void LightStep();
    bool IssueAlbedoUpdate(const Hash128& systemGuid);
    // Fills r x r x 6 float texels from the render settings; false for a null buffer or failed capture.
    bool FillEnvironment(int resolution, float* buffer);

private:
    void ApplySystemChanges(HashSetChanges<GISystemRecord>& changes);
    void ApplyProbeSetChanges(HashSetChanges<GISystemRecord>& changes, const std::vector<ProbeSetIndex>& table);
    bool AddProbeSet(const Hash128& hash, ProbeSetData& entry, const std::vector<ProbeSetIndex>& table, Hash128& guidOut);
    void ResizeProbeOutput(int count);
    void SendLight(const GILightRecord& record, Light& light);
    void Flush();
    static void InsertSorted(std::vector<Hash128>& list, const Hash128& value);

    bool m_SynchronousMode = false;
    std::vector<Hash128> m_PendingMaterialSystems;
    std::vector<Hash128> m_AlbedoSystems;
    uint32_t m_AlbedoUpdateCount = 0;
    uint32_t m_OutputUploadCount = 0;
    RadiosityDataStore m_Store;
    int m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    GIWorkerThreadGroup* m_ThreadGroup = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    std::map<Hash128, Hash128> m_DataHashByGuid;
    std::map<Hash128, AtlasedSystem*> m_SystemsByGuid;
    std::map<Hash128, AtlasTextureSet*> m_AtlasSets;
    SortedHashSet<GILightRecord> m_CurrentLights;
    std::map<Hash128, Enlighten::ProbeSet*> m_ProbeSetsByGuid;
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput;
    std::vector<ProbeSetIndex> m_ProbeSetTable;
    SortedHashSet<GISystemRecord> m_CurrentSystems;
    SortedHashSet<GISystemRecord> m_CurrentProbeSets;
    Hash128 m_LastEnvironmentHash;
    float* m_EnvironmentBuffer = nullptr;
    size_t m_EnvironmentBufferSize = 0;
    GILightFalloffTable* m_FalloffTable = nullptr;
    // The light probes holding the probe output, by instance id: the scene's probes may be
    // destroyed while the manager runs.
    int32_t m_ProbesWithOutputID = 0;
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
// The module: created by the start-up entry, destroyed by the cleanup before objects go.
void SetUpEnlightenModule();
void CleanUpEnlightenModule();
// The sky capture the environment uses in skybox mode (the render settings' skybox into r x r x 6
// linear float texels). Installed by the sky capture code; false when not installed.
typedef bool (*GISkyboxCaptureFunction)(Material* material, int resolution, float* buffer, float intensity, bool* capturedAsFloat);
void SetGISkyboxCaptureFunction(GISkyboxCaptureFunction function);
