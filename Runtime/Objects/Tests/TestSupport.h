#pragma once
// Shared test classes and helpers: recording components and behaviours with test-only class ids,
// a trace of what they were called with, and a capture of log entries.

#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/RectTransform.h"
#include "Objects/Transform/Transform.h"

#include <functional>
#include <string>
#include <vector>

// Test-only class ids (unused by the engine's classes).
enum
{
    kClassIDRecordingComponent = 321,
    kClassIDRecordingBehaviour = 322,
    kClassIDDerivedComponent = 323,
    kClassIDDerivedOwnHandler = 324,
    kClassIDScriptLikeComponent = 325,
    kClassIDMismatchedComponent = 326
};

std::vector<std::string>& Trace();
void ClearTrace();

struct CapturedLog
{
    std::string message;
    int logType;  // 0 error, 3 log
    int reserved;
};

// Collects the log entries written while it exists (one capture at a time).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<CapturedLog>& Entries() const;
    int Count(const std::string& substring) const;
    void Clear();
};

// Log entries written while the test environment started (class and message set-up).
const std::vector<CapturedLog>& StartupLog();

class RecordingComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(RecordingComponent, kClassIDRecordingComponent, Qorva::Component)
public:
    RecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    uint32_t CalculateSupportedMessages() override { return m_Mask; }
    void SupportedMessagesDidChange(int mask) override;

    std::string m_Label;
    uint32_t m_Mask = 0;
    std::function<void(RecordingComponent&, int messageIndex, MessageData&)> m_OnMessage;
    std::function<void()> m_OnDeactivate;
};

class DerivedComponent : public RecordingComponent
{
    DECLARE_OBJECT_CLASS_ID(DerivedComponent, kClassIDDerivedComponent, RecordingComponent)
public:
    DerivedComponent(MemLabelIdentifier label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
};

class DerivedOwnHandler : public RecordingComponent
{
    DECLARE_OBJECT_CLASS_ID(DerivedOwnHandler, kClassIDDerivedOwnHandler, RecordingComponent)
public:
    DerivedOwnHandler(MemLabelIdentifier label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
};

// Registers one handler for all messages and answers through a predicate (as script components do).
class ScriptLikeComponent : public RecordingComponent
{
    DECLARE_OBJECT_CLASS_ID(ScriptLikeComponent, kClassIDScriptLikeComponent, RecordingComponent)
public:
    ScriptLikeComponent(MemLabelIdentifier label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
    std::vector<std::string> m_Methods;  // message names it "defines"
};

// Registered for kDidAddComponent with a parameter type that differs from the message's.
class MismatchedComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(MismatchedComponent, kClassIDMismatchedComponent, Qorva::Component)
public:
    MismatchedComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
};

class RecordingBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_ID(RecordingBehaviour, kClassIDRecordingBehaviour, Behaviour)
public:
    RecordingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    void Update() override { Record("Update"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void AddToManager() override;
    void RemoveFromManager() override;

    std::string m_Label;
    int m_ExecutionOrder = 0;
    std::function<void(RecordingBehaviour&)> m_OnUpdate;  // runs inside each per-frame call

private:
    void Record(const char* what);
    BehaviourManagerNode m_UpdateNode;
    BehaviourManagerNode m_FixedUpdateNode;
    BehaviourManagerNode m_LateUpdateNode;
};

// Level managers of two scene slots, standing for the classes that the rendering code implements
// under these ids and names; the other two slots keep factory-less records.
class TestSceneSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS_ID(TestSceneSettings, kClassIDSceneSettings, LevelGameManager)
public:
    TestSceneSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    void Reset() override { m_Calls += "Reset;"; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { m_Calls += "Awake" + std::to_string((int)mode) + ";"; }
    std::string m_Calls;
};

class TestRenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS_ID(TestRenderSettings, kClassIDRenderSettings, LevelGameManager)
public:
    TestRenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

// A game object with a Transform (and the given components), active or not.
GameObject* MakeGameObject(const char* name, bool active);
template<class T>
T* AddNew(GameObject& go, const char* label = "")
{
    T* c = NewObject<T>();
    c->m_Label = label;
    go.AddComponentInternal(c);
    return c;
}
// Makes a recording component report that it listens to transform changes (as components that
// handle them do), so that its transform's slot is marked as interested.
void ListenToTransformChanges(RecordingComponent& component);
Transform* GetTransform(GameObject& go);
// Makes child's transform a child of parent's and propagates activation.
void Parent(GameObject& child, GameObject& parent);
// Destroys a game object with its components and children (children first).
void DestroyGameObject(GameObject* go);
