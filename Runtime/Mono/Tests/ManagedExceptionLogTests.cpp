/*
 * Checks how a managed stack trace is reduced to one file and line, how a path is judged to lie in
 * the project, and how an exception's texts and location become a log entry. The traces are
 * literal strings, so no script has to run. The fixture provides the file system first, because
 * the project folder case builds its path from the current directory.
 */
#include "Mono/ManagedExceptionLog.h"

#include "Files/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

namespace
{
// One trace with the expected return value and outputs. The result does not mean that a location
// was found: it is false for a relative first frame although file and line are filled in, and true
// once the first frame lies outside the project.
struct LocationCase
{
    const char* trace;
    bool result;
    const char* file;
    int line;
};

class ManagedExceptionLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system outlives a single test, so only the first test to run creates it.
        if (!IsFileSystemCreated())
            CreateFileSystem();
    }
};

TEST_F(ManagedExceptionLogTest, ChoosesTheFrameTheUserWants)
{
    const LocationCase cases[] = {
        // No location at all: outputs untouched.
        {"Player:Awake ()\n", false, "", -1},
        {"", false, "", -1},
        // A marker without the colon that ends the path.
        {"Player:Awake () (at Assets/Player.cs)\n", false, "", -1},
        // First frame at a relative path: taken without looking further.
        {"Player:Awake () (at Assets/Player.cs:42)\nOther:Call () (at Assets/Other.cs:3)\n", false,
         "Assets/Player.cs", 42},
        // First frame outside the project, later frame relative (backslashes become slashes).
        {"Engine:Call () (at C:/buildslave/engine/Runtime/Export/Thing.cs:10)\n"
         "Player:Update () (at Assets\\Scripts\\Player.cs:7)\n",
         true, "Assets/Scripts/Player.cs", 7},
        // Two outside frames before the relative one.
        {"A:B () (at C:/x/a.cs:1)\nC:D () (at D:\\y\\b.cs:2)\nE:F () (at Assets/e.cs:99)\n", true, "Assets/e.cs", 99},
        // Only frames outside the project: the first frame stays, as written.
        {"A:B () (at C:\\x\\a.cs:10)\nC:D () (at D:/y/b.cs:20)\n", true, "C:\\x\\a.cs", 10},
        // The line number ends at the first non-digit.
        {"A:B () (at Assets/a.cs:123abc)\n", false, "Assets/a.cs", 123},
    };
    for (const LocationCase& c : cases)
    {
        SCOPED_TRACE(c.trace);
        QorvaStr file;
        // The empty file and -1 double as the expected values of the cases without a location,
        // which shows that the outputs were left alone.
        int line = -1;
        EXPECT_EQ(c.result, ExtractFileAndLineFromStackTrace(c.trace, line, file));
        EXPECT_EQ(c.file, file);
        EXPECT_EQ(c.line, line);
    }
}

TEST_F(ManagedExceptionLogTest, FindsLocationsOneAfterAnother)
{
    QorvaStr text = "a (at C:/p/q.cs:5)\nb (at r.cs:6)\n";
    size_t position = 0;
    QorvaStr file;
    int line = 0;
    ASSERT_TRUE(FindFirstStackFrameLocation(text, position, line, file));
    EXPECT_EQ("C:/p/q.cs", file);
    EXPECT_EQ(5, line);
    // The position is left on the colon before the line number, here 15, and the next search
    // resumes there. The drive colon at 7 must not end the path.
    EXPECT_EQ(text.find(":5"), position);
    ASSERT_TRUE(FindFirstStackFrameLocation(text, position, line, file));
    EXPECT_EQ("r.cs", file);
    EXPECT_EQ(6, line);
    // A search that finds nothing more leaves the last file in place, so callers have to test the
    // return value.
    EXPECT_FALSE(FindFirstStackFrameLocation(text, position, line, file));
    EXPECT_EQ("r.cs", file);
}

TEST_F(ManagedExceptionLogTest, ProjectFolderMembership)
{
    QorvaStr current = GetFileSystem().GetCurrentDirectory();
    struct
    {
        QorvaStr path;
        bool inside;
    } cases[] = {
        {"", true},
        {"Assets/Player.cs", true},
        {"C:/engine/Thing.cs", false},
        {"D:\\work\\Thing.cs", false},
        {current + "/Assets/A.cs", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, IsPathInsideProjectFolder(c.path)) << c.path;
}

TEST_F(ManagedExceptionLogTest, EntryCarriesBothTracesLocationAndPrefix)
{
    ManagedExceptionInfo info;
    info.message = "NullReferenceException: Object reference not set";
    info.processedStackTrace = "Player:Awake () (at Assets/Player.cs:42)\n";
    info.rawStackTrace = "  at Player.Awake () [0x00001] in Assets/Player.cs:42\n";
    info.file = "Assets/Player.cs";
    info.line = 42;

    // The caller supplies the string for the joined prefix and message and keeps it alive while
    // entry.message is read as a C string.
    QorvaStr message;
    CppLogEntry entry = BuildManagedExceptionEntry(info, 1234, "Coroutine: ", message);
    EXPECT_STREQ("Coroutine: NullReferenceException: Object reference not set", entry.message);
    EXPECT_EQ(info.processedStackTrace, entry.listenerStackTrace);
    EXPECT_EQ(info.rawStackTrace, entry.fileStackTrace);
    EXPECT_EQ(0, entry.errorNumber);
    EXPECT_STREQ("Assets/Player.cs", entry.file);
    EXPECT_EQ(42, entry.line);
    EXPECT_EQ(0x20104, entry.mode);
    EXPECT_EQ(kLogTypeException, LogTypeFromMode(entry.mode));
    EXPECT_EQ(1234, entry.instanceID);
    EXPECT_EQ(0, entry.identifier);
    EXPECT_EQ(nullptr, entry.callback);

    // With no texts and a null prefix the entry still carries empty strings, not null pointers,
    // and an unknown line is -1.
    const ManagedExceptionInfo empty{};
    CppLogEntry plain = BuildManagedExceptionEntry(empty, 0, nullptr, message);
    EXPECT_STREQ("", plain.message);
    EXPECT_STREQ("", plain.file);
    EXPECT_EQ(-1, plain.line);
}
} // namespace
