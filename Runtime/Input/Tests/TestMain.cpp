/*
 * Starts the input test program with an environment that brings up the object model, input classes
 * included, before the first test runs.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
class InputEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel({.classes = {RegisterInputClasses}});
    }
};
}  // namespace

int main(int argc, char** argv)
{
    // Passes a function that makes the environment, not a finished object, so creation is left to
    // RunTestProgram.
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<InputEnvironment>});
}
