/*
 * Round-trips data through the bit-packed vectors and the animation curve built on them, and
 * expands triangle strips into lists. The packing tests pin stored widths and bytes as well as
 * decoded values, because matching errors in packing and unpacking would cancel out in a round
 * trip. The curve tests compress a valid curve, then change the stored counts, widths or bytes
 * directly and decode again.
 */
#include "Math/Geometry/Stripifier.h"
#include "Math/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(PackedBitVectorPacking, IntsTakeTheBitsOfTheLargestValue)
{
    PackedBitVectorInt ints;
    const uint32_t values[3] = {5, 1, 7};
    ints.PackInts(values, 3);
    EXPECT_EQ(3u, ints.m_BitSize);
    ASSERT_EQ(2u, ints.m_Data.size());
    // 7 needs 3 bits, and values fill from the low bit: 5 | 1 << 3 | 7 << 6 = 0x1CD. Those 9 bits
    // take two bytes, low byte first.
    EXPECT_EQ(0xCDu, ints.m_Data[0]);
    EXPECT_EQ(0x01u, ints.m_Data[1]);
    uint32_t out[3];
    ASSERT_TRUE(ints.UnpackInts(out));
    EXPECT_EQ(7u, out[2]);

    PackedBitVectorInt zeros;
    const uint16_t none[3] = {0, 0, 0};
    zeros.PackInts(none, 3);
    EXPECT_EQ(0u, zeros.m_BitSize);
    EXPECT_TRUE(zeros.m_Data.empty());
    // Width 0 stores no bytes, yet unpacking must still write zeros over these nines.
    uint16_t back[3] = {9, 9, 9};
    ASSERT_TRUE(zeros.UnpackInts(back));
    EXPECT_EQ(0u, back[1]);

    PackedBitVectorInt top;
    const uint16_t high[1] = {0x8001};
    top.PackInts(high, 1);
    EXPECT_EQ(16u, top.m_BitSize);
}

TEST(PackedBitVectorPacking, FloatsQuantiseOverTheirRange)
{
    PackedBitVectorFloat same;
    const float twice[2] = {1.5f, 1.5f};
    // Equal values have range 0, so the ten requested bits drop to none and each item decodes as
    // m_Start.
    same.PackFloats(twice, 1, 4, 2, 10, false);
    EXPECT_EQ(0u, same.m_BitSize);
    EXPECT_EQ(1.5f, same.m_Start);
    EXPECT_EQ(0.0f, same.m_Range);
    EXPECT_TRUE(same.m_Data.empty());
    float out[2] = {};
    ASSERT_TRUE(same.UnpackFloats(out, 1, 4));
    EXPECT_EQ(1.5f, out[1]);

    PackedBitVectorFloat ends;
    const float zeroOne[2] = {0.0f, 1.0f};
    ends.PackFloats(zeroOne, 1, 4, 2, 8, false);
    ASSERT_EQ(2u, ends.m_Data.size());
    // The range maps onto 0 to 2^8 − 1 = 255, so both ends come back exactly.
    EXPECT_EQ(0u, ends.m_Data[0]);
    EXPECT_EQ(255u, ends.m_Data[1]);
    ASSERT_TRUE(ends.UnpackFloats(out, 1, 4));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(1.0f, out[1]);

    // The adjust flag adds the bits the range needs: ceil(log2 3) = 2, ceil(log2 0.5) = -1.
    PackedBitVectorFloat wide, narrow;
    const float three[2] = {0.0f, 3.0f};
    const float half[2] = {0.0f, 0.5f};
    wide.PackFloats(three, 1, 4, 2, 8, true);
    narrow.PackFloats(half, 1, 4, 2, 8, true);
    // 8 + 2 and 8 − 1 bits keep the step size similar: 3 / 1023 ≈ 0.0029 and 0.5 / 127 ≈ 0.0039,
    // against 1 / 255 ≈ 0.0039 for a range of 1.
    EXPECT_EQ(10u, wide.m_BitSize);
    EXPECT_EQ(7u, narrow.m_BitSize);

    // Chunks a stride apart: the second float of every 12-byte vertex.
    const float vertices[6] = {9, -2, 9, 9, 6, 9};
    PackedBitVectorFloat ys;
    // The stride counts bytes, so this reads −2 and 6; a 9 picked up by mistake would change the
    // range.
    ys.PackFloats(vertices + 1, 1, 12, 2, 16, false);
    float back[6] = {};
    ASSERT_TRUE(ys.UnpackFloats(back + 1, 1, 12));
    EXPECT_EQ(-2.0f, back[1]);
    EXPECT_EQ(6.0f, back[4]);
}

TEST(PackedBitVectorPacking, QuaternionsKeepTheirLargestComponentImplicit)
{
    PackedBitVectorQuat quats;
    const float identity[4] = {0, 0, 0, 1};
    quats.PackQuats(identity, 1);
    ASSERT_EQ(4u, quats.m_Data.size());
    // One quaternion takes 3 + 9 + 10 + 10 = 32 bits. The first field holds 3, the index of w; the
    // others hold x, y and z mapped from −1..1, where 0 falls between two steps: 255 of 511
    // decodes as −0.00196 and 511 of 1023 as −0.00098. w is recomputed from unit length.
    EXPECT_EQ(3u, ReadPackedBits(quats.m_Data.data(), 0, 3));
    EXPECT_EQ(255u, ReadPackedBits(quats.m_Data.data(), 3, 9));
    EXPECT_EQ(511u, ReadPackedBits(quats.m_Data.data(), 12, 10));
    EXPECT_EQ(511u, ReadPackedBits(quats.m_Data.data(), 22, 10));
    float out[4];
    ASSERT_TRUE(quats.UnpackQuats(out));
    EXPECT_NEAR(-0.002f, out[0], 0.0005f);
    EXPECT_NEAR(-0.001f, out[1], 0.0005f);
    EXPECT_NEAR(1.0f, out[3], 1e-5f);

    // The second quaternion's largest component is −0.8. Unit length gives only its magnitude, so
    // the sign must survive packing too. The tolerance below exceeds one step of the 9-bit field,
    // 2 / 511 ≈ 0.0039.
    const float q[8] = {0.5f, -0.5f, 0.5f, -0.5f, 0.0f, -0.8f, 0.6f, 0.0f};
    PackedBitVectorQuat two;
    two.PackQuats(q, 2);
    float back[8];
    ASSERT_TRUE(two.UnpackQuats(back));
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(q[i], back[i], 0.006f) << i;
}

TEST(Strips, DestripifyCases)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> triangles;
        size_t count;
    };
    // Each window of three indices is a triangle, with the first two swapped at odd positions to
    // keep the winding; windows with a repeated index are skipped. In the second case windows 1 to
    // 4 are degenerate, and window 5 is odd, so 4, 5, 6 becomes 5, 4, 6.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, 2},
        {{0, 1, 2, 2, 4, 4, 5, 6}, {0, 1, 2, 5, 4, 6}, 2},
        {{0, 1}, {}, 0},
        {{}, {}, 0},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint16_t> out(kMemTempAlloc);
        Destripify(c.strip.data(), c.strip.size(), out);
        EXPECT_EQ(c.triangles, std::vector<uint16_t>(out.begin(), out.end()));
        EXPECT_EQ(c.count, CountTrianglesInStrip(c.strip.data(), c.strip.size()));
        // DestripifyToBuffer takes no capacity, so the caller sizes the buffer from the triangle
        // count.
        std::vector<uint16_t> buffer(3 * c.count);
        DestripifyToBuffer(c.strip.data(), c.strip.size(), buffer.data());
        EXPECT_EQ(c.triangles, buffer);
    }
    // Appends after what the vector holds, widened.
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    for (uint32_t i = 0; i < 6; ++i)
        wide.push_back(100 + i);
    const uint16_t strip[4] = {0, 1, 2, 3};
    Destripify(strip, 4, wide);
    ASSERT_EQ(12u, wide.size());
    EXPECT_EQ(105u, wide[5]);
    EXPECT_EQ(3u, wide[11]);
}

#include "Math/CompressedAnimationCurve.h"

TEST(CompressedAnimationCurve, RotationCurvesKeepTimesValuesAndSlopes)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    const Quaternionf a(0, 0, 0, 1), b(0, 0.6f, 0, 0.8f), slope(0.25f, 0, 0, 0);
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(-0.5f, a, slope, slope));
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.75f, b, slope, slope));
    curve.curve.SetPreInfinityInternal(2);

    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(curve);
    // Two keys × 4 components. Equal in- and out-slopes are stored once and fill both on decoding,
    // as the outSlope check shows.
    EXPECT_EQ(8u, compressed.m_Slopes.m_NumItems);  // in-slopes only
    QuaternionCurve back;
    ASSERT_TRUE(compressed.DecompressQuatCurve(back));
    ASSERT_EQ(2, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);  // stored relative to the earliest key
    EXPECT_NEAR(1.25f, back.curve.GetKey(1).time, 1e-6f);
    EXPECT_NEAR(0.6f, back.curve.GetKey(1).value.y, 0.004f);
    EXPECT_NEAR(0.25f, back.curve.GetKey(0).outSlope.x, 0.01f);
    EXPECT_EQ(2, back.curve.GetPreInfinityInternal());
    EXPECT_EQ("Root/Arm", std::string(back.path.c_str()));

    // One broken tangent stores out-slopes as well.
    curve.curve.GetKey(1).outSlope = Quaternionf(0, 0, 0, 0);
    compressed.CompressQuatCurve(curve);
    EXPECT_EQ(16u, compressed.m_Slopes.m_NumItems);
    ASSERT_TRUE(compressed.DecompressQuatCurve(back));
    EXPECT_NEAR(0.0f, back.curve.GetKey(1).outSlope.x, 0.01f);
    EXPECT_NEAR(0.25f, back.curve.GetKey(1).inSlope.x, 0.01f);

    // Damaged counts: only the keys with both a time and a value, without slopes (16 items fit
    // neither 4 nor 8 a key for one key).
    compressed.m_Values.m_NumItems = 1;
    ASSERT_TRUE(compressed.DecompressQuatCurve(back));
    ASSERT_EQ(1, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);
    EXPECT_EQ(0.0f, back.curve.GetKey(0).inSlope.x);
    EXPECT_EQ(0.0f, back.curve.GetKey(0).outSlope.x);
    // Times whose bytes are missing decode nothing.
    compressed.m_Times.m_Data.clear();
    // The curve still held one key from the previous call, so the count of 0 shows that a failed
    // decode empties it.
    EXPECT_FALSE(compressed.DecompressQuatCurve(back));
    EXPECT_EQ(0, back.curve.GetKeyCount());
}

TEST(CompressedAnimationCurve, DamagedCountsAreRefusedBeforeAnythingIsSizedByThem)
{
    QuaternionCurve curve;
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(curve);
    QuaternionCurve back;

    // A value count far beyond its bytes (a damaged file asked for 32 GiB of scratch floats).
    CompressedAnimationCurve values = compressed;
    values.m_Values.m_NumItems = 0x80000000u;
    EXPECT_FALSE(values.DecompressQuatCurve(back));
    EXPECT_EQ(0, back.curve.GetKeyCount());

    // Times of width 0 hold any count in no bytes: they decode as zeros for the keys there are.
    CompressedAnimationCurve times = compressed;
    times.m_Times.m_BitSize = 0;
    times.m_Times.m_Data.clear();
    times.m_Times.m_NumItems = 0xFFFFFFFFu;
    ASSERT_TRUE(times.DecompressQuatCurve(back));
    ASSERT_EQ(2, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(1).time);
    EXPECT_NEAR(0.6f, back.curve.GetKey(1).value.y, 0.004f);

    // A width beyond 32 bits holds nothing.
    times.m_Times.m_BitSize = 33;
    EXPECT_FALSE(times.DecompressQuatCurve(back));
}

TEST(PackedBitVectorPacking, ValuesThatAreNotFiniteStillPack)
{
    const float values[3] = {std::nanf(""), 1.0f, 2.0f};
    PackedBitVectorFloat withNan;
    // The NaN stays out of the range, which runs from 1 to 2. Were it to spoil the start or the
    // range, the two finite values would not come back exactly.
    withNan.PackFloats(values, 1, 4, 3, 8, false);
    float out[3];
    ASSERT_TRUE(withNan.UnpackFloats(out, 1, 4));
    EXPECT_EQ(1.0f, out[1]);
    EXPECT_EQ(2.0f, out[2]);

    const float infinite[2] = {-INFINITY, 1.0f};
    PackedBitVectorFloat wide;
    // The range is infinite here, so no bit count can be derived from its logarithm and the width
    // falls to 0.
    wide.PackFloats(infinite, 1, 4, 2, 8, true);
    EXPECT_EQ(0u, wide.m_BitSize);
}
