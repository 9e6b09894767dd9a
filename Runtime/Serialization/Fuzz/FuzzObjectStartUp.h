#pragma once
// The start-up of fuzz targets over the object model, run once per process by the first input: the
// foundation (FuzzStartUp), then the class registry with the target's classes, the transfer
// redirects, the manager context, the SafeBinaryRead converters and the game object's messages,
// each step in the order the player's own start-up takes them.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <initializer_list>

// What a target needs of the object model.
struct FuzzObjectStartUp
{
    FuzzStartUp foundation = {};
    bool commonStrings = false;                                    // the common string table
    std::initializer_list<void (*)()> classes = {};                // registrations after RegisterAllClasses
    bool objectRedirects = true;                                   // RegisterObjectsTransferRedirects after the classes
    std::initializer_list<void (*)()> redirects = {};              // the modules' redirects after the objects'
    bool managerContext = false;                                   // InitializeManagerContextClassIDs
    bool converters = true;                                        // RegisterBuiltinSafeBinaryReadConverters
    bool messages = false;                                         // the game object's message identifiers and handlers
    std::initializer_list<void (*)()> beforeClassInitialize = {};  // services started before the classes' InitializeClass
};

// Starts the foundation and the object model as the target asks; a second call does nothing.
inline void StartObjectFuzzing(const FuzzObjectStartUp& startUp)
{
    static const bool started = [&startUp] {
        StartFuzzing(startUp.foundation);
        Object::StaticInitialize();
        if (startUp.commonStrings)
            CreateCommonStringTable();
        RegisterAllClasses();
        for (void (*registration)() : startUp.classes)
            registration();
        Object::InitializeAllClasses();
        if (startUp.objectRedirects)
            RegisterObjectsTransferRedirects();
        for (void (*registration)() : startUp.redirects)
            registration();
        if (startUp.managerContext)
            InitializeManagerContextClassIDs();
        if (startUp.converters)
            RegisterBuiltinSafeBinaryReadConverters();
        if (startUp.messages)
            GameObject::InitializeMessageIdentifiers();
        for (void (*service)() : startUp.beforeClassInitialize)
            service();
        Object::CallInitializeClass();
        if (startUp.messages)
            GameObject::InitializeMessageHandlers();
        return true;
    }();
    (void)started;
}
