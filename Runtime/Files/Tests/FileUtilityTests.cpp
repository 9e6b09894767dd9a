// The File object, the one-call utilities, and copies and moves with roll-back.
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileMove.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Tests/OutputCapture.h"
#include "FilesTestSupport.h"

#include <chrono>
#include <sys/stat.h>

namespace
{
// Counts the reads that reach the memory handler and can refuse deletes, for the move tests.
class CountingMemoryFileSystem : public MemoryFileSystem
{
public:
    // Paths that start with "count:/" reach this handler while it is mounted, which keeps its
    // files apart from those under "mem:/".
    CountingMemoryFileSystem() : MemoryFileSystem("count:/") {}
    // Notes the size asked for before forwarding and the size delivered afterwards, so index i in
    // both lists describes the same read. The caller must pass a real bytesRead pointer, since it
    // is dereferenced even when the read fails.
    bool Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override
    {
        requested.push_back(count);
        bool ok = MemoryFileSystem::Read(entry, count, buffer, bytesRead);
        returned.push_back(*bytesRead);
        return ok;
    }
    // A refusal returns false without reaching the base class, so the entry stays in memory. This
    // makes a move fail after its copy has already succeeded.
    bool Delete(FileSystemEntry& entry, bool recursive) override
    {
        return refuseDeletes ? false : MemoryFileSystem::Delete(entry, recursive);
    }
    // These grow with any read through the handler, including those made by ReadAll, so a test
    // clears them just before the operation it measures.
    std::vector<uint64_t> requested, returned;
    bool refuseDeletes = false;
};

// The destructor body runs before the handler member is destroyed, so the file system does not
// keep a pointer to a dead handler. Tests declare this first, which makes it outlive their
// entries.
struct MountedCounter
{
    CountingMemoryFileSystem handler;
    MountedCounter() { GetFileSystem().Mount(&handler); }
    ~MountedCounter() { GetFileSystem().Unmount(&handler); }
};

// A failed read yields a marker text, so it shows up as a content mismatch in the comparison.
// Building the string from pointer and size keeps zero bytes inside binary content.
std::string ReadAll(const std::string& path)
{
    QorvaStr text;
    return ReadStringFromFile(&text, path.c_str()) ? std::string(text.c_str(), text.size()) : "<unreadable>";
}
}

TEST(FileUtilities, AnswerWhatIsAtAPath)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "file", "12345");
    FileSystemEntry((folder / "dir").c_str()).CreateDirectory();
    // A directory and a missing path both report length 0, so the length alone cannot tell whether
    // something exists.
    struct Case
    {
        std::string path;
        bool file, directory, existing;
        uint64_t length;
    } cases[] = {
        { folder / "file", true, false, true, 5 },
        { folder / "dir", false, true, true, 0 },
        { folder / "missing", false, false, false, 0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.file, IsFileCreated(c.path.c_str())) << c.path;
        EXPECT_EQ(c.directory, IsDirectoryCreated(c.path.c_str())) << c.path;
        EXPECT_EQ(c.existing, IsFileOrDirectoryExisting(c.path.c_str())) << c.path;
        EXPECT_EQ(c.length, GetFileLength(c.path.c_str())) << c.path;
    }
}

TEST(FileUtilities, CreateDirectoryAtPathReportsOnlyRealFailures)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "file", "x");
    // Covers the three calls up to Stop. A file in the way makes the first one fail without a
    // message, and creating a folder that is already there counts as success.
    OutputCapture output;
    EXPECT_FALSE(CreateDirectoryAtPath((folder / "file").c_str()));
    EXPECT_TRUE(CreateDirectoryAtPath((folder / "new").c_str()));
    EXPECT_TRUE(CreateDirectoryAtPath((folder / "new").c_str()));
    std::string quiet = output.Stop();
    EXPECT_EQ(std::string::npos, quiet.find("CreateDirectory")) << quiet;

    OutputCapture failing;
    // The folder "no" does not exist, and missing parents are not created, so this fails and must
    // log the path with the system's reason.
    EXPECT_FALSE(CreateDirectoryAtPath((folder / "no/parent").c_str()));
    EXPECT_NE(std::string::npos, failing.Stop().find("CreateDirectory '" + (folder / "no/parent") + "' failed: No such file or directory\n"));
}

TEST(FileUtilities, ReadAndWriteWholeFiles)
{
    ScratchFolder folder;
    std::string path = folder / "whole";
    EXPECT_TRUE(WriteBytesToFile("first version", 13, path.c_str()));
    // Six bytes replace thirteen. If the old content were not cut off, the file would read
    // "secondversion".
    EXPECT_TRUE(WriteBytesToFile("second", 6, path.c_str()));
    EXPECT_EQ("second", ReadAll(path)) << "the content is replaced";
    char part[3];
    // Offset 2, length 3: skipping "se" in "second" leaves "con". The next read starts at offset
    // 6, which equals the file length, and so fails.
    EXPECT_TRUE(ReadFromFile(path.c_str(), part, 2, 3));
    EXPECT_EQ("con", std::string(part, 3));
    EXPECT_FALSE(ReadFromFile(path.c_str(), part, 6, 3)) << "nothing read past the end";

    WriteWholeFile(folder / "empty", "");
    QorvaStr text = "untouched";
    // An empty file is a successful read that clears the text, while a missing file returns false
    // and leaves the text as it was. Callers can rely on their old value after a failure.
    EXPECT_TRUE(ReadStringFromFile(&text, (folder / "empty").c_str()));
    EXPECT_TRUE(text.empty());
    text = "untouched";
    EXPECT_FALSE(ReadStringFromFile(&text, (folder / "absent").c_str()));
    EXPECT_EQ("untouched", text);

    PathSet contents;
    EXPECT_TRUE(GetDirectoryContents(folder.Path().c_str(), 0, contents));
    EXPECT_EQ((PathSet{ QorvaStr((folder / "whole").c_str()), QorvaStr((folder / "empty").c_str()) }), contents);
    // Removes the folder with its two files. The ScratchFolder destructor copes with that, because
    // rm -rf accepts a missing path.
    EXPECT_TRUE(DeleteFileOrDirectory(folder.Path().c_str()));
    EXPECT_FALSE(IsDirectoryCreated(folder.Path().c_str()));
}

TEST(File, RetriesALockedFileFourTimesBeforeGivingUp)
{
    ScratchFolder folder;
    std::string path = folder / "locked";
    WriteWholeFile(path, "x");
    File holder;
    ASSERT_TRUE(holder.Open(path.c_str(), kFilePermissionReadWrite));
    File waiting;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.Open(path.c_str(), kFilePermissionRead, kFileOpenRetry));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Four pauses make 0.8 seconds, and the bound leaves a little slack for timing. There is no
    // upper bound, so a slow machine does not fail the test.
    EXPECT_GE(seconds, 0.79) << "four pauses of 0.2 seconds";
    EXPECT_FALSE(waiting.IsOpen());
    holder.Close();
    EXPECT_TRUE(waiting.Open(path.c_str(), kFilePermissionRead, kFileOpenRetry)) << "a closed File can be opened again";
    char byte;
    EXPECT_EQ(1u, waiting.ReadAt(0, &byte, 1));
    // ReadAt moves the position too: one byte read at offset 0 leaves it at 1.
    EXPECT_EQ(1u, waiting.GetPosition());
    EXPECT_EQ(1u, waiting.GetFileLength());
}

TEST(CopyFileOrDirectory, CopiesBetweenHandlersInChunksOf64KiB)
{
    MountedCounter counter;
    ScratchFolder folder;
    // 200000 is 3 * 65536 + 3392, so the copy needs three full chunks and a short one.
    std::string content = PatternBytes(200000, 31);
    WriteWholeFile(folder / "big", content);
    FileSystemEntry disk((folder / "big").c_str());
    FileSystemEntry memory("count:/big");
    ASSERT_TRUE(CopyFileOrDirectory(disk, memory, 0));
    EXPECT_EQ(content, ReadAll("count:/big"));

    // Drops the reads that ReadAll caused above, so the lists describe just the copy back to disk.
    counter.handler.requested.clear();
    counter.handler.returned.clear();
    FileSystemEntry back((folder / "back").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(memory, back, 0));
    // The full chunk size is requested even for the last part. The short result of 3392 ends the
    // copy, with no fifth read to find the end.
    EXPECT_EQ((std::vector<uint64_t>{ 65536, 65536, 65536, 65536 }), counter.handler.requested);
    EXPECT_EQ((std::vector<uint64_t>{ 65536, 65536, 65536, 3392 }), counter.handler.returned);
    EXPECT_EQ(content, ReadWholeFile(folder / "back"));
}

TEST(CopyFileOrDirectory, HonoursReplaceAndKeepExisting)
{
    // Called for its effect of mounting the memory handler; without it "mem:/" paths would not
    // reach memory.
    GetFileSystem().GetMemoryFileSystem();
    ScratchFolder folder;
    WriteWholeFile(folder / "source", "new");
    WriteWholeFile(folder / "empty", "");
    FileSystemEntry source((folder / "source").c_str()), empty((folder / "empty").c_str());
    // Flags 0 replace just as kFileMoveReplace does. With kFileMoveKeepExisting the copy still
    // returns true although it leaves "old" in place.
    struct Case
    {
        int flags;
        std::string before, after;
    } cases[] = {
        { 0, "old", "new" }, { kFileMoveKeepExisting, "old", "old" }, { kFileMoveReplace, "old", "new" },
    };
    for (const Case& c : cases)
    {
        // Through the memory handler, so the generic copy runs rather than the local Copy.
        FileSystemEntry target("mem:/target");
        // Resets the target in each round, since the round before may have left "new" in it.
        WriteBytesToFile(c.before.data(), c.before.size(), "mem:/target");
        EXPECT_TRUE(CopyFileOrDirectory(source, target, c.flags)) << c.flags;
        EXPECT_EQ(c.after, ReadAll("mem:/target")) << c.flags;
    }
    // With no bytes to write, the copy must still create the file. IsFileCreated proves that, as a
    // length of 0 could also mean a missing path.
    FileSystemEntry emptyCopy("mem:/emptycopy");
    EXPECT_TRUE(CopyFileOrDirectory(empty, emptyCopy, 0));
    EXPECT_TRUE(IsFileCreated("mem:/emptycopy"));
    EXPECT_EQ(0u, GetFileLength("mem:/emptycopy"));
    // Memory files outlive the test that wrote them, so they are deleted here.
    DeleteFileOrDirectory("mem:/target");
    DeleteFileOrDirectory("mem:/emptycopy");
}

TEST(MoveFileOrDirectory, MovesWithinOneHandlerNativelyAndAcrossHandlersByCopy)
{
    GetFileSystem().GetMemoryFileSystem();
    ScratchFolder folder;
    WriteWholeFile(folder / "a", "alpha");
    FileSystemEntry a((folder / "a").c_str()), b((folder / "b").c_str());
    ASSERT_TRUE(MoveFileOrDirectory(a, b, 0));
    EXPECT_EQ("alpha", ReadWholeFile(folder / "b"));

    WriteBytesToFile("from memory", 11, "mem:/m");
    FileSystemEntry memory("mem:/m"), disk((folder / "m").c_str());
    ASSERT_TRUE(MoveFileOrDirectory(memory, disk, 0));
    EXPECT_EQ("from memory", ReadWholeFile(folder / "m"));
    EXPECT_FALSE(IsFileOrDirectoryExisting("mem:/m"));

    // A directory tree from disk into memory, hidden and ".tmp" files included.
    FileSystemEntry((folder / "tree").c_str()).CreateDirectory();
    // The parent must be created first, as CreateDirectory is called here one level at a time.
    FileSystemEntry((folder / "tree/sub").c_str()).CreateDirectory();
    WriteWholeFile(folder / "tree/.hidden", "h");
    WriteWholeFile(folder / "tree/cache.tmp", "t");
    WriteWholeFile(folder / "tree/sub/leaf", "leaf");
    GetFileSystem().GetMemoryFileSystem(); // the move above left it empty, and so unmounted
    FileSystemEntry tree((folder / "tree").c_str()), target("mem:/tree");
    ASSERT_TRUE(MoveFileOrDirectory(tree, target, 0));
    EXPECT_EQ("h", ReadAll("mem:/tree/.hidden"));
    EXPECT_EQ("t", ReadAll("mem:/tree/cache.tmp"));
    EXPECT_EQ("leaf", ReadAll("mem:/tree/sub/leaf"));
    EXPECT_TRUE(IsDirectoryCreated("mem:/tree"));
    // Once the copy is complete the source tree is gone from disk, and no "tree.tmp" is left
    // beside it.
    EXPECT_FALSE(IsFileOrDirectoryExisting((folder / "tree").c_str()));
    EXPECT_FALSE(IsFileOrDirectoryExisting((folder / "tree.tmp").c_str()));
    DeleteFileOrDirectory("mem:/tree");
}

TEST(MoveFileOrDirectory, AFailedMoveRestoresTheDestinationFromItsBackup)
{
    MountedCounter counter;
    ScratchFolder folder;
    WriteBytesToFile("source data", 11, "count:/source");
    WriteWholeFile(folder / "destination", "precious");
    FileSystemEntry source("count:/source"), destination((folder / "destination").c_str());
    counter.handler.refuseDeletes = true; // the source cannot be removed after the copy
    LoggedErrors errors;
    EXPECT_FALSE(MoveFileOrDirectory(source, destination, kFileMoveBackup));
    // The copy had already reached the destination when the delete was refused, so "precious" can
    // only come from the backup. The ".bak" file must be gone again as well.
    EXPECT_EQ("precious", ReadWholeFile(folder / "destination"));
    EXPECT_FALSE(IsFileOrDirectoryExisting((folder / "destination.bak").c_str()));
    EXPECT_EQ("source data", ReadAll("count:/source"));
    // The failure is reported through the return value alone, with no error logged.
    EXPECT_TRUE(errors.Errors().empty());

    // The same two entries are used again, so the failed attempt must leave both in a state from
    // which the move can be repeated.
    counter.handler.refuseDeletes = false;
    EXPECT_TRUE(MoveFileOrDirectory(source, destination, kFileMoveBackup));
    EXPECT_EQ("source data", ReadWholeFile(folder / "destination"));
    EXPECT_FALSE(IsFileOrDirectoryExisting((folder / "destination.bak").c_str())) << "the backup is removed after success";
}

TEST(MoveFileOrDirectory, AFailedCopyIsCleanedUpAndLeavesTheSource)
{
    GetFileSystem().GetMemoryFileSystem();
    ScratchFolder folder;
    WriteBytesToFile("keep", 4, "mem:/keep");
    FileSystemEntry source("mem:/keep"), destination((folder / "no/such/dir/file").c_str());
    EXPECT_FALSE(MoveFileOrDirectory(source, destination, 0));
    EXPECT_EQ("keep", ReadAll("mem:/keep"));
    // The missing parents make the copy fail, and the attempt must not leave any of them behind.
    EXPECT_FALSE(IsFileOrDirectoryExisting((folder / "no").c_str()));
    DeleteFileOrDirectory("mem:/keep");
}
