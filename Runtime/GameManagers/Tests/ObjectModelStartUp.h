#pragma once
// For test programs and benchmarks: the object model started in the order the player's own start-up
// takes: the class registry (every class, the game managers', then the program's), the transfer
// redirects (the objects', the game managers', then the program's), the manager context, the
// SafeBinaryRead converters and the game object's messages.
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <initializer_list>

// What a program needs of the object model.
struct ObjectModelStartUp
{
    std::initializer_list<void (*)()> classes = {};                // registrations after the game managers' classes
    std::initializer_list<void (*)()> redirects = {};              // after the game managers' transfer redirects
    bool converters = true;                                        // RegisterBuiltinSafeBinaryReadConverters
    std::initializer_list<void (*)()> beforeClassInitialize = {};  // after the message identifiers, before InitializeClass
};

inline void StartObjectModel(const ObjectModelStartUp& startUp)
{
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    for (void (*registration)() : startUp.classes)
        registration();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    for (void (*registration)() : startUp.redirects)
        registration();
    InitializeManagerContextClassIDs();
    if (startUp.converters)
        RegisterBuiltinSafeBinaryReadConverters();
    GameObject::InitializeMessageIdentifiers();
    for (void (*service)() : startUp.beforeClassInitialize)
        service();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
}
