// The archive redirect and the converter that rewrites arriving archives.
#include "ArchiveTestSupport.h"
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/Archive/ArchiveStorageConverter.h"
#include "Files/FileSystem/File.h"

namespace
{
// Begins the conversion into `path` when the header is ready, as the bundle cache does.
class CacheListener : public ArchiveConverterListener
{
public:
    CacheListener(std::string path, int type) : m_Path(std::move(path)), m_Type(type) {}
    bool OnHeaderReady(ArchiveStorageConverter* converter, ArchiveStorageReader*) override
    {
        ++headerCalls;
        return converter->Begin(m_Path.c_str(), m_Type, 131072);
    }
    // Takes its readings inside the callback, because progress and node count at this moment
    // cannot be recovered later. The counters have no lock; the threaded runs read them only after
    // Finish.
    bool OnDirectoryReady(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) override
    {
        ++directoryCalls;
        progressAtDirectory = converter->GetProgress();
        nodes = reader->GetNodes().size();
        return true;
    }
    int headerCalls = 0, directoryCalls = 0;
    size_t nodes = 0;
    // Starts below zero so that a check for progress above zero also fails when the callback never
    // ran.
    float progressAtDirectory = -1;

private:
    std::string m_Path;
    int m_Type;
};

// Feeds the bytes in pieces; answers the last Feed result.
int FeedInPieces(ArchiveStorageConverter& converter, const std::string& bytes, size_t piece)
{
    int result = 0;
    // Stops at the first negative result, which is a refusal. The last piece may be short: 25000
    // bytes in pieces of 10000 go in as 10000, 10000 and 5000.
    for (size_t at = 0; at < bytes.size() && result >= 0; at += piece)
        result = converter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    return result;
}

// Opens the written archive with a reader of its own and checks block flags, node count and every
// member's bytes, so the result does not depend on what the converter reports. A failed ASSERT
// leaves only this helper; the calling test goes on.
void ExpectArchiveHolds(const std::string& path, const std::vector<TestMember>& members, int blockType)
{
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->OpenArchive(path.c_str(), 0));
    for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
    {
        EXPECT_EQ(0, block.flags & kBlockStreamed);
        int type = block.flags & kBlockCompressionTypeMask;
        // A block stored without compression passes whatever type was asked for, so only a
        // different compression counts as an error.
        EXPECT_TRUE(type == blockType || type == kCompressionNone) << type;
    }
    // Equal counts, together with finding each member below, rule out extra nodes in the archive.
    ASSERT_EQ(members.size(), reader->GetNodes().size());
    for (const TestMember& member : members)
    {
        const ArchiveNode* found = NULL;
        for (const ArchiveNode& node : reader->GetNodes())
            if (node.path.c_str() == member.path)
                found = &node;
        ASSERT_TRUE(found) << member.path;
        std::string content;
        ASSERT_TRUE(ReadNode(*reader, *found, content));
        EXPECT_TRUE(member.content == content) << member.path;
    }
    reader->CloseFile();
    reader->Release();
}

// The expected content of legacy.qorvaweb: the first 40000 bytes of numbers.txt and a text of 50
// lines of 22 bytes, 1100 in all. Changing that data file means changing this list as well.
std::vector<TestMember> LegacyMembers()
{
    std::string readme;
    for (int i = 0; i < 50; ++i)
        readme += "legacy archive member\n";
    return { { "level0", ReadWholeFile(TestDataPath("numbers.txt")).substr(0, 40000), kNodeSerializedFile }, { "readme.txt", readme, 0 } };
}
}

TEST(ArchiveStorageConverter, CopiesAnArchiveWhoseBlocksAlreadyFitUnchanged)
{
    ScratchFolder folder;
    std::vector<TestMember> members = DefaultMembers();
    TestArchiveOptions options;
    options.throughTemporaryFile = true;
    ASSERT_TRUE(CreateTestArchive(folder / "incoming", members, options));
    std::string bytes = ReadWholeFile(folder / "incoming");

    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded ? "threaded" : "in Feed");
        // Each mode writes a file of its own, so the threaded run cannot pass on the output left
        // by the first.
        std::string output = folder / (threaded ? "copy-threaded" : "copy");
        CacheListener listener(output, kCompressionLz4);
        ArchiveStorageConverter converter(&listener, threaded);
        EXPECT_EQ(0u, converter.GetEstimatedArchiveSize());
        ASSERT_GE(FeedInPieces(converter, bytes, 10000), 0);
        // Starts at a value other than the expected 0, so the check below also proves that Finish
        // stored a result.
        uint32_t crc = 7;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_EQ(0u, crc);
        EXPECT_TRUE(converter.IsCopying());
        EXPECT_EQ(1, listener.headerCalls);
        EXPECT_EQ(1, listener.directoryCalls);
        EXPECT_EQ(1.0f, converter.GetProgress());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary archives.
        EXPECT_TRUE(bytes == ReadWholeFile(output)) << "copied unchanged";
    }
}

// Rewriting changes the block layout, so the output cannot be compared byte for byte as in a copy;
// it is opened again and compared member by member. The small pieces make the converter resume its
// work over many Feed calls.
TEST(ArchiveStorageConverter, RewritesALegacyWebArchiveIntoChunkedLz4Blocks)
{
    ScratchFolder folder;
    std::string bytes = ReadWholeFile(TestDataPath("legacy.qorvaweb"));
    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded ? "threaded" : "in Feed");
        std::string output = folder / (threaded ? "rewritten-threaded" : "rewritten");
        CacheListener listener(output, kCompressionLz4);
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_GE(FeedInPieces(converter, bytes, 300), 0);
        uint32_t crc = 7;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_EQ(0u, crc);
        EXPECT_TRUE(converter.IsRewriting());
        EXPECT_EQ(1, listener.directoryCalls);
        EXPECT_EQ(2u, listener.nodes);
        EXPECT_GT(listener.progressAtDirectory, 0.0f) << "the directory is known only after its bytes were converted";
        ASSERT_NE(nullptr, converter.GetNodes());
        ExpectArchiveHolds(output, LegacyMembers(), kCompressionLz4);
    }
}

// Separates the two answers of Feed that do not mean progress: 1 while more bytes are needed, and
// a negative value when the archive cannot be converted at all.
TEST(ArchiveStorageConverter, WaitsForTheWholeHeaderAndRefusesWhatItCannotConvert)
{
    ScratchFolder folder;
    CacheListener listener(folder / "out", kCompressionNone);
    {
        ArchiveStorageConverter converter(&listener, false);
        // The literal has 11 characters, and its terminating zero makes the twelfth byte.
        EXPECT_EQ(1, converter.Feed("QorvaFS\0\0\0\0", 12)) << "12 bytes are not enough to look at";
        EXPECT_EQ(0, listener.headerCalls);
    }
    {
        // The block table at the end: nothing opens before the whole archive is there.
        ASSERT_TRUE(CreateTestArchive(folder / "direct", DefaultMembers(), TestArchiveOptions()));
        std::string bytes = ReadWholeFile(folder / "direct");
        CacheListener direct(folder / "direct-out", kCompressionLz4);
        ArchiveStorageConverter converter(&direct, false);
        // Only the last byte is held back, the closest an incomplete archive can come to being
        // whole; the listener must still not be called.
        EXPECT_EQ(1, converter.Feed(bytes.data(), bytes.size() - 1));
        EXPECT_EQ(0, direct.headerCalls);
        uint32_t crc;
        EXPECT_FALSE(converter.Finish(&crc)) << "finished before the last byte arrived";
    }
    std::vector<TestMember> members = DefaultMembers();
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "indexed archive", MakeIndexedArchive(members, 5, 50000) },
        { "not an archive", std::string(40000, 'x') }, // arriving bytes are looked at in 32 KiB blocks
    };
    for (const Case& c : cases)
    {
        // A new converter for each case, so that one refusal cannot cause the next.
        ArchiveStorageConverter converter(&listener, false);
        EXPECT_LT(converter.Feed(c.bytes.data(), c.bytes.size()), 0) << c.what;
    }
}

// The compression the listener asks for does not force a rewrite: a raw archive is copied as it is
// even when LZ4 is the target.
TEST(ArchiveStorageConverter, CopiesARawLegacyArchiveForEitherTarget)
{
    ScratchFolder folder;
    std::string bytes = ReadWholeFile(TestDataPath("legacy.qorvaraw"));
    for (int type : { kCompressionNone, kCompressionLz4 })
    {
        std::string output = folder / ("raw" + std::to_string(type));
        CacheListener listener(output, type);
        ArchiveStorageConverter converter(&listener, false);
        // The result of feeding is not checked here; Finish and the comparison of the files
        // decide.
        FeedInPieces(converter, bytes, 5000);
        uint32_t crc;
        ASSERT_TRUE(converter.Finish(&crc)) << type;
        EXPECT_TRUE(converter.IsCopying()) << type;
        EXPECT_TRUE(bytes == ReadWholeFile(output)) << type;
    }
}

TEST(ArchiveRedirect, ServesMountedBundlesUnderItsPrefixAndLeavesWithTheLast)
{
    ScratchFolder folder;
    std::vector<TestMember> first = { { "CAB-first/data", "first bundle", kNodeSerializedFile } };
    std::vector<TestMember> second = { { "CAB-second/data", "second bundle", kNodeSerializedFile } };
    ASSERT_TRUE(CreateTestArchive(folder / "first", first, TestArchiveOptions()));
    ASSERT_TRUE(CreateTestArchive(folder / "second", second, TestArchiveOptions()));
    ArchiveStorageReader* a = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    ArchiveStorageReader* b = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, a->OpenArchive((folder / "first").c_str(), 0));
    ASSERT_EQ(0, b->OpenArchive((folder / "second").c_str(), 0));
    // Closing the file after the directory was read does not stop a mounted reader from serving
    // content, as the reads below show. The archives must therefore stay on disk while mounted.
    a->CloseFile();
    b->CloseFile();

    ArchiveRedirect& redirect = GetArchiveRedirect();
    // The redirect object already exists at this point, so it is mounting a reader, not creating
    // the object, that registers the prefix.
    EXPECT_STREQ("Local", GetFileSystem().FindHandler("archive:/CAB-first/data")->GetName()) << "nothing claims the prefix before a bundle loads";
    ASSERT_TRUE(redirect.MountReader(a));
    ASSERT_TRUE(redirect.MountReader(b));
    EXPECT_TRUE(redirect.IsRegistered());
    QorvaStr text;
    EXPECT_TRUE(ReadStringFromFile(&text, "archive:/CAB-first/data"));
    EXPECT_EQ("first bundle", text);
    EXPECT_TRUE(ReadStringFromFile(&text, "archive:/CAB-second/data"));
    EXPECT_EQ("second bundle", text);
    EXPECT_FALSE(IsFileOrDirectoryExisting("archive:/CAB-none/data"));

    // Redirected keys are looked up without the prefix and the slashes after it.
    std::string target = folder / "redirected.txt";
    WriteWholeFile(target, "on disk");
    ASSERT_TRUE(redirect.AddRedirect("CAB-first/moved", target.c_str()));
    EXPECT_FALSE(redirect.AddRedirect("<>", "x"));
    // Both spellings come down to the key "CAB-first/moved", the one given to AddRedirect.
    for (const char* path : { "archive:/CAB-first/moved", "archive:////CAB-first/moved" })
    {
        EXPECT_TRUE(ReadStringFromFile(&text, path)) << path;
        EXPECT_EQ("on disk", text) << path;
    }

    // The second reader and the redirect entry remain, so the prefix stays claimed while the first
    // bundle's nodes go.
    redirect.UnmountReader(a);
    EXPECT_TRUE(redirect.IsRegistered());
    EXPECT_FALSE(IsFileOrDirectoryExisting("archive:/CAB-first/data"));
    // The reference `redirect` is dead after this call, which is why a new one is fetched below.
    DestroyArchiveRedirect(); // the table is not empty, so only destruction takes it out
    EXPECT_STREQ("Local", GetFileSystem().FindHandler("archive:/CAB-second/data")->GetName());

    ArchiveRedirect& fresh = GetArchiveRedirect();
    // The second reader was still mounted when the old redirect was destroyed; the test's own
    // reference kept it alive, so it can be mounted again.
    ASSERT_TRUE(fresh.MountReader(b));
    EXPECT_TRUE(fresh.IsRegistered());
    fresh.UnmountReader(b);
    EXPECT_FALSE(fresh.IsRegistered()) << "the last archive left and the table is empty";
    DestroyArchiveRedirect();
    // The test gives up its references last, after no redirect can still use the readers.
    a->Release();
    b->Release();
}
