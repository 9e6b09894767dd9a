/*
 * Defines a component and an asset whose serialized fields include object references, so cloning
 * can be checked for remapping. Their Transfer methods list the state that is copied, base class
 * first, and a field left out of them does not travel with a clone. Both registration functions
 * must run before objects of these classes are created or cloned.
 */
#pragma once
// Classes with references for the cloning tests (test-only class ids).

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferPPtr.h"

enum
{
    kClassIDCloneTestComponent = 321,
    kClassIDCloneTestAsset = 322
};

class CloneTestComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(CloneTestComponent, kClassIDCloneTestComponent, Qorva::Component)
public:
    CloneTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    // Records the mode for the tests to read and does nothing else; the base class version is not
    // called.
    void AwakeFromLoad(AwakeFromLoadMode mode) override { m_AwakeMode = (int)mode; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Inside, "m_Inside");
        transfer.Transfer(m_Outside, "m_Outside");
        transfer.Transfer(m_Value, "m_Value");
    }

    PPtr<Object> m_Inside;
    PPtr<Object> m_Outside;
    int m_Value = 0;
    // Left out of Transfer on purpose of the check: -1 means that AwakeFromLoad has not run on
    // this object.
    int m_AwakeMode = -1;
};

class CloneTestAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS_ID(CloneTestAsset, kClassIDCloneTestAsset, NamedObject)
public:
    CloneTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Self, "m_Self");
        transfer.Transfer(m_Payload, "m_Payload");
    }

    PPtr<Object> m_Self;
    std::vector<int> m_Payload;
};

// Registers both classes and their transfer entry points.
void RegisterCloneTestClasses();
void RegisterCloneTestTransfers();
