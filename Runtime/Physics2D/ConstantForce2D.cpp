#include "Physics2D/ConstantForce2D.h"

#include "Physics2D/Rigidbody2D.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(PhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D", true, false)
IMPLEMENT_OBJECT_CLASS(ConstantForce2D, "ConstantForce2D", false, true)

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

void PhysicsUpdateBehaviour2D::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1); }

void PhysicsUpdateBehaviour2D::RemoveFromManager() { GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode); }

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode), m_Force(0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f), m_Torque(0.0f)
{
}

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!std::isfinite(m_Force.x) || !std::isfinite(m_Force.y))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_RelativeForce.x) || !std::isfinite(m_RelativeForce.y))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    // Only a body on this game object; one on a parent is not pushed, and nothing is reported.
    Rigidbody2D* body = static_cast<Rigidbody2D*>(GetGameObject().QueryComponentExactTypeImplementation(kClassIDRigidbody2D));
    if (body == nullptr)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque * 0.017453292f, 0);
}
