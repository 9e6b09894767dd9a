// The main of materials_tests: records the main thread, activates the memory manager and runs the
// start-up table the way the player's start-up does, registers the classes the material tests make
// (shaders, the shader registry, textures, materials), then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Mono/MonoManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterMonoClasses();
    RegisterTinctorClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    SetMaterialsCachedPassesReset(Material::ResetAllMaterialsCachedPasses);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
