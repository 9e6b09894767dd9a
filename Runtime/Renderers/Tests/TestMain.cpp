/*
 * Runs the renderer tests inside a started object model. RenderersEnvironment sets up the config
 * folder, the classes and two managers before the tests, and takes the managers and the folder
 * away afterwards; main only hands it to RunTestProgram.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Rendering/Camera.h"
#include "Objects/GameObjects/GameObject.h"
#include "Meshes/Mesh.h"
#include "Objects/Misc/TagManager.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Player preferences go to a private configuration folder under a made-up product.
class RenderersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/qorva-renderers-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // is copied to m_Folder only after the call. On failure the assertion leaves SetUp here.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // Set before the object model starts, so that whatever looks the variable up from then on
        // finds the private folder; the 1 replaces a value inherited from the shell.
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        // cameras, for the culling of queued draws
        StartObjectModel({.classes = {RegisterMeshClasses, RegisterTinctorClasses, RegisterTextureClasses, RegisterMaterialClasses,
                                      RegisterQualitySettingsClass, RegisterRendererClasses, RegisterRenderingClasses},
                          .redirects = {RegisterMeshTransferRedirects}});
        PlayerSettings* settings = NewObject<PlayerSettings>();
        settings->companyName = "Qorva Tests";
        settings->productName = "Renderers";
        SetManagerInContext(kPlayerSettings, settings);
        // The default sorting layer only; tests add their own.
        TagManager* tags = NewObject<TagManager>();
        tags->ApplyStoredSortingLayers({});
        SetManagerInContext(kTagManager, tags);
    }
    void TearDown() override
    {
        for (int slot : {kPlayerSettings, kTagManager})
        {
            // The pointer is fetched first and the slot emptied before the object is destroyed, so
            // the context never refers to a dead manager.
            Object* manager = GetManagerFromContext(slot);
            SetManagerInContext(slot, nullptr);
            DestroySingleObject(manager);
        }
        const std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }

private:
    std::string m_Folder;
};
}  // namespace

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<RenderersEnvironment>});
}
