/*
 * Queues one node with the fixed-step manager and, at each fixed update, hands four stored vectors
 * to the Rigidbody on the same game object.
 */
#include "Physics/ConstantForce.h"

#include "Foundation/Log/Log.h"
#include "Physics/Rigidbody.h"

IMPLEMENT_OBJECT_CLASS(ConstantForce, "ConstantForce", false, false)

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Force(0, 0, 0), m_RelativeForce(0, 0, 0), m_Torque(0, 0, 0), m_RelativeTorque(0, 0, 0), m_FixedUpdateNode(this)
{
}

ConstantForce::~ConstantForce() {}

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::FixedUpdate()
{
    // Only a body on this game object; one on a parent is not pushed.
    Rigidbody* body = static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(kClassIDRigidbody));
    if (body == nullptr)
    {
        // Nothing is remembered between calls, so a missing body is looked up and reported again
        // at each fixed update.
        ErrorStringObject("ConstantForce requires a Rigidbody component, but non is present.", this);
        return;
    }
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1); }

// Has to pass the same node that AddToManager passed, or the object would stay in the manager's
// list.
void ConstantForce::RemoveFromManager() { GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode); }
