// The real-time GI scripting calls are bound once, from their declarations: the module's two
// tables stand in their entries of the core registration list, and their bodies are the module's
// (they reach its runtime manager), not the shared empty ones.
#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIDebugVisualisation.h"
#include "GI/Enlighten/GIScriptingBindings.h"
#include "Math/Color.h"
#include "Math/Rect.h"
#include "Objects/Modules/InternalCallRegistration.h"

#include "DynamicGIModuleBindings.gen.h"
#include "GIDebugVisualisationModuleBindings.gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gibindingtables
{
const CoreBindingGroup* FindGroup(const char* classes)
{
    for (int i = 0; i < GetCoreBindingGroupCount(); ++i)
        if (std::strcmp(GetCoreBindingGroup(i).classes, classes) == 0)
            return &GetCoreBindingGroup(i);
    return nullptr;
}

// The function the group registers for the member.
const void* Registered(const CoreBindingGroup& group, const std::string& member)
{
    for (int i = 0; group.names[i] != nullptr; ++i)
        if (std::string(group.names[i]).substr(std::string(group.names[i]).find("::") + 2) == member)
            return group.functions[i];
    ADD_FAILURE() << member << " is not in the group";
    return nullptr;
}

TEST(GIBindingTables, BothTablesStandInTheirCoreEntries)
{
    EXPECT_TRUE(AreGIScriptingBindingsInstalled());
    const CoreBindingGroup* dynamic = FindGroup("DynamicGI");
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->bindingCount, 10);
    EXPECT_EQ(dynamic->names, kDynamicGIBindingNames);
    EXPECT_EQ(dynamic->functions, kDynamicGIBindingFunctions);
    const CoreBindingGroup* debug = FindGroup("QorvaEngineInternal.GIDebugVisualisation");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->bindingCount, 10);
    EXPECT_EQ(debug->names, kGIDebugVisualisationBindingNames);
    EXPECT_EQ(debug->functions, kGIDebugVisualisationBindingFunctions);
    // Installing again changes nothing.
    EXPECT_TRUE(InstallGIScriptingBindings());
    EXPECT_EQ(FindGroup("DynamicGI")->functions, kDynamicGIBindingFunctions);
}

// Through the registered functions: synchronous mode and the debug view's cycle mode reach the
// module's runtime manager and its debug data; without them they answer false.
TEST(GIBindingTables, TheRegisteredBodiesReachTheRuntimeManager)
{
    const CoreBindingGroup& dynamic = *FindGroup("DynamicGI");
    const CoreBindingGroup& debug = *FindGroup("QorvaEngineInternal.GIDebugVisualisation");
    auto getSynchronous = reinterpret_cast<uint8_t (*)()>(Registered(dynamic, "get_synchronousMode"));
    auto setSynchronous = reinterpret_cast<void (*)(uint8_t)>(Registered(dynamic, "set_synchronousMode"));
    auto play = reinterpret_cast<void (*)()>(Registered(debug, "PlayCycleMode"));
    auto cycling = reinterpret_cast<uint8_t (*)()>(Registered(debug, "get_cycleMode"));
    ASSERT_TRUE(getSynchronous && setSynchronous && play && cycling);

    ASSERT_EQ(GetEnlightenRuntimeManager(), nullptr);
    setSynchronous(1);
    EXPECT_EQ(getSynchronous(), 0);
    play();
    EXPECT_EQ(cycling(), 0);

    SetUpEnlightenModule();
    ASSERT_NE(GetEnlightenRuntimeManager(), nullptr);
    EXPECT_FALSE(GetEnlightenRuntimeManager()->GetSynchronousMode());
    setSynchronous(1);
    EXPECT_TRUE(GetEnlightenRuntimeManager()->GetSynchronousMode());
    EXPECT_EQ(getSynchronous(), 1);
    setSynchronous(0);
    EXPECT_EQ(getSynchronous(), 0);
    play();
    EXPECT_EQ(cycling(), 1);
    ASSERT_NE(GetGIDebugVisualisationData(), nullptr);
    EXPECT_TRUE(GetGIDebugVisualisationData()->cycleMode);
    CleanUpEnlightenModule();
}
}  // namespace gibindingtables
