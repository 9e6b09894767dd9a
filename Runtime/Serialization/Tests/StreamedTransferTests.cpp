/*
 * Checks the byte-level rules of the streamed writer and reader: both byte orders, string padding,
 * empty typeless blocks, damaged counts and bools. Most tests write a small structure with
 * WriteStreamed, read it with ReadStreamed using the same kSwap, and compare sizes as well as
 * values. Bytes from a data file and bytes put together by hand cover what a round trip can't
 * show. The bool test also reads through a type tree, as both readers must agree.
 */
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "TestSupport.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
template<bool kSwap, class T>
dynamic_array<uint8_t> WriteStreamed(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.TransferRoot(value);
    // EXPECT and not ASSERT, because a gtest ASSERT can be used only in functions that return
    // void.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

// Returns the byte count given by EndRead. Comparing it with the size of the input reveals a
// reader that stops early, even when the values look right.
template<bool kSwap, class T>
size_t ReadStreamed(const dynamic_array<uint8_t>& bytes, T& value)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(value);
    return reader.GetCachedReader().EndRead();
}

// A file that can't be opened gives an empty vector and no failure here, so the caller has to
// check for that.
std::vector<uint8_t> ReadDataFile(const char* name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Serialization/Tests/Data/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StreamedTransfer, BigEndianOutputEqualsTheIndependentEncoding)
{
    StreamSample sample = StreamSample::Filled();
    const dynamic_array<uint8_t> written = WriteStreamed<true>(sample);
    const std::vector<uint8_t> golden = ReadDataFile("streamed_sample_be.bin");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST(StreamedTransfer, BothByteOrdersReadBackTheSameValues)
{
    StreamSample sample = StreamSample::Filled();
    const dynamic_array<uint8_t> little = WriteStreamed<false>(sample);
    const dynamic_array<uint8_t> big = WriteStreamed<true>(sample);
    ASSERT_EQ(little.size(), big.size());
    StreamSample fromLittle, fromBig;
    EXPECT_EQ(little.size(), ReadStreamed<false>(little, fromLittle));
    EXPECT_EQ(big.size(), ReadStreamed<true>(big, fromBig));
    EXPECT_TRUE(fromLittle == sample);
    EXPECT_TRUE(fromBig == sample);

    // A mistake shared by writer and reader would survive the round trip above. These bytes come
    // from a file, so they test the reader on its own.
    const std::vector<uint8_t> golden = ReadDataFile("streamed_sample_be.bin");
    dynamic_array<uint8_t> goldenBytes(kMemTempAlloc);
    goldenBytes.assign(golden.begin(), golden.end());
    StreamSample fromGolden;
    EXPECT_EQ(golden.size(), ReadStreamed<true>(goldenBytes, fromGolden));
    EXPECT_TRUE(fromGolden == sample);
}

// The second member counts the 4 length bytes, the text and its padding.
struct StringCase
{
    const char* text;
    size_t bytesBeforeNextField;
};

struct StringThenInt
{
    DECLARE_SERIALIZE(StringThenInt)
    QorvaStr m_Text;
    int32_t m_After = 0x11223344;
};
template<class TransferFunction>
void StringThenInt::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Text);
    TRANSFER(m_After);
}

TEST(StreamedTransfer, StringsAreFollowedByPaddingToFour)
{
    // "abcd" needs 4 + 4 = 8 bytes and no padding, "abcde" 4 + 5 + 3 = 12, "abcdefg" 4 + 7 + 1 =
    // 12. The empty string is its length alone.
    const StringCase cases[] = {{"", 4}, {"abcd", 8}, {"abcde", 12}, {"abcdefg", 12}};
    for (const StringCase& c : cases)
    {
        StringThenInt value;
        value.m_Text = c.text;
        const dynamic_array<uint8_t> bytes = WriteStreamed<false>(value);
        // The extra 4 is m_After. An ASSERT, since the loop below indexes up to the expected size.
        ASSERT_EQ(c.bytesBeforeNextField + 4, bytes.size()) << c.text;
        // Visits the padding alone: offsets 9 to 11 for "abcde", none for "abcd". Padding has to
        // be zero, not leftover memory.
        for (size_t i = 4 + value.m_Text.size(); i < c.bytesBeforeNextField; ++i)
            EXPECT_EQ(0, bytes[i]) << c.text;
        StringThenInt back;
        // Clears the default, which equals the expected value and would otherwise hide a field
        // that was never read.
        back.m_After = 0;
        ReadStreamed<false>(bytes, back);
        EXPECT_EQ(value.m_Text, back.m_Text);
        EXPECT_EQ(0x11223344, back.m_After);
    }
}

struct TypelessOnly
{
    DECLARE_SERIALIZE(TypelessOnly)
    int32_t m_Before = 7;
};
template<class TransferFunction>
void TypelessOnly::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Before);
    // The size goes through the transfer before the data, as the second call depends on it. It
    // stays 0 here, which is why NULL can stand for the buffer.
    unsigned size = 0;
    transfer.TransferTypeless(&size, "m_Data");
    transfer.TransferTypelessData(size, NULL);
}

TEST(StreamedTransfer, EmptyTypelessBlockWithNullBufferConsumesOnlyItsCount)
{
    TypelessOnly value;
    const dynamic_array<uint8_t> bytes = WriteStreamed<false>(value);
    // 4 bytes for m_Before and 4 for the block's count, with nothing after them.
    EXPECT_EQ(8u, bytes.size());
    TypelessOnly back;
    EXPECT_EQ(8u, ReadStreamed<false>(bytes, back));
}

struct Counted
{
    DECLARE_SERIALIZE(Counted)
    std::vector<int32_t> m_Values;
    QorvaStr m_Text;
};
template<class TransferFunction>
void Counted::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Values);
    TRANSFER(m_Text);
}

TEST(StreamedTransfer, StoredCountsLargerThanTheDataAreRefusedBeforeResizing)
{
    struct Case { int32_t valuesCount; int32_t textCount; };
    // A count that needs more bytes than the object has left, a negative count, and a huge
    // string length: each fails the pass and leaves the container empty.
    const Case cases[] = {{1000000, 0}, {-5, 0}, {0, 0x7FFFFFF0}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Twelve bytes: the vector's count at 0, the string's length at 4 once the vector is
        // empty, and four spare zeros. The first case claims 1000000 * 4 bytes with 8 left.
        bytes.resize_initialized(12, 0);
        std::memcpy(bytes.data(), &c.valuesCount, 4);
        std::memcpy(bytes.data() + 4, &c.textCount, 4);
        // Has to exist before the read, so that the message is captured.
        LogCapture log;
        Counted back;
        ReadStreamed<false>(bytes, back);
        EXPECT_TRUE(back.m_Values.empty());
        EXPECT_TRUE(back.m_Text.empty());
        EXPECT_EQ(1u, log.CountContaining("is corrupted")) << c.valuesCount << " " << c.textCount;
    }
}

// Bools stored as bytes other than 0 and 1 (a damaged or foreign file): every reader gives a bool
// that holds exactly 0 or 1, a single value and an array alike.
struct StoredBoolBytes
{
    // The macro is given the name of the reading type, BoolFlags, not of this structure.
    DECLARE_SERIALIZE(BoolFlags)
    uint8_t m_Single = 2;
    dynamic_array<uint8_t> m_Many;
};
template<class TransferFunction>
void StoredBoolBytes::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Single);
    // BoolFlags aligns at the same point. If one of them did not, the count of m_Many would be
    // read from the wrong offset.
    transfer.Align();
    TRANSFER(m_Many);
}

struct BoolFlags
{
    DECLARE_SERIALIZE(BoolFlags)
    bool m_Single = false;
    dynamic_array<bool> m_Many;
};
template<class TransferFunction>
void BoolFlags::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Single);
    transfer.Align();
    TRANSFER(m_Many);
}

// Looks at the raw bytes through memcpy and memcmp. Comparing as bool could hide a stored 2, since
// the compiler may assume that a bool holds 0 or 1.
void ExpectNormalisedBools(const BoolFlags& flags, const char* reader)
{
    const uint8_t expected[] = {0, 1, 1, 1, 1};
    uint8_t single;
    std::memcpy(&single, &flags.m_Single, 1);
    EXPECT_EQ(1, single) << reader;
    ASSERT_EQ(5u, flags.m_Many.size()) << reader;
    EXPECT_EQ(0, std::memcmp(flags.m_Many.data(), expected, 5)) << reader;
}

TEST(StreamedTransfer, StoredBoolBytesReadAsZeroOrOne)
{
    StoredBoolBytes stored;
    // Matches the expected 0, 1, 1, 1, 1 in order: every nonzero byte, including 0x80 and 0xFF,
    // must become 1.
    for (uint8_t b : {0, 1, 2, 0x80, 0xFF})
        stored.m_Many.push_back(b);
    const dynamic_array<uint8_t> bytes = WriteStreamed<false>(stored);

    BoolFlags streamed;
    ReadStreamed<false>(bytes, streamed);
    ExpectNormalisedBools(streamed, "streamed");

    BoolFlags layout;
    TypeTree tree;
    // The tree comes from BoolFlags, so it declares the fields as bool although the bytes were
    // written from uint8_t. A tree of StoredBoolBytes would describe integers instead. The object
    // serves just for its layout.
    GenerateTypeTreeOf(layout, tree, 0);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    BoolFlags byTree;
    safe.TransferRoot(byTree);
    safe.GetCachedReader().EndRead();
    ExpectNormalisedBools(byTree, "type tree");
}
}
