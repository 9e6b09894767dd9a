#pragma once
// The object model started as the player's own start-up orders it, for benchmarks over live
// objects: the class registry (every class, the game managers', then the benchmark's), the transfer
// redirects, the manager context, the SafeBinaryRead converters and the game object's messages.
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <initializer_list>

// `classes` register after the game managers' classes; `beforeClassInitialize` (a module's set-up)
// runs after the message identifiers, before the classes' InitializeClass.
inline void StartBenchmarkObjectModel(std::initializer_list<void (*)()> classes = {}, std::initializer_list<void (*)()> beforeClassInitialize = {})
{
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    for (void (*registration)() : classes)
        registration();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    GameObject::InitializeMessageIdentifiers();
    for (void (*service)() : beforeClassInitialize)
        service();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
}
