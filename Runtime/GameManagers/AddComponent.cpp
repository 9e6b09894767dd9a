// Checked adding of components: the whole list of components to create is worked out and checked
// first (requirements before the components that need them); only then is anything created.

#include "GameManagers/ComponentRequirement.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/ScriptingServices.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Transform/Transform.h"

#include <cstdarg>
#include <cstring>

namespace
{
// Passed to AwakeFromLoad both for a new game object and for each component added here, so the two
// take the same awake path.
const AwakeFromLoadMode kCreatedFromCodeAwake = static_cast<AwakeFromLoadMode>(4);
// The scripting host's callbacks, shared by the whole file. It starts with every pointer null, so
// each use tests its pointer first and native components can still be added when no host is
// installed.
GameObjectScriptingServices gScripting = {};

// Turns an unknown id into an empty string, because the result goes straight into %s formats,
// where a null pointer would be undefined behaviour.
const char* ClassName(int classID)
{
    const char* name = Object::ClassIDToString(classID);
    return name != NULL ? name : "";
}

// Lets callers pass a null error when they only care about the result.
void SetError(QorvaStr* error, const QorvaStr& text)
{
    if (error != NULL)
        *error = text;
}

// An id without type information counts as not abstract.
bool IsAbstractClass(int classID)
{
    RTTI* rtti = Object::ClassIDToRTTI(classID);
    return rtti != NULL && rtti->isAbstract;
}

// The class a component counts as for script requirements: its script class for behaviours, else
// the scripting class of its class id.
MonoClass* RequestScriptingClass(const ComponentRequest& request)
{
    if (request.scriptClass != NULL)
        return request.scriptClass;
    return gScripting.getClassForClassID ? gScripting.getClassForClassID(request.classID) : NULL;
}

// The counterpart of RequestScriptingClass for components that already exist. A behaviour for
// which the host reports no script class falls through to the class registered for its class id.
MonoClass* ComponentScriptingClass(Qorva::Component& component)
{
    if (component.GetClassID() == ClassID(MonoBehaviour) && gScripting.getBehaviourScriptClass)
        if (MonoClass* klass = gScripting.getBehaviourScriptClass(component))
            return klass;
    return gScripting.getClassForClassID ? gScripting.getClassForClassID(component.GetClassID()) : NULL;
}

// False when either class is null or no host is installed, so a requirement compared this way
// counts as unmet rather than met by accident. Whether a class is a subclass of itself is left to
// the host's callback.
bool IsSubclass(MonoClass* klass, MonoClass* base)
{
    return klass != NULL && base != NULL && gScripting.isSubclassOf != NULL && gScripting.isSubclassOf(klass, base);
}

QorvaStr ScriptName(Object* script)
{
    return gScripting.getScriptName ? gScripting.getScriptName(script) : QorvaStr();
}

QorvaStr ClassNameOf(MonoClass* klass)
{
    return klass != NULL && gScripting.getClassName ? gScripting.getClassName(klass) : QorvaStr();
}

// Maps the host's status for a script to an error text; 0 means it can be added, and a missing
// status callback counts as 0.
bool CanAddScriptBehaviour(Object* script, QorvaStr* error)
{
    if (script == NULL)
    {
        SetError(error, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    const int status = gScripting.getScriptTypeStatus ? gScripting.getScriptTypeStatus(script) : 0;
    const QorvaStr name = ScriptName(script);
    if (status == 0)
        return true;
    const char* text;
    // The order of the tests decides the message. A file name mismatch (-3) is reported before the
    // editor script test, while the other codes come after it: an editor script with status -1 is
    // told it is an editor script, not that it is still compiling.
    if (status == -3)
        text = "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
    else if (gScripting.isEditorScript && gScripting.isEditorScript(script))
        text = "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.";
    else if (status == -1)
        text = "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
    else if (status == -4)
        text = "Can't add script behaviour %s. The script class can't be abstract!";
    else if (status == -5)
        text = "Can't add script behaviour %s. The script can't be an interface!";
    else if (status == -6)
        text = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    else
        text = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    // The format is chosen at run time, so every text above must hold exactly one %s, for the
    // script name.
    SetError(error, Format(text, name.c_str()));
    return false;
}

// Handed out through the service table. It goes past the checks and passes no error string, so a
// failure shows only as a null result.
Qorva::Component* AddRuleTransform(GameObject& go, int classID)
{
    return go.AddComponentUnchecked(classID, NULL, NULL, NULL);
}

// Writes at most capacity ids and returns how many were written, not how many exist: five
// conflicts with a capacity of 3 give 3.
int CopyConflicts(int classID, int* out, int capacity)
{
    const ComponentClassList& conflicts = GetConflictingComponentClasses(classID);
    int count = 0;
    for (int c : conflicts)
        if (count < capacity)
            out[count++] = c;
    return count;
}

// Walks a list of names that must end in a null pointer; a null first name reads nothing from
// names. The caller owns va_start and va_end.
void AddComponentsByNameV(GameObject& go, const char* first, va_list names)
{
    for (const char* name = first; name != NULL; name = va_arg(names, const char*))
    {
        QorvaStr error;
        // A failed name is logged against the object and the loop goes on, so one bad name doesn't
        // stop those after it.
        if (go.AddComponentByName(name, &error) == NULL && !error.empty())
            ErrorStringObject(error, &go);
    }
}

// Shared by both public creators. The hide flags must be set before the components are added,
// because AddComponentUnchecked copies the object's flags to each component. The name is set early
// too, so that error texts can show it.
GameObject& NewGameObject(const char* name, bool activate, int hideFlags, bool setHideFlags, const char* first,
                          va_list names)
{
    GameObject* go = NewObject<GameObject>(kMemBaseObject, kCreateObjectDefault);
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name);
    go->AwakeFromLoad(kCreatedFromCodeAwake);
    if (activate)
        go->Activate();
    AddComponentsByNameV(*go, first, names);
    return *go;
}
}  // namespace

// Copies the table, so the caller's struct need not outlive the call. Null puts back the empty
// table, which turns all scripting paths off.
void SetGameObjectScriptingServices(const GameObjectScriptingServices* services)
{
    gScripting = services != NULL ? *services : GameObjectScriptingServices{};
}

// Refers to the live table, so a later SetGameObjectScriptingServices shows through a reference
// that was kept.
const GameObjectScriptingServices& GetGameObjectScriptingServices()
{
    return gScripting;
}

void InstallGameObjectServiceFunctions()
{
    // Static because its address is handed over and has to stay valid after this function returns.
    static const GameObjectServiceFunctions kFunctions = {AddRuleTransform, CopyConflicts};
    SetGameObjectServiceFunctions(&kFunctions);
}

// A required class that is abstract can't be created automatically, since nothing says which
// derived class to pick. The error then offers the choices, joined as 'A' or 'B'. The search for
// derived classes is skipped when no error string is wanted.
bool GameObject::CanAddRequiredComponentClass(int classID, QorvaStr* error) const
{
    if (!IsAbstractClass(classID))
        return true;
    if (error != NULL)
    {
        dynamic_array<int> derived(kMemTempAlloc);
        Object::FindAllDerivedClasses(classID, derived, true);
        QorvaStr list;
        for (size_t i = 0; i < derived.size(); ++i)
        {
            if (i > 0)
                list += " or ";
            list += Format("'%s'", ClassName(derived[i]));
        }
        *error = Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                        list.c_str(), GetName());
    }
    return false;
}

// Works out depth first what must be created. pending holds every class accepted so far, including
// those still waiting for their requirements; toAdd receives a class only after its requirements.
// If A requires B, pending becomes A, B and toAdd becomes B, A. Nothing is created here, and on
// false the lists may be partly filled, so the caller has to drop them.
bool GameObject::CollectComponentsToAdd(int classID, MonoClass* scriptClass, dynamic_array<ComponentRequest>& toAdd,
                                        dynamic_array<ComponentRequest>& pending, QorvaStr* error)
{
    const char* className = ClassName(classID);
    if (IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!Object::IsDerivedFromClassID(classID, ClassID(Component)))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className));
        return false;
    }
    if (Qorva::Component* existing = FindConflictingComponentPtr(classID))
    {
        SetError(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                               className, GetName(), existing->GetClassNameA()));
        return false;
    }
    // The components of this same request don't exist yet, so the check against the object above
    // can't see them; -1 means no conflict.
    int pendingConflict = FindConflictWithPendingComponents(pending, classID);
    if (pendingConflict != -1)
    {
        SetError(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                               className, GetName(), ClassName(pendingConflict)));
        return false;
    }
    if (!CanAddComponent(classID))
    {
        SetError(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!",
                               className, GetName()));
        return false;
    }
    if (IsPersistent() && TestHideFlag(8))
    {
        SetError(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                               className, GetName()));
        return false;
    }
    if (IsAbstractClass(classID))
    {
        SetError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                               className, className));
        return false;
    }
    // Must come before the requirements are followed. If A requires B and B requires A, the visit
    // to B finds A in pending and stops; otherwise the recursion would not end.
    pending.push_back(ComponentRequest{classID, scriptClass});

    // Copied: asking for another class's list may insert into the table.
    const ComponentClassList required = GetRequiredComponentClasses(classID);
    for (int requiredClass : required)
    {
        // A derived class satisfies the requirement too, whether it is already on the object or
        // only pending.
        bool present = CountDerivedComponents(requiredClass) > 0;
        for (size_t i = 0; !present && i < pending.size(); ++i)
            present = Object::IsDerivedFromClassID(pending[i].classID, requiredClass);
        if (present)
            continue;
        // The abstract test runs first so the user gets the list of usable classes instead of the
        // general refusal made inside the recursive call.
        if (!CanAddRequiredComponentClass(requiredClass, error) ||
            !CollectComponentsToAdd(requiredClass, NULL, toAdd, pending, error))
            return false;
    }

    // Native components have no script requirements and are complete here; the rest of the
    // function is for behaviours.
    if (classID != ClassID(MonoBehaviour))
    {
        toAdd.push_back(ComponentRequest{classID, scriptClass});
        return true;
    }

    // When no script object is found for the class, the script status test is skipped rather than
    // failed.
    Object* script = scriptClass && gScripting.findScriptForClass ? gScripting.findScriptForClass(scriptClass) : NULL;
    if (script != NULL && !CanAddScriptBehaviour(script, error))
        return false;

    // The class in the script's ancestry that allows just one instance per object, or null when
    // there is no such limit.
    MonoClass* single = scriptClass && gScripting.getParentTypeDisallowingMultipleInclusion
                            ? gScripting.getParentTypeDisallowingMultipleInclusion(scriptClass)
                            : NULL;
    if (single != NULL)
    {
        for (int i = 0; i < GetComponentCount(); ++i)
        {
            // Empty component slots are skipped before GetComponentAtIndex is asked for a
            // reference.
            if (GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour) || GetComponentPtrAtIndex(i) == NULL)
                continue;
            MonoClass* existing = ComponentScriptingClass(GetComponentAtIndex(i));
            if (!IsSubclass(existing, single))
                continue;
            const QorvaStr scriptName = ClassNameOf(scriptClass);
            const QorvaStr singleName = ClassNameOf(single);
            // When the existing component is a different class under the same limiting parent, the
            // message also names that parent, since the clash would not be obvious from the two
            // class names.
            if (existing == single)
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                       scriptName.c_str(), GetName(), singleName.c_str()));
            else
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.",
                                       scriptName.c_str(), GetName(), ClassNameOf(existing).c_str(), singleName.c_str()));
            return false;
        }
    }

    // Runs before the push below, so components required by the script are also created ahead of
    // it.
    if (!CollectScriptRequiredComponents(scriptClass, toAdd, pending, error))
        return false;
    toAdd.push_back(ComponentRequest{ClassID(MonoBehaviour), scriptClass});
    return true;
}

// Follows the requirements declared by a script class, calling back into CollectComponentsToAdd
// for each missing one. The two share toAdd and pending, so a component required twice is
// collected once.
bool GameObject::CollectScriptRequiredComponents(MonoClass* scriptClass, dynamic_array<ComponentRequest>& toAdd,
                                                 dynamic_array<ComponentRequest>& pending, QorvaStr* error)
{
    if (scriptClass == NULL || gScripting.getRequiredComponents == NULL)
        return true;
    dynamic_array<MonoClass*> types(kMemTempAlloc);
    gScripting.getRequiredComponents(scriptClass, types);
    for (MonoClass* type : types)
    {
        if (type == NULL)
            continue;
        // Pending requests are searched first, then the components on the object; a subclass of
        // the required type is enough in either place.
        bool present = false;
        for (size_t i = 0; !present && i < pending.size(); ++i)
            present = IsSubclass(RequestScriptingClass(pending[i]), type);
        for (int i = 0; !present && i < GetComponentCount(); ++i)
            present = GetComponentPtrAtIndex(i) != NULL && IsSubclass(ComponentScriptingClass(GetComponentAtIndex(i)), type);
        if (present)
            continue;

        int classID = -1;
        MonoClass* pickedScript = NULL;
        const QorvaStr nameSpace = gScripting.getClassNamespace ? gScripting.getClassNamespace(type) : QorvaStr();
        // Types in the engine's namespace are looked up by name as native classes. Anything that
        // doesn't resolve to a component class stays at -1 and is tried as a script.
        if (nameSpace == "QorvaEngine")
        {
            int engineClass = Object::StringToClassID(ClassNameOf(type));
            if (engineClass != -1 && Object::IsDerivedFromClassID(engineClass, ClassID(Component)))
                classID = engineClass;
        }
        if (classID == -1)
        {
            // A type with neither a native class nor a script is passed over without an error, and
            // the remaining requirements are still handled.
            if (gScripting.findScriptForClass == NULL || gScripting.findScriptForClass(type) == NULL)
                continue;
            classID = ClassID(MonoBehaviour);
            pickedScript = type;
        }
        if (!CanAddRequiredComponentClass(classID, error) || !CollectComponentsToAdd(classID, pickedScript, toAdd, pending, error))
            return false;
    }
    return true;
}

// Creates and attaches one component without conflict or requirement checks; callers that need
// those go through AddComponentWithChecks. A second exact Transform is still refused here.
Qorva::Component* GameObject::AddComponentUnchecked(int classID, MonoClass* scriptClass, Object* script, QorvaStr* error)
{
    if (classID == ClassID(Transform) && QueryComponentExactTypeImplementation(ClassID(Transform)) != NULL)
    {
        SetError(error, Format("Can't add a %s component because one is already added.", "Transform"));
        return NULL;
    }
    Object* produced = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (produced == NULL)
    {
        SetError(error, Format("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return NULL;
    }
    Qorva::Component* component = static_cast<Qorva::Component*>(produced);
    // Taken now because the component may be gone after its script is set, and then its pointer
    // can't be used to ask.
    const int instanceID = component->GetInstanceID();
    component->Reset();
    GameObject::AddComponentInternal(*this, component);
    component->SetHideFlags(GetHideFlags());
    SetSupportedMessagesDirty();

    if (component->IsDerivedFrom(ClassID(MonoBehaviour)) && gScripting.setBehaviourScript != NULL)
    {
        gScripting.setBehaviourScript(*component, script, scriptClass);
        // Setting the script can destroy the component. Looking up the saved id detects that
        // without touching the old pointer; the result is null with no error text.
        if (Object::IDToPointer(instanceID) == NULL)
            return NULL;
    }
    // Reset once more now that a behaviour has its script class; the first Reset ran before it was
    // attached.
    component->Reset();
    component->SmartReset();
    if (classID == ClassID(Transform) || classID == ClassID(RectTransform))
        EnsureUniqueTransform(classID == ClassID(Transform), true);

    MessageData data = MessageData::Pointer(ClassID(Component), component);
    // Sent before AwakeFromLoad, so receivers learn of the component while it has not yet been
    // awoken.
    SendMessageAny(kDidAddComponent, data);
    component->AwakeFromLoad(kCreatedFromCodeAwake);
    return component;
}

// Collects first, then creates in list order. The requested component is last in toAdd, so it is
// the one returned; for A requiring B, B is created first and A is returned. A failed collection
// returns null with the object unchanged.
Qorva::Component* GameObject::AddComponentWithChecks(int classID, MonoClass* scriptClass, QorvaStr* error)
{
    dynamic_array<ComponentRequest> toAdd(kMemTempAlloc);
    dynamic_array<ComponentRequest> pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(classID, scriptClass, toAdd, pending, error) || toAdd.empty())
        return NULL;
    Qorva::Component* last = NULL;
    for (const ComponentRequest& request : toAdd)
    {
        // Requests keep only the script class, so the script object is looked up again for each
        // one.
        Object* script = request.scriptClass && gScripting.findScriptForClass ? gScripting.findScriptForClass(request.scriptClass) : NULL;
        QorvaStr text;
        last = AddComponentUnchecked(request.classID, request.scriptClass, script, &text);
        // Copied only when there is text, so a later success doesn't wipe an earlier message.
        if (!text.empty())
            SetError(error, text);
    }
    return last;
}

// Accepts a native class name, with or without the engine prefix, or a script class name. A native
// component class wins over a script of the same name. The name must not be null.
Qorva::Component* GameObject::AddComponentByName(const char* name, QorvaStr* error)
{
    static const char kPrefix[] = "QorvaEngine.";
    // sizeof counts the terminating zero, hence the - 1: 12 characters are compared and skipped,
    // turning "QorvaEngine.Camera" into "Camera".
    if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0)
        name += sizeof(kPrefix) - 1;
    const int classID = Object::StringToClassID(name);
    if (classID != -1 && Object::IsDerivedFromClassID(classID, ClassID(Component)))
        return AddComponentWithChecks(classID, NULL, error);
    // A script of that class name, through the runtime host.
    if (gScripting.findScriptClassByName != NULL)
        if (MonoClass* scriptClass = gScripting.findScriptClassByName(name))
            return AddComponentWithChecks(ClassID(MonoBehaviour), scriptClass, error);
    // Reached when no script matched either; the two texts tell an unknown name from a known class
    // that isn't a component.
    if (classID == -1)
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", name));
    return NULL;
}

// The arguments must end with a null const char pointer, as nothing else marks the end of the
// list.
void AddComponentsByName(GameObject& go, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNameV(go, firstName, names);
    va_end(names);
}

// Creates an active object and leaves its hide flags as they were constructed. The names follow
// the same null-terminated rule as AddComponentsByName.
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject& go = NewGameObject(name, true, 0, false, firstComponent, names);
    va_end(names);
    return go;
}

// As CreateGameObject, but the caller chooses activation and the hide flags, which the listed
// components also receive.
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject& go = NewGameObject(name, activate, hideFlags, true, firstComponent, names);
    va_end(names);
    return go;
}
