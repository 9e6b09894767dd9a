#pragma once
// Game-object utilities the bindings and the engine share: checked adding of components, creating
// game objects by component names, high-level destruction, and queries over game objects.

#include "Objects/GameObjects/GameObject.h"

class Camera;

// Calls AddComponentByName for each name up to the terminating null; refusals are logged.
void AddComponentsByName(GameObject& go, const char* firstName, ...);
// A new active game object with the named components (names end with a null).
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...);
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* firstComponent, ...);

// Destroys the object now with everything that hangs on it; refusals are logged. Null is ignored.
void DestroyObjectHighLevel(Object* object, bool force = false);
void DestroyGameObjectHierarchy(GameObject& go);
// Deletes every object loaded from the serialized file at path (under the object-creation lock),
// then drops what the persistent manager still keeps of that file's objects.
void DestroyObjectsLoadedFromFile(const QorvaStr& path);
// A script behaviour's class name and " (Script)", else the class name.
QorvaStr GetComponentDisplayName(const Qorva::Component& component);

GameObject* FindGameObjectWithTag(uint32_t tag);
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out);
// The first active game object tagged "MainCamera" whose Camera is enabled; its camera, or null.
Qorva::Component* FindMainCamera();
Transform* GetTransformOfObject(Object* object);
void BroadcastMessageToActiveGameObjects(const MessageIdentifier& message, MessageData& data);
// "null", or "<name> (QorvaEngine.<class>)" (a script behaviour gives its full script class name).
QorvaStr ObjectToString(Object* object);
QorvaStr GetSceneHierarchyPath(Object* object);
QorvaStr GetSceneHierarchyPathMessage(Object* object);
// Reset, SmartReset, then AwakeFromLoad with mode 0.
void SmartResetObject(Object& object);

// Installs the component rules into the game objects' service table (conflicts and adding a missing
// transform); called when the game-manager classes are registered.
void InstallGameObjectServiceFunctions();
