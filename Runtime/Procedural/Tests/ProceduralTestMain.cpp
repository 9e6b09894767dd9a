// The main of procedural_tests: records the main thread, activates the memory manager, registers
// the classes the procedural tests make (shaders, textures, materials and the procedural classes)
// as the player does, then runs every test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
    // The asset cache that caching materials write into lives in a scratch folder of this run.
    char scratch[] = "/tmp/procedural_tests_XXXXXX";
    const std::string data = mkdtemp(scratch) != nullptr ? scratch : "/tmp";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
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
    const int result = RUN_ALL_TESTS();
    if (data != "/tmp")
        std::filesystem::remove_all(data);
    return result;
}
