#pragma once
// PhysicsMaterial2D (class id 62): the friction and bounciness that colliders copy into their
// fixtures when they build them.

#include "Objects/BaseClasses/EditorExtension.h"

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)
public:
    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    void Reset() override;
    void CheckConsistency() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetFriction(float value);
    void SetBounciness(float value);

    // A new material with a new instance id, reset and named (the scripting constructor).
    static PhysicsMaterial2D* CreateFromScript(const char* name);

private:
    float m_Friction;
    float m_Bounciness;
};

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}
