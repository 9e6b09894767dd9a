// The archive file system: nodes served by path, mounting and removing archives, listings, and
// the player data archive in front of the local disk.
#include "ArchiveTestSupport.h"
#include "Files/Archive/ArchiveFileSystem.h"
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/LocalFileSystemHandler.h"
#include "Foundation/Tests/OutputCapture.h"

#include <set>

namespace
{
// Binds the entry straight to the given archive, so the global file system plays no part. The set
// makes the order of the listing irrelevant, and a repeated path would go unnoticed. A listing
// that fails is a test failure here.
std::set<std::string> ListedPaths(ArchiveFileSystem& archive, const char* path, bool recursive, uint32_t filter = 0)
{
    FileSystemEntry entry;
    entry.SetPath(path);
    archive.BindEntry(entry);
    FileEntryInfoList list;
    EXPECT_TRUE(archive.Enumerate(entry, list, recursive, NULL, filter)) << path;
    std::set<std::string> paths;
    for (const FileEntryInfo& info : list)
        paths.insert(info.path);
    return paths;
}

// Answers a marker text when the node does not open, so one comparison covers both missing and
// wrong content.
std::string ReadThrough(ArchiveFileSystem& archive, const char* path)
{
    FileSystemEntry entry;
    entry.SetPath(path);
    archive.BindEntry(entry);
    if (!archive.Open(entry, kFilePermissionRead, 0))
        return "<not opened>";
    std::string content(archive.Size(entry), '\0');
    uint64_t got = 0;
    // An empty node has nothing to read; `got` stays 0 and the result is an empty string.
    if (!content.empty())
        archive.Read(entry, content.size(), &content[0], &got);
    archive.Close(entry);
    // Cut to the bytes really delivered, so a short read shows up as a difference instead of
    // trailing zeros.
    return content.substr(0, got);
}

// The names surround the directory "d" in character order: '-' comes before '/', and '0' and 'x'
// after it. Sorted, "d-x" stands between "d" and its children, and "d0" follows them directly, so
// a lookup by bare prefix or by neighbours would go wrong. "d/x" is a file that also has a child.
// The tag tells two archives with equal paths apart.
std::vector<TestMember> TreeMembers(const std::string& tag)
{
    return {
        { "d", "", kNodeDirectory },
        { "d-x", "sibling with a dash " + tag, 0 },
        { "d/x", "child " + tag, 0 },
        { "d/x/y", "grandchild " + tag, 0 },
        { "d0", "sibling with a digit " + tag, 0 },
        { "dx", "sibling with a letter " + tag, 0 },
        { "d/.hidden", "dot name " + tag, 0 },
    };
}
}

TEST(ArchiveFileSystem, ServesNodesByPathWithOrWithoutThePrefix)
{
    ScratchFolder folder;
    std::string archivePath = folder / "data.qorva3d";
    std::vector<TestMember> members = DefaultMembers();
    ASSERT_TRUE(CreateTestArchive(archivePath, members, TestArchiveOptions()));

    ArchiveFileSystem archive("/game/Demo_Data/");
    // The trailing separator of the prefix is dropped.
    EXPECT_EQ("/game/Demo_Data", archive.GetPrefix());
    ASSERT_TRUE(archive.MountArchive(archivePath.c_str(), ""));
    EXPECT_FALSE(archive.MountArchive(archivePath.c_str(), "")) << "the same path twice";
    EXPECT_EQ(members[0].content, ReadThrough(archive, "/game/Demo_Data/globalgamemanagers"));
    EXPECT_EQ(members[0].content, ReadThrough(archive, "globalgamemanagers"));
    EXPECT_EQ(members[2].content, ReadThrough(archive, "/game/Demo_Data/Resources/readme.txt"));
    EXPECT_EQ("<not opened>", ReadThrough(archive, "/game/Demo_Data/missing"));

    FileSystemEntry entry;
    entry.SetPath("/game/Demo_Data/level0");
    archive.BindEntry(entry);
    // Existence and size are answered before the entry is opened.
    EXPECT_TRUE(archive.Exists(entry));
    EXPECT_EQ(members[1].content.size(), archive.Size(entry));
    EXPECT_FALSE(archive.Open(entry, kFilePermissionWrite, 0)) << "archives are read only";
    EXPECT_FALSE(archive.Move(entry, entry));
    EXPECT_EQ(kFileSystemErrorNotSupported, entry.error);
    // The refused open for writing leaves the entry usable, so the same one opens for reading.
    ASSERT_TRUE(archive.Open(entry, kFilePermissionRead, 0));
    uint64_t size = members[1].content.size();
    EXPECT_FALSE(archive.Seek(entry, static_cast<int64_t>(size), kFileSeekBegin)) << "a seek to the node's size fails";
    // The offset from the end is positive and counts backwards: 10 leads to size - 10, and the
    // read below gets exactly the last ten bytes.
    EXPECT_TRUE(archive.Seek(entry, 10, kFileSeekEnd));
    EXPECT_EQ(size - 10, archive.Position(entry));
    char tail[10];
    uint64_t got = 0;
    EXPECT_TRUE(archive.Read(entry, sizeof(tail), tail, &got));
    EXPECT_EQ(members[1].content.substr(size - 10), std::string(tail, got));
    EXPECT_FALSE(archive.Write(entry, 1, "x", &got));
    EXPECT_TRUE(archive.Close(entry));
    // The first Close ended the open state, so a second one has nothing to close and fails.
    EXPECT_FALSE(archive.Close(entry));
}

TEST(ArchiveFileSystem, TheArchiveMountedLastWinsAndRemovingItRemovesThePath)
{
    ScratchFolder folder;
    ASSERT_TRUE(CreateTestArchive(folder / "first", TreeMembers("first"), TestArchiveOptions()));
    ASSERT_TRUE(CreateTestArchive(folder / "second", TreeMembers("second"), TestArchiveOptions()));
    ArchiveFileSystem archive("archive:");
    ArchiveStorageReader* first = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    ArchiveStorageReader* second = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, first->OpenArchive((folder / "first").c_str(), 0));
    ASSERT_EQ(0, second->OpenArchive((folder / "second").c_str(), 0));
    first->CloseFile();
    second->CloseFile();
    EXPECT_FALSE(archive.HasArchives());
    EXPECT_TRUE(archive.AddArchive(first));
    EXPECT_TRUE(archive.AddArchive(second));
    EXPECT_TRUE(archive.HasArchives());
    // Both archives hold "d/x"; the tag in the content shows which one answered.
    EXPECT_EQ("child second", ReadThrough(archive, "d/x"));
    EXPECT_TRUE(archive.RemoveArchive(second));
    EXPECT_EQ("<not opened>", ReadThrough(archive, "d/x")) << "gone until the first is mounted again";
    // Removing an archive that is already gone also succeeds, so the result does not tell whether
    // it was mounted.
    EXPECT_TRUE(archive.RemoveArchive(second));
    EXPECT_TRUE(archive.RemoveArchive(first));
    EXPECT_FALSE(archive.HasArchives());
    // Removal does not use up the test's own reference, which is released here.
    first->Release();
    second->Release();
}

TEST(ArchiveFileSystem, ListsTheChildrenOfADirectoryAndNotItsNamesakes)
{
    ScratchFolder folder;
    ASSERT_TRUE(CreateTestArchive(folder / "tree", TreeMembers("t"), TestArchiveOptions()));
    ArchiveFileSystem archive("/data");
    ASSERT_TRUE(archive.MountArchive((folder / "tree").c_str(), ""));

    // Only direct children: "d/x/y" lies one level deeper, and "d-x", "d0" and "dx" merely begin
    // with the same letter.
    EXPECT_EQ((std::set<std::string>{ "d/x", "d/.hidden" }), ListedPaths(archive, "d", false));
    // Listed paths keep the form of the request: asked with the prefix, they come back with it.
    EXPECT_EQ((std::set<std::string>{ "/data/d/x", "/data/d/x/y", "/data/d/.hidden" }), ListedPaths(archive, "/data/d/", true));
    // With this filter the name that begins with a dot is left out.
    EXPECT_EQ((std::set<std::string>{ "d/x" }), ListedPaths(archive, "d", false, 0x20));
    // The empty path stands for the root, and all seven members are listed, the directory "d"
    // among them.
    EXPECT_EQ(7u, ListedPaths(archive, "", true).size());

    FileSystemEntry implicit;
    implicit.SetPath("d/x/nothing");
    archive.BindEntry(implicit);
    FileEntryInfoList list;
    EXPECT_FALSE(archive.Enumerate(implicit, list, false, NULL, 0)) << "a directory without a node of its own";
}

// Walks one registry through a missing, a broken and a valid archive, then a second mount. The
// order matters: the failed mounts must leave the local handler as default before the valid one
// puts a chain in its place.
TEST(FileSystemDataArchive, ShadowsLooseFilesOfTheDataFolder)
{
    ScratchFolder folder;
    std::string dataFolder = folder / "Demo_Data";
    FileSystemEntry(dataFolder.c_str()).CreateDirectory();
    std::vector<TestMember> members = DefaultMembers();
    WriteWholeFile(dataFolder + "/globalgamemanagers", "loose file");
    WriteWholeFile(dataFolder + "/loose-only", "only on disk");

    FileSystem& fileSystem = GetFileSystem();
    // The registry is global, so a data archive left mounted by an earlier test would spoil the
    // steps below.
    ASSERT_EQ(NULL, fileSystem.GetDataArchiveHandler());
    {
        OutputCapture output;
        fileSystem.MountDataArchive(dataFolder.c_str(), (dataFolder + "/data.qorva3d").c_str());
        EXPECT_EQ("", output.Stop()) << "a missing data archive is normal";
    }
    ASSERT_EQ(static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()), fileSystem.GetDefaultHandler());

    WriteWholeFile(dataFolder + "/data.qorva3d", "not an archive at all");
    {
        OutputCapture output;
        fileSystem.MountDataArchive(dataFolder.c_str(), (dataFolder + "/data.qorva3d").c_str());
        EXPECT_NE(std::string::npos, output.Stop().find("Failed to install Player data archive: " + dataFolder + "/data.qorva3d!"));
    }
    ASSERT_EQ(static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()), fileSystem.GetDefaultHandler());

    // Replaces the broken file at the same path; the earlier failure does not prevent a later
    // mount.
    ASSERT_TRUE(CreateTestArchive(dataFolder + "/data.qorva3d", members, TestArchiveOptions()));
    fileSystem.MountDataArchive(dataFolder.c_str(), (dataFolder + "/data.qorva3d").c_str());
    ASSERT_NE(nullptr, fileSystem.GetDataArchiveHandler());
    EXPECT_STREQ("Chain", fileSystem.GetDefaultHandler()->GetName());
    {
        OutputCapture output;
        fileSystem.MountDataArchive(dataFolder.c_str(), (dataFolder + "/data.qorva3d").c_str());
        EXPECT_NE(std::string::npos, output.Stop().find("Player data archive is already mounted!"));
    }

    QorvaStr text;
    EXPECT_TRUE(ReadStringFromFile(&text, (dataFolder + "/globalgamemanagers").c_str()));
    // Built with an explicit size, since the content may hold zero bytes that would end a C string
    // early.
    EXPECT_TRUE(members[0].content == std::string(text.c_str(), text.size())) << "the archive's file, not the loose one";
    // The archive has no such node, so the chain goes on to the local disk.
    EXPECT_TRUE(ReadStringFromFile(&text, (dataFolder + "/loose-only").c_str()));
    EXPECT_EQ("only on disk", text);
    // Never written to the folder, so only the archive can make this file exist.
    EXPECT_TRUE(IsFileCreated((dataFolder + "/Resources/readme.txt").c_str()));
    EXPECT_EQ(members[1].content.size(), GetFileLength((dataFolder + "/level0").c_str()));

    // The data archive lives as long as the registry: the tests that follow get a fresh one.
    DestroyFileSystem();
}
