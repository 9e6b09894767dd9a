/*
 * Builds serialized files with the writer, puts them on disk as temporary files, and checks what
 * opening them reports: the result code, the logged messages, the object table and the ids. The
 * parameterized test reads every object back for each supported version, byte order and type tree
 * choice. Most of the other tests either patch bytes of a valid file at known offsets or vary the
 * write options, then compare the result with a table of cases. Log capture has to start before
 * the file is opened, since the messages come from opening. One test exercises the block cache
 * reader alone, against a known byte pattern.
 */
#include "Serialization/FileCacheReader.h"
#include "Serialization/SerializedFile.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/StreamedBinaryRead.h"
#include "TestSupport.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// A serialized file opened from a path, released at the end of the scope.
struct OpenedFile
{
    // Created before the constructor body runs, and released by the destructor whether or not
    // opening succeeded, so a test may return early from a failed assertion.
    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    int result = 0;
    OpenedFile(const std::string& path, uint32_t flags = 0, int64_t endLimit = -1)
    {
        result = file->InitializeRead(path.c_str(), NULL, 7168, flags, 0, endLimit);
    }
    ~OpenedFile() { file->Release(); }
};

struct FileCase
{
    int version;
    bool bigEndian;
    bool typeTrees;
};

// Gives failures a readable label: {7, true, false} becomes "version 7 big-endian without type
// trees".
std::string Describe(const FileCase& c)
{
    return "version " + std::to_string(c.version) + (c.bigEndian ? " big-endian" : " little-endian") +
           (c.typeTrees ? " with type trees" : " without type trees");
}

// Versions 2 to 6 give one case per byte order (10) and versions 7 to 17 give two (44), so 54
// cases in all.
std::vector<FileCase> AllSupportedFiles()
{
    std::vector<FileCase> cases;
    for (int version = 2; version <= 17; ++version)
        for (bool bigEndian : {false, true})
        {
            // Below 7 the engine version is not stored, so such files need type trees.
            cases.push_back({version, bigEndian, true});
            if (version >= 7)
                cases.push_back({version, bigEndian, false});
        }
    return cases;
}

class SerializedFileVersions : public ::testing::TestWithParam<FileCase> {};

// Writes three objects, checks the tables of the opened file, then reads each object's bytes
// through a separate cache reader and compares them with what was written.
TEST_P(SerializedFileVersions, FilesWrittenByTheWriterReadBack)
{
    const FileCase& c = GetParam();
    SCOPED_TRACE(Describe(c));
    SerializedFileWriteOptions options;
    options.version = c.version;
    options.bigEndian = c.bigEndian;
    options.typeTrees = c.typeTrees;
    SerializedFileWriter writer(options);
    // The middle sample keeps its default values, so an object with nothing filled in is
    // round-tripped as well.
    StreamSample samples[3] = {StreamSample::Filled(), StreamSample(), StreamSample::Filled()};
    samples[2].m_String = "third";
    samples[2].m_Ints.assign(1000, 7);  // crosses cache blocks
    // The ids leave gaps, which lets the test ask for the absent id 2, and the last one does not
    // fit in 16 bits.
    const int64_t ids[3] = {1, 5, 300000};
    // Two objects share class 21, so the class bitset must count two classes, not three.
    const int classIDs[3] = {21, 21, 48};
    for (int i = 0; i < 3; ++i)
        writer.AddObject(ids[i], classIDs[i], samples[i]);
    FileIdentifier external;
    external.pathName = "sharedassets0.assets";
    external.guid[2] = 7;
    external.type = 2;
    writer.AddExternal(external);
    // The script type is added, and later counted, only from version 11 on; both conditions have
    // to change together.
    if (c.version >= 11)
        writer.AddScriptType(LocalSerializedObjectIdentifier{1, 11500});
    TemporaryFile path("versions");
    ASSERT_TRUE(writer.WriteFile(path.Path().c_str()));

    LogCapture log;
    OpenedFile opened(path.Path());
    ASSERT_EQ(kSerializedFileReady, opened.result);
    EXPECT_EQ(0u, log.Count());
    SerializedFile& file = *opened.file;
    // Expecting a swap exactly for big-endian files assumes that the tests run on a little-endian
    // machine.
    EXPECT_EQ(c.bigEndian, file.ShouldSwapBytes());
    EXPECT_EQ(c.typeTrees, file.HasTypeTrees());
    // What a version does not store must come back as a fixed fallback: a build target of -2 below
    // version 8, and further down a zero guid word below version 5. The 19 comes from the writer's
    // default options, as the test sets no target.
    EXPECT_EQ(c.version >= 8 ? 19 : -2, file.GetBuildTarget());
    EXPECT_EQ(c.version >= 7 ? QorvaStr(GetQorvaEngineVersion()) : QorvaStr(), file.GetEngineVersion());
    ASSERT_EQ(3u, file.GetObjects().size());
    EXPECT_EQ(300000, file.GetHighestID());
    EXPECT_FALSE(file.IsAvailable(2));
    EXPECT_TRUE(file.GetClassBitset().test(48));
    EXPECT_EQ(2u, file.GetClassBitset().count());
    ASSERT_EQ(1u, file.GetExternalRefs().size());
    EXPECT_EQ("sharedassets0.assets", file.GetExternalRefs()[0].pathName);
    EXPECT_EQ(c.version >= 5 ? 7u : 0u, file.GetExternalRefs()[0].guid[2]);
    if (c.version >= 11)
    {
        ASSERT_EQ(1u, file.GetScriptTypes().size());
    }

    TypeTree built;
    GenerateTypeTreeOf(samples[0], built, 0);
    // Independent of the opened file, so the offsets in the object table have to be right as
    // positions from the start of the file, not just consistent within one reader.
    FileCacheReader reader(path.Path().c_str(), 7168);
    for (int i = 0; i < 3; ++i)
    {
        const SerializedObjectInfo* info = file.FindObject(ids[i]);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(classIDs[i], file.GetClassID(ids[i]));
        EXPECT_EQ(0u, info->byteStart % 4);
        const TypeTree* stored = file.GetTypeTree(ids[i]);
        if (c.typeTrees)
        {
            ASSERT_NE(nullptr, stored);
            // For version 3 the stored tree must differ from the one built from the sample; for
            // the other versions with trees the two must be equal.
            EXPECT_EQ(c.version != 3, TypeTreeIterator::Equal(built.Root(), stored->Root()));
        }
        else
            EXPECT_EQ(nullptr, stored);

        StreamSample back;
        size_t end;
        if (c.bigEndian)
        {
            StreamedBinaryRead<true> in;
            in.Init(0).BeginRead(&reader, info->byteStart, info->byteSize);
            in.TransferRoot(back);
            end = in.GetCachedReader().EndRead();
        }
        else
        {
            StreamedBinaryRead<false> in;
            in.Init(0).BeginRead(&reader, info->byteStart, info->byteSize);
            in.TransferRoot(back);
            end = in.GetCachedReader().EndRead();
        }
        // The read must consume exactly the object's bytes: an object at 24 with 100 bytes has to
        // end at 124. Equal values alone would not reveal a wrong size in the table.
        EXPECT_EQ(info->byteStart + info->byteSize, end);
        EXPECT_TRUE(back == samples[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllVersions, SerializedFileVersions, ::testing::ValuesIn(AllSupportedFiles()));

// Makes a valid file with one object in memory. It comes back by value, so callers can patch their
// bytes freely.
dynamic_array<uint8_t> WrittenFile(const SerializedFileWriteOptions& options, int classID = 21, int64_t localID = 1)
{
    SerializedFileWriter writer(options);
    StreamSample sample = StreamSample::Filled();
    writer.AddObject(localID, classID, sample);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.Write(bytes);
    return bytes;
}

// The header words are big-endian even when the rest of the file is little-endian. The value 18 is
// stored as 00 00 00 12 in hex. The caller must leave four bytes from at onwards, as nothing is
// checked here.
void PutBigEndian(dynamic_array<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 24);
    bytes[at + 1] = uint8_t(value >> 16);
    bytes[at + 2] = uint8_t(value >> 8);
    bytes[at + 3] = uint8_t(value);
}

// One damaged header: change edits the bytes of a freshly written valid file, result is what
// opening it must return, and what names the case in a failure.
struct HeaderCase
{
    const char* what;
    std::function<void(dynamic_array<uint8_t>&)> change;
    int result;
    const char* message;  // null: no message expected
};

// Every block the file's block cache hands out holds the file's own bytes, whatever the order of
// the locks: in order (the window grows to its largest), backwards, the same block again, random
// jumps with short runs, the short last block, and blocks past the end (empty).
TEST(FileCacheReader, EveryLockedBlockHoldsTheFilesBytesInAnyOrder)
{
    const size_t kBlock = 96;
    const size_t kBlocks = 1500;  // more than the largest window (128 KiB: 1365 blocks)
    // 1499 full blocks and 37 bytes make 143941 bytes. Block 1499 is the short one, and blocks
    // 1500 and 1501 lie past the end.
    const size_t kLength = kBlock * (kBlocks - 1) + 37;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(kLength);
    // i * 7 alone repeats every 256 bytes, so blocks 0 and 8 (offsets 0 and 768) would look the
    // same. Adding i / 251 makes them start with 0 and 3, and a block taken from the wrong offset
    // shows up.
    for (size_t i = 0; i < kLength; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    TemporaryFile file("blocks");
    file.Write(bytes);
    FileCacheReader reader(file.Path().c_str(), kBlock);
    ASSERT_TRUE(reader.IsOpen());
    std::vector<size_t> order;
    for (size_t block = 0; block < kBlocks + 2; ++block)
        order.push_back(block);
    // The test comes before the decrement, so the body sees 1501 down to 0 and the unsigned
    // counter ends the loop properly. Block 1501 is locked twice in a row where the two passes
    // meet.
    for (size_t block = kBlocks + 2; block-- > 0;)
        order.push_back(block);
    // A fixed seed, and mt19937 yields the same numbers with every standard library, so a failing
    // step can be reproduced.
    std::mt19937 random(96);
    for (int jump = 0; jump < 400; ++jump)
    {
        const size_t block = random() % (kBlocks + 2);
        const size_t run = random() % 4;
        // Makes one to four locks per jump, each either the next block of the run or the jump's
        // own block again: block 10 with run 3 may give 10, 11, 10, 13. The highest block reached
        // is 1504, also past the end.
        for (size_t i = 0; i <= run; ++i)
            order.push_back(block + (random() % 2 == 0 ? i : 0));
    }
    for (size_t step = 0; step < order.size(); ++step)
    {
        const size_t block = order[step];
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        reader.LockBlock(block, start, end);
        const size_t begin = block * kBlock;
        // The comparison comes first because kLength - begin would wrap for a block past the end.
        // Block 1499 begins at 143904 and expects 37 bytes; block 1500 begins at 144000 and
        // expects none.
        const size_t expected = begin < kLength ? std::min(kBlock, kLength - begin) : 0;
        ASSERT_EQ(static_cast<size_t>(end - start), expected) << "block " << block << " at step " << step;
        // For an empty block the expected pointer falls back to the start of the array, so no
        // pointer beyond the array is formed.
        ASSERT_EQ(0, std::memcmp(start, bytes.data() + (begin < kLength ? begin : 0), expected)) << "block " << block << " at step " << step;
        // Unlocked before the next step, so the test holds one block at a time.
        reader.UnlockBlock(block);
    }
}

TEST(SerializedFileHeader, BadHeadersGiveTheirResults)
{
    SerializedFileWriteOptions options;
    // The patched offsets are 0 for the metadata size, 4 for the file size, 8 for the version, 12
    // for the data offset and byte 16 for the byte order, in a header of 20 bytes. With a file
    // size of 19, 19 - 20 in unsigned 32 bits is 0xFFFFFFFF, and a metadata size of 16 would pass
    // a check against it.
    const std::vector<HeaderCase> cases = {
        {"version 18 is newer", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 8, 18); }, kSerializedFileNewerVersion, nullptr},
        {"version 1000 is newer, metadata not read", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 8, 1000); PutBigEndian(b, 0, 0x7FFFFFFF); }, kSerializedFileNewerVersion, nullptr},
        {"version 1 is invalid", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 8, 1); }, kSerializedFileInvalid, nullptr},
        {"version 0 is invalid", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 8, 0); }, kSerializedFileInvalid, nullptr},
        {"metadata size 0xFFFFFFFF", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 0, 0xFFFFFFFF); }, kSerializedFileInvalid, nullptr},
        {"metadata larger than the file", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 0, 0x10000000); }, kSerializedFileInvalid, nullptr},
        {"file size past the end", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 4, static_cast<uint32_t>(b.size() + 1)); }, kSerializedFileInvalid, nullptr},
        {"file size 0", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 4, 0); }, kSerializedFileInvalid, nullptr},
        // Smaller than the header itself: the sizes checked against "file size - header" must
        // not wrap around (a small metadata size would then pass and be read).
        {"file size below the header", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 4, 19); PutBigEndian(b, 0, 16); }, kSerializedFileInvalid, nullptr},
        {"old file size below the header", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 8, 8); PutBigEndian(b, 4, 12); PutBigEndian(b, 0, 8); }, kSerializedFileInvalid, nullptr},
        {"data offset past the file", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 12, static_cast<uint32_t>(b.size() + 1)); }, kSerializedFileInvalid, nullptr},
        {"byte order 2", [](dynamic_array<uint8_t>& b) { b[16] = 2; }, kSerializedFileInvalid, nullptr},
        {"truncated below the header", [](dynamic_array<uint8_t>& b) { b.resize(19); }, kSerializedFileInvalid, nullptr},
        {"metadata cut short", [](dynamic_array<uint8_t>& b) { PutBigEndian(b, 0, 12); }, kSerializedFileInvalid, nullptr},
    };
    for (const HeaderCase& c : cases)
    {
        // Written anew for each case, so that the changes do not add up.
        dynamic_array<uint8_t> bytes = WrittenFile(options);
        c.change(bytes);
        TemporaryFile path("header");
        path.Write(bytes);
        LogCapture log;
        OpenedFile opened(path.Path());
        EXPECT_EQ(c.result, opened.result) << c.what;
        // A bad header is refused silently: the result code is the only report.
        EXPECT_EQ(0u, log.Count()) << c.what;
    }
}

// Finds the object table entry of the only object in a version-17 file and returns its offset.
size_t ObjectEntryOffset(const dynamic_array<uint8_t>& bytes, int64_t localID)
{
    // Compares the id in the machine's own byte order at every fourth offset after the 20-byte
    // header, and the first match wins. The id must therefore be a pattern that does not occur
    // earlier in the file, which is why callers pick large, distinctive ids. Zero means not found
    // and cannot be a real match, as the scan starts at 20.
    for (size_t at = 20; at + 8 <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, &localID, 8) == 0)
            return at;
    return 0;
}

// Patches the object's table entry, where the 8-byte id is followed by the start at +8 and the
// size at +12.
TEST(SerializedFileMetadata, ObjectRangesAreCheckedAgainstTheFile)
{
    SerializedFileWriteOptions options;
    const int64_t localID = 0x123456789ALL;
    struct Case { const char* what; int64_t sizeDelta; uint32_t start; int result; };
    dynamic_array<uint8_t> original = WrittenFile(options, 21, localID);
    const size_t entry = ObjectEntryOffset(original, localID);
    ASSERT_NE(0u, entry);
    uint32_t start, size;
    std::memcpy(&start, original.data() + entry + 8, 4);
    std::memcpy(&size, original.data() + entry + 12, 4);
    // Assembled byte by byte because the header is big-endian, while the entry fields above are
    // copied in the machine's order.
    uint32_t dataOffset = (uint32_t(original[12]) << 24) | (uint32_t(original[13]) << 16) | (uint32_t(original[14]) << 8) | original[15];
    // The stored start counts from the data offset, so this is the room from the object's first
    // byte to the end of the file. With 1000 bytes, data at 600 and start 0 it is 400: a size of
    // 380 may grow by 20, and 21 is refused.
    const uint32_t toEnd = static_cast<uint32_t>(original.size()) - dataOffset - start;
    const Case cases[] = {
        {"ends exactly at the file end", toEnd - size, start, kSerializedFileReady},
        {"ends one byte past the file end", toEnd - size + 1, start, kSerializedFileInvalid},
        {"start plus size wraps around 32 bits", 0, 0xFFFFFFF0u, kSerializedFileInvalid},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = original;
        // The wrap-around case keeps the size and moves only the start: in 32 bits, 0xFFFFFFF0 +
        // 0x40 would be 0x30 and seem to lie inside the file.
        const uint32_t newSize = static_cast<uint32_t>(size + c.sizeDelta);
        std::memcpy(bytes.data() + entry + 8, &c.start, 4);
        std::memcpy(bytes.data() + entry + 12, &newSize, 4);
        TemporaryFile path("range");
        path.Write(bytes);
        LogCapture log;
        OpenedFile opened(path.Path());
        EXPECT_EQ(c.result, opened.result) << c.what;
        EXPECT_EQ(0u, log.Count()) << c.what;
    }
}

TEST(SerializedFileMetadata, EngineVersionBuildTargetAndClassIDChecks)
{
    // A case with a message expects exactly one log entry, containing that text; a null message
    // expects an empty log.
    struct Case
    {
        const char* what;
        SerializedFileWriteOptions options;
        uint32_t flags;
        int classID;
        int result;
        const char* message;
    };
    // The next three options copy this one, so the missing type trees and the foreign engine
    // version have to be set before the copies are made.
    SerializedFileWriteOptions otherVersion;
    otherVersion.typeTrees = false;
    otherVersion.engineVersion = "1.2.3";
    // Differs from the next options only in the tag after the line break: 2 is accepted and 3
    // refused, although neither engine version is the current one.
    SerializedFileWriteOptions compatible = otherVersion;
    compatible.engineVersion = "9.9.9\n2";
    SerializedFileWriteOptions incompatible = otherVersion;
    incompatible.engineVersion = "9.9.9\n3";
    // Keeps the foreign version "1.2.3" but stores type trees, which is enough for the file to
    // open.
    SerializedFileWriteOptions withTrees = otherVersion;
    withTrees.typeTrees = true;
    SerializedFileWriteOptions badTarget;
    badTarget.buildTarget = 99;
    // Default options, so that only the class id 70000, too large for 16 bits, can cause the
    // refusal.
    SerializedFileWriteOptions current;
    const Case cases[] = {
        {"other engine version without trees", otherVersion, 0, 21, kSerializedFileInvalid,
         "Invalid serialized file version. File: \""},
        {"other engine version, built-in resources", otherVersion, kTransferBuiltinResources, 21, kSerializedFileReady, nullptr},
        {"compatibility tag after a line break", compatible, 0, 21, kSerializedFileReady, nullptr},
        {"other compatibility tag", incompatible, 0, 21, kSerializedFileInvalid, "Expected version: "},
        {"other engine version with type trees", withTrees, 0, 21, kSerializedFileReady, nullptr},
        {"build target 99", badTarget, 0, 21, kSerializedFileInvalid,
         "File's Build target is: 99\n"},
        {"32-bit class id", current, 0, 70000, kSerializedFileInvalid, "uses new 32-bit ClassIDs and cannot be loaded"},
    };
    for (const Case& c : cases)
    {
        TemporaryFile path("metadata");
        path.Write(WrittenFile(c.options, c.classID));
        LogCapture log;
        OpenedFile opened(path.Path(), c.flags);
        EXPECT_EQ(c.result, opened.result) << c.what;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1u, log.Count()) << c.what;
            EXPECT_EQ(1u, log.CountContaining(c.message)) << c.what;
        }
        else
            EXPECT_EQ(0u, log.Count()) << c.what;
    }
}

TEST(SerializedFileMetadata, TypeTreePresenceFollowsTheVersionRules)
{
    // Version 13 with has-type-trees set and no types keeps it; version 12 with no types has none.
    struct Case { int version; bool expected; };
    const Case cases[] = {{13, true}, {12, false}};
    for (const Case& c : cases)
    {
        SerializedFileWriteOptions options;
        options.version = c.version;
        options.typeTrees = true;
        // No object is added, so the file has no types; it must still open as ready.
        SerializedFileWriter writer(options);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        writer.Write(bytes);
        TemporaryFile path("presence");
        path.Write(bytes);
        OpenedFile opened(path.Path());
        ASSERT_EQ(kSerializedFileReady, opened.result);
        EXPECT_EQ(c.expected, opened.file->HasTypeTrees()) << c.version;
    }
}

TEST(SerializedFileMetadata, OldFilesKeepMetadataAtTheEndAndCountFromTheFileStart)
{
    SerializedFileWriteOptions options;
    options.version = 8;
    dynamic_array<uint8_t> bytes = WrittenFile(options);
    // In version 8 the four bytes that hold the data offset in newer headers are zero here; the
    // combined value is zero only if each of them is.
    EXPECT_EQ(0, bytes[12] | bytes[13] | bytes[14] | bytes[15]);
    TemporaryFile path("old");
    path.Write(bytes);
    OpenedFile opened(path.Path());
    ASSERT_EQ(kSerializedFileReady, opened.result);
    // With no data offset to add, the start is a plain position in the file, and the object's data
    // comes ahead of the metadata.
    EXPECT_EQ(24u, opened.file->FindObject(1)->byteStart);
}

TEST(SerializedFileMetadata, ClassIDFixes)
{
    // Class 114 turns into 218 only when the script id is 12000 and the external matches; 11999 or
    // another path leaves it alone. The classes 241, 243, 245 and 1012 are replaced without a
    // matching external, and 21 shows that other ids stay as stored.
    struct Case { int stored; int64_t scriptID; FileIdentifier external; int expected; };
    FileIdentifier byGUID;
    // The guid and the path are tried separately: this external has the guid with an unrelated
    // path, the next has the path with its guid left at the default. Either one must be enough.
    byGUID.guid[2] = 14;
    byGUID.pathName = "elsewhere";
    FileIdentifier byPath;
    byPath.pathName = "library/qorva default resources";
    FileIdentifier other;
    other.pathName = "library/other";
    const Case cases[] = {
        {114, 12000, byGUID, 218}, {114, 12000, byPath, 218}, {114, 12000, other, 114}, {114, 11999, byPath, 114},
        {241, 0, other, 240}, {243, 0, other, 273}, {245, 0, other, 272}, {1012, 0, other, 1011}, {21, 0, other, 21}};
    for (const Case& c : cases)
    {
        SerializedFileWriteOptions options;
        options.version = 16;
        SerializedFileWriter writer(options);
        StreamSample sample;
        writer.AddObject(1, c.stored, sample, 0);
        // The script reference and the external work together: the same id 12000 gives 218 or 114
        // depending on which external is added below.
        writer.AddScriptType(LocalSerializedObjectIdentifier{1, c.scriptID});
        writer.AddExternal(c.external);
        TemporaryFile path("fixes");
        ASSERT_TRUE(writer.WriteFile(path.Path().c_str()));
        OpenedFile opened(path.Path());
        ASSERT_EQ(kSerializedFileReady, opened.result);
        EXPECT_EQ(c.expected, opened.file->GetClassID(1)) << c.stored << " " << c.scriptID;
    }
}

struct OldBehaviour
{
    DECLARE_SERIALIZE(MonoBehaviour)
    int32_t m_Enabled = 1;
    uint8_t m_Flag = 0;
    int32_t scriptFile = 0;
    int32_t scriptID = 0;
    int32_t m_After = 5;
};
template<class TransferFunction>
void OldBehaviour::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_Flag);
    transfer.Align();
    transfer.BeginMetaGroup("m_Script");
    transfer.Transfer(scriptFile, "m_ScriptFile");
    transfer.EndMetaGroup();
    TRANSFER(m_After);
}

// Two 32-bit ids that the test fills as {file, path}, so the order of the members matters: {1,
// 500} must come back as the script identifier {1, 500}.
struct ScriptRef
{
    DECLARE_SERIALIZE(PPtr<MonoScript>)
    int32_t m_FileID = 0;
    int32_t m_PathID = 0;
};
template<class TransferFunction>
void ScriptRef::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_FileID);
    TRANSFER(m_PathID);
}

// A behaviour with only fixed-size fields ahead of m_Script, so the reference sits at the same
// offset in every object. The string, whose size varies, has to stay behind it.
struct OldScriptBehaviour
{
    DECLARE_SERIALIZE(MonoBehaviour)
    int32_t m_Enabled = 1;
    uint8_t m_Flag = 0;
    ScriptRef m_Script;
    QorvaStr m_Name = "n";
};
template<class TransferFunction>
void OldScriptBehaviour::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields. Align follows the single flag
    // byte so that the script reference starts on an aligned offset.
    TRANSFER(m_Enabled);
    TRANSFER(m_Flag);
    transfer.Align();
    TRANSFER(m_Script);
    TRANSFER(m_Name);
}

// No script type is added to the writer, so the list checked here can only come from the objects'
// own bytes. Both byte orders are tried because those bytes have to be swapped in one of them.
TEST(SerializedFileMetadata, OldFilesDeriveScriptReferencesFromObjectData)
{
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriteOptions options;
        options.version = 9;
        options.bigEndian = bigEndian;
        SerializedFileWriter writer(options);
        OldScriptBehaviour a, b, c;
        a.m_Script = {1, 500};
        b.m_Script = {0, 7};
        c.m_Script = {1, 500};
        writer.AddObject(1, 114, a);
        writer.AddObject(2, 114, b);
        writer.AddObject(3, 114, c);
        TemporaryFile path("scripts");
        ASSERT_TRUE(writer.WriteFile(path.Path().c_str()));
        OpenedFile opened(path.Path());
        ASSERT_EQ(kSerializedFileReady, opened.result);
        const auto& scripts = opened.file->GetScriptTypes();
        // Three objects with two distinct references give two entries in order of first use;
        // object 3 repeats the reference of object 1 and adds none.
        ASSERT_EQ(2u, scripts.size());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((LocalSerializedObjectIdentifier{1, 500}), scripts[0]);
        EXPECT_EQ((LocalSerializedObjectIdentifier{0, 7}), scripts[1]);
        int classID, label;
        LocalSerializedObjectIdentifier script;
        // Object 3 must still lead to the shared first entry, which shows that the repeated
        // reference was linked and not just dropped.
        ASSERT_TRUE(opened.file->GetProduceData(3, classID, script, label));
        EXPECT_EQ((LocalSerializedObjectIdentifier{1, 500}), script);
        EXPECT_EQ(kMemBaseObject, label);
    }
    // A behaviour whose tree has a variable-size field before "m_Script" cannot be resolved.
    SerializedFileWriteOptions options;
    options.version = 9;
    SerializedFileWriter writer(options);
    StreamSample variable;
    writer.AddObject(1, 114, variable);
    TemporaryFile path("noscript");
    ASSERT_TRUE(writer.WriteFile(path.Path().c_str()));
    LogCapture log;
    OpenedFile opened(path.Path());
    EXPECT_EQ(kSerializedFileInvalid, opened.result);
    EXPECT_EQ(1u, log.CountContaining("Script extraction failure"));
}

TEST(SerializedFileMetadata, ObjectTablesOutOfOrderAreRefused)
{
    SerializedFileWriteOptions options;
    SerializedFileWriter writer(options);
    StreamSample sample;
    // Distinctive values, so that the scan for the second id cannot stop at unrelated bytes.
    const int64_t first = 0x1111111111LL, second = 0x2222222222LL;
    writer.AddObject(first, 21, sample);
    writer.AddObject(second, 21, sample);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.Write(bytes);
    const size_t entry = ObjectEntryOffset(bytes, second);
    ASSERT_NE(0u, entry);
    // Gives the second entry the id of the first, so the table holds 0x1111111111 twice. Ids must
    // strictly increase: a repeated id is refused just like a smaller one.
    std::memcpy(bytes.data() + entry, &first, 8);
    TemporaryFile path("order");
    path.Write(bytes);
    OpenedFile opened(path.Path());
    EXPECT_EQ(kSerializedFileInvalid, opened.result);
}
}
