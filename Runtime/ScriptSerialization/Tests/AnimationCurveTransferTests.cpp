/*
 * Checks how an AnimationCurve is stored and read back by the streamed readers, native and
 * byte-swapping, and by the tolerant reader that follows a type tree. The tests write a curve to
 * bytes, or build the bytes by hand, read them into a curve that often holds other data already,
 * and compare keys, wrap modes and rotation order. They also cover refused counts, array capacity,
 * evaluation after a read, and older layouts.
 */
#include "ScriptSerialization/AnimationCurveTransfer.h"
#include "ValueTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class CurveTransferTest : public ::testing::Test
{
protected:
    // Registered before each test, as the tolerant reader depends on these converters when stored
    // and current types differ.
    void SetUp() override { RegisterBuiltinSafeBinaryReadConverters(); }
};

// Every key differs in all four values: at scale 1, key 1 has time 1, value 11, in-slope 1 and
// out-slope -0.5. The wrap modes 0 and 1 and rotation order 3 differ from a new curve's 2, 2 and
// 4, so a setting that is not transferred shows up.
AnimationCurve MakeCurve(int keys, float scale = 1.0f)
{
    AnimationCurve curve;
    for (int i = 0; i < keys; ++i)
        curve.AddKey(Keyframe(float(i), scale * float(i * 10 + 1), scale * 0.5f * float(i + 1), scale * -0.25f * float(i + 1)));
    curve.SetPreInfinityInternal(0);
    curve.SetPostInfinityInternal(1);
    curve.SetRotationOrder(math::RotationOrder(3));
    return curve;
}

// Compares exactly, since a transfer moves bits and calculates nothing. The assertion on the count
// leaves this helper early, so the loop cannot index past the shorter curve.
void ExpectSameKeys(const AnimationCurve& expected, const AnimationCurve& actual)
{
    ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
    for (int i = 0; i < expected.GetKeyCount(); ++i)
    {
        EXPECT_EQ(expected.GetKey(i).time, actual.GetKey(i).time) << i;
        EXPECT_EQ(expected.GetKey(i).value, actual.GetKey(i).value) << i;
        EXPECT_EQ(expected.GetKey(i).inSlope, actual.GetKey(i).inSlope) << i;
        EXPECT_EQ(expected.GetKey(i).outSlope, actual.GetKey(i).outSlope) << i;
    }
}

TEST_F(CurveTransferTest, StreamLayoutIsCountKeysThenThreeIntegers)
{
    AnimationCurve empty;
    const std::vector<uint8_t> none = WriteStreamed<false>(empty);
    // The size is 4 bytes of count, 16 for each key and 12 for the three integers: 16 bytes with
    // no keys, 48 with two.
    ASSERT_EQ(16u, none.size());
    const int32_t expectedEmpty[4] = {0, 2, 2, 4};
    EXPECT_EQ(0, std::memcmp(expectedEmpty, none.data(), 16));

    AnimationCurve two = MakeCurve(2);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(two);
    ASSERT_EQ(48u, bytes.size());
    int32_t count;
    float key1[4];
    int32_t tail[3];
    std::memcpy(&count, bytes.data(), 4);
    // Key 1 starts after the count and key 0, at 4 + 16 = 20, and the three integers follow it at
    // 36.
    std::memcpy(key1, bytes.data() + 20, 16);
    std::memcpy(tail, bytes.data() + 36, 12);
    EXPECT_EQ(2, count);
    EXPECT_EQ(1.0f, key1[0]);
    EXPECT_EQ(11.0f, key1[1]);
    EXPECT_EQ(1.0f, key1[2]);
    EXPECT_EQ(-0.5f, key1[3]);
    EXPECT_EQ(0, tail[0]);
    EXPECT_EQ(1, tail[1]);
    EXPECT_EQ(3, tail[2]);
}

TEST_F(CurveTransferTest, DefaultCurveRoundTripsThroughBothReaders)
{
    AnimationCurve original;
    // The target starts with three keys and other settings, so the read has to clear and replace
    // them, not just leave defaults alone.
    AnimationCurve native = MakeCurve(3);
    // ReadStreamed gives the number of bytes consumed, so this also shows that the whole stream
    // was used.
    EXPECT_EQ(16, ReadStreamed<false>(WriteStreamed<false>(original), native));
    EXPECT_EQ(0, native.GetKeyCount());
    EXPECT_EQ(2, native.GetPreInfinityInternal());
    EXPECT_EQ(2, native.GetPostInfinityInternal());
    EXPECT_EQ(4, int(native.GetRotationOrder()));

    AnimationCurve four = MakeCurve(4);
    AnimationCurve swapped;
    // Four keys take 4 + 4 * 16 + 12 = 80 bytes.
    EXPECT_EQ(80, ReadStreamed<true>(WriteStreamed<true>(four), swapped));
    ExpectSameKeys(four, swapped);
    EXPECT_EQ(3, int(swapped.GetRotationOrder()));
}

TEST_F(CurveTransferTest, ShrinkingKeepsCapacityAndGrowingReservesExactly)
{
    AnimationCurve target = MakeCurve(5);
    const size_t capacity = target.GetKeyframeArray().capacity();
    AnimationCurve three = MakeCurve(3, 2.0f);
    ReadStreamed<false>(WriteStreamed<false>(three), target);
    ExpectSameKeys(three, target);
    // Reading three keys into room for five must keep the storage.
    EXPECT_EQ(capacity, target.GetKeyframeArray().capacity());

    AnimationCurve small = MakeCurve(3);
    AnimationCurve five = MakeCurve(5, 3.0f);
    ReadStreamed<false>(WriteStreamed<false>(five), small);
    ExpectSameKeys(five, small);
    // Going from three keys to five must reserve just five; growth by doubling would leave room
    // for six.
    EXPECT_EQ(5u, small.GetKeyframeArray().capacity());
}

TEST_F(CurveTransferTest, SwappingReaderReversesEveryValueOnItsOwn)
{
    // The big-endian bytes are made by hand, so the reader is tested without relying on the
    // swapping writer.
    std::vector<uint8_t> bytes = {0, 0, 0, 2};
    const float floats[8] = {0.0f, 1.0f, 2.0f, 3.0f, 1.0f, -1.5f, 0.25f, 8.0f};
    for (float f : floats)
    {
        uint8_t raw[4];
        std::memcpy(raw, &f, 4);
        // Each float is reversed within its own four bytes; the order of the floats stays the
        // same.
        bytes.insert(bytes.end(), {raw[3], raw[2], raw[1], raw[0]});
    }
    // Pre-infinity 1, post-infinity 0 and rotation order 5, also big-endian.
    bytes.insert(bytes.end(), {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5});
    AnimationCurve curve;
    ASSERT_EQ(long(bytes.size()), ReadStreamed<true>(bytes, curve));
    ASSERT_EQ(2, curve.GetKeyCount());
    // Key 1 is made of floats 4 to 7: time 1, value -1.5, in-slope 0.25, out-slope 8.
    EXPECT_EQ(-1.5f, curve.GetKey(1).value);
    EXPECT_EQ(8.0f, curve.GetKey(1).outSlope);
    EXPECT_EQ(1, curve.GetPreInfinityInternal());
    EXPECT_EQ(0, curve.GetPostInfinityInternal());
    EXPECT_EQ(5, int(curve.GetRotationOrder()));
}

// A stored count beyond the data left is refused before anything is allocated for it.
TEST_F(CurveTransferTest, StoredCountBeyondTheDataIsRefusedByEveryReader)
{
    AnimationCurve two = MakeCurve(2);
    struct Case { int32_t count; };
    // Three keys need 48 bytes but only 44 follow the count, so this is the smallest count that
    // must fail. 0x10000000 keys of 16 bytes come to exactly 2^32, which would wrap to 0 in 32-bit
    // arithmetic and seem to fit.
    const Case cases[] = {{3}, {-1}, {0x7FFFFFFF}, {0x10000000}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = WriteStreamed<false>(two);
        PutInt32(bytes, 0, c.count);
        SerializationLogRecorder log;
        AnimationCurve native = MakeCurve(1);
        EXPECT_EQ(-1, ReadStreamed<false>(bytes, native)) << c.count;
        EXPECT_EQ(0, native.GetKeyCount());
        // The target had one key, so a larger capacity would mean that memory was taken for the
        // bad count.
        EXPECT_LE(native.GetKeyframeArray().capacity(), 1u);
        ASSERT_EQ(1u, log.messages.size());
        EXPECT_NE(std::string::npos, log.messages[0].find("is corrupted"));

        TypeTree tree;
        GenerateTypeTreeOf(two, tree, 0);
        AnimationCurve safe = MakeCurve(1);
        EXPECT_FALSE(ReadSafe(tree, bytes, safe)) << c.count;
        EXPECT_EQ(0, safe.GetKeyCount());
        EXPECT_LE(safe.GetKeyframeArray().capacity(), 1u);
    }
    std::vector<uint8_t> big = WriteStreamed<true>(two);
    // Times 16 this count is 0x400000020, whose low 32 bits are just 32, so a size check done in
    // 32 bits would let it through.
    big[0] = 0x40;  // big-endian count 0x40000002
    AnimationCurve swapped;
    EXPECT_EQ(-1, ReadStreamed<true>(big, swapped));
    EXPECT_EQ(0, swapped.GetKeyCount());
}

TEST_F(CurveTransferTest, EvaluationAfterAReadUsesTheNewKeys)
{
    AnimationCurve curve = MakeCurve(2);
    curve.SetPreInfinityInternal(kCurveWrapClamp);
    curve.SetPostInfinityInternal(kCurveWrapClamp);
    // Evaluating before the read lets the curve build whatever it keeps for evaluation from the
    // old keys; the read must make that out of date.
    const float before = curve.Evaluate(0.5f);
    AnimationCurve other = MakeCurve(2, 4.0f);
    other.SetPreInfinityInternal(kCurveWrapClamp);
    other.SetPostInfinityInternal(kCurveWrapClamp);
    const float expected = other.Evaluate(0.5f);
    AnimationCurve fresh;
    // Without this the later comparison could pass even if the old keys were still in use.
    ASSERT_NE(before, expected);
    ReadStreamed<false>(WriteStreamed<false>(other), curve);
    EXPECT_EQ(expected, curve.Evaluate(0.5f));
    TypeTree tree;
    GenerateTypeTreeOf(curve, tree, 0);
    (void)curve.Evaluate(0.5f);
    // The tree comes from a curve with two keys but describes only the layout; the count is taken
    // from the data, here 0.
    ReadSafe(tree, WriteStreamed<false>(fresh), curve);
    EXPECT_EQ(0, curve.GetKeyCount());
}

// Older stored layouts for the tolerant reader: keys without "inSlope" under another element
// type name, and a curve without "m_RotationOrder".
struct OldKey
{
    static const char* GetTypeString() { return "OldKeyframe"; }
    float time = 0, value = 0, outSlope = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(value);
        TRANSFER(outSlope);
    }
};
struct OldCurve
{
    // The curve keeps its current type name, so only the key type's name and the absent fields
    // differ from today's layout.
    static const char* GetTypeString() { return "AnimationCurve"; }
    std::vector<OldKey> m_Curve;
    int32_t m_PreInfinity = 0, m_PostInfinity = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Curve);
        TRANSFER(m_PreInfinity);
        TRANSFER(m_PostInfinity);
    }
};

TEST_F(CurveTransferTest, SafeReaderKeepsWhatTheDataLacks)
{
    OldCurve stored;
    for (int i = 0; i < 3; ++i)
        stored.m_Curve.push_back(OldKey{float(i), float(i * 2), float(-i)});
    AnimationCurve current = MakeCurve(2, 7.0f);  // rotation order 3, keys 0 and 1 have in-slopes
    // At scale 7 these are 3.5 and 7, values the old data cannot supply.
    const float oldInSlope0 = current.GetKey(0).inSlope, oldInSlope1 = current.GetKey(1).inSlope;
    ASSERT_TRUE(WriteThenReadSafe(stored, current));
    ASSERT_EQ(3, current.GetKeyCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(float(i), current.GetKey(i).time);
        EXPECT_EQ(float(i * 2), current.GetKey(i).value);
        EXPECT_EQ(float(-i), current.GetKey(i).outSlope);
    }
    // Keys 0 and 1 existed before the read and keep their in-slopes, while key 2 is added by it
    // and starts at zero.
    EXPECT_EQ(oldInSlope0, current.GetKey(0).inSlope);
    EXPECT_EQ(oldInSlope1, current.GetKey(1).inSlope);
    EXPECT_EQ(0.0f, current.GetKey(2).inSlope);
    EXPECT_EQ(0, current.GetPreInfinityInternal());
    EXPECT_EQ(1, current.GetPostInfinityInternal());
    // The old data has no rotation order, so the target's own 3 stays, not the default 4.
    EXPECT_EQ(3, int(current.GetRotationOrder()));
}

TEST_F(CurveTransferTest, SafeReaderReadsTheCurrentLayoutAndSwappedData)
{
    AnimationCurve stored = MakeCurve(4);
    AnimationCurve current;
    ASSERT_TRUE(WriteThenReadSafe(stored, current));
    ExpectSameKeys(stored, current);
    EXPECT_EQ(3, int(current.GetRotationOrder()));

    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    AnimationCurve swapped;
    // The type tree stays in native order; the last argument says that only the data is
    // byte-swapped.
    ASSERT_TRUE(ReadSafe(tree, WriteStreamed<true>(stored), swapped, true));
    ExpectSameKeys(stored, swapped);
    EXPECT_EQ(1, swapped.GetPostInfinityInternal());
}

TEST_F(CurveTransferTest, ResizeTakesTheReaderLabelOnlyWithoutStorage)
{
    FloatKeyframeArray keys(kMemDefault);
    // The array has no storage yet, so it can still take on the label passed in, and its new keys
    // are zeroed.
    ResizeKeyframeArray(keys, 2, kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, keys.get_memory_label());
    EXPECT_EQ(0.0f, keys[1].time);
    // Now there is storage that belongs to the first label, so the second label is ignored even
    // though the array grows.
    ResizeKeyframeArray(keys, 4, kMemString);
    EXPECT_EQ(kMemTempAlloc, keys.get_memory_label());
    EXPECT_EQ(4u, keys.size());
    // A negative count is treated as zero.
    ResizeKeyframeArray(keys, -3, kMemString);
    EXPECT_EQ(0u, keys.size());
}
}  // namespace
