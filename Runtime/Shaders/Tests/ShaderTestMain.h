#pragma once
// The start of the shader subsystems' test programs: records the main thread, activates the memory
// manager and runs the start-up table the way the player's start-up does, registers the classes
// every shader test makes (the managers, scripts and shaders) and the program's own, initialises
// them with the transfer redirects and converters, then runs every test.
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
#include "Shaders/Tinctor/ScriptMapper.h"

#include <initializer_list>

// `registerOwn` register the program's own classes after the shaders'; `afterStart`, when given, runs
// once every class is initialised.
inline int RunShaderTests(int argc, char** argv, std::initializer_list<void (*)()> registerOwn, void (*afterStart)() = nullptr)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterMonoClasses();
    RegisterTinctorClasses();
    for (void (*registerClasses)() : registerOwn)
        registerClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    if (afterStart != nullptr)
        afterStart();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
