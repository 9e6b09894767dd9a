#pragma once
// What the component and object utilities need of the managed runtime host, which is built after
// this subsystem. The host installs its functions when it starts; until then (and in a player
// without scripts) every entry is null and scripts are treated as absent.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"

class Object;
struct MonoClass;
struct MonoObject;
namespace Qorva { class Component; }

struct GameObjectScriptingServices
{
    // The script object (MonoScript) whose class is `klass`, or null.
    Object* (*findScriptForClass)(MonoClass* klass);
    // The class a script object stands for, or null.
    MonoClass* (*getScriptClass)(Object* script);
    // The class of the script with this class name, or null.
    MonoClass* (*findScriptClassByName)(const char* name);
    // The script's type status (0 usable, -1 not compiled, -3 name mismatch, -4 abstract,
    // -5 interface, -6 generic, other: not a behaviour) and whether it is an editor script.
    int (*getScriptTypeStatus)(Object* script);
    bool (*isEditorScript)(Object* script);
    QorvaStr (*getScriptName)(Object* script);
    // Class name, and namespace.
    QorvaStr (*getClassName)(MonoClass* klass);
    QorvaStr (*getClassNamespace)(MonoClass* klass);
    // True when klass is base or derives from it (or implements it).
    bool (*isSubclassOf)(MonoClass* klass, MonoClass* base);
    // The scripting class of an engine class id, or null.
    MonoClass* (*getClassForClassID)(int classID);
    // "AttributeHelperEngine" queries: the class that may be included once, or null; the types
    // named by the requirement attributes, in order (entries may be null).
    MonoClass* (*getParentTypeDisallowingMultipleInclusion)(MonoClass* klass);
    void (*getRequiredComponents)(MonoClass* klass, dynamic_array<MonoClass*>& out);
    // A behaviour's script class (from its script), and the class of its managed object (null
    // without one).
    MonoClass* (*getBehaviourScriptClass)(Qorva::Component& behaviour);
    MonoClass* (*getBehaviourManagedClass)(Qorva::Component& behaviour);
    // Gives a new behaviour its script (the script object when given, else the class).
    void (*setBehaviourScript)(Qorva::Component& behaviour, Object* script, MonoClass* klass);
    bool (*isBehaviourBeingDestroyed)(Qorva::Component& behaviour);
    // The step that takes a behaviour out of its managers before it is deleted.
    void (*disableBehaviour)(Qorva::Component& behaviour);
    // Managed objects of a behaviour's running coroutines (for the unused-asset collection).
    void (*getCoroutineObjects)(Qorva::Component& behaviour, dynamic_array<MonoObject*>& out);
    // The instance id of a behaviour's script object (0 without one); nothing is loaded.
    int (*getBehaviourScriptInstanceID)(Qorva::Component& behaviour);
    // The managed heap's reachability, for the unused-asset collection, decided by the runtime's
    // own collector (which knows every root scripts have). begin makes a walk (null when the
    // runtime cannot); collect runs one full managed collection in which the engine's own hold on
    // each candidate's wrapper is let go, and calls `reached` with the instance id of every
    // candidate whose wrapper something else still reaches (no candidate's wrapper is freed by
    // it); fromObject is told each script component's managed object that marking reaches, and
    // needsCollect answers whether one of them was a candidate the last collection found
    // unreachable (what it reaches has not been looked at yet); end frees the walk.
    void* (*livenessBegin)(int maxObjects, void (*reached)(int instanceID, void* userData), void* userData);
    void (*livenessCollect)(void* walk, Object* const* candidates, int count);
    void (*livenessFromObject)(void* walk, MonoObject* root);
    bool (*livenessNeedsCollect)(void* walk);
    void (*livenessEnd)(void* walk);
};

// Null installs the empty table.
void SetGameObjectScriptingServices(const GameObjectScriptingServices* services);
const GameObjectScriptingServices& GetGameObjectScriptingServices();
