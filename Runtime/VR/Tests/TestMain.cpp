#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/PluginInterfaces.h"
#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/TagManager.h"
#include "Rendering/Camera.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"
#include "VR/VRDeviceRegistry.h"

#include <gtest/gtest.h>

namespace
{
class VREnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The start-up table's objects (the joystick names among them).
        RunStaticInitEntries();
        // the input manager of the remote's test
        StartObjectModel({.classes = {RegisterMeshClasses, RegisterTinctorClasses, RegisterTextureClasses, RegisterMaterialClasses,
                                      RegisterQualitySettingsClass, RegisterRendererClasses, RegisterRenderingClasses, RegisterInputClasses},
                          .redirects = {RegisterMeshTransferRedirects}});
        SetManagerInContext(kPlayerSettings, NewObject<PlayerSettings>());
        TagManager* tags = NewObject<TagManager>();
        tags->ApplyStoredSortingLayers({});
        SetManagerInContext(kTagManager, tags);
        // The player's start-up table makes the plug-in registry and puts the VR interface in it.
        CreatePluginInterfaceRegistry();
        RegisterVRPluginInterface();
    }
    void TearDown() override
    {
        for (int slot : {kPlayerSettings, kTagManager})
        {
            Object* manager = GetManagerFromContext(slot);
            SetManagerInContext(slot, nullptr);
            DestroySingleObject(manager);
        }
        ClearVRDeviceRegistry();
        DestroyPluginInterfaceRegistry();
        // The start-up table's objects stay to the end of the process (the object table among them
        // still holds the tests' objects).
    }
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<VREnvironment>});
}
