// Opening bundle archives written by the engine's own archive creator: random access or
// conversion, the CRC against zlib's through Python, the mismatch text, offsets, and the result
// codes with their messages and logging.
#include "AssetBundles/AssetBundleLoadOperation.h"
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Set only while a LogCapture exists; at other times CaptureLog drops what it receives.
std::vector<std::string>* gLogLines = nullptr;

void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLogLines != nullptr)
        gLogLines->push_back(message.c_str());
}

// Captures log lines for as long as it lives. Only one may exist at a time: a second would
// redirect the global sink, and its destructor would end the capture for both.
struct LogCapture
{
    std::vector<std::string> lines;
    LogCapture()
    {
        // The global points into this object, so it must not be copied or moved while capturing.
        gLogLines = &lines;
        SetLogMessageListener(CaptureLog);
    }
    ~LogCapture()
    {
        SetLogMessageListener(nullptr);
        gLogLines = nullptr;
    }
};

std::string TempPath(const char* name) { return testing::TempDir() + "bundle_" + std::to_string(getpid()) + "_" + name; }

// Member contents: bytes that compress, but not to nothing.
std::string Content(size_t size, uint32_t seed)
{
    // The same size and seed give the same bytes on each run, which lets the archive and the
    // separate CRC stream be built from equal data.
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        // Each seventh byte is the top eight bits of the generator's state, the rest follow a
        // 13-letter cycle: index 0 is noise, 1 is 'b', 12 is 'm', 13 is 'a' and 14 is noise again.
        // The unsigned multiplication may wrap.
        bytes[i] = static_cast<char>((i % 7 == 0) ? (state >> 24) : ('a' + i % 13));
    }
    return bytes;
}

struct Member
{
    std::string path;
    std::string content;
    uint32_t flags;
};

// The 220000 bytes exceed one default chunk of 131072, and the first member ends inside the second
// chunk. The empty member covers a node of size 0, which must still be counted.
std::vector<Member> BundleMembers()
{
    return {{"CAB-0011aabb", Content(150000, 1), kNodeSerializedFile},
            {"CAB-0011aabb.resS", Content(70000, 2), 0},
            {"CAB-0011aabb.resource", std::string(), 0}};
}

// Stops at the first step that fails and returns false. For the members above the node offsets
// come to 0, 150000 and 220000.
bool WriteArchive(const std::string& path, const std::vector<Member>& members, int compression, uint64_t chunkSize = 131072)
{
    ArchiveStorageCreator creator;
    if (!creator.Begin(path.c_str(), true))
        return false;
    if (!creator.BeginChunkedBlocks(compression, 1, chunkSize))
        return false;
    uint64_t offset = 0;
    for (const Member& member : members)
    {
        if (!creator.AddData(member.content.data(), member.content.size()) ||
            !creator.AddNode(member.path.c_str(), member.flags, offset, member.content.size()))
            return false;
        offset += member.content.size();
    }
    // The creator's own CRC is not passed on, so the tests compare against a value computed
    // independently of the engine.
    uint32_t crc = 0;
    return creator.Finish(&crc);
}

// zlib's CRC-32 of the members' data stream, through Python.
uint32_t ZlibCRC(const std::vector<Member>& members)
{
    const std::string data = TempPath("stream.bin");
    {
        // The inner block closes the stream, which flushes it to disk before Python opens the
        // file.
        std::ofstream out(data, std::ios::binary);
        for (const Member& member : members)
            out << member.content;
    }
    const std::string result = TempPath("crc.txt");
    const std::string command = std::string(QORVA_PYTHON3) + " -c \"import sys,zlib; open(sys.argv[2],'w').write(str(zlib.crc32(open(sys.argv[1],'rb').read())))\" " +
                                data + " " + result;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(result);
    // Stays 0 if the script wrote no result. The first test asserts that the CRC isn't 0, so a
    // failed run can't pass as a valid checksum there.
    uint64_t crc = 0;
    in >> crc;
    std::remove(data.c_str());
    std::remove(result.c_str());
    return static_cast<uint32_t>(crc);
}

// Lower case without prefix or leading zeros, as the mismatch text prints it: 0x0000ab12 becomes
// "ab12".
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

// An operation that was opened or created but never completed takes two releases here, unlike the
// completed ones of the integration tests, which take one.
void Free(AssetBundleLoadOperation* operation)
{
    operation->Release();
    operation->Release();
}
}  // namespace

TEST(AssetBundleLoading, RandomAccessArchivesPassTheirZlibCRCAndRefuseAWrongOne)
{
    const std::vector<Member> members = BundleMembers();
    const uint32_t crc = ZlibCRC(members);
    // An expected CRC of 0 switches the check off, so with a 0 here the good case would prove
    // nothing.
    ASSERT_NE(crc, 0u);
    struct Kind
    {
        const char* name;
        int compression;
        uint64_t chunkSize;
    };
    // Blocks of 16 KB make the CRC pass cross block ends inside its 32 KB pieces.
    const Kind kinds[] = {{"stored", kCompressionNone, 131072}, {"lz4", kCompressionLz4, 131072}, {"lz4_small_blocks", kCompressionLz4, 16384}};
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        const std::string path = TempPath(kind.name);
        ASSERT_TRUE(WriteArchive(path, members, kind.compression, kind.chunkSize));

        AssetBundleLoadOperation* good = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(path.c_str()));
        good->SetExpectedCRC(crc);
        EXPECT_EQ(good->OpenArchive(path.c_str(), 0), 0);
        ASSERT_NE(good->GetArchive(), nullptr);
        EXPECT_EQ(good->GetResult(), 0u);
        // Opening alone doesn't finish the operation: a good archive leaves it with result 0 and
        // still to be integrated.
        EXPECT_FALSE(good->IsDone());
        EXPECT_EQ(good->GetArchive()->GetNodes().size(), 3u);
        Free(good);

        // Created after the good operation, so that the lines counted below belong to the failing
        // one.
        LogCapture log;
        AssetBundleLoadOperation* bad = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(path.c_str()));
        // XOR with a constant other than 0 always gives a value different from the right CRC.
        bad->SetExpectedCRC(crc ^ 0x00F0F001u);
        EXPECT_EQ(bad->OpenArchive(path.c_str(), 0), -1);
        EXPECT_EQ(bad->GetArchive(), nullptr);
        EXPECT_EQ(bad->GetResult(), 2u);
        EXPECT_TRUE(bad->IsDone());
        // A mismatch found while opening records this detailed text in place of the general "has
        // invalid crc!" message for code 2.
        const std::string expected = "CRC Mismatch. Provided " + Hex(crc ^ 0x00F0F001u) + ", calculated " + Hex(crc) +
                                     " from data. Will not load AssetBundle '" + path + "'";
        EXPECT_EQ(bad->GetErrorMessage(), expected.c_str());
        EXPECT_TRUE(log.lines.empty()) << "logged only at integration";
        bad->LogError();
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(expected), std::string::npos);
        Free(bad);

        AssetBundleLoadOperation* unchecked = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(path.c_str()));
        EXPECT_EQ(unchecked->OpenArchive(path.c_str(), 0), 0) << "CRC 0 skips the check";
        Free(unchecked);
        std::remove(path.c_str());
    }
}

TEST(AssetBundleLoading, ArchiveAtAnOffsetInsideAFile)
{
    const std::vector<Member> members = BundleMembers();
    const std::string archive = TempPath("inner");
    ASSERT_TRUE(WriteArchive(archive, members, kCompressionLz4));
    std::ifstream in(archive, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string outer = TempPath("outer");
    {
        std::ofstream out(outer, std::ios::binary);
        // The archive starts at byte 4113, an odd offset, so reading can't depend on alignment.
        // The prefix isn't part of the archive's data, which is why the CRC of the members alone
        // still matches.
        out << std::string(4096 + 17, 'x') << bytes.str();
    }
    AssetBundleLoadOperation* operation = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(outer.c_str()));
    operation->SetExpectedCRC(ZlibCRC(members));
    EXPECT_EQ(operation->OpenArchive(outer.c_str(), 4096 + 17), 0);
    EXPECT_EQ(operation->GetResult(), 0u);
    Free(operation);
    std::remove(archive.c_str());
    std::remove(outer.c_str());
}

TEST(AssetBundleLoading, MissingFilesAndNonArchivesRecordNoResult)
{
    LogCapture log;
    const std::string missing = TempPath("missing");
    AssetBundleLoadOperation* none = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(missing.c_str()));
    EXPECT_EQ(none->OpenArchive(missing.c_str(), 0), -1);
    // The failure shows only in the return value of -1. A caller that looked at GetResult alone
    // would take this for success.
    EXPECT_EQ(none->GetResult(), 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Unable to open archive file: " + missing), std::string::npos);
    none->LogError();
    EXPECT_EQ(log.lines.size(), 1u) << "nothing recorded, nothing logged";
    Free(none);

    const std::string text = TempPath("text");
    {
        std::ofstream out(text, std::ios::binary);
        out << "not an archive at all, just a few words of text";
    }
    AssetBundleLoadOperation* plain = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr(text.c_str()));
    // With an expected CRC set, the result still stays 0 and not 2: the file is turned down as an
    // archive before there is any data to check.
    plain->SetExpectedCRC(5);
    EXPECT_EQ(plain->OpenArchive(text.c_str(), 0), -1);
    EXPECT_EQ(plain->GetResult(), 0u);
    EXPECT_EQ(plain->GetArchive(), nullptr);
    Free(plain);
    std::remove(text.c_str());
}

TEST(AssetBundleLoading, ResultMessagesAndTheFirstFailureWins)
{
    // No file is opened here; the name given to the constructor is all the messages need.
    AssetBundleLoadOperation* operation = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr("Memory"));
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""},
        {1, "Cancelled loading AssetBundle 'Memory'."},
        {2, "AssetBundle 'Memory' has invalid crc!"},
        {3, "Failed to initialize cache for the AssetBundle 'Memory'."},
        {4, "The 'Memory' file is not a valid AssetBundle."},
        {5, "The AssetBundle 'Memory' can't be loaded because it doesn't have serialized data."},
        {6, "The AssetBundle 'Memory' can't be loaded because it was not built with the right version or build target."},
        {7, "The AssetBundle 'Memory' can't be loaded because another AssetBundle with the same files is already loaded."},
        {8, "Failed to read data for the AssetBundle 'Memory'."},
        {9, "Failed to decompress data for the AssetBundle 'Memory'."},
        {10, "The AssetBundle 'Memory' can't be loaded because of internal error."},
    };
    // Asking for the message of a code doesn't record that code, so the operation still has no
    // result when the steps below begin.
    for (const auto& c : cases)
        EXPECT_EQ(operation->GetResultMessage(c.first), c.second) << c.first;

    LogCapture log;
    // Recording 0 neither finishes the operation nor blocks a later failure, as the 9 that follows
    // is accepted.
    operation->SetResult(0);
    EXPECT_FALSE(operation->IsDone());
    operation->SetResult(9);
    // Both the code and the text of the second failure are ignored, so the message stays that of
    // 9.
    operation->SetResult(2, "later text");
    EXPECT_EQ(operation->GetResult(), 9u);
    EXPECT_EQ(operation->GetErrorMessage(), "Failed to decompress data for the AssetBundle 'Memory'.");
    operation->LogError();
    EXPECT_EQ(log.lines.size(), 1u);
    Free(operation);

    AssetBundleLoadOperation* cancelled = QORVA_NEW(AssetBundleLoadOperation, kMemLoadingOperation)(QorvaStr("Memory"));
    cancelled->SetResult(1);
    // A cancel finishes the operation like any failure and differs only in that LogError stays
    // silent.
    EXPECT_TRUE(cancelled->IsDone());
    cancelled->LogError();
    EXPECT_EQ(log.lines.size(), 1u) << "a cancel is never logged";
    // SetCompatibilityChecks was never called, so this is the value an operation starts with.
    EXPECT_EQ(cancelled->GetCompatibilityChecks(), 3u);
    Free(cancelled);
}
