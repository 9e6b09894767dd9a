// The legacy network values on the wire, against an independent bit writer (Tests/Data/legacy_bits.py),
// and the reads of short or malformed streams.
#include "Networking/Tests/NetworkingTestSupport.h"

#include "Networking/BitstreamPacker.h"
#include "Networking/NetworkViewID.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/StringCompressor.h"

#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// One case of the Python writer. The bit count is kept beside the hex because bytes alone hide
// where the last byte ends: 11 bits and 16 bits both fill two bytes.
struct Golden
{
    uint32_t bits = 0;
    std::string hex;
};

// Runs the script on the first call and keeps its cases by name for the rest of the program. If
// the pipe can't be opened the map stays empty, and each lookup in ExpectGolden then fails its
// test by name.
const std::map<std::string, Golden>& Goldens()
{
    static const std::map<std::string, Golden> goldens = [] {
        std::map<std::string, Golden> result;
        const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_NETWORKING_TEST_DATA + "/legacy_bits.py";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        char name[128];
        unsigned bits = 0;
        static char hex[20000];
        // The field widths are one less than the buffers, leaving room for the closing zero. "%s"
        // can't read an empty field, so "-" stands for no bytes. The hex buffer must hold the
        // longest text case: 4095 bytes at 10 bits or less each make about 5119 bytes, or 10238
        // digits, plus the length. Reading ends at the first line that lacks one of the three
        // fields.
        while (fscanf(pipe, "%127s %u %19999s", name, &bits, hex) == 3)
            result[name] = Golden{bits, std::string(hex) == "-" ? std::string() : std::string(hex)};
        pclose(pipe);
        return result;
    }();
    return goldens;
}

// The count of bytes rounds up, so the last byte appears whole and the unused bits in it are
// compared too.
std::string Hex(const BitStream& stream) { return HexBytes(stream.GetData(), stream.GetNumberOfBytesUsed()); }

// The assertion returns only from this helper; the calling test goes on after a missing case.
void ExpectGolden(const char* name, const BitStream& stream)
{
    const auto it = Goldens().find(name);
    ASSERT_NE(it, Goldens().end()) << "the Python writer gave no case " << name;
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), it->second.bits) << name;
    EXPECT_EQ(Hex(stream), it->second.hex) << name;
}

// Points at the vector of the test that is listening. While it is null, CaptureErrors drops what
// it hears.
std::vector<std::string>* gErrors = nullptr;
void CaptureErrors(const QorvaStr& message, const QorvaStr&, int logType, bool)
{
    if (gErrors != nullptr && logType == kLogTypeError)
        gErrors->push_back(message.c_str());
}

// Passes the size along, so a zero byte inside the text doesn't end it.
QorvaStr Bytes(const std::string& text) { return QorvaStr(text.data(), text.size()); }
}

// Writes one value of each plain type and compares the stream with the Python case, then reads it
// back; raw bit runs and float groups follow. The leading bool takes one bit, which puts the
// values after it off the byte boundaries.
TEST(LegacyBitStream, TypedValuesAndRawBitsMatchTheIndependentWriter)
{
    BitStream typed;
    BitstreamPacker writer(typed, false);
    bool flag = true, last = false;
    char letter = 0x41;
    int16_t small = -2;
    int32_t number = 0x12345678;
    float half = 1.5f;
    writer.Serialize(flag);
    writer.Serialize(letter);
    writer.Serialize(small);
    writer.Serialize(number);
    writer.Serialize(half);
    writer.Serialize(last);
    EXPECT_TRUE(writer.HasChanged());
    ExpectGolden("typed", typed);

    BitStream reading(typed.GetData(), typed.GetNumberOfBytesUsed());
    BitstreamPacker reader(reading, true);
    // Each target starts with a value other than the one expected, so a read that leaves it alone
    // is noticed.
    bool flagIn = false, lastIn = true;
    char letterIn = 0;
    int16_t smallIn = 0;
    int32_t numberIn = 0;
    float halfIn = 0;
    reader.Serialize(flagIn);
    reader.Serialize(letterIn);
    reader.Serialize(smallIn);
    reader.Serialize(numberIn);
    reader.Serialize(halfIn);
    reader.Serialize(lastIn);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_TRUE(reader.IsReading());
    EXPECT_EQ(flagIn, true);
    EXPECT_EQ(letterIn, 0x41);
    EXPECT_EQ(smallIn, -2);
    EXPECT_EQ(numberIn, 0x12345678);
    EXPECT_EQ(halfIn, 1.5f);
    EXPECT_EQ(lastIn, false);

    // 11 bits are the whole of 0xAB and the low three bits of 0x05 (101). The target starts as
    // 0xFF, so the check for 0x05 also shows that the five upper bits are cleared.
    const uint8_t source[2] = {0xAB, 0x05};
    BitStream raw;
    raw.WriteBits(source, 11);
    ExpectGolden("raw11", raw);
    uint8_t back[2] = {0xFF, 0xFF};
    ASSERT_TRUE(raw.ReadBits(back, 11));
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0x05) << "the partial byte comes back right-aligned";
    BitStream three;
    // 0xFD is 11111101: its low three bits are 101 and its high three 111, so the golden bytes
    // tell which end a partial byte is taken from.
    const uint8_t bits3 = 0xFD;
    three.WriteBits(&bits3, 3);
    ExpectGolden("raw3", three);

    BitStream floats;
    BitstreamPacker floatWriter(floats, false);
    Vector3f v(1.0f, -2.5f, 0.125f);
    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    floatWriter.Serialize(v);
    floatWriter.Serialize(q);
    ExpectGolden("vector_quaternion", floats);
}

TEST(LegacyBitStream, CompressedUnsignedFormMatchesAndRoundTrips)
{
    // The values stand on both sides of the 4, 8 and 16 bit limits, where the number of leading
    // zero digits changes.
    for (uint32_t n : {0u, 1u, 15u, 16u, 255u, 256u, 65535u, 65536u, 0x12345678u})
    {
        BitStream stream;
        stream.WriteCompressed(n);
        ExpectGolden(("compressed_" + std::to_string(n)).c_str(), stream);
        // The complement differs from n in every bit, so an untouched target can't pass.
        uint32_t back = ~n;
        ASSERT_TRUE(stream.ReadCompressed(back));
        EXPECT_EQ(back, n);
        EXPECT_FALSE(stream.ReadCompressed(back)) << "nothing left";
        EXPECT_EQ(back, n) << "a failed read leaves the target";
    }
}

TEST(LegacyBitStream, ViewIdsTakeTheShortestFormAndReadBack)
{
    struct Case
    {
        const char* golden;
        NetworkViewID id;
        uint32_t prefix;
        uint32_t bits;
    };
    // The cases sit at the limits of each form. In 16 bits an allocated id has 14 bits (up to
    // 16383), and a scene id has 10 with 4 for the prefix (1023 and 15). One more in either the
    // allocated id or the prefix takes 32 bits, which hold an allocated id up to 2^29 - 1, or a
    // scene id of 14 bits with a prefix of 15.
    const Case cases[] = {
        {"view_alloc_16383", NetworkViewID::MakeAllocatedID(16383), 0, 16},
        {"view_alloc_16384", NetworkViewID::MakeAllocatedID(16384), 0, 32},
        {"view_alloc_max", NetworkViewID::MakeAllocatedID(536870911), 0, 32},
        {"view_scene_1023_15", NetworkViewID::MakeSceneID(1023), 15, 16},
        {"view_scene_1023_16", NetworkViewID::MakeSceneID(1023), 16, 32},
        {"view_scene_16383_32767", NetworkViewID::MakeSceneID(16383), 32767, 32},
        {"view_unassigned", NetworkViewID(), 0, 16},
    };
    for (const Case& c : cases)
    {
        NetworkViewID id = c.id;
        id.SetLevelPrefix(c.prefix);
        BitStream stream;
        BitstreamPacker packer(stream, false);
        packer.Serialize(id);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.golden;
        ExpectGolden(c.golden, stream);
        // Starts as another id, so what is compared below must come from the stream.
        NetworkViewID back = NetworkViewID::MakeSceneID(77);
        ASSERT_TRUE(back.Read(stream)) << c.golden;
        EXPECT_EQ(back, id) << c.golden << ": " << back.ToString().c_str();
    }
}

TEST(LegacyBitStream, ViewIdReadsFailOnShortStreamsAndTheReservedFormIsEmpty)
{
    // 15 bits left: fails with the unassigned id.
    BitStream stream;
    // Id 5 takes the 16-bit form, so skipping one bit leaves the 15.
    NetworkViewID::MakeAllocatedID(5).Write(stream);
    stream.SetReadOffset(1);
    NetworkViewID back = NetworkViewID::MakeSceneID(9);
    EXPECT_FALSE(back.Read(stream));
    EXPECT_EQ(back, NetworkViewID());

    // A 32-bit form cut to 20 bits fails after its first bits.
    BitStream cut;
    const uint8_t bytes[3] = {0xA0, 0x08, 0x00};
    cut.WriteBits(bytes, 20);
    EXPECT_FALSE(back.Read(cut));

    // The reserved form (1, 1) needs 64 bits, reads only its kind and gives id and prefix 0.
    BitStream reserved;
    // Three ones and the 61 below make exactly 64 bits. The read checks that all 64 are there but
    // moves on by only three, as the offset shows; with 63 it fails.
    reserved.Write1();
    reserved.Write1();
    reserved.Write1();
    for (int i = 0; i < 61; ++i)
        reserved.Write1();
    ASSERT_TRUE(back.Read(reserved));
    EXPECT_EQ(back, NetworkViewID());
    EXPECT_EQ(reserved.GetReadOffset(), 3u);
    BitStream shortReserved;
    for (int i = 0; i < 63; ++i)
        shortReserved.Write1();
    EXPECT_FALSE(back.Read(shortReserved));
}

TEST(LegacyBitStream, ViewIdsWithoutAWireFormGoOutUnassignedWithAnError)
{
    std::vector<std::string> errors;
    gErrors = &errors;
    SetLogMessageListener(CaptureErrors);
    // Each value is one past what the 32-bit form holds: 2^29 for an allocated id, 2^14 for a
    // scene id and 2^15 for a prefix.
    NetworkViewID tooBig = NetworkViewID::MakeAllocatedID(536870912);
    NetworkViewID sceneTooBig = NetworkViewID::MakeSceneID(16384);
    NetworkViewID prefixTooBig = NetworkViewID::MakeSceneID(3);
    prefixTooBig.SetLevelPrefix(32768);
    for (NetworkViewID* id : {&tooBig, &sceneTooBig, &prefixTooBig})
    {
        BitStream stream;
        BitstreamPacker packer(stream, false);
        packer.Serialize(*id);
        ExpectGolden("view_unassigned", stream);
    }
    // In delta mode the state records what was sent.
    BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    BitstreamPacker delta(stream, &state, nullptr, 0, false);
    // The id goes out as unassigned, which equals the empty reference, so only the "unchanged"
    // flag bit travels. The state must hold the same zeros, or the next delta would be taken
    // against an id the receiver never got.
    delta.Serialize(tooBig);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u) << "equal to the empty reference";
    ASSERT_EQ(state.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.end()), std::vector<uint8_t>(12, 0));
    SetLogMessageListener(nullptr);
    gErrors = nullptr;
    // Three plain writes and the delta write log one error each, in that order, so index 2 is the
    // id with the large prefix.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("AllocatedID: 536870912"), std::string::npos) << errors[0];
    EXPECT_NE(errors[2].find("SceneID: 3 Level Prefix: 32768"), std::string::npos) << errors[2];
}

TEST(LegacyBitStream, ViewIdTextForms)
{
    NetworkViewID scene = NetworkViewID::MakeSceneID(12);
    scene.SetLevelPrefix(3);
    EXPECT_EQ(std::string(scene.ToString().c_str()), "SceneID: 12 Level Prefix: 3");
    // The number is above the signed 32-bit range, so it must print as unsigned. It also has no
    // wire form, which the text doesn't mind.
    EXPECT_EQ(std::string(NetworkViewID::MakeAllocatedID(4000000000u).ToString().c_str()), "AllocatedID: 4000000000");
    EXPECT_NE(scene, NetworkViewID::MakeSceneID(12)) << "the level prefix counts in equality";
}

TEST(LegacyBitStream, TextsMatchTheCodeAndEveryByteRoundTrips)
{
    const std::pair<const char*, std::string> cases[] = {
        {"text_hello", "hello world"},
        {"text_empty", ""},
        {"text_mixed", std::string("Qorva 3D!\n\0\xff\xc3\xa9", 14)},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        BitstreamPacker packer(stream, false);
        QorvaStr value = Bytes(c.second);
        packer.Serialize(value);
        ExpectGolden(c.first, stream);
        BitstreamPacker reader(stream, true);
        // Starts non-empty, so reading the empty text has to replace it.
        QorvaStr back("old");
        reader.Serialize(back);
        EXPECT_EQ(std::string(back.data(), back.size()), c.second);
    }

    std::string every;
    for (int i = 0; i < 256; ++i)
        every += char(i);
    BitStream stream;
    StringCompressor::Instance().EncodeString(every.data(), every.size(), 4095, stream);
    QorvaStr back;
    ASSERT_TRUE(StringCompressor::Instance().DecodeString(back, 4096, stream));
    EXPECT_EQ(std::string(back.data(), back.size()), every);
    for (int i = 0; i < 256; ++i)
    {
        // The shortest code has 5 bits. The malformed case with 3 bits relies on this: no symbol
        // can be complete there.
        const int length = StringCompressor::Instance().CodeLength(uint8_t(i));
        EXPECT_TRUE(length == 5 || length == 7 || length == 9 || length == 10) << i;
    }
}

TEST(LegacyBitStream, A5000ByteTextArrivesAsItsFirst4095Bytes)
{
    std::string text;
    // 7 and 256 share no factor, so the text runs through all 256 byte values before it repeats,
    // zero included.
    for (int i = 0; i < 5000; ++i)
        text += char((i * 7) % 256);
    BitStream stream;
    BitstreamPacker packer(stream, false);
    QorvaStr value = Bytes(text);
    packer.Serialize(value);
    ExpectGolden("text_5000", stream);
    BitstreamPacker reader(stream, true);
    QorvaStr back;
    reader.Serialize(back);
    EXPECT_EQ(back.size(), 4095u);
    EXPECT_EQ(std::string(back.data(), back.size()), text.substr(0, 4095));
}

TEST(LegacyBitStream, MalformedTextCodesFailWithoutTouchingOk)
{
    StringCompressor& code = StringCompressor::Instance();
    // A bit count longer than the stream.
    {
        BitStream stream;
        // Announces 5000 bits while only 32 follow. The old text must be emptied even though
        // nothing is decoded.
        stream.WriteCompressed(5000);
        stream.Write(uint32_t(0));
        QorvaStr out("x");
        EXPECT_FALSE(code.DecodeString(out, 4096, stream));
        EXPECT_TRUE(out.empty());
    }
    // A code that ends inside a symbol (3 bits of a 5-bit code); the value after it stays readable.
    {
        BitStream stream;
        // The decoder must step over exactly the announced 3 bits although it fails, otherwise the
        // 99 behind them would be read from the wrong place.
        stream.WriteCompressed(3);
        stream.Write1();
        stream.Write1();
        stream.Write1();
        stream.Write(int32_t(99));
        QorvaStr out;
        EXPECT_FALSE(code.DecodeString(out, 4096, stream));
        int32_t after = 0;
        ASSERT_TRUE(stream.Read(after));
        EXPECT_EQ(after, 99);
    }
    // More bytes than the reader takes.
    {
        BitStream stream;
        // The reader refuses six bytes against a limit of four and gives no shortened text,
        // whereas the writer cuts a long text to its limit.
        code.EncodeString("abcdef", 6, 4095, stream);
        QorvaStr out;
        EXPECT_FALSE(code.DecodeString(out, 4, stream));
        EXPECT_TRUE(out.empty());
    }
    // Through the packer: a failed text read gives the empty string and leaves ok alone.
    {
        BitStream stream;
        // Announces 40 bits with none behind them. IsOk stays true, so it doesn't tell a caller
        // that a text read failed.
        stream.WriteCompressed(40);
        BitstreamPacker reader(stream, true);
        QorvaStr out("kept?");
        reader.Serialize(out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(reader.IsOk());
    }
}

TEST(LegacyBitStream, PlainReadsPastTheEndKeepTheTargetAndClearOk)
{
    BitStream stream;
    // One byte serves the first read and leaves nothing, so each later read starts at the end of
    // the stream.
    stream.Write(uint8_t(7));
    BitstreamPacker reader(stream, true);
    char first = 0;
    reader.Serialize(first);
    EXPECT_EQ(first, 7);
    EXPECT_TRUE(reader.IsOk());
    int32_t number = 1234;
    float f = 2.5f;
    bool b = true;
    NetworkViewID id = NetworkViewID::MakeAllocatedID(3);
    char block[4] = {1, 2, 3, 4};
    int blockLength = 4;
    reader.Serialize(number);
    reader.Serialize(f);
    reader.Serialize(b);
    reader.Serialize(block, blockLength);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(number, 1234);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(b, true);
    EXPECT_EQ(block[0], 1);
    // The packer keeps the old id here, while a short NetworkViewID::Read by itself sets the
    // unassigned one. Ok is already false by now, so only the target is checked.
    reader.Serialize(id);
    EXPECT_EQ(id, NetworkViewID::MakeAllocatedID(3));
}
