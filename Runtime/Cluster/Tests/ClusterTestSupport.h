#pragma once
// What the cluster tests share: the object system as the player starts it (console lines are
// captured with Foundation's OutputCapture).
#include "Foundation/Log/Log.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <string>

inline void SetUpClusterObjectSystem()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
}

