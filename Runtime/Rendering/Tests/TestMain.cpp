/*
 * Provides the entry point of the rendering tests, passing RunTestProgram a factory for an
 * environment that registers the needed classes and owns the render manager while the tests run.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/TextureClasses.h"

#include "RenderNodeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class RenderingEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this once before the first test, so the tests share one render manager.
    void SetUp() override
    {
        StartObjectModel({.classes = {RegisterInputClasses, RegisterTextureClasses, RegisterRenderingClasses, RegisterShaderClass,
                                      RegisterMaterialClasses, RegisterScriptMapperClass, RegisterCameraMessageRecorder}});
        // Created last, once the object model is running and the classes above have been
        // registered.
        CreateRenderManager();
    }
    void TearDown() override { DestroyRenderManager(); }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<RenderingEnvironment>});
}
