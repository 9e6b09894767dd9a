#pragma once
// Light: the light component. Its settings live in a reference-counted LightData record that
// camera light lists share; every change first makes the record exclusive. While enabled on an
// active game object the light is linked into the LightManager ring and keeps its halo and lens
// flare registrations up to date.

#include "Math/ColorUtility.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/Lighting/LightManager.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Textures/Texture.h"

class RenderingCommandBuffer;
struct MessageData;

class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS(Light, Behaviour)
public:
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The transform's change messages must reach the light (its matrices follow them).
    uint32_t CalculateSupportedMessages() override { return 8; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const LightData& GetLightData() const { return *m_Data; }
    // The light's own data (unshared first), for writers that store a field without its setter.
    LightData& GetWritableLightData()
    {
        UnshareLightData();
        return *m_Data;
    }
    // The record with one more reference for the caller (a camera light list).
    LightData* AcquireLightData() const
    {
        m_Data->AddRef();
        return m_Data;
    }
    LightListNode& GetLightNode() { return m_LightNode; }

    void UnshareLightData();
    void ApplyChanges();
    void SetupHalo();
    void SetupFlare();

    // --- settings ---
    int GetType() const { return m_Data->m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_Data->m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Data->m_Intensity; }
    void SetIntensity(float intensity);
    // The area range for area lights.
    float GetRange() const { return m_Data->GetRange(); }
    void SetRange(float range);
    float GetSpotAngle() const { return m_Data->m_SpotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_Data->m_CookieSize; }
    void SetCookieSize(float size);
    Texture* GetCookie() const { return m_Data->GetCookie(); }
    void SetCookie(Texture* cookie);
    bool GetDrawHalo() const { return m_Data->m_DrawHalo; }
    void SetDrawHalo(bool drawHalo);
    int GetFlareInstanceID() const { return m_Flare.GetInstanceID(); }
    void SetFlare(int flareInstanceID);
    int GetShadowType() const { return m_Data->m_Shadows.m_Type; }
    void SetShadowType(int type);
    int GetShadowResolutionSetting() const { return m_Data->m_Shadows.m_Resolution; }
    void SetShadowResolution(int resolution);
    int GetShadowCustomResolution() const { return m_Data->m_Shadows.m_CustomResolution; }
    void SetShadowCustomResolution(int resolution);
    float GetShadowStrength() const { return m_Data->m_Shadows.m_Strength; }
    void SetShadowStrength(float strength);
    float GetShadowBias() const { return m_Data->m_Shadows.m_Bias; }
    void SetShadowBias(float bias);
    float GetShadowNormalBias() const { return m_Data->m_Shadows.m_NormalBias; }
    void SetShadowNormalBias(float bias);
    float GetShadowNearPlane() const { return m_Data->m_Shadows.m_NearPlane; }
    void SetShadowNearPlane(float nearPlane);
    int GetRenderMode() const { return m_Data->m_RenderMode; }
    void SetRenderMode(int mode);
    uint32_t GetCullingMask() const { return m_Data->m_CullingMask; }
    void SetCullingMask(uint32_t mask);
    int GetLightmapping() const { return m_Data->m_Lightmapping; }
    void SetLightmapping(int mode);
    int GetBakedIndex() const { return m_Data->m_BakedIndex; }
    void SetBakedIndex(int index);
    const Vector2f& GetAreaSize() const { return m_Data->m_AreaSize; }
    void SetAreaSize(const Vector2f& size);
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float intensity) { m_BounceIntensity = intensity; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    // Command buffers of the shadow rendering points; slots outside 0…3 are refused.
    bool AddCommandBuffer(int slot, RenderingCommandBuffer* buffer);
    bool RemoveCommandBuffer(int slot, RenderingCommandBuffer* buffer);
    bool RemoveCommandBuffers(int slot);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;

    bool IsValidToRender() const { return m_Data->IsValidToRender(); }
    // Enabled on an active game object.
    bool IsActiveAndEnabled() const;

    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);

private:
    LightListNode m_LightNode;
    LightData* m_Data;
    PPtr<Flare> m_Flare;
    float m_BounceIntensity;
    int m_HaloHandle;
    int m_FlareHandle;
};

// Enters Light into the class registry.
void RegisterLightClass();

template<>
struct SerializeTraits<ShadowSettings>
{
    static const char* GetTypeString(const void* = NULL) { return "ShadowSettings"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ShadowSettings& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    const int kSimpleEditor = 0x800;
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        UnshareLightData();
    LightData& d = *m_Data;
    transfer.Transfer(d.m_Type, "m_Type", kSimpleEditor);
    transfer.Transfer(d.m_Color, "m_Color", kSimpleEditor);
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range", kSimpleEditor);
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle", kSimpleEditor);
    // Before version 3 the cookie size followed the spot angle.
    if (transfer.IsVersionSmallerOrEqual(2))
        d.m_CookieSize = d.m_SpotAngle * 2.0f;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(d.m_Cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo", kSimpleEditor);
    transfer.Align();
    // Before version 7 a light kept only whether it was lightmapped.
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        bool actuallyLightmapped = d.m_BakedIndex >= 0;
        transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        d.m_BakedIndex = actuallyLightmapped ? -1 : -2;
    }
    else
        transfer.Transfer(d.m_BakedIndex, "m_BakedIndex", 0x800001);
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    LayerBitField mask;
    mask.m_Bits = d.m_CullingMask;
    transfer.Transfer(mask, "m_CullingMask");
    d.m_CullingMask = mask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    // Intensities stored before version 6 were half as bright, and in gamma terms.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        d.m_Intensity *= 2.0f;
        if (GetActiveColorSpace() == kLinearColorSpace)
            d.m_Intensity = LinearToSRGBEncoding(d.m_Intensity);
    }
}
