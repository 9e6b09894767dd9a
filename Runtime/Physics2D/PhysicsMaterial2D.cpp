/*
 * Stores friction and bounciness, passing values from the setters and from CheckConsistency
 * through one clamp to 0..100000, so -3 is kept as 0 and 250000 as 100000.
 */
#include "Physics2D/PhysicsMaterial2D.h"

#include "GameManagers/GameObjectUtility.h"

IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D, "PhysicsMaterial2D", false, true)

namespace
{
// NaN becomes 0.
float ClampMaterialValue(float value) { return !(value >= 0.0f) ? 0.0f : value > 100000.0f ? 100000.0f : value; }
}  // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Friction(0.4f), m_Bounciness(0.0f)
{
}

PhysicsMaterial2D::~PhysicsMaterial2D() {}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

// Transfer reads serialized numbers straight into the fields, so the range is enforced here and
// not during the read.
void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float value) { m_Friction = ClampMaterialValue(value); }
void PhysicsMaterial2D::SetBounciness(float value) { m_Bounciness = ClampMaterialValue(value); }

PhysicsMaterial2D* PhysicsMaterial2D::CreateFromScript(const char* name)
{
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>(kMemBaseObject);
    SmartResetObject(*material);
    // A null name becomes an empty one, so SetName gets a string either way.
    material->SetName(name != nullptr ? name : "");
    return material;
}
