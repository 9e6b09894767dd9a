// Memory buffers, memory streams and the memory file system.
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "FilesTestSupport.h"

#include <cstring>
#include <set>
#include <thread>

namespace
{
// An empty set can mean an empty folder or a failed listing, so ok carries the difference. The set
// also frees callers from depending on the order of the listing.
std::set<std::string> ListMemory(const char* path, bool recursive, bool& ok)
{
    FileEntryInfoList list;
    ok = GetFileSystem().EnumeratePath(path, list, recursive, 0);
    std::set<std::string> paths;
    for (const FileEntryInfo& info : list)
        paths.insert(info.path);
    return paths;
}

bool WriteMemoryFile(const char* path, const std::string& content)
{
    return WriteBytesToFile(content.data(), content.size(), path);
}

// Returns a marker text on failure, so a comparison with the expected content fails visibly
// instead of matching an empty string.
std::string ReadMemoryFile(const char* path)
{
    QorvaStr text;
    if (!ReadStringFromFile(&text, path))
        return "<unreadable>";
    return std::string(text.c_str(), text.size());
}

// A clean, mounted memory file system for one test.
struct MemoryFiles
{
    MemoryFiles() { GetFileSystem().GetMemoryFileSystem(); }
    // Sits in the destructor so that it also runs when a failed ASSERT leaves the test early;
    // otherwise files would leak into the next test.
    ~MemoryFiles() { ClearMemoryFiles(); }
};
}

TEST(BlockMemoryBuffer, ReadsZerosForBlocksNeverWrittenAndKeepsBytesOnShrink)
{
    BlockMemoryBuffer* buffer = QORVA_NEW(BlockMemoryBuffer, kMemFile)(kMemFile, 8192);
    std::string text = "written far away";
    // Writing 16 bytes at offset 20000 of a new buffer moves the length straight to 20016. The gap
    // before them must read as zeros.
    EXPECT_EQ(text.size(), buffer->WriteBytes(20000, text.size(), text.data()));
    EXPECT_EQ(20000 + text.size(), buffer->GetBufferLength());
    // Filled with 'x' so the zeros must come from the read itself. Its 20010 bytes end ten bytes
    // into the text, at "written fa".
    std::string out(20010, 'x');
    EXPECT_EQ(out.size(), buffer->ReadBytes(0, out.size(), &out[0]));
    EXPECT_TRUE(std::string(20000, 0) + "written fa" == out);

    std::string head = PatternBytes(300, 1);
    buffer->WriteBytes(0, head.size(), head.data());
    buffer->SetBufferLength(100);
    EXPECT_EQ(100u, buffer->GetBufferLength());
    std::string kept(200, 'x');
    EXPECT_EQ(100u, buffer->ReadBytes(0, kept.size(), &kept[0]));
    EXPECT_EQ(head.substr(0, 100), kept.substr(0, 100));
    // Bytes 100 to 199 held pattern data before the shrink. Growing again must not bring them
    // back.
    buffer->SetBufferLength(200);
    EXPECT_EQ(100u, buffer->ReadBytes(100, 100, &kept[0]));
    EXPECT_EQ(std::string(100, '\0'), kept.substr(0, 100)) << "bytes beyond a shrink come back as zeros";

    void* data = NULL;
    // The pointer stays in use until UnlockData, which takes the same pointer back and comes
    // before Release.
    ASSERT_TRUE(buffer->LockData(&data));
    EXPECT_EQ(0, memcmp(data, head.data(), 100));
    buffer->UnlockData(data);
    buffer->Release();
}

TEST(FlatMemoryBuffer, ANonOwningBufferCutsWritesToItsCapacity)
{
    char storage[16];
    // The final false leaves ownership of the storage with the caller, so the array must stay
    // alive while the buffer uses it.
    FlatMemoryBuffer* buffer = QORVA_NEW(FlatMemoryBuffer, kMemFile)(kMemFile, storage, sizeof(storage), false);
    std::string twenty(20, 'w');
    // A write that does not fit is cut, not refused: 16 of 20 bytes go in. At the capacity itself
    // the result is 0, so callers must compare the returned count with what they asked for.
    EXPECT_EQ(16u, buffer->WriteBytes(0, twenty.size(), twenty.data()));
    EXPECT_EQ(0u, buffer->WriteBytes(16, 4, "more"));
    EXPECT_EQ(std::string(16, 'w'), std::string(storage, 16));
    buffer->SetBufferLength(32); // must grow: takes its own copy
    EXPECT_EQ(4u, buffer->WriteBytes(16, 4, "more"));
    std::string out(20, '\0');
    EXPECT_EQ(20u, buffer->ReadBytes(0, 20, &out[0]));
    EXPECT_EQ(std::string(16, 'w') + "more", out);
    EXPECT_EQ(std::string(16, 'w'), std::string(storage, 16)) << "the caller's memory is untouched";
    buffer->Release();
}

TEST(MemoryFileStream, SeeksWithinTheLengthAndReadsZeroBytesAtTheEnd)
{
    // With NULL the stream supplies its own buffer, which GetBuffer later shares with two more
    // streams.
    MemoryFileStream stream(kMemFile, NULL, kFilePermissionReadWrite);
    uint64_t count = 0;
    std::string content = PatternBytes(100, 4);
    ASSERT_TRUE(stream.Write(content.size(), content.data(), &count));
    // The cases run in order on one stream of 100 bytes, so each starts where the last one ended.
    // An offset from the end counts backwards: 10 gives 90. From there 5 gives 95, and 6 more
    // would be 101, so that seek fails and the position stays. The unknown origin 9 acts like the
    // beginning.
    struct Case
    {
        int64_t offset;
        int origin;
        bool ok;
        uint64_t position;
    } cases[] = {
        { 100, kFileSeekBegin, true, 100 }, { 101, kFileSeekBegin, false, 100 }, { 10, kFileSeekEnd, true, 90 },
        { 5, kFileSeekCurrent, true, 95 }, { 6, kFileSeekCurrent, false, 95 }, { 3, 9, true, 3 }, { -1, kFileSeekBegin, false, 3 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ok, stream.Seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
        EXPECT_EQ(c.position, stream.Position());
    }
    char byte;
    EXPECT_TRUE(stream.ReadAt(100, 1, &byte, &count));
    EXPECT_EQ(0u, count) << "a read at the end answers true with nothing";

    // Permissions belong to the stream, not to the buffer: the same buffer refuses reads through
    // this one and changes through the next.
    MemoryFileStream writeOnly(kMemFile, stream.GetBuffer(), kFilePermissionWrite);
    EXPECT_FALSE(writeOnly.ReadAt(0, 1, &byte, &count));
    MemoryFileStream readOnly(kMemFile, stream.GetBuffer(), kFilePermissionRead);
    EXPECT_FALSE(readOnly.Write(1, "x", &count));
    EXPECT_FALSE(readOnly.SetLength(0));
    // Three streams are alive on the buffer, and each holds one reference.
    EXPECT_EQ(3, stream.GetBuffer()->GetReferenceCount());
}

TEST(StreamingMemoryBuffer, AReaderBlockedPastTheEndReturnsAfterAbortWithWhatItHad)
{
    StreamingMemoryBuffer* buffer = QORVA_NEW(StreamingMemoryBuffer, kMemFile)(kMemFile);
    // One whole block plus 100 bytes. The rest stays with the producer side because its block is
    // not full.
    std::string first = PatternBytes(StreamingMemoryBuffer::kBlockSize + 100, 8);
    buffer->WriteBytes(0, first.size(), first.data());
    EXPECT_EQ(StreamingMemoryBuffer::kBlockSize, buffer->GetBufferLength()) << "only whole blocks are handed over";

    // Asks for two blocks when one is available, so the reader has to wait for the second.
    std::string out(StreamingMemoryBuffer::kBlockSize * 2, '\0');
    uint64_t got = 0;
    std::thread reader([&] { got = buffer->ReadBytes(0, out.size(), &out[0]); });
    // Gives the reader time to take the first block and start waiting before Abort is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    buffer->Abort();
    reader.join();
    // Reading got is free of a race because the thread has been joined. The 100 bytes of the
    // unfinished block are not delivered, even after Abort.
    EXPECT_EQ(StreamingMemoryBuffer::kBlockSize, got);
    EXPECT_EQ(first.substr(0, got), out.substr(0, got));
    buffer->Release();
}

TEST(StreamingMemoryBuffer, TheProducerWaitsAtTheBlockLimitUntilTheConsumerReleases)
{
    StreamingMemoryBuffer* buffer = QORVA_NEW(StreamingMemoryBuffer, kMemFile)(kMemFile);
    buffer->SetUnlimitedBlocks(false);
    // The data spans more than six blocks, so with a limit of two the producer cannot finish until
    // the consumer frees some. Both settings are made before the thread starts.
    buffer->SetBlockLimit(2);
    const uint64_t block = StreamingMemoryBuffer::kBlockSize;
    std::string data = PatternBytes(block * 6 + 123, 12);
    std::thread producer([&] {
        buffer->WriteBytes(0, data.size(), data.data());
        // Marks the end of the data, so the last 123 bytes, which do not fill a block, can reach
        // the consumer.
        buffer->Finish();
    });
    std::string received;
    std::string chunk(5000, '\0');
    while (received.size() < data.size())
    {
        uint64_t got = buffer->ReadBytes(received.size(), chunk.size(), &chunk[0]);
        // Zero means that no more data will come; without the break the loop would spin forever on
        // a short stream.
        if (got == 0)
            break;
        received.append(chunk, 0, got);
        // Frees what has been copied out and lets the producer go on. Without it, the producer
        // would wait for space and the consumer for data. It is fine here because the consumer
        // does not read backwards.
        buffer->ReleaseBefore(received.size());
    }
    producer.join();
    EXPECT_EQ(data, received);
    buffer->Release();
}

TEST(MemoryFileSystem, NamesAreCaseInsensitiveAndNeedNoParentNode)
{
    MemoryFiles memory;
    ASSERT_TRUE(WriteMemoryFile("mem:/Folder/Sub/File.TXT", "content"));
    EXPECT_EQ("content", ReadMemoryFile("mem:/folder/sub/file.txt"));
    // Extra slashes after the prefix are ignored as well as the case.
    EXPECT_EQ("content", ReadMemoryFile("mem:///FOLDER/SUB/FILE.txt"));
    EXPECT_TRUE(IsFileCreated("mem:/folder/sub/file.txt"));
    EXPECT_FALSE(IsDirectoryCreated("mem:/folder/sub/file.txt"));
    // Starts as true, so the false below must have been set by the listing.
    bool ok = true;
    ListMemory("mem:/folder", false, ok);
    EXPECT_FALSE(ok) << "the parent has no node of its own";
    EXPECT_EQ(7u, GetFileLength("mem:/folder/sub/file.txt"));
}

TEST(MemoryFileSystem, AFileOpenForWritingCannotBeOpenedAgainUntilClosed)
{
    MemoryFiles memory;
    File first, second, reader;
    // Opening for writing creates the missing file, and the lock lasts until Close. Until then
    // even a reader is refused.
    ASSERT_TRUE(first.Open("mem:/log.txt", kFilePermissionWrite));
    EXPECT_TRUE(IsFileLocked("mem:/log.txt"));
    EXPECT_FALSE(second.Open("mem:/log.txt", kFilePermissionWrite));
    EXPECT_FALSE(reader.Open("mem:/log.txt", kFilePermissionRead));
    EXPECT_TRUE(first.Write("abc", 3));
    EXPECT_TRUE(first.Close());
    EXPECT_FALSE(IsFileLocked("mem:/log.txt"));
    ASSERT_TRUE(reader.Open("mem:/log.txt", kFilePermissionRead));
    ASSERT_TRUE(second.Open("mem:/log.txt", kFilePermissionAppend)) << "a file open for reading can be opened for writing";
    EXPECT_TRUE(second.Write("def", 3));
    second.Close();
    char text[8] = { 0 };
    // The reader was opened when the file held three bytes, yet it sees the three appended later.
    // The array is zero-filled, so the six bytes end in a terminator for the string comparison.
    EXPECT_EQ(6u, reader.Read(text, 8));
    EXPECT_STREQ("abcdef", text);
    EXPECT_FALSE(first.Open("mem:/log.txt", 9)) << "an unknown permission fails";
}

TEST(MemoryFileSystem, DeletesDirectoriesWithoutTouchingNamesakes)
{
    MemoryFiles memory;
    FileSystemEntry("mem:/d").CreateDirectory();
    WriteMemoryFile("mem:/d/x", "x");
    // In ASCII '-' sorts just before '/' and '0' just after it, so these names lie right beside
    // the children of the folder. A plain prefix match on "mem:/d" would delete them too.
    WriteMemoryFile("mem:/d-x", "dash");
    WriteMemoryFile("mem:/dx", "letter");
    FileSystemEntry("mem:/e").CreateDirectory();
    WriteMemoryFile("mem:/e0", "sibling");

    FileSystemEntry d("mem:/d");
    EXPECT_FALSE(d.Delete(false)) << "a directory with children needs the recursive flag";
    EXPECT_TRUE(IsFileCreated("mem:/d/x"));
    FileSystemEntry e("mem:/e");
    EXPECT_TRUE(e.Delete(false)) << "a sibling whose name begins with the same letters is no child";
    EXPECT_TRUE(d.Delete(true));
    EXPECT_FALSE(IsFileOrDirectoryExisting("mem:/d/x"));
    EXPECT_EQ("dash", ReadMemoryFile("mem:/d-x"));
    EXPECT_EQ("letter", ReadMemoryFile("mem:/dx"));
    EXPECT_EQ("sibling", ReadMemoryFile("mem:/e0"));
    FileSystemEntry root("mem:/");
    EXPECT_FALSE(root.Delete(true)) << "the root cannot be deleted";
}

TEST(MemoryFileSystem, ListsChildrenEvenWhenNamesakesSortBetween)
{
    MemoryFiles memory;
    FileSystemEntry("mem:/d").CreateDirectory();
    // The sorted order is d, d-x, d/x, d/x/y, d0. A scan from "d" that stopped at the first name
    // that is no child would end at d-x and miss d/x.
    WriteMemoryFile("mem:/d-x", "a name that sorts between d and d/");
    WriteMemoryFile("mem:/d/x", "child");
    WriteMemoryFile("mem:/d/x/y", "grandchild");
    WriteMemoryFile("mem:/d0", "digit");
    bool ok = false;
    EXPECT_EQ((std::set<std::string>{ "mem:/d/x" }), ListMemory("mem:/d", false, ok));
    EXPECT_TRUE(ok);
    // A trailing slash names the same folder, and the recursive flag adds the grandchild.
    EXPECT_EQ((std::set<std::string>{ "mem:/d/x", "mem:/d/x/y" }), ListMemory("mem:/d/", true, ok));
    EXPECT_EQ((std::set<std::string>{ "mem:/d", "mem:/d-x", "mem:/d0" }), ListMemory("mem:/", false, ok));
}

TEST(MemoryFileSystem, MovesFilesOntoFilesButNotDirectories)
{
    MemoryFiles memory;
    WriteMemoryFile("mem:/a", "new content");
    WriteMemoryFile("mem:/b", "old content");
    // An entry can be made for a path that does not exist yet, as with c and dir. Calling the
    // handler's Move directly tests it without the copying done by MoveFileOrDirectory.
    FileSystemEntry a("mem:/a"), b("mem:/b"), c("mem:/c"), dir("mem:/dir");
    ASSERT_TRUE(a.handler->Move(a, b));
    EXPECT_EQ("new content", ReadMemoryFile("mem:/b"));
    EXPECT_FALSE(a.Exists());
    EXPECT_FALSE(b.handler->Move(b, b)) << "onto itself";
    dir.CreateDirectory();
    EXPECT_FALSE(dir.handler->Move(dir, c)) << "directories are not moved";
    EXPECT_FALSE(b.handler->Move(b, dir)) << "nor replaced";
}

TEST(MemoryFileSystem, IsUnmountedWhenItsLastEntryIsDeletedAndMountedAgainOnRequest)
{
    // Starts from an empty, unmounted state, so that "mem:/only" is really the last entry when it
    // is deleted.
    ClearMemoryFiles();
    FileSystem& fileSystem = GetFileSystem();
    MemoryFileSystem* memory = fileSystem.GetMemoryFileSystem();
    EXPECT_TRUE(fileSystem.IsMounted(memory));
    WriteMemoryFile("mem:/only", "x");
    EXPECT_TRUE(DeleteFileOrDirectory("mem:/only"));
    EXPECT_FALSE(fileSystem.IsMounted(memory));
    // Once unmounted, a "mem:/" path falls through to the local disk handler. Code that uses such
    // paths must therefore call GetMemoryFileSystem first, which mounts the same object again.
    EXPECT_STREQ("Local", fileSystem.FindHandler("mem:/only")->GetName());
    EXPECT_EQ(memory, fileSystem.GetMemoryFileSystem());
    EXPECT_TRUE(fileSystem.IsMounted(memory));
    fileSystem.Unmount(memory);
}

TEST(MemoryFileSystem, SeveralThreadsReadOneFileThroughTheirOwnStreams)
{
    MemoryFiles memory;
    std::string content = PatternBytes(100000, 21);
    ASSERT_TRUE(WriteMemoryFile("mem:/shared.bin", content));
    std::vector<std::thread> threads;
    // Atomic because four threads may count at once. The check itself waits until they have been
    // joined.
    std::atomic<int> mismatches(0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each pass is a complete read of its own, so the threads overlap in opening and
            // closing the file as well as in reading it.
            for (int i = 0; i < 20; ++i)
                if (ReadMemoryFile("mem:/shared.bin") != content)
                    ++mismatches;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
}
