#pragma once
// The native work of the managed GameObject's constructor and AddComponent methods: only engine
// component classes and script classes derived from MonoBehaviour can be added; refusals are logged
// with the game object's instance id and give null.

#include "Mono/MonoTypes.h"

class GameObject;

// A new active game object with a Transform, named "New Game Object" without a name.
GameObject* CreateGameObjectForScripting(const char* name);
MonoObject* AddComponentByNameForScripting(GameObject& go, const char* className);
MonoObject* AddComponentWithTypeForScripting(GameObject& go, MonoObject* systemType);
