#pragma once
// Reflection probes: the component that captures its surroundings into a texture renderers
// reflect (a cube probe with an influence box, or a card probe), and the manager that keeps a
// compact per-frame copy of the enabled probes, picks and blends the probes of each render node,
// and renders real-time probes one time-sliced step per frame.

#include "Foundation/Hashes/Hash128.h"
#include "Math/Color.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture.h"

#include <deque>
#include <utility>
#include <vector>

class Camera;
class RenderTexture;
class Transform;
struct RenderNode;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1
};
enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2
};
enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2
};
enum ReflectionProbeTimeSlicing
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2
};
enum ReflectionProbeUsage
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlend = 1,
    kReflectionProbesBlendAndSkybox = 2,
    kReflectionProbesSimple = 3
};

struct ReflectionProbeRenderData;

// ReflectionProbe (class 215).
class ReflectionProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour)
public:
    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    AABB GetGlobalAABB();
    Vector3f GetBoxExtents() const;
    // The texture of the mode (instance id): baked, the real-time texture (black cube until it
    // is rendered), custom; 0 with the error for an unknown mode.
    int GetTexture() const;
    Vector4f GetHDRDecodeValues() const;
    RenderTexture* CreateRealtimeTexture(bool mipmaps);

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode);
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode);
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }
    int GetResolution() const { return m_Resolution; }
    void SetResolution(int resolution) { m_Resolution = resolution; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    // Both run CheckConsistency after storing (the far plane stays beyond the near one).
    void SetNearClip(float value);
    void SetFarClip(float value);
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    float GetIntensity() const { return m_IntensityMultiplier; }
    void SetIntensity(float value) { m_IntensityMultiplier = value; }
    float GetBlendDistance() const { return m_BlendDistance; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    int GetImportance() const { return m_Importance; }
    void SetImportance(int importance) { m_Importance = (int16_t)importance; }
    int GetBakedTexture() const { return m_BakedTexture.GetInstanceID(); }
    int GetCustomBakedTexture() const { return m_CustomBakedTexture.GetInstanceID(); }
    void SetBakedTexture(int textureInstanceID);
    void SetCustomBakedTexture(int textureInstanceID);

    // Queues a render (time slicing mode, target texture instance id or 0) and returns its id.
    int RenderProbe(int timeSlicing, int targetTexture);
    bool IsFinishedRendering(int renderID) const { return m_LastFinishedFrame >= renderID; }
    // A registered real-time probe gets an immediate full render.
    void MarkForRendering();

    // Run-time state the manager keeps.
    int GetCacheIndex() const { return m_CacheIndex; }
    void SetCacheIndex(int index) { m_CacheIndex = index; }
    bool IsRendering() const { return m_Rendering; }
    void SetRendering(bool rendering) { m_Rendering = rendering; }
    int GetRenderID() const { return m_RenderID; }
    ReflectionProbeRenderData* GetRenderData() const { return m_RenderData; }
    void SetRenderData(ReflectionProbeRenderData* data) { m_RenderData = data; }
    int GetTargetTexture() const { return m_TargetTexture; }
    RenderTexture* GetRealtimeTexture() const;
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid; }
    void FinishRender(int frame);
    void SetRealtimeTexture(RenderTexture* texture, bool valid);
    void DestroyRealtimeTexture();

private:
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    LayerBitField m_CullingMask;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    int16_t m_Importance;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    bool m_Rendering = false;
    int m_LastFinishedFrame = -9999;
    int m_RenderID = -1;
    int m_CacheIndex = -1;
    // Held by instance id: the object may be gone when the probe lets go of it (player shutdown).
    PPtr<RenderTexture> m_RealtimeTexture;
    ReflectionProbeRenderData* m_RenderData = nullptr;
    int m_TargetTexture = 0;
    bool m_RealtimeTextureValid = false;

    friend class ReflectionProbeManager;
};

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Intensities stored before version 2 were linear.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
}

// One probe of the manager's cube cache.
struct ReflectionProbeCubeData
{
    TextureID texture;
    Vector4f decodeValues;
    Vector3f position;
    float boxProjection;
    int32_t importance;
};
static_assert(sizeof(ReflectionProbeCubeData) == 40, "the cube records are 40 bytes");

struct ReflectionProbeCardData
{
    Vector3f right;
    Vector3f up;
    TextureID texture;
    Vector4f decodeValues;
};
static_assert(sizeof(ReflectionProbeCardData) == 44, "the card records are 44 bytes");

struct ReflectionProbeCardFrame
{
    Vector3f position;
    Vector3f forward;
};

// A pool entry of render textures borrowed while a probe renders.
struct ReflectionProbeRenderData
{
    Hash128 key;
    bool free = true;
    PPtr<RenderTexture> textureA;
    PPtr<RenderTexture> textureB;
    bool ownsTextures = false;
};

struct ReflectionProbeStep
{
    ReflectionProbe* probe;
    int32_t value;  // face mask
    int32_t kind;   // 0 faces, 1 first mip, 2 other mips and finish, 3 the whole render
};

enum ReflectionProbeStepKind
{
    kProbeStepRenderFaces = 0,
    kProbeStepConvolveFirstMip = 1,
    kProbeStepConvolveAndFinish = 2,
    kProbeStepRenderAll = 3
};

// What a probe render does with the graphics side: the captures, the convolution and the copy
// into the probe's texture. The default entries render with the capture camera where the camera
// can render to a cube map; the tests count the calls.
struct ReflectionProbeRenderFunctions
{
    void (*captureCube)(ReflectionProbe& probe, RenderTexture* target, int faceMask, bool occlusionCulling);
    void (*captureCard)(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling);
    void (*convolve)(RenderTexture* texture, RenderTexture* scratch, int firstMip, int lastMip, bool finish);
    void (*copy)(RenderTexture* source, Texture* destination);
};
void SetReflectionProbeRenderFunctions(const ReflectionProbeRenderFunctions* functions);

// The current quality level's real-time reflection probes switch, registered by the quality
// settings' owner; without one real-time probes do not render (said once). Null puts that back.
void SetReflectionProbeQualityRead(bool (*read)());

// The current quality level's shadow distance, read and set around captures (a capture renders
// with the probe's own shadow distance). Registered with the quality settings; without one the
// captures keep the quality level's distance (said once). Nulls put that back.
void SetReflectionProbeShadowDistanceAccess(float (*get)(), void (*set)(float));

class ReflectionProbeManager
{
public:
    ReflectionProbeManager();
    ~ReflectionProbeManager();

    void AddProbe(ReflectionProbe* probe);
    void RemoveProbe(ReflectionProbe* probe);
    bool IsRegistered(const ReflectionProbe* probe) const;
    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void RebuildProbeCache();
    void UpdateProbeCacheEntry(ReflectionProbe& probe, int index);
    void SetDefaultReflection(int textureInstanceID, float intensity);
    int GetDefaultReflectionTextureID() const;
    Vector4f GetDefaultReflectionDecodeValues() const;
    const ReflectionProbeSampleData& GetDefaultSampleData() const { return m_DefaultSample; }
    int GetCubeProbeCount() const { return (int)m_CubeBounds.size(); }
    const std::vector<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const std::vector<ReflectionProbeCubeData>& GetCubeData() const { return m_CubeData; }
    const std::vector<ReflectionProbeCardData>& GetCardData() const { return m_CardData; }
    const std::vector<ReflectionProbeCardFrame>& GetCardFrames() const { return m_CardFrames; }

    void SelectProbesForRenderer(const AABB& selection, int anchorIndex, int anchorImportance, int usage, ReflectionProbeSampleData& out) const;
    void GetClosestReflectionProbes(const AABB& bounds, Transform* anchor, int usage, std::vector<std::pair<ReflectionProbe*, float> >& out) const;

    // Real-time rendering.
    void Update();
    void QueueProbeStep(int kind, ReflectionProbe* probe, int faceMask);
    void ScheduleEveryFrameProbes();
    bool ExecuteQueuedSteps();
    ReflectionProbeRenderData* AcquireRenderData(ReflectionProbe& probe);
    // The hidden, disabled camera that captures probes ("Reflection Probes Camera", hide flags 61),
    // made again when it no longer exists.
    Camera& GetReflectionProbesCamera();
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void FinishProbeRender(ReflectionProbe& probe);
    // Queues the steps of one render (steps 3 to 6 of a render request); returns the render id.
    int QueueRender(ReflectionProbe& probe, int timeSlicing, int targetTexture);
    // Empties the render-data pool and drops every probe's borrowed entry and queued step.
    void ClearRenderDataPool();
    size_t GetRenderDataPoolSize() const { return m_Pool.size(); }
    size_t GetImmediateStepCount() const { return m_Immediate.size(); }
    size_t GetQueuedStepCount() const { return m_Queue.size(); }

    static void Create();
    static void Destroy();

private:
    void RunStep(const ReflectionProbeStep& step, bool& finished);
    void Convolve(ReflectionProbe& probe, int firstMip, int lastMip, bool finish);

    int m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int m_QualityFlag = -1;
    int m_CaptureCamera = 0;
    std::vector<ReflectionProbe*> m_Probes;
    std::vector<ReflectionProbeRenderData*> m_Pool;
    std::vector<ReflectionProbeStep> m_Immediate;
    std::deque<ReflectionProbeStep> m_Queue;
    std::vector<AABB> m_CubeBounds;
    std::vector<ReflectionProbeCubeData> m_CubeData;
    std::vector<ReflectionProbeCardFrame> m_CardFrames;
    std::vector<ReflectionProbeCardData> m_CardData;
    ReflectionProbeSampleData m_DefaultSample;
};

ReflectionProbeManager& GetReflectionProbeManager();
ReflectionProbeManager* GetReflectionProbeManagerPtr();

// The box weight of a selection box and a probe box: -1 apart, else the overlap volume (at least
// 1e-5, so boxes that only touch still count).
float ReflectionProbeBoxWeight(const AABB& selection, const AABB& probe);
// The weight of the first probe when blending with the second (w1 = 0, i1 = -1 without one).
float ComputeReflectionProbeBlendFactor(float w0, int i0, const AABB& b0, float w1, int i1, const AABB& b1, const AABB& selection, int usage);

// The selection box of a renderer with its probe anchor, and the anchor probe's index and
// importance (-1, -1 unless the anchor is a registered cube probe, which is returned).
ReflectionProbe* ResolveProbeAnchor(Transform* anchor, const AABB& rendererBounds, AABB& selection, int& anchorIndex, int& anchorImportance);

// The node's blended probes: the default data with usage off, else the manager's selection.
void GetNodeReflectionProbeData(const RenderNode& node, const ReflectionProbeSampleData& defaultData, ReflectionProbeSampleData& out);

void RegisterReflectionProbeClass();
