// The test program: the memory manager and the object model with the network manager's class and
// the game managers it reads (input and time).
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Input/TimeManager.h"
#include "Networking/NetworkManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
class NetworkingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel({.classes = {RegisterInputClasses, RegisterNetworkingClasses}});
        // Destruction as the player does it, at once (the player waits for the frame's end).
        SetDestroyObjectDelayedFunction([](Object* object, float) { DestroyObjectHighLevel(object); });
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<NetworkingEnvironment>});
}
