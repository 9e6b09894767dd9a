// The delta rules of state synchronisation: what travels, what the new state records, and that the
// receiver rebuilds the sender's state bit for bit.
#include "Networking/BitstreamPacker.h"
#include "Platform/PeerKit/BitStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
// One state of a view: an int, a float (tolerance 0.5), a bool, a text and a view id.
struct State
{
    int32_t number = 0;
    float position = 0.0f;
    bool visible = false;
    QorvaStr name;
    NetworkViewID owner;
};

bool Serialize(BitstreamPacker& packer, State& state)
{
    packer.Serialize(state.number);
    packer.Serialize(state.position, 0.5f);
    packer.Serialize(state.visible);
    packer.Serialize(state.name);
    packer.Serialize(state.owner);
    return packer.HasChanged();
}

std::vector<uint8_t> Blob(const dynamic_array<uint8_t>& data) { return std::vector<uint8_t>(data.begin(), data.end()); }
}

TEST(LegacyStateDelta, EmptyReferenceMatchesTheIndependentWriter)
{
    // Zero values against the empty reference travel as single 0 bits and still enter the state.
    BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    BitstreamPacker packer(stream, &state, nullptr, 0, false);
    int32_t zero = 0, seven = 7;
    float zeroF = 0.0f, two = 2.0f;
    bool off = false;
    QorvaStr empty, ab("ab");
    packer.Serialize(zero);
    packer.Serialize(zeroF);
    packer.Serialize(off);
    packer.Serialize(empty);
    EXPECT_FALSE(packer.HasChanged());
    packer.Serialize(seven);
    packer.Serialize(two);
    packer.Serialize(ab);
    EXPECT_TRUE(packer.HasChanged());
    // Python's writer for the same values (legacy_bits.py, delta_empty_reference): 91 bits.
    const char* const golden = "080000003d00000003f81aa0";
    std::string hex;
    for (uint32_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
    {
        char pair[3];
        snprintf(pair, sizeof(pair), "%02x", stream.GetData()[i]);
        hex += pair;
    }
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 91u);
    EXPECT_EQ(hex, golden);
    const uint8_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0x40, 2, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(Blob(state), std::vector<uint8_t>(expected, expected + sizeof(expected)));
}

TEST(LegacyStateDelta, RulesTable)
{
    struct Case
    {
        const char* name;
        State reference;
        State value;
        uint32_t bits;  // bits the value costs
        bool changed;
    };
    State base;
    base.number = 5;
    base.position = 10.0f;
    base.visible = true;
    base.name = "walker";
    base.owner = NetworkViewID::MakeAllocatedID(60);
    auto with = [&](auto change) {
        State s = base;
        change(s);
        return s;
    };
    // Unchanged: 1 flag bit for each of int, float, text and view id, 1 bit for the bool.
    const Case cases[] = {
        {"unchanged", base, base, 5, false},
        {"float exactly maxDelta", base, with([](State& s) { s.position = 10.5f; }), 5, false},
        {"float beyond maxDelta", base, with([](State& s) { s.position = 10.5625f; }), 5 + 32, true},
        {"bool changed costs no extra bit", base, with([](State& s) { s.visible = false; }), 5, true},
        {"int changed", base, with([](State& s) { s.number = 6; }), 5 + 32, true},
        {"text of other length", base, with([](State& s) { s.name = "walke"; }), 0, true},
        {"view id changed", base, with([](State& s) { s.owner = NetworkViewID::MakeAllocatedID(61); }), 5 + 16, true},
    };
    for (const Case& c : cases)
    {
        // The reference state as the sender recorded it.
        BitStream first;
        dynamic_array<uint8_t> reference(kMemNetwork);
        State referenceValue = c.reference;
        BitstreamPacker firstPacker(first, &reference, nullptr, 0, false);
        Serialize(firstPacker, referenceValue);

        BitStream stream;
        dynamic_array<uint8_t> sent(kMemNetwork);
        State value = c.value;
        BitstreamPacker packer(stream, &sent, reference.data(), int(reference.size()), false);
        EXPECT_EQ(Serialize(packer, value), c.changed) << c.name;
        if (c.bits != 0)
        {
            EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.name;
        }

        // The receiver with the same reference rebuilds the same state.
        dynamic_array<uint8_t> received(kMemNetwork);
        State got;
        BitstreamPacker reader(stream, &received, reference.data(), int(reference.size()), true);
        Serialize(reader, got);
        EXPECT_TRUE(reader.IsOk()) << c.name;
        EXPECT_EQ(Blob(received), Blob(sent)) << c.name;
        EXPECT_EQ(got.number, value.number) << c.name;
        EXPECT_EQ(got.visible, value.visible) << c.name;
        EXPECT_EQ(got.name, value.name) << c.name;
        EXPECT_EQ(got.owner, value.owner) << c.name;
        const bool kept = !c.changed || std::string(c.name) == "float exactly maxDelta";
        EXPECT_EQ(got.position, kept ? c.reference.position : value.position) << c.name;
    }
}

TEST(LegacyStateDelta, ExactFloatsAndSlowDrift)
{
    // maxDelta 0: only an exactly equal float is unchanged.
    const float reference[1] = {1.0f};
    for (float value : {1.0f, 1.0000001f})
    {
        BitStream stream;
        dynamic_array<uint8_t> state(kMemNetwork);
        BitstreamPacker packer(stream, &state, reinterpret_cast<const uint8_t*>(reference), 4, false);
        float v = value;
        packer.Serialize(v, 0.0f);
        EXPECT_EQ(packer.HasChanged(), value != 1.0f);
    }
    // A drift of 0.3 per message under a tolerance of 0.5 travels every second message, and the
    // recorded state stays the last value sent.
    dynamic_array<uint8_t> state(kMemNetwork);
    float sentValues = 0;
    int sends = 0;
    for (int step = 1; step <= 6; ++step)
    {
        BitStream stream;
        dynamic_array<uint8_t> next(kMemNetwork);
        BitstreamPacker packer(stream, &next, state.data(), int(state.size()), false);
        float v = 0.3f * float(step);
        packer.Serialize(v, 0.5f);
        if (packer.HasChanged())
        {
            ++sends;
            sentValues = v;
        }
        float recorded;
        std::memcpy(&recorded, next.data(), 4);
        EXPECT_EQ(recorded, sentValues) << step;
        state = next;
    }
    EXPECT_EQ(sends, 3);
}

TEST(LegacyStateDelta, ShortAndMalformedReferencesAreBoundsChecked)
{
    // A reference too short for an int compares with zero; a stored text length running past the
    // end gives the empty reference; a negative length is empty too.
    const uint8_t shortReference[2] = {9, 9};
    BitStream stream;
    dynamic_array<uint8_t> state(kMemNetwork);
    BitstreamPacker packer(stream, &state, shortReference, 2, false);
    int32_t zero = 0;
    packer.Serialize(zero);
    EXPECT_FALSE(packer.HasChanged());

    int32_t bad[2] = {1000, 0x41414141};
    for (int32_t length : {1000, -5})
    {
        bad[0] = length;
        BitStream textStream;
        dynamic_array<uint8_t> next(kMemNetwork);
        BitstreamPacker textPacker(textStream, &next, reinterpret_cast<const uint8_t*>(bad), 8, false);
        QorvaStr empty;
        textPacker.Serialize(empty);
        EXPECT_FALSE(textPacker.HasChanged()) << length;
        EXPECT_EQ(next.size(), 4u) << length;
    }

    // A delta read with no bit left clears ok and takes the reference.
    const int32_t seven[1] = {7};
    BitStream nothing;
    dynamic_array<uint8_t> received(kMemNetwork);
    BitstreamPacker reader(nothing, &received, reinterpret_cast<const uint8_t*>(seven), 4, true);
    int32_t value = 0;
    reader.Serialize(value);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(value, 7);
}

namespace
{
// A script-like state of every kind a script serialises: written by one packer while its shape is
// recorded, in both modes.
struct ScriptLikeState
{
    int32_t counter = 3;
    float half = 1.5f;
    Vector3f direction = Vector3f(1, 2, 3);
    Quaternionf turn = Quaternionf(0, 0, 0, 1);
    bool on = true;
    char letter = 'q';
    int16_t small = -4;
    QorvaStr label = "label";
    NetworkViewID owner = NetworkViewID::MakeSceneID(5);
};

void SerializeScriptLike(BitstreamPacker& packer, ScriptLikeState& state)
{
    packer.Serialize(state.counter);
    packer.Serialize(state.half);
    packer.Serialize(state.direction);
    packer.Serialize(state.turn);
    packer.Serialize(state.on);
    packer.Serialize(state.letter);
    packer.Serialize(state.small);
    packer.Serialize(state.label);
    packer.Serialize(state.owner);
}
}  // namespace

// A state's shape, learnt as it is written, reads the whole state back without its serialiser:
// exactly to its end, telling a value that is not finite wherever it stands, and refusing a state
// cut short or a shape that is not the state's own.
TEST(LegacyStateShape, AShapeReadsTheWholeStateAndFindsAValueThatIsNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    using K = BitstreamPacker::ShapeKind;
    const std::vector<uint8_t> expectedShape = {K::kShapeInt,   K::kShapeFloat, K::kShapeFloat, K::kShapeFloat, K::kShapeFloat,
                                                K::kShapeFloat, K::kShapeFloat, K::kShapeFloat, K::kShapeFloat, K::kShapeBool,
                                                K::kShapeChar,  K::kShapeShort, K::kShapeString, K::kShapeViewID};
    for (const bool delta : {false, true})
    {
        for (int badFloat = -1; badFloat < 8; ++badFloat)
        {
            for (const float bad : {nan, inf, -inf})
            {
                if (badFloat < 0 && bad != nan)
                    continue;
                SCOPED_TRACE(testing::Message() << (delta ? "delta" : "full") << " bad float " << badFloat << " " << bad);
                ScriptLikeState sent;
                float* floats[8] = {&sent.half, &sent.direction.x, &sent.direction.y, &sent.direction.z, &sent.turn.x, &sent.turn.y, &sent.turn.z, &sent.turn.w};
                if (badFloat >= 0)
                    *floats[badFloat] = bad;
                // The reference the delta is taken against: an older state with every value different.
                ScriptLikeState older;
                older.counter = 1;
                older.half = 0.25f;
                older.direction = Vector3f(9, 9, 9);
                older.turn = Quaternionf(0, 1, 0, 0);
                older.on = false;
                older.letter = 'a';
                older.small = 2;
                older.label = "old";
                older.owner = NetworkViewID::MakeSceneID(2);
                dynamic_array<uint8_t> reference(kMemNetwork);
                {
                    BitStream scratch;
                    BitstreamPacker writer(scratch, &reference, nullptr, 0, false);
                    SerializeScriptLike(writer, older);
                }
                BitStream stream;
                dynamic_array<uint8_t> written(kMemNetwork), shape(kMemNetwork);
                {
                    BitstreamPacker writer(stream, delta ? &written : nullptr, delta ? reference.data() : nullptr, delta ? int(reference.size()) : 0,
                                           false);
                    writer.RecordShape(&shape);
                    SerializeScriptLike(writer, sent);
                }
                EXPECT_EQ(std::vector<uint8_t>(shape.begin(), shape.end()), expectedShape);

                dynamic_array<uint8_t> read(kMemNetwork);
                BitstreamPacker reader(stream, delta ? &read : nullptr, delta ? reference.data() : nullptr, delta ? int(reference.size()) : 0, true);
                EXPECT_TRUE(reader.ReadShape(shape.data(), shape.size()));
                EXPECT_TRUE(reader.IsOk());
                EXPECT_LT(stream.GetNumberOfUnreadBits(), 8u);
                EXPECT_EQ(reader.ReadNonFinite(), badFloat >= 0);
                if (!delta)
                    continue;
                // The state recorded for the next delta: the sender's, the refused value as the
                // reference held it (a float, so its place is a float's place in the blob).
                ASSERT_EQ(read.size(), written.size());
                if (badFloat < 0)
                {
                    EXPECT_EQ(Blob(read), Blob(written));
                    continue;
                }
                const size_t at = 4 + 4 * size_t(badFloat);
                std::vector<uint8_t> expected = Blob(written);
                std::memcpy(expected.data() + at, reference.data() + at, 4);
                EXPECT_EQ(Blob(read), expected);
            }
        }
    }

    // Cut short: the reads fail. A shape of another state (one float more) does not end with it.
    ScriptLikeState sent;
    BitStream stream;
    dynamic_array<uint8_t> shape(kMemNetwork);
    {
        BitstreamPacker writer(stream, false);
        writer.RecordShape(&shape);
        SerializeScriptLike(writer, sent);
    }
    BitStream cut(stream.GetData(), stream.GetNumberOfBytesUsed() - 3);
    BitstreamPacker cutReader(cut, true);
    cutReader.ReadShape(shape.data(), shape.size());
    EXPECT_FALSE(cutReader.IsOk());
    shape.push_back(K::kShapeFloat);
    BitstreamPacker longReader(stream, true);
    longReader.ReadShape(shape.data(), shape.size());
    EXPECT_FALSE(longReader.IsOk());
    // A byte block's length travels in the shape; a shape cut inside it is refused.
    const uint8_t cutBlock[] = {K::kShapeBytes, 4, 0};
    BitStream blockStream;
    BitstreamPacker blockReader(blockStream, true);
    EXPECT_FALSE(blockReader.ReadShape(cutBlock, sizeof(cutBlock)));
    const uint8_t unknown[] = {200};
    EXPECT_FALSE(blockReader.ReadShape(unknown, sizeof(unknown)));
}
