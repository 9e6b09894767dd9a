/*
 * Checks gradients, colour parsing, the active colour space, half-float conversion and packed bit
 * vectors. Expected blends and halves come from references written here, and longer packed inputs
 * from a small bit writer, so those answers do not rest on the code being tested. The colour-space
 * queries are process-wide state: their test installs them, steers them through the globals below
 * and clears them at its end.
 */
#include "Math/Gradient.h"
#include "Math/ColorUtility.h"
#include "Math/PackedBitVector.h"
#include "MathTestHelpers.h"
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return ColorRGBA32(r, g, b, a).GetUInt32(); }

// Appends n-bit values least significant bit first.
struct BitWriter
{
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    void Write(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++position)
        {
            // A byte is added when the position first reaches it, so values may straddle bytes and
            // the unused high bits of the last byte stay zero.
            if (position / 8 >= bytes.size())
                bytes.push_back(0);
            if (value >> i & 1)
                bytes[position / 8] |= uint8_t(1 << (position % 8));
        }
    }
};

void Assign(dynamic_array<uint8_t>& data, const std::vector<uint8_t>& bytes) { data.assign(bytes.begin(), bytes.end()); }

// IEEE half to float, written from the format's definition.
float DecodeHalf(uint16_t h)
{
    int sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
    // Exponent 0 means zero or a subnormal, mantissa times 2^-24; other exponents have an implied
    // leading 1. Exponent 31, which stands for infinity and NaN, gets no special treatment, so
    // callers must leave it out.
    double v = exponent == 0 ? std::ldexp(double(mantissa), -24) : std::ldexp(1.0 + mantissa / 1024.0, exponent - 15);
    return float(sign ? -v : v);
}
}

TEST(Gradient, DefaultAndTwoKeyBlend)
{
    Gradient g;
    for (float t : { -1.0f, 0.0f, 0.3f, 1.0f, 2.0f })
        EXPECT_EQ(g.Evaluate(t).GetUInt32(), 0xFFFFFFFFu);

    GradientColorKey colors[2] = { { ColorRGBAf(0, 0, 0), 0 }, { ColorRGBAf(1, 1, 1), 1 } };
    g.SetColorKeys(colors, 2);
    // Halfway between 0 and 255 is 127.5, which is cut to 127 and not rounded up.
    EXPECT_EQ(g.Evaluate(0.5f).GetUInt32(), Packed(127, 127, 127, 255));
    EXPECT_EQ(g.Evaluate(0).GetUInt32(), Packed(0, 0, 0, 255));
    EXPECT_EQ(g.Evaluate(1).GetUInt32(), Packed(255, 255, 255, 255));
}

TEST(Gradient, BlendMatchesPerChannelReference)
{
    GradientColorKey colors[3] = { { ColorRGBAf(1, 0.2f, 0.9f), 0.1f }, { ColorRGBAf(0, 0.8f, 0.3f), 0.6f }, { ColorRGBAf(0.5f, 0, 1), 0.9f } };
    GradientAlphaKey alphas[2] = { { 1.0f, 0.2f }, { 0.0f, 0.7f } };
    Gradient g;
    g.SetKeys(colors, 3, alphas, 2);
    for (int step = 0; step <= 100; ++step)
    {
        float t = step / 100.0f;
        ColorRGBA32 c = g.Evaluate(t);
        int T = int(t * 65535 + 0.5f);
        auto channel = [&](const uint16_t* times, int n, auto byteOf) {
            int tc = std::clamp<int>(T, times[0], times[n - 1]);
            int i = 1;
            // The comparison is strict, so a time exactly on an interior key belongs to the
            // segment that ends there.
            while (i < n - 1 && tc > times[i])
                ++i;
            int64_t span = std::max(1, times[i] - times[i - 1]);
            // The fraction is cut to steps of 1/256 to follow the gradient's precision. For an
            // offset of 16384 in a span of 32768, 16384 * 65536 / 32768 is 32768, shifted down to
            // 128, which gives 0.5.
            double f = double((int64_t(tc - times[i - 1]) * 65536 / span) >> 8) / 256.0;
            return byteOf(i - 1) + (byteOf(i) - byteOf(i - 1)) * f;
        };
        for (int ch = 0; ch < 3; ++ch)
        {
            // Colour and alpha keys share the m_Keys slots: slot k holds the red, green and blue
            // of colour key k and the alpha of alpha key k. Their times are separate arrays, so
            // one slot can stand for two different times.
            double expected = channel(g.m_ColorTimes, 3, [&](int k) { return double((&g.m_Keys[k].r)[ch]); });
            EXPECT_NEAR((&c.r)[ch], expected, 1.0) << t << " channel " << ch;
        }
        EXPECT_NEAR(c.a, channel(g.m_AlphaTimes, 2, [&](int k) { return double(g.m_Keys[k].a); }), 1.0) << t;
    }
    // Outside the keys: the end keys' colours.
    EXPECT_EQ(g.Evaluate(0.0f).r, 255);
    EXPECT_EQ(g.Evaluate(1.0f).b, 255);
}

TEST(Gradient, SettingKeys)
{
    Gradient g;
    GradientColorKey nine[9];
    // One key more than the eight slots: the ninth is dropped, and slot 7 holds the key at 7/8.
    for (int i = 0; i < 9; ++i)
        nine[i] = { ColorRGBAf(i / 8.0f, 0, 0), i / 8.0f };
    g.SetColorKeys(nine, 9);
    EXPECT_EQ(g.m_NumColorKeys, 8);
    EXPECT_EQ(g.m_Keys[7].r, Gradient::ChannelToByte(7 / 8.0f));

    GradientColorKey one = { ColorRGBAf(0.2f, 0.4f, 0.6f), 0.5f };
    g.SetColorKeys(&one, 1);
    // A single key is doubled to both ends of the range, so there is still a pair to blend between
    // and the colour is constant.
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1].g, g.m_Keys[0].g);
    EXPECT_EQ(g.Evaluate(0.9f).b, Gradient::ChannelToByte(0.6f));

    g.SetColorKeys(nullptr, 0);
    EXPECT_EQ(g.m_NumColorKeys, 2);

    GradientAlphaKey descending[3] = { { 0.1f, 1.0f }, { 0.5f, 0.5f }, { 0.9f, 0.0f } };
    // The keys arrive with falling times and are stored by rising time, so the alpha of 0.9 given
    // last ends up in slot 0.
    g.SetAlphaKeys(descending, 3);
    EXPECT_EQ(g.m_AlphaTimes[0], 0);
    EXPECT_EQ(g.m_AlphaTimes[2], 65535);
    EXPECT_EQ(g.m_Keys[0].a, Gradient::ChannelToByte(0.9f));
    EXPECT_EQ(g.m_Keys[2].a, Gradient::ChannelToByte(0.1f));

    // Two colour keys at one time: at that time the earlier one gives the colour.
    GradientColorKey same[3] = { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 1, 0), 0.5f }, { ColorRGBAf(0, 0, 1), 0.5f } };
    g.SetColorKeys(same, 3);
    EXPECT_EQ(g.Evaluate(0.5f).g, 255);
    EXPECT_EQ(g.Evaluate(0.5f).b, 0);
}

// Times and channels outside 0..1 are held to its ends, a NaN taken for 0 (converting a NaN was
// undefined): a script's NaN time evaluates the first key, a NaN key the lowest value.
TEST(Gradient, EdgeTimesAndChannelsAreHeldToTheUnitRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        uint16_t time;
        uint8_t channel;
    };
    // Both conversions round a half upwards: 0.5 * 65535 = 32767.5 gives 32768, and 0.5 * 255 =
    // 127.5 gives 128.
    const Case cases[] = {{nan, 0, 0}, {-nan, 0, 0}, {-inf, 0, 0}, {-1e30f, 0, 0}, {-0.0f, 0, 0},
                          {0.5f, 32768, 128}, {1.0f, 65535, 255}, {1e30f, 65535, 255}, {inf, 65535, 255}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Gradient::TimeToUInt16(c.in), c.time) << c.in;
        EXPECT_EQ(Gradient::ChannelToByte(c.in), c.channel) << c.in;
    }
    Gradient g;
    GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0), 0}, {ColorRGBAf(0, 0, 1), 1}};
    g.SetColorKeys(colors, 2);
    for (float time : {nan, -inf, -1.0f})
        EXPECT_EQ(g.Evaluate(time).GetUInt32(), g.Evaluate(0.0f).GetUInt32()) << time;
    for (float time : {inf, 2.0f})
        EXPECT_EQ(g.Evaluate(time).GetUInt32(), g.Evaluate(1.0f).GetUInt32()) << time;
    // The NaN time becomes 0 and the infinite one 65535, so the odd key takes the first slot and
    // its channels can be checked there.
    GradientColorKey odd[2] = {{ColorRGBAf(nan, inf, -inf), nan}, {ColorRGBAf(0.5f, 0.5f, 0.5f), inf}};
    g.SetColorKeys(odd, 2);
    EXPECT_EQ(g.m_Keys[0].r, 0);
    EXPECT_EQ(g.m_Keys[0].g, 255);
    EXPECT_EQ(g.m_Keys[0].b, 0);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
}

TEST(Gradient, BakeLookup)
{
    Gradient g;
    GradientLookup lookup;
    g.BakeGradientLookup(lookup);
    ASSERT_EQ(lookup.count, 2);
    EXPECT_EQ(lookup.times[0], 0u);
    EXPECT_EQ(lookup.times[1], 65535u);
    EXPECT_EQ(lookup.colors[1].GetUInt32(), 0xFFFFFFFFu);
    // 0x1000000 / 65535 is 256 in whole numbers, and 1 is added.
    EXPECT_EQ(lookup.reciprocals[1], 257u);

    GradientColorKey colors[3] = { { ColorRGBAf(1, 0, 0), 0.0f }, { ColorRGBAf(0, 1, 0), 0.5f }, { ColorRGBAf(0, 0, 1), 1.0f } };
    GradientAlphaKey alphas[3] = { { 1, 1.0f }, { 0.5f, 0.25f }, { 0, 0.0f } };
    g.SetKeys(colors, 3, alphas, 3);
    g.BakeGradientLookup(lookup);
    // The baked times are the union of the colour times 0, 0.5, 1 and the alpha times 0, 0.25, 1,
    // with shared times kept once.
    ASSERT_EQ(lookup.count, 4);   // 0, 0.25, 0.5, 1
    const uint32_t times[4] = { 0, Gradient::TimeToUInt16(0.25f), Gradient::TimeToUInt16(0.5f), 65535 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lookup.times[i], times[i]);
        EXPECT_EQ(lookup.colors[i], g.Evaluate(times[i] / 65535.0f));
        if (i > 0)
        {
            // Entry i belongs to the gap that ends at time i, so entry 0 has none to check. The
            // first gap is 16384 wide: 0x1000000 / 16384 + 1 = 1025.
            EXPECT_EQ(lookup.reciprocals[i], 0x1000000u / (times[i] - times[i - 1]) + 1);
        }
    }
}

namespace
{
struct PackingRecordingTransfer
{
    std::vector<std::string> names;
    bool reading = false;
    bool IsReading() const { return reading; }
    void SetVersion(int) {}
    void Align() { names.push_back("<align>"); }
    template<class T> void Transfer(T& value, const char* name)
    {
        names.push_back(name);
        // This branch reaches the two key counts, which are single bytes; the 16-bit times are
        // left as they were.
        if constexpr (std::is_same_v<T, uint8_t>)
            if (reading)
                value = 200;   // a count no gradient can hold
    }
    void Transfer(ColorRGBA32&, const char* name) { names.push_back(name); }
};
}

TEST(Gradient, TransferFieldsAndRepairOnRead)
{
    Gradient g;
    PackingRecordingTransfer t;
    t.reading = true;
    g.Transfer(t);
    // Eight colours, eight colour times, eight alpha times, two counts and the alignment make 27.
    // The order matters, as the checks below go by position.
    ASSERT_EQ(t.names.size(), 27u);
    EXPECT_EQ(t.names[0], "key0");
    EXPECT_EQ(t.names[8], "ctime0");
    EXPECT_EQ(t.names[23], "atime7");
    EXPECT_EQ(t.names[24], "m_NumColorKeys");
    EXPECT_EQ(t.names[26], "<align>");
    EXPECT_EQ(g.m_NumColorKeys, 8);   // held to the slots there are
    EXPECT_EQ(g.m_NumAlphaKeys, 8);
    g.Evaluate(0.7f);
    EXPECT_STREQ(Gradient::GetTypeString(), "GradientNEW");
}

TEST(ColorStrings, ParseHtmlColorString)
{
    struct Case { const char* text; bool ok; uint32_t color; };
    // Names match as whole words in any letter case. After a # there must be 3, 4, 6 or 8 hex
    // digits. In the short forms each digit is doubled, so 8 becomes 0x88 = 136, and a fourth
    // digit is the alpha: #ff88 reads as 255, 255, 136, 136.
    const Case cases[] = {
        { "Red", true, Packed(255, 0, 0, 255) }, { "RED", true, Packed(255, 0, 0, 255) }, { "red", true, Packed(255, 0, 0, 255) },
        { "reds", false, 0xFFFFFFFFu }, { "lightblue", true, Packed(173, 216, 230, 255) }, { "Magenta", true, Packed(255, 0, 255, 255) },
        { "#f80", true, Packed(255, 136, 0, 255) }, { "#f808", true, Packed(255, 136, 0, 136) },
        { "#ff880080", true, Packed(255, 136, 0, 128) }, { "#FF8800", true, Packed(255, 136, 0, 255) },
        { "#ff88", true, Packed(255, 255, 136, 136) }, { "#ff880", false, 0xFFFFFFFFu }, { "#", false, 0xFFFFFFFFu },
        { "#ff88zz", false, 0xFFFFFFFFu }, { "", false, 0xFFFFFFFFu }, { "#ff8800801", false, 0xFFFFFFFFu },
    };
    for (const Case& c : cases)
    {
        // The output starts with a value that no case expects, which shows that a failed parse
        // writes white and does not leave it alone.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColorString(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out.GetUInt32(), c.color) << c.text;
    }
}

namespace
{
int gChosenSpace = 1;
bool gHaveSettings = false;
bool gLinearSupported = false;
bool PlayerSpace(int& space)
{
    // The space is written even when the settings are reported absent, so the case that expects -1
    // also shows that this value is then ignored.
    space = gChosenSpace;
    return gHaveSettings;
}
bool LinearSupported() { return gLinearSupported; }
}

TEST(ColorSpace, ActiveColorSpace)
{
    SetColorSpaceQueries(nullptr, nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetColorSpaceQueries(PlayerSpace, LinearSupported);
    struct Case { bool settings; int chosen; bool linear; int expected; };
    // Linear, 1, is given only when it is both chosen and supported; otherwise the answer falls to
    // 0. Without settings the answer is -1, and the cached value keeps what it held before.
    for (Case c : { Case{ false, 1, true, -1 }, Case{ true, 1, false, 0 }, Case{ true, 1, true, 1 }, Case{ true, 0, true, 0 } })
    {
        gHaveSettings = c.settings;
        gChosenSpace = c.chosen;
        gLinearSupported = c.linear;
        int before = GetCachedActiveColorSpace();
        EXPECT_EQ(GetActiveColorSpace(), c.expected);
        EXPECT_EQ(GetCachedActiveColorSpace(), c.settings ? c.expected : before);
    }
    SetColorSpaceQueries(nullptr, nullptr);
}

TEST(HalfFloat, PublishedValues)
{
    struct Case { float value; uint16_t half; };
    // Values are cut, not rounded: 2^-25 is half the smallest subnormal and gives 0, and
    // -1.0009765 lies just short of the next half after -1, so it stays -1. 65504 is the largest
    // finite half; the larger values listed become infinity.
    const Case cases[] = {
        { 1.0f, 0x3C00 }, { 65536.0f, 0x7C00 }, { std::ldexp(1.0f, -15), 0x0200 }, { std::ldexp(1.0f, -25), 0 },
        { -2.0f, 0xC000 }, { 65504.0f, 0x7BFF }, { std::ldexp(1.0f, -14), 0x0400 }, { std::ldexp(1.0f, -24), 0x0001 },
        { 0.0f, 0 }, { -0.0f, 0x8000 }, { 0.33333334f, 0x3555 }, { std::numeric_limits<float>::infinity(), 0x7C00 },
        { 1e30f, 0x7C00 }, { -1.0009765f, 0xBC00 },   // truncated toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    EXPECT_TRUE(GetFloatToHalfTables().ready);
    uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
    // This NaN has just its lowest mantissa bit set. Keeping only the top ten mantissa bits would
    // leave zero, which is the pattern of infinity. The bits are copied with memcpy so that they
    // arrive unchanged.
    uint32_t lowNanBits = 0x7F800001u;
    float lowNan;
    std::memcpy(&lowNan, &lowNanBits, 4);
    EXPECT_NE(FloatToHalf(lowNan) & 0x3FF, 0);   // still a NaN, not infinity
}

TEST(HalfFloat, EveryFiniteHalfRoundTrips)
{
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        // All exponent bits set means infinity or NaN, which DecodeHalf cannot decode. The other
        // patterns are exact as floats, so cutting loses nothing and the same bits must return,
        // negative zero included.
        if ((h & 0x7C00) == 0x7C00)
            continue;
        ASSERT_EQ(FloatToHalf(DecodeHalf(uint16_t(h))), h) << std::hex << h;
    }
}

TEST(PackedBitVector, IntegerForm)
{
    PackedIntVector v;
    v.m_NumItems = 3;
    v.m_BitSize = 3;
    // Three-bit fields, lowest bit first: 5 fills bits 0 to 2, 2 fills bits 3 to 5, and 7
    // straddles the bytes with two bits in 0xD5 and one in 0x01.
    Assign(v.m_Data, { 0xD5, 0x01 });
    uint16_t out16[3];
    uint32_t out32[3];
    ASSERT_TRUE(v.DecodeToUInt16(out16));
    ASSERT_TRUE(v.DecodeToUInt32(out32));
    EXPECT_EQ(std::vector<uint16_t>(out16, out16 + 3), (std::vector<uint16_t>{ 5, 2, 7 }));
    EXPECT_EQ(std::vector<uint32_t>(out32, out32 + 3), (std::vector<uint32_t>{ 5, 2, 7 }));

    // Random widths round-trip through a reference bit writer.
    std::mt19937 rng(21);
    for (int bits : { 1, 5, 8, 13, 16, 17, 31, 32 })
    {
        BitWriter w;
        std::vector<uint32_t> values;
        for (int i = 0; i < 37; ++i)
        {
            // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
            uint32_t x = bits == 32 ? rng() : rng() & ((1u << bits) - 1);
            values.push_back(x);
            w.Write(x, bits);
        }
        PackedIntVector p;
        p.m_NumItems = 37;
        p.m_BitSize = uint8_t(bits);
        Assign(p.m_Data, w.bytes);
        std::vector<uint32_t> decoded(37);
        ASSERT_TRUE(p.DecodeToUInt32(decoded.data()));
        EXPECT_EQ(decoded, values) << bits;
        std::vector<uint16_t> decoded16(37);
        EXPECT_EQ(p.DecodeToUInt16(decoded16.data()), bits <= 16);
    }
}

TEST(PackedBitVector, DataTooShortIsRefused)
{
    PackedIntVector v;
    v.m_NumItems = 4;   // 12 bits claimed, 8 present
    v.m_BitSize = 3;
    Assign(v.m_Data, { 0xD5 });
    // The nines show that the length is checked before anything is written.
    uint32_t out[4] = { 9, 9, 9, 9 };
    EXPECT_FALSE(v.DecodeToUInt32(out));
    EXPECT_EQ(out[0], 9u);

    PackedQuatVector q;
    q.m_NumItems = 2;
    // A quaternion takes 3 + 9 + 10 + 10 = 32 bits, so two need 8 bytes and 7 are too few.
    Assign(q.m_Data, std::vector<uint8_t>(7, 0));
    float quats[8];
    EXPECT_FALSE(q.DecodeQuaternions(quats));

    PackedFloatVector f;
    f.m_NumItems = 3;
    f.m_BitSize = 8;
    Assign(f.m_Data, { 1, 2, 3 });
    float floats[3];
    EXPECT_FALSE(f.DecodeFloats(floats, 1, 4, 1, 3));   // items 1..3 of 3
    EXPECT_FALSE(f.DecodeFloats(floats, 0, 4));
    f.m_BitSize = 40;
    EXPECT_FALSE(f.DecodeFloats(floats, 1, 4));
}

TEST(PackedBitVector, FloatForm)
{
    PackedFloatVector f;
    f.m_NumItems = 3;
    f.m_Range = 2;
    f.m_Start = -1;
    f.m_BitSize = 8;
    // A field is scaled by the range over its largest value and then offset by the start: 0 gives
    // -1, 255 gives 2 - 1 = 1, and 128 gives 128 * 2 / 255 - 1, about 0.0039.
    Assign(f.m_Data, { 0, 255, 128 });
    float out[3];
    ASSERT_TRUE(f.DecodeFloats(out, 1, sizeof(float)));
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.00392157f);

    // Skipping items and writing interleaved chunks.
    BitWriter w;
    for (uint32_t i = 0; i < 8; ++i)
        w.Write(i, 5);
    f.m_NumItems = 8;
    f.m_Range = 31;
    f.m_Start = 0;
    f.m_BitSize = 5;
    Assign(f.m_Data, w.bytes);
    struct Vertex { float pos[3]; float pad; };
    Vertex vertices[2] = {};
    // The arguments after the target are items per chunk, byte stride, first item and chunk count.
    // Two chunks of three starting at item 2 put 2, 3, 4 in the first vertex and 5, 6, 7 in the
    // second; the stride steps over pad, which must stay 0.
    ASSERT_TRUE(f.DecodeFloats(vertices, 3, sizeof(Vertex), 2, 2));
    EXPECT_EQ(vertices[0].pos[0], 2.0f);
    EXPECT_EQ(vertices[0].pos[2], 4.0f);
    EXPECT_EQ(vertices[1].pos[0], 5.0f);
    EXPECT_EQ(vertices[1].pad, 0.0f);
    float all[8];
    ASSERT_TRUE(f.DecodeFloats(all, 4, 4 * sizeof(float)));   // −1: every whole chunk
    EXPECT_EQ(all[7], 7.0f);

    // With a width of zero there are no fields to read, so the items all equal the start and the
    // range has no effect.
    f.m_BitSize = 0;
    f.m_Start = 3;
    f.m_Range = 9;
    ASSERT_TRUE(f.DecodeFloats(all, 1, sizeof(float)));
    EXPECT_EQ(all[0], 3.0f);
}

TEST(PackedBitVector, QuaternionForm)
{
    BitWriter w;
    // The low two bits of the header name the missing component and the next bit its sign. The
    // others follow in x, y, z, w order. A 9-bit field is divided by 255.5 and a 10-bit one by
    // 511.5, then 1 is subtracted, so values run from -1 to 1.
    w.Write(3, 3);     // w missing, positive
    w.Write(255, 9);   // x: the component after the missing one takes 9 bits
    w.Write(511, 10);
    w.Write(511, 10);
    // The header is 5. Here x is 0 and gives -1, while z = 511 and w = 1023 both give 1. The
    // squares sum to 3, so 1 - 3 is negative and has to be held at 0 before the square root for y.
    w.Write(1 | 4, 3);   // y missing, negative: z takes 9 bits, x and w 10
    w.Write(0, 10);
    w.Write(511, 9);
    w.Write(1023, 10);
    w.Write(3, 3);
    w.Write(0, 9);
    w.Write(0, 10);
    w.Write(0, 10);
    PackedQuatVector q;
    q.m_NumItems = 3;
    Assign(q.m_Data, w.bytes);
    float out[12];
    ASSERT_TRUE(q.DecodeQuaternions(out));
    EXPECT_NEAR(out[0], 255 / 255.5 - 1, 1e-6);
    EXPECT_NEAR(out[1], 511 / 511.5 - 1, 1e-6);
    EXPECT_NEAR(out[2], -0.001f, 1e-4f);
    EXPECT_NEAR(out[3], 1.0f, 1e-5f);
    EXPECT_EQ(out[4], -1.0f);
    EXPECT_EQ(out[7], 1.0f);
    EXPECT_NEAR(out[6], 511 / 255.5 - 1, 1e-6);
    EXPECT_EQ(out[5], -0.0f);           // squares above 1: the missing component is 0, not a non-number
    EXPECT_EQ(out[11], 0.0f);           // all fields 0: components −1, w clamped to 0
    EXPECT_EQ(out[8], -1.0f);
}
