/*
 * Runs the test program with an environment that brings up the object system before the tests
 * start. SetUp registers classes first, then transfer redirects, converters and message handlers,
 * and ends with class initialisation and the message handler tables.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/Tests/CloneTestClasses.h"
#include "GameManagers/Tests/StandInClasses.h"
#include "Loading/LoadingTestSupport.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
class GameManagersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterLoadingTestClasses();
        RegisterCloneTestClasses();
        Object::InitializeAllClasses();
        // Comes after the other class registrations because it fills each table id that has no
        // RTTI yet; classes registered above keep their ids.
        RegisterStandInClasses();
        RegisterObjectsTransferRedirects();
        RegisterGameManagersTransferRedirects();
        RegisterLoadingTestTransferRedirects();
        RegisterCloneTestTransfers();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        RegisterLoadingTestMessageHandlers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }
};
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<GameManagersEnvironment>});
}
