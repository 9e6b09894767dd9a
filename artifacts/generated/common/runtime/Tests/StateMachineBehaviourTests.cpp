// The script cache slots of the state machine messages, for C# behaviours compiled with mcs
// (Tests/Scripts/StateMachineBehaviourScripts.cs) in the hosted runtime: the accepted parameter
// lists, root-object parameters, a wrong type refused with the script error, no parameters kept,
// only the first of two methods of a name considered, methods of bases below the behaviour class,
// and a method of another parameter count refused with the count message.

#include "Animation/StateMachineBehaviourMethods.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScriptCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Slots
{
    int count[7];  // parameter count of the kept method per slot 22..28, -1 when empty
    std::vector<std::pair<std::string, int>> log;
};

Slots CacheOf(const char* className)
{
    RegisterStateMachineBehaviourMethods();
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName(className, "", "BindingTestScripts.dll");
    EXPECT_NE(nullptr, klass) << className;
    Slots slots;
    LogEntryRecorder recorder;
    MonoScriptCache* cache = CreateMonoScriptCache(klass, nullptr);
    for (int i = 0; i < 7; ++i)
    {
        const ScriptingMethodMono method = cache->m_Methods[kStateMachineSlotOnStateEnter + i];
        slots.count[i] = method ? scripting_method_get_argument_count(method) : -1;
    }
    slots.log = recorder.Entries();
    cache->Release();
    return slots;
}

std::vector<int> Counts(const Slots& s) { return std::vector<int>(s.count, s.count + 7); }
}  // namespace

TEST(StateMachineBehaviourSignatures, AcceptedListsAreKept)
{
    // Slots: Enter, Exit, Update, Move, IK, MachineEnter, MachineExit.
    const struct
    {
        const char* className;
        std::vector<int> counts;
    } cases[] = {
        {"SmbThree", {3, -1, -1, -1, -1, -1, -1}},
        {"SmbFour", {4, -1, -1, -1, -1, 3, -1}},
        {"SmbObjects", {-1, 3, -1, -1, -1, -1, 2}},
        {"SmbNoParameters", {0, -1, -1, -1, -1, -1, 0}},
        {"SmbUpdateFirstFits", {-1, -1, 3, -1, -1, -1, -1}},
        {"SmbDerived", {-1, -1, -1, -1, 3, -1, -1}},
        {"SmbNone", {-1, -1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        const Slots slots = CacheOf(c.className);
        EXPECT_EQ(c.counts, Counts(slots)) << c.className;
        EXPECT_TRUE(slots.log.empty()) << c.className << ": " << (slots.log.empty() ? "" : slots.log[0].first);
    }
}

TEST(StateMachineBehaviourSignatures, WrongParametersEmptyTheSlotWithTheScriptError)
{
    for (const char* className : {"SmbWrongType", "NotABehaviour"})
    {
        const Slots slots = CacheOf(className);
        EXPECT_EQ(-1, slots.count[0]) << className;
        ASSERT_EQ(1u, slots.log.size()) << className;
        EXPECT_EQ(std::string("Script error(") + className +
                      "): OnStateEnter.\nThe function parameters have to be of type: Animator and AnimatorStateInfo and Int32.\n"
                      "The function will be ignored.",
                  slots.log[0].first);
    }
    // The first of two methods takes one parameter: refused with the count message, although a
    // fitting one follows.
    const Slots first = CacheOf("SmbUpdateFirstWrong");
    EXPECT_EQ(-1, first.count[2]);
    ASSERT_EQ(1u, first.log.size());
    EXPECT_NE(std::string::npos, first.log[0].first.find("OnStateUpdate.\nThe function must have exactly 3 parameters."))
        << first.log[0].first;
}
