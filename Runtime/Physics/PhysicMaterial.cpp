/*
 * Keeps the engine's surface properties and mirrors them into a kit material. The fields are the
 * source of truth: AwakeFromLoad creates the kit material if needed and pushes the fields to it,
 * and the setters update both sides. The material that the PhysicsManager names as default is also
 * copied onto the kit's first material. Without a kit, or when creation fails, the object still
 * works as plain data.
 */
#include "Physics/PhysicMaterial.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <string>

IMPLEMENT_OBJECT_CLASS(PhysicMaterial, "PhysicMaterial", false, false)

namespace
{
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// A stored combine from outside data may be any number: one the kit has no mode for averages.
PxCombineMode::Enum KitMode(int stored) { return stored >= 0 && stored <= 3 ? (PxCombineMode::Enum)stored : PxCombineMode::eAVERAGE; }
}  // namespace

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_DynamicFriction(0.6f), m_StaticFriction(0.6f), m_Bounciness(0.0f), m_FrictionCombine(0),
      m_BounceCombine(0), m_Material(nullptr), m_OwnerInstanceID(0)
{
}

PhysicMaterial::~PhysicMaterial() {}

// Pairs the spelling bouncyness with bounciness, the name under which Transfer handles the field.
void PhysicMaterial::InitializeClass() { RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness"); }

void PhysicMaterial::Reset()
{
    Super::Reset();
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
}

// The mapping is its own inverse: script 1 (multiply) is stored as 2, and 2 maps back to 1. Any
// number outside 0 to 3 becomes average.
int PhysicMaterial::ScriptToStoredCombine(int mode)
{
    switch (mode)
    {
        case 0: return 0;
        case 1: return 2;
        case 2: return 1;
        case 3: return 3;
        default: return 0;
    }
}

int PhysicMaterial::StoredToScriptCombine(int mode)
{
    // The table swaps 1 and 2 both ways.
    return ScriptToStoredCombine(mode);
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The test for 0 matters when no default material is set: two IDs of 0 would otherwise compare
    // equal.
    return manager != nullptr && GetInstanceID() != 0 && manager->GetDefaultMaterial().GetInstanceID() == GetInstanceID();
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    // An existing kit material is kept and only refreshed, so shapes that use it see the new
    // values. After a failed creation the pointer stays null, and the next call tries again.
    if (m_Material == nullptr)
    {
        m_Material = physics->createMaterial(m_StaticFriction, m_DynamicFriction, Clamp01(m_Bounciness));
        if (m_Material == nullptr)
            DebugStringToFile("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.", 0, "",
                              __LINE__, kLogModeError, GetInstanceID());
    }
    // Needed for a fresh material too, since createMaterial takes no combine modes.
    if (m_Material != nullptr)
        CopyPropertiesTo(m_Material);
    if (IsDefaultMaterial())
        CopyToKitDefaultMaterial();
}

void PhysicMaterial::MainThreadCleanup()
{
    // Released before the base class cleans up; the pointer is cleared in any case, so a second
    // call does nothing.
    ReleaseKitMaterial();
    Super::MainThreadCleanup();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    // After the kit went down its materials are gone with it; only a live kit releases one.
    if (m_Material != nullptr && IsPhysicsKitUp())
        m_Material->release();
    m_Material = nullptr;
}

// Bounciness is clamped and the combine modes are mapped on the way out, because loaded fields do
// not pass through the setters. The stored fields keep their values.
void PhysicMaterial::CopyPropertiesTo(PxMaterial* target) const
{
    if (target == nullptr)
        target = m_Material;
    if (target == nullptr)
        return;
    target->setDynamicFriction(m_DynamicFriction);
    target->setStaticFriction(m_StaticFriction);
    target->setRestitution(Clamp01(m_Bounciness));
    target->setFrictionCombineMode(KitMode(m_FrictionCombine));
    target->setRestitutionCombineMode(KitMode(m_BounceCombine));
}

void PhysicMaterial::CopyToKitDefaultMaterial() const
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    PxMaterial* first = nullptr;
    // Asks for one material from index 0. A result other than 1 means the kit has none yet, and
    // nothing is copied.
    if (physics->getMaterials(&first, 1, 0) == 1 && first != nullptr)
        CopyPropertiesTo(first);
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // Negative input is logged and becomes 0 rather than being refused; there is no upper limit.
    if (value < 0.0f)
    {
        DebugStringToFile(Format("Physics material %s cannot have dynamicFriction = %f", GetName(), value).c_str(), 0, "", __LINE__,
                          kLogModeError, GetInstanceID());
        value = 0.0f;
    }
    m_DynamicFriction = value;
    if (m_Material != nullptr)
        m_Material->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        DebugStringToFile(Format("Physics material %s cannot have staticFriction = %f", GetName(), value).c_str(), 0, "", __LINE__,
                          kLogModeError, GetInstanceID());
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_Material != nullptr)
        m_Material->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    // Out-of-range input is logged and clamped: 1.5 is stored as 1, and -0.2 as 0.
    if (value < 0.0f || value > 1.0f)
    {
        DebugStringToFile(Format("Physics material %s cannot have bounciness = %f", GetName(), value).c_str(), 0, "", __LINE__,
                          kLogModeError, GetInstanceID());
        value = Clamp01(value);
    }
    m_Bounciness = value;
    if (m_Material != nullptr)
        m_Material->setRestitution(value);
    if (IsDefaultMaterial())
        CopyToKitDefaultMaterial();
}

void PhysicMaterial::SetFrictionCombine(int mode)
{
    // Script 1 is stored as 2, which the kit reads as multiply; passing the script number on
    // directly would select minimum.
    m_FrictionCombine = ScriptToStoredCombine(mode);
    if (m_Material != nullptr)
        m_Material->setFrictionCombineMode(KitMode(m_FrictionCombine));
    if (IsDefaultMaterial())
        CopyToKitDefaultMaterial();
}

void PhysicMaterial::SetBounceCombine(int mode)
{
    m_BounceCombine = ScriptToStoredCombine(mode);
    if (m_Material != nullptr)
        m_Material->setRestitutionCombineMode(KitMode(m_BounceCombine));
    if (IsDefaultMaterial())
        CopyToKitDefaultMaterial();
}

int PhysicMaterial::GetFrictionCombine() const { return StoredToScriptCombine(m_FrictionCombine); }
int PhysicMaterial::GetBounceCombine() const { return StoredToScriptCombine(m_BounceCombine); }

PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* shared, const Collider* owner)
{
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // With collider ID 40, a shared asset whose owner is 0 leads to a copy owned by 40. Passing
    // that copy in again returns it unchanged, so repeated access makes no further copies.
    if (shared != nullptr && shared->m_OwnerInstanceID == ownerID)
        return shared;
    PhysicMaterial* copy = NewObject<PhysicMaterial>(kMemBaseObject);
    copy->Reset();
    if (shared != nullptr)
    {
        copy->SetName((std::string(shared->GetName()) + " (Instance)").c_str());
        // Only the properties are copied. The kit material is not, or two objects would release
        // the same one.
        copy->m_DynamicFriction = shared->m_DynamicFriction;
        copy->m_StaticFriction = shared->m_StaticFriction;
        copy->m_Bounciness = shared->m_Bounciness;
        copy->m_FrictionCombine = shared->m_FrictionCombine;
        copy->m_BounceCombine = shared->m_BounceCombine;
    }
    else
        copy->SetName("Default (Instance)");
    copy->m_OwnerInstanceID = ownerID;
    // Comes after the fields are set, so the copy's own kit material is created with them.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}

PhysicMaterial* PhysicMaterial::CreateFromScript(const char* name)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>(kMemBaseObject);
    // The reset comes before the name is set, so that it cannot undo the name.
    SmartResetObject(*material);
    material->SetName(name != nullptr ? name : "");
    return material;
}
