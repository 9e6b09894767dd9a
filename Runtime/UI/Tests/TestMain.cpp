#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Input/TimeManager.h"
#include "Objects/Misc/TagManager.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "UI/Tests/UITestSupport.h"
#include "UI/UIModule.h"

#include <gtest/gtest.h>

namespace
{
class UIEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The UI module's record enters its classes here, as in the player.
        StartObjectModel({.classes = {RegisterMeshClasses, RegisterTinctorClasses, RegisterTextureClasses, RegisterMaterialClasses,
                                      RegisterQualitySettingsClass, RegisterInputClasses, RegisterRendererClasses, RegisterRenderingClasses},
                          .redirects = {RegisterMeshTransferRedirects},
                          .beforeClassInitialize = {RegisterUITestListeners}});
        TagManager* tags = NewObject<TagManager>();
        tags->ApplyStoredSortingLayers({});
        SetManagerInContext(kTagManager, tags);
    }
    void TearDown() override
    {
        Object* tags = GetManagerFromContext(kTagManager);
        SetManagerInContext(kTagManager, nullptr);
        DestroySingleObject(tags);
    }
};
}  // namespace

// Links the module record into the test program, as the player library links it.
void (*volatile gLinkUIModule)() = &RegisterUIClasses;

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();  // the shader property names of the batch sheets
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new UIEnvironment);
    // Two workers, as the canvas jobs are split for them.
    CreateJobSystem("UI Test Jobs", "UI Worker", 2);
    const int result = RUN_ALL_TESTS();
    DestroyJobSystem();
    return result;
}
