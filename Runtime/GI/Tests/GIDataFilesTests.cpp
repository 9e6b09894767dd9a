// GI data files: names, the windowed stream, the two engine formats and the folder fall-backs.
#include "GI/Enlighten/GIDataFiles.h"
#include "GI/Tests/GITestSupport.h"

#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Files/FileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

using gitest::Append;

namespace
{
// A fixed hash whose byte i is 0x3a + 7i, except byte 1, which is set to 0x07. That byte is below
// 0x10, so the name test also shows that its leading zero is kept in the hex text. Tests that need
// several files overwrite a late byte, so every name stays under the folder "3a".
Hash128 TestHash()
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = (uint8_t)(0x3a + i * 7);
    h.hashData.bytes[1] = 0x07;
    return h;
}

// A folder that lives as long as the object: the destructor removes the whole tree, even when an
// ASSERT leaves the test early. Put builds the file name with the same GetGIFilePath the readers
// are given hashes for, so the tests never spell out the layout.
struct TempFolder
{
    std::string path = gitest::MakeTempFolder();
    ~TempFolder() { gitest::RemoveTree(path); }
    void Put(const Hash128& hash, const char* extension, const std::vector<uint8_t>& bytes)
    {
        gitest::WriteBytes(path + "/" + GetGIFilePath(hash, extension).c_str(), bytes);
    }
};
}  // namespace

// The two digits are repeated, not moved: the folder is "3a" and the file name still starts with
// "3a07".
TEST(GIDataFiles, NamesAreTheHashUnderItsFirstTwoDigits)
{
    const QorvaStr name = GetGIFilePath(TestHash(), "vis");
    const QorvaStr hex = Hash128ToString(TestHash());
    EXPECT_EQ(hex.substr(0, 4), "3a07");
    EXPECT_EQ(name, "3a/" + hex + ".vis");
}

TEST(GIDataFiles, TheStreamReadsThroughAnAlignedWindowAndStraightAroundIt)
{
    TempFolder folder;
    std::vector<uint8_t> bytes(5000);
    // The term i >> 8 breaks the pattern's period of 256. Without it, byte 4096 + k would equal
    // byte k, and a read from the wrong block would still compare equal; with it the two differ by
    // 16.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i * 31 + (i >> 8));
    gitest::WriteBytes(folder.path + "/data.bin", bytes);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open((folder.path + "/data.bin").c_str(), kFilePermissionRead));
    GIFileStream stream(accessor);
    uint8_t buffer[1024];
    EXPECT_EQ(stream.Read(buffer, 4, 0), 0u);  // nothing asked, nothing changes
    EXPECT_EQ(stream.GetWindowLength(), 0u);
    // Read takes an element size and a count, and returns whole elements. Asking for 4 bytes at
    // position 0 loads the full first block of 4096.
    ASSERT_EQ(stream.Read(buffer, 4, 1), 1u);
    EXPECT_EQ(stream.GetWindowStart(), 0u);
    EXPECT_EQ(stream.GetWindowLength(), 4096u);
    // 10 bytes at 4090 cross the block boundary: read straight, the window stays.
    stream.SetPosition(4090);
    ASSERT_EQ(stream.Read(buffer, 1, 10), 10u);
    EXPECT_EQ(0, memcmp(buffer, &bytes[4090], 10));
    EXPECT_EQ(stream.GetWindowStart(), 0u);
    // The position moves past the 10 bytes although they did not come through the window.
    EXPECT_EQ(stream.GetPosition(), 4100u);
    // Exactly to the end from a short last block.
    stream.SetPosition(4200);
    // 8 x 100 bytes from 4200 end exactly at 5000. The block that holds 4200 starts at 4096, so
    // the window can only be 5000 - 4096 = 904 bytes long.
    ASSERT_EQ(stream.Read(buffer, 8, 100), 100u);
    EXPECT_EQ(0, memcmp(buffer, &bytes[4200], 800));
    EXPECT_EQ(stream.GetWindowStart(), 4096u);
    EXPECT_EQ(stream.GetWindowLength(), 904u);
    EXPECT_TRUE(stream.IsOk());
    // One byte more fails and clears ok for good.
    stream.SetPosition(4200);
    // A short read reports the 800 elements it got but leaves the position where it was, so the
    // stream is not at its end afterwards.
    EXPECT_EQ(stream.Read(buffer, 1, 801), 800u);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.GetPosition(), 4200u);
    EXPECT_FALSE(stream.IsEof());
    accessor.Close();
}

TEST(GIDataFiles, DilationIdMapsAndProbePositions)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        int32_t width, height, ids;
        bool ok;
    };
    // Two rows aim at the size check. -3 x -2 gives 6, which matches the six ids present, so the
    // sign has to be tested and not only the product. 65536 x 65536 is 2^32, which is 0 in 32 bits
    // and would pass for an empty map.
    const Case cases[] = {
        {"empty map", 0, 0, 0, true}, {"3 x 2 with 6 ids", 3, 2, 6, true}, {"3 x 2 with 5 ids", 3, 2, 5, false},
        {"negative sizes", -3, -2, 6, false}, {"huge product, few bytes", 65536, 65536, 4, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        Append(bytes, c.width);
        Append(bytes, c.height);
        for (int32_t i = 0; i < c.ids; ++i)
            Append(bytes, i * 3 + 1);
        Hash128 hash = TestHash();
        // The case's index becomes the last byte of the hash, so each case reads its own file.
        // This needs c to be a reference into the array.
        hash.hashData.bytes[15] = (uint8_t)(&c - cases);
        folder.Put(hash, "ecm", bytes);
        gitest::LogCapture log;
        DilationIdMap* map = nullptr;
        EXPECT_EQ(ReadDilationIdMapFile(map, folder.path.c_str(), hash), c.ok) << c.name;
        EXPECT_EQ(log.Count("Failed reading from: '"), c.ok ? 0u : 1u) << c.name;
        if (c.ok)
        {
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->width, c.width);
            if (c.ids > 0)
            {
                // Id i is written as 3i + 1, so the last of the six is 16.
                EXPECT_EQ(map->ids[5], 16);
            }
            else
            {
                // An empty map is a success with an object but no id array; users must test ids
                // before reading it.
                EXPECT_EQ(map->ids, nullptr);
            }
            ReleaseDilationIdMap(map);
        }
        else
        {
            EXPECT_EQ(map, nullptr) << c.name;
        }
    }

    struct PosCase
    {
        const char* name;
        uint32_t count;
        int records;
        bool ok;
    };
    // A record is four floats. The last row promises 0xFFFFFFFF records, close to 64 GiB, from a
    // file that holds one, so the count must be held against the file's size.
    const PosCase posCases[] = {{"none", 0, 0, true}, {"two", 2, 2, true}, {"two promised, one there", 2, 1, false},
                                {"a count past the file", 0xFFFFFFFFu, 1, false}};
    for (const PosCase& c : posCases)
    {
        std::vector<uint8_t> bytes;
        Append(bytes, c.count);
        for (int i = 0; i < c.records * 4; ++i)
            Append(bytes, (float)i);
        Hash128 hash = TestHash();
        hash.hashData.bytes[14] = (uint8_t)(0x80 + (&c - posCases));
        folder.Put(hash, "pos", bytes);
        ProbeSetPositions* positions = nullptr;
        EXPECT_EQ(ReadProbeSetPositionsFile(positions, folder.path.c_str(), hash), c.ok) << c.name;
        if (c.ok)
        {
            ASSERT_NE(positions, nullptr);
            ASSERT_EQ(positions->size(), c.count);
            if (c.count == 2)
            {
                // The floats count up from 0 through the file, so value 3 of record 1 is number 1
                // * 4 + 3 = 7.
                EXPECT_EQ((*positions)[1].values[3], 7.0f);
            }
            ReleaseProbeSetPositions(positions);
        }
    }
}

TEST(GIDataFiles, MissingFilesLogOnceAndArchiveFoldersFallBackToLightmaps)
{
    MemoryFileSystem archive("archive:/");
    ASSERT_TRUE(GetFileSystem().Mount(&archive));
    // Width 0 and height 0 make the smallest valid id map, eight bytes long.
    std::vector<uint8_t> bytes;
    Append(bytes, int32_t(0));
    Append(bytes, int32_t(0));
    const Hash128 hash = TestHash();
    const QorvaStr name = GetGIFilePath(hash, "ecm");
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.Open(("archive:/CAB-a/Lightmaps/" + name).c_str(), kFilePermissionWrite));
        writer.Write(bytes.size(), bytes.data());
        writer.Close();
    }
    {
        gitest::LogCapture log;
        DilationIdMap* map = nullptr;
        // The file exists only in the Lightmaps folder next to GI. The reader finds it there, and
        // the failed first attempt leaves no message.
        EXPECT_TRUE(ReadDilationIdMapFile(map, "archive:/CAB-a/GI/Forest", hash));
        ReleaseDilationIdMap(map);
        EXPECT_EQ(log.Size(), 0u);
    }
    {
        gitest::LogCapture log;
        DilationIdMap* map = nullptr;
        EXPECT_FALSE(ReadDilationIdMapFile(map, "archive:/CAB-b/GI/Forest", hash));
        // With neither folder holding the file there is still one message for both attempts, and
        // it names the hash path without the folder.
        EXPECT_EQ(log.Count(std::string("Failed opening GI file: '") + name.c_str() + "'."), 1u);
        EXPECT_EQ(log.Size(), 1u);
    }
    {
        // A relative folder is resolved against the current folder.
        TempFolder folder;
        folder.Put(hash, "ecm", bytes);
        // The current folder is shared by the whole process, so it is put back before the
        // temporary folder is removed and before other tests run.
        const QorvaStr before = GetFileSystem().GetCurrentDirectory();
        GetFileSystem().SetCurrentDirectory(folder.path.c_str());
        DilationIdMap* map = nullptr;
        EXPECT_TRUE(ReadDilationIdMapFile(map, ".", hash));
        ReleaseDilationIdMap(map);
        GetFileSystem().SetCurrentDirectory(before.c_str());
        gitest::LogCapture log;
        EXPECT_FALSE(ReadDilationIdMapFile(map, "no-such-gi-folder", hash));
        EXPECT_EQ(log.Count("Failed opening GI file"), 1u);
    }
    {
        FileSystemEntry entry(("archive:/CAB-a/Lightmaps/" + name).c_str());
        entry.Delete(false);
    }
    // The archive is a local object that the file system knows by pointer, so it is unmounted
    // before it goes out of scope.
    GetFileSystem().Unmount(&archive);
}
