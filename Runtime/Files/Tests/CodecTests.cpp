// LZ4 and LZMA adapters, checked against the output of the real lz4 and xz tools.
#include "Files/Compression/Compressor.h"
#include "Files/Compression/LzmaDecompressor.h"
#include "FilesTestSupport.h"

#include <cstring>
#include <lz4.h>
#include <memory>

namespace
{
// The factories take a memory label, and the adapter goes back through the matching Destroy call
// with that same label, which a plain delete would not do. A unique_ptr skips its deleter when it
// holds null, so a factory that returns nothing needs no special case.
struct DecompressorDeleter
{
    void operator()(Decompressor* d) const { DestroyDecompressor(d, kMemFile); }
};
struct CompressorDeleter
{
    void operator()(Compressor* c) const { DestroyCompressor(c, kMemFile); }
};
typedef std::unique_ptr<Decompressor, DecompressorDeleter> DecompressorPtr;
typedef std::unique_ptr<Compressor, CompressorDeleter> CompressorPtr;

// Each byte passes through uint8_t first, because a signed char of 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the upper bytes. There is no length check: four bytes must exist from the
// given offset.
uint32_t ReadLittleEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

struct Lz4FrameBlock
{
    std::string bytes;
    // True when the block holds raw content, which the reader must append as it is instead of
    // decoding.
    bool stored;
};

// The blocks of an LZ4 frame written by the lz4 tool (no content size, no checksums).
std::vector<Lz4FrameBlock> Lz4FrameBlocks(const std::string& frame)
{
    std::vector<Lz4FrameBlock> blocks;
    EXPECT_EQ(0x184D2204u, ReadLittleEndian32(frame, 0));
    size_t at = 4 + 3; // magic, FLG, BD, header checksum
    // The walk ends on the zero word that closes a frame, so the input has to carry that end mark.
    for (;;)
    {
        uint32_t word = ReadLittleEndian32(frame, at);
        at += 4;
        if (word == 0)
            break;
        // The low 31 bits are the length and the top bit marks a stored block: 0x80010000 means
        // 65536 raw bytes.
        uint32_t size = word & 0x7FFFFFFFu;
        blocks.push_back({ frame.substr(at, size), (word & 0x80000000u) != 0 });
        at += size;
    }
    return blocks;
}

// The .lzma form without its 8-byte length: what the adapter takes.
std::string LzmaWithoutLength(const std::string& alone)
{
    // Byte 0 holds the properties, bytes 1 to 4 the dictionary size and bytes 5 to 12 the length,
    // so the coded data begins at 13. A 100-byte input comes back as 92 bytes.
    return alone.substr(0, 5) + alone.substr(13);
}
}

TEST(CodecFactory, CreatesAdaptersOnlyForTheirTypes)
{
    struct Case
    {
        int type;
        bool compressor;
        bool decompressor;
        // Differs from the requested type for 3, whose decompressor reports 2. Where no
        // decompressor is expected, the value is not looked at.
        int reportedDecompressorType;
    };
    const Case cases[] = {
        { 0, false, false, 0 }, { 1, false, true, 1 }, { 2, true, true, 2 },
        { 3, false, true, 2 }, { 4, false, false, 0 }, { 63, false, false, 0 },
    };
    for (const Case& c : cases)
    {
        CompressorPtr compressor(CreateCompressor(c.type, kMemFile));
        DecompressorPtr decompressor(CreateDecompressor(c.type, kMemFile));
        EXPECT_EQ(c.compressor, compressor != nullptr) << "type " << c.type;
        EXPECT_EQ(c.decompressor, decompressor != nullptr) << "type " << c.type;
        if (decompressor)
        {
            EXPECT_EQ(c.reportedDecompressorType, decompressor->GetCompressionType());
        }
    }
}

TEST(Lz4Compressor, MaxCompressedSizeFollowsTheLz4Bound)
{
    CompressorPtr lz4(CreateCompressor(kCompressionLz4, kMemFile));
    // 0x7E000000 is the largest input LZ4 accepts. It still fits an int, so the cast for
    // LZ4_compressBound is exact; one byte more must give 0, as the last check shows.
    const size_t sizes[] = { 0, 255, 1000, 65536, 0x7E000000 };
    for (size_t size : sizes)
    {
        // For 1000 bytes this is 1000 + 3 + 16 = 1019, with the division rounding down.
        EXPECT_EQ(size + size / 255 + 16, lz4->GetMaxCompressedSize(size));
        EXPECT_EQ(static_cast<size_t>(LZ4_compressBound(static_cast<int>(size))), lz4->GetMaxCompressedSize(size));
    }
    EXPECT_EQ(16u, lz4->GetMaxCompressedSize(0));
    EXPECT_EQ(272u, lz4->GetMaxCompressedSize(255));
    EXPECT_EQ(0u, lz4->GetMaxCompressedSize(0x7E000001));
}

TEST(Lz4Decompressor, DecodesEveryBlockThatTheLz4ToolWrote)
{
    std::string original = ReadWholeFile(TestDataPath("numbers.txt"));
    std::string frame = ReadWholeFile(TestDataPath("numbers.txt.lz4"));
    std::vector<Lz4FrameBlock> blocks = Lz4FrameBlocks(frame);
    ASSERT_EQ(2u, blocks.size()); // 108,894 bytes in 64 KiB blocks

    DecompressorPtr lz4(CreateDecompressor(kCompressionLz4, kMemFile));
    std::string decoded;
    for (const Lz4FrameBlock& block : blocks)
    {
        if (block.stored)
        {
            decoded += block.bytes;
            continue;
        }
        // The buffer holds a full 64 KiB block. destinationSize goes in as the capacity and comes
        // back as the bytes written: the second block yields 108,894 - 65,536 = 43,358, so just
        // that prefix may be appended. Nothing of the previous block is handed over, so each block
        // has to decode on its own.
        std::string out(65536, '\0');
        size_t sourceSize = block.bytes.size(), destinationSize = out.size();
        ASSERT_TRUE(lz4->Decompress(block.bytes.data(), &sourceSize, &out[0], &destinationSize));
        EXPECT_EQ(block.bytes.size(), sourceSize) << "the source size is left as given";
        decoded += out.substr(0, destinationSize);
    }
    EXPECT_EQ(original, decoded);
}

TEST(Lz4Compressor, WritesBlocksThatLiblz4Decodes)
{
    CompressorPtr compressor(CreateCompressor(kCompressionLz4, kMemFile));
    const size_t sizes[] = { 1, 100, 65546, 65547, 300000 }; // around the 16-bit table limit
    for (size_t size : sizes)
    {
        std::string input = PatternBytes(size, static_cast<uint32_t>(size), 7);
        std::string packed(compressor->GetMaxCompressedSize(size), '\0');
        // Goes in as the room available and comes back as the packed length, which the decoder
        // below needs exactly.
        size_t packedSize = packed.size();
        ASSERT_TRUE(compressor->Compress(input.data(), size, &packed[0], &packedSize, 5)) << size;
        std::string unpacked(size, '\0');
        // liblz4 decodes here instead of the adapter, so a mistake shared by both adapters could
        // not cancel itself out. The call returns a negative number on bad input, which the
        // comparison with the size also catches.
        int decoded = LZ4_decompress_safe(packed.data(), &unpacked[0], static_cast<int>(packedSize), static_cast<int>(size));
        ASSERT_EQ(static_cast<int>(size), decoded);
        EXPECT_EQ(input, unpacked);
    }
}

TEST(Lz4Decompressor, RefusesDestinationsTooSmallAndBrokenInput)
{
    std::string input = ReadWholeFile(TestDataPath("numbers.txt")).substr(0, 50000);
    std::string packed(LZ4_compressBound(50000), '\0');
    int packedSize = LZ4_compress_default(input.data(), &packed[0], 50000, static_cast<int>(packed.size()));
    // LZ4_compress_default returns 0 on failure. Without this check the refusals below could pass
    // merely because there was no valid block to begin with.
    ASSERT_GT(packedSize, 0);
    DecompressorPtr lz4(CreateDecompressor(kCompressionLz4, kMemFile));

    // One byte less than the block decodes to.
    std::string out(49999, '\0');
    size_t sourceSize = packedSize, destinationSize = out.size();
    EXPECT_FALSE(lz4->Decompress(packed.data(), &sourceSize, &out[0], &destinationSize));

    // The destination now has its full 50000 bytes, so the missing half of the input is the one
    // thing left to cause the failure.
    std::string truncated = packed.substr(0, packedSize / 2);
    out.assign(50000, '\0');
    sourceSize = truncated.size();
    destinationSize = out.size();
    EXPECT_FALSE(lz4->Decompress(truncated.data(), &sourceSize, &out[0], &destinationSize));

    sourceSize = 0x7FFFFFFF;
    destinationSize = 10;
    EXPECT_FALSE(lz4->Decompress(packed.data(), &sourceSize, &out[0], &destinationSize));
}

TEST(LzmaDecompressor, DecodesTheOutputOfXzInOneCall)
{
    std::string original = ReadWholeFile(TestDataPath("numbers.txt"));
    std::string coded = LzmaWithoutLength(ReadWholeFile(TestDataPath("numbers.lzma")));
    DecompressorPtr lzma(CreateDecompressor(kCompressionLzma, kMemFile));

    std::string out(original.size(), '\0');
    // The stream had its length removed, so the exact output size has to come from the original
    // file.
    size_t sourceSize = coded.size(), destinationSize = out.size();
    ASSERT_TRUE(lzma->Decompress(coded.data(), &sourceSize, &out[0], &destinationSize));
    EXPECT_EQ(original.size(), destinationSize);
    EXPECT_EQ(original, out);
    // sourceSize comes back as the bytes consumed. It may stay below the input size, but must go
    // beyond the 5 property bytes.
    EXPECT_LE(sourceSize, coded.size());
    EXPECT_GT(sourceSize, 5u);
}

TEST(LzmaDecompressor, StreamsTheOutputOfXzInSmallWindows)
{
    std::string original = ReadWholeFile(TestDataPath("numbers.txt"));
    std::string coded = LzmaWithoutLength(ReadWholeFile(TestDataPath("numbers.lzma")));
    DecompressorPtr lzma(CreateDecompressor(kCompressionLzma, kMemFile));

    // With 5 the first call carries the properties and no coded data, yet it must succeed; 7 adds
    // two coded bytes to them. The last entry offers the whole input at once, so there the output
    // window sets the pace.
    const size_t inputChunks[] = { 5, 7, 1000, coded.size() };
    for (size_t inputChunk : inputChunks)
    {
        void* state = NULL;
        ASSERT_TRUE(lzma->BeginStream(&state));
        std::string decoded;
        size_t consumed = 0;
        char window[3000];
        // The guard turns a decoder that makes no progress into a failed comparison instead of an
        // endless loop.
        for (int guard = 0; guard < 100000 && decoded.size() < original.size(); ++guard)
        {
            size_t sourceSize = std::min(inputChunk, coded.size() - consumed);
            size_t destinationSize = sizeof(window);
            // The last call needs both the rest of the input and room for the rest of the output.
            // Its destination is then cut to the exact remainder: after 36 full windows of 3000
            // bytes, 894 of 108,894 are left.
            bool final = consumed + sourceSize == coded.size() && original.size() - decoded.size() <= sizeof(window);
            if (final)
                destinationSize = original.size() - decoded.size();
            ASSERT_TRUE(lzma->DecompressStream(state, coded.data() + consumed, &sourceSize, window, &destinationSize, final));
            // The decoder may take less than it was offered, so the position advances by what it
            // reports; advancing by the chunk would skip input.
            consumed += sourceSize;
            decoded.append(window, destinationSize);
        }
        lzma->EndStream(state);
        EXPECT_EQ(original, decoded) << "input chunk " << inputChunk;
    }
}

TEST(LzmaDecompressor, OneStateDecodesStreamAfterStreamWhateverTheirDictionaries)
{
    // An archive's blocks are read one stream after another through one state, which keeps its
    // buffers between them: each stream must still decode from its own start, and a stream whose
    // properties ask for another dictionary size must get one.
    std::string original = ReadWholeFile(TestDataPath("numbers.txt"));
    std::string coded = LzmaWithoutLength(ReadWholeFile(TestDataPath("numbers.lzma")));
    std::string largerDictionary = coded;
    uint32_t dictionary = 0;
    // Bytes 1 to 4 hold the dictionary size in little-endian order, so copying them straight into
    // an integer relies on a little-endian host. As an example, 0x00800000 becomes 0x01000000.
    memcpy(&dictionary, &coded[1], 4);
    dictionary *= 2; // a larger dictionary than the encoder used still decodes the stream
    memcpy(&largerDictionary[1], &dictionary, 4);
    DecompressorPtr lzma(CreateDecompressor(kCompressionLzma, kMemFile));

    void* state = NULL;
    // The order makes the dictionary grow, shrink back and then stay the same.
    const std::string* streams[] = { &coded, &largerDictionary, &coded, &coded };
    for (size_t i = 0; i < sizeof(streams) / sizeof(streams[0]); ++i)
    {
        ASSERT_TRUE(lzma->BeginStream(&state));
        // Half the output first, so the next stream begins while this one is unfinished.
        std::string out(original.size(), '\0');
        size_t sourceSize = streams[i]->size(), destinationSize = original.size() / 2;
        ASSERT_TRUE(lzma->DecompressStream(state, streams[i]->data(), &sourceSize, &out[0], &destinationSize, false));
        ASSERT_EQ(original.size() / 2, destinationSize);
        EXPECT_EQ(original.substr(0, destinationSize), out.substr(0, destinationSize)) << "stream " << i;
        // Streams 1 and 3 are dropped halfway, so stream 2 starts over an unfinished one, while 1
        // and 3 start after finished ones.
        if (i % 2 == 1)
            continue;
        size_t consumed = sourceSize, produced = destinationSize;
        sourceSize = streams[i]->size() - consumed;
        destinationSize = original.size() - produced;
        ASSERT_TRUE(lzma->DecompressStream(state, streams[i]->data() + consumed, &sourceSize, &out[produced],
                                           &destinationSize, true));
        EXPECT_EQ(original.size() - produced, destinationSize);
        EXPECT_EQ(original, out) << "stream " << i;
    }
    lzma->EndStream(state);
}

TEST(LzmaDecompressor, AFirstCallWithFourBytesFailsAndKeepsTheState)
{
    std::string coded = LzmaWithoutLength(ReadWholeFile(TestDataPath("numbers.lzma")));
    DecompressorPtr lzma(CreateDecompressor(kCompressionLzma, kMemFile));
    void* state = NULL;
    ASSERT_TRUE(lzma->BeginStream(&state));
    char out[100];
    // One byte short of the properties, the least a first call can work with.
    size_t sourceSize = 4, destinationSize = sizeof(out);
    EXPECT_FALSE(lzma->DecompressStream(state, coded.data(), &sourceSize, out, &destinationSize, false));
    // The same state then takes the whole stream from its start.
    sourceSize = coded.size();
    destinationSize = sizeof(out);
    ASSERT_TRUE(lzma->DecompressStream(state, coded.data(), &sourceSize, out, &destinationSize, false));
    EXPECT_EQ(sizeof(out), destinationSize);
    EXPECT_EQ(0, memcmp(out, "1\n2\n3\n4\n5\n", 10));
    lzma->EndStream(state);
    EXPECT_FALSE(lzma->DecompressStream(NULL, coded.data(), &sourceSize, out, &destinationSize, false));
}

TEST(LzmaDecompressor, RefusesBrokenInput)
{
    std::string coded = LzmaWithoutLength(ReadWholeFile(TestDataPath("numbers.lzma")));
    DecompressorPtr lzma(CreateDecompressor(kCompressionLzma, kMemFile));
    // Larger than the 108,894 bytes of real output, so lack of room cannot be what makes a case
    // fail.
    std::string out(200000, '\0');

    struct Case
    {
        const char* what;
        std::string input;
    };
    std::string hugeDictionary = coded;
    hugeDictionary[1] = hugeDictionary[2] = hugeDictionary[3] = hugeDictionary[4] = '\xFF';
    std::string badProperties = coded;
    // A valid properties byte is below 9 * 5 * 5 = 225, and this one is 255.
    badProperties[0] = '\xFF'; // lc/lp/pb beyond their range
    const Case cases[] = {
        { "fewer than the 5 property bytes", coded.substr(0, 4) },
        { "stream cut in the middle", coded.substr(0, coded.size() / 2) },
        { "invalid properties", badProperties },
    };
    for (const Case& c : cases)
    {
        size_t sourceSize = c.input.size(), destinationSize = out.size();
        EXPECT_FALSE(lzma->Decompress(c.input.data(), &sourceSize, &out[0], &destinationSize)) << c.what;
    }
    // The incremental decoder allocates the whole dictionary: one of 4 GiB is refused.
    void* state = NULL;
    lzma->BeginStream(&state);
    size_t sourceSize = hugeDictionary.size(), destinationSize = 100;
    // The refusal comes here and not from BeginStream, since the dictionary size arrives with the
    // first input bytes. The state still has to be ended after the failure.
    EXPECT_FALSE(lzma->DecompressStream(state, hugeDictionary.data(), &sourceSize, &out[0], &destinationSize, false));
    lzma->EndStream(state);
}
