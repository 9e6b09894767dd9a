// The classes of this subsystem, entered into the class registry with their hooks.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Transform/RectTransform.h"
#include "Objects/Transform/Transform.h"

// Each call hands the registry a class id, the class's RegisterClassA and three hook slots: an
// initializer, a slot that is NULL throughout, and a cleanup function. GameObject, RectTransform
// and Behaviour fill the first and last slots. The order is not base before derived: GameObject is
// entered ahead of EditorExtension, its own base.
void RegisterObjectsClasses()
{
    // The hooks create and delete the lists of active game objects. While those lists do not
    // exist, UpdateActiveGONode leaves a game object's node unlinked.
    RegisterInitializeClassCallback(kClassIDGameObject, &GameObject::RegisterClassA, &GameObject::InitializeClass,
                                    NULL, &GameObject::CleanupClass);
    RegisterInitializeClassCallback(kClassIDComponent, &Qorva::Component::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDLevelGameManager, &LevelGameManager::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDTransform, &Transform::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDRectTransform, &RectTransform::RegisterClassA, &RectTransform::InitializeClass,
                                    NULL, &RectTransform::CleanupClass);
    RegisterInitializeClassCallback(kClassIDGlobalGameManager, &GlobalGameManager::RegisterClassA, NULL, NULL, NULL);
    // The initializer creates the four behaviour managers, which the Get...Manager functions
    // dereference without a check.
    RegisterInitializeClassCallback(kClassIDBehaviour, &Behaviour::RegisterClassA, &Behaviour::InitializeClass, NULL,
                                    &Behaviour::CleanupClass);
    RegisterInitializeClassCallback(kClassIDGameManager, &GameManager::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDEditorExtension, &EditorExtension::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDTagManager, &TagManager::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDDelayedCallManager, &DelayedCallManager::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDNamedObject, &NamedObject::RegisterClassA, NULL, NULL, NULL);
}

void RegisterAllClasses()
{
    // This subsystem's classes, including bases such as Component and Behaviour, are entered
    // before the modules add theirs.
    RegisterObjectsClasses();
    ClassRegistrationContext context;
    ModuleManager::Get().InvokeRegisterClasses(context);
}
