/*
 * Runs these tests as one program: main hands the shared runner a factory for an environment whose
 * SetUp starts the object model with the input, texture, shader, material and script mapper
 * classes.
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
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/TextureClasses.h"

#include <gtest/gtest.h>

namespace
{
// The classes of the subsystems whose connections the tests drive, registered as their own tests do.
class ConnectionsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // GoogleTest runs an environment's SetUp before the first test, so the fixtures can
        // already create their managers with NewObject in their own SetUp.
        StartObjectModel({.classes = {RegisterInputClasses, RegisterTextureClasses, RegisterShaderClass, RegisterMaterialClasses,
                                      RegisterScriptMapperClass}});
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<ConnectionsEnvironment>});
}
