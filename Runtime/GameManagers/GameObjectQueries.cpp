// Small queries over game objects, their components and their transform hierarchy, shared by the
// scripting bindings and the engine modules.

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/ScriptingServices.h"

#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/Transform/Transform.h"

namespace
{
// Goes through the transforms, so null comes back for an object without a transform, for a root,
// and for a parent transform that has no game object.
GameObject* ParentOf(const GameObject& go)
{
    Transform* transform = go.QueryComponentTransform();
    Transform* parent = transform != NULL ? transform->GetParent() : NULL;
    return parent != NULL ? parent->GetGameObjectPtr() : NULL;
}

// Depth first, an object's own components ahead of its children's. The activity test guards only
// the object's own components: the walk still descends below an inactive object and tests each
// child by itself.
void CollectInChildren(const GameObject& go, bool testActivity, int classID, dynamic_array<Qorva::Component*>& out)
{
    if (!testActivity || go.IsActive())
        go.GetComponentsDerivedFrom(classID, out);
    if (Transform* transform = go.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CollectInChildren(*child, testActivity, classID, out);
}

GameObject* GameObjectOf(Object* object)
{
    if (object == NULL)
        return NULL;
    if (object->IsDerivedFrom(ClassID(GameObject)))
        return static_cast<GameObject*>(object);
    if (object->IsDerivedFrom(ClassID(Component)))
        return static_cast<Qorva::Component*>(object)->GetGameObjectPtr();
    return NULL;
}

// The visitor returns true to go on and false to stop. Objects with tag 0 sit in a list of their
// own; the other list mixes tags, hence the comparison at each node.
template<class Visitor>
void ForEachTagged(uint32_t tag, Visitor visit)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == NULL)
        return;
    List<GameObject>& list = tag == 0 ? lists->untagged : lists->tagged;
    // The next node is read after the visitor returns, so a visitor must not unlink or destroy the
    // object it is given.
    for (ListNode<GameObject>* node = list.First(); node != list.End(); node = node->GetNext())
        if (node->GetData()->GetTag() == tag && !visit(*node->GetData()))
            return;
}
}  // namespace

// The search starts at this object itself and the nearest match wins; a component of a class
// derived from classID does not count.
Qorva::Component* GameObject::FindExactComponentInParents(int classID) const
{
    for (const GameObject* go = this; go != NULL; go = ParentOf(*go))
        if (Qorva::Component* component = go->QueryComponentExactTypeImplementation(classID))
            return component;
    return NULL;
}

// Appends to out without clearing it, so the recursive collectors can gather a whole hierarchy
// into one array.
void GameObject::GetComponentsDerivedFrom(int classID, dynamic_array<Qorva::Component*>& out) const
{
    for (int i = 0; i < GetComponentCount(); ++i)
        if (Object::IsDerivedFromClassID(GetComponentClassIDAtIndex(i), classID))
            out.push_back(GetComponentPtrAtIndex(i));
}

void GameObject::CollectComponentsInChildren(bool includeInactive, int classID, dynamic_array<Qorva::Component*>& out) const
{
    // The flag turns round here: includeInactive asks for no activity test.
    CollectInChildren(*this, !includeInactive, classID, out);
}

void GameObject::CollectComponentsInChildrenAll(int classID, dynamic_array<Qorva::Component*>& out) const
{
    CollectInChildren(*this, false, classID, out);
}

Qorva::Component* GameObject::GetComponentOfClassOrScript(int classID, Object* script) const
{
    if (classID != ClassID(MonoBehaviour))
        return QueryComponentImplementation(classID);
    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    // The scripting services are optional function pointers; if one needed here is not installed,
    // or no script is given, the answer is null and not just the first script component.
    if (script == NULL || s.getScriptClass == NULL || s.getBehaviourManagedClass == NULL || s.isSubclassOf == NULL)
        return NULL;
    MonoClass* wanted = s.getScriptClass(script);
    if (wanted == NULL)
        return NULL;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        Qorva::Component* component = GetComponentPtrAtIndex(i);
        if (component == NULL || !component->IsDerivedFrom(ClassID(MonoBehaviour)))
            continue;
        MonoClass* klass = s.getBehaviourManagedClass(*component);
        // The component's class goes first and the wanted one second, so a component whose script
        // derives from the wanted script also matches. The first match in component order is
        // returned.
        if (klass != NULL && s.isSubclassOf(klass, wanted))
            return component;
    }
    return NULL;
}

GameObject* FindGameObjectWithTag(uint32_t tag)
{
    GameObject* found = NULL;
    ForEachTagged(tag, [&](GameObject& go) {
        found = &go;
        return false;
    });
    return found;
}

void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out)
{
    ForEachTagged(tag, [&](GameObject& go) {
        out.push_back(&go);
        return true;
    });
}

Qorva::Component* FindMainCamera()
{
    Qorva::Component* camera = NULL;
    ForEachTagged(5, [&](GameObject& go) {
        Qorva::Component* candidate = go.QueryComponentExactTypeImplementation(ClassID(Camera));
        // A tagged object whose camera is absent or disabled does not end the search; the visitor
        // returns true and the next one is tried.
        if (candidate != NULL && static_cast<Behaviour*>(candidate)->GetEnabled())
        {
            camera = candidate;
            return false;
        }
        return true;
    });
    return camera;
}

Transform* GetTransformOfObject(Object* object)
{
    GameObject* go = GameObjectOf(object);
    return go != NULL ? go->QueryComponentTransform() : NULL;
}

void BroadcastMessageToActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(GameObject), ids, false);
    // Ids are gathered first and resolved one at a time because a message handler may destroy
    // objects still waiting in the list; those resolve to null and are skipped. Activity is
    // likewise read at each object's turn, so one switched off by an earlier handler gets no
    // message.
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == NULL)
            continue;
        GameObject& go = *static_cast<GameObject*>(object);
        if (go.IsActive())
            go.SendMessageAny(message, data);
    }
}

QorvaStr ObjectToString(Object* object)
{
    if (object == NULL)
        return "null";
    QorvaStr type;
    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    if (object->GetClassID() == ClassID(MonoBehaviour) && s.getBehaviourScriptClass != NULL && s.getClassName != NULL)
    {
        Qorva::Component& behaviour = *static_cast<Qorva::Component*>(object);
        MonoClass* klass = s.getBehaviourScriptClass(behaviour);
        if (klass == NULL && s.getBehaviourManagedClass != NULL)
            klass = s.getBehaviourManagedClass(behaviour);
        if (klass != NULL)
        {
            QorvaStr nameSpace = s.getClassNamespace ? s.getClassNamespace(klass) : QorvaStr();
            // With namespace "Game" and class "Mover", an object named "Cart" gives "Cart
            // (Game.Mover)"; with an empty namespace the dot is dropped too, giving "Cart
            // (Mover)".
            type = nameSpace.empty() ? s.getClassName(klass) : nameSpace + "." + s.getClassName(klass);
        }
    }
    // Also catches script behaviours for which no managed class or class name was found.
    if (type.empty())
        type = Format("QorvaEngine.%s", object->GetClassNameA());
    return Format("%s (%s)", object->GetName(), type.c_str());
}

QorvaStr GetSceneHierarchyPath(Object* object)
{
    GameObject* go = GameObjectOf(object);
    if (go == NULL)
        return QorvaStr();
    QorvaStr path = go->GetName();
    // Each parent is put in front, so starting from "Hand" the path grows to "Arm/Hand" and then
    // "Root/Arm/Hand".
    for (GameObject* parent = ParentOf(*go); parent != NULL; parent = ParentOf(*parent))
        path = QorvaStr(parent->GetName()) + "/" + path;
    return path;
}

QorvaStr GetSceneHierarchyPathMessage(Object* object)
{
    QorvaStr path = GetSceneHierarchyPath(object);
    // An object without a game object yields an empty message, not a pair of empty quotes.
    return path.empty() ? path : "Scene hierarchy path \"" + path + "\"";
}

void SmartResetObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    // Comes last so that it runs on the values both resets have left.
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}
