/*
 * Exercises the vertex store from layout arithmetic through to stored records, with expected
 * numbers worked out by hand or by slower reference code. Layout tests call Resize with different
 * stream splits and formats, then look at strides, offsets and surviving bytes. Conversion tests
 * go through ConvertVertexChannel or FloatToSNorm8 and compare with ReferenceHalf and ExactSNorm8.
 * Reading tests build a record in memory or load one from disk, run Transfer on it and inspect the
 * rebuilt layout.
 */
#include "MeshTestSupport.h"
#include "Meshes/VertexData.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>
#include <vector>

namespace
{
// With the default formats these three channels take 12 + 12 + 4 = 28 bytes per vertex, the stride
// the layout tests count on.
const uint32_t kPosNormalColor = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);

// Comparing bit patterns tells -0 from 0 and lets a NaN equal itself, which comparing floats does
// not.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The half-float value computed from its fields, as a reference for the bit-level conversion.
float ReferenceHalf(uint16_t h)
{
    const int sign = (h >> 15) & 1;
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    float value;
    // Exponent 0 covers zero and the denormals, which have no implied leading 1: mantissa 1 is 1 ×
    // 2^-24.
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
    {
        // Exponent 31 is infinity when the mantissa is 0 and NaN otherwise. The payload moves up
        // 13 bits to the top of the wider mantissa, so different half NaNs stay different.
        uint32_t bits = 0x7F800000u | (uint32_t(mantissa) << 13);
        std::memcpy(&value, &bits, 4);
    }
    else
        value = std::ldexp(float(1024 + mantissa), exponent - 25);
    // The sign goes on last, so 0x8000 becomes -0 rather than 0.
    return sign ? -value : value;
}
}  // namespace

TEST(VertexData, SingleStreamAndSplitLayouts)
{
    VertexData single;
    single.Resize(10, kPosNormalColor, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
    EXPECT_EQ(28u, single.GetStream(0).stride);
    EXPECT_EQ(0u, single.GetChannel(kShaderChannelVertex).offset);
    EXPECT_EQ(12u, single.GetChannel(kShaderChannelNormal).offset);
    EXPECT_EQ(24u, single.GetChannel(kShaderChannelColor).offset);
    // 10 vertices × 28 bytes. The spare bytes allocated behind the block are not part of the
    // reported size.
    EXPECT_EQ(280u, single.GetDataSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(single.GetDataPtr()) % 32);

    // 7 vertices: stream 1 starts at 7 × 24 = 168, raised to 176.
    VertexData split;
    split.Resize(7, kPosNormalColor, 0, kVertexStreamsSkinnedHotColdSplit, kDefaultVertexChannelsLayout);
    EXPECT_EQ(24u, split.GetStream(0).stride);
    EXPECT_EQ(4u, split.GetStream(1).stride);
    EXPECT_EQ(0u, split.GetStream(0).offset);
    EXPECT_EQ(176u, split.GetStream(1).offset);
    EXPECT_EQ(1u, split.GetChannel(kShaderChannelColor).stream);
    EXPECT_EQ(0u, split.GetChannel(kShaderChannelColor).offset);
    // Only the start of a stream is rounded up to 16; the end of the last one is not, so its 7 × 4
    // = 28 bytes count as they are.
    EXPECT_EQ(176u + 28u, split.GetDataSize());
    // The vertex size adds up the strides of both streams, 24 + 4.
    EXPECT_EQ(28u, split.GetVertexSize());
}

TEST(VertexData, ResizingKeepsDataAcrossLayoutsAndZeroesNewVertices)
{
    VertexData data;
    data.Resize(3, kPosNormalColor, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // Vertex 1 gets (1, 1.5, -1), so a vertex that lands at the wrong stride shows up in the
        // comparison below.
        const float position[3] = {float(v), float(v) + 0.5f, -float(v)};
        std::memcpy(data.GetChannelPointer(kShaderChannelVertex) + v * 28, position, 12);
        data.GetChannelPointer(kShaderChannelColor)[v * 28] = uint8_t(10 + v);
    }
    // Only the count changes: reallocated in place, new vertices zero.
    data.Resize(5, kPosNormalColor, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
    // Then the split layout moves colours to stream 1.
    data.Resize(5, 0, 0, kVertexStreamsSkinnedHotColdSplit, kDefaultVertexChannelsLayout);
    // The pointers are fetched after the last Resize because the move to two streams puts the data
    // in a new block. That call adds no channels, so the formats stay, but the strides are now 24
    // for positions with normals and 4 for colours.
    const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    const uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    for (uint32_t v = 0; v < 5; ++v)
    {
        float p[3];
        std::memcpy(p, positions + v * 24, 12);
        EXPECT_EQ(v < 3 ? float(v) : 0.0f, p[0]);
        EXPECT_EQ(v < 3 ? -float(v) : 0.0f, p[2]);
        // Only the first colour byte was written, 10, 11 and 12 for the old vertices; vertices 3
        // and 4 must still read 0.
        EXPECT_EQ(v < 3 ? 10 + v : 0u, colors[v * 4]);
    }
    // Starts at vertex 3 and covers two vertices, colours only. Default colours are 0xFF in each
    // byte, unlike the zeros that Resize leaves.
    data.InitChannelsToDefaultValues(3, 2, 1u << kShaderChannelColor);
    EXPECT_EQ(0xFFu, data.GetChannelPointer(kShaderChannelColor)[3 * 4 + 2]);
    EXPECT_EQ(0xFFu, data.GetChannelPointer(kShaderChannelColor)[4 * 4 + 3]);
    // A count of zero releases the block, so the data pointer becomes null.
    data.Resize(0, 0, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
    EXPECT_EQ(nullptr, data.GetDataPtr());
}

// Converts all 65536 bit patterns in one call, with tightly packed strides of 2 and 4, and
// compares bits so that signed zeros and NaN payloads count too.
TEST(VertexData, HalfToFloatIsExactForEveryPattern)
{
    std::vector<uint16_t> halves(65536);
    for (uint32_t h = 0; h < 65536; ++h)
        halves[h] = uint16_t(h);
    std::vector<float> floats(65536);
    ASSERT_TRUE(ConvertVertexChannel(65536, reinterpret_cast<const uint8_t*>(halves.data()), 2, kVertexFormatFloat16, 1,
                                     reinterpret_cast<uint8_t*>(floats.data()), 4, kVertexFormatFloat, 1, 0.0f));
    for (uint32_t h = 0; h < 65536; ++h)
        ASSERT_EQ(Bits(ReferenceHalf(uint16_t(h))), Bits(floats[h])) << "half " << h;
    // Three fixed points that do not depend on ReferenceHalf: negative zero, the smallest denormal
    // and infinity.
    EXPECT_EQ(0x80000000u, Bits(floats[0x8000]));
    EXPECT_EQ(std::ldexp(1.0f, -24), floats[0x0001]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), floats[0x7C00]);
}

TEST(VertexData, ConversionTable)
{
    // The formats decide which members matter: sourceFloat replaces source when converting from
    // float, and expectedFloat replaces expected when converting to float.
    struct Case
    {
        const char* name;
        VertexChannelFormat from;
        VertexChannelFormat to;
        uint8_t source[4];
        float sourceFloat;
        uint8_t expected;    // byte results
        float expectedFloat; // float results
    };
    // Results round by adding 0.5 and flooring. To byte, 0.5 gives 63.5 + 0.5 = 64 and -0.5 gives
    // -63.5 + 0.5 = -63, so halves go upwards on both sides of zero. To colour, 0.5 gives 127.5 +
    // 0.5 = 128. The half row is 0x3E00 with its low byte first.
    const Case cases[] = {
        {"float -1 to byte", kVertexFormatFloat, kVertexFormatByte, {}, -1.0f, uint8_t(int8_t(-127)), 0},
        {"float 0.5 to byte", kVertexFormatFloat, kVertexFormatByte, {}, 0.5f, 64, 0},
        {"float -0.5 to byte", kVertexFormatFloat, kVertexFormatByte, {}, -0.5f, uint8_t(int8_t(-63)), 0},
        {"float 2 to byte clamps", kVertexFormatFloat, kVertexFormatByte, {}, 2.0f, 127, 0},
        {"float 0.5 to colour", kVertexFormatFloat, kVertexFormatColor, {}, 0.5f, 128, 0},
        {"float -3 to colour clamps", kVertexFormatFloat, kVertexFormatColor, {}, -3.0f, 0, 0},
        {"colour 51 to float", kVertexFormatColor, kVertexFormatFloat, {51}, 0, 0, 51.0f / 255.0f},
        {"byte -127 to float", kVertexFormatByte, kVertexFormatFloat, {uint8_t(int8_t(-127))}, 0, 0, -127.0f * (1.0f / 127.0f)},
        {"half 1.5 to float", kVertexFormatFloat16, kVertexFormatFloat, {0x00, 0x3E}, 0, 0, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t source[4];
        std::memcpy(source, c.source, 4);
        if (c.from == kVertexFormatFloat)
            std::memcpy(source, &c.sourceFloat, 4);
        // The 0xCC filling makes a conversion that writes nothing fail, even in the rows that
        // expect 0.
        uint8_t destination[4] = {0xCC, 0xCC, 0xCC, 0xCC};
        ASSERT_TRUE(ConvertVertexChannel(1, source, 4, uint8_t(c.from), 1, destination, 4, uint8_t(c.to), 1, 0.0f));
        if (c.to == kVertexFormatFloat)
        {
            float value;
            std::memcpy(&value, destination, 4);
            EXPECT_EQ(c.expectedFloat, value);
        }
        else
            EXPECT_EQ(c.expected, destination[0]);
    }
}

namespace
{
// floor(clamp(x) * 127 + 0.5) computed exactly in integers: a finite x is m * 2^k with an integer
// m, so the value is (254 m + 2^-k) / 2^(1-k), floored. Below 2^-76 the value lies within 2^-69 of
// 0.5 and floors to 0.
int ExactSNorm8(float x)
{
    // NaN has to be caught before the clamp, because fmin and fmax return their other argument
    // when one is NaN and would turn it into a limit.
    const float clamped = std::isnan(x) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, x));
    int exponent = 0;
    // frexp gives a fraction of magnitude 0.5 up to 1, and a float has 24 significant bits, so
    // scaling by 2^24 yields an integer without loss. For 0.5, m is 2^23 and k is -24.
    const float fraction = std::frexp(clamped, &exponent);
    const int64_t m = int64_t(std::ldexp(fraction, 24));
    const int k = exponent - 24;
    // The cut-off also keeps the shifts below within 128 bits: at k = -100 the largest is 101.
    if (m == 0 || k < -100)
        return 0;
    if (k >= 0)
        return int(127 * (m << k));
    // For 0.5 the numerator is 254 × 2^23 + 2^24 = 2^31 and the denominator 2^25, which gives 64.
    const __int128 numerator = __int128(254) * m + (__int128(1) << -k);
    const __int128 denominator = __int128(1) << (1 - k);
    __int128 quotient = numerator / denominator;
    // Integer division truncates towards zero, so a negative quotient with a remainder needs one
    // step down to be a floor: a value just below 0 truncates to 0 but floors to -1.
    if (numerator % denominator != 0 && numerator < 0)
        --quotient;
    return int(quotient);
}

// Sends one float through ConvertVertexChannel as a single one-component vertex, to prove that the
// channel path agrees with calling FloatToSNorm8 directly.
int8_t ConvertedSNorm8(float value)
{
    uint8_t destination = 0xCC;
    EXPECT_TRUE(ConvertVertexChannel(1, reinterpret_cast<const uint8_t*>(&value), 4, kVertexFormatFloat, 1, &destination, 1,
                                     kVertexFormatByte, 1, 0.0f));
    return int8_t(destination);
}
}  // namespace

// Every float within 200 steps of each value where x * 127 + 0.5 is an integer (x = (2n - 1) / 254),
// of 0, of the clamp limits and among the smallest magnitudes converts to the exact floor, both
// directly and through the channel conversion.
TEST(VertexData, FloatToSignedByteIsTheExactFloorAroundEveryBoundary)
{
    // Zero, the clamp limits, the smallest denormal and ±2^-23 are added by hand, because the loop
    // below yields only the rounding boundaries.
    std::vector<float> centres = {0.0f, 1.0f, -1.0f, std::numeric_limits<float>::denorm_min(), std::ldexp(1.0f, -23),
                                  -std::ldexp(1.0f, -23)};
    // Runs from -253/254 to 253/254, which are the 254 places inside the clamp range where the
    // result changes by one.
    for (int n = -126; n <= 127; ++n)
        centres.push_back(float((2.0 * n - 1.0) / 254.0));
    int checked = 0;
    for (float centre : centres)
    {
        // Walks 200 representable floats out to each side. Around 1 and -1 this passes the limits,
        // so clamping is covered as well.
        float below = centre, above = centre;
        for (int step = 0; step < 200; ++step)
        {
            below = std::nextafter(below, -2.0f);
            above = std::nextafter(above, 2.0f);
        }
        // nextafter visits each float in the range, so no representable input is skipped.
        for (float x = below; x <= above; x = std::nextafter(x, 2.0f))
        {
            ASSERT_EQ(ExactSNorm8(x), FloatToSNorm8(x)) << std::hexfloat << x;
            ++checked;
        }
    }
    // 254 boundaries and 6 extra centres make 260 ranges of 401 floats each. The count guards
    // against a loop that silently ends early.
    EXPECT_GT(checked, 260 * 400);
    // The value a product rounded to float got wrong, and the clamped, infinite and NaN inputs.
    const float cases[] = {-0.0039370083f, 0.0039370083f, -0.5f, 0.5f, -2.0f, 3.0f, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // These values are also sent through ConvertVertexChannel, which the long sweep above leaves
    // out for the direct call.
    for (float x : cases)
    {
        EXPECT_EQ(ExactSNorm8(x), FloatToSNorm8(x)) << x;
        EXPECT_EQ(ExactSNorm8(x), ConvertedSNorm8(x)) << x;
    }
    // Pins the reference itself to known results, so that an error shared by reference and
    // implementation cannot pass unseen.
    EXPECT_EQ(-1, ExactSNorm8(-0.0039370083f));
    EXPECT_EQ(-127, ExactSNorm8(-1.0f));
    EXPECT_EQ(64, ExactSNorm8(0.5f));
    EXPECT_EQ(-63, ExactSNorm8(-0.5f));
}

TEST(VertexData, UnsupportedConversionsLogAndLeaveZeros)
{
    // A supported conversion has float on exactly one side, with half, colour or byte as a source,
    // or colour or byte as a destination. These pairs fall outside that in both directions.
    const VertexChannelFormat pairs[][2] = {{kVertexFormatFloat, kVertexFormatFloat16},
                                            {kVertexFormatColor, kVertexFormatByte},
                                            {kVertexFormatUInt32, kVertexFormatFloat},
                                            {kVertexFormatFloat, kVertexFormatUInt32}};
    for (const auto& pair : pairs)
    {
        MeshLogCapture log;
        VertexData data;
        data.Resize(2, 1u << kShaderChannelTexCoord0, 0, kVertexStreamsDefault,
                    MakeChannelsLayout(kShaderChannelTexCoord0, pair[0], 2));
        // Non-zero bytes make any copied data visible, since the new block is expected to hold
        // only zeros.
        std::memset(data.GetChannelPointer(kShaderChannelTexCoord0), 0x3F, data.GetDataSize());
        data.Resize(2, 1u << kShaderChannelTexCoord0, 0, kVertexStreamsDefault,
                    MakeChannelsLayout(kShaderChannelTexCoord0, pair[1], 2));
        // One message for two vertices: the formats are checked once per channel, before any
        // vertex is visited.
        EXPECT_EQ(1, log.Count("Unsupported conversion of vertex formats"));
        for (uint32_t i = 0; i < data.GetDataSize(); ++i)
            ASSERT_EQ(0u, data.GetDataPtr()[i]);
    }
}

TEST(VertexData, WideningFillsTheFourthComponentByFormat)
{
    // Same format: 12 bytes copied, the fourth float zero.
    VertexData same;
    same.Resize(1, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
    const float p[3] = {1, 2, 3};
    std::memcpy(same.GetChannelPointer(0), p, 12);
    // Equal formats take the plain copy path, which fills the missing component with zero bytes
    // and never looks at the position default.
    same.Resize(1, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault, MakeChannelsLayout(0, kVertexFormatFloat, 4));
    float out[4];
    std::memcpy(out, same.GetChannelPointer(0), 16);
    EXPECT_EQ(3.0f, out[2]);
    EXPECT_EQ(0.0f, out[3]);

    // From half floats: converted, the fourth is the position default 1.
    VertexData half;
    half.Resize(1, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault, MakeChannelsLayout(0, kVertexFormatFloat16, 3));
    const uint16_t h[3] = {0x3C00, 0x4000, 0xC000};  // 1, 2, -2
    std::memcpy(half.GetChannelPointer(0), h, 6);
    // The change of format sends this channel through ConvertVertexChannel, where only the
    // position channel receives 1 as its fourth component.
    half.Resize(1, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault, MakeChannelsLayout(0, kVertexFormatFloat, 4));
    std::memcpy(out, half.GetChannelPointer(0), 16);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(-2.0f, out[2]);
    EXPECT_EQ(1.0f, out[3]);
}

namespace
{
// Serialized VertexData bytes: mask, count, channel records, data.
std::vector<uint8_t> VertexDataBytes(uint32_t mask, uint32_t count, const std::vector<ChannelInfo>& channels,
                                     const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    // Writes the lowest byte first whatever the host, so the record has a fixed byte order.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    put32(mask);
    put32(count);
    put32(uint32_t(channels.size()));
    for (const ChannelInfo& c : channels)
    {
        out.push_back(c.stream);
        out.push_back(c.offset);
        out.push_back(c.format);
        out.push_back(c.dimension);
    }
    // The stored size counts the data alone; the zeros added afterwards to reach a multiple of
    // four are not included in it.
    put32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

// Runs Transfer over a complete record without swapping bytes. The reader is opened over the whole
// buffer and closed with EndRead once the transfer is done.
void ReadVertexData(VertexData& target, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    StreamedBinaryRead<false> transfer;
    transfer.Init(0).BeginRead(&provider, 0, data.size());
    target.Transfer(transfer);
    transfer.GetCachedReader().EndRead();
}
}  // namespace

TEST(VertexData, StoredChannelListsOfEightSixAndNoEntries)
{
    // Six entries: position, normal, colour (Color×1), uv0, uv1, tangent.
    {
        // Records are stream, offset, format, dimension. Position, normal and colour fill 28 bytes
        // and the tangent's four floats bring the vertex to 44, the size of the data passed below.
        std::vector<ChannelInfo> six = {{0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 28, 0, 4}};
        VertexData data;
        ReadVertexData(data, VertexDataBytes(0x87, 1, six, std::vector<uint8_t>(44, 1)));
        // The single Color in the record comes out as four one-byte components, which take the 4
        // bytes between offsets 24 and 28. The tangent, sixth in the list, ends up in channel 7.
        EXPECT_EQ(4u, data.GetChannel(kShaderChannelColor).dimension);
        EXPECT_EQ(4u, data.GetChannel(kShaderChannelTangent).dimension);
        EXPECT_EQ(28u, data.GetChannel(kShaderChannelTangent).offset);
        EXPECT_EQ(0x87u, data.GetChannelMask());
        EXPECT_EQ(44u, data.GetDataSize());
    }
    // No entries: the old tangent bit 5 moves to 7, the default formats apply.
    {
        VertexData data;
        // 0x23 has bits 0, 1 and 5 set; moving bit 5 to bit 7 gives 0x83.
        ReadVertexData(data, VertexDataBytes(0x23, 1, {}, std::vector<uint8_t>(28, 1)));
        EXPECT_EQ(0x83u, data.GetChannelMask());
        // Position, normal and tangent in the default formats take 12 + 12 + 16 bytes, with the
        // tangent behind the first two at 24.
        EXPECT_EQ(40u, data.GetStream(0).stride);
        EXPECT_EQ(24u, data.GetChannel(kShaderChannelTangent).offset);
    }
    // Seven entries: logged, no channels, data still read.
    {
        MeshLogCapture log;
        VertexData data;
        std::vector<ChannelInfo> seven(7, ChannelInfo{0, 0, 0, 3});
        ReadVertexData(data, VertexDataBytes(1, 1, seven, std::vector<uint8_t>(12, 1)));
        EXPECT_EQ(1, log.Count("Unknown shader channel count"));
        EXPECT_EQ(0u, data.GetChannelMask());
        EXPECT_EQ(12u, data.GetDataSize());
    }
    // A record naming stream 4 is marked bad instead of indexing past the streams.
    {
        std::vector<ChannelInfo> eight(8, ChannelInfo{0, 0, 0, 0});
        // Streams are numbered 0 to 3, so 4 is the first index out of range.
        eight[0] = ChannelInfo{4, 0, 0, 3};
        VertexData data;
        ReadVertexData(data, VertexDataBytes(1, 1, eight, std::vector<uint8_t>(12, 1)));
        EXPECT_TRUE(data.HasBadChannelRecords());
    }
}

namespace
{
// Loads a whole file in binary mode. A missing file yields an empty vector, which is reported by
// name as a failure here rather than as a puzzling mismatch later.
std::vector<uint8_t> VertexDataGolden(const std::string& name)
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Meshes/Tests/Data/" + name, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(data.empty()) << name;
    return data;
}

// Reads a stored record in the file's byte order; other-order data is swapped as the mesh does.
void ReadVertexDataInOrder(VertexData& target, const std::vector<uint8_t>& bytes, bool swapped)
{
    if (!swapped)
    {
        ReadVertexData(target, bytes);
        return;
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    StreamedBinaryRead<true> transfer;
    transfer.Init(0).BeginRead(&provider, 0, data.size());
    target.Transfer(transfer);
    transfer.GetCachedReader().EndRead();
    // The swap has to follow the transfer: it walks the vertex bytes by the channel formats and
    // strides that reading has just set up.
    target.SwapEndianess();
}

// Finds the vertex at stream offset + vertex × stride + channel offset and copies the raw floats,
// so the channel must hold at least three. For a tangent the fourth component is ignored.
Vector3f StoredVector(const VertexData& data, int channel, int vertex)
{
    const ChannelInfo& info = data.GetChannel(channel);
    Vector3f v;
    std::memcpy(&v, data.GetDataPtr() + data.GetStream(info.stream).offset + size_t(vertex) * data.GetStream(info.stream).stride + info.offset,
                sizeof(v));
    return v;
}
}  // namespace

// The script's records with eight, six and no channel entries, in both byte orders.
TEST(VertexData, TheScriptsChannelListsOfEightSixAndNoEntries)
{
    // Both byte orders must meet the same expectations, so the swapped record has to end up with
    // the same values as the plain one.
    for (bool swapped : {false, true})
    {
        const std::string suffix = swapped ? "_be.bin" : "_le.bin";
        SCOPED_TRACE(suffix);
        {
            VertexData data;
            ReadVertexDataInOrder(data, VertexDataGolden("vertexdata_8" + suffix), swapped);
            EXPECT_EQ(0x0Fu, data.GetChannelMask());
            EXPECT_EQ(3u, data.GetVertexCount());
            // Position, normal, colour and two texture coordinates take 12 + 12 + 4 + 8 = 36
            // bytes, times 3 vertices.
            EXPECT_EQ(108u, data.GetDataSize());
            EXPECT_EQ(4u, data.GetChannel(kShaderChannelColor).dimension);
            EXPECT_EQ(28u, data.GetChannel(kShaderChannelTexCoord0).offset);
            EXPECT_EQ(Vector3f(0, 2, -1), StoredVector(data, kShaderChannelVertex, 2));
            EXPECT_EQ(Vector3f(0, 0.6f, 0.8f), StoredVector(data, kShaderChannelNormal, 1));
            // The 36 is one stride, so this is the colour of vertex 1. Its bytes must be the same
            // in both orders, as single bytes have no order.
            const uint8_t* colour = data.GetDataPtr() + 36 + data.GetChannel(kShaderChannelColor).offset;
            EXPECT_EQ(0, colour[0]);
            EXPECT_EQ(255, colour[1]);
            EXPECT_EQ(128, colour[3]);
            EXPECT_FALSE(data.HasBadChannelRecords());
        }
        {
            // Six entries: the colour's one Color becomes four bytes; the tangent comes last.
            VertexData data;
            ReadVertexDataInOrder(data, VertexDataGolden("vertexdata_6" + suffix), swapped);
            EXPECT_EQ(0x87u, data.GetChannelMask());
            EXPECT_EQ(4u, data.GetChannel(kShaderChannelColor).dimension);
            EXPECT_EQ(4u, data.GetChannel(kShaderChannelTangent).dimension);
            EXPECT_EQ(28u, data.GetChannel(kShaderChannelTangent).offset);
            // 3 vertices of 12 + 12 + 4 + 16 = 44 bytes.
            EXPECT_EQ(132u, data.GetDataSize());
            EXPECT_EQ(Vector3f(1, 0, 0), StoredVector(data, kShaderChannelVertex, 1));
            EXPECT_EQ(Vector3f(0, 1, 0), StoredVector(data, kShaderChannelTangent, 1));
            // Vertex 2 starts at 2 × 44, and its colour lies behind position and normal at 24.
            const uint8_t* colour = data.GetDataPtr() + 2 * 44 + 24;
            EXPECT_EQ(255, colour[2]);
            EXPECT_EQ(0, colour[3]);
        }
        {
            // No entries: the old tangent bit 5 moves to 7 and the default layout applies.
            VertexData data;
            ReadVertexDataInOrder(data, VertexDataGolden("vertexdata_0" + suffix), swapped);
            EXPECT_EQ(0x83u, data.GetChannelMask());
            EXPECT_EQ(40u, data.GetStream(0).stride);
            EXPECT_EQ(24u, data.GetChannel(kShaderChannelTangent).offset);
            // 3 vertices of 40 bytes, the stride that follows from the default formats.
            EXPECT_EQ(120u, data.GetDataSize());
            EXPECT_EQ(Vector3f(0, 2, -1), StoredVector(data, kShaderChannelVertex, 2));
            EXPECT_EQ(Vector3f(0.6f, 0, -0.8f), StoredVector(data, kShaderChannelNormal, 2));
            EXPECT_EQ(Vector3f(0, 0, 1), StoredVector(data, kShaderChannelTangent, 2));
        }
    }
}

TEST(VertexData, SwappingReversesFloatAndHalfComponentsOnly)
{
    VertexData data;
    VertexChannelsLayout layout = kDefaultVertexChannelsLayout;
    // Stream and offset may stay 0 here, because Resize works out both and takes only the format
    // and dimension from this record.
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 0, kVertexFormatFloat16, 2};
    // Position, colour and two halves make a stride of 12 + 4 + 4 = 20, all in stream 0.
    data.Resize(2, (1u << 0) | (1u << 2) | (1u << 3), 0, kVertexStreamsDefault, layout);
    uint8_t* v = data.GetDataPtr();
    const uint8_t vertex[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21, 22, 23, 24, 31, 32, 33, 34};
    std::memcpy(v, vertex, 20);
    data.SwapEndianess();
    // Each float is reversed over four bytes and each half over two, while the colour bytes 21 to
    // 24 keep their places.
    const uint8_t expected[20] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 21, 22, 23, 24, 32, 31, 34, 33};
    EXPECT_EQ(0, std::memcmp(expected, v, 20));
}
