/*
 * Implements the light component as an editor of a reference-counted settings record. A typical
 * change makes the record exclusive, writes the field and calls ApplyChanges, which recomputes the
 * record's derived values and then brings the halo and flare registrations into line. Entering the
 * manager refreshes the transform and registers the light, its halo and its flare; leaving it
 * undoes all three. Transform messages take the same route as setters while the light is linked.
 * The two handles are the only memory of what is registered, with 0 meaning no halo and -1 no
 * flare.
 */
#include "Rendering/Lighting/Light.h"
#include "Math/FloatConversion.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/Lighting/LightEnvironment.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(Light, "Light", false, true)

Light::Light(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Data(QORVA_NEW(LightData, kMemVertexData)()), m_BounceIntensity(1.0f), m_HaloHandle(0),
      m_FlareHandle(-1)
{
}

Light::~Light()
{
    // MainThreadCleanup normally dropped the record already.
    if (m_Data != nullptr)
    {
        // The buffers are removed from the record itself, even if a light list still holds it;
        // Release then gives up only this light's reference.
        m_Data->GetCommandBuffers().RemoveAll();
        m_Data->Release();
        m_Data = nullptr;
    }
}

void Light::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDLight, kTransformChanged, &Light::OnTransformChanged, kMessageParameterInt);
    // Lets data stored under m_IndirectIntensity load into m_BounceIntensity, the name Transfer
    // uses.
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterLightAnimationBinding();
}

void Light::CleanupClass() { CleanupLightAnimationBinding(); }

void Light::MainThreadCleanup()
{
    if (m_Data != nullptr)
    {
        m_Data->GetCommandBuffers().RemoveAll();
        m_Data->Release();
        // Null tells the destructor that the reference is already gone. Most other methods
        // dereference m_Data unchecked, so they must not be called after this.
        m_Data = nullptr;
    }
    Super::MainThreadCleanup();
}

// Copy on write: a count of 1 means this light is the sole holder and can write in place. With the
// light and two lists holding the record the count is 3; the light moves to a clone and the lists
// keep the old record with 2. Take references into m_Data only after this call, since it may
// replace the record.
void Light::UnshareLightData()
{
    if (m_Data->GetRefCount() == 1)
        return;
    LightData* copy = m_Data->Clone();
    m_Data->Release();
    m_Data = copy;
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    // Derived values and registrations are not refreshed here; that waits for the next
    // ApplyChanges, such as the one in AwakeFromLoad.
    m_Data->Reset();
    m_BounceIntensity = 1.0f;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_Data->CheckConsistency();
}

bool Light::IsActiveAndEnabled() const
{
    const GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActive();
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UnshareLightData();
    m_Data->m_OwnerID = GetInstanceID();
    // A light coming from disk skips the transform here and gets it in AddToManager. Other loads
    // may hit a light that is already running, so its position is refreshed before ApplyChanges
    // uses it.
    if ((mode & kDidLoadFromDisk) == 0 && IsActiveAndEnabled())
        if (Transform* transform = GetGameObject().QueryComponentTransform())
            m_Data->UpdateTransform(*transform);
    ApplyChanges();
}

// The transform is read first because the halo and flare set up below take their position or
// direction from the record.
void Light::AddToManager()
{
    UnshareLightData();
    if (Transform* transform = GetGameObject().QueryComponentTransform())
        m_Data->UpdateTransform(*transform);
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->RemoveLight(this);
    if (m_HaloHandle != 0)
    {
        DeleteLightHalo(m_HaloHandle);
        // Going back to 0 makes the next SetupHalo register afresh instead of updating a deleted
        // halo.
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        DeleteLightFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::OnTransformChanged(void* receiver, int, MessageData&)
{
    Light* light = static_cast<Light*>(receiver);
    // An unlinked light can ignore the move, because AddToManager reads the transform again.
    if (!light->m_LightNode.IsLinked())
        return;
    light->UnshareLightData();
    if (Transform* transform = light->GetGameObject().QueryComponentTransform())
        light->m_Data->UpdateTransform(*transform);
    light->ApplyChanges();
}

void Light::ApplyChanges()
{
    UnshareLightData();
    m_Data->Precalc();
    SetupHalo();
    SetupFlare();
}

// Can be called at any time: it adds, updates or deletes the halo according to the current
// settings and state.
void Light::SetupHalo()
{
    if (m_Data->m_DrawHalo && IsActiveAndEnabled())
    {
        const float strength = GetHaloStrengthForLights();
        if (m_HaloHandle == 0)
            m_HaloHandle = AddLightHalo();
        // No handle was given out, so there is nothing to update; the next call tries again.
        if (m_HaloHandle == 0)
            return;
        // Colour is scaled by the sRGB-encoded strength, size by the plain one. At strength 0.5 a
        // range of 10 gives size 5, while the colour factor is about 0.74.
        const float s = LinearToSRGBEncoding(strength);
        const LightData& d = *m_Data;
        auto channel = [](float v) {
            v = ClampNaNToLow(v, 0.0f, 1.0f);
            // Clamping comes before the cast so the result fits a byte; adding 0.5 rounds to
            // nearest. For example 0.5 becomes 128, and 2.0 is cut to 1.0 and becomes 255.
            return (uint8_t)(int)(v * 255.0f + 0.5f);
        };
        const float k = d.m_Intensity * s;
        ColorRGBA32 color;
        color.r = channel(d.m_Color.r * k);
        color.g = channel(d.m_Color.g * k);
        color.b = channel(d.m_Color.b * k);
        color.a = channel(d.m_Color.a * k);
        // Area lights use their longer side: 2 by 3 gives 3 before the strength is applied.
        float size = d.m_Type == kLightArea ? std::max(d.m_AreaSize.x, d.m_AreaSize.y) : d.m_Range;
        size *= strength;
        UpdateLightHalo(m_HaloHandle, d.GetWorldPosition(), color, size, GetGameObject().GetLayerMask());
    }
    else if (m_HaloHandle != 0)
    {
        DeleteLightHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::SetupFlare()
{
    // Instance ID 0 means no flare is assigned. An ID that resolves to null is treated the same
    // way, and an existing registration is deleted.
    Flare* flare = m_Flare.GetInstanceID() != 0 ? ResolveFlare(m_Flare.GetInstanceID()) : nullptr;
    if (flare != nullptr && IsActiveAndEnabled())
    {
        const LightData& d = *m_Data;
        const bool directional = d.m_Type == kLightDirectional;
        // A directional light passes its forward vector in place of a position; the flag handed to
        // UpdateLightFlare tells the two apart.
        const Vector3f position = directional ? d.GetForward() : d.GetWorldPosition();
        if (m_FlareHandle == -1)
            m_FlareHandle = AddLightFlare();
        // Unlike the halo colour, this stays in floats and is not clamped, so an intensity of 8
        // can give channels up to 8 times the light's colour.
        const ColorRGBAf color(d.m_Color.r * d.m_Intensity, d.m_Color.g * d.m_Intensity, d.m_Color.b * d.m_Intensity,
                               d.m_Color.a * d.m_Intensity);
        UpdateLightFlare(m_FlareHandle, flare, position, directional, color, GetGameObject().GetLayerMask());
    }
    else if (m_FlareHandle != -1)
    {
        DeleteLightFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Setters

void Light::SetType(int type)
{
    UnshareLightData();
    m_Data->m_Type = type;
    ApplyChanges();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_Data->m_Color = color;
    ApplyChanges();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    // A NaN is kept as it is (neither comparison holds).
    if (intensity < 0.0f)
        intensity = 0.0f;
    else if (intensity > 8.0f)
        intensity = 8.0f;
    m_Data->m_Intensity = intensity;
    ApplyChanges();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    // NaN needs its own test because it fails every comparison; it is stored as 0, like a negative
    // range.
    m_Data->m_Range = (range < 0.0f || std::isnan(range)) ? 0.0f : range;
    ApplyChanges();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_Data->m_SpotAngle = angle;
    // Runs before ApplyChanges so that derived values are computed from the checked angle.
    CheckConsistency();
    ApplyChanges();
}

void Light::SetCookieSize(float size)
{
    UnshareLightData();
    m_Data->m_CookieSize = size;
    CheckConsistency();
    ApplyChanges();
}

void Light::SetCookie(Texture* cookie)
{
    const int id = cookie != nullptr ? cookie->GetInstanceID() : 0;
    // Comparing IDs before unsharing avoids a needless clone when the cookie stays the same.
    if (id == m_Data->m_Cookie.GetInstanceID())
        return;
    UnshareLightData();
    m_Data->m_Cookie.SetInstanceID(id);
    CheckConsistency();
    ApplyChanges();
}

void Light::SetDrawHalo(bool drawHalo)
{
    UnshareLightData();
    m_Data->m_DrawHalo = drawHalo;
    SetupHalo();
}

void Light::SetFlare(int flareInstanceID)
{
    if (flareInstanceID == m_Flare.GetInstanceID())
        return;
    m_Flare.SetInstanceID(flareInstanceID);
    // An inactive light only stores the ID; AddToManager registers the flare later. The flare
    // reference belongs to the component, not the shared record, so nothing is unshared.
    if (IsActiveAndEnabled())
        SetupFlare();
}

// These setters store the value unchecked and skip ApplyChanges, so a field that feeds derived
// values, the halo or the flare needs a full setter instead.
#define QORVA_LIGHT_PLAIN_SETTER(Name, Type, field) \
    void Light::Name(Type value)                    \
    {                                               \
        UnshareLightData();                         \
        m_Data->field = value;                      \
    }
QORVA_LIGHT_PLAIN_SETTER(SetShadowType, int, m_Shadows.m_Type)
QORVA_LIGHT_PLAIN_SETTER(SetShadowResolution, int, m_Shadows.m_Resolution)
QORVA_LIGHT_PLAIN_SETTER(SetShadowCustomResolution, int, m_Shadows.m_CustomResolution)
QORVA_LIGHT_PLAIN_SETTER(SetShadowStrength, float, m_Shadows.m_Strength)
QORVA_LIGHT_PLAIN_SETTER(SetShadowBias, float, m_Shadows.m_Bias)
QORVA_LIGHT_PLAIN_SETTER(SetShadowNormalBias, float, m_Shadows.m_NormalBias)
QORVA_LIGHT_PLAIN_SETTER(SetShadowNearPlane, float, m_Shadows.m_NearPlane)
QORVA_LIGHT_PLAIN_SETTER(SetRenderMode, int, m_RenderMode)
QORVA_LIGHT_PLAIN_SETTER(SetCullingMask, uint32_t, m_CullingMask)
QORVA_LIGHT_PLAIN_SETTER(SetLightmapping, int, m_Lightmapping)
#undef QORVA_LIGHT_PLAIN_SETTER

void Light::SetAreaSize(const Vector2f& size)
{
    UnshareLightData();
    m_Data->m_AreaSize = size;
    // ApplyChanges is needed because an area light's halo size follows these sides.
    ApplyChanges();
}

void Light::SetBakedIndex(int index)
{
    if (index == m_Data->m_BakedIndex)
        return;
    UnshareLightData();
    m_Data->m_BakedIndex = index;
}

// ---------------------------------------------------------------------------------------------
// Command buffers

bool Light::AddCommandBuffer(int slot, RenderingCommandBuffer* buffer)
{
    if (slot < 0 || slot >= LightData::kCommandBufferEventCount || buffer == nullptr)
        return false;
    UnshareLightData();
    m_Data->GetCommandBuffers().Add(slot, buffer);
    return true;
}

// True means only that the slot was in range, not that the buffer was found there.
bool Light::RemoveCommandBuffer(int slot, RenderingCommandBuffer* buffer)
{
    if (slot < 0 || slot >= LightData::kCommandBufferEventCount)
        return false;
    UnshareLightData();
    m_Data->GetCommandBuffers().Remove(slot, buffer);
    return true;
}

bool Light::RemoveCommandBuffers(int slot)
{
    if (slot < 0 || slot >= LightData::kCommandBufferEventCount)
        return false;
    UnshareLightData();
    m_Data->GetCommandBuffers().RemoveAllForEvent(slot);
    return true;
}

void Light::RemoveAllCommandBuffers()
{
    UnshareLightData();
    m_Data->GetCommandBuffers().RemoveAll();
}

int Light::GetCommandBufferCount() const { return m_Data->GetCommandBuffers().GetTotalCount(); }

// ---------------------------------------------------------------------------------------------

namespace
{
void RegisterLightClassEntry()
{
    Light::RegisterClassA();
    RegisterTransferRedirects<Light>();
}
}  // namespace

void RegisterLightClass()
{
    // Hands over the callbacks without calling them here. CleanupClass is the counterpart of
    // InitializeClass and takes down the animation binding made there.
    RegisterInitializeClassCallback(kClassIDLight, RegisterLightClassEntry, Light::InitializeClass, nullptr, Light::CleanupClass);
}
