#include "Objects/Tests/TestSupport.h"

#include "Objects/GameObjects/MessageHandler.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(RecordingComponent, "RecordingComponent", false, false)
IMPLEMENT_OBJECT_CLASS(DerivedComponent, "DerivedComponent", false, false)
IMPLEMENT_OBJECT_CLASS(DerivedOwnHandler, "DerivedOwnHandler", false, false)
IMPLEMENT_OBJECT_CLASS(ScriptLikeComponent, "ScriptLikeComponent", false, false)
IMPLEMENT_OBJECT_CLASS(MismatchedComponent, "MismatchedComponent", false, false)
IMPLEMENT_OBJECT_CLASS(RecordingBehaviour, "RecordingBehaviour", false, false)

std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

void ClearTrace()
{
    Trace().clear();
}

void RecordingComponent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Trace().push_back(m_Label + ":Awake" + std::to_string((int)mode));
}

void RecordingComponent::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Trace().push_back(m_Label + ":Deactivate" + std::to_string((int)operation));
    if (m_OnDeactivate)
        m_OnDeactivate();
}

void RecordingComponent::SupportedMessagesDidChange(int mask)
{
    Trace().push_back(m_Label + ":MaskChanged" + std::to_string(mask));
}

RecordingBehaviour::RecordingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
{
}

void RecordingBehaviour::AddToManager()
{
    GetBehaviourManager().AddBehaviour(m_UpdateNode, m_ExecutionOrder);
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, m_ExecutionOrder);
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, m_ExecutionOrder);
}

void RecordingBehaviour::RemoveFromManager()
{
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

void RecordingBehaviour::Record(const char* what)
{
    Trace().push_back(m_Label + ":" + what);
    if (m_OnUpdate)
        m_OnUpdate(*this);
}

// ---------------------------------------------------------------------------------------------
// Message handlers of the test classes, registered when the classes initialise.

namespace
{
RecordingComponent& AsRecording(void* receiver)
{
    return *static_cast<RecordingComponent*>(static_cast<Qorva::Component*>(receiver));
}

void RecordMessage(void* receiver, int messageIndex, MessageData& data)
{
    RecordingComponent& c = AsRecording(receiver);
    Trace().push_back(c.m_Label + ":" + GameObject::GetMessageHandler().GetMessageName(messageIndex));
    if (c.m_OnMessage)
        c.m_OnMessage(c, messageIndex, data);
}

void RecordOwnMessage(void* receiver, int messageIndex, MessageData&)
{
    RecordingComponent& c = AsRecording(receiver);
    Trace().push_back(c.m_Label + ":own:" + GameObject::GetMessageHandler().GetMessageName(messageIndex));
}

bool ScriptDefinesMethod(void* receiver, int messageIndex, MessageData&)
{
    ScriptLikeComponent& c = static_cast<ScriptLikeComponent&>(AsRecording(receiver));
    std::string name = GameObject::GetMessageHandler().GetMessageName(messageIndex);
    return std::find(c.m_Methods.begin(), c.m_Methods.end(), name) != c.m_Methods.end();
}

void ScriptAllMessages(void* receiver, int messageIndex, MessageData& data)
{
    if (ScriptDefinesMethod(receiver, messageIndex, data))
        RecordMessage(receiver, messageIndex, data);
}
}

void InitializeTestClassHandlers()
{
    GameObject::RegisterMessageHandler(kClassIDRecordingComponent, kTransformChanged, RecordMessage, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDRecordingComponent, kLayerChanged, RecordMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDRecordingComponent, kDidRemoveComponent, RecordMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDRecordingComponent, kPlayerPause, RecordMessage, kMessageParameterBool);
    GameObject::RegisterMessageHandler(kClassIDRecordingComponent, kOnRectTransformDimensionsChange, RecordMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDRecordingComponent, kOnRectTransformRemoved, RecordMessage, 0);
    GameObject::RegisterMessageHandler(kClassIDDerivedOwnHandler, kTransformChanged, RecordOwnMessage, 0);
    GameObject::RegisterAllMessagesHandler(kClassIDScriptLikeComponent, ScriptAllMessages, ScriptDefinesMethod);
    GameObject::RegisterMessageHandler(kClassIDMismatchedComponent, kDidAddComponent, RecordMessage, kMessageParameterInt);
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_OBJECT_CLASS(TestSceneSettings, "SceneSettings", false, false)
IMPLEMENT_OBJECT_CLASS(TestRenderSettings, "RenderSettings", false, false)

GameObject* MakeGameObject(const char* name, bool active)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AddComponentInternal(NewObject<Transform>());
    if (active)
        go->Activate();
    return go;
}

void ListenToTransformChanges(RecordingComponent& component)
{
    const uint32_t kSupportsTransformChanged = 8;
    component.m_Mask |= kSupportsTransformChanged;
    component.GetGameObject().SetSupportedMessagesDirty();
}

Transform* GetTransform(GameObject& go)
{
    return go.QueryComponentTransform();
}

void Parent(GameObject& child, GameObject& parent)
{
    GetTransform(child)->SetParentInternal(GetTransform(parent));
    child.TransformParentHasChanged();
}

void DestroyGameObject(GameObject* go)
{
    if (Transform* t = GetTransform(*go))
        while (t->GetChildrenCount() > 0)
            DestroyGameObject(t->GetChild(t->GetChildrenCount() - 1).GetGameObjectPtr());
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    while (go->GetComponentCount() > 0)
    {
        Qorva::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}
