#pragma once
// The classes other subsystems implement (cameras, colliders, textures, ...), registered for these
// tests from the object model's class table: components become enabled behaviours and other
// concrete classes named objects, each reporting its table class id. Also a log capture.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/RemapPPtrTransfer.h"

#include <functional>
#include <string>
#include <vector>

// Registers every class of the table that the engine has not registered (then ranges are rebuilt).
void RegisterStandInClasses();

class StandInComponent : public Behaviour
{
public:
    StandInComponent(MemLabelIdentifier label, ObjectCreationMode mode, int classID)
        : Behaviour(label, mode), m_StandInClassID(classID)
    {
    }
    int GetClassIDVirtualInternal() const override { return m_StandInClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void WillDestroyComponent() override { ++willDestroyCalls; }
    void Deactivate(DeactivateOperation operation) override
    {
        Behaviour::Deactivate(operation);
        if (onDeactivate)
            onDeactivate();
    }

    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override
    {
        Behaviour::VirtualRedirectTransfer(transfer);
        for (int& id : references)
            transfer.TransferPPtr(id);
    }
    using Behaviour::VirtualRedirectTransfer;

    std::function<void()> onDeactivate;

    int willDestroyCalls = 0;
    // Every PPtr field this object reports to the reference walk.
    std::vector<int> references;

private:
    int m_StandInClassID;
};

class StandInObject : public NamedObject
{
public:
    StandInObject(MemLabelIdentifier label, ObjectCreationMode mode, int classID)
        : NamedObject(label, mode), m_StandInClassID(classID)
    {
    }
    int GetClassIDVirtualInternal() const override { return m_StandInClassID; }
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override
    {
        for (int& id : references)
            transfer.TransferPPtr(id);
    }
    using NamedObject::VirtualRedirectTransfer;
    std::vector<int> references;

private:
    int m_StandInClassID;
};

struct CapturedEntry
{
    std::string message;
    int instanceID;
};

// Collects the log entries written while it exists.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<CapturedEntry>& Entries() const;
    int Count(const std::string& substring) const;
    bool Has(const std::string& exact) const;
};

class GameObject;
// A game object named `name` holding a Transform (active), and a child link helper.
GameObject& MakeGameObject(const char* name);
void Parent(GameObject& child, GameObject& parent);
