#pragma once
// LightProbeProxyVolume: lights large objects with a 3D grid of light-probe samples. At chosen
// times the volume evaluates the scene's light probes at the centre of every grid cell and stores
// the first-order coefficients in a 3D texture that the renderers below it sample through a
// per-volume record. The manager keeps the registered volumes and, once per camera render,
// updates them and rebuilds the records.

#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Serialization/TransferPPtr.h"

#include <vector>

class BaseRenderer;
class Texture3D;

enum LPPVBoundingBoxMode
{
    kLPPVAutomaticLocal = 0,
    kLPPVAutomaticWorld = 1,
    kLPPVCustom = 2
};
enum LPPVResolutionMode
{
    kLPPVResolutionAutomatic = 0,
    kLPPVResolutionCustom = 1
};
enum LPPVRefreshMode
{
    kLPPVRefreshAutomatic = 0,
    kLPPVRefreshEveryFrame = 1,
    kLPPVRefreshViaScripting = 2
};
enum LPPVProbePositionMode
{
    kLPPVCellCorner = 0,
    kLPPVCellCenter = 1
};

// LightProbeProxyVolume (class 259).
class LightProbeProxyVolume : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeProxyVolume, Behaviour)
public:
    LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override;

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    static bool IsFeatureSupported();

    // Setters store the value and, when it differs, mark the volume for resampling.
    int GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    void SetBoundingBoxMode(int mode);
    int GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(int mode);
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode);
    int GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(int mode);
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    void SetProbeDensity(float density);
    void SetCustomResolution(uint32_t x, uint32_t y, uint32_t z);
    // The custom grid resolution (what the automatic mode computes is GetGridResolution).
    uint32_t GetResolutionX() const { return m_ResolutionX; }
    uint32_t GetResolutionY() const { return m_ResolutionY; }
    uint32_t GetResolutionZ() const { return m_ResolutionZ; }
    const Vector3f& GetSizeCustom() const { return m_BoundingBoxSize; }
    void SetSizeCustom(const Vector3f& size);
    const Vector3f& GetOriginCustom() const { return m_BoundingBoxOrigin; }
    void SetOriginCustom(const Vector3f& origin);
    void MarkDirty() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }

    const AABB& GetBounds() const { return m_Bounds; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    void GetGridResolution(uint32_t out[3]) const { out[0] = m_GridResolution[0], out[1] = m_GridResolution[1], out[2] = m_GridResolution[2]; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    Texture3D* GetCurrentTexture() const;

    void FitCustomBounds();
    void UpdateBounds();
    void UpdateResolution();
    AABB GetSamplingBox() const;
    Matrix4x4f GetWorldToLocal();
    // Local (or, in AutomaticWorld mode, world) sampling box position to world space.
    Matrix4x4f GetSamplingToWorld();
    bool EnsureTextures();
    void SampleProbes();
    void Update(int index, bool supported);
    ProxyVolumeRecord GetRenderData();

    // The renderers below the volume that use it.
    void CollectRenderers(std::vector<BaseRenderer*>& out) const;

private:
    void SetManagerIndex(int index) { m_ManagerIndex = (int16_t)index; }

    int32_t m_BoundingBoxMode;
    int32_t m_ResolutionMode;
    int32_t m_RefreshMode;
    uint32_t m_ResolutionX, m_ResolutionY, m_ResolutionZ;
    float m_ResolutionProbesPerUnit;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ProbePositionMode;
    AABB m_Bounds;
    AABB m_WorldBounds;
    uint32_t m_GridResolution[3];
    int16_t m_ManagerIndex;
    bool m_Dirty;
    PPtr<Texture3D> m_Textures[2];
    int32_t m_CurrentTexture;

    friend class LightProbeProxyVolumeManager;
};

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    const int kVectorFlag = 0x200000;
    Super::Transfer(transfer);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize", kVectorFlag);
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin", kVectorFlag);
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
}

// The power of two nearest to n (ties to the larger; 1 for 0 and 1).
uint32_t NearestPowerOfTwoForProxyVolume(uint32_t n);

class LightProbeProxyVolumeManager
{
public:
    static void Create();
    static void Destroy();

    void Add(LightProbeProxyVolume* volume);
    void Remove(LightProbeProxyVolume* volume);
    const std::vector<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    // At the start of each camera render.
    void UpdateAll();
    const std::vector<ProxyVolumeRecord>& GetRenderData() const { return m_RenderData; }
    bool IsSupported() const { return m_Supported; }

private:
    static void ProbesChanged();
    std::vector<LightProbeProxyVolume*> m_Volumes;
    std::vector<ProxyVolumeRecord> m_RenderData;
    bool m_Supported = false;
};

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();

// The proxy volume index of a renderer using probe volumes (usage 2): the volume on its own game
// object, else on its override object; -1 without one or while the manager is not active.
int FindProxyVolumeIndex(BaseRenderer& renderer);

void RegisterLightProbeProxyVolumeClass();
