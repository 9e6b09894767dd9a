/*
 * Checks crunch decoding at two levels: the context calls, which unpack one mip level at a time,
 * and DecrunchTextureData, which turns a whole file into one block of DXT data. Both are compared
 * byte for byte with reference files named in a shared table. The later tests feed in mismatched
 * requests, shortened files and altered bytes, and count log entries to show that a failure is
 * reported once. Byte count and format are passed by reference and rewritten on success, so a
 * caller has to set the byte count to the input size again before every call.
 */
#include "Textures/Crunch/CrunchDecoder.h"
#include "Textures/CrunchTranscoding.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/Tests/CrunchFuzzing.h"

#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The reference files: .crn files made by the crunch tool and the DXT blocks its own transcoder
// produced for every level (see the README beside them).
std::string FixtureDir()
{
    // An environment variable that is set but empty counts as unset, and the folder in the source
    // tree is used.
    const char* env = std::getenv("QORVA_CRUNCH_FIXTURES");
    if (env != nullptr && *env != '\0')
        return env;
    return std::string(QORVA_SOURCE_DIR) + "/Runtime/Textures/Tests/Data/Crunch";
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they index into the result. Binary mode keeps the bytes free of newline translation.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The format is the plain DXT format expected after decoding; tests derive the crunched one from
// it. The level count is the full chain down to 1 × 1, as in 20 × 12: 20, 10, 5, 2, 1 gives 5.
struct Fixture
{
    const char* name;
    int width, height, levels;
    TextureFormat format;
};

// Chosen for their shapes: square, oblong, sides that are no power of two, and textures of a
// single block or less.
const Fixture kFixtures[] = {
    {"grad64_dxt1", 64, 64, 7, kTexFormatDXT1},       {"checker64a_dxt5", 64, 64, 7, kTexFormatDXT5},
    {"noise256_dxt5", 256, 256, 9, kTexFormatDXT5},   {"rect128x32_dxt5", 128, 32, 8, kTexFormatDXT5},
    {"npot20x12_dxt1", 20, 12, 5, kTexFormatDXT1},    {"pixel1_dxt1", 1, 1, 1, kTexFormatDXT1},
    {"pixel1_dxt5", 1, 1, 1, kTexFormatDXT5},         {"tiny4_dxt5", 4, 4, 1, kTexFormatDXT5},
};

TEST(CrunchDecoder, Crc16MatchesThePublishedCheckAndTheFileHeaders)
{
    EXPECT_EQ(0xD64E, CrnCrc16("123456789", 9));
    for (const Fixture& f : kFixtures)
    {
        const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/" + f.name + ".crn");
        // Stops the test when a file is missing or too short, before the header bytes are read.
        ASSERT_GT(crn.size(), 74u) << f.name;
        // Header fields are big-endian: the high byte comes first, so it is shifted by 8.
        const uint32_t headerSize = (crn[2] << 8) | crn[3];
        // The header checksum starts at byte 6, just behind itself, and so also covers the data
        // checksum at bytes 10 and 11. The data checksum covers everything after the header.
        EXPECT_EQ((crn[4] << 8) | crn[5], CrnCrc16(crn.data() + 6, headerSize - 6)) << f.name;
        EXPECT_EQ((crn[10] << 8) | crn[11], CrnCrc16(crn.data() + headerSize, uint32_t(crn.size()) - headerSize)) << f.name;
    }
}

TEST(CrunchDecoder, TextureInfo)
{
    const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/rect128x32_dxt5.crn");
    CrnTextureInfo info = {};
    EXPECT_FALSE(CrnGetTextureInfo(crn.data(), uint32_t(crn.size()), &info));  // structSize unset
    // The caller has to state the size of its structure before the call; the zeroed one above is
    // refused although the file is valid.
    info.structSize = sizeof(CrnTextureInfo);
    ASSERT_EQ(36u, info.structSize);
    ASSERT_TRUE(CrnGetTextureInfo(crn.data(), uint32_t(crn.size()), &info));
    EXPECT_EQ(128u, info.width);
    EXPECT_EQ(32u, info.height);
    EXPECT_EQ(8u, info.levels);
    EXPECT_EQ(1u, info.faces);
    EXPECT_EQ(16u, info.bytesPerBlock);
    EXPECT_EQ(uint32_t(kCrnFormatDXT5), info.format);
}

TEST(CrunchDecoder, EveryLevelOfEveryReferenceFileDecodesByteExact)
{
    for (const Fixture& f : kFixtures)
    {
        const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/" + f.name + ".crn");
        ASSERT_FALSE(crn.empty()) << f.name;
        // One context serves all levels of a file: begin once, unpack levels by index, then end it
        // to release it.
        CrnUnpackContext* context = CrnUnpackBegin(crn.data(), uint32_t(crn.size()));
        ASSERT_TRUE(CrnIsValidContext(context)) << f.name;
        const uint32_t blockBytes = f.format == kTexFormatDXT1 ? 8 : 16;
        for (int level = 0; level < f.levels; ++level)
        {
            const std::vector<uint8_t> expected =
                ReadFile(FixtureDir() + "/" + f.name + ".level" + std::to_string(level) + ".dxt");
            // Each level halves both sides and stops at 1. Level 6 of the 128 × 32 file is 2 × 1,
            // since 32 >> 6 would be 0.
            const int w = std::max(f.width >> level, 1), h = std::max(f.height >> level, 1);
            // Also catches a missing reference file, whose size would be 0.
            ASSERT_EQ(CalculateImageSize(w, h, f.format), expected.size()) << f.name << " level " << level;
            // Filled with a marker value, so that bytes the decoder leaves unwritten show up as a
            // difference.
            std::vector<uint8_t> out(expected.size(), 0xCD);
            void* destinations[1] = {out.data()};
            // The row pitch counts whole blocks, rounded up: a width of 5 takes (5 + 3) / 4 = 2
            // blocks, 16 bytes in DXT1.
            ASSERT_TRUE(CrnUnpackLevel(context, destinations, uint32_t(out.size()), uint32_t((w + 3) / 4) * blockBytes,
                                       uint32_t(level)))
                << f.name << " level " << level;
            EXPECT_EQ(expected, out) << f.name << " level " << level;
        }
        // A level the file lacks, or a destination one byte short, is refused.
        std::vector<uint8_t> out(CalculateImageSize(f.width, f.height, f.format));
        void* destinations[1] = {out.data()};
        const uint32_t pitch = uint32_t((f.width + 3) / 4) * blockBytes;
        // Levels count from 0, so the level count itself is the first index that does not exist.
        EXPECT_FALSE(CrnUnpackLevel(context, destinations, uint32_t(out.size()), pitch, uint32_t(f.levels)));
        EXPECT_FALSE(CrnUnpackLevel(context, destinations, uint32_t(out.size()) - 1, pitch, 0));
        // Refused calls leave the context intact, and it still has to be ended.
        EXPECT_TRUE(CrnUnpackEnd(context));
    }
}

TEST(CrunchDecoder, PixelWalkThrough)
{
    // The single 1 × 1 DXT1 block of the format description.
    const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/pixel1_dxt1.crn");
    ASSERT_EQ(141u, crn.size());
    CrnUnpackContext* context = CrnUnpackBegin(crn.data(), uint32_t(crn.size()));
    uint8_t block[8] = {};
    void* destinations[1] = {block};
    // Even a 1 × 1 texture fills one whole 4 × 4 block, so size and row pitch are both 8 bytes.
    ASSERT_TRUE(CrnUnpackLevel(context, destinations, 8, 8, 0));
    const uint8_t expected[8] = {0xc7, 0xcb, 0xe4, 0xb9, 0xaa, 0xaa, 0xaa, 0xaa};
    EXPECT_EQ(0, std::memcmp(expected, block, 8));
    EXPECT_TRUE(CrnUnpackEnd(context));
    // A null context is reported as invalid and cannot be ended, but neither call crashes.
    EXPECT_FALSE(CrnIsValidContext(nullptr));
    EXPECT_FALSE(CrnUnpackEnd(nullptr));
}

TEST(DecrunchTextureData, ReturnsTheFullChainOfEveryFixture)
{
    for (const Fixture& f : kFixtures)
    {
        const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/" + f.name + ".crn");
        // Goes in as the size of the file and comes back as the size of the DXT data.
        uint32_t bytes = uint32_t(crn.size());
        TextureFormat format = f.format == kTexFormatDXT1 ? kTexFormatDXT1Crunched : kTexFormatDXT5Crunched;
        uint8_t* data = DecrunchTextureData(crn.data(), bytes, format, f.levels, f.width, f.height, 1, kMemTexture);
        ASSERT_NE(nullptr, data) << f.name;
        EXPECT_EQ(f.format, format);
        EXPECT_EQ(CalculateFullMipMapSize(f.width, f.height, f.format), bytes);
        std::vector<uint8_t> expected;
        for (int level = 0; level < f.levels; ++level)
        {
            const std::vector<uint8_t> dxt = ReadFile(FixtureDir() + "/" + f.name + ".level" + std::to_string(level) + ".dxt");
            expected.insert(expected.end(), dxt.begin(), dxt.end());
        }
        // The levels lie back to back, largest first and without padding, so the joined reference
        // files must equal the buffer.
        EXPECT_EQ(expected, std::vector<uint8_t>(data, data + expected.size())) << f.name;
        // The caller owns the buffer and frees it with the same memory label it passed in.
        QORVA_FREE(kMemTexture, data);
    }
    // The 256 × 256 DXT5 chain with 9 levels is 87,408 bytes.
    const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/noise256_dxt5.crn");
    uint32_t bytes = uint32_t(crn.size());
    TextureFormat format = kTexFormatDXT5Crunched;
    uint8_t* data = DecrunchTextureData(crn.data(), bytes, format, 0, 256, 256, 1, kMemTexture);
    ASSERT_NE(nullptr, data);  // a mip count of 0 unpacks nothing
    // DXT5 takes 16 bytes per block: 65536 + 16384 + 4096 + 1024 + 256 + 64, then 16 for each of
    // the 4 × 4, 2 × 2 and 1 × 1 levels. The size covers the full chain even though no level was
    // requested, so only size and format are checked here.
    EXPECT_EQ(87408u, bytes);
    EXPECT_EQ(kTexFormatDXT5, format);
    QORVA_FREE(kMemTexture, data);
}

TEST(DecrunchTextureData, CubeMapFacesFollowEachOther)
{
    // The 1 × 1 DXT1 file made into a six-face file: every model has a single symbol coded as one
    // 0 bit, so the level stream of six faces is 32 zero bits (two chunk-encoding symbols, each face
    // one endpoint and four selectors); the layout queue carries over from face to face.
    std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/pixel1_dxt1.crn");
    // The edits below rely on this exact file. The 32 bits are 2 + 6 × 5 and take 4 bytes; one
    // face's stream takes 1 byte, so 3 zero bytes are added and 141 becomes 144. The checksums in
    // the header are not recomputed, so the test needs a decoder that accepts the edited file
    // without matching sums.
    ASSERT_EQ(141u, crn.size());
    crn[17] = 6;
    crn.resize(144, 0);
    crn[9] = 144;  // data size
    uint32_t bytes = uint32_t(crn.size());
    TextureFormat format = kTexFormatDXT1Crunched;
    uint8_t* data = DecrunchTextureData(crn.data(), bytes, format, 1, 1, 1, 6, kMemTexture);
    ASSERT_NE(nullptr, data);
    // Six faces of one 8-byte DXT1 block each.
    EXPECT_EQ(48u, bytes);
    const uint8_t block[8] = {0xc7, 0xcb, 0xe4, 0xb9, 0xaa, 0xaa, 0xaa, 0xaa};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(0, std::memcmp(block, data + face * 8, 8)) << face;
    QORVA_FREE(kMemTexture, data);
    // One byte short of the six faces' stream: the stream would run past its end.
    crn.resize(143);
    // The stated data size has to shrink with the file. That leaves 24 bits of stream where 32 are
    // needed, so the header still parses and the failure comes from the level.
    crn[9] = 143;
    LogEntryRecorder log;
    // The successful call above left the output size, 48, in this variable.
    bytes = uint32_t(crn.size());
    EXPECT_EQ(nullptr, DecrunchTextureData(crn.data(), bytes, format, 1, 1, 1, 6, kMemTexture));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Failed unpacking crunch mip level.", log.Entries()[0].first);
}

TEST(CrunchFuzzCorpus, EveryInputTranscodesOrFailsWithOneMessage)
{
    // The fuzz target's corpus through its probe: the reference files transcode, every other input
    // fails with exactly one error.
    const std::string folder = std::string(QORVA_SOURCE_DIR) + "/Runtime/Textures/Tests/Data/Fuzz/crunch";
    int inputs = 0, transcoded = 0;
    // The recorder is made anew for each input, so its count belongs to that input alone.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::vector<uint8_t> bytes = ReadFile(entry.path().string());
        LogEntryRecorder log;
        const bool ok = ProbeCrunchBytes(bytes.data(), bytes.size());
        // ProbeCrunchBytes rejects inputs above 16 MiB without logging anything, so a corpus file
        // must stay below that size to satisfy this count.
        EXPECT_EQ(ok ? 0u : 1u, log.Entries().size()) << entry.path();
        ++inputs;
        transcoded += ok;
    }
    // Without these minimums an empty folder would pass, as the loop would check nothing.
    EXPECT_GE(inputs, 8);
    EXPECT_GE(transcoded, 8);
}

struct Refusal
{
    int mipCount, width, height, imageCount;
    const char* message;
};

TEST(DecrunchTextureData, RefusesWhatTheFileDoesNotHold)
{
    const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/rect128x32_dxt5.crn");
    // The file is 128 × 32 with 8 levels and one face. Size and face count are compared with its
    // header before any unpacking, which gives the first message; too many levels are noticed only
    // when a missing one is unpacked.
    const Refusal cases[] = {
        {8, 128, 32, 6, "Failed getting crunch texture info."},   // not a cube map
        {8, 256, 32, 1, "Failed getting crunch texture info."},   // other width
        {8, 128, 64, 1, "Failed getting crunch texture info."},   // other height
        {8, 128, 32, 0, "Failed getting crunch texture info."},
        {9, 128, 32, 1, "Failed unpacking crunch mip level."},    // a level the file lacks
        {17, 128, 32, 1, "Failed unpacking crunch mip level."},
    };
    for (const Refusal& c : cases)
    {
        LogEntryRecorder log;
        uint32_t bytes = uint32_t(crn.size());
        TextureFormat format = kTexFormatDXT5Crunched;
        EXPECT_EQ(nullptr, DecrunchTextureData(crn.data(), bytes, format, c.mipCount, c.width, c.height, c.imageCount, kMemTexture));
        // With 17 levels requested, nine are missing, yet one message is expected: unpacking stops
        // at the first level that fails.
        ASSERT_EQ(1u, log.Entries().size()) << c.mipCount << " " << c.width;
        EXPECT_EQ(c.message, log.Entries()[0].first);
        EXPECT_EQ(kLogTypeError, log.Entries()[0].second);
    }
}

TEST(DecrunchTextureData, EveryTruncationFailsCleanly)
{
    for (const Fixture& f : kFixtures)
    {
        const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/" + f.name + ".crn");
        // Tries every proper prefix, from no bytes at all up to one byte short of the whole file.
        for (size_t size = 0; size < crn.size(); ++size)
        {
            // An exact-size copy, so that AddressSanitizer sees any read past the end.
            std::vector<uint8_t> truncated(crn.begin(), crn.begin() + size);
            LogEntryRecorder log;
            uint32_t bytes = uint32_t(size);
            TextureFormat format = kTexFormatDXT5Crunched;
            EXPECT_EQ(nullptr, DecrunchTextureData(truncated.data(), bytes, format, f.levels, f.width, f.height, 1, kMemTexture));
            const auto entries = log.Entries();
            ASSERT_EQ(1u, entries.size()) << f.name << " " << size;
            // Which message appears depends on where the cut falls: in what the header check
            // needs, or later in the level data.
            EXPECT_TRUE(entries[0].first == "Failed getting crunch texture info." ||
                        entries[0].first == "Failed unpacking crunch mip level.")
                << entries[0].first;
            // A failed call leaves the caller's format as it was; only success changes it to the
            // plain DXT format.
            EXPECT_EQ(kTexFormatDXT5Crunched, format);
        }
    }
}

TEST(DecrunchTextureData, CorruptBytesNeverCrash)
{
    // Every single-byte change of a small file either decodes or fails with one of the messages.
    const std::vector<uint8_t> crn = ReadFile(FixtureDir() + "/npot20x12_dxt1.crn");
    for (size_t i = 0; i < crn.size(); ++i)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)})
        {
            // Starts from the intact file each time, so exactly one byte differs. The three masks
            // flip its lowest bit, its highest bit and all of its bits.
            std::vector<uint8_t> corrupt(crn);
            corrupt[i] ^= flip;
            LogEntryRecorder log;
            uint32_t bytes = uint32_t(corrupt.size());
            TextureFormat format = kTexFormatDXT1Crunched;
            uint8_t* data = DecrunchTextureData(corrupt.data(), bytes, format, 5, 20, 12, 1, kMemTexture);
            if (data != nullptr)
            {
                // Changed bytes may still decode to other pixels, so only the size is fixed: 15 +
                // 6 + 2 + 1 + 1 = 25 blocks of 8 bytes, 200 in all.
                EXPECT_EQ(CalculateFullMipMapSize(20, 12, kTexFormatDXT1), bytes);
                QORVA_FREE(kMemTexture, data);
            }
            else
            {
                // A failure has to be logged once, whichever stage noticed the damage.
                EXPECT_EQ(1u, log.Entries().size());
            }
        }
}
}  // namespace
