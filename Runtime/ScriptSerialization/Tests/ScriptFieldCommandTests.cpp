/*
 * Tests the growing list of script field commands and the executor that walks it, using small
 * routines that append their command names to the global gVisited. The resulting text shows which
 * commands ran, in what order and inside which nested range. Tests that run commands clear
 * gVisited first, because its text is kept between tests.
 */
#include "ScriptSerialization/ScriptFieldCommand.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string gVisited;

void RecordName(const void* payload, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    // The executor passes the address of the command's own field as the payload, and the cursor
    // still points at the running command while its routine is called.
    EXPECT_EQ(payload, static_cast<const void*>(&command.field));
    EXPECT_EQ(state.cursor->current, &command);
    gVisited += command.name;
}

// Runs the commands it owns as a sub-range, then makes the executor skip them.
void RunNested(const void*, ScriptFieldCommandState& state, const ScriptFieldCommand& command)
{
    gVisited += "[";
    // The sub-range starts at the next command and covers nestedCount entries, so it stays inside
    // the outer list.
    ScriptFieldCommandCursor sub{state.cursor->next, state.cursor->next, state.cursor->next + command.nestedCount,
                                 command.nestedCount, command.nestedCount};
    ExecuteScriptFieldCommandRange(sub, state.transfer, 0, state.data, state.klass);
    // Without this step the outer executor would run the nested commands again, giving "a[bc]bcd"
    // in the test below.
    state.cursor->next += command.nestedCount;
    gVisited += "]";
}

// The returned reference is good only until the next append, which may move the list to larger
// storage.
ScriptFieldCommand& Append(ScriptFieldCommandList& list, ScriptFieldCommandRoutine routine, const char* name, int nested = 0)
{
    ScriptFieldCommand& command = AppendScriptFieldCommand(list);
    command.routine = routine;
    command.name = name;
    command.nestedCount = nested;
    return command;
}
} // namespace

TEST(ScriptFieldCommandList, AppendingDoublesTheCapacityAndClearsTheNewSlot)
{
    ScriptFieldCommandList list;
    size_t capacities[5];
    for (int i = 0; i < 5; ++i)
    {
        ScriptFieldCommand& command = AppendScriptFieldCommand(list);
        EXPECT_EQ(command.routine, nullptr);
        EXPECT_EQ(command.nestedCount, 0);
        // Marks each slot with its index, so the check of slot 3 after the loop shows that
        // contents survive growth.
        command.offset = i;
        capacities[i] = list.commands.capacity();
    }
    // The capacity goes 1, 2, 4, 4, 8: the fifth append finds four slots full and doubles them.
    EXPECT_EQ(capacities[0], 1u);
    EXPECT_EQ(capacities[1], 2u);
    EXPECT_EQ(capacities[2], 4u);
    EXPECT_EQ(capacities[4], 8u);
    EXPECT_EQ(list.commands[3].offset, 3);
    EXPECT_EQ(list.depthWarningGiven, 0);
}

TEST(ScriptFieldCommandExecutor, RunsEachCommandOnceAndSkipsWhatANestedRoutineRan)
{
    ScriptFieldCommandList list;
    Append(list, RecordName, "a");
    // This command owns the two that follow it, b and c, which therefore appear inside the
    // brackets, while d runs in the outer range.
    Append(list, RunNested, "n", 2);
    Append(list, RecordName, "b");
    Append(list, RecordName, "c");
    Append(list, RecordName, "d");
    gVisited.clear();
    ExecuteScriptFieldCommands(list.commands, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(gVisited, "a[bc]d");
}

TEST(ScriptFieldCommandExecutor, AnEmptyListDoesNothing)
{
    ScriptFieldCommandList list;
    gVisited.clear();
    ExecuteScriptFieldCommands(list.commands, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(gVisited, "");
}

TEST(ScriptFieldTestAssembly, TheFieldZooClassesAreLoaded)
{
    // A class that fails to load is reported here by name, which is easier to trace than a failure
    // in a test that uses it.
    for (const char* name : {"FieldZoo", "AccessZoo", "EnumWidths", "RecursiveHolder", "ZooSpace.SpacedHolder",
                             "CallbackCounter", "EmptyScript"})
        EXPECT_NE(TestClass(name), nullptr) << name;
}
