// The main of procedural_tests: records the main thread, activates the memory manager, registers
// the classes the procedural tests make (shaders, textures, materials and the procedural classes)
// as the player does, then runs every test.
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Procedural/ProceduralClasses.h"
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
    RegisterTinctorClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterProceduralClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
