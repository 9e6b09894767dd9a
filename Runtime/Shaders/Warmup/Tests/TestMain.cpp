// The main of shaderwarmup_tests: records the main thread, activates the memory manager and runs
// the start-up table the way the player's start-up does, registers the classes the tests make
// (text assets, shaders, shader variant collections and the graphics settings that list them), then runs every test.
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
#include "Rendering/GraphicsSettings.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "Shaders/Tinctor/ScriptMapper.h"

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
    RegisterShaderVariantCollectionClass();
    RegisterGraphicsSettingsClass();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
