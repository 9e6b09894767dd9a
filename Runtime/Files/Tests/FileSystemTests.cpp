// The handler layer: entries, the registry, the Chain handler and the local-disk handler.
#include "Files/FileSystem/ChainFileSystemHandler.h"
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/LocalFileSystemHandler.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "FilesTestSupport.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace
{
// A handler that claims paths holding its tag, serving one fixed text for each existing name.
class TaggedHandler : public FileSystemHandler
{
public:
    // Keeps the pointers without copying the text, so both strings must outlive the handler; the
    // tests pass literals.
    TaggedHandler(const char* tag, const char* name) : m_Tag(tag), m_Name(name) {}
    const char* GetName() const override { return m_Name; }
    bool ClaimsPath(const char* path) override { return strstr(path, m_Tag) != NULL; }
    // Looks at the entry's stored path, whose backslashes are already slashes, while ClaimsPath
    // sees whatever string it is handed. A tag with a backslash can therefore claim a path and
    // still not exist.
    bool Exists(FileSystemEntry& entry) override { return strstr(entry.path, m_Tag) != NULL; }
    uint64_t Size(FileSystemEntry&) override { return 7; }

private:
    const char* m_Tag;
    const char* m_Name;
};

// Keeps just the last path component. The set makes the comparison independent of listing order,
// but equal names from different folders fold into one.
std::set<std::string> Names(const FileEntryInfoList& list)
{
    std::set<std::string> names;
    for (const FileEntryInfo& info : list)
        names.insert(GetFileNameAfterSeparator(info.path));
    return names;
}
}

TEST(FileSystemEntry, CutsLongPathsAndTurnsBackslashesIntoSlashes)
{
    std::string longPath(1500, 'a');
    // 1500 characters are cut to 1039, with the terminator at index 1039.
    FileSystemEntry cut(longPath.c_str());
    EXPECT_EQ(1039u, strlen(cut.path));
    EXPECT_EQ(0, cut.path[1039]);

    // The longest path that fits uncut. The temporary string is gone after this statement, so the
    // entry has to hold its own copy of the characters.
    FileSystemEntry exact(std::string(1039, 'b').c_str());
    EXPECT_EQ(1039u, strlen(exact.path));

    FileSystemEntry windows("C:\\data\\level0");
    EXPECT_STREQ("C:/data/level0", windows.path);
    EXPECT_STREQ("Local", windows.handler->GetName());
}

TEST(FileSystemEntry, TheHandlerIsChosenFromThePathAsGiven)
{
    // The tag only appears with its backslash, before the conversion.
    TaggedHandler tagged("\\tagged", "Tagged");
    // The registry is shared and is given a pointer to a local object, so the handler must be
    // unmounted before the test returns.
    ASSERT_TRUE(GetFileSystem().Mount(&tagged));
    FileSystemEntry entry("x\\tagged");
    // The stored path is "x/tagged", which does not contain the tag, so this handler can only have
    // been found from the path before conversion.
    EXPECT_EQ(&tagged, entry.handler);
    EXPECT_STREQ("x/tagged", entry.path);
    // Copying must carry the handler over: a new lookup with the converted path would not find the
    // tag.
    FileSystemEntry copy(entry);
    EXPECT_EQ(&tagged, copy.handler);
    EXPECT_TRUE(GetFileSystem().Unmount(&tagged));
}

TEST(FileSystem, MountedHandlersClaimBeforeTheDefaultAndTheLastMountedWins)
{
    FileSystem& fileSystem = GetFileSystem();
    // Both carry the same tag, so the mount order alone decides between them.
    TaggedHandler first("shared", "First"), second("shared", "Second");
    EXPECT_STREQ("Local", fileSystem.FindHandler("some/shared/path")->GetName());
    EXPECT_TRUE(fileSystem.Mount(&first));
    EXPECT_FALSE(fileSystem.Mount(&first)) << "mounting twice keeps one list entry";
    EXPECT_TRUE(fileSystem.Mount(&second));
    EXPECT_STREQ("Second", fileSystem.FindHandler("some/shared/path")->GetName());
    EXPECT_STREQ("Local", fileSystem.FindHandler("other/path")->GetName());
    EXPECT_TRUE(fileSystem.Unmount(&second));
    // Removing the later handler uncovers the earlier one, which stayed mounted underneath.
    EXPECT_STREQ("First", fileSystem.FindHandler("some/shared/path")->GetName());
    EXPECT_TRUE(fileSystem.Unmount(&first));
    EXPECT_FALSE(fileSystem.Unmount(&first));
    EXPECT_FALSE(fileSystem.Mount(NULL));
}

TEST(FileSystem, RelativePathsResolveAgainstTheCurrentDirectory)
{
    FileSystem& fileSystem = GetFileSystem();
    // Returns the directory that was set before. The file system is shared, so the last line puts
    // it back and checks this test's value in the same call.
    QorvaStr previous = fileSystem.SetCurrentDirectory("/game/Demo_Data");
    EXPECT_EQ("/game/Demo_Data/globalgamemanagers", fileSystem.ResolvePath("globalgamemanagers"));
    EXPECT_EQ("/abs/file", fileSystem.ResolvePath("/abs/file"));
    EXPECT_EQ("C:/x", fileSystem.ResolvePath("C:/x"));
    // Called for its effect, not its result: the memory file system has to be present for "mem:"
    // paths to count as absolute. It is unmounted again below so that later tests do not find it.
    fileSystem.GetMemoryFileSystem();
    EXPECT_EQ("mem:/a/b", fileSystem.ResolvePath("mem:/a/b")) << "a memory path resolves to itself while mounted";
    EXPECT_TRUE(fileSystem.IsAbsolutePath("mem:/a"));
    fileSystem.Unmount(fileSystem.GetMemoryFileSystem());
    EXPECT_EQ("/game/Demo_Data", fileSystem.SetCurrentDirectory(previous.c_str()));
}

TEST(ChainFileSystemHandler, AsksItsHandlersFromTheLastToTheFirst)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "loose.txt", "on disk");
    TaggedHandler archive("inarchive", "Archive");
    ChainFileSystemHandler chain;
    // Added first, so the local disk is asked last and the archive gets the first say.
    chain.AddHandler(GetFileSystem().GetLocalHandler());
    chain.AddHandler(&archive);

    FileSystemEntry fromArchive((folder / "inarchive.bin").c_str());
    FileSystemEntry fromDisk((folder / "loose.txt").c_str());
    FileSystemEntry nowhere((folder / "missing").c_str());
    EXPECT_EQ(7u, chain.Size(fromArchive));
    EXPECT_EQ(7u, chain.Size(fromDisk));
    // The archive handler would answer 7 for any entry, so a 0 shows that the chain does not
    // simply take the last handler's size: neither handler has this name.
    EXPECT_EQ(0u, chain.Size(nowhere));
    EXPECT_TRUE(chain.Exists(fromDisk));
    EXPECT_FALSE(chain.Exists(nowhere));
    EXPECT_FALSE(chain.Touch(fromDisk));
    // Nothing has been opened yet, and closing still answers true.
    EXPECT_TRUE(chain.Close(fromDisk));
    EXPECT_STREQ("Chain", chain.GetName());

    // The handler that opens an entry binds it, so the reads go there.
    ASSERT_TRUE(chain.Open(fromDisk, kFilePermissionRead, 0));
    EXPECT_EQ(GetFileSystem().GetLocalHandler(), fromDisk.accessorHandler);
    // Zero-filled, so the 7 bytes read are followed by a terminator. The read asks for 16 and gets
    // 7, and a short read like this still counts as success.
    char text[16] = { 0 };
    uint64_t got = 0;
    EXPECT_TRUE(fromDisk.accessorHandler->Read(fromDisk, sizeof(text), text, &got));
    EXPECT_STREQ("on disk", text);
    fromDisk.accessorHandler->Close(fromDisk);
}

TEST(FileAccessor, ClosingANeverOpenedAccessorAnswersTrue)
{
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close());
    // With no file open the call has to fail before it touches the null buffer.
    EXPECT_FALSE(accessor.Read(1, NULL, NULL));
    EXPECT_EQ(0u, accessor.Size());
}

TEST(LocalFileSystem, IsAbsolutePathFollowsTheEngineRule)
{
    LocalFileSystemHandler* local = GetFileSystem().GetLocalHandler();
    // A single character is not absolute, not even "/". From two characters on, a leading
    // separator of either kind or a colon in second place is enough, so "C:" passes without a
    // slash.
    struct Case
    {
        const char* path;
        bool absolute;
    } cases[] = {
        { "", false }, { "/", false }, { "a", false }, { "/a", true }, { "\\a", true },
        { "C:", true }, { "C:\\name", true }, { "relative/path", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.absolute, local->IsAbsolutePath(c.path)) << c.path;
}

TEST(LocalFileSystem, PathComponentsAcceptBothSeparators)
{
    LocalFileSystemHandler* local = GetFileSystem().GetLocalHandler();
    // GetFileName prefers the forward slash: "a/b\\c" gives "b\\c", and the backslash splits only
    // where there is no slash, as in "a\\b\\c". GetParentPath treats both alike and answers with
    // slashes, so both inputs give "a/b". A trailing slash leaves an empty file name, yet the
    // parent of "dir/file/" is "dir".
    struct Case
    {
        const char* path;
        const char* fileName;
        bool hasParent;
        const char* parent;
    } cases[] = {
        { "name", "name", false, "" },
        { "a/b\\c", "b\\c", true, "a/b" },
        { "a\\b\\c", "c", true, "a/b" },
        { "dir/file/", "", true, "dir" },
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.fileName, local->GetFileName(c.path)) << c.path;
        QorvaStr parent;
        EXPECT_EQ(c.hasParent, local->GetParentPath(c.path, parent)) << c.path;
        // Without a parent only the return value matters; the string is left unchecked.
        if (c.hasParent)
        {
            EXPECT_EQ(c.parent, parent) << c.path;
        }
    }
}

TEST(LocalFileSystem, OpensReadsWritesAndSeeksLikeTheEngineExpects)
{
    ScratchFolder folder;
    std::string path = folder / "data.bin";
    FileSystemEntry entry(path.c_str());
    LocalFileSystemHandler* local = GetFileSystem().GetLocalHandler();

    // Opening to read does not create the file, and the reason for the failure is left in the
    // entry.
    EXPECT_FALSE(local->Open(entry, kFilePermissionRead, 0));
    EXPECT_EQ(kFileSystemErrorNotFound, entry.error);
    EXPECT_TRUE(local->Close(entry)) << "closing after a failed open answers true";

    FileSystemEntry writer(path.c_str());
    ASSERT_TRUE(local->Open(writer, kFilePermissionWrite, 0));
    uint64_t written = 0;
    EXPECT_TRUE(local->Write(writer, 10, "0123456789", &written));
    EXPECT_EQ(10u, written);
    // Writes past the end: 10 bytes exist, the new two land at 20 and 21, and the size becomes 22.
    // A null pointer for the written count is accepted.
    EXPECT_TRUE(local->WriteAt(writer, 20, 2, "xy", NULL));
    EXPECT_EQ(22u, local->Size(writer));
    EXPECT_TRUE(local->Close(writer));

    FileSystemEntry reader(path.c_str());
    ASSERT_TRUE(local->Open(reader, kFilePermissionRead, 0));
    ASSERT_TRUE(local->Open(reader, kFilePermissionRead, 0)) << "an open entry is not opened twice";
    char buffer[32];
    uint64_t got = 0;
    EXPECT_TRUE(local->ReadAt(reader, 5, 5, buffer, &got));
    EXPECT_EQ(0, memcmp(buffer, "56789", 5));
    // The rows build on each other and must stay in order. Origin 7 is unknown and counts from the
    // start, giving 4; the next row moves 2 on from there to 6; -2 from the end of 22 bytes gives
    // 20.
    struct SeekCase
    {
        int64_t offset;
        int origin;
        uint64_t position;
    } seeks[] = { { 3, 0, 3 }, { 4, 7, 4 }, { 2, kFileSeekCurrent, 6 }, { -2, kFileSeekEnd, 20 }, { 0, kFileSeekBegin, 0 } };
    for (const SeekCase& s : seeks)
    {
        EXPECT_TRUE(local->Seek(reader, s.offset, s.origin));
        EXPECT_EQ(s.position, local->Position(reader)) << "origin " << s.origin;
    }
    local->Seek(reader, 22, kFileSeekBegin);
    EXPECT_FALSE(local->Read(reader, 4, buffer, &got)) << "a read at the end answers false";
    EXPECT_EQ(0u, got);
    // The end of the file is told apart from a real failure by the error: the read answers false
    // with zero bytes, but no error is set.
    EXPECT_EQ(kFileSystemErrorNone, reader.error);
    local->Close(reader);

    FileSystemEntry other(path.c_str());
    EXPECT_TRUE(local->Open(other, 4, 0)) << "an unknown permission opens nothing and succeeds";
    // No handle was created, so this entry needs no Close.
    EXPECT_EQ(NULL, other.handlerData);
}

TEST(LocalFileSystem, SetLengthMakesTheFileExactlyThatLong)
{
    ScratchFolder folder;
    std::string path = folder / "length.bin";
    WriteWholeFile(path, std::string(50, 'q'));
    FileSystemEntry entry(path.c_str());
    LocalFileSystemHandler* local = GetFileSystem().GetLocalHandler();
    ASSERT_TRUE(local->Open(entry, kFilePermissionReadWrite, 0));
    // The position stays below the smallest length used, 8, so it lies inside the file after every
    // resize.
    local->Seek(entry, 7, kFileSeekBegin);
    // From 50 bytes the file first grows to 100, then shrinks twice, which exercises both
    // directions on one open entry.
    const uint64_t lengths[] = { 100, 20, 8 };
    for (uint64_t length : lengths)
    {
        EXPECT_TRUE(local->SetLength(entry, length));
        EXPECT_EQ(length, local->Size(entry));
        EXPECT_EQ(7u, local->Position(entry)) << "the position is kept";
    }
    local->Close(entry);
    // The first 8 bytes must still be the original ones after growing and shrinking.
    EXPECT_EQ(std::string(8, 'q'), ReadWholeFile(path));
}

TEST(LocalFileSystem, WritersExcludeOtherOpenersAndReadersShare)
{
    ScratchFolder folder;
    std::string path = folder / "shared.bin";
    WriteWholeFile(path, "content");
    LocalFileSystemHandler* local = GetFileSystem().GetLocalHandler();

    FileSystemEntry readerA(path.c_str()), readerB(path.c_str()), writer(path.c_str());
    ASSERT_TRUE(local->Open(readerA, kFilePermissionRead, 0));
    EXPECT_TRUE(local->Open(readerB, kFilePermissionRead, 0));
    // Asking to write is enough to be refused while readers are open, and the entry says why.
    EXPECT_FALSE(local->Open(writer, kFilePermissionReadWrite, 0));
    EXPECT_EQ(kFileSystemErrorAccessDenied, writer.error);
    // Readers alone already make the file count as locked; both have to close before the answer
    // changes.
    EXPECT_TRUE(IsFileLocked(path.c_str()));
    local->Close(readerA);
    local->Close(readerB);
    EXPECT_FALSE(IsFileLocked(path.c_str()));

    // Append counts as writing, so even a plain reader is turned away until it closes.
    ASSERT_TRUE(local->Open(writer, kFilePermissionAppend, 0));
    EXPECT_EQ(7u, local->Position(writer)) << "append opens at the end";
    FileSystemEntry lateReader(path.c_str());
    EXPECT_FALSE(local->Open(lateReader, kFilePermissionRead, 0));
    local->Close(writer);
}

TEST(LocalFileSystem, LockHoldsTheFileWithoutLosingItsContent)
{
    ScratchFolder folder;
    std::string path = folder / "__lock";
    WriteWholeFile(path, "keep me");
    FileSystemEntry entry(path.c_str());
    FileAccessor holder;
    // Locking opens the file into the accessor, which holds it from then on. The unlock below
    // therefore goes through the accessor's entry and not through this one.
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
    EXPECT_TRUE(IsFileLocked(path.c_str()));
    FileSystemEntry other(path.c_str());
    // An exclusive lock keeps readers out as well.
    EXPECT_FALSE(other.handler->Open(other, kFilePermissionRead, 0));
    EXPECT_TRUE(holder.GetEntry().handler->Lock(holder.GetEntry(), kFileUnlock));
    EXPECT_FALSE(IsFileLocked(path.c_str()));
    EXPECT_EQ("keep me", ReadWholeFile(path));
}

TEST(LocalFileSystem, CreatesCopiesMovesAndDeletes)
{
    ScratchFolder folder;
    FileSystemEntry file((folder / "a.txt").c_str());
    EXPECT_TRUE(file.CreateFile());
    EXPECT_FALSE(file.CreateFile()) << "CreateFile fails on an existing file";
    WriteWholeFile(folder / "a.txt", "alpha");

    FileSystemEntry copy((folder / "b.txt").c_str());
    EXPECT_TRUE(file.handler->Copy(file, copy));
    EXPECT_EQ("alpha", ReadWholeFile(folder / "b.txt"));
    // Copy and Move differ on an existing destination: Copy refuses it, while Move below
    // overwrites "old" with "alpha".
    EXPECT_FALSE(file.handler->Copy(file, copy)) << "Copy onto an existing file fails";

    WriteWholeFile(folder / "c.txt", "old");
    FileSystemEntry target((folder / "c.txt").c_str());
    EXPECT_TRUE(copy.handler->Move(copy, target)) << "Move replaces the destination";
    EXPECT_EQ("alpha", ReadWholeFile(folder / "c.txt"));
    EXPECT_FALSE(copy.Exists());

    FileSystemEntry directory((folder / "dir").c_str());
    EXPECT_TRUE(directory.CreateDirectory());
    EXPECT_TRUE(directory.CreateDirectory()) << "an existing directory counts as created";
    FileSystemEntry nested((folder / "missing/inner").c_str());
    EXPECT_FALSE(nested.CreateDirectory()) << "parents are not created";
    EXPECT_EQ(kFileSystemErrorNotFound, nested.error);
    // Puts a file inside so that the non-recursive Delete meets a directory that is not empty and
    // has to fail.
    WriteWholeFile(folder / "dir/x", "x");
    EXPECT_FALSE(directory.Delete(false));
    EXPECT_TRUE(directory.Delete(true));
    EXPECT_FALSE(directory.Exists());
    EXPECT_TRUE(target.handler->MoveToTrash(target));
    EXPECT_FALSE(target.Exists());
    EXPECT_FALSE(target.handler->MoveToTrash(target)) << "nothing to move";
}

TEST(LocalFileSystem, MoveAcrossDevicesFailsWithCode10)
{
    // /dev/shm is a tmpfs of its own on this platform; skip where it is not.
    struct stat tmpInfo, shmInfo;
    // Two paths with the same st_dev lie on one device, where a rename would simply work and there
    // would be nothing to check.
    if (stat("/tmp", &tmpInfo) != 0 || stat("/dev/shm", &shmInfo) != 0 || tmpInfo.st_dev == shmInfo.st_dev)
        GTEST_SKIP() << "no second device to move to";
    ScratchFolder folder;
    WriteWholeFile(folder / "source", "data");
    FileSystemEntry source((folder / "source").c_str());
    // The process id keeps test runs that share /dev/shm from using the same name.
    std::string targetPath = "/dev/shm/qorva_files_move_target_" + std::to_string(getpid());
    FileSystemEntry target(targetPath.c_str());
    EXPECT_FALSE(source.handler->Move(source, target));
    // The error is recorded on the source entry. The source must also survive, so the move does
    // not end in a half-finished transfer.
    EXPECT_EQ(kFileSystemErrorDifferentDevice, source.error);
    EXPECT_TRUE(source.Exists());
}

TEST(LocalFileSystem, EnumerateAppliesTheFilterFlags)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "visible.txt", "");
    WriteWholeFile(folder / ".hidden", "");
    WriteWholeFile(folder / "CVS", "");
    WriteWholeFile(folder / "backup~", "");
    WriteWholeFile(folder / "cache.TMP", "");
    // The directory has to exist before inner.txt is written into it below.
    FileSystemEntry((folder / "sub").c_str()).CreateDirectory();
    FileSystemEntry((folder / ".hiddendir").c_str()).CreateDirectory();
    WriteWholeFile(folder / "sub/inner.txt", "");

    struct Case
    {
        // The bits leave entries out, and the rows show which: 0x08 drops visible files and 0x02
        // hidden ones, so 0x0A leaves just directories. 0x04 drops hidden directories and 0x10
        // visible ones. 0x20 removes the dot names, "CVS" and "backup~", and 0x40 removes
        // "cache.TMP" despite its capitals.
        uint32_t filter;
        bool recursive;
        // inner.txt appears only in the recursive row with 0x20; the recursive row with 0x0A
        // reaches it too but drops it as a file.
        std::set<std::string> names;
    } cases[] = {
        { 0, false, { "visible.txt", ".hidden", "CVS", "backup~", "cache.TMP", "sub", ".hiddendir" } },
        { 0x0A, false, { "sub", ".hiddendir" } },
        { 0x08, false, { ".hidden", "sub", ".hiddendir" } },
        { 0x02 | 0x04, false, { "visible.txt", "CVS", "backup~", "cache.TMP", "sub" } },
        { 0x10, false, { "visible.txt", ".hidden", "CVS", "backup~", "cache.TMP", ".hiddendir" } },
        { 0x20, false, { "visible.txt", "cache.TMP", "sub" } },
        { 0x40, false, { "visible.txt", ".hidden", "CVS", "backup~", "sub", ".hiddendir" } },
        { 0x0A, true, { "sub", ".hiddendir" } },
        { 0x20, true, { "visible.txt", "cache.TMP", "sub", "inner.txt" } },
    };
    for (const Case& c : cases)
    {
        FileEntryInfoList list;
        ASSERT_TRUE(GetFileSystem().EnumeratePath(folder.Path().c_str(), list, c.recursive, c.filter));
        EXPECT_EQ(c.names, Names(list)) << "filter " << c.filter << (c.recursive ? " recursive" : "");
    }
    FileEntryInfoList list;
    // A folder that does not exist is a failure, not an empty listing.
    EXPECT_FALSE(GetFileSystem().EnumeratePath((folder / "nothing").c_str(), list, false, 0));
}

TEST(LocalFileSystem, RecursiveListingDoesNotFollowALinkCycle)
{
    ScratchFolder folder;
    FileSystemEntry((folder / "a").c_str()).CreateDirectory();
    // The link inside "a" points back at the scratch folder, so following it would yield
    // a/loop/a/loop and so on without end.
    ASSERT_EQ(0, symlink(folder.Path().c_str(), (folder / "a/loop").c_str()));
    FileEntryInfoList list;
    ASSERT_TRUE(GetFileSystem().EnumeratePath(folder.Path().c_str(), list, true, 0));
    // Exactly "a" and the link itself. The assertion also guards the index 1 used next.
    ASSERT_EQ(2u, list.size());
    // The listing order is not fixed, so the link is picked by its flag; if neither entry had it,
    // the next check would fail.
    const FileEntryInfo& link = list[0].isSymbolicLink ? list[0] : list[1];
    EXPECT_TRUE(link.isSymbolicLink);
    // The link is reported with both flags, the directory one describing what it points to.
    EXPECT_TRUE(link.isDirectory);
}
