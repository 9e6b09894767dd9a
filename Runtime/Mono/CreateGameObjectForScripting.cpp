/*
 * Creates game objects and adds components for managed callers, handing back the managed wrapper
 * of a new component or null after logging why there is none. AddComponentWithTypeForScripting
 * sorts the requested class into script or engine type, refuses what cannot be added, and leaves
 * the remaining checks to the game object.
 */
#include "Mono/CreateGameObjectForScripting.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoScript.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"

namespace
{
const char* const kFile = "Runtime/Mono/CreateGameObjectForScripting";
}

// Only a null name gets the default; an empty one is passed on as it is.
GameObject* CreateGameObjectForScripting(const char* name)
{
    return &CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

MonoObject* AddComponentByNameForScripting(GameObject& go, const char* className)
{
    QorvaStr error;
    Qorva::Component* component = go.AddComponentByName(className, &error);
    if (component != nullptr)
        return Scripting::ScriptingWrapperFor(component);
    DebugStringToFile(error.c_str(), 0, kFile, 37, 4, go.GetInstanceID());
    return nullptr;
}

MonoObject* AddComponentWithTypeForScripting(GameObject& go, MonoObject* systemType)
{
    MonoClass* klass = scripting_class_from_system_type(systemType);
    if (klass == nullptr)
    {
        DebugStringToFile("AddComponent asking for invalid type", 0, kFile, 56, 512, go.GetInstanceID());
        return nullptr;
    }
    MonoClass* monoBehaviour = GetCommonScriptingClasses().monoBehaviour;
    // Refused before the sorting below, so neither branch has to deal with the bare base class.
    if (klass == monoBehaviour)
    {
        DebugStringToFile("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
                          0, kFile, 63, 1, go.GetInstanceID());
        return nullptr;
    }
    int classID;
    MonoClass* scriptClass = nullptr;
    if (scripting_class_is_subclass_of(klass, monoBehaviour))
    {
        // A generic script class, open or closed (GenericScript<int>), can never run: it is refused
        // with the script cache's generic-class warning before a run-time script asset is made for it.
        if (scripting_class_is_generic(klass) || scripting_class_is_inflated(klass))
        {
            const QorvaStr nameSpace = scripting_class_get_namespace(klass);
            // Namespace "Game" and class "Pool" give "Game.Pool"; without a namespace the name is
            // just "Pool".
            const QorvaStr name = nameSpace.empty() ? QorvaStr(scripting_class_get_name(klass)) : nameSpace + "." + scripting_class_get_name(klass);
            DebugStringToFile(GetScriptLoadErrorMessage(kScriptTypeClassIsGeneric, name.c_str()).c_str(), 0, kFile, 57, 512, go.GetInstanceID());
            return nullptr;
        }
        classID = kClassIDMonoBehaviour;
        scriptClass = klass;
        // A script asset is made only when the class has none yet, so adding the same class again
        // reuses the first.
        if (FindMonoScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
    }
    else
    {
        // The look-up uses the bare class name, without its namespace; a negative id means no
        // engine class has that name. scriptClass stays null for engine types.
        classID = Object::StringToClassID(scripting_class_get_name(klass));
        if (classID < 0)
        {
            DebugStringToFile(Format("AddComponent asking for \"%s\" which is not a Qorva engine type.", scripting_class_get_name(klass)).c_str(),
                              0, kFile, 73, 512, go.GetInstanceID());
            return nullptr;
        }
    }
    // Read before the add, because the game object may no longer exist afterwards. The failure
    // message looks the id up again and logs 0 if it is gone, without touching the reference.
    const int goID = go.GetInstanceID();
    QorvaStr error;
    Qorva::Component* component = go.AddComponentWithChecks(classID, scriptClass, &error);
    if (component != nullptr)
        return Scripting::ScriptingWrapperFor(component);
    DebugStringToFile(error.c_str(), 0, kFile, 97, 4, Object::IDToPointer(goID) ? goID : 0);
    return nullptr;
}
