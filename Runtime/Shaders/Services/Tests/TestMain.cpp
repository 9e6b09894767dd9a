// The main of shaderservices_tests: records the main thread, activates the memory manager and runs
// the start-up table the way the player's start-up does, registers the classes the tests make
// (text assets, shaders, textures and the shader services' assets), then runs every test.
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
#include "Shaders/Services/CGProgram.h"
#include "Shaders/Services/ComputeShader.h"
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
    RegisterCGProgramClass();
    RegisterComputeShaderClass();
    RegisterTextureClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
