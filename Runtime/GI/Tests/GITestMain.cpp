// The main of gi_tests: records the main thread, starts the memory manager as the player does, and
// sets up the object system for the tests that build scene mappings over terrains and renderers.
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "GameManagers/GameManagerClasses.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Renderers/Renderer.h"
#include "Rendering/Camera.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Textures/TextureClasses.h"

#include <gtest/gtest.h>

namespace
{
class ObjectsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel({.classes = {RegisterTextureClasses, RegisterMeshClasses, RegisterTinctorClasses, RegisterMaterialClasses,
                                      RegisterRendererClasses, RegisterRenderingClasses, RegisterTerrainDataClass, RegisterTerrainClasses},
                          .redirects = {RegisterMeshTransferRedirects},
                          .converters = false});
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<ObjectsEnvironment>});
}
